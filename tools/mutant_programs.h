// The valid binaries that the mutant runner mutates. Each ends by itself
// with status 0: timers end it, each on its own, so that one mutation cannot
// keep it from ending, and none has a loop that a changed byte could easily
// make endless.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/yarl_writer.h"

namespace mutant_programs {

// Windows with labels, a button and tab pages; a procedure; a plain and an
// array POINT with attributes.
yarl::YarlProgram rich_program();
// Calls in every form (scalar and array arguments whole, sliced and as their
// elements, result pairs, a procedure calling another, a SUB_WINDOW call)
// with WRITE and READ, without loops or branches of its own.
yarl::YarlProgram calls_program();
// Many widgets of every dialog kind in several windows, whose values the
// timers change.
yarl::YarlProgram widgets_program();
// Procedures with recursion, array and STRING parameters and locals,
// result pairs and string operations, called again on every timer tick.
yarl::YarlProgram procedures_program();
// 3D items of several kinds in a 3D window, moved by a timer.
yarl::YarlProgram space_program();

// Where the aimed program's reference operands lie: offsets in the
// statement code and whether the reference is the two-byte form.
struct AimedOperand {
  uint32_t at;
  bool long_form;
};
struct Aims {
  std::vector<AimedOperand> operands;
  std::vector<uint16_t> variables;  // the program's variables and windows (ref16)
};
// Every operation whose reference operand names a variable it writes or
// reads as a given kind, and CONTEXT; `aims` receives their operands.
yarl::YarlProgram aimed_program(Aims& aims);

// The file offset of statement-code offset 0 in the program's image.
size_t statement_code_start(yarl::YarlProgram& p, const std::vector<uint8_t>& image);

}  // namespace mutant_programs
