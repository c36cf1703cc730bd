// Signals, whole writes and the clocks over the C runtime and Win32.
#include <winsock2.h>
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <malloc.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/posix_services.h"

namespace {

struct pseudo_mapping {
  int pseudo;
  int system;  // -1: no signal on this system
};

// Numbers without a signal here never reach signal(), which would set errno.
const pseudo_mapping pseudo_signals[] = {
    {PSIG_ERROR_1, SIGABRT}, {PSIG_ERROR_2, -1},   {PSIG_ALARM, -1},
    {PSIG_KILL, -1},         {PSIG_IGNORED_1, -1}, {PSIG_IGNORED_2, -1},
};
const int runtime_signals[] = {SIGINT, SIGILL, SIGFPE, SIGSEGV, SIGTERM, SIGBREAK, SIGABRT};

signal_handler alarm_callback = nullptr;

// The end signal recorded; 0 for none.
volatile sig_atomic_t end_signal;
void (*end_children)(int sig);  // what ends the server's children at a second signal

// The C runtime calls this on the console's control thread, with the signal
// already back at its default: set again, a second Ctrl+C comes here too and
// ends the server at once, its children first.
void record_end_signal(int sig) {
  if (end_signal != 0) end_at_once(sig, end_children);
  end_signal = sig;
  signal(sig, record_end_signal);
}

int system_signal(int sig) {
  for (const pseudo_mapping& m : pseudo_signals)
    if (m.pseudo == sig) return m.system;
  for (int s : runtime_signals)
    if (s == sig) return s;
  return -1;
}

int64_t from_filetime(const FILETIME& t) {
  return int64_t((uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 100000);  // 100 ns to 1/100 s
}

}  // namespace

void preset_posix_services() {
  // Files, pipes and the standard streams carry bytes as they are: text files
  // end their lines in LF on both systems.
  _fmode = _O_BINARY;
  for (int fd = 0; fd <= 2; ++fd) _setmode(fd, _O_BINARY);
  // Winsock starts here, once, for the server and every program of the layer.
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
}

void end_at_once(int sig, void (*signal_children)(int sig)) {
  end_children_and_temporaries(signal_children);
  signal(sig, SIG_DFL);
  raise(sig);
  _exit(3);  // the runtime's own end for a console signal
}

// The console's signals come on a thread of their own: nothing to hold.
void hold_end_signals() {}
void release_end_signals() {}

void record_end_signals(void (*signal_children)(int sig)) {
  end_children = signal_children;
  signal(SIGINT, record_end_signal);
  signal(SIGBREAK, record_end_signal);
  signal(SIGTERM, record_end_signal);
}

const char* end_signal_received() {
  switch (end_signal) {
    case 0: return nullptr;
    case SIGINT: return "SIGINT received";
    case SIGBREAK: return "SIGBREAK received";
    default: return "SIGTERM received";
  }
}

// Large pages need a privilege that the server does not hold.
void advise_large_block(void*, size_t) {}

void return_free_heap() { _heapmin(); }

int signal_wrapper(int sig, signal_handler handler) {
  if (sig == PSIG_ALARM) {
    alarm_callback = handler;
    return sig;
  }
  int system = system_signal(sig);
  if (system < 0) return -1;
  signal_handler given = handler == SIGNAL_DEFAULT ? SIG_DFL : handler == SIGNAL_IGNORE ? SIG_IGN : handler;
  return signal(system, given) == SIG_ERR ? -1 : sig;
}

ssize_t write_all(int fd, const void* buf, size_t n) {
  const char* p = static_cast<const char*>(buf);
  size_t done = 0;
  while (done < n) {
    unsigned chunk = unsigned(std::min<size_t>(n - done, 1u << 30));
    int w = _write(fd, p + done, chunk);
    if (w < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    done += size_t(w);
  }
  return ssize_t(done);
}

ssize_t write_available(int fd, const void* buf, size_t n) {
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (h == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  // A byte-mode pipe without waiting takes what fits and reports that count;
  // a handle that is no pipe keeps its mode.
  DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
  SetNamedPipeHandleState(h, &mode, nullptr, nullptr);
  // A write larger than the pipe's free room may take nothing: a small one follows.
  for (DWORD want : {DWORD(std::min<size_t>(n, 1u << 30)), DWORD(std::min<size_t>(n, 4096))}) {
    DWORD written = 0;
    if (!WriteFile(h, buf, want, &written, nullptr)) {
      DWORD e = GetLastError();
      errno = e == ERROR_NO_DATA || e == ERROR_BROKEN_PIPE ? EPIPE : EIO;
      return -1;
    }
    if (written > 0 || want <= 4096) return ssize_t(written);
  }
  return 0;
}

int64_t ticks() { return int64_t(GetTickCount64() / 10); }

cpu_ticks process_cpu_ticks() {
  FILETIME created, ended, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user)) return {0, 0};
  return {from_filetime(user), from_filetime(kernel)};
}
