/*
 * Provides a one-line editable text field that draws its text with OpenGL bitmap glyphs inside an
 * X11 window. The text lives in a heap buffer that only grows, and `whole_text_width` is kept in
 * step by each edit. Edits go through `insert_string` or `delete_string` and are then followed by
 * `update_changed_text`, which asks the verify callback and may resize the field. The selection
 * state is static and shared by every field, so at most one field owns a selection at a time. The
 * static clipboard copy is handed out on PRIMARY requests and refilled by a paste.
 */
#include "toolkit/ui_text_field.h"

#include <GL/gl.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>

#include "base/checked_mm.h"
#include "gl/gl_context.h"
#include "toolkit/fonts.h"
#include "toolkit/ui_app_context.h"
#include "toolkit/ui_window.h"

// The field whose `selection_begin`/`selection_end` are in force; null means no field has a
// selection. `set_cursor_position` clears it when called on the owner.
UITextField* UITextField::selection_owner = nullptr;
// Indices into the owner's text; `drag` swaps the ends as needed so that begin stays at or before
// end.
int UITextField::selection_begin = 0;
int UITextField::selection_end = 0;
// NUL-terminated heap copy of the last copied, cut or pasted text, freed only by
// `release_clipboard`.
char* UITextField::clipboard = nullptr;
int UITextField::clipboard_length = 0;
// Counts presses at the same x in the focused field: 1 after a plain press, 2 after a word
// selection, back to 0 after select-all or any cursor move.
int UITextField::click = 0;
// Which selection end a drag moves: 0 not yet decided, 1 the begin, any other value the end.
int UITextField::motion_direction = 0;

namespace {
// Only meaningful while some context is current, so callers draw after `begin_drawing`.
XGLContext* gl() { return XGLContext::current_context; }

// Splits a 0xRRGGBB word into fractions; for example 0x8000FF gives 128/255, 0 and 1. The
// transparent word is handled by the context instead of as a colour.
void set_rgb_word(unsigned long word) {
  if (word == transparent_colour_word) {
    gl()->set_gl_color_to_transparent();
  } else {
    gl()->set_gl_color(float((word >> 16) & 0xFF) / 255, float((word >> 8) & 0xFF) / 255,
                       float(word & 0xFF) / 255);
  }
}

// Keys that stand for a character of their own.
struct KeyCharacter {
  unsigned long keysym;
  char character;
};
// Read by the default branch of `handle_key_press`: a matching keysym replaces the character the
// event carried, which then goes through the same glyph check and control-code switch as typed
// text.
constexpr KeyCharacter key_characters[] = {
    {0xFF08, 8},   {0xFF63, ' '}, {0xFF8D, 13},  {0xFF95, '7'}, {0xFF96, '4'}, {0xFF97, '8'},
    {0xFF98, '6'}, {0xFF99, '2'}, {0xFF9A, '9'}, {0xFF9B, '3'}, {0xFF9C, '1'}, {0xFF9D, '5'},
    {0xFF9E, '0'}, {0xFF9F, '.'}, {0xFFAA, '*'}, {0xFFAB, '+'}, {0xFFAD, '-'}, {0xFFAF, '/'},
};

// The x coordinate of the previous press in any field.
int last_click_x = -1;
}  // namespace

// Starts with an empty NUL-terminated buffer of 11 bytes; `grow` reallocates only when the
// recorded capacity falls short.
UITextField::UITextField(UIWindow* window_, long object_id_, void (*enter)(long))
    : UITopObject(window_, object_id_, enter), text(checked_new_array<char>(11)) {
  text[0] = 0;
}

// Clears the shared owner and focus pointers so that neither is left pointing at a destroyed
// field.
UITextField::~UITextField() {
  if (selection_owner == this) selection_owner = nullptr;
  if (window->focused_text_field == this) window->focused_text_field = nullptr;
  // The clipboard goes with the window that hands it out, not with any field.
  if (clipboard != nullptr && window->x_window != 0 &&
      XGetSelectionOwner(window->display, XA_PRIMARY) == window->x_window) {
    release_clipboard();
  }
  CheckedFree(text);
}

// Sums glyph advances over [from, to) and truncates the running total after each glyph; for
// example advances of 5.5 and 5.5 give 5 and then 10. Characters with no glyph add nothing, and a
// field with no font measures 0.
int UITextField::text_width(int from, int to) const {
  if (font == nullptr) return 0;
  float w = 0;
  for (int i = from; i < to; ++i) {
    if (const BitmapCharRec* g = font->glyph(static_cast<unsigned char>(text[i]))) {
      w = float(int(w + g->advance));
    }
  }
  return int(w);
}

// Never shrinks the buffer; the extra byte holds the terminating NUL.
void UITextField::grow(int new_length) {
  if (capacity >= new_length) return;
  text = static_cast<char*>(CheckedRealloc(text, size_t(new_length) + 1));
  capacity = new_length;
}

// Copies the text only when it differs and moves the cursor to its end. A `font_` that differs
// from the current one is dereferenced, and the height line dereferences the font on every call,
// so the font must not be null. A `width_` of 0 sizes the field to its text: with a minimum inner
// width of 2 and a text width of 40, `w` is 54. A given width is raised to at least the minimum
// inner width plus 12.
void UITextField::reconfigure(short x_, short y_, unsigned short width_, unsigned short height_,
                              const BitmapFontRec* font_, bool black_border_, bool light_fill_,
                              const char* new_text, void (*activate)(long), bool (*verify)(long),
                              void (*cycle)(long, cycle_types), unsigned long text_color,
                              unsigned long text_background_) {
  bool changed = false;
  if (new_text != nullptr) {
    int n = int(strlen(new_text));
    if (n != length || memcmp(new_text, text, size_t(n)) != 0) {
      grow(n);
      memcpy(text, new_text, size_t(n) + 1);
      length = n;
      set_cursor_position(length);
      // When the font changes as well, the width is measured below with the new font instead.
      if (font_ == font) whole_text_width = static_cast<unsigned short>(text_width(0, length));
      changed = true;
    }
  }
  if (font_ != font) {
    font = font_;
    const BitmapCharRec* underscore = font->glyph('_');
    // Compares the underscore against the field's current width, before this call sets it. For
    // example, an advance of 8 with a width of 0 gives 18.
    minimum_inner_width = underscore != nullptr && underscore->advance > width
                              ? static_cast<unsigned short>(2 * underscore->advance + 2)
                              : 2;
    whole_text_width = static_cast<unsigned short>(text_width(0, length));
    changed = true;
  }
  minimum_height = static_cast<unsigned short>(font->line_height + 12);
  minimum_width = static_cast<unsigned short>(minimum_inner_width + 12);
  bool fits = minimum_inner_width < whole_text_width + 2;
  int w = width_ == 0 ? (fits ? whole_text_width + 14 : minimum_inner_width + 12)
                      : std::max<int>(minimum_inner_width + 12, width_);
  int h = std::max<int>(minimum_height, height_);
  // Erases the old area before the position or size changes, so nothing is left behind at the old
  // place.
  if (x_ != x || y_ != y || light_fill_ != light_fill || black_border_ != black_border ||
      text_color != text_colour || text_background_ != text_background ||
      activate != activate_cb || verify != verify_cb || w != width || h != height) {
    if (window->mapped) erase();
    x = x_;
    y = y_;
    light_fill = light_fill_;
    black_border = black_border_;
    text_colour = text_color;
    text_background = text_background_;
    activate_cb = activate;
    verify_cb = verify;
    width = static_cast<unsigned short>(w);
    height = static_cast<unsigned short>(h);
    cycle_cb = cycle;
    auto_width = width_ == 0 && fits;
    // Only fields with a verify callback accept typing, so only those get the text cursor shape.
    cursor = AppContext->cursor(verify != nullptr ? UIAppContext::cursor_xterm
                                                   : UIAppContext::cursor_left_ptr);
    changed = true;
  }
  // A field without a verify callback gives up focus, telling the cycle callback with
  // `cycle_down`, and drops the selection. Otherwise, if no field is focused, this one takes focus
  // with all its text selected.
  if (verify_cb == nullptr) {
    if (window->focused_text_field == this) {
      if (cycle_cb != nullptr) cycle_cb(object_id, cycle_down);
      window->focused_text_field = nullptr;
    }
    if (selection_owner == this) selection_owner = nullptr;
  } else if (window->focused_text_field == nullptr) {
    first_visible = 0;
    end_visible = 0;
    select_all();
  }
  // Resetting the scroll makes `calculate_visible_textpart` start again from the first character.
  if (changed) {
    first_visible = 0;
    end_visible = 0;
    damaged = true;
  }
}

// Clears the text and inserts the new string so that `whole_text_width` is summed glyph by glyph.
// Because `set_cursor_position` drops any selection, the insert cannot replace selected text. A
// null string leaves everything unchanged.
void UITextField::set_text(const char* s) {
  if (s == nullptr) return;
  length = 0;
  text[0] = 0;
  whole_text_width = 0;
  first_visible = 0;
  end_visible = 0;
  set_cursor_position(0);
  insert_string(s);
  update_changed_text();
}

// Redraws both fields so the cursor vanishes from the previous one.
void UITextField::set_active() {
  UITextField* previous = window->focused_text_field;
  if (previous == this) return;
  window->focused_text_field = this;
  if (previous != nullptr) previous->redraw_if_mapped();
  redraw_if_mapped();
}

void UITextField::select_all() {
  set_active();
  // Leaves an empty selection at the cursor, which the next two lines widen to the whole text.
  gain_selection();
  selection_begin = 0;
  selection_end = length;
  redraw_if_mapped();
}

// Moving the cursor drops this field's selection and resets the click count, so a later press is
// not taken as a repeated click.
void UITextField::set_cursor_position(int position) {
  cursor_index = position;
  if (selection_owner == this) selection_owner = nullptr;
  click = 0;
}

// Starts an empty selection at the cursor and redraws any previous owner to remove its highlight.
void UITextField::gain_selection() {
  UITextField* previous = selection_owner;
  selection_owner = this;
  selection_begin = cursor_index;
  selection_end = cursor_index;
  if (previous != nullptr && previous != this) previous->redraw_if_mapped();
}

void UITextField::release_clipboard() {
  if (clipboard != nullptr) CheckedFree(clipboard);
  clipboard = nullptr;
  clipboard_length = 0;
}

// Replaces the selection when the field owns one, otherwise inserts at the cursor. For example,
// "hello" with 1..3 selected and "XY" inserted gives a new length of 5+2-2 = 5; the cursor goes to
// 1, the tail "lo" stays at 3, and "XY" fills 1..3 to give "hXYlo" with the cursor at 3. `grow`
// runs first because the shift may write past the old end.
void UITextField::insert_string(const char* s) {
  int n = int(strlen(s));
  bool owned = owns_selection();
  int new_length = length + n - (owned ? selection_end - selection_begin : 0);
  grow(new_length);
  if (owned) {
    int begin = selection_begin;
    int end = selection_end;
    whole_text_width = static_cast<unsigned short>(whole_text_width - text_width(begin, end));
    set_cursor_position(begin);
    // Keeps the scroll start from lying to the right of the cursor.
    if (first_visible > cursor_index) first_visible = cursor_index;
    memmove(text + begin + n, text + end, size_t(length - end));
  } else {
    memmove(text + cursor_index + n, text + cursor_index, size_t(length - cursor_index));
  }
  memcpy(text + cursor_index, s, size_t(n));
  whole_text_width =
      static_cast<unsigned short>(whole_text_width + text_width(cursor_index, cursor_index + n));
  cursor_index += n;
  length = new_length;
  text[length] = 0;
}

// Works like backspace: it removes the character before the cursor or, with an owned selection,
// the whole selection by putting the cursor at its end. For example, "abc" with the cursor at 2
// becomes "ac" with the cursor at 1. At index 0 nothing happens, and `min` keeps the count from
// reaching before the start.
void UITextField::delete_string() {
  int count = 1;
  if (owns_selection()) {
    count = selection_end - selection_begin;
    cursor_index = selection_end;
  }
  if (cursor_index <= 0) return;
  count = std::min(count, cursor_index);
  whole_text_width = static_cast<unsigned short>(
      whole_text_width - text_width(cursor_index - count, cursor_index));
  memmove(text + cursor_index - count, text + cursor_index, size_t(length - cursor_index));
  set_cursor_position(cursor_index - count);
  if (first_visible > cursor_index) first_visible = cursor_index;
  length -= count;
  text[length] = 0;
}

// The verify callback receives the object id. Only when it returns true for an auto-width field
// does the width follow the text; for example, a text width of 40 with an inner minimum of 2 wants
// 54. A mapped field is then erased and repaired through the window, which redraws it, so the
// plain redraw is skipped.
void UITextField::update_changed_text() {
  // A field without a verify callback is never edited by the user; the program
  // only sets its text, so there is nobody to ask.
  if (verify_cb != nullptr && verify_cb(object_id) && auto_width) {
    int wanted = std::max<int>(minimum_inner_width, whole_text_width + 2) + 12;
    if (wanted != width) {
      if (window->mapped) {
        erase();
        width = static_cast<unsigned short>(wanted);
        window->repair_objects();
      } else {
        width = static_cast<unsigned short>(wanted);
      }
      return;
    }
  }
  redraw_if_mapped();
}

// Walks from the left padding (x + 6) across the visible characters, adding widths until the
// boundary reaches `px`. For example, with x = 0, 7-pixel glyphs and px = 16, the boundary goes 6,
// then 13, then 20, and the index is 2.
int UITextField::xcursor_to_label_index(int px) const {
  int index = first_visible;
  int boundary = x + 6;
  while (boundary < px && index < end_visible) {
    boundary += text_width(index, index + 1);
    ++index;
  }
  // Pointing at an edge reaches one character beyond it, so a drag scrolls.
  if (index == first_visible && index > 0) --index;
  else if (index == end_visible && index < length) ++index;
  return index;
}

// Chooses `first_visible` and `end_visible` so the cursor shows within the inner width (width -
// 14), and returns the cursor's pixel offset from the first visible character. The steps run in
// this order: scroll back while the whole tail still fits, jump to the cursor if it lies left of
// the view, scroll right until the cursor fits, then trim characters past the right edge.
int UITextField::calculate_visible_textpart() {
  int available = width - 14;
  end_visible = length;
  int offset = text_width(first_visible, cursor_index);
  // If all the text fits and there is no scroll, everything is shown and no adjustment is needed.
  if (whole_text_width <= available && first_visible == 0) return offset;
  while (first_visible > 0 && text_width(first_visible - 1, first_visible) <
                                  available - text_width(first_visible, length)) {
    --first_visible;
    offset += text_width(first_visible, first_visible + 1);
  }
  if (cursor_index < first_visible) {
    first_visible = cursor_index;
    offset = 0;
  }
  while (offset > available && first_visible < length) {
    offset -= text_width(first_visible, first_visible + 1);
    ++first_visible;
  }
  while (end_visible > cursor_index &&
         text_width(cursor_index, end_visible) > available - offset) {
    --end_visible;
  }
  return offset;
}

// `glBitmap` draws at the raster position and then moves it by the advance, so consecutive calls
// lay out a string; characters without a glyph are skipped and leave no gap.
void UITextField::convert_char_to_bitmap(unsigned char c) const {
  if (const BitmapCharRec* g = font->glyph(c)) {
    glBitmap(g->width, g->height, g->x_origin, g->y_origin, g->advance, 0, g->bitmap);
  }
}

void UITextField::draw_string(int from, int to) const {
  for (int i = from; i < to; ++i) convert_char_to_bitmap(static_cast<unsigned char>(text[i]));
}

void UITextField::set_color_to_text_background_color() const { set_rgb_word(text_background); }

// Draws a bar 2 pixels wide from one pixel above `top` to one below `bottom`, plus four single
// points off its corners.
void UITextField::draw_cursor(short cx, short top, short bottom) const {
  set_color_to_text_color();
  fill(cx, top - 1, cx + 2, bottom + 1);
  glBegin(GL_POINTS);
  glVertex2i(cx - 1, top - 1);
  glVertex2i(cx + 2, top - 1);
  glVertex2i(cx - 1, bottom + 2);
  glVertex2i(cx + 2, bottom + 2);
  glEnd();
}

// Draws the selected characters in swapped colours over the plain text, clipped to the visible
// range. It calls `begin_drawing` itself, so it works without `draw`.
void UITextField::draw_selection() const {
  if (!owns_selection() || selection_begin == selection_end || font == nullptr) return;
  window->begin_drawing();
  int from = std::max(selection_begin, first_visible);
  int to = std::min(selection_end, end_visible);
  if (from >= to) return;
  int top = y + height - font->line_height - (height - minimum_height) / 2 - 7;
  int bottom = top + font->line_height;
  int left = x + 6 + text_width(first_visible, from);
  set_color_to_text_color();
  fill(left, top, left + text_width(from, to), bottom);
  set_color_to_text_background_color();
  glRasterPos2i(left, bottom);
  draw_string(from, to);
}

void UITextField::update_cursor_selection() { redraw_if_mapped(); }

void UITextField::redraw_if_mapped() {
  if (window->mapped) draw();
}

// Paints in layers: border and shadow, the margins, the text box, then the text, the cursor of the
// focused field, the selection over it, and a stipple over fields that cannot be edited.
void UITextField::draw() {
  if (font == nullptr) {
    UIObject::draw();
    return;
  }
  window->begin_drawing();
  // Copies the window's colour on every draw so that the margins follow the window background.
  background_colour = window->background_colour;
  draw_border();
  draw_shadow(false, 2, 2, short(width - 3), short(height - 3));
  int line = font->line_height;
  int left = x + 6;
  int right = x + width - 6;
  int top = y + height - line - (height - minimum_height) / 2 - 7;
  int bottom = top + line;
  if (light_fill) gl()->set_gl_color(0.86f, 0.86f, 0.86f);
  else set_color_to_background();
  // These four fills cover the margins above, below, left and right of the text box.
  fill(x + 3, y + 2, x + width - 3, top);
  fill(x + 3, y + height - 4, x + width - 3, bottom);
  fill(x + 3, top, left, bottom);
  fill(right, top, x + width - 3, bottom);
  set_color_to_text_background_color();
  fill(left, top, right, bottom);
  // Has to run before the text is drawn, since it sets the range `draw_string` uses.
  int offset = calculate_visible_textpart();
  set_color_to_text_color();
  glRasterPos2i(left, bottom);
  draw_string(first_visible, end_visible);
  if (window->focused_text_field == this) {
    draw_cursor(short(left + offset), short(top), short(bottom));
  }
  draw_selection();
  if (verify_cb == nullptr) draw_inactive_stipple();
  UIObject::draw();
}

// Without a selection this rings the bell and reports the key as unhandled. Otherwise it claims
// PRIMARY for the window and copies the selection into the shared clipboard. A cut then removes
// the selection through `delete_string`.
bool UITextField::copy_or_cut(bool cut) {
  if (!owns_selection()) {
    XBell(AppContext->ui_display, 0);
    return false;
  }
  XSetSelectionOwner(window->display, XA_PRIMARY, window->get_window_id(), CurrentTime);
  release_clipboard();
  clipboard_length = selection_end - selection_begin;
  clipboard = checked_new_array<char>(size_t(clipboard_length) + 1);
  memcpy(clipboard, text + selection_begin, size_t(clipboard_length));
  clipboard[clipboard_length] = 0;
  if (cut) {
    delete_string();
    update_changed_text();
  }
  return true;
}

// Returns whether the key was used. Navigation keys return at once. Up and Down call the cycle
// callback and then fall through with the event's character. Other keysyms may be replaced from
// `key_characters`.
bool UITextField::handle_key_press(char ch, unsigned long keysym) {
  switch (keysym) {
    case 0xFF50:  // Home
      if (cursor_index != 0) set_cursor_position(0);
      redraw_if_mapped();
      return true;
    case 0xFF51:  // Left
      // Moving through `set_cursor_position` also drops any selection.
      if (cursor_index > 0) set_cursor_position(cursor_index - 1);
      redraw_if_mapped();
      return true;
    case 0xFF53:  // Right
      if (cursor_index < length) set_cursor_position(cursor_index + 1);
      redraw_if_mapped();
      return true;
    case 0xFF57:  // End
      if (cursor_index < length) set_cursor_position(length);
      redraw_if_mapped();
      return true;
    // Forward delete is a backspace one position to the right; moving the cursor first drops any
    // selection, so only one character goes.
    case 0xFFFF:  // Delete
      if (cursor_index < length) {
        set_cursor_position(cursor_index + 1);
        delete_string();
        update_changed_text();
      }
      return true;
    case 0xFF52:  // Up
      if (cycle_cb != nullptr) cycle_cb(object_id, cycle_up);
      break;
    case 0xFF54:  // Down
      if (cycle_cb != nullptr) cycle_cb(object_id, cycle_down);
      break;
    default:
      for (const KeyCharacter& k : key_characters) {
        if (k.keysym == keysym) ch = k.character;
      }
  }
  // Any character the font can draw is inserted, so only codes without a glyph reach the control
  // switch.
  unsigned char code = static_cast<unsigned char>(ch);
  if (font != nullptr && font->glyph(code) != nullptr) {
    char one[2] = {ch, 0};
    insert_string(one);
    update_changed_text();
    return true;
  }
  switch (code) {
    case 3:  // Ctrl-C
      return copy_or_cut(false);
    case 24:  // Ctrl-X
      return copy_or_cut(true);
    case 8:  // BackSpace, Ctrl-H
      delete_string();
      update_changed_text();
      return true;
    case 9:
      if (cycle_cb == nullptr) return false;
      cycle_cb(object_id, cycle_tab);
      return true;
    case 10:
    case 13:
      if (activate_cb == nullptr) return false;
      activate_cb(object_id);
      return true;
    case 22:  // Ctrl-V: the text arrives with the SelectionNotify
      XConvertSelection(window->display, XA_PRIMARY, XA_STRING, XA_STRING,
                        window->get_window_id(), CurrentTime);
      return true;
    // Empties the text but keeps the buffer and its capacity.
    case 27:  // Escape
      set_cursor_position(0);
      length = 0;
      whole_text_width = 0;
      first_visible = 0;
      end_visible = 0;
      text[0] = 0;
      update_changed_text();
      return true;
    default:
      return false;
  }
}

// Repeated presses at the same x in the focused field step through word selection (bounded by
// spaces) and then select-all; `last_click_x` is shared by every field. For example, in "ab cd" a
// second press after the cursor landed at 3 widens the selection to 3..5. A shift press on the
// focused field starts an empty selection at the existing cursor without moving it, so a following
// drag extends from there.
void UITextField::press(int px, bool shift) {
  bool focused = window->focused_text_field == this;
  if (focused && px == last_click_x && click == 1) {
    click = 2;
    gain_selection();
    while (selection_begin > 0 && text[selection_begin - 1] != ' ') --selection_begin;
    while (selection_end < length && text[selection_end] != ' ') ++selection_end;
  } else if (focused && px == last_click_x && click == 2 && owns_selection()) {
    click = 0;
    select_all();
  } else {
    gain_selection();
    int index = xcursor_to_label_index(px);
    if (!(shift && focused)) {
      set_active();
      // For a plain press this drops the selection that `gain_selection` just made, so a later
      // drag starts a fresh one at the new cursor.
      set_cursor_position(index);
      motion_direction = 0;
      click = 1;
    } else {
      click = 0;
    }
  }
  last_click_x = px;
  redraw_if_mapped();
}

// Moves one end of the selection to the pointer and swaps the ends when they cross. For example,
// from 3..3 a drag to 5 gives 3..5 with direction 2. A drag to 1 then gives 1..3 with direction 0,
// and a drag to 0 gives 0..3 with direction 1.
void UITextField::drag(int px) {
  int index = xcursor_to_label_index(px);
  if (index == cursor_index) return;
  if (!owns_selection()) gain_selection();
  switch (motion_direction) {
    case 0:
      if (index > selection_begin) {
        selection_end = index;
        motion_direction = 2;
      } else {
        selection_begin = index;
        motion_direction = 1;
      }
      break;
    case 1:
      selection_begin = index;
      if (selection_end <= index) {
        selection_begin = selection_end;
        selection_end = index;
        motion_direction = 0;
      }
      break;
    default:
      selection_end = index;
      if (index <= selection_begin) {
        selection_end = selection_begin;
        selection_begin = index;
        motion_direction = 0;
      }
  }
  cursor_index = index;
  redraw_if_mapped();
}

// Serves only STRING requests while a clipboard copy exists. Any other request is answered with a
// `None` property, which refuses it, and the reply goes straight to the requestor.
void UITextField::answer_selection_request(const XSelectionRequestEvent& request) {
  XSelectionEvent answer = {};
  answer.type = SelectionNotify;
  answer.display = request.display;
  answer.requestor = request.requestor;
  answer.selection = request.selection;
  answer.target = request.target;
  answer.time = request.time;
  answer.property = None;
  if (request.target == XA_STRING && clipboard != nullptr) {
    // Old clients name no property: the target then serves as one.
    Atom property = request.property != None ? request.property : request.target;
    XTextProperty value;
    value.value = reinterpret_cast<unsigned char*>(clipboard);
    value.encoding = XA_STRING;
    value.format = 8;
    value.nitems = static_cast<unsigned long>(clipboard_length);
    XSetTextProperty(request.display, request.requestor, &value, property);
    answer.property = property;
  }
  XEvent event;
  event.xselection = answer;
  XSendEvent(request.display, request.requestor, False, 0, &event);
}

void UITextField::handle_selection_clear(Display* display) {
  // Claiming PRIMARY from another of our windows clears the previous owner
  // after the new copy was made: that copy stays.
  Window owner = XGetSelectionOwner(display, XA_PRIMARY);
  if (owner != None && UIWindow::find_window(owner) != nullptr) return;
  release_clipboard();
}

// Reads the converted text from the window property, or rings the bell if it is missing. The text
// replaces the shared clipboard and is inserted at the cursor or over the selection. The X buffer
// is then freed and the property deleted.
void UITextField::paste(const XSelectionEvent& notify) {
  XTextProperty value;
  if (notify.property == None ||
      XGetTextProperty(window->display, window->x_window, &value, notify.property) == 0) {
    XBell(AppContext->ui_display, 0);
    return;
  }
  release_clipboard();
  clipboard_length = int(value.nitems);
  clipboard = checked_new_array<char>(size_t(clipboard_length) + 1);
  if (clipboard_length > 0) memcpy(clipboard, value.value, size_t(clipboard_length));
  clipboard[clipboard_length] = 0;
  insert_string(clipboard);
  if (value.value != nullptr) XFree(value.value);
  XDeleteProperty(window->display, window->x_window, notify.property);
  update_changed_text();
}

// Pointer events count only for button 1 on editable fields. Selection events are handled for any
// field.
bool UITextField::handle_event(const XEvent* event) {
  switch (event->type) {
    case ButtonPress:
      if (event->xbutton.button != Button1 || verify_cb == nullptr) return false;
      press(event->xbutton.x, (event->xbutton.state & ShiftMask) != 0);
      return true;
    case MotionNotify:
      if ((event->xmotion.state & Button1Mask) == 0 || verify_cb == nullptr) return false;
      drag(event->xmotion.x);
      return true;
    case SelectionClear:
      handle_selection_clear(window->display);
      return true;
    case SelectionRequest:
      answer_selection_request(event->xselectionrequest);
      return true;
    case SelectionNotify:
      paste(event->xselection);
      return true;
    default:
      return false;
  }
}
