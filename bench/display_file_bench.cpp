// The display file of lit facet trees (1,000,000 triangles by default): its
// read into a cleared scene against the upload of the same scene through the
// command parser into the store, its write, and `cat` of the file, in one
// run, and against fread and fwrite of its bytes (its write also against the
// same bytes written durably, and into an open stream); then PostScript of a
// 100,000-triangle scene beside one repaint of it and fwrite of its text.
// Arguments: triangles, pairs, and "once" for one save and one read alone.
#include <GL/gl.h>
#include <unistd.h>

#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/graphics_start.h"
#include "bench/paired.h"
#include "bench/stream_bench.h"
#include "link/tek_parser.h"
#include "runtime/predefined.h"
#include "runtime/read_tables.h"
#include "scene/display_file.h"
#include "scene/postscript_export.h"
#include "scene/segment_store.h"
#include "tests/support/yarl_writer.h"
#include "view/graphics_display.h"
#include "view/graphics_window.h"
#include "view/repaint.h"
#include "view/transforms.h"
#include "view/views.h"

using namespace stream_bench;

namespace {

constexpr int SEGMENTS = 10;

double upload() {
  clear_df_scene();
  double s = parse_stream();
  cleanup_tek_parser();
  return s;
}

double save(const std::string& path) {
  auto t0 = std::chrono::steady_clock::now();
  write_df out(fastest_df_write_paths());
  if (out.open(path.c_str(), 0) || save_df(&out, true) != 0) return -1;
  return seconds_since(t0);
}

// The writing alone: save_df into an open stream, closed without a sync.
double save_to_stream(const std::string& path) {
  auto t0 = std::chrono::steady_clock::now();
  FILE* f = fopen(path.c_str(), "wb");
  write_df out(fastest_df_write_paths());
  if (out.set_stream(f, 0) || save_df(&out, true) != 0 || out.close()) return -1;
  return seconds_since(t0);
}

double read(const std::string& path) {
  clear_df_scene();
  int32_t stamp, options;
  auto t0 = std::chrono::steady_clock::now();
  int result = read_df(path.c_str(), &stamp, &options);
  if (open_segment_number() != 0) close_segment();
  return result == 0 ? seconds_since(t0) : -1;
}

std::string read_whole(const std::string& path) {
  std::string text;
  if (FILE* f = fopen(path.c_str(), "rb")) {
    char block[1 << 16];
    for (size_t n; (n = fread(block, 1, sizeof block, f)) > 0;) text.append(block, n);
    fclose(f);
  }
  return text;
}

// Seconds to write the bytes to a new file through stdio, as one call.
double fwrite_seconds(const std::string& path, const std::string& bytes) {
  auto t0 = std::chrono::steady_clock::now();
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return -1;
  bool written = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && written ? seconds_since(t0) : -1;
}

// The same written durably, as an atomic save must: to a temporary file,
// flushed, synced and closed, then renamed over the target.
double durable_fwrite_seconds(const std::string& path, const std::string& bytes) {
  auto t0 = std::chrono::steady_clock::now();
  std::string temporary = path + ".new";
  FILE* f = fopen(temporary.c_str(), "wb");
  if (f == nullptr) return -1;
  bool written = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && fflush(f) == 0 && fsync(fileno(f)) == 0;
  if (fclose(f) != 0 || !written || rename(temporary.c_str(), path.c_str()) != 0) return -1;
  return seconds_since(t0);
}

// Seconds to read a file's bytes through stdio.
double fread_seconds(const std::string& path) {
  auto t0 = std::chrono::steady_clock::now();
  return read_whole(path).empty() ? -1 : seconds_since(t0);
}

void draw_views() { repaint_views(false, never_abort_repaint); }

}  // namespace

int main(int argc, char** argv) {
  long triangles = argc > 1 ? atol(argv[1]) : 1000000;
  int pairs = argc > 2 ? atoi(argv[2]) : 3;
  // "once": one save and one read alone, for an instruction profile of each.
  bool once = argc > 3 && std::string(argv[3]) == "once";
  start_graphics_window();
  char path[] = "/tmp/display_file_bench_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return 1;
  close(fd);

  build_stream(triangles, SEGMENTS);
  double stream_mb = double(stream.size()) / (1 << 20);
  upload();
  if (save(path) < 0) return 1;
  if (once) {
    double r = read(path);
    unlink(path);
    return r < 0 ? 1 : 0;
  }
  const paired::Rate stream_bytes{double(stream.size()), "B"};
  paired::Result reading = paired::measure(
      pairs, [&] { return read(path); },
      [&] {
        double s = upload();
        return save(path) < 0 ? -1 : s;
      },
      stream_bytes);
  upload();
  std::string file = read_whole(path);
  const paired::Rate file_bytes{double(file.size()), "B"};
  paired::Result writing = paired::measure(pairs, [&] { return save(path); }, [&] { return read(path); }, file_bytes);
  stream = file;
  paired::Result catting = paired::measure(
      pairs, [&] { return read(path); }, [&] { return cat_seconds(path); }, {double(file.size()), "B", PIPE_FLOOR});
  printf("Display file: %ld triangles, %.1f MB of file, %.1f MB of commands, medians of %d pairs\n", triangles,
         double(file.size()) / (1 << 20), stream_mb, pairs);
  std::string copy_path = std::string(path) + ".copy";
  paired::Result freading = paired::measure(pairs, [&] { return read(path); }, [&] { return fread_seconds(path); },
                                            file_bytes);
  paired::Result fwriting = paired::measure(
      pairs, [&] { return save(path); }, [&] { return fwrite_seconds(copy_path, file); }, file_bytes);
  paired::Result durable_writing = paired::measure(
      pairs, [&] { return save(path); }, [&] { return durable_fwrite_seconds(copy_path, file); }, file_bytes);
  paired::Result stream_writing = paired::measure(
      pairs, [&] { return save_to_stream(path); }, [&] { return fwrite_seconds(copy_path, file); }, file_bytes);
  unlink(copy_path.c_str());
  paired::report("read_df", reading, "upload (parser + store)", 1.0);
  paired::report("read_df", freading, "fread of its bytes", 4.0);
  paired::report("save_df", writing, "read_df", 1.0);
  paired::report("save_df", fwriting, "fwrite of its bytes", 2.0);
  paired::report("save_df", durable_writing, "fwrite+fsync+rename", 2.0);
  paired::report("save_df into an open stream", stream_writing, "fwrite of its bytes", 2.0);
  paired::report("read_df", catting, "cat | pipe");

  // PostScript of a smaller scene beside one repaint of it.
  build_stream(100000, SEGMENTS);
  upload();
  std::string ps = std::string(path) + ".ps";
  const float area[4] = {0, 0, 1280, 1024};
  auto export_postscript = [&] {
    auto t0 = std::chrono::steady_clock::now();
    int r = save_postscript(area, draw_views, graphics_display(), get_graphics_window(), 0, ps.c_str(), true, false,
                            false, 1280, 1024, 2);
    return r == 0 ? seconds_since(t0) : -1;
  };
  paired::Result postscript = paired::measure(
      pairs, export_postscript,
      [&] {
        auto t0 = std::chrono::steady_clock::now();
        repaint_screen(false, never_abort_repaint);
        glFinish();
        return seconds_since(t0);
      },
      {1, "repaint"});
  paired::report("PostScript, 100000 triangles", postscript, "one repaint", 2.0);
  std::string ps_text = read_whole(ps);
  std::string copy = ps + ".copy";
  paired::Result ps_writing = paired::measure(
      pairs, export_postscript, [&] { return fwrite_seconds(copy, ps_text); }, {double(ps_text.size()), "B"});
  paired::report("PostScript, 100000 triangles", ps_writing, "fwrite of its bytes", 5.0);
  // The writer alone, from one feedback buffer of the scene: the export less GL's feedback pass.
  std::vector<float> feedback(size_t(1) << 25);
  make_graphics_context_active();
  glFeedbackBuffer(GLsizei(feedback.size()), GL_3D_COLOR, feedback.data());
  glRenderMode(GL_FEEDBACK);
  draw_views();
  int count = glRenderMode(GL_RENDER);
  paired::Result ps_text_only = paired::measure(
      pairs,
      [&] {
        auto t0 = std::chrono::steady_clock::now();
        FILE* f = fopen(ps.c_str(), "wb");
        if (f == nullptr || count <= 0) return -1.0;
        write_sorted_feedback(f, count, feedback.data(), false, 1);
        return fclose(f) == 0 ? seconds_since(t0) : -1.0;
      },
      [&] { return fwrite_seconds(copy, ps_text); }, {double(ps_text.size()), "B"});
  paired::report("  its writer alone, from the feedback", ps_text_only, "fwrite of the export's bytes");
  unlink(copy.c_str());
  unlink(ps.c_str());
  unlink(path);
  return 0;
}
