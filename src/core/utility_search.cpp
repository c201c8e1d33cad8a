/*
 * Implements the search, merge, ordering and scalar routines. Each exported function forwards to a
 * template in the anonymous namespace, instantiated for int, double and, where offered, complex
 * values. The templates wrap pointers in 1-based views with negative counts clamped to 0, and
 * contains is the linear scan shared by merging and list membership. Optional arguments arrive as
 * pointers, and a null pointer selects the default: -1 for not found, kUnsetReal or kUnsetInt as
 * merge padding, and 1 as the step. No state is kept between calls.
 */
#include "core/utility_search.hpp"

#include <cstdint>
#include <type_traits>
#include <utility>

#include "core/array.hpp"

namespace taviro::utility {

namespace {

inline index_t nonneg(index_t v) { return v < 0 ? 0 : v; }

template <typename T>
inline bool is_nan(const T& v) {
  // Only NaN compares unequal to itself; non-floating types, complex included, are treated as
  // never NaN.
  if constexpr (std::is_floating_point_v<T>)
    return v != v;
  else
    return false;
}

// True when some entry of v(1:n) equals `value`.
template <typename T>
bool contains(View<const T, 1> v, index_t n, const T& value) {
  for (index_t i = 1; i <= n; ++i)
    if (v(i) == value) return true;
  return false;
}

template <typename T>
void get_merged(T* merged, const T* x, const T* y, int nx, int ny, T pad) {
  const index_t mx = nonneg(nx), my = nonneg(ny), mw = mx + my;
  auto X = cvec(x, mx);
  auto Y = cvec(y, my);
  auto W = vec(merged, mw);
  const T zero{};

  // Entries of either list that the other does not hold, in list order; the
  // free slots hold 0.
  index_t c = 0;
  // Example: with x (1, 2, 3) and y (2, 4), this pass writes 1, 3 and 4, and slots 4 and 5 become
  // 0. The next loop puts the common 2 in slot 4, and slot 5 becomes pad, giving (1, 3, 4, 2,
  // pad).
  for (index_t i = 1; i <= mx; ++i)
    if (!contains(Y, my, X(i))) W(++c) = X(i);
  for (index_t i = 1; i <= my; ++i)
    if (!contains(X, mx, Y(i))) W(++c) = Y(i);
  for (index_t i = c + 1; i <= mw; ++i) W(i) = zero;

  // Each common value once, into the first free slot.  A zero in x always
  // matches a free slot and is therefore restored separately below.
  const View<const T, 1> Wc = W;
  for (index_t i = 1; i <= mx; ++i) {
    if (contains(Wc, mw, X(i))) continue;
    for (index_t j = 1; j <= mw; ++j)
      if (W(j) == zero) {
        W(j) = X(i);
        break;
      }
  }

  for (index_t j = 1; j <= mw; ++j)
    if (W(j) == zero) W(j) = pad;

  // Only the first slot equal to pad is turned back into 0.
  if (contains(X, mx, zero) || contains(Y, my, zero)) {
    for (index_t j = 1; j <= mw; ++j)
      if (W(j) == pad) {
        W(j) = zero;
        break;
      }
  }
}

template <typename T>
void get_continuous(const T* xarr, int xdim, int* iloc, int sflag) {
  const index_t n = nonneg(xdim);
  auto X = cvec(xarr, n);
  auto L = vec(iloc, n);
  // Only sflag -1 sorts in descending order; any other value sorts ascending.
  const bool descending = sflag == -1;

  // Does position p (value v) come before position q (value w)?  Numbers
  // before NaN; then by value; equal values (and NaNs) by position.
  auto before = [&](index_t p, index_t q) {
    const T& v = X(p);
    const T& w = X(q);
    const bool vn = is_nan(v), wn = is_nan(w);
    if (vn != wn) return wn;
    if (!vn) {
      if (descending ? v > w : v < w) return true;
      if (v != w) return false;
    }
    return p < q;
  };

  // Selection over the positions not yet taken, kept in L(k:n).
  for (index_t i = 1; i <= n; ++i) L(i) = static_cast<int>(i);
  for (index_t k = 1; k <= n; ++k) {
    index_t best = k;
    for (index_t j = k + 1; j <= n; ++j)
      if (before(L(j), L(best))) best = j;
    std::swap(L(k), L(best));
  }
}

template <typename T>
void get_pairs(int* ainb, const T* a, const T* b, int n) {
  const index_t nn = nonneg(n);
  auto R = vec(ainb, nn);
  auto A = cvec(a, nn);
  auto B = cvec(b, nn);
  for (index_t i = 1; i <= nn; ++i) {
    // Each entry holds the first matching index in b, or -1 if there is none: a (4, 5) and b (5,
    // 5) give (-1, 1).
    R(i) = -1;
    for (index_t j = 1; j <= nn; ++j)
      if (B(j) == A(i)) {
        R(i) = static_cast<int>(j);
        break;
      }
  }
}

template <typename T>
int find_subarray(const T* subarray, const T* array, int sdim, int ndim, const int* notfound) {
  const int missing = notfound ? *notfound : -1;
  const index_t ns = sdim;
  // sdim and ndim are not clamped, so the start-position count nd - ns + 1 decides the outcome;
  // for example, sdim 3 in ndim 2 returns missing.
  const index_t nd = ndim;
  // No start position at all (this also holds for an empty sub-array in a
  // negative extent); otherwise an empty sub-array is found at once.
  if (nd - ns + 1 < 1) return missing;
  if (ns <= 0) return 1;
  auto S = cvec(subarray, ns);
  auto A = cvec(array, nd);
  // The first match wins: sub (2, 3) in array (1, 2, 3, 2, 3) returns 2.
  for (index_t p = 1; p <= nd - ns + 1; ++p) {
    bool match = true;
    for (index_t i = 1; i <= ns && match; ++i) match = A(p + i - 1) == S(i);
    if (match) return static_cast<int>(p);
  }
  return missing;
}

template <typename T>
int find_location(const T& element, const T* array, int ndim, const int* notfound) {
  const index_t nd = nonneg(ndim);
  auto A = cvec(array, nd);
  // Returns the first matching index; a NaN element never matches.
  for (index_t i = 1; i <= nd; ++i)
    if (A(i) == element) return static_cast<int>(i);
  return notfound ? *notfound : -1;
}

template <typename T>
bool in_list(const T& scalar, const T* list, int n) {
  const index_t nn = nonneg(n);
  return contains(cvec(list, nn), nn, scalar);
}

template <typename T>
bool ex_list(const T& scalar, const T* list, int n) {
  const index_t nn = nonneg(n);
  auto L = cvec(list, nn);
  // True only when every entry equals scalar, so an empty list gives true and any NaN entry gives
  // false.
  for (index_t i = 1; i <= nn; ++i)
    if (!(L(i) == scalar)) return false;
  return true;
}

}  // namespace

void fGetMerged(double* merged, const double* x, const double* y, int nx, int ny, const double* defval) {
  // A null defval pads with kUnsetReal, just as iGetMerged pads with kUnsetInt.
  get_merged(merged, x, y, nx, ny, defval ? *defval : kUnsetReal);
}
void iGetMerged(int* merged, const int* x, const int* y, int nx, int ny, const int* defval) {
  get_merged(merged, x, y, nx, ny, defval ? *defval : kUnsetInt);
}

void fGetContinuous(const double* xarr, int xdim, int* iloc, int sflag) { get_continuous(xarr, xdim, iloc, sflag); }
void iGetContinuous(const int* xarr, int xdim, int* iloc, int sflag) { get_continuous(xarr, xdim, iloc, sflag); }

void fGetPairs(int* ainb, const double* a, const double* b, int n) { get_pairs(ainb, a, b, n); }
void iGetPairs(int* ainb, const int* a, const int* b, int n) { get_pairs(ainb, a, b, n); }

int fFindSubArray(const double* subarray, const double* array, int sdim, int ndim, const int* notfound) {
  return find_subarray(subarray, array, sdim, ndim, notfound);
}
int iFindSubArray(const int* subarray, const int* array, int sdim, int ndim, const int* notfound) {
  return find_subarray(subarray, array, sdim, ndim, notfound);
}
int cFindSubArray(const std::complex<double>* subarray, const std::complex<double>* array, int sdim, int ndim,
                  const int* notfound) {
  return find_subarray(subarray, array, sdim, ndim, notfound);
}

int fFindLocation(double element, const double* array, int ndim, const int* notfound) {
  return find_location(element, array, ndim, notfound);
}
int iFindLocation(int element, const int* array, int ndim, const int* notfound) {
  return find_location(element, array, ndim, notfound);
}
int cFindLocation(std::complex<double> element, const std::complex<double>* array, int ndim, const int* notfound) {
  return find_location(element, array, ndim, notfound);
}

// Both bounds are inclusive, and a NaN x or bound gives false.
bool fBounded(double x, double xlow, double xup) { return xlow <= x && x <= xup; }
bool iBounded(int x, int xlow, int xup) { return xlow <= x && x <= xup; }

bool fInList(double scalar, const double* list, int n) { return in_list(scalar, list, n); }
bool iInList(int scalar, const int* list, int n) { return in_list(scalar, list, n); }
bool fExList(double scalar, const double* list, int n) { return ex_list(scalar, list, n); }
bool iExList(int scalar, const int* list, int n) { return ex_list(scalar, list, n); }

void fSwap(double& a, double& b) { std::swap(a, b); }
void iSwap(int& a, int& b) { std::swap(a, b); }
void cSwap(std::complex<double>& a, std::complex<double>& b) { std::swap(a, b); }

void fINC(double& f, const double* step) { f += step ? *step : 1.0; }
void iINC(int& i, const int* step) {
  // Two's-complement wrap-around instead of signed overflow.
  const auto s = static_cast<std::uint32_t>(step ? *step : 1);
  // Example: i at the largest int with step 1 becomes the smallest int.
  i = static_cast<int>(static_cast<std::uint32_t>(i) + s);
}

bool lNAND(bool a, bool b) { return !(a && b); }
bool lXOR(bool a, bool b) { return a != b; }
bool lNOR(bool a, bool b) { return !(a || b); }

}  // namespace taviro::utility
