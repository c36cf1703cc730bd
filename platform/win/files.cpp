// Files, folders and pipes over the C runtime and Win32: binary descriptors
// whose handles children do not inherit.
#include <winsock2.h>
#include <windows.h>
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"
#include "platform/posix_services.h"

namespace {

// Makes begin and end non-nesting: a second begin and an end without a begin do nothing.
bool numbers_begun = false;
int numbers_mode_before = -1;    // the thread-locale mode before, -1 where the runtime has none
char numbers_locale_before[64];  // LC_NUMERIC before begin_c_numbers

// No text translation, and children never inherit the handle.
constexpr int PRIVATE_BINARY = _O_BINARY | _O_NOINHERIT;

}  // namespace

int open_file(const char* path, file_use use) {
  switch (use) {
    case FILE_READ:
    // Both reading uses open the same way and never block.
    case FILE_READ_NOWAIT:  // no open here waits for a writer
      return _open(path, _O_RDONLY | PRIVATE_BINARY);
    case FILE_APPEND:
      return _open(path, _O_WRONLY | _O_APPEND | _O_CREAT | PRIVATE_BINARY, _S_IREAD | _S_IWRITE);
  }
  // Any other use fails with EINVAL.
  errno = EINVAL;
  return -1;
}

FILE* open_regular_file(const char* path, int* error) {
  int fd = open_file(path, FILE_READ_NOWAIT);
  if (fd < 0) {
    // The C library refuses a folder's open with EACCES.
    DWORD attributes = errno == EACCES ? GetFileAttributesA(path) : INVALID_FILE_ATTRIBUTES;
    bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    *error = folder ? EISDIR : errno;
    return nullptr;
  }
  struct _stat64 st;
  *error = _fstat64(fd, &st) != 0 ? errno : (st.st_mode & _S_IFMT) == _S_IFDIR ? EISDIR : !((st.st_mode & _S_IFMT) == _S_IFREG) ? ENODEV : 0;
  FILE* stream = *error == 0 ? fdopen(fd, "rb") : nullptr;
  if (stream == nullptr) {
    // When fdopen itself fails, its errno is reported and the descriptor closed.
    if (*error == 0) *error = errno;
    _close(fd);
  }
  return stream;
}

// bytes sets the pipe's buffer size; both ends are binary and not inherited.
bool open_pipe(int fds[2], int bytes) { return _pipe(fds, unsigned(bytes), PRIVATE_BINARY) == 0; }

int duplicate_descriptor(int fd) {
  int copy = _dup(fd);
  // The copy's handle loses the inherit flag so children do not get it; a failure there is not
  // reported.
  if (copy >= 0) SetHandleInformation(HANDLE(_get_osfhandle(copy)), HANDLE_FLAG_INHERIT, 0);
  return copy;
}

void close_descriptor(int fd) {
  if (fd < 0) return;
  end_read(fd);
  _close(fd);
}

// The errno of a failed Win32 file call.
static int file_errno(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED: return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    default: return EIO;
  }
}

FILE* open_temporary_stream() {
  char folder[MAX_PATH + 1], name[MAX_PATH + 1];
  DWORD length = GetTempPathA(sizeof folder, folder);
  // A result above MAX_PATH is the size the path would need, so an over-long path fails; a unique
  // number of 0 makes GetTempFileNameA create the file.
  if (length == 0 || length > MAX_PATH || GetTempFileNameA(folder, "qob", 0, name) == 0) {
    errno = file_errno(GetLastError());
    return nullptr;
  }
  // The name made above is taken over; it goes when the last handle closes.
  HANDLE file = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    errno = file_errno(GetLastError());
    DeleteFileA(name);
    return nullptr;
  }
  int fd = _open_osfhandle(intptr_t(file), _O_RDWR | _O_BINARY);
  if (fd < 0) {
    CloseHandle(file);
    return nullptr;
  }
  FILE* stream = _fdopen(fd, "w+b");
  if (stream == nullptr) _close(fd);
  return stream;
}

bool seek_stream(FILE* stream, int64_t offset) { return _fseeki64(stream, offset, SEEK_SET) == 0; }

// Leaves the stream positioned at its end; -1 when the seek fails.
int64_t stream_length(FILE* stream) {
  if (_fseeki64(stream, 0, SEEK_END) != 0) return -1;
  return _ftelli64(stream);
}

bool truncate_stream(FILE* stream, int64_t length) {
  // Buffered writes are flushed first so none of them lands past the new length.
  if (fflush(stream) != 0) return false;
  errno_t e = _chsize_s(_fileno(stream), length);
  // _chsize_s returns its error code, which is copied into errno.
  if (e != 0) errno = e;
  return e == 0;
}

bool make_folder(const char* path) { return _mkdir(path) == 0; }

bool make_temporary_folder(char* pattern) {
  size_t n = strlen(pattern);
  // Without six final X characters the pattern is refused untouched.
  if (n < 6 || strcmp(pattern + n - 6, "XXXXXX") != 0) return false;
  static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned seed = unsigned(GetTickCount()) ^ unsigned(GetCurrentProcessId()) << 16;
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (size_t i = n - 6; i < n; ++i) {
      seed = seed * 1103515245u + 12345u;
      // Each character is taken from the top bits of the next step of a linear congruential
      // sequence, one of the 36 letters and digits.
      pattern[i] = letters[(seed >> 16) % (sizeof letters - 1)];
    }
    if (_mkdir(pattern) == 0) return true;
    // Only a name clash tries again, up to 100 names; any other error ends at once.
    if (errno != EEXIST) return false;
  }
  return false;
}

ssize_t read_line(char** line, size_t* capacity, FILE* stream) {
  if (line == nullptr || capacity == nullptr || stream == nullptr) {
    errno = EINVAL;
    return -1;
  }
  size_t length = 0;
  for (;;) {
    int c = getc(stream);
    if (c == EOF) break;
    // length + 2 leaves room for the new character and the terminator; at length 119 with capacity
    // 120 the buffer doubles to 240, and the first growth is to 120.
    if (*line == nullptr || length + 2 > *capacity) {
      size_t grown = *capacity < 120 ? 120 : *capacity * 2;
      char* bigger = static_cast<char*>(realloc(*line, grown));
      if (bigger == nullptr) {
        errno = ENOMEM;
        return -1;
      }
      *line = bigger;
      *capacity = grown;
    }
    (*line)[length++] = char(c);
    if (c == '\n') break;
  }
  // End of input with nothing read returns -1 without setting errno; a partial last line without a
  // newline is still returned.
  if (length == 0) return -1;
  (*line)[length] = '\0';
  return ssize_t(length);
}

void sleep_milliseconds(int milliseconds) {
  if (milliseconds > 0) Sleep(DWORD(milliseconds));
}

void begin_c_numbers() {
  if (numbers_begun) return;
  numbers_begun = true;
  // The thread is given its own locale first, so the change below does not reach other threads.
  numbers_mode_before = _configthreadlocale(_ENABLE_PER_THREAD_LOCALE);
  const char* now = setlocale(LC_NUMERIC, nullptr);
  snprintf(numbers_locale_before, sizeof numbers_locale_before, "%s", now != nullptr ? now : "C");
  setlocale(LC_NUMERIC, "C");
}

void end_c_numbers() {
  if (!numbers_begun) return;
  numbers_begun = false;
  setlocale(LC_NUMERIC, numbers_locale_before);
  // The earlier thread-locale mode is restored only when the runtime reported one.
  if (numbers_mode_before > 0) _configthreadlocale(numbers_mode_before);
}
