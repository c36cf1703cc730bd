// The load-time check of the compiled code: code that every run reaching it
// would end in an internal error, a signal or a stack below its base is a bad
// file; the forms compilers make pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "runtime/opcode_table.h"
#include "runtime/read_tables.h"
#include "runtime/tables.h"
#include "tests/support/runner.h"
#include "tests/support/start_up.h"
#include "tests/support/yarl_writer.h"

using namespace yarl;

namespace {

// Tests the load-time check of compiled code by building small YARL programs with the YarlProgram
// and Code writers and then decoding them. Each REFUSED or ACCEPTED row is a named writer that
// runs on a fresh Program. After the row writes, the test releases the window's initial code and
// decodes the program. Refused rows must end the process with a "bad code" line, a blank line and
// BAD_FILE. Accepted rows must decode. Other tests look up REFUSED rows by their exact name, so
// renaming a row breaks them. BAD_FILE is a regex, so its escaped dot matches a literal period.
const char* const BAD_FILE = "qob terminated - bad or incompatible YARL binary file\\.\n";

namespace code_op {
// Opcode bytes written raw by the rows, next to the named ones in op:: and opcode::. A wrong value
// here makes a row test some other instruction. CONTEXT_WINDOW is only ever used as a GLOBAL
// reference index, never written as an opcode.
constexpr uint8_t ASSIGN_ARRAY = 9, MARK = 51, PUSH_ARRAY = 57, PUSH_LEN = 108, ADD_INTEGER = 210, LT = 220, WRITE = 47,
                  SET_STREAM = 174, CHECK_STREAM = 71, OPEN = 27, WHEN_CHANGED = 143, PROCEDURE = 99,
                  PROCEDURE_RETURN = 41, DEBUG = 44, SET_DISPLAY_OPTION = 192, MAX = 10, CONCATENATE = 43, EQ = 216,
                  SET_WIN_ATTR = 196, SAVE_ROOM = 157, RETURN = 59, SIZE = 30, EXIT = 21, SIZE_X = 61, SELECTED = 93,
                  READ_DF = 78, CHECK_RANGES = 37, SAVE_POSTSCRIPT = 166, SET_LIGHT = 103, STACK_SIZE = 119,
                  STACK_ELEMENT = 102, STACK_SLICE = 120, GL_GET = 52, GET_LIGHT = 98, CONTEXT_WINDOW = 13;
}  // namespace code_op
using namespace code_op;

// A program with an INTEGER, an INTEGER array, a procedure of one INTEGER
// local and one without locals, and a window with two REAL locals and its
// MENU, whose initial code is window_code.
struct Program {
  // Every test builds a new Program, so rows never see each other's identifiers or code.
  YarlProgram p = YarlProgram::standard();
  // GLOBAL table indices returned by add, used by the rows as reference operands.
  uint16_t number, numbers, procedure, bare, window;
  // This is a reference into p, so p must stay declared before it: members initialise in
  // declaration order.
  Code& window_code = p.window_initial_code();
  Program() {
    p.code().release();  // offset 1: a release to jump to
    number = p.add(GLOBAL, make_ident(K_INTEGER), "number");
    numbers = p.add(GLOBAL, make_ident(K_ARRAY + K_INTEGER), "numbers");
    ident_info with_local = make_ident(K_PROCEDURE);
    // Paired with the one PROC_LOCAL added next, in the same way listing_procedure pairs 2 with
    // two locals.
    with_local.word6 = 1;
    // count takes the PROC_LOCAL index that add returns for n, so f's locals start there.
    with_local.count = p.add(PROC_LOCAL, make_ident(K_INTEGER), "n");
    // The offset is read before PROCEDURE_RETURN is written, so f's body is that one return.
    with_local.val.u = p.code().offset();
    p.code().op(PROCEDURE_RETURN);
    procedure = p.add(GLOBAL, with_local, "f");
    ident_info without = make_ident(K_PROCEDURE);
    // Points g's body at the release the constructor wrote at offset 1.
    without.val.u = 1;
    bare = p.add(GLOBAL, without, "g");
    window = add_window_with_locals(p, "space", {{K_REAL, "x"}, {K_REAL, "y"}});
    // The window's initial code starts wherever window_code now ends. Everything a row appends to
    // window_code belongs to this window, and each test releases it afterwards.
    p.ident(GLOBAL, window).code_offset = window_code.offset();
  }
};

// name is both the lookup key for refused_row and the failure message. write mutates the fresh
// Program it is given.
struct CodeCase {
  const char* name;
  std::function<void(Program&)> write;
};

// An INTEGER array of up to 8 elements.
ident_info integer_array() {
  ident_info a = make_ident(K_ARRAY + K_INTEGER);
  a.word2 = 8;
  return a;
}

// A procedure of an INTEGER-array local and an INTEGER local that returns at once.
uint16_t listing_procedure(YarlProgram& p) {
  ident_info listing = make_ident(K_PROCEDURE);
  // list is added first and n second, so local 0 is the INTEGER array and local 1 is the INTEGER.
  // The result pair u16(1) in the accepted rows reads n.
  listing.word6 = 2;
  listing.count = p.add(PROC_LOCAL, integer_array(), "list");
  p.add(PROC_LOCAL, make_ident(K_INTEGER), "n");
  // Taken before the return is written, so the body is just PROCEDURE_RETURN.
  listing.val.u = p.code().offset();
  p.code().op(PROCEDURE_RETURN);
  return p.add(GLOBAL, listing, "listing");
}

// listing([4, 5, 6]) as compiled: the elements, their count, the local number.
void call_with_elements(Code& c, uint16_t listing) {
  // After the local number come u8(1), one argument, and u8(0), no result pairs. The result-pair
  // rows use the same layout, where a nonzero second byte is followed by a ref and a local index.
  // In the start-up test this form makes the callee see an array of size 3.
  c.push(4).push(5).push(6).push(3).push(0).op(PROCEDURE).ref(GLOBAL, listing).u8(1).u8(0);
}

// A global shortcut of the window, a SUB_WINDOW, whose condition `code` writes.
void shortcut_condition(Program& g, const std::function<void(Code&)>& code) {
  Code& c = g.p.code();
  // The condition spans from here to stop. The release written after stop lies outside the span
  // the shortcut records.
  uint32_t condition = c.offset();
  code(c);
  uint32_t stop = c.offset();
  c.release();
  g.p.ident(GLOBAL, g.window).kind = K_SUB_WINDOW;
  // The length is the condition's byte count. A condition written from offset 40 to 46 gives 6.
  // The window is made a SUB_WINDOW first, then named in shortcut slot 5.
  g.p.shortcut(5) = g_shortcut{1, condition, uint16_t(stop - condition), g.window};
}

// A window showing one label of `kind` with `flags` beside its placing,
// whose code `code` writes.
void shown_label(Program& g, uint8_t kind, uint32_t flags, const std::function<void(Code&)>& code) {
  constexpr uint32_t TEXT_COLOUR = 1u << 1;
  menu_item it = placed_item(g.p, ITEM_LABEL, kind, 0, 0);
  // Only the text-colour bit is taken from flags; any other bit a caller passes is dropped.
  it.flags = (it.flags & ~1u) | (flags & TEXT_COLOUR);  // labels have no action
  // The label's code goes into the statement code, and the release after it ends that code.
  code(g.p.code());
  g.p.code().release();
  add_menu_window(g.p, "shown", {it}, {}, 0);
}
// Same bit as shown_label's TEXT_COLOUR. Passing it keeps the bit; passing 0 clears it.
constexpr uint32_t WITH_TEXT_COLOUR = 1u << 1;

// Serialises the program and decodes it in this process. Refused code exits the process, which is
// why the refusal tests run it under EXPECT_EXIT. On success the tables stay filled until
// delete_tables runs.
void decode(const YarlProgram& p) {
  std::vector<uint8_t> bytes = p.bytes();
  decode_tables(bytes.data(), bytes.size());
}

class CodeCheck : public ::testing::Test {
 protected:
  // With the threadsafe style, gtest re-runs the test binary for each death assertion instead of
  // forking from the current state.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  // Frees whatever the last successful decode left in the tables.
  void TearDown() override { delete_tables(); }
};
using CodeCheckDeathTest = CodeCheck;

// Each fault sits in the global initial code, the statement code it jumps
// to, a procedure's body or a window's initial code; the check refuses each
// with a line of its own, not the loader before it.
const CodeCase REFUSED[] = {
    {"an opcode with no handler", [](Program& g) { g.p.initial_code().op(7); }},
    {"a constant whose operand runs past the code",
     [](Program& g) {
       uint32_t at = g.p.code().offset();
       // The PUSH_LONG is the last thing in the statement code and has only one operand byte, so
       // its operand runs past the table. The jump below makes it reachable.
       g.p.code().op(op::PUSH_LONG).u8(1);
       g.p.initial_code().op(op::JUMP).u32(at);
     }},
    {"a jump past the statement code", [](Program& g) { g.p.initial_code().op(op::JUMP).u32(0x10000); }},
    {"a jump into an instruction",
     [](Program& g) {
       uint32_t at = g.p.code().offset();
       g.p.code().push_long(0x6B6B6B6B).release();  // 0x6B: a release of its own
       // One path continues at at+1, inside the constant's operand bytes, and the other jumps to
       // at. Both decodings are reached, and they overlap.
       g.p.initial_code().push(1).op(op::IF).u32(at + 1).op(op::JUMP).u32(at);
     }},
    {"a jump into a string that runs over words of the code",
     [](Program& g) {
       uint16_t text = g.p.add(GLOBAL, make_ident(K_STRING), "text");
       uint32_t at = g.p.code().offset();
       // A 150-byte string followed by an assignment and a release.
       g.p.code().push_string(std::string(150, 'k')).assign(GLOBAL, text).release();  // 'k' 0x6B: a release
       // at+140 lands inside the string's bytes, while the jump to at decodes the string from its
       // start.
       g.p.initial_code().push(1).op(op::IF).u32(at + 140).op(op::JUMP).u32(at);
     }},
    {"a sum of nothing", [](Program& g) { g.p.initial_code().op(ADD_INTEGER); }},
    {"a test of nothing", [](Program& g) { g.p.initial_code().op(op::IF).u32(1); }},
    {"a sum of one value pushed on one path only",
     [](Program& g) {
       uint32_t at = g.p.code().offset();
       // ADD_INTEGER needs two values but finds 2 on top of whatever each path brought.
       g.p.code().push(2).op(ADD_INTEGER).release();
       // IF takes the 0, so one path reaches at with depth 0 and the other pushes 1 first. At
       // ADD_INTEGER the depth is 1 or 2, and only 1 is sure.
       g.p.initial_code().push(0).op(op::IF).u32(at).push(1).op(op::JUMP).u32(at);
     }},
    {"a global past the table", [](Program& g) { g.p.initial_code().push_var(GLOBAL, 0x1FFF); }},
    {"a scalar assignment to an array", [](Program& g) { g.p.initial_code().push(1).assign(GLOBAL, g.numbers); }},
    {"an array push of a scalar",
     [](Program& g) { g.p.initial_code().op(MARK).op(PUSH_ARRAY).ref(GLOBAL, g.number).op(PUSH_LEN); }},
    {"a local past the procedure's",
     [](Program& g) {
       // Re-points f's body to new code, away from the constructor's return.
       g.p.ident(GLOBAL, g.procedure).val.u = g.p.code().offset();
       // f has a single local, index 0, so index 1 lies past it.
       g.p.code().push_var(PROC_LOCAL, 1).assign(GLOBAL, g.number).op(PROCEDURE_RETURN);
     }},
    {"a local past the window's", [](Program& g) { g.window_code.push_var(WINDOW_LOCAL, 9).assign(GLOBAL, g.number); }},
    {"a call of a variable", [](Program& g) { g.p.initial_code().op(PROCEDURE).ref(GLOBAL, g.number).u8(0).u8(0); }},
    {"an argument to a procedure without locals",
     [](Program& g) { g.p.initial_code().push(4).push(0).op(PROCEDURE).ref(GLOBAL, g.bare).u8(1).u8(0); }},
    {"a call's arguments missing from the stack",
     [](Program& g) { g.p.initial_code().push(0).op(PROCEDURE).ref(GLOBAL, g.procedure).u8(1).u8(0); }},
    {"a STRING given to a procedure's INTEGER local",
     [](Program& g) { g.p.initial_code().push_string("4").push(0).op(PROCEDURE).ref(GLOBAL, g.procedure).u8(1).u8(0); }},
    {"a WRITE value outside a WRITE statement", [](Program& g) { g.p.initial_code().push(1).op(WRITE).u8(K_INTEGER); }},
    {"display option 0", [](Program& g) { g.p.initial_code().push(1).op(SET_DISPLAY_OPTION).u16(0); }},
    {"a when-changed list outside the statement code",
     [](Program& g) { g.p.initial_code().op(WHEN_CHANGED).ref(GLOBAL, g.number).u32(1); }},
    {"a largest of no values", [](Program& g) { g.p.initial_code().push(1).op(MAX).u8(0).u8(K_INTEGER); }},
    {"a number assigned to a STRING",
     [](Program& g) { g.p.initial_code().push(5).assign(GLOBAL, g.p.add(GLOBAL, make_ident(K_STRING), "s")); }},
    {"a STRING assigned to a number", [](Program& g) { g.p.initial_code().push_string("5").assign(GLOBAL, g.number); }},
    {"a joining of numbers", [](Program& g) { g.p.initial_code().push(1).push(2).op(CONCATENATE); }},
    {"a label short of the colour its flags announce",
     [](Program& g) { shown_label(g, K_STRING, WITH_TEXT_COLOUR, [](Code& c) { c.push_string("x"); }); }},
    {"a label with a value more than its flags announce",
     [](Program& g) { shown_label(g, K_STRING, 0, [](Code& c) { c.push_string("x").push(0xFF0000); }); }},
    {"an INTEGER label showing a STRING",
     [](Program& g) { shown_label(g, K_INTEGER, 0, [](Code& c) { c.push_string("x"); }); }},
    {"a STRING label showing a variable that is a number",
     [](Program& g) { shown_label(g, K_STRING, 0, [&](Code& c) { c.push_var(GLOBAL, g.number); }); }},
    {"statements that end with a value left", [](Program& g) { g.p.initial_code().push(1); }},
    {"a procedure that returns with a value left",
     [](Program& g) {
       g.p.ident(GLOBAL, g.procedure).val.u = g.p.code().offset();
       // Reading local 0 leaves one value on the stack at the return.
       g.p.code().push_var(PROC_LOCAL, 0).op(PROCEDURE_RETURN);
     }},
    {"a result past the procedure's locals",
     [](Program& g) {
       // Zero arguments and one result pair, which names local 1. f's only local is 0.
       g.p.initial_code().op(PROCEDURE).ref(GLOBAL, g.procedure).u8(0).u8(1).ref(GLOBAL, g.number).u16(1);
     }},
    {"a result into a variable of another kind",
     [](Program& g) {
       uint16_t text = g.p.add(GLOBAL, make_ident(K_STRING), "text");
       // The pair names f's INTEGER local n but stores into a STRING global.
       g.p.initial_code().op(PROCEDURE).ref(GLOBAL, g.procedure).u8(0).u8(1).ref(GLOBAL, text).u16(0);
     }},
    {"a comparison of no kind",
     [](Program& g) { g.p.initial_code().push(1).push(2).op(EQ).u8(9).assign(GLOBAL, g.number); }},
    {"a comparison of numbers as STRINGs",
     [](Program& g) { g.p.initial_code().push(1).push(2).op(EQ).u8(K_STRING).assign(GLOBAL, g.number); }},
    {"a window attribute of no name",
     [](Program& g) { g.p.initial_code().push(1).op(SET_WIN_ATTR).ref(GLOBAL, 13).u8(25); }},
    {"a window title that is a number",
     [](Program& g) { g.p.initial_code().push(1).op(SET_WIN_ATTR).ref(GLOBAL, 13).u8(43); }},
    {"a room file named by a number",
     [](Program& g) { g.p.initial_code().push(5).push(0).op(SAVE_ROOM).assign(GLOBAL, g.number); }},
    {"STRINGs given numbers",
     [](Program& g) {
       uint16_t texts = g.p.add(GLOBAL, make_ident(K_ARRAY + K_STRING), "texts");
       // Two INTEGERs assigned into an array of STRINGs.
       g.p.initial_code().push(1).push(2).op(ASSIGN_ARRAY).ref(GLOBAL, texts);
     }},
    {"a SUB_WINDOW's return in another window's code", [](Program& g) { g.window_code.op(RETURN); }},
    {"a label of no kind", [](Program& g) { shown_label(g, K_UNDECLARED, 0, [](Code& c) { c.push(1); }); }},

    {"CONTEXT to a number, then the width of the window it names",
     [](Program& g) {
       // CONTEXT names the INTEGER global, so the window that SIZE_X reads through CONTEXT_WINDOW
       // is no window.
       g.p.initial_code().context(GLOBAL, g.number).op(SIZE_X).ref(GLOBAL, CONTEXT_WINDOW).assign(GLOBAL, g.number);
     }},
    {"CONTEXT to a number, then whether the window was selected",
     [](Program& g) { g.p.initial_code().context(GLOBAL, g.number).op(SELECTED).assign(GLOBAL, g.number); }},
    {"a display file's stamp into a STRING, then the STRING",
     [](Program& g) {
       uint16_t text = g.p.add(GLOBAL, make_ident(K_STRING), "text");
       Code& c = g.p.initial_code();
       c.push_string("x.df").op(READ_DF).ref(GLOBAL, text).ref(GLOBAL, g.number).assign(GLOBAL, g.number);
       c.push_var(GLOBAL, text).assign(GLOBAL, text);
     }},
    {"a number an operation gives assigned to a PICTURE",
     [](Program& g) {
       uint16_t image = g.p.add(GLOBAL, make_ident(K_PICTURE), "image");
       // OPEN's result goes into a PICTURE variable.
       g.p.initial_code().push_string("/dev/null").push(uint8_t('r')).op(OPEN).assign(GLOBAL, image);
     }},
    {"five ranges checked on an empty stack",
     [](Program& g) {
       // CHECK_RANGES is given a count of 5 with nothing pushed, and five assignments follow it.
       Code& c = g.p.initial_code().op(CHECK_RANGES).u8(K_INTEGER).u8(5);
       for (int i = 0; i < 5; ++i) c.assign(GLOBAL, g.number);
     }},
    {"a WRITE of two INTEGERs as one",
     [](Program& g) {
       Code& c = g.p.initial_code();
       c.push_string("/dev/null").push(uint8_t('w')).op(OPEN).op(SET_STREAM);
       // Two INTEGERs are pushed but the single WRITE takes one, so a value is still there at
       // CHECK_STREAM.
       c.push(1).push(2).op(WRITE).u8(K_INTEGER).op(CHECK_STREAM).assign(GLOBAL, g.number);
     }},
    {"a value left in a WRITE statement at its check",
     [](Program& g) {
       Code& c = g.p.initial_code();
       c.push_string("/dev/null").push(uint8_t('w')).op(OPEN).op(SET_STREAM);
       // The pushed 1 is still there when CHECK_STREAM runs, and the second assignment takes it.
       c.push(1).op(CHECK_STREAM).assign(GLOBAL, g.number).assign(GLOBAL, g.number);
     }},
    {"a window attribute set on a variable",
     [](Program& g) { g.p.initial_code().push(1).op(SET_WIN_ATTR).ref(GLOBAL, g.number).u8(56); }},
    {"a PostScript export of eight values",
     [](Program& g) {
       Code& c = g.p.initial_code();
       c.push_string("a").push_string("b").push_string("c").push_string("d");
       // Four STRINGs and four INTEGERs: eight values, which the NAMED test expects to be reported
       // as the wrong number for SAVE_POSTSCRIPT.
       for (int i = 0; i < 4; ++i) c.push(i);
       uint16_t text = g.p.add(GLOBAL, make_ident(K_STRING), "text");
       c.op(SAVE_POSTSCRIPT).assign(GLOBAL, g.number).assign(GLOBAL, text);
     }},
    {"a light's colour short of its values",
     [](Program& g) { g.p.initial_code().push(0).push(1).op(SET_LIGHT).u16(4608); }},
    {"a shortcut's condition of two values",
     [](Program& g) { shortcut_condition(g, [](Code& c) { c.push(1).push(2); }); }},
    {"a procedure's initial code reading a local past its procedure's",
     [](Program& g) {
       // Hooks the procedure-initial code to f through code_offset.
       g.p.ident(GLOBAL, g.procedure).code_offset = g.p.procedure_initial_code().offset();
       // Local 3 lies past f's single local.
       g.p.procedure_initial_code().push_var(PROC_LOCAL, 3).assign(PROC_LOCAL, 0).release();
     }},
    {"an array constructor's element with no constructor open",
     [](Program& g) { g.p.initial_code().push(4).push(1).op(STACK_ELEMENT).u8(K_INTEGER).assign(GLOBAL, g.number); }},
    {"an array constructor's slice with no constructor open",
     [](Program& g) {
       g.p.initial_code().push(4).push(1).push(1).op(STACK_SLICE).u8(K_INTEGER).op(ASSIGN_ARRAY).ref(GLOBAL, g.numbers);
     }},
    {"an array constructor whose elements are taken before its element",
     [](Program& g) {
       Code& c = g.p.initial_code();
       // STACK_SIZE opens a constructor above the 7. The second ADD_INTEGER takes the 7 from below
       // the constructor's start before STACK_ELEMENT closes it.
       c.push(7).op(STACK_SIZE).push(4).push(5).op(ADD_INTEGER).op(ADD_INTEGER).assign(GLOBAL, g.number);
       c.push(1).op(STACK_ELEMENT).u8(K_INTEGER).assign(GLOBAL, g.number);
     }},
    {"an array constructor left open",
     [](Program& g) { g.p.initial_code().op(STACK_SIZE).push(4).assign(GLOBAL, g.number); }},
    {"a STRING label's code that runs on into a number label's",
     [](Program& g) {
       menu_item number = placed_item(g.p, ITEM_LABEL, K_INTEGER, 0, 0);
       number.flags &= ~1u;  // labels have no action
       // The number label's code is this push of 42 and its release.
       uint32_t shared = g.p.code().offset();
       g.p.code().push(42).release();
       menu_item text = placed_item(g.p, ITEM_LABEL, K_STRING, 0, 30);
       text.flags &= ~1u;
       // The STRING label's code jumps into the number label's code and ends up showing an
       // INTEGER.
       g.p.code().op(op::JUMP).u32(shared);
       add_menu_window(g.p, "two", {number, text}, {}, 0);
     }},
    {"a procedure's local read in the global initial code",
     [](Program& g) { g.p.initial_code().push_var(PROC_LOCAL, 0).assign(GLOBAL, g.number); }},
    {"a procedure's local assigned in a window's initial code", [](Program& g) { g.window_code.push(1).assign(PROC_LOCAL, 0); }},
    {"a word taken as a STRING after a call given an array whole",
     [](Program& g) {
       uint16_t text = g.p.add(GLOBAL, make_ident(K_STRING), "text");
       Code& c = g.p.initial_code();
       // The 1 pushed below the MARK stays on the stack after the call.
       c.push(1).op(MARK).op(PUSH_ARRAY).ref(GLOBAL, g.numbers).op(PUSH_LEN).push(0);
       c.op(PROCEDURE).ref(GLOBAL, listing_procedure(g.p)).u8(1).u8(0);
       // CONCATENATE then joins that leftover INTEGER with "x" as if it were a STRING.
       c.push_string("x").op(CONCATENATE).assign(GLOBAL, text);
     }},
    {"a value left after a call given an array whole, counted by its size",
     [](Program& g) {
       Code& c = g.p.initial_code();
       // The 7 sits below the array counted by SIZE and is left at the end of the statement.
       c.push(7).op(PUSH_ARRAY).ref(GLOBAL, g.numbers).op(SIZE).ref(GLOBAL, g.numbers).push(0);
       c.op(PROCEDURE).ref(GLOBAL, listing_procedure(g.p)).u8(1).u8(0);
     }},
    {"an array of STRINGs given whole to an INTEGER-array local",
     [](Program& g) {
       uint16_t texts = g.p.add(GLOBAL, make_ident(K_ARRAY + K_STRING), "texts");
       Code& c = g.p.initial_code();
       // An array of STRINGs given whole, while listing's local 0 is an INTEGER array.
       c.op(MARK).op(PUSH_ARRAY).ref(GLOBAL, texts).op(PUSH_LEN).push(0);
       c.op(PROCEDURE).ref(GLOBAL, listing_procedure(g.p)).u8(1).u8(0);
     }},
    {"a window's local past every window's in a procedure's body",
     [](Program& g) {
       // Re-points g's body, away from the release at offset 1.
       g.p.ident(GLOBAL, g.bare).val.u = g.p.code().offset();
       // Index 40 is past the locals of every window in the program.
       g.p.code().push_var(WINDOW_LOCAL, 40).assign(GLOBAL, g.number).op(PROCEDURE_RETURN);
     }},
    {"a GL value of one INTEGER into a STRING",
     [](Program& g) {
       uint16_t text = g.p.add(GLOBAL, make_ident(K_STRING), "text");
       g.p.initial_code().op(GL_GET).u8(K_INTEGER).u8(1).u16(0x0D33).ref(GLOBAL, text);
     }},
};

// The refused row of that name, or null.
const CodeCase* refused_row(const std::string& name) {
  // c.name is a const char*, and comparing it with a std::string compares the text, not the
  // pointers.
  const CodeCase* row = std::find_if(std::begin(REFUSED), std::end(REFUSED),
                                     [&](const CodeCase& c) { return c.name == name; });
  // Null when no row has that name. The callers assert on it, so a misspelt name fails the test at
  // once.
  return row != std::end(REFUSED) ? row : nullptr;
}

TEST_F(CodeCheckDeathTest, CodeThatFailsEveryRunReachingItIsABadFile) {
  for (const CodeCase& c : REFUSED) {
    Program g;
    c.write(g);
    // Ends the window's initial code, which a row may have just extended.
    g.window_code.release();
    // The pattern is anchored: the check's own line must come first, then a blank line, then the
    // loader's bad-file line.
    EXPECT_EXIT(decode(g.p), testing::ExitedWithCode(1), std::string("^bad code.*\n\n") + BAD_FILE) << c.name;
  }
}

// The refusal names itself on the line before the loader's: where, and what
// was refused; one row of each kind.
TEST_F(CodeCheckDeathTest, ARefusalNamesWhatAndWhere) {
  // Each line is a regex: ".+" stands for an offset, and "." for a table number the test leaves
  // open. The messages show table 3 as the statement code, 4 as the global initial code and 6 as
  // the window's code.
  const struct {
    const char* row;
    const char* line;
  } NAMED[] = {
      {"an opcode with no handler", "bad code at table 4 offset 0: an opcode with no handler"},
      {"a constant whose operand runs past the code",
       "bad code at table 3 offset .+: operands past the end of the table, or of values the operation does not have"},
      {"a jump past the statement code", "bad code at table 4 offset 0: a jump or code running past the end of its table"},
      {"a jump into an instruction", "bad code at table 3 offset .+: two instructions that overlap"},
      {"a jump into a string that runs over words of the code",
       "bad code at table 3 offset .+: two instructions that overlap"},
      {"a sum of nothing", "bad code at table 4 offset 0: more values taken than the code surely pushed"},
      {"a global past the table", "bad code at table 4 offset 0: a reference past its table"},
      {"a scalar assignment to an array",
       "bad code at table 4 offset .+: a reference to an identifier of a kind the instruction cannot take"},
      {"a call of a variable",
       "bad code at table 4 offset 0: a reference to an identifier of a kind the instruction cannot take"},
      {"a WRITE value outside a WRITE statement", "bad code at table 4 offset .+: a WRITE value outside a WRITE statement"},
      {"a number assigned to a STRING", "bad code at table 4 offset .+: a value of a class the instruction cannot take"},
      {"a label short of the colour its flags announce",
       "bad code at table 3 offset .+: item code leaving other values than its item announces"},
      {"statements that end with a value left", "bad code at table . offset .+: values left at the end of a statement"},
      {"a result past the procedure's locals",
       "bad code at table 4 offset .+: a result pair naming a local past the callee's, or of another kind"},
      {"a STRING given to a procedure's INTEGER local",
       "bad code at table 4 offset .+: an argument of another class than its local takes"},
      {"a SUB_WINDOW's return in another window's code",
       "bad code at table 6 offset .+: a SUB_WINDOW's return in the code of a window of another kind"},
      {"a label of no kind", "bad code: a widget showing a value of a kind it cannot show"},
      {"an array constructor left open", "bad code at table 4 offset .+: an array constructor left open"},
      {"an array constructor's element with no constructor open",
       "bad code at table 4 offset .+: an array constructor's element or slice with no constructor open"},
      {"a window attribute set on a variable",
       "bad code at table 4 offset .+: a reference to an identifier of a kind the instruction cannot take"},
      {"a procedure's local read in the global initial code",
       "bad code at table 4 offset 0: a procedure's local where no procedure runs"},
      {"a PostScript export of eight values",
       "bad code at table 4 offset .+: another number of values than the operation takes"},
      {"a shortcut's condition of two values",
       "bad code at table 3 offset .+: a condition that leaves other values than one word"},
  };
  for (const auto& named : NAMED) {
    Program g;
    const CodeCase* row = refused_row(named.row);
    ASSERT_NE(row, nullptr) << named.row;
    row->write(g);
    g.window_code.release();
    // Each expected line must match the check's first line of output in full, followed by the
    // bad-file text.
    EXPECT_EXIT(decode(g.p), testing::ExitedWithCode(1), std::string("^") + named.line + "\n\n" + BAD_FILE) << named.row;
  }
}

// The forms of compiled code pass, with the depths they leave to the run.
const CodeCase ACCEPTED[] = {
    {"strings of every length up to 130, end to end over words of the code",
     [](Program& g) {
       uint16_t text = g.p.add(GLOBAL, make_ident(K_STRING), "text");
       Code& c = g.p.code();
       // The initial code jumps to the strings written after it in the statement code.
       g.p.initial_code().op(op::JUMP).u32(c.offset());
       // 131 strings of lengths 0 to 130, back to back, so strings end at every position within a
       // word of the code.
       for (size_t n = 0; n <= 130; ++n) c.push_string(std::string(n, 'k')).assign(GLOBAL, text);
       c.release();
     }},
    {"a call with its argument and its result pair",
     [](Program& g) {
       // number is the argument for local 0, then one argument and, on the next line, one result
       // pair.
       g.p.initial_code().push_var(GLOBAL, g.number).push(0).op(PROCEDURE).ref(GLOBAL, g.procedure).u8(1);
       // The pair copies local 0 back into number, an INTEGER, matching n.
       g.p.initial_code().u8(1).ref(GLOBAL, g.number).u16(0);
     }},
    {"a when-changed list and the code after it",
     [](Program& g) {
       Code& c = g.p.code();
       Label after = c.label();
       g.p.initial_code().op(op::JUMP).u32(c.offset());
       // The list's code runs from after the WHEN_CHANGED up to its release; the target makes
       // straight-line execution skip to after.
       c.op(WHEN_CHANGED).ref(GLOBAL, g.number).target(after);
       c.push_var(GLOBAL, g.number).push(1).op(ADD_INTEGER).assign(GLOBAL, g.number).release();
       // The code at after ends the statement with a release of its own.
       c.bind(after).release();
     }},
    {"a loop that counts",
     [](Program& g) {
       Code& c = g.p.code();
       Label loop = c.label(), done = c.label();
       g.p.initial_code().op(op::JUMP).u32(c.offset());
       // The loop head is reached with an empty stack both from the jump and from the back edge,
       // so the depths agree there.
       c.bind(loop).push_var(GLOBAL, g.number).push(10).op(LT).u8(K_INTEGER).if_false(done);
       c.op(DEBUG).u16(0).u16(3);
       c.push_var(GLOBAL, g.number).push(1).op(ADD_INTEGER).assign(GLOBAL, g.number).jump(loop);
       c.bind(done).release();
     }},
    {"a WRITE statement",
     [](Program& g) {
       Code& c = g.p.initial_code();
       c.push_string("/dev/null").push(uint8_t('w')).op(OPEN).op(SET_STREAM);
       // Each WRITE takes exactly one value of its kind, so nothing is left over at CHECK_STREAM.
       c.push(5).op(WRITE).u8(K_INTEGER).push_string("x").op(WRITE).u8(K_STRING);
       // CHECK_STREAM leaves one value, and the assignment takes it.
       c.op(CHECK_STREAM).assign(GLOBAL, g.number);
     }},
    {"an array of an array's elements",
     [](Program& g) {
       g.p.initial_code()
           .op(MARK)
           .op(PUSH_ARRAY)
           .ref(GLOBAL, g.numbers)
           .op(PUSH_LEN)
           .op(ASSIGN_ARRAY)
           .ref(GLOBAL, g.numbers);
     }},
    {"another window's local after its context",
     [](Program& g) {
       uint16_t wide = add_window_with_locals(
           g.p, "wide", {{K_REAL, "a"}, {K_REAL, "b"}, {K_REAL, "c"}, {K_REAL, "d"}, {K_REAL, "e"}});
       // After CONTEXT to wide, WINDOW_LOCAL 4 is wide's fifth local. The same index would lie
       // past the two locals of space.
       g.window_code.context(GLOBAL, wide).push_var(WINDOW_LOCAL, 4).assign(WINDOW_LOCAL, 0);
     }},
    {"the largest of three",
     [](Program& g) {
       // A count of 3 matches the three values pushed, where the refused row gave 0.
       g.p.initial_code().push(1).push(3).push(2).op(MAX).u8(3).u8(K_INTEGER).assign(GLOBAL, g.number);
     }},
    {"a joining of texts",
     [](Program& g) {
       uint16_t text = g.p.add(GLOBAL, make_ident(K_STRING), "text");
       g.p.initial_code().push_string("a").push_string("b").op(CONCATENATE).assign(GLOBAL, text);
     }},
    {"a label with its text colour",
     [](Program& g) {
       shown_label(g, K_STRING, WITH_TEXT_COLOUR, [](Code& c) { c.push_string("x").push(0xFF0000); });
     }},
    {"a call with an array given as its elements, ending in a release",
     [](Program& g) { call_with_elements(g.p.initial_code(), listing_procedure(g.p)); }},
    {"a call with an array given as its elements, in a procedure's body",
     [](Program& g) {
       uint16_t listing = listing_procedure(g.p);
       // Re-points g's body to the call followed by a return, and the initial code calls g with no
       // arguments.
       g.p.ident(GLOBAL, g.bare).val.u = g.p.code().offset();
       call_with_elements(g.p.code(), listing);
       g.p.code().op(PROCEDURE_RETURN);
       g.p.initial_code().op(PROCEDURE).ref(GLOBAL, g.bare).u8(0).u8(0);
     }},
    {"a call with an array given as its elements, ending a SUB_WINDOW's code",
     [](Program& g) {
       // Making the window a SUB_WINDOW is what allows the RETURN below, unlike the refused row.
       g.p.ident(GLOBAL, g.window).kind = K_SUB_WINDOW;
       call_with_elements(g.window_code, listing_procedure(g.p));
       g.window_code.op(RETURN);
     }},
    {"a call with a scalar and an array given as its elements, its result into a global",
     [](Program& g) {
       uint16_t listing = listing_procedure(g.p);
       Code& c = g.p.initial_code();
       // Two arguments. n gets number with local number 1, and list gets the elements 7 and 8,
       // their count 2 and local number 0.
       c.push_var(GLOBAL, g.number).push(1).push(7).push(8).push(2).push(0);
       // One result pair: local 1, the INTEGER n, back into the INTEGER global number.
       c.op(PROCEDURE).ref(GLOBAL, listing).u8(2).u8(1).ref(GLOBAL, g.number).u16(1);
       // The stack is empty after the call, so this read and assignment balance.
       c.push_var(GLOBAL, g.number).assign(GLOBAL, g.number);
     }},
    {"calls with an array given whole and as its elements",
     [](Program& g) {
       Code& c = g.p.initial_code();
       uint16_t listing = listing_procedure(g.p);
       c.op(MARK).op(PUSH_ARRAY).ref(GLOBAL, g.numbers).op(PUSH_LEN).push(0);
       c.op(PROCEDURE).ref(GLOBAL, listing).u8(1).u8(0);
       call_with_elements(c, listing);
     }},
    {"calls with arrays given whole, counted since a mark or by their size, with the values around them",
     [](Program& g) {
       Code& c = g.p.initial_code();
       uint16_t listing = listing_procedure(g.p);
       // Two values stay below both calls, and the sum after them takes them.
       c.push_var(GLOBAL, g.number).push(2);
       // Two arguments: the array counted since the MARK for local 0, and 9 for local 1.
       c.op(MARK).op(PUSH_ARRAY).ref(GLOBAL, g.numbers).op(PUSH_LEN).push(0).push(9).push(1);
       c.op(PROCEDURE).ref(GLOBAL, listing).u8(2).u8(0);
       // Here the array's length comes from SIZE of numbers instead of a MARK.
       c.op(PUSH_ARRAY).ref(GLOBAL, g.numbers).op(SIZE).ref(GLOBAL, g.numbers).push(0);
       c.op(PROCEDURE).ref(GLOBAL, listing).u8(1).u8(0);
       // The ADD_INTEGER takes the number and the 2 that stayed below both calls.
       c.op(ADD_INTEGER).assign(GLOBAL, g.number);
       // A slice, and values pushed around a whole array since one mark.
       c.op(MARK).push(1).push(2).op(opcode::PUSH_ARRAY_SLICE).ref(GLOBAL, g.numbers).op(PUSH_LEN).push(0);
       c.op(PROCEDURE).ref(GLOBAL, listing).u8(1).u8(0);
       // PUSH_LEN counts everything pushed since the MARK, including the 5 and the 6 around the
       // array.
       c.op(MARK).push(5).op(PUSH_ARRAY).ref(GLOBAL, g.numbers).push(6).op(PUSH_LEN).push(0);
       c.op(PROCEDURE).ref(GLOBAL, listing).u8(1).u8(0);
     }},
    {"nested array constructors, an element of each and a slice",
     [](Program& g) {
       Code& c = g.p.initial_code();
       // Each STACK_SIZE opens a constructor and each STACK_ELEMENT or STACK_SLICE closes the
       // innermost open one, so the inner constructor closes before the outer.
       c.op(STACK_SIZE).push(1).op(STACK_SIZE).push(5).push(6).push(2).op(STACK_ELEMENT).u8(K_INTEGER);
       c.push(3).push(2).op(STACK_ELEMENT).u8(K_INTEGER).assign(GLOBAL, g.number);
       // The slice closes the third constructor, and ASSIGN_ARRAY stores its result.
       c.op(STACK_SIZE).push(4).push(5).push(6).push(2).push(3).op(STACK_SLICE).u8(K_INTEGER);
       c.op(ASSIGN_ARRAY).ref(GLOBAL, g.numbers);
     }},
    {"GL values into a STRING and into a REAL array",
     [](Program& g) {
       uint16_t text = g.p.add(GLOBAL, make_ident(K_STRING), "text");
       ident_info reals = make_ident(K_ARRAY + K_REAL);
       reals.word2 = 4;
       uint16_t four = g.p.add(GLOBAL, reals, "four");
       // A STRING result is given a count of 0.
       g.p.initial_code().op(GL_GET).u8(K_STRING).u8(0).u16(0x1F00).ref(GLOBAL, text);
       // A count of 4 matches the bound of 4 set on four.
       g.p.initial_code().op(GL_GET).u8(K_ARRAY + K_REAL).u8(4).u16(0x0C22).ref(GLOBAL, four);
     }},
    {"a light's direction into an array",
     [](Program& g) {
       ident_info reals = make_ident(K_ARRAY + K_REAL);
       reals.word2 = 3;
       uint16_t direction = g.p.add(GLOBAL, reals, "direction");
       g.p.initial_code().push(0).op(GET_LIGHT).u16(11).ref(GLOBAL, direction);
     }},
    {"CONTEXT to another window and back",
     [](Program& g) {
       // CONTEXT to GLOBAL 1 before reading the width, in contrast with the refused row that gives
       // CONTEXT an INTEGER.
       g.window_code.context(GLOBAL, 1).op(SIZE_X).ref(GLOBAL, CONTEXT_WINDOW).assign(GLOBAL, g.number);
       // Back in the window's own context, WINDOW_LOCAL 1 is y again.
       g.window_code.context(GLOBAL, g.window).push_var(WINDOW_LOCAL, 1).assign(WINDOW_LOCAL, 0);
     }},
    {"a when-changed list registered in a procedure, reading its locals",
     [](Program& g) {
       Code& c = g.p.code();
       Label after = c.label();
       g.p.ident(GLOBAL, g.procedure).val.u = c.offset();
       // Registered inside f's body, so the list's code may read f's locals.
       c.op(WHEN_CHANGED).ref(GLOBAL, g.number).target(after);
       c.push_var(PROC_LOCAL, 0).assign(GLOBAL, g.number).release();
       // Both the straight-line path and the list's body end with nothing left on the stack.
       c.bind(after).op(PROCEDURE_RETURN);
     }},
    {"a shortcut's condition of one value",
     [](Program& g) {
       shortcut_condition(g, [&](Code& c) { c.push_var(GLOBAL, g.number).push(2).op(EQ).u8(K_INTEGER); });
     }},
    {"a label whose values only the run knows",
     [](Program& g) {
       shown_label(g, K_INTEGER, WITH_TEXT_COLOUR, [&](Code& c) {
         Label one = c.label();
         // The colour is pushed only when the test of number passes, so which values the label
         // gets depends on the run.
         c.push(7).push_var(GLOBAL, g.number).if_false(one).push(0xFF0000).bind(one);
       });
     }},
};

TEST_F(CodeCheck, CompiledFormsPass) {
  for (const CodeCase& c : ACCEPTED) {
    SCOPED_TRACE(c.name);
    Program g;
    c.write(g);
    g.window_code.release();
    // Decoded in this process: a refusal here would end the whole test binary, not just fail the
    // row.
    decode(g.p);
    // More than the constructor's single release must have reached the code table.
    EXPECT_GT(tables[T_CODE].length, 1u);
    // Frees the tables for each row, so the next decode starts empty.
    delete_tables();
  }
}

// An array argument in each form compilers give it reaches the procedure
// whole: the program ends with the size of its argument.
TEST(CodeCheckStartUp, ACallWithAnArrayArgumentRunsInEachForm) {
  const struct {
    const char* name;
    std::function<void(Code&, uint16_t numbers, uint16_t procedure)> call;
    // The exit code the program must end with, equal to the size the callee sees.
    int size;
  } forms[] = {
      {"as its elements", [](Code& c, uint16_t, uint16_t f) { call_with_elements(c, f); }, 3},
      {"whole, counted since a mark",
       [](Code& c, uint16_t a, uint16_t f) {
         c.op(MARK).op(PUSH_ARRAY).ref(GLOBAL, a).op(PUSH_LEN).push(0).op(PROCEDURE).ref(GLOBAL, f).u8(1).u8(0);
       },
       4},
      {"whole, counted by its size",
       [](Code& c, uint16_t a, uint16_t f) {
         c.op(PUSH_ARRAY).ref(GLOBAL, a).op(SIZE).ref(GLOBAL, a).push(0).op(PROCEDURE).ref(GLOBAL, f).u8(1).u8(0);
       },
       4},
      {"a slice, counted since a mark",
       [](Code& c, uint16_t a, uint16_t f) {
         c.op(MARK).push(1).push(2).op(opcode::PUSH_ARRAY_SLICE).ref(GLOBAL, a).op(PUSH_LEN).push(0);
         c.op(PROCEDURE).ref(GLOBAL, f).u8(1).u8(0);
       },
       2},
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(form.name);
    YarlProgram p = YarlProgram::standard();
    // Each form gets its own program whose only variable is numbers, bounded at 8.
    uint16_t numbers = p.add(GLOBAL, integer_array(), "numbers");
    ident_info size_of = make_ident(K_PROCEDURE);
    size_of.word6 = 1;
    size_of.count = p.add(PROC_LOCAL, integer_array(), "list");
    size_of.val.u = p.code().offset();
    // The callee ends the run with the size of its array local as the exit code.
    p.code().op(SIZE).ref(PROC_LOCAL, 0).op(EXIT);
    uint16_t procedure = p.add(GLOBAL, size_of, "size_of");
    Code& c = p.initial_code();
    // numbers holds 4, 5, 6 and 7. The whole forms therefore give 4, the elements form 3 and the
    // slice from 1 to 2 gives 2.
    c.push(4).push(5).push(6).push(7).op(ASSIGN_ARRAY).ref(GLOBAL, numbers);
    form.call(c, numbers, procedure);
    TempDir dir;
    // Runs the program on a display of its own, with a temporary directory.
    RunResult r = run_on_own_display(p, dir);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_code, form.size) << r.err;
  }
}

// The real server on code that ended in an internal error or a signal
// before the check: each now ends as a bad file.
TEST(CodeCheckStartUp, CodeThatReachedInternalErrorsOrSignalsEndsAsABadFile) {
  // Each name must match a REFUSED row exactly; refused_row is asserted non-null below.
  const char* const names[] = {"an opcode with no handler",
                               "a jump past the statement code",
                               "a WRITE value outside a WRITE statement",
                               "display option 0",
                               "a sum of nothing",
                               "a procedure's local assigned in a window's initial code",
                               "a procedure's local read in the global initial code",
                               "a word taken as a STRING after a call given an array whole",
                               "CONTEXT to a number, then the width of the window it names",
                               "CONTEXT to a number, then whether the window was selected",
                               "a display file's stamp into a STRING, then the STRING",
                               "five ranges checked on an empty stack",
                               "a WRITE of two INTEGERs as one",
                               "a value left in a WRITE statement at its check",
                               "a window attribute set on a variable",
                               "a PostScript export of eight values",
                               "a light's colour short of its values",
                               "a shortcut's condition of two values",
                               "a procedure's initial code reading a local past its procedure's",
                               "an array constructor's element with no constructor open",
                               "an array constructor's slice with no constructor open",
                               "an array constructor whose elements are taken before its element",
                               "an array constructor left open"};
  for (const char* name : names) {
    Program g;
    const CodeCase* row = refused_row(name);
    ASSERT_NE(row, nullptr) << name;
    row->write(g);
    g.window_code.release();
    // Runs the real server on the program and expects the bad-file ending at start-up.
    expect_bad_file_at_start(g.p, name);
  }
}

}  // namespace
