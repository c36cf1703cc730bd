/*
 * Methods of GUI3DPlaneType that edit and draw a symbol built from a right-handed axis triple
 * (x_axis, y_axis, z_axis) standing at reference_point. Drag handlers turn the triple, move
 * reference_point along z, or negate two axes at once. Each handler rebuilds or negates whole axes
 * so that x × y = z still holds afterwards. The drawing methods show the matching feedback at
 * symbol_size: the circle, sphere or line of the drag in progress, and the arrows of the symbol.
 */
#include "view/gui3d_plane_type.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

#include "base/internal_error.h"
#include "gl/gl_context.h"
#include "view/drag_geometry.h"

// Every other type goes to the base class. OWN is built from the plane's current three axes,
// copied into an array for coordinate_system->set.
bool GUI3DPlaneType::set_coordinate_system(uint32_t type, const float* axes, uint32_t mask, const char** message) {
  if (type != CoordinateSystem::OWN) return GUI3DPointType::set_coordinate_system(type, axes, mask, message);
  Vector a[3] = {x_axis, y_axis, z_axis};
  return coordinate_system->set(type, a, mask, message);
}

bool GUI3DPlaneType::set_rotation(float x, float y, float z, uint32_t kind, const char** message) {
  // While a rotation drag runs, the call is refused with false, and no message is set.
  if (rotation_in_progress) return false;
  return set_rotation_data(x, y, z, kind, z_axis, &x_axis, &y_axis, message);
}

// ---- Drags ----

void GUI3DPlaneType::rotate_x_around_z(TekPoint pointer) {
  // x turns in the plane normal to z, and y is written back with it, so z keeps its direction.
  rotate_u_around_w(pointer, reference_point, x_axis, y_axis, z_axis, symbol_size, &x_axis, &y_axis);
}

void GUI3DPlaneType::rotate_y_around_z(TekPoint pointer) {
  // y turns with -x as its partner, so that y × (-x) = z.
  Vector minus_x;
  rotate_u_around_w(pointer, reference_point, y_axis, -x_axis, z_axis, symbol_size, &y_axis, &minus_x);
  // Negating the partner gives the new x, so x × y = z still holds.
  x_axis = -minus_x;
}

void GUI3DPlaneType::rotate_on_xy_circles(TekPoint pointer) {
  rotate_on_perpendicular_circles(pointer, reference_point, &x_axis, &y_axis, &z_axis, symbol_size);
}

// The dragged axis a follows the sphere; the other two are rebuilt from the
// old one that lies farther from the new a (b := unit(c × a), c := a × b, or
// c := unit(a × b), b := c × a), so that the right-handed triple (a, b, c)
// turns continuously wherever a goes.
void GUI3DPlaneType::rotate_on_sphere(TekPoint pointer, const Point& tip, Vector* a, Vector* b, Vector* c) {
  // The sphere's radius is the distance from reference_point to the dragged axis's tip. A symbol
  // of near-zero size leaves the axes unchanged.
  float radius = reference_point.distance(tip);
  if (radius < 1e-5f) return;
  Point p;
  point_on_sphere(reference_point, radius, *a, pointer, &p);
  Vector d = p - reference_point;
  // A pointer that maps back onto the centre gives no direction, so the axes stay as they are.
  if (d.length() < 1e-5f) return;
  Vector na = d * (1 / d.length());
  // The rebuild starts from the old axis least aligned with na. Ties go to c. Example: if na
  // equals the old b, then na·b = 1 and na·c = 0, so c × na is used, which is non-zero; b × na
  // would be zero.
  bool from_c = std::fabs(na * *c) <= std::fabs(na * *b);
  Vector first = from_c ? c->cross_product(na) : na.cross_product(*b);
  // If na is parallel to the chosen axis, the cross product vanishes and nothing is changed.
  if (first.length() < 1e-5f) return;
  first = first * (1 / first.length());
  Vector second = from_c ? na.cross_product(first) : first.cross_product(na);
  // first and na are unit and orthogonal, so second is about unit length already; normalising
  // removes rounding drift that would build up over a drag.
  second = second * (1 / second.length());
  *a = na;
  *b = from_c ? first : second;
  *c = from_c ? second : first;
}

void GUI3DPlaneType::rotate_x_on_sphere(TekPoint pointer) {
  // With constraint 1 the drag turns on the two circles through x and y instead of the free
  // sphere.
  if (rotation_constraint == 1) return rotate_on_xy_circles(pointer);
  // The other two axes are passed in cyclic order, (x, y, z) here, then (y, z, x) and (z, x, y)
  // below, so rotate_on_sphere's right-handed rebuild fits every call.
  rotate_on_sphere(pointer, coord_end_x_axis(), &x_axis, &y_axis, &z_axis);
}

void GUI3DPlaneType::rotate_y_on_sphere(TekPoint pointer) {
  if (rotation_constraint == 1) return rotate_on_xy_circles(pointer);
  rotate_on_sphere(pointer, coord_end_y_axis(), &y_axis, &z_axis, &x_axis);
}

void GUI3DPlaneType::rotate_z_on_sphere(TekPoint pointer) {
  if (rotation_constraint == 1) return rotate_on_xy_circles(pointer);
  rotate_on_sphere(pointer, coord_end_z_axis(), &z_axis, &x_axis, &y_axis);
}

void GUI3DPlaneType::translate_along_z_direction(TekPoint pointer) {
  // The middle of the z axis is projected along z towards the pointer. reference_point moves by
  // the same offset, and the symbol's bounds are recomputed.
  Point middle = coord_middle_z_axis(), moved;
  translate_along_vector(middle, z_axis, pointer, &moved);
  reference_point = reference_point + (moved - middle);
  compute_minmax();
}

// Each inversion negates exactly two axes, which keeps the triple right-handed: for example, (-x)
// × (-y) = x × y = z.
void GUI3DPlaneType::invert_x(TekPoint) { x_axis = -x_axis, y_axis = -y_axis; }
void GUI3DPlaneType::invert_y(TekPoint) { x_axis = -x_axis, y_axis = -y_axis; }
void GUI3DPlaneType::invert_z(TekPoint) { z_axis = -z_axis, y_axis = -y_axis; }
void GUI3DPlaneType::invert_xz(TekPoint) { x_axis = -x_axis, z_axis = -z_axis; }

void GUI3DPlaneType::minmax_sphere() {
  // The ends of the sphere's three diameters along the view's screen axes and its viewing
  // direction, at symbol_size from the centre, are added to the symbol's bounds.
  const Vector axes[3] = {Vector(view_.u), Vector(view_.v), Vector(view_.direction)};
  for (const Vector& a : axes) {
    update_symbol_minmax(reference_point + a * symbol_size);
    update_symbol_minmax(reference_point - a * symbol_size);
  }
}

// ---- Drag drawings ----

void GUI3DPlaneType::draw_xy_circles() {
  draw_perpendicular_circles(reference_point, x_axis, y_axis, z_axis, symbol_size);
}

void GUI3DPlaneType::draw_z_circle() {
  // The circle lies in the plane spanned by x_axis and y_axis, the plane of a turn around z.
  draw_rotation_circle(rotation_in_progress, false, reference_point, x_axis, y_axis, symbol_size);
}

void GUI3DPlaneType::draw_sphere() {
  if (rotation_constraint == 1) return draw_xy_circles();
  // The sphere is shown as two great circles through z: one with x and one with y.
  draw_rotation_circle(rotation_in_progress, true, reference_point, z_axis, x_axis, symbol_size);
  draw_rotation_circle(rotation_in_progress, true, reference_point, z_axis, y_axis, symbol_size);
}

void GUI3DPlaneType::draw_line_in_z_direction() {
  // The line reaches one window width each way along z, which is long enough to cross the view.
  float reach = view_.window_width;
  draw_translation_line(reference_point - z_axis * reach, reference_point + z_axis * reach);
}

// ---- Symbol drawing ----

void GUI3DPlaneType::draw_arrow(const Point& origin, const Vector& direction, float length, float head_scale,
                                const Vector& side1, const Vector& side2, const float* colour, float transparency,
                                bool thin) {
  // Base circle of the head in steps of 45 degrees.
  static const float cos_val[9] = {1, 0.7071068f, 0, -0.7071068f, -1, -0.7071068f, 0, 0.7071068f, 1};
  static const float sin_val[9] = {0, 0.7071068f, 1, 0.7071068f, 0, -0.7071068f, -1, -0.7071068f, 0};
  // The head's length h is head_scale times the view's window width, and its base radius is h / 4.
  // Example: width 10 and scale 0.05 give h = 0.5 and radius 0.125.
  float h = view_.window_width * head_scale, radius = h / 4;
  Point tip = origin + direction * length;
  Point base = tip - direction * h;
  gl_colour(colour, transparency);
  // A cone from the tip to nine rim points. The ninth repeats the first to close the ring.
  glBegin(GL_TRIANGLE_FAN);
  glVertex3fv(tip.coord_array());
  for (int i = 0; i < 9; ++i)
    glVertex3fv((base + (side1 * cos_val[i] + side2 * sin_val[i]) * radius).coord_array());
  glEnd();
  // The base disk walks the rim in reverse, so its winding is opposite to the cone's.
  glBegin(GL_TRIANGLE_FAN);
  glVertex3fv(base.coord_array());
  for (int i = 8; i >= 0; --i)
    glVertex3fv((base + (side1 * cos_val[i] + side2 * sin_val[i]) * radius).coord_array());
  glEnd();
  // A thin arrow gets a single line from origin to the tip as its shaft.
  if (thin) {
    glBegin(GL_LINES);
    glVertex3fv(origin.coord_array());
    glVertex3fv(tip.coord_array());
    glEnd();
    return;
  }
  // Otherwise the shaft is a tube from origin to the head's base, of radius 0.15 × the head
  // radius, built from 25 ring positions taken from COS_VAL and SIN_VAL.
  float tube = 0.15f * radius;
  glBegin(GL_QUAD_STRIP);
  for (int i = 0; i < 25; ++i) {
    Vector offset = (side1 * COS_VAL[i] + side2 * SIN_VAL[i]) * tube;
    glVertex3fv((origin + offset).coord_array());
    glVertex3fv((base + offset).coord_array());
  }
  glEnd();
}

// The arrow points along +z from the origin of the current modelview. Its head size g comes from
// both window sides, so it tracks the view's size.
void GUI3DPlaneType::draw_lighted_arrow(float length, float head_scale, const float* colour) {
  XGLContext* gl = XGLContext::current_context;
  float g = (view_.window_width + view_.window_height) * 0.55f * head_scale;
  // The lighting state is saved so it can be restored at the end. The shaft line is drawn unlit,
  // and only the head is lit.
  bool was_lit = glIsEnabled(GL_LIGHTING);
  gl->enable_lighting(false);
  gl->set_gl_color(colour[0], colour[1], colour[2], colour[3]);
  glBegin(GL_LINES);
  glVertex3f(0, 0, 0);
  glVertex3f(0, 0, length);
  glEnd();
  GLUquadric* q = gluNewQuadric();
  // If no quadric can be created, the error is reported through internal_error.
  if (q == nullptr) internal_error(60, "gui3d");
  gl->enable_lighting(true);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, colour);
  // An opaque colour (alpha exactly 1) gets a filled head of 30 slices. Any other alpha gets a
  // silhouette of 10 slices.
  bool solid = colour[3] == 1;
  int slices = solid ? 30 : 10;
  gluQuadricDrawStyle(q, solid ? GLU_FILL : GLU_SILHOUETTE);
  gl->push_matrix();
  // The head starts g below the tip. Its base disk is oriented inward to face away from the tip,
  // then the cone narrows from g / 4 to a point over height g.
  glTranslatef(0, 0, length - g);
  gluQuadricOrientation(q, GLU_INSIDE);
  gluDisk(q, 0, g / 4, slices, 1);
  gluQuadricOrientation(q, GLU_OUTSIDE);
  gluCylinder(q, g / 4, 0, g, slices, 1);
  gl->pop_matrix();
  gluDeleteQuadric(q);
  // Lighting goes back to the state it had on entry, not simply on.
  gl->enable_lighting(was_lit);
}
