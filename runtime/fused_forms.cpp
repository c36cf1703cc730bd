#include "runtime/fused_forms.h"

#include <cstring>
#include <initializer_list>

#include "runtime/interpreter.h"
#include "runtime/opcode_table.h"

fused_forms fusion;
fused_form unresolved_form;

// The comparison opcodes 216-221 in their fused kinds.
static const fused_kind compare_kinds[6] = {FUSED_EQ_IF, FUSED_GE_IF, FUSED_GT_IF,
                                            FUSED_LE_IF, FUSED_LT_IF, FUSED_NE_IF};

void reset_fused_forms() {
  if (fusion.slots != nullptr) CheckedFree(fusion.slots);
  for (uint32_t i = 0; i < fusion.n_chunks; ++i) CheckedFree(fusion.chunks[i]);
  if (fusion.chunks != nullptr) CheckedFree(fusion.chunks);
  int suspended = fusion.suspended;
  bool enabled = fusion.enabled;
  fusion = fused_forms{};
  fusion.suspended = suspended;
  fusion.enabled = enabled;
}

void follow_statement_code() {
  const table& code = tables[T_CODE];
  if (fusion.code == uintptr_t(code.items) && fusion.loaded_length == code.length) return;
  reset_fused_forms();
  fusion.code = uintptr_t(code.items);
  fusion.loaded_length = code.length;
  if (code.items == nullptr || code.length == 0 || !fusion.enabled) return;
  fusion.slots = checked_new_array<fused_form*>(code.length);
  for (uint32_t i = 0; i < code.length; ++i) fusion.slots[i] = &unresolved_form;
  if (fusion.suspended == 0) fusion.length = code.length;
}

void resume_fused_forms() {
  if (--fusion.suspended == 0 && fusion.slots != nullptr) fusion.length = fusion.loaded_length;
}

namespace {

// Reads one sequence of table 3, never past its end.
struct reader {
  const uint8_t* code;
  uint32_t at, length;

  bool has(uint32_t n) const { return uint64_t(at) + n <= length; }
  int peek() const { return at < length ? code[at] : -1; }
  uint8_t byte() { return code[at++]; }
  uint32_t u32() {
    uint32_t v = get_u32(code + at);
    at += 4;
    return v;
  }

  // A reference of one or two bytes, read past; false when the table ends first.
  bool ref(ident_ref* out) {
    if (!has(1) || (!(code[at] & 0x20) && !has(2))) return false;
    const uint8_t* p = code + at;
    *out = read_ref(p);
    at = uint32_t(p - code);
    return true;
  }

  // A plain global of `kind`: not predefined, so no assignment to it moves the pointer.
  ident_info* global(uint8_t kind) {
    ident_ref ref;
    if (!this->ref(&ref)) return nullptr;
    if (ref.selector != 0 || ref.index < N_PREDEFINED || ref.index >= tables[T_GLOBALS].length) return nullptr;
    ident_info* id = &globals()[ref.index];
    return id->kind == kind ? id : nullptr;
  }

  // An INTEGER global, or a local, as operand `which` (0 left, 1 right, 2 assigned).
  bool integer_variable(fused_form* f, int which) {
    ident_info** operand = which == 0 ? &f->left : which == 1 ? &f->right : &f->assigned;
    if (!has(1)) return false;
    if (code[at] >> 6 != 1) return (*operand = global(K_INTEGER)) != nullptr;
    ident_ref local;
    if (!ref(&local)) return false;
    f->local_index[which] = local.index;
    *operand = nullptr;
    f->locals |= uint8_t(1 << which);
    return true;
  }

  // push_var of an INTEGER global or local, or one of the constant pushes.
  bool integer_operand(fused_form* f) {
    int op = peek();
    if (op < 0 || !has(1)) return false;
    ++at;
    if (op >= opcode::CONSTANT_0) {
      f->constant = op - opcode::CONSTANT_0;
    } else if (op == opcode::PUSH_BYTE && has(1)) {
      f->constant = code[at++];
    } else if (op == opcode::PUSH_SHORT && has(2)) {
      f->constant = get_u16(code + at);
      at += 2;
    } else if (op == opcode::PUSH_LONG && has(4)) {
      f->constant = int32_t(u32());
    } else if (op == opcode::PUSH_VAR) {
      return integer_variable(f, 1);
    } else {
      return false;
    }
    return true;
  }
};

// A jump behind the sequence is folded into it: the run goes on at its target.
void fold_jump(reader& r, fused_form* f) {
  if (r.peek() != opcode::JUMP || !r.has(5)) return;
  r.at++;
  uint32_t target = r.u32();
  if (target >= r.length) return;
  ++f->instructions;
  f->next = r.code + target;
}

bool decode_integer_form(reader& r, fused_form* f) {
  if (!r.integer_variable(f, 0) || !r.integer_operand(f)) return false;
  int op = r.peek();
  if (op >= opcode::EQ && op <= opcode::NE) {
    r.at++;
    if (!r.has(6) || r.byte() != K_INTEGER || r.byte() != opcode::IF) return false;
    uint32_t target = r.u32();
    if (target >= r.length) return false;
    f->kind = compare_kinds[op - opcode::EQ];
    f->instructions = 4;
    f->branch = r.code + target;
    f->next = r.code + r.at;
    fold_jump(r, f);
    return true;
  }
  if (op != opcode::ADD_INTEGER && op != opcode::SUB_INTEGER && op != opcode::MOD) return false;
  r.at++;
  if (r.peek() != opcode::ASSIGN_SCALAR) {
    if (op == opcode::MOD) return false;
    f->kind = op == opcode::ADD_INTEGER ? FUSED_ADD_PUSH : FUSED_SUB_PUSH;
    f->instructions = 3;
    // An argument: the local number's constant behind, and the call.
    if (r.peek() >= opcode::CONSTANT_0 && r.has(2) && r.code[r.at + 1] == opcode::PROCEDURE) {
      f->pushes_number = true;
      f->number = uint8_t(r.byte() - opcode::CONSTANT_0);
      f->instructions = 4;
    }
    f->next = r.code + r.at;
    return true;
  }
  r.at++;
  if (!r.integer_variable(f, 2)) return false;
  f->kind = op == opcode::ADD_INTEGER ? FUSED_ADD_ASSIGN : op == opcode::SUB_INTEGER ? FUSED_SUB_ASSIGN : FUSED_MOD_ASSIGN;
  f->instructions = 4;
  f->next = r.code + r.at;
  fold_jump(r, f);
  return true;
}

bool decode_concat_form(reader& r, fused_form* f) {
  if ((f->left = r.global(K_STRING)) == nullptr || r.peek() != opcode::PUSH_VAR) return false;
  r.at++;
  if ((f->right = r.global(K_STRING)) == nullptr || r.peek() != opcode::CONCATENATE) return false;
  r.at++;
  if (r.peek() != opcode::ASSIGN_SCALAR) return false;
  r.at++;
  if ((f->assigned = r.global(K_STRING)) == nullptr) return false;
  f->kind = FUSED_CONCAT_ASSIGN;
  f->instructions = 4;
  f->next = r.code + r.at;
  fold_jump(r, f);
  return true;
}

bool decode_element_form(reader& r, fused_form* f) {
  constexpr uint8_t integer_array = K_ARRAY + K_INTEGER;
  if ((f->left = r.global(K_INTEGER)) == nullptr || r.peek() != opcode::PUSH_VAR) return false;
  r.at++;
  if (r.global(K_INTEGER) != f->left || r.peek() != opcode::PUSH_ELEMENT) return false;
  r.at++;
  if ((f->assigned = r.global(integer_array)) == nullptr || !r.integer_operand(f)) return false;
  int op = r.peek();
  if (op != opcode::ADD_INTEGER && op != opcode::SUB_INTEGER) return false;
  r.at++;
  if (r.peek() != opcode::ASSIGN_ELEMENT) return false;
  r.at++;
  if (r.global(integer_array) != f->assigned) return false;
  f->kind = op == opcode::ADD_INTEGER ? FUSED_ELEMENT_ADD : FUSED_ELEMENT_SUB;
  f->instructions = 6;
  f->next = r.code + r.at;
  fold_jump(r, f);
  return true;
}

// procedure p with its argument count: a procedure of the context's scope
// (another window's procedures are called by the handler).
bool decode_call_form(reader& r, fused_form* f) {
  ident_ref ref;
  if (!r.ref(&ref) || ref.selector == 3 || !r.has(1)) return false;
  f->kind = FUSED_CALL;
  f->instructions = 1;
  f->call.ref = ref;
  f->call.frame_ref = uint16_t(ref.selector << 14 | ref.index);
  f->call.arguments = r.byte();
  f->next = r.code + r.at;
  // A call cut off before its pair count is no site: its return position
  // would lie past the table.
  if (!r.has(1)) return false;
  // One result pair: a reference and a local number.
  f->call.pairs = r.byte();
  if (f->call.pairs != 1 || !r.ref(&f->call.result) || !r.has(2)) return true;
  f->call.result_number = get_u16(r.code + r.at);
  f->call.after = r.code + r.at + 2;
  return true;
}

}  // namespace

static fused_form* new_form(const fused_form& form) {
  if (fusion.count == fusion.n_chunks * FORMS_A_CHUNK) {
    fusion.chunks = static_cast<fused_form**>(
        fusion.chunks == nullptr ? CheckedMalloc(sizeof(fused_form*))
                                 : CheckedRealloc(fusion.chunks, (fusion.n_chunks + 1) * sizeof(fused_form*)));
    fusion.chunks[fusion.n_chunks++] = checked_new_array<fused_form>(FORMS_A_CHUNK);
  }
  uint32_t n = fusion.count++;
  fused_form* f = &fusion.chunks[n / FORMS_A_CHUNK][n % FORMS_A_CHUNK];
  *f = form;
  return f;
}

fused_form* decode_fused_form(uint32_t offset) {
  const uint8_t* code = reinterpret_cast<const uint8_t*>(fusion.code);
  fused_form form{};
  bool found = false;
  if (code[offset] == opcode::PUSH_VAR) {
    reader r{code, offset + 1, uint32_t(fusion.length)};
    found = decode_integer_form(r, &form);
    for (auto decode : {decode_concat_form, decode_element_form}) {
      if (found) break;
      form = fused_form{};
      r.at = offset + 1;
      found = decode(r, &form);
    }
  }
  if (code[offset] == opcode::PROCEDURE) {
    reader r{code, offset + 1, uint32_t(fusion.length)};
    found = decode_call_form(r, &form);
  }
  if (!found) {
    fusion.slots[offset] = nullptr;
    return nullptr;
  }
  form.next_form = form.branch_form = &unresolved_form;
  if (form.locals != 0) {
    form.local_kind = form.kind;
    form.kind = FUSED_OVER_LOCALS;
  }
  fused_form* f = new_form(form);
  if (form.locals != 0) {
    // The copy that runs: the form's own kind, its operands set from the running frame.
    form.kind = form.local_kind;
    f->run = new_form(form);
  }
  fusion.slots[offset] = f;
  // A return finds its call's form at the return position, which no instruction starts at.
  if (form.kind == FUSED_CALL) fusion.slots[form.next - code] = f;
  return f;
}
