/*
 * Keeps the open atomic files in eight fixed slots, filled by track_atomic_file after a successful
 * open and emptied by release_atomic_file_names, which commit, abandon and a failed open all call.
 */
#include "base/open_atomic_files.h"

#include <unistd.h>

#include "base/checked_mm.h"

static atomic_file* open_files[8];

void track_atomic_file(atomic_file* file) {
  for (atomic_file*& slot : open_files)
    if (slot == nullptr) {
      slot = file;
      return;
    }
}

void release_atomic_file_names(atomic_file* file) {
  for (atomic_file*& slot : open_files)
    if (slot == file) slot = nullptr;
  if (file->target != nullptr) CheckedFree(file->target);
  if (file->temporary != nullptr) CheckedFree(file->temporary);
  // Reset so that a second release frees nothing twice.
  file->target = file->temporary = nullptr;
  file->stream = nullptr;
  file->fd = -1;
}

void atomic_file_remove_temporaries() {
  // Abandoning a file frees its slot; the loop goes on over the others.
  for (atomic_file* file : open_files)
    if (file != nullptr) atomic_file_abandon(file);
}

void atomic_file_unlink_temporaries() {
  for (atomic_file* file : open_files)
    if (file != nullptr && file->temporary != nullptr) unlink(file->temporary);
}
