#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <ctime>
#include <string>

#include "tests/platform/posix_test_helpers.h"

namespace {

int received = 0;
void count_signal(int) { ++received; }

signal_handler installed(int system_signal) {
  struct sigaction sa {};
  sigaction(system_signal, nullptr, &sa);
  return sa.sa_handler;
}

// Restores one system signal's disposition at the end of a case.
class saved_disposition {
 public:
  explicit saved_disposition(int sig) : sig_(sig) { sigaction(sig, nullptr, &saved_); }
  ~saved_disposition() { sigaction(sig_, &saved_, nullptr); }

 private:
  int sig_;
  struct sigaction saved_ {};
};

TEST(Signals, PseudoAndSystemNumbersInstallHandlersOnTheirSignal) {
  struct {
    int number;
    int system;
  } cases[] = {
      {PSIG_ERROR_1, SIGBUS},   {PSIG_ERROR_2, SIGSYS},   {PSIG_IGNORED_1, SIGPIPE},
      {PSIG_IGNORED_2, SIGHUP}, {SIGTERM, SIGTERM},       {SIGUSR1, SIGUSR1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    saved_disposition restore(c.system);
    EXPECT_EQ(signal_wrapper(c.number, count_signal), c.number);
    EXPECT_EQ(installed(c.system), count_signal);
    EXPECT_EQ(signal_wrapper(c.number, SIGNAL_IGNORE), c.number);
    EXPECT_EQ(installed(c.system), SIG_IGN);
    EXPECT_EQ(signal_wrapper(c.number, SIGNAL_DEFAULT), c.number);
    EXPECT_EQ(installed(c.system), SIG_DFL);
  }
}

TEST(Signals, AlarmIsKeptOnlyAndNumbersWithoutSignalFail) {
  saved_disposition restore(SIGALRM);
  signal_handler before = installed(SIGALRM);
  EXPECT_EQ(signal_wrapper(PSIG_ALARM, count_signal), PSIG_ALARM);
  EXPECT_EQ(installed(SIGALRM), before);

  for (int number : {0, -3, NSIG, 9989, 9996, static_cast<int>(PSIG_KILL), SIGKILL}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(signal_wrapper(number, count_signal), -1);
  }
}

TEST(Signals, InstalledHandlerRunsAndSigpipeIsIgnoredAfterPreset) {
  saved_disposition restore_usr1(SIGUSR1);
  received = 0;
  ASSERT_EQ(signal_wrapper(SIGUSR1, count_signal), SIGUSR1);
  raise(SIGUSR1);
  EXPECT_EQ(received, 1);

  preset_posix_services();
  EXPECT_EQ(installed(SIGPIPE), SIG_IGN);
}

// The children's end as the second signal asks for it, written to a pipe:
// "T" for the termination signal, "K" for the kill signal.
int children_pipe = -1;
void note_children_signal(int sig) {
  char c = sig == SIGTERM ? 'T' : sig == PSIG_KILL ? 'K' : '?';
  (void)!write(children_pipe, &c, 1);
}

// A first SIGTERM or SIGINT is only recorded, for the server to act on; a
// second one ends the process at once, by that signal, after the termination
// and the kill signal to the children. Each pair runs in a child of its own,
// whose dispositions the case's process keeps apart from.
TEST(Signals, AFirstEndSignalIsRecordedAndASecondEndsAtOnceAfterTheChildren) {
  struct {
    int first, second;
    const char* cause;
  } cases[] = {
      {SIGTERM, SIGTERM, "SIGTERM received"},
      {SIGTERM, SIGINT, "SIGTERM received"},
      {SIGINT, SIGTERM, "SIGINT received"},
      {SIGINT, SIGINT, "SIGINT received"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.first)) + ", then " + strsignal(c.second));
    int noted[2];
    ASSERT_EQ(pipe(noted), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(noted[0]);
      children_pipe = noted[1];
      record_end_signals(note_children_signal);
      if (end_signal_received() != nullptr) _exit(10);
      raise(c.first);
      const char* cause = end_signal_received();
      if (cause == nullptr || strcmp(cause, c.cause) != 0) _exit(11);
      raise(c.second);
      _exit(12);
    }
    close(noted[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status)
                                     << " (10: a signal before any, 11: the first not recorded, 12: the second not ending)";
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), c.second);
    }
    char signalled[4] = {};
    EXPECT_EQ(read(noted[0], signalled, sizeof signalled), 2);
    EXPECT_STREQ(signalled, "TK") << "the children were not ended first";
    close(noted[0]);
  }
}

TEST(Clocks, TicksAreMonotonicHundredthsOfASecond) {
  // The ticks that pass are held between the hundredths of the steady clock
  // read just inside and just outside the two reads of ticks(), so the unit
  // is checked however long the sleep takes on a busy machine.
  using std::chrono::steady_clock;
  auto hundredths = [](steady_clock::duration d) { return std::chrono::duration<double>(d).count() * 100; };
  steady_clock::time_point outer_from = steady_clock::now();
  int64_t before = ticks();
  steady_clock::time_point inner_from = steady_clock::now();
  int64_t last = before;
  for (int i = 0; i < 100000; ++i) {
    int64_t now = ticks();
    ASSERT_GE(now, last) << "the ticks went back";
    last = now;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  steady_clock::time_point inner_to = steady_clock::now();
  int64_t passed = ticks() - before;
  steady_clock::time_point outer_to = steady_clock::now();
  EXPECT_GE(passed, last - before);
  EXPECT_GE(passed, 24) << "the sleep was 250 ms";
  EXPECT_GE(passed + 1, hundredths(inner_to - inner_from)) << "fewer ticks than hundredths of a second passed";
  EXPECT_LE(passed - 1, hundredths(outer_to - outer_from)) << "more ticks than hundredths of a second passed";
}

int64_t cpu_clock_ticks() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<int64_t>(t.tv_sec) * 100 + t.tv_nsec / 10000000;
}

TEST(Clocks, ProcessTicksFollowTheProcessorTimeSpent) {
  cpu_ticks before = process_cpu_ticks();
  int64_t clock_before = cpu_clock_ticks();
  volatile uint64_t sink = 0;
  while (cpu_clock_ticks() - clock_before < 30)
    for (int i = 0; i < 100000; ++i) sink = sink + 1;
  cpu_ticks after = process_cpu_ticks();
  int64_t spent = cpu_clock_ticks() - clock_before;
  int64_t counted = (after.user - before.user) + (after.system - before.system);
  EXPECT_NEAR(static_cast<double>(counted), static_cast<double>(spent), 3.0);
  EXPECT_GE(after.user - before.user, 20);
}

}  // namespace
