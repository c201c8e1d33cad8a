/*
 * Computes linear elastic stresses from property lists and differentiates stress laws numerically.
 * For the orthotropic law, lamina::GetGeneralizedNyeOnAxisSC assembles a stiffness of up to 6 x 6
 * and lamina::GetStressVector applies it. The anisotropic template reads the stiffness straight
 * from props, either as a full matrix stored column by column or as a packed upper triangle. Both
 * tangent routines follow the same order: size_ok guards the fixed stack arrays, prepare builds
 * the working strain and step and may accept the reference tangent, and only after that is the law
 * evaluated column by column.
 */
#include "mechanics/elasticity.hpp"

#include <cstdint>

#include "core/array.hpp"
#include "core/errorhandling.hpp"
#include "mechanics/lamina.hpp"
#include "mechanics/lamina_stress.hpp"

namespace taviro::elasticity {

namespace {

constexpr char kTooFewProps[] = "Too few properties for the stiffness in GetStressFromAnisotropicHyperelasticity";

// The products are formed in 64 bits so that ntens*ntens cannot overflow int; ntens 6 needs 36
// values.
bool full_matrix(int ntens, int nprops) {
  return static_cast<std::int64_t>(nprops) >= static_cast<std::int64_t>(ntens) * ntens;
}
// The triangle test avoids the division in ntens(ntens+1)/2 by doubling nprops instead: ntens 6
// needs 21 values, since 2*21 = 42 >= 6*7.
bool enough_props(int ntens, int nprops) {
  return full_matrix(ntens, nprops) ||
         2 * static_cast<std::int64_t>(nprops) >= static_cast<std::int64_t>(ntens) * (ntens + 1);
}

// Position (0-based) of C(i,j), i <= j, in an upper triangle packed row by
// row (C11, C12, ..., C1n, C22, ...) or column by column (C11; C12, C22; ...).
std::int64_t packed_rows(std::int64_t i, std::int64_t j, std::int64_t n) {
  // Both take 1-based i <= j. With row packing and n 3, (2,3) gives 3 - 0 + 1 = 4, which comes
  // after C11, C12, C13 and C22.
  return (i - 1) * n - (i - 1) * (i - 2) / 2 + (j - i);
}
// With column packing, (2,3) gives 3 + 1 = 4, which comes after C11, C12, C22 and C13.
std::int64_t packed_cols(std::int64_t i, std::int64_t j) { return j * (j - 1) / 2 + (i - 1); }

// Rows picks the packing. props stay real while T is double or std::complex<double>, so one body
// serves both laws.
template <typename T, bool Rows>
void anisotropic(T* stress, const T* strain, const double* props, int ntens, int nprops) {
  if (ntens < 1) return;
  // A list that is too short zeroes the stress before reporting; ntens below 1 has already
  // returned with stress untouched.
  if (!enough_props(ntens, nprops)) {
    for (int i = 0; i < ntens; ++i) stress[i] = T(0.0);
    report(-2, kTooFewProps);
    return;
  }
  const std::int64_t n = ntens;
  // From ntens^2 values on, props is read as the full matrix, column by column, even when a
  // triangle was meant; values past ntens^2 are ignored.
  if (full_matrix(ntens, nprops)) {
    for (std::int64_t i = 1; i <= n; ++i) {
      T acc = T(0.0);
      for (std::int64_t j = 1; j <= n; ++j) acc += props[(j - 1) * n + (i - 1)] * strain[j - 1];
      stress[i - 1] = acc;
    }
    return;
  }
  for (std::int64_t i = 1; i <= n; ++i) {
    T acc = T(0.0);
    for (std::int64_t j = 1; j <= n; ++j) {
      // a and b order the pair so that a lower-triangle entry is read from its mirror in the upper
      // triangle, which gives a symmetric C.
      const std::int64_t a = i < j ? i : j, b = i < j ? j : i;
      const double c = props[Rows ? packed_rows(a, b, n) : packed_cols(a, b)];
      acc += c * strain[j - 1];
    }
    stress[i - 1] = acc;
  }
}

// An explicit h is used as given, with 0 becoming 1e-8. Otherwise the step is the largest signed
// component (not the largest magnitude) times 2^-26: dstrain (1e-3, 0, ...) gives about 1.49e-11,
// and a zero largest component gives 1e-8.
double perturbation(const double* dstrain, int ntens, const double* h) {
  if (h) return *h == 0.0 ? 1e-8 : *h;
  double big = dstrain[0];
  for (int i = 1; i < ntens; ++i)
    if (dstrain[i] > big) big = dstrain[i];
  const double f = big * 1.4901161193847656e-8;  // 2^-26
  return f == 0.0 ? 1e-8 : f;
}

// The shared steps of the tangent: working strain, perturbation and the
// reference test.  Returns true when the reference tangent was taken.
bool prepare(const double* stress1, const double* stress0, const double* dstrain, double* ddsdde, int ntens, int ndi,
             bool istensor, const double* tgref, const double* h, double* e, double& f) {
  f = perturbation(dstrain, ntens, h);
  for (int i = 0; i < ntens; ++i) e[i] = dstrain[i];
  // With istensor, the components from index ndi on are doubled, which turns tensor shears into
  // engineering shears; a negative ndi doubles all of them.
  if (istensor)
    for (int i = ndi < 0 ? 0 : ndi; i < ntens; ++i) e[i] *= 2.0;
  if (!tgref) return false;
  const int nn = ntens * ntens;
  bool any = false;
  for (int m = 0; m < nn && !any; ++m) any = tgref[m] != 0.0;  // NaN counts as non-zero
  // A tgref whose entries are all zero counts as no reference.
  if (!any) return false;
  auto T = cmat(tgref, ntens, ntens);
  for (int i = 1; i <= ntens; ++i) {
    double acc = 0.0;
    for (int j = 1; j <= ntens; ++j) acc += T(i, j) * e[j - 1];
    // The reference is accepted only if T e reproduces stress1 - stress0 exactly in every row; any
    // rounding difference or NaN falls back to the numerical tangent.
    if (!(acc == stress1[i - 1] - stress0[i - 1])) return false;
  }
  for (int m = 0; m < nn; ++m) ddsdde[m] = tgref[m];
  return true;
}

// e, z, s and the other work vectors hold kMaxTangentSize entries; a refused size leaves ddsdde
// untouched.
bool size_ok(int ntens) {
  if (ntens >= 1 && ntens <= kMaxTangentSize) return true;
  report(-2, "Unsupported dimension in GetNumericalTangent");
  return false;
}

}  // namespace

void GetStressFromOrthotropicElasticity(double* stress, const double* strain, const double* props, int ntens, int ndi,
                                        int nprops) {
  // Any other count zeroes the stress and reports before lamina is called.
  if (ntens != 3 && ntens != 4 && ntens != 6) {
    for (int i = 0; i < ntens; ++i) stress[i] = 0.0;
    report(-2, "Unsupported number of properties or dimensions in GetGeneralizedNyeOnAxisSC.");
    return;
  }
  double c[36];
  // The flag is passed by pointer; true keeps unsymmetric stiffness forms.
  const bool unsymm = true;
  lamina::GetGeneralizedNyeOnAxisSC(props, c, ntens, 1, nprops, nullptr, nullptr, &unsymm);
  const double zero[6] = {};
  lamina::GetStressVector(stress, c, strain, zero, ndi, true, false, ntens);
}

void fGetStressFromAnisotropicHyperelasticity(double* stress, const double* strain, const double* props, int ntens,
                                              int /*ndi*/, int nprops) {
  anisotropic<double, true>(stress, strain, props, ntens, nprops);
}

void cGetStressFromAnisotropicHyperelasticity(std::complex<double>* stress, const std::complex<double>* strain,
                                              const double* props, int ntens, int /*ndi*/, int nprops) {
  // This law reads the triangle column by column, unlike the real law's row order.
  anisotropic<std::complex<double>, false>(stress, strain, props, ntens, nprops);
}

void GetNumericalTangent(double* ddsdde, ComplexLaw law, const double* props, const double* stress1,
                         const double* stress0, const double* dstrain, int ntens, int ndi, int nprops, bool istensor,
                         const double* tgref, const double* h, const int* nmflag) {
  if (!size_ok(ntens)) return;
  double e[kMaxTangentSize], f = 0.0;
  if (prepare(stress1, stress0, dstrain, ddsdde, ntens, ndi, istensor, tgref, h, e, f)) return;
  auto D = mat(ddsdde, ntens, ntens);
  std::complex<double> z[kMaxTangentSize], s[kMaxTangentSize];
  // In the complex step, component l gets the imaginary part f and D(i,l) = Im(s_i)/f, with one
  // law call per column and no subtraction. For a law s = C z, Im(s_i) = C(i,l) f, so D(i,l) =
  // C(i,l).
  if (nmflag && *nmflag == 1) {
    for (int l = 1; l <= ntens; ++l) {
      for (int i = 0; i < ntens; ++i) z[i] = std::complex<double>(e[i], 0.0);
      z[l - 1] = std::complex<double>(e[l - 1], f);
      // s is cleared before each call so that entries the law leaves unwritten read as 0.
      for (int i = 0; i < ntens; ++i) s[i] = 0.0;
      law(s, z, props, ntens, ndi, nprops);
      for (int i = 1; i <= ntens; ++i) D(i, l) = s[i - 1].imag() / f;
    }
    return;
  }
  // Central differences with the complex law take two calls per column, at e_l + f and e_l - f
  // with zero imaginary parts, and difference the real parts.
  double plus[kMaxTangentSize];
  for (int l = 1; l <= ntens; ++l) {
    for (int i = 0; i < ntens; ++i) z[i] = e[i];
    z[l - 1] = e[l - 1] + f;
    for (int i = 0; i < ntens; ++i) s[i] = 0.0;
    law(s, z, props, ntens, ndi, nprops);
    for (int i = 0; i < ntens; ++i) plus[i] = s[i].real();
    z[l - 1] = e[l - 1] - f;
    for (int i = 0; i < ntens; ++i) s[i] = 0.0;
    law(s, z, props, ntens, ndi, nprops);
    for (int i = 1; i <= ntens; ++i) D(i, l) = (plus[i - 1] - s[i - 1].real()) / (2.0 * f);
  }
}

void GetNumericalTangentReal(double* ddsdde, RealLaw law, const double* props, const double* stress1,
                             const double* stress0, const double* dstrain, int ntens, int ndi, int nprops, bool istensor,
                         const double* tgref, const double* h, const int* nmflag) {
  if (!size_ok(ntens)) return;
  double e[kMaxTangentSize], f = 0.0;
  if (prepare(stress1, stress0, dstrain, ddsdde, ntens, ndi, istensor, tgref, h, e, f)) return;
  // nmflag 1 is refused only after prepare, so an exact reference tangent is still returned with
  // it.
  if (nmflag && *nmflag == 1) {
    report(-2, "The complex step needs a complex law in GetNumericalTangent");
    return;
  }
  auto D = mat(ddsdde, ntens, ntens);
  double z[kMaxTangentSize], plus[kMaxTangentSize], minus[kMaxTangentSize];
  for (int i = 0; i < ntens; ++i) z[i] = e[i];
  for (int l = 1; l <= ntens; ++l) {
    z[l - 1] = e[l - 1] + f;
    // plus and minus are not cleared, so the real law must write all ntens entries.
    law(plus, z, props, ntens, ndi, nprops);
    z[l - 1] = e[l - 1] - f;
    law(minus, z, props, ntens, ndi, nprops);
    // Restoring z[l-1] limits each column's perturbation to one component.
    z[l - 1] = e[l - 1];
    for (int i = 1; i <= ntens; ++i) D(i, l) = (plus[i - 1] - minus[i - 1]) / (2.0 * f);
  }
}

void GetComponentsTensionCompression(const double* full_set, const double* criterion, double* reduced_set) {
  // full_set holds (tension, compression) pairs: criterion[0] > 0 picks full_set[0], otherwise
  // full_set[1], and a criterion of 0 or NaN picks the compression entry. Only the first three
  // criterion entries are read.
  for (int i = 0; i < 3; ++i) reduced_set[i] = criterion[i] > 0.0 ? full_set[2 * i] : full_set[2 * i + 1];
  for (int i = 3; i < 6; ++i) reduced_set[i] = full_set[i + 3];
}

}  // namespace taviro::elasticity
