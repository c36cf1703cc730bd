// The dialog worked by real input: clicks, drags, typing, copy and paste
// (dialog_input.h).
#include "tests/runtime/dialog_input.h"

#include <chrono>
#include <optional>
#include <thread>

#include "runtime/tables.h"
#include "runtime/widget_builders.h"
#include "tests/support/feed_app.h"

namespace {

using namespace std::chrono_literals;
using yarl::GLOBAL;

constexpr uint8_t REPORT_ASCII = 141;
constexpr uint8_t FONT = 9;
constexpr uint8_t PROCEDURE = 99, PROCEDURE_RETURN = 41, LT = 220, ADD_INTEGER = 210, SUB_INTEGER = 211;

}  // namespace

void DialogInput::SetUp() {
  ASSERT_TRUE(run_.x_started()) << "Xvfb did not start";
  program_ = program_starting(feed_command({"-o", dir_.file("reports")}));
  typed_ = program_.add(GLOBAL, yarl::make_ident(K_STRING), "typed");
  level_ = program_.add(GLOBAL, yarl::make_ident(K_INTEGER), "level");
  program_.initial_code().push_string("").assign(GLOBAL, typed_);
  add_dialog();
  ASSERT_TRUE(program_.write(dir_.file("dialog.b")));
  prepare_selection();
  ASSERT_TRUE(run_.start(dir_.file("dialog.b"), dir_));
  ASSERT_TRUE(find_dialog()) << "the dialog was not mapped, drawn and given the keys";
}

void DialogInput::TearDown() {
  const RunResult& result = run_.finish();
  EXPECT_FALSE(result.timed_out) << "the server ends with its display";
  EXPECT_EQ(result.err.find("rror"), std::string::npos) << result.err;
}

std::string DialogInput::reports() const { return read_file(dir_.file("reports")); }

bool DialogInput::reports_become(const std::string& expected) const {
  auto until = std::chrono::steady_clock::now() + 60s;
  while (reports() != expected && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(50ms);
  return reports() == expected;
}

namespace {

// The caret of an empty active field at (x, y): a dark bar at the start of
// its text beside the light text background, taller than any of the field's
// horizontal edges (a window not drawn yet is dark all over).
bool caret_shown(const Screenshot& s, int x, int y) {
  int run = 0;
  for (int row = y; row < y + 40 && row < s.height(); ++row) {
    Rgb caret = s.at(x + 7, row), text = s.at(x + 20, row);
    run = caret.r + caret.g + caret.b < 150 && text.r + text.g + text.b > 600 ? run + 1 : 0;
    if (run >= 8) return true;
  }
  return false;
}

}  // namespace

// The dialog is the server's one shown top-level window besides the
// graphics window, which covers the screen.
bool DialogInput::find_dialog() {
  auto until = std::chrono::steady_clock::now() + 60s;
  do {
    const std::optional<ShownWindow> graphics = run_.graphics_window();
    for (const ShownWindow& w : run_.shown_windows())
      if (graphics && w.id != graphics->id && w.width >= SLIDER_X + SLIDER_WIDTH && w.height >= SLIDER_Y + 27) {
        dialog_ = w.id;
        origin_x_ = w.x;
        origin_y_ = w.y;
      }
    if (dialog_ == 0) std::this_thread::sleep_for(100ms);
  } while (dialog_ == 0 && std::chrono::steady_clock::now() < until);
  if (dialog_ == 0 || !bring_forward()) return false;
  return poll_screen(run_.display(), 60s, [&](const Screenshot& s) {
    return caret_shown(s, origin_x_ + FIELD_X, origin_y_ + FIELD_Y);
  });
}

void DialogInput::click(int x, int y) {
  move_to(x, y);
  button(true);
  button(false);
}

void DialogInput::drag_slider(int distance) {
  move_to(SLIDER_X + 13, SLIDER_Y + 13);
  button(true);
  for (int dx = 10; dx < distance; dx += 10) move_to(SLIDER_X + 13 + dx, SLIDER_Y + 13);
  move_to(SLIDER_X + 13 + distance, SLIDER_Y + 13);
  button(false);
}

void DialogInput::tap(KeySym symbol) {
  key(symbol, true);
  key(symbol, false);
}

void DialogInput::type(const std::string& text) {
  for (char ch : text) tap(ch == ' ' ? XK_space : KeySym(static_cast<unsigned char>(ch)));
}

void DialogInput::control(KeySym symbol) {
  key(XK_Control_L, true);
  tap(symbol);
  key(XK_Control_L, false);
}

// A MENU_WINDOW with a button, a STRING field and an INTEGER slider from 0
// to 100 at fixed positions; each action reports to process 0. The button's
// reports the sum 0 + 1 + ... up to the slider's value, which the recursive
// procedure "sum" takes through a result pair at each level.
void DialogInput::add_dialog() {
  yarl::Code& code = program_.code();
  ident_info procedure = yarl::make_ident(K_PROCEDURE);
  procedure.word6 = 3;  // n, its sum, the sum below n
  procedure.count = program_.next_index(yarl::PROC_LOCAL);
  for (const char* name : {"n", "sum", "below"}) program_.add(yarl::PROC_LOCAL, yarl::make_ident(K_INTEGER), name);
  uint16_t sum = program_.add(GLOBAL, procedure, "sum");
  uint16_t total = program_.add(GLOBAL, yarl::make_ident(K_INTEGER), "total");
  yarl::Label recurse = code.label();
  program_.ident(GLOBAL, sum).val.u = code.offset();
  code.push_var(yarl::PROC_LOCAL, 0).push(1).op(LT).u8(K_INTEGER).if_false(recurse);
  code.push_var(yarl::PROC_LOCAL, 0).assign(yarl::PROC_LOCAL, 1).op(PROCEDURE_RETURN);
  code.bind(recurse);
  code.push_var(yarl::PROC_LOCAL, 0).push(1).op(SUB_INTEGER).push(0);
  code.op(PROCEDURE).ref(GLOBAL, sum).u8(1).u8(1).ref(yarl::PROC_LOCAL, 2).u16(1);
  code.push_var(yarl::PROC_LOCAL, 0).push_var(yarl::PROC_LOCAL, 2).op(ADD_INTEGER).assign(yarl::PROC_LOCAL, 1);
  code.op(PROCEDURE_RETURN);
  auto item = [&](uint8_t kind, uint8_t value_kind, int x, int y, uint32_t flags) {
    menu_item it = yarl::make_item(kind);
    it.value_kind = value_kind;
    it.head8 = FONT;
    it.x = int16_t(x);
    it.y = int16_t(y);
    it.flags = flags | ITEM_ORIGIN | ITEM_HAS_ACTION;
    it.code_offset = code.offset();
    return it;
  };
  menu_item go = item(ITEM_BUTTON, K_STRING, BUTTON_X, BUTTON_Y, 0);
  code.push_string("Go").release();
  go.action_offset = code.offset();
  code.push_var(GLOBAL, level_).push(0).op(PROCEDURE).ref(GLOBAL, sum).u8(1).u8(1).ref(GLOBAL, total).u16(1);
  code.push(0).push_string("clicked ").push(K_STRING).push_var(GLOBAL, total).push(K_INTEGER);
  code.push_string("\n").push(K_STRING).op(REPORT_ASCII).release();

  menu_item field = item(ITEM_TEXT_FIELD, K_STRING, FIELD_X, FIELD_Y, ITEM_SIZE_X);
  field.width = FIELD_WIDTH;
  field.head4 = yarl::ref16(GLOBAL, typed_);
  code.push_var(GLOBAL, typed_).release();
  field.action_offset = code.offset();  // on Return
  code.push(0).push_var(GLOBAL, typed_).push(K_STRING).push_string("\n").push(K_STRING).op(REPORT_ASCII);
  code.release();

  menu_item slider = item(ITEM_SLIDER, K_INTEGER, SLIDER_X, SLIDER_Y, 0);
  slider.head4 = yarl::ref16(GLOBAL, level_);
  code.push_var(GLOBAL, level_).push(0).push(100).release();
  slider.action_offset = code.offset();  // on the release
  code.push(0).push_var(GLOBAL, level_).push(K_INTEGER).push_string("\n").push(K_STRING).op(REPORT_ASCII);
  code.release();

  ident_info menu = yarl::make_ident(K_MENU);
  menu.word6 = 3;
  menu.count = program_.next_item();
  for (const menu_item& it : {go, field, slider}) program_.add_item(it);
  menu.code_offset = program_.add_list({yarl::ref16(GLOBAL, typed_), yarl::ref16(GLOBAL, level_)});
  ident_info w = yarl::make_ident(K_MENU_WINDOW);
  w.flags1 = WINDOW_VISIBLE;
  w.word2 = 1 << 12;
  w.word6 = 1;
  w.count = program_.add(yarl::WINDOW_LOCAL, menu, "menu");
  program_.add(GLOBAL, w, "dialog");
}

namespace {

TEST_F(DialogInput, AClickOnTheButtonRunsItsActionOnceAndAReleaseOutsideNothing) {
  click(BUTTON_X + 8, BUTTON_Y + 8);
  EXPECT_TRUE(reports_become("clicked 0\n")) << reports();
  move_to(BUTTON_X + 8, BUTTON_Y + 8);
  button(true);
  move_to(SLIDER_X + SLIDER_WIDTH + 40, BUTTON_Y + 8);
  button(false);
  // The slider's report comes after whatever the button did.
  drag_slider(83);
  EXPECT_TRUE(reports_become("clicked 0\n50\n")) << reports();
}

// The button's procedure calls itself as deep as the slider's value, and
// each call's locals come back through its caller's result pair.
TEST_F(DialogInput, TheButtonsRecursiveProcedureSumsUpToTheSlidersValue) {
  drag_slider(83);
  ASSERT_TRUE(reports_become("50\n")) << reports();
  click(BUTTON_X + 8, BUTTON_Y + 8);
  EXPECT_TRUE(reports_become("50\nclicked 1275\n")) << reports();
  move_to(SLIDER_X + 13 + 83, SLIDER_Y + 13);
  button(true);
  move_to(SLIDER_X + SLIDER_WIDTH + 40, SLIDER_Y + 13);
  button(false);
  ASSERT_TRUE(reports_become("50\nclicked 1275\n100\n")) << reports();
  click(BUTTON_X + 8, BUTTON_Y + 8);
  click(BUTTON_X + 8, BUTTON_Y + 8);
  EXPECT_TRUE(reports_become("50\nclicked 1275\n100\nclicked 5050\nclicked 5050\n")) << reports();
}

TEST_F(DialogInput, TextTypedIntoTheFieldReachesItsVariableAndReturnRunsTheAction) {
  click(FIELD_X + 20, FIELD_Y + 10);
  type("hello world");
  tap(XK_BackSpace);
  tap(XK_BackSpace);
  type("ld");
  tap(XK_Return);
  EXPECT_TRUE(reports_become("hello world\n")) << reports();
  tap(XK_Escape);  // empties the field
  type("x");
  tap(XK_Return);
  EXPECT_TRUE(reports_become("hello world\nx\n")) << reports();
}

TEST_F(DialogInput, DraggingTheSliderKnobSetsTheValueUnderThePointer) {
  // Half the track from the knob at value 0 is 50; the action runs once, on
  // the release.
  drag_slider(83);
  EXPECT_TRUE(reports_become("50\n")) << reports();
  // Beyond the end the knob stops at the maximum.
  move_to(SLIDER_X + 13 + 83, SLIDER_Y + 13);
  button(true);
  move_to(SLIDER_X + SLIDER_WIDTH + 40, SLIDER_Y + 13);
  button(false);
  EXPECT_TRUE(reports_become("50\n100\n")) << reports();
}

TEST_F(DialogInput, TextCopiedFromTheFieldIsReadByAnotherClient) {
  click(FIELD_X + 20, FIELD_Y + 10);
  type("copied");
  control(XK_c);
  tap(XK_Return);  // its report shows that the keys before it were handled
  ASSERT_TRUE(reports_become("copied\n")) << reports();
  EXPECT_TRUE(nothing_copied()) << "nothing selected: nothing to copy";
  // Two presses at one x select the word; Ctrl-C hands it to the selection.
  click(FIELD_X + 30, FIELD_Y + 10);
  click(FIELD_X + 30, FIELD_Y + 10);
  control(XK_c);
  ASSERT_TRUE(copy_is_offered());
  EXPECT_EQ(copied_text(), "copied");
  // What is handed out is the copy: later typing does not change it.
  tap(XK_End);
  type("s");
  tap(XK_Return);
  ASSERT_TRUE(reports_become("copied\ncopieds\n")) << reports();
  EXPECT_EQ(copied_text(), "copied");
}

TEST_F(DialogInput, TextSetByAnotherClientIsPastedAtTheCursor) {
  click(FIELD_X + 20, FIELD_Y + 10);
  type("paste");
  ASSERT_TRUE(offer(" here"));
  control(XK_v);
  // Once the server has taken the text, it comes before the Return.
  ASSERT_TRUE(offer_taken()) << "the other client was not asked";
  tap(XK_Return);
  EXPECT_TRUE(reports_become("paste here\n")) << reports();
}

}  // namespace
