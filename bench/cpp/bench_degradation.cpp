// Per-point cost of the crack-band degradation of an explicit ply material
// (BogenfeldDegradation on a cracked point, TensorDegradation of its
// stiffness, MatzenmillerDegradation of the continuum-damage material), and
// of the numerical tangent of the orthotropic law by central differences
// beside the cost of the twelve law evaluations it makes.  Prints
// nanoseconds per call (best of a few repetitions).
//
//   cmake -S . -B build/bench -G Ninja -DTAVIRO_BUILD_BENCH=ON
//   cmake --build build/bench --target bench_degradation
//   build/bench/bench/cpp/bench_degradation
#include <cstdio>

#include "failure/degradation.hpp"
#include "mechanics/elasticity.hpp"
#include "mechanics/lamina.hpp"
#include "bench_common.hpp"

using namespace taviro;

namespace {

using taviro::bench::g_sink;

// Best of seven repetitions.
double ns_per_call(auto&& fn, long calls) { return taviro::bench::ns_per_call(fn, calls, 7); }

const double kPly[9] = {181000.0, 10300.0, 10300.0, 0.28, 0.28, 0.4, 7170.0, 7170.0, 3700.0};
const double kPropvec[9] = {181000.0, 10300.0, 10300.0, 3700.0, 7170.0, 7170.0, 0.4, 0.28, 0.28};

void orthotropic(double* s, const double* e, const double* p, int ntens, int ndi, int nprops) {
  elasticity::GetStressFromOrthotropicElasticity(s, e, p, ntens, ndi, nprops);
}

}  // namespace

int main() {
  // A point past onset: the state holds eps0, sig_f, Gc, eps1.
  double sdv[4] = {-1, -1, -1, -1};
  double sv[6] = {20, 35, -4, 6, 2, 9}, ev[6];
  for (int k = 0; k < 6; ++k) ev[k] = sv[k] / 900.0;
  const double len[3] = {1.0, 0.5, 0.4}, props[5] = {0.6, 0.3, 1.1, 0.8, 0.9};
  degradation::BogenfeldDegradation(sdv, sv, ev, len, props, 3, 4, 5);
  double csix[36], cdeg[36], cmat[36];
  const double dn[3] = {0.1, 0.2, 0.05};
  degradation::MatzenmillerDegradation(kPropvec, csix, dn, 0.0, 0.0, 0.0);

  const double point = ns_per_call(
      [&](long i) {
        ev[1] = (2.0 + 1e-6 * static_cast<double>(i & 1023)) * sv[1] / 900.0;
        double d = degradation::BogenfeldDegradation(sdv, sv, ev, len, props, 3, 4, 5);
        d = d < 0.0 ? 0.0 : (d > 1.0 ? 1.0 : d);
        degradation::TensorDegradation(csix, cdeg, props[0], d, 2, 1);
        const double dd[3] = {0.0, d, 0.0};
        degradation::MatzenmillerDegradation(kPropvec, cmat, dd, 0.5 * d, 0.0, d);
        g_sink = cdeg[7] + cmat[7];
      },
      200000);
  std::printf("bogenfeld + tensor + matzenmiller degradation: %8.1f ns per point\n", point);
  const double bog = ns_per_call(
      [&](long i) {
        ev[1] = (2.0 + 1e-6 * static_cast<double>(i & 1023)) * sv[1] / 900.0;
        g_sink = degradation::BogenfeldDegradation(sdv, sv, ev, len, props, 3, 4, 5);
      },
      200000);
  const double ten = ns_per_call(
      [&](long i) {
        degradation::TensorDegradation(csix, cdeg, props[0], 0.3 + 1e-7 * static_cast<double>(i & 1023), 2, 1);
        g_sink = cdeg[7];
      },
      200000);
  const double mat = ns_per_call(
      [&](long i) {
        const double dd[3] = {0.0, 1e-7 * static_cast<double>(i & 1023), 0.0};
        degradation::MatzenmillerDegradation(kPropvec, cmat, dd, 0.1, 0.0, 0.2);
        g_sink = cmat[7];
      },
      200000);
  std::printf("  of which bogenfeld %.1f, tensor %.1f, matzenmiller %.1f ns\n", bog, ten, mat);

  double stress[6], s1[6] = {}, s0[6] = {}, de[6] = {1e-3, -2e-3, 5e-4, 1e-3, 3e-3, -1e-3}, ddsdde[36];
  const double law12 = ns_per_call(
      [&](long i) {
        de[0] = 1e-3 + 1e-9 * static_cast<double>(i & 1023);
        double acc = 0.0;
        for (int k = 0; k < 12; ++k) {
          de[k % 6] += 1e-12;
          orthotropic(stress, de, kPly, 6, 3, 9);
          acc += stress[k % 6];
        }
        g_sink = acc;
      },
      50000);
  const double tangent = ns_per_call(
      [&](long i) {
        de[0] = 1e-3 + 1e-9 * static_cast<double>(i & 1023);
        elasticity::GetNumericalTangentReal(ddsdde, orthotropic, kPly, s1, s0, de, 6, 3, 9, false);
        g_sink = ddsdde[7];
      },
      50000);
  std::printf("12 orthotropic law evaluations:                %8.1f ns\n", law12);
  std::printf("central-difference tangent of that law:       %8.1f ns (%.2f x)\n", tangent, tangent / law12);
  return 0;
}
