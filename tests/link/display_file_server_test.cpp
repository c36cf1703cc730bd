// The real server with display files: READ_DF of the empty name reads its
// standard input, and SAVE_DF into an application's input pipe gives the
// bytes a file save gives, however large, while an application that never
// reads keeps its slot with its bytes waiting.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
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
using link_test::TIMER_0_COUNT;
using link_test::TIMER_0_PERIOD;
using yarl_test::op::EQ;

using display_file::code;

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

TEST(DisplayFileServer, SaveDfOfFortyMegabytesReachesAReaderWholeWhileANonReaderKeepsItsSlotAndTimersTick) {
  // A scene read from a display file is saved into an application that
  // reads, into one that never reads (it waits for a file nobody makes) and
  // into a file. A 100 ms timer counts its runs; at each it prints them with
  // the timer's count (its periods since start-up), tries to start another
  // application in slot 1, which stays taken, at its second makes the file
  // "reading", which the reader waits for before it reads (so the timer runs
  // while the save's bytes wait, however fast the machine), and at its
  // sixtieth makes the file "ticked": well past the 5 s after which a server
  // that gave up slow readers would have freed slot 1.
  TempDir dir;
  write_file(dir.file("scene.df"), display_file::big_file(5, 600000));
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
  c.push_string(feed_command({"-w", dir.file("reading"), "-o", dir.file("piped.df")})).push(0);
  c.op(op::START_PROCESS).assign(GLOBAL, pid);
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
    yarl::Label not_second = c.label(), not_sixtieth = c.label();
    print(c, "runs", runs);
    print(c, "of periods", TIMER_0_COUNT);
    c.push_string(feed_command({})).push(1).op(op::START_PROCESS).assign(GLOBAL, restarted);
    print(c, "restarted", restarted);
    c.push_var(GLOBAL, runs).push(2).op(EQ).u8(K_INTEGER).if_false(not_second);
    link_test::make_file(p, c, dir.file("reading"));
    c.bind(not_second);
    c.push_var(GLOBAL, runs).push(60).op(EQ).u8(K_INTEGER).if_false(not_sixtieth);
    link_test::make_file(p, c, dir.file("ticked"));
    c.bind(not_sixtieth).release();
  });
  c.release();
  p.initial_code().jump(main);
  // The server goes on waiting; the test ends it once the reader has a copy
  // as long as the file and the timer ran sixty times (a minute and a half
  // at most: a server that stopped its timer or its writes hangs).
  std::atomic<bool> stopped = false;
  RunResult r = serve(p, dir, "", [&](long server) {
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(std::chrono::milliseconds(100))) {
      size_t filed_size = std::filesystem::exists(dir.file("filed.df")) ? std::filesystem::file_size(dir.file("filed.df")) : 0;
      size_t piped_size = std::filesystem::exists(dir.file("piped.df")) ? std::filesystem::file_size(dir.file("piped.df")) : 0;
      if (filed_size > 0 && piped_size >= filed_size && std::filesystem::exists(dir.file("ticked"))) {
        stopped = stop_program(server);
        write_file(dir.file("never"), "");  // the non-reader lets go of the server's standard error
        return;
      }
    }
  }, 120);
  EXPECT_FALSE(r.timed_out) << r.err;
  EXPECT_TRUE(stopped) << "the reader's copy stayed short or the timer did not run sixty times" << r.err;
  EXPECT_TRUE(std::filesystem::exists(dir.file("reading"))) << "the timer did not run twice while the bytes waited";
  EXPECT_NE(r.err.find("loaded 0\npiped 0\nstalled 0\nfiled 0\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("inactive process"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("given up"), std::string::npos) << r.err;
  // The test stops the server at any moment: a last line it cut short is not judged.
  for (size_t at = r.err.find("restarted "); at != std::string::npos && r.err.find('\n', at) != std::string::npos;
       at = r.err.find("restarted ", at + 1))
    EXPECT_EQ(r.err.compare(at, 12, "restarted 0\n"), 0) << "slot 1 was free again" << r.err;
  // The runs of the timer's code against the periods that passed: a busy
  // pass of the wait may merge periods into one run, but a run never comes
  // without a period.
  size_t last = r.err.rfind("runs ");
  ASSERT_NE(last, std::string::npos) << r.err;
  int last_runs = 0, periods = 0;
  ASSERT_EQ(sscanf(r.err.c_str() + last, "runs %d\nof periods %d", &last_runs, &periods), 2) << r.err;
  EXPECT_GE(last_runs, 60);
  EXPECT_LE(last_runs, periods) << "the timer ran more often than its period";
  std::string a = read_file(dir.file("piped.df")), b = read_file(dir.file("filed.df"));
  EXPECT_GT(b.size(), size_t(40) << 20);
  EXPECT_EQ(a.size(), b.size());
  EXPECT_EQ(a.substr(0, 60), DF_HEADER);
  EXPECT_TRUE(display_file::after_prelude(a) == display_file::after_prelude(b)) << "the piped copy differs from the saved file";
  EXPECT_EQ(a.substr(a.size() - 2), "0\n") << "the end record";
}

}  // namespace
