#include "math/signalprocessing.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/array.hpp"
#include "core/errorhandling.hpp"
#include "math/polynomial.hpp"

namespace taviro::signalprocessing {

void GetPeaks(double* maxtab, double* mintab, int& nmaxpeaks, int& nminpeaks, const double* v, double delta, int n,
              const double* x) {
  nmaxpeaks = 0;
  nminpeaks = 0;
  if (n < 1) return;
  auto V = cvec(v, n);
  auto MX = mat(maxtab, n, 2);
  auto MN = mat(mintab, n, 2);
  for (int j = 1; j <= 2; ++j)
    for (int i = 1; i <= n; ++i) {
      MX(i, j) = kTiny;
      MN(i, j) = kTiny;
    }

  // Positions: the given abscissae unless they are all zero.
  bool use_x = false;
  if (x)
    for (int i = 0; i < n && !use_x; ++i) use_x = !(x[i] == 0.0);
  auto pos = [&](int i) { return use_x ? x[i - 1] : static_cast<double>(i); };

  const double d = std::fabs(delta);
  double mx = -kHuge, mn = kHuge;
  double mxpos = kTiny, mnpos = kTiny;
  bool lookformax = true;
  int c = 0, m = 0;
  for (int i = 1; i <= n; ++i) {
    const double t = V(i);
    if (t > mx) {
      mx = t;
      mxpos = pos(i);
    }
    if (t < mn) {
      mn = t;
      mnpos = pos(i);
    }
    if (lookformax) {
      if (t < mx - d) {
        ++c;
        MX(c, 1) = mxpos;
        MX(c, 2) = mx;
        mn = t;
        mnpos = pos(i);
        lookformax = false;
      }
    } else if (t > mn + d) {
      ++m;
      MN(m, 1) = mnpos;
      MN(m, 2) = mn;
      mx = t;
      mxpos = pos(i);
      lookformax = true;
    }
  }
  nmaxpeaks = c;
  nminpeaks = m;
}

void WeightedMovingAverage(double& sma, double rval, double* a, int& denom, int wb, const double* wi) {
  if (wb < 1) {
    denom = 0;
    sma = std::numeric_limits<double>::quiet_NaN();
    return;
  }
  if (denom < 0) denom = 0;
  if (denom > wb) denom = wb;
  auto A = vec(a, wb);

  bool weighted = false;
  if (wi) {
    double s = 0.0;
    for (int i = 0; i < wb; ++i) s += wi[i];
    weighted = !(s == 0.0);
  }

  if (denom < wb) {
    ++denom;
    A(denom) = rval;
  } else {
    for (int i = 1; i < wb; ++i) A(i) = A(i + 1);
    A(wb) = rval;
  }
  double s = 0.0;
  for (int i = 1; i <= denom; ++i) s += (weighted ? wi[i - 1] : 1.0) * A(i);
  sma = s / denom;
}

void CumulativeMovingAverage(double& cma, double x, int n) {
  const double dn = static_cast<double>(n);
  cma = (cma * dn + x) / (dn + 1.0);
}

double GeneralSigmoidal(double x, double k) { return (x - x * k) / (k - 2.0 * k * std::fabs(x) + 1.0); }

double GeneralSmoothStep(double x, int n) {
  if (n < 0) return 0.0;
  if (n > kMaxSmoothStepOrder) {  // a binomial factor leaves the 32-bit range, as PascalTriangle reports
    report(-2, "Binomial coefficient exceeds the 32-bit integer range!");
    return std::numeric_limits<double>::quiet_NaN();
  }
  // x^(n+1) sum over k = 0..n of C(n + k, k) (1 - x)^k, the same polynomial
  // with positive terms, so nothing cancels near x = 1.  The power, 1 - x
  // and the Horner sum in 1 - x carry their rounding errors along (exact
  // products by fma, exact sums by two-sum), so the result is within about
  // one unit of rounding of the exact polynomial at x.
  const double t = fLimit(x, 0.0, 1.0);
  const double u = 1.0 - t, ul = (1.0 - u) - t;  // 1 - t = u + ul exactly
  double ph = t, pl = 0.0;  // t^(n+1) = ph + pl
  for (int i = 1; i <= n; ++i) {
    const double h = ph * t;
    pl = std::fma(ph, t, -h) + pl * t;
    ph = h;
  }
  double sh = math::PascalTriangle(2 * n, n), sl = 0.0;  // the sum = sh + sl
  for (int k = n - 1; k >= 0; --k) {
    const double c = math::PascalTriangle(n + k, k);
    const double prod = sh * u;
    const double prod_err = std::fma(sh, u, -prod);
    const double sum = prod + c;
    const double bv = sum - prod;
    const double sum_err = (prod - (sum - bv)) + (c - bv);
    sl = sl * u + (sh * ul + prod_err + sum_err);
    sh = sum;
  }
  const double r = std::fma(ph, sh, ph * sl + pl * sh);
  return r > 1.0 ? 1.0 : r;
}

double generallogistic(double x, double a, double k, double b, double q, double v, const double* c) {
  const double cc = c ? *c : 1.0;
  return a + (k - a) / std::pow(cc + q * std::exp(-b * x), 1.0 / v);
}

double logistic(double x, double k, double x0, const double* l) {
  const double ll = l ? *l : 1.0;
  return ll / (1.0 + std::exp(-k * (x - x0)));
}

double GeneralizedMean(const double* x, double p, int n, const double* wi) {
  if (p == -kHuge || p == kHuge) {
    if (n < 1) return p == -kHuge ? kHuge : -kHuge;
    bool any = false;
    double r = 0.0;
    for (int i = 0; i < n; ++i) {
      if (std::isnan(x[i])) continue;
      if (!any || (p == -kHuge ? x[i] < r : x[i] > r)) r = x[i];
      any = true;
    }
    return any ? r : std::numeric_limits<double>::quiet_NaN();
  }
  if (n < 1) return 0.0;
  // An all-zero weight vector is the neutral fill of an omitted one.
  bool given = false;
  if (wi)
    for (int i = 0; i < n && !given; ++i) given = !(wi[i] == 0.0);
  const double w0 = 1.0 / n;
  auto w = [&](int i) { return given ? wi[i] : w0; };
  if (p == 0.0) {
    double r = 1.0;
    for (int i = 0; i < n; ++i) r *= std::pow(x[i], w(i));
    return r;
  }
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += w(i) * std::pow(x[i], p);
  return std::pow(s, 1.0 / p);
}

double LogarithmicBarrier(double x, double b) {
  double d = b - x;
  if (!(d > kEps)) d = kEps;
  return -std::log(d);
}

double fLimit(double x, double xlow, double xup) {
  if (x > xup) return xup;
  if (x < xlow) return xlow;
  return x;
}

int iLimit(int x, int xlow, int xup) {
  if (x > xup) return xup;
  if (x < xlow) return xlow;
  return x;
}

int mLimit(int x, int xmod) {
  if (xmod == 0) return 0;
  // In 64 bits: INT_MIN % -1 is not defined in 32.
  const std::int64_t m = xmod;
  std::int64_t r = static_cast<std::int64_t>(x) % m;
  if (r != 0 && ((r < 0) != (m < 0))) r += m;
  return r == 0 ? xmod : static_cast<int>(r);
}

}  // namespace taviro::signalprocessing
