#include "runtime/gui3d_items.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "base/angle_units.h"
#include "base/checked_mm.h"
#include "base/internal_error.h"
#include "link/gui3d_events.h"
#include "link/si.h"
#include "runtime/interpreter.h"
#include "runtime/procedures.h"
#include "runtime/qob.h"
#include "runtime/run_time_errors.h"
#include "runtime/stack_helpers.h"
#include "runtime/variables.h"
#include "runtime/widget_builders.h"
#include "runtime/window_record.h"
#include "toolkit/image.h"
#include "view/gui3d.h"
#include "view/gui3d_kinds.h"

constexpr const char* MODULE = "gui3d_items";
constexpr float UNSET = 4711;
constexpr uint32_t MAX_DISABLED = 64;  // longer lists cannot be valid for any kind

// The run-time slot of an array item: its manipulators, one per element, and
// per element the attribute values its setters last took without a refusal.
struct gui3d_array {
  GUI3D** elements;  // count entries, each owned or null
  uint32_t count;
  uint32_t* applied;    // stride columns of count entries: the edit values, then the given attribute slots
  uint8_t* applied_ok;  // count entries: the element's applied values hold
  uint8_t* stale;       // count entries, a pass's scratch: the element's edit values are not those applied
  uint32_t stride;
};

// ---- Manipulators of the items ----

GUI3D* create_gui3d_object(uint8_t kind, uint32_t item, uint32_t element) {
  GUI3D* made = new_gui3d_of_kind(kind, item, element, change_gui3d, activate_gui3d);
  if (made == nullptr) internal_error(144, MODULE);
  return made;
}

static gui3d_array* array_of(const menu_item& item) { return static_cast<gui3d_array*>(item.widget); }

GUI3D* find_gui3d(uint32_t n, int32_t element) {
  if (n >= gui3d_item_count()) return nullptr;
  menu_item& item = gui3d_item(n);
  if (item.widget == nullptr) return nullptr;
  if (!is_array_item(item)) return element < 0 ? static_cast<GUI3D*>(item.widget) : nullptr;
  const gui3d_array* a = array_of(item);
  if (element < 0 || uint32_t(element) >= a->count) return nullptr;
  return a->elements[element];
}

int32_t gui3d_element_count(uint32_t n) {
  if (n >= gui3d_item_count()) return 0;
  const menu_item& item = gui3d_item(n);
  if (!is_array_item(item)) return -1;
  return item.widget != nullptr ? int32_t(array_of(item)->count) : 0;
}

// A manipulator that holds the drag takes the drag with it.
static void destroy(GUI3D*& g) {
  if (g == nullptr) return;
  if (g == GUI3D::selected_object) end_gui3d_drag();
  delete g;
  g = nullptr;
}

static void free_array(gui3d_array* a) {
  if (a->elements != nullptr) CheckedFree(a->elements);
  if (a->applied != nullptr) CheckedFree(a->applied);
  if (a->applied_ok != nullptr) CheckedFree(a->applied_ok);
  if (a->stale != nullptr) CheckedFree(a->stale);
  CheckedFree(a);
}

static void destroy_item_manipulators(menu_item& item) {
  if (item.widget == nullptr) return;
  if (is_array_item(item)) {
    gui3d_array* a = array_of(item);
    for (uint32_t i = 0; i < a->count; ++i) destroy(a->elements[i]);
    free_array(a);
  } else {
    GUI3D* g = static_cast<GUI3D*>(item.widget);
    destroy(g);
  }
  item.widget = nullptr;
}

void delete_gui3d_objects() {
  for (uint32_t n = 0; n < gui3d_item_count(); ++n) destroy_item_manipulators(gui3d_item(n));
}

void delete_gui3d_textures() {
  GUI3DTableIterator it;
  while (GUI3D* g = it.next()) g->delete_texture();
}

// ---- The values the attribute code leaves ----

namespace {

struct element_values {
  value slots[N_SLOTS];
  uint32_t disabled[MAX_DISABLED];
  uint32_t disabled_count;
  bool disabled_given;
};

}  // namespace

// Takes the DISABLE_ACCESS_POINTS list: its count on top, then the numbers,
// stored in their pushed order. False when the list is longer than the buffer.
static bool get_disabled_access_points(stack_reader& r, uint32_t& count, uint32_t* numbers, uint32_t capacity) {
  slot_array list = r.pop_array();
  count = list.n;
  if (count > capacity) return false;
  for (uint32_t i = 0; i < count; ++i) numbers[i] = uint32_t(list.elements[i].i);
  return true;
}

// Takes the DISABLE_ACCESS_POINTS list of an element.
static void take_disabled(stack_reader& r, element_values& v) {
  v.disabled_given = true;
  if (!get_disabled_access_points(r, v.disabled_count, v.disabled, MAX_DISABLED)) v.disabled_count = MAX_DISABLED + 1;
}

static void default_values(element_values& v) {
  for (value& s : v.slots) s = value{};
  v.slots[S_CS_TYPE].u = CoordinateSystem::ABSENT;
  for (int i = 0; i < 9; ++i) v.slots[S_CS_AXES + i].r = UNSET;
  v.disabled_count = 0;
  v.disabled_given = false;
}

// ---- The update pass ----

namespace {

// One item's pass: its window, record and the state it restores.
struct item_pass {
  uint32_t number;
  menu_item* item;
  item3d_fields fields;
  ident_info* window;
};

}  // namespace

static char message_buffer[200];

static uint32_t reports_made;  // refusals reported so far

static void report(const item_pass& p, const char* message) {
  if (message == nullptr) return;
  ++reports_made;
  error(message, 0, p.window);
}

static bool finite_slots(const value* slots, int count) {
  for (int i = 0; i < count; ++i)
    if (!std::isfinite(slots[i].r)) return false;
  return true;
}

// Values the manipulators cannot take are refused here, as run-time errors.
static const char* refused_value(const item_pass& p, const element_values& v, int slot) {
  uint32_t flags = p.item->flags;
  switch (slot) {
    case S_CS_TYPE: {
      int32_t type = v.slots[S_CS_TYPE].i;
      if (type < 0 || type > 4) {
        snprintf(message_buffer, sizeof message_buffer,
                 "COORDINATE_SYSTEM item attribute: type %ld out of range 0 - 4", long(type));
        return message_buffer;
      }
      if (type == 2 && !finite_slots(v.slots + S_CS_AXES, 9))
        return "COORDINATE_SYSTEM item attribute: axis is not a finite vector";
      return nullptr;
    }
    case S_INC_ANGULAR:
      return (flags & ITEM3D_INCREMENT_ANGULAR) && v.slots[S_INC_ANGULAR].i < 0
                 ? "3D GUI object item attribute INCREMENT_ANGULAR is negative"
                 : nullptr;
    case S_INC_LINEAR:
      return (flags & ITEM3D_INCREMENT_LINEAR) && !finite_slots(v.slots + S_INC_LINEAR, 1)
                 ? "3D GUI object item attribute INCREMENT_LINEAR is not a finite number"
                 : nullptr;
    case S_MOTION_SCALE:
      return (flags & ITEM3D_MOTION_SCALE) && !finite_slots(v.slots + S_MOTION_SCALE, 1)
                 ? "3D GUI object item attribute MOTION_SCALE is not a finite number"
                 : nullptr;
    case S_ROTATION:
      return (flags & ITEM3D_ROTATION) && !finite_slots(v.slots + S_ROTATION, 3)
                 ? "3D GUI object item attribute ROTATION is not a finite vector"
                 : nullptr;
    default:
      return nullptr;
  }
}

// Runs the setters on one manipulator in their fixed order.
static void apply_setters(const item_pass& p, GUI3D* g, const value* edit, const element_values& v) {
  uint32_t flags = p.item->flags;
  const char* m = nullptr;
  if (g->set_edit_vars(edit, &m)) set_repaint(true);
  report(p, m);
  if ((flags & ITEM3D_COLOR) && g->set_color(v.slots[S_COLOR].u)) set_repaint(false);
  if (g->set_configuration(v.slots[S_CONFIGURATION].u)) set_repaint(true);
  if (const char* r = refused_value(p, v, S_CS_TYPE)) {
    report(p, r);
  } else {
    float axes[9];
    for (int i = 0; i < 9; ++i) axes[i] = v.slots[S_CS_AXES + i].r;
    m = nullptr;
    if (g->set_coordinate_system(v.slots[S_CS_TYPE].u, axes, v.slots[S_CS_MASK].u, &m)) set_repaint(false);
    report(p, m);
  }
  if (g->set_highlight_border(v.slots[S_HIGHLIGHT].i != 0)) set_repaint(true);
  if (v.disabled_given) {
    m = nullptr;
    if (v.disabled_count > MAX_DISABLED) {
      snprintf(message_buffer, sizeof message_buffer, "3D GUI: Too many DISABLE_ACCESS_POINTS arguments (%lu)",
               (unsigned long)v.disabled_count);
      m = message_buffer;
    } else if (g->set_disabled_access_points(v.disabled_count, v.disabled, &m)) {
      set_repaint(false);
    }
    report(p, m);
  }
  for (int slot : {S_INC_ANGULAR, S_INC_LINEAR, S_MOTION_SCALE})
    if (const char* r = refused_value(p, v, slot)) report(p, r);
  if ((flags & ITEM3D_INCREMENT_ANGULAR) && v.slots[S_INC_ANGULAR].i >= 0 &&
      g->set_increment_angular(v.slots[S_INC_ANGULAR].u))
    set_repaint(false);
  if ((flags & ITEM3D_INCREMENT_LINEAR) && std::isfinite(v.slots[S_INC_LINEAR].r) &&
      g->set_increment_linear(v.slots[S_INC_LINEAR].r))
    set_repaint(false);
  if ((flags & ITEM3D_MOTION_SCALE) && std::isfinite(v.slots[S_MOTION_SCALE].r) &&
      g->set_motion_scale(v.slots[S_MOTION_SCALE].r))
    set_repaint(false);
  if (flags & ITEM3D_ROTATION) {
    if (const char* r = refused_value(p, v, S_ROTATION)) {
      report(p, r);
    } else {
      m = nullptr;
      const value* r3 = v.slots + S_ROTATION;
      if (g->set_rotation(r3[0].r, r3[1].r, r3[2].r, v.slots[S_ROTATION_KIND].u, &m)) set_repaint(false);
      report(p, m);
    }
  }
  if (flags & ITEM3D_TEXTURE) {
    const value* t = v.slots + S_TEXTURE_VALUES;
    float angle = float(t[4].i) * float(ARC_SECOND);
    m = nullptr;
    if (g->set_texture(v.slots[S_TEXTURE_ON].i != 0, v.slots[S_TEXTURE_NAME].s, t[0].r, t[1].r, t[2].r, t[3].r,
                       angle, t[5].r, t[6].r, &m))
      set_repaint(false);
    report(p, m);
  }
}

static void free_edit_values(const item_pass& p, value* edit, uint32_t count);

static Image* new_image(const item_pass& p, value v, Image* current) {
  static widget_element picture_colours;  // 3D images are shown in the picture's own colours
  picture_colours.colours[0] = picture_colours.colours[1] = 0;
  return update_image(v, image_kind(*p.item), p.fields.image_width, p.fields.image_precision, p.fields.image_font,
                      false, 0, 0, current, &picture_colours);
}

static void free_image_value(const item_pass& p, value* v) {
  if (is_owned_kind(image_kind(*p.item))) free_owned(image_kind(*p.item), v);
}

// Makes the manipulator of an element when missing, then its image and setters.
static void update_manipulator(const item_pass& p, GUI3D*& g, uint32_t element, const value* edit,
                               const element_values& v) {
  if (g == nullptr) {
    g = create_gui3d_object(p.item->kind, p.number, element);
    set_repaint(true);
  }
  if (p.item->flags & ITEM3D_IMAGE) {
    if (Image* image = new_image(p, v.slots[S_IMAGE], g->image)) {
      g->set_image(image);
      set_repaint(false);
    }
  }
  apply_setters(p, g, edit, v);
}

// Code whose jumps, calls or values gave other values than the flags
// announce: what it left is dropped, as after a run-time error, and the
// item's update ends in one.
static void refuse_values(const item_pass& p, value* floor) {
  sp = floor - 1;
  report(p, "3D GUI object item attribute code leaves values that do not match its attributes");
}

static void update_plain_item(item_pass& p) {
  menu_item& item = *p.item;
  // The stack may move while the code grows it: its floor is kept as a count.
  uint32_t base = used_slots();
  interpret_code(p.window, statement_code(item.code_offset), false);
  wc_ok = false;  // the run's end allowed the lists again, over the values it left
  value* floor = sb + base;
  if (rterror) {
    sp = floor - 1;
    return;
  }
  stack_reader r{floor};
  element_values v;
  default_values(v);
  take_attribute_groups(item.flags, [&](int s) { v.slots[s] = r.pop(); }, [&] { take_disabled(r, v); });
  value edit[MAX_EDIT_VARS];
  for (uint32_t j = p.fields.edit_var_count; j-- > 0;) edit[j] = r.pop();
  if (!r.exact()) return refuse_values(p, floor);
  GUI3D* g = static_cast<GUI3D*>(item.widget);
  if ((item.flags & ITEM3D_DELETE) && v.slots[S_DELETE].i != 0) {
    if (g != nullptr) {
      destroy(g);
      item.widget = nullptr;
      set_repaint(true);
    }
    if (item.flags & ITEM3D_IMAGE) free_image_value(p, &v.slots[S_IMAGE]);
    if (item.flags & ITEM3D_TEXTURE) free_owned(K_STRING, &v.slots[S_TEXTURE_NAME]);
    free_edit_values(p, edit, p.fields.edit_var_count);
    return;
  }
  update_manipulator(p, g, 0, edit, v);
  item.widget = g;
  if (item.flags & ITEM3D_TEXTURE) free_owned(K_STRING, &v.slots[S_TEXTURE_NAME]);
  free_edit_values(p, edit, p.fields.edit_var_count);
}

// The identifier an edit variable names in the owning window, or null.
static ident_info* edit_var_ident(const item_pass& p, uint32_t j) {
  const edit_var& e = edit_var_at(p.fields.first_edit_var + j);
  uint32_t selector = e.reference >> 14, index = e.reference & 0x1FFF;
  if (selector == 0) return &globals()[index];
  window_record* w = record_of(p.window);
  if (w == nullptr || w->locals == nullptr) return nullptr;
  return &w->locals[index];
}

static void free_edit_values(const item_pass& p, value* edit, uint32_t count) {
  for (uint32_t j = 0; j < count; ++j) {
    const ident_info* id = edit_var_ident(p, j);
    int kind = id == nullptr ? K_REAL : id->kind & 7;
    if (is_owned_kind(kind)) free_owned(kind, &edit[j]);
  }
}

static void* resized(void* block, size_t size) {
  return block == nullptr ? CheckedMalloc(size) : CheckedRealloc(block, size);
}

// Follows a changed element count: new places hold none, lost ones are destroyed.
static gui3d_array* resize_array(menu_item& item, uint32_t count, uint32_t stride) {
  gui3d_array* a = array_of(item);
  uint32_t stored = a != nullptr ? a->count : 0;
  if (count == stored) return a;
  if (stored == 0) {
    if (a != nullptr) internal_error(205, MODULE);
    a = static_cast<gui3d_array*>(CheckedMalloc(sizeof(gui3d_array)));
    *a = {nullptr, 0, nullptr, nullptr, nullptr, stride};
    item.widget = a;
  }
  for (uint32_t i = count; i < stored; ++i) {
    if (a->elements[i] != nullptr) set_repaint(true);
    destroy(a->elements[i]);
  }
  if (count == 0) {
    free_array(a);
    item.widget = nullptr;
    return nullptr;
  }
  a->elements = static_cast<GUI3D**>(resized(a->elements, count * sizeof(GUI3D*)));
  a->applied_ok = static_cast<uint8_t*>(resized(a->applied_ok, count));
  a->stale = static_cast<uint8_t*>(resized(a->stale, count));
  // The columns move to their new length; new places are not applied_ok.
  auto* columns = static_cast<uint32_t*>(CheckedMalloc(size_t(count) * a->stride * sizeof(uint32_t)));
  if (a->applied != nullptr) {
    for (uint32_t k = 0; k < a->stride; ++k)
      memcpy(columns + size_t(k) * count, a->applied + size_t(k) * stored, size_t(std::min(count, stored)) * 4);
    CheckedFree(a->applied);
  }
  a->applied = columns;
  for (uint32_t i = stored; i < count; ++i) a->elements[i] = nullptr, a->applied_ok[i] = 0;
  a->count = count;
  return a;
}

// The slots of the attribute groups an item gives, in slot order.
static uint32_t given_slots(uint32_t flags, uint8_t* slots) {
  uint32_t n = 0;
  for (const attribute_group& g : ATTRIBUTE_GROUPS)
    if (flags & g.flag)
      for (int s = g.first; s < g.first + g.count; ++s) slots[n++] = uint8_t(s);
  return n;
}

// Whether an element's setters can be left out: its edit values and given
// attributes are those its setters last took without a refusal, and its
// manipulator has not reported values of its own since (`forget_applied`).
// Attributes whose effect may follow the view or a drag are always applied.
constexpr uint32_t ALWAYS_APPLIED = ITEM3D_IMAGE | ITEM3D_TEXTURE | ITEM3D_ROTATION | ITEM3D_DISABLE_ACCESS_POINTS;

// Marks in `stale` the elements not applied_ok or whose edit values differ
// from those applied: a column at a time, over the interpreter's arrays.
static void mark_stale(gui3d_array& a, const slot_array* edits, uint32_t n_edit) {
  // Locals: the byte stores could otherwise alias the array's fields.
  const uint32_t count = a.count;
  uint8_t* const stale = a.stale;
  const uint8_t* const ok = a.applied_ok;
  for (uint32_t i = 0; i < count; ++i) stale[i] = ok[i] == 0;
  for (uint32_t j = 0; j < n_edit; ++j) {
    const uint32_t* const applied = a.applied + size_t(j) * count;
    const value* const e = edits[j].elements;
    for (uint32_t i = 0; i < count; ++i) stale[i] = uint8_t(stale[i] | (applied[i] != e[i].u));
  }
}

// The first stale element from i on, or `count`.
static uint32_t next_stale(const uint8_t* stale, uint32_t i, uint32_t count) {
  for (uint64_t word = 0; i + 8 <= count; i += 8) {
    memcpy(&word, stale + i, 8);
    if (word != 0) break;
  }
  while (i < count && stale[i] == 0) ++i;
  return i;
}

static bool type_may_skip(const element_values& v) {
  uint32_t type = v.slots[S_CS_TYPE].u;
  return type != CoordinateSystem::OWN && type != CoordinateSystem::VIEW;
}

// After mark_stale: whether the element's setters can be left out.
static inline bool unchanged(const gui3d_array& a, uint32_t i, uint32_t n_edit, const element_values& v,
                             const uint8_t* slots) {
  if (a.stale[i]) return false;  // also while the element has no manipulator
  for (uint32_t k = n_edit; k < a.stride; ++k)
    if (a.applied[size_t(k) * a.count + i] != v.slots[slots[k - n_edit]].u) return false;
  return type_may_skip(v);
}

static void remember_applied(gui3d_array& a, uint32_t i, const value* edit, uint32_t n_edit, const element_values& v,
                             const uint8_t* slots) {
  for (uint32_t j = 0; j < n_edit; ++j) a.applied[size_t(j) * a.count + i] = edit[j].u;
  for (uint32_t k = n_edit; k < a.stride; ++k) a.applied[size_t(k) * a.count + i] = v.slots[slots[k - n_edit]].u;
}

// A manipulator that reports values has left what its setters took.
static void forget_applied(const menu_item& item, uint32_t element) {
  if (!is_array_item(item) || item.widget == nullptr || element == 0) return;
  gui3d_array* a = array_of(item);
  if (element <= a->count) a->applied_ok[element - 1] = 0, a->stale[element - 1] = 1;  // also within a pass
}

static void update_array_item(item_pass& p) {
  menu_item& item = *p.item;
  uint32_t n_edit = p.fields.edit_var_count;
  ident_info* first = edit_var_ident(p, 0);
  if (first == nullptr) return;
  uint32_t count = first->word6;
  uint32_t base = used_slots();
  if (count != 0) interpret_code(p.window, statement_code(item.code_offset), false);
  wc_ok = false;  // the run's end allowed the lists again, over the values it left
  value* floor = sb + base;
  if (rterror) {
    sp = floor - 1;
    return;
  }
  uint8_t slots[N_SLOTS];
  uint32_t n_given = given_slots(item.flags, slots);
  gui3d_array* a = resize_array(item, count, n_edit + n_given);
  if (count == 0) {
    if (sp != floor - 1) internal_error(8205, MODULE);
    return;
  }
  stack_reader r{floor};
  slot_array arrays[N_SLOTS] = {};
  element_values v;
  default_values(v);
  take_attribute_groups(item.flags, [&](int s) { arrays[s] = r.pop_array(); }, [&] { take_disabled(r, v); });
  slot_array edits[MAX_EDIT_VARS];
  for (uint32_t j = n_edit; j-- > 0;) edits[j] = r.pop_array();
  // The first edit variable's length is the element count the code ran for.
  if (!r.exact() || edits[0].n != count) return refuse_values(p, floor);
  const char* refusal = nullptr;
  for (uint32_t j = 1; j < n_edit; ++j)
    if (edits[j].n != count) refusal = "3D GUI object item array edit variables must all have the same length";
  if (refusal == nullptr && (item.flags & ITEM3D_IMAGE) && arrays[S_IMAGE].n != count)
    refusal = "3D GUI image array length must be equal to edit variable array length";
  bool may_skip = !(item.flags & ALWAYS_APPLIED);
  for (uint32_t j = 0; j < n_edit; ++j) {
    const ident_info* id = edit_var_ident(p, j);
    if (id == nullptr || is_owned_kind(id->kind & 7)) may_skip = false;
  }
  if (may_skip && refusal == nullptr) mark_stale(*a, edits, n_edit);
  // Without given attributes every element sees the same values: the unchanged ones are passed over in runs.
  bool skip_runs = may_skip && n_given == 0 && !(item.flags & (ITEM3D_MOTION_SCALE | ITEM3D_DELETE)) &&
                   type_may_skip(v);
  for (uint32_t i = 0; i < count && refusal == nullptr; ++i) {
    if (skip_runs) {
      i = next_stale(a->stale, i, count);
      if (i == count) break;
    }
    for (uint32_t k = 0; k < n_given; ++k)
      if (arrays[slots[k]].n > i) v.slots[slots[k]] = arrays[slots[k]].elements[i];
    if (item.flags & ITEM3D_IMAGE) arrays[S_IMAGE].elements[i] = value{};  // consumed by this element
    float scale = v.slots[S_MOTION_SCALE].r;
    if ((item.flags & ITEM3D_MOTION_SCALE) && !(scale >= 0.01f && scale <= 100)) {
      refusal = "3D GUI object item attribute MOTION_SCALE is out of range";
      free_image_value(p, &v.slots[S_IMAGE]);
      break;
    }
    GUI3D*& g = a->elements[i];
    if ((item.flags & ITEM3D_DELETE) && v.slots[S_DELETE].i != 0) {
      if (g != nullptr) set_repaint(true);
      destroy(g);
      a->applied_ok[i] = 0;
      free_image_value(p, &v.slots[S_IMAGE]);
      continue;
    }
    if (may_skip && unchanged(*a, i, n_edit, v, slots)) continue;
    value edit[MAX_EDIT_VARS];
    for (uint32_t j = 0; j < n_edit; ++j) edit[j] = edits[j].elements[i];
    uint32_t reported = reports_made;
    update_manipulator(p, g, i + 1, edit, v);
    a->applied_ok[i] = may_skip && g != nullptr && reports_made == reported;
    remember_applied(*a, i, edit, n_edit, v, slots);
  }
  // What the elements did not consume.
  if (item.flags & ITEM3D_IMAGE)
    for (uint32_t i = 0; i < arrays[S_IMAGE].n; ++i) free_image_value(p, &arrays[S_IMAGE].elements[i]);
  for (uint32_t i = 0; i < arrays[S_TEXTURE_NAME].n; ++i) free_owned(K_STRING, &arrays[S_TEXTURE_NAME].elements[i]);
  for (uint32_t j = 0; j < n_edit; ++j) {
    const ident_info* id = edit_var_ident(p, j);
    int kind = id == nullptr ? K_REAL : id->kind & 7;
    for (uint32_t i = 0; is_owned_kind(kind) && i < edits[j].n; ++i) free_owned(kind, &edits[j].elements[i]);
  }
  report(p, refusal);
}

void update_gui3d_objects() {
  if (gui3d_item_count() == 0) return;
  GUI3D::set_view();
  for (uint32_t n = 0; n < gui3d_item_count(); ++n) {
    item_pass p{n, &gui3d_item(n), {}, nullptr};
    p.fields = gui3d_fields_of(*p.item);
    p.window = &globals()[p.fields.window];
    window_record* w = record_of(p.window);
    if (w == nullptr || w->frames == nullptr) continue;
    window_frame entered = enter_window_frame(p.window);
    bool when_changed = wc_ok;
    wc_ok = false;
    if (is_array_item(*p.item)) update_array_item(p);
    else update_plain_item(p);
    wc_ok = when_changed;
    leave_window_frame(p.window, entered);
  }
}

// ---- Callbacks of the manipulators ----

static bool assign_values(const menu_item& item, ident_info* window, uint32_t element, const value* values) {
  item3d_fields f = gui3d_fields_of(item);
  bool changed = false;
  for (uint32_t j = 0; j < f.edit_var_count; ++j) {
    const edit_var& e = edit_var_at(f.first_edit_var + j);
    changed |= assign_edit_var(window, e.index_code_offset, e.code_length, int32_t(element), values[j], e.reference);
  }
  return changed;
}

static void start(const menu_item& item, ident_info* window, uint32_t element, bool change) {
  start_action(window, uint16_t(item.source_file + 1), item.line, item.action_offset, 0, uint16_t(element), change,
               true);
}

void change_gui3d(uint32_t n, uint32_t element, const value* values) {
  const menu_item& item = gui3d_item(n);
  forget_applied(item, element);
  ident_info* window = &globals()[gui3d_fields_of(item).window];
  if (record_of(window) == nullptr || !assign_values(item, window, element, values)) return;
  set_repaint(true);
  if ((item.flags & ITEM3D_ACTION) && (item.flags & ITEM3D_ACTION_ON_CHANGE)) start(item, window, element, true);
}

void activate_gui3d(uint32_t n, uint32_t element, const value* values) {
  const menu_item& item = gui3d_item(n);
  forget_applied(item, element);
  ident_info* window = &globals()[gui3d_fields_of(item).window];
  if (record_of(window) == nullptr) return;
  if (values != nullptr && assign_values(item, window, element, values)) set_repaint(true);
  if (item.flags & ITEM3D_ACTION) start(item, window, element, false);
}

// ---- Walking the manipulators ----

bool GUI3DTableIterator::next_menu_item() {
  for (++item_; item_ < int64_t(gui3d_item_count()); ++item_) {
    const menu_item& item = gui3d_item(uint32_t(item_));
    if (item.widget == nullptr) continue;
    element_ = -1;
    single_ = is_array_item(item) && array_of(item)->count == 1;
    given_ = false;
    return true;
  }
  return false;
}

GUI3D* GUI3DTableIterator::next() {
  while (item_ < int64_t(gui3d_item_count())) {
    if (item_ >= 0) {
      const menu_item& item = gui3d_item(uint32_t(item_));
      if (item.widget != nullptr && is_array_item(item)) {
        const gui3d_array* a = array_of(item);
        while (++element_ < int32_t(a->count))
          if (a->elements[element_] != nullptr) return a->elements[element_];
      } else if (item.widget != nullptr && !given_) {
        given_ = true;
        return static_cast<GUI3D*>(item.widget);
      }
    }
    if (!next_menu_item()) break;
  }
  return nullptr;
}
