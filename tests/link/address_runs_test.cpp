// The address-run decoders on their own: each decoder, into grid points and
// into run points, gives the points of a plain byte-by-byte reading, stops
// where that reading stops (at the bytes' end, a malformed point or the
// room) and leaves the kept parts that a following lone LoX needs.
#include "link/address_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/link/address_decoders.h"
#include "tests/support/protocol.h"

namespace {

// What one decoding gave: the points as x, y, where it stopped and the last point's start.
struct Decoded {
  std::vector<tek::Point> points;
  size_t stop = 0, last = 0;
  address_parts kept{};
};

Decoded decode(address_decoder how, bool grid, const std::string& bytes, size_t length, unsigned long room) {
  const auto* start = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char *p = start, *last = start;
  Decoded d;
  unsigned long n;
  if (grid) {
    std::vector<int16_t> out(2 * room);
    n = decode_grid_points(how, &p, start + length, &d.kept, room, &last, out.data());
    for (unsigned long i = 0; i < n; ++i) d.points.push_back({long(out[2 * i]), long(out[2 * i + 1]), 0});
  } else {
    std::vector<float> out(3 * room);
    n = decode_run_points(how, &p, start + length, &d.kept, room, &last, out.data());
    for (unsigned long i = 0; i < n; ++i) {
      EXPECT_EQ(out[3 * i + 2], 0.0f);
      d.points.push_back({std::lround(out[3 * i] * 1000.0f), std::lround(out[3 * i + 1] * 1000.0f), 0});
    }
  }
  d.stop = size_t(p - start), d.last = size_t(last - start);
  return d;
}

// The bytes of the first `count` points of a plain reading of `bytes`.
size_t prefix_of(const std::string& bytes, size_t count) {
  size_t whole = 0;
  for (size_t k = 0; k <= bytes.size(); ++k) {
    std::vector<tek::Point> points = tek::plain_xy12_decode(bytes.substr(0, k), &whole);
    if (points.size() == count) return whole;
  }
  return whole;
}

// Runs long enough for many 64-byte windows, in mixes from dense in the forms
// that stop a window (LoX of 96..127, Extras with bit 4) to free of them,
// some damaged halfway; each cut at several lengths and with a room that ends
// inside a window.
TEST(AddressRuns, EachDecoderGivesThePointsOfThePlainReadingAndStopsWhereItStops) {
  const tek::Xy12Mix mixes[] = {{}, {40, false, 30, 0}, {400, false, 300, 0}, {100000, false, 100000, 0}};
  for (address_decoder how : address_decoders()) {
    for (const tek::Xy12Mix& mix : mixes) {
      for (uint32_t seed = 1; seed <= 6; ++seed) {
        std::string bytes = tek::random_xy12_points(seed, 700, mix);
        // Damaged from a point's start on: two Hi bytes in a row, or a control.
        const size_t damage = prefix_of(bytes, 150 + 70 * seed);
        if (seed % 3 == 1) bytes.insert(damage, "\x21\x22");
        if (seed % 3 == 2) bytes.insert(damage, "\x1f");
        size_t whole;
        const std::vector<tek::Point> all = tek::plain_xy12_decode(bytes, &whole);
        ASSERT_GT(all.size(), 150u);
        const size_t lengths[] = {bytes.size(), whole, whole - 1, 72, 71, 64 + seed * 37, 3 * seed};
        for (bool grid : {false, true}) {
          for (size_t length : lengths) {
            for (unsigned long room : {100000UL, 63UL, 64UL, 65UL, 200UL}) {
              const std::string where = std::string(decoder_name(how)) + (grid ? ", grid" : ", run") + ", seed " +
                                        std::to_string(seed) + ", " + std::to_string(length) + " bytes, room " +
                                        std::to_string(room);
              size_t stop;
              std::vector<tek::Point> expected = tek::plain_xy12_decode(bytes.substr(0, length), &stop);
              if (expected.size() > room) expected.resize(room), stop = prefix_of(bytes, room);
              const Decoded d = decode(how, grid, bytes, length, room);
              ASSERT_EQ(d.points.size(), expected.size()) << where;
              ASSERT_TRUE(std::equal(d.points.begin(), d.points.end(), expected.begin(),
                                     [](const tek::Point& a, const tek::Point& b) { return a.x == b.x && a.y == b.y; }))
                  << where;
              EXPECT_EQ(d.stop, stop) << where;
              if (expected.empty()) continue;
              EXPECT_EQ(d.last, prefix_of(bytes, expected.size() - 1)) << where;
              // A lone LoX after the stop takes the kept parts.
              std::string next = bytes.substr(0, stop) + "\x45";
              size_t ignored;
              const tek::Point after = tek::plain_xy12_decode(next, &ignored).back();
              unsigned x = 0, y = 0;
              address_parts kept = d.kept;
              const auto* lone = reinterpret_cast<const unsigned char*>(next.data()) + stop;
              ASSERT_NE(scan_xy12(lone, lone + 1, &kept, &x, &y), nullptr) << where;
              EXPECT_EQ(long(x), after.x) << where;
              EXPECT_EQ(long(y), after.y) << where;
            }
          }
        }
      }
    }
  }
}

}  // namespace
