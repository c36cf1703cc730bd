// Angles as the server keeps them: whole arc-seconds, 1296000 to the full
// turn, and their conversions to degrees and radians.
#pragma once

#include <cmath>
#include <cstdint>

constexpr int32_t FULL_TURN = 1296000;  // arc-seconds
constexpr int32_t ARC_SECONDS_PER_DEGREE = 3600;
constexpr double ARC_SECOND = 4.84813681109536e-6;  // radians

constexpr double degrees_of(double seconds) { return seconds / FULL_TURN * 360.0; }

// Degrees as an angle, rounded and kept within the 32-bit range; NaN gives the lowest.
inline int32_t angle_of(double degrees) {
  double seconds = std::round(degrees * ARC_SECONDS_PER_DEGREE);
  if (!(seconds >= -2147483648.0)) return INT32_MIN;
  if (seconds > 2147483647.0) return INT32_MAX;
  return int32_t(seconds);
}

// Beyond a full turn either way: the remainder, with the sign of the angle.
constexpr int32_t wrap_angle(int32_t seconds) {
  return seconds < -FULL_TURN || seconds > FULL_TURN ? seconds % FULL_TURN : seconds;
}
