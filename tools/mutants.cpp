// Runs the server on random mutations of a rich valid binary and counts how
// each run ends: normally, in a halt, in an internal error, by a signal, or
// past the deadline (a hang). The binary ends by itself with status 0.
//   mutants [-n COUNT] [-s SEED] [-t SECONDS] [-j JOBS] [-k FOLDER] [-q QOB] [-w FILE] [-p calls] [-a]
// -p calls makes the binary a program of calls in every form (scalar and
// array arguments whole, sliced and as their elements, result pairs, a
// procedure calling another, a SUB_WINDOW call) with WRITE and READ; it has
// no loops or branches of its own, which a mutation could make endless.
// -w writes the unmutated binary to FILE and runs nothing; -a prints the
// ending of every mutant, so that two servers' runs can be compared.
// Mutants that end in an internal error, a signal, a hang or another way are
// kept in FOLDER (default: mutants in the working directory) for a rerun.
// The server runs on the display that DISPLAY names (scripts/mutants).
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "runtime/gui3d_table.h"
#include "runtime/opcode_table.h"
#include "tests/support/forms_program.h"
#include "tests/support/runner.h"
#include "tests/support/yarl_writer.h"

namespace {

using namespace yarl;

using opcode::ADD_INTEGER, opcode::GE, opcode::PUSH_ARRAY, opcode::PUSH_LEN, opcode::ASSIGN_ARRAY,
    opcode::WHEN_CHANGED, opcode::PROCEDURE, opcode::PROCEDURE_RETURN;
constexpr uint8_t MARK = opcode::MARK_STACK;
constexpr uint16_t TIMER_PERIOD = 40, TIMER_COUNT = 50;  // predefined, timer n at + n

uint32_t real_bits(float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  return u;
}

// Code in table 3, reached from `from`, that starts timer n with a period
// and ends the program with status 0 on its fifth tick.
void exit_on_timer(YarlProgram& p, Code& from, int n, int period_ms, uint16_t runs) {
  Code& c = p.code();
  Label start = c.label(), after = c.label(), not_yet = c.label();
  from.jump(start);
  c.bind(start);
  c.push(period_ms).assign(GLOBAL, uint16_t(TIMER_PERIOD + n));
  c.op(WHEN_CHANGED).ref(GLOBAL, uint16_t(TIMER_COUNT + n)).target(after);
  c.push_var(GLOBAL, runs).push(1).op(ADD_INTEGER).assign(GLOBAL, runs);
  c.push_var(GLOBAL, runs).push(5).op(GE).u8(K_INTEGER).if_false(not_yet);
  c.exit_program(0);
  c.bind(not_yet).release();
  c.bind(after).release();
}

// A label at (x, y) showing a global of `kind`.
menu_item shown_variable(YarlProgram& p, uint16_t variable, uint8_t kind, int y) {
  menu_item it = placed_item(p, ITEM_LABEL, kind, 0, y);
  it.flags &= ~1u;  // labels have no action
  p.code().push_var(GLOBAL, variable).release();
  return it;
}

// Windows with labels, a button and tab pages; a procedure; a plain and an
// array POINT with attributes; three timers, each of which ends the program,
// so that one mutation cannot keep it from ending.
YarlProgram rich_program() {
  YarlProgram p = YarlProgram::standard();
  uint16_t text = p.add(GLOBAL, make_ident(K_STRING), "text");
  uint16_t turn = p.add(GLOBAL, make_ident(K_ANGLE), "turn");
  uint16_t count = p.add(GLOBAL, make_ident(K_INTEGER), "count");
  uint16_t runs[3];
  for (uint16_t& r : runs) r = p.add(GLOBAL, make_ident(K_INTEGER), "runs");

  // next(n): n + 1.
  ident_info next = make_ident(K_PROCEDURE);
  next.word6 = 2;
  next.count = p.add(PROC_LOCAL, make_ident(K_INTEGER), "n");
  p.add(PROC_LOCAL, make_ident(K_INTEGER), "result");
  next.val.u = p.code().offset();
  p.code().push_var(PROC_LOCAL, 0).push(1).op(ADD_INTEGER).assign(PROC_LOCAL, 1).op(PROCEDURE_RETURN);
  uint16_t next_index = p.add(GLOBAL, next, "next");

  std::vector<menu_item> items = {shown_variable(p, text, K_STRING, 0), shown_variable(p, turn, K_ANGLE, 20),
                                  shown_variable(p, count, K_INTEGER, 40)};
  menu_item go = text_button(p, "Go");
  go.y = 60;
  p.code().push_var(GLOBAL, count).push(0).op(PROCEDURE).ref(GLOBAL, next_index).u8(1).u8(1);
  p.code().ref(GLOBAL, count).u16(1).release();
  items.push_back(go);
  items.push_back(colour_box(p, 90, 60, 30, 20, 0x3366CC));
  Code& init = p.window_initial_code();
  uint32_t main_init = init.offset();
  init.push_string("mutant").assign(GLOBAL, text).push(3600 * 45).assign(GLOBAL, turn);
  init.push(41).push(0).op(PROCEDURE).ref(GLOBAL, next_index).u8(1).u8(1).ref(GLOBAL, count).u16(1);
  exit_on_timer(p, init, 1, 130, runs[1]);
  add_menu_window(p, "main", items, {ref16(GLOBAL, text), ref16(GLOBAL, turn), ref16(GLOBAL, count)}, main_init);
  add_tab_window(p, 300, 0);

  uint16_t space = add_window_with_locals(p, "space",
                                          {{K_REAL, "x"}, {K_REAL, "y"}, {K_REAL, "z"}, {K_ARRAY + K_REAL, "ax"},
                                           {K_ARRAY + K_REAL, "ay"}, {K_ARRAY + K_REAL, "az"}});
  uint32_t space_init = init.offset();
  p.ident(GLOBAL, space).code_offset = space_init;
  for (uint16_t j = 0; j < 3; ++j) init.push_long(real_bits(0.25f * j)).assign(WINDOW_LOCAL, j);
  for (uint16_t j = 3; j < 6; ++j)
    init.push_long(real_bits(0.5f)).push_long(real_bits(-0.5f)).op(ASSIGN_ARRAY).ref(WINDOW_LOCAL, j);
  exit_on_timer(p, init, 2, 170, runs[2]);

  Code& c = p.code();
  Item3D point;
  point.window = space;
  point.edit_vars = {ref16(WINDOW_LOCAL, 0), ref16(WINDOW_LOCAL, 1), ref16(WINDOW_LOCAL, 2)};
  point.flags = ITEM3D_ACTION | ITEM3D_CONFIGURATION | ITEM3D_HIGHLIGHT_BORDER | ITEM3D_COLOR |
                ITEM3D_DISABLE_ACCESS_POINTS | ITEM3D_INCREMENT_LINEAR | ITEM3D_MOTION_SCALE;
  point.code_offset = c.offset();
  for (uint16_t j = 0; j < 3; ++j) c.push_var(WINDOW_LOCAL, j);
  c.push(0).push(1).push(0xFFCC00).push(0).push_long(real_bits(0.1f)).push_long(real_bits(1)).release();
  point.action_offset = c.offset();
  c.push_var(GLOBAL, count).push(1).op(ADD_INTEGER).assign(GLOBAL, count).release();
  add_gui3d_item(p, point);

  Item3D points = point;
  points.value_kind = K_ARRAY + K_REAL;
  points.edit_vars = {ref16(WINDOW_LOCAL, 3), ref16(WINDOW_LOCAL, 4), ref16(WINDOW_LOCAL, 5)};
  points.flags = ITEM3D_ACTION | ITEM3D_COLOR;
  points.code_offset = c.offset();
  for (uint16_t j = 3; j < 6; ++j) c.op(MARK).op(PUSH_ARRAY).ref(WINDOW_LOCAL, j).op(PUSH_LEN);
  c.push(0x00CCFF).push(1).release();
  add_gui3d_item(p, points);

  exit_on_timer(p, p.initial_code(), 0, 100, runs[0]);
  return p;
}

// The generated program of every call form; its body runs from the global
// initial code and starts timer 0, two windows' initial code the others.
YarlProgram calls_program() {
  FormsProgram out;
  YarlProgram& p = out.p;
  uint16_t runs[3];
  for (uint16_t& r : runs) r = p.add(GLOBAL, make_ident(K_INTEGER), "runs");
  p.code().release();
  FormsOptions options;
  options.write_path = options.read_path = "/dev/null";
  options.jumps = false;  // only the timers' code jumps
  FormsWriter w(p, 67);
  w.declare(options);
  w.open_streams(p.initial_code(), options);
  Code& c = p.code();
  p.initial_code().op(op::JUMP).u32(c.offset());
  w.every_call_form(c);
  w.statements(c, 16);
  w.close_streams(c);
  exit_on_timer(p, c, 0, 100, runs[0]);
  w.add_sub_window_call(out);
  for (int n = 1; n <= 2; ++n) {
    Code& init = p.window_initial_code();
    uint32_t at = init.offset();
    exit_on_timer(p, init, n, 100 + 40 * n, runs[n]);
    std::string name = "timer";
    name += std::to_string(n);
    uint16_t window = add_window_with_locals(p, name.c_str(), {});
    p.ident(GLOBAL, window).code_offset = at;
  }
  return p;
}

enum ending { NORMAL, HALT, INTERNAL_ERROR, SIGNAL, HANG, OTHER, N_ENDINGS };
const char* const ENDING_NAMES[N_ENDINGS] = {"normal runs", "halts", "internal errors", "signals", "hangs", "other"};

ending ending_of(const RunResult& r) {
  if (r.timed_out) return HANG;
  if (r.signal != 0 || r.err.find("System error signal caught") != std::string::npos) return SIGNAL;
  if (r.err.find("internal error has occured") != std::string::npos) return INTERNAL_ERROR;
  if (r.exit_code == 1 && r.err.find("qob terminated - ") != std::string::npos) return HALT;
  if (r.exit_code == 0) return NORMAL;
  return OTHER;
}

// One mutation: a byte set to another value, a bit flipped, or a run of 2 to
// 16 bytes overwritten.
std::vector<uint8_t> mutated(const std::vector<uint8_t>& original, std::mt19937& random, std::string& what) {
  std::vector<uint8_t> bytes = original;
  auto below = [&](size_t n) { return size_t(std::uniform_int_distribution<size_t>(0, n - 1)(random)); };
  size_t at = below(bytes.size());
  char text[80];
  switch (below(3)) {
    case 0:
      bytes[at] = uint8_t(bytes[at] + 1 + below(255));
      snprintf(text, sizeof text, "byte %zu: %u to %u", at, original[at], bytes[at]);
      break;
    case 1: {
      size_t bit = below(8);
      bytes[at] ^= uint8_t(1 << bit);
      snprintf(text, sizeof text, "bit %zu of byte %zu", bit, at);
      break;
    }
    default: {
      size_t n = std::min(2 + below(15), bytes.size() - at);
      for (size_t i = 0; i < n; ++i) bytes[at + i] = uint8_t(below(256));
      snprintf(text, sizeof text, "run of %zu bytes at %zu", n, at);
    }
  }
  what = text;
  return bytes;
}


struct Settings {
  int count = 1000;
  unsigned seed = 1;
  double seconds = 10;
  int jobs = 4;
  std::string keep = "mutants";
  std::string qob;
  std::string write_to;
  std::string program = "rich";
  bool every_ending = false;
};

// Runs the server on the binary; the dump file of an internal error or an
// error signal (named after its process id) is removed.
RunResult run(const Settings& s, const std::string& binary) {
  RunOptions options;
  options.program = s.qob;
  options.args = {"-e", "", "-m", "", "-u", binary};
  options.timeout_seconds = s.seconds;
  long pid = 0;
  options.while_running = [&pid](long id) { pid = id; };
  RunResult r = run_program(options);
  if (pid != 0) std::filesystem::remove("/tmp/qobs_dump_" + std::to_string(pid));
  return r;
}

int usage() {
  fprintf(stderr, "usage: mutants [-n COUNT] [-s SEED] [-t SECONDS] [-j JOBS] [-k FOLDER] [-q QOB] [-w FILE]"
                  " [-p calls] [-a]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Settings s;
#ifdef QOB_PROGRAM
  s.qob = QOB_PROGRAM;
#endif
  for (int option; (option = getopt(argc, argv, "n:s:t:j:k:q:w:p:a")) != -1;) {
    switch (option) {
      case 'n': s.count = atoi(optarg); break;
      case 's': s.seed = unsigned(strtoul(optarg, nullptr, 10)); break;
      case 't': s.seconds = atof(optarg); break;
      case 'j': s.jobs = std::max(1, atoi(optarg)); break;
      case 'k': s.keep = optarg; break;
      case 'q': s.qob = optarg; break;
      case 'w': s.write_to = optarg; break;
      case 'p': s.program = optarg; break;
      case 'a': s.every_ending = true; break;
      default: return usage();
    }
  }
  if (optind != argc || s.qob.empty() || (s.program != "rich" && s.program != "calls")) return usage();
  std::vector<uint8_t> original = (s.program == "calls" ? calls_program() : rich_program()).bytes();
  if (!s.write_to.empty()) return write_file(s.write_to, original) ? 0 : 1;
  std::filesystem::create_directories(s.keep);
  TempDir dir;
  std::string path = dir.file("rich.b");
  if (!write_file(path, original)) return 1;
  RunResult plain = run(s, path);
  if (ending_of(plain) != NORMAL) {
    fprintf(stderr, "mutants: the unmutated binary did not end normally (exit %d, signal %d%s):\n%s",
            plain.exit_code, plain.signal, plain.timed_out ? ", timed out" : "", plain.err.c_str());
    return 1;
  }

  std::atomic<int> next{0};
  std::mutex lock;
  int counts[N_ENDINGS] = {};
  auto worker = [&] {
    for (int n; (n = next++) < s.count;) {
      std::mt19937 random(s.seed * 1000003u + unsigned(n));
      std::string what;
      std::vector<uint8_t> bytes = mutated(original, random, what);
      std::string file = dir.file("mutant_" + std::to_string(n) + ".b");
      write_file(file, bytes);
      RunResult r = run(s, file);
      ending e = ending_of(r);
      std::lock_guard<std::mutex> hold(lock);
      ++counts[e];
      if (e != NORMAL && e != HALT) {
        std::string kept = s.keep + "/mutant_" + std::to_string(n) + ".b";
        write_file(kept, bytes);
        // The report's lines 3 and 4: the module and number, or the signal.
        size_t report = r.err.find("3) ");
        std::string line;
        if (report != std::string::npos) line = r.err.substr(report, r.err.find(".\n", report + 40) - report);
        for (char& ch : line)
          if (ch == '\n') ch = ' ';
        printf("%s: %s (%s) exit %d signal %d %s\n", kept.c_str(), ENDING_NAMES[e], what.c_str(), r.exit_code,
               r.signal, line.c_str());
        fflush(stdout);
      } else if (s.every_ending) {
        printf("mutant_%d: %s (%s)\n", n, ENDING_NAMES[e], what.c_str());
      }
      std::filesystem::remove(file);
    }
  };
  std::vector<std::thread> workers;
  for (int j = 0; j < s.jobs; ++j) workers.emplace_back(worker);
  for (std::thread& t : workers) t.join();
  printf("%d mutants of a %zu-byte binary, seed %u, deadline %g s:", s.count, original.size(), s.seed, s.seconds);
  for (int e = 0; e < N_ENDINGS; ++e) printf(" %d %s%s", counts[e], ENDING_NAMES[e], e + 1 < N_ENDINGS ? "," : "\n");
  return counts[INTERNAL_ERROR] + counts[SIGNAL] + counts[HANG] + counts[OTHER] == 0 ? 0 : 1;
}
