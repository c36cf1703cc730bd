// The system interface: refill_host_input, the one place where the server
// waits, with its timers and idle tasks, and the repaint requests.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "link/process_pipes.h"  // the processes the wait serves

// The parser's input buffer: start, one past the last valid byte, read position.
struct buf_ptrs {
  unsigned char* start;
  unsigned char* end;
  unsigned char* pos;
};

// Waits until bytes of an application process arrive, serving repaints,
// window updates, events, the partner and the idle tasks meanwhile. Fills the
// buffer (which must hold HOST_INPUT_SIZE + 1 bytes) with up to
// HOST_INPUT_SIZE bytes, stores a NUL behind them, sets end and returns start.
//
// Returns null instead when the process being read ended inside a command
// (process switching forbidden): an application error has been reported, the
// buffer is empty (end = start), switching is allowed again, and the caller
// must abandon the partial command and go on at top level; the next refill
// reads the next process.
unsigned char* refill_host_input(buf_ptrs* hi);

// Repaint requests: flags only; the wait loop repaints on a quiet pass.
void set_repaint(bool depth);
void clear_repaint();
// True while a repaint of the graphics window is due.
bool repaint_requested();
// True while the repaint due also updates the views' depth.
bool depth_repaint_requested();
// Drops every request, the depth update's too.
void clear_repaint_requests();
void set_gui3d_update();
void set_overlay_line_update();
void set_geometry_update_mode(bool on);

class UIObject;
// The pointer entered (text) or left (null) an item with balloon help; the
// balloon keeps clear of `keep_clear`, when given (the builder's handles).
void set_help_text(const char* text, const UIObject* keep_clear = nullptr);

// The abort tests handed to repaint_screen.
bool never_abort_repaint();
bool abort_repaint();

void draw_overlay_lines();
void update_overlay_lines();
void save_overlay_lines();

// Rings the bell of the UI display.
void ring_bell();

// Seconds since start-up, and the process's user and system seconds, for
// the timing messages.
double seconds_since_start();

// Sets up the wait and the process pipes, whose queues take `limits`.
void preset_system_interface(const process_queue_limits& limits);
void cleanup_system_interface();
