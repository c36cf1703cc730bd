// The load-time check of the code (code_is_sound) in process: its processor
// time and the peak of the heap bytes it holds, on binaries built here:
//  - about 4 MB of ordinary code (procedures and button actions with loops,
//    branches, calls, WRITE and READ, when-changed lists), per byte of code,
//    beside the whole load of the same binary, which runs the check too;
//  - 4,000 SUB_WINDOW button actions that each jump into one 10 KB block, in
//    one window and in 4,000 windows of one button, and 8,000 when-changed
//    lists that each jump into one 40 KB block, each beside a binary of the
//    same code size whose actions and lists are code of their own.
// The check runs alone on the decoded tables, alternating with its anchor,
// and the figures are medians. The heap is counted through malloc, which the
// standard containers and the checked allocator both reach.
//
//   code_check_bench [only the cases whose name has this]
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/paired.h"
#include "runtime/read_tables.h"
#include "runtime/tables.h"
#include "runtime/verify_code.h"
#include "tests/support/forms_program.h"
#include "tests/support/yarl_writer.h"

// ---- The heap bytes in use, through malloc (glibc, no sanitizer) ----

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#define HEAP_COUNTED 1
namespace {
std::atomic<int64_t> heap_in_use{0}, heap_peak{0};
void heap_taken(void* p) {
  if (p == nullptr) return;
  int64_t now = heap_in_use += int64_t(malloc_usable_size(p));
  int64_t peak = heap_peak.load();
  while (now > peak && !heap_peak.compare_exchange_weak(peak, now)) {
  }
}
void heap_given(void* p) {
  if (p != nullptr) heap_in_use -= int64_t(malloc_usable_size(p));
}
}  // namespace

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t n, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* p);

void* malloc(size_t size) {
  void* p = __libc_malloc(size);
  heap_taken(p);
  return p;
}
void* calloc(size_t n, size_t size) {
  void* p = __libc_calloc(n, size);
  heap_taken(p);
  return p;
}
void* realloc(void* old, size_t size) {
  heap_given(old);
  void* p = __libc_realloc(old, size);
  heap_taken(p != nullptr ? p : (size != 0 ? old : nullptr));
  return p;
}
void* memalign(size_t alignment, size_t size) {
  void* p = __libc_memalign(alignment, size);
  heap_taken(p);
  return p;
}
void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }
int posix_memalign(void** out, size_t alignment, size_t size) {
  *out = memalign(alignment, size);
  return *out != nullptr || size == 0 ? 0 : ENOMEM;
}
void free(void* p) {
  heap_given(p);
  __libc_free(p);
}
}
#else
#define HEAP_COUNTED 0
#endif

using namespace yarl;

namespace {

constexpr uint8_t ADD_INTEGER = 210, LT = 220, MARK = 51, WHEN_CHANGED = 143;
constexpr int VARIABLES = 100;

// ---- Binaries ----

// A name and a number; built by appending (GCC 12 warns falsely on "x" + string at -O3).
std::string numbered(const char* name, int n) {
  std::string text = name;
  text += std::to_string(n);
  return text;
}

// Globals x0 to x99, INTEGER.
std::vector<uint16_t> integers(YarlProgram& p) {
  std::vector<uint16_t> x;
  for (int k = 0; k < VARIABLES; ++k) x.push_back(p.add(GLOBAL, make_ident(K_INTEGER), numbered("x", k)));
  return x;
}

// Plain statements over the globals, `bytes` long: sums, and tests that skip one.
void plain_code(Code& c, const std::vector<uint16_t>& x, uint32_t bytes, uint32_t& turn) {
  uint32_t end = c.offset() + bytes;
  while (c.offset() + 18 <= end) {  // the longest statement
    uint16_t a = x[turn % VARIABLES], b = x[(turn * 7 + 3) % VARIABLES];
    if (turn++ % 4 == 3) {
      Label skip = c.label();
      c.push_var(GLOBAL, a).push(9).op(LT).u8(K_INTEGER).if_false(skip).push_var(GLOBAL, b).assign(GLOBAL, a);
      c.bind(skip);
    } else {
      c.push_var(GLOBAL, a).push_var(GLOBAL, b).op(ADD_INTEGER).assign(GLOBAL, b);
    }
  }
  while (c.offset() < end) c.op(MARK);  // a byte that changes nothing the check follows
}

// A SUB_WINDOW whose one MENU holds `items`.
uint16_t add_sub_window(YarlProgram& p, const std::string& name, const std::vector<menu_item>& items) {
  ident_info menu = make_ident(K_MENU);
  menu.word6 = uint16_t(items.size());
  menu.count = p.next_item();
  for (const menu_item& it : items) p.add_item(it);
  menu.code_offset = p.add_list({});
  ident_info w = make_ident(K_SUB_WINDOW);
  w.word6 = 1;
  w.word2 = 1 << 12;
  w.count = p.add(WINDOW_LOCAL, menu, "menu");
  return p.add(GLOBAL, w, name);
}

// `actions` buttons in `windows` SUB_WINDOWs; each action jumps into one
// block of `block` bytes (shared), or is code of its own, of the same total size.
std::vector<uint8_t> buttons_binary(int windows, int actions, uint32_t block, bool shared) {
  YarlProgram p = YarlProgram::standard();
  std::vector<uint16_t> x = integers(p);
  Code& c = p.code();
  c.release();
  uint32_t label = c.offset();
  c.push_string("b").release();  // every button's text
  uint32_t turn = 0;
  uint32_t at = c.offset();
  if (shared) {
    plain_code(c, x, block - 1, turn);
    c.release();
  }
  // An own action takes the bytes of a jump and its share of the block.
  const uint32_t total = 5 * uint32_t(actions) + block;
  std::vector<menu_item> items;
  int per_window = actions / windows;
  for (int n = 0; n < actions; ++n) {
    menu_item it = make_item(ITEM_BUTTON);
    it.value_kind = K_STRING;
    it.head8 = 9;
    it.flags = ITEM_ORIGIN | 1u;  // with an action
    it.code_offset = label;
    it.action_offset = c.offset();
    if (shared) {
      c.op(op::JUMP).u32(at);
    } else {
      plain_code(c, x, total / uint32_t(actions) - 1 + (uint32_t(n) < total % uint32_t(actions)), turn);
      c.release();
    }
    items.push_back(it);
    if (int(items.size()) == per_window) {
      add_sub_window(p, numbered("w", n), items);
      items.clear();
    }
  }
  return p.bytes();
}

// `lists` when-changed lists registered one after the other; each jumps
// into one block of `block` bytes (shared), or is code of its own.
std::vector<uint8_t> lists_binary(int lists, uint32_t block, bool shared) {
  YarlProgram p = YarlProgram::standard();
  std::vector<uint16_t> x = integers(p);
  Code& c = p.code();
  c.release();
  uint32_t turn = 0;
  uint32_t at = c.offset();
  if (shared) {
    plain_code(c, x, block - 1, turn);
    c.release();
  }
  const uint32_t total = 5 * uint32_t(lists) + block;
  p.initial_code().op(op::JUMP).u32(c.offset());
  for (int n = 0; n < lists; ++n) {
    Label after = c.label();
    c.op(WHEN_CHANGED).ref(GLOBAL, x[size_t(n % VARIABLES)]).target(after);
    if (shared) {
      c.op(op::JUMP).u32(at);
    } else {
      plain_code(c, x, total / uint32_t(lists) - 1 + (uint32_t(n) < total % uint32_t(lists)), turn);
      c.release();
    }
    c.bind(after);
  }
  c.release();
  return p.bytes();
}

// About `bytes` of ordinary code: procedures of 40 statements, and windows of
// 20 buttons whose actions are 5 statements. Calls give arrays whole and
// sliced only, which every version of the check takes.
std::vector<uint8_t> ordinary_binary(uint32_t bytes) {
  YarlProgram p = YarlProgram::standard();
  p.code().release();
  FormsOptions options;
  options.elements = false;
  FormsWriter w(p, 2024);
  w.declare(options);
  w.open_streams(p.initial_code(), {"/dev/null", "/dev/null"});
  for (int window = 0; p.code().offset() < bytes; ++window) {
    for (int n = 0; n < 40; ++n) w.add_procedure(40);
    std::vector<menu_item> buttons;
    for (int n = 0; n < 20; ++n) {
      buttons.push_back(text_button(p, "b"));
      w.statements(p.code(), 5);
      p.code().release();
    }
    add_menu_window(p, numbered("w", window).c_str(), buttons, {}, 0);
  }
  return p.bytes();
}

// ---- Measuring ----

// A decoded binary, kept aside while another is in the tables.
struct Loaded {
  table saved[N_TABLES];
  uint32_t windows;
  uint32_t code_bytes;
  size_t file_bytes;
  double load_seconds;  // the loader's decode, the check included

  explicit Loaded(const std::vector<uint8_t>& image) : file_bytes(image.size()) {
    double t0 = paired::thread_cpu_seconds();
    decode_tables(image.data(), image.size());
    load_seconds = paired::thread_cpu_seconds() - t0;
    code_bytes = 0;
    for (int t = T_CODE; t <= T_WINDOW_INITIAL_CODE; ++t) code_bytes += tables[t].length;
    memcpy(saved, tables, sizeof saved);
    windows = n_windows;
    memset(tables, 0, sizeof tables);
  }
  void use() const {
    memcpy(tables, saved, sizeof saved);
    n_windows = windows;
  }
  void put_back() const {
    memset(tables, 0, sizeof tables);
  }
  ~Loaded() {
    use();
    delete_tables();
  }
};

struct Check {
  double seconds;
  int64_t peak_bytes;  // above the heap in use before it
};

Check check_once(const Loaded& loaded) {
  loaded.use();
#if HEAP_COUNTED
  heap_peak = heap_in_use.load();
  int64_t before = heap_in_use.load();
#endif
  double t0 = paired::thread_cpu_seconds();
  bool sound = code_is_sound();
  double seconds = paired::thread_cpu_seconds() - t0;
  loaded.put_back();
  if (!sound) {
    fprintf(stderr, "code_check_bench: the check refused a binary of the bench\n");
    exit(1);
  }
#if HEAP_COUNTED
  return {seconds, heap_peak.load() - before};
#else
  return {seconds, -1};
#endif
}

// Runs of the check until `budget` processor seconds have gone, 3 to 9 of
// them (1 when one run takes longer than the budget).
struct Runs {
  std::vector<double> seconds;
  int64_t peak_bytes = 0;
};
void one_more(const Loaded& loaded, Runs& runs) {
  Check c = check_once(loaded);
  runs.seconds.push_back(c.seconds);
  runs.peak_bytes = std::max(runs.peak_bytes, c.peak_bytes);
}
bool enough(const Runs& runs, double budget) {
  double spent = 0;
  for (double s : runs.seconds) spent += s;
  size_t n = runs.seconds.size();
  return n >= 9 || (spent > budget && n >= 3) || (n >= 1 && runs.seconds[0] > budget);
}

void print_peak(const char* what, int64_t bytes, uint32_t code_bytes) {
  if (bytes < 0) {
    printf("    %s: peak heap not counted in this build\n", what);
    return;
  }
  printf("    %s: peak extra heap %.1f MB, %.2f bytes a byte of code\n", what, double(bytes) / 1e6,
         double(bytes) / code_bytes);
}

// Each run decodes the binary anew (the loader runs the check too) and then
// runs the check alone: the load is its anchor.
void ordinary_case() {
  std::vector<uint8_t> image = ordinary_binary(4u << 20);
  Runs runs;
  std::vector<double> loads, shares;
  uint32_t code_bytes = 0;
  while (!enough(runs, 3.0)) {
    Loaded loaded(image);
    code_bytes = loaded.code_bytes;
    one_more(loaded, runs);
    loads.push_back(loaded.load_seconds);
    shares.push_back(runs.seconds.back() / loaded.load_seconds);
  }
  double check = paired::median(runs.seconds);
  printf("ordinary code: %.2f MB of code in a %.2f MB file\n", code_bytes / 1e6, image.size() / 1e6);
  printf("    check %.1f ms, %.1f ns a byte of code (median of %zu); the load, the check in it, %.1f ms: the check "
         "alone %.2f times the load\n",
         check * 1e3, check * 1e9 / code_bytes, runs.seconds.size(), paired::median(loads) * 1e3,
         paired::median(shares));
  print_peak("check", runs.peak_bytes, code_bytes);
}

// The shared binary against its anchor of own code, run alternately.
void shared_case(const char* name, const std::vector<uint8_t>& shared_image, const std::vector<uint8_t>& own_image) {
  Loaded shared(shared_image);
  Loaded own(own_image);
  Runs s, o;
  while (!enough(s, 4.0)) {
    one_more(shared, s);
    one_more(own, o);
  }
  double ts = paired::median(s.seconds), to = paired::median(o.seconds);
  printf("%s: %.2f MB file, %u bytes of code; anchor of own code: %.2f MB file, %u bytes of code\n", name,
         shared.file_bytes / 1e6, shared.code_bytes, own.file_bytes / 1e6, own.code_bytes);
  printf("    check %.2f ms shared, %.2f ms own code: %.2f times (median of %zu pairs)\n", ts * 1e3, to * 1e3,
         to > 0 ? ts / to : 0, s.seconds.size());
  print_peak("shared", s.peak_bytes, shared.code_bytes);
  print_peak("own code", o.peak_bytes, own.code_bytes);
}

}  // namespace

int main(int argc, char** argv) {
  const char* only = argc > 1 ? argv[1] : "";
  struct Case {
    const char* name;
    std::function<void()> run;
  } cases[] = {
      {"ordinary", ordinary_case},
      {"buttons in one window",
       [] {
         shared_case("4000 buttons of one SUB_WINDOW into one 10 KB block", buttons_binary(1, 4000, 10240, true),
                     buttons_binary(1, 4000, 10240, false));
       }},
      {"buttons in their own windows",
       [] {
         shared_case("4000 SUB_WINDOWs of one button into one 10 KB block", buttons_binary(4000, 4000, 10240, true),
                     buttons_binary(4000, 4000, 10240, false));
       }},
      {"lists",
       [] {
         shared_case("8000 when-changed lists into one 40 KB block", lists_binary(8000, 40960, true),
                     lists_binary(8000, 40960, false));
       }},
  };
  for (const Case& c : cases) {
    if (strstr(c.name, only) == nullptr) continue;
    c.run();
    fflush(stdout);
  }
  return 0;
}
