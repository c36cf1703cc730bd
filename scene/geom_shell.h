// A facet tree: triangle strips over shared points, with optional normals,
// per-point colours and texture coordinates.
#pragma once

#include "scene/geom_object.h"
#include "scene/shell_normals.h"

class GEOMPolygonList;

// Element k of the list of one strip through n points in order.
inline uint32_t identity_strip_element(unsigned long k, unsigned long n_points) {
  return uint32_t(k >= 2 ? k - 2 : k == 0 ? 1 : n_points);
}

// Index list: element 0 is the number of strips; each strip is its vertex
// count followed by that many point indices. The list of one strip through
// every point in order is not stored.
class GEOMShell : public GEOMObject {
 public:
  // Takes ownership of every array; normals may be absent, colours and
  // texture coordinates null. A null index list is the one strip through every
  // point in order (n_indices is then n_points + 2). `box`, when given, is
  // the points' box, kept by their reader.
  GEOMShell(unsigned long n_points, vector_type* points, const ShellNormals& normals, float* colours,
            unsigned long n_indices, uint32_t* indices, float* texture_coordinates, const PointBox* box = nullptr);
  ~GEOMShell() override;

  void draw(const DrawAttributes* attributes, const RepaintAttributes* repaint) override;
  void draw_select() const override;
  void draw_transparent(const DrawAttributes* attributes, const RepaintAttributes* repaint) override;
  uint32_t get_number_triangles() const override { return number_of_triangles; }
  bool nt_select(const float* point, float radius_squared, bool mirrored, GEOMSelect_info* info) override;
  // Record 1: with normals and texture coordinates, or with colours.
  void write_ldf(write_df* out, const DrawAttributes* attributes, unsigned char lod, float facet_size) const override;

  // After the arrays were overwritten in place: bounding box and triangle count anew.
  void arrays_changed(const PointBox* box = nullptr);
  void set_texture_parameters(const int* wrap, const float* translate, const float* scale, float rotate);
  // Depth of the box centre in view coordinates of the current view.
  float get_depth(bool mirrored) const;

  vector_type* get_points() const { return points; }
  const ShellNormals& get_normals() const { return normals; }
  // Point i's normal as floats: its thousandths × 0.001.
  void normal_at(uint32_t i, float out[3]) const {
    const packed_normal& v = normals.list != nullptr ? normals.list[i] : normals.one;
    out[0] = float(v.x) * 0.001f, out[1] = float(v.y) * 0.001f, out[2] = float(v.z) * 0.001f;
  }
  // The normals given back and `replacement` taken.
  void replace_normals(const ShellNormals& replacement);
  float* get_colours() const { return colours; }
  float* get_texture_coordinates() const { return texture_coordinates; }
  // Element k of the index list, stored or not.
  uint32_t index_at(uint32_t k) const {
    return indices != nullptr ? indices[k] : identity_strip_element(k, number_of_points);
  }
  // The index list given back and `list` (null: the one strip in order) taken.
  void replace_indices(uint32_t* list);
  uint32_t get_number_of_points() const { return number_of_points; }
  uint32_t get_number_of_indices() const { return number_of_indices; }
  const int* get_wrap() const { return wrap; }

  static GEOMPolygonList* polygon_list;

 private:
  // f(strip, count) for every strip, `strip[i]` its i-th point index.
  template <typename F>
  void for_each_strip(F f) const;
  void draw_strips() const;
  void draw_colored(const RepaintAttributes* repaint);
  void draw_highlighted(const RepaintAttributes* repaint);
  void draw_lit(const DrawAttributes* attributes, const RepaintAttributes* repaint);
  // The texture matrix, wrap and coordinate array of a textured material.
  void begin_texture_pass();
  void end_texture_pass();
  // One shading pass: 0 plain, 1 reflection mapped on the processor, 2 cube
  // map, 3 sphere map, 4 texture.
  void draw_normal_shaded(int mode, const DrawAttributes* attributes, const RepaintAttributes* repaint);
  void draw_processor_reflection(const RepaintAttributes* repaint) const;
  void draw_override(const DrawAttributes* attributes, const RepaintAttributes* repaint);
  // Each strip in immediate mode with a flat normal before every vertex from the third.
  void draw_flat_shaded() const;
  // The stored normals as GL's for the draws between: an array, or the one
  // normal when all are the same, normalised by GL; end_normals restores.
  void begin_normals() const;
  void end_normals() const;

  vector_type* points;
  ShellNormals normals;
  float* colours;
  uint32_t* indices;  // null: the one strip through every point in order
  float* texture_coordinates;
  uint32_t number_of_points;
  uint32_t number_of_indices;
  uint32_t number_of_triangles;
  int wrap[2];
  float rotation = 0;
  float scale[2] = {1, 1};
  float translation[2] = {0, 0};
};

// The normal of the strip triangle (previous-but-one, previous, current);
// `odd` alternates along the strip, false at its first triangle.
void compute_flat_normal(const vector_type& before_previous, const vector_type& previous,
                         const vector_type& current, bool odd, float out[3]);

// The checks of a facet tree's index list against n points (the application
// stream's and the display file's): null when it is good, else the message
// of the first fault.
const char* check_index_array(const uint32_t* list, unsigned long length, unsigned long n_points);


// The same checks made while the list is read, fed in order a piece at a
// time, so the list is checked while it is in the cache. `used` is a zeroed
// bitmap of n_points / 64 + 1 words that the caller owns.
class IndexArrayCheck {
 public:
  IndexArrayCheck(unsigned long length, unsigned long n_points, uint64_t* used)
      : length_(length), n_points_(n_points), used_(used) {}
  void feed(const uint32_t* part, unsigned long count);
  // After the whole list: null when it is good, else the first fault's message.
  const char* finish() const;

 private:
  // Takes up to `count` indices of the current strip; false at a fault.
  bool take_strip_indices(const uint32_t* s, unsigned long count);

  unsigned long length_, n_points_;
  uint64_t* used_;
  const char* fault_ = nullptr;
  unsigned long at_ = 0;          // position in the list of the next element fed
  unsigned long next_strip_ = 1;  // position of the next strip's length
  uint32_t strips_left_ = 0;
  uint32_t strip_left_ = 0;  // indices of the current strip still to come
  uint32_t strip_seen_ = 0;  // indices of it taken
  uint32_t a_ = 0, b_ = 0;   // the last two indices taken of the strip, b_ the last
  bool equal_ = false, done_ = false;
};
