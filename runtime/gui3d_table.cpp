#include "runtime/gui3d_table.h"

#include <vector>

#include "base/checked_mm.h"
#include "base/internal_error.h"
#include "runtime/interpreter.h"
#include "runtime/opcode_table.h"
#include "runtime/qob.h"

static table item_table;  // uint32_t indices into table 12

item3d_fields gui3d_fields_of(const menu_item& item) {
  return {item.head4, item.margin, item.head10, item.head1, item.head2, item.head8};
}

static bool is_gui3d_kind(int kind) { return group_of_item_kind(kind) == GROUP_3D; }

static bool code_range_ok(uint64_t offset, uint64_t length) {
  return offset + length < tables[T_CODE].length;
}

// ---- The attribute code ----

constexpr int64_t UNKNOWN = INT64_MIN;  // a value only the run knows

enum class code_kind { STRAIGHT, OTHER, PAST_END };

// The values that attribute code of pushes and loads alone leaves, bottom
// first: INTEGER constants with their values, the others UNKNOWN. OTHER when
// the code does anything else before its release, PAST_END when it runs out
// of table 3.
static code_kind straight_line_values(uint64_t at, std::vector<int64_t>& values) {
  using namespace opcode;
  const uint8_t* code = tables[T_CODE].as<uint8_t>();
  const uint64_t end = tables[T_CODE].length;
  auto fits = [&](uint64_t n) { return n <= end - at; };
  while (at < end) {
    uint8_t op = code[at++];
    uint64_t operands = 0;
    int64_t pushed = UNKNOWN;
    if (op >= CONSTANT_0) {
      pushed = op - CONSTANT_0;
    } else {
      switch (op) {
        case RELEASE: return code_kind::STRAIGHT;
        case PUSH_BYTE:
          operands = 1;
          if (fits(1)) pushed = code[at];
          break;
        case PUSH_SHORT:
          operands = 2;
          if (fits(2)) pushed = get_u16(code + at);
          break;
        case PUSH_LONG:
          operands = 4;
          if (fits(4)) pushed = int32_t(get_u32(code + at));
          break;
        case PUSH_0_STRING: break;
        case PUSH_8_STRING: operands = fits(1) ? 1 + code[at] : 1; break;
        case PUSH_16_STRING: operands = fits(2) ? 2 + get_u16(code + at) : 2; break;
        case PUSH_PICTURE:  // header word, width, height, then 4 bytes a pixel
          operands = fits(8) ? 8 + 4 * uint64_t(get_u16(code + at + 4)) * get_u16(code + at + 6) : 8;
          break;
        case PUSH_VAR: operands = fits(1) && (code[at] & 0x20) ? 1 : 2; break;
        default: return code_kind::OTHER;
      }
    }
    if (!fits(operands)) return code_kind::PAST_END;
    at += operands;
    values.push_back(pushed);
  }
  return code_kind::PAST_END;
}

// Whether the attribute code leaves what the item's flags announce, where
// pushes and loads alone make it up: the edit variables and the groups (each
// value an array, its elements then its count, for an array item), with the
// DISABLE_ACCESS_POINTS list. A count that only the run knows leaves the
// judgement to the run, as does any other code.
static bool attribute_code_ok(const menu_item& item) {
  std::vector<int64_t> values;
  code_kind kind = straight_line_values(item.code_offset, values);
  if (kind != code_kind::STRAIGHT) return kind == code_kind::OTHER;
  uint64_t left = values.size();
  bool known = true, fits = true;
  auto take_list = [&] {
    if (!known || !fits) return;
    if (left == 0) {
      fits = false;
      return;
    }
    int64_t n = values[--left];
    if (n == UNKNOWN) known = false;
    else if (n < 0 || uint64_t(n) > left) fits = false;
    else left -= uint64_t(n);
  };
  auto take_value = [&](int) {
    if (is_array_item(item)) take_list();
    else if (left == 0) fits = false;
    else --left;
  };
  take_attribute_groups(item.flags, take_value, take_list);
  for (uint32_t j = 0; j < gui3d_fields_of(item).edit_var_count; ++j) take_value(0);
  return !known || (fits && left == 0);
}

// ---- The item table and its checks ----

// The record's references must lead somewhere the update pass can follow.
static bool item_ok(const menu_item& item) {
  item3d_fields f = gui3d_fields_of(item);
  const table& g = tables[T_GLOBALS];
  if (f.window >= g.length || !is_window_kind(g.as<ident_info>()[f.window].kind)) return false;
  const ident_info& window = g.as<ident_info>()[f.window];
  if (f.edit_var_count == 0 || f.edit_var_count > MAX_EDIT_VARS) return false;
  if (uint64_t(f.first_edit_var) + f.edit_var_count > tables[T_EDIT_VARS].length) return false;
  if (!code_range_ok(item.code_offset, 0)) return false;
  if ((item.flags & ITEM3D_ACTION) && !code_range_ok(item.action_offset, 0)) return false;
  if (!attribute_code_ok(item)) return false;
  if ((item.flags & ITEM3D_IMAGE) && (image_kind(item) > K_PICTURE || f.image_font >= 18)) return false;
  for (uint32_t j = 0; j < f.edit_var_count; ++j) {
    const edit_var& e = edit_var_at(f.first_edit_var + j);
    if (e.code_length != 0 && !code_range_ok(e.index_code_offset, e.code_length)) return false;
    uint32_t selector = e.reference >> 14, index = e.reference & 0x1FFF;
    if (is_array_item(item)) {
      // Array edit variables are window locals without index code.
      if (selector != 2 || e.code_length != 0 || index >= window.word6) return false;
      if (uint64_t(window.count) + index >= tables[T_WINDOW_LOCALS].length) return false;
      if (!is_array_kind(tables[T_WINDOW_LOCALS].as<ident_info>()[window.count + index].kind)) return false;
    } else if (selector == 0) {
      if (index >= g.length || !is_variable_kind(g.as<ident_info>()[index].kind)) return false;
    } else if (selector != 2 || index >= window.word6) {
      return false;
    }
  }
  return true;
}

void prepare_gui3d_items() {
  release_gui3d_items();
  const table& t = tables[T_ITEMS_2];
  uint32_t n = 0;
  for (uint32_t i = 0; i < t.length; ++i) {
    const menu_item& item = t.as<menu_item>()[i];
    if (!is_gui3d_kind(item.kind)) continue;
    if (!item_ok(item)) halt("bad or incompatible YARL binary file");
    ++n;
  }
  table_create(&item_table, sizeof(uint32_t), n + 1);
  for (uint32_t i = 0; i < t.length; ++i)
    if (is_gui3d_kind(t.as<menu_item>()[i].kind)) item_table.as<uint32_t>()[item_table.length++] = i;
}

void release_gui3d_items() {
  if (item_table.items != nullptr) table_delete(&item_table);
  item_table = {};
}

uint32_t gui3d_item_count() { return item_table.length; }

menu_item& gui3d_item(uint32_t n) {
  if (n >= item_table.length) internal_error(8201, "gui3d_items");
  return tables[T_ITEMS_2].as<menu_item>()[item_table.as<uint32_t>()[n]];
}


bool owns_gui3d_items(uint16_t window) {
  for (uint32_t n = 0; n < item_table.length; ++n)
    if (gui3d_fields_of(gui3d_item(n)).window == window) return true;
  return false;
}
