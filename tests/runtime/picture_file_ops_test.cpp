// The file operations on pictures and display files run through their
// opcodes: SAVE_DF's process check, IMAGE_INFO against tiffinfo,
// SAVE_POSTSCRIPT's quality check and TEST_PERFORMANCE's results and file.
#include <gtest/gtest.h>

#include <tiffio.h>
#include <unistd.h>

#include <string>

#include "base/checked_mm.h"
#include "runtime/predefined.h"
#include "runtime/run_time_errors.h"
#include "scene/image_io.h"
#include "tests/oracle/tool_oracle.h"
#include "tests/runtime/yarl_fixture.h"
#include "tests/support/runner.h"
#include "scene/segment_store.h"
#include "view/graphics_window.h"
#include "view/transforms.h"

namespace {

using yarl::Code;
using yarl::GLOBAL;
using yarl::make_ident;
using yarl_test::real_bits;

constexpr uint8_t TEST_PERFORMANCE = 179;

class PictureFileOps : public yarl_test::Loaded {
 protected:
  void SetUp() override {
    hue = program.add(GLOBAL, make_ident(K_ANGLE), "flag");
    for (int k = 0; k < 2; ++k) sizes[k] = program.add(GLOBAL, make_ident(K_INTEGER), "size_" + std::to_string(k));
    for (int k = 0; k < 2; ++k) reals[k] = program.add(GLOBAL, make_ident(K_REAL), "real_" + std::to_string(k));
    load({.end_only_the_run = true});
  }
  std::string error_text() { return rterror ? traceback_line(0).substr(0, traceback_line(0).find(" in ")) : ""; }
  uint16_t hue;
  uint16_t sizes[2];
  uint16_t reals[2];
};

// SAVE_DF's process numbers run from 0 to 20; an idle slot is refused too.
TEST_F(PictureFileOps, SaveDfRefusesAProcessNumberOutsideZeroTo20) {
  const std::pair<int32_t, const char*> cases[] = {{21, "SAVE_DF - process number out of range"},
                                                   {-1, "SAVE_DF - process number out of range"},
                                                   {3, "SAVE_DF - process not active"}};
  for (const auto& [number, message] : cases) {
    Code c(false);
    c.push(number).push(0).op(81).u8(K_INTEGER);
    run(c.raw_bytes());
    EXPECT_EQ(error_text(), message) << number;
  }
}

// IMAGE_INFO gives what tiffinfo reads from the file's header.
TEST_F(PictureFileOps, ImageInfoReadsTheSizeThatTiffinfoReads) {
  TempDir dir;
  std::string path = tool_oracle::file("size.tif");
  {
    ImageIO out(IMAGE_TIFF, GL_RGB, 7, 3, 0, path.c_str(), false, 72, 72);
    ASSERT_TRUE(out.ok);
    uint8_t row[21] = {};
    for (uint32_t r = 0; r < 3; ++r) ASSERT_FALSE(out.write_scanline(r, row));
    ASSERT_FALSE(out.finish_write());
  }
  const int width = 7, height = 3;
  for (const std::string& name : {path, dir.file("missing.tif")}) {
    Code c(false);
    c.push_string(name).op(111).ref_long(GLOBAL, sizes[0]).ref_long(GLOBAL, sizes[1]).assign(GLOBAL, hue);
    run(c.raw_bytes());
    ASSERT_EQ(error_text(), "");
    if (name == path) {
      EXPECT_EQ(global(hue)->val.i, 1);
      EXPECT_EQ(global(sizes[0])->val.i, width);
      EXPECT_EQ(global(sizes[1])->val.i, height);
      // tiffinfo reads the same size from the file.
      tool_oracle::expect_output(
          "size_tif", "tiffinfo size.tif 2>/dev/null | sed -n 's/.*Image Width: \\([0-9]*\\) Image Length: \\([0-9]*\\).*/\\1 \\2/p'",
          std::to_string(global(sizes[0])->val.i) + " " + std::to_string(global(sizes[1])->val.i));
    } else {
      EXPECT_EQ(global(hue)->val.i, 0) << "false for a file that cannot be read";
    }
  }
}

// A quality outside 0 to 4 makes no file.
TEST_F(PictureFileOps, SavePostscriptRefusesAQualityOutOfRange) {
  TempDir dir;
  Code c(false);
  c.push_string(dir.file("q.ps")).push(1).push(100).push(100).push(5).push(0).push(0).op(166).assign(GLOBAL, hue);
  testing::internal::CaptureStderr();
  run(c.raw_bytes());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "SAVE_POSTSCRIPT - quality out of range.\n");
  EXPECT_EQ(global(hue)->val.i, -1);
  EXPECT_NE(access(dir.file("q.ps").c_str(), F_OK), 0);
}

// The frame rate and the processor load reach their variables, the front
// buffer its file; the name is freed and nothing stays on the stack.
TEST_F(PictureFileOps, TestPerformanceAssignsBothResultsAndWritesTheFile) {
  put_predef(111, 1);
  preset_window();
  init_segment_structure();
  change_vl_system_viewport(0, 1280, 0, 1024);
  TempDir dir;
  std::string path = dir.file("frames.tif");
  auto test_performance = [&](const std::string& file) {
    Code c(false);
    c.push(0).push_string(file).op(TEST_PERFORMANCE).ref_long(GLOBAL, reals[0]).ref_long(GLOBAL, reals[1]);
    run(c.raw_bytes());
  };
  test_performance(dir.file("first.tif"));  // the first repaint makes blocks that stay
  for (uint16_t r : reals) global(r)->val.r = -1;
  int32_t balance = GetMallocBalance();
  test_performance(path);
  EXPECT_EQ(error_text(), "");
  EXPECT_EQ(GetMallocBalance(), balance) << "the name the run pushed is freed";
  EXPECT_EQ(used_slots(), 0u);
  EXPECT_GT(global(reals[0])->val.r, 0) << "frames per second";
  EXPECT_GE(global(reals[1])->val.r, 0) << "processor load";
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  ASSERT_NE(tif, nullptr) << "no file written";
  char* name = nullptr;
  TIFFGetField(tif, TIFFTAG_DOCUMENTNAME, &name);
  EXPECT_STREQ(name, path.c_str());
  TIFFClose(tif);
  cleanup_ldf();
  cleanup_window();
}

}  // namespace
