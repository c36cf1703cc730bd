// The display file: a text snapshot of the 3D scene (palette, view,
// materials, lights, environment, mirror mode and the geometry of every
// visible segment) written by `write_df` and read back by `read_df`. The
// number codes and their builders are in display_file_codes.cpp, the writer
// and saving in display_file_writer.cpp, the reader in display_file_reader.cpp.
//
// Integers are printable groups of 6 bits, most significant first, ended by
// a character that carries the last 4 bits and the sign; reals are a
// mantissa and a power-of-two exponent; records end with a line feed.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/atomic_file.h"
#include "scene/shell_normals.h"

enum df_tokens {
  DF_END = 0,
  DF_GEOMSHELL = 1,
  DF_VIEWING_MATRICES = 2,
  DF_VIEWING_VOLUME = 3,
  DF_AMBIENT_LIGHT = 4,
  DF_BEAM_LIGHT = 5,
  DF_POINT_LIGHT = 6,
  DF_SPOT_LIGHT = 7,
  DF_ENVIRONMENT = 8,
  DF_MATERIALS = 9,
  DF_MIRROR_SWITCH = 10,
  DF_POLYLINE = 11,
  DF_COLORMAP = 12,
  DF_DEPTH_OF_FIELD = 13,
  DF_LENS_FLARES = 14,
  DF_FOG = 15,
  DF_VIEW = 16,
};

// Option bits of the header, from the display options.
enum : uint32_t {
  DF_REFLECTIONS = 0x001,
  DF_REFLECTION_NOT_1 = 0x002,
  DF_REFLECTION_3 = 0x004,
  DF_TRANSPARENCY = 0x008,
  DF_TEXTURES = 0x010,
  DF_TWO_SIDED = 0x020,
  DF_SELF_SHADOWS = 0x040,
  DF_SOFT_SHADOWS = 0x080,
  DF_SHADOW_MAPS = 0x100,
  DF_LENS_FLARES_SHOWN = 0x200,
};

// The first 60 bytes of every display file; readers compare the first 40.
extern const char DF_HEADER[];

// The code of a magnitude as 8 bytes, first character in the lowest byte,
// and its length: (bit width + 1) / 6 groups of 6 bits, then the last 4 bits
// with the sign.
// Two group characters of 12 bits, the first in the low byte.
inline constexpr auto df_group_pairs = [] {
  std::array<uint16_t, 4096> pairs{};
  for (unsigned x = 0; x < 4096; ++x) pairs[x] = uint16_t(0x4040 | (x & 0x3F) | (x >> 6) << 8);
  return pairs;
}();

constexpr uint64_t df_code(uint32_t m, bool negative, size_t* length) {
  unsigned groups = (unsigned(std::bit_width(m)) + 1) / 6;
  uint32_t h = m >> 4;
  uint64_t w = (m & 0xF) | (negative ? 0x20u : 0x30u) | uint64_t(df_group_pairs[h & 0xFFF]) << 8 |
               uint64_t(df_group_pairs[(h >> 12) & 0xFFF]) << 24 | uint64_t(0x40 | h >> 24) << 40;
  *length = groups + 1;
  return __builtin_bswap64(w) >> (8 * (7 - groups));
}

constexpr uint64_t df_int_code(int32_t v, size_t* length) {
  return df_code(v < 0 ? 0u - uint32_t(v) : uint32_t(v), v < 0, length);
}

// The codes of −1023..1023 (one or two characters), the length in the top byte.
constexpr int32_t DF_SHORT = 1024;
inline constexpr auto df_short_codes = [] {
  std::array<uint32_t, 2 * DF_SHORT> codes{};
  for (int32_t v = 1 - DF_SHORT; v < DF_SHORT; ++v) {
    size_t n = 0;
    uint64_t w = df_int_code(v, &n);
    codes[size_t(v + DF_SHORT)] = uint32_t(w) | uint32_t(n) << 24;
  }
  return codes;
}();

// The code of v at o, short ones from the table; the next position. Codes
// are stored 8 bytes at a time, so 8 bytes must be free at o.
inline char* df_put_code(char* o, int32_t v) {
  if (uint32_t(v) + uint32_t(DF_SHORT - 1) < uint32_t(2 * DF_SHORT - 1)) {
    uint32_t c = df_short_codes[size_t(v + DF_SHORT)];
    memcpy(o, &c, 4);
    return o + (c >> 24);
  }
  size_t length;
  uint64_t w = df_int_code(v, &length);
  memcpy(o, &w, 8);
  return o + length;
}

// Levels of detail a segment's facet trees have.
constexpr int DF_LEVELS = 10;

// The writer's fast paths, each writing the bytes of its plain twin: the
// thousandths of points two at a time (SSE2), and the codes built by one bit
// deposit (BMI2, where it is fast).
struct df_write_paths {
  bool vector_thousandths = false;
  bool bit_deposit = false;
};
// The paths this processor has fast: the server's choice.
df_write_paths fastest_df_write_paths();
// Every path whose instructions this processor has, fast or not: the tests run them.
df_write_paths present_df_write_paths();

// A display-file writer: into a file (replaced as a whole on close) or into
// an open stream such as an application's input. Output is buffered here;
// the first failing write is remembered and reported by close.
class write_df {
 public:
  explicit write_df(df_write_paths paths = {}) : paths(paths) {}
  write_df(const write_df&) = delete;
  write_df& operator=(const write_df&) = delete;
  ~write_df();

  // False on success; on failure the message is printed and true returned.
  bool open(const char* name, int32_t stamp);
  // Takes the stream (closed by close); true when it is null or one is held.
  // Past `most` bytes the writing stops as failed (EFBIG).
  bool set_stream(FILE* stream, int32_t stamp, int64_t most = INT64_MAX);
  void put_header(int32_t stamp);
  void begin(df_tokens token) { put_int(token); }
  void end() { put_char('\n'); }
  void put_int(int32_t v) {
    if (sizeof buffer - used < 8) flush();
    used = size_t(df_put_code(buffer + used, v) - buffer);
  }
  void put_uint(uint32_t v);  // the magnitude as it is, never negative
  void put_float(float v);
  void put_double(double v);
  void put_string(const char* s);
  // The codes of n values without their count.
  void put_codes(const int32_t* v, size_t n);
  void put_int_array(const int32_t* a, uint32_t n);
  void put_uint_array(const uint32_t* a, uint32_t n);
  void put_float_array(const float* a, uint32_t n);
  // n points of 3 floats as differences of thousandths.
  void put_xyz_plus_array(const float* xyz, uint32_t n);
  // n normals as the same differences, from the thousandths they are kept in.
  void put_normal_array(const ShellNormals& normals, uint32_t n);
  // Writes record 0, closes; true (with the message) when anything failed.
  bool close();
  bool is_open() const { return stream != nullptr; }

 private:
  void put_char(char c) {
    if (used == sizeof buffer) flush();
    buffer[used++] = c;
  }
  void flush();
  char* room(size_t bytes);
  // n points whose thousandths `fill(first, count, out)` gives a block at a time.
  template <typename F>
  void put_thousandths_points(uint32_t n, F fill);

  df_write_paths paths;
  FILE* stream = nullptr;
  atomic_file file{};
  bool atomic = false;
  int error = 0;  // the errno value of the first failed write
  int64_t written = 0, most = INT64_MAX;  // bytes given to the stream, and the most it takes
  size_t used = 0;
  char buffer[1 << 16];
};

// Writes the scene after the header: 0, −1 when no segment is visible, −2
// when closing failed. With all_levels every level of detail is written.
int save_df(write_df* out, bool all_levels);

// The scene a display file is read into: no segments, an empty material
// list and light table, entity 1 of type 1 with level 1 named "DF file".
void clear_df_scene();

// Reads a display file (null name: standard input) into the scene; 0 with
// geometry, −3 without, −1 cannot open, −2 at end before anything was read,
// −5 bad header or negative version, −6 version above 10, −7 bad time.
int read_df(const char* name, int32_t* stamp, int32_t* options);
// The same from an open stream, which stays open (the fuzz target's entry).
int read_df_stream(FILE* stream, int32_t* stamp, int32_t* options);

// The integer and real codes, for the tests: `decode` reads from the text
// and returns the characters used.
size_t df_encode_int(int32_t v, char* out);
void df_float_parts(float v, int32_t* mantissa, int32_t* exponent);
void df_double_parts(double v, int32_t* mantissa, int32_t* exponent);
