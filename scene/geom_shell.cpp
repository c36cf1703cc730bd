/*
 * Draws, hit-tests and saves a shell of triangle strips: points, optional normals, per-point
 * colours, texture coordinates and an index list, all store blocks it owns and gives back. The
 * index list holds the strip count, then for each strip its length and its point indices; a list
 * that is exactly the one strip through every point in order is freed and kept as null, and
 * for_each_strip then hands out IdentityStrip so drawing uses glDrawArrays. draw sets polygon
 * mode, shading and line smoothing and chooses among per-point colours, highlight, multi-pass lit
 * shading and a plain override. Hit testing looks first for a triangle under the point, then for
 * the nearest edge. check_index_array validates a list through IndexArrayCheck, which can be fed
 * in pieces before finish is asked.
 */
#include "scene/geom_shell.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "base/checked_mm.h"
#include "gl/gl_context.h"
#include "scene/display_file.h"
#include "scene/display_options.h"
#include "scene/draw_attributes.h"
#include "scene/draw_geometry.h"
#include "scene/environment.h"
#include "scene/geom_polygon_list.h"
#include "scene/materials.h"
#include "scene/repaint_attributes.h"
#include "scene/store_blocks.h"
#include "scene/transformation.h"
#include "view/transforms.h"
#include "view/views.h"

// When set, each shell drawn transparent is handed to this list; while it is null transparent
// drawing does nothing.
GEOMPolygonList* GEOMShell::polygon_list = nullptr;

namespace {

// The point indices of the one strip through every point in order.
struct IdentityStrip {
  // Strip element i is point i, so code that indexes a strip works on both kinds.
  uint32_t operator[](uint32_t i) const { return i; }
};

// for_each_strip picks the overload by strip type: an index pointer draws through glDrawElements,
// the identity strip through glDrawArrays; both read the vertex array the caller has bound.
void draw_strip(const uint32_t* s, uint32_t count) {
  glDrawElements(GL_TRIANGLE_STRIP, GLsizei(count), GL_UNSIGNED_INT, s);
}
void draw_strip(IdentityStrip, uint32_t count) { glDrawArrays(GL_TRIANGLE_STRIP, 0, GLsizei(count)); }

// Whether a list is the one strip through n points in order.
bool identity_list(const uint32_t* list, unsigned long length, unsigned long n_points) {
  // The one strip through n points takes n + 2 words: the strip count, the strip's length and the
  // n indices, so any other length cannot match.
  if (length != n_points + 2) return false;
  for (unsigned long k = 0; k < length; ++k)
    if (list[k] != identity_strip_element(k, n_points)) return false;
  return true;
}

float cross_2d(const float a[2], const float b[2]) { return a[0] * b[1] - a[1] * b[0]; }

// P - a = u (b - a) + v (c - a); inside when u, v >= 0 and u + v <= 1.
bool within_triangle(const float p[2], const float a[2], const float b[2], const float c[2], float* u, float* v) {
  // Solves for u and v by Cramer's rule with 2-D cross products: for a = (0,0), b = (1,0), c =
  // (0,1) and p = (0.25,0.25), det is 1 and u = v = 0.25, inside.
  float ab[2] = {b[0] - a[0], b[1] - a[1]}, ac[2] = {c[0] - a[0], c[1] - a[1]}, ap[2] = {p[0] - a[0], p[1] - a[1]};
  float det = cross_2d(ab, ac);
  // A degenerate or NaN determinant counts as outside and leaves u and v unset.
  if (!(std::fabs(det) > 1e-8f)) return false;
  *u = cross_2d(ap, ac) / det;
  *v = cross_2d(ab, ap) / det;
  return *u >= 0 && *v >= 0 && *u + *v <= 1;
}

// Projection parameter of p on the edge from a to b, clamped to 0..1.
float ratio(const float p[2], const float a[2], const float b[2]) {
  float d[2] = {b[0] - a[0], b[1] - a[1]};
  float l = d[0] * d[0] + d[1] * d[1];
  // A zero-length edge gives parameter 0, its start point.
  if (l <= 1e-8f) return 0;
  float t = ((p[0] - a[0]) * d[0] + (p[1] - a[1]) * d[1]) / l;
  return t < 0 ? 0 : (t > 1 ? 1 : t);
}

// Squared distance of p to the triangle's edges, with u, v of the nearest point.
float dist_triang(const float p[2], const float a[2], const float b[2], const float c[2], float* u, float* v) {
  auto along = [&](const float s[2], const float e[2], float t, float* d2) {
    float q[2] = {s[0] + t * (e[0] - s[0]), s[1] + t * (e[1] - s[1])};
    *d2 = screen_distance_squared(p, q);
  };
  // u and v stay in the triangle's frame p = a + u (b - a) + v (c - a): on ab the point is (t1,
  // 0), on ac (0, t2), and on bc b + t3 (c - b) = a + (1 - t3)(b - a) + t3 (c - a). Ties go to ab,
  // then to ac.
  float t1 = ratio(p, a, b), t2 = ratio(p, a, c), t3 = ratio(p, b, c), d1, d2, d3;
  along(a, b, t1, &d1);
  along(a, c, t2, &d2);
  along(b, c, t3, &d3);
  if (d1 <= d2 && d1 <= d3) {
    *u = t1, *v = 0;
    return d1;
  }
  if (d2 <= d3) {
    *u = 0, *v = t2;
    return d2;
  }
  *u = 1 - t3, *v = t3;
  return d3;
}

}  // namespace

// A strip's triangles alternate in winding, so flipping one factor on odd triangles keeps every
// normal on the same side of the surface; the normal is (sign (p - c)) x (pp - p), normalised.
void compute_flat_normal(const vector_type& pp, const vector_type& p, const vector_type& c, bool odd, float out[3]) {
  float sign = odd ? -1.0f : 1.0f;  // (current - previous) on odd triangles
  float a[3] = {sign * (p.x - c.x), sign * (p.y - c.y), sign * (p.z - c.z)};
  float b[3] = {pp.x - p.x, pp.y - p.y, pp.z - p.z};
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
  float l = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
  // A degenerate triangle leaves the zero vector as it is.
  if (l > 0)
    for (int k = 0; k < 3; ++k) out[k] /= l;
}

// indices starts null so replace_indices frees nothing, and it runs before arrays_changed because
// it may rewrite number_of_indices, which the triangle count reads.
GEOMShell::GEOMShell(unsigned long n_points, vector_type* p, const ShellNormals& n, float* c, unsigned long n_indices,
                     uint32_t* list, float* t, const PointBox* box)
    : points(p),
      normals(n),
      colours(c),
      indices(nullptr),
      texture_coordinates(t),
      number_of_points(uint32_t(n_points)),
      number_of_indices(uint32_t(n_indices)),
      number_of_triangles(0),
      wrap{GL_REPEAT, GL_REPEAT} {
  replace_indices(list);
  arrays_changed(box);
}

void GEOMShell::replace_indices(uint32_t* list) {
  // number_of_indices is taken as the new list's length; it is rewritten only where the list ends
  // up null.
  if (indices != nullptr) give_store_block(indices);
  indices = list;
  // An identity list is freed at once and drawn as IdentityStrip.
  if (list != nullptr && identity_list(list, number_of_indices, number_of_points)) {
    give_store_block(list);
    indices = nullptr;
  }
  // A null list stands for the identity strip, so its word count n + 2 is kept for the triangle
  // count and for writing.
  if (indices == nullptr) number_of_indices = number_of_points + 2;
}

void GEOMShell::replace_normals(const ShellNormals& replacement) {
  if (normals.list != nullptr) give_store_block(normals.list);
  normals = replacement;
}

void GEOMShell::begin_normals() const {
  // The normal array is of shorts, which GL scales linearly rather than to unit length, hence
  // GL_NORMALIZE; without a list the normal of point 0 serves every vertex. Pair with end_normals.
  glEnable(GL_NORMALIZE);
  if (normals.list != nullptr) {
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_SHORT, 0, normals.list);
  } else {
    float n[3];
    normal_at(0, n);
    glNormal3fv(n);
  }
}

void GEOMShell::end_normals() const {
  if (normals.list != nullptr) glDisableClientState(GL_NORMAL_ARRAY);
  glDisable(GL_NORMALIZE);
}

template <typename F>
void GEOMShell::for_each_strip(F f) const {
  // The identity strip spans number_of_points vertices, not number_of_indices.
  if (indices == nullptr) return f(IdentityStrip{}, number_of_points);
  const uint32_t* list = indices;
  const uint32_t n = number_of_indices;
  // p is the position of each strip's length word and the next one follows its indices; the
  // leading strip count is not consulted. For {2, 3, 0,1,2, 4, 1,2,3,4} p is 1, then 5, then 10,
  // the end.
  for (uint32_t p = 1; p < n; p += list[p] + 1) {
    if (uint64_t(p) + list[p] >= n) return;  // a strip past the end is not drawn
    f(list + p + 1, list[p]);
  }
}

void GEOMShell::arrays_changed(const PointBox* box) {
  // Each strip of length L yields L - 2 triangles and takes L + 1 words, so n = 1 + the sum of L +
  // strips and the triangles number n - 3 strips - 1: the list above gives 10 - 6 - 1 = 3. A list
  // too short for its count gives 0.
  uint64_t n = number_of_indices, strips = n > 0 ? index_at(0) : 0;
  number_of_triangles = n > 0 && n >= 3 * strips + 1 ? uint32_t(n - 3 * strips - 1) : 0;
  // A box from the writer spares a pass over the points.
  if (box != nullptr)
    set_bounding_box(*box);
  else
    set_bounding_box(number_of_points, points);
}

GEOMShell::~GEOMShell() {
  for (void* block : {static_cast<void*>(points), static_cast<void*>(normals.list), static_cast<void*>(colours),
                      static_cast<void*>(indices), static_cast<void*>(texture_coordinates)})
    if (block != nullptr) give_store_block(block);
}

void GEOMShell::set_texture_parameters(const int* w, const float* translate, const float* s, float rotate) {
  wrap[0] = w[0], wrap[1] = w[1];
  translation[0] = translate[0], translation[1] = translate[1];
  scale[0] = s[0], scale[1] = s[1];
  rotation = rotate;
}

void GEOMShell::draw_strips() const {
  // A generic lambda, so each strip type reaches its own draw_strip overload.
  for_each_strip([](auto s, uint32_t count) { draw_strip(s, count); });
}

void GEOMShell::draw_flat_shaded() const {
  // Immediate mode, so each vertex can take a computed normal, with its texture coordinates when
  // there are any.
  for_each_strip([&](auto s, uint32_t count) {
    glBegin(GL_TRIANGLE_STRIP);
    for (uint32_t i = 0; i < count; ++i) {
      // A triangle's normal is set with its third vertex, whose lighting GL uses for the triangle
      // under flat shading; the first two vertices of a strip take whatever normal is current.
      if (i >= 2) {
        float n[3];
        compute_flat_normal(points[s[i - 2]], points[s[i - 1]], points[s[i]], (i - 2) % 2 == 1, n);
        glNormal3fv(n);
      }
      if (texture_coordinates != nullptr) glTexCoord2fv(texture_coordinates + 2 * s[i]);
      glVertex3fv(&points[s[i]].x);
    }
    glEnd();
  });
}

void GEOMShell::draw(const DrawAttributes* a, const RepaintAttributes* repaint) {
  XGLContext* gl = XGLContext::current_context;
  const DisplayOptions* options = get_display_options();
  gl->set_polygon_mode(a->get_polygon_mode());
  gl->set_shade_model(a->get_shade_model());
  if (a->get_polygon_offset()) gl->enable_polygon_offset(true);
  bool smooth_lines = false;
  // Anti-aliased lines need blending, so they are used only in RGBA mode and on ordinary repaints;
  // both are turned off again after drawing.
  if (a->get_polygon_mode() == GL_LINE) {
    set_line_attributes(a);
    if (options->get_line_anti_alias() && !gl->get_color_index_mode() && repaint->ordinary()) {
      smooth_lines = true;
      gl->enable_line_anti_alias(true);
      gl->enable_blending(true);
      gl->set_blend_func(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
  }
  // Every path below draws from this one vertex array, so it stays enabled across them.
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, points);
  const HighlightOptions* highlight = repaint->highlight_options;
  // Precedence: per-point colours on ordinary repaints, then an active highlight, then lighting
  // only for ordinary repaints with shaded facets and no hidden-line display, and otherwise the
  // override drawing.
  if (colours != nullptr && repaint->ordinary())
    draw_colored(repaint);
  else if (highlight != nullptr && highlight->get_on())
    draw_highlighted(repaint);
  else if (repaint->ordinary() && a->get_shaded_facets() && !options->get_display_hidden_line())
    draw_lit(a, repaint);
  else
    draw_override(a, repaint);
  glDisableClientState(GL_VERTEX_ARRAY);
  if (smooth_lines) {
    gl->enable_line_anti_alias(false);
    gl->enable_blending(false);
  }
}

void GEOMShell::draw_colored(const RepaintAttributes*) {
  XGLContext* gl = XGLContext::current_context;
  gl->enable_lighting(false);
  gl->enable_polygon_offset(true);
  // The coloured strips are offset by (-2, -3); the offset is set back to (2, 1) at the end.
  gl->set_polygon_offset(-2, -3);
  gl->set_shade_model(GL_SMOOTH);
  glEnableClientState(GL_COLOR_ARRAY);
  glColorPointer(3, GL_FLOAT, 0, colours);
  draw_strips();
  glDisableClientState(GL_COLOR_ARRAY);
  // The colour array leaves GL's current colour at the last vertex drawn.
  if (number_of_indices > 1) {
    const float* last = colours + 3 * index_at(number_of_indices - 1);
    glColor3fv(last);
    gl->set_gl_color(last);
  }
  gl->set_polygon_offset(2, 1);
}

void GEOMShell::draw_highlighted(const RepaintAttributes* repaint) {
  XGLContext* gl = XGLContext::current_context;
  HighlightOptions* highlight = repaint->highlight_options;
  gl->enable_lighting(false);
  // Highlight mode 2 draws with 1-D texturing, turned on only around the strips.
  if (highlight->get_mode() == 2) glEnable(GL_TEXTURE_1D);
  for_each_strip([&](auto s, uint32_t count) {
    glBegin(GL_TRIANGLE_STRIP);
    // flat restarts at zero for each strip, so without normals the first two vertices of a strip
    // carry a zero normal.
    float flat[3] = {0, 0, 0};
    for (uint32_t i = 0; i < count; ++i) {
      float stored[3];
      const float* n = normals.present ? stored : flat;
      if (normals.present) normal_at(s[i], stored);
      // Without normals each vertex from the third takes its triangle's normal.
      if (!normals.present && i >= 2)
        compute_flat_normal(points[s[i - 2]], points[s[i - 1]], points[s[i]], (i - 2) % 2 == 1, flat);
      // The normal's y is negated in mirrored views before it picks the highlight colour.
      highlight->apply_highlight_color(n[0], repaint->mirrored ? -n[1] : n[1], n[2]);
      glVertex3fv(&points[s[i]].x);
    }
    glEnd();
  });
  if (highlight->get_mode() == 2) glDisable(GL_TEXTURE_1D);
}

void GEOMShell::draw_lit(const DrawAttributes* a, const RepaintAttributes* repaint) {
  XGLContext* gl = XGLContext::current_context;
  const DisplayOptions* options = get_display_options();
  gl->enable_lighting(true);
  uint16_t material = a->get_material_index();
  // Texturing needs texture coordinates, the option, and an existing material with a texture.
  bool textured = texture_coordinates != nullptr && options->get_enable_textures() && material_exists(material) &&
                  material_has_texture(material);
  gl->enable_texture_lighting(textured || (options->get_enable_reflection() && material_exists(material) &&
                                           material_is_reflective(material)));
  a->apply_material();
  // Fast level of detail draws only the points, with normals when there are any, and skips every
  // pass.
  if (a->get_fast_lod() && options->get_fast_lod()) {
    if (normals.present) begin_normals();
    glDrawArrays(GL_POINTS, 0, GLsizei(number_of_points));
    if (normals.present) end_normals();
    return;
  }
  // With a polygon offset the base offsets turn negative: (-2, -4) with self shadows, else (-2,
  // -1); without one, (2, 4) or (2, 1).
  int s = a->get_polygon_offset() ? -1 : 1;
  gl->set_polygon_offset(2 * s, options->get_self_shadows() ? 4 * s : s);
  // The passes (set_shading_modes): the texture, a separate specular pass
  // before GL 1.2, and the reflection; reflection modes need normals.
  bool reflective = normals.present && options->get_enable_reflection() && material_exists(material) &&
                    material_is_reflective(material);
  // Reflection type 3 takes sphere mapping (mode 3), type 1 with cube maps the cube map (mode 2),
  // and anything else the per-vertex panorama (mode 1).
  int reflection_mode = options->get_reflection_type() == 3
                            ? 3
                            : (cube_maps_available() && options->get_reflection_type() == 1 ? 2 : 1);
  // A textured, reflective material before GL 1.2, with cube maps and type 1, gives passes 4, 0
  // and 2; a plain material gives the single pass 0.
  int passes[3], n = 0;
  if (textured) {
    passes[n++] = 4;
    if (!gl_version_at_least(1, 2)) passes[n++] = 0;
    if (reflective) passes[n++] = reflection_mode;
  } else {
    passes[n++] = reflective ? reflection_mode : 0;
  }
  if (n > 1) gl->enable_polygon_offset(true);
  for (int k = 0; k < n; ++k) {
    if (k == 0) {
      draw_normal_shaded(passes[k], a, repaint);
      continue;
    }
    // The extra passes blend over the first at equal depth.
    glDepthFunc(GL_LEQUAL);
    gl->enable_blending(true);
    // The specular pass adds onto the base colour; a reflection pass blends over it by alpha.
    if (passes[k] == 0) {
      gl->set_blend_func(GL_SRC_ALPHA, GL_ONE);
      setup_specular_pass(material);
      gl->set_polygon_offset(2, -2);
    } else {
      gl->set_blend_func(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      setup_reflection_pass(material);
      gl->set_polygon_offset(2, -3);
    }
    // Depth writes stay off during an extra pass; depth test, blending, offset and depth writes
    // are set back after it, ready for the next.
    glDepthMask(GL_FALSE);
    draw_normal_shaded(passes[k], a, repaint);
    gl->enable_blending(false);
    glDepthFunc(GL_LESS);
    gl->set_polygon_offset(2, 1);
    glDepthMask(GL_TRUE);
  }
}

void GEOMShell::draw_normal_shaded(int mode, const DrawAttributes* a, const RepaintAttributes* repaint) {
  // Smooth shading needs stored normals; otherwise each triangle gets its computed flat normal.
  bool smooth = a->get_shade_model() == GL_SMOOTH && normals.present;
  auto with_normals = [&](auto draw) {
    begin_normals();
    draw();
    end_normals();
  };
  // Modes 1 to 3 draw the reflection and return, and draw_lit asks for them only when normals are
  // present; mode 4 sets up the texture and, like mode 0, goes on to the shaded strips below.
  switch (mode) {
    case 1:
      draw_processor_reflection(repaint);
      return;
    case 2:
      // For the cube map GL generates s, t and r from the eye-space normals.
      glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP);
      glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP);
      glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP);
      for (GLenum g : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R}) glEnable(g);
      glEnable(GL_TEXTURE_CUBE_MAP);
      with_normals([&] { draw_strips(); });
      glDisable(GL_TEXTURE_CUBE_MAP);
      for (GLenum g : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R}) glDisable(g);
      return;
    case 3:
      // Sphere mapping needs only s and t, on a 2-D texture.
      glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
      glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
      glEnable(GL_TEXTURE_GEN_S);
      glEnable(GL_TEXTURE_GEN_T);
      glEnable(GL_TEXTURE_2D);
      with_normals([&] { draw_strips(); });
      glDisable(GL_TEXTURE_2D);
      glDisable(GL_TEXTURE_GEN_S);
      glDisable(GL_TEXTURE_GEN_T);
      return;
    case 4:
      begin_texture_pass();
      break;
    default:
      break;
  }
  if (smooth)
    with_normals([&] { draw_strips(); });
  else
    draw_flat_shaded();
  if (mode == 4) end_texture_pass();
}

// Texture coordinates of the panorama from each vertex's reflected eye ray;
// k unwraps the azimuth where a strip crosses the -x half-plane.
void GEOMShell::draw_processor_reflection(const RepaintAttributes* repaint) const {
  const view_type* view = get_view_pointer();
  const reflection_frame* f = get_reflection_data();
  // The reflection frame is applied unless its diagonal is all ones.
  bool rotated = !(f->x[0] == 1 && f->y[1] == 1 && f->z[2] == 1);
  const Transformation* model = transformation_enabled() ? get_transformation() : nullptr;
  // A model transformation without a valid inverse is ignored and points and normals are used as
  // stored.
  if (model != nullptr && !model->is_inverse_valid()) model = nullptr;
  const double pi = 3.14159265358979323846;
  // The azimuth wraps around; the poles are the panorama's first and last rows.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_NORMALIZE);
  for_each_strip([&](auto s, uint32_t count) {
    glBegin(GL_TRIANGLE_STRIP);
    // k is the azimuth's whole-turn offset, carried along the strip; previous_y is the last ray's
    // y.
    double k = 0, previous_y = 0;
    for (uint32_t i = 0; i < count; ++i) {
      const vector_type& p = points[s[i]];
      float nv[3];
      normal_at(s[i], nv);
      // Point and normal where the model transformation puts them, then mirrored.
      double w[3] = {p.x, p.y, p.z}, n[3] = {nv[0], nv[1], nv[2]};
      if (model != nullptr) {
        double q[3];
        model->transform_point(w, q);
        for (int c = 0; c < 3; ++c) w[c] = q[c];
        model->transform_normal(n, q);
        double l = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
        if (l > 0)
          for (int c = 0; c < 3; ++c) n[c] = q[c] / l;
      }
      double sign = repaint->mirrored ? -1 : 1;
      w[1] *= sign, n[1] *= sign;
      double e[3] = {view->direction[0], view->direction[1], view->direction[2]};
      // In perspective the eye ray runs from the point to the eye, normalised; otherwise every
      // vertex uses the view direction.
      if (view->perspective) {
        double d[3] = {view->eye[0] - w[0], view->eye[1] - w[1], view->eye[2] - w[2]};
        double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (l > 0)
          for (int c = 0; c < 3; ++c) e[c] = d[c] / l;
      }
      double en = e[0] * n[0] + e[1] * n[1] + e[2] * n[2];
      // Reflects e in the plane normal to n: r = e - 2 (e.n) n.
      double r[3] = {e[0] - 2 * en * n[0], e[1] - 2 * en * n[1], e[2] - 2 * en * n[2]};
      if (rotated) {
        double q[3] = {f->x[0] * r[0] + f->x[1] * r[1] + f->x[2] * r[2], f->y[0] * r[0] + f->y[1] * r[1] + f->y[2] * r[2],
                       f->z[0] * r[0] + f->z[1] * r[1] + f->z[2] * r[2]};
        for (int c = 0; c < 3; ++c) r[c] = q[c];
      }
      // Crossing the -x half-plane flips atan2 between about -pi and pi, one whole texture width:
      // y going from -0.1 to 0.1 with x < 0 moves s from about 0 to about 1, and k -= 1 brings it
      // back near 0 so the triangle does not span the whole panorama.
      if (i > 0 && previous_y != 0 && r[0] < 0) {
        if (previous_y < 0 && r[1] > 0) k -= 1;
        if (previous_y > 0 && r[1] < 0) k += 1;
      }
      previous_y = r[1];
      // s = (atan2 + pi) / 2pi runs 0 to 1 round the azimuth, plus k; t is 0 at r_z = 1 and 1 at
      // r_z = -1.
      glTexCoord2d((std::atan2(r[1], r[0]) + pi) / pi * 0.5 + k, (1 - r[2]) * 0.5);
      // GL gets the stored normal and point; the transformed ones only feed the texture
      // coordinates.
      glNormal3fv(nv);
      glVertex3f(p.x, p.y, p.z);
    }
    glEnd();
  });
  glDisable(GL_NORMALIZE);
  glDisable(GL_TEXTURE_2D);
}

// Pushes the texture matrix and leaves GL_TEXTURE current until end_texture_pass pops it and
// returns to modelview, so the two must bracket the textured draw. In GL's order the coordinates
// are scaled, then rotated about z in degrees, then translated.
void GEOMShell::begin_texture_pass() {
  XGLContext* gl = XGLContext::current_context;
  gl->set_matrix_mode(GL_TEXTURE);
  gl->push_matrix();
  glLoadIdentity();
  if (translation[0] != 0 || translation[1] != 0) glTranslatef(translation[0], translation[1], 0);
  if (rotation != 0) glRotatef(rotation, 0, 0, 1);
  if (scale[0] != 1 || scale[1] != 1) glScalef(scale[0], scale[1], 1);
  gl->set_texture2d_wrap(wrap[0], wrap[1]);
  glEnable(GL_TEXTURE_2D);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexCoordPointer(2, GL_FLOAT, 0, texture_coordinates);
}

void GEOMShell::end_texture_pass() {
  XGLContext* gl = XGLContext::current_context;
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisable(GL_TEXTURE_2D);
  gl->pop_matrix();
  gl->set_matrix_mode(GL_MODELVIEW);
}

void GEOMShell::draw_override(const DrawAttributes* a, const RepaintAttributes* repaint) {
  XGLContext* gl = XGLContext::current_context;
  const DisplayOptions* options = get_display_options();
  gl->enable_lighting(false);
  bool hidden_line = options->get_display_hidden_line();
  // Filled shells, and every shell under hidden-line display, are first drawn filled; hidden-line
  // display fills in palette index 0.
  if (a->get_polygon_mode() == GL_FILL || hidden_line) {
    gl->set_polygon_mode(GL_FILL);
    if (hidden_line) set_index_color(0, repaint);
    draw_strips();
  }
  // Filled mode ends here; line and point modes draw the strips again over the fill.
  if (a->get_polygon_mode() == GL_FILL) return;
  bool normals_begun = false;
  if (repaint->ordinary()) {
    // Lines are lit with the material only on ordinary repaints with shaded facets and stored
    // normals; otherwise they take the palette line colour.
    if (!a->get_shaded_facets() || !normals.present) {
      set_index_color(a->get_line_color(), repaint);
    } else {
      normals_begun = true;
      begin_normals();
      gl->enable_lighting(true);
      a->apply_material();
    }
  }
  // Sets the attribute's mode again, since the fill above may have changed it.
  gl->set_polygon_mode(a->get_polygon_mode());
  draw_strips();
  if (normals_begun) end_normals();
}

void GEOMShell::draw_select() const {
  // Draws filled triangles from its own vertex array binding, apart from draw's state.
  XGLContext::current_context->set_polygon_mode(GL_FILL);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, points);
  draw_strips();
  glDisableClientState(GL_VERTEX_ARRAY);
}

void GEOMShell::draw_transparent(const DrawAttributes* a, const RepaintAttributes* repaint) {
  // The shell goes to the shared list with its mirror flag and attributes.
  if (polygon_list != nullptr) polygon_list->add(this, repaint->mirrored, a);
}

float GEOMShell::get_depth(bool mirrored) const {
  Vector v;
  // View-space z of the box centre, with y negated in mirrored views.
  map_model_view(get_view_pointer(), Point(centre[0], mirrored ? -centre[1] : centre[1], centre[2]),
                 get_view_pointer()->perspective, &v);
  return v.z();
}

// Pass 0 takes the first triangle whose screen projection contains the point, at distance 0, and
// every later strip returns at once; pass 1 runs only when none did and keeps the triangle edge
// nearest the point, strictly below radius_squared. a is each triangle's newest vertex, b and c
// the two before, and u, v weight b - a and c - a.
bool GEOMShell::nt_select(const float* point, float radius_squared, bool mirrored, GEOMSelect_info* info) {
  struct {
    uint32_t a, b, c;
    float u, v, d2;
    bool found;
  } best{0, 0, 0, 0, 0, radius_squared, false};
  auto screen = [&](uint32_t i, float out[2]) { project_to_screen(&points[i].x, mirrored, out); };
  // First pass: a triangle under the point; second: the nearest edge.
  for (int pass = 0; pass < 2 && !(pass == 1 && best.found && best.d2 == 0); ++pass) {
    for_each_strip([&](auto s, uint32_t count) {
      if (best.found && best.d2 == 0) return;
      for (uint32_t i = 2; i < count; ++i) {
        float a[2], b[2], c[2], u, v;
        screen(s[i], a), screen(s[i - 1], b), screen(s[i - 2], c);
        if (pass == 0) {
          if (within_triangle(point, a, b, c, &u, &v)) {
            best = {s[i], s[i - 1], s[i - 2], u, v, 0, true};
            return;
          }
        } else {
          float d2 = dist_triang(point, a, b, c, &u, &v);
          if (d2 < best.d2) best = {s[i], s[i - 1], s[i - 2], u, v, d2, true};
        }
      }
    });
    if (best.found && best.d2 == 0) break;
  }
  if (!best.found) return false;
  *info = GEOMSelect_info{};
  info->a = best.a, info->b = best.b, info->c = best.c;
  info->u = best.u, info->v = best.v;
  const vector_type &pa = points[best.a], &pb = points[best.b], &pc = points[best.c];
  // The hit interpolates the model points with the screen u and v: at u = v = 0.25 it is a + 0.25
  // (b - a) + 0.25 (c - a).
  info->hit[0] = pa.x + best.u * (pb.x - pa.x) + best.v * (pc.x - pa.x);
  info->hit[1] = pa.y + best.u * (pb.y - pa.y) + best.v * (pc.y - pa.y);
  info->hit[2] = pa.z + best.u * (pb.z - pa.z) + best.v * (pc.z - pa.z);
  info->distance = std::sqrt(best.d2);
  info->number_of_points = 1;
  info->point = info->hit;
  return true;
}

// A coloured facet tree is written through the colour branch too (it has no
// normals), so that a save keeps every facet tree the application sent.
void GEOMShell::write_ldf(write_df* out, const DrawAttributes* a, unsigned char lod, float facet_size) const {
  // Fields in order: material, lod, facet size and points; then normals, an empty array and
  // texture coordinates, or an empty array, colours and an empty array; then the index list and
  // the texture parameters.
  out->begin(DF_GEOMSHELL);
  out->put_int(a->get_material_index());
  out->put_int(lod);
  out->put_float(facet_size);
  out->put_xyz_plus_array(&points[0].x, number_of_points);
  if (colours == nullptr) {
    out->put_normal_array(normals, number_of_points);
    out->put_float_array(nullptr, 0);
    out->put_float_array(texture_coordinates, texture_coordinates != nullptr ? 2 * number_of_points : 0);
  } else {
    out->put_xyz_plus_array(nullptr, 0);
    out->put_float_array(colours, 3 * number_of_points);
    out->put_float_array(nullptr, 0);
  }
  if (indices != nullptr) {
    out->put_uint_array(indices, number_of_indices);
  } else {
    // An identity shell writes its implicit list as codes, generated 1024 at a time: 3000 points
    // give 3002 words, in blocks of 1024, 1024 and 954.
    out->put_int(int32_t(number_of_indices));
    int32_t block[1024];
    for (uint32_t first = 0; first < number_of_indices; first += 1024) {
      uint32_t count = std::min(1024u, number_of_indices - first);
      for (uint32_t k = 0; k < count; ++k) block[k] = int32_t(identity_strip_element(first + k, number_of_points));
      out->put_codes(block, count);
    }
  }
  // Each wrap mode is written as 1 for GL_REPEAT, else 0.
  out->put_int(wrap[0] == GL_REPEAT);
  out->put_int(wrap[1] == GL_REPEAT);
  out->put_float(translation[0]);
  out->put_float(translation[1]);
  out->put_float(scale[0]);
  out->put_float(scale[1]);
  out->put_float(rotation);
  out->end();
}

const char* check_index_array(const uint32_t* list, unsigned long length, unsigned long n_points) {
  // Every point must be used: marked in a scratch bitmap.
  uint64_t* used = static_cast<uint64_t*>(CheckedMalloc(8 * (n_points / 64 + 1)));
  // n_points / 64 + 1 words, one bit per point and never fewer than one word; zeroed since finish
  // counts set bits.
  memset(used, 0, 8 * (n_points / 64 + 1));
  IndexArrayCheck check(length, n_points, used);
  // The whole list goes in as one piece; IndexArrayCheck also accepts it in several.
  check.feed(list, length);
  const char* fault = check.finish();
  // Freed only after finish, which reads the bitmap.
  CheckedFree(used);
  return fault;
}

namespace {

// Marks of points in the used bitmap, the last two words touched kept in
// registers: a strip's indices go to and fro between two rows of points, and
// a read-modify-write of memory per index would wait on the one before.
class UsedMarks {
 public:
  explicit UsedMarks(uint64_t* used) : used_(used) {}
  // Flushes both cached words; marks reach the bitmap only on eviction or here, so it must not be
  // read while a UsedMarks lives. Writing word 0 with no bits changes nothing.
  ~UsedMarks() {
    used_[w0_] |= b0_;
    used_[w1_] |= b1_;
  }
  // Point c is bit c % 64 of word c / 64: c = 130 sets bit 2 of word 2. A word other than the two
  // held pushes the older one, w1_, out to memory; c must be below the bitmap's point count.
  void mark(uint32_t c) {
    uint32_t w = c / 64;
    uint64_t bit = uint64_t(1) << (c % 64);
    if (w == w0_) {
      b0_ |= bit;
    } else if (w == w1_) {
      b1_ |= bit;
    } else {
      used_[w1_] |= b1_;
      w1_ = w0_, b1_ = b0_;
      w0_ = w, b0_ = bit;
    }
  }

 private:
  uint64_t* used_;
  uint32_t w0_ = 0, w1_ = 0;  // word 0 exists in every bitmap; no bits held at first
  uint64_t b0_ = 0, b1_ = 0;
};

}  // namespace

// Within a strip a bad index is reported before a triangle of equal indices.
// A triangle of the strip has equal indices exactly when some index equals
// one of the two before it, the strip being at least 3 long.
bool IndexArrayCheck::take_strip_indices(const uint32_t* s, unsigned long count) {
  // An empty piece changes nothing.
  if (count == 0) return true;
  uint32_t bad = 0, equal = 0;
  // Out-of-range indices are ORed together without branching.
  if (n_points_ <= UINT32_MAX) {  // else every index names a point
    const uint32_t limit = uint32_t(n_points_);
    for (unsigned long k = 0; k < count; ++k) bad |= uint32_t(s[k] >= limit);
  }
  // A bad piece is rejected before anything is marked or the look-back state moves.
  if (bad != 0) return false;
  // The piece's first two look back at the strip's last two before it.
  for (unsigned long k = 0; k < count && k < 2; ++k) {
    // before counts the strip's indices ahead of s[k]; strip_seen_ counts those before the piece,
    // capped at 2, b_ being the last and a_ the one before. A piece starting after five indices
    // compares s[0] with the fifth and fourth, s[1] with s[0] and the fifth.
    unsigned long before = strip_seen_ + k;
    if (before >= 1) equal |= uint32_t(s[k] == (k == 1 ? s[0] : b_));
    if (before >= 2) equal |= uint32_t(s[k] == (k == 1 ? b_ : a_));
  }
  for (unsigned long k = 2; k < count; ++k) equal |= uint32_t(s[k] == s[k - 1]) | uint32_t(s[k] == s[k - 2]);
  UsedMarks marks(used_);
  for (unsigned long k = 0; k < count; ++k) marks.mark(s[k]);
  // When the piece holds one index, the older of the last two is the previous b_.
  a_ = count >= 2 ? s[count - 2] : b_;
  b_ = s[count - 1];
  strip_seen_ = uint32_t(std::min<unsigned long>(strip_seen_ + count, 2));
  // equal_ stays set for the rest of the strip; feed clears it when the next length is read and
  // reports it only at the strip's end.
  equal_ = equal_ || equal != 0;
  return true;
}

// Reads the list as a state machine across pieces: at_ counts words read so far, word 0 is the
// strip count, then each strip's length word and its indices, which may be split between pieces.
// Stops at the first fault or once the last strip is read, leaving later words to finish's length
// check.
void IndexArrayCheck::feed(const uint32_t* part, unsigned long count) {
  unsigned long i = 0;
  while (i < count && fault_ == nullptr && !done_) {
    if (at_ == 0) {  // the number of strips
      strips_left_ = part[i++];
      ++at_;
      done_ = strips_left_ == 0;
    } else if (strip_left_ == 0) {  // a strip's length
      uint32_t l = part[i++];
      // The strip's last index would sit at at_ + l, inside the list: with length 10, a length
      // word at 5 allows at most 4.
      if (uint64_t(at_) + l >= length_) {
        fault_ = "Index array too short";
      } else if (l < 3) {
        fault_ = "Strip length < 3";
      } else {
        strip_left_ = l, strip_seen_ = 0, equal_ = false;
      }
      ++at_;
    } else {
      // A strip's indices are taken as far as this piece reaches; the rest come with the next
      // feed.
      unsigned long m = std::min<unsigned long>(strip_left_, count - i);
      if (!take_strip_indices(part + i, m)) {
        fault_ = "Bad point index";
        return;
      }
      i += m, at_ += m, strip_left_ -= uint32_t(m);
      if (strip_left_ == 0) {
        if (equal_) fault_ = "Triangle contains equal point indices";
        // Where the last complete strip ended, for finish's length check.
        next_strip_ = at_;
        done_ = --strips_left_ == 0;
      }
    }
  }
}

// Reports the fault found while feeding, then unfinished strips, then words after the last strip,
// then unused points; null when none applies.
const char* IndexArrayCheck::finish() const {
  if (fault_ != nullptr) return fault_;
  if (!done_) return "Index array too short";  // strips still due where the list ends
  if (next_strip_ != length_) return "Index array too long";
  // Every index is below n_points, so the set bits number n_points exactly when each point is
  // used.
  unsigned long marked = 0;
  for (unsigned long w = 0; w < n_points_ / 64 + 1; ++w) marked += unsigned(__builtin_popcountll(used_[w]));
  return marked == n_points_ ? nullptr : "Not all points used in index array";
}
