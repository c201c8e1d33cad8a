// Throughput of the elastic ply materials and of the solver-convention
// adapters called natively.  Prints nanoseconds per point (best of a few
// repetitions) and the heap allocations inside the timed loops.  Targets:
// umat_lamina under 300 ns per point, vumat_lamina at least 1e7 points per
// second for 6 components, the USERMAT adapter adding under 200 ns.
//
//   cmake -S . -B build/bench -G Ninja -DTAVIRO_BUILD_BENCH=ON
//   cmake --build build/bench --target bench_plymaterials
//   build/bench/bench/cpp/bench_plymaterials
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "drivers/plymaterials.hpp"
#include "drivers/wrapper.hpp"

#include "alloc_count.hpp"
#include "bench_common.hpp"

using namespace taviro;

namespace {

using taviro::bench::g_sink;

template <typename Fn>
double ns_per_call(Fn&& fn, long calls, long* allocations) {
  const long before = g_allocations;
  const double ns = taviro::bench::ns_per_call(fn, calls);
  *allocations = g_allocations - before;
  return ns;
}

const double kPly[9] = {140e3, 10e3, 9e3, 0.3, 0.28, 0.45, 5e3, 4.5e3, 3.5e3};
const double kEye[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

}  // namespace

int main() {
  long allocs = 0;
  // umat_lamina, one solid point.
  double stress[6] = {}, statev[40] = {}, ddsdde[36], sse = 0, spd = 0, scd = 0, rpl = 0, drpldt = 0, pnewdt = 1;
  double ddsddt[6] = {}, drplde[6] = {}, stran[6] = {}, dstran[6] = {1e-3, -2e-3, 3e-4, 4e-4, 5e-4, 6e-4};
  const double time[2] = {0, 0}, predef[1] = {0}, coords[3] = {0, 0, 0};
  const int jstep[4] = {1, 1, 1, 0};
  const std::string_view name = "PLY";
  const double t_umat = ns_per_call(
      [&](long i) {
        stran[0] = 1e-9 * static_cast<double>(i & 7);
        toplevel::UmatLamina(stress, statev, ddsdde, sse, spd, scd, rpl, ddsddt, drplde, drpldt, stran, dstran, time,
                             0.1, 0, 0, predef, predef, name, 3, 3, 6, 40, kPly, 9, coords, kEye, pnewdt, 1.0, kEye,
                             kEye, 1, 1, 1, 1, jstep, 1);
        g_sink = stress[0];
      },
      200000, &allocs);
  std::printf("%-44s %9.1f ns  allocations %ld\n", "umat_lamina, 6 components", t_umat, allocs);

  // The same point through the USERMAT adapter.
  int keycut = 0;
  double ustress[6] = {}, dsdepl[36], sedel = 0, sedpl = 0, epseq = 0, epszz = 0, tsstif[2] = {}, epspl[6] = {};
  const double t_adapter = ns_per_call(
      [&](long i) {
        stran[0] = 1e-9 * static_cast<double>(i & 7);
        toplevel::usermat_lamina(1, 1, 1, 1, 1, 1, 1, keycut, 3, 3, 6, 40, 9, 0, 0.1, 0, 0, ustress, statev, dsdepl,
                                 sedel, sedpl, epseq, stran, dstran, epspl, kPly, coords, 0, kEye, kEye, tsstif, epszz,
                                 0, 0, 0, 0, 0, 0, 0, 0);
        g_sink = ustress[0];
      },
      200000, &allocs);
  std::printf("%-44s %9.1f ns  allocations %ld  (adds %.1f ns)\n", "usermat_lamina (adapter + umat_lamina)",
              t_adapter, allocs, t_adapter - t_umat);

  // The adapter alone, around a callee that only sets a diagonal tangent.
  auto diagonal = [](double*, double*, double* dd, double&, double&, double&, double&, double*, double*, double&,
                     const double*, const double*, const double*, double, double, double, const double*,
                     const double*, std::string_view, int, int, int, int, const double*, int, const double*,
                     const double*, double&, double, const double*, const double*, int, int, int, int, const int*,
                     int) {
    for (int k = 0; k < 6; ++k) dd[k + 6 * k] = 2.0;
  };
  const double t_bare = ns_per_call(
      [&](long) {
        wrapper::abq_umat_to_ansys_usermat(diagonal, 1, 1, 1, 1, 1, 1, 1, keycut, 3, 3, 6, 40, 9, 0, 0.1, 0, 0,
                                           ustress, statev, dsdepl, sedel, sedpl, epseq, stran, dstran, epspl, kPly,
                                           coords, 0, kEye, kEye, tsstif, epszz, 0, 0, 0, 0, 0, 0, 0, 0);
        g_sink = tsstif[0];
      },
      200000, &allocs);
  std::printf("%-44s %9.1f ns  allocations %ld\n", "adapter around a diagonal callee", t_bare, allocs);

  // vumat_lamina, a block of 4096 solid points (allocations: none inside).
  const int nb = 4096;
  std::vector<double> de(nb * 6), s0(nb * 6), sn(nb * 6), st0(nb), stn(nb), e0(nb), e1(nb), e2(nb), rho(nb, 1.5);
  for (int k = 0; k < nb * 6; ++k) de[k] = 1e-4 * (k % 13);
  View<const double, 2> v2(nullptr, {0, 0});
  View<const double, 1> v1(nullptr, {0});
  const double t_vumat = ns_per_call(
      [&](long) {
        toplevel::vumat_lamina(nb, 3, 3, 1, 0, 9, 0, 0, 0, 0.1, name, v2, v1, kPly, rho.data(), de.data(), v2, v1, v2,
                               v2, v2, s0.data(), st0.data(), e0.data(), v1, v1, v2, v2, v2, sn.data(), stn.data(),
                               e1.data(), e2.data());
        g_sink = sn[0];
      },
      200, &allocs);
  std::printf("%-44s %9.1f ns  (%.2e points/s)  allocations %ld\n", "vumat_lamina per point, 6 components",
              t_vumat / nb, nb / t_vumat * 1e9, allocs);
  return 0;
}
