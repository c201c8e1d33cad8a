// Throughput of the impact contact kernels as the impactor elements call
// them (the contact-force root per increment, the stiffness, the nearest
// element per evaluated point) and of the layered stack averages.  Prints
// nanoseconds per call (best of a few repetitions).
//
//   cmake -S . -B build/bench -G Ninja -DTAVIRO_BUILD_BENCH=ON
//   cmake --build build/bench --target bench_interaction
//   build/bench/bench/cpp/bench_interaction
#include <cstdio>

#include "failure/interaction.hpp"
#include "math/rootfinding.hpp"
#include "mechanics/laminate_effective.hpp"
#include "bench_common.hpp"

using namespace taviro;

namespace {

using taviro::bench::g_sink;

using taviro::bench::ns_per_call;

}  // namespace

int main() {
  double sargs[13] = {8.0, 20.0, 210e3, 0.3, 0.0, 0.0, 60e3, 0.25, 1.5, 0.0, 0.0, 0.0, 300.0};
  double k = 0.0, eeff = 0.0;
  const double stiff = ns_per_call(
      [&](long i) {
        // The second argument alternates between 0 on even calls and 6 on odd calls, so the
        // printed time is the mean over both cases that the row label names Hertz and cylinder.
        interaction::ContactStiffness(sargs, static_cast<int>(i % 2) * 6, k, eeff, 13);
        g_sink = k;
      },
      2'000'000);

  double largs[15] = {2.0e4, 0.5, 1e-5, 0.05, 2e-5, 1.5, 0.02, 0.0, 100.0, 400.0, 900.0, 1e4, 3e4, 3.5e4, 8e4};
  // Adapts ContactLaw to the callback shape bdsafe calls by reordering the arguments: the unknown
  // a goes first, and the outputs fa and d0 move to the middle.
  auto law = [](double& fa, double& d0, double a, double* w, int n, int nfun) {
    interaction::ContactLaw(a, w, nfun, fa, d0, n);
  };
  double root = 0.0;
  int istat = 0;
  const double solve0 = ns_per_call(
      [&](long i) {
        // Cycles largs[1] over 1000 values from 0.4 to 0.400999, so consecutive solves start from
        // different inputs instead of repeating one.
        largs[1] = 0.4 + 1e-6 * static_cast<double>(i % 1000);
        math::bdsafe(law, 0.0, 5000.0, root, largs, 1e-8, 200, 7, 0, istat);
        g_sink = root;
      },
      200'000);
  const double solve1 = ns_per_call(
      [&](long i) {
        largs[1] = 0.4 + 1e-6 * static_cast<double>(i % 1000);
        // n = 15 also passes the eight trailing entries of largs (0 to 900, then 1e4 to 8e4),
        // which the printed row calls a 4-point table; half as many calls are timed as for n = 7.
        math::bdsafe(law, 0.0, 5000.0, root, largs, 1e-8, 200, 15, 1, istat);
        g_sink = root;
      },
      100'000);

  constexpr int nimp = 4;
  double dprops[12 * nimp] = {};
  // Each impactor has twelve values; only entry 1 of each block is set, to 0, 10, 20 and 30.
  for (int j = 0; j < nimp; ++j) dprops[12 * j + 1] = 10.0 * j;
  const double len[3] = {2.0, 1.0, 0.5};
  const double area = ns_per_call(
      [&](long i) {
        // The first coordinate sweeps 0 to 39.99 in steps of 0.01 and repeats every 4000 calls.
        const double c[3] = {0.01 * static_cast<double>(i % 4000), 1.0, 0.0};
        interaction::ContactArea(dprops, c, static_cast<int>(i), nimp, len);
        g_sink = dprops[4];
      },
      2'000'000);

  // Eight orthotropic layers (diagonal plus in-plane couplings).
  constexpr int nl = 8;
  double layers[36 * nl] = {}, v[nl], out[36];
  for (int k2 = 0; k2 < nl; ++k2) {
    double* l = layers + 36 * k2;
    // Each layer gets its own diagonal; for example, layer 3 gets 120e3, 40e3, 10e3, 3.5e3, 5e3
    // and 5300, so the averages combine different layers.
    const double d[6] = {150e3 - 10e3 * k2, 10e3 + 10e3 * k2, 10e3, 3.5e3, 5e3, 5e3 + 100.0 * k2};
    for (int i = 0; i < 6; ++i) l[i + 6 * i] = d[i];
    // The 1-2, 1-3 and 2-3 couplings are written at both mirror positions, keeping each 6 x 6
    // layer symmetric.
    l[1] = l[6] = 3e3;
    l[2] = l[12] = 3e3;
    l[8] = l[13] = 4e3;
    v[k2] = 1.0 / nl;
  }
  using Fn = void (*)(const double*, const double*, double*, int);
  const char* names[5] = {"voigt", "reuss", "sun", "chou", "henry"};
  // The functions are indexed alongside names, so fns[f] is printed under names[f].
  const Fn fns[5] = {laminate::GetVoigtEffectiveStiffness, laminate::GetReussEffectiveStiffness,
                     laminate::GetSunEffectiveStiffness, laminate::GetChouEffectiveStiffness,
                     laminate::GetHenryEffectiveStiffness};

  std::printf("contact stiffness (Hertz / cylinder)    %8.1f ns\n", stiff);
  std::printf("contact force root, constant stiffness  %8.1f ns\n", solve0);
  std::printf("contact force root, 4-point table       %8.1f ns\n", solve1);
  std::printf("nearest element, 4 impactors            %8.1f ns\n", area);
  for (int f = 0; f < 5; ++f) {
    const double t = ns_per_call(
        [&](long) {
          fns[f](v, layers, out, nl);
          g_sink = out[0];
        },
        100'000);
    std::printf("%-6s average of 8 layers              %8.1f ns\n", names[f], t);
  }
  return 0;
}
