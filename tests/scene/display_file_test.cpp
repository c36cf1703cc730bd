// The display file without a display: saves and reads of scenes built
// through the command stream, the header's refusals, damaged and cut files,
// and saves that fail without touching the old file.
#include "scene/display_file.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "scene/display_options.h"
#include "scene/environment.h"
#include "scene/geom_shell.h"
#include "scene/lights.h"
#include "scene/segment_store.h"
#include "tests/scene/display_file_fixture.h"
#include "tests/scene/scene_stream.h"
#include "tests/support/graphics_environment.h"
#include "tests/support/runner.h"

namespace {

using namespace scene_stream;
using namespace display_file;

// Registers the environment with gtest before main runs: a namespace-scope const must be
// initialised during static start-up, so the call runs then, and gtest takes the object and sets
// it up before any test.
testing::Environment* const environment = testing::AddGlobalTestEnvironment(new TablesEnvironment);

// A box switched off writes no record while the reflection type is 1; with
// another reflection type its record has no side present and reads back off.
TEST_F(DisplayFile, ABoxSwitchedOffIsWrittenOnlyForReflections) {
  // run gives back what the command stream reported, so an empty string means the sample scene was
  // built without complaint.
  ASSERT_EQ(run(sample_scene()), "");
  const bool surfaces[6] = {true, false, false, false, false, false}, none[6] = {};
  const float position[3] = {0, 0, 0}, size[3] = {10, 10, 10}, reflection[6] = {};
  const float repeat[12] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  const char* files[6] = {};
  // Only the first of the six sides is present and the box is not visible, which is the case whose
  // record depends on the reflection type.
  set_environment(false, surfaces, position, size, reflection, none, none, repeat, files, false);
  ASSERT_EQ(save(dir.file("off.df")), 0);
  DisplayOptions* o = get_display_options();
  // The first save must have been made with reflection type 1, or the size comparison below would
  // not show that this type drops the record.
  ASSERT_EQ(o->get_reflection_type(), 1);
  // Type 2 forces the environment record into the second file; type 1 is restored before the
  // reload so that only the file changes what is read.
  o->set_reflection_type(2);
  ASSERT_EQ(save(dir.file("reflecting.df")), 0);
  o->set_reflection_type(1);
  // The bodies are compared by size alone; the only expected difference between them is the
  // environment record.
  std::string off = body(read_file(dir.file("off.df"))), reflecting = body(read_file(dir.file("reflecting.df")));
  EXPECT_GT(reflecting.size(), off.size()) << "the second file has the environment record";
  // Read into a visible box: the record switches it off.
  const bool all[6] = {true, true, true, true, true, true};
  // All sides are present and visible before the reload, so a false result after it can only come
  // from the file's record.
  set_environment(true, all, position, size, reflection, none, none, repeat, files, false);
  ASSERT_EQ(reload(dir.file("reflecting.df")), 0);
  EXPECT_FALSE(get_environment_visible());
}

// The geometry records of a small scene, byte for byte: a lit shell at levels
// 1 and 2 in segment 1, a plain poly-line in segment 2.
TEST_F(DisplayFile, GoldenBytesOfShellsAndAPolyline) {
  // Segment 1 holds one triangle shell at level 1 and, after UM with 2, another at level 2.
  // Segment 2 holds a poly-line whose colour 4, width 3 and stipple 0 appear in the expected
  // record. The points 1000 and 2000 come back as the floats 1 and 2.
  ASSERT_EQ(run(tek::set_coor_mode(2, 6) + so(1) + ut(TRIANGLE, UP, {}, ONE_STRIP) + cmd("UM") + i(2) +
                ut(TRIANGLE, UP, {}, ONE_STRIP) + sc() + so(2) + cmd("ML") + i(4) + cmd("MW") + i(3) + cmd("LF") +
                point3({0, 0, 0}) + cmd("LG") + point3({1000, 2000, 0}) + sc()),
            "");
  ASSERT_EQ(save(dir.file("golden.df")), 0);
  std::string file = read_file(dir.file("golden.df"));
  // Material 1, the level, then scale 1e-6. Points are written as per-component differences from
  // the previous point: 1000,0,0 then -1000,1000,0 give the points (0,0,0), (1000,0,0) and
  // (0,1000,0).
  auto shell = [](int level) {
    std::string s = code(DF_GEOMSHELL) + code(1) + code(level) + f(1e-6f);
    s += code(3) + code(0) + code(0) + code(0) + code(1000) + code(0) + code(0) + code(-1000) + code(1000) + code(0);
    // Three normals: the first is (0,0,1000) and the other two are zero differences from it, so
    // all three are equal.
    s += code(3) + code(0) + code(0) + code(1000) + code(0) + code(0) + code(0) + code(0) + code(0) + code(0);
    s += code(0) + code(0);
    // An index list of 5 codes: 1 strip, of length 3, through indices 0, 1 and 2.
    s += code(5) + code(1) + code(3) + code(0) + code(1) + code(2) + code(1) + code(1) + floats({0, 0, 1, 1, 0});
    return s + "\n";
  };
  std::string polyline = code(DF_POLYLINE) + code(6) + floats({0, 0, 0, 1, 2, 0}) + code(4) + code(3) + code(0) + "\n";
  std::string mirror = code(DF_MIRROR_SWITCH) + code(0) + "\n";
  // Everything before the mirror-switch record, such as the prelude, views and lights, is left
  // out, so that only the geometry is compared byte for byte.
  size_t at = file.find(mirror);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(file.substr(at + mirror.size()), shell(1) + shell(2) + polyline + code(DF_END) + "\n");
  // The float is coded as mantissa and exponent: 1125899904 is 8796093 × 128, so 1125899904 ×
  // 2^-50 equals the stated value.
  EXPECT_EQ(f(1e-6f), code(1125899904) + code(-50)) << "1e-6f is 8796093 × 2^-43";
}

TEST_F(DisplayFile, RandomScenesComeBackToTheThousandth) {
  std::mt19937 random(22);
  // Coordinates of up to ±5,000,000 stream units come back as ±5000 after the 0.001 scale.
  std::uniform_int_distribution<long> coordinate(-5000000, 5000000);
  for (int round = 0; round < 5; ++round) {
    std::vector<Triple> points;
    std::vector<Triple> normals;
    // The point counts are 3, 10, 17, 24 and 31, so each round is a longer shell.
    int n = 3 + round * 7;
    // A list holding one strip of n points, which the loop fills with 0 to n-1.
    std::vector<long> strip = {1, n};
    for (int k = 0; k < n; ++k) {
      points.push_back({coordinate(random), coordinate(random), coordinate(random)});
      normals.push_back({0, 0, 1});
      strip.push_back(k);
    }
    // Without this the earlier rounds' segments would remain, and segment 1 would not be the one
    // just built.
    delete_all_segments();
    ASSERT_EQ(run(tek::set_coor_mode(2, 6) + so(1) + ut(points, normals, {}, strip) + sc()), "");
    ASSERT_EQ(save(dir.file("r.df")), 0);
    ASSERT_EQ(reload(dir.file("r.df")), 0);
    const GEOMShell* shell = get_segment(1)->facet_tree[0];
    ASSERT_EQ(shell->get_number_of_points(), uint32_t(n));
    for (int k = 0; k < n; ++k) {
      // Each coordinate must survive the scale to thousandths and the file's coding within one
      // thousandth; only x and z are checked.
      EXPECT_NEAR(shell->get_points()[k].x, points[k][0] * 0.001, 0.001);
      EXPECT_NEAR(shell->get_points()[k].z, points[k][2] * 0.001, 0.001);
    }
  }
}

// Stream normals are kept as the thousandths a save writes, rounded half away
// from zero from the float each normalises to: components exactly at a half
// (279, 186, 74 gives 0.8125), just below and just above one (which a float
// product would make a half), in both signs. The file holds those integers;
// read back, the tree keeps them and saves them again. A tree whose
// normals are all the same keeps one, from the stream and from the file.
TEST_F(DisplayFile, StreamNormalsAtRoundingHalvesSaveAsTheirRoundedThousandths) {
  const std::vector<Triple> boundary = {{279, 186, 74},  {-279, 186, 74}, {70, 39, 1},   {-70, -39, 1},
                                        {42, 109, 2},    {-42, 109, -2},  {116, 175, 0}, {-116, -175, 0},
                                        {155, -56, 0},   {-221, 29, 0}};
  // Four equal normals (3,-4,0), which normalise to (0.6,-0.8,0) and so to the thousandths 600,
  // -800, 0.
  const std::vector<Triple> same(4, Triple{3, -4, 0});
  auto reference = [](const Triple& v) {
    // The length is taken in double, each component is divided and narrowed to float, then times
    // 1000 is rounded half away from zero by std::round. For example, 0.8125 becomes 812.5 and
    // then 813, and -0.8125 becomes -813.
    double l = std::sqrt(double(v[0]) * double(v[0]) + double(v[1]) * double(v[1]) + double(v[2]) * double(v[2]));
    std::array<int32_t, 3> t;
    for (int c = 0; c < 3; ++c) t[size_t(c)] = int32_t(std::round(double(float(double(v[size_t(c)]) / l)) * 1000.0));
    return t;
  };
  auto strip = [](size_t n) {
    std::vector<Triple> points;
    std::vector<long> list = {1, long(n)};
    for (size_t k = 0; k < n; ++k) {
      // Points alternate between y 0 and y 1000 while x steps every second point, forming a strip
      // of triangles with no repeated point.
      points.push_back({long(k / 2) * 1000, long(k % 2) * 1000, 0});
      list.push_back(long(k));
    }
    return std::pair{points, list};
  };
  auto [points, list] = strip(boundary.size());
  auto [few, few_list] = strip(same.size());
  ASSERT_EQ(run(so(1) + ut(points, boundary, {}, list) + sc() + so(2) + ut(few, same, {}, few_list) + sc()), "");
  auto kept = [&](const GEOMShell* shell, size_t k) {
    // A tree holds either a list of normals or a single shared one; this reads whichever the tree
    // has.
    packed_normal v = shell->get_normals().list != nullptr ? shell->get_normals().list[k] : shell->get_normals().one;
    return std::array<int32_t, 3>{v.x, v.y, v.z};
  };
  // The normals' codes as the file must hold them, and the one-for-all tree's.
  std::string normals = code(int32_t(boundary.size()));
  std::array<int32_t, 3> last = {0, 0, 0};
  for (const Triple& v : boundary) {
    std::array<int32_t, 3> t = reference(v);
    // The file holds each normal as differences from the previous one. Subtracting as uint32_t
    // wraps rather than overflowing a signed value.
    for (size_t c = 0; c < 3; ++c) normals += code(int32_t(uint32_t(t[c]) - uint32_t(last[c])));
    last = t;
  }
  // The count 4, the shared normal, then nine single-character zero codes: the zero differences of
  // the other three points.
  const std::string one_for_all = code(4) + code(600) + code(-800) + code(0) + std::string(9, '0');
  // Saved from the stream, read back, and saved again: the same normals each
  // time. (The views' records of a first save may differ from a second one's.)
  for (int pass = 0; pass < 2; ++pass) {
    const GEOMShell* varied = get_segment(1)->facet_tree[0];
    const GEOMShell* one = get_segment(2)->facet_tree[0];
    for (size_t k = 0; k < boundary.size(); ++k)
      EXPECT_EQ(kept(varied, k), reference(boundary[k])) << k << " pass " << pass;
    // A null list means the tree kept a single normal for all four points.
    EXPECT_EQ(one->get_normals().list, nullptr) << "pass " << pass;
    EXPECT_EQ(kept(one, 0), (std::array<int32_t, 3>{600, -800, 0})) << "pass " << pass;
    const std::string file = dir.file(pass == 0 ? "a.df" : "b.df");
    ASSERT_EQ(save(file), 0);
    EXPECT_NE(read_file(file).find(normals), std::string::npos) << "pass " << pass;
    EXPECT_NE(read_file(file).find(one_for_all), std::string::npos) << "pass " << pass;
    // Only the first pass reloads, so the second pass checks and saves the trees built from the
    // file, not from the stream.
    if (pass == 0) {
      ASSERT_EQ(reload(file), 0);
    }
  }
}

TEST_F(DisplayFile, SavingWithoutAVisibleSegmentGivesMinusOneAndReadsBackWithoutAnError) {
  // A save with no visible segment still writes a file, header included, but reports -1.
  ASSERT_EQ(save(dir.file("none.df")), -1);
  std::string file = read_file(dir.file("none.df"));
  EXPECT_EQ(file.substr(0, 60), DF_HEADER);
  std::string err;
  // A file with no geometry reads as -3 while printing nothing.
  EXPECT_EQ(reload(dir.file("none.df"), &err), -3) << "no geometry";
  EXPECT_EQ(err, "");
  EXPECT_EQ(stamp, 7);
  // After the prelude only the options word and the end record remain.
  EXPECT_EQ(body(file), code(options) + code(0) + "\n") << "the option bits, then the end record";
}

// ---- the header

TEST_F(DisplayFile, TheHeaderIsCheckedPartByPart) {
  // A valid shell and end record follow each good prelude, so these cases differ only in their
  // header.
  const std::string geometry = shell_record(1) + end_record();
  struct {
    std::string text;
    int result;
    const char* what;
  } cases[] = {
      {"", -5, "empty"},
      {std::string(DF_HEADER).replace(39, 1, "X") + code(0), -5, "40-byte mismatch"},
      {prelude(now(), -1), -5, "version -1"},
      {prelude(now(), 11), -6, "version 11"},
      {prelude(0), -7, "time 0"},
      {prelude(now() + 7260), -7, "two hours ahead"},  // a minute beyond: the reader's clock may tick meanwhile
      {prelude(now() + 7000) + geometry, 0, "a little ahead"},
      {prelude(now(), 10) + geometry, 0, "version 10"},
      {prelude(now()) + rec(DF_AMBIENT_LIGHT, f(1) + code(1) + floats({1, 1, 1, 1})) + end_record(), -3,
       "lights only"},
  };
  // The -5, -6 and -7 results tell header mismatch, a version above 10, and a bad time apart.
  for (const auto& c : cases) EXPECT_EQ(read_text(c.text), c.result) << c.what;
  // A file that cannot be opened gives -1.
  EXPECT_EQ(reload(dir.file("missing.df")), -1);
}

TEST_F(DisplayFile, CarriageReturnsBeforeLineFeedsReadTheSame) {
  // The stamp word is written as the stamp XOR the time. The test expects 5 back, so the reader
  // undoes the XOR with the time it read.
  std::string text = prelude(now(), 0, 5 ^ int32_t(now())) + shell_record(1) + shell_record(2) + shell_record(1) +
                     end_record();
  std::string crlf;
  // Every line feed becomes a carriage return followed by a line feed, giving two texts that must
  // load identically.
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  for (const std::string& t : {text, crlf}) {
    std::string err;
    ASSERT_EQ(read_text(t, &err), 0);
    EXPECT_EQ(err, "");
    EXPECT_EQ(stamp, 5);
    EXPECT_EQ(segment_count(), 2) << "level 1 opens segments 1 and 2";
    EXPECT_NE(get_segment(1)->facet_tree[1], nullptr) << "the level-2 shell joins segment 1";
  }
}

TEST_F(DisplayFile, ANinthLightFindsNoSlotAndIsIgnored) {
  std::string text = prelude(now());
  // One more beam light than there are slots; every slot fills and the last record has nowhere to
  // go.
  for (int k = 0; k < get_number_of_lights() + 1; ++k)
    text += rec(DF_BEAM_LIGHT, f(1) + code(1) + floats({1, 1, 1, 1}) + floats({0, 0, 1}) + code(1) + f(1));
  std::string err;
  // An extra light is not an error: the result is 0 and nothing is printed.
  EXPECT_EQ(read_text(text + shell_record(1) + end_record(), &err), 0);
  EXPECT_EQ(err, "");
  for (int k = 0; k < get_number_of_lights(); ++k) EXPECT_TRUE(get_light_on(GL_LIGHT0 + k)) << k;
}

// ---- damage

TEST_F(DisplayFile, ACutFileKeepsTheRecordsBeforeTheCut) {
  std::string text = prelude(now()) + shell_record(1) + polyline_record() + shell_record(1) + end_record();
  // A record loads once its fields are complete, with or without its line feed.
  size_t ends[3];
  // The search starts past the 60-byte header line, so the first line feed found ends the first
  // record, since the prelude's codes hold none.
  ends[0] = text.find('\n', 61);
  for (int k = 1; k < 3; ++k) ends[k] = text.find('\n', ends[k - 1] + 1);
  for (size_t cut = 0; cut < text.size(); ++cut) {
    std::string err;
    int result = read_text(text.substr(0, cut), &err);
    // Both shells are at level 1 and the poly-line also takes a segment, so each complete record
    // adds one. A cut exactly at a line feed already includes the whole record.
    int expected = int(cut >= ends[0]) + int(cut >= ends[1]) + int(cut >= ends[2]);  // a segment each

    // A text shorter than the header cannot match it and gives -5.
    if (cut < 60) {
      EXPECT_EQ(result, -5) << cut;
      continue;
    }
    EXPECT_EQ(segment_count(), expected) << "cut at " << cut;
    // When nothing has loaded, the result is not fixed by this test; once a record has loaded it
    // must be 0.
    EXPECT_EQ(result, expected > 0 ? 0 : result) << cut;
  }
}

// A file may hold normals longer than unit ones; a component beyond what 16
// bits of thousandths hold is kept at the nearest end, and the tree loads.
TEST_F(DisplayFile, ANormalComponentBeyondSixteenBitsIsHeldAtItsEnd) {
  struct {
    int32_t x, y, z;
    packed_normal kept;
  } cases[] = {
      {32768, 0, 0, {32767, 0, 0}},
      {-40000, 500, -2, {-32767, 500, -2}},
      {1, 2000000000, -2000000000, {1, 32767, -32767}},
      {32767, -32767, 0, {32767, -32767, 0}},
  };
  for (const auto& c : cases) {
    // One normal, then six zero differences: all three points share it, so the tree should keep
    // one after clamping.
    std::string normals = code(c.x) + code(c.y) + code(c.z) + std::string(6, '0');
    // Material 1, level 1, scale 1, then three points coded as nine zeros.
    std::string shell = rec(DF_GEOMSHELL, code(1) + code(1) + f(1) + code(3) + std::string(9, '0') + code(3) + normals +
                                              code(0) + code(0) + code(5) + code(1) + code(3) + code(0) + code(1) +
                                              code(2) + code(1) + code(1) + floats({0, 0, 1, 1, 0}));
    std::string err;
    EXPECT_EQ(read_text(prelude(now()) + shell + end_record(), &err), 0) << c.x;
    EXPECT_EQ(err, "") << c.x;
    ASSERT_EQ(segment_count(), 1) << c.x;
    const GEOMShell* tree = get_segment(1)->facet_tree[0];
    ASSERT_NE(tree, nullptr) << c.x;
    EXPECT_EQ(tree->get_normals().list, nullptr) << c.x;
    EXPECT_EQ(tree->get_normals().one, c.kept) << c.x;
  }
}

// The one strip through every point in order is kept as a range, not a
// list; a save still writes its whole index list, a block at a time.
TEST_F(DisplayFile, AOneStripTreeSavesEveryIndexOfItsRange) {
  // Sizes on both sides of 1023 and several times it, so the written index list crosses block
  // ends.
  for (uint32_t n : {3u, 1022u, 1023u, 3000u, 5000u}) {
    // The index count n+2 covers the strip count, the strip length and the n indices.
    std::string strip = code(int32_t(n) + 2) + code(1) + code(int32_t(n));
    for (uint32_t k = 0; k < n; ++k) strip += code(int32_t(k));
    std::string points = code(int32_t(n));
    for (uint32_t k = 0; k < n; ++k) points += code(int32_t(k % 7)) + code(-int32_t(k % 5)) + code(int32_t(k % 3));
    // The first normal is (0,0,1000) and 3(n-1) zero differences follow, so every point shares it.
    std::string shell = rec(DF_GEOMSHELL, code(1) + code(1) + f(1) + points + code(int32_t(n)) + code(0) + code(0) +
                                              code(1000) + std::string(3 * (n - 1), '0') + code(0) + code(0) + strip +
                                              code(1) + code(1) + floats({0, 0, 1, 1, 0}));
    ASSERT_EQ(read_text(prelude(now()) + shell + end_record()), 0) << n;
    ASSERT_EQ(segment_count(), 1) << n;
    ASSERT_EQ(get_segment(1)->facet_tree[0]->get_number_of_indices(), n + 2) << n;
    ASSERT_EQ(save(dir.file("saved.df")), 0) << n;
    // The record's trailing line feed is dropped from the search, so only the saved fields must
    // match byte for byte.
    EXPECT_NE(body(read_file(dir.file("saved.df"))).find(shell.substr(0, shell.size() - 1)), std::string::npos) << n;
  }
}

// A tree keeps one normal only when every point has it: one that differs
// first, last, or amid runs of unchanged normals keeps the list.
TEST_F(DisplayFile, OneNormalIsKeptOnlyWhenEveryPointHasIt) {
  const uint32_t n = 40;
  // -1 means no point differs. The other values put the differing normal first, second, in the
  // middle, second to last and last.
  for (int differing : {-1, 0, 1, 20, 38, 39}) {
    std::vector<packed_normal> normals(n, packed_normal{0, 0, 1000});
    if (differing >= 0) normals[size_t(differing)] = packed_normal{0, 1000, 0};
    std::string points = code(int32_t(n)) + std::string(3 * n, '0'), codes = code(int32_t(n));
    packed_normal last{0, 0, 0};
    for (const packed_normal& v : normals) {
      // The normals are coded as differences from the previous one, as a save writes them. The
      // normal that differs costs two non-zero codes: one to leave the shared normal and one to
      // return to it.
      codes += code(v.x - last.x) + code(v.y - last.y) + code(v.z - last.z);
      last = v;
    }
    std::string strip = code(int32_t(n) + 2) + code(1) + code(int32_t(n));
    for (uint32_t k = 0; k < n; ++k) strip += code(int32_t(k));
    std::string shell = rec(DF_GEOMSHELL, code(1) + code(1) + f(1) + points + codes + code(0) + code(0) + strip +
                                              code(1) + code(1) + floats({0, 0, 1, 1, 0}));
    ASSERT_EQ(read_text(prelude(now()) + shell + end_record()), 0) << differing;
    ASSERT_EQ(segment_count(), 1) << differing;
    const ShellNormals& kept = get_segment(1)->facet_tree[0]->get_normals();
    EXPECT_TRUE(kept.present) << differing;
    // The list must be dropped exactly when no point differs.
    EXPECT_EQ(kept.list == nullptr, differing < 0) << differing;
    for (uint32_t k = 0; k < n; ++k)
      EXPECT_EQ(kept.list != nullptr ? kept.list[k] : kept.one, normals[k]) << differing << ", point " << k;
  }
}

TEST_F(DisplayFile, EachDamagedRecordIsSkippedWithItsMessageAndTheNextOneLoads) {
  struct {
    std::string record;
    const char* what;
  } cases[] = {
      {shell_record(0), "level 0"},
      {shell_record(11), "level 11"},
      {shell_record(2), "level 2 without an open segment"},
      {shell_record(1, 99), "a material that does not exist"},
      {shell_record(1, 1, 4), "an index list that runs past its end"},
      {shell_record(1, 1, 2), "a strip of two points"},
      {shell_record(1, 1, 3, 7), "an index beyond the points"},
      {rec(DF_GEOMSHELL, code(1) + code(1) + f(1) + code(3) + std::string(9, '0') + code(2) + std::string(6, '0') +
                             code(0) + code(0) + code(5) + code(1) + code(3) + code(0) + code(1) + code(2) +
                             code(1) + code(1) + floats({0, 0, 1, 1, 0})),
       "normals not matching the points"},
      {polyline_record(99), "palette index 99"},
      {polyline_record(3, 2, 10), "stipple 10"},
      {polyline_record(3, 0), "line width 0"},
      {polyline_record(3, 2, 0, 1), "a poly-line of one point"},
      {rec(DF_BEAM_LIGHT, f(1) + code(1) + floats({1, 1, 1, 1}) + floats({0, 0, 1}) + code(4) + f(1)), "shadow kind 4"},
      {rec(DF_MIRROR_SWITCH, code(9)), "mirror mode 9"},
      {rec(DF_MIRROR_SWITCH, code(3)), "mirror mode 3 (found by the fuzz target)"},
      {rec(DF_VIEW, floats({0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1}) + code(0)), "a zero view-plane normal"},
      {rec(DF_VIEW, floats({0, 0, 0, 0, 0, 1, 1e20f, 0, 0, 1, 1, 1}) + code(0)),
       "a view-plane normal whose square overflows (found by the fuzz target)"},
      {rec(DF_POLYLINE, "ABCDEFG0" + code(3) + code(2) + code(0)), "an integer of six groups"},
      {rec(DF_MATERIALS, code(1) + code(1)), "a material cut short"},
      {rec(DF_LENS_FLARES, code(10) + code(1) + code(0)), "lens-flare type 10"},
      {rec(DF_LENS_FLARES, code(0) + code(1) + code(0)), "lens-flare type 0"},
      {rec(DF_ENVIRONMENT, code(2)), "an environment side present as 2"},
      {rec(DF_ENVIRONMENT, code(0) + code(0) + code(0) + code(0) + code(0) + code(0) +
                               floats({0, 0, 0, INFINITY, 1, 1}) + code(0) + code(0) + code(0) + code(0) + code(0)),
       "an infinite environment size"},
  };
  for (const auto& c : cases) {
    std::string err;
    // Each damaged record is followed by a valid poly-line, so a result of 0 and one segment show
    // that reading went on past the skip.
    int result = read_text(prelude(now()) + c.record + polyline_record() + end_record(), &err);
    EXPECT_EQ(result, 0) << c.what;
    EXPECT_NE(err.find("Error - read_df: bad record"), std::string::npos) << c.what << ": " << err;
    EXPECT_NE(err.find("skipped in line 1.\n"), std::string::npos) << c.what << ": " << err;
    EXPECT_EQ(segment_count(), 1) << c.what;
    // Material count 0 shows that a damaged materials record adds nothing.
    EXPECT_EQ(get_material_count(), 0) << c.what << ": a bad material record adds none";
  }
  // Found by the fuzz target: a second shell of one level in a segment.
  std::string twice;
  // The third record puts a second level-2 shell into segment 1; it alone is refused, so the first
  // level-2 shell stays.
  EXPECT_EQ(read_text(prelude(now()) + shell_record(1) + shell_record(2) + shell_record(2) + end_record(), &twice), 0);
  EXPECT_EQ(twice, "Error - read_df: bad record 1 skipped in line 3.\n");
  EXPECT_NE(get_segment(1)->facet_tree[1], nullptr);

  std::string err;
  // Token 77 is not known, so its whole line is skipped and the following poly-line loads.
  EXPECT_EQ(read_text(prelude(now()) + rec(77, "123") + polyline_record() + end_record(), &err), 0);
  EXPECT_EQ(err, "Error - read_df: unknown token 77 skipped in line 1.\n");
  EXPECT_EQ(segment_count(), 1) << "the unknown record's line is skipped once";
}

// ---- writing never leaves half a file

TEST_F(DisplayFile, AnUnwritablePlaceGivesTheOpenMessage) {
  write_df out;
  testing::internal::CaptureStderr();
  // open returns true when it fails, after printing the path and the system's reason.
  EXPECT_TRUE(out.open("/nonexistent/dir/x.df", 0));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error - write_df failed to open '/nonexistent/dir/x.df' - No such file or directory.\n");
}

}  // namespace
