/*
 * Writes a YARL program into a temporary folder and runs the server on it by its relative name
 * from that folder, with the -e and -m values left empty.
 */
#include "tests/support/start_up.h"

#include <gtest/gtest.h>

#include "tests/support/dump_files.h"
#include "tests/support/runner.h"

RunResult run_on_own_display(const yarl::YarlProgram& p, const TempDir& dir, const std::vector<std::string>& args,
                             const std::vector<std::string>& env) {
  EXPECT_TRUE(p.write(dir.file("p.b")));
  RunOptions options;
  options.args = {"-e", "", "-m", "", "-u", "p.b"};
  options.args.insert(options.args.end(), args.begin(), args.end());
  options.directory = dir.path();
  options.own_display = true;
  options.env = env;
  return run_program(options);
}

void expect_bad_file_at_start(const yarl::YarlProgram& p, const std::string& name) {
  TempDir dir;
  ASSERT_TRUE(p.write(dir.file("x.b")));
  RunOptions options;
  options.args = {"-e", "", "-m", "", "-u", "x.b"};
  options.directory = dir.path();
  RunResult r = run_program(options);
  // The error output may name a dump file, which is removed before the checks.
  remove_dump_named_in(r.err);
  EXPECT_EQ(r.signal, 0) << name;
  EXPECT_EQ(r.exit_code, 1) << name;
  EXPECT_NE(r.err.find("qob terminated - bad or incompatible YARL binary file."), std::string::npos)
      << name << ": " << r.err;
  // "nternal error" matches both "Internal error" and "internal error".
  EXPECT_EQ(r.err.find("nternal error"), std::string::npos) << name << ": " << r.err;
}
