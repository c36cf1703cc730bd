// YARL variables: assignment, arrays and their elements, lookup by name.
// Every change ends in process_variable_change.
#pragma once

#include <cstdint>

#include "runtime/interpreter.h"
#include "runtime/tables.h"

// Flags of procedure locals (flag byte 1).
constexpr uint8_t IDENT_PARAMETER = 1 << 7;  // received an argument

// A scalar whose assignment needs none of the change machinery: not
// predefined, with no when-changed list, no window displaying it and no
// manipulator showing it. Its assignments still count as changes.
inline bool only_counted(const ident_info* v) {
  return v->code_offset == 0 && v->displays == nullptr && !(v->flags1 & IDENT_USED_BY_GUI3D);
}
// A procedure local's record is its template: no window or manipulator shows it.
inline bool only_counted(variable_ref v) {
  return v.state != nullptr ? v.state->wc_offset == 0 : only_counted(v.info);
}
inline bool plain_scalar(variable_ref v) {
  const ident_info* g = globals();
  return v.info->kind < K_ARRAY && !(v.info >= g && v.info < g + N_PREDEFINED) && only_counted(v);
}
inline bool plain_scalar(ident_info* v) { return plain_scalar(record_variable(v)); }

// Stores a scalar's new value, nothing more: the variable takes ownership of
// a STRING or PICTURE value; an equal value changes nothing. True when it changed.
inline bool store_scalar(variable_ref v, value x) {
  if (v.info->kind == K_STRING || v.info->kind == K_PICTURE) {
    if (v.val->raw == x.raw) return false;
    if (v.val->raw != 0) CheckedFree(v.val->s);
    *v.val = x;
  } else {
    if (v.val->u == x.u) return false;
    *v.val = integer_value(x.i);
  }
  return true;
}

// The assignment of a plain scalar: the store, counted as a change.
inline bool assign_plain(variable_ref v, value x) {
  if (!store_scalar(v, x)) return false;
  ++v.count();
  return true;
}
inline bool assign_plain(ident_info* v, value x) { return assign_plain(record_variable(v), x); }

// Stores `v` into a scalar and reports whether it differed; the variable
// takes ownership of a STRING or PICTURE value, and an equal value changes
// nothing. move_pointer: predefined 511 and 512 move the pointer.
bool change_variable(ident_info* context, variable_ref variable, value v, bool move_pointer);
inline bool change_variable(ident_info* context, ident_info* variable, value v, bool move_pointer) {
  return change_variable(context, record_variable(variable), v, move_pointer);
}

// Stores one element (0-based); an index equal to the size appends. The
// array takes ownership of a STRING or PICTURE value.
bool assign_array_element(ident_info* context, variable_ref variable, uint32_t index, value v);
inline bool assign_array_element(ident_info* context, ident_info* variable, uint32_t index, value v) {
  return assign_array_element(context, record_variable(variable), index, v);
}

// Frees the elements of a STRING or PICTURE array and resizes the array to
// n zeroed elements, without propagation. Beyond the maximum length it
// raises a run-time error, leaves the array as it was and returns false.
bool reset_array_size(ident_info* context, variable_ref variable, uint32_t n);
inline bool reset_array_size(ident_info* context, ident_info* variable, uint32_t n) {
  return reset_array_size(context, record_variable(variable), n);
}

// Grows a REAL to CHARACTER array to n elements, the new ones 0.
void extend_array(ident_info* context, variable_ref variable, uint32_t n);
inline void extend_array(ident_info* context, ident_info* variable, uint32_t n) {
  extend_array(context, record_variable(variable), n);
}

// The assignment that a widget or 3D item makes to the variable it edits.
bool assign_edit_var(ident_info* context, uint32_t code_offset, uint8_t code_length, int32_t index,
                     value v, uint16_t reference);

// The 32-bit reference (table << 30 | index) of a variable found by name, or 0.
uint32_t find_var(const char* name, int table_number, uint32_t first, uint32_t count);

// Pushes a new STRING: a copy of a STRING, else the text form of the value.
void push_conversion(int kind, value v);

// Frees the heap values held by every identifier of one identifier table.
void destroy_variables(int table_number);
