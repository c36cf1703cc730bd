/*
 * Reads and writes predefined global variables by number. Each access checks the number against
 * the predefined range and the variable's kind, and raises an internal error when either is wrong.
 * Writes pass through change_variable with global 1 as the context.
 */
#include "runtime/predefined.h"

#include "base/internal_error.h"
#include "runtime/tables.h"
#include "runtime/variables.h"

constexpr uint32_t MAX_PREDEF = N_PREDEFINED - 1;

int32_t get_predef(uint32_t number) {
  if (number > MAX_PREDEF) internal_error(8496, "get_predef");
  const ident_info& id = globals()[number];
  if (!is_word_kind(id.kind)) internal_error(8499, "get_predef");
  return id.val.i;
}

void put_predef(uint32_t number, int32_t v) {
  if (number > MAX_PREDEF) internal_error(9066, "put_predef");
  ident_info& id = globals()[number];
  if (!is_word_kind(id.kind)) internal_error(9069, "put_predef");
  // A BOOLEAN stores only 0 or 1, so 5 becomes 1. A CHARACTER keeps only the low byte, so 300
  // becomes 44.
  if (id.kind == K_BOOLEAN) v = v != 0;
  else if (id.kind == K_CHARACTER) v = uint8_t(v);
  change_variable(&globals()[1], &id, integer_value(v), false);
}

void put_predef_string(uint32_t number, char* text) {
  if (number > MAX_PREDEF) internal_error(9051, "put_predef_string");
  ident_info& id = globals()[number];
  if (id.kind != K_STRING) internal_error(9054, "put_predef_string");
  value stored{};
  stored.s = text;
  change_variable(&globals()[1], &id, stored, false);
}
