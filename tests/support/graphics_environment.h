// The server's start state for tests of the scene and the graphics window:
// the standard program's tables loaded and view 1 current; for the graphics
// window, the window preset as well.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runtime/predefined.h"
#include "runtime/read_tables.h"
#include "tests/support/yarl_writer.h"
#include "view/graphics_window.h"

// Needs no display.
class TablesEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::vector<uint8_t> bytes = yarl::YarlProgram::standard().bytes();
    decode_tables(bytes.data(), bytes.size());
    put_predef(111, 1);
  }
};

class GraphicsEnvironment : public TablesEnvironment {
 public:
  void SetUp() override {
    TablesEnvironment::SetUp();
    preset_window();
  }
};
