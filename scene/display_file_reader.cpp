#include "scene/display_file.h"

#include <GL/gl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <new>

#include "base/checked_mm.h"
#include "gl/gl_context.h"
#include "platform/files.h"
#include "scene/display_options.h"
#include "scene/environment.h"
#include "scene/geom_object.h"
#include "scene/geom_shell.h"
#include "scene/lens_flares.h"
#include "scene/lights.h"
#include "scene/materials.h"
#include "scene/segment_store.h"
#include "scene/store_blocks.h"
#include "view/graphics_window.h"
#include "view/view_navigation.h"
#include "view/views.h"

// ------------------------------------------------------------ reader

namespace {

constexpr size_t DF_HEADER_COMPARED = 40;
constexpr uint32_t DF_EARLIEST_TIME = 1046188613;
constexpr int64_t DF_FUTURE_SLACK = 7200;  // seconds a file may seem to come from the future

inline bool sixteen_zeros(const unsigned char* p) {
  constexpr uint64_t ZEROS = 0x3030303030303030;
  uint64_t a, b;
  memcpy(&a, p, 8), memcpy(&b, p + 8, 8);
  return ((a ^ ZEROS) | (b ^ ZEROS)) == 0;
}

// The input with one buffer, a record's state and its messages. `bad` is set
// by any field that was cut, malformed or refused; the record is then skipped.
struct df_input {
  FILE* stream = nullptr;
  unsigned char buffer[1 << 16];
  size_t position = 0, length = 0;
  bool at_end = false;
  bool bad = false;
  unsigned long record = 0;
  // Bytes of a regular file not yet in the buffer; unknown for other streams.
  uint64_t unread = UINT64_MAX;

  int peek() {
    if (position == length && !refill()) return -1;
    return buffer[position];
  }
  int next() {
    int c = peek();
    if (c >= 0) ++position;
    return c;
  }
  bool refill() {
    if (at_end) return false;
    length = fread(buffer, 1, sizeof buffer, stream);
    position = 0;
    if (unread != UINT64_MAX) unread = unread > length ? unread - length : 0;
    if (length == 0) at_end = true;
    return length != 0;
  }
  // Through the next line feed; false at end of file.
  bool skip_line() {
    for (;;) {
      if (position == length && !refill()) return false;
      const void* lf = memchr(buffer + position, '\n', length - position);
      if (lf != nullptr) {
        position = size_t(static_cast<const unsigned char*>(lf) - buffer) + 1;
        return true;
      }
      position = length;
    }
  }

  // At most five 6-bit groups before the last character; a character below
  // 0x20 (a line feed, the end) is left for the line skip and gives −1.
  // A well-formed code wholly in the buffer is read without end checks.
  int32_t get_int() {
    const unsigned char* p = buffer + position;
    int32_t v;
    if (length - position < 6 || !quick_int(p, &v)) return scan_int();
    position = size_t(p - buffer);
    return v;
  }
  // A well-formed code at p with 6 bytes readable: its value, p moved past
  // it; false, p unmoved, for any other.
  static bool quick_int(const unsigned char*& p, int32_t* out) {
    uint32_t v = 0;
    unsigned i = 0, c = p[0];
    for (; c >= 0x40 && i < 5; c = p[++i]) v = v * 64 + (c & 0x3F);
    if (c < 0x20 || c >= 0x40) return false;
    v = v * 16 + (c & 0xF);
    *out = int32_t(c & 0x10 ? v : 0u - v);
    p += i + 1;
    return true;
  }
  // The same through a local pointer up to the buffer's end, refilling it.
  int32_t scan_int() {
    uint32_t v = 0;
    int groups = 0;
    for (;;) {
      const unsigned char* p = buffer + position;
      const unsigned char* end = buffer + length;
      for (; p < end; ++p) {
        unsigned c = *p;
        if (c >= 0x40) {
          ++groups;
          v = v * 64 + (c & 0x3F);
          continue;
        }
        position = size_t(p - buffer);
        if (groups > 5) bad = true;
        if (c < 0x20) return fail();
        ++position;
        v = v * 16 + (c & 0xF);
        return int32_t(c & 0x10 ? v : 0u - v);
      }
      position = length;
      if (!refill()) {
        if (groups > 5) bad = true;
        return fail();
      }
    }
  }
  int32_t fail() {
    bad = true;
    return -1;
  }
  bool get_bool() {
    int32_t v = get_int();
    if (v != 0 && v != 1) bad = true;
    return v == 1;
  }
  double get_real() {
    int32_t m = get_int(), e = get_int();
    return std::ldexp(double(m), e < -2100 ? -2100 : (e > 2100 ? 2100 : e));
  }
  float get_float() { return float(get_real()); }
  double get_double() { return get_real(); }
  // A new string, null for a negative length (and for a bad one).
  char* get_string() {
    int32_t n = get_int();
    if (n < 0 || bad) return nullptr;
    uint32_t capacity = 64;
    char* s = static_cast<char*>(CheckedMalloc(capacity));
    for (int32_t i = 0; i < n; ++i) {
      int c = next();
      if (c < 0) {
        bad = true;
        CheckedFree(s);
        return nullptr;
      }
      if (uint32_t(i) + 1 >= capacity) s = static_cast<char*>(CheckedRealloc(s, capacity *= 2));
      s[i] = char(c);
    }
    s[n] = '\0';
    return s;
  }
  // n elements, each coded in at least `least` bytes, into an array grown
  // as they arrive, so that no count allocates beyond the bytes read; in a
  // regular file, whose bytes left are known, sized at once for as many as
  // they can hold. `fill(a, i, k)` reads elements i up to k, stopping once bad.
  // Null for a count of 0 or less. A store block, which a large array of the
  // last scene left faulted in.
  template <typename T, typename F>
  T* get_array(uint32_t* count, unsigned per_element, unsigned least, F fill) {
    *count = 0;
    int32_t n = get_int();
    if (n <= 0 || bad) return nullptr;
    uint64_t total = uint64_t(n) * per_element;
    uint64_t capacity = total < 1024 ? total : 1024;
    if (unread != UINT64_MAX) {
      uint64_t fit = (unread + (length - position)) / least;
      capacity = std::max<uint64_t>(1, std::min(total, fit));
    }
    T* a = static_cast<T*>(take_store_block(sizeof(T) * capacity));
    for (uint64_t i = 0; i < total && !bad; i = capacity) {
      if (i == capacity) {
        capacity = capacity * 2 < total ? capacity * 2 : total;
        T* grown = static_cast<T*>(take_store_block(sizeof(T) * capacity));
        memcpy(grown, a, sizeof(T) * i);
        give_store_block(a);
        a = grown;
      }
      fill(a, i, capacity);
    }
    if (bad) {
      give_store_block(a);
      return nullptr;
    }
    *count = uint32_t(n);
    return a;
  }
  float* get_float_array(uint32_t* n) {
    return get_array<float>(n, 1, 2, [this](float* a, uint64_t i, uint64_t k) {
      for (; i < k && !bad; ++i) a[i] = get_float();
    });
  }
  uint32_t* get_index_array(uint32_t* n) {
    return get_array<uint32_t>(n, 1, 1, [this](uint32_t* a, uint64_t i, uint64_t k) {
      while (i < k && !bad) {
        // Straight from the buffer while it holds the longest code.
        const unsigned char* p = buffer + position;
        for (int32_t v; i < k && buffer + length - p >= 6 && quick_int(p, &v); ++i) a[i] = uint32_t(v);
        position = size_t(p - buffer);
        if (i < k) a[i++] = uint32_t(get_int());
      }
    });
  }
  // Sums of the differences, wrapping in 32 bits, in thousandths; whole
  // points with the three sums held apart.
  // Their box is grown a block at a time, while the block is in the cache.
  float* get_xyz_plus_array(uint32_t* n, PointBox* box) {
    uint64_t boxed = 0;  // points grown into the box
    return get_thousandths_points<float>(
        n, [](float* a, uint64_t i, uint32_t s) { a[i] = float(double(int32_t(s)) * 0.001); },
        [box, &boxed](float* a, uint64_t i) {
          for (; boxed < i / 3; ++boxed) box->grow(reinterpret_cast<const vector_type*>(a)[boxed]);
        });
  }
  // Normals as they are kept. A component beyond 16 bits, which no unit
  // normal has, is held at the nearest end: the tree still loads, and is lit
  // along nearly the same direction. When every point has the same normal
  // only that one is kept.
  ShellNormals get_normal_array(uint32_t* n) {
    ShellNormals normals;
    auto put = [](int16_t* a, uint64_t i, uint32_t s) {
      a[i] = int16_t(std::clamp<int32_t>(int32_t(s), -INT16_MAX, INT16_MAX));
    };
    int16_t* list = get_thousandths_points<int16_t>(n, put, [](int16_t*, uint64_t) {});
    if (list == nullptr) return normals;
    normals.present = true;
    normals.list = reinterpret_cast<packed_normal*>(list);
    normals.one = normals.list[0];
    // All are the same when each is the same as the next.
    if (memcmp(list, list + 3, sizeof(packed_normal) * (*n - 1)) == 0) {
      give_store_block(list);
      normals.list = nullptr;
    }
    return normals;
  }

 private:
  // `done(a, i)` follows each block with values up to i in place.
  template <typename T, typename Put, typename Done>
  T* get_thousandths_points(uint32_t* n, Put put, Done done) {
    uint32_t sum[3] = {0, 0, 0};
    return get_array<T>(n, 3, 1, [this, &sum, put, done](T* a, uint64_t i, uint64_t k) {
      auto one = [&](uint32_t& s) {
        s += uint32_t(get_int());
        put(a, i++, s);
      };
      for (; i % 3 != 0 && i < k && !bad;) one(sum[i % 3]);
      uint32_t x = sum[0], y = sum[1], z = sum[2];
      while (i + 3 <= k && !bad) {
        // Whole points straight from the buffer while it holds their longest codes.
        const unsigned char* p = buffer + position;
        const uint64_t block = std::min<uint64_t>(k, i + 3 * 256);
        for (int32_t d[3]; i + 3 <= block && buffer + length - p >= 18;) {
          // Sixteen '0's (as one normal for all is written): five points unmoved.
          if (*p == '0' && i + 15 <= k && sixteen_zeros(p)) {
            put(a, i, x), put(a, i + 1, y), put(a, i + 2, z);
            for (int j = 1; j < 5; ++j) memcpy(a + i + 3 * j, a + i, 3 * sizeof(T));
            i += 15, p += 15;
            continue;
          }
          const unsigned char* point = p;
          if (!(quick_int(p, &d[0]) && quick_int(p, &d[1]) && quick_int(p, &d[2]))) {
            p = point;
            break;
          }
          x += uint32_t(d[0]), y += uint32_t(d[1]), z += uint32_t(d[2]);
          put(a, i, x), put(a, i + 1, y), put(a, i + 2, z);
          i += 3;
        }
        position = size_t(p - buffer);
        if (i + 3 <= block && i + 3 <= k) one(x), one(y), one(z);
        done(a, i);
      }
      sum[0] = x, sum[1] = y, sum[2] = z;
      for (; i < k && !bad;) one(sum[i % 3]);
    });
  }
};

void free_blocks(std::initializer_list<void*> blocks) {
  for (void* b : blocks)
    if (b != nullptr) give_store_block(b);
}

bool finite_all(const float* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// ---- shells and poly-lines

GLenum clamp_wrap() {
  static GLenum mode = 0;
  if (mode == 0) {
    bool border = false;
    if (XGLContext::current_context != nullptr)
      border = get_gl_version(1, 3) || get_gl_extension("GL_SGIS_texture_border_clamp") ||
               get_gl_extension("GL_ARB_texture_border_clamp");
    mode = border ? 0x812D : 0x2900;  // GL_CLAMP_TO_BORDER, else GL_CLAMP
  }
  return mode;
}

// Closes the open segment and opens the next one by number.
void next_segment() {
  unsigned long n = open_segment_number();
  if (n != 0) close_segment();
  if (n >= MAX_SEGMENT_NUMBER) n = 0;
  move_beam(0, 0, 0);
  create_segment(n + 1);
}

// A level-1 shell opens a new segment; any other joins the open one, once per level.
bool level_free(int32_t level) {
  if (level == 1) return true;
  const bsegment* s = open_segment_number() != 0 ? get_segment(open_segment_number()) : nullptr;
  return s != nullptr && level >= 1 && level <= DF_LEVELS && s->facet_tree[level - 1] == nullptr;
}

bool process_df_geomshell(df_input* in) {
  int32_t material = in->get_int();
  int32_t level = in->get_int();
  float facet_size = in->get_float();
  uint32_t n = 0, nn = 0, nc = 0, nt = 0, ni = 0;
  PointBox box;
  float* points = in->get_xyz_plus_array(&n, &box);
  ShellNormals normals = in->get_normal_array(&nn);
  float* colours = in->get_float_array(&nc);
  float* texture = in->get_float_array(&nt);
  uint32_t* indices = in->get_index_array(&ni);
  bool repeat[2] = {in->get_bool(), in->get_bool()};
  float values[5];  // translation s, t, scale s, t, rotation
  for (float& v : values) v = in->get_float();
  // Material 1 is every segment's default, present or not.
  bool good = !in->bad && level >= 1 && level <= DF_LEVELS && (material == 1 || (material > 1 && material <= 0xFFFF && material_exists(uint16_t(material)))) && n >= 3 && (nn == 0 || nn == n) &&
              (nc == 0 || nc == 3 * uint64_t(n)) && (nt == 0 || nt == 2 * uint64_t(n)) &&
              level_free(level) && finite_all(values, 5) && values[2] != 0 &&
              values[3] != 0 && std::isfinite(facet_size) && indices != nullptr &&
              check_index_array(indices, ni, n) == nullptr;
  if (!good) {
    free_blocks({points, normals.list, colours, texture, indices});
    return false;
  }
  if (level == 1) next_segment();
  set_segment_lod(uint8_t(level));
  set_segment_facet_size(facet_size);
  set_segment_material_index(uint16_t(material));
  int wrap[2];
  for (int k = 0; k < 2; ++k) wrap[k] = repeat[k] ? GL_REPEAT : int(clamp_wrap());
  set_texture_parameters(wrap, values, values + 2, values[4]);
  fill_colored_facet_tree(n, reinterpret_cast<vector_type*>(points), normals, colours, ni, indices, texture, &box);
  return true;
}

bool process_df_geompolyline(df_input* in) {
  uint32_t n = 0;
  float* points = in->get_float_array(&n);
  int32_t colour = in->get_int(), width = in->get_int(), stipple = in->get_int();
  bool good = !in->bad && n >= 6 && n % 3 == 0 && finite_all(points, int(n)) && colour >= 0 &&
              colour < int32_t(PALETTE_SIZE) - 1 && width >= 1 && width <= 16 && stipple >= 0 && stipple <= 9;
  if (!good) {
    free_blocks({points});
    return false;
  }
  next_segment();
  change_line_color(int16_t(colour));
  change_line_weight(uint16_t(width));
  change_line_style(stipple != 0, uint16_t(stipple));
  move_beam(points[0], points[1], points[2]);
  insert_lines(n / 3 - 1, points + 3);
  renew_line_notices();
  set_geometry_update();
  give_store_block(points);
  return true;
}

// ---- lights

enum light_record { AMBIENT, BEAM, POINT, SPOT };

bool process_df_light(df_input* in, light_record kind) {
  float intensity = in->get_float();
  bool emitting = in->get_bool();
  float colour[4];
  for (float& c : colour) c = in->get_float();
  float position[4] = {0, 0, 0, kind == BEAM ? 0.0f : 1.0f}, direction[3] = {0, 0, -1};
  float cone = 360, exponent = 0, softness = 1, attenuation[3] = {1, 0, 0};
  int32_t shadows = 1;
  bool flares = false;
  if (kind != AMBIENT) {
    for (int k = 0; k < 3; ++k) position[k] = in->get_float();
    if (kind == SPOT) {
      for (float& d : direction) d = in->get_float();
      cone = in->get_float();
      exponent = in->get_float();
    }
    shadows = in->get_int();
    softness = in->get_float();
    if (kind != BEAM) {
      flares = in->get_bool();
      for (float& a : attenuation) a = in->get_float();
    }
  }
  float all[] = {intensity, colour[0], colour[1], colour[2], colour[3], position[0], position[1], position[2],
                 direction[0], direction[1], direction[2], cone, exponent, softness,
                 attenuation[0], attenuation[1], attenuation[2]};
  bool good = !in->bad && finite_all(all, int(sizeof all / sizeof *all)) && shadows >= 1 && shadows <= 3 &&
              (kind != SPOT || (cone >= 0 && cone <= 180 && exponent >= 0 && exponent <= 128));
  if (!good) return false;
  int name;
  if (!get_first_inactive_light(&name)) return true;  // no free slot: ignored
  const float black[4] = {0, 0, 0, 1};
  set_light_on(name, true);
  set_light_point_light(name);
  if (kind == AMBIENT) {
    set_light_ambient_color(name, colour);
    set_light_diffuse_color(name, black);
    set_light_specular_color(name, black);
    set_light_cast_shadows(name, false);
  } else {
    set_light_ambient_color(name, black);
    set_light_diffuse_color(name, colour);
    set_light_specular_color(name, colour);
    set_light_cast_shadows(name, shadows != 1);
    set_light_soft_shadows(name, shadows == 2);
    set_light_shadow_softness(name, softness);
  }
  set_light_position(name, position);
  set_light_emitting(name, emitting);
  set_light_intensity(name, intensity);
  set_light_lens_flares(name, kind == POINT || kind == SPOT ? flares : false);
  if (kind == SPOT) {
    set_light_spot_direction(name, direction);
    set_light_spot_exponent(name, unsigned(exponent));
    set_light_spot_cutoff(name, cone / 2);
  }
  if (kind == POINT || kind == SPOT) {
    set_light_constant_attenuation(name, attenuation[0]);
    set_light_linear_attenuation(name, attenuation[1]);
    set_light_quadratic_attenuation(name, attenuation[2]);
  }
  return true;
}

// ---- materials

// The part after the last '/' or '\\', the whole name without either.
const char* after_directory(const char* path) {
  if (path == nullptr) return nullptr;
  const char* slash = strrchr(path, '/');
  const char* back = strrchr(path, '\\');
  const char* cut = slash > back ? slash : back;
  return cut != nullptr ? cut + 1 : path;
}

// The part after the last '/' or '\\'; null (no texture) without either.
char* file_part(char* path) {
  if (path == nullptr) return nullptr;
  const char* name = after_directory(path);
  char* kept = name != path && name[0] != '\0' ? dup_chars(name) : nullptr;
  CheckedFree(path);
  return kept;
}

bool get_material(df_input* in, material_attributes* a) {
  a->integer_a = uint32_t(in->get_int());
  float* floats[] = {a->ambient, a->diffuse, a->specular, a->emission};
  for (float* f : floats)
    for (int k = 0; k < 4; ++k) f[k] = in->get_float();
  a->shininess = in->get_float();
  a->flag_a = in->get_bool();
  a->texture_on = in->get_bool();
  a->flag_b = in->get_bool();
  a->flag_c = in->get_bool();
  a->texture_mode = uint32_t(in->get_int());
  a->value_a = in->get_float();
  a->value_b = in->get_float();
  a->reflection = in->get_float();
  a->transparency = in->get_float();
  a->flag_d = in->get_bool();
  a->value_c = in->get_float();
  a->integer_b = uint32_t(in->get_int());
  a->casts_shadows = in->get_bool();
  a->flag_e = in->get_bool();
  a->texture_file = file_part(in->get_string());
  a->second_file = file_part(in->get_string());
  a->third_file = file_part(in->get_string());
  float checked[] = {a->shininess, a->value_a, a->value_b, a->reflection, a->transparency, a->value_c};
  return !in->bad && finite_all(checked, 6) && a->shininess >= 0 && a->shininess <= 128 && a->reflection >= 0 &&
         a->reflection <= 1 && a->transparency >= 0 && a->transparency <= 1 &&
         finite_all(a->ambient, 4) && finite_all(a->diffuse, 4) && finite_all(a->specular, 4) &&
         finite_all(a->emission, 4);
}

void preset_df_materials(uint16_t) {}

// Every material is read before any is defined, so a bad one leaves none.
bool process_df_material(df_input* in) {
  uint16_t count = uint16_t(in->get_int());
  if (in->bad) return false;
  preset_df_materials(count);
  table read;
  table_create(&read, sizeof(material_attributes), 4);
  bool good = true;
  for (uint16_t i = 0; i < count && good; ++i) {
    if (read.length + 1 >= read.capacity) table_expand(&read, 1);
    material_attributes* a = new (read.as<material_attributes>() + read.length) material_attributes();
    ++read.length;
    good = get_material(in, a);
  }
  good = good && uint32_t(get_material_count()) + read.length <= 0xFFFF;
  for (uint32_t i = 0; i < read.length; ++i) {
    material_attributes* a = read.as<material_attributes>() + i;
    if (good) {
      uint16_t number = uint16_t(get_material_count() + 1);
      char name[32];
      snprintf(name, sizeof name, "Material%d\n", int(number));
      a->name = dup_chars(name);
      set_material(number, a);
    } else {
      free_material_attributes(a);
    }
  }
  table_delete(&read);
  return good;
}

// ---- the rest

bool process_df_view(df_input* in) {
  float v[12];
  for (float& c : v) c = in->get_float();
  int32_t projection = in->get_int();
  // Within a range where the camera's vectors neither overflow nor vanish
  // when squared in single precision.
  auto length = [](const float* a) {
    return std::sqrt(double(a[0]) * a[0] + double(a[1]) * a[1] + double(a[2]) * a[2]);
  };
  bool bounded = true;
  for (float c : v) bounded &= std::fabs(c) <= 1e7f;
  bool good = !in->bad && finite_all(v, 12) && bounded && length(v + 6) >= 1e-3 && length(v + 3) >= 1e-3 &&
              v[9] >= 1e-6f && v[10] >= 1e-6f && v[11] >= 1e-6f && (projection == 0 || projection == 1);
  if (!good) return false;
  set_vpn(v[6], v[7], v[8]);
  set_translate(v[0], v[1], v[2]);
  set_vup(v[3], v[4], v[5]);
  set_focus(v[9]);
  DisplayOptions* o = get_display_options();
  o->set_rotation_about_model_centre(false);
  o->set_rotation_origin(v[0], v[1], v[2]);
  set_projection(projection == 1);
  set_zoom_x(v[10]);
  set_zoom_y(v[11]);
  return true;
}

bool process_df_colormap(df_input* in) {
  float c[3 * (PALETTE_SIZE - 1)];
  for (float& v : c) v = in->get_float();
  if (in->bad) return false;
  for (float v : c)
    if (!(v >= 0 && v <= 1)) return false;
  for (unsigned i = 0; i < PALETTE_SIZE - 1; ++i) set_colormap_entry(i, c[3 * i], c[3 * i + 1], c[3 * i + 2]);
  return true;
}

bool process_df_mirror_switch(df_input* in) {
  int32_t mode = in->get_int();
  if (in->bad || mode < 0 || mode > 2) return false;
  set_mirror_display(uint32_t(mode));
  return true;
}

// Fields read and checked, nothing kept.
bool skip_floats(df_input* in, int n) {
  for (int i = 0; i < n; ++i) in->get_float();
  return !in->bad;
}

bool process_df_viewingmatrices(df_input* in) { return skip_floats(in, 32); }

bool process_df_viewingvolume(df_input* in) {
  in->get_int();
  for (int i = 0; i < 6; ++i) in->get_double();
  return !in->bad;
}

bool process_df_depth_of_field(df_input* in) { return skip_floats(in, 2); }

bool process_df_fog(df_input* in) {
  skip_floats(in, 5);
  in->get_bool();
  return skip_floats(in, 7);
}

// Side texture and reflection image names lose their directory part; the
// corner points are not used. The box is on when a side is present; absent
// sides take the initial values.
bool process_df_environment(df_input* in) {
  bool present[ENVIRONMENT_SIDES] = {}, lit[ENVIRONMENT_SIDES] = {}, shadows[ENVIRONMENT_SIDES] = {};
  float reflection[ENVIRONMENT_SIDES] = {}, repeat[2 * ENVIRONMENT_SIDES], corners[12];
  char* names[ENVIRONMENT_SIDES] = {};
  bool good = true, any = false;
  for (float& r : repeat) r = 1;
  for (int side = 0; side < ENVIRONMENT_SIDES && !in->bad; ++side) {
    present[side] = in->get_bool();
    if (!present[side]) continue;
    any = true;
    names[side] = in->get_string();
    for (float& c : corners) c = in->get_float();
    lit[side] = in->get_bool();
    shadows[side] = in->get_bool();
    repeat[2 * side] = in->get_float();
    repeat[2 * side + 1] = in->get_float();
    reflection[side] = in->get_float();
    good = good && finite_all(corners, 12) && finite_all(repeat + 2 * side, 2) && finite_all(reflection + side, 1);
  }
  float place[6];  // position, then size
  for (float& p : place) p = in->get_float();
  int32_t angles[3];
  for (int32_t& a : angles) a = in->get_int();
  bool cull = in->get_bool();
  char* reflection_file = in->get_string();
  good = good && !in->bad && finite_all(place, 6);
  if (good) {
    const char* files[ENVIRONMENT_SIDES];
    for (int side = 0; side < ENVIRONMENT_SIDES; ++side) files[side] = after_directory(names[side]);
    set_rotate_reflection(angles[0], angles[1], angles[2]);
    set_environment(any, present, place, place + 3, reflection, lit, shadows, repeat, files, cull);
    get_display_options()->set_reflection_texture(after_directory(reflection_file));
  }
  for (char* name : names)
    if (name != nullptr) CheckedFree(name);
  if (reflection_file != nullptr) CheckedFree(reflection_file);
  return good;
}

bool process_df_lens_flares(df_input* in) {
  int32_t type = in->get_int();
  bool visible = in->get_bool(), hidden = in->get_bool();
  if (in->bad || type < 1 || type > int32_t(LENS_FLARE_TYPES)) return false;
  set_lens_flares(unsigned(type), visible, hidden);
  return true;
}

enum record_result { RECORD_DONE, RECORD_GEOMETRY, RECORD_BAD, RECORD_UNKNOWN };

record_result read_record(df_input* in, int32_t token) {
  switch (token) {
    case DF_GEOMSHELL: return process_df_geomshell(in) ? RECORD_GEOMETRY : RECORD_BAD;
    case DF_POLYLINE: return process_df_geompolyline(in) ? RECORD_GEOMETRY : RECORD_BAD;
    case DF_VIEWING_MATRICES: return process_df_viewingmatrices(in) ? RECORD_DONE : RECORD_BAD;
    case DF_VIEWING_VOLUME: return process_df_viewingvolume(in) ? RECORD_DONE : RECORD_BAD;
    case DF_AMBIENT_LIGHT: return process_df_light(in, AMBIENT) ? RECORD_DONE : RECORD_BAD;
    case DF_BEAM_LIGHT: return process_df_light(in, BEAM) ? RECORD_DONE : RECORD_BAD;
    case DF_POINT_LIGHT: return process_df_light(in, POINT) ? RECORD_DONE : RECORD_BAD;
    case DF_SPOT_LIGHT: return process_df_light(in, SPOT) ? RECORD_DONE : RECORD_BAD;
    case DF_ENVIRONMENT: return process_df_environment(in) ? RECORD_DONE : RECORD_BAD;
    case DF_MATERIALS: return process_df_material(in) ? RECORD_DONE : RECORD_BAD;
    case DF_MIRROR_SWITCH: return process_df_mirror_switch(in) ? RECORD_DONE : RECORD_BAD;
    case DF_COLORMAP: return process_df_colormap(in) ? RECORD_DONE : RECORD_BAD;
    case DF_DEPTH_OF_FIELD: return process_df_depth_of_field(in) ? RECORD_DONE : RECORD_BAD;
    case DF_LENS_FLARES: return process_df_lens_flares(in) ? RECORD_DONE : RECORD_BAD;
    case DF_FOG: return process_df_fog(in) ? RECORD_DONE : RECORD_BAD;
    case DF_VIEW: return process_df_view(in) ? RECORD_DONE : RECORD_BAD;
    default: return RECORD_UNKNOWN;
  }
}

// The header line: up to its line feed, at most 79 characters kept.
bool read_header_line(df_input* in) {
  char line[80];
  size_t n = 0;
  for (;;) {
    int c = in->next();
    if (c < 0) break;
    if (n < sizeof line - 1) line[n++] = char(c);
    if (c == '\n' || n == sizeof line - 1) break;
  }
  return n >= DF_HEADER_COMPARED && memcmp(line, DF_HEADER, DF_HEADER_COMPARED) == 0;
}

int read_from(df_input* in, int32_t* stamp, int32_t* options) {
  if (!read_header_line(in)) return -5;
  in->bad = false;
  int32_t version = in->get_int();
  if (in->bad || version < 0) return -5;
  if (version > 10) return -6;
  uint32_t created = uint32_t(in->get_int());
  int64_t now = int64_t(time(nullptr));
  if (in->bad || created < DF_EARLIEST_TIME || int64_t(created) > now + DF_FUTURE_SLACK) return -7;
  int32_t stamp_word = in->get_int();
  int32_t option_word = in->get_int();
  *stamp = int32_t(uint32_t(stamp_word) ^ created);
  *options = option_word;
  bool geometry = false;
  for (in->record = 1;; ++in->record) {
    if (in->peek() < 0) {
      fprintf(stderr, "Error - read_df: Unexpected EOF encountered at line %lu.\n", in->record);
      break;
    }
    in->bad = false;
    int32_t token = in->get_int();
    if (token == DF_END && !in->bad) break;
    record_result r = in->bad ? RECORD_BAD : read_record(in, token);
    if (r == RECORD_UNKNOWN)
      fprintf(stderr, "Error - read_df: unknown token %d skipped in line %lu.\n", int(token), in->record);
    else if (r == RECORD_BAD)
      fprintf(stderr, "Error - read_df: bad record %d skipped in line %lu.\n", int(token), in->record);
    geometry |= r == RECORD_GEOMETRY;
    if (!in->skip_line()) {
      fprintf(stderr, "Error - read_df: Unexpected EOF encountered at line %lu.\n", in->record);
      break;
    }
  }
  return geometry ? 0 : -3;
}

}  // namespace

void clear_df_scene() {
  if (open_segment_number() != 0) close_segment();
  delete_all_segments();
  cleanup_material_list();
  init_material_list();
  cleanup_lights();
  init_lights();
  set_entity(1, 1);
  set_level_name(1, "DF file");
}

int read_df_stream(FILE* stream, int32_t* stamp, int32_t* options) {
  df_input* in = new df_input;
  in->stream = stream;
  struct stat st;
  int fd = fileno(stream);
  long at = ftell(stream);
  if (fd >= 0 && at >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= at)
    in->unread = uint64_t(st.st_size - at);
  int result = read_from(in, stamp, options);
  delete in;
  return result;
}

int read_df(const char* name, int32_t* stamp, int32_t* options) {
  FILE* stream = stdin;
  if (name != nullptr) {
    int error;
    stream = open_regular_file(name, &error);  // a pipe or device may never end
    if (stream == nullptr) return -1;
  } else if (feof(stdin)) {
    return -2;
  }
  int result = read_df_stream(stream, stamp, options);
  if (name != nullptr) fclose(stream);
  return result;
}
