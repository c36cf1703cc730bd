// The load-time check of the compiled code: every instruction that the
// server can reach from a place where it starts code is one it knows, whole
// inside its table, with its jumps inside the statement code, and takes no
// more values, nor values of other classes, than the code surely gave it.
#pragma once

#include <cstdint>

// What the check holds of the operand stack before one instruction, as the
// tests compare it with runs: the least number of slots the code surely
// pushed (-1 where only the run knows), whether that is the exact number,
// and the classes of the top slots, top first (0 any, 1 a word, 2 a STRING,
// 3 a PICTURE). An instruction reached from code of several kinds (a
// condition and a statement) is reported once for each.
struct code_inference {
  int table;
  uint32_t offset;
  uint32_t next;  // the offset after its operands
  int32_t least_depth;
  bool exact;
  uint8_t top[4];
};
using inference_sink = void (*)(const code_inference& inference, void* data);

// Whether the code of the loaded tables passes; the loader halts when not.
// A sink, where given, hears what the check holds at every instruction.
bool code_is_sound(inference_sink sink = nullptr, void* data = nullptr);
