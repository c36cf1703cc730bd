/*
 * Tests four display-only widgets drawn into a shown test window: an image label, a text label, a
 * colour bar and a material label. Each test builds its widget on the window, configures it, then
 * redraws or repairs the window before checking sizes, fields or sampled pixels. The colour bar
 * runs as a parameterised test over a table of box shapes and fill levels. The material label test
 * checks that the label draws itself with no callback, and otherwise hands its inner area to the
 * callback during repair.
 */
#include "base/checked_mm.h"
#include "tests/toolkit/widget_pixels.h"
#include "toolkit/image_text.h"
#include "toolkit/ui_app_context.h"
#include "toolkit/ui_color_bar.h"
#include "toolkit/ui_label.h"
#include "toolkit/ui_material_label.h"
#include "toolkit/ui_text_label.h"

namespace {

using UILabelTest = WidgetTest;

TEST_F(UILabelTest, DrawsItsImageCentredAndStippledWhenInactive) {
  ShownWindow shown(20, 22, paper);
  auto* label = new UILabel(&shown.window, 3, nullptr);
  // Width and height of 0 leave the size to the label. For this one-character image it comes to 11
  // x 18, and the points checked below assume that size.
  label->reconfigure(1, 1, 0, 0, true, false, 0, widget_bg, false,
                     new ImageText(0, 0, dup_chars("A")));
  EXPECT_EQ(label->width, 11);
  EXPECT_EQ(label->height, 18);
  EXPECT_EQ(label->cursor, AppContext->cursor(UIAppContext::cursor_left_ptr));
  shown.window.redraw();
  // Going inward from the label's origin: a black corner, then paper, then the widget background.
  // Row 6 holds the image's black pixels.
  expect_points(shown, {{1, 1, black}, {2, 2, paper}, {3, 3, widget_bg},
                        {4, 6, black}, {5, 6, black}, {6, 6, black}});
  // The pixel map is printed only when a check failed, to show what was actually drawn.
  if (HasFailure()) printf("%s", pixel_map(shown).c_str());
  // Only the ninth argument changes here, to true. The checks that follow show it as the inactive
  // look: a stipple over the image, and presses that are not handled.
  label->reconfigure(1, 1, 0, 0, true, false, 0, widget_bg, true, nullptr);
  shown.window.repair_objects();
  auto pixels = shown.read_pixels();
  // The window is 20 wide, so y * 20 + x indexes a pixel. Columns 4 and 5 of row 6 were both black
  // before; after the stipple, exactly one of them is.
  EXPECT_NE(pixels[6 * 20 + 4] == black, pixels[6 * 20 + 5] == black);  // checkerboard
  EXPECT_FALSE(send(shown.window, ButtonPress, 5, 5));
}

TEST_F(UILabelTest, TextLabelGrowsButNeverShrinksAndSetTextResetsTheInk) {
  ShownWindow shown(60, 22, paper);
  auto* label = new UITextLabel(&shown.window, 1, 1, 0, 0, 0, false, false, false, "ABC");
  // A text label's object_id is expected to equal object_tag of its own address.
  EXPECT_EQ(label->object_id, object_tag(label));
  // The expected widths assume 7 pixels per character plus 4. So "ABC" gives 25 and "ABCDE" gives
  // 39.
  EXPECT_EQ(label->width, 21 + 4);
  label->set_text("A");
  // Shorter text keeps the width it had, 25, rather than the 11 that "A" alone would need.
  EXPECT_EQ(label->width, 25);
  label->set_text("ABCDE");
  EXPECT_EQ(label->width, 35 + 4);
  label->set_ink_color(0xFF0000);
  EXPECT_EQ(label->text_colour, 0xFF0000u);
  shown.window.redraw();
  label->set_text("A");
  // Setting new text puts the ink back to 0, even though it was set to red and drawn with it.
  EXPECT_EQ(label->text_colour, 0u);
  label->set_position(5, 2);
  EXPECT_EQ(label->x, 5);
  // Moving the label keeps the width it grew to.
  EXPECT_EQ(label->width, 39);
}

// One bar shape: its box size, its fill level and the pixels expected inside the 40 x 40 window.
struct BarCase {
  const char* name;
  unsigned short width, height;
  int level;
  std::vector<Point> points;
};

constexpr uint32_t bar = 0xFF8000;

// The inside is the box inset by 5 on each side. For a 40 x 20 box at level 50, the inside is 30
// columns wide; 15 of them are filled, columns 5 to 19. Boxes that are taller than wide, and
// square ones, fill from the bottom instead: a 20 x 40 box at 50 fills rows 20 to 34 of the inside
// rows 5 to 34.
const BarCase bar_cases[] = {
    {"FullHorizontalFillsInset5Rows5To14", 40, 20, 100,
     {{5, 5, bar}, {34, 14, bar}, {35, 10, paper}, {5, 15, paper}, {4, 10, paper},
      {5, 4, paper}}},
    {"HalfHorizontalFillsFromTheLeft", 40, 20, 50, {{19, 10, bar}, {20, 10, paper}}},
    {"HalfVerticalFillsFromTheBottom", 20, 40, 50,
     {{10, 34, bar}, {10, 20, bar}, {10, 19, paper}, {14, 30, bar}, {15, 30, paper}}},
    {"SquareFillsFromTheBottom", 20, 20, 50, {{10, 14, bar}, {10, 10, bar}, {10, 9, paper}}},
    {"LevelZeroShowsNoBar", 40, 20, 0, {{5, 10, paper}, {20, 10, paper}}},
};

// gtest prints a failing parameter through this, so only the case name appears.
void PrintTo(const BarCase& c, std::ostream* os) { *os << c.name; }

class UIColorBarLook : public testing::TestWithParam<BarCase> {};

TEST_P(UIColorBarLook, FillsItsShareOfTheInside) {
  const BarCase& c = GetParam();
  ShownWindow shown(40, 40, paper);
  auto* b = new UIColorBar(&shown.window, 1, nullptr);
  b->reconfigure(0, 0, c.width, c.height, false, false, false, c.level, bar);
  shown.window.redraw();
  std::vector<Point> points = c.points;
  points.push_back({2, 2, black});  // the sunken bevel
  expect_points(shown, points);
  if (HasFailure()) printf("%s", pixel_map(shown).c_str());
}

// Each case name doubles as the test's name suffix, so the names must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(Levels, UIColorBarLook, testing::ValuesIn(bar_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// count goes up on every callback, so a test can check how many times the label called it.
struct Sample {
  int count = 0;
  long material, x, y, width, height;
};
// A global, because the callback is a plain function pointer and cannot carry state.
Sample sample;
void record_sample(long material, long x, long y, long width, long height) {
  sample = {sample.count + 1, material, x, y, width, height};
}

TEST_F(UILabelTest, MaterialLabelHandsItsAreaToTheSampleCallback) {
  ShownWindow shown(40, 40, paper);
  auto* m = new UIMaterialLabel(&shown.window, 1, nullptr);
  // A 5 x 5 request is below the minimum size. With no callback, the label draws itself, as the
  // points checked below show.
  m->reconfigure(2, 3, 5, 5, false, false, false, 12, nullptr);
  EXPECT_EQ(m->width, 15);  // the minimum size
  shown.window.redraw();
  expect_points(shown, {{4, 5, black}, {8, 10, paper}});
  shown.window.repair_objects();
  // With a callback, the area handed over is the box inset by 5. The box at (2, 3) sized 20 x 30
  // gives x 7, width 10 and height 20. Its y counts up from the window's bottom: 40 - (3 + 30) + 5
  // = 12.
  m->reconfigure(2, 3, 20, 30, false, false, false, 12, record_sample);
  EXPECT_TRUE(m->damaged);
  shown.window.repair_objects();
  // The callback runs during repair, once for the one repair.
  EXPECT_EQ(sample.count, 1);
  EXPECT_EQ(sample.material, 12);
  EXPECT_EQ(sample.x, 2 + 5);
  EXPECT_EQ(sample.y, 40 - 3 - 30 + 5);  // from the window's bottom
  EXPECT_EQ(sample.width, 10);
  EXPECT_EQ(sample.height, 20);
  m->reconfigure(2, 3, 20, 30, false, false, false, 12, record_sample);
  EXPECT_TRUE(m->damaged);  // even with nothing changed
}

}  // namespace
