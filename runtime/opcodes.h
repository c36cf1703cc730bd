// The opcodes that the runtime reads or writes in code itself, beyond the
// interpreter's dispatch: the fused forms, the attribute-code check, the
// load-time check of the code and the resource compiler.
#pragma once

#include <cstdint>

namespace opcode {
constexpr uint8_t IF = 2, ASSIGN_ARRAY = 9, MAX = 10, MIN = 11, MOD = 12, ASSIGN_ELEMENT = 15, JUMP = 20,
                  ASSIGN_SCALAR = 22, READ = 28, CLOSE = 35, CHECK_RANGES = 37, PROCEDURE_RETURN = 41,
                  CONCATENATE = 43, WRITE = 47, RETURN = 59, PUSH_ELEMENT = 63, STRING_OP = 64, CHECK_STREAM = 71,
                  PUSH_BYTE = 72, PUSH_LONG = 73, PUSH_0_STRING = 74, SAVE_DF = 81, PUSH_16_STRING = 87,
                  PUSH_8_STRING = 88, PUSH_VAR = 94, PROCEDURE = 99, PUSH_SHORT = 100, RELEASE = 107,
                  SUB_WINDOW = 118, PUSH_PICTURE = 129, CONTEXT = 158, SELECT_GEOMETRY = 167,
                  GL_SET_CLIPPLANE = 173, SET_STREAM = 174, SET_DISPLAY_OPTION = 192, SET_WIN_ATTR = 196,
                  SET_GRAPH_ATTR = 204, CHANGE_GRAPH_ATTR = 206, MUL_INTEGER = 208, ADD_INTEGER = 210,
                  SUB_INTEGER = 211, EQ = 216, NE = 221, CONSTANT_0 = 222;
}  // namespace opcode
