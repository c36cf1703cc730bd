// Checked blocks and growable tables: the live-block count, the growth rule,
// and the ends that freeing too much and exhausted memory take.
#include "base/checked_mm.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/support/dump_files.h"

namespace {

TEST(CheckedMemory, TablesAtLeastDoubleUntilASpareElementFollows) {
  struct {
    uint32_t created, filled, added, capacity;
  } cases[] = {
      {1, 0, 1, 2},   // length + 1 + 1 fits in 2
      {1, 0, 5, 8},   // 6 needs 2, 4, then 8
      {4, 3, 1, 8},   // always at least doubles
      {2, 1, 6, 8},   // 8 holds 7 and the spare
  };
  for (const auto& k : cases) {
    table t;
    table_create(&t, sizeof(uint32_t), k.created);
    for (uint32_t i = 0; i < k.filled; ++i) t.as<uint32_t>()[i] = 0xA5A5A5A5u;
    t.length = k.filled;
    int32_t balance = GetMallocBalance();
    table_expand(&t, k.added);
    EXPECT_EQ(t.capacity, k.capacity) << k.created << " + " << k.added;
    EXPECT_EQ(t.length, k.filled) << "expanding adds no element";
    EXPECT_EQ(GetMallocBalance(), balance) << "the block is resized, not counted again";
    for (uint32_t i = 0; i < k.filled; ++i) EXPECT_EQ(t.as<uint32_t>()[i], 0xA5A5A5A5u) << "element " << i << " kept";
    for (uint32_t i = k.filled; i < t.capacity; ++i) EXPECT_EQ(t.as<uint32_t>()[i], 0u) << "element " << i << " zeroed";
    table_delete(&t);
    EXPECT_EQ(GetMallocBalance(), balance - 1);
    EXPECT_EQ(t.items, nullptr);
    EXPECT_EQ(t.capacity, 0u);
  }
}

TEST(CheckedMemory, EmptyStringCopyIsOneBlockHoldingTheTerminator) {
  int32_t balance = GetMallocBalance();
  char* copy = dup_chars("");
  EXPECT_EQ(GetMallocBalance(), balance + 1);
  EXPECT_EQ(copy[0], '\0');
  CheckedFree(copy);
  EXPECT_EQ(GetMallocBalance(), balance);
}

#ifndef _WIN32
// The count is taken over from the saved one once per block made before the
// count was reset, then a further free is one too many.
class CheckedMemoryDeathTest : public testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Exits 0 when both blocks made before the reset are freed with the count
// taken over; another status names the step that went wrong.
[[noreturn]] void free_blocks_made_before_the_reset() {
  void* first = CheckedMalloc(8);
  void* second = CheckedMalloc(8);
  int32_t before = GetMallocBalance();
  InitMallocBalance();
  if (GetMallocBalance() != 0) exit(2);
  CheckedFree(first);
  if (GetMallocBalance() != before - 1) exit(3);
  CheckedFree(second);
  exit(GetMallocBalance() == before - 2 ? 0 : 4);
}

TEST_F(CheckedMemoryDeathTest, BlocksMadeBeforeTheResetAreFreedOnceEach) {
  EXPECT_EXIT(free_blocks_made_before_the_reset(), testing::ExitedWithCode(0), "");
}

TEST_F(CheckedMemoryDeathTest, FreeingANullPointerIsInternalError286) {
  EXPECT_EXIT(CheckedFree(nullptr), testing::ExitedWithCode(1),
              removing_dump("module name: CheckedMM\\.\n4\\) line number in that module: 286\\.\n"));
}

TEST_F(CheckedMemoryDeathTest, FreeingMoreBlocksThanWereMadeIsInternalError292) {
  EXPECT_EXIT(
      {
        void* block = malloc(8);
        InitMallocBalance();
        InitMallocBalance();  // nothing saved, nothing counted
        CheckedFree(block);
      },
      testing::ExitedWithCode(1),
      removing_dump("module name: CheckedMM\\.\n4\\) line number in that module: 292\\.\n"));
}

TEST_F(CheckedMemoryDeathTest, ExhaustedMemoryEndsWithStatusOneAndNoReport) {
  // A sanitizer's allocator must answer a refused request with null, as the
  // system's does, and the blocks the end leaves are no leak; the threadsafe
  // child starts again under these options. Its warning may come first.
  std::string options = "allocator_may_return_null=1:detect_leaks=0";
  if (const char* given = getenv("ASAN_OPTIONS")) options = std::string(given) + ":" + options;
  setenv("ASAN_OPTIONS", options.c_str(), 1);
  const size_t too_much = SIZE_MAX / 2;
  auto plain_end = testing::AllOf(testing::EndsWith("Not enough memory.\n"), testing::Not(testing::HasSubstr("internal error")));
  EXPECT_EXIT(CheckedMalloc(too_much), testing::ExitedWithCode(1), plain_end);
  EXPECT_EXIT(CheckedRealloc(CheckedMalloc(8), too_much), testing::ExitedWithCode(1), plain_end);
}
#endif

}  // namespace
