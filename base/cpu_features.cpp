/*
 * Each probe is false on builds without QOB_BIT_FIELDS; otherwise each initialises the processor
 * data itself, through bit_fields_present or directly, so any may be called first.
 */
#include "base/cpu_features.h"

bool bit_fields_present() {
#if QOB_BIT_FIELDS
  __builtin_cpu_init();
  return __builtin_cpu_supports("bmi2");
#else
  return false;
#endif
}

bool fast_bit_fields() {
#if QOB_BIT_FIELDS
  return bit_fields_present() && !__builtin_cpu_is("amdfam15h") && !__builtin_cpu_is("znver1") &&
         !__builtin_cpu_is("znver2");
#else
  return false;
#endif
}

bool byte_shuffle() {
#if QOB_BIT_FIELDS
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3");
#else
  return false;
#endif
}
