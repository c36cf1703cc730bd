// Files, folders and pipes over POSIX: close-on-exec descriptors.
#include "platform/files.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <string>

#include "platform/posix_services.h"

namespace {

// One C numeric locale made on first use and kept, plus the thread's locale to restore in
// end_c_numbers.
locale_t c_numbers = locale_t(0);
locale_t numbers_before = locale_t(0);

}  // namespace

int open_file(const char* path, file_use use) {
  switch (use) {
    case FILE_READ:
      return open(path, O_RDONLY | O_CLOEXEC);
    case FILE_READ_NOWAIT:
      return open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    case FILE_APPEND:
      // Mode 0666 is reduced by the process's file mask.
      return open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  }
  // Reached only for a value outside file_use.
  errno = EINVAL;
  return -1;
}

FILE* open_regular_file(const char* path, int* error) {
  // Opening without waiting keeps a FIFO from blocking here; fstat then rejects it.
  int fd = open_file(path, FILE_READ_NOWAIT);
  if (fd < 0) {
    *error = errno;
    return nullptr;
  }
  struct stat st;
  *error = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : !S_ISREG(st.st_mode) ? ENODEV : 0;
  FILE* stream = *error == 0 ? fdopen(fd, "rb") : nullptr;
  if (stream == nullptr) {
    // When fdopen fails its errno is reported, and the descriptor is closed since no stream owns
    // it.
    if (*error == 0) *error = errno;
    close(fd);
  }
  return stream;
}

bool open_pipe(int fds[2], int bytes) {
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  // A larger default stays as it is.
  for (int fd : {fds[0], fds[1]})
    if (fcntl(fd, F_GETPIPE_SZ) < bytes) fcntl(fd, F_SETPIPE_SZ, bytes);
  return true;
}

int duplicate_descriptor(int fd) { return fcntl(fd, F_DUPFD_CLOEXEC, 0); }

void close_descriptor(int fd) {
  if (fd < 0) return;
  end_read(fd);
  close(fd);
}

// A new file in `folder`, already removed; -1 on failure with errno set.
static int open_unnamed_file(const std::string& folder) {
  std::string pattern = folder + "/qob_spool_XXXXXX";
  int fd = mkostemp(pattern.data(), O_CLOEXEC);
  // Unlinked at once, so the file has no name and disappears when its last descriptor closes.
  if (fd >= 0) unlink(pattern.c_str());
  return fd;
}

FILE* open_temporary_stream() {
  // A $TMPDIR that cannot take the file (missing, read-only, full) leaves
  // /tmp, as the C library's own temporary files do.
  const char* folder = getenv("TMPDIR");
  int fd = folder != nullptr && folder[0] != '\0' ? open_unnamed_file(folder) : -1;
  if (fd < 0) fd = open_unnamed_file("/tmp");
  if (fd < 0) return nullptr;
  FILE* stream = fdopen(fd, "w+b");
  if (stream == nullptr) {
    // Saved because close could change errno before the caller reads it.
    int saved = errno;
    close(fd);
    errno = saved;
  }
  return stream;
}

bool seek_stream(FILE* stream, int64_t offset) { return fseeko(stream, off_t(offset), SEEK_SET) == 0; }

int64_t stream_length(FILE* stream) {
  // Leaves the position at the end; callers seek back with seek_stream.
  if (fseeko(stream, 0, SEEK_END) != 0) return -1;
  return int64_t(ftello(stream));
}

bool truncate_stream(FILE* stream, int64_t length) {
  // Flushing first keeps buffered bytes from being written past the cut.
  return fflush(stream) == 0 && ftruncate(fileno(stream), off_t(length)) == 0;
}

bool make_folder(const char* path) { return mkdir(path, 0777) == 0; }

bool make_temporary_folder(char* pattern) { return mkdtemp(pattern) != nullptr; }

ssize_t read_line(char** line, size_t* capacity, FILE* stream) { return getline(line, capacity, stream); }

void sleep_milliseconds(int milliseconds) {
  if (milliseconds <= 0) return;
  // 1500 ms becomes 1 second and 500000000 nanoseconds.
  timespec t{milliseconds / 1000, long(milliseconds % 1000) * 1000000};
  // nanosleep writes the time left back into t, so an interrupted sleep resumes with only the
  // remainder.
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

void begin_c_numbers() {
  if (c_numbers == locale_t(0)) c_numbers = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
  // uselocale changes only this thread and returns its previous locale, which end_c_numbers
  // restores.
  if (c_numbers != locale_t(0)) numbers_before = uselocale(c_numbers);
}

void end_c_numbers() {
  if (numbers_before != locale_t(0)) uselocale(numbers_before);
  // Reset so that a second end_c_numbers without a begin does nothing.
  numbers_before = locale_t(0);
}
