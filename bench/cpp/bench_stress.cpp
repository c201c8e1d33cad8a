// Throughput of the per-point stress kernels, called the way a user material
// and a matrix criterion call them: the stress update with the specific
// strain energy (6 x 6 stiffness), and the action-plane tractions of a
// fracture-plane search (37 trial angles from -90 to 90 degrees in 5 degree
// steps).  Prints nanoseconds per call (best of a few repetitions).
//
//   cmake -S . -B build/bench -G Ninja -DTAVIRO_BUILD_BENCH=ON
//   cmake --build build/bench --target bench_stress
//   build/bench/bench/cpp/bench_stress
#include <cstdio>

#include "mechanics/lamina.hpp"
#include "mechanics/lamina_stress.hpp"
#include "bench_common.hpp"

using namespace taviro;

namespace {

using taviro::bench::g_sink;

// Best of seven repetitions.
double ns_per_call(auto&& fn, long calls) { return taviro::bench::ns_per_call(fn, calls, 7); }

const double kPly[9] = {181000.0, 10300.0, 10300.0, 0.28, 0.28, 0.4, 7170.0, 7170.0, 3700.0};

}  // namespace

int main() {
  double ddsdde[36];
  lamina::GetNyeStiffnessMatrix(kPly, ddsdde, 6);

  // Stress update and strain energy of one increment, incremental form.
  double stress[6] = {}, stress0[6] = {}, strain0[6] = {}, dstrain[6], sse = 0.0;
  for (int k = 0; k < 6; ++k) dstrain[k] = 1e-6 * (k + 1);
  const double update = ns_per_call(
      [&](long i) {
        dstrain[0] = 1e-9 * static_cast<double>(i & 1023);
        for (int k = 0; k < 6; ++k) stress0[k] = stress[k];
        lamina::GetStressVector(stress, ddsdde, strain0, dstrain, 3, false, false, 6);
        lamina::GetSpecificStrainEnergy(sse, stress, stress0, strain0, dstrain, 3, false, false, 6);
        g_sink = sse;
      },
      5'000'000);
  // Total (secant) form.
  const double update_total = ns_per_call(
      [&](long i) {
        dstrain[0] = 1e-9 * static_cast<double>(i & 1023);
        lamina::GetStressVector(stress, ddsdde, strain0, dstrain, 3, true, false, 6);
        lamina::GetSpecificStrainEnergy(sse, stress, stress0, strain0, dstrain, 3, true, false, 6);
        g_sink = sse;
      },
      5'000'000);

  // Action-plane tractions over a 5 degree search: one call per trial angle.
  constexpr double kStep = 5.0 * 0.017453292519943295;
  double tv[3];
  const double traction = ns_per_call(
      [&](long i) {
        const double theta = -1.5707963267948966 + kStep * static_cast<double>(i % 37);
        lamina::GetTVectorOnRotatedXYPlane(theta, -80.0, 20.0, 35.0, 12.0, 7.0, tv);
        g_sink = tv[0] + tv[1] + tv[2];
      },
      20'000'000);

  double sv[6];
  const double axis[3] = {1.0, 0.0, 0.0};
  const double rotated = ns_per_call(
      [&](long i) {
        lamina::GetRotatedStresses(1e-3 * static_cast<double>(i & 1023), axis, 100.0, -80.0, 20.0, 35.0, 12.0,
                                   7.0, sv);
        g_sink = sv[1];
      },
      5'000'000);
  const double s6[6] = {100.0, -80.0, 20.0, 35.0, 12.0, 7.0};
  const double mises = ns_per_call(
      [&](long i) {
        g_sink = lamina::GetMisesStress(s6, 6) + static_cast<double>(i & 1);
      },
      20'000'000);

  std::printf("%-60s %10s\n", "kernel", "ns/call");
  std::printf("%-60s %10.1f\n", "GetStressVector + GetSpecificStrainEnergy, 6 x 6, incremental", update);
  std::printf("%-60s %10.1f\n", "GetStressVector + GetSpecificStrainEnergy, 6 x 6, total", update_total);
  std::printf("%-60s %10.1f\n", "GetTVectorOnRotatedXYPlane (one trial angle)", traction);
  std::printf("%-60s %10.1f\n", "  37 trial angles of a 5 degree search", 37.0 * traction);
  std::printf("%-60s %10.1f\n", "GetRotatedStresses", rotated);
  std::printf("%-60s %10.1f\n", "GetMisesStress, 6 components", mises);
  return 0;
}
