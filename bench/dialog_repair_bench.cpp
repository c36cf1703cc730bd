// What a dialog window's repair costs on Mesa: a button's redraw on the
// drawable the dialog context is bound to, the same after another window was
// drawn (the window is then drawn whole), and what a GL context of its own per
// window would cost instead (made and given the dialog state). Run on an X
// server with LIBGL_ALWAYS_SOFTWARE=1; times are per operation.
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "gl/gl_context.h"
#include "toolkit/ui_app_context.h"
#include "toolkit/ui_box.h"
#include "toolkit/ui_text_button.h"
#include "toolkit/ui_text_label.h"
#include "toolkit/ui_visual.h"
#include "toolkit/ui_window.h"

UIAppContext* AppContext = nullptr;  // the program shell's, here the bench's

namespace {

constexpr int ROUNDS = 200;

// A shown dialog of labels, buttons and boxes, as a YARL MENU makes them.
UIWindow* dialog(short x, long id, const char* name) {
  auto* w = new UIWindow(false, false, id, name, false);
  w->set_origin(x, 100);
  w->set_size(300, 240);
  for (short row = 0; row < 8; ++row) {
    new UITextLabel(w, 10, short(10 + row * 28), 0, 0, 9, false, false, false, "A label of the dialog");
    new UITextButton(w, 200, short(10 + row * 28), 0, 0, 9, false, false, false, "Press", nullptr);
  }
  w->make_visible();
  XSync(w->display, False);
  while (!w->mapped) {
    XEvent e;
    XWindowEvent(w->display, w->x_window, ExposureMask | StructureNotifyMask, &e);
    w->handle_window_event(&e, true);
  }
  return w;
}

UITextButton* first_button(UIWindow* w) {
  for (UITopObject* o = w->first_top; o != nullptr; o = o->next)
    if (auto* b = dynamic_cast<UITextButton*>(o)) return b;
  return nullptr;
}

template <typename F>
double microseconds_per(F&& f) {
  glFinish();
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < ROUNDS; ++i) f();
  glFinish();
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / ROUNDS;
}

}  // namespace

int main() {
  auto start = std::chrono::steady_clock::now();
  auto* context = new UIAppContext(false, nullptr, nullptr, 0, 0, 10, 11);
  double context_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  UIWindow* a = dialog(100, 100, "a");
  UIWindow* b = dialog(500, 101, "b");
  UITextButton* in_a = first_button(a);
  UITextButton* in_b = first_button(b);
  double partial = microseconds_per([&] {
    in_a->set_in(true);
    in_a->set_in(false);
  });
  double after_switch = microseconds_per([&] {
    in_b->set_in(true);
    in_a->set_in(true);
    in_b->set_in(false);
    in_a->set_in(false);
  }) / 2;
  double whole = microseconds_per([&] { a->redraw(); });
  XGLContext* gl = AppContext->full_visual->context;
  double switches = microseconds_per([&] {
    gl->make_current(b->x_window);
    gl->make_current(a->x_window);
  }) / 2;
  // The other design: a context of its own per window, sharing display lists.
  std::vector<GLXContext> made;
  XVisualInfo wanted{};
  wanted.visualid = XVisualIDFromVisual(AppContext->full_visual->visual);
  int n = 0;
  XVisualInfo* info = XGetVisualInfo(AppContext->ui_display, VisualIDMask, &wanted, &n);
  double per_context = microseconds_per([&] {
    GLXContext c = glXCreateContext(AppContext->ui_display, info,
                                    AppContext->full_visual->context->get_glx_context(), True);
    glXMakeCurrent(AppContext->ui_display, a->x_window, c);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glShadeModel(GL_FLAT);
    glDrawBuffer(GL_FRONT);
    made.push_back(c);
  });
  XGLContext::release();
  glXMakeCurrent(AppContext->ui_display, None, nullptr);
  for (GLXContext c : made) glXDestroyContext(AppContext->ui_display, c);
  XFree(info);
  printf("application context with its dialog context: %.2f ms\n", context_ms);
  printf("button press and release on the bound window: %.1f us\n", partial);
  printf("the same after another window was drawn (drawn whole): %.1f us\n", after_switch);
  printf("binding the dialog context to another window: %.1f us\n", switches);
  printf("whole drawing of the dialog (16 widgets): %.1f us\n", whole);
  printf("a context of its own per window, made and bound: %.1f us\n", per_context);
  for (UIWindow* w : {a, b}) {
    while (w->first_top != nullptr) delete w->first_top;
    delete w;
  }
  delete context;
  return 0;
}
