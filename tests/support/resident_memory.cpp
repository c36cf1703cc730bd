/*
 * Reads the second field of /proc/self/statm, a count of resident pages, and multiplies it by the
 * page size; a failed open or parse, or a build other than Linux, gives 0.
 */
#include "tests/support/resident_memory.h"

#include <cstdio>

#ifdef __linux__
#include <unistd.h>
#endif

size_t resident_bytes() {
#ifdef __linux__
  FILE* statm = fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  unsigned long size = 0, resident = 0;
  int read = fscanf(statm, "%lu %lu", &size, &resident);
  fclose(statm);
  return read == 2 ? resident * size_t(sysconf(_SC_PAGESIZE)) : 0;
#else
  return 0;
#endif
}
