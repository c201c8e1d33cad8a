// The closed-form matrix cracking criteria of `mccollection`.
#include <algorithm>
#include <cmath>

#include "core/errorhandling.hpp"
#include "failure/mccollection.hpp"
#include "failure/nonfinite.hpp"

namespace taviro::mccollection {

using failure::all_finite;
using failure::any_nan;
using failure::kNaN;

namespace {

double sq(double x) { return x * x; }

double y_of(double s22, double xt22, double xc22) { return s22 >= 0.0 ? xt22 : xc22; }

// The compressive Hashin root 2Q/D, D = sqrt(4Q + L^2) - L; L when D = 0.
double hashin_root(double q, double lin) {
  const double d = std::sqrt(4.0 * q + lin * lin) - lin;
  return d == 0.0 ? lin : 2.0 * q / d;
}

void hashin_note() {
  report(-1, "Note: Negative root during Hashin failure", "evaluation. Please check your input parameters");
}

void cuntze_note() {
  report(-3, "Note: Negative root during Cuntze failure", "evaluation. Please check your input parameters");
}

}  // namespace

double MCrckHashinPS(double s22, double s12, double xt22, double xc22, double x12, double x23) {
  if (s22 >= 0.0) return std::sqrt(sq(s22 / xt22) + sq(s12 / x12));
  const double q = sq(s12 / x12) + sq(s22 / (2.0 * x23));
  const double lin = (sq(xc22 / (2.0 * x23)) - 1.0) * s22 / xc22;
  return hashin_root(q, lin);
}

double MCrckHashin3D(double s22, double s12, double s13, double s23, double xt22, double xc22, double x12,
                     double x23) {
  const double shear = (s12 * s12 + s13 * s13) / (x12 * x12) + sq(s23 / x23);
  if (s22 >= 0.0) return std::sqrt(sq(s22 / xt22) + shear);
  const double lin = (sq(xc22 / (2.0 * x23)) - 1.0) * s22 / xc22;
  return hashin_root(sq(s22 / (2.0 * x23)) + shear, lin);
}

double MCrckHashinComplete(double s22, double s33, double s12, double s13, double s23, double xt22, double xc22,
                           double x12, double x23) {
  const double v = s22 + s33;
  const double rest = (s23 * s23 - s22 * s33) / (x23 * x23) + (s12 * s12 + s13 * s13) / (x12 * x12);
  if (v >= 0.0) {
    const double q = sq(v / xt22) + rest;
    return q <= 0.0 ? 0.0 : std::sqrt(q);
  }
  const double lin = (sq(xc22 / (2.0 * x23)) - 1.0) * v / xc22;
  return hashin_root(v * v / (4.0 * x23 * x23) + rest, lin);
}

double MCrckHashin1989(double s22, double s33, double s12, double s13, double s23, double xt22, double xc22,
                       double xt33, double xc33, double x12, double x13, double x23) {
  const double v = s22 + s33;
  const double rest = (s23 * s23 - s22 * s33) / (x23 * x23) + sq(s12 / x12) + sq(s13 / x13);
  if (v >= 0.0) {
    const double q = v * v / (xt22 * xt33) + rest;
    if (q <= 0.0) {
      if (!all_finite(s22, s33, s12, s13, s23)) return kNaN;
      hashin_note();
      return 0.0;
    }
    return std::sqrt(q);
  }
  const double q = v * v / (4.0 * x23 * x23) + rest;
  const double lin = (s22 / xc22 + s33 / xc33) * (xc22 * xc33 / (4.0 * x23 * x23) - 1.0);
  const double disc = 4.0 * q + lin * lin;
  if (disc < 0.0) {
    if (!all_finite(s22, s33, s12, s13, s23)) return kNaN;
    hashin_note();
    return 0.0;
  }
  const double d = std::sqrt(disc) - lin;
  return d == 0.0 ? 0.0 : 2.0 * q / d;
}

double MCrckChristensen(double s22, double s33, double s12, double s13, double s23, double xt22, double xc22,
                        double xt33, double xc33, double x12, double x13, double x23) {
  const double lin = (1.0 / xt22 - 1.0 / xc22) * s22 + (1.0 / xt33 - 1.0 / xc33) * s33;
  const double quad = (s23 * s23 - s22 * s33) / (x23 * x23) + sq(s12 / x12) + sq(s13 / x13) +
                      sq(s22 + s33) / std::sqrt(xt22 * xc22 * xt33 * xc33);
  const double disc = lin * lin + 4.0 * quad;
  // No positive root: a negative discriminant, or K < 0 and L < 0 (both
  // roots negative).
  if (disc < 0.0 || (quad < 0.0 && lin < 0.0)) {
    if (!all_finite(s22, s33, s12, s13, s23)) return kNaN;
    report(-1, "Note: Negative root during Christensen failure", "evaluation. Please check your input");
    return 0.0;
  }
  const double d = std::sqrt(disc) - lin;
  return d == 0.0 ? 0.0 : 2.0 * quad / d;
}

double MCrckChai(double s22, double s12, double s23, double xt22, double xc22, double x12, double x23,
                 const double* /*dang*/) {
  return std::sqrt(sq(s22 / y_of(s22, xt22, xc22)) + sq(s12 / x12) + sq(s23 / x23));
}

double MCrckChangChang(double s22, double s12, double xt22, double xc22, double x12) {
  return sq(s12 / x12) + std::abs(s22) / (s22 > 0.0 ? xt22 : xc22);
}

double MCrckCuntze2004(double s22, double s33, double s12, double s13, double s23, double xt22, double xc22,
                       double x12, double x13, const double* gp, const double* mint) {
  if (any_nan(s22, s33, s12, s13, s23)) return kNaN;
  // No load: every component the criterion reads is 0.
  if (s22 == 0.0 && s33 == 0.0 && s12 == 0.0 && s13 == 0.0 && s23 == 0.0) return 0.0;
  const double bs = gp ? gp[0] : 0.13, btau = gp ? gp[1] : 1.5, bt = gp ? gp[2] : 0.4;
  const double m = mint ? *mint : 2.5;
  constexpr double kFloor = 0.01;
  const double v = s22 + s33, w = sq(s22 - s33) + 4.0 * s23 * s23;
  // Transverse tension: the larger principal transverse stress over Xt22.
  double et = (v + std::sqrt(w)) / (2.0 * xt22);
  if (et < 0.0) et = kFloor;
  // Shear.
  const double i4 = s12 * s12 + s13 * s13;
  const double cube = std::pow(0.5 * (x12 + x13), 3);
  const double z = (std::pow(i4, 1.5) + 2.0 * bs * (s22 * s12 * s12 + s33 * s13 * s13 + 2.0 * s12 * s13 * s23)) / cube;
  const double es = z < 0.0 ? kFloor : std::pow(z, 0.3333333333333333);
  // Transverse compression: E_c is the larger reciprocal of the roots
  // r = -c/2 -+ k of r^2 + c r - Xc22^2/J, that is the larger root of
  // e^2 - p e - q = 0 with p = c J/Xc22^2 = (b_tau - 1) v/Xc22 and
  // q = J/Xc22^2.  Taken in that form it stays exact when J is small against
  // v Xc22 (k - c/2 would cancel to 0 and its reciprocal overflow), and J = 0
  // gives the limit max(p, 0).
  const double j = bt * i4 + btau * w;
  const double p = (btau - 1.0) * v / xc22, q = j / (xc22 * xc22);
  const double disc = 0.25 * p * p + q;
  double ec;
  if (disc < 0.0) {
    if (!all_finite(s22, s33, s12, s13, s23)) return kNaN;
    // No real root (J < 0): the note, k = 0 and the reciprocal of -c/2.
    cuntze_note();
    // With v = 0 that reciprocal does not exist; the floor stands for it.
    const double c = (btau - 1.0) * v * xc22 / j;
    ec = c != 0.0 ? -2.0 / c : kFloor;
  } else {
    const double r = std::sqrt(disc);
    // The larger root p/2 + r, through the product of the roots (-q) when
    // p < 0 so that neither form subtracts nearly equal numbers.
    ec = p >= 0.0 ? 0.5 * p + r : -q / (0.5 * p - r);
  }
  if (ec < 0.0) ec = kFloor;
  return std::pow(std::pow(et, m) + std::pow(es, m) + std::pow(ec, m), 1.0 / m);
}

double MCrckCuntze2012(double s22, double s33, double s12, double s13, double s23, double xt22, double xc22,
                       double x12, const double* gp, const double* mint) {
  if (s22 == 0.0 && s33 == 0.0 && s12 == 0.0 && s13 == 0.0 && s23 == 0.0) return 0.0;
  const double mu = gp ? gp[0] : 0.16, b = gp ? gp[1] : 1.16;
  const double m = mint ? *mint : 2.4;
  const double i = mu * (2.0 * s22 * s12 * s12 + 2.0 * s33 * s13 * s13 + 4.0 * s23 * s13 * s12);
  const double w = s12 * s12 + s13 * s13;
  const double n = i + std::sqrt(4.0 * x12 * x12 * w * w + i * i);
  double es = 0.0;
  if (n < 0.0) {
    if (!all_finite(s22, s33, s12, s13, s23)) return kNaN;
    cuntze_note();
  } else {
    es = std::max(std::sqrt(n / (2.0 * x12 * x12 * x12)), 0.0);
  }
  const double h = std::sqrt(4.0 * s23 * s23 + sq(s22 - s33));
  const double ec = std::max(((b - 1.0) * (s22 + s33) + b * h) / xc22, 0.0);
  const double et = std::max((s22 + s33 + h) / (2.0 * xt22), 0.0);
  return std::pow(std::pow(et, m) + std::pow(ec, m) + std::pow(es, m), 1.0 / m);
}

double MCrckBahei(const double* stressvector, double xnorm, double xshear, int nstress, const double* interphase,
                  int* failmode) {
  double s[6];
  if (!failure::nye_stress(stressvector, nstress, s, "Unsupported number of components in MCrckBahei")) return 0.0;
  if (failure::any_nan_in(s, 6)) return kNaN;
  const double s11 = s[0], s22 = s[1], s33 = s[2], s12 = s[3], s13 = s[4], s23 = s[5];
  double e[3] = {0.0, 0.0, 0.0};
  if (!interphase || interphase[0] == -1.0 || interphase[1] == -1.0) {
    e[0] = (s11 * s11 + s22 * s22 + s33 * s33 - s11 * s22 - s22 * s33 - s11 * s33) / (xnorm * xnorm) +
           3.0 * (s12 * s12 + s13 * s13 + s23 * s23) / (xshear * xshear);
  } else {
    e[1] = failure::shear_beyond_friction(std::sqrt(s13 * s13 + s23 * s23), interphase[1], s33) / interphase[0];
    e[2] = std::max(s33, 0.0) / xnorm;
  }
  return failure::largest_mode(e, 3, failmode, failure::all_finite_in(s, 6));
}

}  // namespace taviro::mccollection

namespace taviro::failure {

bool nye_stress(const double* v, int n, double* s, const char* refusal) {
  for (int i = 0; i < 6; ++i) s[i] = 0.0;
  if (n == 3) {
    s[0] = v[0], s[1] = v[1], s[3] = v[2];
  } else if (n == 4) {
    for (int i = 0; i < 4; ++i) s[i] = v[i];
  } else if (n >= 6) {
    for (int i = 0; i < 6; ++i) s[i] = v[i];
  } else {
    report(-2, refusal);
    return false;
  }
  return true;
}

double largest_mode(const double* e, int n, int* failmode, bool finite) {
  if (!finite && any_nan_in(e, n)) return kNaN;
  int mode = 0;
  for (int k = 1; k < n; ++k)
    if (e[k] > e[mode]) mode = k;
  if (failmode && *failmode < 0 && e[mode] >= 1.0) *failmode = mode + 1;
  return e[mode];
}

}  // namespace taviro::failure
