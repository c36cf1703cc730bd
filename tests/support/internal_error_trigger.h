// A trigger of the server's internal-error report that needs no damaged
// program: the server runs with a small library preloaded, which makes the
// report of internal error TRIGGERED_ERROR_LINE of TRIGGERED_ERROR_MODULE on
// the server's main thread at its first wait once the file `path` exists, or
// as it opens the file.
// (POSIX only.)
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

constexpr int TRIGGERED_ERROR_LINE = 4242;
constexpr const char* TRIGGERED_ERROR_MODULE = "trigger";

#ifdef INTERNAL_ERROR_TRIGGER_LIBRARY
// The environment that arms the trigger, beside the run's own: the report
// comes at the first wait once `path` exists, or, with `on_open`, as the
// server opens `path` (a YARL OPEN of it: the report of an error in the
// midst of the code that runs).
inline std::vector<std::string> internal_error_trigger_env(const std::string& path, bool on_open = false) {
  const char* asan = getenv("ASAN_OPTIONS");
  return {"LD_PRELOAD=" INTERNAL_ERROR_TRIGGER_LIBRARY,
          (on_open ? "INTERNAL_ERROR_TRIGGER_OPEN=" : "INTERNAL_ERROR_TRIGGER=") + path,
          // The preloaded library comes before the sanitizer's run-time.
          std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") + "verify_asan_link_order=0"};
}
#endif
