// What the processor offers beyond the build's baseline, found once at start.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#define QOB_BIT_FIELDS 1  // code built with BMI2 behind `fast_bit_fields` may exist
#else
#define QOB_BIT_FIELDS 0
#endif

#if defined(__x86_64__)
#define QOB_SSE2 1  // SSE2 is the x86-64 baseline: its forms need no check at run time
#else
#define QOB_SSE2 0
#endif

// Whether the bit deposit and extract (BMI2) are there, fast or not: the
// tests run their paths wherever they are.
bool bit_fields_present();
// Whether they are there and fast, the server's choice: some processors
// have them in microcode, slower than plain shifts.
bool fast_bit_fields();
// Whether the byte shuffle (SSSE3) is there.
bool byte_shuffle();
