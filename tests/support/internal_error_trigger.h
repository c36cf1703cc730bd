// A trigger of the server's internal-error report that needs no damaged
// program: the server runs with a small library preloaded, which makes the
// report of internal error TRIGGERED_ERROR_LINE of TRIGGERED_ERROR_MODULE on
// the server's main thread at its first wait once the file `path` exists.
// (POSIX only.)
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

constexpr int TRIGGERED_ERROR_LINE = 4242;
constexpr const char* TRIGGERED_ERROR_MODULE = "trigger";

#ifdef INTERNAL_ERROR_TRIGGER_LIBRARY
// The environment that arms the trigger, beside the run's own.
inline std::vector<std::string> internal_error_trigger_env(const std::string& path) {
  const char* asan = getenv("ASAN_OPTIONS");
  return {"LD_PRELOAD=" INTERNAL_ERROR_TRIGGER_LIBRARY, "INTERNAL_ERROR_TRIGGER=" + path,
          // The preloaded library comes before the sanitizer's run-time.
          std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") + "verify_asan_link_order=0"};
}
#endif
