// The screenshot tool finds its window in the tree of another display's
// windows while other clients make and destroy theirs (wine does so as it
// starts): a window gone while the tree is read is passed over.
#include <gtest/gtest.h>  // before X11, whose macros clash with its names
#include <X11/Xlib.h>

#include <chrono>
#include <string>

#include "tests/support/own_x_server.h"
#include "tests/support/runner.h"

namespace {

using namespace std::chrono_literals;

TEST(Screenshot, FindsItsWindowWhileOtherWindowsComeAndGo) {
  OwnXServer x;
  ASSERT_FALSE(x.name().empty()) << "Xvfb did not start";
  TempDir dir;
  RunOptions options;
  options.program = SCREENSHOT;
  options.args = {"-t", "-d", "0", "wanted", dir.file("shot.png")};
  options.env = {"DISPLAY=" + x.name()};
  options.timeout_seconds = 120;
  bool churned = false;
  options.while_running = [&](long tool) {
    Display* d = open_own_display(x.name());
    if (d == nullptr) return;
    const Window root = DefaultRootWindow(d);
    Window wanted = 0;
    // Windows come and go until the tool has ended; the wanted one comes
    // after a second of them and stays.
    const auto start = std::chrono::steady_clock::now();
    while (!has_ended(tool) && std::chrono::steady_clock::now() < start + 60s) {
      Window passing[50];
      for (int i = 0; i < 50; ++i) {
        passing[i] = XCreateSimpleWindow(d, root, 10 * i, 10, 20, 20, 0, 0, 0);
        XStoreName(d, passing[i], "passing");
        XMapWindow(d, passing[i]);
      }
      XSync(d, False);
      for (Window w : passing) XDestroyWindow(d, w);
      XSync(d, False);
      if (wanted == 0 && std::chrono::steady_clock::now() > start + 1s) {
        wanted = XCreateSimpleWindow(d, root, 300, 300, 40, 30, 0, 0, 0xffffff);
        XStoreName(d, wanted, "wanted");
        XMapWindow(d, wanted);
        XSync(d, False);
        churned = true;
      }
    }
    XCloseDisplay(d);
  };
  RunResult r = run_program(options);
  EXPECT_TRUE(churned) << "the tool ended within the first second: " << r.err;
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_GT(size_of(dir.file("shot.png")), 0) << r.err;
}

}  // namespace
