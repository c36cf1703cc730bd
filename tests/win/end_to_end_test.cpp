// The server under wine, end to end, on the stage's X server: the graphics
// window and a YARL window show where X puts them; a click sent through
// SendInput runs a button's action, which starts an application, reports to
// it and exits with its answer plus predefined 106 (offscreen drawing works);
// Shift+a typed into a text field gives "A"; the clipboard reaches X clients
// and comes back from them.
#include <winsock2.h>
#include <windows.h>
// after windows.h
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/selections.h"
#include "runtime/tables.h"
#include "runtime/widget_builders.h"
#include "tests/support/runner.h"
#include "tests/support/system_clipboard.h"
#include "tests/support/yarl_writer.h"

namespace {

using namespace std::chrono_literals;
using yarl::GLOBAL;
using yarl::make_ident;
using yarl::WINDOW_LOCAL;
constexpr uint8_t EVENT_CODE = 110, REPORT_TEK = 115, START_PROCESS = 150, READ_APPLICATION_VALUE = 203,
                  SET_WINDOW_ATTRIBUTE = 196, ADD_INTEGER = 210, EQUAL = 216, TITLE = 43;
constexpr uint16_t OFFSCREEN_WORKS = 106;  // predefined variable

// "main" takes its place and size from the site resources, as the user left it.
constexpr int MAIN_X = 300, MAIN_Y = 200, MAIN_WIDTH = 240, MAIN_HEIGHT = 120;
constexpr uint16_t GEOMETRY_RESOURCES = 0x780;  // ORIGIN_X, ORIGIN_Y, SIZE_X, SIZE_Y
constexpr const char* MAIN_TITLE = "qob button window";

std::string main_geometry() {
  return "main.ORIGIN_X:\t" + std::to_string(MAIN_X) + "\nmain.ORIGIN_Y:\t" + std::to_string(MAIN_Y) +
         "\nmain.SIZE_X:\t" + std::to_string(MAIN_WIDTH) + "\nmain.SIZE_Y:\t" + std::to_string(MAIN_HEIGHT) + "\n";
}

// Starts the application, reports to it and leaves its INTEGER answer in `number`.
void ask_the_application(yarl::Code& c, uint16_t pid, uint16_t number, uint16_t answer) {
  c.push_string(VALUE_APP).push(0).op(START_PROCESS).assign(GLOBAL, pid);
  c.push(0).op(EVENT_CODE).push(K_INTEGER).op(REPORT_TEK);
  c.op(READ_APPLICATION_VALUE).u8(2).ref(GLOBAL, number).ref(GLOBAL, answer);
}

// A visible window "main" holding one button at its origin, 80 x 24, whose
// action talks to the application and exits.
yarl::YarlProgram button_program() {
  yarl::YarlProgram p = yarl::YarlProgram::standard();
  uint16_t pid = p.add(GLOBAL, make_ident(K_INTEGER), "pid");
  uint16_t number = p.add(GLOBAL, make_ident(K_INTEGER), "number");
  uint16_t answer = p.add(GLOBAL, make_ident(K_STRING), "answer");
  menu_item go = yarl::text_button(p, "Go");
  yarl::Code& c = p.code();
  ask_the_application(c, pid, number, answer);
  c.push_var(GLOBAL, number).push_var(GLOBAL, OFFSCREEN_WORKS).op(ADD_INTEGER).op(yarl::op::EXIT);

  ident_info menu = make_ident(K_MENU);
  menu.word6 = 1;
  menu.count = p.add_item(go);
  ident_info w = make_ident(K_MENU_WINDOW);
  w.flags1 = WINDOW_VISIBLE;
  w.word2 = 1 << 12 | GEOMETRY_RESOURCES;
  w.word6 = 1;
  w.count = p.add(WINDOW_LOCAL, menu, "menu");
  yarl::Code& init = p.window_initial_code();
  w.code_offset = init.offset();
  uint16_t main = p.next_index(GLOBAL);
  init.push_string(MAIN_TITLE).op(SET_WINDOW_ATTRIBUTE).ref(GLOBAL, main).u8(TITLE).release();
  p.add(GLOBAL, w, "main");
  return p;
}

// "main" holding a text field at its origin; Return starts the application,
// reports to it and exits with its answer 42 when the field holds `expected`, else 1.
yarl::YarlProgram text_field_program(const char* expected) {
  yarl::YarlProgram p = yarl::YarlProgram::standard();
  uint16_t typed = p.add(GLOBAL, make_ident(K_STRING), "typed");
  uint16_t pid = p.add(GLOBAL, make_ident(K_INTEGER), "pid");
  uint16_t number = p.add(GLOBAL, make_ident(K_INTEGER), "number");
  uint16_t answer = p.add(GLOBAL, make_ident(K_STRING), "answer");
  p.initial_code().push_string("").assign(GLOBAL, typed);
  yarl::Code& c = p.code();
  menu_item field = yarl::placed_item(p, ITEM_TEXT_FIELD, K_STRING, 0, 0);
  field.flags |= ITEM_SIZE_X;
  field.width = 200;
  field.head4 = yarl::ref16(GLOBAL, typed);
  c.push_var(GLOBAL, typed).release();
  field.action_offset = c.offset();
  yarl::Label wrong = c.label();
  ask_the_application(c, pid, number, answer);
  c.push_var(GLOBAL, typed).push_string(expected).op(EQUAL).u8(K_STRING).if_false(wrong);
  c.push_var(GLOBAL, number).op(yarl::op::EXIT);
  c.bind(wrong).exit_program(1);
  uint16_t main = yarl::add_menu_window(p, "main", {field}, {}, 0);
  p.ident(GLOBAL, main).word2 |= GEOMETRY_RESOURCES;
  return p;
}

struct shown {
  HWND window;
  RECT client;  // in screen coordinates
};

// The visible top-level windows of process `pid`.
std::vector<shown> windows_of(DWORD pid) {
  struct search {
    DWORD pid;
    std::vector<shown> found;
  } s{pid, {}};
  EnumWindows(
      [](HWND w, LPARAM l) -> BOOL {
        search& s = *reinterpret_cast<search*>(l);
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        RECT r;
        if (owner == s.pid && IsWindowVisible(w) && GetClientRect(w, &r)) {
          POINT origin{0, 0};
          ClientToScreen(w, &origin);
          s.found.push_back({w, {origin.x, origin.y, origin.x + r.right, origin.y + r.bottom}});
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&s));
  return s.found;
}

int area(const RECT& r) { return (r.right - r.left) * (r.bottom - r.top); }

// Where X puts the graphics window, which asks for the whole screen at (0, 0):
// its frame cannot lie above or left of the work area, and its client area
// keeps the screen's size (the frame reaches past the screen's bottom).
RECT graphics_placement() {
  RECT edges{0, 0, 0, 0}, work{};
  AdjustWindowRectEx(&edges, WS_OVERLAPPEDWINDOW, FALSE, 0);
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  const int left = work.left - edges.left, top = work.top - edges.top;
  return {left, top, left + GetSystemMetrics(SM_CXSCREEN), top + GetSystemMetrics(SM_CYSCREEN)};
}

void click_at(int x, int y) {
  int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  INPUT in[3] = {};
  for (INPUT& i : in) i.type = INPUT_MOUSE;
  in[0].mi.dx = LONG(x * 65535 / (width - 1));
  in[0].mi.dy = LONG(y * 65535 / (height - 1));
  in[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  in[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  in[2].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(1, &in[0], sizeof(INPUT));
  std::this_thread::sleep_for(100ms);
  SendInput(2, &in[1], sizeof(INPUT));
}

void key(WORD code, bool up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = code;
  in.ki.wScan = WORD(MapVirtualKeyA(code, MAPVK_VK_TO_VSC));
  in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  SendInput(1, &in, sizeof in);
  std::this_thread::sleep_for(50ms);
}

void tap(WORD code) {
  key(code, false);
  key(code, true);
}

void with_control(WORD code) {
  key(VK_CONTROL, false);
  tap(code);
  key(VK_CONTROL, true);
}

// Lower-case letters and spaces.
void type(const std::string& text) {
  for (char ch : text) tap(ch == ' ' ? WORD(VK_SPACE) : WORD(VkKeyScanA(ch) & 0xFF));
}

// What only the Linux side can do, asked of linux_side.sh: the request goes
// into the file QOB_LINUX_REQUEST names, the answer comes back beside it.
std::string ask_linux_side(const std::string& request) {
  const char* file = getenv("QOB_LINUX_REQUEST");
  if (file == nullptr) return "<not run by linux_side.sh>";
  const std::string answer = std::string(file) + ".answer", fresh = std::string(file) + ".new";
  DeleteFileA(answer.c_str());
  write_file(fresh, request);
  MoveFileExA(fresh.c_str(), file, MOVEFILE_REPLACE_EXISTING);
  for (auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;
       std::this_thread::sleep_for(50ms)) {
    if (GetFileAttributesA(answer.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    std::string got = read_file(answer);
    DeleteFileA(answer.c_str());
    return got;
  }
  return "<no answer>";
}

// The X selection CLIPBOARD as an X client reads it, once it is `wanted` or after 60 s.
std::string x_clipboard_once(const std::string& wanted) {
  std::string got;
  // Wine's clipboard manager may take long to start on a busy machine; a
  // bridge that does not work never gives the text.
  for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;
       std::this_thread::sleep_for(200ms)) {
    got = ask_linux_side("read");
    if (got == wanted) break;
  }
  return got;
}

// What a run showed: the graphics window and "main" (the smaller), as first seen.
struct shown_windows {
  RunResult result;
  std::vector<shown> seen;
  bool ready = false;  // "main" came forward (with its field's caret shown)
  const shown& main() const { return area(seen[0].client) < area(seen[1].client) ? seen[0] : seen[1]; }
  const shown& graphics() const { return &main() == &seen[0] ? seen[1] : seen[0]; }
};

// The caret of the empty active field at the origin of `client` (screen
// pixels): a dark bar at the start of its text beside the light text
// background, taller than any of the field's horizontal edges (a window not
// drawn yet is dark all over).
bool caret_shown(const RECT& client) {
  HDC screen = GetDC(nullptr);
  auto sum = [&](int x, int row) {
    const COLORREF c = GetPixel(screen, x, row);
    return c == CLR_INVALID ? -1 : GetRValue(c) + GetGValue(c) + GetBValue(c);
  };
  int run = 0;
  for (int row = client.top; row < client.top + 40 && run < 8; ++row) {
    const int caret = sum(client.left + 7, row), text = sum(client.left + 20, row);
    run = caret >= 0 && caret < 150 && text > 600 ? run + 1 : 0;
  }
  ReleaseDC(nullptr, screen);
  return run >= 8;
}

// Whether the button at the origin of `client` (80 x 24 screen pixels) is
// drawn: light and dark pixels both (a window not drawn yet is dark all over).
bool button_drawn(const RECT& client) {
  HDC screen = GetDC(nullptr);
  bool light = false, dark = false;
  for (int y = client.top + 2; y < client.top + 22; y += 2) {
    for (int x = client.left + 2; x < client.left + 78; x += 2) {
      const COLORREF c = GetPixel(screen, x, y);
      if (c == CLR_INVALID) continue;
      const int sum = GetRValue(c) + GetGValue(c) + GetBValue(c);
      light = light || sum > 600;
      dark = dark || sum < 150;
    }
  }
  ReleaseDC(nullptr, screen);
  return light && dark;
}

// Runs the server on `program` with "main" placed by the site resources; once
// both windows show and "main" is the foreground window (and, `with_field`,
// shows its field's caret), `work` gets "main" on a thread of its own.
shown_windows run_shown(const yarl::YarlProgram& program, const std::function<void(const shown& main)>& work,
                        bool with_field = false) {
  shown_windows run;
  TempDir dir;
  EXPECT_TRUE(program.write(dir.file("ui.b")));
  write_file(dir.file("site"), main_geometry());
  RunOptions options;
  options.args = {"-e", "", "-m", "", "-s", dir.file("site"), "-u", "ui.b"};
  options.directory = dir.path();
  options.timeout_seconds = 200;  // within the case's own limit of 240 s
  options.while_running = [&run, &work, with_field](long pid) {
    for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(200ms)) {
      run.seen = windows_of(DWORD(pid));
      if (run.seen.size() >= 2) break;
    }
    if (run.seen.size() < 2) return;
    // Keys go to the foreground window: "main" is asked to come forward
    // until it is there and drawn.
    const shown& main = run.main();
    run.ready = wait_until(60s, [&] {
      if (GetForegroundWindow() != main.window) {
        SetForegroundWindow(main.window);
        return false;
      }
      return !with_field || caret_shown(main.client);
    });
    work(main);
  };
  run.result = run_program(options);
  return run;
}

// Both client areas are where X put them: "main" at its resources' geometry,
// the graphics window as the system placed the screen-sized window.
void expect_x_geometry(const shown_windows& run) {
  const RECT main = run.main().client, graphics = run.graphics().client, placed = graphics_placement();
  EXPECT_EQ(main.left, MAIN_X);
  EXPECT_EQ(main.top, MAIN_Y);
  EXPECT_EQ(main.right - main.left, MAIN_WIDTH);
  EXPECT_EQ(main.bottom - main.top, MAIN_HEIGHT);
  EXPECT_EQ(graphics.left, placed.left);
  EXPECT_EQ(graphics.top, placed.top);
  EXPECT_EQ(graphics.right, placed.right);
  EXPECT_EQ(graphics.bottom, placed.bottom);
}

// Whether process `pid` has started the application (the button's action
// does); wine starts a console host under it too.
bool has_child(DWORD pid) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  bool found = false;
  for (BOOL more = Process32First(snapshot, &entry); more && !found; more = Process32Next(snapshot, &entry))
    found = entry.th32ParentProcessID == pid && _stricmp(entry.szExeFile, "value_app.exe") == 0;
  CloseHandle(snapshot);
  return found;
}

// A top-level window as a failure message names it: its process, class, title and place.
std::string describe(HWND w) {
  if (w == nullptr) return "none";
  DWORD owner = 0;
  GetWindowThreadProcessId(w, &owner);
  char name[128] = "", title[128] = "";
  GetClassNameA(w, name, sizeof name);
  GetWindowTextA(w, title, sizeof title);
  RECT r{};
  GetWindowRect(w, &r);
  return "process " + std::to_string(owner) + " class \"" + name + "\" title \"" + title + "\" at " +
         std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
         std::to_string(r.bottom - r.top);
}

// Runs the button program; `click` gets the screen position of a point of the
// button once "main" is the foreground window, the top one at that point,
// and its button is drawn.
// A click that reaches the button starts the application; one that comes
// while the server is still starting may be lost, so it is sent again (at
// most five times) until the application runs or the server ends.
void expect_exit_with_reply_after(const std::function<void(int x, int y)>& click) {
  std::string attempts;
  shown_windows run = run_shown(button_program(), [&click, &attempts](const shown& main) {
    const POINT at{main.client.left + 20, main.client.top + 10};
    DWORD pid = 0;
    GetWindowThreadProcessId(main.window, &pid);
    bool started = false;
    for (int attempt = 1; attempt <= 5 && !started && IsWindow(main.window); ++attempt) {
      const bool on_top = wait_until(60s, [&] {
        if (GetForegroundWindow() != main.window) SetForegroundWindow(main.window);
        return GetForegroundWindow() == main.window &&
               GetAncestor(WindowFromPoint(at), GA_ROOT) == main.window && button_drawn(main.client);
      });
      attempts += "click " + std::to_string(attempt) + ": foreground " + describe(GetForegroundWindow()) +
                  "; at the button " + describe(GetAncestor(WindowFromPoint(at), GA_ROOT)) +
                  (on_top ? "" : " (main did not come to the top there with its button drawn)") + "\n";
      click(at.x, at.y);
      started = wait_until(10s, [&] { return has_child(pid) || !IsWindow(main.window); });
    }
    attempts += has_child(pid)          ? "the application runs\n"
                : !IsWindow(main.window) ? "main's window is gone\n"
                                         : "no click started the application\n";
  });
  const RunResult& r = run.result;
  ASSERT_GE(run.seen.size(), 2u) << "graphics window and main did not show\n" << r.err;
  expect_x_geometry(run);
  EXPECT_FALSE(r.timed_out) << attempts << r.err;
  EXPECT_EQ(r.exit_code, 42 + 1) << "the answer 42 plus offscreen drawing 1\n" << attempts << r.err;
  EXPECT_EQ(r.err.find("nternal error"), std::string::npos) << r.err;
}

TEST(WindowsServer, AClickOnAButtonRunsItsActionAndTheServerExitsWithTheReply) {
  expect_exit_with_reply_after(click_at);
}

// The click from outside wine: xdotool on the Linux side clicks there, on
// the window X clients see with the title the server gave it.
TEST(WindowsServer, AnXdotoolClickDoesTheSame) {
  ASSERT_NE(getenv("QOB_LINUX_REQUEST"), nullptr) << "run by linux_side.sh";
  std::string title;
  expect_exit_with_reply_after([&title](int x, int y) {
    const std::string position = std::to_string(x) + " " + std::to_string(y);
    if (title.empty()) title = ask_linux_side("title " + position);
    EXPECT_EQ(ask_linux_side("click " + position), "done");
  });
  EXPECT_EQ(title, "WM_NAME(STRING) = \"" + std::string(MAIN_TITLE) + "\"");
}

TEST(WindowsServer, ShiftAInATextFieldGivesCapitalA) {
  bool typed = false, forward = false;
  std::string after_return;
  shown_windows run = run_shown(text_field_program("A"), [&](const shown& main) {
    click_at(main.client.left + 20, main.client.top + 8);
    key(VK_SHIFT, false);
    key('A', false);
    key('A', true);
    key(VK_SHIFT, true);
    // The letter is in the field once the caret has left the field's start.
    typed = wait_until(60s, [&] { return !caret_shown(main.client); });
    forward = GetForegroundWindow() == main.window;
    key(VK_RETURN, false);
    key(VK_RETURN, true);
    // Return starts the application, which answers at once: what a run that
    // does not end met.
    DWORD pid = 0;
    GetWindowThreadProcessId(main.window, &pid);
    wait_until(20s, [&] { return has_child(pid) || !IsWindow(main.window); });
    after_return = has_child(pid) ? "the application runs" : !IsWindow(main.window) ? "main's window is gone"
                                                                                     : "no application started";
  }, true);
  const RunResult& r = run.result;
  ASSERT_GE(run.seen.size(), 2u) << r.err;
  EXPECT_TRUE(run.ready) << "main did not come forward with its field's caret";
  EXPECT_TRUE(typed) << "the letter did not reach the field; main " << (forward ? "was" : "was no longer")
                     << " the foreground window";
  expect_x_geometry(run);
  EXPECT_FALSE(r.timed_out) << "20 s after Return: " << after_return << "\n" << r.err;
  EXPECT_EQ(r.exit_code, 42) << "42: the application answered and the field held \"A\"; 1: something else\n"
                             << r.err;
}

// Wine bridges its clipboard to the X selection CLIPBOARD: text copied in a
// field is read by an X client (xclip), and text an X client holds is pasted
// into the field.
TEST(WindowsServer, ClipboardTextGoesToXClientsAndComesBackFromThem) {
  ASSERT_NE(getenv("QOB_LINUX_REQUEST"), nullptr) << "run by linux_side.sh";
  // Wine's clipboard manager starts on the first use of the clipboard, and a
  // text set before it runs may never be offered to X: the text is set again
  // until an X client reads it.
  std::string warm;
  auto until = std::chrono::steady_clock::now() + 60s;
  for (; warm != "warm" && std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(500ms)) {
    ASSERT_TRUE(Lx_SetClipboardText(nullptr, "warm", 4));
    warm = ask_linux_side("read");
  }
  ASSERT_EQ(warm, "warm") << "wine's clipboard does not reach X";

  std::string read_by_x, offered;
  bool arrived = false;
  shown_windows run = run_shown(text_field_program("copied pasted"), [&](const shown& main) {
    click_at(main.client.left + 20, main.client.top + 8);
    type("copied");
    // Two presses at one place select the word; Ctrl+C copies it.
    click_at(main.client.left + 30, main.client.top + 8);
    click_at(main.client.left + 30, main.client.top + 8);
    with_control('C');
    read_by_x = x_clipboard_once("copied");
    // Wine takes an X client's text over when the selection changes owner;
    // on a busy machine that can fail, so the text is offered anew until it
    // arrives, each time with twice the time to take it (an offer ended
    // while wine takes it over is lost too).
    auto until = std::chrono::steady_clock::now() + 60s;
    std::chrono::seconds wait = 5s;
    do {
      offered = ask_linux_side("offer pasted");
      arrived = clipboard_becomes([](const std::string& t) { return t == "pasted"; }, wait);
      wait *= 2;
    } while (!arrived && std::chrono::steady_clock::now() < until);
    tap(VK_END);
    type(" ");
    with_control('V');
    tap(VK_RETURN);
  }, true);
  const RunResult& r = run.result;
  ASSERT_GE(run.seen.size(), 2u) << r.err;
  EXPECT_TRUE(run.ready) << "main did not come forward with its field's caret";
  EXPECT_EQ(read_by_x, "copied");
  EXPECT_EQ(offered, "offered");
  EXPECT_TRUE(arrived) << "xclip's text did not reach wine's clipboard";
  EXPECT_FALSE(r.timed_out) << r.err;
  EXPECT_EQ(r.exit_code, 42) << "42: the field held \"copied pasted\"; 1: something else\n" << r.err;
}

}  // namespace
