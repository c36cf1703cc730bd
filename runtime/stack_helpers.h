// Small helpers the operation handlers share: REAL values, the operand
// stack, array results, and windows by their number in identifier table 0.
#pragma once

#include <cstdint>
#include <cstdio>

#include "base/internal_error.h"
#include "runtime/interpreter.h"
#include "runtime/run_time_errors.h"
#include "runtime/variables.h"

inline value real_value(float r) {
  value v{};
  v.r = r;
  return v;
}

// The top value, popped; an empty stack is internal error `number` of `module`.
inline value pop_value(int number, const char* module) {
  if (used_slots() == 0) internal_error(number, module);
  return *sp--;
}

// Counts and depths that only the run knows (damaged code after an array
// push, or after a call whose arrays the load-time check cannot count): an
// operation that finds fewer values than it takes ends the run with a
// run-time error naming it, before it reads outside the stack.
inline void raise_values_missing(const char* operation, ident_info* context) {
  char message[80];
  snprintf(message, sizeof message, "%s - values missing on the stack", operation);
  error(message, 0, context);
}
inline bool values_missing(uint64_t n, const char* operation, ident_info* context) {
  if (n <= used_slots()) return false;
  raise_values_missing(operation, context);
  return true;
}

// The same for an array's count at `count_slot`: its elements must lie above the base.
inline bool count_outside_stack(int64_t count, const value* count_slot, const char* operation, ident_info* context) {
  if (count >= 0 && count <= count_slot - sb) return false;
  char message[80];
  snprintf(message, sizeof message, "%s - array count outside the stack", operation);
  error(message, 0, context);
  return true;
}

// A refused operation leaves nothing of its operands: the stack is emptied
// before the run-time error is raised.
inline void empty_stack_and_raise(const char* message, ident_info* context) {
  sp = sb - 1;
  error(message, 0, context);
}

// Re-sizes an array variable to n and stores the reals; the caller runs its
// change handling. False when the array could not take n elements.
inline bool store_reals(ident_info* context, ident_info* array, const float* values, uint32_t n) {
  if (!reset_array_size(context, array, n)) return false;
  for (uint32_t i = 0; i < n; ++i) array->val.a[i] = real_value(values[i]);
  return true;
}

inline uint16_t index_of(const ident_info* window) { return uint16_t(window - globals()); }
inline ident_info* window_at(uint16_t index) { return &globals()[index]; }

// An array taken off the stack; its elements stay in the stack's memory.
struct slot_array {
  value* elements;
  uint32_t n;
};

// Reads the stack from the top down, never below `floor`: a count past what
// is left, or a read below it, marks the code as leaving other values than
// its flags announce, and gives nothing.
struct stack_reader {
  value* floor;
  bool short_of = false;

  value pop() {
    if (sp < floor) {
      short_of = true;
      return value{};
    }
    return *sp--;
  }
  // The elements, then their count on top.
  slot_array pop_array() {
    int32_t n = pop().i;
    if (n < 0 || n > sp + 1 - floor) {
      short_of = true;
      n = 0;
    }
    sp -= n;
    return {sp + 1, uint32_t(n)};
  }
  // Whether the values taken were exactly those the code left.
  bool exact() const { return !short_of && sp == floor - 1; }
};
