// Run-time errors of the YARL program: the traceback, the report to the
// error command, breakpoints and single step, the timing log, and the exit.
#pragma once

#include <cstdint>

#include "runtime/tables.h"

extern bool rterrors;  // a run-time error was raised since start

// How a run-time error ends, fixed when the module is set up.
struct run_time_error_options {
  bool end_only_the_run = false;  // the erring run ends and the program goes on, as in the Interface Builder
};

// Stores the error command (null or empty: none) and opens the timing log.
void preset_run_time_errors(const char* yarl_error_e_mail, bool timing, const run_time_error_options& options = {});
void cleanup_run_time_errors();

// Raises a run-time error: prints the traceback, reports it to the error
// command and halts, unless the context is stopped at a breakpoint, the
// Interface Builder is active or the options end only the run; then the run
// ends and the program goes on. `flag` has no effect.
void error(const char* message, int flag, ident_info* context);

// Fills predefined 66 with the traceback of the context's window and its
// callers; with print, also writes it to standard error.
void build_traceback(ident_info* context, const char* message, bool print);

// The call stack of a window, with unbuffered writes (usable after a fault).
void print_stack(int fd, ident_info* window, const char* text);

// The window stacks of running windows, for the internal-error dump.
void error_details(int fd);

bool timing_log_open();
void log_time(ident_info* context, int number, const char* text);

// Breakpoints: a context is stopped only after a single step or breakpoint
// ended its run, until it runs on.
// The last debug position; `stopped` only while a single step or a
// breakpoint has ended the context's run.
struct debug_position {
  ident_info* context;
  const uint8_t* position;  // behind the debug instruction
  uint16_t source_index;
  uint16_t line;
  bool stopped;
};
extern debug_position debug_resume;

inline bool stopped_at_breakpoint(const ident_info* context) {
  return debug_resume.stopped && debug_resume.context == context;
}
ident_info* stopped_context();  // null when none
// Forgets the stopped position of the context; inline, as every call and return clears it.
inline void clear_breakpoint_position(const ident_info* context) {
  if (!stopped_at_breakpoint(context)) return;
  debug_resume.position = nullptr;
  debug_resume.source_index = 0;
  debug_resume.line = 0;
}
// At the end of every run: publishes the stop of a stopped context (63, 64).
void finish_stopped_run(ident_info* context);
// The stopped context and the code position behind its stop; false when
// none is stopped. The context then counts as running on.
bool take_stopped_position(ident_info** context, const uint8_t** position, uint16_t* source_index);
