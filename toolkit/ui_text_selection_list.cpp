/*
 * Builds a selection list from a string array. Each string is duplicated into an `ImageText`
 * entry, the entries are passed to the base `reconfigure`, and the destructor deletes the entries
 * and their array.
 */
#include "toolkit/ui_text_selection_list.h"

#include "base/checked_mm.h"
#include "toolkit/image_text.h"
#include "toolkit/ui_window.h"

UITextSelectionList::UITextSelectionList(UIWindow* window_, uintptr_t* (*getter)(long),
                                         short x_, short y_, unsigned short width_,
                                         unsigned short height_, unsigned char font,
                                         const char* const* strings, unsigned short count_,
                                         options how, void (*change)(long, long, bool, bool))
    : UISelectionList(window_, 0, nullptr, getter) {
  text_count = count_;
  // Allocates at least one slot, so a count of 0 still yields an array to free.
  texts = checked_new_array<Image*>(count_ > 0 ? count_ : 1);
  for (unsigned short i = 0; i < count_; ++i) {
    texts[i] = new ImageText(0, font, dup_chars(strings[i]));
  }
  reconfigure(x_, y_, width_, height_, how.single, count_, true, texts, how.redraw,
              how.black_border, how.light_fill, change, false, 0, background_colour_word);
}

UITextSelectionList::~UITextSelectionList() {
  discarded = true;  // its entries go first: no redraw may show this list
  if (texts == nullptr) return;
  for (unsigned short i = 0; i < text_count; ++i) delete texts[i];
  CheckedFree(texts);
}
