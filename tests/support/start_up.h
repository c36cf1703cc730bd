// The server started on a binary as a user starts it, and how its start-up ends.
#pragma once

#include <string>

#include "tests/support/yarl_writer.h"

// Runs the server on `p` (no mail, no editor) and expects a halt as a bad
// file: status 1, no signal, the loader's message and no internal error.
void expect_bad_file_at_start(const yarl::YarlProgram& p, const std::string& name);
