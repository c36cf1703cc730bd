#include "runtime/predefined_kinds.h"

namespace {

// What an access needs of a variable's kind.
enum access : uint8_t {
  WORD,           // get_predef and put_predef: ANGLE, INTEGER, BOOLEAN or CHARACTER
  BOOLEAN_WORD,   // an input code, set directly by the event dispatch
  STRING,         // put_predef_string or a direct STRING assignment
  INTEGER_ARRAY,  // elements read directly
  STRING_ARRAY,
};

struct accessed_range {
  uint16_t first, last;
  access need;
};

// The numbers that the server reads or sets.
constexpr accessed_range ACCESSED[] = {
    {14, 39, STRING},           // options -A to -Z
    {40, 59, WORD},             // interval timers: periods, then tick counts
    {60, 61, INTEGER_ARRAY},    // breakpoints: source-file indices and lines
    {62, 64, WORD},             // single step; line and source file where the code stopped
    {65, 66, STRING_ARRAY},     // source-file names, last traceback
    {84, 90, WORD},             // host address, date, pointer and key state, degree mark, pointer moves and speed
    {91, 91, STRING},           // user message
    {92, 100, WORD},            // balloon help, space ball, triangles drawn, dual head
    {101, 101, INTEGER_ARRAY},  // overlay lines
    {102, 103, WORD},           // partner status, format of ANGLE texts
    {105, 105, STRING},         // texture not found
    {106, 111, WORD},           // offscreen support, access point, 3D lighting and events, materials, current view
    {112, 510, BOOLEAN_WORD},   // input codes: keys, pointer buttons, button box, space-ball buttons
    {511, 528, WORD},           // pointer position, 513 and 514, dials, space-ball axes
};

bool takes(access need, int kind) {
  switch (need) {
    case WORD: return is_word_kind(kind);
    case BOOLEAN_WORD: return kind == K_BOOLEAN;
    case STRING: return kind == K_STRING;
    case INTEGER_ARRAY: return kind == K_ARRAY + K_INTEGER;
    case STRING_ARRAY: return kind == K_ARRAY + K_STRING;
  }
  return false;
}

}  // namespace

bool predefined_kinds_ok(const ident_info* predefined) {
  for (const accessed_range& r : ACCESSED)
    for (uint32_t n = r.first; n <= r.last; ++n)
      if (!takes(r.need, predefined[n].kind)) return false;
  return true;
}
