// The crack-band, degradation and tangent kernels from C++: the numerical
// tangent of a real law (central differences, default perturbation), the
// refusals that Python never reaches (short arrays, axis numbers), and no
// heap allocation per point.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "check.hpp"
#include "core/errorhandling.hpp"
#include "failure/degradation.hpp"
#include "failure/evocollection.hpp"
#include "failure/fracture.hpp"
#include "mechanics/elasticity.hpp"
#include "mechanics/lamina.hpp"

#include "alloc_count.hpp"

using namespace taviro;

namespace {

// Nine ply values, used both for the stiffness matrix and as the properties of the orthotropic
// law.
const double kPly[9] = {181000.0, 10300.0, 10300.0, 0.28, 0.28, 0.4, 7170.0, 7170.0, 3700.0};

void reset() {
  int r = 0;
  errorhandling::rsxerr(r, true);
}

// Wraps the library law as a plain function, so it can be passed directly and also called from the
// lambda below.
void orthotropic(double* s, const double* e, const double* p, int ntens, int ndi, int nprops) {
  elasticity::GetStressFromOrthotropicElasticity(s, e, p, ntens, ndi, nprops);
}

}  // namespace

TEST(central_differences_of_a_real_law_give_the_stiffness) {
  reset();
  // s0 is all ones and s1 zero; the tangent must still match the stiffness, so it does not depend
  // on these start values.
  double c[36], d[36], s1[6] = {}, s0[6] = {1, 1, 1, 1, 1, 1};
  lamina::GetNyeStiffnessMatrix(kPly, c, 6);
  const double de[6] = {1e-3, -2e-3, 5e-4, 1e-3, 3e-3, -1e-3};
  double seen = 0.0;
  auto law = [&](double* s, const double* e, const double* p, int ntens, int ndi, int nprops) {
    // Records the largest shift of strain component 1 away from de[0], which is the perturbation
    // the tangent routine applied to it.
    seen = std::fmax(seen, std::fabs(e[0] - de[0]));
    orthotropic(s, e, p, ntens, ndi, nprops);
  };
  // The counts are 6 stress components, 3 direct components and 9 properties.
  elasticity::GetNumericalTangentReal(d, law, kPly, s1, s0, de, 6, 3, 9, false);
  // Default perturbation: the largest strain entry times 2^-26 (tiny, so
  // only about half the digits survive).
  for (int k = 0; k < 36; ++k) CHECK_NEAR(d[k], c[k], 1e-5 * 181000.0);
  // The largest strain entry is 3e-3, so the default step is 3e-3 x 2^-26, about 4.5e-11, checked
  // to 0.1 %.
  CHECK_NEAR(seen, 3e-3 * std::ldexp(1.0, -26), 1e-3 * 3e-3 * std::ldexp(1.0, -26));
  const double big = 1e-3;
  // The law is linear, so an explicit step of 1e-3 gives the stiffness almost exactly.
  elasticity::GetNumericalTangentReal(d, law, kPly, s1, s0, de, 6, 3, 9, false, nullptr, &big);
  for (int k = 0; k < 36; ++k) CHECK_NEAR(d[k], c[k], 1e-12 * 181000.0);
  // The same through the complex-law entry with a compiled complex law.
  elasticity::ComplexLaw cl = elasticity::cGetStressFromAnisotropicHyperelasticity;
  double packed[21];
  int n = 0;
  for (int j = 0; j < 6; ++j)
    for (int i = 0; i <= j; ++i) packed[n++] = c[j * 6 + i];
  const int step = 1;
  const double h = 1e-40;
  // Even with a step of 1e-40, the complex-law entry reproduces the stiffness to within 1e-12
  // relative.
  elasticity::GetNumericalTangent(d, cl, packed, s1, s0, de, 6, 3, 21, false, nullptr, &h, &step);
  for (int k = 0; k < 36; ++k) CHECK_NEAR(d[k], c[k], 1e-12 * 181000.0);
  CHECK(errorhandling::errstat == 0);
}

TEST(tangent_refusals) {
  reset();
  double d[49] = {}, s[7] = {}, e[7] = {};
  // Seven stress components are refused, and the zeroed tangent stays zero.
  elasticity::GetNumericalTangentReal(d, orthotropic, kPly, s, s, e, 7, 3, 9, false);
  CHECK(errorhandling::errstat == -2);
  for (double v : d) CHECK(v == 0.0);
  reset();
  const int step = 1;
  // Step 1 is accepted by the complex entry above but refused by the real one.
  elasticity::GetNumericalTangentReal(d, orthotropic, kPly, s, s, e, 6, 3, 9, false, nullptr, nullptr, &step);
  CHECK(errorhandling::errstat == -2);
  reset();
}

TEST(short_arrays_are_refused_by_the_library) {
  reset();
  // `sdv` is seeded with -1 so the checks can show that a refusal leaves it untouched.
  double sdv[4] = {-1, -1, -1, -1}, sv[6] = {10, 20, 3, 4, 5, 6}, ev[6] = {1e-3, 2e-3, 0, 0, 0, 1e-3};
  const double len[3] = {1, 0.5, 0.5}, props[5] = {0.3, 1, 2, 3, 4};
  // The accepted call below passes 3, 4, 5; here the second count 3 is refused, and the next
  // call's property count 4 is refused too.
  CHECK(degradation::BogenfeldDegradation(sdv, sv, ev, len, props, 3, 3, 5) == 0.0);
  CHECK(errorhandling::errstat == -2);
  for (double v : sdv) CHECK(v == -1.0);
  reset();
  CHECK(degradation::BogenfeldDegradation(sdv, sv, ev, len, props, 3, 4, 4) == 0.0);
  CHECK(errorhandling::errstat == -2);
  for (double v : sdv) CHECK(v == -1.0);
  reset();
  CHECK(evocollection::EquivalentQuadStressStrain(sv, 4) == 0.0);
  CHECK(errorhandling::errstat == -2);
  reset();
  CHECK(evocollection::EquivalentQuadStressStrain(sv, 0) == 0.0);
  CHECK(errorhandling::errstat == -2);
  reset();
  CHECK(fracture::GetEquivalentMixedModeERR(sv, props, 2) == 0.0);
  CHECK(errorhandling::errstat == -2);
  reset();
  double c[36], out[36];
  for (int k = 0; k < 36; ++k) c[k] = 1.0 + k;
  // `out` is not initialised, so the all-zero check shows that the refusal writes zeros.
  degradation::TensorDegradation(c, out, 0.2, 0.5, 4, 1);
  CHECK(errorhandling::errstat == -2);
  for (double v : out) CHECK(v == 0.0);
  reset();
  double props20[20];
  for (double& v : props20) v = 1.0;
  double st[6];
  const double strain[6] = {1, 1, 1, 1, 1, 1};
  // Twenty properties are refused, while the packed call above used 21.
  elasticity::fGetStressFromAnisotropicHyperelasticity(st, strain, props20, 6, 3, 20);
  CHECK(errorhandling::errstat == -2);
  for (double v : st) CHECK(v == 0.0);
  reset();
  double big[8];
  // Five stress components with three direct ones are refused.
  elasticity::GetStressFromOrthotropicElasticity(big, strain, kPly, 5, 3, 9);
  CHECK(errorhandling::errstat == -2);
  reset();
}

TEST(per_point_kernels_do_not_allocate) {
  reset();
  double sdv[4] = {-1, -1, -1, -1}, sv[6] = {10, 20, 3, 4, 5, 6}, ev[6] = {1e-3, 2e-3, 0, 0, 0, 1e-3};
  const double len[3] = {1, 0.5, 0.5}, props[5] = {0.3, 1, 2, 3, 4};
  const double propvec[9] = {140000, 9500, 9500, 3200, 5000, 5000, 0.45, 0.3, 0.3}, dn[3] = {0.1, 0.2, 0.3};
  double c[36], out[36], dd[36], w[9], f[9], s1[6] = {}, s0[6] = {}, de[6] = {1e-3, 0, 0, 0, 0, 0};
  double dds[10] = {1, 0, 1, 0, 1, 1, 0, 1, 0, 0};
  // The baseline is taken before any kernel runs, so every call in the sequence below counts.
  const long before = g_allocations;
  degradation::BogenfeldDegradation(sdv, sv, ev, len, props, 3, 4, 5);
  degradation::MatzenmillerDegradation(propvec, c, dn, 0.1, 0.2, 0.3);
  degradation::TensorDegradation(c, out, 0.4, 0.3, 2, 1);
  const double modes[9] = {0.1, 0.2, 0, 0.05, 0, 0.1, 0, 0, 0.3};
  degradation::DegradationFromModes(modes, w, true, dd, propvec, dn, dn);
  degradation::FalcomDegradation(f, dds, 0.5, 5, true);
  degradation::FalcomDegradation(f, dds, 0.5, 9, false);
  degradation::GetNyeDegradationMatrix(dd, f, 6);
  elasticity::GetNumericalTangentReal(dd, orthotropic, kPly, s1, s0, de, 6, 3, 9, false);
  CHECK(g_allocations == before);
  CHECK(errorhandling::errstat == 0);
}

int main() { return check::run_all(); }
