/*
 * Scalar material laws that return either a reduction factor dnl in [0, 1) or a property value
 * from strain, stress, cycle count or temperature, plus in-situ strength formulas for embedded
 * plies. `GetMatParamByCurveFitting` turns the Kaestner, Krause or Hahn-Tsai dnl into a secant
 * property l (1 - dnl). For Hahn-Tsai it first finds a consistent stress with `math::fpsafe`, and
 * the map it iterates calls `FPHahnTsai` again with ns 2. The temperature laws add up smooth steps
 * between property levels. No function keeps state.
 */
#include "mechanics/nlcollection.hpp"

#include <cmath>

#include "math/rootfinding.hpp"

namespace taviro::nlcollection {

// The sign of eps is ignored and dnl rises from 0 towards 1; beta 100, eps 0.01 gives 1 - 1/2 =
// 0.5.
double NLKaestner(double beta, double eps) { return 1.0 - 1.0 / (1.0 + beta * std::fabs(eps)); }

// Exponential counterpart of Kaestner: beta 100, eps 0.01 gives 1 - e^-1, about 0.632.
double NLKrause(double beta, double eps) { return 1.0 - 1.0 / std::exp(beta * std::fabs(eps)); }

double NLHahnTsai(double tg, double beta, double sig, double eps) {
  // Also true for a NaN strain. This guard keeps the later division by eps away from zero.
  if (!(std::fabs(eps) > 0.0)) return 0.0;
  const double c = 3.0 * beta * tg * sig * sig;
  // Example: tg 1, beta 1, sig 1, eps 1 gives c = 3 and dnl = (3 - 2) / 4 = 0.25.
  return (c - 2.0 * beta * sig * sig * sig / eps) / (c + 1.0);
}

double FPHahnTsai(const double* args, int na, int ns) {
  const double sig = args[0], eps = args[1], tg = args[2], beta = args[3];
  // The fixed-point map: a new stress is the secant modulus tg (1 - dnl) times eps, and its fixed
  // point is the stress consistent with that modulus.
  if (ns == 2) return tg * (1.0 - NLHahnTsai(tg, beta, sig, eps)) * eps;
  if (ns == 1) {
    double xs = sig;
    int istat = 0;
    // Captureless, so it can be passed as a plain callable. Each pass re-enters this function with
    // ns 2.
    auto map = [](double& xnew, double* fargs, int n, int) { xnew = FPHahnTsai(fargs, n, 2); };
    math::fpsafe(map, xs, args, 1e-3, 100, na > 4 ? na : 4, 0, istat);
    return NLHahnTsai(tg, beta, xs, eps);
  }
  // Any ns other than 1 or 2 evaluates dnl at the given stress without iterating.
  return NLHahnTsai(tg, beta, sig, eps);
}

double NLAdam(double l, double x, double n, double nf, double alpha, double beta, const double* lg) {
  const double a = std::log10(lg[0]), b = std::log10(lg[1]);
  const double e = std::pow((std::log10(n) - a) / (std::log10(nf) - b), beta);
  // e runs from 0 at n = lg[0] towards 1 at n = nf (when lg[0] = lg[1]), so r falls from l to x.
  // With lg = (1, 1) and n = 1, e = 0, r = l, and the result is 0.
  const double r = x + (l - x) * std::pow(1.0 - e, 1.0 / alpha);
  return 1.0 - r / l;
}

double NLMahieux(double t, const double* props, const double* m, int ntrans) {
  // props(2i - 1), props(2i), props(2i + 1): level before, transition, level after.
  double p = props[2 * static_cast<long>(ntrans > 0 ? ntrans : 0)];
  for (long i = 1; i <= ntrans; ++i)
    p += (props[2 * i - 2] - props[2 * i]) * std::exp(-std::pow(t / props[2 * i - 1], m[i - 1]));
  return p;
}

double NLGibson(double t, const double* props, const double* xi, int ntrans) {
  double p = 0.0;
  for (long i = 1; i <= ntrans; ++i) {
    const double lo = props[2 * i - 2], hi = props[2 * i];
    // Each transition contributes a whole level, not a drop. props = (10, 5, 2) with xi 1 gives 6
    // at t = 0 and tends to 2 for large t.
    p += (lo + hi) / 2.0 - (lo - hi) / 2.0 * std::tanh(xi[i - 1] * t / props[2 * i - 1]);
  }
  return p;
}

}  // namespace taviro::nlcollection

namespace taviro::lamina {

double GetMatParamByCurveFitting(double l, double eta, double stress0, double strain0, double dstrain,
                                 int nlflag) {
  // Kaestner and Krause use the total strain after the increment. Hahn-Tsai instead uses the start
  // point (stress0, strain0).
  const double e = std::fabs(strain0 + dstrain);
  switch (nlflag) {
    case 1: return l * (1.0 - nlcollection::NLKaestner(eta, e));
    case 2: return l * (1.0 - nlcollection::NLKrause(eta, e));
    case 3: {
      // The order follows FPHahnTsai's (sig, eps, tg, beta), with l as tg and eta as beta.
      const double args[4] = {stress0, strain0, l, eta};
      return l * (1.0 - nlcollection::FPHahnTsai(args, 4, 1));
    }
    default: return l;
  }
}

}  // namespace taviro::lamina

namespace taviro::isscollection {

namespace {
constexpr double kPi = 3.141592653589793;
// pi / 180, converting degrees to radians.
constexpr double kDeg = 0.017453292519943295;
}  // namespace

void InSituLaRC04(const double* elastic, const double* gxc, double xt22, double x12, double t, double* ys,
                  double tlim) {
  if (t <= tlim) {
    const double e11 = elastic[0], e22 = elastic[1], nu12 = elastic[2], g12 = elastic[3];
    // l22 and l44 are the crack compliance factors that enter the thin-ply strengths.
    const double l22 = 2.0 * (1.0 / e22 - nu12 * nu12 / e11);
    const double l44 = 1.0 / g12;
    // sqrt(8 G / (pi t L)): with t = tlim (default 7e-4) the strength falls as 1 / sqrt(t).
    ys[0] = std::sqrt(8.0 * gxc[0] / (kPi * t * l22));
    ys[1] = std::sqrt(8.0 * gxc[1] / (kPi * t * l44));
  } else {
    // 1.12 sqrt(2) with 1.12 in single precision, and sqrt(2).
    ys[0] = 1.5839191966013624 * xt22;
    ys[1] = 1.4142135623730951 * x12;
  }
}

double InSituPuckPS(double xc11, double xc22, double x12, double theta_d, const double* gp) {
  const double pb = gp[1], pc = gp[3];
  // Loading at theta and at theta + 180 or -theta is the same: fold the
  // angle into [0, 90] degrees.
  const double theta = std::fabs(theta_d - 180.0 * std::round(theta_d / 180.0));
  const double c2 = std::cos(2.0 * theta * kDeg), s2 = std::sin(2.0 * theta * kDeg);
  // 1 + cos 2theta = 2 cos^2 theta, so this is xc11 / cos^2 theta. It equals xc11 at 0 degrees and
  // becomes unbounded near 90.
  const double xff = 2.0 * xc11 / (1.0 + c2);
  // Returning here keeps the division by s2 in tn away from sin 0.
  if (theta == 0.0) return xff;
  // Equals tan theta. It is compared with the threshold built from xc22, x12 and pc to pick one of
  // the two interfibre branches.
  const double tn = (1.0 - c2) / s2;
  const double bound = xc22 / (2.0 * (1.0 + pc)) / (std::sqrt(1.0 + 2.0 * pc) * x12);
  double xiff;
  if (tn <= bound) {
    const double w = (1.0 - c2) * pb;
    xiff = 2.0 * x12 / (std::sqrt(s2 * s2 + w * w) - w);
  } else {
    const double g = xc22 / (2.0 * (1.0 + pc) * x12);
    xiff = 2.0 * tn * xc22 / ((g * g + tn * tn) * s2);
  }
  if (theta == 90.0) return xiff;
  // The off-axis strength is the lower of the fibre bound and the interfibre bound.
  return xff < xiff ? xff : xiff;
}

void InSituChangLessard(double xt22, double ilss, double tratio, double dtmin_d, double* ys, const double* atod) {
  // Used when atod is null. It matches the Python default list.
  static const double kDefault[4] = {1.3, 0.7, 0.0, 1.0};
  const double* c = atod ? atod : kDefault;
  const double s = std::sin(dtmin_d * kDeg), lt = std::log(tratio);
  // exp(c1 ln tratio) = tratio^c1. With the defaults, dtmin 90 degrees and tratio 1, ys[0] = 2.3
  // xt22 and ys[1] = ilss.
  ys[0] = xt22 * (1.0 + c[0] * s / std::exp(c[1] * lt));
  ys[1] = ilss * (1.0 + c[2] * s / std::exp(c[3] * lt));
}

}  // namespace taviro::isscollection
