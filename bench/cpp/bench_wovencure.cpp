// Per-point cost of the woven-ply fatigue material against the two ply-point
// calls it makes (target: within 3 times two GetShokrieh calls), and of the
// cure-dependent Prony material with ten terms per series (target below
// 2 us per point).  Prints nanoseconds per call (best of a few repetitions).
//
//   cmake -S . -B build/bench -G Ninja -DTAVIRO_BUILD_BENCH=ON
//   cmake --build build/bench --target bench_wovencure
//   build/bench/bench/cpp/bench_wovencure
#include <chrono>
#include <cstdio>
#include <limits>

#include "core/state.hpp"
#include "drivers/fatiguematerials.hpp"
#include "drivers/pronymaterials.hpp"
#include "failure/fatigue.hpp"

using namespace taviro;

namespace {

// Each timed call writes its result here; since writes to a volatile must happen, the compiler
// cannot drop the work that produces them.
volatile double g_sink;

template <typename Fn>
double ns_per_call(Fn&& fn, long calls) {
  // Starts far above any real timing so the first repetition always replaces it; the smallest mean
  // of seven repetitions is returned, which filters out runs slowed by other load.
  double best = 1e300;
  for (int rep = 0; rep < 7; ++rep) {
    const auto t0 = std::chrono::steady_clock::now();
    for (long i = 0; i < calls; ++i) fn(i);
    const auto t1 = std::chrono::steady_clock::now();
    // Mean time of one call in this repetition: the elapsed nanoseconds divided by the number of
    // calls.
    const double ns = std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(calls);
    if (ns < best) best = ns;
  }
  return best;
}

// Fills entries 0..73 of s: eighteen listed values, four blocks of constants, six value pairs,
// then 1.0 fillers, with the temperature last at s[73].
void ply_set(double* s, double temp) {
  const double v[18] = {140e3, 9e3, 9e3, 4.6e3, 4.6e3, 3.1e3, 0.3, 0.3, 0.45,
                        2000, 60, 60, 1200, 200, 200, 90, 90, 70};
  for (int i = 0; i < 18; ++i) s[i] = v[i];
  for (int i = 18; i < 27; ++i) s[i] = 2.0;
  for (int i = 27; i < 36; ++i) s[i] = 1.5;
  for (int i = 36; i < 42; ++i) s[i] = 1.8;
  for (int i = 42; i < 48; ++i) s[i] = 2.5;
  // Interleaved pairs: i = 0 sets s[48] = 1.0 and s[49] = -0.09, and i = 5 sets s[58] and s[59].
  for (int i = 0; i < 6; ++i) s[48 + 2 * i] = 1.0, s[49 + 2 * i] = -0.09;
  s[60] = 0.0;
  for (int i = 61; i < 73; ++i) s[i] = 1.0;
  s[73] = temp;
}

}  // namespace

int main() {
  double props[150];
  // Two sets at offsets 0 and 74 fill props[0..147], at 293 and 393; the last two entries are set
  // by hand.
  ply_set(props, 293.0);
  ply_set(props + 74, 393.0);
  props[148] = 30.0;
  props[149] = 0.01;
  shokriehdata::cycleprops.allocate(10, 1);
  const double col[10] = {0, 0, 1, 1.0, 10, 0, 10, 1e6, 0, 1e9};
  // The table is indexed from 1, so col[0] lands in row 1.
  for (int r = 0; r < 10; ++r) shokriehdata::cycleprops(r + 1, 1) = col[r];
  jobdata::nsteps = 1;
  debugdata::edebug = -12345;

  const int jstep[4] = {1, 1, 0, 0};
  const double time[2] = {0.0, 0.0};
  const double stran[6] = {0.002, 0.001, 0.0, 0.002, 0.0, 0.0};
  const double dstran[6] = {1e-5, 0.0, 0.0, 1e-5, 0.0, 0.0};
  const double z3[3] = {0, 0, 0}, eye[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, z1[6] = {};
  toplevel::V1 v6(z1, 6), v3(z3, 3);
  toplevel::V2 m3(eye, 3, 3);
  double statev[312] = {}, stress[6] = {}, ddsdde[36];
  double sse = 0, spd = 0, scd = 0, pnewdt = 1;
  // An untimed call before the timing loop; its statev is what the timed calls and the copies
  // below start from.
  toplevel::umat_shokrieh(stress, statev, ddsdde, sse, spd, scd, 0, v6, v6, 0, stran, dstran, time, 0.1, 293, 0,
                          v6, v6, "PLY", 3, 3, 6, 312, props, 150, v3, m3, pnewdt, 1, m3, m3, 1, 1, 1, 1, jstep, 1);
  const double woven = ns_per_call([&](long i) {
    stress[0] = 0.0;
    toplevel::umat_shokrieh(stress, statev, ddsdde, sse, spd, scd, 0, v6, v6, 0, stran, dstran, time, 0.1, 293, 0,
                            v6, v6, "PLY", 3, 3, 6, 312, props, 150, v3, m3, pnewdt, 1, m3, m3, 1, 1, 1, 1, jstep,
                            2 + static_cast<int>(i & 1));
    g_sink = stress[0];
  }, 20000);
  double ps[6] = {}, pst[77] = {}, pbk[77] = {};
  // Both copies take statev entries 1..77, so GetShokrieh starts from the state the material call
  // left behind.
  for (int k = 0; k < 77; ++k) pst[k] = pbk[k] = statev[1 + k];
  const double ply = ns_per_call([&](long i) {
    // Two calls per iteration, matching the two ply-point calls that the ratio below compares
    // against.
    for (int r = 0; r < 2; ++r)
      fatigue::GetShokrieh(ps, ddsdde, pst, stran, dstran, props, time, 0.1, 293, 0, 1, jstep,
                           2 + static_cast<int>(i & 1), 1, 0, pbk, 150);
    g_sink = ps[0];
  }, 20000);
  std::printf("umat_shokrieh two states   %9.1f ns   two GetShokrieh %9.1f ns   ratio %.2f (target <= 3)\n", woven,
              ply, woven / ply);

  // Prony material, ten terms per series, viscoelastic branch.
  const int nt = 10;
  // 110 entries: five term counts, five constants, then 5 * nt pairs.
  double pp[10 + 2 * 5 * nt];
  for (int i = 0; i < 5; ++i) pp[i] = nt;
  const double c[5] = {100e3, 4e3, 9e3, 3e3, 4e3};
  for (int i = 0; i < 5; ++i) pp[5 + i] = c[i];
  // Pair j holds 0.05 and 10 * (1 + j % nt), so each series runs from 10 to 100; j = 12 gives 30.
  for (int j = 0; j < 5 * nt; ++j) pp[10 + 2 * j] = 0.05, pp[11 + 2 * j] = 10.0 * (1 + j % nt);
  const double big = std::numeric_limits<double>::max();
  materialdata::cuprops.allocate(8, 8, 1, 1);
  // Every entry starts at the largest double; only the entries in rows 5 to 8 set below differ
  // from it.
  for (int r = 1; r <= 8; ++r)
    for (int v = 1; v <= 8; ++v) materialdata::cuprops(v, r, 1, 1) = big;
  const double rate[8] = {1e5, 6e4, 0, 0, 1, 0, 0, 1e4};
  for (int v = 0; v < 8; ++v) materialdata::cuprops(v + 1, 7, 1, 1) = rate[v];
  materialdata::cuprops(1, 5, 1, 1) = 0.02, materialdata::cuprops(2, 5, 1, 1) = -1.0;
  materialdata::cuprops(1, 6, 1, 1) = -20, materialdata::cuprops(2, 6, 1, 1) = 180,
  materialdata::cuprops(3, 6, 1, 1) = 0.4;
  const double master[4] = {17.44, 51.6, 2e4, 5.0};
  for (int v = 0; v < 4; ++v) materialdata::cuprops(v + 1, 8, 1, 1) = master[v];
  sectiondata::nplies = 1;
  static double svar[510] = {};
  svar[2] = 400.0;
  const double pr = ns_per_call([&](long i) {
    double s[6] = {};
    // The temperature cycles through 350..357 using the low three bits of i; the property count 10
    // + 10 * nt equals the length of pp.
    toplevel::umat_prony(s, svar, ddsdde, sse, spd, scd, 0, v6, v6, 0, stran, dstran, time, 1.0,
                         350.0 + static_cast<double>(i & 7), 0, v6, v6, "RESIN_L@1@_S@1@", 3, 3, 6, 510, pp,
                         10 + 10 * nt, v3, m3, pnewdt, 1, m3, m3, 1, 1, 1, 1, jstep, 1);
    g_sink = s[0];
  }, 50000);
  std::printf("umat_prony ten terms/series %9.1f ns (target < 2000)\n", pr);
  return 0;
}
