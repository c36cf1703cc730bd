/*
 * Builds YARL binary files in memory for tests. YarlProgram gathers identifier records, two item
 * tables, four code tables, names, u16 lists, an init order, shortcuts and edit variables, and
 * bytes() writes them big-endian in a fixed order, each table after a 32-bit count. Code is an
 * append-only byte buffer with chainable emitters; jumps leave fixups against labels that only the
 * statement code, code_[0], binds, and these are patched when bytes() runs. The free helpers add
 * records and code and return indices or offsets, so their call order decides where each record
 * lands. Any misuse aborts the process.
 */
#include "tests/support/yarl_writer.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace yarl {

// A wrong use of the writer is a fault of the test: stop at once.
[[noreturn]] static void misuse(const char* what) {
  fprintf(stderr, "yarl_writer: %s\n", what);
  abort();
}

// Big-endian output.
struct Out {
  // Out holds only a reference, so the vector must outlive it.
  std::vector<uint8_t>& b;
  void u8(uint32_t v) { b.push_back(uint8_t(v)); }
  void u16(uint32_t v) {
    // u16(0x1234) writes 0x12 then 0x34; u8 truncates, so only the low byte of each shifted value
    // remains.
    u8(v >> 8);
    u8(v);
  }
  void u32(uint32_t v) {
    u16(v >> 16);
    u16(v);
  }
  // One byte per bit, bit 0 first.
  void flags(uint32_t bits, int count) {
    // flags(0b101, 3) writes the bytes 1, 0, 1.
    for (int i = 0; i < count; ++i) u8(bits >> i & 1);
  }
  void source_position(uint32_t pos) {
    // Splits a packed position into the low 12 bits, then two 10-bit fields at bits 12 and 22,
    // each as a 16-bit word; pos = (3 << 22) | (7 << 12) | 5 writes 5, 7, 3.
    u16(pos & 0xFFF);
    u16(pos >> 12 & 0x3FF);
    u16(pos >> 22 & 0x3FF);
  }
  void append(const std::vector<uint8_t>& more) { b.insert(b.end(), more.begin(), more.end()); }
};

ident_info make_ident(uint8_t kind) {
  // Value-initialised, so every field not set here is zero.
  ident_info id{};
  id.kind = kind;
  return id;
}

menu_item make_item(uint8_t kind) {
  menu_item it{};
  it.kind = kind;
  return it;
}

uint32_t add_window_geometry(YarlProgram& p, int x, int y, int width, int height) {
  constexpr uint8_t SET_WIN_ATTR = 196, SIZE_X = 61, SIZE_Y = 62, ORIGIN_X = 89, ORIGIN_Y = 90;
  constexpr uint16_t CURRENT_WINDOW = 13;
  Code& init = p.window_initial_code();
  // The returned offset is where this piece starts in the window initial code, meant for a
  // window's code_offset.
  uint32_t at = init.offset();
  // Each attribute is set by pushing its value, then the set opcode, the current window reference
  // and the attribute byte.
  init.push(width).op(SET_WIN_ATTR).ref(GLOBAL, CURRENT_WINDOW).u8(SIZE_X);
  init.push(height).op(SET_WIN_ATTR).ref(GLOBAL, CURRENT_WINDOW).u8(SIZE_Y);
  init.push(x).op(SET_WIN_ATTR).ref(GLOBAL, CURRENT_WINDOW).u8(ORIGIN_X);
  init.push(y).op(SET_WIN_ATTR).ref(GLOBAL, CURRENT_WINDOW).u8(ORIGIN_Y);
  init.release();
  return at;
}

menu_item placed_item(YarlProgram& p, uint8_t kind, uint8_t value_kind, int x, int y) {
  constexpr uint32_t HAS_ACTION = 1u << 0;
  menu_item it = make_item(kind);
  it.value_kind = value_kind;
  it.head8 = 9;
  it.x = int16_t(x);
  it.y = int16_t(y);
  it.flags = ITEM_ORIGIN | HAS_ACTION;
  // The value code starts at the current end of the statement code, so the caller has to emit it
  // right after this call.
  it.code_offset = p.code().offset();
  return it;
}

menu_item text_button(YarlProgram& p, const char* text) {
  menu_item it = placed_item(p, ITEM_BUTTON, K_STRING, 0, 0);
  it.flags |= ITEM_SIZE_X | ITEM_SIZE_Y;
  it.width = 80;
  it.height = 24;
  // The label text is the value code, and action_offset then points just past it, where the
  // caller's action code is to follow.
  p.code().push_string(text).release();
  it.action_offset = p.code().offset();
  return it;
}

// A visible MENU_WINDOW whose one MENU is `menu`.
static uint16_t add_window_of(YarlProgram& p, const char* name, const ident_info& menu, uint32_t init_code) {
  ident_info w = make_ident(K_MENU_WINDOW);
  w.flags1 = WINDOW_VISIBLE;
  w.word2 = 1 << 12;  // one MENU, local 0 the main one
  w.word6 = 1;
  // The MENU is added first, so w.count holds its window-local index, which is the first of the
  // window's locals.
  w.count = p.add(WINDOW_LOCAL, menu, "menu");
  w.code_offset = init_code;
  // Adding a window to GLOBAL also appends it to the init order (see add).
  return p.add(GLOBAL, w, name);
}

uint16_t add_menu_window(YarlProgram& p, const char* name, const std::vector<menu_item>& items,
                         const std::vector<uint16_t>& shown, uint32_t init_code) {
  ident_info menu = make_ident(K_MENU);
  menu.word6 = uint16_t(items.size());
  // count is the index of the first item; the items follow one after another in the menu item
  // table.
  menu.count = p.next_item();
  for (const menu_item& it : items) p.add_item(it);
  // The shown references go into the u16 lists, and the menu's code_offset holds that list's
  // offset.
  menu.code_offset = p.add_list(shown);
  return add_window_of(p, name, menu, init_code);
}

uint16_t add_shown_window(YarlProgram& p, const char* name, const menu_item& item, uint32_t init_code) {
  ident_info menu = make_ident(K_MENU);
  menu.word6 = 1;
  menu.count = p.add_item(item);
  return add_window_of(p, name, menu, init_code);
}

menu_item colour_box(YarlProgram& p, int x, int y, int width, int height, uint32_t colour) {
  constexpr uint32_t HAS_ACTION = 1u << 0;
  menu_item it = placed_item(p, ITEM_BOX, K_INTEGER, x, y);
  // A box has no action, so the action bit set by placed_item is cleared.
  it.flags = (it.flags & ~HAS_ACTION) | ITEM_SIZE_X | ITEM_SIZE_Y | ITEM_TEXT_COLOR;
  it.width = int16_t(width);
  it.height = int16_t(height);
  // A colour such as 0xFF0000FF turns negative as int32, so push picks PUSH_LONG and the same 32
  // bits go out.
  p.code().push(int32_t(colour)).release();
  return it;
}

uint16_t add_tab_window(YarlProgram& p, int x, int y, const std::vector<menu_item>& on_second) {
  constexpr uint8_t SET_WIN_ATTR = 196, ORIGIN_X = 89, ORIGIN_Y = 90;
  constexpr uint16_t CURRENT_WINDOW = 13;
  // Builds one tab page MENU: `labels` numbered label items, then `more`. Items are appended as
  // the page is built, so the page's count must be taken before the first one.
  auto page = [&](int tab, int labels, const std::vector<menu_item>& more) {
    ident_info menu = make_ident(K_MENU);
    menu.word6 = uint16_t(labels + more.size());
    menu.count = p.next_item();
    for (int i = 0; i < labels; ++i) {
      menu_item it = make_item(ITEM_LABEL);
      it.value_kind = K_STRING;
      it.head8 = 9;
      it.code_offset = p.code().offset();
      p.code().push_string("Label " + std::to_string(i) + " of page " + std::to_string(tab)).release();
      p.add_item(it);
    }
    for (const menu_item& it : more) p.add_item(it);
    // For tab 5, flags1 gets (5 & 3) << 6 = 0x40 and word2 gets 5 >> 2 = 1.
    menu.flags1 = uint8_t((tab & 3) << 6);  // the tab number, in bits 14 to 17
    menu.word2 = uint16_t(tab >> 2);
    return menu;
  };
  ident_info main_menu = make_ident(K_MENU);
  main_menu.word6 = 1;
  main_menu.count = p.next_item();
  menu_item button = placed_item(p, ITEM_BUTTON, K_STRING, 0, 0);
  // The main button keeps its default position, so the origin bit is dropped.
  button.flags &= ~ITEM_ORIGIN;
  p.code().push_string("Main").release();
  p.add_item(button);
  Code& init = p.window_initial_code();
  uint32_t placed = init.offset();
  init.push(x).op(SET_WIN_ATTR).ref(GLOBAL, CURRENT_WINDOW).u8(ORIGIN_X);
  init.push(y).op(SET_WIN_ATTR).ref(GLOBAL, CURRENT_WINDOW).u8(ORIGIN_Y);
  init.release();
  ident_info w = make_ident(K_MENU_WINDOW);
  w.flags1 = WINDOW_VISIBLE;
  w.word2 = 3 << 12;  // three MENUs
  w.word6 = 3;
  w.word8 = 2;  // the main MENU is the third local
  w.code_offset = placed;
  // The main button was added before the pages, so the menu item table holds it, then page 1's two
  // labels, then page 2's six labels and on_second. w.count names "first", the window's first
  // local.
  w.count = p.add(WINDOW_LOCAL, page(1, 2, {}), "first");
  p.add(WINDOW_LOCAL, page(2, 6, on_second), "second");
  p.add(WINDOW_LOCAL, main_menu, "main");
  return p.add(GLOBAL, w, "tabs");
}

YarlProgram one_button_program() {
  YarlProgram p = YarlProgram::standard();
  menu_item button = make_item(ITEM_BUTTON);
  button.value_kind = K_STRING;
  // The button's value code pushes "Go"; it has no action offset, position or size flags.
  button.code_offset = p.code().offset();
  p.code().push_string("Go").release();
  add_shown_window(p, "main", button);
  return p;
}

uint16_t add_window_with_locals(YarlProgram& p, const char* name,
                                const std::vector<std::pair<uint8_t, const char*>>& locals) {
  ident_info w = make_ident(K_MENU_WINDOW);
  // The locals plus the MENU, which is added last; word8 gives that MENU's position among the
  // locals.
  w.word6 = uint16_t(locals.size() + 1);
  w.word2 = 1 << 12;  // one MENU, the last local
  w.word8 = uint32_t(locals.size());
  // count records where this window's locals start, before any of them is added.
  w.count = p.next_index(WINDOW_LOCAL);
  for (const auto& [kind, local_name] : locals) {
    ident_info v = make_ident(kind);
    // Array kinds are numbered from K_ARRAY up, so any such kind gets a length in word2.
    if (kind >= K_ARRAY) v.word2 = 20000;  // the longest array
    p.add(WINDOW_LOCAL, v, local_name);
  }
  p.add(WINDOW_LOCAL, make_ident(K_MENU), "menu");
  return p.add(GLOBAL, w, name);
}

uint32_t add_edit_values_code(YarlProgram& p, const std::vector<uint16_t>& edit_vars) {
  Code& c = p.code();
  uint32_t at = c.offset();
  // ref packs the scope in bits 14 and 15 and the index in the low 13 bits; 0x4005 pushes scope 1,
  // index 5.
  for (uint16_t ref : edit_vars) c.push_var(uint8_t(ref >> 14), ref & 0x1FFF);
  c.release();
  return at;
}

uint32_t add_gui3d_item(YarlProgram& p, const Item3D& item) {
  // Counts the 3D items already in T_ITEMS_2, so the first 3D item gets 0; the count is returned
  // as this item's number among the 3D items.
  uint32_t number = 0;
  for (uint32_t i = 0; i < p.next_item(T_ITEMS_2); ++i)
    if (group_of_item_kind(p.item(i, T_ITEMS_2).kind) == GROUP_3D) ++number;
  menu_item it = make_item(item.kind);
  it.head1 = item.image_width;
  it.head2 = item.image_precision;
  it.head8 = item.image_font;
  it.head4 = item.window;
  it.margin = uint8_t(item.edit_vars.size());
  it.value_kind = item.value_kind;
  it.flags = item.flags;
  it.code_offset = item.code_offset;
  it.action_offset = item.action_offset;
  it.source_file = item.source_file;
  it.line = item.line;
  for (size_t j = 0; j < item.edit_vars.size(); ++j) {
    uint16_t ref = item.edit_vars[j];
    // One record per edit variable: head10 holds the index of the first and margin the count, so
    // they must stay consecutive.
    uint32_t first = p.add_edit_var(edit_var{0, ref, 0});
    if (j == 0) it.head10 = uint16_t(first);
    // Only identifiers that exist are marked: loader tests name missing ones.
    uint32_t index = ref & 0x1FFF;
    if (ref >> 14 == GLOBAL) {
      if (index < p.next_index(GLOBAL)) p.ident(GLOBAL, uint16_t(index)).flags1 |= IDENT_USED_BY_GUI3D;
    } else if (ref >> 14 == WINDOW_LOCAL && item.window < p.next_index(GLOBAL)) {
      // A window-local index is relative to the window's first local, kept in its count field.
      uint32_t local = p.ident(GLOBAL, item.window).count + index;
      if (local < p.next_index(WINDOW_LOCAL)) p.ident(WINDOW_LOCAL, uint16_t(local)).flags1 |= IDENT_USED_BY_GUI3D;
    }
  }
  p.add_item(it, T_ITEMS_2);
  return number;
}

// Kinds of the predefined identifiers other than INTEGER.
struct PredefinedKinds {
  // An inclusive range of predefined global numbers that share one kind.
  uint16_t first, last;
  uint8_t kind;
};
static const PredefinedKinds predefined_kinds[] = {
    {1, 1, K_MENU_WINDOW},              // the graphics window
    {14, 39, K_STRING},                 // options -A to -Z
    {60, 61, K_ARRAY + K_INTEGER},      // breakpoint source indices and lines
    {65, 66, K_ARRAY + K_STRING},       // source file names, last traceback
    {88, 88, K_CHARACTER},              // degree mark
    {91, 91, K_STRING},                 // user message
    {101, 101, K_ARRAY + K_INTEGER},    // overlay lines
    {105, 105, K_STRING},               // texture not found
    {112, 510, K_BOOLEAN},              // input codes: keys, pointer, button box, space ball
};

uint8_t predefined_kind(uint16_t n) {
  for (const PredefinedKinds& k : predefined_kinds)
    if (n >= k.first && n <= k.last) return k.kind;
  // Numbers outside every range are INTEGER.
  return K_INTEGER;
}

// ---- Code ----

Code& Code::u8(uint8_t b) {
  bytes_.push_back(b);
  return *this;
}

// Big-endian: the high byte goes first.
Code& Code::u16(uint16_t w) { return u8(uint8_t(w >> 8)).u8(uint8_t(w)); }

Code& Code::u32(uint32_t w) { return u16(uint16_t(w >> 16)).u16(uint16_t(w)); }

Code& Code::raw(const std::vector<uint8_t>& b) {
  bytes_.insert(bytes_.end(), b.begin(), b.end());
  return *this;
}

Code& Code::constant(int n) {
  // Only 0 to 33 have opcodes of their own, CONSTANT_0 + n.
  if (n < 0 || n > 33) misuse("constant outside 0..33");
  return op(uint8_t(op::CONSTANT_0 + n));
}

Code& Code::push_byte(uint8_t b) { return op(op::PUSH_BYTE).u8(b); }
Code& Code::push_short(uint16_t w) { return op(op::PUSH_SHORT).u16(w); }
Code& Code::push_long(uint32_t w) { return op(op::PUSH_LONG).u32(w); }

Code& Code::push(int32_t v) {
  // The shortest form is picked: 20 gives CONSTANT_20, 200 gives PUSH_BYTE, 40000 gives
  // PUSH_SHORT, and -1 or 70000 give PUSH_LONG with the two's complement bits.
  if (v >= 0 && v <= 33) return constant(v);
  if (v >= 0 && v <= 0xFF) return push_byte(uint8_t(v));
  if (v >= 0 && v <= 0xFFFF) return push_short(uint16_t(v));
  return push_long(uint32_t(v));
}

Code& Code::push_string(std::string_view s) {
  // The empty string has its own opcode. Up to 255 bytes take an 8-bit length; longer ones go to
  // the 16-bit form.
  if (s.empty()) return op(op::PUSH_0_STRING);
  if (s.size() > 0xFF) return push_string16(s);
  op(op::PUSH_8_STRING).u8(uint8_t(s.size()));
  return raw(std::vector<uint8_t>(s.begin(), s.end()));
}

Code& Code::push_string16(std::string_view s) {
  if (s.size() > 0xFFFF) misuse("string longer than 65535");
  op(op::PUSH_16_STRING).u16(uint16_t(s.size()));
  return raw(std::vector<uint8_t>(s.begin(), s.end()));
}

Code& Code::push_picture(uint32_t header, uint16_t width, uint16_t height,
                         const std::vector<uint8_t>& rgba) {
  // Four bytes per pixel, so a 2 by 3 picture needs 24 bytes.
  if (rgba.size() != size_t(4) * width * height) misuse("picture pixels do not match its size");
  return op(op::PUSH_PICTURE).u32(header).u16(width).u16(height).raw(rgba);
}

Code& Code::ref(uint8_t selector, uint16_t index) {
  // An index below 32 fits one byte: the selector in the top two bits, 0x20 marking the short
  // form, the index in the low five; selector 1 with index 5 gives 0x65.
  if (index < 32) return u8(uint8_t((selector & 3) << 6 | 0x20 | index));
  return ref_long(selector, index);
}

Code& Code::ref_long(uint8_t selector, uint16_t index) {
  // The long form carries at most 13 index bits, packed by ref16.
  if (index > 0x1FFF) misuse("identifier index above 8191");
  return u16(ref16(selector, index));
}

Code& Code::context(uint8_t selector, uint16_t index) {
  return op(op::CONTEXT).ref(selector, index);
}

Code& Code::push_var(uint8_t selector, uint16_t index) {
  return op(op::PUSH_VAR).ref(selector, index);
}

Code& Code::assign(uint8_t selector, uint16_t index) {
  return op(op::ASSIGN_SCALAR).ref(selector, index);
}

Label Code::label() {
  // Only the statement code keeps labels, because jumps in every table are resolved against it.
  if (!statement_) misuse("labels belong to the statement code (table 3)");
  labels_.emplace_back();
  return Label{uint32_t(labels_.size() - 1)};
}

Code& Code::bind(Label l) {
  if (!statement_) misuse("labels belong to the statement code (table 3)");
  if (l.id >= labels_.size() || labels_[l.id]) misuse("label unknown or bound twice");
  // labels_ holds optionals, so a label bound at offset 0 still counts as bound.
  labels_[l.id] = offset();
  return *this;
}

Code& Code::target(Label l) {
  // A four-byte placeholder is written and its position remembered; resolved() patches in the
  // label's offset.
  fixups_.emplace_back(offset(), l.id);
  return u32(0);
}

Code& Code::jump(Label l) { return op(op::JUMP).target(l); }
Code& Code::if_false(Label l) { return op(op::IF).target(l); }

std::vector<uint8_t> Code::resolved(const Code& statement_code) const {
  // Works on a copy, so the Code stays unresolved and can be resolved again.
  std::vector<uint8_t> out = bytes_;
  for (auto [at, id] : fixups_) {
    if (id >= statement_code.labels_.size() || !statement_code.labels_[id])
      misuse("jump to a label that is never bound");
    uint32_t target = *statement_code.labels_[id];
    // The target is written big-endian: 0x0102 becomes 00 00 01 02.
    for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(target >> (24 - 8 * i));
  }
  return out;
}

// ---- Records on file ----

static void write_ident(Out& o, const ident_info& id) {
  // The kind byte picks the layout; each layout writes its fields in a fixed order.
  o.u8(id.kind);
  if (is_variable_kind(id.kind)) {
    o.flags(id.flags1, 8);
    o.u16(id.word2);
    o.u16(id.word4);
    o.u16(id.word6);
    // The low six bits of word8 go out as six flag bytes and the rest as one 32-bit word.
    o.flags(id.word8, 6);
    o.u32(id.word8 >> 6);
    o.u32(id.name_offset);
    o.u32(id.count);
    o.u32(id.code_offset);
    o.source_position(id.source_position);
    o.u32(id.last_word);
  } else if (id.kind == K_MENU) {
    o.flags(id.flags1, 3);
    // Bits 3 and 4 of flags1 form one byte value, and bit 5 becomes one flag byte.
    o.u8(id.flags1 >> 3 & 3);
    o.u8(0);  // not kept
    o.flags(id.flags1 >> 5, 1);
    o.u8(uint32_t(menu_tab_number(id)));
    o.u8(id.word2 >> 4);
    o.u16(id.word4);
    o.u16(id.word6);
    o.u32(id.name_offset);
    o.u32(id.val.u);
    o.u32(id.count);
    o.u32(id.code_offset);
    o.source_position(id.source_position);
  } else if (id.kind == K_PROCEDURE) {
    o.flags(id.flags1, 5);
    o.u16(id.word2 >> 4);
    o.u16(id.word6);
    o.u32(id.word8);
    o.u32(id.name_offset);
    o.u32(id.val.u);
    o.u32(id.count);
    o.u32(id.code_offset);
    o.source_position(id.source_position);
  } else if (is_window_kind(id.kind)) {
    o.flags(id.flags1, 8);
    // Bits 0 to 10 of word2 become eleven flag bytes and bits 12 and up the MENU count byte.
    o.flags(id.word2, 8);
    o.flags(id.word2 >> 8, 3);
    o.u8(id.word2 >> 12);
    o.u16(id.word4);
    o.u16(id.word6);
    o.u16(id.word8);
    o.u32(id.name_offset);
    o.u32(id.count);
    o.u32(id.code_offset);
    o.source_position(id.source_position);
  }
  // Other kinds: the kind byte alone.
}

static void write_widget_tail(Out& o, const menu_item& it, bool with_action) {
  // Positions and sizes are signed, so they go out as 16-bit two's complement; with_action adds
  // action_offset at the end.
  o.u16(it.source_file);
  o.u16(it.line);
  o.u16(uint16_t(it.x));
  o.u16(uint16_t(it.y));
  o.u16(uint16_t(it.width));
  o.u16(uint16_t(it.height));
  o.u32(it.flags);
  o.u32(it.code_offset);
  if (with_action) o.u32(it.action_offset);
}

static void write_label_head(Out& o, const menu_item& it) {
  o.u8(it.head1);
  o.u8(it.head2);
  o.u16(it.head4);
  o.u8(it.head6);
  o.u8(it.value_kind);
  o.u8(it.head8);
  o.u8(it.margin);
}

static void write_text_field_head(Out& o, const menu_item& it) {
  o.u8(it.head1);
  o.u8(it.head2);
  o.u8(it.head3);
  o.u16(it.head4);
  o.u8(it.head6);
  o.u8(it.value_kind);
  o.u8(it.head8);
  o.u8(it.margin);
  o.u16(it.head10);
}

// The halves and bytes of head word 12 are placed as the loader keeps them.
static void write_item(Out& o, const menu_item& it) {
  o.u8(it.kind);
  // The head fields depend on the item's group; fields outside a group's layout are not written.
  switch (group_of_item_kind(it.kind)) {
    case GROUP_PLAIN_BOX:
      o.u16(it.head4);
      o.u8(it.head6);
      o.u8(it.value_kind);
      o.u8(it.margin);
      write_widget_tail(o, it, false);
      break;
    case GROUP_3D:
      o.u8(it.head1);
      o.u8(it.head2);
      o.u16(it.head4);
      o.u8(it.value_kind);
      o.u8(it.head8);
      // In 3D items margin is widened to 16 bits; add_gui3d_item stores the edit variable count
      // there.
      o.u16(it.margin);
      o.u16(it.head10);
      o.u16(it.source_file);
      o.u16(it.line);
      o.u32(it.item3d_word());
      o.u32(it.flags);
      o.u32(it.code_offset);
      o.u32(it.action_offset);
      break;
    case GROUP_FRAME:
      write_widget_tail(o, it, false);
      break;
    case GROUP_LABEL:
      write_label_head(o, it);
      write_widget_tail(o, it, false);
      break;
    case GROUP_BUTTON:
      write_label_head(o, it);
      o.u8(it.head12 >> 16);  // the shortcut
      write_widget_tail(o, it, true);
      break;
    case GROUP_RANGE:
      o.u8(it.head3);
      o.u16(it.head4);
      o.u8(it.head6);
      o.u8(it.value_kind);
      o.u8(it.margin);
      o.u16(it.head10);
      write_widget_tail(o, it, true);
      break;
    case GROUP_CHOICE:
      o.u16(it.head1);
      o.u8(it.head3);
      o.u16(it.head4);
      o.u8(it.value_kind);
      o.u8(it.head8);
      o.u8(it.margin);
      o.u16(it.head10);
      o.u32(it.head12);
      write_widget_tail(o, it, true);
      break;
    case GROUP_TEXT_FIELD:
      write_text_field_head(o, it);
      write_widget_tail(o, it, true);
      break;
    case GROUP_CHECK_BUTTON:
      write_text_field_head(o, it);
      o.u32(it.head12);
      write_widget_tail(o, it, true);
      break;
    case GROUP_COLOR_EDITOR:
      o.u16(it.head4);
      o.u8(it.value_kind);
      o.u8(it.margin);
      o.u16(it.head12 >> 16);
      write_widget_tail(o, it, true);
      break;
    case GROUP_PICTURE_BUTTON:
      o.u16(it.head4);
      o.u8(it.head6);
      o.u8(it.value_kind);
      o.u8(it.margin);
      write_widget_tail(o, it, true);
      break;
    case GROUP_SELECTION_LIST:
      o.u8(it.value_kind);
      o.u8(it.head8);
      o.u8(it.margin);
      o.u16(it.head10);
      // Only the low half of head12 is written.
      o.u16(it.head12 & 0xFFFF);
      write_widget_tail(o, it, true);
      break;
    case GROUP_NONE:
      break;  // the kind byte alone
  }
}

// ---- YarlProgram ----

YarlProgram::YarlProgram() = default;

YarlProgram YarlProgram::standard() {
  YarlProgram p;
  // CODE_GUARD takes offset 0 of the statement code, so every offset a helper records afterwards
  // is at least 1.
  p.code().u8(CODE_GUARD);
  p.procedure_initial_code().release();
  p.window_initial_code().release();
  // The empty list takes offset 0 of the lists.
  p.add_list({});
  for (uint16_t n = 0; n < N_PREDEFINED; ++n) {
    ident_info id = make_ident(predefined_kind(n));
    // Global 1 is the visible graphics window; as a window in GLOBAL it also enters the init
    // order.
    if (n == 1) {
      id.flags1 = WINDOW_VISIBLE;
      p.add(GLOBAL, id, "Graphics");
    } else {
      // Predefined arrays get the length 0xFFFF.
      if (is_array_kind(id.kind)) id.word2 = 0xFFFF;
      p.add(GLOBAL, id, "predefined_" + std::to_string(n));
    }
  }
  // One empty shortcut per key code, so shortcut(key) finds a record for any uint8_t key.
  for (int key = 0; key < 256; ++key) p.add_shortcut(g_shortcut{});
  // bytes() then appends RELEASE to the procedure initial code, code_[1].
  p.close_initial_code_ = true;
  return p;
}

std::vector<YarlProgram::Record>& YarlProgram::records(table_index t) {
  // The three identifier tables index idents_ by their table number; the two item tables map to
  // items_.
  switch (t) {
    case T_GLOBALS:
    case T_PROC_LOCALS:
    case T_WINDOW_LOCALS:
      return idents_[t];
    case T_MENU_ITEMS:
      return items_[0];
    case T_ITEMS_2:
      return items_[1];
    default:
      misuse("table without records");
  }
}

const std::vector<YarlProgram::Record>& YarlProgram::records(table_index t) const {
  // Reuses the non-const lookup, which changes nothing.
  return const_cast<YarlProgram*>(this)->records(t);
}

uint16_t YarlProgram::add(Scope table, const ident_info& id, std::optional<std::string_view> name) {
  std::vector<Record>& r = records(table_index(table));
  // Checked before the push, so indices reach 65535 at most.
  if (r.size() > 0xFFFF) misuse("identifier table full");
  Record rec{false, id, {}, {}};
  // Without a name, name_offset keeps whatever id held.
  if (name) rec.id.name_offset = add_name(*name);
  r.push_back(rec);
  uint16_t index = uint16_t(r.size() - 1);
  // The loader takes windows from table 0 alone; procedures from any table.
  if ((is_window_kind(id.kind) && table == GLOBAL) || id.kind == K_PROCEDURE) add_init_order(ref32(table, index));
  return index;
}

ident_info& YarlProgram::ident(Scope table, uint16_t index) {
  std::vector<Record>& r = records(table_index(table));
  // Raw records hold only bytes, so they have no fields to hand out.
  if (index >= r.size() || r[index].raw) misuse("no such identifier record");
  return r[index].id;
}

uint16_t YarlProgram::next_index(Scope table) const {
  return uint16_t(records(table_index(table)).size());
}

uint32_t YarlProgram::add_item(const menu_item& it, table_index t) {
  if (t != T_MENU_ITEMS && t != T_ITEMS_2) misuse("items go into table 8 or 12");
  std::vector<Record>& r = records(t);
  r.push_back(Record{false, {}, it, {}});
  return uint32_t(r.size() - 1);
}

menu_item& YarlProgram::item(uint32_t index, table_index t) {
  if (t != T_MENU_ITEMS && t != T_ITEMS_2) misuse("items are in table 8 or 12");
  std::vector<Record>& r = records(t);
  if (index >= r.size() || r[index].raw) misuse("no such item record");
  return r[index].it;
}

uint32_t YarlProgram::next_item(table_index t) const { return uint32_t(records(t).size()); }

void YarlProgram::add_raw_record(table_index t, std::vector<uint8_t> bytes) {
  // Raw bytes are written as given in place of a record, however they compare with the table's
  // layout.
  records(t).push_back(Record{true, {}, {}, std::move(bytes)});
}

uint32_t YarlProgram::add_name(std::string_view name) {
  if (name.size() > 0xFF) misuse("name longer than 255");
  uint32_t at = uint32_t(names_.size());
  // Names are length-prefixed: "ab" added at offset 10 takes bytes 10 to 12, and 10 is returned
  // for name_offset.
  names_.push_back(uint8_t(name.size()));
  names_.insert(names_.end(), name.begin(), name.end());
  return at;
}

void YarlProgram::add_raw_names(const std::vector<uint8_t>& bytes) {
  names_.insert(names_.end(), bytes.begin(), bytes.end());
}

uint32_t YarlProgram::add_list(const std::vector<uint16_t>& refs) {
  if (refs.size() > 0xFFFF) misuse("list longer than 65535");
  uint32_t at = uint32_t(lists_.size());
  // Lists are u16 words prefixed by their count; the returned offset counts words, not bytes.
  lists_.push_back(uint16_t(refs.size()));
  lists_.insert(lists_.end(), refs.begin(), refs.end());
  return at;
}

void YarlProgram::add_init_order(uint32_t ref) { init_order_.push_back(ref); }
// Replaces the whole order that add() has built up.
void YarlProgram::set_init_order(std::vector<uint32_t> refs) { init_order_ = std::move(refs); }

uint32_t YarlProgram::add_shortcut(const g_shortcut& s) {
  shortcuts_.push_back(s);
  return uint32_t(shortcuts_.size() - 1);
}

g_shortcut& YarlProgram::shortcut(uint8_t key) {
  // standard() fills all 256 keys; a program built otherwise has only the shortcuts added to it.
  if (key >= shortcuts_.size()) misuse("no shortcut record for this key");
  return shortcuts_[key];
}

uint32_t YarlProgram::add_edit_var(const edit_var& v) {
  edit_vars_.push_back(v);
  return uint32_t(edit_vars_.size() - 1);
}

uint32_t YarlProgram::window_count() const {
  // A set override is returned as it stands; otherwise the windows among the init order entries
  // are counted.
  if (window_count_) return *window_count_;
  uint32_t n = 0;
  for (uint32_t ref : init_order_) {
    // Each entry packs the table in the top two bits and the index in the low 30. Entries for
    // tables above 2, missing records or raw records are skipped.
    uint32_t table = ref >> 30, index = ref & 0x3FFFFFFF;
    if (table > 2) continue;
    const std::vector<Record>& r = idents_[table];
    if (index < r.size() && !r[index].raw && is_window_kind(r[index].id.kind)) ++n;
  }
  return n;
}

std::vector<uint8_t> YarlProgram::bytes(size_t pad_to) const {
  std::vector<uint8_t> b;
  Out o{b};
  o.u32(revision_);
  // The top bit of the second word marks compiler warnings.
  o.u32(window_count() | (compiler_warnings_ ? 0x80000000u : 0));

  // counts_ can override any table's count, so the count written may disagree with the entries
  // that follow.
  auto count = [&](table_index t, size_t n) { o.u32(counts_[t] ? *counts_[t] : uint32_t(n)); };
  auto records_of = [&](table_index t) {
    const std::vector<Record>& r = records(t);
    count(t, r.size());
    for (const Record& rec : r) {
      if (rec.raw)
        o.append(rec.bytes);
      else if (t == T_MENU_ITEMS || t == T_ITEMS_2)
        write_item(o, rec.it);
      else
        write_ident(o, rec.id);
    }
  };
  auto raw_table = [&](table_index t, const std::vector<uint8_t>& bytes) {
    count(t, bytes.size());
    o.append(bytes);
  };

  for (table_index t : {T_GLOBALS, T_PROC_LOCALS, T_WINDOW_LOCALS}) records_of(t);
  for (int i = 0; i < 4; ++i) {
    // Every code table is resolved against the statement code's labels.
    std::vector<uint8_t> code = code_[i].resolved(code_[0]);
    if (i == 1 && close_initial_code_) code.push_back(op::RELEASE);
    // T_CODE + i: the four code tables have consecutive table numbers.
    raw_table(table_index(T_CODE + i), code);
  }
  count(T_INIT_ORDER, init_order_.size());
  for (uint32_t ref : init_order_) o.u32(ref);
  records_of(T_MENU_ITEMS);
  raw_table(T_NAMES, names_);
  // The lists count is in u16 words, each list's own length word included.
  count(T_U16_LISTS, lists_.size());
  for (uint16_t w : lists_) o.u16(w);
  count(T_G_SHORTCUTS, shortcuts_.size());
  for (const g_shortcut& s : shortcuts_) {
    o.u32(s.action_offset);
    o.u32(s.argument);
    o.u16(s.item);
    o.u16(s.window);
  }
  records_of(T_ITEMS_2);
  count(T_EDIT_VARS, edit_vars_.size());
  for (const edit_var& v : edit_vars_) {
    o.u32(v.index_code_offset);
    o.u16(v.reference);
    o.u8(v.code_length);
  }

  // Padding with zeros only ever lengthens the output; a larger program is left as it is.
  if (b.size() < pad_to) b.resize(pad_to, 0);
  return b;
}

bool YarlProgram::write(const std::string& path, size_t pad_to) const {
  return write_file(path, bytes(pad_to));
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  // An empty program gives an empty file; the result is false when either the write or the close
  // fails.
  bool ok = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

}  // namespace yarl
