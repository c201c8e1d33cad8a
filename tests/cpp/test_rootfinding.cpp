// Root finders called from C++ with lambdas: no Python and no heap between
// the finder and the function.
#include <cmath>
#include <cstdlib>
#include <new>

#include "check.hpp"
#include "core/errorhandling.hpp"
#include "math/rootfinding.hpp"

#include "alloc_count.hpp"

using namespace taviro;

TEST(bdsafe_and_nrsafe_with_lambdas) {
  double args[1] = {2.0};
  double root = 0.0;
  int istat = -1, calls = 0;
  // The counter snapshot covers both finders.
  const int before = g_allocations;
  math::bdsafe(
      [&](double& fa, double&, double a, double* p, int, int) {
        ++calls;
        fa = a * a - p[0];
      },
      0.0, 2.0, root, args, 1e-12, 100, 1, 0, istat);
  CHECK_NEAR(root, std::sqrt(2.0), 1e-12);
  CHECK_EQ(istat, 0);
  // Exactly nine evaluations, so any change in the finder's steps shows up here.
  CHECK_EQ(calls, 9);
  // Newton with a bracket on cos x - x over [0, 1]. The derivative -sin x - 1 is always negative,
  // so there is one root.
  math::nrsafe([](double& f, double& df, double x, double*, int, int) { f = std::cos(x) - x, df = -std::sin(x) - 1.0; },
               0.0, 1.0, root, args, 1e-14, 50, 1, 0, istat);
  CHECK_NEAR(root, 0.7390851332151607, 1e-14);
  CHECK_EQ(g_allocations - before, 0);
}

TEST(fpsafe_keeps_short_argument_lists_off_the_heap) {
  const double args[3] = {0.0, 1.0, 2.0};
  double xs = 1.0;
  int istat = -1;
  const int before = g_allocations;
  // The callback reads the iterate from fargs[0]. With args[0] = 0 left in place, it would return
  // cos 0 = 1 forever, so fpsafe must write the current x into slot 0.
  math::fpsafe([](double& xnew, double* fargs, int, int) { xnew = std::cos(fargs[0]); }, xs, args, 1e-10, 100, 3, 0,
               istat);
  CHECK_NEAR(xs, 0.7390851332, 1e-10);
  CHECK_EQ(istat, 0);
  CHECK_EQ(g_allocations - before, 0);
}

TEST(fpsafe_with_an_empty_argument_list_still_has_the_iterate_slot) {
  double xs = 2.0;
  int istat = -1;
  // With na 0 and nullptr the callback still sees na >= 1 and an x in fargs[0]. Halving from 2
  // drops below 1e-11 within the 200 iterations.
  math::fpsafe([](double& xnew, double* fargs, int na, int) { xnew = na >= 1 ? 0.5 * fargs[0] : -1.0; }, xs, nullptr,
               1e-12, 200, 0, 0, istat);
  CHECK(std::fabs(xs) < 1e-11);
  CHECK_EQ(istat, 0);
}

int main() { return check::run_all(); }
