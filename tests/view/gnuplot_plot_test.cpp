// An outside client end to end: gnuplot's vector terminal wrote a plot
// (tests/view/plot.gp, run in GNUPLOT_PLOT by the fixture's set-up), an
// application sends it in a segment, and the real server, on an X server of
// this test's own, draws its vectors where the plot's addresses say.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <tuple>

#include "tests/support/feed_app.h"
#include "tests/support/own_x_server.h"
#include "tests/support/protocol.h"

namespace {

std::string i(long v) { return tek::int_param(v); }

// The camera shows the 4096 x 3120 address space (0.001 model units each)
// in view 1 from +z: reference point at the centre, normal (0, 0, -1), up
// (0, 1, 0) (the vectors of UV are sums), parallel projection.
std::string address_space_view() {
  std::string s = tek::set_coor_mode(2, 6) + tek::command("UV") + i(3);
  for (long v : {2048, 1560, 0, -2048, -1560, -1, 0, 1, 1}) s += i(v);
  return s + i(2) + i(4096) + i(3120) + tek::point(2, {0, 0, -1000}) + i(1) + i(0);
}

TEST(GnuplotPlot, CurveVectorsLightThePixelsOfTheirAddresses) {
  ServerOnOwnDisplay run;
  ASSERT_TRUE(run.x_started()) << "Xvfb did not start";
  TempDir dir;
  std::string head = address_space_view() + tek::set_coor_mode(0, 6) + tek::command("SO") + i(1);
  std::string tail = tek::command("SC") + tek::command("SU");
  write_file(dir.file("head.bin"), head);
  write_file(dir.file("tail.bin"), tail);
  const std::string plot = GNUPLOT_PLOT "/plot.tek";
  double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  std::ifstream bounds(GNUPLOT_PLOT "/bounds.txt");
  ASSERT_TRUE(bounds >> xmin >> xmax >> ymin >> ymax) << "no plot bounds: the set-up test gnuplot_plot_files runs first";
  ASSERT_FALSE(read_file(plot).empty());
  std::string app = feed_command({dir.file("head.bin"), plot, dir.file("tail.bin")});
  ASSERT_TRUE(program_starting(app).write(dir.file("app.b")));
  ASSERT_TRUE(run.start(dir.file("app.b"), dir));
  Display* d = run.display();
  // Terminal units (10-bit) to screen pixels: x 4 × 1280 / 4096, y 4 × 1024 / 3120 from the bottom
  // of the graphics window's client area, at (x0, row0) of the screen.
  int x0 = 0, row0 = 0;
  auto px = [&](double t) { return x0 + t * 4 * 1280 / 4096; };
  auto row = [&](double t) { return row0 + 1023 - t * 4 * 1024 / 3120; };
  auto curve = [&](int k, double* cx, double* cy) {
    double u = 3.0 * k / 19;
    *cx = px(xmin + u / 3 * (xmax - xmin));
    *cy = row(ymin + u * u / 9 * (ymax - ymin));
  };
  int lit = 0, off_curve_lit = 0;
  Rgb background{-1, -1, -1};
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       std::chrono::steady_clock::now() < until && lit < 20;
       std::this_thread::sleep_for(std::chrono::milliseconds(300))) {
    Screenshot s(d);
    if (!s.valid() || !run.graphics_origin(&x0, &row0)) continue;
    // Inside the plot's frame, far above the curve's start.
    background = s.at(int(px(xmin + 0.1 * (xmax - xmin))), int(row(ymin + 0.8 * (ymax - ymin))));
    lit = 0;
    for (int k = 0; k < 20; ++k) {
      double cx, cy;
      curve(k, &cx, &cy);
      lit += s.lit_near(cx, cy, background);
    }
    // Points half way between the curve and the frame's top-left corner.
    off_curve_lit = 0;
    for (double u : {0.5, 1.0, 1.5, 2.0})
      off_curve_lit += s.lit_near(px(xmin + u / 3 * (xmax - xmin)),
                                  row(ymin + (u * u / 9 + 1) / 2 * (ymax - ymin)), background);
  }
  const RunResult& result = run.finish();
  EXPECT_FALSE(result.timed_out) << "the server ends with its display";
  EXPECT_EQ(lit, 20) << "curve points drawn; background " << background.r << "," << background.g << ","
                     << background.b << "\n" << result.err;
  EXPECT_EQ(off_curve_lit, 0);
  EXPECT_GT(xmax, xmin);
  // The server's repaint timings (-r).
  std::istringstream err(result.err);
  for (std::string line; std::getline(err, line);)
    if (line.find("Repaint time") != std::string::npos) std::cout << line << "\n";
}

// Screen places of 12-bit addresses under the address-space view, the
// graphics window's client area at (x0, row0).
struct AddressPlaces {
  int x0, row0;
  double x(double address) const { return x0 + address * 1280 / 4096; }
  double row(double address) const { return row0 + 1023 - address * 1024 / 3120; }
};

// The graphics window's pixels once the real server has drawn `stream` (its
// segments) under the address-space view, `drawn` has seen what the stream
// draws last, and the screen rests; empty when it did not.
std::vector<Rgb> rested_graphics_window(const std::string& stream,
                                        const std::function<bool(const Screenshot&, const AddressPlaces&)>& drawn) {
  ServerOnOwnDisplay run;
  if (!run.x_started()) return {};
  TempDir dir;
  write_file(dir.file("stream.bin"), address_space_view() + stream + tek::command("SU"));
  if (!program_starting(feed_command({dir.file("stream.bin")})).write(dir.file("app.b"))) return {};
  if (!run.start(dir.file("app.b"), dir)) return {};
  std::optional<ShownWindow> w;
  AddressPlaces at{};
  // The screen can rest for a while before the stream is drawn, on a busy machine.
  const bool shown = poll_screen(run.display(), std::chrono::seconds(60), [&](const Screenshot& s) {
    return (w = run.graphics_window()).has_value() && run.graphics_origin(&at.x0, &at.row0) && drawn(s, at);
  });
  std::unique_ptr<Screenshot> shot;
  if (!shown || !rested_screen(run.display(), std::chrono::seconds(60), &shot)) return {};
  // The part of the window on the screen: a window as large as the screen
  // may reach past its edges.
  std::vector<Rgb> pixels;
  for (int row = std::max(w->y, 0); row < std::min(w->y + w->height, shot->height()); ++row)
    for (int x = std::max(w->x, 0); x < std::min(w->x + w->width, shot->width()); ++x)
      pixels.push_back(shot->at(x, row));
  return pixels;
}

// A curve of 5000 12-bit addresses, solid in one segment and dashed in
// another, drawn by the real server from the grid points it keeps, is the
// picture of the same points sent as three integers each, which it keeps as
// floats.
TEST(GnuplotPlot, AddressRunsDrawAsTheSamePointsInIntegers) {
  std::vector<tek::Point> points;
  for (int k = 0; k < 5000; ++k)
    points.push_back({2048 + long(1900 * std::sin(0.0023 * k)), 1560 + long(1400 * std::cos(0.0037 * k)), 0});
  // And one long segment alone, from the 4096th point to the 4097th.
  std::vector<tek::Point> step(4096, tek::Point{300, 300, 0});
  step.push_back({3800, 2900, 0});
  // Dashed: the curve's first 4096 points, then two long segments, whose dashes go on from the curve's.
  std::vector<tek::Point> dashed(points.begin(), points.begin() + 4096);
  dashed.push_back({3900, 200, 0});
  dashed.push_back({200, 250, 0});
  auto stream = [&](int coor_mode) {
    return tek::set_coor_mode(coor_mode, 6) + tek::command("SO") + i(1) + tek::vector_run(coor_mode, points) +
           tek::vector_run(coor_mode, step) + tek::command("SC") + tek::command("SO") + i(2) + tek::command("MV") +
           i(2) + tek::vector_run(coor_mode, dashed) +
           tek::command("SC");
  };
  // Drawn last: the dashed segment's last line, from (3900, 200) to (200, 250).
  auto last_line_drawn = [](const Screenshot& s, const AddressPlaces& at) {
    const Rgb background = s.at(int(at.x(100)), int(at.row(3050)));  // beside every line
    int lit = 0;
    for (double x = 300; x < 3800; x += 4096.0 / 1280) lit += s.lit_near(at.x(x), at.row(200 + (3900 - x) / 74), background);
    return lit > 200;  // of some 1100 columns; the curve crosses the line in a few
  };
  const std::vector<Rgb> grid = rested_graphics_window(stream(0), last_line_drawn),
                         floats = rested_graphics_window(stream(2), last_line_drawn);
  ASSERT_FALSE(grid.empty()) << "no rested picture";
  ASSERT_FALSE(floats.empty()) << "no rested picture";
  ASSERT_EQ(grid.size(), floats.size());
  std::map<std::tuple<int, int, int>, size_t> colours;
  for (const Rgb& c : grid) ++colours[{c.r, c.g, c.b}];
  size_t background = 0, differing = 0;
  for (const auto& [c, n] : colours) background = std::max(background, n);
  for (size_t k = 0; k < grid.size(); ++k) differing += !(grid[k] == floats[k]);
  EXPECT_GT(grid.size() - background, 2000u) << "the curve drawn";
  EXPECT_EQ(differing, 0u);
}

}  // namespace
