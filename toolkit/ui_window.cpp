/*
 * Wraps one X window per dialog and routes its X events to the widgets drawn in it. Every UIWindow
 * sits in a file-wide, doubly linked list, newest first, that find_window and the name and id
 * lookups walk. Each window keeps two widget lists, bottom then top, drawn in that order; hit
 * testing runs the other way. The X window is made lazily by get_window_id or request_visible, and
 * the title, border width and transient hint wait as pending values until the window is shown.
 * Pointer events go through handle_window_event, which tracks the file-wide current_object;
 * anything unused falls through to handle_unused_event.
 */
#include "toolkit/ui_window.h"

#include <GL/gl.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>

#include "base/checked_mm.h"
#include "base/internal_error.h"
#include "gl/gl_context.h"
#include "toolkit/ui_app_context.h"
#include "toolkit/ui_bottom_object.h"
#include "toolkit/ui_option_pop_up.h"
#include "toolkit/ui_text_field.h"
#include "toolkit/ui_top_object.h"
#include "toolkit/ui_visual.h"
#include "toolkit/ui_window_icon.h"

// When true, a release or a button-held motion goes to the object under the pointer rather than
// staying with the pressed one; grab_pointer and ungrab_pointer set it, and any press or release
// clears it.
bool UIWindow::allow_slide = false;
// The object the pointer is on, or is dragging, for all windows at once; it is cleared whenever
// that object is unlinked.
UIObject* UIWindow::current_object = nullptr;

namespace {
// Head of every window's list, newest first, because constructors prepend.
UIWindow* list = nullptr;
// Cache for find_window, which tries this window and its two neighbours before a full scan.
UIWindow* current = nullptr;
void (*configure_cb)(long) = nullptr;
void (*pick_cb)(long) = nullptr;
bool (*shortcut_cb)(long, unsigned char) = nullptr;
void (*map_cb)(long, bool) = nullptr;
UIWindow* grab_window = nullptr;
// A single saved event for the whole program: this records the window that saved it, and
// keep_saved_event holds it back while that window is busy.
const UIWindow* event_saved_for = nullptr;
XEvent saved_event;
bool keep_saved_event = false;
// Made once, by the first top-level non-pop-up window shown, and then shared by all of them.
Pixmap icon_pixmap = 0;

// Masked against an X event's state: a nonzero result means some pointer button is held.
constexpr unsigned button_state_mask = 0x1F00;

Window root_of(Display* display) { return RootWindow(display, DefaultScreen(display)); }

// Links the window in at the list head; the destructor unlinks it.
void prepend(UIWindow* w) {
  w->next = list;
  if (list != nullptr) list->previous = w;
  list = w;
}
}  // namespace

// Makes no X window yet; create runs on the first get_window_id or request_visible, under the root
// window.
UIWindow::UIWindow(bool reduced, bool pop_up_, long window_id_, const char* name_,
                   bool exposure_only_)
    : display(AppContext->ui_display),
      visual(reduced ? AppContext->reduced_visual : AppContext->full_visual),
      window_id(window_id_),
      parent(nullptr),
      pop_up(pop_up_),
      exposure_only(exposure_only_),
      name(name_) {
  prepend(this);
}

// A child window, created inside the parent's X window; the parent's window is created first when
// needed.
UIWindow::UIWindow(bool reduced, UIWindow* parent_, long window_id_, const char* name_)
    : display(AppContext->ui_display),
      visual(reduced ? AppContext->reduced_visual : AppContext->full_visual),
      window_id(window_id_),
      parent(parent_),
      pop_up(false),
      exposure_only(false),
      name(name_) {
  prepend(this);
}

// Wraps a window that already exists on the graphics display. With owns_window false, destroy only
// forgets it, and with no visual there is no GL drawing or colormap. A top-level one gets its
// class hints at once, since create never runs for it.
UIWindow::UIWindow(Window existing, bool pop_up_, UIWindow* parent_, long window_id_,
                   const char* name_)
    : display(AppContext->graphics_display),
      x_window(existing),
      visual(nullptr),
      window_id(window_id_),
      parent(parent_),
      pop_up(pop_up_),
      exposure_only(false),
      owns_window(false),
      name(name_) {
  prepend(this);
  if (parent == nullptr) set_class_hints();
}

void UIWindow::adopt_window(Window existing) {
  // Only a window this object does not own may be swapped. The new window has neither a mapped
  // state nor a cursor, so both are reset.
  if (owns_window) internal_error(216, "UIWindow");
  x_window = existing;
  mapped = false;
  defined_cursor = 0;
}

// Order matters here: discarded widgets are deleted and the window unmapped before the checks.
// Every widget must already have unlinked itself, else an internal error is raised. File-wide
// pointers to this window are cleared so no later lookup or replay reaches freed memory.
UIWindow::~UIWindow() {
  UIObject::delete_discarded(this);
  make_invisible();
  if (pending_title != nullptr) CheckedFree(pending_title);
  pending_title = nullptr;
  if (event_saved_for == this) event_saved_for = nullptr;
  if (current == this) current = nullptr;
  if (first_bottom != nullptr) internal_error(170, "UIWindow");
  if (first_top != nullptr) internal_error(171, "UIWindow");
  if (previous != nullptr) previous->next = next;
  else list = next;
  if (next != nullptr) next->previous = previous;
  destroy();
}

void UIWindow::create() {
  // A second create would leak the first X window.
  if (x_window != 0) internal_error(215, "UIWindow");
  Window parent_window = parent != nullptr ? parent->get_window_id() : root_of(display);
  x_window = visual->create_window(parent_window, pop_up, x, y, width, height,
                                   static_cast<unsigned short>(border_width), exposure_only);
  border_width_pending = false;
  // Only top-level, non-pop-up windows are given window-manager hints.
  if (!top_level() || pop_up) return;
  XSizeHints hints = {};
  // USPosition asks the window manager to keep the program's x and y rather than place the window
  // itself.
  hints.flags = USPosition;
  hints.x = x;
  hints.y = y;
  XSetWMNormalHints(display, x_window, &hints);
  // With WM_DELETE_WINDOW listed, the close button arrives as a ClientMessage for is_close_request
  // instead of the manager killing the client.
  Atom protocols[1] = {AppContext->wm_delete_window};
  XSetWMProtocols(display, x_window, protocols, 1);
  if (transient_for != 0) {
    Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    long motif_hints[4] = {3, 36, 26, 0};  // functions move and close; border, title, menu
    XChangeProperty(display, x_window, motif, motif, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(motif_hints), 4);
  }
  set_class_hints();
}

// res_name is the window's own name, so a window manager can tell dialogs apart.
void UIWindow::set_class_hints() const {
  XClassHint hint;
  hint.res_name = const_cast<char*>(name);
  hint.res_class = const_cast<char*>("VorqQOBS");
  XSetClassHint(display, x_window, &hint);
}

void UIWindow::destroy() {
  // With no X window this does nothing, so a repeat call is harmless.
  if (x_window == 0) return;
  if (!owns_window) {
    x_window = 0;
    return;
  }
  // Windows drawn with GL call XGLContext::release before their X window is destroyed.
  if (visual != nullptr) XGLContext::release();
  XDestroyWindow(display, x_window);
  // The sync lets every event for the dead window reach the queue; the loop then drops them, so
  // none is dispatched afterwards.
  XSync(display, False);
  XEvent event;
  while (XCheckWindowEvent(display, x_window, ~0L, &event)) {
  }
  x_window = 0;
}

Window UIWindow::get_window_id() {
  if (x_window == 0) create();
  return x_window;
}

// The sync sends the map request to the server before returning, where request_visible only queues
// it.
void UIWindow::make_visible() {
  request_visible();
  XSync(display, False);
}

void UIWindow::request_visible() {
  // The window-manager hints are set before XMapRaised because the manager reads initial_state and
  // the icon when the window is mapped.
  if (x_window == 0) create();
  if (top_level() && !pop_up) {
    if (icon_pixmap == 0) icon_pixmap = make_window_icon(display);
    XWMHints hints = {};
    hints.flags = IconPixmapHint | StateHint;
    hints.icon_pixmap = icon_pixmap;
    hints.initial_state = NormalState;
    XSetWMHints(display, x_window, &hints);
    if (pending_title != nullptr) update_title();
  }
  if (visual != nullptr) XInstallColormap(display, visual->colormap);
  // Pending values from set_transient_for and set_border_width are applied once and then cleared;
  // set_pop_up sets them again when it recreates the window.
  if (transient_for_pending) {
    XSetTransientForHint(display, x_window, transient_for);
    transient_for_pending = false;
  }
  if (border_width_pending) {
    XSetWindowBorderWidth(display, x_window, static_cast<unsigned>(border_width));
    border_width_pending = false;
  }
  XMapRaised(display, x_window);
}

// Walks up from the window toward the root, mapping and raising each ancestor, such as a
// window-manager frame or an unmapped parent, and then maps the window itself.
void UIWindow::make_physically_visible() {
  Window w = get_window_id();
  Window root_window = root_of(display);
  for (;;) {
    Window root, up;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, w, &root, &up, &children, &count)) break;
    if (children != nullptr) XFree(children);
    // XQueryTree reports parent 0 at the root; either way the walk stops before the root is
    // touched.
    if (up == root_window || up == 0) break;
    XMapRaised(display, up);
    w = up;
  }
  make_visible();
}

void UIWindow::make_invisible() {
  if (x_window == 0) return;
  // A managed top-level window is withdrawn, which tells the window manager to forget it; child
  // and pop-up windows are simply unmapped.
  if (!top_level() || pop_up) XUnmapWindow(display, x_window);
  else XWithdrawWindow(display, x_window, DefaultScreen(display));
  // A hidden window keeps neither keyboard focus nor the pointer grab.
  focused_text_field = nullptr;
  mapped = false;
  if (grab_window == this) grab_window = nullptr;
}

void UIWindow::reparent(UIWindow* parent_) {
  // The new parent is stored even without an X window, so a later create uses it.
  parent = parent_;
  if (x_window == 0) return;
  Window up = parent != nullptr ? parent->get_window_id() : root_of(display);
  XReparentWindow(display, x_window, up, x, y);
}

// pop_up is passed to create_window, so an existing X window must be rebuilt to change it. A
// mapped one is shown again at once, with its border width and transient hint marked pending
// because the new window has neither.
void UIWindow::set_pop_up(bool flag) {
  if (flag == pop_up) return;
  pop_up = flag;
  if (x_window == 0) return;
  if (mapped) {
    make_invisible();
    destroy();
    border_width_pending = true;
    if (transient_for != 0) transient_for_pending = true;
    make_visible();
  } else {
    destroy();
  }
}

void UIWindow::set_origin(short new_x, short new_y) {
  // Before creation, only the stored origin changes; create then uses it.
  if (x_window == 0) {
    x = new_x;
    y = new_y;
    return;
  }
  XWindowChanges changes;
  unsigned mask = 0;
  // Only coordinates that changed are sent to the server; an unchanged origin sends nothing.
  if (new_x != x) { changes.x = new_x; mask |= CWX; }
  if (new_y != y) { changes.y = new_y; mask |= CWY; }
  x = new_x;
  y = new_y;
  if (mask != 0) XConfigureWindow(display, x_window, mask, &changes);
}

void UIWindow::set_size(unsigned short new_width, unsigned short new_height) {
  // A zero width or height leaves that dimension unchanged, both here and below.
  if (x_window == 0) {
    if (new_width != 0) width = new_width;
    if (new_height != 0) height = new_height;
    return;
  }
  XWindowChanges changes;
  unsigned mask = 0;
  if (new_width != 0 && new_width != width) {
    changes.width = width = new_width;
    mask |= CWWidth;
  }
  if (new_height != 0 && new_height != height) {
    changes.height = height = new_height;
    mask |= CWHeight;
  }
  if (mask == 0) return;
  XConfigureWindow(display, x_window, mask, &changes);
  if (top_level() && !pop_up) mapped = false;  // set again by Expose or ConfigureNotify
}

// Reports the window's top-left corner in root-window pixels.
void UIWindow::get_absolute_origin(int* ax, int* ay) const {
  Window child;
  XTranslateCoordinates(display, x_window, DefaultRootWindow(AppContext->ui_display), 0, 0, ax,
                        ay, &child);
}

// Bounds are inclusive, with y counted up from the screen bottom. For screen height 1024, ay 100
// and gh 200: bottom = 1024-100-200 = 724 and top = 1024-100-1 = 923. For a managed window the
// walk climbs to the child of the root, so the frame is measured.
void UIWindow::get_scrsave_geometry(int* left, int* right, int* bottom, int* top) const {
  Display* ui = AppContext->ui_display;
  Window w = x_window;
  Window root_window = root_of(display);
  if (top_level() && !pop_up) {
    for (;;) {
      Window root, up;
      Window* children = nullptr;
      unsigned count = 0;
      if (!XQueryTree(display, w, &root, &up, &children, &count)) break;
      if (children != nullptr) XFree(children);
      if (up == root_window || up == 0) break;
      w = up;
    }
  }
  Window root;
  int gx, gy;
  unsigned gw, gh, border, depth;
  XGetGeometry(display, w, &root, &gx, &gy, &gw, &gh, &border, &depth);
  int ax, ay;
  Window child;
  XTranslateCoordinates(display, w, DefaultRootWindow(ui), 0, 0, &ax, &ay, &child);
  int screen_height = DisplayHeight(ui, DefaultScreen(ui));
  *left = ax;
  *right = ax + int(gw) - 1;
  *bottom = screen_height - ay - int(gh);
  *top = screen_height - ay - 1;
}

void UIWindow::set_title(const char* title) {
  // Only managed top-level windows carry a title.
  if (!top_level() || pop_up) return;
  if (pending_title != nullptr) CheckedFree(pending_title);
  // A copy is kept; it is sent at once only when mapped, otherwise by request_visible or the first
  // Expose.
  pending_title = dup_chars(title);
  if (mapped) update_title();
}

// Sent as an 8-bit STRING property; the pending copy is freed afterwards, so each title is sent
// only once.
void UIWindow::update_title() {
  if (pending_title == nullptr || x_window == 0) return;
  XTextProperty property;
  property.value = reinterpret_cast<unsigned char*>(pending_title);
  property.encoding = XA_STRING;
  property.format = 8;
  property.nitems = strlen(pending_title);
  XSetWMName(display, x_window, &property);
  // The icon name gets at most the first 10 bytes of the title.
  if (property.nitems > 10) property.nitems = 10;
  XSetWMIconName(display, x_window, &property);
  CheckedFree(pending_title);
  pending_title = nullptr;
}

// Takes a packed 0xRRGGBB value or one of the two special values that get_background_rgb and
// draw_whole test. A change redraws the whole window at once when it is mapped.
void UIWindow::set_background_color(unsigned long word) {
  if (word == background_colour) return;
  background_colour = word;
  if (mapped) redraw();
}

void UIWindow::get_background_rgb(float& r, float& g, float& b) const {
  // Both special values take the application's background colour here; only draw_whole and
  // set_color_to_window_background treat 0x1000000 apart, as transparent.
  if (background_colour == 0x1000000 || background_colour == 0x1000001) {
    r = AppContext->background_red;
    g = AppContext->background_green;
    b = AppContext->background_blue;
    return;
  }
  // For 0x3366CC: r = 0x33/255 = 0.2, g = 0x66/255 = 0.4, b = 0xCC/255 = 0.8.
  r = float((background_colour >> 16) & 0xFF) / 255;
  g = float((background_colour >> 8) & 0xFF) / 255;
  b = float(background_colour & 0xFF) / 255;
}

void UIWindow::set_color_to_window_background() const {
  // Uses whichever context is current, so begin_drawing must already have run.
  XGLContext* gl = XGLContext::current_context;
  if (background_colour == 0x1000000) {
    gl->set_gl_color_to_transparent();
    return;
  }
  float r, g, b;
  get_background_rgb(r, g, b);
  gl->set_gl_color(r, g, b);
}

void UIWindow::set_busy(bool flag) {
  if (flag == busy) return;
  busy = flag;
  // Reapplies the requested cursor, now with or without the watch.
  set_cursor(requested_cursor);
  // While the window is busy, its saved release is held back; once busy ends, get_saved_event may
  // hand it out.
  if (event_saved_for == this) keep_saved_event = busy;
}

void UIWindow::set_cursor(Cursor cursor) {
  // Only a mapped window gets the X cursor; the request is always remembered, so Expose applies it
  // later. Busy overrides with the watch. Comparing with defined_cursor avoids repeat requests,
  // and 0 means undefine.
  if (mapped) {
    if (busy) {
      Cursor watch = AppContext->watch_cursor(display);
      if (watch != defined_cursor) {
        XDefineCursor(display, x_window, watch);
        defined_cursor = watch;
      }
    } else if (cursor != 0) {
      if (cursor != defined_cursor) {
        XDefineCursor(display, x_window, cursor);
        defined_cursor = cursor;
      }
    } else if (defined_cursor != 0) {
      XUndefineCursor(display, x_window);
      defined_cursor = 0;
    }
  }
  requested_cursor = cursor;
}

// Takes effect at the next create or request_visible.
void UIWindow::set_border_width(unsigned long new_width) {
  border_width = new_width;
  border_width_pending = true;
}

void UIWindow::set_transient_for(Window window) {
  // Applied by request_visible, just before mapping.
  transient_for = window;
  transient_for_pending = true;
}

// The two widget lists are doubly linked through the objects themselves.
template <typename T>
static void append_to_list(T*& first, T*& last, T* object) {
  // Appending puts the object last, so it is drawn over the others and found first by object_at.
  object->previous = last;
  object->next = nullptr;
  if (last != nullptr) last->next = object;
  else first = object;
  last = object;
}

template <typename T>
static void unlink_from_list(T*& first, T*& last, T* object) {
  if (object->previous != nullptr) object->previous->next = object->next;
  else first = object->next;
  if (object->next != nullptr) object->next->previous = object->previous;
  else last = object->previous;
  // Clearing both links keeps a later append from inheriting stale neighbours.
  object->next = object->previous = nullptr;
}

void UIWindow::register_bottom_object(UIBottomObject* object) { append_to_list(first_bottom, last_bottom, object); }

void UIWindow::register_top_object(UITopObject* object) { append_to_list(first_top, last_top, object); }

void UIWindow::unlink_bottom_object(UIBottomObject* object) {
  unlink_from_list(first_bottom, last_bottom, object);
  // No file-wide pointer may outlive the object's place in the list.
  if (current_object == object) current_object = nullptr;
}

void UIWindow::unlink_top_object(UITopObject* object) {
  unlink_from_list(first_top, last_top, object);
  if (current_object == object) current_object = nullptr;
  if (focused_text_field == object) focused_text_field = nullptr;
}

void UIWindow::pop_top_object(UITopObject* object) {
  // Moving the object to the list's end raises it above the other top objects.
  if (object == last_top) return;
  unlink_top_object(object);
  register_top_object(object);
}

// Half-open bounds: an object at x 10, width 5 covers columns 10 to 14.
static bool contains(const UIObject* o, short px, short py) {
  return o->x <= px && px < o->x + o->width && o->y <= py && py < o->y + o->height;
}

// Top objects come before bottom ones, each list from last to first, so the object drawn uppermost
// wins; discarded ones are skipped.
UIObject* UIWindow::object_at(short px, short py) const {
  for (UITopObject* o = last_top; o != nullptr; o = o->previous) {
    if (!o->discarded && contains(o, px, py)) return o;
  }
  for (UIBottomObject* o = last_bottom; o != nullptr; o = o->previous) {
    if (!o->discarded && contains(o, px, py)) return o;
  }
  return nullptr;
}

void UIWindow::damage_colliding_objects(short x1, short y1, short x2, short y2) const {
  for (UIBottomObject* o = first_bottom; o != nullptr; o = o->next) {
    if (o->overlaps(x1, y1, x2, y2)) o->damaged = true;
  }
  for (UITopObject* o = first_top; o != nullptr; o = o->next) {
    if (o->overlaps(x1, y1, x2, y2)) o->damaged = true;
  }
}

void UIWindow::damage_colliding_objects(const UIObject* o) const {
  // The far corner is the origin plus the size, in the same half-open bounds that contains uses.
  damage_colliding_objects(o->x, o->y, short(o->x + o->width), short(o->y + o->height));
}

bool UIWindow::begin_drawing() const {
  // True means the whole window was just drawn, so callers skip partial repair.
  if (!visual->begin_drawing(x_window, width, height) || !mapped) return false;
  draw_whole();
  return true;
}

void UIWindow::repair_objects() const {
  // Damage is first spread in one pass, so a neighbour overlapping a damaged object is drawn again
  // too. Drawing then goes in list order, keeping bottom objects below top ones.
  if (!mapped || visual == nullptr) return;
  for (UIBottomObject* o = first_bottom; o != nullptr; o = o->next) {
    if (o->damaged) damage_colliding_objects(o);
  }
  for (UITopObject* o = first_top; o != nullptr; o = o->next) {
    if (o->damaged) damage_colliding_objects(o);
  }
  if (begin_drawing()) return;
  for (UIBottomObject* o = first_bottom; o != nullptr; o = o->next) {
    if (o->damaged && !o->discarded) o->draw();
  }
  for (UITopObject* o = first_top; o != nullptr; o = o->next) {
    if (o->damaged && !o->discarded) o->draw();
  }
}

void UIWindow::redraw() const {
  if (!mapped || visual == nullptr) return;
  // Its return is ignored: a full redraw happens either way.
  visual->begin_drawing(x_window, width, height);
  draw_whole();
}

// Clears to the background, or to transparent for 0x1000000, draws every live widget in stacking
// order, and calls UIObject::draw_selected_object last.
void UIWindow::draw_whole() const {
  XGLContext* gl = XGLContext::current_context;
  if (background_colour == 0x1000000) {
    gl->set_gl_clear_color_to_transparent();
  } else {
    float rgb[3];
    get_background_rgb(rgb[0], rgb[1], rgb[2]);
    gl->set_gl_clear_color(rgb);
  }
  glClear(GL_COLOR_BUFFER_BIT);
  for (UIBottomObject* o = first_bottom; o != nullptr; o = o->next)
    if (!o->discarded) o->draw();
  for (UITopObject* o = first_top; o != nullptr; o = o->next)
    if (!o->discarded) o->draw();
  UIObject::draw_selected_object();
}

// Fills the rectangle with the background, then redraws the damaged widgets over it. It stops
// early when begin_drawing already drew everything.
void UIWindow::clear_and_repair(short x1, short y1, short x2, short y2) {
  if (!mapped) return;
  damage_colliding_objects(x1, y1, x2, y2);
  if (visual == nullptr || begin_drawing()) return;
  set_color_to_window_background();
  glRecti(x1, y1, x2, y2);
  repair_objects();
}

// A widget's part (a list's slider) lies inside it and takes its address as
// object id.
template <typename Object>
static bool part_of_another(const Object* first, const UIObject* o) {
  // An object whose object_id equals another entry's object_tag counts as that entry's part.
  for (const Object* owner = first; owner != nullptr; owner = owner->next)
    if (owner != o && object_tag(owner) == o->object_id) return true;
  return false;
}

// Prints each overlapping pair within each list, through describe, and returns the number of
// pairs. Overlap is strict: a at x 0, width 10 and b at x 10 only touch, since 10 < 10 fails.
int UIWindow::find_collisions(void (*describe)(const UIObject*)) const {
  auto hit = [](const UIObject* a, const UIObject* b) {
    return a->x < b->x + b->width && a->y < b->y + b->height && b->x < a->x + a->width &&
           b->y < a->y + a->height;
  };
  // A widget discarded during the dispatch stays linked until it ends but is
  // no longer shown; a part lies inside its owner and counts only as it.
  auto pairs = [&](auto* first, const char* heading) {
    auto counted = [first](const UIObject* o) { return !o->discarded && !part_of_another(first, o); };
    int n = 0;
    for (auto* a = first; a != nullptr; a = a->next) {
      if (!counted(a)) continue;
      for (auto* b = a->next; b != nullptr; b = b->next) {
        if (!hit(a, b) || !counted(b)) continue;
        fputs(heading, stderr);
        describe(a);
        describe(b);
        ++n;
      }
    }
    return n;
  };
  return pairs(first_bottom, " Colliding bottom objects:\n") + pairs(first_top, " Colliding top objects:\n");
}

void UIWindow::grab_pointer() const {
  // Button-1 motion and releases come to this window even outside it. While grab_window is set,
  // other windows skip widget dispatch, and allow_slide lets the drag pick whatever object is
  // under the pointer.
  XGrabPointer(display, x_window, True, Button1MotionMask | ButtonReleaseMask, GrabModeAsync,
               GrabModeAsync, None, None, CurrentTime);
  allow_slide = true;
  grab_window = const_cast<UIWindow*>(this);
}

void UIWindow::ungrab_pointer() {
  XUngrabPointer(AppContext->ui_display, CurrentTime);
  allow_slide = true;
  grab_window = nullptr;
}

// Interface-builder mode sends events to the editing handler instead of the widget's own.
bool UIWindow::dispatch_to(UIObject* object, const XEvent* event) const {
  return interface_builder_mode ? object->handle_ib_event(event) : object->handle_event(event);
}

bool UIWindow::handle_window_event(const XEvent* event, bool honour_busy) {
  UIObject::DispatchScope scope;  // a widget's callback may discard the widget
  int type = event->type;
  if (UIOptionPopUp::take_opening_release(this, event)) {
    // As when the release reaches an entry through the grab: the option is left.
    allow_slide = false;
    if (UIObject* left = current_object) {
      current_object = nullptr;
      left->handle_leave();
    }
    return true;
  }
  // Enter events are routed even before the window is mapped; press, release and motion only
  // after.
  bool pointer = type == ButtonPress || type == ButtonRelease || type == MotionNotify;
  if ((grab_window == nullptr || grab_window == this) &&
      (type == EnterNotify || (pointer && mapped))) {
    UIObject* obj = current_object;
    unsigned state = 0;
    short px = 0, py = 0;
    if (type == ButtonPress || type == ButtonRelease) {
      px = short(event->xbutton.x);
      py = short(event->xbutton.y);
    } else if (type == MotionNotify) {
      px = short(event->xmotion.x);
      py = short(event->xmotion.y);
      state = event->xmotion.state;
    } else {
      px = short(event->xcrossing.x);
      py = short(event->xcrossing.y);
      state = event->xcrossing.state;
    }
    // A press always picks the object under the pointer.
    if (type == ButtonPress) {
      obj = object_at(px, py);
      allow_slide = false;
    } else if (type == ButtonRelease) {
      // A release stays with the pressed object unless there is none or sliding is allowed.
      if (current_object == nullptr || allow_slide) obj = object_at(px, py);
      allow_slide = false;
    } else {
      // Motion or enter with no button held follows the pointer; during a drag the current object
      // keeps it.
      if ((state & button_state_mask) == 0 || allow_slide) obj = object_at(px, py);
      // The focus call waits until the window is viewable, because X rejects input focus on a
      // window that is not.
      if (type == EnterNotify && top_level() && pop_up) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, x_window, &attributes) &&
            attributes.map_state == IsViewable) {
          XSetInputFocus(display, x_window, RevertToPointerRoot, CurrentTime);
        }
      }
    }
    // A busy window keeps a widget's release to replay later, so the widget still gets it after
    // its press. Other events are refused, and handle_unused_event is not reached for them.
    if (honour_busy && busy && obj != nullptr && !obj->busy_exempt) {
      if (type == ButtonRelease) {
        save_event(event);
        return true;
      }
      return false;
    }
    bool used = false;
    if (obj == current_object) {
      if (obj != nullptr) used = dispatch_to(obj, event);
    } else {
      // The enter and leave calls use the button-down variants during a drag or on a press.
      bool down = type == MotionNotify || type == EnterNotify ? (state & button_state_mask) != 0
                                                              : type == ButtonPress;
      if (current_object != nullptr) {
        used = down ? current_object->handle_button_down_leave() : current_object->handle_leave();
      }
      if (obj == nullptr) {
        set_cursor(AppContext->cursor(UIAppContext::cursor_left_ptr));
      } else {
        used = down ? obj->handle_button_down_enter() : obj->handle_enter();
      }
      current_object = obj;
      // On a change of object, only press and release are also handed to the new object; motion
      // just enters it.
      if (obj != nullptr && (type == ButtonPress || type == ButtonRelease)) {
        if (dispatch_to(obj, event)) used = true;
      }
    }
    if (used) return true;
  }
  // The pointer left the window with no button held: its object is left too,
  // so coming back onto the same object enters it again (its help text, its
  // highlight). A drag keeps its object.
  if (type == LeaveNotify && grab_window == nullptr && current_object != nullptr &&
      current_object->window == this && event->xcrossing.mode == NotifyNormal &&
      event->xcrossing.detail != NotifyInferior && (event->xcrossing.state & button_state_mask) == 0) {
    // Crossings made by a grab or ungrab, and moves into a child window, which stay inside this
    // one, are not treated as leaving.
    UIObject* left = current_object;
    current_object = nullptr;
    left->handle_leave();
  }
  return handle_unused_event(event, honour_busy);
}

bool UIWindow::handle_unused_event(const XEvent* event, bool honour_busy) {
  switch (event->type) {
    case KeyPress: {
      if (!mapped || (honour_busy && busy)) return false;
      char character = 0;
      KeySym symbol = NoSymbol;
      XKeyEvent key = event->xkey;
      // A key already looked up carries its character in x_root and its keysym in y_root.
      // Otherwise XLookupString runs, and anything but a single byte counts as no character.
      if (key.keycode == KEY_LOOKED_UP) {
        character = static_cast<char>(key.x_root);
        symbol = static_cast<KeySym>(static_cast<unsigned>(key.y_root));
      } else if (XLookupString(&key, &character, 1, &symbol, nullptr) != 1) {
        character = 0;
      }
      // The focused text field sees the key first; the shortcut callback gets what it leaves.
      if (focused_text_field != nullptr &&
          focused_text_field->handle_key_press(character, static_cast<unsigned long>(symbol))) {
        return true;
      }
      return shortcut_cb != nullptr &&
             shortcut_cb(window_id, static_cast<unsigned char>(character));
    }
    case ButtonPress:
      // A button-1 press that no widget used calls the pick callback. The matching release is
      // reported as used, so it goes no further.
      if (pick_cb == nullptr || event->xbutton.button != Button1) return false;
      pick_cb(window_id);
      return true;
    case ButtonRelease:
      return pick_cb != nullptr && event->xbutton.button == Button1;
    case Expose: {
      // The first Expose proves the window is shown, so the cursor and title held back until
      // mapping are applied now.
      mapped = true;
      set_cursor(requested_cursor);
      if (pending_title != nullptr) update_title();
      const XExposeEvent& e = event->xexpose;
      if (visual != nullptr) {
        // Expose at x 10, y 20, width 30, height 5 gives (10,19)-(41,25). That covers columns 10
        // to 40 and rows 20 to 25: the exposed 10 to 39 by 20 to 24, plus one pixel right and
        // below.
        clear_and_repair(short(e.x), short(e.y - 1), short(e.x + e.width + 1),
                         short(e.y + e.height));
      }
      return true;
    }
    case UnmapNotify:
      if (map_cb != nullptr) map_cb(window_id, false);
      return true;
    case MapNotify:
      if (map_cb != nullptr) map_cb(window_id, true);
      return true;
    case ConfigureNotify: {
      mapped = true;
      const XConfigureEvent& e = event->xconfigure;
      int nx = e.x;
      int ny = e.y;
      // A real ConfigureNotify gives coordinates relative to the parent, often a manager frame, so
      // they are translated to the root. A synthetic one from the window manager is already
      // root-relative.
      if (!e.send_event) {
        Window child;
        XTranslateCoordinates(display, x_window, root_of(display), 0, 0, &nx, &ny, &child);
      }
      if (e.width != width || e.height != height || nx != x || ny != y) {
        x = short(nx);
        y = short(ny);
        // A width-only change needs no redraw here: repair_objects below calls begin_drawing,
        // which sees the new size and draws the window whole.
        width = static_cast<unsigned short>(e.width);
        if (e.height != height) {
          height = static_cast<unsigned short>(e.height);
          redraw();  // the projection's origin depends on the height
        }
      }
      if (configure_cb != nullptr) configure_cb(window_id);
      repair_objects();
      // glFinish waits until the GL drawing is complete before the event counts as handled.
      if (visual != nullptr && XGLContext::current_context != nullptr) glFinish();
      return true;
    }
    case SelectionClear:
    case SelectionRequest:
      // The clipboard copy is the program's, so any window serves and clears it.
      if (focused_text_field != nullptr) return focused_text_field->handle_event(event);
      if (event->type == SelectionClear) UITextField::handle_selection_clear(display);
      else UITextField::answer_selection_request(event->xselectionrequest);
      return true;
    case SelectionNotify:
      return focused_text_field != nullptr && focused_text_field->handle_event(event);
    case ClientMessage:
      // A close request reaches the shortcut callback as character 255.
      return is_close_request(event) && shortcut_cb != nullptr && shortcut_cb(window_id, 255);
    default:
      return false;
  }
}

bool UIWindow::is_close_request(const XEvent* event) const {
  // A close request is a 32-bit ClientMessage of type WM_PROTOCOLS whose first datum is
  // WM_DELETE_WINDOW. With only-if-exists set, an atom never interned comes back None, and the
  // test fails.
  if (event->type != ClientMessage || event->xclient.format != 32) return false;
  // Xlib keeps interned atoms, so asking again costs no round trip.
  Atom protocols = XInternAtom(display, "WM_PROTOCOLS", True);
  Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", True);
  return protocols != None && delete_window != None && event->xclient.message_type == protocols &&
         Atom(event->xclient.data.l[0]) == delete_window;
}

void UIWindow::save_event(const XEvent* event) const {
  // There is only one slot. On the same window, a held motion is always replaced, a release
  // replaces a non-release, and a release replaces a held release only when its button number is
  // lower. Otherwise the new event is reported on stderr and dropped.
  if (event_saved_for != nullptr) {
    int held = saved_event.type;
    bool same_window = event->xany.window == saved_event.xany.window;
    bool replace =
        same_window &&
        (held == MotionNotify || (event->type == ButtonRelease && held != ButtonRelease) ||
         (event->type == ButtonRelease && held == ButtonRelease &&
          event->xbutton.button < saved_event.xbutton.button));
    if (!replace) {
      fprintf(stderr,
              "Error - need to save a %d event for window %x, already have a %d event for "
              "window %x.\n",
              event->type, unsigned(event->xany.window), held, unsigned(saved_event.xany.window));
      return;
    }
  }
  event_saved_for = this;
  saved_event = *event;
  // Held while the saving window is busy; set_busy releases it when busy ends.
  keep_saved_event = busy;
}

bool UIWindow::get_saved_event(XEvent& event) {
  // Hands the saved event out once, and only when nothing holds it back; the slot is then empty.
  if (keep_saved_event || event_saved_for == nullptr) return false;
  event = saved_event;
  event_saved_for = nullptr;
  return true;
}

// Tries the cached window and its two list neighbours first. The full scan leaves current on the
// match, or null when no window has that id.
UIWindow* UIWindow::find_window(Window xwin) {
  if (current != nullptr) {
    if (current->x_window == xwin) return current;
    if (current->previous != nullptr && current->previous->x_window == xwin) {
      return current = current->previous;
    }
    if (current->next != nullptr && current->next->x_window == xwin) {
      return current = current->next;
    }
  }
  for (current = list; current != nullptr; current = current->next) {
    if (current->x_window == xwin) break;
  }
  return current;
}

// Returns 0 when no window wraps xwin.
long UIWindow::get_application_data(Window xwin) {
  for (UIWindow* w = list; w != nullptr; w = w->next) {
    if (w->x_window == xwin) return w->window_id;
  }
  return 0;
}

// The first window in the list, the newest, with the id wins; its X window is created if it has
// none. Returns 0 when none matches.
Window UIWindow::get_window(long id) {
  for (UIWindow* w = list; w != nullptr; w = w->next) {
    if (w->window_id == id) return w->get_window_id();
  }
  return 0;
}

Window UIWindow::get_window(const char* window_name) {
  // "0", "RootGraphics" and "RootUI" are reserved names, checked before any window's own name.
  if (strcmp(window_name, "0") == 0) return 0;
  if (strcmp(window_name, "RootGraphics") == 0) return root_of(AppContext->graphics_display);
  if (strcmp(window_name, "RootUI") == 0) return root_of(AppContext->ui_display);
  for (UIWindow* w = list; w != nullptr; w = w->next) {
    if (w->name != nullptr && strcmp(w->name, window_name) == 0) return w->get_window_id();
  }
  return 0;
}

// Inverse of the name lookup. When both displays share a root window, graphics_first chooses which
// of the two root names is returned. An unknown window gives "0".
const char* UIWindow::get_name(Window xwin, bool graphics_first) {
  if (xwin == 0) return "0";
  Window graphics_root = root_of(AppContext->graphics_display);
  Window ui_root = root_of(AppContext->ui_display);
  if (graphics_first && xwin == graphics_root) return "RootGraphics";
  if (xwin == ui_root) return "RootUI";
  if (xwin == graphics_root) return "RootGraphics";
  for (UIWindow* w = list; w != nullptr; w = w->next) {
    if (w->x_window == xwin) return w->name;
  }
  return "0";
}

// One set of callbacks serves every window, and each receives the window_id; a null callback turns
// its event off.
void UIWindow::set_callbacks(void (*configure)(long), void (*pick)(long),
                             bool (*shortcut)(long, unsigned char), void (*map)(long, bool)) {
  configure_cb = configure;
  pick_cb = pick;
  shortcut_cb = shortcut;
  map_cb = map;
}
