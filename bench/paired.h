// Alternating measurement of a subject and its anchor: pairs are run one
// after the other, so drift of a busy machine hits both alike, and the
// figures are medians over the pairs.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace paired {

inline double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Processor seconds of the calling thread: on a loaded machine a steadier
// figure than the wall clock for work that stays in one thread.
inline double thread_cpu_seconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// What one anchor run does, so that its absolute rate shows beside every
// ratio: `amount` of `unit` a run. An anchor slower than `floor` units a
// second (when given) is in a slow state that makes any ratio against it
// flatter: such a run is measured again, and void if it stays below.
struct Rate {
  double amount;
  const char* unit;
  double floor = 0;
};

struct Result {
  double subject;  // median seconds of the subject
  double anchor;   // median seconds of the anchor
  double ratio;    // median of the per-pair ratios subject / anchor
  size_t pairs;    // pairs measured; 0 when every subject or anchor run failed
  Rate rate;       // of one anchor run
  bool below_floor = false;  // the anchor stayed below its floor: no figure holds

  double anchor_rate() const { return anchor > 0 ? rate.amount / anchor : 0; }
};

// The figures of pairs recorded by the caller, one entry per pair in each.
inline Result of_pairs(const std::vector<double>& s, const std::vector<double>& a, const Rate& rate) {
  std::vector<double> r;
  for (size_t i = 0; i < s.size() && i < a.size(); ++i) r.push_back(s[i] / a[i]);
  Result result{median(s), median(a), median(r), r.size(), rate};
  result.below_floor = rate.floor > 0 && result.pairs > 0 && result.anchor_rate() < rate.floor;
  return result;
}

// Each callable returns its own seconds (so set-up can be left out), or a
// negative value when it failed; a failed pair is left out. An anchor below
// its floor is measured once more with its subject.
inline Result measure(int pairs, const std::function<double()>& subject, const std::function<double()>& anchor,
                      const Rate& rate) {
  Result result{};
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::vector<double> s, a;
    for (int i = 0; i < pairs; ++i) {
      double ts = subject();
      double ta = anchor();
      if (ts < 0 || ta <= 0) continue;
      s.push_back(ts);
      a.push_back(ta);
    }
    result = of_pairs(s, a, rate);
    if (!result.below_floor) break;
  }
  return result;
}

// A rate with an SI prefix: "1.92 GB/s".
inline std::string rate_text(double per_second, const char* unit) {
  const char* prefixes[] = {"", "k", "M", "G", "T"};
  int k = 0;
  while (per_second >= 1000 && k < 4) per_second /= 1000, ++k;
  char text[64];
  snprintf(text, sizeof text, "%.3g %s%s/s", per_second, prefixes[k], unit);
  return text;
}

// One line: name, subject, anchor and ratio, the anchor's rate, and the goal
// when given. A figure with no pair measured (a missing anchor program, say)
// is not a ratio, and one whose anchor stayed below its floor is void.
inline void report(const char* name, const Result& r, const char* anchor_name, double goal = 0) {
  if (r.pairs == 0) {
    printf("%-40s not measured: every run of it or of %s failed\n", name, anchor_name);
    return;
  }
  printf("%-40s %9.4f s  %-28s %9.4f s  ratio %6.3f  anchor %s", name, r.subject, anchor_name, r.anchor, r.ratio,
         rate_text(r.anchor_rate(), r.rate.unit).c_str());
  if (r.below_floor) printf("  VOID: anchor below its floor of %s, twice", rate_text(r.rate.floor, r.rate.unit).c_str());
  else if (goal > 0) printf("  (goal <= %.2f: %s)", goal, r.ratio <= goal ? "met" : "missed");
  printf("\n");
}

// Processor seconds per 100 MB of a stream, the subject's against its anchor's.
inline void report_processor_time(const char* name, double subject_cpu, const char* anchor_name, double anchor_cpu,
                                  double megabytes, double goal = 0) {
  if (subject_cpu <= 0 || anchor_cpu <= 0 || megabytes <= 0) {
    printf("  %s: processor time not measured\n", name);
    return;
  }
  double per = 100 / megabytes, ratio = subject_cpu / anchor_cpu;
  printf("  %s: processor time %.3f s per 100 MB, %s %.3f s, ratio %.2f", name, subject_cpu * per, anchor_name,
         anchor_cpu * per, ratio);
  if (goal > 0) printf("  (goal <= %.2f: %s)", goal, ratio <= goal ? "met" : "missed");
  printf("\n");
}

}  // namespace paired
