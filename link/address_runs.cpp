#include "link/address_runs.h"

#include <bit>
#include <cstring>

#include "base/cpu_features.h"

#if QOB_BIT_FIELDS
#include <immintrin.h>
#endif

namespace {

// The kept address parts in two words while a run is decoded: `parts` holds
// HiX and Extra's x bits in its low half, HiY and LoY in its high half, and
// `extra_y` Extra's y bits in its high half; a point is both with LoX added.
struct packed_address {
  uint32_t parts, extra_y;
  explicit packed_address(const address_parts& a)
      : parts(a.hix | a.extrax | (a.hiy | a.loy) << 16), extra_y(a.extray << 16) {}
  address_parts unpacked() const {
    return {parts & 0xF80u, (parts >> 16) & 0xF80u, (parts >> 16) & 0x7Cu, parts & 3u, extra_y >> 16};
  }
  // The point as scan_xy12 reads it from `v`, the bytes at the read position
  // (first byte lowest, 0 past the buffer's end): its length, x | y << 16 in
  // *xy; 0, changing nothing, when it is cut or malformed. One byte's class
  // is its top three bits: Hi 001, LoX 010, LoY or Extra 011. The common
  // form, Extra LoY LoX, is one test.
  unsigned scan(uint64_t v, uint32_t* xy) {
    const uint32_t w = uint32_t(v);
    if ((w & 0xE0E0E0u) == 0x406060u) {
      parts = (parts & 0x0F800F80u) | (w & 3u) | ((w << 10) & 0x7C0000u);
      extra_y = (w & 0x1Cu) << 14;
      *xy = parts | extra_y | ((w >> 14) & 0x7Cu);
      return 3;
    }
    uint32_t p = parts, e = extra_y;
    unsigned n = 0;
    if ((v & 0xE0) == 0x20) {
      p = (p & ~0x0F800000u) | uint32_t(v & 0x1F) << 23;
      v >>= 8, ++n;
    }
    if ((v & 0xE0) == 0x60) {
      if ((v & 0xE000) == 0x6000) {
        p = (p & ~3u) | uint32_t(v & 3);
        e = uint32_t(v & 0x1C) << 14;
        v >>= 8, ++n;
      }
      p = (p & ~0x7C0000u) | uint32_t(v & 0x1F) << 18;
      v >>= 8, ++n;
      if ((v & 0xE0) == 0x20) {
        p = (p & ~0xF80u) | uint32_t(v & 0x1F) << 7;
        v >>= 8, ++n;
      }
    }
    if ((v & 0xC0) != 0x40) return 0;  // not 64..127
    parts = p, extra_y = e;
    *xy = p | e | uint32_t(v & 0x1F) << 2;
    return n + 1;
  }
};

// Each 12-bit address in the units of a run point, as read_run_point makes it.
constexpr auto address_units = [] {
  struct { float f[4096]; } t{};
  for (long i = 0; i < 4096; ++i) t.f[i] = float(i) * 0.001f;
  return t;
}();

inline uint64_t load_word(const unsigned char* p) {
  uint64_t w;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&w, p, 8);
  } else {
    w = 0;
    for (int i = 7; i >= 0; --i) w = w << 8 | p[i];
  }
  return w;
}

// The bytes at p < end as load_word reads them, 0 past end.
inline uint64_t load_bytes(const unsigned char* p, const unsigned char* end) {
  if (end - p >= 8) return load_word(p);
  unsigned char b[8] = {};
  std::memcpy(b, p, size_t(end - p));
  return load_word(b);
}

// A grid point x | y << 16 as two int16, x first.
inline void put_grid_point(int16_t* out, uint32_t xy) {
  if constexpr (std::endian::native == std::endian::little)
    std::memcpy(out, &xy, 4);
  else
    out[0] = int16_t(xy & 0xFFFF), out[1] = int16_t(xy >> 16);
}

#if QOB_BIT_FIELDS
// ---- Two-pass decode of 12-bit address runs, 64 bytes a window
// Pass 1 classifies the window's bytes by their top bits into masks. While
// the window holds no LoX of 96..127 (it needs three 011 bytes in a row, or
// 011 001 011) and no two Hi bytes in a row, the LoX bytes of 64..95 are
// exactly the address ends, and at most four bytes lie before each. Pass 2
// takes each address from the bytes after the last end through a table
// indexed by which of them are Hi bytes: one byte shuffle puts them in the
// kept parts, one bit extract makes the point.

// The kept parts as eight bytes, each the address byte it came from: Extra,
// LoX, HiX, 0, Extra, LoY, HiY, 0. Its bits under KEPT_BITS, gathered, are
// x | y << 16 while Extra's bit 4 is clear (that bit would add into LoY's).
constexpr uint64_t KEPT_BITS = 0x001F1F0C0F1F1F03;

// An address's bytes up to its LoX, indexed by their Hi bits under a top
// bit at the LoX: where each kept byte comes from (a shuffle control; 0x80
// gives 0) and which kept bytes stay. `take` 0: a form the plain decoder refuses.
struct address_shapes_table {
  uint64_t take[32], keep[32];
};
constexpr address_shapes_table address_shapes = [] {
  address_shapes_table t{};
  for (unsigned index = 1; index < 32; ++index) {
    const int g = int(std::bit_width(index)) - 1;
    const auto is_hi = [&](int k) { return (index >> k & 1) != 0; };
    int i = 0, hiy = -1, extra = -1, loy = -1, hix = -1;
    if (i < g && is_hi(i)) hiy = i++;
    if (i < g && !is_hi(i)) {
      if (i + 1 < g && !is_hi(i + 1)) extra = i++;
      loy = i++;
      if (i < g && is_hi(i)) hix = i++;
    }
    if (i != g) continue;
    const int from[8] = {extra, g, hix, -1, extra, loy, hiy, -1};
    for (int j = 0; j < 8; ++j) {
      t.take[index] |= uint64_t(from[j] < 0 ? 0x80 : from[j]) << 8 * j;
      if (from[j] < 0 && j != 3 && j != 7) t.keep[index] |= uint64_t(0xFF) << 8 * j;
    }
  }
  return t;
}();
// Every form of at most four bytes before the LoX without Hi Hi, Lo Lo Lo or
// Lo Hi Lo (what a window's stops exclude) is in the table.
static_assert([] {
  for (unsigned index = 1; index < 32; ++index) {
    const unsigned g = unsigned(std::bit_width(index)) - 1, hi = index & ((1u << g) - 1), lo = ~hi & ((1u << g) - 1);
    const bool stops = (hi & hi << 1) != 0 || (lo & lo << 1 & lo << 2) != 0 || (lo & hi << 1 & lo << 2) != 0;
    if (!stops && address_shapes.take[index] == 0) return false;
  }
  return true;
}());

// Points of whole windows from *p (an address start) while 72 bytes are
// left and `room` holds a window's points, as packed_address::scan reads
// them one by one, handed to put(i, x | y << 16) as points n, n + 1, ...;
// moves *p, *last (the last point's start) and the kept parts. Returns the
// next point's number; *plain_until is where the plain decoder takes over up to.
template <class Put>
__attribute__((target("ssse3,popcnt,bmi,bmi2"))) unsigned long decode_address_windows(
    const unsigned char** p_io, const unsigned char* end, packed_address* a, unsigned long n, unsigned long room,
    const unsigned char** last, const unsigned char** plain_until, Put put) {
  const unsigned char* p = *p_io;
  const address_parts parts = a->unpacked();
  *plain_until = end;
  if (parts.extray > 3) {
    *plain_until = p + 64;
    return n;
  }
  uint64_t kept = parts.extrax | uint64_t(parts.hix >> 7) << 16 | uint64_t(parts.extray << 2) << 32 |
                  uint64_t(parts.loy >> 2) << 40 | uint64_t(parts.hiy >> 7) << 48;
  while (end - p >= 72 && room - n >= 64) {
    // Bits 7, 6, 5 and 4 of each byte.
    uint64_t b7 = 0, b6 = 0, b5 = 0, b4 = 0;
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
      const __m128i v1 = _mm_add_epi8(v, v), v2 = _mm_add_epi8(v1, v1);
      b7 |= uint64_t(uint32_t(_mm_movemask_epi8(v))) << 16 * k;
      b6 |= uint64_t(uint32_t(_mm_movemask_epi8(v1))) << 16 * k;
      b5 |= uint64_t(uint32_t(_mm_movemask_epi8(v2))) << 16 * k;
      b4 |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_add_epi8(v2, v2)))) << 16 * k;
    }
    const uint64_t h = ~b7 & ~b6 & b5, x = ~b7 & b6 & ~b5, t = ~b7 & b6 & b5;
    // Where the window stops being taken: a byte outside 32..127, a byte that
    // may be a LoX of 96..127, a Hi byte after a Hi byte, an Extra with bit 4.
    const uint64_t stops = ~(h | x | t) | (t & t << 1 & t << 2) | (t & h << 1 & t << 2) | (h & h << 1) |
                           (t & t >> 1 & b4);
    const unsigned limit = stops != 0 ? unsigned(__builtin_ctzll(stops)) : 64;
    uint64_t ends = _bzhi_u64(x, limit);
    if (ends == 0) {
      *plain_until = p + limit + 1;
      break;
    }
    const uint64_t marks = h | x;
    unsigned start = 0, e;
    do {
      e = unsigned(__builtin_ctzll(ends));
      const uint64_t index = _bzhi_u64(marks >> start, e + 1 - start);
      const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + start));
      const __m128i take = _mm_cvtsi64_si128(int64_t(address_shapes.take[index]));
      kept = (kept & address_shapes.keep[index]) | uint64_t(_mm_cvtsi128_si64(_mm_shuffle_epi8(bytes, take)));
      put(n++, uint32_t(_pext_u64(kept, KEPT_BITS)));
      start = e + 1;
      ends &= ends - 1;
    } while (ends != 0);
    const uint64_t before_last = _bzhi_u64(x, e);
    *last = p + (before_last != 0 ? 64 - __builtin_clzll(before_last) : 0);
    p += start;
    if (limit < 64) {
      *plain_until = p - start + limit + 1;
      break;
    }
  }
  *a = packed_address(address_parts{unsigned(kept >> 16 & 0x1F) << 7, unsigned(kept >> 48 & 0x1F) << 7,
                                    unsigned(kept >> 40 & 0x1F) << 2, unsigned(kept & 3),
                                    unsigned(kept >> 32 & 0x1C) >> 2});
  *p_io = p;
  return n;
}
#endif

// Points of a 12-bit address run from *p, as packed_address::scan reads them
// one after the other, handed to put(i, x | y << 16) as points 0, 1, ...,
// until one is cut by `end` or malformed or `room` points are read; moves
// *p, *last (the last point's start) and the kept parts. Returns the number
// of points.
template <class Put>
unsigned long scan_addresses(address_decoder how, const unsigned char** p_io, const unsigned char* end,
                             packed_address* a, unsigned long room, const unsigned char** last, Put put) {
  const unsigned char* p = *p_io;
  unsigned long n = 0;
  unsigned length = 1;
  uint32_t xy;
  while (length != 0 && n < room && p < end) {
    const unsigned char* plain_until = end;
#if QOB_BIT_FIELDS
    if (how == address_decoder::two_pass) n = decode_address_windows(&p, end, a, n, room, last, &plain_until, put);
#else
    (void)how;
#endif
    for (; n < room && p < plain_until && p < end && (length = a->scan(load_bytes(p, end), &xy)) != 0;
         *last = p, p += length)
      put(n++, xy);
  }
  *p_io = p;
  return n;
}

}  // namespace

address_decoder fastest_address_decoder() {
  return fast_bit_fields() && byte_shuffle() ? address_decoder::two_pass : address_decoder::plain;
}

address_decoder present_address_decoder() {
  return bit_fields_present() && byte_shuffle() ? address_decoder::two_pass : address_decoder::plain;
}

unsigned scan_address(const unsigned char* p, const unsigned char* end, address_parts* a, uint32_t* xy) {
  packed_address packed(*a);
  const unsigned length = packed.scan(load_bytes(p, end), xy);
  if (length != 0) *a = packed.unpacked();
  return length;
}

unsigned long decode_grid_points(address_decoder how, const unsigned char** p, const unsigned char* end,
                                 address_parts* a, unsigned long room, const unsigned char** last, int16_t* out) {
  packed_address packed(*a);
  const unsigned long n = scan_addresses(how, p, end, &packed, room, last,
                                         [out](unsigned long i, uint32_t xy) { put_grid_point(out + 2 * i, xy); });
  *a = packed.unpacked();
  return n;
}

unsigned long decode_run_points(address_decoder how, const unsigned char** p, const unsigned char* end,
                                address_parts* a, unsigned long room, const unsigned char** last, float* out) {
  packed_address packed(*a);
  const unsigned long n = scan_addresses(how, p, end, &packed, room, last, [out](unsigned long i, uint32_t xy) {
    out[3 * i] = address_units.f[xy & 0xFFFF];
    out[3 * i + 1] = address_units.f[xy >> 16];
    out[3 * i + 2] = 0.0f;
  });
  *a = packed.unpacked();
  return n;
}
