// Numeric kinds: the storage size in bytes of each kind the library uses.
#pragma once

#include <complex>
#include <cstdint>

namespace taviro::types {

inline constexpr int cb = 1;   // one-byte logical
inline constexpr int i2 = 2;   // 16-bit integer
inline constexpr int i4 = 4;   // 32-bit integer: counts, indices, flags
inline constexpr int i8 = 8;   // 64-bit integer
inline constexpr int sp = 4;   // 32-bit real
inline constexpr int dp = 8;   // 64-bit real: every real quantity
inline constexpr int qp = 16;  // 128-bit real

}  // namespace taviro::types

namespace taviro {
using i4 = std::int32_t;
using dp = double;
using cdp = std::complex<double>;
static_assert(sizeof(int) == 4, "the library counts in 32-bit int");
static_assert(sizeof(bool) == 1, "logicals are one byte");
}  // namespace taviro
