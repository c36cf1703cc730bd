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

// Fills a call site for `procedure`, which its reference found in this run.
void fill_call_site(call_site* site, const ident_info* procedure);

// The call instruction at pc (after its opcode) as a site not filled yet;
// returns its return position, the byte after the argument count.
inline const uint8_t* read_call(const uint8_t* pc, call_site* site) {
  site->ref = read_ref(pc);
  if (site->ref.selector == 3) site->window = read_ref(pc);  // another window's procedure
  site->frame_ref = uint16_t(site->ref.selector << 14 | site->ref.index);
  site->arguments = *pc++;
  site->procedure = nullptr;
  return pc;
}

// enter_call for the calls its plain branch does not make; sp is the stack's top.
const uint8_t* enter_procedure(ident_info* context, const call_site* site, const uint8_t* back);

// The one way into a procedure: the site's procedure gets a frame above the
// top one, returning to `back`, with its locals and arguments, and its first
// instruction is returned; null when a run-time error ends the run. A
// procedure of the context's scope whose locals own nothing and carry no
// flags is called inline when the frames and the locals stack have room
// without growing and the arguments are in order; the rest go to
// enter_procedure. `top` is the stack's top, lowered past the arguments.
inline const uint8_t* enter_call(ident_info* context, call_site* site, const uint8_t* back, value*& top) {
  window_record* w = record_of(context);
  if (site->ref.selector != 3) [[likely]] {
    const ident_info* procedure = find_ref(context, site->ref, 4440);
    if (procedure != site->procedure || site->generation != plain_locals.generation) [[unlikely]]
      fill_call_site(site, procedure);
    uint16_t count = site->count;
    uint8_t p = site->arguments;
    if (site->plain && w->frame_capacity != MAX_FRAMES && w->top - w->frames < w->frame_capacity - 1 &&
        w->n_segments != 0 && w->segment_used + count <= w->segments[w->segment].capacity &&
        uint32_t(top + 1 - sb) >= 2u * p) {
      ident_info* locals = w->segments[w->segment].slots + w->segment_used;
      // The slots above the stack's top are free, so the copy may go ahead of the argument checks.
      const ident_info* initial = site->templates;
      for (uint16_t i = 0; i < count; ++i) locals[i] = initial[i];
      const value* argument = top;
      uint8_t i = 0;
      for (; i < p && argument->u < count; ++i, argument -= 2)
        locals[argument->u].val = integer_value(argument[-1].i);
      if (i == p) {
        top -= 2 * p;
        push_frame(w, site->frame_ref, w->top->window, back, locals, count, false, w->segment, w->segment_used);
        w->segment_used += count;
        clear_breakpoint_position(context);
        return site->start;
      }
    }
  }
  sp = top;
  const uint8_t* start = enter_procedure(context, site, back);
  top = sp;
  return start;
}

// leave_call for the frames its inline branch does not leave: the result
// pairs one by one; sp is the stack's top.
const uint8_t* leave_frame(ident_info* context);

// The one way out of a procedure frame: it is popped, the result pairs at
// its return position are stored and its locals given back; the position
// after the pairs is returned, null when a run-time error ends the run. The
// one pair of a call form, into a plain scalar local of the caller's frame or
// a plain global of the local's kind, is stored inline; every other return
// runs the pair loop, which refuses a pair of damaged code.
inline const uint8_t* leave_call(ident_info* context, value*& top) {
  window_record* w = record_of(context);
  const call_frame* frame = w->top;
  const fused_form* form = frame->owns || frame == w->frames ? nullptr : return_site_at(frame->return_position);
  if (form != nullptr && form->kind == FUSED_CALL && form->call.after != nullptr &&
      form->call.result_number < frame->local_count) {
    const call_site& site = form->call;
    const call_frame* caller = frame - 1;
    ident_info* target = nullptr;
    if (site.result.selector == 1 && site.result.index < caller->local_count)
      target = &caller->locals[site.result.index];
    else if (site.result.selector == 0 && site.result.index < tables[T_GLOBALS].length)
      target = &globals()[site.result.index];
    if (target != nullptr && !is_owned_kind(target->kind) && plain_scalar(target) &&
        target->kind == frame->locals[site.result_number].kind) {
      --w->top;
      clear_breakpoint_position(context);
      assign_plain(target, frame->locals[site.result_number].val);
      w->segment = frame->below_segment;
      w->segment_used = frame->below_used;
      return site.after;
    }
  }
  sp = top;
  const uint8_t* after = leave_frame(context);
  top = sp;
  return after;
}

void return_to_menu(ident_info* window);

// Where code of a window's own (its items' values and 3D attributes, the
// reset of its locals) runs: at its bottom frame, or while frames are open
// (an action suspended in a procedure) at a copy of the bottom frame above
// them all, so that the calls that code makes leave those frames whole.
struct window_frame {
  uint32_t depth;  // of the top frame before
  bool copied;
};
window_frame enter_window_frame(ident_info* window);
// Back to the top frame before; frames the run left (an error in a procedure
// it called) go with their locals.
void leave_window_frame(ident_info* window, window_frame entered);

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
