// The fuzz side of `halt` and `internal_error`: a halt jumps back to the
// entry of the run that armed it, which then releases what was loaded; an
// internal error is a finding and aborts.
#pragma once

#include <csetjmp>

// Armed by the fuzz entry around one run; null otherwise, when a halt
// aborts so that libFuzzer reports it.
extern std::jmp_buf* escape_point;
