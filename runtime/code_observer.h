// What an interpreter built with QOB_CODE_OBSERVER tells of every instruction
// it runs, for the tests that compare runs with the load-time check. Only
// such a test build defines it; the server calls none of these.
#pragma once

#include <cstdint>

#include "runtime/tables.h"

// A run starts on an empty stack, or ends.
void observe_run_start(const ident_info* context);
void observe_run_end();
// Before the instruction at `pc`, with `top` the stack's top slot (sb - 1 when empty).
void observe_instruction(const ident_info* context, const uint8_t* pc, const value* top);
