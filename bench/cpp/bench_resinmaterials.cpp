// Per-point cost of the isotropic matrix materials: the J2 plasticity point
// on its plastic path (radial return, consistent tangent), the porosity
// point, the endochronic point (thirteen law evaluations) and the resin
// material's models 1 to 3 (thirteen law evaluations each).  Prints
// nanoseconds per call (best of a few repetitions) to standard error.
//
//   cmake -S . -B build/bench -G Ninja -DTAVIRO_BUILD_BENCH=ON
//   cmake --build build/bench --target bench_resinmaterials
//   build/bench/bench/cpp/bench_resinmaterials
#include <cstdio>

#include "core/state.hpp"
#include "drivers/resinmaterials.hpp"
#include "bench_common.hpp"

using namespace taviro;

namespace {

using taviro::bench::g_sink;

// Best of seven repetitions.
double ns_per_call(auto&& fn, long calls) { return taviro::bench::ns_per_call(fn, calls, 7); }

}  // namespace

int main() {
  double z6[6] = {}, z36[36] = {}, time[2] = {0.0, 0.0}, pre[1] = {0.0}, coords[3] = {};
  double eye[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  int jstep[4] = {1, 0, 0, 0};
  double sse = 0, spd = 0, scd = 0, pnewdt = 1;

  const double hail_props[7] = {70000.0, 0.3, 1.0, 200.0, 0.0, 1200.0, 1.0};
  const double dstran[6] = {0.004, -0.002, -0.002, 0.001, 0.0, 0.0};
  double stress[6], statev[13], ddsdde[36];
  const double t_hail = ns_per_call(
      [&](long i) {
        for (double& s : stress) s = 0.0;
        for (double& s : statev) s = 0.0;
        toplevel::umat_hail(stress, statev, ddsdde, sse, spd, scd, 0.0, z6, z6, 0.0, z6, dstran, time, 1.0, 293.0,
                            0.0, pre, pre, "MAT", 3, 3, 6, 13, hail_props, 7, coords, eye, pnewdt, 1.0, eye, eye,
                            static_cast<int>(i), 1, 1, 1, jstep, 1);
        g_sink = stress[0] + ddsdde[0];
      },
      200000);
  std::fprintf(stderr, "umat_hail, plastic point          %8.0f ns\n", t_hail);

  const double por_props[2] = {3000.0, 0.35};
  double pst[1] = {1.0};
  const double t_por = ns_per_call(
      [&](long) {
        toplevel::umat_porosity(stress, pst, ddsdde, sse, spd, scd, 0.0, z6, z6, 0.0, z6, dstran, time, 1.0, 293.0,
                                0.0, pre, pre, "MAT", 3, 3, 6, 1, por_props, 2, coords, eye, pnewdt, 1.0, eye, eye,
                                1, 1, 1, 1, 1);
        g_sink = stress[0] + ddsdde[0];
      },
      200000);
  std::fprintf(stderr, "umat_porosity                     %8.0f ns\n", t_por);

  const double endo_props[11] = {3000.0, 20.0, 0.35, 800.0, 150.0, 100.0, 200.0, 150.0, 120.0, 80.0, 60.0};
  double sv42[42];
  const double t_endo = ns_per_call(
      [&](long) {
        for (double& s : sv42) s = 0.0;
        toplevel::umat_krause(stress, sv42, z36, sse, spd, scd, 0.0, z6, z6, 0.0, z6, dstran, time, 0.1, 293.0, 0.0,
                              pre, pre, "MAT", 3, 3, 6, 42, endo_props, 11, coords, eye, pnewdt, 1.0, eye, eye, 1, 1,
                              1, 1, jstep, 1);
        g_sink = stress[0] + z36[0];
      },
      50000);
  std::fprintf(stderr, "umat_krause (13 law evaluations)  %8.0f ns\n", t_endo);

  // The resin models 1 to 3: one law evaluation for the stress and twelve
  // for the central-difference tangent, criterion and fatigue off.
  const double iso[21] = {3500.0, 0.35, 1e-5, 80.0, 2.0, 15.0, 1.5, 1.0, -0.1, 293.0, 2500.0,
                          0.38,   2e-5, 60.0, 2.4, 25.0, 1.7, 0.9, -0.12, 353.0, 0.05};
  const double stran[6] = {0.004, -0.001, -0.0015, 0.002, 0.001, -0.0005};
  const double rdstran[6] = {0.001, -0.0002, -0.0003, 0.0004, 0.0, 0.0002};
  const double rtime[2] = {0.5, 0.5};
  double rsv[22];
  using toplevel::V1;
  using toplevel::V2;
  for (int model = 1; model <= 3; ++model) {
    materialdata::modelid = model;
    const double t_resin = ns_per_call(
        [&](long) {
          for (double& s : rsv) s = 0.0;
          toplevel::umat_resin(stress, rsv, ddsdde, sse, spd, scd, 0.0, V1(z6, 6), V1(z6, 6), 0.0, stran, rdstran,
                               rtime, 0.1, 313.0, 0.0, V1(pre, 1), V1(pre, 1), "RESIN", 3, 3, 6, 22, iso, 21,
                               V1(coords, 3), V2(eye, 3, 3), pnewdt, 1.0, V2(eye, 3, 3), V2(eye, 3, 3), 5, 1, 1, 1,
                               jstep, 1);
          g_sink = stress[0] + ddsdde[0];
        },
        50000);
    std::fprintf(stderr, "umat_resin model %d (13 law evals)  %8.0f ns\n", model, t_resin);
  }
  return 0;
}
