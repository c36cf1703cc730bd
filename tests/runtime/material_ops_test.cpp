// SET_MATERIAL and GET_MATERIAL run on a loaded program against the material list.
#include "runtime/material_ops.h"

#include <gtest/gtest.h>

#include <string>

#include "base/checked_mm.h"
#include "runtime/predefined.h"
#include "runtime/run_time_errors.h"
#include "scene/materials.h"
#include "tests/runtime/yarl_fixture.h"

namespace {

using yarl::Code;
using yarl::GLOBAL;
using yarl::make_ident;
using yarl_test::real_bits;

// The opcode bytes that Code::op emits for the two operations under test.
constexpr uint8_t GET_MATERIAL = 136, SET_MATERIAL = 142;

// The kinds of the 24 material attributes.
const uint8_t KINDS[24] = {K_STRING,  K_INTEGER, K_ARRAY + K_REAL, K_ARRAY + K_REAL, K_ARRAY + K_REAL,
                           K_ARRAY + K_REAL, K_REAL, K_BOOLEAN, K_BOOLEAN, K_BOOLEAN,
                           K_BOOLEAN, K_STRING,  K_STRING,  K_STRING,  K_INTEGER,
                           K_REAL,    K_REAL,    K_REAL,    K_REAL,    K_BOOLEAN,
                           K_REAL,    K_INTEGER, K_BOOLEAN, K_BOOLEAN};

// Shapes the four colour arrays that set_material pushes: each array gets lengths[k] elements, all
// equal to value, so a test can shorten or lengthen one array or push a colour outside [0, 1] to
// draw a refusal.
struct Colours {
  int lengths[4] = {4, 4, 4, 4};  // ambient, diffuse, specular, emission
  float value = 0.5f;
};

class MaterialOps : public yarl_test::Loaded {
 protected:
  void SetUp() override {
    // One global per attribute, in attribute order, so GET_MATERIAL can be handed all 24 as its
    // result references; an array kind's word2 is set to 0xFFFF so the colour arrays fit.
    for (int k = 0; k < 24; ++k) {
      ident_info id = make_ident(KINDS[k]);
      if (is_array_kind(id.kind)) id.word2 = 0xFFFF;
      attribute[k] = program.add(GLOBAL, id, "attribute_" + std::to_string(k + 1));
    }
    // The globals must be added before load; the material list starts empty for each test and is
    // cleaned before Loaded's own teardown.
    load({.end_only_the_run = true});
    init_material_list();
  }
  void TearDown() override {
    cleanup_material_list();
    Loaded::TearDown();
  }
  // SET_MATERIAL of `index` named `name`, transparency 0.25, texture mode 3.
  static Code set_material(int32_t index, const std::string& name, const Colours& colours = {}) {
    Code c(false);
    // Operands go in attribute order: index, name, then 7 as attribute 2, then each colour array
    // as its elements followed by its length.
    c.push_long(uint32_t(index)).push_string(name).push(7);
    for (int length : colours.lengths) {
      for (int k = 0; k < length; ++k) c.push_long(real_bits(colours.value));
      c.push(length);
    }
    c.push_long(real_bits(20));                           // 7 shininess
    c.push(0).push(1).push(0).push(0);                    // 8 to 11
    c.push_string("wood.tif").push_string("").push_string("");  // 12 to 14
    c.push(3);                                            // 15 texture mode
    for (float v : {0.0f, 0.0f, 0.0f, 0.25f}) c.push_long(real_bits(v));  // 16 to 19
    c.push(0).push_long(real_bits(1)).push(1).push(1).push(0);      // 20 to 24
    return c.op(SET_MATERIAL);
  }
  // The index is the only operand; the 24 references after the opcode receive the attributes in
  // order.
  Code get_material(int32_t index) {
    Code c(false);
    c.push_long(uint32_t(index)).op(GET_MATERIAL);
    for (uint16_t a : attribute) c.ref_long(GLOBAL, a);
    return c;
  }
  void run_code(const Code& c) { run(c.raw_bytes()); }
  std::string error_text() { return rterror ? traceback_line(0) : ""; }

  uint16_t attribute[24];
};

// Predefined 110 tracks the material count: index count + 1 appends, an existing index replaces in
// place.
TEST_F(MaterialOps, SetAppendsAtCountPlusOneAndGetReadsEveryAttribute) {
  run_code(set_material(1, "oak"));
  ASSERT_FALSE(rterror) << error_text();
  run_code(set_material(2, "ash"));
  EXPECT_EQ(get_predef(110), 2);
  // Index 1 already exists, so the count stays 2 and GET_MATERIAL below must read "elm", not
  // "oak".
  run_code(set_material(1, "elm"));  // replaces
  EXPECT_EQ(get_predef(110), 2);
  run_code(get_material(1));
  ASSERT_FALSE(rterror) << error_text();
  EXPECT_STREQ(global(attribute[0])->val.s, "elm");
  EXPECT_EQ(global(attribute[1])->val.i, 7);
  for (int array = 2; array <= 5; ++array) {
    // word6 is the array's current length, 4 for each colour array pushed with the default
    // Colours.
    ASSERT_EQ(global(attribute[array])->word6, 4) << array;
    EXPECT_FLOAT_EQ(global(attribute[array])->val.a[3].r, 0.5f) << array;
  }
  EXPECT_FLOAT_EQ(global(attribute[6])->val.r, 20.0f);
  EXPECT_EQ(global(attribute[8])->val.i, 1) << "textured";
  EXPECT_STREQ(global(attribute[11])->val.s, "wood.tif") << "not found: the name as given";
  EXPECT_EQ(global(attribute[14])->val.i, 3);
  EXPECT_FLOAT_EQ(global(attribute[18])->val.r, 0.25f);
  EXPECT_EQ(global(attribute[22])->val.i, 1) << "casts shadows";
  // The 0.25 pushed as attribute 19 is what makes material 1 count as transparent.
  EXPECT_TRUE(material_is_transparent(1));
}

TEST_F(MaterialOps, RefusalsAreRunTimeErrors) {
  Colours short_diffuse;
  short_diffuse.lengths[1] = 3;
  Colours short_ambient_and_emission;
  // Ambient and emission are both too long, yet the expected error names emission, so emission is
  // checked before ambient.
  short_ambient_and_emission.lengths[0] = short_ambient_and_emission.lengths[3] = 5;
  Colours too_bright;
  too_bright.value = 1.5f;
  const struct {
    const char* name;
    Code code;
    const char* error;
  } cases[] = {
      {"short diffuse", set_material(1, "a", short_diffuse), "SET_MATERIAL diffuse color array must be 4 elements long"},
      {"emission checked first", set_material(1, "a", short_ambient_and_emission),
       "SET_MATERIAL emission color array must be 4 elements long"},
      {"colour above 1", set_material(1, "a", too_bright), "SET_MATERIAL color value out of range [0.0, 1.0]"},
      {"index 0", set_material(0, "a"), "SET_MATERIAL - material index out of range"},
      {"index past count + 1", set_material(2, "a"), "SET_MATERIAL - material index out of range"},
      {"get without materials", get_material(1), "GET_MATERIAL - material index out of range"},
      {"get index 0", get_material(0), "GET_MATERIAL - material index out of range"},
  };
  for (const auto& c : cases) {
    // The second run's malloc balance then reflects only the refused operation, not the
    // traceback's setup.
    run_code(c.code);  // the traceback's first lines are made on the first error
    const int32_t balance = GetMallocBalance();
    run_code(c.code);
    EXPECT_TRUE(rterror) << c.name;
    // The message must start the traceback line and be followed by " in ".
    EXPECT_EQ(error_text().rfind(std::string(c.error) + " in ", 0), 0u) << c.name << ": " << error_text();
    // No case may leave a material behind, so the count stays 0.
    EXPECT_EQ(get_predef(110), 0) << c.name;
    EXPECT_EQ(GetMallocBalance(), balance) << c.name << ": the operands' strings are freed";
  }
}

TEST_F(MaterialOps, TheMaterialPastTheLastNumberIsARunTimeError) {
  material_attributes plain;
  // The library's own set_material fills 1 to 65534 directly, so only the last number goes through
  // the opcode.
  for (uint32_t n = 1; n < 65535; ++n) ::set_material(uint16_t(n), &plain);
  run_code(set_material(65535, "last"));
  ASSERT_FALSE(rterror) << error_text();
  EXPECT_EQ(get_predef(110), 65535);
  // 65536 is count + 1, which would otherwise append, but it passes the 65535 limit; the count
  // stays 65535.
  run_code(set_material(65536, "one more"));
  EXPECT_TRUE(rterror);
  EXPECT_EQ(error_text().rfind("SET_MATERIAL - more than 65535 materials in ", 0), 0u) << error_text();
  EXPECT_EQ(get_predef(110), 65535);
}

}  // namespace
