// Time per call of the implicit impactor element in an impact increment:
// the contact force by the cubic Hertz solution, and by the safeguarded
// root finder on the contact law with the 50-sample stiffness table (a
// force-dependent cylinder stiffness, so the table is really interpolated).
// Also counts the heap allocations of the timed calls (expected 0), checks
// that no call hit the root finder's limit of 100 iterations (error -1) and
// prints how many law evaluations one table solve takes.
//
//   cmake -S . -B build/bench -G Ninja -DTAVIRO_BUILD_BENCH=ON
//   cmake --build build/bench --target bench_impactor
//   build/bench/bench/cpp/bench_impactor
#include <cmath>
#include <cstdio>

#include "alloc_count.hpp"
#include "bench_common.hpp"
#include "core/errorhandling.hpp"
#include "core/state.hpp"
#include "drivers/elements.hpp"
#include "failure/interaction.hpp"
#include "math/rootfinding.hpp"

using namespace taviro;
using taviro::bench::g_sink;
using taviro::bench::us_per_call;

namespace {

constexpr double kMass = 2e-3;
// E1 nu1 E2 nu2 energy mass R1 R2 curv curv2 start dcr p
const double kProps[13] = {210e3, 0.3, 9e3, 0.32, 5.0, kMass, 8.0, 4.0, 0.0, 0.0, 0.0, 0.05, 1.5};

struct Call {
  double rhs[6] = {}, amatrx[36] = {}, svars[20] = {}, energy[8] = {};
  double coords[6] = {0, 0, 0, 0, 0, 1};  // axis along z
  double u[6] = {}, du[6] = {}, v[6] = {}, a[6] = {};
  double time[2] = {1.0, 1.0};
  double params[3] = {0.0, 0.25, 0.5};
  int jdltyp[1] = {0};
  double adlmag[1] = {0}, ddlmag[1] = {0}, predef[4] = {};
  int lflags[5] = {11, 1, 1, 0, 0};
  double cprops[20] = {};
  double pnewdt = 1.0;

  // One impact-step call with the impactor displacement D.
  double run(const int* jprops, int njprop, double D) {
    for (double& r : cprops) r = 0.0;
    cprops[3] = D;
    cprops[6] = kMass;
    for (double& s : svars) s = 0.0;
    svars[13] = 1e-4;  // structural compliance
    du[5] = 1e-3;
    toplevel::UEL_Impact(rhs, amatrx, svars, energy, 6, 1, 20, kProps, 13, coords, 3, 2, u, du, v, a, 0, time,
                         1e-6, 3, 1, 1, params, 0, jdltyp, adlmag, predef, 1, lflags, 6, ddlmag, 1, pnewdt, jprops,
                         njprop, 0.0, cprops);
    return cprops[0];
  }
};

}  // namespace

int main() {
  jobdata::stepid.allocate(3);
  jobdata::stepid.data()[0] = 0;
  jobdata::stepid.data()[1] = 2;
  jobdata::stepid.data()[2] = 3;
  loaddata::nimp = 1;

  Call c;
  const int hertz[2] = {1, 0};
  const int table[3] = {2, 6, 1};
  auto D = [](long i) { return 1e-3 + 1e-5 * static_cast<double>(i % 1000); };

  int one = 1;
  errorhandling::rsxerr(one, true);
  long before = g_allocations.load();
  const double t_hertz = us_per_call([&](long i) { g_sink = c.run(hertz, 2, D(i)); }, 200'000);
  const long alloc_hertz = g_allocations.load() - before;
  const int err_hertz = errorhandling::errstat;

  errorhandling::rsxerr(one, true);
  before = g_allocations.load();
  const double t_table = us_per_call([&](long i) { g_sink = c.run(table, 3, D(i)); }, 20'000);
  const long alloc_table = g_allocations.load() - before;
  const int err_table = errorhandling::errstat;

  // Law evaluations of one table solve, on a table built as the element
  // builds it (bracket [0, (D - 2^-52)/c], 50 forces, cylinder stiffness).
  const double Dm = 5e-3, cc = 1e-4 + 0.25 * 1e-12 / kMass;
  const double upper = (Dm - 2.220446049250313e-16) / cc;
  double cs[14] = {kProps[6], kProps[7], kProps[0], kProps[1], kProps[8], kProps[9], kProps[2], kProps[3],
                   0, 0, 0, 0, 0, 0};
  double cl[107] = {};
  cl[1] = Dm;
  cl[2] = 0.25 * 1e-12 / kMass;
  cl[4] = 1e-4;
  cl[5] = 1.0;
  for (int j = 0; j < 50; ++j) {
    cl[7 + j] = upper * j / 49.0;
    cs[12] = cl[7 + j];
    double k = 0.0, e = 0.0;
    interaction::ContactStiffness(cs, 6, k, e, 14);
    cl[57 + j] = k;
  }
  double slopes[50];
  interaction::ContactLawSlopes(cl, 107, slopes);
  int evaluations = 0;
  auto law = [&](double& fa, double&, double x, double* args, int n, int nfun) {
    ++evaluations;
    double dfx = 0.0;
    interaction::ContactLawWithSlopes(x, args, nfun, fa, dfx, n, slopes);
  };
  double root = 0.0;
  int istat = 0;
  math::bdsafe(law, 0.0, upper, root, cl, 0.001, 100, 107, 1, istat);

  std::printf("uel_impact, cubic Hertz solution:        %8.3f us/call  (limit 2 us)   allocations %ld, error %d\n",
              t_hertz, alloc_hertz, err_hertz);
  std::printf("uel_impact, contact-law table (50 pts):  %8.3f us/call  (limit 50 us)  allocations %ld, error %d\n",
              t_table, alloc_table, err_table);
  std::printf("  one table solve: %d law evaluations (limit 100 iterations), root %.6g, status %d\n", evaluations,
              root, istat);
  jobdata::stepid.deallocate();
  return 0;
}
