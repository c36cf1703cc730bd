// End-to-end runs on an X server of the test's own: the real server runs a
// YARL program whose initial code starts an application script, and the test
// reads the screen with XGetImage.
#pragma once

#include <gtest/gtest.h>  // before X11, whose macros clash with its names
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/runner.h"
#include "tests/support/yarl_writer.h"

// An Xvfb of 1280 x 1024 on a free display number (-displayfd): a full-screen
// graphics window covers nothing of the other tests. Stopping it ends a
// server that draws on it; it also ends when the thread that started it ends.
// Under Windows the X connection is wine's, opened as the program starts: the
// program runs on an Xvfb that tests/support/on_own_xvfb.sh started, which
// QOB_OWN_SERVER tells, and this names it (empty without the script).
class OwnXServer {
 public:
  OwnXServer();
  ~OwnXServer() { stop(); }
  OwnXServer(const OwnXServer&) = delete;
  OwnXServer& operator=(const OwnXServer&) = delete;
  void stop();
  // Stops and continues the Xvfb process (SIGSTOP, SIGCONT): its clients'
  // requests wait meanwhile. POSIX only.
  void pause();
  void resume();
  const std::string& name() const { return name_; }  // empty when Xvfb did not start
  void use() const;  // names this server in DISPLAY for what opens the display later

 private:
  void start();
  void start_locked();
  pid_t pid_ = 0;
  std::string name_;
};

// Points DISPLAY at an X server of the test program's own, for suites whose
// windows go where they please over other tests' screen areas. Registered
// before the environment that opens the display.
class OwnDisplayEnvironment : public testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;

 private:
  OwnXServer* x_ = nullptr;
};

// One viewable top-level window of a display.
struct TopLevel {
  Window window;
  XWindowAttributes attributes;
  std::string name;  // WM_CLASS instance, "" without one
};
// The viewable top-level windows, in stacking order. A window of another
// client that goes while they are read is left out, not an X error (Xlib's
// default handler would end the test and leave its servers holding CTest's
// output); any other X error fails the test.
std::vector<TopLevel> viewable_top_levels(Display* d);

// A connection to the display, retried for up to a minute; nullptr if none.
Display* open_own_display(const std::string& name);

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};
std::string to_string(const Rgb& c);
// The background of the server's dialogs.
inline constexpr Rgb DIALOG_BACKGROUND{191, 191, 191};

// The root window's pixels at one moment.
class Screenshot {
 public:
  explicit Screenshot(Display* d);
  ~Screenshot();
  Screenshot(const Screenshot&) = delete;
  Screenshot& operator=(const Screenshot&) = delete;
  bool valid() const { return image_ != nullptr; }
  int width() const { return width_; }
  int height() const { return height_; }
  Rgb at(int x, int row) const;  // row 0 at the top
  // Some pixel within two of (x, row) differs from the background.
  bool lit_near(double x, double row, Rgb background) const;
  bool same_pixels(const Screenshot& other) const;

 private:
  XImage* image_;
  int width_, height_;
};

// Takes screenshots until `done` accepts one or the deadline passes; true when
// accepted. `done` sees the last screenshot either way.
bool poll_screen(Display* d, std::chrono::steady_clock::duration deadline,
                 const std::function<bool(const Screenshot&)>& done);

// Waits until the screen rests: two screenshots some 300 ms apart agree.
// True when it rested before the deadline; `out` then holds the last one (it
// holds it either way, for a test's message).
bool rested_screen(Display* d, std::chrono::steady_clock::duration deadline,
                   std::unique_ptr<Screenshot>* out);

// Writes <dir>/app.sh: `body` run in `dir`, then the script lets go of the
// server's standard error (so the runner sees the server's end at once) and
// stays until the server has gone. Returns the command that starts it.
std::string write_app_script(const TempDir& dir, const std::string& body);

// The standard program whose initial code starts `command` as an application
// process; more initial code may follow.
yarl::YarlProgram program_starting(const std::string& command);

// A shown top-level window of the server: its client area on the screen, and
// whether it is a pop-up (override-redirect; under Windows one without a caption).
struct ShownWindow {
  int x, y, width, height;
  bool pop_up;
  uintptr_t id;  // the X window, or under Windows the system's window
};

// Waits until the dialog `w` is drawn (DIALOG_BACKGROUND over half of it at
// least: a window just mapped shows what was under it), then until the
// screen rests: on a busy machine the screen can rest for a while before the
// server draws a window it has shown. True when both came before
// the deadline; `out` then holds the last screenshot.
bool rested_dialog(Display* d, const ShownWindow& w, std::chrono::steady_clock::duration deadline,
                   std::unique_ptr<Screenshot>* out);

// The real server running a YARL program on an X server of its own, in a
// thread, and a connection of the test to that display.
class ServerOnOwnDisplay {
 public:
  ServerOnOwnDisplay() = default;  // starts Xvfb
  ~ServerOnOwnDisplay() { finish(); }
  ServerOnOwnDisplay(const ServerOnOwnDisplay&) = delete;
  ServerOnOwnDisplay& operator=(const ServerOnOwnDisplay&) = delete;
  bool x_started() const { return !x_.name().empty(); }
  // Starts qob on the program (HOME in `home`, further options in `args`,
  // further NAME=value entries of its environment in `env`) and connects to
  // the display; false when the connection fails.
  bool start(const std::string& program, const TempDir& home, double timeout_seconds = 180,
             const std::vector<std::string>& args = {}, const std::vector<std::string>& env = {});
  Display* display() const { return display_; }
  // The server's shown top-level windows: under X every viewable top-level
  // window of the display, whose corners no window manager moves; under
  // Windows those of the server's process, whose client areas lie inside the
  // frames the layer gives them (the test's own connection sees only its own
  // windows there).
  std::vector<ShownWindow> shown_windows() const;
  // Moves a shown window so that its client area's corner goes to (x, y), as
  // another program does (under X there is no window manager to ask).
  bool move_window(const ShownWindow& w, int x, int y) const;
  // The largest of them (the graphics window), none while there is none.
  std::optional<ShownWindow> graphics_window() const;
  // The screen position of the graphics window's client area, false while there is none.
  bool graphics_origin(int* x, int* row) const;
  // The server's process id while it runs, else 0.
  // Ends the server at once, as SIGKILL does; false when it had ended.
  bool kill_server() const;
  // The display's name, for the X clients a test runs on it (xdotool).
  const std::string& display_name() const { return x_.name(); }
  // Waits for the server to end on its own (at most its time-out).
  const RunResult& wait();
  // Closes the connection and stops the X server, so that the server ends,
  // and waits for it. Under Windows, where the X server is the whole
  // program's, the server is ended in its place.
  const RunResult& finish();

 private:
  void watch(RunOptions& options);  // keeps the server's process id; lets finish() end the server (Windows)
  OwnXServer x_;
  std::atomic<bool> ending_{false};
  std::atomic<long> pid_{0};  // the server's, while it runs
  Display* display_ = nullptr;
  RunResult result_;
  std::thread thread_;
};
