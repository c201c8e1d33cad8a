// Fatigue property sets, life increments and fatigue degradation as library
// callers see them: refused property lists, the missing critical-ratio
// table, and no heap allocation on the per-point paths.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

#include "check.hpp"
#include "core/errorhandling.hpp"
#include "core/state.hpp"
#include "failure/fatigue.hpp"
#include "failure/fatiguedegradation.hpp"
#include "mechanics/nlcollection.hpp"

#include "alloc_count.hpp"

using namespace taviro;

namespace {

// Resets the library error state so each errstat check reflects only the calls after it.
void clear_errors() {
  int reset = 0;
  errorhandling::rsxerr(reset, true);
}

// Output buffers for GetShokriehProperties. eta and degr start at -1, so a call that leaves them
// unwritten is visible.
struct Props {
  double e[9], xf[9], epsf[9], at[6], ac[6], bt[6], bc[6], lam[6], gam[6], a[6], b[6], u[6], v[6];
  double eta = -1, degr = -1;
  void get(const double* props, double temp, int n) {
    fatigue::GetShokriehProperties(props, temp, e, xf, epsf, at, ac, bt, bc, lam, gam, a, b, u, v, eta, degr, n);
  }
};

// Shared 159-entry property list. Its length n is passed separately, so refused lengths can be
// tried on the same data.
double g_props[159];

void fill_props() {
  // Each entry is one more than its index, so values show where they came from. For example, degr
  // == 150 below is g_props[149].
  for (int i = 0; i < 159; ++i) g_props[i] = 1.0 + i;
  // These two entries are raised to 300 and 400, so the temperatures passed below (350 and 320 to
  // 369) lie between them.
  g_props[73] = 300.0;
  g_props[147] = 400.0;
}

}  // namespace

// Only the lengths 150 and 159 are accepted. Any other tested length must set errstat to -2 and
// zero every output, including e, which was preset to 9.
TEST(refused_property_lists_record_and_return_zeros) {
  fill_props();
  for (int n : {0, 100, 149, 151, 155, 158}) {
    clear_errors();
    Props p;
    for (double& x : p.e) x = 9.0;
    p.get(g_props, 350.0, n);
    CHECK(errorhandling::errstat == -2);
    bool zero = p.eta == 0.0 && p.degr == 0.0;
    for (int k = 0; k < 9; ++k) zero = zero && p.e[k] == 0.0 && p.xf[k] == 0.0 && p.epsf[k] == 0.0;
    for (int k = 0; k < 6; ++k) zero = zero && p.a[k] == 0.0 && p.v[k] == 0.0 && p.gam[k] == 0.0;
    CHECK(zero);
  }
  for (int n : {150, 159}) {
    clear_errors();
    Props p;
    p.get(g_props, 350.0, n);
    CHECK(errorhandling::errstat == 0);
    CHECK(p.degr == 150.0);
  }
  clear_errors();
}

// With the critical-ratio table released, GetFatigueLife must record -2 and leave nf and life as
// they were.
TEST(fatigue_life_without_critical_ratio_changes_nothing) {
  materialdata::r_crit.deallocate();
  clear_errors();
  double nf = 3.0, life = 0.25;
  fatigue::GetFatigueLife(0.0, 0.5, 1.2, -0.1, 0.0, 10.0, nf, life, -99);
  CHECK(errorhandling::errstat == -2);
  CHECK(nf == 3.0 && life == 0.25);
  clear_errors();
}

// r_crit gets one entry, set through 1-based indexing, before the allocation snapshot. That setup
// is therefore not counted.
TEST(per_point_paths_do_not_allocate) {
  fill_props();
  materialdata::r_crit.allocate(1);
  materialdata::r_crit(1) = -0.5;
  debugdata::edebug = 0;
  clear_errors();
  const double pe[9] = {140e3, 9e3, 9e3, 4.6e3, 4.6e3, 3.1e3, 0.3, 0.3, 0.45};
  const double ps[9] = {2000, -1200, 60, -200, 60, -200, 90, 90, 70};
  const double ttol[2] = {1.0, 1.0};
  const double nm[6] = {0, 0.5, 0, 0, 0, 0};
  const long before = g_allocations.load();
  double sink = 0.0;
  for (int it = 0; it < 50; ++it) {
    Props p;
    p.get(g_props, 320.0 + it, 159);
    double nf = 0.0, life = 0.0;
    fatigue::GetFatigueLife(-0.1, 0.6, 1.1, -0.08, 0.0, 100.0 * it, nf, life, 1);
    double eq = 0.0;
    const double s[6] = {30.0, -5.0, 2.0, 4.0, 0.0, 1.0};
    fatigue::GetEquivalentFatigueStress(s, 60.0, 120.0, 2.0, eq);
    // g_m alternates between 0 and 1 with the parity of it, so both branches run inside the
    // counted loop.
    double dpe[9], dps[9], de[6], df[9], g_f = 0.0, g_m = 1.0 * (it % 2);
    for (int k = 0; k < 9; ++k) dpe[k] = pe[k], dps[k] = ps[k], df[k] = 1.0;
    for (int k = 0; k < 6; ++k) de[k] = 1.0;
    degradation::SuddenDegradation(dpe, dps, pe, ps, de, df, g_f, g_m, ttol, 0.1, nm);
    double spt = 0.6, sbt = 0.06, spc = 0.3, sbc = 0.03, rl = 0.0, dE = 1.0, dft = 1.0, dfc = 1.0, cj = 0.0;
    degradation::GradualDegradation(spt, sbt, spc, sbc, 2.0, 1.0, -0.08, 1.0, 1.0, rl, 10.0 + it, 10.0, 2.0, 2.5,
                                    1.5, 1.2, 3.0, 2.0, dE, dft, dfc, 0.05, 2, false, 1, cj, 0.1);
    sink += p.e[0] + life + eq + de[1] + cj;
  }
  // The counter must be unchanged across all 50 iterations of property reads, life, equivalent
  // stress and both degradations.
  CHECK(g_allocations.load() == before);
  CHECK(sink > 0.0);
  CHECK(errorhandling::errstat == 0);
  materialdata::r_crit.deallocate();
}

// The property list holds two 74-entry sets at offsets 0 and 74, with temperatures 293 and 393,
// plus entries 148 and 149. Its length of 150 is passed to GetShokrieh.
TEST(material_point_does_not_allocate) {
  double props[150];
  for (int s = 0; s < 2; ++s) {
    double* p = props + 74 * s;
    const double v[18] = {140e3, 9e3, 9e3, 4.6e3, 4.6e3, 3.1e3, 0.3, 0.3, 0.45,
                          2000, 60, 60, 1200, 200, 200, 90, 90, 70};
    for (int i = 0; i < 18; ++i) p[i] = v[i];
    for (int i = 18; i < 48; ++i) p[i] = 2.0;
    for (int i = 0; i < 6; ++i) p[48 + 2 * i] = 1.0, p[49 + 2 * i] = -0.09;
    p[60] = 30.0;
    for (int i = 61; i < 73; ++i) p[i] = 1.0;
    p[73] = 293.0 + 100.0 * s;
  }
  props[148] = 0.0;
  props[149] = 0.01;
  // One-column, 10-row table indexed from 1. It is filled before the snapshot, so its allocation
  // is not counted.
  shokriehdata::cycleprops.allocate(10, 1);
  const double col[10] = {0, 1, 2, 1.0, 20, 0, 10, 1e6, 0, 1e6};
  for (int r = 0; r < 10; ++r) shokriehdata::cycleprops(r + 1, 1) = col[r];
  jobdata::nsteps = 1;
  debugdata::edebug = 0;
  clear_errors();
  double stress[6] = {}, ddsdde[36], statev[77] = {}, backup[77] = {};
  statev[0] = statev[43] = 1.0;
  for (int k = 58; k < 73; ++k) statev[k] = 1.0;
  const int kstep[4] = {1, 0, 0, 0};
  const long before = g_allocations.load();
  for (int k = 0; k < 40; ++k) {
    const double t = 0.25 * k;
    // e0 and e1 sample a sine of period 1 at t and a quarter period later. Because t steps by
    // 0.25, e1 equals the next increment's e0, so the increments chain. At t = 0: e0 = 0 and e1 =
    // 0.004.
    const double e0 = 0.004 * std::sin(2 * 3.141592653589793 * t), e1 = 0.004 * std::sin(2 * 3.141592653589793 * (t + 0.25));
    const double stran[6] = {e0, 0.5 * e0, 0, e0, 0, 0}, dstran[6] = {e1 - e0, 0.5 * (e1 - e0), 0, e1 - e0, 0, 0};
    const double time[2] = {t, t};
    fatigue::GetShokrieh(stress, ddsdde, statev, stran, dstran, props, time, 0.25, 293.0, 0.0, 1, kstep, k + 1, 0, 0,
                         backup, 150);
    // A zero left in statev[76] is set to the largest double before the next increment.
    if (statev[76] == 0.0) statev[76] = std::numeric_limits<double>::max();
  }
  CHECK(g_allocations.load() == before);
  // statev[0] must have grown past 10 and statev[58] must have dropped below its start of 1 over
  // the 40 increments.
  CHECK(statev[0] > 10.0);
  CHECK(statev[58] < 1.0);
  CHECK(errorhandling::errstat == 0);
  // The consistent Hahn-Tsai stress is solved with a C++ map, no heap.
  const long before2 = g_allocations.load();
  const double args[4] = {10.0, 0.01, 5000.0, 2e-6};
  const double d = nlcollection::FPHahnTsai(args, 4, 1);
  CHECK(g_allocations.load() == before2);
  CHECK(d > 0.0 && d < 1.0);
  // Releases the table so later tests start without it.
  shokriehdata::cycleprops.deallocate();
}

int main() { return check::run_all(); }
