#include "tests/support/forms_program.h"

#include <algorithm>
#include <cstring>

#include "runtime/opcode_table.h"

namespace yarl {

namespace {

namespace code {
using namespace opcode;
constexpr uint8_t MARK = MARK_STACK, PUSH_SLICE = PUSH_ARRAY_SLICE;
}  // namespace code

constexpr uint16_t ARRAY_SIZE = 8;  // ia and ra always hold 8 elements
constexpr uint16_t WIDE_SIZE = 16;  // ib and rb take whole arrays and results

// The locals of p and of the procedures like it, and of q and the SUB_WINDOW.
namespace p_local {
constexpr uint16_t A = 0, V = 1, S = 2, R = 3, T = 4, U = 5, LOOP_0 = 6, LOOP_1 = 7, COUNT = 8;
}
namespace q_local {
constexpr uint16_t K = 0, W = 1, M = 2, COUNT = 3;
}
namespace sub_local {
constexpr uint16_t K = 0, V = 1, NAME = 2, MENU = 3;
}

// A name and a number; built by appending (GCC 12 warns falsely on "x" + string at -O3).
std::string numbered(const char* name, size_t n) {
  std::string text = name;
  text += std::to_string(n);
  return text;
}

uint32_t real_bits(float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  return u;
}

ident_info array_ident(uint8_t kind, uint16_t size) {
  ident_info a = make_ident(uint8_t(K_ARRAY + kind));
  a.word2 = size;
  return a;
}

}  // namespace

FormsWriter::FormsWriter(YarlProgram& p, uint32_t seed) : p_(p), random_(seed) {}

uint16_t FormsWriter::global(uint8_t kind, const std::string& name, uint16_t size) {
  ident_info id = kind >= K_ARRAY ? array_ident(uint8_t(kind - K_ARRAY), size) : make_ident(kind);
  uint16_t index = p_.add(GLOBAL, id, name);
  all_.push_back(index);
  return index;
}

void FormsWriter::declare(const FormsOptions& options) {
  elements_ = options.elements;
  jumps_ = options.jumps;
  Code& init = p_.initial_code();
  for (int k = 0; k < 6; ++k) {
    integers_.push_back(global(K_INTEGER, numbered("i", size_t(k))));
    init.push(pick(2000) - 1000).assign(GLOBAL, integers_.back());
  }
  for (int k = 0; k < 2; ++k) counters_.push_back(global(K_INTEGER, numbered("n", size_t(k))));
  for (int k = 0; k < 2; ++k) {
    reals_.push_back(global(K_REAL, numbered("x", size_t(k))));
    init.push_long(real_bits(float(pick(64)) / 4)).assign(GLOBAL, reals_.back());
  }
  for (int k = 0; k < 4; ++k) {
    std::vector<uint16_t>& list = k < 2 ? strings_ : sources_;
    list.push_back(global(K_STRING, numbered("s", size_t(k))));
    init.push_string(std::string(size_t(pick(4)), char('a' + k))).assign(GLOBAL, list.back());
  }
  ia_ = global(K_ARRAY + K_INTEGER, "ia", ARRAY_SIZE);
  ib_ = global(K_ARRAY + K_INTEGER, "ib", WIDE_SIZE);
  ra_ = global(K_ARRAY + K_REAL, "ra", ARRAY_SIZE);
  rb_ = global(K_ARRAY + K_REAL, "rb", WIDE_SIZE);
  sa_ = global(K_ARRAY + K_STRING, "sa", 4);
  picture_ = global(K_PICTURE, "picture");
  copy_ = global(K_PICTURE, "copy");
  out_ = global(K_INTEGER, "out");
  in_ = global(K_INTEGER, "in");
  status_ = global(K_INTEGER, "status");
  for (int k = 0; k < ARRAY_SIZE; ++k) init.push(pick(200) - 100);
  init.op(code::ASSIGN_ARRAY).ref(GLOBAL, ia_);
  for (int k = 0; k < ARRAY_SIZE; ++k) init.push_long(real_bits(float(pick(2000) - 1000) / 8));
  init.op(code::ASSIGN_ARRAY).ref(GLOBAL, ra_);
  init.push_string("one").push_string("two").op(code::ASSIGN_ARRAY).ref(GLOBAL, sa_);
  // Its header's bytes are below 32: no STRING the programs make starts so.
  init.push_picture(0x01020304, 1, 1, {1, 2, 3, 255}).assign(GLOBAL, picture_);

  // q(k, w): m := k + SIZE w and a few statements; now and then it
  // registers a when-changed list of its own.
  ident_info q = make_ident(K_PROCEDURE);
  q.word6 = q_local::COUNT;
  q.count = p_.next_index(PROC_LOCAL);
  p_.add(PROC_LOCAL, make_ident(K_INTEGER), "k");
  p_.add(PROC_LOCAL, array_ident(K_INTEGER, ARRAY_SIZE), "w");
  p_.add(PROC_LOCAL, make_ident(K_INTEGER), "m");
  q.val.u = p_.code().offset();
  q_proc_ = p_.add(GLOBAL, q, "q");
  Code& c = p_.code();
  c.push_var(PROC_LOCAL, q_local::K).op(code::SIZE).ref(PROC_LOCAL, q_local::W).op(code::ADD_INTEGER);
  c.assign(PROC_LOCAL, q_local::M);
  for (int n = 1 + pick(3); n > 0; --n) statement(c, IN_Q, 1);
  if (chance(50) && jumps_) when_changed(c, IN_Q);
  c.op(code::PROCEDURE_RETURN);

  // p(a, v, s, r) with locals t, u and two loop counters.
  ident_info proc = make_ident(K_PROCEDURE);
  proc.word6 = p_local::COUNT;
  proc.count = p_.next_index(PROC_LOCAL);
  p_.add(PROC_LOCAL, make_ident(K_INTEGER), "a");
  p_.add(PROC_LOCAL, array_ident(K_INTEGER, ARRAY_SIZE), "v");
  p_.add(PROC_LOCAL, make_ident(K_STRING), "s");
  p_.add(PROC_LOCAL, array_ident(K_REAL, ARRAY_SIZE), "r");
  for (const char* name : {"t", "u", "c0", "c1"}) p_.add(PROC_LOCAL, make_ident(K_INTEGER), name);
  p_proc_ = p_.add(GLOBAL, proc, "p");
  procedures_.push_back(p_proc_);
  write_p_body(p_proc_, 2 + pick(4));
}

void FormsWriter::write_p_body(uint32_t procedure_global, int n) {
  Code& c = p_.code();
  p_.ident(GLOBAL, uint16_t(procedure_global)).val.u = c.offset();
  c.push_var(PROC_LOCAL, p_local::A).assign(PROC_LOCAL, p_local::T);
  for (; n > 0; --n) statement(c, IN_P, 0);
  call_q(c, IN_P);
  c.op(code::PROCEDURE_RETURN);
}

uint16_t FormsWriter::add_procedure(int n) {
  ident_info proc = p_.ident(GLOBAL, p_proc_);  // the same locals
  uint16_t index = p_.add(GLOBAL, proc, numbered("p", procedures_.size()));
  procedures_.push_back(index);
  write_p_body(index, n);
  return index;
}

void FormsWriter::statements(Code& c, int n) {
  for (; n > 0; --n) statement(c, TOP, 0);
}

void FormsWriter::open_streams(Code& c, const FormsOptions& options) {
  c.push_string(options.write_path).push(uint8_t('w')).op(code::OPEN).assign(GLOBAL, out_);
  c.push_string(options.read_path).push(uint8_t('r')).op(code::OPEN).assign(GLOBAL, in_);
}

void FormsWriter::close_streams(Code& c) {
  c.push_var(GLOBAL, out_).op(code::CLOSE);
  c.push_var(GLOBAL, in_).op(code::CLOSE);
}

void FormsWriter::statement(Code& c, Scope scope, int depth) {
  if (chance(20)) c.op(code::DEBUG).u16(1).u16(uint16_t(1 + pick(500)));
  bool top = scope == TOP, in_p = scope == IN_P;
  int kinds = top || in_p ? 14 : 8;
  switch (pick(kinds)) {
    case 0:
    case 1: arithmetic(c, scope); break;
    case 2: real_arithmetic(c); break;
    case 3: concatenation(c); break;
    case 4: element(c, scope); break;
    case 5:
      if (jumps_) choice_expression(c, scope);
      else arithmetic(c, scope);
      break;
    case 6: array_assignment(c); break;
    case 7:
      if (depth < 2 && jumps_) branch(c, scope, depth);
      else arithmetic(c, scope);
      break;
    case 8: write_statement(c, scope); break;
    case 9: read_statement(c); break;
    case 10:
      if (depth < 2 && jumps_) loop(c, scope, depth);
      else arithmetic(c, scope);
      break;
    case 11:
      if (top) call_p(c, scope);
      else call_q(c, scope);
      break;
    case 12:
      if (top && when_lists_ < 2 && jumps_) when_changed(c, scope);
      else call_q(c, scope);
      break;
    case 13: call_q(c, scope); break;
  }
}

std::pair<uint8_t, uint16_t> FormsWriter::integer_variable(Scope scope) {
  static constexpr uint16_t p_integers[] = {p_local::A, p_local::T, p_local::U};
  if (scope == IN_P && chance(60)) return {PROC_LOCAL, p_integers[pick(3)]};
  if (scope == IN_Q && chance(60)) return {PROC_LOCAL, chance(50) ? q_local::K : q_local::M};
  if (scope == IN_SUB && chance(50)) return {WINDOW_LOCAL, sub_local::K};
  return {GLOBAL, any(integers_)};
}

void FormsWriter::integer_operand(Code& c, Scope scope) {
  switch (pick(4)) {
    case 0: c.push(pick(3) == 0 ? -pick(70000) : pick(300)); break;
    case 1: c.push(pick(ARRAY_SIZE)).op(code::PUSH_ELEMENT).ref(GLOBAL, ia_); break;
    default: {
      auto [s, index] = integer_variable(scope);
      c.push_var(s, index);
    }
  }
}

void FormsWriter::integer_expression(Code& c, Scope scope) {
  static constexpr uint8_t ops[] = {code::ADD_INTEGER, code::SUB_INTEGER, code::MUL_INTEGER};
  integer_operand(c, scope);
  for (int n = pick(3); n > 0; --n) {
    integer_operand(c, scope);
    c.op(ops[pick(3)]);
  }
}

void FormsWriter::arithmetic(Code& c, Scope scope) {
  integer_expression(c, scope);
  auto [s, index] = integer_variable(scope);
  c.assign(s, index);
}

// x := y op c, or ra[k] := ra[j] op c.
void FormsWriter::real_arithmetic(Code& c) {
  bool to_element = chance(40);
  if (to_element) c.push(pick(ARRAY_SIZE));
  if (chance(50)) c.push_var(GLOBAL, any(reals_));
  else c.push(pick(ARRAY_SIZE)).op(code::PUSH_ELEMENT).ref(GLOBAL, ra_);
  c.push_long(real_bits(float(pick(16)) / 4)).op(chance(50) ? code::ADD_REAL : code::MUL_REAL);
  if (to_element) c.op(code::ASSIGN_ELEMENT).ref(GLOBAL, ra_);
  else c.assign(GLOBAL, any(reals_));
}

void FormsWriter::concatenation(Code& c) {
  uint16_t target = any(strings_);
  c.push_var(GLOBAL, any(sources_));
  if (chance(30)) c.push_string("xy");
  else c.push_var(GLOBAL, any(sources_));
  c.op(code::CONCATENATE).assign(GLOBAL, target);
}

// ia[k] := expression, with k inside the array.
void FormsWriter::element(Code& c, Scope scope) {
  c.push(pick(ARRAY_SIZE));
  integer_expression(c, scope);
  c.op(code::ASSIGN_ELEMENT).ref(GLOBAL, ia_);
}

// ib := [x, y, ...] or ib := ia; rb := ra; or a PICTURE copied or made.
void FormsWriter::array_assignment(Code& c) {
  switch (pick(4)) {
    case 3:
      if (chance(50)) c.push_var(GLOBAL, picture_);
      else c.push_picture(0x01020304, 2, 1, {9, 9, 9, 255, 0, 0, 0, 255});
      c.assign(GLOBAL, copy_);
      break;
    case 0:
      for (int n = 1 + pick(WIDE_SIZE - 1); n > 0; --n) c.push(pick(100));
      c.op(code::ASSIGN_ARRAY).ref(GLOBAL, ib_);
      break;
    case 1: c.op(code::PUSH_ARRAY).ref(GLOBAL, ia_).op(code::ASSIGN_ARRAY).ref(GLOBAL, ib_); break;
    default: c.op(code::PUSH_ARRAY).ref(GLOBAL, ra_).op(code::ASSIGN_ARRAY).ref(GLOBAL, rb_); break;
  }
}

void FormsWriter::branch(Code& c, Scope scope, int depth) {
  Label other = c.label(), end = c.label();
  integer_operand(c, scope);
  integer_operand(c, scope);
  c.op(uint8_t(code::EQ + pick(6))).u8(K_INTEGER).if_false(other);
  statement(c, scope, depth + 1);
  if (chance(50)) {
    c.jump(end).bind(other);
    statement(c, scope, depth + 1);
    c.bind(end);
  } else {
    c.bind(other);
  }
}

// z := x + (if c then y else w): the branches meet with a value each on the stack.
void FormsWriter::choice_expression(Code& c, Scope scope) {
  Label other = c.label(), end = c.label();
  integer_operand(c, scope);
  integer_operand(c, scope);
  integer_operand(c, scope);
  c.op(uint8_t(code::EQ + pick(6))).u8(K_INTEGER).if_false(other);
  integer_operand(c, scope);
  c.jump(end).bind(other);
  integer_operand(c, scope);
  c.bind(end).op(code::ADD_INTEGER);
  auto [s, index] = integer_variable(scope);
  c.assign(s, index);
}

// n := 0; while n < m: body; n := n + 1 (the counter of its scope and depth).
void FormsWriter::loop(Code& c, Scope scope, int depth) {
  uint8_t s = scope == IN_P ? PROC_LOCAL : GLOBAL;
  uint16_t n = scope == IN_P ? uint16_t(p_local::LOOP_0 + depth) : counters_[size_t(depth)];
  Label top = c.label(), end = c.label();
  c.push(0).assign(s, n).bind(top);
  c.push_var(s, n).push(pick(4)).op(code::LT).u8(K_INTEGER).if_false(end);
  for (int k = 1 + pick(2); k > 0; --k) statement(c, scope, depth + 1);
  c.push_var(s, n).constant(1).op(code::ADD_INTEGER).assign(s, n).jump(top);
  c.bind(end);
}

// An INTEGER array for local `local` of the callee: whole, as a slice, or as
// its elements; then its count, then the local number.
void FormsWriter::integer_array_argument(Code& c, Scope scope, uint16_t local, int form) {
  switch (form >= 0 ? form : pick(elements_ ? 5 : 3)) {
    case 0:  // whole, counted since a mark
      if (scope == IN_P && chance(50)) c.op(code::MARK).op(code::PUSH_ARRAY).ref(PROC_LOCAL, p_local::V);
      else c.op(code::MARK).op(code::PUSH_ARRAY).ref(GLOBAL, ia_);
      c.op(code::PUSH_LEN);
      break;
    case 1:  // whole, counted by its size
      c.op(code::PUSH_ARRAY).ref(GLOBAL, ia_).op(code::SIZE).ref(GLOBAL, ia_);
      break;
    case 2: {  // a slice
      int first = pick(ARRAY_SIZE);
      int last = first - 1 + pick(ARRAY_SIZE - first + 1);
      c.op(code::MARK).push(first).push(last).op(code::PUSH_SLICE).ref(GLOBAL, ia_).op(code::PUSH_LEN);
      break;
    }
    default: {  // its elements, then their count as a constant
      int n = form >= 0 ? 1 + pick(ARRAY_SIZE) : pick(ARRAY_SIZE + 1);
      for (int k = 0; k < n; ++k) integer_operand(c, scope);
      c.push(n);
      break;
    }
  }
  c.push(local);
}

// p(...) with a random choice of its parameters in a random order, each in
// one of its forms, and results into globals.
void FormsWriter::call_p(Code& c, Scope scope, int form) {
  std::vector<uint16_t> given;
  for (uint16_t local : {p_local::A, p_local::V, p_local::S, p_local::R})
    if (form >= 0 || chance(70)) given.push_back(local);
  std::shuffle(given.begin(), given.end(), random_);
  for (uint16_t local : given) {
    switch (local) {
      case p_local::A:
        integer_expression(c, scope);
        c.push(local);
        break;
      case p_local::V: integer_array_argument(c, scope, local, form); break;
      case p_local::S:
        if (chance(50)) c.push_var(GLOBAL, any(sources_));
        else c.push_string("arg");
        c.push(local);
        break;
      default:
        if (form >= 0 ? form % 2 == 0 : !elements_ || chance(40)) {
          c.op(code::MARK).op(code::PUSH_ARRAY).ref(GLOBAL, ra_).op(code::PUSH_LEN);
        } else {
          int n = pick(ARRAY_SIZE + 1);
          for (int k = 0; k < n; ++k) c.push_long(real_bits(float(k) / 2));
          c.push(n);
        }
        c.push(local);
        break;
    }
  }
  c.op(code::PROCEDURE).ref(GLOBAL, procedures_[size_t(pick(int(procedures_.size())))]).u8(uint8_t(given.size()));
  std::vector<std::pair<uint16_t, uint16_t>> pairs;  // (global, local)
  bool all = form >= 0;
  if (all || chance(70)) pairs.push_back({any(integers_), chance(50) ? p_local::T : p_local::A});
  if (all || chance(50)) pairs.push_back({ib_, p_local::V});
  // A STRING local not given has no text to give back.
  bool text_given = std::find(given.begin(), given.end(), p_local::S) != given.end();
  if (text_given && (all || chance(60))) pairs.push_back({any(strings_), p_local::S});
  if (all || chance(40)) pairs.push_back({rb_, p_local::R});
  c.u8(uint8_t(pairs.size()));
  for (auto [variable, local] : pairs) c.ref(GLOBAL, variable).u16(local);
}

void FormsWriter::every_call_form(Code& c) {
  for (int form = 0; form < 4; ++form) {
    call_p(c, TOP, form);
    call_q(c, TOP, form);
  }
}

// q(k, w) from the top level, from p (results into p's locals) or from q's like.
void FormsWriter::call_q(Code& c, Scope scope, int form) {
  if (scope == IN_Q || scope == IN_LIST || scope == IN_SUB) {
    arithmetic(c, scope);  // no recursion, no calls where the owner of q's list would change
    return;
  }
  int given = form >= 0 ? 2 : pick(3);
  bool array_first = chance(50);
  for (int k = 0; k < given; ++k) {
    bool array = (k == 0) == array_first;
    if (array) {
      integer_array_argument(c, scope, q_local::W, form);
    } else {
      integer_expression(c, scope);
      c.push(q_local::K);
    }
  }
  c.op(code::PROCEDURE).ref(GLOBAL, q_proc_).u8(uint8_t(given));
  if (scope == IN_P && chance(70)) {
    c.u8(2).ref(PROC_LOCAL, p_local::U).u16(q_local::M).ref(PROC_LOCAL, p_local::V).u16(q_local::W);
  } else if (chance(70)) {
    c.u8(1).ref(GLOBAL, any(integers_)).u16(q_local::M);
  } else {
    c.u8(0);
  }
}

// WRITE of 1 to 8 values of every kind, arrays whole, sliced and constructed.
void FormsWriter::write_statement(Code& c, Scope scope) {
  if (scope != TOP && scope != IN_P) return arithmetic(c, scope);
  c.push_var(GLOBAL, out_).op(code::SET_STREAM);
  for (int n = 1 + pick(8); n > 0; --n) {
    switch (pick(8)) {
      case 0: integer_expression(c, scope); c.op(code::WRITE).u8(K_INTEGER); break;
      case 1: c.push_var(GLOBAL, any(reals_)).op(code::WRITE).u8(K_REAL); break;
      case 2: c.push_var(GLOBAL, any(strings_)).op(code::WRITE).u8(K_STRING); break;
      case 3:
        integer_operand(c, scope);
        integer_operand(c, scope);
        c.op(code::NE).u8(K_INTEGER).op(code::WRITE).u8(K_BOOLEAN);
        break;
      case 4: c.push('a' + pick(26)).op(code::WRITE).u8(K_CHARACTER); break;
      case 5: c.op(code::PUSH_ARRAY).ref(GLOBAL, chance(50) ? ia_ : ib_).op(code::WRITE).u8(K_ARRAY + K_INTEGER); break;
      case 6: {
        int first = pick(ARRAY_SIZE);
        c.push(first).push(first + pick(ARRAY_SIZE - first)).op(code::PUSH_SLICE).ref(GLOBAL, ra_);
        c.op(code::WRITE).u8(K_ARRAY + K_REAL);
        break;
      }
      default:
        for (int k = pick(4); k > 0; --k) c.push_string(std::string(size_t(k), 'w'));
        c.op(code::WRITE).u8(K_ARRAY + K_STRING);
        break;
    }
  }
  c.op(code::CHECK_STREAM).assign(GLOBAL, status_);
}

// READ of 1 to 6 variables, now and then the last an open array.
void FormsWriter::read_statement(Code& c) {
  c.push_var(GLOBAL, in_);
  std::vector<uint16_t> variables;
  for (int n = 1 + pick(5); n > 0; --n) {
    switch (pick(4)) {
      case 0: variables.push_back(any(integers_)); break;
      case 1: variables.push_back(any(reals_)); break;
      case 2: variables.push_back(any(strings_)); break;
      default: variables.push_back(ib_); break;
    }
  }
  bool open = chance(40);
  if (open) {
    variables.push_back(chance(50) ? ib_ : rb_);
    c.push(pick(WIDE_SIZE + 4));
  }
  uint8_t count = open ? uint8_t(127 + variables.size()) : uint8_t(variables.size() - 1);
  c.op(code::READ).u8(count);
  for (uint16_t v : variables) c.ref(GLOBAL, v);
  c.assign(GLOBAL, status_);
}

// A list watching one of the INTEGERs (each watched from one place), of one
// or two statements over globals; now and then removed again.
void FormsWriter::when_changed(Code& c, Scope scope) {
  uint16_t watched = integers_[size_t(when_lists_ + (scope == IN_Q ? 4 : 0)) % integers_.size()];
  if (scope == TOP) ++when_lists_;
  Label after = c.label();
  c.op(code::WHEN_CHANGED).ref(GLOBAL, watched).target(after);
  for (int n = 1 + pick(2); n > 0; --n) statement(c, IN_LIST, 2);
  c.release().bind(after);
  if (scope == TOP && chance(20)) c.op(code::END_WHEN).ref(GLOBAL, watched);
}

void FormsWriter::add_sub_window_call(FormsProgram& out) {
  // The SUB_WINDOW: locals k, v, name and its MENU of one button, which
  // works on them and returns.
  menu_item back = text_button(p_, "Back");
  Code& c = p_.code();
  for (int n = 1 + pick(3); n > 0; --n) statement(c, IN_SUB, 2);
  c.push_var(WINDOW_LOCAL, sub_local::K).constant(1).op(code::ADD_INTEGER).assign(WINDOW_LOCAL, sub_local::K);
  c.op(op::RETURN);
  out.return_action = back.action_offset;
  ident_info menu = make_ident(K_MENU);
  menu.word6 = 1;
  menu.count = p_.add_item(back);
  menu.code_offset = p_.add_list({});
  ident_info s = make_ident(K_SUB_WINDOW);
  s.word6 = 4;
  s.word2 = 1 << 12;
  s.word8 = sub_local::MENU;
  s.count = p_.next_index(WINDOW_LOCAL);
  p_.add(WINDOW_LOCAL, make_ident(K_INTEGER), "k");
  p_.add(WINDOW_LOCAL, array_ident(K_INTEGER, ARRAY_SIZE), "v");
  p_.add(WINDOW_LOCAL, make_ident(K_STRING), "name");
  p_.add(WINDOW_LOCAL, menu, "menu");
  out.sub_window = p_.add(GLOBAL, s, "sub");

  // The caller: its button gives the arguments in every form, calls, and
  // goes on with the results after the return.
  menu_item call = text_button(p_, "Call");
  std::vector<uint16_t> given;
  for (uint16_t local : {sub_local::K, sub_local::V, sub_local::NAME})
    if (chance(80)) given.push_back(local);
  std::shuffle(given.begin(), given.end(), random_);
  for (uint16_t local : given) {
    if (local == sub_local::V) {
      integer_array_argument(c, TOP, local);
    } else if (local == sub_local::K) {
      integer_expression(c, TOP);
      c.push(local);
    } else {
      c.push_string("name").push(local);
    }
  }
  c.op(code::SUB_WINDOW).ref(GLOBAL, out.sub_window).u8(uint8_t(given.size()));
  bool text_given = std::find(given.begin(), given.end(), sub_local::NAME) != given.end();
  c.u8(text_given ? 3 : 2).ref(GLOBAL, any(integers_)).u16(sub_local::K).ref(GLOBAL, ib_).u16(sub_local::V);
  if (text_given) c.ref(GLOBAL, any(strings_)).u16(sub_local::NAME);
  for (int n = 1 + pick(2); n > 0; --n) statement(c, IN_LIST, 2);  // globals only: the caller has no locals
  c.release();
  out.call_action = call.action_offset;
  out.caller = add_menu_window(p_, "caller", {call}, {}, 0);
  p_.ident(GLOBAL, out.caller).flags1 = 0;  // not shown: the test starts its action
}

FormsProgram forms_program(uint32_t seed, const FormsOptions& options) {
  FormsProgram out;
  out.p.code().release();  // a release for offset 1
  FormsWriter w(out.p, seed);
  w.declare(options);
  Code& init = out.p.initial_code();
  w.open_streams(init, options);
  Code& c = out.p.code();
  uint32_t body = c.offset();
  if (seed % 4 == 0) w.every_call_form(c);
  w.statements(c, options.statements);
  w.close_streams(c);
  c.release();
  init.op(op::JUMP).u32(body);
  if (options.sub_window) w.add_sub_window_call(out);
  return out;
}

}  // namespace yarl
