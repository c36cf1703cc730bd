// The real server with display files: READ_DF of the empty name reads its
// standard input, and SAVE_DF into an application's input pipe gives the
// bytes a file save gives, however large, while an application that never
// reads is given up.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <thread>

#include "scene/display_file.h"
#include "tests/link/link_fixture.h"
#include "tests/scene/display_file_text.h"
#include "tests/support/feed_app.h"
#include "tests/support/runner.h"

namespace {

using yarl::GLOBAL;
using yarl::make_ident;
namespace op = link_test::op;

constexpr uint8_t READ_DF = 78, SAVE_DF = 81;
using link_test::on_timer_tick;
using link_test::print;
using link_test::TIMER_0_PERIOD;
using yarl_test::op::EQ;

using display_file::code;
using display_file::floats;

// A display file of `shells` facet shells of `points` points each, one strip
// through them all, their coordinates random steps of up to four code groups.
std::string big_display_file(int shells, int32_t points) {
  uint32_t now = display_file::now();
  std::string file = display_file::prelude(now, 0, int32_t(now));
  std::mt19937 random(11);
  std::uniform_int_distribution<int32_t> step(-0x3FFFF, 0x3FFFF);
  for (int k = 0; k < shells; ++k) {
    file += code(DF_GEOMSHELL) + code(1) + code(1) + floats({1e-6f}) + code(points);
    for (int32_t i = 0; i < 3 * points; ++i) file += code(step(random));
    file += code(0) + code(0) + code(0) + code(points + 2) + code(1) + code(points);
    for (int32_t i = 0; i < points; ++i) file += code(i);
    file += code(1) + code(1) + floats({0, 0, 1, 1, 0}) + "\n";
  }
  return file + code(DF_END) + "\n";
}


// Prints "name value\n" of an INTEGER variable on standard error.

RunResult serve(yarl::YarlProgram& p, const TempDir& dir, const std::string& input = "",
                const std::function<void(long pid)>& while_running = nullptr, double timeout_seconds = 30) {
  EXPECT_TRUE(p.write(dir.file("app.b")));
  RunOptions options;
  options.args = {"-e", "", "-m", "", "-u", dir.file("app.b")};
  options.timeout_seconds = timeout_seconds;
  options.own_display = true;
  options.input = input;
  options.while_running = while_running;
  return run_program(options);
}

TEST(DisplayFileServer, ReadDfOfTheEmptyNameReadsStandardInput) {
  uint32_t now = display_file::now();
  std::string file = display_file::prelude(now, 0, int32_t(77 ^ now), 0x20);
  file += code(DF_POLYLINE) + code(6);
  for (int32_t v : {0, 0, 0, 0, 1073741824, -30, 0, 0, 0, 0, 0, 0}) file += code(v);
  file += code(3) + code(1) + code(0) + "\n" + code(0) + "\n";
  TempDir dir;
  yarl::YarlProgram p = yarl::YarlProgram::standard();
  uint16_t result = p.add(GLOBAL, make_ident(K_INTEGER), "result");
  uint16_t stamp = p.add(GLOBAL, make_ident(K_INTEGER), "stamp");
  uint16_t options = p.add(GLOBAL, make_ident(K_INTEGER), "options");
  yarl::Code& c = p.initial_code();
  c.push_string("").op(READ_DF).ref_long(GLOBAL, stamp).ref_long(GLOBAL, options).assign(GLOBAL, result);
  print(c, "result", result);
  print(c, "stamp", stamp);
  print(c, "options", options);
  c.push_string("").op(READ_DF).ref_long(GLOBAL, stamp).ref_long(GLOBAL, options).assign(GLOBAL, result);
  print(c, "again", result);
  c.exit_program(0);
  RunResult r = serve(p, dir, file);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("result 0\nstamp 77\noptions 32\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("again -2\n"), std::string::npos) << "standard input at its end" << r.err;
}

TEST(DisplayFileServer, SaveDfIntoAnApplicationGivesAFileSavesBytes) {
  TempDir dir;
  yarl::YarlProgram p = yarl::YarlProgram::standard();
  uint16_t pid = p.add(GLOBAL, make_ident(K_INTEGER), "pid");
  uint16_t piped = p.add(GLOBAL, make_ident(K_INTEGER), "piped");
  uint16_t filed = p.add(GLOBAL, make_ident(K_INTEGER), "filed");
  yarl::Code& c = p.initial_code();
  c.push_string(feed_command({"-o", dir.file("piped.df")})).push(0).op(op::START_PROCESS).assign(GLOBAL, pid);
  c.push(0).push(5).op(SAVE_DF).u8(K_INTEGER).assign(GLOBAL, piped);
  c.push_string(dir.file("filed.df")).push(5).op(SAVE_DF).u8(K_STRING).assign(GLOBAL, filed);
  print(c, "piped", piped);
  print(c, "filed", filed);
  // The server goes on waiting, so that the application writes what it got;
  // the test ends the server once the piped copy is as long as the filed one.
  std::atomic<bool> stopped = false;
  RunResult r = serve(p, dir, "", [&](long server) {
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(25);
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(std::chrono::milliseconds(100))) {
      size_t filed_size = read_file(dir.file("filed.df")).size();
      if (filed_size > 0 && read_file(dir.file("piped.df")).size() >= filed_size) {
        stopped = stop_program(server);
        return;
      }
    }
  });
  EXPECT_FALSE(r.timed_out) << r.err;
  EXPECT_TRUE(stopped) << "the server waits until it is stopped" << r.err;
#ifndef _WIN32
  EXPECT_EQ(r.signal, SIGKILL) << "the server waits until it is stopped" << r.err;
#endif
  EXPECT_NE(r.err.find("piped -1\nfiled -1\n"), std::string::npos) << "no visible segment" << r.err;
  std::string a = read_file(dir.file("piped.df")), b = read_file(dir.file("filed.df"));
  EXPECT_EQ(a.substr(0, 60), DF_HEADER);
  EXPECT_EQ(display_file::after_prelude(a), display_file::after_prelude(b));
  // The option bits, then the end record, as an empty scene reads back.
  ASSERT_GE(display_file::after_prelude(a).size(), 3u);
  EXPECT_EQ(display_file::after_prelude(a).substr(display_file::after_prelude(a).size() - 2), "0\n");
}

TEST(DisplayFileServer, SaveDfOfFortyMegabytesReachesAReaderWholeAndANonReaderIsGivenUpWhileTimersTick) {
  // A scene read from a display file is saved into an application that
  // reads, into one that never reads (it waits for a file nobody makes) and
  // into a file. A 100 ms timer counts its ticks; from the first tick at
  // which slot 1 is free again (a new application starts in it) it prints
  // the count.
  TempDir dir;
  write_file(dir.file("scene.df"), big_display_file(5, 600000));
  yarl::YarlProgram p = yarl::YarlProgram::standard();
  uint16_t pid = p.add(GLOBAL, make_ident(K_INTEGER), "pid");
  uint16_t stamp = p.add(GLOBAL, make_ident(K_INTEGER), "stamp");
  uint16_t options = p.add(GLOBAL, make_ident(K_INTEGER), "options");
  uint16_t loaded = p.add(GLOBAL, make_ident(K_INTEGER), "loaded");
  uint16_t piped = p.add(GLOBAL, make_ident(K_INTEGER), "piped");
  uint16_t stalled = p.add(GLOBAL, make_ident(K_INTEGER), "stalled");
  uint16_t filed = p.add(GLOBAL, make_ident(K_INTEGER), "filed");
  uint16_t runs = p.add(GLOBAL, make_ident(K_INTEGER), "runs");
  uint16_t restarted = p.add(GLOBAL, make_ident(K_INTEGER), "restarted");
  yarl::Code& c = p.code();  // statement code: it has labels
  yarl::Label main = c.label();
  c.bind(main);
  c.push_string(feed_command({"-o", dir.file("piped.df")})).push(0).op(op::START_PROCESS).assign(GLOBAL, pid);
  c.push_string(feed_command({"-w", dir.file("never")})).push(1).op(op::START_PROCESS).assign(GLOBAL, pid);
  c.push_string(dir.file("scene.df")).op(READ_DF).ref_long(GLOBAL, stamp).ref_long(GLOBAL, options);
  c.assign(GLOBAL, loaded);
  c.push(0).push(5).op(SAVE_DF).u8(K_INTEGER).assign(GLOBAL, piped);
  c.push(1).push(5).op(SAVE_DF).u8(K_INTEGER).assign(GLOBAL, stalled);
  c.push_string(dir.file("filed.df")).push(5).op(SAVE_DF).u8(K_STRING).assign(GLOBAL, filed);
  for (auto [name, variable] : {std::pair{"loaded", loaded}, {"piped", piped}, {"stalled", stalled}, {"filed", filed}})
    print(c, name, variable);
  c.push(100).assign(GLOBAL, TIMER_0_PERIOD);
  on_timer_tick(c, runs, [&](yarl::Code& c) {
    yarl::Label report = c.label(), done = c.label();
    c.push_var(GLOBAL, restarted).push(0).op(EQ).u8(K_INTEGER).if_false(done);
    c.push_string(feed_command({"-o", dir.file("second")})).push(1).op(op::START_PROCESS).assign(GLOBAL, restarted);
    c.push_var(GLOBAL, restarted).push(0).op(EQ).u8(K_INTEGER).if_false(report);
    c.jump(done);
    c.bind(report);
    print(c, "ticks before slot 1 was free", runs);
    c.bind(done).release();
  });
  c.release();
  p.initial_code().jump(main);
  // The server goes on waiting; the test ends it once the reader has a copy
  // as long as the file and slot 1 took a new application.
  std::atomic<bool> stopped = false;
  RunResult r = serve(p, dir, "", [&](long server) {
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(50);
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(std::chrono::milliseconds(100))) {
      size_t filed_size = std::filesystem::exists(dir.file("filed.df")) ? std::filesystem::file_size(dir.file("filed.df")) : 0;
      size_t piped_size = std::filesystem::exists(dir.file("piped.df")) ? std::filesystem::file_size(dir.file("piped.df")) : 0;
      if (filed_size > 0 && piped_size >= filed_size && std::filesystem::exists(dir.file("second"))) {
        stopped = stop_program(server);
        write_file(dir.file("never"), "");  // the non-reader lets go of the server's standard error
        return;
      }
    }
  }, 60);
  EXPECT_FALSE(r.timed_out) << r.err;
  EXPECT_TRUE(stopped) << "the reader's copy stayed short or slot 1 stayed taken" << r.err;
  EXPECT_NE(r.err.find("loaded 0\npiped 0\nstalled 0\nfiled 0\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Warning: write attempted to inactive process 1.\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("inactive process 0"), std::string::npos) << r.err;
  // Given up after 5 s without taking a byte: some 50 ticks of the timer.
  // Under wine a pass of the wait is slower and the Windows build retries a
  // full pipe every 10 ms, so the timer runs late there (9 to 15 ticks seen
  // under load), yet runs.
#ifdef _WIN32
  constexpr int LEAST_TICKS = 3;
#else
  constexpr int LEAST_TICKS = 25;
#endif
  size_t at = r.err.find("ticks before slot 1 was free ");
  ASSERT_NE(at, std::string::npos) << r.err;
  int ticks = atoi(r.err.c_str() + at + strlen("ticks before slot 1 was free "));
  EXPECT_GE(ticks, LEAST_TICKS) << "given up too early, or the timer stopped meanwhile";
  std::string a = read_file(dir.file("piped.df")), b = read_file(dir.file("filed.df"));
  EXPECT_GT(b.size(), size_t(40) << 20);
  EXPECT_EQ(a.size(), b.size());
  EXPECT_EQ(a.substr(0, 60), DF_HEADER);
  EXPECT_TRUE(display_file::after_prelude(a) == display_file::after_prelude(b)) << "the piped copy differs from the saved file";
  EXPECT_EQ(a.substr(a.size() - 2), "0\n") << "the end record";
}

}  // namespace
