// The atomic files open now, shared by the POSIX and Windows writers: an end
// of the process in the middle of a save removes their temporaries
// (atomic_file_remove_temporaries).
#pragma once

#include "base/atomic_file.h"

void track_atomic_file(atomic_file* file);
// Forgets the file and frees its names; its stream and descriptor are gone.
void release_atomic_file_names(atomic_file* file);
