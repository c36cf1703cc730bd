// Procedures, window call stacks, actions and the propagation of variable
// changes to when-changed lists and displaying windows.
#pragma once

#include <cstdint>
#include <cstring>

#include "base/internal_error.h"
#include "runtime/fused_forms.h"
#include "runtime/interpreter.h"
#include "runtime/run_time_errors.h"
#include "runtime/tables.h"
#include "runtime/variables.h"
#include "runtime/window_record.h"

extern uint16_t active_calling_window;

// The call stack of a new window record: one bottom frame of the window.
void create_call_stack(ident_info* window);
void destroy_call_stack(ident_info* window);

void pop_stack(ident_info* window);

constexpr uint16_t MAX_FRAMES = 0xFFFF;

// For each template of the procedure locals' table, how many templates from
// it on own nothing and carry no parameter or keep mark: a procedure whose
// locals are all such is called inside the dispatch loop. Kinds and marks of
// the templates are fixed once loaded, so the index is made once a table.
struct plain_locals_index {
  const void* items;  // the table it was made for
  uint32_t length;
  uint16_t* runs;
  uint32_t generation;  // changes with every reset: what was read from the index is stale
};
extern plain_locals_index plain_locals;
// A procedure with locals, all of which own nothing and carry no flags; the
// index bounds its templates within the table.
inline bool plain_procedure(const ident_info* procedure) {
  uint16_t count = procedure->word6;
  uint32_t first = procedure->count;
  return procedure->kind == K_PROCEDURE && count != 0 && first < plain_locals.length &&
         plain_locals.runs[first] >= count;
}
// Makes the index for the loaded table when it is not made yet; at the start of each run.
void follow_procedure_locals();
// Drops the index: a new program is loaded or the interpreter ends.
void reset_procedure_locals();

// Fills the frame above the top, which must exist, and makes it the top.
inline void push_frame(window_record* w, uint16_t procedure_ref, uint16_t window, const uint8_t* return_position,
                       ident_info* locals, uint16_t count, bool owns, uint16_t below_segment, uint32_t below_used) {
  call_frame* frame = w->top + 1;
  frame->source_position = 0;
  frame->line = 0;
  frame->procedure = procedure_ref;
  frame->local_count = count;
  frame->window = window;
  frame->owns = owns;
  frame->return_position = return_position;
  frame->locals = locals;
  frame->below_segment = below_segment;
  frame->below_used = below_used;
  w->top = frame;
}

// The call at pc (after its opcode) of a procedure of the context's own
// scope whose locals own nothing and carry no flags, when the frames and the
// locals stack have room without growing and the arguments are in order:
// the new frame is pushed and the procedure's first instruction returned.
// Null, with nothing done, when procedure_op must make the call.
inline const uint8_t* enter_plain_call(ident_info* context, const uint8_t* pc) {
  window_record* w = record_of(context);
  ident_ref ref = read_ref(pc);
  if (ref.selector == 3) return nullptr;
  ident_info* procedure = find_ref(context, ref, 4440);
  uint16_t count = procedure->word6;
  uint32_t first = procedure->count;
  uint8_t p = *pc++;
  if (!plain_procedure(procedure) || w->frame_capacity == MAX_FRAMES ||
      w->top - w->frames >= w->frame_capacity - 1 || w->n_segments == 0 ||
      w->segment_used + count > w->segments[w->segment].capacity || used_slots() < 2u * p)
    return nullptr;
  ident_info* locals = w->segments[w->segment].slots + w->segment_used;
  // The slots above the stack's top are free, so the copy may go ahead of the argument checks.
  const ident_info* initial = tables[T_PROC_LOCALS].as<ident_info>() + first;
  for (uint16_t i = 0; i < count; ++i) locals[i] = initial[i];
  const value* argument = sp;
  for (uint8_t i = 0; i < p; ++i, argument -= 2) {
    uint32_t number = argument->u;
    if (number >= count) return nullptr;
    locals[number].val = integer_value(argument[-1].i);
  }
  sp -= 2 * p;
  push_frame(w, uint16_t(ref.selector << 14 | ref.index), w->top->window, pc, locals, count, false, w->segment,
             w->segment_used);
  w->segment_used += count;
  clear_breakpoint_position(context);
  return statement_code(procedure->val.u);
}

// Fills a call site for `procedure`, which its reference found in this run.
void fill_call_site(call_site* site, const ident_info* procedure);

// enter_plain_call through the site's form: the procedure, its locals and
// whether they are plain are read from the form, checked against what the
// site's reference finds and against the locals index it was filled from.
// `top` is the stack's top, which is lowered past the arguments.
inline const uint8_t* enter_site_call(ident_info* context, fused_form* form, value*& top) {
  call_site* site = &form->call;
  window_record* w = record_of(context);
  const ident_info* procedure = find_ref(context, site->ref, 4440);
  if (procedure != site->procedure || site->generation != plain_locals.generation) [[unlikely]]
    fill_call_site(site, procedure);
  uint16_t count = site->count;
  uint8_t p = site->arguments;
  if (!site->plain || w->frame_capacity == MAX_FRAMES || w->top - w->frames >= w->frame_capacity - 1 ||
      w->n_segments == 0 || w->segment_used + count > w->segments[w->segment].capacity ||
      uint32_t(top + 1 - sb) < 2u * p)
    return nullptr;
  ident_info* locals = w->segments[w->segment].slots + w->segment_used;
  const ident_info* initial = site->templates;
  for (uint16_t i = 0; i < count; ++i) locals[i] = initial[i];
  const value* argument = top;
  for (uint8_t i = 0; i < p; ++i, argument -= 2) {
    uint32_t number = argument->u;
    if (number >= count) return nullptr;
    locals[number].val = integer_value(argument[-1].i);
  }
  top -= 2 * p;
  push_frame(w, site->frame_ref, w->top->window, form->next, locals, count, false, w->segment, w->segment_used);
  w->segment_used += count;
  clear_breakpoint_position(context);
  return site->start;
}

// One result pair at pc, read past: the local of the returning frame, its
// variable in the caller's scope put at `variable`.
inline ident_info* result_pair(ident_info* context, const uint8_t** pc, ident_info* locals, uint16_t count,
                               ident_info** variable) {
  *variable = decode_ref(context, *pc, 4491);
  uint16_t number = get_u16(*pc);
  *pc += 2;
  if (number >= count) internal_error(4492, "ui");
  return &locals[number];
}

// A scalar result into its variable, which takes an owned value over.
inline void store_scalar_result(ident_info* context, ident_info* variable, value v) {
  if (plain_scalar(variable)) assign_plain(variable, v);
  else change_variable(context, variable, v, true);
}

// The return from a procedure frame whose locals own nothing: the frame is
// popped, the result pairs stored and the locals given back; the position
// after the pairs is returned. Null when procedure_return_op must return.
inline const uint8_t* leave_plain_call(ident_info* context) {
  window_record* w = record_of(context);
  const call_frame* frame = w->top;
  if (frame->owns || frame == w->frames) return nullptr;
  // The slots stay taken while the pairs' when-changed lists make calls.
  ident_info* locals = frame->locals;
  uint16_t count = frame->local_count, below_segment = frame->below_segment;
  uint32_t below_used = frame->below_used;
  const uint8_t* pc = frame->return_position;
  --w->top;
  clear_breakpoint_position(context);
  uint8_t pairs = *pc++;
  for (uint8_t i = 0; i < pairs; ++i) {
    ident_info* variable;
    const ident_info* local = result_pair(context, &pc, locals, count, &variable);
    store_scalar_result(context, variable, local->val);
  }
  w->segment = below_segment;
  w->segment_used = below_used;
  return pc;
}
// leave_plain_call through the call form at the return position, whose one
// result pair was decoded with it: a plain scalar local of the caller's frame
// or plain global is stored inline.
inline const uint8_t* leave_site_call(ident_info* context) {
  window_record* w = record_of(context);
  const call_frame* frame = w->top;
  if (frame->owns || frame == w->frames) return nullptr;
  const fused_form* form = return_site_at(frame->return_position);
  if (form == nullptr || form->kind != FUSED_CALL || form->call.after == nullptr) return nullptr;
  const call_site& site = form->call;
  if (site.result_number >= frame->local_count) return nullptr;
  const call_frame* caller = frame - 1;
  ident_info* target;
  if (site.result.selector == 1) {
    if (site.result.index >= caller->local_count) return nullptr;
    target = &caller->locals[site.result.index];
  } else {
    if (site.result.selector != 0 || site.result.index >= tables[T_GLOBALS].length) return nullptr;
    target = &globals()[site.result.index];
  }
  if (is_owned_kind(target->kind) || !plain_scalar(target)) return nullptr;
  --w->top;
  clear_breakpoint_position(context);
  assign_plain(target, frame->locals[site.result_number].val);
  w->segment = frame->below_segment;
  w->segment_used = frame->below_used;
  return site.after;
}

void return_to_menu(ident_info* window);

// Runs an item's action as window code from its bottom frame. busy_main
// marks the window for the run (a 3D manipulator's action): its value
// requests make window 1 busy too, and the graphics window is not repainted.
void start_action(ident_info* window, uint16_t source_index, uint16_t line, uint32_t code_offset,
                  uint16_t item, uint16_t element, bool action_flag, bool busy_main = false);
// Runs the action when the condition code (length bytes, 0: none) yields true.
bool start_if_active(ident_info* window, uint32_t length, uint32_t condition_offset,
                     uint32_t action_offset);

// Runs the cancel action of a SUB_WINDOW on behalf of `caller`, after queueing
// the caller's re-entry at `resume_offset` (0: none). False when it has none.
bool start_cancel_action(ident_info* sub_window, ident_info* caller, uint32_t resume_offset);

void queue_re_entry(ident_info* window, uint32_t position);
void re_enter(ident_info* window);
void clear_queues(ident_info* window);

// The module whose code a frame runs: its procedure, else the window's MENU.
ident_info* active_module(ident_info* window);
ident_info* frame_module(ident_info* window, const call_frame* frame);
bool is_procedure_frame(const call_frame* frame);

void execute_when_changed_statement_list(uint16_t owner, uint32_t* offset_slot);
void process_variable_change(ident_info* context, ident_info* variable);
void process_window_change(ident_info* window);
// Whether a when-changed list watches identifier `number` (14 to 528 only).
bool when_changed(uint32_t number);
