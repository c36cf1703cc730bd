#include "runtime/read_resources.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/checked_mm.h"
#include "platform/files.h"
#include "runtime/encode_value.h"
#include "runtime/interpreter.h"
#include "runtime/procedures.h"
#include "runtime/variables.h"
#include "runtime/window_record.h"
#include "toolkit/ui_window.h"

const char* const resource_attribute_names[N_RESOURCE_ATTRIBUTES] = {"ORIGIN_X", "ORIGIN_Y", "SIZE_X",
                                                                      "SIZE_Y"};

// ORIGIN_X is bit 7 of the window's byte 2; the other three bits 0 to 2 of byte 3.
static const uint16_t attribute_flags[N_RESOURCE_ATTRIBUTES] = {1 << 7, 1 << 8, 1 << 9, 1 << 10};

bool has_resource_attribute(const ident_info& window, int attribute) {
  return (window.word2 & attribute_flags[attribute]) != 0;
}

int32_t window_geometry(const ident_info* window, int attribute) {
  const UIWindow* ui = record_of(window)->ui_window;
  if (ui == nullptr) return 0;
  switch (attribute) {
    case RA_ORIGIN_X: return ui->x;
    case RA_ORIGIN_Y: return ui->y;
    case RA_SIZE_X: return ui->width;
    default: return ui->height;
  }
}

void set_window_geometry(ident_info* window, int attribute, int32_t v) {
  window_record* w = record_of(window);
  if (attribute >= RA_SIZE_X) {
    v = std::clamp(v, 1, 32767);
    w->state &= uint8_t(~(WR_AUTO_WIDTH << (attribute - RA_SIZE_X)));
  } else {
    v = std::clamp(v, -32768, 32767);
  }
  UIWindow* ui = w->ui_window;
  if (ui == nullptr || v == window_geometry(window, attribute)) return;
  switch (attribute) {
    case RA_ORIGIN_X: ui->set_origin(short(v), ui->y); break;
    case RA_ORIGIN_Y: ui->set_origin(ui->x, short(v)); break;
    case RA_SIZE_X: ui->set_size(uint16_t(v), 0); break;
    default: ui->set_size(0, uint16_t(v)); break;
  }
  process_window_change(window);
}

// ---- Name index ----

// Every name that a resource line can give, built once: the globals from 529
// upwards and the locals of those windows. The first identifier of a name
// wins, so a later one of the same name stays out of reach as in a scan.
// A slot holds the hash, the identifier and where its name is, so that a
// probe checks the name without reading the identifier record.
namespace {
constexpr uint32_t GLOBAL_OWNER = 0xFFFFFFFF;
constexpr uint32_t LOCAL_ENTRY = 0x80000000;  // an entry's bit for table 2; else it is in table 0

struct name_slot {
  uint32_t hash;   // compared first, so a probe seldom reads the name
  uint32_t entry;  // the identifier's index, with LOCAL_ENTRY; 0 = free (no predefined is entered)
  uint32_t name;   // the identifier's name_offset in the names table
};

name_slot* slots;
uint32_t slot_mask;
bool index_built;
// By identifier of tables 0 and 2: 1 when no identifier before it of the
// same owner has its name, so a hint that names it is what the index gives.
uint8_t* first_of_name[3];
// Files are mostly in table order (as save_resources writes them) or in its
// reverse: the identifier next to the last one found, in the direction of
// the last step, then in the other, is tried before the index.
uint32_t last_found[3];
int32_t hint_step[3] = {1, 1, 1};
bool hint_missed;  // the last name came from the index, not from the hint
}  // namespace

// The owner and the characters, eight at a time, with a final mix so that
// the low bits, which pick the slot, depend on every character.
static inline uint32_t hash_name(uint32_t owner, const char* text, size_t length) {
  uint64_t h = 0x9E3779B97F4A7C15u ^ (uint64_t(owner) << 8 | length);
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t w;
    memcpy(&w, text + i, 8);
    h = (h ^ w) * 0xBF58476D1CE4E5B9u;
    h ^= h >> 31;
  }
  // The rest in at most two loads, overlapping what came before it.
  uint64_t tail = 0;
  if (i < length && length >= 8) {
    memcpy(&tail, text + length - 8, 8);
  } else if (length >= 4) {
    uint32_t low, high;
    memcpy(&low, text, 4), memcpy(&high, text + length - 4, 4);
    tail = uint64_t(high) << 32 | low;
  } else {
    for (; i < length; ++i) tail = tail << 8 | uint8_t(text[i]);
  }
  h = (h ^ tail) * 0x94D049BB133111EBu;
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9u;
  return uint32_t(h ^ (h >> 32));
}

static uint32_t entry_of(uint32_t owner, uint32_t index) {
  return owner == GLOBAL_OWNER ? index : index | LOCAL_ENTRY;
}

static ident_info* ident_of(uint32_t entry) {
  int t = entry & LOCAL_ENTRY ? T_WINDOW_LOCALS : T_GLOBALS;
  return &tables[t].as<ident_info>()[entry & ~LOCAL_ENTRY];
}

// memcmp's equality inline: names are short, and a call costs as much as the compare.
static bool same_bytes(const void* a, const void* b, size_t n) {
  const char* x = static_cast<const char*>(a);
  const char* y = static_cast<const char*>(b);
  if (n < 8) {
    for (size_t i = 0; i < n; ++i)
      if (x[i] != y[i]) return false;
    return true;
  }
  uint64_t u, v;
  for (size_t i = 0; i + 8 < n; i += 8) {
    memcpy(&u, x + i, 8), memcpy(&v, y + i, 8);
    if (u != v) return false;
  }
  memcpy(&u, x + n - 8, 8), memcpy(&v, y + n - 8, 8);  // the last eight, overlapping
  return u == v;
}

// True when the entry is an identifier of the owner.
static bool entry_of_owner(uint32_t entry, uint32_t owner) {
  if (owner == GLOBAL_OWNER) return (entry & LOCAL_ENTRY) == 0;
  if ((entry & LOCAL_ENTRY) == 0) return false;
  const ident_info& window = globals()[owner];
  uint32_t index = entry & ~LOCAL_ENTRY;
  return index >= window.count && index - window.count < window.word6;
}

// True when the name (its length byte, then its characters) is the text.
static bool same_name(const uint8_t* name, const char* text, size_t length) {
  return name != nullptr && name[0] == length && same_bytes(name + 1, text, length);
}

// True when the slot holds an identifier of the owner with this name.
static inline bool slot_names(const name_slot& slot, uint32_t owner, const char* text, size_t length) {
  return entry_of_owner(slot.entry, owner) && same_name(tables[T_NAMES].as<uint8_t>() + slot.name, text, length);
}

static void insert_name(uint32_t owner, const ident_info& id, uint32_t index) {
  const uint8_t* name = ident_name(id);
  if (name == nullptr || name[0] == 0) return;
  uint8_t& first = first_of_name[owner == GLOBAL_OWNER ? T_GLOBALS : T_WINDOW_LOCALS][index];
  const char* text = reinterpret_cast<const char*>(name + 1);
  uint32_t h = hash_name(owner, text, name[0]);
  for (uint32_t s = h & slot_mask;; s = (s + 1) & slot_mask) {
    name_slot& slot = slots[s];
    if (slot.entry == 0) {
      slot = {h, entry_of(owner, index), id.name_offset};
      first = 1;
      return;
    }
    if (slot.hash == h && slot_names(slot, owner, text, name[0])) return;
  }
}

static void build_name_index() {
  const table& g = tables[T_GLOBALS];
  const table& l = tables[T_WINDOW_LOCALS];
  uint64_t count = g.length + uint64_t(l.length);
  uint32_t capacity = 16;
  while (capacity < 2 * count) capacity *= 2;
  slots = checked_new_array<name_slot>(capacity);
  memset(slots, 0, capacity * sizeof(name_slot));
  slot_mask = capacity - 1;
  for (int t : {T_GLOBALS, T_WINDOW_LOCALS}) {
    first_of_name[t] = checked_new_array<uint8_t>(tables[t].length + 1);
    memset(first_of_name[t], 0, tables[t].length + 1);
  }
  for (uint32_t i = N_PREDEFINED; i < g.length; ++i) {
    const ident_info& id = g.as<ident_info>()[i];
    insert_name(GLOBAL_OWNER, id, i);
    if (!is_window_kind(id.kind)) continue;
    for (uint32_t k = 0; k < id.word6 && uint64_t(id.count) + k < l.length; ++k)
      insert_name(i, l.as<ident_info>()[id.count + k], id.count + k);
  }
  index_built = true;
}

// An identifier next to the last one found in its table, in the last step's
// direction first, when it is the one the index would give for this name.
static ident_info* hinted_name(uint32_t owner, const char* text, size_t length) {
  int t = owner == GLOBAL_OWNER ? T_GLOBALS : T_WINDOW_LOCALS;
  for (int32_t step = hint_step[t];; step = -step) {
    uint32_t next = last_found[t] + uint32_t(step);
    uint32_t entry = entry_of(owner, next);
    if (next < tables[t].length && first_of_name[t][next] && entry_of_owner(entry, owner) &&
        same_name(ident_name(*ident_of(entry)), text, length)) {
      last_found[t] = next;
      hint_step[t] = step;
      return ident_of(entry);
    }
    if (step != hint_step[t]) return nullptr;
  }
}

constexpr uint32_t NO_SLOT = 0xFFFFFFFF;

// The first slot of the hash, or a free one: where a lookup's probe may start.
static uint32_t slot_of_hash(uint32_t h) {
  uint32_t s = h & slot_mask;
  while (slots[s].entry != 0 && slots[s].hash != h) s = (s + 1) & slot_mask;
  return s;
}

// The entry of the owner's identifier of this name with hash h, probing
// from slot s on; 0 when there is none.
static inline uint32_t probe(uint32_t owner, const char* text, size_t length, uint32_t h, uint32_t s) {
  for (;; s = (s + 1) & slot_mask) {
    const name_slot& slot = slots[s];
    if (slot.entry == 0 || (slot.hash == h && slot_names(slot, owner, text, length))) return slot.entry;
  }
}

// The hint first, then the index.
static ident_info* lookup_name(uint32_t owner, const char* text, size_t length) {
  ident_info* id = hinted_name(owner, text, length);
  hint_missed = id == nullptr;
  if (id != nullptr) return id;
  uint32_t h = hash_name(owner, text, length);
  uint32_t entry = probe(owner, text, length, h, h & slot_mask);
  if (entry == 0) return nullptr;
  last_found[owner == GLOBAL_OWNER ? T_GLOBALS : T_WINDOW_LOCALS] = entry & ~LOCAL_ENTRY;
  return ident_of(entry);
}

void cleanup_read_resources() {
  if (slots != nullptr) CheckedFree(slots);
  slots = nullptr;
  for (uint8_t*& first : first_of_name) {
    if (first != nullptr) CheckedFree(first);
    first = nullptr;
  }
  last_found[T_GLOBALS] = last_found[T_WINDOW_LOCALS] = 0;
  hint_step[T_GLOBALS] = hint_step[T_WINDOW_LOCALS] = 1;
  hint_missed = false;
  index_built = false;
}

// ---- Reading ----

namespace {
// While the names do not follow the table, the memory of a line's first name
// is fetched in stages ahead of its reading: its index slot, then its name
// and its identifier together.
constexpr int LINES_AHEAD = 24;
constexpr int PROBE_AHEAD = 12;
constexpr unsigned long RING = 32;  // lines whose first names are kept, a power of 2 above LINES_AHEAD

// A line's first name, and its hash as a global's while the names do not
// follow the table.
struct line_name {
  const char* text;
  const char* end;
  uint32_t length;  // at most MAX_NAME
  bool hashed;
  uint32_t hash;
  uint32_t slot;  // the hash's first slot once probed, else NO_SLOT
};

struct reader {
  ident_info* context;
  const char* path;
  ident_info* window;  // the restriction, or null
  bool compare;
  unsigned long flags;
  const char* p;
  const char* end;  // of the file's block, which has a NUL after it
  const char* ahead;  // the line whose first name's slot was fetched last
  unsigned long ahead_line;
  line_name names[RING];  // by line number
  unsigned long line;
  bool error;
  value* elements;  // an array line's values, at most its maximum length
  uint32_t element_capacity;
};

// What a line names: a variable, or one geometry attribute of a window.
struct resource_name {
  ident_info* variable;
  ident_info* window;
  int attribute;  // -1 for a variable
};
}  // namespace

constexpr size_t MAX_NAME = 255;

static bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The look-ahead, which is always past this line, has found where the next one begins.
static void skip_line(reader& r) {
  ++r.line;
  r.p = r.names[r.line % RING].text;
}

// Bytes the file's block has after its end, so that a scan may read 16 at a time.
constexpr size_t SCAN_SLACK = 16;

#if defined(__SSE2__)
// The end of the name that begins at p; p itself when none begins there.
// Sixteen characters at a time: the NUL at the block's end stops the scan.
static const char* name_end(const char* p, const char* end) {
  if (p == end || !is_letter(*p)) return p;
  for (;; p += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Shifted so that each range starts at -128, where one signed compare bounds it.
    __m128i digit = _mm_cmplt_epi8(_mm_add_epi8(v, _mm_set1_epi8(char(0x80 - '0'))), _mm_set1_epi8(-128 + 10));
    __m128i lower = _mm_or_si128(v, _mm_set1_epi8(0x20));
    __m128i letter = _mm_cmplt_epi8(_mm_add_epi8(lower, _mm_set1_epi8(char(0x80 - 'a'))), _mm_set1_epi8(-128 + 26));
    __m128i name = _mm_or_si128(_mm_or_si128(digit, letter), _mm_cmpeq_epi8(v, _mm_set1_epi8('_')));
    unsigned others = ~unsigned(_mm_movemask_epi8(name)) & 0xFFFF;
    if (others != 0) return p + __builtin_ctz(others);
  }
}

// Where the line after the one at p begins: after its LF, else at the end.
// Sixteen characters at a time; the block's slack is zeros, with no LF.
static const char* line_after(const char* p, const char* end) {
  for (; p < end; p += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    unsigned found = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
    if (found != 0) return p + __builtin_ctz(found) + 1;
  }
  return end;
}

// The first TAB, line end or NUL (which fits no value) from p on, sixteen
// characters at a time: the NUL at the block's end stops the scan.
static const char* value_end(const char* p) {
  for (;; p += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i tab_or_lf = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
    __m128i cr_or_nul = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(v, _mm_setzero_si128()));
    __m128i stop = _mm_or_si128(tab_or_lf, cr_or_nul);
    unsigned found = unsigned(_mm_movemask_epi8(stop));
    if (found != 0) return p + __builtin_ctz(found);
  }
}
#else
// The same scans a byte at a time, for processors without SSE2.
static const char* name_end(const char* p, const char* end) {
  if (p == end || !is_letter(*p)) return p;
  while (is_letter(*p) || (*p >= '0' && *p <= '9') || *p == '_') ++p;
  return p;
}

static const char* line_after(const char* p, const char* end) {
  if (p >= end) return end;
  const void* lf = memchr(p, '\n', size_t(end - p));
  return lf != nullptr ? static_cast<const char*>(lf) + 1 : end;
}

static const char* value_end(const char* p) {
  while (*p != '\t' && *p != '\n' && *p != '\r' && *p != '\0') ++p;
  return p;
}
#endif

// A name at the reading position; its length is 0 when none begins there.
// Only the first MAX_NAME characters are kept.
static size_t read_name(reader& r, const char** start) {
  *start = r.p;
  r.p = name_end(r.p, r.end);
  return std::min(size_t(r.p - *start), MAX_NAME);
}

static inline void name_line(reader& r, const char* start) {
  line_name& n = r.names[r.ahead_line % RING];
  n.text = start;
  n.end = name_end(start, r.end);
  n.length = uint32_t(std::min(size_t(n.end - start), MAX_NAME));
  n.hashed = hint_missed && n.length != 0;
  n.slot = NO_SLOT;
  if (n.hashed) n.hash = hash_name(GLOBAL_OWNER, start, n.length);
}

// Moves the look-ahead one line on, and while the names do not follow the
// table, fetches the stages of the lines ahead: a file in no particular
// order then does not wait for the memory on every line.
static void fetch_ahead(reader& r) {
  if (r.ahead != r.end) {
    r.ahead = line_after(r.names[r.ahead_line % RING].end, r.end);
    ++r.ahead_line;
    name_line(r, r.ahead);
    if (r.names[r.ahead_line % RING].hashed)
      __builtin_prefetch(&slots[r.names[r.ahead_line % RING].hash & slot_mask]);
  }
  if (!hint_missed || r.line + PROBE_AHEAD > r.ahead_line) return;
  line_name& n = r.names[(r.line + PROBE_AHEAD) % RING];
  if (!n.hashed) return;
  n.slot = slot_of_hash(n.hash);
  const name_slot& slot = slots[n.slot];
  if (slot.entry == 0) return;
  const uint8_t* name = tables[T_NAMES].as<uint8_t>() + slot.name;
  __builtin_prefetch(name);
  __builtin_prefetch(name + n.length);
  // Both cache lines that the identifier's fields read and written may span.
  const char* id = reinterpret_cast<const char*>(&globals()[slot.entry]);
  __builtin_prefetch(id);
  __builtin_prefetch(id + offsetof(ident_info, last_word) - 1);
}

// A global by the hash, and the slot if probed, that the look-ahead found:
// while the names do not follow the table the index is asked first, and the
// hint is taken up again once the index gives an identifier next to the last one found.
static ident_info* lookup_hashed(const line_name& n) {
  uint32_t entry = probe(GLOBAL_OWNER, n.text, n.length, n.hash, n.slot != NO_SLOT ? n.slot : n.hash & slot_mask);
  if (entry == 0) return nullptr;
  uint32_t last = last_found[T_GLOBALS];
  hint_missed = entry != last + 1 && entry != last - 1;
  if (!hint_missed) hint_step[T_GLOBALS] = entry == last + 1 ? 1 : -1;
  last_found[T_GLOBALS] = entry;
  return &globals()[entry];
}

static bool is_resource_kind(int kind) {
  return kind <= K_STRING || (kind >= K_ARRAY + K_REAL && kind <= K_ARRAY + K_STRING);
}

// Finds what the line names, up to and including the ":"; false for an
// unknown or malformed name.
static bool find_name(reader& r, resource_name* found) {
  // The line's first name as the look-ahead found it.
  const line_name& named = r.names[r.line % RING];
  bool ahead = named.text == r.p;
  const char* first;
  size_t first_length;
  if (ahead) {
    first = r.p;
    first_length = named.length;
    r.p = named.end;
  } else {
    first_length = read_name(r, &first);
  }
  if (first_length == 0) return false;
  ident_info* id = ahead && named.hashed ? lookup_hashed(named) : lookup_name(GLOBAL_OWNER, first, first_length);
  if (id == nullptr) return false;
  found->window = nullptr;
  found->attribute = -1;
  if (r.p < r.end && *r.p == '.') {
    ++r.p;
    if (!is_window_kind(id->kind) || (r.window != nullptr && id != r.window)) return false;
    const char* second;
    size_t second_length = read_name(r, &second);
    if (second_length == 0) return false;
    found->window = id;
    if (*second >= 'A' && *second <= 'Z') {
      for (int a = 0; a < N_RESOURCE_ATTRIBUTES; ++a)
        if (strlen(resource_attribute_names[a]) == second_length &&
            memcmp(resource_attribute_names[a], second, second_length) == 0)
          found->attribute = a;
      if (found->attribute < 0) return false;
      id = nullptr;
    } else {
      id = lookup_name(uint32_t(id - globals()), second, second_length);
      if (id == nullptr) return false;
    }
  } else if (r.window != nullptr) {
    return false;
  }
  found->variable = id;
  if (id != nullptr && (!is_resource_kind(id->kind) || (id->flags1 & IDENT_HIDDEN))) return false;
  if (r.p == r.end || *r.p != ':') return false;
  ++r.p;
  return true;
}

// The value text from start to end as a STRING or decoded by its kind.
static bool take_value_text(const char* start, const char* end, int kind, value* v) {
  size_t length = size_t(end - start);
  if (kind == K_STRING) {
    v->s = static_cast<char*>(CheckedMalloc(length + 1));
    memcpy(v->s, start, length);
    v->s[length] = '\0';
    return true;
  }
  // Decoded in place: the file's block has a byte after its end, and the
  // character after the value is put back.
  char* stop = const_cast<char*>(end);
  char after = *stop;
  *stop = '\0';
  *v = value{};
  bool bad = decode_value(start, kind, v);
  *stop = after;
  return !bad;
}

// Decodes the value text at the reading position, which ends at a TAB, a
// line end or the end of the file; false when it is not a value of the kind.
// A STRING is the raw text; a NUL byte fits no kind.
static bool read_value(reader& r, int kind, value* v) {
  const char* start = r.p;
  r.p = value_end(r.p);
  if (r.p < r.end && *r.p == '\0') return false;
  int32_t n;
  if (kind == K_INTEGER && decode_plain_integer(start, size_t(r.p - start), &n)) {  // the block's slack covers its reads
    *v = integer_value(n);
    return true;
  }
  return take_value_text(start, r.p, kind, v);
}

static bool same_value(int kind, value a, value b) {
  if (kind == K_STRING) return strcmp(a.s != nullptr ? a.s : "", b.s != nullptr ? b.s : "") == 0;
  return a.u == b.u || (kind == K_REAL && a.r == b.r);
}

static void report(reader& r, const char* message) {
  fprintf(stderr, "Error - %s at line %lu in resource file '%s'.\n", message, r.line, r.path);
  r.error = true;
}

static void report_bad_value(reader& r, int kind) {
  fprintf(stderr, "Error - bad %s resource value at line %lu in resource file '%s'.\n", type_name(kind), r.line,
          r.path);
  r.error = true;
}

static void free_values(int kind, value* values, uint32_t n) {
  if (kind == K_STRING)
    for (uint32_t i = 0; i < n; ++i) free_owned(kind, &values[i]);
}

static void set_differs(ident_info* variable, bool differs) {
  variable->word8 = differs ? variable->word8 | IDENT_CHANGED : variable->word8 & ~IDENT_CHANGED;
}

static void take_scalar(reader& r, ident_info* variable) {
  value v{};
  if (r.p == r.end || *r.p != '\t') return report_bad_value(r, variable->kind);
  ++r.p;
  if (!read_value(r, variable->kind, &v)) return report_bad_value(r, variable->kind);
  if (r.compare) {
    set_differs(variable, !same_value(variable->kind, v, variable->val));
    free_values(variable->kind, &v, 1);
    return;
  }
  set_differs(variable, false);
  change_variable(r.context, variable, v, false);
}

static void take_array(reader& r, ident_info* variable) {
  int kind = variable->kind - K_ARRAY;
  uint32_t max_length = variable->word2;
  if (r.element_capacity < max_length) {
    if (r.elements != nullptr) CheckedFree(r.elements);
    r.element_capacity = max_length;
    r.elements = checked_new_array<value>(max_length);
  }
  uint64_t count = 0;
  bool differs = false;
  while (r.p < r.end && *r.p == '\t') {
    ++r.p;
    value v{};
    if (!read_value(r, kind, &v)) {
      if (!r.compare) free_values(kind, r.elements, uint32_t(std::min<uint64_t>(count, max_length)));
      return report_bad_value(r, variable->kind);
    }
    if (r.compare) {
      differs = differs || count >= variable->word6 || !same_value(kind, v, variable->val.a[count]);
      free_values(kind, &v, 1);
    } else if (count < max_length) {
      r.elements[count] = v;
    } else {
      free_values(kind, &v, 1);
    }
    ++count;
  }
  uint32_t n = uint32_t(std::min<uint64_t>(count, max_length));
  if (r.compare) {
    set_differs(variable, differs || count != variable->word6);
    return;
  }
  set_differs(variable, false);
  if (count > max_length) {
    free_values(kind, r.elements, n);
    return report(r, "resource value size exceeds array size");
  }
  if (!reset_array_size(r.context, variable, n)) {
    free_values(kind, r.elements, n);
    return;
  }
  if (n != 0) memcpy(variable->val.a, r.elements, n * sizeof(value));
  process_variable_change(r.context, variable);
}

static void take_geometry(reader& r, ident_info* window, int attribute) {
  value v{};
  if (r.p == r.end || *r.p != '\t') return report_bad_value(r, window->kind);
  ++r.p;
  if (!read_value(r, K_INTEGER, &v)) return report_bad_value(r, window->kind);
  window_record* w = record_of(window);
  uint8_t differs_flag = geometry_differs_flag(attribute);
  if (r.compare) {
    bool differs = v.i != window_geometry(window, attribute);
    w->call_flags = differs ? uint8_t(w->call_flags | differs_flag) : uint8_t(w->call_flags & ~differs_flag);
    return;
  }
  const char* name = resource_attribute_names[attribute];
  int32_t low = attribute >= RA_SIZE_X ? 2 : 0, high = attribute >= RA_SIZE_X ? 4095 : 4094;
  if (v.i < low || v.i > high) {
    char message[64];
    snprintf(message, sizeof message, "%s resource value out of range", name);
    report(r, message);
  }
  if (!has_resource_attribute(*window, attribute)) {
    fprintf(stderr, "Error - %s's %s is not a resource attribute.  At line %lu in resource file '%s'.\n",
            name_of(window), name, r.line, r.path);
    r.error = true;
  }
  w->call_flags &= uint8_t(~differs_flag);
  set_window_geometry(window, attribute, v.i);
}

static void read_line(reader& r) {
  if (*r.p == '#' || *r.p == '\n' || (*r.p == '\r' && r.p + 1 < r.end && r.p[1] == '\n'))
    return skip_line(r);
  resource_name found;
  if (!find_name(r, &found)) {
    if (r.window == nullptr) report(r, "bad resource name");
    return skip_line(r);
  }
  bool geometry = found.attribute >= 0;
  if (!(r.flags & (geometry ? RESOURCE_GEOMETRY : RESOURCE_VARIABLES))) return skip_line(r);
  if (geometry) {
    take_geometry(r, found.window, found.attribute);
  } else {
    ident_info* variable = found.variable;
    if (!r.compare && !(variable->word8 & IDENT_RESOURCE)) {
      fprintf(stderr, "Error - %s is not a resource variable.  At line %lu in resource file '%s'.\n",
              name_of(variable), r.line, r.path);
      r.error = true;
    }
    if (is_array_kind(variable->kind))
      take_array(r, variable);
    else
      take_scalar(r, variable);
  }
  skip_line(r);
}

constexpr size_t MAX_FILE_SIZE = size_t(64) << 20;  // bytes; a device or a runaway pipe stops here

// The whole file into one heap block with SCAN_SLACK zero bytes after its
// end; 0 or an errno value. The block is sized for the file as it stands,
// so that a file is read in one go and never copied.
static int read_whole_file(FILE* file, char** data, size_t* size) {
  size_t capacity = 1 << 16, length = 0;
  long standing = fseek(file, 0, SEEK_END) == 0 ? ftell(file) : -1;
  if (fseek(file, 0, SEEK_SET) != 0) return errno;
  // One more byte than the file holds, so that the first read finds its end.
  if (standing >= 0) capacity = std::clamp(size_t(standing) + 1, capacity, MAX_FILE_SIZE);
  char* buffer = static_cast<char*>(CheckedMalloc(capacity + SCAN_SLACK));
  for (;;) {
    length += fread(buffer + length, 1, capacity - length, file);
    if (length < capacity) break;
    if (capacity >= MAX_FILE_SIZE) {
      CheckedFree(buffer);
      return EFBIG;
    }
    capacity = std::min(capacity * 2, MAX_FILE_SIZE);
    buffer = static_cast<char*>(CheckedRealloc(buffer, capacity + SCAN_SLACK));
  }
  if (ferror(file)) {
    int e = errno;
    CheckedFree(buffer);
    return e;
  }
  memset(buffer + length, 0, SCAN_SLACK);
  *data = buffer;
  *size = length;
  return 0;
}

bool read_resources(ident_info* context, const char* path, ident_info* window, bool compare,
                    unsigned long flags) {
  // Only a regular file: a pipe or a device such as /dev/zero may never end.
  int e = 0;
  FILE* file = open_regular_file(path, &e);
  char* data = nullptr;
  size_t size = 0;
  if (file != nullptr) e = read_whole_file(file, &data, &size);
  if (e != 0) {
    fprintf(stderr, "Warning - Unable to open resource file %s - %s.\n", path,
            e == ENODEV ? "not a regular file" : strerror(e));
    if (file != nullptr) fclose(file);
    return false;
  }
  fclose(file);
  reader r{};
  r.context = context;
  r.path = path;
  r.window = window;
  r.compare = compare;
  r.flags = flags;
  r.p = data;
  r.end = data + size;
  r.ahead = data;
  r.line = 1;
  r.ahead_line = 1;
  if (!index_built) build_name_index();
  name_line(r, data);
  for (int n = 0; n < LINES_AHEAD; ++n) fetch_ahead(r);
  while (r.p < r.end) {
    read_line(r);
    fetch_ahead(r);
  }
  if (r.elements != nullptr) CheckedFree(r.elements);
  CheckedFree(data);
  return r.error;
}
