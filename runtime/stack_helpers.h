// Small helpers the operation handlers share: REAL values, the operand
// stack, array results, and windows by their number in identifier table 0.
#pragma once

#include <cstdint>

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
