// Dialog windows show the core cursor font's glyphs, never a cursor theme's:
// the real server starts with a theme of the test's own named in its
// environment, and the cursor the X server shows over its window is read
// through XFixes.
#include <gtest/gtest.h>  // before X11, whose macros clash with its names

#include <X11/Xlib.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/own_x_server.h"
#include "tests/support/runner.h"
#include "tests/support/yarl_writer.h"

namespace {

using namespace std::chrono_literals;

// An Xcursor file of one 32x32 green square, hot spot at its corner.
std::string themed_cursor_file() {
  std::vector<uint32_t> words = {0x72756358, 16, 0x10000, 1,       // "Xcur", header size, version, one entry
                                 0xfffd0002, 32, 28,                // the image's entry: type, size, position
                                 36, 0xfffd0002, 32, 1, 32, 32, 0, 0, 0};  // image header: 32x32, hot spot 0,0
  words.insert(words.end(), 32 * 32, 0xff00ff00);
  return std::string(reinterpret_cast<const char*>(words.data()), words.size() * sizeof(uint32_t));
}

struct Shown {
  int width = 0, height = 0, hot_x = 0, hot_y = 0;
  std::vector<unsigned long> pixels;
  bool operator==(const Shown&) const = default;
};

Shown shown(Display* d) {
  XSync(d, False);
  Shown s;
  XFixesCursorImage* image = XFixesGetCursorImage(d);
  if (image == nullptr) return s;
  s = {image->width, image->height, image->xhot, image->yhot, {}};
  s.pixels.assign(image->pixels, image->pixels + size_t(image->width) * image->height);
  XFree(image);
  return s;
}

// The toolkit's cursors: the core font's glyph numbers and the names a theme gives them.
constexpr struct {
  unsigned shape;
  const char* name;
} CURSORS[] = {{XC_bottom_left_corner, "bottom_left_corner"}, {XC_bottom_right_corner, "bottom_right_corner"},
               {XC_bottom_side, "bottom_side"}, {XC_double_arrow, "double_arrow"}, {XC_fleur, "fleur"},
               {XC_hand2, "hand2"}, {XC_left_ptr, "left_ptr"}, {XC_left_side, "left_side"},
               {XC_right_side, "right_side"}, {XC_xterm, "xterm"}, {XC_sb_h_double_arrow, "sb_h_double_arrow"},
               {XC_sb_v_double_arrow, "sb_v_double_arrow"}, {XC_top_left_corner, "top_left_corner"},
               {XC_top_right_corner, "top_right_corner"}, {XC_top_side, "top_side"}, {XC_watch, "watch"}};

// The core glyphs as the X server shows them over a window of the test's own
// at (x, y); the test's own Xlib finds no theme (see main's environment).
std::vector<Shown> core_glyphs(Display* d, int x, int y) {
  Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, 40, 40, 0, 0, 0);
  XSetWindowAttributes a{};
  a.override_redirect = True;
  XChangeWindowAttributes(d, w, CWOverrideRedirect, &a);
  XMapRaised(d, w);
  XWarpPointer(d, None, w, 0, 0, 0, 0, 20, 20);
  Font font = XLoadFont(d, "cursor");
  XColor black{}, white{};
  white.red = white.green = white.blue = 65535;
  std::vector<Shown> glyphs;
  for (const auto& c : CURSORS) {
    Cursor cursor = XCreateGlyphCursor(d, font, font, c.shape, c.shape + 1, &black, &white);
    XDefineCursor(d, w, cursor);
    glyphs.push_back(shown(d));
    XFreeCursor(d, cursor);
  }
  XDestroyWindow(d, w);
  XUnloadFont(d, font);
  XSync(d, False);
  return glyphs;
}

TEST(CursorTheme, ADialogShowsTheCoreGlyphWhateverThemeTheEnvironmentNames) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("icons/ours/cursors"));
  for (const auto& c : CURSORS) write_file(dir.file(std::string("icons/ours/cursors/") + c.name), themed_cursor_file());
  ASSERT_TRUE(yarl::one_button_program().write(dir.file("one.b")));
  ServerOnOwnDisplay run;
  ASSERT_TRUE(run.x_started());
  ASSERT_TRUE(run.start(dir.file("one.b"), dir, 180, {},
                        {"XCURSOR_PATH=" + dir.file("icons"), "XCURSOR_THEME=ours", "XCURSOR_SIZE=32"}));
  Display* d = run.display();
  std::vector<ShownWindow> windows;
  auto until = std::chrono::steady_clock::now() + 60s;
  while ((windows = run.shown_windows()).empty() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(20ms);
  ASSERT_FALSE(windows.empty());
  const ShownWindow& w = windows.front();
  const std::vector<Shown> core =
      core_glyphs(d, DisplayWidth(d, DefaultScreen(d)) - 60, DisplayHeight(d, DefaultScreen(d)) - 60);
  ASSERT_FALSE(core[0].pixels.empty());
  auto is_core = [&](const Shown& s) { return std::find(core.begin(), core.end(), s) != core.end(); };
  Shown ours;
  do {  // until the pointer's move into the window shows its cursor
    XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, w.x + 2, w.y + 2);
    ours = shown(d);
    if (is_core(ours)) break;
    std::this_thread::sleep_for(20ms);
  } while (std::chrono::steady_clock::now() < until);
  auto text = [](const Shown& s) {
    return std::to_string(s.width) + "x" + std::to_string(s.height) + " hot " + std::to_string(s.hot_x) + "," +
           std::to_string(s.hot_y);
  };
  EXPECT_TRUE(is_core(ours)) << "shown " << text(ours) << "\nleft_ptr " << text(core[6]);
  const RunResult& result = run.finish();
  EXPECT_EQ(result.err.find("rror"), std::string::npos) << result.err;
}

}  // namespace

int main(int argc, char** argv) {
  // The oracle's own cursors: no theme, whatever the machine has.
  setenv("XCURSOR_PATH", "/nonexistent", 1);
  setenv("XCURSOR_THEME", "none", 1);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
