#include "link/si.h"

#include <sys/select.h>

#include <GL/gl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/checked_mm.h"
#include "base/internal_error.h"
#include "gl/gl_context.h"
#include "link/connect.h"
#include "link/gin.h"
#include "link/graphics_input.h"
#include "link/process_input_trace.h"
#include "platform/posix_services.h"
#include "runtime/application_values.h"
#include "runtime/gui3d_items.h"
#include "runtime/predefined.h"
#include "runtime/procedures.h"
#include "runtime/qob.h"
#include "runtime/tables.h"
#include "runtime/window_record.h"
#include "scene/materials.h"
#include "scene/store_blocks.h"
#include "toolkit/fonts.h"
#include "toolkit/ui_app_context.h"
#include "toolkit/ui_text_label.h"
#include "toolkit/ui_window.h"
#include "view/graphics_window.h"
#include "view/repaint.h"

namespace {

// Most ticks (hundredths of a second) the wait spends on application input
// before due timers run.
constexpr int64_t TIMER_BOUND_TICKS = 5;
constexpr int MAX_SELECTED = 64;
constexpr int64_t GEOMETRY_UPDATE_DELAY = 100;  // ticks
constexpr int64_t SLOW_REPAINT = 50;            // ticks
constexpr int64_t HQ_REPAINT_DELAY = 4;         // ticks
constexpr int N_TIMERS = 10;
constexpr uint32_t TIMER_PERIOD = 40;  // predefined 40-49: periods in ms
constexpr uint32_t TIMER_COUNT = 50;   // predefined 50-59: counts
constexpr uint32_t BALLOON_DELAY = 92;  // tenths of a second
constexpr uint32_t OVERLAY_LINES = 101;
constexpr uint32_t TEXTURE_NOT_FOUND = 105;

// Flags of the graphics window's identifier, as its first 32 bits read.
constexpr uint32_t ID_VISIBLE = 0x2000;
constexpr uint32_t ID_DISPLAYED = 0x200000;
constexpr uint32_t ID_GUI3D_ACTION = 0x400000;

bool graphics_needs_update;
bool depth_needs_update;
bool gui3d_update;
bool overlay_line_update;
bool geometry_update_mode;
int64_t last_repaint_time;
int64_t end_normal_repaint_time;

uint16_t* last_overlay_lines;
uint32_t last_num_lines;

int64_t last_timer_run;  // ticks
int64_t help_start_tick;  // 0: no help pending
bool help_visible;
char* last_texture_not_found;

struct {
  int64_t start;
  cpu_ticks cpu;
} tim;

}  // namespace

// ---- Connections watched by the wait loop ---------------------------------------

static bool display_pending(void* display) { return XPending(static_cast<Display*>(display)) > 0; }
// Events Xlib has queued already, without I/O. The wait asks XPending only
// when this is true or the connection is readable: process_events asked it
// just before the wait, and nothing is sent to the X server in between.
static bool display_queued(void* display) { return XEventsQueued(static_cast<Display*>(display), QueuedAlready) > 0; }

static int ui_display_fd() {
  return AppContext != nullptr && AppContext->ui_display != nullptr ? ConnectionNumber(AppContext->ui_display) : -1;
}
// The graphics display when it is a connection of its own (option -2), else -1.
static int graphics_display_fd() {
  if (AppContext == nullptr || AppContext->graphics_display == nullptr ||
      AppContext->graphics_display == AppContext->ui_display)
    return -1;
  return ConnectionNumber(AppContext->graphics_display);
}
// The partner socket to watch: a request still arriving, else the
// connection's or the listening socket (-1 none).
static int partner_socket() {
  int request = get_request_socket();
  return request >= 0 ? request : get_socket();
}
static void display_help_window();

// ---- Graphics window ----------------------------------------------------------
// Until the window first needs its context nothing is drawn: nothing to swap.

static void swap_graphics_buffers() {
  if (get_graphics_context() != nullptr) swapbuffers();
}

// Whatever context is current: the dialog context's drawing, too, reaches the
// screen only when GL is flushed.
static void finish_graphics() {
  if (XGLContext::current_context != nullptr) glFinish();
}

// ---- The wait -------------------------------------------------------------

static uint32_t id_flags(const ident_info& id) {
  return uint32_t(id.kind) | uint32_t(id.flags1) << 8 | uint32_t(id.word2) << 16;
}

// Waits for input, or for a pipe with bytes waiting to take some (drained at
// the next pass's start): returns the count of descriptors with input.
static int check_for_input(fd_set* set) {
  reap_ended_processes();
  FD_ZERO(set);
  int count = 0, highest = -1;
  auto add = [&](int fd) {
    if (fd < 0 || FD_ISSET(fd, set) || count >= MAX_SELECTED) return;
    FD_SET(fd, set);
    ++count;
    if (fd > highest) highest = fd;
  };
  int inputs[N_PROCESS_SLOTS];
  for (int i = 0, n = process_input_descriptors(inputs, N_PROCESS_SLOTS); i < n; ++i) add(inputs[i]);
  int socket = partner_socket();
  if (get_outstanding_application_values() == 0 && socket != -1) add(socket);
  add(ui_display_fd());  // user input wakes the wait at once
  add(graphics_display_fd());
  fd_set taking;
  FD_ZERO(&taking);
  int outputs[N_PROCESS_SLOTS];
  int writers = process_output_descriptors(outputs, N_PROCESS_SLOTS);
  for (int i = 0; i < writers; ++i) {
    FD_SET(outputs[i], &taking);
    highest = std::max(highest, outputs[i]);
  }
  // A running replay steps on every pass instead of every 10 ms.
  timeval timeout{0, input_trace_running() ? 0 : 10000};
  int ready = nt_select(highest + 1, set, writers > 0 ? &taking : nullptr, nullptr, &timeout);
  for (int i = 0; i < writers; ++i)
    if (FD_ISSET(outputs[i], &taking)) --ready;
  return ready;
}

double seconds_since_start() { return double(ticks() - tim.start) / 100.0; }

static void print_timing(const char* what) {
  cpu_ticks cpu = process_cpu_ticks();
  fprintf(stderr, "@R%g U%g S%g:\t%s", seconds_since_start(), double(cpu.user) / 100.0,
          double(cpu.system) / 100.0, what);
}

static void repaint_pass(int64_t now) {
  process_delayed_read_tek_point();
  if (gui3d_update) {
    update_gui3d_objects();
    gui3d_update = false;
  }
  if (graphics_needs_update) {
    int64_t start = ticks();
    if (last_repaint_time > SLOW_REPAINT) set_windows_busy(true);
    repaint_screen(depth_needs_update, never_abort_repaint);
    depth_needs_update = graphics_needs_update = false;
    draw_overlay_lines();
    swap_graphics_buffers();
    end_normal_repaint_time = now;
    last_repaint_time = ticks() - start;
    if (get_display_repaint_time()) {
      finish_graphics();
      char text[96];
      snprintf(text, sizeof text, "Repaint time (normal):\t%g seconds.\n", double(last_repaint_time) / 100.0);
      print_timing(text);
    }
    set_geometry_update_mode(false);
  }
  if (overlay_line_update && get_rubber_input_inactive()) update_overlay_lines();
}

// The ten interval timers; true when a when-changed list ran.
static bool run_timers(int64_t now) {
  uint64_t elapsed = uint64_t(now - tim.start) * 10;  // ms
  bool ran = false;
  for (uint32_t i = 0; i < N_TIMERS; ++i) {
    int32_t period = get_predef(TIMER_PERIOD + i);
    if (period <= 0) continue;
    int32_t count = int32_t(uint32_t(elapsed / uint64_t(period)));
    if (count == get_predef(TIMER_COUNT + i)) continue;
    put_predef(TIMER_COUNT + i, count);  // runs the watching list
    if (when_changed(TIMER_COUNT + i)) ran = true;
  }
  return ran;
}

static void do_idle_tasks(bool ready, int64_t end_of_last_repaint) {
  int64_t now = ticks();
  release_idle_store_blocks(now);
  if (run_timers(now)) return;
  if (help_start_tick != 0 && !help_visible && now > help_start_tick + int64_t(get_predef(BALLOON_DELAY)) * 10) {
    display_help_window();
    return;
  }
  if (char* name = get_texture_not_found()) {
    bool news = last_texture_not_found == nullptr || strcmp(name, last_texture_not_found) != 0;
    if (last_texture_not_found != nullptr) CheckedFree(last_texture_not_found);
    last_texture_not_found = name;
    if (news) {
      put_predef_string(TEXTURE_NOT_FOUND, dup_chars(name));
      return;
    }
  }
  check_connection_timeouts();
  if (process_input_trace(ready)) return;
  // A depth request waits for the next normal repaint: no HQ repaint meanwhile.
  if (ready && !depth_needs_update && get_outstanding_application_values() == 0 &&
      now > end_of_last_repaint + HQ_REPAINT_DELAY && set_high_quality_repaint()) {
    int64_t start = ticks();
    repaint_screen(depth_needs_update, abort_repaint);
    if (graphics_needs_update) return;
    draw_overlay_lines();
    swap_graphics_buffers();
    if (get_display_repaint_time()) {
      finish_graphics();
      char text[96];
      snprintf(text, sizeof text, "Repaint time (HQ):\t%g seconds.\n", double(ticks() - start) / 100.0);
      print_timing(text);
    }
    return;
  }
  finish_graphics();
}

static void report_abandoned_command(int process) {
  fprintf(stderr, "\nApplication error - process %d ended inside a command; the command is abandoned.\n",
          process);
  display_internal_info("Application error - process ended inside a command", false);
}

unsigned char* refill_host_input(buf_ptrs* hi) {
  int64_t t0 = ticks();
  int reading = get_current_process();
  int got = 0;
  for (;;) {
    end_if_signalled();
    if (take_abandoned_command()) {
      report_abandoned_command(reading);
      hi->start[0] = '\0';
      hi->end = hi->start;
      return nullptr;
    }
    reading = get_current_process();
    int64_t now = ticks();
    uint32_t flags = id_flags(globals()[1]);
    bool ready = (flags & ID_VISIBLE) && (flags & ID_DISPLAYED) && !(flags & ID_GUI3D_ACTION) &&
                 (geometry_update_mode ? now > t0 + GEOMETRY_UPDATE_DELAY : now > t0);
    // Changed overlay lines wait while a rubber band shows: they are not
    // drawn then, and counting them as due would repeat this pass for ever.
    bool overlay_due = overlay_line_update && get_rubber_input_inactive();
    if (ready && (graphics_needs_update || overlay_due || gui3d_update)) {
      repaint_pass(now);
      continue;
    }
    if (!(flags & ID_VISIBLE)) set_geometry_update_mode(true);
    if (update_menu_windows() || process_events()) continue;
    drain_process_queues();
    fd_set set;
    if (check_for_input(&set) <= 0) {
      last_timer_run = ticks();
      do_idle_tasks(ready, end_normal_repaint_time);
      continue;
    }
    // A steady stream keeps the idle tasks away: the due timers still run,
    // counted to the moment the input came (the wait may have lasted, or the
    // process not run, long after `now`).
    if (int64_t came = ticks(); came - last_timer_run >= TIMER_BOUND_TICKS) {
      last_timer_run = came;
      if (run_timers(came)) continue;
    }
    int socket = partner_socket();
    if (socket != -1 && FD_ISSET(socket, &set)) {
      process_connection_data();
      continue;
    }
    if (get_processes_active() == 0) continue;
    got = read_process_input(&set, reinterpret_cast<char*>(hi->start));
    if (got > 0) break;
  }
  hi->start[got] = '\0';
  hi->end = hi->start + got;
  return hi->start;
}

// ---- Repaint requests ---------------------------------------------------

void set_repaint(bool depth) {
  graphics_needs_update = true;
  if (depth) depth_needs_update = true;
}

void clear_repaint() { graphics_needs_update = overlay_line_update = false; }
bool repaint_requested() { return graphics_needs_update; }
bool depth_repaint_requested() { return depth_needs_update; }
void clear_repaint_requests() { graphics_needs_update = overlay_line_update = depth_needs_update = false; }
void set_gui3d_update() { gui3d_update = true; }
void set_overlay_line_update() { overlay_line_update = true; }

void set_geometry_update_mode(bool on) {
  if (on == geometry_update_mode) return;
  if (get_display_repaint_time()) {
    char text[64];
    snprintf(text, sizeof text, "Geometry update now %s.\n", on ? "on" : "off");
    print_timing(text);
  }
  geometry_update_mode = on;
}

bool never_abort_repaint() { return false; }

bool abort_repaint() {
  if (graphics_needs_update) internal_error(329, "si");
  if (depth_needs_update) internal_error(330, "si");
  process_events();
  return graphics_needs_update;
}

// ---- Overlay lines --------------------------------------------------------

void save_overlay_lines() {
  const ident_info& lines = globals()[OVERLAY_LINES];
  uint32_t n = is_array_kind(lines.kind) ? lines.word6 : 0;
  if (last_overlay_lines != nullptr) CheckedFree(last_overlay_lines);
  last_overlay_lines = nullptr;
  if (n > 3) {
    last_overlay_lines = checked_new_array<uint16_t>(n / 4 * 4);
    for (uint32_t i = 0; i < n / 4 * 4; ++i) last_overlay_lines[i] = uint16_t(lines.val.a[i].i);
  }
  last_num_lines = n / 4;
}

static void overlay_line(const uint16_t* line) { draw_rubber_line(line[0], line[1], line[2], line[3]); }
static void clear_overlay_line(const uint16_t* line) { clear_rubber_line(line[0], line[1], line[2], line[3]); }

// After a full repaint, into the back buffer: the rubber band and the lines.
void draw_overlay_lines() {
  if (get_graphics_context() == nullptr) return;
  if (overlay_line_update) save_overlay_lines();
  begin_rubber_drawing(false);
  draw_rubber_lines();
  for (uint32_t i = 0; i < last_num_lines; ++i) overlay_line(last_overlay_lines + 4 * i);
  end_rubber_drawing();
  overlay_line_update = false;
}

// The changed lines only, over what the window shows. Drawing inverts: the
// old line drawn again is erased.
void update_overlay_lines() {
  if (get_graphics_context() == nullptr) return;  // the first full repaint takes the lines
  const ident_info& lines = globals()[OVERLAY_LINES];
  uint32_t now = (is_array_kind(lines.kind) ? lines.word6 : 0) / 4;
  uint32_t common = now < last_num_lines ? now : last_num_lines;
  auto new_line = [&](uint32_t i, uint16_t out[4]) {
    for (int k = 0; k < 4; ++k) out[k] = uint16_t(lines.val.a[4 * i + k].i);
  };
  bool changed = now != last_num_lines;
  begin_rubber_drawing(true);
  uint16_t line[4];
  for (uint32_t i = 0; i < common; ++i) {
    new_line(i, line);
    const uint16_t* old = last_overlay_lines + 4 * i;
    if (memcmp(line, old, sizeof line) == 0) continue;
    clear_overlay_line(old);
    overlay_line(line);
    changed = true;
  }
  for (uint32_t i = common; i < last_num_lines; ++i) clear_overlay_line(last_overlay_lines + 4 * i);
  for (uint32_t i = common; i < now; ++i) {
    new_line(i, line);
    overlay_line(line);
  }
  end_rubber_drawing();
  if (changed) save_overlay_lines();
  overlay_line_update = false;
}

// ---- Balloon help and the bell ----------------------------------------------

// The balloon: a pop-up window with one text label, made on first use.
static struct {
  UIWindow* window;
  UITextLabel* label;
  int clear_x, clear_y, clear_width, clear_height;  // root rectangle to keep clear; width 0: none
} balloon;

constexpr uint32_t BALLOON_INK = 93, BALLOON_PAPER = 94, BALLOON_FONT = 95, BALLOON_BORDER = 96;
constexpr int BALLOON_GAP = 16;  // pixels between the pointer and the balloon

void set_help_text(const char* text, const UIObject* keep_clear) {
  if (help_visible) {
    balloon.window->make_invisible();
    help_visible = false;
  }
  help_start_tick = 0;
  if (text == nullptr || AppContext == nullptr) return;
  if (balloon.window == nullptr) {
    balloon.window = new UIWindow(true, true, 4, "BalloonHelp", true);
  } else {
    delete balloon.label;
  }
  balloon.window->set_border_width(uint32_t(get_predef(BALLOON_BORDER)));
  balloon.window->set_background_color(uint32_t(get_predef(BALLOON_PAPER)));
  // The range checks of the predefined variables stop the program, except
  // in the Interface Builder, so the font is checked here again.
  uint32_t font = uint32_t(get_predef(BALLOON_FONT));
  balloon.label = new UITextLabel(balloon.window, 0, 0, 0, 0, font < uint32_t(Fonts::count) ? uint8_t(font) : 0, false, false,
                                  false, text);
  balloon.label->set_ink_color(uint32_t(get_predef(BALLOON_INK)));
  balloon.clear_width = 0;
  Window child;
  if (keep_clear != nullptr &&
      XTranslateCoordinates(AppContext->ui_display, keep_clear->window->x_window, DefaultRootWindow(AppContext->ui_display),
                            keep_clear->x, keep_clear->y, &balloon.clear_x, &balloon.clear_y, &child)) {
    balloon.clear_width = keep_clear->width;
    balloon.clear_height = keep_clear->height;
  }
  help_start_tick = ticks();
  if (help_start_tick == 0) help_start_tick = 1;
}

// Shows the balloon by the pointer, inside the screen: left edge at the
// pointer, top below it, or its bottom above the pointer near the screen's bottom.
static void display_help_window() {
  Display* d = AppContext->ui_display;
  Window root, child;
  int px, py, wx, wy;
  unsigned int mask;
  if (!XQueryPointer(d, DefaultRootWindow(d), &root, &child, &px, &py, &wx, &wy, &mask)) return;
  int width = balloon.label->x + balloon.label->width;
  int height = balloon.label->y + balloon.label->height;
  int screen_width = DisplayWidth(d, DefaultScreen(d));
  int screen_height = DisplayHeight(d, DefaultScreen(d));
  int x = px + width > screen_width ? screen_width - width - 4 : px;
  int y = py + BALLOON_GAP;
  if (y + height > screen_height - BALLOON_GAP) y = py - BALLOON_GAP - height;
  // Below the rectangle to keep clear, or above it where the screen ends.
  if (balloon.clear_width > 0 && x < balloon.clear_x + balloon.clear_width && x + width > balloon.clear_x &&
      y < balloon.clear_y + balloon.clear_height && y + height > balloon.clear_y) {
    y = balloon.clear_y + balloon.clear_height + 1;
    if (y + height > screen_height) y = balloon.clear_y - height - 1;
  }
  balloon.window->set_origin(short(x), short(y));
  balloon.window->set_size(uint16_t(width), uint16_t(height));
  balloon.window->make_visible();
  help_visible = true;
}

void ring_bell() {
  if (AppContext != nullptr && AppContext->ui_display != nullptr && !AppContext->connection_lost) XBell(AppContext->ui_display, 0);
}

// ---- Lifecycle --------------------------------------------------------------

void preset_system_interface(const process_queue_limits& limits) {
  signal_wrapper(PSIG_IGNORED_1, SIGNAL_IGNORE);
  signal_wrapper(PSIG_IGNORED_2, SIGNAL_IGNORE);
  tim.start = ticks();
  tim.cpu = process_cpu_ticks();
  set_socket_source(partner_socket);
  if (ui_display_fd() >= 0) register_display_connection(ui_display_fd(), display_pending, AppContext->ui_display, display_queued);
  if (graphics_display_fd() >= 0)
    register_display_connection(graphics_display_fd(), display_pending, AppContext->graphics_display, display_queued);
  preset_process_pipes(limits);
  last_timer_run = tim.start;
}

void cleanup_system_interface() {
  if (ui_display_fd() >= 0) unregister_display_connection(ui_display_fd());
  if (graphics_display_fd() >= 0) unregister_display_connection(graphics_display_fd());
  if (last_overlay_lines != nullptr) CheckedFree(last_overlay_lines);
  last_overlay_lines = nullptr;
  last_num_lines = 0;
  if (last_texture_not_found != nullptr) CheckedFree(last_texture_not_found);
  last_texture_not_found = nullptr;
  if (char* pending = get_texture_not_found()) CheckedFree(pending);
  help_start_tick = 0;
  help_visible = false;
  delete balloon.label;
  delete balloon.window;
  balloon = {};
  cleanup_process_pipes();
}
