// The real server ended from outside, started as a user starts it (every
// signal at its default), while two applications that never read have bytes
// queued for them and saves of 25 MB of defaults run back to back: by SIGTERM,
// by SIGINT and by the loss of its X server. It ends as its exit does: both
// applications gone within SECONDS_TO_END, the cause on standard error,
// status 1, the defaults file whole and no temporary of a save left.
//
// Each case waits on conditions it controls (files the program writes whole,
// the server's own state in /proc), never on catching a short-lived file.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>
#include <string>
#include <thread>

#include "runtime/tables.h"
#include "tests/link/link_fixture.h"
#include "tests/support/internal_error_trigger.h"
#include "tests/support/own_x_server.h"
#include "tests/support/runner.h"

namespace {

using namespace std::chrono_literals;
using yarl::GLOBAL;
using yarl::make_ident;
namespace op = link_test::op;

using link_test::make_file;
using link_test::on_timer_tick;
using link_test::TIMER_0_PERIOD;
using yarl_test::op::CONCATENATE;
using yarl_test::op::EQ;

constexpr uint8_t SAVE_DEFAULTS = 148, SAVE_IMAGE = 116;
// The end comes after the save under way and waits up to a second for the
// applications before it signals them: some 3 s alone, longer on a busy
// machine. The bound stands for an application left running, which would
// still be there after the minute the case waits.
constexpr double SECONDS_TO_END = 60;

constexpr size_t SEED = 50000;          // bytes of the literal the value is doubled from
constexpr size_t BIG = SEED << 9;       // 25.6 MB saved at every tick
const std::string OLD = "big:\told\n";  // the local defaults as the case writes them
std::string saved_defaults() { return "big:\t" + std::string(BIG, 'x') + "\n"; }

// The atomic save of <folder>/<name> writes ".<name>.<pid>.XXXXXX" beside it.
bool temporary_of(const std::string& folder, const std::string& name) {
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().filename().string().rfind("." + name + ".", 0) == 0) return true;
  return false;
}

pid_t pid_in(const std::string& path) { return pid_t(std::max(number_in(path), 0LL)); }

// Starts two applications that write their process ids and never read, and
// queues 3.2 MB for each.
void start_two_applications(yarl::YarlProgram& p, yarl::Code& c, const TempDir& dir) {
  uint16_t text = p.add(GLOBAL, make_ident(K_STRING), "text");
  uint16_t pid = p.add(GLOBAL, make_ident(K_INTEGER), "pid");
  c.push_string(std::string(SEED, 'x')).assign(GLOBAL, text);
  for (int i = 0; i < 6; ++i) c.push_var(GLOBAL, text).push_var(GLOBAL, text).op(CONCATENATE).assign(GLOBAL, text);
  for (int n = 0; n < 2; ++n) {
    std::string app = dir.file("app" + std::to_string(n));
    c.push_string("sh -c 'echo $$ > " + app + ".tmp; mv " + app + ".tmp " + app + ".pid; exec sleep 600'")
        .push(n)
        .op(op::START_PROCESS)
        .assign(GLOBAL, pid);
    c.push(n).push_var(GLOBAL, text).push(K_STRING).op(op::REPORT_ASCII);
  }
}

// The two applications, then a timer whose every tick saves the local
// defaults: the resource string "big" of BIG bytes, made at the first tick
// (start-up reads the resource files after the initial code, so a value the
// initial code gave would be replaced by the file's).
yarl::YarlProgram saving_program(const TempDir& dir) {
  yarl::YarlProgram p = yarl::YarlProgram::standard();
  ident_info text = make_ident(K_STRING);
  text.word8 = IDENT_RESOURCE;
  uint16_t big = p.add(GLOBAL, text, "big");
  uint16_t runs = p.add(GLOBAL, make_ident(K_INTEGER), "runs");
  yarl::Code& c = p.code();
  yarl::Label main = c.label();
  c.bind(main);
  start_two_applications(p, c, dir);
  c.push(10).assign(GLOBAL, TIMER_0_PERIOD);
  on_timer_tick(c, runs, [&](yarl::Code& c) {
    yarl::Label made = c.label();
    c.push_var(GLOBAL, runs).push(1).op(EQ).u8(K_INTEGER).if_false(made);
    c.push_string(std::string(SEED, 'x')).assign(GLOBAL, big);
    for (int i = 0; i < 9; ++i) c.push_var(GLOBAL, big).push_var(GLOBAL, big).op(CONCATENATE).assign(GLOBAL, big);
    c.bind(made);
    c.push(2).op(SAVE_DEFAULTS);
    c.release();
  });
  c.release();
  p.initial_code().jump(main);
  return p;
}

struct Ending {
  const char* name;
  std::function<void(pid_t server, OwnXServer& x)> send;
  const char* message;  // the cause on standard error
};

const Ending endings[] = {
    {"SIGTERM", [](pid_t server, OwnXServer&) { kill(server, SIGTERM); }, "qob terminated - SIGTERM received.\n"},
    {"SIGINT", [](pid_t server, OwnXServer&) { kill(server, SIGINT); }, "qob terminated - SIGINT received.\n"},
    {"lost X server", [](pid_t, OwnXServer& x) { x.stop(); }, "qob terminated - X server connection lost.\n"},
};

TEST(EndSignals, TheServerEndsItsApplicationsAndItsSaveAsItsExitDoes) {
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.name);
    TempDir dir;
    OwnXServer x;
    ASSERT_FALSE(x.name().empty()) << "Xvfb did not start";
    ASSERT_TRUE(saving_program(dir).write(dir.file("app.b")));
    std::string local = dir.file("local");
    write_file(local, OLD);
    RunOptions options;
    options.args = {"-e", "", "-m", "", "-u", dir.file("app.b"), "-l", local};
    options.env = {"DISPLAY=" + x.name(), "HOME=" + dir.path()};
    options.timeout_seconds = 180;
    std::string trouble;
    double seconds_to_end = -1;
    options.while_running = [&](long server) {
      pid_t apps[2] = {0, 0};
      // Both applications running and a first save of the new value whole:
      // from then on the server saves at every pass of its wait.
      bool saving = wait_until(40s, [&] {
        apps[0] = pid_in(dir.file("app0.pid"));
        apps[1] = pid_in(dir.file("app1.pid"));
        return apps[0] != 0 && apps[1] != 0 && size_of(local) == (long long)saved_defaults().size();
      });
      if (saving) {
        auto sent = std::chrono::steady_clock::now();
        ending.send(pid_t(server), x);
        wait_until(60s, [&] { return has_ended(apps[0]) && has_ended(apps[1]); });
        seconds_to_end = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
      } else {
        trouble = "no whole save with both applications running; the defaults file has " +
                  std::to_string(size_of(local)) + " bytes";
        stop_program(server);
      }
      // Left running, they would hold the server's standard error open.
      for (pid_t app : apps)
        if (app != 0) kill(app, SIGKILL);
    };
    RunResult r = run_program(options);
    ASSERT_EQ(trouble, "") << r.err;
    EXPECT_LT(seconds_to_end, SECONDS_TO_END) << "both applications gone\n" << r.err;
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find(ending.message), std::string::npos) << r.err;
    EXPECT_TRUE(read_file(local) == saved_defaults()) << "the defaults file is not whole: " << size_of(local) << " bytes";
    EXPECT_FALSE(temporary_of(dir.path(), "local")) << "the save's temporary is left";
  }
}

// ---- Every end ends every application ----

// What an application does besides sleeping: closes its input, or ignores
// the termination signal.
enum class Habit { NONE, CLOSES_INPUT, IGNORES_TERM };

// Application n of `dir`: writes its process id whole into app<n>.pid (having
// taken up its habit first) and sleeps.
std::string sleeping_application(const TempDir& dir, int n, Habit habit) {
  std::string app = dir.file("app" + std::to_string(n));
  const char* first = habit == Habit::CLOSES_INPUT ? "exec 0<&-; " : habit == Habit::IGNORES_TERM ? "trap \"\" TERM; " : "";
  return std::string("sh -c '") + first + "echo $$ > " + app + ".tmp; mv " + app + ".tmp " + app +
         ".pid; exec sleep 600'";
}

enum class Then { WAIT, LOOP, GIVE_UP_AND_WAIT, GIVE_UP_AND_EXIT };

// `apps` applications that never read (the third ignores the termination
// signal), then, by `then`: the wait; an endless loop; or a 50 ms timer
// that, once application 1 has closed its input, sends it a report (it is
// given up as it takes no more) and makes the file "given", then waits or,
// at its next run, makes "exiting" and exits with 7.
yarl::YarlProgram sleeping_program(const TempDir& dir, Then then, int apps) {
  yarl::YarlProgram p = yarl::YarlProgram::standard();
  uint16_t pid = p.add(GLOBAL, make_ident(K_INTEGER), "pid");
  uint16_t runs = p.add(GLOBAL, make_ident(K_INTEGER), "runs");
  uint16_t phase = p.add(GLOBAL, make_ident(K_INTEGER), "phase");
  uint16_t handle = p.add(GLOBAL, make_ident(K_INTEGER), "handle");
  bool give_up = then == Then::GIVE_UP_AND_WAIT || then == Then::GIVE_UP_AND_EXIT;
  yarl::Code& c = p.code();
  yarl::Label main = c.label(), loop = c.label();
  c.bind(main);
  for (int n = 0; n < apps; ++n) {
    Habit habit = n == 2 ? Habit::IGNORES_TERM : give_up && n == 1 ? Habit::CLOSES_INPUT : Habit::NONE;
    c.push_string(sleeping_application(dir, n, habit)).push(n).op(op::START_PROCESS).assign(GLOBAL, pid);
  }
  if (then == Then::LOOP) c.bind(loop).jump(loop);
  if (give_up) {
    c.push(50).assign(GLOBAL, TIMER_0_PERIOD);
    on_timer_tick(c, runs, [&](yarl::Code& c) {
      yarl::Label not_yet = c.label(), given = c.label();
      c.push_var(GLOBAL, phase).push(0).op(EQ).u8(K_INTEGER).if_false(given);
      c.push_string(dir.file("app1.pid")).push(uint8_t('r')).op(op::OPEN).assign(GLOBAL, handle);
      c.push_var(GLOBAL, handle).push(0).op(yarl_test::op::GE).u8(K_INTEGER).if_false(not_yet);
      c.push_var(GLOBAL, handle).op(op::CLOSE);
      c.push(1).push_string("taken by nobody").push(K_STRING).op(op::REPORT_ASCII);
      make_file(p, c, dir.file("given"));
      c.push(1).assign(GLOBAL, phase);
      c.release();
      c.bind(given);
      if (then == Then::GIVE_UP_AND_EXIT) {
        make_file(p, c, dir.file("exiting"));
        c.exit_program(7);
      }
      c.bind(not_yet).release();
    });
  }
  c.release();
  p.initial_code().jump(main);
  return p;
}

// Whether `sig` waits to be delivered to the process (of its own or of a thread).
bool signal_pending(pid_t pid, int sig) {
  std::istringstream status(read_file("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);)
    if (line.rfind("ShdPnd:", 0) == 0 || line.rfind("SigPnd:", 0) == 0)
      if (std::stoull(line.substr(7), nullptr, 16) & (1ull << (sig - 1))) return true;
  return false;
}

// Two signals `apart`, the second once the first has been taken: two that
// came before the server took the first would be one.
void send_two(pid_t server, int sig, std::chrono::milliseconds apart) {
  kill(server, sig);
  wait_until(60s, [&] { return !signal_pending(server, sig); });
  std::this_thread::sleep_for(apart);  // the case's own spacing of the two signals
  kill(server, sig);
}

// The state letter of a process in /proc ('T' stopped, 'Z' a zombie), or 0 when gone.
char state_of(pid_t pid) {
  std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  size_t state = stat.rfind(") ");
  return state == std::string::npos || state + 2 >= stat.size() ? 0 : stat[state + 2];
}

struct EndRow {
  const char* name;
  Then then;
  // Three applications: the first stopped (a suspended job, or one held in
  // a debugger) before the end, the third ignoring the termination signal.
  bool hard_to_end;
  // Ends the server (or waits until it ends itself) once the applications
  // run; the file `trigger` arms the internal-error trigger.
  std::function<void(pid_t server, const TempDir& dir, const std::string& trigger)> end;
  int exit_code, signal;  // the server's end: a status, or a signal (then exit_code -1)
  const char* message;    // on its standard error
};

bool file_made(const TempDir& dir, const char* name) { return std::filesystem::exists(dir.file(name)); }

const std::string TRIGGERED_LINE_TEXT =
    "4) line number in that module: " + std::to_string(TRIGGERED_ERROR_LINE) + ".\n";

const EndRow end_rows[] = {
    {"two SIGTERMs 300 ms apart", Then::WAIT, false,
     [](pid_t server, const TempDir&, const std::string&) { send_two(server, SIGTERM, 300ms); }, -1, SIGTERM, ""},
    {"two SIGINTs 50 ms apart", Then::WAIT, false,
     [](pid_t server, const TempDir&, const std::string&) { send_two(server, SIGINT, 50ms); }, -1, SIGINT, ""},
    {"SIGTERM in an endless loop", Then::LOOP, false,
     [](pid_t server, const TempDir&, const std::string&) { kill(server, SIGTERM); }, 1, 0,
     "qob terminated - SIGTERM received.\n"},
    {"SIGSEGV from outside", Then::WAIT, true,
     [](pid_t server, const TempDir&, const std::string&) { kill(server, SIGSEGV); }, 1, 0,
     "3) System error signal caught: 11.\n"},
    {"given up, then its exit", Then::GIVE_UP_AND_EXIT, false,
     [](pid_t, const TempDir& dir, const std::string&) { wait_until(20s, [&] { return file_made(dir, "exiting"); }); },
     7, 0, "Warning: write attempted to inactive process 1.\n"},
    {"given up, then SIGTERM", Then::GIVE_UP_AND_WAIT, false,
     [](pid_t server, const TempDir& dir, const std::string&) {
       if (wait_until(20s, [&] { return file_made(dir, "given"); })) kill(server, SIGTERM);
     },
     1, 0, "Warning: write attempted to inactive process 1.\n"},
    {"internal error", Then::WAIT, true,
     [](pid_t, const TempDir&, const std::string& trigger) { write_file(trigger, ""); }, 1, 0,
     TRIGGERED_LINE_TEXT.c_str()},
};

TEST(EndSignals, EveryEndOfTheServerEndsEveryApplication) {
  // An application left running would still be there after the minute the case waits.
  constexpr double SECONDS_TO_END_APPLICATIONS = 60;
  for (const EndRow& row : end_rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    const int count = row.hard_to_end ? 3 : 2;
    ASSERT_TRUE(sleeping_program(dir, row.then, count).write(dir.file("app.b")));
    RunOptions options;
    options.args = {"-e", "", "-m", "", "-u", dir.file("app.b")};
    std::string trigger = dir.file("trigger");
    options.env = internal_error_trigger_env(trigger);
    options.env.push_back("HOME=" + dir.path());
    options.own_display = true;
    options.timeout_seconds = 180;
    std::string trouble;
    double seconds_to_end = -1;
    bool server_ended = false, none_left = false;
    std::vector<pid_t> apps(size_t(count), 0);
    auto all_ended = [&] {
      for (pid_t app : apps)
        if (!has_ended(app)) return false;
      return true;
    };
    // Left running, they would hold the server's standard error open.
    auto kill_apps = [&] {
      for (pid_t app : apps)
        if (app != 0) kill(app, SIGKILL);
    };
    options.while_running = [&](long server) {
      if (!wait_until(60s, [&] {
            for (int n = 0; n < count; ++n) apps[size_t(n)] = pid_in(dir.file("app" + std::to_string(n) + ".pid"));
            return std::count(apps.begin(), apps.end(), 0) == 0;
          })) {
        trouble = "the applications did not start";
        stop_program(server);
        kill_apps();
        return;
      }
      if (row.hard_to_end) {
        kill(apps[0], SIGSTOP);
        if (!wait_until(60s, [&] { return state_of(apps[0]) == 'T'; })) trouble = "application 0 did not stop";
      }
      row.end(pid_t(server), dir, trigger);
      auto ended = std::chrono::steady_clock::now();
      wait_until(60s, all_ended);
      seconds_to_end = std::chrono::duration<double>(std::chrono::steady_clock::now() - ended).count();
      server_ended = wait_until(60s, [&] { return has_ended(pid_t(server)); });
      if (!server_ended) stop_program(server);
      none_left = all_ended();
      kill_apps();
    };
    RunResult r = run_program(options);
    ASSERT_EQ(trouble, "") << r.err;
    EXPECT_TRUE(server_ended) << r.err;
    EXPECT_TRUE(none_left) << "an application outlived the server\n" << r.err;
    EXPECT_LT(seconds_to_end, SECONDS_TO_END_APPLICATIONS) << "every application gone\n" << r.err;
    EXPECT_EQ(r.exit_code, row.exit_code) << r.err;
    EXPECT_EQ(r.signal, row.signal) << r.err;
    EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
  }
}

// The server's main thread blocked in a poll without time-out: the wait for
// an X reply (the wait loop's own polls time out after at most 10 ms).
bool waits_without_timeout(pid_t server) {
  std::ifstream in("/proc/" + std::to_string(server) + "/syscall");
  std::string number, fds, count, timeout;
  in >> number >> fds >> count >> timeout;
#if defined(__x86_64__)
  return number == "7" && (timeout == "0xffffffff" || timeout == "0xffffffffffffffff");  // poll(fds, n, -1)
#else
  return number == "73" && timeout == "0x0";  // ppoll(fds, n, NULL, ...)
#endif
}

// An end that comes inside a save: the X connection lost, or a crash signal
// caught. Sent while the server waits on its paused X server.
struct SaveEnd {
  const char* name;
  std::function<void(pid_t server, OwnXServer& x)> send;
  const char* message;  // on standard error
};

const SaveEnd save_ends[] = {
    {"lost X server", [](pid_t, OwnXServer& x) { x.stop(); }, "qob terminated - X server connection lost.\n"},
    {"SIGSEGV inside a save",
     [](pid_t server, OwnXServer& x) {
       kill(server, SIGSEGV);
       wait_until(60s, [&] { return has_ended(server); });
       x.resume();
     },
     "3) System error signal caught: 11.\n"},
};

// A save held inside an X call: an image export renders and reads back its
// tile between the opening of its temporary and its commit.
TEST(EndSignals, AnEndInsideAnImageSaveLeavesNoTemporary) {
  for (const SaveEnd& ending : save_ends) {
    SCOPED_TRACE(ending.name);
    TempDir dir;
    OwnXServer x;
    ASSERT_FALSE(x.name().empty()) << "Xvfb did not start";
    yarl::YarlProgram p = yarl::YarlProgram::standard();
    uint16_t runs = p.add(GLOBAL, make_ident(K_INTEGER), "runs");
    uint16_t result = p.add(GLOBAL, make_ident(K_INTEGER), "result");
    std::string shot = dir.file("shot.tif");
    yarl::Code& c = p.code();
    yarl::Label main = c.label();
    c.bind(main);
    c.push(50).assign(GLOBAL, TIMER_0_PERIOD);
    on_timer_tick(c, runs, [&](yarl::Code& c) {
      c.push_string(shot).push(1).push(1).push(1);  // one file; TIFF in colour
      for (int32_t v : {1024, 1024, 1, 1, 72, 72, 1, 2, 0, 0}) c.push(v);
      c.op(SAVE_IMAGE).assign(GLOBAL, result).release();
    });
    c.release();
    p.initial_code().jump(main);
    ASSERT_TRUE(p.write(dir.file("app.b")));

    RunOptions options;
    options.args = {"-e", "", "-m", "", "-u", dir.file("app.b")};
    options.env = {"DISPLAY=" + x.name(), "HOME=" + dir.path()};
    options.timeout_seconds = 120;
    std::string trouble, before;
    options.while_running = [&](long pid) {
      pid_t server = pid_t(pid);
      if (!wait_until(40s, [&] { return std::filesystem::exists(shot); })) {
        trouble = "no image saved";
        stop_program(server);
        return;
      }
      // The X server is stopped while a save's temporary is open; once the
      // server waits on it, the save is held there, or the stop came between
      // saves and the case tries again.
      constexpr int ATTEMPTS = 100;
      for (int attempt = 0;; ++attempt) {
        if (attempt == ATTEMPTS) {
          trouble = "the server never waited on the X server inside a save in " + std::to_string(ATTEMPTS) + " tries";
          x.resume();
          stop_program(server);
          return;
        }
        if (!wait_until(20s, [&] { return temporary_of(dir.path(), "shot.tif"); })) {
          trouble = "no save under way";
          stop_program(server);
          return;
        }
        x.pause();
        if (!wait_until(20s, [&] { return waits_without_timeout(server); })) {
          trouble = "the server went on without its X server: " +
                    read_file("/proc/" + std::to_string(server) + "/syscall") +
                    read_file("/proc/" + std::to_string(server) + "/wchan");
          x.resume();
          stop_program(server);
          return;
        }
        if (temporary_of(dir.path(), "shot.tif")) break;
        x.resume();
      }
      before = read_file(shot);
      ending.send(server, x);
    };
    RunResult r = run_program(options);
    ASSERT_EQ(trouble, "") << r.err;
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find(ending.message), std::string::npos) << r.err;
    EXPECT_FALSE(temporary_of(dir.path(), "shot.tif")) << "the image's temporary is left";
    EXPECT_TRUE(read_file(shot) == before) << "the image saved before is not as it was";
  }
}

// Whether the process holds a socket: its X connection, the first it opens.
bool holds_a_socket(pid_t pid) {
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code error;
  for (const auto& e : std::filesystem::directory_iterator(folder, error)) {
    std::error_code unreadable;
    if (std::filesystem::read_symlink(e.path(), unreadable).string().rfind("socket:", 0) == 0) return true;
  }
  return false;
}

// The X server lost at any moment of the server's start: as it connects,
// while the GL library sets up (which can take the lost connection's missing
// reply for an answer and fault), or once it waits for input. Each moment
// ends the server with status 1 and the cause, never by a signal. The
// moments run in steps of 2 ms from the server's connection on.
TEST(EndSignals, AnXServerLostWhileTheServerStartsEndsItWithTheCause) {
  TempDir dir;
  yarl::YarlProgram p = yarl::YarlProgram::standard();
  p.initial_code().release();
  ASSERT_TRUE(p.write(dir.file("p.b")));
  for (int step = 0; step < 40; ++step) {
    const auto moment = std::chrono::microseconds(2000 * step);
    SCOPED_TRACE("the X server lost " + std::to_string(moment.count()) + " us after the server connected");
    OwnXServer x;
    ASSERT_FALSE(x.name().empty()) << "Xvfb did not start";
    RunOptions options;
    options.args = {"-e", "", "-m", "", "-u", dir.file("p.b")};
    options.env = {"DISPLAY=" + x.name(), "HOME=" + dir.path()};
    bool connected = false;
    options.while_running = [&](long server) {
      const auto bound = std::chrono::steady_clock::now() + 60s;
      while (!(connected = holds_a_socket(pid_t(server))) && !has_ended(pid_t(server)) &&
             std::chrono::steady_clock::now() < bound)
        std::this_thread::sleep_for(200us);
      std::this_thread::sleep_for(moment);
      x.stop();
    };
    RunResult r = run_program(options);
    EXPECT_TRUE(connected) << r.err;
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(r.exit_code, 1) << r.err;
    const bool said = r.err.find("qob terminated - X server connection lost.\n") != std::string::npos ||
                      r.err.find("Cannot make UI connection (" + x.name() + ") to X server.\n") != std::string::npos;
    EXPECT_TRUE(said) << r.err;
  }
}

}  // namespace
