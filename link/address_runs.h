// Runs of 12-bit addresses in the command stream, decoded straight from
// the input buffer: one address, and whole runs by the plain decoder or, where
// the processor has the byte shuffle and a fast bit extract, in two passes
// over 64 bytes at a time. Both decoders give the same points.
#pragma once

#include <cstdint>

// The kept parts of the 12-bit address; each stays until the stream sends it again.
struct address_parts {
  unsigned hix, hiy, loy, extrax, extray;
};

// One address lying whole in [p, end), the kept parts updated: the position
// after it; null when it is cut by `end` or malformed, with parts of it
// perhaps in *a, so a caller keeps them only on success.
inline const unsigned char* scan_xy12(const unsigned char* p, const unsigned char* end, address_parts* a, unsigned* x,
                                      unsigned* y) {
  if (p >= end) return nullptr;
  unsigned c = *p++;
  if (c >= 32 && c <= 63) {
    a->hiy = (c & 0x1Fu) << 7;
    if (p >= end) return nullptr;
    c = *p++;
  }
  if (c >= 96 && c <= 127) {
    if (p >= end) return nullptr;
    unsigned after = *p++;
    if (after >= 96 && after <= 127) {
      a->extrax = c & 3u;
      a->extray = (c & 0x1Fu) >> 2;
      c = after;
      if (p >= end) return nullptr;
      after = *p++;
    }
    a->loy = (c & 0x1Fu) << 2;
    c = after;
    if (c >= 32 && c <= 63) {
      a->hix = (c & 0x1Fu) << 7;
      if (p >= end) return nullptr;
      c = *p++;
    }
  }
  if (c < 64 || c > 127) return nullptr;
  *x = ((c & 0x1Fu) << 2) | a->hix | a->extrax;
  *y = a->hiy | a->loy | a->extray;
  return p;
}

enum class address_decoder { plain, two_pass };

// The two-pass decoder where this processor has it fast, else the plain
// one: the server's choice.
address_decoder fastest_address_decoder();
// The two-pass decoder wherever this processor has its instructions, fast or
// not: the tests run it there.
address_decoder present_address_decoder();

// The first address at p < end, as x | y << 16 in *xy: its length, the kept
// parts updated; 0, changing nothing, when it is cut by `end` or malformed.
unsigned scan_address(const unsigned char* p, const unsigned char* end, address_parts* a, uint32_t* xy);

// The addresses of a run from *p, one after the other, until one is cut by
// `end` or malformed or `room` are read: moves *p, *last (the last one's
// start) and the kept parts, and returns their number. Grid points are x, y
// as two int16; run points x, y, 0 in thousandths, as floats. `how` is
// two_pass only where present_address_decoder gives it.
unsigned long decode_grid_points(address_decoder how, const unsigned char** p, const unsigned char* end,
                                 address_parts* a, unsigned long room, const unsigned char** last, int16_t* out);
unsigned long decode_run_points(address_decoder how, const unsigned char** p, const unsigned char* end,
                                address_parts* a, unsigned long room, const unsigned char** last, float* out);
