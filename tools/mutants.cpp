// Runs the server on random mutations of a valid binary and counts how each
// run ends: normally, in a YARL run-time error, in a halt, in an internal
// error, by a signal, past the deadline (a hang), with status 1 and nothing
// on standard error (silent), or another way. The binary ends by itself
// with status 0.
//   mutants [-n COUNT] [-s SEED] [-t SECONDS] [-j JOBS] [-k FOLDER] [-q QOB] [-w FILE]
//           [-p rich|calls|widgets|procedures|space|aimed] [-c any|small] [-a]
// -p chooses the program (mutant_programs.h): rich (the default), calls,
// widgets, procedures, space, or aimed, whose mutations replace one
// reference operand of an operation that writes or reads a variable of a
// given kind (or of CONTEXT) with a reference to another variable of the
// program, of another table, of another index, or with raw bytes; -c
// chooses the other programs' mutations: any (the default: a byte, a bit
// or a run of 2 to 16 bytes) or small (1 to 4 bytes or bits at as many
// places, or 1 to 4 adjacent bytes), which pass the loader more often.
// -w writes the unmutated binary to FILE, prints the file offset where its
// statement code starts (a mutated byte's offset in the code is its file
// offset less that) and runs nothing; -a prints the ending of every mutant,
// so that two servers' runs can be compared.
// Mutants that end in an internal error, a signal, a hang, silently or
// another way are kept in FOLDER (default: mutants in the working
// directory) for a rerun: qob -e "" -m "" -u FILE. Each server runs in a
// working directory of its own (the aimed program writes a file there).
// The server runs on the display that DISPLAY names (scripts/mutants).
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "tests/support/runner.h"
#include "tests/support/yarl_writer.h"
#include "tools/mutant_programs.h"

namespace {

using namespace mutant_programs;
using yarl::ref16;

enum ending { NORMAL, RUN_TIME_ERROR, HALT, INTERNAL_ERROR, SIGNAL, HANG, SILENT, OTHER, N_ENDINGS };
const char* const ENDING_NAMES[N_ENDINGS] = {"normal runs", "run-time errors", "halts", "internal errors",
                                             "signals", "hangs", "silent status 1", "other"};

ending ending_of(const RunResult& r) {
  if (r.timed_out) return HANG;
  if (r.signal != 0 || r.err.find("System error signal caught") != std::string::npos) return SIGNAL;
  if (r.err.find("internal error has occured") != std::string::npos) return INTERNAL_ERROR;
  if (r.exit_code == 1 && (r.err.find("qob terminated - YARL runtime error") != std::string::npos ||
                           r.err.find("qob terminated - YARL run-time error") != std::string::npos))
    return RUN_TIME_ERROR;
  if (r.exit_code == 1 && r.err.find("qob terminated - ") != std::string::npos) return HALT;
  if (r.exit_code == 1 && r.err.find_first_not_of(" \n") == std::string::npos) return SILENT;
  if (r.exit_code == 0) return NORMAL;
  return OTHER;
}

// Whether a mutant with this ending is kept and reported.
bool is_fault(ending e) { return e != NORMAL && e != RUN_TIME_ERROR && e != HALT; }

using Random = std::mt19937;
size_t below(Random& random, size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); }

void append(std::string& what, const char* text) {
  if (!what.empty()) what += ", ";
  what += text;
}

// One mutation: a byte set to another value, a bit flipped, or a run of 2 to
// 16 bytes overwritten.
std::vector<uint8_t> mutated(const std::vector<uint8_t>& original, Random& random, std::string& what) {
  std::vector<uint8_t> bytes = original;
  size_t at = below(random, bytes.size());
  char text[80];
  switch (below(random, 3)) {
    case 0:
      bytes[at] = uint8_t(bytes[at] + 1 + below(random, 255));
      snprintf(text, sizeof text, "byte %zu: %u to %u", at, original[at], bytes[at]);
      break;
    case 1: {
      size_t bit = below(random, 8);
      bytes[at] ^= uint8_t(1 << bit);
      snprintf(text, sizeof text, "bit %zu of byte %zu", bit, at);
      break;
    }
    default: {
      size_t n = std::min(2 + below(random, 15), bytes.size() - at);
      for (size_t i = 0; i < n; ++i) bytes[at + i] = uint8_t(below(random, 256));
      snprintf(text, sizeof text, "run of %zu bytes at %zu", n, at);
    }
  }
  what = text;
  return bytes;
}

// A small mutation: 1 to 4 bytes set to other values or bits flipped, each
// at a place of its own, or 1 to 4 adjacent bytes set to other values.
std::vector<uint8_t> mutated_a_little(const std::vector<uint8_t>& original, Random& random, std::string& what) {
  std::vector<uint8_t> bytes = original;
  size_t places = 1 + below(random, 4);
  char text[80];
  what.clear();
  if (below(random, 3) == 0) {
    size_t at = below(random, bytes.size());
    size_t n = std::min(places, bytes.size() - at);
    for (size_t i = 0; i < n; ++i) bytes[at + i] = uint8_t(bytes[at + i] + 1 + below(random, 255));
    snprintf(text, sizeof text, "%zu adjacent bytes at %zu", n, at);
    what = text;
    return bytes;
  }
  for (size_t k = 0; k < places; ++k) {
    size_t at = below(random, bytes.size());
    if (below(random, 2) == 0) {
      uint8_t was = bytes[at];
      bytes[at] = uint8_t(bytes[at] + 1 + below(random, 255));
      snprintf(text, sizeof text, "byte %zu: %u to %u", at, was, bytes[at]);
    } else {
      size_t bit = below(random, 8);
      bytes[at] ^= uint8_t(1 << bit);
      snprintf(text, sizeof text, "bit %zu of byte %zu", bit, at);
    }
    append(what, text);
  }
  return bytes;
}

// The aimed program and where its operands lie in the file.
struct Aimed {
  Aims aims;
  size_t code_start = 0;
};

// One aimed mutation: one recorded operand becomes a reference to another
// of the program's variables, the same reference in another table, another
// index in the same table, or raw bytes; a one-byte operand keeps its
// short form (index below 32) unless it is raw.
std::vector<uint8_t> mutated_operand(const std::vector<uint8_t>& original, const Aimed& aimed, Random& random,
                                     std::string& what) {
  std::vector<uint8_t> bytes = original;
  const AimedOperand& operand = aimed.aims.operands[below(random, aimed.aims.operands.size())];
  size_t at = aimed.code_start + operand.at;
  uint16_t was = operand.long_form ? uint16_t(bytes[at] << 8 | bytes[at + 1])
                                   : uint16_t((bytes[at] >> 6) << 14 | (bytes[at] & 0x1F));
  uint8_t table = uint8_t(was >> 14);
  uint16_t index = was & 0x1FFF, raw = uint16_t(below(random, 0x10000));
  const char* how;
  uint16_t ref = raw;
  size_t choice = below(random, 4);
  switch (choice) {
    case 0: {
      how = "another variable";
      const std::vector<uint16_t>& all = aimed.aims.variables;
      ref = all[below(random, all.size())];
      break;
    }
    case 1:
      how = "another table";
      ref = ref16(uint8_t((table + 1 + below(random, 3)) & 3), index);
      break;
    case 2:
      how = "another index";
      ref = ref16(table, uint16_t(below(random, 2) == 0 ? index + 1 + below(random, 4)
                                                         : below(random, operand.long_form ? 0x2000 : 32)));
      break;
    default:
      how = "raw";
  }
  bool is_raw = choice == 3;
  if (operand.long_form) {  // ref16 leaves bit 13 clear: the two-byte form, unless raw
    bytes[at] = uint8_t(ref >> 8);
    bytes[at + 1] = uint8_t(ref);
  } else {
    bytes[at] = is_raw ? uint8_t(raw) : uint8_t((ref >> 14) << 6 | 0x20 | (ref & 0x1F));
  }
  char text[120];
  snprintf(text, sizeof text, "operand at %zu (%s form): %s, 0x%04X to 0x%0*X", at,
           operand.long_form ? "two-byte" : "one-byte", how, was, operand.long_form ? 4 : 2,
           operand.long_form ? unsigned(bytes[at] << 8 | bytes[at + 1]) : unsigned(bytes[at]));
  what = text;
  return bytes;
}

struct ProgramChoice {
  const char* name;
  yarl::YarlProgram (*make)(Aims& aims);  // only the aimed program fills `aims`
};
const ProgramChoice PROGRAMS[] = {
    {"rich", [](Aims&) { return rich_program(); }},
    {"calls", [](Aims&) { return calls_program(); }},
    {"widgets", [](Aims&) { return widgets_program(); }},
    {"procedures", [](Aims&) { return procedures_program(); }},
    {"space", [](Aims&) { return space_program(); }},
    {"aimed", aimed_program},
};

struct Settings {
  int count = 1000;
  unsigned seed = 1;
  double seconds = 10;
  int jobs = 4;
  std::string keep = "mutants";
  std::string qob;
  std::string write_to;
  std::string program = "rich";
  bool small = false;
  bool every_ending = false;
};

// Runs the server on the binary in `directory`; the dump file of an
// internal error or an error signal (named after its process id) is removed.
RunResult run(const Settings& s, const std::string& binary, const std::string& directory) {
  RunOptions options;
  options.program = s.qob;
  options.args = {"-e", "", "-m", "", "-u", binary};
  options.directory = directory;
  options.timeout_seconds = s.seconds;
  long pid = 0;
  options.while_running = [&pid](long id) { pid = id; };
  RunResult r = run_program(options);
  if (pid != 0) std::filesystem::remove("/tmp/qobs_dump_" + std::to_string(pid));
  return r;
}

int usage() {
  fprintf(stderr, "usage: mutants [-n COUNT] [-s SEED] [-t SECONDS] [-j JOBS] [-k FOLDER] [-q QOB] [-w FILE]\n"
                  "               [-p rich|calls|widgets|procedures|space|aimed] [-c any|small] [-a]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Settings s;
#ifdef QOB_PROGRAM
  s.qob = QOB_PROGRAM;
#endif
  std::string changes = "any";
  for (int option; (option = getopt(argc, argv, "n:s:t:j:k:q:w:p:c:a")) != -1;) {
    switch (option) {
      case 'n': s.count = atoi(optarg); break;
      case 's': s.seed = unsigned(strtoul(optarg, nullptr, 10)); break;
      case 't': s.seconds = atof(optarg); break;
      case 'j': s.jobs = std::max(1, atoi(optarg)); break;
      case 'k': s.keep = optarg; break;
      case 'q': s.qob = optarg; break;
      case 'w': s.write_to = optarg; break;
      case 'p': s.program = optarg; break;
      case 'c': changes = optarg; break;
      case 'a': s.every_ending = true; break;
      default: return usage();
    }
  }
  if (optind != argc || s.qob.empty() || (changes != "any" && changes != "small")) return usage();
  s.small = changes == "small";
  Aimed aimed;
  const auto* choice = std::find_if(std::begin(PROGRAMS), std::end(PROGRAMS),
                                    [&](const ProgramChoice& c) { return s.program == c.name; });
  if (choice == std::end(PROGRAMS)) return usage();
  yarl::YarlProgram program = choice->make(aimed.aims);
  std::vector<uint8_t> original = program.bytes();
  aimed.code_start = statement_code_start(program, original);
  if (aimed.code_start == original.size()) {
    fprintf(stderr, "mutants: the statement code is not in the binary\n");
    return 1;
  }
  if (!s.write_to.empty()) {
    // Where mutated file offsets fall: statement-code offset = file offset - this.
    printf("%s: statement code at file offset %zu, %zu bytes\n", s.write_to.c_str(), aimed.code_start,
           program.code().raw_bytes().size());
    return yarl::write_file(s.write_to, original) ? 0 : 1;
  }
  std::filesystem::create_directories(s.keep);
  TempDir dir;
  std::string path = dir.file(s.program + ".b");
  if (!yarl::write_file(path, original)) return 1;
  std::vector<std::string> places;
  for (int j = 0; j < s.jobs; ++j) {
    places.push_back(dir.file("job_" + std::to_string(j)));
    std::filesystem::create_directories(places.back());
  }
  RunResult plain = run(s, path, places[0]);
  if (ending_of(plain) != NORMAL) {
    fprintf(stderr, "mutants: the unmutated binary did not end normally (exit %d, signal %d%s):\n%s",
            plain.exit_code, plain.signal, plain.timed_out ? ", timed out" : "", plain.err.c_str());
    return 1;
  }

  std::atomic<int> next{0};
  std::mutex lock;
  int counts[N_ENDINGS] = {};
  auto worker = [&](int job) {
    for (int n; (n = next++) < s.count;) {
      Random random(s.seed * 1000003u + unsigned(n));
      std::string what;
      std::vector<uint8_t> bytes = s.program == "aimed" ? mutated_operand(original, aimed, random, what)
                                   : s.small           ? mutated_a_little(original, random, what)
                                                       : mutated(original, random, what);
      std::string file = dir.file("mutant_" + std::to_string(n) + ".b");
      yarl::write_file(file, bytes);
      RunResult r = run(s, file, places[size_t(job)]);
      ending e = ending_of(r);
      std::lock_guard<std::mutex> hold(lock);
      ++counts[e];
      if (is_fault(e)) {
        std::string kept = s.keep + "/mutant_" + std::to_string(n) + ".b";
        yarl::write_file(kept, bytes);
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
  for (int j = 0; j < s.jobs; ++j) workers.emplace_back(worker, j);
  for (std::thread& t : workers) t.join();
  printf("%d mutants of the %zu-byte %s binary (%s), seed %u, deadline %g s:", s.count, original.size(),
         s.program.c_str(), s.program == "aimed" ? "aimed operands" : changes.c_str(), s.seed, s.seconds);
  for (int e = 0; e < N_ENDINGS; ++e) printf(" %d %s%s", counts[e], ENDING_NAMES[e], e + 1 < N_ENDINGS ? "," : "\n");
  int faults = 0;
  for (int e = 0; e < N_ENDINGS; ++e)
    if (is_fault(ending(e))) faults += counts[e];
  return faults == 0 ? 0 : 1;
}
