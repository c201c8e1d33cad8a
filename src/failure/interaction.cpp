// Impact contact laws, nearest-element bookkeeping and the Hugoniot limit.
#include "failure/interaction.hpp"

#include <cmath>

#include "core/array.hpp"
#include "core/errorhandling.hpp"
#include "math/polynomial.hpp"

namespace taviro::interaction {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kThird = 0.3333333333333333;
constexpr double kEpsilon = 2.220446049250313e-16;

// Effective modulus of two elastic bodies.
inline double hertz_modulus(double e1, double nu1, double e2, double nu2) {
  return 1.0 / ((1.0 - nu1 * nu1) / e1 + (1.0 - nu2 * nu2) / e2);
}

// The same without the second body's Poisson term.
inline double rigid_modulus(double e1, double nu1, double e2) { return 1.0 / ((1.0 - nu1 * nu1) / e1 + 1.0 / e2); }

inline bool positive_finite(double x) { return x > 0.0 && x <= kHuge; }

// The elastic laws give no stiffness without a positive effective modulus
// and a positive radius (for the sphere the effective one, so that a flat
// impactor on a curved target still counts); a report leaves k unwritten.
bool elastic_inputs_usable(int csflag, double eeff, double reff, double r1, double r2) {
  if (!positive_finite(eeff)) {
    report(-3, "Contact stiffness needs E* > 0: check the moduli and Poisson's ratios.");
    return false;
  }
  if (csflag != 6 && !positive_finite(reff)) {
    report(-3, "Contact stiffness needs 1/r1 + xcurv > 0 (r1 the impactor radius).");
    return false;
  }
  if (csflag == 6 && !(positive_finite(r1) && positive_finite(r2))) {
    report(-3, "Contact stiffness needs r1 > 0 and r2 > 0 (r2 the cylinder half length).");
    return false;
  }
  return true;
}

}  // namespace

void ContactStiffness(const double* args, int csflag, double& k, double& eeff, int numargs) {
  eeff = 0.0;
  if (numargs < 13) {
    report(-2, "Contact stiffness needs a list of 13 parameters");
    return;
  }
  auto P = cvec(args, 13);
  const double r1 = P(1), r2 = P(2), e1 = P(3), nu1 = P(4), xcurv = P(5);
  const double e2 = P(7), nu2 = P(8), pwr = P(9), fmax = P(10), amax = P(11), a0 = P(12);
  double fx = P(13);
  // Limits of the force the cylinder law sees (a NaN force stays NaN).
  if (fx < kEpsilon) fx = kEpsilon;
  if (fx > kHuge) fx = kHuge;
  const double reff = 1.0 / (1.0 / r1 + xcurv);

  switch (csflag) {
    case 0:
    case 1: {
      const double e = csflag == 0 ? hertz_modulus(e1, nu1, e2, nu2) : rigid_modulus(e1, nu1, e2);
      if (!elastic_inputs_usable(csflag, e, reff, r1, r2)) break;
      eeff = e;
      k = 4.0 / 3.0 * eeff * std::sqrt(reff);
      break;
    }
    case 2:
      k = fmax / std::pow(amax - a0, pwr);
      break;
    case 3:
      eeff = rigid_modulus(e1, nu1, e2);
      k = std::pow(fmax, pwr - 0.5) * std::pow(amax, 1.0 - pwr) / (std::pow(a0, pwr) * a0);
      break;
    case 4:
      report(-3, "Goldsmith is not implemented so far.");
      break;
    case 5:
      report(-3, "Goldsmith + Sun et. al is not implemented so far.");
      break;
    case 6: {
      const double e = hertz_modulus(e1, nu1, e2, nu2);
      if (!elastic_inputs_usable(csflag, e, reff, r1, r2)) break;
      eeff = e;
      // Half-width of the line contact of length 2 r2 under the force per
      // length fx / (2 r2), as contactradius flag 6 gives it.
      const double b = std::sqrt(4.0 * (fx / (2.0 * r2)) * r1 / (kPi * eeff));
      k = kPi * r2 * eeff / (std::log(r2 / b) + 1.886);
      break;
    }
    default:
      report(-3, "Unknown contact stiffness flag");
      break;
  }
}

void ContactLaw(double xold, const double* args, int clflag, double& fx, double& dfx, int numargs) {
  ContactLawWithSlopes(xold, args, clflag, fx, dfx, numargs, nullptr);
}

void ContactLawSlopes(const double* args, int numargs, double* slopes) {
  const int ns = numargs > 7 ? (numargs - 7) / 2 : 0;
  math::cubichermitianslopes(slopes, cvec(args + 7, ns), args + 7 + ns);
}

void ContactLawWithSlopes(double xold, const double* args, int clflag, double& fx, double& dfx, int numargs,
                          const double* slopes) {
  if (clflag < 0 || clflag > 2) {
    report(-3, "Unknown contact law flag");
  } else if (numargs < 7) {
    report(-2, "Contact law needs a list of at least 7 parameters");
  } else {
    auto P = cvec(args, numargs);
    double k = P(1);
    const double q = P(2), wiun = P(3), wpn = P(4), wpun = P(5), pwr = P(6), a0 = P(7);
    if (clflag == 1) {
      // Table of ns points: abscissae in args(8..7+ns), values after them.
      const int ns = (numargs - 7) / 2;
      double ktab = 0.0;
      if (slopes != nullptr)
        math::cubichermitianevaluate(&ktab, cvec(args + 7, ns), args + 7 + ns, slopes, cvec(&xold, 1));
      else
        math::cubichermitianinterpolation(&ktab, cvec(args + 7, ns), args + 7 + ns, cvec(&xold, 1));
      if (ktab > 0.0) k = ktab;
    }
    const double c = std::fabs(wiun + wpun);
    const double delta = q - wpn - a0 - xold * c;
    fx = k * std::pow(delta, pwr) - xold;
    dfx = -(pwr * c * k * std::pow(delta, pwr - 1.0)) - 1.0;
  }
  if (std::isnan(fx)) fx = 0.0;
  if (std::isnan(dfx)) dfx = -1.0;
}

double ContactDepth(const double* args, int cdflag, int numargs) {
  if (cdflag < 0 || cdflag > 2) return kHuge;
  if (numargs < (cdflag == 2 ? 4 : 3)) {
    report(-2, "Contact depth needs a list of (f, reff, eeff[, eps])");
    return kHuge;
  }
  auto P = cvec(args, numargs);
  switch (cdflag) {
    case 0:
      return std::pow(9.0 * P(1) * P(1) / (16.0 * P(2) * P(3) * P(3)), kThird);
    case 1:
      return P(1) / (2.0 * P(2) * P(3));
    default:
      return kPi * P(4) / 2.0;
  }
}

double ContactRadius(const double* args, int cdflag, int numargs) {
  if (cdflag < 0 || cdflag > 6) return kHuge;
  if (numargs < (cdflag >= 5 ? 4 : 3)) {
    report(-2, "Contact radius needs a list of (f, eeff, reff[, length])");
    return kHuge;
  }
  auto P = cvec(args, numargs);
  if (cdflag <= 4) return std::pow(3.0 * P(1) * P(3) / (4.0 * P(2)), kThird);
  return std::sqrt(4.0 * P(1) * P(3) / (kPi * P(4) * P(2)));
}

void ContactArea(double* dprops, const double* coord, int noel, int nimp, const double* elemlength) {
  double a = -1.0, b = -1.0;
  if (elemlength != nullptr) {
    b = elemlength[0];
    a = elemlength[1] == 0.0 ? elemlength[0] : elemlength[1];
  }
  // Element labels are positive: a point without one leaves the records.
  if (nimp < 1 || noel <= 0) return;
  auto D = mat(dprops, 12, nimp);
  auto X = cvec(coord, 3);
  for (index_t i = 1; i <= nimp; ++i) {
    const double dx = X(1) - D(2, i), dy = X(2) - D(3, i), dz = X(3) - D(4, i);
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    // A record without an element (slot 5 = 0: nothing recorded yet) takes
    // the first point; a recorded distance of 0, a point on the sensor,
    // stays like any other.
    if (D(5, i) == 0.0 || d < D(6, i)) {
      D(5, i) = static_cast<double>(noel);
      D(6, i) = d;
      if (a != -1.0 && b != -1.0) {
        D(8, i) = D(10, i) = b / 2.0;
        D(9, i) = D(11, i) = a / 2.0;
      }
    }
  }
}

double GetHugonoitElasticLimit(double yc, double nu) { return yc * (1.0 - nu) / (1.0 - 2.0 * nu); }

}  // namespace taviro::interaction
