#include "base/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/checked_mm.h"
#include "base/open_atomic_files.h"

// The path with a final symbolic link resolved, so the link itself stays.
static char* resolved_target(const char* path) {
  char* resolved = realpath(path, nullptr);
  if (resolved == nullptr) return dup_chars(path);
  char* copy = dup_chars(resolved);
  free(resolved);
  return copy;
}

static int open_in_place(atomic_file* file) {
  file->fd = open(file->target, O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (file->fd < 0) return errno;
  return 0;
}

// True when `name` is "." base "." pid "." and six characters, of a process
// other than this one that no longer exists.
static bool stale_temporary(const char* name, const char* base) {
  size_t n = strlen(base);
  if (name[0] != '.' || strncmp(name + 1, base, n) != 0 || name[n + 1] != '.') return false;
  const char* digits = name + n + 2;
  char* end = nullptr;
  long pid = strtol(digits, &end, 10);
  if (end == digits || *end != '.' || strlen(end + 1) != 6 || pid <= 0 || pid == long(getpid())) return false;
  return kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// Removes the temporaries that saves of this target left when their process was killed.
static void remove_stale_temporaries(const char* target, size_t folder) {
  std::string directory = folder > 0 ? std::string(target, folder) : std::string("./");
  DIR* d = opendir(directory.c_str());
  if (d == nullptr) return;
  while (dirent* e = readdir(d))
    if (stale_temporary(e->d_name, target + folder)) unlink((directory + e->d_name).c_str());
  closedir(d);
}

static int open_temporary(atomic_file* file, const struct stat* old) {
  const char* slash = strrchr(file->target, '/');
  size_t folder = slash != nullptr ? size_t(slash - file->target) + 1 : 0;
  const char* base = file->target + folder;
  remove_stale_temporaries(file->target, folder);
  // The process id lets a later save know the temporary of a killed one.
  size_t size = folder + strlen(base) + 32;
  file->temporary = static_cast<char*>(CheckedMalloc(size));
  snprintf(file->temporary, size, "%.*s.%s.%ld.XXXXXX", int(folder), file->target, base, long(getpid()));
  file->fd = mkostemp(file->temporary, O_CLOEXEC);
  if (file->fd < 0) return errno;
  // The new file keeps the old one's permissions, else the usual ones under the umask.
  mode_t mode;
  if (old != nullptr) {
    mode = old->st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  if (fchmod(file->fd, mode) != 0) {
    int e = errno;
    close(file->fd);
    unlink(file->temporary);
    return e;
  }
  return 0;
}

int atomic_file_open(atomic_file* file, const char* path) {
  file->target = resolved_target(path);
  file->temporary = nullptr;
  file->stream = nullptr;
  file->fd = -1;
  struct stat old;
  bool exists = stat(file->target, &old) == 0;
  int e = exists && !S_ISREG(old.st_mode) ? open_in_place(file)
                                          : open_temporary(file, exists ? &old : nullptr);
  if (e == 0) {
    file->stream = fdopen(file->fd, "w");
    if (file->stream == nullptr) {
      e = errno;
      close(file->fd);
      if (file->temporary != nullptr) unlink(file->temporary);
    }
  }
  if (e != 0)
    release_atomic_file_names(file);
  else
    track_atomic_file(file);
  return e;
}

int atomic_file_commit(atomic_file* file) {
  // A write that failed earlier fails again in the flush, with its own errno.
  int e = 0;
  if (fflush(file->stream) != 0) e = errno;
  if (e == 0 && ferror(file->stream)) e = EIO;
  if (e == 0 && file->temporary != nullptr && fsync(file->fd) != 0) e = errno;
  if (fclose(file->stream) != 0 && e == 0) e = errno;
  if (file->temporary != nullptr) {
    if (e == 0 && rename(file->temporary, file->target) != 0) e = errno;
    if (e != 0) unlink(file->temporary);
  }
  release_atomic_file_names(file);
  return e;
}

void atomic_file_abandon(atomic_file* file) {
  fclose(file->stream);
  if (file->temporary != nullptr) unlink(file->temporary);
  release_atomic_file_names(file);
}
