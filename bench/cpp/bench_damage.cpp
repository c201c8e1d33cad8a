// Cost of the damage lookup at an integration point and of the progressive
// buckling analysis that its first use runs.
//
//   lookup    GetDamageFromDDS for a 32-ply section with 5 damage events,
//             every mode's ellipse set and every interface delaminated
//             (records computed on the first call, outside the timing);
//             target below 3 us per call
//   analysis  DelaminatedBucklingAnalysis of a 100-ply quasi-isotropic
//             section with a delamination at every tenth interface (target
//             below 10 ms) and, for scale, at every one of its 99 interfaces
//
//   cmake -S . -B build/bench -G Ninja -DTAVIRO_BUILD_BENCH=ON
//   cmake --build build/bench --target bench_damage
//   build/bench/bench/cpp/bench_damage
#include <chrono>
#include <cstdio>
#include <vector>

#include "core/datahandling.hpp"
#include "core/errorhandling.hpp"
#include "core/state.hpp"
#include "failure/damage.hpp"
#include "mechanics/sublaminate.hpp"
#include "bench_common.hpp"

using namespace taviro;

namespace {

using taviro::bench::g_sink;

using taviro::bench::ns_per_call;

const double kPly[9] = {140000.0, 9000.0, 9000.0, 0.3, 0.3, 0.45, 4600.0, 4600.0, 3100.0};
const double kQuasi[4] = {0.0, 45.0, -45.0, 90.0};

void setup_lookup(int np, int nd) {
  sectiondata::nplies = np;
  sectiondata::nsec = 1;
  damagedata::ndmg = nd;
  state::allocate(sectiondata::plyorientation, np, 1);
  state::allocate(sectiondata::plythickness, np, 1);
  state::allocate(sectiondata::xcstrength, 1);
  state::allocate(materialdata::peprops, 9, np, 1);
  state::allocate(materialdata::matidlist, np, 1);
  sectiondata::xcstrength(1) = 600.0;
  for (int k = 1; k <= np; ++k) {
    sectiondata::plyorientation(k, 1) = kQuasi[(k - 1) % 4];
    sectiondata::plythickness(k, 1) = 0.125;
    materialdata::matidlist(k, 1) = 1;
    for (int r = 1; r <= 9; ++r) materialdata::peprops(r, k, 1) = kPly[r - 1];
  }
  int istat = 0;
  datahandling::AllocateDamageData(istat, np, 1, nd);
  for (int e = 1; e <= nd; ++e) {
    damagedata::dmgplane(1, e) = 2.0 * e;
    damagedata::dmgplane(4, e) = 15.0 * e;
    damagedata::dmgplane(5, e) = -1.7976931348623157e308;
    for (int k = 1; k <= np; ++k) {
      for (auto* set : {&damagedata::generaldds, &damagedata::fiberdds, &damagedata::matrixdds, &damagedata::coredds}) {
        (*set)(1, k, e) = 3.0 + k % 5;
        (*set)(2, k, e) = 2.0 + k % 3;
      }
      if (k < np) {
        damagedata::delamdds(1, k, e) = 20.0 + k % 7;
        damagedata::delamdds(2, k, e) = 15.0 + k % 4;
      }
    }
  }
}

}  // namespace

int main() {
  // ---------------------------------------------------------------- lookup
  setup_lookup(32, 5);
  const double refcos[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double sdv[12] = {};
  const auto t0 = std::chrono::steady_clock::now();
  damage::GetDamageFromDDS(sdv, (const double[3]){1.0, 2.0, 0.0}, refcos, 7, 1);
  const double first_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  const double lookup = ns_per_call(
      [&](long i) {
        const double p[3] = {static_cast<double>(i % 40) - 20.0, static_cast<double>(i % 13) - 6.0, 0.0};
        for (int k = 0; k < 12; ++k) sdv[k] = 0.0;
        damage::GetDamageFromDDS(sdv, p, refcos, 1 + static_cast<int>(i % 32), 1);
        g_sink = sdv[5] + sdv[11];
      },
      200'000);
  std::printf("GetDamageFromDDS, 32 plies, 5 events      %10.0f ns/call   (target < 3000)\n", lookup);
  std::printf("  first call, buckling records of 5 events %10.2f ms\n", first_ms);
  int istat = 0;
  datahandling::DeallocAll(istat);

  // -------------------------------------------------------------- analysis
  const int n = 100;
  std::vector<double> pe(9 * n), orient(n), thick(n, 0.125), delam(3 * (n - 1), 0.0), real(12 * (n - 1));
  std::vector<int> shapes(n - 1, 1), ints(4 * (n - 1));
  for (int k = 0; k < n; ++k) {
    orient[k] = kQuasi[k % 4];
    for (int r = 0; r < 9; ++r) pe[9 * k + r] = kPly[r];
  }
  for (int every : {10, 1}) {
    for (int i = 0; i < n - 1; ++i) {
      const bool on = (i + 1) % every == 0;
      delam[3 * i] = on ? 25.0 + i % 5 : 0.0;
      delam[3 * i + 1] = on ? 20.0 + i % 3 : 0.0;
      delam[3 * i + 2] = orient[i];
    }
    double eps = 0.0;
    const double ns = ns_per_call(
        [&](long) {
          sublaminate::DelaminatedBucklingAnalysis(600.0, pe.data(), orient.data(), thick.data(), delam.data(),
                                                   shapes.data(), eps, real.data(), ints.data(), n);
          g_sink = eps;
        },
        every == 1 ? 1 : 5, 3);
    std::printf("DelaminatedBucklingAnalysis, 100 plies, delaminated interfaces every %2d: %9.3f ms%s\n", every,
                ns * 1e-6, every == 10 ? "   (target < 10)" : "");
  }
  int reset = 0;
  errorhandling::rsxerr(reset, true);
  return 0;
}
