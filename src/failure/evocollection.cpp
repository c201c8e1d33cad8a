/*
 * Pointwise damage-evolution kernels: a time-weighted blend of old and new damage, the norm of one
 * column of a Voigt tensor, bilinear softening with a crack-band final strain, and a delamination
 * growth strain. BiLinearEvolution and CrackBandFinalStrain share regularised_final_strain, so
 * both keep the final strain at least 1.2 times the onset strain. No state is kept between calls.
 */
#include "failure/evocollection.hpp"

#include <cmath>
#include <limits>

#include "core/errorhandling.hpp"

namespace taviro::evocollection {

namespace {
constexpr double kMinLength = 0.001;  // below it no new final strain is set
constexpr double kFloor = 1.2;        // final strain at least 1.2 times the onset
}  // namespace

void TimeRegularization(const double* d_old, const double* d_new, double dt_inc, double reg_factor, double* d_reg,
                        int num) {
  const double eta = reg_factor * dt_inc;
  // With reg_factor 1 and dt_inc 0.1, eta is 0.1 and d_reg is the plain mean of old and new;
  // reg_factor 0 gives d_new.
  for (int i = 0; i < num; ++i) d_reg[i] = (eta * d_old[i] + dt_inc * d_new[i]) / (eta + dt_inc);
}

double EquivalentQuadStressStrain(const double* tens, int nn) {
  if (nn < 1 || nn > 3) {
    report(-2, "Unsupported axis in EquivalentQuadStressStrain");
    return 0.0;
  }
  // Voigt (11, 22, 33, 23, 13, 12) as the symmetric tensor, column nn.
  static constexpr int kColumn[3][3] = {{0, 5, 4}, {5, 1, 3}, {4, 3, 2}};
  double s = 0.0;
  for (int i = 0; i < 3; ++i) {
    const double t = tens[kColumn[i][nn - 1]];
    s += t * t;
  }
  return std::sqrt(s);
}

namespace {
double regularised_final_strain(double eps0, double sig_f, double gc, double lc) {
  return std::fmax(2.0 * gc / (sig_f * lc), kFloor * eps0);
}
}  // namespace

void BiLinearEvolution(double eps, double eps0, double sig_f, double gc, double lc, double& d, double& eps1) {
  // When |lc| is below 0.001, eps1 keeps the value passed in, so the caller's final strain carries
  // over.
  if (std::fabs(lc) >= kMinLength) eps1 = regularised_final_strain(eps0, sig_f, gc, lc);
  d = eps1 / (eps1 - eps0) * (1.0 - eps0 / eps);
}

double CrackBandFinalStrain(double eps0, double sig_f, double gc, double lc) {
  if (lc > 0.0 && lc <= std::numeric_limits<double>::max()) return regularised_final_strain(eps0, sig_f, gc, lc);
  return kFloor * eps0;
}

double DGStrainRhead(double eps_c, double gic, double a11, const double* r_stiff) {
  if (eps_c == 0.0) return 0.0;
  const double r = r_stiff ? *r_stiff : 0.0;
  const double a = 1.0 + r, b = 3.0 + r, c = 1.0 - r;
  return (std::sqrt(c * (2.0 * gic / (a11 * eps_c * eps_c) + b) + a * a) - a) * eps_c / c;
}

}  // namespace taviro::evocollection
