// The YARL window operations on a real X server: attributes set and read
// back through YARL and through X, SUB_WINDOW calls with parameters and
// their cancel actions, MENU titles on tabs, and the Interface Builder's exit.
#include <gtest/gtest.h>  // before X11, whose macros clash with its names

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/interpreter.h"
#include "runtime/procedures.h"
#include "runtime/read_tables.h"
#include "runtime/run_time_errors.h"
#include "runtime/user_interface.h"
#include "runtime/window_ops.h"
#include "runtime/window_record.h"
#include "tests/runtime/window_fixture.h"
#include "tests/support/contains_regex.h"
#include "tests/support/window_pixels.h"
#include "tests/support/runner.h"
#include "tests/support/yarl_writer.h"
#include "toolkit/image_text.h"
#include "toolkit/ui_tab_button.h"

namespace {

using yarl::Code;
using yarl::GLOBAL;
using yarl::make_ident;
using yarl::make_item;
using yarl::WINDOW_LOCAL;

namespace op {
// Each attribute code does two jobs in these tests: it is the operation that reads the attribute,
// and it is the byte after SET_WIN_ATTR that says which attribute to set. The Attributes test uses
// c.attribute in both places.
constexpr uint8_t TITLE = 43, POP_UP = 56, SIZE_X = 61, SIZE_Y = 62, VISIBLE = 84, ORIGIN_X = 89,
                  ORIGIN_Y = 90, BORDER_WIDTH = 132, BACKGROUND_COLOR = 172, SET_WIN_ATTR = 196,
                  MENU = 26, MAIN = 25, SUB_WINDOW = 118, CANCEL_SUB_WINDOW = 195, RESUME = 58,
                  SIZE = 30, X_WINDOW_ID = 131, WHEN_CHANGED = 143, ADD_INTEGER = 210, RETURN = 59;
}  // namespace op

// Used in place of a window reference. The tests expect it to reach the window whose code is
// running: ORIGIN_X read through it from w's code gives w's origin, and SIZE_X set through it
// changes ui(w)->width.
constexpr uint16_t CONTEXT = 13;

// Adds three things to the Windows fixture: code snippets written into the shared program,
// when-changed registrations that run once the program is loaded, and the text of the last error's
// traceback.
class WindowOps : public Windows {
 protected:
  // Runs statement code that `emit` writes, as the code of `window`.
  template <typename F>
  uint32_t code(F emit) {
    // The offset before `emit` is where the snippet starts, and run later needs that offset.
    // Snippets must be written before load, because load decodes a copy of program.bytes() taken
    // at that moment.
    uint32_t at = program.code().offset();
    emit(program.code());
    program.code().release();
    return at;
  }
  // statement_code turns the offset back into code. The window passed is the one the code runs as,
  // and so the window that CONTEXT reaches.
  void run(uint16_t window, uint32_t at) { interpret_code(global(window), statement_code(at), true); }
  // The last run-time error's message as the traceback gives it, "" without one.
  std::string traceback() {
    // Takes word6 as the number of lines in the string array of global 66 and joins them with
    // newlines. The tests search the result with find() for the message they expect.
    const ident_info& t = globals()[66];
    std::string text;
    for (uint32_t i = 0; i < t.word6; ++i) text += std::string(t.val.a[i].s) + "\n";
    return text;
  }
  // Adds a global INTEGER and returns its index; tests read it as global(index)->val.i after load.
  // The SubWindow test expects such a counter to be 0 before any code assigns it.
  uint16_t counter(const char* name) { return program.add(GLOBAL, make_ident(K_INTEGER), name); }
  // Registers a when-changed list on `watched` that counts into `count`.
  void count_changes(uint16_t window, uint16_t watched, uint16_t count) {
    // The registration is written as its own snippet. It is only recorded here and is run later,
    // because it runs interpreter code, which needs the loaded tables.
    Code& c = program.code();
    yarl::Label after = c.label();
    uint32_t at = c.offset();
    // WHEN_CHANGED takes the watched reference and a jump target past the body. The body adds 1 to
    // `count`, and the Attributes test expects it to run once for each real change of the window.
    c.op(op::WHEN_CHANGED).ref(GLOBAL, watched).target(after);
    c.push_var(GLOBAL, count).push(1).op(op::ADD_INTEGER).assign(GLOBAL, count).release();
    c.bind(after).release();
    // The pair is run by load_and_register, in the order it was added.
    registrations_.push_back({window, at});
  }
  void load_and_register() {
    load();
    // Registrations run only after load, since load is what decodes the program they refer to.
    for (auto [window, at] : registrations_) run(window, at);
  }
  // Uses label()'s defaults for font and flags; the label's code only pushes the fixed text.
  menu_item text_label(const char* text) {
    return label(program, K_STRING, [text](Code& c) { c.push_string(text); });
  }

 private:
  // Pairs of window index and snippet offset. The window is the one each registration is run as.
  std::vector<std::pair<uint16_t, uint32_t>> registrations_;
};

// One attribute case: the attribute's code, the value to set, and a name that PrintTo and the
// instantiation's name generator use.
struct AttributeCase {
  const char* name;
  uint8_t attribute;
  int32_t value;
};

// Gives gtest the case's name instead of a byte dump of the struct.
void PrintTo(const AttributeCase& c, std::ostream* os) { *os << c.name; }

class Attributes : public WindowOps, public testing::WithParamInterface<AttributeCase> {};

// What X shows of one attribute of a mapped window.
int32_t x_attribute(Display* d, Window w, uint8_t attribute) {
  // Reads back from the X server, not the toolkit, so a value the toolkit holds but never sent to
  // X fails the test.
  XWindowAttributes a;
  XGetWindowAttributes(d, w, &a);
  Window root, child;
  int x, y;
  switch (attribute) {
    case op::ORIGIN_X:
    case op::ORIGIN_Y:
      // Gives the root position of the window's inside corner. Subtracting the border gives the
      // outer corner that ORIGIN is compared with: an inside x of 40 with a border of 3 gives 37.
      XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
      return attribute == op::ORIGIN_X ? x - a.border_width : y - a.border_width;
    case op::SIZE_X: return a.width;
    case op::SIZE_Y: return a.height;
    case op::BORDER_WIDTH: return a.border_width;
    // POP_UP is compared with override_redirect, so the case's value 1 must reach X as a set flag.
    case op::POP_UP: return a.override_redirect;
    default: (void)root; return -1;
  }
}

// Covers the whole path for one attribute: set through YARL, read back through YARL, counted by a
// when-changed list, and seen by X.
TEST_P(Attributes, SetThroughYarlReadBackAndShownByX) {
  const AttributeCase& c = GetParam();
  // `read` receives the value read back; `changes` counts the runs of the when-changed list.
  uint16_t read = counter("read"), changes = counter("changes");
  uint16_t w = add_window(program, {"attributes", true, {text_label("attributes")}, {}});
  // The window watches itself, so setting any of its attributes should fire the list.
  count_changes(w, w, changes);
  // Origins inside this test program's own screen area.
  int32_t value = c.value + (c.attribute == op::ORIGIN_X   ? slot_x(screen_slot)
                             : c.attribute == op::ORIGIN_Y ? slot_y(screen_slot)
                                                           : 0);
  // The set goes through CONTEXT and the get through w. Both run as w, so both should reach the
  // same window.
  uint32_t set = code([&](Code& k) { k.push(value).op(op::SET_WIN_ATTR).ref(GLOBAL, CONTEXT).u8(c.attribute); });
  uint32_t get = code([&](Code& k) { k.op(c.attribute).ref(GLOBAL, w).assign(GLOBAL, read); });
  load_and_register();
  show(w);
  // Taken after show, so the count only covers what the set does, not whatever showing the window
  // triggered.
  int32_t before = global(changes)->val.i;
  run(w, set);
  EXPECT_FALSE(rterror);
  run(w, get);
  EXPECT_EQ(global(read)->val.i, value);
  EXPECT_EQ(global(changes)->val.i, before + 1);
  // The same value again changes nothing.
  run(w, set);
  EXPECT_EQ(global(changes)->val.i, before + 1);
  // These two are checked in the toolkit window only; the other attributes are checked in X.
  if (c.attribute == op::POP_UP) {
    EXPECT_TRUE(ui(w)->pop_up);
  } else if (c.attribute == op::BACKGROUND_COLOR) {
    EXPECT_EQ(ui(w)->background_colour, uint32_t(value));
  } else {
    // Sends the record's new state to the toolkit and X. pump then handles the events that follow
    // before X is queried.
    update_menu_windows();
    XSync(display(), False);
    pump();
    if (c.attribute == op::BORDER_WIDTH) {  // the border reaches X at the next map
      // Unmapping and mapping again is what makes the new border width reach X.
      ui(w)->make_invisible();
      ui(w)->make_visible();
      XSync(display(), False);
    }
    // ORIGIN cases compare against the value with the slot corner already added.
    EXPECT_EQ(x_attribute(display(), ui(w)->x_window, c.attribute), value);
  }
}

// The ORIGIN values are offsets added to this process's screen area corner, so parallel test
// programs do not overlap.
INSTANTIATE_TEST_SUITE_P(Window, Attributes,
                         testing::Values(AttributeCase{"origin_x", op::ORIGIN_X, 37},
                                         AttributeCase{"origin_y", op::ORIGIN_Y, 41},
                                         AttributeCase{"size_x", op::SIZE_X, 321},
                                         AttributeCase{"size_y", op::SIZE_Y, 123},
                                         AttributeCase{"border_width", op::BORDER_WIDTH, 3},
                                         AttributeCase{"background", op::BACKGROUND_COLOR, 0x336699},
                                         AttributeCase{"pop_up", op::POP_UP, 1}),
                         [](const testing::TestParamInfo<AttributeCase>& i) { return std::string(i.param.name); });

// Covers the title in WM_NAME, including the empty title.
TEST_F(WindowOps, TitleGoesToWmNameAndAnEmptyStringGivesAnEmptyTitle) {
  uint16_t w = add_window(program, {"titled", true, {text_label("x")}, {}});
  uint32_t set = code([&](Code& k) { k.push_string("New title").op(op::SET_WIN_ATTR).ref(GLOBAL, w).u8(op::TITLE); });
  uint32_t clear = code([&](Code& k) { k.push_string("").op(op::SET_WIN_ATTR).ref(GLOBAL, w).u8(op::TITLE); });
  load();
  show(w);
  run(w, set);
  XSync(display(), False);
  char* name = nullptr;
  // XFetchName returns nonzero only if the window has a name property.
  ASSERT_NE(XFetchName(display(), ui(w)->x_window, &name), 0);
  EXPECT_STREQ(name, "New title");
  XFree(name);
  run(w, clear);
  XSync(display(), False);
  XTextProperty property;
  // XGetWMName with nitems 0 shows the empty string gives an empty property that is present, not a
  // missing one.
  ASSERT_NE(XGetWMName(display(), ui(w)->x_window, &property), 0);
  EXPECT_EQ(property.nitems, 0u);
  XFree(property.value);
}

TEST_F(WindowOps, BackgroundOfTheApplicationAndVisibilityThroughYarl) {
  uint16_t read = counter("read");
  uint16_t w = add_window(program, {"colours", true, {text_label("x")}, {}});
  // The first set gives a plain colour. The second sets 0x1000001, which the test expects to read
  // back as application_background().
  uint32_t app = code([&](Code& k) {
    k.push(0x112233).op(op::SET_WIN_ATTR).ref(GLOBAL, w).u8(op::BACKGROUND_COLOR);
    // One above this value, 0x1000002, is an out-of-range error in OutOfRange.
    k.push(0x1000001).op(op::SET_WIN_ATTR).ref(GLOBAL, w).u8(op::BACKGROUND_COLOR);
  });
  uint32_t get = code([&](Code& k) { k.op(op::BACKGROUND_COLOR).ref(GLOBAL, w).assign(GLOBAL, read); });
  // VISIBLE 0 hides the window, and reading VISIBLE afterwards should give 0. Setting it to 1
  // shows the window again.
  uint32_t hide = code([&](Code& k) { k.push(0).op(op::SET_WIN_ATTR).ref(GLOBAL, w).u8(op::VISIBLE); });
  uint32_t visible = code([&](Code& k) { k.op(op::VISIBLE).ref(GLOBAL, w).assign(GLOBAL, read); });
  uint32_t show_again = code([&](Code& k) { k.push(1).op(op::SET_WIN_ATTR).ref(GLOBAL, w).u8(op::VISIBLE); });
  load();
  show(w);
  run(w, app);
  run(w, get);
  EXPECT_EQ(uint32_t(global(read)->val.i), application_background());
  EXPECT_EQ(ui(w)->background_colour, application_background());
  // The unmap only reaches X after the XSync, so map_state is read after it.
  run(w, hide);
  XSync(display(), False);
  EXPECT_EQ(map_state(w), IsUnmapped);
  run(w, visible);
  EXPECT_EQ(global(read)->val.i, 0);
  run(w, show_again);
  // Setting VISIBLE only queues the window; show maps it and waits for the exposure, so map_state
  // can report IsViewable.
  show(w);
  EXPECT_EQ(map_state(w), IsViewable);
  run(w, visible);
  EXPECT_EQ(global(read)->val.i, 1);
}

// Covers the automatic-width bit: setting the current width clears it, and 0 sets it again.
TEST_F(WindowOps, AutomaticSizeEdges) {
  uint16_t read = counter("read");
  uint16_t w = add_window(program, {"sized", true, {text_label("some text")}, {}});
  uint32_t get = code([&](Code& k) { k.op(op::SIZE_X).ref(GLOBAL, CONTEXT).assign(GLOBAL, read); });
  // Pushes back the width just read, so the window's width is set to its own current value.
  uint32_t fix_current = code([&](Code& k) { k.push_var(GLOBAL, read).op(op::SET_WIN_ATTR).ref(GLOBAL, CONTEXT).u8(op::SIZE_X); });
  uint32_t wide = code([&](Code& k) { k.push(380).op(op::SET_WIN_ATTR).ref(GLOBAL, CONTEXT).u8(op::SIZE_X); });
  uint32_t automatic = code([&](Code& k) { k.push(0).op(op::SET_WIN_ATTR).ref(GLOBAL, CONTEXT).u8(op::SIZE_X); });
  load();
  show(w);
  run(w, get);
  // The width the window got by automatic sizing when it was first shown.
  int32_t natural = global(read)->val.i;
  ASSERT_GT(natural, 0);
  // Fixing the size at the current width clears the automatic bit, no resize.
  run(w, fix_current);
  EXPECT_FALSE(record_of(global(w))->state & WR_AUTO_WIDTH);
  EXPECT_EQ(ui(w)->width, natural);
  run(w, wide);
  EXPECT_EQ(ui(w)->width, 380);
  // 0 makes the width automatic again; the next display sets it.
  run(w, automatic);
  EXPECT_TRUE(record_of(global(w))->state & WR_AUTO_WIDTH);
  EXPECT_EQ(ui(w)->width, 380);
  // The recomputation happens here, not at the set: before this the width is still 380.
  update_menu_windows();
  EXPECT_EQ(ui(w)->width, natural);
}

// Both values are read before the window is ever shown.
TEST_F(WindowOps, OriginOfTheContextAndXWindowIdOfAnyWindow) {
  uint16_t x = counter("x"), id = counter("id");
  uint16_t w = add_window(program, {"origin", true, {text_label("x")}, {}});
  uint32_t get = code([&](Code& k) {
    k.op(op::ORIGIN_X).ref(GLOBAL, CONTEXT).assign(GLOBAL, x);
    k.op(op::X_WINDOW_ID).ref(GLOBAL, w).assign(GLOBAL, id);
  });
  load();
  // -40 lies past the screen's left edge and within the short range that set_origin takes.
  ui(w)->set_origin(-40, 50);
  run(w, get);
  EXPECT_EQ(global(x)->val.i, -40);
  // The X window is made on demand, before the window is ever shown.
  ASSERT_NE(ui(w)->x_window, 0u);
  EXPECT_EQ(uint32_t(global(id)->val.i), uint32_t(ui(w)->x_window));
}

// One value that must be refused for an attribute, and the message text the traceback must
// contain.
struct RangeCase {
  const char* name;
  uint8_t attribute;
  int32_t value;
  const char* message;
};

void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }

class OutOfRange : public WindowOps, public testing::WithParamInterface<RangeCase> {};

// Values that X would refuse are run-time errors naming the attribute; the
// window keeps its state.
TEST_P(OutOfRange, IsARunTimeErrorNamingTheAttribute) {
  const RangeCase& c = GetParam();
  uint16_t w = add_window(program, {"ranges", true, {text_label("x")}, {}});
  uint32_t set = code([&](Code& k) { k.push(c.value).op(op::SET_WIN_ATTR).ref(GLOBAL, w).u8(c.attribute); });
  // With this option the error ends only this run, so the process survives and the window's state
  // can be checked afterwards.
  load({.end_only_the_run = true});
  show(w);
  // Taken before the set, to show that a refused value leaves the window unchanged.
  short x = ui(w)->x;
  unsigned short width = ui(w)->width;
  run(w, set);
  EXPECT_TRUE(rterror);
  EXPECT_NE(traceback().find(c.message), std::string::npos) << traceback();
  EXPECT_EQ(ui(w)->x, x);
  EXPECT_EQ(ui(w)->width, width);
  // No case here sets a valid border. So 0 means the refused 256 left no trace, and no other case
  // touched the border.
  EXPECT_EQ(record_of(global(w))->border_width, 0);
}

// Each value lies just past a limit that the accepted cases stay within. For example, -32769 is
// one below a short's minimum, and short is the type set_origin takes.
INSTANTIATE_TEST_SUITE_P(
    Window, OutOfRange,
    testing::Values(RangeCase{"size_negative", op::SIZE_X, -1, "SIZE_X value out of range"},
                    RangeCase{"size_too_big", op::SIZE_Y, 32768, "SIZE_Y value out of range"},
                    RangeCase{"origin_too_far", op::ORIGIN_X, 40000, "ORIGIN_X value out of range"},
                    RangeCase{"origin_too_low", op::ORIGIN_Y, -32769, "ORIGIN_Y value out of range"},
                    RangeCase{"border_too_wide", op::BORDER_WIDTH, 256, "BORDER_WIDTH value out of range"},
                    RangeCase{"colour", op::BACKGROUND_COLOR, 0x1000002, "BACKGROUND_COLOR value out of range"}),
    [](const testing::TestParamInfo<RangeCase>& i) { return std::string(i.param.name); });

// A SUB_WINDOW with locals s (STRING), n (INTEGER) and a (INTEGER array of 4),
// whose main MENU shows n.
struct SubWindow {
  // Global index of the SUB_WINDOW.
  uint16_t window;
  // The window's MENU is local 0, so s, n and a are 1, 2 and 3, in the order they are added.
  uint16_t s, n, a;  // local numbers
};

// Any `flags` are ORed into word2. The SUB_WINDOW test passes 0; the RESUME test passes
// WINDOW_POP_UP.
SubWindow add_sub_window(yarl::YarlProgram& p, uint16_t flags, uint32_t menu_action = 0) {
  ident_info menu = make_ident(K_MENU);
  menu.word6 = 1;
  // add_item returns the item's index, which the MENU keeps in `count`.
  menu.count = p.add_item(label(p, K_STRING, [](Code& c) { c.push_string("sub"); }));
  menu.val.u = menu_action;
  ident_info w = make_ident(K_SUB_WINDOW);
  w.word2 = uint16_t(1 << 12 | flags);
  // Equals the number of WINDOW_LOCAL entries added after it, as word6 does in every builder here:
  // 1 in add_window, 3 for the tab window.
  w.word6 = 4;
  w.count = p.add(WINDOW_LOCAL, menu, "menu");
  ident_info s = make_ident(K_STRING), n = make_ident(K_INTEGER), a = make_ident(K_ARRAY + K_INTEGER);
  // The array's maximum. The bad-parameter case with five elements goes one past it.
  a.word2 = 4;
  p.add(WINDOW_LOCAL, s, "s");
  p.add(WINDOW_LOCAL, n, "n");
  p.add(WINDOW_LOCAL, a, "a");
  // The local numbers are fixed, because the locals are added in a fixed order.
  return {p.add(GLOBAL, w, "sub"), 1, 2, 3};
}

// Covers a SUB_WINDOW call that passes parameters, the caller waiting, and the return.
TEST_F(WindowOps, SubWindowTakesItsParametersAndTheCallerResumesAfterTheReturn) {
  uint16_t after = counter("after");
  SubWindow sub = add_sub_window(program, 0);
  uint16_t caller = add_window(program, {"caller", true, {text_label("caller")}, {}});
  uint32_t call = code([&](Code& k) {
    // Each parameter is pushed as its value or values followed by the local number. An array has
    // its elements, then their count, then its local: 10, 20, 2, then a.
    k.push(10).push(20).push(2).push(sub.a);  // the array: elements, count, local
    k.push(7).push(sub.n);
    k.push_string("text").push(sub.s);
    // The first byte is the number of parameters pushed above: three.
    k.op(op::SUB_WINDOW).ref(GLOBAL, sub.window).u8(3).u8(0);  // no result pairs
    k.push(1).assign(GLOBAL, after);
  });
  uint32_t back = code([&](Code& k) { k.op(op::RETURN); });
  load();
  show(caller);
  run(caller, call);
  // The locals are filled at the call itself, before the sub-window is ever shown.
  ident_info* locals = record_of(global(sub.window))->locals;
  EXPECT_STREQ(locals[sub.s].val.s, "text");
  EXPECT_EQ(locals[sub.n].val.i, 7);
  ASSERT_EQ(locals[sub.a].word6, 2);
  EXPECT_EQ(locals[sub.a].val.a[0].i, 10);
  EXPECT_EQ(locals[sub.a].val.a[1].i, 20);
  EXPECT_EQ(global(after)->val.i, 0);  // the caller waits
  // The call took every parameter off the stack; sb - 1 is the empty stack that TearDown also
  // restores.
  EXPECT_EQ(sp, sb - 1);
  // The SUB_WINDOW call only queues the window; show maps it.
  show(sub.window);
  EXPECT_EQ(map_state(sub.window), IsViewable);
  // Without an application main window the sub-window is transient for its caller.
  Window transient = 0;
  XGetTransientForHint(display(), ui(sub.window)->x_window, &transient);
  EXPECT_EQ(transient, ui(caller)->x_window);

  // RETURN in the sub-window resumes the caller after its SUB_WINDOW. That sets `after` to 1 and
  // hides the sub-window.
  run(sub.window, back);
  EXPECT_EQ(global(after)->val.i, 1);
  XSync(display(), False);
  EXPECT_EQ(map_state(sub.window), IsUnmapped);
}

// Values pushed in order, and the parameter count given to SUB_WINDOW.
struct ParameterCase {
  const char* name;
  std::vector<int32_t> stack;  // pushed in order
  uint8_t n;
};

void PrintTo(const ParameterCase& c, std::ostream* os) { *os << c.name; }

class BadParameters : public WindowOps, public testing::WithParamInterface<ParameterCase> {};

// Counts and local numbers from the stack are checked: nothing past a
// mismatch is assigned, and the stack is never read below its bottom.
TEST_P(BadParameters, AreARunTimeErrorAndAssignNothingPastTheMismatch) {
  const ParameterCase& c = GetParam();
  SubWindow sub = add_sub_window(program, 0);
  uint16_t caller = add_window(program, {"caller", true, {text_label("caller")}, {}});
  uint32_t call = code([&](Code& k) {
    for (int32_t v : c.stack) k.push(v);
    k.op(op::SUB_WINDOW).ref(GLOBAL, sub.window).u8(c.n).u8(0);
  });
  load({.end_only_the_run = true});
  run(caller, call);
  EXPECT_TRUE(rterror);
  EXPECT_NE(traceback().find("SUB_WINDOW - "), std::string::npos) << traceback();
  // calling_window staying 0 shows that the call never took place.
  EXPECT_EQ(record_of(global(sub.window))->calling_window, 0);
  EXPECT_EQ(record_of(global(sub.window))->locals[sub.a].word6, 0);
}

// Traces: {5,2} with n 2 asks for two pairs where the stack holds one. Local 9 lies beyond the
// four locals. Local 0 is the MENU. {1,2,3,4,5,5,3} gives a (local 3) five elements, over its
// maximum of 4. {1,40,3} claims 40 elements with only one below.
INSTANTIATE_TEST_SUITE_P(
    SubWindow, BadParameters,
    testing::Values(ParameterCase{"more_than_the_stack_holds", {5, 2}, 2},
                    ParameterCase{"no_such_local", {5, 9}, 1},
                    ParameterCase{"a_menu_not_a_variable", {5, 0}, 1},
                    ParameterCase{"array_longer_than_its_maximum", {1, 2, 3, 4, 5, 5, 3}, 1},
                    ParameterCase{"array_count_beyond_the_stack", {1, 40, 3}, 1}),
    [](const testing::TestParamInfo<ParameterCase>& i) { return std::string(i.param.name); });

// The sub-window is never called, so making it visible is the error.
TEST_F(WindowOps, CallingAnInactiveSubWindowVisibleIsARunTimeError) {
  SubWindow sub = add_sub_window(program, 0);
  uint16_t caller = add_window(program, {"caller", true, {text_label("caller")}, {}});
  uint32_t show_sub = code([&](Code& k) { k.push(1).op(op::SET_WIN_ATTR).ref(GLOBAL, sub.window).u8(op::VISIBLE); });
  load();
  // Threadsafe style runs the death test in a fresh execution of the test binary, not in a forked
  // copy of this process with its open X connection.
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  // The run-time error exits with code 1, and its message and the termination line must appear in
  // that order on stderr.
  EXPECT_EXIT(run(caller, show_sub), testing::ExitedWithCode(1),
              contains_regex("Attempt to make inactive SUB_WINDOW visible(.|\n)*qob terminated - YARL runtime error"));
}

// The run-time errors of MAIN and RESUME end the program with a traceback.
TEST_F(WindowOps, MainInAnUncalledPopUpAndResumeWithoutAStopAreRunTimeErrors) {
  // A pop-up SUB_WINDOW that no code ever calls.
  SubWindow pop_up = add_sub_window(program, WINDOW_POP_UP);
  uint16_t other = add_window(program, {"other", true, {text_label("x")}, {}});
  // MAIN on another window, run as the uncalled pop-up.
  uint32_t restart = code([&](Code& k) { k.op(op::MAIN).ref(GLOBAL, other); });
  // RESUME with no stop to resume from.
  uint32_t resume = code([&](Code& k) { k.op(op::RESUME); });
  load();
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(run(pop_up.window, restart), testing::ExitedWithCode(1),
              contains_regex("Pop-up windows cancelled each other(.|\n)*SUB_WINDOW(.|\n)*qob terminated - YARL runtime error"));
  EXPECT_EXIT(run(other, resume), testing::ExitedWithCode(1),
              contains_regex("Debugger error. RESUME with source_file = 0(.|\n)*qob terminated - YARL runtime error"));
}

// A cancel MENU as the loader finds it: a SUB_WINDOW marked as having a
// cancel action and a MENU local whose word 4 names the cancel item.
TEST_F(WindowOps, CancelActionRunsBeforeTheCallersActionWhichThenRunsAsReEntry) {
  // Starts at 0. A result of 12 rather than 21 shows the cancel action ran before the caller's
  // action.
  uint16_t log = counter("log");
  // The log records the order: the cancel action appends 1, the caller's action 2.
  uint32_t cancel_code = code([&](Code& k) {
    k.push_var(GLOBAL, log).push(10).op(208).push(1).op(op::ADD_INTEGER).assign(GLOBAL, log);
    k.op(op::RETURN);
  });
  // The cancel button: action_offset is the code it runs, and code_offset is the code that pushes
  // its label text.
  menu_item cancel = make_item(ITEM_BUTTON);
  cancel.action_offset = cancel_code;
  cancel.value_kind = K_STRING;
  cancel.code_offset = code([](Code& k) { k.push_string("Cancel"); });
  ident_info cancel_menu = make_ident(K_MENU);
  cancel_menu.word6 = 1;
  cancel_menu.word4 = 1;  // the cancel item: the MENU's first
  cancel_menu.count = program.add_item(cancel);
  ident_info w = make_ident(K_SUB_WINDOW);
  // The mark that makes the loader look for a cancel item in the window's MENUs.
  w.word2 = uint16_t(1 << 12 | WINDOW_HAS_CANCEL);
  w.word6 = 1;
  w.count = program.add(WINDOW_LOCAL, cancel_menu, "cancel_menu");
  uint16_t sub = program.add(GLOBAL, w, "cancellable");
  uint16_t caller = add_window(program, {"caller", true, {text_label("caller")}, {}});
  uint32_t call = code([&](Code& k) { k.op(op::SUB_WINDOW).ref(GLOBAL, sub).u8(0).u8(0); });
  uint32_t action = code([&](Code& k) {
    k.push_var(GLOBAL, log).push(10).op(208).push(2).op(op::ADD_INTEGER).assign(GLOBAL, log);
  });
  load();
  // The loaded window finds its cancel MENU at local 0, the one whose word4 names the item.
  EXPECT_EQ(cancel_menu_index(*global(sub)), 0);
  // While the call is open, the sub-window records who called it.
  run(caller, call);
  EXPECT_EQ(record_of(global(sub))->calling_window, caller);
  // Starting an action in the caller while the sub-window is open first runs the cancel action,
  // then the caller's action.
  start_action(global(caller), 0, 0, action, 0, 0, false);
  EXPECT_EQ(global(log)->val.i, 12);  // the cancel action first, then the action
  // The cancel ended the call.
  EXPECT_EQ(record_of(global(sub))->calling_window, 0);
}

// Covers CANCEL_SUB_WINDOW on a window with a cancel action and on a plain one.
TEST_F(WindowOps, CancelSubWindowRunsTheCancelActionOrGoesOn) {
  uint16_t log = counter("log"), after = counter("after");
  // The RETURN at the end of the cancel code is what resumes the code after CANCEL_SUB_WINDOW.
  uint32_t cancel_code = code([&](Code& k) { k.push(5).assign(GLOBAL, log).op(op::RETURN); });
  menu_item cancel = make_item(ITEM_BUTTON);
  cancel.action_offset = cancel_code;
  cancel.value_kind = K_STRING;
  cancel.code_offset = code([](Code& k) { k.push_string("Cancel"); });
  ident_info cancel_menu = make_ident(K_MENU);
  cancel_menu.word6 = 1;
  cancel_menu.word4 = 1;
  cancel_menu.count = program.add_item(cancel);
  ident_info w = make_ident(K_SUB_WINDOW);
  w.word2 = uint16_t(1 << 12 | WINDOW_HAS_CANCEL);
  w.word6 = 1;
  w.count = program.add(WINDOW_LOCAL, cancel_menu, "cancel_menu");
  uint16_t with_cancel = program.add(GLOBAL, w, "with_cancel");
  SubWindow plain = add_sub_window(program, 0);
  uint16_t caller = add_window(program, {"caller", true, {text_label("caller")}, {}});
  uint32_t call = code([&](Code& k) { k.op(op::SUB_WINDOW).ref(GLOBAL, with_cancel).u8(0).u8(0); });
  uint32_t call_plain = code([&](Code& k) { k.op(op::SUB_WINDOW).ref(GLOBAL, plain.window).u8(0).u8(0); });
  // `after` is set only once the code goes on past the cancel, so its value shows when it resumed.
  uint32_t cancel_it = code([&](Code& k) {
    k.op(op::CANCEL_SUB_WINDOW).ref(GLOBAL, with_cancel).push(1).assign(GLOBAL, after);
  });
  // The plain window has no cancel action, so 2 is assigned at once.
  uint32_t cancel_plain = code([&](Code& k) {
    k.op(op::CANCEL_SUB_WINDOW).ref(GLOBAL, plain.window).push(2).assign(GLOBAL, after);
  });
  load();
  run(caller, call);
  run(caller, cancel_it);
  EXPECT_EQ(global(log)->val.i, 5);
  EXPECT_EQ(global(after)->val.i, 1);  // resumed by the cancel action's return
  run(caller, call_plain);
  run(caller, cancel_plain);  // no cancel action: the code goes on at once
  EXPECT_EQ(global(after)->val.i, 2);
}

// A marked SUB_WINDOW whose MENUs name no cancel item cannot be loaded.
TEST(CancelMenu, AMarkedSubWindowWithoutCancelItemIsABadBinary) {
  // Needs no fixture: the bad binary must fail at load in a separate process started by
  // run_program.
  yarl::YarlProgram p = yarl::YarlProgram::standard();
  // Left as make_ident gives it: no item, and no word4 naming a cancel item.
  ident_info menu = make_ident(K_MENU);
  ident_info w = make_ident(K_SUB_WINDOW);
  w.word2 = uint16_t(1 << 12 | WINDOW_HAS_CANCEL);
  w.word6 = 1;
  w.count = p.add(WINDOW_LOCAL, menu, "menu");
  p.add(GLOBAL, w, "marked");
  TempDir dir;
  ASSERT_TRUE(p.write(dir.file("x.b")));
  RunOptions options;
  options.args = {"-u", "x.b"};
  options.directory = dir.path();
  // run_program runs the written program in the temporary directory and gives back its exit code
  // and stderr.
  RunResult r = run_program(options);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("qob terminated - bad or incompatible YARL binary file."), std::string::npos) << r.err;
}

// A window with a main MENU and two tab pages "first" and "second".
uint16_t add_tab_window(yarl::YarlProgram& p, uint16_t* first_menu) {
  // Builds one tab page: a MENU of one text label, with its tab number kept in the top two bits of
  // flags1.
  auto page = [&](const char* text, int tab) {
    ident_info menu = make_ident(K_MENU);
    menu.word6 = 1;
    menu.count = p.add_item(label(p, K_STRING, [text](Code& c) { c.push_string(text); }));
    // Only tab numbers 1 and 2 are used here; `& 3` keeps larger values inside the two bits.
    menu.flags1 = uint8_t((tab & 3) << 6);
    return menu;
  };
  ident_info main_menu = make_ident(K_MENU);
  main_menu.word6 = 1;
  main_menu.count = p.add_item(label(p, K_STRING, [](Code& c) { c.push_string("main"); }));
  ident_info w = make_ident(K_MENU_WINDOW);
  w.flags1 = WINDOW_VISIBLE;
  w.word2 = 3 << 12;
  // Three locals follow: the two pages and the main MENU.
  w.word6 = 3;
  w.word8 = 2;
  // The pages become locals 0 and 1, which the tab test addresses as WINDOW_LOCAL 0 and 1. The
  // main MENU is local 2.
  w.count = p.add(WINDOW_LOCAL, page("first page", 1), "first");
  p.add(WINDOW_LOCAL, page("second page", 2), "second");
  p.add(WINDOW_LOCAL, main_menu, "main");
  *first_menu = 0;
  return p.add(GLOBAL, w, "tabs");
}

// Assumes the tab's image is text, as it is for every tab these tests make.
std::string tab_text(UITabButton* tab) { return static_cast<ImageText*>(tab->image)->get_text(); }

// The pixels of a tab's rectangle, for comparisons.
std::vector<uint32_t> tab_pixels(Display* d, const UIWindow* w, const UITabButton* tab) {
  // Clamps to the window, so a tab running past the edge reads only its visible part. With a
  // window 320 wide and a tab at x 300 of minimum width 60, 20 columns are read; none at all gives
  // an empty vector.
  int width = std::min<int>(tab->minimum_width, w->width - tab->x);
  int height = std::min<int>(tab->height, w->height - tab->y);
  if (width <= 0 || height <= 0) return {};
  return window_pixels(d, w->x_window, tab->x, tab->y, unsigned(width), unsigned(height));
}

// One title is set before the first display and one after, and both must show on the tabs.
TEST_F(WindowOps, TabTitlesSetBeforeAndAfterTheFirstDisplayShowOnTheTab) {
  uint16_t first;
  uint16_t w = add_tab_window(program, &first);
  // MENU on a MENU local with a string sets that MENU's title, which the tab shows.
  uint32_t before = code([&](Code& k) { k.push_string("Settings").op(op::MENU).ref(WINDOW_LOCAL, 0); });
  uint32_t later = code([&](Code& k) { k.push_string("Colours and lights").op(op::MENU).ref(WINDOW_LOCAL, 1); });
  load();
  run(w, before);
  show(w);
  UITabButton* tabs[2] = {record_of(global(w))->tab_buttons[0], record_of(global(w))->tab_buttons[1]};
  ASSERT_NE(tabs[0], nullptr);
  ASSERT_NE(tabs[1], nullptr);
  EXPECT_EQ(tab_text(tabs[0]), "Settings");
  EXPECT_EQ(tab_text(tabs[1]), "second");  // no title: the MENU's name
  XSync(display(), False);
  // Pixels before the change; the later read must differ, which shows the tab was drawn again.
  std::vector<uint32_t> old_pixels = tab_pixels(display(), ui(w), tabs[1]);
  run(w, later);
  // Waits for GL drawing to finish before the pixels are read.
  glFinish();
  XSync(display(), False);
  EXPECT_EQ(tab_text(tabs[1]), "Colours and lights");
  // A longer title must widen the tab to at least its new minimum width.
  EXPECT_GE(tabs[1]->width, tabs[1]->minimum_width);
  ASSERT_FALSE(old_pixels.empty());
  EXPECT_NE(tab_pixels(display(), ui(w), tabs[1]), old_pixels);
}

TEST_F(WindowOps, QuitInterfaceBuilderRestoresTheRememberedVisibility) {
  uint16_t shown = add_window(program, {"was_shown", true, {text_label("a")}, {}});
  uint16_t hidden = add_window(program, {"was_hidden", false, {text_label("b")}, {}});
  load();
  show(shown);
  // The builder's entry remembers the visibility; in the builder the
  // shown window is hidden and the hidden one shown.
  enter_interface_builder(false);
  // Flips both windows' visibility as a user of the builder would.
  global(hidden)->flags1 |= WINDOW_VISIBLE;
  global(shown)->flags1 &= uint8_t(~WINDOW_VISIBLE);
  // Quitting restores the visibility remembered when the builder was entered, so both flips are
  // undone.
  quit_interface_builder();
  EXPECT_FALSE(in_interface_builder);
  EXPECT_TRUE(global(shown)->flags1 & WINDOW_VISIBLE);
  EXPECT_FALSE(global(hidden)->flags1 & WINDOW_VISIBLE);
}

}  // namespace
