// The loader of the compiled YARL binary: the layout of every record, the
// tables it creates, and the halts on files it cannot use.
#include "runtime/read_tables.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "runtime/gui3d_items.h"
#include "runtime/tables.h"
#include "tests/support/contains_regex.h"
#include "tests/support/dump_files.h"
#include "tests/support/runner.h"
#include "tests/support/start_up.h"
#include "tests/support/yarl_writer.h"

using namespace yarl;

namespace {

// A regex for EXPECT_EXIT, hence the escaped dot. Every refusal of a file's content ends with this
// line and exit status 1.
const char* const BAD_FILE = "qob terminated - bad or incompatible YARL binary file\\.\n";

// Loads a file image through a real file, as start-up does.
void read_file(const std::vector<uint8_t>& bytes) {
  // mkstemp replaces the X's in this writable array with a unique name and opens the file.
  char path[] = "/tmp/read_tables_test_XXXXXX";
  // A failure in making the file aborts instead of exiting with 1, so a setup fault cannot pass
  // for the halt a death test expects. The seek back to 0 lets read_tables start at the first
  // byte.
  int fd = mkstemp(path);
  // Written through the descriptor: under Windows the file is open to no one else.
  if (fd < 0 || write(fd, bytes.data(), unsigned(bytes.size())) != ssize_t(bytes.size()) || lseek(fd, 0, SEEK_SET) != 0)
    abort();
  unlink(path);  // under Windows only once closed
  // read_tables is given the descriptor itself; a death test that expects a halt ends inside this
  // call.
  read_tables(fd);
  close(fd);
  // Removes the file where the first unlink could not while it was open; a failure here is
  // ignored.
  unlink(path);
}

// Hands the image to decode_tables from memory, with no file. Tests of the file's size and status
// go through read_file instead.
void decode(const std::vector<uint8_t>& bytes) { decode_tables(bytes.data(), bytes.size()); }

// The loaded tables are process-wide: every test ends without them.
class ReadTables : public ::testing::Test {
 protected:
  // The threadsafe style re-executes the test binary for each death statement instead of forking
  // the parent as it stands.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  // Tests that load more than once call delete_tables between loads; TearDown clears whatever the
  // last load left.
  void TearDown() override { delete_tables(); }
};
using ReadTablesDeathTest = ReadTables;

// Compares field by field so that a failure names the field; val is compared through raw, its
// whole stored value.
void expect_ident_eq(const ident_info& want, const ident_info& got) {
  EXPECT_EQ(want.kind, got.kind);
  EXPECT_EQ(want.flags1, got.flags1);
  EXPECT_EQ(want.word2, got.word2);
  EXPECT_EQ(want.word4, got.word4);
  EXPECT_EQ(want.word6, got.word6);
  EXPECT_EQ(want.word8, got.word8);
  EXPECT_EQ(want.name_offset, got.name_offset);
  EXPECT_EQ(want.val.raw, got.val.raw);
  EXPECT_EQ(want.count, got.count);
  EXPECT_EQ(want.code_offset, got.code_offset);
  EXPECT_EQ(want.source_position, got.source_position);
  EXPECT_EQ(want.displays, got.displays);
  EXPECT_EQ(want.last_word, got.last_word);
}

// The same for menu items, so that a failure names the field.
void expect_item_eq(const menu_item& want, const menu_item& got) {
  EXPECT_EQ(want.kind, got.kind);
  EXPECT_EQ(want.head1, got.head1);
  EXPECT_EQ(want.head2, got.head2);
  EXPECT_EQ(want.head3, got.head3);
  EXPECT_EQ(want.head4, got.head4);
  EXPECT_EQ(want.head6, got.head6);
  EXPECT_EQ(want.value_kind, got.value_kind);
  EXPECT_EQ(want.head8, got.head8);
  EXPECT_EQ(want.margin, got.margin);
  EXPECT_EQ(want.head10, got.head10);
  EXPECT_EQ(want.head12, got.head12);
  EXPECT_EQ(want.source_file, got.source_file);
  EXPECT_EQ(want.line, got.line);
  EXPECT_EQ(want.x, got.x);
  EXPECT_EQ(want.y, got.y);
  EXPECT_EQ(want.width, got.width);
  EXPECT_EQ(want.height, got.height);
  EXPECT_EQ(want.flags, got.flags);
  EXPECT_EQ(want.code_offset, got.code_offset);
  EXPECT_EQ(want.action_offset, got.action_offset);
  EXPECT_EQ(want.widget, got.widget);
}

// Joins byte vectors in order, so a record can be built from its parts.
std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// 529 identifiers in the shortest records (MENUs), identifier 1 a window
// with its initial code: the smallest file that passes the loader's checks
// of its size and records.
YarlProgram compact_program(uint16_t n_idents = N_PREDEFINED) {
  YarlProgram p;
  // Identifier 1 is the only window; every other entry is a MENU, the shortest identifier record.
  for (uint16_t n = 0; n < n_idents; ++n) p.add(GLOBAL, make_ident(n == 1 ? K_SUB_WINDOW : K_MENU));
  // The window's initial code is a single release.
  p.window_initial_code().release();
  return p;
}

// ---- The writer's encoding, byte by byte ----

TEST_F(ReadTables, WriterEncodesTinyProgramAsExpected) {
  YarlProgram p;
  ident_info n = make_ident(K_INTEGER);
  n.flags1 = IDENT_HIDDEN;
  n.word4 = 0x0102;
  // IDENT_RESOURCE sits in bits 0-5 and 5 from bit 6 up. On file, bits 0-5 take one byte each and
  // bits 6-31 one word, as the expected bytes show.
  n.word8 = IDENT_RESOURCE | 5 << 6;
  // 7 in the 12 bits from 0, 8 from bit 12 and 9 from bit 22. On file each part takes two bytes:
  // 0x0007, 0x0008, 0x0009.
  n.source_position = 7 | 8 << 12 | 9 << 22;
  n.last_word = 0x0A0B0C0D;
  // add returns the identifier's number in its table, here 0, which push_var uses below.
  uint16_t var = p.add(GLOBAL, n, "n");
  ident_info w = make_ident(K_SUB_WINDOW);
  w.flags1 = WINDOW_VISIBLE;
  w.word2 = 0x1001;  // has sub-windows, one MENU
  w.word6 = 3;
  w.word8 = 2;
  w.count = 4;
  w.code_offset = 5;
  p.add(GLOBAL, w, "w");

  Code& c = p.code();
  Label skip = c.label();
  // The if_false target is written before skip is bound. Guard 1 byte, context 2, push_var 2 and
  // if_false 5 end at 10; push 300 and assign take 3 each, so bind sets skip to 16.
  c.u8(CODE_GUARD).context(GLOBAL, 1).push_var(GLOBAL, var).if_false(skip);
  // After bind, constant 1, string 4 and release 1 bring the code to 22 bytes, the count table 3
  // declares.
  c.push(300).assign(WINDOW_LOCAL, 40).bind(skip).push(3).push_string("hi").release();
  // Table 4's initial code is a lone jump to offset 16 of table 3, across tables.
  p.initial_code().jump(skip);
  p.add_list({ref16(WINDOW_LOCAL, 40)});
  p.add_shortcut(g_shortcut{1, 2, 3, 4});
  p.add_edit_var(edit_var{5, ref16(GLOBAL, 6), 7});

  // Each table is a four-byte big-endian count followed by its records. Names are length-prefixed,
  // so "w" sits at name offset 2 behind "n"'s two bytes.
  const std::vector<uint8_t> expected = {
      0x00, 0x01, 0xB3, 0xE3,  // revision 111587
      0x00, 0x00, 0x00, 0x01,  // one window
      0x00, 0x00, 0x00, 0x02,  // table 0: the variable "n" and the window "w"
      0x02,                    // INTEGER
      0, 0, 0, 1, 0, 0, 0, 0,  // flag byte 1: hidden
      0x00, 0x00, 0x01, 0x02, 0x00, 0x00,  // words 2, 4, 6
      0, 0, 1, 0, 0, 0,                    // word 8 bits 0-5: resource
      0x00, 0x00, 0x00, 0x05,              // word 8 bits 6-31
      0x00, 0x00, 0x00, 0x00,              // name offset
      0x00, 0x00, 0x00, 0x00,              // count
      0x00, 0x00, 0x00, 0x00,              // code offset
      0x00, 0x07, 0x00, 0x08, 0x00, 0x09,  // source position
      0x0A, 0x0B, 0x0C, 0x0D,              // last word
      0x12,                                // SUB_WINDOW
      0, 0, 0, 0, 0, 1, 0, 0,              // flag byte 1: visible
      1, 0, 0, 0, 0, 0, 0, 0,              // byte 2: has sub-windows
      0, 0, 0,                             // byte 3
      0x01,                                // one MENU
      0x00, 0x00, 0x00, 0x03, 0x00, 0x02,  // parent, locals, main MENU
      0x00, 0x00, 0x00, 0x02,              // name offset
      0x00, 0x00, 0x00, 0x04,              // first local
      0x00, 0x00, 0x00, 0x05,              // initial code
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // source position
      0x00, 0x00, 0x00, 0x00,              // table 1
      0x00, 0x00, 0x00, 0x00,              // table 2
      0x00, 0x00, 0x00, 0x16,              // table 3: 22 bytes of code
      0x6B,                                // guard
      0x9E, 0x21,                          // context: global 1, one-byte reference
      0x5E, 0x20,                          // push_var global 0
      0x02, 0x00, 0x00, 0x00, 0x10,        // if false, to offset 16
      0x64, 0x01, 0x2C,                    // push_short 300
      0x16, 0x80, 0x28,                    // assign window local 40, two-byte reference
      0xE1,                                // constant 3
      0x58, 0x02, 'h', 'i',                // push_8_string
      0x6B,                                // release
      0x00, 0x00, 0x00, 0x05,              // table 4: a jump into table 3
      0x14, 0x00, 0x00, 0x00, 0x10,        //
      0x00, 0x00, 0x00, 0x00,              // table 5
      0x00, 0x00, 0x00, 0x00,              // table 6
      0x00, 0x00, 0x00, 0x01,              // table 7: the window
      0x00, 0x00, 0x00, 0x01,              //
      0x00, 0x00, 0x00, 0x00,              // table 8
      0x00, 0x00, 0x00, 0x04,              // table 9: the names
      0x01, 'n', 0x01, 'w',                //
      0x00, 0x00, 0x00, 0x02,              // table 10: a list of one reference
      0x00, 0x01, 0x80, 0x28,              //
      0x00, 0x00, 0x00, 0x01,              // table 11: one shortcut
      0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04,
      0x00, 0x00, 0x00, 0x00,              // table 12
      0x00, 0x00, 0x00, 0x01,              // table 13: one edit variable
      0x00, 0x00, 0x00, 0x05, 0x00, 0x06, 0x07,
  };
  // bytes(0) gives the unpadded image; bytes() pads it to exactly MIN_FILE_SIZE, which this
  // program does not reach on its own.
  EXPECT_EQ(expected, p.bytes(0));

  std::vector<uint8_t> padded = p.bytes();
  EXPECT_EQ(MIN_FILE_SIZE, padded.size());
  // Padding only appends: the image's leading bytes are unchanged.
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), padded.begin()));
}

TEST_F(ReadTables, WriterChoosesShortestPushForms) {
  Code c(true);
  // Values on both sides of each size limit, 33/34, 255/256 and 65535/65536, plus -1, so every
  // push form appears and each boundary is pinned.
  c.push(0).push(33).push(34).push(255).push(256).push(65535).push(65536).push(-1);
  c.push_string("").ref(3, 31).ref(0, 32).push_picture(0x01020304, 1, 1, {9, 8, 7, 6});
  const std::vector<uint8_t> expected = {
      222, 255, 72, 34, 72, 255, 100, 1, 0, 100, 255, 255,
      73, 0, 1, 0, 0, 73, 255, 255, 255, 255,
      74, 0xFF, 0x00, 0x20,
      129, 1, 2, 3, 4, 0, 1, 0, 1, 9, 8, 7, 6,
  };
  EXPECT_EQ(expected, c.raw_bytes());
  Code long_string(true);
  // 256 does not fit a one-byte length, so the form with a two-byte length is chosen: 1, 0 is 256
  // big-endian.
  long_string.push_string(std::string(256, 'x'));
  EXPECT_EQ((std::vector<uint8_t>{87, 1, 0, 'x'}),
            std::vector<uint8_t>(long_string.raw_bytes().begin(), long_string.raw_bytes().begin() + 4));
}

// ---- The standard fixture through the loader ----

TEST_F(ReadTables, StandardProgramLoadsWithWhatStartUpNeeds) {
  YarlProgram p = YarlProgram::standard();
  uint16_t extra = p.add(GLOBAL, make_ident(K_ARRAY + K_REAL), "extra");
  // The predefined identifiers take numbers 0 to N_PREDEFINED - 1, so the first one added gets
  // N_PREDEFINED.
  EXPECT_EQ(N_PREDEFINED, extra);
  std::vector<uint8_t> bytes = p.bytes();
  EXPECT_GE(bytes.size(), MIN_FILE_SIZE);
  // Through a real file, so the size check runs too; the standard image is at least MIN_FILE_SIZE.
  read_file(bytes);

  EXPECT_EQ(1u, n_windows);
  ASSERT_EQ(N_PREDEFINED + 1, tables[T_GLOBALS].length);
  // The loaded globals table keeps one spare element beyond its records.
  EXPECT_EQ(N_PREDEFINED + 2, tables[T_GLOBALS].capacity);
  const ident_info* g = globals();
  struct {
    uint16_t first, last;
    int kind;
  } kinds[] = {
      {0, 0, K_INTEGER},     {1, 1, K_MENU_WINDOW},       {2, 13, K_INTEGER},
      {14, 39, K_STRING},    {40, 59, K_INTEGER},         {60, 61, K_ARRAY + K_INTEGER},
      {62, 64, K_INTEGER},   {65, 66, K_ARRAY + K_STRING}, {67, 87, K_INTEGER},
      {88, 88, K_CHARACTER}, {89, 90, K_INTEGER},         {91, 91, K_STRING},
      {92, 100, K_INTEGER},  {101, 101, K_ARRAY + K_INTEGER}, {102, 104, K_INTEGER},
      {105, 105, K_STRING},  {106, 111, K_INTEGER},
      {112, 510, K_BOOLEAN}, {511, 528, K_INTEGER},       {529, 529, K_ARRAY + K_REAL},
  };
  // Inclusive ranges covering 0 to N_PREDEFINED; the last range is the REAL array added above.
  for (const auto& k : kinds)
    for (int n = k.first; n <= k.last; ++n) EXPECT_EQ(k.kind, g[n].kind) << "identifier " << n;
  // Each predefined array must carry a maximum length above 0 in word 2.
  for (int n : {60, 61, 65, 66, 101}) EXPECT_GT(g[n].word2, 0) << "maximum length of " << n;
  EXPECT_EQ(WINDOW_VISIBLE, g[1].flags1);

  // ident_name yields a length-prefixed string: byte 0 is the length and the characters follow.
  const uint8_t* name = ident_name(g[1]);
  ASSERT_NE(nullptr, name);
  EXPECT_EQ("Graphics", std::string(reinterpret_cast<const char*>(name + 1), name[0]));
  name = ident_name(g[N_PREDEFINED]);
  ASSERT_NE(nullptr, name);
  EXPECT_EQ("extra", std::string(reinterpret_cast<const char*>(name + 1), name[0]));

  // The initialisation order lists only the graphics window, as a table-0 reference to identifier
  // 1.
  ASSERT_EQ(1u, tables[T_INIT_ORDER].length);
  EXPECT_EQ(1u, tables[T_INIT_ORDER].as<uint32_t>()[0]);
  // The shortcut table holds 256 entries, one per key byte. With no shortcut declared, each action
  // offset is 0.
  ASSERT_EQ(256u, tables[T_G_SHORTCUTS].length);
  for (uint32_t key = 0; key < 256; ++key)
    EXPECT_EQ(0u, tables[T_G_SHORTCUTS].as<g_shortcut>()[key].action_offset);
  ASSERT_EQ(1u, tables[T_CODE].length);
  // Table 3 holds only its guard byte.
  EXPECT_EQ(CODE_GUARD, tables[T_CODE].as<uint8_t>()[0]);
  // Each of the three initial-code tables holds a single release.
  for (table_index t : {T_INITIAL_CODE, T_PROC_INITIAL_CODE, T_WINDOW_INITIAL_CODE}) {
    ASSERT_EQ(1u, tables[t].length) << "table " << t;
    EXPECT_EQ(op::RELEASE, tables[t].as<uint8_t>()[0]) << "table " << t;
  }
  // Table 10 holds a single zero entry.
  ASSERT_EQ(1u, tables[T_U16_LISTS].length);
  EXPECT_EQ(0, tables[T_U16_LISTS].as<uint16_t>()[0]);
}

TEST_F(ReadTables, WindowCountFollowsInitialisationOrder) {
  YarlProgram p = YarlProgram::standard();
  uint16_t proc = p.add(GLOBAL, make_ident(K_PROCEDURE), "p");
  uint16_t win = p.add(GLOBAL, make_ident(K_SUB_WINDOW), "w");
  uint16_t local_proc = p.add(WINDOW_LOCAL, make_ident(K_PROCEDURE), "q");
  // With compiler warnings on, the stored window count carries the top bit.
  p.set_compiler_warnings(true);
  decode(p.bytes());

  // The two windows, 1 and w, under the compiler-warnings bit.
  EXPECT_EQ(0x80000000u | 2, n_windows);
  // Graphics window first, then p and w in the order added, then q. q is a table-2 reference, 2 in
  // the top two bits.
  ASSERT_EQ(4u, tables[T_INIT_ORDER].length);
  const uint32_t* order = tables[T_INIT_ORDER].as<uint32_t>();
  EXPECT_EQ(ref32(GLOBAL, 1), order[0]);
  EXPECT_EQ(ref32(GLOBAL, proc), order[1]);
  EXPECT_EQ(ref32(GLOBAL, win), order[2]);
  EXPECT_EQ(0x80000000u | local_proc, order[3]);
}

// Tables with count 0 still get one zeroed element.
TEST_F(ReadTables, EmptyTableHasOneZeroedElement) {
  decode(YarlProgram::standard().bytes());
  // All five tables are empty in the standard program.
  for (table_index t : {T_PROC_LOCALS, T_WINDOW_LOCALS, T_MENU_ITEMS, T_ITEMS_2, T_EDIT_VARS}) {
    SCOPED_TRACE(testing::Message() << "table " << t);
    EXPECT_EQ(0u, tables[t].length);
    EXPECT_EQ(1u, tables[t].capacity);
    ASSERT_NE(nullptr, tables[t].items);
    const uint8_t* element = tables[t].as<uint8_t>();
    // The one element must be all zero bytes, whatever the record size.
    std::vector<uint8_t> zero(tables[t].element_size, 0);
    EXPECT_EQ(0, memcmp(zero.data(), element, zero.size()));
  }
}

// ---- Identifier records: every field from a distinct byte pattern ----

// On file: a flag byte keeps bit 0 only; narrow fields keep their low bits.
const std::vector<uint8_t> FLAGS8 = {0x01, 0x00, 0xFF, 0x02, 0x03, 0xFE, 0x81, 0x00};  // 0x55
const std::vector<uint8_t> SOURCE = {0xF1, 0x23, 0xFD, 0x45, 0xFE, 0x67};
// The three two-byte fields keep 12, 10 and 10 bits. 0xF123 gives 0x123, 0xFD45 gives 0x145 and
// 0xFE67 gives 0x267, placed at bits 0, 12 and 22.
constexpr uint32_t SOURCE_KEPT = 0x123 | 0x145 << 12 | 0x267u << 22;
// Distinct byte patterns, so a field read from the wrong bytes shows in the comparison.
const std::vector<uint8_t> NAME = {0x21, 0x22, 0x23, 0x24};
const std::vector<uint8_t> VALUE = {0x41, 0x42, 0x43, 0x44};
const std::vector<uint8_t> COUNT = {0x25, 0x26, 0x27, 0x28};
const std::vector<uint8_t> CODE = {0x29, 0x2A, 0x2B, 0x2C};

// One record as raw file bytes and the identifier the loader must make of it.
struct IdentCase {
  std::vector<uint8_t> record;
  ident_info want;
};

// A variable's code offset starts its when-changed list on file: none here,
// so that word 4, the list's owner, can hold any number.
IdentCase variable_case(uint8_t kind) {
  // 1 kind byte, 8 flag bytes, words 2-6 in 6, word 8 in 6 + 4, name, count, code offset, 6 for
  // source and the last word: 47 bytes.
  IdentCase c{cat({{kind},
                   FLAGS8,
                   {0x11, 0x12, 0x13, 0x14, 0x15, 0x16},
                   {0x00, 0x01, 0x02, 0x03, 0xFF, 0x10},  // word 8 bits 0-5: 0x1A
                   {0xFC, 0x12, 0x34, 0x56},              // low 26 bits to bits 6-31
                   NAME, COUNT, {0, 0, 0, 0}, SOURCE,
                   {0x31, 0x32, 0x33, 0x34}}),
              make_ident(kind)};
  // make_ident supplies every field the record does not set.
  ident_info& w = c.want;
  // Bit 0 of FLAGS8's bytes, 1,0,1,0,1,0,1,0, sets bits 0, 2, 4 and 6: 0x55.
  w.flags1 = 0x55;
  w.word2 = 0x1112;
  w.word4 = 0x1314;
  w.word6 = 0x1516;
  // Bit 0 of the six bytes, 0,1,0,1,1,0, gives 0x1A. 0xFC123456 cut to 26 bits is 0x0123456,
  // placed from bit 6.
  w.word8 = 0x0123456u << 6 | 0x1A;
  w.name_offset = 0x21222324;
  w.count = 0x25262728;
  w.source_position = SOURCE_KEPT;
  w.last_word = 0x31323334;
  return c;
}

IdentCase menu_case() {
  IdentCase c{cat({{K_MENU},
                   {0x01, 0xFE, 0x03},  // bits 0-2: 0b101
                   {0xFE},              // bits 3-4: 2
                   {0xFF},              // not kept
                   {0x01},              // bit 5
                   {0xF9},              // tab 9: flag byte 1 bits 6-7 = 1, word 2 bits 0-1 = 2
                   {0xA7},              // word 2 bits 4-11
                   {0x13, 0x14, 0x15, 0x16},
                   NAME, VALUE, COUNT, CODE, SOURCE}),
              make_ident(K_MENU)};
  ident_info& w = c.want;
  // Bits 0-2 take 1,0,1 (0x05); bits 3-4 take 0xFE's low two bits, 2 (0x10); bit 5 comes from 0x01
  // (0x20); tab 9's low two bits put 1 in bits 6-7 (0x40). Together 0x75.
  w.flags1 = 0x75;
  // Word 2 takes 0xA7 at bits 4-11 and tab 9's next two bits, 2, at bits 0-1: 0xA72.
  w.word2 = 0xA72;
  w.word4 = 0x1314;
  w.word6 = 0x1516;
  w.name_offset = 0x21222324;
  w.val.u = 0x41424344;
  w.count = 0x25262728;
  w.code_offset = 0x292A2B2C;
  w.source_position = SOURCE_KEPT;
  return c;
}

IdentCase procedure_case() {
  IdentCase c{cat({{K_PROCEDURE},
                   {0x01, 0x02, 0xFF, 0x00, 0x81},  // bits 0-4: 0x15
                   {0xFA, 0xBC},                    // low 12 bits to word 2 bits 4-15
                   {0x15, 0x16},
                   {0x51, 0x52, 0x53, 0x54},
                   NAME, VALUE, COUNT, CODE, SOURCE}),
              make_ident(K_PROCEDURE)};
  ident_info& w = c.want;
  // Bit 0 of the five flag bytes, 1,0,1,0,1, gives 0x15.
  w.flags1 = 0x15;
  // 0xFABC cut to 12 bits is 0xABC, shifted up by 4. The record has no word 4, so it keeps
  // make_ident's value.
  w.word2 = 0xABC0;
  w.word6 = 0x1516;
  w.word8 = 0x51525354;
  w.name_offset = 0x21222324;
  w.val.u = 0x41424344;
  w.count = 0x25262728;
  w.code_offset = 0x292A2B2C;
  w.source_position = SOURCE_KEPT;
  return c;
}

IdentCase window_case(uint8_t kind) {
  IdentCase c{cat({{kind},
                   FLAGS8,
                   {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07},  // byte 2: 0xAA
                   {0x11, 0x10, 0x01},                                // byte 3 bits 0-2: 0b101
                   {0x5C},                                            // 12 MENUs
                   {0x13, 0x14, 0x15, 0x16, 0x17, 0x18},
                   NAME, COUNT, CODE, SOURCE}),
              make_ident(kind)};
  ident_info& w = c.want;
  // FLAGS8's bit 0s again give 0x55.
  w.flags1 = 0x55;
  // Byte 2's bit 0s give 0xAA in bits 0-7, byte 3's 1,0,1 adds 0x500, and 0x5C's low four bits,
  // 12, fill bits 12-15: 0xC5AA.
  w.word2 = 0xC5AA;
  w.word4 = 0x1314;
  w.word6 = 0x1516;
  w.word8 = 0x1718;
  w.name_offset = 0x21222324;
  w.count = 0x25262728;
  w.code_offset = 0x292A2B2C;
  w.source_position = SOURCE_KEPT;
  return c;
}

TEST_F(ReadTables, IdentifierRecordOfEveryKind) {
  std::vector<IdentCase> cases;
  // The sixteen kinds 0-15 share one record layout, the variable's.
  for (uint8_t kind = 0; kind <= 15; ++kind) cases.push_back(variable_case(kind));
  cases.push_back(menu_case());
  cases.push_back(procedure_case());
  cases.push_back(window_case(K_SUB_WINDOW));
  cases.push_back(window_case(K_MENU_WINDOW));

  for (const IdentCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << int(c.want.kind));
    const size_t sizes[] = {47, 35, 36, 45, 45};
    // 47 bytes for a variable. Any other kind indexes the rest of the array by kind - 15.
    size_t size = sizes[is_variable_kind(c.want.kind) ? 0 : c.want.kind - 15];
    EXPECT_EQ(size, c.record.size());

    // The record as a compiler writes it, between two others in table 2.
    YarlProgram raw = YarlProgram::standard();
    // Neighbours on both sides: a loader that took too few or too many bytes would misread the
    // STRING record after it.
    raw.add(WINDOW_LOCAL, make_ident(K_INTEGER));
    raw.add_raw_record(T_WINDOW_LOCALS, c.record);
    raw.add(WINDOW_LOCAL, make_ident(K_STRING));
    decode(raw.bytes());
    ASSERT_EQ(3u, tables[T_WINDOW_LOCALS].length);
    // The middle record must come out as the case's identifier, field by field.
    expect_ident_eq(c.want, tables[T_WINDOW_LOCALS].as<ident_info>()[1]);
    EXPECT_EQ(K_STRING, tables[T_WINDOW_LOCALS].as<ident_info>()[2].kind);
    delete_tables();

    // The same fields through the writer.
    YarlProgram written = YarlProgram::standard();
    // The writer's own encoding of the same fields, into table 1.
    written.add(PROC_LOCAL, c.want);
    written.set_init_order({ref32(GLOBAL, 1)});  // table 7 lists only table 0's windows and runnable procedures
    decode(written.bytes());
    ASSERT_EQ(1u, tables[T_PROC_LOCALS].length);
    expect_ident_eq(c.want, tables[T_PROC_LOCALS].as<ident_info>()[0]);
    delete_tables();
  }
}

TEST_F(ReadTables, MenuTabNumberSpansFlagByteAndWord) {
  IdentCase c = menu_case();
  // Tab 9 is split in two: its low two bits, 1, go to flag byte 1 bits 6-7, and its next two, 2,
  // to word 2 bits 0-1. menu_tab_number joins them: 1 + 2 × 4 = 9.
  EXPECT_EQ(9, menu_tab_number(c.want));
  // Word 2 bits 12-15 of 0xC5AA hold 12.
  EXPECT_EQ(12, window_menu_count(window_case(K_MENU_WINDOW).want));
}

// ---- Menu item records: one case per group, for every kind of the group ----

const std::vector<uint8_t> TAIL = {0x61, 0x62, 0x63, 0x64,              // source file, line
                                   0x81, 0x82, 0x83, 0x84,              // x, y
                                   0x85, 0x86, 0x87, 0x88,              // width, height
                                   0x91, 0x92, 0x93, 0x94,              // flags
                                   0x00, 0x00, 0x01, 0xA2};             // code offset
// Read after the tail only for groups whose case sets with_action.
const std::vector<uint8_t> ACTION = {0x00, 0x00, 0x02, 0xB3};
// A widget's code and action lie inside table 3: one of this many bytes.
constexpr uint32_t CODE_SIZE = 0x300;
// The 3D tail has no x and y: after source file and line, its words give width and height, then
// flags, code offset and action offset.
const std::vector<uint8_t> TAIL_3D = {0x61, 0x62, 0x63, 0x64,  // source file, line
                                      0x85, 0x86, 0x87, 0x88,  // 3D-item word
                                      0x91, 0x92, 0x93, 0x94, 0xA1, 0xA2, 0xA3, 0xA4,
                                      0xB1, 0xB2, 0xB3, 0xB4};

// x, y, width and height are signed 16 bits, so 0x8182 becomes a negative value.
menu_item tail_fields(bool with_action) {
  menu_item it{};
  it.source_file = 0x6162;
  it.line = 0x6364;
  it.x = int16_t(0x8182);
  it.y = int16_t(0x8384);
  it.width = int16_t(0x8586);
  it.height = int16_t(0x8788);
  it.flags = 0x91929394;
  // 0x1A2 and 0x2B3 both lie below CODE_SIZE, inside table 3.
  it.code_offset = 0x1A2;
  if (with_action) it.action_offset = 0x2B3;
  return it;
}

// One group's record layout, shared by every kind in kinds. size is the whole record with the kind
// byte, tail and action.
struct ItemCase {
  item_group group;
  std::vector<uint8_t> kinds;
  std::vector<uint8_t> head;  // after the kind byte
  bool with_action;
  menu_item want;             // head fields; the tail is added
  size_t size;
};

std::vector<ItemCase> item_cases() {
  std::vector<ItemCase> cases;
  menu_item w{};

  w = {};
  w.head4 = 0x1415; w.head6 = 0x16; w.value_kind = 0x17; w.margin = 0x19;
  // 1 kind byte, 5 head bytes and the 20-byte tail: 26.
  cases.push_back({GROUP_PLAIN_BOX, {7, 96, 152}, {0x14, 0x15, 0x16, 0x17, 0x19}, false, w, 26});

  w = {};
  w.head1 = 0x11; w.head2 = 0x12; w.head4 = 0x1415; w.value_kind = 0x17; w.head8 = 0x18;
  w.margin = 0x19; w.head10 = 0x1A1B;
  // The byte 0xEE between head8 and margin is read but kept in no field.
  cases.push_back({GROUP_3D,
                   {23, 42, 65, 79, 80, 97, 101, 107, 108, 117, 121, 122, 126},
                   {0x11, 0x12, 0x14, 0x15, 0x17, 0x18, 0xEE, 0x19, 0x1A, 0x1B},
                   true, w, 31});

  w = {};
  cases.push_back({GROUP_FRAME, {39, 102}, {}, false, w, 21});

  w = {};
  w.head1 = 0x11; w.head2 = 0x12; w.head4 = 0x1415; w.head6 = 0x16; w.value_kind = 0x17;
  w.head8 = 0x18; w.margin = 0x19;
  cases.push_back({GROUP_LABEL, {41}, {0x11, 0x12, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19}, false, w, 29});

  // w carries on from the label: a button has the label's head plus one shortcut byte, kept in
  // head12 bits 16-23.
  w.head12 = 0x1D << 16;  // the shortcut
  cases.push_back({GROUP_BUTTON, {49, 124}, {0x11, 0x12, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1D},
                   true, w, 34});

  w = {};
  w.head3 = 0x13; w.head4 = 0x1415; w.head6 = 0x16; w.value_kind = 0x17; w.margin = 0x19;
  w.head10 = 0x1A1B;
  cases.push_back({GROUP_RANGE, {63, 129}, {0x13, 0x14, 0x15, 0x16, 0x17, 0x19, 0x1A, 0x1B}, true,
                   w, 33});

  w = {};
  w.head1 = 0x02; w.head3 = 0x13; w.head4 = 0x1415; w.value_kind = 0x17; w.head8 = 0x18;
  w.margin = 0x19; w.head10 = 0x1A1B; w.head12 = 0x1C1D1E1F;
  cases.push_back({GROUP_CHOICE,
                   {100, 147},
                   {0x01, 0x02, 0x13, 0x14, 0x15, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F},
                   true, w, 39});

  w = {};
  w.head1 = 0x11; w.head2 = 0x12; w.head3 = 0x13; w.head4 = 0x1415; w.head6 = 0x16;
  w.value_kind = 0x17; w.head8 = 0x18; w.margin = 0x19; w.head10 = 0x1A1B;
  const std::vector<uint8_t> text_head = {0x11, 0x12, 0x13, 0x14, 0x15, 0x16,
                                          0x17, 0x18, 0x19, 0x1A, 0x1B};
  cases.push_back({GROUP_TEXT_FIELD, {119}, text_head, true, w, 36});

  // A check button has the text field's head plus four bytes for head12; w carries on.
  w.head12 = 0x1C1D1E1F;
  cases.push_back({GROUP_CHECK_BUTTON, {133}, cat({text_head, {0x1C, 0x1D, 0x1E, 0x1F}}), true, w, 40});

  w = {};
  // Only two head bytes for head12, which fill its upper half.
  w.head4 = 0x1415; w.value_kind = 0x17; w.margin = 0x19; w.head12 = 0x1C1D0000;  // first half
  cases.push_back({GROUP_COLOR_EDITOR, {134}, {0x14, 0x15, 0x17, 0x19, 0x1C, 0x1D}, true, w, 31});

  w = {};
  w.head4 = 0x1415; w.head6 = 0x16; w.value_kind = 0x17; w.margin = 0x19;
  cases.push_back({GROUP_PICTURE_BUTTON, {154}, {0x14, 0x15, 0x16, 0x17, 0x19}, true, w, 30});

  w = {};
  w.value_kind = 0x17; w.head8 = 0x18; w.margin = 0x19; w.head10 = 0x1A1B;
  w.head12 = 0x1E1F;  // second half
  cases.push_back({GROUP_SELECTION_LIST, {158}, {0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1E, 0x1F}, true, w, 32});
  return cases;
}

// Combines the tail's fields, the action if any, the case's head fields and the kind.
menu_item expected_item(const ItemCase& c, uint8_t kind) {
  menu_item want = tail_fields(c.with_action);
  const menu_item& h = c.want;
  want.kind = kind;
  want.head1 = h.head1; want.head2 = h.head2; want.head3 = h.head3; want.head4 = h.head4;
  want.head6 = h.head6; want.value_kind = h.value_kind; want.head8 = h.head8;
  want.margin = h.margin; want.head10 = h.head10; want.head12 = h.head12;
  if (c.group == GROUP_3D) {
    want.x = want.y = 0;  // 3D items have no position
    want.code_offset = 0xA1A2A3A4, want.action_offset = 0xB1B2B3B4;
  }
  return want;
}

TEST_F(ReadTables, ItemRecordOfEveryGroup) {
  for (const ItemCase& c : item_cases()) {
    for (uint8_t kind : c.kinds) {
      SCOPED_TRACE(testing::Message() << "group " << int(c.group) << ", kind " << int(kind));
      EXPECT_EQ(c.group, group_of_item_kind(kind));
      // 3D records end in TAIL_3D, which holds its own action, so ACTION is never appended to
      // them.
      std::vector<uint8_t> record = cat({{kind}, c.head, c.group == GROUP_3D ? TAIL_3D : TAIL});
      if (c.with_action && c.group != GROUP_3D) record = cat({record, ACTION});
      // Guards the case tables themselves: record layout and stated size must agree.
      EXPECT_EQ(c.size, record.size());
      menu_item want = expected_item(c, kind);

      // Raw records between two others, in both item tables; table 12's 3D
      // records are checked as the 3D items (ThreeDItemRecordsAreChecked).
      // A widget's code and action lie in table 3, and a colour editor names
      // the first of its three edit variables: the loader refuses one whose
      // code or variables are not there.
      auto with_editors_variables = [&](YarlProgram& p) {
        // With the guard byte already there, table 3 becomes exactly CODE_SIZE bytes, enough for
        // the tail's offsets 0x1A2 and 0x2B3.
        p.code().raw(std::vector<uint8_t>(CODE_SIZE - 1, op::RELEASE));
        if (kind != ITEM_COLOR_EDITOR) return;
        // head12 >> 16 is 0x1C1D, the editor's first edit variable; adding 0x1C1D + 3 variables
        // makes all three exist.
        for (uint32_t v = 0; v < (want.head12 >> 16) + 3; ++v) p.add_edit_var(edit_var{0, ref16(GLOBAL, 6), 0});
      };
      YarlProgram raw = YarlProgram::standard();
      with_editors_variables(raw);
      std::vector<table_index> in = {T_MENU_ITEMS};
      // 3D kinds go into table 8 only here.
      if (c.group != GROUP_3D) in.push_back(T_ITEMS_2);
      for (table_index t : in) {
        raw.add_item(make_item(ITEM_FRAME), t);
        raw.add_raw_record(t, record);
        raw.add_item(make_item(ITEM_SEPARATOR), t);
      }
      // One load checks the record in both tables.
      decode(raw.bytes());
      for (table_index t : in) {
        ASSERT_EQ(3u, tables[t].length);
        expect_item_eq(want, tables[t].as<menu_item>()[1]);
        EXPECT_EQ(ITEM_SEPARATOR, tables[t].as<menu_item>()[2].kind);
      }
      delete_tables();

      YarlProgram written = YarlProgram::standard();
      with_editors_variables(written);
      // With no table given, add_item writes to table 8, as the check below reads it.
      written.add_item(want);
      decode(written.bytes());
      ASSERT_EQ(1u, tables[T_MENU_ITEMS].length);
      expect_item_eq(want, tables[T_MENU_ITEMS].as<menu_item>()[0]);
      delete_tables();
    }
  }
}

// Attribute code of a POINT over x, y, z: the three, then `attributes`.
uint32_t point_code(YarlProgram& p, const std::function<void(Code&)>& attributes = [](Code&) {}) {
  Code& c = p.code();
  // The offset where this POINT's code starts, returned to set the item's code_offset.
  uint32_t at = c.offset();
  // Pushes window locals 0, 1 and 2: x, y and z.
  for (uint16_t j = 0; j < 3; ++j) c.push_var(WINDOW_LOCAL, j);
  attributes(c);
  c.release();
  return at;
}

// A window "w" with REAL locals x, y, z and an array local a, and a POINT over x, y, z.
YarlProgram with_point(yarl::Item3D* item) {
  YarlProgram p = YarlProgram::standard();
  // x, y and z become window locals 0-2, and a becomes local 3.
  item->window = add_window_with_locals(p, "w", {{K_REAL, "x"}, {K_REAL, "y"}, {K_REAL, "z"}, {K_ARRAY + K_REAL, "a"}});
  item->edit_vars = {ref16(WINDOW_LOCAL, 0), ref16(WINDOW_LOCAL, 1), ref16(WINDOW_LOCAL, 2)};
  item->code_offset = point_code(p);
  return p;
}

// The image of a POINT that has one: its STRING after x, y, z.
void with_image(yarl::Item3D& item, YarlProgram& p) {
  item.flags = ITEM3D_IMAGE;
  item.value_kind = K_STRING;
  // The image code replaces the plain one: the same three pushes with the STRING after them.
  item.code_offset = point_code(p, [](Code& c) { c.push_string("image"); });
}

TEST_F(ReadTables, ThreeDItemRecordsKeepTheirFields) {
  yarl::Item3D item;
  YarlProgram p = with_point(&item);
  with_image(item, p);
  item.flags |= ITEM3D_ACTION;
  item.image_width = 7, item.image_precision = 2, item.image_font = 8;
  p.add_item(make_item(ITEM_FRAME), T_ITEMS_2);
  // The second add gets 1: the frame added to table 2 does not count.
  EXPECT_EQ(0u, yarl::add_gui3d_item(p, item));
  EXPECT_EQ(1u, yarl::add_gui3d_item(p, item)) << "numbered among the 3D records only";
  decode(p.bytes());
  ASSERT_EQ(2u, gui3d_item_count());
  item3d_fields f = gui3d_fields_of(gui3d_item(1));
  EXPECT_EQ(f.window, item.window);
  EXPECT_EQ(f.edit_var_count, 3);
  // The second item's three edit variables follow the first item's three in table 13, so they
  // start at 3.
  EXPECT_EQ(f.first_edit_var, 3);
  EXPECT_EQ(f.image_width, 7);
  EXPECT_EQ(f.image_precision, 2);
  EXPECT_EQ(f.image_font, 8);
  // Loading marks local y, an edit variable of a 3D item, with IDENT_USED_BY_GUI3D.
  EXPECT_TRUE(tables[T_WINDOW_LOCALS].as<ident_info>()[1].flags1 & IDENT_USED_BY_GUI3D);
  delete_tables();
  // delete_tables also drops the 3D items.
  EXPECT_EQ(0u, gui3d_item_count());
}

TEST_F(ReadTablesDeathTest, ThreeDItemRecordsAreChecked) {
  struct Case {
    const char* name;
    void (*spoil)(yarl::Item3D& item, YarlProgram& p);
  } cases[] = {
      {"owner not a window", [](yarl::Item3D& i, YarlProgram&) { i.window = 2; }},
      {"owner past table 0", [](yarl::Item3D& i, YarlProgram&) { i.window = 0x7FFF; }},
      {"no edit variables", [](yarl::Item3D& i, YarlProgram&) { i.edit_vars.clear(); }},
      {"edit variable past the window's locals", [](yarl::Item3D& i, YarlProgram&) { i.edit_vars[1] = ref16(WINDOW_LOCAL, 5); }},
      {"edit variable global past table 0", [](yarl::Item3D& i, YarlProgram&) { i.edit_vars[0] = ref16(GLOBAL, 0x1FFF); }},
      {"procedure-local edit variable", [](yarl::Item3D& i, YarlProgram&) { i.edit_vars[0] = ref16(PROC_LOCAL, 0); }},
      {"array item over scalars", [](yarl::Item3D& i, YarlProgram&) { i.value_kind = K_ARRAY + K_REAL; }},
      {"array item over a global", [](yarl::Item3D& i, YarlProgram&) {
         // Identifier 60 is a predefined array of INTEGER.
         i.value_kind = K_ARRAY + K_REAL;
         i.edit_vars = {ref16(GLOBAL, 60)};
       }},
      {"code past table 3", [](yarl::Item3D& i, YarlProgram&) { i.code_offset = 1 << 20; }},
      {"action past table 3", [](yarl::Item3D& i, YarlProgram&) {
         i.flags = ITEM3D_ACTION;
         i.action_offset = 1 << 20;
       }},
      {"image font", [](yarl::Item3D& i, YarlProgram& p) {
         with_image(i, p);
         i.image_font = 18;
       }},
      {"image of kind UNDECLARED", [](yarl::Item3D& i, YarlProgram& p) {
         with_image(i, p);
         i.value_kind = 7;
       }},
      {"attribute code running past table 3", [](yarl::Item3D& i, YarlProgram& p) {
         i.code_offset = p.code().offset();
         // PUSH_16_STRING announces 100 string bytes that table 3 does not hold after it.
         p.code().push_var(WINDOW_LOCAL, 0).push_var(WINDOW_LOCAL, 1).op(op::PUSH_16_STRING).u16(100);
       }},
  };
  // Each spoil starts from a fresh, valid POINT, so each case holds one fault.
  for (const Case& c : cases) {
    yarl::Item3D item;
    YarlProgram p = with_point(&item);
    c.spoil(item, p);
    yarl::add_gui3d_item(p, item);
    EXPECT_EXIT(decode(p.bytes()), testing::ExitedWithCode(1), BAD_FILE) << c.name;
  }
  yarl::Item3D item;
  YarlProgram p = with_point(&item);
  with_image(item, p);
  yarl::add_gui3d_item(p, item);
  decode(p.bytes());
  EXPECT_EQ(1u, gui3d_item_count()) << "the unspoiled item";
  // The item names three edit variables from 0, but table 13 is now declared to hold two.
  p.set_count(T_EDIT_VARS, 2);
  EXPECT_EXIT(decode(p.bytes()), testing::ExitedWithCode(1), BAD_FILE) << "table-13 range";
}

// The POINT of the read_tables fuzz seed: every attribute flag over a bare
// release, so its code leaves none of the values they announce.
YarlProgram point_with_every_attribute() {
  yarl::Item3D item;
  YarlProgram p = with_point(&item);
  item.flags = 0xEF68B;
  // A STRING value kind, as the image attribute takes.
  item.value_kind = K_STRING;
  item.image_font = 2;
  item.code_offset = p.code().offset();
  // The code is a bare release, so none of the values the flags announce are pushed.
  p.code().release();
  yarl::add_gui3d_item(p, item);
  return p;
}

TEST_F(ReadTablesDeathTest, AttributeCodeLeavingNoneOfItsValuesIsABadFile) {
  EXPECT_EXIT(decode(point_with_every_attribute().bytes()), testing::ExitedWithCode(1), BAD_FILE);
}

TEST_F(ReadTables, ItemKindsOutsideTheGroupsHaveNoGroup) {
  // Marks every kind that item_cases assigns to a group.
  std::vector<bool> known(256, false);
  for (const ItemCase& c : item_cases())
    for (uint8_t kind : c.kinds) known[kind] = true;
  for (int kind = 0; kind < 256; ++kind) {
    if (known[kind]) continue;
    // Kinds not in any case must map to GROUP_NONE.
    EXPECT_EQ(GROUP_NONE, group_of_item_kind(kind)) << "kind " << kind;
  }
}

TEST_F(ReadTables, SmallRecordsAndRawTables) {
  YarlProgram p = YarlProgram::standard();
  // The list is written as its count followed by the three references.
  uint32_t list = p.add_list({ref16(GLOBAL, 5), ref16(PROC_LOCAL, 0x1FFF), ref16(WINDOW_LOCAL, 0)});
  // A shortcut with an action opens a SUB_WINDOW and runs code in table 3;
  // without one, its other fields are not looked at.
  p.shortcut(13) = g_shortcut{0, 0xE1E2E3E4, 0xD1D2, 0xC1C2};
  // 0x103 releases after the guard make table 3 long enough for shortcut 14's action at 0x0102.
  for (int i = 0; i < 0x103; ++i) p.code().release();
  uint16_t window = p.add(GLOBAL, make_ident(K_SUB_WINDOW), "w");
  // A shortcut with an action at 0x0102 that opens window w.
  p.shortcut(14) = g_shortcut{0x0102, 0, 0, window};
  p.add_edit_var(edit_var{0xA1A2A3A4, 0xB1B2, 0xC1});
  p.add_edit_var(edit_var{1, 2, 3});
  uint32_t name = p.add_name("a name");
  decode(p.bytes());

  const uint16_t* lists = tables[T_U16_LISTS].as<uint16_t>();
  // The list's count and three references take four entries from list, which ends the table.
  ASSERT_EQ(list + 4, tables[T_U16_LISTS].length);
  EXPECT_EQ(3, lists[list]);
  EXPECT_EQ(0x0005, lists[list + 1]);
  // A reference keeps the selector in bits 14-15: GLOBAL 0, PROC_LOCAL 1 and WINDOW_LOCAL 2. So
  // PROC_LOCAL 0x1FFF is 0x5FFF and WINDOW_LOCAL 0 is 0x8000.
  EXPECT_EQ(0x5FFF, lists[list + 2]);
  EXPECT_EQ(0x8000, lists[list + 3]);

  const g_shortcut& s = tables[T_G_SHORTCUTS].as<g_shortcut>()[13];
  // Shortcut 13 has no action, so its other fields come through as read, unchecked.
  EXPECT_EQ(0u, s.action_offset);
  EXPECT_EQ(0xE1E2E3E4, s.argument);
  EXPECT_EQ(0xD1D2, s.item);
  EXPECT_EQ(0xC1C2, s.window);
  EXPECT_EQ(0x0102u, tables[T_G_SHORTCUTS].as<g_shortcut>()[14].action_offset);
  EXPECT_EQ(window, tables[T_G_SHORTCUTS].as<g_shortcut>()[14].window);

  ASSERT_EQ(2u, tables[T_EDIT_VARS].length);
  // The first edit variable's fields come through as read.
  const edit_var& v = tables[T_EDIT_VARS].as<edit_var>()[0];
  EXPECT_EQ(0xA1A2A3A4, v.index_code_offset);
  EXPECT_EQ(0xB1B2, v.reference);
  EXPECT_EQ(0xC1, v.code_length);
  EXPECT_EQ(3, tables[T_EDIT_VARS].as<edit_var>()[1].code_length);

  const uint8_t* names = tables[T_NAMES].as<uint8_t>();
  // The name's length byte, 6, is stored at its offset and the characters follow it.
  EXPECT_EQ(6, names[name]);
  EXPECT_EQ(0, memcmp("a name", names + name + 1, 6));
}

// ---- Files the loader refuses ----

// No program that start-up can run fits into the minimum size: the
// predefined variables the server uses take more. The compact program that
// does fit is refused for its kinds, not for its size.
TEST_F(ReadTablesDeathTest, FileOfExactlyMinimumSizePassesTheSizeCheck) {
  // Padded to exactly MIN_FILE_SIZE, one of the fewest bytes the size check lets through.
  std::vector<uint8_t> bytes = compact_program().bytes(MIN_FILE_SIZE);
  ASSERT_EQ(MIN_FILE_SIZE, bytes.size());
  EXPECT_EXIT(read_file(bytes), testing::ExitedWithCode(1), BAD_FILE);
}

TEST_F(ReadTablesDeathTest, FileSizeAndStatusFaultsHalt) {
  // An empty file and a short one draw different messages, and both come before the content is
  // read.
  EXPECT_EXIT(read_file({}), testing::ExitedWithCode(1),
              "qob terminated - YARL binary file empty\\.\n");
  EXPECT_EXIT(read_file(compact_program().bytes(MIN_FILE_SIZE - 1)), testing::ExitedWithCode(1),
              "qob terminated - YARL binary file too short\\.\n");
  EXPECT_EXIT(read_file({0x00}), testing::ExitedWithCode(1),
              "qob terminated - YARL binary file too short\\.\n");
  // -1 is no descriptor, so getting the file's status fails.
  EXPECT_EXIT(read_tables(-1), testing::ExitedWithCode(1),
              "qob terminated - Failed to get status of YARL binary file\\.\n");
}

TEST_F(ReadTablesDeathTest, WrongRevisionPrintsBothAndHalts) {
  // One past the program's revision, the largest 32-bit value and 0.
  for (uint32_t revision : {111588u, 4294967295u, 0u}) {
    YarlProgram p = YarlProgram::standard();
    p.set_revision(revision);
    // Both revisions are named first; the bad-file line follows, with anything between.
    std::string message = "YARL binary revision " + std::to_string(revision) +
                          " from file is incompatible with program revision 111587\\.\n.*" + BAD_FILE;
    EXPECT_EXIT(read_file(p.bytes()), testing::ExitedWithCode(1), contains_regex(message));
  }
}

TEST_F(ReadTablesDeathTest, TruncatedFileHalts) {
  YarlProgram p = YarlProgram::standard();
  p.add_edit_var(edit_var{1, 2, 3});
  std::vector<uint8_t> whole = p.bytes(0);
  // Long enough that every cut below lies strictly inside the image.
  ASSERT_GT(whole.size(), MIN_FILE_SIZE + 100);
  // Cuts inside the header, inside the table counts and records, and one byte short of the end.
  for (size_t size : {size_t(0), size_t(3), size_t(7), size_t(10), size_t(100), whole.size() / 2,
                      whole.size() - 8, whole.size() - 1}) {
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + ptrdiff_t(size));
    EXPECT_EXIT(decode(cut), testing::ExitedWithCode(1), BAD_FILE) << "cut to " << size;
  }
  // The unpadded image cut by one byte stays above MIN_FILE_SIZE, so the refusal comes from the
  // cut, not the size check.
  std::vector<uint8_t> cut(whole.begin(), whole.end() - 1);
  EXPECT_EXIT(read_file(cut), testing::ExitedWithCode(1), BAD_FILE) << "file cut by one byte";
}

TEST_F(ReadTablesDeathTest, CountPastTheEndHalts) {
  for (int t = 0; t < N_TABLES; ++t) {
    YarlProgram p = YarlProgram::standard();
    // A count no file can hold, in each table in turn.
    p.set_count(table_index(t), 0xFFFFFFFF);
    EXPECT_EXIT(decode(p.bytes()), testing::ExitedWithCode(1), BAD_FILE) << "table " << t;
  }
  YarlProgram p = YarlProgram::standard();
  p.add_edit_var(edit_var{1, 2, 3});
  p.set_count(T_EDIT_VARS, 2);
  // Two edit variables declared but one written, in the unpadded image, so no padding can stand in
  // for the missing record.
  EXPECT_EXIT(decode(p.bytes(0)), testing::ExitedWithCode(1), BAD_FILE) << "one record missing";
}

TEST_F(ReadTablesDeathTest, ProgramWithoutPredefinedIdentifiersHalts) {
  // One identifier short of the predefined set, then no identifiers at all.
  EXPECT_EXIT(decode(compact_program(N_PREDEFINED - 1).bytes()), testing::ExitedWithCode(1), BAD_FILE);
  EXPECT_EXIT(decode(YarlProgram().bytes()), testing::ExitedWithCode(1), BAD_FILE);
}

TEST_F(ReadTablesDeathTest, IdentifierOneMustBeWindow) {
  YarlProgram p = YarlProgram::standard();
  p.ident(GLOBAL, 1) = make_ident(K_INTEGER);
  EXPECT_EXIT(decode(p.bytes()), testing::ExitedWithCode(1), BAD_FILE);

  // Any window kind is accepted for identifier 1, not only the one the standard program uses.
  p.ident(GLOBAL, 1) = make_ident(K_SUB_WINDOW);
  decode(p.bytes());
  EXPECT_EQ(K_SUB_WINDOW, globals()[1].kind);
}

// A predefined variable declared in a kind of the test's choice.
struct PredefinedCase {
  uint16_t number;
  uint8_t kind;
  const char* name;
};

YarlProgram with_predefined(const PredefinedCase& c) {
  YarlProgram p = YarlProgram::standard();
  // Replaces the standard declaration of that one identifier with a record of the case's kind.
  p.ident(GLOBAL, c.number) = make_ident(c.kind);
  return p;
}

// Kinds that reached internal errors in the server: at start-up (9054, 9069)
// or at the first timer tick (8499).
const PredefinedCase KINDS_THAT_REACHED_INTERNAL_ERRORS[] = {
    {34, K_INTEGER, "option -U"},
    {94, K_STRING, "balloon-help paper colour"},
    {88, K_STRING, "degree mark"},
    {40, K_STRING, "timer 0's period"},
};

// The predefined variables that the server reads or sets by number, each
// declared in a kind that its accesses cannot take; numbers it does not use
// keep the kind the binary declares.
TEST_F(ReadTablesDeathTest, PredefinedVariablesInAKindTheirAccessesCannotTakeAreABadFile) {
  const PredefinedCase others[] = {
      {14, K_ARRAY + K_STRING, "option -A"},
      {59, K_REAL, "timer 9's count"},
      {60, K_INTEGER, "breakpoint source indices as a scalar"},
      {61, K_ARRAY + K_REAL, "breakpoint lines of REALs"},
      {62, K_PICTURE, "single step"},
      {65, K_ARRAY + K_INTEGER, "source-file names of INTEGERs"},
      {66, K_STRING, "traceback as a scalar"},
      {91, K_INTEGER, "user message"},
      {101, K_INTEGER, "overlay lines as a scalar"},
      {105, K_ARRAY + K_STRING, "texture not found as an array"},
      {110, K_UNDECLARED, "material count"},
      {112, K_INTEGER, "the first input code"},
      {510, K_CHARACTER, "the last input code"},
      {511, K_MENU, "pointer x"},
      {528, K_REAL, "the last space-ball axis"},
  };
  std::vector<PredefinedCase> refused(std::begin(KINDS_THAT_REACHED_INTERNAL_ERRORS),
                                      std::end(KINDS_THAT_REACHED_INTERNAL_ERRORS));
  refused.insert(refused.end(), std::begin(others), std::end(others));
  // Each refused case must halt as a bad file.
  for (const PredefinedCase& c : refused)
    EXPECT_EXIT(decode(with_predefined(c).bytes()), testing::ExitedWithCode(1), BAD_FILE)
        << c.number << ", " << c.name;
  // Kinds the accesses can take, and numbers the server does not read, keep the kind the file
  // declares.
  const PredefinedCase taken[] = {
      {88, K_INTEGER, "degree mark"},      {40, K_ANGLE, "timer 0's period"},
      {464, K_BOOLEAN, "pointer button 1"}, {0, K_REAL, "unused"},
      {104, K_STRING, "unused"},            {83, K_ARRAY + K_PICTURE, "unused"},
  };
  for (const PredefinedCase& c : taken) {
    decode(with_predefined(c).bytes());
    EXPECT_EQ(c.kind, globals()[c.number].kind) << c.number << ", " << c.name;
  }
}

TEST_F(ReadTablesDeathTest, UnknownIdentifierKindInAnyIdentifierTableIsABadFile) {
  for (table_index table : {T_GLOBALS, T_PROC_LOCALS, T_WINDOW_LOCALS})
    for (uint8_t kind : {20, 255}) {
      YarlProgram p = YarlProgram::standard();
      // A 47-byte record, a variable's size, whose kind byte lies past the known kinds.
      p.add_raw_record(table, cat({{kind}, std::vector<uint8_t>(46, 0)}));
      EXPECT_EXIT(decode(p.bytes()), testing::ExitedWithCode(1), BAD_FILE) << "table " << int(table) << " kind " << int(kind);
    }
}

TEST_F(ReadTablesDeathTest, UnknownItemKindIsABadFile) {
  for (uint8_t kind : {0, 159}) {
    YarlProgram p = YarlProgram::standard();
    // A 41-byte record whose kind byte lies outside every group.
    p.add_raw_record(T_ITEMS_2, cat({{kind}, std::vector<uint8_t>(40, 0)}));
    EXPECT_EXIT(decode(p.bytes()), testing::ExitedWithCode(1), BAD_FILE) << "kind " << int(kind);
  }
}

TEST_F(ReadTablesDeathTest, AWindowWhoseLocalsRunPastTableTwoIsABadFile) {
  for (uint8_t kind : {K_MENU_WINDOW, K_SUB_WINDOW}) {
    YarlProgram p = YarlProgram::standard();
    ident_info w = make_ident(kind);
    w.word6 = 3;  // three locals from the first, of which table 2 holds none
    p.add(GLOBAL, w, "window");
    EXPECT_EXIT(decode(p.bytes()), testing::ExitedWithCode(1), BAD_FILE) << "kind " << int(kind);
  }
}

// Table 7 and what start-up takes from it, each spoiled in turn; the
// unspoiled program loads.
TEST_F(ReadTablesDeathTest, InitialisationOrderAndWindowParentsAreChecked) {
  struct Program {
    YarlProgram p = YarlProgram::standard();
    uint16_t w1, w2, proc;
    // w1 becomes w2's parent, and proc gets one local from table 1.
    Program() {
      w1 = p.add(GLOBAL, make_ident(K_SUB_WINDOW), "w1");
      w2 = p.add(GLOBAL, make_ident(K_MENU_WINDOW), "w2");
      p.ident(GLOBAL, w2).word4 = w1;
      proc = p.add(GLOBAL, make_ident(K_PROCEDURE), "proc");
      p.add(PROC_LOCAL, make_ident(K_INTEGER), "local");
      p.ident(GLOBAL, proc).word6 = 1;
    }
    // The full order: graphics window, w1, w2, then proc.
    std::vector<uint32_t> order() const { return {ref32(GLOBAL, 1), ref32(GLOBAL, w1), ref32(GLOBAL, w2), ref32(GLOBAL, proc)}; }
  };
  struct Case {
    const char* name;
    void (*spoil)(Program& g);
  } cases[] = {
      {"an entry naming table 3", [](Program& g) { g.p.add_init_order(3u << 30 | 1); }},
      {"an index past table 0", [](Program& g) { g.p.add_init_order(ref32(GLOBAL, g.proc + 1)); }},
      {"an index past table 1", [](Program& g) { g.p.add_init_order(ref32(PROC_LOCAL, 1)); }},
      {"an index past the 30 bits' table", [](Program& g) { g.p.add_init_order(0x3FFFFFFF); }},
      {"a window-kind record in table 1",
       [](Program& g) { g.p.add_init_order(ref32(PROC_LOCAL, g.p.add(PROC_LOCAL, make_ident(K_SUB_WINDOW), "w"))); }},
      {"a window-kind record in table 2",
       [](Program& g) { g.p.add_init_order(ref32(WINDOW_LOCAL, g.p.add(WINDOW_LOCAL, make_ident(K_MENU_WINDOW), "w"))); }},
      {"a window listed twice", [](Program& g) {
         std::vector<uint32_t> order = g.order();
         order.push_back(ref32(GLOBAL, g.w1));
         g.p.set_init_order(order);
         // The count is set to three, the number of distinct windows, so the duplicate entry is
         // the fault.
         g.p.set_window_count(3);
       }},
      {"the graphics window left out", [](Program& g) {
         g.p.set_init_order({ref32(GLOBAL, g.w1), ref32(GLOBAL, g.w2), ref32(GLOBAL, g.proc)});
       }},
      {"a window count one more", [](Program& g) { g.p.set_window_count(4); }},
      {"a window count one less", [](Program& g) { g.p.set_window_count(2); }},
      {"a parent that is a variable", [](Program& g) { g.p.ident(GLOBAL, g.w1).word4 = 5; }},
      {"a parent past table 0", [](Program& g) { g.p.ident(GLOBAL, g.w2).word4 = 0xFFFF; }},
      {"a parent window not listed", [](Program& g) {
         uint16_t unlisted = g.p.add(GLOBAL, make_ident(K_SUB_WINDOW), "unlisted");
         g.p.set_init_order(g.order());
         g.p.ident(GLOBAL, g.w2).word4 = unlisted;
       }},
      {"a window its own parent", [](Program& g) { g.p.ident(GLOBAL, g.w1).word4 = g.w1; }},
      {"a parent cycle", [](Program& g) { g.p.ident(GLOBAL, g.w1).word4 = g.w2; }},
      {"a cycle through the graphics window", [](Program& g) {
         // w2 is w1's child, so making 1 w2's child and w1 1's child closes a loop of three.
         g.p.ident(GLOBAL, 1).word4 = g.w2;
         g.p.ident(GLOBAL, g.w1).word4 = 1;
       }},
      {"a window's code offset past table 6", [](Program& g) { g.p.ident(GLOBAL, g.w2).code_offset = 1; }},
      {"a procedure's code offset past table 5", [](Program& g) { g.p.ident(GLOBAL, g.proc).code_offset = 1; }},
      {"a procedure's locals past table 1", [](Program& g) { g.p.ident(GLOBAL, g.proc).word6 = 2; }},
      {"a procedure's first local past table 1", [](Program& g) { g.p.ident(GLOBAL, g.proc).count = 0xFFFFFFFF; }},
  };
  for (const Case& c : cases) {
    Program g;
    c.spoil(g);
    EXPECT_EXIT(decode(g.p.bytes()), testing::ExitedWithCode(1), BAD_FILE) << c.name;
  }
  Program g;
  g.p.set_init_order(g.order());
  decode(g.p.bytes());
  // Three windows: 1, w1 and w2.
  EXPECT_EQ(3u, n_windows);
  // A chain of parents ends at a top-level window, whatever the order.
  delete_tables();
  // The graphics window becomes w2's child while the order starts with the procedure: the chain 1,
  // w2, w1 ends at w1, and the file still loads.
  g.p.ident(GLOBAL, 1).word4 = g.w2;
  g.p.set_init_order({ref32(GLOBAL, g.proc), ref32(GLOBAL, 1), ref32(GLOBAL, g.w2), ref32(GLOBAL, g.w1)});
  decode(g.p.bytes());
  EXPECT_EQ(4u, tables[T_INIT_ORDER].length);
}

// Offsets that records give into table 3, each spoiled in turn: a variable's
// when-changed list from the file (its owner, a listed window, in word 4)
// and a widget item's code and action; the unspoiled program loads.
struct OffsetsProgram {
  YarlProgram p = YarlProgram::standard();
  uint16_t window, global, unlisted, procedure;
  uint32_t label, button;
  // Offset 0 is the guard byte; the release written first in the constructor sits at 1.
  static constexpr uint32_t LIST = 1;  // a release behind the guard byte
  OffsetsProgram() {
    p.code().release();
    menu_item text = make_item(ITEM_LABEL);
    text.value_kind = K_STRING;
    // The label's value code starts here and pushes a STRING.
    text.code_offset = p.code().offset();
    p.code().push_string("text").release();
    // The label will take this number, so the button added with it gets the next.
    label = p.next_item();
    menu_item go = text_button(p, "Go");
    p.code().release();
    window = add_menu_window(p, "w", {text, go}, {}, 0);
    button = label + 1;
    global = p.add(GLOBAL, make_ident(K_INTEGER), "v");
    // The window owns global's when-changed list, which starts at LIST.
    p.ident(GLOBAL, global).word4 = window;
    p.ident(GLOBAL, global).code_offset = LIST;
    ident_info proc = make_ident(K_PROCEDURE);
    proc.word6 = 1;
    // A procedure's count holds its first local's number in table 1.
    proc.count = p.add(PROC_LOCAL, make_ident(K_INTEGER), "n");
    procedure = p.add(GLOBAL, proc, "f");
    std::vector<uint32_t> order = {ref32(GLOBAL, 1), ref32(GLOBAL, window), ref32(GLOBAL, procedure)};
    // Added after the order was built and kept out of it.
    unlisted = p.add(GLOBAL, make_ident(K_SUB_WINDOW), "unlisted");
    p.set_init_order(order);
  }
};

TEST_F(ReadTablesDeathTest, WhenChangedListsAndItemCodeFromTheFileLieInTableThreeAndInListedWindows) {
  struct Case {
    const char* name;
    void (*spoil)(OffsetsProgram& g);
  } cases[] = {
      {"a list owned by a variable", [](OffsetsProgram& g) { g.p.ident(GLOBAL, g.global).word4 = g.global; }},
      {"a list owned by no window", [](OffsetsProgram& g) { g.p.ident(GLOBAL, g.global).word4 = 0; }},
      {"a list owned past table 0", [](OffsetsProgram& g) { g.p.ident(GLOBAL, g.global).word4 = 0xFFFF; }},
      {"a list owned by an unlisted window", [](OffsetsProgram& g) { g.p.ident(GLOBAL, g.global).word4 = g.unlisted; }},
      {"a list past table 3", [](OffsetsProgram& g) { g.p.ident(GLOBAL, g.global).code_offset = 1000; }},
      {"a predefined variable's list owned by a variable", [](OffsetsProgram& g) {
         g.p.ident(GLOBAL, 109).word4 = 5;
         g.p.ident(GLOBAL, 109).code_offset = OffsetsProgram::LIST;
       }},
      {"a procedure local's list past table 3", [](OffsetsProgram& g) {
         // The procedure's first local, found through its count field.
         ident_info& n = g.p.ident(PROC_LOCAL, uint16_t(g.p.ident(GLOBAL, g.procedure).count));
         n.word4 = g.window;
         n.code_offset = 0x7FFFFFFF;
       }},
      {"a window local's list owned by a variable", [](OffsetsProgram& g) {
         uint16_t x = g.p.add(WINDOW_LOCAL, make_ident(K_REAL), "x");  // after the window's MENU
         // The window now has two locals, its MENU and x.
         g.p.ident(GLOBAL, g.window).word6 = 2;
         g.p.ident(WINDOW_LOCAL, x).word4 = g.global;
         g.p.ident(WINDOW_LOCAL, x).code_offset = OffsetsProgram::LIST;
       }},
      {"an item's code past table 3", [](OffsetsProgram& g) { g.p.item(g.label).code_offset = 1000; }},
      {"a button's action past table 3", [](OffsetsProgram& g) { g.p.item(g.button).action_offset = 1000; }},
  };
  for (const Case& c : cases) {
    OffsetsProgram g;
    c.spoil(g);
    EXPECT_EXIT(decode(g.p.bytes()), testing::ExitedWithCode(1), BAD_FILE) << c.name;
  }
  OffsetsProgram g;
  decode(g.p.bytes());
  // The unspoiled offset comes through as read.
  EXPECT_EQ(OffsetsProgram::LIST, globals()[g.global].code_offset);
}

// A MENU's items and the list of variables it displays, and the window and
// action of a global shortcut, lie inside their tables.
ident_info& menu_of(OffsetsProgram& g) { return g.p.ident(WINDOW_LOCAL, uint16_t(g.p.ident(GLOBAL, g.window).count)); }

// A MENU's code_offset holds the offset of its display list in table 10.
void display_list(OffsetsProgram& g, std::vector<uint16_t> refs) { menu_of(g).code_offset = g.p.add_list(refs); }

// Selector 1 in bits 14-15. In a display list it names a window local, as does selector 2.
constexpr uint16_t LOCAL_REF = 1u << 14;

struct MenuCase {
  const char* name;
  void (*spoil)(OffsetsProgram& g);
};
// Shared with the start-up test, which runs the same spoiled programs in the real server.
const MenuCase MENUS_AND_SHORTCUTS_OUTSIDE_THEIR_TABLES[] = {
    {"a MENU's items past table 8", [](OffsetsProgram& g) { menu_of(g).count = 1000; }},
    {"a MENU's list past table 10", [](OffsetsProgram& g) { menu_of(g).code_offset = 1000; }},
    {"a MENU's list counting past table 10", [](OffsetsProgram& g) { menu_of(g).code_offset = g.p.add_list({7}) + 1; }},
    {"a displayed variable past table 0", [](OffsetsProgram& g) { display_list(g, {0x1FFF}); }},
    {"a displayed local past the window's locals", [](OffsetsProgram& g) { display_list(g, {LOCAL_REF | 5}); }},
    {"a displayed reference of selector 3", [](OffsetsProgram& g) { display_list(g, {3u << 14}); }},
    {"a displayed MENU", [](OffsetsProgram& g) { display_list(g, {LOCAL_REF}); }},
    {"a shortcut into a variable", [](OffsetsProgram& g) { g.p.shortcut('k') = {OffsetsProgram::LIST, 0, 0, g.global}; }},
    {"a shortcut's action past table 3", [](OffsetsProgram& g) { g.p.shortcut('k') = {1000, 0, 0, g.unlisted}; }},
    {"a main MENU past the window's locals", [](OffsetsProgram& g) { g.p.ident(GLOBAL, g.window).word8 = 1; }},
    {"a main MENU that is no MENU",
     [](OffsetsProgram& g) {
       g.p.add(WINDOW_LOCAL, make_ident(K_REAL), "x");  // after the window's MENU
       g.p.ident(GLOBAL, g.window).word6 = 2;
       g.p.ident(GLOBAL, g.window).word8 = 1;
     }},
    {"MENUs in the graphics window without a MENU", [](OffsetsProgram& g) { g.p.ident(GLOBAL, 1).word2 |= 1 << 12; }},
};

TEST_F(ReadTablesDeathTest, MenusAndGlobalShortcutsLieInsideTheirTables) {
  for (const MenuCase& c : MENUS_AND_SHORTCUTS_OUTSIDE_THEIR_TABLES) {
    OffsetsProgram g;
    c.spoil(g);
    EXPECT_EXIT(decode(g.p.bytes()), testing::ExitedWithCode(1), BAD_FILE) << c.name;
  }
  // Global v, then the window's local x, once with each selector a display list takes for a window
  // local.
  OffsetsProgram g;  // a global and the window's local x, by either selector of a window local
  g.p.add(WINDOW_LOCAL, make_ident(K_REAL), "x");  // after the window's MENU
  g.p.ident(GLOBAL, g.window).word6 = 2;
  display_list(g, {g.global, LOCAL_REF | 1, 2u << 14 | 1});
  g.p.shortcut('k') = {OffsetsProgram::LIST, 0, 0, g.unlisted};
  decode(g.p.bytes());
  // The MENU keeps the display-list offset it was given.
  EXPECT_EQ(menu_of(g).code_offset, tables[T_WINDOW_LOCALS].as<ident_info>()[globals()[g.window].count].code_offset);
}

// The real server started on binaries that reached internal errors in the
// window list's start-up: each ends as a bad file.
TEST(ReadTablesStartUp, ADanglingParentOrInitialCodeEndsAsABadFile) {
  struct Case {
    const char* name;
    void (*spoil)(YarlProgram& p, uint16_t window);
  } cases[] = {
      {"a window its own parent", [](YarlProgram& p, uint16_t w) { p.ident(GLOBAL, w).word4 = w; }},
      {"a parent that is a variable", [](YarlProgram& p, uint16_t w) { p.ident(GLOBAL, w).word4 = 5; }},
      {"a window's code offset past table 6", [](YarlProgram& p, uint16_t w) { p.ident(GLOBAL, w).code_offset = 7; }},
      {"an entry naming table 3", [](YarlProgram& p, uint16_t) { p.add_init_order(3u << 30); }},
  };
  for (const Case& c : cases) {
    YarlProgram p = YarlProgram::standard();
    // The spoil is given the number of a new window added to the standard program.
    c.spoil(p, p.add(GLOBAL, make_ident(K_SUB_WINDOW), "w"));
    // Starts the real server on the spoiled program and expects it to end as a bad file.
    expect_bad_file_at_start(p, c.name);
  }
}

// Binaries that reached internal errors at start-up, at the first timer tick,
// at the first update of the manipulators or when a window was built: each
// ends as a bad file.
TEST(ReadTablesStartUp, RecordsThatDoNotMatchTheirUseEndAsABadFile) {
  for (const PredefinedCase& c : KINDS_THAT_REACHED_INTERNAL_ERRORS)
    expect_bad_file_at_start(with_predefined(c), c.name);
  expect_bad_file_at_start(point_with_every_attribute(), "a POINT's bare release under every attribute flag");
  OffsetsProgram list;  // the window's initial code sets the variable, so its list runs
  // Identifier 5, a variable, is made the list's owner.
  list.p.ident(GLOBAL, list.global).word4 = 5;
  // The window's initial code sets global, so the list would run.
  list.p.ident(GLOBAL, list.window).code_offset = list.p.window_initial_code().offset();
  list.p.window_initial_code().push(1).assign(GLOBAL, list.global).release();
  expect_bad_file_at_start(list.p, "a when-changed list owned by a variable");
  OffsetsProgram item;
  item.p.item(item.label).code_offset = 1000;
  expect_bad_file_at_start(item.p, "an item's code past table 3");
  for (const MenuCase& c : MENUS_AND_SHORTCUTS_OUTSIDE_THEIR_TABLES) {
    // Each spoil again, this time run in the real server.
    OffsetsProgram g;  // the window is shown at start-up
    c.spoil(g);
    expect_bad_file_at_start(g.p, c.name);
  }
}

}  // namespace
