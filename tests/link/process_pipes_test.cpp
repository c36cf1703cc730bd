// The real server's queues to its applications, started as a user starts it
// (a file-size limit set in its process alone): every message reaches a live
// application whole or is refused whole, no application that still reads is
// given up however slow or stopped it is, and the spool on disk follows the
// bytes still waiting. The applications are paced_reader, which reads late
// or slowly and tells what it read.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>

#include "scene/display_file.h"
#include "tests/link/link_fixture.h"
#include "tests/scene/display_file_text.h"
#include "tests/support/runner.h"

namespace {

using namespace std::chrono_literals;
using yarl::GLOBAL;
using yarl::make_ident;
namespace op = link_test::op;

using link_test::on_timer_tick;
using link_test::print;
using link_test::TIMER_0_COUNT;
using link_test::TIMER_0_PERIOD;
using yarl_test::op::CONCATENATE;
using yarl_test::op::EQ;
using yarl_test::op::LT;

constexpr uint8_t READ_DF = 78, SAVE_DF = 81, SAVE_DEFAULTS = 148;
constexpr long long MB = 1 << 20;
constexpr long long SEGMENT = 64 * MB;  // the server's spool files

std::string reader(std::initializer_list<std::string> words) {
  std::string command = PACED_READER;
  for (const std::string& w : words) command += " " + w;
  return command;
}


// What a reader given "-o path -s BYTES" kept, in its parts path.0, path.1, ...
constexpr const char* SPLIT = "4194304";
std::string parts_of(const std::string& path) {
  std::string all;
  for (int k = 0; std::filesystem::exists(path + "." + std::to_string(k)); ++k) all += read_file(path + "." + std::to_string(k));
  return all;
}
long long size_of_parts(const std::string& path) {
  long long all = 0;
  for (int k = 0; std::filesystem::exists(path + "." + std::to_string(k)); ++k) all += size_of(path + "." + std::to_string(k));
  return all;
}

// `text` made of `seed` doubled `doublings` times, into STRING variable v.
void make_string(yarl::Code& c, uint16_t v, const std::string& seed, int doublings) {
  c.push_string(seed).assign(GLOBAL, v);
  for (int i = 0; i < doublings; ++i) c.push_var(GLOBAL, v).push_var(GLOBAL, v).op(CONCATENATE).assign(GLOBAL, v);
}

// A program whose statement code first starts `reader` as application 0;
// the test adds more code to `c`, then `done` makes the initial code run it.
struct ReaderProgram {
  yarl::YarlProgram p = yarl::YarlProgram::standard();
  yarl::Code& c = p.code();
  yarl::Label main = c.label();
  explicit ReaderProgram(const std::string& reader) {
    uint16_t pid = integer("pid");
    c.bind(main);
    c.push_string(reader).push(0).op(op::START_PROCESS).assign(GLOBAL, pid);
  }
  uint16_t integer(const char* name) { return p.add(GLOBAL, make_ident(K_INTEGER), name); }
  // result := READ_DF of `file`.
  void read_df(const std::string& file, uint16_t result) {
    uint16_t stamp = integer(("stamp_" + std::to_string(c.offset())).c_str());
    uint16_t options = integer(("options_" + std::to_string(c.offset())).c_str());
    c.push_string(file).op(READ_DF).ref_long(GLOBAL, stamp).ref_long(GLOBAL, options).assign(GLOBAL, result);
  }
  // result := SAVE_DF into application 0.
  void save_df_into_reader(uint16_t result) { c.push(0).push(5).op(SAVE_DF).u8(K_INTEGER).assign(GLOBAL, result); }
  yarl::YarlProgram& done() {
    c.release();
    p.initial_code().jump(main);
    return p;
  }
};

// Writes the INTEGER variables, a line each, into a new file at `path`: the
// test reads them once the last line is there.
void write_numbers(yarl::YarlProgram& p, yarl::Code& c, const std::string& path, std::initializer_list<uint16_t> vars) {
  uint16_t handle = p.add(GLOBAL, make_ident(K_INTEGER), "handle_" + std::to_string(c.offset()));
  uint16_t status = p.add(GLOBAL, make_ident(K_INTEGER), "status_" + std::to_string(c.offset()));
  c.push_string(path).push(uint8_t('w')).op(op::OPEN).assign(GLOBAL, handle);
  for (uint16_t v : vars) {
    c.push_var(GLOBAL, handle).op(op::SET_STREAM);
    c.push_var(GLOBAL, v).op(op::WRITE).u8(K_INTEGER).op(op::CHECK_STREAM).assign(GLOBAL, status);
  }
  c.push_var(GLOBAL, handle).op(op::CLOSE);
}

// The lines of a file written by write_numbers, once all `n` are there.
std::vector<long long> numbers_of(const std::string& path, size_t n) {
  std::vector<long long> numbers;
  std::string text = read_file(path);
  for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    numbers.push_back(std::stoll(text.substr(at, end - at)));
  if (numbers.size() != n) numbers.clear();
  return numbers;
}

struct Served {
  RunResult result;
  bool stopped = false;
};

// Runs the program on an X server of its own until `done` holds (checked
// while it runs), then ends it; `limit` is its file-size limit (-1 none).
Served serve(yarl::YarlProgram& p, const TempDir& dir, long long limit, const std::function<bool(pid_t)>& done,
             std::vector<std::string> env = {}, double seconds = 60) {
  Served served;
  EXPECT_TRUE(p.write(dir.file("app.b")));
  RunOptions options;
  options.args = {"-e", "", "-m", "", "-u", dir.file("app.b")};
  env.push_back("HOME=" + dir.path());
  options.env = env;
  options.own_display = true;
  options.file_size_limit = limit;
  options.timeout_seconds = seconds + 20;
  options.while_running = [&](long server) {
    if (wait_until(std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds)),
                 [&] { return done(pid_t(server)); }))
      served.stopped = stop_program(server);
  };
  served.result = run_program(options);
  return served;
}

TEST(ProcessPipes, ADisplayFileCutByAFailedSaveIsNotSentAndTheNextArrivesWhole) {
  // Under a 10 MB file-size limit a 21 MB scene cannot be saved into the
  // reader; the small scene saved after it reaches the reader alone.
  TempDir dir;
  write_file(dir.file("big.df"), display_file::big_file(5, 300000));
  write_file(dir.file("small.df"), display_file::prelude(display_file::now()) + display_file::polyline_record() +
                                       display_file::end_record());
  ReaderProgram r(reader({"-o", dir.file("piped.df")}));
  uint16_t cut = r.integer("cut"), whole = r.integer("whole"), filed = r.integer("filed");
  r.read_df(dir.file("big.df"), cut);
  r.save_df_into_reader(cut);
  r.read_df(dir.file("small.df"), whole);
  r.save_df_into_reader(whole);
  r.c.push_string(dir.file("filed.df")).push(5).op(SAVE_DF).u8(K_STRING).assign(GLOBAL, filed);
  write_numbers(r.p, r.c, dir.file("results"), {cut, whole, filed});
  std::vector<long long> results;
  Served s = serve(r.done(), dir, 10 * MB, [&](pid_t) {
    results = numbers_of(dir.file("results"), 3);
    return !results.empty() && size_of(dir.file("piped.df")) >= size_of(dir.file("filed.df"));
  });
  ASSERT_TRUE(s.stopped) << "no results, or the reader's copy stayed short" << s.result.err;
  EXPECT_EQ(results, (std::vector<long long>{-2, 0, 0})) << s.result.err;
  std::string piped = read_file(dir.file("piped.df")), filed_copy = read_file(dir.file("filed.df"));
  EXPECT_EQ(piped.size(), filed_copy.size()) << "the reader got bytes of the cut file";
  EXPECT_EQ(piped.substr(0, 60), DF_HEADER);
  EXPECT_TRUE(display_file::after_prelude(piped) == display_file::after_prelude(filed_copy));
  EXPECT_EQ(piped.substr(piped.size() - 2), "0\n") << "the end record last";
}

TEST(ProcessPipes, ADisplayFileReachesTheReaderWholeWhenTmpdirIsMissing) {
  // The display file waits aside in a temporary: with $TMPDIR a folder that
  // does not exist, in /tmp.
  TempDir dir;
  write_file(dir.file("small.df"), display_file::prelude(display_file::now()) + display_file::polyline_record() +
                                       display_file::end_record());
  ReaderProgram r(reader({"-o", dir.file("piped.df")}));
  uint16_t read = r.integer("read"), piped = r.integer("piped"), filed = r.integer("filed");
  r.read_df(dir.file("small.df"), read);
  r.save_df_into_reader(piped);
  r.c.push_string(dir.file("filed.df")).push(5).op(SAVE_DF).u8(K_STRING).assign(GLOBAL, filed);
  write_numbers(r.p, r.c, dir.file("results"), {read, piped, filed});
  std::vector<long long> results;
  Served s = serve(
      r.done(), dir, -1,
      [&](pid_t) {
        results = numbers_of(dir.file("results"), 3);
        return !results.empty() && (results[1] != 0 || size_of(dir.file("piped.df")) >= size_of(dir.file("filed.df")));
      },
      {"TMPDIR=" + dir.file("missing")});
  ASSERT_TRUE(s.stopped) << "no results, or the reader's copy stayed short" << s.result.err;
  ASSERT_EQ(results, (std::vector<long long>{0, 0, 0})) << s.result.err;
  std::string piped_copy = read_file(dir.file("piped.df")), filed_copy = read_file(dir.file("filed.df"));
  EXPECT_EQ(piped_copy.size(), filed_copy.size());
  EXPECT_TRUE(display_file::after_prelude(piped_copy) == display_file::after_prelude(filed_copy));
  EXPECT_EQ(s.result.err.find("Error"), std::string::npos) << s.result.err;
}

TEST(ProcessPipes, TwoDisplayFilesForALateReaderWaitInSpoolsOfTheirOwnAndArriveWhole) {
  // Under a 30 MB file-size limit, two 21 MB scenes for a reader that starts
  // 3 s late: no spool is copied into another, so each fits.
  TempDir dir;
  write_file(dir.file("big.df"), display_file::big_file(5, 300000));
  ReaderProgram r(reader({"-d", "3000", "-s", SPLIT, "-o", dir.file("piped.df")}));
  uint16_t first = r.integer("first"), second = r.integer("second"), filed = r.integer("filed");
  r.read_df(dir.file("big.df"), first);
  r.save_df_into_reader(first);
  r.save_df_into_reader(second);
  r.c.push_string(dir.file("filed.df")).push(5).op(SAVE_DF).u8(K_STRING).assign(GLOBAL, filed);
  write_numbers(r.p, r.c, dir.file("results"), {first, second, filed});
  std::vector<long long> results;
  Served s = serve(r.done(), dir, 30 * MB, [&](pid_t) {
    if (results.empty()) results = numbers_of(dir.file("results"), 3);
    long long file = size_of(dir.file("filed.df"));
    return results.size() == 3 && file > 0 && size_of_parts(dir.file("piped.df")) >= (results[1] == 0 ? 2 : 1) * file;
  });
  ASSERT_TRUE(s.stopped) << "no results, or the reader's copy stayed short" << s.result.err;
  ASSERT_EQ(results[0], 0) << s.result.err;
  EXPECT_TRUE(results[1] == 0 || results[1] == -2) << results[1];
  EXPECT_EQ(results[2], 0);
  EXPECT_EQ(s.result.err.find("Warning"), std::string::npos) << s.result.err;
  EXPECT_EQ(s.result.err.find("Error"), std::string::npos) << s.result.err;
  std::string piped = parts_of(dir.file("piped.df")), filed_copy = read_file(dir.file("filed.df"));
  size_t one = filed_copy.size();
  ASSERT_EQ(piped.size(), (results[1] == 0 ? 2 : 1) * one) << "a file arrived in part";
  for (size_t at = 0; at < piped.size(); at += one) {
    std::string copy = piped.substr(at, one);
    EXPECT_EQ(copy.substr(0, 60), DF_HEADER);
    EXPECT_TRUE(display_file::after_prelude(copy) == display_file::after_prelude(filed_copy)) << "copy at " << at;
  }
}

// The sizes of the deleted files among the server's descriptors (its spool
// files); the first that lies outside `folder` is named in *elsewhere.
long long spool_on_disk(pid_t server, const std::string& folder, std::string* elsewhere) {
  long long total = 0;
  std::error_code e;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(server) + "/fd", e)) {
    std::string target = std::filesystem::read_symlink(entry.path(), e).string();
    const std::string deleted = " (deleted)";
    if (e || target.size() <= deleted.size() || target.compare(target.size() - deleted.size(), deleted.size(), deleted) != 0)
      continue;
    struct stat st;
    if (stat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    total += st.st_size;
    if (target.rfind(folder + "/", 0) != 0 && elsewhere->empty()) *elsewhere = target;
  }
  return total;
}

// The runner starts a program with its standard streams alone: a descriptor
// of the test process (CTest's log, deleted when another CTest run of the
// tree replaces it) would count as a spool file of the server's.
TEST(ProcessPipes, TheRunnerPassesNoDescriptorOfTheTestBeyondTheStandardStreams) {
  TempDir dir;
  int held = open(dir.file("held").c_str(), O_WRONLY | O_CREAT, 0600);  // without close-on-exec
  ASSERT_GE(held, 3);
  RunOptions options;
  options.program = "/bin/sh";
  options.args = {"-c", "test ! -e /proc/$$/fd/" + std::to_string(held)};
  RunResult r = run_program(options);
  close(held);
  EXPECT_EQ(r.exit_code, 0) << "descriptor " << held << " reached the program";
}

TEST(ProcessPipes, TheSpoolOnDiskFollowsTheBytesWaitingForAReaderThatLagsBehind) {
  // A steady stream of a megabyte per 100 ms of the timer's count for 30 s
  // (300 MB), read at 8 MB/s after a 3 s pause: the reader never catches up.
  // Before each report the program saves the count of reports sent with it
  // (a resource INTEGER), so that the test knows at most what was sent: a
  // tick late on a busy machine sends several.
  TempDir dir;
  std::string spools = dir.file("spools");
  ASSERT_TRUE(std::filesystem::create_directory(spools));
  ReaderProgram program(reader({"-d", "3000", "-r", "8388608", "-c", dir.file("count")}));
  yarl::Code& c = program.c;
  ident_info resource = make_ident(K_INTEGER);
  resource.word8 = IDENT_RESOURCE;
  uint16_t sent = program.p.add(GLOBAL, resource, "sent");
  uint16_t block = program.p.add(GLOBAL, make_ident(K_STRING), "block");
  uint16_t runs = program.integer("runs");
  constexpr int REPORTS = 300;
  make_string(c, block, std::string(32768, 'x'), 5);
  c.push(100).assign(GLOBAL, TIMER_0_PERIOD);
  on_timer_tick(c, runs, [&](yarl::Code& c) {
    yarl::Label more = c.label(), done = c.label();
    c.bind(more);
    c.push_var(GLOBAL, sent).push_var(GLOBAL, TIMER_0_COUNT).op(LT).u8(K_INTEGER).if_false(done);
    c.push_var(GLOBAL, sent).push(REPORTS).op(LT).u8(K_INTEGER).if_false(done);
    c.push_var(GLOBAL, sent).push(1).op(yarl_test::op::ADD_INTEGER).assign(GLOBAL, sent);
    c.push(2).op(SAVE_DEFAULTS);
    c.push(0).push_var(GLOBAL, block).push(K_STRING).op(op::REPORT_ASCII);
    c.jump(more);
    c.bind(done);
    c.release();
  });
  write_file(dir.file("local"), "");
  std::string local = dir.file("local");
  long long worst = LLONG_MIN, samples = 0, most_on_disk = 0;
  std::string elsewhere;
  std::string worst_at;
  RunOptions options;
  ASSERT_TRUE(program.done().write(dir.file("app.b")));
  options.args = {"-e", "", "-m", "", "-u", dir.file("app.b"), "-l", local};
  options.env = {"HOME=" + dir.path(), "TMPDIR=" + spools};
  options.own_display = true;
  options.timeout_seconds = 120;
  bool finished = false;
  options.while_running = [&](long server) {
    finished = wait_until(90s, [&] {
      // What was read at least, then the spool, then what was sent at most:
      // the bytes waiting when the spool was looked at, at most.
      long long read = std::max(number_in(dir.file("count")), 0LL);
      long long on_disk = spool_on_disk(pid_t(server), spools, &elsewhere);
      std::string text = read_file(local);
      long long reports = text.rfind("sent:\t", 0) == 0 ? std::stoll(text.substr(6)) : 0;
      long long waiting = reports * MB - read;
      long long excess = on_disk - (waiting + SEGMENT);
      ++samples;
      most_on_disk = std::max(most_on_disk, on_disk);
      if (excess > worst) {
        worst = excess;
        worst_at = std::to_string(on_disk) + " bytes on disk, " + std::to_string(reports) + " reports sent, " +
                   std::to_string(read) + " bytes read";
      }
      return read == REPORTS * MB;
    });
    stop_program(server);
  };
  RunResult r = run_program(options);
  ASSERT_TRUE(finished) << "the reader did not get all " << REPORTS << " MB: " << r.err;
  EXPECT_LE(worst, 0) << "the spool passed the bytes waiting plus a segment: " << worst_at;
  EXPECT_GT(most_on_disk, SEGMENT) << "the reader caught up: the spool never passed a segment";
  EXPECT_EQ(elsewhere, "") << "a spool file outside TMPDIR";
  EXPECT_EQ(r.err.find("Warning"), std::string::npos) << r.err;
  EXPECT_GT(samples, 100);
}

TEST(ProcessPipes, AReaderStoppedForEightSecondsGetsEveryByteInOrder) {
  // 2 MB of numbered reports go to a reader stopped for 8 s (a developer's
  // breakpoint); continued, it gets them all, and the report sent after.
  TempDir dir;
  ReaderProgram r(reader({"-p", dir.file("pid"), "-o", dir.file("got")}));
  yarl::Code& c = r.c;
  uint16_t runs = r.integer("runs"), handle = r.integer("handle"), phase = r.integer("phase"),
           number = r.integer("number");
  c.push(50).assign(GLOBAL, TIMER_0_PERIOD);
  // Phase 0 waits for the file "go", phase 1 for "again"; each found, the
  // reports go and the file "sent" or "all" is made.
  on_timer_tick(c, runs, [&](yarl::Code& c) {
    for (int k = 0; k < 2; ++k) {
      yarl::Label next = c.label(), send = c.label();
      c.push_var(GLOBAL, phase).push(k).op(EQ).u8(K_INTEGER).if_false(next);
      c.push_string(dir.file(k == 0 ? "go" : "again")).push(uint8_t('r')).op(op::OPEN).assign(GLOBAL, handle);
      c.push_var(GLOBAL, handle).push(0).op(LT).u8(K_INTEGER).if_false(send);
      c.release();
      c.bind(send);
      c.push_var(GLOBAL, handle).op(op::CLOSE);
      if (k == 0) {
        yarl::Label more = c.label(), done = c.label();
        c.push(0).assign(GLOBAL, number);
        c.bind(more);
        c.push_var(GLOBAL, number).push(300000).op(LT).u8(K_INTEGER).if_false(done);
        c.push(0).push_var(GLOBAL, number).push(K_INTEGER).push_string(" ").push(K_STRING).op(op::REPORT_ASCII);
        c.push_var(GLOBAL, number).push(1).op(yarl_test::op::ADD_INTEGER).assign(GLOBAL, number);
        c.jump(more);
        c.bind(done);
      } else {
        c.push(0).push_string("end").push(K_STRING).op(op::REPORT_ASCII);
      }
      link_test::make_file(r.p, c, dir.file(k == 0 ? "sent" : "all"));
      c.push(k + 1).assign(GLOBAL, phase);
      c.release();
      c.bind(next);
    }
    c.release();
  });
  std::string expected;
  for (int n = 0; n < 300000; ++n) expected += std::to_string(n) + " ";
  expected += "end";
  int step = 0;
  Served s = serve(r.done(), dir, -1, [&](pid_t) {
    pid_t app = pid_t(number_in(dir.file("pid")));
    switch (step) {
      case 0:  // the reader runs: stop it, then let the reports go
        if (app <= 0) return false;
        kill(app, SIGSTOP);
        write_file(dir.file("go"), "");
        step = 1;
        return false;
      case 1:
        if (!std::filesystem::exists(dir.file("sent"))) return false;
        // The stop itself is the case: held as long as a debugger's user would.
        std::this_thread::sleep_for(8s);
        kill(app, SIGCONT);
        write_file(dir.file("again"), "");
        step = 2;
        return false;
      default:
        return std::filesystem::exists(dir.file("all")) && size_of(dir.file("got")) >= (long long)expected.size();
    }
  });
  ASSERT_TRUE(s.stopped) << "the reader did not get every byte" << s.result.err;
  EXPECT_TRUE(read_file(dir.file("got")) == expected) << "bytes lost, changed or out of order";
  EXPECT_EQ(s.result.err.find("Warning"), std::string::npos) << s.result.err;
}

TEST(ProcessPipes, AReportTheSpoolCannotTakeIsLostAloneAndTheReaderKeepsItsSlot) {
  // Under an 8 MB file-size limit, 40 reports of a megabyte each for a reader
  // that starts 3 s late: 16 MB wait in memory, 8 MB in the spool, and the
  // reports past them are lost with a warning each. The timer then sends
  // "tick" at every run: lost too while the spool is full, taken once it drained.
  TempDir dir;
  ReaderProgram r(reader({"-d", "3000", "-s", SPLIT, "-o", dir.file("got")}));
  yarl::Code& c = r.c;
  uint16_t block = r.p.add(GLOBAL, make_ident(K_STRING), "block");
  uint16_t runs = r.integer("runs");
  for (int k = 0; k < 40; ++k) {
    make_string(c, block, std::string(32768, char('A' + k % 26)), 5);
    c.push(0).push_var(GLOBAL, block).push(K_STRING).op(op::REPORT_ASCII);
  }
  c.push(100).assign(GLOBAL, TIMER_0_PERIOD);
  on_timer_tick(c, runs, [&](yarl::Code& c) {
    c.push(0).push_string("tick").push(K_STRING).op(op::REPORT_ASCII);
    c.release();
  });
  Served s = serve(r.done(), dir, 8 * MB, [&](pid_t) {
    int last = 0;
    while (std::filesystem::exists(dir.file("got." + std::to_string(last + 1)))) ++last;
    std::string got = read_file(dir.file("got." + std::to_string(last)));
    return got.size() > 8 && got.compare(got.size() - 8, 8, "ticktick") == 0;
  });
  ASSERT_TRUE(s.stopped) << "no tick after the reports" << s.result.err;
  std::string got = parts_of(dir.file("got"));
  size_t taken = got.find("tick");
  ASSERT_EQ(taken % MB, 0u) << "a report arrived in part";
  size_t reports = taken / MB;
  EXPECT_GE(reports, 17u) << "none went to the spool";
  EXPECT_LT(reports, 40u) << "none was lost";
  for (size_t k = 0; k < reports; ++k)
    EXPECT_EQ(got.find_first_not_of(char('A' + k % 26), k * MB), std::min(size_t((k + 1) * MB), taken)) << "report " << k;
  EXPECT_EQ(got.find_first_not_of("tick", taken), std::string::npos);
  const std::string lost = "Warning: report to process 0 lost - File too large.\n";
  size_t warnings = 0;
  for (size_t at = s.result.err.find(lost); at != std::string::npos; at = s.result.err.find(lost, at + 1)) ++warnings;
  EXPECT_GE(warnings, 40 - reports) << s.result.err;
  EXPECT_EQ(s.result.err.find("inactive process"), std::string::npos) << s.result.err;
  EXPECT_EQ(s.result.err.find("given up"), std::string::npos) << s.result.err;
  EXPECT_EQ(s.result.err.find("spool of process"), std::string::npos) << s.result.err;
}

}  // namespace
