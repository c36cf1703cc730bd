/*
 * Builds the byte strings a test application sends to the server and reads back the server's
 * reports. int_param, real_param and xy12 encode values; the command builders put ESC and two
 * letters before them, and runs wrap points in GS or FS and a closing US. random_xy12_points makes
 * address streams from a seed and plain_xy12_decode reads them byte by byte, so a test can compare
 * the two. ReportReader moves one position forward through a report string, decoding fixed-width
 * values that each end in a line feed.
 */
#include "tests/support/protocol.h"

#include <cmath>
#include <cstdlib>
#include <random>

namespace tek {

std::string int_param(long value) {
  // The magnitude is taken in unsigned arithmetic so the most negative long has one too. Example:
  // 100 is 0x64; its top bits 6 give the Hi character 'F', and the Lo character is 0x20|0x10|4,
  // '4', so 100 is sent as "F4"; -5 is the single Lo character '%'.
  unsigned long magnitude = value < 0 ? 0UL - static_cast<unsigned long>(value) : value;
  std::string hi;
  // Hi characters carry six bits each, most significant first, hence the insertion at the front; a
  // magnitude below 16 has none.
  for (unsigned long rest = magnitude >> 4; rest != 0; rest >>= 6)
    hi.insert(hi.begin(), char(0x40 | (rest & 0x3F)));
  hi += char(0x20 | (value >= 0 ? 0x10 : 0) | (magnitude & 0x0F));
  return hi;
}

std::string real_param(long mantissa, long exponent) {
  return int_param(mantissa) + int_param(exponent);
}

std::string real_param(float value) {
  // Zero goes as 0 × 2^0 because the halving loop below never ends on a mantissa of 0.
  if (value == 0.0f) return real_param(0, 0);
  int exponent = 0;
  double fraction = std::frexp(double(value), &exponent);
  // frexp gives a fraction in [0.5, 1), so 24 bits hold a float's significand exactly. Example:
  // 1.0f is 0.5 × 2^1, giving mantissa 8388608 with exponent -23, which the loop halves to 1 ×
  // 2^0.
  long mantissa = std::lround(std::ldexp(fraction, 24));
  exponent -= 24;
  while (mantissa % 2 == 0) {
    mantissa /= 2;
    ++exponent;
  }
  return real_param(mantissa, exponent);
}

std::string xy12(unsigned x, unsigned y) {
  std::string out;
  // Example: x 4095, y 0 gives ' ', 'c', '`', '?', '_'; the low two bits of each coordinate travel
  // in Extra.
  out += char(0x20 | ((y >> 7) & 0x1F));                            // HiY
  out += char(0x60 | ((y & 3) << 2) | (x & 3));                     // Extra
  out += char(0x60 | ((y >> 2) & 0x1F));                            // LoY
  out += char(0x20 | ((x >> 7) & 0x1F));                            // HiX
  out += char(0x40 | ((x >> 2) & 0x1F));                            // LoX
  return out;
}

std::string random_xy12_points(uint32_t seed, int points, Xy12Mix mix) {
  std::mt19937 random(seed);
  // The draws come in a fixed order, so a seed always yields the same bytes; adding or moving a
  // draw changes what each seed gives.
  auto part = [&](unsigned cls) { return char(cls << 5 | random() % 32); };
  std::string bytes;
  for (int i = 0; i < points; ++i) {
    if (i > 0 && mix.bells != 0 && random() % mix.bells == 0) bytes += BEL;
    // Bit 0 adds a HiY and bit 1 a LoY; with a LoY, bit 2 adds an Extra before it and bit 3 a HiX
    // after it.
    unsigned form = random() % 16;
    if (form & 1) bytes += part(1);
    if (form & 2) {
      if (form & 4) {
        char extra = part(3);
        if (mix.extra_bit4 != 0) extra = char((extra & ~0x10) | (random() % mix.extra_bit4 == 0 ? 0x10 : 0));
        bytes += extra;
      }
      bytes += part(3);
      if (form & 8) bytes += part(1);
    }
    // Unless high_lox_anywhere is set, a LoX of class 3 goes only after an Extra and LoY, or after
    // a LoY and HiX; elsewhere a plain reader takes it for a LoY.
    const bool high = random() % mix.high_lox == 0;
    bytes += part(high && (mix.high_lox_anywhere || (form & 2 && form & 12)) ? 3 : 2);
  }
  return bytes;
}

std::vector<Point> plain_xy12_decode(const std::string& bytes, size_t* whole) {
  unsigned hix = 0, hiy = 0, loy = 0, extrax = 0, extray = 0;
  std::vector<Point> points;
  size_t i = 0;
  *whole = 0;
  // Past the end cls gives 0, a class no test below accepts, so reading stops there.
  auto cls = [&](size_t k) { return k < bytes.size() ? (unsigned char)bytes[k] >> 5 : 0u; };
  for (;;) {
    while (i < bytes.size() && bytes[i] == BEL) ++i;
    // Class 1 before a LoY is HiY and after it HiX; Extra and LoY share class 3, so a class-3 byte
    // counts as Extra only when another class-3 byte follows.
    if (cls(i) == 1) hiy = (bytes[i++] & 0x1Fu) << 7;
    if (cls(i) == 3) {
      if (cls(i + 1) == 3) extrax = bytes[i] & 3u, extray = (bytes[i] & 0x1Fu) >> 2, ++i;
      loy = (bytes[i++] & 0x1Fu) << 2;
      if (cls(i) == 1) hix = (bytes[i++] & 0x1Fu) << 7;
    }
    if (cls(i) != 2 && cls(i) != 3) return points;
    // The high parts, LoY and the Extra bits keep their values from earlier points when a point
    // leaves them out.
    unsigned x = ((bytes[i++] & 0x1Fu) << 2) | hix | extrax, y = hiy | loy | extray;
    // whole moves only after a complete point, so a trailing partial point stays out of both the
    // points and the length.
    points.push_back({long(x), long(y), 0});
    *whole = i;
  }
}

std::string point(int coor_mode, const Point& p) {
  if (coor_mode == 0) return xy12(unsigned(p.x), unsigned(p.y));
  std::string out = int_param(p.x) + int_param(p.y);
  if (coor_mode == 2) out += int_param(p.z);
  return out;
}

std::string string_param(const std::string& text) { return int_param(long(text.size())) + text; }

std::string command(const char* letters) { return std::string(1, ESC) + letters; }

static std::string run(char opener, int coor_mode, const std::vector<Point>& points) {
  std::string out(1, opener);
  // last starts at the origin, so the first difference is the first point itself.
  Point last;
  for (const Point& p : points) {
    if (coor_mode == 0) {
      out += point(0, p);
    } else {
      out += point(coor_mode, Point{p.x - last.x, p.y - last.y, p.z - last.z});
      last = p;
    }
  }
  out += US;
  return out;
}

std::string vector_run(int coor_mode, const std::vector<Point>& points) {
  return run(GS, coor_mode, points);
}

std::string marker_run(int coor_mode, const std::vector<Point>& points) {
  return run(FS, coor_mode, points);
}

std::string select_code(long code) { return command("%!") + int_param(code); }

std::string set_coor_mode(long mode, long intc_size) {
  return command("UX") + int_param(mode) + int_param(intc_size);
}

std::string app_int(uint32_t code, long value) {
  return command("Ai") + int_param(long(code)) + int_param(value);
}

std::string app_real(uint32_t code, float value) {
  return command("Ar") + int_param(long(code)) + real_param(value);
}

static std::string chars_as_ints(const std::string& text) {
  std::string out = int_param(long(text.size()));
  // Each character goes as its own integer, read as unsigned so bytes above 127 stay positive.
  for (char c : text) out += int_param(static_cast<unsigned char>(c));
  return out;
}

std::string app_string(uint32_t code, const std::string& text) {
  return command("As") + int_param(long(code)) + chars_as_ints(text);
}

std::string app_ints(uint32_t code, const std::vector<long>& values) {
  std::string out = command("AI") + int_param(long(code)) + int_param(long(values.size()));
  for (long v : values) out += int_param(v);
  return out;
}

std::string app_reals(uint32_t code, const std::vector<float>& values) {
  std::string out = command("AR") + int_param(long(code)) + int_param(long(values.size()));
  for (float v : values) out += real_param(v);
  return out;
}

std::string app_strings(uint32_t code, const std::vector<std::string>& texts) {
  std::string out = command("AS") + int_param(long(code)) + int_param(long(texts.size()));
  for (const std::string& t : texts) out += chars_as_ints(t);
  return out;
}

long decode_intc(const std::string& chars) {
  if (chars.empty()) return 0;
  unsigned long magnitude = 0;
  // Each character but the last adds six bits (its code minus 32); the last adds four and the
  // sign, non-negative from 48 up. Example: "!5" gives 1, then (1 << 4) | 5 = 21.
  for (size_t i = 0; i + 1 < chars.size(); ++i)
    magnitude = (magnitude << 6) | ((static_cast<unsigned char>(chars[i]) - 32) & 0x3F);
  unsigned char last = static_cast<unsigned char>(chars.back());
  bool positive = last >= 48;
  magnitude = (magnitude << 4) | ((last - (positive ? 48 : 32)) & 0x0F);
  return positive ? long(magnitude) : -long(magnitude);
}

long decode_int(const std::string& chars) { return decode_intc(chars); }

float decode_real(const std::string& chars, unsigned intc_size) {
  long mantissa = decode_intc(chars.substr(0, intc_size));
  long exponent = decode_int(chars.substr(intc_size, 3));
  return float(std::ldexp(double(mantissa), int(exponent)));
}

bool ReportReader::take(size_t n, std::string* chars) {
  // pos_ never passes data_.size(), so this subtraction cannot wrap.
  if (data_.size() - pos_ < n) return false;
  *chars = data_.substr(pos_, n);
  pos_ += n;
  return true;
}

bool ReportReader::line_feed() {
  if (pos_ >= data_.size() || data_[pos_] != '\n') return false;
  ++pos_;
  return true;
}

// When the characters are present but no line feed follows, this returns false with the position
// already past them.
bool ReportReader::read_int(long* value) {
  std::string chars;
  if (!take(3, &chars)) return false;
  *value = decode_int(chars);
  return line_feed();
}

bool ReportReader::read_intc(long* value) {
  std::string chars;
  if (!take(intc_size_, &chars)) return false;
  *value = decode_intc(chars);
  return line_feed();
}

bool ReportReader::read_real(float* value) {
  std::string chars;
  if (!take(intc_size_ + 3, &chars)) return false;
  *value = decode_real(chars, intc_size_);
  return line_feed();
}

bool ReportReader::read_char(char* value) {
  std::string chars;
  if (!take(1, &chars)) return false;
  *value = chars[0];
  return line_feed();
}

bool ReportReader::read_string(std::string* value) {
  std::string chars;
  if (!take(3, &chars)) return false;
  long length = decode_int(chars);
  // The length and then each character come as 3-character integers; a length of 0 gives an empty
  // string.
  if (length < 0) return false;
  value->clear();
  for (long i = 0; i < length; ++i) {
    if (!take(3, &chars)) return false;
    value->push_back(char(decode_int(chars)));
  }
  return line_feed();
}

}  // namespace tek
