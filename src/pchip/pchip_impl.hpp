// The cubic Hermite algorithms, written once for any real type.  pchip.cpp
// instantiates them for double (the d-prefixed routines) and float.
//
// Each routine reports under its own name: the double routines under the
// upper-case d-name ("DPCHIM"), the float routines under the same name
// without the leading D ("PCHIM"); routine names inside messages follow the
// same rule.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/array.hpp"
#include "pchip/xerror.hpp"

namespace taviro::pchip::detail {

// Selects the machine-constant routine by precision. mach(4) is the relative spacing that pchsw
// and chfcm scale their tolerances by.
template <typename T>
struct Real;
template <>
struct Real<double> {
  static double mach(int i) { return d1mach(i); }
};
template <>
struct Real<float> {
  static float mach(int i) { return r1mach(i); }
};

// The routine name for precision T, from its double-precision name.
template <typename T>
constexpr std::string_view name(std::string_view dname) {
  // Example: name<float>("DCHFEV") is "CHFEV", while the double instantiation returns the name
  // unchanged.
  return std::is_same_v<T, double> ? dname : dname.substr(1);
}

template <typename T>
void report(std::string_view dname, std::string_view messg, int nerr, int level = 1) {
  xermsg("SLATEC", name<T>(dname), messg, nerr, level);
}

// A message that names another routine: `text` followed by that routine's
// name for precision T and an optional tail.
template <typename T>
void report_about(std::string_view dname, std::string_view text, std::string_view other, std::string_view tail,
                  int nerr, int level = 1) {
  // Example for float: "ERROR RETURN FROM " followed by "PCHDF" and an empty tail.
  std::string m(text);
  m.append(name<T>(other));
  m.append(tail);
  xermsg("SLATEC", name<T>(dname), m, nerr, level);
}

// First row of an (incfd, n) array: entry i at 1 + (i - 1) * incfd.
template <typename T>
View<T, 2> rows(T* p, int incfd, int n) {
  return View<T, 2>(p, incfd, n);
}

template <typename T>
T sign_of(T a, T b) {  // |a| with the sign of b
  // A zero b counts as positive, so sign_of(-2, 0) is 2.
  return b >= T(0) ? std::fabs(a) : -std::fabs(a);
}

// --------------------------------------------------------------- sign test

template <typename T>
T pchst(T arg1, T arg2) {
  // Signs are compared rather than multiplied, so tiny or huge arguments cannot underflow or
  // overflow the test.
  if (arg1 == T(0) || arg2 == T(0)) return T(0);
  return ((arg1 > T(0)) == (arg2 > T(0))) ? T(1) : T(-1);
}

// --------------------------------------------------------- argument checks

// The checks that every routine working on (x, f, d) runs: n >= 2,
// incfd >= 1 and, unless skipped, x strictly increasing.  Reports -1, -2 or
// -3 and returns false on failure.
template <typename T>
bool check_data(std::string_view dname, int n, const T* x, int incfd, bool check_order, int& ierr) {
  // The checks run in this order, and the first failure decides ierr.
  if (n < 2) {
    ierr = -1;
    report<T>(dname, "NUMBER OF DATA POINTS LESS THAN TWO", ierr);
    return false;
  }
  if (incfd < 1) {
    ierr = -2;
    report<T>(dname, "INCREMENT LESS THAN ONE", ierr);
    return false;
  }
  if (check_order) {
    auto X = cvec(x, n);
    for (int i = 2; i <= n; ++i) {
      if (!(X(i) > X(i - 1))) {  // also a NaN abscissa
        ierr = -3;
        report<T>(dname, "X-ARRAY NOT STRICTLY INCREASING", ierr);
        return false;
      }
    }
  }
  return true;
}

// -------------------------------------------------- monotone interior slope

// Brodlie's form of the Fritsch-Butland weighted harmonic mean of the
// neighbouring secants del1, del2 (same sign) over intervals h1, h2.
template <typename T>
T harmonic_slope(T h1, T h2, T del1, T del2) {
  // The weights w1 and w2 sum to 1, and dividing by dmax keeps the ratios within [-1, 1]. Example,
  // h1 = h2 = 1, del1 = 1, del2 = 3: the weights are 0.5 each, the ratios 1/3 and 1, and the
  // result is 1 / (2/3) = 1.5, the harmonic mean.
  const T hsum = h1 + h2;
  const T hsumt3 = hsum + hsum + hsum;
  const T w1 = (hsum + h1) / hsumt3;
  const T w2 = (hsum + h2) / hsumt3;
  const T dmax = std::fmax(std::fabs(del1), std::fabs(del2));
  const T dmin = std::fmin(std::fabs(del1), std::fabs(del2));
  const T drat1 = del1 / dmax;
  const T drat2 = del2 / dmax;
  return dmin / (w1 * drat1 + w2 * drat2);
}

// Shape-limited three-point end derivative: w1 * del1 + w2 * del2 for the
// end interval's secant `dnear` and its neighbour `dfar`.
template <typename T>
T end_slope(T w1, T del1, T w2, T del2, T dnear, T dfar) {
  // A result of the wrong sign or zero becomes 0. Where the data turn, it is capped at 3|dnear|.
  // Example, equal steps with del1 = 1, del2 = -1: d = 1.5 + 0.5 = 2, which is under 3 and kept.
  T d = w1 * del1 + w2 * del2;
  if (pchst(d, dnear) <= T(0)) {
    d = T(0);
  } else if (pchst(dnear, dfar) < T(0)) {
    const T dmax = T(3) * dnear;
    if (std::fabs(d) > std::fabs(dmax)) d = dmax;
  }
  return d;
}

// ------------------------------------------------------------------ pchim

template <typename T>
void pchim(int n, const T* x, const T* f, T* d, int incfd, int& ierr) {
  if (!check_data<T>("DPCHIM", n, x, incfd, true, ierr)) return;
  auto X = cvec(x, n);
  auto F = rows(f, incfd, n);
  auto D = rows(d, incfd, n);

  ierr = 0;
  T h1 = X(2) - X(1);
  // check_data has already ensured h1 > 0, so the division is defined.
  T del1 = (F(1, 2) - F(1, 1)) / h1;
  T dsave = del1;
  // With two points the interpolant is the line through them.
  if (n == 2) {
    D(1, 1) = del1;
    D(1, n) = del1;
    return;
  }
  T h2 = X(3) - X(2);
  T del2 = (F(1, 3) - F(1, 2)) / h2;

  T hsum = h1 + h2;
  // The end weights (h1 + hsum) / hsum and -h1 / hsum sum to 1.
  D(1, 1) = end_slope((h1 + hsum) / hsum, del1, -h1 / hsum, del2, del1, del2);

  for (int i = 2; i <= n - 1; ++i) {
    if (i > 2) {
      h1 = h2;
      h2 = X(i + 1) - X(i);
      hsum = h1 + h2;
      del1 = del2;
      del2 = (F(1, i + 1) - F(1, i)) / h2;
    }
    // Where the secants differ in sign or one is zero, the derivative stays 0, which keeps the
    // extremum or flat part monotone.
    D(1, i) = T(0);
    const T s = pchst(del1, del2);
    if (s > T(0)) {
      D(1, i) = harmonic_slope(h1, h2, del1, del2);
    } else if (s < T(0)) {
      ierr += 1;
      dsave = del2;
    } else if (del2 != T(0)) {
      if (pchst(dsave, del2) < T(0)) ierr += 1;
      dsave = del2;
    }
  }

  // The right end mirrors the left, with del2 as the near secant and del1 as the far one.
  D(1, n) = end_slope(-h2 / hsum, del1, (h2 + hsum) / hsum, del2, del2, del1);
}

// ------------------------------------------------------------------ pchdf

template <typename T>
T pchdf(int k, const T* x, T* s, int& ierr) {
  if (k < 3) {
    ierr = -1;
    report<T>("DPCHDF", "K LESS THAN THREE", ierr);
    return T(0);
  }
  ierr = 0;
  auto X = cvec(x, k);
  auto S = vec(s, k);
  for (int j = 2; j <= k - 1; ++j)
    for (int i = 1; i <= k - j; ++i) S(i) = (S(i + 1) - S(i)) / (X(i + j) - X(i));
  T value = S(1);
  // Evaluates the derivative of the Newton form at x(k). Example, x = 0, 1, 2 with slopes 1 and 3
  // (f = x^2): S(1) becomes 1, and the value is 3 + 1 * (2 - 1) = 4 = f'(2).
  for (int i = 2; i <= k - 1; ++i) value = S(i) + value * (X(k) - X(i));
  return value;
}

// ------------------------------------------------------------------ pchsp

template <typename T>
void pchsp(const int* ic, const T* vc, int n, const T* x, const T* f, T* d, int incfd, T* wk, int nwk,
           int& ierr) {
  if (!check_data<T>("DPCHSP", n, x, incfd, true, ierr)) return;
  int ibeg = ic[0];
  int iend = ic[1];
  ierr = 0;
  // The error codes accumulate: -4 when the first code is bad, -5 when the second is, -6 when both
  // are.
  if (ibeg < 0 || ibeg > 4) ierr -= 1;
  if (iend < 0 || iend > 4) ierr -= 2;
  if (ierr < 0) {
    ierr -= 3;
    report<T>("DPCHSP", "IC OUT OF RANGE", ierr);
    return;
  }
  if (nwk < 2 * n) {
    ierr = -7;
    report<T>("DPCHSP", "WORK ARRAY TOO SMALL", ierr);
    return;
  }
  auto X = cvec(x, n);
  auto F = rows(f, incfd, n);
  auto D = rows(d, incfd, n);
  // Row 1 holds interval lengths and row 2 secants in columns 2..n. Column 1 and both rows are
  // later reused for the tridiagonal coefficients.
  auto WK = View<T, 2>(wk, 2, n);
  auto singular = [&]() {
    ierr = -8;
    report<T>("DPCHSP", "SINGULAR LINEAR SYSTEM", ierr);
  };

  // Interval lengths and secants.
  for (int j = 2; j <= n; ++j) {
    WK(1, j) = X(j) - X(j - 1);
    WK(2, j) = (F(1, j) - F(1, j - 1)) / WK(1, j);
  }
  // A polynomial end condition needs ibeg points; with too few points it falls back to not-a-knot.
  if (ibeg > n) ibeg = 0;
  if (iend > n) iend = 0;

  // End slopes that are given or come from the polynomial through the
  // first or last ibeg / iend points.
  if (ibeg == 1 || ibeg == 2) {
    D(1, 1) = vc[0];
  } else if (ibeg > 2) {
    // x is loaded from x(ibeg) down to x(1), so the polynomial's derivative is taken at x(1), the
    // last entry. stemp(j) is the secant between the adjacent xtemp entries.
    T xtemp[4], stemp[3];
    for (int j = 1; j <= ibeg; ++j) {
      const int index = ibeg - j + 1;
      xtemp[j - 1] = X(index);
      if (j < ibeg) stemp[j - 1] = WK(2, index);
    }
    int ierf = 0;
    D(1, 1) = pchdf(ibeg, xtemp, stemp, ierf);
    if (ierf != 0) {
      ierr = -9;
      report_about<T>("DPCHSP", "ERROR RETURN FROM ", "DPCHDF", "", ierr);
      return;
    }
    // From here on, the first equation treats D(1,1) as a given derivative.
    ibeg = 1;
  }
  if (iend == 1 || iend == 2) {
    D(1, n) = vc[1];
  } else if (iend > 2) {
    T xtemp[4], stemp[3];
    for (int j = 1; j <= iend; ++j) {
      // Loads x(n-iend+1)..x(n) so that the derivative is taken at x(n).
      const int index = n - iend + j;
      xtemp[j - 1] = X(index);
      if (j < iend) stemp[j - 1] = WK(2, index + 1);
    }
    int ierf = 0;
    D(1, n) = pchdf(iend, xtemp, stemp, ierf);
    if (ierf != 0) {
      ierr = -9;
      report_about<T>("DPCHSP", "ERROR RETURN FROM ", "DPCHDF", "", ierr);
      return;
    }
    iend = 1;
  }

  // First equation: wk(2,1) s(1) + wk(1,1) s(2) = d(1).
  if (ibeg == 0) {
    // With two points and not-a-knot, the equation is s(1) + s(2) = 2 * secant.
    if (n == 2) {
      WK(2, 1) = T(1);
      WK(1, 1) = T(1);
      D(1, 1) = T(2) * WK(2, 2);
    } else {
      WK(2, 1) = WK(1, 3);
      WK(1, 1) = WK(1, 2) + WK(1, 3);
      D(1, 1) = ((WK(1, 2) + T(2) * WK(1, 1)) * WK(2, 2) * WK(1, 3) + WK(1, 2) * WK(1, 2) * WK(2, 3)) / WK(1, 1);
    }
  } else if (ibeg == 1) {
    WK(2, 1) = T(1);
    WK(1, 1) = T(0);
  } else {
    // The second-derivative condition gives 2 s(1) + s(2) = 3 * secant - (h / 2) * f''.
    WK(2, 1) = T(2);
    WK(1, 1) = T(1);
    D(1, 1) = T(3) * WK(2, 2) - T(0.5) * WK(1, 2) * D(1, 1);
  }

  // Forward elimination over the interior equations.
  for (int j = 2; j <= n - 1; ++j) {
    // Each pivot is tested for zero before it is used to divide.
    if (WK(2, j - 1) == T(0)) return singular();
    const T g = -WK(1, j + 1) / WK(2, j - 1);
    D(1, j) = g * D(1, j - 1) + T(3) * (WK(1, j) * WK(2, j + 1) + WK(1, j + 1) * WK(2, j));
    WK(2, j) = g * WK(1, j - 1) + T(2) * (WK(1, j) + WK(1, j + 1));
  }

  // Last equation.
  bool complete = true;
  T g = T(0);
  // With iend 1, D(1,n) already holds the given slope, and back substitution starts from it.
  if (iend == 1) {
    complete = false;
  } else if (iend == 0) {
    // Two points with not-a-knot at both ends give a line. D(1,2) is the secant, and back
    // substitution yields D(1,1) = (2δ - δ) / 1 = δ.
    if (n == 2 && ibeg == 0) {
      D(1, 2) = WK(2, 2);
      complete = false;
    } else if (n == 2 || (n == 3 && ibeg == 0)) {
      D(1, n) = T(2) * WK(2, n);
      WK(2, n) = T(1);
      if (WK(2, n - 1) == T(0)) return singular();
      g = -T(1) / WK(2, n - 1);
    } else {
      // The general not-a-knot condition at x(n) uses the last two intervals and the secant over
      // x(n-2)..x(n-1).
      g = WK(1, n - 1) + WK(1, n);
      D(1, n) = ((WK(1, n) + T(2) * g) * WK(2, n) * WK(1, n - 1) +
                 WK(1, n) * WK(1, n) * (F(1, n - 1) - F(1, n - 2)) / WK(1, n - 1)) /
                g;
      if (WK(2, n - 1) == T(0)) return singular();
      g = -g / WK(2, n - 1);
      WK(2, n) = WK(1, n - 1);
    }
  } else {
    D(1, n) = T(3) * WK(2, n) + T(0.5) * WK(1, n) * D(1, n);
    WK(2, n) = T(2);
    if (WK(2, n - 1) == T(0)) return singular();
    g = -T(1) / WK(2, n - 1);
  }
  // Eliminates the last row against row n-1 and solves it for s(n).
  if (complete) {
    WK(2, n) = g * WK(1, n - 1) + WK(2, n);
    if (WK(2, n) == T(0)) return singular();
    D(1, n) = (g * D(1, n - 1) + D(1, n)) / WK(2, n);
  }

  // Back substitution.
  for (int j = n - 1; j >= 1; --j) {
    if (WK(2, j) == T(0)) return singular();
    D(1, j) = (D(1, j) - WK(1, j) * D(1, j + 1)) / WK(2, j);
  }
}

// ------------------------------------------------------------------ pchez

template <typename T>
void pchez(int n, const T* x, const T* f, T* d, bool spline, T* wk, int lwk, int& ierr) {
  // Uses not-a-knot at both ends with zero end values and incfd 1.
  if (spline) {
    const int ic[2] = {0, 0};
    const T vc[2] = {T(0), T(0)};
    pchsp(ic, vc, n, x, f, d, 1, wk, lwk, ierr);
  } else {
    pchim(n, x, f, d, 1, ierr);
  }
}

// ------------------------------------------------------- single-cubic kernels

// Coefficients of the cubic f1 + t (d1 + t (c2 + t c3)), t = x - x1.
template <typename T>
struct Cubic {
  T c2, c3;
  // Example, h = 1, f1 = 0, f2 = 1, d1 = d2 = 0: delta = 1, del1 = del2 = -1, so c2 = 3 and c3 =
  // -2, giving 3t^2 - 2t^3.
  Cubic(T h, T f1, T f2, T d1, T d2) {
    const T delta = (f2 - f1) / h;
    const T del1 = (d1 - delta) / h;
    const T del2 = (d2 - delta) / h;
    c2 = -(del1 + del1 + del2);
    c3 = (del1 + del2) / h;
  }
};

// Argument checks shared by the single-interval evaluators; on success the
// extrapolation counters are cleared.
template <typename T>
bool chf_checked(const char* name, T h, int ne, int* next, int& ierr) {
  if (ne < 1) {
    ierr = -1;
    report<T>(name, "NUMBER OF EVALUATION POINTS LESS THAN ONE", ierr);
    return false;
  }
  // A zero-length interval would make Cubic divide by zero.
  if (h == T(0)) {
    ierr = -2;
    report<T>(name, "INTERVAL ENDPOINTS EQUAL", ierr);
    return false;
  }
  ierr = 0;
  next[0] = 0;
  next[1] = 0;
  return true;
}

template <typename T>
void chfev(T x1, T x2, T f1, T f2, T d1, T d2, int ne, const T* xe, T* fe, int* next, int& ierr) {
  const T h = x2 - x1;
  if (!chf_checked<T>("DCHFEV", h, ne, next, ierr)) return;
  // Taking min and max of 0 and h counts points outside correctly even when x2 < x1.
  const T xmi = std::fmin(T(0), h);
  const T xma = std::fmax(T(0), h);
  const Cubic<T> c(h, f1, f2, d1, d2);
  for (int i = 0; i < ne; ++i) {
    const T t = xe[i] - x1;
    fe[i] = f1 + t * (d1 + t * (c.c2 + t * c.c3));
    if (t < xmi) next[0] += 1;
    if (t > xma) next[1] += 1;
  }
}

template <typename T>
void chfdv(T x1, T x2, T f1, T f2, T d1, T d2, int ne, const T* xe, T* fe, T* de, int* next, int& ierr) {
  const T h = x2 - x1;
  if (!chf_checked<T>("DCHFDV", h, ne, next, ierr)) return;
  const T xmi = std::fmin(T(0), h);
  const T xma = std::fmax(T(0), h);
  const Cubic<T> c(h, f1, f2, d1, d2);
  // The derivative is d1 + 2 c2 t + 3 c3 t^2.
  const T c2t2 = c.c2 + c.c2;
  const T c3t3 = c.c3 + c.c3 + c.c3;
  for (int i = 0; i < ne; ++i) {
    const T t = xe[i] - x1;
    fe[i] = f1 + t * (d1 + t * (c.c2 + t * c.c3));
    de[i] = d1 + t * (c2t2 + t * c3t3);
    if (t < xmi) next[0] += 1;
    if (t > xma) next[1] += 1;
  }
}

// ------------------------------------------------------- pchfe and pchfd

// Walks the intervals for the points xe(1..ne), evaluating the points of
// each interval with one call of the single-cubic kernel; with de given the
// derivatives are filled too.  Sorted points take one pass; unsorted points
// back up to the right interval.
template <typename T>
void pch_evaluate(std::string_view dname, std::string_view kernel, int n, const T* x, const T* f, const T* d,
                  int incfd, bool& skip, int ne, const T* xe, T* fe, T* de, int& ierr) {
  // The counts are checked on every call (they bound every array access);
  // only the order check of x can be skipped.
  if (!check_data<T>(dname, n, x, incfd, !skip, ierr)) return;
  skip = true;
  if (ne < 1) {
    ierr = -4;
    report<T>(dname, "NUMBER OF EVALUATION POINTS LESS THAN ONE", ierr);
    return;
  }
  auto X = cvec(x, n);
  auto F = rows(f, incfd, n);
  auto D = rows(d, incfd, n);
  auto XE = cvec(xe, ne);
  auto fatal = [&]() {
    ierr = -5;
    report_about<T>(dname, "ERROR RETURN FROM ", kernel, " -- FATAL", ierr, 2);
  };

  ierr = 0;
  // jfirst is the first point not yet evaluated for good, and ir is the right breakpoint of the
  // current interval.
  int jfirst = 1;
  int ir = 2;
  while (jfirst <= ne) {
    // Points jfirst..j-1 lie left of x(ir); the last interval takes the rest.
    int j = jfirst;
    while (j <= ne && !(XE(j) >= X(ir))) ++j;
    // The last interval also takes every remaining point, including those right of x(n).
    if (ir == n) j = ne + 1;

    const int nj = j - jfirst;
    if (nj > 0) {
      int next[2] = {0, 0};
      int ierc = 0;
      if (de)
        chfdv(X(ir - 1), X(ir), F(1, ir - 1), F(1, ir), D(1, ir - 1), D(1, ir), nj, xe + (jfirst - 1),
              fe + (jfirst - 1), de + (jfirst - 1), next, ierc);
      else
        chfev(X(ir - 1), X(ir), F(1, ir - 1), F(1, ir), D(1, ir - 1), D(1, ir), nj, xe + (jfirst - 1),
              fe + (jfirst - 1), next, ierc);
      // A kernel error is possible here, for instance with equal breakpoints in data whose order
      // check was skipped.
      if (ierc < 0) return fatal();

      // Points right of an interval other than the last cannot occur.
      if (next[1] != 0 && ir < n) return fatal();
      if (next[0] != 0 && ir > 2) {
        // Points that are not in order with x: back up to the interval of
        // the first point left of x(ir-1).  Only the points before it are
        // final here; the others are evaluated (and counted) again later, so
        // of this call's points right of x(n) only the final ones count.
        int i = jfirst;
        while (i <= j - 1 && !(XE(i) < X(ir - 1))) ++i;
        if (i > j - 1) return fatal();
        if (next[1] != 0) {
          const T h = X(ir) - X(ir - 1);
          for (int m = jfirst; m < i; ++m)
            if (XE(m) - X(ir - 1) > h) ierr += 1;
        }
        j = i;
        // Finds the smallest i with XE(j) < x(i). The ++ir below then makes [x(i-1), x(i)] the
        // next interval. Example, x = 1..5 and XE(j) = 1.5: i is 2, ir becomes 1 then 2.
        i = 1;
        while (i <= ir - 1 && !(XE(j) < X(i))) ++i;
        ir = i - 1 > 1 ? i - 1 : 1;
      } else {
        ierr += next[1];                // right of x(n): extrapolated
        if (ir <= 2) ierr += next[0];   // left of x(1): extrapolated
      }
      jfirst = j;
    }
    ++ir;
    if (ir > n) break;
  }
}

template <typename T>
void pchfe(int n, const T* x, const T* f, const T* d, int incfd, bool& skip, int ne, const T* xe, T* fe,
           int& ierr) {
  // A null de makes pch_evaluate call chfev and write values only.
  pch_evaluate<T>("DPCHFE", "DCHFEV", n, x, f, d, incfd, skip, ne, xe, fe, static_cast<T*>(nullptr), ierr);
}

template <typename T>
void pchfd(int n, const T* x, const T* f, const T* d, int incfd, bool& skip, int ne, const T* xe, T* fe, T* de,
           int& ierr) {
  pch_evaluate<T>("DPCHFD", "DCHFDV", n, x, f, d, incfd, skip, ne, xe, fe, de, ierr);
}

template <typename T>
void pchev(int n, const T* x, const T* f, const T* d, int nval, const T* xval, T* fval, T* dval, int& ierr) {
  // Forces the order check off, so the caller's x is used as given.
  bool skip = true;
  pchfd(n, x, f, d, 1, skip, nval, xval, fval, dval, ierr);
}

// ------------------------------------------------------------ integration

template <typename T>
T chfie(T x1, T x2, T f1, T f2, T d1, T d2, T a, T b) {
  if (x1 == x2) return T(0);
  const T h = x2 - x1;
  // ta1 and ta2 are the normalized distances of a from each end, and they sum to 1. The phi and
  // psi terms are antiderivatives of the Hermite basis.
  const T ta1 = (a - x1) / h;
  const T ta2 = (x2 - a) / h;
  const T tb1 = (b - x1) / h;
  const T tb2 = (x2 - b) / h;

  const T ua1 = ta1 * ta1 * ta1;
  const T phia1 = ua1 * (T(2) - ta1);
  const T psia1 = ua1 * (T(3) * ta1 - T(4));
  const T ua2 = ta2 * ta2 * ta2;
  const T phia2 = ua2 * (T(2) - ta2);
  const T psia2 = -ua2 * (T(3) * ta2 - T(4));

  const T ub1 = tb1 * tb1 * tb1;
  const T phib1 = ub1 * (T(2) - tb1);
  const T psib1 = ub1 * (T(3) * tb1 - T(4));
  const T ub2 = tb2 * tb2 * tb2;
  const T phib2 = ub2 * (T(2) - tb2);
  const T psib2 = -ub2 * (T(3) * tb2 - T(4));

  const T fterm = f1 * (phia2 - phib2) + f2 * (phib1 - phia1);
  const T dterm = (d1 * (psia2 - psib2) + d2 * (psib1 - psia1)) * (h / T(6));
  // Over the whole interval (a = x1, b = x2), the result reduces to h/2 * (f1 + f2 + (d1 - d2)
  // h/6), the per-interval formula of pchid.
  return (T(0.5) * h) * (fterm + dterm);
}

template <typename T>
T pchid(int n, const T* x, const T* f, const T* d, int incfd, bool& skip, int ia, int ib, int& ierr) {
  if (!check_data<T>("DPCHID", n, x, incfd, !skip, ierr)) return T(0);
  skip = true;
  if (ia < 1 || ia > n || ib < 1 || ib > n) {
    ierr = -4;
    report<T>("DPCHID", "IA OR IB OUT OF RANGE", ierr);
    return T(0);
  }
  ierr = 0;
  if (ia == ib) return T(0);
  auto X = cvec(x, n);
  auto F = rows(f, incfd, n);
  auto D = rows(d, incfd, n);
  const int low = ia < ib ? ia : ib;
  // Intervals low..iup are summed, and the sign is restored afterwards.
  const int iup = (ia > ib ? ia : ib) - 1;
  T sum = T(0);
  for (int i = low; i <= iup; ++i) {
    const T h = X(i + 1) - X(i);
    // Each term is h * (f_i + f_{i+1} + (d_i - d_{i+1}) h/6). The common factor 1/2 is applied
    // once after the loop.
    sum += h * ((F(1, i) + F(1, i + 1)) + (D(1, i) - D(1, i + 1)) * (h / T(6)));
  }
  T value = T(0.5) * sum;
  if (ia > ib) value = -value;
  return value;
}

template <typename T>
T pchia(int n, const T* x, const T* f, const T* d, int incfd, bool& skip, T a, T b, int& ierr) {
  T value = T(0);
  if (!check_data<T>("DPCHIA", n, x, incfd, !skip, ierr)) return value;
  skip = true;
  ierr = 0;
  auto X = cvec(x, n);
  auto F = rows(f, incfd, n);
  auto D = rows(d, incfd, n);
  // These flags do not stop the integration; limits outside the data use the extended end cubics.
  if (a < X(1) || a > X(n)) ierr += 1;
  if (b < X(1) || b > X(n)) ierr += 2;
  if (a == b) return value;

  const T xa = std::fmin(a, b);
  const T xb = std::fmax(a, b);
  auto piece = [&](int il, int ir, T lo, T hi) {
    return chfie(X(il), X(ir), F(1, il), F(1, ir), D(1, il), D(1, ir), lo, hi);
  };
  // Here a and b are passed in their own order, so chfie already gives the sign.
  if (xb <= X(2)) return piece(1, 2, a, b);           // first cubic
  if (xa >= X(n - 1)) return piece(n - 1, n, a, b);   // last cubic

  // x(ia-1) < xa <= x(ia) and x(ib) <= xb < x(ib+1).
  int ia = 1;
  // Example, x = 0..4 with xa = 1.5 and xb = 2.5: ia = 3 and ib = 3. No whole interval is summed;
  // the pieces [1.5, 2] and [2, 2.5] are added.
  for (int i = 1; i <= n - 1; ++i)
    if (xa > X(i)) ia = i + 1;
  int ib = n;
  for (int i = n; i >= ia; --i)
    if (xb < X(i)) ib = i - 1;

  // Example: with xa = 1.2 and xb = 1.8 on x = 0..4, ia = 3 and ib = 2.
  if (ib < ia) {  // both limits in one interval (ib = ia - 1 for increasing x)
    // Data that is trusted without the order check may break that; the
    // interval stays inside the breakpoints whatever x holds.
    const int il = std::min(std::max(ib, 1), n - 1);
    return piece(il, il + 1, a, b);
  }

  if (ib > ia) {
    int ierd = 0;
    // skip is already true, so pchid repeats only the count checks.
    value = pchid(n, x, f, d, incfd, skip, ia, ib, ierd);
    if (ierd < 0) {
      ierr = -4;
      report_about<T>("DPCHIA", "TROUBLE IN ", "DPCHID", "", ierr);
      return T(0);
    }
  }
  if (xa < X(ia)) {
    const int il = ia - 1 > 1 ? ia - 1 : 1;
    value += piece(il, il + 1, xa, X(ia));
  }
  if (xb > X(ib)) {
    const int ir = ib + 1 < n ? ib + 1 : n;
    value += piece(ir - 1, ir, X(ib), xb);
  }
  // The pieces were summed from xa up to xb, so reversed limits negate the total.
  if (a > b) value = -value;
  return value;
}

template <typename T>
T pchqa(int n, const T* x, const T* f, const T* d, T a, T b, int& ierr) {
  bool skip = true;
  return pchia(n, x, f, d, 1, skip, a, b, ierr);
}

// ----------------------------------------------- derivative setup with ends

template <typename T>
T weighted_average(T sa, T sb, T ha, T hb) {  // wave of the switch treatment
  // Each slope is weighted by the length of the other interval. Example, ha = 1, hb = 3, sa = 2,
  // sb = -2: 0.75 * 2 + 0.25 * (-2) = 1.
  return (hb / (ha + hb)) * sa + (ha / (ha + hb)) * sb;
}

template <typename T>
void pchci(int n, const T* h, const T* slope, T* d, int incfd) {
  // Uses the same formulas as pchim, taken from precomputed h and slope, with no argument checks
  // and no turn counting.
  auto D = rows(d, incfd, n);
  if (n < 2) return;
  auto H = cvec(h, n - 1);
  auto S = cvec(slope, n - 1);
  T del1 = S(1);
  if (n == 2) {
    D(1, 1) = del1;
    D(1, n) = del1;
    return;
  }
  T del2 = S(2);
  T hsum = H(1) + H(2);
  D(1, 1) = end_slope((H(1) + hsum) / hsum, del1, -H(1) / hsum, del2, del1, del2);
  for (int i = 2; i <= n - 1; ++i) {
    if (i > 2) {
      hsum = H(i - 1) + H(i);
      del1 = del2;
      del2 = S(i);
    }
    D(1, i) = T(0);
    if (pchst(del1, del2) > T(0)) D(1, i) = harmonic_slope(H(i - 1), H(i), del1, del2);
  }
  D(1, n) = end_slope(-H(n - 1) / hsum, del1, (H(n - 1) + hsum) / hsum, del2, del2, del1);
}

template <typename T>
void pchsw(T dfmax, int iextrm, T& d1, T& d2, T h, T slope, int& ierr) {
  // small bounds the test of nu against zero; both it and third are fixed thresholds used in the
  // tests below.
  const T small = T(100) * Real<T>::mach(4);
  const T third = T(0.33333);
  auto invalid = [&]() {
    ierr = -1;
    report<T>("DPCHSW", "D1 AND/OR D2 INVALID", ierr);
  };
  ierr = 0;
  if (d1 == T(0)) {
    if (d2 == T(0)) return invalid();
    const T rho = slope / d2;
    // With rho at least third, no adjustment is made.
    if (rho >= third) return;
    const T that = (T(2) * (T(3) * rho - T(1))) / (T(3) * (T(2) * rho - T(1)));
    T phi = that * that * ((T(3) * rho - T(1)) / T(3));
    if (iextrm != 1) phi -= rho;
    const T hphi = h * std::fabs(phi);
    if (hphi * std::fabs(d2) > dfmax) d2 = sign_of(dfmax / hphi, d2);
    return;
  }
  const T rho = slope / d1;
  const T lambda = -d2 / d1;
  T cp, nu, that;
  if (d2 == T(0)) {
    if (rho >= third) return;
    cp = T(2) - T(3) * rho;
    nu = T(1) - T(2) * rho;
    that = T(1) / (T(3) * nu);
  } else {
    // lambda = -d2/d1 must be positive, which means d1 and d2 have opposite signs.
    if (lambda <= T(0)) return invalid();
    nu = T(1) - lambda - T(2) * rho;
    const T sigma = T(1) - rho;
    cp = nu + sigma;
    if (std::fabs(nu) > small) {
      // radcal is the discriminant of the quadratic for the location of the extremum; a negative
      // value leaves no real root.
      const T radcal = (nu - (T(2) * rho + T(1))) * nu + sigma * sigma;
      if (radcal < T(0)) {
        ierr = -2;
        report<T>("DPCHSW", "NEGATIVE RADICAL", ierr);
        return;
      }
      that = (cp - std::sqrt(radcal)) / (T(3) * nu);
    } else {
      that = T(1) / (T(2) * sigma);
    }
  }
  T phi = that * ((nu * that - cp) * that + T(1));
  if (iextrm != 1) phi -= rho;
  const T hphi = h * std::fabs(phi);
  // d1 is scaled so the excursion equals dfmax, and d2 keeps the ratio -lambda to it.
  if (hphi * std::fabs(d1) > dfmax) {
    d1 = sign_of(dfmax / hphi, d1);
    d2 = -lambda * d1;
  }
}

template <typename T>
void pchcs(T sw, int n, const T* h, const T* slope, T* d, int incfd, int& ierr) {
  constexpr T fudge = T(4);
  ierr = 0;
  if (n < 3) return;
  auto H = cvec(h, n - 1);
  auto S = cvec(slope, n - 1);
  auto D = rows(d, incfd, n);
  const int nless1 = n - 1;

  for (int i = 2; i <= nless1; ++i) {
    int k = 0;
    T wtave[2] = {T(0), T(0)};
    const T sdir = pchst(S(i - 1), S(i));
    // Slopes of one sign on both sides leave x(i) unchanged.
    if (sdir > T(0)) continue;
    if (sdir < T(0)) {
      // The data change direction at x(i); an up-down-up pattern is left
      // alone.
      if (i > 2 && pchst(S(i - 2), S(i)) > T(0)) continue;
      if (i < nless1 && pchst(S(i + 1), S(i - 1)) > T(0)) continue;
      const T dext = weighted_average(S(i - 1), S(i), H(i - 1), H(i));
      // When dext opposes S(i-1), the extremum is placed in interval i-1; otherwise it goes in
      // interval i.
      const T sext = pchst(dext, S(i - 1));
      if (sext < T(0)) {
        k = i - 1;  // extremum in interval i-1
        wtave[1] = dext;
        if (k > 1) wtave[0] = weighted_average(S(k - 1), S(k), H(k - 1), H(k));
      } else if (sext == T(0)) {
        continue;
      } else {
        k = i;  // extremum in interval i
        wtave[0] = dext;
        if (k < nless1) wtave[1] = weighted_average(S(k), S(k + 1), H(k), H(k + 1));
      }
    } else {
      // A zero slope beside x(i): a flat-topped extremum on interval i when
      // the slopes around it differ in sign.
      if (i == nless1) continue;
      if (pchst(S(i - 1), S(i + 1)) >= T(0)) continue;
      k = i;
      wtave[0] = weighted_average(S(k - 1), S(k), H(k - 1), H(k));
      wtave[1] = weighted_average(S(k), S(k + 1), H(k), H(k + 1));
    }

    // Adjust the derivatives at the ends of interval k.
    T slmax = std::fabs(S(k));
    if (k > 1) slmax = std::fmax(slmax, std::fabs(S(k - 1)));
    if (k < nless1) slmax = std::fmax(slmax, std::fabs(S(k + 1)));
    T del[3] = {T(0), T(0), T(0)};
    if (k > 1) del[0] = S(k - 1) / slmax;
    del[1] = S(k) / slmax;
    if (k < nless1) del[2] = S(k + 1) / slmax;

    if (k > 1 && k < nless1) {
      T fact = fudge * std::fabs(del[2] * (del[0] - del[1]) * (wtave[1] / slmax));
      // D is moved toward the weighted average by a factor capped at 1, so it never passes wtave.
      D(1, k) += std::fmin(fact, T(1)) * (wtave[0] - D(1, k));
      fact = fudge * std::fabs(del[0] * (del[2] - del[1]) * (wtave[0] / slmax));
      D(1, k + 1) += std::fmin(fact, T(1)) * (wtave[1] - D(1, k + 1));
    } else {
      const T fact = fudge * std::fabs(del[1]);
      // wtave[i - k] selects the end of interval k that lies at x(i): index 0 when k == i, index 1
      // when k == i - 1.
      D(1, i) = std::fmin(fact, T(1)) * wtave[i - k];
    }

    // Limit the excursion beyond the data.
    if (sw <= T(0)) continue;
    T dfloc = H(k) * std::fabs(S(k));
    if (k > 1) dfloc = std::fmax(dfloc, H(k - 1) * std::fabs(S(k - 1)));
    if (k < nless1) dfloc = std::fmax(dfloc, H(k + 1) * std::fabs(S(k + 1)));
    const T dfmx = sw * dfloc;
    // indx is 1 when the extremum's interval starts at x(i), and 2 when it ends there.
    const int indx = i - k + 1;
    T d1 = D(1, k), d2 = D(1, k + 1);
    pchsw(dfmx, indx, d1, d2, H(k), S(k), ierr);
    D(1, k) = d1;
    D(1, k + 1) = d2;
    if (ierr != 0) return;
  }
}

// Monotonicity adjustment of an end derivative for a negative end code;
// returns true when dd was changed.
template <typename T>
bool limit_end(T& dd, T s) {
  // A zero end secant forces a zero derivative. Otherwise a derivative of the wrong sign becomes
  // 0, and one above 3|s| is capped at 3s.
  if (s == T(0)) {
    if (dd != T(0)) {
      dd = T(0);
      return true;
    }
    return false;
  }
  if (pchst(dd, s) < T(0)) {
    dd = T(0);
    return true;
  }
  if (std::fabs(dd) > T(3) * std::fabs(s)) {
    dd = T(3) * s;
    return true;
  }
  return false;
}

template <typename T>
void pchce(const int* ic, const T* vc, int n, const T* x, const T* h, const T* slope, T* d, int incfd, int& ierr) {
  ierr = 0;
  if (n < 2) return;
  int ibeg = ic[0];
  int iend = ic[1];
  // A condition needing more points than exist reverts to the default derivative.
  if (std::abs(ibeg) > n) ibeg = 0;
  if (std::abs(iend) > n) iend = 0;
  auto X = cvec(x, n);
  auto H = cvec(h, n - 1);
  auto S = cvec(slope, n - 1);
  auto D = rows(d, incfd, n);
  auto dpchdf_failed = [&]() {
    ierr = -1;
    report_about<T>("DPCHCE", "ERROR RETURN FROM ", "DPCHDF", "", ierr);
  };

  if (ibeg != 0) {
    const int k = std::abs(ibeg);
    if (k == 1) {
      D(1, 1) = vc[0];
    } else if (k == 2) {
      // Solves 2 d1 + d2 = 3 S(1) - (h/2) f'' for d1, so D(1,2) must already hold its value; pchic
      // runs pchci first.
      D(1, 1) = T(0.5) * ((T(3) * S(1) - D(1, 2)) - T(0.5) * vc[0] * H(1));
    } else if (k < 5) {
      T xtemp[4], stemp[3];
      for (int j = 1; j <= k; ++j) {
        const int index = k - j + 1;
        xtemp[j - 1] = X(index);
        if (j < k) stemp[j - 1] = S(index - 1);
      }
      int ierf = 0;
      D(1, 1) = pchdf(k, xtemp, stemp, ierf);
      if (ierf != 0) return dpchdf_failed();
    } else {
      // |ibeg| = 5 survives only when n >= 5, so H(2) and D(1,3) exist.
      D(1, 1) = (T(3) * (H(1) * S(2) + H(2) * S(1)) - T(2) * (H(1) + H(2)) * D(1, 2) - H(1) * D(1, 3)) / H(2);
    }
    if (ibeg < 0) {
      T dd = D(1, 1);
      if (limit_end(dd, S(1))) {
        D(1, 1) = dd;
        ierr += 1;
      }
    }
  }

  if (iend != 0) {
    const int k = std::abs(iend);
    if (k == 1) {
      D(1, n) = vc[1];
    } else if (k == 2) {
      D(1, n) = T(0.5) * ((T(3) * S(n - 1) - D(1, n - 1)) + T(0.5) * vc[1] * H(n - 1));
    } else if (k < 5) {
      T xtemp[4], stemp[3];
      for (int j = 1; j <= k; ++j) {
        const int index = n - k + j;
        xtemp[j - 1] = X(index);
        if (j < k) stemp[j - 1] = S(index);
      }
      int ierf = 0;
      D(1, n) = pchdf(k, xtemp, stemp, ierf);
      if (ierf != 0) return dpchdf_failed();
    } else {
      D(1, n) = (T(3) * (H(n - 1) * S(n - 2) + H(n - 2) * S(n - 1)) - T(2) * (H(n - 1) + H(n - 2)) * D(1, n - 1) -
                 H(n - 1) * D(1, n - 2)) /
                H(n - 2);
    }
    if (iend < 0) {
      T dd = D(1, n);
      if (limit_end(dd, S(n - 1))) {
        D(1, n) = dd;
        ierr += 2;
      }
    }
  }
}

template <typename T>
void pchic(const int* ic, const T* vc, T sw, int n, const T* x, const T* f, T* d, int incfd, T* wk, int nwk,
           int& ierr) {
  if (!check_data<T>("DPCHIC", n, x, incfd, true, ierr)) return;
  const int ibeg = ic[0];
  const int iend = ic[1];
  ierr = 0;
  if (std::abs(ibeg) > 5) ierr -= 1;
  if (std::abs(iend) > 5) ierr -= 2;
  if (ierr < 0) {
    ierr -= 3;
    report<T>("DPCHIC", "IC OUT OF RANGE", ierr);
    return;
  }
  const int nless1 = n - 1;
  // The work array holds n-1 lengths followed by n-1 slopes, and h and slope point into those
  // halves.
  if (nwk < 2 * nless1) {
    ierr = -7;
    report<T>("DPCHIC", "WORK ARRAY TOO SMALL", ierr);
    return;
  }
  auto X = cvec(x, n);
  auto F = rows(f, incfd, n);
  auto D = rows(d, incfd, n);
  auto WK = vec(wk, 2 * nless1);
  for (int i = 1; i <= nless1; ++i) {
    WK(i) = X(i + 1) - X(i);
    WK(nless1 + i) = (F(1, i + 1) - F(1, i)) / WK(i);
  }
  const T* h = wk;
  const T* slope = wk + nless1;

  // Only with three or more points are there interior derivatives; two points take the single
  // slope at both ends.
  if (nless1 > 1) {
    pchci(n, h, slope, d, incfd);
    if (sw != T(0)) {
      pchcs(sw, n, h, slope, d, incfd, ierr);
      if (ierr != 0) {
        ierr = -8;
        report_about<T>("DPCHIC", "ERROR RETURN FROM ", "DPCHCS", "", ierr);
        return;
      }
    }
  } else {
    D(1, 1) = WK(2);
    D(1, n) = WK(2);
  }

  // With both codes zero, the derivatives from pchci and pchcs are kept.
  if (ibeg == 0 && iend == 0) return;
  pchce(ic, vc, n, x, h, slope, d, incfd, ierr);
  // Positive ierr, the flags for ends adjusted to stay monotone, passes through unchanged.
  if (ierr < 0) {
    ierr = -9;
    report_about<T>("DPCHIC", "ERROR RETURN FROM ", "DPCHCE", "", ierr);
  }
}

// ------------------------------------------------------------ monotonicity

template <typename T>
int chfcm(T d1, T d2, T delta) {
  const T eps = T(10) * Real<T>::mach(4);
  // Zero secant: constant only when both derivatives are 0, otherwise not monotone.
  if (delta == T(0)) return (d1 == T(0) && d2 == T(0)) ? 0 : 2;
  const int itrue = delta > T(0) ? 1 : -1;
  T a = d1 / delta;
  T b = d2 / delta;
  // After dividing by delta, a negative ratio means a derivative opposes the data.
  if (a < T(0) || b < T(0)) return 2;
  if (a <= T(3) - eps && b <= T(3) - eps) return itrue;
  if (a > T(4) + eps && b > T(4) + eps) return 2;
  a -= T(2);
  b -= T(2);
  // phi is a^2 + ab + b^2 - 6a - 6b + 9 in the original ratios. Example, a = 3.5 and b = 0.5: phi
  // = 2.25 + 2.25 - 2.25 - 3 = -0.75, which is monotone.
  const T phi = ((a * a) + (b * b)) + a * b - T(3);
  if (phi < -eps) return itrue;
  if (phi > eps) return 2;
  // Within eps of the boundary, the result is ±3.
  return 3 * itrue;
}

template <typename T>
void pchcm(int n, const T* x, const T* f, const T* d, int incfd, bool& skip, int* ismon, int& ierr) {
  if (!check_data<T>("DPCHCM", n, x, incfd, !skip, ierr)) return;
  skip = true;
  auto X = cvec(x, n);
  auto F = rows(f, incfd, n);
  auto D = rows(d, incfd, n);
  auto M = vec(ismon, n);
  for (int i = 1; i <= n - 1; ++i) {
    const T delta = (F(1, i + 1) - F(1, i)) / (X(i + 1) - X(i));
    M(i) = chfcm(D(1, i), D(1, i + 1), delta);
    if (i == 1) {
      M(n) = M(1);
    } else if (M(i) != M(n) && M(i) != 0 && M(n) != 2) {
      if (M(i) == 2 || M(n) == 0)
        M(n) = M(i);
      else if (M(i) * M(n) < 0)
        M(n) = 2;
      else
        M(n) = M(n) < 0 ? -3 : 3;
    }
  }
  ierr = 0;
}

// ------------------------------------------------------------ B-spline form

template <typename T>
void pchkt(int n, const T* x, int knotyp, T* t) {
  if (n < 1) return;
  auto X = cvec(x, n);
  const int ndim = 2 * n;
  auto Tk = vec(t, ndim + 4);
  int k = 1;
  // Every breakpoint is a double knot at t(2k+1) and t(2k+2). Example, x = 0, 1 with knotyp 0
  // gives t = 0, 0, 0, 0, 1, 1, 1, 1.
  for (int j = 1; j <= ndim; j += 2) {
    Tk(j + 2) = X(k);
    Tk(j + 3) = Tk(j + 2);
    ++k;
  }
  // With a single point there are no end intervals to replicate.
  const T hbeg = n >= 2 ? X(2) - X(1) : T(0);
  const T hend = n >= 2 ? X(n) - X(n - 1) : T(0);
  if (knotyp == 1) {
    Tk(2) = X(1) - hbeg;
    Tk(ndim + 3) = X(n) + hend;
  } else if (knotyp == 2) {
    // The periodic placement extends the left end by the last interval and the right end by the
    // first.
    Tk(2) = X(1) - hend;
    Tk(ndim + 3) = X(n) + hbeg;
  } else {
    Tk(2) = X(1);
    Tk(ndim + 3) = X(n);
  }
  Tk(1) = Tk(2);
  Tk(ndim + 4) = Tk(ndim + 3);
}

template <typename T>
void pchbs(int n, const T* x, const T* f, const T* d, int incfd, int knotyp, int& nknots, T* t, T* bcoef,
           int& ndim, int& kord, int& ierr) {
  // The package names this routine blank-padded to 8 characters.
  const std::string_view lib = "SLATEC  ";
  const std::string_view sub = std::is_same_v<T, double> ? "DPCHBS  " : "PCHBS   ";
  ndim = 2 * n;
  kord = 4;
  ierr = 0;
  // knotyp and nknots are checked before n and incfd, so their error codes take precedence.
  if (knotyp > 2) {
    ierr = -1;
    xermsg(lib, sub, "KNOTYP GREATER THAN 2", ierr, 1);
    return;
  }
  if (knotyp < 0) {
    if (nknots != ndim + 4) {
      ierr = -2;
      xermsg(lib, sub, "KNOTYP.LT.0 AND NKNOTS.NE.(2*N+4)", ierr, 1);
      return;
    }
  }
  // The counts bound every access below.
  if (n < 1) {
    ierr = -3;
    xermsg(lib, sub, "NUMBER OF DATA POINTS LESS THAN ONE", ierr, 1);
    return;
  }
  if (incfd < 1) {
    ierr = -4;
    xermsg(lib, sub, "INCREMENT LESS THAN ONE", ierr, 1);
    return;
  }
  if (knotyp >= 0) {
    nknots = ndim + 4;
    pchkt(n, x, knotyp, t);
  }
  auto F = rows(f, incfd, n);
  auto D = rows(d, incfd, n);
  auto Tk = cvec(t, ndim + 4);
  auto B = vec(bcoef, ndim);
  // Each breakpoint yields two coefficients, f - h d/3 and f + h d/3, with h the knot gap on that
  // side. With quadruple end knots the first gap is 0, so B(1) = F(1,1).
  T hnew = Tk(3) - Tk(1);
  for (int k = 1; k <= n; ++k) {
    const int kk = 2 * k;
    const T hold = hnew;
    const T dov3 = D(1, k) / T(3);
    B(kk - 1) = F(1, k) - hold * dov3;
    hnew = Tk(kk + 3) - Tk(kk + 1);
    B(kk) = F(1, k) + hnew * dov3;
  }
}

template <typename T>
void intrv(const T* xt, int lxt, T x, int& ilo, int& ileft, int& mflag) {
  // For an empty table, x is reported as left of it.
  if (lxt < 1) {
    ileft = 1;
    mflag = -1;
    return;
  }
  auto XT = cvec(xt, lxt);
  if (ilo < 1) ilo = 1;  // a stale hint must not lead outside the table
  int ihi = ilo + 1;
  auto at_right = [&]() {
    mflag = 1;
    ileft = lxt;
  };
  auto at_left = [&]() {
    mflag = -1;
    ileft = 1;
  };

  // A hint at or beyond the end restarts from the last interval, unless x already lies at or past
  // xt(lxt).
  if (ihi >= lxt) {
    if (x >= XT(lxt)) return at_right();
    if (lxt <= 1) return at_left();
    ilo = lxt - 1;
    ihi = lxt;
  }
  if (x >= XT(ihi)) {
    // Search upward with doubling steps.
    int istep = 1;
    for (;;) {
      ilo = ihi;
      ihi = ilo + istep;
      if (ihi >= lxt) break;
      // Once XT(ilo) <= x < XT(ihi), the bracket is narrowed by bisection.
      if (x < XT(ihi)) goto bisect;
      istep *= 2;
    }
    if (x >= XT(lxt)) return at_right();
    ihi = lxt;
  } else {
    if (x >= XT(ilo)) {
      mflag = 0;
      ileft = ilo;
      return;
    }
    // Search downward with doubling steps.
    int istep = 1;
    for (;;) {
      ihi = ilo;
      ilo = ihi - istep;
      if (ilo <= 1) break;
      if (x >= XT(ilo)) goto bisect;
      istep *= 2;
    }
    ilo = 1;
    if (x < XT(1)) return at_left();
  }
bisect:
  for (;;) {
    // Keeps XT(ilo) <= x < XT(ihi) and stops once the two indices are adjacent.
    const int middle = (ilo + ihi) / 2;
    if (middle == ilo) break;
    if (x < XT(middle))
      ihi = middle;
    else
      ilo = middle;
  }
  mflag = 0;
  ileft = ilo;
}

template <typename T>
T bvalu(const T* t, const T* a, int n, int k, int ideriv, T x, int& inbv, T* work) {
  auto fail = [&](std::string_view messg) {
    xermsg("SLATEC", name<T>("DBVALU"), messg, 2, 1);
    return T(0);
  };
  if (k < 1) return fail("K DOES NOT SATISFY K.GE.1");
  if (n < k) return fail("N DOES NOT SATISFY N.GE.K");
  if (ideriv < 0 || ideriv >= k) return fail("IDERIV DOES NOT SATISFY 0.LE.IDERIV.LT.K");
  auto Tk = cvec(t, n + k);
  auto A = cvec(a, n);
  auto W = vec(work, 3 * k);

  int i = 0, mflag = 0;
  // Searches t(1..n+1), so an interval index beyond n arises only at or past t(n+1). inbv carries
  // the hint to the next call.
  intrv(t, n + 1, x, inbv, i, mflag);
  if (x < Tk(k)) return fail("X IS N0T GREATER THAN OR EQUAL TO T(K)");
  if (mflag != 0) {
    if (x > Tk(i)) return fail("X IS NOT LESS THAN OR EQUAL TO T(N+1)");
    // x = t(n+1): take the left limit from the last nonempty interval.
    for (;;) {
      if (i == k) return fail("A LEFT LIMITING VALUE CANNOT BE OBTAINED AT T(K)");
      --i;
      if (x != Tk(i)) break;
    }
  }
  // A NaN x or knots out of order can leave the interval outside k..n.
  if (i < k || i > n) return fail("X IS N0T GREATER THAN OR EQUAL TO T(K)");

  const int kmider = k - ideriv;
  // W(1..k) receives the k coefficients whose B-splines are nonzero on interval i.
  for (int j = 1; j <= k; ++j) W(j) = A(i - k + j);
  // Each pass differences the coefficients once, giving the coefficients of one more derivative at
  // order k - j.
  for (int j = 1; j <= ideriv; ++j) {
    const int kmj = k - j;
    const T fkmj = static_cast<T>(kmj);
    for (int jj = 1; jj <= kmj; ++jj) {
      const int ihi = i + jj;
      const int ihmkmj = ihi - kmj;
      W(jj) = (W(jj + 1) - W(jj)) / (Tk(ihi) - Tk(ihmkmj)) * fkmj;
    }
  }
  // When ideriv is k-1, the derivative is constant on the interval and W(1) is already the answer.
  if (ideriv != k - 1) {
    const int kpk = k + k;
    for (int j = 1; j <= kmider; ++j) {
      // W(k+j) holds distances to the knots on the right and W(2k+j) distances to those on the
      // left, for the recurrence below.
      W(k + j) = Tk(i + j) - x;
      W(kpk + j) = x - Tk(i + 1 - j);
    }
    for (int j = ideriv + 1; j <= k - 1; ++j) {
      const int kmj = k - j;
      int ilo = kmj;
      for (int jj = 1; jj <= kmj; ++jj) {
        // Each step blends neighbouring coefficients with weights from the knot distances,
        // lowering the order by one until W(1) is the value.
        W(jj) = (W(jj + 1) * W(kpk + ilo) + W(jj) * W(k + jj)) / (W(kpk + ilo) + W(k + jj));
        --ilo;
      }
    }
  }
  return W(1);
}

}  // namespace taviro::pchip::detail
