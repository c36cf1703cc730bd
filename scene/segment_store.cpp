/*
 * Keeps the model's numbered segments and their geometry under an entity hierarchy. create_segment
 * opens a segment. The insert and fill calls add facet trees, poly-lines, markers, vectors and
 * texts to it, and close_segment finishes its poly-line, updates its box and counts it. Each level
 * of detail has a chain starting at that level's facet tree, if any, and continuing into one tail
 * shared by all levels: lines, then markers, then texts. Attribute changes go to the open segment
 * and to the current attributes later segments copy. balances counts visible segments by kind, so
 * drawing can skip empty passes.
 */
#include "scene/segment_store.h"

#include <GL/gl.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>

#include "base/checked_mm.h"
#include "base/internal_error.h"
#include "gl/gl_context.h"
#include "link/si.h"
#include "link/tek_parser.h"
#include "runtime/predefined.h"
#include "runtime/qob.h"
#include "scene/clip_planes.h"
#include "scene/display_options.h"
#include "scene/draw_geometry.h"
#include "scene/entity_list.h"
#include "scene/geom_markers.h"
#include "scene/geom_polygon_list.h"
#include "scene/geom_polyline.h"
#include "scene/geom_shell.h"
#include "scene/geom_text.h"
#include "scene/geom_vector.h"
#include "scene/materials.h"
#include "scene/repaint_attributes.h"
#include "scene/scene_graph.h"
#include "scene/selection.h"
#include "scene/store_blocks.h"
#include "scene/transformation.h"
#include "view/graphics_window.h"
#include "view/model_extent.h"
#include "view/repaint.h"
#include "view/views.h"

namespace {

// A first allocation goes through CheckedMalloc, which counts live blocks.
void* grow_block(void* block, size_t size) {
  return block == nullptr ? CheckedMalloc(size) : CheckedRealloc(block, size);
}

const char* const MODULE = "segment_store";
enum {
  ERR_BALANCE = 501,
  ERR_BAD_SEGMENT = 502,
  ERR_CHAIN = 503,
  ERR_SELF_LINK = 504,
  ERR_PASS = 505,
  ERR_NO_OPEN_SEGMENT = 506,
};

// Largest finite float; a box from FAR to -FAR is empty, and the first widening sets both of its
// ends.
constexpr float FAR = 3.4028235e38f;
constexpr uint32_t POLY_LINE_BLOCK = 128;
constexpr int ENTITY_PATH_LEVELS = 8;

// Slot n-1 holds segment n, null when unused; grow_array keeps the length a multiple of 4096.
bsegment** segment_infos;
unsigned long segment_array_length;

// Number of the open segment, 0 when none is open.
unsigned long segno;
// True while the open segment was created or emptied by create_segment and is still uncounted;
// close_segment counts it.
bool segno_new;
// Level of detail (1-based) that facet trees and facet sizes go to; clear_record sets it back to 1
// for each new segment.
unsigned char segment_lod = 1;

float* poly_line;  // 3 floats per point
// Or, when the open poly-line began on the 12-bit address grid and has taken
// only grid points since, two grid coordinates per point.
int16_t* grid_line;
// Tells which of poly_line and grid_line holds the open poly-line; poly_line_length and
// poly_line_max_length count points in either one.
bool on_grid;
uint32_t poly_line_length, poly_line_max_length;
PointBox poly_line_box;  // of the poly-line's points, grown as they come
GridBox grid_line_box;   // the same for grid_line

// next_beam_position is where the next geometry starts, and current_inc_position is the last point
// of the open poly-line. A line starting anywhere else begins a new poly-line, and inc_restart,
// set on closing, forces one.
float next_beam_position[3];
float current_inc_position[3];
bool inc_restart;
// The segment whose written flag, geometry update and line lists the bulk
// insertion has set since the flags were last renewed; null for none.
const bsegment* lines_noticed;

// Box of the geometry added since create_segment, merged into the segment's box and its entity's
// on close_segment; segment_min_max_update says whether anything was added.
float segment_update_min[3], segment_update_max[3];
bool segment_min_max_update;
// The model extent needs recomputing; compute_min_max clears it.
bool min_max_update;

DrawAttributes current_draw_attributes;
SelectionType current_selection_type = {{true, true, true}};
int current_texture_parameter[2] = {GL_REPEAT, GL_REPEAT};
float current_texture_translate[2] = {0, 0};
float current_texture_scale[2] = {1, 1};
float current_texture_rotate = 0;

// Marker objects added to the open segment; close_segment rejects more than one.
unsigned long no_of_markers_in_segment;

segment_balances balances;

unsigned long triangles_displayed;
bool display_was_fast;
// Projected facet size a level must exceed to be drawn; draw_entities sets 10 for fast drawing and
// 2 otherwise.
float min_triangle_size = 2.0f;

EntityList* Entities;
// Depth of the current entity, from 0 for the root up to ENTITY_PATH_LEVELS.
unsigned long entity_level;
// Index 0 is the root (only its last-segment link is used), 1..8 the levels.
entity_path_record entity_path[ENTITY_PATH_LEVELS + 1];
unsigned long act_entity_ident, act_entity_type;
// States for the next entities, passed to AddEntity only while new_states_set holds, i.e. when the
// last set_entity_states gave all seven.
int32_t new_states[7];
bool new_states_set;

// Bits of bsegment::counted: the kinds a visible segment adds to the counters.
enum : uint16_t {
  COUNT_SEGMENT = 1 << 0,
  COUNT_FACES = 1 << 1,
  COUNT_LINES = 1 << 2,
  COUNT_MARKERS = 1 << 3,
  COUNT_TEXT = 1 << 4,
  COUNT_FAST_LOD = 1 << 5,
  COUNT_LOD_SHIFT = 6,
};

// ------------------------------------------------------------ helpers

bsegment* open_segment() {
  // Raises a fatal application error when no segment is open, so callers use the result unchecked.
  if (segno == 0) fatal_application_error("no segment open");
  return segment_infos[segno - 1];
}

bsegment* open_segment_or_null() { return segno == 0 ? nullptr : segment_infos[segno - 1]; }

// A number out of range or unused is an internal error.
bsegment* existing(unsigned long n) {
  if (n == 0 || n > segment_array_length || segment_infos[n - 1] == nullptr) internal_error(ERR_BAD_SEGMENT, MODULE);
  return segment_infos[n - 1];
}

void tell(const bsegment* s, bool surfaces, bool lines, bool shadows, bool geometry) {
  Entities->UpdateLists(int32_t(s->entity), surfaces, lines, shadows, geometry);
}

void widen(float minimum[3], float maximum[3], const float* p) {
  for (int k = 0; k < 3; ++k) {
    if (p[k] < minimum[k]) minimum[k] = p[k];
    if (p[k] > maximum[k]) maximum[k] = p[k];
  }
}

// Every geometry insertion widens the running box this way and marks it as changed.
void widen_running(const float* p) {
  widen(segment_update_min, segment_update_max, p);
  segment_min_max_update = true;
}

// Widening by an object's box is widening by each of its points.
void widen_running_by_box(const GEOMObject* object) {
  widen_running(object->get_minimum());
  widen_running(object->get_maximum());
}

// The kinds a visible segment adds. A segment with facets, lines and a facet tree only at the
// first level gives COUNT_SEGMENT | COUNT_FACES | COUNT_LINES | 1 << 6 = 71.
uint16_t kinds_of(const bsegment* s) {
  uint16_t k = COUNT_SEGMENT;
  if (s->flags & SEG_HAS_FACETS) k |= COUNT_FACES;
  if (s->flags & SEG_HAS_LINES) k |= COUNT_LINES;
  if (s->flags & SEG_HAS_MARKERS) k |= COUNT_MARKERS;
  if (s->flags2 & SEG2_HAS_TEXT) k |= COUNT_TEXT;
  if ((s->flags & SEG_HAS_FACETS) && s->attributes.get_fast_lod()) k |= COUNT_FAST_LOD;
  for (int l = 0; l < LEVELS_OF_DETAIL; ++l)
    if (s->facet_tree_present[l]) k |= uint16_t(1u << (COUNT_LOD_SHIFT + l));
  return k;
}

// Bits 0 to 5 map in order to the six counters, and bits from COUNT_LOD_SHIFT up to the per-level
// counters. A counter below zero means a contribution was removed twice, which is an internal
// error.
void add_kinds(uint16_t k, int32_t d) {
  int32_t* counters[6] = {&balances.segments, &balances.faces,   &balances.lines,
                          &balances.markers,  &balances.text,    &balances.fast_lod};
  for (int i = 0; i < 6; ++i)
    if (k & (1u << i)) {
      *counters[i] += d;
      if (*counters[i] < 0) internal_error(ERR_BALANCE, MODULE);
    }
  for (int l = 0; l < LEVELS_OF_DETAIL; ++l)
    if (k & (1u << (COUNT_LOD_SHIFT + l))) {
      balances.lod[l] += d;
      if (balances.lod[l] < 0) internal_error(ERR_BALANCE, MODULE);
    }
}

// Moves the segment's use from the material it counted to `now` (0 none).
void count_material(bsegment* s, uint16_t now) {
  // A material deleted since is treated as none; the old one is released only while it still
  // exists.
  if (now != 0 && !material_exists(now)) now = 0;
  if (now == s->counted_material) return;
  if (s->counted_material != 0 && material_exists(s->counted_material)) material_in_use(s->counted_material, false);
  if (now != 0) material_in_use(now, true);
  s->counted_material = now;
}

// Brings the segment's contribution to the counters in step with its
// visibility and kinds: the old contribution out, the new one in.
void count_balances(bsegment* s) {
  uint16_t now = (s->flags & SEG_VISIBLE) ? kinds_of(s) : 0;
  // A material is counted only for visible facets that are lit.
  count_material(s, (now & COUNT_FACES) && (s->flags & SEG_LIT) ? s->attributes.get_material_index() : 0);
  // Unchanged kinds need neither counting nor a list update.
  if (now == s->counted) return;
  add_kinds(s->counted, -1);
  add_kinds(now, 1);
  s->counted = now;
  tell(s, s->flags & SEG_HAS_FACETS, s->flags & SEG_HAS_LINES, true, true);
}

// Takes the segment out of every counter, before it is freed or moved to another entity.
void uncount(bsegment* s) {
  add_kinds(s->counted, -1);
  s->counted = 0;
  count_material(s, 0);
}

// Fresh record: no geometry, no links, not in an entity (all ones), and an empty box. It also
// resets segment_lod, so each new segment starts at level 1.
void clear_record(bsegment* s, unsigned long index) {
  segment_lod = 1;
  memset(s->chain, 0, sizeof s->chain);
  memset(s->facet_tree, 0, sizeof s->facet_tree);
  memset(s->facet_tree_present, 0, sizeof s->facet_tree_present);
  for (float& f : s->facet_size) f = 1e-6f;
  s->first_line = s->first_marker = s->first_text = nullptr;
  s->flags2 = 0;
  s->next = s->previous = nullptr;
  s->entity = 0xFFFFFFFF;
  s->index = uint32_t(index);
  s->flags = 0;
  s->counted = 0;
  s->counted_material = 0;
  for (int k = 0; k < 3; ++k) s->minimum[k] = FAR, s->maximum[k] = -FAR, s->centre[k] = 0;
}

// Grows to the next multiple of 4096 above n: n = 1 gives 4096, and n = 4096 gives 8192. New slots
// start null.
void grow_array(unsigned long n) {
  if (n <= segment_array_length) return;
  unsigned long length = (n & ~4095ul) + 4096;
  segment_infos = static_cast<bsegment**>(grow_block(segment_infos, length * sizeof(bsegment*)));
  for (unsigned long i = segment_array_length; i < length; ++i) segment_infos[i] = nullptr;
  segment_array_length = length;
}

// The current level's entity and its last-segment link.
int32_t current_entity() { return entity_level == 0 ? 0 : entity_path[entity_level].entity; }
bsegment*& current_last_segment() { return entity_path[entity_level].last_segment; }

// Links the segment at the end of the current entity's segment list; an entity's first segment is
// registered with SetFirstSegment. Linking the last segment after itself, or after a last segment
// of another entity, is an internal error.
void append_to_current_entity(bsegment* s) {
  bsegment*& last = current_last_segment();
  int32_t entity = current_entity();
  if (last == s) internal_error(ERR_SELF_LINK, MODULE);
  s->previous = last;
  s->next = nullptr;
  if (last != nullptr) {
    if (last->entity != uint32_t(entity)) internal_error(ERR_CHAIN, MODULE);
    last->next = s;
  } else {
    Entities->SetFirstSegment(entity, s);
  }
  last = s;
  s->entity = uint32_t(entity);
}

void unlink_from_entity(bsegment* s) {
  // Every path record whose last segment is this one steps back to its predecessor, so a later
  // append never links to a freed or moved record.
  for (entity_path_record& r : entity_path)
    if (r.last_segment == s) r.last_segment = s->previous;
  if (s->previous != nullptr)
    s->previous->next = s->next;
  else
    Entities->SetFirstSegment(int32_t(s->entity), s->next);
  if (s->next != nullptr) s->next->previous = s->previous;
  s->next = s->previous = nullptr;
}

// First object of the shared tail: the first line, else the first marker, else the first text.
GEOMObject* tail_start(const bsegment* s) {
  if (s->first_line != nullptr) return s->first_line;
  if (s->first_marker != nullptr) return s->first_marker;
  return s->first_text;
}

// Puts `object` at the front of a sub-list (`head`); every link to the
// sub-list's old position moves to it, so each chain keeps the order
// facet tree, lines, markers, texts.
void link_tail(bsegment* s, GEOMObject* object, GEOMObject** head, GEOMObject* after) {
  // old is the object now at the sub-list's position: its head, or, if the sub-list is empty, the
  // next sub-list's head (null when every later one is empty).
  GEOMObject* old = *head != nullptr ? *head : after;
  GEOMObject* start = tail_start(s);
  object->next = old;
  // When old lies inside the tail, the tail object just before it takes the new link. Otherwise
  // old is the tail's start, and the links into the tail are each level's facet-tree next or, for
  // a level without a tree, its chain start. Example: a segment with one marker M and no lines
  // gets a line; old and start are both M, so each link that led to M now leads to the line.
  if (start != old) {
    for (GEOMObject* p = start; p != nullptr && p != old; p = p->next)
      if (p->next == old) {
        p->next = object;
        break;
      }
  } else {
    for (int l = 0; l < LEVELS_OF_DETAIL; ++l) {
      if (s->facet_tree[l] != nullptr) {
        if (s->facet_tree[l]->next == old) s->facet_tree[l]->next = object;
      } else if (s->chain[l] == old) {
        s->chain[l] = object;
      }
    }
  }
  *head = object;
}

void link_line(bsegment* s, GEOMObject* object) {
  link_tail(s, object, &s->first_line, s->first_marker != nullptr ? s->first_marker : s->first_text);
  s->flags |= SEG_HAS_LINES;
}

void link_marker(bsegment* s, GEOMObject* object) {
  link_tail(s, object, &s->first_marker, s->first_text);
  s->flags |= SEG_HAS_MARKERS;
  // Dot markers ('.') are drawn in the lines pass and use the line lists; other markers are drawn
  // in pass 2 and need a repaint.
  bool dots = s->attributes.get_marker_symbol() == '.';
  s->flags = uint8_t(dots ? s->flags | SEG_DOT_MARKERS : s->flags & ~SEG_DOT_MARKERS);
  if (dots)
    tell(s, false, true, false, true);
  else
    set_repaint(true);
}

void link_text(bsegment* s, GEOMObject* object) {
  link_tail(s, object, &s->first_text, nullptr);
  s->flags2 |= SEG2_HAS_TEXT;
}

void insert_shell(bsegment* s, GEOMShell* shell) {
  // One facet tree per level: a second one at the same level is fatal, and the new shell is
  // deleted first.
  int l = segment_lod - 1;
  if (s->facet_tree[l] != nullptr) {
    delete shell;
    fatal_application_error("segment already contains facet tree of current level of detail");
  }
  // The shell is put before the shared tail and starts its level's chain.
  shell->next = tail_start(s);
  s->chain[l] = shell;
  s->facet_tree[l] = shell;
  s->facet_tree_present[l] = 1;
  s->flags |= SEG_HAS_FACETS;
  shell->set_texture_parameters(current_texture_parameter, current_texture_translate, current_texture_scale,
                                current_texture_rotate);
}

// Only drops the pointers; the points were freed or handed to a GEOMPolyline before this.
void forget_poly_line() {
  poly_line = nullptr;
  grid_line = nullptr;
  on_grid = false;
  poly_line_length = poly_line_max_length = 0;
  poly_line_box = PointBox();
  grid_line_box = GridBox();
}

// Ends the open poly-line. With no open segment, or fewer than two points, the points are freed.
// Otherwise the buffer is shrunk to its length and given to a new GEOMPolyline, which is linked
// among the segment's lines.
void dump_poly_line() {
  if (poly_line == nullptr && grid_line == nullptr) return;
  bsegment* s = open_segment_or_null();
  if (s == nullptr || poly_line_length < 2) {
    CheckedFree(on_grid ? static_cast<void*>(grid_line) : poly_line);
  } else if (on_grid) {
    auto* points = static_cast<int16_t*>(CheckedRealloc(grid_line, sizeof(int16_t) * 2 * poly_line_length));
    link_line(s, new GEOMPolyline(poly_line_length, points, grid_line_box));
  } else {
    float* points = static_cast<float*>(CheckedRealloc(poly_line, sizeof(float) * 3 * poly_line_length));
    link_line(s, new GEOMPolyline(poly_line_length, points, poly_line_box));
  }
  forget_poly_line();
}

// Room for n more points; the capacity doubles (first block 128 points), so
// a long poly-line is copied a logarithmic number of times.
void reserve_poly_line(uint32_t n) {
  // Example: with 120 points in a 128-point buffer and 20 more wanted, the capacity becomes 256.
  // The limit keeps three values per point countable in 32 bits.
  if (uint64_t(poly_line_length) + n <= poly_line_max_length) return;
  uint64_t capacity = poly_line_max_length == 0 ? POLY_LINE_BLOCK : poly_line_max_length;
  while (capacity < uint64_t(poly_line_length) + n) capacity *= 2;
  if (capacity > 0xFFFFFFFFu / 3) halt("poly-line too long");
  poly_line_max_length = uint32_t(capacity);
  if (on_grid)
    grid_line = static_cast<int16_t*>(grow_block(grid_line, sizeof(int16_t) * 2 * poly_line_max_length));
  else
    poly_line = static_cast<float*>(grow_block(poly_line, sizeof(float) * 3 * poly_line_max_length));
}

// Float form only: callers run continue_poly_line first, which leaves on_grid false unless grid
// points were asked for.
void append_poly_line_point(const float* p) {
  reserve_poly_line(1);
  for (int k = 0; k < 3; ++k) poly_line[3 * poly_line_length + k] = p[k];
  ++poly_line_length;
  poly_line_box.grow({p[0], p[1], p[2]});
}

// The open poly-line's grid points as floats, from here on taking floats.
void widen_grid_line() {
  // Same capacity; z is 0 for every point, and the grid box is converted to the float box.
  float* points = static_cast<float*>(CheckedMalloc(sizeof(float) * 3 * poly_line_max_length));
  for (uint32_t i = 0; i < poly_line_length; ++i) {
    points[3 * i] = grid_coordinate(grid_line[2 * i]);
    points[3 * i + 1] = grid_coordinate(grid_line[2 * i + 1]);
    points[3 * i + 2] = 0.0f;
  }
  CheckedFree(grid_line);
  grid_line = nullptr;
  poly_line = points;
  poly_line_box = grid_line_box.model_box();
  on_grid = false;
}

// The grid coordinate whose model coordinate is exactly v, or -1.
int grid_value(float v) {
  const float t = v * 1000.0f;
  // Only t from 0 to 4095.5 can round to a 12-bit grid value, and NaN fails this test as well. The
  // bit comparison then accepts only an exact round trip through grid_coordinate.
  if (!(t >= 0.0f && t <= 4095.5f)) return -1;
  const int g = int(std::lround(t));
  return std::bit_cast<uint32_t>(grid_coordinate(g)) == std::bit_cast<uint32_t>(v) ? g : -1;
}

// A poly-line restarted at the beam: on the grid when asked and the beam lies
// there exactly, in floats otherwise.
void start_poly_line_at_beam(bool grid) {
  const float* beam = next_beam_position;
  const int x = grid_value(beam[0]), y = grid_value(beam[1]);
  // z must be +0.0 bit for bit, because grid points are stored without z and read back with z 0.
  on_grid = grid && x >= 0 && y >= 0 && std::bit_cast<uint32_t>(beam[2]) == 0;
  if (!on_grid) {
    append_poly_line_point(beam);
    return;
  }
  // The first point; the buffer is empty because dump_poly_line ran before.
  reserve_poly_line(1);
  grid_line[0] = int16_t(x), grid_line[1] = int16_t(y);
  poly_line_length = 1;
  grid_line_box.lo[0] = grid_line_box.hi[0] = x;
  grid_line_box.lo[1] = grid_line_box.hi[1] = y;
}

// Deletes every geometry object. Trees of levels 1 and up are deleted alone, since their next
// leads into the shared tail. The walk from level 0's tree, or from the tail's start, then deletes
// tree 0 and the tail, once each.
void flush_geometry(bsegment* s) {
  for (int l = 1; l < LEVELS_OF_DETAIL; ++l) {
    delete s->facet_tree[l];
    s->facet_tree[l] = nullptr;
    s->chain[l] = nullptr;
    s->facet_tree_present[l] = 0;
  }
  GEOMObject* p = s->facet_tree[0] != nullptr ? s->facet_tree[0] : tail_start(s);
  while (p != nullptr) {
    GEOMObject* next = p->next;
    delete p;
    p = next;
  }
  s->facet_tree[0] = nullptr;
  s->chain[0] = nullptr;
  s->facet_tree_present[0] = 0;
  s->first_line = s->first_marker = s->first_text = nullptr;
  s->flags &= uint8_t(~(SEG_HAS_FACETS | SEG_HAS_LINES | SEG_HAS_MARKERS | SEG_DOT_MARKERS));
  s->flags2 &= uint8_t(~SEG2_HAS_TEXT);
}

void free_segment(bsegment* s) {
  // Prevents notice_lines from matching a later segment allocated at the same address.
  if (lines_noticed == s) lines_noticed = nullptr;
  flush_geometry(s);
  // The record is raw memory with only its attributes constructed in place by create_segment, so
  // they are destroyed by hand.
  s->attributes.~DrawAttributes();
  CheckedFree(s);
}

void mark_written(bsegment* s) {
  s->flags |= SEG_WRITTEN;
  set_geometry_update();
}

// The attribute command pattern: the open segment's copy first, then the
// current attributes, whose answer is returned.
template <typename Setter>
bool change_attribute(Setter set, bool (*condition)(const bsegment*), void (*then)(bsegment*)) {
  bsegment* s = open_segment_or_null();
  // then runs only when the setter reports true for the segment's copy and the condition holds;
  // the current attributes are set in every case.
  if (s != nullptr && set(&s->attributes) && condition(s)) then(s);
  return set(&current_draw_attributes);
}

// Conditions for the attribute commands: a visible segment holding what the attribute affects,
// where facets drawn as lines count as lines.
bool visible(const bsegment* s) { return s->flags & SEG_VISIBLE; }
bool visible_with_lines(const bsegment* s) {
  return visible(s) && ((s->flags & SEG_HAS_LINES) ||
                        ((s->flags & SEG_HAS_FACETS) && s->attributes.get_polygon_mode() == GL_LINE));
}
bool visible_with_facets(const bsegment* s) { return visible(s) && (s->flags & SEG_HAS_FACETS); }

}  // namespace

// ------------------------------------------------------------ start and end

void init_segment_structure() {
  // Each level starts with entity -1 and no last segment, as set_level_name leaves a level it
  // resets.
  for (entity_path_record& r : entity_path) r = entity_path_record{0, 0, -1, {0}, nullptr};
  entity_level = 0;
  forget_poly_line();
  segno = 0;
  segno_new = false;
  segment_lod = 1;
  // The beam starts at 0, so the first line finds it away from current_inc_position and starts a
  // new poly-line.
  for (int k = 0; k < 3; ++k) current_inc_position[k] = 123456792.0f, next_beam_position[k] = 0;
  inc_restart = false;
  lines_noticed = nullptr;
  Entities = new EntityList();
  memset(new_states, 0, sizeof new_states);
  new_states_set = false;
  act_entity_ident = act_entity_type = 0;
  balances = segment_balances{};
  current_draw_attributes = DrawAttributes();
  current_selection_type = SelectionType{{true, true, true}};
  current_texture_parameter[0] = current_texture_parameter[1] = GL_REPEAT;
  current_texture_translate[0] = current_texture_translate[1] = 0;
  current_texture_scale[0] = current_texture_scale[1] = 1;
  current_texture_rotate = 0;
  min_max_update = true;  // the views forget the extent of a store before this one
  display_was_fast = false;
  triangles_displayed = 0;
  if (!color_palette_exists()) init_color_palette();
  if (GEOMShell::polygon_list == nullptr) GEOMShell::polygon_list = new GEOMPolygonList();
  init_scene_graph();
}

void cleanup_ldf() {
  // No segment is left to take the open poly-line, so its buffer is freed here.
  if (poly_line != nullptr) CheckedFree(poly_line);
  if (grid_line != nullptr) CheckedFree(grid_line);
  forget_poly_line();
  segno = 0;
  for (unsigned long i = 0; i < segment_array_length; ++i)
    if (segment_infos[i] != nullptr) {
      // Material uses are given back before the records go.
      count_material(segment_infos[i], 0);
      free_segment(segment_infos[i]);
    }
  if (segment_infos != nullptr) CheckedFree(segment_infos);
  segment_infos = nullptr;
  segment_array_length = 0;
  delete Entities;
  Entities = nullptr;
  cleanup_color_palette();
  delete GEOMShell::polygon_list;
  GEOMShell::polygon_list = nullptr;
  cleanup_transformations();
  cleanup_scene_graph();
  cleanup_selection();
  balances = segment_balances{};
}

// ------------------------------------------------------------ segment life

unsigned long create_segment(unsigned long n) {
  set_geometry_update_mode(true);
  no_of_markers_in_segment = 0;
  if (segno != 0) fatal_application_error("another segment is already open");
  if (n == 0 || n > MAX_SEGMENT_NUMBER) fatal_application_error("bad segment number");
  grow_array(n);
  bsegment* s = segment_infos[n - 1];
  int32_t entity = current_entity();
  segno_new = false;
  if (s != nullptr && s->entity != uint32_t(entity)) {
    // Moved to the current entity: emptied, made visible and selectable.
    if (visible(s)) Entities->UnSetVisible(int32_t(s->entity));
    uncount(s);
    unlink_from_entity(s);
    append_to_current_entity(s);
    Entities->SetVisible(entity);
    // A moved segment becomes visible and selectable, like a new one.
    s->flags = uint8_t((s->flags | SEG_VISIBLE) & ~SEG_NOT_SELECTABLE);
    flush_geometry(s);
    segno_new = true;
  } else if (s == nullptr) {
    // Raw memory; only the attributes get a constructor, and free_segment destroys them by hand.
    s = static_cast<bsegment*>(CheckedMalloc(sizeof(bsegment)));
    new (&s->attributes) DrawAttributes(current_draw_attributes);
    clear_record(s, n - 1);
    s->selection_type = current_selection_type;
    segment_infos[n - 1] = s;
    append_to_current_entity(s);
    s->flags |= SEG_VISIBLE;
    segno_new = true;
    Entities->SetVisible(entity);
  }
  // The running box starts empty for this opening.
  for (int k = 0; k < 3; ++k) segment_update_min[k] = FAR, segment_update_max[k] = -FAR;
  segment_min_max_update = false;
  segno = n;
  return n;
}

void close_segment() {
  bsegment* s = open_segment();
  // More than one marker object is fatal; the counter restarts for the next segment.
  if (no_of_markers_in_segment > 1) {
    char message[120];
    snprintf(message, sizeof message, "segment %lu has %lu markers/marker arrays", segno, no_of_markers_in_segment);
    fatal_application_error(message);
  }
  no_of_markers_in_segment = 0;
  // The poly-line is linked first, so its SEG_HAS_LINES is counted.
  dump_poly_line();
  count_balances(s);
  // The next segment's first line starts a new poly-line, even at the same beam position.
  inc_restart = true;
  if (segment_min_max_update) {
    min_max_update = true;
    // Widening by the running box's two corners widens by the whole box.
    widen(s->minimum, s->maximum, segment_update_min);
    widen(s->minimum, s->maximum, segment_update_max);
    for (int k = 0; k < 3; ++k) s->centre[k] = (s->minimum[k] + s->maximum[k]) / 2;
    Entities->UpdateBoundingBox(int32_t(s->entity), segment_update_min, segment_update_max);
  }
  segno = 0;
  segno_new = false;
  lines_noticed = nullptr;
}

void delete_one_segment(unsigned long n) {
  bsegment* s = existing(n);
  // An open segment is closed first, so its poly-line is linked and then freed with the rest.
  if (segno == n) close_segment();
  if (visible(s)) Entities->UnSetVisible(int32_t(s->entity));
  uncount(s);
  unlink_from_entity(s);
  free_segment(s);
  segment_infos[n - 1] = nullptr;
  set_geometry_update();
  min_max_update = true;
}

void delete_all_entities() {
  Entities->DeleteAllEntities();
  Entities->CleanUp();
  Entities->InitRoot();
}

void delete_all_segments() {
  if (segno != 0) close_segment();
  delete_all_entities();
  // The path records point at segments about to be freed, so they are reset first.
  for (int i = 1; i <= ENTITY_PATH_LEVELS; ++i) entity_path[i] = entity_path_record{0, 0, -1, {0}, nullptr};
  entity_path[0].last_segment = nullptr;
  entity_level = 0;
  for (unsigned long i = 0; i < segment_array_length; ++i)
    if (segment_infos[i] != nullptr) {
      count_material(segment_infos[i], 0);
      free_segment(segment_infos[i]);
    }
  if (segment_infos != nullptr) CheckedFree(segment_infos);
  segment_infos = nullptr;
  segment_array_length = 0;
  set_geometry_update();
  Entities->UpdateAllLists(true, true, true);
  min_max_update = true;
  balances = segment_balances{};
  release_kept_store_blocks();  // no model is left to take them
}

void flush_segment_content(unsigned long n) {
  if (!segment_exists(long(n))) return;
  bsegment* s = segment_infos[n - 1];
  // The open poly-line is linked before the flush, so it is freed with the rest.
  if (segno == n) dump_poly_line();
  flush_geometry(s);
  // An uncounted segment, a new one still open, stays uncounted until it is closed.
  if (s->counted != 0) count_balances(s);
  tell(s, true, true, true, true);
}

bool segment_exists(long n) {
  return n >= 1 && static_cast<unsigned long>(n) <= segment_array_length && segment_infos[n - 1] != nullptr;
}

unsigned long open_segment_number() { return segno; }

bsegment* get_segment(unsigned long n) { return segment_exists(long(n)) ? segment_infos[n - 1] : nullptr; }
unsigned long segment_number_bound() { return segment_array_length; }

void make_one_visible(unsigned long n) {
  bsegment* s = existing(n);
  if (visible(s)) return;
  s->flags |= SEG_VISIBLE;
  Entities->SetVisible(int32_t(s->entity));
  // The entity boxes cull the drawing: they must hold the segment again.
  if (s->minimum[0] <= s->maximum[0]) Entities->UpdateBoundingBox(int32_t(s->entity), s->minimum, s->maximum);
  // An open new segment is counted when it is closed.
  if (!(segno == n && segno_new)) count_balances(s);
  set_geometry_update();
  min_max_update = true;
}

void make_one_invisible(unsigned long n) {
  bsegment* s = existing(n);
  if (!visible(s)) return;
  s->flags &= uint8_t(~SEG_VISIBLE);
  Entities->UnSetVisible(int32_t(s->entity));
  count_balances(s);
  set_geometry_update();
  min_max_update = true;
}

void make_all_visible() {
  // Segments are changed one at a time, so counters and entity visibility follow each of them.
  for (unsigned long i = 0; i < segment_array_length; ++i)
    if (segment_infos[i] != nullptr) make_one_visible(i + 1);
}

void make_all_invisible() {
  for (unsigned long i = 0; i < segment_array_length; ++i)
    if (segment_infos[i] != nullptr) make_one_invisible(i + 1);
}

// ------------------------------------------------------------ geometry

void move_beam(float x, float y, float z) {
  next_beam_position[0] = x, next_beam_position[1] = y, next_beam_position[2] = z;
}

void set_beam_position(long x, long y, long z) { move_beam(float(x), float(y), float(z)); }
const float* get_beam_position() { return next_beam_position; }

namespace {

// The open poly-line, restarted at the beam when the beam moved since its
// last point (or a restart is due). A restart keeps grid points when `grid`
// asks for them and the beam lies on the grid; a poly-line on the grid that
// floats continue is widened to floats.
void continue_poly_line(bool grid = false) {
  const float* beam = next_beam_position;
  bool same = beam[0] == current_inc_position[0] && beam[1] == current_inc_position[1] &&
              beam[2] == current_inc_position[2];
  if (!same || inc_restart) {
    dump_poly_line();
    start_poly_line_at_beam(grid);
    inc_restart = false;
    // The restart point joins the running box; appended points are added by their callers.
    widen_running(beam);
  } else if (on_grid && !grid) {
    widen_grid_line();
  }
}

}  // namespace

// Draws from the beam to x, y, z. Calls with no move_beam between them extend one poly-line:
// move_beam(0,0,0), insert_line(1,0,0), insert_line(1,1,0) gives three points.
void insert_line(float x, float y, float z) {
  bsegment* s = open_segment();
  continue_poly_line();
  const float p[3] = {x, y, z};
  append_poly_line_point(p);
  for (int k = 0; k < 3; ++k) next_beam_position[k] = current_inc_position[k] = p[k];
  mark_written(s);
  tell(s, false, true, true, true);
  widen_running(p);
}

namespace {

// The poly-line took points up to `last`: the beam stands there.
void end_lines_at(const float* last) {
  for (int k = 0; k < 3; ++k) next_beam_position[k] = current_inc_position[k] = last[k];
}

// The written flag, the geometry update and the line lists, once per segment
// until renew_line_notices.
void notice_lines(bsegment* s) {
  if (lines_noticed == s) return;
  mark_written(s);
  tell(s, false, true, true, true);
  lines_noticed = s;
}

// Appends points up to and including the first one holding a NaN (which
// ends the poly-line, as for insert_line); returns how many it took.
unsigned long append_lines(unsigned long n, const float* points) {
  continue_poly_line();
  reserve_poly_line(uint32_t(n));
  float* out = poly_line + 3 * size_t(poly_line_length);
  unsigned long taken = 0;
  // The poly-line's box in locals: selects instead of branches and stores.
  // Its points before these are in the segment's box already, so the
  // segment's box takes the poly-line's.
  float lo[3], hi[3];
  for (int k = 0; k < 3; ++k) lo[k] = poly_line_box.lo[k], hi[k] = poly_line_box.hi[k];
  while (taken < n) {
    const float* p = points + 3 * taken++;
    for (int k = 0; k < 3; ++k) {
      out[k] = p[k];
      lo[k] = p[k] < lo[k] ? p[k] : lo[k];
      hi[k] = p[k] > hi[k] ? p[k] : hi[k];
    }
    out += 3;
    // p == p is false for NaN. The NaN point is kept, and because NaN compares unequal to itself,
    // the next continue_poly_line finds the beam moved and restarts.
    if (!(p[0] == p[0] && p[1] == p[1] && p[2] == p[2])) break;
  }
  for (int k = 0; k < 3; ++k) {
    poly_line_box.lo[k] = lo[k], poly_line_box.hi[k] = hi[k];
    segment_update_min[k] = lo[k] < segment_update_min[k] ? lo[k] : segment_update_min[k];
    segment_update_max[k] = hi[k] > segment_update_max[k] ? hi[k] : segment_update_max[k];
  }
  poly_line_length += uint32_t(taken);
  segment_min_max_update = true;
  // taken is at least 1 here, as n is positive.
  end_lines_at(points + 3 * (taken - 1));
  return taken;
}

}  // namespace

void insert_lines(unsigned long n, const float* points) {
  if (n == 0) return;
  bsegment* s = open_segment();
  // Same limit as reserve_poly_line, checked before n is narrowed to 32 bits.
  if (n > 0xFFFFFFFFu / 3) halt("poly-line too long");
  // Each pass takes points up to the next NaN, at least one, so the loop ends.
  for (unsigned long done = 0; done < n;) done += append_lines(n - done, points + 3 * done);
  notice_lines(s);
}

// Direct writing: the caller fills up to *room points (at least wanted) at the returned address,
// then reports how many with lines_written, with no other poly-line call between.
float* line_room(unsigned long wanted, unsigned long* room) {
  open_segment();
  if (wanted > 0xFFFFFFFFu / 3) halt("poly-line too long");
  continue_poly_line();
  reserve_poly_line(uint32_t(wanted));
  *room = poly_line_max_length - poly_line_length;
  return poly_line + 3 * size_t(poly_line_length);
}

// The n points already lie past the poly-line's length, in the buffer from line_room; they join
// the boxes, the length grows, and the beam moves to the last point.
void lines_written(unsigned long n) {
  if (n == 0) return;
  const float* first = poly_line + 3 * size_t(poly_line_length);
  // A tight pass of its own over points still in the cache; the poly-line's
  // earlier points are in the segment's box already.
  poly_line_box.grow(reinterpret_cast<const vector_type*>(first), n);
  for (int k = 0; k < 3; ++k) {
    const float lo = poly_line_box.lo[k], hi = poly_line_box.hi[k];
    segment_update_min[k] = lo < segment_update_min[k] ? lo : segment_update_min[k];
    segment_update_max[k] = hi > segment_update_max[k] ? hi : segment_update_max[k];
  }
  poly_line_length += uint32_t(n);
  segment_min_max_update = true;
  end_lines_at(first + 3 * (n - 1));
  notice_lines(open_segment());
}

// Grid form of line_room, with the same calling order. It returns null when the open or restarted
// poly-line is in floats, and the caller must then use line_room.
int16_t* grid_line_room(unsigned long wanted, unsigned long* room) {
  open_segment();
  if (wanted > 0xFFFFFFFFu / 3) halt("poly-line too long");
  continue_poly_line(true);
  if (!on_grid) return nullptr;
  reserve_poly_line(uint32_t(wanted));
  *room = poly_line_max_length - poly_line_length;
  return grid_line + 2 * size_t(poly_line_length);
}

void grid_lines_written(unsigned long n) {
  if (n == 0) return;
  const int16_t* first = grid_line + 2 * size_t(poly_line_length);
  // A tight pass of its own over points still in the cache.
  grid_line_box.grow(first, n);
  const PointBox box = grid_line_box.model_box();
  for (int k = 0; k < 3; ++k) {
    segment_update_min[k] = box.lo[k] < segment_update_min[k] ? box.lo[k] : segment_update_min[k];
    segment_update_max[k] = box.hi[k] > segment_update_max[k] ? box.hi[k] : segment_update_max[k];
  }
  poly_line_length += uint32_t(n);
  segment_min_max_update = true;
  const int16_t* last = first + 2 * (n - 1);
  // The beam stands at the last grid point in model coordinates with z 0, so a following grid
  // write extends the same poly-line.
  const float end[3] = {grid_coordinate(last[0]), grid_coordinate(last[1]), 0.0f};
  end_lines_at(end);
  notice_lines(open_segment());
}

// After this, the next bulk insertion again marks its segment and updates its lists.
void renew_line_notices() { lines_noticed = nullptr; }

void insert_marker() {
  // A one-point block that GEOMMarkers takes over.
  vector_type* p = static_cast<vector_type*>(CheckedMalloc(sizeof(vector_type)));
  *p = vector_type{next_beam_position[0], next_beam_position[1], next_beam_position[2]};
  insert_markers(1, p);
}

void insert_markers(unsigned long n, vector_type* points) {
  // With no segment open, the block goes back to the store before open_segment raises the fatal
  // error.
  if (segno == 0) give_store_block(points);
  bsegment* s = open_segment();
  link_marker(s, new GEOMMarkers(n, points));
  ++no_of_markers_in_segment;
  for (unsigned long i = 0; i < n; ++i) widen_running(&points[i].x);
  mark_written(s);
}

void insert_text(char* text) {
  // With no segment open, the text is freed before the fatal error.
  if (segno == 0) CheckedFree(text);
  bsegment* s = open_segment();
  link_text(s, new GEOMText(next_beam_position[0], next_beam_position[1], next_beam_position[2], text));
  widen_running(next_beam_position);
  mark_written(s);
}

void insert_vector(const vector_type* position, const vector_type* direction, float size1, float size2) {
  bsegment* s = open_segment();
  float length = std::sqrt(direction->x * direction->x + direction->y * direction->y + direction->z * direction->z);
  // A direction shorter than 1e-6, or NaN, adds nothing; any other is normalised.
  if (!(length >= 1e-6f)) return;
  link_line(s, new GEOMVector(position->x, position->y, position->z, direction->x / length, direction->y / length,
                              direction->z / length, size1, size2));
  mark_written(s);
  tell(s, false, true, true, true);
  widen_running(&position->x);
}

// c holds palette positions, one per point. Each becomes an RGB colour interpolated between the
// two nearest palette entries, and the positions' block is given back.
void draw_colored_lines(vector_type* points, float* c, unsigned long n) {
  if (segno == 0) {
    give_store_block(points);
    give_store_block(c);
  }
  bsegment* s = open_segment();
  if (n == 0) {
    give_store_block(points);
    give_store_block(c);
    return;
  }
  float* colours = static_cast<float*>(CheckedMalloc(sizeof(float) * 3 * n));
  for (unsigned long i = 0; i < n; ++i) {
    // Positions outside the palette take its first or last entry.
    float v = c[i];
    // NaN and negative positions become 0.
    if (!(v >= 0)) v = 0;
    if (v > float(PALETTE_SIZE - 1)) v = float(PALETTE_SIZE - 1);
    // Example: 2.25 gives lo 2, hi 3 and d 0.25, for a colour of 0.75 × entry 2 + 0.25 × entry 3.
    // The last entry has no higher neighbour and pairs with itself.
    unsigned lo = unsigned(v), hi = lo + 1 < PALETTE_SIZE ? lo + 1 : lo;
    float d = v - float(lo), a[3], b[3];
    get_colormap_entry(lo, &a[0], &a[1], &a[2]);
    get_colormap_entry(hi, &b[0], &b[1], &b[2]);
    for (int k = 0; k < 3; ++k) colours[3 * i + k] = (1 - d) * a[k] + d * b[k];
    widen_running(&points[i].x);
  }
  give_store_block(c);
  // The points and the new colours go to the GEOMPolyline.
  link_line(s, new GEOMPolyline(n, &points[0].x, colours));
  mark_written(s);
  tell(s, false, true, false, true);
}

void fill_colored_facet_tree(unsigned long n_points, vector_type* points, const ShellNormals& normals, float* colours,
                             unsigned long n_indices, uint32_t* indices, float* texture_coordinates,
                             const PointBox* box) {
  // With no segment open, every given block goes back to the store before the fatal error.
  if (segno == 0)
    for (void* block : {static_cast<void*>(points), static_cast<void*>(normals.list), static_cast<void*>(colours),
                        static_cast<void*>(indices), static_cast<void*>(texture_coordinates)})
      if (block != nullptr) give_store_block(block);
  bsegment* s = open_segment();
  GEOMShell* shell = new GEOMShell(n_points, points, normals, colours, n_indices, indices, texture_coordinates, box);
  insert_shell(s, shell);
  if (n_points > 0) widen_running_by_box(shell);
  // Lighting follows whether normals came with the shell.
  s->flags = uint8_t(normals.present ? s->flags | SEG_LIT : s->flags & ~SEG_LIT);
  mark_written(s);
  tell(s, true, false, true, true);
}

void set_segment_lod(unsigned char lod) {
  if (lod < 1 || lod > LEVELS_OF_DETAIL) {
    char message[80];
    snprintf(message, sizeof message, "level of detail %u outside 1..%d", unsigned(lod), LEVELS_OF_DETAIL);
    fatal_application_error(message);
  }
  // Only a change needs an open segment, and a change ends the open poly-line.
  if (lod == segment_lod) return;
  open_segment();
  dump_poly_line();
  segment_lod = lod;
}

unsigned char get_segment_lod() { return segment_lod; }

// Per level; find_first_geomobject compares it, scaled by the view, with min_triangle_size.
void set_segment_facet_size(float size) { open_segment()->facet_size[segment_lod - 1] = size; }

// The open segment's facet tree at the current level, or null.
static GEOMShell* open_shell() {
  bsegment* s = open_segment_or_null();
  return s == nullptr ? nullptr : s->facet_tree[segment_lod - 1];
}

vector_type* get_geomshell_points() { return open_shell() ? open_shell()->get_points() : nullptr; }
const ShellNormals* get_geomshell_normals() {
  return open_shell() && open_shell()->get_normals().present ? &open_shell()->get_normals() : nullptr;
}
float* get_geomshell_texcoords() { return open_shell() ? open_shell()->get_texture_coordinates() : nullptr; }
uint32_t get_geomshell_number_of_points() { return open_shell() ? open_shell()->get_number_of_points() : 0; }
uint32_t get_geomshell_number_of_indices() { return open_shell() ? open_shell()->get_number_of_indices() : 0; }
bool get_geomshell_update_allowed() { return open_shell() != nullptr; }

void replace_geomshell_indices(uint32_t* list) {
  GEOMShell* shell = open_shell();
  if (shell == nullptr) internal_error(ERR_NO_OPEN_SEGMENT, MODULE);
  shell->replace_indices(list);
}

void replace_geomshell_normals(const ShellNormals& normals) {
  GEOMShell* shell = open_shell();
  if (shell == nullptr) internal_error(ERR_NO_OPEN_SEGMENT, MODULE);
  shell->replace_normals(normals);
}

// For arrays of the shell changed in place: the shell is told, and the running box is widened by
// its box.
void geomshell_updated() {
  GEOMShell* shell = open_shell();
  if (shell == nullptr) internal_error(ERR_NO_OPEN_SEGMENT, MODULE);
  shell->arrays_changed();
  if (shell->get_number_of_points() > 0) widen_running_by_box(shell);
}

// ------------------------------------------------------------ attributes

bool change_hidden_line_attributes(bool on, short colour, unsigned short value) {
  return change_attribute([&](DrawAttributes* a) { return a->set_hidden_line_mode(on, colour, value); },
                          [](const bsegment* s) { return visible(s) && (s->flags & SEG_HAS_LINES) != 0; },
                          [](bsegment* s) { tell(s, false, true, false, false); });
}

// Facets drawn as lines need the surface lists, and line objects need the line lists.
bool change_line_color(short index) {
  return change_attribute([&](DrawAttributes* a) { return a->set_line_color(index); }, visible_with_lines,
                          [](bsegment* s) {
                            bool facet_lines = (s->flags & SEG_HAS_FACETS) &&
                                               s->attributes.get_polygon_mode() == GL_LINE;
                            tell(s, facet_lines, s->flags & SEG_HAS_LINES, false, false);
                          });
}

bool change_line_style(bool on, unsigned short pattern) {
  return change_attribute([&](DrawAttributes* a) { return a->set_line_stipple(on, pattern); }, visible_with_lines,
                          [](bsegment* s) { tell(s, false, true, true, false); });
}

bool change_line_weight(unsigned short width) {
  return change_attribute([&](DrawAttributes* a) { return a->set_line_width(int16_t(width)); }, visible_with_lines,
                          [](bsegment* s) { tell(s, false, true, true, false); });
}

bool change_marker_color(short index) {
  return change_attribute([&](DrawAttributes* a) { return a->set_marker_color(index); },
                          [](const bsegment* s) { return visible(s) && (s->flags & SEG_HAS_MARKERS) != 0; },
                          [](bsegment* s) {
                            if (s->flags & SEG_DOT_MARKERS)
                              tell(s, false, true, false, false);
                            else
                              set_repaint(false);
                          });
}

bool change_text_color(short index) {
  return change_attribute([&](DrawAttributes* a) { return a->set_text_color(index); },
                          [](const bsegment* s) { return visible(s) && (s->flags2 & SEG2_HAS_TEXT) != 0; },
                          [](bsegment*) { set_repaint(false); });
}

bool highlight_segment(bool on, const float* colour) {
  return change_attribute([&](DrawAttributes* a) { return a->set_highlight_mode(on, colour); }, visible_with_facets,
                          [](bsegment* s) { tell(s, true, false, false, false); });
}

bool set_segment_fast_lod(bool on) {
  bool result = change_attribute([&](DrawAttributes* a) { return a->set_fast_lod(on); }, visible_with_facets,
                                 [](bsegment* s) { tell(s, true, false, false, false); });
  // The fast level-of-detail counter follows the attribute of a counted segment.
  bsegment* s = open_segment_or_null();
  if (s != nullptr && s->counted != 0) count_balances(s);
  return result;
}

bool set_segment_material_index(unsigned short index) {
  // Recounting moves the segment's material use to the new index.
  bool result = change_attribute([&](DrawAttributes* a) { return a->set_material_index(index); },
                                 visible_with_facets, [](bsegment* s) { tell(s, true, false, false, false); });
  bsegment* s = open_segment_or_null();
  if (s != nullptr && s->counted != 0) count_balances(s);
  return result;
}

bool set_segment_shade_model(unsigned polygon_mode, bool lit, unsigned shade_model) {
  return change_attribute([&](DrawAttributes* a) { return a->set_facet_mode(shade_model, lit, polygon_mode); },
                          visible_with_facets, [](bsegment* s) { tell(s, true, false, true, false); });
}

bool set_segment_polygon_offset(bool on) {
  return change_attribute([&](DrawAttributes* a) { return a->set_polygon_offset(on); }, visible_with_facets,
                          [](bsegment* s) { tell(s, true, false, false, false); });
}

bool set_segment_enable_clipping_planes(const bool* twelve) {
  return change_attribute([&](DrawAttributes* a) { return a->set_enable_clipping_planes(twelve); }, visible,
                          [](bsegment* s) { tell(s, true, true, false, false); });
}

bool set_segment_marker_size(unsigned char size) {
  return change_attribute([&](DrawAttributes* a) { return a->set_marker_size(size); },
                          [](const bsegment* s) { return (s->flags & SEG_HAS_MARKERS) != 0; },
                          [](bsegment* s) {
                            if (s->flags & SEG_DOT_MARKERS)
                              tell(s, false, true, false, false);
                            else
                              set_repaint(false);
                          });
}

bool set_segment_text_size(unsigned char size) {
  return change_attribute([&](DrawAttributes* a) { return a->set_text_size(size); },
                          [](const bsegment* s) { return visible(s) && (s->flags2 & SEG2_HAS_TEXT) != 0; },
                          [](bsegment*) { set_repaint(false); });
}

bool set_marker_symbol(char symbol) {
  bsegment* s = open_segment_or_null();
  // The old dot markers' line lists are updated before the flag goes, the new ones after it is
  // set; dots need both the '.' symbol and markers.
  if (s != nullptr && s->attributes.set_marker_symbol(symbol)) {
    bool markers = s->flags & SEG_HAS_MARKERS;
    if (markers) set_repaint(false);
    if (s->flags & SEG_DOT_MARKERS) tell(s, false, true, false, false);
    bool dots = symbol == '.' && markers;
    s->flags = uint8_t(dots ? s->flags | SEG_DOT_MARKERS : s->flags & ~SEG_DOT_MARKERS);
    if (dots) tell(s, false, true, false, false);
  }
  return current_draw_attributes.set_marker_symbol(symbol);
}

void set_segment_selection_type(SelectionType type) {
  bsegment* s = open_segment_or_null();
  if (s != nullptr) s->selection_type = type;
  current_selection_type = type;
}

void set_cg_selectability(bool excluded) {
  bsegment* s = open_segment_or_null();
  if (s == nullptr) return;
  s->flags = uint8_t(excluded ? s->flags | SEG_NOT_SELECTABLE : s->flags & ~SEG_NOT_SELECTABLE);
}

void set_texture_parameters(const int* wrap, const float* translate, const float* scale, float rotate) {
  bsegment* s = open_segment_or_null();
  if (s != nullptr) {
    // Every level's shell of the open segment takes the parameters; later shells take them from
    // the current values.
    for (GEOMShell* shell : s->facet_tree)
      if (shell != nullptr) shell->set_texture_parameters(wrap, translate, scale, rotate);
    if (visible(s)) tell(s, true, false, false, false);
  }
  for (int i = 0; i < 2; ++i) {
    current_texture_parameter[i] = wrap[i];
    current_texture_translate[i] = translate[i];
    current_texture_scale[i] = scale[i];
  }
  current_texture_rotate = rotate;
}

const DrawAttributes* get_current_draw_attributes() { return &current_draw_attributes; }

// ------------------------------------------------------------ entities

void set_entity(unsigned long ident, unsigned long type) {
  act_entity_ident = ident;
  act_entity_type = type;
}

void set_level_name(unsigned long level, const char* name) {
  if (level < 1 || level > MAX_ENTITY_LEVEL) {
    char message[80];
    snprintf(message, sizeof message, "entity level %lu outside 1..%u", level, MAX_ENTITY_LEVEL);
    fatal_application_error(message);
  }
  // A level may be at most one deeper than the current one; otherwise the path is printed and the
  // run halts.
  if (level > entity_level + 1) {
    fflush(stdout);
    fputs("found hierarchy level mismatch:\ncurrent entity is\n", stderr);
    for (unsigned long i = 1; i <= entity_level; ++i)
      fprintf(stderr, "   %lu: name = %s, type = %d, ident = %d\n", i, entity_path[i].name, entity_path[i].type,
              entity_path[i].ident);
    fputs("\n   set_level_name trys to open:\n", stderr);
    fprintf(stderr, "      entity with level = %lu, name = %s, type = %lu, ident = %lu\n", level, name,
            act_entity_type, act_entity_ident);
    fputs("\nnew entities level greater than current entities level + 1\n", stderr);
    halt("found hierarchy level mismatch, see message above");
  }
  entity_path_record& r = entity_path[level];
  size_t n = 0;
  while (n < ENTITY_NAME_SIZE - 1 && name[n] != 0 && name[n] != ' ') ++n;
  memcpy(r.name, name, n);
  r.name[n] = 0;
  // A different entity at this level drops this level's entity and last segment and those of every
  // deeper level, and clears the deeper levels' names and identities.
  if (r.type != int32_t(act_entity_type) || r.ident != int32_t(act_entity_ident)) {
    r.type = int32_t(act_entity_type);
    r.ident = int32_t(act_entity_ident);
    for (unsigned long i = level; i <= ENTITY_PATH_LEVELS; ++i) {
      entity_path[i].entity = -1;
      entity_path[i].last_segment = nullptr;
      if (i > level) entity_path[i].type = entity_path[i].ident = 0, entity_path[i].name[0] = 0;
    }
  }
  Entities->AddEntity(level, entity_path, act_entity_type, act_entity_ident, new_states_set ? new_states : nullptr);
  entity_level = level;
}

void set_entity_face(const float* cuboid) { Entities->SetBoundingCuboid(act_entity_type, act_entity_ident, cuboid); }

bool set_entity_states(const long* seven) {
  new_states_set = true;
  // Non-negative values are stored even when another is negative, but a single negative leaves the
  // set unused.
  for (int i = 0; i < 7; ++i) {
    if (seven[i] >= 0)
      new_states[i] = int32_t(seven[i]);
    else
      new_states_set = false;
  }
  return new_states_set;
}

EntityList* get_entity_list() { return Entities; }
unsigned long get_entity_level() { return entity_level; }

// ------------------------------------------------------------ lists and counters

// Frees the names in the current context, so that a context made next records them anew.
void init_lists() {
  if (Entities != nullptr && Entities->Root() != nullptr) Entities->Root()->DeleteLists();
}

void update_lists(bool surfaces, bool lines, bool shadows) {
  if (Entities != nullptr) Entities->UpdateAllLists(surfaces, lines, shadows);
}

void update_current_segment(bool surfaces, bool lines, bool shadows, bool geometry) {
  bsegment* s = open_segment_or_null();
  if (s == nullptr) internal_error(ERR_NO_OPEN_SEGMENT, MODULE);
  if (visible(s)) tell(s, surfaces, lines, shadows, geometry);
}

void update_lists_using_material(unsigned short material) {
  for (unsigned long i = 0; i < segment_array_length; ++i) {
    bsegment* s = segment_infos[i];
    if (s != nullptr && (s->flags & SEG_HAS_FACETS) && s->attributes.get_material_index() == material)
      tell(s, true, false, false, false);
  }
}

void update_segment_materials(unsigned short material) {
  // Higher numbers close the gap (the same material, so lists stay good);
  // users of the removed one fall back to material 1. True when the material changed.
  auto renumber = [&](DrawAttributes* a) {
    uint16_t index = a->get_material_index();
    if (index > material) {
      a->set_material_index(uint16_t(index - 1));
      return false;
    }
    if (index != material) return false;
    if (index != 1) a->set_material_index(1);
    return true;
  };
  // Removing material 3: a segment with 5 gets 4; one with 3 gets 1 and its lists updated; one
  // with 2 keeps it. counted_material follows the same renumbering before the recount.
  for (unsigned long i = 0; i < segment_array_length; ++i) {
    bsegment* s = segment_infos[i];
    if (s == nullptr) continue;
    // The removed material took its count along; higher ones moved down.
    if (s->counted_material == material) s->counted_material = 0;
    if (s->counted_material > material) --s->counted_material;
    if (renumber(&s->attributes) && visible_with_facets(s)) tell(s, true, false, false, false);
    if (s->counted != 0) count_balances(s);
  }
  renumber(&current_draw_attributes);
}

void compute_min_max() {
  // Without a store (before its start or after its clean-up) the extent stays empty.
  if (Entities != nullptr) Entities->ComputeMinMax();
  min_max_update = false;
}

bool get_min_max_update() { return min_max_update; }
void set_min_max_update(bool on) { min_max_update = on; }

void get_model_centre(float out[3]) {
  float box[6];
  get_bounding_cuboid(box);
  for (int k = 0; k < 3; ++k) out[k] = (box[k] + box[k + 3]) / 2;
}


unsigned long get_number_of_triangles() {
  unsigned long n = 0;
  for (unsigned long i = 0; i < segment_array_length; ++i) {
    bsegment* s = segment_infos[i];
    // Only level 0's facet tree of visible segments is counted.
    if (s != nullptr && visible(s) && s->facet_tree[0] != nullptr) n += s->facet_tree[0]->get_number_triangles();
  }
  return n;
}

void reset_triangles_displayed() { triangles_displayed = 0; }
void add_triangles_in_cache(unsigned long n) { triangles_displayed += n; }
void put_triangles_displayed() { put_predef(99, int32_t(triangles_displayed)); }
unsigned long get_triangles_displayed() { return triangles_displayed; }
bool get_display_was_fast() { return display_was_fast; }
int get_background_color() { return 0; }
const segment_balances* get_segment_balances() { return &balances; }

// ------------------------------------------------------------ drawing

bool draw_entities(RepaintAttributes* attributes, bool (*abort)()) {
  // Returns whether abort stopped the entities. The scene graph is drawn afterwards either way,
  // with polygon offset, stippling and lighting reset.
  XGLContext* gl = XGLContext::current_context;
  DisplayOptions* options = get_display_options();
  gl->set_line_width(1);
  gl->enable_line_stippling(false);
  // Fast drawing needs the fast option, no high-quality repaint, and either the level-of-detail
  // option or a segment with the fast attribute.
  bool fast = options->get_fast_lod() && !get_perform_high_quality_repaint() &&
              (options->get_level_of_detail() || balances.fast_lod > 0);
  min_triangle_size = fast ? 10.0f : 2.0f;
  attributes->list_variant = uint8_t(fast ? 2 : 1);
  // Polygon offset is used when visible faces and lines are drawn together in RGB mode outside a
  // geometry-only pass, or when self shadows are on.
  attributes->polygon_offset = (!gl->get_color_index_mode() && balances.faces > 0 && balances.lines > 0 &&
                                !attributes->geometry_only) ||
                               options->get_self_shadows();
  if (attributes->display_options == nullptr) attributes->display_options = options;
  bool aborted = Entities->DrawEntities(attributes, abort);
  // Only a complete, ordinary pass records whether it was fast.
  if (!aborted && !attributes->reflection && !attributes->geometry_only) display_was_fast = fast;
  gl->set_polygon_offset(0, 0);
  gl->enable_polygon_offset(false);
  gl->set_line_width(1);
  gl->enable_line_stippling(false);
  gl->enable_lighting(false);
  draw_scene_graph(get_current_view_number(), attributes);
  return aborted;
}

GEOMObject* find_first_geomobject(const bsegment* s, bool mirrored) {
  // Without the level-of-detail option, or without facets, level 0's chain is drawn.
  if (!get_display_options()->get_level_of_detail() || !(s->flags & SEG_HAS_FACETS)) return s->chain[0];
  GEOMObject* chosen = nullptr;
  float y = mirrored ? -s->centre[1] : s->centre[1];
  float scale = get_view_scale(s->centre[0], y, s->centre[2]);
  // Levels are tried in order while present. The first whose facet size, scaled by the view at the
  // segment's centre, exceeds min_triangle_size is chosen, else the last present one. With scale
  // 100 and sizes 0.05 and 0.01, level 0 gives 5 > 2 and is taken.
  for (int l = 0; l < LEVELS_OF_DETAIL && s->facet_tree_present[l]; ++l) {
    chosen = s->chain[l];
    if (scale * s->facet_size[l] > min_triangle_size) break;
  }
  return chosen;
}

void draw_segment(bsegment* s, RepaintAttributes* attributes) {
  const DrawAttributes& a = s->attributes;
  DisplayOptions* options = get_display_options();
  bool enables[MAX_CLIPPLANES];
  for (int i = 0; i < MAX_CLIPPLANES; ++i) enables[i] = a.get_clip_plane_enabled(i);
  activate_clipplanes(enables);
  // Lighting is off for geometry-only passes, highlighting, unshaded facets and hidden-line
  // display.
  bool lit = (s->flags & SEG_LIT) && !attributes->geometry_only && get_highlight_mode() == 0 &&
             a.get_shaded_facets() && !options->get_display_hidden_line();
  bool dots = s->flags & SEG_DOT_MARKERS;
  bool other_markers = (s->flags & SEG_HAS_MARKERS) && !dots;
  GEOMObject *from, *to;
  // Passes 0 and 3 draw the chosen facet tree up to the tail, pass 1 lines and dot markers, pass 2
  // other markers and texts.
  switch (attributes->pass) {
    case 0:
    case 3:
      from = find_first_geomobject(s, attributes->mirrored);
      to = tail_start(s);
      break;
    case 1:
      from = s->first_line != nullptr ? s->first_line : (dots ? s->first_marker : s->first_text);
      to = other_markers ? s->first_marker : s->first_text;
      break;
    case 2:
      from = other_markers ? s->first_marker : s->first_text;
      to = nullptr;
      break;
    default:
      internal_error(ERR_PASS, MODULE);
  }
  bool blended = lit && options->get_enable_transparency() && a.get_polygon_mode() == GL_FILL;
  // Transparent facets are drawn only in pass 3, with draw_transparent.
  if (blended && material_exists(a.get_material_index()) && material_is_transparent(a.get_material_index())) {
    if (attributes->pass != 3) return;
    for (GEOMObject* p = from; p != nullptr && p != to; p = p->next) {
      p->draw_transparent(&a, attributes);
      triangles_displayed += p->get_number_triangles();
    }
    return;
  }
  // Shadows leave out the transparent-enabled filled segments whose material casts none.
  if (attributes->pass == 0 && attributes->geometry_only && (s->flags & SEG_LIT) && options->get_enable_transparency() &&
      a.get_polygon_mode() == GL_FILL && material_exists(a.get_material_index()) &&
      !material_casts_shadows(a.get_material_index()))
    return;
  XGLContext::current_context->enable_lighting(lit);
  // Pass 3 draws nothing else; it only leaves lighting set.
  if (attributes->pass == 3) return;
  for (GEOMObject* p = from; p != nullptr && p != to; p = p->next) {
    p->draw(&a, attributes);
    triangles_displayed += p->get_number_triangles();
  }
}

// Must match the ranges draw_segment gives each pass.
bool segment_contains_geometry_of_pass(const bsegment* s, unsigned char pass) {
  switch (pass) {
    case 0: return s->flags & SEG_HAS_FACETS;
    case 1: return (s->flags & SEG_HAS_LINES) || (s->flags & SEG_DOT_MARKERS);
    case 2: return ((s->flags & SEG_HAS_MARKERS) && !(s->flags & SEG_DOT_MARKERS)) || (s->flags2 & SEG2_HAS_TEXT);
    case 3: return (s->flags & SEG_HAS_FACETS) && get_display_options()->get_enable_transparency();
    default: internal_error(ERR_PASS, MODULE);
  }
}

// The same passes, answered from the balances of visible segments.
bool segments_of_pass_visible(unsigned char pass) {
  switch (pass) {
    case 0: return balances.faces != 0;
    case 1: return balances.lines + balances.markers != 0;
    case 2: return balances.markers + balances.text != 0;
    case 3: return balances.faces != 0 && get_display_options()->get_enable_transparency();
    default: internal_error(ERR_PASS, MODULE);
  }
}
