#include "scene/store_blocks.h"

#include <cstdlib>
#include <map>
#include <unordered_map>

#include "base/checked_mm.h"
#include "platform/posix_services.h"

namespace {

// Blocks handed out by size, and blocks kept by size. The kept bytes and the
// bytes in use stay within the most that was ever in use at once, so the
// store holds no more than its largest models did.
std::unordered_map<void*, size_t> in_use;
// Kept blocks are freed when the program ends.
struct KeptBlocks : std::multimap<size_t, void*> {
  ~KeptBlocks() {
    for (const auto& [size, block] : *this) free(block);
  }
} kept;
size_t bytes_in_use, bytes_kept, most_in_use;
int64_t last_use;  // ticks of the last take or give of a large block

// Frees kept blocks, largest first, while the two totals pass the bound.
void trim_kept() {
  while (!kept.empty() && bytes_in_use + bytes_kept > most_in_use) {
    auto last = std::prev(kept.end());
    bytes_kept -= last->first;
    free(last->second);
    kept.erase(last);
  }
}

}  // namespace

void* take_store_block(size_t size) {
  if (size < LARGE_BLOCK) return CheckedMalloc(size);
  last_use = ticks();
  void* block;
  // A kept block at most twice the size wastes at most what it holds.
  auto fit = kept.lower_bound(size);
  if (fit != kept.end() && fit->first / 2 <= size) {
    size = fit->first, block = fit->second;
    kept.erase(fit);
    bytes_kept -= size;
    CheckedReuse(block);
  } else {
    block = CheckedMalloc(size);
    advise_large_block(block, size);  // the arrays are written in full as they are read
  }
  in_use.emplace(block, size);
  bytes_in_use += size;
  if (bytes_in_use > most_in_use) most_in_use = bytes_in_use;
  trim_kept();
  return block;
}

void give_store_block(void* block) {
  auto found = block != nullptr ? in_use.find(block) : in_use.end();
  if (found == in_use.end()) {
    CheckedFree(block);
    return;
  }
  last_use = ticks();
  CheckedKeep(block);
  kept.emplace(found->second, block);
  bytes_kept += found->second;
  bytes_in_use -= found->second;
  in_use.erase(found);
}

void release_kept_store_blocks() {
  if (kept.empty()) return;
  // The next models start from what is in use now, not from the largest
  // before; with that bound every kept block goes.
  most_in_use = bytes_in_use;
  trim_kept();
  return_free_heap();
}

void release_idle_store_blocks(int64_t now) {
  if (!kept.empty() && now - last_use >= STORE_IDLE_TICKS) release_kept_store_blocks();
}

size_t kept_store_bytes() { return bytes_kept; }
