/*
 * Raises run-time errors of the YARL program and serves its debugger. An error builds a traceback
 * from the context window's call frames and its calling SUB_WINDOWs into the TRACEBACK array and
 * prints it. Unless the context is stopped at a breakpoint, the Interface Builder is active or
 * end_only_the_run is set, it then pipes a report with stack dumps to the error command and halts.
 * debug_op runs at each source position: it records the frame's position, writes the timing log,
 * and ends the run on single step or a breakpoint, leaving debug_resume for finish_stopped_run and
 * take_stopped_position. preset_run_time_errors sets the shared state up, and
 * cleanup_run_time_errors resets it.
 */
#include "runtime/run_time_errors.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "base/internal_error.h"
#include "platform/posix_services.h"
#include "runtime/interpreter.h"
#include "runtime/op_handlers.h"
#include "runtime/procedures.h"
#include "runtime/qob.h"
#include "runtime/variables.h"
#include "runtime/window_record.h"

// Set by error and never cleared in this file; exit_op halts with a message when it is set.
bool rterrors;

// Only the pointer is stored, so the caller's string must outlive the module; null or empty means
// no report is sent.
static const char* yarl_error_email;
static run_time_error_options error_options;
static FILE* timing_log;
// Tick of the first log_time call, and -1 until then, so the R column counts ticks from the first
// entry.
static int64_t first_log_tick = -1;

// Predefined variables of the debugger.
constexpr uint32_t BREAKPOINT_PATHS = 60;
constexpr uint32_t BREAKPOINT_LINES = 61;
constexpr uint32_t SINGLE_STEP = 62;
constexpr uint32_t STOPPED_LINE = 63;
constexpr uint32_t STOPPED_SOURCE = 64;
// SOURCE_FILE_NAMES is a STRING array indexed by source index; frames store that index plus one,
// so 0 means the frame has no position.
constexpr uint32_t SOURCE_FILE_NAMES = 65;
constexpr uint32_t TRACEBACK = 66;

// Rewritten by each debug_op while no stop is pending; `stopped` is true only after a single step
// or a breakpoint ended the run.
debug_position debug_resume;

void preset_run_time_errors(const char* yarl_error_e_mail, bool timing, const run_time_error_options& options) {
  yarl_error_email = yarl_error_e_mail;
  error_options = options;
  // A stale stop from an earlier setup must not be resumed.
  debug_resume = {};
  if (timing) {
    // Created in the working directory and truncated; if it cannot be opened this only warns, and
    // log_time then writes nothing.
    timing_log = fopen("timing_log", "w");
    if (timing_log == nullptr)
      fprintf(stderr, "Warning - unable to open/create timing_log - %s.\n", strerror(errno));
  }
}

void cleanup_run_time_errors() {
  if (timing_log != nullptr) fclose(timing_log);
  timing_log = nullptr;
  // A new log after another preset starts its R column at zero again.
  first_log_tick = -1;
  debug_resume = {};
  error_options = {};
}

// ---- Traceback ----

static std::string source_file_name(uint16_t index) {
  const ident_info& names = globals()[SOURCE_FILE_NAMES];
  // An empty name results when the variable is not a STRING array or the index is at or beyond its
  // current size (word6).
  if (names.kind != K_ARRAY + K_STRING || index >= names.word6) return "";
  const char* name = names.val.a[index].s;
  return name != nullptr ? name : "";
}

static std::string frame_line(ident_info* window, const call_frame* frame, const std::string& lead) {
  std::string line = lead;
  line += is_procedure_frame(frame) ? "Initial statement of PROCEDURE '" : "MENU '";
  line += name_of(frame_module(window, frame));
  // source_position 0 means no debug instruction has run in this frame, so the line gets no
  // position part.
  if (frame->source_position != 0) {
    char at[40];
    snprintf(at, sizeof at, "' at line %u of '", unsigned(frame->line));
    line += at;
    line += source_file_name(uint16_t(frame->source_position - 1));
  }
  return line + "'.";
}

static std::vector<std::string> traceback_lines(ident_info* context, const char* message) {
  std::vector<std::string> lines;
  std::string lead = std::string(message) + " in ";
  ident_info* window = context;
  // Bounds the walk at n_windows_listed + 1 windows, so a cycle of calling windows cannot make it
  // loop without end.
  for (uint32_t depth = 0; depth <= n_windows_listed && window != nullptr; ++depth) {
    window_record* w = record_of(window);
    if (!is_window_kind(window->kind) || w == nullptr) break;
    // Down to the window's own frame: a copy of it runs item code above a suspended action's frames.
    for (const call_frame* frame = w->top; frame >= w->frames; --frame) {
      lines.push_back(frame_line(window, frame, lead));
      lead = "Called by ";
      // A procedure frame continues to its caller, while a menu frame ends this window's part of
      // the traceback.
      if (!is_procedure_frame(frame)) break;
    }
    char of[300];
    snprintf(of, sizeof of, "This is a menu of %s '%s'.", type_name(window->kind), name_of(window));
    lines.push_back(of);
    // Only a SUB_WINDOW with a nonzero calling_window leads on to another window.
    if (window->kind != K_SUB_WINDOW || w->calling_window == 0) break;
    window = &globals()[w->calling_window];
    lead = "SUB_WINDOW called by ";
  }
  return lines;
}

void build_traceback(ident_info* context, const char* message, bool print) {
  std::vector<std::string> lines = traceback_lines(context, message);
  if (print) {
    for (const std::string& line : lines) fprintf(stderr, "\n%s\n", line.c_str());
    fflush(stderr);
  }
  ident_info* traceback = &globals()[TRACEBACK];
  // TRACEBACK must be a STRING array; at most word2 lines are stored, and any further lines are
  // dropped.
  if (traceback->kind != K_ARRAY + K_STRING) internal_error(3391, "ui");
  uint32_t n = std::min<uint32_t>(uint32_t(lines.size()), traceback->word2);
  // If either resize fails, the function returns without storing the lines or processing a change.
  if (!reset_array_size(context, traceback, 0) || !reset_array_size(context, traceback, n)) return;
  for (uint32_t i = 0; i < n; ++i) traceback->val.a[i].s = dup_chars(lines[i].c_str());
  // A when-changed list cannot run over the operands of an interrupted expression.
  bool saved_wc_ok = wc_ok;
  // Change processing is blocked only while an evaluation stack exists with slots in use, and the
  // old setting is restored afterwards.
  if (sb != nullptr && used_slots() != 0) wc_ok = false;
  process_variable_change(context, traceback);
  wc_ok = saved_wc_ok;
}

// ---- Stack dumps: plain descriptor writes ----

static bool out(int fd, const std::string& text) {
  // True only when every byte was written; send_report chains these results to stop after the
  // first failed write.
  return write_all(fd, text.data(), text.size()) == ssize_t(text.size());
}

static std::string stack_text(ident_info* window, const char* text) {
  std::string s = std::string("\nProcedure call stack of ") + type_name(window->kind) + " " +
                  name_of(window) + " " + text + ".\n";
  window_record* w = record_of(window);
  for (const call_frame* frame = w->top; frame >= w->frames; --frame) {
    // Entries are numbered from the bottom frame as 0 and listed from the top down.
    s += " Entry " + std::to_string(frame - w->frames) + ":\n";
    if (frame->source_position != 0) {
      s += "  source_file: " + source_file_name(uint16_t(frame->source_position - 1)) + ".\n";
      s += "  source line: " + std::to_string(frame->line) + ".\n";
    }
    if (is_procedure_frame(frame)) {
      if ((frame->procedure >> 14) == 3) internal_error(653, "ui");
      s += std::string("  procedure: ") + name_of(frame_module(window, frame)) +
           "  return_code_index=" + std::to_string(frame->return_position - tables[T_CODE].as<uint8_t>()) + ".\n";
    }
    s += std::string("  scope window: ") + name_of(&globals()[frame->window]) + ".\n";
  }
  return s;
}

void print_stack(int fd, ident_info* window, const char* text) { out(fd, stack_text(window, text)); }

static bool is_running(uint16_t index) {
  const ident_info& window = globals()[index];
  return record_of(&window) != nullptr && (record_of(&window)->state & WR_RUNNING);
}

void error_details(int fd) {
  // With no window list, nothing is written.
  if (windows == nullptr) return;
  out(fd, "\nWindow stack dumps:\n");
  for (uint32_t i = 0; i < n_windows_listed; ++i)
    if (is_running(windows[i])) print_stack(fd, &globals()[windows[i]], "of active window");
  out(fd, "\n---end of window stack info---\n");
}

// ---- The report to the error command ----

static void send_report(const char* message) {
  // The report goes to the standard input of the error command; if the command cannot be started,
  // error goes on to halt without a report.
  FILE* pipe = open_command_input(yarl_error_email);
  if (pipe == nullptr) return;
  int fd = fileno(pipe);
  std::string text = std::string("QOBS 11.1596 2003/08/06. YARL error  - ") + message +
                     ".\n\nTraceback:\n";
  const ident_info& traceback = globals()[TRACEBACK];
  // Reads the TRACEBACK array that build_traceback has just filled; word6 is its current size.
  for (uint32_t i = 0; i < traceback.word6; ++i) text += std::string("   ") + traceback.val.a[i].s + "\n";
  text += "\nWindow stack dumps:\n";
  bool sent = out(fd, text);
  for (uint32_t i = 0; sent && windows != nullptr && i < n_windows_listed; ++i) {
    if (!is_running(windows[i])) continue;
    ident_info* window = &globals()[windows[i]];
    char head[320];
    snprintf(head, sizeof head, "%s %d (%s).\n", type_name(window->kind), int(windows[i]),
             name_of(window));
    sent = out(fd, head) && out(fd, stack_text(window, "of active window"));
  }
  // The end marker is written only when everything before it got through.
  if (sent) out(fd, "\n---end of error info---\n");
  close_command_input(pipe);
}

void error(const char* message, int, ident_info* context) {
  rterror = true;
  rterrors = true;
  build_traceback(context, message, true);
  // In these cases error returns with rterror set instead of halting.
  if (stopped_at_breakpoint(context) || in_interface_builder || error_options.end_only_the_run) return;
  if (yarl_error_email != nullptr && yarl_error_email[0] != '\0') send_report(message);
  errno = 0;  // a fault of the YARL program, not of a system call
  halt("YARL runtime error");
}

// ---- Timing log ----

bool timing_log_open() { return timing_log != nullptr; }

void log_time(ident_info* context, int number, const char* text) {
  if (timing_log == nullptr) return;
  int64_t now = ticks();
  // The first entry fixes the zero point, for example entries at ticks 500 and 730 log R 0 and R
  // 230.
  if (first_log_tick < 0) first_log_tick = now;
  cpu_ticks cpu = process_cpu_ticks();
  fprintf(timing_log, "R %4lu, U %4ld, S %4ld, E %4d, W %s: %s.\n",
          static_cast<unsigned long>(now - first_log_tick), long(cpu.user), long(cpu.system), number,
          name_of(context), text);
  fflush(timing_log);
}

// ---- Breakpoints and single step ----

ident_info* stopped_context() { return debug_resume.stopped ? debug_resume.context : nullptr; }

void finish_stopped_run(ident_info* context) {
  if (!stopped_at_breakpoint(context)) return;
  change_variable(context, &globals()[STOPPED_SOURCE], integer_value(debug_resume.source_index), true);
  change_variable(context, &globals()[STOPPED_LINE], integer_value(debug_resume.line), true);
  // The variable is read back after the change, and a value of 0 there discards the stop and the
  // resume point entirely.
  if (globals()[STOPPED_SOURCE].val.i == 0) debug_resume = {};
}

bool take_stopped_position(ident_info** context, const uint8_t** position, uint16_t* source_index) {
  if (!debug_resume.stopped) return false;
  *context = debug_resume.context;
  *position = debug_resume.position;
  *source_index = debug_resume.source_index;
  // The resume point is handed out once, and a second call returns false until another stop.
  debug_resume.stopped = false;
  return true;
}

static uint32_t array_size(uint32_t number) {
  const ident_info& v = globals()[number];
  return is_array_kind(v.kind) ? v.word6 : 0;
}

// Entry i of the two parallel arrays is one breakpoint: source index paths[i] at line lines[i]. A
// non-array counts as size 0, differing sizes raise an error, and if error returns, only the
// shorter length is searched.
static bool at_breakpoint(ident_info* context, uint16_t source_index, uint16_t line) {
  uint32_t paths = array_size(BREAKPOINT_PATHS), lines = array_size(BREAKPOINT_LINES);
  if (paths != lines) error("Debugger error: SIZE(breakpoint_paths) <> SIZE(breakpoint_lines)", 0, context);
  const value* p = globals()[BREAKPOINT_PATHS].val.a;
  const value* l = globals()[BREAKPOINT_LINES].val.a;
  for (uint32_t i = std::min(paths, lines); i-- > 0;)
    if (p[i].i == source_index && l[i].i == line) return true;
  return false;
}

const uint8_t* debug_op(ident_info* context, const uint8_t* pc) {
  // Operands are two 16-bit values, the source index and then the line.
  uint16_t source_index = get_u16(pc), line = get_u16(pc + 2);
  pc += 4;
  call_frame* frame = record_of(context)->top;
  // Stored plus one, so 0 keeps meaning the frame has no position.
  frame->source_position = uint16_t(source_index + 1);
  frame->line = line;
  // While a stop is pending, the earlier stop's resume point is kept.
  if (!debug_resume.stopped) debug_resume = {context, pc, source_index, line, false};
  if (timing_log != nullptr) {
    char text[300];
    snprintf(text, sizeof text, "File %s, line %d", source_file_name(source_index).c_str(), int(line));
    log_time(context, 0, text);
  }
  const char* reason = nullptr;
  // Single step takes precedence over breakpoints.
  if (globals()[SINGLE_STEP].val.i != 0) reason = "Single Step";
  else if (at_breakpoint(context, source_index, line)) reason = "Breakpoint";
  if (reason == nullptr) return pc;
  debug_resume = {context, pc, source_index, line, true};
  build_traceback(context, reason, false);
  // The resume position is the instruction after this one, and the traceback is filled without
  // printing.
  return nullptr;
}

const uint8_t* exit_op(ident_info*, const uint8_t* pc) {
  int32_t code = (sp--)->i;
  (void)pc;
  // exit(code) is reached only if halt returns.
  if (rterrors) halt("YARL run-time error(s), see messages above");
  halt(nullptr);
  exit(code);
}
