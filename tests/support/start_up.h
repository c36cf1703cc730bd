// The server started on a binary as a user starts it, and how its start-up ends.
#pragma once

#include <string>
#include <vector>

#include "tests/support/runner.h"
#include "tests/support/yarl_writer.h"

// Writes `p` into `dir` and runs the server on it there as a user starts it
// (no mail, no editor), on an X server of its own: `args` follow the
// binary's name, `env` goes beside the test run's own.
RunResult run_on_own_display(const yarl::YarlProgram& p, const TempDir& dir, const std::vector<std::string>& args = {},
                             const std::vector<std::string>& env = {});

// Runs the server on `p` (no mail, no editor) and expects a halt as a bad
// file: status 1, no signal, the loader's message and no internal error.
void expect_bad_file_at_start(const yarl::YarlProgram& p, const std::string& name);
