// Micromechanics: ply rules of mixtures, Eshelby and concentration tensors,
// phase reduction and mean-field homogenisation schemes.
#include "mechanics/micromechanic.hpp"

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "core/errorhandling.hpp"
#include "math/linalg.hpp"

namespace taviro::micromechanic {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr char kUnknownKind[] = "Unknown kind of Eshelby tensor request.";
constexpr char kIllegalHost[] = "Illegal host stiffness matrix in GetEshelbyTensor.";
constexpr char kUnknownAType[] = "Unknown AType. Please check your input";
constexpr char kCscsNotConverged[] = "CSCS: no self-consistent medium within maxit passes, last iterate kept";
constexpr char kCscsNotPositive[] = "CSCS: the self-consistent medium is not positive definite";
constexpr char kHuangOutside[] = "Huang: the constants leave what the phases allow";
constexpr char kCumulativeOutside[] = "Cumulative: the constants leave what the phases allow";

// Rounding allowance of the bounds a bridging result is checked against
// (relative): at a fraction of 0 or 1, or with equal phases, the Reuss and
// Voigt values coincide and the result meets them only to rounding.
constexpr double kBoundRounding = 1e-12;

// Upper bound of self-consistent steps whatever the caller's limit: a
// threshold that can never be met (negative) would otherwise run the full
// limit of up to 2^31 steps.  Exact fixed points and two-cycles of the
// iteration are detected before and end it with the same result as running on.
constexpr int kMaxSelfConsistentSteps = 100000;

// Built-in void classes of the porous resin: Eshelby kind, aspect ratio and
// share of the void fraction.
constexpr int kVoidClasses = 8;
constexpr int kVoidKind[kVoidClasses] = {1, 1, 2, 2, 2, 3, 3, 3};
constexpr double kVoidRatio[kVoidClasses] = {1.5, 2.5, 3.73, 3.69, 4.05, 0.245, 0.13, 0.07};
constexpr double kVoidShare[kVoidClasses] = {0.07, 0.12, 0.15, 0.27, 0.15, 0.10, 0.09, 0.05};

// Prolate spheroid close to a sphere: the closed form loses every digit to
// cancellation as B = r^2 - 1 goes to 0, so below kNearSphere its
// components come from their power series in B,
//   S = sum_j (a_j + b_j nu) B^j / (1 - nu),  j = 0..8,
// (the j = 0 terms are the sphere's).  Truncation and closed-form rounding
// errors are both below 1e-12 at the switch.
constexpr double kNearSphere = 0.05;
constexpr int kSeriesTerms = 9;
// Rows: S11, S22 = S33, S23 = S32, S21 = S31, S12 = S13, 2 S2323, 2 S1212 = 2 S1313.
constexpr double kProlateSeries[7][kSeriesTerms][2] = {
    // S11
    {{7.0 / 15.0, -1.0 / 3.0}, {-16.0 / 105.0, 2.0 / 15.0}, {8.0 / 105.0, -8.0 / 105.0}, {-32.0 / 693.0, 16.0 / 315.0}, {128.0 / 4095.0, -128.0 / 3465.0}, {-1024.0 / 45045.0, 256.0 / 9009.0}, {1024.0 / 58905.0, -1024.0 / 45045.0}, {-28672.0 / 2078505.0, 2048.0 / 109395.0}, {32768.0 / 2909907.0, -32768.0 / 2078505.0}},
    // S22
    {{7.0 / 15.0, -1.0 / 3.0}, {8.0 / 105.0, -1.0 / 15.0}, {-1.0 / 21.0, 4.0 / 105.0}, {116.0 / 3465.0, -8.0 / 315.0}, {-1136.0 / 45045.0, 64.0 / 3465.0}, {128.0 / 6435.0, -128.0 / 9009.0}, {-12416.0 / 765765.0, 512.0 / 45045.0}, {512.0 / 37791.0, -1024.0 / 109395.0}, {-167936.0 / 14549535.0, 16384.0 / 2078505.0}},
    // S23
    {{-1.0 / 15.0, 1.0 / 3.0}, {-2.0 / 105.0, 1.0 / 15.0}, {1.0 / 105.0, -4.0 / 105.0}, {-4.0 / 693.0, 8.0 / 315.0}, {16.0 / 4095.0, -64.0 / 3465.0}, {-128.0 / 45045.0, 128.0 / 9009.0}, {128.0 / 58905.0, -512.0 / 45045.0}, {-3584.0 / 2078505.0, 1024.0 / 109395.0}, {4096.0 / 2909907.0, -16384.0 / 2078505.0}},
    // S21
    {{-1.0 / 15.0, 1.0 / 3.0}, {1.0 / 105.0, 1.0 / 15.0}, {0.0 / 1.0, -4.0 / 105.0}, {-8.0 / 3465.0, 8.0 / 315.0}, {128.0 / 45045.0, -64.0 / 3465.0}, {-128.0 / 45045.0, 128.0 / 9009.0}, {2048.0 / 765765.0, -512.0 / 45045.0}, {-1024.0 / 415701.0, 1024.0 / 109395.0}, {32768.0 / 14549535.0, -16384.0 / 2078505.0}},
    // S12
    {{-1.0 / 15.0, 1.0 / 3.0}, {1.0 / 105.0, -2.0 / 15.0}, {0.0 / 1.0, 8.0 / 105.0}, {-8.0 / 3465.0, -16.0 / 315.0}, {128.0 / 45045.0, 128.0 / 3465.0}, {-128.0 / 45045.0, -256.0 / 9009.0}, {2048.0 / 765765.0, 1024.0 / 45045.0}, {-1024.0 / 415701.0, -2048.0 / 109395.0}, {32768.0 / 14549535.0, 32768.0 / 2078505.0}},
    // S44
    {{8.0 / 15.0, -2.0 / 3.0}, {2.0 / 21.0, -2.0 / 15.0}, {-2.0 / 35.0, 8.0 / 105.0}, {136.0 / 3465.0, -16.0 / 315.0}, {-1312.0 / 45045.0, 128.0 / 3465.0}, {1024.0 / 45045.0, -256.0 / 9009.0}, {-256.0 / 13923.0, 1024.0 / 45045.0}, {31744.0 / 2078505.0, -2048.0 / 109395.0}, {-188416.0 / 14549535.0, 32768.0 / 2078505.0}},
    // S55
    {{8.0 / 15.0, -2.0 / 3.0}, {-1.0 / 21.0, 1.0 / 15.0}, {4.0 / 105.0, -4.0 / 105.0}, {-104.0 / 3465.0, 8.0 / 315.0}, {1088.0 / 45045.0, -64.0 / 3465.0}, {-128.0 / 6435.0, 128.0 / 9009.0}, {2560.0 / 153153.0, -512.0 / 45045.0}, {-29696.0 / 2078505.0, 1024.0 / 109395.0}, {16384.0 / 1322685.0, -16384.0 / 2078505.0}},
};

// 0-based (i, j) of a column-major 6 x 6 matrix.
constexpr int at(int i, int j) { return j * 6 + i; }

// Fraction clamped into [0, 1]; NaN passes through.
inline double clamp01(double x) { return x > 1.0 ? 1.0 : (x < 0.0 ? 0.0 : x); }

inline void zero(double* a, int n = 36) {
  for (int i = 0; i < n; ++i) a[i] = 0.0;
}

inline void copy(const double* a, double* b) {
  for (int i = 0; i < 36; ++i) b[i] = a[i];
}

inline void identity(double* a) {
  zero(a);
  for (int i = 0; i < 6; ++i) a[at(i, i)] = 1.0;
}

inline bool all_zero(const double* a) {
  for (int i = 0; i < 36; ++i)
    if (a[i] != 0.0) return false;
  return true;
}

// c = a b (c must not alias a or b).
inline void mul(const double* a, const double* b, double* c) {
  for (int j = 0; j < 6; ++j) {
    for (int i = 0; i < 6; ++i) c[at(i, j)] = 0.0;
    for (int k = 0; k < 6; ++k) {
      const double bkj = b[at(k, j)];
      for (int i = 0; i < 6; ++i) c[at(i, j)] += a[at(i, k)] * bkj;
    }
  }
}

// d = a b c.
inline void mul3(const double* a, const double* b, const double* c, double* d) {
  double w[36];
  mul(a, b, w);
  mul(w, c, d);
}

// True when a has the block form of the matrices of these models: a normal
// 3 x 3 block and a diagonal shear block, every other entry zero.
bool block_form(const double* a) {
  for (int j = 0; j < 6; ++j)
    for (int i = 0; i < 6; ++i)
      if (((i < 3) != (j < 3) || (i >= 3 && i != j)) && a[at(i, j)] != 0.0) return false;
  return true;
}

// Blockwise inverse of a matrix of block form: the normal block by Gaussian
// elimination with partial pivoting, the shear entries by reciprocals.  False
// (ainv undefined) at an exactly zero pivot.
bool block_inverse(const double* a, double* ainv) {
  double m[3][3], x[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = a[at(i, j)];
  for (int k = 0; k < 3; ++k) {
    int p = k;
    for (int i = k + 1; i < 3; ++i)
      if (std::fabs(m[i][k]) > std::fabs(m[p][k])) p = i;
    if (m[p][k] == 0.0) return false;
    if (p != k)
      for (int j = 0; j < 3; ++j) {
        std::swap(m[p][j], m[k][j]);
        std::swap(x[p][j], x[k][j]);
      }
    for (int i = k + 1; i < 3; ++i) {
      const double f = m[i][k] / m[k][k];
      for (int j = k; j < 3; ++j) m[i][j] -= f * m[k][j];
      for (int j = 0; j < 3; ++j) x[i][j] -= f * x[k][j];
    }
  }
  for (int j = 0; j < 3; ++j)
    for (int i = 2; i >= 0; --i) {
      double t = x[i][j];
      for (int k = i + 1; k < 3; ++k) t -= m[i][k] * x[k][j];
      x[i][j] = t / m[i][i];
    }
  for (int i = 3; i < 6; ++i)
    if (a[at(i, i)] == 0.0) return false;
  zero(ainv);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) ainv[at(i, j)] = x[i][j];
  for (int i = 3; i < 6; ++i) ainv[at(i, i)] = 1.0 / a[at(i, i)];
  return true;
}

// 6 x 6 inverse.  Matrices of block form (every stiffness, compliance and
// tensor of transversely isotropic phases along axis 1) are inverted
// blockwise; any other matrix, and a singular block, goes to the general
// inversion, which reports a singular matrix.
inline void inv(const double* a, double* ainv) {
  if (block_form(a) && block_inverse(a, ainv)) return;
  math::MatrixInverse(a, ainv, 6);
}

// c = alpha a + beta b (may alias).
inline void lincomb(double alpha, const double* a, double beta, const double* b, double* c) {
  for (int i = 0; i < 36; ++i) c[i] = alpha * a[i] + beta * b[i];
}

// c = alpha a (may alias).
inline void scaled(double alpha, const double* a, double* c) {
  for (int i = 0; i < 36; ++i) c[i] = alpha * a[i];
}

// a += s I.
inline void add_identity(double* a, double s) {
  for (int i = 0; i < 6; ++i) a[at(i, i)] += s;
}

// Isotropic compliance of [E, nu].
void iso_compliance(double E, double nu, double* s) {
  zero(s);
  const double G = E / (2.0 * (1.0 + nu));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) s[at(i, j)] = 1.0 / E;
  s[at(0, 1)] = s[at(0, 2)] = s[at(1, 0)] = s[at(2, 0)] = -nu / E;
  s[at(1, 2)] = s[at(2, 1)] = -(E / (2.0 * G) - 1.0) / E;
  for (int i = 3; i < 6; ++i) s[at(i, i)] = 1.0 / G;
}

// Mori-Tanaka form X ((1 - v) I + v X)^-1.
void mori_tanaka_form(const double* x, double v, double* a) {
  double w[36], wi[36];
  scaled(v, x, w);
  add_identity(w, 1.0 - v);
  inv(w, wi);
  mul(x, wi, a);
}

// The shared data of the ply schemes after the phase reduction.
struct Phases {
  double sf[36], sm[36], Cf[36], Cm[36];
  double v, m, nu_m;
};

// Reduces the phases; false when the fractions sum above 1 (zero result).
bool reduce_phases(const double* fiberprops, const double* matrixprops, double vf, const double* vvoid,
                   const double* vint, const double* interprops, const int* voidtype, Phases& p) {
  GetPhaseReduction(fiberprops, matrixprops, vf, p.sf, p.sm, vvoid, vint, interprops, voidtype);
  if (all_zero(p.sf) && all_zero(p.sm)) return false;
  const double vi = vint ? clamp01(*vint) : 0.0;
  p.v = clamp01(clamp01(vf) + vi);
  p.m = 1.0 - p.v;
  inv(p.sf, p.Cf);
  inv(p.sm, p.Cm);
  p.nu_m = -p.sm[at(0, 1)] / p.sm[at(0, 0)];
  return true;
}

// Whether the symmetric part of the 6 x 6 matrix c is positive definite:
// its Cholesky factorisation succeeds (a pivot at or below 0, or NaN, fails).
bool positive_definite(const double* c) {
  double sym[36], f[36];
  for (int j = 0; j < 6; ++j)
    for (int i = 0; i < 6; ++i) sym[at(i, j)] = 0.5 * (c[at(i, j)] + c[at(j, i)]);
  math::CholeskyFactorization(sym, f, 6);
  return f[0] != math::kCholeskyFailed;
}

// Engineering constants of the compliance of stiffness c.
void eng_of_stiffness(const double* c, double* eng) {
  double s[36];
  inv(c, s);
  GetEngConstsFromComplianceMatrix(s, eng);
}

void concentration_tensor(const double* etm, const double* eti, const double* cinc, const double* cm, double vinc,
                          double* a, const int* atype);

// The Eshelby tensor of an elliptic cylinder along axis 1 (semi-axes along
// 2 and 3 in the ratio r) in a transversely isotropic host of stiffness c
// about that axis.  Across the axis the host acts as an isotropic medium in
// plane strain with Poisson ratio C23/(C22 + C23) (kind 1 with it); an axial
// eigenstrain e acts as the transverse one C12 e/(C22 + C23), which gives
// (2,1) = (C12/C22)/(1 + r) and (3,1) = (C12/C22) r/(1 + r).  At r = 1 this
// is kind 11.
void cylinder_eshelby_tensor(double r, const double* c, double* et) {
  const double C12 = c[at(0, 1)], C22 = c[at(1, 1)], C23 = c[at(1, 2)];
  GetEshelbyTensor(1, r, C23 / (C22 + C23), et);
  const double axial = C12 / C22;
  et[at(1, 0)] = axial / (1.0 + r);
  et[at(2, 0)] = axial * r / (1.0 + r);
}

// The concentration-tensor schemes: C = dual(A, Cf, Cm) with A of `atype`.
void concentration_scheme(const double* fiberprops, const double* matrixprops, double vf, double* out,
                          const double* vvoid, const double* vint, const double* interprops,
                          const double* yzratio, const int* voidtype, const int* atype) {
  zero(out, 9);
  Phases p;
  if (!reduce_phases(fiberprops, matrixprops, vf, vvoid, vint, interprops, voidtype, p)) return;
  const double r = yzratio ? *yzratio : 1.0;
  double et[36], etf[36], a[36], c[36];
  GetEshelbyTensor(1, r, p.nu_m, et);
  // The schemes with the fibre as reference medium take the fibre's own
  // Eshelby tensor, that of the elliptic cylinder in the transversely
  // isotropic host Cf.
  const bool fibre_reference = atype && (*atype == 2 || *atype == 5);
  if (fibre_reference) cylinder_eshelby_tensor(r, p.Cf, etf);
  concentration_tensor(et, fibre_reference ? etf : et, p.Cf, p.Cm, p.v, a, atype);
  GetAverageSCFromDualEquation(a, p.Cf, p.Cm, p.v, c);
  eng_of_stiffness(c, out);
}

// S = (v sf + m sm B) (v I + m B)^-1.
void bridged_compliance(const Phases& p, const double* b, double* s) {
  double smb[36], num[36], den[36], deninv[36];
  mul(p.sm, b, smb);
  lincomb(p.v, p.sf, p.m, smb, num);
  scaled(p.m, b, den);
  add_identity(den, p.v);
  inv(den, deninv);
  mul(num, deninv, s);
}

// Records -1 with `message` when the constants `eng` of a bridging model
// leave what its phases allow: E2 outside the phases' Reuss-Voigt range (to
// the rounding allowance), E1 not positive, or nu12 outside (-1, 0.5); a
// value that is not a number is outside.  The bridging matrix's coupling
// has a pole where E1f = Em (with other constants unequal), and its results
// leave these bounds over a band about it.
void check_bridging_result(const Phases& p, const double* eng, const char* message) {
  double reuss[36], voigt[36], voigt_s[36];
  lincomb(p.m, p.sm, p.v, p.sf, reuss);
  lincomb(p.m, p.Cm, p.v, p.Cf, voigt);
  inv(voigt, voigt_s);
  const double e2r = 1.0 / reuss[at(1, 1)], e2v = 1.0 / voigt_s[at(1, 1)];
  const double lo = (e2r < e2v ? e2r : e2v) * (1.0 - kBoundRounding);
  const double hi = (e2r < e2v ? e2v : e2r) * (1.0 + kBoundRounding);
  const bool inside = eng[1] >= lo && eng[1] <= hi && eng[0] > 0.0 && eng[8] > -1.0 && eng[8] < 0.5;
  if (!inside) report(-1, message);
}

// The differences dS11 = sf(1,1) - sm(1,1) and dS12 = sf(1,2) - sm(1,2)
// that the coupling entries of a bridging matrix divide and multiply by.
struct AxialDifference {
  double dS11, dS12;
  explicit AxialDifference(const Phases& p)
      : dS11(p.sf[at(0, 0)] - p.sm[at(0, 0)]), dS12(p.sf[at(0, 1)] - p.sm[at(0, 1)]) {}
  // Phases equal in both: nothing to couple (the limit of equal phases, where
  // the couplings vanish with the difference).
  bool none() const { return dS11 == 0.0 && dS12 == 0.0; }
};

// The smaller of two values; NaN in either gives NaN.
inline double min_nan(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return a + b;
  return a < b ? a : b;
}

bool any_nonzero(const double* x, int n) {
  for (int i = 0; i < n; ++i)
    if (x[i] != 0.0) return true;
  return false;
}

// One modulus of the packing model; the limit Mm where the moduli agree.
double packing_modulus(double Mf, double Mm, double e, double d) {
  const double r = Mm / Mf;
  const double s = 1.0 - r;
  if (std::fabs(s) < 1e-3) {
    // Close to equal moduli the closed form cancels to noise (and has no
    // value at s = 0): its power series in s instead, the limit Mm at s = 0.
    const double e2 = e * e, e3 = e2 * e, e4 = e3 * e, e5 = e4 * e, e6 = e5 * e;
    const double c1 = e2 * (4.0 * e + kPi) / (2.0 * d);
    const double c2 = e3 * (9.0 * e2 - 2.0) / (3.0 * d);
    const double c3 = e4 * (40.0 * e3 - 32.0 * e + 3.0 * kPi) / (8.0 * d);
    const double c4 = e5 * (525.0 * e4 - 660.0 * e2 + 124.0) / (60.0 * d);
    const double c5 = e6 * (756.0 * e5 - 1280.0 * e3 + 432.0 * e + 15.0 * kPi) / (48.0 * d);
    return Mm * (1.0 + s * (c1 + s * (c2 + s * (c3 + s * (c4 + s * c5)))));
  }
  const double at1 = std::atan(s * e / std::sqrt(1.0 - e * e * (1.0 - r * r)));
  return (2.0 * Mm / d) *
         (d / 2.0 - e - kPi / (2.0 * s) + (at1 + kPi / 2.0) / (s * std::sqrt(1.0 - s * s * e * e)));
}

}  // namespace

// ---------------------------------------------------------------------------
// Closed-form ply rules.

namespace {

struct RuleInput {
  double v, m, E1f, E2f, G12f, nu12f, Em, num, Gm;
};

RuleInput rule_input(const double* f, const double* mp, double vf) {
  RuleInput r;
  r.v = clamp01(vf);
  r.m = 1.0 - r.v;
  r.E1f = f[0];
  r.E2f = f[1];
  r.G12f = f[2];
  r.nu12f = f[3];
  r.Em = mp[0];
  r.num = mp[1];
  r.Gm = r.Em / (2.0 * (1.0 + r.num));
  return r;
}

void axial_rules(const RuleInput& r, double* out) {
  out[0] = r.v * r.E1f + r.m * r.Em;
  out[3] = r.v * r.nu12f + r.m * r.num;
}

}  // namespace

void RuleOfMixture(const double* fiberprops, const double* matrixprops, double vf, double* rm) {
  const RuleInput r = rule_input(fiberprops, matrixprops, vf);
  axial_rules(r, rm);
  rm[1] = r.E2f * r.Em / (r.v * r.Em + r.m * r.E2f);
  rm[2] = r.G12f * r.Gm / (r.v * r.Gm + r.m * r.G12f);
}

void HalpinTsai(const double* fiberprops, const double* matrixprops, double vf, double* ht, const double* zeta) {
  const RuleInput r = rule_input(fiberprops, matrixprops, vf);
  double z1, z2;
  if (!zeta || (zeta[0] == -1.0 && zeta[1] == -1.0)) {
    const double v10 = std::pow(r.v, 10);
    z1 = 2.0 + 40.0 * v10;
    z2 = 1.0 + 40.0 * v10;
  } else {
    z1 = zeta[0];
    z2 = zeta[1];
  }
  axial_rules(r, ht);
  const double qe = r.E2f / r.Em, qg = r.G12f / r.Gm;
  const double eE = (qe - 1.0) / (qe + z1);
  const double eG = (qg - 1.0) / (qg + z2);
  ht[1] = r.Em * (1.0 + z1 * eE * r.v) / (1.0 - eE * r.v);
  ht[2] = r.Gm * (1.0 + z2 * eG * r.v) / (1.0 - eG * r.v);
}

void HopkinsChamis(const double* fiberprops, const double* matrixprops, double vf, double* hc) {
  const RuleInput r = rule_input(fiberprops, matrixprops, vf);
  axial_rules(r, hc);
  const double sv = std::sqrt(r.v);
  hc[1] = r.Em * ((1.0 - sv) + sv / (1.0 - sv * (1.0 - r.Em / r.E2f)));
  hc[2] = r.Gm * ((1.0 - sv) + sv / (1.0 - sv * (1.0 - r.Gm / r.G12f)));
}

void Puck(const double* fiberprops, const double* matrixprops, double vf, double* pu) {
  const RuleInput r = rule_input(fiberprops, matrixprops, vf);
  axial_rules(r, pu);
  const double E0 = r.Em / (1.0 - r.num * r.num);
  pu[1] = E0 * (1.0 + 0.85 * r.v * r.v) / (std::pow(r.m, 1.25) + E0 * r.v / r.E2f);
  pu[2] = r.Gm * (1.0 + 0.4 * std::sqrt(r.v)) / (std::pow(r.m, 1.45) + r.Gm * r.v / r.G12f);
}

void Abolinsh(const double* fiberprops, const double* matrixprops, double vf, double* ah) {
  const RuleInput r = rule_input(fiberprops, matrixprops, vf);
  axial_rules(r, ah);
  const double k = r.E2f / r.Em;
  const double t = r.num * k - r.nu12f;
  ah[1] = r.E2f * (1.0 + (k - 1.0) * r.v) /
          ((k * r.m + r.v) * (1.0 + (k - 1.0) * r.v) - t * t * r.v * r.m);
  const double g = r.G12f / r.Gm;
  ah[2] = r.Gm * (g * (1.0 + r.v) + r.m) / (g * r.m + 1.0 + r.v);
}

void Chamis(const double* fiberprops, const double* matrixprops, double vf, double* cs, int csdim) {
  zero(cs, csdim > 0 ? csdim : 0);
  if (csdim < 4 || csdim > 6) return;
  const double v = clamp01(vf), m = 1.0 - v, sv = std::sqrt(v);
  const double Em = matrixprops[0], num = matrixprops[1], Gm = Em / (2.0 * (1.0 + num));
  const double E1f = fiberprops[0], E2f = fiberprops[1], G12f = fiberprops[2];
  const double nu12f = csdim == 4 ? fiberprops[3] : fiberprops[4];
  const double E1 = v * E1f + m * Em, nu12 = v * nu12f + m * num;
  const double E2 = Em / (1.0 - sv * (1.0 - Em / E2f));
  const double G12 = Gm / (1.0 - sv * (1.0 - Gm / G12f));
  cs[0] = E1;
  cs[1] = E2;
  cs[2] = G12;
  if (csdim == 4) {
    cs[3] = nu12;
    return;
  }
  const double G23 = Gm / (1.0 - sv * (1.0 - Gm / fiberprops[3]));
  cs[3] = G23;
  cs[4] = nu12;
  if (csdim == 6) cs[5] = E2 / (2.0 * G23) - 1.0;
}

double Foye(const double* laminaprops, const double* matrixprops) {
  const double E1 = laminaprops[0], nu12 = laminaprops[1];
  const double Em = matrixprops[0], num = matrixprops[1];
  const double q = nu12 * Em / E1;
  return num * (1.0 + num - q) / (1.0 - num * num + q * num);
}

void Krimmer(const double* laminaprops, const double* fiberprops, const double* matrixprops, double vf,
             double* km) {
  const double v = clamp01(vf), m = 1.0 - v;
  const double E1 = laminaprops[0], E2 = laminaprops[1], nu12 = laminaprops[2];
  const double E1f = fiberprops[0], E2f = fiberprops[1], G23f = fiberprops[3], nu12f = fiberprops[4];
  const double Em = matrixprops[0], num = matrixprops[1];
  const double nu23f = E2f / (2.0 * G23f) - 1.0;
  const double p = num * (1.0 - (nu23f + nu12f) * Em / ((E1f + E2f) * num));
  const double q = p * p;
  const double o = E2 / Em;
  const double u = (1.0 - q) * o + q;
  const double t = num * (1.0 - nu12f * Em / (E2f * num));
  km[4] = t;
  km[0] = ((1.0 - t) * E2 + t * Em) / ((1.0 - t) * o + t + 2.0 * t * t * (1.0 - o));
  km[1] = (E1f * v * u + E2 * m) /
          (m * u + ((1.0 - 3.0 * q - 2.0 * p * q) * o + 2.0 * (q + p * q)) * (E1f / Em) * v);
  km[2] = ((km[0] + km[1]) / 2.0) / (2.0 * (1.0 + num));
  const double lam[2] = {E1, nu12};
  const double nF = Foye(lam, matrixprops);
  km[3] = km[1] / (2.0 * (1.0 + nF));
}

void LTH(const double* fiberprops, const double* matrixprops, double vf, int fmflag, int tcflag, double* lh,
         int mdim) {
  zero(lh, 5);
  if (mdim < 1) return;
  double v, e, d;
  if (fmflag == 0) {
    v = vf > 0.75 ? 0.75 : (vf < 0.0 ? 0.0 : vf);
    e = 2.0 * std::sqrt(v / kPi);
    d = 2.0;
  } else {
    v = vf > 0.9 ? 0.9 : (vf < 0.0 ? 0.0 : vf);
    e = std::sqrt(2.0 * std::sqrt(3.0) * v / kPi);
    d = std::sqrt(3.0);
  }
  const double m = 1.0 - v;
  double EmA, Em2, Gm12, Gm23, num;
  if (mdim == 5) {
    EmA = matrixprops[0];
    Em2 = matrixprops[1];
    Gm12 = matrixprops[2];
    Gm23 = matrixprops[3];
    num = matrixprops[4];
  } else if (tcflag == 1) {
    const double m2[2] = {matrixprops[0], matrixprops[mdim >= 2 ? 1 : 0]};
    double base[5], km[5];
    LTH(fiberprops, m2, v, fmflag, 0, base, 2);
    const double ply[3] = {base[0], base[1], base[4]};
    Krimmer(ply, fiberprops, m2, v, km);
    EmA = km[0];
    Em2 = km[1];
    Gm12 = km[2];
    Gm23 = km[3];
    num = km[4];
  } else {
    EmA = matrixprops[0];
    num = matrixprops[mdim - 1];
    Em2 = EmA;
    Gm12 = Gm23 = EmA / (2.0 * (1.0 + num));
  }
  lh[0] = v * fiberprops[0] + m * EmA;
  lh[1] = packing_modulus(fiberprops[1], Em2, e, d);
  lh[2] = packing_modulus(fiberprops[2], Gm12, e, d);
  lh[3] = packing_modulus(fiberprops[3], Gm23, e, d);
  lh[4] = v * fiberprops[4] + m * num;
}

void GetUDStrengthFromBridgingMatrix(const double* bridging, const double* fiberprops, const double* matrixprops,
                                     double vf, double* ud) {
  const double v = clamp01(vf), m = 1.0 - v;
  const double E1f = fiberprops[0], E2f = fiberprops[1], G12f = fiberprops[2], Xf = fiberprops[3];
  const double Et = matrixprops[2], Ym = matrixprops[3], Um = matrixprops[4];
  const double b[3] = {bridging[at(0, 0)], bridging[at(1, 1)], bridging[at(5, 5)]};
  // Matrix concentration beyond first yield: the fibre's, and the matrix's
  // own modulus in each direction.
  const double mf[3] = {E1f, E2f, 3.0 * G12f};
  const double mm[3] = {Et, (E2f + Et) / 2.0, (Et + 3.0 * G12f) / 2.0};
  const double Y[3] = {Ym, Ym, Ym / std::sqrt(3.0)};
  for (int i = 0; i < 3; ++i) {
    const double a = 1.0 / (v + m * b[i]);
    const double c = b[i] * a;
    const double den = v * mf[i] + m * mm[i];
    const double Df = mf[i] / den, Dm = mm[i] / den;
    const double s = min_nan(Xf / a, Y[i] / c);
    ud[i] = min_nan((Xf - (a - Df) * s) / Df, (Um - (c - Dm) * s) / Dm);
  }
}

// ---------------------------------------------------------------------------
// Eshelby and concentration tensors, phase models.

void GetEshelbyTensor(int incltype, double inclratio, double nu_m, double* et, const double* c_m) {
  zero(et);
  const double nu = nu_m, r = inclratio;
  switch (incltype) {
    case 0: {
      const double d = 15.0 * (1.0 - nu);
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) et[at(i, j)] = i == j ? (7.0 - 5.0 * nu) / d : (5.0 * nu - 1.0) / d;
      for (int i = 3; i < 6; ++i) et[at(i, i)] = 2.0 * (4.0 - 5.0 * nu) / d;
      return;
    }
    case 1: {
      const double c = 1.0 + r, f = 1.0 / (2.0 * (1.0 - nu)), q = 1.0 - 2.0 * nu;
      et[at(1, 0)] = 2.0 * nu * f / c;
      et[at(2, 0)] = 2.0 * nu * r * f / c;
      et[at(1, 1)] = f * ((2.0 * r + 1.0) / (c * c) + q / c);
      et[at(2, 2)] = f * ((r * r + 2.0 * r) / (c * c) + q * r / c);
      et[at(1, 2)] = f * (1.0 / (c * c) - q / c);
      et[at(2, 1)] = f * (r * r / (c * c) - q * r / c);
      et[at(3, 3)] = f * ((r * r + 1.0) / (c * c) + q);
      et[at(4, 4)] = r / c;
      et[at(5, 5)] = 1.0 / c;
      return;
    }
    case 2: {
      // Defined for a long axis strictly longer than the short ones.
      if (!(r > 1.0)) {
        report(-3, kUnknownKind);
        return;
      }
      const double B = r * r - 1.0, sB = std::sqrt(B);
      if (B < kNearSphere) {
        double c[7];
        for (int k = 0; k < 7; ++k) {
          double sum = 0.0;
          for (int j = kSeriesTerms - 1; j >= 0; --j)
            sum = sum * B + (kProlateSeries[k][j][0] + kProlateSeries[k][j][1] * nu);
          c[k] = sum / (1.0 - nu);
        }
        et[at(0, 0)] = c[0];
        et[at(1, 1)] = et[at(2, 2)] = c[1];
        et[at(1, 2)] = et[at(2, 1)] = c[2];
        et[at(1, 0)] = et[at(2, 0)] = c[3];
        et[at(0, 1)] = et[at(0, 2)] = c[4];
        et[at(3, 3)] = c[5];
        et[at(4, 4)] = et[at(5, 5)] = c[6];
        return;
      }
      const double g = (r / (B * sB)) * (r * sB - std::log(r + sB));
      const double q = 1.0 - 2.0 * nu, f = 1.0 / (2.0 * (1.0 - nu)), h = 1.0 / (4.0 * (1.0 - nu));
      const double r2 = r * r;
      et[at(0, 0)] = f * (q + (3.0 * r2 - 1.0) / B - (q + 3.0 * r2 / B) * g);
      et[at(1, 1)] = et[at(2, 2)] = (3.0 / (8.0 * (1.0 - nu))) * r2 / B + h * (q - 9.0 / (4.0 * B)) * g;
      et[at(1, 2)] = et[at(2, 1)] = h * (r2 / (2.0 * B) - (q + 3.0 / (4.0 * B)) * g);
      et[at(1, 0)] = et[at(2, 0)] = -f * r2 / B + h * (3.0 * r2 / B - q) * g;
      et[at(0, 1)] = et[at(0, 2)] = -f * (q + 1.0 / B) + f * (q + 3.0 / (2.0 * B)) * g;
      et[at(3, 3)] = 2.0 * h * (r2 / (2.0 * B) + (q - 3.0 / (4.0 * B)) * g);
      et[at(4, 4)] = et[at(5, 5)] = 2.0 * h * (q - (r2 + 1.0) / B - (q - 3.0 * (r2 + 1.0) / B) * g / 2.0);
      return;
    }
    case 3: {
      const double c = 1.0 - nu;
      et[at(0, 0)] = et[at(1, 1)] = kPi * (13.0 - 8.0 * nu) * r / (32.0 * c);
      et[at(0, 1)] = et[at(1, 0)] = kPi * (8.0 * nu - 1.0) * r / (32.0 * c);
      et[at(0, 2)] = et[at(1, 2)] = kPi * (2.0 * nu - 1.0) * r / (8.0 * c);
      // (nu / c) (1 - pi (4 nu + 1) r / (8 nu)), kept finite for nu = 0.
      et[at(2, 0)] = et[at(2, 1)] = (nu - kPi * (4.0 * nu + 1.0) * r / 8.0) / c;
      et[at(2, 2)] = 1.0 - kPi * (1.0 - 2.0 * nu) * r / (4.0 * c);
      et[at(3, 3)] = et[at(4, 4)] = 1.0 + kPi * (nu - 2.0) * r / (4.0 * c);
      et[at(5, 5)] = kPi * (7.0 - 8.0 * nu) * r / (16.0 * c);
      return;
    }
    case 11: {
      if (!c_m || all_zero(c_m)) {
        report(-3, kIllegalHost);
        return;
      }
      const double C12 = c_m[at(0, 1)], C22 = c_m[at(1, 1)], C23 = c_m[at(1, 2)];
      et[at(1, 0)] = et[at(2, 0)] = C12 / (2.0 * C22);
      et[at(1, 1)] = et[at(2, 2)] = (5.0 * C22 + C23) / (8.0 * C22);
      et[at(1, 2)] = et[at(2, 1)] = (3.0 * C23 - C22) / (8.0 * C22);
      et[at(3, 3)] = (3.0 * C22 - C23) / (4.0 * C22);
      et[at(4, 4)] = r / (1.0 + r);
      et[at(5, 5)] = 1.0 / (1.0 + r);
      return;
    }
    default:
      report(-3, kUnknownKind);
      return;
  }
}

void GetStrainConcentrationTensor(const double* et, const double* cinc, const double* cm, double vinc, double* a,
                                  const int* atype) {
  concentration_tensor(et, et, cinc, cm, vinc, a, atype);
}

namespace {
// The concentration tensor with the Eshelby tensor `etm` of the matrix as
// reference medium (Tl) and `eti` of the inclusion as reference medium (Tu).
void concentration_tensor(const double* etm, const double* eti, const double* cinc, const double* cm, double vinc,
                          double* a, const int* atype) {
  zero(a);
  const int t = atype ? *atype : 0;
  if (t < 0 || t > 5) {
    report(-2, kUnknownAType);
    return;
  }
  const double v = clamp01(vinc);
  double diff[36], w[36], tl[36], tu[36], x[36];
  // Tl = I + etm cm^-1 (cinc - cm), scaled by `scale` for the Chow tensor.
  auto lower = [&](double scale, double* out) {
    double cminv[36];
    inv(cm, cminv);
    lincomb(1.0, cinc, -1.0, cm, diff);
    mul3(etm, cminv, diff, out);
    for (int i = 0; i < 36; ++i) out[i] *= scale;
    add_identity(out, 1.0);
  };
  // Tu = I + eti cinc^-1 (cm - cinc).
  auto upper = [&](double* out) {
    double cincinv[36];
    inv(cinc, cincinv);
    lincomb(1.0, cm, -1.0, cinc, diff);
    mul3(eti, cincinv, diff, out);
    add_identity(out, 1.0);
  };
  switch (t) {
    case 0:
      lower(1.0, tl);
      inv(tl, a);
      return;
    case 1:
    case 3:
      lower(1.0, tl);
      inv(tl, x);
      mori_tanaka_form(x, v, a);
      return;
    case 2:
      upper(tu);
      mori_tanaka_form(tu, v, a);
      return;
    case 4:
      lower(1.0 - v, tl);
      inv(tl, a);
      return;
    default: {  // 5: Lielens
      const double wgt = (v + v * v) / 2.0;
      lower(1.0, tl);
      upper(tu);
      double tuinv[36];
      inv(tu, tuinv);
      lincomb(1.0 - wgt, tl, wgt, tuinv, w);
      inv(w, x);
      mori_tanaka_form(x, v, a);
      return;
    }
  }
}

}  // namespace

void GetAverageSCFromDualEquation(const double* bainc, const double* scinc, const double* scm, double vinc,
                                  double* sc) {
  const double v = clamp01(vinc);
  double d[36], p[36];
  lincomb(v, scinc, -v, scm, d);
  mul(d, bainc, p);
  for (int i = 0; i < 36; ++i) sc[i] = scm[i] + p[i];
}

void GetVoigtComplianceMatrix(const double* props, double* s) {
  zero(s);
  const double E1 = props[0], E2 = props[1], G12 = props[2], G23 = props[3], nu12 = props[4];
  s[at(0, 0)] = 1.0 / E1;
  s[at(0, 1)] = s[at(1, 0)] = s[at(0, 2)] = s[at(2, 0)] = -nu12 / E1;
  s[at(1, 1)] = s[at(2, 2)] = 1.0 / E2;
  s[at(1, 2)] = s[at(2, 1)] = -(E2 / (2.0 * G23) - 1.0) / E2;
  s[at(3, 3)] = 1.0 / G23;
  s[at(4, 4)] = s[at(5, 5)] = 1.0 / G12;
}

void GetEngConstsFromComplianceMatrix(const double* s, double* eng) {
  eng[0] = 1.0 / s[at(0, 0)];
  eng[1] = 1.0 / s[at(1, 1)];
  eng[2] = 1.0 / s[at(2, 2)];
  eng[3] = 1.0 / s[at(3, 3)];
  eng[4] = 1.0 / s[at(4, 4)];
  eng[5] = 1.0 / s[at(5, 5)];
  eng[6] = -s[at(1, 2)] / s[at(1, 1)];
  eng[7] = -s[at(0, 2)] / s[at(0, 0)];
  eng[8] = -s[at(0, 1)] / s[at(0, 0)];
}

void GetFiberBundleComplianceMatrix(const double* sf, const double* sinter, double vf, double vinter,
                                    double* sfb) {
  const double total = vf + vinter;
  if (total == 0.0) {  // no bundle share defined: the fibre alone
    copy(sf, sfb);
    return;
  }
  const double nui = -sinter[at(0, 1)] / sinter[at(0, 0)];
  const double vb = 1.0 - vinter / total;
  double Cf[36], Ci[36], et[36], a[36], c[36];
  inv(sf, Cf);
  inv(sinter, Ci);
  GetEshelbyTensor(1, 1.0, nui, et);
  const int mt = 3;
  GetStrainConcentrationTensor(et, Cf, Ci, vb, a, &mt);
  GetAverageSCFromDualEquation(a, Cf, Ci, vb, c);
  inv(c, sfb);
}

void GetPorousResinComplianceMatrix(const double* sm, double vv, int voidtype, double* spm) {
  const double v = vv;
  const double nu_m = -sm[at(0, 1)] / sm[at(0, 0)];
  double Cm[36];
  inv(sm, Cm);
  if (voidtype != 1) {
    // Spherical voids: C = Cm (Cm - (1 - v) Cm S)^-1 (Cm - Cm (S - v (S - I))).
    double S[36], CmS[36], l[36], linv[36], r[36], t[36], c[36];
    GetEshelbyTensor(0, 1.0, nu_m, S);
    mul(Cm, S, CmS);
    lincomb(1.0, Cm, -(1.0 - v), CmS, l);
    inv(l, linv);
    // S - v (S - I) = (1 - v) S + v I
    scaled(1.0 - v, S, t);
    add_identity(t, v);
    double Cmt[36];
    mul(Cm, t, Cmt);
    lincomb(1.0, Cm, -1.0, Cmt, r);
    mul3(Cm, linv, r, c);
    inv(c, spm);
    return;
  }
  double b[36], S[36], ims[36], ak[36];
  identity(b);
  for (int i = 0; i < 36; ++i) b[i] *= 1.0 - v;
  for (int k = 0; k < kVoidClasses; ++k) {
    GetEshelbyTensor(kVoidKind[k], kVoidRatio[k], nu_m, S);
    scaled(-1.0, S, ims);
    add_identity(ims, 1.0);
    inv(ims, ak);
    for (int i = 0; i < 36; ++i) b[i] += v * kVoidShare[k] * ak[i];
  }
  double binv[36], cp[36], H[36];
  inv(b, binv);
  mul(binv, Cm, cp);
  for (int i = 0; i < 36; ++i) cp[i] *= 1.0 - v;
  inv(cp, H);
  const double E = 3.0 / (H[at(0, 0)] + H[at(1, 1)] + H[at(2, 2)]);
  const double G = 3.0 / (H[at(3, 3)] + H[at(4, 4)] + H[at(5, 5)]);
  const double nu =
      -E * (H[at(0, 1)] + H[at(0, 2)] + H[at(1, 0)] + H[at(1, 2)] + H[at(2, 0)] + H[at(2, 1)]) / 6.0;
  const double props[5] = {E, E, G, G, nu};
  GetVoigtComplianceMatrix(props, spm);
}

void GetPhaseReduction(const double* fiberprops, const double* matrixprops, double vf, double* sf, double* sm,
                       const double* vvoid, const double* vint, const double* interprops, const int* voidtype) {
  zero(sf);
  zero(sm);
  double Ei = matrixprops[0], nui = matrixprops[1];
  if (interprops && interprops[0] + interprops[1] > 0.0) {
    Ei = interprops[0];
    nui = interprops[1];
  }
  const double v = clamp01(vf);
  const double vi = vint ? clamp01(*vint) : 0.0;
  const double vv = vvoid ? clamp01(*vvoid) : 0.0;
  const int vt = voidtype && *voidtype > 0 ? 1 : 0;
  if (v + vi + vv > 1.0) return;
  double sf0[36], sm0[36], si0[36];
  GetVoigtComplianceMatrix(fiberprops, sf0);
  iso_compliance(matrixprops[0], matrixprops[1], sm0);
  iso_compliance(Ei, nui, si0);
  if (vi != 0.0)
    GetFiberBundleComplianceMatrix(sf0, si0, v, vi, sf);
  else
    copy(sf0, sf);
  if (vv != 0.0)
    GetPorousResinComplianceMatrix(sm0, vv, vt, sm);
  else
    copy(sm0, sm);
}

// ---------------------------------------------------------------------------
// Mean-field schemes.

void Dilute(const double* fiberprops, const double* matrixprops, double vf, double* es, const double* vvoid,
            const double* vint, const double* interprops, const double* yzratio, const int* voidtype) {
  concentration_scheme(fiberprops, matrixprops, vf, es, vvoid, vint, interprops, yzratio, voidtype, nullptr);
}

void MoriTanaka(const double* fiberprops, const double* matrixprops, double vf, double* mt, const double* vvoid,
                const double* vint, const double* interprops, const double* yzratio, const int* voidtype) {
  const int atype = 3;
  concentration_scheme(fiberprops, matrixprops, vf, mt, vvoid, vint, interprops, yzratio, voidtype, &atype);
}

void Chow(const double* fiberprops, const double* matrixprops, double vf, double* cw, const double* vvoid,
          const double* vint, const double* interprops, const double* yzratio, const int* voidtype) {
  const int atype = 4;
  concentration_scheme(fiberprops, matrixprops, vf, cw, vvoid, vint, interprops, yzratio, voidtype, &atype);
}

void Lielens(const double* fiberprops, const double* matrixprops, double vf, double* li, const double* vvoid,
             const double* vint, const double* interprops, const double* yzratio, const int* voidtype) {
  const int atype = 5;
  concentration_scheme(fiberprops, matrixprops, vf, li, vvoid, vint, interprops, yzratio, voidtype, &atype);
}

void HashinShtrikman(const double* fiberprops, const double* matrixprops, double vf, int luflag, double* hs,
                     const double* vvoid, const double* vint, const double* interprops, const double* yzratio,
                     const int* voidtype) {
  const int atype = luflag < 1 ? 1 : 2;
  concentration_scheme(fiberprops, matrixprops, vf, hs, vvoid, vint, interprops, yzratio, voidtype, &atype);
}

void CSCS(const double* fiberprops, const double* matrixprops, double vf, double* sc, const double* vvoid,
          const double* vint, const double* interprops, const double* yzratio, const int* voidtype,
          const int* maxit, const double* threshold) {
  zero(sc, 9);
  Phases p;
  if (!reduce_phases(fiberprops, matrixprops, vf, vvoid, vint, interprops, voidtype, p)) return;
  // A ply of fibre alone is the fibre; the iteration does not give it.
  if (p.v == 1.0) {
    GetEngConstsFromComplianceMatrix(p.sf, sc);
    return;
  }
  // A limit of 0 or less still computes one tensor, as a limit of 1 does;
  // a single step has nothing to judge its convergence by, but its medium
  // is checked for positive definiteness.
  int limit = maxit ? *maxit : 200;
  if (limit < 1) limit = 1;
  double tol = threshold ? *threshold : 1e-8;
  if (!(tol >= 0.0)) tol = 0.0;
  const double r = yzratio ? *yzratio : 1.0;
  const int dilute = 0;

  double ceff[36], h[36], a[36], aprev[36], aprev2[36];
  copy(p.Cm, ceff);
  zero(aprev);
  zero(aprev2);
  // Converged when no entry moved by more than tol, or by more than the
  // rounding of the tensor's largest entry, 8 eps max|x_ij| (near-zero
  // couplings carry the rounding of the large entries, so a threshold of 0
  // ends too); NaN counts as converged, an exactly repeated tensor always is.
  auto converged = [tol](const double* x, const double* y) {
    double big = 0.0;
    for (int i = 0; i < 36; ++i)
      if (std::fabs(x[i]) > big) big = std::fabs(x[i]);
    const double rounding = 8.0 * std::numeric_limits<double>::epsilon() * big;
    const double level = rounding > tol ? rounding : tol;
    for (int i = 0; i < 36; ++i)
      if (std::fabs(x[i] - y[i]) > level) return false;
    return true;
  };
  auto same = [](const double* x, const double* y) { return std::memcmp(x, y, 36 * sizeof(double)) == 0; };
  bool met = false;
  for (int k = 1;; ++k) {
    GetEshelbyTensor(11, r, 0.0, h, ceff);
    GetStrainConcentrationTensor(h, p.Cf, ceff, p.v, a, &dilute);
    if (converged(a, aprev)) {
      met = true;
      break;
    }
    if (k >= limit) break;
    if (k > 2 && same(a, aprev2)) {
      // Two-cycle: the steps alternate between aprev and a from here on,
      // so the tensor at the limit is known now.
      if ((limit - k) % 2 == 1) copy(aprev, a);
      break;
    }
    if (k >= kMaxSelfConsistentSteps) break;
    GetAverageSCFromDualEquation(a, p.Cf, p.Cm, p.v, ceff);
    copy(aprev, aprev2);
    copy(a, aprev);
  }
  double c[36];
  GetAverageSCFromDualEquation(a, p.Cf, p.Cm, p.v, c);
  if (limit > 1 && !met)
    report(-1, kCscsNotConverged);
  else if (!positive_definite(c))
    report(-1, kCscsNotPositive);
  eng_of_stiffness(c, sc);
}

void Mura(const double* fiberprops, const double* matrixprops, double vf, double* ma, const double* vvoid,
          const double* vint, const double* interprops, const double* yzratio, const int* voidtype) {
  zero(ma, 9);
  Phases p;
  if (!reduce_phases(fiberprops, matrixprops, vf, vvoid, vint, interprops, voidtype, p)) return;
  double et[36], d[36], det[36], l[36], linv[36], t[36], dt[36], rgt[36], c[36];
  GetEshelbyTensor(1, yzratio ? *yzratio : 1.0, p.nu_m, et);
  lincomb(1.0, p.Cm, -1.0, p.Cf, d);  // Cm - Cf
  mul(d, et, det);
  lincomb(1.0, p.Cm, -(1.0 - p.v), det, l);
  inv(l, linv);
  // et - v (et - I) = (1 - v) et + v I
  scaled(1.0 - p.v, et, t);
  add_identity(t, p.v);
  mul(d, t, dt);
  lincomb(1.0, p.Cm, -1.0, dt, rgt);
  mul3(p.Cm, linv, rgt, c);
  eng_of_stiffness(c, ma);
}

void Voigt(const double* fiberprops, const double* matrixprops, double vf, double* vt, const double* vvoid,
           const double* vint, const double* interprops, const int* voidtype) {
  zero(vt, 9);
  Phases p;
  if (!reduce_phases(fiberprops, matrixprops, vf, vvoid, vint, interprops, voidtype, p)) return;
  double c[36];
  lincomb(1.0 - p.v, p.Cm, p.v, p.Cf, c);
  eng_of_stiffness(c, vt);
}

void Reuss(const double* fiberprops, const double* matrixprops, double vf, double* rs, const double* vvoid,
           const double* vint, const double* interprops, const int* voidtype) {
  zero(rs, 9);
  Phases p;
  if (!reduce_phases(fiberprops, matrixprops, vf, vvoid, vint, interprops, voidtype, p)) return;
  double s[36];
  lincomb(1.0 - p.v, p.sm, p.v, p.sf, s);
  GetEngConstsFromComplianceMatrix(s, rs);
}

void Huang(const double* fiberprops, const double* matrixprops, double vf, double* hg, const double* vvoid,
           const double* vint, const double* interprops, const double* strengthprops, const double* cp,
           const int* voidtype) {
  zero(hg, 12);
  Phases p;
  if (!reduce_phases(fiberprops, matrixprops, vf, vvoid, vint, interprops, voidtype, p)) return;
  const double b1 = cp ? clamp01(cp[0]) : 0.5, b2 = cp ? clamp01(cp[1]) : 0.5;
  double ef[9], em[9];
  GetEngConstsFromComplianceMatrix(p.sf, ef);
  GetEngConstsFromComplianceMatrix(p.sm, em);
  const double Em = em[0], Gm = em[5], E1f = ef[0], E2f = ef[1], G12f = ef[5];
  double b[36];
  zero(b);
  b[at(0, 0)] = Em / E1f;
  b[at(1, 1)] = b[at(2, 2)] = b[at(3, 3)] = b1 + (1.0 - b1) * Em / E2f;
  b[at(4, 4)] = b[at(5, 5)] = b2 + (1.0 - b2) * Gm / G12f;
  const AxialDifference d(p);
  b[at(0, 1)] = b[at(0, 2)] = d.none() ? 0.0 : d.dS12 * (b[at(0, 0)] - b[at(1, 1)]) / d.dS11;
  double s[36];
  bridged_compliance(p, b, s);
  GetEngConstsFromComplianceMatrix(s, hg);
  check_bridging_result(p, hg, kHuangOutside);
  if (strengthprops && any_nonzero(strengthprops, 4)) {
    const double fib[4] = {E1f, E2f, G12f, strengthprops[0]};
    const double mat[5] = {Em, Gm, strengthprops[1], strengthprops[2], strengthprops[3]};
    GetUDStrengthFromBridgingMatrix(b, fib, mat, p.v, hg + 9);
  }
}

void Cumulative(const double* fiberprops, const double* matrixprops, double vf, double* ch, const double* vvoid,
                const double* vint, const double* interprops, const double* strengthprops, const double* yzratio,
                const int* voidtype, const int* rvetype) {
  zero(ch, 12);
  Phases p;
  if (!reduce_phases(fiberprops, matrixprops, vf, vvoid, vint, interprops, voidtype, p)) return;
  const double v = p.v, m = p.m;
  double ef[9], em[9];
  GetEngConstsFromComplianceMatrix(p.sf, ef);
  GetEngConstsFromComplianceMatrix(p.sm, em);
  const double Em = em[0], num = em[8];
  const double E1f = ef[0], E2f = ef[1], G12f = ef[5], G23f = ef[3], nu12f = ef[8];
  const double f5[5] = {E1f, E2f, G12f, G23f, nu12f};
  const double m2[2] = {Em, num};

  // Bridging matrices implied by the dilute tensors of a circular and of
  // the actual fibre cross-section.
  double s1[36], s2[36], a1[36], a2[36], q[36], rr[36], bb1[36], bb2[36];
  GetEshelbyTensor(1, 1.0, num, s1);
  GetEshelbyTensor(1, yzratio ? *yzratio : 1.0, num, s2);
  GetStrainConcentrationTensor(s1, p.Cf, p.Cm, v, a1);
  GetStrainConcentrationTensor(s2, p.Cf, p.Cm, v, a2);
  mul3(p.Cf, a1, p.sm, q);
  mul3(p.Cf, a2, p.sm, rr);
  inv(q, bb1);
  inv(rr, bb2);

  double mt[9], lt[5];
  MoriTanaka(f5, m2, v, mt);
  LTH(f5, m2, v, rvetype ? *rvetype : 1, 1, lt, 2);
  const double E1MT = mt[0], E2MT = mt[1], G12MT = mt[5], nu12MT = mt[8];
  const double E1LT = lt[0], E2LT = lt[1], G12LT = lt[2], nu12LT = lt[4];

  const auto B1 = [&](int i, int j) { return bb1[at(i - 1, j - 1)]; };
  double bc[36];
  copy(bb1, bc);
  auto Bc = [&](int i, int j) -> double& { return bc[at(i - 1, j - 1)]; };
  Bc(1, 1) = B1(1, 1) - (1.0 - E1MT / E1LT) * B1(1, 1);
  const double r2 = 1.0 - E2MT / E2LT;
  Bc(2, 2) = Bc(3, 3) = B1(2, 2) - r2 * B1(2, 2);
  Bc(4, 4) = B1(4, 4) - r2 * B1(4, 4);
  Bc(5, 5) = Bc(6, 6) = B1(5, 5) - (1.0 - G12MT / G12LT) * B1(5, 5);
  auto foye = [&](double nu12, double E1) {
    const double t = nu12 * Em / E1;
    return num * ((1.0 + num) - t) / (t * num + 1.0 - num * num);
  };
  const double X = (m * foye(nu12MT, E1MT) + v * nu12f) / (m * foye(nu12LT, E1LT) + v * nu12f);
  Bc(2, 3) = Bc(3, 2) = B1(2, 3) - (1.0 - X) * B1(2, 3);
  const double w = m * Bc(2, 2) + v;
  const AxialDifference d(p);
  if (d.none()) {
    Bc(1, 2) = Bc(1, 3) = Bc(2, 1) = Bc(3, 1) = 0.0;
  } else {
    Bc(1, 2) = Bc(1, 3) =
        d.dS12 * (w * (Bc(1, 1) - Bc(2, 2)) - (m * Bc(1, 1) + v) * Bc(2, 3) + m * Bc(2, 3) * Bc(2, 3)) /
        (d.dS11 * (w - m * Bc(2, 3)));
    Bc(2, 1) = Bc(3, 1) = (E1MT / E2MT) * B1(1, 2) * B1(2, 1) / ((E1LT / E2LT) * Bc(1, 2));
  }

  if (strengthprops && any_nonzero(strengthprops, 4)) {
    const double fib[4] = {E1f, E2f, G12f, strengthprops[0]};
    const double mat[5] = {Em, 0.0, strengthprops[1], strengthprops[2], strengthprops[3]};
    GetUDStrengthFromBridgingMatrix(bc, fib, mat, v, ch + 9);
  }
  double bf[36], s[36];
  mul3(bb2, bc, q, bf);
  bridged_compliance(p, bf, s);
  GetEngConstsFromComplianceMatrix(s, ch);
  check_bridging_result(p, ch, kCumulativeOutside);
}

void GeneralizedMoriTanaka(const double* cinc, const double* eshinc, const double* vinc, const double* c0,
                           double* cmt, int ninc) {
  zero(cmt);
  const int n = ninc > 0 ? ninc : 0;
  double vm = 1.0;
  for (int r = 0; r < n; ++r) vm -= vinc[r];
  double c0inv[36], b[36], num[36], diff[36], t[36], ar[36], ca[36];
  identity(b);
  for (int i = 0; i < 36; ++i) b[i] *= vm;
  scaled(vm, c0, num);
  if (n > 0) inv(c0, c0inv);
  for (int r = 0; r < n; ++r) {
    const double* cr = cinc + static_cast<std::ptrdiff_t>(r) * 36;
    const double* er = eshinc + static_cast<std::ptrdiff_t>(r) * 36;
    lincomb(1.0, cr, -1.0, c0, diff);
    mul3(er, c0inv, diff, t);
    add_identity(t, 1.0);
    inv(t, ar);
    mul(cr, ar, ca);
    for (int i = 0; i < 36; ++i) {
      b[i] += vinc[r] * ar[i];
      num[i] += vinc[r] * ca[i];
    }
  }
  double binv[36];
  inv(b, binv);
  mul(num, binv, cmt);
}

}  // namespace taviro::micromechanic
