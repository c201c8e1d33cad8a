// The resin laws from C++: refusals of short arrays and other component
// counts, the heap-free list-directed fields of the plasticity trace, and no
// heap allocation in the endochronic and deviatoric-volumetric laws.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "check.hpp"
#include "core/errorhandling.hpp"
#include "core/fortio.hpp"
#include "mechanics/elasticity.hpp"
#include "mechanics/resin.hpp"

#include "alloc_count.hpp"

using namespace taviro;

namespace {
// Resets the error record so errstat reads 0 before each case.
void reset() {
  int r = 0;
  errorhandling::rsxerr(r, true);
}
// Eleven properties. EndochroneViscoPlasticity accepts 11 below and refuses 10.
const double kProps[11] = {3000.0, 20.0, 0.35, 800.0, 150.0, 100.0, 200.0, 150.0, 120.0, 80.0, 60.0};
}  // namespace

TEST(list_fields_in_caller_storage_equal_the_text_fields) {
  const double reals[] = {0.0, -0.0, 1.5, -1.5, 0.1, 0.09999999999999999, 1e17, 9.999999999999998e16, 1e-300,
                          -2.5e-7, 3000.0, 0.34999999999999998, 123456789.123, 1e308, NAN, INFINITY, -INFINITY};
  for (double v : reals) {
    // The buffer is one longer than the field width. list_field returns the used length n, and
    // those n characters must equal the std::string overload's text for the same value.
    char buf[fortio::kListRealWidth + 1];
    const int n = fortio::list_field(v, buf);
    CHECK(std::string(buf, static_cast<std::size_t>(n)) == fortio::list_field(v));
  }
  // The ends of the int range are included. INT_MIN is written as -2147483647 - 1 because the
  // literal 2147483648 does not fit in int.
  for (int v : {0, 7, -42, 2147483647, -2147483647 - 1}) {
    char buf[fortio::kListIntWidth + 1];
    const int n = fortio::list_field(v, buf);
    CHECK(std::string(buf, static_cast<std::size_t>(n)) == fortio::list_field(v));
  }
}

TEST(short_arrays_and_other_counts_are_refused) {
  reset();
  // statev is filled with 0.5, so a refused call can be seen to leave the record untouched while
  // it zeroes stress.
  double stress[6] = {1, 1, 1, 1, 1, 1}, statev[42];
  for (double& v : statev) v = 0.5;
  const double e[6] = {0.01, 0, 0, 0, 0, 0};
  // A property count of 10 with 42 state slots is refused.
  resin::EndochroneViscoPlasticity(e, e, kProps, stress, statev, 0.1, 10, 42, true, true);
  CHECK(errorhandling::errstat == -2);
  for (double v : stress) CHECK(v == 0.0);
  for (double v : statev) CHECK(v == 0.5);
  reset();
  // The property count is now right, but 41 state slots are refused, and statev is again
  // unchanged.
  resin::EndochroneViscoPlasticity(e, e, kProps, stress, statev, 0.1, 11, 41, true, true);
  CHECK(errorhandling::errstat == -2);
  for (double v : statev) CHECK(v == 0.5);
  reset();
  double small[4] = {7, 7, 7, 7}, tangent[16] = {}, eq = 0.0;
  const double p8[8] = {3000, 3300, 1100, 0.35, 0.4, 1000, 20, 0.3};
  // ntens 4 is refused here too, but this law leaves stress at its 7s instead of zeroing it.
  elasticity::GetStressFromPlastitcity(small, eq, tangent, e, e, p8, 4, 3, 8, 300.0);
  CHECK(errorhandling::errstat == -2);
  for (double v : small) CHECK(v == 7.0);
  reset();
  const double p5[5] = {0, 0, 0, 0, 1};
  // The dev-vol law with ntens 4 zeroes stress on refusal.
  elasticity::GetStressFromDevVolDecomposition(small, e, p5, 4, 3, 5, tangent);
  CHECK(errorhandling::errstat == -2);
  for (double v : small) CHECK(v == 0.0);
  reset();
  double s6[6], t36[36];
  // ntens 6 is accepted this time, and the props count of 4 is what gets refused.
  elasticity::GetStressFromDevVolDecomposition(s6, e, p5, 6, 3, 4, t36);
  CHECK(errorhandling::errstat == -2);
  reset();
}

TEST(laws_do_not_allocate) {
  reset();
  double stress[6], statev[42] = {}, tangent[36];
  const double e[6] = {0.01, -0.004, 0.002, 0.003, 0.001, -0.002}, de[6] = {0.0005, 0, 0, 0.0003, 0, 0};
  const double p5[5] = {0, 0, 0, 0, 1};
  // Snapshot for all the laws below, including the derivative helpers called with 6 and then 4
  // components.
  const long before = g_allocations;
  resin::EndochroneViscoPlasticity(e, de, kProps, stress, statev, 0.1, 11, 42, true, true);
  elasticity::GetStressFromDevVolDecomposition(stress, e, p5, 6, 3, 5, tangent);
  double g[6];
  elasticity::GetDerivateF(g, e, 1.0, 2.0, 6);
  elasticity::GetDerivateG(g, e, 0.3, 4);
  // The plasticity update with its trace (a plastic step).
  const double p8[8] = {3000, 3300, 1100, 0.35, 0.4, 1000, 20, 0.3}, zero[6] = {};
  const double step[6] = {0.02, 0, 0, 0.01, 0, 0};
  double s[6] = {}, eq = 0.0;
  // The step is taken from zero strain. eq > 0 confirms that the plastic branch, which writes its
  // trace, actually ran.
  elasticity::GetStressFromPlastitcity(s, eq, tangent, zero, step, p8, 6, 3, 8, 300.0);
  CHECK(eq > 0.0);
  CHECK(g_allocations == before);
  CHECK(errorhandling::errstat == 0);
}

int main() { return check::run_all(); }
