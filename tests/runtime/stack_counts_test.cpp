// Counts and depths that only the run knows: code that the load-time check
// passes (the depth after a DUP, an array constructor open on one path
// only, the locals behind a context switch) but that gives an operation
// fewer values than it takes, a count past the stack's base or a result
// pair naming nothing ends the real server with a YARL run-time error naming
// the operation, never an internal error or a signal; so do values that such
// code leaves for the next run. A when-changed list that an assignment
// inside an expression starts runs on an empty stack.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/opcode_table.h"
#include "runtime/tables.h"
#include "tests/support/dump_files.h"
#include "tests/support/runner.h"
#include "tests/support/start_up.h"
#include "tests/support/yarl_writer.h"

using namespace yarl;

namespace {

using namespace opcode;

// A program with an INTEGER (0 at start), REAL variables, a REAL array, a
// procedure of one INTEGER local and a file open for writing; the code of a
// row goes into the global initial code.
struct Program {
  YarlProgram p = YarlProgram::standard();
  uint16_t zero, file, reals[3], list, procedure;
  Program() {
    zero = p.add(GLOBAL, make_ident(K_INTEGER), "zero");
    file = p.add(GLOBAL, make_ident(K_INTEGER), "file");
    for (int k = 0; k < 3; ++k) reals[k] = p.add(GLOBAL, make_ident(K_REAL), "real_" + std::to_string(k));
    ident_info array = make_ident(K_ARRAY + K_REAL);
    array.word2 = 8;
    list = p.add(GLOBAL, array, "list");
    ident_info with_local = make_ident(K_PROCEDURE);
    with_local.word6 = 1;
    with_local.count = p.add(PROC_LOCAL, make_ident(K_INTEGER), "n");
    p.code().release();  // nothing starts at offset 0
    with_local.val.u = p.code().offset();
    p.code().op(PROCEDURE_RETURN);
    procedure = p.add(GLOBAL, with_local, "f");
    p.initial_code().push_string("/dev/null").push('w').op(OPEN).assign(GLOBAL, file);
  }
  // An empty stack whose depth only the run knows: a DUP of a value as many
  // times as a variable says (none).
  Code& unknown_depth() {
    return p.initial_code().push_var(GLOBAL, zero).push(7).op(DUP).u8(K_INTEGER);
  }
};

struct CountCase {
  const char* name;
  std::function<void(Program&)> write;
  const char* error;  // the run-time error's message
};

// An operation on the empty stack of unknown depth, with its operands.
CountCase bare(const char* name, uint8_t opcode, std::function<void(Program&, Code&)> operands = {},
               const char* error = nullptr) {
  return {name,
          [=](Program& g) {
            Code& c = g.unknown_depth().op(opcode);
            if (operands) operands(g, c);
          },
          error};
}

std::vector<CountCase> count_cases() {
  std::vector<CountCase> cases = {
      {"values an earlier run left at a depth only it knew",
       [](Program& g) {
         // The global initial code leaves one value (a DUP of it once); the window's run begins on it.
         uint16_t once = g.p.add(GLOBAL, make_ident(K_INTEGER), "once");
         g.p.initial_code().push(1).assign(GLOBAL, once).push(9).push_var(GLOBAL, once).op(DUP).u8(K_INTEGER);
         uint16_t window = add_window_with_locals(g.p, "after", {});
         g.p.ident(GLOBAL, window).code_offset = g.p.window_initial_code().offset();
         g.p.window_initial_code().push(3).assign(GLOBAL, once).release();
       },
       "values left on the stack by the code that ran before"},
      {"a procedure's local read behind a context switch where no procedure runs",
       [](Program& g) {
         g.p.initial_code().op(CONTEXT).ref(GLOBAL, 1).push_var(PROC_LOCAL, 3).assign(GLOBAL, g.zero);
       },
       "a reference to a local that the running code does not have"},
      {"a window's local read in a procedure that a window without it calls",
       [](Program& g) {
         ident_info reader = make_ident(K_PROCEDURE);
         reader.val.u = g.p.code().offset();
         g.p.code().push_var(WINDOW_LOCAL, 5).assign(GLOBAL, g.zero).op(PROCEDURE_RETURN);
         // Another window has the local; the one that calls does not.
         add_window_with_locals(g.p, "wide", {{K_REAL, "a"}, {K_REAL, "b"}, {K_REAL, "c"}, {K_REAL, "d"}, {K_REAL, "e"}, {K_REAL, "f"}});
         uint16_t r = g.p.add(GLOBAL, reader, "reader");
         g.p.initial_code().op(PROCEDURE).ref(GLOBAL, r).u8(0).u8(0);
       },
       "a reference to a local that the running code does not have"},
      {"MAX of three values over one",
       [](Program& g) { g.unknown_depth().push(1).op(MAX).u8(3).u8(K_INTEGER).assign(GLOBAL, g.zero); },
       "MAX - values missing on the stack"},
      {"MIN of three values over one",
       [](Program& g) { g.unknown_depth().push(1).op(MIN).u8(3).u8(K_INTEGER).assign(GLOBAL, g.zero); },
       "MIN - values missing on the stack"},
      {"CHECK_RANGES of a value without it",
       [](Program& g) { g.unknown_depth().push(0).push(9).op(CHECK_RANGES).u8(K_INTEGER).u8(1).assign(GLOBAL, g.zero); },
       "CHECK_RANGES - values missing on the stack"},
      {"DUP past the stack's bound",
       [](Program& g) {
         g.p.initial_code().push_long(0x7FFFFFFF).push(7).op(DUP).u8(K_INTEGER);
       },
       "DUP - count too large"},
      {"an array constructor's element where no constructor is open",
       [](Program& g) {
         // Past six open constructors only the run knows how many are open: seven, and eight elements.
         Code& c = g.p.initial_code();
         for (int k = 0; k < 7; ++k) c.op(STACK_SIZE);
         c.push(5);
         for (int k = 0; k < 8; ++k) c.push(1).op(STACK_ELEMENT).u8(K_INTEGER);
         c.assign(GLOBAL, g.zero);
       },
       "Array constructor element - no array constructor open"},
      {"an array constructor's slice whose elements a MAX took",
       [](Program& g) {
         Code& c = g.unknown_depth().push(1).push(2).op(STACK_SIZE).push(3).op(MAX).u8(3).u8(K_INTEGER);
         c.push(1).push(1).op(STACK_SLICE).u8(K_INTEGER);
       },
       "Array constructor slice - array constructor's elements missing on the stack"},
      {"MODIFY_COLOR of an array larger than the stack",
       [](Program& g) { g.unknown_depth().push(0).push(5).op(MODIFY_COLOR); },
       "MODIFY_COLOR - array count outside the stack"},
      {"SAVE_IMAGE of a name array larger than the stack",
       [](Program& g) {
         Code& c = g.unknown_depth().push(50);
         for (int k = 0; k < 12; ++k) c.push(1);
         c.op(SAVE_IMAGE).assign(GLOBAL, g.zero);
       },
       "SAVE_IMAGE - array count outside the stack"},
      {"SAVE_IMAGE over fewer than its values",
       [](Program& g) { g.unknown_depth().push(1).push(1).push(1).op(SAVE_IMAGE).assign(GLOBAL, g.zero); },
       "SAVE_IMAGE - values missing on the stack"},
      {"SET_ENVIRONMENT over a value below its settings",
       [](Program& g) {
         Code& c = g.unknown_depth().push(1).push(0);  // a stray value, then visible
         for (int k = 0; k < 8; ++k) c.push(0);      // eight empty arrays
         c.push(0).op(SET_ENVIRONMENT);
       },
       "SET_ENVIRONMENT - the stack holds other values than its settings"},
      {"SET_ENVIRONMENT of an array larger than the stack",
       [](Program& g) { g.unknown_depth().push(0).push(50).push(0).op(SET_ENVIRONMENT); },
       "SET_ENVIRONMENT - array count outside the stack"},
      {"SAVE_TARQ_LIGHT of an array larger than the stack",
       [](Program& g) { g.unknown_depth().push_string("lights").push(40).op(SAVE_TARQ_LIGHT).assign(GLOBAL, g.zero); },
       "SAVE_TARQ_LIGHT - array count outside the stack"},
      {"a PROCEDURE's result pair naming no variable behind a context switch",
       [](Program& g) {
         Code& c = g.p.initial_code().context(GLOBAL, 1);
         c.op(PROCEDURE).ref(GLOBAL, g.procedure).u8(0).u8(1).ref(PROC_LOCAL, 3).u16(0);
       },
       "PROCEDURE - result pair names no variable"},
      {"a PROCEDURE's result pair into a variable of another kind behind a context switch",
       [](Program& g) {
         uint16_t window = add_window_with_locals(g.p, "space", {{K_REAL, "x"}});
         Code& c = g.p.initial_code().context(GLOBAL, window);
         c.op(PROCEDURE).ref(GLOBAL, g.procedure).u8(0).u8(1).ref(WINDOW_LOCAL, 0).u16(0);
         c.exit_program(3);  // where the pair was taken
       },
       "PROCEDURE - result pair of another kind than its variable"},
  };
  const std::vector<CountCase> bare_cases = {
      bare("REPORT_TEK", REPORT_TEK),
      bare("VIEW_NUMBER", VIEW_NUMBER),
      bare("MODEL_TO_TEK", MODEL_TO_TEK, [](Program& g, Code& c) { c.ref(GLOBAL, g.zero).ref(GLOBAL, g.zero); }),
      bare("SCREEN_TO_TEK", SCREEN_TO_TEK, [](Program& g, Code& c) { c.ref(GLOBAL, g.zero).ref(GLOBAL, g.zero); }),
      bare("TEK_TO_3D", TEK_TO_3D),
      bare("CREATE_VIEW_DEPENDENCY", CREATE_VIEW_DEPENDENCY),
      bare("DELETE_VIEW_DEPENDENCY", DELETE_VIEW_DEPENDENCY),
      bare("SET_DEPTH_OF_FIELD", SET_DEPTH_OF_FIELD),
      bare("SET_STEREO_ATTRIBUTES", SET_STEREO_ATTRIBUTES),
      bare("SET_GRAPH_ATTR", SET_GRAPH_ATTR, [](Program&, Code& c) { c.u8(16); }),
      bare("CHANGE_GRAPH_ATTR", CHANGE_GRAPH_ATTR, [](Program&, Code& c) { c.u8(16); }),
      bare("SET_WIN_ATTR", SET_WIN_ATTR, [](Program&, Code& c) { c.ref(GLOBAL, 1).u8(43); }),
      bare("SAVE_DEFAULTS", SAVE_DEFAULTS),
      bare("RESTORE_DEFAULTS", RESTORE_DEFAULTS, [](Program&, Code& c) { c.ref(GLOBAL, 1); }),
      bare("GET_LIGHT", GET_LIGHT, [](Program& g, Code& c) { c.u16(1).ref(GLOBAL, g.zero); }),
      bare("SET_LIGHT", SET_LIGHT, [](Program&, Code& c) { c.u16(4608); }),  // the ambient colour
      {"WRITE of a scalar given two values",
       [](Program& g) {
         Code& c = g.unknown_depth().push_var(GLOBAL, g.file).op(SET_STREAM).push(1).push(2);
         c.op(WRITE).u8(K_INTEGER).op(CHECK_STREAM).assign(GLOBAL, g.zero);
       },
       "WRITE - the stack holds other values than it writes"},
      {"a WRITE statement's check over a value left",
       [](Program& g) {
         g.p.initial_code().push_var(GLOBAL, g.file).op(SET_STREAM);
         g.unknown_depth().push(1).op(CHECK_STREAM).assign(GLOBAL, g.zero);
       },
       "WRITE - values left on the stack"},
      {"SET_LIGHT of one value where its setting takes four",
       [](Program& g) { g.unknown_depth().push(0x4000).push(1).op(SET_LIGHT).u16(4608); },
       "SET_LIGHT - the stack holds other values than the light and its setting"},
      bare("GL_SET_CLIPPLANE", GL_SET_CLIPPLANE, [](Program&, Code& c) { c.u8(0); }),
      bare("SET_DISPLAY_OPTION", SET_DISPLAY_OPTION, [](Program&, Code& c) { c.u16(1); }),
      bare("SET_DISPLAY_MODE", SET_DISPLAY_MODE),
      bare("AVAILABLE_DISPLAY_MODE", AVAILABLE_DISPLAY_MODE),
      bare("TEST_PERFORMANCE", TEST_PERFORMANCE, [](Program& g, Code& c) { c.ref(GLOBAL, g.zero).ref(GLOBAL, g.zero); }),
      bare("SET_LENS_FLARES", SET_LENS_FLARES),
      bare("SET_FOG", SET_FOG),
      bare("SET_HIGHLIGHT_ATTRIBUTES", SET_HIGHLIGHT_ATTRIBUTES),
      bare("SELECT_GEOMETRY", SELECT_GEOMETRY, [](Program& g, Code& c) { c.u16(1).ref(GLOBAL, g.list); }),
      bare("DISPLAY_BUTTON_BOX", DISPLAY_BUTTON_BOX, [](Program&, Code& c) { c.u8(K_INTEGER); }),
      bare("READ_DF", READ_DF, [](Program& g, Code& c) { c.ref(GLOBAL, g.zero).ref(GLOBAL, g.zero); }),
      bare("SAVE_DF", SAVE_DF, [](Program&, Code& c) { c.u8(K_STRING); }),
      bare("SAVE_POSTSCRIPT", SAVE_POSTSCRIPT),
      {"SAVE_POSTSCRIPT over eight values",
       [](Program& g) {
         Code& c = g.unknown_depth();
         for (int k = 0; k < 8; ++k) c.push(1);
         c.op(SAVE_POSTSCRIPT);
       },
       "SAVE_POSTSCRIPT - the stack holds other values than its seven"},
      bare("PICTURE", PICTURE),
      bare("FONT_PICTURES", FONT_PICTURES, [](Program&, Code& c) { c.u8(0).u8('A'); }),
      bare("IMAGE_INFO", IMAGE_INFO, [](Program& g, Code& c) { c.ref(GLOBAL, g.zero).ref(GLOBAL, g.zero); }),
      bare("CONVERT_HLS_TO_RGB", CONVERT_HLS_TO_RGB,
           [](Program& g, Code& c) { c.ref(GLOBAL, g.reals[0]).ref(GLOBAL, g.reals[1]).ref(GLOBAL, g.reals[2]); }),
      bare("READ_TARQ_ROOM", READ_TARQ_ROOM),
      bare("SAVE_TARQ_ROOM", SAVE_TARQ_ROOM),
      bare("SAVE_TARQ_SCENE", SAVE_TARQ_SCENE),
      bare("READ_TARQ_SCENE", READ_TARQ_SCENE,
           [](Program& g, Code& c) {
             for (int k = 0; k < 4; ++k) c.ref(GLOBAL, g.p.add(GLOBAL, make_ident(K_STRING), "file_" + std::to_string(k)));
           }),
      bare("READ_TARQ_LIGHT", READ_TARQ_LIGHT,
           [](Program& g, Code& c) {
             const uint8_t kinds[16] = {K_INTEGER, K_BOOLEAN, K_REAL, K_REAL, K_REAL, K_BOOLEAN, K_REAL, K_REAL,
                                        K_REAL,    K_REAL,    K_REAL, K_REAL, K_ANGLE, K_REAL, K_INTEGER, K_REAL};
             for (int k = 0; k < 16; ++k) {
               ident_info a = make_ident(uint8_t(K_ARRAY + kinds[k]));
               a.word2 = 32;
               c.ref(GLOBAL, g.p.add(GLOBAL, a, "light_" + std::to_string(k)));
             }
           }),
      bare("DUP", DUP, [](Program&, Code& c) { c.u8(K_INTEGER); }),
      bare("CONVERT_RGB_TO_HLS", CONVERT_RGB_TO_HLS,
           [](Program& g, Code& c) { c.ref(GLOBAL, g.reals[0]).ref(GLOBAL, g.reals[1]).ref(GLOBAL, g.reals[2]); }),
      // Arithmetic, comparisons and assignments, those the loop runs itself among them.
      bare("ADD_INTEGER", ADD_INTEGER),
      bare("SUB_INTEGER", SUB_INTEGER),
      bare("LT", LT, [](Program&, Code& c) { c.u8(K_INTEGER); }),
      bare("EQ", EQ, [](Program&, Code& c) { c.u8(K_REAL); }),
      bare("OR", OR),
      bare("MUL_REAL", MUL_REAL),
      bare("SIN", SIN),
      bare("ASSIGN_SCALAR", ASSIGN_SCALAR, [](Program& g, Code& c) { c.ref(GLOBAL, g.zero); }),
      bare("PUSH_ELEMENT", PUSH_ELEMENT, [](Program& g, Code& c) { c.ref(GLOBAL, g.list); }),
      bare("ASSIGN_ELEMENT", ASSIGN_ELEMENT, [](Program& g, Code& c) { c.ref(GLOBAL, g.list); }),
      bare("IF", IF,
           [](Program& g, Code& c) {
             uint32_t end = g.p.code().offset();
             g.p.code().release();
             c.u32(end).release();
           }),
  };
  cases.insert(cases.end(), bare_cases.begin(), bare_cases.end());
  return cases;
}

// The server's run, its dump (of a fault these cases no longer meet) removed.
RunResult run_without_dump(const YarlProgram& p, const TempDir& dir) {
  RunResult r = run_on_own_display(p, dir);
  remove_dump_named_in(r.err);
  return r;
}

// Each ended in an internal error, or read or wrote below the stack's base,
// before. A case a row: each row is a run of the real server on an X server
// of its own, some 70 in all.
class StackCounts : public testing::TestWithParam<size_t> {};

TEST_P(StackCounts, CountsOnlyTheRunKnowsEndInARunTimeErrorNamingTheOperation) {
  const CountCase c = count_cases()[GetParam()];
  SCOPED_TRACE(c.name);
  Program g;
  c.write(g);
  TempDir dir;
  RunResult r = run_without_dump(g.p, dir);
  std::string message = c.error != nullptr ? c.error : std::string(c.name) + " - values missing on the stack";
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("\n" + message + " in "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("qob terminated - YARL runtime error.\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("nternal error"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Rows, StackCounts, testing::Range(size_t(0), count_cases().size()));

// GET_ENVIRONMENT's arrays take their sizes and values in turn: damaged
// code that names one array for two of them (the surfaces' 6 flags, then
// the position's 3 values) leaves it whole with the later values. The flags
// were stored into it after it had shrunk to 3: a heap overflow, an abort
// at the exit.
TEST(GetEnvironment, OneArrayNamedForTwoHoldsTheLaterValues) {
  Program g;
  auto array = [&](uint8_t kind, const char* name) {
    ident_info a = make_ident(uint8_t(K_ARRAY + kind));
    a.word2 = 12;
    return g.p.add(GLOBAL, a, name);
  };
  const uint16_t shared = array(K_REAL, "shared"), flags = array(K_BOOLEAN, "flags"),
                 reals = array(K_REAL, "reals"), names = array(K_STRING, "names");
  const uint16_t visible = g.p.add(GLOBAL, make_ident(K_BOOLEAN), "visible");
  Code& c = g.p.initial_code();
  c.op(GET_ENVIRONMENT).ref(GLOBAL, visible).ref(GLOBAL, shared).ref(GLOBAL, shared);
  for (uint16_t a : {reals, reals, flags, flags, reals}) c.ref(GLOBAL, a);
  c.ref(GLOBAL, names).ref(GLOBAL, visible);
  c.op(SIZE).ref(GLOBAL, shared).op(EXIT);
  TempDir dir;
  RunResult r = run_without_dump(g.p, dir);
  EXPECT_EQ(r.signal, 0) << r.err;
  EXPECT_EQ(r.exit_code, 3) << "the position's 3 values\n" << r.err;
  EXPECT_EQ(r.err.find("nternal error"), std::string::npos) << r.err;
}

// Tables that no compiler writes: a visible window whose MENU has no items is
// shown as any other (its auto-size finds no content: a run-time error), and
// a PICTURE flagged as a resource variable is no resource variable (the
// program ends with its own status on a timer's third tick). Each ended in
// an internal error before (7813, 877).
TEST(DamagedTables, AShownEmptyMenuAndAPictureFlaggedAsAResourceRun) {
  constexpr uint16_t TIMER_PERIOD = 40, TIMER_COUNT = 50;  // predefined
  const struct {
    const char* name;
    std::function<void(YarlProgram&)> damage;
    int status;
    const char* error;  // the run-time error's message, or none
  } cases[] = {
      {"a shown window whose MENU has no items",
       [](YarlProgram& p) {
         uint16_t window = add_window_with_locals(p, "empty", {});
         p.ident(GLOBAL, window).flags1 |= WINDOW_VISIBLE;
         p.ident(GLOBAL, window).code_offset = p.window_initial_code().offset();
         p.window_initial_code().release();
       },
       1, "Window uses auto-size-x but has no content in MENU 'menu'."},
      {"a PICTURE flagged as a resource variable",
       [](YarlProgram& p) {
         ident_info picture = make_ident(K_PICTURE);
         picture.word8 |= IDENT_RESOURCE;
         p.add(GLOBAL, picture, "picture");
       },
       5, nullptr},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    YarlProgram p = YarlProgram::standard();
    p.code().release();  // nothing starts at offset 0
    k.damage(p);
    // The timer's list is statement code: the global initial code jumps there.
    Code& c = p.code();
    Label start = c.label(), after = c.label(), not_yet = c.label();
    p.initial_code().jump(start);
    c.bind(start).push(30).assign(GLOBAL, TIMER_PERIOD);
    c.op(WHEN_CHANGED).ref(GLOBAL, TIMER_COUNT).target(after);
    c.push_var(GLOBAL, TIMER_COUNT).push(3).op(GE).u8(K_INTEGER).if_false(not_yet);
    c.exit_program(5);
    c.bind(not_yet).release();
    c.bind(after).release();
    TempDir dir;
    RunResult r = run_without_dump(p, dir);
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(r.exit_code, k.status) << r.err;
    if (k.error != nullptr) {
      EXPECT_NE(r.err.find(k.error), std::string::npos) << r.err;
    }
    EXPECT_EQ(r.err.find("nternal error"), std::string::npos) << r.err;
  }
}

// An uncompressed 8-bit grey TIFF of 7 x 3 pixels.
void write_small_tiff(const std::string& path) {
  std::string t("II*\0\x08\0\0\0", 8);
  auto u16 = [&](uint16_t v) { t += char(v & 0xFF), t += char(v >> 8); };
  auto u32 = [&](uint32_t v) { u16(uint16_t(v & 0xFFFF)), u16(uint16_t(v >> 16)); };
  const uint32_t entries = 9, pixels = 8 + 2 + entries * 12 + 4;
  const uint16_t tags[entries][2] = {{256, 7}, {257, 3}, {258, 8}, {259, 1}, {262, 1}, {273, 0}, {277, 1}, {278, 3}, {279, 21}};
  u16(entries);
  for (const auto& [tag, value] : tags) {
    bool long_value = tag == 273 || tag == 279;
    u16(tag), u16(long_value ? 4 : 3), u32(1);
    if (long_value) u32(tag == 273 ? pixels : value);
    else u16(value), u16(0);
  }
  u32(0);
  t += std::string(21, '\x80');
  write_file(path, t);
}

// IMAGE_INFO assigns the size while its result's slot, and in an expression
// the values around it, are on the stack: the list of the width runs all
// the same, and the run goes on with its values. It stopped the server with
// internal error 8563 (a run begun on values).
TEST(WhenChangedLists, RunFromAnAssignmentInsideAnExpression) {
  const struct {
    const char* name;
    bool inside_expression;
  } cases[] = {{"IMAGE_INFO alone", false}, {"IMAGE_INFO as the second operand of AND", true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    TempDir dir;
    std::string image = dir.file("small.tif");
    write_small_tiff(image);
    Program g;
    uint16_t width = g.p.add(GLOBAL, make_ident(K_INTEGER), "width");
    uint16_t height = g.p.add(GLOBAL, make_ident(K_INTEGER), "height");
    uint16_t ok = g.p.add(GLOBAL, make_ident(K_BOOLEAN), "ok");
    uint16_t seen = g.p.add(GLOBAL, make_ident(K_INTEGER), "seen");
    uint16_t window = add_window_with_locals(g.p, "sizes", {});
    Code& list = g.p.code();
    g.p.ident(GLOBAL, width).code_offset = list.offset();
    g.p.ident(GLOBAL, width).word4 = window;
    list.push(7).assign(GLOBAL, seen).release();
    Code& c = g.p.window_initial_code();
    g.p.ident(GLOBAL, window).code_offset = c.offset();
    if (k.inside_expression) c.push_string(image).op(IMAGE_INFO).ref(GLOBAL, height).ref(GLOBAL, height);
    c.push_string(image).op(IMAGE_INFO).ref(GLOBAL, width).ref(GLOBAL, height);
    if (k.inside_expression) c.op(AND);
    c.assign(GLOBAL, ok).push_var(GLOBAL, seen).push_var(GLOBAL, ok).op(ADD_INTEGER).op(EXIT);
    RunResult r = run_without_dump(g.p, dir);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_code, 8) << "the list's 7 and the result's 1\n" << r.err;
    EXPECT_EQ(r.err.find("nternal error"), std::string::npos) << r.err;
  }
}

}  // namespace
