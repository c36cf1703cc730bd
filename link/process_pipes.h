// The application processes: their slots and pipes, and the queues of bytes
// waiting for them. The wait loop (si) watches and reads the pipes through
// the calls at the end.
#pragma once

#include <sys/select.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr int N_PROCESS_SLOTS = 21;       // slots 0 to 20
constexpr int SHARED_STDIO_PROCESS = 21;  // shares the server's own standard streams
constexpr int HOST_INPUT_SIZE = 8193;     // bytes one read of a process's pipe delivers at most

// How much may wait for one process. Bytes its pipe does not take wait in
// memory up to `memory`, then in a chain of spool files of `segment` bytes in
// the temporary folder, each removed once drained (a display file waits in a
// spool of its own). A message larger than `bound` is refused alone; a
// process for which more than `bound` bytes wait is given up at its next.
struct process_queue_limits {
  size_t memory = size_t(16) << 20;
  int64_t segment = int64_t(64) << 20;
  int64_t bound = int64_t(1) << 30;
};

// Starts `command` as application process n (0 to 20, or 21); returns the
// process id, or 0 when nothing was started.
int start_process(int n, const char* command);
// Sends one report to process n without waiting, behind the bytes already
// waiting; the report is sent or queued whole, or refused whole (the spool
// cannot take it, or it is larger than the bound). Refused, "Warning: report
// to process N lost - REASON." is printed and the bytes accepted before still
// go. False when it was refused or the process is gone.
bool write_to_process(unsigned char n, const char* data, unsigned long length);
// False when the signal could not be sent; the slot of that process id is then freed.
bool send_signal(int pid, int signal);
// An output stream for process n, or null when the slot is not active: its
// bytes are kept aside in a spool of their own until the caller has closed it
// and called send_process_stream, which queues them whole behind the bytes
// waiting, or discard_process_stream, which drops them. False when the
// stream was refused (more than process_stream_bound bytes) or the process
// was lost.
FILE* open_process_stream(unsigned long n);
bool send_process_stream(unsigned long n);
// The most bytes a process stream is sent with: its writer may stop there.
int64_t process_stream_bound();
void discard_process_stream(unsigned long n);
bool get_process_active(unsigned long n);
void clear_process_active(unsigned long n);
// Ends all application processes, those given up included (at shut-down,
// from halt): a second to end by themselves, then the termination signal,
// then the kill signal. Children of process 21 are left alone.
void kill_all_subprocesses();
// Sends `sig` (a system or pseudo number) to every application process that
// kill_all_subprocesses would end, without waiting: for the end at a second
// end signal. Async-signal-safe.
void signal_applications(int sig);
// Ends those processes for an end that cannot take the orderly one's time
// (an internal error, a caught crash): the termination signal, up to half a
// second for them to go, then the kill signal. Async-signal-safe.
void end_applications();

// False inside a command or a vector or marker run: only the current process is read.
void set_process_switch(bool ok);
int get_current_process();
int get_processes_active();

// ---- For the wait loop ----

// Frees the slots whose processes have gone and reaps the children of process 21.
void reap_ended_processes();
// Hands every process what its pipe takes of the bytes waiting for it.
void drain_process_queues();
// The pipes to watch: those to read (only the current process's while
// switching is forbidden), and those with bytes waiting to write. Each
// returns its count, at most `most`.
int process_input_descriptors(int* fds, int most);
int process_output_descriptors(int* fds, int most);
// Reads the first ready pipe, the current process's first, into buffer (up
// to HOST_INPUT_SIZE bytes); 0 when none gave bytes.
int read_process_input(const fd_set* ready, char* buffer);
// True once after the current process was lost inside a command: the
// caller abandons the command.
bool take_abandoned_command();

void preset_process_pipes(const process_queue_limits& limits);
void cleanup_process_pipes();
