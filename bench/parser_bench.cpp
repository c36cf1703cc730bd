// Throughput of the command parser on vector runs, against `cat` of the same
// bytes through a pipe, measured in the same run.
#include <unistd.h>

#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/checked_mm.h"
#include "bench/paired.h"
#include "bench/stream_bench.h"
#include "bench/vector_stream.h"
#include "link/tek_parser.h"
#include "tests/support/protocol.h"

using namespace stream_bench;

namespace {

long lines;
std::vector<double> parser_cpu;

void point(float, float, float) { ++lines; }
void marker() {}
void colour(int, float, float, float) {}

double parse_seconds() {
  offset = 0;
  lines = 0;
  preset_tek_parser(fastest_address_decoder());
  set_tek_input_source(refill);
  set_tek_drawing_services({point, point, marker, colour});
  double cpu = paired::thread_cpu_seconds();
  auto t0 = std::chrono::steady_clock::now();
  if (setjmp(done) == 0) process_tektronix_commands();
  double s = seconds_since(t0);
  parser_cpu.push_back(paired::thread_cpu_seconds() - cpu);
  cleanup_tek_parser();
  return s;
}

}  // namespace

// The parser over `stream` against cat of the same bytes, reported as `name`;
// cpu_goal bounds its processor time as a multiple of cat's.
void measure_stream(const char* name, const char* kind, int pairs, double cpu_goal = 0) {
  char path[] = "/tmp/parser_bench_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0 || write(fd, stream.data(), stream.size()) != ssize_t(stream.size())) exit(1);
  close(fd);
  double mb = double(stream.size()) / (1 << 20);
  parser_cpu.clear();
  cat_cpu.clear();
  paired::Result r = paired::measure(pairs, parse_seconds, [&] { return cat_seconds(path); },
                                     {double(stream.size()), "B", PIPE_FLOOR});
  unlink(path);
  printf("%s: %.0f MB, %ld points, medians of %d pairs\n", kind, mb, lines, pairs);
  paired::report(name, r, "cat | pipe");
  printf("  parser %.1f MB/s, cat | pipe %.1f MB/s\n", mb / r.subject, mb / r.anchor);
  paired::report_processor_time(name, paired::median(parser_cpu), "cat", paired::median(cat_cpu), mb, cpu_goal);
}

int main(int argc, char** argv) {
  size_t megabytes = argc > 1 ? size_t(atol(argv[1])) : 64;
  int pairs = argc > 2 ? atoi(argv[2]) : 5;
  const std::string only = argc > 3 ? argv[3] : "";  // "mode2" or "xy12": that stream alone
  InitMallocBalance();
  // Runs of 100 points in mode 2, small deltas as a drawing sends them.
  stream = tek::set_coor_mode(2, 6);
  std::string run(1, tek::GS);
  for (int i = 0; i < 100; ++i) run += tek::point(2, {(i * 37) % 2001 - 1000, (i * 53) % 801 - 400, i % 64});
  run += tek::US;
  while (stream.size() < megabytes << 20) stream += run;
  if (only != "xy12") measure_stream("parser, vector runs in mode 2", "vector runs", pairs);

  // Runs of 1000 12-bit addresses on a slow curve, as a plotting client sends them.
  stream.clear();
  vector_stream_bench::Addresser a;
  for (double t = 0; stream.size() < megabytes << 20;) {
    stream += tek::GS;
    for (int i = 0; i < 1000; ++i, t += 0.0007)
      a.put(stream, unsigned(2047 + 2000 * std::sin(3 * t)), unsigned(2047 + 2000 * std::cos(5 * t)));
    stream += tek::US;
  }
  if (only != "mode2") measure_stream("parser, runs of 12-bit addresses", "12-bit address runs", pairs, 5);
  return 0;
}
