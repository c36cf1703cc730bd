// The load-time check of the compiled code: every instruction that the
// server can reach from a place where it starts code is one it knows, whole
// inside its table, with its jumps inside the statement code, and takes no
// more values, nor values of other classes, than the code surely gave it.
#pragma once

// Whether the code of the loaded tables passes; the loader halts when not.
bool code_is_sound();
