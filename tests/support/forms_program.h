// Random programs in the forms that compiled code takes: calls with scalar
// and array arguments (an array given whole, as a slice or as its elements,
// its count and the local number), result pairs, a procedure calling
// another, a SUB_WINDOW call and its return, WRITE and READ of many values,
// when-changed lists (also registered inside a procedure), loops, and
// branches that meet in statements and in expressions. They raise no
// run-time error: indices stay inside their arrays, nothing divides.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/support/yarl_writer.h"

namespace yarl {

struct FormsOptions {
  std::string write_path;  // the file that WRITE statements write
  std::string read_path;   // the file that READ statements read (any text; failed reads are results)
  int statements = 10;     // top-level statements of the body
  bool sub_window = true;  // the windows of a SUB_WINDOW call and its return
  bool elements = true;    // arrays given as their elements too
  bool jumps = true;       // loops, branches and when-changed lists: code that a mutated
                           // byte can turn into a loop that never ends
};

// A program whose global initial code opens the two files and runs the body,
// which closes them at its end; with the windows, the caller's button calls
// the SUB_WINDOW with arguments of every form and the SUB_WINDOW's button
// returns its results.
struct FormsProgram {
  YarlProgram p = YarlProgram::standard();
  uint16_t caller = 0, sub_window = 0;          // global indices, 0 without them
  uint32_t call_action = 0, return_action = 0;  // their buttons' actions in table 3
};

// Writes the pieces of such programs into one YarlProgram.
class FormsWriter {
 public:
  FormsWriter(YarlProgram& p, uint32_t seed);

  // The globals and their initial code, and the two procedures: q(k, v),
  // and p(a, v, s, r) that calls q.
  void declare(const FormsOptions& options);
  // n random statements of the main body (statement code, top level).
  void statements(Code& c, int n);
  // Calls of p and q with an INTEGER array given in each form (whole counted
  // since a mark, whole counted by its size, a slice, its elements), the
  // REAL array whole and as elements, and every result pair (top level).
  void every_call_form(Code& c);
  // A further procedure like p whose body is n statements, for volume.
  uint16_t add_procedure(int n);
  // The two windows: a MENU_WINDOW whose button calls the SUB_WINDOW, whose
  // button returns. Sets the fields of `out`.
  void add_sub_window_call(FormsProgram& out);
  // Opens the files into the stream globals (initial code).
  void open_streams(Code& c, const FormsOptions& options);
  void close_streams(Code& c);

  // Every global the writer declared.
  const std::vector<uint16_t>& globals() const { return all_; }

 private:
  enum Scope { TOP, IN_P, IN_Q, IN_LIST, IN_SUB };
  int pick(int n) { return int(random_() % uint32_t(n)); }
  bool chance(int percent) { return pick(100) < percent; }
  uint16_t global(uint8_t kind, const std::string& name, uint16_t size = 0);
  uint16_t any(const std::vector<uint16_t>& list) { return list[size_t(pick(int(list.size())))]; }

  void statement(Code& c, Scope scope, int depth);
  void integer_expression(Code& c, Scope scope);
  void integer_operand(Code& c, Scope scope);
  std::pair<uint8_t, uint16_t> integer_variable(Scope scope);
  void arithmetic(Code& c, Scope scope);
  void real_arithmetic(Code& c);
  void concatenation(Code& c);
  void element(Code& c, Scope scope);
  void array_assignment(Code& c);
  void branch(Code& c, Scope scope, int depth);
  void choice_expression(Code& c, Scope scope);
  void loop(Code& c, Scope scope, int depth);
  void call_p(Code& c, Scope scope, int form = -1);
  void call_q(Code& c, Scope scope, int form = -1);
  // form: 0 to 3 as every_call_form lists them, -1 any.
  void integer_array_argument(Code& c, Scope scope, uint16_t local, int form = -1);
  void write_statement(Code& c, Scope scope);
  void read_statement(Code& c);
  void when_changed(Code& c, Scope scope);
  void write_p_body(uint32_t procedure_global, int n);

  YarlProgram& p_;
  std::mt19937 random_;
  std::vector<uint16_t> all_;
  std::vector<uint16_t> integers_, counters_, strings_, sources_, reals_;
  uint16_t ia_ = 0, ib_ = 0, ra_ = 0, rb_ = 0, sa_ = 0, picture_ = 0, copy_ = 0, out_ = 0, in_ = 0, status_ = 0;
  uint16_t p_proc_ = 0, q_proc_ = 0;
  std::vector<uint16_t> procedures_;  // p and the procedures added for volume: callable like p
  int when_lists_ = 0;
  bool elements_ = true;
  bool jumps_ = true;
};

// A whole program of that kind from one seed; one seed in four also has
// the calls of every_call_form.
FormsProgram forms_program(uint32_t seed, const FormsOptions& options);

}  // namespace yarl
