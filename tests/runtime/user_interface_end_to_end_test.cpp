// Item code that calls procedures, on the real server with an X server of
// the test's own: the value a procedure gives shows on the screen, a window
// whose item code changes what it displays is shown once, and a window
// redisplayed while its action waits in a procedure for a SUB_WINDOW leaves
// that procedure's frame whole. Oracles: the screen, and the exit status that
// the program's own code gives after a real click.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "tests/support/host_tools.h"
#include "tests/support/own_x_server.h"
#include "tests/support/runner.h"
#include "tests/support/yarl_writer.h"

namespace {

using namespace std::chrono_literals;
using yarl::Code;
using yarl::GLOBAL;
using yarl::make_ident;
using yarl::PROC_LOCAL;

constexpr uint8_t PROCEDURE_RETURN = 41, PROCEDURE = 99, SUB_WINDOW = 118, ADD_INTEGER = 210,
                  SUB_INTEGER = 211;
constexpr int MAIN_X = 100, MAIN_Y = 100, DIALOG_X = 500, DIALOG_Y = 100;
constexpr int BUTTON_Y = 40;  // below the label at the window's corner
constexpr Rgb RED{255, 0, 0};

// A PROCEDURE with INTEGER locals, its body at the code's end.
uint16_t add_procedure(yarl::YarlProgram& p, const char* name, int locals) {
  ident_info procedure = make_ident(K_PROCEDURE);
  procedure.word6 = uint16_t(locals);
  procedure.count = p.next_index(PROC_LOCAL);
  for (int i = 0; i < locals; ++i) p.add(PROC_LOCAL, make_ident(K_INTEGER), "local");
  procedure.val.u = p.code().offset();
  return p.add(GLOBAL, procedure, name);
}

// A call without arguments whose one result pair stores the callee's local 0 into `global`.
Code& call(Code& c, uint16_t procedure, uint16_t global) {
  return c.op(PROCEDURE).ref(GLOBAL, procedure).u8(0).u8(1).ref(GLOBAL, global).u16(0);
}

// A label at the window's corner: its code first calls, then shows `text`
// on the background `colour` holds.
menu_item calling_label(yarl::YarlProgram& p, const std::function<void(Code&)>& calls, const char* text,
                        uint16_t colour) {
  menu_item it = yarl::make_item(ITEM_LABEL);
  it.value_kind = K_STRING;
  it.head8 = 9;
  it.flags = ITEM_BACKGROUND;
  it.code_offset = p.code().offset();
  calls(p.code());
  p.code().push_string(text).push_var(GLOBAL, colour).release();
  return it;
}

// A button under the label; its action is written at the code's end by the caller.
menu_item lower_button(yarl::YarlProgram& p, const char* text) {
  menu_item it = yarl::text_button(p, text);
  it.y = BUTTON_Y;
  return it;
}

// The standard program with the graphics window hidden.
yarl::YarlProgram dialogs_only() {
  yarl::YarlProgram p = yarl::YarlProgram::standard();
  p.ident(GLOBAL, 1).flags1 = 0;
  return p;
}

class ItemCodeCalls : public testing::Test {
 protected:
  void start(const yarl::YarlProgram& p) {
    ASSERT_TRUE(run_.x_started());
    ASSERT_TRUE(p.write(dir_.file("app.b")));
    ASSERT_TRUE(run_.start(dir_.file("app.b"), dir_, 40));
  }
  // The shown window placed at (x, y): its client area's corner lies there,
  // or under Windows a frame's width from there.
  std::optional<ShownWindow> window_near(int x, int y) {
    for (const ShownWindow& w : run_.shown_windows())
      if (w.x >= x && w.x < x + 40 && w.y >= y && w.y < y + 40) return w;
    return std::nullopt;
  }
  std::optional<ShownWindow> wait_for_window(int x, int y) {
    std::optional<ShownWindow> w;
    poll_screen(run_.display(), 30s, [&](const Screenshot&) { return (w = window_near(x, y)).has_value(); });
    return w;
  }
  // Red pixels in the label's place at the window's corner.
  int red_pixels(const Screenshot& s, const ShownWindow& w) {
    int red = 0;
    for (int row = w.y; row < w.y + 12 && row < s.height(); ++row)
      for (int x = w.x; x < w.x + 30 && x < s.width(); ++x) red += s.at(x, row) == RED;
    return red;
  }
  // The window placed at (x, y) once its label shows red.
  std::optional<ShownWindow> red_label_at(int x, int y) {
    std::optional<ShownWindow> w;
    bool red = poll_screen(run_.display(), 30s, [&](const Screenshot& s) {
      w = window_near(x, y);
      return w.has_value() && red_pixels(s, *w) > 20;
    });
    return red ? w : std::nullopt;
  }
  void click(const ShownWindow& w, int x, int y) {
    host_tools::shell("DISPLAY=" + run_.display_name() + " xdotool mousemove " + std::to_string(w.x + x) + " " +
                      std::to_string(w.y + y) + " click 1 2>/dev/null");
  }
  void click_lower_button(const ShownWindow& w) { click(w, 10, BUTTON_Y + 10); }
  TempDir dir_;
  ServerOnOwnDisplay run_;
};

// The label's code calls a procedure that sets a global through its result
// pair: its first call grows the window's frames, which the display held on
// to by address (internal error 971 at the exit, or freed memory read).
TEST_F(ItemCodeCalls, ALabelShowsTheValueAProcedureGaveAndTheProgramExitsWithItsStatus) {
  yarl::YarlProgram p = dialogs_only();
  uint16_t colour = p.add(GLOBAL, make_ident(K_INTEGER), "colour");
  uint16_t paint = add_procedure(p, "paint", 1);
  p.code().push(0xFF0000).assign(PROC_LOCAL, 0).op(PROCEDURE_RETURN);
  menu_item label = calling_label(p, [&](Code& c) { call(c, paint, colour); }, "painted", colour);
  menu_item exit_button = lower_button(p, "Exit");
  p.code().exit_program(23);
  yarl::add_menu_window(p, "main", {label, exit_button}, {},
                        yarl::add_window_geometry(p, MAIN_X, MAIN_Y, 120, 80));
  ASSERT_NO_FATAL_FAILURE(start(p));

  std::optional<ShownWindow> main = red_label_at(MAIN_X, MAIN_Y);
  ASSERT_TRUE(main.has_value()) << "the label does not show the procedure's colour\n" << run_.finish().err;
  click_lower_button(*main);
  const RunResult& r = run_.wait();
  EXPECT_EQ(r.exit_code, 23) << r.err;
  EXPECT_EQ(r.err.find("nternal error"), std::string::npos) << r.err;
}

// The procedure adds one to a global the window displays: each display
// queued the window again, without end. Shown once, the colour is one step
// on, and the button's action gives the count of displays in its status.
TEST_F(ItemCodeCalls, AWindowWhoseItemCodeChangesWhatItDisplaysIsShownOnceAndTheServerGoesOn) {
  constexpr int32_t START = 0xFF0000 - 1, STATUS_BASE = 40;
  yarl::YarlProgram p = dialogs_only();
  uint16_t colour = p.add(GLOBAL, make_ident(K_INTEGER), "colour");
  p.initial_code().push(START).assign(GLOBAL, colour);
  uint16_t step = add_procedure(p, "step", 1);
  p.code().push_var(GLOBAL, colour).push(1).op(ADD_INTEGER).assign(PROC_LOCAL, 0).op(PROCEDURE_RETURN);
  menu_item label = calling_label(p, [&](Code& c) { call(c, step, colour); }, "stepped", colour);
  menu_item exit_button = lower_button(p, "Exit");
  // Exits with 40 + the displays.
  p.code().push_var(GLOBAL, colour).push(START - STATUS_BASE).op(SUB_INTEGER).op(yarl::op::EXIT);
  yarl::add_menu_window(p, "main", {label, exit_button}, {yarl::ref16(GLOBAL, colour)},
                        yarl::add_window_geometry(p, MAIN_X, MAIN_Y, 120, 80));
  ASSERT_NO_FATAL_FAILURE(start(p));

  std::optional<ShownWindow> main = red_label_at(MAIN_X, MAIN_Y);
  ASSERT_TRUE(main.has_value()) << "the window was not shown once\n" << run_.finish().err;
  click_lower_button(*main);
  const RunResult& r = run_.wait();
  EXPECT_EQ(r.exit_code, STATUS_BASE + 1) << r.err;
  EXPECT_EQ(r.err.find("nternal error"), std::string::npos) << r.err;
}

// The button's action calls "wait", which computes 42 into its local and
// calls a SUB_WINDOW; the window is redisplayed while the action waits, and
// its label's code calls "other", which leaves 77 in its local. After the
// user's Back, "wait" gives its local as the exit status: 42 when its frame
// stayed whole, where the redisplay's call wrote its own over it.
TEST_F(ItemCodeCalls, ARedisplayWhileTheActionWaitsInAProcedureLeavesThatProceduresLocals) {
  yarl::YarlProgram p = dialogs_only();
  uint16_t colour = p.add(GLOBAL, make_ident(K_INTEGER), "colour");
  uint16_t other_result = p.add(GLOBAL, make_ident(K_INTEGER), "other_result");
  uint16_t result = p.add(GLOBAL, make_ident(K_INTEGER), "result");
  p.initial_code().push(0xFF0000).assign(GLOBAL, colour);

  menu_item back = yarl::text_button(p, "Back");
  p.code().op(yarl::op::RETURN).release();
  ident_info dialog_menu = make_ident(K_MENU);
  dialog_menu.word6 = 1;
  dialog_menu.count = p.add_item(back);
  ident_info dialog = make_ident(K_SUB_WINDOW);
  dialog.word2 = 1 << 12;
  dialog.word6 = 1;
  dialog.count = p.add(yarl::WINDOW_LOCAL, dialog_menu, "menu");
  dialog.code_offset = yarl::add_window_geometry(p, DIALOG_X, DIALOG_Y, 100, 40);
  uint16_t sub_window = p.add(GLOBAL, dialog, "dialog");

  uint16_t other = add_procedure(p, "other", 1);
  p.code().push(77).assign(PROC_LOCAL, 0).op(PROCEDURE_RETURN);
  uint16_t wait = add_procedure(p, "wait", 1);
  p.code().push(40).push(2).op(ADD_INTEGER).assign(PROC_LOCAL, 0);
  p.code().op(SUB_WINDOW).ref(GLOBAL, sub_window).u8(0).u8(0);  // no parameters, no results
  p.code().op(PROCEDURE_RETURN);

  menu_item label = calling_label(p, [&](Code& c) { call(c, other, other_result); }, "caller", colour);
  menu_item go = lower_button(p, "Go");
  call(p.code(), wait, result).push_var(GLOBAL, result).op(yarl::op::EXIT);
  yarl::add_menu_window(p, "main", {label, go}, {}, yarl::add_window_geometry(p, MAIN_X, MAIN_Y, 120, 80));
  ASSERT_NO_FATAL_FAILURE(start(p));

  std::optional<ShownWindow> main = red_label_at(MAIN_X, MAIN_Y);
  ASSERT_TRUE(main.has_value()) << run_.finish().err;
  click_lower_button(*main);
  std::optional<ShownWindow> shown_dialog = wait_for_window(DIALOG_X, DIALOG_Y);
  ASSERT_TRUE(shown_dialog.has_value()) << "the SUB_WINDOW was not shown\n" << run_.finish().err;
  click(*shown_dialog, 10, 10);  // its Back button stands at its corner
  const RunResult& r = run_.wait();
  EXPECT_EQ(r.exit_code, 42) << r.err;
  EXPECT_EQ(r.err.find("nternal error"), std::string::npos) << r.err;
}

}  // namespace
