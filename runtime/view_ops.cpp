// The YARL view and coordinate operations: camera and viewport attributes of
// the current view, conversions between pixels, tek units and the model, the
// screen size, the model's extent, view links, depth of field, stereo and
// the model transformation.
#include <cmath>
#include <cstdio>
#include <initializer_list>

#include "base/internal_error.h"
#include "link/graphics_input.h"
#include "link/si.h"
#include "runtime/op_handlers.h"
#include "runtime/run_time_errors.h"
#include "runtime/stack_helpers.h"
#include "runtime/variables.h"
#include "scene/environment.h"
#include "scene/transformation.h"
#include "view/graphics_display.h"
#include "view/model_extent.h"
#include "view/transforms.h"
#include "view/view_navigation.h"
#include "view/views.h"

// Signature shared by the handlers: pc points just past the opcode, and the handler returns where
// decoding goes on, or null when values_missing has reported a short stack.
#define QOB_OP(name) const uint8_t* name(ident_info* context, const uint8_t* pc)

namespace {

constexpr const char* MODULE = "ui";
// The table entry for code 50 has no setter and no change function, so both the set and the change
// handler must divert this code before they call a->set or a->change.
constexpr uint8_t CURSOR_ATTRIBUTE = 50;
// Mirror modes run from 0 to 2. refused_mirror compares the mode as unsigned, so a negative mode
// such as -1 becomes 4294967295 and is refused as well.
constexpr uint32_t LAST_MIRROR_MODE = 2;


// A graphics attribute: its code (the opcode of its query), how many stack
// values it takes, and its query, setter and relative change over YARL values
// (x first). The setter and change report whether the view changed.
struct graph_attribute {
  uint8_t code;
  // This is 1 or 3. The in and out arrays always have room for three values, and only the first
  // `values` of them are used.
  uint8_t values;
  void (*get)(value out[3]);
  bool (*set)(const value in[3]);
  // This receives the amount from YARL. Some entries pass it to the view's own change function
  // (zoom, rotate, translate, reflection), while others add it to the current value here and then
  // set the result.
  bool (*change)(const value in[3]);
};

template <void (*getter)(float*, float*, float*)>
void get_real3(value out[3]) {
  float x, y, z;
  getter(&x, &y, &z);
  out[0] = real_value(x), out[1] = real_value(y), out[2] = real_value(z);
}
template <bool (*setter)(float, float, float)>
bool set_real3(const value in[3]) {
  return setter(in[0].r, in[1].r, in[2].r);
}
// current + amount, then set
template <void (*getter)(float*, float*, float*), bool (*setter)(float, float, float)>
bool add_real3(const value in[3]) {
  float x, y, z;
  getter(&x, &y, &z);
  return setter(x + in[0].r, y + in[1].r, z + in[2].r);
}
template <void (*getter)(int32_t*, int32_t*, int32_t*)>
void get_angle3(value out[3]) {
  int32_t x, y, z;
  getter(&x, &y, &z);
  out[0] = integer_value(x), out[1] = integer_value(y), out[2] = integer_value(z);
}
template <bool (*setter)(int32_t, int32_t, int32_t)>
bool set_angle3(const value in[3]) {
  return setter(in[0].i, in[1].i, in[2].i);
}
template <float (*getter)()>
void get_real(value out[3]) {
  out[0] = real_value(getter());
}
template <bool (*setter)(float)>
bool set_real(const value in[3]) {
  return setter(in[0].r);
}
template <int32_t (*getter)()>
void get_int(value out[3]) {
  out[0] = integer_value(getter());
}
template <bool (*setter)(int32_t)>
bool set_int(const value in[3]) {
  return setter(in[0].i);
}
// current + amount as a wrapping INTEGER sum, then set
template <int32_t (*getter)(), bool (*setter)(int32_t)>
bool add_int(const value in[3]) {
  // The sum is done in uint32_t so overflow wraps instead of being undefined: 2147483647 + 1 gives
  // -2147483648.
  return setter(int32_t(uint32_t(getter()) + in[0].u));
}

bool set_focus_sum(const value in[3]) { return set_focus(get_focus() + in[0].r); }
void get_projection_value(value out[3]) { out[0] = integer_value(get_projection()); }
bool set_projection_value(const value in[3]) { return set_projection(in[0].i != 0); }
// A nonzero amount flips the projection. A zero amount changes nothing and returns false, so no
// repaint is asked for.
bool toggle_projection(const value in[3]) { return in[0].i != 0 && set_projection(!get_projection()); }
// These two adapters convert between the views' unsigned mirror mode and the int32_t getter and
// setter that get_int, set_int and add_int expect.
int32_t mirror_display() { return int32_t(get_mirror_display()); }
bool mirror_display_set(int32_t m) { return set_mirror_display(uint32_t(m)); }
// Unused: the cursor attribute is handled apart (run-time errors, no repaint).
void get_cursor_value(value out[3]) { out[0] = integer_value(get_noinput_cursor()); }

// Each code appears once, so find_attribute's first match is the only match. A code serves both as
// the query's opcode and as the operand byte of SET_GRAPH_ATTR and CHANGE_GRAPH_ATTR.
const graph_attribute graph_attributes[] = {
    {16, 3, get_real3<get_vpn>, set_real3<set_vpn>, add_real3<get_vpn, set_vpn>},
    {17, 3, get_real3<get_vup>, set_real3<set_vup>, add_real3<get_vup, set_vup>},
    {33, 1, get_real<get_zoom>, set_real<set_zoom>, set_real<change_zoom>},
    {38, 1, get_real<get_focus>, set_real<set_focus>, set_focus_sum},
    {CURSOR_ATTRIBUTE, 1, get_cursor_value, nullptr, nullptr},
    {60, 3, get_angle3<get_rotate>, set_angle3<set_rotate>, set_angle3<change_rotate>},
    {66, 1, get_real<get_zoom_x>, set_real<set_zoom_x>, set_real<change_zoom_x>},
    {67, 1, get_real<get_zoom_y>, set_real<set_zoom_y>, set_real<change_zoom_y>},
    {106, 3, get_real3<get_translate>, set_real3<set_translate>, set_real3<change_translate>},
    {114, 1, get_projection_value, set_projection_value, toggle_projection},
    {135, 3, get_real3<get_eye_position>, set_real3<set_eye_position>,
     add_real3<get_eye_position, set_eye_position>},
    {153, 1, get_int<mirror_display>, set_int<mirror_display_set>, add_int<mirror_display, mirror_display_set>},
    {170, 1, get_int<get_viewport_size_x>, set_int<set_viewport_size_x>,
     add_int<get_viewport_size_x, set_viewport_size_x>},
    {171, 1, get_int<get_viewport_size_y>, set_int<set_viewport_size_y>,
     add_int<get_viewport_size_y, set_viewport_size_y>},
    {185, 3, get_angle3<get_rotate_reflection>, set_angle3<set_rotate_reflection>,
     set_angle3<change_rotate_reflection>},
    {186, 1, get_int<get_viewport_origin_x>, set_int<set_viewport_origin_x>,
     add_int<get_viewport_origin_x, set_viewport_origin_x>},
    {187, 1, get_int<get_viewport_origin_y>, set_int<set_viewport_origin_y>,
     add_int<get_viewport_origin_y, set_viewport_origin_y>},
};

// A linear scan over the seventeen entries. It returns null for an unknown code, and every caller
// turns that into an internal error.
const graph_attribute* find_attribute(uint8_t code) {
  for (const graph_attribute& a : graph_attributes)
    if (a.code == code) return &a;
  return nullptr;
}

// Pops n values into in[0..n-1], deepest first.
void pop_values(value in[3], int n, int error_number) {
  // By this point values_missing has already reported a short stack to YARL, so a shortfall here
  // is an internal error.
  if (used_slots() < uint32_t(n)) internal_error(error_number, MODULE);
  // The top value goes into in[n-1]. For a 3-value attribute, x was pushed first and so lands in
  // in[0].
  for (int i = n - 1; i >= 0; --i) in[i] = *sp--;
}

// The query of the attribute whose code is the opcode just read.
const uint8_t* query(const uint8_t* pc) {
  // Queries have no operands, so pc[-1] is the opcode itself. Each QUERY_OP handler must therefore
  // be installed at the opcode equal to its attribute's code.
  const graph_attribute* a = find_attribute(pc[-1]);
  if (a == nullptr) internal_error(6131, MODULE);
  value out[3];
  a->get(out);
  // out[0] is pushed first, so x ends up deepest. This is the same order pop_values expects when
  // the value is set back.
  for (int i = 0; i < a->values; ++i) push_value(out[i]);
  return pc;
}

// A mirror mode outside 0 to 2 would be a broken invariant of the views:
// from YARL it is the program's error.
bool refused_mirror(uint8_t code, int32_t mode, ident_info* context) {
  // Attributes other than 153 pass whatever their first value holds, so callers can apply this
  // check without first testing the code.
  if (code != 153 || uint32_t(mode) <= LAST_MIRROR_MODE) return false;
  error("Mirror mode out of range", 0, context);
  return true;
}

// A view normal too short to give a direction stops the server when it comes
// from the command stream; from YARL it is the program's error.
bool refused_vpn(uint8_t code, const value in[3], const char* operation, ident_info* context) {
  if (code != 16 || usable_view_normal(in[0].r, in[1].r, in[2].r)) return false;
  char message[80];
  // This gives, for example, "SET vpn - view normal vector is nearly zero".
  snprintf(message, sizeof message, "%s vpn - view normal vector is nearly zero", operation);
  error(message, 0, context);
  return true;
}

void set_cursor_number(uint32_t n, ident_info* context) {
  // The set handler masks its value to 8 bits, but the change handler passes current + amount
  // unmasked. Adding -1 to cursor 0 therefore wraps to 4294967295 and is refused here.
  if (n >= N_CURSORS) {
    error("Cursor number out of range", 0, context);
    return;
  }
  set_noinput_cursor(uint8_t(n));
}

// Stores a tek coordinate into an INTEGER variable with its change handling.
void assign_tek(ident_info* context, ident_info* variable, uint16_t t) {
  change_variable(context, variable, integer_value(t), false);
}

}  // namespace

// The queries: the attribute whose code is the opcode itself.
#define QUERY_OP(name) \
  const uint8_t* name(ident_info*, const uint8_t* pc) { return query(pc); }

// Every query has the same body; what differs is the opcode the handler is installed at, which
// query() reads back.
QUERY_OP(vpn_op)
QUERY_OP(vup_op)
QUERY_OP(zoom_op)
QUERY_OP(focus_op)
QUERY_OP(cursor_op)
QUERY_OP(rotate_op)
QUERY_OP(zoom_x_op)
QUERY_OP(zoom_y_op)
QUERY_OP(translate_op)
QUERY_OP(projection_op)
QUERY_OP(eye_position_op)
QUERY_OP(mirror_display_op)
QUERY_OP(viewport_size_x_op)
QUERY_OP(viewport_size_y_op)
QUERY_OP(rotate_reflection_op)
QUERY_OP(viewport_origin_x_op)
QUERY_OP(viewport_origin_y_op)

QOB_OP(set_graph_attr_op) {
  // pc is moved past the operand byte first, so every return path, including the refusals, resumes
  // after it.
  uint8_t code = *pc++;
  const graph_attribute* a = find_attribute(code);
  if (a == nullptr) internal_error(6131, MODULE);
  if (values_missing(a->values, "SET_GRAPH_ATTR", context)) return nullptr;
  value in[3];
  pop_values(in, a->values, 6132);
  // The cursor is handled before a->set, because its entry's setter is null. A cursor change asks
  // for no repaint.
  if (code == CURSOR_ATTRIBUTE) {
    set_cursor_number(in[0].u & 0xFF, context);
    return pc;
  }
  // A refused value leaves the attribute as it was and lets the run continue after the operand.
  if (refused_mirror(code, in[0].i, context) || refused_vpn(code, in, "SET", context)) return pc;
  // A repaint is asked for only when the setter reports that the view actually changed.
  if (a->set(in)) set_repaint(false);
  return pc;
}

QOB_OP(change_graph_attr_op) {
  uint8_t code = *pc++;
  const graph_attribute* a = find_attribute(code);
  // This uses different internal error numbers from the set path, so the two failures can be told
  // apart.
  if (a == nullptr) internal_error(2915, MODULE);
  if (values_missing(a->values, "CHANGE_GRAPH_ATTR", context)) return nullptr;
  value in[3];
  pop_values(in, a->values, 2916);
  if (code == CURSOR_ATTRIBUTE) {
    // The new cursor is the current cursor plus the amount, for example cursor 3 with amount 2
    // gives 5, which is then range-checked.
    set_cursor_number(uint32_t(get_noinput_cursor()) + in[0].u, context);
    return pc;
  }
  // The resulting mode is checked before anything changes. Mode 2 plus 1 gives 3, which is
  // refused; mode 0 plus -1 wraps to -1, which is refused too.
  if (refused_mirror(code, int32_t(get_mirror_display() + in[0].u), context)) return pc;
  // The check uses the same sum that add_real3 will set. A vpn of (0,0,1) changed by (0,0,-1)
  // would give (0,0,0), so it is refused before a->change runs.
  if (code == 16) {
    value sum[3];
    get_real3<get_vpn>(sum);
    for (int i = 0; i < 3; ++i) sum[i].r += in[i].r;
    if (refused_vpn(code, sum, "CHANGE", context)) return pc;
  }
  if (a->change(in)) set_repaint(false);
  return pc;
}

const uint8_t* view_number_op(ident_info* context, const uint8_t* pc) {
  if (values_missing(2, "VIEW_NUMBER", context)) return nullptr;
  // y is popped first because it was pushed last.
  int32_t y = pop_value(1301, MODULE).i;
  int32_t x = pop_value(1301, MODULE).i;
  push_int(get_view_number(float(x), float(y)));
  return pc;
}

const uint8_t* screen_size_op(ident_info*, const uint8_t* pc) {
  // The millimetre sizes are pushed before the pixel sizes, so the pixel height ends up on top.
  push_int(graphics_display_width_mm());
  push_int(graphics_display_height_mm());
  push_int(graphics_display_width());
  push_int(graphics_display_height());
  return pc;
}

const uint8_t* bounding_cuboid_op(ident_info*, const uint8_t* pc) {
  float box[6];
  get_bounding_cuboid(box);
  // The six floats are pushed in the order of box, so box[5] ends up on top.
  for (float f : box) push_real(f);
  return pc;
}

QOB_OP(model_to_tek_op) {
  ident_info* x_variable = decode_ref(context, pc, 1381);
  ident_info* y_variable = decode_ref(context, pc, 1382);
  if (values_missing(3, "MODEL_TO_TEK", context)) return nullptr;
  float z = pop_value(1383, MODULE).r;
  float y = pop_value(1383, MODULE).r;
  float x = pop_value(1383, MODULE).r;
  // The current view, whichever view was drawn or picked last.
  int drawn = get_view_number();
  set_view_being_drawn(get_current_view_number());
  TekPoint t{};
  bool inside = model_to_tek(Point(x, y, z), t);
  set_view_being_drawn(drawn);
  assign_tek(context, x_variable, t.x);
  assign_tek(context, y_variable, t.y);
  // Pushes the in-view result as an INTEGER, 1 or 0, after both variables have been assigned.
  push_int(inside);
  return pc;
}

QOB_OP(screen_to_tek_op) {
  ident_info* x_variable = decode_ref(context, pc, 1391);
  ident_info* y_variable = decode_ref(context, pc, 1392);
  if (values_missing(2, "SCREEN_TO_TEK", context)) return nullptr;
  int32_t py = pop_value(1393, MODULE).i;
  int32_t px = pop_value(1393, MODULE).i;
  // Pixels beyond 16 bits are clamped first: -1 is left of the area, not 65535.
  auto narrow = [](int32_t p) { return uint16_t(p < 0 ? 0 : p > 65535 ? 65535 : p); };
  uint16_t tx = 0, ty = 0;
  // A pixel counts as inside only if the conversion succeeds and neither coordinate was clamped.
  // For px = 70000, the conversion runs at 65535 but the result is 0.
  bool inside = screen_input_to_tek(narrow(px), narrow(py), &tx, &ty) && narrow(px) == px && narrow(py) == py;
  x_variable->val = integer_value(tx);  // no change handling: nothing runs or redisplays
  y_variable->val = integer_value(ty);
  push_int(inside);
  return pc;
}

const uint8_t* tek_to_3d_op(ident_info* context, const uint8_t* pc) {
  if (values_missing(2, "TEK_TO_3D", context)) return nullptr;
  // Only the low 16 bits of each INTEGER reach the conversion.
  int16_t y = int16_t(pop_value(1051, MODULE).i);
  int16_t x = int16_t(pop_value(1051, MODULE).i);
  vector_type point{}, second{};
  get_3d_line_screen_pos(x, y, &point, &second);
  // Six slots are reserved before the six pushes. The first point goes deepest, and the z of the
  // second point ends up on top.
  allocate_stack_space(6);
  for (float f : {point.x, point.y, point.z, second.x, second.y, second.z}) push_real(f);
  return pc;
}

const uint8_t* create_view_dependency_op(ident_info* context, const uint8_t* pc) {
  if (values_missing(1, "CREATE_VIEW_DEPENDENCY", context)) return nullptr;
  create_view_dependency(pop_value(2011, MODULE).u);
  return pc;
}

const uint8_t* delete_view_dependency_op(ident_info* context, const uint8_t* pc) {
  if (values_missing(1, "DELETE_VIEW_DEPENDENCY", context)) return nullptr;
  delete_view_dependency(pop_value(2021, MODULE).u);
  return pc;
}

const uint8_t* set_depth_of_field_op(ident_info* context, const uint8_t* pc) {
  if (values_missing(3, "SET_DEPTH_OF_FIELD", context)) return nullptr;
  value in[3];
  // in[0] is the enable flag, taken as true when nonzero; in[1] and in[2] are the two reals.
  pop_values(in, 3, 1911);
  set_depth_of_field(in[0].i != 0, in[1].r, in[2].r);  // reports no change: no repaint
  return pc;
}

const uint8_t* set_stereo_attributes_op(ident_info* context, const uint8_t* pc) {
  if (values_missing(4, "SET_STEREO_ATTRIBUTES", context)) return nullptr;
  value in[3];
  // The three reals are the top three values. The enable flag lies beneath them and is popped
  // last.
  pop_values(in, 3, 1991);
  value enable = pop_value(1991, MODULE);
  if (set_stereo_attributes(enable.i != 0, in[0].r, in[1].r, in[2].r)) set_repaint(false);
  return pc;
}

QOB_OP(set_transformation_op) {
  // The whole operand stack is the array: any count other than 16 is refused, and the stack is
  // emptied.
  if (used_slots() != 16) {
    error("SET_TRANSFORMATION array must be 16 elements long", 0, context);
    // Setting sp one below the base leaves no slots in use.
    sp = sb - 1;
    return pc;
  }
  double m[16];
  // m[0] is the deepest slot, that is, the element pushed first.
  for (int i = 0; i < 16; ++i) m[i] = sb[i].r;
  sp = sb - 1;
  Transformation* t = new Transformation(m);
  if (!t->is_inverse_valid()) {
    delete t;
    error("SET_TRANSFORMATION matrix must be invertible", 0, context);
    return pc;
  }
  // The transformation object is handed over only when set_transformation reports a change;
  // otherwise it is deleted here.
  if (set_transformation(t)) set_repaint(true);
  else delete t;
  return pc;
}
