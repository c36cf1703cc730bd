// Procedure calls with value-result parameters, recursion, array results,
// when-changed lists and the variable operations they rest on.
#include "runtime/procedures.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/checked_mm.h"
#include "runtime/predefined.h"
#include "runtime/run_time_errors.h"
#include "runtime/variables.h"
#include "tests/runtime/yarl_fixture.h"
#include "tests/support/dump_files.h"

namespace {

using yarl::Code;
using yarl::GLOBAL;
using yarl::make_ident;
using yarl::PROC_LOCAL;
using yarl::WINDOW_LOCAL;
namespace op = yarl_test::op;

constexpr uint8_t SUB_WINDOW = 118, RESET_LOCAL_VARIABLES = 198;

class Procedures : public yarl_test::Loaded {
 protected:
  uint16_t procedure(const char* name, std::vector<ident_info> locals) {
    ident_info p = make_ident(K_PROCEDURE);
    p.word6 = uint16_t(locals.size());
    p.count = program.next_index(PROC_LOCAL);
    for (const ident_info& l : locals) program.add(PROC_LOCAL, l, "local");
    return program.add(GLOBAL, p, name);
  }
  ident_info array_ident(uint8_t kind, uint16_t max) {
    ident_info a = make_ident(uint8_t(K_ARRAY + kind));
    a.word2 = max;
    return a;
  }
  void start(uint32_t offset) { interpret_code(global(1), statement_code(offset), false); }
};

TEST_F(Procedures, RecursionGetsFreshLocalsAndReturnsResults) {
  uint16_t result = program.add(GLOBAL, make_ident(K_INTEGER), "result");
  uint16_t fact = procedure("fact", {make_ident(K_INTEGER), make_ident(K_INTEGER)});
  Code& c = program.code();
  yarl::Label recurse = c.label();
  program.ident(GLOBAL, fact).val.u = c.offset();
  c.push_var(PROC_LOCAL, 0).push(1).op(op::LE).u8(K_INTEGER).if_false(recurse);
  c.push(1).assign(PROC_LOCAL, 1).op(op::PROCEDURE_RETURN);
  c.bind(recurse);
  c.push_var(PROC_LOCAL, 0).push(1).op(op::SUB_INTEGER).push(0);
  c.op(op::PROCEDURE).ref(GLOBAL, fact).u8(1).u8(1).ref(PROC_LOCAL, 1).u16(1);
  c.push_var(PROC_LOCAL, 1).push_var(PROC_LOCAL, 0).op(op::MUL_INTEGER).assign(PROC_LOCAL, 1);
  c.op(op::PROCEDURE_RETURN);
  uint32_t begin = c.offset();
  c.push(5).push(0).op(op::PROCEDURE).ref(GLOBAL, fact).u8(1).u8(1).ref(GLOBAL, result).u16(1).release();
  load();
  start(begin);
  EXPECT_FALSE(rterror);
  EXPECT_EQ(global(result)->val.i, 120);
  window_record* w = record_of(global(1));
  EXPECT_EQ(w->frame_capacity, 6);  // one more frame per new depth
  EXPECT_EQ(w->top, w->frames);
  EXPECT_EQ(used_slots(), 0u);
}

TEST_F(Procedures, ArraysAndStringsReturnThroughResultPairs) {
  uint16_t arr = program.add(GLOBAL, array_ident(K_INTEGER, 10), "arr");
  uint16_t text = program.add(GLOBAL, make_ident(K_STRING), "text");
  uint16_t fill = procedure("fill", {array_ident(K_INTEGER, 10), make_ident(K_INTEGER), make_ident(K_STRING)});
  uint16_t twice = procedure("twice", {array_ident(K_INTEGER, 10)});
  Code& c = program.code();
  program.ident(GLOBAL, fill).val.u = c.offset();
  c.push_var(PROC_LOCAL, 1).push_var(PROC_LOCAL, 1).push(1).op(op::ADD_INTEGER);
  c.push_var(PROC_LOCAL, 1).push(2).op(op::ADD_INTEGER).op(op::ASSIGN_ARRAY).ref(PROC_LOCAL, 0);
  c.push_string("made").assign(PROC_LOCAL, 2).op(op::PROCEDURE_RETURN);
  program.ident(GLOBAL, twice).val.u = c.offset();
  c.push(3).push(0).op(op::PUSH_ELEMENT).ref(PROC_LOCAL, 0).push(2).op(op::MUL_INTEGER);
  c.op(op::ASSIGN_ELEMENT).ref(PROC_LOCAL, 0).op(op::PROCEDURE_RETURN);
  uint32_t begin = c.offset();
  c.push(7).push(1).op(op::PROCEDURE).ref(GLOBAL, fill).u8(1);
  c.u8(2).ref(GLOBAL, arr).u16(0).ref(GLOBAL, text).u16(2);
  c.release();
  uint32_t second = c.offset();
  c.op(op::PUSH_ARRAY).ref(GLOBAL, arr).push(3).push(0).op(op::PROCEDURE).ref(GLOBAL, twice).u8(1);
  c.u8(1).ref(GLOBAL, arr).u16(0).release();
  load();
  ident_info* a = global(arr);
  start(begin);
  ASSERT_EQ(a->word6, 3);
  EXPECT_EQ(a->val.a[0].i, 7);
  EXPECT_EQ(a->val.a[2].i, 9);
  EXPECT_STREQ(global(text)->val.s, "made");
  start(second);
  EXPECT_FALSE(rterror);
  ASSERT_EQ(a->word6, 4);  // [7, 8, 9] with element 3 appended
  EXPECT_EQ(a->val.a[3].i, 14);
}

// While the first result pair's when-changed list recurses deeply, the
// returning frame's locals and the caller's must stay where they were: the
// second pair reads them after the locals stack grew past several blocks.
TEST_F(Procedures, AResultPairsListThatRecursesDeeplyLeavesTheFramesLocalsInPlace) {
  uint16_t watched = program.add(GLOBAL, make_ident(K_INTEGER), "watched");
  uint16_t result = program.add(GLOBAL, make_ident(K_INTEGER), "result");
  uint16_t deepest = program.add(GLOBAL, make_ident(K_INTEGER), "deepest");
  uint16_t deep = procedure("deep", {make_ident(K_INTEGER), make_ident(K_INTEGER), make_ident(K_INTEGER)});
  uint16_t two = procedure("two", {make_ident(K_INTEGER), make_ident(K_INTEGER)});
  uint16_t outer = procedure("outer", {make_ident(K_INTEGER), make_ident(K_INTEGER)});
  Code& c = program.code();
  yarl::Label recurse = c.label(), after = c.label();
  program.ident(GLOBAL, deep).val.u = c.offset();  // deep(n): n levels down, each with three locals
  c.push_var(PROC_LOCAL, 0).push(1).op(op::LT).u8(K_INTEGER).if_false(recurse);
  c.push(1).assign(GLOBAL, deepest).op(op::PROCEDURE_RETURN);
  c.bind(recurse).push_var(PROC_LOCAL, 0).push(1).op(op::SUB_INTEGER).push(0);
  c.op(op::PROCEDURE).ref(GLOBAL, deep).u8(1).u8(0).op(op::PROCEDURE_RETURN);
  program.ident(GLOBAL, two).val.u = c.offset();
  c.push(7).assign(PROC_LOCAL, 0).push(11).assign(PROC_LOCAL, 1).op(op::PROCEDURE_RETURN);
  program.ident(GLOBAL, outer).val.u = c.offset();  // watched := two.0, its own local 1 := two.1
  c.op(op::PROCEDURE).ref(GLOBAL, two).u8(0).u8(2).ref(GLOBAL, watched).u16(0).ref(PROC_LOCAL, 1).u16(1);
  c.push_var(PROC_LOCAL, 1).assign(GLOBAL, result).op(op::PROCEDURE_RETURN);
  uint32_t begin = c.offset();
  c.op(op::WHEN_CHANGED).ref(GLOBAL, watched).target(after);
  c.push(1500).push(0).op(op::PROCEDURE).ref(GLOBAL, deep).u8(1).u8(0).release();
  c.bind(after).op(op::PROCEDURE).ref(GLOBAL, outer).u8(0).u8(0).release();
  load();
  start(begin);
  EXPECT_FALSE(rterror);
  EXPECT_EQ(global(deepest)->val.i, 1);
  EXPECT_EQ(global(watched)->val.i, 7);
  EXPECT_EQ(global(result)->val.i, 11);
  window_record* w = record_of(global(1));
  EXPECT_GT(w->n_segments, 2);  // the list's calls went past the first blocks
  EXPECT_EQ(w->top, w->frames);
  EXPECT_EQ(w->segment, 0);
  EXPECT_EQ(w->segment_used, 0u);
  EXPECT_EQ(used_slots(), 0u);
}

// A string parameter, a string local and a local array are freed at return;
// a second call leaves the heap as the first left it.
TEST_F(Procedures, LocalsThatOwnBlocksFreeThemAtReturn) {
  uint16_t owner = procedure("owner", {make_ident(K_STRING), make_ident(K_STRING), array_ident(K_INTEGER, 8),
                                       array_ident(K_STRING, 8)});
  // Frames whose only owner is one array or one STRING among plain locals.
  uint16_t array_only = procedure("array_only", {make_ident(K_INTEGER), array_ident(K_REAL, 8)});
  uint16_t string_only = procedure("string_only", {make_ident(K_INTEGER), make_ident(K_STRING)});
  Code& c = program.code();
  program.ident(GLOBAL, owner).val.u = c.offset();
  c.push_string("local").assign(PROC_LOCAL, 1);
  c.push(1).push(2).push(3).op(op::ASSIGN_ARRAY).ref(PROC_LOCAL, 2);
  c.push_string("a").push_string("b").op(op::ASSIGN_ARRAY).ref(PROC_LOCAL, 3);
  c.op(op::PROCEDURE_RETURN);
  program.ident(GLOBAL, array_only).val.u = c.offset();
  c.push(1).push(2).op(op::ASSIGN_ARRAY).ref(PROC_LOCAL, 1).op(op::PROCEDURE_RETURN);
  program.ident(GLOBAL, string_only).val.u = c.offset();
  c.push_string("local").assign(PROC_LOCAL, 1).op(op::PROCEDURE_RETURN);
  std::vector<uint32_t> calls;
  calls.push_back(c.offset());
  c.push_string("argument").push(0).op(op::PROCEDURE).ref(GLOBAL, owner).u8(1).u8(0).release();
  for (uint16_t procedure : {array_only, string_only}) {
    calls.push_back(c.offset());
    c.push(5).push(0).op(op::PROCEDURE).ref(GLOBAL, procedure).u8(1).u8(0).release();
  }
  load();
  for (uint32_t begin : calls) {
    start(begin);
    ASSERT_FALSE(rterror);
    int32_t balance = GetMallocBalance();
    start(begin);
    EXPECT_FALSE(rterror);
    EXPECT_EQ(GetMallocBalance(), balance) << "call at " << begin;
  }
}

// A list watching a local runs when a fused assignment changes that local.
TEST_F(Procedures, AWhenChangedListOnALocalRunsFromItsFusedAssignments) {
  uint16_t fired = program.add(GLOBAL, make_ident(K_INTEGER), "fired");
  uint16_t counter = procedure("counter", {make_ident(K_INTEGER)});
  Code& c = program.code();
  yarl::Label after = c.label();
  program.ident(GLOBAL, counter).val.u = c.offset();
  c.op(op::WHEN_CHANGED).ref(PROC_LOCAL, 0).target(after);
  c.push_var(GLOBAL, fired).push(1).op(op::ADD_INTEGER).assign(GLOBAL, fired).release();
  c.bind(after);
  for (int i = 0; i < 2; ++i) c.push_var(PROC_LOCAL, 0).push(1).op(op::ADD_INTEGER).assign(PROC_LOCAL, 0);
  c.push_var(PROC_LOCAL, 0).push(0).op(op::SUB_INTEGER).assign(PROC_LOCAL, 0);  // no change
  c.op(op::PROCEDURE_RETURN);
  uint32_t begin = c.offset();
  c.op(op::PROCEDURE).ref(GLOBAL, counter).u8(0).u8(0).release();
  load();
  start(begin);
  EXPECT_FALSE(rterror);
  EXPECT_EQ(global(fired)->val.i, 2);
}

// The list watches the local of the one call that set it: a call it makes
// has locals of its own, unwatched, and the list goes with its frame.
TEST_F(Procedures, AWhenChangedListOnALocalWatchesOnlyThatCallsLocal) {
  uint16_t fired = program.add(GLOBAL, make_ident(K_INTEGER), "fired");
  uint16_t inner = procedure("inner", {make_ident(K_INTEGER)});
  uint16_t outer = procedure("outer", {make_ident(K_INTEGER)});
  Code& c = program.code();
  program.ident(GLOBAL, inner).val.u = c.offset();
  for (int i = 1; i <= 2; ++i) c.push(i).assign(PROC_LOCAL, 0);
  c.op(op::PROCEDURE_RETURN);
  yarl::Label after = c.label();
  program.ident(GLOBAL, outer).val.u = c.offset();
  c.op(op::WHEN_CHANGED).ref(PROC_LOCAL, 0).target(after);
  c.push_var(GLOBAL, fired).push(1).op(op::ADD_INTEGER).assign(GLOBAL, fired).release();
  c.bind(after);
  c.op(op::PROCEDURE).ref(GLOBAL, inner).u8(0).u8(0);
  c.push(7).assign(PROC_LOCAL, 0).op(op::PROCEDURE_RETURN);
  uint32_t begin = c.offset();
  for (int run = 0; run < 2; ++run) c.op(op::PROCEDURE).ref(GLOBAL, outer).u8(0).u8(0);
  c.op(op::PROCEDURE).ref(GLOBAL, inner).u8(0).u8(0).release();
  load();
  start(begin);
  EXPECT_FALSE(rterror);
  EXPECT_EQ(global(fired)->val.i, 2);  // once a call of outer
  EXPECT_EQ(record_of(global(1))->segment_used, 0u);
}

// A list that a procedure's initial code leaves on a template after a call
// site was filled is watched by the next call through that site: each call
// copies the templates whole.
TEST_F(Procedures, ACallSiteFollowsAListPutOnItsProceduresLocalAfterItWasFilled) {
  uint16_t fired = program.add(GLOBAL, make_ident(K_INTEGER), "fired");
  uint16_t bump = procedure("bump", {make_ident(K_INTEGER)});
  Code& c = program.code();
  uint32_t list = c.offset();
  c.push_var(GLOBAL, fired).push(1).op(op::ADD_INTEGER).assign(GLOBAL, fired).release();
  program.ident(GLOBAL, bump).val.u = c.offset();
  c.push(1).assign(PROC_LOCAL, 0).op(op::PROCEDURE_RETURN);
  uint32_t begin = c.offset();
  c.op(op::PROCEDURE).ref(GLOBAL, bump).u8(0).u8(0).release();
  load();
  start(begin);
  EXPECT_EQ(global(fired)->val.i, 0);
  // As a procedure's initial code leaves a list on the template.
  ident_info& local = tables[T_PROC_LOCALS].as<ident_info>()[global(bump)->count];
  local.code_offset = list;
  local.word4 = 1;
  start(begin);
  EXPECT_FALSE(rterror);
  EXPECT_EQ(global(fired)->val.i, 1);
  EXPECT_EQ(record_of(global(1))->segment_used, 0u);
}

// A result pair resolved once at its return site still stores through the
// caller's frame of each call: into a watched local it runs the list, and
// into the locals of a recursion each level gets its own.
TEST_F(Procedures, AResultPairIntoACallersLocalGoesThroughThatFrame) {
  uint16_t fired = program.add(GLOBAL, make_ident(K_INTEGER), "fired");
  uint16_t sum = program.add(GLOBAL, make_ident(K_INTEGER), "sum");
  uint16_t five = procedure("five", {make_ident(K_INTEGER)});
  uint16_t outer = procedure("outer", {make_ident(K_INTEGER)});
  uint16_t tri = procedure("tri", {make_ident(K_INTEGER), make_ident(K_INTEGER), make_ident(K_INTEGER)});
  Code& c = program.code();
  program.ident(GLOBAL, five).val.u = c.offset();
  c.push(5).assign(PROC_LOCAL, 0).op(op::PROCEDURE_RETURN);
  yarl::Label after = c.label();
  program.ident(GLOBAL, outer).val.u = c.offset();
  c.op(op::WHEN_CHANGED).ref(PROC_LOCAL, 0).target(after);
  c.push_var(GLOBAL, fired).push(1).op(op::ADD_INTEGER).assign(GLOBAL, fired).release();
  c.bind(after);
  c.op(op::PROCEDURE).ref(GLOBAL, five).u8(0).u8(1).ref(PROC_LOCAL, 0).u16(0);
  c.op(op::PROCEDURE_RETURN);
  // tri(n; r): r := n + tri(n - 1) down to 0, the inner result in local 2.
  yarl::Label recurse = c.label();
  program.ident(GLOBAL, tri).val.u = c.offset();
  c.push_var(PROC_LOCAL, 0).push(0).op(op::GT).u8(K_INTEGER).if_false(recurse);
  c.push_var(PROC_LOCAL, 0).push(1).op(op::SUB_INTEGER).push(0);
  c.op(op::PROCEDURE).ref(GLOBAL, tri).u8(1).u8(1).ref(PROC_LOCAL, 2).u16(1);
  c.push_var(PROC_LOCAL, 0).push_var(PROC_LOCAL, 2).op(op::ADD_INTEGER).assign(PROC_LOCAL, 1);
  c.bind(recurse).op(op::PROCEDURE_RETURN);
  uint32_t begin = c.offset();
  for (int run = 0; run < 2; ++run) c.op(op::PROCEDURE).ref(GLOBAL, outer).u8(0).u8(0);
  c.push(6).push(0).op(op::PROCEDURE).ref(GLOBAL, tri).u8(1).u8(1).ref(GLOBAL, sum).u16(1).release();
  load();
  for (int run = 1; run <= 2; ++run) {  // the second over the filled sites
    start(begin);
    EXPECT_FALSE(rterror);
    EXPECT_EQ(global(fired)->val.i, 2 * run);
    EXPECT_EQ(global(sum)->val.i, 21);
    EXPECT_EQ(record_of(global(1))->segment_used, 0u);
  }
}

TEST_F(Procedures, WhenChangedListRunsOncePerChange) {
  uint16_t watched = program.add(GLOBAL, make_ident(K_INTEGER), "watched");
  uint16_t fired = program.add(GLOBAL, make_ident(K_INTEGER), "fired");
  Code& c = program.code();
  yarl::Label after = c.label();
  uint32_t begin = c.offset();
  c.op(op::WHEN_CHANGED).ref(GLOBAL, watched).target(after);
  c.push_var(GLOBAL, fired).push(1).op(op::ADD_INTEGER).assign(GLOBAL, fired);
  c.push(99).assign(GLOBAL, watched);  // its own assignment does not run it again
  c.release();
  c.bind(after);
  c.push(5).assign(GLOBAL, watched).push(99).assign(GLOBAL, watched);  // 99: what the list left
  c.push(6).assign(GLOBAL, watched).release();
  load();
  start(begin);
  EXPECT_FALSE(rterror);
  EXPECT_EQ(global(fired)->val.i, 2);
  EXPECT_EQ(global(watched)->val.i, 99);
  uint32_t changes = global(watched)->count;
  change_variable(global(1), global(watched), integer_value(99), true);
  EXPECT_EQ(global(watched)->count, changes);  // an equal value is no change
  EXPECT_EQ(global(fired)->val.i, 2);
}

TEST_F(Procedures, ElementAndSliceErrors) {
  uint16_t arr = program.add(GLOBAL, array_ident(K_INTEGER, 4), "arr");
  load({.end_only_the_run = true});
  ident_info* a = global(arr);
  ASSERT_TRUE(reset_array_size(global(1), a, 2));
  struct {
    std::function<void(Code&)> code;
    const char* error;  // null: no error, nothing left
  } cases[] = {
      {[&](Code& c) { c.push_long(uint32_t(-1)).op(op::PUSH_ELEMENT).ref(GLOBAL, arr); },
       "Attempt to load non-existent array element"},
      {[&](Code& c) { c.push(3).push(2).op(op::PUSH_SLICE).ref(GLOBAL, arr); }, nullptr},
      {[&](Code& c) { c.push(0).push(5).op(op::PUSH_SLICE).ref(GLOBAL, arr); },
       "Attempt to access non-existent array element"},
      {[&](Code& c) { c.push(3).push(1).op(op::PUSH_SLICE).ref(GLOBAL, arr); },
       "first index > last index+1 in array slice"},
      {[&](Code& c) { c.push(3).push(1).op(op::ASSIGN_ELEMENT).ref(GLOBAL, arr); },
       "store into non-existent array element"},
      {[&](Code& c) { c.push(1).push(2).push(3).push(4).push(5).op(op::ASSIGN_ARRAY).ref(GLOBAL, arr); },
       "Array assignment (5 elements) exceeds maximum array length (4 elements), variable 'arr'"},
  };
  for (auto& k : cases) {
    Code code(false);
    k.code(code);
    run(code.raw_bytes());
    EXPECT_EQ(rterror, k.error != nullptr);
    if (k.error != nullptr) {
      EXPECT_EQ(traceback_line(0).rfind(k.error, 0), 0u) << traceback_line(0);
    }
    EXPECT_EQ(used_slots(), 0u);
  }
  EXPECT_EQ(a->word6, 3);  // the store past the end appended; the long assignment changed nothing
}

// A caller MENU_WINDOW and a SUB_WINDOW it has opened, linked in their records.
// ADDRESS looks a name up among the locals of the windows of a source file,
// then among the globals; VALUE pushes the text forms of what it refers to.
TEST_F(Procedures, AddressFindsAVariableAndValueGivesItsTextForms) {
  ident_info count = make_ident(K_INTEGER);
  uint16_t global_count = program.add(GLOBAL, count, "count");
  uint16_t names = program.add(GLOBAL, array_ident(K_INTEGER, 5), "names");
  ident_info w = make_ident(K_MENU_WINDOW);
  w.word6 = 2;
  w.count = program.add(WINDOW_LOCAL, make_ident(K_MENU), "main");
  uint16_t local_count = program.add(WINDOW_LOCAL, count, "count");
  w.source_position = 5;  // source file 5: ADDRESS's number 6
  uint16_t window = program.add(GLOBAL, w, "w");
  load({.end_only_the_run = true});
  global(global_count)->val.i = 42;
  ASSERT_TRUE(reset_array_size(global(1), global(names), 3));
  for (int i = 0; i < 3; ++i) global(names)->val.a[i] = integer_value(i + 1);
  tables[T_WINDOW_LOCALS].as<ident_info>()[local_count].val.i = 7;
  struct {
    const char* name;
    int32_t number;
    uint32_t reference;
    std::vector<std::string> texts;
  } cases[] = {
      {"count", 2001, global_count, {"42"}},                         // 2000: no source file
      {"count", 6, 2u << 30 | local_count, {"7"}},                     // the window's local
      {"count", 7, global_count, {"42"}},                            // no window of file 6
      {"names", 6, names, {"1", "2", "3"}},                          // not a local: the global
      {"nothing", 6, 0, {}},                                         // 0 pushes nothing
  };
  for (const auto& k : cases) {
    Code address(false);
    address.push_string(k.name).push(k.number).op(op::ADDRESS);
    run(address.raw_bytes());
    ASSERT_EQ(used_slots(), 1u) << k.name;
    EXPECT_EQ(sp->u, k.reference) << k.name << " " << k.number;
    sp = sb - 1;
    Code reading(false);
    reading.push_long(k.reference).op(op::VALUE);
    run(reading.raw_bytes());
    EXPECT_FALSE(rterror) << traceback_line(0);
    std::vector<std::string> texts;
    for (value* v = sb; v <= sp; ++v) texts.push_back(v->s);
    EXPECT_EQ(texts, k.texts) << k.name << " " << k.number;
    while (sp >= sb) free_owned(K_STRING, sp--);
  }
  for (uint32_t reference : {1u << 30 | 1, 3u << 30 | 1, uint32_t(tables[T_GLOBALS].length), uint32_t(window)}) {
    Code reading(false);
    reading.push_long(reference).op(op::VALUE);
    run(reading.raw_bytes());
    EXPECT_TRUE(rterror) << reference;
    EXPECT_EQ(traceback_line(0).rfind("Incorrect VALUE argument in ", 0), 0u) << traceback_line(0);
    EXPECT_EQ(used_slots(), 0u);
  }
}

// extend_array grows with zeros and counts one change; a kind it cannot grow
// or a size that is no growth is an internal error.
TEST_F(Procedures, ExtendArrayAppendsZerosAsOneChange) {
  uint16_t numbers = program.add(GLOBAL, array_ident(K_REAL, 8), "numbers");
  load();
  ident_info* a = global(numbers);
  ASSERT_TRUE(reset_array_size(global(1), a, 2));
  a->val.a[0] = integer_value(5);
  a->val.a[1] = integer_value(6);
  uint32_t changes = a->count;
  extend_array(global(1), a, 4);
  ASSERT_EQ(a->word6, 4);
  EXPECT_EQ(a->val.a[0].i, 5);
  EXPECT_EQ(a->val.a[1].i, 6);
  EXPECT_EQ(a->val.a[2].u, 0u);
  EXPECT_EQ(a->val.a[3].u, 0u);
  EXPECT_EQ(a->count, changes + 1);
}

// At the deepest nesting a call of a procedure with locals is refused with
// the error, its locals given back, and the caller's frame stays the top.
TEST_F(Procedures, ACallWithLocalsAtTheDeepestNestingIsRefused) {
  uint16_t callee = procedure("callee", {make_ident(K_INTEGER), make_ident(K_INTEGER)});
  Code& c = program.code();
  program.ident(GLOBAL, callee).val.u = c.offset();
  c.op(op::PROCEDURE_RETURN);
  uint32_t begin = c.offset();
  c.push(4).push(0).op(op::PROCEDURE).ref(GLOBAL, callee).u8(1).u8(0);
  c.op(op::PROCEDURE).ref(GLOBAL, callee).u8(0).u8(0).release();
  load({.end_only_the_run = true});
  start(begin);  // the locals stack is made
  ASSERT_FALSE(rterror);
  window_record* w = record_of(global(1));
  uint16_t frames = w->frame_capacity;
  uint32_t used = w->segment_used;
  w->frame_capacity = 0xFFFF;
  start(begin);
  w->frame_capacity = frames;
  EXPECT_TRUE(rterror);
  EXPECT_EQ(traceback_line(0).rfind("Procedure calls nested too deeply in ", 0), 0u) << traceback_line(0);
  EXPECT_EQ(w->top, w->frames);
  EXPECT_EQ(w->segment_used, used);
}

// A parameter is no variable a 3D item shows: its slot, read after the
// return, needed no change machinery, whether or not its frame owns a block.
TEST_F(Procedures, AParameterNeedsNoChangeMachinery) {
  uint16_t plain = procedure("plain", {make_ident(K_INTEGER)});
  uint16_t owning = procedure("owning", {make_ident(K_INTEGER), make_ident(K_STRING)});
  Code& c = program.code();
  uint32_t body = c.offset();
  c.push_var(PROC_LOCAL, 0).push(1).op(op::ADD_INTEGER).assign(PROC_LOCAL, 0).op(op::PROCEDURE_RETURN);
  program.ident(GLOBAL, plain).val.u = body;
  program.ident(GLOBAL, owning).val.u = body;
  std::vector<uint32_t> calls;
  for (uint16_t procedure : {plain, owning}) {
    calls.push_back(c.offset());
    c.push(4).push(0).op(op::PROCEDURE).ref(GLOBAL, procedure).u8(1).u8(0).release();
  }
  load();
  window_record* w = record_of(global(1));
  for (uint32_t begin : calls) {
    for (int run = 0; run < 2; ++run) {  // the second call finds the locals stack made
      start(begin);
      EXPECT_FALSE(rterror);
      ASSERT_EQ(w->segment_used, 0u);
      const ident_info& parameter = w->segments[0].slots[0];  // given back, not cleared
      EXPECT_EQ(parameter.val.i, 5);
      EXPECT_TRUE(only_counted(&parameter)) << "call at " << begin << ", run " << run;
    }
  }
}

using ProceduresDeathTest = Procedures;

TEST_F(ProceduresDeathTest, ExtendArrayOfStringsOrByNothingIsAnInternalError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  uint16_t texts = program.add(GLOBAL, array_ident(K_STRING, 8), "texts");
  uint16_t numbers = program.add(GLOBAL, array_ident(K_INTEGER, 8), "numbers");
  load();
  EXPECT_EXIT(extend_array(global(1), global(texts), 2), testing::ExitedWithCode(1),
              removing_dump("4\\) line number in that module: 519\\.\n"));
  ASSERT_TRUE(reset_array_size(global(1), global(numbers), 2));
  EXPECT_EXIT(extend_array(global(1), global(numbers), 2), testing::ExitedWithCode(1),
              removing_dump("4\\) line number in that module: 521\\.\n"));
}

// Two procedures share one body that reads local 1, which the second has
// not: the loader refuses the binary before a fused form over the local, or
// the plain push_var, could meet the second's frame.
TEST_F(ProceduresDeathTest, ABodyReadingALocalOneOfItsProceduresLacksIsABadFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  uint16_t wide = procedure("wide", {make_ident(K_INTEGER), make_ident(K_INTEGER)});
  uint16_t narrow = procedure("narrow", {make_ident(K_INTEGER)});
  Code& c = program.code();
  yarl::Label end = c.label();
  uint32_t body = c.offset();
  c.push_var(PROC_LOCAL, 1).push(2).op(op::LT).u8(K_INTEGER).if_false(end);
  c.bind(end).op(op::PROCEDURE_RETURN);
  program.ident(GLOBAL, wide).val.u = body;
  program.ident(GLOBAL, narrow).val.u = body;
  c.op(op::PROCEDURE).ref(GLOBAL, wide).u8(0).u8(0);
  c.op(op::PROCEDURE).ref(GLOBAL, narrow).u8(0).u8(0).release();
  EXPECT_EXIT(load(), testing::ExitedWithCode(1), "qob terminated - bad or incompatible YARL binary file\\.");
}

// An argument naming no local of the procedure, or one whose value or
// elements are missing from the stack, is a run-time error of the call,
// also for a procedure whose locals own nothing; the stack is left empty.
TEST_F(Procedures, AnArgumentNamingNoLocalOrWithoutItsValueIsARunTimeError) {
  uint16_t callee = procedure("callee", {make_ident(K_INTEGER), array_ident(K_INTEGER, 8)});
  Code& c = program.code();
  program.ident(GLOBAL, callee).val.u = c.offset();
  c.op(op::PROCEDURE_RETURN);
  load({.end_only_the_run = true});
  const struct {
    std::function<void(Code&)> arguments;
    uint8_t count;
    const char* error;
  } cases[] = {
      {[](Code& a) { a.push(4).push(2); }, 1, "PROCEDURE - parameter names no local of the PROCEDURE"},
      {[](Code& a) { a.push(0); }, 1, "PROCEDURE - parameter missing on the stack"},
      {[](Code& a) { a.push(4).push(0); }, 2, "PROCEDURE - parameter missing on the stack"},
      {[](Code& a) { a.push(7).push(5).push(1); }, 1, "PROCEDURE - array parameter larger than the stack"},
  };
  for (const auto& k : cases) {
    Code code(false);
    k.arguments(code);
    code.op(op::PROCEDURE).ref(GLOBAL, callee).u8(k.count).u8(0);
    run(code.raw_bytes());
    EXPECT_TRUE(rterror) << k.error;
    EXPECT_EQ(traceback_line(0).rfind(k.error, 0), 0u) << traceback_line(0);
    EXPECT_EQ(used_slots(), 0u) << k.error;
  }
}

// A result pair naming no local of the returning procedure or no variable of
// the caller, or joining two of another kind, is a run-time error of the
// return (damaged code the load-time check cannot judge where only the run
// knows the procedure or the caller's locals); the variable keeps its value.
TEST_F(Procedures, AResultPairNamingNothingOrOfAnotherKindIsARunTimeError) {
  uint16_t callee = procedure("callee", {make_ident(K_INTEGER)});
  uint16_t number = program.add(GLOBAL, make_ident(K_INTEGER), "number");
  uint16_t real = program.add(GLOBAL, make_ident(K_REAL), "real");
  Code& c = program.code();
  program.ident(GLOBAL, callee).val.u = c.offset();
  c.push(9).assign(PROC_LOCAL, 0).op(op::PROCEDURE_RETURN);
  load({.end_only_the_run = true});
  const struct {
    std::function<void(Code&)> pair;
    const char* error;
  } cases[] = {
      {[&](Code& a) { a.ref(GLOBAL, number).u16(3); }, "PROCEDURE - result pair names no local"},
      {[&](Code& a) { a.ref(PROC_LOCAL, 2).u16(0); }, "PROCEDURE - result pair names no variable"},
      {[&](Code& a) { a.ref(GLOBAL, real).u16(0); }, "PROCEDURE - result pair of another kind than its variable"},
  };
  for (const auto& k : cases) {
    global(number)->val = integer_value(5);
    global(real)->val.r = 0.5f;
    Code code(false);
    code.op(op::PROCEDURE).ref(GLOBAL, callee).u8(0).u8(1);
    k.pair(code);
    code.release();
    run(code.raw_bytes());
    EXPECT_TRUE(rterror) << k.error;
    EXPECT_EQ(traceback_line(0).rfind(k.error, 0), 0u) << traceback_line(0);
    EXPECT_EQ(global(number)->val.i, 5) << k.error;
    EXPECT_EQ(global(real)->val.r, 0.5f) << k.error;
  }
}

class SubWindows : public Procedures {
 protected:
  uint16_t caller = 0, sub = 0;

  uint16_t menu_window(const char* name) {
    ident_info main_menu = make_ident(K_MENU);
    ident_info w = make_ident(K_MENU_WINDOW);
    w.flags1 = WINDOW_VISIBLE;
    w.word2 = 1 << 12;  // one MENU: a visible window always shows one
    w.word6 = 1;
    w.count = program.add(WINDOW_LOCAL, main_menu, "main");
    return program.add(GLOBAL, w, name);
  }
  // Locals: 0 the main MENU, then `more`; a MENU of `more` with word4 set
  // is the cancel MENU.
  uint16_t sub_window(const char* name, uint16_t flags, std::vector<ident_info> more) {
    ident_info main_menu = make_ident(K_MENU);
    main_menu.word6 = 1;
    main_menu.count = program.add_item(yarl::make_item(ITEM_BUTTON));
    ident_info w = make_ident(K_SUB_WINDOW);
    w.flags1 = WINDOW_VISIBLE;
    w.word2 = uint16_t(flags | 1 << 12);
    w.word6 = uint16_t(1 + more.size());
    w.count = program.add(WINDOW_LOCAL, main_menu, "main");
    for (size_t i = 0; i < more.size(); ++i) {
      program.add(WINDOW_LOCAL, more[i], "local");
      if (more[i].kind == K_MENU && more[i].word4 != 0) cancel_menu_ = uint16_t(i + 1);
    }
    return program.add(GLOBAL, w, name);
  }
  void link() {
    record_of(global(caller))->called_window = sub;
    record_of(global(sub))->calling_window = caller;
  }
  // The file holds the main MENU only; the cancel MENU is set in memory.
  void load_windows() {
    load();
    global(sub)->word8 |= uint32_t(cancel_menu_) << 16;
  }

 private:
  uint16_t cancel_menu_ = 0;
};

// One piece of code calls local 1 of whichever window runs it: each window's
// own procedure, though the call site was filled by the other window's.
TEST_F(SubWindows, ACallSiteCallsTheProcedureOfTheWindowThatRunsIt) {
  uint16_t result = program.add(GLOBAL, make_ident(K_INTEGER), "result");
  Code& c = program.code();
  auto window = [&](const char* name, int32_t gives) {
    ident_info proc = make_ident(K_PROCEDURE);
    proc.word6 = 1;
    proc.count = program.next_index(PROC_LOCAL);
    proc.val.u = c.offset();
    program.add(PROC_LOCAL, make_ident(K_INTEGER), "r");
    c.push(gives).assign(PROC_LOCAL, 0).op(op::PROCEDURE_RETURN);
    ident_info w = make_ident(K_MENU_WINDOW);
    w.flags1 = WINDOW_VISIBLE;
    w.word2 = 1 << 12;
    w.word6 = 2;
    w.count = program.add(WINDOW_LOCAL, make_ident(K_MENU), "main");
    program.add(WINDOW_LOCAL, proc, "own");
    return program.add(GLOBAL, w, name);
  };
  uint16_t first = window("first", 11), second = window("second", 22);
  uint32_t shared = c.offset();
  c.op(op::PROCEDURE).ref(WINDOW_LOCAL, 1).u8(0).u8(1).ref(GLOBAL, result).u16(0).release();
  load();
  for (int turn = 0; turn < 2; ++turn) {
    for (auto [w, expected] : {std::pair{first, 11}, std::pair{second, 22}}) {
      interpret_code(global(w), statement_code(shared), false);
      EXPECT_FALSE(rterror);
      EXPECT_EQ(global(result)->val.i, expected) << name_of(global(w)) << ", turn " << turn;
    }
  }
}

TEST_F(SubWindows, CallerActionCancelsTheSubWindowFirstAndWaitsAsReEntry) {
  uint16_t cancelled = program.add(GLOBAL, make_ident(K_INTEGER), "cancelled");
  uint16_t acted = program.add(GLOBAL, make_ident(K_INTEGER), "acted");
  Code& c = program.code();
  uint32_t cancel_code = c.offset();
  c.push_var(GLOBAL, cancelled).push(1).op(op::ADD_INTEGER).assign(GLOBAL, cancelled).release();
  uint32_t action = c.offset();
  c.push_var(GLOBAL, acted).push(1).op(op::ADD_INTEGER).assign(GLOBAL, acted).release();
  menu_item item = yarl::make_item(ITEM_BUTTON);
  item.source_file = 2;
  item.line = 40;
  item.action_offset = cancel_code;
  program.add_item(yarl::make_item(ITEM_BUTTON));
  ident_info cancel_menu = make_ident(K_MENU);
  cancel_menu.word6 = 2;
  cancel_menu.word4 = 2;  // the second of its items
  cancel_menu.count = program.next_item() - 1;
  program.add_item(item);
  caller = menu_window("caller");
  sub = sub_window("dialog", WINDOW_HAS_CANCEL | WINDOW_POP_UP, {cancel_menu});
  load_windows();
  link();
  window_record* c_record = record_of(global(caller));
  window_record* s_record = record_of(global(sub));
  c_record->call_flags |= WR_WAITS_FOR_SUB_WINDOW;
  s_record->state |= WR_ACTION_FLAG;

  start_action(global(caller), 1, 7, action, 3, 0, true);
  EXPECT_FALSE(rterror);
  EXPECT_EQ(global(cancelled)->val.i, 1);
  EXPECT_EQ(global(acted)->val.i, 0);
  EXPECT_EQ(c_record->resume_offset, action);
  EXPECT_TRUE(c_record->state & WR_SUSPENDED_ITEM);
  EXPECT_FALSE(c_record->call_flags & WR_WAITS_FOR_SUB_WINDOW);
  EXPECT_EQ(active_calling_window, caller);  // a pop-up called from a window that is not one
  EXPECT_EQ(c_record->called_window, sub);
  EXPECT_EQ(s_record->calling_window, caller);
  EXPECT_EQ(s_record->frames[0].source_position, 3);
  EXPECT_EQ(s_record->frames[0].line, 40);
  EXPECT_EQ(s_record->current_item, 2);
  EXPECT_EQ(s_record->current_element, 0);
  EXPECT_FALSE(s_record->state & (WR_ACTION_FLAG | WR_RUNNING));
  EXPECT_FALSE(global(sub)->flags1 & WINDOW_VISIBLE);

  re_enter(global(caller));
  EXPECT_EQ(global(acted)->val.i, 1);
  EXPECT_EQ(global(cancelled)->val.i, 1);
  EXPECT_EQ(c_record->resume_offset, 0u);
  EXPECT_EQ(c_record->called_window, 0);
  EXPECT_EQ(s_record->calling_window, 0);
  EXPECT_EQ(active_calling_window, 0);
}

TEST_F(SubWindows, SubWindowWithoutCancelActionIsClosedAndTheActionRuns) {
  uint16_t acted = program.add(GLOBAL, make_ident(K_INTEGER), "acted");
  Code& c = program.code();
  uint32_t action = c.offset();
  c.push(5).assign(GLOBAL, acted).release();
  caller = menu_window("caller");
  sub = sub_window("dialog", 0, {});
  load();
  link();
  EXPECT_FALSE(start_cancel_action(global(sub), global(caller), action));
  start_action(global(caller), 0, 0, action, 1, 0, false);
  EXPECT_EQ(global(acted)->val.i, 5);
  EXPECT_EQ(record_of(global(caller))->called_window, 0);
  EXPECT_EQ(record_of(global(sub))->calling_window, 0);
  EXPECT_FALSE(global(sub)->flags1 & WINDOW_VISIBLE);
}

TEST_F(SubWindows, ReturnCopiesResultsAndRunsTheCallerOn) {
  uint16_t text = program.add(GLOBAL, make_ident(K_STRING), "text");
  uint16_t arr = program.add(GLOBAL, array_ident(K_INTEGER, 3), "arr");
  uint16_t after = program.add(GLOBAL, make_ident(K_INTEGER), "after");
  Code& c = program.code();
  uint32_t resume = c.offset();
  c.u8(2).ref(GLOBAL, text).u16(1).ref(GLOBAL, arr).u16(2);
  c.push_var(GLOBAL, after).push(1).op(op::ADD_INTEGER).assign(GLOBAL, after).release();
  uint32_t sub_code = c.offset();
  c.op(yarl::op::RETURN);
  c.push(99).assign(GLOBAL, after).release();  // never reached: the return ends the run
  caller = menu_window("caller");
  sub = sub_window("dialog", 0, {make_ident(K_STRING), array_ident(K_INTEGER, 10)});
  load();
  window_record* s_record = record_of(global(sub));
  window_record* c_record = record_of(global(caller));
  ident_info* answer = &s_record->locals[1];
  ident_info* values = &s_record->locals[2];
  answer->val.s = dup_chars("yes");
  ASSERT_TRUE(reset_array_size(global(sub), values, 2));
  values->val.a[0] = integer_value(4);
  values->val.a[1] = integer_value(6);

  link();
  c_record->resume_offset = resume;
  c_record->call_flags |= WR_WAITS_FOR_SUB_WINDOW;
  interpret_code(global(sub), statement_code(sub_code), true);
  EXPECT_FALSE(rterror);
  EXPECT_STREQ(global(text)->val.s, "yes");
  EXPECT_NE(global(text)->val.s, answer->val.s);  // a copy
  ASSERT_EQ(global(arr)->word6, 2);
  EXPECT_EQ(global(arr)->val.a[1].i, 6);
  EXPECT_EQ(global(after)->val.i, 1);
  EXPECT_EQ(c_record->resume_offset, 0u);
  EXPECT_EQ(c_record->called_window, 0);
  EXPECT_EQ(s_record->calling_window, 0);
  EXPECT_FALSE(s_record->state & WR_RUNNING);
  EXPECT_FALSE(global(sub)->flags1 & WINDOW_VISIBLE);

  // Without waiting for results the caller goes on at its re-entry directly.
  link();
  c_record->resume_offset = resume + 9;
  ASSERT_EQ(statement_code(c_record->resume_offset)[0], yarl::op::PUSH_VAR);
  interpret_code(global(sub), statement_code(sub_code), true);
  EXPECT_EQ(global(after)->val.i, 2);

  // A sub-window called by the graphics window returns nothing.
  record_of(global(sub))->calling_window = 1;
  interpret_code(global(sub), statement_code(sub_code), true);
  EXPECT_EQ(global(after)->val.i, 2);
  EXPECT_FALSE(rterror);
}

// A SUB_WINDOW that resets its locals at each call runs its initial code
// while the call's parameters wait on the stack: that run starts on an empty
// stack, and the parameters are taken after it.
TEST_F(SubWindows, ResetOfTheLocalsRunsWithTheParametersSetAside) {
  caller = menu_window("caller");
  sub = sub_window("dialog", WINDOW_RESET_LOCALS, {make_ident(K_INTEGER), make_ident(K_INTEGER), make_ident(K_INTEGER)});
  Code& init = program.window_initial_code();
  program.ident(GLOBAL, sub).code_offset = init.offset();
  init.push(3).assign(WINDOW_LOCAL, 1).push(3).assign(WINDOW_LOCAL, 3).release();
  Code& c = program.code();
  uint32_t begin = c.offset();
  c.push(7).push(1).push(8).push(2).op(SUB_WINDOW).ref(GLOBAL, sub).u8(2).release();
  load();
  window_record* s = record_of(global(sub));
  s->locals[3].val.i = 9;
  interpret_code(global(caller), statement_code(begin), true);
  EXPECT_FALSE(rterror) << traceback_line(0);
  EXPECT_EQ(s->locals[3].val.i, 3) << "the locals were reset";
  EXPECT_EQ(s->locals[1].val.i, 7);
  EXPECT_EQ(s->locals[2].val.i, 8);
  EXPECT_EQ(used_slots(), 0u);
}

// The reset's initial code calls a procedure (at the call only, not at
// start-up), whose frame grows the SUB_WINDOW's frames: its top afterwards
// is its bottom frame in the grown array, not the place it held before.
TEST_F(SubWindows, ResetCodeThatCallsAProcedureLeavesTheTopAtTheBottomFrame) {
  uint16_t called = program.add(GLOBAL, make_ident(K_INTEGER), "called");
  caller = menu_window("caller");
  sub = sub_window("dialog", WINDOW_RESET_LOCALS, {make_ident(K_INTEGER)});
  uint16_t give = procedure("give", {make_ident(K_INTEGER)});
  Code& c = program.code();
  program.ident(GLOBAL, give).val.u = c.offset();
  c.push(6).assign(PROC_LOCAL, 0).op(op::PROCEDURE_RETURN);
  yarl::Label at_start_up = c.label();
  c.bind(at_start_up).release();
  Code& init = program.window_initial_code();
  program.ident(GLOBAL, sub).code_offset = init.offset();
  init.push_var(GLOBAL, called).if_false(at_start_up);
  init.op(op::PROCEDURE).ref(GLOBAL, give).u8(0).u8(1).ref(WINDOW_LOCAL, 1).u16(0).release();
  uint32_t begin = c.offset();
  c.push(1).assign(GLOBAL, called).op(SUB_WINDOW).ref(GLOBAL, sub).u8(0).release();
  load();
  window_record* s = record_of(global(sub));
  ASSERT_EQ(s->frame_capacity, 1);
  interpret_code(global(caller), statement_code(begin), true);
  EXPECT_FALSE(rterror) << traceback_line(0);
  EXPECT_EQ(s->locals[1].val.i, 6);
  EXPECT_EQ(s->top, s->frames);
  EXPECT_EQ(s->segment_used, 0u);
}

// A SUB_WINDOW called from an item's value code, over the item values already
// on the stack, runs its main MENU at once; that MENU's assignment runs a
// when-changed list, and the caller's values are still there after both.
TEST_F(SubWindows, SubWindowShownOverItemValuesRunsItsWhenChangedList) {
  uint16_t shown = program.add(GLOBAL, make_ident(K_INTEGER), "shown");
  uint16_t fired = program.add(GLOBAL, make_ident(K_INTEGER), "fired");
  caller = menu_window("caller");
  sub = sub_window("dialog", 0, {make_ident(K_INTEGER)});
  Code& c = program.code();
  yarl::Label after = c.label();
  uint32_t menu_code = c.offset();
  c.op(op::WHEN_CHANGED).ref(GLOBAL, shown).target(after);
  c.push_var(GLOBAL, fired).push(1).op(op::ADD_INTEGER).assign(GLOBAL, fired).release();
  c.bind(after);
  c.push_var(WINDOW_LOCAL, 1).assign(GLOBAL, shown).release();
  uint32_t item_code = c.offset();
  c.push(5).push(6).push(7).push(1).op(SUB_WINDOW).ref(GLOBAL, sub).u8(1).release();
  load();
  record_of(global(sub))->locals[0].val.u = menu_code;
  wc_ok = false;  // as while an item's values are computed
  interpret_code(global(caller), statement_code(item_code), false);
  EXPECT_FALSE(rterror) << traceback_line(0);
  EXPECT_EQ(global(shown)->val.i, 7);
  EXPECT_EQ(global(fired)->val.i, 1) << "the MENU's assignment runs the list";
  EXPECT_EQ(used_slots(), 2u) << "the item values stay for the caller";
  sp = sb - 1;
}

// RESET_LOCAL_VARIABLES sets the locals back to what the window's initial
// code gives them, without running their when-changed lists.
TEST_F(SubWindows, ResetLocalVariablesRunsTheInitialCodeWithoutWhenChangedLists) {
  uint16_t fired = program.add(GLOBAL, make_ident(K_INTEGER), "fired");
  sub = sub_window("dialog", 0, {make_ident(K_INTEGER), make_ident(K_STRING)});
  Code& init = program.window_initial_code();
  program.ident(GLOBAL, sub).code_offset = init.offset();
  init.push(3).assign(WINDOW_LOCAL, 1).push_string("start").assign(WINDOW_LOCAL, 2).release();
  Code& c = program.code();
  yarl::Label after = c.label();
  uint32_t begin = c.offset();
  c.op(op::WHEN_CHANGED).ref(WINDOW_LOCAL, 1).target(after);
  c.push_var(GLOBAL, fired).push(1).op(op::ADD_INTEGER).assign(GLOBAL, fired).release();
  c.bind(after);
  c.push(10).assign(WINDOW_LOCAL, 1).push_string("changed").assign(WINDOW_LOCAL, 2);
  c.op(RESET_LOCAL_VARIABLES).release();
  load();
  interpret_code(global(sub), statement_code(begin), true);
  EXPECT_FALSE(rterror) << traceback_line(0);
  window_record* s = record_of(global(sub));
  EXPECT_EQ(s->locals[1].val.i, 3);
  EXPECT_STREQ(s->locals[2].val.s, "start");
  EXPECT_EQ(global(fired)->val.i, 1) << "the assignment of 10 runs the list, the reset does not";
  EXPECT_EQ(used_slots(), 0u);
}

// A result of another kind than its variable (where the load-time check
// could not know the variable) is a run-time error of the return; the
// caller's variable keeps its value.
TEST_F(SubWindows, ResultOfAnotherKindIsARunTimeError) {
  uint16_t number = program.add(GLOBAL, make_ident(K_INTEGER), "number");
  Code& c = program.code();
  uint32_t resume = c.offset();
  c.u8(1).ref(GLOBAL, number).u16(1).release();
  uint32_t sub_code = c.offset();
  c.op(yarl::op::RETURN);
  caller = menu_window("caller");
  sub = sub_window("dialog", 0, {make_ident(K_REAL)});
  load({.end_only_the_run = true});
  link();
  global(number)->val = integer_value(5);
  record_of(global(caller))->resume_offset = resume;
  record_of(global(caller))->call_flags |= WR_WAITS_FOR_SUB_WINDOW;
  interpret_code(global(sub), statement_code(sub_code), true);
  EXPECT_TRUE(rterror);
  EXPECT_EQ(traceback_line(0).rfind("SUB_WINDOW - result pair of another kind than its variable", 0), 0u)
      << traceback_line(0);
  EXPECT_EQ(global(number)->val.i, 5);
}

}  // namespace

namespace {

using BalloonHelp = yarl_test::Loaded;

TEST_F(BalloonHelp, ColourLimitIsCheckedAfterTheStore) {
  load({.end_only_the_run = true});
  put_predef(93, 0x1000001);
  EXPECT_FALSE(rterror);
  put_predef(93, 0x1000002);
  EXPECT_TRUE(rterror);
  EXPECT_EQ(get_predef(93), 0x1000002);
  EXPECT_EQ(traceback_line(0).rfind("balloon_help_ink_color value out of range in ", 0), 0u);
}

}  // namespace
