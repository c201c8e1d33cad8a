// Throughput of the ply and laminate kernels, called the way a user material
// or a section routine calls them.  Prints nanoseconds per call (best of a
// few repetitions).
//
//   cmake -S . -B build/bench -G Ninja -DTAVIRO_BUILD_BENCH=ON
//   cmake --build build/bench --target bench_laminate
//   build/bench/bench/cpp/bench_laminate
#include <chrono>
#include <cstdio>

#include "mechanics/lamina.hpp"
#include "mechanics/laminate.hpp"

using namespace taviro;

namespace {

// Keeps the optimiser from dropping the computed results.
volatile double g_sink;

template <typename Fn>
double ns_per_call(Fn&& fn, long calls) {
  double best = 1e300;
  for (int rep = 0; rep < 5; ++rep) {
    const auto t0 = std::chrono::steady_clock::now();
    for (long i = 0; i < calls; ++i) fn(i);
    const auto t1 = std::chrono::steady_clock::now();
    const double ns = std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(calls);
    if (ns < best) best = ns;
  }
  return best;
}

const double kPly[9] = {181000.0, 10300.0, 10300.0, 0.28, 0.28, 0.4, 7170.0, 7170.0, 3700.0};

}  // namespace

int main() {
  double out[36];

  const double off3 = ns_per_call(
      [&](long i) {
        lamina::GetNyeOffAxisSC(static_cast<double>(i % 180) - 90.0, kPly, out, 3, 1);
        g_sink = out[0];
      },
      2'000'000);
  const double off6 = ns_per_call(
      [&](long i) {
        lamina::GetNyeOffAxisSC(static_cast<double>(i % 180) - 90.0, kPly, out, 6, 1);
        g_sink = out[0];
      },
      1'000'000);
  const double on6 = ns_per_call(
      [&](long) {
        lamina::GetNyeStiffnessMatrix(kPly, out, 6);
        g_sink = out[0];
      },
      5'000'000);
  const double tm6 = ns_per_call(
      [&](long i) {
        lamina::GetNyeTransformationMatrix(1e-3 * static_cast<double>(i % 1000), out, 6, 0, 1);
        g_sink = out[0];
      },
      5'000'000);

  // A 16-ply quasi-isotropic [0/45/-45/90]2s stack.
  constexpr int n = 16;
  double elastic[9 * n], angle[n], thick[n];
  const double qi[8] = {0.0, 45.0, -45.0, 90.0, 0.0, 45.0, -45.0, 90.0};
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < 9; ++k) elastic[9 * i + k] = kPly[k];
    angle[i] = i < 8 ? qi[i] : qi[15 - i];
    thick[i] = 0.125;
  }
  double a[9], b[9], d[9], abd[36];
  const double abd16 = ns_per_call(
      [&](long) {
        laminate::GetAMatrix(elastic, angle, thick, a, n);
        laminate::GetBMatrix(elastic, angle, thick, b, n);
        laminate::GetDMatrix(elastic, angle, thick, d, n);
        laminate::GetABDMatrix(a, b, d, abd);
        g_sink = abd[0];
      },
      50'000);

  std::printf("%-52s %10s\n", "kernel", "ns/call");
  std::printf("%-52s %10.1f\n", "GetNyeOffAxisSC, reduced (3 x 3) stiffness", off3);
  std::printf("%-52s %10.1f\n", "GetNyeOffAxisSC, 6 x 6 stiffness", off6);
  std::printf("%-52s %10.1f\n", "GetNyeStiffnessMatrix, 6 x 6", on6);
  std::printf("%-52s %10.1f\n", "GetNyeTransformationMatrix, 6 x 6", tm6);
  std::printf("%-52s %10.1f\n", "A, B, D and ABD of a 16-ply stack", abd16);
  std::printf("%-52s %10.3g\n", "off-axis reduced stiffnesses per second", 1e9 / off3);
  return 0;
}
