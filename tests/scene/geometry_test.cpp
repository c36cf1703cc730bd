// The geometry objects drawn into a real GL context (pixels read back), their
// hit tests on hand-computed cases, the transparent ordering, and the model
// transformation against what GL does with the same matrix.
// GoogleTest comes before the X headers, whose None macro it would not survive.
#include <gtest/gtest.h>

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "base/checked_mm.h"
#include "base/cpu_features.h"
#include "gl/gl_context.h"
#include "scene/display_file.h"
#include "scene/display_options.h"
#include "scene/draw_attributes.h"
#include "scene/geom_markers.h"
#include "scene/geom_polygon_list.h"
#include "scene/geom_polyline.h"
#include "scene/geom_shell.h"
#include "scene/geom_text.h"
#include "scene/geom_vector.h"
#include "scene/repaint_attributes.h"
#include "scene/segment_store.h"
#include "scene/transformation.h"
#include "tests/scene/display_file_fixture.h"
#include "tests/scene/gl_test_window.h"
#include "tests/support/dump_files.h"
#include "tests/support/runner.h"
#include "view/views.h"

namespace {

// The window is square, SIZE pixels on a side. With identity matrices, model x or y of -1..1 maps
// to pixels 0..64, so a coordinate v lands at pixel (v + 1) × 32.
constexpr int SIZE = 64;
// 0.3 × 255 = 76.5, so the cleared pixels read back as 77 or close to it. is_clear accepts 77 ± 1.
const float CLEAR[3] = {0.3f, 0.3f, 0.3f};

class GeometryTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Death tests in this binary run after an X display is open. The threadsafe style re-runs the
    // binary for each death test instead of forking the process while the display is held.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_TRUE(gl_window.open(SIZE));
    // One window serves the whole suite, and each test gets a new context for it in SetUp.
    display = gl_window.display, visual = gl_window.visual, window = gl_window.window;
  }
  static void TearDownTestSuite() {
    gl_window.close();
  }
  void SetUp() override {
    // The context is created for each test and deleted in TearDown, after the malloc balance has
    // been checked.
    gl = gl_window.new_context();
    ASSERT_TRUE(gl->has_glx_context());
    gl->make_current(window);
    glViewport(0, 0, SIZE, SIZE);
    // Identity projection and modelview matrices make model coordinates the clip coordinates
    // directly. This is what the hand-placed points and pixel positions below rely on.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    set_view_being_drawn(1);
    view_type* v = get_view_record(1);
    *v = view_type{};
    const float u[3] = {1, 0, 0}, up[3] = {0, 1, 0}, d[3] = {0, 0, 1};
    for (int k = 0; k < 3; ++k) v->u[k] = u[k], v->v[k] = up[k], v->direction[k] = d[k];
    v->window_width = 2;
    // The viewing matrix is stored after the view record is filled in, so later reads of the
    // matrix see this view.
    store_viewing_matrix();
    // Counted from here: the display a suite opened first holds blocks of its
    // own under Windows, freed when the suite closes it.
    malloc_balance_at_start = GetMallocBalance();
    init_color_palette();
    set_colormap_entry(1, 1, 1, 0);  // yellow for lines, markers and texts
    get_display_options()->reset();
    gl->set_gl_clear_color(CLEAR);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Geometry reads its display options through these repaint attributes, so they must point at
    // the options just reset.
    repaint.display_options = get_display_options();
  }
  void TearDown() override {
    cleanup_color_palette();
    // Every block a test allocates, including the arrays handed to geometry objects, must be freed
    // by the end of the test.
    EXPECT_EQ(GetMallocBalance(), malloc_balance_at_start);
    delete gl;
  }

  static void pixel(int x, int y, unsigned char out[3]) {
    // glFinish makes sure drawing has completed before the pixel is read.
    glFinish();
    glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, out);
  }
  static bool is_clear(int x, int y) {
    unsigned char p[3];
    pixel(x, y, p);
    return std::abs(p[0] - 77) <= 1 && std::abs(p[1] - 77) <= 1 && std::abs(p[2] - 77) <= 1;
  }
  static int drawn_in(int x0, int y0, int x1, int y1) {
    // This counts the pixels in the inclusive rectangle from (x0, y0) to (x1, y1) that differ from
    // the clear colour.
    int n = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) n += is_clear(x, y) ? 0 : 1;
    return n;
  }

  static GlTestWindow gl_window;
  static Display* display;
  static XVisualInfo* visual;
  static Window window;
  XGLContext* gl = nullptr;
  int32_t malloc_balance_at_start = 0;
  DrawAttributes attributes;
  RepaintAttributes repaint;
};
GlTestWindow GeometryTest::gl_window;
Display* GeometryTest::display = nullptr;
XVisualInfo* GeometryTest::visual = nullptr;
Window GeometryTest::window = None;

template <typename T>
T* array_of(std::initializer_list<T> values) {
  // The arrays are allocated with checked_new_array, so they count in the malloc balance. The
  // objects that receive them must free them for TearDown's check to pass.
  T* a = checked_new_array<T>(values.size());
  size_t i = 0;
  for (const T& v : values) a[i++] = v;
  return a;
}

// A triangle over the centre pixel: (-0.8, -0.8), (0.8, -0.8), (0, 0.8).
GEOMShell* centre_triangle(bool normals, bool colours) {
  // The index array holds the number of strips, then each strip's length followed by its indices.
  // Here {1, 3, 0, 1, 2} is one strip over points 0, 1 and 2, and 5 is the array's length.
  return new GEOMShell(3, array_of<vector_type>({{-0.8f, -0.8f, 0}, {0.8f, -0.8f, 0}, {0, 0.8f, 0}}),
                       normals ? ShellNormals{nullptr, {0, 0, 1000}, true} : ShellNormals{},
                       colours ? array_of<float>({1, 0, 0, 1, 0, 0, 1, 0, 0}) : nullptr, 5,
                       array_of<uint32_t>({1, 3, 0, 1, 2}), nullptr);
}

// ------------------------------------------------------------ drawing

TEST_F(GeometryTest, FacetTreeDrawsOnEveryRouteWithOrWithoutNormals) {
  HighlightOptions highlight;
  highlight.init_highlight(1);
  highlight.setup_colormap(1, 0);
  highlight.compute_colormap();
  const struct {
    const char* route;
    bool normals, highlight, lit, hidden_line;
    GLenum shade;
  } cases[] = {
      {"lit smooth", true, false, true, false, GL_SMOOTH},
      {"lit without normals", false, false, true, false, GL_SMOOTH},
      {"lit flat without normals", false, false, true, false, GL_FLAT},
      {"highlight", true, true, true, false, GL_SMOOTH},
      {"highlight without normals", false, true, true, false, GL_SMOOTH},
      {"override", false, false, false, false, GL_SMOOTH},
      {"hidden line", true, false, true, true, GL_SMOOTH},
  };
  // GL_LIGHT0 is enabled for the lit routes. Both the light and lighting are switched off
  // afterwards so later tests draw unlit.
  glEnable(GL_LIGHT0);
  for (const auto& c : cases) {
    glClear(GL_COLOR_BUFFER_BIT);
    GEOMShell* shell = centre_triangle(c.normals, false);
    DrawAttributes a;
    a.set_facet_mode(c.shade, c.lit, GL_FILL);
    // The hidden-line option is global, and each case sets it so that no case inherits it from the
    // previous one.
    get_display_options()->set_display_hidden_line(c.hidden_line);
    highlight.set_on(c.highlight);
    repaint.highlight_options = &highlight;
    shell->draw(&a, &repaint);
    // Pixel (32, 32) lies inside the triangle. Pixel (2, 60) is at model (-0.94, 0.88), above the
    // apex at y 0.8, and must stay clear on every route.
    EXPECT_FALSE(is_clear(32, 32)) << c.route;
    EXPECT_TRUE(is_clear(2, 60)) << c.route;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.route;
    delete shell;
  }
  glDisable(GL_LIGHT0);
  gl->enable_lighting(false);
}

TEST_F(GeometryTest, ColouredFacetTreeTakesItsColoursUnlit) {
  GEOMShell* shell = centre_triangle(false, true);
  shell->draw(&attributes, &repaint);
  unsigned char p[3];
  pixel(32, 32, p);
  // The triangle is unlit and drawn with per-vertex colours, so the pixel takes the exact red of
  // the colour array.
  EXPECT_EQ(p[0], 255);
  EXPECT_EQ(p[1], 0);
  EXPECT_EQ(p[2], 0);
  delete shell;
  gl->enable_polygon_offset(false);
}

TEST_F(GeometryTest, PolyLineDrawsInItsPaletteColour) {
  // At y 0.01, the line lands on row (0.01 + 1) × 32 ≈ 32.3, so row 32 is drawn and row 40 is not.
  // It takes palette entry 1, which SetUp made yellow.
  GEOMPolyline line(2, array_of<float>({-1, 0.01f, 0, 1, 0.01f, 0}));
  line.draw(&attributes, &repaint);
  unsigned char p[3];
  pixel(20, 32, p);
  EXPECT_EQ(p[0], 255);
  EXPECT_EQ(p[1], 255);
  EXPECT_EQ(p[2], 0);
  EXPECT_TRUE(is_clear(20, 40));
}

TEST_F(GeometryTest, MarkerSymbolsAreDrawnInPixelsAroundTheProjectedPoint) {
  const struct {
    char symbol;
    std::vector<std::pair<int, int>> lit, clear;
  } cases[] = {
      {'+', {{29, 32}, {35, 32}, {32, 29}, {32, 35}}, {{29, 29}, {35, 35}}},
      {'-', {{29, 32}, {35, 32}}, {{32, 29}, {32, 35}}},
      {'X', {{29, 29}, {35, 35}, {29, 35}}, {{29, 32}, {32, 35}}},
      {'O', {{36, 32}, {28, 32}, {32, 36}}, {{32, 32}}},
      {'H', {}, {{32, 32}, {29, 32}}},
  };
  for (const auto& c : cases) {
    glClear(GL_COLOR_BUFFER_BIT);
    DrawAttributes a;
    a.set_marker_symbol(c.symbol);
    GEOMMarkers markers(1, array_of<vector_type>({{0, 0, 0}}));
    markers.draw(&a, &repaint);
    // The marker point at the origin projects to pixel (32, 32), and each symbol is checked at
    // pixels 3 or 4 away from it. For 'H', these sample pixels stay clear.
    for (auto [x, y] : c.lit) EXPECT_FALSE(is_clear(x, y)) << c.symbol << " " << x << "," << y;
    for (auto [x, y] : c.clear) EXPECT_TRUE(is_clear(x, y)) << c.symbol << " " << x << "," << y;
  }
  // The marker drawing leaves the matrix stack at one entry, so any matrix it pushes is popped
  // again.
  EXPECT_EQ(gl->get_stack_depth(0), 1u);
}

TEST_F(GeometryTest, TextIsDrawnAboveAndRightOfItsPositionAndSizeZeroDrawsNothing) {
  GEOMText text(0, 0, 0, dup_chars("HH"));
  DrawAttributes a;
  a.set_text_size(24);
  text.draw(&a, &repaint);
  EXPECT_GT(drawn_in(32, 32, 63, 63), 0);
  // Text at the origin starts at pixel (32, 32). It must put pixels in the upper-right quarter and
  // none in the lower-left square.
  EXPECT_EQ(drawn_in(0, 0, 30, 30), 0);
  glClear(GL_COLOR_BUFFER_BIT);
  a.set_text_size(0);
  text.draw(&a, &repaint);
  // A text size of 0 may leave at most one pixel in the whole window.
  EXPECT_LE(drawn_in(0, 0, 63, 63), 1);
}

TEST_F(GeometryTest, VectorHasAHeadUnlessItPointsAlongTheView) {
  GEOMVector across(-0.5f, 0.01f, 0, 1, 0, 0, 0.5f, 0.1f);  // L = 1, H = 0.2 of a width of 2
  across.draw(&attributes, &repaint);
  // The shaft runs from x -0.5 to 0.5, which is pixels 16 to 48, so pixel 40 lies on it and
  // columns 0 to 14 lie before its start.
  EXPECT_FALSE(is_clear(40, 32));                       // the shaft
  EXPECT_GT(drawn_in(40, 34, 48, 40), 0);               // the head's upper half
  EXPECT_EQ(drawn_in(0, 0, 14, 63), 0);                 // nothing before the start
  glClear(GL_COLOR_BUFFER_BIT);
  // The direction (0, 0, 1) is the view direction, so the vector projects to a point and draws at
  // most one pixel.
  GEOMVector along(0, 0, 0, 0, 0, 1, 0.5f, 0.1f);
  along.draw(&attributes, &repaint);
  EXPECT_LE(drawn_in(0, 0, 63, 63), 1);
}

TEST_F(GeometryTest, StoreDrawsVisibleSegmentsPassByPassAndCountsTriangles) {
  init_segment_structure();
  create_segment(1);
  // Segment 1 holds one blue triangle. Segment 2 holds a line at y 0.9, which falls on row (0.9 +
  // 1) × 32 = 60.8, so pixel (10, 60) is on the line.
  fill_colored_facet_tree(3, array_of<vector_type>({{-0.8f, -0.8f, 0}, {0.8f, -0.8f, 0}, {0, 0.8f, 0}}), ShellNormals{},
                          array_of<float>({0, 0, 1, 0, 0, 1, 0, 0, 1}), 5, array_of<uint32_t>({1, 3, 0, 1, 2}),
                          nullptr);
  close_segment();
  create_segment(2);
  move_beam(-1, 0.9f, 0);
  insert_line(1, 0.9f, 0);
  close_segment();
  RepaintAttributes attrs;
  reset_triangles_displayed();
  // Passing a null abort function means the drawing cannot be stopped, so the result is false.
  EXPECT_FALSE(draw_entities(&attrs, nullptr));
  unsigned char p[3];
  pixel(32, 32, p);
  EXPECT_EQ(p[2], 255);
  EXPECT_FALSE(is_clear(10, 60));  // the line
  EXPECT_EQ(get_triangles_displayed(), 1u);
  EXPECT_FALSE(get_display_was_fast());

  glClear(GL_COLOR_BUFFER_BIT);
  // With segment 1 hidden, only the line is drawn and no triangles are counted. With fast LOD and
  // level of detail both on, the drawing reports itself as fast.
  make_one_invisible(1);
  get_display_options()->set_fast_lod(true);
  get_display_options()->set_level_of_detail(true);
  reset_triangles_displayed();
  draw_entities(&attrs, nullptr);
  EXPECT_TRUE(is_clear(32, 32));
  EXPECT_FALSE(is_clear(10, 60));
  EXPECT_EQ(get_triangles_displayed(), 0u);
  EXPECT_TRUE(get_display_was_fast());
  // set_fast_lod(false) returns true here, right after a fast drawing.
  EXPECT_TRUE(get_display_options()->set_fast_lod(false));  // after a fast drawing
  // The segment store is freed before TearDown checks the malloc balance.
  cleanup_ldf();
  EXPECT_EQ(gl->get_stack_depth(0), 1u);
}

// ------------------------------------------------------------ hit tests

// Two strips over six points in a 0.1 grid: [0 1 2] and [2 3 4 5].
GEOMShell* two_strips() {
  return new GEOMShell(6,
                       array_of<vector_type>({{0, 0, 0}, {0.1f, 0, 0}, {0, 0.1f, 0}, {0.1f, 0.1f, 0},
                                              {0.1f, 0.2f, 0}, {0.2f, 0.1f, 0}}),
                       ShellNormals{}, nullptr, 10, array_of<uint32_t>({2, 3, 0, 1, 2, 4, 2, 3, 4, 5}), nullptr);
}

TEST_F(GeometryTest, FacetTreeHitInsideATriangleAndNearAnEdge) {
  GEOMShell* shell = two_strips();
  // The strips of 3 and 4 points give 1 + 2 = 3 triangles.
  EXPECT_EQ(shell->get_number_triangles(), 3u);
  GEOMSelect_info info;
  const float inside[2] = {0.02f, 0.02f};
  // The point (0.02, 0.02) lies inside the first triangle. The expected values fit hit = a + u(b −
  // a) + v(c − a): (0, 0.1) + 0.2 × (0.1, −0.1) + 0.6 × (0, −0.1) = (0.02, 0.02).
  ASSERT_TRUE(shell->nt_select(inside, 1e-6f, false, &info));
  EXPECT_EQ(info.a, 2u);
  EXPECT_EQ(info.b, 1u);
  EXPECT_EQ(info.c, 0u);
  EXPECT_NEAR(info.u, 0.2f, 1e-5);
  EXPECT_NEAR(info.v, 0.6f, 1e-5);
  EXPECT_FLOAT_EQ(info.distance, 0);
  EXPECT_NEAR(info.hit[0], 0.02f, 1e-6);
  EXPECT_NEAR(info.hit[1], 0.02f, 1e-6);
  const float below[2] = {0.05f, -0.01f};
  // The tolerance is compared with the squared distance. The point is 0.01 below the edge, and
  // 0.01² = 0.0001 is within 0.0004, so the hit is taken and clamped onto the edge at (0.05, 0).
  ASSERT_TRUE(shell->nt_select(below, 0.0004f, false, &info));
  EXPECT_NEAR(info.distance, 0.01f, 1e-5);
  EXPECT_NEAR(info.hit[0], 0.05f, 1e-5);
  EXPECT_NEAR(info.hit[1], 0.0f, 1e-5);
  const float far[2] = {0.9f, 0.9f};
  EXPECT_FALSE(shell->nt_select(far, 0.0004f, false, &info));
  delete shell;
}

// Grid points and the floats of the same addresses: drawn solid and stippled
// (a strip longer than the block of 4096 points a grid line is drawn in),
// picked and written to a display file, both give the same.
TEST_F(GeometryTest, AGridPolyLineDrawsPicksAndSavesAsItsFloats) {
  std::vector<std::pair<int, int>> curve, step;
  for (int i = 0; i < 5000; ++i) {
    // The curve stays within 47..4047 in grid units, inside the range a grid polyline holds.
    curve.push_back({2047 + int(2000 * std::sin(0.0031 * i)), 2047 + int(2000 * std::cos(0.0047 * i))});
    // 4096 copies of (300, 300) followed by (3800, 3500) put the only long segment across the end
    // of the first 4096-point block.
    step.push_back(i < 4096 ? std::pair{300, 300} : std::pair{3800, 3500});  // one segment, across the block's end
  }
  const struct {
    const char* name;
    const std::vector<std::pair<int, int>>& points;
  } shapes[] = {{"curve", curve}, {"step", step}};
  // The address space, 0 to 4.095 in model units, fills the picture.
  glScalef(0.48f, 0.48f, 1);
  // The scale and shift map grid x 0..4.095 to about -0.98..0.98. So the address space almost
  // fills the window.
  glTranslatef(-2.048f, -2.048f, 0);
  TempDir dir;
  for (const auto& shape : shapes)
    for (bool stippled : {false, true}) {
      const uint32_t n = uint32_t(shape.points.size());
      int16_t* grid = checked_new_array<int16_t>(2 * n);
      float* floats = checked_new_array<float>(3 * n);
      GridBox box;
      for (uint32_t i = 0; i < n; ++i) {
        const int x = shape.points[i].first, y = shape.points[i].second;
        grid[2 * i] = int16_t(x), grid[2 * i + 1] = int16_t(y);
        // A float point is its grid value × 0.001. For example, 300 becomes 0.3, which makes the
        // float polyline the same shape in model units.
        floats[3 * i] = float(x) * 0.001f, floats[3 * i + 1] = float(y) * 0.001f, floats[3 * i + 2] = 0;
        // The grid box starts from the GridBox defaults and is grown by hand to cover every point,
        // just as the grid constructor receives it.
        box.lo[0] = std::min(box.lo[0], x), box.hi[0] = std::max(box.hi[0], x);
        box.lo[1] = std::min(box.lo[1], y), box.hi[1] = std::max(box.hi[1], y);
      }
      GEOMPolyline as_grid(n, grid, box), as_floats(n, floats);
      // The grid constructor must keep the grid format, or the comparison would be between two
      // float polylines.
      ASSERT_EQ(as_grid.get_format(), GEOMPolyline::Format::grid);
      const std::string what = std::string(shape.name) + (stippled ? ", stippled" : ", solid");
      DrawAttributes a;
      a.set_line_stipple(stippled, 3);
      std::vector<unsigned char> pictures[2];
      std::string files[2];
      GEOMSelect_info hits[2];
      const float near_step[2] = {0.2f, 0.1f};
      int k = 0;
      for (GEOMPolyline* line : {&as_grid, &as_floats}) {
        glClear(GL_COLOR_BUFFER_BIT);
        line->draw(&a, &repaint);
        pictures[k].resize(3 * SIZE * SIZE);
        glFinish();
        glReadPixels(0, 0, SIZE, SIZE, GL_RGB, GL_UNSIGNED_BYTE, pictures[k].data());
        // A tolerance of 100, compared with the squared distance, makes the pick hit whatever
        // segment is nearest. The two formats are then compared on which segment is hit and where.
        EXPECT_TRUE(line->nt_select(near_step, 100, false, &hits[k])) << what;
        for (int c = 0; c < 3; ++c)
          EXPECT_EQ(line->get_minimum()[c], as_floats.get_minimum()[c]) << what;
        write_df out;
        const std::string path = dir.file(std::to_string(k) + ".df");
        // open returns false when it succeeds, and so does close below.
        ASSERT_FALSE(out.open(path.c_str(), 7));
        line->write_ldf(&out, &a, 1, 0);
        ASSERT_FALSE(out.close());
        // Only the body after the prelude is compared, so the two files must match in their
        // geometry records.
        files[k++] = display_file::after_prelude(read_file(path));
      }
      EXPECT_TRUE(pictures[0] == pictures[1]) << what;
      // Yellow has 255 in its red and green channels, so a picture with no 255 byte means nothing
      // was drawn.
      EXPECT_NE(std::count(pictures[0].begin(), pictures[0].end(), 255), 0) << what << ": nothing drawn";
      EXPECT_EQ(files[0], files[1]) << what;
      EXPECT_EQ(hits[0].a, hits[1].a) << what;
      EXPECT_EQ(hits[0].u, hits[1].u) << what;
      EXPECT_EQ(hits[0].distance, hits[1].distance) << what;
      for (int c = 0; c < 3; ++c) EXPECT_EQ(hits[0].hit[c], hits[1].hit[c]) << what;
    }
  glLoadIdentity();
}

TEST_F(GeometryTest, PolyLineHitsItsNearestSegmentAndMarkersTheirFirstPointInRange) {
  GEOMPolyline line(3, array_of<float>({0, 0, 0, 0.5f, 0, 0, 0.5f, 0.5f, 0}));
  GEOMSelect_info info;
  const float q[2] = {0.45f, 0.1f};
  // The query (0.45, 0.1) is 0.05 from the upright segment and 0.1 from the first segment. The
  // nearer segment (1, 2) wins, with u = 0.1 / 0.5 = 0.2 along it.
  ASSERT_TRUE(line.nt_select(q, 1, false, &info));
  EXPECT_EQ(info.a, 1u);
  EXPECT_EQ(info.b, 2u);
  // A polyline hit spans two vertices, so the third is NO_VERTEX.
  EXPECT_EQ(info.c, NO_VERTEX);
  EXPECT_NEAR(info.u, 0.2f, 1e-5);
  EXPECT_NEAR(info.distance, 0.05f, 1e-5);
  EXPECT_NEAR(info.hit[1], 0.1f, 1e-6);

  GEOMMarkers markers(2, array_of<vector_type>({{0.1f, 0, 0}, {0.01f, 0, 0}}));
  const float origin[2] = {0, 0};
  // The tolerance 0.02 is compared with the squared distance. The marker at 0.1 (squared distance
  // 0.01) is in range and comes first, even though the one at 0.01 is nearer.
  ASSERT_TRUE(markers.nt_select(origin, 0.02f, false, &info));
  EXPECT_EQ(info.a, 0u);  // the first in range, not the nearest
  EXPECT_EQ(info.number_of_points, 1u);
  EXPECT_FLOAT_EQ(info.point[0], 0.1f);
  // A tolerance of 0.00001 is below 0.01² = 0.0001, so neither marker is in range.
  EXPECT_FALSE(markers.nt_select(origin, 0.00001f, false, &info));

  GEOMText text(0, 0.1f, 0, dup_chars("t"));
  const float mirrored_query[2] = {0, -0.1f};
  // The text is at (0, 0.1). The query (0, -0.1) hits it only when the mirror flag is passed.
  EXPECT_TRUE(text.nt_select(mirrored_query, 1e-6f, true, &info));
  EXPECT_FALSE(text.nt_select(mirrored_query, 1e-6f, false, &info));
  GEOMVector vector(0.3f, 0.3f, 0, 1, 0, 0, 0.1f, 0.1f);
  const float near_vector[2] = {0.3f, 0.31f};
  // The query is 0.01 above the shaft's start at (0.3, 0.3), and 0.0001 is within the squared
  // tolerance 0.001.
  EXPECT_TRUE(vector.nt_select(near_vector, 0.001f, false, &info));
  EXPECT_NEAR(info.distance, 0.01f, 1e-5);
}

TEST_F(GeometryTest, TransparentFacetTreesSortByDepthWithNanLast) {
  GEOMPolygonList list;
  std::vector<GEOMShell*> shells;
  // A box from -inf to +inf has a NaN centre.
  const float inf = INFINITY;
  for (float z : {5.0f, NAN, -1.0f, 2.0f, NAN, 0.5f}) {
    vector_type* points = std::isnan(z) ? array_of<vector_type>({{0, 0, -inf}, {0, 0, inf}})
                                        : array_of<vector_type>({{0, 0, z}, {0, 0, z}});
    shells.push_back(new GEOMShell(2, points, ShellNormals{}, nullptr, 1, array_of<uint32_t>({0}), nullptr));
    list.add(shells.back(), false, &attributes);
  }
  // After sorting, the depths are in ascending order and both NaN depths come last.
  list.sort();
  const float expected[4] = {-1, 0.5f, 2, 5};
  for (uint32_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(list.at(i).depth, expected[i]) << i;
  EXPECT_TRUE(std::isnan(list.at(4).depth));
  EXPECT_TRUE(std::isnan(list.at(5).depth));
  for (GEOMShell* s : shells) delete s;
}

// ------------------------------------------------------------ transformation against GL

// A rotation about an oblique axis, a non-uniform scale and a translation,
// and a projective one with a non-zero w row.
const double AFFINE[16] = {0.6, 0.8, 0, 0, -1.6, 1.2, 0, 0, 0, 0, 0.5, 0, 3, -2, 7, 1};
const double PROJECTIVE[16] = {1, 0.2, 0, 0.1, 0, 1, 0.3, 0.05, 0.1, 0, 1, 0.02, 1, 2, 3, 1.5};

TEST_F(GeometryTest, PointsAndDirectionsTransformAsGlDrawsThem) {
  const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // With a 2-by-2 viewport, gluProject gives wx = x' + 1 and wy = y' + 1. The default depth range
  // gives wz = (z' + 1) / 2.
  const GLint viewport[4] = {0, 0, 2, 2};
  for (const double* m : {AFFINE, PROJECTIVE}) {
    Transformation t(m);
    const double points[3][3] = {{1, 2, 3}, {-4, 0.5, 2}, {0, 0, 0}};
    for (const auto& p : points) {
      double out[3], wx, wy, wz;
      t.transform_point(p, out);
      ASSERT_EQ(gluProject(p[0], p[1], p[2], m, identity, viewport, &wx, &wy, &wz), GL_TRUE);
      // The viewport maps x' to wx - 1; depth maps z' to 2 wz - 1.
      EXPECT_NEAR(out[0], wx - 1, 1e-9);
      EXPECT_NEAR(out[1], wy - 1, 1e-9);
      EXPECT_NEAR(out[2], 2 * wz - 1, 1e-9);
      double back[3];
      t.inverse_transform_point(out, back);
      // The inverse must bring each point back to within 1e-9, including under the projective
      // matrix.
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(back[k], p[k], 1e-9);
    }
  }
  // The matrix that apply_transformation multiplies in is the same.
  ASSERT_TRUE(set_transformation(new Transformation(AFFINE)));
  glLoadIdentity();
  apply_transformation();
  double current[16];
  glGetDoublev(GL_MODELVIEW_MATRIX, current);
  for (int k = 0; k < 16; ++k) EXPECT_NEAR(current[k], AFFINE[k], 1e-6) << k;  // GL keeps floats
  glLoadIdentity();
  // A direction is the difference of two transformed points; a normal stays
  // perpendicular to every transformed direction of its plane.
  Transformation t(AFFINE);
  const double a[3] = {1, 2, 3}, b[3] = {2, 4, 1}, d[3] = {1, 2, -2};
  double ta[3], tb[3], td[3];
  t.transform_point(a, ta);
  t.transform_point(b, tb);
  t.transform_vector(d, td);
  // A direction ignores translation, so transforming d = b − a must equal tb − ta.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(td[k], tb[k] - ta[k], 1e-12);
  const double normal[3] = {2, -1, 0}, tangents[2][3] = {{1, 2, 0}, {0, 0, 1}};
  double tn[3];
  t.transform_normal(normal, tn);
  for (const auto& tangent : tangents) {
    double tt[3];
    t.transform_vector(tangent, tt);
    // The normal (2, -1, 0) is perpendicular to (1, 2, 0) and (0, 0, 1), and the transformed
    // normal must stay at a zero dot product with both transformed tangents.
    EXPECT_NEAR(tn[0] * tt[0] + tn[1] * tt[1] + tn[2] * tt[2], 0, 1e-12);
  }
  cleanup_transformations();
}

TEST(Transformation, SingularIdentityAndEqualMatrices) {
  // In column-major order, the second column is twice the first, so the determinant is 0 and no
  // inverse is kept.
  const double singular[16] = {1, 2, 3, 0, 2, 4, 6, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_FALSE(Transformation(singular).is_inverse_valid());
  EXPECT_DOUBLE_EQ(Transformation(singular).det4x4(), 0);
  EXPECT_DOUBLE_EQ(Transformation(AFFINE).det4x4(), 1.0);  // 2 × 0.5
  const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_TRUE(Transformation(identity).is_identity());
  double nan_identity[16];
  for (int k = 0; k < 16; ++k) nan_identity[k] = identity[k];
  nan_identity[5] = NAN;
  EXPECT_FALSE(Transformation(nan_identity).is_identity());
  // A NaN entry makes a matrix unequal even to itself, so != is true.
  EXPECT_TRUE(Transformation(nan_identity) != Transformation(nan_identity));

  EXPECT_FALSE(transformation_enabled());
  Transformation* id = new Transformation(identity);
  EXPECT_TRUE(set_transformation(id));
  // Installing an identity transformation leaves transformations disabled.
  EXPECT_FALSE(transformation_enabled());
  Transformation* first = new Transformation(AFFINE);
  EXPECT_TRUE(set_transformation(first));
  EXPECT_TRUE(transformation_enabled());
  Transformation same(AFFINE);
  EXPECT_FALSE(set_transformation(&same));  // the caller keeps an unchanged one
  EXPECT_EQ(get_transformation(), first);

  double halves[16];
  for (int k = 0; k < 16; ++k) halves[k] = identity[k];
  halves[15] = 2;
  const double v[3] = {4, 6, 8};
  double out[3];
  // With w = 2, the result is divided by it. For example, (4, 6, 8) gives (2, 3, 4), so out[0] is
  // 2 and out[2] is 4.
  Transformation(halves).transform_vector(v, out);
  EXPECT_DOUBLE_EQ(out[0], 2);
  EXPECT_DOUBLE_EQ(out[2], 4);
  cleanup_transformations();
  // After cleanup, no transformation is installed, which the death test below relies on as its
  // starting state.
  EXPECT_FALSE(transformation_enabled());
}

TEST(TransformationDeath, OperationsWithoutATransformationAreInternalErrors) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  vector_type p = {1, 2, 3};
  // Transforming a point with no transformation installed ends the process with an internal error.
  EXPECT_DEATH(transform_point(&p), removing_dump("internal error"));
}

// Point sets of every length up to three steps of four, so each path's
// remainder is taken; with NaNs, which the box passes over, the float
// extremes and both zeros.
std::vector<std::vector<vector_type>> box_cases() {
  const float nan = std::nanf(""), big = 3.4028235e38f;
  const vector_type pool[] = {{1, -2, 3},      {-0.0f, 0.0f, -0.0f}, {nan, 5, -5},   {-big, big, 0.5f}, {7, nan, nan},
                              {0.25f, -8, 9}, {-3, 4, -1e-30f},      {big, -big, 2}, {nan, nan, nan},   {6, 6, -6},
                              {2, -7, 11},    {-9, 1, 0}};
  std::vector<std::vector<vector_type>> cases;
  // The point sets run from 0 to 12 points, so the empty set and every remainder modulo 4 are
  // covered.
  for (size_t n = 0; n <= 12; ++n) cases.emplace_back(pool, pool + n);
  // This set starts at the NaN point and has 10 points, so the box cannot take its starting values
  // from the first point.
  cases.emplace_back(pool + 2, pool + 12);  // a NaN first
  return cases;
}

// The paths a case runs: the plain one everywhere, the vector one where the
// build has it, saying once when it is left out.
std::vector<bool> box_paths(const char* what) {
  // When QOB_SSE2 is false, only the plain path runs, and a line of output reports that the vector
  // path was skipped.
  if (QOB_SSE2) return {false, true};
  std::printf("%s: the vector path is left out (no SSE2 on this processor)\n", what);
  return {false};
}

TEST(BoundingBoxes, EachPathGivesTheBoxOfThePointsGrownOneAtATime) {
  for (bool vectors : box_paths("PointBox::grow"))
    for (const auto& points : box_cases()) {
      PointBox one_at_a_time, whole;
      for (const vector_type& p : points) one_at_a_time.grow(p);
      // The whole array is grown in one call on the chosen path, and the result must match the box
      // grown point by point.
      whole.grow(points.data(), points.size(), vectors);
      for (int k = 0; k < 3; ++k) {
        // +0 and -0 compare equal: either may be kept.
        EXPECT_EQ(whole.lo[k], one_at_a_time.lo[k]) << points.size() << " points, vectors " << vectors << ", axis " << k;
        EXPECT_EQ(whole.hi[k], one_at_a_time.hi[k]) << points.size() << " points, vectors " << vectors << ", axis " << k;
      }
    }
  for (bool vectors : box_paths("GridBox::grow"))
    for (size_t n = 0; n <= 13; ++n) {
      std::vector<int16_t> grid;
      GridBox box;
      // lo starts at the int16 maximum and hi at the int16 minimum, so the first point sets both
      // bounds.
      int lo[2] = {32767, 32767}, hi[2] = {-32768, -32768};
      for (size_t i = 0; i < n; ++i)
        for (int k = 0; k < 2; ++k) {
          // Point 3 takes x = -32768 and y = 32767, the int16 extremes, while the others fall in
          // -2000..2000. This makes the extremes win on both axes from n = 4 onward.
          const int v = i == 3 ? (k == 0 ? -32768 : 32767) : int((i * 7919 + k * 104729) % 4001) - 2000;
          grid.push_back(int16_t(v));
          lo[k] = std::min(lo[k], v), hi[k] = std::max(hi[k], v);
        }
      box.grow(grid.data(), n, vectors);
      for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(box.lo[k], lo[k]) << n << " points, vectors " << vectors << ", axis " << k;
        EXPECT_EQ(box.hi[k], hi[k]) << n << " points, vectors " << vectors << ", axis " << k;
      }
    }
}

}  // namespace
