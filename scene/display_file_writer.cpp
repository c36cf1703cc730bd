/*
 * Writes a scene as a display file through write_df, which gathers codes in a fixed buffer and
 * flushes them either into an atomically replaced file (open) or into a caller's stream capped at
 * a byte count (set_stream); both begin with put_header. Floats and doubles go as two ints,
 * strings and arrays as a count followed by their codes, and point arrays as wrapped differences
 * of thousandths. A failed flush keeps its error in error, later buffered codes are dropped, and
 * close reports the error and commits or abandons the file. save_df writes the option bits, the
 * scene-wide groups, then every visible segment with lines or facets, and closes.
 */
#include "scene/display_file.h"

#include <GL/gl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "scene/display_file_codes.h"
#include "scene/display_options.h"
#include "scene/environment.h"
#include "scene/geom_object.h"
#include "scene/geom_shell.h"
#include "scene/lens_flares.h"
#include "scene/lights.h"
#include "scene/materials.h"
#include "scene/segment_store.h"
#include "view/graphics_window.h"
#include "view/view_navigation.h"
#include "view/views.h"

// ------------------------------------------------------------ writer

write_df::~write_df() {
  // Closing here still writes the end code and commits or reports, so a writer that was never
  // closed is finished on destruction.
  if (stream != nullptr) close();
}

// Returns true on failure, and also when a stream is already set; the byte limit is INT64_MAX, so
// only write errors stop an opened file.
bool write_df::open(const char* name, int32_t stamp) {
  if (stream != nullptr) return true;
  if (int e = atomic_file_open(&file, name)) {
    fprintf(stderr, "Error - write_df failed to open '%s' - %s.\n", name, strerror(e));
    return true;
  }
  stream = file.stream;
  atomic = true;
  error = 0;
  used = 0;
  written = 0;
  most = INT64_MAX;
  put_header(stamp);
  return false;
}

// The writer takes the stream over: close flushes and closes it. Any flush that would take the
// total past `bytes` fails with EFBIG.
bool write_df::set_stream(FILE* s, int32_t stamp, int64_t bytes) {
  if (s == nullptr || stream != nullptr) return true;
  stream = s;
  atomic = false;
  error = 0;
  used = 0;
  written = 0;
  most = bytes;
  put_header(stamp);
  return false;
}

void write_df::put_header(int32_t stamp) {
  for (const char* p = DF_HEADER; *p != '\0'; ++p) put_char(*p);
  put_int(0);
  uint32_t now = uint32_t(time(nullptr));
  put_uint(now);
  // The stamp is stored XORed with the time written just before it, so a reader gets it back by
  // XORing the two values.
  put_int(int32_t(uint32_t(stamp) ^ now));
}

void write_df::flush() {
  if (used != 0 && error == 0) {
    // Example: most 100, written 90, used 20: the 20 bytes exceed the 10 left, so nothing is
    // written and error becomes EFBIG. written still grows, and used is reset even on error, so
    // codes buffered after a failure are discarded.
    if (int64_t(used) > most - written)
      error = EFBIG;
    else if (fwrite(buffer, 1, used, stream) != used)
      error = errno != 0 ? errno : EIO;
    written += int64_t(used);
  }
  used = 0;
}

// Room for codes of `bytes` at most, with the last one's 8-byte store.
char* write_df::room(size_t bytes) {
  // The 2 extra bytes let a code of up to 6 bytes be stored as a whole 8-byte word: room(6)
  // flushes once fewer than 8 bytes are free.
  if (sizeof buffer - used < bytes + 2) flush();
  return buffer + used;
}

// The top group carries bits 28..31 and the sign character stays positive.
void write_df::put_uint(uint32_t v) {
  char* o = room(6);
  size_t n;
  // df_code packs the code into a 64-bit word and reports its length in n; all 8 bytes are copied
  // but used advances by n only, so the next code overwrites the surplus.
  uint64_t w = df_code(v, false, &n);
  memcpy(o, &w, 8);
  used = size_t(o + n - buffer);
}

void write_df::put_float(float v) {
  int32_t m, e;
  df_float_parts(v, &m, &e);
  put_int(m);
  put_int(e);
}

void write_df::put_double(double v) {
  int32_t m, e;
  df_double_parts(v, &m, &e);
  put_int(m);
  put_int(e);
}

void write_df::put_string(const char* s) {
  size_t n = s != nullptr ? strlen(s) : 0;
  put_int(int32_t(n));
  for (size_t i = 0; i < n; ++i) put_char(s[i]);
}

// A block of codes at a time into the buffer.
void write_df::put_codes(const int32_t* v, size_t n) {
  constexpr size_t BLOCK = 4096;
  for (size_t first = 0; first < n; first += BLOCK) {
    size_t count = std::min(BLOCK, n - first);
    // df_put_code_run writes count codes into the room asked for at 6 bytes each and returns the
    // end of what it wrote; blocks of 4096 keep that request bounded.
    used = size_t(df_put_code_run(room(6 * count), v + first, count, paths.bit_deposit) - buffer);
  }
}

void write_df::put_int_array(const int32_t* a, uint32_t n) {
  put_int(int32_t(n));
  put_codes(a, n);
}

void write_df::put_uint_array(const uint32_t* a, uint32_t n) {
  put_int(int32_t(n));
  // The unsigned values are coded from the same bits, read as int32_t.
  put_codes(reinterpret_cast<const int32_t*>(a), n);
}

void write_df::put_float_array(const float* a, uint32_t n) {
  put_int(int32_t(n));
  for (uint32_t i = 0; i < n; ++i) put_float(a[i]);
}

// The differences wrap in 32 bits and the reader's sums wrap back. Points go
// in blocks: first their thousandths, then their differences, then the codes.
template <typename F>
void write_df::put_thousandths_points(uint32_t n, F fill) {
  put_int(int32_t(n));
  constexpr uint32_t BLOCK = 256;
  int32_t q[3 * (BLOCK + 1)] = {};  // the previous point, then the block's
  int32_t d[3 * BLOCK];
  for (uint32_t first = 0; first < n; first += BLOCK) {
    uint32_t count = std::min(BLOCK, n - first);
    fill(first, count, q + 3);
    // q[0..2] holds the last point of the previous block (zeros before the first), so d[j] for j <
    // 3 is against it and every later d[j] is against the same coordinate of the point before. The
    // subtraction is unsigned so it wraps. Example: points (1000, 0, 0), (1500, 0, 0) give codes
    // 1000, 0, 0, 500, 0, 0.
    for (uint32_t j = 0; j < 3 * count; ++j) d[j] = int32_t(uint32_t(q[j + 3]) - uint32_t(q[j]));
    put_codes(d, 3 * count);
    // The block's last point becomes the base for the next block.
    for (int k = 0; k < 3; ++k) q[k] = q[3 * count + k];
  }
}

void write_df::put_xyz_plus_array(const float* xyz, uint32_t n) {
  put_thousandths_points(n, [this, xyz](uint32_t first, uint32_t count, int32_t* out) {
    // The offset is computed in 64 bits so 3 * first cannot wrap for a large n.
    df_thousandths(xyz + 3 * uint64_t(first), 3 * count, out, paths.vector_thousandths);
  });
}

// One normal for all points: after the first, every difference is 0, coded '0'.
void write_df::put_normal_array(const ShellNormals& normals, uint32_t n) {
  if (normals.present && normals.list == nullptr && n > 0) {
    put_int(int32_t(n));
    // The first normal is written as plain ints, and the remaining 3 * (n - 1) coordinates as '0'
    // characters.
    for (int32_t c : {normals.one.x, normals.one.y, normals.one.z}) put_int(c);
    for (uint64_t left = 3 * (uint64_t(n) - 1); left > 0;) {
      // Chunks of at most half the buffer mean room(count) finds count + 2 free bytes after at
      // most one flush, and memset fills them directly.
      size_t count = size_t(std::min<uint64_t>(left, sizeof buffer / 2));
      memset(room(count), '0', count);
      used += count;
      left -= count;
    }
    return;
  }
  // Absent normals write only a count of 0; otherwise each point's own packed normal is
  // differenced like any other point.
  put_thousandths_points(normals.present ? n : 0, [&normals](uint32_t first, uint32_t count, int32_t* out) {
    for (uint32_t i = 0; i < count; ++i, out += 3) {
      const packed_normal& v = normals.list[first + i];
      out[0] = v.x, out[1] = v.y, out[2] = v.z;
    }
  });
}

bool write_df::close() {
  if (stream == nullptr) return false;
  // DF_END goes before end() and the final flush; clearing stream afterwards makes later close
  // calls and the destructor return at once.
  put_int(DF_END);
  end();
  flush();
  int e = error;
  if (atomic) {
    if (e != 0) {
      // An atomic file with any error is abandoned rather than committed; the first error seen is
      // the one reported.
      atomic_file_abandon(&file);
    } else {
      e = atomic_file_commit(&file);
    }
  } else {
    // For a caller's stream, a failure of fflush or fclose is reported only when there is no
    // earlier error, falling back to EIO when errno is 0.
    if (fflush(stream) != 0 && e == 0) e = errno != 0 ? errno : EIO;
    if (fclose(stream) != 0 && e == 0) e = errno != 0 ? errno : EIO;
  }
  stream = nullptr;
  if (e == 0) return false;
  fprintf(stderr, "Error - write_df failed - %s.\n", strerror(e));
  return true;
}

// ------------------------------------------------------------ saving

static uint32_t option_bits() {
  const DisplayOptions* o = get_display_options();
  uint32_t bits = 0;
  // Reflection type 1 sets neither type bit, type 3 sets both DF_REFLECTION_NOT_1 and
  // DF_REFLECTION_3, and any other type sets DF_REFLECTION_NOT_1 alone.
  if (o->get_enable_reflection()) bits |= DF_REFLECTIONS;
  if (o->get_reflection_type() != 1) bits |= DF_REFLECTION_NOT_1;
  if (o->get_reflection_type() == 3) bits |= DF_REFLECTION_3;
  if (o->get_enable_transparency()) bits |= DF_TRANSPARENCY;
  if (o->get_enable_textures()) bits |= DF_TEXTURES;
  if (o->get_use_two_sided_lighting()) bits |= DF_TWO_SIDED;
  if (o->get_self_shadows()) bits |= DF_SELF_SHADOWS;
  if (o->get_display_soft_shadows()) bits |= DF_SOFT_SHADOWS;
  if (o->get_update_shadow_maps()) bits |= DF_SHADOW_MAPS;
  if (o->get_display_lens_flares()) bits |= DF_LENS_FLARES_SHOWN;
  return bits;
}

static void save_colormap(write_df* out) {
  out->begin(DF_COLORMAP);
  // PALETTE_SIZE - 1 entries, from index 0, are written; without a palette they are zeros, so the
  // group keeps its length.
  for (unsigned i = 0; i < PALETTE_SIZE - 1; ++i) {
    float r = 0, g = 0, b = 0;
    if (color_palette_exists()) get_colormap_entry(i, &r, &g, &b);
    out->put_float(r), out->put_float(g), out->put_float(b);
  }
  out->end();
}

static void save_fog(write_df* out) {
  const fog_settings* f = get_fog();
  out->begin(DF_FOG);
  for (float c : f->color) out->put_float(c);
  out->put_float(f->distance);
  out->put_float(f->density);
  out->put_int(f->ground);
  out->put_float(f->height);
  float vertex[3] = {}, normal[3] = {};  // a side outside 0 to 5 has none: zeros
  if (f->side < ENVIRONMENT_SIDES) {
    // Vertices are computed first so that get_environment_vertex reads current values.
    compute_environment_vertices();
    const float* first = get_environment_vertex(int(f->side), 0);
    for (int k = 0; k < 3; ++k) vertex[k] = first[k];
    get_environment_side_normal(int(f->side), &normal[0], &normal[1], &normal[2]);
  }
  for (float v : vertex) out->put_float(v);
  for (float v : normal) out->put_float(v);
  out->end();
}

static void save_view(write_df* out) {
  int n = get_current_view_number();
  view_type* view = get_view_record(n);
  bool window = get_graphics_window() != None;
  // Only with a graphics window is the context made current and the camera recomputed; without
  // one, the projection matrix is written as zeros.
  if (window) {
    make_graphics_context_active();
    compute_view_camera(n, false, false, nullptr);
  }
  double model[16];
  get_model_matrix(model);
  float projection[16] = {};
  if (window) glGetFloatv(GL_PROJECTION_MATRIX, projection);
  out->begin(DF_VIEWING_MATRICES);
  for (double v : model) out->put_float(float(v));
  for (float v : projection) out->put_float(v);
  out->end();

  out->begin(DF_VIEWING_VOLUME);
  // Without a view record, the perspective flag and all six frustum values are written as 0.
  out->put_int(view != nullptr && view->perspective);
  for (int k = 0; k < 6; ++k) out->put_double(view != nullptr ? view->frustum[k] : 0);
  out->end();

  float v[9];
  get_translate(&v[0], &v[1], &v[2]);
  get_vup(&v[3], &v[4], &v[5]);
  get_vpn(&v[6], &v[7], &v[8]);
  out->begin(DF_VIEW);
  for (float c : v) out->put_float(c);
  out->put_float(get_focus());
  out->put_float(get_zoom_x());
  out->put_float(get_zoom_y());
  out->put_int(get_projection());
  out->end();
}

static void save_segment(write_df* out, const bsegment* s, bool all_levels) {
  // Lines run from first_line up to, but not including, first_marker.
  for (const GEOMObject* p = s->first_line; p != nullptr && p != s->first_marker; p = p->next)
    p->write_ldf(out, &s->attributes, 1, 1e-6f);
  if (!(s->flags & SEG_HAS_FACETS)) return;
  // Only level 0 is written unless all_levels is set; levels are written numbered from 1, each
  // with its facet_size, while lines use 1 and 1e-6.
  for (int level = 0; level < (all_levels ? DF_LEVELS : 1); ++level)
    if (s->facet_tree[level] != nullptr)
      s->facet_tree[level]->write_ldf(out, &s->attributes, uint8_t(level + 1), s->facet_size[level]);
}

int save_df(write_df* out, bool all_levels) {
  out->put_int(int32_t(option_bits()));  // part of the header, so an empty scene reads back as one
  // With no segments it returns -1 after writing only the option bits, without closing the writer.
  if (get_segment_balances()->segments == 0) return -1;
  save_colormap(out);
  if (get_fog()->enable) save_fog(out);
  bool depth_of_field;
  float aperture, focus;
  get_depth_of_field(&depth_of_field, &aperture, &focus);
  if (depth_of_field) {
    out->begin(DF_DEPTH_OF_FIELD);
    out->put_float(aperture);
    out->put_float(focus);
    out->end();
  }
  save_lens_flares(out);
  save_view(out);
  save_materials_to_df(out);
  save_lights(out);
  save_environment(out);
  out->begin(DF_MIRROR_SWITCH);
  out->put_int(int32_t(get_mirror_display()));
  out->end();
  // Segment numbers run from 1 to segment_number_bound() inclusive; missing, hidden and empty
  // segments are skipped.
  for (unsigned long n = 1; n <= segment_number_bound(); ++n) {
    const bsegment* s = get_segment(n);
    if (s != nullptr && (s->flags & SEG_VISIBLE) && (s->flags & (SEG_HAS_LINES | SEG_HAS_FACETS)))
      save_segment(out, s, all_levels);
  }
  // -2 when close reports an error, 0 otherwise.
  return out->close() ? -2 : 0;
}
