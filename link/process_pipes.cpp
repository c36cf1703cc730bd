#include "link/process_pipes.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>
#include <initializer_list>

#include "base/checked_mm.h"
#include "base/internal_error.h"
#include "platform/files.h"
#include "platform/posix_services.h"
#include "runtime/qob.h"
#include "runtime/tables.h"
#include "runtime/window_record.h"

namespace {

// Bytes of a spool file waiting for a process: [first, last) of the file.
struct spool_part {
  FILE* file = nullptr;  // a temporary file, removed when it is closed
  int64_t first = 0, last = 0;
  bool sealed = false;  // takes no more bytes: a display file's own spool
};

struct process_slot {
  bool active = false;
  pid_t pid = 0;
  int to_child = -1;    // the server writes the child's standard input here
  int from_child = -1;  // the child's standard output; -1 once at end of file
  // Bytes the pipe has not taken yet, in order: queued[first, last) in memory
  // (capacity bytes held), then the spool's parts.
  char* queued = nullptr;
  size_t first = 0, last = 0, capacity = 0;
  std::deque<spool_part> spool{};
  FILE* stream_file = nullptr;  // what open_process_stream's stream wrote, until sent or discarded
};

constexpr int PIPE_BYTES = 65536;
// Bytes taken from a spool into memory at a time, and most bytes one drain
// hands a pipe: a fast reader keeps no pass of the wait from its timers.
constexpr size_t SPOOL_BLOCK = size_t(1) << 20;

process_queue_limits limits;
process_slot process_stat[N_PROCESS_SLOTS];
int processes_active;
int curr_process = -1;
bool process_switch_ok = true;
bool command_abandoned;  // the current process was lost inside a command
// Children started as process 21: never read or ended by the server, only
// reaped once they have gone (pid_t records; items null until the first).
table shared_stdio_children;
// Processes given up (their slots freed): no longer served, but ended with
// the slots' at the server's end. Read by signal handlers: 0 marks a free entry.
constexpr int MOST_GIVEN_UP = 64;
volatile pid_t given_up[MOST_GIVEN_UP];
// A child is being started and not yet recorded. The end signals are held
// back meanwhile, but a crash signal may land on another thread (the GL
// driver's threads take SIGSEGV from outside): signal_applications waits for
// the record.
volatile sig_atomic_t starting_child;

}  // namespace

static int lowest_active_slot() {
  for (int n = 0; n < N_PROCESS_SLOTS; ++n)
    if (process_stat[n].active) return n;
  return -1;
}

// Drops the bytes a slot still held for its process.
static void release_queue(process_slot* slot) {
  if (slot->queued != nullptr) CheckedFree(slot->queued);
  slot->queued = nullptr;
  slot->first = slot->last = slot->capacity = 0;
  for (spool_part& part : slot->spool) fclose(part.file);
  slot->spool.clear();
  if (slot->stream_file != nullptr) fclose(slot->stream_file);
  slot->stream_file = nullptr;
}

void clear_process_active(unsigned long n) {
  if (n >= N_PROCESS_SLOTS || !process_stat[n].active) return;
  process_slot& slot = process_stat[n];
  slot.active = false;
  close_descriptor(slot.to_child);
  close_descriptor(slot.from_child);
  slot.to_child = slot.from_child = -1;
  release_queue(&slot);
  --processes_active;
  if (int(n) == curr_process) {
    if (!process_switch_ok) command_abandoned = true;
    process_switch_ok = true;
    curr_process = lowest_active_slot();
  }
}

bool get_process_active(unsigned long n) { return n < N_PROCESS_SLOTS && process_stat[n].active; }

static void remember_shared_stdio_child(pid_t pid) {
  table& t = shared_stdio_children;
  if (t.items == nullptr) table_create(&t, sizeof(pid_t), 4);
  if (t.length + 1 >= t.capacity) table_expand(&t, 4);
  t.as<pid_t>()[t.length++] = pid;
}

// Reaps the process-21 children that have ended, so none stays a zombie.
static void reap_shared_stdio_children() {
  table& t = shared_stdio_children;
  pid_t* pids = t.as<pid_t>();
  uint32_t kept = 0;
  for (uint32_t i = 0; i < t.length; ++i)
    if (process_alive(pids[i])) pids[kept++] = pids[i];
  for (uint32_t i = kept; i < t.length; ++i) pids[i] = 0;
  t.length = kept;
}

int start_process(int n, const char* command) {
  if (n < 0 || n > SHARED_STDIO_PROCESS || command == nullptr) return 0;
  if (n != SHARED_STDIO_PROCESS && process_stat[n].active && send_signal(process_stat[n].pid, 0))
    return 0;
  errno = 0;
  if (n == SHARED_STDIO_PROCESS) {
    int in = duplicate_descriptor(0);
    int out = duplicate_descriptor(1);
    if (in < 0 || out < 0) {
      close_descriptor(in);
      close_descriptor(out);
      return 0;
    }
    pid_t pid = forkexec(command, in, out);
    if (pid <= 0) return 0;
    remember_shared_stdio_child(pid);
    return int(pid);
  }
  int from[2], to[2];
  if (!open_pipe(from, PIPE_BYTES)) return 0;
  if (!open_pipe(to, PIPE_BYTES)) {
    close_descriptor(from[0]);
    close_descriptor(from[1]);
    return 0;
  }
  if (from[0] >= FD_SETSIZE || to[1] >= FD_SETSIZE) {  // beyond what the wait can watch
    for (int fd : {from[0], from[1], to[0], to[1]}) close_descriptor(fd);
    return 0;
  }
  // The child is known to the ends that signal it from the moment it runs.
  hold_end_signals();
  starting_child = 1;
  pid_t pid = forkexec(command, to[0], from[1]);
  if (pid > 0) process_stat[n] = process_slot{.active = true, .pid = pid, .to_child = to[1], .from_child = from[0]};
  starting_child = 0;
  release_end_signals();
  if (pid <= 0) {
    close_descriptor(from[0]);
    close_descriptor(to[1]);
    return 0;
  }
  begin_read(from[0], HOST_INPUT_SIZE);
  ++processes_active;
  if (curr_process == -1) curr_process = n;
  return int(pid);
}

// Frees the slot of a process given up; it is ended with the others at the
// server's end, or reaped once it has gone by itself.
static void give_up_process(int n) {
  pid_t pid = process_stat[n].pid;
  clear_process_active(unsigned(n));
  display_internal_info("Warning message on stderr.", false);
  for (volatile pid_t& entry : given_up)
    if (entry == 0) {
      entry = pid;
      return;
    }
  // None free: this one is ended now rather than outlive the server.
  end_process(pid, PSIG_KILL);
  remember_shared_stdio_child(pid);
  fprintf(stderr, "Warning: process %d (pid %u) killed - %d given-up processes still run.\n", n, unsigned(pid),
          MOST_GIVEN_UP);
}

// Forgets the given-up processes that have gone (and reaps them).
static void reap_given_up() {
  for (volatile pid_t& entry : given_up)
    if (entry != 0 && !process_alive(entry)) entry = 0;
}

void signal_applications(int sig) {
  for (int waited = 0; starting_child && waited < 1000; ++waited) sleep_milliseconds(1);
  for (const process_slot& slot : process_stat)
    if (slot.active) end_process(slot.pid, sig);
  for (pid_t pid : given_up)
    if (pid != 0) end_process(pid, sig);
}

// Whether any process that signal_applications reaches still runs; those
// that have ended are reaped.
static bool applications_remain() {
  bool remain = false;
  for (const process_slot& slot : process_stat)
    if (slot.active && process_alive(slot.pid)) remain = true;
  for (pid_t pid : given_up)
    if (pid != 0 && process_alive(pid)) remain = true;
  return remain;
}

void end_applications() {
  signal_applications(SIGTERM);
  // A process stopped, or one that ignores the termination signal, is left
  // to the kill signal, which ends both.
  for (int waited = 0; waited < 500 && applications_remain(); waited += 10) sleep_milliseconds(10);
  signal_applications(PSIG_KILL);
}

// A process that closed its input, or has ended, takes nothing more.
static void give_up_ended_process(int n) {
  give_up_process(n);
  fprintf(stderr, "Warning: write attempted to inactive process %d.\n", n);
}

// Hands process n what its pipe takes now; false when the slot was freed.
static bool write_available_bytes(int n, const char* data, size_t length, size_t* written) {
  process_slot& slot = process_stat[n];
  ssize_t w = write_available(slot.to_child, data, length);
  if (w >= 0) {
    *written = size_t(w);
    return true;
  }
  int saved = errno;
  if (saved == EPIPE || !process_alive(slot.pid)) {
    give_up_ended_process(n);
    return false;
  }
  fprintf(stderr, "Error: write to file %d, process %u failed - %s.\n", slot.to_child, unsigned(n),
          strerror(saved));
  halt("I/O error");
  return false;
}

static bool bytes_waiting(const process_slot& slot) { return slot.first < slot.last || !slot.spool.empty(); }

static int64_t waiting_bytes(const process_slot& slot) {
  int64_t n = int64_t(slot.last - slot.first);
  for (const spool_part& part : slot.spool) n += part.last - part.first;
  return n;
}

// A spool that cannot be read loses bytes already accepted: the process is given up.
static bool spool_failed(int n) {
  fprintf(stderr, "Error - spool of process %d failed - %s.\n", n, strerror(errno));
  give_up_process(n);
  return false;
}

// Room in memory for `more` bytes behind those waiting there.
static void make_room(process_slot* slot, size_t more) {
  if (slot->last + more <= slot->capacity) return;
  size_t waiting = slot->last - slot->first;
  if (waiting > 0) memmove(slot->queued, slot->queued + slot->first, waiting);
  slot->first = 0, slot->last = waiting;
  if (waiting + more <= slot->capacity) return;
  size_t capacity = std::max(waiting + more, std::min(2 * slot->capacity, limits.memory));
  void* grown = slot->queued == nullptr ? CheckedMalloc(capacity) : CheckedRealloc(slot->queued, capacity);
  slot->queued = static_cast<char*>(grown);
  slot->capacity = capacity;
}

// A spool file, unbuffered: a failed write leaves nothing held back to be
// written later, and a part is read only where its bytes are.
static FILE* open_spool_file() {
  FILE* file = open_temporary_stream();
  if (file != nullptr) setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

// Puts one message at the end of the spool: behind the last part while that
// part stays within a segment, else in a part of its own. False with errno
// set when it could not be written; the spool is then as it was.
static bool spool_message(process_slot* slot, const char* data, size_t length) {
  bool fresh = slot->spool.empty() || slot->spool.back().sealed ||
               slot->spool.back().last + int64_t(length) > limits.segment;
  if (fresh) {
    FILE* file = open_spool_file();
    if (file == nullptr) return false;
    slot->spool.push_back(spool_part{.file = file});
  }
  spool_part& part = slot->spool.back();
  if (seek_stream(part.file, part.last) && fwrite(data, 1, length, part.file) == length) {
    part.last += int64_t(length);
    return true;
  }
  int saved = errno;
  if (fresh) {
    fclose(part.file);
    slot->spool.pop_back();
  } else {
    truncate_stream(part.file, part.last);
    clearerr(part.file);
  }
  errno = saved;
  return false;
}

// Gives process n up when more than the bound already waits for it: it does
// not keep up. True when it was given up.
static bool given_up_past_the_bound(int n) {
  process_slot& slot = process_stat[n];
  if (waiting_bytes(slot) <= limits.bound) return false;
  pid_t pid = slot.pid;
  give_up_process(n);
  fprintf(stderr, "Warning: process %d (pid %u) given up - more than %lld bytes wait for it.\n", n, unsigned(pid),
          static_cast<long long>(limits.bound));
  return true;
}

// Puts one message behind the bytes waiting for process n: in memory while
// nothing is spooled and they fit, else in the spool. A message larger than
// the bound is refused alone; a process for which more than the bound waits
// already is given up. False when the message was not queued: the process
// was given up (errno 0), or the message was refused (errno set).
static bool queue_message(int n, const char* data, size_t length) {
  process_slot& slot = process_stat[n];
  if (length == 0) return true;
  if (given_up_past_the_bound(n)) {
    errno = 0;
    return false;
  }
  if (int64_t(length) > limits.bound) {
    errno = EFBIG;
    return false;
  }
  if (slot.spool.empty() && slot.last - slot.first + length <= limits.memory) {
    make_room(&slot, length);
    memcpy(slot.queued + slot.last, data, length);
    slot.last += length;
    return true;
  }
  return spool_message(&slot, data, length);
}

// Moves the first spool part's next block into the empty memory queue; a part
// read to its end is closed. False when the slot was freed.
static bool refill_from_spool(int n) {
  process_slot& slot = process_stat[n];
  spool_part& part = slot.spool.front();
  size_t block = size_t(std::min<int64_t>(part.last - part.first, int64_t(SPOOL_BLOCK)));
  if (block > 0) {
    make_room(&slot, block);
    if (!seek_stream(part.file, part.first) || fread(slot.queued + slot.last, 1, block, part.file) != block) {
      if (!ferror(part.file)) errno = EIO;  // the file ended early
      return spool_failed(n);
    }
    slot.last += block;
    part.first += int64_t(block);
  }
  if (part.first == part.last) {
    fclose(part.file);
    slot.spool.pop_front();
  }
  return true;
}

// Writes what the pipe of slot n takes of the bytes waiting, memory first,
// then the spool; at most SPOOL_BLOCK bytes a call. False when the slot was freed.
static bool drain_queue(int n) {
  process_slot& slot = process_stat[n];
  for (size_t sent = 0; sent < SPOOL_BLOCK;) {
    if (slot.first == slot.last) {
      slot.first = slot.last = 0;
      if (slot.spool.empty()) return true;
      if (!refill_from_spool(n)) return false;
      continue;
    }
    size_t written = 0;
    if (!write_available_bytes(n, slot.queued + slot.first, slot.last - slot.first, &written)) return false;
    if (written == 0) return true;  // the pipe is full
    slot.first += written;
    sent += written;
  }
  return true;
}

void drain_process_queues() {
  for (int n = 0; n < N_PROCESS_SLOTS; ++n)
    if (process_stat[n].active && bytes_waiting(process_stat[n])) drain_queue(n);
}

bool write_to_process(unsigned char n, const char* data, unsigned long length) {
  if (!get_process_active(n)) {
    fprintf(stderr, "Warning: write attempted to inactive process %d.\n", n);
    return false;
  }
  process_slot& slot = process_stat[n];
  // Bytes waiting go first. With none, the pipe takes what it can, when
  // memory holds the rest: nothing can then refuse what it did not take.
  if (bytes_waiting(slot) && !drain_queue(n)) return false;
  size_t written = 0;
  if (!bytes_waiting(slot) && length <= limits.memory && !write_available_bytes(n, data, length, &written))
    return false;
  if (queue_message(n, data + written, length - written)) return true;
  if (get_process_active(n)) fprintf(stderr, "Warning: report to process %d lost - %s.\n", int(n), strerror(errno));
  return false;
}

bool send_signal(int pid, int signal) {
  if (end_process(pid, signal) == 0) return true;
  for (int n = 0; n < N_PROCESS_SLOTS; ++n) {
    if (process_stat[n].active && process_stat[n].pid == pid) {
      clear_process_active(n);
      break;
    }
  }
  return false;
}

FILE* open_process_stream(unsigned long n) {
  if (!get_process_active(n)) return nullptr;
  process_slot& slot = process_stat[n];
  if (slot.stream_file == nullptr) slot.stream_file = open_spool_file();
  if (slot.stream_file == nullptr) return nullptr;
  // The stream shares the file's position; the file is read from the start.
  int fd = duplicate_descriptor(fileno(slot.stream_file));
  FILE* stream = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (stream == nullptr) {
    int saved = errno;
    close_descriptor(fd);
    errno = saved;
  }
  return stream;
}

int64_t process_stream_bound() { return limits.bound; }

void discard_process_stream(unsigned long n) {
  if (n >= N_PROCESS_SLOTS || process_stat[n].stream_file == nullptr) return;
  fclose(process_stat[n].stream_file);
  process_stat[n].stream_file = nullptr;
}

bool send_process_stream(unsigned long n) {
  if (!get_process_active(n) || process_stat[n].stream_file == nullptr) return false;
  process_slot& slot = process_stat[n];
  FILE* file = slot.stream_file;
  slot.stream_file = nullptr;
  int64_t length = stream_length(file);
  if (length <= 0 || length > limits.bound || given_up_past_the_bound(int(n))) {
    fclose(file);
    return length == 0;
  }
  // The file waits whole in a part of its own, behind the bytes waiting.
  slot.spool.push_back(spool_part{.file = file, .last = length, .sealed = true});
  return drain_queue(int(n));
}

void kill_all_subprocesses() {
  fputc('\n', stderr);
  auto forget_ended = [] {
    for (process_slot& slot : process_stat) {
      if (slot.active && !process_alive(slot.pid)) {
        release_queue(&slot);
        slot.active = false;
        --processes_active;
      }
    }
    reap_given_up();
  };
  auto remaining = [] {
    int n = processes_active;
    for (pid_t pid : given_up) n += pid != 0;
    return n;
  };
  for (int pass = 0; pass < 3 && remaining() > 0; ++pass) {
    // Up to a second for the processes to end, looked at every 10 ms; their
    // queued input still goes to them meanwhile.
    for (int64_t until = ticks() + 100; remaining() > 0;) {
      drain_process_queues();
      forget_ended();
      if (remaining() == 0 || ticks() >= until) break;
      sleep_milliseconds(10);
    }
    if (remaining() == 0) break;
    const char* kind = pass == 0 ? "Termination" : "Kill";
    int sig = pass == 0 ? SIGTERM : PSIG_KILL;
    for (int n = 0; n < N_PROCESS_SLOTS; ++n) {
      process_slot& slot = process_stat[n];
      if (!slot.active) continue;
      end_process(slot.pid, sig);
      fprintf(stderr, "%s signal sent to process %lu pid %u.\n", kind, static_cast<unsigned long>(n), unsigned(slot.pid));
    }
    for (pid_t pid : given_up) {
      if (pid == 0) continue;
      end_process(pid, sig);
      fprintf(stderr, "%s signal sent to given-up process pid %u.\n", kind, unsigned(pid));
    }
  }
  // Reap what the last kill ended, so no child outlives the server as a zombie.
  for (process_slot& slot : process_stat) {
    if (!slot.active) continue;
    for (int i = 0; i < 100 && process_alive(slot.pid); ++i) sleep_milliseconds(2);
    release_queue(&slot);
    slot.active = false;
    --processes_active;
  }
  for (volatile pid_t& entry : given_up) {
    for (int i = 0; i < 100 && entry != 0 && process_alive(entry); ++i) sleep_milliseconds(2);
    entry = 0;
  }
}

void set_process_switch(bool ok) { process_switch_ok = ok; }
int get_current_process() { return curr_process; }
int get_processes_active() { return processes_active; }

// ---- For the wait loop ----

void reap_ended_processes() {
  // A slot whose pipe reached end of file is no longer read; its process is
  // looked for here until it has gone.
  for (int n = 0; n < N_PROCESS_SLOTS; ++n) {
    const process_slot& slot = process_stat[n];
    if (slot.active && slot.from_child < 0 && !process_alive(slot.pid)) clear_process_active(n);
  }
  reap_given_up();
  reap_shared_stdio_children();
}

int process_input_descriptors(int* fds, int most) {
  int count = 0;
  if (!process_switch_ok) {
    if (curr_process != -1 && process_stat[curr_process].active && process_stat[curr_process].from_child >= 0 &&
        most > 0)
      fds[count++] = process_stat[curr_process].from_child;
    return count;
  }
  for (const process_slot& slot : process_stat)
    if (slot.active && slot.from_child >= 0 && count < most) fds[count++] = slot.from_child;
  return count;
}

int process_output_descriptors(int* fds, int most) {
  int count = 0;
  for (const process_slot& slot : process_stat)
    if (slot.active && bytes_waiting(slot) && count < most) fds[count++] = slot.to_child;
  return count;
}

// Reads slot n when its pipe is in the set. At end of file the pipe is closed:
// the slot is freed when its process has gone, else kept for writing only.
static int read_slot(int n, const fd_set* ready, char* buffer) {
  process_slot& slot = process_stat[n];
  if (slot.from_child < 0 || !FD_ISSET(slot.from_child, ready)) return 0;
  int got = read_pipe(slot.from_child, buffer, HOST_INPUT_SIZE);
  if (got > 0) return got;
  if (!process_alive(slot.pid)) {
    clear_process_active(n);
    return 0;
  }
  close_descriptor(slot.from_child);
  slot.from_child = -1;
  if (n == curr_process && !process_switch_ok) {
    command_abandoned = true;
    process_switch_ok = true;
  }
  return 0;
}

int read_process_input(const fd_set* ready, char* buffer) {
  if (processes_active == 0) internal_error(448, "si");
  int got = 0;
  if (curr_process != -1) got = read_slot(curr_process, ready, buffer);
  for (int n = 0; got == 0 && process_switch_ok && n < N_PROCESS_SLOTS; ++n) {
    if (!process_stat[n].active) continue;
    curr_process = n;
    got = read_slot(n, ready, buffer);
  }
  return got;
}

bool take_abandoned_command() {
  bool abandoned = command_abandoned;
  command_abandoned = false;
  return abandoned;
}

void preset_process_pipes(const process_queue_limits& queue_limits) {
  limits = queue_limits;
  for (process_slot& slot : process_stat) slot = process_slot{};
  for (volatile pid_t& entry : given_up) entry = 0;
  processes_active = 0;
  curr_process = -1;
  process_switch_ok = true;
  command_abandoned = false;
}

void cleanup_process_pipes() {
  for (process_slot& slot : process_stat) release_queue(&slot);
  reap_given_up();
  // Children still running share the standard streams on their own.
  if (shared_stdio_children.items != nullptr) {
    reap_shared_stdio_children();
    table_delete(&shared_stdio_children);
  }
  shared_stdio_children = table{};
}
