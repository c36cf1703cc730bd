/*
 * Parses the escape-command byte stream that application processes send and turns it into drawing,
 * view and value calls. The main loop takes bytes from a buffer that `refill` fills. ESC leads a
 * command looked up in the command table; unknown pairs are reported and their parameters skipped
 * by signature. GS starts a vector run, FS a marker run, and any other byte collects as dialog
 * text that is later reported as unrecognized. Parameters come through the assemble_ functions,
 * which refill mid-parameter; when a process ends inside a command, abandon_command frees the
 * blocks in `held` and longjmps to the main loop. The encode_ functions build the byte form of
 * reports.
 */
#include "link/tek_parser.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/checked_mm.h"
#include "link/address_runs.h"
#include "link/scene_commands.h"
#include "link/si.h"
#include "runtime/application_values.h"
#include "runtime/predefined.h"
#include "runtime/qob.h"
#include "runtime/window_record.h"
#include "scene/display_options.h"
#include "scene/segment_store.h"
#include "scene/store_blocks.h"
#include "view/view_navigation.h"
#include "view/views.h"

namespace {

// Control bytes of the stream: ESC leads a command, GS starts a vector run, FS a marker run, US
// ends a run, BEL inside a vector run makes the next point draw instead of move, and FF right
// after ESC turns the geometry update mode off.
constexpr unsigned char ESC = 27, FS = 28, GS = 29, RS = 30, US = 31, BEL = 7, FF = 12;

// The single input buffer: every reader advances `pos`; only a refill moves `end`, and after a
// refill `pos` is back at `start`.
buf_ptrs hi;
// Dialog text is written from `hi.start` over bytes already consumed, so start..text_in is the
// text still to report; text_in never passes hi.pos while text is appended.
unsigned char* text_in;  // end of the dialog text kept at the buffer start
// Used by the error and unknown-command messages and by the run loops; ch2 is 0 while a command
// has only one letter.
unsigned char ch1, ch2;  // letters of the command being parsed

// Set by UX: 0 reads points as 12-bit addresses, 1 as integer pairs, 2 as integer triples; in
// runs, modes 1 and 2 send differences that are summed.
int coor_mode;
// Byte count of encode_intc, 2..6 through UX.
unsigned long intc_report_size = 6;
// Set by TM, never to 0 or 2: 3 makes TG read hue, lightness and saturation, 1 components 0..100,
// any other value components 0..255.
int color_mode = 3;

// The parts of the 12-bit address; each stays until the stream sends it again.
address_parts kept_address;
// Passed to decode_grid_points and decode_run_points; preset_tek_parser sets it.
address_decoder decoder = address_decoder::plain;  // of the address runs

// Copy of the 100 colour-map entries TG may set (index 0..99), as red, green, blue in 0..1.
float local_map[100][3];

// The viewport of RV, corners ordered.
long v_min_x, v_min_y, v_max_x, v_max_y;

// The viewing parameters of UV, each kept until the command sends it again.
struct {
  vector_type reference_point;
  // UV's front distance must be at least this value, the z of the reference point as sent.
  long reference_z_sent;  // in thousandths: the lowest front distance
  vector_type plane_normal;
  vector_type up_vector;
  float window[2];
  // Kept from UV only when it sends a non-zero value; change_view_data gets true for perspective
  // when it is 2.
  long projection_type;  // 2 is perspective
  // Defaults of preset_view_commands are 0 and 8190, so the back stays beyond the front until UV
  // changes them.
  long front_sent, back_sent;  // in thousandths
} uv;

// Puts the viewport and every UV parameter back to its default: the whole 0..4095 by 0..3276 grid,
// a normal along z, an up vector along y.
void preset_view_commands() {
  v_min_x = v_min_y = 0;
  v_max_x = 4095, v_max_y = 3276;
  uv.reference_point = {0, 0, 0};
  uv.reference_z_sent = 0;
  uv.plane_normal = {0, 0, 1};
  uv.up_vector = {0, 1, 0};
  uv.window[0] = uv.window[1] = 0.001f;
  uv.projection_type = 1;
  uv.front_sent = 0;
  uv.back_sent = 8190;
}

// Replaced by set_tek_input_source; a null source restores refill_host_input.
tek_refill_function refill = refill_host_input;

// The palette of the segment store exists once the store is initialised.
void palette_entry(int index, float red, float green, float blue) {
  // Calls before the store exists are dropped; local_map still records the entry through
  // set_map_entry.
  if (color_palette_exists()) set_colormap_entry(unsigned(index), red, green, blue);
}
// The segment store's own functions by default; set_tek_drawing_services swaps the table and picks
// line_sink to match.
tek_drawing_services drawing = {move_beam, insert_line, insert_marker, palette_entry};

// Return point of a command abandoned because its process ended; set while
// the main loop runs.
jmp_buf top_level;
// False until the main loop has called setjmp, and again after cleanup; abandon_command halts
// instead of jumping while it is false.
bool top_level_set;

// Heap blocks a command holds until it hands them on; freed when the command
// is abandoned. A string array lists `strings` pointers that may be set.
struct command_block {
  // Null when the slot is free.
  void* block;
  // When set, the block is an array of `value` whose `s` strings are freed before the block.
  bool strings;
  // Number of entries of a string array that release_held visits.
  unsigned long count;
};
// Slot 0 holds a string parameter or a value array, slot 1 the string being read into an AS array;
// other files use slots through hold_command_block.
command_block held[HELD_BLOCKS];

// Overwrites the slot, so a block already there is no longer tracked.
void hold(int slot, void* block, bool strings = false, unsigned long count = 0) {
  held[slot] = command_block{block, strings, count};
}

// Frees each held block, and first the set strings of a string array, then leaves every slot
// empty; called when a command is abandoned and at cleanup.
void release_held() {
  for (command_block& h : held) {
    if (h.block != nullptr && h.strings) {
      value* slots = static_cast<value*>(h.block);
      for (unsigned long i = 0; i < h.count; ++i)
        if (slots[i].s != nullptr) CheckedFree(slots[i].s);
    }
    if (h.block != nullptr) give_store_block(h.block);
    h = command_block{nullptr, false, 0};
  }
}

// Shows an application error to the user.
void show_user(const char* message) { display_internal_info(message, true); }

// Writes raw bytes to descriptor 2, repeating for partial writes, so dialog text containing NUL
// bytes is shown whole; gives up on an error or a zero-byte write.
void write_stderr(const void* bytes, size_t length) {
  const char* p = static_cast<const char*>(bytes);
  while (length > 0) {
    ssize_t n = write(2, p, length);
    if (n <= 0) return;
    p += n;
    length -= size_t(n);
  }
}

// Does nothing when no text is kept; otherwise shows a header on stderr and to the user, then the
// kept bytes, and empties the text.
void report_dialog_text() {
  if (text_in == hi.start) return;
  // Flushes stdout first so earlier output stays ahead of the report.
  fflush(stdout);
  fputs("\nApplication error - unrecognized command text:\n----\n", stderr);
  fflush(stderr);
  show_user("Application error - unrecognized command text");
  write_stderr(hi.start, size_t(text_in - hi.start));
  fputs("\n----\n", stderr);
  text_in = hi.start;
}

// Dialog text overwrites consumed bytes only; when it would reach the read
// position (text after a refill) what is kept is reported first.
void append_text(unsigned char c) {
  // After a refill pos equals start, so the first text byte reports whatever was kept before
  // overwriting begins; for example with two bytes kept and a refill, the third byte reports those
  // two and starts anew at start.
  if (text_in >= hi.pos) report_dialog_text();
  *text_in++ = c;
}

// Empties the buffer and the dialog text so the main loop starts at the next refill, frees every
// held block, and resumes the main loop after setjmp; outside the main loop the program halts.
[[noreturn]] void abandon_command() {
  release_held();
  text_in = hi.start;
  hi.end = hi.pos = hi.start;
  if (top_level_set) longjmp(top_level, 1);
  errno = 0;  // the application is at fault, not a system call
  halt("Fatal application error");
  exit(1);
}

// May refill, and a refill that returns null abandons the command through longjmp instead of
// returning.
inline unsigned char peek_byte() {
  if (hi.pos >= hi.end) flush_dialog_text_and_refill();
  return *hi.pos;
}

// Same refill behaviour as peek_byte; the byte is consumed.
inline unsigned char next_byte() {
  unsigned char c = peek_byte();
  ++hi.pos;
  return c;
}

}  // namespace

// Reports kept dialog text first because the refill overwrites the buffer from its start; a null
// return from the refill abandons the command, otherwise the read position goes to the new bytes.
unsigned char* flush_dialog_text_and_refill() {
  report_dialog_text();
  unsigned char* p = refill(&hi);
  renew_line_notices();  // the wait may have repainted
  // Null means the process ended inside a command; the partial command cannot go on.
  if (p == nullptr) abandon_command();
  hi.pos = p;
  return p;
}

// Dumps the buffer one byte per line, '>' marking the read position, with its hex value taken
// through signed char and the printable character or <EC> for ESC, then names the command and
// halts.
void fatal_application_error(const char* message) {
  fflush(stdout);
  fputs("\nInput buffer contents:\n", stderr);
  for (unsigned char* p = hi.start; p < hi.end; ++p) {
    int c = static_cast<signed char>(*p);
    fprintf(stderr, "%c %x ", p == hi.pos ? '>' : ' ', unsigned(c));
    if (*p >= 33 && *p <= 126)
      fputc(*p, stderr);
    else if (*p == ESC)
      fputs("<EC>", stderr);
    fputc('\n', stderr);
  }
  fputs("\nFatal application error", stderr);
  // Printable letters are shown as the command's name, others as hex.
  if (ch1 >= 32 && ch1 <= 126 && ch2 >= 32 && ch2 <= 126)
    fprintf(stderr, " in <EC>%c%c command - %s.\n", ch1, ch2, message);
  else
    fprintf(stderr, ", ch1=0x%x, ch2=0x%x - %s.\n", ch1, ch2, message);
  errno = 0;  // the application is at fault, not a system call
  halt("Fatal application error");
  exit(1);
}

// The message is cut to fit its 200-byte array.
void not_supported(const char* what) {
  char message[200];
  snprintf(message, sizeof message, "%s not supported", what);
  fatal_application_error(message);
}

// ---------------------------------------------------------------- parameters

static bool is_abort(unsigned char c) { return c == ESC || c == FS || c == GS || c == US; }

// An integer is zero or more high bytes (64 and above), each adding 6 bits, then one low byte
// whose 4 bits end the value and whose 0x10 bit set means positive. Filler bytes are skipped.
// Example: 'A' (0x41) then '5' (0x35) gives (1 << 4) | 5 = 21, and 0x10 is set, so +21; '%' (0x25)
// instead gives -21.
long assemble_integer_parameter() {
  unsigned long hi_bits = 0;
  int n_hi = 0;
  for (;;) {
    unsigned char c = peek_byte();
    if (is_filler_byte(c)) {
      ++hi.pos;
      continue;
    }
    if (is_abort(c)) fatal_application_error("integer parameter aborted");
    if (c >= 64) {
      hi_bits = (hi_bits << 6) | (c & 0x3F);
      // At most five high bytes, and no more than 27 high bits, so the value fits 31 bits with the
      // low 4.
      if (++n_hi > 5 || hi_bits > 0x7FFFFFF)
        fatal_application_error("integer parameter out of 32-bit range");
      ++hi.pos;
      continue;
    }
    ++hi.pos;
    long v = long((hi_bits << 4) | (c & 0x0F));
    return (c & 0x10) ? v : -v;
  }
}

// Lets scan_buffered_integers decode what it can from the bytes already buffered, then reads the
// next integer the slow way, which may refill, and repeats until n are read.
void assemble_integer_parameters(long* out, unsigned long n) {
  for (unsigned long i = 0; i < n;) {
    unsigned long whole;
    hi.pos = const_cast<unsigned char*>(scan_buffered_integers(hi.pos, hi.end, out + i, n - i, &whole));
    i += whole;
    if (i < n) out[i++] = assemble_integer_parameter();
  }
}

// Lets other readers scan the buffered bytes directly and then move the read position with
// set_read_position.
void buffered_bytes(const unsigned char** pos, const unsigned char** end) { *pos = hi.pos, *end = hi.end; }

void set_read_position(const unsigned char* p) { hi.pos = const_cast<unsigned char*>(p); }

// A real is two integers, a mantissa and a power of two: mantissa 3 with exponent -1 gives 1.5.
// Exponents are brought within ±30 in steps of 2^30 before ldexp; 70 becomes 10 after two steps.
float assemble_real_parameter() {
  long mantissa = assemble_integer_parameter();
  long exponent = assemble_integer_parameter();
  if (mantissa == 0) return 0.0f;
  // Beyond these exponents every 31-bit mantissa over- or underflows a float.
  if (exponent > 160) fatal_application_error("real parameter out of single-precision range");
  // Small enough to underflow for any mantissa, so zero is returned without scaling.
  if (exponent < -200) return 0.0f;
  float v = float(mantissa);
  const float up = 1073741824.0f, down = 1.0f / 1073741824.0f;
  while (exponent > 30) {
    v *= up;
    exponent -= 30;
  }
  while (exponent < -30) {
    v *= down;
    exponent += 30;
  }
  v = std::ldexp(v, int(exponent));
  if (!std::isfinite(v)) fatal_application_error("real parameter out of single-precision range");
  return v;
}

// An address is an optional high-y byte (32..63), an optional group of low-y byte (96..127),
// preceded by an extra byte when two such bytes follow, and high-x byte (32..63), then a required
// low-x byte (64..127). Parts not sent keep their earlier value in kept_address. Example: 0x21,
// 0x62, 0x43 with the other parts 0 give hiy 128, loy 8, x = 3 << 2 = 12, y = 136.
void assemble_xy12_parameter(unsigned* x, unsigned* y) {
  unsigned char c = next_byte();
  if (c >= 32 && c <= 63) {
    kept_address.hiy = (c & 0x1Fu) << 7;
    c = next_byte();
  }
  if (c >= 96 && c <= 127) {
    unsigned char after = next_byte();
    if (after >= 96 && after <= 127) {
      kept_address.extrax = c & 3u;
      kept_address.extray = (c & 0x1Fu) >> 2;
      c = after;
      after = next_byte();
    }
    kept_address.loy = (c & 0x1Fu) << 2;
    c = after;
    if (c >= 32 && c <= 63) {
      kept_address.hix = (c & 0x1Fu) << 7;
      c = next_byte();
    }
  }
  if (c < 64 || c > 127) {
    // Steps back so the buffer dump marks the byte that did not end the address.
    --hi.pos;
    fatal_application_error("xy12 parameter aborted");
  }
  *x = ((c & 0x1Fu) << 2) | kept_address.hix | kept_address.extrax;
  *y = kept_address.hiy | kept_address.loy | kept_address.extray;
}

// Mode 0 reads a 12-bit address with z 0, mode 1 two integers with z 0, mode 2 three integers.
void assemble_xyz_parameter(long* x, long* y, long* z) {
  if (coor_mode == 0) {
    unsigned ux, uy;
    assemble_xy12_parameter(&ux, &uy);
    *x = ux;
    *y = uy;
    *z = 0;
    return;
  }
  *x = assemble_integer_parameter();
  *y = assemble_integer_parameter();
  *z = coor_mode == 2 ? assemble_integer_parameter() : 0;
}

void assemble_xy_parameter(long* x, long* y) {
  if (coor_mode == 0) {
    unsigned ux, uy;
    assemble_xy12_parameter(&ux, &uy);
    *x = ux;
    *y = uy;
    return;
  }
  *x = assemble_integer_parameter();
  *y = assemble_integer_parameter();
}

// Reads an integer and halts with a message when it lies outside min..max.
long range_integer_parameter(long min, long max) {
  long v = assemble_integer_parameter();
  if (v < min || v > max) {
    char message[160];
    snprintf(message, sizeof message, "integer parameter %ld out of range (%ld - %ld)", v, min, max);
    fatal_application_error(message);
  }
  return v;
}

float range_real_parameter(float min, float max) {
  float v = assemble_real_parameter();
  if (v < min || v > max) {
    char message[200];
    snprintf(message, sizeof message, "real parameter %f out of range (%f - %f)", double(v),
             double(min), double(max));
    fatal_application_error(message);
  }
  return v;
}

// The count is of characters kept: bytes up to 26 and RS are dropped without counting. The text
// sits in slot 0 while it is read so an abandoned command frees it; a count of 0 gives null, and
// an all-blank text halts.
char* assemble_string_parameter() {
  long length = range_integer_parameter(0, 100000);
  if (length == 0) return nullptr;
  char* text = static_cast<char*>(CheckedMalloc(size_t(length) + 1));
  hold(0, text);
  long n = 0;
  bool blank = true;
  while (n < length) {
    unsigned char c = peek_byte();
    if (is_abort(c)) fatal_application_error("string parameter aborted");
    ++hi.pos;
    if (c <= 26 || c == RS) continue;
    if (c != ' ') blank = false;
    text[n++] = char(c);
  }
  text[n] = 0;
  // Taken off the hold before return, so the caller owns the text from here.
  held[0].block = nullptr;
  if (blank) {
    CheckedFree(text);
    fatal_application_error("string parameter only contains blanks");
  }
  return text;
}

// ---------------------------------------------------------------- runs

namespace {

// Summed coordinates of modes 1 and 2; a sum this far out is refused before
// it could overflow.
constexpr long long SUM_LIMIT = 1LL << 62;

// In modes 1 and 2 the point is the running sum of differences, so in mode 1 two points (1000, 0)
// read as x 1.0 then 2.0; a 12-bit address is absolute. Coordinates are in thousandths.
void read_run_point(long long sums[3], float* x, float* y, float* z) {
  long px, py, pz;
  assemble_xyz_parameter(&px, &py, &pz);
  if (coor_mode != 0) {
    sums[0] += px;
    sums[1] += py;
    sums[2] += pz;
    for (int i = 0; i < 3; ++i)
      if (sums[i] > SUM_LIMIT || sums[i] < -SUM_LIMIT)
        fatal_application_error("coordinate out of range");
    *x = float(sums[0]) * 0.001f;
    *y = float(sums[1]) * 0.001f;
    *z = float(sums[2]) * 0.001f;
  } else {
    *x = float(px) * 0.001f;
    *y = float(py) * 0.001f;
    *z = float(pz) * 0.001f;
  }
}

// A run point as read_run_point reads it; the sums and the kept address
// parts change only when the point was whole.
inline bool scan_run_point(long long sums[3], float out[3]) {
  // Works on a copy of the address parts and on a local read position, so a point cut by the
  // buffer's end changes nothing and returns false for read_run_point to finish with refills.
  const unsigned char* p = hi.pos;
  if (coor_mode == 0) {
    address_parts a = kept_address;
    unsigned x, y;
    p = scan_xy12(p, hi.end, &a, &x, &y);
    if (p == nullptr) return false;
    kept_address = a;
    out[0] = float(long(x)) * 0.001f;
    out[1] = float(long(y)) * 0.001f;
    out[2] = 0.0f;
  } else {
    // The new sums are checked whole before any is stored, so a refused point leaves the sums as
    // they were.
    long d[3] = {0, 0, 0};
    int n = coor_mode == 2 ? 3 : 2;
    long long next[3];
    for (int k = 0; k < n; ++k)
      if ((p = scan_buffered_integer(p, hi.end, &d[k])) == nullptr) return false;
    for (int k = 0; k < 3; ++k) {
      next[k] = sums[k] + d[k];
      if (next[k] > SUM_LIMIT || next[k] < -SUM_LIMIT) return false;
    }
    for (int k = 0; k < 3; ++k) {
      sums[k] = next[k];
      out[k] = float(sums[k]) * 0.001f;
    }
  }
  // Only a whole point moves the read position.
  hi.pos = const_cast<unsigned char*>(p);
  return true;
}

// ---- Lines of a vector run, handed on in bulk
// Points wait here until the run moves, ends, runs a command or needs a
// refill; the store takes them in one call.

constexpr unsigned long LINE_BATCH = 4096;
// x, y, z of each waiting point; `batched` counts the points.
float line_batch[3 * LINE_BATCH];
unsigned long batched;

// The store's bulk insertion.
void store_lines(unsigned long n, const float* points) { insert_lines(n, points); }
// One insert_line per point through the drawing table.
void each_line(unsigned long n, const float* points) {
  for (unsigned long i = 0; i < n; ++i) drawing.insert_line(points[3 * i], points[3 * i + 1], points[3 * i + 2]);
}
// The store's bulk insertion, or one insert_line per point for other services.
void (*line_sink)(unsigned long n, const float* points) = store_lines;

// `batched` is cleared before the sink runs, so the batch is empty when the sink is called.
void flush_lines() {
  if (batched == 0) return;
  unsigned long n = batched;
  batched = 0;
  line_sink(n, line_batch);
}

// The line to a 12-bit address p into the store's poly-line as a grid point,
// when the poly-line keeps them.
bool add_grid_line(const float p[3]) {
  unsigned long room;
  int16_t* out = grid_line_room(1, &room);
  if (out == nullptr) return false;
  out[0] = int16_t(std::lround(p[0] * 1000.0f)), out[1] = int16_t(std::lround(p[1] * 1000.0f));
  grid_lines_written(1);
  return true;
}

// Goes to the store directly only when nothing waits in the batch, so lines stay in order; in mode
// 0 a grid point is tried first. A full batch of 4096 is handed on at once.
void add_line(const float p[3]) {
  if (batched == 0 && line_sink == store_lines) {
    // Without an open segment the store's refusal must come at this point.
    if (open_segment_number() == 0) {
      drawing.insert_line(p[0], p[1], p[2]);
      return;
    }
    if (coor_mode == 0 && add_grid_line(p)) return;
  }
  float* q = line_batch + 3 * batched;
  q[0] = p[0], q[1] = p[1], q[2] = p[2];
  if (++batched == LINE_BATCH) flush_lines();
}

constexpr unsigned long NOT_ON_GRID = ~0UL;

// Lines of a 12-bit address run into the store's poly-line as grid points,
// as scan_run_lines reads them; NOT_ON_GRID when the store's open poly-line
// does not keep grid points.
unsigned long scan_grid_lines() {
  // Returns 0 when no byte is buffered or the first address is not whole, so the caller falls back
  // to the one-point readers.
  const unsigned char* p = hi.pos;
  const unsigned char* const end = hi.end;
  if (p >= end) return 0;
  address_parts a = kept_address;
  uint32_t xy;
  // The first point whole before the store is touched: it restarts the poly-line.
  unsigned length = scan_address(p, end, &a, &xy);
  if (length == 0) return 0;
  // Lines already batched must reach the store before the grid points that follow them.
  flush_lines();
  unsigned long room;
  // A point takes a byte at least, so the room holds every point left.
  int16_t* const out = grid_line_room(1 + (end - p), &room);
  if (out == nullptr) return NOT_ON_GRID;
  out[0] = int16_t(xy & 0xFFFF), out[1] = int16_t(xy >> 16);
  unsigned long n = 1;
  const unsigned char* last = p;
  p += length;
  // Decodes as many further points as the buffer holds into the room after the first one.
  n += decode_grid_points(decoder, &p, end, &a, ~0UL, &last, out + 2);
  kept_address = a;
  // ch2 ends as the first byte of the last point read, as the one-point loop leaves it.
  ch2 = *last;
  hi.pos = const_cast<unsigned char*>(p);
  grid_lines_written(n);
  return n;
}

// Lines of a run while the buffer holds them whole, decoded straight into
// the store's poly-line (or the batch for other services) with the address
// parts and sums in registers: stops at a byte that does not start a point,
// at a point cut by the buffer's end or malformed (left to the one-point
// readers), or when the room is full. Leaves the read position, the address
// parts and `ch2` as the one-point loop would. Returns the number of lines read.
unsigned long scan_run_lines(long long sums[3]) {
  // Grid points are tried first only for 12-bit addresses going to the store.
  if (coor_mode == 0 && line_sink == store_lines) {
    const unsigned long n = scan_grid_lines();
    if (n != NOT_ON_GRID) return n;
  }
  // The first point whole before the store is touched: it restarts the poly-line.
  const unsigned char* last = hi.pos;
  float first[3];
  // A first point that is not whole returns 0 before the store or the batch is touched.
  if (!scan_run_point(sums, first)) return 0;
  const unsigned char* p = hi.pos;
  const unsigned char* const end = hi.end;
  const bool in_store = line_sink == store_lines;
  unsigned long room;
  float* out;
  if (in_store) {
    flush_lines();
    // Room for at most 4096 points and never more than the bytes left plus one.
    out = line_room(std::min<unsigned long>(LINE_BATCH, 1 + (end - p)), &room);
  } else {
    // Other services fill the rest of the batch, which is handed on when full.
    room = LINE_BATCH - batched;
    out = line_batch + 3 * batched;
  }
  out[0] = first[0], out[1] = first[1], out[2] = first[2];
  out += 3;
  unsigned long n = 1;
  if (coor_mode == 0) {
    address_parts a = kept_address;
    // The first point already took one place of the room.
    n += decode_run_points(decoder, &p, end, &a, room - n, &last, out);
    kept_address = a;
  } else {
    const int axes = coor_mode == 2 ? 3 : 2;
    long long s0 = sums[0], s1 = sums[1], s2 = sums[2];
    // Stops at a byte outside 32..127, at the buffer's end or when the room is full; sums stay in
    // locals until the loop ends.
    while (n < room && p < end && *p >= 32 && *p <= 127) {
      long d[3] = {0, 0, 0};
      const unsigned char* q = p;
      for (int k = 0; k < axes && q != nullptr; ++k) q = scan_buffered_integer(q, end, &d[k]);
      // An integer cut by the buffer's end is left for read_run_point.
      if (q == nullptr) break;
      long long t0 = s0 + d[0], t1 = s1 + d[1], t2 = s2 + d[2];
      if (t0 > SUM_LIMIT || t0 < -SUM_LIMIT || t1 > SUM_LIMIT || t1 < -SUM_LIMIT || t2 > SUM_LIMIT ||
          t2 < -SUM_LIMIT)
        break;
      last = p, p = q, s0 = t0, s1 = t1, s2 = t2;
      out[0] = float(s0) * 0.001f;
      out[1] = float(s1) * 0.001f;
      out[2] = float(s2) * 0.001f;
      out += 3, ++n;
    }
    sums[0] = s0, sums[1] = s1, sums[2] = s2;
  }
  ch2 = *last;
  hi.pos = const_cast<unsigned char*>(p);
  if (in_store) {
    lines_written(n);
  } else {
    batched += n;
    if (batched == LINE_BATCH) flush_lines();
  }
  return n;
}

// Whether lines may wait in the batch: the store refuses them without an
// open segment, and that refusal comes at the line.
bool lines_may_wait() { return line_sink != store_lines || open_segment_number() != 0; }

// The first point of the run, and the first after each GS, moves the beam; every later point draws
// a line to it. While whole points are buffered they are read in bulk; a point cut by the buffer's
// end flushes the batch and is read one byte at a time with refills. The run ends at US or, left
// unread, at FS.
void vector_run() {
  long long sums[3] = {0, 0, 0};
  bool move_first = true;
  for (;;) {
    if (hi.pos >= hi.end) {
      // Waiting lines are handed on before the wait for more input.
      flush_lines();
      flush_dialog_text_and_refill();
    }
    unsigned char c = *hi.pos;
    ch2 = c;
    if (c >= 32 && c <= 127) {
      // The bulk path needs a beam position already set and lines that may wait.
      if (!move_first && lines_may_wait() && scan_run_lines(sums) > 0) continue;
      float p[3];
      if (!scan_run_point(sums, p)) {
        flush_lines();
        read_run_point(sums, &p[0], &p[1], &p[2]);
      }
      if (move_first) {
        flush_lines();
        drawing.move_beam(p[0], p[1], p[2]);
        move_first = false;
      } else {
        add_line(p);
      }
      continue;
    }
    if (c == FS) {  // left unread: the main loop starts a marker run
      flush_lines();
      return;
    }
    ++hi.pos;
    switch (c) {
      case US:
        flush_lines();
        return;
      // The next point draws rather than moves.
      case BEL:
        move_first = false;
        break;
      case ESC:
        // Lines read so far go out before the command runs.
        flush_lines();
        process_esc();
        break;
      case GS:
        // A new poly-line: sums restart at zero and the next point moves.
        sums[0] = sums[1] = sums[2] = 0;
        move_first = true;
        break;
      default:
        // Bytes such as FS inside a marker run or other control bytes are kept as dialog text.
        append_text(c);
    }
  }
}

// Each point moves the beam and places a marker there, with mode 1 and 2 differences summed over
// the run; the run ends at US, and ESC runs a command in between.
void marker_run() {
  long long sums[3] = {0, 0, 0};
  for (;;) {
    unsigned char c = next_byte();
    ch2 = c;
    if (c >= 32 && c <= 127) {
      // Steps back so read_run_point reads the point from its first byte.
      --hi.pos;
      float x, y, z;
      read_run_point(sums, &x, &y, &z);
      drawing.move_beam(x, y, z);
      drawing.insert_marker();
    } else if (c == US) {
      return;
    } else if (c == ESC) {
      process_esc();
    } else {
      append_text(c);
    }
  }
}

}  // namespace

// While the code is non-zero, bytes up to ESC are passed as dialog text with process switching
// allowed, and ESC % ! followed by an integer selects the next code; any other ESC sequence is
// kept as text. A code of 0 ends the loop, e.g. ESC % ! 0.
void select_code() {
  long code = assemble_integer_parameter();
  while (code != 0) {
    set_process_switch(true);
    unsigned char c;
    while ((c = next_byte()) != ESC) append_text(c);
    // The bytes after ESC belong to a possible command, so switching is forbidden while they are
    // read.
    set_process_switch(false);
    c = next_byte();
    if (c == '%') {
      unsigned char after = next_byte();
      if (after == '!') {
        code = assemble_integer_parameter();
        continue;
      }
      append_text(ESC);
      append_text('%');
      append_text(after);
    } else {
      append_text(ESC);
      append_text(c);
    }
    set_process_switch(true);
  }
}

// ---------------------------------------------------------------- unknown commands

namespace {

// Skip signatures of the unknown commands, by first and second letter:
// i integer, r real, x point, I R X a count and that many, c one character,
// C a count and that many characters, - nothing.
struct signature {
  // First and second letter with a NUL.
  char letters[3];
  const char* skip;
};
// Searched linearly, so the order of the entries does not matter.
const signature parsyn[] = {
    {"IA", "i"},    {"IC", "ii"},   {"ID", "i"},    {"IE", "ii"},   {"IF", "iii"},  {"IG", "iii"},
    {"IH", "i"},    {"II", "ii"},   {"IJ", "ii"},   {"IK", "i"},    {"IL", "i"},    {"IM", "i"},
    {"IN", "i"},    {"IO", "IRXC"}, {"IP", "i"},    {"IQ", "cc"},   {"IR", "ii"},   {"IS", "iii"},
    {"IT", "i"},    {"IU", "i"},    {"IV", "iixx"}, {"IW", "xx"},   {"IX", "ix"},
    {"JB", "-"},    {"JC", "CCC"},  {"JD", "CCC"},  {"JE", "-"},    {"JF", "C"},    {"JH", "i"},
    {"JJ", "C"},    {"JK", "C"},    {"JL", "C"},    {"JM", "CCI"},  {"JP", "Ci"},   {"JQ", "C"},
    {"JR", "CCC"},  {"JS", "CCC"},  {"JU", "i"},    {"JV", "CICC"},
    {"KA", "i"},    {"KC", "-"},    {"KD", "iI"},   {"KE", "i"},    {"KF", "i"},    {"KH", "i"},
    {"KI", "i"},    {"KK", "i"},    {"KL", "i"},    {"KN", "i"},    {"KP", "i"},    {"KQ", "-"},
    {"KR", "i"},    {"KS", "i"},    {"KT", "i"},    {"KU", "-"},    {"KV", "-"},    {"KW", "i"},
    {"KX", "i"},    {"KY", "i"},    {"KZ", "iii"},
    {"LB", "i"},    {"LC", "i"},    {"LD", "iX"},   {"LE", "-"},    {"LF", "x"},    {"LG", "x"},
    {"LH", "x"},    {"LI", "iii"},  {"LJ", "i"},    {"LK", "i"},    {"LL", "i"},    {"LM", "i"},
    {"LP", "xi"},   {"LR", "X"},    {"LS", "i"},    {"LT", "C"},    {"LV", "i"},    {"LX", "x"},
    {"LZ", "-"},
    {"MA", "r"},    {"MB", "ii"},   {"MC", "iii"},  {"MD", "iiii"}, {"ME", "-"},    {"MF", "i"},
    {"MG", "i"},    {"MH", "i"},    {"MI", "i"},    {"ML", "i"},    {"MM", "i"},    {"MN", "i"},
    {"MO", "i"},    {"MP", "i"},    {"MQ", "i"},    {"MR", "r"},    {"MS", "iii"},  {"MT", "i"},
    {"MV", "i"},    {"MW", "i"},    {"MX", "i"},    {"MY", "i"},
    {"NB", "i"},    {"NC", "ii"},   {"ND", "i"},    {"NE", "I"},    {"NF", "i"},    {"NK", "i"},
    {"NL", "i"},    {"NM", "i"},    {"NP", "i"},    {"NQ", "i"},    {"NR", "ii"},   {"NS", "I"},
    {"NT", "I"},    {"NU", "i"},
    {"OB", "i"},    {"OC", "ii"},   {"OD", "i"},    {"OE", "ii"},   {"OH", "II"},   {"OI", "i"},
    {"OL", "i"},    {"OM", "ii"},   {"ON", "II"},   {"OP", "iiii"}, {"OS", "ii"},   {"OT", "i"},
    {"PA", "CCi"},  {"PB", "Cii"},  {"PC", "CCC"},  {"PE", "CI"},   {"PF", "Ciii"}, {"PI", "Cii"},
    {"PJ", "Ci"},   {"PL", "CC"},   {"PM", "CI"},   {"PN", "ii"},   {"PO", "ii"},   {"PP", "Ci"},
    {"PQ", "C"},    {"PR", "Ci"},   {"PS", "ii"},   {"PT", "Ci"},
    {"QB", "i"},    {"QD", "i"},    {"QF", "i"},    {"QL", "iii"},  {"QM", "i"},    {"QN", "i"},
    {"QO", "i"},    {"QQ", "-"},    {"QR", "-"},    {"QU", "i"},
    {"RA", "iii"},  {"RB", "i"},    {"RC", "i"},    {"RD", "I"},    {"RE", "i"},    {"RF", "i"},
    {"RG", "iI"},   {"RH", "x"},    {"RI", "I"},    {"RJ", "i"},    {"RK", "i"},    {"RL", "I"},
    {"RM", "iiI"},  {"RN", "I"},    {"RP", "iC"},   {"RQ", "I"},    {"RR", "xxi"},  {"RS", "xx"},
    {"RT", "iii"},  {"RU", "iii"},  {"RV", "xx"},   {"RW", "xx"},   {"RX", "ixxx"},
    {"SA", "iII"},  {"SB", "-"},    {"SC", "-"},    {"SD", "ii"},   {"SE", "i"},    {"SF", "ixx"},
    {"SG", "iii"},  {"SH", "ii"},   {"SI", "irrrx"}, {"SJ", "irrr"}, {"SK", "i"},   {"SL", "II"},
    {"SM", "ii"},   {"SN", "-"},    {"SO", "i"},    {"SP", "x"},    {"SQ", "iC"},   {"SR", "ii"},
    {"SS", "ii"},   {"ST", "ii"},   {"SU", "-"},    {"SV", "ii"},   {"SW", "iiRX"}, {"SX", "ix"},
    {"SZ", "ii"},
    {"TB", "iii"},  {"TC", "iii"},  {"TD", "ii"},   {"TF", "I"},    {"TG", "iI"},   {"TL", "IIXR"},
    {"TM", "iii"},  {"TO", "i"},    {"TR", "iIR"},
    {"UB", "i"},    {"UC", "iX"},   {"UD", "iii"},  {"UE", "ii"},   {"UF", "IXIX"}, {"UG", "r"},
    {"UH", "i"},    {"UI", "iii"},  {"UJ", "ixx"},  {"UK", "ixx"},  {"UR", "X"},    {"UV", "XIXI"},
    {"UW", "xx"},   {"UX", "ii"},   {"UY", "C"},
    {"VE", "i"},
    {"WA", "I"},    {"WS", "IX"},
};

const char* find_parsyn(unsigned char first, unsigned char second) {
  for (const signature& s : parsyn)
    if (static_cast<unsigned char>(s.letters[0]) == first &&
        static_cast<unsigned char>(s.letters[1]) == second)
      return s.skip;
  // An empty signature skips nothing.
  return "";
}

// A byte outside 32..127 is left for the command loop; false then.
bool skip_character() {
  unsigned char c = peek_byte();
  if (c < 32 || c > 127) return false;
  ++hi.pos;
  return true;
}

// Reads at most 256 integers at a time into a stack block: a count of 600 reads 256, 256, then 88.
void skip_integers(long n) {
  long block[256];
  for (; n > 0; n -= 256) assemble_integer_parameters(block, static_cast<unsigned long>(n < 256 ? n : 256));
}

// A negative count skips nothing.
long skip_count() {
  long n = assemble_integer_parameter();
  return n < 0 ? 0 : n;
}

// Skips parameters by a signature. Beside the letters of the unknown
// commands: s a counted string, y a screen position, T a count and that many
// triples of integers, D a count and that many pairs, H a flag followed by
// three reals when set.
void skip_parameters(const char* skip) {
  long dummy_x, dummy_y, dummy_z;
  // The signature ends at its NUL or at a space.
  for (const char* p = skip; *p != 0 && *p != ' '; ++p) {
    switch (*p) {
      case 'i': assemble_integer_parameter(); break;
      case 'r': assemble_real_parameter(); break;
      case 'x': assemble_xyz_parameter(&dummy_x, &dummy_y, &dummy_z); break;
      case 'y': assemble_xy_parameter(&dummy_x, &dummy_y); break;
      case 'c': skip_character(); break;
      case 'I': skip_integers(skip_count()); break;
      case 'R': for (long n = skip_count(); n > 0; --n) assemble_real_parameter(); break;
      case 'X':
        for (long n = skip_count(); n > 0; --n) assemble_xyz_parameter(&dummy_x, &dummy_y, &dummy_z);
        break;
      // The count stops at the first byte left unread, which would stay unread.
      case 'C': for (long n = skip_count(); n > 0 && skip_character(); --n) {} break;
      // The count is of triples, so 2 skips six integers.
      case 'T': for (long n = skip_count() * 3; n > 0; --n) assemble_integer_parameter(); break;
      case 'D': for (long n = skip_count() * 2; n > 0; --n) assemble_integer_parameter(); break;
      case 's': {
        char* text = assemble_string_parameter();
        if (text != nullptr) CheckedFree(text);
        break;
      }
      case 'H':
        if (assemble_integer_parameter() != 0)
          for (int i = 0; i < 3; ++i) assemble_real_parameter();
        break;
      default:  // '-': no parameters
        break;
    }
  }
}

void print_letter(unsigned char c) {
  if (c < 32 || c >= 128)
    fprintf(stderr, "<%x> ", c);
  else
    fprintf(stderr, "'%c' ", c);
}

}  // namespace

// Reports the letters on stderr and to the user. A second letter outside 32..127 is stepped back
// so the main loop reads it again; parameters are skipped only for letters I..W followed by A..Z,
// by their signature.
void process_unknown_command() {
  fflush(stdout);
  fputs("<EC> ", stderr);
  print_letter(ch1);
  if (ch2 != 0) {
    print_letter(ch2);
    if (ch2 < 32 || ch2 >= 128) --hi.pos;  // read again as a top-level byte
  }
  fputs("command not recognized/not supported.\n", stderr);
  show_user("Application error - unsupported escape sequence encountered");
  if (ch1 >= 'I' && ch1 <= 'W' && ch2 >= 'A' && ch2 <= 'Z') skip_parameters(find_parsyn(ch1, ch2));
}

// ---------------------------------------------------------------- commands

namespace {

void cmd_select_code() { select_code(); }

// Both parameters are range-checked before either is stored.
void cmd_ux() {
  long mode = range_integer_parameter(0, 2);
  long size = range_integer_parameter(2, 6);
  coor_mode = int(mode);
  intc_report_size = static_cast<unsigned long>(size);
}

// Mode 2 halts; the two flags are read and dropped, and mode 0 leaves the colour mode unchanged.
void cmd_tm() {
  long mode = range_integer_parameter(0, 4);
  if (mode == 2) not_supported("color-specifying-mode 2");
  range_integer_parameter(0, 1);
  range_integer_parameter(0, 1);
  if (mode != 0) color_mode = int(mode);
}

void cmd_su() { set_geometry_update_mode(false); }

void cmd_rc() { put_predef(111, int32_t(range_integer_parameter(1, 33))); }

// Corners outside the grid halt as unsupported.
void read_viewport_corner(long* x, long* y) {
  assemble_xy_parameter(x, y);
  if (*x < 0 || *x > 4095 || *y < 0 || *y > 3276) not_supported("viewport outside 0..4095, 0..3276");
}

// Corners may come in any order: (4000, 100) and (100, 3000) give x 100..4000 and y 100..3000.
void cmd_rv() {
  long x1, y1, x2, y2;
  read_viewport_corner(&x1, &y1);
  read_viewport_corner(&x2, &y2);
  v_min_x = x1 < x2 ? x1 : x2, v_max_x = x1 < x2 ? x2 : x1;
  v_min_y = y1 < y2 ? y1 : y2, v_max_y = y1 < y2 ? y2 : y1;
  change_viewport(int32_t(v_min_x), int32_t(v_max_x), int32_t(v_min_y), int32_t(v_max_y));
}

// Three integers added to `sum`; the vectors of UV are sums of the ones sent.
void add_integer_triple(long sum[3]) {
  for (int i = 0; i < 3; ++i) sum[i] += assemble_integer_parameter();
}

vector_type as_vector(const long v[3]) { return {float(v[0]), float(v[1]), float(v[2])}; }

// `k` tells how many triples follow: the reference point, then the plane normal, then the up
// vector. The sum is not reset, so k = 2 with (1000, 0, 0) then (-1000, 0, 1) gives the normal (0,
// 0, 1).
void cmd_uv() {
  long k = range_integer_parameter(0, 3);
  long sum[3] = {0, 0, 0};
  if (k >= 1) {
    add_integer_triple(sum);
    uv.reference_point = {float(sum[0]) * 0.001f, float(sum[1]) * 0.001f, float(sum[2]) * 0.001f};
    uv.reference_z_sent = sum[2];
  }
  if (k >= 2) {
    add_integer_triple(sum);
    if (sum[0] == 0 && sum[1] == 0 && sum[2] == 0) fatal_application_error("vpn vector is zero");
    uv.plane_normal = as_vector(sum);
  }
  if (k >= 3) {
    add_integer_triple(sum);
    if (sum[0] == 0 && sum[1] == 0 && sum[2] == 0) fatal_application_error("vup vector is zero");
    uv.up_vector = as_vector(sum);
  }
  // Zero, one or two window sizes in thousandths, each at least 1; those not sent are kept.
  long w = range_integer_parameter(0, 2);
  for (long i = 0; i < w; ++i) uv.window[i] = float(range_integer_parameter(1, 2147483647)) * 0.001f;
  long px, py, pz;
  assemble_xyz_parameter(&px, &py, &pz);
  // The projection reference point is not kept between commands.
  vector_type prp = {float(px) * 0.001f, float(py) * 0.001f, float(pz) * 0.001f};
  long p = range_integer_parameter(0, 2);
  if (p != 0) uv.projection_type = p;
  // After `q` come a value that must be 0, the front distance (at least the reference z) and the
  // back distance.
  long q = range_integer_parameter(0, 3);
  if (q >= 1) range_integer_parameter(0, 0);
  if (q >= 2) uv.front_sent = range_integer_parameter(uv.reference_z_sent, 2147483647);
  // The back distance stays beyond the front distance, so the view keeps a depth.
  if (q >= 3) uv.back_sent = range_integer_parameter(uv.front_sent + 1, 2147483647);
  // Catches a front sent beyond the kept back: with back 8190 kept, a front of 9000 halts.
  if (uv.back_sent <= uv.front_sent) fatal_application_error("back distance not beyond front distance");
  const char* refused = change_view_data(uv.reference_point, uv.plane_normal, uv.up_vector, uv.window, prp,
                                         float(uv.front_sent) * 0.001f, float(uv.back_sent) * 0.001f,
                                         uv.projection_type == 2);
  // change_view_data returns a message when it refuses the view.
  if (refused != nullptr) fatal_application_error(refused);
}

void cmd_dv() { delete_view_dependency(uint32_t(range_integer_parameter(1, 32))); }

uint32_t read_event_code() { return static_cast<uint32_t>(assemble_integer_parameter()); }

void cmd_ai() {
  uint32_t code = read_event_code();
  long v = assemble_integer_parameter();
  enter_application_value(code, 'i', int32_t(v), 0.0f, nullptr);
}

void cmd_ar() {
  uint32_t code = read_event_code();
  float v = assemble_real_parameter();
  enter_application_value(code, 'r', 0, v, nullptr);
}

// A string of characters sent as one integer each; held in `slot` meanwhile.
char* read_value_string(int slot) {
  long n = range_integer_parameter(0, 100000);
  char* text = static_cast<char*>(CheckedMalloc(size_t(n) + 1));
  hold(slot, text);
  for (long i = 0; i < n; ++i) text[i] = char(assemble_integer_parameter());
  text[n] = 0;
  held[slot].block = nullptr;
  return text;
}

void cmd_as() {
  uint32_t code = read_event_code();
  char* text = read_value_string(0);
  enter_application_value(code, 's', 0, 0.0f, text);
}

// At least one element, so a count of 0 still gives a block.
value* new_value_array(long n) {
  return static_cast<value*>(CheckedMalloc(size_t(n > 0 ? n : 1) * sizeof(value)));
}

void cmd_ai_array() {
  uint32_t code = read_event_code();
  long n = range_integer_parameter(0, 65535);
  value* values = new_value_array(n);
  hold(0, values);
  for (long i = 0; i < n; ++i) values[i].i = int32_t(assemble_integer_parameter());
  // Off the hold before the array is handed to enter_application_value.
  held[0].block = nullptr;
  enter_application_value(code, 'I', int32_t(n), 0.0f, values);
}

void cmd_ar_array() {
  uint32_t code = read_event_code();
  long n = range_integer_parameter(0, 65535);
  value* values = new_value_array(n);
  hold(0, values);
  for (long i = 0; i < n; ++i) values[i].r = assemble_real_parameter();
  held[0].block = nullptr;
  enter_application_value(code, 'R', int32_t(n), 0.0f, values);
}

void cmd_as_array() {
  uint32_t code = read_event_code();
  long n = range_integer_parameter(0, 65535);
  value* values = new_value_array(n);
  // Nulls first, so release_held frees only strings already read.
  for (long i = 0; i < n; ++i) values[i].s = nullptr;
  hold(0, values, true, static_cast<unsigned long>(n));
  for (long i = 0; i < n; ++i) values[i].s = read_value_string(1);
  held[0].block = nullptr;
  enter_application_value(code, 'S', int32_t(n), 0.0f, values);
}

// Hue table of TG: 127·cos(3i°).
const signed char conv[60] = {
    127,  127,  126,  125,  124,  123,  121,  119,  116,  113,  110,  107,  103,  99,   94,
    90,   85,   80,   75,   69,   63,   58,   52,   46,   39,   33,   26,   20,   13,   7,
    0,    -7,   -13,  -20,  -26,  -33,  -39,  -46,  -52,  -58,  -64,  -69,  -75,  -80,  -85,
    -90,  -94,  -99,  -103, -107, -110, -113, -116, -119, -121, -123, -124, -125, -126, -127};

// v is a signed component -127..127, l the lightness 0..100, s the saturation 0..100, giving
// 0..255. With s 0, l 50 gives 255 - 12700 * 50 / 5000 = 128, l 100 gives 255 and l 0 gives 0.
int hls_component(int v, int l, int s) {
  if (l <= 49) return (s * v + 12700) * l / 5000;
  return 255 - (12700 - s * v) * (100 - l) / 5000;
}

// The hue falls into one of six 60-degree sectors, each a pattern of ±127 and the table value c;
// 360 wraps to sector 0. Hue 0, l 50, s 100: c 127, pattern (-127, -127, 127), components 1, 1,
// 255, a blue.
void hls_to_rgb(int hue, int l, int s, float rgb[3]) {
  int c = conv[hue % 60];
  int signed_rgb[6][3] = {{-c, -127, 127}, {127, -127, c}, {127, -c, -127},
                          {c, 127, -127},  {-127, 127, -c}, {-127, c, 127}};
  const int* v = signed_rgb[(hue / 60) % 6];
  for (int i = 0; i < 3; ++i) rgb[i] = float(hls_component(v[i], l, s)) / 255.0f;
}

// Keeps the local copy and passes the colour to the drawing services.
void set_map_entry(int index, const float rgb[3]) {
  for (int i = 0; i < 3; ++i) local_map[index][i] = rgb[i];
  drawing.set_colormap_entry(index, rgb[0], rgb[1], rgb[2]);
}

// The first parameter must be 1; n counts integers, four per entry (index and three components),
// so n = 8 sets two entries. A repaint without depth update follows.
void cmd_tg() {
  range_integer_parameter(1, 1);
  long n = range_integer_parameter(0, 32768);
  if (n % 4 != 0) fatal_application_error("bad colour map length");
  for (long consumed = 0; consumed < n; consumed += 4) {
    int index = int(range_integer_parameter(0, 99));
    float rgb[3];
    if (color_mode == 3) {
      int hue = int(range_integer_parameter(0, 360));
      int l = int(range_integer_parameter(0, 100));
      int s = int(range_integer_parameter(0, 100));
      hls_to_rgb(hue, l, s, rgb);
    } else {
      long top = color_mode == 1 ? 100 : 255;
      for (float& component : rgb) component = float(range_integer_parameter(0, top)) / float(top);
    }
    set_map_entry(index, rgb);
  }
  set_repaint(false);
}

// The command switch: every known pair with its handler; unknown pairs are
// skipped by their signature (parsyn).
struct command_entry {
  char letters[3];
  void (*handler)();
};

// Searched linearly by both letters; each first letter here is listed in reads_second_letter.
const command_entry commands[] = {
    // modes and application values
    {"%!", cmd_select_code},
    {"UX", cmd_ux},
    {"TM", cmd_tm},
    {"Ai", cmd_ai},
    {"Ar", cmd_ar},
    {"As", cmd_as},
    {"AI", cmd_ai_array},
    {"AR", cmd_ar_array},
    {"AS", cmd_as_array},
    // segments
    {"SO", cmd_segment_open},
    {"SE", cmd_segment_end_and_open},
    {"SC", cmd_segment_close},
    {"SF", cmd_segment_flush},
    {"SK", cmd_segment_kill},
    {"SV", cmd_segment_visibility},
    {"SU", cmd_su},
    {"ST", cmd_selection_type},
    {"HS", cmd_highlight_segment},
    {"CE", cmd_entity},
    {"CL", cmd_level_name},
    {"CF", cmd_entity_states},
    {"UE", cmd_entity_face},
    {"UM", cmd_level_of_detail},
    {"CP", cmd_selectability},
    // geometry of the open segment
    {"LF", cmd_move},
    {"LG", cmd_line},
    {"LH", cmd_marker},
    {"LT", cmd_text},
    {"UD", cmd_markers},
    {"LC", cmd_colored_lines},
    {"BV", cmd_vector},
    {"UC", cmd_colored_facet_tree},
    {"UT", cmd_normal_facet_tree},
    {"UF", cmd_update_facet_tree},
    {"UP", cmd_texture_parameters},
    {"FS", cmd_facet_size},
    {"FL", cmd_fast_lod},
    {"EC", cmd_clip_planes},
    {"PO", cmd_polygon_offset},
    {"CG", cmd_shade_model},
    // drawing attributes
    {"ML", cmd_line_color},
    {"MI", cmd_marker_color},
    {"MT", cmd_text_color},
    {"MV", cmd_line_style},
    {"MW", cmd_line_weight},
    {"MZ", cmd_hidden_line},
    {"MM", cmd_marker_symbol},
    {"MS", cmd_marker_size},
    {"TS", cmd_text_size},
    {"TO", cmd_material},
    {"TG", cmd_tg},
    // materials
    {"CM", cmd_define_material},
    {"CD", cmd_delete_material},
    // views
    {"RC", cmd_rc},
    {"RV", cmd_rv},
    {"UV", cmd_uv},
    {"DV", cmd_dv},
    // scene graph
    {"NO", cmd_open_node},
    {"NC", cmd_close_node},
    {"NP", cmd_prepare_node},
    {"NR", cmd_remove_node},
    {"NV", cmd_node_visibility},
};

const command_entry* find_command(unsigned char first, unsigned char second) {
  for (const command_entry& c : commands)
    if (static_cast<unsigned char>(c.letters[0]) == first &&
        static_cast<unsigned char>(c.letters[1]) == second)
      return &c;
  return nullptr;
}

bool reads_second_letter(unsigned char first) {
  // The zero test is needed because strchr finds the string's terminating NUL.
  return first != 0 && strchr("%ABCDEFHLMNPRSTU", first) != nullptr;
}

}  // namespace

namespace {

// ESC FF is handled on its own. Letters of the command table read a second letter and dispatch;
// other letters I..W also read one, only to skip the parameters of an unknown command; any
// remaining letter is unknown with ch2 0.
void parse_esc() {
  ch1 = next_byte();
  ch2 = 0;
  if (ch1 == FF) {
    set_geometry_update_mode(false);
    return;
  }
  if (reads_second_letter(ch1)) {
    ch2 = next_byte();
    const command_entry* c = find_command(ch1, ch2);
    if (c == nullptr)
      process_unknown_command();
    else
      c->handler();
    return;
  }
  if (ch1 >= 'I' && ch1 <= 'W') ch2 = next_byte();
  process_unknown_command();
}

}  // namespace

void process_esc() {
  parse_esc();
  renew_line_notices();  // the command may have read the store's flags
}

// ---------------------------------------------------------------- main loop

void process_tektronix_commands() {
  // An abandoned command resumes here through longjmp, and the loop starts over with the emptied
  // buffer.
  setjmp(top_level);
  top_level_set = true;
  for (;;) {
    // Switching between processes is allowed only between commands; each command or run is read
    // with it forbidden.
    set_process_switch(true);
    if (hi.pos >= hi.end) flush_dialog_text_and_refill();
    ch1 = *hi.pos++;
    ch2 = 0;
    switch (ch1) {
      case ESC:
        set_process_switch(false);
        process_esc();
        break;
      case FS:
        set_process_switch(false);
        marker_run();
        break;
      case GS:
        set_process_switch(false);
        vector_run();
        break;
      default:
        append_text(ch1);
    }
  }
}

// ---------------------------------------------------------------- lifecycle

void preset_tek_parser(address_decoder address_runs) {
  decoder = address_runs;
  // The buffer lives until cleanup_tek_parser; refills replace its contents.
  hi.start = static_cast<unsigned char*>(CheckedMalloc(TEK_INPUT_SIZE));
  hi.end = hi.pos = text_in = hi.start;
  hi.start[0] = 0;
  coor_mode = 0;
  intc_report_size = 6;
  color_mode = 3;
  kept_address = {};
  preset_view_commands();
  batched = 0;
  // Default map: entry i gets i, i + 85 and i + 170 wrapped above 254, each over 254; for i = 90
  // that is 90, 175, 5. Entries 0, 1 and 4 are set to fixed colours.
  for (int i = 0; i < 100; ++i) {
    int g = i + 85, b = i + 170;
    if (g > 254) g -= 255;
    if (b > 254) b -= 255;
    float rgb[3] = {float(i) / 254.0f, float(g) / 254.0f, float(b) / 254.0f};
    if (i == 0) rgb[0] = 0, rgb[1] = 0, rgb[2] = 0.2f;
    if (i == 1) rgb[0] = 1, rgb[1] = 1, rgb[2] = 1;
    if (i == 4) rgb[0] = 1, rgb[1] = 0, rgb[2] = 0;
    set_map_entry(i, rgb);
  }
}

void cleanup_tek_parser() {
  release_held();
  if (hi.start != nullptr) CheckedFree(hi.start);
  hi = buf_ptrs{nullptr, nullptr, nullptr};
  text_in = nullptr;
  top_level_set = false;
}

void set_tek_input_source(tek_refill_function source) {
  refill = source != nullptr ? source : refill_host_input;
}

void set_tek_drawing_services(const tek_drawing_services& services) {
  drawing = services;
  // Bulk insertion is used only when the table's line function is the store's own.
  line_sink = services.insert_line == insert_line ? store_lines : each_line;
}

void hold_command_block(int slot, void* block) { hold(slot, block); }
// Clears the slot without freeing, so the block belongs to its new owner.
void release_command_block(int slot) { held[slot].block = nullptr; }

int get_coor_mode() { return coor_mode; }
unsigned long get_intc_report_size() { return intc_report_size; }
int get_color_mode() { return color_mode; }
const float* get_local_map_entry(int index) { return local_map[index]; }

// ---------------------------------------------------------------- reports

static unsigned long magnitude_of(long v) {
  // Negates in unsigned arithmetic, so the most negative long also yields its magnitude.
  return v < 0 ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
}

static void warn_report_size(unsigned long n) {
  fprintf(stderr, "Warning - intc-report-size (%lu) too small.\n", n);
}

// Three bytes: 6 bits, 6 bits, then 4 bits plus 48 for positive or 32 for negative. 21 encodes as
// ' ', '!', '5' and -21 ends in '%'. Magnitudes above 65535 only warn; higher bits are lost.
void encode_int(long v, char* out) {
  unsigned long m = magnitude_of(v);
  if (m > 65535) warn_report_size(3);
  out[0] = char(((m >> 10) & 63) + 32);
  out[1] = char(((m >> 4) & 63) + 32);
  out[2] = char((m & 15) + (v >= 0 ? 48 : 32));
}

// intc_report_size bytes: the last holds 4 bits and the sign, the others 6 bits each from the most
// significant down. With size 2, 1000 gives '^' then '8'; bits left over warn.
unsigned long encode_intc(long v, char* out) {
  unsigned long n = intc_report_size;
  unsigned long m = magnitude_of(v);
  out[n - 1] = char((m & 15) + (v >= 0 ? 48 : 32));
  unsigned long rest = m >> 4;
  for (unsigned long i = n - 1; i-- > 0;) {
    out[i] = char((rest & 63) + 32);
    rest >>= 6;
  }
  if (rest != 0) warn_report_size(n);
  return n;
}

// Sends mantissa times a power of two, the mantissa normalised to about 2^30..2^31 so it keeps
// full precision: 1.0 becomes 1073741824 with exponent -30. NaN sends 0, magnitudes at float's
// maximum send ±1 with exponent 128, and magnitudes up to the smallest normal float send 0.
unsigned long encode_real(float x, char* out) {
  long mantissa = 0, exponent = 0;
  if (std::isnan(x)) {
    fputs("Warning - real report of a NaN sent as 0.\n", stderr);
  } else if (std::fabs(x) >= 3.4028235e38f) {
    mantissa = x < 0 ? -1 : 1;
    exponent = 128;
  } else if (std::fabs(x) > 1.1754944e-38f) {
    float m = std::fabs(x);
    const float up = 1073741824.0f, limit = 2147483648.0f;
    while (m < 2.0f) {
      m *= up;
      exponent -= 30;
    }
    while (m <= up) {
      m *= 2.0f;
      exponent -= 1;
    }
    while (m >= limit) {
      m *= 0.5f;
      exponent += 1;
    }
    mantissa = std::lround(m);
    if (x < 0) mantissa = -mantissa;
  }
  unsigned long n = encode_intc(mantissa, out);
  encode_int(exponent, out + n);
  // The intc mantissa plus the three exponent bytes.
  return n + 3;
}

unsigned long string_report_size(const char* text) {
  size_t length = strlen(text);
  if (length > STRING_REPORT_MAX_LENGTH) length = STRING_REPORT_MAX_LENGTH;
  // A three-byte length and three bytes per character, the length capped as encode_string caps it.
  return 3 + 3 * static_cast<unsigned long>(length);
}

unsigned long encode_string(const char* text, char* out) {
  size_t length = strlen(text);
  if (length > STRING_REPORT_MAX_LENGTH) {
    fprintf(stderr, "Warning - string report of %zu characters cut to %lu.\n", length,
            static_cast<unsigned long>(STRING_REPORT_MAX_LENGTH));
    length = STRING_REPORT_MAX_LENGTH;
  }
  encode_int(long(length), out);
  // Each character goes through signed char, so bytes above 127 are sent as negative integers.
  for (size_t i = 0; i < length; ++i) encode_int(static_cast<signed char>(text[i]), out + 3 + 3 * i);
  return 3 + 3 * static_cast<unsigned long>(length);
}
