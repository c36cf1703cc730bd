#include "fuzz/escape.h"

#include <cstdio>
#include <cstdlib>

#include "base/internal_error.h"
#include "runtime/qob.h"

std::jmp_buf* escape_point;

[[noreturn]] static void escape() {
  if (escape_point == nullptr) abort();
  std::longjmp(*escape_point, 1);
}

void halt(const char*) { escape(); }

// A broken invariant is a finding, whatever the input: libFuzzer reports the abort.
void internal_error(int number, const char* module) {
  fprintf(stderr, "Internal error %d of %s.\n", number, module);
  abort();
}
