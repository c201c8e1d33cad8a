#include "failure/degradation.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/array.hpp"
#include "core/errorhandling.hpp"
#include "failure/evocollection.hpp"
#include "failure/fracture.hpp"
#include "math/rotation.hpp"
#include "mechanics/elasticity.hpp"
#include "mechanics/lamina.hpp"
#include "mechanics/lamina_stress.hpp"

namespace taviro::degradation {

namespace {

// ---------------------------------------------------------------------------
// Constants of the schemes.

constexpr double kZero = 1e-20;       // a discounted stiffness entry
constexpr double kCoreFail = 0.015;   // retained through-thickness modulus after core crushing
constexpr double kFaDefault[4] = {0.3, 0.3, 0.5, 0.5};  // f_ff, a_ff, a_mm, a_dd
constexpr double kUnitX[3] = {1.0, 0.0, 0.0};

// Stiffness factors (0-based positions in the nine-factor vector).
enum Factor { DE11, DE12, DE22, DG12, DG13, DG23, DE13, DE23, DE33, kAll };
// Damage-state flags (bits by 0-based entry of dds).
enum Flag : unsigned {
  FIBER = 1u << 0, FIBER2 = 1u << 1, MATRIX = 1u << 2, MATRIX2 = 1u << 3, DELAML = 1u << 4,
  DELAMU = 1u << 5, CORE = 1u << 6, BUCKLED = 1u << 7, TOTAL = 1u << 8, TOTAL2 = 1u << 9,
  ANY = (1u << 10) - 1u
};

// A value of a rule: a fixed number, or an entry of the scheme parameters fa.
struct Value {
  int fa;      // 0 = fixed, 1..4 = fa(k)
  double v;
};
constexpr Value fixed(double v) { return {0, v}; }
constexpr Value param(int k) { return {k, 0.0}; }

enum Ply { BOTH, TAPE, WOVEN };

// One rule: applies to scheme `scheme` and the ply kind when every flag of
// `all` is set, at least one of `any` (when non-empty), and none of `none`;
// then factors `set` (up to six, kAll for all nine) take `value`.
struct Rule {
  int scheme;
  Ply ply;
  unsigned all, any, none;
  Factor set[6];
  int nset;
  Value value;
};

#define TV_F(...) {__VA_ARGS__}
constexpr Rule kRules[] = {
    // Scheme 0: any flag discounts everything.
    {0, BOTH, 0, ANY, 0, TV_F(kAll), 1, fixed(kZero)},
    // Scheme 1: fibre factor f_ff.
    {1, BOTH, FIBER, 0, 0, TV_F(DE11), 1, param(1)},
    {1, WOVEN, FIBER2, 0, 0, TV_F(DE22), 1, param(1)},
    {1, BOTH, CORE, 0, 0, TV_F(kAll), 1, fixed(kZero)},
    // Scheme 2: fibre, delamination and (with delamination) matrix factors.
    {2, BOTH, FIBER, 0, 0, TV_F(DE11), 1, param(2)},
    {2, WOVEN, FIBER2, 0, 0, TV_F(DE22), 1, param(2)},
    {2, BOTH, DELAMU, 0, 0, TV_F(DG13, DG23), 2, param(4)},
    {2, TAPE, DELAMU | MATRIX, 0, 0, TV_F(DE12, DE22, DG12, DE23), 4, param(3)},
    {2, WOVEN, DELAMU, MATRIX | MATRIX2, 0, TV_F(DE12, DG12, DE13, DE23), 4, param(3)},
    {2, BOTH, CORE, 0, 0, TV_F(kAll), 1, fixed(kZero)},
    // Scheme 3: core crushing keeps a little through-thickness stiffness.
    {3, BOTH, CORE, 0, 0, TV_F(kAll), 1, fixed(kZero)},
    {3, BOTH, CORE, 0, 0, TV_F(DE33), 1, fixed(kCoreFail)},
    // Scheme 4: halved fibre and tenth matrix stiffness; core has no effect.
    {4, TAPE, FIBER, 0, 0, TV_F(DE11), 1, fixed(0.5)},
    {4, TAPE, FIBER, 0, 0, TV_F(DE12, DE22, DG12), 3, fixed(0.1)},
    {4, TAPE, MATRIX, 0, 0, TV_F(DE12, DE22, DG12), 3, fixed(0.1)},
    {4, WOVEN, FIBER, 0, 0, TV_F(DE11), 1, fixed(0.5)},
    {4, WOVEN, FIBER, 0, 0, TV_F(DE12, DG12), 2, fixed(0.1)},
    {4, WOVEN, FIBER2, 0, 0, TV_F(DE22), 1, fixed(0.5)},
    {4, WOVEN, FIBER2, 0, 0, TV_F(DE12, DG12), 2, fixed(0.1)},
    {4, WOVEN, 0, MATRIX | MATRIX2, 0, TV_F(DE12, DG12), 2, fixed(0.1)},
    // Scheme 5: the image-correlation scheme of the ply user material.
    {5, TAPE, FIBER, 0, 0, TV_F(DE11, DE12), 2, fixed(0.5)},
    // A failed plane loses the shear moduli it carries: a fibre break
    // (normal 1) G12 and G13, a crack normal to 2 G12 and G23.
    {5, TAPE, FIBER, 0, 0, TV_F(DG12, DG13), 2, fixed(kZero)},
    {5, TAPE, FIBER, 0, 0, TV_F(DE13), 1, fixed(0.5)},
    {5, TAPE, MATRIX, 0, 0, TV_F(DE12, DE22, DG12, DG23, DE23), 5, fixed(kZero)},
    {5, WOVEN, FIBER, 0, 0, TV_F(DE11, DE12), 2, fixed(0.5)},
    {5, WOVEN, FIBER, 0, FIBER2, TV_F(DG12, DG13), 2, fixed(kZero)},
    {5, WOVEN, FIBER, 0, FIBER2, TV_F(DE13), 1, fixed(0.5)},
    {5, WOVEN, FIBER2, 0, 0, TV_F(DE12, DE22, DE23), 3, fixed(0.5)},
    {5, WOVEN, FIBER2, 0, 0, TV_F(DG12, DG23), 2, fixed(kZero)},
    {5, WOVEN, FIBER2 | FIBER, 0, 0, TV_F(DE13), 1, fixed(0.5)},
    {5, WOVEN, FIBER2 | FIBER, 0, 0, TV_F(DG13), 1, fixed(kZero)},
    {5, WOVEN, 0, MATRIX | MATRIX2, 0, TV_F(DE12, DG12, DG13, DG23, DE13, DE23), 6, fixed(kZero)},
    {5, BOTH, 0, DELAML | DELAMU, 0, TV_F(DG13, DG23), 2, fixed(kZero)},
    {5, BOTH, CORE, 0, 0, TV_F(kAll), 1, fixed(kZero)},
};
#undef TV_F

void set_all(double* d, double v) {
  for (int k = 0; k < 9; ++k) d[k] = v;
}

void min_into(double* d, const double* set) {
  for (int k = 0; k < 9; ++k) d[k] = std::min(d[k], set[k]);
}

// The combined scheme: factor sets applied by copy or entry-wise minimum.
void combined(unsigned flags, double rdisc, bool tape, double* d) {
  const double fibre = rdisc == 2.0 ? kZero : 0.5;
  double ff[9], ff2[9], del[9], core[9], total[9], total2[9];
  set_all(ff, kZero);
  set_all(ff2, kZero);
  set_all(del, 1.0);
  set_all(core, kZero);
  set_all(total, kZero);
  set_all(total2, kZero);
  ff[DE11] = fibre;
  ff2[DE22] = fibre;
  del[DG13] = del[DG23] = kZero;  // delamination discounts the transverse shear
  core[DE33] = kCoreFail;
  if (!tape) {
    ff[DE22] = 1.0;
    ff2[DE11] = 1.0;
    total[DE22] = 1.0;
    total2[DE11] = 1.0;
  }
  if (flags & FIBER)
    for (int k = 0; k < 9; ++k) d[k] = ff[k];
  if (!tape && (flags & FIBER2)) min_into(d, ff2);
  if (flags & DELAMU) min_into(d, del);
  if (flags & CORE) min_into(d, core);
  if (flags & TOTAL) min_into(d, total);
  if (flags & TOTAL2) min_into(d, total2);
}

// Mode coupling: row k weights the nine mode damages in property damage k.
constexpr double kThird = 1.0 / 3.0;
constexpr double kCoupling[9][9] = {
    {1, 0.5, 0, 0, 0, 0, 0, 0, 0},
    {0.5, 1, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 1, 1, 0, 0.5, 1, 0.5, 0.5},
    {0, 0, 0, kThird, 0, kThird, 0, kThird, 0},
    {0, 0, 0, 0, 1, 0, 0, 0, 0.5},
    {0, 0, 0, kThird, 0, kThird, 0, 0, 0},
    {1, 1, 1, 0.5, 0, 0.5, 1, 0.5, 0},
    {0, 0, 1, 1, 0, 1, 1, 1, 1},
    {1, 1, 0, 0.5, 0, 0.5, 0, 0.5, 1},
};

// Voigt pairs (1-based axes) of positions 1..6: 11, 22, 33, 23, 13, 12.
constexpr int kPair[6][2] = {{1, 1}, {2, 2}, {3, 3}, {2, 3}, {1, 3}, {1, 2}};

// Bond matrix of the fourth-order rotation: C' = M C M^T equals
// C'_ijkl = R_oi R_pj R_qk R_tl C_opqt for a minor-symmetric C.  A rotation
// about axis 1 only mixes Voigt positions within the blocks {11},
// {22, 33, 23} and {13, 12}, so M is block diagonal and only its blocks are
// built and used; (c, -s) gives the matrix of the opposite angle.

void bond(double c, double s, double* m) {
  // R = [[1, 0, 0], [0, c, -s], [0, s, c]]; entries M(I, P) =
  // R_oi R_pj + R_pi R_oj (R_oi R_oj when o = p) for I = (i, j), P = (o, p).
  auto M = [m](int I, int P) -> double& { return m[(P - 1) * 6 + (I - 1)]; };
  M(1, 1) = 1.0;
  M(2, 2) = c * c, M(2, 3) = s * s, M(2, 4) = 2.0 * c * s;
  M(3, 2) = s * s, M(3, 3) = c * c, M(3, 4) = -2.0 * c * s;
  M(4, 2) = -c * s, M(4, 3) = c * s, M(4, 4) = c * c - s * s;
  M(5, 5) = c, M(5, 6) = -s;
  M(6, 5) = s, M(6, 6) = c;
}

// out(A, B) = M(A, A) c(A, B) M(B, B)^T for the blocks A and B.
template <int A0, int NA, int B0, int NB>
void block_congruence(const double* m, const double* c, double* out) {
  double w[NA * NB];  // c(A, B) M(B, B)^T
  for (int j = 0; j < NB; ++j)
    for (int i = 0; i < NA; ++i) {
      double s = 0.0;
      for (int k = 0; k < NB; ++k) s += c[(B0 + k) * 6 + A0 + i] * m[(B0 + k) * 6 + B0 + j];
      w[j * NA + i] = s;
    }
  for (int j = 0; j < NB; ++j)
    for (int i = 0; i < NA; ++i) {
      double s = 0.0;
      for (int k = 0; k < NA; ++k) s += m[(A0 + k) * 6 + A0 + i] * w[j * NA + k];
      out[(B0 + j) * 6 + A0 + i] = s;
    }
}

template <int A0, int NA>
void block_row(const double* m, const double* c, double* out) {
  block_congruence<A0, NA, 0, 1>(m, c, out);
  block_congruence<A0, NA, 1, 3>(m, c, out);
  block_congruence<A0, NA, 4, 2>(m, c, out);
}

// out = M c M^T (6 x 6, column-major) for the Bond matrix of a rotation
// about axis 1.
void congruence(const double* m, const double* c, double* out) {
  block_row<0, 1>(m, c, out);
  block_row<1, 3>(m, c, out);
  block_row<4, 2>(m, c, out);
}

// The crack-band length of the plane at phi: along axis 2 over |cos phi|,
// along axis 3 over |sin phi| once the first exceeds the element diagonal.
double band_length(const double* charelemlength, double phi) {
  const double l2 = charelemlength[1], l3 = charelemlength[2];
  double lm = l2 / std::fabs(std::cos(phi));
  if (lm > std::sqrt(l2 * l2 + l3 * l3)) lm = l3 / std::fabs(std::sin(phi));
  return lm;
}

double norm3(double a, double b, double c) { return std::sqrt(a * a + b * b + c * c); }

// The strain on face 2 of the frame turned by phi about axis 1, (e'22,
// g'12, g'23), from a strain in Nye order with engineering shears, by the
// strain rule: the shears halved to tensor components, turned, and the face
// shears doubled back to engineering ones.
void face_strain(double phi, const double* e, double* te) {
  const int face = 2;
  lamina::GetTVectorFromArbitraryRotation(phi, kUnitX, e[0], e[1], e[2], 0.5 * e[3], 0.5 * e[4], 0.5 * e[5], te,
                                          &face);
  te[1] *= 2.0;
  te[2] *= 2.0;
}

}  // namespace

void GetNyeDegradationMatrix(double* d, const double* degrf, int ntens, const int* psflag) {
  if (ntens > 0) {
    const std::int64_t n = static_cast<std::int64_t>(ntens) * ntens;
    for (std::int64_t m = 0; m < n; ++m) d[m] = 1.0;
  }
  if (ntens == 3) {
    auto D = mat(d, 3, 3);
    D(1, 1) = degrf[DE11];
    D(1, 2) = D(2, 1) = degrf[DE12];
    D(2, 2) = degrf[DE22];
    D(3, 3) = degrf[DG12];
    return;
  }
  if (ntens != 6 && ntens != 4) {
    report(-2, "Unsupported dimension in GetNyeDegradationMatrix");
    return;
  }
  auto D = mat(d, ntens, ntens);
  D(1, 1) = degrf[DE11];
  D(1, 2) = D(2, 1) = degrf[DE12];
  D(2, 2) = degrf[DE22];
  D(4, 4) = degrf[DG12];
  if (psflag && *psflag == 0) return;
  D(1, 3) = D(3, 1) = degrf[DE13];
  D(2, 3) = D(3, 2) = degrf[DE23];
  D(3, 3) = degrf[DE33];
  if (ntens == 6) {
    D(5, 5) = degrf[DG13];
    D(6, 6) = degrf[DG23];
  }
}

void FalcomDegradation(double* d, const double* dds, double rdisc, int degrid, bool plyistape, const double* fa) {
  set_all(d, 1.0);
  bool all_zero = true;
  unsigned flags = 0;
  for (int k = 0; k < 10; ++k) {
    all_zero = all_zero && dds[k] == 0.0;
    if (dds[k] == 1.0) flags |= 1u << k;
  }
  if (all_zero) return;
  const double* f = fa ? fa : kFaDefault;
  if (degrid >= 0 && degrid <= 5) {
    for (const Rule& r : kRules) {
      if (r.scheme != degrid) continue;
      if ((r.ply == TAPE && !plyistape) || (r.ply == WOVEN && plyistape)) continue;
      if ((flags & r.all) != r.all || (r.any && !(flags & r.any)) || (flags & r.none)) continue;
      const double v = r.value.fa ? f[r.value.fa - 1] : r.value.v;
      for (int k = 0; k < r.nset; ++k) {
        if (r.set[k] == kAll)
          set_all(d, v);
        else
          d[r.set[k]] = v;
      }
    }
  } else {
    combined(flags, rdisc, plyistape, d);
  }
  if (flags & BUCKLED) {
    if (rdisc < kZero) set_all(d, kZero);
    if (rdisc < 1.0)
      for (int k = 0; k < 9; ++k)
        if (d[k] != 0.0) d[k] *= rdisc;
  }
}

void DegradationFromModes(const double* d_modes, double* w_stat, bool accumulation, double* c_deg,
                          const double* moduli, const double* vnu, const double* effort) {
  for (int k = 0; k < 36; ++k) c_deg[k] = 0.0;
  const double* dm = d_modes;
  for (int k = 0; k < 9; ++k) {
    if (accumulation) {
      double s = 0.0;
      for (int j = 0; j < 9; ++j) s += kCoupling[k][j] * dm[j];
      w_stat[k] = s;
    } else {
      double best = std::nan("");
      for (int j = 0; j < 9; ++j) {
        const double p = dm[j] * kCoupling[k][j];
        if (!std::isnan(p) && (std::isnan(best) || p > best)) best = p;
      }
      w_stat[k] = best;
    }
  }
  if (!moduli || !vnu || !effort) return;
  const double crit[6] = {effort[0], effort[1], effort[2], effort[0], effort[1], effort[2]};
  double props[9], w[6];
  elasticity::GetComponentsTensionCompression(moduli, crit, props);
  props[6] = vnu[0];
  props[7] = vnu[1];
  props[8] = vnu[2];
  elasticity::GetComponentsTensionCompression(w_stat, crit, w);
  MatzenmillerDegradation(props, c_deg, w, w_stat[7], w_stat[8], w_stat[6]);
}

void MatzenmillerDegradation(const double* propvec, double* c_deg, const double* dnorm, double d23, double d13,
                             double d12) {
  const double e1 = propvec[0], e2 = propvec[1], e3 = propvec[2];
  const double g23 = propvec[3], g13 = propvec[4], g12 = propvec[5];
  const double nu23 = propvec[6], nu13 = propvec[7], nu12 = propvec[8];
  const double m1 = 1.0 - dnorm[0], m2 = 1.0 - dnorm[1], m3 = 1.0 - dnorm[2];
  const double nu21 = nu12 * e2 / e1, nu31 = nu13 * e3 / e1, nu32 = nu23 * e3 / e2;
  const double D = 1.0 - m1 * m2 * nu12 * nu21 - m2 * m3 * nu23 * nu32 - m1 * m3 * nu13 * nu31 -
                   2.0 * nu12 * nu23 * nu31 * m1 * m2 * m3;
  for (int k = 0; k < 36; ++k) c_deg[k] = 0.0;
  auto C = mat(c_deg, 6, 6);
  C(1, 1) = (1.0 - m2 * m3 * nu23 * nu32) * m1 * e1 / D;
  C(2, 2) = (1.0 - m1 * m3 * nu13 * nu31) * m2 * e2 / D;
  C(3, 3) = (1.0 - m1 * m2 * nu12 * nu21) * m3 * e3 / D;
  C(1, 2) = C(2, 1) = (nu21 + m3 * nu23 * nu31) * m1 * m2 * e1 / D;
  C(1, 3) = C(3, 1) = (nu31 + m2 * nu21 * nu32) * m1 * m3 * e1 / D;
  C(2, 3) = C(3, 2) = (nu32 + m1 * nu12 * nu31) * m2 * m3 * e2 / D;
  C(4, 4) = 2.0 * (1.0 - d23) * g23;
  C(5, 5) = 2.0 * (1.0 - d13) * g13;
  C(6, 6) = 2.0 * (1.0 - d12) * g12;
}

void TensorDegradation(const double* csix, double* cdeg, double angle_r, double d, int baseid, int nn) {
  if (baseid < 1 || baseid > 3) {
    for (int k = 0; k < 36; ++k) cdeg[k] = 0.0;
    report(-2, "Unsupported axis in TensorDegradation");
    return;
  }
  // Factor of a component with n indices equal to the crack normal:
  // ((1 - d)^n)^(1/max(n,1)), which is 1 - d for n >= 1 while d <= 1.
  double factor[5] = {1.0, 1.0 - d, 1.0 - d, 1.0 - d, 1.0 - d};
  if (!(1.0 - d >= 0.0))
    for (int n = 2; n <= 4; ++n) factor[n] = std::pow(std::pow(1.0 - d, n), 1.0 / n);
  double m[36] = {}, rotated[36];
  const double c = std::cos(angle_r), s = std::sin(angle_r);
  bond(c, s, m);
  congruence(m, csix, rotated);
  for (int J = 0; J < 6; ++J)
    for (int I = 0; I < 6; ++I) {
      if (nn == -1 && I < 3 && J < 3) continue;  // a closed crack still carries normal pressure
      const int n = (kPair[I][0] == baseid) + (kPair[I][1] == baseid) + (kPair[J][0] == baseid) +
                    (kPair[J][1] == baseid);
      rotated[J * 6 + I] *= factor[n];
    }
  bond(c, -s, m);
  congruence(m, rotated, cdeg);
}

void FalzonDegradationParameters(const double* stressela, const double* strain, double phirad, double* dsix,
                                 double& epsi, double& epsu, double& sigi, double& gmix, double& w_matrixmode,
                                 const double* gc, const double* charelemlength) {
  const double* s = stressela;
  const double* e = strain;
  double sr[6], te[3];
  lamina::GetRotatedStresses(phirad, kUnitX, s[0], s[1], s[2], s[3], s[4], s[5], sr);
  face_strain(phirad, e, te);
  const double traction[3] = {sr[1], sr[3], sr[5]};
  const double epseq = norm3(std::max(te[0], 0.0), te[1], te[2]);
  if (w_matrixmode == 0.0) {
    const double lm = band_length(charelemlength, phirad);
    epsi = epseq;
    sigi = norm3(traction[0], traction[1], traction[2]);
    gmix = fracture::GetEquivalentMixedModeERR(traction, gc, 4);
    epsu = std::fmax(2.0 * gmix / (std::fabs(sigi) * lm), 1.1 * epsi);
  }
  // The final strain of the onset call stands at any band length, and later
  // calls keep the one passed: the evolution gets no length, so it sets no
  // final strain of its own.
  double w = 0.0;
  const double no_new_final_strain = 0.0;
  evocollection::BiLinearEvolution(epseq, epsi, sigi, 0.0, no_new_final_strain, w, epsu);
  w_matrixmode = std::min(std::fmax(std::fmax(w, w_matrixmode), 0.0), 1.0);
  const double wm = w_matrixmode;
  double back[6];
  lamina::GetRotatedStresses(-phirad, kUnitX, sr[0], sr[1] - std::max(sr[1], 0.0) * wm, sr[2], sr[3] * (1.0 - wm),
                             sr[4], sr[5] * (1.0 - wm), back);
  dsix[1] = back[1] / s[1];
  dsix[2] = back[2] / s[2];
  dsix[3] = dsix[1];
  dsix[4] = dsix[2];
  dsix[5] = dsix[1] + dsix[2] - dsix[1] * dsix[2];
}

double BogenfeldDegradation(double* sdv, const double* svoigt, const double* evoigt, const double* charelemlength,
                            const double* props, int mode, int nsdv, int nprops) {
  if (mode == 0) return 0.0;
  if (mode != 3) {
    report(-2, "Unknown mode in BogenfeldDegradation");
    return 0.0;
  }
  if (nsdv < 4 || nprops < 5) {
    report(-2, "Too few state variables or properties in BogenfeldDegradation");
    return 0.0;
  }
  double s[6], e[6], ts[3], te[3];
  lamina::FlipVoigtNyeNotation(svoigt, s, 1);
  lamina::FlipVoigtNyeNotation(evoigt, e, 1);
  const double phi = props[0];
  const double* gc = props + 1;
  const int face = 2;
  lamina::GetTVectorFromArbitraryRotation(phi, kUnitX, s[0], s[1], s[2], s[3], s[4], s[5], ts, &face);
  face_strain(phi, e, te);
  bool onset = true;
  for (int k = 0; k < nsdv && onset; ++k) onset = sdv[k] == -1.0;
  const double eps_now = norm3(std::max(te[0], 0.0), te[1], te[2]);
  const bool fresh_final = sdv[3] == -1.0;
  double eps1 = fresh_final ? 0.0 : sdv[3];
  double eps = eps_now;
  if (onset) {
    sdv[0] = eps_now;
    sdv[1] = norm3(ts[0], ts[1], ts[2]);
    sdv[2] = fracture::GetEquivalentMixedModeERR(ts, gc, 4);
    // The final strain from the crack-band length of whatever size, so that
    // the band dissipates the fracture energy in any unit of length.
    eps1 = evocollection::CrackBandFinalStrain(sdv[0], sdv[1], sdv[2], band_length(charelemlength, phi));
    eps = sdv[0];
  }
  double d = 0.0;
  const double no_new_final_strain = 0.0;
  evocollection::BiLinearEvolution(eps, sdv[0], sdv[1], sdv[2], no_new_final_strain, d, eps1);
  if (fresh_final) sdv[3] = eps1;
  return d;
}

}  // namespace taviro::degradation
