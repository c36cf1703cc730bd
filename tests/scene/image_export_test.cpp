// Image export: a segment sent through the command parser, drawn into the
// graphics window and exported offscreen as TIFF and JPEG files in tiles,
// oversampled, in grey; the files checked with libtiff's and libjpeg's
// tools and compared with the window's pixels.
#include <gtest/gtest.h>  // before Xlib, whose None clashes with gtest's

#include "scene/image_export.h"

#include <GL/gl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/checked_mm.h"
#include "link/si.h"
#include "runtime/image_ops.h"
#include "runtime/interpreter.h"
#include "runtime/predefined.h"
#include "runtime/read_tables.h"
#include "scene/display_options.h"
#include "scene/image_io.h"
#include "scene/lens_flares.h"
#include "scene/lights.h"
#include "tests/scene/effects_scene.h"
#include "tests/scene/image_files.h"
#include "tests/scene/scene_stream.h"
#include "tests/support/graphics_environment.h"
#include "tests/support/own_x_server.h"
#include "tests/support/yarl_writer.h"
#include "view/graphics_display.h"
#include "view/graphics_window.h"
#include "view/repaint.h"
#include "view/transforms.h"
#include "view/view_navigation.h"
#include "view/views.h"

namespace {

using namespace scene_stream;
using namespace image_files;

// The graphics start state with the interpreter's stack, for SAVE_IMAGE, on
// an X server of this program's own: an export through a window covers the
// whole screen for a moment, which would spoil other tests' screen reads.
class ImageEnvironment : public GraphicsEnvironment {
 public:
  void SetUp() override {
    ASSERT_FALSE(x_server.name().empty()) << "Xvfb did not start";
    x_server.use();
    GraphicsEnvironment::SetUp();
    preset_const_expr_eval();
  }

 private:
  OwnXServer x_server;
};
testing::Environment* const environment = testing::AddGlobalTestEnvironment(new ImageEnvironment);

constexpr int W = 1280, H = 1024;  // the graphics viewport

// RGB rows bottom to top.
using Rgb = std::vector<uint8_t>;

class ImageExport : public SceneStream {
 protected:
  void SetUp() override {
    start_view_1(W, H);
    SceneStream::SetUp();
    // A red triangle around the origin facing the start-up camera, on blue.
    std::vector<Triple> points = {{-1000000, 0, -1000000}, {1000000, 0, -1000000}, {0, 0, 1000000}};
    ASSERT_EQ(run(cmd("TM") + ints({1, 0, 0}) + cmd("TG") + ints({1, 4, 0, 0, 0, 100}) + so(1) +
                  uc(points, {{255, 0, 0}}, {0, 0, 0}, ONE_STRIP) + sc()),
              "");
  }
  // The window's rows that hold pixels: a system that keeps a screen-sized
  // window's frame on the screen gives it a lower client area than the viewport.
  static int window_rows() {
    Window root;
    int x, y;
    unsigned width, height = 0, border, depth;
    XGetGeometry(graphics_display(), get_graphics_window(), &root, &x, &y, &width, &height, &border, &depth);
    return std::min(int(height), H);
  }
  static Rgb window_pixels() {
    EXPECT_FALSE(repaint_screen(true, never_abort_repaint));
    Rgb p(size_t(W) * H * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, p.data());
    return p;
  }
  int save(const std::vector<std::string>& names, uint8_t kind, bool colour, uint32_t tile_width, uint32_t tile_height,
           uint32_t across, uint32_t down, uint8_t oversampling, bool use_window = false, int background = -1) {
    std::vector<const char*> files;
    for (const std::string& n : names) files.push_back(n.c_str());
    return save_image(graphics_display(), get_graphics_window(), 0, background, kind, files.data(), colour,
                      tile_width, tile_height, across, down, true, 72, 72, oversampling, 0, use_window);
  }
  // Pixels of the file (rows bottom to top, 3 or 1 bytes) against the window's
  // area from (x0, y0): the share of pixels off by more than `tolerance`,
  // among those of the window's rows.
  static double mismatch(const ImageIO& image, const Rgb& window, int x0, int y0, bool colour, int tolerance) {
    size_t off = 0, compared = 0;
    const int rows = window_rows();
    for (uint32_t y = 0; y < image.height && y0 + int(y) < rows; ++y)
      for (uint32_t x = 0; x < image.width; ++x) {
        ++compared;
        const uint8_t* w = &window[(size_t(y0 + int(y)) * W + size_t(x0) + x) * 3];
        const uint8_t* p = &image.pixels[(size_t(y) * image.width + x) * image.bytes_per_pixel];
        if (colour) {
          for (int c = 0; c < 3; ++c)
            if (std::abs(int(p[c]) - w[c]) > tolerance) {
              ++off;
              break;
            }
        } else if (std::abs(int(p[0]) - int(std::lround(0.299 * w[0] + 0.587 * w[1] + 0.114 * w[2]))) > tolerance) {
          ++off;
        }
      }
    EXPECT_GT(compared, 0u);
    return double(off) / double(std::max<size_t>(compared, 1));
  }
  static bool exists(const std::string& path) {
    struct stat s;
    return stat(path.c_str(), &s) == 0;
  }

  ScratchDir dir;
};

TEST_F(ImageExport, TiffOfTheWindowsSizeHoldsTheWindowsPixels) {
  Rgb window = window_pixels();
  std::string path = dir.file("whole.tif");
  EXPECT_EQ(save({path}, IMAGE_TIFF, true, W, H, 1, 1, 1), SAVE_IMAGE_OK);
  std::string info = shell("tiffinfo '" + tool_path(path) + "' 2>&1");
  EXPECT_NE(info.find("Image Width: 1280 Image Length: 1024"), std::string::npos) << info;
  EXPECT_NE(info.find("Samples/Pixel: 3"), std::string::npos) << info;
  EXPECT_NE(shell("tiffdump '" + tool_path(path) + "'").find("ImageWidth (256) SHORT (3) 1<1280>"), std::string::npos);
  ImageIO image(GL_RGB, path.c_str());
  ASSERT_TRUE(image.ok);
  EXPECT_LT(mismatch(image, window, 0, 0, true, 2), 0.001);
  EXPECT_EQ(window_pixels(), window) << "the window draws as before the export";
}

TEST_F(ImageExport, EveryTileIsWrittenWithItsPartOfTheImage) {
  Rgb window = window_pixels();
  std::vector<std::string> names;
  for (int i = 0; i < 6; ++i) names.push_back(dir.file("tile" + std::to_string(i) + ".tif"));
  // Three columns of 426 and two rows of 512: tile (column c, row r from the top) is name r × 3 + c.
  ASSERT_EQ(save(names, IMAGE_TIFF, true, 426, 512, 3, 2, 1), SAVE_IMAGE_OK);
  for (int row = 0; row < 2; ++row)
    for (int column = 0; column < 3; ++column) {
      const std::string& name = names[size_t(row * 3 + column)];
      ASSERT_TRUE(exists(name)) << name;
      ImageIO tile(GL_RGB, name.c_str());
      ASSERT_TRUE(tile.ok) << name;
      EXPECT_EQ(tile.width, 426u);
      EXPECT_EQ(tile.height, 512u);
      // The image is 1278 wide, a little narrower than the window, and scaled by 1278/1280.
      EXPECT_LT(mismatch(tile, window, column * 426, (1 - row) * 512, true, 2), 0.02) << name;
    }
}

TEST_F(ImageExport, OversampledTilesAreFilteredDownToTheTileSize) {
  Rgb window = window_pixels();
  // 2 and 3 times 1280 × 1024 exceed the 2048-pixel drawable: sub-tiles.
  for (uint8_t factor : {1, 2, 3}) {
    std::string path = dir.file("over" + std::to_string(factor) + ".tif");
    ASSERT_EQ(save({path}, IMAGE_TIFF, true, W, H, 1, 1, factor), SAVE_IMAGE_OK) << int(factor);
    ImageIO image(GL_RGB, path.c_str());
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(image.width, uint32_t(W));
    EXPECT_EQ(image.height, uint32_t(H));
    // Filtering softens the triangle's edges only.
    EXPECT_LT(mismatch(image, window, 0, 0, true, 40), 0.005) << int(factor);
  }
}

TEST_F(ImageExport, JpegAndGreyFilesHoldTheScene) {
  Rgb window = window_pixels();
  std::string jpeg = dir.file("scene.jpg"), grey = dir.file("grey.tif"), grey_jpeg = dir.file("grey.jpg");
  ASSERT_EQ(save({jpeg}, 2, true, 640, 512, 1, 1, 2), SAVE_IMAGE_OK);
  ASSERT_EQ(save({grey}, IMAGE_TIFF, false, 640, 512, 1, 1, 1), SAVE_IMAGE_OK);
  ASSERT_EQ(save({grey_jpeg}, 2, false, 640, 512, 1, 1, 1), SAVE_IMAGE_OK);
  Pnm decoded = djpeg(jpeg);
  ASSERT_EQ(decoded.width, 640);
  ASSERT_EQ(decoded.height, 512);
  ASSERT_EQ(decoded.channels, 3);
  // The centre of the triangle and a corner: half the window's coordinates.
  auto at = [&](const Pnm& p, int x, int y) { return &p.pixels[(size_t(511 - y) * 640 + size_t(x)) * p.channels]; };
  EXPECT_GT(at(decoded, 320, 256)[0], 240);
  EXPECT_LT(at(decoded, 320, 256)[2], 15);
  EXPECT_GT(at(decoded, 5, 5)[2], 240);
  EXPECT_NE(shell("tiffinfo '" + tool_path(grey) + "' 2>&1").find("Samples/Pixel: 1"), std::string::npos);
  ImageIO image(GL_LUMINANCE, grey.c_str());
  ASSERT_TRUE(image.ok);
  EXPECT_EQ(image.pixels[256 * 640 + 320], 76) << "red weighs 0.299";
  EXPECT_EQ(image.pixels[5 * 640 + 5], 29) << "blue weighs 0.114";
  // A grey export on a background of its own: white, with the palette's colours black.
  std::string print = dir.file("print.tif");
  ASSERT_EQ(save({print}, IMAGE_TIFF, false, 640, 512, 1, 1, 1, false, 0), SAVE_IMAGE_OK);
  ImageIO printed(GL_LUMINANCE, print.c_str());
  ASSERT_TRUE(printed.ok);
  EXPECT_EQ(printed.pixels[5 * 640 + 5], 255);
  EXPECT_EQ(printed.pixels[256 * 640 + 320], 76) << "the segment's own colour";
  Pnm grey_decoded = djpeg(grey_jpeg);
  ASSERT_EQ(grey_decoded.channels, 1);
  EXPECT_NEAR(at(grey_decoded, 320, 256)[0], 76, 3);
  (void)window;
}

TEST_F(ImageExport, ExportThroughAWindowOverTheGraphicsWindow) {
  Rgb window = window_pixels();
  std::string path = dir.file("window.tif");
  ASSERT_EQ(save({path}, IMAGE_TIFF, true, W, H, 1, 1, 1, true), SAVE_IMAGE_OK);
  ImageIO image(GL_RGB, path.c_str());
  ASSERT_TRUE(image.ok);
  EXPECT_LT(mismatch(image, window, 0, 0, true, 2), 0.001);
}

TEST_F(ImageExport, OutOfRangeParametersAreRefusedBeforeAnythingIsMade) {
  std::string path = dir.file("refused.tif");
  struct Case {
    uint32_t tile_width, tile_height, across, down;
    uint8_t oversampling;
  } cases[] = {{64, 64, 1, 1, 0},     {64, 64, 1, 1, 4},     {0, 64, 1, 1, 1},      {64, 0, 1, 1, 1},
               {64, 64, 0, 1, 1},     {64, 64, 1, 0, 1},     {20000, 64, 1, 1, 1},  {64, 64, 70000, 1, 1},
               {64, 64, 0xFFFFFFFFu, 1, 1}};
  for (const Case& c : cases) {
    std::vector<std::string> names(1, path);
    testing::internal::CaptureStderr();
    EXPECT_EQ(save(names, IMAGE_TIFF, true, c.tile_width, c.tile_height, c.across, c.down, c.oversampling),
              SAVE_IMAGE_BAD_PARAMETER);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("SAVE_IMAGE - "), std::string::npos);
    EXPECT_FALSE(exists(path));
  }
  const float* area = get_vl_system_viewport();
  EXPECT_EQ(area[1], float(W)) << "the viewport is left as it was";
}

TEST_F(ImageExport, AFileThatCannotBeWrittenEndsTheExport) {
  std::vector<std::string> names = {dir.file("first.tif"), dir.file("no/such/dir.tif"), dir.file("third.tif")};
  testing::internal::CaptureStderr();
  EXPECT_EQ(save(names, IMAGE_TIFF, true, 64, 64, 3, 1, 1), SAVE_IMAGE_WRITE_FAILED);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("SAVE_IMAGE - error opening '" + names[1] +
                                                        "' - No such file or directory.\n"),
            std::string::npos);
  EXPECT_TRUE(exists(names[0]));
  EXPECT_FALSE(exists(names[2]));
#ifndef _WIN32
  testing::internal::CaptureStderr();
  EXPECT_EQ(save({"/dev/full"}, 2, true, 256, 256, 1, 1, 1), SAVE_IMAGE_WRITE_FAILED);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("SAVE_IMAGE - error writing image file - No space left on device.\n"),
            std::string::npos);
#endif
}

char* string_value(const std::string& s) {
  char* block = static_cast<char*>(CheckedMalloc(s.size() + 1));
  memcpy(block, s.c_str(), s.size() + 1);
  return block;
}

// A lens flare of light 0 at normalised x = 0.6 on the view's centre line
// (the start-up view spans 4095 units over its 1280 pixels), of type `type`.
class FlaredExport : public ImageExport {
 protected:
  void SetUp() override {
    ImageExport::SetUp();
    for (int i = 0; i < get_number_of_lights(); ++i) set_light_on(GL_LIGHT0 + i, false);
    const float white[4] = {1, 1, 1, 1}, at[4] = {1228.5f, 0, 0, 1};
    set_light_specular_color(GL_LIGHT0, white);
    set_light_position(GL_LIGHT0, at);
    set_light_on(GL_LIGHT0, true);
    set_light_lens_flares(GL_LIGHT0, true);
    get_display_options()->set_display_lens_flares(true);
  }
  void TearDown() override {
    set_lens_flares(1, true, false);
    get_display_options()->set_display_lens_flares(false);
    init_lights();
    ImageExport::TearDown();
  }
  // How far from the light (at 0.8 of the width, mid-height) its glow
  // reaches within 0.45 widths (green, which neither the blue background nor
  // the red triangle has), in widths; the view's frame along the border is
  // not counted.
  static double reach(const ImageIO& image) {
    double farthest = 0, lx = 0.8 * image.width, ly = 0.5 * image.height;
    for (uint32_t y = 4; y + 4 < image.height; ++y)
      for (uint32_t x = 4; x + 4 < image.width; ++x) {
        const uint8_t* p = &image.pixels[(size_t(y) * image.width + x) * image.bytes_per_pixel];
        double d = std::hypot(x - lx, y - ly) / image.width;
        if (p[1] > 60 && d < 0.45) farthest = std::max(farthest, d);
      }
    return farthest;
  }
  // Pixels of `image`, placed at (x0, y0) of a picture of `width` x `height`,
  // that glow even faintly green (which neither the background nor the
  // triangle has); the view's frame along the picture's border is not counted.
  static size_t glowing(const ImageIO& image, uint32_t x0, uint32_t y0, uint32_t width, uint32_t height) {
    size_t count = 0;
    for (uint32_t y = 0; y < image.height; ++y)
      for (uint32_t x = 0; x < image.width; ++x) {
        uint32_t px = x0 + x, py = y0 + y;
        if (px < 4 || py < 4 || px + 4 >= width || py + 4 >= height) continue;
        if (image.pixels[(size_t(y) * image.width + x) * image.bytes_per_pixel + 1] > 8) ++count;
      }
    return count;
  }
  // Pixels of the 2 x 2 tiles `names` (row 0 at the top) that differ from
  // the one tile `whole` by more than 8 in a channel; with `glow`, also the
  // tiles' glowing pixels.
  static size_t stitched_off(const ImageIO& whole, const std::vector<std::string>& names, size_t* glow = nullptr) {
    size_t off = 0;
    for (int row = 0; row < 2; ++row)
      for (int column = 0; column < 2; ++column) {
        ImageIO tile(GL_RGB, names[size_t(row * 2 + column)].c_str());
        EXPECT_TRUE(tile.ok);
        if (!tile.ok) return whole.width * whole.height;
        uint32_t x0 = uint32_t(column) * tile.width, y0 = uint32_t(1 - row) * tile.height;
        if (glow != nullptr) *glow += glowing(tile, x0, y0, whole.width, whole.height);
        for (uint32_t y = 0; y < tile.height; ++y)
          for (uint32_t x = 0; x < tile.width; ++x) {
            const uint8_t* t = &tile.pixels[(size_t(y) * tile.width + x) * tile.bytes_per_pixel];
            size_t wy = size_t(y0) + y, wx = size_t(x0) + x;
            const uint8_t* w = &whole.pixels[(wy * whole.width + wx) * whole.bytes_per_pixel];
            for (int c = 0; c < 3; ++c)
              if (std::abs(int(t[c]) - int(w[c])) > 8) {
                ++off;
                break;
              }
          }
      }
    return off;
  }
};

TEST_F(FlaredExport, TiledAndOversampledTheFlaresLieWhereTheWholeImagePutsThem) {
  set_lens_flares(1, true, false);
  window_pixels();
  std::string one = dir.file("one.tif");
  ASSERT_EQ(save({one}, IMAGE_TIFF, true, 640, 512, 1, 1, 2), SAVE_IMAGE_OK);
  std::vector<std::string> names;
  for (int i = 0; i < 4; ++i) names.push_back(dir.file("quarter" + std::to_string(i) + ".tif"));
  ASSERT_EQ(save(names, IMAGE_TIFF, true, 320, 256, 2, 2, 2), SAVE_IMAGE_OK);
  ImageIO whole(GL_RGB, one.c_str());
  ASSERT_TRUE(whole.ok);
  // The light's glow at x = 0.6 and the disc of type 1 at x = -0.6 (pixels 512 and 128 of 640).
  auto glow = [&](int x, int y) {
    const uint8_t* p = &whole.pixels[(size_t(y) * whole.width + size_t(x)) * whole.bytes_per_pixel];
    return p[0] + p[1];
  };
  EXPECT_GT(glow(512, 256), 200) << "the glow at the light";
  EXPECT_GT(glow(128, 256), 25) << "the disc across the centre";
  size_t off = stitched_off(whole, names);
  EXPECT_LT(double(off) / (640.0 * 512.0), 0.001) << off << " pixels differ between the stitched tiles and the one tile";
}

// A light behind the triangle flares in no tile; one beside it, in every tile
// its flare reaches: the stitched 2 x 2 tiles equal the one tile, oversampled or not.
TEST_F(FlaredExport, ALightBehindASurfaceFlaresInNoTile) {
  set_lens_flares(1, true, false);
  const struct {
    const char* name;
    float at[4];
    bool flares;
  } rows[] = {{"behind the triangle", {200, 0.25f, -200, 1}, false}, {"beside the triangle", {1228.5f, 0, 0, 1}, true}};
  for (const auto& row : rows)
    for (uint8_t oversampling : {1, 2}) {
      set_light_position(GL_LIGHT0, row.at);
      window_pixels();
      std::string one = dir.file("one.tif");
      ASSERT_EQ(save({one}, IMAGE_TIFF, true, 640, 512, 1, 1, oversampling), SAVE_IMAGE_OK);
      std::vector<std::string> names;
      for (int i = 0; i < 4; ++i) names.push_back(dir.file("quarter" + std::to_string(i) + ".tif"));
      ASSERT_EQ(save(names, IMAGE_TIFF, true, 320, 256, 2, 2, oversampling), SAVE_IMAGE_OK);
      ImageIO whole(GL_RGB, one.c_str());
      ASSERT_TRUE(whole.ok);
      size_t in_one = glowing(whole, 0, 0, whole.width, whole.height), in_tiles = 0;
      size_t off = stitched_off(whole, names, &in_tiles);
      std::string where = std::string(row.name) + ", oversampling " + std::to_string(oversampling);
      if (row.flares) {
        EXPECT_GT(in_one, 500u) << where;
        EXPECT_GT(in_tiles, 500u) << where;
      } else {
        EXPECT_EQ(in_one, 0u) << where;
        EXPECT_EQ(in_tiles, 0u) << where;
      }
      EXPECT_LT(double(off) / (640.0 * 512.0), 0.001)
          << where << ": " << off << " pixels differ between the stitched tiles and the one tile";
    }
}

// A mirror floor 1200 below the triangle's centre, seen from the front and
// above, and the flare: four tiles of the window's size show what the window shows.
TEST_F(FlaredExport, AMirrorFloorAndAFlareInTilesMatchTheWindow) {
  set_lens_flares(3, true, true);
  set_vpn(0, 1, -0.5f);
  effects::Box box;
  for (int side = 1; side < 6; ++side) box.surfaces[side] = false;
  box.position[2] = -1200;
  box.size[0] = box.size[1] = box.size[2] = 6000;
  box.lit[0] = true;
  box.reflection[0] = 1;
  box.set();
  Rgb window = window_pixels();
  std::vector<std::string> names;
  for (int i = 0; i < 4; ++i) names.push_back(dir.file("mirror" + std::to_string(i) + ".tif"));
  ASSERT_EQ(save(names, IMAGE_TIFF, true, W / 2, H / 2, 2, 2, 1), SAVE_IMAGE_OK);
  for (int row = 0; row < 2; ++row)
    for (int column = 0; column < 2; ++column) {
      ImageIO tile(GL_RGB, names[size_t(row * 2 + column)].c_str());
      ASSERT_TRUE(tile.ok);
      EXPECT_LT(mismatch(tile, window, column * W / 2, (1 - row) * H / 2, true, 8), 0.002) << "tile " << row << column;
    }
  make_graphics_context_active();
  init_views();  // no box for the next test
}

TEST_F(FlaredExport, OnlyTypes8And9GrowWithTheOffscreenScale) {
  // The viewport's size and twice it: offscreen scales 1 and 2.
  const struct {
    unsigned type;
    double growth;  // of the glow's reach in the picture's widths
  } rows[] = {{5, 1}, {8, 2}, {9, 2}};
  for (const auto& row : rows) {
    set_lens_flares(row.type, true, false);
    window_pixels();
    std::string small = dir.file("small.tif"), large = dir.file("large.tif");
    ASSERT_EQ(save({small}, IMAGE_TIFF, true, W, H, 1, 1, 1), SAVE_IMAGE_OK);
    ASSERT_EQ(save({large}, IMAGE_TIFF, true, 2560, 2048, 1, 1, 1), SAVE_IMAGE_OK);
    ImageIO at_one(GL_RGB, small.c_str()), at_two(GL_RGB, large.c_str());
    ASSERT_TRUE(at_one.ok && at_two.ok);
    double a = reach(at_one), b = reach(at_two);
    ASSERT_GT(a, 0) << "type " << row.type;
    EXPECT_NEAR(b / a, row.growth, row.growth * 0.3) << "type " << row.type << ": " << a << " to " << b;
  }
}

// SAVE_IMAGE through its handler, at 300 dpi without oversampling, compression
// or a window: the names, their count and the twelve values; its result.
int32_t save_with_yarl(const std::vector<std::string>& names, uint8_t kind, bool colour, int32_t tile_width,
                       int32_t tile_height, int32_t across, int32_t down) {
  value* bottom = sp;
  value v{};
  for (const std::string& n : names) {
    v.s = string_value(n);
    push_value(v);
  }
  push_int(int32_t(names.size()));
  auto byte = [](uint8_t b) {
    value x{};
    x.b = b;
    return x;
  };
  push_value(byte(kind));
  push_value(byte(colour));
  for (int32_t i : {tile_width, tile_height, across, down, 300, 300}) push_int(i);
  for (uint8_t b : {1, 1, 0, 0}) push_value(byte(b));  // inches, oversampling, compression, use window
  save_image_op(nullptr, nullptr);
  EXPECT_EQ(sp, bottom + 1);
  return (sp--)->i;
}

TEST_F(ImageExport, YarlOperationWritesOneFilePerTileAndPushesTheResult) {
  std::vector<std::string> names = {dir.file("left.jpg"), dir.file("right.jpg")};
  EXPECT_EQ(save_with_yarl(names, 2, true, 64, 48, 2, 1), 0);
  for (const std::string& n : names) {
    Pnm p = djpeg(n);
    EXPECT_EQ(p.width, 64) << n;
    EXPECT_EQ(p.height, 48) << n;
  }
}

// The grey image's background follows the highlight switch: the view's own
// (blue, weighing 0.114) without highlighting, white with it.
TEST_F(ImageExport, YarlGreyImageIsDrawnOnWhiteWithHighlighting) {
  struct Case {
    uint32_t highlight_mode;
    int corner;
  } cases[] = {{0, 29}, {1, 255}};
  for (const Case& c : cases) {
    if (c.highlight_mode != 0) {
      ASSERT_TRUE(set_display_mode(0, 0, c.highlight_mode, 0));
    }
    std::string path = dir.file("grey" + std::to_string(c.highlight_mode) + ".tif");
    EXPECT_EQ(save_with_yarl({path}, IMAGE_TIFF, false, 640, 512, 1, 1), 0);
    ImageIO image(GL_LUMINANCE, path.c_str());
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(image.pixels[5 * 640 + 5], c.corner) << "highlight mode " << c.highlight_mode;
  }
  ASSERT_TRUE(set_display_mode(0, 0, 0, 0));
  cleanup_highlight_options();
  init_highlight_options();
}

}  // namespace
