#include "failure/gpcollection.hpp"

#include <algorithm>
#include <cmath>

#include "core/errorhandling.hpp"
#include "failure/nonfinite.hpp"
#include "math/unitscale.hpp"
#include "mechanics/lamina_stress.hpp"

namespace taviro::gpcollection {

namespace {

double by_sign(double s, double xt, double xc) { return s >= 0.0 ? xt : xc; }

double sq(double x) { return x * x; }

// The load factor of L + K = 1: the positive root of r^2 - L r - K = 0,
// written so that neither form cancels (L >= 0: (L + sqrt)/2; L < 0:
// 2K/(sqrt - L)); K = 0 gives max(L, 0), the zero state 0.  Where no
// positive root exists (a negative discriminant, or K < 0 and L < 0, whose
// roots are both negative) the state is noted and gives 0, unless the stress
// (`finite` false) has an infinite component: then there is no effort (not
// a number).
double load_factor(double lin, double quad, bool finite) {
  const double disc = lin * lin + 4.0 * quad;
  if (disc < 0.0 || (quad < 0.0 && lin < 0.0)) {
    if (!finite) return failure::kNaN;
    report(-1, "Note: Negative root during polynomial failure", "evaluation. Please check your input");
    return 0.0;
  }
  const double root = std::sqrt(disc);
  if (lin >= 0.0) return 0.5 * (root + lin);
  return 2.0 * quad / (root - lin);
}

double mises6(const double* stress) { return lamina::GetMisesStress(stress, 6); }

// sqrt(q^2/3), formed on q scaled to order 1 (q^2 overflows from about
// 1e154).
double root_third_of_square(double q) {
  const int k = math::ToUnitScale(q);
  return math::FromUnitScale(std::sqrt(q * q / 3.0), k);
}

double trace3(const double* stress) { return stress[0] + stress[1] + stress[2]; }

// A resin law has no damage value (not a number) when a stress component
// is not a number, or an infinite one leaves the law's value v not a number.
bool no_damage_value(double v, const double* stress) {
  return failure::any_nan_in(stress, 6) || (std::isnan(v) && !failure::all_finite_in(stress, 6));
}

// The damage value v capped at 1, where there is one.
double capped(double v, const double* stress) {
  return no_damage_value(v, stress) ? failure::kNaN : std::min(1.0, v);
}

}  // namespace

double GPMaxNominal(double s11, double xt11, double xc11) {
  return std::abs(s11 / (s11 <= 0.0 ? xc11 : xt11));
}

double GPQuadNominal(double s11, double s12, double s13, double xt11, double x12, double x13) {
  const int k = math::ToUnitScale(s11, s12, s13);
  return math::FromUnitScale(std::sqrt(sq(s11 / xt11) + sq(s12 / x12) + sq(s13 / x13)), k);
}

double GPLinInteraction(double s11, double s22, double s12, double xt11, double xc11, double xt22, double xc22,
                        double x12) {
  // The shear strength does not depend on the sign of the shear: its ratio
  // adds to the normal ratios, which keep their signs.
  return std::abs(s11 / by_sign(s11, xt11, xc11) + s22 / by_sign(s22, xt22, xc22) + std::abs(s12) / x12);
}

double GPQuadInteraction(double s11, double s22, double s12, double xt11, double xc11, double xt22, double xc22,
                         double x12) {
  const int k = math::ToUnitScale(s11, s22, s12);
  const double a = s11 / by_sign(s11, xt11, xc11);
  const double b = s22 / by_sign(s22, xt22, xc22);
  return math::FromUnitScale(std::sqrt(sq(a) + sq(b) + sq(s12 / x12)), k);
}

double GPNorrisInteraction(double s11, double s22, double s12, double xt11, double xc11, double xt22, double xc22,
                           double x12) {
  const int k = math::ToUnitScale(s11, s22, s12);
  const double a = s11 / by_sign(s11, xt11, xc11);
  const double b = s22 / by_sign(s22, xt22, xc22);
  return math::FromUnitScale(std::sqrt(a * a - a * b + b * b + sq(s12 / x12)), k);
}

double GPYamadaSunInteraction(double s11, double s12, double s13, double xt11, double xc11, double x12, double x13) {
  const int k = math::ToUnitScale(s11, s12, s13);
  return math::FromUnitScale(std::sqrt(sq(s11 / by_sign(s11, xt11, xc11)) + sq(s12 / x12) + sq(s13 / x13)), k);
}

double GPPolynomial(double s11, double s22, double s33, double s12, double s13, double s23, double xt11, double xc11,
                    double xt22, double xc22, double xt33, double xc33, double x12, double x13, double x23,
                    const double* xint, const int* ptype) {
  const int k = math::ToUnitScale(s11, s22, s33, s12, s13, s23);
  const int type = ptype ? *ptype : 0;
  double f1 = 0.0, f2 = 0.0, f3 = 0.0, f11, f22, f33;
  if (type == 1) {
    f11 = 1.0 / sq(by_sign(s11, xt11, xc11));
    f22 = 1.0 / sq(by_sign(s22, xt22, xc22));
    f33 = 1.0 / sq(by_sign(s33, xt33, xc33));
  } else {
    f1 = 1.0 / xt11 - 1.0 / xc11;
    f2 = 1.0 / xt22 - 1.0 / xc22;
    f3 = 1.0 / xt33 - 1.0 / xc33;
    f11 = 1.0 / (xt11 * xc11);
    f22 = 1.0 / (xt22 * xc22);
    f33 = 1.0 / (xt33 * xc33);
  }
  double c12 = 0.0, c13 = 0.0, c23 = 0.0;
  if (xint) {
    const double k = 2.0 * *xint;
    if (type == 0) {
      c12 = k * std::sqrt(f11 * f22);
      c13 = k * std::sqrt(f11 * f33);
      c23 = k * std::sqrt(f22 * f33);
    } else if (type == 1 || type == 2) {
      c12 = k * (f11 + f22 - f33);
      c13 = k * (f11 + f33 - f22);
      c23 = k * (f22 + f33 - f11);
    }
  }
  const double lin = f1 * s11 + f2 * s22 + f3 * s33;
  const double quad = f11 * s11 * s11 + f22 * s22 * s22 + f33 * s33 * s33 + c12 * s11 * s22 + c13 * s11 * s33 +
                      c23 * s22 * s33 + sq(s12 / x12) + sq(s13 / x13) + sq(s23 / x23);
  return math::FromUnitScale(load_factor(lin, quad, failure::all_finite(s11, s22, s33, s12, s13, s23)), k);
}

double GPPolyCamanho(double s11, double s22, double s33, double s12, double s13, double s23, double xt11, double xc11,
                     double xt22, double xc22, double x12, double x13, double x23, const double* xint,
                     const int* ptype) {
  const int k = math::ToUnitScale(s11, s22, s33, s12, s13, s23);
  const int type = ptype ? *ptype : 0;
  double f11, f22, f1 = 0.0, f2 = 0.0;
  if (type == 0) {
    f11 = 1.0 / (xt11 * xc11);
    f22 = 1.0 / (xt22 * xc22);
    f1 = 1.0 / xt11 - 1.0 / xc11;
    f2 = 1.0 / xt22 - 1.0 / xc22;
  } else {
    f11 = 1.0 / sq(xt11);
    f22 = 1.0 / sq(xt22);
  }
  const double f33 = (type == 0 || type == 1) ? f22 : 0.0;
  const double f23 = f22 - 1.0 / (2.0 * sq(x23));
  const double u = (xint && std::abs(*xint) <= 1.0) ? 2.0 * *xint * std::sqrt(f11 * f22) : 0.0;
  double shear = sq(s12 / x12);
  if (type != 2) shear += sq(s13 / x13) + sq(s23) * 2.0 * (f22 - f23);
  const double lin = f1 * s11 + f2 * (s22 + s33);
  const double quad = f11 * s11 * s11 + f22 * s22 * s22 + f33 * s33 * s33 + u * s11 * s22 + u * s11 * s33 +
                      2.0 * f23 * s22 * s33 + shear;
  return math::FromUnitScale(load_factor(lin, quad, failure::all_finite(s11, s22, s33, s12, s13, s23)), k);
}

void GPHa(const double* stress, double xt, double xc, double np, double& d, double& di1, double& dmises,
          double& i1cr, double& misescr, double& life) {
  const double c = xc / xt;
  const double cn = std::pow(c, np);
  misescr = xt * std::pow((cn + c) / (c + 1.0), 1.0 / np);
  i1cr = xt * (cn + c) / (cn - 1.0);
  dmises = std::pow(mises6(stress) / misescr, np);
  di1 = trace3(stress) / i1cr;
  d = capped(dmises + di1, stress);
  if (d >= 1.0) life = 1.0;
}

void GPRaghava(const double* stress, double xt, double xc, double& d) {
  const double q = mises6(stress);
  const double f = (1.0 / xt - 1.0 / xc) * trace3(stress) + q * q / (xt * xc);
  d = capped(std::max(f, std::max(0.0, d)), stress);
}

void GPBauwens(const double* stress, double xt, double xc, double& d) {
  const double q = mises6(stress);
  const double f = 0.5 * ((1.0 / xt + 1.0 / xc) * q + (1.0 / xt - 1.0 / xc) * trace3(stress));
  d = capped(std::max(f, d), stress);
}

void GPDruckerPrager(const double* stress, double xt, double xc, double& d, double& di1) {
  constexpr double rs3 = 0.5773502691896258;  // 1/sqrt(3)
  constexpr double ts3 = 1.1547005383792517;  // 2/sqrt(3)
  const double q = mises6(stress);
  // di1 of the unstressed state, 2 xt xc/((xt + xc) sqrt 3).
  const double di1_0 = xt * xc / (xt + xc) * ts3;
  di1 = (xt - xc) / (xt + xc) * trace3(stress) * rs3 + di1_0 - root_third_of_square(q);
  if (no_damage_value(di1, stress)) {
    d = failure::kNaN;
  } else if (di1 <= 1e-12 * std::abs(di1_0)) {
    // On or beyond the surface (di1 is the distance inside it): failed.
    // Uniaxial stresses at xt or -xc leave a di1 of rounding size and
    // either sign (below 1.5e-15 xt xc/(xt + xc)); a band of 1e-12 of the
    // unstressed distance counts them as on the surface in every unit.
    d = 1.0;
  } else {
    d = std::max(0.0, d);
  }
}

}  // namespace taviro::gpcollection
