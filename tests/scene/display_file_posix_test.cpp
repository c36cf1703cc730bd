// The display file's writes that fail through the system: a file size limit
// and a reader that has gone.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix_services.h"
#include "scene/geom_shell.h"
#include "tests/scene/display_file_fixture.h"
#include "tests/support/folder_entries.h"

namespace {

using namespace display_file;

TEST_F(DisplayFile, ASaveThatRunsOutOfRoomLeavesTheOldFileAndNoTemporary) {
  ASSERT_EQ(run(sample_scene()), "");
  std::string path = dir.file("kept.df");
  write_file(path, "old contents");
  // The soft limit is lowered for the save only; the server's start-up,
  // which ignores SIGXFSZ, turns it into EFBIG.
  rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  preset_posix_services();
  rlimit limit = {1000, old.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  testing::internal::CaptureStderr();
  int result = save(path);
  std::string err = testing::internal::GetCapturedStderr();
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(result, -2);
  EXPECT_EQ(err, "Error - write_df failed - File too large.\n");
  EXPECT_EQ(read_file(path), "old contents");
  EXPECT_EQ(folder_entries(dir.path()), std::set<std::string>{"kept.df"}) << "no temporary left";
}

TEST_F(DisplayFile, AnApplicationThatHasEndedGivesBrokenPipeAndMinusTwo) {
  ASSERT_EQ(run(sample_scene()), "");
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  preset_posix_services();  // SIGPIPE ignored, as the server runs
  write_df out;
  ASSERT_FALSE(out.set_stream(fdopen(ends[1], "w"), 3));
  testing::internal::CaptureStderr();
  EXPECT_EQ(save_df(&out, false), -2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error - write_df failed - Broken pipe.\n");
}

TEST_F(DisplayFile, AFifoOrAnEndlessDeviceIsNotReadAsAFile) {
  std::string fifo = dir.file("fifo.df");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int32_t stamp = 0, options = 0;
  for (const std::string& path : {fifo, std::string("/dev/zero")}) EXPECT_EQ(read_df(path.c_str(), &stamp, &options), -1) << path;
}

// A shell of 20,000 points whose differences have every code length, after
// 0 to 7 short records so that the input buffer's ends fall inside codes,
// read from a file and through a pipe (whose arrays grow as they arrive);
// then with one code of six groups, which spoils the record.
TEST_F(DisplayFile, LongPointArraysReadBackExactlyWhereverTheBufferEnds) {
  std::mt19937 random(7);
  const int32_t steps[] = {0, 1, 15, 16, 1023, 1024, 65535, 65536, 0x3FFFFF, 0x400000, 0x0FFFFFFF, 0x10000000};
  const uint32_t n = 20000;
  std::vector<std::string> codes;
  std::vector<float> expected;
  uint32_t sum[3] = {0, 0, 0};
  for (uint32_t i = 0; i < 3 * n; ++i) {
    int32_t d = steps[random() % (sizeof steps / sizeof *steps)] * (random() % 2 ? 1 : -1);
    codes.push_back(code(d));
    sum[i % 3] += uint32_t(d);
    expected.push_back(float(double(int32_t(sum[i % 3])) * 0.001));
  }
  // The box the shell must keep: of all its points, whatever blocks they were read in.
  float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
  for (size_t i = 0; i < expected.size(); ++i) {
    lo[i % 3] = std::min(lo[i % 3], expected[i]);
    hi[i % 3] = std::max(hi[i % 3], expected[i]);
  }
  auto file = [&](int padding, size_t spoilt) {
    std::string s = prelude(now());
    for (int k = 0; k < padding; ++k) s += rec(DF_MIRROR_SWITCH, code(0));
    std::string fields = code(1) + code(1) + f(1e-6f) + code(int32_t(n));
    for (size_t i = 0; i < codes.size(); ++i) fields += i == spoilt ? std::string("@@@@@@0") : codes[i];
    fields += code(0) + code(0) + code(0) + code(int32_t(n) + 2) + code(1) + code(int32_t(n));  // one strip of all
    for (uint32_t k = 0; k < n; ++k) fields += code(int32_t(k));
    return s + rec(DF_GEOMSHELL, fields + code(1) + code(1) + floats({0, 0, 1, 1, 0})) + end_record();
  };
  auto read_piped = [&](const std::string& text) {
    clear_df_scene();
    int ends[2];
    if (pipe(ends) != 0) return -100;
    std::thread writer([&] {
      for (size_t at = 0; at < text.size();) {
        ssize_t w = write(ends[1], text.data() + at, text.size() - at);
        if (w <= 0) break;
        at += size_t(w);
      }
      close(ends[1]);
    });
    FILE* in = fdopen(ends[0], "r");
    testing::internal::CaptureStderr();
    int result = read_df_stream(in, &stamp, &options);
    testing::internal::GetCapturedStderr();
    writer.join();
    fclose(in);
    if (open_segment_number() != 0) close_segment();
    return result;
  };
  for (int padding = 0; padding < 8; ++padding) {
    std::string text = file(padding, SIZE_MAX);
    for (bool piped : {false, true}) {
      ASSERT_EQ(piped ? read_piped(text) : read_text(text), 0) << padding;
      ASSERT_EQ(segment_count(), 1);
      const GEOMShell* shell = get_segment(1)->facet_tree[0];
      ASSERT_EQ(shell->get_number_of_points(), n);
      const float* p = &shell->get_points()[0].x;
      size_t wrong = 0;
      while (wrong < expected.size() && p[wrong] == expected[wrong]) ++wrong;
      EXPECT_EQ(wrong, expected.size()) << "padding " << padding << (piped ? ", piped" : "");
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(shell->get_minimum()[k], lo[k]) << "padding " << padding << (piped ? ", piped" : "");
        EXPECT_EQ(shell->get_maximum()[k], hi[k]) << "padding " << padding << (piped ? ", piped" : "");
      }
    }
  }
  for (size_t spoilt : {size_t(0), size_t(31337), 3 * size_t(n) - 1}) {
    std::string err;
    EXPECT_EQ(read_text(file(0, spoilt), &err), -3) << spoilt;
    EXPECT_EQ(segment_count(), 0);
    EXPECT_NE(err.find("bad record 1 skipped"), std::string::npos) << err;
  }
}

}  // namespace
