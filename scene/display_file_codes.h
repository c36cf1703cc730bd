// The display file's code builders, for its writer: the codes of a run of
// integers and the thousandths of a run of floats, each a plain path that
// every processor compiles and a fast twin that writes the same values.
#pragma once

#include <cstddef>
#include <cstdint>

// Codes of n values at o (6 bytes a value at most, and 2 more free for the
// last one's 8-byte store); the next position. `bit_deposit` only where
// present_df_write_paths gives it.
char* df_put_code_run(char* o, const int32_t* v, size_t n, bool bit_deposit);
// thousandths() of n values, two at a time with `vector` where the build has SSE2.
void df_thousandths(const float* v, uint32_t n, int32_t* out, bool vector);
