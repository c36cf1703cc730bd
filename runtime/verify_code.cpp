#include "runtime/verify_code.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "runtime/gui3d_table.h"
#include "runtime/interpreter.h"
#include "runtime/opcodes.h"
#include "runtime/tables.h"
#include "runtime/widget_builders.h"

// Each place where the server starts code is walked on its own, every path
// of it, with what the code has surely put on the operand stack: the least
// number of slots, and the class (word, STRING, PICTURE) of the top ones. The
// walk refuses what every run reaching it would fail on: an opcode with no
// handler, operands past the end of the table, a jump outside the statement
// code, overlapping instructions, a reference past its table or to an
// identifier of a kind the instruction cannot take, a pop of more than the
// code pushed, a value of a class the instruction cannot take, statements
// that end with values left, a widget's code that leaves other values than
// its item announces, a WRITE value with no WRITE statement open. What only
// the run can know (a count on the stack, the depth after an array push, the
// locals behind a context switch) stays with the run's own checks.

namespace {

// How an instruction changes the operand stack.
enum stack_rule : uint8_t {
  FIXED,  // takes `pops` slots, leaves `pushes`
  GROWS,  // takes `pops` slots, leaves `pushes` or more
  WHOLE,  // takes every slot down to the base, leaves `pushes`
  LOOSE,  // takes a number that only the run knows
};

// Where a run goes after an instruction.
enum flow : uint8_t {
  NEXT,
  BRANCH,       // on after it, or to its target
  JUMP,         // to its target
  END,          // the run ends
  WHEN,         // to its target; the list after it is code of its own
  SUSPENDS,     // the run ends; a later run goes on after it
  MAY_SUSPEND,  // on after it, or the run ends and a later one goes on there
};

// Operands, in order: b a byte, h 16 bits, w 32 bits, t a jump target in the
// statement code, s and S a string of 8- and 16-bit length, P a picture;
// references: r any identifier, x a variable, v a scalar variable, a an
// array, V a variable or a window, M a MENU, W a window, B a SUB_WINDOW,
// n a window by number (13 the context); N a count and that many variables.
// Instructions whose operands or stack depend on an operand's value are
// worked out in `verifier::shaping_operands`, as are calls and SUB_WINDOW calls.
struct shape {
  const char* operands;
  int8_t pops, pushes;
  stack_rule stack;
  flow next;
};

constexpr shape UNKNOWN_OP{nullptr, 0, 0, FIXED, END};

struct shape_row {
  uint8_t op;
  shape s;
};

// clang-format off
constexpr shape_row SHAPES[] = {
    // Constants, variables, jumps and the end of code.
    {72, {"b", 0, 1, FIXED, NEXT}},     {100, {"h", 0, 1, FIXED, NEXT}},    {73, {"w", 0, 1, FIXED, NEXT}},
    {74, {"", 0, 1, FIXED, NEXT}},      {88, {"s", 0, 1, FIXED, NEXT}},     {87, {"S", 0, 1, FIXED, NEXT}},
    {129, {"P", 0, 1, FIXED, NEXT}},    {94, {"r", 0, 1, FIXED, NEXT}},     {22, {"v", 1, 0, FIXED, NEXT}},
    {57, {"a", 0, 0, GROWS, NEXT}},     {63, {"a", 1, 1, FIXED, NEXT}},     {69, {"a", 2, 0, GROWS, NEXT}},
    {15, {"a", 2, 0, FIXED, NEXT}},     {9, {"a", 0, 0, WHOLE, NEXT}},      {30, {"a", 0, 1, FIXED, NEXT}},
    {68, {"", 2, 1, FIXED, NEXT}},      {45, {"", 1, 0, LOOSE, NEXT}},      {198, {"", 0, 0, FIXED, NEXT}},
    {2, {"t", 1, 0, FIXED, BRANCH}},    {20, {"t", 0, 0, FIXED, JUMP}},     {107, {"", 0, 0, FIXED, END}},
    {21, {"", 1, 0, FIXED, END}},       {44, {"hh", 0, 0, FIXED, NEXT}},
    {158, {"r", 0, 0, FIXED, NEXT}},
    // Procedures, when-changed lists and SUB_WINDOW calls.
    {99, {"", 0, 0, LOOSE, NEXT}},      {41, {"", 0, 0, FIXED, END}},       {59, {"", 0, 0, FIXED, END}},
    {143, {"Vt", 0, 0, FIXED, WHEN}},   {86, {"V", 0, 0, FIXED, NEXT}},     {118, {"", 0, 0, LOOSE, SUSPENDS}},
    {195, {"B", 0, 0, FIXED, MAY_SUSPEND}},
    // Arithmetic, comparisons and conversions.
    {0, {"", 2, 1, FIXED, NEXT}},       {1, {"", 2, 1, FIXED, NEXT}},       {3, {"", 1, 1, FIXED, NEXT}},
    {4, {"", 2, 1, FIXED, NEXT}},       {5, {"b", 1, 1, FIXED, NEXT}},      {6, {"", 2, 1, FIXED, NEXT}},
    {8, {"b", 2, 0, LOOSE, NEXT}},      {10, {"bb", 0, 1, FIXED, NEXT}},    {11, {"bb", 0, 1, FIXED, NEXT}},
    {12, {"", 2, 1, FIXED, NEXT}},      {13, {"", 1, 1, FIXED, NEXT}},      {14, {"", 1, 1, FIXED, NEXT}},
    {18, {"", 2, 1, FIXED, NEXT}},      {29, {"", 1, 1, FIXED, NEXT}},      {31, {"", 1, 1, FIXED, NEXT}},
    {32, {"", 3, 1, FIXED, NEXT}},      {34, {"", 1, 1, FIXED, NEXT}},      {36, {"", 3, 1, FIXED, NEXT}},
    {37, {"bb", 3, 1, FIXED, NEXT}},    {40, {"", 2, 1, FIXED, NEXT}},      {43, {"", 2, 1, FIXED, NEXT}},
    {46, {"", 2, 1, FIXED, NEXT}},      {48, {"", 1, 1, FIXED, NEXT}},      {49, {"", 2, 1, FIXED, NEXT}},
    {51, {"", 0, 0, FIXED, NEXT}},      {53, {"", 2, 1, FIXED, NEXT}},      {54, {"", 1, 1, FIXED, NEXT}},
    {64, {"b", 1, 1, FIXED, NEXT}},     {75, {"", 1, 1, FIXED, NEXT}},      {95, {"", 1, 1, FIXED, NEXT}},
    {96, {"", 2, 1, FIXED, NEXT}},      {102, {"b", 0, 0, LOOSE, NEXT}},    {104, {"", 3, 1, FIXED, NEXT}},
    {108, {"", 0, 1, FIXED, NEXT}},     {119, {"", 0, 0, FIXED, NEXT}},     {120, {"b", 0, 0, LOOSE, NEXT}},
    {124, {"", 2, 1, FIXED, NEXT}},     {125, {"", 2, 1, FIXED, NEXT}},     {134, {"", 2, 1, FIXED, NEXT}},
    {152, {"", 2, 1, FIXED, NEXT}},     {207, {"", 2, 1, FIXED, NEXT}},     {208, {"", 2, 1, FIXED, NEXT}},
    {209, {"", 2, 1, FIXED, NEXT}},     {210, {"", 2, 1, FIXED, NEXT}},     {211, {"", 2, 1, FIXED, NEXT}},
    {212, {"", 2, 1, FIXED, NEXT}},     {213, {"", 2, 1, FIXED, NEXT}},     {214, {"", 2, 1, FIXED, NEXT}},
    {215, {"", 2, 1, FIXED, NEXT}},     {216, {"b", 2, 1, FIXED, NEXT}},    {217, {"b", 2, 1, FIXED, NEXT}},
    {218, {"b", 2, 1, FIXED, NEXT}},    {219, {"b", 2, 1, FIXED, NEXT}},    {220, {"b", 2, 1, FIXED, NEXT}},
    {221, {"b", 2, 1, FIXED, NEXT}},
    // Streams, application values, processes and the partner.
    {27, {"", 2, 1, FIXED, NEXT}},      {28, {"", 0, 1, FIXED, NEXT}},      {35, {"", 1, 0, FIXED, NEXT}},
    {47, {"b", 0, 0, LOOSE, NEXT}},     {71, {"", 0, 1, FIXED, NEXT}},      {174, {"", 1, 0, FIXED, NEXT}},
    {110, {"", 0, 1, FIXED, NEXT}},     {115, {"", 0, 0, WHOLE, NEXT}},     {141, {"", 0, 0, WHOLE, NEXT}},
    {203, {"N", 0, 0, FIXED, SUSPENDS}}, {150, {"", 2, 1, FIXED, NEXT}},    {128, {"", 2, 1, FIXED, NEXT}},
    {151, {"b", 0, 0, WHOLE, NEXT}},    {19, {"", 0, 0, FIXED, NEXT}},      {70, {"", 2, 0, FIXED, NEXT}},
    {109, {"", 0, 0, FIXED, NEXT}},     {182, {"", 1, 0, FIXED, NEXT}},
    // Files, pictures and colours.
    {77, {"", 3, 1, FIXED, NEXT}},      {78, {"rr", 1, 1, FIXED, NEXT}},    {81, {"b", 2, 1, FIXED, NEXT}},
    {111, {"rr", 1, 1, FIXED, NEXT}},   {116, {"", 0, 1, LOOSE, NEXT}},     {139, {"", 0, 3, LOOSE, NEXT}},
    {145, {"bb", 1, 0, FIXED, NEXT}},   {155, {"", 1, 1, FIXED, NEXT}},     {157, {"", 2, 1, FIXED, NEXT}},
    {161, {"rrrrrrrrrrrrrrrr", 1, 1, FIXED, NEXT}},                          {162, {"rrrr", 1, 1, FIXED, NEXT}},
    {164, {"", 0, 1, LOOSE, NEXT}},     {165, {"", 5, 1, FIXED, NEXT}},     {166, {"", 7, 1, FIXED, NEXT}},
    {188, {"rrr", 3, 0, FIXED, NEXT}},  {189, {"rrr", 3, 0, FIXED, NEXT}},  {148, {"", 1, 0, FIXED, NEXT}},
    {177, {"r", 2, 0, FIXED, NEXT}},
    // Windows.
    {25, {"W", 0, 0, FIXED, NEXT}},     {26, {"M", 1, 0, FIXED, NEXT}},     {56, {"n", 0, 1, FIXED, NEXT}},
    {58, {"", 0, 0, FIXED, NEXT}},      {61, {"n", 0, 1, FIXED, NEXT}},     {62, {"n", 0, 1, FIXED, NEXT}},
    {76, {"n", 0, 1, FIXED, NEXT}},     {84, {"n", 0, 1, FIXED, NEXT}},     {89, {"n", 0, 1, FIXED, NEXT}},
    {90, {"n", 0, 1, FIXED, NEXT}},     {93, {"", 0, 1, FIXED, NEXT}},      {112, {"", 0, 1, FIXED, NEXT}},
    {123, {"", 0, 1, FIXED, NEXT}},     {131, {"W", 0, 1, FIXED, NEXT}},    {132, {"n", 0, 1, FIXED, NEXT}},
    {137, {"n", 0, 1, FIXED, NEXT}},    {146, {"", 0, 4, FIXED, NEXT}},     {172, {"n", 0, 1, FIXED, NEXT}},
    {196, {"rb", 1, 0, FIXED, NEXT}},
    // Views, coordinates and graphics input.
    {16, {"", 0, 3, FIXED, NEXT}},      {17, {"", 0, 3, FIXED, NEXT}},      {33, {"", 0, 1, FIXED, NEXT}},
    {38, {"", 0, 1, FIXED, NEXT}},      {50, {"", 0, 1, FIXED, NEXT}},      {60, {"", 0, 3, FIXED, NEXT}},
    {66, {"", 0, 1, FIXED, NEXT}},      {67, {"", 0, 1, FIXED, NEXT}},      {105, {"", 2, 6, FIXED, NEXT}},
    {106, {"", 0, 3, FIXED, NEXT}},     {114, {"", 0, 1, FIXED, NEXT}},     {127, {"", 0, 4, FIXED, NEXT}},
    {130, {"", 2, 1, FIXED, NEXT}},     {135, {"", 0, 3, FIXED, NEXT}},     {138, {"rr", 3, 1, FIXED, NEXT}},
    {149, {"rr", 2, 1, FIXED, NEXT}},   {153, {"", 0, 1, FIXED, NEXT}},     {159, {"", 0, 6, FIXED, NEXT}},
    {170, {"", 0, 1, FIXED, NEXT}},     {171, {"", 0, 1, FIXED, NEXT}},     {185, {"", 0, 3, FIXED, NEXT}},
    {186, {"", 0, 1, FIXED, NEXT}},     {187, {"", 0, 1, FIXED, NEXT}},     {191, {"", 3, 0, FIXED, NEXT}},
    {193, {"", 0, 0, WHOLE, NEXT}},     {199, {"", 4, 0, FIXED, NEXT}},     {201, {"", 1, 0, FIXED, NEXT}},
    {202, {"", 1, 0, FIXED, NEXT}},     {204, {"b", 1, 0, FIXED, NEXT}},    {206, {"b", 1, 0, FIXED, NEXT}},
    {156, {"rrr", 2, 0, FIXED, MAY_SUSPEND}},   {163, {"rrrrr", 1, 0, FIXED, MAY_SUSPEND}},
    {176, {"rrrrr", 1, 0, FIXED, MAY_SUSPEND}}, {183, {"rrr", 2, 0, FIXED, MAY_SUSPEND}},
    {184, {"rrr", 3, 0, FIXED, MAY_SUSPEND}},   {85, {"", 0, 0, FIXED, MAY_SUSPEND}},
    {194, {"", 0, 0, FIXED, NEXT}},     {167, {"", 0, 0, LOOSE, NEXT}},     {190, {"b", 1, 0, FIXED, NEXT}},
    // Rendering state.
    {98, {"hr", 1, 0, FIXED, NEXT}},    {103, {"h", 0, 0, WHOLE, NEXT}},    {173, {"b", 2, 0, FIXED, NEXT}},
    {178, {"", 4, 0, FIXED, NEXT}},     {179, {"rr", 2, 0, FIXED, NEXT}},   {192, {"h", 0, 0, LOOSE, NEXT}},
    {160, {"rrrrrrrrrr", 0, 0, FIXED, NEXT}},                               {168, {"", 0, 0, WHOLE, NEXT}},
    {169, {"", 3, 0, FIXED, NEXT}},     {82, {"", 10, 0, FIXED, NEXT}},     {205, {"", 10, 0, FIXED, NEXT}},
    {52, {"bbhr", 0, 0, FIXED, NEXT}},  {200, {"", 4, 1, FIXED, NEXT}},
    {136, {"rrrrrrrrrrrrrrrrrrrrrrrr", 1, 0, FIXED, NEXT}},
    {142, {"", 0, 0, LOOSE, NEXT}},
};
// clang-format on

struct shape_table {
  shape by_op[256];
  constexpr shape_table() : by_op{} {
    for (shape& s : by_op) s = UNKNOWN_OP;
    for (const shape_row& row : SHAPES) by_op[row.op] = row.s;
    for (int op = opcode::CONSTANT_0; op < 256; ++op) by_op[op] = {"", 0, 1, FIXED, NEXT};
  }
};
constexpr shape_table TABLE;

// What a slot of the operand stack surely holds: a word (REAL, ANGLE,
// INTEGER, BOOLEAN, CHARACTER), a STRING, a PICTURE, or what only the run knows.
enum slot_class : uint8_t { ANY_SLOT, WORD_SLOT, STRING_SLOT, PICTURE_SLOT };
constexpr int TRACKED_SLOTS = 4;

slot_class class_of_kind(int kind) {
  return kind == K_STRING ? STRING_SLOT : kind == K_PICTURE ? PICTURE_SLOT : kind < K_STRING ? WORD_SLOT : ANY_SLOT;
}

// Whether a slot of class `c` can be taken as a value of class `wanted`.
bool fits(uint8_t c, slot_class wanted) { return c == ANY_SLOT || wanted == ANY_SLOT || c == wanted; }

// What the walk knows at an offset: the least number of slots on the operand
// stack that the code has surely pushed (or UNKNOWN_DEPTH) and whether that is
// the exact number, the classes of the top slots (top first), whether a WRITE
// statement is open and the depth its values stand on, whether the code has
// made another identifier its context, whose locals only the run knows, and
// whether a later run resumed it.
constexpr int32_t UNKNOWN_DEPTH = -1;
struct stack_state {
  int32_t depth = 0;
  int32_t write_depth = UNKNOWN_DEPTH;
  uint8_t top[TRACKED_SLOTS] = {};
  bool exact = true;
  bool writing = false;
  bool switched = false;
  bool resumed = false;
  bool operator==(const stack_state&) const = default;
};

int32_t least(int32_t a, int32_t b) {
  return a == UNKNOWN_DEPTH || b == UNKNOWN_DEPTH ? UNKNOWN_DEPTH : std::min(a, b);
}

stack_state merged(const stack_state& a, const stack_state& b) {
  stack_state m;
  m.depth = least(a.depth, b.depth);
  m.write_depth = least(a.write_depth, b.write_depth);
  for (int i = 0; i < TRACKED_SLOTS; ++i) m.top[i] = a.top[i] == b.top[i] ? a.top[i] : uint8_t(ANY_SLOT);
  m.exact = a.exact && b.exact && a.depth == b.depth;
  m.writing = a.writing && b.writing;
  m.switched = a.switched || b.switched;
  m.resumed = a.resumed || b.resumed;
  return m;
}

// Where one walk starts: the table and offset, the window whose locals
// selector 2 names and the procedure whose locals selector 1 names (0 and
// null where only the run knows), the offset the run stops at as if a
// release stood there (0 for none), whether the code leaves values for its
// caller (an item's code, a condition, an index) rather than ending on an
// empty stack as statements do, and the scalar widget item whose values it
// leaves (null for other code).
struct entry {
  int table;
  uint32_t offset;
  uint16_t window;
  const ident_info* procedure;
  uint32_t stop;
  bool values = false;
  const menu_item* item = nullptr;
};

enum byte_role : uint8_t { UNSEEN, START, INSIDE };

// How one instruction reads and changes the stack, once its operands are read.
struct instruction {
  int32_t pops, pushes;
  stack_rule stack;
  uint32_t target;                       // of a jump or a branch
  uint32_t next;                         // the offset after its operands
  const ident_info* variable = nullptr;  // its first reference, where the walk knows it
  int kind_byte = -1;                    // the kind or attribute operand that says what it takes
};

bool kind_fits(int kind, char need) {
  switch (need) {
    case 'x': return is_variable_kind(kind);
    case 'v': return kind < K_ARRAY;
    case 'a': return is_array_kind(kind);
    case 'V': return is_variable_kind(kind) || is_window_kind(kind);
    case 'M': return kind == K_MENU;
    case 'W': return is_window_kind(kind);
    case 'B': return kind == K_SUB_WINDOW;
    case 'p': return kind == K_PROCEDURE;
    default: return true;
  }
}

const ident_info* local_of(int table, uint32_t first, uint16_t index) {
  return &tables[table].as<ident_info>()[first + index];
}

// The operands of one instruction, read with the end of its table in view.
struct operand_reader {
  const uint8_t* pc;
  const uint8_t* end;
  bool has(size_t n) const { return size_t(end - pc) >= n; }
};

class verifier {
 public:
  verifier(inference_sink sink, void* data) : sink_(sink), sink_data_(data) {}
  bool run();

 private:
  bool collect_entries();
  bool walk(const entry& e);
  bool step(const entry& e, int table, uint32_t at);
  void reach(int table, uint32_t at, const stack_state& s);
  bool reference_ok(const entry& e, operand_reader& r, char need, const ident_info** found = nullptr);
  bool call_ok(const entry& e, operand_reader& r, uint32_t* arguments, const ident_info** callee);
  bool shaping_operands(const entry& e, uint8_t op, operand_reader& r, instruction& in, bool& laid_out);
  bool laid_out_operands(const entry& e, const char* layout, operand_reader& r, instruction& in);
  static bool apply_stack(uint8_t op, const instruction& in, stack_state& s);
  bool mark(int table, uint32_t from, uint32_t to);

  std::vector<entry> entries_;
  std::vector<uint32_t> when_lists_;  // when-changed lists already made entries
  std::vector<uint8_t> roles_[N_TABLES];
  // Per walk: the state each offset was reached with, and the offsets to decode.
  std::vector<stack_state> states_[N_TABLES];
  std::vector<uint8_t> seen_[N_TABLES];
  std::vector<std::pair<int, uint32_t>> touched_, work_;
  bool bad_target_ = false;
  bool locals_known_ = true;  // the walk knows whose locals selectors 1 and 2 name at this step
  bool judging_ = false;      // the walk is done: the step judges its instruction on the final state
  inference_sink sink_;
  void* sink_data_;
};

// A reference inside the code, naming an identifier inside its table where
// the walk knows the table, of a kind that fits.
bool verifier::reference_ok(const entry& e, operand_reader& r, char need, const ident_info** found) {
  if (!r.has(1) || (!(*r.pc & 0x20) && !r.has(2))) return false;
  ident_ref ref = read_ref(r.pc);
  if (need == 'n')  // a window by number, whatever the selector
    return ref.index == 13 || (ref.index < tables[T_GLOBALS].length && is_window_kind(globals()[ref.index].kind));
  const ident_info* id = nullptr;
  switch (ref.selector) {
    case 0:
      if (ref.index >= tables[T_GLOBALS].length) return false;
      id = &globals()[ref.index];
      break;
    case 1:
      if (e.procedure == nullptr || !locals_known_) return true;
      if (ref.index >= e.procedure->word6) return false;
      id = local_of(T_PROC_LOCALS, e.procedure->count, ref.index);
      break;
    case 2: {
      if (e.window == 0 || !locals_known_) return true;
      const ident_info& window = globals()[e.window];
      if (ref.index >= window.word6) return false;
      id = local_of(T_WINDOW_LOCALS, window.count, ref.index);
      break;
    }
    default:
      return false;
  }
  if (found != nullptr) *found = id;
  return kind_fits(id->kind, need);
}

// A procedure call: the procedure (a local of another window after selector
// 3), the argument count, then the result pairs its return reads.
bool verifier::call_ok(const entry& e, operand_reader& r, uint32_t* arguments, const ident_info** callee) {
  if (!r.has(1) || (!(*r.pc & 0x20) && !r.has(2))) return false;
  const uint8_t* at = r.pc;
  ident_ref ref = read_ref(r.pc);
  const ident_info* procedure = nullptr;
  if (ref.selector == 3) {
    const ident_info* window = nullptr;
    if (!reference_ok(e, r, 'W', &window)) return false;
    if (window != nullptr) {
      if (ref.index >= window->word6) return false;
      procedure = local_of(T_WINDOW_LOCALS, window->count, ref.index);
    }
  } else {
    r.pc = at;
    if (!reference_ok(e, r, 'p', &procedure)) return false;
  }
  if (procedure != nullptr && procedure->kind != K_PROCEDURE) return false;
  if (!r.has(1)) return false;
  *arguments = *r.pc++;
  if (procedure != nullptr && procedure->word6 == 0 && *arguments != 0) return false;
  *callee = procedure;
  return true;
}

bool verifier::mark(int table, uint32_t from, uint32_t to) {
  std::vector<uint8_t>& roles = roles_[table];
  if (roles[from] == INSIDE) return false;
  roles[from] = START;
  for (uint32_t i = from + 1; i < to; ++i) {
    if (roles[i] == START) return false;
    roles[i] = INSIDE;
  }
  return true;
}

void verifier::reach(int table, uint32_t at, const stack_state& s) {
  if (at >= tables[table].length) {
    bad_target_ = true;
    return;
  }
  if (!seen_[table][at]) {
    seen_[table][at] = 1;
    states_[table][at] = s;
    touched_.push_back({table, at});
    work_.push_back({table, at});
    return;
  }
  stack_state m = merged(states_[table][at], s);
  if (!(m == states_[table][at])) {
    states_[table][at] = m;
    work_.push_back({table, at});
  }
}

// Operands whose values shape the instruction's layout or its stack: true
// when the operands are valid; `laid_out` false when they are all read here.
bool verifier::shaping_operands(const entry& e, uint8_t op, operand_reader& r, instruction& in, bool& laid_out) {
  using namespace opcode;
  const uint8_t* pc = r.pc;
  switch (op) {
    case MAX:  // the count, then the kind
    case MIN:
      if (!r.has(2) || pc[0] == 0 || pc[1] > K_PICTURE) return false;
      in.pops = pc[0];
      in.kind_byte = pc[1];
      return true;
    case STRING_OP:  // to STRING from kinds 0 to 5, from STRING to kinds 7 to 11
      if (!r.has(1) || pc[0] == K_PICTURE || pc[0] >= 12) return false;
      in.kind_byte = pc[0];
      return true;
    case SET_WIN_ATTR: {  // the window, then the attribute
      operand_reader after_window = r;
      if (!reference_ok(e, after_window, 'r') || !after_window.has(1)) return false;
      static constexpr uint8_t ATTRIBUTES[] = {43, 56, 61, 62, 84, 89, 90, 132, 172};
      in.kind_byte = after_window.pc[0];
      return std::find(std::begin(ATTRIBUTES), std::end(ATTRIBUTES), in.kind_byte) != std::end(ATTRIBUTES);
    }
    case CHECK_RANGES:  // the kind, then the count; more than one value is the whole stack
      if (!r.has(2) || pc[1] == 0 || (pc[0] & 7) > 3 || pc[0] >= 12) return false;
      if (pc[1] > 1) in.stack = WHOLE, in.pushes = pc[1];
      return true;
    case SAVE_DF:  // to a process or to a file
      if (!r.has(1) || (pc[0] != K_INTEGER && pc[0] != K_STRING)) return false;
      in.kind_byte = pc[0];
      return true;
    case GL_SET_CLIPPLANE:  // enabled alone, or with origin and normal
      if (!r.has(1)) return false;
      in.pops = pc[0] == 0 ? 2 : 10;
      return true;
    case SET_DISPLAY_OPTION:  // options 1 to 28
      return r.has(2) && get_u16(pc) >= 1 && get_u16(pc) <= 28;
    case SET_GRAPH_ATTR:  // vectors take three values
    case CHANGE_GRAPH_ATTR:
      if (!r.has(1)) return false;
      if (pc[0] == 16 || pc[0] == 17 || pc[0] == 60 || pc[0] == 106 || pc[0] == 135 || pc[0] == 185) in.pops = 3;
      return true;
    default:
      if (op >= EQ && op <= NE) {  // comparisons of values of one kind
        if (!r.has(1) || pc[0] > K_PICTURE) return false;
        in.kind_byte = pc[0];
      }
      break;
  }
  laid_out = false;
  switch (op) {
    case READ: {  // up to 128 variables, the last an open array from count 128 on
      if (!r.has(1)) return false;
      uint8_t c = *r.pc++;
      uint32_t n = c < 128 ? c + 1u : c - 127u;
      for (uint32_t i = 0; i < n; ++i) {
        const ident_info* id = nullptr;
        if (!reference_ok(e, r, 'x', &id)) return false;
        if (c >= 128 && i == n - 1 && id != nullptr && !is_array_kind(id->kind)) return false;
      }
      in.pops = c < 128 ? 1 : 2;
      return true;
    }
    case SELECT_GEOMETRY: {  // its kind, a method from kind 3 on, the result
      if (!r.has(2)) return false;
      uint16_t kind = get_u16(r.pc);
      r.pc += 2;
      if (kind < 1 || kind > 5 || (kind >= 3 && !r.has(2))) return false;
      if (kind >= 3) r.pc += 2;
      return reference_ok(e, r, 'x');
    }
    case PROCEDURE:  // arguments of a value and a local number each, or more for an array
    case SUB_WINDOW: {
      uint32_t arguments = 0;
      const ident_info* callee = nullptr;
      if (op == PROCEDURE ? !call_ok(e, r, &arguments, &callee) : !reference_ok(e, r, 'B', &callee) || !r.has(1))
        return false;
      if (op == SUB_WINDOW) arguments = *r.pc++;
      in.pops = int32_t(2 * arguments);
      // The result pairs the return reads: a count, then a variable and the
      // callee's local it takes, of the variable's kind, each.
      if (!r.has(1)) return false;
      uint8_t pairs = *r.pc++;
      for (uint8_t i = 0; i < pairs; ++i) {
        const ident_info* variable = nullptr;
        if (!reference_ok(e, r, 'r', &variable) || !r.has(2)) return false;
        uint16_t local = get_u16(r.pc);
        r.pc += 2;
        if (callee == nullptr) continue;
        if (local >= callee->word6) return false;
        const ident_info* taken = local_of(op == PROCEDURE ? T_PROC_LOCALS : T_WINDOW_LOCALS, callee->count, local);
        if (variable != nullptr && variable->kind != taken->kind) return false;
      }
      return true;
    }
    default:
      laid_out = true;
      return true;
  }
}

// The operands in the layout of the instruction's shape.
bool verifier::laid_out_operands(const entry& e, const char* layout, operand_reader& r, instruction& in) {
  for (const char* o = layout; *o != '\0'; ++o) {
    size_t n = 0;
    switch (*o) {
      case 'b': n = 1; break;
      case 'h': n = 2; break;
      case 'w': n = 4; break;
      case 't':
        if (!r.has(4)) return false;
        in.target = get_u32(r.pc);
        n = 4;
        break;
      case 's':
        if (!r.has(1)) return false;
        n = 1 + size_t(r.pc[0]);
        break;
      case 'S':
        if (!r.has(2)) return false;
        n = 2 + size_t(get_u16(r.pc));
        break;
      case 'P':
        if (!r.has(8)) return false;
        n = 8 + 4 * size_t(get_u16(r.pc + 4)) * get_u16(r.pc + 6);
        break;
      case 'N': {
        if (!r.has(1)) return false;
        uint8_t count = *r.pc++;
        for (uint8_t i = 0; i < count; ++i)
          if (!reference_ok(e, r, 'x')) return false;
        break;
      }
      default: {
        const ident_info* id = nullptr;
        if (!reference_ok(e, r, *o, &id)) return false;
        if (in.variable == nullptr) in.variable = id;
        break;
      }
    }
    if (!r.has(n)) return false;
    r.pc += n;
  }
  return true;
}

// What the instruction leaves on top, where the walk knows it.
slot_class result_class(uint8_t op, const instruction& in) {
  using namespace opcode;
  if (op >= CONSTANT_0 || op == PUSH_BYTE || op == PUSH_SHORT || op == PUSH_LONG) return WORD_SLOT;
  if (op >= MUL_INTEGER && op <= NE) return WORD_SLOT;  // INTEGER arithmetic and comparisons
  switch (op) {
    case PUSH_0_STRING:
    case PUSH_8_STRING:
    case PUSH_16_STRING:
    case CONCATENATE: return STRING_SLOT;
    case PUSH_PICTURE: return PICTURE_SLOT;
    case PUSH_VAR: return in.variable != nullptr ? class_of_kind(in.variable->kind) : ANY_SLOT;
    case STRING_OP: return in.kind_byte <= K_STRING ? STRING_SLOT : WORD_SLOT;
    case MAX:
    case MIN: return class_of_kind(in.kind_byte);
    default: return ANY_SLOT;
  }
}

// The stack after the instruction; false when it takes more than the code
// surely pushed, or writes with no WRITE statement open.
bool verifier::apply_stack(uint8_t op, const instruction& in, stack_state& s) {
  using namespace opcode;
  auto forget_classes = [&] {
    for (uint8_t& c : s.top) c = ANY_SLOT;
  };
  // The WRITE statement: opened by its stream, its values written down to
  // where they began, closed by the check of its result.
  switch (op) {
    case SET_STREAM:
      s.writing = true;
      s.write_depth = s.depth == UNKNOWN_DEPTH ? UNKNOWN_DEPTH : s.depth - 1;
      break;
    case WRITE:
      if (!s.writing) return false;
      s.depth = s.write_depth;
      s.exact = false;
      forget_classes();
      return true;
    case CHECK_STREAM:
      if (!s.writing) return false;
      s.writing = false;
      break;
    case READ:
    case CLOSE:
      s.writing = false;
      break;
    case CONTEXT:
      s.switched = true;
      break;
    default:
      break;
  }
  if (in.stack == WHOLE) {
    s.depth = in.pushes;
    s.exact = true;
    forget_classes();
    return true;
  }
  if (s.depth != UNKNOWN_DEPTH) {
    if (s.depth < in.pops) return false;
    // A call takes at least its arguments' pairs, so the depth left stays a least one.
    bool call = op == PROCEDURE || op == SUB_WINDOW;
    s.depth = in.stack == LOOSE && !call ? UNKNOWN_DEPTH : s.depth + in.pushes - in.pops;
  }
  if (in.stack != FIXED || s.depth == UNKNOWN_DEPTH) {
    s.exact = false;
    forget_classes();
    return true;
  }
  uint8_t below[TRACKED_SLOTS];
  for (int i = 0; i < TRACKED_SLOTS; ++i)
    below[i] = i + in.pops < TRACKED_SLOTS ? s.top[i + in.pops] : uint8_t(ANY_SLOT);
  const slot_class pushed = result_class(op, in);
  for (int i = 0; i < TRACKED_SLOTS; ++i) s.top[i] = i < in.pushes ? uint8_t(pushed) : below[i - in.pushes];
  return true;
}

// The classes of the values that operations take whole from the top, top
// first: S a STRING, W a word, P a PICTURE.
constexpr struct {
  uint8_t op;
  const char* top_first;
} TAKEN[] = {
    {26, "S"},   {27, "WS"},  {40, "SS"},  {54, "S"},   {68, "WS"},  {70, "SS"},   {77, "WWS"},
    {78, "S"},   {104, "WWS"}, {111, "S"}, {145, "P"},  {150, "WS"}, {155, "S"},   {157, "WS"},
    {161, "S"},  {162, "S"},  {165, "SSSS"}, {166, "WWWW"}, {179, "SW"},
};

// Whether the values the instruction takes can be of the classes it takes
// them as: a STRING or PICTURE taken as a word is lost, a word taken as
// either is freed.
bool classes_fit(uint8_t op, const instruction& in, const stack_state& s) {
  using namespace opcode;
  auto top_fit = [&](int n, slot_class c) {
    for (int i = 0; i < n && i < TRACKED_SLOTS; ++i)
      if (!fits(s.top[i], c)) return false;
    return true;
  };
  for (const auto& t : TAKEN) {
    if (t.op != op) continue;
    for (int i = 0; t.top_first[i] != '\0' && i < TRACKED_SLOTS; ++i) {
      char c = t.top_first[i];
      if (!fits(s.top[i], c == 'S' ? STRING_SLOT : c == 'P' ? PICTURE_SLOT : WORD_SLOT)) return false;
    }
  }
  // A display file's stamp on top, then its process or its file.
  if (op == SAVE_DF) return top_fit(1, WORD_SLOT) && fits(s.top[1], in.kind_byte == K_STRING ? STRING_SLOT : WORD_SLOT);
  // Every slot becomes an element.
  if (op == ASSIGN_ARRAY && in.variable != nullptr && is_array_kind(in.variable->kind) && s.depth != UNKNOWN_DEPTH)
    return top_fit(s.depth, class_of_kind(in.variable->kind - K_ARRAY));
  if (op == ASSIGN_SCALAR && in.variable != nullptr) return fits(s.top[0], class_of_kind(in.variable->kind));
  if (op == CONCATENATE) return top_fit(2, STRING_SLOT);
  if (op == STRING_OP) return top_fit(1, in.kind_byte >= K_STRING ? STRING_SLOT : WORD_SLOT);
  if (op == SET_WIN_ATTR) return top_fit(1, in.kind_byte == 43 ? STRING_SLOT : WORD_SLOT);  // 43: the title
  if (op == MAX || op == MIN) return top_fit(in.pops, class_of_kind(in.kind_byte));
  if (op >= EQ && op <= NE) return top_fit(2, class_of_kind(in.kind_byte));
  return true;
}

// Whether the values that a scalar widget item's code leaves at its release
// are those its kind and flags announce: their number where the walk knows
// it exactly, and their classes where it knows them.
bool item_values_fit(const menu_item& item, const stack_state& s) {
  item_value_tag tags[MAX_ITEM_VALUES];
  int n = item_value_tags(item, tags);
  if (s.exact && s.depth != n) return false;
  for (int i = 0; i < n && i < TRACKED_SLOTS; ++i) {
    slot_class wanted = tags[i] == TAG_HELP_TEXT                             ? STRING_SLOT
                        : tags[i] >= TAG_PICTURE_0 && tags[i] <= TAG_PICTURE_2 ? PICTURE_SLOT
                        : tags[i] == TAG_VALUE || tags[i] == TAG_RANGE_HIGH || tags[i] == TAG_RANGE_LOW
                            ? class_of_kind(item.value_kind)
                            : WORD_SLOT;
    if (!fits(s.top[i], wanted)) return false;
  }
  return true;
}

// Decodes the instruction at `at` and passes the state it leaves to where
// the run goes next.
bool verifier::step(const entry& e, int table, uint32_t at) {
  if (table == T_CODE && e.stop != 0 && at == e.stop) return true;  // the run's release stands here
  stack_state s = states_[table][at];
  locals_known_ = !s.switched;
  const uint8_t* code = tables[table].as<uint8_t>();
  const uint8_t op = code[at];
  const shape& sh = TABLE.by_op[op];
  if (sh.operands == nullptr) return false;
  if (op == opcode::PROCEDURE_RETURN && e.procedure == nullptr) return false;  // nothing to return from
  // A SUB_WINDOW's return, in the code of a window of another kind.
  if (op == opcode::RETURN && e.procedure == nullptr && e.window != 0 && !s.switched &&
      globals()[e.window].kind != K_SUB_WINDOW)
    return false;
  operand_reader r{code + at + 1, code + tables[table].length};
  instruction in{sh.pops, sh.pushes, sh.stack, 0, 0};
  bool laid_out = true;
  if (!shaping_operands(e, op, r, in, laid_out) || (laid_out && !laid_out_operands(e, sh.operands, r, in)))
    return false;
  in.next = uint32_t(r.pc - code);
  if (judging_) {
    if (sink_ != nullptr) {
      code_inference i{table, at, in.next, s.depth, s.exact && s.depth != UNKNOWN_DEPTH, {}};
      for (int k = 0; k < TRACKED_SLOTS && k < 4; ++k) i.top[k] = s.top[k];
      sink_(i, sink_data_);
    }
    if (!classes_fit(op, in, s)) return false;
    if (op == opcode::RELEASE && e.item != nullptr && !s.resumed && !item_values_fit(*e.item, s)) return false;
    // Statements end on an empty stack: what they left would meet the next run,
    // or the caller that a return goes back to.
    bool ends = op == opcode::RELEASE || op == opcode::PROCEDURE_RETURN || op == opcode::RETURN;
    return !(ends && !e.values && s.depth > 0);
  }
  if (!mark(table, at, in.next) || !apply_stack(op, in, s)) return false;

  // What records its own offset in the statement code runs only there.
  if ((sh.next == WHEN || sh.next == SUSPENDS || sh.next == MAY_SUSPEND) && table != T_CODE) return false;
  stack_state fresh;
  fresh.resumed = true;
  switch (sh.next) {
    case NEXT:
      reach(table, in.next, s);
      break;
    case BRANCH:
      reach(table, in.next, s);
      reach(T_CODE, in.target, s);
      break;
    case JUMP:
      reach(T_CODE, in.target, s);
      break;
    case WHEN:
      reach(T_CODE, in.target, s);
      if (std::find(when_lists_.begin(), when_lists_.end(), in.next) == when_lists_.end()) {
        when_lists_.push_back(in.next);
        entries_.push_back({T_CODE, in.next, e.window, e.procedure, 0});
      }
      break;
    case SUSPENDS:
      reach(table, in.next, fresh);
      break;
    case MAY_SUSPEND:
      reach(table, in.next, merged(s, fresh));
      break;
    case END:
      break;
  }
  return !bad_target_;
}

bool verifier::walk(const entry& e) {
  work_.clear();
  bad_target_ = false;
  reach(e.table, e.offset, stack_state{});
  bool ok = !bad_target_;
  while (ok && !work_.empty()) {
    auto [table, at] = work_.back();
    work_.pop_back();
    ok = step(e, table, at);
  }
  // What merging paths can only make more lenient is judged on the states
  // the walk ends with, whichever path reached an offset first.
  judging_ = true;
  for (size_t i = 0; ok && i < touched_.size(); ++i) ok = step(e, touched_[i].first, touched_[i].second);
  judging_ = false;
  for (auto [table, at] : touched_) seen_[table][at] = 0;
  touched_.clear();
  return ok;
}

// Every place where the server starts code, with what the walk knows of
// its locals; false when one lies outside its table.
bool verifier::collect_entries() {
  const uint32_t n_globals = tables[T_GLOBALS].length;
  const table& code = tables[T_CODE];
  // Code in table 3 from `offset` (0: none); `values` for code that leaves values.
  auto statement = [&](uint32_t offset, uint16_t window, const ident_info* procedure, bool values = false,
                       const menu_item* item = nullptr) {
    if (offset == 0) return true;
    if (offset >= code.length) return false;
    entries_.push_back({T_CODE, offset, window, procedure, 0, values, item});
    return true;
  };
  // Which window each local of table 2 and each item of table 8 belongs to.
  // A local of no window is never run.
  std::vector<uint16_t> local_owner(tables[T_WINDOW_LOCALS].length, 0);
  std::vector<uint16_t> item_owner(tables[T_MENU_ITEMS].length, 0);
  for (uint32_t w = 0; w < n_globals; ++w) {
    const ident_info& window = globals()[w];
    if (!is_window_kind(window.kind)) continue;
    for (uint32_t i = 0; i < window.word6; ++i) {
      local_owner[window.count + i] = uint16_t(w);
      const ident_info& menu = *local_of(T_WINDOW_LOCALS, window.count, uint16_t(i));
      if (menu.kind != K_MENU) continue;
      for (uint32_t item = 0; item < menu.word6; ++item) item_owner[menu.count + item] = uint16_t(w);
    }
  }

  if (tables[T_INITIAL_CODE].length != 0) entries_.push_back({T_INITIAL_CODE, 0, 1, nullptr, 0});
  const table& order = tables[T_INIT_ORDER];
  for (uint32_t i = 0; i < order.length; ++i) {
    uint32_t reference = order.as<uint32_t>()[i];
    uint32_t t = reference >> 30, index = reference & 0x3FFFFFFF;
    const ident_info& id = tables[t].as<ident_info>()[index];
    if (is_window_kind(id.kind))
      entries_.push_back({T_WINDOW_INITIAL_CODE, id.code_offset, uint16_t(index), nullptr, 0});
    if (id.kind == K_PROCEDURE) entries_.push_back({T_PROC_INITIAL_CODE, id.code_offset, 0, nullptr, 0});
  }
  for (int t = T_GLOBALS; t <= T_WINDOW_LOCALS; ++t) {
    for (uint32_t i = 0; i < tables[t].length; ++i) {
      const ident_info& id = tables[t].as<ident_info>()[i];
      uint16_t owner = t == T_WINDOW_LOCALS ? local_owner[i] : 0;
      bool runs = t == T_GLOBALS || owner != 0;
      bool ok = true;
      if (is_variable_kind(id.kind)) ok = statement(id.code_offset, id.word4, nullptr);
      else if (id.kind == K_PROCEDURE && runs) ok = statement(id.val.u, owner, &id);
      else if (id.kind == K_MENU && runs) ok = statement(id.val.u, owner, nullptr);
      if (!ok) return false;
    }
  }
  for (uint32_t i = 0; i < tables[T_MENU_ITEMS].length; ++i) {
    const menu_item& item = tables[T_MENU_ITEMS].as<menu_item>()[i];
    if (item_owner[i] == 0) continue;  // in no window's MENU
    // What a widget shows is a value or an array of a kind it can show.
    bool shown_kind = item.value_kind != K_UNDECLARED && item.value_kind < K_ARRAY + K_UNDECLARED;
    if (group_of_item_kind(item.kind) != GROUP_3D && item_shows_value(item) && !shown_kind) return false;
    // A scalar widget's code leaves its values; a colour editor's builder takes more of its own.
    bool scalar_widget = group_of_item_kind(item.kind) != GROUP_3D && !is_array_kind(item.value_kind) &&
                         item.kind != ITEM_COLOR_EDITOR;
    if (!statement(item.code_offset, item_owner[i], nullptr, true, scalar_widget ? &item : nullptr) ||
        !statement(item.action_offset, item_owner[i], nullptr))
      return false;
  }
  // Conditions and index expressions run up to the release the run puts behind them.
  auto fragment = [&](uint32_t offset, uint32_t length, uint16_t window) {
    if (length == 0) return true;
    uint64_t stop = uint64_t(offset) + length;
    if (stop >= code.length) return false;
    entries_.push_back({T_CODE, offset, window, nullptr, uint32_t(stop), true});
    return true;
  };
  const table& shortcuts = tables[T_G_SHORTCUTS];
  for (uint32_t i = 0; i < shortcuts.length; ++i) {
    const g_shortcut& s = shortcuts.as<g_shortcut>()[i];
    if (s.action_offset == 0) continue;
    if (!statement(s.action_offset, s.window, nullptr) || !fragment(s.argument, s.item, s.window)) return false;
  }
  for (uint32_t n = 0; n < gui3d_item_count(); ++n) {
    const menu_item& item = gui3d_item(n);
    item3d_fields f = gui3d_fields_of(item);
    if (!statement(item.code_offset, f.window, nullptr, true) ||
        ((item.flags & ITEM3D_ACTION) && !statement(item.action_offset, f.window, nullptr)))
      return false;
    for (uint32_t j = 0; j < f.edit_var_count; ++j) {
      const edit_var& v = tables[T_EDIT_VARS].as<edit_var>()[f.first_edit_var + j];
      if (!fragment(v.index_code_offset, v.code_length, f.window)) return false;
    }
  }
  return true;
}

bool verifier::run() {
  for (int t = T_CODE; t <= T_WINDOW_INITIAL_CODE; ++t) {
    roles_[t].assign(tables[t].length, UNSEEN);
    states_[t].resize(tables[t].length);
    seen_[t].assign(tables[t].length, 0);
  }
  if (!collect_entries()) return false;
  for (size_t i = 0; i < entries_.size(); ++i) {  // walks add the when-changed lists they meet
    const entry e = entries_[i];
    if (!walk(e)) return false;
  }
  return true;
}

}  // namespace

bool code_is_sound(inference_sink sink, void* data) {
  verifier v(sink, data);
  return v.run();
}
