// The table of 3D GUI items: the 3D-kind records of table 12, in order,
// numbered from 0, checked when the loaded program is prepared.
#pragma once

#include <cstdint>

#include "runtime/tables.h"

// Where a 3D item record keeps what the update pass needs.
struct item3d_fields {
  uint16_t window;          // identifier index of the owning window
  uint8_t edit_var_count;   // edit variables, from first_edit_var in table 13
  uint16_t first_edit_var;
  uint8_t image_width, image_precision, image_font;  // format of the image value
};
item3d_fields gui3d_fields_of(const menu_item& item);
inline bool is_array_item(const menu_item& item) { return item.value_kind >= K_ARRAY; }
// The YARL kind of the image value (of its elements for an array item).
inline int image_kind(const menu_item& item) { return item.value_kind & 7; }
inline const edit_var& edit_var_at(uint32_t index) { return tables[T_EDIT_VARS].as<edit_var>()[index]; }
constexpr uint32_t MAX_EDIT_VARS = 16;

// Item flag bits of 3D items.
constexpr uint32_t ITEM3D_ACTION = 1u << 0;
constexpr uint32_t ITEM3D_COLOR = 1u << 1;
constexpr uint32_t ITEM3D_ACTION_ON_CHANGE = 1u << 3;
constexpr uint32_t ITEM3D_HIGHLIGHT_BORDER = 1u << 7;
constexpr uint32_t ITEM3D_DELETE = 1u << 9;
constexpr uint32_t ITEM3D_CONFIGURATION = 1u << 10;
constexpr uint32_t ITEM3D_COORDINATE_SYSTEM = 1u << 11;
constexpr uint32_t ITEM3D_DISABLE_ACCESS_POINTS = 1u << 12;
constexpr uint32_t ITEM3D_IMAGE = 1u << 13;
constexpr uint32_t ITEM3D_INCREMENT_ANGULAR = 1u << 14;
constexpr uint32_t ITEM3D_INCREMENT_LINEAR = 1u << 15;
constexpr uint32_t ITEM3D_MOTION_SCALE = 1u << 17;
constexpr uint32_t ITEM3D_ROTATION = 1u << 18;
constexpr uint32_t ITEM3D_TEXTURE = 1u << 19;

// Slots of one element's attributes, in the order the attribute code pushes
// them after the edit variables.
enum attribute_slot : uint8_t {
  S_IMAGE,
  S_CONFIGURATION,
  S_DELETE,
  S_HIGHLIGHT,
  S_COLOR,
  S_CS_TYPE,
  S_CS_AXES,
  S_CS_MASK = S_CS_AXES + 9,
  S_INC_ANGULAR,
  S_INC_LINEAR,
  S_MOTION_SCALE,
  S_ROTATION,
  S_ROTATION_KIND = S_ROTATION + 3,
  S_TEXTURE_ON,
  S_TEXTURE_NAME,
  S_TEXTURE_VALUES,
  N_SLOTS = S_TEXTURE_VALUES + 7
};

struct attribute_group {
  uint32_t flag;
  uint8_t first, count;
};

// The groups in push order; DISABLE_ACCESS_POINTS (between COORDINATE_SYSTEM
// and INCREMENT_ANGULAR) is a list of its own: the numbers, then their count.
constexpr attribute_group ATTRIBUTE_GROUPS[] = {
    {ITEM3D_IMAGE, S_IMAGE, 1},
    {ITEM3D_CONFIGURATION, S_CONFIGURATION, 1},
    {ITEM3D_DELETE, S_DELETE, 1},
    {ITEM3D_HIGHLIGHT_BORDER, S_HIGHLIGHT, 1},
    {ITEM3D_COLOR, S_COLOR, 1},
    {ITEM3D_COORDINATE_SYSTEM, S_CS_TYPE, 11},
    {ITEM3D_INCREMENT_ANGULAR, S_INC_ANGULAR, 1},
    {ITEM3D_INCREMENT_LINEAR, S_INC_LINEAR, 1},
    {ITEM3D_MOTION_SCALE, S_MOTION_SCALE, 1},
    {ITEM3D_ROTATION, S_ROTATION, 4},
    {ITEM3D_TEXTURE, S_TEXTURE_ON, 9},
};
constexpr int GROUPS_BEFORE_DISABLE = 6;

// Takes what the attribute code left for the groups the flags give, from the
// top down: `slot(s)` for each slot of a group (an array of them for an
// array item), `list()` for DISABLE_ACCESS_POINTS. The edit variables below
// them are the caller's.
template <typename Slot, typename List>
void take_attribute_groups(uint32_t flags, Slot&& slot, List&& list) {
  for (int k = int(sizeof ATTRIBUTE_GROUPS / sizeof ATTRIBUTE_GROUPS[0]); k-- > 0;) {
    if (k == GROUPS_BEFORE_DISABLE - 1 && (flags & ITEM3D_DISABLE_ACCESS_POINTS)) list();
    const attribute_group& g = ATTRIBUTE_GROUPS[k];
    if (!(flags & g.flag)) continue;
    for (int s = g.first + g.count; s-- > g.first;) slot(s);
  }
}

// Builds the item table from table 12 and checks its records, with the
// attribute code where pushes and loads alone make it up; a bad record
// halts with "bad or incompatible YARL binary file".
void prepare_gui3d_items();
void release_gui3d_items();
uint32_t gui3d_item_count();
menu_item& gui3d_item(uint32_t n);
// Whether a window (an identifier index) owns 3D items.
bool owns_gui3d_items(uint16_t window);

