/*
 * Turns values into text and ranks them. encode_value writes a scalar's text into a caller's
 * ENCODE_BUFFER_SIZE buffer, through convert_real for REAL and format_angle for ANGLE, in the
 * format and mark held in two predefined values. encode_file_value fixes those two for files.
 * encode_format_value builds heap strings with a width and precision. choose_image compares such a
 * text, or a picture's header and colours, with what a widget shows, and hands over or frees the
 * value.
 */
#include "runtime/encode_value.h"

#include <cstdio>
#include <cstring>

#include "base/checked_mm.h"
#include "base/internal_error.h"
#include "runtime/predefined.h"

constexpr uint32_t PREDEF_DEGREE_MARK = 88;
constexpr uint32_t PREDEF_ANGLE_FORMAT = 103;
// Font indexes accepted by choose_image run from 0 to N_FONTS - 1.
constexpr int N_FONTS = 18;

static bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "%.7g" rewritten so that the text always has a "." with a digit after it and
// an exponent without "+" or leading zeros: 100 gives 100.0, 1e10 gives 1.0e10.
int convert_real(float r, char* buffer) {
  char raw[32];
  // 1e10 prints here as "1e+10", which the steps below turn into "1.0e10"; "1e-05" ends as
  // "1.0e-5".
  snprintf(raw, sizeof raw, "%.7g", double(r));
  const char* in = raw;
  char* out = buffer;
  if (*in == '-') *out++ = *in++;
  while (is_digit(*in)) *out++ = *in++;
  if (*in == '.') {
    *out++ = *in++;
    if (!is_digit(*in)) *out++ = '0';
    while (is_digit(*in)) *out++ = *in++;
  } else {
    *out++ = '.';
    *out++ = '0';
  }
  if (*in == 'e') {
    *out++ = *in++;
    if (*in == '-') *out++ = '-';
    if (*in == '-' || *in == '+') ++in;
    while (*in == '0' && is_digit(in[1])) ++in;
    while (is_digit(*in)) *out++ = *in++;
  }
  while (*in != '\0') *out++ = *in++;
  *out = '\0';
  return int(out - buffer);
}

// Arc-seconds in one ANGLE format with a degree mark.
static int format_angle(int32_t seconds, char c, int32_t format, char* buffer) {
  const char* sign = seconds < 0 ? "-" : "";
  // The magnitude of INT32_MIN needs 32 unsigned bits.
  uint32_t s = seconds < 0 ? 0u - uint32_t(seconds) : uint32_t(seconds);
  // 45015 arc-seconds split into d 12, m 30, x 15.
  unsigned long d = s / 3600, m = (s / 60) % 60, x = s % 60;
  int n;
  if (format == 2) {
    // Trailing zero parts are left out: 43200 gives "12o", 45000 gives "12o30" and 45015 gives
    // "12o30"15" with mark 'o'.
    if (m == 0 && x == 0) n = snprintf(buffer, ENCODE_BUFFER_SIZE, "%s%lu%c", sign, d, c);
    else if (x == 0) n = snprintf(buffer, ENCODE_BUFFER_SIZE, "%s%lu%c%lu", sign, d, c, m);
    else n = snprintf(buffer, ENCODE_BUFFER_SIZE, "%s%lu%c%lu\"%lu", sign, d, c, m, x);
  } else if (format >= 3 && format <= 6) {
    double degrees = double(d) + double(s - 3600 * d) / 3600.0;
    // Decimal degrees with format - 2 decimals and no mark: 45015 in format 4 gives "12.50".
    n = snprintf(buffer, ENCODE_BUFFER_SIZE, "%s%3.*f", sign, int(format - 2), degrees);
  } else {
    // Rounded to the minute; exactly 30 seconds rounds down.
    if (x > 30 && ++m == 60) {
      m = 0;
      ++d;
    }
    if (m == 0) n = snprintf(buffer, ENCODE_BUFFER_SIZE, "%s%lu%c", sign, d, c);
    else n = snprintf(buffer, ENCODE_BUFFER_SIZE, "%s%lu%c%lu", sign, d, c, m);
  }
  return n;
}

int convert_angle(int32_t seconds, char* buffer) {
  return format_angle(seconds, char(get_predef(PREDEF_DEGREE_MARK)), get_predef(PREDEF_ANGLE_FORMAT), buffer);
}

int encode_file_value(char* buffer, int kind, value v) {
  // decode_angle always accepts 'o' and '"', so this text reads back whatever mark the user has
  // set.
  if (kind == K_ANGLE) return format_angle(v.i, 'o', 2, buffer);
  return encode_value(buffer, kind, v);
}

int encode_value(char* buffer, int kind, value v) {
  switch (kind) {
    case K_REAL:
      return convert_real(v.r, buffer);
    case K_ANGLE:
      return convert_angle(v.i, buffer);
    case K_INTEGER:
      return snprintf(buffer, ENCODE_BUFFER_SIZE, "%ld", long(v.i));
    case K_BOOLEAN:
      // '0' and '1' match decode_value, which reads any single character other than '0' as true.
      buffer[0] = v.b ? '1' : '0';
      buffer[1] = '\0';
      return 1;
    case K_CHARACTER:
      buffer[0] = v.c;
      buffer[1] = '\0';
      return 1;
    default:
      internal_error(177, "encode_value");
  }
}

// A heap string of exactly the length that `format` produces.
template <typename... Args>
static char* format_text(const char* format, Args... args) {
  // The first call only measures; the second writes into exactly n + 1 bytes.
  int n = snprintf(nullptr, 0, format, args...);
  if (n < 0) internal_error(66, "encode_format_value");
  char* text = static_cast<char*>(CheckedMalloc(size_t(n) + 1));
  snprintf(text, size_t(n) + 1, format, args...);
  return text;
}

char* encode_format_value(value v, int kind, int width, int precision) {
  // Only the low 8 bits count: 300 becomes 44.
  width = uint8_t(width);
  precision = uint8_t(precision);
  // Only numbers have a width and a precision; other kinds show as they are.
  bool number = kind == K_REAL || kind == K_ANGLE || kind == K_INTEGER;
  // A STRING comes back as v.s itself for any width and precision, since it is not a number, so a
  // caller must compare the result with v.s before freeing it, as choose_image does.
  if ((width == 0 && precision == 0) || !number) {
    if (kind == K_STRING) return v.s;
    char* text = static_cast<char*>(CheckedMalloc(ENCODE_BUFFER_SIZE));
    encode_value(text, kind, v);
    return text;
  }
  switch (kind) {
    case K_REAL:
      // 2.5 with width 8 and precision 3 gives "   2.500".
      return format_text("%*.*f", width, precision, double(v.r));
    case K_ANGLE: {
      // precision blanks, the angle, then blanks up to width characters in all
      char angle[ENCODE_BUFFER_SIZE];
      int n = convert_angle(v.i, angle);
      // Precision 2, width 10 and "12o30" give length max(2 + 5, 10) = 10: "  12o30   ".
      int length = precision + n < width ? width : precision + n;
      char* text = static_cast<char*>(CheckedMalloc(size_t(length) + 1));
      memset(text, ' ', size_t(length));
      memcpy(text + precision, angle, size_t(n));
      text[length] = '\0';
      return text;
    }
    case K_INTEGER:
      return format_text("%*ld", width, long(v.i));
    default:
      internal_error(65, "encode_format_value");
  }
}

int compare(int kind, value a, value b) {
  switch (kind) {
    case K_REAL:
      if (a.r == b.r) return 0;
      return a.r > b.r ? 1 : -1;
    case K_ANGLE:
    case K_INTEGER:
      return a.i == b.i ? 0 : a.i > b.i ? 1 : -1;
    case K_BOOLEAN:
    case K_CHARACTER:
      return a.b == b.b ? 0 : a.b > b.b ? 1 : -1;
    case K_STRING: {
      int c = strcmp(a.s, b.s);
      return c == 0 ? 0 : c > 0 ? 1 : -1;
    }
    case K_PICTURE: {
      uint32_t header_a, header_b;
      memcpy(&header_a, a.p, 4);
      memcpy(&header_b, b.p, 4);
      if (header_a == header_b) return 0;
      uint16_t size_a[2], size_b[2];
      memcpy(size_a, a.p + 4, 4);
      memcpy(size_b, b.p + 4, 4);
      // Equal header words make pictures equal; otherwise the product of the two 16-bit sizes
      // after the header decides: 100 × 50 = 5000 against 80 × 80 = 6400 gives -1.
      return uint32_t(size_a[0]) * size_a[1] > uint32_t(size_b[0]) * size_b[1] ? 1 : -1;
    }
    default:
      internal_error(57, "compare");
  }
}

image_choice choose_image(value v, int kind, int width, int precision, int font, bool grey,
                          uint32_t colour1, uint32_t colour2, const shown_image* current) {
  image_choice choice{};
  if (grey) colour1 = colour2 = GREY_COLOUR;
  // An image of another kind, or none, is replaced; otherwise font and text, or colours and
  // header, decide.
  bool needed = current == nullptr || current->kind != kind;
  if (kind != K_PICTURE) {
    if (font < 0 || font >= N_FONTS) internal_error(69, "update_image");
    char* text = encode_format_value(v, kind, width, precision);
    if (!needed) needed = current->font != font || strcmp(current->text, text) != 0;
    if (needed) {
      choice.new_image = true;
      choice.text = text;
      return choice;
    }
    if (kind != K_STRING || text != v.s) CheckedFree(text);
  } else {
    uint32_t header;
    memcpy(&header, v.p, 4);
    if (!needed) {
      needed = current->colours[0] != colour1 || current->colours[1] != colour2 ||
               current->header != header;
    }
    if (needed) {
      choice.new_image = true;
      choice.colours[0] = colour1;
      choice.colours[1] = colour2;
      choice.transparent = colour1 == TRANSPARENT_COLOUR && colour2 == TRANSPARENT_COLOUR;
      // The picture is not freed: it becomes the new image's.
      return choice;
    }
  }
  // The current image stays, so the string or picture handed over is freed here.
  if (kind == K_STRING || kind == K_PICTURE) CheckedFree(v.s);
  return choice;
}
