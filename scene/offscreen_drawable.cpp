/*
 * Makes an offscreen GL surface with its own context. The constructor first tries a pbuffer made
 * from a chosen framebuffer configuration. Failing that, it tries a GLX pixmap on a chosen visual.
 * It keeps the first surface whose context passes test_context. X errors are swallowed while
 * trying, and the outcome is published as a predefined value. context_takes_pbuffer answers the
 * same question for an existing context and keeps nothing. Once a context exists, exactly one of
 * pbuffer and glx_pixmap holds a surface, which make_current relies on.
 */
#include "scene/offscreen_drawable.h"

#include "base/internal_error.h"
#include "gl/gl_context.h"
#include "runtime/predefined.h"
#include "view/graphics_window.h"

namespace {

// Predefined variable set to 1 when the constructor made a context, else 0.
constexpr int PREDEF_OFFSCREEN = 106;

// Xlib calls its default handler, which ends the program, unless another is installed; returning
// here simply drops the error of a failed GLX or pixmap request.
int ignore_errors(Display*, XErrorEvent*) { return 0; }

}  // namespace

OffscreenDrawable::OffscreenDrawable(Display* d, int width, int height, int red_bits, int green_bits, int blue_bits,
                                     int depth_bits, bool want_pbuffer)
    : display(d) {
  // The first XSync flushes earlier requests so their errors still reach the previous handler. The
  // second XSync, before the handler is restored, makes the errors of the requests here arrive
  // while they are ignored.
  XSync(display, False);
  int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(ignore_errors);
  const int sizes[4] = {red_bits, green_bits, blue_bits, depth_bits};
  // The pixmap is tried only when no pbuffer context came about, so pbuffer and glx_pixmap never
  // both hold a surface.
  bool made = want_pbuffer && get_glx_version(display, 1, 3) && try_pbuffer(width, height, sizes);
  if (!made) try_glx_pixmap(width, height, sizes);
  XSync(display, False);
  XSetErrorHandler(previous);
  put_predef(PREDEF_OFFSCREEN, context != nullptr ? 1 : 0);
}

bool OffscreenDrawable::context_takes_pbuffer(Display* d, XGLContext* context, VisualID visual, int width, int height,
                                              int red_bits, int green_bits, int blue_bits, int depth_bits) {
#ifdef _WIN32
  (void)d, (void)context, (void)visual, (void)width, (void)height, (void)red_bits, (void)green_bits, (void)blue_bits,
      (void)depth_bits;
  return false;  // the layer's configurations name no visual
#else
  // A given context must be direct, as try_pbuffer demands of its own; with no context this test
  // is skipped.
  if (!get_glx_version(d, 1, 3)) return false;
  if (context != nullptr && (context->get_glx_context() == nullptr || !glXIsDirect(d, context->get_glx_context())))
    return false;
  int count = 0;
  GLXFBConfig* configs = glXGetFBConfigs(d, DefaultScreen(d), &count);
  if (configs == nullptr) return false;
  // An attribute that cannot be read counts as 0.
  auto value = [&](GLXFBConfig config, int attribute) {
    int v = 0;
    glXGetFBConfigAttrib(d, config, attribute, &v);
    return v;
  };
  bool worked = false;
  for (int i = 0; i < count; ++i) {
    const GLXFBConfig c = configs[i];
    if (VisualID(value(c, GLX_VISUAL_ID)) != visual) continue;
    // What the constructor's choice asks of a configuration, its defaults included.
    bool fits = (value(c, GLX_RENDER_TYPE) & GLX_RGBA_BIT) != 0 && (value(c, GLX_DRAWABLE_TYPE) & GLX_PBUFFER_BIT) != 0 &&
                value(c, GLX_RED_SIZE) >= red_bits && value(c, GLX_GREEN_SIZE) >= green_bits &&
                value(c, GLX_BLUE_SIZE) >= blue_bits && value(c, GLX_DEPTH_SIZE) >= depth_bits &&
                value(c, GLX_LEVEL) == 0 && value(c, GLX_TRANSPARENT_TYPE) == GLX_NONE &&
                value(c, GLX_MAX_PBUFFER_WIDTH) >= width && value(c, GLX_MAX_PBUFFER_HEIGHT) >= height;
    if (fits) {
      XSync(d, False);
      int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(ignore_errors);
      // The test pbuffer is destroyed straight away; only whether it could be made, and drawn to
      // by the context, is kept.
      const int size[] = {GLX_PBUFFER_WIDTH, width, GLX_PBUFFER_HEIGHT, height, GLX_PRESERVED_CONTENTS, True, None};
      GLXPbuffer p = glXCreatePbuffer(d, c, size);
      if (p != None) {
        worked = context == nullptr || context->test_context(p, false);
        glXDestroyPbuffer(d, p);
      }
      XSync(d, False);
      XSetErrorHandler(previous);
    }
    // Only the first configuration carrying `visual` is judged: the loop ends after it whether it
    // fits or not, leaving worked false when it does not.
    break;
  }
  XFree(configs);
  return worked;
#endif
}

bool OffscreenDrawable::try_pbuffer(int width, int height, const int* sizes) {
  const int attributes[] = {GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RED_SIZE, sizes[0],
                            GLX_GREEN_SIZE, sizes[1], GLX_BLUE_SIZE, sizes[2], GLX_DEPTH_SIZE, sizes[3], None};
  int count = 0;
  GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), attributes, &count);
  if (configs == nullptr) return false;
  // The loop stops at the first configuration whose pbuffer and direct context both pass; each
  // failed pair is freed before the next try.
  for (int i = 0; i < count && context == nullptr; ++i) {
    int max_width = 0, max_height = 0;
    glXGetFBConfigAttrib(display, configs[i], GLX_MAX_PBUFFER_WIDTH, &max_width);
    glXGetFBConfigAttrib(display, configs[i], GLX_MAX_PBUFFER_HEIGHT, &max_height);
    // Configurations whose largest pbuffer is smaller than width by height are skipped before any
    // pbuffer is made.
    if (max_width < width || max_height < height) continue;
    const int size[] = {GLX_PBUFFER_WIDTH, width, GLX_PBUFFER_HEIGHT, height, GLX_PRESERVED_CONTENTS, True, None};
    GLXPbuffer p = glXCreatePbuffer(display, configs[i], size);
    if (p == None) continue;
    XGLContext* c = new XGLContext(display, &configs[i]);
    if (c->has_glx_context() && glXIsDirect(display, c->get_glx_context()) && c->test_context(p, false)) {
      pbuffer = p;
      context = c;
    } else {
      delete c;
      glXDestroyPbuffer(display, p);
    }
  }
  XFree(configs);
  return context != nullptr;
}

bool OffscreenDrawable::try_glx_pixmap(int width, int height, const int* sizes) {
  // Index 9 is a spare None. The first request asks for a single-buffered RGBA visual. If none
  // fits, index 9 becomes GLX_DOUBLEBUFFER and index 10 ends the list.
  int single[] = {GLX_RGBA,      GLX_RED_SIZE,   sizes[0], GLX_GREEN_SIZE, sizes[1], GLX_BLUE_SIZE,
                  sizes[2],      GLX_DEPTH_SIZE, sizes[3], None,           None};
  XVisualInfo* visual = glXChooseVisual(display, DefaultScreen(display), single);
  if (visual == nullptr) {
    single[9] = GLX_DOUBLEBUFFER;
    visual = glXChooseVisual(display, DefaultScreen(display), single);
  }
  if (visual == nullptr) return false;
  // The pixmap takes the visual's screen and depth, which glXCreateGLXPixmap needs to match.
  pixmap = XCreatePixmap(display, RootWindow(display, visual->screen), unsigned(width), unsigned(height),
                         unsigned(visual->depth));
  glx_pixmap = glXCreateGLXPixmap(display, visual, pixmap);
  if (glx_pixmap != None) {
    XGLContext* c = new XGLContext(display, visual, true, false, 0, 0, 0, 0.75f, 0.75f, 0.75f, 0.86f, 0.86f, 0.86f);
    if (c->has_glx_context() && c->test_context(glx_pixmap, false))
      context = c;
    else
      delete c;
  }
  // On failure both handles are freed and reset to None, so the destructor does not free them
  // again.
  if (context == nullptr) {
    if (glx_pixmap != None) glXDestroyGLXPixmap(display, glx_pixmap);
    XFreePixmap(display, pixmap);
    glx_pixmap = None;
    pixmap = None;
  }
  XFree(visual);
  return context != nullptr;
}

OffscreenDrawable::~OffscreenDrawable() {
  delete context;  // releases the current context when it is this one
  if (pbuffer != None) glXDestroyPbuffer(display, pbuffer);
  if (glx_pixmap != None) glXDestroyGLXPixmap(display, glx_pixmap);
  if (pixmap != None) XFreePixmap(display, pixmap);
}

void OffscreenDrawable::make_current() {
  if (context == nullptr) internal_error(1, "OffscreenDrawable");
  // The pbuffer is the surface when present; otherwise the GLX pixmap is.
  context->make_current(pbuffer != None ? pbuffer : glx_pixmap);
}
