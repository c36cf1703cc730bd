/*
 * Tests the text selection list under real button and motion events, in both multiple and single
 * mode. The caller keeps the selection. In multiple mode, the getter points to a uintptr_t holding
 * the address of selected_words, one word per entry, where a nonzero word means the entry is
 * selected. In single mode, it points to single_index, which holds the selected entry plus one.
 * Each change is reported through changed, also as entry plus one, together with whether the entry
 * was already selected and whether anything changed. Row positions come from the first font's line
 * height, so the tests hold for any font size.
 */
#include <gtest/gtest.h>  // before X11, whose macros clash with its names

#include <vector>

#include "tests/toolkit/toolkit_fixture.h"
#include "tests/toolkit/widget_events.h"
#include "toolkit/fonts.h"
#include "toolkit/ui_slider.h"
#include "toolkit/ui_text_selection_list.h"

namespace {

const char* const names[] = {"zero", "one", "two", "three", "four", "five", "six", "seven"};
constexpr int entry_count = 8;

// The caller's selection storage.
uintptr_t selected_words[entry_count];
// The list reads the words through an address stored as an integer, because the getter returns a
// uintptr_t pointer.
uintptr_t words_address;
uintptr_t single_index;
uintptr_t* multiple_getter(long) { return &words_address; }
uintptr_t* single_getter(long) { return &single_index; }

struct Change {
  long entry;
  bool again, changed;
  bool operator==(const Change&) const = default;
};
std::vector<Change> changes;
// The first argument is not used here; only entry and the two flags are recorded.
void changed(long, long entry, bool again, bool did_change) {
  changes.push_back({entry, again, did_change});
}

class SelectionList : public testing::Test {
 protected:
  void SetUp() override {
    // The storage is global, so each test resets it and points words_address back at the array.
    for (uintptr_t& w : selected_words) w = 0;
    words_address = reinterpret_cast<uintptr_t>(selected_words);
    single_index = 0;
    changes.clear();
  }
  // The list sits at (10, 10) and is 120 wide. A height of 0 makes it tall enough to show every
  // entry without a slider.
  UITextSelectionList* make(ShownWindow& shown, bool single, unsigned short height = 0) {
    auto* list = new UITextSelectionList(&shown.window, single ? single_getter : multiple_getter,
                                         10, 10, 120, height, 0, names, entry_count,
                                         {.single = single}, changed);
    shown.window.repair_objects();
    return list;
  }
  // The middle row of entry i of a list at y 10 that is not scrolled.
  static int row_of(int i) {
    int h = Fonts::fonts[0]->line_height;
    // There is a 5-pixel inset, then one row of line_height + 1 per entry. With a line height of
    // 13, entry 2's middle row is 10 + 5 + 28 + 6 = 49.
    return 10 + 5 + i * (h + 1) + h / 2;
  }
  static std::vector<int> selection() {
    std::vector<int> on;
    for (int i = 0; i < entry_count; ++i) {
      if (selected_words[i] != 0) on.push_back(i);
    }
    return on;
  }
  static void press(ShownWindow& shown, int i, unsigned state = 0) {
    XEvent p = button_event(shown.window, ButtonPress, Button1, 60, row_of(i), state);
    shown.window.handle_window_event(&p, true);
    // The release carries Button1Mask because the button is still down when the release event is
    // made.
    XEvent r = button_event(shown.window, ButtonRelease, Button1, 60, row_of(i), Button1Mask);
    shown.window.handle_window_event(&r, true);
  }
  static void motion(ShownWindow& shown, int i) {
    // Motion with Button1Mask set is a drag with the first button held.
    XEvent m = motion_event(shown.window, 60, row_of(i), Button1Mask);
    shown.window.handle_window_event(&m, true);
  }
};

TEST_F(SelectionList, ClickControlClickAndShiftClick) {
  ShownWindow shown(200, 200);
  make(shown, false);
  press(shown, 2);
  EXPECT_EQ(selection(), (std::vector<int>{2}));
  press(shown, 5, ControlMask);
  EXPECT_EQ(selection(), (std::vector<int>{2, 5}));
  press(shown, 5, ControlMask);  // toggles off again
  EXPECT_EQ(selection(), (std::vector<int>{2}));
  press(shown, 1);
  // The plain click on 1 selects only 1 and makes it the anchor. Shift-clicking 4 then selects the
  // whole range 1 to 4.
  press(shown, 4, ShiftMask);
  EXPECT_EQ(selection(), (std::vector<int>{1, 2, 3, 4}));
  press(shown, 6);  // a plain click keeps only the clicked entry
  EXPECT_EQ(selection(), (std::vector<int>{6}));
  press(shown, 6);
  // Clicking the only selected entry reports entry 6 as 7, with again true and changed false.
  EXPECT_EQ(changes.back(), (Change{7, true, false}));
}

// At every drag step the selection is exactly the range between the anchor
// and the pointer's entry, and each change is reported like set_range does.
TEST_F(SelectionList, DragSelectsExactlyTheRangeFromTheAnchor) {
  ShownWindow shown(200, 200);
  make(shown, false);
  press(shown, 0);
  // The press has no release, so the motion events below drag from entry 3.
  XEvent p = button_event(shown.window, ButtonPress, Button1, 60, row_of(3), ControlMask);
  shown.window.handle_window_event(&p, true);  // anchor 3, with 0 kept selected
  ASSERT_EQ(selection(), (std::vector<int>{0, 3}));
  changes.clear();
  struct Step { int entry; std::vector<int> selected; };
  // Entries outside the anchor-to-pointer range are dropped, except 0, which was selected before
  // the drag began. Dragging up to 1 gives {0, 1, 2, 3}; moving back to 2 drops 1 again.
  const Step steps[] = {
      {5, {0, 3, 4, 5}}, {6, {0, 3, 4, 5, 6}}, {4, {0, 3, 4}}, {3, {0, 3}},
      {1, {0, 1, 2, 3}}, {2, {0, 2, 3}},       {7, {0, 3, 4, 5, 6, 7}},
  };
  for (const Step& s : steps) {
    motion(shown, s.entry);
    EXPECT_EQ(selection(), s.selected) << "dragged to " << s.entry;
    ASSERT_FALSE(changes.empty());
    // Each step reports the pointer's entry plus one, with again false and changed true.
    EXPECT_EQ(changes.back(), (Change{s.entry + 1, false, true}));
  }
  EXPECT_EQ(changes.size(), std::size(steps));
  // Staying on the same entry changes and reports nothing.
  motion(shown, 7);
  EXPECT_EQ(changes.size(), std::size(steps));
}

TEST_F(SelectionList, SingleModeReportsAgainForTheSelectedEntry) {
  ShownWindow shown(200, 200);
  make(shown, true);
  press(shown, 2);
  // Entry 2 is stored as 3, one more than its index.
  EXPECT_EQ(single_index, 3u);
  press(shown, 2);
  // The second click on the same entry reports again true and changed false, with no new
  // selection.
  EXPECT_EQ(changes, (std::vector<Change>{{3, false, true}, {3, true, false}}));
  // In single mode, a drag ends on the entry under the pointer, so entry 4 is stored as 5.
  drag_button1(shown.window, 60, row_of(0), {{60, row_of(4)}});
  EXPECT_EQ(single_index, 5u);
}

TEST_F(SelectionList, HeightZeroShowsAllAndFixedHeightScrolls) {
  ShownWindow shown(200, 200);
  UITextSelectionList* all = make(shown, false);
  int h = Fonts::fonts[0]->line_height;
  EXPECT_EQ(all->slider, nullptr);
  // Every entry takes line_height + 1 except the last, which has no gap, and the 5-pixel inset on
  // each side adds 10.
  EXPECT_EQ(all->height, entry_count * (h + 1) - 1 + 10);
  delete all;
  // Entries shorter than 27 pixels still give a natural height of 37.
  UITextSelectionList* small = make(shown, false, 1);
  EXPECT_EQ(small->height, 37);
  delete small;
  // Entries that fit: the slider shows 1 of 1 without callbacks.
  UITextSelectionList* roomy = make(shown, false, 150);
  ASSERT_NE(roomy->slider, nullptr);
  // When every entry fits, the slider has no change callback and a maximum of 1.
  EXPECT_EQ(roomy->slider->change_cb, nullptr);
  EXPECT_EQ(roomy->slider->maximum, 1);
  EXPECT_EQ(roomy->scroll, 0);
}

TEST_F(SelectionList, MiddleButtonDragScrollsWithinTheEnds) {
  ShownWindow shown(200, 200);
  UITextSelectionList* list = make(shown, false, 50);
  // The furthest the list can scroll: the content height above the shown height, after adding back
  // the 10 for the insets.
  int largest = list->total_height - list->height + 10;
  ASSERT_GT(largest, 10);
  // A Button2 press at y 30 starts a scroll drag, not a selection.
  XEvent p = button_event(shown.window, ButtonPress, Button2, 60, 30);
  shown.window.handle_window_event(&p, true);
  XEvent up = motion_event(shown.window, 60, 20, Button2Mask);
  shown.window.handle_window_event(&up, true);
  // Moving the pointer up by 10 scrolls by 10.
  EXPECT_EQ(list->scroll, 10);
  XEvent far_up = motion_event(shown.window, 60, -300, Button2Mask);
  shown.window.handle_window_event(&far_up, true);
  // Moves past either end are clamped, to largest going up and to 0 going down.
  EXPECT_EQ(list->scroll, largest);
  XEvent far_down = motion_event(shown.window, 60, 300, Button2Mask);
  shown.window.handle_window_event(&far_down, true);
  EXPECT_EQ(list->scroll, 0);
  // The slider follows at the next draw; moving its knob scrolls the list.
  XEvent q = motion_event(shown.window, 60, 30 - largest / 2, Button2Mask);
  shown.window.handle_window_event(&q, true);
  list->draw();
  // The slider counts the other way from scroll, so its value is largest minus scroll.
  EXPECT_EQ(list->slider->value(), largest - list->scroll);
  EXPECT_EQ(synced_x_error_count(), 0);
}

TEST_F(SelectionList, SelectedEntriesShowInverted) {
  ShownWindow shown(200, 200, 0xFFFFFF);
  UITextSelectionList* list = make(shown, false);
  press(shown, 1);
  auto pixels = shown.read_pixels();
  int h = Fonts::fonts[0]->line_height;
  // The entry band's last column is 6 inside the list's right edge.
  int right = list->x + list->width - 6;  // last column of an entry's band
  auto at = [&](int px, int py) { return pixels[size_t(py) * 200 + size_t(px)]; };
  int top1 = 10 + 5 + (h + 1);
  EXPECT_EQ(at(right, top1), 0u);            // band of entry 1, in the text colour
  EXPECT_EQ(at(right, top1 + h), 0u);
  // Two rows into entry 0's band, which is unselected and so stays white.
  EXPECT_EQ(at(right, top1 - h - 1 + 2), 0xFFFFFFu);  // entry 0 unselected
  int white_in_band = 0;
  // Counts white pixels in the selected band, which is filled in the text colour. White marks the
  // letters, which are drawn inverted.
  for (int px = list->x + 5; px < list->x + 60; ++px) {
    for (int py = top1; py < top1 + h; ++py) white_in_band += at(px, py) == 0xFFFFFF;
  }
  EXPECT_GT(white_in_band, 5);  // the text, inverted
}

}  // namespace
