// The implicit impactor element solves its contact force without touching
// the heap: the cubic Hertz solution, the contact-law table of 50 samples
// (slopes formed on the stack once per call) and the compliance history
// interpolation, which Python cannot observe.
#include <cmath>

#include "check.hpp"
#include "core/errorhandling.hpp"
#include "core/state.hpp"
#include "drivers/elements.hpp"

#include "alloc_count.hpp"

using namespace taviro;

namespace {

constexpr double kMass = 2e-3;
const double kProps[13] = {210e3, 0.3, 9e3, 0.32, 5.0, kMass, 8.0, 4.0, 0.0, 0.0, 0.0, 0.05, 1.5};

// One impact-step call (first increment) with the impactor displacement D;
// nsvars 20 (no history) or 26 (a history of 3 time increments).
double impact(const int* jprops, int njprop, double D, int nsvars) {
  double rhs[6] = {}, amatrx[36] = {}, svars[26] = {}, energy[8] = {};
  const double coords[6] = {0, 0, 0, 0, 0, 1};
  double u[6] = {}, du[6] = {}, v[6] = {}, a[6] = {};
  const double time[2] = {1.0, 1.0}, params[3] = {0.0, 0.25, 0.5};
  const int jdltyp[1] = {0}, lflags[5] = {11, 1, 1, 0, 0};
  const double adlmag[1] = {0}, ddlmag[1] = {0}, predef[4] = {};
  double cprops[20] = {};
  cprops[3] = D;
  cprops[6] = kMass;
  svars[13] = 1e-4;
  const double history[6] = {1e-6, 5e-7, 1e-10, 3e-4, 2e-4, 1e-4};
  for (int i = 0; i < 6; ++i) svars[20 + i] = history[i];
  du[5] = 1e-3;
  double pnewdt = 1.0;
  toplevel::UEL_Impact(rhs, amatrx, svars, energy, 6, 1, nsvars, kProps, 13, coords, 3, 2, u, du, v, a, 0, time,
                       7e-7, 3, 1, 1, params, 0, jdltyp, adlmag, predef, 1, lflags, 6, ddlmag, 1, pnewdt, jprops,
                       njprop, 0.0, cprops);
  return cprops[0];
}

}  // namespace

TEST(contact_solutions_do_not_allocate) {
  jobdata::stepid.allocate(3);
  jobdata::stepid.data()[0] = 0;
  jobdata::stepid.data()[1] = 2;
  jobdata::stepid.data()[2] = 3;
  loaddata::nimp = 1;
  const int hertz[2] = {1, 0}, table[3] = {2, 6, 1}, constant[3] = {2, 0, 0};
  for (int nsvars : {20, 26}) {
    int reset = 1;
    errorhandling::rsxerr(reset, true);
    const long before = g_allocations.load();
    const double f1 = impact(hertz, 2, 5e-3, nsvars);
    const double f2 = impact(table, 3, 5e-3, nsvars);
    const double f3 = impact(constant, 3, 5e-3, nsvars);
    CHECK(g_allocations.load() == before);
    CHECK_EQ(errorhandling::errstat, 0);
    CHECK(f1 > 0.0 && f2 > 0.0);
    CHECK(std::fabs(f1 - f3) < 2e-3);  // the same law by the two solutions
  }
  jobdata::stepid.deallocate();
}

int main() { return check::run_all(); }
