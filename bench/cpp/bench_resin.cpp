// Per-point cost of the resin routines of a resin user material: the
// isotropic property set plus the strain-softened orthotropic constants (six
// calibration-table lookups), the split-law stress with its central-
// difference tangent (12 law evaluations), and one converging cure step.
// Prints nanoseconds per call (best of a few repetitions).
//
//   cmake -S . -B build/bench -G Ninja -DTAVIRO_BUILD_BENCH=ON
//   cmake --build build/bench --target bench_resin
//   build/bench/bench/cpp/bench_resin
#include <chrono>
#include <cmath>
#include <cstdio>

#include "core/state.hpp"
#include "mechanics/elasticity.hpp"
#include "mechanics/prony.hpp"
#include "mechanics/resin.hpp"

using namespace taviro;

namespace {

volatile double g_sink;

template <typename Fn>
double ns_per_call(Fn&& fn, long calls) {
  double best = 1e300;
  for (int rep = 0; rep < 7; ++rep) {
    const auto t0 = std::chrono::steady_clock::now();
    for (long i = 0; i < calls; ++i) fn(i);
    const auto t1 = std::chrono::steady_clock::now();
    const double ns = std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(calls);
    if (ns < best) best = ns;
  }
  return best;
}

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
  std::printf("resin properties + orthotropic constants (6 lookups): %8.1f ns\n", props_time);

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
  std::printf("split-law stress + central-difference tangent:        %8.1f ns\n", tangent);

  const double fit[8] = {2.0e5, 6.0e4, 1.5e6, 5.5e4, 1.5, 0.5, 1.5, 600.0};
  const double cure = ns_per_call(
      [&](long i) {
        g_sink = prony::FuncDegree(fit, 410.0, 0.2 + 1e-6 * static_cast<double>(i & 1023), 0.5, 0.95, 8);
      },
      100000);
  std::printf("cure degree of one converging step:                   %8.1f ns\n", cure);
  return 0;
}
