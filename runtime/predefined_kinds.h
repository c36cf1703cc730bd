// The kinds that the server's own accesses need of the predefined variables
// it reads or sets by number.
#pragma once

#include "runtime/tables.h"

// Whether each predefined variable the server reads or sets has a kind its
// access takes; the others keep whatever kind the binary declares.
bool predefined_kinds_ok(const ident_info* predefined);
