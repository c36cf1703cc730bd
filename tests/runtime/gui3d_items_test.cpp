// The 3D GUI items of a loaded program and their manipulators: the update
// pass over the attribute code, the callbacks that write the values back and
// start the action, and the refusals of values no manipulator can take.
#include "runtime/gui3d_items.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "link/si.h"
#include "runtime/variables.h"
#include "tests/runtime/yarl_fixture.h"
#include "view/gui3d.h"
#include "view/gui3d_point.h"
#include "view/views.h"

namespace {

using namespace yarl;
using yarl_test::real_bits;
namespace ops = yarl_test::op;

// Opcode bytes the attribute code is built from. add_point pushes a whole REAL array as MARK,
// PUSH_ARRAY with a window-local reference, then PUSH_LEN. The array rows put MARK before their
// list of literal attribute values.
constexpr uint8_t MARK = 51, PUSH_ARRAY = 57, PUSH_LEN = 108;

// Builds one window with six locals and one or more POINT items before load(). After load, tests
// write the locals directly and call pass() to run every item's attribute code, then check the
// manipulators it made or changed.
class Gui3dItems : public yarl_test::Loaded {
 protected:
  // window is the window's global index. actions is a global INTEGER that every run of an item's
  // action increments, so tests count action runs by reading its value.
  uint16_t window = 0, actions = 0;  // window locals: x, y, z REAL; ax, ay, az arrays of REAL

  void add_window() {
    // Locals 0-2 are the REAL x, y, z of a plain item and locals 3-5 the REAL arrays of an array
    // item. add_point picks them by these positions, so the order of this list must not change.
    window = add_window_with_locals(program, "w",
                                    {{K_REAL, "x"}, {K_REAL, "y"}, {K_REAL, "z"}, {K_ARRAY + K_REAL, "ax"},
                                     {K_ARRAY + K_REAL, "ay"}, {K_ARRAY + K_REAL, "az"}});
    // actions starts at 0 after load. ChangesWriteBack and AZeroOfTheOtherSign compare it with 0,
    // 1 and 2.
    actions = program.add(GLOBAL, make_ident(K_INTEGER), "actions");
  }
  // A POINT whose attribute code pushes x, y, z (ax, ay, az for an array
  // item; or what `edit_values` emits) and then what `attributes` emits.
  uint32_t add_point(uint32_t flags, const std::function<void(Code&)>& attributes, bool array = false,
                     const std::function<void(Code&)>& edit_values = nullptr) {
    Code& c = program.code();
    Item3D item;
    item.window = window;
    // ITEM3D_ACTION is always added, so every item has action code behind its attributes, even
    // when a test passes 0 as flags.
    item.flags = flags | ITEM3D_ACTION;
    item.value_kind = array ? K_ARRAY + K_REAL : K_REAL;
    // The attribute code starts at the current end of the program's code. It holds the three edit
    // values first, then what `attributes` emits, then a release.
    item.code_offset = c.offset();
    for (uint16_t j = 0; j < 3; ++j) {
      uint16_t local = uint16_t(array ? 3 + j : j);
      // Each of the three edit variables is recorded even when edit_values emits its own pushes.
      // The callbacks therefore write back to x, y, z (or ax, ay, az) whatever the attribute code
      // pushed.
      item.edit_vars.push_back(ref16(WINDOW_LOCAL, local));
      if (edit_values) continue;
      if (array) c.op(MARK).op(PUSH_ARRAY).ref(WINDOW_LOCAL, local).op(PUSH_LEN);
      else c.push_var(WINDOW_LOCAL, local);
    }
    // Order matters: the edit values come before the attributes, because the attribute values
    // follow the three edit values.
    if (edit_values) edit_values(c);
    attributes(c);
    // release ends the attribute code. action_offset is taken after it, so the action starts as
    // separate code.
    c.release();
    item.action_offset = c.offset();
    // The action is actions := actions + 1.
    c.push_var(GLOBAL, actions).push(1).op(ops::ADD_INTEGER).assign(GLOBAL, actions).release();
    return add_gui3d_item(program, item);
  }
  // Points into the window record's locals. Writes through it change the running program's
  // variables without the interpreter, and the next pass reads them.
  ident_info* local(uint16_t i) { return &record_of(global(window))->locals[i]; }
  void set_local(uint16_t i, float v) { local(i)->val.r = v; }
  // reset_array_size sets the length first, so the loop writes only inside the new array. An empty
  // vector leaves an empty array and writes nothing.
  void set_array(uint16_t i, std::vector<float> values) {
    ASSERT_TRUE(reset_array_size(global(window), local(i), uint32_t(values.size())));
    for (size_t k = 0; k < values.size(); ++k) local(i)->val.a[k].r = values[k];
  }
  void pass() {
    // Requests are cleared first, so after pass() repaint_requested and depth_repaint_requested
    // report only what this update asked for.
    clear_repaint_requests();
    update_gui3d_objects();
  }
  // Pushes the float's bit pattern as a 32-bit long. This is how REAL constants reach the
  // attribute code in these tests.
  static void push_real(Code& c, float f) { c.push_long(real_bits(f)); }
};

using Gui3dItemsDeathTest = Gui3dItems;

TEST_F(Gui3dItems, PlainItemIsMadeAndTakesItsAttributesWithTheirRepaintKinds) {
  add_window();
  uint16_t colour = program.add(GLOBAL, make_ident(K_INTEGER), "colour");
  // The three attributes take the three values pushed after x, y, z: the colour from a global, 0.5
  // as the linear increment and 200 as the motion scale.
  add_point(ITEM3D_COLOR | ITEM3D_MOTION_SCALE | ITEM3D_INCREMENT_LINEAR, [&](Code& c) {
    c.push_var(GLOBAL, colour);
    push_real(c, 0.5f);
    push_real(c, 200);  // a plain item takes any scale
  });
  load();
  // x, y, z are 1, 2, 3, so the point's reference point must be (1, 2, 3) after the first pass.
  set_local(0, 1), set_local(1, 2), set_local(2, 3);
  global(colour)->val.i = 0x00FF00;
  pass();
  // A plain item is found with element -1. Array elements are found by their 0-based position.
  GUI3D* g = find_gui3d(0, -1);
  ASSERT_NE(g, nullptr);
  GUI3DPoint* p = static_cast<GUI3DPoint*>(g);
  EXPECT_FALSE(p->reference_point != Point(1, 2, 3));
  // The colour 0x00FF00 arrives as a full second component: color[1] is 1.
  EXPECT_FLOAT_EQ(p->color[1], 1);
  EXPECT_FLOAT_EQ(p->increments->linear, 0.5f);
  EXPECT_FLOAT_EQ(p->increments->motion_scale, 200);
  EXPECT_TRUE(repaint_requested() && depth_repaint_requested()) << "a new manipulator";

  // A second pass with every value unchanged must leave the manipulator alone and ask for no
  // repaint.
  pass();
  EXPECT_FALSE(repaint_requested()) << "nothing changed";
  global(colour)->val.i = 0x0000FF;
  clear_repaint_requests();
  pass();
  EXPECT_TRUE(repaint_requested());
  EXPECT_FALSE(depth_repaint_requested()) << "a colour needs no depth update";
  set_local(1, 7);
  clear_repaint_requests();
  pass();
  EXPECT_TRUE(depth_repaint_requested()) << "a moved point does";
  EXPECT_FLOAT_EQ(p->reference_point.y(), 7);
  // The moved point is still the manipulator made by the first pass. The update changes it in
  // place rather than making a new one.
  EXPECT_EQ(find_gui3d(0, -1), g) << "the same manipulator";
}

TEST_F(Gui3dItems, DeleteRemovesTheManipulatorAndFalseBringsANewOne) {
  add_window();
  uint16_t gone = program.add(GLOBAL, make_ident(K_BOOLEAN), "gone");
  // The DELETE attribute is read from a BOOLEAN global on each pass, and its value decides whether
  // the manipulator exists.
  add_point(ITEM3D_DELETE, [&](Code& c) { c.push_var(GLOBAL, gone); });
  load();
  pass();
  ASSERT_NE(find_gui3d(0, -1), nullptr);
  // gone set true: the next pass removes the manipulator and asks for a depth repaint.
  global(gone)->val.i = 1;
  clear_repaint_requests();
  pass();
  EXPECT_EQ(find_gui3d(0, -1), nullptr);
  EXPECT_TRUE(depth_repaint_requested());
  // gone set false again: the next pass makes a manipulator anew.
  global(gone)->val.i = 0;
  pass();
  EXPECT_NE(find_gui3d(0, -1), nullptr);
}

// The attribute code calls a procedure for the colour: the call grows the
// window's frames, and the pass leaves the window's top at its bottom frame
// in the grown array, not where it stood before.
TEST_F(Gui3dItems, AttributeCodeThatCallsAProcedureLeavesTheWindowsTopAtItsBottomFrame) {
  add_window();
  uint16_t colour = program.add(GLOBAL, make_ident(K_INTEGER), "colour");
  // A procedure ident whose code starts at the current offset. count holds the index of its
  // PROC_LOCAL "given", and word6 is 1.
  ident_info give = make_ident(K_PROCEDURE);
  give.word6 = 1;
  give.count = program.add(PROC_LOCAL, make_ident(K_INTEGER), "given");
  give.val.u = program.code().offset();
  // The body stores 0x0000FF into its local 0 and returns.
  program.code().push(0x0000FF).assign(PROC_LOCAL, 0).op(ops::PROCEDURE_RETURN);
  uint16_t procedure = program.add(GLOBAL, give, "give");
  // edit_values emits the call before pushing x, y, z, so the call's frame is made while the
  // attribute code runs.
  add_point(ITEM3D_COLOR, [&](Code& c) { c.push_var(GLOBAL, colour); }, false, [&](Code& c) {
    c.op(ops::PROCEDURE).ref(GLOBAL, procedure).u8(0).u8(1).ref(GLOBAL, colour).u16(0);
    for (uint16_t j = 0; j < 3; ++j) c.push_var(WINDOW_LOCAL, j);
  });
  load();
  window_record* w = record_of(global(window));
  // Before the pass the window has room for one frame, so the call must grow the frame array.
  ASSERT_EQ(w->frame_capacity, 1);
  pass();
  GUI3D* g = find_gui3d(0, -1);
  ASSERT_NE(g, nullptr);
  // color[2] at 1 shows that the value the procedure stored reached colour before the attribute
  // code pushed it.
  EXPECT_FLOAT_EQ(static_cast<GUI3DPoint*>(g)->color[2], 1);
  EXPECT_EQ(w->frame_capacity, 2);
  // top equal to frames, the start of the grown array, means the pass put the top back into the
  // new block rather than at an address in the old one.
  EXPECT_EQ(w->top, w->frames);
}

TEST_F(Gui3dItems, ArrayFromFiveToTwoKeepsTheFirstTwo) {
  add_window();
  // The colour attribute of an array item: MARK, two literal colours, then their count 2. Elements
  // past the second take the last colour.
  add_point(ITEM3D_COLOR, [&](Code& c) { c.op(MARK).push(0xFF0000).push(0x00FF00).push(2); }, true);
  load();
  for (uint16_t j = 3; j < 6; ++j) set_array(j, {1, 2, 3, 4, 5});
  pass();
  // Five elements come from the five-long arrays. element_index is 1-based, so position 0 has
  // index 1 and position 4 has index 5.
  ASSERT_EQ(gui3d_element_count(0), 5);
  GUI3D* first = find_gui3d(0, 0);
  GUI3D* second = find_gui3d(0, 1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->element_index, 1u);
  EXPECT_EQ(find_gui3d(0, 4)->element_index, 5u);
  EXPECT_FLOAT_EQ(first->color[0], 1);
  EXPECT_FLOAT_EQ(find_gui3d(0, 4)->color[1], 1) << "a short attribute array gives its last value";
  // Position 3, the fourth element, takes the fourth x, which is 4.
  EXPECT_FLOAT_EQ(static_cast<GUI3DPoint*>(find_gui3d(0, 3))->reference_point.x(), 4);
  for (uint16_t j = 3; j < 6; ++j) set_array(j, {1, 2});
  clear_repaint_requests();
  pass();
  EXPECT_EQ(gui3d_element_count(0), 2);
  // Cutting the arrays to two keeps the first two manipulators as the same objects. The others are
  // dropped, which asks for a depth repaint.
  EXPECT_EQ(find_gui3d(0, 0), first);
  EXPECT_EQ(find_gui3d(0, 1), second);
  EXPECT_EQ(find_gui3d(0, 2), nullptr);
  EXPECT_TRUE(depth_repaint_requested());
  // The table iterator counts only the two left, so the three dropped elements are gone from the
  // table too.
  GUI3DTableIterator it;
  int n = 0;
  while (it.next() != nullptr) ++n;
  EXPECT_EQ(n, 2);
  // Empty arrays leave the item with no elements.
  for (uint16_t j = 3; j < 6; ++j) set_array(j, {});
  pass();
  EXPECT_EQ(gui3d_element_count(0), 0);
}

// Passes that find an element as its setters left it leave it alone, yet
// every changed value, and a value set back after a drag, still reaches it.
TEST_F(Gui3dItems, ArrayElementsFollowEveryChangeAcrossQuietPasses) {
  add_window();
  uint16_t colour = program.add(GLOBAL, make_ident(K_INTEGER), "colour");
  // The second colour comes from a global. Changing it must reach elements 2 and 3 even though no
  // edit value changes.
  add_point(ITEM3D_COLOR, [&](Code& c) { c.op(MARK).push(0xFF0000).push_var(GLOBAL, colour).push(2); }, true);
  load();
  set_array(3, {1, 2, 3}), set_array(4, {0, 0, 0}), set_array(5, {0, 0, 0});
  global(colour)->val.i = 0x00FF00;
  pass();
  ASSERT_EQ(gui3d_element_count(0), 3);
  auto point = [](int i) { return static_cast<GUI3DPoint*>(find_gui3d(0, i)); };
  // Nothing changed between passes, so no element may ask for a repaint.
  pass();
  EXPECT_FALSE(repaint_requested()) << "nothing changed";
  global(colour)->val.i = 0x0000FF;
  pass();
  EXPECT_TRUE(repaint_requested());
  EXPECT_FALSE(depth_repaint_requested());
  EXPECT_FLOAT_EQ(point(1)->color[2], 1) << "element 2 takes the new colour";
  EXPECT_FLOAT_EQ(point(2)->color[2], 1) << "and so does the one the short array reaches no more";
  EXPECT_FLOAT_EQ(point(0)->color[0], 1);
  // A drag moves element 1 and writes x back; the program then sets it to
  // the value its setter took before the drag.
  point(0)->reference_point.set_x(9);
  // call_change_callback writes the dragged x, 9, into ax[0].
  point(0)->call_change_callback();
  ASSERT_FLOAT_EQ(local(3)->val.a[0].r, 9);
  // 1 is the value the setter took in the pass before the drag, while the point sits at 9. The
  // pass must still move the point back to 1.
  local(3)->val.a[0].r = 1;
  pass();
  EXPECT_FLOAT_EQ(point(0)->reference_point.x(), 1) << "the point follows its variable back";
  EXPECT_TRUE(depth_repaint_requested());
  // Only az[2] changes: element 3 moves and element 2 keeps z 0.
  local(5)->val.a[2].r = 7;
  pass();
  EXPECT_FLOAT_EQ(point(2)->reference_point.z(), 7);
  EXPECT_FLOAT_EQ(point(1)->reference_point.z(), 0);
  EXPECT_TRUE(depth_repaint_requested());
}

// A pass that changes an array's length and its values together: each
// element is compared with what its own setters took.
TEST_F(Gui3dItems, AnArrayResizedAndChangedInOnePassMovesEveryElement) {
  add_window();
  // No flags, so the attribute code pushes only the three arrays.
  add_point(0, [](Code&) {}, true);
  load();
  set_array(3, {1, 2, 3}), set_array(4, {4, 5, 6}), set_array(5, {7, 8, 9});
  pass();
  // Returns the reference point of the element at position i.
  auto at = [](int i) { return static_cast<GUI3DPoint*>(find_gui3d(0, i))->reference_point; };
  struct Case {
    std::vector<float> x, y, z;
  };
  // The new values of each element are those a misplaced record of the last pass would hold.
  const Case cases[] = {{{1, 2}, {3, 4}, {5, 6}}, {{1, 3, 5, 7}, {2, 4, 6, 8}, {9, 9, 9, 9}}, {{1}, {4}, {7}}};
  // Each case sets a new length and new values before one pass, and every element must match its
  // own x, y, z. The lengths go from 3 to 2, 2 to 4, then 4 to 1.
  for (const Case& c : cases) {
    set_array(3, c.x), set_array(4, c.y), set_array(5, c.z);
    pass();
    ASSERT_EQ(gui3d_element_count(0), int32_t(c.x.size()));
    for (size_t i = 0; i < c.x.size(); ++i)
      EXPECT_FALSE(at(int(i)) != Point(c.x[i], c.y[i], c.z[i])) << "element " << i + 1 << " of " << c.x.size();
  }
}

// The attribute code of a long array grows the stack, which may move it.
TEST_F(Gui3dItems, ALongArrayIsReadAfterTheStackMoved) {
  add_window();
  add_point(0, [](Code&) {}, true);
  load();
  // Three arrays of 5000 values, 0 to 4999. The z of position 4999 is the last value the attribute
  // code pushed.
  std::vector<float> values(5000);
  for (size_t i = 0; i < values.size(); ++i) values[i] = float(i);
  for (uint16_t j = 3; j < 6; ++j) set_array(j, values);
  pass();
  ASSERT_EQ(gui3d_element_count(0), 5000);
  EXPECT_FLOAT_EQ(static_cast<GUI3DPoint*>(find_gui3d(0, 4999))->reference_point.z(), 4999);
}

TEST_F(Gui3dItems, ChangesWriteBackAndStartTheActionOnlyWhenSomethingChanged) {
  add_window();
  // Only the action-on-change attribute, so the callbacks alone decide whether the action runs.
  add_point(ITEM3D_ACTION_ON_CHANGE, [](Code&) {});
  load();
  set_local(0, 1), set_local(1, 2), set_local(2, 3);
  pass();
  GUI3D* g = find_gui3d(0, -1);
  ASSERT_NE(g, nullptr);
  clear_repaint_requests();
  g->call_change_callback();  // the same values
  // Writing back the values the variables already hold is no change: no repaint and no action.
  EXPECT_FALSE(repaint_requested());
  EXPECT_EQ(global(actions)->val.i, 0);
  static_cast<GUI3DPoint*>(g)->reference_point.set_x(9);
  g->call_change_callback();
  // The moved x is written back into local 0. It asks for a depth repaint and runs the action
  // once.
  EXPECT_FLOAT_EQ(local(0)->val.r, 9);
  EXPECT_TRUE(depth_repaint_requested());
  EXPECT_EQ(global(actions)->val.i, 1) << "bit 3: the action runs at every change";
  EXPECT_FALSE(window_flag(*global(window), WINDOW_BUSY_MAIN)) << "the mark lives for the run only";
  // The activate callback with false runs the action a second time.
  g->call_activate_callback(false);
  EXPECT_EQ(global(actions)->val.i, 2) << "button 3: the action without values";
}

// A light's manipulator hands back -z, so a zero comes back as -0.0: a REAL
// that equals the variable's value as a number is no change.
TEST_F(Gui3dItems, AZeroOfTheOtherSignIsNoChange) {
  add_window();
  add_point(ITEM3D_ACTION_ON_CHANGE, [](Code&) {});
  // Two items: a plain one as item 0 and an array item as item 1, whose arrays have two elements
  // below.
  add_point(ITEM3D_ACTION_ON_CHANGE, [](Code&) {}, true);
  load();
  set_local(0, 1), set_local(1, 2), set_local(2, 0);
  for (uint16_t j = 3; j < 6; ++j) set_array(j, {0, 0});
  pass();
  // Element -1 picks item 0's manipulator and element 1 the second element of item 1. Both have z
  // 0, and -0.0 equals 0.0 as a float, so neither callback may repaint or run the action.
  for (int element : {-1, 1}) {
    SCOPED_TRACE(element);
    GUI3D* g = find_gui3d(element < 0 ? 0 : 1, element);
    ASSERT_NE(g, nullptr);
    static_cast<GUI3DPoint*>(g)->reference_point.set_z(-0.0f);
    clear_repaint_requests();
    g->call_change_callback();
    EXPECT_FALSE(repaint_requested());
    EXPECT_EQ(global(actions)->val.i, 0);
  }
}

TEST_F(Gui3dItemsDeathTest, ValuesNoManipulatorTakesAreRunTimeErrors) {
  // The threadsafe style runs each death statement in a freshly started process, so every case
  // builds its window and program on a fresh fixture.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    uint32_t flags;
    std::function<void(Code&)> attributes;
    bool array;
    const char* message;
  } cases[] = {
      {"MOTION_SCALE 200 on an array", ITEM3D_MOTION_SCALE,
       [](Code& c) { c.op(MARK).push_long(real_bits(200)).push(1); }, true,
       "3D GUI object item attribute MOTION_SCALE is out of range"},
      {"coordinate type 0 on a point", ITEM3D_COORDINATE_SYSTEM,
       [](Code& c) {
         // A coordinate type, nine values, then one more value. Type 0 is refused on a point.
         c.push(0);
         for (int i = 0; i < 9; ++i) c.push(0);
         c.push(0);
       },
       false, "COORDINATE_SYSTEM item attribute: type 0 needs a 3D GUI object with its own axes"},
      {"coordinate type 5", ITEM3D_COORDINATE_SYSTEM,
       [](Code& c) {
         c.push(5);
         for (int i = 0; i < 9; ++i) c.push(0);
         c.push(0);
       },
       false, "COORDINATE_SYSTEM item attribute: type 5 out of range 0 - 4"},
      {"given axis not finite", ITEM3D_COORDINATE_SYSTEM,
       [](Code& c) {
         c.push(2);
         // The fifth of the nine values is NaN, so one axis is not finite.
         for (int i = 0; i < 9; ++i) c.push_long(real_bits(i == 4 ? NAN : 1));
         c.push(0);
       },
       false, "COORDINATE_SYSTEM item attribute: axis is not a finite vector"},
      {"INCREMENT_LINEAR infinite", ITEM3D_INCREMENT_LINEAR,
       [](Code& c) { c.push_long(real_bits(std::numeric_limits<float>::infinity())); }, false,
       "3D GUI object item attribute INCREMENT_LINEAR is not a finite number"},
      {"MOTION_SCALE not a number", ITEM3D_MOTION_SCALE, [](Code& c) { c.push_long(real_bits(NAN)); }, false,
       "3D GUI object item attribute MOTION_SCALE is not a finite number"},
      {"duplicate access point", ITEM3D_DISABLE_ACCESS_POINTS, [](Code& c) { c.push(13).push(13).push(2); },
       false, "3D GUI: Duplicate DISABLE_ACCESS_POINTS argument 13"},
  };
  // Each case adds its item, loads, gives the arrays two elements and runs a pass. exit(0) is
  // reached only if the pass accepts the values, and the expectation wants exit code 1 and the
  // message.
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          add_window();
          add_point(c.flags, c.attributes, c.array);
          load();
          for (uint16_t j = 3; j < 6; ++j) set_array(j, {1, 2});
          pass();
          exit(0);
        },
        testing::ExitedWithCode(1), testing::HasSubstr(c.message))
        << c.name;
  }
}

// Attribute code that leaves other values than the flags announce. Code of
// pushes and loads alone is judged at load, as a bad file; where a jump, a
// variable's value or an array's length decides, the run judges it, as a
// run-time error of the item.
TEST_F(Gui3dItemsDeathTest, AttributeCodeLeavingOtherValuesIsABadFileOrARunTimeError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Load refuses code whose value count it can tell from pushes and loads alone, and ends with
  // this text. Otherwise the pass raises the run-time text below.
  const std::string bad_file = "qob terminated - bad or incompatible YARL binary file.";
  const std::string run_time = "3D GUI object item attribute code leaves values that do not match its attributes";
  struct Case {
    const char* name;
    uint32_t flags;
    std::function<void(Code&)> attributes;
    bool array;
    const std::string& ending;
    std::function<void(Code&)> edit_values = nullptr;
  } cases[] = {
      {"one value short", ITEM3D_COLOR | ITEM3D_MOTION_SCALE, [](Code& c) { c.push(1); }, false, bad_file},
      {"one value over", ITEM3D_COLOR, [](Code& c) { c.push(1).push(2); }, false, bad_file},
      {"a list count past the values", ITEM3D_DISABLE_ACCESS_POINTS, [](Code& c) { c.push(13).push(40); }, false,
       bad_file},
      {"a negative list count", ITEM3D_DISABLE_ACCESS_POINTS, [](Code& c) { c.push(-1); }, false, bad_file},
      {"a literal colour array's count past the values", ITEM3D_COLOR, [](Code& c) { c.push(0xFF).push(9); }, true,
       bad_file,
       [](Code& c) {
         // Each edit array is given as the literal 0 with count 1. The colour array then claims 9
         // values past its one, and since all of it is pushes, load refuses it.
         for (int j = 0; j < 3; ++j) c.push(0).push(1);
       }},
      {"a colour behind a jump", ITEM3D_COLOR,
       [](Code& c) {
         Label past = c.label();
         // The colour is pushed only when the jump is not taken, so only the run can count the
         // values.
         c.push(0).if_false(past).push(0xFF).bind(past);
       },
       false, run_time},
      {"a list count from a variable", ITEM3D_DISABLE_ACCESS_POINTS,
       [this](Code& c) { c.push(13).push_var(GLOBAL, actions); }, false, run_time},
      {"no colour array", ITEM3D_COLOR, [](Code&) {}, true, run_time},
      {"a colour array count past the values", ITEM3D_COLOR, [](Code& c) { c.push(7).push(40); }, true, run_time},
      {"a first edit array shorter than its variable", 0, [](Code&) {}, true, run_time,
       [](Code& c) {
         // ax is given as the literal 0 with count 1 while its variable has two elements. ay and
         // az are pushed whole.
         c.push(0).push(1);
         for (uint16_t j = 4; j < 6; ++j) c.op(MARK).op(PUSH_ARRAY).ref(WINDOW_LOCAL, j).op(PUSH_LEN);
       }},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          add_window();
          add_point(c.flags, c.attributes, c.array, c.edit_values);
          load();
          for (uint16_t j = 3; j < 6; ++j) set_array(j, {1, 2});
          pass();
          exit(0);
        },
        testing::ExitedWithCode(1), testing::HasSubstr(c.ending))
        << c.name;
  }
}

}  // namespace
