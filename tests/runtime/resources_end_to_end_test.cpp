// Resource files with the real server on an X server of the test's own: the
// user moves a window and presses a button that changes a resource variable
// and saves the defaults; a new server started on the saved file puts the
// window back where the user left it. Oracles: the file, and the window's
// place as the test's X connection (under Windows the system) sees it.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "runtime/widget_builders.h"
#include "tests/support/host_tools.h"
#include "tests/support/own_x_server.h"
#include "tests/support/runner.h"
#include "tests/support/yarl_writer.h"

namespace {

using namespace std::chrono_literals;
using yarl::GLOBAL;
using yarl::WINDOW_LOCAL;

constexpr uint8_t ADD_INTEGER = 210, SAVE_DEFAULTS = 148;
constexpr uint16_t ORIGIN_ATTRIBUTES = 0x180;  // ORIGIN_X, ORIGIN_Y

// A hidden graphics window; "dlg" with a button that counts its presses in
// the resource variable "presses" and saves the local defaults file.
yarl::YarlProgram counting_program() {
  yarl::YarlProgram p = yarl::YarlProgram::standard();
  p.ident(GLOBAL, 1).flags1 = 0;
  ident_info presses = yarl::make_ident(K_INTEGER);
  presses.word8 = IDENT_RESOURCE;
  uint16_t n = p.add(GLOBAL, presses, "presses");
  menu_item button = yarl::make_item(ITEM_BUTTON);
  button.value_kind = K_STRING;
  button.head8 = 9;
  button.code_offset = p.code().offset();
  p.code().push_string("Save").release();
  button.flags = ITEM_HAS_ACTION;
  button.action_offset = p.code().offset();
  p.code().push_var(GLOBAL, n).push(1).op(ADD_INTEGER).assign(GLOBAL, n).push(2).op(SAVE_DEFAULTS).release();
  ident_info menu = yarl::make_ident(K_MENU);
  menu.word6 = 1;
  menu.count = p.add_item(button);
  ident_info w = yarl::make_ident(K_MENU_WINDOW);
  w.flags1 = WINDOW_VISIBLE;
  w.word2 = 1 << 12 | ORIGIN_ATTRIBUTES;
  w.word6 = 1;
  w.count = p.add(WINDOW_LOCAL, menu, "menu");
  p.add(GLOBAL, w, "dlg");
  return p;
}

class ResourcesEndToEnd : public testing::Test {
 protected:
  std::string x(const std::string& command) {
    return host_tools::shell("DISPLAY=" + run_->display_name() + " " + command + " 2>/dev/null");
  }
  // The client area of "dlg", the one window the server shows, once it shows it.
  std::optional<ShownWindow> dialog() {
    std::optional<ShownWindow> shown;
    wait_until(60s, [&] {
      for (const ShownWindow& w : run_->shown_windows())
        if (!w.pop_up && !shown) shown = w;
      return shown.has_value();
    });
    return shown;
  }
  // Moves dlg's client area to (left, top), as a window manager would.
  void move_dialog(int left, int top) {
    std::optional<ShownWindow> at = dialog();
    ASSERT_TRUE(at.has_value());
    ASSERT_TRUE(run_->move_window(*at, left, top));
    // Once the display shows the window there, its notice of the move is
    // queued to the server ahead of the click that follows.
    bool moved = wait_until(60s, [&] {
      std::optional<ShownWindow> now = dialog();
      return now.has_value() && now->x == left && now->y == top;
    });
    ASSERT_TRUE(moved) << "dlg did not move to " << left << "," << top;
  }
  void click_button() {
    std::optional<ShownWindow> at = dialog();
    ASSERT_TRUE(at.has_value());
    x("xdotool mousemove " + std::to_string(at->x + 4) + " " + std::to_string(at->y + 4) + " click 1");
  }
  bool wait_for_file(const std::string& path, const std::string& contents) {
    return wait_until(60s, [&] { return read_file(path) == contents; });
  }
  // What the display shows, for a failure's message: each top-level window
  // the test's connection sees, in stacking order.
  std::string shown() const {
    std::string all;
    for (const ShownWindow& w : run_->shown_windows())
      all += "window " + std::to_string(w.id) + (w.pop_up ? " (pop-up)" : "") + " at " + std::to_string(w.x) + "," +
             std::to_string(w.y) + " " + std::to_string(w.width) + "x" + std::to_string(w.height) + "\n";
    return all;
  }
  TempDir dir_;
  ServerOnOwnDisplay* run_ = nullptr;
};

TEST_F(ResourcesEndToEnd, AMovedWindowAndAChangedVariableAreSavedAndComeBackAtTheNextStart) {
  ASSERT_TRUE(counting_program().write(dir_.file("app.b")));
  std::string local_ = dir_.file("local"), site = dir_.file("site");
  write_file(site, "presses:\t10\n");
  {
    ServerOnOwnDisplay run;
    run_ = &run;
    ASSERT_TRUE(run.x_started());
    ASSERT_TRUE(run.start(dir_.file("app.b"), dir_, 180, {"-s", site, "-l", local_}));
    ASSERT_TRUE(dialog().has_value()) << "dlg was not shown";
    ASSERT_NO_FATAL_FAILURE(move_dialog(300, 200));
    ASSERT_NO_FATAL_FAILURE(click_button());
    EXPECT_TRUE(wait_for_file(local_, "presses:\t11\ndlg.ORIGIN_X:\t300\ndlg.ORIGIN_Y:\t200\n"))
        << "the file holds:\n" << read_file(local_) << "the display shows:\n" << shown();
    ASSERT_NO_FATAL_FAILURE(move_dialog(310, 210));
    ASSERT_NO_FATAL_FAILURE(click_button());
    EXPECT_TRUE(wait_for_file(local_, "presses:\t12\ndlg.ORIGIN_X:\t310\ndlg.ORIGIN_Y:\t210\n"))
        << "the file holds:\n" << read_file(local_) << "the display shows:\n" << shown();
    const RunResult& result = run.finish();
    EXPECT_EQ(result.err.find("rror"), std::string::npos) << result.err;
  }
  {
    ServerOnOwnDisplay run;
    run_ = &run;
    ASSERT_TRUE(run.start(dir_.file("app.b"), dir_, 180, {"-s", site, "-l", local_}));
    std::optional<ShownWindow> at = dialog();
    ASSERT_TRUE(at.has_value()) << "dlg was not shown";
    EXPECT_EQ(at->x, 310);
    EXPECT_EQ(at->y, 210);
    run.finish();
  }
  run_ = nullptr;
}

}  // namespace
