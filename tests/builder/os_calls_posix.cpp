/*
 * POSIX test helpers that set or clear environment variables and run a write callback under a
 * lowered file size limit, restoring the previous limit afterwards.
 */
#include "tests/builder/os_calls.h"

#include "platform/posix_services.h"

#include <sys/resource.h>

#include <cstdlib>

void set_env(const std::string& name, const std::string& value) { setenv(name.c_str(), value.c_str(), 1); }
void unset_env(const std::string& name) { unsetenv(name.c_str()); }

void with_file_size_limit(long bytes, const std::function<void()>& write) {
  preset_posix_services();  // as the server starts: SIGXFSZ ignored
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  // Only the soft limit drops; keeping the old hard limit lets the later restore raise it again.
  rlimit small{rlim_t(bytes), old.rlim_max};
  setrlimit(RLIMIT_FSIZE, &small);
  write();
  setrlimit(RLIMIT_FSIZE, &old);
}
