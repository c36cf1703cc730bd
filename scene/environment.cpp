/*
 * Keeps one box environment (floor, four walls, ceiling) in file-scope state, with its settings,
 * per-side textures and a rotatable reflection frame, and turns that state into world-space
 * corners and inward normals. The setters store new values and raise update flags, but
 * environment_cube and normal change only when compute_environment_vertices runs; init_environment
 * and save_environment call it. The drawing code reads those corners to draw each side with GL:
 * plain for vector export, lit or textured otherwise, and stenciled for mirror reflections and
 * shadows. It also builds reflection images from the side textures, either as six cube-map faces
 * or as one latitude-longitude map, and writes the environment to a display file.
 */
#include "scene/environment.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "base/angle_units.h"
#include "base/checked_mm.h"
#include "base/internal_error.h"
#include "gl/gl_context.h"
#include "scene/display_file.h"
#include "scene/display_options.h"
#include "scene/draw_geometry.h"
#include "scene/image_io.h"
#include "scene/lights.h"
#include "scene/loaded_texture.h"
#include "scene/materials.h"
#include "scene/reflections.h"
#include "scene/segment_store.h"
#include "scene/shadows.h"
#include "view/graphics_window.h"
#include "view/repaint.h"
#include "view/transforms.h"
#include "view/views.h"

namespace {

// Module name given to internal_error, with code 1 for a bad side and code 2 for a bad corner.
constexpr const char* MODULE = "environment";

// Corners of each side in box units, in drawing order.
const int8_t CORNERS[ENVIRONMENT_SIDES][4][3] = {
    {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}},  // floor
    {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},      // +Y
    {{1, 1, -1}, {1, -1, -1}, {1, -1, 1}, {1, 1, 1}},      // +X
    {{1, -1, -1}, {-1, -1, -1}, {-1, -1, 1}, {1, -1, 1}},  // -Y
    {{-1, -1, -1}, {-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}},  // -X
    {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},      // ceiling
};
// Inward normal of each side: box axis (0 X, 1 Y, 2 Z) and sign.
const int NORMAL_AXIS[ENVIRONMENT_SIDES] = {2, 1, 0, 1, 0, 2};
// With the floor's axis 2 and sign +1, its normal is +frame.z, pointing up into the box.
const int NORMAL_SIGN[ENVIRONMENT_SIDES] = {1, -1, -1, 1, 1, -1};

// The single environment state; get_environment_data hands out a pointer to it.
environment_settings settings;
// Owned textures, null for a side with no file name; pixels are read lazily by loaded_side.
std::unique_ptr<LoadedTexture> side_textures[ENVIRONMENT_SIDES];
// Cube-map face images, filled by compute_cube_map_images.
environment_image side_images[ENVIRONMENT_SIDES];
// World-space corners of each side in CORNERS order; these go stale after a setter until
// compute_environment_vertices runs again.
float environment_cube[ENVIRONMENT_SIDES][4][3];
// Inward unit normal of each side: its frame axis times NORMAL_SIGN.
float normal[ENVIRONMENT_SIDES][3];
// Orthonormal box axes plus the three rotation angles that rotate_vector converts with ARC_SECOND.
reflection_frame frame;
// Either the image loaded by set_reflection_image or the map built by compute_reflection_image.
environment_image reflection_image;
// Heap copy from dup_chars, freed with CheckedFree; null until set_reflection_image runs.
char* reflection_image_file;
// Set by geometry changes in set_environment and cleared when get_environment_resized reads it.
bool environment_resized;

void check_side(int side) {
  // Valid sides are 0 to ENVIRONMENT_SIDES - 1; anything else is reported as internal error 1.
  if (side < 0 || side >= ENVIRONMENT_SIDES) internal_error(1, MODULE);
}

// 0 gives frame.x, 1 gives frame.y, and any other value gives frame.z.
const float* axis(int a) { return a == 0 ? frame.x : (a == 1 ? frame.y : frame.z); }

void rotate_vector(int32_t angle, int about, float v[3]) {
  // The components are copied first so that each new one is built from the old values; for
  // example, 90 degrees about Z maps (1, 0, 0) to (0, 1, 0).
  double a = angle * ARC_SECOND, c = std::cos(a), s = std::sin(a);
  double x = v[0], y = v[1], z = v[2];
  if (about == 0) {
    v[1] = float(c * y - s * z), v[2] = float(s * y + c * z);
  } else if (about == 1) {
    v[0] = float(c * x - s * z), v[2] = float(s * x + c * z);
  } else {
    v[0] = float(c * x - s * y), v[1] = float(s * x + c * y);
  }
}

void cross(const float a[3], const float b[3], float out[3]) {
  // Built in a temporary so that out may be the same array as a or b.
  float r[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  memcpy(out, r, sizeof r);
}

void normalise(float v[3], const float fallback[3]) {
  double n = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
  // The negated test also catches a NaN length, which gets the fallback like a length below 1e-6.
  if (!(n >= 1e-6)) {
    memcpy(v, fallback, 3 * sizeof(float));
    return;
  }
  for (int k = 0; k < 3; ++k) v[k] = float(v[k] / n);
}

void update_reflection_vectors() {
  static const float Z[3] = {0, 0, 1}, Y[3] = {0, 1, 0}, X[3] = {1, 0, 0};
  // Keeps the z direction, sets y = z × x and then x = y × z, which gives a right-handed
  // orthonormal frame; with x = (1,0,0) and z = (0,0,1), y comes out as (0,1,0).
  normalise(frame.z, Z);
  cross(frame.z, frame.x, frame.y);
  normalise(frame.y, Y);
  cross(frame.y, frame.z, frame.x);
  normalise(frame.x, X);
}

// Reads only the per-side flag; the overall settings.visible switch is not checked here.
bool side_shown(int side) { return settings.visible_surfaces[side]; }

// The current view's placement of the box: reference point and window sizes.
void default_geometry() {
  const view_type* v = get_view_pointer();
  // With no current view, the box sits at the origin with unit sizes.
  for (int k = 0; k < 3; ++k) settings.position[k] = v != nullptr ? v->reference_point[k] : 0;
  settings.size[0] = v != nullptr ? v->window_width : 1;
  settings.size[1] = v != nullptr ? v->window_height : 1;
  settings.size[2] = v != nullptr ? v->window_depth : 1;
  // A zero size becomes 1, as in set_environment, so the box never collapses to a plane.
  for (float& s : settings.size)
    if (s == 0) s = 1;
}

float view_depth(const view_type* view, const float* p) {
  Vector out;
  // The z of the point as the view maps it, using the view's own perspective setting.
  map_model_view(view, Point(p), view->perspective, &out);
  return out.z();
}

void background_rgba(uint8_t out[4]) {
  float r = 0, g = 0, b = 0;
  // The background index wraps modulo PALETTE_SIZE; with no palette the colour stays black, and
  // alpha is always 255.
  if (color_palette_exists()) get_colormap_entry(unsigned(get_background_color()) % PALETTE_SIZE, &r, &g, &b);
  out[0] = uint8_t(r * 255), out[1] = uint8_t(g * 255), out[2] = uint8_t(b * 255), out[3] = 255;
}

// Texel (x, y) of a loaded side as RGBA.
void texel(const Texture* t, int x, int y, uint8_t out[4]) {
  // Row-major addressing; x and y must lie inside the image. One-component images are copied to
  // grey, others take their first three bytes.
  const uint8_t* p = t->get_pixels() + (size_t(y) * size_t(t->get_width()) + size_t(x)) * size_t(t->get_components());
  if (t->get_components() == 1) {
    out[0] = out[1] = out[2] = p[0];
  } else {
    out[0] = p[0], out[1] = p[1], out[2] = p[2];
  }
  out[3] = 255;
}

// A side's texture with its pixels read, or null when it has none.
const LoadedTexture* loaded_side(int side) {
  LoadedTexture* t = side_textures[side].get();
  // Null when there is no texture or no file name, or when reading the pixels leaves none;
  // load_pixels is called on every use.
  if (t == nullptr || t->get_filename() == nullptr) return nullptr;
  t->load_pixels();
  return t->get_pixels() != nullptr ? t : nullptr;
}

// Bilinear sample of a side at (u, v) in 0..1.
void sample_bilinear(const Texture* t, double u, double v, uint8_t out[4]) {
  int w = t->get_width(), h = t->get_height();
  // u and v map onto texel positions 0 to w-1. For example, w = 3 and u = 0.75 give fx = 1.5, so
  // texels 1 and 2 are blended evenly.
  double fx = u * (w - 1), fy = v * (h - 1);
  int x0 = int(fx), y0 = int(fy);
  // On the last row or column the neighbour is clamped to the same texel, so reads stay in bounds.
  int x1 = x0 + 1 < w ? x0 + 1 : x0, y1 = y0 + 1 < h ? y0 + 1 : y0;
  double ax = fx - x0, ay = fy - y0;
  uint8_t c[4][4];
  texel(t, x0, y0, c[0]), texel(t, x1, y0, c[1]), texel(t, x0, y1, c[2]), texel(t, x1, y1, c[3]);
  for (int k = 0; k < 4; ++k) {
    double top = c[0][k] * (1 - ax) + c[1][k] * ax, bottom = c[2][k] * (1 - ax) + c[3][k] * ax;
    out[k] = uint8_t(std::lround(top * (1 - ay) + bottom * ay));
  }
}

// The reflection map size from the display options, held to what GL can take.
int clamped_map_size() {
  uint32_t n = get_display_options()->get_reflection_map_size();
  // The result lies between 2 and GL's maximum texture size; for example, 4096 requested with a GL
  // limit of 2048 gives 2048.
  uint32_t limit = uint32_t(get_gl_max_texture_size() > 2 ? get_gl_max_texture_size() : 2);
  if (n < 2) n = 2;
  if (n > limit) n = limit;
  return int(n);
}

// The fractional part, which is also in [0, 1) for negative input: -0.25 gives 0.75.
double fraction(double a) { return a - std::floor(a); }

}  // namespace

// -1 not probed yet, else 0 or 1.
static int cube_maps = -1;

bool cube_maps_available() {
  // Probed once on first call: GL 1.3 or the listed extension counts as available.
  if (cube_maps < 0) cube_maps = gl_version_at_least(1, 3) || gl_extension_listed("GL_ARB_texture_cube_map");
  return cube_maps == 1;
}

// A negative value makes the next cube_maps_available call probe GL again.
void set_cube_maps_available_for_test(int available) { cube_maps = available; }

void init_environment() {
  // Frees any earlier textures, images and reflection file name before the reset.
  cleanup_environment();
  settings = environment_settings{};
  for (float& r : settings.repeat) r = 1;
  default_geometry();
  static const float X[3] = {1, 0, 0}, Y[3] = {0, 1, 0}, Z[3] = {0, 0, 1};
  memcpy(frame.x, X, sizeof X), memcpy(frame.y, Y, sizeof Y), memcpy(frame.z, Z, sizeof Z);
  frame.angles[0] = frame.angles[1] = frame.angles[2] = 0;
  environment_resized = false;
  // Computes corners and normals from the new position, sizes and identity frame.
  compute_environment_vertices();
}

void cleanup_environment() {
  // Settings and frame are left as they are; only owned resources and images are dropped.
  for (auto& t : side_textures) t.reset();
  for (environment_image& i : side_images) i = environment_image{};
  reflection_image = environment_image{};
  if (reflection_image_file != nullptr) CheckedFree(reflection_image_file);
  reflection_image_file = nullptr;
}

void delete_environment_textures() {
  // Unlike cleanup_environment, this keeps the texture objects and their file names.
  for (auto& t : side_textures)
    if (t != nullptr) t->remove();
}

bool set_environment(bool visible, const bool visible_surfaces[6], const float position[3], const float size[3],
                     const float reflection[6], const bool lit[6], const bool receives_shadows[6],
                     const float repeat[12], const char* const file_names[6], bool cull_back_faces) {
  // The return value is true when anything that affects a shown side changed. geometry tracks
  // visibility, position, size or shown-side changes, which also set environment_resized and
  // request new shadow maps. Corners are not recomputed here.
  bool changed = false, geometry = false;
  if (settings.visible != visible) settings.visible = visible, changed = geometry = true;
  for (int k = 0; k < 3; ++k) {
    // A zero size is stored as 1, so comparisons with a size of 0 only match a stored 1.
    float s = size[k] == 0 ? 1 : size[k];
    if (settings.position[k] != position[k] || settings.size[k] != s) changed = geometry = true;
    settings.position[k] = position[k], settings.size[k] = s;
  }
  for (int side = 0; side < ENVIRONMENT_SIDES; ++side) {
    if (settings.visible_surfaces[side] != visible_surfaces[side]) changed = geometry = true;
    bool shown = visible_surfaces[side];
    settings.visible_surfaces[side] = shown;
    bool differs = settings.reflection[side] != reflection[side] || settings.lit[side] != lit[side] ||
                   settings.receives_shadows[side] != receives_shadows[side] ||
                   settings.repeat[2 * side] != repeat[2 * side] || settings.repeat[2 * side + 1] != repeat[2 * side + 1];
    // Appearance changes on a hidden side are stored but do not count as a change.
    if (differs && shown) changed = true;
    settings.reflection[side] = reflection[side], settings.lit[side] = lit[side];
    settings.receives_shadows[side] = receives_shadows[side];
    settings.repeat[2 * side] = repeat[2 * side], settings.repeat[2 * side + 1] = repeat[2 * side + 1];

    // A null name and an empty name both mean that the side has no texture.
    const char* name = file_names[side] != nullptr && file_names[side][0] != '\0' ? file_names[side] : nullptr;
    const char* old = side_textures[side] != nullptr ? side_textures[side]->get_filename() : nullptr;
    // strcmp is only reached when both names are non-null, because the null tests already agree.
    if ((name == nullptr) != (old == nullptr) || (name != nullptr && strcmp(name, old) != 0)) {
      side_textures[side].reset();
      if (name != nullptr) {
        // The new texture keeps its own dup_chars copy of the name; its pixels are read later by
        // loaded_side.
        side_textures[side] = std::make_unique<LoadedTexture>(GL_RGBA);
        side_textures[side]->set_filename(dup_chars(name));
      }
      changed = true;
      // Any change of side texture means the reflection images must be computed again.
      set_update_compute_reflection();
    }
  }
  if (settings.cull_back_faces != cull_back_faces) settings.cull_back_faces = cull_back_faces, changed = true;
  if (geometry) {
    environment_resized = true;
    set_update_shadowmaps();
  }
  return changed;
}

void get_environment(bool* visible, bool visible_surfaces[6], float position[3], float size[3], float reflection[6],
                     bool lit[6], bool receives_shadows[6], float repeat[12], char* file_names[6],
                     bool* cull_back_faces) {
  *visible = settings.visible;
  for (int k = 0; k < 3; ++k) position[k] = settings.position[k], size[k] = settings.size[k];
  for (int side = 0; side < ENVIRONMENT_SIDES; ++side) {
    visible_surfaces[side] = settings.visible_surfaces[side];
    reflection[side] = settings.reflection[side];
    lit[side] = settings.lit[side];
    receives_shadows[side] = settings.receives_shadows[side];
    repeat[2 * side] = settings.repeat[2 * side], repeat[2 * side + 1] = settings.repeat[2 * side + 1];
    const char* name = side_textures[side] != nullptr ? side_textures[side]->get_filename() : nullptr;
    // Each returned name is a new dup_chars string, empty for a hidden side or one without a
    // texture.
    file_names[side] = dup_chars(name != nullptr && settings.visible_surfaces[side] ? name : "");
  }
  *cull_back_faces = settings.cull_back_faces;
}

bool get_environment_visible() {
  // Visible only when the overall switch is on and at least one side is shown.
  if (!settings.visible) return false;
  for (bool shown : settings.visible_surfaces)
    if (shown) return true;
  return false;
}

bool get_environment_resized() {
  // Read-and-clear, so each resize is reported once.
  bool resized = environment_resized;
  environment_resized = false;
  return resized;
}

bool set_rotate_reflection(int32_t ax, int32_t ay, int32_t az) {
  // Unchanged angles return false and skip all work.
  if (frame.angles[0] == ax && frame.angles[1] == ay && frame.angles[2] == az) return false;
  frame.angles[0] = ax, frame.angles[1] = ay, frame.angles[2] = az;
  float* vectors[2] = {frame.x, frame.z};
  // x and z are rebuilt from the unit axes and rotated about X, then Y, then Z; y is derived
  // afterwards. Corners are not recomputed here.
  frame.x[0] = 1, frame.x[1] = 0, frame.x[2] = 0;
  frame.z[0] = 0, frame.z[1] = 0, frame.z[2] = 1;
  for (float* v : vectors)
    for (int about = 0; about < 3; ++about) rotate_vector(frame.angles[about], about, v);
  update_reflection_vectors();
  set_update_shadowmaps();
  return true;
}

bool change_rotate_reflection(int32_t dx, int32_t dy, int32_t dz) {
  // Angles wrap as YARL integers do.
  auto add = [](int32_t a, int32_t d) { return int32_t(uint32_t(a) + uint32_t(d)); };
  // Adding as unsigned avoids signed overflow, so INT32_MAX plus 1 gives INT32_MIN.
  return set_rotate_reflection(add(frame.angles[0], dx), add(frame.angles[1], dy), add(frame.angles[2], dz));
}

void get_rotate_reflection(int32_t* ax, int32_t* ay, int32_t* az) {
  *ax = frame.angles[0], *ay = frame.angles[1], *az = frame.angles[2];
}

void compute_environment_vertices() {
  for (int side = 0; side < ENVIRONMENT_SIDES; ++side) {
    for (int corner = 0; corner < 4; ++corner) {
      const int8_t* c = CORNERS[side][corner];
      for (int k = 0; k < 3; ++k)
        environment_cube[side][corner][k] = settings.position[k] + frame.x[k] * settings.size[0] * c[0] / 2 +
                                            frame.y[k] * settings.size[1] * c[1] / 2 +
                                            frame.z[k] * settings.size[2] * c[2] / 2 + (k == 2 ? settings.size[2] / 2 : 0);
    }
    const float* a = axis(NORMAL_AXIS[side]);
    for (int k = 0; k < 3; ++k) normal[side][k] = float(NORMAL_SIGN[side]) * a[k];
  }
}

const float* get_environment_vertex(int side, int corner) {
  check_side(side);
  // Corners 0 to 3 are valid; anything else is internal error 2.
  if (corner < 0 || corner > 3) internal_error(2, MODULE);
  return environment_cube[side][corner];
}

void get_environment_side_normal(int side, float* x, float* y, float* z) {
  check_side(side);
  *x = normal[side][0], *y = normal[side][1], *z = normal[side][2];
}

const float* get_environment_side_axis(int side) {
  check_side(side);
  // Returns the frame axis without NORMAL_SIGN, unlike get_environment_side_normal.
  return axis(NORMAL_AXIS[side]);
}

// These return pointers to the live state, which later setters change.
const environment_settings* get_environment_data() { return &settings; }
const reflection_frame* get_reflection_data() { return &frame; }

environment_image* get_environment_side_image(int side) {
  check_side(side);
  return &side_images[side];
}

const LoadedTexture* get_environment_side_texture(int side) {
  check_side(side);
  // Can trigger pixel loading; null when the side has no readable image.
  return loaded_side(side);
}

environment_image* get_reflection_image() { return &reflection_image; }
const char* get_reflection_image_file() { return reflection_image_file; }

bool get_environment_min_max(const view_type* view, float* near_z, float* far_z) {
  // Returns false and leaves near_z and far_z untouched when nothing is shown. Otherwise at least
  // one side sets both values.
  if (!get_environment_visible()) return false;
  bool first = true;
  auto widen = [&](float z) {
    if (first || z < *near_z) *near_z = z;
    if (first || z > *far_z) *far_z = z;
    first = false;
  };
  for (int side = 0; side < ENVIRONMENT_SIDES; ++side) {
    if (!side_shown(side)) continue;
    for (int corner = 0; corner < 4; ++corner) widen(view_depth(view, environment_cube[side][corner]));
    if (settings.reflection[side] <= 0) continue;
    // The mirrored room lies one box size beyond the side, outwards.
    int a = NORMAL_AXIS[side];
    // For the floor (axis Z, sign +1), out is -size[2], so the mirrored corners lie one box height
    // below.
    float out = -float(NORMAL_SIGN[side]) * settings.size[a];
    for (int corner = 0; corner < 4; ++corner) {
      float p[3];
      for (int k = 0; k < 3; ++k) p[k] = environment_cube[side][corner][k] + axis(a)[k] * out;
      widen(view_depth(view, p));
    }
  }
  return true;
}

// ------------------------------------------------------------ drawing

bool environment_side_faces_eye(int side) {
  // The view must be non-null. Perspective checks whether the eye lies on the inner side of the
  // plane through corner 0; orthographic checks the view direction against the normal.
  const view_type* v = get_view_pointer();
  float d;
  if (v->perspective) {
    d = 0;
    for (int k = 0; k < 3; ++k) d += (v->eye[k] - environment_cube[side][0][k]) * normal[side][k];
  } else {
    d = 0;
    for (int k = 0; k < 3; ++k) d += v->direction[k] * normal[side][k];
  }
  return d > 0;
}

// One quad over the side with texture coordinates up to its repeats.
static void side_quad(int side, bool textured) {
  float s = settings.repeat[2 * side], t = settings.repeat[2 * side + 1];
  const float tex[4][2] = {{0, 0}, {s, 0}, {s, t}, {0, t}};
  glBegin(GL_QUADS);
  glNormal3fv(normal[side]);
  // Corners go in the reverse of CORNERS order, which sets the winding GL uses for face culling.
  // Corner 0 gets texture coordinate (0,0) and corner 2 gets (s,t), so repeats above 1 tile the
  // image.
  for (int corner = 3; corner >= 0; --corner) {
    if (textured) glTexCoord2fv(tex[corner]);
    glVertex3fv(environment_cube[side][corner]);
  }
  glEnd();
}

// The colour GL's lighting gives the side's white material at corner 0,
// whose colour a flat-shaded quad takes, from the lights as GL holds them.
static void lit_side_colour(int side, float out[4]) {
  double m[16];
  // Brings corner 0 and the normal into eye space with the current modelview, where GL's light
  // positions are kept.
  glGetDoublev(GL_MODELVIEW_MATRIX, m);
  const float* c = environment_cube[side][0];
  double v[3], n[3];
  for (int r = 0; r < 3; ++r) {
    v[r] = m[r] * c[0] + m[4 + r] * c[1] + m[8 + r] * c[2] + m[12 + r];
    n[r] = m[r] * normal[side][0] + m[4 + r] * normal[side][1] + m[8 + r] * normal[side][2];
  }
  auto normalise = [](double* a) {
    double l = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    if (l > 0)
      for (int k = 0; k < 3; ++k) a[k] /= l;
  };
  normalise(n);
  // A side not facing the eye gets only the back emission, matching the black back material that
  // draw_environment_side sets.
  bool front = environment_side_faces_eye(side);
  float emission[4], global[4];
  glGetMaterialfv(front ? GL_FRONT : GL_BACK, GL_EMISSION, emission);
  glGetFloatv(GL_LIGHT_MODEL_AMBIENT, global);
  GLboolean local_viewer = GL_FALSE;
  glGetBooleanv(GL_LIGHT_MODEL_LOCAL_VIEWER, &local_viewer);
  double colour[3];
  // The material's ambient, diffuse and specular are taken as white, so light terms below are not
  // multiplied by them.
  for (int k = 0; k < 3; ++k) colour[k] = emission[k] + (front ? global[k] : 0);
  GLint lights = 0;
  glGetIntegerv(GL_MAX_LIGHTS, &lights);
  for (int i = 0; i < lights && front; ++i) {
    GLenum light = GLenum(GL_LIGHT0 + i);
    if (!glIsEnabled(light)) continue;
    float position[4], ambient[4], diffuse[4], specular[4], direction[3], cutoff, exponent, k0, k1, k2;
    glGetLightfv(light, GL_POSITION, position);
    glGetLightfv(light, GL_AMBIENT, ambient);
    glGetLightfv(light, GL_DIFFUSE, diffuse);
    glGetLightfv(light, GL_SPECULAR, specular);
    glGetLightfv(light, GL_SPOT_DIRECTION, direction);
    glGetLightfv(light, GL_SPOT_CUTOFF, &cutoff);
    glGetLightfv(light, GL_SPOT_EXPONENT, &exponent);
    glGetLightfv(light, GL_CONSTANT_ATTENUATION, &k0);
    glGetLightfv(light, GL_LINEAR_ATTENUATION, &k1);
    glGetLightfv(light, GL_QUADRATIC_ATTENUATION, &k2);
    double l[3], factor = 1;
    // A w of 0 marks a directional light, which gets no attenuation or spot factor.
    if (position[3] == 0) {
      for (int k = 0; k < 3; ++k) l[k] = position[k];
    } else {
      for (int k = 0; k < 3; ++k) l[k] = position[k] / position[3] - v[k];
      double d = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
      double a = k0 + k1 * d + k2 * d * d;
      factor = a > 0 ? 1 / a : 1;
      // A cutoff of 180 means no spotlight cone.
      if (cutoff != 180) {
        double s[3] = {direction[0], direction[1], direction[2]};
        normalise(s);
        double cosine = -(l[0] * s[0] + l[1] * s[1] + l[2] * s[2]) / (d > 0 ? d : 1);
        // Outside the cone the light contributes nothing; inside, the cosine is raised to the spot
        // exponent.
        factor *= cosine < std::cos(cutoff * 3.14159265358979323846 / 180) ? 0 : std::pow(std::fmax(cosine, 0), exponent);
      }
    }
    normalise(l);
    double nl = n[0] * l[0] + n[1] * l[1] + n[2] * l[2];
    // Without a local viewer the eye direction is taken as (0,0,1) for the half vector.
    double h[3] = {l[0], l[1], l[2] + 1};
    if (local_viewer) {
      double e[3] = {-v[0], -v[1], -v[2]};
      normalise(e);
      for (int k = 0; k < 3; ++k) h[k] = l[k] + e[k];
    }
    normalise(h);
    double nh = std::fmax(n[0] * h[0] + n[1] * h[1] + n[2] * h[2], 0);
    // Shininess 64, the same value draw_environment_side gives GL.
    double shine = nl > 0 ? std::pow(nh, 64) : 0;
    for (int k = 0; k < 3; ++k)
      colour[k] += factor * (ambient[k] + std::fmax(nl, 0) * diffuse[k] + shine * specular[k]);
  }
  for (int k = 0; k < 3; ++k) out[k] = float(std::fmin(1, std::fmax(0, colour[k])));
  // For example, reflection 0.6 gives alpha 0.7, so a reflection drawn first shows through.
  out[3] = 1 - settings.reflection[side] * 0.5f;
}

// The side as a vector export shows it: one plain colour, its lit colour
// (white when unlit), without texture.
static void draw_plain_environment_side(int side) {
  // Used only when drawing for feedback. lit_side_colour reads GL's current lights, so they must
  // be set before this call.
  XGLContext* gl = XGLContext::current_context;
  float colour[4] = {1, 1, 1, 1 - settings.reflection[side] * 0.5f};
  if (settings.lit[side] || settings.reflection[side] > 0) lit_side_colour(side, colour);
  gl->enable_lighting(false);
  gl->set_polygon_mode(GL_FILL);
  gl->set_shade_model(GL_SMOOTH);  // GL gives the vertices that clipping makes a colour only when smooth
  gl->enable_depth_testing(true);
  gl->set_gl_color(colour[0], colour[1], colour[2], colour[3]);
  if (settings.cull_back_faces) {
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
  }
  side_quad(side, false);
  glDisable(GL_CULL_FACE);
  // Marks material state for update, because colour and lighting were changed here.
  set_update_material();
}

void draw_environment_side(int side) {
  check_side(side);
  if (!side_shown(side)) return;
  if (drawing_for_feedback()) {
    draw_plain_environment_side(side);
    return;
  }
  XGLContext* gl = XGLContext::current_context;
  // Single-colour control exists only from GL 1.2, so older contexts skip it.
  if (gl_version_at_least(1, 2)) glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SINGLE_COLOR);
  if (settings.cull_back_faces) {
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
  }
  float reflection = settings.reflection[side];
  // A reflecting side is always lit, even when its lit flag is off.
  bool lit = settings.lit[side] || reflection > 0;
  if (lit) {
    gl->enable_lighting(true);
  } else {
    gl->set_gl_color(1, 1, 1);
    gl->enable_lighting(false);
  }
  gl->set_polygon_mode(GL_FILL);
  gl->set_shade_model(GL_FLAT);
  gl->enable_depth_testing(true);
  glMaterialf(GL_FRONT, GL_SHININESS, 64);
  // Two-sided lighting with a black back material makes the outer faces of the box dark while the
  // inner faces stay white.
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
  const float front[4] = {1, 1, 1, 1 - reflection * 0.5f}, black[4] = {0, 0, 0, 1};
  glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, front);
  glMaterialfv(GL_FRONT, GL_SPECULAR, front);
  glMaterialfv(GL_BACK, GL_AMBIENT_AND_DIFFUSE, black);
  glMaterialfv(GL_BACK, GL_SPECULAR, black);
  if (!lit) gl->set_gl_color(1, 1, 1, 1 - reflection * 0.5f);
  bool textured = side_textures[side] != nullptr && side_textures[side]->get_filename() != nullptr;
  if (textured) {
    side_textures[side]->activate();
    // A lit side modulates the texture with the lit colour; an unlit side shows the texture
    // directly.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, settings.lit[side] ? GL_MODULATE : GL_DECAL);
    gl->set_texture2d_wrap(GL_REPEAT, GL_REPEAT);
    glEnable(GL_TEXTURE_2D);
  }
  gl->enable_dithering(true);
  side_quad(side, textured);
  glDisable(GL_TEXTURE_2D);
  gl->enable_dithering(false);
  glDisable(GL_CULL_FACE);
  // Restores decal mode and turns lighting off so that later drawing starts from this state.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
  gl->enable_lighting(false);
  set_update_material();
}

void stencil_environment_side(int side) {
  check_side(side);
  XGLContext* gl = XGLContext::current_context;
  // Clears the stencil and writes 1 wherever the side's front face covers, without colour or depth
  // writes. The test is then left enabled as EQUAL 1, so following drawing is limited to the side
  // until the caller disables it.
  gl->enable_stencil_test(true);
  glDepthMask(GL_FALSE);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glCullFace(GL_BACK);
  glEnable(GL_CULL_FACE);
  glClearStencil(0);
  glClear(GL_STENCIL_BUFFER_BIT);
  glStencilFunc(GL_ALWAYS, 1, 1);
  glStencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
  gl->enable_lighting(false);
  side_quad(side, false);
  glStencilFunc(GL_EQUAL, 1, 1);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  glDisable(GL_CULL_FACE);
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

bool draw_environment_shadows_and_reflections(bool (*abort)()) {
  const view_type* v = get_view_pointer();
  float sum[ENVIRONMENT_SIDES];
  int order[ENVIRONMENT_SIDES];
  for (int side = 0; side < ENVIRONMENT_SIDES; ++side) {
    order[side] = side;
    sum[side] = 0;
    // The sides are ordered by the sum of their four corner depths, which gives the same order as
    // the average depth.
    for (int corner = 0; corner < 4; ++corner) sum[side] += view_depth(v, environment_cube[side][corner]);
  }
  // Sorting by pairwise swaps is enough for six entries and leaves the order ascending by summed
  // depth.
  for (int i = 0; i < ENVIRONMENT_SIDES; ++i)
    for (int j = i + 1; j < ENVIRONMENT_SIDES; ++j)
      if (sum[order[i]] > sum[order[j]]) std::swap(order[i], order[j]);

  XGLContext* gl = XGLContext::current_context;
  // A vector export gets the sides alone: the other passes work through stencil and blending.
  bool realtime = get_display_options()->get_rendering_option() > 1 && !drawing_for_feedback();
  bool aborted = false;
  for (int i = 0; i < ENVIRONMENT_SIDES && !aborted; ++i) {
    int side = order[i];
    if (!side_shown(side)) continue;
    bool facing = environment_side_faces_eye(side);
    // Mirror passes run only in realtime mode, for facing sides whose reflection is above 0.
    bool mirror = realtime && facing && settings.reflection[side] > 0;
    if (mirror) {
      stencil_environment_side(side);
      aborted = draw_reflections(side, abort);
      gl->enable_stencil_test(false);
      gl->enable_blending(true);
      // The side is then blended over its reflection using the alpha 1 - reflection/2.
      gl->set_blend_func(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    // An abort during reflections stops the loop before the side itself is drawn.
    if (aborted) break;
    // Without back-face culling, sides facing away are drawn too.
    if (!settings.cull_back_faces || facing) draw_environment_side(side);
    if (realtime && facing) {
      if (mirror) gl->enable_blending(false);
      // Shadows are blended with depth testing off, so they lie over the side just drawn.
      if (settings.receives_shadows[side]) {
        gl->enable_depth_testing(false);
        gl->enable_blending(true);
        gl->set_blend_func(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        aborted = draw_shadows(side, abort);
        gl->enable_blending(false);
        gl->enable_depth_testing(true);
      }
    }
  }
  // True when draw_reflections or draw_shadows reported an abort; the remaining sides are then
  // skipped.
  return aborted;
}

// ------------------------------------------------------------ reflection images

void compute_reflection_image() {
  // Reads every side's pixels up front, then uses cube maps when GL supports them.
  for (int side = 0; side < ENVIRONMENT_SIDES; ++side) loaded_side(side);
  if (cube_maps_available()) {
    compute_cube_map_images();
    return;
  }
  int n = clamped_map_size();
  // Builds an n by n latitude-longitude map; n is at least 2, so the n - 1 divisors are never 0.
  reflection_image.width = reflection_image.height = n;
  // Every byte starts at 255, so unwritten texels are opaque white.
  reflection_image.pixels.assign(size_t(n) * size_t(n) * 4, 255);
  update_reflection_maps();
  uint8_t background[4];
  background_rgba(background);
  const double pi = 3.14159265358979323846;
  for (int i = 0; i < n; ++i) {
    // Row i runs the polar angle from 0 to π, and column j runs the azimuth from 0 to 2π.
    double a = i * pi / (n - 1);
    for (int j = 0; j < n; ++j) {
      double b = 2 * pi * j / (n - 1);
      double ray[3] = {std::sin(a) * std::cos(b), std::sin(a) * std::sin(b), std::cos(a)};
      double inverse[3];
      // Near-zero components get a huge inverse, so they never become the hit axis.
      for (int k = 0; k < 3; ++k) inverse[k] = std::fabs(ray[k]) < 1e-6 ? 1e6 : 1 / std::fabs(ray[k]);
      int side, u_axis, v_axis, hit;
      // The hit axis is the one with the smallest inverse, which is the largest absolute
      // component. For example, a = π/2 and b = 0 give ray (1,0,0): axis X, side 2, and u = v =
      // 0.5.
      if (inverse[0] <= inverse[1] && inverse[0] <= inverse[2]) {
        hit = 0, side = ray[0] > 0 ? 2 : 4, u_axis = 1, v_axis = 2;
      } else if (inverse[1] <= inverse[2]) {
        hit = 1, side = ray[1] > 0 ? 1 : 3, u_axis = 0, v_axis = 2;
      } else {
        hit = 2, side = ray[2] > 0 ? 5 : 0, u_axis = 0, v_axis = 1;
      }
      double u = ray[u_axis] * inverse[hit] * 0.5 + 0.5, v = ray[v_axis] * inverse[hit] * 0.5 + 0.5;
      // Repeats tile the side's image: u = 0.3 with repeat 2 gives 0.6.
      u = std::fmin(1, std::fmax(0, fraction(u * settings.repeat[2 * side])));
      v = std::fmin(1, std::fmax(0, fraction(v * settings.repeat[2 * side + 1])));
      // Rows are stored flipped, so i = 0 (straight up, toward the ceiling) lands in the bottom
      // row.
      uint8_t* out = &reflection_image.pixels[(size_t(n - 1 - i) * size_t(n) + size_t(j)) * 4];
      const LoadedTexture* t = side_shown(side) ? loaded_side(side) : nullptr;
      if (t != nullptr)
        sample_bilinear(t, u, v, out);
      else if (side_shown(side))
        out[0] = out[1] = out[2] = out[3] = 255;
      else
        memcpy(out, background, 4);
    }
  }
}

void compute_cube_map_images() {
  // The face size is half the clamped map size (512 gives 256), capped by GL's cube-map limit and
  // never below 1.
  int n = clamped_map_size() / 2;
  GLint limit = 0;
  glGetIntegerv(GL_MAX_CUBE_MAP_TEXTURE_SIZE, &limit);
  if (limit > 0 && n > limit) n = limit;
  if (n < 1) n = 1;
  uint8_t background[4];
  background_rgba(background);
  update_reflection_maps();
  for (int side = 0; side < ENVIRONMENT_SIDES; ++side) {
    environment_image& image = side_images[side];
    image.width = image.height = n;
    image.pixels.assign(size_t(n) * size_t(n) * 4, 255);
    const LoadedTexture* t = side_shown(side) ? loaded_side(side) : nullptr;
    // Each side has its own swap and flips that place its image in cube-face orientation.
    bool exchange = side == 2 || side == 4;
    bool mirror_x = side == 0 || side == 2 || side == 3, mirror_y = side == 0 || side == 3 || side == 4;
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        uint8_t* out = &image.pixels[(size_t(y) * size_t(n) + size_t(x)) * 4];
        if (!side_shown(side)) {
          memcpy(out, background, 4);
          continue;
        }
        if (t == nullptr) continue;  // a shown side without an image is white
        int sx = exchange ? y : x, sy = exchange ? x : y;
        if (mirror_x) sx = n - 1 - sx;
        if (mirror_y) sy = n - 1 - sy;
        int w = t->get_width(), h = t->get_height();
        // Texel indices wrap modulo the image size: a 1-pixel image stays valid.
        int tx = int(int64_t(double(sx) / n * settings.repeat[2 * side] * w) % w);
        int ty = int(int64_t(double(sy) / n * settings.repeat[2 * side + 1] * h) % h);
        // Negative repeats give negative remainders, which are shifted back into range.
        if (tx < 0) tx += w;
        if (ty < 0) ty += h;
        texel(t, tx, ty, out);
      }
  }
}

void save_environment(write_df* out) {
  bool on = settings.visible;
  // Nothing is written when the environment is off and the reflection type is 1.
  if (!on && get_display_options()->get_reflection_type() == 1) return;
  // Corners are recomputed so the saved values match the current settings.
  compute_environment_vertices();
  out->begin(DF_ENVIRONMENT);
  for (int side = 0; side < ENVIRONMENT_SIDES; ++side) {
    bool present = on && settings.visible_surfaces[side];
    // Each side starts with a presence flag; when the environment is off, every side is written as
    // absent. Readers must follow this same field order.
    out->put_int(present);
    if (!present) continue;
    out->put_string(side_textures[side] != nullptr ? side_textures[side]->get_filename() : nullptr);
    for (const float* corner : environment_cube[side])
      for (int k = 0; k < 3; ++k) out->put_float(corner[k]);
    out->put_int(settings.lit[side]);
    out->put_int(settings.receives_shadows[side]);
    out->put_float(settings.repeat[2 * side]);
    out->put_float(settings.repeat[2 * side + 1]);
    out->put_float(settings.reflection[side]);
  }
  // After the sides come position, size, the three angles, the cull flag and the reflection file
  // name.
  for (float p : settings.position) out->put_float(p);
  for (float s : settings.size) out->put_float(s);
  for (int32_t a : frame.angles) out->put_int(a);
  out->put_int(settings.cull_back_faces);
  out->put_string(reflection_image_file);
  out->end();
}

void set_reflection_image(const char* file) {
  if (reflection_image_file != nullptr) CheckedFree(reflection_image_file);
  // Keeps a copy of the name, empty when file is null, for get_reflection_image_file and
  // save_environment.
  reflection_image_file = dup_chars(file != nullptr ? file : "");
  char* path = file != nullptr && file[0] != '\0' ? expand_texture_name(file) : nullptr;
  // Without a name, a default-constructed ImageIO supplies the image; its reported size is used as
  // it is.
  std::unique_ptr<ImageIO> io(path != nullptr ? new ImageIO(GL_RGBA, path) : new ImageIO(GL_RGBA));
  if (path != nullptr) CheckedFree(path);
  reflection_image.width = int(io->width), reflection_image.height = int(io->height);
  reflection_image.pixels = std::move(io->pixels);
  // Sets every fourth byte, starting at index 3, to 255, making the image fully opaque.
  for (size_t i = 3; i < reflection_image.pixels.size(); i += 4) reflection_image.pixels[i] = 255;
  update_reflection_maps();
  set_update_reflection();
}
