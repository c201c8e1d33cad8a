// The resin user material from C++: every model, with the load-cycle path,
// runs without touching the heap, and writes nothing past the arrays it is
// given when the record is too short.
#include <cmath>
#include <limits>

#include "check.hpp"
#include "core/errorhandling.hpp"
#include "core/state.hpp"
#include "drivers/resinmaterials.hpp"

#include "alloc_count.hpp"

using namespace taviro;
using toplevel::V1;
using toplevel::V2;

namespace {

// Resets the error record so each run starts with errstat 0.
void reset() {
  int r = 0;
  errorhandling::rsxerr(r, true);
}

// Twenty-one properties for the non-plastic models. Models 0 and 4 use kPlast with 25 entries.
const double kIso[21] = {3500.0, 0.35, 1e-5, 80.0, 2.0, 15.0, 1.5, 1.0, -0.1, 293.0, 2500.0,
                         0.38,   2e-5, 60.0, 2.4, 25.0, 1.7, 0.9, -0.12, 353.0, 0.05};
const double kPlast[25] = {3000.0, 3300.0, 1100.0, 0.35, 0.40, 0.3, 80.0, 120.0, 2.0, 1.0, -0.1, 293.0, 2600.0,
                           2900.0, 950.0,  0.37,   0.41, 0.3, 60.0, 100.0, 2.4, 0.9, -0.12, 353.0, 0.05};

// Allocates a 2 x 5 x ncol table and sets the row count to 5. Column 1 is x0 + dx*(i-1). Column c
// >= 2 is y0*(1 + 0.1*i)/b + 10*(c-2). For example, flowprops block 1, row 1 has x 0.0, column 2 =
// 1100 and column 3 = 1110. Block 2 halves column 2 to 550.
void table(Allocatable<double, 3>& t, int& rows, int ncol, double x0, double dx, double y0) {
  t.allocate(2, 5, ncol);
  for (int b = 1; b <= 2; ++b)
    for (int i = 1; i <= 5; ++i) {
      t(b, i, 1) = x0 + dx * (i - 1);
      for (int c = 2; c <= ncol; ++c) t(b, i, c) = y0 * (1.0 + 0.1 * i) / b + (c - 2) * 10.0;
    }
  rows = 5;
}

// Sets every global the models read: tables, temperatures, regularization, r_crit, cycle
// properties, step count and edebug. Each test calls it first, so none of them relies on an
// earlier test having run.
void tables() {
  using namespace materialdata;
  temperatures.allocate(2);
  temperatures(1) = 293.0;
  temperatures(2) = 353.0;
  table(flowprops, nflowdata, 3, 0.0, 0.025, 1000.0);
  table(secantprops, nsecantdata, 2, -0.1, 0.05, 3000.0);
  table(normalprops, nnormaldata, 2, -0.1, 0.05, 10.0);
  table(shearprops, nsheardata, 2, -0.1, 0.05, 12.0);
  table(alpha1props, nalpha1data, 2, -1.0, 0.5, 1200.0);
  table(alpha2props, nalpha2data, 2, -1.0, 0.5, 1000.0);
  table(alpha3props, nalpha3data, 2, -1.0, 0.5, 900.0);
  regularization.allocate(2);
  r_crit.allocate(1);
  r_crit(1) = 0.1;
  shokriehdata::cycleprops.allocate(10, 1);
  const double col[10] = {0.0, 1.0, 1.0, 1.0, 10.0, 0.0, 10.0, 1e6, 0.0, 1e7};
  // Copies the ten values into the single column of cycleprops, rows 1..10.
  for (int i = 1; i <= 10; ++i) shokriehdata::cycleprops(i, 1) = col[i - 1];
  jobdata::nsteps = 1;
  debugdata::edebug = -1;
}

// Holds every array umat_resin reads or writes, so a test builds one Call and runs it repeatedly
// on the same state. statev has 22 slots and ddsdde holds 6 x 6.
struct Call {
  double stress[6] = {}, statev[22] = {}, ddsdde[36] = {};
  double sse = 0, spd = 0, scd = 0, pnewdt = 1;
  double z6[6] = {}, pre[1] = {}, crd[3] = {}, eye[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  int jstep[4] = {1, 1, 0, 0};
  // Forwards the fixed arguments together with the caller's strains, time, properties and
  // increment number kinc. ntens defaults to 6 with ntens - 3 passed alongside it, and nstatv
  // defaults to 22.
  void run(const double* stran, const double* dstran, const double* time, const double* props, int nprops,
           int kinc, int ntens = 6, int nstatv = 22) {
    toplevel::umat_resin(stress, statev, ddsdde, sse, spd, scd, 0.0, V1(z6, 6), V1(z6, 6), 0.0, stran, dstran, time,
                         0.1, 313.0, 0.0, V1(pre, 1), V1(pre, 1), "RESIN", 3, ntens - 3, ntens, nstatv, props,
                         nprops, V1(crd, 3), V2(eye, 3, 3), pnewdt, 1.0, V2(eye, 3, 3), V2(eye, 3, 3), 5, 1, 1, 1,
                         jstep, kinc);
  }
};

}  // namespace

TEST(every_model_and_the_cycle_path_run_without_heap) {
  tables();
  const double stran[6] = {0.004, -0.001, -0.0015, 0.002, 0.001, -0.0005};
  const double dstran[6] = {0.001, -0.0002, -0.0003, 0.0004, 0.0, 0.0002};
  // Runs models 0..7 except 4. Only model 0 uses the plastic properties in this loop.
  for (int model = 0; model <= 7; ++model) {
    if (model == 4) continue;  // the plasticity law prints its own trace (stack buffer, checked below)
    materialdata::modelid = model;
    const bool plast = model == 0;
    Call c;
    reset();
    // The snapshot is taken after Call is built, so only the six runs are counted.
    const long before = g_allocations.load();
    for (int k = 1; k <= 6; ++k) {
      const double time[2] = {0.5 * k, 0.5 * k};  // a cycle completes every second call
      c.run(stran, dstran, time, plast ? kPlast : kIso, plast ? 25 : 21, k);
    }
    CHECK(g_allocations.load() == before);
    CHECK(errorhandling::errstat == 0);
    // Six calls at times 0.5..3.0 must leave more than two completed cycles in statev[19].
    CHECK(c.statev[19] > 2.0);  // cycles completed
    CHECK(std::isfinite(c.stress[0]) && c.stress[0] != 0.0);
  }
  // Model 4 runs once on its own at increment 2, with the same allocation check.
  materialdata::modelid = 4;
  Call c;
  reset();
  const long before = g_allocations.load();
  const double time[2] = {1.0, 1.0};
  c.run(stran, dstran, time, kPlast, 25, 2);
  CHECK(g_allocations.load() == before);
  CHECK(errorhandling::errstat == 0);
}

TEST(the_orthotropic_model_past_failure_runs_without_heap) {
  tables();
  materialdata::modelid = 7;
  // regularization(2) is set to 1 for this test only and zeroed at the end, because tables()
  // allocates but never sets it.
  materialdata::regularization(2) = 1.0;
  const double stran[6] = {0.004, -0.001, -0.0015, 0.002, 0.001, -0.0005};
  const double dstran[6] = {0.001, -0.0002, -0.0003, 0.0004, 0.0, 0.0002};
  const double time[2] = {0.25, 0.25};
  Call c;
  c.statev[0] = c.statev[19] = 1.0;
  c.statev[2] = c.statev[17] = 1.0;  // failed: viscous discount and numerical tangent
  c.statev[16] = 0.5;
  reset();
  const long before = g_allocations.load();
  c.run(stran, dstran, time, kIso, 21, 3);
  CHECK(g_allocations.load() == before);
  CHECK(errorhandling::errstat == 0);
  // The step on the failed path must lower statev[16] below the 0.5 it started with.
  CHECK(c.statev[16] < 0.5);
  materialdata::regularization(2) = 0.0;
}

TEST(a_short_record_is_left_alone) {
  tables();
  materialdata::modelid = 1;
  double guard[24];
  for (double& g : guard) g = 7.0;
  // Twenty-four guards of 7. statev starts at guard+1 and nstatv 21 is passed, so any write before
  // the start or past slot 21 would change a guard.
  double* statev = guard + 1;  // 21 slots between two guard values
  double stress[6] = {1, 2, 3, 4, 5, 6}, ddsdde[36] = {}, sse = 0, spd = 0, scd = 0, pnewdt = 1;
  double z6[6] = {}, pre[1] = {}, crd[3] = {}, eye[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const double e[6] = {0.01, 0, 0, 0, 0, 0}, time[2] = {1.0, 1.0};
  int jstep[4] = {1, 1, 0, 0};
  reset();
  // Twenty-one state slots, one short of the 22 that Call uses, make the call refuse with -2,
  // leaving stress and the guards as they were.
  toplevel::umat_resin(stress, statev, ddsdde, sse, spd, scd, 0.0, V1(z6, 6), V1(z6, 6), 0.0, e, e, time, 0.1,
                       313.0, 0.0, V1(pre, 1), V1(pre, 1), "RESIN", 3, 3, 6, 21, kIso, 21, V1(crd, 3),
                       V2(eye, 3, 3), pnewdt, 1.0, V2(eye, 3, 3), V2(eye, 3, 3), 5, 1, 1, 1, jstep, 2);
  CHECK(errorhandling::errstat == -2);
  for (double g : guard) CHECK(g == 7.0);
  CHECK(stress[0] == 1.0 && stress[5] == 6.0);
}

TEST(strain_energy_does_not_read_the_tangent_on_entry) {
  // Whatever the host leaves in the tangent array (zeros, NaN, huge values,
  // the previous call's tangent, garbage), every model returns the same
  // stress, tangent and record, and slot 10 grows by the trapezoid of the
  // stress passed in and the new one.
  tables();
  const double stran[6] = {0.004, -0.001, -0.0015, 0.002, 0.001, -0.0005};
  const double dstran[6] = {0.001, -0.0002, -0.0003, 0.0004, 0.0, 0.0002};
  const double time[2] = {0.25, 0.25};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (int model = 0; model <= 7; ++model) {
    materialdata::modelid = model;
    // Models 0 and 4 take kPlast with 25 entries, and every other model takes kIso with 21.
    const double* props = model == 0 || model == 4 ? kPlast : kIso;
    const int nprops = model == 0 || model == 4 ? 25 : 21;
    Call first;
    // first produces a real tangent from an earlier call, which variant 3 copies into the array.
    first.run(stran, dstran, time, props, nprops, 1);  // a previous call's tangent
    Call ref;
    for (int variant = 0; variant < 5; ++variant) {
      Call c;
      // The stress passed in is -15, -5, 5, 15, 25, 35.
      for (int k = 0; k < 6; ++k) c.stress[k] = 10.0 * (k + 1) - 25.0;
      c.statev[0] = 1.0;
      // The energy slot starts at 2.5, so the check below sees the increment added to it, not an
      // overwrite.
      c.statev[9] = 2.5;
      // Variants: zeros, NaN, 1e30, the earlier tangent, and a sine pattern of amplitude 1e5.
      for (int k = 0; k < 36; ++k)
        c.ddsdde[k] = variant == 0 ? 0.0 : variant == 1 ? nan : variant == 2 ? 1e30 : variant == 3 ? first.ddsdde[k]
                                                                                               : 1e5 * std::sin(7.0 * k);
      // The stress is copied before run overwrites c.stress, because the trapezoid needs both the
      // old and the new stress.
      const double in[6] = {c.stress[0], c.stress[1], c.stress[2], c.stress[3], c.stress[4], c.stress[5]};
      reset();
      c.run(stran, dstran, time, props, nprops, 3);
      CHECK(errorhandling::errstat == 0);
      double work = 0.0;
      // For component 0 the sum gains 0.5*(-15 + new stress)*0.001, and the same holds for each of
      // the six components.
      for (int i = 0; i < 6; ++i) work += 0.5 * (in[i] + c.stress[i]) * dstran[i];
      // This is an exact equality, so it holds only while the kernel sums the terms in the same
      // order.
      CHECK(c.statev[9] == 2.5 + work);
      if (variant == 0) {
        // Variant 0 (a zero tangent) becomes the reference that every other variant must match bit
        // for bit.
        ref = c;
        continue;
      }
      for (int k = 0; k < 6; ++k) CHECK(c.stress[k] == ref.stress[k]);
      for (int k = 0; k < 36; ++k) CHECK(c.ddsdde[k] == ref.ddsdde[k]);
      for (int k = 0; k < 22; ++k) CHECK(c.statev[k] == ref.statev[k]);
    }
  }
}

TEST(model4_energy_along_an_elastic_path_is_half_stress_times_strain) {
  // The host passes back the tangent it received: on an elastic path the
  // trapezoidal sum with the old and the new tangent is exact, and the
  // tangent acts on the host's engineering shear.
  tables();
  materialdata::modelid = 4;
  const double step[6] = {1e-4, -3e-5, -2e-5, 2e-4, -1e-4, 5e-5};
  Call c;
  double stran[6] = {};
  reset();
  for (int k = 1; k <= 3; ++k) {
    const double time[2] = {0.1 * k, 0.1 * k};
    c.run(stran, step, time, kPlast, 25, k);
    // Strain is accumulated after the call, so stran holds the total at the end of the step for
    // the energy check.
    for (int i = 0; i < 6; ++i) stran[i] += step[i];
    double half = 0.0;
    // half = 0.5 * sigma · eps over all six components, the elastic energy the trapezoid sum must
    // reach.
    for (int i = 0; i < 6; ++i) half += 0.5 * c.stress[i] * stran[i];
    CHECK(c.statev[10] == 0.0);  // elastic
    CHECK_NEAR(c.statev[9], half, 1e-13 * std::fabs(half));
  }
  // For the shear components k = 3..5, stress equals the diagonal tangent term ddsdde[k*6+k] times
  // the accumulated engineering shear.
  for (int k = 3; k < 6; ++k) CHECK_NEAR(c.stress[k], c.ddsdde[k * 6 + k] * stran[k], 1e-12 * std::fabs(c.stress[k]));
  CHECK(errorhandling::errstat == 0);
}

int main() { return check::run_all(); }
