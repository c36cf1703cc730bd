// Signals, the ending of processes, whole writes and the clocks.
#include "platform/posix_services.h"

#include <malloc.h>

#include <fcntl.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <initializer_list>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int MMAP_THRESHOLD = 32 << 20;   // the most glibc takes
constexpr int TRIM_THRESHOLD = 512 << 20;

struct pseudo_mapping {
  int pseudo;
  int system;  // -1: no signal on this system
};

const pseudo_mapping pseudo_signals[] = {
    {PSIG_ERROR_1, SIGBUS},   {PSIG_ERROR_2, SIGSYS}, {PSIG_ALARM, -1},
    {PSIG_KILL, SIGKILL},     {PSIG_IGNORED_1, SIGPIPE}, {PSIG_IGNORED_2, SIGHUP},
};

// Kept for the alarm pseudo-signal; no timer of this system raises it.
signal_handler alarm_callback = nullptr;

// The end signal recorded; 0 for none.
volatile sig_atomic_t end_signal;
void (*end_children)(int sig);  // what ends the server's children at a second signal

void record_end_signal(int sig) {
  if (end_signal != 0) {
    end_at_once(sig, end_children);
    return;
  }
  end_signal = sig;
}

// The system's number for a signal or pseudo-signal number, -1 for none.
int system_signal(int sig) {
  for (const pseudo_mapping& m : pseudo_signals)
    if (m.pseudo == sig) return m.system;
  return sig > 0 && sig < NSIG ? sig : -1;
}

int64_t to_ticks(const timeval& t) {
  return static_cast<int64_t>(t.tv_sec) * 100 + t.tv_usec / 10000;
}

}  // namespace

void preset_posix_services() {
  // Freed geometry stays in the heap for the next blocks instead of going back
  // to the system, which would fault every page in again.
  mallopt(M_MMAP_THRESHOLD, MMAP_THRESHOLD);
  mallopt(M_TRIM_THRESHOLD, TRIM_THRESHOLD);
  struct sigaction sa {};
  sa.sa_handler = SIG_IGN;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGPIPE, &sa, nullptr);
  sigaction(SIGXFSZ, &sa, nullptr);
}

void end_at_once(int sig, void (*signal_children)(int sig)) {
  end_children_and_temporaries(signal_children);
  signal(sig, SIG_DFL);
  // Inside its own handler the signal is blocked: unblocked, it ends us here.
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
  _exit(128 + sig);
}

namespace {
sigset_t held_before;  // the mask hold_end_signals replaced
}  // namespace

void hold_end_signals() {
  sigset_t held;
  sigemptyset(&held);
  for (int sig : {SIGTERM, SIGINT}) sigaddset(&held, sig);
  pthread_sigmask(SIG_BLOCK, &held, &held_before);
}

void release_end_signals() { pthread_sigmask(SIG_SETMASK, &held_before, nullptr); }

void record_end_signals(void (*signal_children)(int sig)) {
  end_children = signal_children;
  struct sigaction sa {};
  sa.sa_handler = record_end_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

const char* end_signal_received() {
  switch (end_signal) {
    case 0: return nullptr;
    case SIGINT: return "SIGINT received";
    default: return "SIGTERM received";
  }
}

void advise_large_block(void* block, size_t size) {
  if (size < LARGE_BLOCK) return;
  // The advice covers whole pages inside the block; the large pages go to the
  // aligned stretches among them. A refusal only leaves the small pages.
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  uintptr_t first = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
  uintptr_t last = (reinterpret_cast<uintptr_t>(block) + size) & ~(page - 1);
  madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void return_free_heap() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

int signal_wrapper(int sig, signal_handler handler) {
  if (sig == PSIG_ALARM) {
    alarm_callback = handler;
    return sig;
  }
  int system = system_signal(sig);
  if (system < 0) return -1;
  struct sigaction sa {};
  if (handler == SIGNAL_DEFAULT)
    sa.sa_handler = SIG_DFL;
  else if (handler == SIGNAL_IGNORE)
    sa.sa_handler = SIG_IGN;
  else
    sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  return sigaction(system, &sa, nullptr) == 0 ? sig : -1;
}

int end_process(pid_t pid, int sig) {
  if (pid <= 0) return -1;
  if (sig == 0) return process_alive(pid) ? 0 : -1;
  int system = system_signal(sig);
  if (system < 0) return -1;
  return kill(pid, system) == 0 ? 0 : -1;
}

ssize_t write_all(int fd, const void* buf, size_t n) {
  const char* p = static_cast<const char*>(buf);
  size_t done = 0;
  while (done < n) {
    ssize_t w = write(fd, p + done, n - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    done += static_cast<size_t>(w);
  }
  return static_cast<ssize_t>(done);
}

ssize_t write_available(int fd, const void* buf, size_t n) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return -1;
  if ((flags & O_NONBLOCK) == 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return -1;
  ssize_t w;
  do w = write(fd, buf, n);
  while (w < 0 && errno == EINTR);
  if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
  return w;
}

int64_t ticks() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 100 + t.tv_nsec / 10000000;
}

cpu_ticks process_cpu_ticks() {
  rusage r{};
  if (getrusage(RUSAGE_SELF, &r) != 0) return {0, 0};
  return {to_ticks(r.ru_utime), to_ticks(r.ru_stime)};
}
