// Signals and clocks over the C runtime and Win32.
#include <cerrno>
#include <csignal>

#include "tests/platform/win/win_test_helpers.h"

namespace {

int received = 0;
void count_signal(int) { ++received; }

TEST(WinSignals, RuntimeSignalsAndTheErrorPseudoSignalInstallHandlers) {
  for (int sig : {SIGSEGV, SIGFPE, SIGILL, int(PSIG_ERROR_1)}) {
    EXPECT_EQ(signal_wrapper(sig, count_signal), sig) << sig;
    EXPECT_EQ(signal_wrapper(sig, SIGNAL_DEFAULT), sig) << sig;
  }
  received = 0;
  ASSERT_EQ(signal_wrapper(SIGFPE, count_signal), SIGFPE);
  raise(SIGFPE);
  EXPECT_EQ(received, 1);
  signal_wrapper(SIGFPE, SIGNAL_DEFAULT);
}

TEST(WinSignals, NumbersWithoutASignalNeverReachTheRuntimeNorSetErrno) {
  for (int sig : {int(PSIG_ERROR_2), int(PSIG_KILL), int(PSIG_IGNORED_1), int(PSIG_IGNORED_2), 13, 1, 0, 9999}) {
    errno = 0;
    EXPECT_EQ(signal_wrapper(sig, SIGNAL_IGNORE), -1) << sig;
    EXPECT_EQ(errno, 0) << sig;
  }
  errno = 0;
  EXPECT_EQ(signal_wrapper(PSIG_ALARM, count_signal), PSIG_ALARM);
  EXPECT_EQ(errno, 0);
}

TEST(WinClocks, TicksAreMonotonicHundredthsOfASecond) {
  // The ticks that pass are held between the hundredths of the steady clock
  // read just inside and just outside the two reads of ticks(), so the unit
  // is checked however long the sleep takes on a busy machine; the system's
  // tick count steps by up to 16 ms, two ticks either way.
  using std::chrono::steady_clock;
  auto hundredths = [](steady_clock::duration d) { return std::chrono::duration<double>(d).count() * 100; };
  steady_clock::time_point outer_from = steady_clock::now();
  int64_t start = ticks();
  steady_clock::time_point inner_from = steady_clock::now();
  int64_t last = start;
  for (int i = 0; i < 100000; ++i) {
    int64_t now = ticks();
    ASSERT_GE(now, last) << "the ticks went back";
    last = now;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  steady_clock::time_point inner_to = steady_clock::now();
  int64_t spent = ticks() - start;
  steady_clock::time_point outer_to = steady_clock::now();
  EXPECT_GE(spent, last - start);
  EXPECT_GE(spent, 18) << "the sleep was 200 ms";
  EXPECT_GE(spent + 2, hundredths(inner_to - inner_from)) << "fewer ticks than hundredths of a second passed";
  EXPECT_LE(spent - 2, hundredths(outer_to - outer_from)) << "more ticks than hundredths of a second passed";
}

// This thread's processor time in ticks of 1/100 s, the system's own count.
int64_t thread_cpu_ticks() {
  FILETIME created, ended, kernel, user;
  GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user);
  auto ticks_of = [](const FILETIME& t) { return int64_t((uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 100000); };
  return ticks_of(kernel) + ticks_of(user);
}

TEST(WinClocks, ProcessTicksFollowTheProcessorTimeSpent) {
  // Spins until this thread has spent a quarter second, however loaded the machine.
  cpu_ticks before = process_cpu_ticks();
  int64_t thread_before = thread_cpu_ticks();
  auto start = std::chrono::steady_clock::now();
  volatile double x = 1;
  while (thread_cpu_ticks() - thread_before < 25 && elapsed_ms(start) < 20000) x = x * 1.0000001 + 1e-9;
  cpu_ticks after = process_cpu_ticks();
  int64_t spent = thread_cpu_ticks() - thread_before;
  int64_t counted = after.user + after.system - before.user - before.system;
  ASSERT_GE(spent, 25);
  EXPECT_GE(counted, spent - 2);
  EXPECT_LE(counted, spent + 50);
}

}  // namespace
