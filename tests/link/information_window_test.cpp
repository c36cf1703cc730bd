// The information window on the real server while an application's stream
// runs: the first notice shows, the stream goes on, and a later notice
// replaces the text on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "tests/support/feed_app.h"
#include "tests/support/own_x_server.h"
#include "tests/support/protocol.h"

namespace {

using namespace std::chrono_literals;

// Segment n of about `bytes` of vector runs over the whole grid.
std::string vectors(long n, size_t bytes) {
  std::string s = tek::command("SO") + tek::int_param(n);
  for (int k = 0; s.size() < bytes; ++k) {
    std::vector<tek::Point> points;
    for (int i = 0; i < 100; ++i) points.push_back({(i * 41 + k) % 4096, (i * 29 + 3 * k) % 4096, 0});
    s += tek::vector_run(0, points);
  }
  return s + tek::command("SC");
}

// The smallest shown window: the information window beside the graphics window.
std::optional<ShownWindow> smallest_window(const ServerOnOwnDisplay& run) {
  std::vector<ShownWindow> shown = run.shown_windows();
  if (shown.size() < 2) return std::nullopt;
  return *std::min_element(shown.begin(), shown.end(), [](const ShownWindow& a, const ShownWindow& b) {
    return a.width * a.height < b.width * b.height;
  });
}

bool dark(const Rgb& c) { return c.r + c.g + c.b < 150; }

// The widest row of dark pixels (text) within the window, in pixels: its
// notice, which is wider than the "Acknowledged" below it. 0 while the
// window's light background does not show at its corner (it is covered).
int text_width(const Screenshot& s, const ShownWindow& w) {
  if (w.x < 0 || w.y < 0 || w.x + 1 >= s.width() || w.y + 1 >= s.height() || dark(s.at(w.x + 1, w.y + 1)))
    return 0;
  int widest = 0;
  for (int row = std::max(w.y, 0); row < std::min(w.y + w.height, s.height()); ++row) {
    int first = -1, last = -1;
    for (int x = std::max(w.x, 0); x < std::min(w.x + w.width, s.width()); ++x) {
      if (!dark(s.at(x, row))) continue;
      if (first < 0) first = x;
      last = x;
    }
    widest = std::max(widest, first < 0 ? 0 : last - first + 1);
  }
  return widest;
}

TEST(InformationWindow, ALaterNoticeReplacesTheTextWhileTheStreamRuns) {
  TempDir dir;
  // Stray text opens the window with one notice; after the test's "go" an
  // unsupported escape sequence brings a longer one.
  write_file(dir.file("first.tek"), "stray text\n" + vectors(1, 1 << 20));
  write_file(dir.file("second.tek"), std::string(1, tek::ESC) + "%%" + vectors(2, 1 << 20));
  std::string command = feed_command({dir.file("first.tek"), "-w", dir.file("go"), dir.file("second.tek")});
  ASSERT_TRUE(program_starting(command).write(dir.file("app.b")));
  ServerOnOwnDisplay run;
  ASSERT_TRUE(run.x_started());
  ASSERT_TRUE(run.start(dir.file("app.b"), dir));

  int first_width = 0;
  bool first = poll_screen(run.display(), 40s, [&](const Screenshot& s) {
    std::optional<ShownWindow> info = smallest_window(run);
    first_width = info ? text_width(s, *info) : 0;
    return first_width > 100;
  });
  ASSERT_TRUE(first) << "no notice on the screen; widest text " << first_width << "\n" << run.finish().err;

  write_file(dir.file("go"), "");
  int second_width = 0;
  bool second = poll_screen(run.display(), 40s, [&](const Screenshot& s) {
    std::optional<ShownWindow> info = smallest_window(run);
    second_width = info ? text_width(s, *info) : 0;
    return second_width > first_width + 40;  // 59 characters in place of 45
  });
  EXPECT_TRUE(second) << "the notice stayed " << first_width << " wide, now " << second_width;
  const RunResult& r = run.finish();
  EXPECT_NE(r.err.find("unrecognized command text"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("command not recognized/not supported"), std::string::npos) << r.err;
}

}  // namespace
