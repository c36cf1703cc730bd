// The opcode loop, the operand stack and the expression operations, run in
// this process on a loaded program.
#include "runtime/interpreter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <utility>

#include "platform/posix_services.h"
#include "runtime/run_time_errors.h"
#include "runtime/variables.h"
#include "tests/runtime/yarl_fixture.h"
#include "tests/support/dump_files.h"

namespace {

using yarl::Code;
using yarl_test::real_bits;
namespace op = yarl_test::op;

// Pushes a REAL by its bit pattern, or an INTEGER's 32 bits, as one long. Both return the Code so
// pushes chain.
Code& real(Code& c, float f) { return c.push_long(real_bits(f)); }
Code& integer(Code& c, int32_t i) { return c.push_long(uint32_t(i)); }

// One row of the expression table. The code leaves one value on success. On error the row names
// the message and the value the erring operation left on top.
struct ExpressionCase {
  const char* name;
  std::function<void(Code&)> code;
  uint32_t result;      // the low 32 bits of the value left on top, also by an erring operation
  const char* error;    // the run-time error raised, or null
  bool deepest_call = false;  // run with every call frame of the window in use
};

// A parameterless procedure of the loaded program, for the rows that call one.
uint16_t callee;

// Wraps every opcode handler to keep the stack top as the first erring
// operation left it, before the run's end empties the stack.
class ErrorResult {
 public:
  // Saves the current handler table before installing the wrappers. The wrappers call the saved
  // handlers, and the destructor puts them back.
  ErrorResult() {
    std::copy(op_proc, op_proc + N_OPCODES, saved_);
    install(std::make_index_sequence<N_OPCODES>{});
    // seen_ is static and outlives each instance, so each run starts with no error recorded.
    seen_ = false;
  }
  // Restores the saved handlers, so later tests run the unwrapped table.
  ~ErrorResult() { std::copy(saved_, saved_ + N_OPCODES, op_proc); }
  ErrorResult(const ErrorResult&) = delete;
  ErrorResult& operator=(const ErrorResult&) = delete;
  bool seen() const { return seen_; }
  uint32_t top() const { return top_; }

 private:
  // There is one wrapper per opcode index K, because op_proc holds plain function pointers that
  // cannot carry an index. It runs the saved handler. The first time a handler returns with
  // rterror set and a slot in use (sp >= sb), it records the top slot's low 32 bits.
  template <size_t K>
  static const uint8_t* recording(ident_info* context, const uint8_t* pc) {
    const uint8_t* next = saved_[K](context, pc);
    if (rterror && !seen_ && sp >= sb) {
      seen_ = true;
      top_ = sp->u;
    }
    return next;
  }
  template <size_t... K>
  void install(std::index_sequence<K...>) {
    ((op_proc[K] = saved_[K] != nullptr ? &recording<K> : nullptr), ...);
  }
  // Static because the wrappers are plain functions with no object to reach. This keeps one
  // recording per process.
  static inline op_handler saved_[N_OPCODES];
  static inline bool seen_;
  static inline uint32_t top_;
};

const float NaN = std::numeric_limits<float>::quiet_NaN();

// Results are raw 32 bits: integers as uint32_t, reals through real_bits. From the angle rows,
// 1296000 is a full turn, so 1295000 + 2000 wraps to 1000.
const ExpressionCase expression_cases[] = {
    {"add_wraps", [](Code& c) { integer(c, INT32_MAX).push(1).op(op::ADD_INTEGER); }, 0x80000000u, nullptr},
    {"sub_wraps", [](Code& c) { integer(c, INT32_MIN).push(1).op(op::SUB_INTEGER); }, 0x7FFFFFFFu, nullptr},
    {"mul_wraps", [](Code& c) { integer(c, 65536).push_long(65536).op(op::MUL_INTEGER); }, 0, nullptr},
    {"div_truncates", [](Code& c) { c.push(7); integer(c, -2).op(op::DIV_INTEGER); }, uint32_t(-3), nullptr},
    {"mod_sign_of_left", [](Code& c) { c.push(7); integer(c, -2).op(op::MOD); }, 1, nullptr},
    {"mod_negative_left", [](Code& c) { integer(c, -7).push(2).op(op::MOD); }, uint32_t(-1), nullptr},
    {"div_min_by_minus_one", [](Code& c) { integer(c, INT32_MIN); integer(c, -1).op(op::DIV_INTEGER); },
     0x80000000u, nullptr},
    {"mod_min_by_minus_one", [](Code& c) { integer(c, INT32_MIN); integer(c, -1).op(op::MOD); }, 0, nullptr},
    {"div_by_zero", [](Code& c) { c.push(7).push(0).op(op::DIV_INTEGER); }, 7, "integer division by zero"},
    {"mod_by_zero", [](Code& c) { c.push(7).push(0).op(op::MOD); }, 7, "integer modulo by zero"},
    {"angle_wraps", [](Code& c) { integer(c, 1295000).push(2000).op(op::ADD_ANGLE); }, 1000, nullptr},
    {"full_turn_stays", [](Code& c) { integer(c, 1296000).push(0).op(op::ADD_ANGLE); }, 1296000, nullptr},
    {"angle_negative_wrap", [](Code& c) { integer(c, -1296000).push(1).op(op::SUB_ANGLE); }, uint32_t(-1), nullptr},
    {"angle_op_wraps", [](Code& c) { integer(c, -1296001).op(op::ANGLE); }, uint32_t(-1), nullptr},
    {"angle_product_saturates", [](Code& c) { integer(c, 2000000000); real(c, 2.0f).op(op::MUL_ANGLE_REAL); },
     0x7FFFFFFFu, nullptr},
    {"integer_truncates", [](Code& c) { real(c, 2.9f).op(op::INTEGER); }, 2, nullptr},
    {"integer_truncates_negative", [](Code& c) { real(c, -2.9f).op(op::INTEGER); }, uint32_t(-2), nullptr},
    {"integer_lowest", [](Code& c) { real(c, -2147483648.0f).op(op::INTEGER); }, 0x80000000u, nullptr},
    {"integer_2_pow_31", [](Code& c) { real(c, 2147483648.0f).op(op::INTEGER); }, 1,
     "REAL argument to transfer function INTEGER out of range"},
    {"integer_3e9", [](Code& c) { real(c, -3.0e9f).op(op::INTEGER); }, 1,
     "REAL argument to transfer function INTEGER out of range"},
    {"integer_nan", [](Code& c) { real(c, NaN).op(op::INTEGER); }, 1,
     "REAL argument to transfer function INTEGER out of range"},
    {"real_of_integer", [](Code& c) { integer(c, -3).op(op::REAL); }, real_bits(-3.0f), nullptr},
    {"div_real", [](Code& c) { real(c, 1.0f); real(c, 4.0f).op(op::DIV_REAL); }, real_bits(0.25f), nullptr},
    {"div_real_by_zero", [](Code& c) { real(c, 1.0f); real(c, 0.0f).op(op::DIV_REAL); }, real_bits(1.0f),
     "real divided by 0.0"},
    {"shift_by_32", [](Code& c) { c.push(5).push(32).op(op::SHL); }, 5, "Shift count out of range"},
    {"shift_right_keeps_sign", [](Code& c) { integer(c, -8).push(1).op(op::SHR); }, uint32_t(-4), nullptr},
    {"abs_integer", [](Code& c) { integer(c, -5).op(op::ABS).u8(K_INTEGER); }, 5, nullptr},
    {"abs_real", [](Code& c) { real(c, -1.5f).op(op::ABS).u8(K_REAL); }, real_bits(1.5f), nullptr},
    {"not", [](Code& c) { c.push(7).op(op::NOT); }, 0, nullptr},
    {"eq_real", [](Code& c) { real(c, 1.0f); real(c, 1.0f).op(op::EQ).u8(K_REAL); }, 1, nullptr},
    {"lt_string", [](Code& c) { c.push_string("a").push_string("b").op(op::LT).u8(K_STRING); }, 1, nullptr},
    {"ge_integer", [](Code& c) { integer(c, -1).push(0).op(op::GE).u8(K_INTEGER); }, 0, nullptr},
    {"max_last_pushed", [](Code& c) { c.push(3).push(7).push(7).op(op::MAX).u8(3).u8(K_INTEGER); }, 7, nullptr},
    {"min_of_one", [](Code& c) { c.push(9).op(op::MIN).u8(1).u8(K_INTEGER); }, 9, nullptr},
    {"character_range", [](Code& c) { c.push(300).op(op::CHARACTER); }, 300,
     "value out of range during conversion to character"},
    {"index_found", [](Code& c) { c.push_string("abcabc").push_string("ca").op(op::INDEX); }, 3, nullptr},
    {"index_empty_pattern", [](Code& c) { c.push_string("abc").push_string("").op(op::INDEX); }, 1, nullptr},
    {"index_long_pattern", [](Code& c) { c.push_string("ab").push_string("abc").op(op::INDEX); }, 0, nullptr},
    {"length", [](Code& c) { c.push_string("hello").op(op::LENGTH); }, 5, nullptr},
    {"string_to_integer", [](Code& c) { c.push_string(" 12 ").op(op::STRING).u8(7 + K_INTEGER); }, 12, nullptr},
    {"string_to_character", [](Code& c) { c.push_string("xy").op(op::STRING).u8(7 + K_CHARACTER); }, 'x', nullptr},
    {"string_conversion_fails", [](Code& c) { c.push_string("1x").op(op::STRING).u8(7 + K_INTEGER); }, 0,
     "Conversion error during type transfer from string"},
    {"bounds_zero_based", [](Code& c) { c.push(5).push(1).push(10).op(op::CHECK_BOUNDS); }, 4, nullptr},
    {"bounds_outside", [](Code& c) { c.push(11).push(1).push(10).op(op::CHECK_BOUNDS); }, 0,
     "Array index (11) outside declared bounds [1:10]"},
    {"extended_bounds", [](Code& c) { c.push(11).push(1).push(10).op(op::CHECK_EXTENDED); }, 10, nullptr},
    {"range_sets_low", [](Code& c) { c.push(20).push(1).push(10).op(op::CHECK_RANGES).u8(K_INTEGER).u8(1); }, 1,
     "Integer value 20 outside allowed range 1...10"},
    {"constructor_element",
     [](Code& c) { c.op(op::STACK_SIZE).push(4).push(5).push(6).push(2).op(op::STACK_ELEMENT).u8(K_INTEGER); }, 5,
     nullptr},
    {"constructor_index_outside",
     [](Code& c) { c.op(op::STACK_SIZE).push(4).push(4).op(op::STACK_ELEMENT).u8(K_INTEGER); }, 4,
     "Array constructor index out of range"},  // the elements stay
    {"power", [](Code& c) { real(c, 2.0f); real(c, 10.0f).op(op::POWER); }, real_bits(1024.0f), nullptr},
    {"power_negative_whole", [](Code& c) { real(c, -2.0f); real(c, 3.0f).op(op::POWER); }, real_bits(-8.0f), nullptr},
    {"power_zero_base", [](Code& c) { real(c, 0.0f); real(c, 2.0f).op(op::POWER); }, real_bits(0.0f), nullptr},
    {"power_zero_to_zero", [](Code& c) { real(c, 0.0f); real(c, 0.0f).op(op::POWER); }, real_bits(0.0f),
     "Zero raised to exponent <= zero"},
    {"power_zero_to_negative", [](Code& c) { real(c, 0.0f); real(c, -1.0f).op(op::POWER); }, real_bits(0.0f),
     "Zero raised to exponent <= zero"},
    {"power_negative_fraction", [](Code& c) { real(c, -8.0f); real(c, 0.5f).op(op::POWER); }, real_bits(-8.0f),
     "Negative base raised to non-integer exponent"},
    {"ln_one", [](Code& c) { real(c, 1.0f).op(op::LN); }, real_bits(0.0f), nullptr},
    {"ln_zero", [](Code& c) { real(c, 0.0f).op(op::LN); }, real_bits(0.0f), "Argument to LN <= 0"},
    {"ln_negative", [](Code& c) { real(c, -1.0f).op(op::LN); }, real_bits(-1.0f), "Argument to LN <= 0"},
    {"sqrt", [](Code& c) { real(c, 6.25f).op(op::SQRT); }, real_bits(2.5f), nullptr},
    {"sqrt_zero", [](Code& c) { real(c, 0.0f).op(op::SQRT); }, real_bits(0.0f), nullptr},
    {"sqrt_negative", [](Code& c) { real(c, -0.25f).op(op::SQRT); }, real_bits(-0.25f), "Negative argument to SQRT"},
    {"sin_quarter_turn", [](Code& c) { integer(c, 324000).op(op::SIN); }, real_bits(1.0f), nullptr},
    {"sin_30_degrees", [](Code& c) { integer(c, 108000).op(op::SIN); }, real_bits(0.5f), nullptr},
    {"arcsin_one", [](Code& c) { real(c, 1.0f).op(op::ARCSIN); }, 324000, nullptr},
    {"arcsin_minus_one", [](Code& c) { real(c, -1.0f).op(op::ARCSIN); }, uint32_t(-324000), nullptr},
    {"arcsin_truncates", [](Code& c) { real(c, 0.7f).op(op::ARCSIN); }, 159937, nullptr},  // 159937.2...
    {"arcsin_truncates_negative", [](Code& c) { real(c, -0.7f).op(op::ARCSIN); }, uint32_t(-159937), nullptr},
    {"arcsin_above_one", [](Code& c) { real(c, 1.0000001f).op(op::ARCSIN); }, real_bits(1.0000001f),
     "Argument to ARCSIN out of range"},
    {"arcsin_below_minus_one", [](Code& c) { real(c, -1.5f).op(op::ARCSIN); }, real_bits(-1.5f),
     "Argument to ARCSIN out of range"},
    {"arcsin_nan", [](Code& c) { real(c, NaN).op(op::ARCSIN); }, real_bits(NaN), "Argument to ARCSIN out of range"},
    {"angle_by_real_truncates", [](Code& c) { integer(c, -7); real(c, 2.0f).op(op::DIV_ANGLE_REAL); }, uint32_t(-3),
     nullptr},
    {"angle_by_real_zero", [](Code& c) { integer(c, 7); real(c, 0.0f).op(op::DIV_ANGLE_REAL); }, 7,
     "angle divided by 0.0"},
    {"angle_by_real_minus_zero", [](Code& c) { integer(c, 7); real(c, -0.0f).op(op::DIV_ANGLE_REAL); }, 7,
     "angle divided by 0.0"},
    {"angle_ratio", [](Code& c) { integer(c, 1); integer(c, 4).op(op::DIV_ANGLE); }, real_bits(0.25f), nullptr},
    {"angle_ratio_by_zero", [](Code& c) { integer(c, 7).push(0).op(op::DIV_ANGLE); }, 7, "angle divided by 0"},
    {"and_both", [](Code& c) { c.push(2).push(3).op(op::AND); }, 1, nullptr},
    {"and_one_zero", [](Code& c) { integer(c, -1).push(0).op(op::AND); }, 0, nullptr},
    {"or_both_zero", [](Code& c) { c.push(0).push(0).op(op::OR); }, 0, nullptr},
    {"or_one", [](Code& c) { c.push(0); integer(c, -4).op(op::OR); }, 1, nullptr},
    {"xor_bits", [](Code& c) { c.push(12).push(10).op(op::BIT_XOR); }, 6, nullptr},
    {"xor_sign_bit", [](Code& c) { integer(c, -1).push(1).op(op::BIT_XOR); }, uint32_t(-2), nullptr},
    // Two values, the pair of the top one pushed last.
    {"ranges_of_two", [](Code& c) { c.push(5).push(50).push(1).push(10).push(40).push(60)
                                      .op(op::CHECK_RANGES).u8(K_INTEGER).u8(2); }, 50, nullptr},
    {"ranges_of_two_top_outside", [](Code& c) { c.push(5).push(50).push(1).push(60).push(1).push(10)
                                      .op(op::CHECK_RANGES).u8(K_INTEGER).u8(2); }, 1,
     "Integer value 50 outside allowed range 1...10"},
    {"ranges_count_differs", [](Code& c) { c.push(7).push(8).push(9).push(0).push(100).push(0).push(100)
                                      .op(op::CHECK_RANGES).u8(K_INTEGER).u8(2); }, 8,
     "Array must have 2 elements, it has 3"},  // cut to two values
    {"slice_first_beyond_last", [](Code& c) { c.op(op::STACK_SIZE).push(4).push(5).push(6).push(3).push(1)
                                      .op(op::STACK_SLICE).u8(K_INTEGER); }, 6,
     "First index > last index+1 in array constructor slice"},
    {"slice_first_below_one", [](Code& c) { c.op(op::STACK_SIZE).push(4).push(5).push(6).push(0).push(1)
                                      .op(op::STACK_SLICE).u8(K_INTEGER); }, 6, "Array constructor index out of range"},
    {"slice_last_beyond", [](Code& c) { c.op(op::STACK_SIZE).push(4).push(5).push(6).push(2).push(4)
                                      .op(op::STACK_SLICE).u8(K_INTEGER); }, 6, "Array constructor index out of range"},
    {"call_nested_too_deeply", [](Code& c) { c.push(7).op(op::PROCEDURE).ref(yarl::GLOBAL, callee).u8(0); }, 7,
     "Procedure calls nested too deeply", true},
    {"dup_then_len", [](Code& c) { c.op(op::MARK).push(3).push(8).op(op::DUP).u8(K_INTEGER).op(op::PUSH_LEN)
                                     .op(op::MAX).u8(2).u8(K_INTEGER); }, 8, nullptr},
};

// gtest prints a failing parameter with this, so the row's name stands in for its std::function.
void PrintTo(const ExpressionCase& c, std::ostream* os) { *os << c.name; }

// One test per row of expression_cases.
class Expressions : public yarl_test::Loaded, public testing::WithParamInterface<ExpressionCase> {};

TEST_P(Expressions, LeaveTheirResultOrRaiseTheirError) {
  const ExpressionCase& c = GetParam();
  // A procedure that only returns, added before load so that callee names a real global for the
  // call_nested_too_deeply row.
  ident_info procedure = yarl::make_ident(K_PROCEDURE);
  procedure.val.u = program.code().offset();
  program.code().op(op::PROCEDURE_RETURN);
  callee = program.add(yarl::GLOBAL, procedure, "callee");
  // end_only_the_run lets a run-time error end the run and return, so rterror, the traceback and
  // the stack can be checked afterwards.
  load({.end_only_the_run = true});
  window_record* w = record_of(global(1));
  uint16_t frames = w->frame_capacity;
  // For the deepest_call row, frame_capacity is raised to 0xFFFF, and the row expects the nesting
  // error. The real capacity is restored right after the run.
  if (c.deepest_call) w->frame_capacity = 0xFFFF;
  // Code(false) builds a standalone byte sequence that run() executes directly.
  Code code(false);
  c.code(code);
  // The wrappers exist only while erring is in scope, so they cover this run alone.
  ErrorResult erring;
  run(code.raw_bytes());
  w->frame_capacity = frames;
  if (c.error != nullptr) {
    EXPECT_TRUE(rterror);
    // The first traceback line must start with the message followed by " in ".
    EXPECT_EQ(traceback_line(0).rfind(std::string(c.error) + " in ", 0), 0u) << traceback_line(0);
    ASSERT_TRUE(erring.seen()) << "the erring operation left no value";
    EXPECT_EQ(erring.top(), c.result) << "the value the erring operation left";
    // After an error, the end of the run must leave no slot in use.
    EXPECT_EQ(used_slots(), 0u);
    return;
  }
  EXPECT_FALSE(rterror) << traceback_line(0);
  ASSERT_GE(used_slots(), 1u);
  // On success the result is the top slot. sp = sb - 1 empties the stack for the fixture.
  EXPECT_EQ(sp->u, c.result);
  sp = sb - 1;
}

// Test names come from the row names, so each must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, Expressions, testing::ValuesIn(expression_cases),
                         [](const testing::TestParamInfo<ExpressionCase>& info) { return info.param.name; });

class Interpreter : public yarl_test::Loaded {
 protected:
  // Reads the string held by the top slot.
  std::string top_string() { return sp->s; }
};

TEST_F(Interpreter, StringOperationsMakeNewStrings) {
  load();
  struct {
    std::function<void(Code&)> code;
    const char* text;
  } cases[] = {
      {[](Code& c) { c.push_string("hello").push(4).push(5).op(op::SUBSTRING); }, "lo"},
      {[](Code& c) { c.push_string("hello").push(1).push(0).op(op::SUBSTRING); }, ""},
      {[](Code& c) { c.push_string("ab").push_string("cd").op(op::CONCATENATE); }, "abcd"},
      {[](Code& c) { c.push_string("ab").push_string("").op(op::CONCATENATE); }, "ab"},
      {[](Code& c) { integer(c, -42).op(op::STRING).u8(K_INTEGER); }, "-42"},
      {[](Code& c) { c.push_string("b").push_string("a").op(op::MAX).u8(2).u8(K_STRING); }, "b"},
  };
  // Each case runs its own Code. free_owned releases the string result before the stack is
  // emptied.
  for (auto& k : cases) {
    Code code(false);
    k.code(code);
    run(code.raw_bytes());
    ASSERT_EQ(used_slots(), 1u);
    EXPECT_EQ(top_string(), k.text);
    free_owned(K_STRING, sp);
    sp = sb - 1;
  }
}

// "hello" has 5 characters. Each case breaks one check, and the traceback's first line must start
// with that check's message.
TEST_F(Interpreter, SubstringChecksInOrder) {
  load({.end_only_the_run = true});
  struct {
    int32_t start, length;
    const char* error;
  } cases[] = {{1, -1, "SUBSTRING length < 0"},
               {1, 6, "SUBSTRING length > string length"},
               {0, 1, "SUBSTRING start < 1"},
               {6, 1, "SUBSTRING start > string length"}};
  for (auto& k : cases) {
    Code code(false);
    code.push_string("hello");
    integer(code, k.start);
    integer(code, k.length).op(op::SUBSTRING);
    run(code.raw_bytes());
    EXPECT_TRUE(rterror);
    EXPECT_EQ(traceback_line(0).rfind(k.error, 0), 0u) << traceback_line(0);
  }
}

// Expects 72 slots: two values, 0 and 33, from the leading bytes 222 and 255, then the 70 pushes.
// Reaching this many forces the stack to grow to at least 128 slots.
TEST_F(Interpreter, ConstantsPrefixAndStackGrowth) {
  load();
  Code code(false);
  code.op(222).op(255);
  for (int i = 0; i < 70; ++i) code.push(i);
  run(code.raw_bytes());
  ASSERT_EQ(used_slots(), 72u);
  EXPECT_EQ(sb[0].i, 0);
  EXPECT_EQ(sb[1].i, 33);
  EXPECT_EQ(sb[71].i, 69);
  EXPECT_GE(se - sb + 1, 128);
  sp = sb - 1;
}

// Elements 4 and 5 sliced from 2 to 1: first equals last + 1, an empty slice, so no slot is left.
// Elements 4, 5, 6 sliced from 2 to 3 leave 5 and 6.
TEST_F(Interpreter, EmptySliceOfAConstructorLeavesNothing) {
  load();
  Code code(false);
  code.op(op::STACK_SIZE).push(4).push(5).push(2).push(1).op(op::STACK_SLICE).u8(K_INTEGER);
  run(code.raw_bytes());
  EXPECT_EQ(used_slots(), 0u);
  Code slice(false);
  slice.op(op::STACK_SIZE).push(4).push(5).push(6).push(2).push(3).op(op::STACK_SLICE).u8(K_INTEGER);
  run(slice.raw_bytes());
  ASSERT_EQ(used_slots(), 2u);
  EXPECT_EQ(sb[0].i, 5);
  EXPECT_EQ(sb[1].i, 6);
  sp = sb - 1;
}

// 100 nested constructors each open with their own element i. The innermost ends first and picks
// element 1, 99, which becomes the second element of the constructor around it. Picking element 1
// there gives 98, and so on out to 0.
TEST_F(Interpreter, DeepConstructorNestingGrowsTheSizeStack) {
  load();
  Code code(false);
  for (int i = 0; i < 100; ++i) code.op(op::STACK_SIZE).push(i);
  for (int i = 0; i < 100; ++i) code.push(1).op(op::STACK_ELEMENT).u8(K_INTEGER);
  run(code.raw_bytes());
  EXPECT_FALSE(rterror);
  ASSERT_EQ(used_slots(), 1u);
  EXPECT_EQ(sb[0].i, 0);
  sp = sb - 1;
}

// Counts a global down to 0: 9 instructions a turn, 5 more to leave.
TEST_F(Interpreter, LongRunPrintsProgrammingInformation) {
  // n is the loop counter. busy is a MENU_WINDOW global that the loop runs in, so the printed text
  // names it.
  uint16_t n = program.add(yarl::GLOBAL, yarl::make_ident(K_INTEGER), "n");
  ident_info w = yarl::make_ident(K_MENU_WINDOW);
  uint16_t busy = program.add(yarl::GLOBAL, w, "busy");
  Code& c = program.code();
  yarl::Label loop = c.label(), done = c.label();
  uint32_t begin = c.offset();
  c.bind(loop).push_var(yarl::GLOBAL, n).push(0).op(op::GT).u8(K_INTEGER).if_false(done);
  c.push_var(yarl::GLOBAL, n).push(1).op(op::SUB_INTEGER).assign(yarl::GLOBAL, n).jump(loop);
  c.bind(done).release();
  load();
  // Runs the loop for the given number of turns in busy. Returns what it printed to stderr and the
  // user plus system CPU ticks it took.
  auto count_down = [&](int32_t turns) {
    global(n)->val.i = turns;
    cpu_ticks before = process_cpu_ticks();
    testing::internal::CaptureStderr();
    interpret_code(global(busy), statement_code(begin), true);
    std::string err = testing::internal::GetCapturedStderr();
    cpu_ticks after = process_cpu_ticks();
    return std::make_pair(err, after.user + after.system - before.user - before.system);
  };
  // Over 2000 instructions in little time: nothing to say.
  EXPECT_EQ(count_down(300).first, "");
  // Enough turns for about 1 s of processor time, measured over at least a
  // quarter second so that a loaded machine's noise stays small.
  int32_t turns = 100000;
  int64_t spent = 0;
  while ((spent = count_down(turns).second) < 25 && turns < (1 << 28)) turns *= 2;
  turns = int32_t(std::min<int64_t>(int64_t(turns) * 100 / std::max<int64_t>(spent, 1), 1 << 30));
  auto [err, cpu] = count_down(turns);
  // At least 50 ticks, so the time limit was surely reached.
  ASSERT_GT(cpu, 50);
  std::string head = "\nProgramming information:\n ";
  ASSERT_EQ(err.rfind(head, 0), 0u) << err;
  // Nine instructions per turn plus five to leave, so 2000000 turns print 18000005.
  std::string instructions = std::to_string(uint64_t(turns) * 9 + 5);
  std::string rest = " CPU seconds spent, " + instructions +
                     " YARL instructions executed in\n MENU_WINDOW 'busy', "
                     "\ntime limit execeeded in MENU 'busy'.\n"
                     "\nThis is a menu of MENU_WINDOW 'busy'.\n"
                     "\n Please simplify YARL code for better response times.\n\n";
  size_t at = err.find(rest);
  ASSERT_NE(at, std::string::npos) << err;
  // The seconds printed between head and rest must match the measured ticks divided by 100 within
  // 0.1.
  double seconds = std::stod(err.substr(head.size(), at - head.size()));
  EXPECT_NEAR(seconds, double(cpu) / 100.0, 0.1);
  EXPECT_EQ(traceback_line(0), "time limit execeeded in MENU 'busy'.");
  // The run ended by the time limit no longer marks busy as running.
  EXPECT_FALSE(record_of(global(busy))->state & WR_RUNNING);
}

// When the recursion error ends only the run, the code must not run either.
TEST_F(Interpreter, WindowCodeOfARunningWindowDoesNotRun) {
  uint16_t x = program.add(yarl::GLOBAL, yarl::make_ident(K_INTEGER), "x");
  uint16_t busy = program.add(yarl::GLOBAL, yarl::make_ident(K_MENU_WINDOW), "busy");
  Code& c = program.code();
  uint32_t begin = c.offset();
  c.push(1).assign(yarl::GLOBAL, x).release();
  load({.end_only_the_run = true});
  // busy is marked running before its code is entered, so entering counts as recursion. x still 0
  // shows the assignment never ran.
  record_of(global(busy))->state |= WR_RUNNING;
  interpret_code(global(busy), statement_code(begin), true);
  EXPECT_TRUE(rterror);
  EXPECT_EQ(traceback_line(0).rfind("Window code recursion in ", 0), 0u) << traceback_line(0);
  EXPECT_EQ(global(x)->val.i, 0);
}

// Loops in table 3 whose sequences the interpreter fuses; the globals are
// plain (past the predefined ones) unless a case gives them a list.
class FusedSequences : public Interpreter {
 protected:
  // Adds a plain INTEGER global named name.
  uint16_t integer(const char* name) { return program.add(yarl::GLOBAL, yarl::make_ident(K_INTEGER), name); }
  void start(uint32_t offset) { interpret_code(global(1), statement_code(offset), false); }

  // while i < 5: (i = 2: WHEN_CHANGED watched: fired := fired + 1); change; i := i + 1
  uint32_t loop_watching_from_turn_two(uint16_t watched, const std::function<void(Code&)>& change) {
    uint16_t i = integer("i");
    fired = integer("fired");
    Code& c = program.code();
    yarl::Label top = c.label(), skip = c.label(), end = c.label();
    uint32_t begin = c.offset();
    c.bind(top).push_var(yarl::GLOBAL, i).push(5).op(op::LT).u8(K_INTEGER).if_false(end);
    c.push_var(yarl::GLOBAL, i).push(2).op(op::EQ).u8(K_INTEGER).if_false(skip);
    // The list body is the fired := fired + 1 up to skip.
    c.op(op::WHEN_CHANGED).ref(yarl::GLOBAL, watched).target(skip);
    c.push_var(yarl::GLOBAL, fired).push(1).op(op::ADD_INTEGER).assign(yarl::GLOBAL, fired).release();
    c.bind(skip);
    change(c);
    c.push_var(yarl::GLOBAL, i).push(1).op(op::ADD_INTEGER).assign(yarl::GLOBAL, i).jump(top);
    c.bind(end).release();
    return begin;
  }
  uint16_t fired = 0;
};

// Each case is built twice, against the variable y and against a constant. r ends 1 when the
// comparison holds and 2 otherwise. GT of INT32_MIN and INT32_MAX checks that the comparison is
// signed.
TEST_F(FusedSequences, CompareAndBranchAgreeWithThePlainInstructions) {
  struct Case {
    uint8_t compare;
    int32_t left, right;
    bool holds;
  } cases[] = {
      {op::EQ, 3, 3, true},  {op::EQ, 3, 4, false}, {op::NE, 3, 4, true},  {op::NE, -1, -1, false},
      {op::LT, -5, 2, true}, {op::LT, 2, 2, false}, {op::LE, 2, 2, true},  {op::LE, 3, 2, false},
      {op::GT, 0, -1, true}, {op::GT, INT32_MIN, INT32_MAX, false},        {op::GE, 7, 7, true},
      {op::GE, 6, 7, false},
  };
  uint16_t x = integer("x"), y = integer("y"), r = integer("r");
  std::vector<uint32_t> by_variable, by_constant;
  Code& c = program.code();
  for (const Case& k : cases) {
    for (bool constant : {false, true}) {
      yarl::Label no = c.label();
      (constant ? by_constant : by_variable).push_back(c.offset());
      c.push_var(yarl::GLOBAL, x);
      if (constant) ::integer(c, k.right);
      else c.push_var(yarl::GLOBAL, y);
      c.op(k.compare).u8(K_INTEGER).if_false(no).push(1).assign(yarl::GLOBAL, r).release();
      c.bind(no).push(2).assign(yarl::GLOBAL, r).release();
    }
  }
  load();
  for (size_t i = 0; i < std::size(cases); ++i) {
    for (int turn = 0; turn < 2; ++turn) {  // the second run uses the decoded form
      for (uint32_t begin : {by_variable[i], by_constant[i]}) {
        global(x)->val.i = cases[i].left;
        global(y)->val.i = cases[i].right;
        global(r)->val.i = 0;
        start(begin);
        EXPECT_EQ(global(r)->val.i, cases[i].holds ? 1 : 2) << "case " << i << " at " << begin;
        EXPECT_EQ(used_slots(), 0u);
      }
    }
  }
}

TEST_F(FusedSequences, ArithmeticAndConcatenationAssignments) {
  uint16_t x = integer("x"), y = integer("y");
  uint16_t s = program.add(yarl::GLOBAL, yarl::make_ident(K_STRING), "s");
  uint16_t a = program.add(yarl::GLOBAL, yarl::make_ident(K_STRING), "a");
  Code& c = program.code();
  uint32_t add = c.offset();
  c.push_var(yarl::GLOBAL, x).push(1).op(op::ADD_INTEGER).assign(yarl::GLOBAL, x).release();
  uint32_t sub = c.offset();
  c.push_var(yarl::GLOBAL, x).push_var(yarl::GLOBAL, y).op(op::SUB_INTEGER).assign(yarl::GLOBAL, y).release();
  uint32_t append = c.offset();  // s := s + a: the left operand is the target
  c.push_var(yarl::GLOBAL, s).push_var(yarl::GLOBAL, a).op(op::CONCATENATE).assign(yarl::GLOBAL, s).release();
  // Initial code sets s to "ab" and a to "" before any statement runs.
  program.initial_code().push_string("ab").assign(yarl::GLOBAL, s).push_string("").assign(yarl::GLOBAL, a);
  load();
  global(x)->val.i = INT32_MAX;
  // count goes up once per change, and the wrapping add must still count one.
  uint32_t changes = global(x)->count;
  start(add);
  EXPECT_EQ(global(x)->val.i, INT32_MIN);  // wraps
  EXPECT_EQ(global(x)->count, changes + 1);
  global(y)->val.i = 1;
  start(sub);
  EXPECT_EQ(global(y)->val.i, INT32_MAX);  // INT32_MIN - 1
  // Appending the empty a leaves "ab".
  start(append);
  EXPECT_STREQ(global(s)->val.s, "ab");
  changes = global(s)->count;
  value cd{};
  cd.s = dup_chars("cd");
  // a becomes "cd" through change_variable. Two appends then give "abcdcd" and two counted changes
  // of s.
  change_variable(global(1), global(a), cd, true);
  start(append);
  start(append);
  EXPECT_STREQ(global(s)->val.s, "abcdcd");
  EXPECT_EQ(global(s)->count, changes + 2);
  EXPECT_EQ(used_slots(), 0u);
}

// (x + y) * 3 and (x - y) * 3: the sum or difference stays on the stack for
// the instruction behind it, by the variable and by the constant.
TEST_F(FusedSequences, APushedSumOrDifferenceAgreesWithThePlainInstructions) {
  uint16_t x = integer("x"), y = integer("y"), r = integer("r");
  struct Case {
    uint8_t operation;
    int32_t x, y;
  } cases[] = {
      {op::ADD_INTEGER, 5, 7},         {op::ADD_INTEGER, INT32_MAX, 1}, {op::ADD_INTEGER, -3, -9},
      {op::SUB_INTEGER, 5, 7},         {op::SUB_INTEGER, INT32_MIN, 1}, {op::SUB_INTEGER, 0, -65536},
  };
  Code& c = program.code();
  std::vector<std::pair<uint32_t, uint32_t>> begins;  // by variable, by constant
  for (const Case& k : cases) {
    uint32_t by_variable = c.offset();
    c.push_var(yarl::GLOBAL, x).push_var(yarl::GLOBAL, y).op(k.operation);
    c.push(3).op(op::MUL_INTEGER).assign(yarl::GLOBAL, r).release();
    uint32_t by_constant = c.offset();
    c.push_var(yarl::GLOBAL, x);
    ::integer(c, k.y).op(k.operation).push(3).op(op::MUL_INTEGER).assign(yarl::GLOBAL, r).release();
    begins.emplace_back(by_variable, by_constant);
  }
  load();
  for (size_t n = 0; n < std::size(cases); ++n) {
    uint32_t left = uint32_t(cases[n].x), right = uint32_t(cases[n].y);
    // want uses unsigned arithmetic so overflow wraps. INT32_MAX + 1 is 0x80000000, times 3 is
    // 0x180000000, whose low 32 bits 0x80000000 are INT32_MIN.
    int32_t want = int32_t((cases[n].operation == op::ADD_INTEGER ? left + right : left - right) * 3u);
    for (int turn = 0; turn < 2; ++turn) {  // the second run uses the decoded form
      for (uint32_t begin : {begins[n].first, begins[n].second}) {
        global(x)->val.i = cases[n].x;
        global(y)->val.i = cases[n].y;
        global(r)->val.i = 0;
        start(begin);
        EXPECT_FALSE(rterror);
        EXPECT_EQ(global(r)->val.i, want) << "case " << n << " at " << begin;
        EXPECT_EQ(used_slots(), 0u);
      }
    }
  }
}

// z := x mod y against the constant and the variable divisor.
TEST_F(FusedSequences, ModuloAssignmentsAgreeWithThePlainInstruction) {
  // z starts at 99 each run, and the zero-divisor row expects it to stay 99. -17 mod 5 is -2 and
  // 17 mod -5 is 2, the sign of the left operand. INT32_MIN mod -1 gives 0.
  uint16_t x = integer("x"), y = integer("y"), z = integer("z");
  struct Case {
    int32_t x, y, z;
    const char* error;
  } cases[] = {
      {17, 5, 2, nullptr},          {-17, 5, -2, nullptr},         {17, -5, 2, nullptr},
      {INT32_MIN, -1, 0, nullptr},  {INT32_MAX, 1, 0, nullptr},    {3, 0, 99, "integer modulo by zero"},
  };
  Code& c = program.code();
  std::vector<std::pair<uint32_t, uint32_t>> begins;  // by variable, by constant
  for (const Case& k : cases) {
    uint32_t by_variable = c.offset();
    c.push_var(yarl::GLOBAL, x).push_var(yarl::GLOBAL, y).op(op::MOD).assign(yarl::GLOBAL, z).release();
    uint32_t by_constant = c.offset();
    c.push_var(yarl::GLOBAL, x);
    ::integer(c, k.y).op(op::MOD).assign(yarl::GLOBAL, z).release();
    begins.emplace_back(by_variable, by_constant);
  }
  load({.end_only_the_run = true});
  for (size_t n = 0; n < std::size(cases); ++n) {
    for (int turn = 0; turn < 2; ++turn) {
      for (uint32_t begin : {begins[n].first, begins[n].second}) {
        global(x)->val.i = cases[n].x;
        global(y)->val.i = cases[n].y;
        global(z)->val.i = 99;
        start(begin);
        EXPECT_EQ(rterror, cases[n].error != nullptr) << "case " << n;
        if (cases[n].error != nullptr) {
          EXPECT_EQ(traceback_line(0).rfind(cases[n].error, 0), 0u) << traceback_line(0);
        }
        EXPECT_EQ(global(z)->val.i, cases[n].z) << "case " << n << " at " << begin;
        EXPECT_EQ(used_slots(), 0u);
      }
    }
  }
}

// The jump lands behind the first push of a fused sequence: from there the
// plain instructions run, whether the form was decoded before or after.
TEST_F(FusedSequences, AJumpIntoTheMiddleRunsThePlainInstructions) {
  uint16_t x = integer("x"), r = integer("r");
  Code& c = program.code();
  yarl::Label compare_rest = c.label(), add_rest = c.label(), no = c.label();
  uint32_t fused_compare = c.offset();
  // compare_rest sits behind the push of x, so a jump there supplies its own left operand.
  c.push_var(yarl::GLOBAL, x).bind(compare_rest).push(3).op(op::LT).u8(K_INTEGER).if_false(no);
  c.push(1).assign(yarl::GLOBAL, r).release();
  c.bind(no).push(2).assign(yarl::GLOBAL, r).release();
  uint32_t fused_add = c.offset();
  // add_rest likewise sits behind the push of x.
  c.push_var(yarl::GLOBAL, x).bind(add_rest).push(10).op(op::ADD_INTEGER).assign(yarl::GLOBAL, x).release();
  uint32_t into_compare = c.offset();
  c.push(5).jump(compare_rest);
  uint32_t into_add = c.offset();
  c.push(100).jump(add_rest);
  load();
  // decoded_first false jumps in before the fused sequences ever ran; true after they ran once.
  for (bool decoded_first : {false, true}) {
    global(x)->val.i = 1;
    if (decoded_first) {
      start(fused_compare);
      EXPECT_EQ(global(r)->val.i, 1);
      start(fused_add);
      EXPECT_EQ(global(x)->val.i, 11);
    }
    // 5 was pushed before the jump, so the compare is 5 < 3, false, and r is 2.
    start(into_compare);  // 5 < 3
    EXPECT_EQ(global(r)->val.i, 2);
    start(into_add);  // x := 100 + 10
    EXPECT_EQ(global(x)->val.i, 110);
    EXPECT_EQ(used_slots(), 0u);
    global(x)->val.i = 1;
    start(fused_compare);
    EXPECT_EQ(global(r)->val.i, 1);
    start(fused_add);
    EXPECT_EQ(global(x)->val.i, 11);
  }
}

// The loop's change is x := x + 1.
TEST_F(FusedSequences, AnAssignedVariableThatGainsAWhenChangedListRunsIt) {
  uint16_t x = integer("x");
  // x starts at 0 and rises to 5, one change per turn.
  uint32_t begin = loop_watching_from_turn_two(x, [&](Code& c) {
    c.push_var(yarl::GLOBAL, x).push(1).op(op::ADD_INTEGER).assign(yarl::GLOBAL, x);
  });
  load();
  uint32_t changes = global(x)->count;
  start(begin);
  EXPECT_FALSE(rterror);
  EXPECT_EQ(global(x)->val.i, 5);
  EXPECT_EQ(global(x)->count, changes + 5);  // counted on both paths
  EXPECT_EQ(global(fired)->val.i, 3);        // the changes at i = 2, 3 and 4
}

// The loop's change is arr[k] := arr[k] + 1.
TEST_F(FusedSequences, AnArrayThatGainsAWhenChangedListRunsItFromTheElementForm) {
  uint16_t k = integer("k");
  ident_info a = yarl::make_ident(uint8_t(K_ARRAY + K_INTEGER));
  a.word2 = 4;
  uint16_t arr = program.add(yarl::GLOBAL, a, "arr");
  uint32_t begin = loop_watching_from_turn_two(arr, [&](Code& c) {
    c.push_var(yarl::GLOBAL, k).push_var(yarl::GLOBAL, k).op(op::PUSH_ELEMENT).ref(yarl::GLOBAL, arr);
    c.push(1).op(op::ADD_INTEGER).op(op::ASSIGN_ELEMENT).ref(yarl::GLOBAL, arr);
  });
  // Initial code assigns 0 to the whole array. Its element count, word6, is 1, so each turn
  // changes arr[0] with k 0.
  program.initial_code().push(0).op(op::ASSIGN_ARRAY).ref(yarl::GLOBAL, arr);
  load();
  uint32_t changes = global(arr)->count;
  start(begin);
  EXPECT_FALSE(rterror);
  ASSERT_EQ(global(arr)->word6, 1);
  EXPECT_EQ(global(arr)->val.a[0].i, 5);
  EXPECT_EQ(global(arr)->count, changes + 5);
  EXPECT_EQ(global(fired)->val.i, 3);  // the changes at i = 2, 3 and 4
}

// x := x + 1 runs a list that divides by zero: the run ends at that
// assignment, before the jump that the fused form includes.
TEST_F(FusedSequences, ARunTimeErrorInTheAssignmentEndsTheRunThere) {
  uint16_t i = integer("i"), x = integer("x");
  Code& c = program.code();
  yarl::Label top = c.label(), listed = c.label(), end = c.label();
  // watch registers x's list, whose body divides 1 by 0. It runs only after the loop has run once.
  uint32_t watch = c.offset();
  c.op(op::WHEN_CHANGED).ref(yarl::GLOBAL, x).target(listed);
  c.push(1).push(0).op(op::DIV_INTEGER).release();
  c.bind(listed).release();
  uint32_t begin = c.offset();
  c.bind(top).push_var(yarl::GLOBAL, i).push(5).op(op::LT).u8(K_INTEGER).if_false(end);
  c.push_var(yarl::GLOBAL, i).push(1).op(op::ADD_INTEGER).assign(yarl::GLOBAL, i);
  c.push_var(yarl::GLOBAL, x).push(1).op(op::ADD_INTEGER).assign(yarl::GLOBAL, x).jump(top);
  c.bind(end).release();
  load({.end_only_the_run = true});
  start(begin);  // decodes the forms while x has no list
  EXPECT_EQ(global(x)->val.i, 5);
  // i goes back to 0 so the loop runs again, with x starting at 5.
  global(i)->val.i = 0;
  start(watch);
  start(begin);
  EXPECT_TRUE(rterror);
  EXPECT_EQ(traceback_line(0).rfind("integer division by zero in ", 0), 0u) << traceback_line(0);
  // i 1 and x 6: the first turn's x := x + 1 ran the list, and the error stopped the run before
  // the jump back.
  EXPECT_EQ(global(i)->val.i, 1);
  EXPECT_EQ(global(x)->val.i, 6);
  EXPECT_EQ(used_slots(), 0u);
}

// A breakpoint in a loop of fused sequences stops behind its debug
// instruction in the compiled code, every turn, and the loop resumes there.
TEST_F(FusedSequences, ABreakpointBetweenFusedSequencesStopsAtItsCompiledOffset) {
  uint16_t i = integer("i");
  Code& c = program.code();
  yarl::Label top = c.label(), end = c.label();
  uint32_t begin = c.offset();
  c.bind(top).push_var(yarl::GLOBAL, i).push(3).op(op::LT).u8(K_INTEGER).if_false(end);
  c.op(op::DEBUG).u16(1).u16(7);
  uint32_t behind_debug = c.offset();
  c.push_var(yarl::GLOBAL, i).push(1).op(op::ADD_INTEGER).assign(yarl::GLOBAL, i).jump(top);
  c.bind(end).release();
  load();
  // Globals 60 and 61 get one element each, 1 and 7. The DEBUG instruction, whose operands are 1
  // and 7, then stops on every turn.
  ASSERT_TRUE(reset_array_size(global(1), global(60), 1));
  ASSERT_TRUE(reset_array_size(global(1), global(61), 1));
  global(60)->val.a[0] = integer_value(1);
  global(61)->val.a[0] = integer_value(7);
  start(begin);
  for (int32_t turn = 0; turn < 3; ++turn) {
    EXPECT_EQ(global(i)->val.i, turn);
    EXPECT_EQ(traceback_line(0), "Breakpoint in MENU 'Graphics' at line 7 of ''.");
    ident_info* context;
    const uint8_t* position;
    uint16_t source;
    // take_stopped_position hands back the context and position to resume from. statement_offset
    // maps the position back to a compiled offset.
    ASSERT_TRUE(take_stopped_position(&context, &position, &source));
    EXPECT_EQ(statement_offset(position), behind_debug);
    interpret_code(context, position, false);
  }
  EXPECT_EQ(global(i)->val.i, 3);
  // After the third turn the loop ends and no stop is pending.
  EXPECT_FALSE(stopped_at_breakpoint(global(1)));
}

// Loops whose forms each have a jump behind them: a run goes from form to
// form at the jumps' targets, and ends where the plain instructions end; each
// case runs twice, the second time on the decoded forms.
TEST_F(FusedSequences, AJumpBehindAFormGoesOnAtItsTarget) {
  uint16_t i = integer("i"), r = integer("r");
  uint16_t s = program.add(yarl::GLOBAL, yarl::make_ident(K_STRING), "s");
  uint16_t a = program.add(yarl::GLOBAL, yarl::make_ident(K_STRING), "a");
  auto add = [&](Code& c, uint8_t op, int32_t k) {
    c.push_var(yarl::GLOBAL, i);
    ::integer(c, k).op(op).assign(yarl::GLOBAL, i);
  };
  // The loop leaves at end when the comparison of i with k fails.
  auto below = [&](Code& c, uint8_t compare, int32_t k, yarl::Label end) {
    c.push_var(yarl::GLOBAL, i);
    ::integer(c, k).op(compare).u8(K_INTEGER).if_false(end);
  };
  struct Case {
    const char* name;
    int32_t i_start;
    std::function<void(Code&, yarl::Label top, yarl::Label end)> loop;
    int32_t i_end, r_end;
    const char* s_end;
  } cases[] = {
      {"test at the bottom", 0,
       [&](Code& c, yarl::Label top, yarl::Label end) {
         add(c, op::ADD_INTEGER, 1);
         below(c, op::LT, 5, end);
         c.jump(top);
       },
       5, 0, "x"},
      {"add wrapping at the bottom", INT32_MAX - 1,
       [&](Code& c, yarl::Label top, yarl::Label end) {
         add(c, op::ADD_INTEGER, 1);
         below(c, op::GT, 0, end);
         c.jump(top);
       },
       INT32_MIN, 0, "x"},
      {"sub wrapping at the bottom", INT32_MIN + 2,
       [&](Code& c, yarl::Label top, yarl::Label end) {
         add(c, op::SUB_INTEGER, 1);
         below(c, op::LT, 0, end);
         c.jump(top);
       },
       INT32_MAX, 0, "x"},
      // The compare's jump lands behind the first push of r := r + 1: i is
      // on the stack there, so the plain instructions make it i := i + 1.
      {"a folded jump into the middle of a form", 0,
       [&](Code& c, yarl::Label top, yarl::Label end) {
         yarl::Label middle = c.label(), out = c.label();
         c.push_var(yarl::GLOBAL, i);
         below(c, op::LT, 5, out);
         c.jump(middle);
         c.push_var(yarl::GLOBAL, r).bind(middle).push(1).op(op::ADD_INTEGER).assign(yarl::GLOBAL, i).jump(top);
         c.bind(out).assign(yarl::GLOBAL, r).jump(end);
       },
       5, 5, "x"},
      {"a concatenation and an add, each with its jump", 0,
       [&](Code& c, yarl::Label top, yarl::Label end) {
         // Trace: jump to count, i := i + 1, jump to append, s := s + a, jump to test, then back
         // to top while i < 3. Three turns append "ab" three times to "x".
         yarl::Label count = c.label(), test = c.label(), append = c.label();
         c.jump(count);
         c.bind(test);
         below(c, op::LT, 3, end);
         c.jump(top);
         c.bind(append);
         c.push_var(yarl::GLOBAL, s).push_var(yarl::GLOBAL, a).op(op::CONCATENATE).assign(yarl::GLOBAL, s);
         c.jump(test);
         c.bind(count);
         add(c, op::ADD_INTEGER, 1);
         c.jump(append);
       },
       3, 0, "xababab"},
  };
  Code& c = program.code();
  std::vector<uint32_t> begins;
  // Each case gets its own top and end labels and ends with a release.
  for (Case& k : cases) {
    yarl::Label top = c.label(), end = c.label();
    begins.push_back(c.offset());
    c.bind(top);
    k.loop(c, top, end);
    c.bind(end).release();
  }
  program.initial_code().push_string("ab").assign(yarl::GLOBAL, a);
  load();
  for (size_t n = 0; n < std::size(cases); ++n) {
    for (int turn = 0; turn < 2; ++turn) {
      // s is set back to "x" through change_variable before each run.
      value x{};
      x.s = dup_chars("x");
      change_variable(global(1), global(s), x, true);
      global(i)->val.i = cases[n].i_start;
      global(r)->val.i = 0;
      start(begins[n]);
      EXPECT_FALSE(rterror);
      EXPECT_EQ(global(i)->val.i, cases[n].i_end) << cases[n].name;
      EXPECT_EQ(global(r)->val.i, cases[n].r_end) << cases[n].name;
      EXPECT_STREQ(global(s)->val.s, cases[n].s_end) << cases[n].name;
      EXPECT_EQ(used_slots(), 0u) << cases[n].name;
    }
  }
}

// repeat i := i + 1 until not i < 3, with a debug instruction at the top (the
// target of the compare's folded jump) or between the compare and its jump:
// a breakpoint or a single step stops behind it at its compiled offset.
TEST_F(FusedSequences, StopsInALoopOfFoldedJumpsLandAtTheirCompiledOffsets) {
  uint16_t i = integer("i");
  struct Case {
    bool single_step, debug_at_top;
    const char* reason;
    std::vector<int32_t> stops;  // i at each stop
  } cases[] = {
      {false, true, "Breakpoint", {0, 1, 2}},
      {false, false, "Breakpoint", {1, 2}},
      {true, true, "Single Step", {0, 1, 2}},
      {true, false, "Single Step", {1, 2}},
  };
  Code& c = program.code();
  uint32_t begins[2], behind_debug[2];
  for (bool at_top : {true, false}) {
    yarl::Label top = c.label(), end = c.label();
    begins[at_top] = c.offset();
    c.bind(top);
    // The offset behind the DEBUG instruction is where each stop must be reported.
    if (at_top) behind_debug[at_top] = c.op(op::DEBUG).u16(1).u16(7).offset();
    c.push_var(yarl::GLOBAL, i).push(1).op(op::ADD_INTEGER).assign(yarl::GLOBAL, i);
    c.push_var(yarl::GLOBAL, i).push(3).op(op::LT).u8(K_INTEGER).if_false(end);
    if (!at_top) behind_debug[at_top] = c.op(op::DEBUG).u16(1).u16(7).offset();
    c.jump(top);
    c.bind(end).release();
  }
  load();
  ASSERT_TRUE(reset_array_size(global(1), global(60), 1));
  ASSERT_TRUE(reset_array_size(global(1), global(61), 1));
  for (const Case& k : cases) {
    // Single-step rows put 0 in global 60 and set global 62. Breakpoint rows put 1 in global 60
    // and clear 62.
    global(60)->val.a[0] = integer_value(k.single_step ? 0 : 1);
    global(61)->val.a[0] = integer_value(7);
    global(62)->val.i = k.single_step;
    global(i)->val.i = 0;
    start(begins[k.debug_at_top]);
    // With DEBUG at the top, the stops come before the increment, with i 0, 1, 2. Between the
    // compare and its jump, they come only on turns that continue, with i 1, 2.
    for (int32_t expected : k.stops) {
      EXPECT_EQ(global(i)->val.i, expected) << k.reason;
      EXPECT_EQ(traceback_line(0), std::string(k.reason) + " in MENU 'Graphics' at line 7 of ''.");
      ident_info* context;
      const uint8_t* position;
      uint16_t source;
      ASSERT_TRUE(take_stopped_position(&context, &position, &source));
      EXPECT_EQ(statement_offset(position), behind_debug[k.debug_at_top]) << k.reason;
      interpret_code(context, position, false);
    }
    EXPECT_EQ(global(i)->val.i, 3) << k.reason;
    EXPECT_FALSE(stopped_at_breakpoint(global(1))) << k.reason;
  }
}

// Elements of INTEGER and REAL arrays, read and written inline and through
// the fused a[k] := a[k] + y; every row runs twice on fresh arrays, the
// second time on the decoded forms. Out of the arrays, the plain
// instructions raise their errors and change nothing.
TEST_F(FusedSequences, ArrayElementsAndTheirBoundsErrors) {
  auto array = [&](uint8_t kind, const char* name) {
    ident_info a = yarl::make_ident(uint8_t(K_ARRAY + kind));
    a.word2 = 8;
    return program.add(yarl::GLOBAL, a, name);
  };
  uint16_t k = integer("k"), j = integer("j"), y = integer("y"), i = integer("i");
  uint16_t arr = array(K_INTEGER, "arr"), reals = array(K_REAL, "reals");
  // Builds a[k] := a[k] + 1, or a[k] := a[k] op y when by_variable is true.
  auto element_add = [&](Code& c, uint8_t op, bool by_variable) {
    c.push_var(yarl::GLOBAL, k).push_var(yarl::GLOBAL, k).op(op::PUSH_ELEMENT).ref(yarl::GLOBAL, arr);
    if (by_variable) c.push_var(yarl::GLOBAL, y);
    else c.push(1);
    c.op(op).op(op::ASSIGN_ELEMENT).ref(yarl::GLOBAL, arr);
  };
  // INT32_MAX at position 1 and INT32_MIN at 2, so adding 1 at k = 1 and subtracting y = 1 at k =
  // 2 both wrap.
  const std::vector<int32_t> start_elements = {10, INT32_MAX, INT32_MIN, 0};
  struct Case {
    const char* name;
    int32_t k;
    std::function<void(Code&)> code;
    std::vector<int32_t> elements;  // of arr
    uint32_t changes;               // of arr
    std::vector<float> real_elements;
    const char* error;
  } cases[] = {
      {"a[k] := a[k] + 1", 0, [&](Code& c) { element_add(c, op::ADD_INTEGER, false); },
       {11, INT32_MAX, INT32_MIN, 0}, 1, {1.5f, -2.0f}, nullptr},
      {"a[k] := a[k] + 1 wraps", 1, [&](Code& c) { element_add(c, op::ADD_INTEGER, false); },
       {10, INT32_MIN, INT32_MIN, 0}, 1, {1.5f, -2.0f}, nullptr},
      {"a[k] := a[k] - y wraps", 2, [&](Code& c) { element_add(c, op::SUB_INTEGER, true); },
       {10, INT32_MAX, INT32_MAX, 0}, 1, {1.5f, -2.0f}, nullptr},
      {"a[k] := a[k] + 0 is no change", 3,
       [&](Code& c) {
         // Built with constant(0) instead of push. The element stays equal, and the row expects no
         // change counted.
         c.push_var(yarl::GLOBAL, k).push_var(yarl::GLOBAL, k).op(op::PUSH_ELEMENT).ref(yarl::GLOBAL, arr);
         c.constant(0).op(op::ADD_INTEGER).op(op::ASSIGN_ELEMENT).ref(yarl::GLOBAL, arr);
       },
       start_elements, 0, {1.5f, -2.0f}, nullptr},
      {"a[k] := a[k] + 1 at the size", 4, [&](Code& c) { element_add(c, op::ADD_INTEGER, false); },
       start_elements, 0, {1.5f, -2.0f}, "Attempt to load non-existent array element"},
      {"a[k] := a[k] - y below 0", -1, [&](Code& c) { element_add(c, op::SUB_INTEGER, true); },
       start_elements, 0, {1.5f, -2.0f}, "Attempt to load non-existent array element"},
      {"a[k] := 7 at the size appends", 4,
       [&](Code& c) { c.push_var(yarl::GLOBAL, k).push(7).op(op::ASSIGN_ELEMENT).ref(yarl::GLOBAL, arr); },
       {10, INT32_MAX, INT32_MIN, 0, 7}, 1, {1.5f, -2.0f}, nullptr},
      {"a[k] := 7 past the size: the error, and the store appends", 5,
       [&](Code& c) { c.push_var(yarl::GLOBAL, k).push(7).op(op::ASSIGN_ELEMENT).ref(yarl::GLOBAL, arr); },
       {10, INT32_MAX, INT32_MIN, 0, 7}, 1, {1.5f, -2.0f}, "store into non-existent array element"},
      {"reals[j] := reals[k]", 1,
       [&](Code& c) {
         // With j 0 and k 1, this copies -2.0 into element 0.
         c.push_var(yarl::GLOBAL, j).push_var(yarl::GLOBAL, k).op(op::PUSH_ELEMENT).ref(yarl::GLOBAL, reals);
         c.op(op::ASSIGN_ELEMENT).ref(yarl::GLOBAL, reals);
       },
       start_elements, 0, {-2.0f, -2.0f}, nullptr},
      {"reals[j] := reals[k] past the size", 2,
       [&](Code& c) {
         c.push_var(yarl::GLOBAL, j).push_var(yarl::GLOBAL, k).op(op::PUSH_ELEMENT).ref(yarl::GLOBAL, reals);
         c.op(op::ASSIGN_ELEMENT).ref(yarl::GLOBAL, reals);
       },
       start_elements, 0, {1.5f, -2.0f}, "Attempt to load non-existent array element"},
      {"repeat a[k] := a[k] + 1 three times", 0,
       [&](Code& c) {
         // Three turns of a[0] := a[0] + 1 with a jump between the forms: 10 becomes 13, with
         // three changes.
         yarl::Label top = c.label(), count = c.label(), end = c.label();
         c.bind(top);
         element_add(c, op::ADD_INTEGER, false);
         c.jump(count).bind(count);
         c.push_var(yarl::GLOBAL, i).push(1).op(op::ADD_INTEGER).assign(yarl::GLOBAL, i);
         c.push_var(yarl::GLOBAL, i).push(3).op(op::LT).u8(K_INTEGER).if_false(end).jump(top);
         c.bind(end);
       },
       {13, INT32_MAX, INT32_MIN, 0}, 3, {1.5f, -2.0f}, nullptr},
  };
  Code& c = program.code();
  std::vector<uint32_t> begins;
  for (Case& row : cases) {
    begins.push_back(c.offset());
    row.code(c);
    c.release();
  }
  load({.end_only_the_run = true});
  // y stays 1 for the rows that subtract it: INT32_MIN - 1 wraps to INT32_MAX.
  global(y)->val.i = 1;
  for (size_t n = 0; n < std::size(cases); ++n) {
    const Case& row = cases[n];
    for (int turn = 0; turn < 2; ++turn) {
      // Both arrays and their contents are reset before each run, so no row sees an earlier row's
      // stores.
      ASSERT_TRUE(reset_array_size(global(1), global(arr), uint32_t(start_elements.size())));
      for (size_t e = 0; e < start_elements.size(); ++e) global(arr)->val.a[e] = integer_value(start_elements[e]);
      ASSERT_TRUE(reset_array_size(global(1), global(reals), 2));
      set_real(&global(reals)->val.a[0], 1.5f);
      set_real(&global(reals)->val.a[1], -2.0f);
      global(k)->val.i = row.k;
      global(j)->val.i = 0;
      global(i)->val.i = 0;
      // The change counter before the run. The difference after it must equal the row's changes.
      uint32_t changes = global(arr)->count;
      start(begins[n]);
      EXPECT_EQ(rterror, row.error != nullptr) << row.name;
      if (row.error != nullptr) {
        EXPECT_EQ(traceback_line(0).rfind(row.error, 0), 0u) << traceback_line(0);
      }
      std::vector<int32_t> elements(global(arr)->word6);
      for (size_t e = 0; e < elements.size(); ++e) elements[e] = global(arr)->val.a[e].i;
      EXPECT_EQ(elements, row.elements) << row.name;
      EXPECT_EQ(global(arr)->count - changes, row.changes) << row.name;
      std::vector<float> real_elements(global(reals)->word6);
      for (size_t e = 0; e < real_elements.size(); ++e) real_elements[e] = global(reals)->val.a[e].r;
      EXPECT_EQ(real_elements, row.real_elements) << row.name;
      EXPECT_EQ(used_slots(), 0u) << row.name;
    }
  }
}

using InterpreterDeathTest = Interpreter;

TEST_F(InterpreterDeathTest, AnUnassignedOpcodeBehindAFusedSequenceNamesItsCompiledOffset) {
  // The threadsafe style runs the death statement in a freshly started process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  uint16_t x = program.add(yarl::GLOBAL, yarl::make_ident(K_INTEGER), "x");
  Code& c = program.code();
  uint32_t begin = c.offset();
  c.push_var(yarl::GLOBAL, x).push(1).op(op::ADD_INTEGER).assign(yarl::GLOBAL, x);
  // The message uses the offset where 7 sits behind the fused increment, so the error must name
  // that compiled offset.
  std::string bad = "Bad op code 7 at " + std::to_string(c.offset());
  c.op(7);
  EXPECT_EXIT(
      {
        load();
        interpret_code(global(1), statement_code(begin), false);
      },
      testing::ExitedWithCode(1), removing_dump(bad));
}

TEST_F(InterpreterDeathTest, AnUnassignedOpcodeAtAFoldedJumpsTargetNamesItsCompiledOffset) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  uint16_t x = program.add(yarl::GLOBAL, yarl::make_ident(K_INTEGER), "x");
  Code& c = program.code();
  yarl::Label bad = c.label(), end = c.label();
  uint32_t begin = c.offset();
  c.push_var(yarl::GLOBAL, x).push(5).op(op::LT).u8(K_INTEGER).if_false(end).jump(bad);
  c.bind(end).release();
  // 7 sits at the target of the compare's folded jump, and the message must name that offset.
  std::string message = "Bad op code 7 at " + std::to_string(c.offset());
  c.bind(bad).op(7);
  EXPECT_EXIT(
      {
        load();
        interpret_code(global(1), statement_code(begin), false);
      },
      testing::ExitedWithCode(1), removing_dump(message));
}

// Run directly, opcode 7 must print the message together with the module name and line number
// given in the expected text.
TEST_F(InterpreterDeathTest, UnassignedOpcodeIsInternalError63) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        load();
        run({7});
      },
      testing::ExitedWithCode(1),
      removing_dump("Bad op code 7 at (.|\n)*module name: evcx\\.\n4\\) line number in that module: 63\\."));
}

}  // namespace
