// A binary PPM (P6) image as ghostscript and netpbm write it: the header's
// fields with comment lines between them, then RGB rows top to bottom.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

struct Ppm {
  int width = 0, height = 0;
  std::string rgb;
};

inline Ppm parse_ppm(const std::string& data) {
  Ppm image;
  if (data.compare(0, 2, "P6") != 0) return image;
  size_t p = 2;
  int fields[3] = {0, 0, 0};  // width, height, maximum
  for (int& field : fields) {
    while (p < data.size() && (isspace(uint8_t(data[p])) || data[p] == '#')) {
      if (data[p] == '#') p = data.find('\n', p);
      ++p;
    }
    field = atoi(data.c_str() + p);
    while (p < data.size() && isdigit(uint8_t(data[p]))) ++p;
  }
  image.width = fields[0], image.height = fields[1];
  if (p + 1 <= data.size()) image.rgb = data.substr(p + 1);
  return image;
}
