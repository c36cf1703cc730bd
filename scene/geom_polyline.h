// A poly-line, optionally with an RGB colour per point.
#pragma once

#include <cstdint>

#include "scene/geom_object.h"

// A point of the 12-bit address grid in model units (thousandths), as the
// vector runs make it.
inline float grid_coordinate(int v) { return float(v) * 0.001f; }

// The box of grid points, kept on integers while they are stored.
struct GridBox {
  int lo[2] = {32767, 32767};
  int hi[2] = {-32768, -32768};
  // Grown by n points of two int16 each: with `vectors`, eight coordinates a
  // step in vector registers where the processor has them (QOB_SSE2), else
  // one point at a time.
  void grow(const int16_t* points, unsigned long n, bool vectors = true);
  // The same box as PointBox::grow over the points in model units (z 0).
  PointBox model_box() const;
};

class GEOMPolyline : public GEOMObject {
 public:
  // How the points are kept: 3 floats each, or two int16 grid coordinates
  // each (z 0), converted to model units where they are drawn or read.
  enum class Format : uint8_t { floats, grid };

  // Takes ownership of the arrays (3 floats per point and per colour).
  GEOMPolyline(unsigned long n, float* points);
  // The same with the points' box as their writer grew it, so they are not read again.
  GEOMPolyline(unsigned long n, float* points, const PointBox& box);
  GEOMPolyline(unsigned long n, float* points, float* colours);
  // Grid points (two int16 each) with their box.
  GEOMPolyline(unsigned long n, int16_t* grid_points, const GridBox& box);
  ~GEOMPolyline() override;

  void draw(const DrawAttributes* attributes, const RepaintAttributes* repaint) override;
  void draw_select() const override;
  bool nt_select(const float* point, float radius_squared, bool mirrored, GEOMSelect_info* info) override;
  // Record 11 for a poly-line without colours.
  void write_ldf(write_df* out, const DrawAttributes* attributes, unsigned char lod, float facet_size) const override;

  Format get_format() const { return format; }
  // Point i in model units, whatever the format.
  vector_type vertex(uint32_t i) const {
    if (format == Format::grid) return {grid_coordinate(grid[2 * i]), grid_coordinate(grid[2 * i + 1]), 0.0f};
    return {points[3 * i], points[3 * i + 1], points[3 * i + 2]};
  }
  const float* get_colours() const { return colours; }
  uint32_t get_number_of_points() const { return number_of_points; }

 private:
  void draw_grid_strip() const;

  float* points = nullptr;  // Format::floats
  int16_t* grid = nullptr;  // Format::grid
  float* colours = nullptr;
  uint32_t number_of_points;
  Format format = Format::floats;
};
