/*
 * Tests the platform layer's child-process calls. forkexec splits a command line into words,
 * starts it with the given descriptors as its standard input and output, and is expected to close
 * those descriptors in the parent. end_process signals or probes a process by id, process_alive
 * probes it, and write_all writes through interruptions. Pipes are read only after begin_read,
 * using select_one and read_pipe, and every child that starts is waited for with wait_gone so that
 * no zombie is left. ExecFailures puts a temporary folder holding two unrunnable files at the
 * front of PATH.
 */
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "tests/platform/posix_test_helpers.h"

namespace {

class ChildProcesses : public testing::Test {
 protected:
  // Every test of this file, ExecFailures included, runs preset_posix_services before its body.
  void SetUp() override { preset_posix_services(); }
};

TEST_F(ChildProcesses, CatEchoesThroughBothPipesThenEndsAndIsReaped) {
  test_pipe to_child;
  test_pipe from_child;
  // Each give_ call hands one pipe end to the child; the two EXPECT_FALSE checks below require
  // forkexec to have closed both in the parent.
  int child_in = to_child.give_read();
  int child_out = from_child.give_write();
  pid_t pid = forkexec("cat", child_in, child_out);
  ASSERT_GT(pid, 0);
  // A successful start is expected to leave errno at 0.
  EXPECT_EQ(errno, 0);
  EXPECT_FALSE(is_open(child_in));
  EXPECT_FALSE(is_open(child_out));

  // The buffer of 8195 bytes is larger than the 8193 bytes each read asks for.
  begin_read(from_child.read, 8193);
  ASSERT_EQ(write_all(to_child.write, "hello\n", 6), 6);
  std::string echoed;
  char buffer[8195];
  auto start = std::chrono::steady_clock::now();
  // The echo may come in pieces, so reads are gathered until six bytes have arrived; each wait is
  // 100 ms, and the whole loop gives up after 60 s.
  while (echoed.size() < 6 && elapsed_ms(start) < 60000) {
    if (!select_one(from_child.read, 100)) continue;
    int got = read_pipe(from_child.read, buffer, 8193);
    ASSERT_GT(got, 0);
    echoed.append(buffer, static_cast<size_t>(got));
  }
  EXPECT_EQ(echoed, "hello\n");
  EXPECT_TRUE(process_alive(pid));

  to_child.close_write();  // cat sees end of file and exits
  EXPECT_TRUE(select_one(from_child.read, 5000));
  // End of file is seen only because the parent holds no write end of from_child; a copy of
  // child_out left open would keep these reads waiting.
  EXPECT_EQ(read_pipe(from_child.read, buffer, 8193), 0);
  // A second read after end of file still gives 0.
  EXPECT_EQ(read_pipe(from_child.read, buffer, 8193), 0);
  EXPECT_TRUE(wait_gone(pid));
  // After the child has been reaped, waitpid with WNOHANG gives -1 and ECHILD; an unreaped child
  // would give its id or 0 instead.
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1) << "left a zombie";
  EXPECT_EQ(errno, ECHILD);
}

TEST_F(ChildProcesses, CommandLineIsSplitIntoWordsWithQuoting) {
  struct {
    const char* command;
    const char* output;
  } cases[] = {
      {"printf [%s] a 'b c' \"d e\"", "[a][b c][d e]"},
      {R"(printf [%s] "a\"b" 'x"y' "c:\dir" 'it\s')", R"([a"b][x"y][c:\dir][it\s])"},
      {"printf [%s] ab\"cd ef\"gh", "[abcd efgh]"},
      {"printf [%s] '' x", "[][x]"},
      {"  printf\t[%s]   a\\ b  ", "[a b]"},
      {"printf [%s] 'unterminated quote", "[unterminated quote]"},
  };
  for (const auto& c : cases) EXPECT_EQ(output_of(c.command), c.output) << c.command;
}

TEST_F(ChildProcesses, NegativeDescriptorsGiveTheChildNullStreams) {
  // With input from a null stream, cat sees end of file at once and prints nothing.
  EXPECT_EQ(output_of("cat"), "");
  // The output of printf is thrown away, and the child still ends and is reaped.
  pid_t pid = forkexec("printf lost", -1, -1);
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(wait_gone(pid));
}

// Names the descriptors open in the process from /proc/<pid>/fd, skipping "." and "..". The set is
// empty when that folder cannot be opened, for instance once the process is gone.
std::set<std::string> open_descriptors(pid_t pid) {
  std::set<std::string> names;
  std::string path = "/proc/" + std::to_string(pid) + "/fd";
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return names;
  while (dirent* entry = readdir(dir))
    if (entry->d_name[0] != '.') names.insert(entry->d_name);
  closedir(dir);
  return names;
}

// Parses the hexadecimal mask that follows "SigIgn:" or "SigBlk:" in /proc/<pid>/status. A missing
// field records a failure and returns all ones, so any check for 0 fails too.
uint64_t status_mask(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1), nullptr, 16);
  ADD_FAILURE() << "no " << field;
  return ~0ull;
}

TEST_F(ChildProcesses, ChildHasItsOwnSessionDefaultSignalsAndOnlyStandardDescriptors) {
  // The signal is ignored in the parent only around forkexec, so a SigIgn of 0 in the child shows
  // that forkexec put the ignored signal back to its default.
  ASSERT_EQ(signal_wrapper(PSIG_IGNORED_2, SIGNAL_IGNORE), PSIG_IGNORED_2);
  test_pipe unrelated;  // the server's other pipes must not reach the child
  test_pipe to_child;
  test_pipe from_child;
  pid_t pid = forkexec("cat", to_child.give_read(), from_child.give_write());
  signal_wrapper(PSIG_IGNORED_2, SIGNAL_DEFAULT);
  ASSERT_GT(pid, 0);
  // Once cat has echoed, its start-up (which opens files of its own) is over.
  ASSERT_EQ(write_all(to_child.write, "x", 1), 1);
  begin_read(from_child.read, 8193);
  char echo[8195];
  ASSERT_TRUE(select_one(from_child.read, 5000));
  ASSERT_EQ(read_pipe(from_child.read, echo, 8193), 1);

  // The child is expected to lead a session of its own.
  EXPECT_EQ(getsid(pid), pid);
  // The unrelated pipe is open in the parent, yet only descriptors 0, 1 and 2 may reach cat.
  EXPECT_EQ(open_descriptors(pid), (std::set<std::string>{"0", "1", "2"}));
  EXPECT_EQ(status_mask(pid, "SigIgn"), 0u) << "SIGPIPE and SIGHUP must not stay ignored";
  EXPECT_EQ(status_mask(pid, "SigBlk"), 0u);

  to_child.close_write();
  EXPECT_TRUE(wait_gone(pid));
}

class ExecFailures : public ChildProcesses {
 protected:
  void SetUp() override {
    ChildProcesses::SetUp();
    // mkdtemp rewrites the XXXXXX of dir_ in place; the 24-character template and its terminator
    // fit the 32 bytes.
    ASSERT_NE(mkdtemp(dir_), nullptr);
    write_file("plain", 0644);
    write_file("script", 0755);
    const char* path = getenv("PATH");
    saved_path_ = path != nullptr ? path : "";
    // With the folder first in PATH, the bare names "plain" and "script" resolve to the files
    // written above.
    setenv("PATH", (std::string(dir_) + ":" + saved_path_).c_str(), 1);
  }
  void TearDown() override {
    // A PATH that was unset before comes back as an empty PATH.
    setenv("PATH", saved_path_.c_str(), 1);
    unlink((std::string(dir_) + "/plain").c_str());
    unlink((std::string(dir_) + "/script").c_str());
    rmdir(dir_);
  }
  // Text without "#!": a shell would run it, exec refuses it.
  void write_file(const char* name, mode_t mode) {
    std::string path = std::string(dir_) + "/" + name;
    std::ofstream(path) << "echo should-not-run\n";
    chmod(path.c_str(), mode);
  }

  char dir_[32] = "/tmp/qob-platform-XXXXXX";
  std::string saved_path_;
};

TEST_F(ExecFailures, SetErrnoPrintTheMessageCloseDescriptorsAndReapTheChild) {
  std::string dir = dir_;
  struct {
    std::string command;
    int error;
  } cases[] = {
      {"/nonexistent/qob-program arg", ENOENT},
      {"qob-no-such-program", ENOENT},
      {"", ENOENT},
      {"   ", ENOENT},
      {dir + "/plain", EACCES},
      {"plain", EACCES},
      {dir + "/script one", ENOEXEC},
      {"script", ENOEXEC},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    test_pipe in;
    test_pipe out;
    int child_in = in.give_read();
    int child_out = out.give_write();
    stderr_capture captured;
    pid_t pid = forkexec(c.command.c_str(), child_in, child_out);
    // errno is copied at once, before the checks and the capture's finish can change it.
    int error = errno;
    EXPECT_FALSE(is_open(child_in));
    EXPECT_FALSE(is_open(child_out));
    std::string message = captured.finish();

    EXPECT_EQ(pid, -1);
    EXPECT_EQ(error, c.error);
    // The child's failure is reported on stderr as the command line, then the strerror text, each
    // on a line of its own.
    EXPECT_EQ(message, c.command + "\n" + strerror(c.error) + "\n");
    // waitpid(-1, ...) gives -1 only when the test process has no child left, so the failed child
    // must already have been reaped.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a failed child was not reaped";
  }
}

TEST_F(ChildProcesses, WriteToChildThatClosedItsInputFailsWithEpipe) {
  test_pipe to_child;
  pid_t pid = forkexec("true", to_child.give_read(), -1);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(wait_gone(pid));
  // true exits without reading, so the pipe has no reader left. The test sees -1 with EPIPE only
  // if SIGPIPE does not end the process.
  EXPECT_EQ(write_all(to_child.write, "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
}

int interruptions = 0;
void count_interruption(int) { ++interruptions; }

TEST_F(ChildProcesses, WriteAllSurvivesInterruptionsAndShortWrites) {
  test_pipe to_child;
  test_pipe from_child;
  // The child sleeps 0.3 s before wc starts reading, so the pipe fills and write_all is
  // interrupted by the timer while it waits; wc -c then reports every byte it received.
  pid_t pid = forkexec("sh -c 'sleep 0.3; exec wc -c'", to_child.give_read(),
                       from_child.give_write());
  ASSERT_GT(pid, 0);
  struct sigaction sa {};
  sa.sa_handler = count_interruption;  // no SA_RESTART: writes end early
  sigemptyset(&sa.sa_mask);
  sigaction(SIGALRM, &sa, nullptr);
  // The first alarm comes after 2 ms, and one follows every 2 ms after that.
  itimerval every_2ms{{0, 2000}, {0, 2000}};
  setitimer(ITIMER_REAL, &every_2ms, nullptr);

  // 4 << 20 is 4194304 bytes, far more than a pipe holds, so write_all must make many partial
  // writes.
  std::string data(4 << 20, 'q');
  ssize_t written = write_all(to_child.write, data.data(), data.size());

  itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
  // The default action comes back only after the timer is off.
  signal(SIGALRM, SIG_DFL);
  EXPECT_EQ(written, static_cast<ssize_t>(data.size()));
  EXPECT_GT(interruptions, 0);
  to_child.close_write();
  begin_read(from_child.read, 8193);
  EXPECT_EQ(read_to_end(from_child.read), std::to_string(data.size()) + "\n");
  EXPECT_TRUE(wait_gone(pid));
}

TEST_F(ChildProcesses, TerminationEndsAChildAndTheGoneChildIsNotSignalled) {
  pid_t pid = forkexec("sleep 30", -1, -1);
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(process_alive(pid));
  // Signal 0 only probes; SIGTERM then ends sleep.
  EXPECT_EQ(end_process(pid, 0), 0);
  EXPECT_EQ(end_process(pid, SIGTERM), 0);
  EXPECT_TRUE(wait_gone(pid));
  // Once the child has been reaped, its id is no longer signalled, neither by probe nor by
  // SIGTERM.
  EXPECT_EQ(end_process(pid, 0), -1);
  EXPECT_EQ(end_process(pid, SIGTERM), -1);
}

TEST_F(ChildProcesses, PseudoKillEndsAChildThatIgnoresTermination) {
  test_pipe from_child;
  pid_t pid = forkexec("sh -c \"trap '' TERM; echo ready; while :; do sleep 0.05; done\"", -1,
                       from_child.give_write());
  ASSERT_GT(pid, 0);
  begin_read(from_child.read, 8193);
  char buffer[8195];
  ASSERT_TRUE(select_one(from_child.read, 5000));
  ASSERT_GT(read_pipe(from_child.read, buffer, 8193), 0);  // the trap is set

  EXPECT_EQ(end_process(pid, SIGTERM), 0);
  // SIGTERM is trapped, so the child is expected to be still alive after 300 ms.
  EXPECT_FALSE(wait_gone(pid, 300));
  EXPECT_EQ(end_process(pid, PSIG_KILL), 0);
  EXPECT_TRUE(wait_gone(pid));
}

int urgent_signals = 0;
void count_urgent(int) { ++urgent_signals; }

TEST_F(ChildProcesses, NonPositiveProcessIdsAreNeverSignalled) {
  // SIGURG is harmless to every process should one be signalled by mistake.
  ASSERT_EQ(signal_wrapper(SIGURG, count_urgent), SIGURG);
  for (pid_t pid : {0, -1, -getpgrp()}) {
    SCOPED_TRACE(pid);
    // For kill, 0, -1 and a negated group id would address a whole group or every process;
    // end_process is expected to refuse each with -1, and process_alive to report false.
    EXPECT_EQ(end_process(pid, SIGURG), -1);
    EXPECT_EQ(end_process(pid, 0), -1);
    EXPECT_FALSE(process_alive(pid));
  }
  // The pause gives a wrongly sent SIGURG time to arrive before the count is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(urgent_signals, 0);
  signal_wrapper(SIGURG, SIGNAL_DEFAULT);
}

TEST_F(ChildProcesses, ProcessThatIsNotAChildIsProbedBySignal) {
  // The test process is not its own child, yet both the probe and signal 0 succeed for it.
  EXPECT_TRUE(process_alive(getpid()));
  EXPECT_EQ(end_process(getpid(), 0), 0);
}

}  // namespace
