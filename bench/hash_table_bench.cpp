// The Windows layer's hash tables against std::unordered_map, measured in
// pairs in the same run: 100,000 one-word keys (window handles) and the
// colour names as string keys, each inserted and then found.
#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/checked_mm.h"
#include "bench/paired.h"
#include "platform/win/colour_db.h"
#include "platform/win/hash_table.h"

namespace {

// Receives each count of found keys, so the lookups have a result that is used.
volatile uintptr_t sink;

// The sample times the table's creation, the inserts, the lookups and the deletion. It returns
// -1.0 unless every key was found.
double lx_words(const std::vector<uintptr_t>& keys) {
  auto t0 = std::chrono::steady_clock::now();
  Lx_HashTable table;
  Lx_InitHashTable(&table, LX_ONE_WORD_KEYS);
  int is_new = 0;
  // Each entry's value is the table's address, which matches std_words storing &table.
  for (uintptr_t k : keys) Lx_SetHashValue(Lx_CreateHashEntry(&table, reinterpret_cast<void*>(k), &is_new), &table);
  uintptr_t found = 0;
  for (uintptr_t k : keys) found += Lx_FindHashEntry(&table, reinterpret_cast<void*>(k)) != nullptr;
  Lx_DeleteHashTable(&table);
  sink = found;
  // The handles are distinct, so found must equal the count, 100,000.
  return found == keys.size() ? paired::seconds_since(t0) : -1.0;
}

double std_words(const std::vector<uintptr_t>& keys) {
  auto t0 = std::chrono::steady_clock::now();
  uintptr_t found = 0;
  {  // its destruction is timed too, as the table's deletion is
    std::unordered_map<uintptr_t, void*> table;
    for (uintptr_t k : keys) table.emplace(k, &table);
    for (uintptr_t k : keys) found += table.find(k) != table.end();
  }
  sink = found;
  return found == keys.size() ? paired::seconds_since(t0) : -1.0;
}

// Each round builds, fills, searches and deletes a whole table. The keys are the c_str pointers of
// strings that outlive every round. Nothing checks found here, so this sample never returns -1.
double lx_strings(const std::vector<std::string>& keys, int rounds) {
  auto t0 = std::chrono::steady_clock::now();
  uintptr_t found = 0;
  for (int r = 0; r < rounds; ++r) {
    Lx_HashTable table;
    Lx_InitHashTable(&table, LX_STRING_KEYS);
    int is_new = 0;
    for (const std::string& k : keys) Lx_CreateHashEntry(&table, k.c_str(), &is_new);
    for (const std::string& k : keys) found += Lx_FindHashEntry(&table, k.c_str()) != nullptr;
    Lx_DeleteHashTable(&table);
  }
  sink = found;
  return paired::seconds_since(t0);
}

double std_strings(const std::vector<std::string>& keys, int rounds) {
  auto t0 = std::chrono::steady_clock::now();
  uintptr_t found = 0;
  for (int r = 0; r < rounds; ++r) {
    std::unordered_map<std::string, void*> table;
    for (const std::string& k : keys) table.emplace(k, nullptr);
    for (const std::string& k : keys) found += table.find(k) != table.end();
  }
  sink = found;
  return paired::seconds_since(t0);
}

}  // namespace

int main() {
  InitMallocBalance();
  std::vector<uintptr_t> handles;
  // The keys run 0x10000, 0x10004, ..., up to 0x10000 + 99999 × 4 = 0x71A7C.
  for (uintptr_t i = 0; i < 100000; ++i) handles.push_back(0x10000 + i * 4);  // handles step by 4
  paired::Result words = paired::measure(9, [&] { return lx_words(handles); }, [&] { return std_words(handles); },
                                           {double(handles.size()), "handle"});
  paired::report("hash table, 100000 handles", words, "std::unordered_map", 2.0);

  std::vector<std::string> names;
  // One string key per entry in colorDB.
  for (int i = 0; i < colorDB_count; ++i) names.push_back(colorDB[i].name);
  paired::Result strings =
      paired::measure(9, [&] { return lx_strings(names, 200); }, [&] { return std_strings(names, 200); },
                      {200.0 * double(names.size()), "name"});
  // The unit count is 200 rounds times the number of names, so the figure is per name inserted and
  // found.
  paired::report("hash table, colour names x 200", strings, "std::unordered_map", 2.0);
  return 0;
}
