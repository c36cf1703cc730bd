// Children of the server start with every signal at its default and none
// blocked: the server ignores SIGPIPE, SIGHUP and SIGXFSZ, and a program (a
// shell above all) cannot undo an ignore it started with.
#pragma once

#ifndef _WIN32
#include <spawn.h>

// Sets spawn attributes for that start, with `more_flags` (POSIX_SPAWN_SETSID,
// say) beside; 0, or the error of the call that failed.
int default_signals_on_spawn(posix_spawnattr_t* attributes, short more_flags = 0);
#endif

// Runs `command` through the shell, so started, and waits for it (the mail,
// debugger, editor and screen-tool commands). Its wait status as system()
// gives it; -1 with errno set when it could not start.
int run_shell_command(const char* command);
