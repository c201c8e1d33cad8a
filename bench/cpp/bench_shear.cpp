// Cost of the section tables that the job start builds (transverse shear
// stiffness and small f table of every section) and of the readers that the
// shell stress recovery calls at every section point.  Prints the time of
// the tables for 1000 sections of 50 plies and nanoseconds per ply of the
// readers (best of a few repetitions).
//
//   cmake -S . -B build/bench -G Ninja -DTAVIRO_BUILD_BENCH=ON
//   cmake --build build/bench --target bench_shear
//   build/bench/bench/cpp/bench_shear
#include <cstdio>
#include <vector>

#include "mechanics/laminate.hpp"
#include "mechanics/laminate_shear.hpp"
#include "bench_common.hpp"

using namespace taviro;

namespace {

using taviro::bench::g_sink;

using taviro::bench::seconds;

const double kPly[9] = {181000.0, 10300.0, 10300.0, 0.28, 0.28, 0.4, 7170.0, 7170.0, 3700.0};

}  // namespace

int main() {
  // Each of the 1000 sections gets 50 plies, so the flat ply arrays below hold 50 000 entries and
  // section k starts at index 50*k.
  constexpr int nplies = 50, nsec = 1000;
  const double layup[8] = {0.0, 45.0, -45.0, 90.0, 30.0, -60.0, 15.0, 0.0};
  std::vector<int> list(nplies * nsec, 1);
  std::vector<double> angle(nplies * nsec), thick(nplies * nsec), elastic(9 * nplies * nsec);
  // The layup index is shifted by k, so neighbouring sections stack the same eight angles in a
  // different order; thickness is 0.1 + 0.001*((7i+k) % 50), e.g. i=3, k=2 gives 23 and 0.123, so
  // thicknesses stay within 0.1 to 0.149.
  for (int k = 0; k < nsec; ++k)
    for (int i = 0; i < nplies; ++i) {
      const int p = i + nplies * k;
      angle[p] = layup[(i + k) % 8];
      thick[p] = 0.1 + 0.001 * ((i * 7 + k) % 50);
      // Every ply gets the same nine kPly values, so only angles and thicknesses differ between
      // plies.
      for (int c = 0; c < 9; ++c) elastic[9 * p + c] = kPly[c];
    }
  // Per section, z holds 2*nplies+1 = 101 heights, h holds 4 values and f holds 101*4 = 404.
  std::vector<double> z((2 * nplies + 1) * nsec), h(4 * nsec), f((2 * nplies + 1) * 4 * nsec);
  // z is filled once, outside the timing, because GetSectionFMatrix reads it and the readers below
  // use section 1's heights.
  laminate::GetSectionZCoord(list.data(), thick.data(), z.data(), nplies, nsec);

  // Each table is timed over 3 repetitions and writes one entry to g_sink so the call's result
  // stays in use.
  const double t_h = seconds(
      [&] {
        laminate::GetSectionHMatrix(list.data(), angle.data(), thick.data(), elastic.data(), h.data(), nplies, nsec);
        g_sink = h[0];
      },
      3);
  const double t_f = seconds(
      [&] {
        laminate::GetSectionFMatrix(list.data(), angle.data(), thick.data(), z.data(), elastic.data(), f.data(),
                                    nplies, nsec);
        g_sink = f[1];
      },
      3);

  // Readers on the table of section 1.
  const double* zc = z.data();
  // Section 1's heights and f table sit at the start of z and f, so the readers only touch that
  // section.
  const double* table = f.data();
  const double r[2] = {1.0, -0.5}, rdx[2] = {0.3, 0.1}, rdy[2] = {-0.2, 0.4};
  std::vector<int> points(nplies, 3);
  std::vector<double> sbt(2 * nplies, 1.0), out(3 * nplies * 2), s33(2 * nplies + 1), sint(2 * nplies + 1);
  constexpr int calls = 20000;
  // Runs fn `calls` times per repetition, best of 5, and turns seconds into ns per ply: 0.1 s /
  // 20000 / 50 * 1e9 = 100 ns.
  auto per_ply = [&](auto&& fn) {
    return seconds(
               [&] {
                 for (int c = 0; c < calls; ++c) fn(c);
               },
               5) /
           calls / nplies * 1e9;
  };
  const double t_shear = per_ply([&](int) {
    laminate::GetExt2DShearStress(r, angle.data(), table, 3, out.data(), nplies);
    g_sink = out[7];
  });
  const double t_bottom = per_ply([&](int) {
    laminate::GetNormalStressFromBottom(rdx, rdy, zc, table, s33.data(), nplies);
    g_sink = s33[nplies];
  });
  const double t_top = per_ply([&](int) {
    laminate::GetNormalStressFromTop(rdx, rdy, 0.0, zc, table, s33.data(), nplies);
    g_sink = s33[nplies];
  });
  const double t_membrane = per_ply([&](int) {
    laminate::GetIntegralOfMembraneNormalStress(sbt.data(), zc, points.data(), 0.1, 0.2, sint.data(), 2 * nplies + 1,
                                                nplies);
    g_sink = sint[nplies];
  });
  double af[4];
  // This reader is timed per call, not per ply, over 200 000 calls.
  const double t_smallf = seconds(
                              [&] {
                                for (int c = 0; c < calls * 10; ++c) {
                                  // The ply index runs 1 to nplies, and zc[2*i-1] takes one of
                                  // that ply's stored heights as the query height.
                                  const int i = c % nplies + 1;
                                  laminate::GetArbitrarySmallF(i, zc[2 * i - 1], zc, table, af, nplies);
                                  g_sink = af[0];
                                }
                              },
                              5) /
                          (calls * 10.0) * 1e9;

  std::printf("%-58s %10s\n", "section tables, 1000 sections of 50 plies", "s");
  std::printf("%-58s %10.3f\n", "GetSectionHMatrix (improved method)", t_h);
  std::printf("%-58s %10.3f\n", "GetSectionFMatrix", t_f);
  std::printf("%-58s %10.3f\n", "  together", t_h + t_f);
  std::printf("\n%-58s %10s\n", "readers, 50-ply section", "ns/ply");
  std::printf("%-58s %10.1f\n", "GetExt2DShearStress, 3 points per ply", t_shear);
  std::printf("%-58s %10.1f\n", "GetNormalStressFromBottom", t_bottom);
  std::printf("%-58s %10.1f\n", "GetNormalStressFromTop", t_top);
  std::printf("%-58s %10.1f\n", "GetIntegralOfMembraneNormalStress", t_membrane);
  std::printf("%-58s %10.1f\n", "GetArbitrarySmallF (one height, per call)", t_smallf);
  return 0;
}
