// Frame time of a repaint that shows a GRID of 1,000 segments in its three
// planes and 100 lit DIRECTION arrows, against a minimal GL program in the
// same context drawing the same lines and GLU cones twice in immediate mode
// (the manipulators' two sweeps), frames of the two alternating.
#include <GL/gl.h>
#include <GL/glu.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/graphics_start.h"
#include "bench/paired.h"
#include "link/si.h"
#include "runtime/gui3d_items.h"
#include "runtime/predefined.h"
#include "runtime/read_tables.h"
#include "scene/lights.h"
#include "tests/support/yarl_writer.h"
#include "view/gui3d_direction.h"
#include "view/gui3d_grid.h"
#include "view/gui3d_kinds.h"
#include "view/repaint.h"
#include "view/views.h"

namespace {

// The number of DIRECTION items. The GRID is one more item before them.
constexpr int ARROWS = 100;
constexpr uint32_t SEGMENTS = 1000;

// The standard program with one GRID and ARROWS DIRECTION items, their
// manipulators made directly on the items.
void start_with_items() {
  // The loop runs ARROWS + 1 times: item 0 is the GRID and items 1 to ARROWS are DIRECTIONs. All
  // of them edit the one global x through a single shared edit-values code.
  yarl::YarlProgram p = yarl::YarlProgram::standard();
  uint16_t x = p.add(yarl::GLOBAL, yarl::make_ident(K_REAL), "x");
  uint32_t code = yarl::add_edit_values_code(p, {yarl::ref16(yarl::GLOBAL, x)});
  for (int k = 0; k <= ARROWS; ++k) {
    yarl::Item3D item;
    item.kind = k == 0 ? ITEM_GRID : ITEM_DIRECTION, item.window = 1, item.edit_vars = {yarl::ref16(yarl::GLOBAL, x)};
    item.code_offset = code;
    yarl::add_gui3d_item(p, item);
  }
  std::vector<uint8_t> bytes = p.bytes();
  decode_tables(bytes.data(), bytes.size());
  prepare_gui3d_items();
  put_predef(111, 1);
  preset_window();
  init_views();
  change_vl_system_viewport(0, 1280, 0, 1024);
  init_segment_structure();
}

// Passes the floats as real values to the manipulator's edit variables. Any message it returns is
// printed and ends the program with 1, so no frame is timed with a manipulator that refused its
// values.
void set(GUI3D* m, std::initializer_list<float> values) {
  std::vector<value> v;
  for (float f : values) v.push_back(value{.r = f});
  const char* message = nullptr;
  m->set_edit_vars(v.data(), &message);
  if (message != nullptr) fprintf(stderr, "%s\n", message), exit(1);
}

struct Arrow {
  Point origin;
  Vector direction;
};

// The grid fills about half the view; the arrows stand on a circle around it.
float segment;
// The arrows' positions, kept so raw_frame draws exactly what the DIRECTION items were given.
std::vector<Arrow> arrows;

void make_manipulators() {
  const view_type* view = get_view_record(1);
  float h = view->window_height;
  // Half the window height is split over SEGMENTS. For example, h = 1000 gives segments of 0.5 and
  // a grid side of 500.
  segment = 0.5f * h / float(SEGMENTS);
  // The grid takes its origin, its segment length and its segment count. raw_frame draws from the
  // same origin (0.25h, 0.25h, -0.25h).
  GUI3D* grid = new_gui3d_of_kind(ITEM_GRID, 0, 0, nullptr, nullptr);
  set(grid, {0.25f * h, 0.25f * h, -0.25f * h, segment, float(SEGMENTS)});
  // Widgets are attached in the same order as the items in start_with_items: the grid to item 0
  // and arrow k to item k + 1.
  gui3d_item(0).widget = grid;
  for (int k = 0; k < ARROWS; ++k) {
    // The arrows stand on a circle of radius 0.4h in the x-z plane, each pointing outward. For k =
    // 25, a is π/2, so the origin is (0, 0, 0.4h) and the direction (0, 0, 1).
    double a = 2 * M_PI * k / ARROWS;
    Arrow arrow{Point(float(0.4 * h * std::cos(a)), 0, float(0.4 * h * std::sin(a))),
                Vector(float(std::cos(a)), 0, float(std::sin(a)))};
    GUI3D* m = new_gui3d_of_kind(ITEM_DIRECTION, uint32_t(k + 1), 0, nullptr, nullptr);
    set(m, {arrow.origin.x(), arrow.origin.y(), arrow.origin.z(), arrow.direction.x(), arrow.direction.y(),
            arrow.direction.z()});
    gui3d_item(uint32_t(k + 1)).widget = m;
    arrows.push_back(arrow);
  }
}

// glFinish sits inside the timing, so the frame's GL work is counted and not only its submission.
double repaint_frame() {
  auto t0 = std::chrono::steady_clock::now();
  repaint_screen(false, never_abort_repaint);
  glFinish();
  return paired::seconds_since(t0);
}

// The anchor: clear, then the grid's lines and the arrows' lines, disks and
// cones, twice, with the view's matrices as the repaint left them.
double raw_frame() {
  // The quadric is made on the first call, before the clock starts, and reused by every later
  // frame.
  static GLUquadric* quadric = gluNewQuadric();
  const view_type* view = get_view_record(1);
  float h = view->window_height;
  // g is the cone's length and r the stem's length. For example, width 1280 and height 1024 give g
  // = 2304 × 0.011 ≈ 25.3 and r ≈ 122.9.
  float g = (view->window_width + h) * 0.55f * 0.02f, r = 0.12f * h;
  const Point origin(0.25f * h, 0.25f * h, -0.25f * h);
  const Vector sides[3] = {Vector(-1, 0, 0), Vector(0, -1, 0), Vector(0, 0, 1)};
  // Each plane pairs two of the sides. Drawing both orders gives the lines in both directions, so
  // a sweep emits 3 × 2 × (SEGMENTS + 1) = 6006 lines.
  const int planes[3][2] = {{0, 2}, {0, 1}, {1, 2}};
  // Read before timing, so the state can be restored after the clock stops.
  GLboolean depth_test = glIsEnabled(GL_DEPTH_TEST);
  auto t0 = std::chrono::steady_clock::now();
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  const float white[4] = {1, 1, 1, 1};
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_LINE_SMOOTH);
  // The first sweep has no depth test, alpha 0.3 and outlined 10-slice cones. The second has the
  // depth test on, is opaque and draws filled 30-slice cones.
  for (int sweep = 0; sweep < 2; ++sweep) {
    sweep == 0 ? glDisable(GL_DEPTH_TEST) : glEnable(GL_DEPTH_TEST);
    glColor4f(1, 1, 1, sweep == 0 ? 0.3f : 1);
    glBegin(GL_LINES);
    for (const auto& p : planes)
      for (int order = 0; order < 2; ++order) {
        const Vector& a = sides[p[order]];
        const Vector& b = sides[p[1 - order]];
        Vector along = a * (float(SEGMENTS) * segment);
        for (uint32_t i = 0; i <= SEGMENTS; ++i) {
          Point start = origin + b * (segment * float(i));
          glVertex3fv(start.coord_array());
          glVertex3fv((start + along).coord_array());
        }
      }
    glEnd();
    for (const Arrow& arrow : arrows) {
      glPushMatrix();
      glTranslatef(arrow.origin.x(), arrow.origin.y(), arrow.origin.z());
      float side = std::hypot(arrow.direction.x(), arrow.direction.y());
      // +z is turned onto the direction by acos(z). The code writes this as the negative angle
      // about (y, -x, 0). With no x or y part there is no rotation. For k = 0 the direction is (1,
      // 0, 0), which gives -90 degrees about (0, -1, 0).
      if (side > 1e-6f)
        glRotatef(float(-std::acos(arrow.direction.z()) * 180 / M_PI), arrow.direction.y(), -arrow.direction.x(), 0);
      glDisable(GL_LIGHTING);
      glBegin(GL_LINES);
      glVertex3f(0, 0, 0);
      glVertex3f(0, 0, r);
      glEnd();
      glEnable(GL_LIGHTING);
      glEnable(GL_LIGHT7);
      glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
      // The cone starts at r - g and is g long, so its tip meets the end of the stem at r. The
      // disk caps its base.
      glTranslatef(0, 0, r - g);
      int slices = sweep == 0 ? 10 : 30;
      gluQuadricDrawStyle(quadric, sweep == 0 ? GLU_SILHOUETTE : GLU_FILL);
      gluDisk(quadric, 0, g / 4, slices, 1);
      gluCylinder(quadric, g / 4, 0, g, slices, 1);
      glDisable(GL_LIGHTING);
      glPopMatrix();
    }
  }
  glDisable(GL_LINE_SMOOTH);
  glDisable(GL_BLEND);
  glFinish();
  double seconds = paired::seconds_since(t0);
  // Back to what the context cache believes.
  glDisable(GL_LIGHT7);
  depth_test ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  // The number of frame pairs comes from the first argument and is 9 when none is given. atoi
  // makes a non-numeric argument 0.
  int pairs = argc > 1 ? atoi(argv[1]) : 9;
  start_with_items();
  // Every light the scene reports is switched off before the manipulators are made.
  for (int i = 0; i < get_number_of_lights(); ++i) set_light_on(GL_LIGHT0 + i, false);
  put_predef(108, 1);
  make_manipulators();
  // An untimed first repaint, passed true where the timed frames pass false, and finished before
  // measuring starts.
  repaint_screen(true, never_abort_repaint);
  glFinish();
  printf("a GRID of %u segments in three planes and %d lit DIRECTION arrows, %d frame pairs\n", SEGMENTS, ARROWS,
         pairs);
  paired::Result r = paired::measure(pairs, repaint_frame, raw_frame, {1, "frame"});
  paired::report("repaint with the manipulators", r, "raw GL, the same drawing", 1.3);
  delete_gui3d_objects();
  return 0;
}
