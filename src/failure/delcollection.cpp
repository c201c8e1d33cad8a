#include "failure/delcollection.hpp"

#include <algorithm>
#include <cmath>

#include "failure/nonfinite.hpp"

namespace taviro::delcollection {

namespace {

double sq(double x) { return x * x; }

// Strict sign test: only a positive normal stress takes the tensile value.
double by_sign(double s, double t, double c) { return s > 0.0 ? t : c; }

}  // namespace

double DelChai(double s22l, double s13l, double s23u, double xt22l, double xc22l, double x23u, double ilssl,
               double df1, double df2, double df3) {
  if (failure::any_nan(s22l, s13l, s23u)) return failure::kNaN;
  const double q = df1 * sq(s22l / by_sign(s22l, xt22l, xc22l)) + df2 * sq(s23u / x23u) +
                   1.875 * df3 * sq(s13l / ilssl);
  if (q > 0.0) return std::sqrt(q);
  // Not positive, or undefined for an infinite stress.
  return std::isnan(q) && !failure::all_finite(s22l, s13l, s23u) ? failure::kNaN : 0.0;
}

double DelChoiChang(double s22l, double s13l, double s23u, double xt22l, double xc22l, double ilssl, double ilssu,
                    const double* da) {
  const double d = da ? *da : 1.8;
  return std::sqrt(d * (sq(s23u / ilssu) + sq(s22l / by_sign(s22l, xt22l, xc22l)) + sq(s13l / ilssl)));
}

double DelPuck(double s33, double s13, double s23, double xt22, double xc22, double ilss, const double* gp) {
  static constexpr double kGp[4] = {0.3, 0.2, 0.15, 0.15};
  const double* p = gp ? gp : kGp;
  const double ra = xc22 / (2.0 * (1.0 + p[3]));
  const double m = s23 * s23 + s13 * s13;
  const double shear = sq(s23 / ra) + sq(s13 / ilss);
  if (s33 >= 0.0) {
    const double u = m > 0.0 ? (p[2] * s23 * s23 / ra + p[0] * s13 * s13 / ilss) / m : 0.0;
    return u * s33 + std::sqrt(sq((1.0 / xt22 - u) * s33) + shear);
  }
  const double c = m > 0.0 ? (p[3] * s23 * s23 / ra + p[1] * s13 * s13 / ilss) * s33 / m : 0.0;
  return std::sqrt(shear + c * c) + c;
}

double DelHashin(double s33, double s13, double s23, double xt22, double xc22, double ilss) {
  return std::sqrt(sq(s33 / by_sign(s33, xt22, xc22)) + sq(s23 / ilss) + sq(s13 / ilss));
}

double DelOchoaEngblom(double s33, double s13, double s23, double xt33, double xc33, double ilss) {
  return std::sqrt((s13 * s13 + s23 * s23) / (ilss * ilss) + sq(s33 / by_sign(s33, xt33, xc33)));
}

double DelLee(double s33, double s12, double s13, double xt33, double xc33, double ilss) {
  if (failure::any_nan(s33, s12, s13)) return failure::kNaN;
  return std::max(s33 / by_sign(s33, xt33, xc33), std::sqrt(s12 * s12 + s13 * s13) / ilss);
}

}  // namespace taviro::delcollection

namespace taviro::cccollection {

namespace {

// The core effort: the point effort e(s33, tau) of each of the three points
// (upper, middle, lower) that is in compression or unloaded (s33 <= 0), 1e-20
// for a point in tension, and the largest of the three.  With a finite
// stress a point whose effort is not a number is skipped (the effort is not
// a number only when all three are); a stress component that is not a
// number, a point under infinite tension, or a point effort that an
// infinite stress leaves undefined gives no effort (not a number).
template <class E>
double core_effort(const double (&s33)[3], const double* const (&tau)[3], E&& point) {
  bool finite = true;
  for (int k = 0; k < 3; ++k) {
    if (failure::any_nan(s33[k], tau[k][0], tau[k][1]) || (std::isinf(s33[k]) && s33[k] > 0.0)) return failure::kNaN;
    finite = finite && failure::all_finite(s33[k], tau[k][0], tau[k][1]);
  }
  double r = failure::kNaN;
  for (int k = 0; k < 3; ++k) {
    const double e = s33[k] > 0.0 ? 1e-20 : point(s33[k], tau[k]);
    if (std::isnan(e)) {
      if (!finite) return failure::kNaN;
    } else if (std::isnan(r) || e > r) {
      r = e;
    }
  }
  return r;
}

}  // namespace

double CCPetras(double s33u, double s33m, double s33l, const double* taou, const double* taom, const double* taol,
                double xc33, double x13, double x23) {
  return core_effort({s33u, s33m, s33l}, {taou, taom, taol}, [&](double s33, const double* tau) {
    return std::abs(s33) / xc33 + std::abs(tau[0]) / x23 + std::abs(tau[1]) / x13;
  });
}

double CCBesant(double s33u, double s33m, double s33l, const double* taou, const double* taom, const double* taol,
                double xc33, double x13, double x23, double besantexponent) {
  const double n = besantexponent;
  return core_effort({s33u, s33m, s33l}, {taou, taom, taol}, [&](double s33, const double* tau) {
    // The n-norm of the three stress ratios, free of the stress unit: taken
    // relative to the largest ratio m (positive and finite), so that no
    // power overflows or underflows at large exponents,
    // m (sum (r/m)^n)^(1/n).
    const double r[3] = {std::abs(s33) / xc33, std::abs(tau[0]) / x23, std::abs(tau[1]) / x13};
    const double m = std::max({r[0], r[1], r[2]});
    if (m > 0.0 && std::isfinite(m)) {
      return m * std::pow(std::pow(r[0] / m, n) + std::pow(r[1] / m, n) + std::pow(r[2] / m, n), 1.0 / n);
    }
    return std::pow(std::pow(r[0], n) + std::pow(r[1], n) + std::pow(r[2], n), 1.0 / n);
  });
}

}  // namespace taviro::cccollection
