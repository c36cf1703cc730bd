/*
 * Runs the menu windows of a loaded YARL program. preset_user_interface builds everything once, in
 * order: a record and a toolkit window for each window, the initial code, the saved defaults, then
 * the resource files. After that, a change to a displayed variable queues the windows that show
 * it, and update_menu_windows redisplays them through display_menu. display_menu runs each MENU
 * item's code and turns the values that code leaves on the stack into widgets. The shown state
 * lives in the identifier's flags and its window_record, and showing or hiding a parent carries
 * its sub-windows along. cleanup_user_interface takes it all down again.
 */
#include "runtime/user_interface.h"

#include <GL/gl.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/checked_mm.h"
#include "base/internal_error.h"
#include "builder/interface_builder.h"
#include "gl/gl_context.h"
#include "link/gin.h"
#include "link/si.h"
#include "runtime/graphics_input_ops.h"
#include "runtime/gui3d_items.h"
#include "runtime/interpreter.h"
#include "runtime/predefined.h"
#include "runtime/procedures.h"
#include "runtime/qob.h"
#include "runtime/read_resources.h"
#include "runtime/run_time_errors.h"
#include "runtime/save_resources.h"
#include "runtime/stack_helpers.h"
#include "runtime/tables.h"
#include "runtime/variables.h"
#include "runtime/widget_builders.h"
#include "runtime/widget_callbacks.h"
#include "runtime/window_record.h"
#include "toolkit/image_text.h"
#include "toolkit/ui_app_context.h"
#include "toolkit/ui_label.h"
#include "toolkit/ui_tab_button.h"
#include "toolkit/ui_text_button.h"
#include "toolkit/ui_window.h"
#include "view/graphics_window.h"

// The table-0 indices of all windows in initialisation order, n_windows_listed of them; sized
// n_windows + 1 in preset_user_interface.
uint16_t* windows;
uint32_t n_windows_listed;
bool in_interface_builder;

// The windows waiting for redisplay; queue_update never adds an index twice. Sized n_windows + 2.
static uint16_t* windows_for_update;
static uint32_t n_windows_for_update;
// 0 means the program has no application main window; otherwise the index of the top-level window
// flagged WINDOW_APP_MAIN.
static uint16_t app_main_win_id;
// When set, display_internal_info shows only notices passed with force.
static bool quiet;
// Owned copies of the three resource file paths, or null; freed by cleanup_user_interface.
static char* site_resource;
static char* private_resource;
static char* local_resource;
// The top bit of n_windows as loaded, which preset_user_interface strips from the count.
static bool compiler_warnings;

// The information window: a notice and its "Acknowledged" button. `due`:
// its text, visibility or stacking changed, for the wait loop's next pass.
static struct {
  bool shown;
  bool due;
  UIWindow* window;
  UILabel* label;
  UITextButton* button;
} info_window;

static bool is_visible(const ident_info& window) { return (window.flags1 & WINDOW_VISIBLE) != 0; }
static bool is_mapped(const ident_info& window) { return window_flag(window, WINDOW_MAPPED); }
// A window counts as top level when it has no parent (word4 is 0) or is flagged to stay a
// top-level window beside its parent.
static bool is_top_level(const ident_info& window) {
  return window.word4 == 0 || (window.flags1 & WINDOW_TOP_WITH_PARENT);
}
// Null when no toolkit window was made for the window, for instance without an AppContext.
static UIWindow* ui_of(const ident_info* window) { return record_of(window)->ui_window; }

const char* site_resource_path() { return site_resource; }
const char* private_resource_path() { return private_resource; }
const char* local_resource_path() { return local_resource; }

// ---- Queue, busy state ----

static bool queued_for_update(uint16_t window) {
  // A linear scan; the queue holds at most one entry per window.
  for (uint32_t i = 0; i < n_windows_for_update; ++i)
    if (windows_for_update[i] == window) return true;
  return false;
}

// Removes every entry equal to `window` and keeps the others in their order.
static void drop_update(uint16_t window) {
  uint32_t kept = 0;
  for (uint32_t i = 0; i < n_windows_for_update; ++i)
    if (windows_for_update[i] != window) windows_for_update[kept++] = windows_for_update[i];
  n_windows_for_update = kept;
}

// Only windows may be queued, and a visible window must have MENUs. The visibility test comes
// first, so an invisible window without MENUs returns quietly instead of raising internal error
// 9084.
void queue_update(uint16_t window) {
  const ident_info& id = globals()[window];
  if (!is_window_kind(id.kind)) internal_error(9084, "ui");
  if (!is_visible(id)) return;
  if (window_menu_count(id) == 0) internal_error(9084, "ui");
  if (!queued_for_update(window)) windows_for_update[n_windows_for_update++] = window;
}

static void queue_displaying_window(uint16_t window) { queue_update(window); }

// for_each_displaying_window walks the variable's display list. 3D GUI items are not queued; they
// get the one global update flag instead.
void update_displaying_windows(ident_info* variable) {
  for_each_displaying_window(variable, queue_displaying_window);
  if (variable->flags1 & IDENT_USED_BY_GUI3D) set_gui3d_update();
}

// Brings up to date only what changed since the last pass: a pass with
// nothing due sends the X server nothing, and none waits for its answer.
bool update_menu_windows() {
  // The result reports only whether windows were queued, not whether the information window was
  // redone.
  bool queued = n_windows_for_update > 0;
  if (!queued && !info_window.due) return false;
  // The information window is made transient, repaired and raised before the windows are
  // redisplayed.
  if (info_window.due) {
    info_window.due = false;
    make_transient_to_app_main_win(info_window.window);
    info_window.window->repair_objects();
    info_window.window->make_visible();
  }
  while (n_windows_for_update > 0) {
    // Pops from the end, so the last window queued is shown first. A window that display_menu
    // queues while this loop runs is handled in the same pass. The window being shown was already
    // popped, so display_menu drops it if its own items queue it again.
    ident_info* window = window_at(windows_for_update[--n_windows_for_update]);
    if (is_visible(*window)) display_menu(window);
  }
  // Both flushes only send what is buffered; neither waits for the server's answer.
  glFlush();
  if (AppContext != nullptr) XFlush(AppContext->ui_display);
  return queued;
}

void set_window_busy(ident_info* window, bool busy) {
  if (UIWindow* ui = ui_of(window)) ui->set_busy(busy);
}

// Does nothing when the state is already `busy`. Windows that are neither visible nor mapped are
// skipped. A window with a pending request stays busy even when all others are released.
void set_windows_busy(bool busy) {
  if (busy == all_busy) return;
  all_busy = busy;
  for (uint32_t i = 0; i < n_windows_listed; ++i) {
    ident_info* window = window_at(windows[i]);
    if (!is_visible(*window) && !is_mapped(*window)) continue;
    set_window_busy(window, busy || record_of(window)->pending_request != -1);
  }
}

// ---- Showing and hiding ----

void make_window_visible(ident_info* window) {
  window_record* w = record_of(window);
  if (w->ui_window != nullptr) w->ui_window->make_visible();
  info_window.due |= info_window.shown;  // raised again over the window just raised
  w->state &= uint8_t(~WR_WITHDRAWN);
  if (is_visible(*window) && is_mapped(*window)) return;
  process_window_change(window);
  // An opening window brings its manipulators up to date, the graphics window
  // all of them: locals only initialised have seen no change.
  uint16_t opened = index_of(window);
  // Index 1 is the graphics window: it updates when any 3D item exists. Any other window updates
  // only when it owns 3D items.
  if (opened == 1 ? gui3d_item_count() != 0 : owns_gui3d_items(opened)) set_gui3d_update();
  window->flags1 |= WINDOW_VISIBLE;
  bool pending = w->pending_request != -1;
  // A top-level window takes the global busy state as well as its own pending request. A
  // sub-window has only its own, and is marked mapped here; top-level windows learn of mapping
  // through map_top_level_window.
  if (is_top_level(*window)) {
    set_window_busy(window, all_busy || pending);
  } else {
    set_window_busy(window, pending);
    set_window_flag(window, WINDOW_MAPPED, true);
  }
  // Only children recorded as visible when their parent was hidden (WR_VISIBLE_WITH_PARENT, set by
  // make_window_invisible) come back, recursively through show_window_again.
  if (!window_flag(*window, WINDOW_HAS_SUB_WINDOWS)) return;
  for (uint32_t i = 0; i < n_windows_listed; ++i) {
    ident_info* child = window_at(windows[i]);
    if (child->word4 != opened || is_top_level(*child)) continue;
    if (!(record_of(child)->state & WR_VISIBLE_WITH_PARENT)) continue;
    show_window_again(windows[i]);
  }
}

// The graphics window is shown at once. Any other window only gets its visible flag and, if it has
// MENUs, a place in the queue; display_menu then makes it visible at the next update_menu_windows.
void show_window_again(uint16_t index) {
  ident_info* window = window_at(index);
  if (index == 1) return make_window_visible(window);
  window->flags1 |= WINDOW_VISIBLE;
  if (window_menu_count(*window) != 0) queue_update(index);
}

// Hides the window's sub-windows first, recursively. Each child keeps whether it was visible, so
// make_window_visible can restore it. WR_SAVED_VISIBILITY is cleared even when the window was
// already hidden, so map_top_level_window will not show it again.
void make_window_invisible(ident_info* window) {
  window_record* w = record_of(window);
  if (is_visible(*window) || is_mapped(*window)) {
    process_window_change(window);
    if (window_flag(*window, WINDOW_HAS_SUB_WINDOWS)) {
      uint16_t index = index_of(window);
      for (uint32_t i = 0; i < n_windows_listed; ++i) {
        ident_info* child = window_at(windows[i]);
        if (child->word4 != index || is_top_level(*child)) continue;
        window_record* c = record_of(child);
        if (is_visible(*child)) {
          c->state |= WR_VISIBLE_WITH_PARENT;
          make_window_invisible(child);
        } else {
          c->state &= uint8_t(~WR_VISIBLE_WITH_PARENT);
        }
      }
    }
    if (w->ui_window != nullptr) w->ui_window->make_invisible();
    // A top-level window is marked withdrawn, which display_menu and make_window_visible read; a
    // sub-window is marked unmapped instead.
    if (is_top_level(*window)) w->state |= WR_WITHDRAWN;
    else set_window_flag(window, WINDOW_MAPPED, false);
    window->flags1 &= uint8_t(~WINDOW_VISIBLE);
  }
  w->state &= uint8_t(~WR_SAVED_VISIBILITY);
}

// Does nothing without an application main window, when the main window has no toolkit window, or
// when `window` is the main window itself.
void make_transient_to_app_main_win(UIWindow* window) {
  if (app_main_win_id == 0) return;
  UIWindow* main = ui_of(window_at(app_main_win_id));
  if (main != nullptr && main != window) window->set_transient_for(main->get_window_id());
}

// ---- Display of a window's MENUs ----

// Code whose values do not match the item's attributes shows nothing of the
// item; what it left is dropped.
static void refuse_item_values(ident_info* window) {
  // The whole stack is emptied before the error, so nothing of the item's values is left behind.
  sp = sb - 1;
  error("Item code leaves values that do not match its attributes", 0, window);
}

// Accepts values up to 0x1000001; display_item and display_array_item replace 0x1000001 by the
// window's background. A larger value is reported and also becomes 0x1000001.
static uint32_t checked_colour(ident_info* window, value v, const char* message) {
  if (v.u >= 0x1000002) {
    error(message, 0, window);
    return 0x1000001;
  }
  return v.u;
}

// Takes the values of a scalar item from the stack, top first.
static void pop_item_values(ident_info* window, const menu_item& item, stack_reader& r, item_values& values) {
  // The defaults hold for any attribute that the code does not give. Text fields start with
  // background 0xFFFFFF, other items with the window-background marker, and PICTURE items use that
  // marker for both colours.
  int kind = item.value_kind;
  values.text_colour = 0;
  values.background = item.kind == ITEM_TEXT_FIELD ? 0xFFFFFF : 0x1000001;
  if (kind == K_PICTURE) values.text_colour = values.background = 0x1000001;
  bool gradation = false;
  item_value_tag tags[MAX_ITEM_VALUES];
  // Each tag pops one value, in the order item_value_tags lists them, top of stack first. A
  // TAG_TEXT_COLOUR for a picture reads the gradation popped before it, so without an earlier
  // TAG_GRADATION the picture's background follows its text colour.
  int n = item_value_tags(item, tags);
  for (int i = 0; i < n; ++i) {
    value v = r.pop();
    switch (tags[i]) {
      case TAG_GRADATION: gradation = v.i != 0; break;
      case TAG_TEXT_COLOUR:
        values.text_colour = checked_colour(window, v, "text / gradation-bottom color out of range");
        if (kind == K_PICTURE) values.background = gradation ? 0x1000001 : values.text_colour;
        break;
      case TAG_BACKGROUND:
        values.background = checked_colour(window, v, "background / gradation-top color out of range");
        break;
      case TAG_BLACK_BORDER: values.black_border = v.i != 0; break;
      case TAG_LIGHT_FILL: values.light_fill = v.i != 0; break;
      case TAG_INACTIVE: values.inactive = v.i != 0; break;
      case TAG_HELP_TEXT: values.help_text = v.s; break;
      case TAG_RANGE_HIGH: values.range[1] = v; break;
      case TAG_RANGE_LOW: values.range[0] = v; break;
      case TAG_CHECK_STATE: values.check_state = v.i != 0; break;
      case TAG_PICTURE_0:
      case TAG_PICTURE_1:
      case TAG_PICTURE_2: values.pictures[tags[i] - TAG_PICTURE_0] = v; break;
      case TAG_VALUE: values.v = v; break;
    }
  }
  // A picture button's value is its pictures, whatever value_kind says.
  values.value_kind = item.kind == ITEM_PICTURE_BUTTON ? K_PICTURE : kind;
}

// The running layout of one display: position, edges and item number.
struct layout {
  // The current position, which each item's x and y flags update.
  int x = 0, y = 0;
  // last_right and last_bottom are the previous item's edges, for relative positions. max_right
  // and max_bottom feed adapt_size. pressed_item and pressed_element mark the suspended item,
  // which is drawn pressed.
  int last_right = 0, last_bottom = 0;
  int max_right = 0, max_bottom = 0;
  uint16_t item_number = 0;
  uint16_t pressed_item = 0, pressed_element = 0;
};

// Out of int16_t range gives 0 and sets *bad; only the first such position of one call sequence is
// reported.
static int16_t checked_position(ident_info* window, int v, bool* bad) {
  if (v < -32768 || v > 32767) {
    if (!*bad) error("Widget position out of range", 0, window);
    *bad = true;
    return 0;
  }
  return int16_t(v);
}

// ---- Array items: one widget per element of the value array ----

static slot_array pop_array(stack_reader& r, bool given) { return given ? r.pop_array() : slot_array{nullptr, 0}; }

// The element's own entry while the array lasts, else its last one.
static const value* entry(const slot_array& a, uint32_t i) {
  // Arrays shorter than the value array repeat their last entry. For example, with n = 3, element
  // i = 5 reads entry 2. An empty or absent array gives null, and the default applies.
  return a.n == 0 ? nullptr : &a.elements[std::min(i, a.n - 1)];
}

static void free_array(const slot_array& a, int kind) {
  // Only owned kinds (STRING, PICTURE and such, as is_owned_kind decides) have anything to free.
  for (uint32_t i = 0; is_owned_kind(kind) && i < a.n; ++i) free_owned(kind, &a.elements[i]);
}

// With these flags the item gives one INTEGER instead of an array: the 1-based number of the
// single element that is bordered or filled.
constexpr uint32_t ITEM_BLACK_BORDER_INDEX = 1u << 12;  // an index names the one bordered element
constexpr uint32_t ITEM_LIGHT_FILL_INDEX = 1u << 13;

static bool array_item_kind(int kind) {
  switch (kind) {
    case ITEM_BOX: case ITEM_LABEL: case ITEM_BUTTON: case ITEM_SLIDER: case ITEM_COLOR_BAR:
    case ITEM_TEXT_FIELD: case ITEM_MENU_BUTTON: case ITEM_THUMB_WHEEL: case ITEM_CHECK_BUTTON:
    case ITEM_MATERIAL_LABEL: case ITEM_PICTURE_BUTTON:
      return true;
    default:
      return false;
  }
}

// Builds the widgets of an array item; x, y is the item's position. The
// layout: rows of head byte 6 elements (0: one row), head word 4 apart
// (0: side by side).
static void display_array_item(ident_info* window, uint32_t item_index, const menu_item& item,
                               int x, int y, const layout& l, int* max_right, int* max_bottom) {
  // Pops the attribute arrays in the reverse of the order the item code pushed them. The reader's
  // floor is the stack base, so the item's values must be everything on the stack.
  window_record* w = record_of(window);
  if (!array_item_kind(item.kind)) internal_error(8178, "ui");
  int kind = item.value_kind - K_ARRAY;
  bool picture = kind == K_PICTURE;
  stack_reader r{sb};
  slot_array gradation = pop_array(r, picture && (item.flags & ITEM_GRADATION));
  slot_array background = pop_array(r, !picture && (item.flags & ITEM_BACKGROUND));
  slot_array text = pop_array(r, item.flags & ITEM_TEXT_COLOR);
  bool border_index = item.flags & ITEM_BLACK_BORDER_INDEX, fill_index = item.flags & ITEM_LIGHT_FILL_INDEX;
  // For example, bordered = 2 borders only element i = 1; 0 borders none.
  int32_t bordered = border_index ? r.pop().i : 0;
  slot_array border = pop_array(r, !border_index && (item.flags & ITEM_BLACK_BORDER));
  int32_t filled = fill_index ? r.pop().i : 0;
  slot_array fill = pop_array(r, !fill_index && (item.flags & ITEM_LIGHT_FILL));
  slot_array inactive = pop_array(r, item.flags & ITEM_INACTIVE);
  slot_array help = pop_array(r, item.flags & ITEM_HELP_TEXT);
  value range[2] = {};
  // The two range values are scalars shared by all elements, the high bound on top.
  bool has_range = item.kind == ITEM_SLIDER || (item.kind == ITEM_TEXT_FIELD && (item.flags & ITEM_RANGE));
  if (has_range) {
    range[1] = r.pop();
    range[0] = r.pop();
  }
  slot_array states = pop_array(r, item.kind == ITEM_CHECK_BUTTON);
  slot_array pictures[3] = {};
  slot_array values{};
  if (item.kind == ITEM_PICTURE_BUTTON) {
    // Pops pictures[0] (active), pictures[1] (armed) and pictures[2] (idle), top first; the idle
    // array decides how many widgets are built.
    for (slot_array& a : pictures) a = pop_array(r, true);
    values = pictures[2];  // one widget per idle picture
  } else if (item.kind != ITEM_BOX) {
    values = pop_array(r, true);
  }
  // A wrong count or depth leaves nothing built, and the stack is emptied.
  if (!r.exact()) return refuse_item_values(window);
  widget_builder build = builder_of(item);
  int ex = x, ey = y;
  bool bad = false;
  // Stops at the first element whose position leaves the int16_t range.
  for (uint32_t i = 0; i < values.n && !bad; ++i) {
    item_values v{};
    v.value_kind = picture || item.kind == ITEM_PICTURE_BUTTON ? K_PICTURE : kind;
    v.x = checked_position(window, ex, &bad);
    v.y = checked_position(window, ey, &bad);
    if (bad) break;
    v.text_colour = picture ? 0x1000001 : 0;
    v.background = item.kind == ITEM_TEXT_FIELD ? 0xFFFFFF : 0x1000001;
    if (const value* c = entry(text, i))
      v.text_colour = checked_colour(window, *c, "text / gradation-bottom color out of range");
    if (picture) {
      const value* g = entry(gradation, i);
      v.background = g != nullptr && g->i != 0 ? 0x1000001 : v.text_colour;
    } else if (const value* c = entry(background, i)) {
      v.background = checked_colour(window, *c, "background / gradation-top color out of range");
    }
    // The background marker, which also comes from a bad colour, is resolved here to the window's
    // background.
    if (v.text_colour == 0x1000001) v.text_colour = w->background;
    if (v.background == 0x1000001) v.background = w->background;
    const value* b = entry(border, i);
    const value* f = entry(fill, i);
    const value* a = entry(inactive, i);
    const value* h = entry(help, i);
    v.black_border = border_index ? bordered == int32_t(i + 1) : b != nullptr && b->i != 0;
    v.light_fill = fill_index ? filled == int32_t(i + 1) : f != nullptr && f->i != 0;
    v.inactive = a != nullptr && a->i != 0;
    v.help_text = h != nullptr ? h->s : nullptr;
    if (has_range)
      for (int r = 0; r < 2; ++r) v.range[r] = is_owned_kind(kind) ? copy_owned(kind, range[r]) : range[r];
    if (item.kind == ITEM_CHECK_BUTTON) {
      // A shorter state array is reported; entry then gives the element its last state, or false
      // when the array is empty.
      if (i >= states.n) error("CHECK_BUTTON array longer than corresponding bool array", 0, window);
      const value* st = entry(states, i);
      v.check_state = st != nullptr && st->i != 0;
    }
    if (item.kind == ITEM_PICTURE_BUTTON) {
      if (i >= pictures[1].n)
        error("PICTURE_BUTTON idle picture array longer than corresponding armed picture array", 0, window);
      if (i >= pictures[0].n)
        error("PICTURE_BUTTON idle picture array longer than corresponding active picture array", 0, window);
      for (int k = 0; k < 3; ++k)
        if (const value* p = entry(pictures[k], i)) v.pictures[k] = copy_owned(K_PICTURE, *p);
    } else {
      // Owned values are copied per widget, because the stack's elements are freed after the loop.
      v.v = is_owned_kind(kind) ? copy_owned(kind, values.elements[i]) : values.elements[i];
    }
    v.item_number = l.item_number;
    v.element = uint16_t(i + 1);
    // Only the element matching both the suspended item and its element number is drawn pressed.
    v.pressed = l.pressed_item == l.item_number && l.pressed_element == v.element;
    int r = v.x, bt = v.y;
    // The builder moves r and bt to the element's right and bottom edges, which decide where the
    // next element starts.
    build(window, item_index, v, &r, &bt);
    *max_right = std::max(*max_right, r);
    *max_bottom = std::max(*max_bottom, bt);
    next_element_origin(item, i, x, r, bt, &ex, &ey);
  }
  // Only the arrays holding owned values are freed; colour, flag and state arrays hold plain
  // words.
  free_array(help, K_STRING);
  if (item.kind == ITEM_PICTURE_BUTTON) {
    for (slot_array& a : pictures) free_array(a, K_PICTURE);
  } else {
    free_array(values, kind);
  }
  if (has_range && is_owned_kind(kind))
    for (value& r : range) free_owned(kind, &r);
}

static void display_item(ident_info* window, uint32_t item_index, layout& l) {
  // Called in item order, with one layout carried through a display, so relative positions chain
  // from one item to the next.
  window_record* w = record_of(window);
  const menu_item& item = tables[T_MENU_ITEMS].as<menu_item>()[item_index];
  ++l.item_number;
  // An absent x keeps the previous item's x. A relative one then adds the previous right edge.
  if (!(item.flags & ITEM_X_ABSENT)) l.x = item.x;
  if (item.flags & ITEM_X_RELATIVE) l.x += l.last_right;
  if (!(item.flags & ITEM_Y_ABSENT)) l.y = item.y;
  // y is added to the previous bottom unless the item is placed at an origin without a relative y.
  // For example, y = 5 with no ITEM_ORIGIN and last_bottom = 40 gives y = 45.
  if (!(item.flags & ITEM_ORIGIN) || (item.flags & ITEM_Y_RELATIVE)) l.y += l.last_bottom;
  // 3D manipulators still count an item number and move the position, but build no widget here.
  if (group_of_item_kind(item.kind) == GROUP_3D) return;  // 3D manipulators, not widgets
  widget_builder build = builder_of(item);
  if (build == nullptr) internal_error(8001, "ui");
  // The frame takes the first item's source file, stored as source_file + 1 so that 0 can mean not
  // set.
  if (w->frames->source_position == 0) {
    w->frames->source_position = uint16_t(item.source_file + 1);
    w->frames->line = item.line;
  }
  if (item.code_offset >= tables[T_CODE].length) internal_error(8004, "ui");
  wc_ok = false;
  interpret_code(window, statement_code(item.code_offset), false);
  // After a run-time error in the item's code, nothing is built and the layout keeps the previous
  // item's edges.
  if (rterror) return;
  bool bad = false;
  int16_t x = checked_position(window, l.x, &bad), y = checked_position(window, l.y, &bad);
  int right = x, bottom = y;
  if (is_array_kind(item.value_kind)) {
    // The starting edges of an array are kept at 0 or above, so a negative position does not pull
    // the window's size down.
    right = std::max(0, int(x));
    bottom = std::max(0, int(y));
    display_array_item(window, item_index, item, x, y, l, &right, &bottom);
  } else {
    item_values values{};
    // A colour editor's builder takes its four values itself, from below the others.
    stack_reader r{sb + (item.kind == ITEM_COLOR_EDITOR ? 4 : 0)};
    pop_item_values(window, item, r, values);
    if (!r.exact()) return refuse_item_values(window);
    values.x = x;
    values.y = y;
    if (values.text_colour == 0x1000001) values.text_colour = w->background;
    if (values.background == 0x1000001) values.background = w->background;
    values.item_number = l.item_number;
    values.pressed = l.pressed_item == l.item_number && l.pressed_element == 0;
    char* help = values.help_text;
    // With a bad position the values are released unbuilt, and right and bottom stay at the
    // clipped position.
    if (bad) {
      release_item_values(values);
    } else {
      build(window, item_index, values, &right, &bottom);
    }
    // The help pointer is taken before the values are released or built and is freed here in both
    // cases.
    if (help != nullptr) CheckedFree(help);
  }
  if (item.flags & ITEM_FRAMED) {
    // The frame spans the item's position minus the margin, kept at 0 or above, to its edges plus
    // the margin. For example, x = 10, margin 4 and right 60 give x0 = 6 and width 58.
    int x0 = std::max(0, l.x - item.margin), y0 = std::max(0, l.y - item.margin);
    int width = right + item.margin - x0, height = bottom + item.margin - y0;
    if (item.flags & ITEM_FRAME_STYLE)
      setup_frame(window, SURROUNDING_FRAME, int16_t(x0), int16_t(y0), width, height, false, false);
    else
      setup_separator(window, SURROUNDING_FRAME, int16_t(x0), int16_t(y0), width, height, false, false);
  }
  l.last_right = right;
  l.last_bottom = bottom;
  l.max_right = std::max(l.max_right, right);
  l.max_bottom = std::max(l.max_bottom, bottom);
}

static ident_info* menu_local(ident_info* window, uint16_t local) {
  // A local past the window's word6 or one that is not a MENU is internal error 7772.
  if (local >= window->word6 || record_of(window)->locals[local].kind != K_MENU) internal_error(7772, "ui");
  return &record_of(window)->locals[local];
}

static uint16_t first_menu_local(ident_info* window) {
  // The first MENU among the window's locals; a window without one is internal error 7772.
  for (uint16_t i = 0; i < window->word6; ++i)
    if (record_of(window)->locals[i].kind == K_MENU) return i;
  internal_error(7772, "ui");
}

// A tab shows its MENU's title, else the MENU's name.
static const char* tab_text(const ident_info& menu) {
  return menu.menu_title != nullptr ? menu.menu_title : name_of(&menu);
}

// One tab button for each of the first (MENUs - 1) MENU locals; the last
// reaches to the window's right edge, the first page is shown.
static void make_tab_buttons(ident_info* window) {
  // Builds tabs only once. Each button's id packs the window index in the high 16 bits and the
  // MENU local in the low bits, and activate_tab_button reads that id. The first tab, the page
  // shown, gets no callback. x advances only past tabs created here.
  window_record* w = record_of(window);
  int tabs = window_menu_count(*window) - 1;
  short x = 0;
  for (uint16_t local = 0, made = 0; local < window->word6 && made < tabs; ++local) {
    const ident_info& menu = w->locals[local];
    if (menu.kind != K_MENU) continue;
    bool last = made + 1 == tabs;
    unsigned short min_width = 0;
    // Only the last tab gets a minimum width: whatever is left of the window's width after the
    // tabs before it.
    if (last && w->ui_window != nullptr && w->ui_window->width > x) min_width = uint16_t(w->ui_window->width - x);
    if (w->ui_window != nullptr && w->tab_buttons[made] == nullptr) {
      UITabButton* tab = new UITabButton(w->ui_window, long(index_of(window)) << 16 | local, x,
                                         min_width, tab_text(menu),
                                         made == 0 ? nullptr : activate_tab_button);
      w->tab_buttons[made] = tab;
      x = short(x + tab->width);
    }
    ++made;
  }
  w->current_tab = 1;
}

static UITabButton* tab_button_of(ident_info* window, uint16_t menu) {
  // Matches the low 13 bits of the id, where make_tab_buttons put the MENU local.
  for (UITabButton* tab : record_of(window)->tab_buttons)
    if (tab != nullptr && (tab->object_id & 0x1FFF) == menu) return tab;
  return nullptr;
}

void retitle_tab_button(ident_info* window, uint16_t menu) {
  if (UITabButton* tab = tab_button_of(window, menu)) tab->set_text(tab_text(record_of(window)->locals[menu]));
}

// The tab row stays above the pages, as the first display stacks it: the tabs
// outlive destroy_objects, and a widget made after them would cover them.
static void raise_tab_buttons(window_record* w) {
  UIWindow* ui = w->ui_window;
  int tabs = 0;
  while (tabs < 15 && w->tab_buttons[tabs] != nullptr) ++tabs;
  if (ui == nullptr || tabs == 0) return;
  const UITopObject* o = ui->last_top;
  int in_place = tabs;
  // Walks back from the window's topmost object while it is the next tab from the end. If all tabs
  // already stand on top in order, nothing moves.
  while (in_place > 0 && o == w->tab_buttons[in_place - 1]) {
    o = o->previous;
    --in_place;
  }
  if (in_place == 0) return;  // unlinking forgets the object under the pointer
  // Pops the tabs to the top in order, so the last tab ends topmost, as the first display left
  // them.
  for (int i = 0; i < tabs; ++i) ui->pop_top_object(w->tab_buttons[i]);
}

void display_menu(ident_info* window) {
  // With two or more MENUs it shows the main MENU (word8) and the current tab's page; with one
  // MENU, only the main MENU.
  window_record* w = record_of(window);
  int menus = window_menu_count(*window);
  if (menus == 0) internal_error(7772, "ui");
  uint32_t saved_length[N_WIDGET_KINDS];
  for (int k = 0; k < N_WIDGET_KINDS; ++k) {
    // Each widget table is counted from 0 again while the builders run. destroy_unused later gets
    // the old length to remove the elements this display did not fill.
    saved_length[k] = w->widgets[k].length;
    w->widgets[k].length = 0;
  }
  window_frame entered = enter_window_frame(window);
  uint16_t index = index_of(window);
  // Whether the window was queued before its items' code ran; see the drop below.
  bool was_queued = queued_for_update(index);

  ident_info* shown[2] = {menu_local(window, uint16_t(window->word8)), nullptr};
  if (menus >= 2) {
    // current_tab is 0 until the tab buttons are made; until then the page is the first MENU
    // local.
    if (w->current_tab == 0) w->current_tab_menu = first_menu_local(window);
    shown[1] = menu_local(window, w->current_tab_menu);
  }
  layout l;
  if (w->state & WR_SUSPENDED_ITEM) {
    l.pressed_item = w->current_item;
    l.pressed_element = w->current_element;
  }
  for (ident_info* menu : shown) {
    if (menu == nullptr) continue;
    add_dis_vars(window, menu->code_offset);
    // The MENU's items are word6 entries of table 8 starting at its count; a range past the table
    // is internal error 7814.
    if (uint64_t(menu->count) + menu->word6 > tables[T_MENU_ITEMS].length) internal_error(7814, "ui");
    for (uint32_t i = 0; i < menu->word6; ++i) display_item(window, menu->count + i, l);
  }
  // A window that its own items' code queues again is shown once, not displayed without end.
  if (!was_queued) drop_update(index);
  for (int k = 0; k < N_WIDGET_KINDS; ++k) destroy_unused(&w->widgets[k], saved_length[k]);
  adapt_size(window, l.max_right, l.max_bottom);
  // The tabs are made after the first display, so the last tab can reach the width adapt_size has
  // just set.
  if (menus >= 2 && w->current_tab == 0) make_tab_buttons(window);
  raise_tab_buttons(w);
  leave_window_frame(window, entered);
  if (is_mapped(*window) && w->ui_window != nullptr) w->ui_window->repair_objects();
  // A window that is unmapped or withdrawn is shown by its display; queue_update only queues
  // visible windows.
  if (!is_mapped(*window) || (w->state & WR_WITHDRAWN)) make_window_visible(window);
}

void destroy_objects(ident_info* window) {
  // Every widget is destroyed; the tab buttons are kept.
  window_record* w = record_of(window);
  for (table& t : w->widgets) {
    uint32_t old_length = t.length;
    t.length = 0;
    destroy_unused(&t, old_length);
  }
}

void set_current_menu(ident_info* window, uint16_t menu) {
  // The current page is left and redisplayed first. When `menu` is the main MENU or already the
  // current page, nothing else changes.
  window_record* w = record_of(window);
  return_to_menu(window);
  display_menu(window);
  if (menu == uint16_t(window->word8) || menu == w->current_tab_menu) return;
  ident_info* tab = menu_local(window, menu);
  // The new current tab loses its callback and the page being left gets one back, so only other
  // pages can be activated.
  if (UITabButton* b = tab_button_of(window, menu)) b->set_activate_callback(nullptr);
  if (UITabButton* b = tab_button_of(window, w->current_tab_menu)) b->set_activate_callback(activate_tab_button);
  // The page being left gives up its registrations before the switch.
  clear_dis_vars(window);
  w->current_tab_menu = menu;
  // The tab number comes from the MENU's own flag bits, not from the local's position.
  w->current_tab = uint8_t(menu_tab_number(*tab));
  display_menu(window);
}

// ---- Notices ----

void display_internal_info(const char* message, bool force) {
  // Quiet mode drops notices not forced, and nothing is shown without a live display connection.
  if (quiet && !force) return;
  if (AppContext == nullptr || AppContext->connection_lost) return;
  // The window, label and button are made once and reused; each notice only replaces the label's
  // text.
  if (info_window.window == nullptr) {
    info_window.window = new UIWindow(true, false, 2, "Info", false);
    info_window.window->set_title("Information");
    info_window.label = new UILabel(info_window.window, 0, nullptr);
    info_window.button = new UITextButton(info_window.window, 0, 0, 0, 0, 9, false, false, false,
                                          "Acknowledged", hide_info_window);
  }
  ImageText* text = new ImageText(K_STRING, 9, dup_chars(message));
  UILabel* label = info_window.label;
  UITextButton* button = info_window.button;
  label->reconfigure(0, 0, 0, 0, false, false, 0, background_colour_word, false, text);
  // The narrower of the two is moved right by half the difference.
  int wide = std::max(label->width, button->width);
  label->reconfigure(short((wide - label->width) / 2), 0, 0, 0, false, false, 0,
                     background_colour_word, false, nullptr);
  button->set_position(short((wide - button->width) / 2), short(label->height));
  unsigned short width = uint16_t(wide), height = uint16_t(label->height + button->height);
  info_window.window->set_size(width, height);
  Display* d = AppContext->ui_display;
  int screen = DefaultScreen(d);
  info_window.window->set_origin(short((DisplayWidth(d, screen) - width) / 2),
                                 short((DisplayHeight(d, screen) - height) / 2));
  // The window appears at update_menu_windows' next pass, not here.
  info_window.shown = info_window.due = true;
}

// As the button's callback, `id` is the button itself, whose pressed state is cleared; a call with
// 0 only hides the window.
void hide_info_window(long id) {
  if (info_window.window == nullptr) return;
  info_window.window->make_invisible();
  info_window.shown = info_window.due = false;
  if (id != 0) reinterpret_cast<UIButton*>(id)->set_in(false);
}

void display_user_info(const char* message) {
  // When no code and no window uses global 91, the text also goes to the information window, shown
  // even in quiet mode. The variable is always set and the bell rung.
  ident_info* user_message = &globals()[91];
  if (user_message->code_offset == 0 && user_message->displays == nullptr)
    display_internal_info(message, true);
  value v{};
  v.s = dup_chars(message);
  change_variable(&globals()[1], user_message, v, false);
  if (AppContext != nullptr) XBell(AppContext->ui_display, 0);
}

// ---- Global shortcuts ----

bool handle_global_shortcut(unsigned char code) {
  // `code` indexes table 11. Codes past the table, or with no action, are not handled and return
  // false.
  const table& t = tables[T_G_SHORTCUTS];
  if (code >= t.length) return false;
  const g_shortcut& s = t.as<g_shortcut>()[code];
  if (s.action_offset == 0) return false;
  // A shortcut must name a SUB_WINDOW of table 0; anything else is internal error 8517.
  if (s.window >= tables[T_GLOBALS].length || globals()[s.window].kind != K_SUB_WINDOW)
    internal_error(8517, "ui");
  ident_info* target = window_at(s.window);
  window_record* w = record_of(target);
  // The window's previous caller loses its queues before the graphics window, 1, becomes the
  // caller.
  if (w->calling_window != 0) clear_queues(window_at(w->calling_window));
  w->calling_window = 1;
  record_of(window_at(1))->called_window = s.window;
  // True as soon as an action is bound, even when the window would not start it and only the bell
  // rings.
  if (!start_if_active(target, s.item, s.argument, s.action_offset) && AppContext != nullptr)
    XBell(AppContext->ui_display, 0);
  return true;
}

void clear_calling_window() {
  if (active_calling_window != 0) clear_queues(window_at(active_calling_window));
}

bool has_app_main_window() { return app_main_win_id != 0; }

// ---- Toolkit-window callbacks ----

static void configure_top_level_window(long id) {
  // Only the graphics window and program windows, with indices from N_PREDEFINED on, react to
  // configuration.
  if (id == 1 || (id >= long(N_PREDEFINED) && id < long(tables[T_GLOBALS].length)))
    process_window_change(window_at(uint16_t(id)));
}

static void map_top_level_window(long id, bool mapped) {
  // Ids that are not window identifiers of table 0 are ignored. Predefined windows only have their
  // mapped flag kept.
  if (id <= 0 || id >= long(tables[T_GLOBALS].length) || !is_window_kind(globals()[id].kind)) return;
  ident_info* window = window_at(uint16_t(id));
  if (is_mapped(*window) != mapped) set_window_flag(window, WINDOW_MAPPED, mapped);
  if (id < long(N_PREDEFINED)) return;
  // A program window that the server maps while the program has it hidden is hidden again.
  if (mapped && !is_visible(*window)) make_window_invisible(window);
  if (uint16_t(id) != app_main_win_id) return;
  for (uint32_t i = 0; i < n_windows_listed; ++i) {
    if (windows[i] == app_main_win_id) continue;
    ident_info* other = window_at(windows[i]);
    window_record* o = record_of(other);
    // When the application main window is unmapped, every other visible window is hidden and
    // marked; when it is mapped again, the marked ones come back.
    if (!mapped && is_visible(*other)) {
      make_window_invisible(other);
      o->state |= WR_SAVED_VISIBILITY;
    } else if (mapped && (o->state & WR_SAVED_VISIBILITY)) {
      o->state &= uint8_t(~WR_SAVED_VISIBILITY);
      show_window_again(windows[i]);
    }
  }
}

void restore_window_callbacks() {
  // Only window callbacks are set again, and those for objects are cleared.
  UIObject::set_callbacks(nullptr, nullptr, nullptr);
  UIWindow::set_callbacks(configure_top_level_window, nullptr, handle_shortcut, map_top_level_window);
}

// ---- Preset and clean-up ----

// Table 7 reference: table in bits 30-31, index below; the loader has checked
// every entry and what start-up takes from it.
static ident_info* init_order_ident(uint32_t reference) {
  // For example, (2 << 30) | 5 names entry 5 of table 2.
  return &tables[reference >> 30].as<ident_info>()[reference & 0x3FFFFFFF];
}

uint32_t application_background() {
  // Without an AppContext the value is fixed. Otherwise each component is clamped to 0..1 and
  // rounded: 0.5 gives lround(127.5) = 128, that is 0x80.
  if (AppContext == nullptr) return 0xBFBFBF;
  auto byte = [](float c) { return uint32_t(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f)); };
  return byte(AppContext->background_red) << 16 | byte(AppContext->background_green) << 8 |
         byte(AppContext->background_blue);
}

// The loader has bounded the window's locals by table 2.
static void create_window_record(ident_info* window) {
  // Sizes are automatic at first, with -1 as not yet known, and -1 also means no pending request.
  // The record's locals point into table 2 at the window's count.
  window_record* w = checked_new_array<window_record>(1);
  *w = window_record{};
  w->state = WR_AUTO_WIDTH | WR_AUTO_HEIGHT;
  w->auto_width = w->auto_height = -1;
  w->pending_request = -1;
  w->background = application_background();
  w->locals = tables[T_WINDOW_LOCALS].as<ident_info>() + window->count;
  window->val.w = w;
  for (table& t : w->widgets) table_create(&t, sizeof(widget_element), 1);
  create_call_stack(window);
}

// Parents are made first, whatever the initialisation order; the loader has
// checked that each is a listed window and that no chain of parents is a cycle.
static void create_toolkit_window(ident_info* window) {
  // Runs at most once per window, and not without an AppContext.
  if (AppContext == nullptr || record_of(window)->ui_window != nullptr) return;
  uint16_t index = index_of(window);
  if (index != 1 && window->word4 != 0) create_toolkit_window(window_at(window->word4));
  const char* name = dup_chars(name_of(window));
  bool overlay = (window->flags1 & WINDOW_OVERLAY) != 0;
  bool pop_up = window_flag(*window, WINDOW_POP_UP);
  UIWindow* ui = nullptr;
  // The graphics window adopts the existing graphics X window and needs no name copy. If there is
  // no graphics window, it gets no toolkit window.
  if (index == 1) {
    CheckedFree(const_cast<char*>(name));
    Window graphics = get_graphics_window();
    if (graphics != 0) ui = new UIWindow(graphics, pop_up, nullptr, 1, "Graphics");
  } else if (is_top_level(*window)) {
    ui = new UIWindow(overlay, pop_up, index, name, false);
    if (window_flag(*window, WINDOW_APP_MAIN)) app_main_win_id = index;
    if (window->word4 != 0) {
      UIWindow* parent = ui_of(window_at(window->word4));
      if (parent != nullptr) ui->set_transient_for(parent->get_window_id());
    }
  } else {
    // A sub-window is made only inside an existing parent toolkit window; otherwise it has none,
    // and its name copy is freed.
    UIWindow* parent = ui_of(window_at(window->word4));
    if (parent != nullptr) ui = new UIWindow(overlay, parent, index, name);
    else CheckedFree(const_cast<char*>(name));
  }
  record_of(window)->ui_window = ui;
}

void reset_graphics_window() {
  // Stops when there is no graphics window record or toolkit window yet.
  if (tables[T_GLOBALS].length < 2) return;
  ident_info* window = &globals()[1];
  window_record* record = record_of(window);
  if (record == nullptr || record->ui_window == nullptr) return;
  UIWindow* ui = record->ui_window;
  // Adopts the X window again only when it has changed.
  if (ui->x_window != get_graphics_window()) ui->adopt_window(get_graphics_window());
  // Predefined 100 being nonzero, or no parent, leaves the graphics window unparented.
  if (get_predef(100) != 0 || window->word4 == 0) return;
  UIWindow* parent = ui_of(window_at(window->word4));
  if (parent == nullptr) return;
  if (!is_top_level(*window))
    ui->reparent(parent);
  else
    ui->set_transient_for(parent->get_window_id());
}

// A fresh array holds no elements until code assigns them.
static void empty_arrays(int table_number) {
  table& t = tables[table_number];
  for (uint32_t i = 0; i < t.length; ++i) {
    ident_info& id = t.as<ident_info>()[i];
    // An array with no storage gets an element count of 0.
    if (is_array_kind(id.kind) && id.val.a == nullptr) id.word6 = 0;
    // The run-time union field is cleared for variables and MENUs, so later frees meet null
    // instead of load-time bits.
    if (is_variable_kind(id.kind)) id.displays = nullptr;
    else if (id.kind == K_MENU) id.menu_title = nullptr;
  }
}

// Runs the initial code of every window, and of every procedure in the
// context of identifier 1 with the procedure's locals as its frame's locals.
static void run_initial_code() {
  // Windows run their code in their own context, in initialisation order.
  ident_info* graphics = &globals()[1];
  const table& order = tables[T_INIT_ORDER];
  for (uint32_t i = 0; i < order.length; ++i) {
    ident_info* id = init_order_ident(order.as<uint32_t>()[i]);
    if (is_window_kind(id->kind)) {
      interpret_code(id, tables[T_WINDOW_INITIAL_CODE].as<uint8_t>() + id->code_offset, false);
    } else if (id->kind == K_PROCEDURE) {
      // Procedures run in the graphics window's context, which borrows the procedure's name offset
      // and locals for that run; both are put back after.
      uint32_t own_name = graphics->name_offset;
      call_frame* frame = record_of(graphics)->frames;
      graphics->name_offset = id->name_offset;
      ident_info* templates = id->word6 != 0 ? tables[T_PROC_LOCALS].as<ident_info>() + id->count : nullptr;
      frame->locals = templates;
      frame->local_count = id->word6;
      interpret_code(graphics, tables[T_PROC_INITIAL_CODE].as<uint8_t>() + id->code_offset, false);
      graphics->name_offset = own_name;
      frame->locals = nullptr;
      frame->local_count = 0;
    }
  }
}

static char* copy_path(const char* path) { return path != nullptr ? dup_chars(path) : nullptr; }

static void free_path(char** path) {
  if (*path != nullptr) CheckedFree(*path);
  *path = nullptr;
}

void preset_user_interface(const char* yarl_error_e_mail, bool quiet_, bool trace,
                           const char* site, const char* private_, const char* local,
                           const interpreter_options& options, const run_time_error_options& errors) {
  // Runs once, before any other function of this file. Later steps rely on the earlier ones:
  // records before toolkit windows, initial code before saved defaults, and saved defaults before
  // resource files.
  quiet = quiet_;
  site_resource = copy_path(site);
  private_resource = copy_path(private_);
  local_resource = copy_path(local);
  preset_run_time_errors(yarl_error_e_mail, trace, errors);
  preset_const_expr_eval(options);
  ini_tables();
  restore_window_callbacks();

  // The window count carries the compiler-warnings flag in its top bit.
  compiler_warnings = (n_windows & 0x80000000u) != 0;
  n_windows &= 0x7FFFFFFFu;
  windows = checked_new_array<uint16_t>(n_windows + 1);
  windows_for_update = checked_new_array<uint16_t>(n_windows + 2);
  n_windows_listed = n_windows_for_update = 0;
  app_main_win_id = 0;
  empty_arrays(T_GLOBALS);
  empty_arrays(T_PROC_LOCALS);
  empty_arrays(T_WINDOW_LOCALS);

  // Predefined variables get their start values before any initial code runs.
  put_predef(513, -1);
  put_predef(514, -1);
  put_predef_string(91, dup_chars(""));
  put_predef_string(105, dup_chars(""));

  const table& order = tables[T_INIT_ORDER];
  for (uint32_t i = 0; i < order.length; ++i) {
    // Only windows of the initialisation order are listed and get a record.
    ident_info* id = init_order_ident(order.as<uint32_t>()[i]);
    if (!is_window_kind(id->kind)) continue;
    windows[n_windows_listed++] = index_of(id);
    create_window_record(id);
  }
  // Toolkit windows come after all records, because create_toolkit_window makes a window's parent
  // first and needs the parent's record.
  for (uint32_t i = 0; i < n_windows_listed; ++i) create_toolkit_window(window_at(windows[i]));
  reset_graphics_window();

  ident_info* graphics = &globals()[1];
  record_of(graphics)->state &= uint8_t(~WR_RUNNING);
  // The program's global initial code runs once, in the graphics window's context, and its table
  // is released right after.
  if (tables[T_INITIAL_CODE].length != 0) interpret_code(graphics, tables[T_INITIAL_CODE].as<uint8_t>(), false);
  table_delete(&tables[T_INITIAL_CODE]);
  run_initial_code();

  // Defaults are taken after the initial code but before the resource files, so values from those
  // files count as different and are written by save_resources.
  save_initial_resource_variable_values(T_GLOBALS);
  save_initial_resource_variable_values(T_WINDOW_LOCALS);
  save_initial_window_geometry();
  const char* resource_files[3] = {site_resource, private_resource, local_resource};
  for (int i = 0; i < 3; ++i) {
    // read_resources returns true when the file had errors. Only the first (site) file's errors
    // end the run; the others' are only reported.
    bool failed = resource_files[i] != nullptr &&
                  read_resources(graphics, resource_files[i], nullptr, false, RESOURCE_VARIABLES | RESOURCE_GEOMETRY);
    if (failed && i == 0) {
      errno = 0;  // the file's lines are at fault, not a system call
      halt("Resource file error(s), see messages above");
    }
  }
  take_graphics_geometry();

  // Visible menu windows with MENUs are queued for their first display. With WINDOW_MAIN_INITIAL,
  // the main MENU's value (a nonzero code offset) is also started as an action.
  for (uint32_t i = 0; i < n_windows_listed; ++i) {
    ident_info* window = window_at(windows[i]);
    if (window->kind != K_MENU_WINDOW || !is_visible(*window) || window_menu_count(*window) == 0) continue;
    queue_update(windows[i]);
    if (window->flags1 & WINDOW_MAIN_INITIAL) {
      const ident_info* main = menu_local(window, uint16_t(window->word8));
      if (main->val.u != 0) start_action(window, 0, 0, main->val.u, 0, 0, false);
    }
  }
  if (app_main_win_id != 0) {
    for (uint32_t i = 0; i < n_windows_listed; ++i) {
      ident_info* window = window_at(windows[i]);
      UIWindow* ui = record_of(window)->ui_window;
      // Windows that are pop-ups or have a parent keep their own stacking; the other top-level
      // windows become transient to the main window.
      if (ui == nullptr || windows[i] == app_main_win_id || !is_top_level(*window)) continue;
      if (window_flag(*window, WINDOW_POP_UP) || window->word4 != 0) continue;
      make_transient_to_app_main_win(ui);
    }
  }
  table_delete(&tables[T_PROC_INITIAL_CODE]);
  table_delete(&tables[T_INIT_ORDER]);
  // The graphics window is shown directly, since it has no queue entry.
  if (is_visible(*graphics)) make_window_visible(graphics);
  if (compiler_warnings) display_internal_info("The YARL compiler found warning-level errors in this program.", true);
}

// The display lists of variables and the titles of MENUs.
static void free_run_time_fields(int table_number) {
  table& t = tables[table_number];
  for (uint32_t i = 0; i < t.length; ++i) {
    ident_info& id = t.as<ident_info>()[i];
    // Display lists are freed for variables; titles are freed for MENUs.
    if (is_variable_kind(id.kind)) {
      free_display_list(&id);
    } else if (id.kind == K_MENU && id.menu_title != nullptr) {
      CheckedFree(id.menu_title);
      id.menu_title = nullptr;
    }
  }
}

// The order matters. Widgets and tabs go while the window locals still exist. The window locals
// are destroyed before the toolkit windows and records. The globals and procedure locals go last,
// before the tables themselves.
void cleanup_user_interface() {
  delete_gui3d_objects();
  if (AppContext != nullptr) XGLContext::release();
  if (info_window.window != nullptr) {
    info_window.window->make_invisible();
    delete info_window.button;
    delete info_window.label;
    delete info_window.window;
  }
  info_window = {};
  cleanup_graphics_input_ops();
  // Windows are taken down in the reverse of their initialisation order.
  for (uint32_t i = n_windows_listed; i-- > 0;) {
    ident_info* window = window_at(windows[i]);
    window_record* w = record_of(window);
    if (w->ui_window != nullptr) w->ui_window->make_invisible();
    return_to_menu(window);
    if (window_menu_count(*window) != 0) clear_dis_vars(window);
    destroy_objects(window);
    for (UITabButton*& tab : w->tab_buttons) {
      delete tab;
      tab = nullptr;
    }
    for (table& t : w->widgets) table_delete(&t);
  }
  cleanup_read_resources();
  cleanup_save_resources();
  free_run_time_fields(T_WINDOW_LOCALS);
  destroy_variables(T_WINDOW_LOCALS);
  for (uint32_t i = n_windows_listed; i-- > 0;) {
    ident_info* window = window_at(windows[i]);
    window_record* w = record_of(window);
    // The window's name is read before the delete and freed after it. The graphics window's name
    // was never copied, so it is not freed.
    if (w->ui_window != nullptr) {
      const char* name = w->ui_window->name;
      bool owns_name = windows[i] != 1;
      delete w->ui_window;
      if (owns_name) CheckedFree(const_cast<char*>(name));
    }
    destroy_call_stack(window);
    CheckedFree(w);
    window->val.w = nullptr;
  }
  if (windows != nullptr) CheckedFree(windows);
  if (windows_for_update != nullptr) CheckedFree(windows_for_update);
  // Everything is reset so that a later preset starts from empty.
  windows = windows_for_update = nullptr;
  n_windows_listed = n_windows_for_update = 0;
  app_main_win_id = 0;
  ImageText::delete_font_pictures();
  free_run_time_fields(T_GLOBALS);
  free_run_time_fields(T_PROC_LOCALS);
  destroy_variables(T_GLOBALS);
  destroy_variables(T_PROC_LOCALS);
  cleanup_const_expr_eval();
  cleanup_run_time_errors();
  free_path(&site_resource);
  free_path(&private_resource);
  free_path(&local_resource);
  delete_tables();
  cleanup_interface_builder();
}
