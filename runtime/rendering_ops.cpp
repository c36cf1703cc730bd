/*
 * Carries out the interpreter's rendering opcodes: querying and setting lights, clip planes,
 * display options and modes, the environment box, lens flares, fog and highlight attributes, plus
 * a performance test and raw GL state queries. Each op reads its inline operands from pc, takes
 * its values from the run-time stack between sb and sp, calls the scene or view setter, and calls
 * set_repaint(false) only when that setter reports a change. Ops return the advanced pc, or
 * nullptr when values are missing or the stack's shape is wrong; most other failures go through
 * error or empty_stack_and_raise and still return pc. Query ops write results back through
 * change_variable, or through reset_array_size and process_variable_change for arrays.
 */
#include "runtime/rendering_ops.h"

#include <GL/gl.h>
#include <GL/glext.h>  // GL 1.2 and later names, which not every gl.h holds

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/angle_units.h"
#include "base/checked_mm.h"
#include "base/internal_error.h"
#include "link/si.h"
#include "runtime/procedures.h"
#include "runtime/run_time_errors.h"
#include "runtime/stack_helpers.h"
#include "runtime/variables.h"
#include "scene/clip_planes.h"
#include "scene/display_options.h"
#include "scene/environment.h"
#include "scene/lens_flares.h"
#include "scene/lights.h"
#include "view/graphics_window.h"
#include "view/repaint.h"

// Module name passed with every internal_error code raised in this file.
constexpr const char* MODULE = "ui";


// ---- GET_LIGHT ----

// Stores reals into an array variable re-sized to n and runs its change handling.
static void store_real_array(ident_info* context, ident_info* variable, const float* reals, uint32_t n) {
  // process_variable_change runs only when store_reals reports success, so a failed store triggers
  // no change handling.
  if (store_reals(context, variable, reals, n)) process_variable_change(context, variable);
}

// Zero-initialises the value before setting r, so every field other than r is zero when
// change_variable receives it.
static void store_real(ident_info* context, ident_info* variable, float r) {
  value v{};
  v.r = r;
  change_variable(context, variable, v, false);
}

// Same as store_real for an integer, built by integer_value.
static void store_int(ident_info* context, ident_info* variable, int32_t i) {
  change_variable(context, variable, integer_value(i), false);
}

// Operands: a 16-bit selector, then the target variable's reference; the light number is popped
// from the stack. Selectors 1 to 16 each pick one attribute; scalar results go through
// change_variable and the three-element results (spot direction, position, colour) through
// store_real_array. Spot exponent is truncated to an integer and spot cutoff converted by angle_of
// before storing.
const uint8_t* get_light_op(ident_info* context, const uint8_t* pc) {
  uint16_t selector = get_u16(pc);
  pc += 2;
  ident_info* variable = decode_ref(context, pc, 3502);
  if (values_missing(1, "GET_LIGHT", context)) return nullptr;
  // Pops the light number even when it then proves invalid.
  int name = (sp--)->i;
  if (!is_valid_light(name)) {
    // An unsupported light empties the stack and raises a run-time error, but pc is still
    // returned.
    empty_stack_and_raise("GET_LIGHT specified light source not supported by graphics system", context);
    return pc;
  }
  // Shared buffer for the three-element results of selectors 11, 15 and 16.
  float reals[3];
  switch (selector) {
    case 1: store_int(context, variable, get_light_on(name)); break;
    case 2: store_int(context, variable, get_light_cast_shadows(name)); break;
    case 3: store_int(context, variable, get_light_cast_soft_shadows(name)); break;
    case 4: store_real(context, variable, get_light_shadow_softness(name)); break;
    case 5: store_int(context, variable, get_light_type(name)); break;
    case 6: store_real(context, variable, get_light_intensity(name)); break;
    case 7: store_int(context, variable, get_light_produce_lens_flares(name)); break;
    case 8: store_int(context, variable, get_light_is_emitting(name)); break;
    case 9: store_int(context, variable, int32_t(get_light_spot_exponent(name))); break;
    case 10: store_int(context, variable, angle_of(get_light_spot_cutoff(name))); break;
    case 11:
      get_light_spot_direction(name, reals);
      store_real_array(context, variable, reals, 3);
      break;
    case 12: store_real(context, variable, get_light_constant_attenuation(name)); break;
    case 13: store_real(context, variable, get_light_linear_attenuation(name)); break;
    case 14: store_real(context, variable, get_light_quadratic_attenuation(name)); break;
    case 15:
      get_light_position(name, reals);
      store_real_array(context, variable, reals, 3);
      break;
    case 16:
      get_light_color(name, &reals[0], &reals[1], &reals[2]);
      store_real_array(context, variable, reals, 3);
      break;
    // A selector outside 1 to 16 is an internal error, not a run-time error.
    default: internal_error(3503, MODULE);
  }
  return pc;
}

// ---- SET_LIGHT ----

// One attribute: its selector, the number of values above the light number
// and the setter, which receives them deepest first.
struct light_setter {
  // Positive selectors are GL light parameter values, negative ones this runtime's own attributes;
  // the SET_LIGHT operand is matched against this field.
  int16_t selector;
  uint8_t values;
  // Returns true when the attribute actually changed, which is what makes set_light_op request a
  // repaint.
  bool (*set)(int name, const value* v);
};

// Copies the r field of n consecutive stack values, deepest first, into out.
static void reals(const value* v, float* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = v[i].r;
}
// Adapts a setter taking N floats to the table's value-pointer signature.
template <bool (*setter)(int, const float*), int N>
static bool set_reals(int name, const value* v) {
  float r[N];
  reals(v, r, N);
  return setter(name, r);
}
// Adapts a one-float setter; reads only v[0].
template <bool (*setter)(int, float)>
static bool set_real(int name, const value* v) {
  return setter(name, v[0].r);
}
// Adapts a flag setter: any nonzero integer counts as true.
template <bool (*setter)(int, bool)>
static bool set_bool(int name, const value* v) {
  return setter(name, v[0].i != 0);
}

// Searched linearly by selector. The values column must match what each adapter reads: 4 for the
// colours and position, 3 for spot direction, 0 for -5, whose setter reads no value. Spot exponent
// is passed as the unsigned field and spot cutoff converted from an integer through degrees_of.
static const light_setter light_setters[] = {
    {4608, 4, set_reals<set_light_ambient_color, 4>},   // GL_AMBIENT
    {4609, 4, set_reals<set_light_diffuse_color, 4>},   // GL_DIFFUSE
    {4610, 4, set_reals<set_light_specular_color, 4>},  // GL_SPECULAR
    {4611, 4, set_reals<set_light_position, 4>},        // GL_POSITION
    {4612, 3, set_reals<set_light_spot_direction, 3>},  // GL_SPOT_DIRECTION
    {4613, 1, [](int name, const value* v) { return set_light_spot_exponent(name, v[0].u); }},
    {4614, 1, [](int name, const value* v) { return set_light_spot_cutoff(name, float(degrees_of(v[0].i))); }},
    {4615, 1, set_real<set_light_constant_attenuation>},
    {4616, 1, set_real<set_light_linear_attenuation>},
    {4617, 1, set_real<set_light_quadratic_attenuation>},
    {-1, 1, set_bool<set_light_on>},
    {-2, 1, set_bool<set_light_cast_shadows>},
    {-3, 1, set_bool<set_light_soft_shadows>},
    {-4, 1, set_real<set_light_shadow_softness>},
    {-5, 0, [](int name, const value*) { return set_light_point_light(name); }},
    {-6, 1, set_real<set_light_intensity>},
    {-7, 1, set_bool<set_light_lens_flares>},
    {-8, 1, set_bool<set_light_emitting>},
};

// Returns how many values a SET_LIGHT selector takes above the light number, or -1 when the
// selector is absent from the table.
int light_setting_values(int16_t selector) {
  for (const light_setter& s : light_setters)
    if (s.selector == selector) return s.values;
  return -1;
}

// The stack must hold exactly the light number at sb[0] and then the attribute's values; the
// setter reads them in place from sb + 1 and the whole stack is then discarded. Example:
// GL_POSITION (4611) needs five slots, light, x, y, z, w, so used_slots() must be 5.
const uint8_t* set_light_op(ident_info* context, const uint8_t* pc) {
  int16_t selector = int16_t(get_u16(pc));
  pc += 2;
  if (values_missing(1, "SET_LIGHT", context)) return nullptr;
  // Read from the bottom rather than popped, since the values above it are consumed in place.
  int name = sb[0].i;  // the light number lies below the values
  if (!is_valid_light(name)) {
    empty_stack_and_raise("SET_LIGHT specified light source not supported by graphics system", context);
    return pc;
  }
  const light_setter* setter = nullptr;
  for (const light_setter& s : light_setters)
    if (s.selector == selector) setter = &s;
  // An unknown selector is an internal error.
  if (setter == nullptr) internal_error(3979, MODULE);
  // Exactly the light number and the attribute's values: nothing is read below the stack.
  if (used_slots() != 1u + setter->values) {
    empty_stack_and_raise("SET_LIGHT - the stack holds other values than the light and its setting", context);
    return nullptr;
  }
  if (setter->set(name, sb + 1)) set_repaint(false);
  // Drops the light number and all its values at once.
  sp = sb - 1;
  return pc;
}

// ---- GL_SET_CLIPPLANE ----

// Pops a 3-element REAL array (its count on top); false when the count differs.
static bool pop_triple(float out[3]) {
  // Needs a non-empty stack, a top count of exactly 3 and room for that count plus three elements;
  // on failure nothing is popped.
  if (sp < sb || sp->i != 3 || used_slots() < 4) return false;
  --sp;
  // Elements pop top first, so out[0] gets the deepest one, the array's first element.
  for (int i = 2; i >= 0; --i) out[i] = (sp--)->r;
  return true;
}

// One inline byte says whether a plane is given. Stack from the bottom: plane number, enable flag
// and, with a plane, the origin and normal arrays, so normal is popped first. Without a plane only
// the enable state is passed on. Its errors use error with 0 rather than empty_stack_and_raise.
const uint8_t* gl_set_clipplane_op(ident_info* context, const uint8_t* pc) {
  bool with_plane = pc[0] != 0;
  ++pc;
  float origin[3], normal[3];
  if (with_plane) {
    if (!pop_triple(normal)) {
      error("GL_SET_CLIPPLANE normal array must be 3 elements long", 0, context);
      return pc;
    }
    if (!pop_triple(origin)) {
      error("GL_SET_CLIPPLANE origin array must be 3 elements long", 0, context);
      return pc;
    }
  }
  if (values_missing(2, "GL_SET_CLIPPLANE", context)) return nullptr;
  bool enable = (sp--)->i != 0;
  int name = (sp--)->i;
  if (!is_valid_clipplane(name)) {
    error("GL_SET_CLIPPLANE specified clipping plane not supported by graphics system", 0, context);
    return pc;
  }
  // Two overloads: the four-argument one also sets the plane's origin and normal.
  bool changed = with_plane ? gl_set_clipplane(name, enable, origin, normal) : gl_set_clipplane(name, enable);
  if (changed) set_repaint(false);
  return pc;
}

// ---- SET_DISPLAY_OPTION ----

namespace {

struct display_option {
  bool repaint;  // a change requests a repaint
  // Returns true when the stored option changed; the repaint field then decides whether a repaint
  // follows.
  bool (*set)(DisplayOptions* o, const value& v);
};

// OPTION_BOOL treats any nonzero integer as true, OPTION_BYTE keeps only the low 8 bits, and
// OPTION_SIZE passes the value's unsigned field.
#define OPTION_BOOL(setter) [](DisplayOptions* o, const value& v) { return o->setter(v.i != 0); }
#define OPTION_BYTE(setter) [](DisplayOptions* o, const value& v) { return o->setter(uint8_t(v.i & 0xFF)); }
#define OPTION_SIZE(setter) [](DisplayOptions* o, const value& v) { return o->setter(v.u); }

// Selectors 1 to 27; 18 (the rotation origin) and 28 (the reflection texture)
// take other operands and are handled apart.
const display_option display_options[28] = {
    {false, nullptr},
    {true, OPTION_BOOL(set_line_anti_alias)},
    {true, OPTION_BOOL(set_display_view_number)},
    {true, OPTION_BYTE(set_rendering_option)},
    {true, OPTION_BYTE(set_reflection_type)},
    {true, OPTION_BOOL(set_enable_reflection)},
    {true, OPTION_BOOL(set_enable_transparency)},
    {true, OPTION_BOOL(set_display_soft_shadows)},
    {true, OPTION_BOOL(set_update_shadow_maps)},
    {true, OPTION_BOOL(set_enable_textures)},
    {true, OPTION_BOOL(set_display_hidden_line)},
    {true, OPTION_BOOL(set_display_text_background)},
    {true, OPTION_BYTE(set_text_background)},
    {false,
     [](DisplayOptions* o, const value& v) {
       // The setting is applied but false is returned whether or not it changed, so this option
       // never triggers a repaint.
       o->set_use_display_lists(v.i != 0);
       return false;
     }},
    {true, OPTION_BOOL(set_use_two_sided_lighting)},
    {true, OPTION_BOOL(set_use_shaded_selection_feedback)},
    {true, OPTION_BOOL(set_level_of_detail)},
    {true, OPTION_BOOL(set_self_shadows)},
    {false, nullptr},
    {false, OPTION_BOOL(set_rotation_about_model_centre)},
    {true, OPTION_BYTE(set_transparent_shadows_threshold)},
    {true, OPTION_SIZE(set_reflection_map_size)},
    {true, OPTION_BOOL(set_fast_lod)},
    {true, OPTION_BOOL(set_display_lens_flares)},
    {true, OPTION_BOOL(set_high_quality_soft_shadows)},
    {true, OPTION_SIZE(set_self_shadow_map_size_low)},
    {true, OPTION_SIZE(set_self_shadow_map_size_high)},
    {false, OPTION_BOOL(set_display_vorq_logo)},
};

#undef OPTION_BOOL
#undef OPTION_BYTE
#undef OPTION_SIZE

}  // namespace

// Operand: a 16-bit selector from 1 to 28. Selector 18 pops a three-element REAL array and sets
// the rotation origin without requesting a repaint; selector 28 is handled below; every other
// selector pops one value and dispatches through display_options by index.
const uint8_t* set_display_option_op(ident_info* context, const uint8_t* pc) {
  uint16_t selector = get_u16(pc);
  pc += 2;
  DisplayOptions* options = get_display_options();
  // Checked before indexing display_options, whose 28 slots cover indices 0 to 27; 28 itself never
  // reaches the table.
  if (selector == 0 || selector > 28) internal_error(5987, MODULE);
  if (selector == 18) {
    float origin[3];
    if (!pop_triple(origin)) {
      empty_stack_and_raise("SET_DISPLAY_OPTION rotation origin array must be 3 elements long", context);
      return pc;
    }
    options->set_rotation_origin(origin[0], origin[1], origin[2]);
    return pc;
  }
  if (values_missing(1, "SET_DISPLAY_OPTION", context)) return nullptr;
  if (selector == 28) {
    // The name is taken and freed here; the two values below it are
    // dropped without being read, since nothing tells what they hold.
    char* name = (sp--)->s;
    bool changed = options->set_reflection_texture(name != nullptr ? name : "");
    if (name != nullptr) CheckedFree(name);
    // Stops early if the stack empties, so a short stack is not driven below sb.
    for (int k = 0; k < 2 && used_slots() > 0; ++k) --sp;
    if (changed) set_repaint(false);
    return pc;
  }
  const display_option& option = display_options[selector];
  // The setter always runs; a repaint follows only when it reports a change and the option asks
  // for one.
  if (option.set(options, *sp--) && option.repaint) set_repaint(false);
  return pc;
}

// ---- SET_DISPLAY_MODE ----

const uint8_t* set_display_mode_op(ident_info* context, const uint8_t* pc) {
  // Stack from the bottom: anti-alias, colour, highlight, stereo. An unavailable combination
  // raises an error and set_display_mode is not called.
  if (values_missing(4, "SET_DISPLAY_MODE", context)) return nullptr;
  // Declarators are initialised in order, so stereo comes from the top slot and anti_alias from
  // the deepest.
  uint32_t stereo = (sp--)->u, highlight = (sp--)->u, colour = (sp--)->u, anti_alias = (sp--)->u;
  if (!available_display_mode(anti_alias, colour, highlight, stereo)) {
    error("SET_DISPLAY_MODE - requested mode not available", 0, context);
    return pc;
  }
  if (set_display_mode(anti_alias, colour, highlight, stereo)) set_repaint(false);
  return pc;
}

// ---- TEST_PERFORMANCE ----

const uint8_t* test_performance_op(ident_info* context, const uint8_t* pc) {
  // Operands: references to the rate and load variables. Stack: the seconds count, then the name
  // on top, which is freed after the test; a null name is passed as an empty string. Both results
  // start at 0, so a result test_performance leaves untouched is stored as 0.
  ident_info* rate = decode_ref(context, pc, 3505);
  ident_info* load = decode_ref(context, pc, 3506);
  if (values_missing(2, "TEST_PERFORMANCE", context)) return nullptr;
  char* name = (sp--)->s;
  int32_t seconds = (sp--)->i;
  float frames_per_second = 0, cpu_percent = 0;
  test_performance(float(seconds), name != nullptr ? name : "", &frames_per_second, &cpu_percent);
  if (name != nullptr) CheckedFree(name);
  store_real(context, rate, frames_per_second);
  store_real(context, load, cpu_percent);
  return pc;
}

// ---- Environment, lens flares, fog, highlight, GL queries ----

namespace {

constexpr int SIDES = ENVIRONMENT_SIDES;

// One array on the stack: its elements from `first`, its count `n`.
struct stacked_array {
  value* first;
  int32_t n;
};

// The arrays of SET_ENVIRONMENT from the top down, below its last flag.
enum { NAMES, REPEAT, GET_LIGHT, GET_SHADOW, REFLECTION, SIZE, POSITION, SURFACES, ENVIRONMENT_ARRAYS };
// Expected element count and error text per array, indexed by the enum above.
const struct {
  int32_t length;
  const char* message;
} environment_arrays[ENVIRONMENT_ARRAYS] = {
    {6, "SET_ENVIRONMENT filename array must be 6 elements long"},
    {12, "SET_ENVIRONMENT repeat array must be 12 elements long"},
    {6, "SET_ENVIRONMENT get_light array must be 6 elements long"},
    {6, "SET_ENVIRONMENT get_shadow array must be 6 elements long"},
    {6, "SET_ENVIRONMENT reflection array must be 6 elements long"},
    {3, "SET_ENVIRONMENT size array must be 3 elements long"},
    {3, "SET_ENVIRONMENT position array must be 3 elements long"},
    {6, "SET_ENVIRONMENT visible surfaces array must be 6 elements long"},
};

// Frees each non-null string among n values; null slots are skipped.
void free_strings(value* first, int32_t n) {
  for (int32_t k = 0; k < n; ++k)
    if (first[k].s != nullptr) CheckedFree(first[k].s);
}

// Writes flags as integer values into an array already sized to at least n by reset_array_size.
void store_flags(ident_info* variable, const bool* flags, int n) {
  for (int k = 0; k < n; ++k) variable->val.a[k] = integer_value(flags[k]);
}
// Sets only the r field of each element.
void store_floats(ident_info* variable, const float* reals, int n) {
  for (int k = 0; k < n; ++k) variable->val.a[k].r = reals[k];
}

}  // namespace

// Operands: ten ident references, the settings in YARL order.
const uint8_t* get_environment_op(ident_info* context, const uint8_t* pc) {
  ident_info* out[10];
  // Decoded in order: visible, surfaces, position, size, reflection, get_shadow, get_light,
  // repeat, names, cull.
  for (ident_info*& v : out) v = decode_ref(context, pc, 3521);
  bool visible, surfaces[SIDES], reflective_lit[SIDES], shadows[SIDES], cull;
  float position[3], size[3], reflection[SIDES], repeat[2 * SIDES];
  char* names[SIDES];
  get_environment(&visible, surfaces, position, size, reflection, reflective_lit, shadows, repeat, names, &cull);
  // Array lengths by operand index; 0 and 9 are the scalar visible and cull flags and the loop
  // skips them.
  static const uint32_t lengths[10] = {0, 6, 3, 3, 6, 6, 6, 12, 6, 0};
  // Each array takes its size and its values in turn: two operands of
  // damaged code may name one array, which then holds the later values.
  for (int k = 1; k <= 8; ++k) {
    if (!reset_array_size(context, out[k], lengths[k])) {
      // On a failed resize the file names are freed and the remaining variables, both scalar flags
      // included, are left unchanged; earlier arrays are filled but get no change handling.
      for (char* n : names) CheckedFree(n);
      return pc;
    }
    switch (k) {
      case 1: store_flags(out[1], surfaces, SIDES); break;
      case 2: store_floats(out[2], position, 3); break;
      case 3: store_floats(out[3], size, 3); break;
      case 4: store_floats(out[4], reflection, SIDES); break;
      case 5: store_flags(out[5], shadows, SIDES); break;         // get_shadow: receives shadows
      case 6: store_flags(out[6], reflective_lit, SIDES); break;  // get_light: lit
      case 7: store_floats(out[7], repeat, 2 * SIDES); break;
      default:
        // The strings from get_environment are stored as they are, so the array takes them over
        // and they are not freed here.
        for (int n = 0; n < SIDES; ++n) out[8]->val.a[n].s = names[n];
        break;
    }
  }
  // Change handling runs only after every array is filled, in operand order.
  change_variable(context, out[0], integer_value(visible), false);
  for (int k = 1; k <= 8; ++k) process_variable_change(context, out[k]);
  change_variable(context, out[9], integer_value(cull), false);
  return pc;
}

// The stack from the bottom: visible, the eight arrays (elements and count
// each) in YARL order, the last flag on top.
const uint8_t* set_environment_op(ident_info* context, const uint8_t* pc) {
  // At least the last flag and the file-name count must be present.
  if (values_missing(2, "SET_ENVIRONMENT", context)) return nullptr;
  value* p = sp - 1;  // the count of the file names
  stacked_array arrays[ENVIRONMENT_ARRAYS];
  const char* failure = nullptr;
  for (int a = 0; a < ENVIRONMENT_ARRAYS; ++a) {
    int32_t n = p->i;
    // The compiler pushes each array's elements below its count, and the
    // visible flag below them all; only the run knows a damaged count.
    if (count_outside_stack(int64_t(n) + 1, p, "SET_ENVIRONMENT", context)) return nullptr;
    // Elements of an array sit just below its count. Example: a file-name count of 6 at p gives
    // elements p-6 to p-1 and the next count at p-7.
    arrays[a] = {p - n, n};
    // Only the first wrong length is kept, but the walk continues so the layout is still checked
    // to its bottom.
    if (failure == nullptr && n != environment_arrays[a].length) failure = environment_arrays[a].message;
    p = p - n - 1;
  }
  // After eight arrays the walk must land exactly on the visible flag at sb; with correct lengths
  // the stack holds 58 slots: visible, 48 elements, 8 counts and the last flag.
  if (p != sb) {
    error("SET_ENVIRONMENT - the stack holds other values than its settings", 0, context);
    return nullptr;
  }
  if (failure != nullptr) {
    // Frees the n file names actually pushed, whatever their count, before the stack is emptied.
    free_strings(arrays[NAMES].first, arrays[NAMES].n);
    empty_stack_and_raise(failure, context);
    return pc;
  }
  bool surfaces[SIDES], lit[SIDES], shadows[SIDES];
  float position[3], size[3], reflection[SIDES], repeat[2 * SIDES];
  const char* names[SIDES];
  for (int k = 0; k < SIDES; ++k) {
    surfaces[k] = arrays[SURFACES].first[k].i != 0;
    lit[k] = arrays[GET_LIGHT].first[k].i != 0;
    shadows[k] = arrays[GET_SHADOW].first[k].i != 0;
    reflection[k] = arrays[REFLECTION].first[k].r;
    names[k] = arrays[NAMES].first[k].s;
  }
  for (int k = 0; k < 3; ++k) position[k] = arrays[POSITION].first[k].r, size[k] = arrays[SIZE].first[k].r;
  for (int k = 0; k < 2 * SIDES; ++k) repeat[k] = arrays[REPEAT].first[k].r;
  // visible is the deepest slot and the last flag the top one.
  bool changed = set_environment(sb[0].i != 0, surfaces, position, size, reflection, lit, shadows, repeat, names,
                                 sp->i != 0);
  // The names are freed right after set_environment, so it receives them only for the call's
  // duration.
  free_strings(arrays[NAMES].first, SIDES);
  // Clears every slot of the stack at once.
  sp = sb - 1;
  if (changed) set_repaint(false);
  return pc;
}

const uint8_t* set_lens_flares_op(ident_info* context, const uint8_t* pc) {
  // Stack: flare type, visible flag, then hidden flag on top. All three are popped before the type
  // is checked against 1 to LENS_FLARE_TYPES.
  if (values_missing(3, "SET_LENS_FLARES", context)) return nullptr;
  bool hidden = (sp--)->i != 0, visible = (sp--)->i != 0;
  int32_t type = (sp--)->i;
  if (type < 1 || type > int32_t(LENS_FLARE_TYPES)) {
    error("SET_LENS_FLARES - flare type out of range", 0, context);
    return pc;
  }
  if (set_lens_flares(unsigned(type), visible, hidden)) set_repaint(false);
  return pc;
}

// The stack from the bottom: enable, the colour array, a, b, c, d, e.
const uint8_t* set_fog_op(ident_info* context, const uint8_t* pc) {
  // Checks only the five scalars and part of the colour array; pop_triple and the second check
  // below cover the rest.
  if (values_missing(7, "SET_FOG", context)) return nullptr;
  // The top value is the side; only its low 8 bits are kept.
  uint8_t side = uint8_t((sp--)->i & 0xFF);
  float height = (sp--)->r;
  bool ground = (sp--)->i != 0;
  float density = (sp--)->r, distance = (sp--)->r;
  float colour[3];
  if (!pop_triple(colour)) {
    empty_stack_and_raise("SET_FOG color array must be 3 elements long", context);
    return pc;
  }
  if (values_missing(1, "SET_FOG", context)) return nullptr;
  bool enable = (sp--)->i != 0;
  set_fog(enable, colour, distance, density, ground, height, side);  // stored only: never a repaint
  return pc;
}

const uint8_t* set_highlight_attributes_op(ident_info* context, const uint8_t* pc) {
  // Ten values, deepest first in v[0] to v[9]. All are popped before the checks, so a range error
  // leaves them off the stack. v[0] must be at most 3 and v[3] to v[5] at most 100.
  if (values_missing(10, "SET_HIGHLIGHT_ATTRIBUTES", context)) return nullptr;
  value* v = sp - 9;  // the deepest first
  sp -= 10;
  if (v[0].u > 3) {
    error("SET_HIGHLIGHT_ATTRIBUTES - highlight mode out of range", 0, context);
    return pc;
  }
  if (v[3].u > 100 || v[4].u > 100 || v[5].u > 100) {
    error("SET_HIGHLIGHT_ATTRIBUTES - saturation or lightness out of range", 0, context);
    return pc;
  }
  HighlightOptions* h = get_highlight_options();
  // With no highlight options object the op does nothing.
  if (h == nullptr) return pc;
  if (h->set_highlight_attributes(v[0].u, v[1].u, v[2].i, v[3].u, v[4].u, v[5].u, v[6].u, v[7].u, v[8].i, v[9].i))
    set_repaint(false);
  return pc;
}

// Operands: the variable's kind, a count, the GL parameter name, the variable.
const uint8_t* gl_get_op(ident_info* context, const uint8_t* pc) {
  uint8_t kind = pc[0], count = pc[1];
  GLenum name = get_u16(pc + 2);
  pc += 4;
  ident_info* variable = decode_ref(context, pc, 3529);
  make_graphics_context_active();
  // Count 0 means a string query: the variable must be of string kind, and the GL text is copied,
  // a null result becoming an empty string.
  if (count == 0) {
    if (variable->kind != K_STRING) internal_error(3641, MODULE);
    const char* text = reinterpret_cast<const char*>(glGetString(name));
    value v{};
    v.s = dup_chars(text != nullptr ? text : "");
    change_variable(context, variable, v, false);
    return pc;
  }
  // GL writes all of a parameter's values whatever the count asked: 16 at
  // most, but as many as the driver lists for the lists of formats.
  size_t room = std::max<size_t>(count, 16);
  // For the three format lists the driver reports the length through a separate count query.
  GLenum list_count = name == GL_COMPRESSED_TEXTURE_FORMATS ? GL_NUM_COMPRESSED_TEXTURE_FORMATS
                      : name == GL_PROGRAM_BINARY_FORMATS   ? GL_NUM_PROGRAM_BINARY_FORMATS
                      : name == GL_SHADER_BINARY_FORMATS    ? GL_NUM_SHADER_BINARY_FORMATS
                                                            : GL_NONE;
  if (list_count != GL_NONE) {
    GLint n = 0;
    glGetIntegerv(list_count, &n);
    room = std::max<size_t>(room, size_t(std::max(n, 0)));
  }
  // All three buffers are allocated, though only the one matching the kind is filled.
  std::vector<GLfloat> floats(room);
  std::vector<GLint> ints(room);
  std::vector<GLboolean> bools(room);
  // A single value uses kind directly; for arrays kind - K_ARRAY gives the element kind, which
  // assumes array kinds sit K_ARRAY above their element kinds. Other combinations become -1 and
  // reach the internal error below.
  int scalar = count == 1 ? kind : kind - K_ARRAY;
  if ((count == 1 && kind > K_BOOLEAN) || (count > 1 && kind < K_ARRAY)) scalar = -1;
  // Converts element k from whichever buffer the kind selected; booleans become integer 0 or 1.
  auto at = [&](uint32_t k) -> value {
    value v{};
    if (scalar == K_REAL) v.r = floats[k];
    else if (scalar == K_INTEGER) v = integer_value(ints[k]);
    else v = integer_value(bools[k] != GL_FALSE);
    return v;
  };
  switch (scalar) {
    case K_REAL: glGetFloatv(name, floats.data()); break;
    case K_INTEGER: glGetIntegerv(name, ints.data()); break;
    case K_BOOLEAN: glGetBooleanv(name, bools.data()); break;
    default: internal_error(count == 1 ? 3680 : 3715, MODULE);
  }
  if (count == 1) {
    change_variable(context, variable, at(0), false);
    return pc;
  }
  // Only the first count values are copied, even when GL wrote more. Example: GL_VIEWPORT with
  // count 4 and an INTEGER array gets room 16, GL writes four integers and all four are stored.
  if (!reset_array_size(context, variable, count)) return pc;
  for (uint32_t k = 0; k < count; ++k) variable->val.a[k] = at(k);
  process_variable_change(context, variable);
  return pc;
}

// Takes the same four values as SET_DISPLAY_MODE, stereo on top, and pushes the availability
// result as an integer instead of setting the mode.
const uint8_t* available_display_mode_op(ident_info* context, const uint8_t* pc) {
  if (values_missing(4, "AVAILABLE_DISPLAY_MODE", context)) return nullptr;
  uint32_t stereo = (sp--)->u, highlight = (sp--)->u, colour = (sp--)->u, anti_alias = (sp--)->u;
  push_int(available_display_mode(anti_alias, colour, highlight, stereo));
  return pc;
}
