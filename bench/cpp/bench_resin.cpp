// Per-point cost of the resin routines of a resin user material: the
// isotropic property set plus the strain-softened orthotropic constants (six
// calibration-table lookups), the split-law stress with its central-
// difference tangent (12 law evaluations), one converging cure step, the
// endochronic law thirteen times (one point with its tangent), the
// deviatoric-volumetric law, and the plasticity update with its trace sent
// to /dev/null.  Prints nanoseconds per call (best of a few repetitions) to
// standard error.
//
//   cmake -S . -B build/bench -G Ninja -DTAVIRO_BUILD_BENCH=ON
//   cmake --build build/bench --target bench_resin
//   build/bench/bench/cpp/bench_resin
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/state.hpp"
#include "mechanics/elasticity.hpp"
#include "mechanics/prony.hpp"
#include "mechanics/resin.hpp"
#include "bench_common.hpp"

using namespace taviro;

namespace {

using taviro::bench::g_sink;

// Best of seven repetitions.
double ns_per_call(auto&& fn, long calls) { return taviro::bench::ns_per_call(fn, calls, 7); }

void fill(Allocatable<double, 3>& t, int rows, double scale) {
  t.allocate(2, rows, 2);
  for (int k = 1; k <= 2; ++k)
    for (int i = 1; i <= rows; ++i) {
      const double x = -0.05 + 0.1 * (i - 1) / (rows - 1);
      t(k, i, 1) = x;
      t(k, i, 2) = scale * k * (1.0 + 100.0 * std::fabs(x));
    }
}

}  // namespace

int main() {
  materialdata::temperatures.allocate(2);
  materialdata::temperatures(1) = 293.0;
  materialdata::temperatures(2) = 353.0;
  fill(materialdata::normalprops, 8, 10.0);
  fill(materialdata::shearprops, 8, 5.0);
  materialdata::nnormaldata = materialdata::nsheardata = 8;

  const double props[21] = {3500.0, 0.35, 1e-5, 80.0, 2.0, 15.0, 1.5, 100.0, -0.1, 293.0,
                            2500.0, 0.38, 2e-5, 60.0, 2.4, 25.0, 1.7, 90.0, -0.12, 353.0, 0.05};
  double out[18], stran[6] = {}, endstran[6] = {0.01, -0.02, 0.004, 0.015, -0.03, 0.007};
  double e, nu, num, gamma, degr, xt, xc, np, aw, ew;
  const double props_time = ns_per_call(
      [&](long i) {
        const double temp = 300.0 + 0.01 * static_cast<double>(i & 1023);
        resin::GetResinProperties(props, 21, temp, e, nu, num, gamma, degr, xt, xc, np, aw, ew, 1);
        resin::GetResinOrthotropicProperties(props, 21, temp, 0.1, stran, endstran, out[0], out[1], out[2], out[3],
                                             out[4], out[5], out[6], out[7], out[8], out[9], out[10], out[11],
                                             out[12], out[13], out[14], out[15], out[16], out[17], 1, 0.0);
        g_sink = e + out[0] + out[9];
      },
      100000);
  std::fprintf(stderr, "resin properties + orthotropic constants (6 lookups): %8.1f ns\n", props_time);

  const double law_props[5] = {3500.0, 30.0, 0.35, 2e-5, 1.0};
  double stress[6], s0[6] = {}, strain[6] = {0.02, -0.01, 0.005, 0.03, -0.01, 0.02}, ddsdde[36];
  const double tangent = ns_per_call(
      [&](long i) {
        strain[0] = 0.02 + 1e-7 * static_cast<double>(i & 1023);
        elasticity::GetStressFromIsotropicViscoElasticity(stress, strain, law_props, 6, 3, 5);
        elasticity::GetNumericalTangentReal(ddsdde, elasticity::GetStressFromIsotropicViscoElasticity, law_props,
                                            stress, s0, strain, 6, 3, 5, false);
        g_sink = stress[0] + ddsdde[7];
      },
      50000);
  std::fprintf(stderr, "split-law stress + central-difference tangent:        %8.1f ns\n", tangent);

  const double fit[8] = {2.0e5, 6.0e4, 1.5e6, 5.5e4, 1.5, 0.5, 1.5, 600.0};
  const double cure = ns_per_call(
      [&](long i) {
        g_sink = prony::FuncDegree(fit, 410.0, 0.2 + 1e-6 * static_cast<double>(i & 1023), 0.5, 0.95, 8);
      },
      100000);
  std::fprintf(stderr, "cure degree of one converging step:                   %8.1f ns\n", cure);

  // Endochronic law: the stress with the new state, then the 12 perturbed
  // evaluations of the tangent (dtime 0, state not written).
  const double eprops[11] = {3000.0, 20.0, 0.35, 800.0, 150.0, 100.0, 200.0, 150.0, 120.0, 80.0, 60.0};
  double statev[42] = {}, est[6], de6[6] = {0.0005, -0.0002, 0.0001, 0.0003, 0.0, 0.0001};
  const double e0[6] = {0.01, -0.004, 0.002, 0.003, 0.001, -0.002};
  const double endo = ns_per_call(
      [&](long i) {
        de6[0] = 0.0005 + 1e-9 * static_cast<double>(i & 1023);
        double st[42];
        for (int k = 0; k < 42; ++k) st[k] = statev[k];
        resin::EndochroneViscoPlasticity(e0, de6, eprops, est, st, 0.1, 11, 42, true, true);
        double acc = est[0];
        for (int c = 0; c < 6; ++c)
          for (int sgn = -1; sgn <= 1; sgn += 2) {
            double dp[6];
            for (int k = 0; k < 6; ++k) dp[k] = de6[k];
            dp[c] += sgn * 1e-8;
            resin::EndochroneViscoPlasticity(e0, dp, eprops, est, statev, 0.0, 11, 42, false, true);
            acc += est[c];
          }
        g_sink = acc;
      },
      50000);
  std::fprintf(stderr, "endochronic law, 13 evaluations (one point):          %8.1f ns\n", endo);

  const double dv_props[5] = {0, 0, 0, 0, 1.0};
  double dv_strain[6] = {0.01, -0.004, 0.002, 0.003, 0.001, -0.002}, dv_stress[6], dv_tan[36];
  const double devvol = ns_per_call(
      [&](long i) {
        dv_strain[0] = 0.01 + 1e-9 * static_cast<double>(i & 1023);
        elasticity::GetStressFromDevVolDecomposition(dv_stress, dv_strain, dv_props, 6, 3, 5, dv_tan);
        g_sink = dv_stress[0] + dv_tan[7];
      },
      200000);
  std::fprintf(stderr, "deviatoric-volumetric law:                            %8.1f ns\n", devvol);

  // The plasticity trace goes to /dev/null.
  if (!std::freopen("/dev/null", "w", stdout)) return 1;
  const double pprops[8] = {3000.0, 3300.0, 1100.0, 0.35, 0.40, 1000.0, 20.0, 0.3};
  const double pzero[6] = {}, pde[6] = {0.02, 0, 0, 0.01, 0, 0};
  double pstress[6], ptan[36], eqp = 0.0;
  const double plast = ns_per_call(
      [&](long) {
        for (int k = 0; k < 6; ++k) pstress[k] = 0.0;
        elasticity::GetStressFromPlastitcity(pstress, eqp, ptan, pzero, pde, pprops, 6, 3, 8, 300.0);
        g_sink = pstress[0];
      },
      20000);
  std::fprintf(stderr, "plasticity update with its trace (plastic step):      %8.1f ns\n", plast);
  return 0;
}
