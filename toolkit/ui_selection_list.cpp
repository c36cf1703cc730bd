/*
 * Shows a column of entry images, one above another with a one-pixel gap, which the user selects
 * with button 1 and scrolls with a slider or a button-2 drag. The selection lives outside the
 * list. selection_getter returns a word that in single mode holds the chosen entry plus 1, and in
 * multiple mode holds the address of an array with one word per entry, nonzero when that entry is
 * selected. reconfigure measures the entries and decides whether a slider is needed. handle_event
 * turns presses and drags into selection changes through helpers that each call the change
 * callback, and draw paints the visible entries under a scissor.
 */
#include "toolkit/ui_selection_list.h"
#include "toolkit/widget_geometry.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>

#include "base/internal_error.h"
#include "gl/gl_context.h"
#include "toolkit/image.h"
#include "toolkit/ui_app_context.h"
#include "toolkit/ui_slider.h"
#include "toolkit/ui_window.h"

// Pointer position and image of the last button-1 press on an entry, read back through get_entry.
short UISelectionList::entry_x = 0;
short UISelectionList::entry_y = 0;
const Image* UISelectionList::entry_image = nullptr;
// For button-2 drag scrolling: the pointer row and the scroll at the press. drag_selection_list is
// the list that took the last press, and only that list follows motion.
int UISelectionList::pixel_drag_start = 0;
int UISelectionList::slider_drag_start = 0;
UISelectionList* UISelectionList::drag_selection_list = nullptr;

namespace {
// Name passed to internal_error together with the number of the failed check.
constexpr const char* module = "UISelectionList";
}

UISelectionList::UISelectionList(UIWindow* window_, long object_id_, void (*enter)(long),
                                 uintptr_t* (*getter)(long))
    : UITopObject(window_, object_id_, enter), selection_getter(getter) {}

UISelectionList::~UISelectionList() {
  // Deleting the slider may redraw the window whole; this list, whose
  // entries may be gone already, is then left out.
  discarded = true;
  delete slider;
  if (drag_selection_list == this) drag_selection_list = nullptr;
}

void UISelectionList::get_entry(short* x, short* y, const Image** image) {
  *x = entry_x;
  *y = entry_y;
  *image = entry_image;
}

uintptr_t* UISelectionList::selection_words() const {
  // In multiple mode the getter's word is itself the address of the per-entry array.
  return reinterpret_cast<uintptr_t*>(*selection_getter(object_id));
}

bool UISelectionList::is_selected(int entry) const {
  // In single mode a word of 0 means no choice; any other value is the choice plus 1.
  if (single) return *selection_getter(object_id) == static_cast<uintptr_t>(entry + 1);
  return selection_words()[entry] != 0;
}

void UISelectionList::reconfigure(short x_, short y_, unsigned short width_,
                                  unsigned short height_, bool single_, unsigned short count_,
                                  bool new_entries, Image** entries_, bool redraw,
                                  bool black_border_, bool light_fill_,
                                  void (*change)(long, long, bool, bool), bool busy_exempt_,
                                  unsigned long text_color, unsigned long background) {
  busy_exempt = busy_exempt_;
  // Entries are stored as given, not copied; anchor and last are reset because old indices may not
  // fit the new list.
  if (new_entries) {
    entries = entries_;
    count = count_;
    anchor = -1;
    last = -1;
    widest = 0;
    // tallest starts at 27, so a scrolling list is at least 37 high. total_height counts one
    // separator row between entries: heights 20, 20 and 30 give 72.
    tallest = 27;
    total_height = 0;
    for (unsigned short i = 0; i < count; ++i) {
      widest = std::max(widest, entries[i]->width);
      tallest = std::max(tallest, entries[i]->height);
      total_height += entries[i]->height;
    }
    if (count > 0) total_height += count - 1;
  }
  // A height of 0 asks for a list tall enough to show every entry, with no slider and no
  // scrolling.
  if (height_ == 0) {
    minimum_height = static_cast<unsigned short>(total_height + 10);
    delete slider;
    slider = nullptr;
    slider_room = 0;
    scroll = 0;
  } else {
    minimum_height = static_cast<unsigned short>(tallest + 10);
    // scroll_by_slider reads the slider's id back as this list.
    if (slider == nullptr) slider = new UISlider(window, object_tag(this), nullptr);
    // 26 pixels for the slider plus 5 between it and the entries.
    slider_room = 31;
  }
  // Width 0 fits the widest entry; any other width needs at least 36 pixels beside the slider.
  minimum_width = static_cast<unsigned short>(width_ == 0 ? slider_room + 10 + widest
                                                          : slider_room + 36);
  unsigned short w = std::max(minimum_width, width_);
  unsigned short h = std::max(minimum_height, height_);
  bool moved = x_ != x || y_ != y || w != width || h != height;
  // The old area is erased before the fields change, while they still describe it.
  if (moved && window->mapped) erase();
  if (!moved && black_border_ == black_border && light_fill_ == light_fill &&
      text_color == text_colour && background == background_colour && single_ == single &&
      change == change_cb && !new_entries && !redraw) {
    return;
  }
  x = x_;
  y = y_;
  width = w;
  height = h;
  store_look(*this, black_border_, light_fill_, text_color, background);
  single = single_;
  change_cb = change;
  cursor = action_cursor(change != nullptr);
  damaged = true;
  // Fresh entries start scrolled to the first selected one.
  if (new_entries) scroll_to_first_selected();
}

void UISelectionList::scroll_to_first_selected() {
  // Nothing to do without a slider, or when every entry fits inside the 5-pixel insets.
  if (slider == nullptr || total_height + 10 <= height) return;
  // largest is the farthest scroll: content 200 high in a list 100 high gives 110.
  int largest = total_height - height + 10;
  scroll = 0;
  int first = -1;
  if (single) {
    uintptr_t k = *selection_getter(object_id);
    if (k >= 1 && k <= count) first = int(k) - 1;
  } else {
    for (int i = 0; i < count && first < 0; ++i) {
      if (selection_words()[i] != 0) first = i;
    }
    // In multiple mode the first selected entry also becomes the anchor for a later shift-press.
    if (first >= 0) anchor = first;
  }
  if (first < 0) return;
  int above = 0;
  for (int i = 0; i < first; ++i) above += entries[i]->height + 1;
  // Each entry above adds its height plus a separator row; the sum is capped so the list never
  // scrolls past its end.
  scroll = std::min(above, largest);
}

int UISelectionList::entry_at(int py) const {
  // py is a window row, and the bottoms run down from the top inset, shifted up by scroll. With y
  // 0, scroll 0 and entries 20 high, the bottoms are 26, 47 and so on, so row 30 falls in entry 1.
  // Rows above the first entry give 0, and rows below the last give count - 1.
  int bottom = y - scroll + 5;
  for (int i = 0; i < count; ++i) {
    bottom += entries[i]->height + 1;
    if (py < bottom) return i;
  }
  return count - 1;
}

void UISelectionList::turn_on(int entry) {
  if (entry < 0 || entry >= count) internal_error(453, module);
  uintptr_t* word = selection_getter(object_id);
  // The callback gets the entry plus 1, whether it was already the choice, and whether the word
  // changed.
  bool changed = *word != static_cast<uintptr_t>(entry + 1);
  *word = static_cast<uintptr_t>(entry + 1);
  if (change_cb != nullptr) change_cb(object_id, entry + 1, !changed, changed);
}

void UISelectionList::toggle_one(int entry) {
  if (entry < 0 || entry >= count) internal_error(408, module);
  uintptr_t* words = selection_words();
  words[entry] = words[entry] != 0 ? 0 : 1;
  // A toggle always changes the word, so the callback always reports a change and never reports
  // the entry as already on.
  if (change_cb != nullptr) change_cb(object_id, entry + 1, false, true);
}

void UISelectionList::turn_one_on_others_off(int entry) {
  if (entry < 0 || entry >= count) internal_error(420, module);
  uintptr_t* words = selection_words();
  bool changed = false;
  for (int i = 0; i < count; ++i) {
    if (i != entry && words[i] != 0) {
      words[i] = 0;
      changed = true;
    }
  }
  bool was_on = words[entry] != 0;
  if (!was_on) {
    words[entry] = 1;
    changed = true;
  }
  // The callback reports whether the entry was on before and whether any word changed.
  if (change_cb != nullptr) change_cb(object_id, entry + 1, was_on, changed);
}

void UISelectionList::set_range(int a, int b, bool on) {
  if (a < 0 || a >= count) internal_error(379, module);
  if (b < 0 || b >= count) internal_error(380, module);
  uintptr_t* words = selection_words();
  uintptr_t value = on ? 1 : 0;
  bool changed = false;
  // a and b may come in either order, and both ends are included.
  for (int i = std::min(a, b); i <= std::max(a, b); ++i) {
    if (words[i] != value) {
      words[i] = value;
      changed = true;
    }
  }
  // The callback names the b end and runs only when some word changed.
  if (changed && change_cb != nullptr) change_cb(object_id, b + 1, false, true);
}

// A button-1 drag in multiple mode: the entries between the anchor and the
// pointer are exactly the selected range; what the previous step selected
// beyond it is dropped, entries outside both ranges are left alone.
void UISelectionList::drag_range(int entry) {
  int low = std::min(anchor, entry), high = std::max(anchor, entry);
  // from..to also spans the previous step's range. With anchor 2, last 6 and entry 4, the new
  // range is 2..4 and the pass over 2..6 clears entries 5 and 6.
  int from = std::min(low, std::min(anchor, last));
  int to = std::max(high, std::max(anchor, last));
  uintptr_t* words = selection_words();
  bool changed = false;
  for (int i = from; i <= to; ++i) {
    uintptr_t value = i >= low && i <= high ? 1 : 0;
    if (words[i] != value) {
      words[i] = value;
      changed = true;
    }
  }
  if (changed && change_cb != nullptr) change_cb(object_id, entry + 1, false, true);
}

void UISelectionList::scroll_by_slider(long id) {
  auto* list = reinterpret_cast<UISelectionList*>(id);
  UISlider* s = list->slider;
  // Uses the same rounding as UISlider::value. draw gives the slider the range 0..largest and the
  // value largest - scroll, so scroll comes back as largest - value, and the slider's maximum
  // means scroll 0.
  long value = long(double(s->maximum - s->minimum) * s->knob_position / s->track_length + 0.5) +
               s->minimum;
  list->scroll = int(list->total_height - value - list->height + 10);
  if (list->window->mapped) list->draw();
}

bool UISelectionList::handle_event(const XEvent* event) {
  switch (event->type) {
    case ButtonPress: {
      const XButtonEvent& b = event->xbutton;
      if (b.button == Button2) {
        // A button-2 press anywhere in the list starts drag scrolling from this row and this
        // scroll.
        pixel_drag_start = b.y;
        slider_drag_start = scroll;
        drag_selection_list = this;
        return true;
      }
      if (b.button != Button1) {
        drag_selection_list = nullptr;
        return false;
      }
      // A button-1 press counts only on an active, non-empty list and only inside the entry area
      // to the right of the slider.
      if (change_cb == nullptr || count == 0 || !(x + slider_room + 5 < b.x) ||
          !(b.x < x + width - 5) || !(y + 5 < b.y) || !(b.y < y + height - 5)) {
        drag_selection_list = nullptr;
        return false;
      }
      int i = entry_at(b.y);
      entry_x = short(b.x);
      entry_y = short(b.y);
      entry_image = entries[i];
      // Single mode always makes a choice. Multiple mode extends from the anchor with shift,
      // toggles with control, and otherwise selects only this entry.
      if (single) turn_on(i);
      else if ((b.state & ShiftMask) != 0 && anchor >= 0) set_range(anchor, i, true);
      else if ((b.state & ControlMask) != 0) toggle_one(i);
      else turn_one_on_others_off(i);
      // Every press moves both anchor and last here, so a later drag or shift-press starts from
      // this entry.
      anchor = i;
      last = i;
      drag_selection_list = this;
      if (window->mapped) draw();
      return true;
    }
    case MotionNotify: {
      const XMotionEvent& m = event->xmotion;
      if ((m.state & (Button1Mask | Button2Mask)) == 0 || count == 0 ||
          drag_selection_list != this) {
        return false;
      }
      if ((m.state & Button1Mask) != 0 && change_cb != nullptr) {
        int i = entry_at(m.y);
        // Motion that stays within the same entry changes nothing.
        if (i == last) return true;
        if (single) turn_on(i);
        else if (anchor >= 0 && last >= 0) drag_range(i);
        last = i;
        if (anchor == -1) anchor = i;
        if (window->mapped) draw();
      } else if ((m.state & Button2Mask) != 0 && slider != nullptr) {
        int old = scroll;
        // Moving the pointer up scrolls the content down: 10 rows up from the press adds 10 to the
        // scroll, which is kept between 0 and largest.
        scroll = std::min(std::max(0, slider_drag_start + pixel_drag_start - m.y),
                          total_height - height + 10);
        if (scroll != old && window->mapped) draw();
      }
      return true;
    }
    default:
      return false;
  }
}

void UISelectionList::draw() {
  window->begin_drawing();
  XGLContext* gl = XGLContext::current_context;
  if (slider != nullptr) {
    int largest = total_height - height + 10;
    // When the content overflows, the slider runs 0..largest with value largest - scroll, so its
    // maximum means no scroll. Otherwise the slider gets a fixed range and no callback, and scroll
    // resets to 0.
    if (total_height + 10 > height) {
      slider->reconfigure(short(x + 5), short(y + 5), 26, static_cast<unsigned short>(height - 10),
                          black_border, light_fill, 0, largest, largest - scroll, nullptr,
                          scroll_by_slider, busy_exempt);
    } else {
      scroll = 0;
      slider->reconfigure(short(x + 5), short(y + 5), 26, static_cast<unsigned short>(height - 10),
                          black_border, light_fill, 0, 1, 1, nullptr, nullptr, busy_exempt);
    }
    slider->draw();
  }
  draw_border();
  draw_shadow(false, 2, 2, short(width - 3), short(height - 3));
  // Clip to the entry area; GL counts scissor rows from the bottom.
  gl->enable_scissor(true, x + slider_room + 3, window->height - (y + 5) - (height - 10),
                     width - slider_room - 8, height - 10);
  // top walks down the entries from the inset, shifted up by scroll; each step adds the entry's
  // height and its separator row.
  int top = y - scroll + 5;
  int left = x + slider_room + 4, right = x + width - 5;
  for (int i = 0; i < count; ++i) {
    Image* entry = entries[i];
    int entry_top = top;
    top += entry->height + 1;
    // Entries wholly outside the inset rows are skipped, though top has already advanced past
    // them.
    if (entry_top + entry->height < y + 5 || entry_top > y + height - 6) continue;
    bool selected = is_selected(i);
    if (selected) set_color_to_text_color();
    else set_color_to_background();
    // The fill reaches one row above and one below the entry, which paints the separator rows too.
    fill(left, entry_top - 1, right, entry_top + entry->height + 1);
    if (selected) {
      // A selected entry's image is drawn with inverted colour values over the text-colour fill.
      gl->enable_logic_op(true, GL_COPY_INVERTED);
    } else {
      set_color_to_text_color();
    }
    entry->draw(float(x + slider_room + 5), float(entry_top + entry->height), 0);
    if (selected) gl->enable_logic_op(false);
  }
  set_color_to_background();
  // Rows below the last entry are cleared to the background.
  if (top < y + height - 6) fill(left, top, right, y + height - 6);
  if (change_cb == nullptr) draw_inactive_stipple();
  gl->enable_scissor(false);
  UIObject::draw();
}
