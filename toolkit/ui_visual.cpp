/*
 * Sets up the X visual, colormap and OpenGL context for dialog windows. It tries GLX attribute
 * lists in order of preference and keeps the first one the server accepts. The context's fixed GL
 * state is set once on a 1×1 scratch window. After that, `begin_drawing` makes the context current
 * on each target window and sets a top-left-origin pixel projection, and `create_window` makes
 * windows with this visual and colormap.
 */
#include "toolkit/ui_visual.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <GL/glx.h>

#include <cstdio>
#include <cstdlib>

#include "base/internal_error.h"
#include "gl/gl_context.h"
#include "toolkit/ui_app_context.h"

#ifndef GLX_TRANSPARENT_TYPE
// Supplies these GLX names when the GLX headers lack them.
#define GLX_TRANSPARENT_TYPE 0x23
#define GLX_TRANSPARENT_RGB 0x8008
#define GLX_TRANSPARENT_INDEX 0x8009
#endif

namespace {

int colormap8_overlay_transparent[] = {GLX_USE_GL, GLX_BUFFER_SIZE, 8, GLX_LEVEL, 1,
                                       GLX_TRANSPARENT_TYPE, GLX_TRANSPARENT_INDEX, None};
int rgba8_overlay_transparent[] = {GLX_USE_GL, GLX_RGBA, GLX_BLUE_SIZE, 3, GLX_RED_SIZE, 3,
                                   GLX_GREEN_SIZE, 2, GLX_LEVEL, 1,
                                   GLX_TRANSPARENT_TYPE, GLX_TRANSPARENT_RGB, None};
int colormap8_overlay[] = {GLX_USE_GL, GLX_BUFFER_SIZE, 8, GLX_LEVEL, 1, None};
int rgba8_overlay[] = {GLX_USE_GL, GLX_RGBA, GLX_BLUE_SIZE, 3, GLX_RED_SIZE, 3,
                       GLX_GREEN_SIZE, 2, GLX_LEVEL, 1, None};
int rgba8[] = {GLX_USE_GL, GLX_RGBA, GLX_BLUE_SIZE, 3, GLX_RED_SIZE, 3, GLX_GREEN_SIZE, 2, None};
int rgba8_db[] = {GLX_USE_GL, GLX_RGBA, GLX_BLUE_SIZE, 3, GLX_RED_SIZE, 3, GLX_GREEN_SIZE, 2,
                  GLX_DOUBLEBUFFER, None};
int rgba15_overlay[] = {GLX_USE_GL, GLX_RGBA, GLX_BLUE_SIZE, 5, GLX_RED_SIZE, 5,
                        GLX_GREEN_SIZE, 5, GLX_LEVEL, 1, None};
int rgba15[] = {GLX_USE_GL, GLX_RGBA, GLX_BLUE_SIZE, 5, GLX_RED_SIZE, 5, GLX_GREEN_SIZE, 5, None};
int rgba15_db[] = {GLX_USE_GL, GLX_RGBA, GLX_BLUE_SIZE, 5, GLX_RED_SIZE, 5, GLX_GREEN_SIZE, 5,
                   GLX_DOUBLEBUFFER, None};
int rgba[] = {GLX_USE_GL, GLX_RGBA, None};
int rgba_db[] = {GLX_USE_GL, GLX_RGBA, GLX_DOUBLEBUFFER, None};

// Each list is tried from first to last until a `nullptr` entry. Lists with `GLX_LEVEL 1` ask for
// an overlay plane, and the size entries are minimum bits per channel.
int* const reduced_color_list[] = {colormap8_overlay_transparent, rgba8_overlay_transparent,
                                   colormap8_overlay, rgba8_overlay, rgba8, rgba8_db, rgba,
                                   rgba_db, nullptr};
int* const full_color_list[] = {rgba15_overlay, rgba15, rgba15_db, rgba, rgba_db, nullptr};

// The checkerboard polygon stipple of the dialog contexts.
struct Halftone {
  GLubyte bytes[128];
  // 128 bytes make the 32 rows of 4 bytes that an OpenGL polygon stipple takes; rows alternate
  // between two complementary bytes, so neighbouring rows are offset by one pixel.
  Halftone() {
    for (int i = 0; i < 128; ++i) bytes[i] = (i / 4) % 2 == 0 ? 0xAA : 0x55;
  }
};
const Halftone halftone;

// Shared by all visuals: the size of the last projection set.
unsigned short last_size_x = 0;
unsigned short last_size_y = 0;

}  // namespace

// Returns the first match, which the caller frees with `XFree`, or `nullptr` when no list matches.
XVisualInfo* UIVisual::find_best_visual(Display* display, const char* name, int* const* lists) {
  for (int i = 0; lists[i] != nullptr; ++i) {
    XVisualInfo* info = glXChooseVisual(display, DefaultScreen(display), lists[i]);
    if (info != nullptr) {
      report_visual_attributes(display, info, name);
      return info;
    }
  }
  return nullptr;
}

void UIVisual::report_visual_attributes(Display*, XVisualInfo*, const char*) {}

// Creates a colormap only when the chosen visual differs from the screen's default visual; the
// destructor frees only a colormap it created.
UIVisual::UIVisual(Display* display_, bool reduced) : display(display_) {
  XVisualInfo* info = find_best_visual(display, reduced ? "Dialog reduced color" : "Dialog full color",
                                       reduced ? reduced_color_list : full_color_list);
  if (info == nullptr) {
    end_if_display_closed();  // no visual, or no answer from a server gone
    internal_error(43, "UIVisual");
  }
  visual = info->visual;
  depth = info->depth;
  int screen = DefaultScreen(display);
  Window root = RootWindow(display, screen);
  own_colormap = visual != DefaultVisual(display, screen);
  colormap = own_colormap ? XCreateColormap(display, root, visual, AllocNone)
                          : DefaultColormap(display, screen);
  // The full visual shares the reduced visual's context when both are the same
  // X visual: one context less to create, and its GL state is set alike below.
  const UIVisual* reduced_visual = AppContext != nullptr ? AppContext->reduced_visual : nullptr;
  // The reduced visual always has its own context, and so does a full visual when no reduced
  // visual exists yet or when its X visual differs.
  own_context = reduced || reduced_visual == nullptr ||
                XVisualIDFromVisual(reduced_visual->visual) != XVisualIDFromVisual(visual);
  // Dialog contexts are RGBA; the first reserved colour stands in for transparent.
  context = own_context ? new XGLContext(display, info, true, false, 0, 0, 0, 0.75f, 0.75f, 0.75f, 0.86f, 0.86f, 0.86f)
                        : reduced_visual->context;
  border_pixel = BlackPixel(display, screen);
  // Without a GL context no dialog can draw, so the program exits.
  if (!context->has_glx_context()) {
    end_if_display_closed();
    fprintf(stderr, "Unable to create GLX context.\n");
    exit(1);
  }
  XSetWindowAttributes attributes;
  attributes.border_pixel = border_pixel;
  attributes.colormap = colormap;
  // A 1×1 window used only to make the context current so that its state can be set up.
  scratch_window = XCreateWindow(display, root, 0, 0, 1, 1, 0, depth, InputOutput, visual,
                                 CWBorderPixel | CWColormap, &attributes);
  begin_drawing(scratch_window, 1, 1);
  // Sets the unpacking state so that glyph bitmaps are read as tightly packed rows, most
  // significant bit first.
  glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  context->set_shade_model(GL_FLAT);
  context->set_matrix_mode(GL_MODELVIEW);
  glLoadIdentity();
  context->set_matrix_mode(GL_PROJECTION);
  // Drawing goes straight to the front buffer, so no buffer swap is needed to show it.
  glDrawBuffer(GL_FRONT);
  glPolygonStipple(halftone.bytes);
  XFree(info);
}

// Deletes the context only when this visual created it, never when it is shared.
UIVisual::~UIVisual() {
  if (own_context) delete context;
  XDestroyWindow(display, scratch_window);
  if (own_colormap) XFreeColormap(display, colormap);
}

// Returns false and keeps the projection when `make_current` reports no switch and the size
// matches the last one set. Otherwise it maps x to columns and y downwards from the top, with a
// 0.375 offset that lands integer coordinates inside pixels. For example, with height 100, y = 0
// maps to 99.375 and y = 99 maps to 0.375.
bool UIVisual::begin_drawing(Window window, unsigned short width, unsigned short height) const {
  bool switched = context->make_current(window);
  if (!switched && width == last_size_x && height == last_size_y) return false;
  if (!switched) {
    // Mesa takes a drawable's new size only when a context is made current on it.
    XGLContext::release();
    context->make_current(window);
  }
  glViewport(0, 0, width, height);
  // A material label's sphere leaves the model-view matrix current.
  context->set_matrix_mode(GL_PROJECTION);
  glLoadIdentity();
  gluOrtho2D(0, width, 0, height);
  glTranslatef(0.375f, float(height) - 1 + 0.375f, 0);
  glScalef(1, -1, 1);
  last_size_x = width;
  last_size_y = height;
  return true;
}

// Pop-ups set `override_redirect`, so the window manager leaves them alone. Children of the root
// window also get `StructureNotifyMask` on top of the fixed event mask.
Window UIVisual::create_window(Window parent, bool pop_up, short x, short y,
                               unsigned short width, unsigned short height,
                               unsigned short border_width, bool exposure_only) const {
  XSetWindowAttributes attributes;
  attributes.border_pixel = border_pixel;
  attributes.colormap = colormap;
  attributes.override_redirect = pop_up;
  attributes.cursor = AppContext->cursor(UIAppContext::cursor_left_ptr);
  long mask = exposure_only ? ExposureMask : 0x807F;
  if (parent == RootWindow(display, DefaultScreen(display))) mask |= StructureNotifyMask;
  attributes.event_mask = mask;
  return XCreateWindow(display, parent, x, y, width, height, border_width, depth, InputOutput,
                       visual, CWBorderPixel | CWColormap | CWOverrideRedirect | CWCursor |
                       CWEventMask, &attributes);
}
