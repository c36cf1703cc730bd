// The drawing end to end: the real server, on an X server of the test's own,
// runs a YARL program that sets a light and a clip plane and starts an
// application, whose command stream through the pipe sets up three views and
// a lit shell; the screen's pixels are read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "platform/files.h"
#include "scene/image_io.h"
#include "runtime/widget_builders.h"
#include "scene/materials.h"
#include "tests/scene/scene_stream.h"
#include "tests/support/feed_app.h"
#include "tests/support/own_x_server.h"

#ifndef _WIN32
#include <X11/extensions/XTest.h>
#include <sys/stat.h>
#endif

namespace {

using namespace scene_stream;
using namespace std::chrono_literals;

constexpr uint8_t SET_LIGHT = 103, GL_SET_CLIPPLANE = 173;
constexpr int32_t LIGHT0 = 0x4000, CLIP_PLANE0 = 0x3000;

yarl::Code& reals(yarl::Code& c, std::initializer_list<float> values) {
  for (float f : values) c.push_long(std::bit_cast<uint32_t>(f));
  return c;
}

// Light 0 on with a white diffuse colour; its initial position is the
// direction +z, toward every camera.
void white_light(yarl::Code& c) {
  c.push(LIGHT0).push(1).op(SET_LIGHT).u16(uint16_t(-1));
  reals(c.push(LIGHT0), {1, 1, 1, 1}).op(SET_LIGHT).u16(4609);
}

// The light, and clip plane 0 through x = 0.5 keeping x > 0.5.
void light_and_plane(yarl::Code& c) {
  white_light(c);
  reals(c.push(CLIP_PLANE0).push(1), {0.5f, 0, 0}).push(3);
  reals(c, {1, 0, 0}).push(3).op(GL_SET_CLIPPLANE).u8(1);
}

// A view: its corners in tek units and a parallel camera looking from +z at
// `ref` with `up` in the xy plane, showing `window` model units across.
struct View {
  int number;
  long x1, y1, x2, y2;
  double ref_x, ref_y;
  double up_x, up_y;
  double window;
  // Screen pixel (x, row from the top) of a model point in the plane z = 0.
  void place(double mx, double my, double* x, double* row) const {
    double pixels_per_unit = (x2 - x1) * 0.3125 / window;
    double dx = mx - ref_x, dy = my - ref_y;
    // Looking along -z: right = forward × up = (up_y, -up_x).
    double right = dx * up_y - dy * up_x, up = dx * up_x + dy * up_y;
    *x = (x1 + x2) / 2.0 * 0.3125 + right * pixels_per_unit;
    *row = 1024 - (y1 + y2) / 2.0 * 0.3125 - up * pixels_per_unit;
  }
};

long milli(double v) { return std::lround(v * 1000); }

// RC, RV and UV of a view; the vectors of UV are sums of the ones sent.
std::string set_view(const View& v) {
  std::string s = cmd("RC") + i(v.number) + tek::set_coor_mode(1, 6) + cmd("RV") + ints({v.x1, v.y1, v.x2, v.y2});
  long rx = milli(v.ref_x), ry = milli(v.ref_y), ux = milli(v.up_x), uy = milli(v.up_y);
  s += tek::set_coor_mode(2, 6) + cmd("UV") + i(3) + ints({rx, ry, 0, -rx, -ry, -1, ux, uy, 1});
  s += i(2) + ints({milli(v.window), milli(v.window)}) + tek::point(2, {0, 0, -1000}) + i(1) + i(0);
  return s;
}

// View 1, the current one, at the bottom left shows 4 units around the
// origin; view 2 at the bottom right 8 units around (0.5, 0.5), turned so
// that +x is up; view 3 at the top left 4 units around (0.5, 0).
const View VIEW1 = {1, 0, 0, 2047, 2047, 0, 0, 0, 1, 4};
const View VIEW2 = {2, 2048, 0, 4095, 2047, 0.5, 0.5, 1, 0, 8};
const View VIEW3 = {3, 0, 2100, 1176, 3276, 0.5, 0, 0, 1, 4};
const std::vector<const View*> ALL_VIEWS = {&VIEW1, &VIEW2, &VIEW3};

const Rgb BLUE = {0, 0, 255}, BLACK = {0, 0, 0};
const float DIFFUSE[3] = {0.8f, 0.2f, 0.1f};
// Light 0 shines along the normals: the diffuse term is the material's
// colour, and the only one (no ambient light, no specular or emission).
const Rgb LIT = {int(std::lround(255 * DIFFUSE[0])), int(std::lround(255 * DIFFUSE[1])),
                 int(std::lround(255 * DIFFUSE[2]))};

// Material 1: the diffuse colour; no ambient, specular or emission.
std::string material() {
  std::string s = cmd("CM") + i(1) + ints({0, 0, 0, 0, 0, 1, 0}) + ints({1, 2, 1});
  s += r(0) + r(0) + r(0) + r(1) + r(DIFFUSE[0]) + r(DIFFUSE[1]) + r(DIFFUSE[2]) + r(1) + r(10);
  s += r(0) + r(0) + r(0) + r(1) + r(0) + r(0) + r(0) + r(1);  // specular, emission
  s += r(0) + r(0) + r(0) + r(0) + r(1);
  for (int k = 0; k < 4; ++k) s += tek::string_param("");
  return s;
}

// Segment n: a square in z = 0 from (x0, y0) to (x1, y1) in material 1,
// normals toward +z.
std::string square(long n, double x0, double y0, double x1, double y1) {
  std::vector<Triple> points = {{milli(x0), milli(y0), 0}, {milli(x1), milli(y0), 0},
                                {milli(x0), milli(y1), 0}, {milli(x1), milli(y1), 0}};
  std::vector<Triple> normals(4, Triple{0, 0, 1000});
  return so(n) + cmd("TO") + i(1) + ut(points, normals, {}, {1, 4, 0, 2, 1, 3}) + sc();
}

// The shell of the tests: x from 0.25 to 0.75, y from -0.25 to 0.25.
constexpr double X0 = 0.25, X1 = 0.75, Y0 = -0.25, Y1 = 0.25;

// Blue background, the views (view 1 current), the material and the shell's segments.
std::string scene(const std::string& segments) {
  return cmd("TM") + ints({1, 0, 0}) + cmd("TG") + ints({1, 4, 0, 0, 0, 100}) + set_view(VIEW2) +
         set_view(VIEW3) + set_view(VIEW1) + material() + segments + cmd("SU");
}

struct Sample {
  std::string what;
  int x, row;
  Rgb expected;
};

// Samples at fractions (u, v) of the shell's extent, in the given views.
void add_samples(std::vector<Sample>* samples, const std::string& what, double u, double v, Rgb expected,
                 const std::vector<const View*>& views = ALL_VIEWS) {
  for (const View* view : views) {
    double x, row;
    view->place(X0 + u * (X1 - X0), Y0 + v * (Y1 - Y0), &x, &row);
    samples->push_back({what + " in view " + std::to_string(view->number), int(std::lround(x)),
                        int(std::lround(row)), expected});
  }
}

bool near(const Rgb& a, const Rgb& b) {
  return std::abs(a.r - b.r) <= 3 && std::abs(a.g - b.g) <= 3 && std::abs(a.b - b.b) <= 3;
}

// The samples that differ, one a line, with the graphics window's client
// area at (x0, row0) of the screen; empty when the picture is right.
std::string mismatches(const Screenshot& s, int x0, int row0, const std::vector<Sample>& samples) {
  std::string out;
  for (const Sample& p : samples) {
    int x = x0 + p.x, row = row0 + p.row;
    std::string where = p.what + " at " + std::to_string(x) + ", " + std::to_string(row);
    if (x < 0 || x >= s.width() || row < 0 || row >= s.height()) {
      out += where + ": off the screen\n";
      continue;
    }
    Rgb c = s.at(x, row);
    if (!near(c, p.expected)) out += where + ": " + to_string(c) + ", expected " + to_string(p.expected) + "\n";
  }
  return out;
}

// One server run: the YARL program starts feed_app, which sends the stream files.
class EndToEnd : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(run_.x_started()) << "Xvfb did not start"; }
  // Starts the server with feed_app's words (files of the test's folder);
  // `yarl_code` adds to the program's initial code.
  // `env` adds NAME=value entries to the server's environment.
  // `program_code` adds to the program itself.
  void start(std::initializer_list<std::string> app_words, const std::function<void(yarl::Code&)>& yarl_code,
             const std::vector<std::string>& env = {},
             const std::function<void(yarl::YarlProgram&)>& program_code = {}) {
    std::string command = feed_command({});
    for (const std::string& w : app_words) command += " " + (w[0] == '-' ? w : dir_.file(w));
    yarl::YarlProgram p = program_starting(command);
    if (yarl_code) yarl_code(p.initial_code());
    if (program_code) program_code(p);
    ASSERT_TRUE(p.write(dir_.file("app.b")));
    ASSERT_TRUE(run_.start(dir_.file("app.b"), dir_, 180, {}, env));
  }
  // Polls until the samples show, for at most a minute (a loaded machine);
  // returns the mismatches of the last screenshot.
  std::string wait_for(const std::vector<Sample>& samples) {
    std::string last = "no screenshot\n";
    poll_screen(run_.display(), 60s, [&](const Screenshot& s) {
      int x0, row0;
      last = run_.graphics_origin(&x0, &row0) ? mismatches(s, x0, row0, samples) : "no graphics window\n";
      return last.empty();
    });
    return last;
  }
  // Stops the X server; the server ends with it, without a message about
  // the stream or the YARL program.
  void TearDown() override {
    const RunResult& result = run_.finish();
    EXPECT_FALSE(result.timed_out) << "the server ends with its display";
    for (const char* fault : {"rror", "not supported"})
      EXPECT_EQ(result.err.find(fault), std::string::npos) << result.err;
  }
  TempDir dir_;
  ServerOnOwnDisplay run_;
};

struct LightCase {
  const char* name;
  void (*yarl_code)(yarl::Code&);
  Rgb inside;
};

void PrintTo(const LightCase& c, std::ostream* os) { *os << c.name; }

class LitShell : public EndToEnd, public testing::WithParamInterface<LightCase> {};

TEST_P(LitShell, HasItsComputedColourWhereEachViewsCameraPutsIt) {
  write_file(dir_.file("scene.bin"), scene(square(1, X0, Y0, X1, Y1)));
  std::vector<Sample> samples;
  add_samples(&samples, "centre", 0.5, 0.5, GetParam().inside);
  add_samples(&samples, "near a corner", 0.1, 0.9, GetParam().inside);
  add_samples(&samples, "left of the shell", -0.5, 0.5, BLUE);
  add_samples(&samples, "right of the shell", 1.5, 0.5, BLUE);
  add_samples(&samples, "above the shell", 0.5, 1.5, BLUE);
  add_samples(&samples, "below the shell", 0.5, -0.5, BLUE);
  ASSERT_NO_FATAL_FAILURE(start({"scene.bin"}, GetParam().yarl_code));
  EXPECT_EQ(wait_for(samples), "");
}

INSTANTIATE_TEST_SUITE_P(Light, LitShell,
                         testing::Values(LightCase{"on", white_light, LIT}, LightCase{"off", nullptr, BLACK}),
                         [](const testing::TestParamInfo<LightCase>& info) { return info.param.name; });

TEST_F(EndToEnd, ClipPlaneRemovesTheHalfBeyondItInTheCurrentViewOnly) {
  write_file(dir_.file("scene.bin"), scene(square(1, X0, Y0, X1, Y1)));
  // A second segment, sent once the first picture is right, asks for a
  // second repaint: the planes' equations are loaded by then.
  write_file(dir_.file("more.bin"), square(2, 1.2, -1.6, 1.6, -1.2));
  std::vector<Sample> samples;
  add_samples(&samples, "kept half", 0.75, 0.5, LIT);
  add_samples(&samples, "kept corner", 0.9, 0.1, LIT);
  add_samples(&samples, "removed half", 0.25, 0.5, BLUE, {&VIEW1});
  add_samples(&samples, "removed corner", 0.1, 0.9, BLUE, {&VIEW1});
  // The other views are drawn without the planes, whichever comes first.
  add_samples(&samples, "uncut half", 0.25, 0.5, LIT, {&VIEW2, &VIEW3});
  add_samples(&samples, "uncut corner", 0.1, 0.9, LIT, {&VIEW2, &VIEW3});
  ASSERT_NO_FATAL_FAILURE(start({"scene.bin", "-w", "go", "more.bin"}, light_and_plane));
  ASSERT_EQ(wait_for(samples), "");
  write_file(dir_.file("go"), "");
  add_samples(&samples, "second segment", 2.3, -2.3, LIT, {&VIEW1});  // model (1.4, -1.4)
  EXPECT_EQ(wait_for(samples), "");
}

TEST_F(EndToEnd, SegmentMadeInvisibleByTheApplicationDisappears) {
  // Segment 1 the left half of the shell, segment 2 the right half; once the
  // test has seen both, the application hides segment 1.
  write_file(dir_.file("scene.bin"), scene(square(1, X0, Y0, 0.5, Y1) + square(2, 0.5, Y0, X1, Y1)));
  write_file(dir_.file("hide.bin"), cmd("SV") + i(1) + i(0));
  std::vector<Sample> both, right_only;
  add_samples(&both, "segment 1", 0.25, 0.5, LIT);
  add_samples(&both, "segment 2", 0.75, 0.5, LIT);
  add_samples(&right_only, "hidden segment 1", 0.25, 0.5, BLUE);
  add_samples(&right_only, "segment 2", 0.75, 0.5, LIT);
  ASSERT_NO_FATAL_FAILURE(start({"scene.bin", "-w", "go", "hide.bin"}, white_light));
  ASSERT_EQ(wait_for(both), "");
  write_file(dir_.file("go"), "");
  EXPECT_EQ(wait_for(right_only), "");
}

// ---- A lit facet tree whose strip runs through its points in order ----

// Segment n: a strip of two rows over the shell's extent, five columns whose
// normals turn about y from -50 to +50 degrees, so the lit colour changes
// along x. `in_order` sends the points in strip order (the list 0, 1, ...);
// else they are sent last first and the list names them backwards: the same
// triangles through the same vertices.
std::string turned_strip(long n, bool in_order) {
  std::vector<Triple> points, normals;
  for (int c = 0; c < 5; ++c) {
    double angle = (c - 2) * 25 * 3.14159265358979 / 180;
    for (double y : {Y0, Y1}) {
      points.push_back({milli(X0 + c * (X1 - X0) / 4), milli(y), 0});
      normals.push_back({milli(std::sin(angle)), 0, milli(std::cos(angle))});
    }
  }
  std::vector<long> list = {1, long(points.size())};
  for (long k = 0; k < long(points.size()); ++k) list.push_back(in_order ? k : long(points.size()) - 1 - k);
  if (!in_order) {
    std::reverse(points.begin(), points.end());
    std::reverse(normals.begin(), normals.end());
  }
  return so(n) + cmd("TO") + i(1) + ut(points, normals, {}, list) + sc();
}

// The strip sent in point order is drawn first; then the application hides
// it and sends the same strip with its points backwards and a square far
// off: once the square shows and the screen rests, the strip's pixels are
// those of the first picture, in every view.
TEST_F(EndToEnd, ALitStripInPointOrderLooksAsTheSameStripThroughAnIndexList) {
  write_file(dir_.file("scene.bin"), scene(turned_strip(1, true)));
  write_file(dir_.file("more.bin"), cmd("SV") + i(1) + i(0) + turned_strip(2, false) + square(3, 1.2, -1.6, 1.6, -1.2));
  std::vector<Sample> first, second;
  add_samples(&first, "strip", 0.5, 0.5, LIT);  // the middle column's normal is +z
  add_samples(&first, "beside", 1.5, 0.5, BLUE);
  second = first;
  add_samples(&second, "square", 2.3, -2.3, LIT, {&VIEW1});  // model (1.4, -1.4)
  ASSERT_NO_FATAL_FAILURE(start({"scene.bin", "-w", "go", "more.bin"}, white_light));
  ASSERT_EQ(wait_for(first), "");
  std::unique_ptr<Screenshot> in_order, listed;
  ASSERT_TRUE(rested_screen(run_.display(), 60s, &in_order));
  write_file(dir_.file("go"), "");
  ASSERT_EQ(wait_for(second), "");
  ASSERT_TRUE(rested_screen(run_.display(), 60s, &listed));
  int x0, row0;
  ASSERT_TRUE(run_.graphics_origin(&x0, &row0));
  for (const View* view : ALL_VIEWS) {
    // The strip's screen box and a margin of four pixels, in this view.
    double xa, ra, xb, rb;
    view->place(X0, Y0, &xa, &ra);
    view->place(X1, Y1, &xb, &rb);
    int left = int(std::min(xa, xb)) - 4, right = int(std::max(xa, xb)) + 4;
    int top = int(std::min(ra, rb)) - 4, bottom = int(std::max(ra, rb)) + 4;
    int differing = 0, shaded = 0;
    for (int row = row0 + top; row <= row0 + bottom; ++row)
      for (int x = x0 + left; x <= x0 + right; ++x) {
        Rgb a = in_order->at(x, row), b = listed->at(x, row);
        differing += a.r != b.r || a.g != b.g || a.b != b.b;
        shaded += a.r > 0 && a.r < LIT.r - 20 && a.b != 255;
      }
    EXPECT_EQ(differing, 0) << "view " << view->number;
    EXPECT_GT(shaded, 100) << "view " << view->number << ": the turned normals darken the strip's ends";
  }
}

#ifndef _WIN32
// A button showing `text` whose action starts at the code's end, for the caller.
menu_item action_button(yarl::YarlProgram& p, const char* text) {
  menu_item button = yarl::make_item(ITEM_BUTTON);
  button.value_kind = K_STRING;
  button.flags |= ITEM_HAS_ACTION;
  button.code_offset = p.code().offset();
  p.code().push_string(text).release();
  button.action_offset = p.code().offset();
  return button;
}

// The dialog "reload" at the screen's top right, beside the views, whose one
// button saves the scene as the display file `file`, reads it back and hides
// the dialog.
void a_reload_button(yarl::YarlProgram& p, const std::string& file) {
  constexpr uint8_t READ_DF = 78, SAVE_DF = 81, SET_WIN_ATTR = 196, VISIBLE = 84;
  uint16_t result = p.add(yarl::GLOBAL, yarl::make_ident(K_INTEGER), "result");
  uint16_t stamp = p.add(yarl::GLOBAL, yarl::make_ident(K_INTEGER), "stamp");
  uint16_t options = p.add(yarl::GLOBAL, yarl::make_ident(K_INTEGER), "options");
  const uint16_t window = p.next_index(yarl::GLOBAL);  // the dialog's, added last
  menu_item button = action_button(p, "Reload");
  yarl::Code& c = p.code();
  c.push_string(file).push(5).op(SAVE_DF).u8(K_STRING).assign(yarl::GLOBAL, result);
  c.push_string(file).op(READ_DF).ref_long(yarl::GLOBAL, stamp).ref_long(yarl::GLOBAL, options);
  c.assign(yarl::GLOBAL, result);
  c.push(0).op(SET_WIN_ATTR).ref(yarl::GLOBAL, window).u8(VISIBLE).release();
  EXPECT_EQ(yarl::add_shown_window(p, "reload", button, yarl::add_window_geometry(p, 1100, 10, 120, 40)), window);
}

// The lit strip of turned normals, drawn from the stream, is saved as a
// display file and read back by the server (the dialog's button): the
// strip's pixels are those the stream drew, in every view. Its normals are
// kept as the file keeps them, so the two draw alike to the bit. A thick
// line of palette colours, which display files do not keep, shows that the
// picture was drawn anew.
TEST_F(EndToEnd, ALitStripFromTheStreamLooksAsTheSameStripReadBackFromTheFileItSaved) {
  const std::string line = so(2) + cmd("MW") + i(9) + cmd("LC") + i(2) +
                           deltas({{milli(1.2), milli(-1.4), 0}, {milli(1.6), milli(-1.4), 0}}) + i(2) + r(3) + r(3) +
                           sc();
  write_file(dir_.file("scene.bin"), scene(turned_strip(1, true) + line));
  std::vector<Sample> samples;
  add_samples(&samples, "strip", 0.5, 0.5, LIT);
  add_samples(&samples, "beside", 1.5, 0.5, BLUE);
  std::vector<Sample> line_gone;
  add_samples(&line_gone, "the line", 2.3, -2.3, BLUE, {&VIEW1});  // model (1.4, -1.4)
  ASSERT_NO_FATAL_FAILURE(start({"scene.bin"}, white_light, {},
                                [&](yarl::YarlProgram& p) { a_reload_button(p, dir_.file("strip.df")); }));
  ASSERT_EQ(wait_for(samples), "");
  std::unique_ptr<Screenshot> streamed, reloaded;
  ASSERT_TRUE(rested_screen(run_.display(), 60s, &streamed));
  int x0, row0;
  ASSERT_TRUE(run_.graphics_origin(&x0, &row0));
  ASSERT_NE(mismatches(*streamed, x0, row0, line_gone), "") << "the line is drawn from the stream";
  // The dialog is raised over the graphics window, which covers the screen,
  // and its button clicked until the dialog hides.
  Display* d = run_.display();
  auto reload_dialog = [&]() -> std::optional<TopLevel> {
    for (const TopLevel& t : viewable_top_levels(d))
      if (t.name == "reload") return t;
    return std::nullopt;
  };
  ASSERT_TRUE(reload_dialog()) << "no dialog \"reload\"";
  ASSERT_TRUE(poll_screen(d, 60s, [&](const Screenshot&) {
    std::optional<TopLevel> t = reload_dialog();
    if (!t) return true;
    XRaiseWindow(d, t->window);
    XTestFakeMotionEvent(d, DefaultScreen(d), t->attributes.x + 40, t->attributes.y + 12, 0);
    XSync(d, False);
    XTestFakeButtonEvent(d, 1, True, 0);
    XSync(d, False);
    XTestFakeButtonEvent(d, 1, False, 0);
    XSync(d, False);
    return false;
  })) << "the dialog's button saved, read and hid nothing";
  EXPECT_GT(read_file(dir_.file("strip.df")).size(), 0u);
  ASSERT_EQ(wait_for(line_gone), "") << "the scene read back is drawn";
  ASSERT_EQ(wait_for(samples), "");
  ASSERT_TRUE(rested_screen(d, 60s, &reloaded));
  for (const View* view : ALL_VIEWS) {
    double xa, ra, xb, rb;
    view->place(X0, Y0, &xa, &ra);
    view->place(X1, Y1, &xb, &rb);
    int differing = 0, shaded = 0;
    for (int row = row0 + int(std::min(ra, rb)) - 4; row <= row0 + int(std::max(ra, rb)) + 4; ++row)
      for (int x = x0 + int(std::min(xa, xb)) - 4; x <= x0 + int(std::max(xa, xb)) + 4; ++x) {
        Rgb a = streamed->at(x, row), b = reloaded->at(x, row);
        differing += a.r != b.r || a.g != b.g || a.b != b.b;
        shaded += a.r > 0 && a.r < LIT.r - 20 && a.b != 255;
      }
    EXPECT_EQ(differing, 0) << "view " << view->number;
    EXPECT_GT(shaded, 100) << "view " << view->number << ": the turned normals darken the strip's ends";
  }
}
#endif

// ---- Textures along the path the server's environment gives ----

const Rgb GREEN = {0, 255, 0};

// Material 1 with the texture `file`, shown as it is (texture mode 3).
std::string textured_material(const std::string& file) {
  std::string s = cmd("CM") + i(1) + ints({0, 1, 0, 0, 0, 1, 0}) + ints({1, 3, 1});
  for (int k = 0; k < 17; ++k) s += r(1);  // colours and shininess
  s += r(0) + r(0) + r(0) + r(0) + r(1);
  return s + tek::string_param("") + tek::string_param(file) + tek::string_param("") + tek::string_param("");
}

// The shell's square with texture coordinates over the whole texture.
std::string textured_square() {
  std::vector<Triple> points = {{milli(X0), milli(Y0), 0}, {milli(X1), milli(Y0), 0},
                                {milli(X0), milli(Y1), 0}, {milli(X1), milli(Y1), 0}};
  std::vector<Triple> normals(4, Triple{0, 0, 1000});
  std::vector<std::array<long, 2>> texture = {{0, 0}, {1000000, 0}, {0, 1000000}, {1000000, 1000000}};
  return so(1) + cmd("TO") + i(1) + ut(points, normals, texture, {1, 4, 0, 2, 1, 3}) + sc();
}

// Textures are drawn once the program enables them.
void enable_textures(yarl::Code& c) {
  constexpr uint8_t SET_DISPLAY_OPTION = 192;
  constexpr uint16_t ENABLE_TEXTURES = 9;
  c.push(1).op(SET_DISPLAY_OPTION).u16(ENABLE_TEXTURES);
}

std::string textured_scene(const std::string& file) {
  return cmd("TM") + ints({1, 0, 0}) + cmd("TG") + ints({1, 4, 0, 0, 0, 100}) + set_view(VIEW2) + set_view(VIEW3) +
         set_view(VIEW1) + textured_material(file) + textured_square() + cmd("SU");
}

class TexturePath : public EndToEnd {
 protected:
  // Folders "empty" and "textures", the latter with an 8 × 8 green TIFF.
  void SetUp() override {
    EndToEnd::SetUp();
    ASSERT_TRUE(make_folder(dir_.file("empty").c_str()));
    ASSERT_TRUE(make_folder(dir_.file("textures").c_str()));
    ImageIO green(IMAGE_TIFF, GL_RGB, 8, 8, 0, dir_.file("textures/green.tif").c_str(), true, 72, 72);
    ASSERT_TRUE(green.ok);
    const uint8_t row[24] = {0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0};
    for (uint32_t y = 0; y < 8; ++y) ASSERT_FALSE(green.write_scanline(y, row));
    ASSERT_FALSE(green.finish_write());
  }
  std::string path_variable() const {
    return "QOBTEXTUREPATH=" + dir_.file("empty") + TEXTURE_PATH_SEPARATOR + dir_.file("textures");
  }
};

TEST_F(TexturePath, ATextureAlongThePathIsShown) {
  write_file(dir_.file("scene.bin"), textured_scene("green.tif"));
  std::vector<Sample> samples;
  add_samples(&samples, "centre", 0.5, 0.5, GREEN);
  add_samples(&samples, "near a corner", 0.1, 0.9, GREEN);
  add_samples(&samples, "beside", 1.5, 0.5, BLUE);
  ASSERT_NO_FATAL_FAILURE(start({"scene.bin"}, enable_textures, {path_variable()}));
  EXPECT_EQ(wait_for(samples), "");
}

TEST_F(TexturePath, ATextureFoundNowhereIsNamedInPredefined105) {
  write_file(dir_.file("scene.bin"), textured_scene("missing.tif"));
  // The program reports predefined 105 to the application when it changes.
  auto report_missing = [](yarl::YarlProgram& p) {
    constexpr uint8_t WHEN_CHANGED = 143, REPORT_ASCII = 141;
    constexpr uint16_t TEXTURE_NOT_FOUND = 105;
    yarl::Code& c = p.code();
    yarl::Label watch = c.label(), after = c.label();
    c.bind(watch).op(WHEN_CHANGED).ref(yarl::GLOBAL, TEXTURE_NOT_FOUND).target(after);
    c.push(0).push_var(yarl::GLOBAL, TEXTURE_NOT_FOUND).push(K_STRING).op(REPORT_ASCII).release();
    c.bind(after).release();
    p.initial_code().jump(watch);
  };
  ASSERT_NO_FATAL_FAILURE(start({"scene.bin", "-o", "reports"}, enable_textures, {path_variable()}, report_missing));
  std::string reports;
  for (auto until = std::chrono::steady_clock::now() + 60s;
       reports.find("missing.tif") == std::string::npos && std::chrono::steady_clock::now() < until;
       std::this_thread::sleep_for(50ms))
    reports = read_file(dir_.file("reports"));
  EXPECT_EQ(reports, "missing.tif");
}

// What lies in the path's first folder under the texture's name: a folder,
// or (POSIX only) a FIFO, which would block the open of a reader.
struct Obstacle {
  const char* name;
  bool (*make)(const std::string& path);
};

void PrintTo(const Obstacle& o, std::ostream* os) { *os << o.name; }

std::vector<Obstacle> obstacles() {
  std::vector<Obstacle> all = {{"folder", [](const std::string& path) { return make_folder(path.c_str()); }}};
#ifndef _WIN32
  all.push_back({"fifo", [](const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }});
#endif
  return all;
}

// A 100 ms timer whose every tick reports "t" to the application.
void ticking_timer(yarl::YarlProgram& p) {
  constexpr uint8_t WHEN_CHANGED = 143, REPORT_ASCII = 141;
  constexpr uint16_t TIMER_0_PERIOD = 40, TIMER_0_COUNT = 50;
  yarl::Code& c = p.code();
  yarl::Label watch = c.label(), after = c.label();
  c.bind(watch).op(WHEN_CHANGED).ref(yarl::GLOBAL, TIMER_0_COUNT).target(after);
  c.push(0).push_string("t").push(K_STRING).op(REPORT_ASCII).release();
  c.bind(after).push(100).assign(yarl::GLOBAL, TIMER_0_PERIOD).release();
  p.initial_code().jump(watch);
}

// The environment box around the shell, its floor alone shown, unlit, 6
// units wide at z = -1 below the shell, with the texture `file`.
void floor_with_texture(yarl::Code& c, const std::string& file) {
  constexpr uint8_t SET_ENVIRONMENT = 168;
  c.push(1);
  for (int side = 0; side < 6; ++side) c.push(side == 0);
  c.push(6);
  reals(c, {0, 0, -1}).push(3);
  reals(c, {6, 6, 6}).push(3);
  reals(c, {0, 0, 0, 0, 0, 0}).push(6);
  for (int side = 0; side < 6; ++side) c.push(0);  // get_shadow
  c.push(6);
  for (int side = 0; side < 6; ++side) c.push(0);  // get_light
  c.push(6);
  for (int k = 0; k < 12; ++k) reals(c, {1});
  c.push(12);
  for (int side = 0; side < 6; ++side) c.push_string(side == 0 ? file : "");
  c.push(6);
  c.push(0);  // no culling
  c.op(SET_ENVIRONMENT);
}

// The texture's name in the first folder is taken by something that is not a
// regular file; the green TIFF lies in the second.
class TexturePastAnObstacle : public TexturePath, public testing::WithParamInterface<Obstacle> {
 protected:
  void SetUp() override {
    TexturePath::SetUp();
    ASSERT_TRUE(GetParam().make(dir_.file("empty/green.tif"))) << GetParam().name;
  }
  // Empty when the timer's reports grow by `ticks` within a minute from now.
  std::string timer_ticks(size_t ticks) {
    size_t from = read_file(dir_.file("reports")).size(), now = from;
    for (auto until = std::chrono::steady_clock::now() + 60s;
         now < from + ticks && std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(50ms))
      now = read_file(dir_.file("reports")).size();
    return now >= from + ticks ? "" : "the timer ticked " + std::to_string(now - from) + " times in a minute";
  }
};

TEST_P(TexturePastAnObstacle, AMaterialsTextureIsShownAndTheTimerTicks) {
  write_file(dir_.file("scene.bin"), textured_scene("green.tif"));
  std::vector<Sample> samples;
  add_samples(&samples, "centre", 0.5, 0.5, GREEN);
  add_samples(&samples, "beside", 1.5, 0.5, BLUE);
  ASSERT_NO_FATAL_FAILURE(start({"scene.bin", "-o", "reports"}, enable_textures, {path_variable()}, ticking_timer));
  EXPECT_EQ(wait_for(samples), "");
  EXPECT_EQ(timer_ticks(5), "");
}

TEST_P(TexturePastAnObstacle, AnEnvironmentSidesTextureIsShownAndTheTimerTicks) {
  write_file(dir_.file("scene.bin"), scene(square(1, X0, Y0, X1, Y1)));
  std::vector<Sample> samples;
  add_samples(&samples, "the shell", 0.5, 0.5, BLACK);  // no light
  add_samples(&samples, "the floor beside it", 1.5, 0.5, GREEN);
  add_samples(&samples, "the floor below it", 0.5, -1.5, GREEN);
  ASSERT_NO_FATAL_FAILURE(start({"scene.bin", "-o", "reports"},
                                [](yarl::Code& c) { floor_with_texture(c, "green.tif"); }, {path_variable()},
                                ticking_timer));
  EXPECT_EQ(wait_for(samples), "");
  EXPECT_EQ(timer_ticks(5), "");
}

INSTANTIATE_TEST_SUITE_P(InTheFirstFolder, TexturePastAnObstacle, testing::ValuesIn(obstacles()),
                         [](const testing::TestParamInfo<Obstacle>& info) { return info.param.name; });

#ifndef _WIN32
// ---- The graphics window's context, made when the window first needs it ----

// The graphics window hidden; the dialog "show", whose one button makes it visible.
void hidden_graphics_and_a_button(yarl::YarlProgram& p) {
  constexpr uint8_t SET_WIN_ATTR = 196, VISIBLE = 84;
  p.ident(yarl::GLOBAL, 1).flags1 &= uint8_t(~WINDOW_VISIBLE);
  menu_item button = action_button(p, "Show the graphics window");
  p.code().push(1).op(SET_WIN_ATTR).ref(yarl::GLOBAL, 1).u8(VISIBLE).release();
  yarl::add_shown_window(p, "show", button);
}

// The server with its graphics window hidden, every GLX context it makes
// logged by a preloaded library, one line each. Its stream ends with stray
// text, whose notice in the information window tells that the stream before
// it has been read.
class HiddenGraphicsWindow : public EndToEnd {
 protected:
  void start_hidden(std::initializer_list<std::string> app_words) {
    const char* asan = getenv("ASAN_OPTIONS");
    std::vector<std::string> env = {
        "LD_PRELOAD=" GLX_CONTEXT_LOG_LIBRARY, "GLX_CONTEXT_LOG=" + dir_.file("contexts"),
        // The preloaded library comes before the sanitizer's run-time.
        std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") + "verify_asan_link_order=0"};
    start(app_words, nullptr, env, hidden_graphics_and_a_button);
  }
  void TearDown() override {
    const RunResult& result = run_.finish();
    EXPECT_FALSE(result.timed_out) << "the server ends with its display";
    std::string err = result.err;
    const std::string notice = "Application error - unrecognized command text";
    for (size_t at; (at = err.find(notice)) != std::string::npos;) err.erase(at, notice.size());
    EXPECT_EQ(err.find("rror"), std::string::npos) << result.err;
  }
  int contexts() const {
    std::string log = read_file(dir_.file("contexts"));
    return int(std::count(log.begin(), log.end(), '\n'));
  }
  // The dialog "show" and the information window are on the screen.
  bool stream_read() {
    return poll_screen(run_.display(), 60s, [&](const Screenshot&) { return run_.shown_windows().size() >= 2; });
  }
  // Clicks the dialog's button, raised over the information window.
  bool show_graphics_window() {
    Display* d = run_.display();
    for (const TopLevel& t : viewable_top_levels(d)) {
      if (t.name != "show") continue;
      XRaiseWindow(d, t.window);
      XSync(d, False);
      int x = t.attributes.x + t.attributes.width / 2, y = t.attributes.y + t.attributes.height / 2;
      XTestFakeMotionEvent(d, DefaultScreen(d), x, y, 0);
      XTestFakeButtonEvent(d, 1, True, 0);
      XTestFakeButtonEvent(d, 1, False, 0);
      XSync(d, False);
      return true;
    }
    return false;
  }
};

TEST_F(HiddenGraphicsWindow, MakesItsContextOnlyWhenFirstShown) {
  write_file(dir_.file("text.bin"), "stray text\n");
  ASSERT_NO_FATAL_FAILURE(start_hidden({"text.bin"}));
  ASSERT_TRUE(stream_read()) << "no information window";
  const int before = contexts();
  ASSERT_TRUE(show_graphics_window());
  // Shown, the window is exposed and drawn: its context is made then, once.
  bool made = false;
  for (auto until = std::chrono::steady_clock::now() + 60s; !made && std::chrono::steady_clock::now() < until;
       std::this_thread::sleep_for(50ms))
    made = contexts() > before;
  EXPECT_TRUE(made) << before << " contexts made before the window was shown, none when it was";
  std::unique_ptr<Screenshot> shot;
  EXPECT_TRUE(rested_screen(run_.display(), 60s, &shot));
  EXPECT_EQ(contexts(), before + 1);
}

TEST_F(HiddenGraphicsWindow, ShowsTheSceneItsStreamSetUpWhileHidden) {
  write_file(dir_.file("scene.bin"), scene(square(1, X0, Y0, X1, Y1)) + "stray text\n");
  std::vector<Sample> samples;
  add_samples(&samples, "centre", 0.5, 0.5, BLACK);  // no light
  add_samples(&samples, "near a corner", 0.1, 0.9, BLACK);
  add_samples(&samples, "left of the shell", -0.5, 0.5, BLUE);
  add_samples(&samples, "above the shell", 0.5, 1.5, BLUE);
  ASSERT_NO_FATAL_FAILURE(start_hidden({"scene.bin"}));
  ASSERT_TRUE(stream_read()) << "no information window";
  ASSERT_TRUE(show_graphics_window());
  EXPECT_EQ(wait_for(samples), "");
}
#endif

}  // namespace
