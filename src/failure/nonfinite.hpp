// Stresses that are not finite in the failure criteria.
//
// A criterion given a stress component that is not a number returns an
// effort that is not a number.  An infinite component gives the value of the
// criterion's formula where that value exists: infinite, or finite where the
// formula does not read the component in that case (the tension term of a
// compressive component, a branch that leaves it out); where the formula
// meets an undefined step on the way (inf - inf, 0 inf, inf/inf), the
// effort is not a number, and never a 0 or a finite value that a comparison
// with that undefined value chose.  Such a stress records no note (the
// negative-root and division notes), and a fracture-plane criterion reports
// no fracture angle for it.  The core criteria give no effort for a point
// under infinite tension.
#pragma once

#include <cmath>
#include <limits>

namespace taviro::failure {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

template <class... T>
bool any_nan(T... v) {
  return (std::isnan(v) || ...);
}

template <class... T>
bool all_finite(T... v) {
  return (std::isfinite(v) && ...);
}

inline bool any_nan_in(const double* v, int n) {
  for (int k = 0; k < n; ++k)
    if (std::isnan(v[k])) return true;
  return false;
}

inline bool all_finite_in(const double* v, int n) {
  for (int k = 0; k < n; ++k)
    if (!std::isfinite(v[k])) return false;
  return true;
}

}  // namespace taviro::failure
