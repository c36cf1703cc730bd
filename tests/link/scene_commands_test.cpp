// The scene commands' reader of delta runs, on its plain and vector paths.
#include "link/scene_commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/cpu_features.h"
#include "link/tek_parser.h"

namespace {

struct RunCase {
  const char* name;
  std::string bytes;     // triples, then what follows them; four bytes are readable from each triple
  unsigned long count;   // at most this many taken
  int32_t start[3];      // the sums before the run
};

// Lone Lo characters: 0x20 + magnitude, with 0x10 for a positive value.
std::string lone(int v) { return std::string(1, char(0x20 | (v > 0 ? 0x10 : 0) | (v < 0 ? -v : v))); }
std::string triples(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += lone((i * 7) % 31 - 15) + lone(15 - (i * 5) % 31) + lone(i % 2 == 0 ? 0 : -1);
  return s;
}

TEST(DeltaRuns, EachPathSumsTheRunUpToItsFirstOtherTripleAndGivesTheSamePoints) {
  constexpr int32_t TOP = 2147483647 - 16 * 11;  // as far out as the reader lets a run of ten start
  const std::vector<RunCase> cases = {
      {"one triple", triples(1) + "\x40", 1, {0, 0, 0}},
      {"two triples", triples(2) + "\x40", 2, {5, -5, 0}},
      {"nine triples, cut by the count", triples(9) + "\x40", 9, {-1000, 2000, 3}},
      {"nine triples, five allowed", triples(9) + "\x40", 5, {0, 0, 0}},
      {"a Hi character ends the run at its fourth triple", triples(3) + "\x41\x22\x23" + triples(4) + "\x40", 8,
       {1, 2, 3}},
      {"a non-Lo first triple takes nothing", "\x60\x20\x20" + triples(2) + "\x40", 3, {0, 0, 0}},
      {"sums at the edge of 32 bits", triples(10) + "\x40", 10, {TOP, -TOP, TOP}},
  };
  std::vector<bool> paths = {false, true};
  if (!QOB_SSE2) {
    std::printf("sum_lone_lo_run: the vector path is left out (no SSE2 on this processor)\n");
    paths = {false};
  }
  for (const RunCase& c : cases) {
    // The run as one triple at a time: where it stops, and its points.
    std::vector<vector_type> expected;
    long long sums[3] = {c.start[0], c.start[1], c.start[2]};
    for (size_t k = 0; k < c.count; ++k) {
      const unsigned char* t = reinterpret_cast<const unsigned char*>(c.bytes.data()) + 3 * k;
      if (!is_lone_lo(t[0]) || !is_lone_lo(t[1]) || !is_lone_lo(t[2])) break;
      for (int j = 0; j < 3; ++j) sums[j] += lone_lo_value(t[j]);
      expected.push_back({float(sums[0]) * 0.001f, float(sums[1]) * 0.001f, float(sums[2]) * 0.001f});
    }
    for (bool vectors : paths) {
      std::vector<vector_type> out(c.count + 1, vector_type{-1, -1, -1});
      int32_t run_sums[3] = {c.start[0], c.start[1], c.start[2]};
      const unsigned long taken = sum_lone_lo_run(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.count,
                                                  run_sums, out.data(), vectors);
      const std::string what = std::string(c.name) + (vectors ? ", vectors" : ", plain");
      ASSERT_EQ(taken, expected.size()) << what;
      for (int j = 0; j < 3; ++j) EXPECT_EQ(run_sums[j], sums[j]) << what << ", sum " << j;
      for (size_t k = 0; k < taken; ++k)
        EXPECT_TRUE(out[k].x == expected[k].x && out[k].y == expected[k].y && out[k].z == expected[k].z)
            << what << ", point " << k;
      // Nothing is written past the room of `count` points.
      EXPECT_TRUE(out[c.count].x == -1 && out[c.count].y == -1 && out[c.count].z == -1) << what;
    }
  }
}

}  // namespace
