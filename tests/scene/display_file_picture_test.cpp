// The display file with the graphics window: a scene and its environment
// box saved and read back draw the same picture as before.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/checked_mm.h"
#include "scene/display_file.h"
#include "scene/display_options.h"
#include "scene/environment.h"
#include "scene/geom_shell.h"
#include "scene/lens_flares.h"
#include "scene/lights.h"
#include "scene/segment_store.h"
#include "tests/scene/display_file_fixture.h"
#include "tests/support/graphics_environment.h"
#include "tests/support/host_tools.h"
#include "tests/support/runner.h"
#include "view/repaint.h"
#include "view/transforms.h"

namespace {

using namespace scene_stream;
using namespace display_file;

// Registered at namespace scope, the graphics environment's SetUp runs before any test of this
// file and its TearDown after all of them, so repaint_screen and glReadPixels below have a window
// to work on.
testing::Environment* const environment = testing::AddGlobalTestEnvironment(new GraphicsEnvironment);

TEST_F(DisplayFile, SaveReadSaveReadSaveKeepsEveryRecordAndThePicture) {
  ASSERT_EQ(run(sample_scene()), "");
  const float red[4] = {1, 0.5f, 0.25f, 1};
  // The light sits in the third slot, so the check after the reload shows that a read light takes
  // the first free slot rather than its old one.
  int light = GL_LIGHT0 + 2;
  set_light_on(light, true);
  set_light_diffuse_color(light, red);
  set_light_specular_color(light, red);
  const float position[4] = {1, 2, 3, 1};
  set_light_position(light, position);
  // A false return is taken as a finished repaint. The picture is then read as 3 bytes per pixel
  // over the 1280 x 1024 view the fixture sets up.
  ASSERT_FALSE(repaint_screen(false, never_abort_repaint));
  std::vector<unsigned char> before(1280 * 1024 * 3), after(before.size());
  // The back buffer stays selected for the second glReadPixels after the reload, which does not
  // select it again.
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, 1280, 1024, GL_RGB, GL_UNSIGNED_BYTE, before.data());

  // The stamp 1234 differs from save's default of 7, so the stamp check after reload shows the
  // value really came from the file.
  ASSERT_EQ(save(dir.file("a.df"), 1234), 0);
  std::string err;
  ASSERT_EQ(reload(dir.file("a.df"), &err), 0);
  EXPECT_EQ(err, "");
  EXPECT_EQ(stamp, 1234);
  EXPECT_EQ(options & DF_TWO_SIDED, DF_TWO_SIDED);
  // One segment per so() in the sample scene: both facet-tree levels share segment 1.
  ASSERT_EQ(segment_count(), 3) << "the lit tree (both levels), the coloured tree and the poly-line";
  // Saving twice more and comparing the bodies of b.df and c.df checks that a scene read from a
  // file saves to the same records. body drops the prelude before the comparison.
  ASSERT_EQ(save(dir.file("b.df")), 0);
  ASSERT_EQ(reload(dir.file("b.df")), 0);
  ASSERT_EQ(save(dir.file("c.df")), 0);
  EXPECT_EQ(body(read_file(dir.file("b.df"))), body(read_file(dir.file("c.df"))));

  // Segment 1 holds both levels; the coloured tree and the thick line came back.
  const bsegment* s1 = get_segment(1);
  ASSERT_NE(s1, nullptr);
  EXPECT_NE(s1->facet_tree[0], nullptr);
  EXPECT_NE(s1->facet_tree[1], nullptr);
  ASSERT_NE(s1->facet_tree[0]->get_texture_coordinates(), nullptr);
  EXPECT_FLOAT_EQ(s1->facet_tree[0]->get_texture_coordinates()[2], 1.0f);
  const bsegment* s2 = get_segment(2);
  ASSERT_NE(s2, nullptr);
  ASSERT_NE(s2->facet_tree[0], nullptr);
  ASSERT_NE(s2->facet_tree[0]->get_colours(), nullptr) << "a coloured facet tree is kept";
  EXPECT_NEAR(s2->facet_tree[0]->get_colours()[3], 0.5f, 1e-6f);
  const bsegment* s3 = get_segment(3);
  ASSERT_NE(s3, nullptr);
  // 9 and 4 are the values the sample scene gives after MW and ML.
  EXPECT_EQ(s3->attributes.get_line_width(), 9);
  EXPECT_EQ(s3->attributes.get_line_color(), 4);
  EXPECT_TRUE(get_light_on(GL_LIGHT0)) << "the first free slot takes the light";
  EXPECT_EQ(get_light_type(GL_LIGHT0), LIGHT_POINT);

  ASSERT_FALSE(repaint_screen(false, never_abort_repaint));
  glReadPixels(0, 0, 1280, 1024, GL_RGB, GL_UNSIGNED_BYTE, after.data());
  size_t differing = 0;
  // Bytes, not pixels, are counted, so a change in any one colour channel fails the test.
  for (size_t k = 0; k < before.size(); ++k) differing += before[k] != after[k];
  EXPECT_EQ(differing, 0u);
}

// The settings of the box as `get_environment` gives them, side file names kept.
struct box_settings {
  // Each per-side array holds 6 entries, and repeat holds two values per side (12 in all).
  bool visible, surfaces[6], lit[6], shadows[6], cull;
  float position[3], size[3], reflection[6], repeat[12];
  std::string files[6];
  int32_t angles[3];
  static box_settings now() {
    box_settings b;
    char* names[6];
    get_environment(&b.visible, b.surfaces, b.position, b.size, b.reflection, b.lit, b.shadows, b.repeat, names,
                    &b.cull);
    // get_environment hands back six allocated names. Each is copied into a std::string and then
    // released with CheckedFree, so the snapshot owns only strings.
    for (int side = 0; side < 6; ++side) b.files[side] = names[side], CheckedFree(names[side]);
    get_rotate_reflection(&b.angles[0], &b.angles[1], &b.angles[2]);
    return b;
  }
  void expect_equal(const box_settings& o) const {
    EXPECT_EQ(visible, o.visible);
    EXPECT_EQ(cull, o.cull);
    for (int k = 0; k < 3; ++k) {
      EXPECT_FLOAT_EQ(position[k], o.position[k]) << k;
      EXPECT_FLOAT_EQ(size[k], o.size[k]) << k;
      EXPECT_EQ(angles[k], o.angles[k]) << k;
    }
    for (int side = 0; side < 6; ++side) {
      EXPECT_EQ(surfaces[side], o.surfaces[side]) << side;
      EXPECT_EQ(lit[side], o.lit[side]) << side;
      EXPECT_EQ(shadows[side], o.shadows[side]) << side;
      EXPECT_FLOAT_EQ(reflection[side], o.reflection[side]) << side;
      EXPECT_FLOAT_EQ(repeat[2 * side], o.repeat[2 * side]) << side;
      EXPECT_FLOAT_EQ(repeat[2 * side + 1], o.repeat[2 * side + 1]) << side;
      EXPECT_EQ(files[side], o.files[side]) << side;
    }
  }
};

// A visible box with side images (one side hidden, with its initial values)
// and lens flares of a point light: saved, cleared, read back and saved again.
TEST_F(DisplayFile, TheEnvironmentBoxAndTheLensFlaresComeBack) {
  ASSERT_EQ(run(sample_scene()), "");
  for (int side = 0; side < 5; ++side) {
    // Five 4x4 TIFF sides, red for odd sides and green for even ones, are made with ImageMagick's
    // convert. The sixth side gets no file and stays hidden.
    std::string command = "convert -size 4x4 xc:'#" + std::string(side % 2 ? "ff0000" : "00ff00") +
                          "' -depth 8 -compress none '" +
                          host_tools::tool_path(dir.file("side" + std::to_string(side) + ".tif")) + "'";
    ASSERT_EQ(host_tools::run(command), 0) << command;
  }
  // The sides are named below without a directory, and the texture path points at the directory
  // they were written to.
  set_texture_path(dir.path().c_str());
  const bool surfaces[6] = {true, true, true, true, true, false}, lit[6] = {true, false, true, false, false, false};
  const bool shadows[6] = {true, true, false, false, true, false};
  const float position[3] = {100, -200, -1500}, size[3] = {3000, 2500, 2000};
  const float reflection[6] = {0.5f, 0, 0.25f, 0, 1, 0};
  const float repeat[12] = {2, 3, 1, 1, 4, 0.5f, 1, 1, 1, 2, 1, 1};
  const char* files[6] = {"side0.tif", "side1.tif", "side2.tif", "side3.tif", "side4.tif", nullptr};
  set_environment(true, surfaces, position, size, reflection, lit, shadows, repeat, files, true);
  set_rotate_reflection(0, 0, 324000);
  set_lens_flares(4, true, true);
  int light = GL_LIGHT0 + 1;
  const float place[4] = {500, 500, 2000, 1};
  set_light_position(light, place);
  set_light_on(light, true);
  set_light_lens_flares(light, true);
  ASSERT_TRUE(get_environment_visible());
  ASSERT_FALSE(repaint_screen(false, never_abort_repaint)) << "the box draws its sides";
  // The snapshot is taken after drawing, so it holds what the box kept once its sides were loaded.
  box_settings set = box_settings::now();

  ASSERT_EQ(save(dir.file("a.df")), 0);
  // The box and flares are reset to the state TearDown also restores. The visibility check then
  // proves that only the reload can bring them back.
  init_environment();
  set_lens_flares(1, false, false);
  ASSERT_FALSE(get_environment_visible());
  std::string err;
  ASSERT_EQ(reload(dir.file("a.df"), &err), 0);
  EXPECT_EQ(err, "");
  box_settings read = box_settings::now();
  read.expect_equal(set);
  EXPECT_TRUE(get_environment_visible());
  // No reflection image was set, so an empty name must come back rather than a side's file.
  EXPECT_STREQ(get_reflection_image_file(), "");
  unsigned type;
  bool visible, hidden;
  get_lens_flares(&type, &visible, &hidden);
  EXPECT_EQ(type, 4u);
  EXPECT_TRUE(visible);
  EXPECT_TRUE(hidden);
  EXPECT_TRUE(get_lens_flares_visible()) << "the point light came back with its flares";

  // Drawn as before the first save, so the view's depth range takes in the box again.
  ASSERT_FALSE(repaint_screen(false, never_abort_repaint));
  ASSERT_EQ(save(dir.file("b.df")), 0);
  // A second save after drawing must give the same body as the first, so drawing changes nothing
  // the file keeps.
  EXPECT_EQ(body(read_file(dir.file("a.df"))), body(read_file(dir.file("b.df"))));
}

}  // namespace
