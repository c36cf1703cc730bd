/*
 * Links two running servers over TCP. One side listens on the preset port. A requester connects,
 * sends a version byte and an id record, and waits while the accepting side's user answers in a
 * Connection Request window. After an Accept, the two sides exchange graphics window sizes, and
 * the requester sends its compiled resource code, which the acceptor checks with
 * partner_code_acceptable before running it. From then on each side forwards X events as
 * length-prefixed messages that the other side replays through process_one_event. All state lives
 * in file-level globals (sockets, request, inbox, connect_window, partner_cursor); preset_connect
 * must run first, and the wait loop drives everything through process_connection_data and
 * check_connection_timeouts.
 */
#include "link/connect.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/checked_mm.h"
#include "base/internal_error.h"
#include "link/event_fields.h"
#include "link/gin.h"
#include "link/si.h"
#include "platform/posix_services.h"
#include "platform/sockets.h"
#include "runtime/compile_resources.h"
#include "runtime/interpreter.h"
#include "runtime/predefined.h"
#include "runtime/qob.h"
#include "runtime/window_record.h"
#include "toolkit/image_text.h"
#include "toolkit/ui_app_context.h"
#include "toolkit/ui_label.h"
#include "toolkit/ui_mirrox_cursor.h"
#include "toolkit/ui_text_button.h"
#include "toolkit/ui_window.h"
#include "view/graphics_window.h"
#include "view/views.h"

namespace {

constexpr const char* MODULE = "connect";
// First byte of every request; collect_request refuses a request whose first byte differs,
// checking it again after each receive.
constexpr uint8_t PROTOCOL_VERSION = 6;
// Layout of the record, by offset: 0 the host the requester named, 64 the requester's own host
// name, 128 its login, 192 and 196 the screen resolution in thousandths, 200 the table count, and
// 204 onward one 32-bit size per table; 204 + 4 × 14 = 260.
constexpr size_t ID_RECORD_SIZE = 260;
constexpr size_t REQUEST_SIZE = 1 + ID_RECORD_SIZE;  // the version byte and the id record
// The number of table sizes carried in the id record; both the count and each size must match for
// a request to pass.
constexpr uint32_t N_RECORD_TABLES = 14;
// set_status writes every connection outcome into this predefined variable, where the running
// program reads it.
constexpr uint32_t CONNECTION_STATUS = 102;  // predefined variable

// Time bounds, in ms: no peer can hold the server longer.
constexpr int64_t STALL_MS = 10000;     // a transfer without progress
// Also bounds the two-byte answer's wait, through read_from_socket, which takes the larger of this
// and its stall bound.
constexpr int64_t TRANSFER_MS = 60000;  // a transfer in all
constexpr int64_t DECISION_MS = 60000;  // the partner's user decides on the request
constexpr int64_t CONNECT_MS = 10000;
constexpr int64_t LOOKUP_MS = 2000;     // a host-name check at the accepting side
constexpr int64_t GOODBYE_MS = 500;     // the partner closing after the goodbye
// Upper bound on the received configuration code length, checked before any memory is allocated
// for it.
constexpr uint32_t MAX_CODE = 16u << 20;

// Outcomes stored through set_status; the accepting side sends one of them as a big-endian 16-bit
// answer to a request.
enum status : int32_t {
  S_CONNECTED = 0, S_WRONG_YARL = 1, S_DENIED = 2, S_UNKNOWN_HOST = 5, S_READ_ERROR = 7,
  S_WRITE_ERROR = 8, S_TIMED_OUT = 9, S_REFUSED = 10, S_SOCKET_FAILED = 11, S_VERSION_MISMATCH = 12,
  S_DISCONNECTED = 13, S_PARTNER_DISCONNECTED = 14, S_CONNECTING = 15, S_SELF = 16, S_NO_PORT = 18,
};
// The error numbers of failed socket calls.
constexpr int E_INTERRUPTED = 4, E_OTHER = 5, E_WOULD_BLOCK = 10035, E_TIMED_OUT = 10060, E_REFUSED = 10061;

// Window ids of partner messages that are not toolkit windows.
constexpr uint32_t ID_GRAPHICS_ROOT = 1, ID_UI_ROOT = 2, ID_GRAPHICS_WINDOW = 3;
// Toolkit application ids of the request window and the partner cursor window; both exceed
// ID_GRAPHICS_WINDOW, so win_to_id would map them like other toolkit windows.
constexpr long CONNECT_WINDOW_ID = 8, PARTNER_CURSOR_ID = 9;

// Listening socket; -1 before preset_connect succeeds and after cleanup_connect.
int connection_socket = -1;
// The partner link; connected() is exactly data_socket != -1.
int data_socket = -1;
// Socket of the request being collected or awaiting the user's decision; -1 when none.
// accept_connection moves it to data_socket.
int last_data_socket = -1;
// Zero (static initialisation) until preset_connect; connect_to_host then reports S_NO_PORT.
uint16_t port_number;
// Snapshot taken in preset_connect; sent in our id record and compared with a requester's record.
uint32_t loaded_table_sizes[N_RECORD_TABLES];  // as the binary was loaded

// The request being collected or waiting for the user (its socket is last_data_socket).
struct {
  // The version byte followed by the id record, filled in pieces by collect_request.
  uint8_t data[REQUEST_SIZE];
  size_t got;
  // Set in take_request; check_connection_timeouts refuses a request still incomplete STALL_MS
  // after it.
  int64_t start;  // ms
  ipv4_address peer;
} request;

// Partner messages collected across passes; read in large pieces, one
// receive a pass when the partner keeps up.
struct {
  uint8_t data[65536];
  size_t got;
  // Reset to now whenever treat_inbox consumes something and leaves a partial message, so the
  // stall check measures time without progress.
  int64_t start;  // ms at which the first incomplete message began; 0 none
} inbox;

struct {
  UIWindow* window;
  UILabel* labels[2];
  UITextButton* accept;
  UITextButton* deny;  // null after Accept: one button closes the window
  // Set by close_connect_window, which runs inside a button callback; check_connection_timeouts or
  // the next post does the deletion.
  bool closed;         // hidden, to be deleted outside any dispatch
  float resolution[2];  // of the request, set on Accept
} connect_window;

struct {
  UIWindow* window;
  UIMirroxCursor* cursor;
  // Set by treat_event when replaying partner events changed the pointer position; cleared by
  // show_partner_cursor.
  bool moved;  // partner events moved the pointer since the cursor was last placed
  short x, y;
} partner_cursor;

// Each tick is counted as 10 ms.
int64_t now_ms() { return ticks() * 10; }

// All multi-byte protocol fields are big-endian.
uint32_t get_be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
void put_be32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}
void put_be16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}

// Folds errno into the protocol's own error numbers; EAGAIN and EINPROGRESS both mean the call
// would block.
int error_number(int err) {
  switch (err) {
    case EINTR: return E_INTERRUPTED;
    case EAGAIN:
    case EINPROGRESS: return E_WOULD_BLOCK;
    case ETIMEDOUT: return E_TIMED_OUT;
    case ECONNREFUSED: return E_REFUSED;
    default: return E_OTHER;
  }
}

// Moves exactly n bytes on a non-blocking socket, waiting for it within the
// bounds; 0 on success, else the error number (E_TIMED_OUT when a bound ran out).
int transfer(int fd, uint8_t* data, size_t n, bool sending, int64_t stall_ms, int64_t total_ms) {
  // The clock is read only once the socket makes the transfer wait: a message
  // that goes at once costs no clock reads.
  bool timing = false;
  // `progress` is the time of the last moved bytes after timing began; both bounds count from
  // these.
  int64_t start = 0, progress = 0;
  size_t done = 0;
  while (done < n) {
    ssize_t r = sending ? socket_send(fd, data + done, n - done) : socket_receive(fd, data + done, n - done);
    if (r > 0) {
      done += size_t(r);
      if (timing) progress = now_ms();
      continue;
    }
    // A zero receive means the partner closed; a zero send is treated the same way.
    if (r == 0) return E_OTHER;  // the partner closed
    if (errno == EINTR) continue;
    // EWOULDBLOCK is tested too, because it need not equal EAGAIN.
    if (errno != EAGAIN && errno != EWOULDBLOCK) return error_number(errno);
    int64_t now = now_ms();
    if (!timing) timing = true, start = progress = now;
    // The nearer of the two bounds wins. Example: stall 10000, total 60000, start 0, last progress
    // 55000, now 58000 gives min(65000, 60000) − 58000 = 2000 ms left.
    int64_t wait = std::min(progress + stall_ms, start + total_ms) - now;
    if (wait <= 0) return E_TIMED_OUT;
    // The wait's result is not needed: the loop tries the transfer again and rechecks the bounds.
    socket_wait(fd, sending, int(wait));
  }
  return 0;
}

int last_transfer_error;

// Maps the protocol number back to an errno value only to get a message text; errno is cleared so
// later checks do not see a stale value.
void report_transfer_error(const char* what, int number) {
  const int e = number == E_TIMED_OUT ? ETIMEDOUT : number == E_REFUSED ? ECONNREFUSED : EIO;
  fprintf(stderr, "%s: %s\n", what, socket_error_text(e));
  errno = 0;
}

// True on failure, as the protocol's callers expect.
bool read_from_socket(int fd, void* buffer, size_t n, int64_t stall_ms = STALL_MS) {
  // The whole-transfer bound is never below the stall bound, so with DECISION_MS both are 60000
  // ms.
  last_transfer_error = transfer(fd, static_cast<uint8_t*>(buffer), n, false, stall_ms, std::max(stall_ms, TRANSFER_MS));
  if (last_transfer_error != 0) report_transfer_error("Receive error", last_transfer_error);
  return last_transfer_error != 0;
}

bool write_to_socket(int fd, const void* buffer, size_t n) {
  last_transfer_error =
      transfer(fd, static_cast<uint8_t*>(const_cast<void*>(buffer)), n, true, STALL_MS, TRANSFER_MS);
  if (last_transfer_error != 0) report_transfer_error("Transmit error", last_transfer_error);
  return last_transfer_error != 0;
}

bool write_u16(int fd, uint16_t v) {
  uint8_t b[2];
  put_be16(b, v);
  return write_to_socket(fd, b, 2);
}

// ---- Windows ----------------------------------------------------------------------

Display* graphics_display() {
  // With no separate graphics display, graphics live on the user-interface display.
  return AppContext->graphics_display != nullptr ? AppContext->graphics_display : AppContext->ui_display;
}

// Window to the protocol id the partner understands: 0 for None or a window with no known id. The
// roots and the graphics window take the fixed ids; other windows use their toolkit application
// id.
uint32_t win_to_id(Window window) {
  if (window == None) return 0;
  if (window == DefaultRootWindow(graphics_display())) return ID_GRAPHICS_ROOT;
  if (window == DefaultRootWindow(AppContext->ui_display)) return ID_UI_ROOT;
  if (window == get_graphics_window()) return ID_GRAPHICS_WINDOW;
  long id = UIWindow::get_application_data(window);
  // The toolkit's own windows 2 (Info) and 3 (drag box) would read as the roots.
  return id > long(ID_GRAPHICS_WINDOW) ? uint32_t(id) : 0;
}

// Inverse of win_to_id on this side; an id with no window here gives None, which treat_event then
// drops.
Window id_to_win(uint32_t id) {
  switch (id) {
    case 0: return None;
    case ID_GRAPHICS_ROOT: return DefaultRootWindow(graphics_display());
    case ID_UI_ROOT: return DefaultRootWindow(AppContext->ui_display);
    case ID_GRAPHICS_WINDOW: return get_graphics_window();
    default: return UIWindow::get_window(long(id));
  }
}

ImageText* label_text(const char* text) { return new ImageText(K_STRING, 9, dup_chars(text)); }

// Keeps the label's position and replaces only its text; layout follows in lay_out_connect_window.
void set_label(int n, const char* text) {
  UILabel* label = connect_window.labels[n];
  label->reconfigure(label->x, label->y, 0, 0, false, false, 0, application_background(), false, label_text(text));
}

// Called when the Accept button has become the close button: it is discarded rather than deleted,
// because a callback may still be running.
void make_request_buttons() {
  UIWindow* w = connect_window.window;
  if (connect_window.accept != nullptr) UIObject::discard(connect_window.accept);
  connect_window.accept = new UITextButton(w, 0, 0, 0, 0, 9, false, false, false, "Accept", accept_connection);
  connect_window.deny = new UITextButton(w, 0, 0, 0, 0, 9, false, false, false, "Deny", deny_connection);
}

// Places the labels and buttons, sizes the window to them and centres it.
void lay_out_connect_window() {
  UILabel* first = connect_window.labels[0];
  UILabel* second = connect_window.labels[1];
  // Stacks the second label 3 pixels under the first, and the buttons 3 under that. Example: label
  // heights 12 and 12 put the second label at y 15 and the buttons at y 30, so the window is 30
  // plus the button height plus 2 pixels high.
  second->reconfigure(0, short(first->height + 3), 0, 0, false, false, 0, application_background(), false, nullptr);
  short button_y = short(second->y + second->height + 3);
  connect_window.accept->set_position(0, button_y);
  if (connect_window.deny != nullptr) connect_window.deny->set_position(short(connect_window.accept->width + 20), button_y);
  // Two pixels of margin on the wider label.
  uint16_t width = uint16_t(std::max(first->width, second->width) + 2);
  uint16_t height = uint16_t(button_y + connect_window.accept->height + 2);
  connect_window.window->set_size(width, height);
  Display* d = AppContext->ui_display;
  int screen = DefaultScreen(d);
  // Centres the window on the user-interface display's default screen.
  connect_window.window->set_origin(short((DisplayWidth(d, screen) - width) / 2),
                                    short((DisplayHeight(d, screen) - height) / 2));
}

// Frees the discarded button objects first, then the live ones; the reset to {} leaves closed
// false and every pointer null.
void delete_connect_window() {
  if (connect_window.window == nullptr) return;
  UIObject::delete_discarded(connect_window.window);
  delete connect_window.accept;
  delete connect_window.deny;
  delete connect_window.labels[0];
  delete connect_window.labels[1];
  delete connect_window.window;
  connect_window = {};
}

// Reuses the window when it still exists; when one is only waiting for deletion, it is deleted
// first and a fresh one is built.
void post_connect_window(const char* login, const char* host, uint32_t address, bool not_verified) {
  if (connect_window.closed) delete_connect_window();
  if (connect_window.window == nullptr) {
    UIWindow* w = new UIWindow(true, false, CONNECT_WINDOW_ID, "ConnectionRequest", false);
    w->set_title("Connection Request");
    connect_window.window = w;
    connect_window.labels[0] = new UILabel(w, 0, nullptr);
    connect_window.labels[1] = new UILabel(w, 0, nullptr);
    make_transient_to_app_main_win(w);
  }
  // After an Accept one button closes the window: the next request needs both.
  if (connect_window.deny == nullptr) make_request_buttons();
  // The peer address is printed highest byte first; the text is cut to 255 characters.
  char text[256];
  snprintf(text, sizeof text, "Connection requested by %s@%s (%u.%u.%u.%u).", login, host, address >> 24,
           address >> 16 & 0xFF, address >> 8 & 0xFF, address & 0xFF);
  set_label(0, text);
  // not_verified is true when the host name in the record did not resolve to the address the
  // request came from.
  set_label(1, not_verified ? "host not verified - accept at your own risk." : "(host name appears to be OK)");
  lay_out_connect_window();
  connect_window.window->redraw();
  connect_window.window->make_visible();
}

// Flushes both displays so the message shows before the blocking transfers that follow it.
void set_connect_window_msg(const char* text) {
  if (connect_window.window == nullptr) return;
  set_label(1, text);
  lay_out_connect_window();
  connect_window.window->redraw();
  XFlush(AppContext->ui_display);
  XFlush(graphics_display());
}

void hide_connect_window() {
  if (connect_window.window != nullptr) connect_window.window->make_invisible();
}

void delete_partner_cursor() {
  delete partner_cursor.cursor;
  delete partner_cursor.window;
  partner_cursor = {};
}

// Places the cursor where the partner's events left the pointer; once per
// batch of messages, and without a round trip to the X server: the requests
// move only the cursor's window, so the pointer's window origins stay known.
void show_partner_cursor() {
  // Only runs after partner events have moved the pointer, and only while the link lasts.
  if (!partner_cursor.moved || !connected()) return;
  partner_cursor.moved = false;
  if (partner_cursor.window == nullptr) {
    UIWindow* w = new UIWindow(true, true, PARTNER_CURSOR_ID, "PartnerCursor", true);
    w->set_size(20, 25);
    w->set_background_color(0x1000000);
    partner_cursor.window = w;
    partner_cursor.cursor = new UIMirroxCursor(w, 0, nullptr);
  }
  UIWindow* w = partner_cursor.window;
  // Serial of the first request below; window_origins_kept_since is told that the requests from
  // here on touch only this window.
  const unsigned long first = NextRequest(w->display);
  w->set_origin(partner_cursor.x, partner_cursor.y);
  w->request_visible();
  w->redraw();
  XFlush(w->display);
  window_origins_kept_since(w->display, first, w->x_window);
}

// ---- Window sizes ---------------------------------------------------------------------

struct window_size {
  uint16_t width, height;
};

// {0, 0} when there is no graphics window or the geometry query fails.
window_size query_graphics_window_size() {
  Window root = None;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  Window graphics = get_graphics_window();
  if (graphics == None || !XGetGeometry(graphics_display(), graphics, &root, &x, &y, &width, &height, &border, &depth))
    return {0, 0};
  return {uint16_t(width), uint16_t(height)};
}

// Only ever shrinks, to the smaller size in each dimension. Example: own 800×600, partner 1024×500
// gives 800×500; a partner size with a zero side changes nothing.
void adjust_graphics_window_size(window_size own, window_size partner) {
  if (partner.width >= own.width && partner.height >= own.height) return;
  if (partner.width == 0 || partner.height == 0 || get_graphics_window() == None) return;
  XResizeWindow(graphics_display(), get_graphics_window(), std::min(own.width, partner.width),
                std::min(own.height, partner.height));
  XFlush(graphics_display());
}

// True on failure, like write_to_socket.
bool send_window_size(int fd, window_size size) {
  uint8_t b[4];
  put_be16(b, size.width);
  put_be16(b + 2, size.height);
  return write_to_socket(fd, b, 4);
}

// Unlike send_window_size, true on success.
bool receive_window_size(int fd, window_size* size) {
  uint8_t b[4];
  if (read_from_socket(fd, b, 4)) return false;
  *size = {uint16_t(b[0] << 8 | b[1]), uint16_t(b[2] << 8 | b[3])};
  return true;
}

// ---- Connection state -----------------------------------------------------------------

void set_status(int32_t status) { put_predef(CONNECTION_STATUS, status); }

// Also drops any partial inbox message, so a later connection starts clean.
void close_connection(int32_t status) {
  delete_partner_cursor();
  socket_close(data_socket);
  data_socket = -1;
  inbox.got = 0;
  inbox.start = 0;
  set_status(status);
}

// Ends what this side sends, then reads what has come, for up to `wait_ms`
// until the peer closes: input left unread would turn the close into a reset,
// which can lose at the peer the last thing sent.
void finish_sending(int fd, int64_t wait_ms) {
  // Reads until the peer closes, a real error occurs, the time runs out or the wait fails; with
  // wait_ms 0 it takes only what is already there.
  socket_shutdown_write(fd);
  uint8_t rest[512];
  const int64_t end = now_ms() + wait_ms;
  for (;;) {
    ssize_t r = socket_receive(fd, rest, sizeof rest);
    if (r > 0) continue;
    if (r == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) break;
    int64_t left = end - now_ms();
    if (left <= 0 || !socket_wait(fd, false, int(left))) break;
  }
  errno = 0;
}

// Closes the request socket; with a status, the requester is told it first.
void drop_request(int status) {
  // A negative status closes without an answer; the send is best effort and its result is ignored.
  if (last_data_socket < 0) return;
  if (status >= 0) {
    uint8_t b[2];
    put_be16(b, uint16_t(status));
    (void)!socket_send(last_data_socket, b, 2);
    finish_sending(last_data_socket, 0);
  }
  socket_close(last_data_socket);
  last_data_socket = -1;
  request.got = 0;
}

void refuse(int status, const char* warning) {
  fputs(warning, stderr);
  drop_request(status);
}

bool request_complete() { return last_data_socket >= 0 && request.got == REQUEST_SIZE; }

// The counts must match before any size is compared, since they define how much of the record
// holds sizes.
void examine_request() {
  const uint8_t* record = request.data + 1;
  uint32_t n_tables = get_be32(record + 200);
  if (n_tables != N_RECORD_TABLES) {
    fprintf(stderr, "Warning - connection rejected - number of tables (remote %lu vs. local %d) does not match.\n",
            static_cast<unsigned long>(n_tables), int(N_RECORD_TABLES));
    // Uses drop_request directly because it prints its own warning with both counts.
    drop_request(S_VERSION_MISMATCH);
    return;
  }
  for (uint32_t t = 0; t < N_RECORD_TABLES; ++t) {
    if (get_be32(record + 204 + 4 * t) != loaded_table_sizes[t]) {
      refuse(S_WRONG_YARL, "Warning - connection rejected - wrong YARL.\n");
      return;
    }
  }
  char host[65], login[65];
  // The fixed 64-byte fields need not end in NUL, so one is added after each.
  memcpy(host, record + 64, 64);
  host[64] = '\0';
  memcpy(login, record + 128, 64);
  login[64] = '\0';
  ipv4_address address = 0;
  // The requester counts as verified only if the name it gives for itself resolves within
  // LOOKUP_MS to the address the request really came from.
  bool verified = host_address(host, int(LOOKUP_MS), &address) && address == request.peer;
  // The requester's resolution, in thousandths, kept for accept_connection to apply.
  connect_window.resolution[0] = float(get_be32(record + 192)) / 1000.0f;
  connect_window.resolution[1] = float(get_be32(record + 196)) / 1000.0f;
  post_connect_window(login, host, get_be32(reinterpret_cast<const uint8_t*>(&request.peer)), !verified);
}

// Takes what has arrived of the request; refuses it at the first fault.
void collect_request() {
  // Takes only what is still missing, so bytes past the record stay in the socket.
  ssize_t r = socket_receive(last_data_socket, request.data + request.got, REQUEST_SIZE - request.got);
  if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  // A zero receive (requester closed) or a real error refuses the request; the warning depends on
  // whether any byte had come.
  if (r <= 0) {
    refuse(S_READ_ERROR, request.got == 0 ? "Warning - connection rejected - I/O error reading protocol version.\n"
                                          : "Warning - connection rejected - I/O error reading id record.\n");
    return;
  }
  request.got += size_t(r);
  if (request.data[0] != PROTOCOL_VERSION) {
    refuse(S_VERSION_MISMATCH, "Warning - connection rejected - protocol version mismatch.\n");
    return;
  }
  if (request.got == REQUEST_SIZE) examine_request();
}

void accept_request() {
  // Only reached when the listener has been checked as readable, so it must exist.
  if (connection_socket < 0) internal_error(911, MODULE);
  ipv4_address peer = 0;
  int fd = accept_socket(connection_socket, &peer);
  // A would-block or interrupted accept is silent; other failures are reported but the listener is
  // kept.
  if (fd < 0) {
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
      fprintf(stderr, "Error - unable to accept connection - %s.\n", socket_error_text(errno));
    errno = 0;
    return;
  }
  take_request(fd, peer);
}

// Zero timeout: only asks whether reading would not block.
bool readable(int fd) {
  return socket_wait(fd, false, 0);
}

// Dispatches the complete messages of the inbox; false when the connection closed.
bool treat_inbox() {
  // Each message is a length byte and that many bytes. Length 0 is the partner's goodbye and 255
  // is refused. Example: 3 bytes starting with 10 need 11, so the loop stops and keeps them.
  size_t at = 0;
  while (at < inbox.got) {
    uint8_t length = inbox.data[at];
    if (length == 0) {
      close_connection(S_PARTNER_DISCONNECTED);
      return false;
    }
    if (length == 255) {
      fputs("Warning - partner message of length 255 - connection closed.\n", stderr);
      close_connection(S_READ_ERROR);
      return false;
    }
    if (inbox.got - at < size_t(1 + length)) break;
    if (!treat_event(inbox.data + at + 1, length)) {
      fputs("Warning - malformed partner message - connection closed.\n", stderr);
      close_connection(S_READ_ERROR);
      return false;
    }
    // Replaying an event can end the link; the rest of the inbox is then discarded.
    if (!connected()) return false;
    at += 1 + size_t(length);
  }
  memmove(inbox.data, inbox.data + at, inbox.got - at);
  inbox.got -= at;
  // 0 when nothing is left. Otherwise the clock restarts after progress or on the first partial
  // message, and is kept while a partial message sees no progress.
  inbox.start = inbox.got == 0 ? 0 : at != 0 || inbox.start == 0 ? now_ms() : inbox.start;
  return true;
}

// Takes at most 512 KB a call; a receive that does not fill the inbox has
// emptied the socket, and the wait loop calls again when more arrives.
void receive_messages() {
  // At most 8 receives of up to 64 KiB, about 512 KB, per call, so one busy partner cannot hold
  // the loop.
  for (int pass = 0; pass < 8 && connected(); ++pass) {
    const size_t room = sizeof inbox.data - inbox.got;
    ssize_t r = socket_receive(data_socket, inbox.data + inbox.got, room);
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      errno = 0;
      break;
    }
    if (r <= 0) {
      close_connection(S_READ_ERROR);
      return;
    }
    inbox.got += size_t(r);
    if (!treat_inbox()) return;
    // A receive short of the free room has emptied the socket.
    if (size_t(r) < room) break;
  }
  show_partner_cursor();
}

// A write fails once the partner has gone; its goodbye may still wait unread.
// Read first, it tells the partner's disconnection from a failed write.
void close_after_failed_write() {
  // Drains what the partner sent before its close, so a goodbye is still seen and closes with
  // S_PARTNER_DISCONNECTED instead of S_WRITE_ERROR.
  while (connected() && inbox.got < sizeof inbox.data) {
    ssize_t r = socket_receive(data_socket, inbox.data + inbox.got, sizeof inbox.data - inbox.got);
    if (r <= 0) break;
    inbox.got += size_t(r);
    if (!treat_inbox()) return;
  }
  errno = 0;
  if (connected()) close_connection(S_WRITE_ERROR);
}

// ---- Partner event messages -------------------------------------------------------------

struct message_reader {
  // `ok` is sticky: after one short read, every later read returns 0 or None, and the caller
  // checks `ok` once at the end.
  const uint8_t* at;
  const uint8_t* end;
  bool ok = true;

  bool has(size_t n) {
    ok = ok && size_t(end - at) >= n;
    return ok;
  }
  uint8_t byte() {
    if (!has(1)) return 0;
    return *at++;
  }
  uint32_t u32() {
    if (!has(4)) return 0;
    uint32_t v = get_be32(at);
    at += 4;
    return v;
  }
  // A NUL-terminated atom name inside the message.
  Atom atom(Display* display) {
    // The name must end with a NUL inside the message; an empty name stands for None.
    const void* nul = ok ? memchr(at, '\0', size_t(end - at)) : nullptr;
    if (nul == nullptr) {
      ok = false;
      return None;
    }
    const char* name = reinterpret_cast<const char*>(at);
    at = static_cast<const uint8_t*>(nul) + 1;
    return name[0] == '\0' ? None : XInternAtom(display, name, False);
  }
};

// data[0] is left for the length byte. A write that does not fit is dropped and marks the message
// unfit for sending.
struct message_writer {
  uint8_t data[512];
  size_t n = 1;  // after the length byte
  bool fits = true;

  void bytes(const void* p, size_t count) {
    if (n + count > sizeof data) {
      fits = false;
      return;
    }
    memcpy(data + n, p, count);
    n += count;
  }
  void byte(uint8_t b) { bytes(&b, 1); }
  void u32(uint32_t v) {
    uint8_t b[4];
    put_be32(b, v);
    bytes(b, 4);
  }
};

}  // namespace

// ---- Interface -----------------------------------------------------------------------------

void preset_connect(uint16_t port) {
  port_number = port;
  // Taken here, before any connection, so both the sent and the compared sizes are those of the
  // binary as loaded.
  for (uint32_t t = 0; t < N_RECORD_TABLES; ++t) loaded_table_sizes[t] = tables[t].length;
  listen_step failed = LISTEN_SOCKET;
  int fd = listen_on_port(port, &failed);
  if (fd < 0) {
    if (failed == LISTEN_SOCKET)
      fprintf(stderr, "Error - unable to create socket - %s.\n", socket_error_text(errno));
    else if (failed == LISTEN_BIND)
      fprintf(stderr, "Error - unable to bind socket to port %d - %s.\n", int(port), socket_error_text(errno));
    else
      fprintf(stderr, "Error - unable to listen to socket - %s.\n", socket_error_text(errno));
    // A listener is required: without one the server halts.
    halt("Socket initialization failed");
    return;
  }
  connection_socket = fd;
}

void cleanup_connect() {
  // Disconnecting first lets the goodbye reach the partner before the sockets and windows go.
  disconnect();
  drop_request(-1);
  socket_close(connection_socket);
  connection_socket = -1;
  delete_connect_window();
  delete_partner_cursor();
  cancel_host_lookup();
}

void take_request(int fd, uint32_t peer) {
  // A new request replaces one still waiting, without an answer.
  if (request_complete()) hide_connect_window();
  drop_request(-1);
  last_data_socket = fd;
  request.got = 0;
  request.start = now_ms();
  request.peer = peer;
}

bool connected() { return data_socket != -1; }

// The socket the wait loop watches: the partner link when connected, else the listener.
int get_socket() { return connected() ? data_socket : connection_socket; }

// Only while a request is still arriving; a complete request waits on the user, not on its socket.
int get_request_socket() { return last_data_socket >= 0 && !request_complete() ? last_data_socket : -1; }

// While connected, incoming requests are neither collected nor accepted here.
void process_connection_data() {
  if (connected()) {
    receive_messages();
    return;
  }
  int waiting = get_request_socket();
  if (waiting >= 0 && readable(waiting)) collect_request();
  if (connection_socket >= 0 && readable(connection_socket)) accept_request();
}

void check_connection_timeouts() {
  int64_t now = now_ms();
  // While a request arrives the wait watches its socket: the listener is asked here.
  if (get_request_socket() >= 0 && readable(connection_socket)) accept_request();
  // Refused without an answer, because the requester never finished its request.
  if (get_request_socket() >= 0 && now - request.start > STALL_MS)
    refuse(-1, "Warning - connection rejected - request incomplete after 10 seconds.\n");
  // A partial partner message with no progress for STALL_MS ends the link.
  if (connected() && inbox.start != 0 && now - inbox.start > STALL_MS) {
    fputs("Warning - partner message incomplete after 10 seconds - connection closed.\n", stderr);
    close_connection(S_READ_ERROR);
  }
  if (connect_window.closed) delete_connect_window();
}

// Message body: window id, event type, the wanted flag, serial, send_event, then the fields listed
// by the type's layout. Events for windows without an id or of types without a layout are not
// sent.
void transmit_event(const XEvent* event, bool ui_object_wants_it) {
  uint32_t window_id = win_to_id(event->xany.window);
  const event_layout* layout = layout_of(event->type);
  if (window_id == 0 || layout == nullptr || !connected()) return;
  message_writer m;
  m.u32(window_id);
  m.byte(uint8_t(event->type));
  m.byte(ui_object_wants_it);
  m.u32(uint32_t(event->xany.serial));
  m.byte(uint8_t(event->xany.send_event));
  for (int i = 0; i < layout->count; ++i) {
    const event_field& f = layout->fields[i];
    switch (f.kind) {
      case FIELD_WINDOW: m.u32(win_to_id(get_window_field(event, f))); break;
      case FIELD_NUMBER: m.u32(get_field(event, f)); break;
      case FIELD_FLAG: m.byte(uint8_t(get_field(event, f))); break;
      case FIELD_ATOM: {
        // An atom goes as its name with the NUL; no name sends a single NUL, which the receiver
        // turns into None.
        char* name = atom_name(event->xany.display, *atom_field(const_cast<XEvent*>(event), f));
        m.bytes(name != nullptr ? name : "", name != nullptr ? strlen(name) + 1 : 1);
        if (name != nullptr) XFree(name);
        break;
      }
      case FIELD_KEY_VECTOR: m.bytes(event->xkeymap.key_vector, 32); break;
      case FIELD_CLIENT_DATA: {
        const XClientMessageEvent& c = event->xclient;
        m.byte(uint8_t(c.format));
        // Mirrors treat_event: format 32 sends each long as 32 bits, format 16 each short as its
        // low byte, and any other format the 20 raw bytes.
        if (c.format == 32)
          for (long l : c.data.l) m.u32(uint32_t(l));
        else if (c.format == 16)
          for (short s : c.data.s) m.byte(uint8_t(s));
        else
          m.bytes(c.data.b, 20);
        break;
      }
    }
  }
  // The length byte must stay at most 254, since the receiver refuses 255 and 0 means goodbye; so
  // m.n, which counts the length byte, may be at most 255.
  if (!m.fits || m.n > 255) {
    fprintf(stderr, "Warning - event %d for window %lx too long. Event not transmitted.\n", event->type,
            static_cast<unsigned long>(event->xany.window));
    return;
  }
  m.data[0] = uint8_t(m.n - 1);
  // Whether the partner left or the write failed is settled by close_after_failed_write.
  if (write_to_socket(data_socket, m.data, m.n)) close_after_failed_write();
}

bool treat_event(const uint8_t* message, size_t length) {
  message_reader in{message, message + length};
  uint32_t window_id = in.u32();
  int type = in.byte();
  uint8_t flag = in.byte();
  const event_layout* layout = layout_of(type);
  // The flag is the sender's ui_object_wants_it and must be exactly 0 or 1.
  if (!in.ok || layout == nullptr || flag > 1) return false;
  // Only the two graphics ids belong to the graphics display; every other id, the toolkit windows
  // included, is on the user-interface display.
  Display* display = window_id == ID_GRAPHICS_ROOT || window_id == ID_GRAPHICS_WINDOW ? graphics_display()
                                                                                       : AppContext->ui_display;
  XEvent event{};
  event.type = type;
  event.xany.display = display;
  event.xany.window = id_to_win(window_id);
  event.xany.serial = in.u32();
  event.xany.send_event = in.byte();
  for (int i = 0; in.ok && i < layout->count; ++i) {
    const event_field& f = layout->fields[i];
    switch (f.kind) {
      case FIELD_WINDOW: *window_field(&event, f) = id_to_win(in.u32()); break;
      case FIELD_NUMBER: set_field(&event, f, in.u32()); break;
      case FIELD_FLAG: set_field(&event, f, in.byte()); break;
      case FIELD_ATOM: *atom_field(&event, f) = in.atom(display); break;
      case FIELD_KEY_VECTOR:
        if (in.has(32)) memcpy(event.xkeymap.key_vector, in.at, 32), in.at += 32;
        break;
      case FIELD_CLIENT_DATA: {
        XClientMessageEvent& c = event.xclient;
        c.format = in.byte();
        if (c.format == 32) {
          for (long& l : c.data.l) l = int32_t(in.u32());
        } else if (c.format == 16) {
          for (short& s : c.data.s) s = int8_t(in.byte());
        } else if (in.has(20)) {
          memcpy(c.data.b, in.at, 20);
          in.at += 20;
        }
        break;
      }
    }
  }
  // The fields must use up the message exactly, and window id 0 is refused; any mismatch closes
  // the link in treat_inbox.
  if (!in.ok || in.at != in.end || window_id == 0) return false;
  // A window this side does not have: the event has nowhere to go.
  if (event.xany.window == None) return true;
  // Pointer positions before and after the replay show whether the partner's event moved the
  // pointer.
  short x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  get_cursor_position(&x0, &y0);
  bool wanted = false;
  process_one_event(&event, false, flag != 0, &wanted);
  get_cursor_position(&x1, &y1);
  if (x1 != x0 || y1 != y0) partner_cursor.moved = true, partner_cursor.x = x1, partner_cursor.y = y1;
  return true;
}

// ---- The connecting side ------------------------------------------------------------------

// Connects within CONNECT_MS; a status, or 0 with the socket in *fd.
static int32_t open_connection(ipv4_address address, int* fd) {
  *fd = connect_socket(address, port_number, int(CONNECT_MS));
  int number = *fd >= 0 ? 0 : error_number(errno);
  errno = 0;
  if (number == 0) return 0;
  if (number == E_TIMED_OUT) return S_TIMED_OUT;
  if (number == E_REFUSED) return S_REFUSED;
  // Timeout and refusal get their own statuses; other failures map to S_SOCKET_FAILED or pass
  // through their error number.
  return number == E_OTHER ? S_SOCKET_FAILED : number;
}

// Zero-fills first, so strncpy's cut names and unused bytes are zero. The layout is the one given
// at ID_RECORD_SIZE.
static void fill_id_record(uint8_t* record, const char* host) {
  memset(record, 0, ID_RECORD_SIZE);
  strncpy(reinterpret_cast<char*>(record), host, 64);
  host_name(reinterpret_cast<char*>(record + 64), 64);
  strncpy(reinterpret_cast<char*>(record + 128), login_name(), 64);
  errno = 0;
  float x = 0, y = 0;
  get_screen_resolution(&x, &y);
  // Rounds to thousandths and sets that rounded value locally too, so both sides use the same
  // resolution. Example: 0.2646 becomes 265, then 0.265.
  uint32_t rx = uint32_t(std::lround(x * 1000.0f)), ry = uint32_t(std::lround(y * 1000.0f));
  set_screen_resolution(float(rx) / 1000.0f, float(ry) / 1000.0f);
  put_be32(record + 192, rx);
  put_be32(record + 196, ry);
  put_be32(record + 200, N_RECORD_TABLES);
  for (uint32_t t = 0; t < N_RECORD_TABLES; ++t) put_be32(record + 204 + 4 * t, loaded_table_sizes[t]);
}

// The exchange after the connection is made; the final status.
static int32_t handshake(int fd, const char* host) {
  uint8_t request_bytes[REQUEST_SIZE];
  request_bytes[0] = PROTOCOL_VERSION;
  fill_id_record(request_bytes + 1, host);
  if (write_to_socket(fd, request_bytes, sizeof request_bytes)) return S_WRITE_ERROR;
  uint8_t answer[2];
  // A timeout here means the partner's user did not decide in time.
  if (read_from_socket(fd, answer, 2, DECISION_MS))
    return last_transfer_error == E_TIMED_OUT ? S_TIMED_OUT : S_READ_ERROR;
  int32_t status = answer[0] << 8 | answer[1];
  if (status != S_CONNECTED) return status;
  window_size own = query_graphics_window_size(), partner{};
  if (!receive_window_size(fd, &partner)) return S_READ_ERROR;
  if (send_window_size(fd, own)) return S_WRITE_ERROR;
  adjust_graphics_window_size(own, partner);
  table code;
  table_create(&code, 1, 512);
  // The code sent is the compiled form of the globals, which the acceptor checks with
  // partner_code_acceptable before running it.
  compile_resources(globals(), globals() + tables[T_GLOBALS].length, 0, &code);
  uint8_t length[4];
  put_be32(length, code.length);
  // Short-circuit: the code is not sent when its length failed to go.
  bool failed = write_to_socket(fd, length, 4) || write_to_socket(fd, code.items, code.length);
  table_delete(&code);
  return failed ? S_WRITE_ERROR : S_CONNECTED;
}

void connect_to_host(const char* host, const char* display_host) {
  if (port_number == 0) return set_status(S_NO_PORT);
  if (connected()) internal_error(638, MODULE);
  set_status(S_CONNECTING);
  // A non-empty display_host is the address to connect to; `host` only fills the record's first
  // field.
  const char* name = display_host != nullptr && display_host[0] != '\0' ? display_host : host;
  ipv4_address address = 0, own = 0;
  if (name == nullptr || !host_address(name, int(CONNECT_MS), &address)) return set_status(S_UNKNOWN_HOST);
  char own_name[256] = "";
  host_name(own_name, sizeof own_name);
  // Refuses to connect to this machine, known by its host name or by localhost.
  if ((host_address(own_name, int(LOOKUP_MS), &own) && own == address) ||
      (host_address("localhost", int(LOOKUP_MS), &own) && own == address))
    return set_status(S_SELF);
  int fd = -1;
  int32_t status = open_connection(address, &fd);
  if (status != 0) return set_status(status);
  status = handshake(fd, host != nullptr ? host : "");
  if (status != S_CONNECTED) {
    // A failed handshake closes the socket here; data_socket is set only on success.
    socket_close(fd);
    return set_status(status);
  }
  data_socket = fd;
  set_status(S_CONNECTED);
}

void disconnect() {
  if (!connected()) return;
  uint8_t zero = 0;
  // The zero byte is the goodbye treat_inbox looks for; after it, up to GOODBYE_MS is given for
  // the partner to close.
  if (!write_to_socket(data_socket, &zero, 1)) finish_sending(data_socket, GOODBYE_MS);
  close_connection(S_DISCONNECTED);
}

// ---- The accepting side's buttons -----------------------------------------------------------

void deny_connection(long id) {
  // Sends S_DENIED itself, so drop_request is told to add no answer.
  if (last_data_socket >= 0) (void)write_u16(last_data_socket, S_DENIED);
  hide_connect_window();
  // A nonzero id is the pressed button, passed as a long; it is released.
  if (id != 0) reinterpret_cast<UIButton*>(id)->set_in(false);
  drop_request(-1);
}

// Receives the partner's configuration code and runs it; false after a failure.
static bool receive_configuration() {
  set_connect_window_msg("Receiving GUI configuration. Please wait.");
  window_size partner{};
  // The window size and the code come in the order handshake sends them.
  if (!receive_window_size(data_socket, &partner)) {
    set_connect_window_msg("Unable to receive graphics window size - I/O error.");
    close_connection(S_READ_ERROR);
    return false;
  }
  adjust_graphics_window_size(query_graphics_window_size(), partner);
  uint8_t length_bytes[4];
  if (read_from_socket(data_socket, length_bytes, 4)) {
    set_connect_window_msg("Unable to receive GUI configuration - I/O error.");
    close_connection(S_READ_ERROR);
    return false;
  }
  uint32_t length = get_be32(length_bytes);
  // A zero length means there is nothing to run; the link stays up.
  if (length == 0) return true;
  if (length > MAX_CODE) {
    set_connect_window_msg("Unable to receive GUI configuration - bad code.");
    close_connection(S_READ_ERROR);
    return false;
  }
  // Allocated only after the length passed the MAX_CODE check.
  uint8_t* code = static_cast<uint8_t*>(CheckedMalloc(length));
  bool failed = read_from_socket(data_socket, code, length);
  // Code runs only after the check has passed.
  if (failed || !partner_code_acceptable(code, length)) {
    CheckedFree(code);
    set_connect_window_msg(failed ? "Unable to receive GUI configuration - I/O error."
                                  : "Unable to receive GUI configuration - bad code.");
    close_connection(S_READ_ERROR);
    return false;
  }
  set_connect_window_msg("Configuring GUI. Please wait.");
  interpret_code(&globals()[1], code, false);
  CheckedFree(code);
  // Accepting is done: the window closes as close_connect_window would from its button.
  close_connect_window(0);
  return true;
}

void accept_connection(long id) {
  if (id != 0) reinterpret_cast<UIButton*>(id)->set_in(false);
  // With no complete request there is nothing to accept; the window just hides.
  if (!request_complete()) {
    hide_connect_window();
    return;
  }
  // The request socket becomes the link, and the request slot is freed.
  data_socket = last_data_socket;
  last_data_socket = -1;
  request.got = 0;
  set_status(S_CONNECTED);
  // The requester's resolution is taken for this screen.
  if (set_screen_resolution(connect_window.resolution[0], connect_window.resolution[1])) set_repaint(false);
  // The pressed button goes once its callback has returned.
  UIObject::discard(connect_window.deny);
  connect_window.deny = nullptr;
  UIObject::discard(connect_window.accept);
  // The new Accept button only closes the window; post_connect_window sees deny null and rebuilds
  // both buttons for the next request.
  connect_window.accept = new UITextButton(connect_window.window, 0, 0, 0, 0, 9, false, false, false, "Accept",
                                           close_connect_window);
  set_connect_window_msg("Transmitting ACCEPT command. Please wait.");
  if (write_u16(data_socket, S_CONNECTED)) {
    set_connect_window_msg("Unable to transmit ACCEPT command - I/O error.");
    close_connection(S_WRITE_ERROR);
    return;
  }
  if (send_window_size(data_socket, query_graphics_window_size())) {
    set_connect_window_msg("Unable to transmit graphics window size - I/O error.");
    close_connection(S_WRITE_ERROR);
    return;
  }
  receive_configuration();
}

void close_connect_window(long) {
  if (connect_window.window == nullptr) return;
  hide_connect_window();
  connect_window.closed = true;  // deleted on the next idle pass, outside the button's callback
}

// ---- Received configuration code ---------------------------------------------------------

namespace {

enum stacked : uint8_t { NUMBER, STRING };

// A reference of received code: a global, or a local of the window named by
// the last CONTEXT; null when out of range or of another selector.
ident_info* code_reference(const uint8_t* code, size_t length, size_t* at, const ident_info* window) {
  if (*at >= length) return nullptr;
  uint8_t first = code[*at];
  uint32_t selector, index;
  if (first & 0x20) {
    selector = first >> 6;
    index = first & 0x1F;
    *at += 1;
  } else {
    if (*at + 2 > length) return nullptr;
    uint32_t word = uint32_t(first) << 8 | code[*at + 1];
    selector = word >> 14;
    index = word & 0x1FFF;
    *at += 2;
  }
  if (selector == 0) return index < tables[T_GLOBALS].length ? &globals()[index] : nullptr;
  // Selector 2 needs a window from CONTEXT and an index below that window's word6; the local sits
  // at window->count + index.
  if (selector != 2 || window == nullptr || index >= window->word6) return nullptr;
  uint64_t local = uint64_t(window->count) + index;
  if (local >= tables[T_WINDOW_LOCALS].length) return nullptr;
  return &tables[T_WINDOW_LOCALS].as<ident_info>()[local];
}

// Only variables marked as resources may be assigned. An array must hold real through string
// elements, a scalar be of kind K_STRING or below.
bool resource_variable(const ident_info* id, bool array) {
  if (id == nullptr || !(id->word8 & IDENT_RESOURCE)) return false;
  if (array) return id->kind >= K_ARRAY + K_REAL && id->kind <= K_ARRAY + K_STRING;
  return id->kind <= K_STRING;
}

// The low three bits of the kind give the element kind, so this serves arrays and scalars alike.
stacked kind_pushed(const ident_info* id) { return (id->kind & 7) == K_STRING ? STRING : NUMBER; }

}  // namespace

// A typed-stack walk over a small set of operations: pushes, string concatenation, assignments to
// resource variables, a few window attributes and window context switches. Any other operation
// fails it. The code must end with RELEASE as its very last byte and an empty stack.
bool partner_code_acceptable(const uint8_t* code, size_t length) {
  constexpr uint8_t ASSIGN_ARRAY = 9, ASSIGN_SCALAR = 22, CONCATENATE = 43, PUSH_BYTE = 72, PUSH_LONG = 73,
                    PUSH_0_STRING = 74, PUSH_16_STRING = 87, PUSH_8_STRING = 88, PUSH_SHORT = 100, RELEASE = 107,
                    CONTEXT = 158, SET_WIN_ATTR = 196, CONSTANT_0 = 222;
  std::vector<stacked> stack;
  const ident_info* window = nullptr;
  size_t at = 0;
  auto operand = [&](size_t n) {
    // `at` never exceeds `length`, so the subtraction cannot wrap.
    if (length - at < n) return false;
    at += n;
    return true;
  };
  while (at < length) {
    uint8_t op = code[at++];
    // Opcodes from CONSTANT_0 up push a number and take no operand.
    if (op >= CONSTANT_0) {
      stack.push_back(NUMBER);
      continue;
    }
    switch (op) {
      case PUSH_BYTE:
      case PUSH_SHORT:
      case PUSH_LONG:
        if (!operand(op == PUSH_BYTE ? 1 : op == PUSH_SHORT ? 2 : 4)) return false;
        stack.push_back(NUMBER);
        break;
      case PUSH_0_STRING: stack.push_back(STRING); break;
      case PUSH_8_STRING:
        // The 1-byte length just read says how many bytes to skip. Example: 88 03 'a' 'b' 'c'
        // pushes one string.
        if (!operand(1) || !operand(code[at - 1])) return false;
        stack.push_back(STRING);
        break;
      case PUSH_16_STRING:
        // Same with a big-endian 16-bit length.
        if (!operand(2) || !operand(size_t(code[at - 2]) << 8 | code[at - 1])) return false;
        stack.push_back(STRING);
        break;
      case CONCATENATE:
        // Two strings become one.
        if (stack.size() < 2 || stack.back() != STRING || stack[stack.size() - 2] != STRING) return false;
        stack.pop_back();
        break;
      case SET_WIN_ATTR: {
        ident_info* target = code_reference(code, length, &at, window);
        if (target == nullptr || !is_window_kind(target->kind) || at >= length) return false;
        uint8_t attribute = code[at++];
        if (attribute != 89 && attribute != 90 && attribute != 61 && attribute != 62) return false;
        // Takes exactly one number and leaves the stack empty.
        if (stack.size() != 1 || stack[0] != NUMBER) return false;
        stack.clear();
        break;
      }
      case CONTEXT: {
        ident_info* target = code_reference(code, length, &at, nullptr);
        // Resolved as a global only, since no window is passed in. It must be a window that is not
        // predefined, with nothing pending on the stack.
        if (target == nullptr || !is_window_kind(target->kind) || target - globals() < long(N_PREDEFINED) ||
            !stack.empty())
          return false;
        window = target;
        break;
      }
      case ASSIGN_SCALAR: {
        ident_info* target = code_reference(code, length, &at, window);
        // Exactly one value, of the variable's own kind.
        if (!resource_variable(target, false) || stack.size() != 1 || stack[0] != kind_pushed(target)) return false;
        stack.clear();
        break;
      }
      case ASSIGN_ARRAY: {
        ident_info* target = code_reference(code, length, &at, window);
        if (!resource_variable(target, true)) return false;
        // Any number of values, none included, each of the array's element kind.
        for (stacked s : stack)
          if (s != kind_pushed(target)) return false;
        stack.clear();
        break;
      }
      case RELEASE: return at == length && stack.empty();
      default: return false;
    }
  }
  // Code that ends without RELEASE is refused.
  return false;
}
