// Start-up time: from the exec of `qob` on a program of one window with one
// button to the first MapNotify of a top-level window, against `wish8.6`
// showing one button. An X client of the bench's own watches the root window
// (SubstructureNotify); subject and anchor alternate, median of the pairs.
// A second line times a minimal GL program the same way: the floor that
// loading the GL driver before the first window sets; a third times the
// server against that floor. A second argument names another server binary;
// a third, a server to time the first against, alternated: to the first
// window, and to the exit on a bad option, which the libraries the server
// loads before its main function dominate.
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/paired.h"
#include "tests/support/runner.h"
#include "tests/support/yarl_writer.h"

extern char** environ;

namespace {

Display* watcher = nullptr;
double last_processor_seconds;  // of the last run's child, user and system

// Starts `args` with its output to /dev/null, and with `quiet` its error
// output too, at *start; 0 when it did not start.
pid_t spawn(const std::vector<std::string>& args, bool quiet, std::chrono::steady_clock::time_point* start) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (quiet) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  *start = std::chrono::steady_clock::now();
  int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed != 0 ? 0 : pid;
}

// Seconds from the spawn of `args` to the first window mapped on the root;
// negative when it did not start or nothing was mapped within 20 s.
double time_to_first_map(const std::vector<std::string>& args) {
  XSync(watcher, True);  // events of earlier runs are dropped
  std::chrono::steady_clock::time_point start;
  pid_t pid = spawn(args, false, &start);
  if (pid == 0) return -1;
  double seconds = -1;
  while (seconds < 0 && paired::seconds_since(start) < 20) {
    if (XPending(watcher) == 0) {
      pollfd p = {ConnectionNumber(watcher), POLLIN, 0};
      poll(&p, 1, 100);
      continue;
    }
    XEvent event;
    XNextEvent(watcher, &event);
    if (event.type == MapNotify && event.xmap.event == DefaultRootWindow(watcher)) seconds = paired::seconds_since(start);
  }
  kill(pid, SIGKILL);
  rusage usage{};
  wait4(pid, nullptr, 0, &usage);
  last_processor_seconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  return seconds;
}

// Seconds from the spawn of `args` to its exit; negative when it did not start.
double time_to_exit(const std::vector<std::string>& args) {
  std::chrono::steady_clock::time_point start;
  pid_t pid = spawn(args, true, &start);
  if (pid == 0) return -1;
  waitpid(pid, nullptr, 0);
  return paired::seconds_since(start);
}

}  // namespace

int main(int argc, char** argv) {
  int pairs = argc > 1 ? atoi(argv[1]) : 7;
  watcher = XOpenDisplay(nullptr);
  if (watcher == nullptr) {
    fprintf(stderr, "startup_bench: no X display\n");
    return 1;
  }
  XSelectInput(watcher, DefaultRootWindow(watcher), SubstructureNotifyMask);
  TempDir dir;
  if (!yarl::one_button_program().write(dir.file("one.b"))) return 1;
  write_file(dir.file("one.tcl"), "button .b -text Go\npack .b\n");
  std::vector<std::string> qob = {argc > 2 ? argv[2] : QOB_PROGRAM, "-e", "", "-m", "", "-u", dir.file("one.b")};
  std::vector<std::string> wish = {"/usr/bin/wish8.6", dir.file("one.tcl")};
  // One run of each first, so both start from warm file caches.
  time_to_first_map(qob);
  time_to_first_map(wish);
  paired::Result r = paired::measure(pairs, [&] { return time_to_first_map(qob); },
                                     [&] { return time_to_first_map(wish); }, {1, "start"});
  paired::report("start-up: exec to first MapNotify", r, "wish8.6, one button", 1.0);
  // What any program pays that needs GL before its first window shows.
  std::vector<std::string> minimal_gl = {MINIMAL_GL_PROGRAM};
  time_to_first_map(minimal_gl);
  paired::Result floor = paired::measure(pairs, [&] { return time_to_first_map(minimal_gl); },
                                         [&] { return time_to_first_map(wish); }, {1, "start"});
  paired::report("  floor: a minimal GL program, one window", floor, "wish8.6, one button");
  paired::Result over_floor = paired::measure(pairs, [&] { return time_to_first_map(qob); },
                                              [&] { return time_to_first_map(minimal_gl); }, {1, "start"});
  paired::report("start-up against the floor", over_floor, "the minimal GL program", 1.15);
  if (argc > 3) {
    std::vector<std::string> other = qob;
    other[0] = argv[3];
    time_to_first_map(other);
    paired::Result against = paired::measure(pairs, [&] { return time_to_first_map(qob); },
                                             [&] { return time_to_first_map(other); }, {1, "start"});
    paired::report("start-up against the other server", against, argv[3]);
    printf("  difference of the medians: %+.2f ms\n", (against.subject - against.anchor) * 1000);
    // The server's processor time to its first window: steadier on a busy machine.
    auto processor_time = [](const std::vector<std::string>& args) {
      return time_to_first_map(args) < 0 ? -1.0 : last_processor_seconds;
    };
    paired::Result cpu = paired::measure(pairs, [&] { return processor_time(qob); },
                                         [&] { return processor_time(other); }, {1, "start"});
    paired::report("  its processor time", cpu, argv[3]);
    printf("  difference of the medians: %+.2f ms\n", (cpu.subject - cpu.anchor) * 1000);
    std::vector<std::string> bad_option = {qob[0], "-Z"}, other_bad_option = {argv[3], "-Z"};
    paired::Result to_exit = paired::measure(10 * pairs, [&] { return time_to_exit(bad_option); },
                                             [&] { return time_to_exit(other_bad_option); }, {1, "start"});
    paired::report("exit on a bad option against the other", to_exit, argv[3]);
    printf("  difference of the medians: %+.2f ms\n", (to_exit.subject - to_exit.anchor) * 1000);
  }
  XCloseDisplay(watcher);
  return 0;
}
