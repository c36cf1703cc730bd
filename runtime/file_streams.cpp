// The nine file streams of YARL code: OPEN, CLOSE, WRITE and READ. Stream
// errors never stop the program: they are the statements' INTEGER results.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/internal_error.h"
#include "platform/files.h"
#include "runtime/application_values.h"
#include "runtime/encode_value.h"
#include "runtime/interpreter.h"
#include "runtime/op_handlers.h"
#include "runtime/procedures.h"
#include "runtime/run_time_errors.h"
#include "runtime/variables.h"
#include "runtime/window_record.h"

// Each open stream's number is its index in streams, 0 to 8; a null entry is a free slot.
constexpr int N_STREAMS = 9;
// Negative results stay apart from the slot numbers 0 to 8 that a successful OPEN returns.
constexpr int32_t TOO_MANY_OPEN = -24;
constexpr int32_t BAD_COUNT = -8;
constexpr int32_t COUNT_TOO_LARGE = -9;
// Marks that no WRITE statement is in progress.
constexpr ptrdiff_t NO_WRITE = -2;

static FILE* streams[N_STREAMS];
// The stream the current WRITE or READ statement works on; null between statements.
static FILE* stream;
static ptrdiff_t write_start_stack = NO_WRITE;  // slot index above which WRITE values lie
static int32_t stream_error;                  // the statement's result: 0 success

// Closes every open stream and drops any WRITE in progress, so all nine slots are free again.
void close_all_streams() {
  for (FILE*& f : streams) {
    if (f != nullptr) fclose(f);
    f = nullptr;
  }
  stream = nullptr;
  write_start_stack = NO_WRITE;
}

// Makes the stream current only if number names an open slot; otherwise it reports a run-time
// error, and its callers then return null instead of a program counter.
static bool set_stream(ident_info* context, int32_t number) {
  if (number < 0 || number >= N_STREAMS || streams[number] == nullptr) {
    error("Bad file number - file not open", 0, context);
    return false;
  }
  stream = streams[number];
  return true;
}

// A failure that the C library reported: its error number, or `fallback`.
static int32_t library_error(int32_t fallback) { return errno != 0 ? errno : fallback; }

// Pops the mode character and replaces the name below it with the result: the slot number, minus
// the library's error number, or TOO_MANY_OPEN when all nine slots are taken. E.g. with slots 0
// and 1 open, a successful open returns 2.
const uint8_t* open_op(ident_info*, const uint8_t* pc) {
  char mode[2] = {(sp--)->c, '\0'};
  char* name = sp->s;
  int32_t result = TOO_MANY_OPEN;
  int free_slot = 0;
  while (free_slot < N_STREAMS && streams[free_slot] != nullptr) ++free_slot;
  if (free_slot < N_STREAMS) {
    FILE* f = fopen(name != nullptr ? name : "", mode);
    if (f == nullptr) {
      result = -library_error(EINVAL);
    } else {
      streams[free_slot] = f;
      result = free_slot;
    }
  }
  // The stack slot owns the name string, so it is freed before the result overwrites that slot.
  if (name != nullptr) CheckedFree(name);
  set_int(sp, result);
  return pc;
}

const uint8_t* close_op(ident_info* context, const uint8_t* pc) {
  int32_t number = (sp--)->i;
  if (!set_stream(context, number)) return nullptr;
  fclose(streams[number]);
  streams[number] = nullptr;
  // Cleared because the current stream may be the one just closed.
  stream = nullptr;
  return pc;
}

const uint8_t* set_stream_op(ident_info* context, const uint8_t* pc) {
  int32_t number = (sp--)->i;
  if (!set_stream(context, number)) return nullptr;
  // Values that the WRITE pushes from here on lie above this offset, and write_op counts them from
  // it.
  write_start_stack = sp - sb;
  // Reset so that the statement's result comes only from its own writes.
  stream_error = 0;
  return pc;
}

static bool put_text(const char* text, bool line_feed) {
  // errno is cleared so that library_error reports only this call's failure.
  errno = 0;
  if (fputs(text, stream) == EOF || (line_feed && fputc('\n', stream) == EOF)) {
    stream_error = library_error(EIO);
    return false;
  }
  return true;
}

// Writes one value on its own line, except a character, which gets no line feed; returns false
// after a failed write.
static bool write_scalar(int kind, value v) {
  char text[ENCODE_BUFFER_SIZE];
  switch (kind) {
    case K_REAL:
    case K_INTEGER:
      encode_value(text, kind, v);
      return put_text(text, true);
    case K_ANGLE:
      encode_file_value(text, kind, v);
      return put_text(text, true);
    case K_BOOLEAN:
      return put_text(v.i != 0 ? "1" : "0", true);
    case K_CHARACTER:
      text[0] = v.c;
      text[1] = '\0';
      return put_text(text, false);
    case K_STRING: {
      bool ok = put_text(v.s != nullptr ? v.s : "", true);
      // The string value owns its text, so it is freed whether or not the write succeeded.
      if (v.s != nullptr) CheckedFree(v.s);
      return ok;
    }
    default:
      return true;  // a PICTURE writes nothing
  }
}

// Ends the WRITE statement with a run-time error.
static const uint8_t* refuse_statement(const char* message, ident_info* context) {
  // The WRITE state is cleared before the error, so no later statement finds a half-finished
  // WRITE.
  stream = nullptr;
  write_start_stack = NO_WRITE;
  error(message, 0, context);
  return nullptr;
}

const uint8_t* write_op(ident_info* context, const uint8_t* pc) {
  int kind = pc[0];
  set_windows_busy(true);
  if (stream == nullptr || write_start_stack == NO_WRITE) internal_error(6746, "ui");
  // Example: if the WRITE began at sp - sb = 10 and three values were pushed, first is slot 11, sp
  // is slot 13 and count is 3.
  value* first = sb + write_start_stack + 1;
  int32_t count = int32_t(sp + 1 - first);
  // Only the run knows the depth of damaged code: the values below the
  // statement's start taken, or a scalar given as another number of values.
  if (count < 0 || (!is_array_kind(kind) && count != 1))
    return refuse_statement("WRITE - the stack holds other values than it writes", context);
  // The low three bits of kind give the scalar kind that write_scalar gets for each value.
  int scalar = kind & 7;
  bool ok = true;
  if (is_array_kind(kind)) {
    char line[24];
    // An array starts with a line holding a space and its count, e.g. " 3", followed by one
    // element per line.
    snprintf(line, sizeof line, " %d", count);
    ok = put_text(line, true);
  }
  for (value* slot = first; slot <= sp; ++slot) {
    // After a failed write the remaining values are not written, but any that own memory are still
    // freed.
    if (ok) ok = write_scalar(scalar, *slot);
    else if (is_owned_kind(scalar)) free_owned(scalar, slot);
  }
  if (ok && fflush(stream) != 0) stream_error = library_error(EIO);
  // The values are dropped, while stream and its start stay set for the statement's next WRITE or
  // for check_stream_op.
  sp = sb + write_start_stack;
  return pc + 1;
}

// Ends a WRITE statement: the stack must be back at its start, and then the result is pushed,
// either 0 or an error number.
const uint8_t* check_stream_op(ident_info* context, const uint8_t* pc) {
  if (stream == nullptr) internal_error(2926, "ui");
  if (sp - sb != write_start_stack) return refuse_statement("WRITE - values left on the stack", context);
  stream = nullptr;
  write_start_stack = NO_WRITE;
  push_int(stream_error);
  return pc;
}

// Reads one value; false with stream_error set on failure.
static bool read_scalar(int kind, value* out) {
  value v{};
  int32_t failure = 0;
  switch (kind) {
    case K_REAL:
      if (fscanf(stream, "%f", &v.r) != 1) failure = -1;
      break;
    case K_ANGLE: {
      char word[100];
      if (fscanf(stream, "%99s", word) != 1 || decode_value(word, K_ANGLE, &v)) failure = -2;
      break;
    }
    case K_INTEGER: {
      long i;
      if (fscanf(stream, "%ld", &i) != 1) failure = -3;
      else v = integer_value(int32_t(i));
      break;
    }
    case K_BOOLEAN: {
      unsigned long b;
      if (fscanf(stream, "%lu", &b) != 1 || b > 1) failure = -4;
      else v = integer_value(int32_t(b));
      break;
    }
    case K_CHARACTER: {
      int c = fgetc(stream);
      if (c == EOF) failure = -5;
      else v = integer_value(uint8_t(c));
      break;
    }
    case K_STRING: {
      char* line = nullptr;
      size_t capacity = 0;
      ssize_t length = read_line(&line, &capacity, stream);
      if (length < 0) {
        failure = -6;
      } else {
        // The line's own line feed is dropped; a last line without one is kept whole.
        if (length > 0 && line[length - 1] == '\n') line[length - 1] = '\0';
        v.s = dup_chars(line);
      }
      free(line);
      break;
    }
    default:
      internal_error(4959, "ui");
  }
  if (failure != 0) {
    stream_error = failure;
    return false;
  }
  // For kinds numbered up to K_BOOLEAN, the line feed that ends the value is consumed so the next
  // value starts on the next line; any other character is put back.
  if (kind <= K_BOOLEAN) {
    int c = fgetc(stream);
    if (c != '\n' && c != EOF) ungetc(c, stream);
  }
  *out = v;
  return true;
}

// Consumes everything up to and including the next line feed, here the rest of an array's count
// line.
static void skip_line() {
  int c;
  do c = fgetc(stream);
  while (c != '\n' && c != EOF);
}

// Reads up to `limit` elements (all of them must come unless open) into the array.
static void read_array(ident_info* context, ident_info* variable, uint32_t limit, bool open) {
  // Elements are gathered first so the array is resized once, to the number actually read. E.g. an
  // open read with limit 10 and 4 values left in the file leaves the array with 4 elements.
  int kind = variable->kind - K_ARRAY;
  std::vector<value> elements;
  value v{};
  while (elements.size() < limit) {
    if (open) {
      int c = fgetc(stream);
      // An open read ends quietly at end of file, while a counted read stops only when read_scalar
      // fails and sets stream_error.
      if (c == EOF) break;
      ungetc(c, stream);
    }
    if (!read_scalar(kind, &v)) break;
    elements.push_back(v);
  }
  if (!reset_array_size(context, variable, uint32_t(elements.size()))) {
    // If the resize fails, elements that own memory are freed, since nothing else will hold them.
    for (value& e : elements)
      if (is_owned_kind(kind)) free_owned(kind, &e);
    return;
  }
  for (size_t i = 0; i < elements.size(); ++i) variable->val.a[i] = elements[i];
  process_variable_change(context, variable);
}

const uint8_t* read_op(ident_info* context, const uint8_t* pc) {
  set_windows_busy(true);
  // An operand byte of 128 or more means the last variable is an open array and n = c - 127 (130
  // gives 3); otherwise n = c + 1 (0 gives 1), so n is at most 128.
  uint8_t c = *pc++;
  bool open_last = c >= 128;
  uint32_t n = open_last ? c - 127u : c + 1u;
  ident_info* variables[256];
  for (uint32_t i = 0; i < n; ++i) variables[i] = decode_ref(context, pc, 4958);
  // The open array's maximum lies above the stream number on the stack.
  int32_t open_max = open_last ? (sp--)->i : 0;
  int32_t number = (sp--)->i;
  if (!set_stream(context, number)) return nullptr;
  stream_error = 0;
  // Reading stops at the first failure, and the variables after it keep their values.
  for (uint32_t i = 0; i < n && stream_error == 0; ++i) {
    ident_info* variable = variables[i];
    if (open_last && i == n - 1) {
      // A negative maximum reads nothing, and the limit never exceeds the variable's word2.
      uint32_t limit = open_max < 0 ? 0 : uint32_t(open_max);
      if (limit > variable->word2) limit = variable->word2;
      read_array(context, variable, limit, true);
    } else if (is_array_kind(variable->kind)) {
      unsigned count;
      // %u skips the leading space that WRITE put before the count.
      if (fscanf(stream, "%u", &count) != 1) {
        stream_error = BAD_COUNT;
        break;
      }
      if (count > variable->word2) {
        stream_error = COUNT_TOO_LARGE;
        break;
      }
      skip_line();
      read_array(context, variable, count, false);
    } else {
      value v{};
      // A scalar is changed only when its read succeeds.
      if (read_scalar(variable->kind, &v)) change_variable(context, variable, v, true);
    }
  }
  // READ has no closing op, so the stream is cleared and the result pushed here.
  stream = nullptr;
  push_int(stream_error);
  return pc;
}
