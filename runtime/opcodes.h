// The opcodes that the runtime reads or writes in code itself, beyond the
// interpreter's dispatch: the fused forms, the attribute-code check and the
// resource compiler.
#pragma once

#include <cstdint>

namespace opcode {
constexpr uint8_t IF = 2, ASSIGN_ARRAY = 9, MOD = 12, ASSIGN_ELEMENT = 15, JUMP = 20, ASSIGN_SCALAR = 22,
                  CONCATENATE = 43, PUSH_ELEMENT = 63, PUSH_BYTE = 72, PUSH_LONG = 73, PUSH_0_STRING = 74,
                  PUSH_16_STRING = 87, PUSH_8_STRING = 88, PUSH_VAR = 94, PROCEDURE = 99, PUSH_SHORT = 100,
                  RELEASE = 107, PUSH_PICTURE = 129, CONTEXT = 158, SET_WIN_ATTR = 196, ADD_INTEGER = 210,
                  SUB_INTEGER = 211, EQ = 216, NE = 221, CONSTANT_0 = 222;
}  // namespace opcode
