// Cost of the ply homogenisation schemes called natively, the way a design
// loop calls them: microseconds per call for each scheme with plain phases
// and with interphase and the eight void classes (best of a few repetitions).
// Targets: every ply scheme under 20 us, the self-consistent scheme at its
// defaults under 1 ms.
//
//   cmake -S . -B build/bench -G Ninja -DTAVIRO_BUILD_BENCH=ON
//   cmake --build build/bench --target bench_micromechanic
//   build/bench/bench/cpp/bench_micromechanic
#include <cstdio>

#include "mechanics/micromechanic.hpp"
#include "bench_common.hpp"

using namespace taviro::micromechanic;

namespace {

using taviro::bench::g_sink;

using taviro::bench::us_per_call;

const double kFibre[5] = {230000.0, 15000.0, 24000.0, 5030.0, 0.25};
const double kMatrix[2] = {3500.0, 0.35};
const double kStrength[4] = {3500.0, 1000.0, 60.0, 90.0};

// vf swept over [0.5, 0.7) so no two calls see the same input.
double vf_of(long i) { return 0.5 + 0.2 * static_cast<double>(i % 1000) / 1000.0; }

struct Options {
  const double* vvoid;
  const double* vint;
  const double* interprops;
  const int* voidtype;
};

void run(const char* label, const Options& o) {
  double out[12];
  const long n = 20'000;
  struct Row {
    const char* name;
    double us;
  } rows[] = {
      {"dilute", us_per_call([&](long i) { Dilute(kFibre, kMatrix, vf_of(i), out, o.vvoid, o.vint, o.interprops, nullptr, o.voidtype); g_sink = out[1]; }, n)},
      {"moritanaka", us_per_call([&](long i) { MoriTanaka(kFibre, kMatrix, vf_of(i), out, o.vvoid, o.vint, o.interprops, nullptr, o.voidtype); g_sink = out[1]; }, n)},
      {"chow", us_per_call([&](long i) { Chow(kFibre, kMatrix, vf_of(i), out, o.vvoid, o.vint, o.interprops, nullptr, o.voidtype); g_sink = out[1]; }, n)},
      {"lielens", us_per_call([&](long i) { Lielens(kFibre, kMatrix, vf_of(i), out, o.vvoid, o.vint, o.interprops, nullptr, o.voidtype); g_sink = out[1]; }, n)},
      {"hashinshtrikman (fibre reference)", us_per_call([&](long i) { HashinShtrikman(kFibre, kMatrix, vf_of(i), 1, out, o.vvoid, o.vint, o.interprops, nullptr, o.voidtype); g_sink = out[1]; }, n)},
      {"mura", us_per_call([&](long i) { Mura(kFibre, kMatrix, vf_of(i), out, o.vvoid, o.vint, o.interprops, nullptr, o.voidtype); g_sink = out[1]; }, n)},
      {"voigt", us_per_call([&](long i) { Voigt(kFibre, kMatrix, vf_of(i), out, o.vvoid, o.vint, o.interprops, o.voidtype); g_sink = out[1]; }, n)},
      {"reuss", us_per_call([&](long i) { Reuss(kFibre, kMatrix, vf_of(i), out, o.vvoid, o.vint, o.interprops, o.voidtype); g_sink = out[1]; }, n)},
      {"huang (with strengths)", us_per_call([&](long i) { Huang(kFibre, kMatrix, vf_of(i), out, o.vvoid, o.vint, o.interprops, kStrength, nullptr, o.voidtype); g_sink = out[1]; }, n)},
      {"cumulative (with strengths)", us_per_call([&](long i) { Cumulative(kFibre, kMatrix, vf_of(i), out, o.vvoid, o.vint, o.interprops, kStrength, nullptr, o.voidtype); g_sink = out[1]; }, n)},
      {"cscs (maxit 200, threshold 1e-8)", us_per_call([&](long i) { CSCS(kFibre, kMatrix, vf_of(i), out, o.vvoid, o.vint, o.interprops, nullptr, o.voidtype); g_sink = out[1]; }, 2'000)},
  };
  std::printf("\n%s\n%-40s %10s\n", label, "scheme", "us/call");
  for (const auto& r : rows) std::printf("%-40s %10.2f\n", r.name, r.us);
}

}  // namespace

int main() {
  run("fibre and matrix only", Options{nullptr, nullptr, nullptr, nullptr});
  const double vv = 0.03, vi = 0.05, ip[2] = {2500.0, 0.38};
  const int classes = 1;
  run("with interphase (5 %) and the eight void classes (3 %)", Options{&vv, &vi, ip, &classes});
  return 0;
}
