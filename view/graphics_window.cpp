/*
 * Chooses GLX visuals for the display modes, creates and replaces the graphics window and its GL
 * context, fills colour-index colormaps, draws inverting rubber-band lines and boxes, and answers
 * GL and GLX capability queries. preset_window starts it all: it chooses slot 0, decides whether a
 * current dialog context stands in for the window's context, and calls set_display_mode, which
 * picks a visual slot and, when the visual changes, calls create_graphics_window. The window,
 * colormap, context, chosen visuals and current modes live in file-level statics that every
 * function here shares. Rubber drawing must be bracketed by begin_rubber_drawing and
 * end_rubber_drawing. cleanup_window undoes all of it and closes the display last.
 */
#include "view/graphics_window.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/internal_error.h"
#include "gl/gl_context.h"
#include "runtime/predefined.h"
#include "runtime/qob.h"
#include "runtime/user_interface.h"
#include "scene/display_options.h"
#include "scene/materials.h"
#include "scene/offscreen_drawable.h"
#include "toolkit/ui_app_context.h"
#include "toolkit/ui_visual.h"
#include "view/graphics_display.h"
#include "view/offscreen.h"
#include "view/repaint.h"
#include "view/transforms.h"
#include "view/views.h"

// Passed to every internal_error call in this file to name where the error came from.
static const char* const MODULE = "window";

// Replaced by create_graphics_window whenever the visual changes, and reset to None only by
// cleanup_window.
static Window graphics_window = None;
static Colormap graphics_colormap = None;
// Stays null while the context is deferred, until make_graphics_context_active or a window
// replacement makes it.
static XGLContext* graphics_context = nullptr;
// Taken from the first window's size, then set only by resize_graphics_child_windows; the rubber
// projection and the viewport both depend on it.
static unsigned graphics_width = 0, graphics_height = 0;
// Indexed by anti_alias * 6 + color * 2 + stereo; a chosen slot stays null when no visual passes
// visual_matches.
static XVisualInfo* visuals[NUMBER_OF_VISUAL_SLOTS];
// Each slot is chosen on its first use: a choice walks every configuration
// the server offers, and start-up needs only slot 0.
static bool slot_chosen[NUMBER_OF_VISUAL_SLOTS];
static XVisualInfo* current_visual = nullptr;
// Kept apart: get_visuals frees the slots, and current_visual with them.
static VisualID current_visual_id = None;
// Written by set_display_mode; current_anti_alias_mode is set last, after the window and colormaps
// are ready.
static uint32_t current_anti_alias_mode = 0, current_color_mode = 0, current_highlight_mode = 0,
                current_stereo_mode = 0;
// Stays 0 until preset_window reads it after the first display mode is set, so highlight mode 2 is
// refused until then.
static int gl_max_texture_size = 0;
static bool stencil_buffer_present = false;
// Guards against nested begin_rubber_drawing and unmatched end_rubber_drawing calls.
static bool rubber_drawing_active = false;
static bool rubber_on_front = false;  // drawing with X into the window, not GL
// Made on the first front-buffer rubber drawing and freed whenever the window is replaced or
// cleaned up.
static GC rubber_gc = nullptr;
// The window's context waits for the window's first need (see stand_in_visual).
static bool defer_context = false;

// Installed by preset_window in place of Xlib's default handler; it reports the failed request and
// then raises internal error 762.
int x_error_handler(Display* display, XErrorEvent* event) {
  char text[81];
  XGetErrorText(display, event->error_code, text, sizeof text);
  fprintf(stderr, "X error code %d = '%s',\n", event->error_code, text);
  fprintf(stderr, "resource ID %lu, serial number %lu, request code %d, minor code %d.\n", event->resourceid,
          event->serial, event->request_code, event->minor_code);
  internal_error(762, MODULE);
}

// Attribute lists of the visual table. The multisample lists are built at run time.
#define RGB_332 GLX_RED_SIZE, 3, GLX_GREEN_SIZE, 3, GLX_BLUE_SIZE, 2
// Asks for an accumulation buffer with at least 3, 3 and 2 bits of red, green and blue.
#define ACCUM_332 GLX_ACCUM_RED_SIZE, 3, GLX_ACCUM_GREEN_SIZE, 3, GLX_ACCUM_BLUE_SIZE, 2
// Double buffering and a depth buffer of at least 16 bits, shared by every list below.
#define DB_DEPTH GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, 16
// slot_lists pairs each list with a visual slot; a stencil variant is tried first and its plain
// variant second.
static int off_rgb_off[] = {GLX_USE_GL, GLX_RGBA, RGB_332, DB_DEPTH, None};
static int off_rgb_off_stencil[] = {GLX_USE_GL, GLX_RGBA, RGB_332, DB_DEPTH, GLX_STENCIL_SIZE, 1, None};
static int off_rgb_stereo[] = {GLX_USE_GL, GLX_RGBA, RGB_332, GLX_STEREO, DB_DEPTH, None};
static int off_rgb_stereo_stencil[] = {GLX_USE_GL, GLX_RGBA, RGB_332, GLX_STEREO, DB_DEPTH, GLX_STENCIL_SIZE, 1, None};
static int off_8bit_off[] = {GLX_USE_GL, GLX_BUFFER_SIZE, 8, DB_DEPTH, None};
static int off_8bit_stereo[] = {GLX_USE_GL, GLX_BUFFER_SIZE, 8, GLX_STEREO, DB_DEPTH, None};
static int off_12bit_off[] = {GLX_USE_GL, GLX_BUFFER_SIZE, 12, DB_DEPTH, None};
static int off_12bit_stereo[] = {GLX_USE_GL, GLX_BUFFER_SIZE, 12, GLX_STEREO, DB_DEPTH, None};
static int accumulation_rgb_off[] = {GLX_USE_GL, GLX_RGBA, RGB_332, ACCUM_332, DB_DEPTH, None};
static int accumulation_rgb_off_stencil[] = {GLX_USE_GL, GLX_RGBA, RGB_332, ACCUM_332, DB_DEPTH,
                                             GLX_STENCIL_SIZE, 1, None};
static int accumulation_rgb_stereo[] = {GLX_USE_GL, GLX_RGBA, RGB_332, ACCUM_332, GLX_STEREO, DB_DEPTH, None};
static int accumulation_rgb_stereo_stencil[] = {GLX_USE_GL, GLX_RGBA, RGB_332, ACCUM_332, GLX_STEREO, DB_DEPTH,
                                                GLX_STENCIL_SIZE, 1, None};
static int accumulation_8bit_off[] = {GLX_USE_GL, GLX_BUFFER_SIZE, 8, ACCUM_332, DB_DEPTH, None};
static int accumulation_8bit_stereo[] = {GLX_USE_GL, GLX_BUFFER_SIZE, 8, ACCUM_332, GLX_STEREO, DB_DEPTH, None};
static int accumulation_12bit_off[] = {GLX_USE_GL, GLX_BUFFER_SIZE, 12, ACCUM_332, DB_DEPTH, None};
static int accumulation_12bit_stereo[] = {GLX_USE_GL, GLX_BUFFER_SIZE, 12, ACCUM_332, GLX_STEREO, DB_DEPTH, None};

// What an attribute list asks, read back from the list itself.
struct VisualRequest {
  // Flags that GLX lists give as bare tokens without a value.
  bool rgba = false, stereo = false, double_buffer = false;
  // Minimum sizes; 0 means the list did not ask.
  int buffer_size = 0, depth = 0, stencil = 0, accum[3] = {0, 0, 0}, sample_buffers = 0, samples = 0;
};

// Bare tokens are only flagged, while each sized token also consumes the value that follows it;
// the default case skips one value so that the walk stays aligned on tokens.
static VisualRequest read_request(const int* list) {
  VisualRequest r;
  for (const int* a = list; *a != None; ++a) {
    switch (*a) {
      case GLX_USE_GL: break;
      case GLX_RGBA: r.rgba = true; break;
      case GLX_STEREO: r.stereo = true; break;
      case GLX_DOUBLEBUFFER: r.double_buffer = true; break;
      case GLX_BUFFER_SIZE: r.buffer_size = *++a; break;
      case GLX_DEPTH_SIZE: r.depth = *++a; break;
      case GLX_STENCIL_SIZE: r.stencil = *++a; break;
      case GLX_ACCUM_RED_SIZE: r.accum[0] = *++a; break;
      case GLX_ACCUM_GREEN_SIZE: r.accum[1] = *++a; break;
      case GLX_ACCUM_BLUE_SIZE: r.accum[2] = *++a; break;
      case GLX_SAMPLE_BUFFERS: r.sample_buffers = *++a; break;
      case GLX_SAMPLES: r.samples = *++a; break;
      default: ++a; break;  // a token with a value that is not checked
    }
  }
  return r;
}

// A failed query yields -1, which fails every minimum test in visual_matches, including a minimum
// of 0.
static int config_of(Display* display, XVisualInfo* vi, int attribute) {
  int value = 0;
  if (glXGetConfig(display, vi, attribute, &value) != 0) return -1;
  return value;
}

// A chosen visual is kept only when it is what the list asked: GLX may answer
// a colour-index list with an RGBA visual, and using that would fail later.
static bool visual_matches(Display* display, XVisualInfo* vi, const int* list) {
  // Each requested size is a minimum; boolean properties must match exactly in both directions.
  VisualRequest r = read_request(list);
  if ((config_of(display, vi, GLX_RGBA) == 1) != r.rgba) return false;
  // An RGBA request needs a TrueColor or DirectColor class, and an index request needs any other
  // class.
  bool true_color = vi->c_class == TrueColor || vi->c_class == DirectColor;
  if (true_color != r.rgba) return false;
  if ((config_of(display, vi, GLX_STEREO) == 1) != r.stereo) return false;
  if (r.double_buffer && config_of(display, vi, GLX_DOUBLEBUFFER) != 1) return false;
  if (config_of(display, vi, GLX_DEPTH_SIZE) < r.depth) return false;
  if (config_of(display, vi, GLX_STENCIL_SIZE) < r.stencil) return false;
  // The buffer size is only checked for index lists, because RGBA lists ask for per-channel sizes
  // instead.
  if (!r.rgba && config_of(display, vi, GLX_BUFFER_SIZE) < r.buffer_size) return false;
  static const int ACCUM[3] = {GLX_ACCUM_RED_SIZE, GLX_ACCUM_GREEN_SIZE, GLX_ACCUM_BLUE_SIZE};
  for (int i = 0; i < 3; ++i)
    if (config_of(display, vi, ACCUM[i]) < r.accum[i]) return false;
  // A list without samples rejects multisample visuals, so the plain slots never get one.
  if (r.samples > 0) {
    if (config_of(display, vi, GLX_SAMPLE_BUFFERS) < 1 || config_of(display, vi, GLX_SAMPLES) < r.samples)
      return false;
  } else if (config_of(display, vi, GLX_SAMPLE_BUFFERS) > 0) {
    return false;
  }
  return true;
}

// Returns an owned XVisualInfo or null; a visual that GLX offers but that fails the check is freed
// here.
static XVisualInfo* choose(Display* display, int* list) {
  XVisualInfo* vi = glXChooseVisual(display, DefaultScreen(display), list);
  if (vi != nullptr && !visual_matches(display, vi, list)) {
    XFree(vi);
    vi = nullptr;
  }
  return vi;
}

// Used where the first list adds a stencil buffer, so stencil is preferred but not required.
static XVisualInfo* choose_either(Display* display, int* first, int* second) {
  XVisualInfo* vi = choose(display, first);
  return vi != nullptr ? vi : choose(display, second);
}

// A multisample list: colour_bits 0 for RGBA, else the index buffer size.
static std::vector<int> multisample_list(int colour_bits, bool stereo, bool stencil, int samples) {
  // Example: colour_bits 0, stereo, stencil, 4 samples gives USE_GL, RGBA, 3/3/2 colour, STEREO,
  // SAMPLE_BUFFERS 1, SAMPLES 4, double buffer, depth 16, STENCIL 1, None.
  std::vector<int> l = {GLX_USE_GL};
  if (colour_bits == 0)
    l.insert(l.end(), {GLX_RGBA, RGB_332});
  else
    l.insert(l.end(), {GLX_BUFFER_SIZE, colour_bits});
  if (stereo) l.push_back(GLX_STEREO);
  l.insert(l.end(), {GLX_SAMPLE_BUFFERS, 1, GLX_SAMPLES, samples, DB_DEPTH});
  if (stencil) l.insert(l.end(), {GLX_STENCIL_SIZE, 1});
  l.push_back(None);
  return l;
}

// The lists of the slots that are not multisample, the second tried when the first finds none.
struct SlotLists {
  // Slot index, as computed by set_display_mode.
  int slot;
  int* first;
  // Null when the slot has no fallback list.
  int* second;
};
// Covers slots 0 to 5 and 12 to 17; slots 6 to 11 are built by choose_slot from multisample_list.
static const SlotLists slot_lists[] = {
    {0, off_rgb_off_stencil, off_rgb_off},
    {1, off_rgb_stereo_stencil, off_rgb_stereo},
    {2, off_8bit_off, nullptr},
    {3, off_8bit_stereo, nullptr},
    {4, off_12bit_off, nullptr},
    {5, off_12bit_stereo, nullptr},
    {12, accumulation_rgb_off_stencil, accumulation_rgb_off},
    {13, accumulation_rgb_stereo_stencil, accumulation_rgb_stereo},
    {14, accumulation_8bit_off, nullptr},
    {15, accumulation_8bit_stereo, nullptr},
    {16, accumulation_12bit_off, nullptr},
    {17, accumulation_12bit_stereo, nullptr},
};

// Returns an owned visual or null for any slot from 0 to 17.
static XVisualInfo* choose_slot(Display* d, int slot) {
  for (const SlotLists& l : slot_lists)
    if (l.slot == slot) return l.second != nullptr ? choose_either(d, l.first, l.second) : choose(d, l.first);
  // Slots 6 to 11: multisample, 4 samples if offered, else 3, else 2.
  bool stereo = slot % 2 == 1;
  // Slots 6 and 7 are RGBA, 8 and 9 use an 8-bit index buffer, and 10 and 11 a 12-bit one; for
  // example, slot 9 gives colour_bits 8 with stereo.
  int colour_bits = slot < 8 ? 0 : slot < 10 ? 8 : 12;
  // For RGBA each sample count tries stencil before no stencil, so stencil at 3 samples wins over
  // none at 4.
  for (int n = 4; n >= 2; --n) {
    XVisualInfo* vi;
    if (colour_bits == 0) {
      std::vector<int> with = multisample_list(0, stereo, true, n);
      std::vector<int> without = multisample_list(0, stereo, false, n);
      vi = choose_either(d, with.data(), without.data());
    } else {
      std::vector<int> list = multisample_list(colour_bits, stereo, false, n);
      vi = choose(d, list.data());
    }
    if (vi != nullptr) return vi;
  }
  return nullptr;
}

// Also clears slot_chosen so that the next visual_slot chooses again with the current display.
static void forget_visuals() {
  for (int slot = 0; slot < NUMBER_OF_VISUAL_SLOTS; ++slot) {
    if (visuals[slot] != nullptr) XFree(visuals[slot]);
    visuals[slot] = nullptr;
    slot_chosen[slot] = false;
  }
}

// Chooses each slot at most once; a slot that found nothing stays null and is not retried until
// forget_visuals.
static XVisualInfo* visual_slot(int slot) {
  if (!slot_chosen[slot]) {
    visuals[slot] = choose_slot(graphics_display(), slot);
    slot_chosen[slot] = true;
  }
  return visuals[slot];
}

// Only slot 0 is chosen eagerly, and the program halts without it since set_display_mode(0, 0, 0,
// 0) needs it.
void get_visuals() {
  forget_visuals();
  if (visual_slot(0) == nullptr) halt("no suitable TrueColor visual available");
}

// Out-of-range slots return null instead of indexing past the table.
XVisualInfo* get_visual_slot(int slot) {
  return slot >= 0 && slot < NUMBER_OF_VISUAL_SLOTS ? visual_slot(slot) : nullptr;
}

// Beyond the ranges, a colour-index mode allows neither highlight 2 nor anti-alias 2, and
// highlight 2 needs textures of at least 256. Example: anti_alias 1, color 0, stereo 1 checks slot
// 7.
bool available_display_mode(uint32_t anti_alias, uint32_t color, uint32_t highlight, uint32_t stereo) {
  if (anti_alias > 2 || color > 2 || highlight > 2 || stereo > 1) return false;
  if (color != 0 && (highlight == 2 || anti_alias == 2)) return false;
  if (highlight == 2 && gl_max_texture_size < 256) return false;
  return visual_slot(int(anti_alias * 6 + color * 2 + stereo)) != nullptr;
}

// Returns false without work when the same modes are asked again after a visual has been set, and
// true otherwise.
bool set_display_mode(uint32_t anti_alias, uint32_t color, uint32_t highlight, uint32_t stereo) {
  if (current_visual != nullptr && anti_alias == current_anti_alias_mode && color == current_color_mode &&
      highlight == current_highlight_mode && stereo == current_stereo_mode)
    return false;
  // Out-of-range modes are internal errors here, where available_display_mode would only return
  // false.
  if (anti_alias > 2 || color > 2 || highlight > 2 || stereo > 1) internal_error(683, MODULE);
  XVisualInfo* vi = visual_slot(int(color * 2 + anti_alias * 6 + stereo));
  if (vi == nullptr) internal_error(683, MODULE);
  current_color_mode = color, current_highlight_mode = highlight, current_stereo_mode = stereo;
  HighlightOptions* highlight_options = get_highlight_options();
  // The colormap setup runs only for index or highlighted modes, and before any window is
  // replaced.
  if (highlight_options != nullptr && (color != 0 || highlight != 0)) highlight_options->setup_colormap(color, highlight);
  // Different modes may resolve to the same visual, and then the window and its context are kept.
  if (current_visual == nullptr || XVisualIDFromVisual(vi->visual) != current_visual_id) {
    current_visual = vi;
    current_visual_id = XVisualIDFromVisual(vi->visual);
    create_graphics_window();
    int stencil = 0;
    if (glXGetConfig(graphics_display(), current_visual, GLX_STENCIL_SIZE, &stencil) != 0)
      internal_error(703, MODULE);
    // Read once per new visual because two slots differ in whether stencil was found.
    stencil_buffer_present = stencil > 0;
  }
  set_stereo(stereo == 1);
  if (color != 0) init_color_index_graphics();
  if (highlight_options != nullptr) highlight_options->init_highlight(highlight);
  current_anti_alias_mode = anti_alias;
  set_update_material();
  return true;
}

// The window's context, current on it, with the GL state every frame starts from.
static void make_graphics_context() {
  // Index mode follows the colour mode; mode 1 is the 8-bit one.
  bool index_mode = current_color_mode != 0, eight_bit = current_color_mode == 1;
  // The 4/10 and 4/256 pairs match the levels and base that init_color_index_graphics uses when
  // highlighting is on.
  graphics_context = new XGLContext(graphics_display(), current_visual, true, index_mode, eight_bit ? 4 : 10,
                                    eight_bit ? 4 : 256, 0, 0.75f, 0.75f, 0.75f, 0.86f, 0.86f, 0.86f);
  if (!graphics_context->has_glx_context()) {
    // Made at the window's first need, it may meet a display already gone:
    // the round trip then reports the lost display, as any request would.
    XSync(graphics_display(), False);
    halt("Unable to create graphics GLX context");
  }
  // Made current at once so that reset_gl_state and the draw-buffer choice apply to this context.
  graphics_context->make_current(graphics_window);
  reset_gl_state();
  glDrawBuffer(GL_BACK);
  set_update_window();
}

// Must run after current_visual is set, since the colormap and window are created for it.
void create_graphics_window() {
  Display* d = graphics_display();
  int screen = DefaultScreen(d);
  int x = 0, y = 0;
  // A first window covers the whole screen at 0, 0, while a replacement takes the old window's
  // geometry below.
  unsigned width = unsigned(DisplayWidth(d, screen)), height = unsigned(DisplayHeight(d, screen));
  Window old_window = graphics_window;
  bool was_shown = false;
  // A replaced window's context is made again at once only when the old one had been made.
  bool make_context = old_window == None ? !defer_context : graphics_context != nullptr;
  if (old_window != None) {
    XWindowAttributes shown;
    // Remembered so that the new window is mapped only if the old one was visible.
    was_shown = XGetWindowAttributes(d, old_window, &shown) != 0 && shown.map_state != IsUnmapped;
    Window root;
    unsigned border, depth;
    XGetGeometry(d, old_window, &root, &x, &y, &width, &height, &border, &depth);
    // Lists are reset and rubber drawing ended while the old context is still current, before it
    // is deleted.
    if (graphics_context != nullptr) {
      // The lists and textures hold names of the old context: freed there, made anew in the next.
      graphics_context->make_current(old_window);
      reset_lists();
      if (rubber_drawing_active) end_rubber_drawing();
    }
    if (rubber_gc != nullptr) XFreeGC(d, rubber_gc);  // the new visual's depth may differ
    rubber_gc = nullptr;
    delete graphics_context;
    graphics_context = nullptr;
    // Freed after the context is deleted; the new colormap is created for the new visual below.
    XFreeColormap(d, graphics_colormap);
  }
  bool index_mode = current_color_mode != 0;
  // Index mode allocates every cell so that XStoreColor can write them; TrueColor needs no
  // writable cells.
  graphics_colormap = XCreateColormap(d, RootWindow(d, screen), current_visual->visual, index_mode ? AllocAll : AllocNone);
  XSetWindowAttributes attributes{};
  attributes.border_pixel = BlackPixel(d, screen);
  attributes.colormap = graphics_colormap;
  // StructureNotifyMask brings the configure events of resizes, and ExposureMask brings the
  // repaint requests.
  attributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | EnterWindowMask |
                          LeaveWindowMask | PointerMotionMask | ExposureMask | StructureNotifyMask;
  graphics_window = XCreateWindow(d, RootWindow(d, screen), x, y, width, height, 0, current_visual->depth,
                                  InputOutput, current_visual->visual, CWBorderPixel | CWColormap | CWEventMask,
                                  &attributes);
  // With the context deferred on a first window, make_graphics_context_active makes it later.
  if (make_context) make_graphics_context();
  if (old_window != None) {
    // Its unmapping and destruction are no events of ours: nothing knows the window any more.
    XSelectInput(d, old_window, NoEventMask);
    XDestroyWindow(d, old_window);
    // An index colormap is installed explicitly so that its colours show at once.
    if (index_mode) XInstallColormap(d, graphics_colormap);
    // A window that the YARL program has not shown yet stays hidden.
    if (was_shown) XMapRaised(d, graphics_window);
    reset_graphics_window();
  }
  // Only the first window sets the size; later changes come through resize_graphics_child_windows.
  if (graphics_width == 0) graphics_width = width, graphics_height = height;
}

// While rendering offscreen the offscreen context stays current.
void make_graphics_context_active() {
  // A deferred context is made here the first time the window needs one.
  if (get_offscreen_rendering()) return;
  if (graphics_context != nullptr) graphics_context->make_current(graphics_window);
  else if (graphics_window != None) make_graphics_context();
}

// False when no window exists yet, or when X cannot read the window's attributes.
bool graphics_window_shown() {
  XWindowAttributes shown;
  return graphics_window != None && XGetWindowAttributes(graphics_display(), graphics_window, &shown) != 0 &&
         shown.map_state != IsUnmapped;
}

// Swaps the window's buffers even while offscreen rendering holds another context current.
void swapbuffers() { glXSwapBuffers(graphics_display(), graphics_window); }

// Needs a current context, since it calls XGLContext::current_context directly.
void reset_gl_state() {
  static const GLfloat ambient[4] = {0, 0, 0, 1};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glDisable(GL_COLOR_MATERIAL);
  glPixelStorei(GL_UNPACK_SWAP_BYTES, 0);
  glPixelStorei(GL_UNPACK_LSB_FIRST, 0);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  // Alignment 1 lets pixel rows of any byte width be read with no padding between rows.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  XGLContext::current_context->enable_dithering(false);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
}

// Components run from 0 to 1 and are scaled to X's 16-bit range; for example, 0.5 gives 32767.
void set_color_ramp(int index, const float rgb[3]) {
  XColor c{};
  c.pixel = unsigned(index);
  c.red = uint16_t(rgb[0] * 65535), c.green = uint16_t(rgb[1] * 65535), c.blue = uint16_t(rgb[2] * 65535);
  c.flags = DoRed | DoGreen | DoBlue;
  XStoreColor(graphics_display(), graphics_colormap, &c);
}

// Builds a levels-cubed colour cube. With 8-bit and no highlight, levels is 6 and base is 0, so
// pixels 0 to 215; r 1, g 2, b 3 gives pixel 3 + 6 * (2 + 6) = 51, with red 65535 / 5 = 13107.
void init_color_index_graphics() {
  bool eight_bit = current_color_mode == 1;
  int levels = current_highlight_mode == 0 ? (eight_bit ? 6 : 16) : (eight_bit ? 4 : 10);
  // With highlighting, the cube starts at 4 or 256 and uses 4 or 10 levels, leaving the cells
  // below base free.
  int base = current_highlight_mode == 0 ? 0 : (eight_bit ? 4 : 256);
  for (int r = 0; r < levels; ++r)
    for (int g = 0; g < levels; ++g)
      for (int b = 0; b < levels; ++b) {
        XColor c{};
        c.pixel = unsigned(base + b + levels * (g + levels * r));
        c.red = uint16_t(r * 65535 / (levels - 1));
        c.green = uint16_t(g * 65535 / (levels - 1));
        c.blue = uint16_t(b * 65535 / (levels - 1));
        c.flags = DoRed | DoGreen | DoBlue;
        XStoreColor(graphics_display(), graphics_colormap, &c);
      }
}

// Only records the size that the rubber projection and viewport use.
void resize_graphics_child_windows(unsigned width, unsigned height) {
  graphics_width = width;
  graphics_height = height;
}

Window get_graphics_window() { return graphics_window; }
XGLContext* get_graphics_context() { return graphics_context; }
uint32_t get_anti_alias_mode() { return current_anti_alias_mode; }
bool get_color_index_mode() { return current_color_mode != 0; }
uint32_t get_highlight_mode() { return current_highlight_mode; }
int get_gl_max_texture_size() { return gl_max_texture_size; }
bool get_stencil_buffer_present() { return stencil_buffer_present; }

// Mesa does not show GL drawing into the front buffer over the window, so the
// front-buffer band inverts the window's pixels with X core drawing instead;
// the back buffer is drawn with GL's inverting blend.
void begin_rubber_drawing(bool front) {
  // Nested rubber drawing is an internal error, because the back-buffer path pushes matrices that
  // only end_rubber_drawing pops.
  if (rubber_drawing_active) internal_error(779, MODULE);
  rubber_drawing_active = true;
  make_graphics_context_active();
  rubber_on_front = front;
  if (front) {
    glXWaitGL();  // what GL drew is on the window before X inverts it
    if (rubber_gc == nullptr) {
      XGCValues values{};
      values.function = GXinvert;
      values.plane_mask = AllPlanes;
      values.line_width = 0;
      // A line width of 0 gives X's thin lines, and GXinvert over all planes means drawing twice
      // restores the pixels.
      rubber_gc = XCreateGC(graphics_display(), graphics_window, GCFunction | GCPlaneMask | GCLineWidth, &values);
    }
    return;
  }
  XGLContext* gl = graphics_context;
  // Depth testing is turned off so that the band shows over everything already drawn.
  gl->enable_depth_testing(false);
  if (current_color_mode != 0) {
    gl->enable_logic_op(true, GL_XOR);
  } else {
    gl->enable_blending(true);
    // With white as the source colour, the blend writes 1 - dst, which inverts the pixels and
    // restores them on a second draw; index mode gets the same effect from XOR.
    gl->set_blend_func(GL_ONE_MINUS_DST_COLOR, GL_ZERO);
  }
  gl->set_gl_color(1, 1, 1);
  gl->set_matrix_mode(GL_PROJECTION);
  gl->push_matrix();
  glLoadIdentity();
  // Maps tek coordinates 0 to 4095 by 0 to 3276 onto the whole viewport.
  glOrtho(0, 4095, 0, 3276, -1, 1);
  gl->set_matrix_mode(GL_MODELVIEW);
  gl->push_matrix();
  glViewport(0, 0, GLsizei(graphics_width), GLsizei(graphics_height));
  glLoadIdentity();
  // Vertices are offset by 0.375 so that they fall inside pixels; pixel_x and pixel_y use the same
  // offset so both paths hit the same pixels.
  glTranslatef(0.375f, 0.375f, 0);
  gl->enable_scissor(false);
}

// A tek position as the window pixel that GL's projection above puts it on.
static int pixel_x(uint16_t x) {
  // Example: with a width of 1000, x 2047 gives 2047.375 * 1000 / 4095 = 499.97, so pixel 499; x
  // 4095 would give 1000 and is clamped to 999.
  int px = int((x + 0.375) * graphics_width / 4095.0);
  return px < int(graphics_width) ? px : int(graphics_width) - 1;
}
static int pixel_y(uint16_t y) {
  int py = int((y + 0.375) * graphics_height / 3276.0);
  if (py >= int(graphics_height)) py = int(graphics_height) - 1;
  // Flipped because X counts rows downward from the top while the GL projection counts them
  // upward.
  return int(graphics_height) - 1 - py;
}

static void rubber_line(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) {
  if (rubber_on_front) {
    XDrawLine(graphics_display(), graphics_window, rubber_gc, pixel_x(x1), pixel_y(y1), pixel_x(x2), pixel_y(y2));
    return;
  }
  glBegin(GL_LINES);
  glVertex2i(x1, y1);
  glVertex2i(x2, y2);
  glEnd();
}

static void rubber_box(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) {
  if (rubber_on_front) {
    // X draws no pixel of a rectangle's outline twice, so a second draw restores it.
    int left = std::min(pixel_x(x1), pixel_x(x2)), right = std::max(pixel_x(x1), pixel_x(x2));
    int top = std::min(pixel_y(y1), pixel_y(y2)), bottom = std::max(pixel_y(y1), pixel_y(y2));
    // The width and height are the corner differences, as XDrawRectangle spans one pixel more than
    // each.
    XDrawRectangle(graphics_display(), graphics_window, rubber_gc, left, top, unsigned(right - left),
                   unsigned(bottom - top));
    return;
  }
  glBegin(GL_LINE_LOOP);
  glVertex2i(x1, y1);
  glVertex2i(x1, y2);
  glVertex2i(x2, y2);
  glVertex2i(x2, y1);
  glEnd();
}

static void flush_rubber() {
  // Front drawing goes through X and back drawing through GL, so each path flushes its own queue.
  if (rubber_on_front) XFlush(graphics_display());
  else glFlush();
}

void draw_rubber_line(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) {
  rubber_line(x1, y1, x2, y2);
  flush_rubber();
}
// Redrawing over the same inverted pixels erases the band; without a flush it is shown together
// with the next draw.
void clear_rubber_line(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) { rubber_line(x1, y1, x2, y2); }
void draw_rubber_box(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) {
  rubber_box(x1, y1, x2, y2);
  flush_rubber();
}
void clear_rubber_box(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) { rubber_box(x1, y1, x2, y2); }

void end_rubber_drawing() {
  if (!rubber_drawing_active) internal_error(861, MODULE);
  rubber_drawing_active = false;
  // The front path pushed no GL state, so only the pending X drawing is sent.
  if (rubber_on_front) {
    XFlush(graphics_display());
    rubber_on_front = false;
    return;
  }
  XGLContext* gl = graphics_context;
  // Pops the projection and modelview matrices pushed by begin_rubber_drawing, in the same order.
  gl->set_matrix_mode(GL_PROJECTION);
  gl->pop_matrix();
  gl->set_matrix_mode(GL_MODELVIEW);
  gl->pop_matrix();
  gl->enable_blending(false);
  if (current_color_mode != 0) gl->enable_logic_op(false);
  glDrawBuffer(GL_BACK);
}

// Whole-word test would be stricter; a prefix of a longer name counts as present.
static bool contains_name(const char* list, const char* name) { return list != nullptr && strstr(list, name) != nullptr; }

// Reads the extensions string of the default screen.
bool get_glx_extension(Display* display, const char* name) {
  return contains_name(glXQueryExtensionsString(display, DefaultScreen(display)), name);
}

// Needs a current context, since glGetString reads from it.
bool get_gl_extension(const char* name) {
  return contains_name(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), name);
}

bool get_gl_version(unsigned char major, unsigned char minor) { return gl_version_at_least(major, minor); }

bool get_glx_version(Display* display, int major, int minor) {
  int have_major = 0, have_minor = 0;
  if (!glXQueryVersion(display, &have_major, &have_minor)) return false;
  // Example: a server at 1.4 satisfies a request for 1.3, and one at 2.0 satisfies 1.5.
  return have_major > major || (have_major == major && have_minor >= minor);
}

// A dialog context current on the graphics display stands in for the window's
// context at start-up: it answers the implementation's limits and the
// offscreen probe, and the window's own context is made when first needed.
static const UIVisual* stand_in_visual() {
  // Only a dialog on the same display can stand in for the window, as contexts do not cross
  // displays.
  if (AppContext == nullptr || AppContext->ui_display != graphics_display()) return nullptr;
  for (const UIVisual* v : {AppContext->reduced_visual, AppContext->full_visual})
    if (v != nullptr && v->context != nullptr && v->context == XGLContext::current_context) return v;
  return nullptr;
}

bool probe_offscreen_drawable() {
  constexpr int SIZE = 512, RED = 3, GREEN = 3, BLUE = 2, DEPTH = 16;
  Display* d = graphics_display();
  // With the window's context made, it alone decides whether a 512-pixel pbuffer of 3/3/2 colour
  // and depth 16 can be made.
  if (graphics_context != nullptr && current_visual_id != None &&
      OffscreenDrawable::context_takes_pbuffer(d, graphics_context, current_visual_id, SIZE, SIZE, RED, GREEN, BLUE,
                                               DEPTH))
    return true;
  // Before the window's context: a dialog context takes a pbuffer of its own
  // configuration, and the window's configuration makes one as wanted.
  const UIVisual* stand_in = graphics_context == nullptr ? stand_in_visual() : nullptr;
  if (stand_in != nullptr && current_visual_id != None &&
      OffscreenDrawable::context_takes_pbuffer(d, stand_in->context, XVisualIDFromVisual(stand_in->visual), SIZE,
                                               SIZE, 0, 0, 0, 0) &&
      OffscreenDrawable::context_takes_pbuffer(d, nullptr, current_visual_id, SIZE, SIZE, RED, GREEN, BLUE, DEPTH))
    return true;
  // Remembered before the probe so that the context current before it can be made current again
  // afterwards.
  XGLContext* current = XGLContext::current_context;
  GLXDrawable drawable = XGLContext::current_drawable;
  bool worked;
  {
    // The probe is destroyed at the end of this block, before the earlier context is restored.
    OffscreenDrawable probe(d, SIZE, SIZE, RED, GREEN, BLUE, DEPTH, true);
    worked = probe.has_context();
  }
  if (current != nullptr) current->make_current(drawable);  // the probe's context is gone
  return worked;
}

void preset_window() {
  Display* d = graphics_display();
  // Installed before any GLX call, so that failures during visual choice and window creation are
  // reported.
  XSetErrorHandler(x_error_handler);
  int error_base, event_base;
  if (!glXQueryExtension(d, &error_base, &event_base)) halt("OpenGL X extension (GLX) not available");
  get_visuals();
  init_highlight_options();
  // Decided before set_display_mode, since create_graphics_window reads it for the first window.
  defer_context = stand_in_visual() != nullptr;
  set_display_mode(0, 0, 0, 0);
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &gl_max_texture_size);
  if (gl_max_texture_size > 2048) gl_max_texture_size = 2048;
  init_views();
  change_vl_system_viewport(0, float(graphics_width), 0, float(graphics_height));
  // Records the result of the probe as 1 or 0 in predefined 106.
  put_predef(106, probe_offscreen_drawable() ? 1 : 0);
}

void cleanup_window() {
  cleanup_logos();
  // The GC and the context are released before the window they were made for.
  if (rubber_gc != nullptr) XFreeGC(graphics_display(), rubber_gc);
  rubber_gc = nullptr;
  delete graphics_context;
  graphics_context = nullptr;
  Display* d = graphics_display();
  if (graphics_window != None) XDestroyWindow(d, graphics_window);
  if (graphics_colormap != None) XFreeColormap(d, graphics_colormap);
  graphics_window = None;
  graphics_colormap = None;
  current_visual = nullptr;
  current_visual_id = None;
  // Reset so that a later preset_window decides again whether to defer the context.
  defer_context = false;
  forget_visuals();
  // Closed last, as every release above still sends requests to this display.
  close_graphics_display();
}
