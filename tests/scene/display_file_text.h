// The text of display files for tests: number codes as the writer codes
// them, the prelude and records.
#pragma once

#include <cstdint>
#include <ctime>
#include <initializer_list>
#include <random>
#include <string>

#include "scene/display_file.h"

namespace display_file {

inline std::string code(int32_t v) {
  char b[8];
  return std::string(b, df_encode_int(v, b));
}

// What follows the prelude (header line and three integers): what two saves
// of the same scene share, whatever second each was made in.
inline std::string after_prelude(const std::string& file) {
  size_t p = file.find('\n') + 1;
  for (int k = 0; k < 3; ++k) {
    while (p < file.size() && uint8_t(file[p]) >= 0x40) ++p;
    ++p;
  }
  return p <= file.size() ? file.substr(p) : "";
}

// The prelude of a file: header line, version, time, stamp word, options.
inline std::string prelude(uint32_t created, int32_t version = 0, int32_t stamp_word = 0, int32_t options = 0) {
  std::string s = DF_HEADER + code(version);
  // The time as the writer puts it: the unsigned magnitude.
  char b[8];
  s += created <= 0x7FFFFFFF ? code(int32_t(created)) : std::string(b, 0);
  if (created > 0x7FFFFFFF) {
    uint32_t v = created;
    const char groups[6] = {char(0x40 | (v >> 28)), char(0x40 | ((v >> 22) & 0x3F)), char(0x40 | ((v >> 16) & 0x3F)),
                            char(0x40 | ((v >> 10) & 0x3F)), char(0x40 | ((v >> 4) & 0x3F)), char((v & 0xF) | 0x30)};
    s += std::string(groups, 6);
  }
  return s + code(stamp_word) + code(options);
}
inline uint32_t now() { return uint32_t(time(nullptr)); }
inline std::string f(float v) {
  int32_t m, e;
  df_float_parts(v, &m, &e);
  return code(m) + code(e);
}
inline std::string floats(std::initializer_list<float> values) {
  std::string s;
  for (float v : values) s += f(v);
  return s;
}
// A record line of a token and its encoded fields.
inline std::string rec(int token, const std::string& fields) { return code(token) + fields + "\n"; }
inline std::string shell_record(int level, int material = 1, int32_t strip_length = 3, int32_t last_index = 2) {
  std::string s = code(material) + code(level) + f(1e-6f);
  s += code(3) + code(0) + code(0) + code(0) + code(1000) + code(0) + code(0) + code(-1000) + code(1000) + code(0);
  s += code(3);
  for (int k = 0; k < 3; ++k) s += code(0) + code(0) + code(k == 0 ? 1000 : 0);
  s += code(0) + code(0);
  s += code(5) + code(1) + code(strip_length) + code(0) + code(1) + code(last_index);
  s += code(1) + code(1) + floats({0, 0, 1, 1, 0});
  return rec(DF_GEOMSHELL, s);
}
inline std::string polyline_record(int colour = 3, int width = 2, int stipple = 0, int points = 2) {
  std::string s = code(3 * points);
  for (int p = 0; p < points; ++p) s += floats({float(p), 0, 0});
  return rec(DF_POLYLINE, s + code(colour) + code(width) + code(stipple));
}
inline std::string end_record() { return rec(DF_END, ""); }

// A display file of `shells` facet shells of `points` points each, one strip
// through them all, their coordinates random steps of up to four code groups.
inline std::string big_file(int shells, int32_t points) {
  uint32_t created = now();
  std::string file = prelude(created, 0, int32_t(created));
  std::mt19937 random(11);
  std::uniform_int_distribution<int32_t> step(-0x3FFFF, 0x3FFFF);
  for (int k = 0; k < shells; ++k) {
    file += code(DF_GEOMSHELL) + code(1) + code(1) + floats({1e-6f}) + code(points);
    for (int32_t i = 0; i < 3 * points; ++i) file += code(step(random));
    file += code(0) + code(0) + code(0) + code(points + 2) + code(1) + code(points);
    for (int32_t i = 0; i < points; ++i) file += code(i);
    file += code(1) + code(1) + floats({0, 0, 1, 1, 0}) + "\n";
  }
  return file + code(DF_END) + "\n";
}

}  // namespace display_file
