// Facet-tree normals as display files keep them: three signed thousandths.
#pragma once

#include <cstdint>

// Thousandths, rounded half away from zero, held within 32 bits: v × 1000 is
// exact in a double (24 + 7 significant bits), and so is adding the half to
// it wherever the sum could reach the next integer.
inline int32_t thousandths(float v) {
  double t = double(v) * 1000.0;
  t = t == t ? t : 0.0;
  t = t < 2147483647.0 ? t : 2147483647.0;
  t = t > -2147483647.0 ? t : -2147483647.0;
  return int32_t(t + (t < 0 ? -0.5 : 0.5));
}

// One normal in thousandths; drawn as a GL_SHORT normal with GL_NORMALIZE.
struct packed_normal {
  int16_t x, y, z;
  bool operator==(const packed_normal&) const = default;
};
static_assert(sizeof(packed_normal) == 6, "a normal array is read by GL as packed shorts");

// A unit normal's components, each within -1..1.
inline packed_normal pack_unit_normal(float x, float y, float z) {
  return packed_normal{int16_t(thousandths(x)), int16_t(thousandths(y)), int16_t(thousandths(z))};
}

// A facet tree's normals: one a point, or, when every point has the same
// one, that one alone.
struct ShellNormals {
  packed_normal* list = nullptr;  // null: none, or every point has `one`
  packed_normal one{};
  bool present = false;
};
