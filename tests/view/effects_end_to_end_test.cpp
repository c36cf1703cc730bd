// The realtime effects end to end: the real server, on an X server of the
// test's own, runs a YARL program that sets a shadow-casting light, turns the
// environment box on with a floor that receives shadows and updates the
// shadow maps; an application draws a cube standing on that floor, and the
// screen shows the cube's shadow on the floor. And a room file read with
// READ_TARQ_ROOM gives the shown box's floor its red TIFF.
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>

#include "scene/image_io.h"
#include "setup_files/room_file.h"
#include "tests/scene/scene_stream.h"
#include "tests/support/feed_app.h"
#include "tests/support/gui3d_session.h"
#include "tests/support/host_tools.h"
#include "tests/support/own_x_server.h"
#include "tests/support/ppm.h"

namespace {

using namespace scene_stream;
using namespace std::chrono_literals;

constexpr uint8_t SET_LIGHT = 103, IMAGE_INFO = 111, READ_TARQ_ROOM = 155, SET_ENVIRONMENT = 168, SET_DISPLAY_OPTION = 192;
constexpr int32_t LIGHT0 = 0x4000;
constexpr uint16_t UPDATE_SHADOW_MAPS = 8;

yarl::Code& reals(yarl::Code& c, std::initializer_list<float> values) {
  for (float f : values) c.push_long(std::bit_cast<uint32_t>(f));
  return c;
}

// Light 0: white, on, at (3, 0, 4) above the floor's right half, casting hard
// shadows; the cube's shadow falls on the floor left of it, from x = -5/3 to -1/2.
void light(yarl::Code& c) {
  c.push(LIGHT0).push(1).op(SET_LIGHT).u16(uint16_t(-1));
  reals(c.push(LIGHT0), {1, 1, 1, 1}).op(SET_LIGHT).u16(4609);
  reals(c.push(LIGHT0), {3, 0, 4, 1}).op(SET_LIGHT).u16(4611);
  c.push(LIGHT0).push(1).op(SET_LIGHT).u16(uint16_t(-2));
  c.push(LIGHT0).push(0).op(SET_LIGHT).u16(uint16_t(-3));
}

// The box, 6 units wide, its floor at z = 0 receiving shadows and unlit;
// the sides shown and their mirror strengths as given (the floor alone, no
// mirror, unless told); no images, no culling.
void box(yarl::Code& c, std::initializer_list<float> reflection = {0, 0, 0, 0, 0, 0}, int sides_shown = 1) {
  c.push(1);
  for (int side = 0; side < 6; ++side) c.push(side < sides_shown);
  c.push(6);
  reals(c, {0, 0, 0}).push(3);
  reals(c, {6, 6, 6}).push(3);
  reals(c, reflection).push(6);
  for (int side = 0; side < 6; ++side) c.push(side == 0);  // get_shadow
  c.push(6);
  for (int side = 0; side < 6; ++side) c.push(0);  // get_light
  c.push(6);
  for (int k = 0; k < 12; ++k) reals(c, {1});
  c.push(12);
  for (int side = 0; side < 6; ++side) c.push_string("");
  c.push(6);
  c.push(0);  // no culling
  c.op(SET_ENVIRONMENT);
}

void light_box_and_shadows(yarl::Code& c) {
  light(c);
  box(c);
  c.push(1).op(SET_DISPLAY_OPTION).u16(UPDATE_SHADOW_MAPS);
}

// View 1, the bottom left 640 × 640 pixels of the screen, a parallel camera
// looking down from +z at the origin with +y up, 8 units across: 80 pixels a
// unit, the origin at pixel (320, row 704).
std::string view() {
  std::string s = cmd("RC") + i(1) + tek::set_coor_mode(1, 6) + cmd("RV") + ints({0, 0, 2047, 2047});
  s += tek::set_coor_mode(2, 6) + cmd("UV") + i(3) + ints({0, 0, 0, 0, 0, -1, 0, 1, 1});
  s += i(2) + ints({8000, 8000}) + tek::point(2, {0, 0, -1000}) + i(1) + i(0);
  return s;
}
void place(double x, double y, int* px, int* row) {
  *px = int(std::lround(320 + 80 * x));
  *row = int(std::lround(704 - 80 * y));
}

// Material 1: a green diffuse colour.
std::string material() {
  std::string s = cmd("CM") + i(1) + ints({0, 0, 0, 0, 0, 1, 0}) + ints({1, 2, 1});
  s += r(0) + r(0) + r(0) + r(1) + r(0.1f) + r(0.8f) + r(0.1f) + r(1) + r(10);
  s += r(0) + r(0) + r(0) + r(1) + r(0) + r(0) + r(0) + r(1);  // specular, emission
  s += r(0) + r(0) + r(0) + r(0) + r(1);
  for (int k = 0; k < 4; ++k) s += tek::string_param("");
  return s;
}

// Segment 1: the unit cube standing on the floor at the origin in material
// 1, one strip a face with its outward normal, u × v = n.
std::string cube() {
  struct Face {
    Triple n, u, v;
  };
  const Face faces[6] = {{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
                         {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                         {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}};
  std::vector<Triple> points, normals;
  std::vector<long> strips = {6};
  for (const Face& f : faces) {
    strips.push_back(4);
    for (int su : {-1, 1})
      for (int sv : {-1, 1}) {
        Triple p;
        for (int k = 0; k < 3; ++k) p[k] = 500 * (f.n[k] + su * f.u[k] + sv * f.v[k]) + (k == 2 ? 500 : 0);
        strips.push_back(long(points.size()));
        points.push_back(p);
        normals.push_back({1000 * f.n[0], 1000 * f.n[1], 1000 * f.n[2]});
      }
  }
  return so(1) + cmd("TO") + i(1) + ut(points, normals, {}, strips) + sc();
}

// At a floor point, with the graphics window's client area at (x0, row0) of the screen.
int brightness(const Screenshot& s, int x0, int row0, double x, double y) {
  int px, row;
  place(x, y, &px, &row);
  Rgb c = s.at(x0 + px, row0 + row);
  return c.r + c.g + c.b;
}

// Takes screenshots for up to a minute until `done` accepts one; `done` gets the
// screenshot and the graphics window's client-area corner.
bool poll_graphics(const ServerOnOwnDisplay& run, std::string* last,
                   const std::function<bool(const Screenshot&, int, int)>& done) {
  *last = "no screenshot";
  return poll_screen(run.display(), 60s, [&](const Screenshot& s) {
    int x0, row0;
    if (!run.graphics_origin(&x0, &row0)) {
      *last = "no graphics window";
      return false;
    }
    return done(s, x0, row0);
  });
}

// The program whose application sends the cube in view 1 on the blue background.
yarl::YarlProgram cube_program(const TempDir& dir) {
  write_file(dir.file("scene.bin"), cmd("TM") + ints({1, 0, 0}) + cmd("TG") + ints({1, 4, 0, 0, 0, 100}) + view() +
                                        material() + cube() + cmd("SU"));
  return program_starting(feed_command({dir.file("scene.bin")}));
}

TEST(EffectsEndToEnd, TheCubesShadowDarkensTheEnvironmentsFloor) {
  TempDir dir;  // outlives the server
  ServerOnOwnDisplay run;
  ASSERT_TRUE(run.x_started()) << "Xvfb did not start";
  yarl::YarlProgram p = cube_program(dir);
  light_box_and_shadows(p.initial_code());
  ASSERT_TRUE(p.write(dir.file("app.b")));
  ASSERT_TRUE(run.start(dir.file("app.b"), dir));

  // In the shadow, left of the cube; far from it on both sides; the floor
  // is white where lit, and the blue background lies outside it.
  std::string last;
  bool shown = poll_graphics(run, &last, [&](const Screenshot& s, int x0, int row0) {
    auto at = [&](double x, double y) { return brightness(s, x0, row0, x, y); };
    int shadow = at(-1.1, 0), far_left = at(-2.5, 0), far_right = at(2, 1.5), top = at(0, 0), outside = at(3.5, 0);
    last = "shadow " + std::to_string(shadow) + ", far left " + std::to_string(far_left) + ", far right " +
           std::to_string(far_right) + ", cube " + std::to_string(top) + ", outside " + std::to_string(outside);
    return far_left > 600 && far_right > 600 && shadow < far_left / 2 && shadow < far_right / 2 && top > 0;
  });
  EXPECT_TRUE(shown) << last;

  const RunResult& result = run.finish();
  EXPECT_FALSE(result.timed_out) << "the server ends with its display";
  for (const char* fault : {"rror", "not supported"}) EXPECT_EQ(result.err.find(fault), std::string::npos) << result.err;
}

// The scene and box of the shadow case; then a room file of the same box
// whose floor is a red TIFF is read into it (its sides unlit): the screen
// shows the floor red beside the cube, and the background around it.
TEST(EffectsEndToEnd, ARoomFilesRedFloorIsShown) {
  TempDir dir;  // outlives the server
  ServerOnOwnDisplay run;
  ASSERT_TRUE(run.x_started()) << "Xvfb did not start";
  const uint8_t red[4 * 4] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
  ASSERT_EQ(write_tiff(dir.file("red.tif").c_str(), 2, 2, red), 0);
  // The room's corner at x, z = -3 and 6 units each way: the box of box().
  write_file(dir.file("red.room"), "V1.0\norigin -3.0 0.0 -3.0\ndimensions 6.0 6.0 6.0\nfloor \"red.tif\"\n");
  yarl::YarlProgram p = cube_program(dir);
  uint16_t result = p.add(yarl::GLOBAL, yarl::make_ident(K_INTEGER), "result");
  yarl::Code& init = p.initial_code();
  light_box_and_shadows(init);
  init.push_string(dir.file("red.room")).op(READ_TARQ_ROOM).assign(yarl::GLOBAL, result);
  ASSERT_TRUE(p.write(dir.file("app.b")));
  ASSERT_TRUE(run.start(dir.file("app.b"), dir));

  std::string last;
  bool shown = poll_graphics(run, &last, [&](const Screenshot& s, int x0, int row0) {
    auto at = [&](double x, double y) {
      int px, row;
      place(x, y, &px, &row);
      return s.at(x0 + px, row0 + row);
    };
    Rgb middle = at(-2, 0), corner = at(2.5, -2.5), outside = at(3.5, 0);
    last = "middle " + to_string(middle) + ", corner " + to_string(corner) + ", outside " + to_string(outside);
    auto is_red = [](Rgb c) { return c.r > 200 && c.g < 40 && c.b < 40; };
    return is_red(middle) && is_red(corner) && !is_red(outside);
  });
  EXPECT_TRUE(shown) << last;

  const RunResult& result_run = run.finish();
  EXPECT_FALSE(result_run.timed_out) << "the server ends with its display";
  for (const char* fault : {"rror", "not supported"})
    EXPECT_EQ(result_run.err.find(fault), std::string::npos) << result_run.err;
}

// A JPEG's size read by IMAGE_INFO in the server, which loads the picture
// libraries for it: the program ends with the width as its status.
TEST(EffectsEndToEnd, AJpegIsReadWhenTheProgramAsksForIt) {
  TempDir dir;
  ServerOnOwnDisplay run;
  ASSERT_TRUE(run.x_started()) << "Xvfb did not start";
  {
    ImageIO out(2, GL_RGB, 9, 4, 0, dir.file("wide.jpg").c_str(), true, 72, 72);
    ASSERT_TRUE(out.ok);
    const std::vector<uint8_t> row(9 * 3, 200);
    for (uint32_t y = 0; y < 4; ++y) ASSERT_FALSE(out.write_scanline(y, row.data()));
    ASSERT_FALSE(out.finish_write());
  }
  yarl::YarlProgram p = yarl::YarlProgram::standard();
  uint16_t width = p.add(yarl::GLOBAL, yarl::make_ident(K_INTEGER), "width");
  uint16_t height = p.add(yarl::GLOBAL, yarl::make_ident(K_INTEGER), "height");
  uint16_t read = p.add(yarl::GLOBAL, yarl::make_ident(K_INTEGER), "read");
  p.initial_code()
      .push_string(dir.file("wide.jpg"))
      .op(IMAGE_INFO)
      .ref_long(yarl::GLOBAL, width)
      .ref_long(yarl::GLOBAL, height)
      .assign(yarl::GLOBAL, read)
      .push_var(yarl::GLOBAL, width)
      .op(yarl::op::EXIT);
  ASSERT_TRUE(p.write(dir.file("app.b")));
  ASSERT_TRUE(run.start(dir.file("app.b"), dir));
  const RunResult& result = run.wait();
  EXPECT_EQ(result.exit_code, 9) << result.err;
}

#ifndef _WIN32
// ---- exports of the effects scene, against the window

constexpr uint8_t SET_LENS_FLARES = 169, SAVE_POSTSCRIPT = 166, SAVE_IMAGE = 116;
constexpr uint16_t DISPLAY_LENS_FLARES = 23;

// The picture of a PostScript file as ghostscript renders it, one pixel a unit.
struct Rendering {
  int status = -1;
  double seconds = 0;
  std::string log;
  int width = 0, height = 0;
  std::string rgb;  // rows top to bottom
  Rgb at(int x, int row) const {
    size_t p = 3 * (size_t(row) * size_t(width) + size_t(x));
    return {uint8_t(rgb[p]), uint8_t(rgb[p + 1]), uint8_t(rgb[p + 2])};
  }
};

Rendering render(const std::string& ps, const std::string& ppm, int width, int height) {
  Rendering r;
  auto start = std::chrono::steady_clock::now();
  r.status = host_tools::run("timeout 60 gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r72 -dDEVICEWIDTHPOINTS=" +
                             std::to_string(width) + " -dDEVICEHEIGHTPOINTS=" + std::to_string(height) +
                             " -sOutputFile='" + ppm + "' '" + ps + "' > '" + ppm + ".log' 2>&1");
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.log = read_file(ppm + ".log");
  if (r.status != 0) return r;
  Ppm image = parse_ppm(read_file(ppm));
  r.width = image.width, r.height = image.height;
  r.rgb = image.rgb;
  return r;
}

// A TIFF file's RGB rows, top to bottom, read by tifftopnm.
struct Image {
  int width = 0, height = 0;
  std::string rgb;
  Rgb at(int x, int row) const {
    size_t p = 3 * (size_t(row) * size_t(width) + size_t(x));
    return {uint8_t(rgb[p]), uint8_t(rgb[p + 1]), uint8_t(rgb[p + 2])};
  }
};

Image read_tiff(const std::string& path) {
  Ppm ppm = parse_ppm(host_tools::shell("tifftopnm '" + path + "' 2>/dev/null"));
  return Image{ppm.width, ppm.height, ppm.rgb};
}

// The box of the shadow test with its +y wall too, a mirror; light 0 also
// makes lens flares of type 1, shown whether the light is in the view or not.
void export_scene(yarl::Code& c) {
  light_box_and_shadows(c);
  // The light moves out over the background beyond the floor's edge at x = 3,
  // where its flare shows; the cube's shadow falls from x = -11/6 to -1/2.
  reals(c.push(LIGHT0), {3.5f, 0, 4, 1}).op(SET_LIGHT).u16(4611);
  reals(c.push(LIGHT0), {1, 1, 1, 1}).op(SET_LIGHT).u16(4610);  // the flare's colour
  c.push(LIGHT0).push(1).op(SET_LIGHT).u16(uint16_t(-7));
  box(c, {0, 1, 0, 0, 0, 0}, 2);
  c.push(1).op(SET_DISPLAY_OPTION).u16(DISPLAY_LENS_FLARES);
  c.push(1).push(1).push(1).op(SET_LENS_FLARES);
}

TEST(EffectsEndToEnd, ExportsOfTheEffectsSceneMatchTheWindow) {
  TempDir dir;  // outlives the server
  ServerOnOwnDisplay run;
  ASSERT_TRUE(run.x_started()) << "Xvfb did not start";
  yarl::YarlProgram p = cube_program(dir);
  export_scene(p.initial_code());
  uint16_t result = p.add(yarl::GLOBAL, yarl::make_ident(K_INTEGER), "result");
  // A window with one button whose action writes the exports: the PostScript
  // of the graphics viewport (1280 x 1024 units), the image as one tile of
  // 640 x 512 and as 2 x 2 tiles of 320 x 256, oversampled twice.
  uint32_t geometry = yarl::add_window_geometry(p, 1000, 900, 200, 80);
  menu_item button = yarl::placed_item(p, ITEM_BUTTON, K_STRING, 10, 10);
  p.code().push_string("Export").release();
  button.action_offset = p.code().offset();
  yarl::Code& a = p.code();
  a.push_string(dir.file("effects.ps")).push(1).push(1280).push(1024).push(2).push(0).push(0).op(SAVE_POSTSCRIPT);
  a.assign(yarl::GLOBAL, result);
  auto save_image = [&](const std::vector<std::string>& names, int width, int height, int across) {
    for (const std::string& n : names) a.push_string(n);
    a.push(int32_t(names.size())).push(1).push(1);
    for (int32_t v : {width, height, across, across, 72, 72}) a.push(v);
    for (int32_t v : {1, 2, 0, 0}) a.push(v);
    a.op(SAVE_IMAGE).assign(yarl::GLOBAL, result);
  };
  save_image({dir.file("one.tif")}, 640, 512, 1);
  save_image({dir.file("q0.tif"), dir.file("q1.tif"), dir.file("q2.tif"), dir.file("q3.tif")}, 320, 256, 2);
  a.release();
  yarl::add_shown_window(p, "Export", button, geometry);
  ASSERT_TRUE(p.write(dir.file("app.b")));
  ASSERT_TRUE(run.start(dir.file("app.b"), dir));

  // The window with its cube, shadow and flares at rest.
  int x0 = 0, row0 = 0;
  std::unique_ptr<Screenshot> window;
  std::string last = "no screenshot";
  bool shown = poll_screen(run.display(), 60s, [&](const Screenshot& s) {
    if (!run.graphics_origin(&x0, &row0)) return false;
    int shadow = brightness(s, x0, row0, -1.1, 0), far_left = brightness(s, x0, row0, -2.5, 0);
    last = "shadow " + std::to_string(shadow) + ", far left " + std::to_string(far_left);
    return far_left > 600 && shadow < far_left / 2;
  });
  ASSERT_TRUE(shown) << last;
  ASSERT_TRUE(rested_screen(run.display(), 60s, &window)) << "the window rests";

  // Press the button, then wait for the last export to be whole.
  EXPECT_TRUE(gui3d_session::xdotool(run.display_name(), "mousemove 1030 925 click 1"));
  bool written = poll_screen(run.display(), 60s, [&](const Screenshot&) {
    return read_file(dir.file("q3.tif")).size() > 1000 && read_file(dir.file("effects.ps")).size() > 1000;
  });
  ASSERT_TRUE(written) << "the exports";

  // The PostScript renders at once and whole; the floor keeps its plain
  // colour where the window shows the shadow and the flares, and equals the
  // window where it shows no effect.
  Rendering ps = render(dir.file("effects.ps"), dir.file("effects.ppm"), 1280, 1024);
  ASSERT_EQ(ps.status, 0) << ps.log;
  EXPECT_EQ(ps.log.find("Error"), std::string::npos) << ps.log;
  EXPECT_LT(ps.seconds, 60) << "ghostscript was stuck on the export";
  ASSERT_EQ(ps.width, 1280);
  auto ps_rgb = [&](double x, double y) {
    int px, row;
    place(x, y, &px, &row);
    return ps.at(px, row);
  };
  auto ps_at = [&](double x, double y) {
    Rgb c = ps_rgb(x, y);
    return c.r + c.g + c.b;
  };
  int plain = ps_at(2, 1.5);
  EXPECT_NEAR(plain, brightness(*window, x0, row0, 2, 1.5), 6) << "the floor away from every effect";
  EXPECT_NEAR(ps_at(-1.1, 0), plain, 6) << "no black shadow";
  // The flare of type 1: spark and ring at the light, its disc at normalised
  // 0.875 - 1.2 on the floor.
  EXPECT_NEAR(ps_at(-1.3, 0.2), plain, 6) << "no opaque square at the flare's disc";
  EXPECT_EQ(ps_rgb(3.5, 0.41), (Rgb{0, 0, 255})) << "nor at its ring, over the background";
  EXPECT_NE(window->at(x0 + 600, row0 + 671), (Rgb{0, 0, 255})) << "where the window shows the ring";

  // The tiles stitched equal the one tile, flares included.
  Image one = read_tiff(dir.file("one.tif"));
  ASSERT_EQ(one.width, 640);
  size_t off = 0;
  for (int row = 0; row < 2; ++row)
    for (int column = 0; column < 2; ++column) {
      Image q = read_tiff(dir.file("q" + std::to_string(row * 2 + column) + ".tif"));
      ASSERT_EQ(q.width, 320);
      for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 320; ++x) {
          Rgb a = q.at(x, y), b = one.at(column * 320 + x, row * 256 + y);
          off += std::abs(a.r - b.r) > 8 || std::abs(a.g - b.g) > 8 || std::abs(a.b - b.b) > 8;
        }
    }
  EXPECT_LT(off, size_t(640 * 512 / 1000)) << off << " pixels differ";
  // The one tile is the window at half size: the flare's glow at the light.
  int px, row;
  place(3.5, 0, &px, &row);
  Rgb glow = one.at(px / 2, row / 2), seen = window->at(x0 + px, row0 + row);
  EXPECT_NEAR(glow.r + glow.g + glow.b, seen.r + seen.g + seen.b, 60) << "the flare where the window shows it";

  const RunResult& finished = run.finish();
  EXPECT_FALSE(finished.timed_out);
  EXPECT_EQ(finished.err.find("rror"), std::string::npos) << finished.err;
}
#endif

}  // namespace
