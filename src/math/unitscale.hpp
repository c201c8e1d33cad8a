// Exact power-of-2 scaling of a state before its squares are formed.
//
// A quadratic form or a Euclidean norm of components near 1e-160 loses its
// squares to underflow, and one of components near 1e160 overflows, though
// the root (of degree 1 in the components) is an ordinary number.  Scaling
// the components by 2^-k, k the exponent of the largest magnitude, brings
// that magnitude to order 1; the root of the scaled state times 2^k is then
// the root of the state.  Where the unscaled arithmetic neither underflows
// nor overflows, the scaled one is the same operations scaled by powers of
// 2, so the result is the same to the bit.  The scalings are products with
// normal powers of 2 (no library call: the kernels run at every integration
// point).
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace taviro::math {

// 2^e for |e| <= 1022 (a normal number).
inline double PowerOfTwo(int e) { return std::bit_cast<double>(static_cast<std::uint64_t>(e + 1023) << 52); }

// The exponent k of the largest magnitude of x(n), within [-1022, 1022]:
// 2^-k max|x| lies in [1, 2) (in [2^-52, 1) for a subnormal largest, in
// [2, 4) from 2^1023 on).  0 (no scaling) where every component is 0 or
// one is not finite.
inline int UnitExponent(const double* x, int n) {
  double largest = 0.0, zeros = 0.0;  // zeros: not a number once one x is not finite
  for (int i = 0; i < n; ++i) {
    const double a = std::fabs(x[i]);
    largest = a > largest ? a : largest;
    zeros += x[i] * 0.0;
  }
  if (largest == 0.0 || zeros != 0.0) return 0;
  const int biased = static_cast<int>(std::bit_cast<std::uint64_t>(largest) >> 52);  // sign bit is 0
  return std::clamp(biased - 1023, -1022, 1022);
}

// Scales x(n) in place by 2^-k to a largest magnitude of order 1 and
// returns k; FromUnitScale(result, k) restores a result of degree 1.
inline int ToUnitScale(double* x, int n) {
  const int k = UnitExponent(x, n);
  const double down = PowerOfTwo(-k);
  for (int i = 0; i < n; ++i) x[i] *= down;
  return k;
}

// The same for components held in separate variables.
template <class... T>
int ToUnitScale(T&... x) {
  const double v[] = {x...};
  const int k = UnitExponent(v, static_cast<int>(sizeof...(T)));
  const double down = PowerOfTwo(-k);
  ((x *= down), ...);
  return k;
}

// r 2^k: a result of degree 1 of the scaled state brought back to the
// state's scale.
inline double FromUnitScale(double r, int k) { return r * PowerOfTwo(k); }

}  // namespace taviro::math
