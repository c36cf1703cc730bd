// Event trace files on a real X server: every event type written and read
// back, the header and screen geometry, the event names against X.h, damaged
// lines, and the replay of a file into the windows of a loaded program.
// Its panel and replay windows stay off the other tests' screen areas: an X
// server of its own.
#include "tests/support/own_display.h"  // first: before any display is opened
#include <gtest/gtest.h>  // before X11, whose macros clash with its names

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <set>
#include <string>

#include "link/event_fields.h"
#include "link/gin.h"
#include "link/process_input_trace.h"
#include "link/trace_file.h"
#include "platform/posix_services.h"
#include "runtime/predefined.h"
#include "tests/link/link_fixture.h"
#include "tests/support/x_screen.h"
#include "toolkit/ui_app_context.h"
#include "toolkit/ui_window.h"

namespace {

using yarl::GLOBAL;
using yarl::make_ident;
using yarl::make_item;
using yarl::WINDOW_LOCAL;

// Tests for the trace file, driven through a real server. TempPath gives each fixture a fresh file
// name that the file system has not used, and removes it afterwards. TraceFiles writes events with
// TraceFile and reads them back. sample_event and expect_same_fields walk the same field layout,
// so that a round trip checks every field by its kind. Replay loads a program, presses keys
// through the X server, and moves the replay on with step. Death tests run in the threadsafe
// style, so the child re-runs the test from the start and must rebuild the same state. DISCONNECT
// is the opcode that add_more emits as the action of key 'x'.
constexpr uint8_t DISCONNECT = 109;

// Names of trace files still there: a death test's child ends through exit,
// which runs no destructor, so its files go at exit.
std::set<std::string>& live_temp_paths() {
  // The set is made with new and never deleted, so it still exists when the atexit handler runs
  // during static destruction. The handler is registered once, on the first call, before the set
  // exists.
  static std::set<std::string>* paths = [] {
    atexit([] {
      for (const std::string& p : live_temp_paths()) unlink(p.c_str());
    });
    return new std::set<std::string>;
  }();
  return *paths;
}

// A file name of the test's own, removed again.
struct TempPath {
  std::string path;
  // mkstemp replaces the XXXXXX with a unique suffix and creates the file. Only the name is kept,
  // so the descriptor is closed at once.
  TempPath() {
    char name[] = "/tmp/qob_trace_XXXXXX";
    int fd = mkstemp(name);
    close(fd);
    path = name;
    live_temp_paths().insert(path);
  }
  // The name also leaves the set, so the sweep at exit does not unlink it a second time.
  ~TempPath() {
    unlink(path.c_str());
    live_temp_paths().erase(path);
  }
  // Each call truncates the file, so every damaged-line case starts from an empty file. Binary
  // mode keeps each "\n" as a single byte.
  void write(const std::string& text) const { std::ofstream(path, std::ios::binary) << text; }
  std::string read() const {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

class TraceFiles : public link_test::OnScreen {
 protected:
  void SetUp() override {
    preset_posix_services();  // as the server starts: files written as bytes on Windows
    // The panel is created only after the services are preset, so its window exists when the tests
    // name "Panel" in trace lines.
    panel.create();
  }
  static Display* display() { return AppContext->ui_display; }
  Window root() const { return DefaultRootWindow(display()); }

  UIWindow panel{true, false, 700, "Panel", false};
  TempPath file;
};

// Every field of the type filled with values that show sign and width
// faults: negative numbers, windows and atoms with and without names.
XEvent sample_event(int type, Window window, Window other, Atom named, int format) {
  // The event is zero-initialised, so bytes outside the layout compare equal after the round trip.
  XEvent e{};
  e.type = type;
  e.xany.display = AppContext->ui_display;
  e.xany.window = window;
  e.xany.serial = 0x1234;
  e.xany.send_event = True;
  const event_layout* layout = layout_of(type);
  for (int i = 0; i < layout->count; ++i) {
    const event_field& f = layout->fields[i];
    switch (f.kind) {
      // Window fields rotate by index: index 0 gets other, index 1 gets window, index 2 gets None,
      // and the pattern repeats.
      case FIELD_WINDOW: *window_field(&e, f) = i % 3 == 0 ? other : i % 3 == 1 ? window : None; break;
      // Each number differs from the others and is negative as a signed value. Field 0 holds -5
      // (0xFFFFFFFB) and field 2 holds -11, which shows any truncation or loss of sign.
      case FIELD_NUMBER: set_field(&e, f, uint32_t(-5 - 3 * i)); break;
      case FIELD_FLAG: set_field(&e, f, 1); break;
      case FIELD_ATOM: *atom_field(&e, f) = i % 2 == 0 ? named : None; break;
      case FIELD_KEY_VECTOR:
        for (int k = 0; k < 32; ++k) e.xkeymap.key_vector[k] = char(k * 9);
        break;
      case FIELD_CLIENT_DATA:
        e.xclient.format = format;
        // data is a union, so the bytes set here are overwritten by the shorts or the longs when
        // format is 16 or 32.
        for (int k = 0; k < 20; ++k) e.xclient.data.b[k] = char(-k);
        if (format == 16)
          for (int k = 0; k < 10; ++k) e.xclient.data.s[k] = short(-300 * k);
        if (format == 32)
          for (int k = 0; k < 5; ++k) e.xclient.data.l[k] = -100000L * k;
        break;
    }
  }
  // A KeyPress carries the KEY_LOOKED_UP marker as its keycode, with the character in x_root and
  // the keysym in y_root.
  if (type == KeyPress) {  // as the dispatch marks a looked-up key
    e.xkey.keycode = KEY_LOOKED_UP;
    e.xkey.x_root = 'q';
    e.xkey.y_root = XK_q;
  }
  return e;
}

// The event header is compared first, then each field of the layout by its kind. Plain numbers and
// flags fall to the default branch and are compared through get_field.
void expect_same_fields(const XEvent& want, const XEvent& got, const std::string& what) {
  EXPECT_EQ(got.type, want.type) << what;
  EXPECT_EQ(got.xany.window, want.xany.window) << what;
  EXPECT_EQ(got.xany.serial, want.xany.serial) << what;
  EXPECT_EQ(got.xany.send_event, want.xany.send_event) << what;
  const event_layout* layout = layout_of(want.type);
  for (int i = 0; i < layout->count; ++i) {
    const event_field& f = layout->fields[i];
    switch (f.kind) {
      case FIELD_WINDOW: EXPECT_EQ(get_window_field(&got, f), get_window_field(&want, f)) << what << " field " << i; break;
      case FIELD_ATOM:
        EXPECT_EQ(*atom_field(const_cast<XEvent*>(&got), f), *atom_field(const_cast<XEvent*>(&want), f))
            << what << " field " << i;
        break;
      case FIELD_KEY_VECTOR:
        EXPECT_EQ(0, memcmp(got.xkeymap.key_vector, want.xkeymap.key_vector, 32)) << what;
        break;
      case FIELD_CLIENT_DATA:
        EXPECT_EQ(got.xclient.format, want.xclient.format) << what;
        // Only the union member matching the format is compared: 5 longs, 10 shorts, or otherwise
        // 20 bytes.
        if (want.xclient.format == 32)
          for (int k = 0; k < 5; ++k) EXPECT_EQ(got.xclient.data.l[k], want.xclient.data.l[k]) << what;
        else if (want.xclient.format == 16)
          for (int k = 0; k < 10; ++k) EXPECT_EQ(got.xclient.data.s[k], want.xclient.data.s[k]) << what;
        else
          EXPECT_EQ(0, memcmp(got.xclient.data.b, want.xclient.data.b, 20)) << what;
        break;
      default: EXPECT_EQ(get_field(&got, f), get_field(&want, f)) << what << " field " << i;
    }
  }
}

TEST_F(TraceFiles, EveryEventTypeIsReadBackAsWritten) {
  Atom named = XInternAtom(display(), "QOB TRACE atom with blanks", False);
  std::vector<XEvent> events;
  // ClientMessage appears three times, once for each format, because the reader must restore the
  // right union member.
  for (int type = FIRST_EVENT_TYPE; type <= LAST_EVENT_TYPE; ++type) {
    if (type == ClientMessage) {
      for (int format : {8, 16, 32}) events.push_back(sample_event(type, panel.x_window, root(), named, format));
    } else {
      events.push_back(sample_event(type, panel.x_window, root(), named, 8));
    }
  }
  {
    // The writer sits in its own scope, so it is closed before the reader opens the file.
    TraceFile out(file.path.c_str(), "w");
    // The wanted flag alternates, starting with true, so both values go through the file.
    for (size_t i = 0; i < events.size(); ++i) out.write_event(&events[i], i % 2 == 0);
  }
  TraceFile in(file.path.c_str(), "r");
  for (size_t i = 0; i < events.size(); ++i) {
    XEvent got;
    bool wanted = false;
    ASSERT_EQ(in.read_event(&got, &wanted), TRACE_EVENT) << i;
    EXPECT_EQ(wanted, i % 2 == 0);
    expect_same_fields(events[i], got, get_event_name(events[i].type));
  }
  XEvent end;
  bool wanted;
  // One read past the last event reports TRACE_END instead of an event.
  EXPECT_EQ(in.read_event(&end, &wanted), TRACE_END);
}

TEST_F(TraceFiles, ARecordedFileStartsWithTheHeaderAndTheScreenGeometry) {
  { TraceFile out(file.path.c_str(), "w"); }
  int screen = DefaultScreen(display());
  char geometry[96];
  // The fields are written in the order width in mm, width in pixels, height in mm, height in
  // pixels.
  snprintf(geometry, sizeof geometry, "ScreenGeometry %d %d %d %d\n", DisplayWidthMM(display(), screen),
           DisplayWidth(display(), screen), DisplayHeightMM(display(), screen), DisplayHeight(display(), screen));
  EXPECT_EQ(file.read(), std::string("# Vorq QOBS trace file, created by QOBS version 11.1596 2003/08/06.\n") + geometry);
  // This pins the byte length of TRACE_HEADER. The replay tests prepend it to the lines they
  // write.
  EXPECT_EQ(strlen(TRACE_HEADER), 68u);
}

TEST_F(TraceFiles, EventNamesAreTheCoreProtocolCodes) {
  const std::pair<const char*, int> names[] = {
      {"KeyPress", KeyPress}, {"KeyRelease", KeyRelease}, {"ButtonPress", ButtonPress},
      {"ButtonRelease", ButtonRelease}, {"MotionNotify", MotionNotify}, {"EnterNotify", EnterNotify},
      {"LeaveNotify", LeaveNotify}, {"FocusIn", FocusIn}, {"FocusOut", FocusOut},
      {"KeymapNotify", KeymapNotify}, {"Expose", Expose}, {"GraphicsExpose", GraphicsExpose},
      {"NoExpose", NoExpose}, {"VisibilityNotify", VisibilityNotify}, {"CreateNotify", CreateNotify},
      {"DestroyNotify", DestroyNotify}, {"UnmapNotify", UnmapNotify}, {"MapNotify", MapNotify},
      {"MapRequest", MapRequest}, {"ReparentNotify", ReparentNotify}, {"ConfigureNotify", ConfigureNotify},
      {"ConfigureRequest", ConfigureRequest}, {"GravityNotify", GravityNotify},
      {"ResizeRequest", ResizeRequest}, {"CirculateNotify", CirculateNotify},
      {"CirculateRequest", CirculateRequest}, {"PropertyNotify", PropertyNotify},
      {"SelectionClear", SelectionClear}, {"SelectionRequest", SelectionRequest},
      {"SelectionNotify", SelectionNotify}, {"ColormapNotify", ColormapNotify},
      {"ClientMessage", ClientMessage}, {"MappingNotify", MappingNotify},
  };
  for (const auto& [name, code] : names) {
    EXPECT_EQ(get_event_type(name), code) << name;
    EXPECT_STREQ(get_event_name(code), name);
  }
  // An event type with no name maps to 0, and the code LASTEvent maps to no name at all.
  EXPECT_EQ(get_event_type("GenericEvent"), 0);
  EXPECT_EQ(get_event_name(LASTEvent), nullptr);
}

TEST_F(TraceFiles, AnEventWithoutANameOrWindowIsNotRecorded) {
  {
    TraceFile out(file.path.c_str(), "w");
    XEvent device = sample_event(ButtonPress, panel.x_window, root(), None, 8);
    // A type beyond LASTEvent has no name in the table.
    device.type = LASTEvent + 3;  // an extension device event
    out.write_event(&device, false);
    // This window id belongs to no known window.
    XEvent stranger = sample_event(ButtonPress, root() + 12345, root(), None, 8);
    out.write_event(&stranger, false);
  }
  std::string text = file.read();
  // The two newlines are the header line and the geometry line, so neither event added a line.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
}

TEST_F(TraceFiles, AFailedWriteIsToldOnceAndRecordingGoesOn) {
  XEvent press = sample_event(ButtonPress, panel.x_window, root(), None, 8);
  testing::internal::CaptureStderr();
  {
    // Every write to /dev/full fails with ENOSPC. Three events are written, but the message must
    // appear once.
    TraceFile out("/dev/full", "w");
    for (int i = 0; i < 3; ++i) out.write_event(&press, false);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error - writing the trace file failed - No space left on device; its lines are lost.\n");
}

// Lines as a damaged or hand-edited file may hold them.
struct line_case {
  const char* text;
  // The second result is checked only when the first read is neither TRACE_BAD_LINE nor
  // TRACE_ERROR.
  int first, second;  // results of the first two reads
};

TEST_F(TraceFiles, DamagedLinesAreReportedAndKnownKindsAreRead) {
  std::string too_long(300, 'x');
  // The atom name has 0x401 characters. The expectation further down is that this line reads as
  // bad.
  std::string long_atom = "Panel PropertyNotify 0 1 0 401 " + std::string(0x401, 'a') + " 0 0\n";
  const std::string good = "Panel FocusIn 0 1 0 1 2\n";
  // The cases cover these outcomes. A file of only comments and blank lines ends at once. Break
  // reads as its own result, then the event that follows it. An unknown window name is
  // TRACE_ERROR. Info and BalloonHelp lines are passed over, and a final line without a newline is
  // still read. A missing field, an extra field, an unknown type, a flag of 2, an oversized value
  // or a negative value is a bad line. So is an atom length that does not match its text.
  // ScreenGeometry lines with two or with four numbers are skipped alike.
  const line_case cases[] = {
      {"# only a comment\n\n \t\r\n", TRACE_END, TRACE_END},
      {"Break\nPanel FocusIn 0 1 0 1 2\n", TRACE_BREAK, TRACE_EVENT},
      {"Nowhere FocusIn 0 1 0 1 2\n", TRACE_ERROR, TRACE_END},
      {"Info FocusIn 0 1 0 1 2\nBalloonHelp Expose 0 1 0 1 2 3 4 5\nPanel FocusIn 0 1 0 1 2", TRACE_EVENT, TRACE_END},
      {"Panel FocusIn 0 1 0 1\nPanel FocusIn 0 1 0 1 2\n", TRACE_BAD_LINE, TRACE_EVENT},
      {"Panel FocusIn 0 1 0 1 2 3\n", TRACE_BAD_LINE, TRACE_END},
      {"Panel Bogus 0 1 0\n", TRACE_BAD_LINE, TRACE_END},
      {"Panel FocusIn 2 1 0 1 2\n", TRACE_BAD_LINE, TRACE_END},
      {"Panel FocusIn 0 123456789 0 1 2\n", TRACE_BAD_LINE, TRACE_END},
      {"Panel FocusIn 0 1 0 -1 2\n", TRACE_BAD_LINE, TRACE_END},
      {"Panel PropertyNotify 0 1 0 5 ab\n", TRACE_BAD_LINE, TRACE_END},
      {"ScreenGeometry 300 1280\nPanel FocusIn 0 1 0 1 2\n", TRACE_EVENT, TRACE_END},
      {"ScreenGeometry 300 1280 240 1024\nPanel FocusIn 0 1 0 1 2\n", TRACE_EVENT, TRACE_END},
  };
  for (const line_case& c : cases) {
    file.write(c.text);
    TraceFile in(file.path.c_str(), "r");
    XEvent e;
    bool wanted;
    EXPECT_EQ(in.read_event(&e, &wanted), c.first) << c.text;
    // After a bad line or an error, the next read is not checked.
    if (c.first != TRACE_BAD_LINE && c.first != TRACE_ERROR) {
      EXPECT_EQ(in.read_event(&e, &wanted), c.second) << c.text;
    }
  }
  // The third text splits one event across two lines, so the first line is already short of
  // fields.
  for (const std::string& text : {too_long + " FocusIn 0 1 0 1 2\n", long_atom, std::string("Panel FocusIn 0 1\n0 1 2\n")}) {
    file.write(text);
    TraceFile in(file.path.c_str(), "r");
    XEvent e;
    bool wanted;
    EXPECT_EQ(in.read_event(&e, &wanted), TRACE_BAD_LINE) << text.substr(0, 40);
  }
}

TEST_F(TraceFiles, AFileThatCannotBeOpenedEndsTheServer) {
  // In the threadsafe style the child re-executes the test binary and runs this test again up to
  // EXPECT_EXIT. The child exits with code 1 when the constructor cannot open the path.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(TraceFile("/nonexistent/dir/trace", "r"), testing::ExitedWithCode(1),
              "Error - failed to open trace file '/nonexistent/dir/trace' - No such file or directory.");
}

// ---- Replay into a loaded program ----------------------------------------------------

class Replay : public link_test::ShownProgram {
 protected:
  TempPath file;

  // Key 'x' runs DISCONNECT unconnected: a run-time error that ends the server.
  void add_more() override {
    // The offset is taken before the opcode is emitted, so the shortcut points at DISCONNECT
    // itself.
    uint32_t failing_action = program.code().offset();
    program.code().op(DISCONNECT).release();
    program.shortcut('x') = g_shortcut{failing_action, 0, 0, shortcut_target};
  }
  // A key pressed on the main window, through the X server and the intake.
  void press(KeySym symbol) {
    // XSendEvent with event mask 0 delivers the event to the client that created the window, and
    // marks it as sent. XSync, followed by draining the pending queue through check_for_events,
    // ensures the key has been dispatched before press returns.
    XEvent e{};
    e.type = KeyPress;
    e.xkey.display = AppContext->ui_display;
    e.xkey.window = record_of(global(main_window))->ui_window->x_window;
    e.xkey.root = DefaultRootWindow(AppContext->ui_display);
    e.xkey.keycode = XKeysymToKeycode(AppContext->ui_display, symbol);
    e.xkey.same_screen = True;
    XSendEvent(AppContext->ui_display, e.xkey.window, False, 0, &e);
    XSync(AppContext->ui_display, False);
    while (XPending(AppContext->ui_display) > 0) check_for_events(AppContext->ui_display);
  }
  // Both traces are closed before the program is torn down.
  void TearDown() override {
    close_output_trace();
    cleanup_input_trace();
    ShownProgram::TearDown();
  }
  // Replay steps with the window events served between them.
  void step(int n) {
    // Window events are served before each replay step, so windows that the replay maps or uses
    // are ready for the next event.
    for (int i = 0; i < n; ++i) {
      process_events();
      process_input_trace(true);
    }
  }
};

TEST_F(Replay, ARecordedKeyIsOnFileAtOnceAndReplaysToTheSameAction) {
  open_output_trace(file.path.c_str());
  press(XK_q);
  EXPECT_EQ(global(hits)->val.i, 7);
  std::string text = file.read();  // flushed: a killed server leaves the line
  EXPECT_NE(text.find("\nmain KeyPress 0 "), std::string::npos) << text;
  EXPECT_NE(text.find(" 12345678 1\n"), std::string::npos) << "the marker with the looked-up key";
  close_output_trace();
  // hits is reset so that the 7 after the replay comes from the file alone.
  global(hits)->val.i = 0;
  preset_input_trace(file.path.c_str());
  step(20);
  EXPECT_EQ(global(hits)->val.i, 7);
}

TEST_F(Replay, AnEventWhoseActionEndsTheServerIsStillRecorded) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the GL threads make fork unsafe
  // The re-run child of the death test (under Windows a process of its own)
  // records into its parent's file, named in the environment it inherits.
  bool child = !GTEST_FLAG_GET(internal_run_death_test).empty();
  const char* named = getenv("QOB_TRACE_EXIT_FILE");
  std::string path = child && named != nullptr ? named : "/tmp/qob_trace_exit_" + std::to_string(getpid());
  // putenv keeps the pointer it is given, so the string must stay alive and in place after this
  // scope ends. That is why it is static.
  static std::string setting;
  setting = "QOB_TRACE_EXIT_FILE=" + path;
  putenv(setting.data());
  open_output_trace(path.c_str());
  // The child dies inside the action. The line the parent then reads proves the event was on file
  // before the action ran.
  EXPECT_EXIT(press(XK_x), testing::ExitedWithCode(1), "Not connected");
  close_output_trace();
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  unlink(path.c_str());
  EXPECT_NE(text.str().find("main KeyPress 0 "), std::string::npos) << text.str();
}

// A key recorded on another keyboard: its keycode is the marker and the
// character and keysym travel in x_root and y_root.
const char* const KEY_Q = "main KeyPress 0 1 0 RootUI 0 10 5 5 71 71 0 12345678 1\n";

TEST_F(Replay, AReplayedKeyActsThroughItsStoredKeysym) {
  file.write(std::string(TRACE_HEADER) + KEY_Q);
  preset_input_trace(file.path.c_str());
  // The replay window named TraceControl exists as soon as the replay is set up.
  EXPECT_NE(UIWindow::get_window("TraceControl"), 0u);
  step(20);
  EXPECT_EQ(global(hits)->val.i, 7);
  EXPECT_EQ(UIWindow::get_window("TraceControl"), 0u) << "the end of the file removes the replay window";
}

TEST_F(Replay, ABreakStopsTheReplayUntilRunIsCheckedAgain) {
  file.write(std::string(TRACE_HEADER) + "Break\n" + KEY_Q);
  preset_input_trace(file.path.c_str());
  step(20);
  EXPECT_EQ(global(hits)->val.i, 0);
  // The Break line stopped the replay before the key, so nothing ran. change_run(0, true) lets the
  // stored key through on the next steps.
  EXPECT_FALSE(input_trace_running());
  change_run(0, true);
  step(20);
  EXPECT_EQ(global(hits)->val.i, 7);
}

TEST_F(Replay, EventsOfUnknownOrHiddenWindowsAreHandledAsTheFileSays) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the GL threads make fork unsafe
  file.write(std::string(TRACE_HEADER) + "Nowhere KeyPress 0 1 0 RootUI 0 10 5 5 71 71 0 12345678 1\n");
  preset_input_trace(file.path.c_str());
  // A window name the program does not know ends the replay process with code 1.
  EXPECT_EXIT(step(5), testing::ExitedWithCode(1), "Trace file error - unrecognized window");
  cleanup_input_trace();
  file.write(std::string(TRACE_HEADER) + "main FocusIn 0 1 0 1 2 3\n");
  preset_input_trace(file.path.c_str());
  EXPECT_EXIT(step(5), testing::ExitedWithCode(1), "Error - bad trace file line 2.");
  cleanup_input_trace();
  // The main window still exists but is hidden, so the replayed key is reported and dropped, and
  // no action runs.
  make_window_invisible(global(main_window));
  file.write(std::string(TRACE_HEADER) + KEY_Q);
  preset_input_trace(file.path.c_str());
  testing::internal::CaptureStderr();
  step(10);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("which is not currently visible, has been ignored"),
            std::string::npos);
  EXPECT_EQ(global(hits)->val.i, 0);
}

TEST_F(Replay, EventsOfTheToolkitsOwnWindowsAreDispatchedOnceMapped) {
  // A click on "real time" of the replay window itself, then a key.
  file.write(std::string(TRACE_HEADER) + "TraceControl ButtonPress 1 1 0 RootUI 0 10 a a a a 0 1 1\n" +
             "TraceControl ButtonRelease 1 1 0 RootUI 0 11 a a a a 100 1 1\n" + KEY_Q);
  preset_input_trace(file.path.c_str());
  EXPECT_TRUE(input_trace_running());
  // The loop runs until the key's action has run or a minute has passed. The pause between steps
  // gives time-paced events a chance to become due.
  for (auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
       global(hits)->val.i == 0 && std::chrono::steady_clock::now() < until;) {
    step(1);
    usleep(2000);
  }
  EXPECT_EQ(global(hits)->val.i, 7) << "no window type mismatch";
  // The speed setting is reset, so the real-time mode chosen by the recorded click does not carry
  // on.
  change_speed(0, false);
}

TEST_F(Replay, RealTimeReplayKeepsTheRecordedSpacingAcrossATimeWrap) {
  // Two keys 300 ms apart, the second after the 32-bit time wrapped.
  file.write(std::string(TRACE_HEADER) + "main KeyPress 0 1 0 RootUI 0 ffffff00 5 5 71 71 0 12345678 1\n" +
             "main KeyRelease 0 1 0 RootUI 0 2c 5 5 71 71 0 12345678 1\n");
  preset_input_trace(file.path.c_str());
  // The speed is set to true before stepping, so the replay follows the recorded times.
  change_speed(0, true);
  auto start = std::chrono::steady_clock::now();
  for (auto until = start + std::chrono::minutes(1);
       UIWindow::get_window("TraceControl") != 0 && std::chrono::steady_clock::now() < until;) {
    step(1);
    usleep(5000);
  }
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(UIWindow::get_window("TraceControl"), 0u);
  // The bound of 280 ms leaves 20 ms of slack below the 300 ms spacing. A replay that read the
  // wrap as going backwards would not have waited.
  EXPECT_GE(ms, 280.0) << "paced by the recorded times, not run backwards";
  EXPECT_EQ(global(hits)->val.i, 7);
}

}  // namespace
