// Cost of the postbuckled ellipse model and of a whole growth analysis.
//
//   getfdf8   residual and Jacobian without contact cells (nk = 0 on a
//             deflection away from the base) and with nk = 10 on a deflection
//             in contact; targets below 5 us and 20 us
//   analysis  DelaminationGrowthAnalysis of a 16-ply laminate with a 2-ply
//             sublaminate over a 16 x 12 mm ellipse, 50 increments, grid 10;
//             target below 1 s
//
//   cmake -S . -B build/bench -G Ninja -DTAVIRO_BUILD_BENCH=ON
//   cmake --build build/bench --target bench_dg8
//   build/bench/bench/cpp/bench_dg8
#include <cstdio>

#include "core/errorhandling.hpp"
#include "delamination/dg8.hpp"
#include "mechanics/laminate.hpp"
#include "bench_common.hpp"

using namespace taviro;

namespace {

using taviro::bench::g_sink;

using taviro::bench::ns_per_call;

const double kPly[9] = {140000.0, 9000.0, 9000.0, 0.3, 0.3, 0.45, 4600.0, 4600.0, 3100.0};

}  // namespace

int main() {
  const int n = 16;
  double pe[9 * n], orient[n], thick[n];
  const double layup[8] = {0, 45, -45, 90, 90, -45, 45, 0};
  for (int k = 0; k < n; ++k) {
    for (int r = 0; r < 9; ++r) pe[9 * k + r] = kPly[r];
    orient[k] = layup[k % 8];
    thick[k] = 0.125;
  }
  double am[9], bm[9], dm[9], abd[36];
  laminate::GetAMatrix(pe, orient, thick, am, 2);
  laminate::GetBMatrix(pe, orient, thick, bm, 2);
  laminate::GetDMatrix(pe, orient, thick, dm, 2);
  laminate::GetABDMatrix(am, bm, dm, abd);

  const double eps[3] = {-3e-3, 0.5e-3, 1e-4};
  double fp[8], dfp[64];
  const double up[8] = {1e-3, -2e-3, 5e-4, 1e-3, 0.2, 0.05, 0.03, -0.01};
  const double down[8] = {1e-3, -2e-3, 5e-4, 1e-3, -0.2, 0.5, 0.3, -0.1};
  const double free_ns = ns_per_call(
      [&](long i) {
        dg8::GetFdF8(up, eps, 10.0, 1e-3, 8.0 + 1e-9 * static_cast<double>(i % 2), 6.0, 1e6, abd, 0, true, fp, dfp);
        g_sink = fp[4] + dfp[36];
      },
      200'000);
  const double contact_ns = ns_per_call(
      [&](long i) {
        dg8::GetFdF8(down, eps, 10.0, 1e-3, 8.0 + 1e-9 * static_cast<double>(i % 2), 6.0, 1e6, abd, 10, true, fp,
                     dfp);
        g_sink = fp[4] + dfp[36];
      },
      50'000);
  std::printf("GetFdF8 without contact cells               %8.0f ns/call   (target < 5000)\n", free_ns);
  std::printf("GetFdF8 with nk = 10                        %8.0f ns/call   (target < 20000)\n", contact_ns);

  const double lim[2] = {0.5e-3, 6e-3}, rel[3] = {-1.0, 0.0, 0.0}, delam[3] = {16.0, 12.0, 0.0};
  const int stack[2] = {15, 16};
  double success = 0.0, strains[3];
  const double ms = ns_per_call(
      [&](long) {
        dg8::DelaminationGrowthAnalysis(lim, rel, pe, orient, thick, delam, stack, 1e6, 0.2, 300.0, 60.0, 50, 10,
                                        success, strains, n);
        g_sink = strains[0];
      },
      1, 3) * 1e-6;
  std::printf("DelaminationGrowthAnalysis, 16 plies         %8.1f ms         (target < 1000)\n", ms);
  std::printf("  success %.0f, strains %.6g %.6g %.6g\n", success, strains[0], strains[1], strains[2]);
  int reset = 0;
  errorhandling::rsxerr(reset, true);
  return 0;
}
