// Sums whose terms cancel: a trace or a first invariant that is 0 in exact
// arithmetic comes out of floating point as a few rounding units of its
// largest term, with either sign.  Routines that branch on the sign of such a
// sum read it through CancelledToZero, so that one state gives one branch in
// any frame and after any rounding of its components.
#pragma once

#include <cmath>
#include <limits>

namespace taviro::mechanics {

// The sum, or 0 where it lies within 16 rounding units of `largest` (the
// largest of its terms in magnitude).  An exact 0 and a non-finite sum are
// returned as they are.
inline double CancelledToZero(double sum, double largest) {
  constexpr double kCancelled = 16.0 * std::numeric_limits<double>::epsilon();
  if (sum == 0.0 || !std::isfinite(sum)) return sum;
  return std::fabs(sum) <= kCancelled * largest ? 0.0 : sum;
}

// The largest magnitude of n terms.
inline double LargestMagnitude(const double* terms, int n) {
  double m = 0.0;
  for (int i = 0; i < n; ++i) m = std::fmax(m, std::fabs(terms[i]));
  return m;
}

}  // namespace taviro::mechanics
