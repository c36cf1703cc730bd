// Fused forms of common statement-code sequences, decoded once per offset of
// table 3 and kept beside it. The compiled code stays the program counter: a
// form only names where its sequence goes on, so a jump into the middle of
// one runs the plain instructions from there, and every position that
// errors, breakpoints and tracebacks report is a compiled offset.
#pragma once

#include <cstdint>

#include "runtime/interpreter.h"
#include "runtime/tables.h"

enum fused_kind : uint8_t {
  // push_var x; push y; compare INTEGER; if (and a jump behind)
  FUSED_EQ_IF,
  FUSED_NE_IF,
  FUSED_LT_IF,
  FUSED_LE_IF,
  FUSED_GT_IF,
  FUSED_GE_IF,
  // push_var x; push y; add, sub or mod INTEGER; assign z (and a jump behind)
  FUSED_ADD_ASSIGN,
  FUSED_SUB_ASSIGN,
  FUSED_MOD_ASSIGN,
  // push_var a; push_var b; concatenate; assign s (STRING globals; and a jump behind)
  FUSED_CONCAT_ASSIGN,
  // push_var k; push_var k; push_element a; push y; add or sub INTEGER;
  // assign_element a (an INTEGER array; and a jump behind)
  FUSED_ELEMENT_ADD,
  FUSED_ELEMENT_SUB,
  // push_var x; push y; add or sub INTEGER, the result pushed (an argument,
  // say; with the argument's local number behind it when a call follows)
  FUSED_ADD_PUSH,
  FUSED_SUB_PUSH,
  // any INTEGER form above over locals: its own kind is local_kind
  FUSED_OVER_LOCALS,
  // procedure p (a call of a procedure of the context's scope)
  FUSED_CALL,
  N_FUSED_KINDS
};

// A call site: the procedure its reference found when the site was filled,
// and what a call of it needs, valid while the procedure locals' index is the
// one of `generation`; refilled when the reference finds another procedure.
// A call form holds one; any other call reads one onto the stack.
struct call_site {
  ident_ref ref;
  ident_ref window;         // selector 3: the window whose local procedure ref.index is
  uint8_t arguments;        // argument pairs on the stack
  bool plain;               // its locals own nothing and carry no mark: called inline
  uint16_t count;           // its locals
  uint16_t frame_ref;       // the reference as a frame names its procedure
  uint32_t generation;
  const ident_info* procedure;  // null: not filled
  ident_info* templates;
  const uint8_t* start;     // its code
  // The result pairs at the return position, when one: its variable in the
  // caller's scope and the returning local's number; after: past the pairs.
  uint8_t pairs;
  ident_ref result;
  uint16_t result_number;
  const uint8_t* after;
};

// x, y, z, a, b, s and k are plain globals whose kinds the sequence expects;
// an element form's index is `left` and its array `assigned`. In the INTEGER
// forms x, y and z may be locals of the running procedure instead: found in
// its frame when the form runs.
struct fused_form {
  uint8_t kind;
  uint8_t instructions;  // compiled instructions it stands for (an if's false branch: 4)
  uint8_t locals;        // bit k: operand k (left, right, assigned) is a local; its pointer is null
  uint8_t local_kind;    // a form over locals: its own kind
  bool pushes_number;    // add or sub push: a constant push of `number` follows, an argument's local number
  uint8_t number;
  uint16_t local_index[3];  // of left, right and assigned
  ident_info* left;
  ident_info* right;     // null: the constant
  ident_info* assigned;  // the assignments' target
  int32_t constant;
  const uint8_t* next;    // where the run goes on (a following jump: its target)
  const uint8_t* branch;  // if: where a false condition goes
  // The forms at next and branch, looked up on first use: until then
  // &unresolved_form.
  fused_form* next_form;
  fused_form* branch_form;
  // A form over locals: the copy that runs, its operands set from the
  // running frame each time; read for them only before anything can nest.
  fused_form* run;
  call_site call;  // FUSED_CALL: the site, next its return position
};
extern fused_form unresolved_form;

constexpr uint32_t FORMS_A_CHUNK = 256;

// The statement code that has fused forms: table 3 while no run patches it.
struct fused_forms {
  uintptr_t code;    // tables[T_CODE].items
  uintptr_t length;  // 0: no forms
  fused_form** slots;  // per code byte: its form, null for none, &unresolved_form not decoded yet
  fused_form** chunks;  // FORMS_A_CHUNK forms each, never moved
  uint32_t count, n_chunks;
  uint32_t loaded_length;  // of the table the slots were made for
  int suspended;
  bool enabled;  // the interpreter's option: false leaves length 0
};
extern fused_forms fusion;

// Drops every form: a new program is loaded or the interpreter ends.
void reset_fused_forms();
// Follows table 3 when it was replaced or grown; at the start of each run.
void follow_statement_code();
// While a run patches table 3 (interpret_code_to) no form is used or made.
inline void suspend_fused_forms() {
  ++fusion.suspended;
  fusion.length = 0;
}
void resume_fused_forms();

fused_form* decode_fused_form(uint32_t offset);

// The form of the sequence whose first opcode is at pc, or null.
inline fused_form* fused_form_at(const uint8_t* pc) {
  uintptr_t offset = uintptr_t(pc) - fusion.code;
  if (offset >= fusion.length) return nullptr;
  fused_form* f = fusion.slots[offset];
  return f != &unresolved_form ? f : decode_fused_form(uint32_t(offset));
}

// The call form whose return position is pc, or null; never decodes.
inline fused_form* return_site_at(const uint8_t* pc) {
  uintptr_t offset = uintptr_t(pc) - fusion.code;
  if (offset >= fusion.length) return nullptr;
  fused_form* f = fusion.slots[offset];
  return f != &unresolved_form ? f : nullptr;
}

inline fused_form* linked_form(fused_form** link, const uint8_t* pc) {
  if (*link == &unresolved_form) *link = fused_form_at(pc);
  return *link;
}
