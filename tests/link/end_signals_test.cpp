// The real server ended from outside while two applications that never read
// have their input full and a save of the defaults is under way: by SIGTERM,
// by SIGINT and by the loss of its X server. It ends as its exit does: both
// applications gone within SECONDS_TO_END, the cause on standard error, status 1, and
// no temporary of the save left.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "runtime/tables.h"
#include "tests/link/link_fixture.h"
#include "tests/support/own_x_server.h"
#include "tests/support/runner.h"

namespace {

using namespace std::chrono_literals;
using yarl::GLOBAL;
using yarl::make_ident;
namespace op = link_test::op;

using link_test::on_timer_tick;
using link_test::TIMER_0_PERIOD;
using yarl_test::op::CONCATENATE;
using yarl_test::op::EQ;

constexpr uint8_t SAVE_DEFAULTS = 148;
// The end comes after the save under way and waits up to a second for the
// applications before it signals them: 2.5 to 2.8 s alone, past 3 s on a
// machine busy with the whole test run, more with the address sanitizer. An
// application left running would still be there after the 10 s the case waits.
#ifdef __SANITIZE_ADDRESS__
constexpr double SECONDS_TO_END = 9;
#else
constexpr double SECONDS_TO_END = 6;
#endif

// Two applications that write their process ids and never read, each sent
// 3.2 MB; then at every tick of a 100 ms timer the local defaults are saved,
// with a resource string of 25 MB changed at the first.
yarl::YarlProgram busy_program(const TempDir& dir) {
  yarl::YarlProgram p = yarl::YarlProgram::standard();
  ident_info text = make_ident(K_STRING);
  text.word8 = IDENT_RESOURCE;
  uint16_t big = p.add(GLOBAL, text, "big");
  uint16_t runs = p.add(GLOBAL, make_ident(K_INTEGER), "runs");
  uint16_t pid = p.add(GLOBAL, make_ident(K_INTEGER), "pid");
  yarl::Code& c = p.code();
  yarl::Label main = c.label();
  c.bind(main);
  c.push_string(std::string(50000, 'x')).assign(GLOBAL, big);
  for (int i = 0; i < 6; ++i) c.push_var(GLOBAL, big).push_var(GLOBAL, big).op(CONCATENATE).assign(GLOBAL, big);
  for (int n = 0; n < 2; ++n) {
    std::string app = dir.file("app" + std::to_string(n));
    c.push_string("sh -c 'echo $$ > " + app + ".pid; exec sleep 600'").push(n).op(op::START_PROCESS).assign(GLOBAL, pid);
    c.push(n).push_var(GLOBAL, big).push(K_STRING).op(op::REPORT_ASCII);
  }
  c.push(100).assign(GLOBAL, TIMER_0_PERIOD);
  on_timer_tick(c, runs, [&](yarl::Code& c) {
    yarl::Label grown = c.label();
    c.push_var(GLOBAL, runs).push(1).op(EQ).u8(K_INTEGER).if_false(grown);
    for (int i = 0; i < 3; ++i) c.push_var(GLOBAL, big).push_var(GLOBAL, big).op(CONCATENATE).assign(GLOBAL, big);
    c.bind(grown);
    c.push(2).op(SAVE_DEFAULTS);
    c.release();
  });
  c.release();
  p.initial_code().jump(main);
  return p;
}

bool temporary_of_save(const std::string& folder) {
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().filename().string().rfind(".local.", 0) == 0) return true;
  return false;
}

pid_t pid_in(const std::string& path) {
  std::string text = read_file(path);
  return text.empty() ? 0 : pid_t(std::stol(text));
}

struct Ending {
  const char* name;
  int signal;           // 0: the X server is stopped
  const char* message;  // the cause on standard error
};

const Ending endings[] = {
    {"SIGTERM", SIGTERM, "qob terminated - SIGTERM received.\n"},
    {"SIGINT", SIGINT, "qob terminated - SIGINT received.\n"},
    {"lost X server", 0, "qob terminated - X server connection lost.\n"},
};

TEST(EndSignals, TheServerEndsItsApplicationsAndItsSaveAsItsExitDoes) {
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.name);
    TempDir dir;
    OwnXServer x;
    ASSERT_FALSE(x.name().empty()) << "Xvfb did not start";
    ASSERT_TRUE(busy_program(dir).write(dir.file("app.b")));
    write_file(dir.file("local"), "big:\told\n");
    RunOptions options;
    options.args = {"-e", "", "-m", "", "-u", dir.file("app.b"), "-l", dir.file("local")};
    options.env = {"DISPLAY=" + x.name(), "HOME=" + dir.path()};
    options.timeout_seconds = 60;
    std::string trouble;
    double seconds_to_end = -1;
    options.while_running = [&](long server) {
      auto until = std::chrono::steady_clock::now() + 40s;
      pid_t apps[2] = {0, 0};
      while ((apps[0] == 0 || apps[1] == 0 || !temporary_of_save(dir.path())) &&
             std::chrono::steady_clock::now() < until) {
        apps[0] = pid_in(dir.file("app0.pid"));
        apps[1] = pid_in(dir.file("app1.pid"));
        std::this_thread::sleep_for(1ms);
      }
      if (apps[0] == 0 || apps[1] == 0 || !temporary_of_save(dir.path())) {
        trouble = "no save under way with both applications running";
        stop_program(server);
        return;
      }
      auto sent = std::chrono::steady_clock::now();
      if (ending.signal != 0)
        kill(pid_t(server), ending.signal);
      else
        x.stop();
      while (std::chrono::steady_clock::now() < sent + 10s && (kill(apps[0], 0) == 0 || kill(apps[1], 0) == 0))
        std::this_thread::sleep_for(10ms);
      seconds_to_end = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
      for (pid_t app : apps) kill(app, SIGKILL);
    };
    RunResult r = run_program(options);
    ASSERT_EQ(trouble, "") << r.err;
    EXPECT_GE(seconds_to_end, 0);
    EXPECT_LT(seconds_to_end, SECONDS_TO_END) << "both applications gone\n" << r.err;
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find(ending.message), std::string::npos) << r.err;
    EXPECT_FALSE(temporary_of_save(dir.path())) << "the save's temporary is left";
  }
}

}  // namespace
