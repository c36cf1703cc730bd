// PostScript and EPS export: files rendered back by ghostscript and compared
// with the window, the header's forms, and the index path from a feedback
// buffer made here (Mesa has no index visuals).
// GoogleTest comes before the X headers, whose None macro it would not survive.
#include <gtest/gtest.h>

#include "scene/postscript_export.h"

#include <GL/gl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

#include "scene/display_options.h"
#include "scene/environment.h"
#include "scene/lens_flares.h"
#include "scene/lights.h"
#include "scene/segment_store.h"
#include "tests/support/host_tools.h"
#include "tests/support/ppm.h"
#include "tests/scene/effects_scene.h"
#include "tests/scene/scene_stream.h"
#include "tests/support/graphics_environment.h"
#include "tests/support/runner.h"
#include "view/graphics_display.h"
#include "view/graphics_window.h"
#include "view/repaint.h"
#include "view/transforms.h"
#include "view/view_navigation.h"
#include "view/views.h"

namespace {

using namespace scene_stream;

testing::Environment* const environment = testing::AddGlobalTestEnvironment(new GraphicsEnvironment);

constexpr int W = 1280, H = 1024;

struct Rgb {
  int r, g, b;
};

// A PPM (P6) image read back; pixel rows top to bottom.
struct Picture {
  int width = 0, height = 0;
  std::string bytes;
  Rgb at(int x, int y_from_bottom) const {
    size_t p = 3 * (size_t(height - 1 - y_from_bottom) * size_t(width) + size_t(x));
    return {uint8_t(bytes[p]), uint8_t(bytes[p + 1]), uint8_t(bytes[p + 2])};
  }
};

// Ghostscript's rendering at 72 dpi (one pixel per unit); its messages in `log`.
int render(const std::string& ps, const std::string& out, std::string* log, Picture* picture) {
  std::string command = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r72 -dDEVICEWIDTHPOINTS=" +
                        std::to_string(W) + " -dDEVICEHEIGHTPOINTS=" + std::to_string(H) + " -sOutputFile='" +
                        host_tools::tool_path(out) + "' '" + host_tools::tool_path(ps) + "' > '" +
                        host_tools::tool_path(out + ".log") + "' 2>&1";
  int status = host_tools::run(command);
  *log = read_file(out + ".log");
  if (picture != nullptr && status == 0) {
    Ppm image = parse_ppm(read_file(out));
    picture->width = image.width, picture->height = image.height;
    picture->bytes = image.rgb;
  }
  return status;
}

std::string blue_background() { return cmd("TM") + ints({1, 0, 0}) + cmd("TG") + ints({1, 4, 0, 0, 0, 100}); }

// A triangle in the plane y = depth facing the camera; 312 pixels per unit.
std::string triangle(long n, float x, float z, float h, const Triple& rgb, float depth = 0,
                     const std::vector<float>& positions = {0, 0, 0}, const std::vector<Triple>& palette = {}) {
  auto at = [](float v) { return long(std::lround(v * 1000000)); };
  std::vector<Triple> points = {{at(x - h), at(depth), at(z - h)}, {at(x + h), at(depth), at(z - h)},
                                {at(x), at(depth), at(z + h)}};
  return so(n) + uc(points, palette.empty() ? std::vector<Triple>{rgb} : palette, positions, ONE_STRIP) + sc();
}

void draw_views() { repaint_views(false, never_abort_repaint); }
void draw_nothing() {}

class PostScript : public SceneStream {
 protected:
  void SetUp() override {
    start_view_1(W, H);
    SceneStream::SetUp();
    set_projection(false);
  }
  int save(const std::string& path, bool colour = true, bool eps = false, bool landscape = false, int quality = 2,
           void (*draw)() = draw_views, int page_width = W, int page_height = H) {
    const float area[4] = {0, 0, W, H};
    testing::internal::CaptureStderr();
    int result = save_postscript(area, draw, graphics_display(), get_graphics_window(), 0, path.c_str(), colour, eps,
                                 landscape, page_width, page_height, quality);
    messages = testing::internal::GetCapturedStderr();
    return result;
  }
  static Rgb window_pixel(int x, int y) {
    unsigned char p[3];
    repaint_screen(false, never_abort_repaint);
    glReadBuffer(GL_BACK);
    glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
  }

  TempDir dir;
  std::string messages;
};

void expect_near(const Rgb& a, const Rgb& b, int tolerance, const char* what) {
  EXPECT_NEAR(a.r, b.r, tolerance) << what;
  EXPECT_NEAR(a.g, b.g, tolerance) << what;
  EXPECT_NEAR(a.b, b.b, tolerance) << what;
}

TEST_F(PostScript, AFlatSceneRendersAsTheWindowShowsItNearerOnTop) {
  // The green triangle lies nearer the camera (toward −y) and overlaps the red one.
  ASSERT_EQ(run(blue_background() + triangle(1, 0, 0, 0.8f, {255, 0, 0}, 0.5f) +
                triangle(2, 0.5f, 0, 0.5f, {0, 255, 0}, -0.5f)),
            "");
  std::string path = dir.file("scene.ps");
  ASSERT_EQ(save(path), 0) << messages;
  std::string text = read_file(path);
  EXPECT_EQ(text.rfind("showpage\n%%EndPage\n"), text.size() - 19);
  EXPECT_NE(text.find("%%Pages: 1\n"), std::string::npos);
  Picture picture;
  std::string log;
  ASSERT_EQ(render(path, dir.file("scene.ppm"), &log, &picture), 0) << log;
  EXPECT_EQ(log.find("Error"), std::string::npos) << log;
  ASSERT_EQ(picture.width, W);
  const int points[][2] = {{640 - 150, 512 - 100}, {640 + 156, 512}, {640, 512 + 200}, {100, 100}};
  for (const auto& p : points) expect_near(picture.at(p[0], p[1]), window_pixel(p[0], p[1]), 1, "interior point");
}

TEST_F(PostScript, ASmoothTriangleAtQuality2StaysWithinATenthOfGLsColours) {
  ASSERT_EQ(run(blue_background() +
                triangle(1, 0, 0, 1, {0, 0, 0}, 0, {0, 1, 2}, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}})),
            "");
  std::string path = dir.file("smooth.ps");
  ASSERT_EQ(save(path), 0) << messages;
  Picture picture;
  std::string log;
  ASSERT_EQ(render(path, dir.file("smooth.ppm"), &log, &picture), 0) << log;
  const int points[][2] = {{640, 512}, {640 - 150, 512 - 200}, {640 + 150, 512 - 200}, {640, 512 + 200}};
  for (const auto& p : points) expect_near(picture.at(p[0], p[1]), window_pixel(p[0], p[1]), 26, "smooth");
}

TEST_F(PostScript, EpsKeepsInsideItsBoundingBoxAndEndsWithGrestore) {
  ASSERT_EQ(run(blue_background() + triangle(1, 0, 0, 3, {255, 255, 0})), "");
  std::string path = dir.file("picture.eps");
  ASSERT_EQ(save(path, true, true), 0) << messages;
  std::string text = read_file(path);
  EXPECT_EQ(text.find("%%Pages: 1\n"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 9), "grestore\n");
  int bw = 0, bh = 0;
  ASSERT_EQ(sscanf(text.c_str() + text.find("%%BoundingBox:"), "%%%%BoundingBox: 0 0 %d %d", &bw, &bh), 2);
  EXPECT_EQ(bw, W);
  EXPECT_EQ(bh, H);
  int status = -1;
  std::istringstream bbox(
      host_tools::shell("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox '" + host_tools::tool_path(path) + "' 2>&1", &status));
  float x0 = -1, y0 = -1, x1 = 1e9f, y1 = 1e9f;
  for (std::string line; std::getline(bbox, line);)
    sscanf(line.c_str(), "%%%%HiResBoundingBox: %f %f %f %f", &x0, &y0, &x1, &y1);
  EXPECT_EQ(status, 0);
  // Within the rounding of the bbox device.
  EXPECT_GE(x0, -0.05f);
  EXPECT_GE(y0, -0.05f);
  EXPECT_LE(x1, float(bw) + 0.05f);
  EXPECT_LE(y1, float(bh) + 0.05f);

  ASSERT_EQ(save(path, true, false, true, 2, draw_views, H, W), 0) << messages;
  text = read_file(path);
  ASSERT_EQ(sscanf(text.c_str() + text.find("%%BoundingBox:"), "%%%%BoundingBox: 0 0 %d %d", &bw, &bh), 2);
  EXPECT_EQ(bw, H) << "landscape swaps width and height";
  EXPECT_EQ(bh, W);
}

TEST_F(PostScript, GreyHasNoBackgroundAndEqualChannels) {
  ASSERT_EQ(run(blue_background() + triangle(1, 0, 0, 1, {255, 0, 0})), "");
  std::string path = dir.file("grey.ps");
  ASSERT_EQ(save(path, false), 0) << messages;
  std::string text = read_file(path);
  EXPECT_EQ(text.find("rectfill"), std::string::npos);
  Picture picture;
  std::string log;
  ASSERT_EQ(render(path, dir.file("grey.ppm"), &log, &picture), 0) << log;
  Rgb inside = picture.at(640, 512);
  EXPECT_EQ(inside.r, inside.g);
  EXPECT_EQ(inside.g, inside.b);
  EXPECT_NEAR(inside.r, int(0.299 * 255), 2);
}

TEST_F(PostScript, NothingDrawnOrABadFileLeavesThePathAsItWas) {
  std::string path = dir.file("kept.ps");
  write_file(path, "old");
  EXPECT_EQ(save(path, true, false, false, 2, draw_nothing), -4);
  EXPECT_EQ(read_file(path), "old");
  EXPECT_EQ(save(dir.file("none.ps"), true, false, false, 2, draw_nothing), -4);
  EXPECT_NE(access(dir.file("none.ps").c_str(), F_OK), 0) << "no empty file";
  EXPECT_EQ(save("/nonexistent/dir/x.ps"), -2);
  EXPECT_EQ(messages, "SAVE_POSTSCRIPT - error opening '/nonexistent/dir/x.ps' - No such file or directory.\n");
}

// The effects scene: a red plate 1000 above the box's lit white floor, which
// receives the shadow of a light that also makes a lens flare; the wall at
// +y a mirror; seen from the front and above in perspective.
class PostScriptEffects : public PostScript {
 protected:
  void SetUp() override {
    PostScript::SetUp();
    set_projection(true);
    ASSERT_EQ(run(blue_background() + effects::plate(1, 0, 0, 1000, 500, {255, 0, 0})), "");
    set_vpn(0, 1, -1);
    for (int i = 0; i < get_number_of_lights(); ++i) set_light_on(GL_LIGHT0 + i, false);
    const float white[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 1}, above[4] = {600, -600, 2500, 1};
    set_light_ambient_color(GL_LIGHT0, black);
    set_light_diffuse_color(GL_LIGHT0, white);
    set_light_specular_color(GL_LIGHT0, white);
    set_light_position(GL_LIGHT0, above);
    set_light_cast_shadows(GL_LIGHT0, true);
    set_light_lens_flares(GL_LIGHT0, true);
    set_light_on(GL_LIGHT0, true);
    get_display_options()->set_display_lens_flares(true);
    set_lens_flares(1, true, true);
    box.surfaces[2] = box.surfaces[4] = box.surfaces[5] = false;
    box.size[0] = box.size[1] = box.size[2] = 6000;
    box.lit[0] = box.lit[1] = box.lit[3] = true;
    box.shadows[0] = true;
    box.reflection[1] = 1;
    box.set();
  }
  void TearDown() override {
    get_display_options()->set_display_lens_flares(false);
    set_lens_flares(1, true, false);
    make_graphics_context_active();
    init_views();  // a fresh box and lights
    PostScript::TearDown();
  }
  // Renders the export; its picture, after checking that ghostscript took it
  // whole and was not stuck on it.
  Picture export_and_render(const std::string& name) {
    std::string path = dir.file(name + ".ps");
    EXPECT_EQ(save(path), 0) << messages;
    Picture picture;
    std::string log;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(render(path, dir.file(name + ".ppm"), &log, &picture), 0) << log;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::minutes(1)) << "ghostscript was stuck on the export";
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    return picture;
  }
  // Window pixel of a model point in the view as the window draws it now.
  static void project(float x, float y, float z, int* px, int* py) {
    repaint_screen(false, never_abort_repaint);
    effects::project(x, y, z, px, py);
  }
  effects::Box box;
};

TEST_F(PostScriptEffects, TheFloorAndTheMirrorWallArePlainInTheirLitColourAndNoFlareIsDrawn) {
  Picture picture = export_and_render("effects");
  ASSERT_EQ(picture.width, W);
  // On the floor: in the plate's shadow and in the light, the same colour, not black.
  int sx, sy, lx, ly;
  project(-300, -200, 0, &sx, &sy);
  project(1000, -1000, 0, &lx, &ly);
  Rgb shadow = picture.at(sx, sy), lit = picture.at(lx, ly);
  EXPECT_GT(shadow.r + shadow.g + shadow.b, 150) << "the floor is not black where the shadow falls";
  expect_near(shadow, lit, 2, "one colour over the floor");
  get_display_options()->set_display_lens_flares(false);
  expect_near(lit, window_pixel(lx, ly), 3, "the colour the window gives the floor");
  get_display_options()->set_display_lens_flares(true);
  EXPECT_EQ(shadow.r, shadow.b) << "white lit grey, no red of a mirrored or flared plate";
  // The mirror wall at +y, the band along the top: one plain colour, without the mirrored plate.
  Rgb wall_left = picture.at(200, H - 30), wall_right = picture.at(W - 200, H - 30);
  expect_near(wall_left, wall_right, 2, "one colour over the mirror wall");
  EXPECT_EQ(wall_left.r, wall_left.b) << "no mirrored red plate";
  EXPECT_GT(wall_left.r, shadow.r + 10) << "the wall, lit more steeply than the floor, is brighter";

  // The same export without flares: the same picture, so no flare squares or spokes were drawn.
  get_display_options()->set_display_lens_flares(false);
  Picture plain = export_and_render("plain");
  ASSERT_EQ(plain.bytes.size(), picture.bytes.size());
  size_t off = 0;
  for (size_t k = 0; k < plain.bytes.size(); ++k) off += plain.bytes[k] != picture.bytes[k];
  EXPECT_EQ(off, 0u) << "bytes differ with the flares switched off";
}

TEST_F(PostScriptEffects, AWallThatTheWindowCutsAtTopAndBottomRendersInOneColour) {
  // Seen level from inside the box, close to the wall at +y: its top and bottom lie outside the window.
  set_vpn(0, 1, 0);
  set_vup(0, 0, 1);
  set_translate(0, 2500, 3000);
  box.cull = true;  // the wall at -y is not drawn from outside
  box.set();
  int cx, cy;
  project(0, 3000, 3000, &cx, &cy);
  ASSERT_TRUE(cx > 0 && cx < W && cy > 0 && cy < H) << cx << " " << cy;
  Picture picture = export_and_render("cut");
  ASSERT_EQ(picture.width, W);
  std::string text = read_file(dir.file("cut.ps"));
  for (const char* garbage : {"nan", "inf"})
    EXPECT_EQ(text.find(garbage, text.find("%%EndProlog")), std::string::npos) << garbage;
  expect_near(picture.at(W / 2, H / 2), picture.at(W / 2, H - 3), 2, "the wall up to the top edge");
}

// A PostScript file of a feedback buffer on a 100-unit page, as the export writes it.
std::string feedback_file(const TempDir& dir, const std::string& name, const float* buffer, int count) {
  const float area[4] = {0, 0, 100, 100};
  const float clear[3] = {0, 0, 0};
  std::string path = dir.file(name);
  FILE* f = fopen(path.c_str(), "wb");
  write_header(f, area, true, false, false, 100, 100, nullptr, 0, 2, 1, 1, clear);
  write_sorted_feedback(f, count, buffer, false, 1);
  fputs("showpage\n%%EndPage\n", f);
  fclose(f);
  return path;
}

// A feedback buffer of a 9-pixel line over a 1-pixel one, a point and a
// smooth triangle, in RGB and in index form.
TEST(PostScriptFeedback, EachLineKeepsItsWidthAndTheIndexPathRenders) {
  TempDir dir;
  const float area[4] = {0, 0, 100, 100};
  const float clear[3] = {0, 0, 0};
  const float rgb[] = {GL_PASS_THROUGH_TOKEN, 9,
                       GL_LINE_RESET_TOKEN, 10, 10, 0.2f, 1, 0, 0, 1, 90, 90, 0.2f, 1, 0, 0, 1,
                       GL_PASS_THROUGH_TOKEN, 1,
                       GL_LINE_TOKEN, 10, 90, 0.5f, 0, 1, 0, 1, 90, 10, 0.5f, 0, 0, 1, 1,
                       GL_POINT_TOKEN, 50, 50, 0.1f, 1, 1, 1, 1,
                       GL_POLYGON_TOKEN, 3, 20, 20, 0.9f, 1, 0, 0, 1, 80, 20, 0.9f, 0, 1, 0, 1, 50, 80, 0.9f, 0, 0, 1, 1};
  std::string path = feedback_file(dir, "rgb.ps", rgb, int(sizeof rgb / sizeof *rgb));
  std::string text = read_file(path);
  text = text.substr(text.find("%%EndProlog"));
  // Farthest first: the triangle, the 1-wide smooth line, then the red line 9 wide.
  size_t triangle = text.find(" ST\n"), smooth = text.find(" SL\n"), wide = text.find("9 setlinewidth\n");
  EXPECT_LT(triangle, smooth);
  EXPECT_LT(smooth, wide);
  EXPECT_LT(wide, text.find(" L\n"));
  std::string log;
  EXPECT_EQ(render(path, dir.file("rgb.ppm"), &log, nullptr), 0) << log;
  EXPECT_EQ(log.find("Error"), std::string::npos) << log;

  const float index[] = {GL_LINE_TOKEN, 10, 10, 0.2f, 1, 90, 90, 0.2f, 7,
                         GL_POINT_TOKEN, 50, 50, 0.1f, 3,
                         GL_POLYGON_TOKEN, 4, 20, 20, 0.9f, 2, 80, 20, 0.9f, 2, 80, 80, 0.9f, 2, 20, 80, 0.9f, 2,
                         GL_POLYGON_TOKEN, 3, 20, 20, 0.8f, 0, 80, 20, 0.8f, 4, 50, 80, 0.8f, 7};
  uint16_t colours[8 * 3];
  for (int k = 0; k < 24; ++k) colours[k] = uint16_t(k * 2700);
  path = dir.file("index.ps");
  FILE* f = fopen(path.c_str(), "wb");
  write_header(f, area, true, true, false, 100, 100, colours, 8, 4, 1, 1, clear);
  write_sorted_feedback(f, int(sizeof index / sizeof *index), index, true, 1);
  fputs("grestore\n", f);
  fclose(f);
  text = read_file(path);
  EXPECT_NE(text.find("/color_map 8 array def\n"), std::string::npos);
  EXPECT_NE(text.find("closepath fill\n"), std::string::npos) << "a flat quadrilateral as one path";
  EXPECT_EQ(render(path, dir.file("index.ppm"), &log, nullptr), 0) << log;
  EXPECT_EQ(log.find("Error"), std::string::npos) << log;
}

// Garbage colours as GL's feedback can return them: NaN, ±1e32 and a
// denormal. The file holds only colours within 0..1 and renders at once.
TEST(PostScriptFeedback, GarbageColoursAreWrittenSoundAndTheFileRendersQuickly) {
  TempDir dir;
  const float nan = std::nanf(""), huge = 1e32f, tiny = 1e-40f;
  const float rgb[] = {GL_POLYGON_TOKEN, 4,
                       10, 10, 0.5f, nan, 0.2f, huge, 1,
                       90, 10, 0.5f, 0.4f, -huge, tiny, 1,
                       90, 90, 0.5f, 0.8f, 0.3f, -tiny, 1,
                       10, 90, 0.5f, huge, nan, 0.6f, 1,
                       GL_LINE_TOKEN, 10, 50, 0.1f, -huge, 0, nan, 1, 90, 50, 0.1f, huge, 1, 0, 1,
                       GL_POINT_TOKEN, 50, 50, 0.05f, nan, nan, nan, 1};
  std::string path = feedback_file(dir, "garbage.ps", rgb, int(sizeof rgb / sizeof *rgb));
  std::string text = read_file(path);
  std::istringstream body(text.substr(text.find("%%EndProlog")));
  int primitives = 0;
  for (std::string line; std::getline(body, line);) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty() || (w.back() != "ST" && w.back() != "SL" && w.back() != "P")) continue;
    ++primitives;
    // Five numbers per vertex (x y r g b), the colours the last three.
    size_t vertices = (w.size() - 1) / 5;
    ASSERT_EQ(vertices * 5 + 1, w.size()) << line;
    for (size_t v = 0; v < vertices; ++v)
      for (size_t c = 2; c < 5; ++c) {
        const std::string& number = w[v * 5 + c];
        char* end = nullptr;
        double value = strtod(number.c_str(), &end);
        EXPECT_TRUE(*end == '\0' && value >= 0 && value <= 1) << number << " in: " << line;
        EXPECT_TRUE(value == 0 || value >= 1e-30) << "no denormal: " << line;
      }
  }
  EXPECT_EQ(primitives, 4) << "two triangles, a line and a point";
  auto start = std::chrono::steady_clock::now();
  std::string log;
  EXPECT_EQ(render(path, dir.file("garbage.ppm"), &log, nullptr), 0) << log;
  EXPECT_EQ(log.find("Error"), std::string::npos) << log;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::minutes(1)) << "ghostscript was stuck on the export";
}

// Numbers are written as printf's "%g" writes them, byte for byte: readers
// and stored files rely on the text. Chosen edges (signs, zeros, the switch
// to exponents, ties at the sixth digit, extremes) and a sweep of float bit
// patterns and of colour-map fractions.
TEST(PostScriptNumbers, AreWrittenAsPrintfWritesThem) {
  std::vector<double> values = {0.0, -0.0, 1, -1, 0.5, 0.1, -0.1, 1e-4, 9.99999e-5, 0.0001, 1e-5, 999999, 999999.5,
                                1e6, -1e6, 999999.4, 9999995, 1234565, 1234575, 0.125, 2.5e-7, 123456.5, 8388609,
                                16777216, 3.4028235e38, -3.4028235e38, 1.17549435e-38, 1.4e-45, 2147483520.0,
                                HUGE_VAL, -HUGE_VAL, NAN, -NAN};
  for (int i = 0; i < 65536; ++i) values.push_back(i / 65535.0);
  uint32_t bits = 12345;
  for (int i = 0; i < 1000000; ++i) {
    bits = bits * 1664525u + 1013904223u;
    float f;
    memcpy(&f, &bits, sizeof f);
    values.push_back(f);
    values.push_back(double(float(int32_t(bits) % 4096) / 8.0f));  // coordinates in halves to eighths
    values.push_back(double(float(int32_t(bits)) * 1e-6f));           // window coordinates
    values.push_back(double(float(bits) / 4294967296.0f));             // colours
    values.push_back(double(float(bits >> 8) * 1e-10f));               // small fractions
  }
  int wrong = 0;
  for (double v : values) {
#ifdef _WIN32
    if (std::isnan(v)) continue;  // the Windows C library writes a NaN as "nan" whatever its sign
#endif
    char expected[64], got[NUMBER_ROOM + 1];
    snprintf(expected, sizeof expected, "%g", v);
    *format_ps_number(v, got) = '\0';
    if (strcmp(expected, got) != 0 && ++wrong <= 10) ADD_FAILURE() << expected << " written as " << got;
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
