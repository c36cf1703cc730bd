// The memory of the test process that is resident, for cases that check what
// goes back to the system.
#pragma once

#include <cstddef>

// Resident bytes of this process; 0 where /proc/self/statm is not there.
size_t resident_bytes();
