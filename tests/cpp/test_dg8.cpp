// The postbuckled ellipse model: evaluations and Newton iterations without
// heap allocation; refused semi-axes and sublaminates in library calls.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

#include "check.hpp"
#include "core/errorhandling.hpp"
#include "delamination/dg8.hpp"
#include "mechanics/laminate.hpp"

#include "alloc_count.hpp"

using namespace taviro;

namespace {

// Two identical rows of nine values, matching the ply count of 2 that sublaminate_abd passes to
// the laminate routines, so both plies get the same values.
const double kPly[18] = {140000.0, 9000.0, 9000.0, 0.3, 0.3, 0.45, 4600.0, 4600.0, 3100.0,
                         140000.0, 9000.0, 9000.0, 0.3, 0.3, 0.45, 4600.0, 4600.0, 3100.0};

// Resets the library error state through rsxerr, so each later check of errorhandling::errstat
// sees only the calls made after it.
void clear_errors() {
  int reset = 0;
  errorhandling::rsxerr(reset, true);
}

// Builds the A, B and D matrices of a two-ply 0/90 stack with plies 0.125 thick, then assembles
// them into abd, which must hold 36 doubles.
void sublaminate_abd(double* abd) {
  const double o[2] = {0.0, 90.0}, t[2] = {0.125, 0.125};
  double a[9], b[9], d[9];
  laminate::GetAMatrix(kPly, o, t, a, 2);
  laminate::GetBMatrix(kPly, o, t, b, 2);
  laminate::GetDMatrix(kPly, o, t, d, 2);
  laminate::GetABDMatrix(a, b, d, abd);
}

}  // namespace

// Every dg8 routine here runs on stack buffers with semi-axes 8 by 6. The allocation counter is
// read before and after the whole batch, so one heap allocation anywhere fails the test.
TEST(evaluations_and_newton_do_not_allocate) {
  clear_errors();
  double abd[36];
  sublaminate_abd(abd);
  const double eps[3] = {-3e-3, 0.0, 0.0}, rel[3] = {-1.0, 0.0, 0.0};
  // The output sizes follow the 8-entry vector: f has 8 entries, df has 64 (8 by 8), km has 16 (4
  // by 4) and kv has 4.
  double vec[8] = {0, 0, 0, 0, -0.1, 0.3, 0.2, 0.0}, f[8], df[64], km[16], kv[4];
  const long before = g_allocations.load();
  double sink = dg8::GetStrainEnergy8(vec, eps, 8.0, 6.0, abd);
  dg8::GetF8(vec, eps, 10.0, 1e-3, 8.0, 6.0, abd, false, f);
  dg8::GetdF8(vec, eps, 10.0, 8.0, 6.0, abd, false, df);
  dg8::GetKdfKf8(vec, 8.0, 6.0, 1e3, 10, km, kv);
  dg8::GetFdF8(vec, eps, 10.0, 1e-3, 8.0, 6.0, 1e3, abd, 10, true, f, df);
  // Returned energies and areas are summed so the positive check on sink covers them.
  sink += dg8::GetContactEnergy8(vec, 8.0, 6.0, 1e3, 10) + dg8::GetAreaOfOverlap8(vec, 8.0, 6.0, 10);
  double sol[8] = {0, 0, 0, 0, 0.2, 0, 0, 0}, nrerr = 0.0, serr = 0.0, fa = 0.0, fb = 0.0;
  dg8::NewtonRaphson8(sol, 8.0, 6.0, 1e3, 10.0, 3e-3, 1e-3, rel, abd, 1e-20, 50, 6, true, nrerr);
  dg8::GetEnergyReleaseRate8(sol, 8.0, 6.0, 1e3, 10.0, 3e-3, 1e-3, rel, abd, 6, true, serr, fa, fb);
  // The snapshot is taken after sublaminate_abd has run, so only the dg8 calls are counted.
  CHECK(g_allocations.load() == before);
  CHECK(nrerr < 1e-20);
  CHECK(sink > 0.0);
  CHECK(kv[0] != 0.0);
  CHECK(std::isfinite(serr) && fa * fb == 1.001);
  CHECK(errorhandling::errstat == 0);
}

// Each call is refused when a semi-axis is zero, negative, infinite or NaN. The refusal must
// return zero, zero the outputs and set errstat to -2.
TEST(bad_semi_axes_and_sublaminates_are_refused) {
  const double vec[8] = {0, 0, 0, 0, -1, 0, 0, 0};
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const double bad[][2] = {{0.0, 1.0}, {1.0, 0.0}, {-2.0, 1.0}, {inf, 1.0}, {1.0, nan}};
  for (const auto& ab : bad) {
    clear_errors();
    double km[16], kv[4];
    CHECK(dg8::GetContactEnergy8(vec, ab[0], ab[1], 1.0, 4) == 0.0);
    CHECK(dg8::GetAreaOfOverlap8(vec, ab[0], ab[1], 4) == 0.0);
    dg8::GetKdfKf8(vec, ab[0], ab[1], 1.0, 4, km, kv);
    // Only the first entries are checked, as a sign that a refused call still writes its outputs.
    CHECK(km[0] == 0.0 && kv[0] == 0.0);
    CHECK(errorhandling::errstat == -2);
  }
  // A grid far too fine to walk.
  clear_errors();
  CHECK(dg8::GetAreaOfOverlap8(vec, 1e6, 1e-6, 10) == 0.0);
  CHECK(errorhandling::errstat == -2);

  const double lim[2] = {1e-3, 2e-3}, rel[3] = {-1, 0, 0}, delam[3] = {8, 6, 0};
  const double o[2] = {0, 90}, t[2] = {0.125, 0.125};
  const int stacks[][2] = {{0, 1}, {1, 3}, {2, 1}};
  for (const auto& s : stacks) {
    clear_errors();
    // success and strains start at non-zero values, so the checks below prove the refused call
    // overwrote them.
    double success = 0.0, strains[3] = {9, 9, 9};
    dg8::DelaminationGrowthAnalysis(lim, rel, kPly, o, t, delam, s, 1e6, 1.0, 100, 30, 5, 4, success, strains, 2);
    CHECK(success == -1.0 && strains[0] == 0.0);
    CHECK(errorhandling::errstat == -2);
  }
  // Leaves the error state clear for the tests that follow.
  clear_errors();
}

// StartVector keeps sol[0..3] at zero and fills sol[4..7] from mode[0], mode[3], mode[4] and
// mode[5], scaled so that the reference entry becomes 1e-6. For example, sol[5] = 1e-6 * 0.1 /
// 0.5.
TEST(start_vector_from_the_buckling_mode) {
  double sol[8];
  const double mode[6] = {0.5, 0.3, -0.2, 0.1, -0.25, 0.05};
  dg8::detail::StartVector(mode, sol);
  CHECK(sol[0] == 0.0 && sol[3] == 0.0);
  CHECK(sol[4] == 1e-6 && sol[5] == 1e-6 * 0.1 / 0.5 && sol[6] == 1e-6 * -0.25 / 0.5);
  // No constant term: scaled by the largest even term, finite.
  const double odd[6] = {0.0, 0.7, 0.7, 0.2, -0.4, 0.1};
  // With mode[0] zero, -0.4 has the largest magnitude among 0.2, -0.4 and 0.1. Its entry becomes
  // -1e-6 with the sign kept, and sol[5] = 1e-6 * 0.2 / 0.4.
  dg8::detail::StartVector(odd, sol);
  CHECK(sol[4] == 0.0 && sol[5] == 1e-6 * 0.2 / 0.4 && sol[6] == -1e-6 && sol[7] == 1e-6 * 0.1 / 0.4);
  const double none[6] = {0.0, 1.0, 0.0, 0.0, 0.0, 0.0};
  // Only mode[1] is non-zero here, so there is nothing to scale by and the whole vector must stay
  // zero, with no division by zero.
  dg8::detail::StartVector(none, sol);
  for (double v : sol) CHECK(v == 0.0);
}

// Runs every registered TEST and returns the result as the exit status.
int main() { return check::run_all(); }
