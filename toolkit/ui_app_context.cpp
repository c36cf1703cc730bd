/*
 * Opens the toolkit's one or two X connections, requires GLX on each, and builds the single
 * UIAppContext around them: the parsed background colour, two dialog visuals, two pop-up windows
 * and the close-protocol atom. An I/O error handler is installed before each connection opens and
 * ends the process when a connection is lost. Each connection is recorded as soon as it opens, so
 * end_if_display_closed can probe it before construction finishes. Cursors are made lazily and
 * cached; the destructor frees them before closing the connections.
 */
#include "toolkit/ui_app_context.h"

#include <GL/glx.h>
#include <X11/cursorfont.h>

#include <cstdio>
#include <cstdlib>

#include "base/internal_error.h"
#include "platform/sockets.h"
#include "toolkit/ui_text_field.h"
#include "toolkit/ui_visual.h"
#include "toolkit/ui_window.h"

// Cursor-font shapes in field order; the blank cursor is made from a pixmap.
static const int cursor_shapes[UIAppContext::cursor_count] = {
    XC_bottom_left_corner, XC_bottom_right_corner, XC_bottom_side, -1,
    XC_double_arrow, XC_fleur, XC_hand2, XC_left_ptr, XC_left_side, XC_right_side, XC_xterm,
    XC_sb_h_double_arrow, XC_sb_v_double_arrow, XC_top_left_corner, XC_top_right_corner,
    XC_top_side,
};

// Stays null until set_display_lost_action is called, and display_lost then skips it.
static void (*display_lost_action)();

void set_display_lost_action(void (*end_server)()) { display_lost_action = end_server; }

// The X server went away (it ended, or the connection broke): the server
// cannot go on without its windows. Xlib's own report of this names a stale
// errno that depends on how the loss was first seen, so it says it plainly.
// Xlib must not be returned into, nor called again: the process ends here.
[[noreturn]] static int display_lost(Display* display) {
  // A second entry, for example from the other connection or from inside the action, skips the
  // report and the action and goes straight to exit.
  static bool ending = false;
  if (!ending) {
    ending = true;
    fprintf(stderr, "Connection to X server (%s) lost.\n", DisplayString(display));
    if (AppContext != nullptr) AppContext->connection_lost = true;
    if (display_lost_action != nullptr) display_lost_action();
  }
  fflush(stdout);
  fflush(stderr);
  // _Exit runs no atexit handlers or static destructors, which could call Xlib again; the flushes
  // above keep buffered output.
  std::_Exit(1);
}

// The connections open, from the moment each opens: a fault may come before the context is whole.
static Display* open_displays[2];

void end_if_display_closed() {
  for (Display* display : open_displays)
    if (display != nullptr && socket_peer_closed(ConnectionNumber(display))) display_lost(display);
}

static Display* open_with_glx(const char* name, const char* failure) {
  XSetIOErrorHandler(display_lost);
  Display* display = XOpenDisplay(name);
  if (display == nullptr) {
    fprintf(stderr, failure, name);
    exit(1);
  }
  // Index 0 for the first connection and 1 for the second. The display is recorded before the GLX
  // query, so a fault during that query can still be matched to a closed connection.
  open_displays[open_displays[0] != nullptr] = display;
  int error_base;
  int event_base;
  if (!glXQueryExtension(display, &error_base, &event_base)) {
    fprintf(stderr, "X server (%s) does not support GLX / OpenGL.\n", name);
    exit(1);
  }
  return display;
}

static const char* default_display_name() {
  const char* name = getenv("DISPLAY");
  return name != nullptr ? name : ":0.0";
}

UIAppContext::UIAppContext(bool two_connections, const char* ui_display_name,
                           const char* background_spec, unsigned long width_mm,
                           unsigned long height_mm, unsigned short overlay_pop_up_id,
                           unsigned short normal_pop_up_id) {
  if (AppContext != nullptr) internal_error(40, "UIAppContext");
  const char* ui_name = ui_display_name != nullptr ? ui_display_name : default_display_name();
  ui_display = open_with_glx(ui_name, "Cannot make UI connection (%s) to X server.\n");
  // The graphics connection always uses DISPLAY or :0.0, never ui_display_name, so the two
  // connections may reach different servers.
  graphics_display = two_connections
                         ? open_with_glx(default_display_name(),
                                         "Cannot make graphics connection (%s) to X server.\n")
                         : ui_display;

  if (background_spec != nullptr) {
    XColor colour = {};
    if (!XParseColor(ui_display, DefaultColormap(ui_display, DefaultScreen(ui_display)),
                     background_spec, &colour)) {
      fprintf(stderr, "r=%x g=%x, b=%x.\n", colour.red, colour.green, colour.blue);
      fprintf(stderr, "Unable to parse background color specification '%s'.\n",
              background_spec);
      exit(1);
    }
    // Scales each 16-bit channel to 0..1; for example, a red of 32768 gives about 0.5. Without a
    // spec the header's 0.75 grey stays.
    background_red = float(colour.red) / 65535.0f;
    background_green = float(colour.green) / 65535.0f;
    background_blue = float(colour.blue) / 65535.0f;
  }

  // Set only after every failure exit above, and before the visuals and pop-up windows are built,
  // so AppContext is already set while they are made.
  AppContext = this;
  reduced_visual = new UIVisual(ui_display, true);
  full_visual = new UIVisual(ui_display, false);
  OverlayPopUp = new UIWindow(false, true, overlay_pop_up_id, "OverlayPopUp", false);
  NormalPopUp = new UIWindow(false, true, normal_pop_up_id, "NormalPopUp", false);
  // Made when missing: without it the windows would offer no close protocol.
  wm_delete_window = XInternAtom(ui_display, "WM_DELETE_WINDOW", False);
  graphics_width_mm = width_mm;
  graphics_height_mm = height_mm;
}

UIAppContext::~UIAppContext() {
  if (AppContext == this) AppContext = nullptr;
  if (ui_display == nullptr) return;
  UITextField::release_clipboard();
  delete full_visual;
  delete reduced_visual;
  delete NormalPopUp;
  delete OverlayPopUp;
  for (Cursor c : cursors)
    if (c != 0) XFreeCursor(ui_display, c);
  if (graphics_watch_cursor != 0) XFreeCursor(graphics_display, graphics_watch_cursor);
  if (ui_watch_cursor != 0) XFreeCursor(ui_display, ui_watch_cursor);
  // Cleared before the closes, so end_if_display_closed never probes a closed connection.
  open_displays[0] = open_displays[1] = nullptr;
  // With one connection graphics_display aliases ui_display, which must be closed only once.
  if (graphics_display != ui_display) XCloseDisplay(graphics_display);
  XCloseDisplay(ui_display);
}

Cursor UIAppContext::cursor(CursorIndex index) {
  Cursor& c = cursors[index];
  // Zero marks a cursor not yet made; each one is created once and kept until the destructor.
  if (c != 0) return c;
  if (cursor_shapes[index] >= 0) {
    c = core_font_cursor(ui_display, unsigned(cursor_shapes[index]));
  } else {
    // cursor_blank uses a 1x1 depth-1 pixmap as both source and mask, with all-zero colours.
    const XColor colour{};
    Pixmap pixmap = XCreatePixmap(ui_display, DefaultRootWindow(ui_display), 1, 1, 1);
    c = plain_pixmap_cursor(ui_display, pixmap, pixmap, colour, colour, 0, 0);
    // The server keeps what the cursor needs, so the pixmap can be freed at once.
    XFreePixmap(ui_display, pixmap);
  }
  return c;
}

Cursor UIAppContext::watch_cursor(Display* display) {
  // With a single connection, every call uses the UI cache whatever display is passed; otherwise
  // any display other than ui_display is served as the graphics one.
  const bool ui = display == ui_display || graphics_display == ui_display;
  Cursor& c = ui ? ui_watch_cursor : graphics_watch_cursor;
  if (c == 0) c = core_font_cursor(ui ? ui_display : graphics_display, XC_watch);
  return c;
}

unsigned long UIAppContext::get_graphics_display_width_mm() const {
  // Stored sizes win only when both are nonzero; one zero makes both dimensions come from the
  // server.
  if (graphics_width_mm != 0 && graphics_height_mm != 0) return graphics_width_mm;
  return static_cast<unsigned long>(DisplayWidthMM(graphics_display, DefaultScreen(graphics_display)));
}

unsigned long UIAppContext::get_graphics_display_height_mm() const {
  if (graphics_width_mm != 0 && graphics_height_mm != 0) return graphics_height_mm;
  return static_cast<unsigned long>(DisplayHeightMM(graphics_display, DefaultScreen(graphics_display)));
}

void UIAppContext::move_pointer(short x, short y) const {
  // With no source window, the pointer moves regardless of where it is; x and y are absolute root
  // coordinates.
  XWarpPointer(ui_display, None, DefaultRootWindow(ui_display), 0, 0, 0, 0, x, y);
}
