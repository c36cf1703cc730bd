#include "runtime/interpreter.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "base/internal_error.h"
#include "platform/posix_services.h"
#include "runtime/file_ops.h"
#include "runtime/fused_forms.h"
#include "runtime/image_ops.h"
#include "runtime/material_ops.h"
#include "runtime/op_handlers.h"
#include "runtime/opcode_table.h"
#include "runtime/procedures.h"
#include "runtime/qob.h"
#include "runtime/rendering_ops.h"
#include "runtime/run_time_errors.h"
#include "runtime/save_resources.h"
#include "runtime/stack_helpers.h"
#include "runtime/variables.h"
#include "runtime/window_ops.h"
#include "runtime/window_record.h"
#ifdef QOB_CODE_OBSERVER
#include "runtime/code_observer.h"
#define OBSERVE_RUN_START(context) observe_run_start(context)
#define OBSERVE_RUN_END() observe_run_end()
#define OBSERVE(context, pc, top) observe_instruction(context, pc, top)
#else
#define OBSERVE_RUN_START(context) ((void)0)
#define OBSERVE_RUN_END() ((void)0)
#define OBSERVE(context, pc, top) ((void)0)
#endif

op_handler op_proc[N_OPCODES];

// The slots each opcode surely takes: where the load-time check could not
// count the stack (after an array push or a call it cannot count), the loop
// checks them before the instruction reads any, so that damaged code ends in
// a run-time error instead of reading or writing below the stack's base.
// Opcodes whose number of values only the run knows check their own, and
// so do those that take arrays whose length they judge (their row counts
// the array of the length they take).
static constexpr struct slots_taken {
  int8_t by_op[256] = {};
  constexpr slots_taken() {
    using namespace opcode;
    for (int op = 0; op < 256; ++op) {
      const opcode_row& row = OPCODES.by_op[op];
      bool fixed = row.stack == stack_rule::FIXED || row.stack == stack_rule::GROWS;
      by_op[op] = row.name != nullptr && fixed ? row.pops : 0;
    }
    for (uint8_t op : {SET_FOG, GL_SET_CLIPPLANE, MODIFY_COLOR, SAVE_IMAGE, SAVE_TARQ_LIGHT, SET_DISPLAY_OPTION,
                       SET_ENVIRONMENT, SET_MATERIAL, SET_STEREO_ATTRIBUTES, TEST_PERFORMANCE})
      by_op[op] = 0;
  }
} TAKEN;

value* sb;
value* se;
value* sp;
value* sm;

bool rterror;
bool wc_ok;
bool all_busy;

constexpr uint32_t STACK_STEP = 64;  // slots

static uint32_t* stack_sizes;
static uint32_t stack_sizes_capacity;
static uint32_t size_buffer_len;

struct op_entry {
  uint8_t opcode;
  op_handler handler;
  handler_set set;
};

// Every handler of the opcode table; the loop's own opcodes have none.
static const op_entry handlers[] = {
#define QOB_HANDLER(name, number, handler, set, ...) {opcode::name, handler, handler_set::set},
    QOB_OPCODES(QOB_HANDLER)
#undef QOB_HANDLER
};

static const char* const type_names[20] = {
    "REAL",         "ANGLE",         "INTEGER",         "BOOLEAN",
    "CHARACTER",    "STRING",        "PICTURE",         "*undeclared",
    "REAL-array",   "ANGLE-array",   "INTEGER-array",   "BOOLEAN-array",
    "CHARACTER-array", "STRING-array", "PICTURE-array", "*undeclared-array",
    "MENU",         "PROCEDURE",     "SUB_WINDOW",      "MENU_WINDOW",
};

const char* type_name(int kind) { return kind >= 0 && kind < 20 ? type_names[kind] : "?"; }

const char* name_of(const ident_info* ident) {
  // Names in table 9 are a length byte and the characters; the byte after
  // the name is the next name's length byte, so each is copied out.
  static char buffers[4][256];
  static int next;
  char* buffer = buffers[next++ & 3];
  buffer[0] = '\0';
  const uint8_t* name = ident != nullptr ? ident_name(*ident) : nullptr;
  if (name != nullptr) {
    memcpy(buffer, name + 1, name[0]);
    buffer[name[0]] = '\0';
  }
  return buffer;
}


static size_t picture_size(const uint8_t* picture) {
  uint16_t width, height;
  memcpy(&width, picture + 4, 2);
  memcpy(&height, picture + 6, 2);
  return 8 + size_t(4) * width * height;
}

value copy_owned(int kind, value v) {
  value copy{};
  if (v.raw == 0) return copy;
  if (kind == K_STRING) {
    copy.s = dup_chars(v.s);
  } else {
    size_t size = picture_size(v.p);
    copy.p = static_cast<uint8_t*>(CheckedMalloc(size));
    memcpy(copy.p, v.p, size);
  }
  return copy;
}

void free_owned(int, value* v) {
  if (v->raw != 0) CheckedFree(v->s);
  v->raw = 0;
}

void preset_const_expr_eval(const interpreter_options& options) {
  sb = checked_new_array<value>(STACK_STEP);
  se = sb + STACK_STEP - 1;
  sp = sb - 1;
  sm = sp;
  for (op_handler& h : op_proc) h = un_op;
  for (const op_entry& e : handlers)
    if (e.set == handler_set::EXPRESSION) op_proc[e.opcode] = e.handler;
  stack_sizes_capacity = 16;
  stack_sizes = checked_new_array<uint32_t>(stack_sizes_capacity);
  size_buffer_len = 0;
  reset_fused_forms();
  fusion.enabled = options.fused_forms;
  reset_procedure_locals();
}

void ini_tables() {
  for (const op_entry& e : handlers)
    if (e.set == handler_set::OPERATION) op_proc[e.opcode] = e.handler;
}

void cleanup_const_expr_eval() {
  reset_fused_forms();
  reset_procedure_locals();
  if (sb != nullptr) CheckedFree(sb);
  sb = se = sp = sm = nullptr;
  if (stack_sizes != nullptr) CheckedFree(stack_sizes);
  stack_sizes = nullptr;
  stack_sizes_capacity = size_buffer_len = 0;
}

// Keeps sp and sm at their slot numbers across the move.
static void resize_stack(uint32_t slots) {
  ptrdiff_t top = sp - sb, mark = sm - sb;
  sb = static_cast<value*>(CheckedRealloc(sb, slots * sizeof(value)));
  se = sb + slots - 1;
  sp = sb + top;
  sm = sb + mark;
}

void increase_stack() { resize_stack(uint32_t(se - sb + 1) + STACK_STEP); }

void allocate_stack_space(uint32_t n) {
  uint64_t needed = uint64_t(n) + used_slots();
  if (needed <= uint64_t(se - sb + 1)) return;
  if (needed > MAX_STACK_SLOTS) internal_error(8570, "evcx");
  resize_stack(uint32_t((needed + STACK_STEP) / STACK_STEP * STACK_STEP));
}

bool push_stack_size(uint32_t used) {
  if (size_buffer_len == stack_sizes_capacity) {
    if (stack_sizes_capacity >= (1u << 20)) return false;
    stack_sizes_capacity *= 2;
    stack_sizes = static_cast<uint32_t*>(
        CheckedRealloc(stack_sizes, stack_sizes_capacity * sizeof(uint32_t)));
  }
  stack_sizes[size_buffer_len++] = used;
  return true;
}

bool pop_stack_size(uint32_t* used) {
  if (size_buffer_len == 0) return false;
  *used = stack_sizes[--size_buffer_len];
  return true;
}

ident_info* resolve_ref(ident_info* context, ident_ref ref, int) {
  ident_info* found = lookup_ref(context, ref);
  if (found != nullptr) return found;
  // Damaged code naming a local that the running frame or window does not
  // have (behind a context switch, or a window's local in a procedure that
  // another window calls): only the run knows. Where the error does not end
  // the server (the debugger, the Interface Builder), the operation goes on
  // with an undeclared identifier of its own and the run ends after it.
  error("a reference to a local that the running code does not have", 0, context);
  static ident_info nothing;
  nothing = ident_info{};
  nothing.kind = K_UNDECLARED;
  return &nothing;
}

ident_info* lookup_ref(ident_info* context, ident_ref ref) {
  if (ref.selector != 0 && (!is_window_kind(context->kind) || record_of(context) == nullptr)) return nullptr;
  switch (ref.selector) {
    case 0:
      if (ref.index < tables[T_GLOBALS].length) return &globals()[ref.index];
      break;
    case 1: {
      const call_frame* frame = record_of(context)->top;
      if (ref.index < frame->local_count) return &frame->locals[ref.index];
      break;
    }
    case 2: {
      const ident_info& window = globals()[record_of(context)->top->window];
      if (ref.index < window.word6) return &record_of(&window)->locals[ref.index];
      break;
    }
    default:
      break;
  }
  return nullptr;
}

const uint8_t* un_op(ident_info*, const uint8_t* pc) {
  fprintf(stderr, "Bad op code %d at %d", pc[-1], int(statement_offset(pc - 1)));
  fflush(stderr);
  internal_error(63, "evcx");
}

// ---- Constants and jumps ----

const uint8_t* push_byte_op(ident_info*, const uint8_t* pc) {
  push_int(pc[0]);
  return pc + 1;
}

const uint8_t* push_short_op(ident_info*, const uint8_t* pc) {
  push_int(get_u16(pc));
  return pc + 2;
}

const uint8_t* push_long_op(ident_info*, const uint8_t* pc) {
  push_int(int32_t(get_u32(pc)));
  return pc + 4;
}

static const uint8_t* push_string(const uint8_t* text, uint32_t length) {
  value v{};
  v.s = static_cast<char*>(CheckedMalloc(length + 1));
  memcpy(v.s, text, length);
  v.s[length] = '\0';
  push_value(v);
  return text + length;
}

const uint8_t* push_0_string_op(ident_info*, const uint8_t* pc) { return push_string(pc, 0); }
const uint8_t* push_8_string_op(ident_info*, const uint8_t* pc) { return push_string(pc + 1, pc[0]); }
const uint8_t* push_16_string_op(ident_info*, const uint8_t* pc) {
  return push_string(pc + 2, get_u16(pc));
}

const uint8_t* push_picture_op(ident_info*, const uint8_t* pc) {
  uint32_t header = get_u32(pc);
  uint16_t width = get_u16(pc + 4), height = get_u16(pc + 6);
  size_t pixels = size_t(4) * width * height;
  value v{};
  v.p = static_cast<uint8_t*>(CheckedMalloc(8 + pixels));
  memcpy(v.p, &header, 4);
  memcpy(v.p + 4, &width, 2);
  memcpy(v.p + 6, &height, 2);
  memcpy(v.p + 8, pc + 8, pixels);
  push_value(v);
  return pc + 8 + pixels;
}

const uint8_t* if_op(ident_info*, const uint8_t* pc) {
  int32_t condition = (sp--)->i;
  return condition != 0 ? pc + 4 : statement_code(get_u32(pc));
}

const uint8_t* jump_op(ident_info*, const uint8_t* pc) { return statement_code(get_u32(pc)); }

const uint8_t* release_op(ident_info*, const uint8_t*) { return nullptr; }

// ---- The loop ----

constexpr int64_t BUSY_AFTER = 50;        // ticks of real time
constexpr int64_t SLOW_CPU = 50;          // ticks of processor time
constexpr uint64_t SLOW_INSTRUCTIONS = 2000;

static int64_t cpu_now() {
  cpu_ticks t = process_cpu_ticks();
  return t.user + t.system;
}

static void report_slow_run(ident_info* context, int64_t cpu, uint64_t instructions) {
  display_internal_info("Please simplify YARL code for better response times. See stderr for details.",
                        false);
  fprintf(stderr,
          "\nProgramming information:\n %g CPU seconds spent, %lu YARL instructions executed in\n"
          " %s '%s', ",
          double(cpu) / 100.0, static_cast<unsigned long>(instructions), type_name(context->kind),
          name_of(context));
  if (context != &globals()[1]) build_traceback(context, "time limit execeeded", true);
  fputs("\n Please simplify YARL code for better response times.\n\n", stderr);
}

static inline bool plain_global(const ident_info* v, const ident_info* g, uint32_t n_globals) {
  return v >= g + N_PREDEFINED && v < g + n_globals && v->kind < K_ARRAY && only_counted(v);
}

static inline bool is_number_array(int kind) { return kind == K_ARRAY + K_INTEGER || kind == K_ARRAY + K_REAL; }

// An array global whose element assignments need no more than a count.
static inline bool plain_array(const ident_info* v, const ident_info* g) {
  return v >= g + N_PREDEFINED && only_counted(v);
}

// An INTEGER or REAL element within the array's size.
static inline void assign_plain_element(ident_info* v, uint32_t index, value x) {
  value& element = v->val.a[index];
  if (element.u == x.u) return;
  element = integer_value(x.i);
  ++v->count;
}

// An INTEGER local of the running frame, or null.
static inline ident_info* integer_local(ident_info* locals, uint32_t count, uint16_t index) {
  return index < count && locals[index].kind == K_INTEGER ? &locals[index] : nullptr;
}

// A form over INTEGER locals as it runs in the frame whose locals are given:
// its run copy with those locals in it; null when the frame has no such local.
static fused_form* with_locals(const fused_form* f, ident_info* locals, uint32_t count) {
  fused_form* run = f->run;
  if ((f->locals & 1) && (run->left = integer_local(locals, count, f->local_index[0])) == nullptr) return nullptr;
  if ((f->locals & 2) && (run->right = integer_local(locals, count, f->local_index[1])) == nullptr) return nullptr;
  if ((f->locals & 4) && (run->assigned = integer_local(locals, count, f->local_index[2])) == nullptr)
    return nullptr;
  return run;
}

[[noreturn]] static void null_string_pushed(const ident_info* variable) {
  fprintf(stderr, "Error - string pointer is NULL.\n        String variable '%s'.\n", name_of(variable));
  internal_error(4678, "ui");
}

static value concatenated(const char* a, const char* b) {
  size_t la = strlen(a), lb = strlen(b);
  value v{};
  v.s = static_cast<char*>(CheckedMalloc(la + lb + 1));
  memcpy(v.s, a, la);
  memcpy(v.s + la, b, lb + 1);
  return v;
}

// Direct-threaded: every handler ends in its own dispatch. The stack top
// lives in `top` and is written back to sp around every out-of-line call.
// The opcodes run here keep their op_proc entries for the table's sake.
void interpret_code(ident_info* context, const uint8_t* pc, bool window_code) {
#define E(n)                                                                                            \
  ((n) >= opcode::CONSTANT_0 ? &&op_constant                                                            \
   : (n) == opcode::IF ? &&op_if                                                                        \
   : (n) == opcode::ASSIGN_ELEMENT ? &&op_assign_element                                                \
   : (n) == opcode::JUMP ? &&op_jump                                                                    \
   : (n) == opcode::ASSIGN_SCALAR ? &&op_assign_scalar                                                  \
   : (n) == opcode::PUSH_ELEMENT ? &&op_push_element                                                    \
   : (n) == opcode::PUSH_BYTE ? &&op_push_byte                                                          \
   : (n) == opcode::PUSH_LONG ? &&op_push_long                                                          \
   : (n) == opcode::PROCEDURE_RETURN ? &&op_procedure_return                                            \
   : (n) == opcode::PUSH_VAR ? &&op_push_var                                                            \
   : (n) == opcode::PROCEDURE ? &&op_procedure                                                          \
   : (n) == opcode::PUSH_SHORT ? &&op_push_short                                                        \
   : (n) == opcode::RELEASE ? &&op_release                                                              \
   : (n) == opcode::CONTEXT ? &&op_context                                                              \
   : (n) == opcode::ADD_INTEGER ? &&op_add_integer                                                      \
   : (n) == opcode::SUB_INTEGER ? &&op_sub_integer                                                      \
   : (n) == opcode::EQ ? &&op_eq                                                                        \
   : (n) == opcode::GE ? &&op_ge                                                                        \
   : (n) == opcode::GT ? &&op_gt                                                                        \
   : (n) == opcode::LE ? &&op_le                                                                        \
   : (n) == opcode::LT ? &&op_lt                                                                        \
   : (n) == opcode::NE ? &&op_ne                                                                        \
   : &&op_call)
#define E4(n) E(n), E(n + 1), E(n + 2), E(n + 3)
#define E16(n) E4(n), E4(n + 4), E4(n + 8), E4(n + 12)
#define E64(n) E16(n), E16(n + 16), E16(n + 32), E16(n + 48)
  static void* const dispatch[256] = {E64(0), E64(64), E64(128), E64(192)};
#undef E64
#undef E16
#undef E4
#undef E
  static void* const fused[N_FUSED_KINDS] = {
      &&fused_eq_if,      &&fused_ne_if,      &&fused_lt_if, &&fused_le_if,        &&fused_gt_if,
      &&fused_ge_if,      &&fused_add_assign, &&fused_sub_assign, &&fused_mod_assign, &&fused_concat_assign,
      &&fused_element_add, &&fused_element_sub, &&fused_add_push, &&fused_sub_push, &&fused_over_locals,
      &&fused_call,
  };

  int64_t real_start = ticks();
  int64_t cpu_start = cpu_now();
  rterror = false;
  // Every run starts on an empty stack: values an earlier run of damaged
  // code left (at a depth only the run could know) end this one.
  if (sp + 1 != sb) {
    sp = sb - 1;
    error("values left on the stack by the code that ran before", 0, context);
  }
  if (window_code) {
    window_record* w = record_of(context);
    if (w->state & WR_RUNNING) error("Window code recursion", 0, context);
    w->state |= WR_RUNNING;
  }
  // A run made inside another one (a when-changed list, a window's code)
  // gives the mark back where it found it, for the code it interrupted.
  const ptrdiff_t outer_mark = sm - sb;
  sm = sp;
  follow_statement_code();
  follow_procedure_locals();
  ident_info* const g = globals();
  const uint32_t n_globals = tables[T_GLOBALS].length;
  uint64_t instructions = 0;
  uint64_t next_check = 1024;  // the busy and end-signal checks run every 1024 instructions
  value* top = sp;
  // The running frame, followed after everything that may call or return.
  static const call_frame no_frame{};
  const call_frame* frame = &no_frame;
  fused_form* f = nullptr;
  uint32_t done_instructions = 0;
  value x{};

#define PUSH(v)                   \
  do {                            \
    if (++top > se) {             \
      sp = top;                   \
      increase_stack();           \
      top = sp;                   \
    }                             \
    *top = (v);                   \
  } while (0)
#define FOLLOW_FRAME()                                                                                \
  do {                                                                                                \
    frame = is_window_kind(context->kind) && record_of(context) != nullptr ? record_of(context)->top \
                                                                           : &no_frame;              \
  } while (0)
// After a call or return made inline, whose context is a window with its record.
#define FOLLOW_CALL()                \
  do {                               \
    frame = record_of(context)->top; \
  } while (0)
// A reference of a push or assignment: globals and the frame's locals inline.
#define VARIABLE(ref, error_number)                                                          \
  ((ref).selector == 0 && (ref).index < n_globals           ? &g[(ref).index]               \
   : (ref).selector == 1 && (ref).index < frame->local_count ? &frame->locals[(ref).index] \
                                                             : find_ref(context, (ref), (error_number)))
// The instruction whose opcode is at pc[-1] takes `n` slots: fewer end the
// run. The base is read where the check stands, not ahead of the dispatch
// for every instruction.
#define NEED(n)                                                                        \
  do {                                                                                 \
    if (top - *static_cast<value* volatile*>(&sb) < (n) - 1) goto values_missing_here; \
  } while (0)
#define NEXT(n)                                      \
  do {                                               \
    instructions += (n);                             \
    if (instructions >= next_check) goto busy_check; \
    OBSERVE(context, pc, top);                       \
    goto* dispatch[*pc++];                           \
  } while (0)
// An inline comparison of INTEGERs; other kinds go to the handler.
#define COMPARE(holds)                 \
  do {                                 \
    NEED(2);                           \
    if (pc[0] != K_INTEGER) goto op_call; \
    int32_t r = top->i;                \
    --top;                             \
    int32_t l = top->i;                \
    (void)l;                           \
    (void)r;                           \
    set_int(top, (holds));             \
    pc += 1;                           \
    NEXT(1);                           \
  } while (0)
// Goes on at the next form directly where the sequence leads to one.
#define FUSED_IF(holds)                                              \
  do {                                                               \
    int32_t l = f->left->val.i;                                      \
    int32_t r = f->right != nullptr ? f->right->val.i : f->constant; \
    if (holds) {                                                     \
      pc = f->next;                                                  \
      done_instructions = f->instructions;                           \
      f = linked_form(&f->next_form, pc);                            \
    } else {                                                         \
      pc = f->branch;                                                \
      done_instructions = 4;                                         \
      f = linked_form(&f->branch_form, pc);                          \
    }                                                                \
    goto fused_next;                                                 \
  } while (0)

  OBSERVE_RUN_START(context);
  if (pc == nullptr || rterror) goto done;
  FOLLOW_FRAME();
  OBSERVE(context, pc, top);
  goto* dispatch[*pc++];

op_constant:
  PUSH(integer_value(pc[-1] - 222));
  NEXT(1);
op_push_byte:
  PUSH(integer_value(pc[0]));
  pc += 1;
  NEXT(1);
op_push_short:
  PUSH(integer_value(get_u16(pc)));
  pc += 2;
  NEXT(1);
op_push_long:
  PUSH(integer_value(int32_t(get_u32(pc))));
  pc += 4;
  NEXT(1);
op_push_var: {
  f = fused_form_at(pc - 1);
  if (f != nullptr) {
    --pc;  // forms start at their first opcode, also when one leads to the next
    goto* fused[f->kind];
  }
plain_push_var:
  ident_ref ref = read_ref(pc);
  ident_info* v = VARIABLE(ref, 4670);
  if (is_owned_kind(v->kind)) {
    if (v->kind == K_STRING && v->val.s == nullptr) null_string_pushed(v);
    PUSH(copy_owned(v->kind, v->val));
  } else {
    PUSH(v->val);
  }
  NEXT(1);
}
op_assign_scalar: {
  NEED(1);
  ident_ref ref = read_ref(pc);
  ident_info* v = VARIABLE(ref, 2796);
  x = *top--;
  if (plain_global(v, g, n_globals) || (ref.selector == 1 && v->kind < K_ARRAY && only_counted(v))) {
    assign_plain(v, x);
    NEXT(1);
  }
  sp = top;
  change_variable(context, v, x, true);
  top = sp;
  FOLLOW_FRAME();
  if (rterror) {
    ++instructions;
    goto done;
  }
  NEXT(1);
}
  // Elements of INTEGER and REAL global arrays within their size; the rest,
  // and every error, go to the handlers.
op_push_element: {
  NEED(1);
  const uint8_t* operand = pc;
  ident_ref ref = read_ref(pc);
  const ident_info* v = ref.selector == 0 && ref.index < n_globals ? &g[ref.index] : nullptr;
  if (v == nullptr || !is_number_array(v->kind) || top->u >= v->word6) {
    pc = operand;
    goto op_call;
  }
  *top = v->val.a[top->u];
  NEXT(1);
}
op_assign_element: {
  NEED(2);
  const uint8_t* operand = pc;
  ident_ref ref = read_ref(pc);
  ident_info* v = ref.selector == 0 && ref.index < n_globals ? &g[ref.index] : nullptr;
  if (v == nullptr || !is_number_array(v->kind) || !plain_array(v, g) || top[-1].u >= v->word6) {
    pc = operand;
    goto op_call;
  }
  assign_plain_element(v, top[-1].u, top[0]);
  top -= 2;
  NEXT(1);
}
op_if: {
  NEED(1);
  int32_t condition = (top--)->i;
  pc = condition != 0 ? pc + 4 : statement_code(get_u32(pc));
  NEXT(1);
}
op_jump:
  pc = statement_code(get_u32(pc));
  NEXT(1);
op_add_integer:
  NEED(2);
  --top;
  set_int(top, int32_t(top[0].u + top[1].u));
  NEXT(1);
op_sub_integer:
  NEED(2);
  --top;
  set_int(top, int32_t(top[0].u - top[1].u));
  NEXT(1);
  // The comparisons, each as a plain opcode and as the fused compare-and-branch.
#define COMPARISONS(X) X(eq, ==) X(ne, !=) X(lt, <) X(le, <=) X(gt, >) X(ge, >=)
#define COMPARISON_HANDLERS(name, op) \
  op_##name:                          \
  COMPARE(l op r);                    \
  fused_##name##_if:                  \
  FUSED_IF(l op r);
  COMPARISONS(COMPARISON_HANDLERS)
#undef COMPARISON_HANDLERS
#undef COMPARISONS
op_context:
  context = decode_ref(context, pc, 8599);
  FOLLOW_FRAME();
  NEXT(1);
  // Calls at a call site's form enter here, every other call through the
  // handler, which reads its site; both take enter_call.
op_procedure:
  f = fused_form_at(pc - 1);  // the only forms at a call are call sites
  if (f == nullptr) goto op_call;
fused_call:  // also linked from the form before it
  pc = enter_call(context, &f->call, f->next, top);
  FOLLOW_CALL();
  if (pc == nullptr) {
    ++instructions;
    goto done;
  }
  NEXT(1);
op_procedure_return:
  pc = leave_call(context, top);
  FOLLOW_CALL();
  if (pc == nullptr) {
    ++instructions;
    goto done;
  }
  NEXT(1);
op_release:
  ++instructions;
  goto done;
op_call:
  NEED(TAKEN.by_op[pc[-1]]);
  sp = top;
  pc = op_proc[pc[-1]](context, pc);
  top = sp;
  FOLLOW_FRAME();
  if (pc == nullptr || rterror) {
    ++instructions;
    goto done;
  }
  NEXT(1);

fused_add_assign:
  x = integer_value(int32_t(f->left->val.u + uint32_t(f->right != nullptr ? f->right->val.i : f->constant)));
  goto fused_assign;
fused_sub_assign:
  x = integer_value(int32_t(f->left->val.u - uint32_t(f->right != nullptr ? f->right->val.i : f->constant)));
  goto fused_assign;
fused_element_add:
fused_element_sub: {
  // Out of the array or not plain: the plain instructions, which raise the error.
  ident_info* a = f->assigned;
  uint32_t index = f->left->val.u;
  if (index >= a->word6 || !plain_array(a, g)) {
    ++pc;
    goto plain_push_var;
  }
  uint32_t operand = f->right != nullptr ? f->right->val.u : uint32_t(f->constant);
  if (f->kind == FUSED_ELEMENT_SUB) operand = 0u - operand;
  assign_plain_element(a, index, integer_value(int32_t(a->val.a[index].u + operand)));
  goto fused_go_on;
}
fused_add_push:
  PUSH(integer_value(int32_t(f->left->val.u + uint32_t(f->right != nullptr ? f->right->val.i : f->constant))));
  if (f->pushes_number) PUSH(integer_value(f->number));
  goto fused_go_on;
fused_sub_push:
  PUSH(integer_value(int32_t(f->left->val.u - uint32_t(f->right != nullptr ? f->right->val.i : f->constant))));
  if (f->pushes_number) PUSH(integer_value(f->number));
  goto fused_go_on;
fused_mod_assign: {
  // By 0 the plain instructions raise the error; by -1 no division traps.
  int32_t divisor = f->right != nullptr ? f->right->val.i : f->constant;
  if (divisor == 0) {
    ++pc;
    goto plain_push_var;
  }
  x = integer_value(divisor == -1 ? 0 : f->left->val.i % divisor);
  goto fused_assign;
}
fused_concat_assign:
  if (f->left->val.s == nullptr || f->right->val.s == nullptr) {
    ++pc;
    goto plain_push_var;
  }
  x = concatenated(f->left->val.s, f->right->val.s);
fused_assign:
  // A form's target is a plain global of its kind from its decoding on.
  if (only_counted(f->assigned)) {
    assign_plain(f->assigned, x);
  } else {
    sp = top;
    change_variable(context, f->assigned, x, true);
    top = sp;
    FOLLOW_FRAME();
    if (rterror) {
      // The run ends at the assignment: the sequence's jump, if any, is not taken.
      instructions += 4;
      goto done;
    }
  }
fused_go_on:
  pc = f->next;
  done_instructions = f->instructions;
  f = linked_form(&f->next_form, pc);
fused_next:
  instructions += done_instructions;
  if (instructions >= next_check) goto busy_check;
  if (f != nullptr) goto* fused[f->kind];
  OBSERVE(context, pc, top);
  goto* dispatch[*pc++];

fused_over_locals:
  // A copy of the form with the running frame's locals in it; without them
  // there, the plain instructions run.
  {
    fused_form* run = with_locals(f, frame->locals, frame->local_count);
    if (run == nullptr) {
      ++pc;
      goto plain_push_var;
    }
    f = run;
  }
  goto* fused[f->kind];

values_missing_here:
  sp = top;
  raise_values_missing(OPCODES.by_op[pc[-1]].name, context);
  ++instructions;
  goto done;

busy_check:
  next_check = (instructions | 1023) + 1;
  // A long or endless run does not hold back an end signal: no save is
  // under way between instructions.
  end_if_signalled();
  if (!all_busy && ticks() - real_start > BUSY_AFTER) {
    sp = top;
    set_windows_busy(true);
    top = sp;
    FOLLOW_FRAME();
  }
  OBSERVE(context, pc, top);
  goto* dispatch[*pc++];

done:
  OBSERVE_RUN_END();
  sp = top;
  if (instructions >= next_check && !all_busy && ticks() - real_start > BUSY_AFTER) set_windows_busy(true);
#undef PUSH
#undef FOLLOW_FRAME
#undef FOLLOW_CALL
#undef VARIABLE
#undef NEXT
#undef NEED
#undef COMPARE
#undef FUSED_IF
#undef OBSERVE
#undef OBSERVE_RUN_START
#undef OBSERVE_RUN_END
  if (rterror) {
    sp = sb - 1;
    size_buffer_len = 0;
  }
  if (instructions > SLOW_INSTRUCTIONS) {
    int64_t cpu = cpu_now() - cpu_start;
    if (cpu > SLOW_CPU) report_slow_run(context, cpu, instructions);
  }
  if (window_code) record_of(context)->state &= uint8_t(~WR_RUNNING);
  finish_stopped_run(context);
  sm = sb + outer_mark;
  wc_ok = true;
}

void run_with_the_stack_set_aside(ident_info* context, const uint8_t* code, bool window_code) {
  uint32_t held = used_slots();
  if (held == 0) return interpret_code(context, code, window_code);
  value* waiting = checked_new_array<value>(held);
  memcpy(waiting, sb, held * sizeof(value));
  sp = sb - 1;
  interpret_code(context, code, window_code);
  allocate_stack_space(held);
  memcpy(sb, waiting, held * sizeof(value));
  CheckedFree(waiting);
  sp = sb + held - 1;
}

void interpret_code_to(ident_info* context, uint32_t offset, uint32_t end, bool window_code) {
  uint8_t* code = tables[T_CODE].as<uint8_t>();
  uint8_t saved = code[end];
  code[end] = 107;  // release
  suspend_fused_forms();
  interpret_code(context, code + offset, window_code);
  resume_fused_forms();
  code[end] = saved;
}
