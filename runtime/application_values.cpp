/*
 * Carries values between the interpreter and an application process through event codes. The
 * report operations take a process number and (value, kind) pairs off the stack and write each
 * value to that process. read_application_value_op parks a window on a fresh event number and
 * stops the run. enter_application_value then takes each answering <EC>A message, checks it
 * against that number and the variable named by the next reference in the parked statement, and
 * stores it. The window is resumed once its awaited count reaches zero. event_number and
 * outstanding_application_values are shared by all windows.
 */
#include "runtime/application_values.h"

#include <cstdio>
#include <cstring>

#include "base/angle_units.h"
#include "base/internal_error.h"
#include "link/si.h"
#include "link/tek_parser.h"
#include "runtime/encode_value.h"
#include "runtime/interpreter.h"
#include "runtime/op_handlers.h"
#include "runtime/procedures.h"
#include "runtime/qob.h"
#include "runtime/run_time_errors.h"
#include "runtime/stack_helpers.h"
#include "runtime/variables.h"
#include "runtime/window_record.h"

// Numbers the value requests and forms the low 16 bits of every event code; it wraps at 65536, and
// event_code_op hands out the number that the next request will use.
static uint16_t event_number;
// Counts windows with a request pending: raised only when a window starts waiting from
// pending_request -1, lowered by application_request_dropped, never below zero.
static uint32_t outstanding_application_values;

uint32_t get_outstanding_application_values() { return outstanding_application_values; }

void application_request_dropped() {
  if (outstanding_application_values > 0) --outstanding_application_values;
}

// The type letter of <EC>A values by kind; 0: none.
static char type_letter_of(int kind) {
  // Kinds 0 to 5 get lower-case letters and kinds 8 to 13 upper-case ones, compared with the
  // message's letter; kinds 6, 7, 14, 15 and any outside 0..15 have none, so every message for
  // such a variable is refused.
  static const char tdty[16] = {'r', 'i', 'i', 'i', 'i', 's', 0, 0, 'R', 'I', 'I', 'I', 'I', 'S', 0, 0};
  return kind >= 0 && kind < 16 ? tdty[kind] : 0;
}

// ---- Reports ----

static bool check_active(ident_info* context, int process) {
  if (get_process_active(uint32_t(process))) return true;
  char message[40];
  snprintf(message, sizeof message, "process %d not active", process);
  error(message, 0, context);
  return false;
}

void report_tek_value(uint8_t process, int kind, value v) {
  // One message: the encoded value and its line feed.
  char buffer[REAL_REPORT_MAX + 2];
  char* report = buffer;
  unsigned long length = 0;
  switch (kind) {
    case K_REAL:
      length = encode_real(v.r, buffer);
      break;
    case K_ANGLE:
    case K_BOOLEAN:
      encode_int(v.i, buffer);
      // encode_int's form is always taken as three bytes, whatever the value.
      length = 3;
      break;
    case K_INTEGER:
      length = encode_intc(v.i, buffer);
      break;
    case K_CHARACTER:
      buffer[0] = v.c;
      length = 1;
      break;
    case K_STRING: {
      const char* text = v.s != nullptr ? v.s : "";
      // A string gets its own buffer of string_report_size bytes plus room for the line feed; the
      // string belongs to the report and is freed once encoded, and a null string is reported as
      // empty.
      report = static_cast<char*>(CheckedMalloc(string_report_size(text) + 2));
      length = encode_string(text, report);
      if (v.s != nullptr) CheckedFree(v.s);
      break;
    }
    default:
      internal_error(729, "ui");
  }
  report[length++] = '\n';
  write_to_process(process, report, length);
  if (report != buffer) CheckedFree(report);
}

// The stack from its bottom: the process number, then pairs (value, kind).
// The kinds are the program's: damaged code may give one that has no report,
// and then nothing is sent.
template <typename Send>
static const uint8_t* report_values(ident_info* context, const uint8_t* pc, const char* operation, Send send) {
  if (values_missing(1, operation, context)) return nullptr;
  // Every kind is checked before any value is sent, so one bad kind sends nothing at all; a last
  // value with no kind after it is skipped by the loop condition.
  for (value* slot = sb + 1; slot + 1 <= sp; slot += 2)
    if (slot[1].u > K_STRING) {
      char message[80];
      snprintf(message, sizeof message, "%s - a value of a kind it cannot report", operation);
      error(message, 0, context);
      return nullptr;
    }
  uint8_t process = uint8_t(sb[0].i);
  if (!check_active(context, process)) return nullptr;
  for (value* slot = sb + 1; slot + 1 <= sp; slot += 2) send(process, int(slot[1].i), slot[0]);
  // Empties the stack by setting sp one below its bottom.
  sp = sb - 1;
  return pc;
}

const uint8_t* report_tek_op(ident_info* context, const uint8_t* pc) {
  return report_values(context, pc, "REPORT_TEK", report_tek_value);
}

const uint8_t* report_ascii_op(ident_info* context, const uint8_t* pc) {
  return report_values(context, pc, "REPORT_ASCII", [](uint8_t process, int kind, value v) {
    // Strings go out as their bare characters, with no encoding or line feed, and are freed; a
    // null string writes nothing. Other kinds are written in encode_value's form, also without a
    // line feed.
    if (kind == K_STRING) {
      if (v.s != nullptr) {
        write_to_process(process, v.s, strlen(v.s));
        CheckedFree(v.s);
      }
      return;
    }
    char text[ENCODE_BUFFER_SIZE];
    write_to_process(process, text, uint32_t(encode_value(text, kind, v)));
  });
}

const uint8_t* event_code_op(ident_info* context, const uint8_t* pc) {
  // Puts the window's global index in the high 16 bits and the next request's number in the low
  // 16: for index 5 and event_number 3 the code is 5 << 16 | 3 = 327683.
  push_int(int32_t(uint32_t(context - globals()) << 16 | event_number));
  return pc;
}

// ---- Value requests ----

const uint8_t* read_application_value_op(ident_info* context, const uint8_t* pc) {
  // The operand byte is the number of values to await; the references that receive them follow it,
  // and re-entry is queued at their offset.
  uint8_t n = pc[0];
  if (!is_window_kind(context->kind) || record_of(context) == nullptr) internal_error(8398, "ui");
  window_record* w = record_of(context);
  if (timing_log_open()) log_time(context, event_number, "Waiting for application value");
  // With WINDOW_BUSY_MAIN set, the main window (global 1) is made busy too and marked
  // WR_BUSY_BY_REQUEST.
  if (window_flag(*context, WINDOW_BUSY_MAIN)) {
    ident_info* main = &globals()[1];
    set_window_busy(main, true);
    record_of(main)->call_flags |= WR_BUSY_BY_REQUEST;
  }
  set_window_busy(context, true);
  w->awaited_values = n;
  // A window already waiting is not counted twice; its older number is replaced, so an answer to
  // that number no longer matches.
  if (w->pending_request == -1) ++outstanding_application_values;
  w->pending_request = event_number;
  ++event_number;
  queue_re_entry(context, statement_offset(pc + 1));
  // Returning nullptr stops the run until the last value arrives.
  return nullptr;
}

// For 'S' the data is a block of count values whose strings are freed first; for other letters
// only the block is freed.
static void free_data(char letter, void* data, int32_t count) {
  if (data == nullptr) return;
  if (letter == 'S') {
    value* block = static_cast<value*>(data);
    for (int32_t i = 0; i < count; ++i)
      if (block[i].s != nullptr) CheckedFree(block[i].s);
  }
  CheckedFree(data);
}

// Moves the values of an array answer into the variable; false when nothing was copied.
static bool enter_array(ident_info* window, ident_info* variable, int32_t count, value* block) {
  int kind = variable->kind - K_ARRAY;
  if (count > 0 && block == nullptr) internal_error(8336, "ui");
  // A negative count or a failed resize copies nothing and returns false, leaving the block to the
  // caller.
  if (count < 0 || !reset_array_size(window, variable, uint32_t(count))) return false;
  for (int32_t e = 0; e < count; ++e) {
    value v = block[e];
    switch (kind) {
      case K_ANGLE: v = integer_value(wrap_angle(v.i)); break;
      case K_BOOLEAN: v = integer_value(v.i != 0); break;
      // A character in an array keeps 7 bits, while a scalar character keeps 8.
      case K_CHARACTER: v = integer_value(v.i & 0x7F); break;
      case K_REAL:
      case K_INTEGER:
      case K_STRING: break;
      default: internal_error(8337, "ui");
    }
    variable->val.a[e] = v;
  }
  process_variable_change(window, variable);
  return true;
}

void enter_application_value(uint32_t event_code, char letter, int32_t integer, float real, void* data) {
  // The high 16 bits name the window; an index outside the globals, not a window, or without a
  // record halts the program.
  uint32_t index = event_code >> 16;
  if (index >= tables[T_GLOBALS].length || !is_window_kind(globals()[index].kind) ||
      record_of(&globals()[index]) == nullptr) {
    fprintf(stderr, "Incorrect event code %lu in <EC>A%c command\n", static_cast<unsigned long>(event_code),
            letter);
    halt("Application program error");
  }
  ident_info* window = &globals()[index];
  window_record* w = record_of(window);
  uint16_t number = uint16_t(event_code & 0xFFFF);
  // An answer whose number is not the window's pending request is reported and dropped, with its
  // data freed, and the window keeps waiting.
  if (w->pending_request != int32_t(number)) {
    display_internal_info("Application/YARL communication error. See stderr for details.", false);
    fprintf(stderr,
            "\nProgramming information:\nApplication program sent <EC>A%c, but window '%s'\n"
            "          is not waiting for event code %lu.\n\n",
            letter, name_of(window), static_cast<unsigned long>(event_code));
    free_data(letter, data, integer);
    return;
  }
  if (w->awaited_values == 0) internal_error(8399, "ui");
  // The next reference of the parked statement names the variable; the resume offset moves past it
  // before the type check, so each answer goes to the following reference.
  const uint8_t* pc = statement_code(w->resume_offset);
  ident_ref ref = read_ref(pc);
  if (ref.selector == 3) internal_error(8323, "ui");
  ident_info* variable = resolve_ref(window, ref, 8323);
  w->resume_offset = statement_offset(pc);

  // A letter of 0, or one that does not match the variable's kind, is refused with an error and
  // its data freed.
  if (type_letter_of(variable->kind) != letter || letter == 0) {
    fprintf(stderr, "Application program sent <EC>A%c, but variable '%s' is %s.\n", letter,
            name_of(variable), type_name(variable->kind));
    free_data(letter, data, integer);
    error("Application program error", 0, window);
    return;
  }
  value v{};
  switch (variable->kind) {
    case K_REAL: v.r = real; break;
    case K_ANGLE: v = integer_value(wrap_angle(integer)); break;
    case K_INTEGER: v = integer_value(integer); break;
    case K_BOOLEAN: v = integer_value(integer != 0); break;
    case K_CHARACTER: v = integer_value(integer & 0xFF); break;
    case K_STRING:
      // The string block becomes the variable's value and is no longer the caller's; null becomes
      // an empty copy.
      v.s = static_cast<char*>(data);
      if (v.s == nullptr) v.s = dup_chars("");
      data = nullptr;
      break;
    default:
      if (!enter_array(window, variable, integer, static_cast<value*>(data))) {
        free_data(letter, data, integer);
        return;
      }
      CheckedFree(data);  // the strings moved into the array
      data = nullptr;
      break;
  }
  // Arrays were already written by enter_array.
  if (!is_array_kind(variable->kind)) change_variable(window, variable, v, true);

  // The window stays parked until the awaited count reaches zero; the log calls the action
  // continued when the resume offset is nonzero after re-entry.
  if (--w->awaited_values != 0) {
    if (timing_log_open()) log_time(window, number, "Received intermediate value");
    return;
  }
  if (timing_log_open()) log_time(window, number, "Received last value, resuming action");
  re_enter(window);
  if (timing_log_open())
    log_time(window, number, record_of(window)->resume_offset != 0 ? "Action continued" : "Action completed");
}
