// Windows build: one GL context made current on two windows in turn through
// glXMakeCurrent against wglMakeCurrent with the same rendering context and
// the windows' own device contexts.
#include <windows.h>

#include <GL/gl.h>

#include <chrono>
#include <cstdio>

#include "bench/paired.h"

#include <GL/glx.h>

#include "platform/win/layer.h"

namespace {

// Each timed sample makes the context current this many times. Even steps go to window a and odd
// steps to window b, so every call changes the window. The same count is passed to the report as
// the number of switches a sample does.
constexpr int SWITCHES = 2000;

// Creates a 64 by 64 window at (x, 600) with parent 0, no border, default attributes and an empty
// value mask, then maps it. The two windows sit side by side at x 1000 and 1100.
Window shown_window(Display* display, int x) {
  XSetWindowAttributes a{};
  Window w = XCreateWindow(display, 0, x, 600, 64, 64, 0, CopyFromParent, InputOutput, nullptr, 0, &a);
  XMapWindow(display, w);
  return w;
}

}  // namespace

int main() {
  Display* display = XOpenDisplay(nullptr);
  int attributes[] = {GLX_USE_GL, GLX_RGBA, GLX_RED_SIZE, 3, GLX_GREEN_SIZE, 3, GLX_BLUE_SIZE, 2, GLX_DOUBLEBUFFER,
                      GLX_DEPTH_SIZE, 16, None};
  XVisualInfo* visual = display != nullptr ? glXChooseVisual(display, 0, attributes) : nullptr;
  GLXContext context = visual != nullptr ? glXCreateContext(display, visual, nullptr, True) : nullptr;
  Window a = display != nullptr ? shown_window(display, 1000) : 0;
  Window b = display != nullptr ? shown_window(display, 1100) : 0;
  // Both windows take the context once before any timing, so a failure on either ends the run
  // here. This leaves b current, so the first timed call (i = 0, window a) is already a real
  // switch.
  if (context == nullptr || !glXMakeCurrent(display, a, context) || !glXMakeCurrent(display, b, context)) {
    fprintf(stderr, "glx_make_current_bench: no GL context on the two windows\n");
    return 1;
  }
  // The rendering context that the GLX call just made current, so the anchor switches the very
  // same context with WGL.
  HGLRC rendering = wglGetCurrentContext();
  HDC dc_a = GetDC(Lx_Hwnd(a)), dc_b = GetDC(Lx_Hwnd(b));
  paired::Result r = paired::measure(
      9,
      [&] {
        // A failed switch makes the sample return -1.0 in place of its seconds.
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < SWITCHES; ++i)
          if (!glXMakeCurrent(display, i % 2 ? b : a, context)) return -1.0;
        return paired::seconds_since(t0);
      },
      [&] {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < SWITCHES; ++i)
          if (!wglMakeCurrent(i % 2 ? dc_b : dc_a, rendering)) return -1.0;
        return paired::seconds_since(t0);
      },
      {SWITCHES, "switch"});
  paired::report("glXMakeCurrent between two windows", r, "wglMakeCurrent", 1.5);
  // The context is released before it is destroyed, and the windows go last.
  glXMakeCurrent(display, None, nullptr);
  glXDestroyContext(display, context);
  XFree(visual);
  XDestroyWindow(display, a);
  XDestroyWindow(display, b);
  return 0;
}
