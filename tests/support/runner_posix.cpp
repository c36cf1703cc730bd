// The POSIX half of the runner: fork and exec, the output read with poll.
#include "tests/support/runner.h"

#include "tests/support/own_x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#ifndef QOB_PROGRAM
// The program run when RunOptions::program is empty. execve searches no PATH, so a bare name
// resolves against the working directory the child has after its chdir.
#define QOB_PROGRAM "qob"
#endif

RunResult run_program(const RunOptions& options) {
  RunResult result;
  int in[2], out[2], err[2];
  // All pipe ends are close-on-exec. The dup2 copies on 0 to 2 lose that flag, so only the
  // standard streams survive the exec. When a pipe cannot be made, the default result comes back
  // with exit_code -1.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return result;
  std::string program = options.program.empty() ? QOB_PROGRAM : options.program;

  std::vector<std::string> words{program};
  words.insert(words.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv, envp;
  // argv and envp point into words and env, which stay alive in the child until execve.
  for (auto& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env = options.env;
  std::optional<OwnXServer> x;
  if (options.own_display) {
    x.emplace();
    // An X server without a display name ends the run at once with the default result.
    if (x->name().empty()) return result;
    env.push_back("DISPLAY=" + x->name());
  }
  // The display and GL settings of the test run reach the server, unless given.
  for (const char* name : {"DISPLAY", "XAUTHORITY", "LIBGL_ALWAYS_SOFTWARE", "PATH", "HOME", "LSAN_OPTIONS"}) {
    std::string prefix = std::string(name) + "=";
    bool given = false;
    // An entry counts as given when it starts with NAME=, so a DISPLAY from own_display or
    // options.env wins over the test's own.
    for (const std::string& e : env) given = given || e.rfind(prefix, 0) == 0;
    if (const char* v = getenv(name); v != nullptr && !given) env.push_back(prefix + v);
  }
  for (auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    // As a user's shell starts it: every signal at its default, none blocked,
    // whatever the test process set for itself.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    // Calls for signals that cannot be changed simply fail, and the loop goes on.
    for (int s = 1; s < NSIG; ++s) sigaction(s, &plain, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (options.file_size_limit >= 0) {
      rlimit limit{rlim_t(options.file_size_limit), rlim_t(options.file_size_limit)};
      // 126 marks a failure to set up the child and 127 a failed execve, as shells use them.
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // Its standard streams alone, as a shell gives them: no descriptor the
    // test process holds without close-on-exec (CTest's open log among them).
    close_range(3, ~0U, 0);
    if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(126);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // Ignored, so writing input to a program that has closed its standard input returns an error
  // instead of killing the test process.
  signal(SIGPIPE, SIG_IGN);
  std::thread watcher;
  // The watcher is given the pid only when fork succeeded.
  if (pid > 0 && options.while_running) watcher = std::thread(options.while_running, long(pid));
  size_t written = 0;
  if (options.input.empty()) {
    close(in[1]);
    in[1] = -1;
  }

  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(options.timeout_seconds);
  bool out_open = true, err_open = true;
  // Runs until both output pipes reach end of file and the input has been written fully or
  // dropped. poll skips descriptors that are set to -1.
  while (out_open || err_open || in[1] >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // After a kill on timeout, waitpid below reaps the program, so signal reads SIGKILL and
    // exit_code stays -1.
    if (left.count() <= 0) {
      result.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    pollfd fds[3] = {{out_open ? out[0] : -1, POLLIN, 0}, {err_open ? err[0] : -1, POLLIN, 0}, {in[1], POLLOUT, 0}};
    // A failed poll, such as one interrupted by a signal, is retried with a freshly computed
    // remaining time.
    if (poll(fds, 3, int(left.count())) < 0) continue;
    char buffer[4096];
    for (int i = 0; i < 2; ++i) {
      // revents also reports POLLHUP and POLLERR. read then returns 0 or -1 and that stream is
      // marked closed.
      if (fds[i].revents == 0) continue;
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buffer, size_t(n));
      } else {
        (i == 0 ? out_open : err_open) = false;
      }
    }
    if (in[1] >= 0 && fds[2].revents != 0) {
      ssize_t n = write(in[1], options.input.data() + written, options.input.size() - written);
      if (n > 0) written += size_t(n);
      // A failed write, as when the program closed its input, or the last byte closes the pipe,
      // which gives the program end of file.
      if (n <= 0 || written == options.input.size()) {
        close(in[1]);
        in[1] = -1;
      }
    }
  }
  if (in[1] >= 0) close(in[1]);
  close(out[0]);
  close(err[0]);
  int status = 0;
  // Blocks until the program has ended, even after a timeout kill. The watcher is joined only
  // after this.
  waitpid(pid, &status, 0);
  if (watcher.joinable()) watcher.join();
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

bool stop_program(long pid) { return kill(pid_t(pid), SIGKILL) == 0; }

bool has_ended(long pid) {
  std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  size_t state = stat.rfind(") ");
  // The state letter follows the last ") ", since the command name in parentheses may itself hold
  // spaces or parentheses. An empty read, as for a process that is gone, counts as ended.
  return state == std::string::npos || stat.compare(state + 2, 1, "Z") == 0;
}
