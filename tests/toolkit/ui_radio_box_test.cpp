/*
 * Tests the image radio box and its text variant. Covered: how the mark size and natural size
 * follow the items, the pixels of rows, bands and marks, the light fill and inactive stipple,
 * which row a press reports, and the text box's index handling and memory. The press callback
 * appends to the global picks, and the fixture clears picks before each test. make_box builds a
 * box of two 10 x 10 blocks with id 7 and repairs the window, so the box is drawn before any pixel
 * is read.
 */
#include "base/checked_mm.h"
#include "tests/toolkit/block_image.h"
#include "tests/toolkit/widget_events.h"
#include "tests/toolkit/widget_pixels.h"
#include "toolkit/image.h"
#include "toolkit/ui_text_radio_box.h"

namespace {

// Defaulted equality lets whole vectors of picks be compared in one EXPECT.
struct Pick {
  long id;
  unsigned short index;
  bool operator==(const Pick&) const = default;
};
std::vector<Pick> picks;
void picked(long id, unsigned short index) { picks.push_back({id, index}); }

class UIRadioBoxTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    // picks is global, so it would otherwise carry entries over from an earlier test.
    picks.clear();
  }
  // Two 10 x 10 blocks: mark 9, natural 42 x 36; a height of 40 gives spacing 2.
  UIRadioBox* make_box(ShownWindow& shown, unsigned short height, bool light_fill = false,
                       void (*change)(long, unsigned short) = picked) {
    auto* box = new UIRadioBox(&shown.window, 7, nullptr);
    // A width of 0 leaves the width to the box. The change callback goes last; passing nullptr
    // gives the inactive box used in LightFillAndInactiveStipple.
    box->reconfigure(10, 10, 0, height, 2, true, blocks, 0, false, light_fill, 0, widget_bg,
                     change, false);
    shown.window.repair_objects();
    return box;
  }
  // The images are fixture members, so they outlive every box a test makes from blocks.
  BlockImage first{10, 10}, second{10, 10};
  Image* blocks[2] = {&first, &second};
};

TEST_F(UIRadioBoxTest, MarkAndNaturalSizeFollowTheItems) {
  struct Case {
    std::vector<unsigned short> heights;
    unsigned short mark, natural_width, natural_height;
  };
  // Each row's height adds 3 to the larger of its item height and the mark, and the frame adds 10.
  // Items {6, 12} with mark 11 give rows of 14 and 15, so the height is 10 + 29 = 39. An empty box
  // stays at 10 x 10 with mark 0.
  const Case cases[] = {
      {{20}, 14, 35 + 10 + 8, 10 + 23},          // tallest - 1 limited to 14
      {{6}, 7, 17 + 10 + 8, 10 + 10},            // and at least 7
      {{6, 12}, 11, 27 + 10 + 8, 10 + 14 + 15},  // rows take max(item height, mark) + 3
      {{}, 0, 10, 10},
  };
  ShownWindow shown(100, 100, paper);
  for (const Case& c : cases) {
    std::vector<BlockImage*> images;
    std::vector<Image*> items;
    for (unsigned short h : c.heights) {
      // Every item is 8 wide, so only the heights vary between cases.
      images.push_back(new BlockImage(8, h));
      items.push_back(images.back());
    }
    UIRadioBox box(&shown.window, 1, nullptr);
    box.reconfigure(0, 0, 0, 0, static_cast<unsigned short>(items.size()), true, items.data(), 0,
                    false, false, 0, widget_bg, picked, false);
    // Streaming the item count names the failing case.
    EXPECT_EQ(box.mark_size, c.mark) << c.heights.size();
    EXPECT_EQ(box.width, c.natural_width) << c.heights.size();
    EXPECT_EQ(box.height, c.natural_height) << c.heights.size();
    // Asking for height 0 leaves no extra room, so spacing stays 0.
    EXPECT_EQ(box.spacing, 0);
    for (BlockImage* i : images) delete i;
  }
}

TEST_F(UIRadioBoxTest, DrawsRowsItemsAndMarks) {
  ShownWindow shown(80, 70, paper);
  UIRadioBox* box = make_box(shown, 40);
  // These are ASSERTs because every coordinate below was worked out from mark 9 and spacing 2.
  ASSERT_EQ(box->mark_size, 9);
  ASSERT_EQ(box->spacing, 2);
  // Rows of 14 from y 15 and 30; items at x 33, bottom rows 27 and 42; marks
  // centred at (24, 22) and (24, 37), the first one filled.
  expect_points(shown, {
      {10, 30, paper}, {11, 30, paper},             // border
      {12, 30, black}, {30, 12, black},             // sunken: left and top black
      {49, 30, white}, {30, 47, white},             // right and bottom white
      {33, 18, black}, {42, 27, black}, {33, 33, black}, {42, 42, black},  // items
      {43, 20, widget_bg}, {33, 17, widget_bg}, {33, 28, widget_bg},       // row bands
      {33, 29, paper}, {13, 29, widget_bg}, {45, 44, widget_bg},  // the gap; the ring
      {24, 22, white}, {22, 22, white}, {24, 37, widget_bg},             // filled mark
      {24, 18, black}, {24, 27, white}, {24, 33, black}, {24, 42, white},  // ring: top, bottom
  });
  if (HasFailure()) printf("%s", pixel_map(shown).c_str());
}

TEST_F(UIRadioBoxTest, LightFillAndInactiveStipple) {
  ShownWindow shown(80, 70, paper);
  make_box(shown, 40, true);
  // With light fill, the row bands, the ring and the inner fill all use the light colour where
  // widget_bg was before.
  expect_points(shown, {{43, 20, light}, {45, 44, light}, {13, 29, light}});
  // Deleting the first box erases its area, so the pixels read next come only from the inactive
  // box.
  delete shown.window.first_top;
  UIRadioBox* inactive = make_box(shown, 40, false, nullptr);
  auto pixels = shown.read_pixels();
  int stippled = 0;
  // Row 20, columns 43 to 46, lie in the first row's band to the right of its item.
  for (int x = 43; x < 47; ++x) stippled += pixels[size_t(20) * 80 + size_t(x)] == widget_bg;
  EXPECT_EQ(stippled, 4);  // the stipple is drawn in the background colour over the band
  // An inactive box does not handle the press and reports nothing.
  EXPECT_FALSE(send(shown.window, ButtonPress, 30, 20));
  EXPECT_TRUE(picks.empty());
  EXPECT_EQ(inactive->cursor, AppContext->cursor(UIAppContext::cursor_left_ptr));
  if (HasFailure()) printf("%s", pixel_map(shown).c_str());
}

TEST_F(UIRadioBoxTest, PressReportsTheRowUnderThePointer) {
  ShownWindow shown(80, 70, paper);
  UIRadioBox* box = make_box(shown, 40);
  EXPECT_EQ(box->cursor, AppContext->cursor(UIAppContext::cursor_hand2));
  // Rows walk by spacing + max(mark, item) + 3 = 15 from y 15; the last row takes the rest.
  struct Case {
    int x, y;
    bool handled;
    int index;
  };
  // The handled area runs from x 16 to 46 and from y 16 to 44. Row 0 ends at 29 and row 1 starts
  // at 30, because 15 + 15 = 30. The cases at x 15 and 47 and at y 15 and 45 sit one pixel outside
  // that area.
  const Case cases[] = {
      {30, 16, true, 0},  {30, 29, true, 0},  {30, 30, true, 1},  {30, 44, true, 1},
      {16, 20, true, 0},  {46, 35, true, 1},  // the whole width inside the inset
      {15, 20, false, -1}, {47, 20, false, -1}, {30, 15, false, -1}, {30, 45, false, -1},
  };
  for (const Case& c : cases) {
    picks.clear();
    // The coordinates streamed with the message identify the failing case.
    EXPECT_EQ(send(shown.window, ButtonPress, c.x, c.y), c.handled) << c.x << "," << c.y;
    // The release ends each press, so the next case starts without a button held.
    send(shown.window, ButtonRelease, c.x, c.y);
    if (c.index < 0) {
      EXPECT_TRUE(picks.empty()) << c.x << "," << c.y;
    } else {
      EXPECT_EQ(picks, (std::vector<Pick>{{7, static_cast<unsigned short>(c.index)}}))
          << c.x << "," << c.y;
    }
  }
  // The box leaves its index to the callback; other buttons do nothing.
  EXPECT_EQ(box->current_index, 0);
  picks.clear();
  // A Button3 press is not handled and picks nothing.
  EXPECT_FALSE(send(shown.window, ButtonPress, 30, 20, Button3));
  EXPECT_TRUE(picks.empty());
}

TEST_F(UIRadioBoxTest, TextBoxOwnsItsTextsAndKeepsItsLookOnSetIndex) {
  // The malloc balance must be the same before and after the scope, so everything the text box
  // allocated for its strings is freed when the window goes.
  int32_t balance = GetMallocBalance();
  {
    ShownWindow shown(200, 100, paper);
    const char* const strings[] = {"alpha", "beta", "gamma"};
    // The box is at (5, 5) and sizes itself. It holds three strings and starts at index 2.
    auto* box = new UITextRadioBox(&shown.window, 5, 5, 0, 0, 0, 3, strings, 2, true, false,
                                   picked);
    EXPECT_EQ(box->object_id, object_tag(box));
    EXPECT_EQ(box->current_index, 2);
    EXPECT_EQ(box->count, 3);
    shown.window.repair_objects();
    // A repair clears damaged, so the set_index below is what marks the box damaged.
    EXPECT_FALSE(box->damaged);
    box->set_index(1);
    EXPECT_EQ(box->current_index, 1);
    EXPECT_TRUE(box->damaged);
    EXPECT_TRUE(box->black_border);
    box->set_position(20, 8);
    EXPECT_EQ(box->x, 20);
    EXPECT_EQ(box->current_index, 1);
    // Cleared by hand, so the next check shows that setting the same index damages nothing.
    box->damaged = false;
    box->set_index(1);  // nothing changes
    EXPECT_FALSE(box->damaged);
  }
  EXPECT_EQ(GetMallocBalance(), balance);
}

}  // namespace
