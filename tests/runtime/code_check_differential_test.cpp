// Generated programs in every form that compiled code takes pass the
// load-time check, and every instruction their runs execute agrees with what
// the check inferred at its offset: the next instruction where the handler
// went on is the check's `next`, the run's stack is at least the check's
// least depth and equal to it where the check holds it exact, and the top
// slots are of the classes the check names.
//
// The interpreter of this program is built with QOB_CODE_OBSERVER, so it
// reports each instruction before it runs; the fused forms are off, since
// they run several instructions as one.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/checked_mm.h"
#include "runtime/code_observer.h"
#include "runtime/interpreter.h"
#include "runtime/procedures.h"
#include "runtime/read_tables.h"
#include "runtime/run_time_errors.h"
#include "runtime/tables.h"
#include "runtime/user_interface.h"
#include "runtime/verify_code.h"
#include "runtime/window_record.h"
#include "tests/support/forms_program.h"

namespace {

constexpr int PROGRAMS = 300;
constexpr size_t MAX_FAULTS = 8;  // reported per program

namespace code {
constexpr uint8_t IF = 2, JUMP = 20, PROCEDURE_RETURN = 41, PROCEDURE = 99, WHEN_CHANGED = 143;
// Instructions after which the run goes elsewhere than the next one, or ends.
constexpr uint8_t ELSEWHERE[] = {2, 20, 21, 41, 59, 99, 107, 118, 143, 195, 203, 85, 156, 163, 176, 183, 184};
}  // namespace code

bool goes_on(uint8_t op) {
  for (uint8_t o : code::ELSEWHERE)
    if (o == op) return false;
  return true;
}

uint64_t key(int table, uint32_t offset) { return uint64_t(table) << 32 | offset; }

// The class of a run's slot, as the check names classes (1 a word, 2 a
// STRING, 3 a PICTURE). A word is a 32-bit value with the upper half zero;
// a STRING or PICTURE is a heap block, whose address has its upper half set
// where the heap lies above 4 GiB (checked once, else classes are not
// compared). The programs' STRINGs start with a character of 32 or more or
// end at once; their PICTUREs' first byte is below 32.
int class_of_slot(const value& v) {
  uint64_t raw = 0;
  memcpy(&raw, &v, sizeof raw < sizeof v ? sizeof raw : sizeof v);
  if (raw >> 32 == 0) return 1;
  uint8_t first = *reinterpret_cast<const uint8_t*>(v.s);
  return first != 0 && first < 32 ? 3 : 2;
}

bool heap_above_4_gib() {
  if (sizeof(value) < 8) return false;
  bool above = true;
  for (size_t size : {size_t(8), size_t(100), size_t(1) << 20}) {
    void* block = CheckedMalloc(size);
    above = above && uintptr_t(block) >> 32 != 0;
    CheckedFree(block);
  }
  return above;
}

// What one run is doing: the instruction before (to check where it went),
// the return positions of the calls it made and the stack depths at which
// their frames began.
struct RunState {
  bool has_previous = false;
  int table = 0;
  uint32_t offset = 0, next = 0, target = 0;
  uint8_t op = 0;
  std::vector<std::pair<int, uint32_t>> returns;
  std::vector<int64_t> bases;
};

struct Observer {
  bool active = false;
  bool compare_classes = true;
  std::unordered_map<uint64_t, std::vector<code_inference>> inferences;
  std::vector<uint8_t> statement_code;  // as loaded: a release put behind a condition shows as a change
  std::vector<RunState> runs;
  std::vector<std::string> faults;
  uint64_t executed = 0;
  uint64_t classes_compared = 0;
  uint64_t ran[256] = {};        // instructions run, by opcode, over all programs
  uint64_t nested_runs = 0;      // runs started inside another: when-changed lists, a return

  void fault(const std::string& text) {
    if (faults.size() < MAX_FAULTS) faults.push_back(text);
  }
};

Observer observer;

void hear(const code_inference& inference, void*) {
  observer.inferences[key(inference.table, inference.offset)].push_back(inference);
}

std::string describe(int table, uint32_t offset, uint8_t op) {
  char text[80];
  snprintf(text, sizeof text, "opcode %u at %u of table %d", unsigned(op), unsigned(offset), table);
  return text;
}

bool locate(const uint8_t* pc, int* table, uint32_t* offset) {
  for (int t = T_CODE; t <= T_WINDOW_INITIAL_CODE; ++t) {
    const uint8_t* start = tables[t].as<uint8_t>();
    if (start != nullptr && pc >= start && pc < start + tables[t].length) {
      *table = t;
      *offset = uint32_t(pc - start);
      return true;
    }
  }
  return false;
}

// Whether the run agrees with one inference at the instruction.
bool agrees(const code_inference& inference, int64_t depth, const value* top) {
  if (inference.least_depth >= 0 && depth < inference.least_depth) return false;
  if (inference.exact && depth != inference.least_depth) return false;
  if (!observer.compare_classes) return true;
  for (int k = 0; k < 4 && k < depth; ++k) {
    if (inference.top[k] == 0) continue;
    ++observer.classes_compared;
    if (class_of_slot(top[-k]) != inference.top[k]) return false;
  }
  return true;
}

}  // namespace

void observe_run_start(const ident_info*) {
  if (!observer.active) return;
  if (!observer.runs.empty()) ++observer.nested_runs;
  observer.runs.emplace_back();
}

void observe_run_end() {
  if (observer.active && !observer.runs.empty()) observer.runs.pop_back();
}

void observe_instruction(const ident_info*, const uint8_t* pc, const value* top) {
  if (!observer.active || observer.runs.empty()) return;
  RunState& run = observer.runs.back();
  ++observer.executed;
  int table = 0;
  uint32_t offset = 0;
  if (!locate(pc, &table, &offset)) {
    observer.fault("an instruction outside the code tables");
    run.has_previous = false;
    return;
  }
  const uint8_t op = *pc;
  ++observer.ran[op];
  // A release that the run put behind a condition stands where the check stops.
  if (table == T_CODE && offset < observer.statement_code.size() && observer.statement_code[offset] != op) {
    run.has_previous = false;
    return;
  }
  int64_t depth = int64_t(top + 1 - sb);

  // Where the instruction before went.
  if (run.has_previous) {
    const bool here = table == run.table && offset == run.next;
    const bool at_target = table == T_CODE && offset == run.target;
    switch (run.op) {
      case code::IF:
        if (!here && !at_target) observer.fault(describe(run.table, run.offset, run.op) + " went to neither way");
        break;
      case code::JUMP:
      case code::WHEN_CHANGED:
        if (!at_target) observer.fault(describe(run.table, run.offset, run.op) + " missed its target");
        break;
      case code::PROCEDURE:
        run.returns.push_back({run.table, run.next});
        run.bases.push_back(depth);
        break;
      case code::PROCEDURE_RETURN:
        if (!run.returns.empty()) {
          auto [t, o] = run.returns.back();
          if (t != table || o != offset)
            observer.fault(describe(run.table, run.offset, run.op) + " came back to " + std::to_string(offset) +
                           ", the call's next is " + std::to_string(o));
          run.returns.pop_back();
          run.bases.pop_back();
        }
        break;
      default:
        if (goes_on(run.op) && !here)
          observer.fault(describe(run.table, run.offset, run.op) + " went on at " + std::to_string(offset) +
                         " of table " + std::to_string(table) + ", the check's next is " +
                         std::to_string(run.next));
        break;
    }
  }
  // A procedure's body is judged from the depth its frame began at.
  if (!run.bases.empty()) depth -= run.bases.back();

  auto found = observer.inferences.find(key(table, offset));
  run.has_previous = false;
  if (found == observer.inferences.end()) {
    observer.fault(describe(table, offset, op) + " ran where the check never went");
    return;
  }
  bool agreed = false;
  for (const code_inference& inference : found->second) {
    if (inference.next != found->second.front().next)
      observer.fault(describe(table, offset, op) + " has two lengths in the check");
    agreed = agreed || agrees(inference, depth, top);
  }
  if (!agreed) {
    std::string text = describe(table, offset, op) + " ran at depth " + std::to_string(depth) + " with classes";
    for (int k = 0; k < 4 && k < depth; ++k) text += std::string(1, ' ') + char('0' + class_of_slot(top[-k]));
    text += "; the check held";
    for (const code_inference& i : found->second)
      text += " [least " + std::to_string(i.least_depth) + (i.exact ? " exact" : "") + ", classes " +
              std::to_string(i.top[0]) + std::to_string(i.top[1]) + std::to_string(i.top[2]) +
              std::to_string(i.top[3]) + "]";
    observer.fault(text);
  }
  run.has_previous = true;
  run.table = table;
  run.offset = offset;
  run.op = op;
  run.next = found->second.front().next;
  // Jumps, branches and when-changed lists end in their target.
  run.target = run.next >= 4 ? get_u32(tables[table].as<uint8_t>() + run.next - 4) : 0;
}

namespace {

uint32_t refused_seed;
bool decoding;

// The loader halts on a refused file: the seed is told on the way out.
void tell_refused_seed() {
  if (decoding)
    fprintf(stderr, "\nThe load-time check refused the program of seed %u (CODE_CHECK_SEED=%u repeats it first).\n",
            refused_seed, refused_seed);
}

uint32_t first_seed() {
  if (const char* given = getenv("CODE_CHECK_SEED")) return uint32_t(strtoul(given, nullptr, 10));
  return std::random_device{}();
}

class CodeCheckDifferential : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("code_check_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder_);
    options_.write_path = (folder_ / "written").string();
    options_.read_path = (folder_ / "read").string();
    std::ofstream read(options_.read_path);
    for (int k = 0; k < 40; ++k) read << k * 7 - 30 << "\n" << k * 0.25 << "\nline " << k << "\n 3\n1\n2\n3\n";
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::filesystem::path folder_;
  yarl::FormsOptions options_;
};

TEST_F(CodeCheckDifferential, GeneratedProgramsPassAndRunAsTheCheckInferred) {
  std::atexit(tell_refused_seed);
  observer.compare_classes = heap_above_4_gib();
  uint32_t first = first_seed();
  uint64_t executed = 0, sub_window_returns = 0;
  for (int n = 0; n < PROGRAMS; ++n) {
    uint32_t seed = first + uint32_t(n);
    yarl::FormsProgram program = yarl::forms_program(seed, options_);
    std::vector<uint8_t> image = program.p.bytes();
    refused_seed = seed;
    decoding = true;
    decode_tables(image.data(), image.size());
    decoding = false;

    observer.inferences.clear();
    observer.faults.clear();
    observer.runs.clear();
    ASSERT_TRUE(code_is_sound(hear, nullptr)) << "seed " << seed;
    observer.statement_code.assign(tables[T_CODE].as<uint8_t>(), tables[T_CODE].as<uint8_t>() + tables[T_CODE].length);
    observer.executed = 0;
    observer.active = true;
    // The initial code runs the body; then the caller's button calls the
    // SUB_WINDOW and the SUB_WINDOW's button returns to it.
    rterrors = false;
    preset_user_interface("", true, false, nullptr, nullptr, nullptr, interpreter_options{false},
                          {.end_only_the_run = true});
    ident_info* caller = &globals()[program.caller];
    ident_info* sub_window = &globals()[program.sub_window];
    start_action(caller, 0, 0, program.call_action, 1, 0, true);
    if (record_of(caller)->called_window == program.sub_window) {
      start_action(sub_window, 0, 0, program.return_action, 1, 0, true);
      ++sub_window_returns;
    }
    bool erred = rterrors;
    observer.active = false;
    executed += observer.executed;
    sp = sb - 1;
    cleanup_user_interface();

    std::string faults;
    for (const std::string& f : observer.faults) faults += "\n  " + f;
    ASSERT_TRUE(observer.faults.empty()) << "program of seed " << seed << " (CODE_CHECK_SEED=" << seed
                                         << " repeats it first):" << faults;
    EXPECT_FALSE(erred) << "the program of seed " << seed << " raised a run-time error";
    EXPECT_GT(observer.executed, 20u) << "seed " << seed;
  }
  // The runs went through every form: calls, both kinds of return, a
  // SUB_WINDOW call, WRITE and READ, lists and their removal, array pushes
  // whole and sliced, branches and loops; lists ran inside other runs.
  const struct {
    uint8_t op;
    const char* name;
  } forms[] = {{99, "PROCEDURE"}, {41, "PROCEDURE_RETURN"}, {118, "SUB_WINDOW"}, {59, "RETURN"},
               {174, "SET_STREAM"}, {47, "WRITE"},       {71, "CHECK_STREAM"}, {28, "READ"},
               {35, "CLOSE"},        {143, "WHEN_CHANGED"}, {86, "END_WHEN"},  {51, "MARK"},
               {57, "PUSH_ARRAY"},   {69, "PUSH_SLICE"},   {108, "PUSH_LEN"},  {30, "SIZE"},
               {9, "ASSIGN_ARRAY"},  {15, "ASSIGN_ELEMENT"}, {63, "PUSH_ELEMENT"}, {2, "IF"},
               {20, "JUMP"},         {43, "CONCATENATE"}, {129, "PUSH_PICTURE"}, {44, "DEBUG"}};
  for (const auto& form : forms) EXPECT_GT(observer.ran[form.op], 0u) << form.name << " never ran";
  EXPECT_GT(observer.nested_runs, uint64_t(PROGRAMS / 2));
  // The runs went through the SUB_WINDOW's return and compared classes.
  EXPECT_GT(sub_window_returns, uint64_t(PROGRAMS / 2));
  if (observer.compare_classes) {
    EXPECT_GT(observer.classes_compared, executed / 4);
  }
  printf("%d programs, %" PRIu64 " instructions compared\n", PROGRAMS, executed);
}

}  // namespace
