// A selection list whose entries are texts in one built-in font.
#pragma once

#include "toolkit/ui_selection_list.h"

class ImageText;

class UITextSelectionList : public UISelectionList {
 public:
  // How the list selects and looks, named where the list is made.
  struct options {
    bool single = true;  // one entry at a time, else any number
    bool redraw = false;
    bool black_border = false;
    bool light_fill = false;
  };
  // The list owns a copy of each of the `count` strings. A height of 0
  // leaves the list as high as its entries.
  UITextSelectionList(UIWindow* window, uintptr_t* (*getter)(long), short x, short y,
                      unsigned short width, unsigned short height, unsigned char font,
                      const char* const* strings, unsigned short count, options how,
                      void (*change)(long, long, bool, bool));
  ~UITextSelectionList() override;

 private:
  Image** texts = nullptr;  // owned ImageText entries
  unsigned short text_count = 0;
};
