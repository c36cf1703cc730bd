// The segment store fed through the command parser: segments, entities,
// geometry chains, facet trees, attributes, the visibility counters and every
// refusal of a malformed stream.
#include "scene/segment_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "scene/entity_list.h"
#include "scene/geom_markers.h"
#include "scene/geom_polyline.h"
#include "scene/geom_shell.h"
#include "scene/geom_text.h"
#include "scene/geom_vector.h"
#include "tests/scene/scene_stream.h"
#include "tests/support/contains_regex.h"
#include "view/views.h"

namespace {

using namespace scene_stream;

// The kinds of the objects of a chain, in order: S shell, L poly-line, V vector,
// M markers, T text.
std::string chain_kinds(const GEOMObject* p) {
  // Walks the chain through `next` from p until null and adds one letter per object. The casts are
  // tried in a fixed order, and an object of none of the five kinds adds no letter, so the string
  // can be shorter than the chain.
  std::string kinds;
  for (; p != nullptr; p = p->next) {
    if (dynamic_cast<const GEOMShell*>(p)) kinds += 'S';
    else if (dynamic_cast<const GEOMPolyline*>(p)) kinds += 'L';
    else if (dynamic_cast<const GEOMVector*>(p)) kinds += 'V';
    else if (dynamic_cast<const GEOMMarkers*>(p)) kinds += 'M';
    else if (dynamic_cast<const GEOMText*>(p)) kinds += 'T';
  }
  return kinds;
}

// Every point's normal as floats, as the shell gives it to its readers.
std::vector<float> normals_of(const GEOMShell* shell) {
  // Three floats per point, filled by normal_at at offset 3k. For example, four points give 12
  // floats, and point 1's normal sits in elements 3 to 5. The shell's normals are read the same
  // way whether it stores one normal for all or a list.
  std::vector<float> all(3 * size_t(shell->get_number_of_points()));
  for (uint32_t k = 0; k < shell->get_number_of_points(); ++k) shell->normal_at(k, &all[3 * k]);
  return all;
}

// The first `count` elements of a facet tree's index list.

std::vector<uint32_t> index_list(const GEOMShell* shell, size_t count) {
  // Each element is read through index_at, so the list comes out the same whether the shell keeps
  // an index block or reads an in-order strip without one. The caller picks `count` as the length
  // of the list it sent.
  std::vector<uint32_t> list;
  for (size_t k = 0; k < count; ++k) list.push_back(shell->index_at(uint32_t(k)));
  return list;
}

// LF places a point that starts a new poly-line. LG continues the current one from the beam, as
// ContinuingLinesFormOnePolyLineAndAMoveStartsAnother shows.
std::string lf(const Triple& p) { return cmd("LF") + point3(p); }
std::string lg(const Triple& p) { return cmd("LG") + point3(p); }
// Coordinate mode 2, the mode in which runs keep floats rather than grid points. The LF and LG
// tests put it first in their streams.
std::string mode2() { return tek::set_coor_mode(2, 6); }

using SegmentStore = SceneStream;

// The stream writes text, a marker, a facet tree, a line, a second-level tree and a vector in that
// order. Every chain is expected to read shell, vector, line, marker, text whatever that order
// was.
TEST_F(SegmentStore, EveryChainReadsFacetTreeLinesMarkersTextWhateverTheOrder) {
  std::string s = mode2() + so(1);
  s += cmd("LT") + tek::string_param("label");
  s += cmd("LH") + point3({5, 5, 5});
  s += ut(TRIANGLE, UP, {}, ONE_STRIP);
  s += lf({0, 0, 0}) + lg({1000, 0, 0});
  // UM 2 selects the level whose tree lands in chain[1]. So only chains 0 and 1 begin with S, and
  // levels 2 and up hold the rest without a shell.
  s += cmd("UM") + i(2) + ut(TRIANGLE, UP, {}, ONE_STRIP);
  s += cmd("BV") + i(2) + point3({0, 0, 0}) + point3({0, 0, 3}) + i(10) + i(20);
  s += sc();
  run(s);
  const bsegment* seg = get_segment(1);
  ASSERT_NE(seg, nullptr);
  EXPECT_EQ(chain_kinds(seg->chain[0]), "SVLMT");
  EXPECT_EQ(chain_kinds(seg->chain[1]), "SVLMT");
  for (int l = 2; l < LEVELS_OF_DETAIL; ++l) EXPECT_EQ(chain_kinds(seg->chain[l]), "VLMT") << l;
  // Lines follow the level-0 tree in the chain, so first_line is the object right after
  // facet_tree[0].
  EXPECT_EQ(seg->first_line, seg->facet_tree[0]->next);
  EXPECT_TRUE(seg->flags & SEG_HAS_FACETS);
  EXPECT_TRUE(seg->flags & SEG_LIT);
  EXPECT_TRUE(seg->flags2 & SEG2_HAS_TEXT);
}

// The first segment holds a three-point line from LF and two LGs, then a new two-point line
// started by the second LF.
TEST_F(SegmentStore, ContinuingLinesFormOnePolyLineAndAMoveStartsAnother) {
  std::string s = mode2() + so(1) + lf({0, 0, 0}) + lg({1000, 0, 0}) + lg({1000, 1000, 0});
  s += lf({5000, 0, 0}) + lg({6000, 0, 0}) + sc();
  // Reopening and an LG with no LF adds a third poly-line from the beam at 6000, 0, 0. Closing
  // ended the previous one, so the beam point starts a new line.
  s += so(1) + lg({7000, 0, 0}) + sc();  // closing restarts: a new line from the beam
  run(s);
  const bsegment* seg = get_segment(1);
  EXPECT_EQ(chain_kinds(seg->chain[0]), "LLL");
  // The chain holds the newest poly-line first, so first_line is the two-point line added after
  // reopening.
  const GEOMPolyline* newest = static_cast<const GEOMPolyline*>(seg->first_line);
  EXPECT_EQ(newest->get_number_of_points(), 2u);
  // Two links further on is the oldest line, the three-point one. Its third point's y of 1000
  // thousandths reads as 1.0.
  const GEOMPolyline* first = static_cast<const GEOMPolyline*>(seg->first_line->next->next);
  EXPECT_EQ(first->get_number_of_points(), 3u);
  EXPECT_FLOAT_EQ(first->vertex(2).y, 1.0f);
}

// A run of 12-bit addresses keeps grid points, a mode-2 run the floats of the
// same points; a 12-bit run that a mode change inside it continues in mode 2
// goes on as one poly-line of floats.
TEST_F(SegmentStore, TwelveBitRunsKeepGridPointsAndAModeChangeInsideOneWidensItsLine) {
  // All four points fit in 12 bits. Segment 1 sends them as a mode-0 run, segment 2 as a mode-2
  // run, and segment 3 switches to mode 2 after two points of a GS-opened run.
  const std::vector<tek::Point> points = {{100, 200, 0}, {4095, 0, 0}, {0, 3000, 0}, {1234, 567, 0}};
  std::string s = tek::set_coor_mode(0, 6) + so(1) + tek::vector_run(0, points) + sc();
  s += mode2() + so(2) + tek::vector_run(2, points) + sc();
  s += tek::set_coor_mode(0, 6) + so(3) + std::string(1, tek::GS) + tek::xy12(100, 200) + tek::xy12(4095, 0) +
       mode2() + tek::point(2, {2000, 1000, 0}) + tek::point(2, {0, 0, 500}) + std::string(1, tek::US) + sc();
  // The whole stream, all three segments, must produce nothing on standard error.
  EXPECT_EQ(run(s), "");
  // In thousandths, as the parser scales them.
  const struct {
    unsigned long segment;
    GEOMPolyline::Format format;
    std::vector<tek::Point> points;
  } cases[] = {
      {1, GEOMPolyline::Format::grid, points},
      {2, GEOMPolyline::Format::floats, points},
      {3, GEOMPolyline::Format::floats, {{100, 200, 0}, {4095, 0, 0}, {2000, 1000, 0}, {2000, 1000, 500}}},
  };
  // For each segment the chain must be exactly one poly-line in the expected format, with the
  // expected points.
  for (const auto& c : cases) {
    const bsegment* seg = get_segment(c.segment);
    ASSERT_NE(seg, nullptr) << c.segment;
    EXPECT_EQ(chain_kinds(seg->chain[0]), "L") << c.segment;
    const GEOMPolyline* line = static_cast<const GEOMPolyline*>(seg->first_line);
    EXPECT_EQ(line->get_format(), c.format) << c.segment;
    ASSERT_EQ(line->get_number_of_points(), c.points.size()) << c.segment;
    PointBox box;
    for (uint32_t k = 0; k < c.points.size(); ++k) {
      const tek::Point& t = c.points[k];
      // The expected vertex is the integer times 0.001f, and it is compared with == rather than a
      // tolerance. The parser must reproduce these floats bit for bit in both the grid and the
      // float formats.
      const vector_type p = line->vertex(k), q = {float(t.x) * 0.001f, float(t.y) * 0.001f, float(t.z) * 0.001f};
      EXPECT_TRUE(p.x == q.x && p.y == q.y && p.z == q.z) << c.segment << ", point " << k;
      box.grow(q);
    }
    // Each segment holds only this line, so the line's box and the segment's box must both equal
    // the box grown from the expected points, exactly.
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(line->get_minimum()[k], box.lo[k]) << c.segment << ", axis " << k;
      EXPECT_EQ(line->get_maximum()[k], box.hi[k]) << c.segment << ", axis " << k;
      EXPECT_EQ(seg->minimum[k], box.lo[k]) << c.segment << ", axis " << k;
      EXPECT_EQ(seg->maximum[k], box.hi[k]) << c.segment << ", axis " << k;
    }
  }
}

TEST_F(SegmentStore, SeClosesTheOpenSegmentAndOpensTheNextKeepingTheBeam) {
  // LF at 1000, 2000, 3000 in segment 1, then SE 2 and a marker at the origin, then SE 3, which
  // leaves segment 3 open.
  run(mode2() + so(1) + lf({1000, 2000, 3000}) + cmd("SE") + i(2) + cmd("LH") + point3({0, 0, 0}) +
      cmd("SE") + i(3));
  // SE closed 1 and 2 and opened 3. Only the two closed segments are counted, and the one marker
  // counted is segment 2's.
  EXPECT_EQ(open_segment_number(), 3u);
  EXPECT_TRUE(segment_exists(1));
  EXPECT_TRUE(segment_exists(2));
  EXPECT_EQ(get_segment_balances()->segments, 2);
  EXPECT_EQ(get_segment_balances()->markers, 1);
  // The marker at the origin was the last point placed, and SE kept it, so the beam's x is 0
  // rather than the 1.0 set by LF.
  EXPECT_FLOAT_EQ(get_beam_position()[0], 0.0f);
}

TEST_F(SegmentStore, SkOfAMissingSegmentReportsAndTheStreamGoesOn) {
  // SK 5 names a missing segment: the message is printed, but the stream goes on. SK 1 then
  // deletes segment 1, and SO 2 and SC still run.
  std::string err = run(so(1) + sc() + cmd("SK") + i(5) + cmd("SK") + i(1) + so(2) + sc());
  EXPECT_NE(err.find("Application error - segment 5 does not exist.\n"), std::string::npos) << err;
  EXPECT_FALSE(segment_exists(1));
  EXPECT_TRUE(segment_exists(2));
}

TEST_F(SegmentStore, SkMinusOneDeletesEverySegmentAndEntity) {
  // CE 3 9 and CL 1 create an entity before the two segments. SK -1 must remove the segments,
  // including 40000, and that entity.
  run(cmd("CE") + i(3) + i(9) + cmd("CL") + i(1) + tek::string_param("part") + so(1) + sc() + so(40000) + sc() +
      cmd("SK") + i(-1));
  EXPECT_FALSE(segment_exists(1));
  EXPECT_FALSE(segment_exists(40000));
  // One entry remains in the entity list, and it is not the one made by CE 3 9.
  EXPECT_EQ(get_entity_list()->Count(), 1u);
  EXPECT_EQ(get_entity_list()->Find(3, 9), -1);
  EXPECT_EQ(get_segment_balances()->segments, 0);
}

TEST_F(SegmentStore, SvMinusOneMakesEverySegmentInvisibleAndVisible) {
  // Segment 1 has one line; segments 2 and 3 are empty but still count as visible segments.
  std::string s = mode2() + so(1) + lf({0, 0, 0}) + lg({1, 1, 1}) + sc() + so(2) + sc() + so(3) + sc();
  // SV -1 0 hides every segment, so the segment and line counters drop to zero. SV -1 1 brings all
  // three segments and segment 1's line back.
  run(s + cmd("SV") + i(-1) + i(0));
  for (unsigned long n = 1; n <= 3; ++n) EXPECT_FALSE(get_segment(n)->flags & SEG_VISIBLE) << n;
  EXPECT_EQ(get_segment_balances()->segments, 0);
  EXPECT_EQ(get_segment_balances()->lines, 0);
  run(cmd("SV") + i(-1) + i(1));
  EXPECT_EQ(get_segment_balances()->segments, 3);
  EXPECT_EQ(get_segment_balances()->lines, 1);
}

TEST_F(SegmentStore, FacetTreePointsNormalsAndTextureCoordinatesAreDeltaCoded) {
  // The test gives absolute values; ut sends them as differences and the parser sums them back.
  // Points are in thousandths: 2000 reads as 2.0 and -500 as -0.5.
  std::vector<Triple> points = {{1000, 0, 0}, {0, 2000, 0}, {-500, 0, 250}, {0, 0, 0}};
  std::vector<Triple> normals = {{0, 0, 5}, {3, 4, 0}, {0, -7, 0}, {1, 1, 1}};
  std::vector<std::array<long, 2>> texture = {{500000, 0}, {1000000, 250000}, {0, 1}, {2, 3}};
  run(so(1) + ut(points, normals, texture, {2, 3, 0, 1, 2, 3, 1, 2, 3}) + sc());
  const GEOMShell* shell = get_segment(1)->facet_tree[0];
  ASSERT_NE(shell, nullptr);
  const vector_type* p = shell->get_points();
  EXPECT_FLOAT_EQ(p[1].y, 2.0f);
  EXPECT_FLOAT_EQ(p[2].x, -0.5f);
  EXPECT_FLOAT_EQ(p[2].z, 0.25f);
  // Normals come out unit length. For example, 0, 0, 5 gives 1 at n[2], 3, 4, 0 gives 0.6 and 0.8
  // at n[3] and n[4], and 0, -7, 0 gives -1 at n[7].
  const std::vector<float> n = normals_of(shell);
  EXPECT_FLOAT_EQ(n[2], 1.0f);
  EXPECT_FLOAT_EQ(n[3], 0.6f);
  EXPECT_FLOAT_EQ(n[4], 0.8f);
  EXPECT_FLOAT_EQ(n[7], -1.0f);
  EXPECT_EQ(n[9], 0.577f);  // 1 / sqrt(3) kept in thousandths
  // Texture coordinates are in millionths: 500000 reads as 0.5, 250000 as 0.25, and 3 as 3e-6.
  const float* t = shell->get_texture_coordinates();
  ASSERT_NE(t, nullptr);
  EXPECT_FLOAT_EQ(t[0], 0.5f);
  EXPECT_FLOAT_EQ(t[3], 0.25f);
  EXPECT_FLOAT_EQ(t[7], 3e-6f);
  // The list holds two strips of three indices each, and each strip of length L gives L - 2
  // triangles, so 2 in all.
  EXPECT_EQ(shell->get_number_triangles(), 2u);
}

// The stream in two refills, split after byte `k`; the views' geometry
// flags are cleared at the refill, as a repaint there would.
std::vector<std::string> halves;
// next_half is the index of the half handed out next. After both halves, the refill jumps back to
// the setjmp in serve_split, which ends the command loop.
size_t next_half;
unsigned char* halves_refill(buf_ptrs* b) {
  if (next_half == halves.size()) longjmp(input_done, 1);
  // Just before the second half is handed out, view 1's needs_update is cleared, standing in for a
  // repaint at the refill.
  if (next_half == 1) get_view_record(1)->needs_update = false;
  const std::string& h = halves[next_half++];
  // The half is copied into the parser's buffer, and a zero byte is written after its last byte at
  // b->end.
  memcpy(b->start, h.data(), h.size());
  b->end = b->start + h.size();
  *b->end = 0;
  return b->start;
}

class SplitStream : public SceneStream {
 protected:
  // Rebuilds the parser and the segment store from scratch for each split, so no state from the
  // previous split or from SetUp's input source carries over.
  void serve_split(const std::string& bytes, size_t k) {
    cleanup_tek_parser();
    cleanup_ldf();
    init_segment_structure();
    preset_tek_parser();
    set_tek_input_source(halves_refill);
    // The split puts bytes 0 to k-1 in the first refill and the rest in the second.
    halves = {bytes.substr(0, k), bytes.substr(k)};
    next_half = 0;
    testing::internal::CaptureStderr();
    if (setjmp(input_done) == 0) process_tektronix_commands();
    // Every split must read with nothing on standard error.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "split after byte " << k;
  }
};

// Random runs of 12-bit addresses in every form a point may take, split at
// every byte: the store keeps the points of the plain reading as grid points.
// Short runs dense in LoX of 96..127; runs long enough for many 64-byte
// windows, with those LoX, Extras with bit 4 and BELs between points rare
// enough that many windows are whole.
TEST_F(SplitStream, RandomAddressRunsKeepThePlainReadingOnTheGrid) {
  // The GS at the end of head opens the run, and the US in tail ends it before SC.
  const std::string head = tek::set_coor_mode(0, 6) + so(1) + std::string(1, tek::GS);
  const std::string tail = std::string(1, tek::US) + sc();
  const struct {
    tek::Xy12Mix mix;
    int runs, points;
  } cases[] = {{{}, 10, 50}, {{40, false, 30, 0}, 4, 400}, {{40, false, 30, 25}, 4, 400}, {{100000, false, 100000, 0}, 2, 400}};
  for (const auto& c : cases) {
    for (int r = 0; r < c.runs; ++r) {
      // The seed, 7 plus the run number, makes each run the same on every execution.
      const std::string bytes = tek::random_xy12_points(uint32_t(7 + r), c.points, c.mix);
      size_t whole;
      // The plain decoder's points are the reference, and `whole` is how many leading bytes it
      // read as complete points. Only that prefix goes into the stream.
      const std::vector<tek::Point> expected = tek::plain_xy12_decode(bytes, &whole);
      // At least three fifths of the asked points must decode: for example, more than 240 of 400.
      // Otherwise the run tests too little.
      ASSERT_GT(expected.size(), size_t(c.points) * 3 / 5) << c.points << " points, run " << r;
      const std::string stream = head + bytes.substr(0, whole) + tail;
      // k starts at head.size() - 1, so the first split puts the GS into the second refill. The
      // last split puts only the tail into the second refill.
      for (size_t k = head.size() - 1; k < stream.size() - tail.size() + 1; ++k) {
        serve_split(stream, k);
        const bsegment* seg = get_segment(1);
        ASSERT_NE(seg, nullptr) << k;
        const GEOMPolyline* line = static_cast<const GEOMPolyline*>(seg->first_line);
        ASSERT_NE(line, nullptr) << k;
        EXPECT_EQ(line->get_format(), GEOMPolyline::Format::grid) << "run " << r << ", split after byte " << k;
        ASSERT_EQ(line->get_number_of_points(), expected.size()) << "run " << r << ", split after byte " << k;
        PointBox box;
        for (uint32_t i = 0; i < expected.size(); ++i) {
          const vector_type p = line->vertex(i);
          // The comparison is exact, the expected integer times 0.001f, and z must be 0 since
          // 12-bit addresses carry no depth.
          ASSERT_TRUE(p.x == float(expected[i].x) * 0.001f && p.y == float(expected[i].y) * 0.001f && p.z == 0)
              << "run " << r << ", split after byte " << k << ", point " << i;
          box.grow(p);
        }
        for (int a = 0; a < 3; ++a) {
          EXPECT_EQ(line->get_minimum()[a], box.lo[a]) << "run " << r << ", split after byte " << k;
          EXPECT_EQ(line->get_maximum()[a], box.hi[a]) << "run " << r << ", split after byte " << k;
          EXPECT_EQ(seg->minimum[a], box.lo[a]) << "run " << r << ", split after byte " << k;
          EXPECT_EQ(seg->maximum[a], box.hi[a]) << "run " << r << ", split after byte " << k;
        }
      }
    }
  }
}

TEST_F(SplitStream, FacetTreeArraysSplitAtEveryByteReadAsFromOneBuffer) {
  // The y and z of -70000 make some deltas long integers. Splits inside them test that a number
  // cut between refills reads whole.
  std::vector<Triple> points = {{1000, 0, 0}, {0, 2000, -70000}, {-500, 0, 250}, {0, 0, 0}};
  std::vector<Triple> normals = {{0, 0, 5}, {3, 4, 0}, {0, -7, 0}, {1, 1, 1}};
  std::vector<std::array<long, 2>> texture = {{500000, 0}, {1000000, 250000}, {0, 1}, {2, 3}};
  std::string bytes = so(1) + ut(points, normals, texture, {2, 3, 0, 1, 2, 3, 1, 2, 3}) + sc();
  // One read from a single buffer gives the reference points, normals, texture coordinates and
  // index list.
  run(bytes);
  const GEOMShell* whole = get_segment(1)->facet_tree[0];
  ASSERT_NE(whole, nullptr);
  std::vector<float> p(&whole->get_points()[0].x, &whole->get_points()[0].x + 12);
  std::vector<float> n = normals_of(whole);
  std::vector<float> t(whole->get_texture_coordinates(), whole->get_texture_coordinates() + 8);
  std::vector<uint32_t> list = index_list(whole, 9);
  for (size_t k = 1; k < bytes.size(); ++k) {
    serve_split(bytes, k);
    // A split that loses the segment gives a null shell, which the assertion then reports.
    const GEOMShell* shell = get_segment(1) != nullptr ? get_segment(1)->facet_tree[0] : nullptr;
    ASSERT_NE(shell, nullptr) << k;
    EXPECT_EQ(std::vector<float>(&shell->get_points()[0].x, &shell->get_points()[0].x + 12), p) << k;
    EXPECT_EQ(normals_of(shell), n) << k;
    EXPECT_EQ(std::vector<float>(shell->get_texture_coordinates(), shell->get_texture_coordinates() + 8), t) << k;
    EXPECT_EQ(index_list(shell, 9), list) << k;
  }
}

// A vector run over two refills stays one poly-line with every point in its
// box, and the lines after the refill set the geometry flags again.
TEST_F(SplitStream, VectorRunOverARefillIsOnePolyLineAndFlagsTheViewsAgain) {
  std::vector<tek::Point> run_points = {{0, 0, 0}, {1000, 0, 0}, {1000, -2000, 0}, {0, 0, 3000}, {5, 5, 5}};
  std::string head = mode2() + so(1), tail = sc();
  std::string bytes = head + tek::vector_run(2, run_points) + tail;
  // Splits inside the run, from after its second point to before its US.
  size_t first = head.size() + 1 + tek::point(2, {0, 0, 0}).size() + tek::point(2, {1000, 0, 0}).size();
  // The last split leaves only the run's final byte and the tail in the second refill.
  for (size_t k = first; k < bytes.size() - tail.size() - 1; ++k) {
    serve_split(bytes, k);
    const bsegment* seg = get_segment(1);
    ASSERT_NE(seg, nullptr);
    EXPECT_EQ(chain_kinds(seg->chain[0]), "L") << k;
    const GEOMPolyline* line = static_cast<const GEOMPolyline*>(seg->first_line);
    ASSERT_EQ(line->get_number_of_points(), 5u) << k;
    // The fifth point, 5, 5, 5, has z 0.005.
    EXPECT_FLOAT_EQ(line->vertex(4).z, 0.005f) << k;
    // The 1000, -2000 point gives the segment's minimum y of -2.0, and the 3000 z gives its
    // maximum z of 3.0.
    EXPECT_FLOAT_EQ(seg->minimum[1], -2.0f) << k;
    EXPECT_FLOAT_EQ(seg->maximum[2], 3.0f) << k;
    // halves_refill cleared the flag at the second refill, so it is true again only if the points
    // read after the refill set it.
    EXPECT_TRUE(get_view_record(1)->needs_update) << k;
  }
}

// The box of each poly-line against its own points: lines one command at a
// time, runs in every encoding, a run longer than the parser's batch (cut by
// the refills too), moves and a NaN that start new poly-lines.
TEST_F(SegmentStore, EveryPolyLineHasTheBoxOfItsOwnPoints) {
  std::vector<tek::Point> curve;
  // Five thousand points with x from 1000 to 3000 and y from 1000 to 2499. They fit 12 bits, and
  // the run is long enough to span many refills of the parser's buffer.
  for (long k = 0; k < 5000; ++k) curve.push_back({2000 + (k * 7919) % 2001 - 1000, 1000 + (k * 104729) % 1500, 0});
  const float nan = std::nanf("");
  const struct {
    const char* name;
    std::string stream;
    // Flat x, y, z triples handed to insert_lines, so the point count is size / 3.
    std::vector<float> api_points;  // then handed to insert_lines after a move to the origin
    size_t poly_lines;
  } cases[] = {
      {"LF and LG", mode2() + so(1) + lf({-5, 9, 2}) + lg({3, -4, 8}) + lg({7, 7, -7}) + lf({100, 0, 0}) +
                        lg({50, 60, 70}),
       {}, 2},
      {"mode 0 runs", so(1) + tek::vector_run(0, {{4000, 3000, 0}, {10, 20, 0}, {3000, 5, 0}}) +
                          tek::vector_run(0, {{1, 2, 0}, {4095, 3276, 0}}),
       {}, 2},
      {"mode 1 run", tek::set_coor_mode(1, 6) + so(1) + tek::vector_run(1, {{-70000, 5, 0}, {9, -9, 0}, {0, 0, 0}}),
       {}, 1},
      {"mode 2 run after a line", mode2() + so(1) + lf({0, 0, 0}) + lg({-1, -1, -1}) +
                                      tek::vector_run(2, {{5, 6, 7}, {-8, 0, 80000}, {1, 1, 1}}),
       {}, 2},
      {"a run of 5000 points over refills", so(1) + tek::vector_run(0, curve), {}, 1},
      {"a NaN ends a poly-line", so(1), {1, 2, 3, -4, nan, 6, 7, 8, -9, 0, 0, 10}, 2},
  };
  // Each case starts from a fresh parser and segment store, so segment 1 is free again.
  for (const auto& c : cases) {
    cleanup_tek_parser();
    cleanup_ldf();
    init_segment_structure();
    preset_tek_parser();
    run(c.stream);
    if (!c.api_points.empty()) {
      // The API points are drawn from the origin. In the NaN case the second point's NaN y breaks
      // the line, and two poly-lines are expected.
      move_beam(0, 0, 0);
      insert_lines(c.api_points.size() / 3, c.api_points.data());
    }
    // The segment is closed in a separate run, after the API lines have been added to it.
    run(sc());
    const bsegment* seg = get_segment(1);
    ASSERT_NE(seg, nullptr) << c.name;
    size_t count = 0;
    // Every object from first_line on is read as a poly-line and its box is checked. The count of
    // them must match the case.
    for (const GEOMObject* o = seg->first_line; o != nullptr; o = o->next, ++count) {
      const GEOMPolyline* line = static_cast<const GEOMPolyline*>(o);
      PointBox box;
      for (uint32_t k = 0; k < line->get_number_of_points(); ++k) box.grow(line->vertex(k));
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(line->get_minimum()[k], box.lo[k]) << c.name << ", poly-line " << count << ", axis " << k;
        EXPECT_EQ(line->get_maximum()[k], box.hi[k]) << c.name << ", poly-line " << count << ", axis " << k;
      }
    }
    EXPECT_EQ(count, c.poly_lines) << c.name;
  }
}

// A facet tree's box is that of its points, whatever their number (the box
// is grown four points at a time) and over refills.
TEST_F(SegmentStore, EveryFacetTreeHasTheBoxOfItsOwnPoints) {
  // The counts 3, 4, 5, 7, 8, 9, 12 and 13 take every remainder of 4, since the box is grown four
  // points at a time. 5000 points also spans refills.
  for (long n : {3L, 4L, 5L, 7L, 8L, 9L, 12L, 13L, 5000L}) {
    std::vector<Triple> points, normals;
    // One strip through all n points in order.
    std::vector<long> strip = {1, n};
    for (long k = 0; k < n; ++k) {
      // Coordinates spread over negative and positive values on all three axes, so each axis's
      // minimum and maximum come from different points.
      points.push_back({(k * 7919) % 2001 - 1000, (k * 104729) % 1500 - 3 * k, (k % 5) * 40 - k});
      normals.push_back({0, 0, 1});
      strip.push_back(k);
    }
    cleanup_tek_parser();
    cleanup_ldf();
    init_segment_structure();
    preset_tek_parser();
    run(so(1) + ut(points, normals, {}, strip) + sc());
    const GEOMShell* shell = get_segment(1)->facet_tree[0];
    ASSERT_NE(shell, nullptr) << n << " points";
    PointBox box;
    for (long k = 0; k < n; ++k) box.grow(shell->get_points()[k]);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(shell->get_minimum()[k], box.lo[k]) << n << " points, axis " << k;
      EXPECT_EQ(shell->get_maximum()[k], box.hi[k]) << n << " points, axis " << k;
    }
  }
}

// A model's large arrays, given back when its segment is deleted, serve the
// next model of the same size even when other blocks were asked for between.
TEST_F(SegmentStore, ASecondModelOfTheSameSizeReusesTheFirstOnesArrays) {
  // Points and normals for 800000 points. Each array is large enough that reusing it can be told
  // apart from a fresh block.
  const long n = 800000;  // 9.6 MB of points, 4.8 MB of normals
  std::vector<Triple> points, normals;
  std::vector<long> strip = {1, n};
  for (long k = 0; k < n; ++k) {
    points.push_back({k % 1000, k / 1000, k % 2});
    normals.push_back({0, k % 2, 1});
    strip.push_back(k);
  }
  const std::string model = ut(points, normals, {}, strip);
  run(so(1) + model + sc());
  const GEOMShell* first = get_segment(1)->facet_tree[0];
  // The addresses of the first model's point and normal arrays, kept only to compare with the
  // second model's.
  const void* first_arrays[] = {first->get_points(), first->get_normals().list};
  // Deleting segment 1 hands its arrays back.
  run(cmd("SK") + i(1));
  std::vector<void*> others;  // the heap's freed space goes to other blocks
  // Four blocks the size of the point array are taken before the second model, so reuse cannot be
  // just the heap returning the same freed space.
  for (int k = 0; k < 4; ++k) others.push_back(CheckedMalloc(sizeof(vector_type) * size_t(n)));
  run(so(2) + model + sc());
  const GEOMShell* second = get_segment(2)->facet_tree[0];
  const void* second_arrays[] = {second->get_points(), second->get_normals().list};
  // Both arrays must come back, in either role.
  EXPECT_THAT(second_arrays, testing::UnorderedElementsAreArray(first_arrays));
  // These blocks are freed so that TearDown's malloc balance matches again.
  for (void* other : others) CheckedFree(other);
}

TEST_F(SegmentStore, UtWithoutTextureCoordinatesHasNone) {
  // UT with an empty texture list stores no texture array, and UT keeps no colours at all.
  run(so(1) + ut(TRIANGLE, UP, {}, ONE_STRIP) + sc());
  EXPECT_EQ(get_segment(1)->facet_tree[0]->get_texture_coordinates(), nullptr);
  EXPECT_EQ(get_segment(1)->facet_tree[0]->get_colours(), nullptr);
}

TEST_F(SegmentStore, UcBlendsPaletteColoursAndTakesTheLastUnblendedAtKMinusOne) {
  // A palette of red and blue with positions 0, 0.25 and 1. The point at 0.25 blends to 0.75 red
  // and 0.25 blue. Position 1, which is k - 1 for k = 2, takes blue unblended.
  run(so(1) + uc(TRIANGLE, {{255, 0, 0}, {0, 0, 255}}, {0.0f, 0.25f, 1.0f}, ONE_STRIP) + sc());
  const GEOMShell* shell = get_segment(1)->facet_tree[0];
  const float* c = shell->get_colours();
  ASSERT_NE(c, nullptr);
  // A coloured tree stores no normals, and the segment is not marked lit.
  EXPECT_FALSE(shell->get_normals().present);
  const float expected[9] = {1, 0, 0, 0.75f, 0, 0.25f, 0, 0, 1};
  for (int k = 0; k < 9; ++k) EXPECT_FLOAT_EQ(c[k], expected[k]) << k;
  EXPECT_FALSE(get_segment(1)->flags & SEG_LIT);
}

// UF normals take the place of the tree's, whether either is one normal for
// all or a list; an update without normals keeps them.
TEST_F(SegmentStore, UfReplacesNormalsWhetherOneForAllOrAList) {
  const std::vector<Triple> square = {{0, 0, 0}, {1000, 0, 0}, {0, 1000, 0}, {1000, 1000, 0}};
  // The normals before the update and after it. same is one normal for all; varied and turned are
  // lists.
  const std::vector<Triple> same(4, Triple{0, 0, 1}), varied = {{0, 0, 1}, {0, 3, 4}, {0, -3, 4}, {-5, 0, 0}};
  const std::vector<float> same_floats = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  const std::vector<float> varied_floats = {0, 0, 1, 0, 0.6f, 0.8f, 0, -0.6f, 0.8f, -1, 0, 0};
  const std::vector<Triple> turned = {{-5, 0, 0}, {0, -3, 4}, {0, 3, 4}, {0, 0, 1}};
  const std::vector<float> turned_floats = {-1, 0, 0, 0, -0.6f, 0.8f, 0, 0.6f, 0.8f, 0, 0, 1};
  const struct {
    const char* name;
    const std::vector<Triple>& before;
    const std::vector<Triple>* after;  // null: an update of the points alone
    const std::vector<float>& expected;
  } cases[] = {
      {"one for all to a list", same, &varied, varied_floats},
      {"a list to one for all", varied, &same, same_floats},
      {"a list to another", varied, &turned, turned_floats},
      {"one for all, points alone", same, nullptr, same_floats},
      {"a list, points alone", varied, nullptr, varied_floats},
  };
  // Each case opens a new segment number, so no case sees another's tree.
  long n = 0;
  for (const auto& c : cases) {
    std::string s = so(++n) + ut(square, c.before, {}, {1, 4, 0, 1, 2, 3});
    // UF sends the same four points again, then four normals or a normal count of 0.
    s += cmd("UF") + i(4) + deltas(square);
    s += c.after != nullptr ? i(4) + deltas(*c.after) : i(0);
    // The last two counts are 0, so the update changes no indices.
    run(s + i(0) + i(0) + sc());
    const GEOMShell* shell = get_segment(n)->facet_tree[0];
    EXPECT_EQ(normals_of(shell), c.expected) << c.name;
    // No normal list is stored exactly when every normal is 0, 0, 1, whether the tree started with
    // a list or not.
    EXPECT_EQ(shell->get_normals().list == nullptr, &c.expected == &same_floats) << c.name;
  }
}

TEST_F(SegmentStore, UfReplacesPointsAndIndicesInPlace) {
  std::vector<Triple> square = {{0, 0, 0}, {1000, 0, 0}, {0, 1000, 0}, {1000, 1000, 0}};
  std::vector<Triple> normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  std::string s = so(1) + ut(square, normals, {}, {1, 4, 0, 1, 2, 3});
  // UF with points doubled, no normals, a zero count, and six indices: one strip of four in the
  // order 3, 2, 1, 0.
  s += cmd("UF") + i(4) + deltas({{0, 0, 0}, {2000, 0, 0}, {0, 2000, 0}, {2000, 2000, 0}}) + i(0) + i(0) + i(6) +
       ints({1, 4, 3, 2, 1, 0});
  run(s);
  // The segment is still open here. The getters read the open shell after the update, which
  // replaced its points in place.
  EXPECT_EQ(get_geomshell_number_of_points(), 4u);
  EXPECT_FLOAT_EQ(get_geomshell_points()[3].x, 2.0f);
  // Element 2 of the new list is 3. Two triangles remain, and the maximum y follows the new points
  // to 2.0.
  EXPECT_EQ(get_segment(1)->facet_tree[0]->index_at(2), 3u);
  EXPECT_EQ(get_segment(1)->facet_tree[0]->get_number_triangles(), 2u);
  EXPECT_FLOAT_EQ(get_segment(1)->facet_tree[0]->get_maximum()[1], 2.0f);
  // Closing the segment lets TearDown clean up a finished segment.
  run(sc());
}

TEST_F(SegmentStore, TgInEveryColourModeReachesThePalette) {
  // The first TG uses the parser's starting colour mode. Then TM 4 and TM 1 switch the mode, and
  // each TG writes one palette entry: 10, 11 or 12.
  std::string s = cmd("TG") + i(1) + i(4) + ints({10, 120, 50, 100});  // HLS: red
  s += cmd("TM") + ints({4, 0, 0}) + cmd("TG") + i(1) + i(4) + ints({11, 0, 255, 51});
  s += cmd("TM") + ints({1, 0, 0}) + cmd("TG") + i(1) + i(4) + ints({12, 100, 50, 0});
  run(s);
  const struct {
    unsigned index;
    float rgb[3];
  } cases[] = {{10, {1.0f, 1 / 255.0f, 1 / 255.0f}}, {11, {0, 1.0f, 0.2f}}, {12, {1.0f, 0.5f, 0}}};
  for (const auto& c : cases) {
    float rgb[3];
    get_colormap_entry(c.index, &rgb[0], &rgb[1], &rgb[2]);
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(rgb[k], c.rgb[k]) << c.index << " " << k;
  }
}

TEST_F(SegmentStore, ColouredLinesBlendNeighboursAndClampToThePalette) {
  // Entries 2 and 3 are red and green, entry 99 is blue, and entry 0 is grey.
  set_colormap_entry(2, 1, 0, 0);
  set_colormap_entry(3, 0, 1, 0);
  set_colormap_entry(99, 0, 0, 1);
  set_colormap_entry(0, 0.5f, 0.5f, 0.5f);
  create_segment(1);
  // The arrays are handed to draw_colored_lines and not freed here. TearDown's balance check holds
  // only if the store gives them back.
  vector_type* points = checked_new_array<vector_type>(4);
  float* values = checked_new_array<float>(4);
  const float given[4] = {2.25f, 150.0f, -3.0f, NAN};
  for (int k = 0; k < 4; ++k) points[k] = {float(k), 0, 0}, values[k] = given[k];
  draw_colored_lines(points, values, 4);
  close_segment();
  const GEOMPolyline* line = static_cast<const GEOMPolyline*>(get_segment(1)->first_line);
  const float* c = line->get_colours();
  // 2.25 blends entries 2 and 3 as 0.75 red plus 0.25 green. 150 reads as entry 99's blue. -3 and
  // NaN both read as entry 0's grey.
  const float expected[12] = {0.75f, 0.25f, 0, 0, 0, 1, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
  for (int k = 0; k < 12; ++k) EXPECT_FLOAT_EQ(c[k], expected[k]) << k;
}

TEST_F(SegmentStore, ShortVectorsAreDropped) {
  // A BV from the origin to the origin makes no line, so the segment gets no line and no line
  // flag.
  run(so(1) + cmd("BV") + i(2) + point3({0, 0, 0}) + point3({0, 0, 0}) + i(1) + i(1) + sc());
  EXPECT_EQ(get_segment(1)->first_line, nullptr);
  EXPECT_FALSE(get_segment(1)->flags & SEG_HAS_LINES);
}

TEST_F(SegmentStore, ReopeningInAnotherEntityMovesEmptiesAndKeepsAttributes) {
  // Segment 1 gets line colour 7 and a line in the starting entity. Reopening it after CE 2 5 and
  // CL 1 moves it to the new entity.
  std::string s = mode2() + so(1) + cmd("ML") + i(7) + lf({0, 0, 0}) + lg({1, 1, 1}) + sc();
  s += cmd("CE") + i(2) + i(5) + cmd("CL") + i(1) + tek::string_param("moved") + so(1) + sc();
  run(s);
  const bsegment* seg = get_segment(1);
  EntityList* entities = get_entity_list();
  int32_t e = entities->Find(2, 5);
  ASSERT_GT(e, 0);
  // The moved segment now belongs to the new entity and heads its segment list, and the starting
  // entity's list is left empty.
  EXPECT_EQ(seg->entity, uint32_t(e));
  EXPECT_EQ(entities->GetFirstSegment(e), seg);
  EXPECT_EQ(entities->GetFirstSegment(0), nullptr);
  // The move emptied the segment's geometry but kept its attributes, so the line counter is 0 and
  // the line colour is still 7.
  EXPECT_EQ(seg->first_line, nullptr);
  EXPECT_EQ(seg->attributes.get_line_color(), 7);
  EXPECT_EQ(get_segment_balances()->lines, 0);
  EXPECT_EQ(get_segment_balances()->segments, 1);
  EXPECT_EQ(entities->Get(e)->visibility, 1);
}

TEST_F(SegmentStore, EntityNamesEndAtABlankAndAreCutTo255Bytes) {
  // The name stops at the blank, so "wing left" is stored as "wing". A 400-byte name is cut to 255
  // bytes.
  std::string s = cmd("CE") + i(1) + i(1) + cmd("CL") + i(1) + tek::string_param("wing left");
  s += cmd("CE") + i(2) + i(70000) + cmd("CL") + i(2) + tek::string_param(std::string(400, 'n'));
  run(s);
  EntityList* entities = get_entity_list();
  EXPECT_STREQ(entities->Get(entities->Find(1, 1))->name, "wing");
  EXPECT_EQ(strlen(entities->Get(entities->Find(2, 70000))->name), 255u);
  // The level-2 entity's parent is the level-1 entity made before it, and level 2 is the current
  // level at the end.
  EXPECT_EQ(entities->Get(entities->Find(2, 70000))->parent, entities->Get(entities->Find(1, 1)));
  EXPECT_EQ(get_entity_level(), 2u);
}

// ------------------------------------------------------------ counters

TEST_F(SegmentStore, CountersFollowEveryChangeOfAVisibleSegment) {
  // A one-triangle shell and a one-segment line, used as the geometry of several steps.
  const std::string shell = ut(TRIANGLE, UP, {}, ONE_STRIP);
  const std::string line = lf({0, 0, 0}) + lg({1000, 0, 0});
  const struct {
    const char* step;
    std::string bytes;
    // The fields are in the order segments, faces, lines, markers, text, fast lod, then lod per
    // level.
    segment_balances expected;  // segments, faces, lines, markers, text, fast lod, lod 1..10
  } steps[] = {
      {"open and fill: not counted before closing", so(1) + shell, {0, 0, 0, 0, 0, 0, {}}},
      {"close", sc(), {1, 1, 0, 0, 0, 0, {1}}},
      {"reopen and add lines", so(1) + line + sc(), {1, 1, 1, 0, 0, 0, {1}}},
      {"fast level of detail of the open segment", so(1) + cmd("FL") + i(1) + sc(), {1, 1, 1, 0, 0, 1, {1}}},
      {"a second level", so(1) + cmd("UM") + i(3) + shell + sc(), {1, 1, 1, 0, 0, 1, {1, 0, 1}}},
      {"flush", cmd("SF") + i(1), {1, 0, 0, 0, 0, 0, {}}},
      {"text into a flushed segment", so(1) + cmd("LT") + tek::string_param("t") + sc(), {1, 0, 0, 0, 1, 0, {}}},
      {"hide", cmd("SV") + i(1) + i(0), {0, 0, 0, 0, 0, 0, {}}},
      {"insert while hidden", so(1) + cmd("LH") + point3({1, 1, 1}) + sc(), {0, 0, 0, 0, 0, 0, {}}},
      {"show", cmd("SV") + i(1) + i(1), {1, 0, 0, 1, 1, 0, {}}},
      // The segment copies the fast level of detail that FL set as current.
      {"a second segment", so(2) + shell + sc(), {2, 1, 0, 1, 1, 1, {1}}},
      {"show twice", cmd("SV") + i(2) + i(1), {2, 1, 0, 1, 1, 1, {1}}},
      {"delete the first", cmd("SK") + i(1), {1, 1, 0, 0, 0, 1, {1}}},
      {"delete the open one", so(2) + cmd("SK") + i(2), {0, 0, 0, 0, 0, 0, {}}},
  };
  // The mode-2 command is sent only with the first step. All steps run on the same store without a
  // restart, so each step's counts build on the ones before.
  std::string stream = mode2();
  for (const auto& step : steps) {
    // Each step's bytes run alone, and the counters are compared after it.
    run(stream + step.bytes);
    stream.clear();
    // In the flush step, SF drops faces, lines and levels but keeps the segment counted. Text
    // added after the flush counts again.
    const segment_balances* b = get_segment_balances();
    EXPECT_EQ(b->segments, step.expected.segments) << step.step;
    EXPECT_EQ(b->faces, step.expected.faces) << step.step;
    EXPECT_EQ(b->lines, step.expected.lines) << step.step;
    EXPECT_EQ(b->markers, step.expected.markers) << step.step;
    EXPECT_EQ(b->text, step.expected.text) << step.step;
    EXPECT_EQ(b->fast_lod, step.expected.fast_lod) << step.step;
    for (int l = 0; l < LEVELS_OF_DETAIL; ++l) EXPECT_EQ(b->lod[l], step.expected.lod[l]) << step.step << " lod " << l;
  }
}

// ------------------------------------------------------------ refusals

struct FatalCase {
  // One refused stream, the stream's bytes and the pattern its standard error must contain.
  const char* name;
  std::string bytes;
  const char* message;  // a regular expression of standard error
};

TEST_F(SegmentStore, MalformedStreamsAreFatalWithTheirMessages) {
  const std::string shell = ut(TRIANGLE, UP, {}, ONE_STRIP);
  // Each case is a stream the parser must refuse: bad segment commands, out-of-range parameters,
  // duplicate markers or trees, bad entity levels and malformed facet-tree data.
  const FatalCase cases[] = {
      {"SO while open", so(1) + so(2), "SO command - A segment is already open"},
      {"SC without a segment", sc(), "SC command - no segment open"},
      {"line without a segment", mode2() + lf({0, 0, 0}) + lg({1, 0, 0}), "LG command - no segment open"},
      {"SK 0", cmd("SK") + i(0), "SK command - bad segment number"},
      {"SK -2", cmd("SK") + i(-2), "SK command - bad segment number"},
      {"SK -3", cmd("SK") + i(-3), "delete matching segments not supported"},
      {"SV 0", cmd("SV") + i(0) + i(1), "cursor visibility not supported"},
      {"SV -2", cmd("SV") + i(-2) + i(1), "future segment visibility not supported"},
      {"SV -3", cmd("SV") + i(-3) + i(0), "matching segment visibility not supported"},
      {"SV missing, visible", cmd("SV") + i(4) + i(1), "tried to make non-existent segment visible"},
      {"SV missing, invisible", cmd("SV") + i(4) + i(0), "tried to make non-existent segment invisible"},
      {"SO beyond the range", so(33554432), "integer parameter 33554432 out of range \\(1 - 33554431\\)"},
      {"two marker objects", mode2() + so(1) + cmd("LH") + point3({0, 0, 0}) + cmd("LH") + point3({1, 0, 0}) + sc(),
       "SC command - segment 1 has 2 markers/marker arrays"},
      {"two facet trees of one level", so(1) + shell + shell,
       "UT command - segment already contains facet tree of current level of detail"},
      {"empty level name", cmd("CL") + i(1) + i(0), "CL command - empty entity name"},
      {"level 0", cmd("CL") + i(0) + tek::string_param("x"), "CL command - entity level 0 outside 1..7"},
      {"level 8", cmd("CL") + i(8) + tek::string_param("x"), "CL command - entity level 8 outside 1..7"},
      {"entity type 255", cmd("CE") + i(255) + i(0), "integer parameter 255 out of range \\(0 - 254\\)"},
      {"cuboid of a missing entity", cmd("CE") + i(4) + i(77) + cmd("UE") + i(2) + ints({0, 0, 0, 1, 1, 1}),
       "UE command - bounding cuboid for missing entity \\(type 4, ident 77\\)"},
      {"facet size 0", so(1) + cmd("FS") + r(0.0f), "FS command - wrong facet size"},
      {"empty text", so(1) + cmd("LT") + i(0), "empty text string not supported"},
      {"level of detail without a segment", cmd("UM") + i(2), "UM command - no segment open"},
      {"zero normal", so(1) + ut(TRIANGLE, {{0, 0, 1}, {0, 0, 0}, {0, 0, 1}}, {}, ONE_STRIP),
       "Normal number 1 is 0, 0, 0.\n(.|\n)*UT command - Bad normal vector"},
      {"texture count", so(1) + cmd("UT") + i(3) + deltas(TRIANGLE) + i(3) + deltas(UP) + i(2),
       "UT command - Wrong number of texture coordinates"},
      {"colour position", so(1) + uc(TRIANGLE, {{0, 0, 0}, {9, 9, 9}}, {0, 1.5f, 0}, ONE_STRIP),
       "UC command - Color index out of range"},
      {"update without a facet tree", so(1) + cmd("UF") + i(0), "UF command - Update of facet tree not allowed"},
      {"update point count", so(1) + shell + cmd("UF") + i(4), "UF command - Bad number of points"},
      {"update index count", so(1) + shell + cmd("UF") + ints({0, 0, 0, 4}), "UF command - Bad number of indices"},
      {"hierarchy mismatch", cmd("CL") + i(1) + tek::string_param("a") + cmd("CL") + i(3) + tek::string_param("b"),
       "found hierarchy level mismatch:\ncurrent entity is\n   1: name = a, type = 0, ident = 0\n"},
  };
  // Each stream runs in a death-test child and must exit with code 1. Its standard error must
  // match the case's pattern. The threadsafe style set in SetUp runs the child from the start.
  for (const FatalCase& c : cases)
    EXPECT_EXIT(serve(c.bytes), testing::ExitedWithCode(1), contains_regex(c.message)) << c.name;
}

// The index checks are shared by UC, UT and UF; each case runs through all three.
TEST_F(SegmentStore, StripChecksOfEveryFacetTreeCommand) {
  // Four points with all normals up, so each index list below fails only on its indices.
  const std::vector<Triple> square = {{0, 0, 0}, {1000, 0, 0}, {0, 1000, 0}, {1000, 1000, 0}};
  const std::vector<Triple> normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  const struct {
    std::vector<long> indices;  // 6 entries for four points
    const char* message;
  } cases[] = {
      {{1, 6, 0, 1, 2, 3}, "Index array too short"},
      {{2, 2, 0, 1, 2, 3}, "Strip length < 3"},
      {{1, 4, 0, 1, 2, 4}, "Bad point index"},
      {{1, 4, 0, 1, 2, 1}, "Triangle contains equal point indices"},
      {{1, 3, 0, 1, 2, 3}, "Index array too long"},
      {{1, 4, 0, 0, 1, 2}, "Triangle contains equal point indices"},
      {{1, 4, 0, 1, 2, 2}, "Triangle contains equal point indices"},
      {{1, 4, 0, 0, 1, 4}, "Bad point index"},  // anywhere in the strip, before its equal indices
  };
  // A valid tree that UF can update, for the UF run of each case.
  const std::vector<long> good = {1, 4, 0, 1, 2, 3};
  for (const auto& c : cases) {
    // The same list is sent through UT, UC and UF, and each must report the same fault after its
    // own command name.
    EXPECT_EXIT(serve(so(1) + ut(square, normals, {}, c.indices)), testing::ExitedWithCode(1),
                std::string("UT command - ") + c.message)
        << c.message;
    EXPECT_EXIT(serve(so(1) + uc(square, {{0, 0, 0}}, {0, 0, 0, 0}, c.indices)), testing::ExitedWithCode(1),
                std::string("UC command - ") + c.message)
        << c.message;
    // UF sends zero points, zero normals, a zero count and six indices, so only the index list is
    // replaced and checked.
    EXPECT_EXIT(serve(so(1) + ut(square, normals, {}, good) + cmd("UF") + ints({0, 0, 0, 6}) + ints(c.indices)),
                testing::ExitedWithCode(1), std::string("UF command - ") + c.message)
        << c.message;
  }
  // Not all points used: five points, one strip over four.
  std::vector<Triple> five = square;
  // A fifth point, so a list over four points leaves one out.
  five.push_back({5, 5, 5});
  // A strip of five entries whose last triangle repeats point 2 is refused for equal indices. Two
  // strips over points 0 to 3 are refused because point 4 is never used.
  EXPECT_EXIT(serve(so(1) + uc(five, {{0, 0, 0}}, {0, 0, 0, 0, 0}, {1, 5, 0, 1, 2, 3, 2})), testing::ExitedWithCode(1),
              "UC command - Triangle contains equal point indices");
  EXPECT_EXIT(serve(so(1) + uc(five, {{0, 0, 0}}, {0, 0, 0, 0, 0}, {2, 3, 0, 1, 2, 3, 1, 2, 3})),
              testing::ExitedWithCode(1), "UC command - Not all points used in index array");
}

// A zig-zag strip of n points, all normals up; `list` its index list.
std::string zig_zag_tree(long n, const std::vector<long>& list) {
  // Points alternate between y 0 and y 10 while x steps every second point. For example, points 0
  // to 3 are 0, 0; 0, 10; 10, 0; 10, 10. Consecutive triples never repeat a point.
  std::vector<Triple> points, normals(size_t(n), Triple{0, 0, 1});
  for (long k = 0; k < n; ++k) points.push_back({(k / 2) * 10, (k % 2) * 10, 0});
  return so(1) + ut(points, normals, {}, list);
}

std::vector<long> in_point_order(long n) {
  // One strip of n points taken in order: n + 2 elements, with element 2 + k being point k.
  std::vector<long> list = {1, n};
  for (long k = 0; k < n; ++k) list.push_back(k);
  return list;
}

// A list through every point in order is read without being kept, and one
// that leaves that order anywhere, in the first block of integers read or a
// later one, is kept and checked as a whole: what is stored or refused is
// what the check of the whole list says.
TEST_F(SegmentStore, AListLeavingThePointOrderAnywhereIsKeptAndCheckedAsAWhole) {
  // Two thousand points, a list long enough to be read in more than one block of integers.
  const long n = 2000;
  const struct {
    const char* name;
    long at, value;  // element `at` of the in-order list changed to `value`; -1: one element more
  } cases[] = {
      {"a triangle of equal points at the start", 2, 1},
      {"equal points at the end of the first block", 767, 766},
      {"a bad index at the start of the second", 768, n},
      {"a point left out", 769, 0},
      {"the last two points swapped", n + 1, n - 2},
      {"a shorter strip", 1, n - 1},
      {"two strips", 0, 2},
      {"an element past the strip", -1, 0},
      {"none changed", 5, 3},
  };
  for (const auto& c : cases) {
    // Each case changes one element of the in-order list, or appends one.
    std::vector<long> list = in_point_order(n);
    if (c.at < 0) list.push_back(c.value);
    else list[size_t(c.at)] = c.value;
    // In the swap case, the element for point n - 2 is also set to n - 1, so the last two points
    // trade places.
    if (c.at == n + 1) list[size_t(n)] = n - 1;
    std::vector<uint32_t> sent(list.begin(), list.end());
    // The whole-list check decides what to expect: a refusal with its message, or a store that
    // keeps the list as sent.
    const char* fault = check_index_array(sent.data(), sent.size(), n);
    if (fault != nullptr) {
      EXPECT_EXIT(serve(zig_zag_tree(n, list)), testing::ExitedWithCode(1), std::string("UT command - ") + fault)
          << c.name;
      continue;
    }
    // The stored list must read back as sent, and one strip of n points gives n - 2 triangles.
    EXPECT_EQ(run(zig_zag_tree(n, list) + sc()), "") << c.name;
    const GEOMShell* shell = get_segment(1)->facet_tree[0];
    ASSERT_NE(shell, nullptr) << c.name;
    EXPECT_EQ(index_list(shell, sent.size()), sent) << c.name;
    EXPECT_EQ(shell->get_number_triangles(), uint32_t(n - 2)) << c.name;
    // Deleting segment 1 lets the next case open it again.
    run(cmd("SK") + i(1));
  }
}

// The list through every point in order keeps no block of its own, sent
// with the facet tree or by an update, and an update to another list keeps one.
TEST_F(SegmentStore, AStripThroughEveryPointInOrderKeepsNoIndexList) {
  // The backwards list runs n - 1 down to 0. It is valid but not in point order.
  const long n = 40;
  std::vector<long> backwards = {1, n};
  for (long k = n - 1; k >= 0; --k) backwards.push_back(k);
  // Blocks a stored facet tree keeps; the first store's own growth is left out.
  auto kept_by = [&](const std::vector<long>& list) {
    // Counts the blocks a stored and deleted-again tree leaves behind, measured over one store.
    int32_t start = GetMallocBalance();
    run(zig_zag_tree(n, list) + sc());
    int32_t kept = GetMallocBalance() - start;
    run(cmd("SK") + i(1));
    return kept;
  };
  // The first store is discarded, since the store's first use takes blocks of its own.
  kept_by(backwards);
  const int32_t in_order = kept_by(in_point_order(n));
  // A list in any other order costs exactly one block more than the in-order list.
  EXPECT_EQ(kept_by(backwards), in_order + 1) << "a list in another order is kept";
  // The in-order tree stays open, so the UF commands below update it.
  run(zig_zag_tree(n, in_point_order(n)));
  const int32_t start = GetMallocBalance();
  // An update with zero points, normals and count, followed by the backwards list, takes one
  // block. Element 2 is then n - 1.
  run(cmd("UF") + ints({0, 0, 0, n + 2}) + ints(backwards));
  EXPECT_EQ(GetMallocBalance() - start, 1) << "an update to another order keeps the list";
  EXPECT_EQ(get_segment(1)->facet_tree[0]->index_at(2), uint32_t(n - 1));
  // Going back to the point order gives that block up again, and element 2 reads 0. That is the
  // value the in-order list holds there.
  run(cmd("UF") + ints({0, 0, 0, n + 2}) + ints(in_point_order(n)));
  EXPECT_EQ(GetMallocBalance() - start, 0) << "an update back to the point order gives it back";
  EXPECT_EQ(get_segment(1)->facet_tree[0]->index_at(2), 0u);
  EXPECT_EQ(get_segment(1)->facet_tree[0]->get_number_triangles(), uint32_t(n - 2));
  run(sc());
}

// Fed in any pieces, the incremental index check finds what the check of the
// whole list finds: every list of the strip cases split at every element, and
// fed one element at a time.
TEST(IndexArrayCheck, PiecesFindWhatTheWholeListFinds) {
  // The strip cases and others: trees of two strips, a strip count of 0 with and without more
  // elements, and lists too short for their own strip count.
  const std::vector<std::vector<uint32_t>> lists = {
      {1, 4, 0, 1, 2, 3},    {1, 6, 0, 1, 2, 3},          {2, 2, 0, 1, 2, 3},    {1, 4, 0, 1, 2, 4},
      {1, 4, 0, 1, 2, 1},    {1, 3, 0, 1, 2, 3},          {1, 4, 0, 0, 1, 2},    {1, 4, 0, 0, 1, 4},
      {2, 3, 0, 1, 2, 3, 1, 2, 3}, {2, 3, 0, 1, 2, 3, 3, 2, 1}, {2, 3, 0, 1, 2},     {0},
      {0, 1},                {1},                         {3, 3, 0, 1, 2, 3, 1, 2, 3}, {2, 3, 0, 1, 2, 3, 1, 1, 3},
  };
  const unsigned long n_points = 4;
  for (const std::vector<uint32_t>& list : lists) {
    const char* whole = check_index_array(list.data(), list.size(), n_points);
    std::string expected = whole != nullptr ? whole : "good";
    std::vector<std::vector<unsigned long>> cuts;
    // Each single cut point, then one set with a cut at every element, so the check is fed one
    // element at a time.
    for (unsigned long k = 1; k < list.size(); ++k) cuts.push_back({k});
    std::vector<unsigned long> every;
    for (unsigned long k = 1; k < list.size(); ++k) every.push_back(k);
    cuts.push_back(every);
    for (const std::vector<unsigned long>& at : cuts) {
      // The used-point bitmap of 64-bit words. Four points fit in one word, and one more word is
      // allocated.
      std::vector<uint64_t> used(n_points / 64 + 1, 0);
      IndexArrayCheck check(list.size(), n_points, used.data());
      unsigned long from = 0;
      // Each piece runs from the previous cut to this one. The rest of the list is fed after the
      // loop.
      for (unsigned long to : at) check.feed(list.data() + from, to - from), from = to;
      check.feed(list.data() + from, list.size() - from);
      // finish gives the check's verdict, with null meaning good, and it must match the whole-list
      // check.
      const char* found = check.finish();
      EXPECT_EQ(found != nullptr ? found : "good", expected)
          << "list of " << list.size() << " starting " << list[0] << ", " << at.size() << " cuts from " << at[0];
    }
  }
}

// Points spread over several words of the used bitmap, taken in orders that
// go back and forth among them: every point is counted, and a point left out
// is found.
TEST(IndexArrayCheck, EveryPointIsCountedInWhateverOrderTheStripsTakeThem) {
  // Two hundred fifty-six points fill four 64-bit words of the bitmap.
  const uint32_t n = 256;
  std::vector<uint32_t> ascending, descending, two_rows, four_rows;
  for (uint32_t k = 0; k < n; ++k) ascending.push_back(k), descending.push_back(n - 1 - k);
  // two_rows interleaves each point k with k + 128. four_rows interleaves four quarters, so
  // consecutive indices jump between different words.
  for (uint32_t k = 0; k < n / 2; ++k) two_rows.push_back(k), two_rows.push_back(k + n / 2);
  for (uint32_t k = 0; k < n / 4; ++k)
    for (uint32_t row = 0; row < 4; ++row) four_rows.push_back(row * n / 4 + k);
  const struct {
    const char* name;
    std::vector<uint32_t> order;
  } cases[] = {{"ascending", ascending}, {"descending", descending}, {"two rows", two_rows}, {"four rows", four_rows}};
  for (const auto& c : cases) {
    std::vector<uint32_t> list = {1, n};
    list.insert(list.end(), c.order.begin(), c.order.end());
    EXPECT_EQ(check_index_array(list.data(), list.size(), n), nullptr) << c.name;
    // With 257 points claimed, point 256 is never used, and the whole-list check must say so.
    EXPECT_STREQ(check_index_array(list.data(), list.size(), n + 1), "Not all points used in index array") << c.name;
    std::vector<uint64_t> used(n / 64 + 1, 0);
    IndexArrayCheck check(list.size(), n, used.data());
    // The incremental check is fed five elements at a time. The 258-element list ends with a piece
    // of three.
    for (size_t from = 0; from < list.size(); from += 5) check.feed(list.data() + from, std::min<size_t>(5, list.size() - from));
    EXPECT_EQ(check.finish(), nullptr) << c.name << ", fed five at a time";
  }
}

// ------------------------------------------------------------ reading across refills// ------------------------------------------------------------ reading across refills

// The input as two refills, cut after `cut` bytes.
std::string cut_input;
// Where the first refill ends and the second begins.
size_t cut_at;
// How many refills have been handed out. At 2, the next call jumps back to serve_cut.
int pieces_given;
unsigned char* two_piece_refill(buf_ptrs* b) {
  if (pieces_given == 2) longjmp(input_done, 1);
  // The post-increment sets pieces_given to 1 on the first call, so that call gives bytes 0 to
  // cut_at. The second call sets it to 2 and gives cut_at to the end.
  size_t from = pieces_given++ == 0 ? 0 : cut_at, to = pieces_given == 1 ? cut_at : cut_input.size();
  memcpy(b->start, cut_input.data() + from, to - from);
  b->end = b->start + (to - from);
  *b->end = 0;
  return b->start;
}

// The fatal report's dump of a buffer with the read position at `pos`.
std::string buffer_dump(const std::string& buffer, size_t pos) {
  // One line per byte, in the form the fatal report uses for its buffer dump.
  std::string out = "\nInput buffer contents:\n";
  for (size_t k = 0; k < buffer.size(); ++k) {
    unsigned char c = static_cast<unsigned char>(buffer[k]);
    char line[32];
    // The read position gets a '>' in front. The byte is printed in hex as a signed char widened
    // to int, so a byte of 0xc8 prints as ffffffc8.
    snprintf(line, sizeof line, "%c %x ", k == pos ? '>' : ' ', unsigned(int(static_cast<signed char>(c))));
    out += line;
    // Printable bytes from 33 to 126 follow as themselves and the escape byte as <EC>. Blanks and
    // other bytes get only their hex.
    if (c >= 33 && c <= 126) out += char(c);
    else if (c == 27) out += "<EC>";
    out += '\n';
  }
  return out;
}

class FacetTreeAcrossRefills : public SceneStream {
 protected:
  // Hands the bytes to the parser as two refills cut after `cut`. The caller restarts the store
  // first and captures standard error if it wants it.
  void serve_cut(const std::string& bytes, size_t cut) {
    cut_input = bytes, cut_at = cut, pieces_given = 0;
    set_tek_input_source(two_piece_refill);
    if (setjmp(input_done) == 0) process_tektronix_commands();
  }
  // Rebuilds the parser and the segment store, so each cut reads into a fresh segment 1.
  void restart() {
    cleanup_tek_parser();
    cleanup_ldf();
    init_segment_structure();
    preset_tek_parser();
  }
};

const std::vector<Triple> SQUARE = {{0, 0, 0}, {1000, 0, 0}, {0, 1000, 0}, {1000, 1000, 0}};
const std::vector<long> SQUARE_STRIP = {1, 4, 0, 1, 2, 3};

// Normals of one to six characters, the facet tree cut between two refills at
// every byte: points, normals and indices come out as from one buffer.
TEST_F(FacetTreeAcrossRefills, AFacetTreeCutAtEveryByteReadsAsWhole) {
  // The normal entries take one to six characters each, so cuts fall inside integers of every
  // length.
  const std::vector<Triple> normals = {{0, 0, 5}, {3000, 4, 0}, {0, -70000, 0}, {0, -70000, 0}};
  const std::string stream = so(1) + ut(SQUARE, normals, {}, SQUARE_STRIP) + sc();
  run(stream);
  const GEOMShell* whole = get_segment(1)->facet_tree[0];
  ASSERT_NE(whole, nullptr);
  const std::vector<float> points(&whole->get_points()[0].x, &whole->get_points()[0].x + 12);
  const std::vector<float> normal = normals_of(whole);
  const std::vector<uint32_t> indices = index_list(whole, SQUARE_STRIP.size());
  // The reference is read from one buffer, and its first normal, 0, 0, 5, must read as z 1.0.
  EXPECT_FLOAT_EQ(normal[2], 1.0f);  // the first normal, 0, 0, 5
  for (size_t k = 1; k < stream.size(); ++k) {
    restart();
    testing::internal::CaptureStderr();
    serve_cut(stream, k);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "cut after byte " << k;
    const GEOMShell* shell = get_segment(1)->facet_tree[0];
    ASSERT_NE(shell, nullptr) << "cut after byte " << k;
    EXPECT_EQ(std::vector<float>(&shell->get_points()[0].x, &shell->get_points()[0].x + 12), points) << k;
    EXPECT_EQ(normals_of(shell), normal) << k;
    EXPECT_EQ(index_list(shell, indices.size()), indices) << k;
  }
}

// Runs of one-character deltas are summed and converted a run at a time: the
// points of small steps, of steps that carry the sums past 32 bits and back,
// and normals repeated in runs of every length come out as the integers say,
// wherever the cut between two refills falls.
TEST_F(FacetTreeAcrossRefills, RunsOfSmallDeltasReadAsTheirIntegersSay) {
  using Wide = std::array<long long, 3>;  // points past 32 bits, where a long may end
  // Points as 64-bit integers, so sums past 32 bits are written exactly.
  std::vector<Wide> points;
  Wide at = {0, 0, 0};
  auto walk = [&](int steps, Wide step) {
    for (int k = 0; k < steps; ++k) {
      // Each coordinate moves only when k + c is odd. For example, walk(9, {15, -7, 3}) from the
      // origin gives 0, -7, 0 first, then 15, -7, 3.
      for (int c = 0; c < 3; ++c) at[c] += step[c] * ((k + c) % 2);  // one character each, or none
      points.push_back(at);
    }
  };
  walk(9, {15, -7, 3});
  // Jumps, in two points each, out to where steps cross both ends of 32 bits, and back.
  points.push_back({1000000000, -1000000000, 5});
  // x starts 40 below 2147483647 and gains 15 four times. y starts 30 above -2147483648 and loses
  // 15 five times. So x crosses 32 bits upward and y crosses downward.
  at = {2147483647LL - 40, -2147483648LL + 30, 5};
  walk(9, {15, -15, 1});
  points.push_back({1000000000, -1000000000, 5});
  at = {100, -100, 100};
  walk(9, {-4, 9, 15});
  std::string point_deltas;
  Wide last = {0, 0, 0};
  for (const Wide& p : points) {
    for (int c = 0; c < 3; ++c) point_deltas += i(long(p[c] - last[c]));
    last = p;
  }
  // Runs of 10, 6, 4 and 9 equal normals: 29 in all, matching the 29 points.
  const Triple first = {0, 0, 5}, second = {3, 0, 5}, third = {3, -4, 0};
  std::vector<Triple> normals;
  for (const auto& [normal, count] : {std::pair{first, 10}, {second, 6}, {third, 4}, {first, 9}})
    normals.insert(normals.end(), size_t(count), normal);
  const long n = long(points.size());
  ASSERT_EQ(long(normals.size()), n);
  std::vector<long> strip = {1, n};
  for (long k = 0; k < n; ++k) strip.push_back(k);

  std::vector<float> expected_points, expected_normals;
  for (const Wide& p : points)
    for (long long c : p) expected_points.push_back(float(c) * 0.001f);
  for (const Triple& v : normals) {
    // Each expected normal is normalised in double, passed through thousandths and scaled by
    // 0.001. That is the precision the store keeps for normals.
    double l = std::sqrt(double(v[0]) * double(v[0]) + double(v[1]) * double(v[1]) + double(v[2]) * double(v[2]));
    for (long c : v) expected_normals.push_back(float(thousandths(float(double(c) / l))) * 0.001f);
  }
  // The UT command is built by hand because the points are 64-bit. The texture count is 0, and one
  // strip goes through every point.
  const std::string stream = so(1) + cmd("UT") + i(n) + point_deltas + i(n) + deltas(normals) + i(0) +
                             i(long(strip.size())) + ints(strip) + sc();
  // Every cut from after byte 1 to before the last byte must give the expected floats exactly.
  for (size_t k = 1; k < stream.size(); ++k) {
    restart();
    serve_cut(stream, k);
    const GEOMShell* shell = get_segment(1)->facet_tree[0];
    ASSERT_NE(shell, nullptr) << "cut after byte " << k;
    const float* read = &shell->get_points()[0].x;
    EXPECT_EQ(std::vector<float>(read, read + 3 * n), expected_points) << k;
    EXPECT_EQ(normals_of(shell), expected_normals) << k;
  }
}

// A zero normal stops the command with the read position just after its last
// integer, whichever refill holds it; a malformed integer after it in the
// same buffer comes too late to be the fault.
TEST_F(FacetTreeAcrossRefills, AZeroNormalIsReportedJustAfterItWhereverTheCutFalls) {
  // The first normal is 0, 0, 1 as deltas. The second normal's deltas 0, 0, -1 sum back to 0, 0,
  // 0, which makes normal number 1 zero.
  const std::string head = so(1) + cmd("UT") + i(4) + deltas(SQUARE) + i(4) + i(0) + i(0) + i(1);
  const std::string zero = i(0) + i(0) + i(-1);  // the sum comes back to 0, 0, 0
  // After the zero normal come more integers and a raw escape byte. The escape is a malformed
  // integer that must not be the reported fault.
  const std::string stream = head + zero + i(5) + i(0) + i(0) + i(0) + i(7) + i(0) + "\x1b" + i(0) + i(1);
  // The read position the dump must mark: the byte just after the zero normal's last integer.
  const size_t end = head.size() + zero.size();
  for (size_t k = 1; k < stream.size(); ++k) {
    // If the cut falls at or after that position, the first refill holds it, and the dump shows
    // that refill with the marker at end. Otherwise the dump shows the second refill with the
    // marker at end - k.
    const std::string dump = k >= end ? buffer_dump(stream.substr(0, k), end) : buffer_dump(stream.substr(k), end - k);
    EXPECT_EXIT(serve_cut(stream, k), testing::ExitedWithCode(1),
                testing::HasSubstr("Normal number 1 is 0, 0, 0.\n" + dump +
                                   "\nFatal application error in <EC>UT command - Bad normal vector.\n"))
        << "cut after byte " << k;
  }
}

}  // namespace
