/*
 * Finds the box of a set of model points, one at a time or four a step in SSE registers, and keeps
 * it with its centre in a GEOMObject. It also sets line and palette-colour state on the current GL
 * context, hit-tests single points in normalised screen space and maps model points to window
 * pixels. PointBox starts at the float extremes, so growing it over nothing leaves lo above hi,
 * and set_bounding_box copies such a box as it is. Point hits project through project_to_screen,
 * compare squared distances and fill GEOMSelect_info via point_hit. begin_pixel_drawing pushes
 * both projection and modelview matrices and must be matched by end_pixel_drawing, which pops them
 * and leaves modelview current.
 */
#include "scene/geom_object.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

#include "base/cpu_features.h"
#if QOB_SSE2
#include <xmmintrin.h>
#endif
#include "gl/gl_context.h"
#include "scene/display_options.h"
#include "scene/draw_attributes.h"
#include "scene/repaint_attributes.h"
#include "view/transforms.h"
#include "view/views.h"

#if QOB_SSE2
// Four points are twelve floats in three registers, lane j of register r
// holding coordinate (4r + j) % 3; min(a, b) is a < b ? a : b, as in grow.
// Returns how many points it took: the whole steps of four.
static unsigned long grow_in_vectors(float lo[3], float hi[3], const vector_type* p, unsigned long n) {
  if (n < 4) return 0;  // no whole step; p may be null
  const float* f = &p[0].x;
  __m128 l[3], h[3];
  for (int r = 0; r < 3; ++r) {
    // Lane j of register r must start from the bound of coordinate (4r + j) % 3, so register 1
    // holds lo[1], lo[2], lo[0], lo[1], matching floats 4 to 7 of a step: y and z of the second
    // point, x and y of the third.
    l[r] = _mm_setr_ps(lo[r % 3], lo[(r + 1) % 3], lo[(r + 2) % 3], lo[r % 3]);
    h[r] = _mm_setr_ps(hi[r % 3], hi[(r + 1) % 3], hi[(r + 2) % 3], hi[r % 3]);
  }
  unsigned long i = 0;
  // Each step reads 12 floats, so the points' x, y and z must lie packed three floats apart; the
  // last n % 4 points are left to the caller.
  for (; i + 4 <= n; i += 4, f += 12)
    for (int r = 0; r < 3; ++r) {
      __m128 v = _mm_loadu_ps(f + 4 * r);
      // v goes first because MINPS and MAXPS return the second operand when either is NaN, so a
      // NaN coordinate keeps the bound just as grow's comparison does.
      l[r] = _mm_min_ps(v, l[r]);
      h[r] = _mm_max_ps(v, h[r]);
    }
  float ls[12], hs[12];
  for (int r = 0; r < 3; ++r) _mm_storeu_ps(ls + 4 * r, l[r]), _mm_storeu_ps(hs + 4 * r, h[r]);
  // Stored float j came from lane j % 4 of register j / 4, which tracked coordinate j % 3; the
  // seeds were the old bounds, so folding loses nothing.
  for (int j = 0; j < 12; ++j) {
    lo[j % 3] = ls[j] < lo[j % 3] ? ls[j] : lo[j % 3];
    hi[j % 3] = hs[j] > hi[j % 3] ? hs[j] : hi[j % 3];
  }
  return i;
}
#endif

void PointBox::grow(const vector_type* p, unsigned long n, bool vectors) {
  unsigned long i = 0;
#if QOB_SSE2
  // The vector pass returns how many points it covered and the loop picks up the rest: for n = 10
  // points 0 to 7 go in two vector steps and 8 and 9 one at a time.
  if (vectors) i = grow_in_vectors(lo, hi, p, n);
#else
  (void)vectors;
#endif
  for (; i < n; ++i) grow(p[i]);
}

void GEOMObject::set_bounding_box(unsigned long n, const vector_type* points) {
  // A local box keeps the loop in registers, without branches or stores.
  PointBox box;
  for (unsigned long i = 0; i < n; ++i) box.grow(points[i]);
  set_bounding_box(box);
}

void GEOMObject::set_bounding_box(const PointBox& box) {
  for (int k = 0; k < 3; ++k) {
    minimum[k] = box.lo[k], maximum[k] = box.hi[k];
    // With an empty box, as from n = 0, the extremes cancel, the centre is 0 and minimum stays
    // above maximum.
    centre[k] = (minimum[k] + maximum[k]) / 2;
  }
}

void GEOMObject::set_line_attributes(const DrawAttributes* a) {
  XGLContext* gl = XGLContext::current_context;
  gl->enable_line_stippling(a->get_line_stipple());
  if (a->get_line_stipple()) gl->set_line_stipple_pattern(a->get_line_stipple_pattern() % 10);
  gl->set_line_width(float(a->get_line_width()) * get_offscreen_alias());
}

void GEOMObject::set_index_color(int index, const RepaintAttributes* repaint) {
  if (!repaint->ordinary()) return;
  // An index outside the palette falls back to 1: both -1 and PALETTE_SIZE draw in palette colour
  // 1.
  if (index < 0 || index >= int(PALETTE_SIZE)) index = 1;
  set_color(unsigned(index));
}

void GEOMObject::point_hit(float* position, uint32_t index, float distance_squared, GEOMSelect_info* info) {
  *info = GEOMSelect_info{};
  info->a = index;
  for (int k = 0; k < 3; ++k) info->hit[k] = position[k];
  info->distance = std::sqrt(distance_squared);
  info->number_of_points = 1;
  // info->point refers to the caller's array itself, which must outlive the result.
  info->point = position;
}

bool GEOMObject::select_point(float* position, const float* point, float radius_squared, bool mirrored,
                              GEOMSelect_info* info) {
  float s[2];
  project_to_screen(position, mirrored, s);
  float d2 = screen_distance_squared(point, s);
  // Written negated so that a NaN distance is a miss; a distance equal to the radius is a miss
  // too.
  if (!(d2 < radius_squared)) return false;
  point_hit(position, 0, d2, info);
  return true;
}

void project_to_screen(const float* p, bool mirrored, float out[2]) {
  map_model_screen_2d(Point(p), mirrored, out);
}

void begin_pixel_drawing() {
  XGLContext* gl = XGLContext::current_context;
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  gl->set_matrix_mode(GL_PROJECTION);
  gl->push_matrix();
  glLoadIdentity();
  // One unit per window pixel, origin at the viewport's lower-left corner.
  gluOrtho2D(0, viewport[2], 0, viewport[3]);
  gl->set_matrix_mode(GL_MODELVIEW);
  gl->push_matrix();
  glLoadIdentity();
}

void end_pixel_drawing() {
  XGLContext* gl = XGLContext::current_context;
  gl->set_matrix_mode(GL_PROJECTION);
  gl->pop_matrix();
  gl->set_matrix_mode(GL_MODELVIEW);
  gl->pop_matrix();
}

bool project_to_pixel(const float* p, bool mirrored, float* x, float* y) {
  float s[3];
  map_model_screen_3d(Point(p), mirrored, s);
  // Outside the view volume: not drawn.
  for (float v : s)
    if (!(v >= -1 && v <= 1)) return false;
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  // Normalised -1..1 spans the viewport, is rounded to a whole pixel and moved half a pixel to its
  // centre: width 800 and s[0] = 0.25 give 400 + 100 = 500, so x = 500.5.
  float w = float(viewport[2]), h = float(viewport[3]);
  *x = float(std::lround(w / 2 + s[0] * w / 2)) + 0.5f;
  *y = float(std::lround(h / 2 + s[1] * h / 2)) + 0.5f;
  return true;
}
