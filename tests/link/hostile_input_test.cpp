// Outside input sent to the real server: client messages that any X client
// may send (under Windows, messages of another process), a button that takes
// itself away, colour-editor values out of
// range and children sharing the server's standard streams. The server must
// go on serving and end only as its YARL program says.
#include <gtest/gtest.h>  // before X11, whose macros clash with its names
#ifdef _WIN32
#include <windows.h>  // before the X headers, whose masks are names in it
#endif

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <bit>
#include <chrono>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <X11/extensions/XTest.h>
#endif

#include "runtime/widget_builders.h"
#include "tests/link/link_fixture.h"
#include "tests/support/protocol.h"
#include "tests/support/own_x_server.h"
#include "tests/support/runner.h"

namespace {

using namespace std::chrono_literals;
using yarl::GLOBAL;
using yarl::make_ident;
using yarl::make_item;
using yarl::WINDOW_LOCAL;
namespace op = link_test::op;
using link_test::TIMER_0_COUNT;
using link_test::TIMER_0_PERIOD;
#ifndef _WIN32
using link_test::on_timer_tick;
#endif
constexpr uint8_t ASSIGN_ARRAY = 9, MARK = 51, PUSH_ARRAY = 57, PUSH_LEN = 108;
using yarl_test::op::ADD_INTEGER;
using yarl_test::op::CONCATENATE;
using yarl_test::op::EQ;
using yarl_test::op::GE;
using yarl_test::op::SUB_INTEGER;

// A visible window of one MENU with these items, redisplayed when the
// displayed globals change.
uint16_t add_window(yarl::YarlProgram& p, const char* name, std::initializer_list<menu_item> items,
                    const std::vector<uint16_t>& displayed = {}) {
  ident_info menu = make_ident(K_MENU);
  if (!displayed.empty()) {
    std::vector<uint16_t> refs;
    for (uint16_t g : displayed) refs.push_back(yarl::ref16(GLOBAL, g));
    menu.code_offset = p.add_list(refs);
  }
  menu.word6 = uint16_t(items.size());
  bool first = true;
  for (const menu_item& it : items) {
    uint32_t index = p.add_item(it);
    if (first) menu.count = index;
    first = false;
  }
  ident_info w = make_ident(K_MENU_WINDOW);
  w.flags1 = WINDOW_VISIBLE;
  w.word2 = 1 << 12;
  w.word6 = 1;
  w.count = p.add(WINDOW_LOCAL, menu, "menu");
  return p.add(GLOBAL, w, name);
}

menu_item label(yarl::YarlProgram& p, int16_t x, int16_t y) {
  menu_item it = make_item(ITEM_LABEL);
  it.value_kind = K_STRING;
  it.head8 = 9;
  it.flags = ITEM_ORIGIN;
  it.x = x;
  it.y = y;
  it.code_offset = p.code().offset();
  p.code().push_string("still here").release();
  return it;
}

// The program's way out: key 'q' arms the exit code 42, and the window
// manager's close request (shortcut 255) exits with the armed code, 0 unarmed.
struct ExitOnClose {
  uint16_t armed;
  explicit ExitOnClose(yarl::YarlProgram& p) : armed(p.add(GLOBAL, make_ident(K_INTEGER), "armed")) {
    uint16_t target = p.add(GLOBAL, make_ident(K_SUB_WINDOW), "target");
    uint32_t arm = p.code().offset();
    p.code().push(42).assign(GLOBAL, armed).release();
    uint32_t close = p.code().offset();
    p.code().push_var(GLOBAL, armed).op(yarl::op::EXIT);
    p.shortcut('q') = g_shortcut{arm, 0, 0, target};
    p.shortcut(255) = g_shortcut{close, 0, 0, target};
  }
};

#ifndef _WIN32
// The test's own client of the server's display.
class Client {
 public:
  using Target = Window;
  explicit Client(const ServerOnOwnDisplay& server) : d_(server.display()) {}

  // The server's top-level window of that name, once mapped; None after 40 s.
  Window find_shown(const char* name) {
    for (auto until = std::chrono::steady_clock::now() + 40s; std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(50ms)) {
      Window root = DefaultRootWindow(d_), parent, *children = nullptr;
      unsigned n = 0;
      if (!XQueryTree(d_, root, &root, &parent, &children, &n)) continue;
      Window found = None;
      for (unsigned i = 0; i < n && found == None; ++i) {
        XClassHint hint{};
        if (!XGetClassHint(d_, children[i], &hint)) continue;
        XWindowAttributes a;
        if (strcmp(hint.res_name, name) == 0 && XGetWindowAttributes(d_, children[i], &a) &&
            a.map_state == IsViewable)
          found = children[i];
        XFree(hint.res_name);
        XFree(hint.res_class);
      }
      if (children != nullptr) XFree(children);
      if (found != None) return found;
    }
    return None;
  }
  Atom atom(const char* name) { return XInternAtom(d_, name, False); }
  void message(Window w, const char* type, int format, long word) {
    XEvent e{};
    e.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = atom(type);
    e.xclient.format = format;
    if (format == 16) e.xclient.data.s[2] = short(word);
    else e.xclient.data.l[0] = word;
    send(w, e);
  }
  void protocol(Window w, const char* name) { message(w, "WM_PROTOCOLS", 32, long(atom(name))); }
  void key(Window w, KeySym symbol) {
    XEvent e{};
    e.type = KeyPress;
    e.xkey.window = w;
    e.xkey.root = DefaultRootWindow(d_);
    e.xkey.x = e.xkey.y = 2;
    e.xkey.keycode = XKeysymToKeycode(d_, symbol);
    e.xkey.same_screen = True;
    send(w, e);
  }
  // A real click of button 1 at (x, y) of the window, through the XTEST extension.
  void real_click(Window w, int x, int y) {
    XRaiseWindow(d_, w);
    Window child;
    int root_x, root_y;
    XTranslateCoordinates(d_, w, DefaultRootWindow(d_), x, y, &root_x, &root_y, &child);
    XTestFakeMotionEvent(d_, DefaultScreen(d_), root_x, root_y, CurrentTime);
    XTestFakeButtonEvent(d_, 1, True, CurrentTime);
    XTestFakeButtonEvent(d_, 1, False, CurrentTime);
    XFlush(d_);
  }
  void click(Window w, int x, int y) {
    for (int type : {ButtonPress, ButtonRelease}) {
      XEvent e{};
      e.type = type;
      e.xbutton.window = w;
      e.xbutton.root = DefaultRootWindow(d_);
      e.xbutton.x = x;
      e.xbutton.y = y;
      e.xbutton.button = Button1;
      e.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
      e.xbutton.same_screen = True;
      send(w, e);
    }
  }

 private:
  void send(Window w, XEvent& e) {
    XSendEvent(d_, w, False, 0, &e);
    XFlush(d_);
  }
  Display* d_;
};

#else
// Under Windows another process's messages to the server's window stand for
// another client's events: a registered message of the atom's name for a
// client message, WM_CLOSE for the close request, and posted key and button
// messages for sent events.
class Client {
 public:
  using Target = HWND;
  explicit Client(const ServerOnOwnDisplay& server) : server_(server) {}

  // The server's shown window other than its graphics window, which is as
  // large as the screen; nullptr after 40 s. `name` is X's only.
  HWND find_shown(const char*) {
    for (auto until = std::chrono::steady_clock::now() + 40s; std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(50ms)) {
      std::vector<ShownWindow> shown = server_.shown_windows();
      if (shown.size() < 2) continue;
      const ShownWindow* smallest = &shown[0];
      for (const ShownWindow& w : shown)
        if (w.width * w.height < smallest->width * smallest->height) smallest = &w;
      return reinterpret_cast<HWND>(smallest->id);
    }
    return nullptr;
  }
  UINT atom(const char* name) { return RegisterWindowMessageA(name); }
  void message(HWND w, const char* type, int, long word) { PostMessageA(w, atom(type), WPARAM(word), 0); }
  void protocol(HWND w, const char* name) {
    if (strcmp(name, "WM_DELETE_WINDOW") == 0)
      PostMessageA(w, WM_CLOSE, 0, 0);
    else
      message(w, name, 32, 0);
  }
  void key(HWND w, KeySym symbol) {  // a Latin-1 letter's keysym is its character
    const WPARAM key = WPARAM(VkKeyScanA(char(symbol)) & 0xFF);
    PostMessageA(w, WM_KEYDOWN, key, 1);
    PostMessageA(w, WM_CHAR, WPARAM(symbol), 1);
    PostMessageA(w, WM_KEYUP, key, LPARAM(0xC0000001));
  }
  void click(HWND w, int x, int y) {
    PostMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    PostMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  }

 private:
  const ServerOnOwnDisplay& server_;
};
#endif

// Runs the program on an X server of its own and lets `act` talk to its
// window "main"; the server must then end with the exit code 42.
void expect_exit_42_after(yarl::YarlProgram& p, const std::function<void(Client&, Client::Target)>& act) {
  TempDir dir;
  ASSERT_TRUE(p.write(dir.file("app.b")));
  ServerOnOwnDisplay server;
  ASSERT_TRUE(server.x_started());
  ASSERT_TRUE(server.start(dir.file("app.b"), dir));
  Client client(server);
  Client::Target main = client.find_shown("main");
  ASSERT_NE(main, Client::Target{}) << server.finish().err;
  act(client, main);
  const RunResult& r = server.wait();
  EXPECT_EQ(r.exit_code, 42) << r.err;
  EXPECT_EQ(r.err.find("nternal error"), std::string::npos) << r.err;
}

TEST(HostileInput, ClientMessagesOfAnyClientNeitherStopNorCloseTheServer) {
  yarl::YarlProgram p = yarl::YarlProgram::standard();
  ExitOnClose way_out(p);
  add_window(p, "main", {label(p, 0, 0)});
  expect_exit_42_after(p, [](Client& c, Client::Target main) {
    // A space-mouse driver would have made these atoms.
    for (const char* name : {"MotionEvent", "ButtonPressEvent", "ButtonReleaseEvent", "SpaceballMotionEventType",
                             "SpaceballButtonPressEventType", "SpaceballButtonReleaseEventType"})
      c.atom(name);
    for (long button : {1000L, 0L, -5L, 11L, 3L}) {
      c.message(main, "SpaceballButtonPressEventType", 16, button);
      c.message(main, "SpaceballButtonReleaseEventType", 16, button);
      c.message(main, "ButtonPressEvent", 16, button);
    }
    c.message(main, "SpaceballMotionEventType", 16, 32767);
    c.protocol(main, "WM_TAKE_FOCUS");  // no close request: the code is not armed yet
    c.message(main, "QOB_TEST_FOREIGN_MESSAGE", 32, 0);
    c.key(main, XK_q);
    c.protocol(main, "WM_DELETE_WINDOW");
  });
}

TEST(HostileInput, AButtonWhoseActionRemovesItLeavesTheServerServing) {
  yarl::YarlProgram p = yarl::YarlProgram::standard();
  ExitOnClose way_out(p);
  ident_info texts = make_ident(K_ARRAY + K_STRING);
  texts.word2 = 4;
  uint16_t labels = p.add(GLOBAL, texts, "labels");
  p.initial_code().push_string("Go").op(ASSIGN_ARRAY).ref(GLOBAL, labels);
  // One button per element of `labels`; its action empties the array, which
  // takes the pressed button away, and arms the exit code.
  menu_item go = make_item(ITEM_BUTTON);
  go.value_kind = K_ARRAY + K_STRING;
  go.head8 = 9;
  go.flags = ITEM_ORIGIN | ITEM_SIZE_X | ITEM_SIZE_Y | ITEM_HAS_ACTION;
  go.width = 80;
  go.height = 24;
  go.code_offset = p.code().offset();
  p.code().op(MARK).op(PUSH_ARRAY).ref(GLOBAL, labels).op(PUSH_LEN).release();
  go.action_offset = p.code().offset();
  p.code().op(ASSIGN_ARRAY).ref(GLOBAL, labels).push(42).assign(GLOBAL, way_out.armed).release();
  add_window(p, "main", {go, label(p, 0, 40)}, {labels});
  expect_exit_42_after(p, [](Client& c, Client::Target main) {
    c.click(main, 20, 10);
    c.click(main, 20, 10);  // nothing there any more
    c.protocol(main, "WM_DELETE_WINDOW");
  });
}

// ---- Colour-editor values from YARL ----

struct EditorValues {
  const char* name;
  int32_t model;
  float rgb[3];
  const char* message;
};

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

const EditorValues bad_editor_values[] = {
    {"ModelAboveSix", 7, {0.5f, 0.5f, 0.5f}, "Color model must be 0 <= model <= 6 in COLOR_EDITOR"},
    {"NegativeModel", -1, {0.5f, 0.5f, 0.5f}, "Color model must be 0 <= model <= 6 in COLOR_EDITOR"},
    {"RedAboveOne", 4, {1.5f, 0, 0}, "Red must be 0 <= red <= 1 in COLOR_EDITOR"},
    {"GreenBelowZero", 1, {0, -0.25f, 0}, "Green must be 0 <= green <= 1 in COLOR_EDITOR"},
    {"BlueNotANumber", 6, {0, 0, NaN}, "Blue must be 0 <= blue <= 1 in COLOR_EDITOR"},
};

void PrintTo(const EditorValues& v, std::ostream* os) { *os << v.name; }

class ColourEditorValues : public testing::TestWithParam<EditorValues> {};

TEST_P(ColourEditorValues, OutOfRangeAreARunTimeErrorOfTheProgram) {
  const EditorValues& v = GetParam();
  yarl::YarlProgram p = yarl::YarlProgram::standard();
  menu_item editor = make_item(ITEM_COLOR_EDITOR);
  editor.value_kind = K_REAL;
  for (const char* name : {"red", "green", "blue"}) {
    uint32_t n = p.add_edit_var(edit_var{0, yarl::ref16(GLOBAL, p.add(GLOBAL, make_ident(K_REAL), name)), 0});
    if (name[0] == 'r') editor.head12 = n << 16;  // the group's first
  }
  editor.flags = ITEM_SIZE_X | ITEM_SIZE_Y;
  editor.width = 100;
  editor.height = 60;
  editor.code_offset = p.code().offset();
  p.code().push(v.model);
  for (float c : v.rgb) p.code().push_long(std::bit_cast<uint32_t>(c));
  p.code().release();
  add_window(p, "main", {editor});
  TempDir dir;
  ASSERT_TRUE(p.write(dir.file("app.b")));
  RunOptions options;
  options.args = {"-e", "", "-m", "", "-u", dir.file("app.b")};
  options.timeout_seconds = 60;
  options.own_display = true;  // its window covers the whole screen
  RunResult r = run_program(options);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.err.find(v.message), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("qob terminated - YARL runtime error.\n"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("nternal error"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(FromYarl, ColourEditorValues, testing::ValuesIn(bad_editor_values),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Children sharing the server's standard streams ----

TEST(HostileInput, ChildrenOfProcess21AreReapedWhileTheServerRuns) {
  TempDir dir;
  // The application waits up to 20 s for the server to have no zombie
  // children, records how many it saw last, then answers the value request.
  write_file(dir.file("count.sh"),
             "for i in $(seq 100); do\n"
             "  n=$(cat /proc/[0-9]*/stat 2>/dev/null | awk -v p=$PPID '$4 == p && $3 == \"Z\"' | wc -l)\n"
             "  [ $n -eq 0 ] && break\n"
             "  sleep 0.2\n"
             "done\n"
             "echo $n > " + dir.file("zombies") + "\nexec " VALUE_APP "\n");
  yarl::YarlProgram p = yarl::YarlProgram::standard();
  uint16_t number = p.add(GLOBAL, make_ident(K_INTEGER), "number");
  uint16_t text = p.add(GLOBAL, make_ident(K_STRING), "text");
  uint16_t pid = p.add(GLOBAL, make_ident(K_INTEGER), "pid");
  yarl::Code& c = p.code();
  yarl::Label main = c.label();
  c.bind(main);
  for (int i = 0; i < 3; ++i) c.push_string("true").push(21).op(op::START_PROCESS).assign(GLOBAL, pid);
  c.push_string("sh " + dir.file("count.sh")).push(0).op(op::START_PROCESS).assign(GLOBAL, pid);
  c.push(0).op(op::EVENT_CODE).push(K_INTEGER).op(op::REPORT_TEK);
  c.op(op::READ_APPLICATION_VALUE).u8(2).ref(GLOBAL, number).ref(GLOBAL, text);
  c.push_var(GLOBAL, number).op(yarl::op::EXIT);
  p.initial_code().jump(main);
  ASSERT_TRUE(p.write(dir.file("app.b")));
  RunOptions options;
  options.args = {"-e", "", "-m", "", "-u", dir.file("app.b")};
  options.timeout_seconds = 60;
  options.own_display = true;  // its window covers the whole screen
  RunResult r = run_program(options);
  EXPECT_EQ(r.exit_code, 42) << r.err;
  EXPECT_EQ(read_file(dir.file("zombies")), "0\n") << r.err;
}

// ---- Applications that do not read, or never stop writing ----

#ifndef _WIN32
TEST(HostileInput, AnApplicationThatNeverReadsStopsNeitherTimersNorClicks) {
  // The program reports 3.2 MB to an application that never reads; its
  // 100 ms timer then ends it with 42 after ten ticks, once the button has
  // been clicked.
  yarl::YarlProgram p = yarl::YarlProgram::standard();
  uint16_t big = p.add(GLOBAL, make_ident(K_STRING), "big");
  uint16_t runs = p.add(GLOBAL, make_ident(K_INTEGER), "runs");
  uint16_t clicked = p.add(GLOBAL, make_ident(K_INTEGER), "clicked");
  uint16_t pid = p.add(GLOBAL, make_ident(K_INTEGER), "pid");
  menu_item go = yarl::text_button(p, "Go");
  p.code().push(1).assign(GLOBAL, clicked).release();
  add_window(p, "main", {go});
  yarl::Code& c = p.code();
  yarl::Label main = c.label();
  c.bind(main);
  c.push_string("sleep 60").push(0).op(op::START_PROCESS).assign(GLOBAL, pid);
  c.push_string(std::string(50000, 'x')).assign(GLOBAL, big);
  for (int i = 0; i < 6; ++i) c.push_var(GLOBAL, big).push_var(GLOBAL, big).op(CONCATENATE).assign(GLOBAL, big);
  c.push(0).push_var(GLOBAL, big).push(K_STRING).op(op::REPORT_ASCII);
  c.push(100).assign(GLOBAL, TIMER_0_PERIOD);
  on_timer_tick(c, runs, [&](yarl::Code& c) {
    yarl::Label not_yet = c.label();
    c.push_var(GLOBAL, runs).push(10).op(GE).u8(K_INTEGER).if_false(not_yet);
    c.push_var(GLOBAL, clicked).push(1).op(EQ).u8(K_INTEGER).if_false(not_yet);
    c.exit_program(42);
    c.bind(not_yet).release();
  });
  c.release();
  p.initial_code().jump(main);
  expect_exit_42_after(p, [](Client& client, Window main) { client.real_click(main, 40, 12); });
}

TEST(HostileInput, TimersKeepTickingWhileTwentyOneApplicationsStream) {
  // Each application sends harmless commands without pause. At its 30th run
  // the 100 ms timer's code ends the server with 30, or with 1 when it ran
  // more often than the periods since its first run allow. A busy pass of the
  // wait may merge periods into one run, so the runs are not held to a rate.
  TempDir dir;
  std::string block;
  while (block.size() < 65536) block += tek::command("TM") + tek::int_param(0) + tek::int_param(0) + tek::int_param(0);
  write_file(dir.file("block"), block);
  yarl::YarlProgram p = yarl::YarlProgram::standard();
  uint16_t runs = p.add(GLOBAL, make_ident(K_INTEGER), "runs");
  uint16_t first = p.add(GLOBAL, make_ident(K_INTEGER), "first");
  uint16_t pid = p.add(GLOBAL, make_ident(K_INTEGER), "pid");
  add_window(p, "main", {label(p, 0, 0)});
  yarl::Code& c = p.code();
  yarl::Label main = c.label();
  c.bind(main);
  for (int n = 0; n < 21; ++n)
    c.push_string("sh -c 'while cat " + dir.file("block") + "; do :; done'").push(n).op(op::START_PROCESS).assign(GLOBAL, pid);
  c.push(100).assign(GLOBAL, TIMER_0_PERIOD);
  on_timer_tick(c, runs, [&](yarl::Code& c) {
    yarl::Label counting = c.label(), not_yet = c.label(), too_often = c.label();
    c.push_var(GLOBAL, first).push(0).op(EQ).u8(K_INTEGER).if_false(counting);
    c.push_var(GLOBAL, TIMER_0_COUNT).assign(GLOBAL, first);
    c.bind(counting);
    c.push_var(GLOBAL, runs).push(30).op(GE).u8(K_INTEGER).if_false(not_yet);
    // The periods from the first run on, that run's own included.
    c.push_var(GLOBAL, TIMER_0_COUNT).push_var(GLOBAL, first).op(SUB_INTEGER).push(1).op(ADD_INTEGER);
    c.push_var(GLOBAL, runs).op(GE).u8(K_INTEGER).if_false(too_often);
    c.push_var(GLOBAL, runs).op(yarl::op::EXIT);
    c.bind(too_often).exit_program(1);
    c.bind(not_yet).release();
  });
  c.release();
  p.initial_code().jump(main);
  ASSERT_TRUE(p.write(dir.file("app.b")));
  RunOptions options;
  options.args = {"-e", "", "-m", "", "-u", dir.file("app.b")};
  options.own_display = true;
  RunResult r = run_program(options);
  EXPECT_FALSE(r.timed_out) << "the timer stopped while the applications streamed";
  EXPECT_EQ(r.exit_code, 30) << "1: the timer ran more often than its period\n" << r.err;
}
#endif

}  // namespace
