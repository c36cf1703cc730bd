// Selection by position and by region on 1,000,000 triangles (a grid in the
// plane y = 0 under the start-up camera), held as one segment and as 1000
// segments of 1000, against a brute-force reference in the same run that
// projects every vertex with the same viewing matrix and tests every
// triangle. Both must agree at every position: the same segments, distances
// within 1e-5.
#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <vector>

#include "base/checked_mm.h"
#include "bench/graphics_start.h"
#include "bench/paired.h"
#include "runtime/predefined.h"
#include "runtime/read_tables.h"
#include "scene/segment_store.h"
#include "scene/selection.h"
#include "tests/support/yarl_writer.h"
#include "view/graphics_window.h"
#include "view/repaint.h"
#include "view/transforms.h"
#include "view/views.h"

namespace {

// The grid: QX by QZ quads over x -1800..1800, z -1400..1400, cut into tiles
// of TX by TZ quads, one segment each when tiled.
constexpr int QX = 1000, QZ = 500, TX = 25, TZ = 20;
// The grid spans 3600 by 2800 units, so each quad is 3.6 wide in x and 5.6 deep in z; 1000 by 500
// quads cut into 25 by 20 tiles gives 40 by 25 tiles, 1000 segments of 500 quads or 1000 triangles
// each.
constexpr float X0 = -1800, X1 = 1800, Z0 = -1400, Z1 = 1400;

// Vertex column i lies at x = -1800 + 3.6 i, so i = 0 gives -1800, i = 500 gives 0 and i = QX
// gives 1800; grid_z works the same way in z with steps of 5.6.
float grid_x(int i) { return X0 + (X1 - X0) * float(i) / QX; }
float grid_z(int j) { return Z0 + (Z1 - Z0) * float(j) / QZ; }

template <typename T>
T* checked_array(size_t n) {
  // Returns uninitialised storage for n elements; add_block writes every element before handing
  // the arrays on.
  return static_cast<T*>(CheckedMalloc(n * sizeof(T)));
}

// Quads i0..i1 by j0..j1 as one shell of strips, one strip per row, in segment n.
void add_block(unsigned long n, int i0, int i1, int j0, int j1) {
  // columns counts vertices per row and rows counts quad rows, so a 25 by 20 tile has 26 columns,
  // 20 rows and 26 * 21 = 546 points.
  int columns = i1 - i0 + 1, rows = j1 - j0;
  auto* points = checked_array<vector_type>(size_t(columns) * (rows + 1));
  auto* colours = checked_array<float>(size_t(columns) * (rows + 1) * 3);
  for (int j = 0; j <= rows; ++j)
    for (int i = 0; i < columns; ++i) {
      size_t k = size_t(j) * columns + i;
      points[k] = {grid_x(i0 + i), 0, grid_z(j0 + j)};
      // Every vertex gets the same colour, red and green 0.5 and blue 1.
      colours[3 * k] = colours[3 * k + 1] = 0.5f, colours[3 * k + 2] = 1;
    }
  // The index list is one strip count, then for each strip its length followed by its indices; a
  // tile needs 1 + 20 * (1 + 52) = 1061 entries.
  size_t n_indices = 1 + size_t(rows) * (1 + 2 * columns);
  auto* indices = checked_array<uint32_t>(n_indices);
  size_t at = 0;
  indices[at++] = uint32_t(rows);
  for (int j = 0; j < rows; ++j) {
    // Each strip alternates between row j and row j + 1, so 2 * columns indices give 2 * columns -
    // 2 triangles: 50 per tile row, 1000 per tile.
    indices[at++] = uint32_t(2 * columns);
    for (int i = 0; i < columns; ++i) {
      indices[at++] = uint32_t(j * columns + i);
      indices[at++] = uint32_t((j + 1) * columns + i);
    }
  }
  // The facet tree is filled between opening and closing segment n, which places it in that
  // segment.
  create_segment(n);
  fill_colored_facet_tree(static_cast<unsigned long>(size_t(columns) * (rows + 1)), points, ShellNormals{}, colours,
                          n_indices, indices,
                          nullptr);
  close_segment();
}

void build(bool tiled) {
  delete_all_segments();
  // Untiled, segment 1 holds all 1001 by 501 vertices.
  if (!tiled) return add_block(1, 0, QX, 0, QZ);
  unsigned long n = 0;
  // Tiles are numbered from 1, row of tiles by row in z, in the same order as the segment formula
  // in project_all.
  for (int j = 0; j < QZ; j += TZ)
    for (int i = 0; i < QX; i += TX) add_block(++n, i, i + TX, j, j + TZ);
}

// ---- The reference ----

struct Tri {
  float a[2], b[2], c[2];
  unsigned long segment;
};
std::vector<Tri> triangles;  // projected by the reference at each position

void project(const double* m, float x, float y, float z, float out[2]) {
  double c[4];
  // m is read column by column: the point (x, y, z, 1) is multiplied by the 4 by 4 matrix and then
  // divided by w for normalised coordinates.
  for (int r = 0; r < 4; ++r) c[r] = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r];
  out[0] = float(c[0] / c[3]);
  out[1] = float(c[1] / c[3]);
}

// Projects every vertex of the grid with the viewing matrix, triangle by triangle.
void project_all(bool tiled) {
  const double* m = get_viewing_matrix();
  // Two floats per grid vertex, rows of QX + 1 vertices ordered by z, so each vertex is projected
  // once and shared by up to six triangles.
  std::vector<float> xs(size_t(QX + 1) * (QZ + 1) * 2);
  for (int j = 0; j <= QZ; ++j)
    for (int i = 0; i <= QX; ++i) project(m, grid_x(i), 0, grid_z(j), &xs[(size_t(j) * (QX + 1) + i) * 2]);
  triangles.clear();
  for (int j = 0; j < QZ; ++j)
    for (int i = 0; i < QX; ++i) {
      // For example, i = 30 and j = 45 give (45 / 20) * 40 + 30 / 25 + 1 = 82, the number build
      // gives the tile starting at i = 25, j = 40.
      unsigned long s = tiled ? static_cast<unsigned long>((j / TZ) * (QX / TX) + i / TX + 1) : 1;
      const float* p00 = &xs[(size_t(j) * (QX + 1) + i) * 2];
      const float* p10 = p00 + 2;
      const float* p01 = &xs[(size_t(j + 1) * (QX + 1) + i) * 2];
      const float* p11 = p01 + 2;
      // The two triangles of a quad share the diagonal from p01 to p10, as consecutive triples of
      // a strip would.
      triangles.push_back({{p00[0], p00[1]}, {p01[0], p01[1]}, {p10[0], p10[1]}, s});
      triangles.push_back({{p01[0], p01[1]}, {p10[0], p10[1]}, {p11[0], p11[1]}, s});
    }
}

float cross(const float* o, const float* a, const float* b) {
  // The sign tells on which side of the line from o to a the point b lies.
  return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}
float edge_distance_squared(const float* p, const float* a, const float* b) {
  float dx = b[0] - a[0], dy = b[1] - a[1], l2 = dx * dx + dy * dy;
  // t is the foot of p on the edge's line, clamped to the edge; a zero-length edge falls back to
  // its start point.
  float t = l2 > 0 ? ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / l2 : 0;
  t = std::fmin(1, std::fmax(0, t));
  float ex = a[0] + t * dx - p[0], ey = a[1] + t * dy - p[1];
  return ex * ex + ey * ey;
}
float distance_squared(const float* p, const Tri& t) {
  float d1 = cross(t.a, t.b, p), d2 = cross(t.b, t.c, p), d3 = cross(t.c, t.a, p);
  bool negative = d1 < 0 || d2 < 0 || d3 < 0, positive = d1 > 0 || d2 > 0 || d3 > 0;
  // When the three signs never disagree, p is inside or on the triangle, whichever its winding,
  // and its distance is 0.
  if (!(negative && positive)) return 0;
  return std::fmin(edge_distance_squared(p, t.a, t.b),
                   std::fmin(edge_distance_squared(p, t.b, t.c), edge_distance_squared(p, t.c, t.a)));
}

// Per segment the nearest distance within the radius, by brute force.
std::vector<std::pair<unsigned long, float>> reference_pick(const float* p, float radius) {
  // Indexed by segment number: 1000 tiles plus slot 0 and a spare, each starting at -1 for no hit;
  // the untiled run uses only slot 1.
  std::vector<float> best(QX * QZ / (TX * TZ) + 2, -1);
  for (const Tri& t : triangles) {
    float d2 = distance_squared(p, t);
    // Written as a negated comparison so that a NaN distance is skipped too; a distance exactly
    // equal to the radius does not count.
    if (!(d2 < radius * radius)) continue;
    float d = std::sqrt(d2);
    if (best[t.segment] < 0 || d < best[t.segment]) best[t.segment] = d;
  }
  std::vector<std::pair<unsigned long, float>> hits;
  for (size_t s = 0; s < best.size(); ++s)
    if (best[s] >= 0) hits.emplace_back(s, best[s]);
  return hits;
}

std::set<unsigned long> reference_region(const float* r) {
  std::set<unsigned long> hit;
  for (const Tri& t : triangles) {
    // Once a segment is found, the rest of its triangles are skipped.
    if (hit.count(t.segment)) continue;
    float lo[2] = {std::fmin(t.a[0], std::fmin(t.b[0], t.c[0])), std::fmin(t.a[1], std::fmin(t.b[1], t.c[1]))};
    float hi[2] = {std::fmax(t.a[0], std::fmax(t.b[0], t.c[0])), std::fmax(t.a[1], std::fmax(t.b[1], t.c[1]))};
    // r is xmin, ymin, xmax, ymax; a segment counts as soon as the bounding box of one of its
    // triangles overlaps the rectangle.
    if (hi[0] < r[0] || lo[0] > r[2] || hi[1] < r[1] || lo[1] > r[3]) continue;
    hit.insert(t.segment);
  }
  return hit;
}

// ---- Subject and comparison ----

struct Pick {
  unsigned long tek[2];
  float point[2];  // normalised view coordinates
};

std::vector<std::pair<unsigned long, float>> subject_hits() {
  std::vector<std::pair<unsigned long, float>> hits;
  for (unsigned long i = 0; i < get_selection_length(); ++i) {
    const selection_info& e = get_selection_infos()[i];
    // One is added to the index so that it compares with the segment numbers that build gives and
    // the reference uses.
    hits.emplace_back(e.segment->index + 1, e.distance);
  }
  // Sorting by segment, then distance, lets disagreements compare the two lists entry by entry.
  std::sort(hits.begin(), hits.end());
  return hits;
}

int disagreements(const std::vector<std::pair<unsigned long, float>>& a,
                  const std::vector<std::pair<unsigned long, float>>& b) {
  // Each position counts at most once, so the total is the number of positions that disagree.
  if (a.size() != b.size()) return 1;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].first != b[i].first || std::fabs(a[i].second - b[i].second) > 1e-5f) return 1;
  return 0;
}

void run(bool tiled, const std::vector<Pick>& picks, unsigned long radius, int pairs) {
  build(tiled);
  // The reference needs the viewing matrix that this first selection leaves, so it must come
  // before project_all.
  select_geometry_by_position(1, picks[0].tek, radius);  // sets the camera up
  project_all(tiled);
  // The tek radius over half of viewport[1] gives the radius in normalised units; were viewport[1]
  // 800, a radius of 4 would become 0.01.
  float normalised_radius = float(radius) / (get_view_record(1)->viewport[1] / 2);
  int differ = 0;
  for (const Pick& p : picks) {
    select_geometry_by_position(1, p.tek, radius);
    differ += disagreements(subject_hits(), reference_pick(p.point, normalised_radius));
  }
  const char* what = tiled ? "1000 segments of 1000" : "one segment of 1,000,000";
  printf("%s: %zu positions, %d disagree\n", what, picks.size(), differ);
  paired::Result r = paired::measure(
      pairs,
      [&] {
        auto t0 = std::chrono::steady_clock::now();
        for (const Pick& p : picks) select_geometry_by_position(1, p.tek, radius);
        return paired::seconds_since(t0);
      },
      [&] {
        auto t0 = std::chrono::steady_clock::now();
        // The reference pays for projecting every vertex again in each timed run, as well as
        // testing every triangle.
        project_all(tiled);
        for (const Pick& p : picks) reference_pick(p.point, normalised_radius);
        return paired::seconds_since(t0);
      },
      {double(picks.size()), "pick"});
  if (tiled) {
    paired::report("by position, 1000 segments", r, "brute force", 0.1);
  } else {
    paired::report("by position, one segment", r, "brute force", 2.0);
  }
}

void run_regions(const std::vector<Pick>& corners, int pairs) {
  build(true);
  select_geometry_by_position(1, corners[0].tek, 4);
  project_all(true);
  std::vector<std::array<unsigned long, 4>> rectangles;
  std::vector<std::array<float, 4>> normalised;
  // Corners are taken two at a time and an odd last one is dropped, so 1000 positions make 500
  // rectangles.
  for (size_t i = 0; i + 1 < corners.size(); i += 2) {
    const Pick &a = corners[i], &b = corners[i + 1];
    rectangles.push_back({a.tek[0], a.tek[1], b.tek[0], b.tek[1]});
    // The normalised rectangle is put in minimum and maximum order for the overlap test, while the
    // tek rectangle keeps its corners as given.
    normalised.push_back({std::fmin(a.point[0], b.point[0]), std::fmin(a.point[1], b.point[1]),
                          std::fmax(a.point[0], b.point[0]), std::fmax(a.point[1], b.point[1])});
  }
  int differ = 0;
  for (size_t i = 0; i < rectangles.size(); ++i) {
    select_geometry_by_region(3, rectangles[i].data(), false);
    std::set<unsigned long> got;
    for (unsigned long k = 0; k < get_selection_length(); ++k) got.insert(get_selection_infos()[k].segment->index + 1);
    // Regions are compared as sets of segments only, with no distances.
    if (got != reference_region(normalised[i].data())) ++differ;
  }
  printf("regions: %zu rectangles over 1000 segments, %d disagree\n", rectangles.size(), differ);
  paired::Result r = paired::measure(
      pairs,
      [&] {
        auto t0 = std::chrono::steady_clock::now();
        for (auto& rect : rectangles) select_geometry_by_region(3, rect.data(), false);
        return paired::seconds_since(t0);
      },
      [&] {
        auto t0 = std::chrono::steady_clock::now();
        project_all(true);
        for (auto& rect : normalised) reference_region(rect.data());
        return paired::seconds_since(t0);
      },
      {double(normalised.size()), "region"});
  paired::report("by region, 1000 segments", r, "brute-force overlap", 2.0);
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is not a number; picks is sized to at least 2 either way.
  int positions = argc > 1 ? atoi(argv[1]) : 1000;
  int pairs = argc > 2 ? atoi(argv[2]) : 3;
  start_graphics_window();
  make_graphics_context_active();

  // Positions inside the grid's part of the screen, in tek units, with their
  // normalised view coordinates.
  std::mt19937 random(1);
  // Seeding with 1 makes every run pick the same positions.
  std::uniform_int_distribution<unsigned long> tx(300, 3795), ty(300, 2976);
  // At least two positions, so picks[0] exists and run_regions has at least one rectangle.
  std::vector<Pick> picks(size_t(std::max(positions, 2)));
  for (Pick& p : picks) {
    p.tek[0] = tx(random), p.tek[1] = ty(random);
    tek_to_view(float(p.tek[0]), float(p.tek[1]), &p.point[0], &p.point[1]);
  }
  constexpr unsigned long RADIUS = 4;  // tek units
  run(false, picks, RADIUS, pairs);
  run(true, picks, RADIUS, pairs);
  run_regions(picks, pairs);
  delete_all_segments();
  cleanup_ldf();
  return 0;
}
