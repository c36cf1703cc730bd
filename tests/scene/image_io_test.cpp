// Image files: TIFF and JPEG files made by ImageMagick read into memory, files
// written scanline by scanline checked with libtiff's and libjpeg's tools, and
// damaged files that must give the failure image.
#include "platform/posix_services.h"
#include "scene/image_io.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#ifndef _WIN32
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "tests/scene/image_files.h"
#include "tests/support/dump_files.h"

namespace {

using namespace image_files;

// An expected or read pixel; only r lacks a default, so a grey value built as {p[0]} leaves g, b
// and a at -1 and expect_near skips them.
struct Rgba {
  int r, g = -1, b = -1, a = -1;  // -1: not checked (grey has r only)
};

// Each test gets its own scratch directory `dir`; the helpers make pictures there with
// ImageMagick's convert and read pixels with rows counted from the bottom.
class ImageFiles : public testing::Test {
 protected:
  // An 8 × 6 image, its top three rows `top` and the bottom three `bottom`.
  std::string convert(const std::string& name, const char* top, const char* bottom, const std::string& options) {
    // Two solid 8 × 3 blocks stacked by -append make the 8 × 6 picture; the options go just before
    // the output path so they shape the file written.
    std::string path = dir.file(name);
    int status = -1;
    shell("convert -size 8x3 xc:'" + std::string(top) + "' -size 8x3 xc:'" + bottom + "' -append " + options + " '" +
            tool_path(path) + "'",
        &status);
    // Checked with EXPECT rather than ASSERT, so the path is still returned and a failed tool
    // shows up again in the reader's checks.
    EXPECT_EQ(status, 0) << name;
    return path;
  }
  // A 64 × 64 noise image: enough coded data that cutting it loses scanlines.
  std::string noise(const std::string& name) {
    std::string path = dir.file(name);
    int status = -1;
    // Random noise codes to many bytes, so the damaged-file test can assert more than 2000 bytes
    // and still cut scanlines by halving it.
    shell("convert -size 64x64 xc: +noise Random -depth 8 '" + tool_path(path) + "'", &status);
    EXPECT_EQ(status, 0) << name;
    return path;
  }
  // The index is (row_from_bottom × width + x) × bytes_per_pixel; in an 8-wide RGBA image, (4, 5)
  // is (5 × 8 + 4) × 4 = 176. One-byte pixels fill r only.
  static Rgba pixel(const ImageIO& image, uint32_t x, uint32_t row_from_bottom) {
    const uint8_t* p = &image.pixels[(size_t(row_from_bottom) * image.width + x) * image.bytes_per_pixel];
    if (image.bytes_per_pixel == 1) return {p[0]};
    return {p[0], p[1], p[2], p[3]};
  }
  // r is always compared; g, b and a only when the wanted value is not negative.
  static void expect_near(Rgba got, Rgba want, int tolerance, const std::string& where) {
    EXPECT_NEAR(got.r, want.r, tolerance) << where;
    if (want.g >= 0) {
      EXPECT_NEAR(got.g, want.g, tolerance) << where;
    }
    if (want.b >= 0) {
      EXPECT_NEAR(got.b, want.b, tolerance) << where;
    }
    if (want.a >= 0) {
      EXPECT_NEAR(got.a, want.a, tolerance) << where;
    }
  }
  // The failure image is a fixed 32 × 32 pattern: corners and centre black, (1, 0), (16, 0) and
  // (5, 20) white, alpha 255 when there are four bytes per pixel.
  static void expect_failure_image(const ImageIO& image, const std::string& name) {
    EXPECT_FALSE(image.ok) << name;
    // ASSERT rather than EXPECT here, so a wrong size stops the test before pixel() indexes past
    // the buffer.
    ASSERT_EQ(image.width, 32u) << name;
    ASSERT_EQ(image.height, 32u) << name;
    ASSERT_EQ(image.pixels.size(), 32u * 32 * image.bytes_per_pixel) << name;
    int black = 0, white = 255;
    for (auto [x, y, v] : {std::array{0, 0, black}, {31, 31, black}, {31, 0, black}, {0, 31, black},
                           {16, 16, black}, {1, 0, white}, {16, 0, white}, {5, 20, white}}) {
      Rgba p = pixel(image, uint32_t(x), uint32_t(y));
      EXPECT_EQ(p.r, v) << name << " at " << x << ", " << y;
      if (image.bytes_per_pixel == 4) {
        EXPECT_EQ(p.a, 255) << name;
      }
    }
  }

  ScratchDir dir;
};

// The top colour is expected at row 5 from the bottom and the bottom colour at row 0. TIFF must
// match exactly; JPEG gets 8 for colour and 4 for grey. Colour read as grey gives the plain mean
// of the channels: (255 + 0 + 0) / 3 = 85 for both red and blue.
TEST_F(ImageFiles, FilesOfImageMagickAreReadBottomRowFirstInTheAskedFormat) {
  struct Case {
    const char* name;
    const char* top;
    const char* bottom;
    const char* options;
    GLenum format;
    Rgba want_top, want_bottom;
    int tolerance;
  } cases[] = {
      {"rgb8.tif", "red", "blue", "-depth 8", GL_RGBA, {255, 0, 0, 255}, {0, 0, 255, 255}, 0},
      {"rgb16.tif", "red", "blue", "", GL_RGB, {255, 0, 0, 255}, {0, 0, 255, 255}, 0},
      {"lzw.tif", "red", "lime", "-depth 8 -compress lzw", GL_RGB, {255, 0, 0, 255}, {0, 255, 0, 255}, 0},
      {"grey.tif", "white", "black", "-depth 8 -type Grayscale", GL_LUMINANCE, {255}, {0}, 0},
      {"grey_as_rgba.tif", "white", "black", "-depth 8 -type Grayscale", GL_RGBA, {255, 255, 255, 255}, {0, 0, 0, 255}, 0},
      {"rgb_as_grey.tif", "red", "blue", "-depth 8", GL_LUMINANCE, {85}, {85}, 0},
      // libtiff hands unassociated alpha back premultiplied: only alpha and the zero channels are fixed.
      {"rgba.tif", "rgba(255,0,0,0.5)", "blue", "-depth 8 -type TrueColorAlpha", GL_RGBA, {-1, 0, 0, 128}, {0, 0, 255, 255}, 1},
      {"rgba_as_rgb.tif", "rgba(255,0,0,0.5)", "blue", "-depth 8 -type TrueColorAlpha", GL_RGB, {-1, 0, 0, 255}, {0, 0, 255, 255}, 1},
      {"rgb.jpg", "red", "blue", "-quality 95", GL_RGBA, {255, 0, 0, 255}, {0, 0, 255, 255}, 8},
      {"grey.jpg", "white", "black", "-type Grayscale -quality 95", GL_LUMINANCE, {255}, {0}, 4},
      {"grey_as_rgb.jpg", "white", "black", "-type Grayscale -quality 95", GL_RGB, {255, 255, 255, 255}, {0, 0, 0, 255}, 4},
      {"rgb_as_grey.jpg", "red", "blue", "-quality 95", GL_LUMINANCE, {85}, {85}, 8},
  };
  for (const Case& c : cases) {
    std::string path = convert(c.name, c.top, c.bottom, c.options);
    ImageIO image(c.format, path.c_str());
    ASSERT_TRUE(image.ok) << c.name;
    EXPECT_EQ(image.width, 8u) << c.name;
    EXPECT_EQ(image.height, 6u) << c.name;
    // GL_RGB still yields four bytes per pixel, with alpha 255, as the rgba_as_rgb case expects.
    EXPECT_EQ(image.bytes_per_pixel, c.format == GL_LUMINANCE ? 1u : 4u) << c.name;
    ASSERT_EQ(image.pixels.size(), 8u * 6 * image.bytes_per_pixel) << c.name;
    Rgba top = c.want_top, bottom = c.want_bottom;
    // expect_near always compares r, so a -1 left here would fail; taking the read value makes the
    // premultiplied red pass while g, b and a are still checked.
    if (top.r < 0) top.r = pixel(image, 4, 5).r;  // not fixed by the case
    expect_near(pixel(image, 4, 5), top, c.tolerance, std::string(c.name) + " top");
    expect_near(pixel(image, 4, 0), bottom, c.tolerance, std::string(c.name) + " bottom");
  }
}

TEST_F(ImageFiles, DamagedOrForeignFilesGiveTheFailureImage) {
  std::vector<uint8_t> tiff = read_bytes(convert("whole.tif", "red", "blue", "-depth 8"));
  std::vector<uint8_t> jpeg = read_bytes(noise("whole.jpg"));
  // A cut to half must fall inside the coded scanlines and not in the headers.
  ASSERT_GT(jpeg.size(), 2000u);
  write_bytes(dir.file("half.tif"), std::vector<uint8_t>(tiff.begin(), tiff.begin() + long(tiff.size() / 2)));
  write_bytes(dir.file("half.jpg"), std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + long(jpeg.size() / 2)));
  write_bytes(dir.file("empty"), {});
  std::vector<uint8_t> garbage(4096);
  uint32_t seed = 12345;
  // A linear congruential sequence whose top byte is kept: the same 4096 bytes on every run.
  for (uint8_t& b : garbage) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
  write_bytes(dir.file("garbage"), garbage);
  // A JPEG start marker followed by garbage reaches libjpeg's fatal error exit.
  std::vector<uint8_t> bad_jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10};
  bad_jpeg.insert(bad_jpeg.end(), garbage.begin(), garbage.end());
  write_bytes(dir.file("bad_stream.jpg"), bad_jpeg);
  // Sizes past the limit in the header: refused before any buffer is sized.
  std::vector<uint8_t> huge_jpeg = jpeg;
  // Finds the baseline frame header FF C0. After the marker come two length bytes and one
  // precision byte, then height and width, each big-endian; 0xEA60 is 60000.
  for (size_t i = 2; i + 9 < huge_jpeg.size(); ++i)
    if (huge_jpeg[i] == 0xFF && huge_jpeg[i + 1] == 0xC0) {
      huge_jpeg[i + 5] = huge_jpeg[i + 7] = 0xEA, huge_jpeg[i + 6] = huge_jpeg[i + 8] = 0x60;  // 60000 × 60000
      break;
    }
  write_bytes(dir.file("huge.jpg"), huge_jpeg);
  std::string huge_tiff = convert("huge.tif", "red", "blue", "-depth 8");
  int status = -1;
  // TIFF tags 256 and 257 are the image width and length; only the header changes, so the strips
  // still hold 8 × 6 pixels.
  shell("tiffset -s 256 60000 '" + tool_path(huge_tiff) + "' && tiffset -s 257 60000 '" + tool_path(huge_tiff) + "'", &status);
  ASSERT_EQ(status, 0);
  std::string cmyk = dir.file("cmyk.jpg");
  // A four-channel CMYK JPEG is expected to be refused like the damaged ones.
  shell("convert -size 8x6 xc:red -colorspace CMYK '" + tool_path(cmyk) + "'", &status);
  ASSERT_EQ(status, 0);

  // "missing" is never created. Every file is read in every format the reader accepts.
  for (const char* name : {"missing", "empty", "garbage", "half.tif", "half.jpg", "bad_stream.jpg", "huge.jpg",
                           "huge.tif", "cmyk.jpg"})
    for (GLenum format : {GL_RGBA, GL_RGB, GL_LUMINANCE}) {
      // EDOM is set beforehand, so any errno the reader leaves behind shows up as a change.
      errno = EDOM;
      ImageIO image(format, dir.file(name).c_str());
      EXPECT_EQ(errno, EDOM) << name << ": reading leaves errno as it was";
      // Even on failure the pixel size follows the asked format.
      EXPECT_EQ(image.bytes_per_pixel, format == GL_LUMINANCE ? 1u : 4u);
      expect_failure_image(image, name);
    }
  // The header-only reader also refuses the oversized header.
  ImageIO header_only(dir.file("huge.jpg").c_str());
  EXPECT_FALSE(header_only.ok);
}

// The single-argument reader fills width and height and leaves pixels empty; with no options
// convert writes its default depth.
TEST_F(ImageFiles, OnlyTheSizeIsReadFromTheHeader) {
  std::string tiff = convert("size.tif", "red", "blue", "");
  std::string jpeg = convert("size.jpg", "red", "blue", "");
  for (const std::string& path : {tiff, jpeg}) {
    ImageIO image(path.c_str());
    EXPECT_TRUE(image.ok) << path;
    EXPECT_EQ(image.width, 8u);
    EXPECT_EQ(image.height, 6u);
    EXPECT_TRUE(image.pixels.empty());
  }
  EXPECT_FALSE(ImageIO(dir.file("missing").c_str()).ok);
}

TEST_F(ImageFiles, FailureImageStandsAloneAndOtherFormatsAreAnInternalError) {
  expect_failure_image(ImageIO(GL_RGBA), "RGBA");
  expect_failure_image(ImageIO(GL_LUMINANCE), "grey");
  // GL_ALPHA is not an accepted format: the process must exit with code 1, printing "internal
  // error".
  EXPECT_EXIT(ImageIO(GL_ALPHA, dir.file("x").c_str()), testing::ExitedWithCode(1), removing_dump("internal error"));
}

// A 5 × 4 test pattern, rows top first: every pixel different.
std::vector<uint8_t> pattern(unsigned channels) {
  // Byte i is i × 7 + 3 modulo 256; 7 is odd, so at most 60 bytes are all distinct and a swapped
  // row or channel shows.
  std::vector<uint8_t> p(5 * 4 * channels);
  for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t(i * 7 + 3);
  return p;
}

// Compression 0 writes no compression and any other value LZW; inches picks pixels/inch over
// pixels/cm; 72 and 96 are the x and y resolutions.
TEST_F(ImageFiles, TiffIsWrittenWithTheAskedTagsAndReadsBackExactly) {
  struct Case {
    bool colour;
    uint8_t compression;
    bool inches;
    const char* scheme;
    const char* photometric;
    const char* unit;
  } cases[] = {{true, 0, true, "None", "RGB color", "pixels/inch"},
               {true, 1, false, "LZW", "RGB color", "pixels/cm"},
               {false, 9, true, "LZW", "min-is-black", "pixels/inch"},
               {false, 0, false, "None", "min-is-black", "pixels/cm"}};
  for (const Case& c : cases) {
    std::string path = dir.file("out.tif");
    unsigned channels = c.colour ? 3 : 1;
    std::vector<uint8_t> bytes = pattern(channels);
    {
      // The writer lives in its own block so its destructor has run before tiffinfo and the reader
      // open the file.
      ImageIO out(IMAGE_TIFF, c.colour ? GL_RGB : GL_LUMINANCE, 5, 4, c.compression, path.c_str(), c.inches, 72, 96);
      ASSERT_TRUE(out.ok);
      // write_scanline and finish_write return false on success.
      for (uint32_t row = 0; row < 4; ++row) EXPECT_FALSE(out.write_scanline(row, &bytes[row * 5 * channels]));
      EXPECT_FALSE(out.finish_write());
    }
    // tiffinfo output is matched by substrings; the whole text is printed on a mismatch.
    std::string info = shell("tiffinfo '" + tool_path(path) + "' 2>&1");
    std::string where = info;
    EXPECT_NE(info.find("Image Width: 5 Image Length: 4"), std::string::npos) << where;
    EXPECT_NE(info.find(std::string("Compression Scheme: ") + c.scheme), std::string::npos) << where;
    EXPECT_NE(info.find(std::string("Photometric Interpretation: ") + c.photometric), std::string::npos) << where;
    EXPECT_NE(info.find(std::string("Resolution: 72, 96 ") + c.unit), std::string::npos) << where;
    EXPECT_NE(info.find("Samples/Pixel: " + std::to_string(channels)), std::string::npos) << where;
    EXPECT_NE(info.find("Bits/Sample: 8"), std::string::npos) << where;
    ImageIO back(c.colour ? GL_RGB : GL_LUMINANCE, path.c_str());
    ASSERT_TRUE(back.ok);
    for (uint32_t row = 0; row < 4; ++row)
      for (uint32_t x = 0; x < 5; ++x) {
        // Row 0 as written is the top of the file, so the bottom-first reader holds it at 3 - row.
        Rgba p = pixel(back, x, 3 - row);
        const uint8_t* want = &bytes[(row * 5 + x) * channels];
        EXPECT_EQ(p.r, want[0]);
        if (c.colour) {
          EXPECT_EQ(p.b, want[2]);
        }
      }
  }
}

// Compression c gives quality 100 - c: 0, 25 and 60 become 100, 75 and 40.
TEST_F(ImageFiles, JpegQualityIsOneHundredLessTheCompressionWithTheDensityGiven) {
  struct Case {
    uint8_t compression;
    bool colour;
    bool inches;
    int quality;
  } cases[] = {{0, true, true, 100}, {25, true, false, 75}, {60, false, true, 40}};
  for (const Case& c : cases) {
    std::string path = dir.file("out.jpg");
    unsigned channels = c.colour ? 3 : 1;
    std::vector<uint8_t> bytes(64 * 48 * channels);
    // Every channel of column x gets 4x, so the ramp runs 0 to 252 across the 64 columns; column
    // 10 is 40.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t((i / channels % 64) * 4);  // a ramp across
    {
      // Kind 2 writes JPEG, as the JFIF header check below shows.
      ImageIO out(2, c.colour ? GL_RGB : GL_LUMINANCE, 64, 48, c.compression, path.c_str(), c.inches, 300, 150);
      ASSERT_TRUE(out.ok);
      for (uint32_t row = 0; row < 48; ++row) EXPECT_FALSE(out.write_scanline(row, &bytes[row * 64 * channels]));
      EXPECT_FALSE(out.finish_write());
    }
    // identify's %Q reports the quality estimated from the quantisation tables.
    EXPECT_EQ(shell("identify -format %Q '" + tool_path(path) + "'"), std::to_string(c.quality));
    std::vector<uint8_t> file = read_bytes(path);
    ASSERT_GT(file.size(), 20u);
    // The JFIF APP0 layout: SOI at 0, APP0 marker at 2, length at 4, "JFIF\0" at 6, version at 11,
    // the unit at 13 (1 per inch, 2 per cm), then x density at 14 and y density at 16, big-endian.
    EXPECT_EQ(std::string(file.begin() + 6, file.begin() + 10), "JFIF");
    EXPECT_EQ(file[13], c.inches ? 1 : 2) << "density unit";
    EXPECT_EQ(file[14] << 8 | file[15], 300);
    EXPECT_EQ(file[16] << 8 | file[17], 150);
    Pnm decoded = djpeg(path);
    ASSERT_EQ(decoded.width, 64);
    ASSERT_EQ(decoded.height, 48);
    ASSERT_EQ(decoded.channels, int(channels));
    int worst = 0;
    // djpeg gives rows top first, the same order the rows were written, so bytes compare index by
    // index.
    for (size_t i = 0; i < bytes.size(); ++i) worst = std::max(worst, std::abs(int(decoded.pixels[i]) - bytes[i]));
    EXPECT_LE(worst, c.quality == 100 ? 2 : 24) << "quality " << c.quality;
  }
}

#ifndef _WIN32
// A FIFO with no writer and /dev/zero, which never ends, must both be refused, by the header read
// and by the full read.
TEST_F(ImageFiles, AFifoOrAnEndlessDeviceIsNotRead) {
  std::string fifo = dir.file("fifo.tif");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/zero")}) {
    EXPECT_FALSE(ImageIO(path.c_str()).ok) << path;
    ImageIO image(GL_RGBA, path.c_str());
    EXPECT_FALSE(image.ok) << path;
  }
}

// Counted by the kernel's open events on the file: a check that opens by
// name and a reader that opens by name again may read another file than the
// one checked, if it is replaced in between.
TEST_F(ImageFiles, APictureIsCheckedAndReadThroughOneOpen) {
  std::string tiff = convert("once.tif", "red", "blue", "-depth 8");
  std::string jpeg = convert("once.jpg", "red", "blue", "");
  for (const std::string& path : {tiff, jpeg})
    for (bool header_only : {false, true}) {
      // Non-blocking, so read returns -1 once the queue is drained and the loop below ends.
      int events = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      ASSERT_GE(events, 0);
      // Closes watched too: the kernel merges an event into an unread one just like it.
      ASSERT_GE(inotify_add_watch(events, path.c_str(), IN_OPEN | IN_CLOSE), 0);
      bool ok = header_only ? ImageIO(path.c_str()).ok : ImageIO(GL_RGBA, path.c_str()).ok;
      EXPECT_TRUE(ok) << path;
      int opens = 0;
      alignas(inotify_event) char buffer[4096];
      // Each record is a fixed inotify_event followed by len bytes of name, so the walk steps by
      // both.
      for (ssize_t n; (n = read(events, buffer, sizeof buffer)) > 0;)
        for (char* p = buffer; p < buffer + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
          opens += (reinterpret_cast<inotify_event*>(p)->mask & IN_OPEN) != 0;
      close(events);
      // The check of the file and the reading of its data must share one open.
      EXPECT_EQ(opens, 1) << path << (header_only ? ", its size" : "");
    }
}

TEST_F(ImageFiles, AFailedOrKilledSaveKeepsTheOldImageWhole) {
  std::string path = dir.file("kept.img");
  write_file(path, "old image");
  // Writes rows 0 to n - 1 of a 64-pixel RGB row, every byte 200.
  auto rows = [&](ImageIO& out, uint32_t n) {
    std::vector<uint8_t> row(64 * 3, 200);
    for (uint32_t y = 0; y < n; ++y) out.write_scanline(y, row.data());
  };
  for (uint8_t kind : {IMAGE_TIFF, uint8_t(2)}) {
    {
      ImageIO out(kind, GL_RGB, 64, 64, 0, path.c_str(), true, 72, 72);
      ASSERT_TRUE(out.ok);
      rows(out, 32);
      // Only 32 of 64 rows: finish_write returns true for the unfinished file.
      EXPECT_TRUE(out.finish_write()) << "finished early";
    }
    EXPECT_EQ(read_file(path), "old image") << int(kind);
    // A file size limit makes the writes fail; a kill ends the save halfway.
    for (bool kill : {false, true}) {
      // Each save runs in a child, so the file size limit and the kill touch only that process.
      pid_t pid = fork();
      if (pid == 0) {
        preset_posix_services();  // as the server starts: SIGXFSZ ignored
        rlimit limit;
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 200;  // bytes: less than either image
        // The kill case keeps the limit off so it is the kill, not the limit, that ends the save
        // halfway.
        if (!kill) setrlimit(RLIMIT_FSIZE, &limit);
        ImageIO out(kind, GL_RGB, 64, 64, 0, path.c_str(), true, 72, 72);
        rows(out, kill ? 32 : 64);
        if (kill) raise(SIGKILL);
        // The child exits 1 when finish_write reports the failure caused by the limit.
        _exit(out.finish_write() ? 1 : 0);
      }
      int status = 0;
      waitpid(pid, &status, 0);
      // A killed child ends by a signal; a limited one must exit with 1.
      EXPECT_TRUE(kill ? WIFSIGNALED(status) : WEXITSTATUS(status) == 1) << int(kind);
      EXPECT_EQ(read_file(path), "old image") << int(kind) << (kill ? " killed" : " limited");
    }
  }
  // The next save replaces the image and removes what the killed ones left.
  ImageIO out(IMAGE_TIFF, GL_RGB, 64, 64, 0, path.c_str(), true, 72, 72);
  rows(out, 64);
  EXPECT_FALSE(out.finish_write());
  EXPECT_TRUE(ImageIO(path.c_str()).ok);
  // ls -A counts hidden entries too, so one entry means only kept.img is left.
  EXPECT_EQ(system(("test $(ls -A " + dir.path() + " | wc -l) -eq 1").c_str()), 0) << "no temporary left";
}
#endif

TEST_F(ImageFiles, FailedWritesAreReportedByTheCallThatFailed) {
  // TIFF writes its header at opening: a full device fails there. An error
  // number left from before never describes a failure.
  const struct {
    uint8_t kind;
    uint32_t width;
    std::string path;
    std::string failure;
  } opens[] = {
#ifndef _WIN32
      {IMAGE_TIFF, 8, "/dev/full", strerror(ENOSPC)},
#endif
      {2, 8, dir.file("no/such/dir.jpg"), strerror(ENOENT)},
      {IMAGE_TIFF, 8, dir.file("no/such/dir.tif"), strerror(ENOENT)},
      // Windows' C library refuses a folder as a file with EACCES.
#ifdef _WIN32
      {2, 8, dir.file(""), strerror(EACCES)},
      {IMAGE_TIFF, 8, dir.file(""), strerror(EACCES)},
#else
      {2, 8, dir.file(""), strerror(EISDIR)},
#endif
      {IMAGE_TIFF, 0, dir.file("empty.tif"), "image size out of range"}};
  for (const auto& o : opens) {
    errno = EDOM;
    // Width 0 is refused when opening, with the size message rather than a system error.
    ImageIO out(o.kind, GL_RGB, o.width, 8, 0, o.path.c_str(), true, 72, 72);
    EXPECT_FALSE(out.ok) << o.path;
    EXPECT_EQ(std::string(out.open_failure()), o.failure) << o.path;
  }
#ifndef _WIN32
  // JPEG data goes out in blocks: libjpeg's write error comes back as a failed scanline or finish.
  {
    ImageIO out(2, GL_RGB, 256, 256, 0, "/dev/full", true, 72, 72);
    ASSERT_TRUE(out.ok);
    std::vector<uint8_t> row(256 * 3);
    bool failed = false;
    for (uint32_t y = 0; y < 256 && !failed; ++y) {
      // Rows vary with x and y, so the coded data grows until libjpeg writes to the full device.
      for (size_t i = 0; i < row.size(); ++i) row[i] = uint8_t(i * 31 + y * 17);
      failed = out.write_scanline(y, row.data());
    }
    // The failure can appear as late as finish_write, once the last block is flushed.
    if (!failed) failed = out.finish_write();
    EXPECT_TRUE(failed);
  }
#endif
  // Rows out of order, and a file finished early.
  for (uint8_t kind : {IMAGE_TIFF, uint8_t(2)}) {
    std::string path = dir.file(kind == IMAGE_TIFF ? "order.tif" : "order.jpg");
    ImageIO out(kind, GL_LUMINANCE, 4, 4, 0, path.c_str(), true, 72, 72);
    ASSERT_TRUE(out.ok);
    uint8_t row[4] = {1, 2, 3, 4};
    // Row 1 before row 0 is refused; row 0 then succeeds, and finishing after one of four rows
    // fails.
    EXPECT_TRUE(out.write_scanline(1, row));
    EXPECT_FALSE(out.write_scanline(0, row));
    EXPECT_TRUE(out.finish_write());
  }
}

}  // namespace
