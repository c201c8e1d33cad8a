// Exact power-of-2 scaling of a state before its squares are formed.
//
// A quadratic form or a Euclidean norm of components near 1e-160 loses its
// squares to underflow, and one of components near 1e160 overflows, though
// the root (of degree 1 in the components) is an ordinary number.  Scaling
// the components by 2^-k, k the exponent of the largest magnitude, brings
// that magnitude into [1, 2); the root of the scaled state times 2^k is then
// the root of the state.  Where the unscaled arithmetic neither underflows
// nor overflows, the scaled one is the same operations scaled by powers of
// 2, so the result is the same to the bit.
#pragma once

#include <cmath>

namespace taviro::math {

// The exponent k with 2^-k max|x| in [1, 2), or 0 (no scaling) where every
// component is 0 or one is not finite.
inline int UnitExponent(const double* x, int n) {
  double largest = 0.0;
  for (int i = 0; i < n; ++i) {
    if (!std::isfinite(x[i])) return 0;
    largest = std::fmax(largest, std::fabs(x[i]));
  }
  return largest > 0.0 ? std::ilogb(largest) : 0;
}

// Scales x(n) in place to a largest magnitude in [1, 2) and returns the
// exponent k to restore a result of degree 1 with std::ldexp(result, k).
inline int ToUnitScale(double* x, int n) {
  const int k = UnitExponent(x, n);
  if (k != 0)
    for (int i = 0; i < n; ++i) x[i] = std::ldexp(x[i], -k);
  return k;
}

// The same for components held in separate variables.
template <class... T>
int ToUnitScale(T&... x) {
  double v[] = {x...};
  const int k = ToUnitScale(v, static_cast<int>(sizeof...(T)));
  int i = 0;
  ((x = v[i++]), ...);
  return k;
}

}  // namespace taviro::math
