/*
 * Implements the interpreter's window operations. Each handler reads its operands from the code at
 * pc and returns the position after them. It returns null after a run-time error or when the
 * window's code must stop here. The reading operations push one integer per window attribute onto
 * the operand stack, taken from the toolkit window when one exists and from the record otherwise.
 * SET_WIN_ATTR pops a value, checks its range, stores it in the window record and toolkit window,
 * and calls process_window_change only when something changed. The rest retitles MENUs, restarts a
 * window's main MENU, calls, cancels and resumes windows, and restores the windows' visibility
 * when the Interface Builder is left.
 */
#include "runtime/window_ops.h"

#include <cstdio>
#include <cstring>

#include "base/checked_mm.h"
#include "base/internal_error.h"
#include "link/connect.h"
#include "link/si.h"
#include "runtime/op_handlers.h"
#include "runtime/procedures.h"
#include "runtime/run_time_errors.h"
#include "runtime/stack_helpers.h"
#include "runtime/user_interface.h"
#include "runtime/variables.h"
#include "runtime/widget_builders.h"
#include "runtime/window_record.h"
#include "toolkit/ui_object.h"
#include "toolkit/ui_tab_button.h"
#include "toolkit/ui_window.h"

namespace {

// Attribute codes of set_win_attr_op: the opcodes of the reading operations.
enum attribute : uint8_t {
  A_TITLE = 43,
  A_POP_UP = 56,
  A_SIZE_X = 61,
  A_SIZE_Y = 62,
  A_VISIBLE = 84,
  A_ORIGIN_X = 89,
  A_ORIGIN_Y = 90,
  A_BORDER_WIDTH = 132,
  A_BACKGROUND_COLOR = 172,
};

constexpr uint16_t CONTEXT_WINDOW = 13;  // the reference that names the context window
constexpr int32_t MAX_SIZE = 32767;
// A background value equal to this one stands for the application's background, see set_attribute.
constexpr uint32_t MAX_COLOUR = 0x1000001;

bool is_visible(const ident_info& window) { return (window.flags1 & WINDOW_VISIBLE) != 0; }
// Null while the window has no toolkit window; callers then fall back to the record.
UIWindow* ui_of(const ident_info* window) { return record_of(window)->ui_window; }

// The window operand of the reading operations: 13 is the context, any other
// reference a global identifier whatever its selector.
ident_info* read_window(ident_info* context, const uint8_t*& pc, int error_number) {
  ident_ref ref = read_ref(pc);
  // Here reference 13 means the context window whatever its selector; decoded_window instead
  // resolves every reference by its selector.
  if (ref.index == CONTEXT_WINDOW) return context;
  if (ref.index >= tables[T_GLOBALS].length || !is_window_kind(globals()[ref.index].kind))
    internal_error(error_number, "window_ops");
  return window_at(ref.index);
}

// The window operand of the other operations, resolved by its selector.
ident_info* decoded_window(ident_info* context, const uint8_t*& pc, int selector_error, int kind_error) {
  ident_info* window = decode_ref(context, pc, selector_error);
  if (!is_window_kind(window->kind) || record_of(window) == nullptr) internal_error(kind_error, "window_ops");
  return window;
}

const uint8_t* push_window_word(ident_info* context, const uint8_t* pc, int error_number,
                                int32_t (*word)(ident_info*)) {
  push_int(word(read_window(context, pc, error_number)));
  return pc;
}

// Without a toolkit window the geometry read is the initial one from the window record.
int32_t ui_x(ident_info* w) { return ui_of(w) != nullptr ? ui_of(w)->x : record_of(w)->initial_x; }
int32_t ui_y(ident_info* w) { return ui_of(w) != nullptr ? ui_of(w)->y : record_of(w)->initial_y; }
int32_t ui_width(ident_info* w) { return ui_of(w) != nullptr ? ui_of(w)->width : record_of(w)->initial_width; }
int32_t ui_height(ident_info* w) {
  return ui_of(w) != nullptr ? ui_of(w)->height : record_of(w)->initial_height;
}

// The widget of the context's current item and element, or null.
UIObject* current_widget(const window_record* w) {
  // An exact element match returns at once; otherwise the last widget of the item with element 0
  // stands in, so an item without per-element widgets still has geometry.
  UIObject* fallback = nullptr;
  for (const table& t : w->widgets) {
    for (uint32_t i = 0; i < t.length; ++i) {
      const widget_element& e = t.as<widget_element>()[i];
      if (e.widget == nullptr || e.item_number != w->current_item) continue;
      if (e.element == w->current_element) return e.widget;
      if (e.element == 0) fallback = e.widget;
    }
  }
  return fallback;
}

// The table-8 record of the context's current item: the main MENU's items
// first, then those of the current tab MENU.
const menu_item& current_item(ident_info* context) {
  window_record* w = record_of(context);
  uint16_t main = uint16_t(context->word8);
  if (main >= context->word6 || w->locals[main].kind != K_MENU) internal_error(4165, "window_ops");
  const ident_info* menu = &w->locals[main];
  uint32_t number = w->current_item;
  // Item numbers run on past the main MENU into the current tab MENU. With 5 main items, current
  // item 7 is item 2 of the tab MENU.
  if (number > menu->word6) {
    if (window_menu_count(*context) < 2 || w->current_tab_menu >= context->word6) internal_error(4166, "window_ops");
    number -= menu->word6;
    menu = &w->locals[w->current_tab_menu];
    if (number > menu->word6) internal_error(4166, "window_ops");
  }
  // A MENU's count is the index of its first item in the item table: with count 40, item 2 is
  // entry 41.
  uint64_t item = uint64_t(menu->count) + number - 1;
  if (item >= tables[T_MENU_ITEMS].length) internal_error(4167, "window_ops");
  return tables[T_MENU_ITEMS].as<menu_item>()[item];
}

// Shows a window: the graphics window at once, without the repaint it had
// requested (its mapping repaints it), the others queued.
void show_window(uint16_t index) {
  if (index == 1) clear_repaint();
  show_window_again(index);
}

bool set_visible(ident_info* context, ident_info* window, bool on) {
  window_record* w = record_of(window);
  if (!on) {
    // An invisible window also loses its remembered visibility, so it is brought back neither with
    // its parent nor when the Interface Builder is left.
    if (is_visible(*window)) make_window_invisible(window);
    else w->state &= uint8_t(~(WR_VISIBLE_WITH_PARENT | WR_SAVED_VISIBILITY));
    return true;
  }
  if (is_visible(*window)) {
    // A window already visible is only made visible again in the toolkit and marked as no longer
    // withdrawn.
    if (w->ui_window != nullptr) w->ui_window->make_visible();
    w->state &= uint8_t(~WR_WITHDRAWN);
    return true;
  }
  // A SUB_WINDOW without a calling window cannot be shown; this is a run-time error and the
  // operation fails.
  if (window->kind == K_SUB_WINDOW && w->calling_window == 0) {
    error("Attempt to make inactive SUB_WINDOW visible", 0, context);
    return false;
  }
  show_window(index_of(window));
  return true;
}

// A size from YARL: 0 (automatic) or 1 to 32767; false when out of range.
bool set_size_axis(ident_info* window, int axis, int32_t size) {
  window_record* w = record_of(window);
  // Axis 0 uses WR_AUTO_WIDTH and axis 1 the bit above it.
  uint8_t auto_bit = uint8_t(WR_AUTO_WIDTH << axis);
  bool automatic = (w->state & auto_bit) != 0;
  if (size == 0) {
    // Returns false when nothing changes: automatic asked for while already automatic, or a fixed
    // size equal to the current one while not automatic.
    if (automatic) return false;
    w->state |= auto_bit;
    // The automatic size is set to -1 and an update is queued, so the next display works the size
    // out again.
    if (axis == 0) w->auto_width = -1;
    else w->auto_height = -1;
    queue_update(index_of(window));
    return true;
  }
  // Window 1 refuses a fixed size while connected() is true.
  if (index_of(window) == 1 && connected()) return false;
  int32_t current = axis == 0 ? ui_width(window) : ui_height(window);
  if (!automatic && current == size) return false;
  w->state &= uint8_t(~auto_bit);
  // Without a toolkit window only the automatic bit is cleared; the size itself is not stored.
  if (UIWindow* ui = ui_of(window)) {
    if (axis == 0) ui->set_size(uint16_t(size), ui->height);
    else ui->set_size(ui->width, uint16_t(size));
  }
  return true;
}

const char* attribute_name(uint8_t attribute) {
  switch (attribute) {
    case A_SIZE_X: return "SIZE_X";
    case A_SIZE_Y: return "SIZE_Y";
    case A_ORIGIN_X: return "ORIGIN_X";
    case A_ORIGIN_Y: return "ORIGIN_Y";
    case A_BORDER_WIDTH: return "BORDER_WIDTH";
    case A_BACKGROUND_COLOR: return "BACKGROUND_COLOR";
    default: return "?";
  }
}

// The range of an attribute's value from YARL; never an X error later.
bool in_range(uint8_t attribute, value v) {
  switch (attribute) {
    case A_SIZE_X:
    // Sizes are cut to 16 bits and origins to short when applied, and the border width is kept in
    // a byte, so these limits keep each value intact.
    case A_SIZE_Y: return v.i >= 0 && v.i <= MAX_SIZE;
    case A_ORIGIN_X:
    case A_ORIGIN_Y: return v.i >= INT16_MIN && v.i <= INT16_MAX;
    case A_BORDER_WIDTH: return v.i >= 0 && v.i <= 255;
    case A_BACKGROUND_COLOR: return v.u <= MAX_COLOUR;
    default: return true;
  }
}

// Sets one attribute; false when nothing changed.
bool set_attribute(ident_info* window, uint8_t attribute, value v) {
  window_record* w = record_of(window);
  UIWindow* ui = w->ui_window;
  switch (attribute) {
    case A_ORIGIN_X:
      // Without a toolkit window an origin cannot be applied and counts as no change.
      if (ui == nullptr || ui->x == v.i) return false;
      ui->set_origin(short(v.i), ui->y);
      return true;
    case A_ORIGIN_Y:
      if (ui == nullptr || ui->y == v.i) return false;
      ui->set_origin(ui->x, short(v.i));
      return true;
    case A_BORDER_WIDTH:
      if (w->border_width == v.i) return false;
      w->border_width = uint8_t(v.i);
      if (ui != nullptr) ui->set_border_width(w->border_width);
      return true;
    case A_BACKGROUND_COLOR: {
      uint32_t colour = v.u == MAX_COLOUR ? application_background() : v.u;
      if (w->background == colour) return false;
      w->background = colour;
      if (ui != nullptr) ui->set_background_color(colour);
      return true;
    }
    case A_POP_UP: {
      bool on = v.i != 0;
      if (window_flag(*window, WINDOW_POP_UP) == on) return false;
      set_window_flag(window, WINDOW_POP_UP, on);
      if (ui != nullptr) ui->set_pop_up(on);
      return true;
    }
    case A_TITLE:
      // The title string is owned by the operation: it is passed on as text, then freed, and
      // counts as a change every time.
      if (ui != nullptr) ui->set_title(v.s != nullptr ? v.s : "");
      if (v.s != nullptr) CheckedFree(v.s);
      return true;
    case A_SIZE_X:
    case A_SIZE_Y:
      // The bool converts to axis 1 for SIZE_Y and 0 for SIZE_X.
      return set_size_axis(window, attribute == A_SIZE_Y, v.i);
    default:
      internal_error(6398, "window_ops");
  }
}

}  // namespace

// ---- Reading attributes ----

const uint8_t* background_color_op(ident_info* context, const uint8_t* pc) {
  // Each reader decodes its window operand with read_window and pushes one integer; the number is
  // the internal error for a bad operand.
  return push_window_word(context, pc, 6401, [](ident_info* w) { return int32_t(record_of(w)->background); });
}

const uint8_t* border_width_op(ident_info* context, const uint8_t* pc) {
  return push_window_word(context, pc, 6402, [](ident_info* w) { return int32_t(record_of(w)->border_width); });
}

const uint8_t* main_initial_op(ident_info* context, const uint8_t* pc) {
  return push_window_word(context, pc, 6403,
                          [](ident_info* w) { return int32_t((w->flags1 & WINDOW_MAIN_INITIAL) != 0); });
}

const uint8_t* origin_x_op(ident_info* context, const uint8_t* pc) { return push_window_word(context, pc, 6404, ui_x); }
const uint8_t* origin_y_op(ident_info* context, const uint8_t* pc) { return push_window_word(context, pc, 6405, ui_y); }

const uint8_t* overlay_op(ident_info* context, const uint8_t* pc) {
  return push_window_word(context, pc, 6406,
                          [](ident_info* w) { return int32_t((w->flags1 & WINDOW_OVERLAY) != 0); });
}

const uint8_t* pop_up_op(ident_info* context, const uint8_t* pc) {
  return push_window_word(context, pc, 6407, [](ident_info* w) { return int32_t(window_flag(*w, WINDOW_POP_UP)); });
}

const uint8_t* size_x_op(ident_info* context, const uint8_t* pc) { return push_window_word(context, pc, 6408, ui_width); }
const uint8_t* size_y_op(ident_info* context, const uint8_t* pc) { return push_window_word(context, pc, 6409, ui_height); }

const uint8_t* visible_op(ident_info* context, const uint8_t* pc) {
  return push_window_word(context, pc, 6410, [](ident_info* w) { return int32_t(is_visible(*w)); });
}

const uint8_t* current_tab_op(ident_info* context, const uint8_t* pc) {
  // The next three read the context window's own record and take no operand.
  push_int(record_of(context)->current_tab);
  return pc;
}

const uint8_t* item_index_op(ident_info* context, const uint8_t* pc) {
  push_int(record_of(context)->current_element);
  return pc;
}

const uint8_t* selected_op(ident_info* context, const uint8_t* pc) {
  push_int((record_of(context)->state & WR_ACTION_FLAG) != 0);
  return pc;
}

const uint8_t* item_geometry_op(ident_info* context, const uint8_t* pc) {
  window_record* w = record_of(context);
  // Item number 0 means no item's action is running in the context.
  if (w->current_item == 0) {
    error("ITEM_GEOMETRY outside the action of an item", 0, context);
    return nullptr;
  }
  // The live widget's geometry wins; without one the item's declared geometry is pushed. The order
  // is x, y, width, height, leaving height on top.
  if (const UIObject* widget = current_widget(w)) {
    push_int(widget->x);
    push_int(widget->y);
    push_int(widget->width);
    push_int(widget->height);
    return pc;
  }
  const menu_item& item = current_item(context);
  push_int(item.x);
  push_int(item.y);
  push_int(item.width);
  push_int(item.height);
  return pc;
}

const uint8_t* size_op(ident_info* context, const uint8_t* pc) {
  ident_info* array = decode_ref(context, pc, 6412);
  if (!is_array_kind(array->kind)) internal_error(6413, "window_ops");
  push_int(array->word6);
  return pc;
}

const uint8_t* x_window_id_op(ident_info* context, const uint8_t* pc) {
  ident_info* window = decoded_window(context, pc, 6769, 6770);
  UIWindow* ui = ui_of(window);
  // Pushes 0 while the window has no toolkit window.
  push_int(ui != nullptr ? int32_t(ui->get_window_id()) : 0);
  return pc;
}

// ---- Setting attributes ----

const uint8_t* set_win_attr_op(ident_info* context, const uint8_t* pc) {
  ident_ref ref = read_ref(pc);
  ident_info* window;
  // Only selector 0 with index 13 means the context; any other reference is resolved by its
  // selector and must name a window.
  if (ref.selector == 0 && ref.index == CONTEXT_WINDOW) {
    window = context;
  } else {
    window = resolve_ref(context, ref, 6256);
    if (!is_window_kind(window->kind)) internal_error(6257, "window_ops");
  }
  // The attribute code follows the window reference in the code.
  uint8_t attribute = *pc++;
  if (values_missing(1, "SET_WIN_ATTR", context)) return nullptr;
  value v = pop_value(6399, "window_ops");
  // Visibility bypasses the range check and process_window_change, and a refused SUB_WINDOW stops
  // the code.
  if (attribute == A_VISIBLE) return set_visible(context, window, v.i != 0) ? pc : nullptr;
  if (!in_range(attribute, v)) {
    char message[64];
    snprintf(message, sizeof message, "%s value out of range", attribute_name(attribute));
    error(message, 0, context);
    return nullptr;
  }
  // process_window_change runs only when set_attribute reports a change.
  if (set_attribute(window, attribute, v)) process_window_change(window);
  return pc;
}

// ---- MENUs, restarts and SUB_WINDOW calls ----

const uint8_t* menu_op(ident_info* context, const uint8_t* pc) {
  ident_info* menu = decode_ref(context, pc, 4243);
  if (menu->kind != K_MENU) internal_error(4244, "window_ops");
  if (values_missing(1, "MENU", context)) return nullptr;
  value title = pop_value(6399, "window_ops");
  if (menu->menu_title != nullptr) CheckedFree(menu->menu_title);
  // The MENU takes ownership of the popped title string; the old title is freed first.
  menu->menu_title = title.s;
  // The tab of a MENU of a shown window takes the new text at once.
  ident_info* window = window_at(record_of(context)->top->window);
  // Only a window with two or more MENUs has tab buttons; the pointer comparison checks that the
  // MENU is one of the locals of the window at the top of the context's frames.
  if (window_menu_count(*window) >= 2 && menu >= record_of(window)->locals &&
      menu < record_of(window)->locals + window->word6)
    retitle_tab_button(window, uint16_t(menu - record_of(window)->locals));
  return pc;
}

const uint8_t* main_op(ident_info* context, const uint8_t* pc) {
  ident_info* window = decoded_window(context, pc, 4223, 4224);
  clear_queues(window);
  // Queued events are dropped and the window is returned to its MENU before its main MENU's code
  // runs again.
  return_to_menu(window);
  uint16_t main = uint16_t(window->word8);
  if (main >= window->word6 || record_of(window)->locals[main].kind != K_MENU) internal_error(4225, "window_ops");
  interpret_code(window, statement_code(record_of(window)->locals[main].val.u), true);
  // A pop-up SUB_WINDOW context that has lost its calling window during that run ends with a
  // run-time error.
  if (context->kind == K_SUB_WINDOW && window_flag(*context, WINDOW_POP_UP) &&
      record_of(context)->calling_window == 0) {
    error("Pop-up windows cancelled each other", 0, context);
    return nullptr;
  }
  return pc;
}

namespace {

// Takes n parameters of a SUB_WINDOW call from the stack: per parameter the
// local's number on top, then its value, or an element count over the
// elements. Every count and number is checked against the stack and the
// window; false (after a run-time error) at the first mismatch.
bool take_sub_window_parameters(ident_info* context, ident_info* sub_window, uint8_t n) {
  window_record* s = record_of(sub_window);
  for (uint8_t i = 0; i < n; ++i) {
    if (used_slots() < 2) {
      error("SUB_WINDOW - parameter missing on the stack", 0, context);
      return false;
    }
    // Each parameter starts with the local's number on top of the stack; two slots are required,
    // the number and at least one more.
    uint32_t number = sp->u;
    if (number >= sub_window->word6 || !is_variable_kind(s->locals[number].kind)) {
      error("SUB_WINDOW - parameter names no variable of the SUB_WINDOW", 0, context);
      return false;
    }
    --sp;
    ident_info* local = &s->locals[number];
    if (!is_array_kind(local->kind)) {
      value v = *sp--;
      // Non-owned values are rebuilt from their integer word. An owned value moves from the stack
      // into the local without a copy, after the local's old value has been freed.
      if (!is_owned_kind(local->kind)) v = integer_value(v.i);
      if (is_owned_kind(local->kind)) free_owned(local->kind, &local->val);
      local->val = v;
      process_variable_change(sub_window, local);
      continue;
    }
    uint32_t count = sp->u;
    // An array parameter with 3 elements lies as e0 e1 e2, then 3, then the number on top. The
    // count must fit both the variable's limit word2 and the slots below the count.
    if (count > local->word2 || count > used_slots() - 1) {
      error("SUB_WINDOW - array parameter larger than its variable or the stack", 0, context);
      return false;
    }
    --sp;
    value* first = sp - count + 1;
    if (!reset_array_size(sub_window, local, count)) return false;
    if (count != 0) memcpy(local->val.a, first, count * sizeof(value));  // no block for no elements
    // The elements are copied bitwise and their slots dropped, so owned elements move into the
    // array.
    sp = first - 1;
    process_variable_change(sub_window, local);
  }
  return true;
}

}  // namespace

const uint8_t* sub_window_op(ident_info* context, const uint8_t* pc) {
  ident_info* sub_window = decode_ref(context, pc, 6427);
  if (sub_window->kind != K_SUB_WINDOW || record_of(sub_window) == nullptr) internal_error(6428, "window_ops");
  uint8_t n = *pc++;
  window_record* s = record_of(sub_window);
  window_record* c = record_of(context);
  bool saved_wc_ok = wc_ok;
  // wc_ok stays false while the locals are reset and the parameters are taken, and the caller's
  // setting comes back before any error return.
  wc_ok = false;
  if (window_flag(*sub_window, WINDOW_RESET_LOCALS)) {
    // The parameters wait apart while the locals are reset.
    window_frame entered = enter_window_frame(sub_window);
    run_with_the_stack_set_aside(sub_window, tables[T_WINDOW_INITIAL_CODE].as<uint8_t>() + sub_window->code_offset,
                                 false);
    leave_window_frame(sub_window, entered);
  }
  // Parameters are taken only when resetting the locals caused no run-time error.
  bool taken = !rterror && take_sub_window_parameters(context, sub_window, n);
  wc_ok = saved_wc_ok;
  if (!taken) return nullptr;
  // A SUB_WINDOW that is already called drops its previous caller's queued events before the new
  // caller takes over.
  if (s->calling_window != 0) clear_queues(window_at(s->calling_window));
  // A pop-up called from a window that is not a pop-up makes the context the active calling
  // window, replacing any earlier one.
  if (window_flag(*sub_window, WINDOW_POP_UP) && !window_flag(*context, WINDOW_POP_UP)) {
    clear_calling_window();
    active_calling_window = index_of(context);
  }
  // The caller resumes at the next statement through a queued re-entry; this is why the operation
  // returns null.
  queue_re_entry(context, statement_offset(pc));
  s->calling_window = index_of(context);
  c->called_window = index_of(sub_window);
  c->call_flags |= WR_WAITS_FOR_SUB_WINDOW;
  // Without an application main window, a SUB_WINDOW that is not a pop-up is kept transient for
  // its caller when both have toolkit windows.
  if (!has_app_main_window() && !window_flag(*sub_window, WINDOW_POP_UP) && s->ui_window != nullptr &&
      c->ui_window != nullptr)
    s->ui_window->set_transient_for(c->ui_window->get_window_id());
  return_to_menu(sub_window);
  sub_window->flags1 |= WINDOW_VISIBLE;
  if (window_menu_count(*sub_window) != 0) queue_update(index_of(sub_window));
  uint16_t main = uint16_t(sub_window->word8);
  if (sub_window->word6 != 0 && main < sub_window->word6 && s->locals[main].kind == K_MENU &&
      s->locals[main].val.u != 0) {
    // A run of its own, on an empty stack, with the lists on even when called
    // from an item's value code; the caller's setting comes back after it.
    bool outer_wc_ok = wc_ok;
    wc_ok = true;
    run_with_the_stack_set_aside(sub_window, statement_code(s->locals[main].val.u), true);
    wc_ok = outer_wc_ok;
  }
  return nullptr;
}

const uint8_t* cancel_sub_window_op(ident_info* context, const uint8_t* pc) {
  ident_info* sub_window = decode_ref(context, pc, 2852);
  if (sub_window->kind != K_SUB_WINDOW || record_of(sub_window) == nullptr) internal_error(2853, "window_ops");
  // Only a SUB_WINDOW with a caller has a cancel action; when one starts, the context's code stops
  // here.
  if (record_of(sub_window)->calling_window != 0 &&
      start_cancel_action(sub_window, context, statement_offset(pc)))
    return nullptr;
  return pc;
}

const uint8_t* resume_op(ident_info* context, const uint8_t* pc) {
  ident_info* stopped;
  const uint8_t* position;
  uint16_t source_index;
  // Takes the place where code was stopped; without one the operation ends with a run-time error.
  if (!take_stopped_position(&stopped, &position, &source_index)) {
    error("Debugger error. RESUME with source_file = 0", 0, context);
    return nullptr;
  }
  window_record* w = record_of(context);
  // The context is marked as not running while the stopped code runs, and marked as running again
  // afterwards.
  w->state &= uint8_t(~WR_RUNNING);
  interpret_code(stopped, position, true);
  w->state |= WR_RUNNING;
  return pc;
}

// ---- Leaving the Interface Builder ----

void quit_interface_builder() {
  if (!in_interface_builder) internal_error(9101, "window_ops");
  for (uint32_t i = 0; i < n_windows_listed; ++i) {
    ident_info* window = window_at(windows[i]);
    window_record* w = record_of(window);
    // The saved bit holds each window's visibility from before the Interface Builder: a remembered
    // window that is hidden is shown again and its bit cleared, and a visible one that was not
    // remembered is hidden.
    bool remembered = (w->state & WR_SAVED_VISIBILITY) != 0;
    if (remembered && !is_visible(*window)) {
      w->state &= uint8_t(~WR_SAVED_VISIBILITY);
      show_window(windows[i]);
    } else if (!remembered && is_visible(*window)) {
      make_window_invisible(window);
    }
    if (w->ui_window != nullptr) w->ui_window->interface_builder_mode = false;
    clear_queues(window);
  }
  // Updates are queued in a second pass, after every window's visibility has been restored.
  for (uint32_t i = 0; i < n_windows_listed; ++i) {
    ident_info* window = window_at(windows[i]);
    if (is_visible(*window) && window_menu_count(*window) != 0) queue_update(windows[i]);
  }
  in_interface_builder = false;
  restore_window_callbacks();
}
