#include "scene/display_file_codes.h"

#include <cmath>
#include <cstring>

#include "base/cpu_features.h"
#include "scene/display_file.h"
#include "scene/shell_normals.h"

#if QOB_SSE2
#include <emmintrin.h>
#endif
#if QOB_BIT_FIELDS
#include <immintrin.h>
#endif

const char DF_HEADER[] = "Vorq Display File, created by Vorq QOBS 11.1596 2003/08/06.\n";

// ------------------------------------------------------------ number codes

size_t df_encode_int(int32_t v, char* out) {
  size_t n;
  uint64_t w = df_int_code(v, &n);
  memcpy(out, &w, n);
  return n;
}

// A normalised magnitude in [2^30, 2^31) and its exponent: the same result
// as scaling by whole steps of 2^30 and single doublings, since every step
// is exact above the smallest normal number.
void df_float_parts(float v, int32_t* mantissa, int32_t* exponent) {
  float a = std::fabs(v);
  if (std::isnan(v) || a <= 1.1754944e-38f) {
    *mantissa = 0, *exponent = 0;
  } else if (a >= 3.4028235e38f) {
    *mantissa = v < 0 ? -1 : 1, *exponent = 128;
  } else {
    int e;
    float f = std::frexp(a, &e);  // a = f × 2^e, f in [0.5, 1)
    int32_t m = int32_t(std::ldexp(f, 31));
    *mantissa = v < 0 ? -m : m;
    *exponent = e - 31;
  }
}

void df_double_parts(double v, int32_t* mantissa, int32_t* exponent) {
  double a = std::fabs(v);
  if (std::isnan(v) || a <= 2.2250738585072014e-308) {
    *mantissa = 0, *exponent = 0;
  } else if (a >= 1.7976931348623157e308) {
    *mantissa = v < 0 ? -1 : 1, *exponent = 1024;
  } else {
    int e;
    double s = std::ldexp(std::frexp(a, &e), 31);  // in [2^30, 2^31)
    e -= 31;
    if (s >= 2147483647.0) s /= 2, ++e;
    int32_t m = int32_t(s + 0.5);
    *mantissa = v < 0 ? -m : m;
    *exponent = e;
  }
}

// ------------------------------------------------------------ code builders

df_write_paths fastest_df_write_paths() {
  return {QOB_SSE2 != 0, QOB_BIT_FIELDS && fast_bit_fields()};
}

df_write_paths present_df_write_paths() {
  return {QOB_SSE2 != 0, QOB_BIT_FIELDS && bit_fields_present()};
}

// Codes of n values at o, each stored 8 bytes at a time; the next position.
static char* put_code_run(char* o, const int32_t* v, size_t n) {
  for (size_t i = 0; i < n; ++i) o = df_put_code(o, v[i]);
  return o;
}

#if QOB_BIT_FIELDS
// By the index of a magnitude's top bit (0 for 0): the code's length, and
// the right shift that leaves its bytes first.
struct df_code_shape {
  uint8_t length[32], shift[32];
};
constexpr df_code_shape df_code_shapes = [] {
  df_code_shape shapes{};
  for (unsigned top = 0; top < 32; ++top) {
    unsigned groups = (top + 2) / 6;
    shapes.length[top] = uint8_t(groups + 1);
    shapes.shift[top] = uint8_t(56 - 8 * groups);
  }
  return shapes;
}();

// The same with the last 4 bits and the groups spread into bytes by one bit
// deposit: no branch between short and long codes.
__attribute__((target("bmi,bmi2"))) static char* put_code_run_by_deposit(char* o, const int32_t* v, size_t n) {
#pragma GCC unroll 4
  for (size_t i = 0; i < n; ++i) {
    uint32_t s = uint32_t(v[i] >> 31), m = (uint32_t(v[i]) ^ s) - s;
    unsigned top = 31 ^ unsigned(__builtin_clz(m | 1));
    uint64_t w = (_pdep_u64(m, 0x3F3F3F3F3F0F) | 0x404040404030) - (s & 0x10);
    w = __builtin_bswap64(w) >> df_code_shapes.shift[top];
    memcpy(o, &w, 8);
    o += df_code_shapes.length[top];
  }
  return o;
}
#endif

char* df_put_code_run(char* o, const int32_t* v, size_t n, bool bit_deposit) {
#if QOB_BIT_FIELDS
  if (bit_deposit) return put_code_run_by_deposit(o, v, n);
#else
  (void)bit_deposit;
#endif
  return put_code_run(o, v, n);
}

// Two at a time: NaN gives 0, and the bounds and halves as thousandths() has them.
void df_thousandths(const float* v, uint32_t n, int32_t* out, bool vector) {
  uint32_t i = 0;
#if QOB_SSE2
  if (vector) {
    const __m128d scale = _mm_set1_pd(1000.0), high = _mm_set1_pd(2147483647.0), low = _mm_set1_pd(-2147483647.0);
    const __m128d half = _mm_set1_pd(0.5), sign = _mm_set1_pd(-0.0);
    for (; i + 2 <= n; i += 2) {
      __m128 pair = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + i)));
      __m128d t = _mm_mul_pd(_mm_cvtps_pd(pair), scale);
      t = _mm_and_pd(t, _mm_cmpord_pd(t, t));
      t = _mm_max_pd(_mm_min_pd(t, high), low);
      t = _mm_add_pd(t, _mm_or_pd(half, _mm_and_pd(t, sign)));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_cvttpd_epi32(t));
    }
  }
#else
  (void)vector;
#endif
  for (; i < n; ++i) out[i] = thousandths(v[i]);
}
