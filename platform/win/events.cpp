// Event translation and queues over the system's messages: the selection and
// propagation rule on the window table, the pumping calls, crossing and focus
// events, grabs, and the keyboard-independent X event calls.
#include <windows.h>  // before X's headers, whose macros it would meet

#include "platform/win/events.h"

#include "platform/win/crossing_rules.h"
#include "platform/win/event_rules.h"
#include "platform/win/layer.h"
#include "platform/win/x_windows.h"

namespace {

// The window tree of the rules, read from the window table and the system.
bool window_info(void*, Window window, Lx_WindowInfo* info) {
  // A window missing from the table gives false, which also ends holds_focus's climb at that
  // window.
  const Lx_WindowRecord* r = Lx_FindWindow(window);
  if (r == nullptr) return false;
  // Top-level windows report no parent, so every walk up the tree through this callback stops at
  // the top-level window.
  info->top_level = Lx_IsTopLevel(window);
  info->parent = info->top_level ? None : Lx_ParentWindow(window);
  info->event_mask = r->attributes.event_mask;
  info->do_not_propagate = r->attributes.do_not_propagate_mask;
  // Mapping the window's client origin (0,0) into its parent's client area gives its position
  // relative to the parent; a top-level window keeps 0,0.
  POINT origin{0, 0};
  if (info->parent != None) MapWindowPoints(r->hwnd, Lx_Hwnd(info->parent), &origin, 1);
  info->x = origin.x;
  info->y = origin.y;
  return true;
}

// The rules call window_info with this null context, which window_info ignores.
const Lx_WindowTree windowTree{window_info, nullptr};

// The last motion event, for XQueryPointer.
struct {
  // Stays false until the first motion event is made, so the first move is never dropped as one
  // that stayed put.
  bool seen;
  Window window;
  int x, y;
  unsigned state;
} lastMotion;

// File and descriptor events share the file queue, timer events have their own, and every other
// type, the private colour and return-now types included, goes to the X queue.
Lx_EventQueue* queue_of(Display* d, int type) {
  switch (type) {
    case LX_FILE_EVENT: case LX_DESCRIPTOR_EVENT: return &d->queues[LX_FILE_QUEUE];
    case LX_TIMER_EVENT: return &d->queues[LX_TIMER_QUEUE];
    default: return &d->queues[LX_X_QUEUE];
  }
}

// Passing False for only-if-exists makes the atom when it does not yet exist.
Atom atom(Display* d, const char* name) { return XInternAtom(d, name, False); }

// k.window already holds the message's window, set by translate through xany, whose leading fields
// the key event shares.
void key_event(const MSG* m, int type, XEvent* e) {
  POINT p = m->pt;
  ScreenToClient(m->hwnd, &p);
  XKeyEvent& k = e->xkey;
  k.type = type;
  k.root = None;
  k.subwindow = k.window;
  k.time = m->time;
  k.x = p.x;
  k.y = p.y;
  k.x_root = m->pt.x;
  k.y_root = m->pt.y;
  // Reads the keyboard state when the message is translated, with buttons included because
  // modifiers_only is false.
  k.state = Lx_MsgGetState(false);
  // The low byte of wParam becomes the keycode; wParam 0x141 gives keycode 0x41.
  k.keycode = static_cast<unsigned>(m->wParam & 0xFF);
  k.same_screen = True;
}

// The motion event of a mouse move, false when the pointer stayed put.
bool motion_event(Display* d, const MSG* m, XEvent* e) {
  POINT screen;
  // Lx_PointerEventWindow picks the window the event belongs to and fills the pointer's screen
  // position; the window is set before the check below, even when no event is made.
  HWND target = Lx_PointerEventWindow(m->hwnd, m->lParam, &screen);
  POINT p = screen;
  ScreenToClient(target, &p);
  e->xany.window = Lx_WindowId(target);
  // A second move at the same screen point as the display's last recorded one, say (100,50) twice,
  // makes no event.
  if (lastMotion.seen && screen.x == d->last_motion_x && screen.y == d->last_motion_y) return false;
  d->last_motion_x = screen.x;
  d->last_motion_y = screen.y;
  XMotionEvent& v = e->xmotion;
  v.type = MotionNotify;
  v.root = v.subwindow = None;
  v.time = m->time;
  v.x = p.x;
  v.y = p.y;
  v.x_root = screen.x;
  v.y_root = screen.y;
  v.state = Lx_MsgGetState(false);
  v.is_hint = NotifyNormal;
  v.same_screen = True;
  // Kept for XQueryPointer, which reports this window, position and state without asking the
  // system.
  lastMotion = {true, v.window, screen.x, screen.y, v.state};
  return true;
}

// The event of one message, false when it makes none or the window's tree
// wants none of its type. Private message words are never pointers.
bool translate(Display* d, const MSG* m, XEvent* e) {
  *e = XEvent{};
  // Every event starts with the message's window and the display's current request serial; the
  // cases below overwrite or reuse these.
  e->xany.window = Lx_WindowId(m->hwnd);
  e->xany.serial = d->request;
  e->xany.send_event = False;
  e->xany.display = d;
  switch (m->message) {
    case WM_QUIT:
      e->type = DestroyNotify;
      // WM_QUIT carries the window id in wParam, which names both the event and the destroyed
      // window.
      e->xdestroywindow.event = e->xdestroywindow.window = static_cast<Window>(m->wParam);
      break;
    case WM_KEYDOWN: case WM_SYSKEYDOWN: key_event(m, KeyPress, e); break;
    case WM_KEYUP: case WM_SYSKEYUP: key_event(m, KeyRelease, e); break;
    case WM_TIMER:
      e->type = LX_TIMER_EVENT;
      // The timer's id travels in the first data word.
      e->xclient.data.l[0] = static_cast<long>(m->wParam);
      break;
    case WM_MOUSEMOVE:
      if (!motion_event(d, m, e)) return false;
      break;
    case LX_CREATE_NOTIFY: {
      // Posted to the new window; what it was made with stays in its record.
      const Window child = Lx_WindowId(m->hwnd);
      const Lx_WindowRecord* r = Lx_FindWindow(child);
      // Only child windows known to the table get a CreateNotify; top-level or unknown windows
      // make no event.
      if (r == nullptr || Lx_IsTopLevel(child)) return false;
      XCreateWindowEvent& c = e->xcreatewindow;
      c.type = CreateNotify;
      c.parent = Lx_ParentWindow(child);
      c.window = child;
      c.x = r->geometry.x;
      c.y = r->geometry.y;
      c.width = r->geometry.width;
      c.height = r->geometry.height;
      c.border_width = 1;
      c.override_redirect = False;
      break;
    }
    case LX_MAP_NOTIFY: {
      const Lx_WindowRecord* r = Lx_FindWindow(e->xany.window);
      e->type = MapNotify;
      // xmap.event overlays xany.window, so it already names the mapped window; copying it fills
      // xmap.window too.
      e->xmap.window = e->xmap.event;
      // A window without a record counts as not override-redirect.
      e->xmap.override_redirect = r != nullptr && r->attributes.override_redirect;
      break;
    }
    case LX_UNMAP_NOTIFY:
      e->type = UnmapNotify;
      e->xunmap.window = e->xunmap.event;
      e->xunmap.from_configure = False;
      break;
    case LX_CLIENT_MESSAGE:
      e->type = ClientMessage;
      // The atom comes in wParam and the single data word in lParam.
      e->xclient.message_type = static_cast<Atom>(m->wParam);
      e->xclient.format = 32;
      e->xclient.data.l[0] = static_cast<long>(m->lParam);
      break;
    case LX_COLOURS_CHANGED: e->type = LX_COLOURS_EVENT; break;
    case LX_RETURN_NOW: e->type = LX_RETURN_NOW_EVENT; break;
    case LX_DELETE_WINDOW:
      e->type = ClientMessage;
      // Both atoms are interned on every delete message, made if they do not yet exist.
      e->xclient.message_type = atom(d, "WM_PROTOCOLS");
      e->xclient.format = 32;
      e->xclient.data.l[0] = static_cast<long>(atom(d, "WM_DELETE_WINDOW"));
      break;
    case WM_USER + 34: case WM_USER + 35: case WM_USER + 36: {
      static constexpr long subtypes[] = {3, 4, 1};
      e->type = LX_FILE_EVENT;
      // The three messages map by their offset from WM_USER + 34; WM_USER + 35 gives subtype 4,
      // and wParam and lParam follow in the next two words.
      e->xclient.data.l[0] = subtypes[m->message - (WM_USER + 34)];
      e->xclient.data.l[1] = static_cast<long>(m->wParam);
      e->xclient.data.l[2] = static_cast<long>(m->lParam);
      break;
    }
    case WM_USER + 37:
      e->type = LX_DESCRIPTOR_EVENT;
      e->xclient.data.l[0] = static_cast<long>(m->wParam);
      e->xclient.data.l[1] = static_cast<long>(m->lParam);
      break;
    // Any message not listed here makes no event.
    default:
      return false;
  }
  // The last filter: the event is kept only when the rules on the window tree want its type for
  // this window.
  return Lx_CheckSendMessage(e->xany.window, e->type);
}

// Queues a translated event by its type.
void queue_event(Display* d, const XEvent* e) {
  Lx_EventQueue* q = queue_of(d, e->type);
  // X events pass through Lx_PutEvent and its delivery rules, which may drop them; file and timer
  // events are appended as they are.
  if (q == &d->queues[LX_X_QUEUE])
    Lx_PutEvent(e);
  else
    Lx_AppendEvent(q, e);
}

void dispatch(const MSG* m) {
  // TranslateMessage adds character messages for key messages, and DispatchMessage runs the window
  // procedure before this file translates the message.
  TranslateMessage(m);
  DispatchMessage(m);
}

// Handles every waiting message: the window procedure queues its own events
// while it runs, the translation follows.
void pump(Display* d) {
  MSG m;
  // PeekMessage never blocks, so the loop ends as soon as the thread's message queue is empty.
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    dispatch(&m);
    XEvent e;
    if (translate(d, &m, &e)) queue_event(d, &e);
  }
}

// Waits for one message and translates it; false when none came.
bool wait_message(Display* d, XEvent* e, bool* translated) {
  MSG m;
  // GetMessage blocks; only its -1 error counts as failure, so WM_QUIT, for which it returns 0, is
  // still translated into DestroyNotify.
  if (GetMessage(&m, nullptr, 0, 0) == -1) return false;
  dispatch(&m);
  *translated = translate(d, &m, e);
  return true;
}

int queued(Display* d, int mode, int queues) {
  // queues is a bit mask with bit q for queue index q; 0 means the X queue alone.
  if (queues == 0) queues = LX_SELECT_X;
  auto count = [&] {
    int n = 0;
    for (int q = 0; q < LX_QUEUE_COUNT; ++q)
      if ((queues & (1 << q)) != 0) n += d->queues[q].count;
    return n;
  };
  // Mode 3 always pumps and QueuedAlready never does; other modes pump only when the selected
  // queues are empty, so XPending with two events waiting returns 2 without pumping.
  if (mode == 3 || (mode != QueuedAlready && count() == 0)) pump(d);
  return count();
}

// Records the serial of each event handed to the caller as the last request read.
void take_serial(Display* d, const XEvent* e) { d->last_request_read = e->xany.serial; }

// The oldest X event that `wanted` accepts, taken out, after pumping.
bool check_event(Display* d, bool (*wanted)(const XEvent*, void*), void* argument, XEvent* event) {
  // Pumps without blocking, then searches only the X queue; with no match it returns false at
  // once.
  pump(d);
  if (!Lx_TakeMatchingEvent(&d->queues[LX_X_QUEUE], wanted, argument, event)) return false;
  take_serial(d, event);
  return true;
}

// One argument type serves all four predicates; each reads only the fields it needs and the rest
// stay unset.
struct WindowAndMask {
  Window window;
  long mask;
  int type;
};

bool window_and_mask(const XEvent* e, void* a) {
  const auto* w = static_cast<const WindowAndMask*>(a);
  // The event's type is turned into its mask bit and tested against the caller's mask.
  return e->xany.window == w->window && (Lx_EventTypeMask(e->type) & w->mask) != 0;
}
bool window_and_type(const XEvent* e, void* a) {
  const auto* w = static_cast<const WindowAndMask*>(a);
  return e->xany.window == w->window && e->type == w->type;
}
bool of_type(const XEvent* e, void* a) { return e->type == static_cast<const WindowAndMask*>(a)->type; }
bool of_mask(const XEvent* e, void* a) {
  return (Lx_EventTypeMask(e->type) & static_cast<const WindowAndMask*>(a)->mask) != 0;
}

// Whether the window or one of its ancestors up to its top-level window holds the focus.
bool holds_focus(Display* d, Window w) {
  Lx_WindowInfo info;
  // With focus on top-level T and w a child C of T: C is not the focus and not top-level, so w
  // becomes T, which matches and gives true.
  for (; w != None; w = info.parent) {
    if (w == d->focus_window) return true;
    // The top-level window itself is checked before the climb stops, so focus above it is never
    // seen.
    if (!window_info(nullptr, w, &info) || info.top_level) return false;
  }
  return false;
}

struct Crossing {
  // x and y are screen coordinates; focus steps use 0,0 since they carry no position.
  Display* display;
  int x, y, mode;
};

// A new event of the type for the window, with the display's serial.
XEvent new_event(Display* d, int type, Window window) {
  XEvent e{};
  e.xany.type = type;
  e.xany.serial = d->request;
  e.xany.display = d;
  e.xany.window = window;
  return e;
}

void queue_and_wake(const XEvent* e, HWND hwnd) {
  // The wake-up message is posted only when the event was queued, so a GetMessage wait in
  // XNextFileEvent returns; it makes no event itself, so the loop there goes back to the queues
  // and finds it.
  if (Lx_PutEvent(e)) PostMessage(hwnd, LX_WAKE_UP, 0, 0);
}

void crossing_step(void* context, const Lx_CrossingStep& s) {
  const Crossing* c = static_cast<const Crossing*>(context);
  const Lx_WindowRecord* r = Lx_FindWindow(s.window);
  const int type = s.enter ? EnterNotify : LeaveNotify;
  // Only the window's own mask is checked here, not the propagation rule; Lx_PutEvent then applies
  // the delivery rules.
  if (r == nullptr || !Lx_WindowSelects(type, r->attributes.event_mask, 0)) return;
  POINT p{c->x, c->y};
  ScreenToClient(r->hwnd, &p);
  XEvent e = new_event(c->display, type, s.window);
  XCrossingEvent& x = e.xcrossing;
  x.root = x.subwindow = None;
  x.time = GetTickCount();
  x.x = p.x;
  x.y = p.y;
  x.x_root = c->x;
  x.y_root = c->y;
  x.mode = c->mode;
  x.detail = s.detail;
  x.same_screen = True;
  // True when this window or an ancestor up to its top-level window holds the display's focus.
  x.focus = holds_focus(c->display, s.window);
  x.state = Lx_MsgGetState(false);
  queue_and_wake(&e, r->hwnd);
}

void focus_step(void* context, const Lx_CrossingStep& s) {
  const Crossing* c = static_cast<const Crossing*>(context);
  const int type = s.enter ? FocusIn : FocusOut;
  const Lx_WindowRecord* r = Lx_FindWindow(s.window);
  // Unlike crossing steps, focus steps use the tree rule, so a FocusIn or FocusOut may be wanted
  // through an ancestor's selection.
  if (r == nullptr || !Lx_CheckSendMessage(s.window, type)) return;
  XEvent e = new_event(c->display, type, s.window);
  e.xfocus.mode = c->mode;
  e.xfocus.detail = s.detail;
  queue_and_wake(&e, r->hwnd);
  // The system's keyboard focus follows, except into a window only passed through.
  if (s.enter && s.detail != NotifyVirtual && s.detail != NotifyNonlinearVirtual && GetFocus() != r->hwnd)
    SetFocus(r->hwnd);
}

}  // namespace

// --- Between the layer's modules ------------------------------------------

bool Lx_PutEvent(const XEvent* event) {
  Display* d = Lx_CurrentDisplay();
  if (d == nullptr) return false;
  // The caller's event is left unchanged; the delivery rules below work on this copy.
  XEvent e = *event;
  // A copy's exposure events name its destination, which may be a pixmap.
  if ((e.type == NoExpose || e.type == GraphicsExpose) && Lx_IsPixmap(e.xnoexpose.drawable)) {
    Lx_AppendEvent(&d->queues[LX_X_QUEUE], &e);
    return true;
  }
  // Lx_DeliveryWindow gives None when no window in the tree takes the event, which is then dropped
  // and false returned.
  if (Lx_DeliveryWindow(&e, &windowTree) == None) return false;
  Lx_AppendEvent(&d->queues[LX_X_QUEUE], &e);
  return true;
}

void Lx_MsgToEvent(const MSG* message) {
  // With no current display the message makes no event.
  Display* d = Lx_CurrentDisplay();
  XEvent e;
  if (d != nullptr && translate(d, message, &e)) queue_event(d, &e);
}

bool Lx_CheckSendMessage(Window window, int type) { return Lx_TypeWanted(&windowTree, window, type); }

unsigned int Lx_MsgGetState(bool modifiers_only) {
  BYTE keys[256];
  // Each entry has the high bit set while the key is held and the low bit set while it is toggled
  // on; a failed read gives state 0.
  if (!GetKeyboardState(keys)) return 0;  // one system call for all keys
  auto held = [&](int vk) { return (keys[vk] & 0x80) != 0; };
  auto toggled = [&](int vk) { return (keys[vk] & 1) != 0; };
  Lx_InputState in;
  in.shift = held(VK_SHIFT);
  in.control = held(VK_CONTROL);
  in.alt = held(VK_MENU);
  in.caps_lock = toggled(VK_CAPITAL);
  in.num_lock = toggled(VK_NUMLOCK);
  in.scroll_lock = toggled(VK_SCROLL);
  in.left = held(VK_LBUTTON);
  in.middle = held(VK_MBUTTON);
  in.right = held(VK_RBUTTON);
  // modifiers_only is passed inverted as Lx_EventState's second argument.
  return Lx_EventState(in, !modifiers_only);
}

void Lx_GenerateCrossingEvents(Display* display, Window from, Window to, int x, int y, int mode) {
  Crossing c{display, x, y, mode};
  // The rules yield each window between from and to with its detail, and crossing_step makes an
  // enter or leave event for it.
  Lx_CrossingSteps(&windowTree, from, to, crossing_step, &c);
}

void Lx_GenerateFocusEvents(Display* display, Window from, Window to, int mode) {
  Crossing c{display, 0, 0, mode};
  Lx_CrossingSteps(&windowTree, from, to, focus_step, &c);
}

void Lx_EnterLeave(Window window) {
  Display* d = Lx_CurrentDisplay();
  // Acts only for the window the pointer was last in, such as one that has just changed, and not
  // for other windows.
  if (d == nullptr || window == None || window != d->pointer_window) return;
  const Window under = Lx_WindowId(WindowFromPoint(POINT{d->pointer_x, d->pointer_y}));
  // A system window outside the table counts as None, so the pointer is treated as leaving the
  // layer's windows.
  const Window now = Lx_FindWindow(under) != nullptr ? under : None;
  Lx_GenerateCrossingEvents(d, d->pointer_window, now, d->pointer_x, d->pointer_y, NotifyNormal);
  d->pointer_window = now;
}

// --- Queues and pumping ------------------------------------------------------

int XPending(Display* display) { return queued(display, QueuedAfterReading, LX_SELECT_X); }

int XEventsQueued(Display* display, int mode) { return queued(display, mode, LX_SELECT_X); }

int XFileEventsQueued(Display* display, int mode, int queues) { return queued(display, mode, queues); }

// Selected queues are checked in index order, so a waiting file event is returned before a waiting
// X event.
int XNextFileEvent(Display* display, XEvent* event, int queues) {
  if (queues == 0) queues = LX_SELECT_X;
  for (;;) {
    for (int q = 0; q < LX_QUEUE_COUNT; ++q) {
      if ((queues & (1 << q)) != 0 && Lx_TakeEvent(&display->queues[q], event)) {
        take_serial(display, event);
        return 0;
      }
    }
    XEvent e;
    bool translated = false;
    // A failed GetMessage returns 0 with the event left unfilled.
    if (!wait_message(display, &e, &translated)) return 0;
    if (!translated) continue;
    // A return-now event, and one of a selected queue, come back at once.
    const int q = static_cast<int>(queue_of(display, e.type) - display->queues);
    // Such events are handed back without queuing, so they bypass Lx_PutEvent's delivery rules; an
    // event of an unselected queue is queued for later.
    if (e.type == LX_RETURN_NOW_EVENT || (queues & (1 << q)) != 0) {
      *event = e;
      take_serial(display, event);
      return 0;
    }
    queue_event(display, &e);
  }
}

bool XNextWindowsMessage(Display* display) {
  XEvent e;
  bool translated = false;
  // True once one message was translated and queued, even when Lx_PutEvent then dropped it.
  if (!wait_message(display, &e, &translated) || !translated) return false;
  queue_event(display, &e);
  return true;
}

int XNextEvent(Display* display, XEvent* event) { return XNextFileEvent(display, event, LX_SELECT_X); }

int XPeekEvent(Display* display, XEvent* event) {
  while (!Lx_PeekEvent(&display->queues[LX_X_QUEUE], event)) XNextWindowsMessage(display);
  return 1;
}

int XPutBackEvent(Display* display, XEvent* event) {
  Lx_PushBackEvent(&display->queues[LX_X_QUEUE], event);
  return 0;
}

int XWindowEvent(Display* display, Window window, long mask, XEvent* event) {
  WindowAndMask w{window, mask, 0};
  // Blocks, queuing other events, until a matching event arrives.
  while (!Lx_TakeMatchingEvent(&display->queues[LX_X_QUEUE], window_and_mask, &w, event))
    XNextWindowsMessage(display);
  take_serial(display, event);
  return 0;
}

Bool XCheckWindowEvent(Display* display, Window window, long mask, XEvent* event) {
  WindowAndMask w{window, mask, 0};
  return check_event(display, window_and_mask, &w, event);
}

Bool XCheckTypedWindowEvent(Display* display, Window window, int type, XEvent* event) {
  WindowAndMask w{window, 0, type};
  return check_event(display, window_and_type, &w, event);
}

Bool XCheckTypedEvent(Display* display, int type, XEvent* event) {
  WindowAndMask w{None, 0, type};
  return check_event(display, of_type, &w, event);
}

Bool XCheckMaskEvent(Display* display, long mask, XEvent* event) {
  WindowAndMask w{None, mask, 0};
  return check_event(display, of_mask, &w, event);
}

// Unlike the other check calls this neither pumps nor records the serial, so it sees only events
// already queued.
Bool XCheckIfEvent(Display* display, XEvent* event, Bool (*predicate)(Display*, XEvent*, XPointer),
                   XPointer argument) {
  struct Call {
    Display* display;
    Bool (*predicate)(Display*, XEvent*, XPointer);
    XPointer argument;
  } call{display, predicate, argument};
  // A capture-free lambda converts to the plain function pointer that Lx_TakeMatchingEvent takes.
  auto accepts = [](const XEvent* e, void* a) {
    const Call* c = static_cast<const Call*>(a);
    return c->predicate(c->display, const_cast<XEvent*>(e), c->argument) != False;
  };
  return Lx_TakeMatchingEvent(&display->queues[LX_X_QUEUE], accepts, &call, event);
}

// The propagate flag and event mask are ignored; the event goes to the window through the delivery
// rules, and 1 is returned even when it is dropped.
Status XSendEvent(Display* display, Window window, Bool, long, XEvent* event) {
  XEvent e = *event;
  e.xany.send_event = True;
  e.xany.display = display;
  e.xany.window = window;
  Lx_PutEvent(&e);
  return 1;
}

// --- Input selection, focus, grabs, pointer ---------------------------------

int XSelectInput(Display*, Window window, long mask) {
  XSetWindowAttributes a{};
  a.event_mask = mask;
  // Only the event mask is changed; 1 on success, 0 otherwise.
  return Lx_SetWindowAttributes(window, CWEventMask, &a) == 0 ? 1 : 0;
}

int XSetInputFocus(Display* display, Window focus, int, Time) {
  const Window from = display->focus_window;
  // The revert mode and time are ignored, and the new focus is stored before the focus events are
  // made.
  display->focus_window = focus;
  Lx_GenerateFocusEvents(display, from, focus, NotifyNormal);
  return 1;
}

int XGetInputFocus(Display* display, Window* focus, int* revert_to) {
  *focus = display->focus_window;
  *revert_to = RevertToParent;
  return 1;
}

int XGrabPointer(Display* display, Window grab_window, Bool owner_events, unsigned int, int, int, Window, Cursor,
                 Time) {
  // Any system mouse capture is released first; the grab is kept only in the display's fields.
  ReleaseCapture();
  display->pointer_grab_owner_events = owner_events != False;
  // A second grab moves from the current grab window rather than from the pointer's window.
  const Window from = display->pointer_grab_active ? display->pointer_grab_window : display->pointer_window;
  Lx_GenerateCrossingEvents(display, from, grab_window, display->pointer_x, display->pointer_y, NotifyGrab);
  display->pointer_grab_window = grab_window;
  display->pointer_grab_active = true;
  return GrabSuccess;
}

int XUngrabPointer(Display* display, Time) {
  // Without an active grab nothing happens and 1 is still returned.
  if (display->pointer_grab_active) {
    Lx_GenerateCrossingEvents(display, display->pointer_grab_window, display->pointer_window, display->pointer_x,
                              display->pointer_y, NotifyUngrab);
    display->pointer_grab_active = false;
    ReleaseCapture();
  }
  return 1;
}

int XGrabKeyboard(Display* display, Window grab_window, Bool, int, int, Time) {
  // The focus events start from the pointer's window, not the focus window, when no keyboard grab
  // is active.
  const Window from = display->keyboard_grab_active ? display->keyboard_grab_window : display->pointer_window;
  Lx_GenerateFocusEvents(display, from, grab_window, NotifyGrab);
  display->keyboard_grab_window = grab_window;
  display->keyboard_grab_active = true;
  return GrabSuccess;
}

int XUngrabKeyboard(Display* display, Time) {
  if (display->keyboard_grab_active) {
    Lx_GenerateFocusEvents(display, display->keyboard_grab_window, display->pointer_window, NotifyUngrab);
    display->keyboard_grab_active = false;
  }
  return 1;
}

Bool XQueryPointer(Display*, Window window, Window* root, Window* child, int* root_x, int* root_y, int* window_x,
                   int* window_y, unsigned int* mask) {
  // Everything comes from the last motion event; window coordinates are those of the given window,
  // or screen coordinates when it is None.
  POINT p{lastMotion.x, lastMotion.y};
  if (window != None) ScreenToClient(Lx_Hwnd(window), &p);
  *root = None;
  *child = lastMotion.window;
  *root_x = lastMotion.x;
  *root_y = lastMotion.y;
  *window_x = p.x;
  *window_y = p.y;
  *mask = lastMotion.state;
  return True;
}
