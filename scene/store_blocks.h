// The store's large arrays (points, normals, colours, indices of facet trees
// and lines) come from here: a block of LARGE_BLOCK bytes or more that a
// deleted model gives back is kept, already faulted in, for the next model.
#pragma once

#include <cstddef>

// A counted block of `size` bytes; a kept one of a close size when there is one.
void* take_store_block(size_t size);
// Frees a block of take_store_block or CheckedMalloc; a large one is kept.
void give_store_block(void* block);
