// Timing for the plain benchmark programs, which run where Google
// Benchmark is not built (under Wine): wall time in microseconds, and the
// median of repeated runs, which one slow run on a busy machine does not
// move.

#ifndef CORVANE_BENCHMARKS_STOPWATCH_H_
#define CORVANE_BENCHMARKS_STOPWATCH_H_

#include <algorithm>
#include <chrono>
#include <vector>

namespace corvane {

using Clock = std::chrono::steady_clock;

inline double MicrosSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start)
      .count();
}

// REQUIRES: `values` is not empty.
inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace corvane

#endif  // CORVANE_BENCHMARKS_STOPWATCH_H_
