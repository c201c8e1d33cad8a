// Cost of one increment of the Shokrieh-Lessard fatigue point, debug output
// off: an increment inside a load cycle and one that ends at its bottom
// (gradual degradation of six components, sudden degradation, cycle jump).
// Targets: below 5 us inside a cycle, below 20 us at a bottom.
//
//   cmake -S . -B build/bench -G Ninja -DTAVIRO_BUILD_BENCH=ON
//   cmake --build build/bench --target bench_fatigue
//   build/bench/bench/cpp/bench_fatigue
#include <cmath>
#include <cstdio>

#include "core/state.hpp"
#include "failure/fatigue.hpp"
#include "bench_common.hpp"

using namespace taviro;

namespace {

using taviro::bench::g_sink;

// Best of seven repetitions.
double ns_per_call(auto&& fn, long calls) { return taviro::bench::ns_per_call(fn, calls, 7); }

void ply_set(double* s, double temp) {
  const double v[18] = {140e3, 9e3, 9e3, 4.6e3, 4.6e3, 3.1e3, 0.3, 0.3, 0.45,
                        2000, 60, 60, 1200, 200, 200, 90, 90, 70};
  for (int i = 0; i < 18; ++i) s[i] = v[i];
  for (int i = 18; i < 27; ++i) s[i] = 2.0;
  for (int i = 27; i < 36; ++i) s[i] = 1.5;
  for (int i = 36; i < 42; ++i) s[i] = 1.8;
  for (int i = 42; i < 48; ++i) s[i] = 2.5;
  for (int i = 0; i < 6; ++i) s[48 + 2 * i] = 1.0, s[49 + 2 * i] = -0.09;
  s[60] = 30.0;
  for (int i = 61; i < 73; ++i) s[i] = 1.0;
  s[73] = temp;
}

void fresh(double* statev) {
  for (int k = 0; k < 77; ++k) statev[k] = 0.0;
  statev[0] = statev[43] = 1.0;
  for (int k = 58; k < 73; ++k) statev[k] = 1.0;
}

}  // namespace

int main() {
  double props[150];
  ply_set(props, 293.0);
  ply_set(props + 74, 393.0);
  props[148] = 0.0;
  props[149] = 0.01;
  shokriehdata::cycleprops.allocate(10, 1);
  const double col[10] = {0, 1, 1, 1.0, 1e6, 0, 10, 1e6, 0, 1e9};
  for (int r = 0; r < 10; ++r) shokriehdata::cycleprops(r + 1, 1) = col[r];
  jobdata::nsteps = 1;
  debugdata::edebug = -12345;

  double stress[6], ddsdde[36], statev[77], backup[77];
  const double stran[6] = {0.002, 0.001, 0.0, 0.002, 0.0, 0.0};
  const double dstran[6] = {1e-4, 5e-5, 0.0, 1e-4, 0.0, 0.0};
  const int kstep[4] = {1, 0, 0, 0};
  fresh(statev);
  for (double& x : stress) x = 0.0;

  // Inside a cycle: step time 0.1, increment 0.1 (te = 0.2, no bottom).
  const double t_in[2] = {0.1, 0.1};
  const double inside = ns_per_call(
      [&](long i) {
        fresh(statev);
        fatigue::GetShokrieh(stress, ddsdde, statev, stran, dstran, props, t_in, 0.1, 293.0, 0.0, 1, kstep,
                             2 + static_cast<int>(i & 1), 0, 0, backup, 150);
        g_sink = stress[0];
      },
      20000);
  // At a bottom: te = 1.0 with the period 1.
  const double t_bot[2] = {0.75, 0.75};
  const double bottom = ns_per_call(
      [&](long i) {
        fresh(statev);
        for (int k = 19; k < 25; ++k) statev[k] = 0.4;
        for (int k = 25; k < 31; ++k) statev[k] = 0.05;
        for (int k = 31; k < 37; ++k) statev[k] = 0.2;
        for (int k = 37; k < 43; ++k) statev[k] = 0.02;
        statev[73] = statev[74] = 293.0;
        fatigue::GetShokrieh(stress, ddsdde, statev, stran, dstran, props, t_bot, 0.25, 293.0, 0.0, 1, kstep,
                             2 + static_cast<int>(i & 1), 0, 0, backup, 150);
        g_sink = statev[76];
      },
      5000);
  std::printf("getshokrieh increment inside a cycle   %10.1f ns  (target < 5000)\n", inside);
  std::printf("getshokrieh increment at a cycle bottom %10.1f ns  (target < 20000)\n", bottom);
  return 0;
}
