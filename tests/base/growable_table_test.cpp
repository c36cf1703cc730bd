// Growable tables against the count of checked blocks.
#include <gtest/gtest.h>

#include "base/checked_mm.h"

namespace {

// A table grown again after its delete owns one counted block, which its
// next delete gives back: the count ends where it began.
TEST(GrowableTable, ATableGrownAfterItsDeleteKeepsTheBlockCountBalanced) {
  int32_t balance = GetMallocBalance();
  table t{};
  table_create(&t, sizeof(uint32_t), 2);
  table_delete(&t);
  EXPECT_EQ(GetMallocBalance(), balance);
  table_expand(&t, 3);
  ASSERT_NE(t.items, nullptr);
  EXPECT_GE(t.capacity, 4u);
  EXPECT_EQ(t.as<uint32_t>()[3], 0u);
  EXPECT_EQ(GetMallocBalance(), balance + 1);
  table_delete(&t);
  EXPECT_EQ(GetMallocBalance(), balance);
}

}  // namespace
