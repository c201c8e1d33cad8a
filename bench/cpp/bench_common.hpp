// Timing helpers shared by the native benchmark programs: the best of a few
// repetitions of a timed loop, and a sink that keeps the optimiser from
// dropping the computed results.
#pragma once

#include <chrono>
#include <ratio>

namespace taviro::bench {

// Written by the timed loops so that their results count as used.
inline volatile double g_sink;

// Best time per call, in units of Period (nanoseconds by default), over
// `reps` repetitions of `calls` calls fn(i), i = 0 .. calls-1.
template <typename Period = std::nano, typename Fn>
double per_call(Fn&& fn, long calls, int reps = 5) {
  double best = 1e300;
  for (int rep = 0; rep < reps; ++rep) {
    const auto t0 = std::chrono::steady_clock::now();
    for (long i = 0; i < calls; ++i) fn(i);
    const auto t1 = std::chrono::steady_clock::now();
    const double t = std::chrono::duration<double, Period>(t1 - t0).count() / static_cast<double>(calls);
    if (t < best) best = t;
  }
  return best;
}

// Best time per call in nanoseconds.
template <typename Fn>
double ns_per_call(Fn&& fn, long calls, int reps = 5) {
  return per_call<std::nano>(fn, calls, reps);
}

// Best time per call in microseconds.
template <typename Fn>
double us_per_call(Fn&& fn, long calls, int reps = 5) {
  return per_call<std::micro>(fn, calls, reps);
}

// Best wall time in seconds of one call fn() over `reps` repetitions.
template <typename Fn>
double seconds(Fn&& fn, int reps = 5) {
  double best = 1e300;
  for (int rep = 0; rep < reps; ++rep) {
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    const auto t1 = std::chrono::steady_clock::now();
    const double s = std::chrono::duration<double>(t1 - t0).count();
    if (s < best) best = s;
  }
  return best;
}

}  // namespace taviro::bench
