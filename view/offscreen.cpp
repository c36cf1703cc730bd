/*
 * Keeps the settings and per-view state of an offscreen, tiled image export in file statics and
 * applies them while views are drawn. The getters report these settings only while offscreen
 * rendering is on, and neutral values otherwise. For each tile, paint_all_views lets
 * prepare_tiled_rendering rewrite every enabled view record (viewport, window height, frustum,
 * enabled), draws, then puts the records back from the copy taken by save_views. So save_views
 * must run before the first tile. init_offscreen_context and reset_offscreen_rendering swap the
 * colour map in and out when a clear colour is set. get_offscreen_depth_at reads the depth under a
 * window pixel that need not lie in the tile.
 */
#include "view/offscreen.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstring>

#include "gl/gl_context.h"
#include "link/si.h"
#include "scene/clip_planes.h"
#include "scene/display_options.h"
#include "scene/draw_geometry.h"
#include "scene/environment.h"
#include "scene/materials.h"
#include "scene/segment_store.h"
#include "view/graphics_window.h"
#include "view/repaint.h"
#include "view/transforms.h"
#include "view/views.h"

// Edges of a view's frame that lie inside the current tile. clip_axis clears a bit when the tile
// cuts that side.
enum FrameEdge : unsigned { FRAME_LEFT = 1, FRAME_RIGHT = 2, FRAME_BOTTOM = 4, FRAME_TOP = 8, FRAME_ALL = 15 };

static bool offscreen_rendering = false;
static uint8_t offscreen_anti_alias = 1;
static float offscreen_aspect_ratio = 1.0f;
// -1 means the normal background is used. Any other value switches to the white-on-black palette
// in init_offscreen_context.
static long offscreen_clear_color = -1;
static float offscreen_scale = 1.0f;
// The image size in pixels at anti-alias factor 1, and the tile's offset in it from the bottom
// left.
static uint32_t total_x_size = 0, total_y_size = 0, x_offset = 0, y_offset = 0;
static unsigned frame[NUMBER_OF_VIEWS];
// Each view's frustum before it is cut to the tile: left, right, bottom, top.
static float whole_frustum[NUMBER_OF_VIEWS][4];
static view_type tmp_views[NUMBER_OF_VIEWS];
// The palette saved while the offscreen palette is in use.
static float tmp_ldf_colors[PALETTE_SIZE][3];

bool get_offscreen_rendering() { return offscreen_rendering; }
unsigned get_offscreen_alias() { return offscreen_rendering ? offscreen_anti_alias : 1; }
float get_offscreen_scale() { return offscreen_rendering ? offscreen_scale : 1.0f; }
unsigned get_offscreen_frame(int n) {
  // n counts from 1. An n out of range, or rendering on screen, gives all four edges.
  return offscreen_rendering && n >= 1 && n <= NUMBER_OF_VIEWS ? frame[n - 1] : FRAME_ALL;
}
long get_offscreen_background() { return offscreen_clear_color; }
bool get_offscreen_whole_frustum(int n, float out[4]) {
  if (!offscreen_rendering || n < 1 || n > NUMBER_OF_VIEWS) return false;
  for (int i = 0; i < 4; ++i) out[i] = whole_frustum[n - 1][i];
  return true;
}

// The surfaces that write depth in a repaint: the environment's sides and the
// geometry, cut by the clip planes in the current view.
static void draw_view_depth() {
  // Clip planes apply only to the current view, as in a normal repaint.
  bool current = get_view_number() == get_current_view_number();
  const DisplayOptions* options = get_display_options();
  if (get_highlight_mode() == 0 && !options->get_display_hidden_line() && get_environment_visible() &&
      get_enable_magic_module())
    for (int side = 0; side < ENVIRONMENT_SIDES; ++side) draw_environment_side(side);
  if (current) activate_clipplanes(true);
  draw_geometry(false, false, false, true, never_abort_repaint);
  if (current) deactivate_clipplanes();
}

// The projection, scissor state, matrix mode and the depth at the viewport's corner pixel are
// saved first, because that one pixel is drawn over and must be put back.
float get_offscreen_depth_at(int x, int y) {
  XGLContext* gl = XGLContext::current_context;
  float viewport[4];
  get_viewport(viewport);
  GLint vp[4] = {GLint(viewport[0]), GLint(viewport[1]), GLint(viewport[2]), GLint(viewport[3])};
  GLint box[4];
  glGetIntegerv(GL_SCISSOR_BOX, box);
  bool scissored = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
  GLenum mode = gl->get_matrix_mode();
  double projection[16];
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  float kept = 1, depth = 1;
  // The depth kept here is the corner pixel's depth before the probe draws over it.
  glReadPixels(vp[0], vp[1], 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &kept);

  // The projection narrowed to pixel (x, y), drawn into the tile's corner pixel.
  gl->set_matrix_mode(GL_PROJECTION);
  glLoadIdentity();
  gluPickMatrix(x + 0.5, y + 0.5, 1, 1, vp);
  glMultMatrixd(projection);
  gl->set_matrix_mode(GL_MODELVIEW);
  store_viewing_matrix();  // the frustum culling follows the narrowed projection
  glViewport(vp[0], vp[1], 1, 1);
  gl->enable_scissor(true, vp[0], vp[1], 1, 1);
  // Colour writes are off, so the probe changes only the corner pixel's depth.
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glClear(GL_DEPTH_BUFFER_BIT);
  draw_view_depth();
  glReadPixels(vp[0], vp[1], 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);

  // The scissor box is still the 1 × 1 corner at this point, so this clear restores only that
  // pixel's old depth. It must come before the scissor is restored.
  glClearDepth(kept);
  glClear(GL_DEPTH_BUFFER_BIT);
  glClearDepth(1);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glViewport(vp[0], vp[1], vp[2], vp[3]);
  gl->enable_scissor(scissored, box[0], box[1], box[2], box[3]);
  // When the scissor test stays off, the saved box is still written back with glScissor.
  if (!scissored) glScissor(box[0], box[1], box[2], box[3]);
  gl->set_matrix_mode(GL_PROJECTION);
  glLoadMatrixd(projection);
  gl->set_matrix_mode(GL_MODELVIEW);
  // The viewing matrix is stored again so culling follows the restored projection.
  store_viewing_matrix();
  gl->set_matrix_mode(mode);
  return depth;
}

// A factor of 0 is treated as 1.
void set_offscreen_alias(uint8_t factor) { offscreen_anti_alias = factor == 0 ? 1 : factor; }
void set_offscreen_aspect(float aspect) { offscreen_aspect_ratio = aspect; }
void set_offscreen_background(long background) { offscreen_clear_color = background; }
void set_offscreen_scale(float scale) { offscreen_scale = scale; }

void set_tiling_conf(uint32_t total_x, uint32_t total_y, uint32_t x, uint32_t y) {
  total_x_size = total_x, total_y_size = total_y, x_offset = x, y_offset = y;
}

void get_tiling_conf(uint32_t* total_x, uint32_t* total_y, uint32_t* x, uint32_t* y) {
  *total_x = total_x_size, *total_y = total_y_size, *x = x_offset, *y = y_offset;
}

// paint_all_views restores from this copy after every tile, so the copy must be taken before the
// first tile is drawn.
void save_views() {
  for (int n = 1; n <= NUMBER_OF_VIEWS; ++n) tmp_views[n - 1] = *get_view_record(n);
}

void restore_views() {
  for (int n = 1; n <= NUMBER_OF_VIEWS; ++n) *get_view_record(n) = tmp_views[n - 1];
}

// One axis of a view fitted into the tile: position and size in tek units of
// the tile (limit 4095 or 3276), the frustum's low and high side, and the
// frame bits of that axis. False when no part of the view lies in the tile.
static bool clip_axis(float* position, float* size, float limit, float* low, float* high, unsigned* bits,
                      unsigned low_bit, unsigned high_bit) {
  // Worked example, with limit 4095, p = -1000, s = 3000, low -1 and high 1: low becomes -1 + 2 ×
  // 1000 / 3000 ≈ -0.333, size becomes 2000, position 0, and the low bit is cleared.
  float p = *position, s = *size, l = *low, h = *high;
  // An empty span, or one wholly left of or beyond the tile, cannot be drawn.
  if (s <= 0 || p + s <= 0 || p >= limit) return false;
  if (p < 0) {
    *low = l + (h - l) * -p / s;
    *size = p + s;
    *position = 0;
    *bits &= ~low_bit;
  }
  // This branch uses the original p, s, l and h, so a span cut at both ends interpolates both
  // frustum sides from the same uncut values.
  if (p + s > limit) {
    *high = l + (h - l) * (limit - p) / s;
    *size = limit - *position;
    *bits &= ~high_bit;
  }
  return true;
}

// Fits every enabled view into the current tile: its window keeps its aspect
// in the image's pixels, and the part of it outside the tile is cut off, both
// from its viewport and from its frustum. Views outside the tile are disabled.
static void prepare_tiled_rendering() {
  // area holds x, width, y and height of the tile's drawable in pixels. Positions are scaled from
  // image pixels into the tile's tek range by 4095 / area[1] and 3276 / area[3].
  const float* area = get_vl_system_viewport();
  float f = float(offscreen_anti_alias);
  for (int n = 1; n <= NUMBER_OF_VIEWS; ++n) {
    view_type* view = get_view_record(n);
    if (!view->enabled) continue;
    frame[n - 1] = FRAME_ALL;
    float* vp = view->viewport;  // x, width, y, height in tek units
    // The view's size in image pixels. Example: factor 2, total width 1000 and vp[1] 2047.5 give
    // 1000 pixels.
    float image_width = f * float(total_x_size) * vp[1] / 4095, image_height = f * float(total_y_size) * vp[3] / 3276;
    if (image_width <= 0 || image_height <= 0 || view->aspect <= 0 || area[1] <= 0 || area[3] <= 0) {
      view->enabled = false;
      continue;
    }
    // The window height is chosen so the view's world window matches the image's pixel shape.
    // Example: a 1000 × 500 pixel view with aspect 1 and width 10 gets height 5.
    view->window_height = view->window_width * image_height / (image_width * view->aspect);
    compute_frustum(view, 0);
    float* fr = view->frustum;
    // For an aspect ratio above 1, both frustum axes are widened about their centre. Example:
    // ratio 1.5 turns -1..1 into -1.5..1.5.
    if (offscreen_aspect_ratio > 1) {
      for (int i = 0; i < 4; i += 2) {
        float centre = (fr[i] + fr[i + 1]) / 2, half = (fr[i + 1] - fr[i]) / 2 * offscreen_aspect_ratio;
        fr[i] = centre - half, fr[i + 1] = centre + half;
      }
    }
    // The frustum is saved before the tile cuts it, for get_offscreen_whole_frustum.
    for (int i = 0; i < 4; ++i) whole_frustum[n - 1][i] = fr[i];
    // Image pixel position minus the tile's offset, both scaled by the factor, in tek units of the
    // tile. Example: factor 1, total 2000, vp[0] 2047.5, x_offset 1000 and area[1] 1000 give x =
    // 0: a view starting mid-image starts at that tile's left edge.
    float x = (f * float(total_x_size) * vp[0] - f * float(x_offset) * 4095) / area[1];
    float width = f * float(total_x_size) * vp[1] / area[1];
    float y = (f * float(total_y_size) * vp[2] - f * float(y_offset) * 3276) / area[3];
    float height = f * float(total_y_size) * vp[3] / area[3];
    if (!clip_axis(&x, &width, 4095, &fr[0], &fr[1], &frame[n - 1], FRAME_LEFT, FRAME_RIGHT) ||
        !clip_axis(&y, &height, 3276, &fr[2], &fr[3], &frame[n - 1], FRAME_BOTTOM, FRAME_TOP)) {
      view->enabled = false;
      continue;
    }
    // These overwritten fields are put back by restore_views.
    vp[0] = x, vp[1] = width, vp[2] = y, vp[3] = height;
  }
}

void paint_all_views() {
  if (offscreen_rendering) prepare_tiled_rendering();
  repaint_views(false, never_abort_repaint);
  if (offscreen_rendering) restore_views();
}

// Display lists, textures and materials belong to one GL context: they are
// made again in the context that draws next.
static void renew_lists() {
  reset_lists();
  set_update_material();
}

void prepare_offscreen_rendering() {
  // The window's context is made current before the lists are dropped, so the deletions act on the
  // context they were made in.
  make_graphics_context_active();
  renew_lists();
  offscreen_rendering = true;
  // A high-quality repaint is requested without accumulation, which the next repaint consumes.
  request_high_quality_repaint(false);
}

void init_offscreen_context() {
  // With a clear colour set, the background clears to white, and the palette turns black except
  // entry 0, which turns white. The old palette is kept for reset_offscreen_rendering.
  if (offscreen_clear_color != -1) {
    static const float WHITE[3] = {1, 1, 1};
    XGLContext::current_context->set_gl_clear_color(WHITE);
    for (unsigned i = 0; i < PALETTE_SIZE; ++i) {
      get_colormap_entry(i, &tmp_ldf_colors[i][0], &tmp_ldf_colors[i][1], &tmp_ldf_colors[i][2]);
      set_colormap_entry(i, 0, 0, 0);
    }
    set_colormap_entry(0, 1, 1, 1);
  }
  if (HighlightOptions* highlight = get_highlight_options()) highlight->apply_colormap();
  reset_gl_state();
  // Reflections, lists and highlight data are marked to be made again in the newly current
  // context.
  set_update_window();
}

void reset_offscreen_rendering() {
  // The palette is restored under the same test as in init_offscreen_context, so the clear colour
  // must not change between the two calls.
  if (offscreen_clear_color != -1)
    for (unsigned i = 0; i < PALETTE_SIZE; ++i)
      set_colormap_entry(i, tmp_ldf_colors[i][0], tmp_ldf_colors[i][1], tmp_ldf_colors[i][2]);
  offscreen_rendering = false;
  renew_lists();
  // GL state is reset only when some context is current.
  if (XGLContext::current_context != nullptr) reset_gl_state();
}
