#include "base/shell_command.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32

// No signal disposition reaches a child here.
int run_shell_command(const char* command) { return system(command); }

#else
#include <signal.h>
#include <sys/wait.h>

int default_signals_on_spawn(posix_spawnattr_t* attributes, short more_flags) {
  // Every bit set: sigfillset leaves out the C library's own two signals,
  // which the spawn would otherwise hand to the program as ignored.
  sigset_t all, none;
  memset(&all, 0xFF, sizeof all);
  sigemptyset(&none);
  int failed = posix_spawnattr_setflags(attributes, short(POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | more_flags));
  if (failed == 0) failed = posix_spawnattr_setsigdefault(attributes, &all);
  if (failed == 0) failed = posix_spawnattr_setsigmask(attributes, &none);
  return failed;
}

int run_shell_command(const char* command) {
  posix_spawnattr_t attributes;
  int failed = posix_spawnattr_init(&attributes);
  if (failed != 0) {
    errno = failed;
    return -1;
  }
  char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(command), nullptr};
  pid_t pid = -1;
  failed = default_signals_on_spawn(&attributes);
  if (failed == 0) failed = posix_spawn(&pid, "/bin/sh", nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) {
    errno = failed;
    return -1;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return status;
}

#endif
