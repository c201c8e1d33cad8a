// Library-level behaviour of the micromechanics routines that Python cannot
// reach: absent optional arguments take the documented values, and no
// routine touches the heap.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "check.hpp"
#include "core/errorhandling.hpp"
#include "mechanics/micromechanic.hpp"

#include "alloc_count.hpp"

using namespace taviro;
using namespace taviro::micromechanic;

namespace {

// The fibre data comes in a four-entry and a five-entry form, matching the arrays the routines
// below take.
const double kFibre4[4] = {230000.0, 15000.0, 24000.0, 0.25};
const double kFibre5[5] = {230000.0, 15000.0, 24000.0, 5030.0, 0.25};
const double kMatrix[2] = {3500.0, 0.35};

// memcmp compares bits, so it is stricter than ==: -0.0 and 0.0 differ here, and identical NaNs
// compare equal.
bool same(const double* a, const double* b, int n) { return std::memcmp(a, b, sizeof(double) * n) == 0; }

void reset() {
  int r = 0;
  errorhandling::rsxerr(r, true);
}

}  // namespace

TEST(absent_zeta_is_the_default_pair) {
  // An explicit zeta of -1, -1 must give bit-identical output to the omitted argument.
  const double minus[2] = {-1.0, -1.0};
  double a[4], b[4];
  HalpinTsai(kFibre4, kMatrix, 0.6, a);
  HalpinTsai(kFibre4, kMatrix, 0.6, b, minus);
  CHECK(same(a, b, 4));
}

TEST(absent_atype_is_dilute) {
  double sf[36], sm[36], cf[36], cm[36], et[36], a[36], b[36];
  GetPhaseReduction(kFibre5, kMatrix, 0.6, sf, sm);
  // Stiffnesses from the compliances through the scheme-independent route.
  const int zero = 0;
  GetEshelbyTensor(1, 1.0, 0.35, et);
  // Diagonal stiffnesses come from the reciprocals of the compliance diagonals. Index i*7 walks
  // the diagonal of a 6 x 6 array. Both calls below receive the same inputs, so only the atype
  // default is under test.
  for (int i = 0; i < 36; ++i) {
    cf[i] = 0.0;
    cm[i] = 0.0;
  }
  for (int i = 0; i < 6; ++i) {
    cf[i * 7] = 1.0 / sf[i * 7];
    cm[i * 7] = 1.0 / sm[i * 7];
  }
  GetStrainConcentrationTensor(et, cf, cm, 0.4, a);
  GetStrainConcentrationTensor(et, cf, cm, 0.4, b, &zero);
  CHECK(same(a, b, 36));
  CHECK_EQ(errorhandling::errstat, 0);
}

TEST(absent_host_stiffness_is_refused) {
  reset();
  double et[36];
  // Type 11 needs a host stiffness that is not given. The call sets errstat -3 and leaves et all
  // zeros.
  GetEshelbyTensor(11, 1.0, 0.3, et);
  CHECK_EQ(errorhandling::errstat, -3);
  for (double x : et) CHECK_EQ(x, 0.0);
  reset();
}

TEST(absent_scheme_options_take_the_python_defaults) {
  const double zero = 0.0, one = 1.0, ip[2] = {0.0, 0.0}, sp[4] = {0, 0, 0, 0}, cp[2] = {0.5, 0.5},
               thr = 1e-8;
  const int vt = 0, maxit = 200, rve = 1;
  double a[12], b[12];
  MoriTanaka(kFibre5, kMatrix, 0.6, a);
  MoriTanaka(kFibre5, kMatrix, 0.6, b, &zero, &zero, ip, &one, &vt);
  // Only the first 9 outputs are compared for MoriTanaka, CSCS and Voigt; Huang and Cumulative
  // compare 12.
  CHECK(same(a, b, 9));
  CSCS(kFibre5, kMatrix, 0.6, a);
  CSCS(kFibre5, kMatrix, 0.6, b, &zero, &zero, ip, &one, &vt, &maxit, &thr);
  CHECK(same(a, b, 9));
  Huang(kFibre5, kMatrix, 0.6, a);
  Huang(kFibre5, kMatrix, 0.6, b, &zero, &zero, ip, sp, cp, &vt);
  CHECK(same(a, b, 12));
  Cumulative(kFibre5, kMatrix, 0.6, a);
  Cumulative(kFibre5, kMatrix, 0.6, b, &zero, &zero, ip, sp, &one, &vt, &rve);
  CHECK(same(a, b, 12));
  Voigt(kFibre5, kMatrix, 0.6, a);
  Voigt(kFibre5, kMatrix, 0.6, b, &zero, &zero, ip, &vt);
  CHECK(same(a, b, 9));
  double sf1[36], sm1[36], sf2[36], sm2[36];
  GetPhaseReduction(kFibre5, kMatrix, 0.6, sf1, sm1);
  GetPhaseReduction(kFibre5, kMatrix, 0.6, sf2, sm2, &zero, &zero, ip, &vt);
  CHECK(same(sf1, sf2, 36) && same(sm1, sm2, 36));
  CHECK_EQ(errorhandling::errstat, 0);
}

TEST(no_routine_allocates) {
  const double vv = 0.03, vi = 0.05, ip[2] = {2500.0, 0.38}, sp[4] = {3500.0, 1000.0, 60.0, 90.0};
  const int classes = 1;
  double out[12], lh[5], sf[36], sm[36];
  // nullptr stands for an omitted optional. No call between here and the check may allocate.
  const long before = g_allocations.load();
  Dilute(kFibre5, kMatrix, 0.6, out, &vv, &vi, ip, nullptr, &classes);
  MoriTanaka(kFibre5, kMatrix, 0.6, out, &vv, &vi, ip, nullptr, &classes);
  Lielens(kFibre5, kMatrix, 0.6, out);
  HashinShtrikman(kFibre5, kMatrix, 0.6, 1, out);
  CSCS(kFibre5, kMatrix, 0.6, out);
  Mura(kFibre5, kMatrix, 0.6, out);
  Reuss(kFibre5, kMatrix, 0.6, out);
  Huang(kFibre5, kMatrix, 0.6, out, nullptr, nullptr, nullptr, sp);
  Cumulative(kFibre5, kMatrix, 0.6, out, nullptr, nullptr, nullptr, sp);
  LTH(kFibre5, kMatrix, 0.6, 0, 1, lh, 2);
  GetPhaseReduction(kFibre5, kMatrix, 0.6, sf, sm, &vv, &vi, ip, &classes);
  CHECK_EQ(g_allocations.load() - before, 0L);
  CHECK_EQ(errorhandling::errstat, 0);
}

TEST(generalized_mori_tanaka_without_families) {
  double c0[36], out[36];
  // i % 7 == 0 marks the diagonal of the 6 x 6 array, so c0 has a distinct diagonal. With zero or
  // negative family counts, out must be a bit-exact copy of c0.
  for (int i = 0; i < 36; ++i) c0[i] = (i % 7 == 0) ? 2.0 + i : 0.1 * i;
  GeneralizedMoriTanaka(nullptr, nullptr, nullptr, c0, out, 0);
  CHECK(same(c0, out, 36));
  GeneralizedMoriTanaka(nullptr, nullptr, nullptr, c0, out, -4);
  CHECK(same(c0, out, 36));
}

TEST(packing_model_without_matrix_values) {
  // Prefilled with 1 so the check proves all five entries are written as 0.
  double lh[5] = {1, 1, 1, 1, 1};
  LTH(kFibre5, kMatrix, 0.6, 0, 0, lh, 0);
  for (double x : lh) CHECK_EQ(x, 0.0);
}

int main() { return check::run_all(); }
