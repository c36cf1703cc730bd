// A facet tree of 1,000,000 triangles sent as one UT command through the
// command parser into the segment store, against the parser alone on the
// same integers (skipped as the count and integers of an unknown command)
// and against `cat` of the same bytes through a pipe, alternated in the same
// run: a first store into fresh pages (the goal's), a repeat into the blocks
// the last model left, and the repeat against the first (the kept blocks' gain);
// the heap kept per triangle, mapped blocks included, and the page faults of
// both. Then vector runs through the parser
// into the store, against the parser handing each line to a counter, in
// processor time.
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/checked_mm.h"
#include "bench/paired.h"
#include "bench/stream_bench.h"
#include "bench/vector_stream.h"
#include "link/tek_parser.h"
#include "platform/posix_services.h"
#include "scene/geom_shell.h"
#include "scene/segment_store.h"
#include "scene/store_blocks.h"
#include "tests/support/protocol.h"

using namespace stream_bench;

namespace {

// Processor seconds of each run of the subject and of the parser alone, pair by pair.
std::vector<double> store_cpu, alone_cpu;
// Page faults of each store run: the first touches fresh memory, later ones
// what the store kept.
std::vector<long> store_faults;
// The bytes of the last stored tree's arrays.
uint64_t array_bytes;

long minor_faults() {
  rusage used{};
  getrusage(RUSAGE_SELF, &used);
  return used.ru_minflt;
}

// Seconds to parse `bytes` and store; the heap growth kept by the store in `kept`.
double store_seconds(const std::string& bytes, size_t* kept, unsigned long* triangles) {
  stream = bytes;
  offset = 0;
  init_segment_structure();
  preset_tek_parser(fastest_address_decoder());
  set_tek_input_source(refill);
  struct mallinfo2 before = mallinfo2();
  long faults = minor_faults();
  auto t0 = std::chrono::steady_clock::now();
  double cpu0 = paired::thread_cpu_seconds();
  if (setjmp(done) == 0) process_tektronix_commands();
  double s = seconds_since(t0);
  store_cpu.push_back(paired::thread_cpu_seconds() - cpu0);
  store_faults.push_back(minor_faults() - faults);
  struct mallinfo2 after = mallinfo2();
  // The first run's growth: later ones reuse the blocks the store keeps.
  *kept = std::max(*kept, (after.uordblks + after.hblkhd) - (before.uordblks + before.hblkhd));
  const bsegment* segment = get_segment(1);
  const GEOMShell* tree = segment != nullptr ? segment->facet_tree[0] : nullptr;
  *triangles = tree != nullptr ? tree->get_number_triangles() : 0;
  // Points and normals; the strip runs in point order, so no index list is kept.
  if (tree != nullptr)
    array_bytes = uint64_t(tree->get_number_of_points()) *
                  (sizeof(vector_type) + (tree->get_normals().list != nullptr ? sizeof(packed_normal) : 0));
  cleanup_tek_parser();
  cleanup_ldf();
  return s;
}

long lines_counted;
void count_line(float, float, float) { ++lines_counted; }
void no_marker() {}
void no_colour(int, float, float, float) {}

// Processor seconds of the parser over `bytes`, into the store or, with
// `counted`, into a counter of lines (the segment commands go to the store).
double vector_cpu_seconds(const std::string& bytes, bool counted) {
  stream = bytes;
  offset = 0;
  init_segment_structure();
  preset_tek_parser(fastest_address_decoder());
  set_tek_input_source(refill);
  if (counted)
    set_tek_drawing_services({count_line, count_line, no_marker, no_colour});
  else
    set_tek_drawing_services({move_beam, insert_line, insert_marker, no_colour});
  double cpu0 = paired::thread_cpu_seconds();
  if (setjmp(done) == 0) process_tektronix_commands();
  double s = paired::thread_cpu_seconds() - cpu0;
  cleanup_tek_parser();
  cleanup_ldf();
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  long triangles = argc > 1 ? atol(argv[1]) : 1000000;
  int pairs = argc > 2 ? atoi(argv[2]) : 5;
  long vector_megabytes = argc > 3 ? atol(argv[3]) : 100;
  long n = triangles + 2;
  preset_posix_services();  // the server's heap settings
  InitMallocBalance();
  // One strip zig-zagging along x: point i at (i / 2, i % 2, 0), all normals
  // up, or, `turning`, normals turning about y in five steps, each one sent.
  auto facet_tree = [n](bool turning, long* count) {
    std::string integers = tek::int_param(n);
    *count = 1;
    long last[2] = {0, 0};
    for (long i = 0; i < n; ++i, *count += 3) {
      long p[2] = {(i / 2) * 10, (i % 2) * 10};
      integers += tek::int_param(p[0] - last[0]) + tek::int_param(p[1] - last[1]) + tek::int_param(0);
      last[0] = p[0], last[1] = p[1];
    }
    if (turning) {
      integers += tek::int_param(n) + tek::int_param(-2) + tek::int_param(0) + tek::int_param(8);
      for (long i = 1; i < n; ++i) integers += tek::int_param(i % 5 == 0 ? -4 : 1) + "00";
    } else {
      integers += tek::int_param(n) + tek::int_param(0) + tek::int_param(0) + tek::int_param(1);
      integers += std::string(size_t(n - 1) * 3, '0');
    }
    integers += tek::int_param(0) + tek::int_param(n + 2) + tek::int_param(1) + tek::int_param(n);
    *count += 1 + 3 * n + 4 + n;  // normals, the texture count, the index header and the indices
    for (long i = 0; i < n; ++i) integers += tek::int_param(i);
    return integers;
  };
  long count = 0;
  const std::string integers = facet_tree(false, &count);
  const std::string shell = tek::command("SO") + tek::int_param(1) + tek::command("UT") + integers + tek::command("SC");
  // The parser alone: NE is not a command of this server; its count and integers are skipped.
  const std::string skipped = tek::command("NE") + tek::int_param(count) + integers;
  char path[] = "/tmp/segment_bench_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0 || write(fd, shell.data(), shell.size()) != ssize_t(shell.size())) return 1;
  close(fd);
  double mb = double(shell.size()) / (1 << 20);
  size_t kept = 0;
  unsigned long stored = 0;
  const std::string* alone_bytes = &skipped;
  auto parse_alone = [&] {
    stream = *alone_bytes;
    double cpu0 = paired::thread_cpu_seconds();
    double s = parse_stream();
    alone_cpu.push_back(paired::thread_cpu_seconds() - cpu0);
    cleanup_tek_parser();
    return s;
  };
  const paired::Rate shell_bytes{double(shell.size()), "B"};
  // A first store: the blocks an earlier model left go back to the system
  // first, so the arrays fault in fresh pages as a server's first model does.
  auto first_store = [&] {
    release_kept_store_blocks();
    return store_seconds(shell, &kept, &stored);
  };
  // A repeat: the model stored again into the blocks the last one left.
  auto repeat_store = [&] { return store_seconds(shell, &kept, &stored); };
  paired::Result alone = paired::measure(pairs, first_store, parse_alone, shell_bytes);
  paired::Result alone_cpu_pairs = paired::of_pairs(store_cpu, alone_cpu, shell_bytes);
  store_cpu.clear();
  std::vector<long> first_faults = store_faults;
  paired::Result arena = paired::measure(pairs, repeat_store, first_store, shell_bytes);
  store_cpu.clear();
  cat_cpu.clear();
  store_faults.clear();
  paired::Result piped = paired::measure(
      pairs, repeat_store,
      [&] {
        stream = shell;
        return cat_seconds(path);
      },
      {double(shell.size()), "B", PIPE_FLOOR});
  unlink(path);
  printf("UT facet tree: %lu triangles, %.1f MB of commands, medians of %d pairs\n", stored, mb, pairs);
  paired::report("first store, fresh pages", alone, "parser alone (skipped)", 1.3);
  paired::report("  the same in processor time", alone_cpu_pairs, "parser alone (skipped)", 1.3);
  paired::report("repeat store, kept blocks", arena, "first store, fresh pages");
  paired::report("repeat store, kept blocks", piped, "cat | pipe");
  paired::report_processor_time("parser + store, UT facet tree", paired::median(store_cpu), "cat",
                                paired::median(cat_cpu), mb);
  printf("  parser + store %.1f MB/s, parser alone %.1f MB/s, cat | pipe %.1f MB/s\n", mb / alone.subject,
         mb / alone.anchor, mb / piped.anchor);
  printf("  heap kept %.1f bytes per triangle; arrays %.1f\n", stored > 0 ? double(kept) / double(stored) : 0.0,
         stored > 0 ? double(array_bytes) / double(stored) : 0.0);
  auto median_faults = [](const std::vector<long>& f) { return paired::median({f.begin(), f.end()}); };
  printf("  page faults of a store, medians: first store %.0f, repeat %.0f\n", median_faults(first_faults),
         median_faults(store_faults));
  // The same tree with a normal of its own at every point.
  long turning_count = 0;
  const std::string turning_integers = facet_tree(true, &turning_count);
  const std::string turning =
      tek::command("SO") + tek::int_param(1) + tek::command("UT") + turning_integers + tek::command("SC");
  const std::string turning_skipped = tek::command("NE") + tek::int_param(turning_count) + turning_integers;
  alone_bytes = &turning_skipped;
  size_t turning_kept = 0;  // blocks the first tree left are reused: its arrays are counted instead
  paired::Result turning_alone =
      paired::measure(pairs, [&] { return store_seconds(turning, &turning_kept, &stored); }, parse_alone,
                      {double(turning.size()), "B"});
  printf("UT facet tree, a normal of its own at each point: %.1f MB of commands\n", double(turning.size()) / (1 << 20));
  paired::report("parser + store, UT facet tree, normals turning", turning_alone, "parser alone (skipped)", 1.3);
  printf("  arrays %.1f bytes per triangle\n", stored > 0 ? double(array_bytes) / double(stored) : 0.0);
  const std::string runs = vector_stream_bench::vector_stream(size_t(vector_megabytes) << 20);
  paired::Result vectors = paired::measure(pairs, [&] { return vector_cpu_seconds(runs, false); },
                                           [&] { return vector_cpu_seconds(runs, true); },
                                           {double(runs.size()), "B"});
  printf("Vector runs: %ld MB of 12-bit addresses, processor time, medians of %d pairs\n", vector_megabytes, pairs);
  paired::report("parser + store, vector runs", vectors, "parser, lines counted");
  printf("  parser + store %.1f MB/s, parser alone %.1f MB/s\n", double(vector_megabytes) / vectors.subject,
         double(vector_megabytes) / vectors.anchor);
  return 0;
}
