#include "runtime/verify_code.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "runtime/gui3d_table.h"
#include "runtime/interpreter.h"
#include "runtime/opcode_table.h"
#include "runtime/rendering_ops.h"
#include "runtime/tables.h"
#include "runtime/widget_builders.h"

// Every path of the code from every place where the server starts it is
// walked with what the code has surely put on the operand stack: the least
// number of slots, and the class (word, STRING, PICTURE) and constant value
// of the top ones, with the WRITE statement and the array constructors open.
// The walk refuses what every run reaching it would fail on: an opcode with
// no handler, operands past the end of the table, a jump outside the
// statement code, overlapping instructions, a reference past its table or to
// an identifier of a kind the instruction cannot take (a window without its
// record among them), a pop of more than the code pushed, a whole stack of
// another size than the operation takes, a value of a class the instruction
// cannot take, statements that end with values left, a widget's code that
// leaves other values than its item announces, a condition that leaves more
// than its word, a WRITE value with no WRITE statement open, an array
// constructor's element with none open or one left open, a procedure return
// where no procedure runs, a SUB_WINDOW's return in another window's code.
// It also refuses an instruction that records where a later run goes on
// (WHEN_CHANGED, a SUB_WINDOW call, a graphics input) in initial code: such
// code is not damaged, but the server cannot resume it. What only the run can
// know (a count on the stack, the depth after an array push or after a call
// whose array arguments it cannot count, the locals behind a context switch)
// stays with the run's own checks. A refusal names itself on standard error.
//
// The cost is bounded by the code's size: a first pass finds where paths
// meet (jump targets and entries), and the walk keeps its state only there.
// Code that many entries reach is walked again only when the state it is
// reached with changes; who runs the code is part of that state: windows
// that differ merge into "only the run knows", while procedures, item
// announcements and code that leaves values keep paths apart, so that shared
// code is walked once for each of those at most.

namespace {

using enum stack_rule;
using enum flow;

// What a slot of the operand stack surely holds: a word (REAL, ANGLE,
// INTEGER, BOOLEAN, CHARACTER), a STRING, a PICTURE, or what only the run knows.
enum slot_class : uint8_t { ANY_SLOT, WORD_SLOT, STRING_SLOT, PICTURE_SLOT };
constexpr int TRACKED_SLOTS = 8;

constexpr slot_class class_of_kind(int kind) {
  return kind == K_STRING ? STRING_SLOT : kind == K_PICTURE ? PICTURE_SLOT : kind < K_STRING ? WORD_SLOT : ANY_SLOT;
}

// class_of_kind of every kind byte.
struct kind_classes {
  uint8_t of[256];
  constexpr kind_classes() : of{} {
    for (int kind = 0; kind < 256; ++kind) of[kind] = class_of_kind(kind);
  }
};
constexpr kind_classes CLASS_OF_KIND;

// Whether a slot of class `c` can be taken as a value of class `wanted`.
bool fits(uint8_t c, slot_class wanted) { return c == ANY_SLOT || wanted == ANY_SLOT || c == wanted; }

// The same for the top items at once, two bits an item: `wanted` names ANY_SLOT for an item not judged.
[[gnu::always_inline]] inline bool classes_fit(uint16_t classes, uint16_t wanted) {
  auto set = [](unsigned x) { return (x | x >> 1) & 0x5555u; };
  return (set(classes) & set(wanted) & set(classes ^ wanted)) == 0;
}

// The class an opcode table letter names: S a STRING, P a PICTURE, W a word.
constexpr slot_class class_of_letter(char c) {
  return c == 'S' ? STRING_SLOT : c == 'P' ? PICTURE_SLOT : c == 'W' ? WORD_SLOT : ANY_SLOT;
}

// The classes of the values each opcode takes whole from the top, two bits
// an item as in `classes_fit`.
struct taken_classes {
  uint16_t of[256];
  constexpr taken_classes() : of{} {
    for (int op = 0; op < 256; ++op)
      for (int i = 0; OPCODES.by_op[op].taken[i] != '\0' && i < TRACKED_SLOTS; ++i)
        of[op] |= uint16_t(class_of_letter(OPCODES.by_op[op].taken[i]) << (2 * i));
  }
};
constexpr taken_classes TAKEN;

// Who runs the code: the window whose locals selector 2 names (0 where only
// the run knows), the procedure whose locals selector 1 names (none, or
// `any_procedure` where only the run knows whether one runs and which),
// whether the code leaves values for its caller (an item's code, a
// condition, an index) rather than ending on an empty stack as statements
// do, and the scalar widget item whose values it leaves, with the number of
// the values it announces (0 for none; items that announce the same share it).
struct walk_context {
  uint16_t window = 0;
  bool any_procedure = false;
  bool values = false;
  const ident_info* procedure = nullptr;
  const menu_item* item = nullptr;
  uint16_t announced = 0;
  bool operator==(const walk_context&) const = default;
};

struct context_hash {
  size_t operator()(const walk_context& c) const {
    size_t h = std::hash<const void*>()(c.procedure) ^ (std::hash<const void*>()(c.item) << 1);
    return h ^ (size_t(c.announced) << 18 | size_t(c.window) << 2 | size_t(c.any_procedure) << 1 | size_t(c.values)) *
                   0x9E3779B97F4A7C15ull;
  }
};

// What paths keep apart: the procedure a context runs in (0 none, 1 only
// the run knows, else the procedure's record), whether it leaves values, and
// the values its item announces. A shared body is judged against the locals
// of each procedure, shared item code against what each item announces.
struct path_key {
  uintptr_t procedure;
  uint32_t kind;
  bool operator==(const path_key&) const = default;
};
path_key key_of(const walk_context& c) {
  return {c.any_procedure ? 1 : reinterpret_cast<uintptr_t>(c.procedure), uint32_t(c.announced) << 1 | c.values};
}

// The context that holds where two paths of one key meet: a window they
// differ in, only the run knows.
walk_context merged(const walk_context& a, const walk_context& b) {
  walk_context m = a;
  m.window = a.window == b.window ? a.window : 0;
  return m;
}

// The array constructors open on a path, as a set: bit n for n marks open
// (up to 6), MARKS_UNKNOWN where only the run knows.
constexpr uint8_t NO_MARKS = 1, MARKS_UNKNOWN = 0x80, MARK_COUNTS = 0x7F;

// What the walk knows before an instruction: the least number of slots on
// the operand stack that the code has surely pushed (or UNKNOWN_DEPTH) and
// whether that is the exact number, the classes and the constants (bit i of
// `known`) of the top slots, top first, whether a WRITE statement is open
// and the depth its values stand on, the array constructors open and the
// depth the innermost one's elements stand on, whether the code has made
// another identifier its context, whose locals only the run knows, whether
// a later run resumed it, and who runs it.
//
// A whole array pushed (PUSH_ARRAY, PUSH_ARRAY_SLICE) is a number of slots
// only the run knows. The walk keeps it as one tracked item of its own, a
// run (bit i of `runs`; counted as no slot in the depth), until its count is
// pushed over it: PUSH_LEN over what was pushed since the mark, or the SIZE
// of the array just pushed. The count and the elements below it are then
// one item, a group (bit i of `groups`; counted as one slot), which a call
// takes whole as an array argument. Items of either kind keep their
// elements' class in `classes`, and a run the identifier it pushed in
// `constant` (bit i of `known` clear). While either is on the stack, the
// depth is not exact; `exact_but_sized` tells whether it would be, each
// taken as what it counts, and the items below them stand at places only
// the run knows: an instruction that reaches them sets them aside first.
// `since_mark` counts the items pushed since the mark (-1 where only the
// run knows).
constexpr int32_t UNKNOWN_DEPTH = -1;
struct stack_state {
  int32_t depth = 0;
  int32_t write_depth = UNKNOWN_DEPTH;
  int32_t mark_depth = UNKNOWN_DEPTH;
  uint32_t context = 0;
  // The top items' constants, a ring: item i at (base + i) % 8, so that a
  // push or a pop moves `base` only. Item i's counts only where bit i of
  // `known` or of `runs` is set.
  int32_t constant[TRACKED_SLOTS] = {};
  uint16_t classes = 0;  // the top items' classes, two bits each, the top's lowest
  uint8_t base = 0;
  uint8_t known = 0;
  uint8_t marks = NO_MARKS;
  uint8_t runs = 0;
  uint8_t groups = 0;
  int8_t since_mark = -1;
  bool exact : 1 = true;
  bool write_exact : 1 = false;
  bool mark_exact : 1 = false;
  bool writing : 1 = false;
  bool switched : 1 = false;
  bool resumed : 1 = false;
  bool exact_but_sized : 1 = false;
  bool operator==(const stack_state&) const = default;  // of normalised states
};
static_assert(sizeof(stack_state) <= 64, "the state kept at every join");

uint8_t class_at(const stack_state& s, int i) { return i < TRACKED_SLOTS ? uint8_t((s.classes >> (2 * i)) & 3) : 0; }
void set_class(stack_state& s, int i, slot_class c) {
  s.classes = uint16_t((s.classes & ~(3u << (2 * i))) | unsigned(c) << (2 * i));
}
int32_t& constant_at(stack_state& s, int i) { return s.constant[(s.base + i) & (TRACKED_SLOTS - 1)]; }
int32_t constant_at(const stack_state& s, int i) { return s.constant[(s.base + i) & (TRACKED_SLOTS - 1)]; }

// The state as paths compare it: the ring's constants from its start, those
// neither known nor of a run 0.
stack_state normalised(const stack_state& s) {
  stack_state n = s;
  n.base = 0;
  std::fill(std::begin(n.constant), std::end(n.constant), 0);
  for (unsigned kept = s.known | s.runs; kept != 0; kept &= kept - 1)
    n.constant[std::countr_zero(kept)] = constant_at(s, std::countr_zero(kept));
  return n;
}

// Where the mark stands after an instruction that takes `pops` items and
// pushes `pushes`: -1 where it took items from below the mark, or where the
// items since the mark are too many to count.
int8_t mark_after(int8_t since_mark, int pops, int pushes) {
  const int n = since_mark - pops + pushes;
  return since_mark < 0 || since_mark < pops || n > 127 ? int8_t(-1) : int8_t(n);
}

int32_t least(int32_t a, int32_t b) {
  return a == UNKNOWN_DEPTH || b == UNKNOWN_DEPTH ? UNKNOWN_DEPTH : std::min(a, b);
}

// The items of a size only the run knows, and the first of them from the
// top (NO_SIZED for none).
uint8_t sized(const stack_state& s) { return s.runs | s.groups; }
constexpr int NO_SIZED = 255;
int first_sized(const stack_state& s) { return sized(s) == 0 ? NO_SIZED : std::countr_zero(sized(s)); }

// Takes `n` items off the top of what the walk tracks: their classes, their
// constants known and the ring's start (see move_sized).
inline void drop_items(uint32_t& classes, uint32_t& known, uint32_t& base, int n) {
  if (n >= TRACKED_SLOTS) {
    classes = known = 0;
    return;
  }
  classes >>= 2 * n;
  known >>= n;
  base = (base + n) & (TRACKED_SLOTS - 1);
}

// Puts `n` items of class `c` on top, of no constant known.
inline void push_items(uint32_t& classes, uint32_t& known, uint32_t& base, int n, slot_class c) {
  if (n == 0) return;
  n = std::min(n, TRACKED_SLOTS);
  classes = ((classes << (2 * n)) | (uint32_t(c) * 0x5555u & ((1u << (2 * n)) - 1))) & 0xFFFF;
  known = (known << n) & 0xFF;
  base = (base - n) & (TRACKED_SLOTS - 1);
}

// The short step keeps the top items' classes and constants known in one
// word: the classes in bits 0-15, bit i of `known` in bit 32 + 2i, so that a
// step moves both with one rotation, whose bits past either half it clears.
constexpr uint64_t TRACKED_ITEM_BITS = 0x0000FFFF0000FFFFull, KNOWN_TOP = uint64_t(1) << 32;
inline uint64_t tracked_items(uint16_t classes, uint8_t known) {
  uint64_t k = known;  // bit i to bit 2i
  k = (k | k << 4) & 0x0F0F;
  k = (k | k << 2) & 0x3333;
  k = (k | k << 1) & 0x5555;
  return classes | k << 32;
}
inline uint16_t tracked_classes(uint64_t items) { return uint16_t(items); }
inline uint8_t tracked_known(uint64_t items) {
  uint64_t k = (items >> 32) & 0x5555;
  k = (k | k >> 1) & 0x3333;
  k = (k | k >> 2) & 0x0F0F;
  k = (k | k >> 4) & 0x00FF;
  return uint8_t(k);
}

void drop_slots(stack_state& s, int n) {
  uint32_t classes = s.classes, known = s.known, base = s.base;
  drop_items(classes, known, base, n);
  s.classes = uint16_t(classes), s.known = uint8_t(known), s.base = uint8_t(base);
}

// Moves the items of a size only the run knows for an instruction that
// takes `pops` items and pushes `pushes`, before drop_slots and push_slots
// move the rest. One that leaves the tracked items still stands on the
// stack: the depth can no longer become exact.
void move_sized(stack_state& s, int pops, int pushes) {
  if (sized(s) == 0) return;
  s.runs = pops < TRACKED_SLOTS ? uint8_t(s.runs >> pops) : 0;
  s.groups = pops < TRACKED_SLOTS ? uint8_t(s.groups >> pops) : 0;
  pushes = std::min(pushes, TRACKED_SLOTS);
  if ((unsigned(sized(s)) << pushes) > 0xFF) s.exact_but_sized = false;
  s.runs = uint8_t(s.runs << pushes);
  s.groups = uint8_t(s.groups << pushes);
}

// Puts `n` slots of class `c` on top; one constant where `value` is given.
void push_slots(stack_state& s, int n, slot_class c, const int32_t* value = nullptr) {
  uint32_t classes = s.classes, known = s.known, base = s.base;
  push_items(classes, known, base, n, c);
  s.classes = uint16_t(classes), s.known = uint8_t(known), s.base = uint8_t(base);
  if (value != nullptr && n == 1) {
    constant_at(s, 0) = *value;
    s.known |= 1;
  }
}

// Forgets the items from the `first` on, and where the mark stands if it is below them.
void forget_from(stack_state& s, int first) {
  if (first >= TRACKED_SLOTS) return;
  s.classes &= uint16_t((1u << (2 * first)) - 1);
  const uint8_t kept = uint8_t((1u << first) - 1);
  s.known &= kept;
  if (sized(s) & ~kept) s.exact_but_sized = false;
  s.runs &= kept;
  s.groups &= kept;
  if (s.since_mark > first) s.since_mark = -1;
}

void forget_slots(stack_state& s) {
  s.classes = 0;
  s.known = s.runs = s.groups = 0;
  s.exact_but_sized = false;
  s.since_mark = -1;
}

// Sets aside the items of a size only the run knows, for an instruction
// that reaches them: what stands from the first of them down is forgotten.
void set_aside_sized(stack_state& s) { forget_from(s, first_sized(s)); }

// What a refusal names.
constexpr const char* LAYOUT = "operands past the end of the table, or of values the operation does not have";
constexpr const char* PAST_END = "operands past the end of the table";
constexpr const char* PAST_TABLE = "a reference past its table";
constexpr const char* RESULT_PAIR = "a result pair naming a local past the callee's, or of another kind";

// Where one walk starts: the table and offset, who runs it, and the offset
// the run stops at as if a release stood there (0 for none).
struct entry {
  int table;
  uint32_t offset;
  walk_context context;
  uint32_t stop = 0;
  bool one_word = false;  // a condition: the run takes one word where it stops
};

// How one instruction reads and changes the stack, once its operands are read.
struct instruction {
  int32_t pops, pushes;
  stack_rule stack;
  uint32_t target = 0;                   // of a jump or a branch
  uint32_t next = 0;                     // the offset after its operands
  const ident_info* variable = nullptr;  // its first reference, where the walk knows it
  int kind_byte = -1;                    // the kind or attribute operand that says what it takes
  const ident_info* callee = nullptr;    // of a call, where the walk knows it
  uint32_t arguments = 0;                // of a call
  bool whole_exactly = false;            // the whole stack is the `pops` values it takes
  bool constant = false;                 // pushes `value`, known at load
  int32_t value = 0;
};

constexpr bool kind_fits(int kind, char need) {
  switch (need) {
    case 'x': return is_variable_kind(kind);
    case 'v': return kind < K_ARRAY;
    case 'k': return kind < K_STRING || kind == K_UNDECLARED;
    case 'T': return kind == K_STRING;
    case 'a': return is_array_kind(kind);
    case 'y': return is_array_kind(kind) && (kind - K_ARRAY < K_STRING || kind - K_ARRAY == K_UNDECLARED);
    case 'z': return kind == K_ARRAY + K_STRING;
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

// One set of entries walked together: those the run stops for at one offset
// (conditions and index expressions) or, with `stop` 0, all the others.
struct group {
  uint32_t stop;
  std::vector<entry> entries;
  bool one_word = false;
};

// A place where paths meet, with the state that holds there for one
// procedure: paths of different procedures stay apart, since a shared body
// is judged against the locals of each.
struct join {
  stack_state state;
  bool reached = false;
  bool queued = false;
  bool judged_bad = false;  // the last walk from here met what the final states judge
};

// Whether bit `at` of a set kept in 64-bit words is set.
[[gnu::always_inline]] inline bool bit_at(const uint64_t* bits, uint32_t at) {
  return (bits[at >> 6] >> (at & 63)) & 1;
}

// Of 64 bytes of code that the walk decoded: where an instruction starts,
// and where one ends (its last byte). Whether two of them overlap is judged
// once the walk is done (first_overlap), so a step only sets two bits.
struct byte_roles {
  uint64_t starts = 0;
  uint64_t lasts = 0;
};

// Notes the instruction at `from` whose operands end before `to`.
[[gnu::always_inline]] inline void mark_instruction(byte_roles* roles, uint32_t from, uint32_t to) {
  roles[from >> 6].starts |= uint64_t(1) << (from & 63);
  roles[(to - 1) >> 6].lasts |= uint64_t(1) << ((to - 1) & 63);
}

// The first place where an instruction the walk decoded starts inside
// another, or -1 for none. Instructions that do not overlap start and end in
// turn: a start where none is open, a last byte where its own is, so the
// bytes inside one are where the starts and last bytes seen so far differ in
// number, which an exclusive-or over each word's bits gives.
int64_t first_overlap(const std::vector<byte_roles>& roles) {
  uint64_t open = 0;  // all ones where an instruction runs on from the word before
  for (size_t w = 0; w < roles.size(); ++w) {
    const uint64_t starts = roles[w].starts, lasts = roles[w].lasts;
    uint64_t after = starts ^ lasts;  // whether one is open after each byte: the exclusive-or of the changes so far
    after ^= after << 1;
    after ^= after << 2;
    after ^= after << 4;
    after ^= after << 8;
    after ^= after << 16;
    after ^= after << 32;
    after ^= open;
    const uint64_t before = after ^ starts ^ lasts;
    const uint64_t wrong = (starts & before) | (lasts & ~(before | starts));
    if (wrong != 0) return int64_t(w * 64 + size_t(std::countr_zero(wrong)));
    open = after >> 63 ? ~uint64_t(0) : 0;
  }
  return -1;
}

// What a walk refused, and where.
struct refusal {
  int table;
  uint32_t at;
  const char* why;
};

// The number of bits set, on every processor.
constexpr int bits_set(uint64_t x) {
  x = x - ((x >> 1) & 0x5555555555555555ull);
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return int((x * 0x0101010101010101ull) >> 56);
}

// A join of one path key at one place.
struct join_place {
  int table;
  uint32_t at;
  path_key key;
  bool operator==(const join_place&) const = default;
};

struct join_place_hash {
  size_t operator()(const join_place& p) const {
    return (size_t(p.at) * 8 + size_t(p.table)) ^ (std::hash<uintptr_t>()(p.key.procedure) + p.key.kind) * 0x9E3779B97F4A7C15ull;
  }
};

class verifier {
 public:
  verifier(inference_sink sink, void* data) : sink_(sink), sink_data_(data) {}
  bool run();
  void say_why() const;

 private:
  bool collect_entries();
  void find_joins();
  bool walk(group& g, bool main);
  bool walk_from(int table, uint32_t at, stack_state s, uint32_t stop, join* origin, bool main);
  enum short_ending { GONE_ON, JUMPED, REFUSED };
  template <bool Plain>
  short_ending short_steps(int table, uint32_t& at, stack_state& state, uint32_t stop, const walk_context& context,
                           refusal& noted);
  const char* judged(uint8_t op, const instruction& in, const stack_state& s, const walk_context& c) const;
  static bool constructors_differ(const stack_state& s) {
    uint8_t counts = s.marks & MARK_COUNTS;
    return (counts & (counts - 1)) != 0;
  }
  void index_joins();
  bool decode(int table, uint32_t at, const walk_context& c, bool locals_known, instruction& in);
  bool no(const char* why) {
    if (why_ == nullptr) why_ = why;
    return false;
  }
  bool refuse(int table, uint32_t at, const char* why);
  bool reference_ok(operand_reader& r, char need, const ident_info** found = nullptr);
  bool call_ok(operand_reader& r, uint32_t* arguments, const ident_info** callee);
  bool shaping_operands(uint8_t op, operand_reader& r, instruction& in, bool& laid_out);
  bool laid_out_operands(const char* layout, operand_reader& r, instruction& in);
  bool is_join(int table, uint32_t at) const { return bit_at(join_bits_[table].data(), at); }
  join& first_join(int table, uint32_t at);
  join& join_at(const join_place& p);
  bool reach(int table, uint32_t at, const stack_state& s);
  uint32_t context_id(const walk_context& c);
  uint16_t announced_by(const menu_item& item);
  void list_found(uint32_t at, const stack_state& s, bool main);

  std::vector<entry> entries_;
  std::vector<byte_roles> roles_[N_TABLES];
  std::vector<uint64_t> join_bits_[N_TABLES];
  std::vector<uint32_t> joins_before_[N_TABLES];  // per word of join_bits_: the joins in the words before it
  std::vector<join> joins_[N_TABLES];  // the first procedure's at each place
  std::unordered_map<join_place, join, join_place_hash> other_joins_;  // the others'
  std::vector<std::pair<join_place, join*>> work_;
  std::vector<std::pair<uint32_t, uint8_t>> touched_;  // the first joins reached, by offset and table
  std::unordered_map<const join*, refusal> judged_refusals_;  // of the joins whose last walk met one
  std::vector<walk_context> contexts_;
  std::unordered_map<walk_context, uint32_t, context_hash> context_ids_;
  std::map<std::vector<int>, uint16_t> announcements_;  // each kind of values items announce, numbered from 1
  group* main_group_ = nullptr;
  bool missed_join_ = false;
  bool one_word_ = false;  // the walk's group is a condition
  // The context of the instruction being decoded.
  const walk_context* context_ = nullptr;
  bool locals_known_ = true;
  std::vector<bool> has_record_;  // of each global: a window listed in the initialisation order
  uint16_t most_window_locals_ = 0;  // the most locals of any window
  // The refusal: what the instruction being decoded was refused for, and where.
  const char* why_ = nullptr;
  int refused_table_ = -1;
  uint32_t refused_at_ = 0;
  inference_sink sink_;
  void* sink_data_;
};

// A reference inside the code, naming an identifier inside its table where
// the walk knows the table, of a kind that fits.
bool verifier::reference_ok(operand_reader& r, char need, const ident_info** found) {
  if (!r.has(1) || (!(*r.pc & 0x20) && !r.has(2))) return no(PAST_END);
  ident_ref ref = read_ref(r.pc);
  if (need == 'n')  // a window by number, whatever the selector
    return ref.index == 13 || (ref.index < tables[T_GLOBALS].length && has_record_[ref.index]) ||
           no("a window operand that names no window");
  if (need == 'C') {  // global 13 names the context; any other reference a window
    if (ref.selector == 0 && ref.index == 13) return true;
    need = 'W';
  }
  const ident_info* id = nullptr;
  switch (ref.selector) {
    case 0:
      if (ref.index >= tables[T_GLOBALS].length) return no(PAST_TABLE);
      id = &globals()[ref.index];
      break;
    case 1:
      if (!locals_known_ || context_->any_procedure) return true;
      if (context_->procedure == nullptr) return no("a procedure's local where no procedure runs");
      if (ref.index >= context_->procedure->word6) return no(PAST_TABLE);
      id = local_of(T_PROC_LOCALS, context_->procedure->count, ref.index);
      break;
    case 2: {
      // Where only the run knows the window, a local past every window's is past its table all the same.
      if (context_->window == 0 && locals_known_ && ref.index >= most_window_locals_) return no(PAST_TABLE);
      if (context_->window == 0 || !locals_known_) return true;
      const ident_info& window = globals()[context_->window];
      if (ref.index >= window.word6) return no(PAST_TABLE);
      id = local_of(T_WINDOW_LOCALS, window.count, ref.index);
      break;
    }
    default:
      return no("a reference of a selector there is none of");
  }
  if (found != nullptr) *found = id;
  if (!kind_fits(id->kind, need)) return no("a reference to an identifier of a kind the instruction cannot take");
  // Windows that code runs on or shows have their records: the globals listed in the initialisation order.
  bool shown = need == 'W' || need == 'B' || (need == 'V' && is_window_kind(id->kind));
  return !shown || (ref.selector == 0 && has_record_[ref.index]) || no("a window that has no window record");
}

// A procedure call: the procedure (a local of another window after selector
// 3), the argument count, then the result pairs its return reads.
bool verifier::call_ok(operand_reader& r, uint32_t* arguments, const ident_info** callee) {
  if (!r.has(1) || (!(*r.pc & 0x20) && !r.has(2))) return no(PAST_END);
  const uint8_t* at = r.pc;
  ident_ref ref = read_ref(r.pc);
  const ident_info* procedure = nullptr;
  if (ref.selector == 3) {
    const ident_info* window = nullptr;
    if (!reference_ok(r, 'W', &window)) return false;
    if (window != nullptr) {
      if (ref.index >= window->word6) return no(PAST_TABLE);
      procedure = local_of(T_WINDOW_LOCALS, window->count, ref.index);
    }
  } else {
    r.pc = at;
    if (!reference_ok(r, 'p', &procedure)) return false;
  }
  if (procedure != nullptr && procedure->kind != K_PROCEDURE) return no("a call of an identifier that is no procedure");
  if (!r.has(1)) return no(PAST_END);
  *arguments = *r.pc++;
  if (procedure != nullptr && procedure->word6 == 0 && *arguments != 0) return no("an argument to a procedure without locals");
  *callee = procedure;
  return true;
}

// Operands whose values shape the instruction's layout or its stack: true
// when the operands are valid; `laid_out` false when they are all read here.
bool verifier::shaping_operands(uint8_t op, operand_reader& r, instruction& in, bool& laid_out) {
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
      if (!reference_ok(after_window, 'C') || !after_window.has(1)) return false;
      static constexpr uint8_t ATTRIBUTES[] = {43, 56, 61, 62, 84, 89, 90, 132, 172};
      in.kind_byte = after_window.pc[0];
      return std::find(std::begin(ATTRIBUTES), std::end(ATTRIBUTES), in.kind_byte) != std::end(ATTRIBUTES);
    }
    case CHECK_RANGES:  // the kind, then the count; more than one value is the whole stack over their bounds
      if (!r.has(2) || pc[1] == 0 || (pc[0] & 7) > 3 || pc[0] >= 12) return false;
      if (pc[1] > 1) in.stack = WHOLE, in.pushes = pc[1], in.pops = 2 * pc[1];
      return true;
    case SAVE_DF:  // to a process or to a file
      if (!r.has(1) || (pc[0] != K_INTEGER && pc[0] != K_STRING)) return false;
      in.kind_byte = pc[0];
      return true;
    case SET_LIGHT: {  // the whole stack: the light number and the attribute's values
      if (!r.has(2)) return false;
      int values = light_setting_values(int16_t(get_u16(pc)));
      if (values < 0) return no("an attribute the operation does not have");
      in.pops = 1 + values;
      in.whole_exactly = true;
      return true;
    }
    case SAVE_POSTSCRIPT:  // the whole stack: its seven values
      in.whole_exactly = true;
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
        if (!reference_ok(r, 'x', &id)) return false;
        if (id == nullptr) continue;
        if ((id->kind & 7) > K_STRING) return no("a READ into a variable of a kind it cannot read");
        if (c >= 128 && i == n - 1 && !is_array_kind(id->kind))
          return no("a READ into an open array of a variable that is no array");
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
      return reference_ok(r, kind == 2 ? 'k' : 'y');  // a count, or the points or hits
    }
    case GET_LIGHT: {  // the attribute, then where its value goes: a vector's into an array
      if (!r.has(2)) return false;
      uint16_t attribute = get_u16(r.pc);
      r.pc += 2;
      if (attribute < 1 || attribute > 16) return no("an attribute the operation does not have");
      bool vector = attribute == 11 || attribute == 15 || attribute == 16;
      return reference_ok(r, vector ? 'y' : 'k');
    }
    case GL_GET: {  // the kind and the count, the GL name, then the variable: a STRING, a scalar or an array
      if (!r.has(4)) return false;
      uint8_t kind = r.pc[0], count = r.pc[1];
      r.pc += 4;
      const ident_info* id = nullptr;
      if (!reference_ok(r, count == 0 ? 'T' : count == 1 ? 'k' : 'y', &id)) return false;
      bool known = count == 0 || (count == 1 ? kind == K_REAL || kind == K_INTEGER || kind == K_BOOLEAN
                                             : kind == K_ARRAY + K_REAL || kind == K_ARRAY + K_INTEGER ||
                                                   kind == K_ARRAY + K_BOOLEAN);
      if (!known) return no("an operand value the operation does not have");
      return count == 0 || id == nullptr || id->kind == kind || no("a variable of another kind than the operation gives");
    }
    case READ_TARQ_LIGHT: {  // the arrays of a light file, each of its kind
      static constexpr uint8_t A = K_ARRAY;
      static constexpr uint8_t KINDS[16] = {A + K_INTEGER, A + K_BOOLEAN, A + K_REAL, A + K_REAL,    A + K_REAL, A + K_BOOLEAN,
                                            A + K_REAL,    A + K_REAL,    A + K_REAL, A + K_REAL,    A + K_REAL, A + K_REAL,
                                            A + K_ANGLE,   A + K_REAL,    A + K_INTEGER, A + K_REAL};
      for (uint8_t kind : KINDS) {
        const ident_info* id = nullptr;
        if (!reference_ok(r, 'a', &id)) return false;
        if (id != nullptr && id->kind != kind) return no("a variable of another kind than the operation gives");
      }
      return true;
    }
    case RESTORE_DEFAULTS: {  // global 0 the context's window, 1 every window, else a window
      if (!r.has(1) || (!(*r.pc & 0x20) && !r.has(2))) return no(PAST_END);
      ident_ref ref = read_ref(r.pc);
      return (ref.selector == 0 && (ref.index <= 1 || (ref.index < has_record_.size() && has_record_[ref.index]))) ||
             no("a window operand that names no window");
    }
    case PROCEDURE:  // arguments of a value and a local number each, or more for an array
    case SUB_WINDOW: {
      uint32_t arguments = 0;
      const ident_info* callee = nullptr;
      if (op == PROCEDURE ? !call_ok(r, &arguments, &callee) : !reference_ok(r, 'B', &callee) || !r.has(1))
        return false;
      if (op == SUB_WINDOW) arguments = *r.pc++;
      in.pops = int32_t(2 * arguments);  // at least a value and a local number each
      in.callee = callee;
      in.arguments = arguments;
      // The result pairs the return reads: a count, then a variable and the
      // callee's local it takes, of the variable's kind, each.
      if (!r.has(1)) return false;
      uint8_t pairs = *r.pc++;
      for (uint8_t i = 0; i < pairs; ++i) {
        const ident_info* variable = nullptr;
        if (!reference_ok(r, 'r', &variable) || !r.has(2)) return false;
        uint16_t local = get_u16(r.pc);
        r.pc += 2;
        if (callee == nullptr) continue;
        if (local >= callee->word6) return no(RESULT_PAIR);
        const ident_info* taken = local_of(op == PROCEDURE ? T_PROC_LOCALS : T_WINDOW_LOCALS, callee->count, local);
        if (variable != nullptr && variable->kind != taken->kind) return no(RESULT_PAIR);
      }
      return true;
    }
    default:
      laid_out = true;
      return true;
  }
}

// The operands in the layout of the instruction's shape.
bool verifier::laid_out_operands(const char* layout, operand_reader& r, instruction& in) {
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
          if (!reference_ok(r, 'x')) return false;
        break;
      }
      default: {
        const ident_info* id = nullptr;
        if (!reference_ok(r, *o, &id)) return false;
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
  if (const slot_class c = class_of_letter(OPCODES.by_op[op].pushed); c != ANY_SLOT) return c;
  switch (op) {
    case PUSH_VAR: return in.variable != nullptr ? class_of_kind(in.variable->kind) : ANY_SLOT;
    case STRING_OP: return in.kind_byte <= K_STRING ? STRING_SLOT : WORD_SLOT;
    case MAX:
    case MIN: return class_of_kind(in.kind_byte);
    default: return ANY_SLOT;
  }
}

// Whether the values the instruction takes can be of the classes it takes
// them as: a STRING or PICTURE taken as a word is lost, a word taken as
// either is freed.
bool classes_fit(uint8_t op, const instruction& in, const stack_state& s) {
  using namespace opcode;
  auto top_fit = [&](int n, slot_class c) {
    for (int i = 0; i < n && i < TRACKED_SLOTS; ++i)
      if (!fits(class_at(s, i), c)) return false;
    return true;
  };
  if (!classes_fit(s.classes, TAKEN.of[op])) return false;
  // A display file's stamp on top, then its process or its file.
  if (op == SAVE_DF) return top_fit(1, WORD_SLOT) && fits(class_at(s, 1), in.kind_byte == K_STRING ? STRING_SLOT : WORD_SLOT);
  // Every slot becomes an element.
  if (op == ASSIGN_ARRAY && in.variable != nullptr && is_array_kind(in.variable->kind) && s.depth != UNKNOWN_DEPTH)
    return top_fit(s.depth, class_of_kind(in.variable->kind - K_ARRAY));
  if (op == ASSIGN_SCALAR && in.variable != nullptr) return fits(class_at(s, 0), class_of_kind(in.variable->kind));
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
    if (!fits(class_at(s, i), wanted)) return false;
  }
  return true;
}

// A number of its own for each variable (0 for none): where it stands in its table.
int32_t identifier_number(const ident_info* id) {
  if (id == nullptr) return 0;
  int64_t base = 1;
  for (int t : {T_GLOBALS, T_PROC_LOCALS, T_WINDOW_LOCALS}) {
    const uintptr_t first = reinterpret_cast<uintptr_t>(tables[t].as<ident_info>());
    const uintptr_t at = reinterpret_cast<uintptr_t>(id);
    if (at >= first && at < first + tables[t].length * sizeof(ident_info))
      return int32_t(base + int64_t((at - first) / sizeof(ident_info)));
    base += tables[t].length;
  }
  return 0;
}

// The items a call takes: a local number on top and a value below it per
// argument, or, for an array local, the count over that many elements, or a
// group (a count over its elements). Compiled code pushes the numbers and
// counts as constants, or counts a whole array pushed; where the walk does
// not know them, or not the callee, it returns -1 (only the run knows).
// `misfit` tells an argument whose values the walk knows to be of another
// class than its local takes.
int32_t slots_taken_by_call(uint8_t op, const instruction& in, const stack_state& s, bool* misfit) {
  const ident_info* callee = in.callee;
  if (in.arguments == 0) return 0;
  if (callee == nullptr) return -1;
  const int locals_table = op == opcode::PROCEDURE ? T_PROC_LOCALS : T_WINDOW_LOCALS;
  bool arrays = false;
  for (uint16_t i = 0; i < callee->word6 && !arrays; ++i)
    arrays = is_array_kind(local_of(locals_table, callee->count, i)->kind);
  auto constant = [&](int64_t item, int32_t* v) {
    if (item >= TRACKED_SLOTS || !((s.known >> item) & 1)) return false;
    *v = constant_at(s, int(item));
    return true;
  };
  auto is = [](uint8_t mask, int64_t item) { return item < TRACKED_SLOTS && ((mask >> item) & 1); };
  // Plain slots, `n` of them from `item` on, as values of the local's `kind`.
  auto fit = [&](int64_t item, int64_t n, int kind) {
    for (int64_t i = item; i < item + n && i < TRACKED_SLOTS; ++i) {
      if (is(sized(s), i)) return false;
      if (!fits(class_at(s, int(i)), class_of_kind(kind))) *misfit = true;
    }
    return true;
  };
  const int64_t past_plain = first_sized(s);
  int64_t taken = 0;
  for (uint32_t a = 0; a < in.arguments; ++a) {
    int32_t number = 0, count = 0;
    if (!constant(taken, &number) || uint32_t(number) >= callee->word6)
      return arrays || 2 * int64_t(in.arguments) > past_plain ? -1 : int32_t(2 * in.arguments);
    const int kind = local_of(locals_table, callee->count, uint16_t(number))->kind;
    if (!is_array_kind(kind)) {
      if (!fit(taken + 1, 1, kind)) return -1;
      taken += 2;
    } else if (is(s.groups, taken + 1)) {
      if (!fits(class_at(s, int(taken + 1)), class_of_kind(kind - K_ARRAY))) *misfit = true;
      taken += 2;
    } else {
      if (!constant(taken + 1, &count) || count < 0 || !fit(taken + 2, count, kind - K_ARRAY)) return -1;
      taken += 2 + int64_t(count);
    }
  }
  return taken > INT32_MAX ? -1 : int32_t(taken);
}

// A whole array pushed, its count pushed over it, and the mark they count
// from; false where the general rule of the opcode's row holds instead.
bool count_sized(uint8_t op, const instruction& in, stack_state& s) {
  using namespace opcode;
  switch (op) {
    case MARK_STACK:
      s.since_mark = s.depth == UNKNOWN_DEPTH ? int8_t(-1) : int8_t(0);
      return true;
    case PUSH_ARRAY:
    case PUSH_ARRAY_SLICE:
      if (s.depth == UNKNOWN_DEPTH || s.depth < in.pops || in.pops > first_sized(s)) return false;
      if (sized(s) == 0) s.exact_but_sized = s.exact;
      s.exact = false;
      s.depth -= in.pops;
      s.since_mark = mark_after(s.since_mark, in.pops, 1);
      move_sized(s, in.pops, 1);
      drop_slots(s, in.pops);
      push_slots(s, 1, in.variable != nullptr ? class_of_kind(in.variable->kind - K_ARRAY) : ANY_SLOT);
      constant_at(s, 0) = op == PUSH_ARRAY ? identifier_number(in.variable) : 0;
      s.runs |= 1;
      return true;
    case PUSH_LEN:
      if (s.depth == UNKNOWN_DEPTH || s.since_mark < 0) return false;
      if (const int n = s.since_mark; (sized(s) & (n >= TRACKED_SLOTS ? 0xFF : (1u << n) - 1)) == 0) {
        const int32_t count = n;  // as many slots as items
        s.depth += 1;
        move_sized(s, 0, 1);
        push_slots(s, 1, WORD_SLOT, &count);
      } else if (n <= TRACKED_SLOTS) {
        uint8_t common = class_at(s, 0);
        for (int i = 0; i < n; ++i) {
          if (class_at(s, i) != common) common = ANY_SLOT;
          if (!((s.runs >> i) & 1)) s.depth -= 1;
        }
        s.depth += 1;
        move_sized(s, n, 1);
        drop_slots(s, n);
        push_slots(s, 1, slot_class(common));
        s.groups |= 1;
      } else {
        return false;
      }
      s.since_mark = -1;  // the mark moves to the top; compiled code marks again before it counts
      return true;
    case SIZE:  // of the array just pushed whole: its count
      if (s.depth == UNKNOWN_DEPTH || !(s.runs & 1) || constant_at(s, 0) == 0 ||
          constant_at(s, 0) != identifier_number(in.variable))
        return false;
      s.depth += 1;
      s.runs &= ~1;
      s.groups |= 1;
      s.since_mark = mark_after(s.since_mark, 0, 1);
      return true;
    default:
      return false;
  }
}

// The stack after the instruction; what it is refused for when it takes
// more than the code surely pushed, or writes with no WRITE statement open.
constexpr const char* TAKES_MORE = "more values taken than the code surely pushed";
constexpr const char* NO_WRITE = "a WRITE value outside a WRITE statement";
constexpr const char* NO_MARK = "an array constructor's element or slice with no constructor open";

// Whether the walk knows that a constructor is open on every path here, or none.
bool surely_open(uint8_t marks) { return !(marks & (MARKS_UNKNOWN | NO_MARKS)); }
bool surely_none(uint8_t marks) { return marks == NO_MARKS; }
// The WRITE statement: opened by its stream, its values written down to
// where they began (a WRITE of kind `kind` leaves the stack there), closed by
// the check of its result. Before the stack rule of SET_STREAM and CHECK_STREAM.
const char* write_statement(uint8_t op, uint8_t kind, stack_state& s) {
  using namespace opcode;
  if (op == SET_STREAM) {
    s.writing = true;
    s.write_depth = s.depth == UNKNOWN_DEPTH ? UNKNOWN_DEPTH : s.depth - 1;
    s.write_exact = s.exact && s.depth != UNKNOWN_DEPTH;
    return nullptr;
  }
  if (!s.writing) return NO_WRITE;
  if (op == CHECK_STREAM) {
    if (s.exact && s.write_exact && s.depth != s.write_depth) return "values left in a WRITE statement";
    s.writing = false;
    return nullptr;
  }
  // A value of a scalar kind is one slot above where the statement's values begin.
  if (!is_array_kind(kind) && s.exact && s.write_exact && s.depth != s.write_depth + 1)
    return "a WRITE of one value given another number of values";
  s.depth = s.write_depth;
  s.exact = s.write_exact;
  forget_slots(s);
  return nullptr;
}

const char* apply_stack(uint8_t op, const instruction& in, stack_state& s) {
  using namespace opcode;
  switch (op) {
    case SET_STREAM:
    case CHECK_STREAM:
      if (const char* why = write_statement(op, 0, s)) return why;
      break;
    case WRITE:
      return write_statement(op, in.kind_byte, s);
    // An array constructor: its mark keeps the depth its elements stand on,
    // an element or a slice takes its indexes and leaves what it picked there.
    case STACK_SIZE:
      s.marks = uint8_t((s.marks & MARKS_UNKNOWN) | ((s.marks << 1) & MARK_COUNTS) | (s.marks & 0x40 ? MARKS_UNKNOWN : 0));
      s.mark_depth = s.depth;
      s.mark_exact = s.exact && s.depth != UNKNOWN_DEPTH;
      return nullptr;
    case STACK_ELEMENT:
    case STACK_SLICE: {
      if (surely_none(s.marks)) return NO_MARK;
      const int32_t indexes = op == STACK_ELEMENT ? 1 : 2;
      if (s.depth != UNKNOWN_DEPTH && s.depth < indexes) return TAKES_MORE;
      if (s.exact && s.mark_exact && s.depth < s.mark_depth + indexes)
        return "an array constructor whose elements were taken before its element or slice";
      s.marks = uint8_t((s.marks & MARKS_UNKNOWN) | ((s.marks & MARK_COUNTS) >> 1));
      // The one element picked stands where the elements began; a slice keeps a number only the run knows.
      s.depth = s.mark_depth == UNKNOWN_DEPTH ? UNKNOWN_DEPTH : s.mark_depth + (op == STACK_ELEMENT ? 1 : 0);
      s.exact = op == STACK_ELEMENT && s.mark_exact;
      forget_slots(s);
      if (op == STACK_ELEMENT) set_class(s, 0, class_of_kind(in.kind_byte));
      s.mark_depth = UNKNOWN_DEPTH;  // an outer constructor's, only the run knows
      s.mark_exact = false;
      return nullptr;
    }
    case READ:
    case CLOSE:
      s.writing = false;
      break;
    case CONTEXT:
      s.switched = true;
      break;
    case MARK_STACK:
    case PUSH_ARRAY:
    case PUSH_ARRAY_SLICE:
    case PUSH_LEN:
    case SIZE:
      if (count_sized(op, in, s)) return nullptr;
      break;
    default:
      break;
  }
  if (in.whole_exactly && s.exact && s.depth != in.pops) return "another number of values than the operation takes";
  if (in.stack == WHOLE) {
    if (s.depth != UNKNOWN_DEPTH && s.depth < in.pops) return TAKES_MORE;
    s.depth = in.pushes;
    s.exact = true;
    forget_slots(s);
    return nullptr;
  }
  if (op == PROCEDURE || op == SUB_WINDOW) {
    if (s.depth != UNKNOWN_DEPTH && s.depth < in.pops) return TAKES_MORE;
    bool misfit = false;
    int32_t taken = slots_taken_by_call(op, in, s, &misfit);
    if (misfit) return "an argument of another class than its local takes";
    if (taken < 0) {
      s.depth = UNKNOWN_DEPTH;
      s.exact = false;
      forget_slots(s);
      return nullptr;
    }
    if (s.depth != UNKNOWN_DEPTH) {
      if (s.depth < taken) return TAKES_MORE;
      s.depth -= taken;
    }
    const bool had_sized = sized(s) != 0;
    move_sized(s, taken, 0);
    drop_slots(s, std::min(taken, TRACKED_SLOTS));
    if (had_sized && sized(s) == 0) s.exact = s.exact_but_sized && s.depth != UNKNOWN_DEPTH;
    s.since_mark = -1;  // the callee's code moves the mark
    return nullptr;
  }
  if (s.depth != UNKNOWN_DEPTH) {
    if (s.depth < in.pops) return TAKES_MORE;
    s.depth = in.stack == LOOSE ? UNKNOWN_DEPTH : s.depth + in.pushes - in.pops;
  }
  if (in.stack != FIXED || s.depth == UNKNOWN_DEPTH) {
    s.exact = false;
    forget_slots(s);
    return nullptr;
  }
  s.since_mark = op == PUSH_LEN ? int8_t(-1) : mark_after(s.since_mark, in.pops, in.pushes);
  move_sized(s, in.pops, in.pushes);
  drop_slots(s, std::min<int32_t>(in.pops, TRACKED_SLOTS));
  push_slots(s, in.pushes, result_class(op, in), in.constant ? &in.value : nullptr);
  return nullptr;
}

constexpr const char* OVERLAP = "two instructions that overlap";

// Whether an operand letter of the opcode table is a reference.
constexpr bool is_reference_letter(char o) {
  return o != 'b' && o != 'h' && o != 'w' && o != 't' && o != 's' && o != 'S' && o != 'P' && o != 'N';
}

// How an opcode pushes a constant known at load: the number in the opcode
// (CONSTANT_n), or its operand of 8, 16 or 32 bits.
enum constant_form : uint8_t { NO_CONSTANT, CONSTANT_IN_OPCODE, CONSTANT_BYTE, CONSTANT_HALF, CONSTANT_WORD };
constexpr constant_form constant_form_of(int op) {
  using namespace opcode;
  return op >= CONSTANT_0   ? CONSTANT_IN_OPCODE
         : op == PUSH_BYTE  ? CONSTANT_BYTE
         : op == PUSH_SHORT ? CONSTANT_HALF
         : op == PUSH_LONG  ? CONSTANT_WORD
                            : NO_CONSTANT;
}
int32_t constant_value(constant_form form, uint8_t op, const uint8_t* operand) {
  return form == CONSTANT_IN_OPCODE ? op - opcode::CONSTANT_0
         : form == CONSTANT_BYTE    ? operand[0]
         : form == CONSTANT_HALF    ? get_u16(operand)
                                    : int32_t(get_u32(operand));
}

// The opcodes the walk takes in its short step: operands of a fixed size,
// strings, a jump target and references only, a fixed stack effect, on to
// the next, a branch or a jump, and nothing else that the steps of the walk
// look at but the kind byte of a comparison (the opcodes excluded below each
// have a say of their own in decoding, in the stack, in the classes or in
// what the final states judge).
struct short_step_opcodes {
  // What the short step reads of one opcode.
  struct op_record {
    uint8_t pops, pushes;
    uint8_t layout;    // NOT_SHORT, or how its operands are read
    uint8_t fixed;     // the bytes of its operands, for FIXED_BYTES
    uint8_t reach;     // the items it takes or judges from the top (NO_SIZED for the others)
    uint8_t pushed;    // the class it leaves, where the row says
    constant_form constant;
    flow next;
    uint8_t target_at;  // where a FIXED_BYTES jump target stands (0 for none)
    bool judges;        // judges the classes of the values it takes
    uint32_t kinds;     // of ONE_REFERENCE: the kinds below 32 it takes with no window record (bit k for kind k)
    // What it does to the tracked items (see tracked_items): a rotation,
    // the bits kept, the classes put, and the ring's move.
    uint8_t rotation, base_move;
    uint16_t steps;  // the STEP_ bits below
    uint16_t fill;
    uint64_t kept;
    constexpr bool operator==(const op_record&) const = default;
  };
  enum : uint16_t {
    STEP_JUMP = 1,
    STEP_BRANCH = 2,
    STEP_COMPARES = 4,
    STEP_ASSIGNS = 8,
    STEP_PUSHES_VAR = 16,
    STEP_CONSTANT = 32,
    // The WRITE statement, which the short step takes only with a depth it knows and nothing sized.
    STEP_OPENS_WRITE = 64,
    STEP_WRITES = 128,
    STEP_CLOSES_WRITE = 256,
    STEP_WRITE_STATEMENT = STEP_OPENS_WRITE | STEP_WRITES | STEP_CLOSES_WRITE,
  };
  op_record of[256];
  enum layouts : uint8_t { NOT_SHORT, FIXED_BYTES, ONE_REFERENCE, LAID_OUT };
  constexpr short_step_opcodes() : of{} {
    using namespace opcode;
    for (int op = 0; op < 256; ++op) {
      const opcode_row& r = OPCODES.by_op[op];
      op_record& o = of[op];
      o.reach = NO_SIZED;
      if (r.name == nullptr || r.stack != FIXED || (r.next != NEXT && r.next != BRANCH && r.next != JUMP)) continue;
      bool laid_out = true, fixed = true;
      int bytes = 0, references = 0;
      for (const char* c = r.operands; *c != '\0'; ++c) {
        const bool reference = is_reference_letter(*c) && *c != 'n' && *c != 'C';
        laid_out = laid_out && (*c == 'b' || *c == 'h' || *c == 'w' || *c == 't' || *c == 's' || *c == 'S' || reference);
        fixed = fixed && (*c == 'b' || *c == 'h' || *c == 'w' || *c == 't');
        if (*c == 't') o.target_at = uint8_t(1 + bytes);
        bytes += *c == 'b' ? 1 : *c == 'h' ? 2 : *c == 'w' || *c == 't' ? 4 : 0;
        references += reference;
      }
      if (!laid_out) continue;
      o.layout = fixed ? FIXED_BYTES : references == 1 && r.operands[1] == '\0' ? ONE_REFERENCE : LAID_OUT;
      for (int kind = 0; kind < 32; ++kind)
        if (kind_fits(kind, r.operands[0]) && !(r.operands[0] == 'V' && is_window_kind(kind))) o.kinds |= 1u << kind;
      if (o.layout == ONE_REFERENCE && (r.operands[0] == 'W' || r.operands[0] == 'B'))
        o.layout = LAID_OUT;  // windows and their records are reference_ok's to judge
      o.fixed = uint8_t(bytes);
      if (!fixed) o.target_at = 0;
      o.pops = uint8_t(r.pops);
      o.pushes = uint8_t(r.pushes);
      o.next = r.next;
      int taken = 0;
      while (r.taken[taken] != '\0') ++taken;
      o.reach = uint8_t(std::max<int>(r.pops, taken));
      o.judges = TAKEN.of[op] != 0 || op == ASSIGN_SCALAR || (op >= EQ && op <= NE);
      o.pushed = class_of_letter(r.pushed);
      o.constant = constant_form_of(op);
      const int dropped = std::min<int>(r.pops, TRACKED_SLOTS), put = std::min<int>(r.pushes, TRACKED_SLOTS);
      o.rotation = uint8_t((2 * (put - dropped)) & 63);
      o.kept = TRACKED_ITEM_BITS & ~(((uint64_t(1) << (2 * put)) - 1) * 0x100000001ull);
      o.base_move = uint8_t(((r.pops >= TRACKED_SLOTS ? 0 : r.pops) - put) & (TRACKED_SLOTS - 1));
      o.fill = uint16_t(o.pushed * 0x5555u & ((1u << (2 * put)) - 1));
      o.steps = uint16_t((r.next == JUMP ? STEP_JUMP : 0) | (r.next == BRANCH ? STEP_BRANCH : 0) |
                        (op >= EQ && op <= NE ? STEP_COMPARES : 0) | (op == ASSIGN_SCALAR ? STEP_ASSIGNS : 0) |
                        (op == PUSH_VAR ? STEP_PUSHES_VAR : 0) | (o.constant != NO_CONSTANT ? STEP_CONSTANT : 0));
    }
    for (uint8_t op : {MAX, MIN, STRING_OP, SET_WIN_ATTR, CHECK_RANGES, SAVE_DF, SET_LIGHT, SAVE_POSTSCRIPT,
                       GL_SET_CLIPPLANE, SET_DISPLAY_OPTION, SET_GRAPH_ATTR, CHANGE_GRAPH_ATTR, READ, SELECT_GEOMETRY,
                       GET_LIGHT, GL_GET, READ_TARQ_LIGHT, RESTORE_DEFAULTS, PROCEDURE, SUB_WINDOW, WRITE,
                       STACK_ELEMENT, STACK_SIZE, STACK_SLICE, CLOSE, CONTEXT,
                       ASSIGN_ARRAY, MARK_STACK, PUSH_LEN})
      of[op].layout = NOT_SHORT, of[op].reach = NO_SIZED;
    of[SIZE].reach = NO_SIZED - 1;  // counts the whole array just pushed in the long step
    // WRITE's stack rule is its own: it leaves the depth where its statement's values began.
    of[WRITE] = of[CHECK_STREAM];
    of[WRITE].fixed = 1, of[WRITE].pushes = 0, of[WRITE].pushed = ANY_SLOT, of[WRITE].fill = 0;
    of[WRITE].rotation = 0, of[WRITE].base_move = 0, of[WRITE].kept = 0;
    of[SET_STREAM].steps |= STEP_OPENS_WRITE, of[WRITE].steps = STEP_WRITES, of[CHECK_STREAM].steps |= STEP_CLOSES_WRITE;
  }
  // Whether it takes the opcode: with a depth it knows and nothing sized (`plain`), or otherwise.
  bool takes(uint8_t op) const { return of[op].layout != NOT_SHORT && !(of[op].steps & STEP_WRITE_STATEMENT); }
  bool takes_plain(uint8_t op) const { return of[op].layout != NOT_SHORT; }
};
constexpr short_step_opcodes SHORT_STEP;

// The short step has a form of its own for each record that opcodes share,
// numbered from 1 (0 for the opcodes it does not take): each form's record
// is a constant, so the branches that do not concern it fall away.
struct short_step_forms {
  static constexpr int MOST = 64;
  uint8_t of[256];      // the form of each opcode
  uint8_t first[MOST];  // the first opcode of each form
  int count = 1;
  constexpr short_step_forms() : of{}, first{} {
    for (int op = 0; op < 256; ++op) {
      if (SHORT_STEP.of[op].layout == short_step_opcodes::NOT_SHORT) continue;
      int form = 1;
      while (form < count && !(SHORT_STEP.of[first[form]] == SHORT_STEP.of[op])) ++form;
      if (form == count) first[count++] = uint8_t(op);
      of[op] = uint8_t(form);
    }
  }
};
constexpr short_step_forms SHORT_STEP_FORMS;

// Whether the short step takes the opcode with these items of a size only
// the run knows on the stack: it reaches only plain items above them.
bool short_step_takes(uint8_t op, uint8_t sized_items) {
  return SHORT_STEP.takes(op) && (sized_items == 0 || SHORT_STEP.of[op].reach <= std::countr_zero(sized_items));
}

// Whether the instruction leaves the items of a size only the run knows as
// they are: it takes and judges only plain items above them, or counts,
// calls or pushes them.
bool keeps_sized(uint8_t op, const instruction& in, const stack_state& s) {
  using namespace opcode;
  if (sized(s) == 0) return true;
  switch (op) {
    case MARK_STACK:
    case PUSH_LEN:
    case SIZE:
    case PROCEDURE:
    case SUB_WINDOW: return true;
    case PUSH_ARRAY:
    case PUSH_ARRAY_SLICE: return in.pops <= first_sized(s);
    default: return short_step_takes(op, sized(s));
  }
}

// The length of the instructions whose operands have a fixed size but for
// one reference at most (0 for the others), where that reference stands (0
// for none), and where their jump target stands (0 for none; one after the
// reference is read by the longer way).
struct fixed_layouts {
  struct layout {
    uint8_t length, reference_at, target_at;
    uint8_t flow;  // where the first pass goes after it
  };
  layout of[256];
  static constexpr uint8_t TO_TARGET = 1, NEXT_JOINS = 2, STOPS = 4;
  constexpr fixed_layouts() : of{} {
    using namespace opcode;
    for (int op = 0; op < 256; ++op) {
      const opcode_row& r = OPCODES.by_op[op];
      layout& l = of[op];
      const flow f = r.next;
      l.flow = uint8_t((f == BRANCH || f == JUMP || f == WHEN ? TO_TARGET : 0) |
                       (f == WHEN || f == MAY_SUSPEND ? NEXT_JOINS : 0) |
                       (f == JUMP || f == END || f == WHEN || f == MAY_SUSPEND ? STOPS : 0));
      if (r.name == nullptr || op == READ || op == SELECT_GEOMETRY || op == PROCEDURE || op == SUB_WINDOW) continue;
      int n = 1;
      for (const char* o = r.operands; *o != '\0' && n != 0; ++o) {
        if (*o == 't' && l.reference_at != 0) n = 0;  // it stands where only the reference's size says
        if (*o == 't') l.target_at = uint8_t(n);
        if (n == 0) break;
        if (*o == 'b' || *o == 'h' || *o == 'w' || *o == 't') {
          n += *o == 'b' ? 1 : *o == 'h' ? 2 : 4;
        } else if (is_reference_letter(*o) && l.reference_at == 0) {
          l.reference_at = uint8_t(n);
          n += 1;  // and one more for a reference of two bytes
        } else {
          n = 0;
        }
      }
      l.length = uint8_t(n);
      if (n == 0) l.reference_at = l.target_at = 0;
    }
  }
};
constexpr fixed_layouts FIXED_LAYOUTS;


// The number of the values a scalar widget item announces: its value kind
// and the tags of what its code leaves.
uint16_t verifier::announced_by(const menu_item& item) {
  item_value_tag tags[MAX_ITEM_VALUES];
  int n = item_value_tags(item, tags);
  std::vector<int> values{item.value_kind};
  values.insert(values.end(), tags, tags + n);
  auto [it, added] = announcements_.try_emplace(values, uint16_t(announcements_.size() + 1));
  return it->second;
}

uint32_t verifier::context_id(const walk_context& c) {
  auto [it, added] = context_ids_.try_emplace(c, uint32_t(contexts_.size()));
  if (added) contexts_.push_back(c);
  return it->second;
}

// Reads the instruction at `at` with its operands, judging its references
// as code run by `c`; false when it cannot run.
bool verifier::decode(int table, uint32_t at, const walk_context& c, bool locals_known, instruction& in) {
  context_ = &c;
  locals_known_ = locals_known;
  why_ = nullptr;
  const uint8_t* code = tables[table].as<uint8_t>();
  const uint8_t op = code[at];
  const opcode_row& row = OPCODES.by_op[op];
  if (row.name == nullptr) return no("an opcode with no handler");
  operand_reader r{code + at + 1, code + tables[table].length};
  in = instruction{row.pops, row.pushes, row.stack};
  bool laid_out = true;
  if (!shaping_operands(op, r, in, laid_out) || (laid_out && !laid_out_operands(row.operands, r, in)))
    return no(LAYOUT);
  in.next = uint32_t(r.pc - code);
  const uint8_t* operand = code + at + 1;
  if (const constant_form form = constant_form_of(op); form != NO_CONSTANT)
    in.constant = true, in.value = constant_value(form, op, operand);
  if (op == opcode::WRITE || op == opcode::STACK_ELEMENT) in.kind_byte = operand[0];
  return true;
}

// Where the instruction at `at` ends and where it jumps to, read from its
// layout alone; false where it cannot be read (the walk refuses it then).
bool instruction_extent(const uint8_t* code, uint32_t length, uint32_t at, uint32_t* next, uint32_t* target) {
  using namespace opcode;
  const uint8_t op = code[at];
  const opcode_row& row = OPCODES.by_op[op];
  if (row.name == nullptr) return false;
  uint64_t pc = uint64_t(at) + 1;
  auto has = [&](uint64_t n) { return pc + n <= length; };
  auto ref = [&]() {
    if (!has(1)) return false;
    pc += code[pc] & 0x20 ? 1 : 2;
    return pc <= length;
  };
  auto pairs = [&]() {  // a call's argument count, then its result pairs
    if (!has(2)) return false;
    uint8_t n = code[pc + 1];
    pc += 2;
    for (uint8_t i = 0; i < n; ++i) {
      if (!ref() || !has(2)) return false;
      pc += 2;
    }
    return true;
  };
  switch (op) {
    case READ: {
      if (!has(1)) return false;
      uint8_t c = code[pc++];
      for (uint32_t i = 0, n = c < 128 ? c + 1u : c - 127u; i < n; ++i)
        if (!ref()) return false;
      break;
    }
    case SELECT_GEOMETRY: {
      if (!has(2)) return false;
      uint16_t kind = get_u16(code + pc);
      pc += kind >= 3 ? 4 : 2;
      if (!ref()) return false;
      break;
    }
    case PROCEDURE: {
      if (!has(1) || (!(code[pc] & 0x20) && !has(2))) return false;
      const uint8_t* p = code + pc;
      bool other_window = read_ref(p).selector == 3;  // a procedure of another window, then that window
      if (!ref() || (other_window && !ref()) || !pairs()) return false;
      break;
    }
    case SUB_WINDOW:
      if (!ref() || !pairs()) return false;
      break;
    default:
      for (const char* o = row.operands; *o != '\0'; ++o) {
        switch (*o) {
          case 'b': pc += 1; break;
          case 'h': pc += 2; break;
          case 'w': pc += 4; break;
          case 't':
            if (!has(4)) return false;
            *target = get_u32(code + pc);
            pc += 4;
            break;
          case 's':
            if (!has(1)) return false;
            pc += 1 + uint64_t(code[pc]);
            break;
          case 'S':
            if (!has(2)) return false;
            pc += 2 + uint64_t(get_u16(code + pc));
            break;
          case 'P':
            if (!has(8)) return false;
            pc += 8 + 4 * uint64_t(get_u16(code + pc + 4)) * get_u16(code + pc + 6);
            break;
          case 'N': {
            if (!has(1)) return false;
            uint8_t n = code[pc++];
            for (uint8_t i = 0; i < n; ++i)
              if (!ref()) return false;
            break;
          }
          default:
            if (!ref()) return false;
            break;
        }
        if (pc > length) return false;
      }
      break;
  }
  if (pc > length) return false;
  *next = uint32_t(pc);
  return true;
}

// The length of the instructions whose operands have a fixed size but for
// a reference right after the opcode, by the opcode and bit 5 of the byte
// after it (set for a reference of one byte); 0 for the others.
struct lengths_by_pair {
  uint8_t of[512];
  constexpr lengths_by_pair() : of{} {
    for (int op = 0; op < 256; ++op) {
      const fixed_layouts::layout l = FIXED_LAYOUTS.of[op];
      if (l.length == 0 || l.reference_at > 1) continue;
      of[2 * op] = uint8_t(l.length + (l.reference_at == 1));
      of[2 * op + 1] = l.length;
    }
  }
};
constexpr lengths_by_pair LENGTHS_BY_PAIR;

// The places where paths meet: every entry, every jump target and every
// when-changed list that code reachable from an entry names, found by
// following the code as it decodes, whoever runs it and wherever a run stops.
// What it finds does not depend on the order it follows the code in: it
// follows two paths side by side, an instruction of each in turn, since a
// step waits on the bytes the one before it read, and the processor can
// overlap the steps of two paths.
void verifier::find_joins() {
  std::vector<uint64_t> seen[N_TABLES];
  for (int t = T_CODE; t <= T_WINDOW_INITIAL_CODE; ++t) seen[t].assign((size_t(tables[t].length) + 63) / 64, 0);
  std::vector<std::pair<int, uint32_t>> work;
  auto add = [&](int table, uint32_t at, bool joins) {
    if (at >= tables[table].length) return;
    if (joins) join_bits_[table][at >> 6] |= uint64_t(1) << (at & 63);
    uint64_t& word = seen[table][at >> 6];
    uint64_t bit = uint64_t(1) << (at & 63);
    if (!(word & bit)) word |= bit, work.push_back({table, at});
  };
  for (const entry& e : entries_) add(e.table, e.offset, true);
  // A path being followed: its table's code, length and instructions seen, and where it stands.
  struct path {
    const uint8_t* code;
    uint64_t* seen;
    uint32_t length, at;
    int table;
  };
  // One instruction of a path: false where the path ends, jumps or meets
  // what was seen, else it moves on.
  auto step = [&](path& p) {
    const uint8_t* code = p.code;
    const uint32_t at = p.at, length = p.length;
    const uint8_t op = code[at];
    // The byte after the opcode, where there is one: what it says counts only where it is there.
    const uint8_t after = code[std::min(at + 1, length - 1)];
    uint32_t next = 0, target = 0;
    const fixed_layouts::layout l = FIXED_LAYOUTS.of[op];
    uint32_t n = LENGTHS_BY_PAIR.of[2 * op + ((after >> 5) & 1)];
    if (n == 0 && l.length != 0) {  // a reference further on, of one byte where bit 5 is set
      if (uint64_t(at) + l.reference_at >= length) return false;
      n = l.length + !(code[at + l.reference_at] & 0x20);
    }
    if (n != 0) {
      if (uint64_t(at) + n > length) return false;
      next = at + n;
    } else if (!instruction_extent(code, length, at, &next, &target)) {
      return false;
    }
    if (const uint8_t f = l.flow; f != 0) {
      if (l.length != 0 && l.target_at != 0) target = get_u32(code + at + l.target_at);
      if (f & fixed_layouts::TO_TARGET) add(T_CODE, target, true);
      if (f & fixed_layouts::NEXT_JOINS) add(p.table, next, true);  // the list, or where a resumed run meets this one
      if (f & fixed_layouts::STOPS) return false;
    }
    if (next >= length) return false;
    uint64_t& word = p.seen[next >> 6];
    const uint64_t bit = uint64_t(1) << (next & 63);
    if (word & bit) return false;
    word |= bit;
    p.at = next;
    return true;
  };
  // Takes the next path to follow, if any is left.
  auto start = [&](path& p) {
    if (work.empty()) return false;
    const auto [table, at] = work.back();
    work.pop_back();
    p = {tables[table].as<uint8_t>(), seen[table].data(), tables[table].length, at, table};
    return true;
  };
  path pa{}, pb{};
  bool a = start(pa), b = start(pb);
  while (a || b) {
    while (a && b) {
      a = step(pa);
      b = step(pb);
    }
    if (!a) a = start(pa);
    if (!b) b = start(pb);
    if (a != b) {  // one path left: on alone until there is work for another
      path& p = a ? pa : pb;
      bool& alive = a ? a : b;
      while (alive && work.empty()) alive = step(p);
      if (a) b = start(pb);
      else a = start(pa);
    }
  }
  index_joins();
}

// Numbers the joins in the order of their places, so that a join's record is
// found from its bit.
void verifier::index_joins() {
  for (int t = T_CODE; t <= T_WINDOW_INITIAL_CODE; ++t) {
    const std::vector<uint64_t>& bits = join_bits_[t];
    joins_before_[t].resize(bits.size());
    uint32_t n = 0;
    for (size_t w = 0; w < bits.size(); ++w) joins_before_[t][w] = n, n += uint32_t(bits_set(bits[w]));
    joins_[t].assign(n, join{});
  }
}

join& verifier::first_join(int table, uint32_t at) {
  uint64_t below = join_bits_[table][at >> 6] & ((uint64_t(1) << (at & 63)) - 1);
  return joins_[table][joins_before_[table][at >> 6] + uint32_t(bits_set(below))];
}

join& verifier::join_at(const join_place& p) {
  join& first = first_join(p.table, p.at);
  if (!first.reached || key_of(contexts_[first.state.context]) == p.key) return first;
  return other_joins_[p];
}

// Passes a state to a place where paths meet; false when it lies outside its table.
bool verifier::reach(int table, uint32_t at, const stack_state& s) {
  if (at >= tables[table].length) return no("a jump or code running past the end of its table");
  if (!is_join(table, at)) {  // the first pass finds every join; should it miss one, the walk starts again
    missed_join_ = true;
    join_bits_[table][at >> 6] |= uint64_t(1) << (at & 63);
    return false;
  }
  const join_place place{table, at, key_of(contexts_[s.context])};
  join& j = join_at(place);
  stack_state m = normalised(s);
  if (j.reached) {
    const stack_state& a = j.state;
    m.depth = least(a.depth, s.depth);
    m.write_depth = least(a.write_depth, s.write_depth);
    const unsigned differ = a.classes ^ s.classes;
    m.classes = uint16_t(a.classes & ~(((differ | differ >> 1) & 0x5555u) * 3));
    m.known = a.known & s.known;
    for (int i = 0; i < TRACKED_SLOTS; ++i) {
      if (a.constant[i] != m.constant[i]) m.known &= uint8_t(~(1u << i));
      m.constant[i] = a.constant[i] == m.constant[i] ? a.constant[i] : 0;
    }
    m.exact = a.exact && s.exact && a.depth == s.depth;
    m.exact_but_sized = a.exact_but_sized && s.exact_but_sized && a.depth == s.depth;
    m.since_mark = a.since_mark == s.since_mark ? a.since_mark : -1;
    if (a.runs != s.runs || a.groups != s.groups) {  // the items below stand at places only the run knows
      m.runs = a.runs | s.runs;
      m.groups = a.groups | s.groups;
      set_aside_sized(m);
    }
    m.write_exact = a.write_exact && s.write_exact && a.write_depth == s.write_depth;
    m.mark_depth = least(a.mark_depth, s.mark_depth);
    m.mark_exact = a.mark_exact && s.mark_exact && a.mark_depth == s.mark_depth;
    m.marks = a.marks | s.marks;
    m.writing = a.writing && s.writing;
    m.switched = a.switched || s.switched;
    m.resumed = a.resumed || s.resumed;
    m.context = a.context == s.context ? a.context : context_id(merged(contexts_[a.context], contexts_[s.context]));
    for (unsigned lost = ~unsigned(m.known | m.runs) & 0xFF; lost != 0; lost &= lost - 1)
      m.constant[std::countr_zero(lost)] = 0;  // normalised: its ring starts at 0 already
    if (m == a) return true;
  } else {
    j.reached = true;
    if (&j == &first_join(table, at)) touched_.push_back({at, uint8_t(table)});
  }
  j.state = m;
  if (!j.queued) j.queued = true, work_.push_back({place, &j});
  return true;
}

// A when-changed list met at `at`: it runs later as code of its own, for
// the window and procedure of the code that registered it.
void verifier::list_found(uint32_t at, const stack_state& s, bool main) {
  walk_context c = contexts_[s.context];
  c.values = false;
  c.item = nullptr;
  if (s.switched) c.window = 0, c.any_procedure = true, c.procedure = nullptr;
  if (!main) {
    main_group_->entries.push_back({T_CODE, at, c});
    return;
  }
  stack_state fresh;
  fresh.context = context_id(c);
  reach(T_CODE, at, fresh);
}

constexpr const char* DIFFERENT_CONSTRUCTORS = "paths that meet with different array constructors open";

// What the states a walk ends with judge: what merging paths can only make
// more lenient, judged whichever path reached the instruction first.
const char* verifier::judged(uint8_t op, const instruction& in, const stack_state& s, const walk_context& c) const {
  if (!classes_fit(op, in, s)) return "a value of a class the instruction cannot take";
  if (op == opcode::RELEASE && c.item != nullptr && !s.resumed && !item_values_fit(*c.item, s))
    return "item code leaving other values than its item announces";
  // Statements end on an empty stack: what they left would meet the next
  // run, or the caller that a return goes back to.
  bool ends = op == opcode::RELEASE || op == opcode::PROCEDURE_RETURN || op == opcode::RETURN;
  if (ends && !c.values && s.depth > 0) return "values left at the end of a statement";
  if (constructors_differ(s)) return DIFFERENT_CONSTRUCTORS;
  if (ends && surely_open(s.marks)) return "an array constructor left open";
  return nullptr;
}

// Follows the code from the join `origin` with the state `s` up to the next
// place where paths meet, passing the state on. What the final states judge
// is noted on the join, and refused once the walk is done, unless a later
// walk from there, with the state merged, no longer meets it. Without an
// origin, the walk is done: each instruction is judged on the final state
// and reported to the sink.
bool verifier::walk_from(int table, uint32_t at, stack_state s, uint32_t stop, join* origin, bool main) {
  const bool judging = origin == nullptr;
  const uint8_t* code = tables[table].as<uint8_t>();
  refusal noted{-1, 0, nullptr};
  // Constructors open differ only where paths meet: judged here for the steps that do not judge each instruction.
  if (!judging && sink_ == nullptr && constructors_differ(s)) noted = {table, at, DIFFERENT_CONSTRUCTORS};
  auto done = [&](bool ok) {
    if (!ok || judging) return ok;
    if (noted.why != nullptr) judged_refusals_[origin] = noted;
    else if (origin->judged_bad) judged_refusals_.erase(origin);
    origin->judged_bad = noted.why != nullptr;
    return true;
  };
  const uint64_t* joins = join_bits_[table].data();
  const walk_context c = contexts_[s.context];  // a copy: reaching a join may add contexts
  for (bool first = true;; first = false) {
    if (!first && bit_at(joins, at)) return done(judging || reach(table, at, s) || refuse(table, at, nullptr));
    if (table == T_CODE && stop != 0 && at == stop) {  // the run's release stands here
      // A condition leaves the one word its run takes.
      set_aside_sized(s);
      if (one_word_ && (judging || sink_ == nullptr) && ((s.exact && s.depth != 1) || !fits(class_at(s, 0), WORD_SLOT))) {
        if (judging) return refuse(table, at, "a condition that leaves other values than one word");
        if (noted.why == nullptr) noted = {table, at, "a condition that leaves other values than one word"};
      }
      return done(true);
    }
    const uint8_t op = code[at];
    // The common case, as the steps below take it: no mark counted, and nothing
    // of a size only the run knows among the items the instruction reaches.
    const bool plain = sized(s) == 0 && s.depth != UNKNOWN_DEPTH;
    if (!judging && s.since_mark < 0 && (plain ? SHORT_STEP.takes_plain(op) : short_step_takes(op, sized(s)))) {
      const short_ending ending = plain ? short_steps<true>(table, at, s, stop, c, noted)
                                        : short_steps<false>(table, at, s, stop, c, noted);
      switch (ending) {
        case GONE_ON: continue;
        case JUMPED: return done(true);
        case REFUSED: return false;
      }
    }
    instruction in;
    if (!decode(table, at, c, !s.switched, in)) return refuse(table, at, nullptr);
    const bool no_procedure = c.procedure == nullptr && !c.any_procedure;
    if (op == opcode::PROCEDURE_RETURN && no_procedure) return refuse(table, at, "a procedure return where no procedure runs");
    // A SUB_WINDOW's return, in the code of a window of another kind.
    if (op == opcode::RETURN && no_procedure && c.window != 0 && !s.switched && globals()[c.window].kind != K_SUB_WINDOW)
      return refuse(table, at, "a SUB_WINDOW's return in the code of a window of another kind");
    const flow next = OPCODES.by_op[op].next;
    if (!keeps_sized(op, in, s)) set_aside_sized(s);
    if (judging && sink_ != nullptr) {
      code_inference i{table, at, in.next, s.depth, s.exact && s.depth != UNKNOWN_DEPTH, {}};
      for (int k = 0; k < 4 && k < first_sized(s); ++k) i.top[k] = class_at(s, k);
      sink_(i, sink_data_);
    }
    if (judging || sink_ == nullptr) {
      const char* bad = judged(op, in, s, c);
      if (bad != nullptr && judging) return refuse(table, at, bad);
      if (bad != nullptr && noted.why == nullptr) noted = {table, at, bad};
    }
    if (!judging) {
      mark_instruction(roles_[table].data(), at, in.next);
      // What records its own offset in the statement code runs only there.
      if ((next == WHEN || next == SUSPENDS || next == MAY_SUSPEND) && table != T_CODE)
        return refuse(table, at, "an instruction the server cannot resume after, in initial code");
    }
    if (next == WHEN && !judging) list_found(in.next, s, main);  // registered by the code as it stands here
    if (const char* why = apply_stack(op, in, s)) return refuse(table, at, why);
    if (in.next >= tables[table].length && next != JUMP && next != END)
      return refuse(table, at, "code running past the end of its table");
    switch (next) {
      case NEXT:
        break;
      case BRANCH:
        if (!judging && !reach(T_CODE, in.target, s)) return refuse(table, at, nullptr);
        break;
      case JUMP:
        return done(judging || reach(T_CODE, in.target, s) || refuse(table, at, nullptr));
      case WHEN:
        return done(judging || reach(T_CODE, in.target, s) || refuse(table, at, nullptr));
      case SUSPENDS:
      case MAY_SUSPEND: {
        stack_state fresh;
        fresh.context = s.context;
        fresh.resumed = true;
        fresh.marks = MARKS_UNKNOWN;
        if (next == SUSPENDS) {
          s = fresh;
        } else {
          if (!judging && !reach(table, in.next, fresh)) return refuse(table, at, nullptr);  // the resumed run meets this one
        }
        break;
      }
      case END:
        return done(true);
    }
    at = in.next;
  }
}

// Takes the short steps from `at` on, as long as the common case lasts: no
// mark counted, nothing of a size only the run knows among the items the
// instruction reaches, and no join or stop met. The state's items move in
// variables of their own, which the compiler keeps in registers. `Plain`:
// nothing of a size only the run knows is on the stack and the depth is
// known, which no short step changes but a WRITE whose statement began at a
// depth only the run knows; it takes the WRITE statement too. With a form of
// the step for each shared record the function is large: the small helpers
// it calls are inlined always, which the compiler would otherwise stop doing.
template <bool Plain>
verifier::short_ending verifier::short_steps(int table, uint32_t& at_out, stack_state& state, uint32_t stop,
                                             const walk_context& context, refusal& noted) {
  using enum short_step_opcodes::layouts;
  using steps_of = short_step_opcodes;
  const uint8_t* code = tables[table].as<uint8_t>();
  const uint32_t length = tables[table].length;
  const uint8_t* end = code + length;
  const uint64_t* joins = join_bits_[table].data();
  byte_roles* roles = roles_[table].data();
  const uint64_t stop_here = table == T_CODE && stop != 0 ? stop : UINT64_MAX;
  bool noting = sink_ == nullptr && noted.why == nullptr;
  context_ = &context;
  locals_known_ = !state.switched;
  // Where the plain references of selectors 0 and 1 point, and how many there are.
  const bool locals = locals_known_ && !context.any_procedure && context.procedure != nullptr;
  const ident_info* const firsts[2] = {globals(),
                                       locals ? local_of(T_PROC_LOCALS, context.procedure->count, 0) : nullptr};
  const uint32_t counts[2] = {tables[T_GLOBALS].length, locals ? context.procedure->word6 : 0u};
  uint32_t at = at_out;
  int32_t depth = state.depth;
  uint64_t items = tracked_items(state.classes, state.known);
  uint32_t base = state.base;
  uint8_t sized_items = sized(state);
  auto keep = [&] {
    at_out = at;
    state.depth = depth;
    state.classes = tracked_classes(items), state.known = tracked_known(items), state.base = uint8_t(base);
  };
  auto refused = [&](const char* why) {
    if (why != nullptr) no(why);
    refuse(table, at, nullptr);
    return REFUSED;
  };
  // One step of the opcode `op`, whose record is `o`: where the record is a
  // constant, the compiler drops the branches that do not concern the opcode.
  enum step_ending { GOES_ON, LEAVES, ENDS_JUMPED, ENDS_REFUSED };
  auto refused_ = [&](const char* why) {
    refused(why);
    return ENDS_REFUSED;
  };
  auto step = [&](const steps_of::op_record& o, uint8_t op) __attribute__((always_inline)) -> step_ending {
    const uint8_t* pc = code + at + 1;
    const ident_info* variable = nullptr;
    uint32_t target = 0;
    if (o.layout == FIXED_BYTES) {
      if (uint32_t(end - pc) < o.fixed) return refused_(LAYOUT);
      if (o.target_at != 0) target = get_u32(code + at + o.target_at);
      pc += o.fixed;
    } else {
      // A plain reference: a global, or a local of the procedure the code
      // runs in, of a kind the opcode takes with no window record.
      bool plain = false;
      if (o.layout == ONE_REFERENCE && pc < end && ((*pc & 0x20) || end - pc >= 2)) {
        const uint8_t* after = pc;
        const ident_ref ref = read_ref(after);
        if (ref.selector < 2 && ref.index < counts[ref.selector]) {
          const ident_info* id = firsts[ref.selector] + ref.index;
          if (id->kind < 32 && ((o.kinds >> id->kind) & 1)) variable = id, pc = after, plain = true;
        }
      }
      if (!plain) {
        operand_reader r{pc, end};
        instruction in{};
        if (!laid_out_operands(OPCODES.by_op[op].operands, r, in)) return refused_(LAYOUT);
        variable = in.variable;
        target = in.target;
        pc = r.pc;
      }
    }
    const uint16_t steps = o.steps;
    // A comparison's kind byte: of a kind it compares, and the two values of its class.
    if ((steps & steps_of::STEP_COMPARES) && code[at + 1] > K_PICTURE) return refused_(LAYOUT);
    const uint32_t next = uint32_t(pc - code);
    mark_instruction(roles, at, next);
    const uint16_t classes = uint16_t(items);
    if (o.judges && noting &&
        (!classes_fit(classes, TAKEN.of[op]) ||
         ((steps & steps_of::STEP_ASSIGNS) && variable != nullptr &&
          !fits(classes & 3, slot_class(CLASS_OF_KIND.of[variable->kind]))) ||
         ((steps & steps_of::STEP_COMPARES) &&
          !classes_fit(classes, uint16_t(CLASS_OF_KIND.of[code[at + 1]] * 0x5u))))) {
      noted = {table, at, "a value of a class the instruction cannot take"};
      noting = false;
    }
    if (Plain && (steps & steps_of::STEP_WRITE_STATEMENT)) {
      state.depth = depth;
      if (const char* why = write_statement(op, code[at + 1], state)) return refused_(why);
      if (steps & steps_of::STEP_WRITES) {  // the stack as its statement began
        depth = state.depth;
        items = 0;
        if (next >= length) return refused_("code running past the end of its table");
        at = next;
        if (depth == UNKNOWN_DEPTH) return LEAVES;  // no longer plain
        if (bit_at(joins, at) || at == stop_here || !SHORT_STEP.takes_plain(code[at])) return LEAVES;
        return GOES_ON;
      }
    }
    if (Plain || depth != UNKNOWN_DEPTH) {
      if (depth < o.pops) return refused_(TAKES_MORE);
      depth += o.pushes - o.pops;
      if (!Plain && sized_items != 0) move_sized(state, o.pops, o.pushes), sized_items = sized(state);
      uint64_t fill = o.fill;
      if ((steps & steps_of::STEP_PUSHES_VAR) && variable != nullptr) fill = CLASS_OF_KIND.of[variable->kind];
      items = (std::rotl(items, o.rotation) & o.kept) | fill;
      base = (base + o.base_move) & (TRACKED_SLOTS - 1);
      if (steps & steps_of::STEP_CONSTANT) {  // one slot of a constant
        state.constant[base] = constant_value(o.constant, op, code + at + 1);
        items |= KNOWN_TOP;
      }
    } else {
      state.exact = false;
      forget_slots(state);
      items = sized_items = 0;
    }
    if (steps & (steps_of::STEP_JUMP | steps_of::STEP_BRANCH)) {
      if (steps & steps_of::STEP_JUMP) {
        keep();
        return reach(T_CODE, target, state) ? ENDS_JUMPED : refused_(nullptr);
      }
      if (next >= length) return refused_("code running past the end of its table");
      keep();
      if (!reach(T_CODE, target, state)) return refused_(nullptr);
    } else if (next >= length) {
      return refused_("code running past the end of its table");
    }
    at = next;
    const uint8_t following = code[at];
    if (bit_at(joins, at) || at == stop_here ||
        (Plain ? !SHORT_STEP.takes_plain(following) : !short_step_takes(following, sized_items)))
      return LEAVES;
    return GOES_ON;
  };
  for (;;) {
    step_ending ending;
    if constexpr (Plain) {
      // Each form of the step ends in a dispatch of its own, which the processor
      // predicts from the form before it.
#define EVERY_FORM(X) X(0) X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15) X(16) \
   X(17) X(18) X(19) X(20) X(21) X(22) X(23) X(24) X(25) X(26) X(27) X(28) X(29) X(30) X(31) X(32) X(33) X(34) X(35) \
   X(36) X(37) X(38) X(39) X(40) X(41) X(42) X(43) X(44) X(45) X(46) X(47) X(48) X(49) X(50) X(51) X(52) X(53) X(54) \
   X(55) X(56) X(57) X(58) X(59) X(60) X(61) X(62) X(63)
#define ADDRESS(n) &&form_##n,
      static void* const forms[short_step_forms::MOST] = {EVERY_FORM(ADDRESS)};
#undef ADDRESS
      uint8_t op = code[at];
      goto* forms[SHORT_STEP_FORMS.of[op]];
#define FORM(n)                                                                   \
  form_##n : {                                                                    \
    if constexpr ((n) == 0 || (n) >= SHORT_STEP_FORMS.count) {                    \
      ending = LEAVES;                                                            \
      goto formed;                                                                \
    } else {                                                                      \
      constexpr steps_of::op_record record = SHORT_STEP.of[SHORT_STEP_FORMS.first[(n)]]; \
      ending = step(record, op);                                                  \
      if (ending != GOES_ON) goto formed;                                         \
      op = code[at];                                                              \
      goto* forms[SHORT_STEP_FORMS.of[op]];                                       \
    }                                                                             \
  }
      EVERY_FORM(FORM)
#undef FORM
#undef EVERY_FORM
    formed:;
    } else {
      const uint8_t op = code[at];
      ending = step(SHORT_STEP.of[op], op);
    }
    if (ending == GOES_ON) continue;
    if (ending == LEAVES) break;
    return ending == ENDS_JUMPED ? JUMPED : REFUSED;
  }
  keep();
  return GONE_ON;
}

bool verifier::refuse(int table, uint32_t at, const char* why) {
  if (refused_table_ < 0) {
    refused_table_ = table;
    refused_at_ = at;
    if (why_ == nullptr) why_ = why;
  }
  return false;
}

// Walks one group's entries together until no state changes; what the
// final states judge is refused then, or, with a sink, judged and reported
// on a walk of its own.
bool verifier::walk(group& g, bool main) {
  one_word_ = g.one_word;
  for (;;) {
    missed_join_ = false;
    bool ok = true;
    for (size_t i = 0; ok && i < g.entries.size(); ++i) {
      stack_state fresh;
      fresh.context = context_id(g.entries[i].context);
      ok = reach(g.entries[i].table, g.entries[i].offset, fresh);
    }
    while (ok && !work_.empty()) {
      auto [p, queued] = work_.back();
      work_.pop_back();
      join& j = *queued;
      j.queued = false;
      ok = walk_from(p.table, p.at, j.state, g.stop, &j, main);
    }
    if (ok && !judged_refusals_.empty()) {
      auto first = std::min_element(judged_refusals_.begin(), judged_refusals_.end(), [](const auto& a, const auto& b) {
        return std::pair(a.second.table, a.second.at) < std::pair(b.second.table, b.second.at);
      });
      ok = refuse(first->second.table, first->second.at, first->second.why);
      if (why_ == nullptr) why_ = first->second.why;
    }
    if (ok && sink_ != nullptr) {
      for (auto [at, table] : touched_) {
        join& j = first_join(table, at);
        if (ok) ok = walk_from(table, at, j.state, g.stop, nullptr, main);
      }
      for (auto& [place, j] : other_joins_)
        if (ok) ok = walk_from(place.table, place.at, j.state, g.stop, nullptr, main);
    }
    if (!main)  // the joins are clean for the walk that follows
      for (auto [at, table] : touched_) first_join(table, at) = join{};
    touched_.clear();
    other_joins_.clear();
    judged_refusals_.clear();
    work_.clear();
    if (!missed_join_) return ok;
    index_joins();  // with the join it missed: the walk starts again
    refused_table_ = -1;
    why_ = nullptr;
  }
}

// Every place where the server starts code, with what the walk knows of
// its locals; false when one lies outside its table.
bool verifier::collect_entries() {
  const uint32_t n_globals = tables[T_GLOBALS].length;
  const table& code = tables[T_CODE];
  // Code in table 3 from `offset` (0: none); `values` for code that leaves values.
  auto statement = [&](uint32_t offset, uint16_t window, const ident_info* procedure, bool values = false,
                       const menu_item* item = nullptr, uint16_t announced = 0) {
    if (offset == 0) return true;
    if (offset >= code.length) return no("code starting past the end of the statement code");
    entries_.push_back({T_CODE, offset, walk_context{window, false, values, procedure, item, announced}});
    return true;
  };
  // A variable's when-changed list on file may have been registered in a procedure: whose locals, only the run knows.
  auto list_on_file = [&](uint32_t offset, uint16_t window) {
    if (offset == 0) return true;
    if (offset >= code.length) return no("code starting past the end of the statement code");
    entries_.push_back({T_CODE, offset, walk_context{window, true}});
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

  if (tables[T_INITIAL_CODE].length != 0) entries_.push_back({T_INITIAL_CODE, 0, walk_context{1}});
  const table& order = tables[T_INIT_ORDER];
  for (uint32_t i = 0; i < order.length; ++i) {
    uint32_t reference = order.as<uint32_t>()[i];
    uint32_t t = reference >> 30, index = reference & 0x3FFFFFFF;
    const ident_info& id = tables[t].as<ident_info>()[index];
    if (is_window_kind(id.kind))
      entries_.push_back({T_WINDOW_INITIAL_CODE, id.code_offset, walk_context{uint16_t(index)}});
    // A procedure's initial code runs for identifier 1 with the procedure's locals as its frame's.
    if (id.kind == K_PROCEDURE) entries_.push_back({T_PROC_INITIAL_CODE, id.code_offset, walk_context{1, false, false, &id}});
  }
  for (int t = T_GLOBALS; t <= T_WINDOW_LOCALS; ++t) {
    for (uint32_t i = 0; i < tables[t].length; ++i) {
      const ident_info& id = tables[t].as<ident_info>()[i];
      uint16_t owner = t == T_WINDOW_LOCALS ? local_owner[i] : 0;
      bool runs = t == T_GLOBALS || owner != 0;
      bool ok = true;
      if (is_variable_kind(id.kind)) ok = list_on_file(id.code_offset, id.word4);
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
    if (group_of_item_kind(item.kind) != GROUP_3D && item_shows_value(item) && !shown_kind)
      return no("a widget showing a value of a kind it cannot show");
    // A scalar widget's code leaves its values; a colour editor's builder takes more of its own.
    bool scalar_widget = group_of_item_kind(item.kind) != GROUP_3D && !is_array_kind(item.value_kind) &&
                         item.kind != ITEM_COLOR_EDITOR;
    if (!statement(item.code_offset, item_owner[i], nullptr, true, scalar_widget ? &item : nullptr,
                   scalar_widget ? announced_by(item) : 0) ||
        !statement(item.action_offset, item_owner[i], nullptr))
      return false;
  }
  // Conditions and index expressions run up to the release the run puts behind them.
  auto fragment = [&](uint32_t offset, uint32_t length, uint16_t window, bool condition) {
    if (length == 0) return true;
    uint64_t stop = uint64_t(offset) + length;
    if (stop >= code.length) return no("a condition or an index expression running past the statement code");
    entries_.push_back({T_CODE, offset, walk_context{window, false, true}, uint32_t(stop), condition});
    return true;
  };
  const table& shortcuts = tables[T_G_SHORTCUTS];
  for (uint32_t i = 0; i < shortcuts.length; ++i) {
    const g_shortcut& s = shortcuts.as<g_shortcut>()[i];
    if (s.action_offset == 0) continue;
    if (!statement(s.action_offset, s.window, nullptr) || !fragment(s.argument, s.item, s.window, true)) return false;
  }
  for (uint32_t n = 0; n < gui3d_item_count(); ++n) {
    const menu_item& item = gui3d_item(n);
    item3d_fields f = gui3d_fields_of(item);
    if (!statement(item.code_offset, f.window, nullptr, true) ||
        ((item.flags & ITEM3D_ACTION) && !statement(item.action_offset, f.window, nullptr)))
      return false;
    for (uint32_t j = 0; j < f.edit_var_count; ++j) {
      const edit_var& v = tables[T_EDIT_VARS].as<edit_var>()[f.first_edit_var + j];
      if (!fragment(v.index_code_offset, v.code_length, f.window, false)) return false;
    }
  }
  return true;
}


bool verifier::run() {
  for (int t = T_CODE; t <= T_WINDOW_INITIAL_CODE; ++t) {
    roles_[t].assign((size_t(tables[t].length) + 63) / 64, byte_roles{});
    join_bits_[t].assign((size_t(tables[t].length) + 63) / 64, 0);
  }
  has_record_.assign(tables[T_GLOBALS].length, false);
  const table& order = tables[T_INIT_ORDER];
  for (uint32_t i = 0; i < order.length; ++i) {
    uint32_t reference = order.as<uint32_t>()[i], index = reference & 0x3FFFFFFF;
    if (reference >> 30 == T_GLOBALS && index < has_record_.size()) has_record_[index] = is_window_kind(globals()[index].kind);
  }
  for (uint32_t i = 0; i < tables[T_GLOBALS].length; ++i)
    if (is_window_kind(globals()[i].kind)) most_window_locals_ = std::max(most_window_locals_, globals()[i].word6);
  if (!collect_entries()) return false;
  find_joins();
  why_ = nullptr;  // the first pass's refusals are the walk's to make
  // Entries that the run stops for at an offset walk apart, before the others:
  // the when-changed lists they register join the others' walk.
  group main{0, {}};
  std::map<uint32_t, group> fragments;
  for (const entry& e : entries_) {
    group& g = e.stop == 0 ? main : fragments.try_emplace(e.stop, group{e.stop, {}}).first->second;
    g.entries.push_back(e);
    g.one_word |= e.one_word;
  }
  entries_ = {};
  main_group_ = &main;
  bool walked = true;
  for (auto& [stop, g] : fragments) walked = walked && walk(g, false);
  walked = walked && walk(main, true);
  // Instructions that overlap are named before whatever the walk met on a
  // stream decoded out of step, which is what a refused walk often met.
  for (int t = T_CODE; t <= T_WINDOW_INITIAL_CODE; ++t) {
    if (const int64_t at = first_overlap(roles_[t]); at >= 0) {
      refused_table_ = -1, why_ = nullptr;
      return refuse(t, uint32_t(at), OVERLAP);
    }
  }
  return walked;
}

void verifier::say_why() const {
  const char* why = why_ != nullptr ? why_ : "code the server cannot run";
  if (refused_table_ >= 0) fprintf(stderr, "bad code at table %d offset %u: %s\n", refused_table_, refused_at_, why);
  else fprintf(stderr, "bad code: %s\n", why);
}

}  // namespace

bool code_is_sound(inference_sink sink, void* data) {
  verifier v(sink, data);
  if (v.run()) return true;
  v.say_why();
  return false;
}
