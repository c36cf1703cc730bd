/*
 * A poly-line kept either as three floats per point, optionally with an RGB triple per point, or
 * as two int16 grid coordinates per point with z 0, scaled to model units by grid_coordinate;
 * vertex() hides the difference for hit tests and saving. The constructors take ownership of the
 * arrays and set the bounding box from the points, from a PointBox the writer grew, or from a
 * GridBox whose integer bounds are converted only at the end. Drawing runs through draw_select, by
 * a vertex array or by float blocks for grid points, with a second stippled pass for hidden lines.
 * The destructor returns each owned array to the block store.
 */
#include "scene/geom_polyline.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "base/checked_mm.h"
#include "base/cpu_features.h"
#if QOB_SSE2
#include <emmintrin.h>
#endif
#include "gl/gl_context.h"
#include "scene/display_file.h"
#include "scene/draw_attributes.h"
#include "scene/repaint_attributes.h"
#include "scene/store_blocks.h"

GEOMPolyline::GEOMPolyline(unsigned long n, float* p) : points(p), colours(nullptr), number_of_points(uint32_t(n)) {
  set_bounding_box(n, reinterpret_cast<const vector_type*>(p));
}

GEOMPolyline::GEOMPolyline(unsigned long n, float* p, const PointBox& box)
    : points(p), colours(nullptr), number_of_points(uint32_t(n)) {
  set_bounding_box(box);
}

GEOMPolyline::GEOMPolyline(unsigned long n, float* p, float* c)
    : points(p), colours(c), number_of_points(uint32_t(n)) {}

GEOMPolyline::GEOMPolyline(unsigned long n, int16_t* g, const GridBox& box)
    : grid(g), number_of_points(uint32_t(n)), format(Format::grid) {
  set_bounding_box(box.model_box());
}

#if QOB_SSE2
// Four points a step, the lanes alternating x and y as the points do.
// Returns how many points it took: the whole steps of four.
static unsigned long grow_in_vectors(int lo[2], int hi[2], const int16_t* points, unsigned long n) {
  // Lanes alternate x and y as the stored points do, eight coordinates or four points a load; the
  // int16 casts lose nothing since the bounds start at the int16 limits and only move to stored
  // values.
  __m128i l = _mm_setr_epi16(int16_t(lo[0]), int16_t(lo[1]), int16_t(lo[0]), int16_t(lo[1]), int16_t(lo[0]),
                             int16_t(lo[1]), int16_t(lo[0]), int16_t(lo[1]));
  __m128i h = _mm_setr_epi16(int16_t(hi[0]), int16_t(hi[1]), int16_t(hi[0]), int16_t(hi[1]), int16_t(hi[0]),
                             int16_t(hi[1]), int16_t(hi[0]), int16_t(hi[1]));
  unsigned long i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(points + 2 * i));
    l = _mm_min_epi16(l, v);
    h = _mm_max_epi16(h, v);
  }
  int16_t ls[8], hs[8];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(ls), l);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(hs), h);
  // Stored lane j held coordinate j % 2; the seeds were the old bounds, so folding them in again
  // changes nothing.
  for (int j = 0; j < 8; ++j) lo[j % 2] = std::min<int>(lo[j % 2], ls[j]), hi[j % 2] = std::max<int>(hi[j % 2], hs[j]);
  return i;
}
#endif

void GridBox::grow(const int16_t* points, unsigned long n, bool vectors) {
  unsigned long i = 0;
#if QOB_SSE2
  // For n = 7 the vector pass covers points 0 to 3 and the loop below 4 to 6; without SSE2, or
  // with vectors false, the loop covers all.
  if (vectors) i = grow_in_vectors(lo, hi, points, n);
#else
  (void)vectors;
#endif
  for (; i < n; ++i)
    for (int k = 0; k < 2; ++k) lo[k] = std::min<int>(lo[k], points[2 * i + k]), hi[k] = std::max<int>(hi[k], points[2 * i + k]);
}

PointBox GridBox::model_box() const {
  PointBox box;
  // Empty when the x range is inverted (y is grown alongside it); the PointBox then stays at its
  // start, as PointBox::grow over no points would leave it.
  if (lo[0] > hi[0]) return box;
  box.lo[0] = grid_coordinate(lo[0]), box.lo[1] = grid_coordinate(lo[1]), box.lo[2] = 0.0f;
  box.hi[0] = grid_coordinate(hi[0]), box.hi[1] = grid_coordinate(hi[1]), box.hi[2] = 0.0f;
  return box;
}

GEOMPolyline::~GEOMPolyline() {
  // Each pointer owns its own block; whichever a constructor does not set stays null and is
  // skipped.
  if (points != nullptr) give_store_block(points);
  if (grid != nullptr) give_store_block(grid);
  if (colours != nullptr) give_store_block(colours);
}

void GEOMPolyline::draw(const DrawAttributes* a, const RepaintAttributes* repaint) {
  XGLContext* gl = XGLContext::current_context;
  gl->enable_lighting(false);
  set_line_attributes(a);
  // Per-point colours are used only on ordinary repaints; other repaints take the palette line
  // colour and the plain strip. Only the float constructor sets colours, so the points are floats
  // here.
  if (colours != nullptr && repaint->ordinary()) {
    gl->set_shade_model(GL_SMOOTH);
    glBegin(GL_LINE_STRIP);
    for (uint32_t i = 0; i < number_of_points; ++i) {
      glColor3fv(colours + 3 * i);
      glVertex3fv(points + 3 * i);
    }
    glEnd();
    // GL's colour is now the last vertex's.
    if (number_of_points > 0) gl->set_gl_color(colours + 3 * (number_of_points - 1));
  } else {
    set_index_color(a->get_line_color(), repaint);
    draw_select();
  }
  // The hidden-line pass draws the line again only where it lies behind what the depth buffer
  // holds, stippled in the hidden-line colour, then turns stippling off and sets the depth test
  // back to GL_LESS.
  if (a->get_hidden_line_mode()) {
    glDepthFunc(GL_GREATER);
    set_index_color(a->get_hidden_line_color(), repaint);
    gl->set_line_stipple_pattern(a->get_hidden_line_value() % 10);
    gl->enable_line_stippling(true);
    draw_select();
    gl->enable_line_stippling(false);
    glDepthFunc(GL_LESS);
  }
}

void GEOMPolyline::draw_select() const {
  // Grid points must be scaled to model units before GL sees them, so they go through float
  // blocks.
  if (format == Format::grid) {
    draw_grid_strip();
    return;
  }
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, points);
  glDrawArrays(GL_LINE_STRIP, 0, GLsizei(number_of_points));
  glDisableClientState(GL_VERTEX_ARRAY);
}

// GL is given the same floats a float poly-line holds, a block at a time, each
// block's strip starting at the last one's end point; a stippled strip longer
// than a block goes whole, since the stipple pattern starts again with a strip.
void GEOMPolyline::draw_grid_strip() const {
  constexpr uint32_t BLOCK = 4096;
  // One static block serves every grid poly-line: 4096 points of three floats, refilled on each
  // draw.
  static float block[3 * BLOCK];
  if (number_of_points > BLOCK && glIsEnabled(GL_LINE_STIPPLE)) {
    glBegin(GL_LINE_STRIP);
    for (uint32_t i = 0; i < number_of_points; ++i) {
      const vector_type p = vertex(i);
      glVertex3f(p.x, p.y, p.z);
    }
    glEnd();
    return;
  }
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, block);
  for (uint32_t first = 0;;) {
    const uint32_t n = std::min(BLOCK, number_of_points - first);
    for (uint32_t i = 0; i < n; ++i) {
      const int16_t* g = grid + 2 * (first + i);
      block[3 * i] = grid_coordinate(g[0]), block[3 * i + 1] = grid_coordinate(g[1]), block[3 * i + 2] = 0.0f;
    }
    glDrawArrays(GL_LINE_STRIP, 0, GLsizei(n));
    if (first + n >= number_of_points) break;
    // Steps back one point so the next block starts at this one's end and the strips join: 10000
    // points draw as 0-4095, 4095-8190 and 8190-9999. With no points n is 0 and the loop ends
    // after one empty draw.
    first += n - 1;
  }
  glDisableClientState(GL_VERTEX_ARRAY);
}

// Projects each vertex once, keeping the previous projection in a, and for each segment finds the
// nearest screen point by the clamped projection parameter t. Only distances strictly below
// radius_squared count, a later segment replaces an earlier one only when strictly nearer, and a
// line of fewer than two points never hits.
bool GEOMPolyline::nt_select(const float* point, float radius_squared, bool mirrored, GEOMSelect_info* info) {
  bool found = false;
  float best = radius_squared, best_t = 0;
  uint32_t best_i = 0;
  float a[2], b[2];
  if (number_of_points > 0) {
    const vector_type p = vertex(0);
    project_to_screen(&p.x, mirrored, b);
  }
  for (uint32_t i = 1; i < number_of_points; ++i) {
    a[0] = b[0], a[1] = b[1];
    const vector_type p = vertex(i);
    project_to_screen(&p.x, mirrored, b);
    float d[2] = {b[0] - a[0], b[1] - a[1]};
    float l = d[0] * d[0] + d[1] * d[1];
    // A segment whose squared screen length is at most 1e-8 is measured from its first point.
    float t = l <= 1e-8f ? 0 : ((point[0] - a[0]) * d[0] + (point[1] - a[1]) * d[1]) / l;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    float q[2] = {a[0] + t * d[0], a[1] + t * d[1]};
    float d2 = screen_distance_squared(point, q);
    if (d2 < best) best = d2, best_t = t, best_i = i - 1, found = true;
  }
  if (!found) return false;
  *info = GEOMSelect_info{};
  // a and b are the segment's vertices and u its parameter from a; the model hit applies the same
  // t to the model end points.
  info->a = best_i, info->b = best_i + 1, info->c = NO_VERTEX;
  info->u = best_t;
  const vector_type va = vertex(best_i), vb = vertex(best_i + 1);
  const float *pa = &va.x, *pb = &vb.x;
  for (int k = 0; k < 3; ++k) info->hit[k] = pa[k] + best_t * (pb[k] - pa[k]);
  info->distance = std::sqrt(best);
  info->number_of_points = 1;
  // point refers to the hit stored inside the result itself.
  info->point = info->hit;
  return true;
}

void GEOMPolyline::write_ldf(write_df* out, const DrawAttributes* a, unsigned char, float) const {
  // A poly-line with colours writes no record.
  if (colours != nullptr) return;
  out->begin(DF_POLYLINE);
  // The count is of floats, three per point; grid points are written as their model-unit floats,
  // so both formats give the same record, and the stipple field is 0 when stippling is off.
  out->put_int(int32_t(3 * number_of_points));
  for (uint32_t i = 0; i < number_of_points; ++i) {
    const vector_type p = vertex(i);
    out->put_float(p.x), out->put_float(p.y), out->put_float(p.z);
  }
  out->put_int(a->get_line_color());
  out->put_int(a->get_line_width());
  out->put_int(a->get_line_stipple() ? a->get_line_stipple_pattern() : 0);
  out->end();
}
