// The layer's event calls under wine: messages of real windows turned into X
// events, their window by the selection rule, the pumping calls, crossings,
// focus and grabs, and the keyboard mapping over the system's layout.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win/event_rules.h"
#include "platform/win/events.h"
#include "platform/win/keyboard.h"
#include "platform/win/layer.h"
#include "tests/platform/win/event_windows.h"

namespace {

using Events = EventWindows;

TEST_F(Events, AKeyGoesToTheFirstSelectingAncestorUnlessDoNotPropagateStopsIt) {
  const struct {
    const char* what;
    long child_mask, child_stop, top_mask;
    bool to_child, to_top;
  } table[] = {
      {"child selects", KeyPressMask, 0, KeyPressMask, true, false},
      {"parent selects", 0, 0, KeyPressMask, false, true},
      {"do-not-propagate", 0, KeyPressMask, KeyPressMask, false, false},
      {"release stop only", 0, KeyReleaseMask, KeyPressMask, false, true},
      {"nobody", 0, 0, 0, false, false},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.what);
    select(child_, c.child_mask, c.child_stop);
    select(top_, c.top_mask);
    post(child_, WM_KEYDOWN, 'K', 1);
    const std::vector<XEvent> keys = of_type(drain(), KeyPress);
    ASSERT_EQ(keys.size(), size_t(c.to_child || c.to_top));
    if (keys.empty()) continue;
    EXPECT_EQ(keys[0].xkey.window, c.to_child ? child_ : top_);
    EXPECT_EQ(keys[0].xkey.keycode, unsigned('K'));
    EXPECT_EQ(keys[0].xkey.send_event, False);
    EXPECT_EQ(keys[0].xkey.display, d_);
  }
}

TEST_F(Events, MovesToTheSamePlaceGiveOneMotionEvent) {
  select(child_, PointerMotionMask);
  post(child_, WM_MOUSEMOVE, 0, MAKELPARAM(10, 12));
  post(child_, WM_MOUSEMOVE, 0, MAKELPARAM(10, 12));
  post(child_, WM_MOUSEMOVE, 0, MAKELPARAM(11, 12));
  const std::vector<XEvent> moves = of_type(drain(), MotionNotify);
  ASSERT_EQ(moves.size(), 2u);
  POINT screen{10, 12};
  ClientToScreen(Lx_Hwnd(child_), &screen);
  EXPECT_EQ(moves[0].xmotion.x, 10);
  EXPECT_EQ(moves[0].xmotion.y, 12);
  EXPECT_EQ(moves[0].xmotion.x_root, screen.x);
  EXPECT_EQ(moves[0].xmotion.y_root, screen.y);
  EXPECT_EQ(moves[1].xmotion.x, 11);
  // The pointer's place is that of the last motion.
  Window root, child;
  int rx, ry, wx, wy;
  unsigned mask;
  ASSERT_TRUE(XQueryPointer(d_, top_, &root, &child, &rx, &ry, &wx, &wy, &mask));
  EXPECT_EQ(rx, screen.x + 1);
  EXPECT_EQ(wx, 20 + 11);
  EXPECT_EQ(wy, 30 + 12);
}

TEST_F(Events, ExposesQueuedForAWindowCountDownToZero) {
  for (int i = 0; i < 3; ++i) {
    XEvent e{};
    e.type = Expose;
    e.xexpose.window = child_;
    e.xexpose.width = 10 + i;
    ASSERT_TRUE(Lx_PutEvent(&e));
  }
  const std::vector<XEvent> exposes = of_type(drain(), Expose);
  ASSERT_EQ(exposes.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(exposes[i].xexpose.width, 10 + i);
    EXPECT_EQ(exposes[i].xexpose.count, 2 - i);
  }
}

TEST_F(Events, PrivateMessagesBecomeTheirEvents) {
  select(top_, SubstructureNotifyMask | StructureNotifyMask);
  select(child_, StructureNotifyMask);
  // A creation notice carries no pointer: what the window was made with comes from its record.
  post(child_, LX_CREATE_NOTIFY, 0xDEADBEEF, 0x1234);
  post(child_, LX_MAP_NOTIFY);
  post(child_, LX_UNMAP_NOTIFY);
  post(child_, LX_CLIENT_MESSAGE, 77, 99);
  post(child_, LX_DELETE_WINDOW);
  post(child_, LX_WAKE_UP);
  const std::vector<XEvent> v = drain();
  ASSERT_EQ(v.size(), 5u);
  EXPECT_EQ(v[0].type, CreateNotify);
  EXPECT_EQ(v[0].xcreatewindow.parent, top_);
  EXPECT_EQ(v[0].xcreatewindow.window, child_);
  EXPECT_EQ(v[0].xcreatewindow.x, 20);
  EXPECT_EQ(v[0].xcreatewindow.y, 30);
  EXPECT_EQ(v[0].xcreatewindow.width, 100);
  EXPECT_EQ(v[0].xcreatewindow.height, 50);
  EXPECT_EQ(v[0].xcreatewindow.border_width, 1);
  EXPECT_EQ(v[1].type, MapNotify);
  EXPECT_EQ(v[1].xmap.window, child_);
  EXPECT_EQ(v[2].type, UnmapNotify);
  EXPECT_EQ(v[3].type, ClientMessage);
  EXPECT_EQ(v[3].xclient.message_type, 77u);
  EXPECT_EQ(v[3].xclient.format, 32);
  EXPECT_EQ(v[3].xclient.data.l[0], 99);
  EXPECT_EQ(v[4].type, ClientMessage);
  EXPECT_EQ(v[4].xclient.message_type, XInternAtom(d_, "WM_PROTOCOLS", False));
  EXPECT_EQ(static_cast<Atom>(v[4].xclient.data.l[0]), XInternAtom(d_, "WM_DELETE_WINDOW", False));
  // A top-level window has no parent to hear of its creation.
  post(top_, LX_CREATE_NOTIFY);
  EXPECT_TRUE(drain().empty());
}

TEST_F(Events, CheckCallsFindEventsStillWaitingAsMessages) {
  select(child_, StructureNotifyMask | KeyPressMask);
  post(child_, LX_MAP_NOTIFY);
  post(child_, WM_KEYDOWN, 'M', 1);
  XEvent e;
  EXPECT_FALSE(XCheckTypedWindowEvent(d_, top_, MapNotify, &e));
  ASSERT_TRUE(XCheckTypedWindowEvent(d_, child_, MapNotify, &e));
  EXPECT_EQ(e.type, MapNotify);
  EXPECT_FALSE(XCheckWindowEvent(d_, child_, ButtonPressMask, &e));
  ASSERT_TRUE(XCheckWindowEvent(d_, child_, ExposureMask | KeyPressMask, &e));
  EXPECT_EQ(e.type, KeyPress);
  EXPECT_EQ(XPending(d_), 0);
  // XWindowEvent waits for its window's event, leaving the others queued.
  post(top_, LX_CLIENT_MESSAGE, 1, 2);
  select(top_, StructureNotifyMask);
  post(top_, LX_MAP_NOTIFY);
  post(child_, LX_MAP_NOTIFY);
  XWindowEvent(d_, child_, ExposureMask | StructureNotifyMask, &e);
  EXPECT_EQ(e.xany.window, child_);
  EXPECT_EQ(XEventsQueued(d_, QueuedAlready), 2);
  ASSERT_TRUE(XCheckTypedEvent(d_, MapNotify, &e));
  EXPECT_EQ(e.xany.window, top_);
  ASSERT_TRUE(XCheckMaskEvent(d_, ~0L, &e) == False);  // a ClientMessage has no mask
  XPeekEvent(d_, &e);
  EXPECT_EQ(e.type, ClientMessage);
  XPutBackEvent(d_, &e);
  EXPECT_EQ(drain().size(), 2u);
}

TEST_F(Events, TheFileQueueWaitReturnsAtOnceForReturnNow) {
  post(child_, LX_RETURN_NOW);
  XEvent e;
  XNextFileEvent(d_, &e, LX_SELECT_FILE);
  EXPECT_EQ(e.type, LX_RETURN_NOW_EVENT);
  EXPECT_EQ(XFileEventsQueued(d_, QueuedAlready, LX_SELECT_X | LX_SELECT_FILE | LX_SELECT_TIMER), 0);
  // A file event waits in its own queue while only X events are asked for.
  post(child_, WM_USER + 35, 5, 6);
  select(child_, StructureNotifyMask);
  post(child_, LX_MAP_NOTIFY);
  XNextEvent(d_, &e);
  EXPECT_EQ(e.type, MapNotify);
  EXPECT_EQ(XFileEventsQueued(d_, QueuedAlready, LX_SELECT_FILE), 1);
  XNextFileEvent(d_, &e, LX_SELECT_FILE);
  EXPECT_EQ(e.type, LX_FILE_EVENT);
  EXPECT_EQ(e.xclient.data.l[0], 4);
  EXPECT_EQ(e.xclient.data.l[1], 5);
  EXPECT_EQ(e.xclient.data.l[2], 6);
}

TEST_F(Events, SentEventsFollowTheSelectionRuleAndReportSuccess) {
  XEvent key{};
  key.type = KeyPress;
  EXPECT_NE(XSendEvent(d_, top_, False, 0, &key), 0);  // nobody selects keys: dropped
  XEvent message{};
  message.type = ClientMessage;
  message.xclient.format = 32;
  EXPECT_NE(XSendEvent(d_, top_, False, 0, &message), 0);
  select(top_, KeyPressMask);
  EXPECT_NE(XSendEvent(d_, child_, False, 0, &key), 0);  // goes up to the top level
  const std::vector<XEvent> v = drain();
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].type, ClientMessage);
  EXPECT_EQ(v[0].xany.send_event, True);
  EXPECT_EQ(v[1].type, KeyPress);
  EXPECT_EQ(v[1].xany.window, top_);
}

TEST_F(Events, FocusAndGrabsSendTheirSequences) {
  const long crossing = EnterWindowMask | LeaveWindowMask | FocusChangeMask;
  select(top_, crossing);
  select(child_, crossing);
  XSetInputFocus(d_, top_, RevertToParent, CurrentTime);
  drain();
  XSetInputFocus(d_, child_, RevertToParent, CurrentTime);
  std::vector<XEvent> v = drain();
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].type, FocusOut);
  EXPECT_EQ(v[0].xfocus.window, top_);
  EXPECT_EQ(v[0].xfocus.detail, NotifyInferior);
  EXPECT_EQ(v[1].type, FocusIn);
  EXPECT_EQ(v[1].xfocus.window, child_);
  EXPECT_EQ(v[1].xfocus.detail, NotifyAncestor);
  EXPECT_EQ(v[1].xfocus.mode, NotifyNormal);
  Window focus;
  int revert;
  XGetInputFocus(d_, &focus, &revert);
  EXPECT_EQ(focus, child_);
  EXPECT_EQ(revert, RevertToParent);

  EXPECT_EQ(XGrabPointer(d_, child_, True, 0, GrabModeAsync, GrabModeAsync, None, None, CurrentTime), GrabSuccess);
  v = drain();
  ASSERT_FALSE(v.empty());
  const XEvent& enter = v.back();
  EXPECT_EQ(enter.type, EnterNotify);
  EXPECT_EQ(enter.xcrossing.window, child_);
  EXPECT_EQ(enter.xcrossing.mode, NotifyGrab);
  EXPECT_EQ(enter.xcrossing.focus, True);
  XUngrabPointer(d_, CurrentTime);
  v = drain();
  ASSERT_FALSE(v.empty());
  EXPECT_EQ(v[0].type, LeaveNotify);
  EXPECT_EQ(v[0].xcrossing.window, child_);
  EXPECT_EQ(v[0].xcrossing.mode, NotifyUngrab);
  XUngrabPointer(d_, CurrentTime);  // no grab: nothing
  EXPECT_TRUE(drain().empty());
}

// Wine gives the messages of a press made on the X side to the window the
// press began in until the release. While the program holds the pointer
// grabbed with owner events, X reports them to its window under the pointer
// (an option list it opened on the press), else to the grab window.
TEST_F(Events, PointerMessagesDuringAGrabGoWhereXReportsThem) {
  // Kept above other programs' windows (override-redirect), away from them.
  const Window list = top_level(1000, 700, 60, 40, 0, true), other = top_level(1080, 700, 60, 40, 0, true);
  ASSERT_NE(list, None);
  ASSERT_NE(other, None);
  XMapWindow(d_, list);
  XMapWindow(d_, other);
  const long pointer = PointerMotionMask | ButtonReleaseMask;
  select(list, pointer);
  select(other, pointer);
  select(child_, pointer);
  select(top_, pointer);
  drain();
  const struct {
    const char* what;
    bool grab, owner_events;
    Window over;  // None: no window of the program
    Window to;
  } table[] = {
      {"no grab: the window of the message", false, false, list, child_},
      {"owner events, over the list", true, true, list, list},
      {"owner events, over another window of the program", true, true, other, other},
      {"owner events, over no window of the program", true, true, None, top_},
      {"no owner events: the grab window", true, false, list, top_},
  };
  int row = 0;
  for (const auto& c : table) {
    SCOPED_TRACE(c.what);
    // A place of its own each time, since a motion to the same place makes no event.
    POINT screen{c.over == None ? 1160 : 5 + row, 6 + row};
    ++row;
    if (c.over != None) ClientToScreen(Lx_Hwnd(c.over), &screen);
    if (c.grab) {
      ASSERT_EQ(XGrabPointer(d_, top_, c.owner_events, pointer, GrabModeAsync, GrabModeAsync, None, None, CurrentTime),
                GrabSuccess);
    }
    POINT p = screen;
    ScreenToClient(Lx_Hwnd(child_), &p);
    post(child_, WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
    post(child_, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    std::vector<XEvent> v = drain();
    if (c.grab) XUngrabPointer(d_, CurrentTime);
    drain();
    const std::vector<XEvent> moves = of_type(v, MotionNotify), releases = of_type(v, ButtonRelease);
    ASSERT_EQ(moves.size(), 1u);
    ASSERT_EQ(releases.size(), 1u);
    POINT at = screen;
    ScreenToClient(Lx_Hwnd(c.to), &at);
    EXPECT_EQ(moves[0].xmotion.window, c.to);
    EXPECT_EQ(moves[0].xmotion.x, at.x);
    EXPECT_EQ(moves[0].xmotion.y, at.y);
    EXPECT_EQ(moves[0].xmotion.x_root, screen.x);
    EXPECT_EQ(releases[0].xbutton.window, c.to);
    EXPECT_EQ(releases[0].xbutton.x, at.x);
    EXPECT_EQ(releases[0].xbutton.y_root, screen.y);
  }
}

// The keyboard follows the pointer within the active window; a pointer that
// enters another top-level window neither activates nor raises it, as X's
// pointer never restacks (a full-screen window crossed on the way to a
// smaller one in front of it came to the top).
TEST_F(Events, APointerEnteringAnotherTopLevelWindowLeavesItsStackingAndTheActiveWindow) {
  const Window behind = top_level(150, 150, 200, 100);
  ASSERT_NE(behind, None);
  XMapWindow(d_, behind);
  XLowerWindow(d_, behind);
  const auto top_first = [&] {
    for (HWND h = GetTopWindow(nullptr); h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) {
      if (h == Lx_Hwnd(behind)) return false;
      if (h == Lx_Hwnd(top_)) return true;
    }
    return false;
  };
  take_keyboard();
  ASSERT_EQ(GetActiveWindow(), Lx_Hwnd(top_));
  // Wine restacks the activated window a while after it reports it active.
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!top_first() && std::chrono::steady_clock::now() < end) {
    drain();
    Sleep(5);
  }
  ASSERT_TRUE(top_first()) << "the active window is above the one behind before the pointer moves";
  post(behind, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
  drain();
  EXPECT_EQ(GetActiveWindow(), Lx_Hwnd(top_));
  EXPECT_TRUE(top_first()) << "the window entered came above the active one";
  post(child_, WM_MOUSEMOVE, 0, MAKELPARAM(12, 12));
  drain();
  EXPECT_EQ(GetFocus(), Lx_Hwnd(child_)) << "within the active window the keyboard follows the pointer";
}

TEST(Keyboard, KeysGiveTheirKeysymsAndTextThroughTheLayout) {
  const struct {
    unsigned keycode, state;
    KeySym keysym;
    const char* text;
  } table[] = {
      {65, ShiftMask, 0x41, "A"},  {65, 0, 0x61, "a"},     {65, LockMask, 0x41, "A"}, {49, ShiftMask, 0x21, "!"},
      {112, 0, 0xFFBE, ""},        {13, 0, 0xFF0D, "\r"},  {300, 0, 0, ""},           {300, ShiftMask, 0, ""},
      {0x12345678, 0, 0, ""},      {32, 0, 0x20, " "},     {16, ShiftMask, 0xFFE1, ""},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(testing::Message() << "key " << c.keycode << " state " << c.state);
    XKeyEvent key{};
    key.type = KeyPress;
    key.keycode = c.keycode;
    key.state = c.state;
    char buffer[8];
    memset(buffer, 'x', sizeof buffer);
    KeySym sym = 1;
    EXPECT_EQ(XLookupString(&key, buffer, sizeof buffer, &sym, nullptr), static_cast<int>(strlen(c.text)));
    EXPECT_STREQ(buffer, c.text);
    EXPECT_EQ(sym, c.keysym);
  }
}

TEST(Keyboard, KeysymCallsOverTheTables) {
  EXPECT_EQ(XKeycodeToKeysym(nullptr, 112, 0), 0xFFBEu);
  EXPECT_EQ(XKeycodeToKeysym(nullptr, 65, 1), 0x41u);
  EXPECT_EQ(XKeycodeToKeysym(nullptr, 65, 0), 0x61u);
  EXPECT_EQ(Lx_KeycodeToKeysym(300, 0), 0u);
  XKeyEvent key{};
  key.keycode = 300;
  EXPECT_EQ(XLookupKeysym(&key, 0), 0u);
  EXPECT_EQ(XKeysymToKeycode(nullptr, 0x61), 65);
  EXPECT_EQ(XKeysymToKeycode(nullptr, 0xFF0D), 13);
  EXPECT_EQ(XStringToKeysym("Return"), 0xFF0Du);
  EXPECT_EQ(XStringToKeysym("NoSuchKey"), 0u);
  EXPECT_STREQ(XKeysymToString(0xFF08), "BackSpace");
  EXPECT_EQ(XKeysymToString(0x12345678), nullptr);
  XModifierKeymap* map = XGetModifierMapping(nullptr);
  ASSERT_NE(map, nullptr);
  ASSERT_EQ(map->max_keypermod, 4);
  EXPECT_EQ(map->modifiermap[3 * 4], VK_MENU);      // Mod1: Alt
  EXPECT_EQ(map->modifiermap[4 * 4], VK_NUMLOCK);   // Mod2: Num Lock
  EXPECT_EQ(map->modifiermap[7 * 4], VK_SCROLL);    // Mod5: Scroll Lock
  XFreeModifiermap(map);
}

}  // namespace
