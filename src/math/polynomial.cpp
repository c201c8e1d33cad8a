#include "math/polynomial.hpp"

#include <algorithm>
#include <cmath>
#include <cfenv>
#include <cstdint>
#include <limits>
#include <utility>

#include "core/array.hpp"
#include "core/errorhandling.hpp"
#include "interp/interp.hpp"
#include "math/arith.hpp"
#include "math/lapack.hpp"
#include "pchip/pchip.hpp"

namespace taviro::math {

namespace {

using lapack::Work;

constexpr int ext(int n) { return n > 0 ? n : 0; }

// Extent of a view as a library count.
int count(View<const double, 1> v) { return static_cast<int>(v.extent(1)); }

// Scratch sizes kept on the stack: small curves and fits never allocate.
constexpr std::size_t kSmall = 64;

constexpr char kFitMessage[] = "Problem in polynom fitting function";

// Monotone derivative estimates d(1..n) of (x, y); ends the process on
// fewer than two points or abscissae that are not strictly increasing.
void monotone_slopes(int n, const double* x, const double* y, double* d) {
  int ierr = 0;
  double nowork = 0.0;
  pchip::dpchez(n, x, y, d, false, &nowork, 0, ierr);
}

}  // namespace

// ------------------------------------------------------------ geometry

void GetBoundingBoxFromEllipse(double* xybound, double a, double b, double phi_d) {
  const double c = std::cos(phi_d * kDegToRad);
  const double s = std::sin(phi_d * kDegToRad);
  auto X = vec(xybound, 2);
  X(1) = std::sqrt(a * a * c * c + b * b * s * s);
  X(2) = std::sqrt(a * a * s * s + b * b * c * c);
}

void GetRadiusOfEllipse(double& r, double a, double b, double phi_d) {
  const double c = std::cos(phi_d * kDegToRad);
  const double s = std::sin(phi_d * kDegToRad);
  r = a * b / std::sqrt(b * b * c * c + a * a * s * s);
}

double EffectiveArcLength(const double* oa, const double* ob, double curvature, int n) {
  const double chord = EuclideanDistance(oa, ob, n);  // 0 for n < 1
  if (curvature == 0.0) return chord;
  const double r = 1.0 / curvature;
  return 2.0 * r * std::asin(chord / (2.0 * r));
}

// The polygon routines take their cross products of the vertices relative
// to the first vertex (the same sums in exact arithmetic), so that their
// rounding is that of the polygon's size, not of its distance from the
// origin.
double gettrianglearea(double x1, double y1, double x2, double y2, double x3, double y3) {
  const double u2 = x2 - x1, w2 = y2 - y1, u3 = x3 - x1, w3 = y3 - y1;
  return (u2 * w3 - u3 * w2) / 2.0;
}

void GetParabolaCoefficients(const double* ind, double* oud) {
  auto I = cmat(ind, 3, 2);
  auto O = vec(oud, 3);
  const double x1 = I(1, 1), x2 = I(2, 1), x3 = I(3, 1);
  const double y1 = I(1, 2), y2 = I(2, 2), y3 = I(3, 2);
  if (std::fabs(x1 + x2) < 0.1 * std::fabs(x1 - x2)) {
    // x1 close to -x2, where x1^2 - x2^2 below cancels (and is 0 at x1 =
    // -x2): Newton's divided differences, y = y1 + d12 (x - x1) + a (x -
    // x1)(x - x2), expanded.
    const double d12 = (y2 - y1) / (x2 - x1);
    const double d23 = (y3 - y2) / (x3 - x2);
    const double a = (d23 - d12) / (x3 - x1);
    O(1) = a;
    O(2) = d12 - a * (x1 + x2);
    O(3) = y1 - x1 * (d12 - a * x2);
    return;
  }
  const double b = ((y2 - y3) * (x1 * x1 - x2 * x2) - (x2 * x2 - x3 * x3) * (y1 - y2)) /
                   ((x2 - x3) * (x1 - x3) * (x1 - x2));
  const double a = ((y1 - y2) - (x1 - x2) * b) / (x1 * x1 - x2 * x2);
  O(1) = a;
  O(2) = b;
  O(3) = y1 - a * x1 * x1 - b * x1;
}

double ShoelaceMethod(const double* x, const double* y, int n) {
  if (n < 3) return 0.0;
  auto X = cvec(x, n);
  auto Y = cvec(y, n);
  const double x0 = X(1), y0 = Y(1);
  double s = 0.0;
  for (int i = 1; i <= n; ++i) {
    const int j = i < n ? i + 1 : 1;
    s += (X(i) - x0) * (Y(j) - y0) - (X(j) - x0) * (Y(i) - y0);
  }
  return 0.5 * std::fabs(s);
}

void GetCentroid(double* c, const double* x, const double* y, int n) {
  auto C = vec(c, 2);
  C(1) = 0.0;
  C(2) = 0.0;
  if (n < 3) return;
  auto X = cvec(x, n);
  auto Y = cvec(y, n);
  // The closed vertex list: vertex n+1 is vertex 1 unless the list already
  // ends on its first vertex, in which case its own n - 1 edges are used.
  const bool closed = X(n) == X(1) && Y(n) == Y(1);
  const int edges = closed ? n - 1 : n;
  const double x0 = X(1), y0 = Y(1);
  double area2 = 0.0, cx = 0.0, cy = 0.0, bound = 0.0;
  for (int i = 1; i <= edges; ++i) {
    const int j = i < n ? i + 1 : 1;
    const double ui = X(i) - x0, wi = Y(i) - y0, uj = X(j) - x0, wj = Y(j) - y0;
    const double p = ui * wj, q = uj * wi;
    const double v = p - q;
    area2 += v;
    bound += std::fabs(p) + std::fabs(q);
    cx += (ui + uj) * v;
    cy += (wi + wj) * v;
  }
  // An area that is 0 to the rounding of the sum (collinear vertices, or a
  // sum that cancels to a residue) has no centroid: c stays (0, 0).
  constexpr double kRoundingArea = 4.0 * std::numeric_limits<double>::epsilon();
  if (std::fabs(area2) <= kRoundingArea * (edges + 1) * bound) return;
  const double area = area2 / 2.0;
  C(1) = cx;
  C(2) = cy;
  VectorAmplify(c, 1.0 / (6.0 * area), 2);
  C(1) += x0;
  C(2) += y0;
}

// ------------------------------------------------------------ cubic roots

double partialcurvelength(double dy) { return std::sqrt(dy * dy + 1.0); }

double cuberoot(double a) {
  if (a > 0.0) return std::exp(std::log(a) / 3.0);
  if (a < 0.0) return -std::exp(std::log(-a) / 3.0);
  return a == 0.0 ? 0.0 : a;  // NaN stays NaN
}

namespace {

// The cubic a x^3 + b x^2 + c x + d and its derivative by Horner's rule.
// The value is summed with the rounding errors of every product and sum
// carried along (compensated Horner: Graillat, Langlois & Louvet), as if in
// twice the working precision, so that Newton steps settle on a root of a
// clustered pair to the rounding of the root rather than of the residual.
struct Cubic {
  double a, b, c, d;
  double value(double x) const {
    double s = a, err = 0.0;
    for (double coef : {b, c, d}) {
      const double p = s * x;
      const double pe = std::fma(s, x, -p);  // s x = p + pe exactly
      const double t = p + coef;
      const double z = t - p;
      const double te = (p - (t - z)) + (coef - z);  // p + coef = t + te exactly
      err = err * x + (pe + te);
      s = t;
    }
    return s + err;
  }
  double slope(double x) const { return (3.0 * a * x + 2.0 * b) * x + c; }

  // Newton steps from x while they make the residual smaller, at most
  // kPolishSteps of them: from a good start this settles on the root to the
  // rounding of the residual, and a step that would wander off (a flat
  // slope near a double root, rounding noise) is not taken.
  double polish(double x) const {
    constexpr int kPolishSteps = 16;
    double fx = value(x);
    for (int k = 0; k < kPolishSteps && fx != 0.0; ++k) {
      const double dfx = slope(x);
      if (!(dfx != 0.0)) break;
      const double xn = x - fx / dfx;
      if (xn == x || !std::isfinite(xn)) break;
      const double fn = value(xn);
      if (!(std::fabs(fn) < std::fabs(fx))) break;
      x = xn;
      fx = fn;
    }
    return x;
  }
};

// The root of largest magnitude of the depressed cubic t^3 + p t + q = 0
// among its real roots: Cardano's form with the larger of its two terms
// (no cancellation between them) where the discriminant says one real root,
// the trigonometric form otherwise; s is the shift x = t - s, and the
// largest |t - s| is taken.
double dominant_root(double p, double q, double s) {
  const double judge = q * q / 4.0 + p * p * p / 27.0;
  if (judge >= 0.0) {
    const double sj = std::sqrt(judge);
    const double u = cuberoot(q > 0.0 ? -q / 2.0 - sj : -q / 2.0 + sj);
    const double v = u != 0.0 ? -p / (3.0 * u) : 0.0;
    return u + v - s;
  }
  const double r = std::sqrt(-p * p * p / 27.0);
  const double theta = std::atan(q / std::sqrt(4.0 * r * r - q * q)) / 3.0 + 0.5235987755982988;
  const double k = 2.0 * cuberoot(r);
  double best = k * std::cos(theta) - s;
  for (double turn : {2.0943951023931953, 4.1887902047863905}) {
    const double x = k * std::cos(theta + turn) - s;
    if (std::fabs(x) > std::fabs(best)) best = x;
  }
  return best;
}

// Two roots closer together than this fraction of their size are placed
// from the cubic's critical point between them (near_pair).
constexpr double kNearPair = 1e-5;

// A pair of roots about the point m where they nearly meet.  f' = 0 at the
// critical point xc near m, where f is about v + h (x - xc)^2 (v = f(xc),
// h = f''(xc)/2): the pair is real where v and h differ in sign (or v is
// 0), at xc -+ sqrt(-v/h), each polished.  v is summed as in twice the
// working precision and is stationary in xc, so the sign comes out right
// where the pair's split is far above the rounding of xc; the roots of the
// deflated quadratic, formed from the rounded root r, cannot tell a pair
// this close from a complex one.  1 where the pair is real (lo, hi set), 0
// where it is complex, -1 where the value or the curvature gives no verdict
// (not a number, or no curvature).
int near_pair(const Cubic& f, double m, double& lo, double& hi) {
  double x = m;
  for (int k = 0; k < 8; ++k) {
    const double d1 = (3.0 * f.a * x + 2.0 * f.b) * x + f.c;
    const double d2 = 6.0 * f.a * x + 2.0 * f.b;
    if (!(d2 != 0.0)) break;
    const double xn = x - d1 / d2;
    if (xn == x || !std::isfinite(xn)) break;
    x = xn;
  }
  const double v = f.value(x), h = 3.0 * f.a * x + f.b;
  if (!(h != 0.0)) return -1;
  const double ratio = v / h;
  if (std::isnan(ratio)) return -1;
  if (ratio > 0.0) return 0;
  const double w = std::sqrt(-ratio);
  lo = f.polish(x - w);
  hi = f.polish(x + w);
  if (hi < lo) std::swap(lo, hi);
  return 1;
}

// True where x and y are closer together than kNearPair of their size.
bool close_pair(double x, double y) {
  return std::fabs(x - y) <= kNearPair * std::max(std::fabs(x), std::fabs(y));
}

// a <= b <= c by swaps.
void sort3(double& a, double& b, double& c) {
  if (b < a) std::swap(a, b);
  if (c < b) std::swap(b, c);
  if (b < a) std::swap(a, b);
}

// The roots out (+ 0.0: a root 0 comes back as +0).
void store_roots(double t1, double t2, double t3, double& x1, double& x2, double& x3) {
  x1 = t1 + 0.0;
  x2 = t2 + 0.0;
  x3 = t3 + 0.0;
}

// The real root of largest magnitude of f, polished.
double largest_root(const Cubic& f) {
  const double bb = f.b / f.a, cc = f.c / f.a, dd = f.d / f.a;
  const double s = bb / 3.0;
  const double p = cc - 3.0 * s * s;
  const double q = dd - cc * s + 2.0 * std::pow(s, 3);
  return f.polish(dominant_root(p, q, s));
}

// a x^3 + b x^2 + c x + d = (x - r)(a x^2 + e x + g) for the root r: g from
// the constant term (to the rounding of d), e from the x^2 or the x term,
// whichever rounds less (b + a r cancels when the other two roots are far
// below r).
void deflate(double a, double b, double c, double d, double r, double& e, double& g) {
  e = b + a * r;
  g = c;
  if (r != 0.0) {
    g = -d / r;
    if ((std::fabs(g) + std::fabs(c)) / std::fabs(r) < std::fabs(b) + std::fabs(a * r)) e = (g - c) / r;
  }
}

// The roots of f, ascending or the one real root three times, given its
// largest root r and the quadratic x^2 + e x + g left after dividing it out.
void other_roots(const Cubic& f, double r, double e, double g, double& x1, double& x2, double& x3) {
  // The other two roots are real where the deflated quadratic's
  // discriminant is not negative (a clustered pair far below r shows here,
  // not in the discriminant of p and q).
  const double disc = e * e - 4.0 * g;
  if (!(disc >= 0.0)) {
    // A complex pair whose imaginary part is within the rounding of its
    // real part may be a close real pair.
    double lo, hi;
    if (-disc <= 4.0 * kNearPair * kNearPair * e * e && e != 0.0 && near_pair(f, -0.5 * e, lo, hi) == 1) {
      double t1 = r, t2 = lo, t3 = hi;
      sort3(t1, t2, t3);
      store_roots(t1, t2, t3, x1, x2, x3);
      return;
    }
    x1 = x2 = x3 = r + 0.0;  // + 0.0: a root 0 comes back as +0
    return;
  }
  // The stable quadratic formula: the larger root without cancellation, the
  // smaller one from the product g.
  const double big = -0.5 * (e + std::copysign(std::sqrt(disc), e));
  const double small = big != 0.0 ? g / big : 0.0;
  double t1 = r, t2 = f.polish(big), t3 = f.polish(small);
  sort3(t1, t2, t3);
  // A close pair (not all three close) comes from its critical point: it
  // may be complex, or its roots only near the double root's rounding.
  const bool low = close_pair(t1, t2), high = close_pair(t2, t3);
  if (low != high) {
    double lo, hi;
    const double other = low ? t3 : t1;
    const int verdict = near_pair(f, low ? 0.5 * t1 + 0.5 * t2 : 0.5 * t2 + 0.5 * t3, lo, hi);
    if (verdict == 0) {
      x1 = x2 = x3 = other + 0.0;
      return;
    }
    if (verdict == 1) {
      if (low) t1 = lo, t2 = hi;
      else t2 = lo, t3 = hi;
      sort3(t1, t2, t3);
    }
  }
  store_roots(t1, t2, t3, x1, x2, x3);
}

// The real roots of a x^3 + b x^2 + c x + d = 0: ascending when all three
// are real, else three copies of the single real one.
void real_cubic_roots(double a, double b, double c, double d, double& x1, double& x2, double& x3) {
  const Cubic f{a, b, c, d};
  const double r = largest_root(f);
  double e, g;
  deflate(1.0, b / a, c / a, d / a, r, e, g);
  other_roots(f, r, e, g, x1, x2, x3);
}

// The cubic a x^3 + b x^2 + c x + d with x = 2^k y, in y, multiplied by the
// power of 2 that makes its largest coefficient lie in [1, 2): exact where
// nothing underflows, and free of overflow.  Zero coefficients stay zero.
Cubic scaled_cubic(double a, double b, double c, double d, int k) {
  const double coef[4] = {a, b, c, d};
  int top = std::numeric_limits<int>::min();
  for (int i = 0; i < 4; ++i)
    if (coef[i] != 0.0) top = std::max(top, std::ilogb(coef[i]) + (3 - i) * k);
  if (top == std::numeric_limits<int>::min()) return {a, b, c, d};
  return {std::ldexp(a, 3 * k - top), std::ldexp(b, 2 * k - top), std::ldexp(c, k - top), std::ldexp(d, -top)};
}

// The power of 2 of the roots' size: the smallest k with |b/a| <= 2^(k+1),
// |c/a| <= 2^(2k+2) and |d/a| <= 2^(3k+3) (a bound on the largest root
// within a factor of 2 of its own), from the exponents alone.
int root_exponent(double a, double b, double c, double d) {
  const int ea = std::ilogb(a);
  int k = std::numeric_limits<int>::min();
  const double coef[3] = {b, c, d};
  for (int i = 0; i < 3; ++i)
    if (coef[i] != 0.0) {
      const int e = std::ilogb(coef[i]) - ea, power = i + 1;
      k = std::max(k, e >= 0 ? (e + power - 1) / power : -((-e) / power));
    }
  return k == std::numeric_limits<int>::min() ? 0 : k;
}

// Root x polished by Newton steps on the cubic scaled to x's own size, so
// that no term of its value overflows or loses its digits below the
// smallest normal double.
double polish_at_scale(double a, double b, double c, double d, double x) {
  if (x == 0.0 || !std::isfinite(x)) return x;
  const int k = std::ilogb(x);
  return std::ldexp(scaled_cubic(a, b, c, d, k).polish(std::ldexp(x, -k)), k);
}

// The exponent of the size of the two roots left beside the largest root r
// (ilogb of r given as er): the larger of the square root of their product
// d / (a r) and, for their sum, (c / a) / r; from the exponents alone.
int pair_exponent(double a, double c, double d, int er, int fallback) {
  const int ea = std::ilogb(a);
  int k = std::numeric_limits<int>::min();
  if (d != 0.0) {
    const int e = std::ilogb(d) - ea - er;
    k = std::max(k, e >= 0 ? (e + 1) / 2 : -((-e) / 2));
  }
  if (c != 0.0) k = std::max(k, std::ilogb(c) - ea - er);
  return k == std::numeric_limits<int>::min() ? fallback : k;
}

// The real root of smallest magnitude of a cubic with d != 0: the inverse
// of the largest root of the reversed cubic d x^3 + c x^2 + b x + a, found
// at its own size.
double smallest_root(double a, double b, double c, double d) {
  const int k = root_exponent(d, c, b, a);
  return 1.0 / std::ldexp(largest_root(scaled_cubic(d, c, b, a, k)), k);
}

// t1, t2 the roots 2^k y of y^2 + e y + g (by the stable formula), t3 the
// root r found apart; r three times where the pair is complex.
void pair_beside(double e, double g, int k, double r, double& t1, double& t2, double& t3) {
  const double disc = e * e - 4.0 * g;
  t1 = t2 = t3 = r;
  if (!(disc >= 0.0)) return;
  const double big = -0.5 * (e + std::copysign(std::sqrt(disc), e));
  t1 = std::ldexp(big, k);
  t2 = std::ldexp(big != 0.0 ? g / big : 0.0, k);
}

// The roots where the plain computation overflowed.  The largest root r
// from the cubic in y = x / 2^k1, k1 the roots' size (its coefficients are
// then at most a few units).  The other two from the quadratic left after
// dividing r out, y^2 + e y + g in y = x / 2^k2, k2 the size of that pair,
// its coefficients formed from a, b, c, d and r with every power of 2 taken
// out first (so that a pair far below r, or its product, neither overflows
// nor underflows).  Each root is polished at its own size; a root beyond
// the largest double comes back infinite and is reported.
void scaled_cubic_roots(double a, double b, double c, double d, double& x1, double& x2, double& x3) {
  const int k1 = root_exponent(a, b, c, d);
  const Cubic f1 = scaled_cubic(a, b, c, d, k1);
  double r = std::ldexp(largest_root(f1), k1);
  if (r == 0.0 && d != 0.0) r = smallest_root(a, b, c, d);
  double t1, t2, t3;
  if (std::isfinite(r) && r != 0.0) {
    const int k2 = std::min(k1, pair_exponent(a, c, d, std::ilogb(r), k1));
    const int ea = std::ilogb(a);
    const double an = std::ldexp(a, -ea), r2 = std::ldexp(r, -k2);
    const double g = -(std::ldexp(d, -2 * k2 - ea) / an) / r;
    const double gs = std::ldexp(g, k2), cs = std::ldexp(c, -k2 - ea) / an, bs = std::ldexp(b, -k2 - ea) / an;
    // As deflate chooses: e from the x term or the x^2 term.
    const double e = (std::fabs(gs) + std::fabs(cs)) / std::fabs(r) < std::fabs(bs) + std::fabs(r2) ? (gs - cs) / r
                                                                                                    : bs + r2;
    if (std::isfinite(r2)) {
      double y1, y2, y3;
      other_roots(scaled_cubic(a, b, c, d, k2), r2, e, g, y1, y2, y3);
      // r itself back as it is (its scaled copy may have lost digits below
      // the smallest normal double).
      const auto back = [&](double y) { return y == r2 ? r : std::ldexp(y, k2); };
      t1 = back(y1), t2 = back(y2), t3 = back(y3);
    } else {
      // A pair more than the range of doubles below r: the cubic's leading
      // term is nothing beside the others there.
      pair_beside(e, g, k2, r, t1, t2, t3);
    }
  } else if (std::isinf(r) && b != 0.0) {
    // A root beyond the largest double: where the others lie the cubic's
    // leading term is nothing beside b x^2, and they are those of
    // b x^2 + c x + d.
    const int k2 = root_exponent(b, c, d, 0.0);
    const Cubic q = scaled_cubic(0.0, b, c, d, k2);
    pair_beside(q.c / q.b, q.d / q.b, k2, r, t1, t2, t3);
  } else {
    double y1, y2, y3;
    real_cubic_roots(f1.a, f1.b, f1.c, f1.d, y1, y2, y3);
    t1 = std::ldexp(y1, k1), t2 = std::ldexp(y2, k1), t3 = std::ldexp(y3, k1);
  }
  // A root 0 of a cubic without one is a root lost below the scale it was
  // found at: the smallest root.
  if (d != 0.0 && (t1 == 0.0 || t2 == 0.0 || t3 == 0.0)) {
    const double smallest = smallest_root(a, b, c, d);
    for (double* t : {&t1, &t2, &t3})
      if (*t == 0.0) *t = smallest;
  }
  const bool single = t1 == t2 && t2 == t3;
  t1 = polish_at_scale(a, b, c, d, t1);
  t2 = single ? t1 : polish_at_scale(a, b, c, d, t2);
  t3 = single ? t1 : polish_at_scale(a, b, c, d, t3);
  sort3(t1, t2, t3);
  store_roots(t1, t2, t3, x1, x2, x3);
  if (std::isinf(t1) || std::isinf(t3)) report(-2, "Cubic roots: a root lies beyond the range of doubles");
}

// The real roots, computed as they stand; where that overflowed or
// underflowed somewhere (the cube of a root far from 1, a leading
// coefficient far below the others, the discriminant of roots near 1e-80),
// again on the cubic scaled by powers of 2.  The caller's overflow and
// underflow flags are left as they were.
void cubic_roots(double a, double b, double c, double d, double& x1, double& x2, double& x3) {
  constexpr int kWatched = FE_OVERFLOW | FE_UNDERFLOW;
  std::fexcept_t caller;
  std::fegetexceptflag(&caller, kWatched);
  std::feclearexcept(kWatched);
  real_cubic_roots(a, b, c, d, x1, x2, x3);
  const bool overflowed = std::fetestexcept(kWatched) != 0;
  std::fesetexceptflag(&caller, kWatched);
  const bool finite = std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
  if (overflowed && finite && a != 0.0) scaled_cubic_roots(a, b, c, d, x1, x2, x3);
}

}  // namespace

void SpecialCase(double p, double q, double& xx1, double& xx2, double& xx3) {
  cubic_roots(1.0, 0.0, p, q, xx1, xx2, xx3);
}

void Solution3PE(double a, double b, double c, double d, double& x1, double& x2, double& x3) {
  cubic_roots(a, b, c, d, x1, x2, x3);
}

// ------------------------------------------------------------ fitting

void polynomialfitting(double* coefficients, View<const double, 1> vx, View<const double, 1> vy, int d) {
  const int npts = count(vx);
  if (d < 0) {
    // No normal matrix: LAPACK refuses the order and ends the process.
    const int n = d + 1;
    int ipiv = 0, info = 0;
    double a = 0.0;
    lapack::dgetrf(n, n, &a, n, &ipiv, info);
    return;
  }
  const index_t ncoef = static_cast<index_t>(d) + 1;
  std::fill_n(coefficients, ncoef, 0.0);
  if (count(vy) != npts) {
    report(-2, kFitMessage);
    return;
  }
  // With fewer than d + 1 distinct abscissae the normal matrix is singular
  // in exact arithmetic, whatever pivots rounding leaves: report it even
  // when the factorisation does not notice.  A degree above the number of
  // distinct abscissae is refused before any matrix is formed (the
  // coefficients stay zero); a degree equal to it carries on as after a
  // failed factorisation (the numbers returned are not a fit).
  {
    Work<double, kSmall> distinct(std::min<index_t>(ncoef, std::max(npts, 0)));
    int found = 0;
    for (int j = 1; j <= npts && found < ncoef; ++j) {
      bool seen = false;
      for (int k = 0; k < found && !seen; ++k) seen = distinct[k] == vx(j);
      if (!seen) distinct[found++] = vx(j);
    }
    if (found < ncoef) report(-2, kFitMessage);
    if (found < d) return;
  }
  const int n = d + 1;  // order of the normal matrix (d <= npts: no overflow)
  auto coef = vec(coefficients, n);

  // The fit is made in t = (x - centre)/half, t in [-1, 1] over the
  // abscissae, whose powers do not all look alike the way the powers of
  // abscissae far from 0 do (the normal matrix of those is singular to
  // rounding); the coefficients are turned into those of x at the end.
  double lo = 0.0, hi = 0.0;
  bool first = true;
  for (int j = 1; j <= npts; ++j) {
    const double v = vx(j);
    if (first && v == v) {
      lo = hi = v;
      first = false;
    }
    if (v < lo) lo = v;
    if (v > hi) hi = v;
  }
  double centre = 0.5 * lo + 0.5 * hi, half = 0.5 * hi - 0.5 * lo;
  if (!(half > 0.0) || !std::isfinite(half) || !std::isfinite(centre)) {
    centre = 0.0;
    half = 1.0;
  }

  const index_t nm = static_cast<index_t>(npts) * n;
  // xt(j,i) = t(j)^(i-1); x = xt^T.
  Work<double, kSmall> xt(nm);
  auto XT = mat(xt.data(), npts, n);
  for (int j = 1; j <= npts; ++j) {
    const double t = (vx(j) - centre) / half;
    XT(j, 1) = 1.0;
    for (int i = 2; i <= n; ++i) XT(j, i) = XT(j, i - 1) * t;
  }
  Work<double, kSmall> x(nm);
  MatrixTranspose(xt.data(), x.data(), npts, n);

  // Normal matrix and its inverse.
  Work<double, kSmall> xtx(static_cast<index_t>(n) * n);
  MatrixProduct(x.data(), xt.data(), xtx.data(), n, npts, n);
  Work<int, kSmall> ipiv(n);
  Work<double, kSmall> work(n);
  int info = 0;
  lapack::dgetrf(n, n, xtx.data(), n, ipiv.data(), info);
  if (info != 0) report(-2, kFitMessage);
  lapack::dgetri(n, xtx.data(), n, ipiv.data(), work.data(), n, info);
  if (info != 0) report(-2, kFitMessage);

  // coefficients = (xtx^-1 x) vy.
  Work<double, kSmall> hat(nm);
  MatrixProduct(xtx.data(), x.data(), hat.data(), n, n, npts);
  MatrixVectorProduct(hat.data(), vy.data(), coefficients, n, npts);

  // sum beta_k t^k with t = (x - centre)/half: first the coefficients of
  // (x - centre)^k, then Horner's rule in (x - centre) on the coefficient
  // lists, p <- p (x - centre) + gamma_k from the highest power down.
  double scale = 1.0;
  for (int i = 2; i <= n && half != 1.0; ++i) {
    scale /= half;
    coef(i) *= scale;
  }
  if (centre == 0.0) return;
  Work<double, kSmall> raw(n);
  for (int i = 0; i < n; ++i) raw[i] = 0.0;
  raw[0] = coef(n);
  for (int k = n - 1; k >= 1; --k) {
    // raw <- raw (x - centre) + gamma_k, raw holding n - k coefficients.
    for (int i = n - k; i >= 1; --i) raw[i] = raw[i - 1] - centre * raw[i];
    raw[0] = coef(k) - centre * raw[0];
  }
  for (int i = 1; i <= n; ++i) coef(i) = raw[i - 1];
}

// ------------------------------------------------------------ interpolation

void nearestinterpolation(double* values, View<const double, 1> x, const double* y, View<const double, 1> p) {
  interp::interp_nearest(1, count(x), x.data(), y, count(p), p.data(), values);
}

void linearinterpolation(double* values, View<const double, 1> x, const double* y, View<const double, 1> p) {
  interp::interp_linear(1, count(x), x.data(), y, count(p), p.data(), values);
}

void cubichermitianinterpolation(double* values, View<const double, 1> x, const double* y,
                                 View<const double, 1> p) {
  const int n = count(x);
  Work<double, kSmall> d(ext(n));
  monotone_slopes(n, x.data(), y, d.data());
  bool skip = false;
  int ierr = 0;
  pchip::dpchfe(n, x.data(), y, d.data(), 1, skip, count(p), p.data(), values, ierr);
}

void cubichermitianslopes(double* d, View<const double, 1> x, const double* y) {
  monotone_slopes(count(x), x.data(), y, d);
}

void cubichermitianevaluate(double* values, View<const double, 1> x, const double* y, const double* d,
                            View<const double, 1> p) {
  bool skip = false;
  int ierr = 0;
  pchip::dpchfe(count(x), x.data(), y, d, 1, skip, count(p), p.data(), values, ierr);
}

// ------------------------------------------------------------ integration

double cubichermitianintegration(View<const double, 1> x, const double* y, double a, double b) {
  const int n = count(x);
  Work<double, kSmall> d(ext(n));
  monotone_slopes(n, x.data(), y, d.data());
  int ierr = 0;
  return pchip::dpchqa(n, x.data(), y, d.data(), a, b, ierr);
}

double cubichermitianarclength(View<const double, 1> x, const double* y, double a, double b) {
  const int n = count(x);
  Work<double, kSmall> g(ext(n));
  monotone_slopes(n, x.data(), y, g.data());
  for (int i = 0; i < n; ++i) g[i] = partialcurvelength(g[i]);
  return cubichermitianintegration(x, g.data(), a, b);
}

double trapezoidintegration(View<const double, 1> x, const double* y) {
  const int n = count(x);
  if (n < 2) return 0.0;
  auto Y = cvec(y, n);
  double s = 0.0;
  for (int i = 2; i <= n; ++i) s += (x(i) - x(i - 1)) * (Y(i - 1) + Y(i));
  return 0.5 * s;
}

// ------------------------------------------------------------ differentiation

void Gradient(double* jac, const double* dy, const double* dx, int a, int b) {
  const int A = ext(a), B = ext(b);
  auto J = mat(jac, A, B);
  auto DY = cmat(dy, A, B);
  auto DX = cvec(dx, B);
  for (int j = 1; j <= B; ++j)
    for (int i = 1; i <= A; ++i) J(i, j) = DY(i, j) / DX(j);
}

void ComplexStepDerivative(double* derivative, const std::complex<double>* y, const std::complex<double>* x,
                           int n) {
  const int N = ext(n);
  auto D = vec(derivative, N);
  auto Y = cvec(y, N);
  auto X = cvec(x, N);
  for (int i = 1; i <= N; ++i) D(i) = Y(i).imag() / X(i).imag();
}

void CentralStepDerivative(double* derivative, const double* y, const double* x, int n) {
  const int N = ext(n);
  auto D = vec(derivative, N);
  if (N < 2) {
    for (int i = 1; i <= N; ++i) D(i) = 0.0;
    report(-2, "Central differences need at least two points!");
    return;
  }
  auto Y = cvec(y, N);
  auto X = cvec(x, N);
  D(1) = (Y(2) - Y(1)) / (X(2) - X(1));
  for (int i = 2; i <= N - 1; ++i) D(i) = (Y(i + 1) - Y(i - 1)) / (X(i + 1) - X(i - 1));
  D(N) = (Y(N) - Y(N - 1)) / (X(N) - X(N - 1));
}

// ------------------------------------------------------------ binomials

double PascalTriangle(int n, int k) {
  if (k < 1) return 1.0;
  if (n >= 0 && k > n) return 0.0;
  // C(n, k) = sign * C(m, k) with m >= k >= 1; the loop runs over the
  // smaller of k and m - k, where the partial coefficients C(m, i) grow
  // monotonically, so the first partial beyond the range settles it.
  std::int64_t m = n;
  bool negative = false;
  if (n < 0) {
    m = static_cast<std::int64_t>(k) - n - 1;
    negative = (k % 2) != 0;
  }
  const std::int64_t kk = std::min<std::int64_t>(k, m - k);
  // Largest magnitude that fits: 2^31 - 1, or 2^31 for a negative result.
  const std::uint64_t limit = negative ? 2147483648ULL : 2147483647ULL;
  std::uint64_t v = 1;
  for (std::int64_t i = 0; i < kk; ++i) {
    // v = C(m, i) <= 2^31 and m - i < 2^33: the product stays below 2^64.
    v = v * static_cast<std::uint64_t>(m - i) / static_cast<std::uint64_t>(i + 1);
    if (v > limit) {
      report(-2, "Binomial coefficient exceeds the 32-bit integer range!");
      return 0.0;
    }
  }
  const double r = static_cast<double>(v);
  return negative ? -r : r;
}

}  // namespace taviro::math
