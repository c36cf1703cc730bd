// Reading resource files, against fgets of the same lines, measured in pairs
// in the same run: a program's start-up file of some 300 lines (geometry of
// its windows, their locals and globals of every kind, read once, with the
// name index built by that read), and a file that names 50,000 global
// INTEGERs, in table order (as files are saved), in reverse and shuffled
// (every name through the name index).
//
// `resource_bench --against OTHER` times this build's reader against the one
// of OTHER, another build of this program: each run is a fresh process of
// either, alternated, and prints the seconds of its reads.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/checked_mm.h"
#include "bench/paired.h"
#include "runtime/read_resources.h"
#include "runtime/read_tables.h"
#include "runtime/user_interface.h"
#include "tests/support/yarl_writer.h"

namespace {

constexpr int STARTUP_WINDOWS = 30;
constexpr uint16_t ALL_ATTRIBUTES = 0x780;  // ORIGIN_X, ORIGIN_Y, SIZE_X, SIZE_Y

ident_info resource_variable(uint8_t kind, uint16_t max_length = 0) {
  ident_info id = yarl::make_ident(kind);
  id.word8 = IDENT_RESOURCE;
  id.word2 = max_length;
  return id;
}

// A program of some 1,600 identifiers as a dialog application has them: 30
// windows, each with every geometry attribute and four locals (two of them
// resources), and globals of every kind, one in eleven a resource. Its file
// sets each resource as save_resources writes it, in table order.
std::string startup_program(yarl::YarlProgram& p) {
  std::string text = "# resources\n";
  const char* digits = "0123456789";
  for (int w = 0; w < STARTUP_WINDOWS; ++w) {
    std::string window = "dialog_" + std::to_string(w);
    ident_info menu = yarl::make_ident(K_MENU);
    ident_info id = yarl::make_ident(K_MENU_WINDOW);
    id.word2 = uint16_t(1 << 12 | ALL_ATTRIBUTES);
    id.word6 = 5;
    id.count = p.add(yarl::WINDOW_LOCAL, menu, "menu");
    p.add(yarl::WINDOW_LOCAL, resource_variable(K_INTEGER), "selected_row");
    p.add(yarl::WINDOW_LOCAL, resource_variable(K_STRING), "filter_text");
    p.add(yarl::WINDOW_LOCAL, yarl::make_ident(K_REAL), "scale");
    p.add(yarl::WINDOW_LOCAL, yarl::make_ident(K_INTEGER), "count");
    p.add(yarl::GLOBAL, id, window);
    const char* attributes[] = {"ORIGIN_X", "ORIGIN_Y", "SIZE_X", "SIZE_Y"};
    for (int a = 0; a < 4; ++a)
      text += window + "." + attributes[a] + ":\t" + std::to_string(a < 2 ? 40 + 17 * w : 300 + 11 * w) + "\n";
    text += window + ".selected_row:\t" + std::to_string(w % 7) + "\n";
    text += window + ".filter_text:\t*.dat" + digits[w % 10] + "\n";
  }
  for (int n = 0; n < 1350; ++n) {
    int kind_pick = n % 6;
    bool resource = n % 11 == 0;
    std::string name = (kind_pick == 0   ? "line_width_"
                        : kind_pick == 1 ? "zoom_factor_"
                        : kind_pick == 2 ? "last_file_name_"
                        : kind_pick == 3 ? "show_grid_"
                        : kind_pick == 4 ? "recent_values_"
                                         : "colour_table_") +
                       std::to_string(n);
    uint8_t kind = kind_pick == 0   ? K_INTEGER
                   : kind_pick == 1 ? K_REAL
                   : kind_pick == 2 ? K_STRING
                   : kind_pick == 3 ? K_BOOLEAN
                   : kind_pick == 4 ? K_ARRAY + K_INTEGER
                                    : K_ARRAY + K_REAL;
    ident_info id = resource ? resource_variable(kind, kind >= K_ARRAY ? 8 : 0) : yarl::make_ident(kind);
    if (!resource && kind >= K_ARRAY) id.word2 = 8;
    p.add(yarl::GLOBAL, id, name);
    if (!resource) continue;
    text += name + ":\t";
    switch (kind_pick) {
      case 0: text += std::to_string(n % 9 + 1); break;
      case 1: text += std::to_string(n % 13) + ".25"; break;
      case 2: text += "/home/user/projects/model_" + std::to_string(n) + ".dat"; break;
      case 3: text += n % 2 ? "1" : "0"; break;
      case 4: text += "1\t2\t3\t" + std::to_string(n); break;
      default: text += "0.5\t0.25\t1.0\t0.0"; break;
    }
    text += "\n";
  }
  return text;
}

// 50,000 global INTEGERs, each set by a line, in the order asked.
std::string many_globals(yarl::YarlProgram& p, int count, const char* order) {
  std::vector<std::string> lines;
  for (int n = 0; n < count; ++n) {
    std::string name = "variable_" + std::to_string(n);
    p.add(yarl::GLOBAL, resource_variable(K_INTEGER), name);
    lines.push_back(name + ":\t" + std::to_string(n * 7919 % 1000003) + "\n");
  }
  if (strcmp(order, "reverse") == 0) std::reverse(lines.begin(), lines.end());
  if (strcmp(order, "shuffled") == 0) std::shuffle(lines.begin(), lines.end(), std::mt19937(12345));
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

struct Bench {
  std::string path;
  long lines = 0;
  ident_info* context = nullptr;

  // Loads the program and writes its file; false on failure.
  bool load(yarl::YarlProgram& p, const std::string& text) {
    std::vector<uint8_t> image = p.bytes();
    decode_tables(image.data(), image.size());
    preset_user_interface("", true, false, nullptr, nullptr, nullptr);
    context = &globals()[1];
    lines = long(std::count(text.begin(), text.end(), '\n'));
    char name[] = "/tmp/resource_bench_XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) return false;
    path = name;
    bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    return written;
  }
  ~Bench() {
    if (!path.empty()) unlink(path.c_str());
  }

  double read() const {
    auto t0 = std::chrono::steady_clock::now();
    bool failed = read_resources(context, path.c_str(), nullptr, false, RESOURCE_VARIABLES | RESOURCE_GEOMETRY);
    double s = paired::seconds_since(t0);
    // Every value differs from the last read's, so each line is assigned.
    for (uint32_t i = N_PREDEFINED; i < tables[T_GLOBALS].length; ++i)
      if (globals()[i].kind == K_INTEGER) globals()[i].val.i = -1;
    return failed ? -1.0 : s;
  }

  double fgets_lines() const {
    auto t0 = std::chrono::steady_clock::now();
    FILE* f = fopen(path.c_str(), "r");
    if (f == nullptr) return -1.0;
    char line[512];
    long n = 0;
    while (fgets(line, sizeof line, f) != nullptr) ++n;
    fclose(f);
    double s = paired::seconds_since(t0);
    return n == lines ? s : -1.0;
  }
};

// The work of one child run: "startup" (the first read of the start-up file),
// or an order of the 50,000-line file (a read after the first); its seconds
// on stdout.
int child(const char* work) {
  yarl::YarlProgram p = yarl::YarlProgram::standard();
  bool startup = strcmp(work, "startup") == 0;
  std::string text = startup ? startup_program(p) : many_globals(p, 50000, work);
  Bench b;
  if (!b.load(p, text)) return 1;
  if (!startup) b.read();  // builds the name index
  double s = b.read();
  printf("%.9f\n", s);
  cleanup_user_interface();
  return s < 0;
}

double run_child(const std::string& program, const char* work) {
  std::string command = program + " --child " + work;
  FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) return -1;
  double s = -1;
  if (fscanf(out, "%lf", &s) != 1) s = -1;
  return pclose(out) == 0 ? s : -1;
}

int against(const char* self, const char* other, int runs) {
  for (const char* work : {"startup", "table", "reverse", "shuffled"}) {
    run_child(self, work), run_child(other, work);  // warm file caches
    paired::Result r = paired::measure(runs, [&] { return run_child(self, work); },
                                       [&] { return run_child(other, work); },
                                       {strcmp(work, "startup") == 0 ? 300.0 : 50000.0, "line"});
    char name[80];
    snprintf(name, sizeof name, "read_resources, %s%s", work, strcmp(work, "startup") == 0 ? " file" : " order");
    paired::report(name, r, "the other build");
    printf("  difference of the medians: %+.1f%%\n", r.anchor > 0 ? (r.subject / r.anchor - 1) * 100 : 0.0);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  InitMallocBalance();
  if (argc > 2 && strcmp(argv[1], "--child") == 0) return child(argv[2]);
  if (argc > 2 && strcmp(argv[1], "--against") == 0) return against(argv[0], argv[2], argc > 3 ? atoi(argv[3]) : 15);

  // The start-up file, read once per process: fresh processes, alternated.
  paired::Result startup = paired::measure(
      15, [&] { return run_child(argv[0], "startup"); },
      [&] {
        yarl::YarlProgram p = yarl::YarlProgram::standard();
        Bench b;
        if (!b.load(p, startup_program(p))) return -1.0;
        double s = b.fgets_lines();
        cleanup_user_interface();
        return s;
      },
      {300, "line"});
  paired::report("read_resources, start-up file, 300 lines", startup, "fgets of its lines");

  for (const char* order : {"table", "reverse", "shuffled"}) {
    yarl::YarlProgram p = yarl::YarlProgram::standard();
    Bench b;
    if (!b.load(p, many_globals(p, 50000, order))) return 1;
    b.read();  // builds the name index; the pairs measure reads after it
    paired::Result r = paired::measure(15, [&] { return b.read(); }, [&] { return b.fgets_lines(); },
                                       {50000, "line"});
    char name[64];
    snprintf(name, sizeof name, "read_resources, 50000 globals, %s order", order);
    paired::report(name, r, "fgets of its lines", 2.0);
    cleanup_user_interface();
  }
  return 0;
}
