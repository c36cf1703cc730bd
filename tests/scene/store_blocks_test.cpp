// The store's kept blocks: a deleted model's large arrays are kept for the
// next one, and go back to the system on delete-all and after the store has
// been idle for STORE_IDLE_TICKS.
#include "scene/store_blocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/posix_services.h"
#include "scene/segment_store.h"
#include "tests/scene/scene_stream.h"
#include "tests/support/resident_memory.h"

namespace {

using namespace scene_stream;

// Segment 1 holding a facet tree of one strip of `n` points, whose point
// array alone is 12 n bytes.
std::string model(long n) {
  std::vector<Triple> points, normals;
  std::vector<long> strip = {1, n};
  for (long k = 0; k < n; ++k) {
    points.push_back({(k / 2) * 10, (k % 2) * 10, k % 7});
    normals.push_back({0, 0, 1});
    strip.push_back(k);
  }
  return so(1) + ut(points, normals, {}, strip) + sc();
}

constexpr long POINTS = 600000;
constexpr size_t POINT_BYTES = 12 * POINTS;

using StoreBlocks = SceneStream;

TEST_F(StoreBlocks, ADeletedModelsBlocksAreKeptUntilDeleteAllOrAnIdleWhile) {
  preset_posix_services();  // the server's heap, which keeps freed blocks of up to 32 MB
  const std::string stream = model(POINTS);
  // What ends the kept blocks after the model's segment alone was deleted:
  // the deletion of every segment, or the store idle since that deletion.
  for (bool delete_all : {true, false}) {
    SCOPED_TRACE(delete_all ? "delete-all" : "idle");
    run(stream);
    ASSERT_TRUE(segment_exists(1));
    int64_t before_delete = ticks();
    run(cmd("SK") + i(1));
    int64_t deleted_at = ticks();
    EXPECT_GE(kept_store_bytes(), POINT_BYTES) << "the model's arrays are kept for the next one";
    // Not yet idle: the last block was given at or after before_delete.
    release_idle_store_blocks(before_delete + STORE_IDLE_TICKS - 1);
    EXPECT_GE(kept_store_bytes(), POINT_BYTES);
    size_t resident_kept = resident_bytes();
    if (delete_all)
      run(cmd("SK") + i(-1));
    else
      release_idle_store_blocks(deleted_at + STORE_IDLE_TICKS);
    EXPECT_EQ(kept_store_bytes(), 0u);
    size_t resident_released = resident_bytes();
    // The address sanitizer keeps freed blocks resident in its quarantine.
#ifndef __SANITIZE_ADDRESS__
    if (resident_kept != 0) {
      EXPECT_LE(resident_released + POINT_BYTES * 3 / 4, resident_kept)
          << "resident " << resident_kept << " bytes with the blocks kept, " << resident_released << " after";
    }
#else
    (void)resident_kept;
    (void)resident_released;
#endif
  }
}

}  // namespace
