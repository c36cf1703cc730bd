// The store's large arrays (points, normals, colours, indices of facet trees
// and lines) come from here: a block of LARGE_BLOCK bytes or more that a
// deleted model gives back is kept, already faulted in, for the next model.
// Kept blocks go back to the system when every segment is deleted, and once
// the store has taken and given no large block for STORE_IDLE_TICKS.
#pragma once

#include <cstddef>
#include <cstdint>

// 5 s in ticks of 1/100 s: a model sent again follows its deletion within
// it; a model deleted for good gives its memory back after it.
constexpr int64_t STORE_IDLE_TICKS = 500;

// A counted block of `size` bytes; a kept one of a close size when there is one.
void* take_store_block(size_t size);
// Frees a block of take_store_block or CheckedMalloc; a large one is kept.
void give_store_block(void* block);

// Frees every kept block and returns the heap's free pages to the system.
void release_kept_store_blocks();
// Releases the kept blocks when the last take or give is STORE_IDLE_TICKS
// before `now` (ticks()); the wait loop calls it when idle.
void release_idle_store_blocks(int64_t now);
// The bytes of the blocks kept now.
size_t kept_store_bytes();
