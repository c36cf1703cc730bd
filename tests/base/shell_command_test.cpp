// The shell command when its spawn fails: -1, and the spawn's own error in
// errno (the builder shows strerror(errno) to the user).
#include "base/shell_command.h"

#include <gtest/gtest.h>
#include <spawn.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// One exec argument may hold at most 32 pages (MAX_ARG_STRLEN).
const std::string TOO_LONG_FOR_EXEC(256 * 1024, ':');

void no_process_left() {
  // Root passes the process limit: drop to nobody first.
  if (geteuid() == 0 && setuid(65534) != 0) _exit(200);
  rlimit none = {0, 0};
  if (setrlimit(RLIMIT_NPROC, &none) != 0) _exit(201);
}

void no_memory_left() {
  // Every mapping fails from here on, the spawn's stack first.
  rlimit none = {0, 0};
  if (setrlimit(RLIMIT_AS, &none) != 0) _exit(201);
}

void children_reaped_unasked() {
  // The C library's own wait for its failed child then finds none, and
  // leaves ECHILD in errno.
  if (signal(SIGCHLD, SIG_IGN) == SIG_ERR) _exit(201);
}

struct SpawnFailure {
  const char* name;
  void (*set_up)();  // in the forked child only; nullptr for none
  const std::string& command;
  int error;
};

const SpawnFailure FAILURES[] = {
    {"exec refuses the command", nullptr, TOO_LONG_FOR_EXEC, E2BIG},
    {"exec refuses it, children reaped unasked", children_reaped_unasked, TOO_LONG_FOR_EXEC, E2BIG},
    {"no process left", no_process_left, "true", EAGAIN},
    {"no memory left", no_memory_left, "true", ENOMEM},
};

// Exit statuses of the child beyond an errno value.
constexpr int COMMAND_RAN = 255, NO_SUCH_FAILURE_HERE = 254;

// Each row is checked where the spawn really fails that way: an emulator
// (qemu-user, which runs the arm64 tests) may take an exec argument past the
// kernel's limit, or map memory past the process's limit.
TEST(ShellCommand, FailedSpawnLeavesItsErrorInErrno) {
  int checked = 0;
  for (const SpawnFailure& failure : FAILURES) {
    SCOPED_TRACE(failure.name);
    // The child allocates nothing: under the memory limit nothing could be.
    const char* command = failure.command.c_str();
    pid_t child = fork();
    ASSERT_GE(child, 0) << strerror(errno);
    if (child == 0) {
      if (failure.set_up != nullptr) failure.set_up();
      char* const argv[] = {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"), const_cast<char*>(command),
                            nullptr};
      pid_t spawned = 0;
      if (posix_spawn(&spawned, "/bin/sh", nullptr, nullptr, argv, environ) != failure.error) _exit(NO_SUCH_FAILURE_HERE);
      errno = EDOM;  // stale: the call must replace it
      int result = run_shell_command(command);
      _exit(result == -1 ? errno : COMMAND_RAN);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child) << strerror(errno);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    int error = WEXITSTATUS(status);
    if (error == NO_SUCH_FAILURE_HERE) continue;
    ++checked;
    EXPECT_EQ(error, failure.error) << "errno " << error << " (" << strerror(error) << "), expected "
                                    << strerror(failure.error) << "; 255: the command ran, 200/201: set-up failed";
  }
  if (checked == 0) GTEST_SKIP() << "no spawn here fails in any of these ways";
}

}  // namespace
