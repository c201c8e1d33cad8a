// Contact laws as the implicit impactor element uses them (the residual as
// the function of the bracketed root finder, without heap allocation),
// refused short parameter lists in library calls, and the library entries of
// the stack averages and image-correlation estimates on degenerate counts.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

#include "check.hpp"
#include "core/errorhandling.hpp"
#include "failure/dic.hpp"
#include "failure/interaction.hpp"
#include "math/rootfinding.hpp"
#include "mechanics/laminate_effective.hpp"

#include "alloc_count.hpp"

using namespace taviro;

namespace {

// Calls rsxerr with 0 and true so that each errstat check sees only what the next library call
// reports.
void reset() {
  int r = 0;
  errorhandling::rsxerr(r, true);
}

// Used as a starting value, so a check can tell whether a call overwrote an output.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

TEST(contact_law_root_through_bdsafe_without_allocation) {
  reset();
  // k, q, wiun, wpn, wpun, pwr, a0, then a 4-point stiffness table.
  double args[15] = {2.0e4, 0.5, 1e-5, 0.05, 2e-5, 1.5, 0.02, 0.0, 100.0, 400.0, 900.0, 1e4, 3e4, 3.5e4, 8e4};
  for (int flag : {0, 1}) {
    // na is the list length given to ContactLaw: the seven law values alone for flag 0, and all 15
    // with the table for flag 1.
    const int na = flag == 0 ? 7 : 15;
    const long before = g_allocations.load();
    double root = 0.0;
    int istat = 0;
    // Reorders the arguments of ContactLaw into the callback form bdsafe calls. It captures
    // nothing, so allocation can only come from bdsafe or the law.
    auto f = [](double& fa, double& d0, double a, double* w, int n, int nfun) {
      interaction::ContactLaw(a, w, nfun, fa, d0, n);
    };
    // Brackets the root on [0, 5000] with tolerance 1e-10 and at most 200 iterations. The checks
    // expect istat 0 and no change in the allocation count.
    math::bdsafe(f, 0.0, 5000.0, root, args, 1e-10, 200, na, flag, istat);
    CHECK(g_allocations.load() == before);
    CHECK_EQ(istat, 0);
    // Both start at 1, so the checks show that the law wrote them at the root.
    double fx = 1.0, dfx = 1.0;
    interaction::ContactLaw(root, args, flag, fx, dfx, na);
    CHECK(std::fabs(fx) < 1e-6);
    CHECK(dfx < -1.0);
    if (flag == 0) {
      // c and d0 are fixed values the test expects this list to produce. For flag 0 the root must
      // be a fixed point of 2e4 (d0 - c root)^1.5.
      const double c = 3e-5, d0 = 0.43;
      CHECK_NEAR(root, 2.0e4 * std::pow(d0 - c * root, 1.5), 1e-6);
    }
  }
  CHECK_EQ(errorhandling::errstat, 0);
}

TEST(table_slopes_formed_once_give_the_same_law) {
  reset();
  // A 50-point table of a stiffness that rises with the force (107 arguments).
  double args[107] = {0.0, 0.06, 1e-5, 0.05, 2e-5, 1.0, 0.0};
  // Forces 0 to 80 in 49 even steps fill args[7..56], and the stiffness 1e3 ln(2 + force) fills
  // args[57..106]: 7 + 50 + 50 = 107.
  for (int j = 0; j < 50; ++j) {
    args[7 + j] = 80.0 * j / 49.0;
    args[57 + j] = 1e3 * std::log(2.0 + args[7 + j]);
  }
  double slopes[50];
  // The slopes are formed before the allocation count is taken, so the later calls are measured on
  // their own.
  interaction::ContactLawSlopes(args, 107, slopes);
  const long before = g_allocations.load();
  // The points cover the first sample, interior points, the last sample at 80 and one beyond the
  // table. Both forms must agree bit for bit.
  for (double x : {0.0, 0.7, 13.3, 40.0, 79.9, 80.0, 95.0}) {
    double f1 = 0.0, d1 = 0.0, f2 = 0.0, d2 = 0.0;
    interaction::ContactLaw(x, args, 1, f1, d1, 107);
    interaction::ContactLawWithSlopes(x, args, 1, f2, d2, 107, slopes);
    CHECK_EQ(f1, f2);
    CHECK_EQ(d1, d2);
  }
  // The law through the root finder with the slopes formed beforehand.
  auto f = [&](double& fa, double& d0, double a, double* w, int n, int nfun) {
    interaction::ContactLawWithSlopes(a, w, nfun, fa, d0, n, slopes);
  };
  double root = 0.0;
  int istat = 0;
  math::bdsafe(f, 0.0, 80.0, root, args, 1e-10, 100, 107, 1, istat);
  CHECK(g_allocations.load() == before);
  CHECK_EQ(istat, 0);
  double fx = 1.0, dfx = 0.0;
  interaction::ContactLaw(root, args, 1, fx, dfx, 107);
  CHECK(std::fabs(fx) < 1e-6);
  CHECK_EQ(errorhandling::errstat, 0);
}

TEST(short_lists_are_reported_and_leave_the_flag_error_results) {
  double args[13] = {8.0, 0.0, 210e3, 0.3, 0.0, 0.0, 60e3, 0.25, 1.5, 0.0, 0.0, 0.0, 0.0};
  reset();
  double k = 123.0, eeff = 7.0;
  // A length of 12 is one short. The call reports -2, leaves k untouched and sets eeff to 0.
  interaction::ContactStiffness(args, 0, k, eeff, 12);
  CHECK_EQ(errorhandling::errstat, -2);
  CHECK_EQ(k, 123.0);
  CHECK_EQ(eeff, 0.0);

  reset();
  double fx = kNaN, dfx = 5.0;
  // Six values are too few for flag 0. fx is set to 0 and dfx keeps its value.
  interaction::ContactLaw(1.0, args, 0, fx, dfx, 6);
  CHECK_EQ(errorhandling::errstat, -2);
  CHECK_EQ(fx, 0.0);
  CHECK_EQ(dfx, 5.0);
  fx = 3.0;
  dfx = kNaN;
  reset();
  // Flag 5 is reported as -3 rather than -2. fx keeps its value and dfx becomes -1.
  interaction::ContactLaw(1.0, args, 5, fx, dfx, 13);
  CHECK_EQ(errorhandling::errstat, -3);
  CHECK_EQ(fx, 3.0);
  CHECK_EQ(dfx, -1.0);

  struct Case {
    bool depth;
    int flag, n;
  };
  // Each case passes a list shorter than its flag needs. Both functions return kHuge and report
  // -2.
  for (Case c : {Case{true, 0, 2}, Case{true, 2, 3}, Case{false, 0, 2}, Case{false, 5, 3}, Case{false, 6, 0}}) {
    reset();
    const double r = c.depth ? interaction::ContactDepth(args, c.flag, c.n)
                             : interaction::ContactRadius(args, c.flag, c.n);
    CHECK_EQ(r, interaction::kHuge);
    CHECK_EQ(errorhandling::errstat, -2);
  }
  // Unknown flags need no list at all and report nothing.
  reset();
  CHECK_EQ(interaction::ContactDepth(nullptr, 3, 0), interaction::kHuge);
  CHECK_EQ(interaction::ContactRadius(nullptr, -1, 0), interaction::kHuge);
  CHECK_EQ(errorhandling::errstat, 0);
}

TEST(contact_area_with_no_impactors_touches_nothing) {
  const double coord[3] = {0.0, 0.0, 0.0};
  // A count of 0 or less comes with a null array; the test expects neither call to read it.
  interaction::ContactArea(nullptr, coord, 1, 0);
  interaction::ContactArea(nullptr, coord, 1, -4);
  double d[12] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  const double len[3] = {2.0, 0.0, 1.0};
  interaction::ContactArea(d, coord, 5, 1, len);
  CHECK_EQ(d[4], 5.0);
  CHECK_EQ(d[5], 1.0);
  CHECK_EQ(d[7], 1.0);
  CHECK_EQ(d[8], 1.0);
}

TEST(stack_averages_of_no_layers_are_zero_and_do_not_allocate) {
  using Fn = void (*)(const double*, const double*, double*, int);
  const Fn fns[5] = {laminate::GetVoigtEffectiveStiffness, laminate::GetReussEffectiveStiffness,
                     laminate::GetSunEffectiveStiffness, laminate::GetChouEffectiveStiffness,
                     laminate::GetHenryEffectiveStiffness};
  double c[36];
  for (Fn fn : fns)
    for (int n : {0, -3}) {
      // c is filled with ones first, so the check proves that an empty or negative stack
      // overwrites every entry with 0.
      for (double& x : c) x = 1.0;
      fn(nullptr, nullptr, c, n);
      for (double x : c) CHECK_EQ(x, 0.0);
    }
  // Two orthotropic layers: no allocation in the layered averages.
  double layers[72] = {};
  for (int k = 0; k < 2; ++k) {
    double* l = layers + 36 * k;
    // Two orthotropic layers, column-major 6 x 6, with symmetric coupling terms. The second layer
    // swaps the roles of the first two directions: 50e3 against 110e3.
    const double d[6] = {150e3 - 100e3 * k, 10e3 + 100e3 * k, 10e3, 3.5e3, 5e3, 5e3};
    for (int i = 0; i < 6; ++i) l[i + 6 * i] = d[i];
    l[1] = l[6] = 3e3;
    l[2] = l[12] = 3e3;
    l[8] = l[13] = 4e3;
  }
  const double v[2] = {0.3, 0.7};
  const long before = g_allocations.load();
  laminate::GetHenryEffectiveStiffness(v, layers, c, 2);
  double s[36], h[36];
  laminate::GetSunEffectiveStiffness(v, layers, s, 2);
  laminate::GetChouEffectiveStiffness(v, layers, h, 2);
  CHECK(g_allocations.load() == before);
  for (int i = 0; i < 36; ++i) {
    // The Sun and Chou averages must match the Henry average to within 1e-9 of the largest
    // modulus.
    CHECK_NEAR(s[i], c[i], 1e-9 * 150e3);
    CHECK_NEAR(h[i], c[i], 1e-9 * 150e3);
  }
}

TEST(image_correlation_entries_refuse_bad_counts) {
  double fres[4] = {1, 1, 1, 1};
  const double t[2] = {0.5, 0.5};
  for (int n : {0, -7}) {
    reset();
    // Counts of 0 and -7 report -2 and zero all four results; the null arrays are not expected to
    // be read.
    dic::GetComprFailurebyDIC(nullptr, nullptr, t, 0.0, 1.0, 1.0, 1.0, 1.0, 1.0, fres, nullptr, 2, n);
    CHECK_EQ(errorhandling::errstat, -2);
    for (double x : fres) CHECK_EQ(x, 0.0);
  }
  // Records that name plies beyond the stack are skipped.
  const double th[3] = {1.0, 1.0, 1.0};
  double real[24] = {};
  real[1] = real[13] = 0.5;
  const int ints[8] = {0, 1, 4, 0, 0, -5, 2, 0};
  // Every record here is skipped, so the factor stays 1.0, the same as with no records at all.
  CHECK_EQ(dic::GetDmgInfluenceFactor(th, real, ints, 3), 1.0);
  CHECK_EQ(dic::GetDmgInfluenceFactor(nullptr, nullptr, nullptr, 0), 1.0);
  // Clears the error state left by the calls above before later tests run.
  reset();
}

int main() { return check::run_all(); }
