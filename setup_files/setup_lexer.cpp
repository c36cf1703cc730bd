/*
 * Reads and writes keyword-value text files one token at a time. TrqLex pulls characters from
 * trq_infile, or from text_input when a word is being checked, and skips blanks and # comments. It
 * leaves each token's kind, and its text or value, in trq_data, where the TrqAddVal readers check
 * it against choices or ranges. A read runs trq_begin_read, then TrqLex and TrqAddVal calls, then
 * trq_end_read; the scanner's state lives in file-level variables, so only one read runs at a
 * time. Writing runs trq_create, the trq_ writers, then trq_finish, which commits the file, or
 * abandons it if any writer set refused.
 */
#include "setup_files/setup_lexer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/checked_mm.h"
#include "platform/files.h"

FILE* trq_infile;
trq_token trq_data;

namespace {

// Negative, so no character returned as an unsigned char can match it, and pushed can also hold
// EOF as the character that ended a token.
constexpr int NO_PUSHBACK = -2;
int pushed = NO_PUSHBACK;  // the character that ended the last number or word
int lex_c;
const char* text_input;  // read in place of trq_infile when set

// Keywords 101 to 200; codes without a keyword are null.
const char* const keywords[100] = {
    "light_type", "ambient_light_color", "casts_shadows", "constant_attenuation", "default_light",
    "diffuse_light_color", "headlight", "light_name", "light_state", "linear_attenutation",
    "position", "aim_at", "quadratic_attenuation", "specular_light_color", "spot_cutoff",
    "spot_exponent", nullptr, nullptr,
    // 119: material words, recognised but read by no file reader.
    "material_name", "ambient", "ambient_color", "ambient_map", "backface", "bump_height", "bump_map",
    "decal_intensity", "decal_map", "diffuse", "diffuse_color", "diffuse_map", "glow", "glow_color",
    "glow_intensity", "fresnel_reflections", "index_of_refraction", "intensity", "reflection", "shine",
    "specular_color", "specular_map", "transparency", nullptr, nullptr,
    // 144: the design file.
    "model_file", "light_file", "material_file", "room_file", "render_options_list", "renderer_type",
    "quality_format", "machine_type", "image_format", "image_height", "image_width",
    "model_transparency", "self_shadows", "surface_texture_flag", "render_room", "shade_room",
    "floor_shadows", "reflect_in_floor", "reflect_room_lit", "rendering_quality", "highlight_quality",
    "spotlight_shadows", "sharpen_geometry", "adv_clipping", "sharpen_textures", "rt_bounces",
    "rt_shadows", "rt_jitter_rays", "rt_light_room", "rt_reflections", "rt_reflect_in_floor",
    "rt_reflect_in_wall1", "rt_reflect_in_wall2", "rt_reflect_in_wall3", "rt_reflect_in_wall4",
    "rt_reflect_in_ceiling", "rt_render_room", "rt_resolution", "rt_transparency", nullptr, nullptr,
    // 185: the room file.
    "center", "dimensions", "origin", "rotation", "room_shape", "ceiling", "floor", "wall1", "wall2",
    "wall3", "wall4", "copies", "flipped_horizontal", "flipped_vertical", "offset", "scale",
};

// Keyword codes sorted by their text, for a binary search.
struct keyword_index {
  int codes[100];
  int n = 0;
  // Collects the codes whose keyword is not null and sorts them by text, so is_keyword can binary
  // search; code c always names keywords[c - 101], e.g. "aim_at" at index 11 is code 112.
  keyword_index() {
    for (int i = 0; i < 100; ++i)
      if (keywords[i] != nullptr) codes[n++] = 101 + i;
    std::sort(codes, codes + n, [](int a, int b) { return strcmp(keywords[a - 101], keywords[b - 101]) < 0; });
  }
};

// Order matters: a pushed-back character comes first, then the in-memory text, then the file.
// Bytes of the text are widened as unsigned char, so a high byte is never negative and never taken
// for EOF.
int next_char() {
  if (pushed != NO_PUSHBACK) {
    int c = pushed;
    pushed = NO_PUSHBACK;
    return c;
  }
  if (text_input != nullptr) return *text_input != '\0' ? static_cast<unsigned char>(*text_input++) : EOF;
  // One reader at a time: the stream's lock is not needed per character.
#ifdef _WIN32
  return _getc_nolock(trq_infile);
#else
  return getc_unlocked(trq_infile);
#endif
}

// isgraph of an unsigned char in the C locale, whatever the locale in force.
bool graphic(int c) { return c > 0x20 && c < 0x7F; }
bool digit(int c) { return c >= '0' && c <= '9'; }
// Capitals are excluded, so a capital ends a lower-case run and may make the word a bare word.
bool word_char(int c) { return (c >= 'a' && c <= 'z') || digit(c) || c == '_'; }

// Stores the kind in trq_data and returns it, so every return value matches what trq_data holds.
int token(int kind) { return trq_data.kind = kind; }

// Appends while there is room; the length goes on counting past it.
struct text_builder {
  int length = 0;
  // end() writes its terminator at index TRQ_TOKEN_MAX at most, so trq_data.text needs
  // TRQ_TOKEN_MAX + 1 bytes; the overlong length makes fits() fail.
  void add(int c) {
    if (length < TRQ_TOKEN_MAX) trq_data.text[length] = char(c);
    ++length;
  }
  bool fits() const { return length <= TRQ_TOKEN_MAX; }
  void end() { trq_data.text[std::min(length, TRQ_TOKEN_MAX)] = '\0'; }
};

// There are no escapes. A newline before the closing quote gives an error, end of input gives
// TOKEN_END, and an overlong string is read to its quote and then rejected.
int quoted_string() {
  text_builder text;
  for (;;) {
    lex_c = next_char();
    if (lex_c == EOF) return token(TOKEN_END);
    if (lex_c == '\n') return token(TOKEN_ERROR);
    if (lex_c == '"') break;
    text.add(lex_c);
  }
  text.end();
  return token(text.fits() ? TOKEN_STRING : TOKEN_ERROR);
}

// Entered with lex_c on the first digit or point. A leading sign only adds "-", so "-.5" builds
// "-.5" and reads as -0.5.
int number(bool negative) {
  text_builder text;
  if (negative) text.add('-');
  bool leading_point = lex_c == '.';
  while (digit(lex_c)) text.add(lex_c), lex_c = next_char();
  bool real = false, bad = false;
  if (lex_c == '.') {
    real = true;
    text.add(lex_c);
    lex_c = next_char();
    // Only a lone point is bad, e.g. "." or ".x"; "5." stays valid and reads as the real 5.0.
    bad = leading_point && !digit(lex_c);
    while (digit(lex_c)) text.add(lex_c), lex_c = next_char();
  }
  // A bad number skips the exponent; "1e" or "1e+" leaves bad set and gives an error.
  if (!bad && (lex_c == 'e' || lex_c == 'E')) {
    real = true;
    text.add(lex_c);
    lex_c = next_char();
    if (lex_c == '+' || lex_c == '-') text.add(lex_c), lex_c = next_char();
    bad = !digit(lex_c);
    while (digit(lex_c)) text.add(lex_c), lex_c = next_char();
  }
  // The character that ended the number is handed to the next TrqLex call.
  pushed = lex_c;
  text.end();
  if (bad || !text.fits()) return token(TOKEN_ERROR);
  errno = 0;
  char* end;
  if (real) {
    double v = strtod(trq_data.text, &end);
    if (errno == ERANGE || *end != '\0') return token(TOKEN_ERROR);
    trq_data.real = v;
    return token(TOKEN_REAL);
  }
  long v = strtol(trq_data.text, &end, 10);
  // long may be wider than 32 bits, so the int32_t range is checked as well as ERANGE.
  if (errno == ERANGE || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return token(TOKEN_ERROR);
  trq_data.integer = int32_t(v);
  // Only the integers 0 and 1 are flags, so "1" is TOKEN_FLAG while "1.0" stays TOKEN_REAL.
  return token(v == 0 || v == 1 ? TOKEN_FLAG : TOKEN_INTEGER);
}

// A bare word over graphic characters; `text` holds its start.
int bare_word(text_builder& text) {
  while (graphic(lex_c)) text.add(lex_c), lex_c = next_char();
  pushed = lex_c;
  text.end();
  if (!text.fits()) return token(TOKEN_ERROR);
  // Only a word starting with 'V' can be a version: "V2.5" gives TOKEN_VERSION with real 2.5, and
  // "V2" stays a string.
  return token(trq_data.text[0] == 'V' && is_version() ? TOKEN_VERSION : TOKEN_STRING);
}

int lower_case_word() {
  text_builder text;
  while (word_char(lex_c)) text.add(lex_c), lex_c = next_char();
  text.end();
  // A keyword, and a word ended by a blank or control character, consume
  // the character that ended them; before a graphic character a word that
  // is no keyword goes on over punctuation and capitals.
  int code = text.fits() ? is_keyword(trq_data.text) : TOKEN_ERROR;
  if (code != TOKEN_ERROR) return token(code);
  // The same builder goes on from the word's end, so "file.Txt" lexes as one string and not as
  // "file" followed by more tokens.
  if (graphic(lex_c)) return bare_word(text);
  return token(text.fits() ? TOKEN_STRING : TOKEN_ERROR);
}

}  // namespace

// Only regular files are accepted. On failure the descriptor is closed and null returned; pushed
// is reset so nothing from a former read leaks into this one.
FILE* trq_open_input(const char* path) {
  int fd = open_file(path, FILE_READ_NOWAIT);
  if (fd < 0) return nullptr;
  struct stat info;
  FILE* stream = nullptr;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) stream = fdopen(fd, "r");
  if (stream == nullptr) {
    close_descriptor(fd);
    return nullptr;
  }
  pushed = NO_PUSHBACK;
  return stream;
}

// A leading version token is consumed, with the version left as TRQ_UNSET when there is none;
// *kind then holds the first token after it, already read.
bool trq_begin_read(const char* path, double* version, int* kind) {
  trq_infile = trq_open_input(path);
  if (trq_infile == nullptr) return false;
  *version = TRQ_UNSET;
  *kind = TrqLex();
  if (*kind == TOKEN_VERSION) {
    *version = trq_data.real;
    *kind = TrqLex();
  }
  return true;
}

void trq_end_read() {
  fclose(trq_infile);
  trq_infile = nullptr;
}

// A "\r\n" pair counts as one blank; the loop runs again after each comment line, so blank and
// comment lines may alternate.
int TrqLex() {
  bool negative = false;
  for (;;) {
    lex_c = next_char();
    while (lex_c == ' ' || lex_c == '\t' || lex_c == '\n' || lex_c == '\r') {
      if (lex_c == '\r') {
        lex_c = next_char();
        if (lex_c != '\n') break;  // a lone carriage return: what follows is the token
      }
      lex_c = next_char();
    }
    if (lex_c == '#') {
      while (lex_c != '\n' && lex_c != EOF) lex_c = next_char();
      if (lex_c == EOF) return token(TOKEN_END);
      continue;
    }
    break;
  }
  if (lex_c == EOF) return token(TOKEN_END);
  if (lex_c == '"') return quoted_string();
  // The sign matters only to a number: "-x" lexes as the word "x", "-\"a\"" as the string a, and
  // "- 5" as an error, because a blank is not graphic.
  if (lex_c == '+' || lex_c == '-') {
    negative = lex_c == '-';
    lex_c = next_char();
    if (lex_c == EOF) return token(TOKEN_END);
    if (lex_c == '"') return quoted_string();
  }
  if (digit(lex_c) || lex_c == '.') return number(negative);
  if (lex_c >= 'a' && lex_c <= 'z') return lower_case_word();
  // A sign followed by '#' reaches here, since comments are only skipped at token start, and is an
  // error.
  if (graphic(lex_c) && lex_c != '#') {
    text_builder text;
    return bare_word(text);
  }
  return token(TOKEN_ERROR);
}

int is_keyword(const char* word) {
  // Built once on first use; lower_bound then finds the first keyword not below the word, and an
  // exact compare decides.
  static const keyword_index index;
  const int* end = index.codes + index.n;
  const int* found = std::lower_bound(index.codes, end, word,
                                      [](int code, const char* w) { return strcmp(keywords[code - 101], w) < 0; });
  return found != end && strcmp(keywords[*found - 101], word) == 0 ? *found : TOKEN_ERROR;
}

// Gaps in the table and codes outside 101..200 give null.
const char* trq_keyword_text(int code) { return code >= 101 && code <= 200 ? keywords[code - 101] : nullptr; }

// Accepts digits, a point, then optional digits after the leading character: "V1.5" and "V1."
// pass, "V.5" and "V1" fail.
bool is_version() {
  const char* p = trq_data.text + 1;
  const char* start = p;
  while (digit(*p)) ++p;
  if (p == start || *p != '.') return false;
  ++p;
  while (digit(*p)) ++p;
  if (*p != '\0') return false;
  errno = 0;
  double v = strtod(start, nullptr);
  if (errno == ERANGE) return false;
  trq_data.real = v;
  return true;
}

// Returns 1 when the token is no string and 3 when it is not among the choices. An unset field
// takes any string; a set one changes only to one of the choices.
int TrqAddValS(char** field, std::span<const char* const> choices) {
  if (TrqLex() != TOKEN_STRING) return 1;
  if (*field == nullptr) {
    *field = dup_chars(trq_data.text);
    return 0;
  }
  for (const char* choice : choices)
    if (strcmp(choice, trq_data.text) == 0) {
      copy_string(field, trq_data.text);
      return 0;
    }
  return 3;
}

namespace {

// The real and integer readers: n tokens of the accepted kinds, each in its
// range; at the first failure all n elements take their defaults.
template <typename T, typename Range, typename Accept, typename Value, typename InRange>
int read_values(T* field, std::span<const T> defaults, std::span<const Range> ranges, Accept accept,
                Value value_of, InRange in_range) {
  // Stops at the first failure, leaving later tokens unread. A non-empty ranges must have one
  // entry per default. E.g. defaults {0,0,0} and input "1.0 2 3.0": "2" is TOKEN_INTEGER, so
  // result is 1 and the field becomes {0,0,0}.
  int result = 0;
  for (size_t i = 0; i < defaults.size() && result == 0; ++i) {
    if (!accept(TrqLex())) {
      result = 1;
    } else {
      field[i] = value_of();
      if (!ranges.empty() && !in_range(field[i], ranges[i])) result = 3;
    }
  }
  if (result != 0) std::copy(defaults.begin(), defaults.end(), field);
  return result;
}

}  // namespace

// Only TOKEN_REAL is taken, so "2" fails where "2.0" passes; each bound has a 1e-10 slack.
int TrqAddValF(double* field, std::span<const double> defaults, std::span<const trq_real_range> ranges) {
  return read_values<double>(
      field, defaults, ranges, [](int kind) { return kind == TOKEN_REAL; }, [] { return trq_data.real; },
      [](double v, trq_real_range r) { return v >= r.min - 1e-10 && v <= r.max + 1e-10; });
}

// Flags are accepted because 0 and 1 lex as TOKEN_FLAG.
int TrqAddValI(int32_t* field, std::span<const int32_t> defaults, std::span<const trq_integer_range> ranges) {
  return read_values<int32_t>(
      field, defaults, ranges, [](int kind) { return kind == TOKEN_INTEGER || kind == TOKEN_FLAG; },
      [] { return trq_data.integer; }, [](int32_t v, trq_integer_range r) { return v >= r.min && v <= r.max; });
}

// Only a 0 or 1 token that is also in allowed is stored; the field is otherwise left unchanged.
int TrqAddValB(int32_t* field, std::initializer_list<int32_t> allowed) {
  if (TrqLex() != TOKEN_FLAG) return 1;
  if (std::find(allowed.begin(), allowed.end(), trq_data.integer) == allowed.end()) return 3;
  *field = trq_data.integer;
  return 0;
}

// An empty text leaves the field null rather than an empty copy.
void TrqComInitS(char** field, const char* text) {
  *field = text == nullptr || text[0] == '\0' ? nullptr : dup_chars(text);
}

void TrqComInitArrF(double* field, std::initializer_list<double> values) {
  std::copy(values.begin(), values.end(), field);
}

// True for n = 0 too, so an empty array is never written.
bool TrqIsDefaultArrF(long n, const double* values) {
  for (long i = 0; i < n; ++i)
    if (!trq_is_unset(values[i])) return false;
  return true;
}

void copy_string(char** field, const char* text) {
  size_t length = strlen(text);
  if (*field == nullptr) {
    *field = dup_chars(text);
    return;
  }
  // The old block is reused when it is long enough and grown to length + 1 otherwise.
  if (strlen(*field) < length) *field = static_cast<char*>(CheckedRealloc(*field, length + 1));
  memcpy(*field, text, length + 1);
}

// Writing.

bool trq_create(trq_writer* out, const char* path) {
  // The flag is reset, so a writer can be reused for another file.
  out->refused = false;
  return atomic_file_open(&out->file, path) == 0;
}

int trq_finish(trq_writer* out) {
  // One refused value loses the whole file: the old file stays and 1 is returned.
  if (out->refused) {
    atomic_file_abandon(&out->file);
    return 1;
  }
  return atomic_file_commit(&out->file) == 0 ? 0 : 1;
}

void trq_version(trq_writer* out, double version) {
  if (!std::isfinite(version) || version < 0) {
    out->refused = true;  // "V-1.0" would read back as a string
    return;
  }
  // %f gives six decimals, e.g. 2.5 as "V2.500000", which is_version reads back.
  fprintf(out->file.stream, "V%f\n", version);
}

void trq_reals(trq_writer* out, int keyword, const double* values, int n) {
  // An all-unset array writes no line; one non-finite value refuses the whole file.
  if (TrqIsDefaultArrF(n, values)) return;
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(values[i])) out->refused = true;
  if (out->refused) return;
  fputs(trq_keyword_text(keyword), out->file.stream);
  // %f always prints a point, so 1.0 prints as 1.000000 and reads back as TOKEN_REAL, not as a
  // flag.
  for (int i = 0; i < n; ++i) fprintf(out->file.stream, " %f", values[i]);
  fputc('\n', out->file.stream);
}

void trq_integer(trq_writer* out, int keyword, int32_t value) {
  fprintf(out->file.stream, "%s %ld\n", trq_keyword_text(keyword), long(value));
}

namespace {

// Whether the text reads back from between quotes as itself.
bool quotable(const char* text) {
  // No quote or line break may appear, and the text must fit one token, or it would not read back
  // as itself.
  return strpbrk(text, "\"\n\r") == nullptr && strlen(text) <= size_t(TRQ_TOKEN_MAX);
}

}  // namespace

void trq_name(trq_writer* out, int keyword, const char* name) {
  if (!quotable(name)) {
    out->refused = true;
    return;
  }
  fprintf(out->file.stream, "%s \"%s\"\n", trq_keyword_text(keyword), name);
}

// The word is lexed as the reader will lex it, with the reader's state kept.
bool trq_bare_word_reads_back(const char* word) {
  int kept_pushed = pushed, kept_c = lex_c;
  trq_token kept_data = trq_data;
  pushed = NO_PUSHBACK;
  text_input = word;
  // The word must lex as one TOKEN_STRING equal to itself with nothing after it: "Abc" passes,
  // while "light_type" (a keyword), "V1.0", "5x" and "a b" fail.
  bool same = TrqLex() == TOKEN_STRING && strcmp(trq_data.text, word) == 0 && TrqLex() == TOKEN_END;
  text_input = nullptr;
  pushed = kept_pushed;
  lex_c = kept_c;
  trq_data = kept_data;
  return same;
}

// Words that would not read back are quoted instead, and trq_name may still refuse them.
void trq_word(trq_writer* out, int keyword, const char* word) {
  if (trq_bare_word_reads_back(word))
    fprintf(out->file.stream, "%s %s\n", trq_keyword_text(keyword), word);
  else
    trq_name(out, keyword, word);
}

// Writes to standard output with %g, for display only; nothing reads this back.
void trq_print_reals(int keyword, const double* values, int n) {
  if (n == 1) {
    printf("%-25s: %g\n", trq_keyword_text(keyword), values[0]);
    return;
  }
  printf("%-25s: ", trq_keyword_text(keyword));
  for (int i = 0; i < n; ++i) printf("%g ", values[i]);
  putchar('\n');
}

void trq_print_integer(int keyword, int32_t value) { printf("%-25s: %ld\n", trq_keyword_text(keyword), long(value)); }

void trq_print_text(int keyword, const char* text, bool quoted) {
  printf(quoted ? "%-25s: \"%s\"\n" : "%-25s: %s\n", trq_keyword_text(keyword), text);
}
