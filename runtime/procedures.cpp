/*
 * Keeps a call stack of frames for each window, with procedure locals in segments, and runs code
 * on them: procedure calls and returns, sub-window returns, menu actions, re-entry and
 * WHEN_CHANGED lists. A call takes slots from the window's segments, copies the procedure's
 * templates from T_PROC_LOCALS, pops the arguments from sp and pushes a frame holding its return
 * position and the prior segment height. A return pops the frame, assigns the result pairs at that
 * position, then frees what the locals own and restores the height. return_to_menu unwinds every
 * frame above frames[0].
 */
#include "runtime/procedures.h"

#include "link/si.h"
#include "view/views.h"

#include <cstdio>
#include <cstring>

#include "base/internal_error.h"
#include "link/si.h"
#include "runtime/application_values.h"
#include "runtime/graphics_input_ops.h"
#include "runtime/interpreter.h"
#include "runtime/op_handlers.h"
#include "runtime/run_time_errors.h"
#include "runtime/stack_helpers.h"
#include "runtime/variables.h"
#include "runtime/widget_callbacks.h"
#include "view/views.h"

// The caller that start_cancel_action records for a pop-up sub-window. clear_queues sets it back
// to 0 when it clears that window.
uint16_t active_calling_window;

// execute_when_changed_statement_list returns at once on this value, so a change made inside a
// list does not start the same list again. when_changed_op treats it like an empty slot when it
// looks for duplicates.
constexpr uint32_t WC_RUNNING = 0x7FFFFFFF;  // the list of this slot is running


// ---- Call stacks ----

void create_call_stack(ident_info* window) {
  // The stack starts with one frame, the window's own: NO_PROCEDURE, no locals, nothing owned, and
  // the window's own index. Top points at it, so a depth of 0 means no call is open.
  window_record* w = record_of(window);
  w->frame_capacity = 1;
  w->frames = checked_new_array<call_frame>(1);
  w->frames[0] = call_frame{0, 0, NO_PROCEDURE, 0, index_of(window), false, nullptr, nullptr, 0, 0};
  w->top = w->frames;
}

void destroy_call_stack(ident_info* window) {
  window_record* w = record_of(window);
  // Returns here when the stack was never created or is already destroyed, so a second call does
  // nothing.
  if (w->frames == nullptr) return;
  // Unwinding first frees what the open frames' locals own, before the segment slots that hold
  // those locals are freed below.
  return_to_menu(window);
  CheckedFree(w->frames);
  w->frames = w->top = nullptr;
  for (uint16_t i = 0; i < w->n_segments; ++i) CheckedFree(w->segments[i].slots);
  if (w->segments != nullptr) CheckedFree(w->segments);
  w->segments = nullptr;
  w->n_segments = w->segment = 0;
  w->segment_used = 0;
}

bool is_procedure_frame(const call_frame* frame) { return frame->procedure != NO_PROCEDURE; }

// The identifier a procedure frame runs: a global, or a local of the frame's window.
static ident_info* frame_procedure(const call_frame* frame) {
  // The low 13 bits index the identifier and bits 14 and 15 pick its table: 0 for globals, 2 for
  // locals of the frame's window. For example, 0x8005 is local 5 of frame->window. Bit 13 is read
  // by neither part.
  uint16_t index = frame->procedure & 0x1FFF;
  switch (frame->procedure >> 14) {
    case 0:
      if (index < tables[T_GLOBALS].length) return &globals()[index];
      break;
    case 2: {
      const ident_info& window = globals()[frame->window];
      if (index < window.word6) return &record_of(&window)->locals[index];
      break;
    }
    default:
      break;
  }
  internal_error(262, "ui");
}

// A procedure frame gives its procedure. A window-level frame gives the main menu (the local at
// word8) while current_item is within that menu's word6 items, else the current tab menu when the
// window has two or more menus. For example, with a main menu of 5 items, item 3 gives the main
// menu and item 7 the tab menu.
ident_info* frame_module(ident_info* window, const call_frame* frame) {
  if (is_procedure_frame(frame)) return frame_procedure(frame);
  // A window without MENUs (the graphics window of a bare program) names itself.
  if (window->word6 == 0) return window;
  window_record* w = record_of(window);
  uint16_t main_menu = uint16_t(window->word8);
  if (main_menu >= window->word6 || w->locals[main_menu].kind != K_MENU) internal_error(262, "ui");
  ident_info* menu = &w->locals[main_menu];
  if (w->current_item <= menu->word6) return menu;
  if (window_menu_count(*window) >= 2 && w->current_tab_menu < window->word6)
    return &w->locals[w->current_tab_menu];
  internal_error(255, "ui");
}

ident_info* active_module(ident_info* window) { return frame_module(window, record_of(window)->top); }

// The window's own frame at frames[0] is never popped. Popping leaves the locals alone, so callers
// copy the frame first and release its locals afterwards.
void pop_stack(ident_info* window) {
  window_record* w = record_of(window);
  if (w->top == w->frames) internal_error(1265, "ui");
  --w->top;
  clear_breakpoint_position(window);
}

// Frees what a frame's locals own and gives their slots back to the stack.
static void release_locals(ident_info* context, ident_info* locals, uint16_t count, bool owns,
                           uint16_t below_segment, uint32_t below_used) {
  // Only frames that own something walk their locals. IDENT_KEEP_LOCAL marks a local whose value
  // has moved to a result variable, so that value must not be freed here.
  for (uint16_t i = 0; owns && locals != nullptr && i < count; ++i) {
    ident_info& local = locals[i];
    if (local.flags1 & IDENT_KEEP_LOCAL) continue;
    if (is_owned_kind(local.kind)) free_owned(local.kind, &local.val);
    else if (is_array_kind(local.kind)) reset_array_size(context, &local, 0);
  }
  window_record* w = record_of(context);
  // The segment height goes back to where it was before the frame's call. This hands slots back in
  // last-in-first-out order, which holds only while frames are released top first.
  w->segment = below_segment;
  w->segment_used = below_used;
}
static void release_locals(ident_info* context, const call_frame& frame) {
  release_locals(context, frame.locals, frame.local_count, frame.owns, frame.below_segment, frame.below_used);
}

// Each top frame is copied before it is popped, because release_locals reads the frame's fields
// after its slot has been given up. The window ends with no current item or element.
void return_to_menu(ident_info* window) {
  window_record* w = record_of(window);
  while (w->top > w->frames) {
    const call_frame frame = *w->top;
    pop_stack(window);
    release_locals(window, frame);
  }
  w->current_item = 0;
  w->current_element = 0;
}

// ---- Procedure calls ----

plain_locals_index plain_locals;

// The generation is bumped past every generation stored in call_sites filled from the old index,
// so those sites can tell the index has been rebuilt.
void reset_procedure_locals() {
  if (plain_locals.runs != nullptr) CheckedFree(plain_locals.runs);
  uint32_t generation = plain_locals.generation + 1;
  plain_locals = plain_locals_index{};
  plain_locals.generation = generation;
}

// Caches what a call needs. The procedure's templates start at procedure->count in T_PROC_LOCALS,
// there are word6 of them, and its code starts at val.u. A procedure that is not plain leaves
// templates and start null.
void fill_call_site(call_site* site, const ident_info* procedure) {
  site->procedure = procedure;
  site->generation = plain_locals.generation;
  site->plain = plain_procedure(procedure);
  site->count = procedure->word6;
  site->templates = site->plain ? tables[T_PROC_LOCALS].as<ident_info>() + procedure->count : nullptr;
  site->start = site->plain ? statement_code(procedure->val.u) : nullptr;
}

void follow_procedure_locals() {
  const table& t = tables[T_PROC_LOCALS];
  // The index is rebuilt only when T_PROC_LOCALS has moved or changed length.
  if (plain_locals.items == t.items && plain_locals.length == t.length) return;
  reset_procedure_locals();
  if (t.items == nullptr || t.length == 0) return;
  plain_locals.runs = checked_new_array<uint16_t>(t.length);
  const ident_info* templates = t.as<ident_info>();
  uint32_t run = 0;
  // The scan runs backwards, so runs[i] counts the consecutive plain templates starting at i,
  // capped at 0xFFFF, and a template that is not plain resets the count to 0. For example, the
  // kinds plain, plain, array, plain give runs 2, 1, 0, 1.
  for (uint32_t i = t.length; i-- > 0;) {
    const ident_info& local = templates[i];
    bool plain = !(local.flags1 & (IDENT_PARAMETER | IDENT_KEEP_LOCAL)) && !is_owned_kind(local.kind) &&
                 !is_array_kind(local.kind) && local.kind < 32;
    run = plain ? (run < 0xFFFF ? run + 1 : run) : 0;
    plain_locals.runs[i] = uint16_t(run);
  }
  plain_locals.items = t.items;
  plain_locals.length = t.length;
}

// A local's own copy of its template's initial value.
static void copy_initial_value(ident_info* local) {
  // After the templates are copied with memcpy, a local shares its template's owned value or array
  // block. This gives the local its own copy, so freeing the local leaves the template intact.
  if (is_owned_kind(local->kind)) {
    local->val = copy_owned(local->kind, local->val);
  } else if (is_array_kind(local->kind)) {
    uint32_t n = local->word6;
    // An empty or absent template array becomes a null block with size 0.
    if (n == 0 || local->val.a == nullptr) {
      local->val.a = nullptr;
      local->word6 = 0;
      return;
    }
    value* block = checked_new_array<value>(n);
    int kind = local->kind - K_ARRAY;
    for (uint32_t i = 0; i < n; ++i)
      block[i] = is_owned_kind(kind) ? copy_owned(kind, local->val.a[i]) : local->val.a[i];
    local->val.a = block;
  }
}

// Moves the arguments from the stack into the locals: per parameter the
// local number on top, then the value, or the element count over the elements.
// Marked parameters keep their argument when the initial values are copied.
// Arguments the stack does not hold, or that name no local, are a run-time
// error of the call (damaged code the load-time check cannot count).
static void take_parameters(ident_info* context, ident_info* locals, uint16_t count, uint8_t p, bool mark) {
  // Each parameter pops its local number and then its value. An array parameter pops its element
  // count n and then n elements, the first at sp-n+1. For example, a stack e1 e2 e3 3 4 (top last)
  // puts e1 to e3 into local 4.
  for (uint8_t i = 0; i < p; ++i) {
    // Two slots are needed: the number, and then the value or the count.
    if (used_slots() < 2) return error("PROCEDURE - parameter missing on the stack", 0, context);
    uint32_t number = (sp--)->u;
    if (number >= count) return error("PROCEDURE - parameter names no local of the PROCEDURE", 0, context);
    ident_info& local = locals[number];
    if (mark) local.flags1 |= IDENT_PARAMETER;
    // The template's shared value is overwritten without being freed. With mark set, a marked
    // local skips copy_initial_value; with mark clear, no local owns a block.
    local.val = value{};
    if (!is_array_kind(local.kind)) {
      local.val = *sp--;
      // A scalar that is not owned keeps only the integer read from the value's i field.
      if (!is_owned_kind(local.kind)) local.val = integer_value(local.val.i);
      continue;
    }
    local.word6 = 0;
    uint32_t n = (sp--)->u;
    if (n > used_slots()) return error("PROCEDURE - array parameter larger than the stack", 0, context);
    value* first = sp - n + 1;
    // When reset_array_size cannot size the local for n elements, nothing is copied, but the n
    // elements are still popped.
    if (reset_array_size(context, &local, n) && n != 0) memcpy(local.val.a, first, n * sizeof(value));
    sp = first - 1;
  }
}

// The slots of `count` locals at the top of the window's locals stack. A
// segment that cannot take them all leaves its rest unused and the stack
// goes on in the next one.
static ident_info* take_locals(window_record* w, uint16_t count) {
  // A segment holds at least 1024 slots, and a larger request gets a segment of exactly its size.
  constexpr uint32_t SEGMENT_SLOTS = 1024;
  // Moving on is needed when no segment exists or the current one has fewer than count free slots.
  // For example, with 1000 of 1024 used, a count of 30 moves on and leaves 24 slots unused. An
  // existing next segment is reused; otherwise the segment array grows by one.
  if (w->n_segments == 0 || w->segment_used + count > w->segments[w->segment].capacity) {
    uint16_t next = w->n_segments == 0 ? 0 : uint16_t(w->segment + 1);
    if (next == w->n_segments) {
      w->segments = static_cast<locals_segment*>(
          w->segments == nullptr ? CheckedMalloc(sizeof(locals_segment))
                                 : CheckedRealloc(w->segments, (w->n_segments + 1) * sizeof(locals_segment)));
      w->segments[w->n_segments++] = locals_segment{nullptr, 0};
    }
    locals_segment& s = w->segments[next];
    // A reused segment too small for count is replaced. Its slots lie above the stack height, so
    // none of them is in use.
    if (s.capacity < count) {
      if (s.slots != nullptr) CheckedFree(s.slots);
      s.capacity = count > SEGMENT_SLOTS ? count : SEGMENT_SLOTS;
      s.slots = checked_new_array<ident_info>(s.capacity);
    }
    w->segment = next;
    w->segment_used = 0;
  }
  ident_info* block = w->segments[w->segment].slots + w->segment_used;
  w->segment_used += count;
  return block;
}

// Grows the frames array for a slot above the top frame; the caller fills it
// and makes it the top.
static void next_frame(window_record* w) {
  // The array grows by exactly one frame when top is at the last slot. The realloc may move the
  // array, so top is recomputed from its depth, and any other frame pointers held across this call
  // are stale.
  ptrdiff_t depth = w->top - w->frames;
  if (depth < 0 || depth > w->frame_capacity - 1) internal_error(4448, "ui");
  if (depth == w->frame_capacity - 1) {
    ++w->frame_capacity;
    w->frames = static_cast<call_frame*>(CheckedRealloc(w->frames, w->frame_capacity * sizeof(call_frame)));
    w->top = w->frames + depth;
  }
}

// Opens a window-level frame above the open ones, so code can run without disturbing a suspended
// call. The returned depth and copied flag tell leave_window_frame what to restore.
window_frame enter_window_frame(ident_info* window) {
  window_record* w = record_of(window);
  uint32_t depth = uint32_t(w->top - w->frames);
  // At the deepest nesting every call is refused, so none can write over an open frame.
  if (depth == 0 || w->frame_capacity == MAX_FRAMES) {
    // The run starts at frames[0] without popping anything. The open frames stay in the array, and
    // leave_window_frame puts top back at the saved depth.
    w->top = w->frames;
    return {depth, false};
  }
  const call_frame bottom = w->frames[0];
  next_frame(w);
  // The copied frame takes the bottom frame's window, source position and line. It has no locals
  // and takes the current segment height, so calls made from it stack above the suspended ones.
  push_frame(w, NO_PROCEDURE, bottom.window, nullptr, nullptr, 0, false, w->segment, w->segment_used);
  w->top->source_position = bottom.source_position;
  w->top->line = bottom.line;
  return {depth, true};
}

void leave_window_frame(ident_info* window, window_frame entered) {
  window_record* w = record_of(window);
  // The run went back to the menu, the open frames with it: nothing to return to.
  if (entered.copied && w->top - w->frames <= ptrdiff_t(entered.depth)) return;
  // Pops and releases everything the run left above the saved depth, the copied frame included,
  // then restores top. For example, entered at depth 2 with the copy at 3, a run that stopped at 5
  // pops 5, 4 and the copy.
  ptrdiff_t base = entered.copied ? ptrdiff_t(entered.depth) : 0;
  while (w->top - w->frames > base) {
    const call_frame frame = *w->top;
    pop_stack(window);
    release_locals(window, frame);
  }
  w->top = w->frames + entered.depth;
}

const uint8_t* enter_procedure(ident_info* context, const call_site* site, const uint8_t* back) {
  window_record* w = record_of(context);
  uint16_t frame_window = w->top->window;
  ident_info* procedure;
  uint16_t procedure_ref = site->frame_ref;
  // Selector 3 names a procedure local to another window. The new frame runs in that window, and
  // its reference is rebuilt from OTHER_WINDOW_PROCEDURE and the local's index.
  if (site->ref.selector == 3) {
    ident_info* window = find_ref(context, site->window, 4440);
    if (!is_window_kind(window->kind) || site->ref.index >= window->word6) internal_error(4441, "ui");
    frame_window = index_of(window);
    procedure = &record_of(window)->locals[site->ref.index];
    procedure_ref = OTHER_WINDOW_PROCEDURE | site->ref.index;
  } else {
    procedure = find_ref(context, site->ref, 4440);
  }
  if (procedure->kind != K_PROCEDURE) internal_error(4442, "ui");
  uint8_t p = site->arguments;
  uint16_t count = procedure->word6;
  // The segment height before the locals are taken is kept in the frame, so releasing the frame
  // gives the slots back.
  uint16_t below_segment = w->segment;
  uint32_t below_used = w->segment_used;
  ident_info* locals = nullptr;
  bool owns = false;
  if (count == 0) {
    if (p != 0) internal_error(4443, "ui");
  } else {
    // The templates are count entries starting at procedure->count. The 64-bit sum keeps a large
    // start from wrapping past the check.
    if (uint64_t(procedure->count) + count > tables[T_PROC_LOCALS].length) internal_error(4444, "ui");
    locals = take_locals(w, count);
    const ident_info* initial = tables[T_PROC_LOCALS].as<ident_info>() + procedure->count;
    memcpy(locals, initial, count * sizeof(ident_info));
    // The template is read, not the fresh copy: the copy is written only where it must change.
    uint8_t flags = 0;
    for (uint16_t i = 0; i < count; ++i) {
      flags |= initial[i].flags1;
      owns |= is_owned_kind(initial[i].kind) || is_array_kind(initial[i].kind);
    }
    // Marks left on templates must not carry into the new frame. IDENT_KEEP_LOCAL would stop
    // release_locals from freeing, and IDENT_PARAMETER would skip the copy of the initial value.
    if (flags & (IDENT_PARAMETER | IDENT_KEEP_LOCAL))
      for (uint16_t i = 0; i < count; ++i) locals[i].flags1 &= uint8_t(~(IDENT_PARAMETER | IDENT_KEEP_LOCAL));
    // Parameters are marked only when owns is set, since only then are initial values copied and
    // marked locals skipped.
    take_parameters(context, locals, count, p, owns);
    // The mark shares its bit with the 3D item flag, so it goes once read.
    for (uint16_t i = 0; owns && i < count; ++i) {
      if (!(locals[i].flags1 & IDENT_PARAMETER)) copy_initial_value(&locals[i]);
      locals[i].flags1 &= uint8_t(~IDENT_PARAMETER);
    }
  }
  // At the frame limit, the locals just taken are released again before the error, so the segment
  // height is as before the call. The arguments stay popped from the stack.
  if (w->frame_capacity == MAX_FRAMES) {
    release_locals(context, locals, count, owns, below_segment, below_used);
    error("Procedure calls nested too deeply", 0, context);
    return nullptr;
  }
  next_frame(w);
  push_frame(w, procedure_ref, frame_window, back, locals, count, owns, below_segment, below_used);
  clear_breakpoint_position(context);
  // An argument array too large for its local raised an error: the run ends in the new frame.
  return rterror ? nullptr : statement_code(procedure->val.u);
}

// read_call fills the site and returns the position past the call, which is handed to enter_call
// as back.
const uint8_t* procedure_op(ident_info* context, const uint8_t* pc) {
  call_site site{};
  const uint8_t* back = read_call(pc, &site);
  return enter_call(context, &site, back, sp);
}

// Prints to stderr the kind, name, current size (word6) and maximum size (word2) of both the local
// and the variable.
static void print_overflow(const ident_info* local, const ident_info* variable) {
  fprintf(stderr, "%s '%s' current size=%u, max_size=%u, %s '%s' current size=%u, max_size=%u.\n",
          type_name(local->kind), name_of(local), unsigned(local->word6), unsigned(local->word2),
          type_name(variable->kind), name_of(variable), unsigned(variable->word6),
          unsigned(variable->word2));
}

// One result pair at pc, read past: the callee's local, its variable in the
// caller's scope (resolved through `scope`) put at `variable`. Where the
// load-time check could not know the locals, damaged code may name no
// variable, no local or one of another kind: null, after a run-time error of
// `operation` raised in `context`.
static ident_info* result_pair(ident_info* scope, ident_info* context, const char* operation, const uint8_t** pc,
                               ident_info* locals, uint16_t count, ident_info** variable) {
  *variable = lookup_ref(scope, read_ref(*pc));
  // The local number is a 16-bit value after the reference. pc moves past it even when the pair is
  // faulty.
  uint16_t number = get_u16(*pc);
  *pc += 2;
  // The first fault found is reported: a missing variable, then a local number out of range, then
  // a kind mismatch. The message reads, for example, "PROCEDURE - result pair names no local".
  const char* fault = *variable == nullptr ? "result pair names no variable"
                      : number >= count    ? "result pair names no local"
                      : locals[number].kind != (*variable)->kind ? "result pair of another kind than its variable"
                                                                 : nullptr;
  if (fault == nullptr) return &locals[number];
  char message[100];
  snprintf(message, sizeof message, "%s - %s", operation, fault);
  error(message, 0, context);
  return nullptr;
}

const uint8_t* leave_frame(ident_info* context) {
  window_record* w = record_of(context);
  // No procedure to return from: the window's own frame, or its copy above a suspended action.
  if (!is_procedure_frame(w->top)) internal_error(1265, "ui");
  // The slot may be taken again by calls that the result pairs make.
  const call_frame frame = *w->top;
  pop_stack(context);
  const uint8_t* pc = frame.return_position;
  // The first byte at the return position counts the result pairs. Once they are read, pc is at
  // the caller's next statement.
  uint8_t pairs = *pc++;
  for (uint8_t i = 0; i < pairs; ++i) {
    ident_info* variable;
    ident_info* taken = result_pair(context, context, "PROCEDURE", &pc, frame.locals, frame.local_count, &variable);
    // A faulty pair stops the loop, so the remaining pairs are not assigned, but the locals are
    // still released below.
    if (taken == nullptr) break;
    ident_info& local = *taken;
    if (!is_array_kind(local.kind)) {
      // A STRING or PICTURE moves to the variable, which takes it over.
      local.flags1 |= IDENT_KEEP_LOCAL;
      if (plain_scalar(variable)) assign_plain(variable, local.val);
      else change_variable(context, variable, local.val, true);
      continue;
    }
    // A local array longer than the variable's maximum size (word2) raises an error and that pair
    // is skipped. Its block stays with the local and is freed with it.
    if (local.word6 > variable->word2) {
      print_overflow(&local, variable);
      error("array overflow during PROCEDURE exit assignment", 0, context);
      continue;
    }
    // The array block moves rather than being copied: the variable drops its old elements, takes
    // the local's pointer and size, and the local is left empty.
    local.flags1 |= IDENT_KEEP_LOCAL;
    reset_array_size(context, variable, 0);
    variable->val.a = local.val.a;
    variable->word6 = local.word6;
    local.val.a = nullptr;
    local.word6 = 0;
    process_variable_change(context, variable);
  }
  release_locals(context, frame);
  return rterror ? nullptr : pc;
}

const uint8_t* procedure_return_op(ident_info* context, const uint8_t*) { return leave_call(context, sp); }

// The sub-window's results into the caller's variables (value copies).
static const uint8_t* copy_results(ident_info* sub_window, ident_info* caller, const uint8_t* pc) {
  // The sub-window keeps its locals, so owned values and array elements are copied into the caller
  // rather than moved as in leave_frame.
  uint8_t pairs = *pc++;
  for (uint8_t i = 0; i < pairs; ++i) {
    ident_info* variable;
    ident_info* local =
        result_pair(caller, sub_window, "SUB_WINDOW", &pc, record_of(sub_window)->locals, sub_window->word6, &variable);
    // A faulty pair returns pc partway through the list. The raised error makes return_op stop
    // before the caller resumes.
    if (local == nullptr) return pc;
    if (!is_array_kind(local->kind)) {
      value v = is_owned_kind(local->kind) ? copy_owned(local->kind, local->val) : local->val;
      change_variable(caller, variable, v, true);
      continue;
    }
    if (local->word6 > variable->word2) {
      print_overflow(local, variable);
      error("array overflow during SUB_WINDOW exit assignment", 0, sub_window);
      continue;
    }
    int kind = local->kind - K_ARRAY;
    // When the variable cannot be sized for the local's elements, the pair is skipped without a
    // change notice.
    if (!reset_array_size(caller, variable, local->word6)) continue;
    for (uint32_t e = 0; e < local->word6; ++e)
      variable->val.a[e] = is_owned_kind(kind) ? copy_owned(kind, local->val.a[e]) : local->val.a[e];
    process_variable_change(caller, variable);
  }
  return pc;
}

// Only a sub-window returns here. A calling_window of 0 means it was never called, and 1 ends the
// run without resuming anyone.
const uint8_t* return_op(ident_info* context, const uint8_t*) {
  if (context->kind != K_SUB_WINDOW) internal_error(5294, "ui");
  window_record* w = record_of(context);
  if (w->calling_window == 0) internal_error(5295, "ui");
  if (w->calling_window == 1) return nullptr;
  ident_info* caller = &globals()[w->calling_window];
  window_record* c = record_of(caller);
  // The caller resumes at its resume_offset. When it waits for this sub-window, the result pairs
  // found there are read first and the caller continues after them.
  const uint8_t* pc = statement_code(c->resume_offset);
  if (c->call_flags & WR_WAITS_FOR_SUB_WINDOW) pc = copy_results(context, caller, pc);
  if (rterror) return nullptr;
  // Clearing from the caller also unlinks and hides the sub-window that the caller called, before
  // the caller runs on.
  clear_queues(caller);
  w->state &= uint8_t(~WR_RUNNING);
  interpret_code(caller, pc, true);
  return nullptr;
}

// ---- Actions and re-entry ----

void start_action(ident_info* window, uint16_t source_index, uint16_t line, uint32_t code_offset,
                  uint16_t item, uint16_t element, bool action_flag, bool busy_main) {
  window_record* w = record_of(window);
  // The mark lives for this run only, so a suspended action cannot hold repaints.
  set_window_flag(window, WINDOW_BUSY_MAIN, busy_main);
  // Frames left over from an earlier run are unwound first, so the action starts at frames[0] with
  // its own source position and line.
  return_to_menu(window);
  check_text_fields(window);  // a failed field is reset and selected; the action runs all the same
  w->frames[0].source_position = source_index;
  w->frames[0].line = line;
  w->current_item = item;
  w->current_element = element;
  if (action_flag) w->state |= WR_ACTION_FLAG;
  else w->state &= uint8_t(~WR_ACTION_FLAG);
  // An open sub-window is cancelled first; the action then waits as re-entry.
  if (w->called_window != 0 && start_cancel_action(&globals()[w->called_window], window, code_offset)) {
    set_window_flag(window, WINDOW_BUSY_MAIN, false);
    return;
  }
  char text[320];
  if (timing_log_open()) {
    snprintf(text, sizeof text, "Starting action in item %d/%d of menu %s", item, element,
             name_of(active_module(window)));
    log_time(window, 0, text);
  }
  // Drops any earlier resume point, wait or pending request of the window and of the sub-windows
  // it has open.
  clear_queues(window);
  interpret_code(window, statement_code(code_offset), true);
  set_window_flag(window, WINDOW_BUSY_MAIN, false);
  if (timing_log_open()) {
    // A non-zero resume_offset after the run means the run queued a re-entry rather than
    // finishing.
    snprintf(text, sizeof text, "Action %s in item %d/%d of menu %s",
             w->resume_offset != 0 ? "interrupted" : "completed", item, element,
             name_of(active_module(window)));
    log_time(window, 0, text);
  }
}

// With a non-zero length, the condition code at condition_offset runs first and its value is
// popped. A zero value, an error or an empty stack skips the action and returns false. A length of
// 0 runs the action unconditionally.
bool start_if_active(ident_info* window, uint32_t length, uint32_t condition_offset,
                     uint32_t action_offset) {
  return_to_menu(window);
  if (length != 0) {
    uint64_t end = uint64_t(condition_offset) + length;
    // The end of the condition must lie strictly inside the code table.
    if (end >= tables[T_CODE].length) internal_error(1280, "ui");
    interpret_code_to(window, condition_offset, uint32_t(end), true);
    if (rterror || used_slots() == 0) return false;
    if ((sp--)->i == 0) return false;
  }
  interpret_code(window, statement_code(action_offset), true);
  return true;
}

// The cancel menu's word4 is the 1-based number of its cancel item, and its count is the menu's
// first entry in T_MENU_ITEMS. For example, a count of 40 and a number of 3 give entry 42.
static const menu_item* cancel_item(ident_info* sub_window, uint16_t* number) {
  uint16_t index = cancel_menu_index(*sub_window);
  if (index >= sub_window->word6) internal_error(1395, "ui");
  const ident_info* menu = &record_of(sub_window)->locals[index];
  if (menu->kind != K_MENU) internal_error(1395, "ui");
  *number = menu->word4;
  if (*number == 0) internal_error(1396, "ui");
  uint64_t item = uint64_t(menu->count) + *number - 1;
  if (item >= tables[T_MENU_ITEMS].length) internal_error(1397, "ui");
  return &tables[T_MENU_ITEMS].as<menu_item>()[item];
}

// Runs the sub-window's cancel item as if it had been chosen, with caller as its calling window.
// Returns false when the window has no cancel item.
bool start_cancel_action(ident_info* sub_window, ident_info* caller, uint32_t resume_offset) {
  if (!(sub_window->word2 & WINDOW_HAS_CANCEL)) return false;
  uint16_t number;
  const menu_item* item = cancel_item(sub_window, &number);
  window_record* s = record_of(sub_window);
  uint16_t recorded = s->calling_window;
  // Clears the queues of the caller and of the caller recorded before. When both are the same
  // window, it is cleared once.
  if (recorded != index_of(caller)) clear_queues(caller);
  if (recorded != 0) clear_queues(&globals()[recorded]);
  bool recorded_pop_up = recorded != 0 && (globals()[recorded].word2 & WINDOW_POP_UP);
  // A pop-up sub-window that was not called from a pop-up records caller as active_calling_window.
  if ((sub_window->word2 & WINDOW_POP_UP) && !recorded_pop_up) {
    clear_calling_window();
    active_calling_window = index_of(caller);
  }
  // A resume_offset of 0 means nothing of the caller waits. Otherwise the caller is queued to
  // resume there.
  if (resume_offset != 0) queue_re_entry(caller, resume_offset);
  return_to_menu(sub_window);
  s->calling_window = index_of(caller);
  record_of(caller)->called_window = index_of(sub_window);
  // The cancel route gives no results back, so return_op reads no result pairs for it.
  s->call_flags &= uint8_t(~WR_WAITS_FOR_SUB_WINDOW);
  // The menu item's source_file is stored one lower than the frame's source_position, hence the
  // +1.
  s->frames[0].source_position = uint16_t(item->source_file + 1);
  s->frames[0].line = item->line;
  s->current_item = number;
  s->current_element = 0;
  s->state &= uint8_t(~WR_ACTION_FLAG);
  interpret_code(sub_window, statement_code(item->action_offset), true);
  return true;
}

// Marks the window to resume at position later. An item in progress is marked as suspended and a
// display update is queued for it.
void queue_re_entry(ident_info* window, uint32_t position) {
  window_record* w = record_of(window);
  w->resume_offset = position;
  w->state &= uint8_t(~WR_RUNNING);
  if (w->current_item != 0) {
    w->state |= WR_SUSPENDED_ITEM;
    queue_update(index_of(window));
  }
}

// clear_queues sets resume_offset to 0, so the offset is read before the call.
void re_enter(ident_info* window) {
  uint32_t offset = record_of(window)->resume_offset;
  clear_queues(window);
  interpret_code(window, statement_code(offset), true);
}

// Walks the chain of called sub-windows starting at window. For each it resets the resume point,
// the wait flag, pick requests and any pending application request, then unlinks and hides the
// sub-window it called. At most n_windows_listed+1 windows are visited.
void clear_queues(ident_info* window) {
  for (uint32_t depth = 0; window != nullptr && depth <= n_windows_listed; ++depth) {
    uint16_t index = index_of(window);
    window_record* w = record_of(window);
    if (active_calling_window == index) active_calling_window = 0;
    w->resume_offset = 0;
    w->call_flags &= uint8_t(~WR_WAITS_FOR_SUB_WINDOW);
    // Only windows past the predefined numbers have their suspended-item mark cleared and an
    // update queued.
    if (index >= N_PREDEFINED && (w->state & WR_SUSPENDED_ITEM)) {
      w->state &= uint8_t(~WR_SUSPENDED_ITEM);
      queue_update(index);
    }
    drop_pick_requests(index);
    // A pending_request of -1 means none. Dropping a request lifts this window's busy state, and
    // that of global 1 too when this window made it busy by request.
    if (w->pending_request != -1) {
      set_window_busy(window, all_busy);
      window_record* main = record_of(&globals()[1]);
      if (window_flag(*window, WINDOW_BUSY_MAIN) && (main->call_flags & WR_BUSY_BY_REQUEST)) {
        set_window_busy(&globals()[1], all_busy);
        main->call_flags &= uint8_t(~WR_BUSY_BY_REQUEST);
      }
      w->pending_request = -1;
      application_request_dropped();
    }
    if (w->called_window == 0) return;
    ident_info* sub_window = &globals()[w->called_window];
    // The link must go both ways. A sub-window that names another caller is an internal error.
    if (record_of(sub_window)->calling_window != index) internal_error(1370, "ui");
    record_of(sub_window)->calling_window = 0;
    w->called_window = 0;
    make_window_invisible(sub_window);
    window = sub_window;
  }
}

// ---- When-changed lists and change propagation ----

void execute_when_changed_statement_list(uint16_t owner, uint32_t* offset_slot) {
  uint32_t offset = *offset_slot;
  // An offset of 0 means no list is registered, and WC_RUNNING means the list is already running.
  if (offset == 0 || offset == WC_RUNNING) return;
  if (owner >= tables[T_GLOBALS].length || !is_window_kind(globals()[owner].kind)) internal_error(1391, "ui");
  ident_info* window = &globals()[owner];
  call_frame* frame = record_of(window)->top;
  uint16_t saved_window = frame->window;
  // The list runs as the window that registered it (the owner), and the frame's window is restored
  // afterwards.
  frame->window = owner;
  *offset_slot = WC_RUNNING;
  // An assignment inside an expression leaves the expression's values on the stack.
  run_with_the_stack_set_aside(window, statement_code(offset), false);
  // The run may have popped or pushed frames only in balance; the top is the same.
  record_of(window)->top->window = saved_window;
  // The list may have ended itself (end_when_op sets 0) or registered a new offset. Only when the
  // slot still holds WC_RUNNING is the old offset put back.
  if (*offset_slot == WC_RUNNING) *offset_slot = offset;
}

// The comparison is unsigned, so a negative value counts as above the limit; for example, -1
// becomes 0xFFFFFFFF. The value itself is left unchanged.
static void check_limit(ident_info* context, const ident_info* variable, uint32_t limit, const char* message) {
  if (variable->val.u > limit) error(message, 0, context);
}

void process_variable_change(ident_info* context, ident_info* variable) {
  if (!is_variable_kind(variable->kind)) internal_error(8994, "ui");
  ++variable->count;
  // count goes up on every change. wc_ok gates all when-changed lists, and word4 holds the owner
  // window that when_changed_op registered.
  if (wc_ok && variable->code_offset != 0) execute_when_changed_statement_list(variable->word4, &variable->code_offset);
  if (variable->displays != nullptr) update_displaying_windows(variable);
  else if (variable->flags1 & IDENT_USED_BY_GUI3D) set_gui3d_update();  // shown by a manipulator only
  ident_info* predefined = globals();
  // Only predefined variables get the checks below, chosen by their number: 93 to 96 are
  // range-checked, 101 updates the overlay lines, and 108 and 111 trigger repaints.
  if (variable < predefined || variable >= predefined + N_PREDEFINED) return;
  switch (variable - predefined) {
    case 93: check_limit(context, variable, 0x1000001, "balloon_help_ink_color value out of range"); break;
    case 94: check_limit(context, variable, 0x1000001, "balloon_help_paper_color value out of range"); break;
    case 95: check_limit(context, variable, 17, "balloon_help_font value out of range"); break;
    case 96: check_limit(context, variable, 2047, "balloon_help_border_size value out of range"); break;
    case 101: set_overlay_line_update(); break;
    case 108: set_repaint(false); break;
    case 111:
      if (update_current_viewport()) set_repaint(false);
      break;
    default: break;
  }
}

// A window's list lives in its record rather than in its identifier's fields.
void process_window_change(ident_info* window) {
  window_record* w = record_of(window);
  if (wc_ok) execute_when_changed_statement_list(w->wc_owner, &w->wc_offset);
  if (window->displays != nullptr) update_displaying_windows(window);
}

// Numbers below 14 and past the predefined range always answer false.
bool when_changed(uint32_t number) {
  if (number < 14 || number >= N_PREDEFINED || number >= tables[T_GLOBALS].length) return false;
  const ident_info& id = globals()[number];
  if (is_window_kind(id.kind)) return record_of(&id) != nullptr && record_of(&id)->wc_offset != 0;
  return id.code_offset != 0;
}

// Where a list is registered: a variable's own fields, or a window's record.
static void list_slot(ident_info* id, uint16_t** owner, uint32_t** offset) {
  if (is_window_kind(id->kind)) {
    *owner = &record_of(id)->wc_owner;
    *offset = &record_of(id)->wc_offset;
  } else {
    if (!is_variable_kind(id->kind)) internal_error(6640, "ui");
    *owner = &id->word4;
    *offset = &id->code_offset;
  }
}

// The list's code starts right after the continue offset. It is skipped now, and its start is only
// registered to run on a later change.
const uint8_t* when_changed_op(ident_info* context, const uint8_t* pc) {
  ident_info* watched = decode_ref(context, pc, 6639);
  uint32_t continue_at = get_u32(pc);
  pc += 4;
  // The owner is the window of the current frame, so a list registered inside another window's
  // procedure runs as that window.
  uint16_t owner = record_of(context)->top->window;
  uint32_t start = statement_offset(pc);
  uint16_t* owner_slot;
  uint32_t* offset_slot;
  list_slot(watched, &owner_slot, &offset_slot);
  // A different list already registered, with another owner or another start, is reported and then
  // replaced. Registering the same list again, or registering while the old list runs, reports
  // nothing.
  if (*offset_slot != 0 && *offset_slot != WC_RUNNING && (*owner_slot != owner || *offset_slot != start)) {
    display_internal_info("YARL programming error. See stderr for details.", false);
    if (is_window_kind(watched->kind))
      fprintf(stderr,
              "\nProgramming information:\nduplicate WHEN_CHANGED assignment\nfor %s '%s' in %s '%s'. New one overrides.\n",
              type_name(watched->kind), name_of(watched), type_name(context->kind), name_of(context));
    else
      fprintf(stderr,
              "\nProgramming information:\nduplicate WHEN_CHANGED assignment\nfor %s variable '%s' in %s '%s'. New one overrides.\n\n",
              type_name(watched->kind), name_of(watched), type_name(context->kind), name_of(context));
  }
  *owner_slot = owner;
  *offset_slot = start;
  return statement_code(continue_at);
}

// Zeroing both slots unregisters the list. If it is the running list,
// execute_when_changed_statement_list finds 0 and does not restore it.
const uint8_t* end_when_op(ident_info* context, const uint8_t* pc) {
  ident_info* watched = decode_ref(context, pc, 3290);
  uint16_t* owner_slot;
  uint32_t* offset_slot;
  list_slot(watched, &owner_slot, &offset_slot);
  *owner_slot = 0;
  *offset_slot = 0;
  return pc;
}
