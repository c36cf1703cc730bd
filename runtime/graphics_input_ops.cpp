// The YARL graphics-input operations. A window's input statement queues a
// request and suspends the window; one request at a time has its input armed
// in the graphics window, and the event dispatch reports it finished through
// process_graphics_pick, which assigns the points and resumes the window.
#include "runtime/graphics_input_ops.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/checked_mm.h"
#include "base/internal_error.h"
#include "link/graphics_input.h"
#include "runtime/op_handlers.h"
#include "runtime/opcode_table.h"
#include "runtime/predefined.h"
#include "runtime/procedures.h"
#include "runtime/run_time_errors.h"
#include "runtime/stack_helpers.h"
#include "runtime/variables.h"
#include "runtime/window_record.h"
#include "scene/selection.h"
#include "toolkit/image_picture.h"
#include "toolkit/image_text.h"
#include "toolkit/neutral_picture.h"
#include "toolkit/ui_label.h"
#include "toolkit/ui_selection_list.h"
#include "toolkit/ui_window.h"

// Each handler gets the executing window and the pc just past its opcode, so the opcode byte
// itself is pc[-1]. It returns the pc to continue at, or null when the statement does not go on.
#define QOB_OP(name) const uint8_t* name(ident_info* context, const uint8_t* pc)

namespace {

constexpr const char* MODULE = "ui";
// The most characters a STRING value may have and still be shown in the button box; longer strings
// are refused, not cut.
constexpr int BUTTON_BOX_TEXT = 8;

// One waiting input request. `pick_queue{}` zeroes every field, so an entry is free exactly when
// `window` is 0.
struct pick_queue {
  uint16_t window;  // global index of the waiting window; 0 free
  ident_ref code, first, second;
  ident_ref third, fourth;  // the second point's variables (modes 163, 176)
  uint16_t word4, word5;    // the start point (mode 184)
  // For mode 156 this holds the pick flags; for mode 183 it holds the minimum distance popped from
  // the stack.
  uint16_t flags_or_grid;
  // Set only for the polyline mode: the most points the two target arrays can both take.
  uint16_t point_limit;
  uint8_t mode;
  uint8_t cursor;
};

// The table is as large as the number of cursors. Each waiting request keeps a distinct cursor, so
// a new request always finds a free entry.
pick_queue pick_queues[N_PICK_QUEUES];
// The index of the entry whose input is armed in the graphics window, or -1 when none is armed.
int active_pick_queue = -1;
uint16_t drag_window;  // the window waiting for the drag to end; 0 none

// Arms the input of the first request in use, if any, and makes it active.
void arm_first_waiting() {
  // This is reset first so that, when no entry is in use, no entry is left marked active. The scan
  // picks the lowest used index, which is not necessarily the oldest request.
  active_pick_queue = -1;
  for (int i = 0; i < N_PICK_QUEUES; ++i) {
    const pick_queue& q = pick_queues[i];
    if (q.window == 0) continue;
    active_pick_queue = i;
    set_graphics_input(q.mode, q.cursor, q.flags_or_grid, q.point_limit, q.word4, q.word5);
    return;
  }
}

void assign_int(ident_info* window, ident_ref ref, int32_t v) {
  change_variable(window, resolve_ref(window, ref, 8929), integer_value(v), true);
}

void assign_point(ident_info* window, ident_ref x, ident_ref y, uint16_t tx, uint16_t ty) {
  assign_int(window, x, tx);
  assign_int(window, y, ty);
}

// If the array cannot be resized to `count`, nothing is assigned. Otherwise the elements are
// stored and the change is processed once, after all of them.
void assign_polyline(ident_info* window, ident_ref ref, uint16_t count, const uint16_t* values) {
  ident_info* array = resolve_ref(window, ref, 8929);
  if (!reset_array_size(window, array, count)) return;
  for (uint16_t i = 0; i < count; ++i) array->val.a[i] = integer_value(values[i]);
  process_variable_change(window, array);
}

// Whether at least n values are on the stack, so that n pops cannot go below its floor.
bool stack_holds(uint32_t n) { return used_slots() >= n; }

}  // namespace

int get_active_pick_queue() { return active_pick_queue; }
uint16_t pick_queue_window(int entry) { return pick_queues[entry].window; }

void update_mouse_variables(int16_t x, int16_t y) {
  constexpr uint32_t POINTER_MOVES = 89, POINTER_X = 511, POINTER_Y = 512;
  ident_info* context = window_at(1);
  bool moved = change_variable(context, &globals()[POINTER_X], integer_value(x), false);
  // The Y change is placed first in the `||` so it runs even when X already moved. The move
  // counter still rises only once per call.
  moved = change_variable(context, &globals()[POINTER_Y], integer_value(y), false) || moved;
  if (moved) put_predef(POINTER_MOVES, get_predef(POINTER_MOVES) + 1);
}

// ---- Picks ------------------------------------------------------------------------

// Stack operands by mode (top last): 156 flags, cursor; 163 and 176 cursor;
// 183 minimum distance, cursor; 184 start x, start y, cursor.
QOB_OP(screen_input_op) {
  uint8_t mode = pc[-1];
  pick_queue q{};
  q.mode = mode;
  q.code = read_ref(pc);
  q.first = read_ref(pc);
  q.second = read_ref(pc);
  if (mode == GIN_RUBBER_BOX || mode == GIN_RUBBER_LINE) {
    q.third = read_ref(pc);
    q.fourth = read_ref(pc);
  }
  // This is the operand count per mode. Rubber modes take only the cursor, mode 184 takes start x,
  // start y and cursor, and the others take two values.
  uint32_t operands = mode == GIN_RUBBER_BOX || mode == GIN_RUBBER_LINE ? 1 : mode == GIN_LINE_FROM_POINT ? 3 : 2;
  if (values_missing(operands, OPCODES.by_op[mode].name, context)) return nullptr;
  // The cursor is the top value; only its low byte counts.
  uint32_t cursor = sp[0].u & 0xFF;
  switch (mode) {
    case GIN_PICK: q.flags_or_grid = uint16_t(sp[-1].u); break;
    case GIN_RUBBER_BOX:
    case GIN_RUBBER_LINE: break;
    case GIN_POLYLINE: {
      q.flags_or_grid = uint16_t(sp[-1].u);
      // Each array's `word2` bounds the points. For example, limits of 50 and 40 give a
      // `point_limit` of 40.
      uint16_t x_limit = resolve_ref(context, q.first, 8930)->word2;
      uint16_t y_limit = resolve_ref(context, q.second, 8930)->word2;
      q.point_limit = x_limit < y_limit ? x_limit : y_limit;
      break;
    }
    case GIN_LINE_FROM_POINT:
      q.word4 = uint16_t(sp[-2].u);
      q.word5 = uint16_t(sp[-1].u);
      break;
    default: internal_error(8972, MODULE);
  }
  // The operands are popped before the cursor check, so a range error still leaves the stack
  // balanced.
  sp -= operands;
  // 132 cursors: with a number beyond them a request could find no free
  // entry and take over the active one of another window.
  if (cursor >= uint32_t(N_CURSORS)) {
    error("Cursor number out of range", 0, context);
    return pc;
  }
  q.cursor = uint8_t(cursor);
  q.window = index_of(context);
  // The window's own earlier request is cleared, and so is any other window waiting on the same
  // cursor. Afterwards no used entry shares this cursor.
  for (pick_queue& other : pick_queues) {
    if (other.window == q.window) clear_queues(context);
    else if (other.window != 0 && other.cursor == q.cursor) clear_queues(window_at(other.window));
  }
  int entry = 0;
  while (entry < N_PICK_QUEUES && pick_queues[entry].window != 0) ++entry;
  if (entry == N_PICK_QUEUES) internal_error(8931, MODULE);  // distinct cursors leave one free
  // The new request is armed at once. An entry that was active before stays queued until
  // `arm_first_waiting` picks it again.
  active_pick_queue = entry;
  set_graphics_input(q.mode, q.cursor, q.flags_or_grid, q.point_limit, q.word4, q.word5);
  pick_queues[entry] = q;
  // The window stops here, and `process_graphics_pick` later resumes it at the record's resume
  // offset.
  queue_re_entry(context, statement_offset(pc));
  return nullptr;
}

void process_graphics_pick(uint8_t mode, uint8_t code, uint16_t count, const uint16_t* xs, const uint16_t* ys,
                           bool keep_cursor) {
  if (active_pick_queue < 0) internal_error(8929, MODULE);
  pick_queue q = pick_queues[active_pick_queue];
  // The entry is freed before `clear_queues`, so dropping this window's requests does not see the
  // active one. That avoids ending the input or arming another entry twice; both are done
  // explicitly below.
  pick_queues[active_pick_queue].window = 0;
  if (q.mode != mode) internal_error(8932, MODULE);
  ident_info* window = window_at(q.window);
  uint32_t resume = record_of(window)->resume_offset;
  clear_queues(window);
  assign_int(window, q.code, code);
  // Only the points delivered are assigned: an input ended before its first
  // point assigns the code alone, and one point serves as both corners.
  uint16_t n = xs != nullptr && ys != nullptr ? count : 0;
  switch (mode) {
    case GIN_PICK:
      if (n >= 1) assign_point(window, q.first, q.second, xs[0], ys[0]);
      break;
    case GIN_RUBBER_BOX:
    case GIN_RUBBER_LINE:
      if (n >= 1) {
        // With two or more points the second corner is point 1, and later points are ignored. With
        // exactly one point, `last` is 0.
        int last = n >= 2 ? 1 : 0;
        assign_point(window, q.first, q.second, xs[0], ys[0]);
        assign_point(window, q.third, q.fourth, xs[last], ys[last]);
      }
      break;
    case GIN_POLYLINE:
      // This also runs when n is 0, which resizes both arrays to zero elements.
      assign_polyline(window, q.first, n, xs);
      assign_polyline(window, q.second, n, ys);
      break;
    case GIN_LINE_FROM_POINT:
      if (n == 0) break;
      // The first delivered point must be the stored start point; the line's end is the second
      // point.
      if (xs[0] != q.word4 || ys[0] != q.word5) internal_error(8966, MODULE);
      if (n >= 2) assign_point(window, q.first, q.second, xs[1], ys[1]);
      break;
    default: internal_error(8972, MODULE);
  }
  // The next waiting request is armed before the window resumes, so code run by `interpret_code`
  // may queue a request that preempts it.
  end_graphics_input(keep_cursor);
  arm_first_waiting();
  interpret_code(window, statement_code(resume), true);
}

void drop_pick_requests(uint16_t window) {
  if (drag_window == window) drag_window = 0;
  bool active_dropped = false;
  for (int i = 0; i < N_PICK_QUEUES; ++i) {
    if (pick_queues[i].window != window) continue;
    pick_queues[i].window = 0;
    if (i == active_pick_queue) active_dropped = true;
  }
  // If only waiting requests were dropped, the armed input of another window carries on untouched.
  if (!active_dropped) return;
  end_graphics_input(false);
  arm_first_waiting();
}

QOB_OP(abort_graphics_input_op) {
  (void)context;
  // Every window with a waiting request has its queues cleared; the operation takes no operands.
  for (const pick_queue& q : pick_queues)
    if (q.window != 0) clear_queues(window_at(q.window));
  return pc;
}

// ---- Drag box ---------------------------------------------------------------------

namespace {

constexpr long DRAG_BOX_ID = 3;
// Images of this kind are copied as pixel pictures; every other kind is treated as an `ImageText`.
constexpr unsigned char PICTURE_IMAGE = 6;

UIWindow* drag_box;  // made on first use, hidden after each drag
UILabel* drag_label;

Image* copy_image(const Image* image) {
  if (image->kind == PICTURE_IMAGE) {
    const ImagePicture* p = static_cast<const ImagePicture*>(image);
    const neutral_picture* from = p->get_picture();
    neutral_picture* copy = new_neutral_picture(from->header, from->width, from->height);
    // Four bytes are copied per pixel; for example, a 10 by 20 picture copies 800 bytes.
    memcpy(copy->pixels(), from->pixels(), size_t(from->width) * from->height * 4);
    return new ImagePicture(copy, p->get_first_colour(), p->get_second_colour());
  }
  const ImageText* t = static_cast<const ImageText*>(image);
  return new ImageText(t->kind, t->get_matching_font_index(), dup_chars(t->get_text()));
}

}  // namespace

QOB_OP(drag_box_op) {
  // The drag window and its label are made once and then reused for every drag.
  if (drag_box == nullptr) {
    drag_box = new UIWindow(true, true, DRAG_BOX_ID, "DragBox", true);
    drag_label = new UILabel(drag_box, 0, nullptr);
  }
  short x = 0, y = 0;
  const Image* image = nullptr;
  UISelectionList::get_entry(&x, &y, &image);
  Image* copy = image != nullptr ? copy_image(image) : nullptr;
  // The label's own border of 2 pixels around the image.
  unsigned short width = copy != nullptr ? uint16_t(copy->width + 4) : 4;
  unsigned short height = copy != nullptr ? uint16_t(copy->height + 4) : 4;
  drag_label->reconfigure(0, 0, width, height, false, false, 0, ImagePicture::transparent_word, false, copy);
  drag_box->set_size(uint16_t(drag_label->x + drag_label->width), uint16_t(drag_label->y + drag_label->height));
  // The box is placed so that its bottom edge lies at the entry's y.
  enable_drag_box(drag_box, record_of(context)->ui_window, x, short(y - drag_label->height));
  // A later drag overwrites this, so only the last window to start a drag is re-entered by
  // `drop_drag_box`.
  drag_window = index_of(context);
  queue_re_entry(context, statement_offset(pc));
  return nullptr;
}

void cleanup_graphics_input_ops() {
  delete drag_label;
  delete drag_box;
  drag_label = nullptr;
  drag_box = nullptr;
  drag_window = 0;
  active_pick_queue = -1;
  // Every entry returns to the zeroed, free state.
  for (pick_queue& q : pick_queues) q = pick_queue{};
}

void drop_drag_box() {
  if (drag_box != nullptr) drag_box->make_invisible();
  if (drag_window == 0) return;
  re_enter(window_at(drag_window));
}

// ---- Selection --------------------------------------------------------------------

namespace {

// Kinds 1 and 2 and method 1 take a position, methods 2 and 3 a rectangle.
constexpr int POSITION_KIND_LAST = 2, KIND_LAST = 5;
constexpr int BY_POSITION = 1, BY_REGION = 2, BY_REGION_INSIDE = 3;

}  // namespace

QOB_OP(select_geometry_op) {
  int kind = get_u16(pc);
  pc += 2;
  // Kinds 1 and 2 read no method from the code; they keep this default and are handled by kind
  // alone.
  int method = BY_REGION;
  if (kind < 1 || kind > KIND_LAST) internal_error(3832, MODULE);
  if (kind > POSITION_KIND_LAST) {
    method = get_u16(pc);
    pc += 2;
    if (method < BY_POSITION || method > BY_REGION_INSIDE) internal_error(3825, MODULE);
  }
  bool position = kind <= POSITION_KIND_LAST || method == BY_POSITION;
  // A position is x and y; a rectangle is four coordinates.
  uint32_t expected = position ? 2 : 4;
  unsigned long aperture = 0;
  // The aperture is on top of the stack, above the count, only for kinds 3 to 5 selected by
  // position.
  if (method == BY_POSITION && kind > POSITION_KIND_LAST) {
    if (values_missing(1, "SELECT_GEOMETRY", context)) return nullptr;
    aperture = (sp--)->u;
  }
  if (values_missing(1, "SELECT_GEOMETRY", context)) return nullptr;
  int32_t n = (sp--)->i;
  ident_info* result = decode_ref(context, pc, 3827);
  // The coordinates are the program's list: its count must fit the kind and
  // the stack must hold it.
  if (n < 0 || uint32_t(n) != expected || !stack_holds(uint32_t(n))) {
    // This drops the list that was pushed, or the whole stack when it holds fewer values. For
    // example, n = 4 with 2 slots used pops 2.
    if (n > 0) sp -= stack_holds(uint32_t(n)) ? n : int32_t(used_slots());
    error("SELECT_GEOMETRY coordinate count out of range", 0, context);
    return pc;
  }
  unsigned long list[4];
  // The list is filled from the top down, so `list[0]` is the first value pushed.
  for (int i = n - 1; i >= 0; --i) list[i] = (sp--)->u;
  if (kind == 1) {
    float point[3];
    select_closest_position(list, point);
    store_reals(context, result, point, 3);
  } else if (kind == 2) {
    result->val = integer_value(select_material_by_position(long(list[0]), long(list[1])));
  } else {
    uint16_t hits = method == BY_POSITION ? select_geometry_by_position(kind, list, aperture)
                                          : select_geometry_by_region(kind, list, method == BY_REGION_INSIDE);
    // Each hit yields two ids.
    uint32_t size = 2u * hits;
    if (reset_array_size(context, result, size)) {
      std::vector<unsigned long> ids(size + 2);
      get_selected_segment_ids(ids.data());
      for (uint32_t i = 0; i < size; ++i) result->val.a[i] = integer_value(int32_t(ids[i]));
    }
  }
  // Every kind ends here, so the result's change is processed once whichever branch stored it.
  process_variable_change(context, result);
  return pc;
}

// ---- Button box -------------------------------------------------------------------

bool format_button_box_value(int kind, value v, char out[ENCODE_BUFFER_SIZE]) {
  switch (kind) {
    case K_INTEGER: {
      int32_t i = v.i;
      // Integers from -9999999 to 99999999 are printed in full. Others use exponent form:
      // 123456789 gives "1.23e+08", and -12345678 gives "-1.2e+07", both 8 characters.
      if (i > -10000000 && i < 100000000) snprintf(out, ENCODE_BUFFER_SIZE, "%ld", long(i));
      else snprintf(out, ENCODE_BUFFER_SIZE, i >= 100000000 ? "%.3g" : "%.2g", double(float(i)));
      return true;
    }
    case K_REAL: {
      double r = v.r;
      const char* format;
      // Fewer significant digits are used as the magnitude shrinks, and one fewer for negatives.
      // For example, 0.05 uses "%.5g" and -0.5 also uses "%.5g", giving "-0.5".
      if (r >= 0)
        format = r >= 1 && r < 1e7        ? "%.7g"
                 : r >= 0.1 && r < 1      ? "%.6g"
                 : r >= 0.01 && r < 0.1   ? "%.5g"
                 : r >= 0.001 && r < 0.01 ? "%.4g"
                                          : "%.3g";
      else
        format = r > -999999.5 && r <= -1    ? "%.6g"
                 : r > -1 && r <= -0.1       ? "%.5g"
                 : r > -0.1 && r <= -0.01    ? "%.4g"
                 : r > -0.01 && r <= -0.001  ? "%.3g"
                                             : "%.2g";
      snprintf(out, ENCODE_BUFFER_SIZE, format, r);
      return true;
    }
    case K_STRING: {
      const char* s = v.s != nullptr ? v.s : "";
      if (strlen(s) > BUTTON_BOX_TEXT) return false;
      snprintf(out, ENCODE_BUFFER_SIZE, "%s", s);
      return true;
    }
    case K_ANGLE:
    case K_BOOLEAN:
    case K_CHARACTER: encode_value(out, kind, v); return true;
    default: return false;  // a PICTURE has no text form
  }
}

QOB_OP(display_button_box_op) {
  // The value's kind is the byte after the opcode; the value itself is popped from the stack.
  uint8_t kind = *pc++;
  if (values_missing(1, "DISPLAY_BUTTON_BOX", context)) return nullptr;
  value v = *sp--;
  char text[ENCODE_BUFFER_SIZE];
  bool fits = format_button_box_value(kind, v, text);
  // Owned values are freed whether or not they fit, since the text has already been written into
  // `text`.
  if (kind == K_STRING || kind == K_PICTURE) free_owned(kind, &v);
  if (!fits) {
    char message[80];
    if (kind == K_STRING) snprintf(message, sizeof message, "DISPLAY_BUTTON_BOX string longer than 8 characters");
    else snprintf(message, sizeof message, "DISPLAY_BUTTON_BOX - a %s value cannot be shown", type_name(kind));
    error(message, 0, context);
    return pc;
  }
  display_button_box_text(text);
  return pc;
}
