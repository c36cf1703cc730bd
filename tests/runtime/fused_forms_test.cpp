// Generated programs run with the fused forms and without them: every
// variable they touch, the run-time error they raise and the line it names
// come out the same, on the first run (forms decoded as met) and on a second
// run over the decoded forms.
#include "runtime/fused_forms.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "runtime/interpreter.h"
#include "runtime/user_interface.h"
#include "runtime/window_record.h"
#include "tests/runtime/yarl_fixture.h"

namespace {

using yarl::Code;
using yarl::GLOBAL;
using yarl::Label;
using yarl::make_ident;
using yarl::PROC_LOCAL;
using yarl_test::real_bits;
namespace op = yarl_test::op;

constexpr uint8_t ADD_REAL = 1;
constexpr int ARRAY_SIZE = 8;
constexpr int PROGRAMS = 400;

// Operand values that reach the edges of INTEGER arithmetic and of mod.
constexpr int32_t EDGE_VALUES[] = {0, 1, -1, 2, 3, 7, 33, 200, 40000, -5, INT32_MIN, INT32_MAX};

struct Names {
  std::vector<uint16_t> integers;  // free to assign
  std::vector<uint16_t> counters;  // one loop counter per nesting level
  std::vector<uint16_t> strings;  // assigned
  std::vector<uint16_t> sources;  // STRINGs never assigned: no string grows faster than its loops run
  uint16_t index = 0;  // set just before each element statement
  uint16_t integer_array = 0, real_array = 0;
  uint16_t procedure = 0;
  std::vector<uint16_t> all;  // every generated global, for the comparison
};

// Writes one random program: a procedure over locals and a top-level body of
// loops, branches, assignments, element updates, concatenations and calls.
class ProgramWriter {
 public:
  ProgramWriter(yarl::YarlProgram& program, uint32_t seed) : p_(program), random_(seed) {}

  uint32_t write() {
    add_globals();
    write_procedure();
    Code& c = p_.code();
    uint32_t begin = c.offset();
    for (int n = 2 + pick(12); n > 0; --n) statement(c, 0, false);
    c.release();
    return begin;
  }
  const Names& names() const { return names_; }

 private:
  int pick(int n) { return int(random_() % uint32_t(n)); }
  bool chance(int percent) { return pick(100) < percent; }
  int32_t edge() { return EDGE_VALUES[pick(int(std::size(EDGE_VALUES)))]; }

  uint16_t global(uint8_t kind, const std::string& name) {
    uint16_t index = p_.add(GLOBAL, make_ident(kind), name);
    names_.all.push_back(index);
    return index;
  }
  uint16_t array(uint8_t kind, const char* name) {
    ident_info a = make_ident(uint8_t(K_ARRAY + kind));
    a.word2 = ARRAY_SIZE;
    uint16_t index = p_.add(GLOBAL, a, name);
    names_.all.push_back(index);
    return index;
  }

  void add_globals() {
    Code& init = p_.initial_code();
    for (int k = 0; k < 4; ++k) {
      names_.integers.push_back(global(K_INTEGER, std::string("i").append(std::to_string(k))));
      init.push(edge()).assign(GLOBAL, names_.integers.back());
    }
    for (int k = 0; k < 3; ++k) names_.counters.push_back(global(K_INTEGER, std::string("n").append(std::to_string(k))));
    names_.index = global(K_INTEGER, "k");
    for (int k = 0; k < 4; ++k) {
      std::vector<uint16_t>& list = k < 2 ? names_.strings : names_.sources;
      list.push_back(global(K_STRING, std::string("s").append(std::to_string(k))));
      init.push_string(std::string(size_t(pick(4)), char('a' + k))).assign(GLOBAL, list.back());
    }
    names_.integer_array = array(K_INTEGER, "ia");
    names_.real_array = array(K_REAL, "ra");
    for (int k = 0; k < ARRAY_SIZE; ++k) init.push(edge());
    init.op(op::ASSIGN_ARRAY).ref(GLOBAL, names_.integer_array);
    for (int k = 0; k < ARRAY_SIZE; ++k) init.push_long(real_bits(float(pick(2000) - 1000) / 8));
    init.op(op::ASSIGN_ARRAY).ref(GLOBAL, names_.real_array);
  }

  // PROCEDURE p(a; r) with locals t and u, all INTEGER: r := a, a few
  // statements over the locals, and r := p(a - 1) + r while 0 < a < 6.
  void write_procedure() {
    ident_info proc = make_ident(K_PROCEDURE);
    proc.word6 = 4;
    proc.count = p_.next_index(PROC_LOCAL);
    for (const char* name : {"a", "r", "t", "u"}) p_.add(PROC_LOCAL, make_ident(K_INTEGER), name);
    names_.procedure = p_.add(GLOBAL, proc, "p");
    Code& c = p_.code();
    p_.ident(GLOBAL, names_.procedure).val.u = c.offset();
    c.push_var(PROC_LOCAL, 0).assign(PROC_LOCAL, 1);
    for (int n = 1 + pick(4); n > 0; --n) statement(c, 0, true);
    Label done = c.label();
    c.push_var(PROC_LOCAL, 0).push(0).op(op::GT).u8(K_INTEGER).if_false(done);
    c.push_var(PROC_LOCAL, 0).push(6).op(op::LT).u8(K_INTEGER).if_false(done);
    c.push_var(PROC_LOCAL, 0).push(1).op(op::SUB_INTEGER).push(0);
    c.op(op::PROCEDURE).ref(GLOBAL, names_.procedure).u8(1).u8(1).ref(PROC_LOCAL, 2).u16(1);
    c.push_var(PROC_LOCAL, 2).push_var(PROC_LOCAL, 1).op(op::ADD_INTEGER).assign(PROC_LOCAL, 1);
    c.bind(done).op(op::PROCEDURE_RETURN);
  }

  // An INTEGER variable to read or assign: a local of the procedure or a global.
  std::pair<uint8_t, uint16_t> variable(bool in_procedure) {
    if (in_procedure && chance(70)) return {PROC_LOCAL, uint16_t(1 + pick(3))};
    return {GLOBAL, names_.integers[size_t(pick(int(names_.integers.size())))]};
  }
  void push_operand(Code& c, bool in_procedure) {
    if (chance(50)) {
      c.push(edge());
    } else {
      auto [scope, index] = variable(in_procedure);
      c.push_var(scope, index);
    }
  }

  void statement(Code& c, int depth, bool in_procedure) {
    if (chance(25)) c.op(op::DEBUG).u16(1).u16(++line_);  // names the line in a traceback
    int kind = pick(in_procedure ? 3 : (depth < 2 ? 9 : 7));
    switch (kind) {
      case 0: arithmetic(c, in_procedure); break;
      case 1: arithmetic(c, in_procedure); break;
      case 2: branch(c, depth, in_procedure); break;
      case 3: integer_element(c); break;
      case 4: real_element(c); break;
      case 5: concatenation(c); break;
      case 6: call(c); break;
      case 7: loop(c, depth, true); break;
      case 8: loop(c, depth, false); break;
    }
  }

  // z := x op y, op one of + - mod * (mod by 0 and by -1 included).
  void arithmetic(Code& c, bool in_procedure) {
    static constexpr uint8_t ops[] = {op::ADD_INTEGER, op::SUB_INTEGER, op::MOD, op::MUL_INTEGER};
    auto [scope, index] = variable(in_procedure);
    c.push_var(scope, index);
    push_operand(c, in_procedure);
    auto [target_scope, target] = chance(40) ? std::pair{scope, index} : variable(in_procedure);
    c.op(ops[pick(4)]).assign(target_scope, target);
  }

  void branch(Code& c, int depth, bool in_procedure) {
    static constexpr uint8_t compares[] = {op::EQ, op::NE, op::LT, op::LE, op::GT, op::GE};
    Label skip = c.label();
    auto [scope, index] = variable(in_procedure);
    c.push_var(scope, index);
    push_operand(c, in_procedure);
    c.op(compares[pick(6)]).u8(K_INTEGER).if_false(skip);
    statement(c, depth + 1, in_procedure);
    if (chance(50)) statement(c, depth + 1, in_procedure);
    c.bind(skip);
  }

  // k := some index (now and then past either end); then a[k] := a[k] +- y,
  // or a[k] := y.
  void set_index(Code& c) {
    int32_t k = chance(85) ? pick(ARRAY_SIZE) : (chance(50) ? -1 : ARRAY_SIZE + pick(2));
    c.push(k).assign(GLOBAL, names_.index);
  }
  void integer_element(Code& c) {
    set_index(c);
    uint16_t k = names_.index, a = names_.integer_array;
    if (chance(25)) {
      c.push_var(GLOBAL, k);
      push_operand(c, false);
      c.op(op::ASSIGN_ELEMENT).ref(GLOBAL, a);
      return;
    }
    c.push_var(GLOBAL, k).push_var(GLOBAL, k).op(op::PUSH_ELEMENT).ref(GLOBAL, a);
    push_operand(c, false);
    c.op(chance(50) ? op::ADD_INTEGER : op::SUB_INTEGER).op(op::ASSIGN_ELEMENT).ref(GLOBAL, a);
  }
  // ra[k] := ra[k] + y, or ra[j] := ra[k] with j the index before.
  void real_element(Code& c) {
    uint16_t k = names_.index, a = names_.real_array;
    if (chance(50)) {
      c.push(pick(ARRAY_SIZE));
      set_index(c);
      c.push_var(GLOBAL, k).op(op::PUSH_ELEMENT).ref(GLOBAL, a).op(op::ASSIGN_ELEMENT).ref(GLOBAL, a);
      return;
    }
    set_index(c);
    c.push_var(GLOBAL, k).push_var(GLOBAL, k).op(op::PUSH_ELEMENT).ref(GLOBAL, a);
    c.push_long(real_bits(float(pick(64)) / 4 - 8)).op(ADD_REAL).op(op::ASSIGN_ELEMENT).ref(GLOBAL, a);
  }

  // s := s + a or s := a + b: a string grows by a source's length at most.
  void concatenation(Code& c) {
    auto any = [&](const std::vector<uint16_t>& list) { return list[size_t(pick(int(list.size())))]; };
    uint16_t target = any(names_.strings);
    c.push_var(GLOBAL, chance(50) ? target : any(names_.sources));
    if (chance(25)) c.push_string("xy");
    else c.push_var(GLOBAL, any(names_.sources));
    c.op(op::CONCATENATE).assign(GLOBAL, target);
  }

  // z := p(x + y) or p(x - y): the argument is a pushed sum or difference;
  // now and then the argument a comes back too, or there is no argument.
  void call(Code& c) {
    auto integer = [&] { return names_.integers[size_t(pick(int(names_.integers.size())))]; };
    uint16_t x = chance(50) ? names_.index : integer();
    bool argument = chance(85);
    if (argument) c.push_var(GLOBAL, x).push(pick(4)).op(chance(50) ? op::ADD_INTEGER : op::SUB_INTEGER).push(0);
    c.op(op::PROCEDURE).ref(GLOBAL, names_.procedure).u8(argument ? 1 : 0);
    if (chance(80)) c.u8(1).ref(GLOBAL, integer()).u16(1);
    else c.u8(2).ref(GLOBAL, integer()).u16(1).ref(GLOBAL, integer()).u16(0);
  }

  // while n < m: body; n := n + 1 (tested at the top), or repeat body;
  // n := n + 1 until not n < m (tested at the bottom).
  void loop(Code& c, int depth, bool test_at_top) {
    uint16_t n = names_.counters[size_t(depth)];
    int32_t m = pick(5);
    Label top = c.label(), end = c.label();
    c.push(0).assign(GLOBAL, n).bind(top);
    if (test_at_top) c.push_var(GLOBAL, n).push(m).op(op::LT).u8(K_INTEGER).if_false(end);
    for (int k = 1 + pick(3); k > 0; --k) statement(c, depth + 1, false);
    c.push_var(GLOBAL, n).constant(1).op(op::ADD_INTEGER).assign(GLOBAL, n);
    if (test_at_top) c.jump(top);
    else c.push_var(GLOBAL, n).push(m).op(op::LT).u8(K_INTEGER).if_false(end).jump(top);
    c.bind(end);
  }

  yarl::YarlProgram& p_;
  std::mt19937 random_;
  Names names_;
  uint16_t line_ = 0;
};

// What a run leaves that a user could see: every generated variable, the
// error and its traceback.
std::string outcome(const Names& names) {
  std::string text;
  for (uint16_t index : names.all) {
    const ident_info& v = globals()[index];
    text += std::string(name_of(&v)) + "=";
    if (v.kind == K_STRING) {
      text += v.val.s != nullptr ? std::string("'").append(v.val.s).append("'") : "null";
    } else if (v.kind >= K_ARRAY) {
      text.append("[").append(std::to_string(v.word6)).append(" changed ").append(std::to_string(v.count)).append(":");
      for (uint32_t e = 0; e < v.word6; ++e) text.append(" ").append(std::to_string(v.val.a[e].u));
      text += "]";
    } else {
      text += std::to_string(v.val.i);
    }
    text += " ";
  }
  text += rterror ? "\nerror:" : "\nno error";
  const ident_info& traceback = globals()[66];
  for (uint32_t i = 0; rterror && i < traceback.word6; ++i) text += std::string("\n  ") + traceback.val.a[i].s;
  text += "\nslots left " + std::to_string(used_slots());
  return text;
}

// Loads the program with the option and runs its body twice.
std::vector<std::string> run_twice(const std::vector<uint8_t>& image, uint32_t begin, const Names& names,
                                   bool fused) {
  std::vector<uint8_t> copy = image;
  decode_tables(copy.data(), copy.size());
  preset_user_interface("", false, false, nullptr, nullptr, nullptr, interpreter_options{fused},
                        {.end_only_the_run = true});
  std::vector<std::string> outcomes;
  for (int turn = 0; turn < 2; ++turn) {
    interpret_code(&globals()[1], statement_code(begin), false);
    outcomes.push_back(outcome(names));
  }
  sp = sb - 1;
  cleanup_user_interface();
  return outcomes;
}

uint32_t first_seed() {
  if (const char* given = getenv("FUSED_FORMS_SEED")) return uint32_t(strtoul(given, nullptr, 10));
  return std::random_device{}();
}

TEST(FusedForms, GeneratedProgramsRunAlikeWithAndWithoutThem) {
  uint32_t first = first_seed();
  int errors = 0;
  for (int n = 0; n < PROGRAMS; ++n) {
    uint32_t seed = first + uint32_t(n);
    yarl::YarlProgram program = yarl::YarlProgram::standard();
    ProgramWriter writer(program, seed);
    uint32_t begin = writer.write();
    std::vector<uint8_t> image = program.bytes();
    std::vector<std::string> fused = run_twice(image, begin, writer.names(), true);
    std::vector<std::string> plain = run_twice(image, begin, writer.names(), false);
    for (size_t turn = 0; turn < fused.size(); ++turn) {
      ASSERT_EQ(fused[turn], plain[turn]) << "program of seed " << seed << " (FUSED_FORMS_SEED=" << seed
                                          << " repeats it first), run " << turn + 1;
    }
    errors += fused[0].find("\nerror:") != std::string::npos;
  }
  // The generator must reach both ends: runs that finish and runs that err.
  EXPECT_GT(errors, PROGRAMS / 20);
  EXPECT_LT(errors, PROGRAMS * 9 / 10);
}

// The option reaches the interpreter: with it off no form is ever made.
TEST(FusedForms, TheOptionOffMakesNoForm) {
  yarl::YarlProgram program = yarl::YarlProgram::standard();
  uint16_t i = program.add(GLOBAL, make_ident(K_INTEGER), "i");
  Code& c = program.code();
  Label top = c.label(), end = c.label();
  uint32_t begin = c.offset();
  c.bind(top).push_var(GLOBAL, i).push(5).op(op::LT).u8(K_INTEGER).if_false(end);
  c.push_var(GLOBAL, i).constant(1).op(op::ADD_INTEGER).assign(GLOBAL, i).jump(top);
  c.bind(end).release();
  std::vector<uint8_t> image = program.bytes();
  for (bool fused : {true, false}) {
    std::vector<uint8_t> copy = image;
    decode_tables(copy.data(), copy.size());
    preset_user_interface("", false, false, nullptr, nullptr, nullptr, interpreter_options{fused});
    interpret_code(&globals()[1], statement_code(begin), false);
    EXPECT_EQ(globals()[i].val.i, 5);
    EXPECT_EQ(fusion.count != 0, fused);
    cleanup_user_interface();
  }
}

// A call at the end of the statement code, cut off before its pair count,
// is left to the plain instruction: its return position lies past the table.
TEST(FusedForms, ACallCutOffBeforeItsPairCountIsNoSite) {
  yarl::YarlProgram program = yarl::YarlProgram::standard();
  uint16_t p = program.add(GLOBAL, make_ident(K_PROCEDURE), "p");
  Code& c = program.code();
  c.release();
  uint32_t whole = c.offset();
  c.op(op::PROCEDURE).ref(GLOBAL, p).u8(0).u8(0).release();
  uint32_t cut = c.offset();
  c.op(op::PROCEDURE).ref(GLOBAL, p).u8(0);
  std::vector<uint8_t> image = program.bytes();
  decode_tables(image.data(), image.size());
  preset_user_interface("", false, false, nullptr, nullptr, nullptr, interpreter_options{true});
  follow_statement_code();
  EXPECT_NE(fused_form_at(statement_code(whole)), nullptr);
  EXPECT_EQ(fused_form_at(statement_code(cut)), nullptr);
  cleanup_user_interface();
}

}  // namespace
