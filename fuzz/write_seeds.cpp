// Writes the seed corpus of a fuzz target into a directory:
//   write_seeds <target> <directory>
// Seeds are made by the YARL binary writer and the protocol encoder, so they
// follow the current layouts: valid programs and command streams, and small
// ones that reach every reader.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "scene/image_io.h"
#include "setup_files/design_file.h"
#include "setup_files/light_file.h"
#include "setup_files/room_file.h"
#include "setup_files/setup_lexer.h"
#include "tests/support/protocol.h"
#include "tests/support/yarl_writer.h"

using namespace yarl;

// Every kind of identifier in every identifier table, every item group in
// both item tables, and a record of each small table. The writer lists the
// windows of table 0 in table 7, so the checks after it see the records too.
static YarlProgram every_record(YarlProgram p) {
  // Each of these item kinds is added once to each of the two item tables below, which gives 14
  // items per table.
  static const uint8_t item_kinds[] = {7,  23,  39,  41,  49,  63,  100,
                                       119, 133, 134, 154, 158, 122, 124};
  // Every kind from 0 through K_MENU_WINDOW goes into each of the three scopes, so each identifier
  // table holds K_MENU_WINDOW + 1 records.
  for (Scope s : {GLOBAL, PROC_LOCAL, WINDOW_LOCAL}) {
    for (uint8_t kind = 0; kind <= K_MENU_WINDOW; ++kind) {
      ident_info id = make_ident(kind);
      // Fixed nonzero values in word2 and the value, so that a loader which drops or misplaces a
      // field yields a record that differs from the one written.
      id.word2 = 0x1234;
      // The name is built from the kind alone, so the same name text, such as "n3", is added once
      // per scope.
      id.name_offset = p.add_name("n" + std::to_string(kind));
      id.val.u = 0x01020304;
      p.add(s, id);
    }
  }
  for (table_index t : {T_MENU_ITEMS, T_ITEMS_2})
    for (uint8_t kind : item_kinds) {
      // Every item refers to window local 3 and carries two flags, so the item tables' references
      // and flag bits are exercised, not left at their defaults.
      menu_item it = make_item(kind);
      it.head4 = ref16(WINDOW_LOCAL, 3);
      it.flags = ITEM_FRAMED | ITEM_SIZE_X;
      p.add_item(it, t);
    }
  // The label is bound after the conditional body: if_false jumps past the string, the number and
  // the context, and release then ends this code.
  Label end = p.code().label();
  p.code().push(1).if_false(end).push_string("text").push(-5).context(GLOBAL, 1).bind(end).release();
  p.initial_code().push_var(GLOBAL, 2).jump(end);
  // The list mixes a global reference with window local 40, one far past the window locals this
  // program defines.
  p.add_list({ref16(GLOBAL, 2), ref16(WINDOW_LOCAL, 40)});
  p.add_edit_var(edit_var{1, ref16(GLOBAL, 2), 0});
  return p;
}

// A window with three REAL locals and a POINT over them, with every attribute
// flag but COORDINATE_SYSTEM, and the values they announce: the image,
// configuration, delete, highlight, colour, an empty DISABLE_ACCESS_POINTS
// list, the two increments, motion scale, rotation and texture.
static YarlProgram with_point() {
  YarlProgram p = YarlProgram::standard();
  Item3D item;
  // The three REAL locals x, y and z get window-local indexes 0, 1 and 2, which are the references
  // the POINT edits.
  item.window = add_window_with_locals(p, "w", {{K_REAL, "x"}, {K_REAL, "y"}, {K_REAL, "z"}});
  item.edit_vars = {ref16(WINDOW_LOCAL, 0), ref16(WINDOW_LOCAL, 1), ref16(WINDOW_LOCAL, 2)};
  item.flags = 0xEF68B;
  item.value_kind = K_STRING;
  item.image_font = 2;
  Code& c = p.code();
  // The offset is taken before anything is pushed, so the item's code starts at the three local
  // pushes.
  item.code_offset = c.offset();
  const uint32_t one = 0x3F800000;  // 1.0
  for (uint16_t j = 0; j < 3; ++j) c.push_var(WINDOW_LOCAL, j);
  // After the string "image" the values are pushed in the order the overview lists; push_long
  // carries the 32-bit pattern of 1.0 for the values that need a full float.
  c.push_string("image").push(0).push(0).push(0).push(0xFFCC00).push(0).push(3600).push_long(one).push_long(one);
  c.push_long(one).push(0).push(0).push(1).push(1).push_string("texture");
  for (int i = 0; i < 7; ++i) c.push(i == 4 ? 3600 : 0);
  c.release();
  // The action shares the item's code rather than having code of its own.
  item.action_offset = item.code_offset;
  add_gui3d_item(p, item);
  return p;
}

// Windows three deep (each the parent of the next), a procedure with locals
// and initial code, and a window's local procedure: table 7 and the checks
// of what start-up takes from it, passed.
static YarlProgram window_tree() {
  // Built on the standard program, so the windows and the procedure sit after its predefined
  // identifiers.
  YarlProgram p = YarlProgram::standard();
  uint16_t parent = 0;
  for (const char* name : {"top", "middle", "bottom"}) {
    // Only the first window, whose parent is 0, is a sub-window; each later one is a menu window.
    ident_info w = make_ident(parent == 0 ? K_SUB_WINDOW : K_MENU_WINDOW);
    // word4 holds the index that add returned for the previous window, which chains top, middle
    // and bottom.
    w.word4 = parent;
    // Each window gets its own empty initial code: the offset is taken, and the code is then
    // closed at once.
    w.code_offset = p.window_initial_code().offset();
    p.window_initial_code().release();
    parent = p.add(GLOBAL, w, name);
  }
  ident_info procedure = make_ident(K_PROCEDURE);
  // The procedure's count takes the index that add gives the local i; word6 is set to 2, matching
  // the two locals i and r added here.
  procedure.count = p.add(PROC_LOCAL, make_ident(K_INTEGER), "i");
  p.add(PROC_LOCAL, make_ident(K_REAL), "r");
  procedure.word6 = 2;
  procedure.code_offset = p.procedure_initial_code().offset();
  p.procedure_initial_code().release();
  p.add(GLOBAL, procedure, "proc");
  p.add(WINDOW_LOCAL, make_ident(K_PROCEDURE), "local_proc");
  return p;
}

// Returns true on success; on failure it prints the path and returns false, so callers can stop at
// the first file they cannot write.
static bool write_seed(const std::string& dir, const char* name, const std::vector<uint8_t>& bytes) {
  std::string path = dir + "/" + name;
  if (write_file(path, bytes)) return true;
  fprintf(stderr, "write_seeds: cannot write %s\n", path.c_str());
  return false;
}

// Small TIFF and JPEG files of every kind the writer makes: a pattern of
// 13 × 7 pixels, so that rows and strips are not square.
static bool write_image_seeds(const std::string& dir) {
  struct Seed {
    const char* name;
    uint8_t kind;
    GLenum format;
    uint8_t compression;
  } seeds[] = {{"rgb.tif", IMAGE_TIFF, GL_RGB, 0},     {"rgb_lzw.tif", IMAGE_TIFF, GL_RGB, 1},
               {"grey.tif", IMAGE_TIFF, GL_LUMINANCE, 0}, {"grey_lzw.tif", IMAGE_TIFF, GL_LUMINANCE, 1},
               {"rgb.jpg", 2, GL_RGB, 10},              {"grey.jpg", 2, GL_LUMINANCE, 50}};
  for (const Seed& s : seeds) {
    std::string path = dir + "/" + s.name;
    // The image is 13 by 7, so no row is as long as the image is high; the two 72s are passed for
    // every kind.
    ImageIO image(s.kind, s.format, 13, 7, s.compression, path.c_str(), true, 72, 72);
    if (!image.ok) {
      fprintf(stderr, "write_seeds: cannot write %s\n", path.c_str());
      return false;
    }
    // One row holds 13 pixels of image.bytes_per_pixel bytes each; with three bytes per pixel that
    // is 39 bytes.
    std::vector<uint8_t> row(13 * image.bytes_per_pixel);
    for (uint32_t y = 0; y < 7; ++y) {
      // The values wrap at 256: for y = 6 and i = 12, the sum 228 + 240 = 468 is stored as 212.
      for (size_t i = 0; i < row.size(); ++i) row[i] = uint8_t(i * 19 + y * 40);
      // A nonzero result from write_scanline or finish_write counts as failure and returns false
      // without a message, unlike a failed open.
      if (image.write_scanline(y, row.data())) return false;
    }
    if (image.finish_write()) return false;
  }
  return true;
}

// ---------------------------------------------------------------- command streams

namespace stream {

using tek::command;
using tek::int_param;
using tek::real_param;
using tek::string_param;

std::string ints(std::initializer_list<long> values) {
  std::string out;
  // The parameters are simply concatenated, one int_param per value, in the given order.
  for (long v : values) out += int_param(v);
  return out;
}
std::string reals(std::initializer_list<float> values) {
  std::string out;
  for (float v : values) out += real_param(v);
  return out;
}
// Each point as the difference to the one before.
std::string deltas(const std::vector<tek::Point>& points) {
  std::string out;
  // The first point is taken against a default-constructed Point; after it, SQUARE gives
  // (1000,0,0), (0,1000,0) and (-1000,0,0).
  tek::Point last;
  for (const tek::Point& p : points) {
    out += ints({p.x - last.x, p.y - last.y, p.z - last.z});
    last = p;
  }
  return out;
}

// Four corners, 1000 units apart in x and y, in the plane z = 0.
const std::vector<tek::Point> SQUARE = {{0, 0, 0}, {1000, 0, 0}, {1000, 1000, 0}, {0, 1000, 0}};
// All four normals are the same, so deltas(UP) yields (0,0,1) followed by three zero differences.
const std::vector<tek::Point> UP = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
// One strip of the square's two triangles.
const std::string SQUARE_STRIP = int_param(6) + ints({1, 4, 0, 1, 3, 2});

// so(n) is the "SO" command with one integer; sc is "SC" with none. Every segment seed pairs them.
std::string so(long n) { return command("SO") + int_param(n); }
std::string sc() { return command("SC"); }
// The second argument, 6, is passed to tek::set_coor_mode for every mode.
std::string mode(long m) { return tek::set_coor_mode(m, 6); }

// A facet tree with normals and texture coordinates (UT).
std::string ut_textured() {
  // The parts are: 4 point differences, 4 normal differences, 4 texture pairs given as 8 integers,
  // then the strip of 6 indexes.
  return command("UT") + int_param(4) + deltas(SQUARE) + int_param(4) + deltas(UP) + int_param(4) +
         ints({0, 0, 1000000, 0, 0, 1000000, -1000000, 0}) + SQUARE_STRIP;
}
// A facet tree with normals only, and one with a colour palette (UC).
std::string ut_plain() { return command("UT") + int_param(4) + deltas(SQUARE) + int_param(4) + deltas(UP) + int_param(0) + SQUARE_STRIP; }
// Two palette entries of three integers each, then four reals, between the points and the strip.
std::string uc() {
  return command("UC") + int_param(4) + deltas(SQUARE) + int_param(2) + ints({255, 0, 0, 0, 0, 255}) + int_param(4) +
         reals({0, 0.5f, 1, 0.25f}) + SQUARE_STRIP;
}
// A material (CM): grey, one texture file name.
std::string cm(long n, const std::string& name, const std::string& texture, float transparency) {
  // The second integer is 1 only when a texture name is given, and 0 when the name is empty.
  std::string out = command("CM") + int_param(n) + ints({0, texture.empty() ? 0 : 1, 0, 0, 0, 1, 0}) + ints({1, 2, 1});
  out += reals({0.2f, 0.2f, 0.2f, 1, 0.5f, 0.5f, 0.5f, 1}) + real_param(10.0f);
  out += reals({1, 1, 1, 1, 0, 0, 0, 1}) + reals({0, 0, 0.5f, transparency, 1});
  return out + string_param(name) + string_param(texture) + int_param(0) + int_param(0);
}

// One corpus file: its name and its raw command bytes.
struct Seed {
  const char* name;
  std::string bytes;
};

std::vector<Seed> seeds() {
  // Segment 1 mixes a label, a plain facet tree, lines, a coloured tree and other records before
  // SC. SE, SV, SF and SK then act on segments 2, 3 and 1, and one SK is given -1.
  std::string geometry = mode(2) + so(1) + command("LT") + string_param("label") + ut_plain() + command("LF") + ints({0, 0, 0}) + command("LG") + ints({1000, 0, 0}) +
                         command("LG") + ints({1000, 2000, 0}) + command("UM") + int_param(2) + uc() +
                         command("BV") + ints({2, 0, 0, 0, 0, 0, 3, 10, 20}) + command("UD") + int_param(3) +
                         deltas({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}) + command("LC") + int_param(2) +
                         deltas({{0, 0, 0}, {500, 500, 500}}) + int_param(2) + reals({0, 1}) + sc() +
                         command("SE") + int_param(2) + command("LF") + ints({1, 2, 3}) + command("SE") + int_param(3) +
                         sc() + command("SV") + ints({2, 0}) + command("SV") + ints({-1, 1}) + command("SF") +
                         int_param(1) + command("SK") + int_param(3) + command("SK") + int_param(-1);
  // Segment 7 gets a textured tree, followed by a "UF" with the square raised to z = 100, its own
  // normals and texture coordinates, and a strip in a different order.
  std::string update = mode(2) + so(7) + ut_textured() + command("UF") + int_param(4) +
                       deltas({{0, 0, 100}, {1000, 0, 100}, {1000, 1000, 100}, {0, 1000, 100}}) + int_param(4) +
                       deltas({{0, 1, 1}, {0, 1, 1}, {0, 1, 1}, {0, 1, 1}}) + int_param(4) +
                       ints({0, 0, 500000, 0, 0, 500000, -500000, 0}) + int_param(6) + ints({1, 4, 1, 2, 0, 3}) + sc();
  // Starts in mode 1 and sends many one-parameter attribute commands. HS is sent with 1 inside
  // segment 4 and again with 0 after SC.
  std::string attributes = mode(1) + command("ST") + ints({1, 0, 1}) + command("CE") + ints({3, 17}) + command("CL") +
                           int_param(1) + string_param("level") + command("CF") + ints({7, 1, 0, 1, 0, 1, 0, 1}) +
                           command("UE") + ints({2, 0, 0, 0, 100, 100, 100}) + command("CP") + int_param(1) + so(4) +
                           command("ML") + int_param(4) + command("MI") + int_param(5) + command("MT") + int_param(6) +
                           command("MV") + int_param(3) + command("MW") + int_param(4) + command("MZ") + ints({1, 7, 2}) +
                           command("MM") + int_param(5) + command("MS") + int_param(12) + command("TS") + int_param(10) +
                           command("CG") + int_param(2) + command("EC") + ints({1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1}) +
                           command("PO") + int_param(1) + command("FS") + real_param(0.5f) + command("FL") + int_param(1) +
                           command("UP") + ints({1, 0}) + reals({0.5f, 0, 2, 2, 45}) + command("LF") + ints({0, 0}) +
                           command("LG") + ints({300, 400}) + command("HS") + int_param(1) + reals({1, 0, 0}) + sc() +
                           command("HS") + int_param(0);
  // Material 2 is defined again with transparency 0.25 after segment 1 has used it; then materials
  // 1 and 2 are deleted with CD.
  std::string materials = mode(2) + cm(1, "grey", "", 0) + cm(2, "glass", "", 0.5f) + cm(3, "wood", "wood.tif", 0) +
                          so(1) + command("TO") + int_param(2) + ut_plain() + sc() + so(2) + command("TO") + int_param(3) +
                          ut_textured() + sc() + cm(2, "glass", "", 0.25f) + command("CD") + int_param(1) +
                          command("CD") + int_param(2);
  // Three NP records, then segments 10 and 11 opened under NO 2 and NO 3, each closed by NC, and
  // finally SK on segment 11.
  std::string graph = mode(2) + command("NP") + ints({1, 0, 7}) + command("NP") + ints({2, 1, 0}) + command("NP") +
                      ints({3, 1, 0}) + command("NO") + int_param(2) + so(10) + ut_plain() + sc() + command("NC") +
                      command("NV") + ints({3, 5}) + command("NO") + int_param(3) + so(11) + command("LF") +
                      ints({0, 0, 0}) + command("LG") + ints({1, 1, 1}) + sc() + command("NC") + command("NR") +
                      int_param(2) + command("SK") + int_param(11);
  // The RV view sizes are sent with tek::xy12 first and, after the switch to mode 1, as four plain
  // integers.
  std::string views = command("RC") + int_param(3) + command("RV") + tek::xy12(100, 200) + tek::xy12(1000, 2000) +
                      mode(2) + command("UV") + int_param(3) + ints({1000, 2000, 3000}) + ints({-1000, -2000, -1000}) +
                      ints({0, 1000, -2000}) + int_param(2) + ints({4000, 3000}) + ints({0, 0, 500000}) +
                      int_param(2) + int_param(3) + ints({0, 3000, 13000}) + command("RC") + int_param(1) + mode(1) +
                      command("RV") + ints({0, 0, 4095, 3276}) + command("DV") + int_param(3);
  // Three TG records; the first carries two entries of four values after its count, and the later
  // ones carry one each.
  std::string colour_map = command("TG") + ints({1, 8, 10, 120, 50, 100, 11, 240, 25, 75}) + command("TM") +
                           ints({1, 0, 0}) + command("TG") + ints({1, 4, 12, 100, 50, 0}) + command("TM") + ints({4, 0, 0}) +
                           command("TG") + ints({1, 4, 13, 255, 128, 0});
  // Runs in each coordinate mode; a segment takes one marker run.
  std::string runs = so(5) + tek::vector_run(0, {{10, 20}, {3000, 100}, {4095, 3276}}) +
                     tek::marker_run(0, {{400, 17}}) + sc() + mode(1) + so(6) +
                     tek::vector_run(1, {{10, 20}, {-3000, 100}}) + sc() + mode(2) + so(7) +
                     tek::vector_run(2, {{0, 0, 0}, {100, 200, 300}, {-5, -5, -5}}) +
                     tek::marker_run(2, {{1, 2, 3}}) + sc();
  // Plain text comes before any command, and "more text" follows the select code; char(12) and an
  // app_int of 0x10005 close the stream.
  std::string text = std::string("dialog text\r\n") + command("IA") + int_param(5) + command("JC") + string_param("a") +
                     string_param("bc") + string_param("d") + command("LZ") + tek::select_code(0) + "more text" +
                     std::string(1, char(12)) + tek::app_int(0x10005, 3);
  // Nine seeds; each name becomes a file name in the target's directory.
  return {{"geometry", geometry}, {"facet_tree_update", update}, {"attributes", attributes},
          {"materials", materials}, {"scene_graph", graph},         {"views", views},
          {"colour_map", colour_map}, {"runs", runs},              {"text_and_unknown", text}};
}

}  // namespace stream

// Render-setup files from their writers: lights of every type, a design
// with every option, a room with every surface; the lexer takes them all.
static bool write_setup_seeds(const std::string& target, const std::string& dir) {
  // The setup_lexer target gets the files of all three writers; each other target gets only its
  // own.
  bool all = target == "setup_lexer";
  bool ok = true;
  if (all || target == "light_file") {
    // Five lights, one per entry of these parallel arrays; the same c and xyz arrays are passed
    // for several colour and position parameters.
    uint32_t type[5] = {1, 2, 3, 4, 7};
    bool enable[5] = {true, false, true, true, true}, view[5] = {true, false, false, false, false};
    float c[5] = {0.5f, 1, 0, 0.25f, 1}, xyz[5] = {0, 1, -2, 3.5f, 100}, angle[5] = {10, 20, 90, 0, 45};
    float focus[5] = {0, 50, 128, 10, 1};
    uint32_t shadow[5] = {1, 2, 3, 1, 2};
    // ok &= continues after a failed export, so every requested file is still attempted.
    ok &= TrqDlgExport((dir + "/lights").c_str(), 5, type, enable, c, c, c, view, xyz, xyz, xyz, xyz, xyz, xyz,
                       angle, focus, shadow, c) == 0;
  }
  if (all || target == "design_file") {
    // A names file is written first, and then the design's options file.
    ok &= TrqDsnExport((dir + "/names").c_str(), "a.light", "m.mat", "C:\\models\\x.df", "r.room") == 0;
    TrqDsn* d = checked_new_array<TrqDsn>(1);
    TrqDsnInit(d);
    d->version = 2.5;
    d->render_options_list = 1;
    for (int i = 0; i < DESIGN_OPTIONS; ++i) {
      // Options 0 to 3, 14 and 15 are text (option 0 "raytrace_renderer", the others "high");
      // every other option is the number i % 2.
      if (i < 4 || i == 14 || i == 15)
        TrqComInitS(&d->options[i].text, i == 0 ? "raytrace_renderer" : "high");
      else
        d->options[i].number = i % 2;
    }
    // Option 4 got the number 0 in the loop; here it is set to 480.
    d->options[4].number = 480;
    ok &= TrqDsnWrite((dir + "/options").c_str(), d) == 0;
    TrqDsnFree(d);
  }
  if (all || target == "room_file") {
    TrqDrm* r;
    TrqDrmAlloc(&r, ROOM_SURFACES);
    // count is set between TrqDrmAlloc and TrqDrmInit, and given the same ROOM_SURFACES passed to
    // the allocation.
    r->count = ROOM_SURFACES;
    TrqDrmInit(r);
    r->version = 1.0;
    const char* const images[ROOM_SURFACES] = {"ceiling.tif", "floor.tif", "w1.tif", "w2.tif", "w3.tif", "w4.tif"};
    for (int i = 0; i < ROOM_SURFACES; ++i) {
      TrqComInitS(&r->surfaces[i].image, images[i]);
      r->surfaces[i].copies = i % 2;
      TrqComInitArrF(r->surfaces[i].scale, {2, 3});
      // Surface i is rotated by 90·i degrees; copies alternates 0 and 1, and each surface has
      // scale {2, 3}.
      r->surfaces[i].rotation = 90.0 * i;
    }
    TrqComInitArrF(r->rotation, {0, 0, 45});
    ok &= TrqDrmWrite((dir + "/room").c_str(), r) == 0;
    TrqDrmFree(r);
  }
  return ok;
}

// X bitmap files of both forms, Debian's xbitmaps when installed, and a
// small Windows bitmap file.
static bool write_bitmap_seeds(const std::string& dir) {
  // Nine pixels need two bytes per row in char form, so two rows take 4 bytes; short form uses one
  // short per row, so three rows take 3 shorts. Only char_form has a hot spot.
  const char* const seeds[][2] = {
      {"char_form", "#define a_width 9\n#define a_height 2\n#define a_x_hot 4\n#define a_y_hot 1\n"
                    "static unsigned char a_bits[] = {\n   0x01, 0x01, 0xff, 0x00};\n"},
      {"short_form", "#define d_width 9\n#define d_height 3\nstatic short d_bits[] = {\n 0x0101, 0x0203, 0xff80};\n"},
  };
  for (const auto& seed : seeds)
    if (!write_seed(dir, seed[0], std::vector<uint8_t>(seed[1], seed[1] + strlen(seed[1])))) return false;
  // System bitmaps that are absent are skipped, so the corpus depends on what is installed.
  for (const char* name : {"xlogo16", "woman", "star", "cntr_ptr", "weird_size"}) {
    FILE* f = fopen((std::string("/usr/include/X11/bitmaps/") + name).c_str(), "rb");
    if (f == nullptr) continue;
    std::vector<uint8_t> bytes;
    for (int c; (c = getc(f)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
    fclose(f);
    if (!write_seed(dir, name, bytes)) return false;
  }
  // A 9 x 2 one-bit "BM" file: file header, 40-byte header, two palette entries, rows of 4 bytes.
  std::vector<uint8_t> bmp(14 + 40 + 8 + 8, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  // The BMP fields are written little-endian: the file size (70), the pixel offset (62), the
  // header size (40), the width (9) and the height (2).
  put32(2, static_cast<uint32_t>(bmp.size()));
  put32(10, 14 + 40 + 8);
  put32(14, 40);
  put32(18, 9);
  put32(22, 2);
  // One plane and one bit per pixel.
  bmp[26] = 1;
  bmp[28] = 1;
  // The second palette entry, at 58, is white; the first, at 54, stays black.
  bmp[58] = bmp[59] = bmp[60] = 0xFF;
  // Only the first byte of the first row has its top bit set.
  bmp[62] = 0x80;
  return write_seed(dir, "bmp_9x2", bmp);
}

// Exits with 2 on bad usage and 1 when a file cannot be written; an unknown target only prints a
// message and exits with 0.
int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "Usage: %s target directory\n", argv[0]);
    return 2;
  }
  std::string target = argv[1], dir = argv[2];
  if (target == "image_io") return write_image_seeds(dir) ? 0 : 1;
  if (target == "setup_lexer" || target == "light_file" || target == "design_file" || target == "room_file")
    return write_setup_seeds(target, dir) ? 0 : 1;
  if (target == "tek_parser") {
    for (const stream::Seed& seed : stream::seeds())
      if (!write_seed(dir, seed.name, std::vector<uint8_t>(seed.bytes.begin(), seed.bytes.end()))) return 1;
    return 0;
  }
  if (target == "read_resources") {
    // Lines of every kind, named as in the target's fixture.
    const char* const seeds[][2] = {
        {"scalars", "# site\n\ni:\t42\nr:\t1.5e-3\na:\t-12o30\"15\nb:\t1\nc:\tx\ns:\t two words \r\n"},
        {"arrays", "ia:\t1\t2\t3\nsa:\ta\t\tc\nra:\nlong:\tx\ty\nnone:\n"},
        {"windows", "w.ORIGIN_X:\t10\nw.ORIGIN_Y:\t4094\nw.SIZE_X:\t1\nw.SIZE_Y:\t300\nw.li:\t7\nw.lsa:\tp\tq\n"},
        {"errors", "hidden:\t1\nplain:\t2\nv.ORIGIN_X:\t3\nsub.SIZE_Y:\t-1\nw.WIDTH:\t1\ni:\t2147483647\nzz\n"},
    };
    for (const auto& seed : seeds) {
      std::string text = seed[1];
      // Each text is written five times, each with a different leading mode byte, as files such as
      // "scalars_6": 20 files in all.
      for (uint8_t mode : {0, 1, 6, 7, 14}) {
        std::vector<uint8_t> bytes{mode};
        bytes.insert(bytes.end(), text.begin(), text.end());
        std::string name = std::string(seed[0]) + "_" + std::to_string(mode);
        if (!write_seed(dir, name.c_str(), bytes)) return 1;
      }
    }
    return 0;
  }
  if (target == "ib_prefs") {
    // Two bytes choose the screen size; then the file's lines.
    const char* const seeds[][2] = {
        {"every_keyword",
         "Position grid\t10 12\nGrid offset\t3 4\nSize grid\t1 5 6\nalignment\t2 4\nText editor\tvi %s\n"
         "Main window position\t 100 200\nObject inspector position\t 5 6\nWindow inspector position\t 7 8\n"},
        {"errors", "Position grid\t0 1\nSize grid 2 1 1\nalignment\t5 1\nbogus\nGrid offset\t99999999999 1\n"},
    };
    for (const auto& seed : seeds) {
      // Both seeds start with the same two size bytes, 160 and 128.
      std::vector<uint8_t> bytes{160, 128};
      bytes.insert(bytes.end(), seed[1], seed[1] + strlen(seed[1]));
      if (!write_seed(dir, seed[0], bytes)) return 1;
    }
    return 0;
  }
  if (target == "trace_file") {
    const char* const seeds[][2] = {
        {"header", "# Vorq QOBS trace file, created by QOBS version 11.1596 2003/08/06.\nScreenGeometry 300 1280 240 1024\n"},
        {"keys", "main KeyPress 0 1 0 RootUI 0 10 5 5 71 71 0 12345678 1\nBreak\nPanel FocusIn 0 1 0 1 2\n"},
        {"atoms", "Panel PropertyNotify 1 2 0 5 ATOMS 7 0\nPanel ClientMessage 0 3 1 4 AXES 10 1 fffe 3 4 5 6 7 8 9 a\n"},
        {"damage", "Info Expose 0 1 0 1 2 3 4 5\nPanel Expose 0 1 0 1 2 3 4\nNowhere FocusOut 0 1 0 1 2\n"},
    };
    for (const auto& seed : seeds)
      if (!write_seed(dir, seed[0], std::vector<uint8_t>(seed[1], seed[1] + strlen(seed[1])))) return 1;
    return 0;
  }
  if (target == "partner") {
    // A key message, a FocusIn message, and configuration code of a string resource.
    const std::vector<uint8_t> seeds[] = {
        {1, 51, 0, 0, 0, 2, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0, 0, 5, 0, 0, 0, 5, 0, 0, 0,
         0x71, 0, 0, 0, 0x71, 0, 0, 0, 0, 0x12, 0x34, 0x56, 0x78, 1},
        {1, 19, 0, 0, 0, 2, 9, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 2},
        {0, 88, 2, 'o', 'k', 22, 0x02, 0x11, 107},
    };
    // The three seeds are written as seed_0, seed_1 and seed_2.
    int n = 0;
    for (const std::vector<uint8_t>& seed : seeds)
      if (!write_seed(dir, ("seed_" + std::to_string(n++)).c_str(), seed)) return 1;
    // A connecting server: its request (table counts filled in by the target),
    // a window size, the code above, a FocusIn message and the disconnect byte.
    std::vector<uint8_t> connecting(2 + 260, 0);
    connecting[0] = 2;
    connecting[1] = 6;
    memcpy(&connecting[2], "localhost", 9);
    memcpy(&connecting[2 + 64], "localhost", 9);
    memcpy(&connecting[2 + 128], "fuzz", 4);
    for (size_t at : {2 + 192, 2 + 196}) connecting[at + 2] = 0x01, connecting[at + 3] = 0x2C;
    // After its first eight bytes, "after" repeats the third seed without its leading byte.
    const std::vector<uint8_t> after = {3, 0x20, 1, 0xF4, 0, 0, 0, 8, 88, 2, 'o', 'k', 22, 0x02, 0x11, 107};
    connecting.insert(connecting.end(), after.begin(), after.end());
    // The FocusIn seed is appended without its first byte, and a zero byte follows.
    connecting.insert(connecting.end(), seeds[1].begin() + 1, seeds[1].end());
    connecting.push_back(0);
    return write_seed(dir, "connecting", connecting) ? 0 : 1;
  }
  if (target == "bitmap_file") return write_bitmap_seeds(dir) ? 0 : 1;
  // Only read_tables is left; it is handled below.
  if (target != "read_tables") {
    printf("write_seeds: no seeds for target %s\n", target.c_str());
    return 0;
  }
  YarlProgram compact;
  // An empty program with N_PREDEFINED globals: index 1 is a sub-window, and the others are menus.
  for (uint16_t n = 0; n < N_PREDEFINED; ++n) compact.add(GLOBAL, make_ident(n == 1 ? K_SUB_WINDOW : K_MENU));
  // && stops at the first file that cannot be written; the later seeds are then not written.
  bool ok = write_seed(dir, "standard", YarlProgram::standard().bytes(0)) &&
            write_seed(dir, "standard_every_record", every_record(YarlProgram::standard()).bytes(0)) &&
            write_seed(dir, "every_record", every_record(YarlProgram()).bytes(0)) &&
            write_seed(dir, "compact", compact.bytes(0)) && write_seed(dir, "point_item", with_point().bytes(0)) &&
            write_seed(dir, "window_tree", window_tree().bytes(0)) && write_seed(dir, "empty", YarlProgram().bytes(0));
  return ok ? 0 : 1;
}
