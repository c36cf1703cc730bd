// The display file's tests: a fixture that saves and reads the scene, and a
// sample scene; the file's text is written by display_file_text.h.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>

#include "scene/display_file.h"
#include "scene/environment.h"
#include "scene/lens_flares.h"
#include "scene/lights.h"
#include "scene/materials.h"
#include "scene/segment_store.h"
#include "tests/scene/display_file_text.h"
#include "tests/scene/scene_stream.h"
#include "tests/support/runner.h"

namespace display_file {

using namespace scene_stream;


// The reader and writer need no display: the views are given their pixel
// size, Xvfb's 325 x 260 mm over 1280 x 1024 pixels on every system. A zoom
// is kept as the window's extent over the screen's millimetres and reads
// back bit for bit only where that quotient is exact, as it is here.
class DisplayFile : public SceneStream {
 protected:
  void SetUp() override {
    start_view_1(1280, 1024, 325.0f / 1280);
    SceneStream::SetUp();
  }
  void TearDown() override {
    set_texture_path("");
    init_environment();  // frees the box's file names
    set_lens_flares(1, false, false);
    cleanup_material_list();
    init_material_list();
    init_lights();
    SceneStream::TearDown();
  }
  // As READ_DF: a cleared scene, the file read, a segment left open closed.
  int reload(const std::string& path, std::string* err = nullptr) {
    clear_df_scene();
    testing::internal::CaptureStderr();
    int result = read_df(path.c_str(), &stamp, &options);
    std::string e = testing::internal::GetCapturedStderr();
    if (err != nullptr) *err = e;
    if (open_segment_number() != 0) close_segment();
    return result;
  }
  int save(const std::string& path, int32_t with_stamp = 7) {
    write_df out;
    if (out.open(path.c_str(), with_stamp)) return -2;
    return save_df(&out, true);
  }
  int read_text(const std::string& text, std::string* err = nullptr) {
    write_file(dir.file("in.df"), text);
    return reload(dir.file("in.df"), err);
  }
  static int segment_count() {
    int n = 0;
    for (unsigned long s = 1; s <= segment_number_bound(); ++s) n += get_segment(s) != nullptr;
    return n;
  }
  static std::string body(const std::string& file) { return after_prelude(file); }

  TempDir dir;
  int32_t stamp = 0, options = 0;
};

// A scene of every kind the file keeps: a lit facet tree at levels 1 and 2, a
// coloured one, a plain and a coloured poly-line, a material and a light.
inline std::string sample_scene() {
  std::string s = tek::set_coor_mode(2, 6);
  s += so(1) + ut(TRIANGLE, UP, {{0, 0}, {1000000, 0}, {0, 1000000}}, ONE_STRIP);
  s += cmd("UM") + i(2) + ut(TRIANGLE, UP, {}, ONE_STRIP) + sc();
  s += so(2) + uc({{2000, 0, 0}, {3000, 0, 0}, {2000, 1000, 0}}, {{255, 0, 0}, {0, 0, 255}}, {0, 0.5f, 1}, ONE_STRIP) +
       sc();
  s += so(3) + cmd("ML") + i(4) + cmd("MW") + i(9) + cmd("LF") + point3({0, -1000, 0}) + cmd("LG") +
       point3({1000, -1000, 500}) + sc();
  return s;
}

}  // namespace display_file
