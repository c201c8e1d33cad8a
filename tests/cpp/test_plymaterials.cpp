// The ply materials and the solver-convention adapters called natively: an
// adapter runs one of the library's materials with no heap allocation, a
// lambda callee sees the fixed arguments, and the end-of-job release is
// refused while a material call is in progress.
#include <cfloat>
#include <climits>
#include <cstdlib>
#include <new>
#include <string_view>

#include "check.hpp"
#include "core/datahandling.hpp"
#include "core/errorhandling.hpp"
#include "core/materialcall.hpp"
#include "core/state.hpp"
#include "drivers/plymaterials.hpp"
#include "drivers/wrapper.hpp"

#include "alloc_count.hpp"

using namespace taviro;

namespace {

const double kPly[9] = {140e3, 10e3, 9e3, 0.3, 0.28, 0.45, 5e3, 4.5e3, 3.5e3};
// kEye is the 3x3 identity in row order, passed for both rotation arguments.
const double kEye[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// One integration point's buffers. keycut, sedpl, epseq and epszz start at nonzero values so the
// adapter's writes to them can be seen.
struct UsermatPoint {
  int keycut = 7;
  double stress[6] = {};
  double statev[8] = {};
  double dsdepl[36] = {};
  double sedel = 0, sedpl = 1, epseq = 1, epszz = -1;
  double strain[6] = {};
  double dstrain[6] = {1e-3, -2e-3, 3e-4, 4e-4, 5e-4, 6e-4};
  double epspl[6] = {};
  double coords[3] = {1, 2, 3};
  double tsstif[2] = {};
};

// The shear count is ncomp - ndirect; for example, 6 components with 3 direct gives 3.
void run_usermat_lamina(UsermatPoint& p, int ncomp, int ndirect) {
  toplevel::usermat_lamina(1, 2, 3, 4, 5, 6, 7, p.keycut, ndirect, ncomp - ndirect, ncomp, 8, 9, 0.5, 0.1, 20, 0,
                           p.stress, p.statev, p.dsdepl, p.sedel, p.sedpl, p.epseq, p.strain, p.dstrain, p.epspl, kPly,
                           p.coords, 0, kEye, kEye, p.tsstif, p.epszz, 0, 0, 0, 0, 0, 0, 0, 0);
}

}  // namespace

// Points with 3, 4 and 6 components must each run without heap allocation, zero keycut, sedpl and
// epseq, and set tsstif[0] to kPly[7].
TEST(adapter_runs_the_lamina_without_heap) {
  for (int ncomp : {3, 4, 6}) {
    UsermatPoint p;
    const long before = g_allocations;
    run_usermat_lamina(p, ncomp, ncomp == 3 ? 2 : 3);
    CHECK(g_allocations == before);
    CHECK(p.keycut == 0 && p.sedpl == 0 && p.epseq == 0);
    CHECK_NEAR(p.tsstif[0], kPly[7], 1e-9);
  }
  CHECK(errorhandling::errstat == 0);
}

TEST(lambda_callee_sees_the_fixed_arguments) {
  UsermatPoint p;
  int calls = 0;
  std::string_view name;
  int jstep[4] = {};
  double t1 = 0;
  // The callee checks the fixed arguments the adapter supplies. It then writes a diagonal tangent
  // of 2 and a stress of 5 for the adapter to carry back into the point.
  auto callee = [&](double* stress, double*, double* ddsdde, double&, double&, double&, double&, double*, double*,
                    double&, const double*, const double*, const double* time, double, double, double,
                    const double*, const double*, std::string_view cmname, int ndi, int nshr, int ntens, int,
                    const double*, int, const double*, const double* drot, double& pnewdt, double celent,
                    const double*, const double*, int, int, int, int, const int* js, int) {
    ++calls;
    name = cmname;
    for (int k = 0; k < 4; ++k) jstep[k] = js[k];
    t1 = time[1];
    CHECK(ndi == 3 && nshr == 3 && ntens == 6 && pnewdt == 1.0 && celent == 1.0 && drot[4] == 1.0);
    for (int k = 0; k < 6; ++k) ddsdde[k + 6 * k] = 2.0;
    stress[0] = 5.0;
  };
  const long before = g_allocations;
  wrapper::abq_umat_to_ansys_usermat(callee, 1, 2, 3, 4, 5, 6, 7, p.keycut, 3, 3, 6, 8, 9, 0.5, 0.1, 20, 0, p.stress,
                                     p.statev, p.dsdepl, p.sedel, p.sedpl, p.epseq, p.strain, p.dstrain, p.epspl, kPly,
                                     p.coords, 0, kEye, kEye, p.tsstif, p.epszz, 0, 0, 0, 0, 0, 0, 0, 0);
  CHECK(g_allocations == before);
  CHECK(calls == 1);
  CHECK(name.size() == 80 && name.substr(0, 12) == "ABQ_WRAPPER ");
  CHECK(jstep[0] == 6 && jstep[1] == INT_MAX && jstep[2] == 1 && jstep[3] == 0);
  CHECK(t1 == DBL_MAX);
  CHECK(p.stress[0] == 5.0);
  CHECK_NEAR(p.tsstif[0], 2.0, 1e-15);  // G13 = 1 / S55 of the diagonal tangent
}

// While a MaterialCallScope is alive, DeallocAll throws CallRefused and leaves istat at -1. Once
// the scope has closed, the same call succeeds, with istat 0 and material_calls back at 0.
TEST(end_of_job_refused_inside_a_material_call) {
  int istat = -1;
  bool refused = false;
  {
    MaterialCallScope scope;
    try {
      datahandling::DeallocAll(istat);
    } catch (const CallRefused&) {
      refused = true;
    }
  }
  CHECK(refused && istat == -1);
  datahandling::DeallocAll(istat);
  CHECK(istat == 0 && material_calls == 0);
}

int main() { return check::run_all(); }
