// What reaches the screen of dialog windows on the real server, on an X
// server of the test's own, worked by xdotool: each window keeps its whole
// picture while others are drawn (another dialog, the option pop-up, the
// balloon, a window shown over it, the replay's "Trace" window), and a
// window shown or resized draws all of itself. Pictures are read from the
// root window once the screen rests (and a window shown has been drawn) and
// compared with the first drawing.
#include <gtest/gtest.h>  // before X11, whose macros clash with its names

#include <X11/Xutil.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "link/trace_file.h"
#include "runtime/tables.h"
#include "tests/support/host_tools.h"
#include "tests/support/own_x_server.h"
#include "tests/support/runner.h"
#include "tests/support/yarl_writer.h"

namespace {

using namespace std::chrono_literals;
using yarl::Code;
using yarl::GLOBAL;
using yarl::make_ident;
using yarl::WINDOW_LOCAL;

constexpr uint8_t SET_WIN_ATTR = 196, SUB_WINDOW = 118, ASSIGN_ARRAY = 9, SET_MATERIAL = 142;
constexpr uint8_t ORIGIN_X = 89, ORIGIN_Y = 90, VISIBLE = 84;
constexpr uint16_t CURRENT_WINDOW = 13;
constexpr uint32_t HAS_ACTION = 1u << 0;
const Rgb BACKGROUND = DIALOG_BACKGROUND, BLACK = {0, 0, 0};

struct Rect {
  int x, y, width, height;
};

// Pixels of `r` in `a` that differ from those of `b` at `r` moved by (dx, dy),
// less those inside `except`.
int differing_moved(const Screenshot& a, const Screenshot& b, Rect r, int dx, int dy,
                    const std::vector<Rect>& except = {}) {
  auto excepted = [&](int x, int row) {
    for (const Rect& e : except)
      if (x >= e.x && x < e.x + e.width && row >= e.y && row < e.y + e.height) return true;
    return false;
  };
  int n = 0;
  for (int row = r.y; row < r.y + r.height; ++row)
    for (int x = r.x; x < r.x + r.width; ++x)
      if (!excepted(x, row) && !(a.at(x, row) == b.at(x + dx, row + dy))) ++n;
  return n;
}
// Pixels of `r` that differ between two screenshots, less those inside `except`.
int differing(const Screenshot& a, const Screenshot& b, Rect r, const std::vector<Rect>& except = {}) {
  return differing_moved(a, b, r, 0, 0, except);
}

// An 8 x 8 block of black in `r`: no widget draws one, a lost picture shows them.
bool black_hole(const Screenshot& s, Rect r) {
  for (int row = r.y; row + 8 <= r.y + r.height; row += 4)
    for (int x = r.x; x + 8 <= r.x + r.width; x += 4) {
      bool all = true;
      for (int dy = 0; all && dy < 8; ++dy)
        for (int dx = 0; all && dx < 8; ++dx) all = s.at(x + dx, row + dy) == BLACK;
      if (all) return true;
    }
  return false;
}

int count_of(const Screenshot& s, Rect r, const Rgb& colour) {
  int n = 0;
  for (int row = r.y; row < r.y + r.height; ++row)
    for (int x = r.x; x < r.x + r.width; ++x) n += s.at(x, row) == colour;
  return n;
}

// Pixels of `r` outside `drawn` that are not the window's background.
int off_background(const Screenshot& s, Rect r, const std::vector<Rect>& drawn) {
  int n = 0;
  for (int row = r.y; row < r.y + r.height; ++row)
    for (int x = r.x; x < r.x + r.width; ++x) {
      bool inside = false;
      for (const Rect& d : drawn) inside = inside || (x >= d.x && x < d.x + d.width && row >= d.y && row < d.y + d.height);
      n += !inside && !(s.at(x, row) == BACKGROUND);
    }
  return n;
}

// The runs of rows of `r` that hold a pixel other than the background, as
// rectangles of `r`'s width, top to bottom.
std::vector<Rect> inked_rows(const Screenshot& s, Rect r) {
  std::vector<Rect> runs;
  bool in_run = false;
  for (int row = r.y; row < r.y + r.height; ++row) {
    bool inked = false;
    for (int x = r.x; x < r.x + r.width && !inked; ++x) inked = !(s.at(x, row) == BACKGROUND);
    if (inked && !in_run) runs.push_back(Rect{r.x, row, r.width, 0});
    if (inked) ++runs.back().height;
    in_run = inked;
  }
  return runs;
}

// The viewable window whose WM_CLASS instance is `name`, anywhere in the tree
// (under a window manager's frame too): its client area on the screen.
std::optional<Rect> client_area(Display* d, Window w, const std::string& name) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return std::nullopt;
  XClassHint hint{};
  if (XGetClassHint(d, w, &hint)) {
    bool match = hint.res_name != nullptr && name == hint.res_name;
    XFree(hint.res_name);
    XFree(hint.res_class);
    if (match) {
      int x = 0, y = 0;
      Window child;
      XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
      return Rect{x, y, a.width, a.height};
    }
  }
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  std::optional<Rect> found;
  if (XQueryTree(d, w, &root, &parent, &children, &n)) {
    for (unsigned i = n; i-- > 0 && !found;) found = client_area(d, children[i], name);
    if (children != nullptr) XFree(children);
  }
  return found;
}

// The program's pieces: items at fixed places of their window.
menu_item label(yarl::YarlProgram& p, int x, int y, const char* text) {
  menu_item it = yarl::placed_item(p, ITEM_LABEL, K_STRING, x, y);
  it.flags &= ~HAS_ACTION;
  p.code().push_string(text).release();
  return it;
}
menu_item button(yarl::YarlProgram& p, int x, int y, const char* text,
                 const std::function<void(Code&)>& action = nullptr) {
  menu_item it = yarl::placed_item(p, ITEM_BUTTON, K_STRING, x, y);
  p.code().push_string(text).release();
  if (action) {
    it.action_offset = p.code().offset();
    action(p.code());
    p.code().release();
  }
  return it;
}
menu_item box(yarl::YarlProgram& p, int x, int y, int width, int height) {
  return yarl::colour_box(p, x, y, width, height, 0x3060C0);
}
// Window initial code that only places the window.
uint32_t placed_at(yarl::YarlProgram& p, int x, int y) {
  Code& init = p.window_initial_code();
  uint32_t at = init.offset();
  init.push(x).op(SET_WIN_ATTR).ref(GLOBAL, CURRENT_WINDOW).u8(ORIGIN_X);
  init.push(y).op(SET_WIN_ATTR).ref(GLOBAL, CURRENT_WINDOW).u8(ORIGIN_Y);
  init.release();
  return at;
}
// The standard program with its graphics window small in the far corner.
yarl::YarlProgram program() {
  yarl::YarlProgram p = yarl::YarlProgram::standard();
  p.ident(GLOBAL, 1).code_offset = yarl::add_window_geometry(p, 1150, 900, 100, 100);
  return p;
}

// The server on a display of its own, optionally under twm.
class Screen {
 public:
  explicit Screen(bool window_manager = false) : window_manager_(window_manager) {}
  bool start(const yarl::YarlProgram& p, const std::vector<std::string>& options = {}) {
    if (!run_.x_started() || !p.write(dir_.file("screen.b"))) return false;
    if (window_manager_) {
      // A window without a position of its own is placed at random, not by hand.
      write_file(dir_.file(".twmrc"), "RandomPlacement\nUsePPosition \"on\"\n");
      if (host_tools::run("HOME=" + dir_.path() + " DISPLAY=" + run_.display_name() + " twm >/dev/null 2>&1 &") != 0)
        return false;
      // The server starts once twm manages the screen (it takes the root's
      // substructure redirection), so that each window is framed as it maps
      // and the first pictures show the frames.
      Display* look = XOpenDisplay(run_.display_name().c_str());
      if (look == nullptr) return false;
      const bool managing = wait_until(60s, [&] {
        XWindowAttributes root{};
        return XGetWindowAttributes(look, DefaultRootWindow(look), &root) != 0 &&
               (root.all_event_masks & SubstructureRedirectMask) != 0;
      });
      XCloseDisplay(look);
      EXPECT_TRUE(managing) << "twm does not manage the screen";
      if (!managing) return false;
    }
    return run_.start(dir_.file("screen.b"), dir_, 180, options);
  }
  Display* d() const { return run_.display(); }
  const TempDir& dir() const { return dir_; }
  // Waits for the window `name` to be shown.
  Rect window(const std::string& name) const {
    std::optional<Rect> found;
    auto until = std::chrono::steady_clock::now() + 60s;
    while (!(found = client_area(d(), DefaultRootWindow(d()), name)) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(found.has_value()) << name << " is not shown";
    return found.value_or(Rect{0, 0, 1, 1});
  }
  // The open option pop-up: a shown pop-up window taller than a balloon.
  std::optional<Rect> pop_up() const {
    for (const TopLevel& t : viewable_top_levels(d()))
      if (t.attributes.override_redirect && t.attributes.height > 30)
        return Rect{t.attributes.x + 1, t.attributes.y + 1, t.attributes.width, t.attributes.height};
    return std::nullopt;
  }
  Rect opened_pop_up() const {
    std::optional<Rect> found;
    auto until = std::chrono::steady_clock::now() + 60s;
    while (!(found = pop_up()) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(found.has_value()) << "the option pop-up did not open";
    return found.value_or(Rect{0, 0, 1, 1});
  }
  // The window `name` lies in a window manager's frame.
  bool framed(const std::string& name) const {
    for (const TopLevel& t : viewable_top_levels(d()))
      if (t.name == name) return false;
    return shown(name);
  }
  bool shown(const std::string& name) const { return client_area(d(), DefaultRootWindow(d()), name).has_value(); }
  void xdotool(const std::string& arguments) const {
    ASSERT_EQ(host_tools::run("DISPLAY=" + run_.display_name() + " xdotool " + arguments + " >/dev/null 2>&1"), 0)
        << arguments;
  }
  void move_to(int x, int y) const { xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y)); }
  // A click at (x, y) of the screen; the pointer then leaves for an empty place.
  void click(int x, int y) const {
    move_to(x, y);
    xdotool("click 1");
    move_to(EMPTY_X, EMPTY_Y);
  }
  // Waits until the window `name` shows its client area's left edge at `x`;
  // false when it does not within a minute.
  bool reaches_x(const std::string& name, int x) const {
    auto until = std::chrono::steady_clock::now() + 60s;
    while (window(name).x != x) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }
  // Unmaps the shown window `name` and maps it again: the server draws all of
  // it anew for the Expose. The screen once it rests.
  std::unique_ptr<Screenshot> redrawn(const std::string& name) const {
    xdotool("search --onlyvisible --classname '^" + name + "$' windowunmap --sync windowmap --sync");
    return rested();
  }
  // The screen once the dialogs at `shown` are drawn (their background over
  // half of each: a window just mapped shows what was under it) and it
  // rests: on a busy machine the screen can rest before the server draws.
  std::unique_ptr<Screenshot> drawn(std::initializer_list<Rect> shown) const {
    std::unique_ptr<Screenshot> s;
    for (const Rect& r : shown)
      EXPECT_TRUE(rested_dialog(d(), ShownWindow{r.x, r.y, r.width, r.height, false, 0}, 60s, &s))
          << "a dialog at " << r.x << "," << r.y << " was not drawn, or the screen did not rest";
    return s;
  }
  // The screen once it rests.
  std::unique_ptr<Screenshot> rested() const {
    std::unique_ptr<Screenshot> s;
    EXPECT_TRUE(rested_screen(d(), 60s, &s)) << "the screen did not rest";
    return s;
  }
  const RunResult& finish() { return run_.finish(); }

  static constexpr int EMPTY_X = 700, EMPTY_Y = 950;

 private:
  bool window_manager_;
  TempDir dir_;
  ServerOnOwnDisplay run_;
};

void expect_no_x_errors(Screen& screen) {
  const RunResult& result = screen.finish();
  EXPECT_EQ(result.err.find("rror"), std::string::npos) << result.err;
}

// ---- Two dialogs, a click in each ----

class TwoDialogs : public testing::TestWithParam<bool> {};

TEST_P(TwoDialogs, BothKeepTheirPictureThroughClicksInOneAndTheOther) {
  yarl::YarlProgram p = program();
  yarl::add_menu_window(p, "gallery",
                        {label(p, 10, 10, "A gallery of widgets"), button(p, 10, 40, "Press me"),
                         box(p, 150, 40, 100, 60), label(p, 10, 120, "Status")},
                        {}, yarl::add_window_geometry(p, 100, 100, 300, 180));
  yarl::add_menu_window(p, "other", {button(p, 10, 10, "Other"), label(p, 10, 50, "The other window")}, {},
                        yarl::add_window_geometry(p, 500, 100, 240, 120));
  Screen screen(GetParam());
  ASSERT_TRUE(screen.start(p));
  Rect gallery = screen.window("gallery"), other = screen.window("other");
  if (GetParam()) {
    EXPECT_TRUE(screen.framed("gallery")) << "twm did not take the window";
  }
  std::unique_ptr<Screenshot> fresh = screen.drawn({gallery, other});
  ASSERT_FALSE(black_hole(*fresh, gallery));
  ASSERT_GT(count_of(*fresh, gallery, BACKGROUND), gallery.width * gallery.height / 2);
  for (int round = 0; round < 2; ++round) {
    screen.click(other.x + 20, other.y + 18);
    screen.click(gallery.x + 20, gallery.y + 48);
    std::unique_ptr<Screenshot> now = screen.rested();
    EXPECT_EQ(differing(*fresh, *now, gallery), 0) << "round " << round;
    EXPECT_EQ(differing(*fresh, *now, other), 0) << "round " << round;
  }
  expect_no_x_errors(screen);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutAWindowManager, TwoDialogs, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "UnderTwm" : "Bare");
                         });

// ---- The option pop-up among other widgets ----

const std::vector<uint8_t> red_pixel = {255, 0, 0, 255};

uint32_t float_bits(float f) {
  uint32_t u;
  memcpy(&u, &f, sizeof u);
  return u;
}

// Each entry's band of the open pop-up shows its paper and its text.
void expect_entries_drawn(const Screenshot& s, const Rect& pop_up, int entries, const std::string& when) {
  EXPECT_FALSE(black_hole(s, pop_up)) << when;
  int band = pop_up.height / entries;
  for (int i = 0; i < entries; ++i) {
    Rect r{pop_up.x + 2, pop_up.y + i * band + 2, pop_up.width - 4, band - 4};
    EXPECT_GT(count_of(s, r, BACKGROUND), r.width * r.height / 3) << when << ": entry " << i;
    EXPECT_GT(count_of(s, r, BLACK), 5) << when << ": entry " << i << "'s text";
  }
}

TEST(OptionPopUp, AmongOtherWidgetsDrawsItsEntriesAndLeavesTheDialogWhole) {
  yarl::YarlProgram p = program();
  uint16_t choice = p.add(GLOBAL, make_ident(K_INTEGER), "choice");
  uint16_t select = p.add(GLOBAL, make_ident(K_INTEGER), "select");
  ident_info texts = make_ident(K_ARRAY + K_STRING);
  texts.word2 = 8;
  uint16_t colours = p.add(GLOBAL, texts, "colours");
  p.initial_code().push(1).assign(GLOBAL, choice).push(1).assign(GLOBAL, select);
  // Material 1, whose sphere the material label shows.
  Code& init = p.initial_code();
  init.push_long(1).push_string("grey").push(7);
  for (int colour = 0; colour < 4; ++colour) {
    for (int k = 0; k < 4; ++k) init.push_long(float_bits(0.5f));
    init.push(4);
  }
  init.push_long(float_bits(20)).push(0).push(0).push(0).push(0);
  init.push_string("").push_string("").push_string("").push(0);
  for (int k = 0; k < 4; ++k) init.push_long(float_bits(0));
  init.push(0).push_long(float_bits(1)).push(0).push(0).push(0).op(SET_MATERIAL);
  p.initial_code().push_string("red").push_string("green").push_string("blue").op(ASSIGN_ARRAY).ref(GLOBAL,
                                                                                                     colours);
  Code& code = p.code();
  menu_item option = yarl::placed_item(p, ITEM_OPTION_POP_UP, K_INTEGER, 10, 10);
  option.flags |= ITEM_SIZE_X;
  option.width = 100;
  option.head1 = 1;
  option.head4 = yarl::ref16(GLOBAL, choice);
  option.head10 = yarl::ref16(GLOBAL, colours);
  code.push_var(GLOBAL, choice).release();
  menu_item list = yarl::placed_item(p, ITEM_SELECTION_LIST, K_INTEGER, 10, 60);
  list.head10 = yarl::ref16(GLOBAL, colours);
  list.head12 = yarl::ref16(GLOBAL, select);
  code.release();
  menu_item editor = yarl::placed_item(p, ITEM_COLOR_EDITOR, K_REAL, 160, 10);
  editor.flags |= ITEM_SIZE_X | ITEM_SIZE_Y;
  uint32_t first_component = 0;
  for (const char* name : {"red", "green", "blue"}) {
    uint32_t at = p.add_edit_var(edit_var{0, yarl::ref16(GLOBAL, p.add(GLOBAL, make_ident(K_REAL), name)), 0});
    if (name[0] == 'r') first_component = at;
  }
  editor.head12 = first_component << 16;  // its three component variables
  editor.width = 150;
  editor.height = 120;
  code.push(2).push_long(float_bits(0.25f)).push_long(float_bits(0.5f)).push_long(float_bits(0.75f)).release();
  menu_item material = yarl::placed_item(p, ITEM_MATERIAL_LABEL, K_INTEGER, 10, 170);
  material.flags |= ITEM_SIZE_X | ITEM_SIZE_Y;
  material.width = material.height = 40;
  code.push(1).release();
  menu_item picture = yarl::placed_item(p, ITEM_PICTURE_BUTTON, K_PICTURE, 80, 170);
  for (int i = 0; i < 3; ++i) code.push_picture(1, 1, 1, red_pixel);
  code.release();
  yarl::add_menu_window(p, "choices", {option, list, editor, material, picture},
                        {yarl::ref16(GLOBAL, choice), yarl::ref16(GLOBAL, select), yarl::ref16(GLOBAL, colours)},
                        yarl::add_window_geometry(p, 100, 100, 340, 230));
  Screen screen;
  ASSERT_TRUE(screen.start(p));
  Rect dialog = screen.window("choices");
  std::unique_ptr<Screenshot> fresh = screen.drawn({dialog});
  ASSERT_GT(count_of(*fresh, dialog, BACKGROUND), dialog.width * dialog.height / 2);

  auto close_and_check = [&](const std::string& when) {
    screen.click(Screen::EMPTY_X, Screen::EMPTY_Y);
    std::unique_ptr<Screenshot> now = screen.rested();
    EXPECT_FALSE(screen.pop_up()) << when;
    EXPECT_EQ(differing(*fresh, *now, dialog), 0) << when;
  };
  // Held: the press opens it; the release that ends the press keeps it open.
  screen.move_to(dialog.x + 20, dialog.y + 18);
  screen.xdotool("mousedown 1");
  Rect pop_up = screen.opened_pop_up();
  expect_entries_drawn(*screen.rested(), pop_up, 3, "pressed");
  screen.xdotool("mouseup 1");
  ASSERT_TRUE(screen.pop_up()) << "closed by the release of its opening press";
  expect_entries_drawn(*screen.rested(), pop_up, 3, "released");
  close_and_check("after the held press");

  // Back to back, as a quick click makes them.
  screen.move_to(dialog.x + 20, dialog.y + 18);
  screen.xdotool("click 1");
  std::unique_ptr<Screenshot> clicked = screen.rested();
  ASSERT_TRUE(screen.pop_up()) << "a quick click closed it";
  expect_entries_drawn(*clicked, *screen.pop_up(), 3, "clicked");
  close_and_check("after the quick click");
  expect_no_x_errors(screen);
}

// ---- The balloon over a dialog ----

TEST(Balloon, ShownAndHiddenLeavesTheDialogUnderItWhole) {
  yarl::YarlProgram p = program();
  Code& init = p.initial_code();
  init.push(3).assign(GLOBAL, 92);  // 0.3 s
  init.push(0x0000FF).assign(GLOBAL, 93);
  init.push(0xFF0000).assign(GLOBAL, 94);
  menu_item helped = yarl::placed_item(p, ITEM_LABEL, K_STRING, 10, 10);
  helped.flags = ITEM_ORIGIN | 1u << 7;  // a help text follows the value
  p.code().push_string("Point here for help").push_string("A balloon of help").release();
  yarl::add_menu_window(p, "helped", {helped, button(p, 10, 60, "A button"), box(p, 150, 60, 100, 80)}, {},
                        yarl::add_window_geometry(p, 100, 100, 300, 180));
  Screen screen;
  ASSERT_TRUE(screen.start(p));
  Rect dialog = screen.window("helped");
  std::unique_ptr<Screenshot> fresh = screen.drawn({dialog});
  screen.move_to(dialog.x + 15, dialog.y + 14);
  ASSERT_TRUE(poll_screen(screen.d(), 60s, [&](const Screenshot& s) {
    return count_of(s, dialog, Rgb{255, 0, 0}) > 100;
  })) << "no balloon";
  screen.move_to(Screen::EMPTY_X, Screen::EMPTY_Y);
  ASSERT_TRUE(poll_screen(screen.d(), 60s, [&](const Screenshot& s) {
    return count_of(s, dialog, Rgb{255, 0, 0}) == 0;
  })) << "the balloon stays";
  EXPECT_EQ(differing(*fresh, *screen.rested(), dialog), 0);
  expect_no_x_errors(screen);
}

// ---- Windows shown over another ----

// A window of `kind` with one MENU of `items`, hidden at first, placed by its initial code.
uint16_t add_hidden_window(yarl::YarlProgram& p, uint8_t kind, const char* name, const std::vector<menu_item>& items,
                           uint32_t init_code) {
  ident_info menu = make_ident(K_MENU);
  menu.word6 = uint16_t(items.size());
  menu.count = p.next_item();
  for (const menu_item& it : items) p.add_item(it);
  menu.code_offset = p.add_list({});
  ident_info w = make_ident(kind);
  w.word2 = 1 << 12;
  w.word6 = 1;
  w.count = p.add(WINDOW_LOCAL, menu, "menu");
  w.code_offset = init_code;
  return p.add(GLOBAL, w, name);
}

TEST(ShownOver, AWindowMadeVisibleAndASubWindowDrawAtOnceOverAWholeCaller) {
  yarl::YarlProgram p = program();
  uint16_t upper = add_hidden_window(p, K_MENU_WINDOW, "upper", {label(p, 10, 10, "Made visible"), box(p, 10, 40, 60, 30)},
                                     yarl::add_window_geometry(p, 180, 160, 200, 90));
  uint16_t sub = add_hidden_window(p, K_SUB_WINDOW, "sub", {label(p, 10, 10, "A SUB_WINDOW"), box(p, 10, 40, 60, 30)},
                                   yarl::add_window_geometry(p, 250, 230, 200, 90));
  yarl::add_menu_window(p, "lower",
                        {button(p, 10, 10, "Show",
                                [&](Code& c) { c.push(1).op(SET_WIN_ATTR).ref(GLOBAL, upper).u8(VISIBLE); }),
                         button(p, 10, 50, "Call", [&](Code& c) { c.op(SUB_WINDOW).ref(GLOBAL, sub).u8(0).u8(0); }),
                         box(p, 150, 10, 200, 200), label(p, 10, 240, "The window below")},
                        {}, yarl::add_window_geometry(p, 100, 100, 400, 280));
  Screen screen;
  ASSERT_TRUE(screen.start(p));
  Rect lower = screen.window("lower");
  std::unique_ptr<Screenshot> fresh = screen.drawn({lower});
  // The caller of a SUB_WINDOW keeps its button pressed while it waits.
  Rect call{lower.x + 8, lower.y + 48, 80, 36};
  auto expect_drawn_over_lower = [&](const char* name, const std::string& when) {
    Rect over = screen.window(name);
    std::unique_ptr<Screenshot> now = screen.drawn({over});
    EXPECT_FALSE(black_hole(*now, over)) << when;
    EXPECT_GT(count_of(*now, over, BACKGROUND), over.width * over.height / 2) << when;
    EXPECT_GT(count_of(*now, Rect{over.x, over.y, over.width, 30}, BLACK), 5) << when << ": the label";
    // Each shown window with its border.
    auto framed = [](Rect r) { return Rect{r.x - 2, r.y - 2, r.width + 4, r.height + 4}; };
    EXPECT_EQ(differing(*fresh, *now, lower, {framed(screen.window("upper")), framed(over), call}), 0)
        << when << ": the window below";
  };
  screen.click(lower.x + 20, lower.y + 18);
  expect_drawn_over_lower("upper", "made visible");
  screen.click(lower.x + 20, lower.y + 18);
  expect_drawn_over_lower("upper", "made visible again");
  screen.click(lower.x + 20, lower.y + 58);
  expect_drawn_over_lower("sub", "called");
  expect_no_x_errors(screen);
}

// ---- Tab pages of other heights ----

// A width and a precision on a STRING button, which only numbers have: the
// button shows its text as the same button without them does, where the
// server ended in an internal error before.
TEST(Formats, AStringButtonWithAWidthShowsItsTextAsItIs) {
  yarl::YarlProgram p = program();
  menu_item plain = button(p, 10, 10, "Go"), wide = button(p, 10, 50, "Go");
  wide.head1 = 8;  // width
  wide.head2 = 2;  // precision
  yarl::add_menu_window(p, "formats", {plain, wide}, {}, yarl::add_window_geometry(p, 100, 100, 200, 100));
  Screen screen;
  ASSERT_TRUE(screen.start(p));
  Rect w = screen.window("formats");
  std::unique_ptr<Screenshot> shot = screen.drawn({w});
  int plain_ink = count_of(*shot, Rect{w.x + 10, w.y + 10, 80, 36}, BLACK);
  EXPECT_GT(plain_ink, 5) << "the plain button's text";
  EXPECT_EQ(count_of(*shot, Rect{w.x + 10, w.y + 50, 80, 36}, BLACK), plain_ink) << "the text as it is";
  expect_no_x_errors(screen);
}

TEST(TabPages, OfOtherHeightsLeaveNoBlackAfterEachSwitch) {
  yarl::YarlProgram p = program();
  auto page = [&](int tab, int labels) {
    ident_info menu = make_ident(K_MENU);
    menu.word6 = uint16_t(labels);
    menu.count = p.next_item();
    for (int i = 0; i < labels; ++i) {
      menu_item it = yarl::make_item(ITEM_LABEL);
      it.value_kind = K_STRING;
      it.head8 = 9;
      it.code_offset = p.code().offset();
      p.code().push_string("Label " + std::to_string(i) + " of page " + std::to_string(tab)).release();
      p.add_item(it);
    }
    menu.flags1 = uint8_t((tab & 3) << 6);
    menu.word2 = uint16_t(tab >> 2);
    return menu;
  };
  ident_info main_menu = make_ident(K_MENU);
  main_menu.word6 = 1;
  main_menu.count = p.next_item();
  p.add_item(button(p, 0, 0, "Main"));
  p.item(main_menu.count).flags &= ~ITEM_ORIGIN;
  ident_info w = make_ident(K_MENU_WINDOW);
  w.flags1 = WINDOW_VISIBLE;
  w.word2 = 3 << 12;
  w.word6 = 3;
  w.word8 = 2;
  w.code_offset = placed_at(p, 100, 100);
  w.count = p.add(WINDOW_LOCAL, page(1, 2), "first");
  p.add(WINDOW_LOCAL, page(2, 6), "second");
  p.add(WINDOW_LOCAL, main_menu, "main");
  p.add(GLOBAL, w, "tabs");
  Screen screen;
  ASSERT_TRUE(screen.start(p));
  Rect small = screen.window("tabs");
  std::unique_ptr<Screenshot> fresh = screen.drawn({small});
  ASSERT_FALSE(black_hole(*fresh, small));
  // What the widgets draw, as the first drawing shows it: the tab row (the
  // main MENU's button under it), then one text line per label at a fixed
  // pitch. Every other pixel of a page is the window's background.
  std::vector<Rect> first_rows = inked_rows(*fresh, small);
  ASSERT_EQ(first_rows.size(), 3u) << "the tab row and the first page's two labels, apart";
  const Rect tab_row = first_rows[0];
  const int line_top = first_rows[1].y - small.y, line_height = first_rows[1].height,
            pitch = first_rows[2].y - first_rows[1].y;
  auto expect_page = [&](const Screenshot& s, Rect window, int labels, const std::string& what) {
    std::vector<Rect> drawn = {tab_row};
    for (int i = 0; i < labels; ++i) drawn.push_back(Rect{window.x, window.y + line_top + i * pitch, window.width, line_height});
    EXPECT_EQ(off_background(s, window, drawn), 0) << what << ": pixels outside the widgets";
    for (int i = 1; i <= labels; ++i) EXPECT_GT(count_of(s, drawn[i], BLACK), 0) << what << ": label " << i - 1;
  };
  for (int round = 0; round < 2; ++round) {
    screen.click(small.x + small.width - 6, small.y + 8);  // the second tab reaches the right edge
    ASSERT_TRUE(poll_screen(screen.d(), 60s, [&](const Screenshot&) { return screen.window("tabs").height > small.height; }))
        << "the second page is no taller";
    Rect tall = screen.window("tabs");
    std::unique_ptr<Screenshot> now = screen.drawn({tall});
    EXPECT_FALSE(black_hole(*now, tall)) << "round " << round << ": the tall page";
    expect_page(*now, tall, 6, "round " + std::to_string(round) + ": the tall page");
    screen.click(small.x + 6, small.y + 8);
    ASSERT_TRUE(poll_screen(screen.d(), 60s, [&](const Screenshot&) { return screen.window("tabs").height == small.height; }))
        << "the first page does not come back to its height";
    now = screen.rested();
    EXPECT_FALSE(black_hole(*now, small)) << "round " << round << ": back on the first page";
    expect_page(*now, small, 2, "round " + std::to_string(round) + ": back on the first page");
    EXPECT_EQ(differing(*fresh, *now, small), 0) << "round " << round << ": back on the first page";
  }
  expect_no_x_errors(screen);
}

// ---- The end of a replay ----

// A replay that stops at once (a break): its "Trace" window, raised over the
// dialog, goes when "run" is checked and the file ends.
TEST(Replay, TheDialogUnderTheTraceWindowIsWholeWhenItGoes) {
  yarl::YarlProgram p = program();
  yarl::add_menu_window(p, "dialog",
                        {button(p, 10, 10, "Go"), box(p, 10, 50, 150, 80), label(p, 10, 150, "Under the replay")},
                        {}, yarl::add_window_geometry(p, 0, 0, 260, 180));
  Screen screen;
  write_file(screen.dir().file("break.trace"), std::string(TRACE_HEADER) + "Break\n");
  ASSERT_TRUE(screen.start(p, {"-i", screen.dir().file("break.trace")}));
  Rect dialog = screen.window("dialog");
  Rect trace = screen.window("TraceControl");
  std::unique_ptr<Screenshot> fresh = screen.drawn({dialog});
  screen.xdotool("search --classname TraceControl windowraise");
  ASSERT_TRUE(poll_screen(screen.d(), 60s, [&](const Screenshot& s) { return differing(*fresh, s, trace) > 0; }))
      << "the Trace window is not over the dialog";
  screen.click(trace.x + 10, trace.y + trace.height - 12);  // "run"
  ASSERT_TRUE(poll_screen(screen.d(), 60s, [&](const Screenshot&) { return !screen.shown("TraceControl"); }))
      << "the Trace window stays";
  std::unique_ptr<Screenshot> after = screen.rested();
  EXPECT_EQ(differing(*fresh, *after, dialog), 0);
  expect_no_x_errors(screen);
}

// ---- The Interface Builder's windows ----

// A program with a "dialog" of three widgets that enters the builder from its initial code.
yarl::YarlProgram builder_program() {
  constexpr uint8_t INTERFACE_BUILDER = 182;
  yarl::YarlProgram p = program();
  yarl::add_menu_window(p, "dialog",
                        {label(p, 10, 10, "Pick me"), button(p, 10, 50, "A button"), box(p, 150, 10, 100, 80)}, {},
                        yarl::add_window_geometry(p, 700, 500, 300, 150));
  p.initial_code().push(0).op(INTERFACE_BUILDER);
  return p;
}

// Entered from the initial code: "IB_Main" and, after a pick in a dialog, the
// window inspector over it, each moved away as another program moves them.
TEST(InterfaceBuilder, ItsWindowsKeepTheirPictureAfterAPickAndAMove) {
  Screen screen;
  ASSERT_TRUE(screen.start(builder_program()));
  Rect dialog = screen.window("dialog");
  Rect main = screen.window("IB_Main");
  std::unique_ptr<Screenshot> fresh = screen.drawn({dialog, main});
  ASSERT_GT(count_of(*fresh, main, BACKGROUND), main.width * main.height / 2);
  screen.click(dialog.x + 20, dialog.y + 15);
  Rect inspector = screen.window("IB_WindowInspector");
  std::unique_ptr<Screenshot> picked = screen.drawn({inspector});
  screen.click(dialog.x + 20, dialog.y + 15);  // picked again: both are drawn anew
  ASSERT_GT(count_of(*picked, inspector, BACKGROUND), inspector.width * inspector.height / 2);
  screen.xdotool("search --classname IB_Main windowmove 400 300");
  Rect moved_main = screen.window("IB_Main");
  ASSERT_NE(moved_main.x, main.x);
  std::unique_ptr<Screenshot> moved = screen.rested();
  // The pick takes the focus from the first text field, which showed its text selected.
  Rect first_fields{main.x + 100, main.y, main.width - 100, 40};
  EXPECT_EQ(differing_moved(*fresh, *moved, main, moved_main.x - main.x, moved_main.y - main.y, {first_fields}), 0)
      << "IB_Main";
  screen.xdotool("search --classname IB_WindowInspector windowmove 800 0");
  Rect moved_inspector = screen.window("IB_WindowInspector");
  ASSERT_NE(moved_inspector.x, inspector.x);
  moved = screen.rested();
  EXPECT_EQ(differing_moved(*picked, *moved, inspector, moved_inspector.x - inspector.x,
                            moved_inspector.y - inspector.y), 0)
      << "the window inspector";
  expect_no_x_errors(screen);
}

// As its user works it: picks in the program's window, one widget then
// another, so that the builder's windows are drawn after the program's; the
// inspectors moved off "IB_Main" by another client; an "Integer syntax"
// Information box over "IB_Main", acknowledged; an inspector moved over
// "IB_Main" and back. At each step every builder window shown has no black
// hole and equals a fresh drawing of itself (unmapped and mapped again), and
// at the end each equals its drawing after the first move.
TEST(InterfaceBuilder, ItsWindowsAndTheInformationBoxAreWholeThroughAUsersSteps) {
  Screen screen;
  ASSERT_TRUE(screen.start(builder_program()));
  Rect dialog = screen.window("dialog");
  Rect main = screen.window("IB_Main");
  // The screen at the step, once it rests.
  auto expect_whole = [&](const char* step) {
    std::unique_ptr<Screenshot> at_step = screen.rested();
    for (const char* name : {"IB_Main", "IB_WindowInspector", "IB_ObjectInspector", "Info"}) {
      if (!screen.shown(name)) continue;
      Rect r = screen.window(name);
      std::unique_ptr<Screenshot> before = screen.drawn({r});
      EXPECT_FALSE(black_hole(*before, r)) << name << " " << step;
      std::unique_ptr<Screenshot> fresh = screen.redrawn(name);
      EXPECT_EQ(differing(*before, *fresh, r), 0) << name << " " << step << ": against a fresh drawing of it";
    }
    return at_step;
  };
  auto move = [&](const char* name, int x, int y) {
    screen.xdotool(std::string("search --classname ") + name + " windowmove " + std::to_string(x) + " " +
                   std::to_string(y));
  };
  expect_whole("at entry");
  screen.click(dialog.x + 20, dialog.y + 15);
  screen.window("IB_WindowInspector");
  expect_whole("after the first pick");
  screen.click(dialog.x + 200, dialog.y + 50);
  expect_whole("after the second pick");
  move("IB_WindowInspector", 800, 0);
  move("IB_ObjectInspector", 300, 0);
  ASSERT_TRUE(screen.reaches_x("IB_WindowInspector", 800)) << "the window inspector was not moved to x 800";
  ASSERT_TRUE(screen.reaches_x("IB_ObjectInspector", 300)) << "the object inspector was not moved to x 300";
  Rect inspector = screen.window("IB_WindowInspector");
  Rect object = screen.window("IB_ObjectInspector");
  std::unique_ptr<Screenshot> moved = expect_whole("after the inspectors moved");
  screen.move_to(main.x + 130, main.y + 20);  // the pointer stays: the focus follows it
  screen.xdotool("click 1 type 0");
  screen.xdotool("key Return");
  screen.move_to(Screen::EMPTY_X, Screen::EMPTY_Y);
  Rect info = screen.window("Info");
  expect_whole("with the Information box");
  screen.click(info.x + info.width / 2, info.y + info.height - 12);
  ASSERT_TRUE(poll_screen(screen.d(), 60s, [&](const Screenshot&) { return !screen.shown("Info"); }))
      << "the Information box stays after its button";
  expect_whole("after the Information box");
  move("IB_WindowInspector", main.x + 20, main.y + 20);
  ASSERT_TRUE(screen.reaches_x("IB_WindowInspector", main.x + 20)) << "the window inspector was not moved over IB_Main";
  expect_whole("with an inspector over IB_Main");
  move("IB_WindowInspector", inspector.x, inspector.y);
  ASSERT_TRUE(screen.reaches_x("IB_WindowInspector", inspector.x)) << "the window inspector was not moved back";
  std::unique_ptr<Screenshot> back = expect_whole("after the inspector went back");
  // The typed field shows its text; the rest of each window is as it was drawn.
  Rect first_fields{main.x + 100, main.y, main.width - 100, 40};
  EXPECT_EQ(differing(*moved, *back, main, {first_fields}), 0) << "IB_Main";
  EXPECT_EQ(differing(*moved, *back, inspector), 0) << "the window inspector";
  EXPECT_EQ(differing(*moved, *back, object), 0) << "the object inspector";
  expect_no_x_errors(screen);
}

}  // namespace
