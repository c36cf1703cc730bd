/*
 * Builds bytecode programs that exercise the runtime's widgets, 3D items, procedures, screen
 * inputs and timers. Each builder fills the global, window-local and procedure-local tables and
 * writes code into the global initial, window initial and statement code streams. The helpers in
 * the anonymous namespace each write one piece: a timer that ends the run, a placed window, a
 * widget, or a procedure. The builders combine these pieces, and timer code leaves the program
 * with status 0 once a timer has ticked five times. AimedWriter also records in Aims the program's
 * variables and the statement-code offset and form of each reference it aims.
 */
#include "tools/mutant_programs.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "runtime/gui3d_table.h"
#include "runtime/opcode_table.h"
#include "tests/support/forms_program.h"

namespace mutant_programs {

namespace {

using namespace yarl;
namespace oc = opcode;

constexpr uint8_t MARK = oc::MARK_STACK;
constexpr uint16_t TIMER_PERIOD = 40, TIMER_COUNT = 50;  // predefined, timer n at + n
constexpr uint16_t GRAPHICS_WINDOW = 1, CONTEXT_WINDOW = 13;
// Window attributes of SET_WIN_ATTR: the opcodes that read them.
constexpr uint8_t ORIGIN_X = oc::ORIGIN_X, ORIGIN_Y = oc::ORIGIN_Y, SIZE_X = oc::SIZE_X, SIZE_Y = oc::SIZE_Y;
constexpr uint32_t HAS_ACTION = 1u << 0;

// Gives the bit pattern that push_long writes for a REAL constant. For example, real_bits(0.5f) is
// 0x3F000000.
uint32_t real_bits(float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  return u;
}

using Emit = std::function<void(Code&)>;

// Code in table 3, reached from `from`, that starts timer n with a period
// and ends the program with status 0 on its fifth tick; `each_tick` runs on
// every tick before that.
void exit_on_timer(YarlProgram& p, Code& from, int n, int period_ms, uint16_t runs, const Emit& each_tick = {}) {
  // Writing the period into global 40 + n starts timer n, and WHEN_CHANGED on global 50 + n makes
  // the code up to `after` run on each tick. For timer 1 the period goes into global 41 and the
  // ticks come from global 51.
  Code& c = p.code();
  Label start = c.label(), after = c.label(), not_yet = c.label();
  // When `from` is the statement code itself, start is bound at the very next offset, so the jump
  // simply falls through to it.
  from.jump(start);
  c.bind(start);
  c.push(period_ms).assign(GLOBAL, uint16_t(TIMER_PERIOD + n));
  c.op(oc::WHEN_CHANGED).ref(GLOBAL, uint16_t(TIMER_COUNT + n)).target(after);
  if (each_tick) each_tick(c);
  // Each timer needs a runs global of its own. If two timers shared one, the program would exit
  // after five ticks counted between them.
  c.push_var(GLOBAL, runs).push(1).op(oc::ADD_INTEGER).assign(GLOBAL, runs);
  // runs counts 1, 2, 3, 4, 5 over the ticks. Only on the fifth is it at least 5, so each_tick
  // runs five times before the exit.
  c.push_var(GLOBAL, runs).push(5).op(oc::GE).u8(K_INTEGER).if_false(not_yet);
  c.exit_program(0);
  c.bind(not_yet).release();
  c.bind(after).release();
}

// Window initial code that places and sizes its window through the context
// window; the caller goes on after it. Returns its offset.
uint32_t placed_window_code(YarlProgram& p, int x, int y, int width, int height) {
  // The returned offset, set as a window's code_offset, makes the placement run first in that
  // window's initial code. The caller either ends the code with a release or appends a timer jump.
  Code& init = p.window_initial_code();
  uint32_t at = init.offset();
  init.push(x).op(oc::SET_WIN_ATTR).ref(GLOBAL, CONTEXT_WINDOW).u8(ORIGIN_X);
  init.push(y).op(oc::SET_WIN_ATTR).ref(GLOBAL, CONTEXT_WINDOW).u8(ORIGIN_Y);
  init.push(width).op(oc::SET_WIN_ATTR).ref(GLOBAL, CONTEXT_WINDOW).u8(SIZE_X);
  init.push(height).op(oc::SET_WIN_ATTR).ref(GLOBAL, CONTEXT_WINDOW).u8(SIZE_Y);
  return at;
}

// A label at (x, y) showing a global of `kind`.
menu_item shown_variable(YarlProgram& p, uint16_t variable, uint8_t kind, int y) {
  // The label has no action: HAS_ACTION, bit 0 of the flags, is cleared. Its value code only
  // pushes the global.
  menu_item it = placed_item(p, ITEM_LABEL, kind, 0, y);
  it.flags &= ~HAS_ACTION;
  p.code().push_var(GLOBAL, variable).release();
  return it;
}

// A widget of `kind` at (x, y), 120 x 24, whose value code `value` writes;
// with a `counter`, its action adds 1 to that global.
menu_item widget(YarlProgram& p, uint8_t kind, uint8_t value_kind, int x, int y, const Emit& value,
                 uint16_t counter = 0) {
  menu_item it = placed_item(p, kind, value_kind, x, y);
  it.flags |= ITEM_SIZE_X | ITEM_SIZE_Y;
  it.width = 120;
  it.height = 24;
  // The value code starts at the current statement-code offset and ends with a release. The action
  // code follows directly after it, so action_offset is the offset just past that release. A
  // counter of 0 means no action, so global 0 cannot serve as a counter.
  Code& c = p.code();
  value(c);
  c.release();
  if (counter == 0) {
    it.flags &= ~HAS_ACTION;
  } else {
    it.action_offset = c.offset();
    c.push_var(GLOBAL, counter).push(1).op(oc::ADD_INTEGER).assign(GLOBAL, counter).release();
  }
  return it;
}

ident_info array_of(uint8_t kind, uint16_t longest) {
  ident_info id = make_ident(uint8_t(K_ARRAY + kind));
  // word2 holds the greatest number of elements the array may take.
  id.word2 = longest;
  return id;
}

// A procedure of `locals` (kind and name; arrays up to 16 elements), its
// code yet to be written: set its val.u to the code's offset.
uint16_t add_procedure(YarlProgram& p, const char* name, const std::vector<std::pair<uint8_t, const char*>>& locals) {
  // word6 is the number of locals, and count is the table index of the first one. The procedure's
  // code reaches its locals by position, counting from 0 in the order of `locals`, and calls pick
  // their results by that same position.
  ident_info proc = make_ident(K_PROCEDURE);
  proc.word6 = uint16_t(locals.size());
  proc.count = p.next_index(PROC_LOCAL);
  for (const auto& [kind, local] : locals)
    p.add(PROC_LOCAL, kind >= K_ARRAY ? array_of(uint8_t(kind - K_ARRAY), 16) : make_ident(kind), local);
  return p.add(GLOBAL, proc, name);
}

}  // namespace

// Builds window "main", with three labels, a Go button and a colour box; a tab window; and window
// "space", with a point and an array of points. It uses timers 0, 1 and 2. Go raises count through
// next, and the point's action adds 1 to count directly.
YarlProgram rich_program() {
  YarlProgram p = YarlProgram::standard();
  uint16_t text = p.add(GLOBAL, make_ident(K_STRING), "text");
  uint16_t turn = p.add(GLOBAL, make_ident(K_ANGLE), "turn");
  uint16_t count = p.add(GLOBAL, make_ident(K_INTEGER), "count");
  uint16_t runs[3];
  // The three globals share the name "runs"; each timer counts in its own by index.
  for (uint16_t& r : runs) r = p.add(GLOBAL, make_ident(K_INTEGER), "runs");

  // next(n): n + 1.
  ident_info next = make_ident(K_PROCEDURE);
  next.word6 = 2;
  // add returns the table index of n, which becomes count. The code itself addresses n as local 0
  // and result as local 1.
  next.count = p.add(PROC_LOCAL, make_ident(K_INTEGER), "n");
  p.add(PROC_LOCAL, make_ident(K_INTEGER), "result");
  next.val.u = p.code().offset();
  p.code().push_var(PROC_LOCAL, 0).push(1).op(oc::ADD_INTEGER).assign(PROC_LOCAL, 1).op(oc::PROCEDURE_RETURN);
  uint16_t next_index = p.add(GLOBAL, next, "next");

  std::vector<menu_item> items = {shown_variable(p, text, K_STRING, 0), shown_variable(p, turn, K_ANGLE, 20),
                                  shown_variable(p, count, K_INTEGER, 40)};
  menu_item go = text_button(p, "Go");
  go.y = 60;
  // This is the call form: the arguments, then a 0, then PROCEDURE with the procedure's global,
  // its parameter count and its result count. Each result follows as the variable that receives it
  // and the position of the local it comes from. Here count receives local 1, so each press makes
  // count one larger.
  p.code().push_var(GLOBAL, count).push(0).op(oc::PROCEDURE).ref(GLOBAL, next_index).u8(1).u8(1);
  p.code().ref(GLOBAL, count).u16(1).release();
  items.push_back(go);
  items.push_back(colour_box(p, 90, 60, 30, 20, 0x3366CC));
  Code& init = p.window_initial_code();
  uint32_t main_init = init.offset();
  init.push_string("mutant").assign(GLOBAL, text).push(3600 * 45).assign(GLOBAL, turn);
  // With the same call form, count starts at next(41) = 42.
  init.push(41).push(0).op(oc::PROCEDURE).ref(GLOBAL, next_index).u8(1).u8(1).ref(GLOBAL, count).u16(1);
  exit_on_timer(p, init, 1, 130, runs[1]);
  // main_init points at the assignments above. So window main's initial code sets text, turn and
  // count, then jumps into timer 1's code, which ticks every 130 ms.
  add_menu_window(p, "main", items, {ref16(GLOBAL, text), ref16(GLOBAL, turn), ref16(GLOBAL, count)}, main_init);
  add_tab_window(p, 300, 0);

  uint16_t space = add_window_with_locals(p, "space",
                                          {{K_REAL, "x"}, {K_REAL, "y"}, {K_REAL, "z"}, {K_ARRAY + K_REAL, "ax"},
                                           {K_ARRAY + K_REAL, "ay"}, {K_ARRAY + K_REAL, "az"}});
  // main's initial code ended with its jump into the timer code, so space's initial code begins at
  // this offset.
  uint32_t space_init = init.offset();
  p.ident(GLOBAL, space).code_offset = space_init;
  // x, y and z start at 0, 0.25 and 0.5. Then ax, ay and az each become the two elements 0.5 and
  // -0.5.
  for (uint16_t j = 0; j < 3; ++j) init.push_long(real_bits(0.25f * j)).assign(WINDOW_LOCAL, j);
  for (uint16_t j = 3; j < 6; ++j)
    init.push_long(real_bits(0.5f)).push_long(real_bits(-0.5f)).op(oc::ASSIGN_ARRAY).ref(WINDOW_LOCAL, j);
  exit_on_timer(p, init, 2, 170, runs[2]);

  Code& c = p.code();
  Item3D point;
  point.window = space;
  point.edit_vars = {ref16(WINDOW_LOCAL, 0), ref16(WINDOW_LOCAL, 1), ref16(WINDOW_LOCAL, 2)};
  point.flags = ITEM3D_ACTION | ITEM3D_CONFIGURATION | ITEM3D_HIGHLIGHT_BORDER | ITEM3D_COLOR |
                ITEM3D_DISABLE_ACCESS_POINTS | ITEM3D_INCREMENT_LINEAR | ITEM3D_MOTION_SCALE;
  point.code_offset = c.offset();
  for (uint16_t j = 0; j < 3; ++j) c.push_var(WINDOW_LOCAL, j);
  c.push(0).push(1).push(0xFFCC00).push(0).push_long(real_bits(0.1f)).push_long(real_bits(1)).release();
  point.action_offset = c.offset();
  c.push_var(GLOBAL, count).push(1).op(oc::ADD_INTEGER).assign(GLOBAL, count).release();
  add_gui3d_item(p, point);

  // points copies point, including action_offset, so both items run the same action code that adds
  // 1 to count.
  Item3D points = point;
  points.value_kind = K_ARRAY + K_REAL;
  points.edit_vars = {ref16(WINDOW_LOCAL, 3), ref16(WINDOW_LOCAL, 4), ref16(WINDOW_LOCAL, 5)};
  points.flags = ITEM3D_ACTION | ITEM3D_COLOR;
  points.code_offset = c.offset();
  // Each array is passed as MARK, PUSH_ARRAY and PUSH_LEN, the same form that hands a whole array
  // to sum in procedures_program.
  for (uint16_t j = 3; j < 6; ++j) c.op(MARK).op(oc::PUSH_ARRAY).ref(WINDOW_LOCAL, j).op(oc::PUSH_LEN);
  c.push(0x00CCFF).push(1).release();
  add_gui3d_item(p, points);

  // Timer 0 starts from the global initial code, at a period of 100 ms.
  exit_on_timer(p, p.initial_code(), 0, 100, runs[0]);
  return p;
}

// The body runs from the global initial code and starts timer 0, two
// windows' initial code the others.
YarlProgram calls_program() {
  FormsProgram out;
  YarlProgram& p = out.p;
  uint16_t runs[3];
  for (uint16_t& r : runs) r = p.add(GLOBAL, make_ident(K_INTEGER), "runs");
  p.code().release();
  FormsOptions options;
  options.write_path = options.read_path = "/dev/null";
  options.jumps = false;  // only the timers' code jumps
  FormsWriter w(p, 67);
  w.declare(options);
  // The streams are opened in the initial code before its jump. The statement code therefore runs
  // with them open and closes them itself before its timer code.
  w.open_streams(p.initial_code(), options);
  Code& c = p.code();
  // The initial code jumps to the statement code written from here on: the call forms, 16
  // statements, the stream closing and then timer 0's code, into which exit_on_timer's jump falls
  // through.
  p.initial_code().op(op::JUMP).u32(c.offset());
  w.every_call_form(c);
  w.statements(c, 16);
  w.close_streams(c);
  exit_on_timer(p, c, 0, 100, runs[0]);
  w.add_sub_window_call(out);
  // Windows timer1 and timer2 have no locals. Their initial code is only the jump to timers 1 and
  // 2, at periods of 140 and 180 ms.
  for (int n = 1; n <= 2; ++n) {
    Code& init = p.window_initial_code();
    uint32_t at = init.offset();
    exit_on_timer(p, init, n, 100 + 40 * n, runs[n]);
    std::string name = "timer";
    name += std::to_string(n);
    uint16_t window = add_window_with_locals(p, name.c_str(), {});
    p.ident(GLOBAL, window).code_offset = at;
  }
  return p;
}

// Window "fields": labels, buttons, text fields of three kinds, a check
// button, a slider, a thumb wheel, a colour bar, a menu button, a material
// label, a picture button, a box, a frame and a separator. Window "choices":
// a radio box, an option pop-up and a selection list on one list of texts,
// and a colour editor. The tab window of the rich program. Timer 1 changes
// the values that the widgets show; timer 2 flips the check button.
YarlProgram widgets_program() {
  YarlProgram p = YarlProgram::standard();
  uint16_t number = p.add(GLOBAL, make_ident(K_INTEGER), "number");
  uint16_t ratio = p.add(GLOBAL, make_ident(K_REAL), "ratio");
  uint16_t text = p.add(GLOBAL, make_ident(K_STRING), "text");
  uint16_t on = p.add(GLOBAL, make_ident(K_BOOLEAN), "on");
  uint16_t level = p.add(GLOBAL, make_ident(K_INTEGER), "level");
  uint16_t choice = p.add(GLOBAL, make_ident(K_INTEGER), "choice");
  uint16_t select = p.add(GLOBAL, make_ident(K_INTEGER), "select");
  uint16_t hits = p.add(GLOBAL, make_ident(K_INTEGER), "hits");
  uint16_t entries = p.add(GLOBAL, array_of(K_STRING, 8), "entries");
  // The colour editor's three REAL globals, one group of edit variables.
  uint16_t red = p.next_index(GLOBAL);
  uint32_t colour = p.add_edit_var(edit_var{0, ref16(GLOBAL, p.add(GLOBAL, make_ident(K_REAL), "red")), 0});
  for (const char* name : {"green", "blue"}) p.add_edit_var(edit_var{0, ref16(GLOBAL, p.add(GLOBAL, make_ident(K_REAL), name)), 0});
  uint16_t runs[3];
  for (uint16_t& r : runs) r = p.add(GLOBAL, make_ident(K_INTEGER), "runs");
  // var(v) gives value code that only pushes global v.
  auto var = [](uint16_t v) { return [v](Code& c) { c.push_var(GLOBAL, v); }; };
  const std::vector<uint8_t> red_pixel = {255, 0, 0, 255};

  // The button, the integer text field, the slider and the picture button each add 1 to hits in
  // their action; the other widgets here have none.
  std::vector<menu_item> fields = {
      widget(p, ITEM_LABEL, K_STRING, 0, 0, var(text)),
      widget(p, ITEM_BUTTON, K_STRING, 0, 30, [](Code& c) { c.push_string("Press"); }, hits),
      widget(p, ITEM_TEXT_FIELD, K_INTEGER, 0, 60, var(number), hits),
      widget(p, ITEM_TEXT_FIELD, K_REAL, 0, 90, var(ratio)),
      widget(p, ITEM_TEXT_FIELD, K_STRING, 0, 120, var(text)),
      widget(p, ITEM_CHECK_BUTTON, K_STRING, 0, 150, [on](Code& c) { c.push_string("On").push_var(GLOBAL, on); }),
      widget(p, ITEM_SLIDER, K_INTEGER, 0, 180, [level](Code& c) { c.push_var(GLOBAL, level).push(0).push(100); },
             hits),
      widget(p, ITEM_THUMB_WHEEL, K_INTEGER, 0, 210, var(level)),
      widget(p, ITEM_COLOR_BAR, K_INTEGER, 150, 0, var(level)),
      widget(p, ITEM_MENU_BUTTON, K_INTEGER, 150, 30, [](Code& c) { c.push(12); }),
      widget(p, ITEM_MATERIAL_LABEL, K_INTEGER, 150, 60, [](Code& c) { c.push(1); }),
      widget(p, ITEM_PICTURE_BUTTON, K_PICTURE, 150, 90,
             [&](Code& c) {
               // These are three pictures of one pixel each, built from the four bytes of
               // red_pixel.
               for (int i = 0; i < 3; ++i) c.push_picture(1, 1, 1, red_pixel);
             },
             hits),
      widget(p, ITEM_FRAME, K_INTEGER, 150, 120, [](Code&) {}),
      widget(p, ITEM_SEPARATOR, K_INTEGER, 150, 150, [](Code&) {}),
      colour_box(p, 150, 180, 40, 20, 0x3366CC),
  };
  Code& init = p.window_initial_code();
  // The fields window's initial code is only its placement at (0, 0), 300 x 260, ended by the
  // release on the next line.
  uint32_t fields_init = placed_window_code(p, 0, 0, 300, 260);
  init.release();
  add_menu_window(p, "fields", fields,
                  {ref16(GLOBAL, number), ref16(GLOBAL, ratio), ref16(GLOBAL, text), ref16(GLOBAL, on),
                   ref16(GLOBAL, level)},
                  fields_init);

  auto choice_of = [&](uint8_t kind, int y) {
    menu_item it = widget(p, kind, K_INTEGER, 0, y, var(choice), hits);
    it.head1 = 1;  // the first entry selects 1
    it.head4 = ref16(GLOBAL, choice);
    it.head10 = ref16(GLOBAL, entries);
    return it;
  };
  // The list gets no value code. It shows entries and takes its selection from select.
  menu_item list = widget(p, ITEM_SELECTION_LIST, K_INTEGER, 0, 60, [](Code&) {});
  list.height = 60;
  list.head10 = ref16(GLOBAL, entries);
  list.head12 = ref16(GLOBAL, select);
  menu_item editor = widget(p, ITEM_COLOR_EDITOR, K_REAL, 0, 130, [](Code& c) {
    c.push(2).push_long(real_bits(0.25f)).push_long(real_bits(0.5f)).push_long(real_bits(0.75f));
  });
  editor.height = 80;
  // The group's first edit-variable number goes into the upper 16 bits of head12.
  editor.head12 = colour << 16;
  // The choices window's initial code is its placement at (320, 0), 260 x 260, followed by the
  // jump to timer 2's code. That code negates on at every 150 ms tick.
  uint32_t choices_init = placed_window_code(p, 320, 0, 260, 260);
  exit_on_timer(p, init, 2, 150, runs[2], [&](Code& c) {
    c.push_var(GLOBAL, on).op(oc::NOT).assign(GLOBAL, on);
  });
  add_menu_window(p, "choices", {choice_of(ITEM_RADIO_BOX, 0), choice_of(ITEM_OPTION_POP_UP, 30), list, editor},
                  {ref16(GLOBAL, entries), ref16(GLOBAL, choice), ref16(GLOBAL, select)}, choices_init);
  add_tab_window(p, 600, 0);

  // These are the values before any tick: entries holds red, green and blue; choice is 1; level is
  // 40; text is "text"; and red is 0.5.
  Code& start = p.initial_code();
  start.push_string("red").push_string("green").push_string("blue").op(oc::ASSIGN_ARRAY).ref(GLOBAL, entries);
  start.push(1).assign(GLOBAL, choice).push(40).assign(GLOBAL, level).push_string("text").assign(GLOBAL, text);
  start.push_long(real_bits(0.5f)).assign(GLOBAL, red);
  // Tracing timer 1's ticks from those values: number goes up by 1, and level (level + 17) mod 100
  // runs 57, 74, 91, 8, 25. choice mod 3 + 1 runs 2, 3, 1, 2, 3. select is computed from the new
  // choice, so it runs 1, 2, 0, 1, 2. entries becomes one, two and the text as it is after that
  // tick's "+".
  exit_on_timer(p, start, 1, 110, runs[1], [&](Code& c) {
    c.push_var(GLOBAL, number).push(1).op(oc::ADD_INTEGER).assign(GLOBAL, number);
    c.push_var(GLOBAL, level).push(17).op(oc::ADD_INTEGER).push(100).op(oc::MOD).assign(GLOBAL, level);
    c.push_var(GLOBAL, ratio).push_long(real_bits(0.5f)).op(oc::ADD_REAL).assign(GLOBAL, ratio);
    c.push_var(GLOBAL, text).push_string("+").op(oc::CONCATENATE).assign(GLOBAL, text);
    c.push_var(GLOBAL, choice).push(3).op(oc::MOD).push(1).op(oc::ADD_INTEGER).assign(GLOBAL, choice);
    c.push_var(GLOBAL, choice).push(1).op(oc::SUB_INTEGER).assign(GLOBAL, select);
    c.push_string("one").push_string("two").push_var(GLOBAL, text).op(oc::ASSIGN_ARRAY).ref(GLOBAL, entries);
  });
  return p;
}

// fact(k) by recursion; make(k) a three-element array result; sum(a) of an
// array given whole or as its elements; describe(t) a STRING parameter,
// a STRING local and two results, with LENGTH, STRING, SUBSTRING, INDEX
// and concatenation. The global initial code and each tick of timer 1 call
// them all; the argument of fact stays below 9.
YarlProgram procedures_program() {
  YarlProgram p = YarlProgram::standard();
  uint16_t n = p.add(GLOBAL, make_ident(K_INTEGER), "n");
  uint16_t product = p.add(GLOBAL, make_ident(K_INTEGER), "product");
  uint16_t total = p.add(GLOBAL, make_ident(K_INTEGER), "total");
  uint16_t text = p.add(GLOBAL, make_ident(K_STRING), "text");
  uint16_t joined = p.add(GLOBAL, make_ident(K_STRING), "joined");
  uint16_t where = p.add(GLOBAL, make_ident(K_INTEGER), "where");
  uint16_t list = p.add(GLOBAL, array_of(K_INTEGER, 16), "list");
  uint16_t runs[3];
  for (uint16_t& r : runs) r = p.add(GLOBAL, make_ident(K_INTEGER), "runs");
  Code& c = p.code();

  uint16_t fact = add_procedure(p, "fact", {{K_INTEGER, "k"}, {K_INTEGER, "result"}, {K_INTEGER, "below"}});
  p.ident(GLOBAL, fact).val.u = c.offset();
  Label deeper = c.label();
  // k <= 1 sets the result to 1. Otherwise fact(k - 1) goes into below and result becomes k *
  // below. So fact(3) calls fact(2), which calls fact(1) = 1, giving 2 and then 6.
  c.push_var(PROC_LOCAL, 0).push(1).op(oc::LE).u8(K_INTEGER).if_false(deeper);
  c.push(1).assign(PROC_LOCAL, 1).op(oc::PROCEDURE_RETURN);
  c.bind(deeper).push_var(PROC_LOCAL, 0).push(1).op(oc::SUB_INTEGER).push(0);
  c.op(oc::PROCEDURE).ref(GLOBAL, fact).u8(1).u8(1).ref(PROC_LOCAL, 2).u16(1);
  c.push_var(PROC_LOCAL, 0).push_var(PROC_LOCAL, 2).op(oc::MUL_INTEGER).assign(PROC_LOCAL, 1);
  c.op(oc::PROCEDURE_RETURN);

  uint16_t make = add_procedure(p, "make", {{K_INTEGER, "k"}, {K_ARRAY + K_INTEGER, "made"}});
  p.ident(GLOBAL, make).val.u = c.offset();
  // made becomes k, 2k and 3k; for example, make(2) gives 2, 4 and 6.
  c.push_var(PROC_LOCAL, 0).push_var(PROC_LOCAL, 0).push(2).op(oc::MUL_INTEGER);
  c.push_var(PROC_LOCAL, 0).push(3).op(oc::MUL_INTEGER).op(oc::ASSIGN_ARRAY).ref(PROC_LOCAL, 1);
  c.op(oc::PROCEDURE_RETURN);

  uint16_t sum = add_procedure(p, "sum", {{K_ARRAY + K_INTEGER, "a"}, {K_INTEGER, "s"}});
  p.ident(GLOBAL, sum).val.u = c.offset();
  // s = SIZE(a) * 100 + a[0] + a[SIZE - 1], with elements counted from 0. For 2, 4, 6 that gives
  // 300 + 2 + 6 = 308.
  c.op(oc::SIZE).ref(PROC_LOCAL, 0).push(100).op(oc::MUL_INTEGER);
  c.push(0).op(oc::PUSH_ELEMENT).ref(PROC_LOCAL, 0).op(oc::ADD_INTEGER);
  c.op(oc::SIZE).ref(PROC_LOCAL, 0).push(1).op(oc::SUB_INTEGER).op(oc::PUSH_ELEMENT).ref(PROC_LOCAL, 0);
  c.op(oc::ADD_INTEGER).assign(PROC_LOCAL, 1).op(oc::PROCEDURE_RETURN);

  uint16_t describe = add_procedure(
      p, "describe", {{K_STRING, "t"}, {K_STRING, "u"}, {K_STRING, "digits"}, {K_INTEGER, "at"}});
  p.ident(GLOBAL, describe).val.u = c.offset();
  // digits is the length of t turned into a string. u joins t, "=", digits and SUBSTRING(t, 1, 2),
  // and at is where "=" lies in u.
  c.push_var(PROC_LOCAL, 0).op(oc::LENGTH).op(oc::STRING_OP).u8(K_INTEGER).assign(PROC_LOCAL, 2);
  c.push_var(PROC_LOCAL, 0).push_string("=").op(oc::CONCATENATE).push_var(PROC_LOCAL, 2).op(oc::CONCATENATE);
  c.push_var(PROC_LOCAL, 0).push(1).push(2).op(oc::SUBSTRING).op(oc::CONCATENATE).assign(PROC_LOCAL, 1);
  c.push_var(PROC_LOCAL, 1).push_string("=").op(oc::INDEX).assign(PROC_LOCAL, 3);
  c.op(oc::PROCEDURE_RETURN);

  // One round computes fact of n mod 6 + 3 (3 to 8), make(n) into list, and sum of list passed
  // whole. It then sums the elements 4, 5 and product, which overwrites total. It also runs
  // describe(text) into joined and where, cuts text to SUBSTRING(joined, 1, 6), and adds 1 to n.
  // With n = 0: product = 6, list = 0, 0, 0, and total ends at 300 + 4 + 6 = 310.
  auto round = [&](Code& k) {
    auto call = [&](uint16_t procedure, uint8_t parameters) { k.op(oc::PROCEDURE).ref(GLOBAL, procedure).u8(parameters); };
    k.push_var(GLOBAL, n).push(6).op(oc::MOD).push(3).op(oc::ADD_INTEGER).push(0);
    call(fact, 1);
    k.u8(1).ref(GLOBAL, product).u16(1);
    k.push_var(GLOBAL, n).push(0);
    call(make, 1);
    k.u8(1).ref(GLOBAL, list).u16(1);
    k.op(MARK).op(oc::PUSH_ARRAY).ref(GLOBAL, list).op(oc::PUSH_LEN).push(0);
    call(sum, 1);
    k.u8(1).ref(GLOBAL, total).u16(1);
    // The elements are pushed one by one, then their count 3, then the 0 of the call form.
    k.push(4).push(5).push_var(GLOBAL, product).push(3).push(0);
    call(sum, 1);
    k.u8(1).ref(GLOBAL, total).u16(1);
    k.push_var(GLOBAL, text).push(0);
    call(describe, 1);
    k.u8(2).ref(GLOBAL, joined).u16(1).ref(GLOBAL, where).u16(3);
    k.push_var(GLOBAL, joined).push(1).push(6).op(oc::SUBSTRING).assign(GLOBAL, text);
    k.push_var(GLOBAL, n).push(1).op(oc::ADD_INTEGER).assign(GLOBAL, n);
  };
  Code& start = p.initial_code();
  start.push_string("procedures").assign(GLOBAL, text);
  round(start);
  // The global initial code runs one round, and every tick of timers 0, 1 and 2 runs another.
  // Windows timer1 and timer2 start timers 1 and 2 at 130 and 160 ms.
  exit_on_timer(p, start, 0, 100, runs[0], round);
  for (int k = 1; k <= 2; ++k) {
    Code& init = p.window_initial_code();
    uint32_t at = init.offset();
    exit_on_timer(p, init, k, 100 + 30 * k, runs[k], round);
    uint16_t window = add_window_with_locals(p, k == 1 ? "timer1" : "timer2", {});
    p.ident(GLOBAL, window).code_offset = at;
  }
  return p;
}

// Window "space": a POINT, a DIRECTION, a VECTOR, a RULER3D and an array of
// POINTs on the window's locals, moved by timer 2; window "plane": a GRID
// and a CLIP_PLANE whose colour, size and place timer 1 changes.
YarlProgram space_program() {
  YarlProgram p = YarlProgram::standard();
  uint16_t colour = p.add(GLOBAL, make_ident(K_INTEGER), "colour");
  uint16_t runs[3];
  for (uint16_t& r : runs) r = p.add(GLOBAL, make_ident(K_INTEGER), "runs");
  // These are the positions of the locals below: X to SEGMENTS are the REAL scalars 0 to 8, and AX
  // to AZ are the arrays 9 to 11.
  enum : uint16_t { X, Y, Z, DX, DY, DZ, LENGTH, SIZE, SEGMENTS, AX, AY, AZ };
  const std::vector<std::pair<uint8_t, const char*>> locals = {
      {K_REAL, "x"},    {K_REAL, "y"},        {K_REAL, "z"},  {K_REAL, "dx"}, {K_REAL, "dy"},
      {K_REAL, "dz"},   {K_REAL, "length"},   {K_REAL, "size"}, {K_REAL, "segments"},
      {K_ARRAY + K_REAL, "ax"}, {K_ARRAY + K_REAL, "ay"}, {K_ARRAY + K_REAL, "az"}};
  Code& init = p.window_initial_code();
  Code& c = p.code();

  // Initial values of a window of those locals, then its timer.
  auto start = [&](uint16_t window, int timer, const Emit& each_tick) {
    uint32_t at = init.offset();
    p.ident(GLOBAL, window).code_offset = at;
    const float values[] = {100, 200, 0, 0, 0, 1, 300, 100, 4};  // model units: the axes span thousands
    // The locals start with x 100, y 200, z 0, direction (0, 0, 1), length 300, size 100 and
    // segments 4. Each array starts with the two elements 200 and -200. Timer 2 ticks every 180 ms
    // and timer 1 every 140 ms.
    for (uint16_t j = X; j <= SEGMENTS; ++j) init.push_long(real_bits(values[j])).assign(WINDOW_LOCAL, j);
    for (uint16_t j = AX; j <= AZ; ++j)
      init.push_long(real_bits(200)).push_long(real_bits(-200)).op(oc::ASSIGN_ARRAY).ref(WINDOW_LOCAL, j);
    exit_on_timer(p, init, timer, 100 + 40 * timer, runs[timer], each_tick);
  };
  // The item's value code pushes the edit locals in the order given, then colour; its action adds
  // 0x10 to colour. The vector and the ruler list their coordinates in a different order from the
  // point.
  auto item = [&](uint16_t window, uint8_t kind, std::vector<uint16_t> edit) {
    Item3D it;
    it.kind = kind;
    it.window = window;
    it.flags = ITEM3D_ACTION | ITEM3D_COLOR;
    for (uint16_t j : edit) it.edit_vars.push_back(ref16(WINDOW_LOCAL, j));
    it.code_offset = c.offset();
    for (uint16_t j : edit) c.push_var(WINDOW_LOCAL, j);
    c.push_var(GLOBAL, colour).release();
    it.action_offset = c.offset();
    c.push_var(GLOBAL, colour).push(0x10).op(oc::ADD_INTEGER).assign(GLOBAL, colour).release();
    add_gui3d_item(p, it);
    return it;
  };

  uint16_t space = add_window_with_locals(p, "space", locals);
  // On each tick of timer 2, x grows by 40, length by 60, and ax becomes x, y. The first tick
  // gives x 140, length 360, and ax = 140, 200.
  start(space, 2, [&](Code& k) {
    k.push_var(WINDOW_LOCAL, X).push_long(real_bits(40)).op(oc::ADD_REAL).assign(WINDOW_LOCAL, X);
    k.push_var(WINDOW_LOCAL, LENGTH).push_long(real_bits(60)).op(oc::ADD_REAL).assign(WINDOW_LOCAL, LENGTH);
    k.push_var(WINDOW_LOCAL, X).push_var(WINDOW_LOCAL, Y);
    k.op(oc::ASSIGN_ARRAY).ref(WINDOW_LOCAL, AX);
  });
  item(space, ITEM_POINT, {X, Y, Z});
  item(space, ITEM_DIRECTION, {X, Y, Z, DX, DY, DZ});
  item(space, ITEM_VECTOR, {Y, X, Z, DX, DY, DZ, LENGTH});
  item(space, ITEM_RULER3D, {Z, Y, X});
  // The array of points gets neither ITEM3D_ACTION nor an action offset.
  Item3D points;
  points.window = space;
  points.value_kind = K_ARRAY + K_REAL;
  points.flags = ITEM3D_COLOR;
  for (uint16_t j = AX; j <= AZ; ++j) points.edit_vars.push_back(ref16(WINDOW_LOCAL, j));
  points.code_offset = c.offset();
  for (uint16_t j = AX; j <= AZ; ++j) c.op(MARK).op(oc::PUSH_ARRAY).ref(WINDOW_LOCAL, j).op(oc::PUSH_LEN);
  c.push_var(GLOBAL, colour).push(1).release();
  add_gui3d_item(p, points);

  uint16_t plane = add_window_with_locals(p, "plane", locals);
  // On each tick of timer 1, colour grows by 0x030201, size by 50, and z falls by 100. colour is
  // global, so the items of window space show the change as well.
  start(plane, 1, [&](Code& k) {
    k.push_var(GLOBAL, colour).push(0x030201).op(oc::ADD_INTEGER).assign(GLOBAL, colour);
    k.push_var(WINDOW_LOCAL, SIZE).push_long(real_bits(50)).op(oc::ADD_REAL).assign(WINDOW_LOCAL, SIZE);
    k.push_var(WINDOW_LOCAL, Z).push_long(real_bits(100)).op(oc::SUB_REAL).assign(WINDOW_LOCAL, Z);
  });
  item(plane, ITEM_GRID, {X, Y, Z, SIZE, SEGMENTS});
  item(plane, ITEM_CLIP_PLANE, {X, Y, Z, DX, DY, DZ});

  p.initial_code().push(0x336699).assign(GLOBAL, colour);
  exit_on_timer(p, p.initial_code(), 0, 100, runs[0]);
  return p;
}

namespace {

// Writes the aimed program and records its aimed operands.
class AimedWriter {
 public:
  // The four predefined globals are recorded first: the graphics window, the context window,
  // global 110, and timer 0's tick count.
  explicit AimedWriter(Aims& aims) : aims_(aims) {
    for (uint16_t& r : runs_) r = p_.add(GLOBAL, make_ident(K_INTEGER), "runs");
    for (uint16_t predefined : {GRAPHICS_WINDOW, CONTEXT_WINDOW, uint16_t(110), uint16_t(TIMER_COUNT)})
      aims_.variables.push_back(ref16(GLOBAL, predefined));
  }

  // The global initial code calls convert() and runs the other operations,
  // then starts timer 0.
  void initial_code();
  // Window "aim": CONTEXT to the graphics window and back, SIZE_X and
  // SELECTED there, SET_WIN_ATTR of the context and of the window by name;
  // then timer 1.
  void context_window();
  // The five screen inputs, each in a window's initial code of its own (the
  // run ends there and the window waits); a last window starts timer 2.
  void screen_inputs();

  YarlProgram& program() { return p_; }

 private:
  // Every variable added through here is recorded in aims, in the order of adding.
  uint16_t variable(Scope table, const ident_info& id, const char* name) {
    uint16_t n = p_.add(table, id, name);
    aims_.variables.push_back(ref16(table, n));
    return n;
  }
  uint16_t global(uint8_t kind, const std::string& name, uint16_t longest = 16) {
    return variable(GLOBAL, kind >= K_ARRAY ? array_of(uint8_t(kind - K_ARRAY), longest) : make_ident(kind),
                    name.c_str());
  }
  // An aimed reference in the statement code: two bytes unless
  // `short_form` and the index allows one.
  void aim(uint8_t table, uint16_t index, bool short_form = false) {
    // The short form is used only when it is asked for and the index is below 32. For example,
    // aim(GLOBAL, 13, true) is short, while an index of 40 stays long even with short_form set.
    bool long_form = !short_form || index >= 32;
    aims_.operands.push_back({c_.offset(), long_form});
    if (long_form) c_.ref_long(table, index);
    else c_.ref(table, index);
  }
  uint16_t convert_procedure();
  void set_material();

  Aims& aims_;
  YarlProgram p_ = YarlProgram::standard();
  // c_ and init_ refer into p_, which is declared before them, so they stay valid as long as p_
  // does.
  Code& c_ = p_.code();
  Code& init_ = p_.window_initial_code();
  uint16_t runs_[3] = {};
  // initial_code sets these and context_window reads them. context_window therefore has to come
  // after initial_code, as aimed_program calls them.
  uint16_t size_ = 0, chosen_ = 0;  // what the context window reads
};

// convert(): the colour conversions and the first light's attributes into
// its locals; three of them are its results.
enum : uint16_t { RED, GREEN, BLUE, HUE, LIGHTNESS, SATURATION, TYPE, INTENSITY, EMITTING, CUTOFF, DIRECTION };

uint16_t AimedWriter::convert_procedure() {
  ident_info convert = make_ident(K_PROCEDURE);
  // count is the table index of the first of the eleven locals. The code below reaches them by the
  // positions of the enum, RED = 0 to DIRECTION = 10.
  convert.count = p_.next_index(PROC_LOCAL);
  const std::pair<uint8_t, const char*> locals[] = {
      {K_REAL, "red"},       {K_REAL, "green"},      {K_REAL, "blue"},      {K_ANGLE, "hue"},
      {K_REAL, "lightness"}, {K_REAL, "saturation"}, {K_INTEGER, "type"},   {K_REAL, "intensity"},
      {K_BOOLEAN, "emitting"}, {K_ANGLE, "cutoff"},  {K_ARRAY + K_REAL, "direction"}};
  for (const auto& [kind, name] : locals)
    p_.add(PROC_LOCAL, kind >= K_ARRAY ? array_of(uint8_t(kind - K_ARRAY), 8) : make_ident(kind), name);
  convert.word6 = uint16_t(std::size(locals));
  for (uint16_t j = 0; j < convert.word6; ++j) aims_.variables.push_back(ref16(PROC_LOCAL, j));  // by local number
  convert.val.u = c_.offset();
  // Converts HLS to RGB for hue 120 * 3600, lightness 0.5 and saturation 0.75, aiming the results
  // into red, green and blue. The converted colour is then turned back into hue, lightness and
  // saturation.
  c_.push_long(120 * 3600).push_long(real_bits(0.5f)).push_long(real_bits(0.75f)).op(oc::CONVERT_HLS_TO_RGB);
  // Every local index here is below 32, so green, hue and direction take the short form and the
  // other locals the long one.
  for (uint16_t j : {RED, GREEN, BLUE}) aim(PROC_LOCAL, j, j == GREEN);
  c_.push_var(PROC_LOCAL, RED).push_var(PROC_LOCAL, GREEN).push_var(PROC_LOCAL, BLUE).op(oc::CONVERT_RGB_TO_HLS);
  for (uint16_t j : {HUE, LIGHTNESS, SATURATION}) aim(PROC_LOCAL, j, j == HUE);
  // Light attributes by selector: type, intensity, emitting, spot cutoff, spot direction.
  const std::pair<uint16_t, uint16_t> light[] = {{5, TYPE}, {6, INTENSITY}, {8, EMITTING}, {10, CUTOFF}, {11, DIRECTION}};
  for (auto [selector, local] : light) {
    c_.push(0x4000).op(oc::GET_LIGHT).u16(selector);  // the first light
    aim(PROC_LOCAL, local, selector == 11);
  }
  c_.op(oc::PROCEDURE_RETURN);
  return variable(GLOBAL, convert, "convert");
}

// Material 1, for GET_MATERIAL to read back.
void AimedWriter::set_material() {
  // This is the argument list of SET_MATERIAL for material 1, which initial_code reads back with
  // GET_MATERIAL into the 24 material globals.
  c_.push(1).push_string("oak").push(7);
  for (int colour = 0; colour < 4; ++colour) {
    for (int k = 0; k < 4; ++k) c_.push_long(real_bits(0.5f));
    c_.push(4);
  }
  c_.push_long(real_bits(20)).push(0).push(1).push(0).push(0);
  c_.push_string("wood.tif").push_string("").push_string("").push(3);
  for (float v : {0.0f, 0.0f, 0.0f, 0.25f}) c_.push_long(real_bits(v));
  c_.push(0).push_long(real_bits(1)).push(1).push(1).push(0).op(oc::SET_MATERIAL);
}

void AimedWriter::initial_code() {
  uint16_t flag = global(K_BOOLEAN, "flag");
  uint16_t stamp[2] = {global(K_INTEGER, "created"), global(K_INTEGER, "stamp")};
  uint16_t status = global(K_INTEGER, "status");
  uint16_t image[2] = {global(K_INTEGER, "width"), global(K_INTEGER, "height")};
  uint16_t rate[2] = {global(K_REAL, "rate"), global(K_REAL, "load")};
  uint16_t tek[2] = {global(K_INTEGER, "tek_x"), global(K_INTEGER, "tek_y")};
  uint16_t screen[2] = {global(K_INTEGER, "screen_x"), global(K_INTEGER, "screen_y")};
  uint16_t gl_text = global(K_STRING, "gl_text");
  uint16_t gl_number = global(K_INTEGER, "gl_number");
  uint16_t gl_reals = global(K_ARRAY + K_REAL, "gl_reals");
  size_ = global(K_INTEGER, "size");
  chosen_ = global(K_BOOLEAN, "chosen");
  // There is one kind for each GET_MATERIAL result, in the order those results are aimed.
  static const uint8_t MATERIAL_KINDS[24] = {
      K_STRING, K_INTEGER, K_ARRAY + K_REAL, K_ARRAY + K_REAL, K_ARRAY + K_REAL, K_ARRAY + K_REAL,
      K_REAL,   K_BOOLEAN, K_BOOLEAN,        K_BOOLEAN,        K_BOOLEAN,        K_STRING,
      K_STRING, K_STRING,  K_INTEGER,        K_REAL,           K_REAL,           K_REAL,
      K_REAL,   K_BOOLEAN, K_REAL,           K_INTEGER,        K_BOOLEAN,        K_BOOLEAN};
  uint16_t material[24];
  for (int k = 0; k < 24; ++k) material[k] = global(MATERIAL_KINDS[k], "material_" + std::to_string(k));
  static const uint8_t ENVIRONMENT_KINDS[10] = {K_BOOLEAN,          K_ARRAY + K_BOOLEAN, K_ARRAY + K_REAL,
                                                K_ARRAY + K_REAL,   K_ARRAY + K_REAL,    K_ARRAY + K_BOOLEAN,
                                                K_ARRAY + K_BOOLEAN, K_ARRAY + K_REAL,   K_ARRAY + K_STRING,
                                                K_BOOLEAN};
  uint16_t environment[10];
  for (int k = 0; k < 10; ++k) environment[k] = global(ENVIRONMENT_KINDS[k], "environment_" + std::to_string(k));
  uint16_t convert = convert_procedure();
  // These globals receive convert's RED, HUE and DIRECTION results.
  uint16_t results[3] = {global(K_REAL, "red"), global(K_ANGLE, "hue"), global(K_ARRAY + K_REAL, "direction")};

  // convert's code lies before this offset in the statement code. The initial code therefore jumps
  // to body rather than running into the procedure.
  uint32_t body = c_.offset();
  c_.op(oc::PROCEDURE).ref_long(GLOBAL, convert).u8(0);
  // These result references use the long form but are not recorded as aimed operands.
  c_.u8(3).ref_long(GLOBAL, results[0]).u16(RED).ref_long(GLOBAL, results[1]).u16(HUE);
  c_.ref_long(GLOBAL, results[2]).u16(DIRECTION);
  // READ_DF of a file name fills the two aimed results, and the value it leaves goes into status.
  c_.push_string("missing.df").op(oc::READ_DF);
  aim(GLOBAL, stamp[0]);
  aim(GLOBAL, stamp[1]);
  c_.assign(GLOBAL, status);
  c_.push(0).push_string("aimed.tif").op(oc::TEST_PERFORMANCE);  // a picture of the screen, for IMAGE_INFO
  aim(GLOBAL, rate[0]);
  aim(GLOBAL, rate[1]);
  c_.push_string("aimed.tif").op(oc::IMAGE_INFO);
  aim(GLOBAL, image[0]);
  aim(GLOBAL, image[1]);
  c_.assign(GLOBAL, flag);
  c_.push_long(real_bits(0.1f)).push_long(real_bits(0.2f)).push_long(real_bits(0.3f)).op(oc::MODEL_TO_TEK);
  aim(GLOBAL, tek[0]);
  aim(GLOBAL, tek[1]);
  c_.assign(GLOBAL, flag);
  c_.push(40).push(30).op(oc::SCREEN_TO_TEK);
  aim(GLOBAL, screen[0]);
  aim(GLOBAL, screen[1]);
  c_.assign(GLOBAL, flag);
  set_material();
  c_.push(1).op(oc::GET_MATERIAL);
  for (uint16_t m : material) aim(GLOBAL, m);
  c_.op(oc::GET_ENVIRONMENT);
  for (uint16_t e : environment) aim(GLOBAL, e);
  c_.op(oc::GL_GET).u8(K_STRING).u8(0).u16(0x1F00);  // the version
  aim(GLOBAL, gl_text);
  c_.op(oc::GL_GET).u8(K_INTEGER).u8(1).u16(0x0D33);  // the largest texture
  aim(GLOBAL, gl_number);
  c_.op(oc::GL_GET).u8(K_ARRAY + K_REAL).u8(4).u16(0x0C22);  // the clear colour
  aim(GLOBAL, gl_reals);
  p_.initial_code().op(op::JUMP).u32(body);
  // Here `from` is the statement code itself, so timer 0's code follows directly after the GL_GET
  // results.
  exit_on_timer(p_, c_, 0, 100, runs_[0]);
}

void AimedWriter::context_window() {
  uint16_t window = add_window_with_locals(p_, "aim", {{K_INTEGER, "here"}, {K_INTEGER, "copy"}});
  aims_.variables.push_back(ref16(GLOBAL, window));
  aims_.variables.push_back(ref16(WINDOW_LOCAL, 0));
  aims_.variables.push_back(ref16(WINDOW_LOCAL, 1));
  // Window aim's initial code is only a jump to the statement code written next. That code
  // switches the context to the graphics window and reads its SIZE_X and SELECTED into size and
  // chosen. It then switches back to aim and sets here to 7 and copy to here. Finally it sets
  // origin x 40 on the context window and 0 on aim's VISIBLE before timer 1 at 140 ms.
  p_.ident(GLOBAL, window).code_offset = init_.offset();
  init_.op(op::JUMP).u32(c_.offset());
  c_.op(oc::CONTEXT);
  // Globals 1 and 13 take the short form. The references to the window by its own global keep the
  // long form.
  aim(GLOBAL, GRAPHICS_WINDOW, true);
  c_.op(oc::SIZE_X);
  aim(GLOBAL, CONTEXT_WINDOW, true);
  c_.assign(GLOBAL, size_).op(oc::SELECTED).assign(GLOBAL, chosen_);
  c_.op(oc::CONTEXT);
  aim(GLOBAL, window);
  c_.push(7).assign(WINDOW_LOCAL, 0).push_var(WINDOW_LOCAL, 0).assign(WINDOW_LOCAL, 1);
  c_.push(40).op(oc::SET_WIN_ATTR);
  aim(GLOBAL, CONTEXT_WINDOW, true);
  c_.u8(ORIGIN_X).push(0).op(oc::SET_WIN_ATTR);
  aim(GLOBAL, window);
  c_.u8(oc::VISIBLE);
  exit_on_timer(p_, c_, 1, 140, runs_[1]);
}

void AimedWriter::screen_inputs() {
  uint16_t pick[3] = {global(K_INTEGER, "pick_code"), global(K_INTEGER, "pick_x"), global(K_INTEGER, "pick_y")};
  uint16_t box[5], line[5];
  for (int k = 0; k < 5; ++k) {
    box[k] = global(K_INTEGER, "box_" + std::to_string(k));
    line[k] = global(K_INTEGER, "line_" + std::to_string(k));
  }
  uint16_t poly[3] = {global(K_INTEGER, "poly_code"), global(K_ARRAY + K_INTEGER, "poly_x"),
                      global(K_ARRAY + K_INTEGER, "poly_y")};
  uint16_t from[3] = {global(K_INTEGER, "from_code"), global(K_INTEGER, "from_x"), global(K_INTEGER, "from_y")};
  struct Input {
    const char* window;
    std::vector<int32_t> pushed;
    uint8_t opcode;
    std::vector<uint16_t> variables;
  };
  const Input inputs[] = {
      {"pick", {0, 1}, oc::PICK_INPUT, {pick[0], pick[1], pick[2]}},  // report flags, cursor
      {"box", {1}, oc::RUBBER_BOX_INPUT, {box[0], box[1], box[2], box[3], box[4]}},
      {"line", {1}, oc::RUBBER_LINE_INPUT, {line[0], line[1], line[2], line[3], line[4]}},
      {"polyline", {2, 1}, oc::POLYLINE_INPUT, {poly[0], poly[1], poly[2]}},  // distance, cursor
      {"from", {100, 100, 1}, oc::LINE_FROM_POINT_INPUT, {from[0], from[1], from[2]}},  // start, cursor
  };
  // Each input window's initial code jumps to its input code. That code pushes the arguments, runs
  // the input opcode and aims its result globals in order.
  for (const Input& in : inputs) {
    uint16_t window = add_window_with_locals(p_, in.window, {});
    p_.ident(GLOBAL, window).code_offset = init_.offset();
    init_.op(op::JUMP).u32(c_.offset());
    for (int32_t v : in.pushed) c_.push(v);
    c_.op(in.opcode);
    for (uint16_t v : in.variables) aim(GLOBAL, v);
    c_.release();
  }
  // Window last's initial code is only the jump into timer 2's code, at a period of 180 ms.
  uint16_t last = add_window_with_locals(p_, "last", {});
  p_.ident(GLOBAL, last).code_offset = init_.offset();
  exit_on_timer(p_, init_, 2, 180, runs_[2]);
}

}  // namespace

YarlProgram aimed_program(Aims& aims) {
  AimedWriter w(aims);
  // initial_code must run before context_window, which uses the size and chosen globals that
  // initial_code adds.
  w.initial_code();
  w.context_window();
  w.screen_inputs();
  return w.program();
}

size_t statement_code_start(YarlProgram& p, const std::vector<uint8_t>& image) {
  // Resolves the statement code against itself and searches the image for its bytes. It returns
  // the offset where they start, or image.size() when they are absent. Empty code gives 0, because
  // std::search finds an empty sequence at the start.
  const std::vector<uint8_t> code = p.code().resolved(p.code());
  auto at = std::search(image.begin(), image.end(), code.begin(), code.end());
  return at == image.end() ? image.size() : size_t(at - image.begin());
}

}  // namespace mutant_programs
