/*
 * Draws every view of the graphics window into the current GL context. repaint_screen makes the
 * window's context current and calls repaint_views once, or once per eye in stereo. repaint_views
 * refreshes reflections and textures, clears the screen, paints the other enabled views, then
 * paints the current view, either plainly or as four jittered accumulation passes. The
 * high-quality flags pass between calls: request_high_quality_repaint sets them, repaint_views
 * consumes them, and it records whether such a repaint was completed, which
 * set_high_quality_repaint checks. The file also sets up a view's camera for picking segments, and
 * runs a timed benchmark that can dump the back buffer to a TIFF file.
 */
#include "view/repaint.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <tiffio.h>

#include <cmath>
#include <vector>

#include "base/atomic_file.h"
#include "gl/gl_context.h"
#include "link/si.h"
#include "platform/posix_services.h"
#include "runtime/gui3d_items.h"
#include "runtime/qob.h"
#include "scene/clip_planes.h"
#include "scene/display_options.h"
#include "scene/draw_geometry.h"
#include "scene/environment.h"
#include "scene/image_io.h"
#include "scene/gui3d_drawing.h"
#include "scene/lens_flares.h"
#include "scene/lights.h"
#include "scene/logo.h"
#include "scene/materials.h"
#include "scene/repaint_attributes.h"
#include "scene/segment_store.h"
#include "scene/selection.h"
#include "scene/self_shadows.h"
#include "scene/shadows.h"
#include "scene/transformation.h"
#include "toolkit/draw_characters.h"
#include "toolkit/hls.h"
#include "view/graphics_display.h"
#include "view/graphics_window.h"
#include "view/gui3d.h"
#include "view/offscreen.h"
#include "view/transforms.h"
#include "view/views.h"

// Requested accumulation. It is cleared by every repaint_views call that reaches the current view
// or aborts in it.
static bool perform_accum_anti_alias = false;
static bool perform_high_quality_repaint = false;
// Set only when a repaint consumed a high-quality request without aborting. Each repaint_views
// call resets it at its start.
static bool high_quality_repaint_performed = false;
// Reflection update requests, consumed by the next repaint_views call while reflection is enabled.
static bool update_reflection_data = false;
static bool update_reflection_image = false;
static bool update_compute_reflection = false;

// Sub-pixel offsets of the four accumulation passes, each of weight 0.25.
static const float JITTER[4][2] = {{-0.125f, -0.25f}, {-0.375f, 0.25f}, {0.375f, -0.25f}, {0.125f, 0.25f}};

// ---- Views ----------------------------------------------------------------

static XGLContext* gl() { return XGLContext::current_context; }

// A viewport this close to the whole tek area covers the screen.
static bool covers_screen(const float* viewport) {
  // A slack of 4 tek units is allowed. Example: a viewport at x 2 with width 4093 still counts as
  // full screen.
  return viewport[0] <= 4 && viewport[2] <= 4 && viewport[1] >= 4091 && viewport[3] >= 3272;
}

static void clear_color_and_depth() {
  set_clear_color(unsigned(get_background_color()));
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// With no accumulation bits, repaint_views falls back to the plain single pass.
static bool accumulation_buffer_present() {
  GLint bits = 0;
  glGetIntegerv(GL_ACCUM_RED_BITS, &bits);
  return bits > 0;
}

// The logo images, made on first use.
static Logo* centred_logo;
// Owned here and freed by cleanup_logos. Each logo keeps the alpha it was first made with.
static Logo* corner_logo;

// The logo centred in the view, or in its top-right corner; at the left or
// bottom edge on an axis of fewer pixels than the logo has.
static void draw_logo(Logo*& logo, uint8_t alpha, bool corner) {
  // Positions are in the -1..1 space set up by draw_view_frame. Example: a 400-pixel-wide view and
  // a 100-pixel logo give x = -0.25 centred, which is pixel 150, or x = 0.5 in the corner, which
  // is 100 pixels from the right edge.
  if (logo == nullptr) logo = new Logo(alpha);
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  float w = float(viewport[2]), h = float(viewport[3]);
  float x = w <= LOGO_WIDTH - 1 ? -1 : corner ? ((w - LOGO_WIDTH) / w - 0.5f) * 2 : -LOGO_WIDTH / w;
  float y = h <= LOGO_HEIGHT - 1 ? -1 : corner ? ((h - LOGO_HEIGHT) / h - 0.5f) * 2 : -LOGO_HEIGHT / h;
  XGLContext* c = gl();
  c->enable_blending(true);
  c->set_blend_func(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glRasterPos2f(x, y);
  logo->draw();
  c->enable_blending(false);
}

void cleanup_logos() {
  delete centred_logo;
  delete corner_logo;
  centred_logo = corner_logo = nullptr;
}

// Both matrices are pushed and replaced with a -1..1 orthographic space, then popped at the end,
// so the caller's camera is unchanged.
void draw_view_frame(bool current, int n) {
  XGLContext* c = gl();
  c->set_matrix_mode(GL_PROJECTION);
  c->push_matrix();
  glLoadIdentity();
  gluOrtho2D(-1, 1, -1, 1);
  c->set_matrix_mode(GL_MODELVIEW);
  c->push_matrix();
  glLoadIdentity();

  bool offscreen = get_offscreen_rendering();
  // Only a positive offscreen background gets a black frame. A background of 0 keeps the on-screen
  // colours.
  if (offscreen && get_offscreen_background() > 0)
    c->set_gl_color(0, 0, 0);
  else if (current)
    c->set_gl_color(0.9f, 0.9f, 0.5f);
  else
    c->set_gl_color(0.5f, 0.5f, 0.5f);
  c->enable_lighting(false);
  c->set_polygon_mode(GL_LINE);
  c->enable_depth_testing(false);

  if (get_display_options()->get_display_view_number())
    draw_characters(get_view_number_label(n), 0.004f, 0.004f, 0.004f, 0.95f, 0.94f, 0, justify_left, justify_bottom);

  // Inset half a pixel, so that the edges fall on the view's outer pixels.
  float x0, x1, y0, y1;
  get_screen_viewport(n, &x0, &x1, &y0, &y1);
  float px = 1 / (x1 - x0), py = 1 / (y1 - y0);
  if (!offscreen) {
    // On screen, the whole frame is one rectangle drawn in line mode.
    glRectf(px - 1, py - 1, 1 - px, 1 - py);
  } else {
    unsigned edges = get_offscreen_frame(n);
    glBegin(GL_LINES);
    // Offscreen, only the edges inside the tile are drawn. They run past +1, where clipping cuts
    // them, so a side cut by the tile reaches the tile's border.
    if (edges & 1) glVertex2f(px - 1, py - 1), glVertex2f(px - 1, 1.1f - py);
    if (edges & 2) glVertex2f(1 - px, py - 1), glVertex2f(1 - px, 1.1f - py);
    if (edges & 4) glVertex2f(px - 1, py - 1), glVertex2f(1.1f - px, py - 1);
    if (edges & 8) glVertex2f(px - 1, 1 - py), glVertex2f(1.1f - px, 1 - py);
    glEnd();
  }
  const DisplayOptions* options = get_display_options();
  // Rendering option 3 adds the centred logo. The corner logo is left out of offscreen images.
  if (options->get_rendering_option() == 3) draw_logo(centred_logo, 128, false);
  if (options->get_display_vorq_logo() && !offscreen) draw_logo(corner_logo, 96, true);

  c->set_polygon_mode(GL_FILL);
  c->set_matrix_mode(GL_PROJECTION);
  c->pop_matrix();
  c->set_matrix_mode(GL_MODELVIEW);
  c->pop_matrix();
}

// A view other than the current one; true when aborted.
static bool paint_other_view(int n, bool effects, bool (*abort)()) {
  // Other views get the environment's sides and the geometry, but no clip planes, shadows,
  // reflections or transparency.
  set_view_being_drawn(n);
  compute_view_camera(n, false, false, nullptr);
  clear_color_and_depth();  // inside the view's scissor box
  activate_lights();
  gl()->set_front_face(GL_CW);
  if (effects && get_environment_visible() && get_enable_magic_module())
    for (int side = 0; side < ENVIRONMENT_SIDES; ++side) draw_environment_side(side);
  bool aborted = draw_geometry(false, false, false, true, abort);
  deactivate_lights();
  // On abort, the lights are already off, so the GL state is left balanced.
  if (aborted) return true;
  if (get_display_options()->get_display_lens_flares() && get_enable_magic_module()) draw_lens_flares();
  GUI3D::set_view(get_view_record(n));
  draw_gui3d_objects();
  draw_view_frame(false, n);
  return false;
}

bool paint_current_view(bool right_eye, const float* jitter, bool effects, bool (*abort)()) {
  int n = get_current_view_number();
  compute_view_camera(n, get_stereo(), right_eye, jitter);
  // A full-screen viewport needs no scissor. Any smaller one is scissored so the clear touches
  // only this view.
  if (covers_screen(get_view_record(n)->viewport)) {
    gl()->enable_scissor(false);
  } else {
    float box[4];
    get_viewport(box);
    gl()->enable_scissor(true, int(box[0]), int(box[1]), int(box[2]), int(box[3]));
  }
  clear_color_and_depth();
  activate_lights();
  gl()->set_front_face(GL_CW);
  // Once a step aborts, the later drawing steps are skipped, but the clip planes and lights are
  // still switched off below.
  bool aborted = false;
  if (effects && get_environment_visible() && get_enable_magic_module()) {
    aborted = draw_environment_shadows_and_reflections(abort);
    store_viewing_matrix();
  }
  // The triangle count covers only the current view, and repaint_screen publishes it after a whole
  // repaint.
  reset_triangles_displayed();
  activate_clipplanes(true);
  if (!aborted) aborted = draw_geometry(false, false, false, true, abort);
  if (!aborted && get_display_options()->get_self_shadows() && effects && get_enable_realtime_renderer())
    aborted = draw_self_shadows(abort);
  if (!aborted && effects && get_display_options()->get_enable_transparency()) draw_transparent_surfaces();
  deactivate_clipplanes();
  deactivate_lights();
  if (aborted) return true;
  if (get_display_options()->get_display_lens_flares() && effects && get_enable_realtime_renderer())
    draw_lens_flares();
  GUI3D::set_view(get_view_record(n));
  draw_gui3d_objects();
  draw_view_frame(true, n);
  return false;
}

// The current view in four jittered passes summed in the accumulation buffer.
static bool paint_accumulated(bool right_eye, bool effects, bool (*abort)()) {
  // Each pass pushes and pops the modelview, so one pass's jitter does not carry into the next.
  for (int i = 0; i < 4; ++i) {
    gl()->set_matrix_mode(GL_MODELVIEW);
    gl()->push_matrix();
    bool aborted = paint_current_view(right_eye, JITTER[i], effects, abort);
    gl()->set_matrix_mode(GL_MODELVIEW);
    gl()->pop_matrix();
    // An aborted pass returns before GL_RETURN, leaving the colour buffer as that pass left it.
    if (aborted) return true;
    // Pass 0 replaces the old buffer contents, and the others add to it. Four weights of 0.25 sum
    // to 1, so returning with 1 gives the average of the four passes.
    glAccum(i == 0 ? GL_LOAD : GL_ACCUM, 0.25f);
  }
  glAccum(GL_RETURN, 1.0f);
  glFlush();
  return false;
}

bool repaint_views(bool right_eye, bool (*abort)()) {
  high_quality_repaint_performed = false;
  const DisplayOptions* options = get_display_options();
  // Effects (environment, shadows, reflections, transparency) are drawn only when highlight mode
  // is off and hidden lines are not shown.
  bool effects = get_highlight_mode() == 0 && !options->get_display_hidden_line();
  if (effects && get_environment_visible()) compute_environment_vertices();
  if (options->get_enable_reflection()) {
    // Reflection type 1 computes its image first, and that in turn requires the reflection maps to
    // be updated.
    if (options->get_reflection_type() == 1 && update_compute_reflection) {
      compute_reflection_image();
      update_compute_reflection = false;
      update_reflection_data = true;
    }
    if (update_reflection_data || update_reflection_image) {
      update_reflection_maps();
      update_reflection_data = update_reflection_image = false;
    }
  }
  if (options->get_use_display_lists() && (options->get_enable_reflection() || options->get_enable_textures()))
    update_textures();

  const float* area = get_vl_system_viewport();
  // The whole window is cleared with the scissor off, then drawing is limited to the system
  // viewport, given as x, width, y, height.
  gl()->enable_scissor(false);
  clear_color_and_depth();
  gl()->enable_scissor(true, int(area[0]), int(area[2]), int(area[1]), int(area[3]));
  HighlightOptions* highlight = get_highlight_options();
  // Highlight shading applies on screen only, never offscreen.
  if (get_highlight_mode() != 0 && !get_offscreen_rendering() && highlight != nullptr) {
    // Surfaces are shaded by their angle to light 0, seen from the light.
    if (is_valid_light(GL_LIGHT0)) {
      float x, y, z;
      get_light_direction(GL_LIGHT0, &x, &y, &z);
      double model[3] = {x, y, z}, out[3] = {x, y, z};
      // With a model transformation active, the light direction is transformed with it.
      if (transformation_enabled()) transform_vector(model, out);
      highlight->set_direction(float(-out[0]), float(-out[1]), float(-out[2]));
    }
    highlight->apply_colormap();
  }

  int current = get_current_view_number();
  // In stereo only the current view is drawn.
  if (!get_stereo())
    for (int n = 1; n <= NUMBER_OF_VIEWS; ++n)
      if (n != current && get_view_record(n)->enabled && paint_other_view(n, effects, abort)) return true;

  set_view_being_drawn(current);
  if (get_view_record(current)->enabled) {
    // Accumulation runs only when requested and an accumulation buffer exists. Otherwise one pass
    // without jitter is drawn.
    bool aborted = perform_accum_anti_alias && accumulation_buffer_present()
                       ? paint_accumulated(right_eye, effects, abort)
                       : paint_current_view(right_eye, nullptr, effects, abort);
    if (aborted) {
      perform_accum_anti_alias = perform_high_quality_repaint = false;
      return true;
    }
  }
  // The request flags are consumed even when the current view is disabled.
  high_quality_repaint_performed = perform_high_quality_repaint;
  perform_accum_anti_alias = perform_high_quality_repaint = false;
  return false;
}

bool repaint_screen(bool mark_all, bool (*abort)()) {
  // The result is true only when the repaint was aborted.
  if (get_graphics_window() == None) return false;  // no graphics window yet: nothing to draw
  // A window never shown needs no context yet: its first showing is exposed and repainted.
  if (get_graphics_context() == nullptr && !graphics_window_shown()) return false;
  if (mark_all) set_geometry_update();
  make_graphics_context_active();
  // When repaint time is shown, pending GL work is drained first.
  if (get_display_repaint_time()) glFinish();
  // In stereo, the first call consumes the high-quality flags, so the right eye is drawn plainly
  // and high_quality_repaint_performed ends false.
  if (get_stereo()) {
    glDrawBuffer(GL_BACK_LEFT);
    bool aborted = repaint_views(false, abort);
    if (!aborted) {
      glDrawBuffer(GL_BACK_RIGHT);
      aborted = repaint_views(true, abort);
    }
    // The draw buffer goes back to GL_BACK even after an abort.
    glDrawBuffer(GL_BACK);
    if (aborted) return true;
  } else if (repaint_views(false, abort)) {
    return true;
  }
  put_triangles_displayed();
  return false;
}

// ---- Quality and update requests --------------------------------------------

bool allow_accum_anti_alias() {
  // Accumulation is allowed only when the current view is the only enabled one.
  int current = get_current_view_number();
  for (int n = 1; n <= NUMBER_OF_VIEWS; ++n)
    if (n != current && get_view_record(n)->enabled) return false;
  return true;
}

bool set_high_quality_repaint() {
  // The call returns false right after a completed high-quality repaint, until a repaint without
  // one clears the record.
  if (high_quality_repaint_performed) return false;
  // Example: anti-alias mode 2 with two views enabled gives no accumulation. Then only self
  // shadows with a low map size smaller than the high one can still start a high-quality repaint.
  bool accumulate = get_anti_alias_mode() == 2 && allow_accum_anti_alias();
  const DisplayOptions* options = get_display_options();
  if (!accumulate &&
      !(options->get_self_shadows() && options->get_self_shadow_map_size_low() < options->get_self_shadow_map_size_high()))
    return false;
  request_high_quality_repaint(accumulate);
  return true;
}

void request_high_quality_repaint(bool accumulate) {
  perform_accum_anti_alias = accumulate;
  perform_high_quality_repaint = true;
}

bool get_perform_high_quality_repaint() { return perform_high_quality_repaint; }

void set_update_window() {
  // All three reflection flags are set, the lists are marked for update, and the highlight data is
  // marked to reload.
  update_reflection_data = update_reflection_image = update_compute_reflection = true;
  update_lists(true, true, true);
  if (HighlightOptions* highlight = get_highlight_options()) highlight->request_loading();
}

void set_update_reflection() { update_reflection_data = true; }

void set_update_compute_reflection() { update_compute_reflection = update_reflection_data = true; }

// Textures, maps and flares are deleted in the current context before the lists start afresh.
void reset_lists() {
  delete_gui3d_textures();
  delete_environment_textures();
  delete_shadow_maps();
  delete_self_shadow_maps();
  delete_lens_flares();
  delete_all_textures();
  init_lists();
}

bool modify_color(int index, float hls[3]) {
  float r, g, b;
  convert_hls_to_rgb(hls[0], hls[1], hls[2], &r, &g, &b);
  // hls is overwritten with the RGB values even when the index is rejected below.
  hls[0] = r, hls[1] = g, hls[2] = b;
  // Indices outside 0..PALETTE_SIZE-1 return false and leave the colour map unchanged.
  if (index < 0 || index >= int(PALETTE_SIZE)) return false;
  set_colormap_entry(unsigned(index), r, g, b);
  return true;
}

// ---- Selection through a view -------------------------------------------------

// Camera of view n as the selection sees the model; false when there is no view.
static bool selection_camera(int n) {
  // View number 0 means no view lies under the point.
  if (n == 0) return false;
  set_view_being_drawn(n);
  compute_view_camera(n, get_stereo(), false, nullptr);
  if (transformation_enabled()) apply_transformation();
  return true;
}

unsigned long compute_segment_selection(float tx, float ty, unsigned long mode) {
  int n = get_view_number(tx, ty);
  if (!selection_camera(n)) return 0;
  float point[2];
  tek_to_view(tx, ty, &point[0], &point[1]);
  reset_selection();
  uint32_t mirror = get_view_record(n)->mirror_mode;
  unsigned long result = 0;
  // Mirror mode 0 selects unmirrored, 1 mirrored and 2 both. With 2, the mirrored pass's result is
  // returned.
  if (mirror == 0 || mirror == 2) result = select_segments(point, false, mode);
  if (mirror == 1 || mirror == 2) result = select_segments(point, true, mode);
  return result;
}

unsigned long compute_segment_selection_by_region(float x1, float y1, float x2, float y2, unsigned long mode,
                                                  bool inside) {
  // The view is chosen by the first corner alone.
  int n = get_view_number(x1, y1);
  if (!selection_camera(n)) return 0;
  const view_type* v = get_view_record(n);
  float corners[4];
  // Corners become -1..1 across the view's viewport. Example: viewport x 0 with width 2000 maps x
  // 500 and 1500 to -0.5 and 0.5.
  corners[0] = (std::fmin(x1, x2) - v->viewport[0]) / v->viewport[1] * 2 - 1;
  corners[1] = (std::fmin(y1, y2) - v->viewport[2]) / v->viewport[3] * 2 - 1;
  corners[2] = (std::fmax(x1, x2) - v->viewport[0]) / v->viewport[1] * 2 - 1;
  corners[3] = (std::fmax(y1, y2) - v->viewport[2]) / v->viewport[3] * 2 - 1;
  set_selection_frustum(corners);
  reset_selection();
  unsigned long result = select_segments_by_region(corners, false, mode, inside);
  // Here the unmirrored pass runs for every mirror mode. Modes 1 and 2 add a pass flipped in y on
  // the modelview, and that pass's result is returned.
  if (v->mirror_mode == 1 || v->mirror_mode == 2) {
    glScalef(1, -1, 1);
    result = select_segments_by_region(corners, true, mode, inside);
  }
  return result;
}

// A sub-frustum of the current view's frustum from -1..1 corners, keeping near and far. Example:
// sides -2..2 with corners -0.5..0.5 give -1..1.
void set_selection_frustum(const float corners[4]) {
  const view_type* v = get_view_pointer();
  const float* f = v->frustum;
  float width = f[1] - f[0], height = f[3] - f[2];
  float left = f[0] + (corners[0] + 1) / 2 * width, right = f[0] + (corners[2] + 1) / 2 * width;
  float bottom = f[2] + (corners[1] + 1) / 2 * height, top = f[2] + (corners[3] + 1) / 2 * height;
  gl()->set_matrix_mode(GL_PROJECTION);
  glLoadIdentity();
  if (v->perspective)
    glFrustum(left, right, bottom, top, f[4], f[5]);
  else
    glOrtho(left, right, bottom, top, f[4], f[5]);
  gl()->set_matrix_mode(GL_MODELVIEW);
}

// ---- Benchmark --------------------------------------------------------------

// The back buffer inside the last camera's viewport as an RGB TIFF, top row first.
// The file is replaced only by a whole image.
static void dump_back_buffer(const char* file) {
  // Any failure after opening abandons the temporary file, so an existing file keeps its old
  // content.
  atomic_file out{};
  if (atomic_file_open(&out, file) != 0) return;
  TIFF* tif = open_tiff_stream(out.stream, file);
  if (tif == nullptr) {
    atomic_file_abandon(&out);
    return;
  }
  float box[4];
  get_viewport(box);
  uint32_t width = uint32_t(box[2]), height = uint32_t(box[3]);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  TIFFSetField(tif, TIFFTAG_DOCUMENTNAME, file);
  TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, "Vorq Benchmark framebuffer dump");
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  std::vector<unsigned char> row(size_t(width) * 3);
  // Rows are read packed, 3 bytes per pixel with no padding, to match the row buffer.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  bool written = true;
  // GL rows count from the bottom, so TIFF row r reads GL row height - 1 - r. Writing stops at the
  // first failed scanline.
  for (uint32_t r = 0; r < height && written; ++r) {
    glReadPixels(GLint(box[0]), GLint(box[1] + float(height - 1 - r)), GLsizei(width), 1, GL_RGB, GL_UNSIGNED_BYTE,
                 row.data());
    written = TIFFWriteScanline(tif, row.data(), r, 0) >= 0;
  }
  TIFFClose(tif);
  if (written)
    atomic_file_commit(&out);
  else
    atomic_file_abandon(&out);
}

// Ticks run at 100 per second here. Example: 250 frames in 500 ticks give 50.0 frames per second,
// rounded to one decimal. At least one frame is always drawn.
void test_performance(float seconds, const char* file, float* frames_per_second, float* cpu_percent) {
  make_graphics_context_active();
  int64_t t0 = ticks();
  cpu_ticks cpu0 = process_cpu_ticks();
  glFinish();
  // Queued GL and X work finishes before the clock starts.
  XSync(graphics_display(), False);
  long frames = 0;
  int64_t elapsed;
  do {
    // Shadow maps are marked each frame, so their rebuilding is part of the measured work.
    set_update_shadowmaps();
    // repaint_views consumes the accumulation request, so it is renewed every frame.
    if (get_anti_alias_mode() == 2) request_high_quality_repaint(true);
    repaint_screen(true, never_abort_repaint);
    swapbuffers();
    glFinish();
    ++frames;
    elapsed = ticks() - t0;
  } while (double(elapsed) < double(seconds) * 100);
  cpu_ticks cpu1 = process_cpu_ticks();
  // A run shorter than one tick counts as one, which avoids division by zero.
  if (elapsed < 1) elapsed = 1;
  *frames_per_second = float(std::floor(10.0 * double(frames) / (double(elapsed) / 100) + 0.5) / 10);
  *cpu_percent = float(100.0 * double(cpu1.user - cpu0.user + cpu1.system - cpu0.system) / double(elapsed));
  if (file == nullptr) return;
  // After a swap the back buffer is undefined: one more drawing, read before its swap.
  if (get_anti_alias_mode() == 2) request_high_quality_repaint(true);
  repaint_screen(true, never_abort_repaint);
  dump_back_buffer(file);
  swapbuffers();
}
