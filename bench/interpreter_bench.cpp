// Time per YARL instruction on a counted loop (its test at the top and at
// the bottom), a string loop, recursive fib and an array update, each run
// alternately with the same work in Lua 5.4 (globals and locals) and in Tcl
// 8.6 (a proc). The outside interpreters time the work inside their own
// script, so their start-up is left out. Each YARL figure is taken in
// process, and through the whole server: the real qob runs the work in its
// initial code and exits, less a run of the same program with no work;
// those runs do five times the iterations, and fib three levels more.
//
//   interpreter_bench [iterations 10000000] [fib argument 27] [only the cases whose name has this]
//
// SHOW_SERVER_STDERR set: the servers' error output is shown (why a run failed).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/paired.h"
#include "runtime/interpreter.h"
#include "runtime/read_tables.h"
#include "runtime/tables.h"
#include "runtime/user_interface.h"
#include "tests/support/runner.h"
#include "tests/support/yarl_writer.h"

using namespace yarl;

namespace {

constexpr uint8_t ADD_INTEGER = 210, SUB_INTEGER = 211, CONCATENATE = 43, EQ = 216, LT = 220, MOD = 12,
                  PROCEDURE = 99, PROCEDURE_RETURN = 41, PUSH_ELEMENT = 63, ASSIGN_ELEMENT = 15, ASSIGN_ARRAY = 9;
constexpr int PAIRS = 7;
constexpr int32_t ARRAY_SIZE = 100;

double cpu_seconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// One piece of work as a program: globals "i", "j", "s", "a", "b", "arr",
// "result"; the work's code at `offset`, which leaves `check` at `expected`.
struct Work {
  YarlProgram program = YarlProgram::standard();
  uint32_t offset = 0;
  uint16_t check = 0;
  int32_t expected = 0;
};

struct Globals {
  uint16_t i, k, s, a, b, arr, result;
};

Globals add_globals(YarlProgram& p) {
  Globals g{};
  g.i = p.add(GLOBAL, make_ident(K_INTEGER), "i");
  g.k = p.add(GLOBAL, make_ident(K_INTEGER), "k");
  g.s = p.add(GLOBAL, make_ident(K_STRING), "s");
  g.a = p.add(GLOBAL, make_ident(K_STRING), "a");
  g.b = p.add(GLOBAL, make_ident(K_STRING), "b");
  ident_info arr = make_ident(K_ARRAY + K_INTEGER);
  arr.word2 = ARRAY_SIZE;
  g.arr = p.add(GLOBAL, arr, "arr");
  g.result = p.add(GLOBAL, make_ident(K_INTEGER), "result");
  Code& init = p.initial_code();
  init.push_string("abcdefgh").assign(GLOBAL, g.a).push_string("ijklmnop").assign(GLOBAL, g.b);
  for (int32_t k = 0; k < ARRAY_SIZE; ++k) init.push(0);
  init.op(ASSIGN_ARRAY).ref(GLOBAL, g.arr);
  return g;
}

// while i < n: i := i + 1            (9 instructions an iteration)
void test_at_top(Code& c, const Globals& g, int32_t n) {
  Label top = c.label(), end = c.label();
  c.push(0).assign(GLOBAL, g.i);
  c.bind(top).push_var(GLOBAL, g.i).push(n).op(LT).u8(K_INTEGER).if_false(end);
  c.push_var(GLOBAL, g.i).constant(1).op(ADD_INTEGER).assign(GLOBAL, g.i).jump(top);
  c.bind(end);
}

// repeat i := i + 1 until not i < n  (9 instructions an iteration)
void test_at_bottom(Code& c, const Globals& g, int32_t n) {
  Label top = c.label(), end = c.label();
  c.push(0).assign(GLOBAL, g.i);
  c.bind(top).push_var(GLOBAL, g.i).constant(1).op(ADD_INTEGER).assign(GLOBAL, g.i);
  c.push_var(GLOBAL, g.i).push(n).op(LT).u8(K_INTEGER).if_false(end).jump(top);
  c.bind(end);
}

// while i < n: s := a + b; i := i + 1  (13 instructions an iteration)
void string_loop(Code& c, const Globals& g, int32_t n) {
  Label top = c.label(), end = c.label();
  c.push(0).assign(GLOBAL, g.i);
  c.bind(top).push_var(GLOBAL, g.i).push(n).op(LT).u8(K_INTEGER).if_false(end);
  c.push_var(GLOBAL, g.a).push_var(GLOBAL, g.b).op(CONCATENATE).assign(GLOBAL, g.s);
  c.push_var(GLOBAL, g.i).constant(1).op(ADD_INTEGER).assign(GLOBAL, g.i).jump(top);
  c.bind(end);
}

// while i < n: k := i mod 100; arr[k] := arr[k] + 1; i := i + 1
void array_loop(Code& c, const Globals& g, int32_t n) {
  Label top = c.label(), end = c.label();
  c.push(0).assign(GLOBAL, g.i);
  c.bind(top).push_var(GLOBAL, g.i).push(n).op(LT).u8(K_INTEGER).if_false(end);
  c.push_var(GLOBAL, g.i).push(ARRAY_SIZE).op(MOD).assign(GLOBAL, g.k);
  c.push_var(GLOBAL, g.k).push_var(GLOBAL, g.k).op(PUSH_ELEMENT).ref(GLOBAL, g.arr);
  c.constant(1).op(ADD_INTEGER).op(ASSIGN_ELEMENT).ref(GLOBAL, g.arr);
  c.push_var(GLOBAL, g.i).constant(1).op(ADD_INTEGER).assign(GLOBAL, g.i).jump(top);
  c.bind(end);
  c.push_var(GLOBAL, g.i).assign(GLOBAL, g.result);
}

// PROCEDURE fib(n): result := n if n < 2, else fib(n - 1) + fib(n - 2).
uint16_t add_fib(YarlProgram& p) {
  ident_info proc = make_ident(K_PROCEDURE);
  proc.word6 = 3;  // n, the result, the second call's result
  proc.count = p.next_index(PROC_LOCAL);
  for (const char* name : {"n", "r", "t"}) p.add(PROC_LOCAL, make_ident(K_INTEGER), name);
  uint16_t fib = p.add(GLOBAL, proc, "fib");
  Code& c = p.code();
  Label recurse = c.label();
  p.ident(GLOBAL, fib).val.u = c.offset();
  c.push_var(PROC_LOCAL, 0).push(2).op(LT).u8(K_INTEGER).if_false(recurse);
  c.push_var(PROC_LOCAL, 0).assign(PROC_LOCAL, 1).op(PROCEDURE_RETURN);
  c.bind(recurse);
  for (uint16_t k : {1, 2}) {  // r := fib(n - 1); t := fib(n - 2)
    c.push_var(PROC_LOCAL, 0).push(k).op(SUB_INTEGER).push(0);
    c.op(PROCEDURE).ref(GLOBAL, fib).u8(1).u8(1).ref(PROC_LOCAL, k).u16(1);
  }
  c.push_var(PROC_LOCAL, 1).push_var(PROC_LOCAL, 2).op(ADD_INTEGER).assign(PROC_LOCAL, 1).op(PROCEDURE_RETURN);
  return fib;
}

int32_t fib_of(int32_t n) { return n < 2 ? n : fib_of(n - 1) + fib_of(n - 2); }

enum Kind { TOP, BOTTOM, STRINGS, FIB, ARRAYS };

// The work of one kind with argument n; its code ends with `ending`.
Work make_work(Kind kind, int32_t n, const std::function<void(Code&)>& ending) {
  Work w;
  Globals g = add_globals(w.program);
  uint16_t fib = kind == FIB ? add_fib(w.program) : 0;
  Code& c = w.program.code();
  w.offset = c.offset();
  w.check = g.i;
  w.expected = n;
  switch (kind) {
    case TOP: test_at_top(c, g, n); break;
    case BOTTOM:
      test_at_bottom(c, g, n);
      w.expected = std::max(n, 1);  // the body runs once before the first test
      break;
    case STRINGS: string_loop(c, g, n); break;
    case ARRAYS: array_loop(c, g, n); w.check = g.result; break;
    case FIB:
      c.push(n).push(0).op(PROCEDURE).ref(GLOBAL, fib).u8(1).u8(1).ref(GLOBAL, g.result).u16(1);
      w.check = g.result;
      w.expected = fib_of(n);
      break;
  }
  ending(c);
  return w;
}

// Processor seconds of the work in process, or -1 when it did not finish right.
double in_process(const Work& w) {
  std::vector<uint8_t> image = w.program.bytes();
  decode_tables(image.data(), image.size());
  preset_user_interface("", false, false, nullptr, nullptr, nullptr);
  double start = cpu_seconds();
  interpret_code(&globals()[1], statement_code(w.offset), false);
  double seconds = cpu_seconds() - start;
  bool right = globals()[w.check].val.i == w.expected;
  cleanup_user_interface();
  return right ? seconds : -1;
}

// Processor seconds of a whole run of qob on the program at `path`; -1 when
// it did not exit with 0.
double server_run(const std::string& path) {
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    if (getenv("SHOW_SERVER_STDERR") == nullptr) dup2(null, 2);
    execl(QOB_PROGRAM, QOB_PROGRAM, "-e", "", "-m", "", "-u", path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid < 0) return -1;
  int status = 0;
  rusage used{};
  wait4(pid, &status, 0, &used);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    if (WIFSIGNALED(status)) fprintf(stderr, "qob ended by signal %d\n", WTERMSIG(status));
    else fprintf(stderr, "qob exited with %d\n", WEXITSTATUS(status));
    return -1;
  }
  return double(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
         double(used.ru_utime.tv_usec + used.ru_stime.tv_usec) * 1e-6;
}

// The programs of a whole-server run: the work in the initial code, then
// exit 0 when it finished right; and the same with no work.
struct ServerPrograms {
  std::string work, empty;
};

ServerPrograms write_server_programs(const TempDir& dir, const char* tag, Kind kind, int32_t n) {
  auto write = [&](int32_t argument, const std::string& name) {
    Work w = make_work(kind, argument, [](Code&) {});
    Code& c = w.program.code();
    Label wrong = c.label();
    c.push_var(GLOBAL, w.check).push(w.expected).op(EQ).u8(K_INTEGER).if_false(wrong);
    c.exit_program(0);
    c.bind(wrong).exit_program(1);
    w.program.initial_code().op(op::JUMP).u32(w.offset);
    std::string path = dir.file(name);
    return w.program.write(path) ? path : std::string();
  };
  return {write(n, std::string(tag) + ".b"), write(0, std::string(tag) + "_empty.b")};
}

// The seconds that a script prints of its own work, or -1.
double outside_seconds(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  double seconds = -1;
  if (fscanf(pipe, "%lf", &seconds) != 1) seconds = -1;
  return pclose(pipe) == 0 ? seconds : -1;
}

std::string lua(const std::string& setup, const std::string& body) {
  return "lua5.4 -e '" + setup + " local t = os.clock() " + body + " print(os.clock() - t)' 2>/dev/null";
}

std::string tcl(const std::string& body) {
  return "echo 'proc p {} {" + body + "}; set t [clock microseconds]; p; "
         "puts [expr {([clock microseconds] - $t) / 1e6}]' | tclsh8.6 2>/dev/null";
}

struct Anchor {
  const char* name;
  std::string command;
  double goal;  // in process
  double server_goal;
};

struct Case {
  const char* name;
  Kind kind;
  int32_t n;
  double work;       // of the anchor's rate
  const char* unit;
  int instructions;  // a unit of work, 0: not counted
  std::vector<Anchor> anchors;
};

}  // namespace

// The cases with n iterations and fib(fib_n), and their anchors doing the same work.
std::vector<Case> cases_for(int32_t n, int32_t fib_n) {
  std::string count = std::to_string(n), fib_arg = std::to_string(fib_n);
  std::string count_up = "while i < " + count + " do i = i + 1 end";
  std::string count_down = "repeat i = i + 1 until not (i < " + count + ")";
  std::string concatenate = "while j < " + count + " do s = a .. b j = j + 1 end";
  std::string fib_body = "if n < 2 then return n end return fib(n - 1) + fib(n - 2) end";
  std::string array_body = "while i < " + count + " do local k = i % 100 arr[k] = arr[k] + 1 i = i + 1 end";
  std::string array_setup = "for k = 0, 99 do arr[k] = 0 end";
  double calls = 2.0 * fib_of(fib_n + 1) - 1;  // the calls fib(n) makes
  return {
      {"YARL counted loop, test at the top", TOP, n, double(n), "iteration", 9,
       {{"Lua 5.4 global", lua("i = 0", count_up), 0.6, 0.3},
        {"Lua 5.4 local", lua("local i = 0", count_up), 1.2, 0},
        {"Tcl 8.6 proc", tcl("set i 0; while {$i < " + count + "} {incr i}"), 0, 0}}},
      {"YARL counted loop, test at the bottom", BOTTOM, n, double(n), "iteration", 9,
       {{"Lua 5.4 global", lua("i = 0", count_down), 0.6, 0.3},
        {"Lua 5.4 local", lua("local i = 0", count_down), 1.2, 0}}},
      {"YARL string loop s := a + b", STRINGS, n, double(n), "iteration", 13,
       {{"Lua 5.4 global", lua("a = \"abcdefgh\" b = \"ijklmnop\" j = 0", concatenate), 0.7, 0.45},
        {"Tcl 8.6 proc", tcl("set a abcdefgh; set b ijklmnop; set j 0; while {$j < " + count + "} {set s $a$b; incr j}"),
         0, 0}}},
      {"YARL recursive fib", FIB, fib_n, calls, "call", 0,
       {{"Lua 5.4 global", lua("function fib(n) " + fib_body, "fib(" + fib_arg + ")"), 0, 0.8},
        {"Lua 5.4 local", lua("local function fib(n) " + fib_body, "fib(" + fib_arg + ")"), 0, 1.2}}},
      {"YARL a[k] := a[k] + 1", ARRAYS, n, double(n), "iteration", 0,
       {{"Lua 5.4 local", lua("local arr = {} " + array_setup + " local i = 0", array_body), 0, 1.2}}},
  };
}

int main(int argc, char** argv) {
  int32_t n = argc > 1 ? atoi(argv[1]) : 10000000;
  int32_t fib_n = argc > 2 ? atoi(argv[2]) : 27;
  const char* only = argc > 3 ? argv[3] : "";
  std::vector<Case> cases = cases_for(n, fib_n);
  // A whole-server figure is a run less an empty server's run: five times the
  // work (fib three more levels, 4.2 times the calls) keeps the start-up's
  // spread a small share of it.
  std::vector<Case> server_cases = cases_for(n * 5, fib_n + 3);

  bool right = true;
  bool display = getenv("DISPLAY") != nullptr;
  TempDir dir;
  printf("%d iterations, fib(%d) (whole server: %d, fib(%d)); medians of %d pairs; YARL and Lua in processor time, "
         "Tcl in real time\n",
         n, fib_n, n * 5, fib_n + 3, PAIRS);
  for (size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    if (strstr(c.name, only) == nullptr) continue;
    Work w = make_work(c.kind, c.n, [](Code& code) { code.release(); });
    auto yarl = [&] {
      double s = in_process(w);
      if (s < 0) fprintf(stderr, "%s: the run in process did not finish with the expected result\n", c.name);
      right &= s >= 0;
      return s;
    };
    for (const Anchor& a : c.anchors) {
      paired::Result r = paired::measure(PAIRS, yarl, [&] { return outside_seconds(a.command); }, {c.work, c.unit});
      paired::report(c.name, r, a.name, a.goal);
      if (r.pairs && c.instructions)
        printf("  %.2f ns an instruction\n", r.subject * 1e9 / (c.work * c.instructions));
    }
    if (!display) {
      printf("%-40s through the whole server: not measured, no display\n", c.name);
      continue;
    }
    const Case& sc = server_cases[k];
    ServerPrograms programs = write_server_programs(dir, "work", sc.kind, sc.n);
    auto server = [&] {
      double with = server_run(programs.work), without = server_run(programs.empty);
      if (with < 0 || without < 0) fprintf(stderr, "%s: a whole-server run did not exit with 0\n", c.name);
      right &= with >= 0 && without >= 0;
      return with < 0 || without < 0 || with <= without ? -1 : with - without;
    };
    for (const Anchor& a : sc.anchors) {
      if (a.server_goal == 0 && a.goal != 0) continue;  // the in-process line serves
      std::string name = std::string(c.name) + ", whole server";
      paired::Result r = paired::measure(PAIRS, server, [&] { return outside_seconds(a.command); }, {sc.work, sc.unit});
      paired::report(name.c_str(), r, a.name, a.server_goal);
    }
  }
  if (!right) {
    fprintf(stderr, "a YARL run did not finish with the expected result\n");
    return 1;
  }
  return 0;
}
