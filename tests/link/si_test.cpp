// Process slots, pipes and the wait loop against real child processes.
#include "link/si.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "base/internal_error.h"
#include "runtime/predefined.h"
#include "runtime/user_interface.h"
#include "tests/link/link_fixture.h"
#include "tests/support/resident_memory.h"
#include "tests/support/runner.h"

namespace {

using link_test::Linked;

class SystemInterface : public Linked {
 protected:
  void SetUp() override { load(); }
};

bool reaped_or_gone(pid_t pid) {
  // No zombie is left: the pid is neither alive nor waiting to be reaped.
  return kill(pid, 0) != 0 && waitpid(pid, nullptr, WNOHANG) <= 0;
}

// Waits (up to a minute) until process pid has closed its standard input.
bool input_closed(int pid) {
  std::string input = "/proc/" + std::to_string(pid) + "/fd/0";
  return wait_until(std::chrono::minutes(1), [&] { return access(input.c_str(), F_OK) != 0; });
}

TEST_F(SystemInterface, EchoesThroughTheSlotPipes) {
  int pid = start_process(0, "cat");
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(get_process_active(0));
  EXPECT_EQ(get_current_process(), 0);
  write_to_process(0, "hello\n", 6);
  EXPECT_EQ(refill_bytes(6), "hello\n");
  EXPECT_EQ(hi.end[0], '\0');
}

TEST_F(SystemInterface, ProcessNumbersOutsideTheSlotsStartNothing) {
  for (int n : {-1, 22, 1000}) EXPECT_EQ(start_process(n, "true"), 0) << n;
  EXPECT_EQ(get_processes_active(), 0);
  for (unsigned long n : {21ul, 22ul, 0xFFFFFFFFul}) EXPECT_FALSE(get_process_active(n)) << n;
  EXPECT_EQ(open_process_stream(21), nullptr);
}

TEST_F(SystemInterface, SharedStdioProcessGetsNoSlot) {
  int first = start_process(21, "true");
  int second = start_process(21, "true");
  EXPECT_GT(first, 0);
  EXPECT_GT(second, 0);
  EXPECT_NE(first, second);
  EXPECT_EQ(get_processes_active(), 0);
  waitpid(first, nullptr, 0);
  waitpid(second, nullptr, 0);
}

TEST_F(SystemInterface, BusySlotStartsNothingUntilItsProcessEnded) {
  int pid = start_process(3, "cat");
  ASSERT_GT(pid, 0);
  EXPECT_EQ(start_process(3, "cat"), 0);
  EXPECT_TRUE(send_signal(pid, SIGTERM));
  while (send_signal(pid, 0)) usleep(1000);
  EXPECT_FALSE(get_process_active(3));  // the failed probe freed the slot
  EXPECT_TRUE(reaped_or_gone(pid));
  EXPECT_GT(start_process(3, "cat"), 0);
}

TEST_F(SystemInterface, FailedStartLeavesTheSlotFree) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(start_process(0, "/nonexistent/program"), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(get_process_active(0));
  EXPECT_EQ(get_current_process(), -1);
}

TEST_F(SystemInterface, EndedProcessIsReapedAndTheNextOneRead) {
  int first = start_process(0, "printf A");
  ASSERT_GT(first, 0);
  // Process 1 speaks only once process 0 has been reaped (a zombie still
  // answers kill -0), so B proves that the wait reaped it.
  std::string second = "sh -c 'i=0; while kill -0 " + std::to_string(first) +
                       " 2>/dev/null; do i=$((i+1)); [ $i -gt 1000 ] && { printf unreaped; exit; }; "
                       "sleep 0.01; done; printf B'";
  ASSERT_GT(start_process(1, second.c_str()), 0);
  std::string got = refill();
  EXPECT_EQ(got, "A");
  EXPECT_EQ(refill(), "B");
  EXPECT_FALSE(get_process_active(0));
  EXPECT_TRUE(reaped_or_gone(first));
}

TEST_F(SystemInterface, PipeAtEndOfFileIsNotWaitedOnWhileItsProcessRuns) {
  // Process 0 closes its output but lives on until the test ends: the wait
  // must not spin on it, so the idle tasks (here timer 0 with a 20 ms period)
  // keep running.
  ASSERT_GT(start_process(0, "sh -c 'exec 1>&-; exec sleep 60'"), 0);
  ASSERT_GT(start_process(1, "sh -c 'sleep 0.3; printf B'"), 0);
  put_predef(40, 20);
  EXPECT_EQ(refill(), "B");
  EXPECT_GT(get_predef(50), 5);
  EXPECT_TRUE(get_process_active(0));  // still running: kept for writing
  EXPECT_EQ(get_processes_active(), 2);
}

TEST_F(SystemInterface, WithoutSwitchingOnlyTheCurrentProcessIsRead) {
  ASSERT_GT(start_process(0, "sh -c 'sleep 0.3; printf A; sleep 5'"), 0);
  ASSERT_GT(start_process(1, "sh -c 'printf B; sleep 5'"), 0);
  ASSERT_EQ(get_current_process(), 0);
  set_process_switch(false);
  EXPECT_EQ(refill(), "A");
  set_process_switch(true);
  EXPECT_EQ(refill(), "B");
}

TEST_F(SystemInterface, ProcessEndingInsideACommandAbandonsIt) {
  ASSERT_GT(start_process(0, "sh -c 'sleep 0.2'"), 0);
  ASSERT_GT(start_process(1, "sh -c 'sleep 0.4; printf B'"), 0);
  set_process_switch(false);
  testing::internal::CaptureStderr();
  EXPECT_EQ(refill(), "<abandoned>");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Application error - process 0 ended inside a command"), std::string::npos) << err;
  EXPECT_EQ(hi.end, hi.start);
  EXPECT_EQ(refill(), "B");
}

TEST_F(SystemInterface, WriteToAChildThatClosedItsInputFreesTheSlot) {
  int pid = start_process(0, "sh -c 'exec 0<&-; sleep 2'");
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(input_closed(pid)) << "the child still holds its input";
  testing::internal::CaptureStderr();
  std::string big(200000, 'x');  // beyond the pipe's size
  write_to_process(0, big.data(), big.size());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Warning: write attempted to inactive process 0.\n");
  EXPECT_FALSE(get_process_active(0));
}

TEST_F(SystemInterface, LongWritesArriveWholeAsTheWaitDrainsThem) {
  ASSERT_GT(start_process(0, "cat"), 0);
  std::string big(300000, 0);
  for (size_t i = 0; i < big.size(); ++i) big[i] = char('a' + i % 26);
  // Beyond what the pipes hold: the rest waits for the wait loop, which
  // passes it on while it reads the echo.
  write_to_process(0, big.data(), big.size());
  write_to_process(0, "end", 3);
  EXPECT_EQ(refill_bytes(big.size() + 3), big + "end");
}

// Bytes whose order shows: each 4-byte group holds its own index.
std::string numbered(size_t groups) {
  std::string s(4 * groups, 0);
  for (uint32_t g = 0; g < groups; ++g) memcpy(&s[4 * g], &g, 4);
  return s;
}

// Set up with a small bound on the bytes waiting for a process, and code
// that counts the runs of timer 0.
class BoundedQueues : public Linked {
 protected:
  static constexpr int64_t BOUND = int64_t(4) << 20;
  uint16_t runs = 0;
  uint32_t registration = 0;

  void SetUp() override {
    runs = program.add(yarl::GLOBAL, yarl::make_ident(K_INTEGER), "runs");
    yarl::Code& c = program.code();
    registration = c.offset();
    link_test::on_timer_tick(c, runs, [](yarl::Code& c) { c.release(); });
    c.release();
    load({.memory = size_t(1) << 20, .segment = int64_t(1) << 20, .bound = BOUND});
  }
};

TEST_F(BoundedQueues, AChildThatWritesWithoutPauseAndNeverReadsIsGivenUpPastTheBound) {
  int pid = start_process(0, "yes");
  ASSERT_GT(pid, 0);
  start_code(registration);
  put_predef(40, 50);  // 50 ms
  std::string block(size_t(1) << 19, 'r');
  testing::internal::CaptureStderr();
  // Its output keeps every refill short; half a megabyte more waits for it
  // at every run of the timer.
  int32_t sent_at = 0;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (get_process_active(0) && std::chrono::steady_clock::now() < until) {
    refill();
    if (global(runs)->val.i == sent_at) continue;
    sent_at = global(runs)->val.i;
    write_to_process(0, block.data(), block.size());
  }
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(get_process_active(0)) << "still served after " << sent_at << " runs of the timer";
  EXPECT_NE(err.find("Warning: process 0 (pid " + std::to_string(pid) + ") given up - more than " +
                     std::to_string(BOUND) + " bytes wait for it.\n"),
            std::string::npos)
      << err;
  EXPECT_GE(sent_at, 8) << "given up before the bound";
}

// A message larger than the bound could never wait whole: it alone is
// refused, and the reader, which keeps up, keeps its slot and gets the next
// message whole.
TEST_F(BoundedQueues, AMessageLargerThanTheBoundIsRefusedAloneAndTheReaderKeepsItsSlot) {
  struct Row {
    const char* name;
    bool (*send)(int n, const std::string& bytes);
    const char* warning;  // what the refusal prints
  };
  const Row rows[] = {
      {"a report", [](int n, const std::string& bytes) { return write_to_process(uint8_t(n), bytes.data(), bytes.size()); },
       "Warning: report to process %d lost - File too large.\n"},
      {"a stream",
       [](int n, const std::string& bytes) {
         FILE* stream = open_process_stream(unsigned(n));
         if (stream == nullptr) return false;
         bool written = fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
         return fclose(stream) == 0 && written && send_process_stream(unsigned(n));
       },
       ""},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_GT(start_process(n, "cat"), 0);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(row.send(n, std::string(size_t(BOUND) + 1, 'x')));
    std::string err = testing::internal::GetCapturedStderr();
    char warning[100];
    snprintf(warning, sizeof warning, row.warning, n);
    EXPECT_EQ(err, warning);
    ASSERT_TRUE(get_process_active(unsigned(n))) << "the reader was given up";
    ASSERT_TRUE(row.send(n, "small"));
    EXPECT_EQ(refill_bytes(5), "small") << "bytes of the refused message arrived";
    ++n;
  }
}

// Every given-up process that still runs is ended with the others at the
// server's end; one too many for the list is ended at once, and says so.
TEST_F(SystemInterface, AGivenUpProcessTooManyIsKilledWithALine) {
  constexpr int MOST_GIVEN_UP = 64;
  std::vector<int> pids;
  testing::internal::CaptureStderr();
  for (int k = 0; k <= MOST_GIVEN_UP; ++k) {
    int pid = start_process(0, "sh -c 'exec 0<&-; exec sleep 60'");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(input_closed(pid)) << "the child still holds its input";
    EXPECT_FALSE(write_to_process(0, "x", 1));
    ASSERT_FALSE(get_process_active(0));
    pids.push_back(pid);
  }
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Warning: process 0 (pid " + std::to_string(pids.back()) + ") killed - 64 given-up processes still run.\n"),
            std::string::npos)
      << err;
  // Killed: a zombie until the wait loop reaps it.
  EXPECT_TRUE(wait_until(std::chrono::seconds(10), [&] {
    std::string stat = read_file("/proc/" + std::to_string(pids.back()) + "/stat");
    size_t state = stat.rfind(") ");
    return state == std::string::npos || stat.compare(state + 2, 1, "Z") == 0;
  }));
  EXPECT_EQ(kill(pids.front(), 0), 0) << "the first given up was ended";
}

// A fault while a child is being started is reported as any caught signal,
// not left to end the server without a word.
TEST(ChildStart, AFaultWhileAChildIsBeingStartedIsReportedAsACaughtSignal) {
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(err[1], 2);
    signal_wrapper(SIGSEGV, [](int sig) { internal_error(sig, nullptr); });
    // The command is read inside the start, where the end signals are held.
    start_process(0, reinterpret_cast<const char*>(uintptr_t(16)));
    _exit(99);
  }
  close(err[1]);
  std::string report;
  char buffer[4096];
  for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) report.append(buffer, size_t(n));
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  remove(("/tmp/qobs_dump_" + std::to_string(pid)).c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1)
      << (WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status)) : "") << "\n" << report;
  EXPECT_NE(report.find("3) System error signal caught: 11.\n"), std::string::npos) << report;
}

TEST_F(SystemInterface, AReaderThatStartsLateGetsBytesPastTheMemoryBoundInOrder) {
  // The child starts reading after 3 s; meanwhile 24 MB wait, the last 8 in
  // the spool, then a stream of 2 MB that follows them through the spool.
  ASSERT_GT(start_process(0, "sh -c 'sleep 3; exec cat'"), 0);
  std::string bytes = numbered(6 << 20);
  size_t resident = resident_bytes();
  for (size_t at = 0; at < bytes.size(); at += 1 << 20) write_to_process(0, bytes.data() + at, 1 << 20);
  // The memory queue holds 16 MB at most; the rest waits in the spool. The
  // address sanitizer keeps freed blocks resident in its quarantine.
#ifndef __SANITIZE_ADDRESS__
  EXPECT_LT(resident_bytes(), resident + (20u << 20));
#else
  (void)resident;
#endif
  FILE* stream = open_process_stream(0);
  ASSERT_NE(stream, nullptr);
  std::string streamed = numbered(1 << 19);
  ASSERT_EQ(fwrite(streamed.data(), 1, streamed.size(), stream), streamed.size());
  fclose(stream);
  EXPECT_TRUE(send_process_stream(0));
  write_to_process(0, "end", 3);
  testing::internal::CaptureStderr();
  std::string got = refill_bytes(bytes.size() + streamed.size() + 3);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(get_process_active(0));
  EXPECT_TRUE(got == bytes + streamed + "end") << "the bytes arrived out of order or changed";
}

TEST_F(SystemInterface, ProcessStreamBytesArriveAfterTheStreamIsSent) {
  ASSERT_GT(start_process(0, "cat"), 0);
  FILE* stream = open_process_stream(0);
  ASSERT_NE(stream, nullptr);
  std::string big(200000, 's');
  ASSERT_EQ(fwrite(big.data(), 1, big.size(), stream), big.size());
  fclose(stream);
  send_process_stream(0);  // more than a pipe holds: queued, not waited for
  write_to_process(0, "!", 1);
  EXPECT_EQ(refill_bytes(big.size() + 1), big + "!");
}

TEST_F(SystemInterface, KillAllEndsStubbornChildrenInRounds) {
  TempDir dir;
  std::string trapped = dir.file("trapped");
  int plain = start_process(0, "sleep 30");
  std::string stubborn_command = "sh -c \"trap '' TERM; : > '" + trapped + "'; while :; do sleep 0.05; done\"";
  int stubborn = start_process(1, stubborn_command.c_str());
  ASSERT_GT(plain, 0);
  ASSERT_GT(stubborn, 0);
  // The child writes the file once its trap is set.
  wait_until(std::chrono::minutes(1), [&] { return access(trapped.c_str(), F_OK) == 0; });
  ASSERT_EQ(access(trapped.c_str(), F_OK), 0) << "the child set no trap";
  testing::internal::CaptureStderr();
  kill_all_subprocesses();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Termination signal sent to process 0 pid " + std::to_string(plain)), std::string::npos) << err;
  EXPECT_NE(err.find("Kill signal sent to process 1 pid " + std::to_string(stubborn)), std::string::npos) << err;
  EXPECT_EQ(err.find("Kill signal sent to process 0"), std::string::npos) << err;
  EXPECT_EQ(get_processes_active(), 0);
  EXPECT_TRUE(reaped_or_gone(plain));
  EXPECT_TRUE(reaped_or_gone(stubborn));
}

TEST_F(SystemInterface, TimersCountTheirPeriodsOnlyWhenChanged) {
  ASSERT_GT(start_process(0, "sh -c 'sleep 0.25; printf x'"), 0);
  put_predef(40, 50);   // 50 ms
  put_predef(41, 0);    // idle
  put_predef(42, -5);   // idle
  put_predef(51, 77);
  put_predef(52, 77);
  EXPECT_EQ(refill(), "x");
  int32_t count = get_predef(50);
  EXPECT_GE(count, 4);
  EXPECT_EQ(get_predef(51), 77);
  EXPECT_EQ(get_predef(52), 77);
}

// The wait loop with a window shown, reading a child's lines.
class ShownWhileReading : public link_test::ShownProgram {
 protected:
  void SetUp() override {
    ShownProgram::SetUp();
    ASSERT_GT(start_process(0, "cat"), 0);
  }
  // X requests that one line's refills sent on the UI connection, the GL
  // drawing of the dialog windows included.
  unsigned long requests_of_refill(const char* line) {
    write_to_process(0, line, strlen(line));
    Display* d = AppContext->ui_display;
    unsigned long before = XNextRequest(d);
    EXPECT_EQ(refill_bytes(strlen(line)), line);
    return XNextRequest(d) - before;
  }
  // Handles every event the X server has sent so far.
  void settle() {
    XSync(AppContext->ui_display, False);
    while (process_events()) {
    }
  }
};

TEST_F(ShownWhileReading, RefillsSendTheXServerNothingUnlessAWindowChanged) {
  EXPECT_EQ(requests_of_refill("plain\n"), 0u) << "only the main window shown";
  display_internal_info("note", true);
  UIWindow* info = UIWindow::find_window(UIWindow::get_window(2L));
  ASSERT_NE(info, nullptr);
  info->set_origin(short(slot_x(screen_slot_)), short(slot_y(screen_slot_)));
  EXPECT_GT(requests_of_refill("shows the notice\n"), 0u);
  for (auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
       !info->mapped && std::chrono::steady_clock::now() < until;) {
    settle();
    usleep(2000);
  }
  ASSERT_TRUE(info->mapped);
  settle();
  for (const char* line : {"after the notice\n", "and again\n"})
    EXPECT_EQ(requests_of_refill(line), 0u) << "the information window shown, unchanged: " << line;
  display_internal_info("another note", true);
  EXPECT_GT(requests_of_refill("shows the new notice\n"), 0u);
}

}  // namespace
