// Endochronic viscoplastic resin law of `resin` (after Krause).
#include <cmath>

#include "core/errorhandling.hpp"
#include "mechanics/resin.hpp"

namespace taviro::resin {

namespace {

constexpr double kSqrtTwoThirds = 0.816496580927726;
// Branch relaxation times 0.1, 1, 10, 100, 1000 and 10000, as their inverses.
constexpr double kInvTau[6] = {10.0, 1.0, 0.1, 0.01, 0.001, 0.0001};
constexpr double kDefaultE = 15.0;  // elastic modulus without material state

// Trace of the first three entries and the deviator (normal entries minus a
// third of the trace, shear entries as given).
constexpr double kThird = 1.0 / 3.0;

double deviator(const double* x, double* dev) {
  const double tr = x[0] + x[1] + x[2];
  const double mean = tr * kThird;
  for (int k = 0; k < 6; ++k) dev[k] = k < 3 ? x[k] - mean : x[k];
  return tr;
}

double magnitude(const double* x) {
  return std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2] + 2.0 * (x[3] * x[3] + x[4] * x[4] + x[5] * x[5]));
}

// Exact update of a relaxing stress s' = r - s/T over a step of h = dt/T
// with r constant in the step: s_new = s + phi r dt - decay s, with
// decay = 1 - e^-h and phi = decay / h (exactly 1 at h = 0, so that a step
// without relaxation takes the increment elastically to the bit).
struct Relaxation {
  double decay, phi;
  explicit Relaxation(double h) : decay(-std::expm1(-h)), phi(h == 0.0 ? 1.0 : decay / h) {}
};

}  // namespace

void EndochroneViscoPlasticity(const double* stran, const double* dstrain, const double* props, double* stress,
                               double* statev, double dtime, int nprops, int nstatev, bool writesdv, bool matstate) {
  for (int k = 0; k < 6; ++k) stress[k] = 0.0;
  if (nprops < 11 || nstatev < 42) {
    report(-2, "Too few properties or state variables in EndochroneViscoPlasticity");
    return;
  }
  const double e = matstate ? props[0] : kDefaultE;
  const double b = matstate ? props[1] : 0.0;
  const double nu = props[2], dp = props[3], cp = props[4];
  const double r_shear = 1.0 / (1.0 + nu), r_bulk = 1.0 / (1.0 - 2.0 * nu);  // 2G = E r_shear, 3K = E r_bulk
  const double k = e * r_bulk * kThird, g2 = e * r_shear;

  double total[6], ed[6];
  for (int m = 0; m < 6; ++m) total[m] = stran[m] + dstrain[m];
  const double tr = deviator(total, ed);
  const double gd = g2 / std::exp(b * magnitude(ed) / (kSqrtTwoThirds * (1.0 + nu)));
  const double kv = k * tr / std::exp(std::fabs(tr) * b * r_bulk);
  double out[6];  // accumulated locally, so that the stores do not alias the state
  for (int m = 0; m < 6; ++m) out[m] = gd * ed[m] + (m < 3 ? kv : 0.0);
  if (!matstate) {
    for (int m = 0; m < 6; ++m) stress[m] = out[m];
    return;
  }

  double de[6];
  const double dtr = deviator(dstrain, de);
  const double z = magnitude(dstrain);  // intrinsic time of the full increment

  // Endochronic plastic part.
  const double g2p = dp * r_shear, k3p = dp * r_bulk, c1z = cp / std::sqrt(2.0 * nu * nu + 1.0) * z;
  const Relaxation rp(c1z);  // in the intrinsic time
  double pd[6], pnew[6];
  const double ptr = deviator(statev, pd);
  const double dpv = (k3p * dtr * rp.phi - rp.decay * ptr) * kThird;
  for (int m = 0; m < 6; ++m) {
    pnew[m] = statev[m] + (g2p * de[m] * rp.phi - rp.decay * pd[m]) + (m < 3 ? dpv : 0.0);
    out[m] += pnew[m];
  }

  // Maxwell branches.
  double qnew[36];
  for (int j = 0; j < 6; ++j) {
    const double* q = statev + 6 + 6 * j;
    const double g2j = props[5 + j] * r_shear, k3j = props[5 + j] * r_bulk;
    const Relaxation rq(dtime * kInvTau[j]);
    double qd[6];
    const double r = deviator(q, qd);
    const double dqv3 = (k3j * dtr * rq.phi - rq.decay * r) * kThird;
    for (int m = 0; m < 6; ++m) {
      qnew[6 * j + m] = q[m] + (g2j * de[m] * rq.phi - rq.decay * qd[m]) + (m < 3 ? dqv3 : 0.0);
      out[m] += qnew[6 * j + m];
    }
  }
  for (int m = 0; m < 6; ++m) stress[m] = out[m];
  if (!writesdv) return;
  for (int m = 0; m < 6; ++m) statev[m] = pnew[m];
  for (int m = 0; m < 36; ++m) statev[6 + m] = qnew[m];
}

}  // namespace taviro::resin
