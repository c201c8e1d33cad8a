// Resin, cure and nonlinear elastic kernels from C++: the refusals that the
// Python entries never let through (short fits and property lists, tables
// smaller than their row counts, unsupported extents) and no heap
// allocation per point.
#include <cmath>
#include <cstdlib>
#include <new>

#include "check.hpp"
#include "core/errorhandling.hpp"
#include "core/state.hpp"
#include "mechanics/elasticity.hpp"
#include "mechanics/prony.hpp"
#include "mechanics/resin.hpp"

#include "alloc_count.hpp"

using namespace taviro;

namespace {

// Clears the error record through rsxerr so each check reads the status of one call only. Every
// refused case below ends with this call, so the next case starts again from errstat 0.
void reset() {
  int r = 0;
  errorhandling::rsxerr(r, true);
}

// Thirty-two property values. The refusal loop passes the same array with shorter counts (20, 29,
// 30, 31), and 32 is accepted, so only the count changes between the refused calls and the
// accepted one.
const double kProps[32] = {3500.0, 0.35, 1e-5, 80.0, 2.0, 15.0, 1.5, 100.0, -0.1, 293.0,
                           2500.0, 0.38, 2e-5, 60.0, 2.4, 25.0, 1.7, 90.0, -0.12, 353.0, 0.05,
                           -2e-4, 0.004, 1.1, -0.004, 1.08, 300.0, 330.0, 360.0, 420.0, 3.0, 50.0};

// Fills the global lookup tables with two temperatures, 293 and 353. The normal and shear tables
// each get two blocks of four rows and two columns. Column 1 is -0.1 + 0.05*i, giving -0.05, 0,
// 0.05, 0.1. Column 2 is 10*k + i, giving 11..14 in block 1 and 21..24 in block 2.
void tables() {
  materialdata::temperatures.allocate(2);
  materialdata::temperatures(1) = 293.0;
  materialdata::temperatures(2) = 353.0;
  for (auto* t : {&materialdata::normalprops, &materialdata::shearprops}) {
    t->allocate(2, 4, 2);
    for (int k = 1; k <= 2; ++k)
      for (int i = 1; i <= 4; ++i) {
        (*t)(k, i, 1) = -0.1 + 0.05 * i;
        (*t)(k, i, 2) = 10.0 * k + i;
      }
  }
  // The row counts match the four allocated rows. The next test raises nnormaldata to 9 to get a
  // count larger than the table.
  materialdata::nnormaldata = materialdata::nsheardata = 4;
}

}  // namespace

TEST(short_fits_and_property_lists_are_refused) {
  reset();
  const double fit[8] = {1, 0, 1, 0, 1, 1, 1, 500};
  // Passing 7 as the fit length makes CureRate refuse. It returns 0.0 and sets errstat to -2.
  CHECK(prony::CureRate(fit, 300.0, 0.2, 1.0, 7) == 0.0);
  CHECK(errorhandling::errstat == -2);
  reset();
  // Every output starts at 1, so the check after each refused call shows that the refusal zeroes
  // the outputs rather than leaving them.
  double e = 1, nu = 1, num = 1, gamma = 1, degr = 1, xt = 1, xc = 1, np = 1, aw = 1, ew = 1;
  // Every count below 32 is refused, 31 included. The outputs e, xc and ew are checked as the
  // first, a middle and the last one.
  for (int n : {20, 29, 30, 31}) {
    resin::GetResinProperties(kProps, n, 330.0, e, nu, num, gamma, degr, xt, xc, np, aw, ew, 1);
    CHECK(errorhandling::errstat == -2);
    CHECK(e == 0.0 && xc == 0.0 && ew == 0.0);
    reset();
  }
  // With all 32 entries the same call succeeds.
  resin::GetResinProperties(kProps, 32, 330.0, e, nu, num, gamma, degr, xt, xc, np, aw, ew, 1);
  CHECK(errorhandling::errstat == 0);
  double p[14];
  // The plastic property reader is refused at 30 entries, just as the elastic reader was.
  resin::GetResinPlasticProperties(kProps, 30, 330.0, 0.0, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8],
                                   p[9], p[10], p[11], p[12], p[13]);
  CHECK(errorhandling::errstat == -2);
  reset();
}

TEST(lookups_refuse_rows_beyond_the_table) {
  reset();
  tables();
  double field[2 * 3 * 2] = {0, 0, 1, 1, 2, 2, 5, 6, 7, 8, 9, 10};  // (2 blocks, 3 rows, 2 columns)
  View<const double, 3> v(field, 2, 3, 2);
  CHECK(resin::GetExternalData(v, 4, 0.5, 300.0, "C") == 0.0);
  CHECK(errorhandling::errstat == -2);
  reset();
  // With 3 rows the lookup under "L" succeeds. The result is compared with 6 + 7/60 within 1e-12
  // rather than exactly.
  CHECK(std::fabs(resin::GetExternalData(v, 3, 0.5, 300.0, "L") - (6.0 + 7.0 / 60.0)) < 1e-12);
  CHECK(errorhandling::errstat == 0);
  // A normal-data count of 9 against a four-row table makes the orthotropic call refuse. The count
  // goes back to 4 right after, so later cases see a consistent table.
  materialdata::nnormaldata = 9;
  double out[18];
  const double zero[6] = {}, strain[6] = {0.01, 0, 0, 0, 0, 0};
  resin::GetResinOrthotropicProperties(kProps, 21, 300.0, 0.1, zero, strain, out[0], out[1], out[2], out[3],
                                       out[4], out[5], out[6], out[7], out[8], out[9], out[10], out[11], out[12],
                                       out[13], out[14], out[15], out[16], out[17], 1, 0.0);
  CHECK(errorhandling::errstat == -2);
  materialdata::nnormaldata = 4;
  reset();
  // Once the temperature list is released, the 3-row lookup that succeeded above is refused too.
  materialdata::temperatures.deallocate();
  CHECK(resin::GetExternalData(v, 3, 0.5, 300.0, "C") == 0.0);
  CHECK(errorhandling::errstat == -2);
  reset();
}

TEST(nonlinear_laws_refuse_other_extents) {
  reset();
  double stress[6] = {1, 1, 1, 1, 1, 1};
  const double strain[6] = {0.01, 0.02, 0.0, 0.0, 0.0, 0.0}, props[5] = {3500, 10, 1300, 0.3, 0};
  // An ntens of 4 is refused. Entries 0..3 of stress are zeroed while stress[4] keeps its 1, so
  // the refused call clears only the first ntens entries.
  elasticity::GetStressFromIsotropicViscoElasticity(stress, strain, props, 4, 3, 5);
  CHECK(errorhandling::errstat == -2);
  for (int i = 0; i < 4; ++i) CHECK(stress[i] == 0.0);
  CHECK(stress[4] == 1.0);
  reset();
  double t[9] = {};
  const double d[16] = {};
  // The trailing 4 is refused. t and d are all zeros, so errstat is the only effect checked.
  elasticity::GetLameStress(0.1, d, 1.0, 1.0, t, 4);
  CHECK(errorhandling::errstat == -2);
  reset();
}

TEST(per_point_kernels_do_not_allocate) {
  reset();
  // The orthotropic property call reads the normal and shear tables, so they are filled before the
  // counter snapshot.
  tables();
  double out[18], e, nu, num, gamma, degr, xt, xc, np, aw, ew, stress[6], dd[36];
  const double zero[6] = {}, strain[6] = {0.01, -0.02, 0.004, 0.015, -0.03, 0.007};
  const double law[5] = {3500.0, 30.0, 0.35, 2e-5, 2.0}, fit[8] = {2e5, 6e4, 1.5e6, 5.5e4, 1.5, 0.5, 1.5, 600};
  // The snapshot is taken after all inputs sit on the stack. Each call below must leave
  // g_allocations unchanged.
  const long before = g_allocations;
  resin::GetResinProperties(kProps, 32, 340.0, e, nu, num, gamma, degr, xt, xc, np, aw, ew, 1);
  CHECK(g_allocations == before);
  resin::GetResinOrthotropicProperties(kProps, 21, 300.0, 0.1, zero, strain, out[0], out[1], out[2], out[3],
                                       out[4], out[5], out[6], out[7], out[8], out[9], out[10], out[11], out[12],
                                       out[13], out[14], out[15], out[16], out[17], 1, 0.0);
  CHECK(g_allocations == before);
  elasticity::GetStressFromIsotropicViscoElasticity(stress, strain, law, 6, 3, 5);
  CHECK(g_allocations == before);
  // The numerical tangent receives the stress law as a function argument and writes 6 x 6 = 36
  // entries into dd.
  elasticity::GetNumericalTangentReal(dd, elasticity::GetStressFromIsotropicViscoElasticity, law, stress, zero,
                                      strain, 6, 3, 5, false);
  CHECK(g_allocations == before);
  const double flat[6] = {0, 0, 0, 0.01, 0, 0};
  // The flat strain holds one shear component. There is no allocation check before FuncDegree, so
  // the next check covers both calls.
  elasticity::GetStressFromNonlinearIsotropic(stress, flat, law, 6, 3, 5);
  prony::FuncDegree(fit, 410.0, 0.2, 0.5, 0.95, 8);
  CHECK(g_allocations == before);
  // An errstat of 0 here also shows that no call on this path was refused.
  CHECK(errorhandling::errstat == 0);
}

int main() { return check::run_all(); }
