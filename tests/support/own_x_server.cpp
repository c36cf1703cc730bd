/*
 * Support for tests that run the server against an X server of their own: listing mapped top-level
 * windows, capturing the root window and polling captures until a predicate holds or the screen
 * stops changing, and writing an application script. ServerOnOwnDisplay::start runs the server on
 * a background thread and then opens its display, and wait joins that thread for the result.
 */
#include "tests/support/own_x_server.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
constexpr uint8_t START_PROCESS = 150;
}

// A top-level window can vanish between XQueryTree and the per-window queries, so BadWindow and
// BadDrawable pass; any other error fails the test but, returning 0, does not end it.
static int ignore_vanished_window(Display*, XErrorEvent* e) {
  if (e->error_code == BadWindow || e->error_code == BadDrawable) return 0;
  ADD_FAILURE() << "X error " << int(e->error_code) << " of request " << int(e->request_code);
  return 0;
}

std::vector<TopLevel> viewable_top_levels(Display* d) {
  std::vector<TopLevel> shown;
  // This XSync sends errors of earlier requests to the previous handler; the one at the end drains
  // this function's own errors before that handler is put back.
  XSync(d, False);
  XErrorHandler previous = XSetErrorHandler(ignore_vanished_window);
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
    for (unsigned i = 0; i < n; ++i) {
      XWindowAttributes a;
      // A window destroyed since the tree query makes XGetWindowAttributes fail and is skipped.
      if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
      XClassHint hint{};
      std::string name;
      if (XGetClassHint(d, children[i], &hint)) {
        name = hint.res_name != nullptr ? hint.res_name : "";
        XFree(hint.res_name);
        XFree(hint.res_class);
      }
      shown.push_back({children[i], a, name});
    }
    if (children != nullptr) XFree(children);
  }
  XSync(d, False);
  XSetErrorHandler(previous);
  return shown;
}

Display* open_own_display(const std::string& name) {
  Display* d = nullptr;
  // Retries every 100 ms for up to a minute, as the X server may not accept connections yet; null
  // after that.
  for (auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
       d == nullptr && std::chrono::steady_clock::now() < until;) {
    d = XOpenDisplay(name.c_str());
    if (d == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return d;
}

std::string to_string(const Rgb& c) {
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

Screenshot::Screenshot(Display* d)
    : width_(DisplayWidth(d, DefaultScreen(d))), height_(DisplayHeight(d, DefaultScreen(d))) {
  // The whole root window in one image; XGetImage gives null when it fails, and that null stays in
  // image_.
  image_ = XGetImage(d, DefaultRootWindow(d), 0, 0, unsigned(width_), unsigned(height_), AllPlanes, ZPixmap);
}

Screenshot::~Screenshot() {
  if (image_ != nullptr) XDestroyImage(image_);
}

Rgb Screenshot::at(int x, int row) const {
  unsigned long p = XGetPixel(image_, x, row);
  // Splits the pixel value into 8-bit red, green and blue taken from bits 16, 8 and 0.
  return {int(p >> 16 & 255), int(p >> 8 & 255), int(p & 255)};
}

bool Screenshot::lit_near(double x, double row, Rgb background) const {
  // Checks the 5×5 square around the rounded point, skipping pixels off the screen: (10.4, 7.6)
  // checks x 8 to 12 and rows 6 to 10.
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx) {
      int px = int(std::lround(x)) + dx, py = int(std::lround(row)) + dy;
      if (px >= 0 && px < width_ && py >= 0 && py < height_ && !(at(px, py) == background)) return true;
    }
  return false;
}

bool poll_screen(Display* d, std::chrono::steady_clock::duration deadline,
                 const std::function<bool(const Screenshot&)>& done) {
  auto until = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    Screenshot s(d);
    bool accepted = s.valid() && done(s);
    // The deadline is checked only after a capture, so even a zero deadline gets one try.
    if (accepted || std::chrono::steady_clock::now() >= until) return accepted;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

bool Screenshot::same_pixels(const Screenshot& other) const {
  // Captures that failed or differ in size count as different, so rested_screen keeps waiting.
  if (!valid() || !other.valid() || width_ != other.width_ || height_ != other.height_) return false;
  for (int row = 0; row < height_; ++row)
    for (int x = 0; x < width_; ++x)
      if (XGetPixel(image_, x, row) != XGetPixel(other.image_, x, row)) return false;
  return true;
}

bool rested_screen(Display* d, std::chrono::steady_clock::duration deadline,
                   std::unique_ptr<Screenshot>* out) {
  auto until = std::chrono::steady_clock::now() + deadline;
  auto last = std::make_unique<Screenshot>(d);
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto next = std::make_unique<Screenshot>(d);
    bool rested = next->same_pixels(*last);
    last = std::move(next);
    // The screen has rested when two captures 300 ms apart match; the last capture is handed out
    // either way.
    if (rested || std::chrono::steady_clock::now() >= until) {
      *out = std::move(last);
      return rested;
    }
  }
}

bool rested_dialog(Display* d, const ShownWindow& w, std::chrono::steady_clock::duration deadline,
                   std::unique_ptr<Screenshot>* out) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  const bool drawn = poll_screen(d, deadline, [&](const Screenshot& s) {
    long count = 0;
    for (int row = std::max(w.y, 0); row < std::min(w.y + w.height, s.height()); ++row)
      for (int x = std::max(w.x, 0); x < std::min(w.x + w.width, s.width()); ++x) count += s.at(x, row) == DIALOG_BACKGROUND;
    // Drawn once at least half of the window's area is DIALOG_BACKGROUND: a 200×100 dialog needs
    // 10000 such pixels.
    return 2 * count >= long(w.width) * w.height;
  });
  // Waiting for rest gets what remains of the same deadline, clamped at zero, and both waits must
  // succeed.
  return rested_screen(d, std::max(until - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration(0)),
                       out) &&
         drawn;
}

std::string write_app_script(const TempDir& dir, const std::string& body) {
  // After the body, the script silences stderr and loops while its parent lives, so it ends only
  // after that process has ended.
  write_file(dir.file("app.sh"),
             "cd " + dir.path() + "\n" + body + "\nexec 2>/dev/null\nwhile kill -0 $PPID; do sleep 0.2; done\n");
  return "sh " + dir.file("app.sh");
}

yarl::YarlProgram program_starting(const std::string& command) {
  yarl::YarlProgram p = yarl::YarlProgram::standard();
  uint16_t pid = p.add(yarl::GLOBAL, yarl::make_ident(K_INTEGER), "pid");
  p.initial_code().push_string(command).push(0).op(START_PROCESS).assign(yarl::GLOBAL, pid);
  return p;
}

bool ServerOnOwnDisplay::start(const std::string& program, const TempDir& home, double timeout_seconds,
                               const std::vector<std::string>& args, const std::vector<std::string>& env) {
  RunOptions options;
  options.args = {"-r", "-e", "", "-m", "", "-u", program};
  options.args.insert(options.args.end(), args.begin(), args.end());
  const char* path = getenv("PATH");
  // The server gets a fresh environment: the own display, software GL, the temporary home and the
  // caller's PATH (or a default), then the extra entries.
  options.env = {"DISPLAY=" + x_.name(), "LIBGL_ALWAYS_SOFTWARE=1", "HOME=" + home.path(),
                 std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin")};
  options.env.insert(options.env.end(), env.begin(), env.end());
  options.timeout_seconds = timeout_seconds;
  watch(options);
  // run_program blocks until the server ends, so it runs on its own thread; result_ is read only
  // after wait has joined it.
  thread_ = std::thread([this, options] { result_ = run_program(options); });
  display_ = open_own_display(x_.name());
  return display_ != nullptr;
}

const RunResult& ServerOnOwnDisplay::wait() {
  if (thread_.joinable()) thread_.join();
  return result_;
}

std::optional<ShownWindow> ServerOnOwnDisplay::graphics_window() const {
  std::optional<ShownWindow> largest;
  for (const ShownWindow& w : shown_windows())
    if (!largest || long(w.width) * w.height > long(largest->width) * largest->height) largest = w;
  return largest;
}

bool ServerOnOwnDisplay::graphics_origin(int* x, int* row) const {
  std::optional<ShownWindow> g = graphics_window();
  if (!g) return false;
  *x = g->x;
  *row = g->y;
  return true;
}

bool ServerOnOwnDisplay::kill_server() const {
  // A pid of 0 means no process is known, and nothing is stopped.
  long pid = pid_;
  return pid != 0 && stop_program(pid);
}

