// The expression handlers: arithmetic, logic, comparisons, conversions,
// string functions, checks and array constructors on the operand stack.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/angle_units.h"
#include "base/internal_error.h"
#include "runtime/encode_value.h"
#include "runtime/op_handlers.h"
#include "runtime/run_time_errors.h"
#include "runtime/stack_helpers.h"

// Truncation toward zero, clamped to the 32-bit range; NaN gives 0.
static int32_t saturate(double d) {
  // NaN fails every comparison, so it is tested first; casting it to int32_t would be undefined.
  if (std::isnan(d)) return 0;
  if (d >= 2147483648.0) return INT32_MAX;
  // The bound is one below INT32_MIN so values such as -2147483648.5 still reach the cast, which
  // truncates them to INT32_MIN.
  if (d <= -2147483649.0) return INT32_MIN;
  return int32_t(d);
}

// Binary operations: the right operand is popped, the result replaces the left.
#define BINARY(name, ...)                                 \
  const uint8_t* name(ident_info* context, const uint8_t* pc) { \
    value* l = sp - 1;                                    \
    value r = *sp--;                                      \
    (void)context;                                        \
    __VA_ARGS__;                                               \
    return pc;                                            \
  }

// The unsigned view lets the handlers below add, subtract, multiply and shift with wrap-around
// modulo 2^32 instead of signed overflow.
static uint32_t u(const value* v) { return v->u; }

// Each handler pops the right operand and overwrites the left slot; after a reported error the
// left slot keeps its old value. 2147483647 + 1 gives -2147483648. Division by -1 is an unsigned
// negation, so INT32_MIN / -1 gives INT32_MIN instead of the undefined division, and modulo by -1
// gives 0.
BINARY(add_integer_op, set_int(l, int32_t(u(l) + r.u)))
BINARY(sub_integer_op, set_int(l, int32_t(u(l) - r.u)))
BINARY(mul_integer_op, set_int(l, int32_t(u(l) * r.u)))
BINARY(div_integer_op, {
  if (r.i == 0) error("integer division by zero", 0, context);
  else if (r.i == -1) set_int(l, int32_t(0u - u(l)));
  else set_int(l, l->i / r.i);
})
BINARY(mod_op, {
  if (r.i == 0) error("integer modulo by zero", 0, context);
  else if (r.i == -1) set_int(l, 0);
  else set_int(l, l->i % r.i);
})

BINARY(add_real_op, set_real(l, float(double(l->r) + double(r.r))))
BINARY(sub_real_op, set_real(l, float(double(l->r) - double(r.r))))
BINARY(mul_real_op, set_real(l, float(double(l->r) * double(r.r))))
BINARY(div_real_op, {
  if (r.r == 0.0f) error("real divided by 0.0", 0, context);
  else set_real(l, float(double(l->r) / double(r.r)));
})
BINARY(power_op, {
  double base = l->r, exponent = r.r;
  if (base == 0.0 && exponent <= 0.0) error("Zero raised to exponent <= zero", 0, context);
  else if (base < 0.0 && exponent != std::floor(exponent))
    error("Negative base raised to non-integer exponent", 0, context);
  else set_real(l, float(std::pow(base, exponent)));
})

BINARY(add_angle_op, set_int(l, wrap_angle(int32_t(u(l) + r.u))))
BINARY(sub_angle_op, set_int(l, wrap_angle(int32_t(u(l) - r.u))))
BINARY(mul_angle_real_op, set_int(l, saturate(double(l->i) * double(r.r))))
BINARY(mul_real_angle_op, set_int(l, saturate(double(l->r) * double(r.i))))
BINARY(div_angle_real_op, {
  if (r.r == 0.0f) error("angle divided by 0.0", 0, context);
  else set_int(l, saturate(double(l->i) / double(r.r)));
})
BINARY(div_angle_op, {
  if (r.i == 0) error("angle divided by 0", 0, context);
  else set_real(l, float(double(l->i) / double(r.i)));
})

BINARY(and_op, set_int(l, l->i != 0 && r.i != 0))
BINARY(or_op, set_int(l, l->i != 0 || r.i != 0))
BINARY(bit_and_op, set_int(l, int32_t(u(l) & r.u)))
BINARY(bit_or_op, set_int(l, int32_t(u(l) | r.u)))
BINARY(bit_xor_op, set_int(l, int32_t(u(l) ^ r.u)))
BINARY(shl_op, {
  if (r.u > 31) error("Shift count out of range", 0, context);
  set_int(l, int32_t(u(l) << (r.u & 31)));
})
BINARY(shr_op, {
  if (r.u > 31) error("Shift count out of range", 0, context);
  set_int(l, l->i >> (r.u & 31));
})

// ---- Unary functions ----

const uint8_t* abs_op(ident_info*, const uint8_t* pc) {
  // The operand byte names the kind: REAL flips its sign, any other kind negates through unsigned
  // arithmetic, so INT32_MIN stays INT32_MIN; pc + 1 skips that byte.
  if (pc[0] == K_REAL) {
    if (sp->r < 0.0f) set_real(sp, -sp->r);
  } else if (sp->i < 0) {
    set_int(sp, int32_t(0u - sp->u));
  }
  return pc + 1;
}

const uint8_t* sin_op(ident_info*, const uint8_t* pc) {
  // The ANGLE in arc-seconds is scaled by ARC_SECOND into the radians std::sin takes, and the REAL
  // result replaces it.
  set_real(sp, float(std::sin(double(sp->i) * ARC_SECOND)));
  return pc;
}

const uint8_t* arcsin_op(ident_info* context, const uint8_t* pc) {
  double x = sp->r;
  // The negated range test also sends NaN to the error; the result goes back to arc-seconds,
  // truncated toward zero.
  if (!(x >= -1.0 && x <= 1.0)) error("Argument to ARCSIN out of range", 0, context);
  else set_int(sp, int32_t(std::asin(x) / ARC_SECOND));
  return pc;
}

const uint8_t* ln_op(ident_info* context, const uint8_t* pc) {
  if (sp->r <= 0.0f) error("Argument to LN <= 0", 0, context);
  else set_real(sp, float(std::log(double(sp->r))));
  return pc;
}

const uint8_t* sqrt_op(ident_info* context, const uint8_t* pc) {
  if (sp->r < 0.0f) error("Negative argument to SQRT", 0, context);
  else set_real(sp, float(std::sqrt(double(sp->r))));
  return pc;
}

const uint8_t* not_op(ident_info*, const uint8_t* pc) {
  set_int(sp, sp->i == 0);
  return pc;
}

// ---- Comparisons ----

// INTEGER, the common case, is compared in place.
template <typename Holds>
static inline const uint8_t* comparison(const uint8_t* pc, Holds holds) {
  int kind = pc[0];
  value r = *sp--;
  value* l = sp;
  // INTEGER needs no call: (l > r) - (l < r) already gives -1, 0 or 1; 3 against 7 gives 0 - 1 =
  // -1.
  int result = kind == K_INTEGER ? (l->i > r.i) - (l->i < r.i) : compare(kind, *l, r);
  // Both operands are consumed, so strings and pictures are freed after compare has read them and
  // before the result overwrites the left slot.
  if (is_owned_kind(kind)) {
    free_owned(kind, &r);
    free_owned(kind, l);
  }
  set_int(l, holds(result));
  return pc + 1;
}

// Each handler turns the three-way result into a truth value; le_op holds for -1 and 0.
const uint8_t* eq_op(ident_info*, const uint8_t* pc) { return comparison(pc, [](int c) { return c == 0; }); }
const uint8_t* ne_op(ident_info*, const uint8_t* pc) { return comparison(pc, [](int c) { return c != 0; }); }
const uint8_t* lt_op(ident_info*, const uint8_t* pc) { return comparison(pc, [](int c) { return c < 0; }); }
const uint8_t* le_op(ident_info*, const uint8_t* pc) { return comparison(pc, [](int c) { return c <= 0; }); }
const uint8_t* gt_op(ident_info*, const uint8_t* pc) { return comparison(pc, [](int c) { return c > 0; }); }
const uint8_t* ge_op(ident_info*, const uint8_t* pc) { return comparison(pc, [](int c) { return c >= 0; }); }

// The top value is the first best; a lower one replaces it only when strictly
// better, so among equal values the last pushed wins.
static const uint8_t* extreme(ident_info* context, const uint8_t* pc, int sign) {
  uint32_t n = pc[0];
  int kind = pc[1];
  if (n == 0) internal_error(3105, "evcx");
  // All n values must be on the stack before any slot is read or freed.
  if (values_missing(n, sign > 0 ? "MAX" : "MIN", context)) return nullptr;
  value* first = sp - (n - 1);
  value best = *sp;
  // With sign -1 a value wins when compare gives -1. MIN of 4, 2, 2 pushed in that order starts
  // with the top 2; the middle 2 is not strictly smaller and is dropped, as is 4. Each loser of an
  // owned kind is freed, so one value survives.
  for (value* v = sp - 1; v >= first; --v) {
    if (compare(kind, *v, best) * sign > 0) {
      if (is_owned_kind(kind)) free_owned(kind, &best);
      best = *v;
    } else if (is_owned_kind(kind)) {
      free_owned(kind, v);
    }
  }
  // The winner goes into the lowest of the n slots, so n - 1 slots are popped.
  sp = first;
  *sp = best;
  return pc + 2;
}

const uint8_t* max_op(ident_info* context, const uint8_t* pc) { return extreme(context, pc, 1); }
const uint8_t* min_op(ident_info* context, const uint8_t* pc) { return extreme(context, pc, -1); }

// ---- Conversions ----

const uint8_t* real_op(ident_info*, const uint8_t* pc) {
  set_real(sp, float(sp->i));
  return pc;
}

const uint8_t* integer_op(ident_info* context, const uint8_t* pc) {
  double d = sp->r;
  // The test is made in double, where both limits are exact; NaN fails it too, and after the error
  // the slot holds 1.
  if (d >= -2147483648.0 && d < 2147483648.0) {
    set_int(sp, int32_t(d));
  } else {
    error("REAL argument to transfer function INTEGER out of range", 0, context);
    set_int(sp, 1);
  }
  return pc;
}

const uint8_t* angle_op(ident_info*, const uint8_t* pc) {
  set_int(sp, wrap_angle(sp->i));
  return pc;
}

const uint8_t* character_op(ident_info* context, const uint8_t* pc) {
  // Only the range 0 to 255 is checked; the slot is left as it is.
  if (sp->i < 0 || sp->i > 255) error("value out of range during conversion to character", 0, context);
  return pc;
}

static value new_string(const char* text, size_t length) {
  value v{};
  v.s = static_cast<char*>(CheckedMalloc(length + 1));
  memcpy(v.s, text, length);
  v.s[length] = '\0';
  return v;
}

const uint8_t* string_op(ident_info* context, const uint8_t* pc) {
  int kind = pc[0];
  // Kinds below K_UNDECLARED turn a value into text; kinds offset by K_UNDECLARED turn a STRING
  // back into that kind.
  if (kind < K_UNDECLARED) {
    if (kind == K_STRING) return pc + 1;
    char text[ENCODE_BUFFER_SIZE];
    // The text is built in the fixed buffer, then copied to the heap so the slot owns it.
    int length = encode_value(text, kind, *sp);
    *sp = new_string(text, size_t(length));
    return pc + 1;
  }
  kind -= K_UNDECLARED;
  value text = *sp;
  value result{};
  if (kind == K_CHARACTER) {
    // Unlike decode_value, CHARACTER takes the first byte whatever the string's length.
    result.i = uint8_t(text.s[0]);
  } else if (decode_value(text.s, kind, &result)) {
    error("Conversion error during type transfer from string", 0, context);
    result = value{};
  }
  free_owned(K_STRING, &text);
  *sp = result;
  return pc + 1;
}

// ---- Strings ----

const uint8_t* length_op(ident_info*, const uint8_t* pc) {
  // The length is taken before the string is freed, since set_int then overwrites the slot.
  size_t length = strlen(sp->s);
  free_owned(K_STRING, sp);
  set_int(sp, int32_t(length));
  return pc;
}

const uint8_t* concatenate_strings_op(ident_info*, const uint8_t* pc) {
  value right = *sp--;
  size_t added = strlen(right.s);
  // An empty right string leaves the left one untouched; otherwise the left buffer grows in place
  // and the copy takes the terminator too, hence added + 1.
  if (added > 0) {
    size_t length = strlen(sp->s);
    sp->s = static_cast<char*>(CheckedRealloc(sp->s, length + added + 1));
    memcpy(sp->s + length, right.s, added + 1);
  }
  free_owned(K_STRING, &right);
  return pc;
}

const uint8_t* index_op(ident_info*, const uint8_t* pc) {
  value pattern = *sp--;
  const char* found = strstr(sp->s, pattern.s);
  // Positions are 1-based, 0 meaning not found: "hello" with "ll" gives 3.
  int32_t position = found != nullptr ? int32_t(found - sp->s) + 1 : 0;
  free_owned(K_STRING, &pattern);
  free_owned(K_STRING, sp);
  set_int(sp, position);
  return pc;
}

const uint8_t* substring_op(ident_info* context, const uint8_t* pc) {
  // The stack holds text, start, length from the bottom; all three are consumed and the substring
  // takes the text's slot.
  int32_t length = sp[0].i, start = sp[-1].i;
  value* text = sp - 2;
  int64_t size = int64_t(strlen(text->s));
  // Length 0 gives an empty string without any check, whatever start is.
  if (length != 0) {
    const char* fault = nullptr;
    if (length < 0) fault = "SUBSTRING length < 0";
    else if (length > size) fault = "SUBSTRING length > string length";
    else if (start < 1) fault = "SUBSTRING start < 1";
    else if (start > size) fault = "SUBSTRING start > string length";
    if (fault != nullptr) {
      // The error empties the stack without knowing its kinds: free the text now.
      free_owned(K_STRING, text);
      sp = text - 1;
      error(fault, 0, context);
      return pc;
    }
  }
  int64_t from = length == 0 ? 0 : start - 1;
  // "hello" with start 4 and length 5 passes the checks and gives from 3, count min(5, 2) = 2,
  // that is "lo".
  int64_t count = length == 0 ? 0 : std::min<int64_t>(length, size - from);
  value part = new_string(text->s + from, size_t(count));
  free_owned(K_STRING, text);
  sp = text;
  *sp = part;
  return pc;
}

// ---- Checks ----

static void bounds_error(ident_info* context, int32_t index, int32_t low, int32_t high) {
  char message[120];
  snprintf(message, sizeof message, "Array index (%ld) outside declared bounds [%ld:%ld]", long(index),
           long(low), long(high));
  error(message, 0, context);
}

static const uint8_t* check_bounds(ident_info* context, const uint8_t* pc, int64_t extension) {
  int32_t high = sp[0].i, low = sp[-1].i;
  sp -= 2;
  int32_t index = sp->i;
  // 64-bit comparisons keep low - 1 and high + 1 from overflowing when the extended check widens
  // each bound by one.
  if (int64_t(index) < int64_t(low) - extension || int64_t(index) > int64_t(high) + extension) {
    bounds_error(context, index, low, high);
    set_int(sp, 0);
  } else {
    // The zero-based offset, computed unsigned: low 1, high 10, index 3 gives 2; with the
    // extension, index 0 gives -1.
    set_int(sp, int32_t(uint32_t(index) - uint32_t(low)));
  }
  return pc;
}

const uint8_t* check_bounds_op(ident_info* context, const uint8_t* pc) { return check_bounds(context, pc, 0); }
const uint8_t* check_extended_bounds_op(ident_info* context, const uint8_t* pc) {
  return check_bounds(context, pc, 1);
}

// Reports a value outside [low, high] in the words of its kind; true when outside.
static bool out_of_range(ident_info* context, int kind, value v, value low, value high) {
  char message[160];
  if (kind == K_REAL) {
    if (!(v.r < low.r || v.r > high.r)) return false;
    snprintf(message, sizeof message, "Real value %g outside allowed range %g...%g", double(v.r),
             double(low.r), double(high.r));
  } else {
    if (v.i >= low.i && v.i <= high.i) return false;
    // Indexed by kind; entry 0 is never read, since REAL takes the branch above. An ANGLE shows as
    // its arc-second count.
    static const char* const formats[] = {
        nullptr,
        "Angle value %ld outside allowed range %ld...%ld",
        "Integer value %ld outside allowed range %ld...%ld",
        "Boolean value %ld outside allowed range %ld...%ld",
    };
    snprintf(message, sizeof message, formats[kind], long(v.i), long(low.i), long(high.i));
  }
  error(message, 0, context);
  return true;
}

const uint8_t* check_ranges_op(ident_info* context, const uint8_t* pc) {
  // The operand is a scalar kind for one value or K_ARRAY plus the kind for an array; only kinds
  // up to K_BOOLEAN pass, so slots can be dropped below without freeing.
  int kind = pc[0] >= K_ARRAY ? pc[0] - K_ARRAY : pc[0];
  uint32_t n = pc[1];
  if (kind > K_BOOLEAN || pc[0] > K_ARRAY + K_BOOLEAN) internal_error(315, "evcx");
  if (n == 0) internal_error(316, "evcx");
  // One value needs its pair plus itself, 3 slots; an array needs only its pairs, as its elements
  // are checked against the whole stack below.
  if (values_missing(uint64_t(2) * n + (n == 1), "CHECK_RANGES", context)) return nullptr;
  // n comes from one byte, so at most 255 pairs; they are copied out before the stack may be
  // refilled.
  value pairs[2 * 255];  // low, high of the first value, then of the next
  sp -= 2 * n;
  memcpy(pairs, sp + 1, sizeof(value) * 2 * n);
  // An array's elements must be all values left on the stack; after the error, missing elements
  // become zero values and extra ones are dropped, so the checks see n slots.
  if (n != 1 && used_slots() != n) {
    char message[80];
    snprintf(message, sizeof message, "Array must have %u elements, it has %d", n, int(used_slots()));
    error(message, 0, context);
    uint32_t held = used_slots();
    if (n > held) allocate_stack_space(n - held);
    for (uint32_t i = held; i < n; ++i) sb[i] = value{};
    sp = sb + n - 1;
  }
  value* values = sp - (n - 1);
  for (uint32_t i = 0; i < n; ++i) {
    value low = pairs[2 * i], high = pairs[2 * i + 1];
    // An out-of-range value becomes its low bound, and the loop goes on to the next.
    if (out_of_range(context, kind, values[i], low, high)) values[i] = low;
  }
  return pc + 2;
}

// ---- Stack structure and array constructors ----

const uint8_t* mark_stack_op(ident_info*, const uint8_t* pc) {
  sm = sp;
  return pc;
}

const uint8_t* push_len_op(ident_info*, const uint8_t* pc) {
  // Counts the values pushed since the last mark, then moves sm past that count so the next
  // push_len does not count it.
  int32_t pushed = int32_t(sp - sm);
  push_int(pushed);
  sm = sp;
  return pc;
}

const uint8_t* dup_op(ident_info* context, const uint8_t* pc) {
  int kind = pc[0];
  if (values_missing(2, "DUP", context)) return nullptr;
  value v = *sp--;
  // The count lies below the value. Count 3 with a string pushes three copies and frees the
  // original; a count of 0 or less pushes nothing and just consumes the value.
  int32_t count = (sp--)->i;
  if (count > 0 && uint64_t(count) + used_slots() > MAX_STACK_SLOTS) {
    if (is_owned_kind(kind)) free_owned(kind, &v);
    error("DUP - count too large", 0, context);
    return nullptr;
  }
  if (count > 0) {
    allocate_stack_space(uint32_t(count));
    for (int32_t i = 0; i < count; ++i) *++sp = is_owned_kind(kind) ? copy_owned(kind, v) : v;
  }
  if (is_owned_kind(kind)) free_owned(kind, &v);
  return pc + 1;
}

const uint8_t* stack_size_op(ident_info* context, const uint8_t* pc) {
  // Records where the next constructor's elements start; constructors nest, each record popped by
  // constructor_start.
  if (!push_stack_size(used_slots())) {
    error("Array constructors nested too deeply", 0, context);
    return nullptr;
  }
  return pc;
}

// The elements of the innermost constructor lie from slot `s` up; false,
// after a run-time error, with no constructor open or its elements and
// indexes not all on the stack (damaged code: only the run knows the depth).
static bool constructor_start(ident_info* context, uint32_t operands, const char* operation, uint32_t* s) {
  char message[80];
  // The record is popped even when an error follows, closing the constructor.
  if (!pop_stack_size(s)) {
    snprintf(message, sizeof message, "%s - no array constructor open", operation);
  } else if (uint64_t(*s) + operands > used_slots()) {
    snprintf(message, sizeof message, "%s - array constructor's elements missing on the stack", operation);
  } else {
    return true;
  }
  error(message, 0, context);
  return false;
}

static void free_range(int kind, value* from, value* to) {
  if (!is_owned_kind(kind)) return;
  for (value* v = from; v < to; ++v) free_owned(kind, v);
}

const uint8_t* stack_element_op(ident_info* context, const uint8_t* pc) {
  int kind = pc[0];
  uint32_t s;
  if (!constructor_start(context, 1, "Array constructor element", &s)) return nullptr;
  int32_t i = (sp--)->i;
  value* elements = sb + s;
  uint32_t n = uint32_t(sp + 1 - elements);
  // On a bad index the elements stay on the stack after the error.
  if (i < 1 || uint32_t(i) > n) {
    error("Array constructor index out of range", 0, context);
    return pc + 1;
  }
  // Elements [a, b, c] with index 2: a and c are freed and b moves to the first slot.
  value chosen = elements[i - 1];
  free_range(kind, elements, elements + i - 1);
  free_range(kind, elements + i, sp + 1);
  sp = elements;
  *sp = chosen;
  return pc + 1;
}

const uint8_t* stack_slice_op(ident_info* context, const uint8_t* pc) {
  int kind = pc[0];
  uint32_t s;
  if (!constructor_start(context, 2, "Array constructor slice", &s)) return nullptr;
  int32_t last = sp[0].i, first = sp[-1].i;
  sp -= 2;
  value* elements = sb + s;
  int64_t n = sp + 1 - elements;
  // first == last + 1 is the empty slice; any lower first is an error.
  if (int64_t(first) > int64_t(last) + 1) {
    error("First index > last index+1 in array constructor slice", 0, context);
    return pc + 1;
  }
  if (int64_t(first) == int64_t(last) + 1) {
    // The empty slice frees and pops every element, even when first and last lie outside 1 to n.
    free_range(kind, elements, sp + 1);
    sp = elements - 1;
    return pc + 1;
  }
  if (first < 1 || last < 1 || first > n || last > n) {
    error("Array constructor index out of range", 0, context);
    return pc + 1;
  }
  // Five elements with first 2 and last 4: elements 1 and 5 are freed and the three kept ones move
  // down over an overlapping range, hence memmove.
  free_range(kind, elements, elements + first - 1);
  free_range(kind, elements + last, sp + 1);
  uint32_t kept = uint32_t(last - first + 1);
  memmove(elements, elements + first - 1, kept * sizeof(value));
  sp = elements + kept - 1;
  return pc + 1;
}
