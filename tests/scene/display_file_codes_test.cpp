// The number codes of display files: integers, reals and point arrays as
// the writer codes them, and the fast code builders against the plain ones.
// No display: the codes are written to temporary files.
#include "scene/display_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tests/scene/display_file_fixture.h"

namespace {

using namespace display_file;

// ---- number codes

TEST(DisplayFileCodes, IntegersAndRealsAsTheFileWritesThem) {
  const std::pair<int32_t, std::string> integers[] = {
      {0, "0"}, {5, "5"}, {-5, "%"}, {-1, "!"}, {16, "A0"}, {255, "O?"}, {1040, "AA0"},
      {INT32_MIN, std::string("H@@@@0", 6).replace(5, 1, " ")},
      // Each length's last and first value.
      {15, "?"}, {-16, "A "}, {1023, "\x7f?"}, {-1024, "A@ "}, {65535, "\x7f\x7f?"}, {65536, "A@@0"},
      {0x3FFFFF, "\x7f\x7f\x7f?"}, {-0x400000, "A@@@ "}, {0x0FFFFFFF, "\x7f\x7f\x7f\x7f?"},
      {0x10000000, "A@@@@0"}, {INT32_MAX, "G\x7f\x7f\x7f\x7f?"},
  };
  for (const auto& [v, text] : integers) EXPECT_EQ(code(v), text) << v;
  struct Real {
    float v;
    int32_t mantissa, exponent;
  } reals[] = {{1.0f, 1073741824, -30}, {0.5f, 1073741824, -31}, {0, 0, 0},
               {INFINITY, 1, 128},      {-INFINITY, -1, 128},   {NAN, 0, 0},
               {1e-39f, 0, 0},          {-3.0f, -1610612736, -29}};
  for (const Real& r : reals) {
    int32_t m, e;
    df_float_parts(r.v, &m, &e);
    EXPECT_EQ(m, r.mantissa) << r.v;
    EXPECT_EQ(e, r.exponent) << r.v;
  }
  int32_t m, e;
  df_double_parts(1.0, &m, &e);
  EXPECT_EQ(m, 1073741824);
  EXPECT_EQ(e, -30);
  df_double_parts(NAN, &m, &e);
  EXPECT_EQ(m, 0);
  EXPECT_EQ(e, 0);
}

// A stream with a bound takes no byte past it: the writing stops as failed,
// whatever follows, and close reports it.
TEST(DisplayFileCodes, AStreamTakesNoBytePastItsBound) {
  constexpr int64_t MOST = 100000;
  TempDir dir;
  FILE* file = fopen(dir.file("bounded.df").c_str(), "wb");
  ASSERT_NE(file, nullptr);
  write_df out;
  ASSERT_FALSE(out.set_stream(file, 0, MOST));
  std::vector<float> points(300000, 1.5f);
  out.put_xyz_plus_array(points.data(), uint32_t(points.size() / 3));
  out.put_string("after");
  testing::internal::CaptureStderr();
  EXPECT_TRUE(out.close());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error - write_df failed - " + std::string(strerror(EFBIG)) + ".\n");
  long long size = size_of(dir.file("bounded.df"));
  EXPECT_GT(size, 0);
  EXPECT_LE(size, MOST);
}

TEST(DisplayFileCodes, PointArraysAreDifferencesOfThousandthsAndTimesPast2038StayPositive) {
  TempDir dir;
  FILE* file = fopen(dir.file("codes.df").c_str(), "wb");
  ASSERT_NE(file, nullptr);
  {
    write_df out;
    ASSERT_FALSE(out.set_stream(file, 0));
    EXPECT_TRUE(out.set_stream(file, 0)) << "a second stream is refused";
    const float points[] = {1, 2, 3, 1.5f, 2, 3};
    out.put_xyz_plus_array(points, 2);
    // Halves of a thousandth away from zero, the 32-bit bounds, and NaN as 0.
    const float edges[] = {0.0625f, -0.0625f, 0.3125f, 2147484.0f, -2147484.0f, NAN, 1e30f, -1e30f, 0.0f};
    out.put_xyz_plus_array(edges, 3);
    out.put_uint(0x80000005u);
    out.put_string(nullptr);
    EXPECT_FALSE(out.close());
  }
  std::string written = read_file(dir.file("codes.df"));
  std::string after = written.substr(written.find('\n') + 1);
  std::string expected = code(2) + code(1000) + code(2000) + code(3000) + code(500) + code(0) + code(0);
  std::string edges = code(3);
  int32_t last[3] = {0, 0, 0};
  const int32_t thousandths[] = {63, -63, 313, INT32_MAX, -INT32_MAX, 0, INT32_MAX, -INT32_MAX, 0};
  for (int i = 0; i < 9; ++i) {
    edges += code(int32_t(uint32_t(thousandths[i]) - uint32_t(last[i % 3])));
    last[i % 3] = thousandths[i];
  }
  expected += edges;
  size_t at = after.find(expected);
  ASSERT_NE(at, std::string::npos) << after;
  std::string rest = after.substr(at + expected.size());
  EXPECT_EQ(rest.substr(0, 6), std::string("H@@@@5"));
  EXPECT_EQ(rest.substr(6), std::string("0").append(code(0)).append("\n")) << "null string, then record 0";
}

// Arrays of every length around the writer's blocks and long enough to fill
// its buffer, with differences at each code length's bounds of either sign,
// halves of a thousandth, NaN and values beyond 32 bits.
TEST(DisplayFileCodes, LongPointArraysCodeEveryDifferenceAsTheSingleCodesDo) {
  std::mt19937 random(42);
  const int32_t steps[] = {0, 1, 15, 16, 1023, 1024, 65535, 65536, 0x3FFFFF, 0x400000, 0x0FFFFFFF, 0x10000000};
  auto value = [&](float previous) -> float {
    switch (random() % 6) {
      case 0: return float(int32_t(random() % 2000001) - 1000000) / 1000.0f + 0.0005f;
      case 1: return NAN;
      case 2: return (random() % 2 ? 1 : -1) * 3e9f;
      default: {
        int32_t step = steps[random() % (sizeof steps / sizeof *steps)] * (random() % 2 ? 1 : -1);
        return float(double(previous) + step / 1000.0);
      }
    }
  };
  auto reference = [](float v) {
    double t = std::round(double(v) * 1000.0);
    return t != t ? 0 : (t >= INT32_MAX ? INT32_MAX : (t <= -INT32_MAX ? -INT32_MAX : int32_t(t)));
  };
  for (uint32_t n : {1u, 2u, 255u, 256u, 257u, 513u, 9000u}) {
    std::vector<float> xyz(3 * n);
    for (size_t i = 0; i < xyz.size(); ++i) xyz[i] = value(i >= 3 ? xyz[i - 3] : 0.0f);
    TempDir dir;
    FILE* file = fopen(dir.file("points.df").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    {
      write_df out;
      ASSERT_FALSE(out.set_stream(file, 0));
      out.put_xyz_plus_array(xyz.data(), n);
      EXPECT_FALSE(out.close());
    }
    std::string written = read_file(dir.file("points.df"));
    std::string expected = code(int32_t(n));
    int32_t last[3] = {0, 0, 0};
    for (size_t i = 0; i < xyz.size(); ++i) {
      int32_t q = reference(xyz[i]);
      expected += code(int32_t(uint32_t(q) - uint32_t(last[i % 3])));
      last[i % 3] = q;
    }
    expected += code(DF_END) + "\n";
    ASSERT_GE(written.size(), expected.size());
    EXPECT_TRUE(written.compare(written.size() - expected.size(), expected.size(), expected) == 0) << n << " points";
  }
}

// Codes built by the bit deposit and by the plain path, and thousandths two
// at a time and one by one, are the same bytes: values of every code
// length's bounds and between, in runs that end on either side of the
// writer's blocks and buffer; and one normal for all writes what a list of
// that normal writes; NaN and halves of a thousandth among the points. The
// plain paths run everywhere, the fast ones wherever the processor has their
// instructions, fast or not.
TEST(DisplayFileCodes, TheBitDepositAndThePlainPathWriteTheSameBytes) {
  const df_write_paths present = present_df_write_paths();
  if (!present.bit_deposit) printf("The bit deposit is left out: this processor lacks it.\n");
  if (!present.vector_thousandths) printf("The thousandths two at a time are left out: this build lacks SSE2.\n");
  const df_write_paths paths[] = {{}, present};
  std::mt19937 random(7);
  const int32_t bounds[] = {0, 15, 16, 1023, 1024, 65535, 65536, 0x3FFFFF, 0x400000, 0x0FFFFFFF, 0x10000000,
                            INT32_MAX};
  auto value = [&]() -> int32_t {
    int32_t v = random() % 2 ? bounds[random() % std::size(bounds)] : int32_t(random() >> (random() % 32));
    return random() % 8 == 0 ? INT32_MIN : (random() % 2 ? -v : v);
  };
  struct Run {
    uint32_t n;
    bool normals_one_for_all;
  } runs[] = {{1, false}, {2, false}, {255, false}, {4095, false}, {4096, false}, {4097, false}, {30000, false},
              {1, true},  {2, true},  {10923, true}, {30000, true}};
  for (const Run& run : runs) {
    std::vector<int32_t> values(run.n);
    for (int32_t& v : values) v = value();
    std::vector<float> xyz(3 * size_t(run.n));
    for (float& c : xyz) c = random() % 16 == 0 ? NAN : float(value()) / 1000.0f + (random() % 4 ? 0 : 0.0005f);
    packed_normal one{int16_t(random()), int16_t(random()), int16_t(random())};
    std::vector<packed_normal> list(run.n, one);
    std::string written[2];
    for (int path = 0; path < 2; ++path) {
      TempDir dir;
      FILE* file = fopen(dir.file("codes.df").c_str(), "wb");
      ASSERT_NE(file, nullptr);
      {
        write_df out(paths[path]);
        ASSERT_FALSE(out.set_stream(file, 0));
        out.put_int_array(values.data(), run.n);
        out.put_xyz_plus_array(xyz.data(), run.n);
        ShellNormals normals;
        normals.present = true;
        normals.one = one;
        if (!run.normals_one_for_all) normals.list = list.data();
        out.put_normal_array(normals, run.n);
        EXPECT_FALSE(out.close());
      }
      written[path] = after_prelude(read_file(dir.file("codes.df")));
    }
    std::string expected = code(int32_t(run.n));
    for (int32_t v : values) expected += code(v);
    EXPECT_EQ(written[0].substr(0, expected.size()), expected) << run.n << " values";
    EXPECT_TRUE(written[0] == written[1]) << run.n << " values";
    std::string normals = code(int32_t(run.n)) + code(one.x) + code(one.y) + code(one.z) +
                          std::string(3 * size_t(run.n - 1), '0') + code(DF_END) + "\n";
    ASSERT_GE(written[0].size(), normals.size());
    EXPECT_TRUE(written[0].compare(written[0].size() - normals.size(), normals.size(), normals) == 0) << run.n;
  }
}

}  // namespace
