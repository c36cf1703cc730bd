// Preloaded into a server under test (internal_error_trigger.h): once the
// file that INTERNAL_ERROR_TRIGGER names exists, the server's main thread,
// at its next wait, makes the report of a broken invariant through the
// server's own internal_error, as any check of the server would; or, with
// INTERNAL_ERROR_TRIGGER_OPEN, as the main thread opens that file, in the
// midst of whatever runs then. The
// function is found in the program's symbol table, which the program need
// not export.
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tests/support/internal_error_trigger.h"

namespace {

using report_call = void (*)(int, const char*);

template <typename T>
bool read_at(int fd, T* into, size_t count, uint64_t offset) {
  size_t bytes = sizeof(T) * count;
  return pread(fd, into, bytes, off_t(offset)) == ssize_t(bytes);
}

// The address of a defined function `name` of the running program, or 0.
uintptr_t program_symbol(const char* name) {
  int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  uintptr_t found = 0;
  Elf64_Ehdr header;
  std::vector<Elf64_Shdr> sections;
  if (read_at(fd, &header, 1, 0) && header.e_shentsize == sizeof(Elf64_Shdr)) {
    sections.resize(header.e_shnum);
    if (!read_at(fd, sections.data(), sections.size(), header.e_shoff)) sections.clear();
  }
  for (const Elf64_Shdr& s : sections) {
    if (s.sh_type != SHT_SYMTAB || s.sh_link >= sections.size()) continue;
    std::vector<Elf64_Sym> symbols(s.sh_size / sizeof(Elf64_Sym));
    std::vector<char> names(sections[s.sh_link].sh_size + 1, '\0');
    if (!read_at(fd, symbols.data(), symbols.size(), s.sh_offset) ||
        !read_at(fd, names.data(), names.size() - 1, sections[s.sh_link].sh_offset))
      break;
    for (const Elf64_Sym& symbol : symbols)
      if (symbol.st_name < names.size() && symbol.st_value != 0 && strcmp(&names[symbol.st_name], name) == 0)
        found = symbol.st_value;
  }
  close(fd);
  if (found == 0 || header.e_type != ET_DYN) return found;
  // A position-independent program: its symbols count from where it was loaded.
  uintptr_t base = 0;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        *static_cast<uintptr_t*>(data) = info->dlpi_addr;
        return 1;  // the program comes first
      },
      &base);
  return base + found;
}

// The trigger's files; taken from the environment at load, which then
// leaves the server's children (its applications, its debugger) untouched.
// (Plain buffers: they are filled before any C++ object of this library is made.)
char trigger[4096];
char opened[4096];

__attribute__((constructor)) void take_trigger() {
  if (const char* path = getenv("INTERNAL_ERROR_TRIGGER")) snprintf(trigger, sizeof trigger, "%s", path);
  if (const char* path = getenv("INTERNAL_ERROR_TRIGGER_OPEN")) snprintf(opened, sizeof opened, "%s", path);
  unsetenv("INTERNAL_ERROR_TRIGGER");
  unsetenv("INTERNAL_ERROR_TRIGGER_OPEN");
  unsetenv("LD_PRELOAD");
}

bool on_main_thread() { return syscall(SYS_gettid) == getpid(); }

void report() {
  auto internal_error = reinterpret_cast<report_call>(program_symbol("_Z14internal_erroriPKc"));
  if (internal_error == nullptr) {
    static const char missing[] = "internal_error_trigger: the program has no internal_error\n";
    if (write(2, missing, sizeof missing - 1) < 0) abort();
    abort();
  }
  internal_error(TRIGGERED_ERROR_LINE, TRIGGERED_ERROR_MODULE);
}

}  // namespace

extern "C" int poll(pollfd* fds, nfds_t n, int timeout) {
  using poll_call = int (*)(pollfd*, nfds_t, int);
  static auto next = reinterpret_cast<poll_call>(dlsym(RTLD_NEXT, "poll"));
  if (trigger[0] != '\0' && on_main_thread() && access(trigger, F_OK) == 0) report();
  return next(fds, n, timeout);
}

extern "C" FILE* fopen(const char* name, const char* mode) {
  using fopen_call = FILE* (*)(const char*, const char*);
  static auto next = reinterpret_cast<fopen_call>(dlsym(RTLD_NEXT, "fopen"));
  if (opened[0] != '\0' && name != nullptr && on_main_thread() && strcmp(name, opened) == 0) report();
  return next(name, mode);
}
