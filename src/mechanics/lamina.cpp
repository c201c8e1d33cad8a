// Ply mechanics: notations, on-axis and off-axis ply stiffness.
#include "mechanics/lamina.hpp"

#include <cmath>

#include "core/array.hpp"
#include "core/errorhandling.hpp"
#include "math/linalg.hpp"

namespace taviro::lamina {

namespace {

constexpr double kDegToRad = 0.017453292519943295;

// Voigt position of the pair (i,j) of a symmetric second-order tensor.
constexpr int kVoigtOfPair[3][3] = {{1, 6, 5}, {6, 2, 4}, {5, 4, 3}};
// Tensor pair of each Voigt position (smaller index first).
constexpr int kPairOfVoigt[6][2] = {{1, 1}, {2, 2}, {3, 3}, {2, 3}, {1, 3}, {1, 2}};

void zero(double* a, index_t n) {
  for (index_t i = 0; i < n; ++i) a[i] = 0.0;
}

// r = t^T x t for n x n matrices on the stack (n = 3 or 6).
template <int N>
inline void congruence(const double* x, const double* t, double* r) {
  auto X = cmat(x, N, N);
  auto T = cmat(t, N, N);
  auto R = mat(r, N, N);
  double w[N * N];
  auto W = mat(w, N, N);
  for (int j = 1; j <= N; ++j)
    for (int i = 1; i <= N; ++i) {
      double s = 0.0;
      for (int k = 1; k <= N; ++k) s += X(i, k) * T(k, j);
      W(i, j) = s;
    }
  for (int j = 1; j <= N; ++j)
    for (int i = 1; i <= N; ++i) {
      double s = 0.0;
      for (int k = 1; k <= N; ++k) s += T(k, i) * W(k, j);
      R(i, j) = s;
    }
}

// Mean of the leading n x n block of W and its transpose, in place.
void symmetrise(Mat<double> W, int n) {
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i < j; ++i) {
      const double m = (W(i, j) + W(j, i)) * 0.5;
      W(i, j) = W(j, i) = m;
    }
}

// The plane-stress stiffness of a full on-axis stiffness (Nye order): with
// p = (11, 22, 12) and q = (33, 13, 23), Q = C_pp - C_pq C_qq^-1 C_qp, the
// stiffness under s33 = s13 = s23 = 0; for a symmetric C the upper triangle
// is mirrored.  A singular C_qq is reported by the inverse.
void condense_plane_stress(Mat<double> W, bool symmetric, double* q) {
  static constexpr int p[3] = {1, 2, 4}, o[3] = {3, 5, 6};
  double cqq[9], cqqinv[9];
  auto Cqq = mat(cqq, 3, 3);
  for (int b = 0; b < 3; ++b)
    for (int a = 0; a < 3; ++a) Cqq(a + 1, b + 1) = W(o[a], o[b]);
  math::MatrixInverse(cqq, cqqinv, 3);
  auto Ci = cmat(cqqinv, 3, 3);
  auto Q = mat(q, 3, 3);
  for (int b = 0; b < 3; ++b) {
    // x = C_qq^-1 C_qp(:, b)
    double x[3];
    for (int a = 0; a < 3; ++a) {
      double s = 0.0;
      for (int m = 0; m < 3; ++m) s += Ci(a + 1, m + 1) * W(o[m], p[b]);
      x[a] = s;
    }
    for (int a = 0; a < 3; ++a) {
      double s = 0.0;
      for (int m = 0; m < 3; ++m) s += W(p[a], o[m]) * x[m];
      Q(a + 1, b + 1) = W(p[a], p[b]) - s;
    }
  }
  if (symmetric)
    for (int b = 2; b <= 3; ++b)
      for (int a = 1; a < b; ++a) Q(b, a) = Q(a, b);
}

// Plane-stress entries (11, 22, 12 and the in-plane shear at position k).
inline void fill_plane_stress(const double* p, double nu21, Mat<double> C, int k) {
  const double E1 = p[0], E2 = p[1], nu12 = p[3], G12 = p[6];
  const double f = 1.0 - nu12 * nu21;
  C(1, 1) = E1 / f;
  C(1, 2) = nu12 * E2 / f;
  C(2, 1) = C(1, 2);
  C(2, 2) = E2 / f;
  C(k, k) = G12;
}

// Three-dimensional orthotropic stiffness for ntens 4 or 6.
void fill_orthotropic(const double* p, double nu21, double nu31, double nu32, Mat<double> C, int ntens) {
  const double E1 = p[0], E2 = p[1], E3 = p[2];
  const double nu12 = p[3], nu13 = p[4], nu23 = p[5];
  const double D = (1.0 - nu12 * nu21 - nu23 * nu32 - nu13 * nu31 - 2.0 * nu12 * nu23 * nu31) / (E1 * E2 * E3);
  C(1, 1) = (1.0 - nu23 * nu32) / (E2 * E3 * D);
  C(2, 2) = (1.0 - nu13 * nu31) / (E1 * E3 * D);
  C(3, 3) = (1.0 - nu12 * nu21) / (E1 * E2 * D);
  C(1, 2) = (nu21 + nu23 * nu31) / (E2 * E3 * D);
  C(2, 1) = C(1, 2);
  C(1, 3) = (nu31 + nu21 * nu32) / (E2 * E3 * D);
  C(3, 1) = C(1, 3);
  C(2, 3) = (nu32 + nu12 * nu31) / (E1 * E3 * D);
  C(3, 2) = C(2, 3);
  C(4, 4) = p[6];
  if (ntens == 6) {
    C(5, 5) = p[7];
    C(6, 6) = p[8];
  }
}

// On-axis stiffness into a zeroed ntens x ntens matrix (ntens 3, 4 or 6);
// `plane` selects the plane-stress terms of the 4 x 4 and 6 x 6 forms.
inline void stiffness_into(const double* props, Mat<double> C, int ntens, bool plane) {
  const double nu21 = props[3] * props[1] / props[0];
  if (ntens == 3 || plane) {
    fill_plane_stress(props, nu21, C, ntens == 3 ? 3 : 4);
  } else {
    const double nu31 = props[4] * props[2] / props[0];
    const double nu32 = props[5] * props[2] / props[1];
    fill_orthotropic(props, nu21, nu31, nu32, C, ntens);
  }
}

// On-axis compliance into a zeroed ntens x ntens matrix.
inline void compliance_into(const double* props, Mat<double> S, int ntens, bool plane) {
  auto p = cvec(props, 9);
  S(1, 1) = 1.0 / p(1);
  S(2, 2) = 1.0 / p(2);
  S(1, 2) = S(2, 1) = -p(4) / p(1);
  const int k = ntens == 3 ? 3 : 4;
  S(k, k) = 1.0 / p(7);
  if (ntens == 3 || plane) return;
  S(3, 3) = 1.0 / p(3);
  S(1, 3) = S(3, 1) = -p(5) / p(1);
  S(2, 3) = S(3, 2) = -p(6) / p(2);
  if (ntens == 6) {
    S(5, 5) = 1.0 / p(8);
    S(6, 6) = 1.0 / p(9);
  }
}

// Nye transformation matrix into a zeroed tdim x tdim matrix (tdim 3 or 6);
// g = +1 turns by +rangle, -1 by -rangle.  The in-plane shear couplings are
// set for the stress form (tflag 0) and the engineering-strain form (tflag 1)
// only.
inline void transformation_into(double rangle, Mat<double> T, int tdim, double g, int tflag) {
  const double c = std::cos(rangle), s = std::sin(rangle);
  const double cc = c * c, ss = s * s, sc = s * c;
  const int k = tdim == 3 ? 3 : 4;
  T(1, 1) = cc;
  T(1, 2) = ss;
  T(2, 1) = ss;
  T(2, 2) = cc;
  T(k, k) = cc - ss;
  if (tflag == 0) {
    T(1, k) = 2.0 * g * sc;
    T(2, k) = -2.0 * g * sc;
    T(k, 1) = -g * sc;
    T(k, 2) = g * sc;
  } else if (tflag == 1) {
    T(1, k) = g * sc;
    T(2, k) = -g * sc;
    T(k, 1) = -2.0 * g * sc;
    T(k, 2) = 2.0 * g * sc;
  }
  if (tdim == 6) {
    T(3, 3) = 1.0;
    T(5, 5) = c;
    T(5, 6) = g * s;
    T(6, 5) = -g * s;
    T(6, 6) = c;
  }
}

// The off-axis reduced stiffness T^T Q T (strain-form T) in closed form:
// with c = cos, s = sin of the angle,
//   Qb11 = c^4 Q11 + 2 c^2 s^2 (Q12 + 2 Q66) + s^4 Q22
//   Qb22 = s^4 Q11 + 2 c^2 s^2 (Q12 + 2 Q66) + c^4 Q22
//   Qb12 = c^2 s^2 (Q11 + Q22 - 4 Q66) + (c^4 + s^4) Q12
//   Qb16 = c^3 s (Q11 - Q12 - 2 Q66) + c s^3 (Q12 - Q22 + 2 Q66)
//   Qb26 = c s^3 (Q11 - Q12 - 2 Q66) + c^3 s (Q12 - Q22 + 2 Q66)
//   Qb66 = c^2 s^2 (Q11 + Q22 - 2 Q12 - 2 Q66) + (c^4 + s^4) Q66
// (the product written out; the same values to rounding, and symmetric).
inline void reduced_off_axis_stiffness(double rangle, const double* p, double* q) {
  const double E1 = p[0], E2 = p[1], nu12 = p[3], G12 = p[6];
  const double f = 1.0 - nu12 * (nu12 * E2 / E1);
  const double q11 = E1 / f, q12 = nu12 * E2 / f, q22 = E2 / f, q66 = G12;
  const double c = std::cos(rangle), s = std::sin(rangle);
  const double cc = c * c, ss = s * s, cs = c * s;
  const double ccss = cc * ss, c4s4 = cc * cc + ss * ss;
  const double u = q11 - q12 - 2.0 * q66, v = q12 - q22 + 2.0 * q66;
  const double b11 = cc * cc * q11 + 2.0 * ccss * (q12 + 2.0 * q66) + ss * ss * q22;
  const double b22 = ss * ss * q11 + 2.0 * ccss * (q12 + 2.0 * q66) + cc * cc * q22;
  const double b12 = ccss * (q11 + q22 - 4.0 * q66) + c4s4 * q12;
  const double b16 = cs * (cc * u + ss * v);
  const double b26 = cs * (ss * u + cc * v);
  const double b66 = ccss * (q11 + q22 - 2.0 * q12 - 2.0 * q66) + c4s4 * q66;
  q[0] = b11, q[1] = b12, q[2] = b16;  // column-major 3 x 3
  q[3] = b12, q[4] = b22, q[5] = b26;
  q[6] = b16, q[7] = b26, q[8] = b66;
}

// T^T X T of the on-axis stiffness (scflag != 0) or compliance (scflag 0)
// with the transformation of the matching form, all in fixed-size storage so
// that the whole product stays in registers.
template <int N>
void off_axis(double rangle, const double* props, double* scoff, int scflag) {
  if constexpr (N == 3) {
    if (scflag == 1) {
      reduced_off_axis_stiffness(rangle, props, scoff);
      return;
    }
  }
  double on[N * N] = {}, t[N * N] = {};
  if (scflag != 0)
    stiffness_into(props, mat(on, N, N), N, false);
  else
    compliance_into(props, mat(on, N, N), N, false);
  transformation_into(rangle, mat(t, N, N), N, 1.0, scflag);
  congruence<N>(on, t, scoff);
}

// 6 x 6 row and column permutation: fn(I,J) = q(p(I), p(J)).
void permute6(const double* q, double* fn, const int (&p)[6]) {
  double w[36];
  auto Q = cmat(q, 6, 6);
  auto W = mat(w, 6, 6);
  for (int j = 1; j <= 6; ++j)
    for (int i = 1; i <= 6; ++i) W(i, j) = Q(p[i - 1], p[j - 1]);
  for (int k = 0; k < 36; ++k) fn[k] = w[k];
}

int shift_index(int k, int dir) {
  // Positions 4..6 shifted circularly; the modulo taken into 0..2.
  int m = (k - 4 + dir % 3) % 3;  // dir reduced first: no overflow
  if (m < 0) m += 3;
  return 4 + m;
}

}  // namespace

// ---------------------------------------------------------------------------
// Notations.

void NyeNotation(const double* q, double* nn) {
  auto Q = cmat(q, 3, 3);
  auto N = vec(nn, 6);
  N(1) = Q(1, 1);
  N(2) = Q(2, 2);
  N(3) = Q(3, 3);
  N(4) = Q(1, 2);
  N(5) = Q(1, 3);
  N(6) = Q(2, 3);
}

void VoigtNotation(const double* q, double* vn) {
  auto Q = cmat(q, 3, 3);
  auto V = vec(vn, 6);
  V(1) = Q(1, 1);
  V(2) = Q(2, 2);
  V(3) = Q(3, 3);
  V(4) = Q(2, 3);
  V(5) = Q(1, 3);
  V(6) = Q(1, 2);
}

void CyclicNotation(const double* q, double* cn) {
  auto Q = cmat(q, 3, 3);
  auto C = vec(cn, 6);
  C(1) = Q(1, 1);
  C(2) = Q(2, 2);
  C(3) = Q(3, 3);
  C(4) = Q(1, 2);
  C(5) = Q(2, 3);
  C(6) = Q(1, 3);
}

void CauchyNotation(const double* qv, double* cn) {
  auto V = cvec(qv, 6);
  auto C = mat(cn, 3, 3);
  for (int i = 1; i <= 3; ++i) C(i, i) = V(i);
  C(1, 2) = C(2, 1) = V(6);
  C(1, 3) = C(3, 1) = V(5);
  C(2, 3) = C(3, 2) = V(4);
}

void FlipVoigtNyeNotation(const double* q, double* fn, int sdim) {
  static constexpr int p[6] = {1, 2, 3, 6, 5, 4};
  if (sdim == 1) {
    double w[6];
    for (int k = 0; k < 6; ++k) w[k] = q[p[k] - 1];
    for (int k = 0; k < 6; ++k) fn[k] = w[k];
  } else if (sdim == 6) {
    permute6(q, fn, p);
  } else {
    report(-2, "Unsupported extents of Q in FlipVoigtNyeNotation");
  }
}

void FlipVoigtCyclicNotation(const double* q, double* fn, int sdim, int dir) {
  const int p[6] = {1, 2, 3, shift_index(4, dir), shift_index(5, dir), shift_index(6, dir)};
  if (sdim == 1) {
    double w[6];
    for (int k = 0; k < 6; ++k) w[k] = q[p[k] - 1];
    for (int k = 0; k < 6; ++k) fn[k] = w[k];
  } else if (sdim == 6) {
    permute6(q, fn, p);
  } else {
    report(-2, "Unsupported extents of Q inFlipVoigtCyclicNotation");
  }
}

void GetVoigtStiffnessFromTensor(const double* c_4th, double* csix) {
  View<const double, 4> T(c_4th, 3, 3, 3, 3);
  auto C = mat(csix, 6, 6);
  for (int J = 1; J <= 6; ++J)
    for (int I = 1; I <= 6; ++I)
      C(I, J) = T(kPairOfVoigt[I - 1][0], kPairOfVoigt[I - 1][1], kPairOfVoigt[J - 1][0], kPairOfVoigt[J - 1][1]);
}

void GetTensorFromVoigtStiffness(const double* csix, double* c_4th) {
  auto C = cmat(csix, 6, 6);
  View<double, 4> T(c_4th, 3, 3, 3, 3);
  for (int l = 1; l <= 3; ++l)
    for (int k = 1; k <= 3; ++k)
      for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) T(i, j, k, l) = C(kVoigtOfPair[i - 1][j - 1], kVoigtOfPair[k - 1][l - 1]);
}

void GetTensorComponents(const double* tvoigt, int nvoigt, double& t11, double& t22, double& t33, double& t12,
                         double& t13, double& t23, const double* shearfactor) {
  const double f = shearfactor ? *shearfactor : 1.0;
  t11 = t22 = t33 = t12 = t13 = t23 = 0.0;
  if (nvoigt == 3) {
    auto T = cvec(tvoigt, 3);
    t11 = T(1);
    t22 = T(2);
    t12 = T(3) * f;
  } else if (nvoigt == 4) {
    auto T = cvec(tvoigt, 4);
    t11 = T(1);
    t22 = T(2);
    t33 = T(3);
    t12 = T(4) * f;
  } else if (nvoigt >= 6) {
    auto T = cvec(tvoigt, 6);
    t11 = T(1);
    t22 = T(2);
    t33 = T(3);
    t23 = T(4) * f;
    t13 = T(5) * f;
    t12 = T(6) * f;
  } else {
    // Fewer than six values of an unknown form: reading six would run past
    // the vector.
    report(-2, "Unsupported number of components in GetTensorComponents");
  }
}

// ---------------------------------------------------------------------------
// Ply stiffness and compliance.

void GetTransverselyIsotropicProperties(const double* elastic, double* nyeprops, bool ratios_first) {
  auto e = cvec(elastic, 5);
  const double E1 = e(1), E2 = e(2);
  double nu12, nu23, G12, G23;
  if (ratios_first) {  // E1, E2, nu12, nu23, G12
    nu12 = e(3);
    nu23 = e(4);
    G12 = e(5);
    G23 = E2 / (2.0 * (1.0 + nu23));
  } else {  // E1, E2, G12, G23, nu12
    G12 = e(3);
    G23 = e(4);
    nu12 = e(5);
    if (G23 == 0.0) G23 = E2 / 2.0;
    nu23 = E2 / (2.0 * G23) - 1.0;
  }
  nyeprops[0] = E1;
  nyeprops[1] = nyeprops[2] = E2;
  nyeprops[3] = nyeprops[4] = nu12;
  nyeprops[5] = nu23;
  nyeprops[6] = nyeprops[7] = G12;
  nyeprops[8] = G23;
}

void GetNyeProperties(const double* elastic, double* nyeprops, int nelastic) {
  double p[9];
  if (nelastic == 2) {
    auto e = cvec(elastic, 2);
    const double E = e(1), nu = e(2), G = E / (2.0 * (1.0 + nu));
    p[0] = p[1] = p[2] = E;
    p[3] = p[4] = p[5] = nu;
    p[6] = p[7] = p[8] = G;
  } else if (nelastic == 5) {
    GetTransverselyIsotropicProperties(elastic, p, elastic[2] <= 1.0);
  } else if (nelastic == 9) {
    auto e = cvec(elastic, 9);
    // Shear moduli given before the Poisson ratios when the last three
    // values all look like ratios.
    const bool reorder = e(7) <= 1.0 && e(8) <= 1.0 && e(9) <= 1.0;
    static constexpr int order[9] = {1, 2, 3, 7, 8, 9, 4, 5, 6};
    for (int k = 0; k < 9; ++k) p[k] = reorder ? e(order[k]) : e(k + 1);
  } else {
    report(-2, "Unsupported input in GetNyeProperties");
    return;
  }
  for (int k = 0; k < 9; ++k) nyeprops[k] = p[k];
}

void GetNyeStiffnessMatrix(const double* props, double* c, int ntens, const int* psflag) {
  if (ntens > 0) zero(c, static_cast<index_t>(ntens) * ntens);
  if (ntens != 3 && ntens != 4 && ntens != 6) {
    report(-2, "Unsupported dimension in GetNyeStiffnessMatrix");
    return;
  }
  stiffness_into(props, mat(c, ntens, ntens), ntens, psflag && *psflag == 0);
}

void GetNyeComplianceMatrix(const double* props, double* s, int ntens, const int* psflag) {
  if (ntens > 0) zero(s, static_cast<index_t>(ntens) * ntens);
  if (ntens != 3 && ntens != 4 && ntens != 6) {
    report(-2, "Unsupported dimension in GetNyeComplianceMatrix");
    return;
  }
  compliance_into(props, mat(s, ntens, ntens), ntens, psflag && *psflag == 0);
}

void GetGeneralizedNyeOnAxisSC(const double* props, double* sc, int ntens, int scflag, int nprops, const int* psflag,
                               const bool* ldflag, const bool* unsymm) {
  static constexpr char kMessage[] =
      "Unsupported number of properties or dimensions in GetGeneralizedNyeOnAxisSC.";
  if (ntens > 0) zero(sc, static_cast<index_t>(ntens) * ntens);
  // Only the Nye forms 3, 4 and 6 have a defined layout; any other extent is
  // refused rather than filled partially.
  if (ntens != 3 && ntens != 4 && ntens != 6) {
    report(-2, kMessage);
    return;
  }
  auto SC = mat(sc, ntens, ntens);
  const bool plane = ntens == 3 || (psflag && *psflag == 0);
  const int k = ntens == 3 ? 3 : 4;

  if (nprops == 2 || nprops == 5 || nprops == 9 || nprops == 12) {
    double p[9] = {};
    GetNyeProperties(props, p, nprops == 12 ? 9 : nprops);
    double nu21 = p[3] * p[1] / p[0];
    double nu31 = p[4] * p[2] / p[0];
    double nu32 = p[5] * p[2] / p[1];
    if (nprops == 12) {
      auto e = cvec(props, 12);
      nu21 = e(10);
      nu31 = e(11);
      nu32 = e(12);
    }
    if (plane)
      fill_plane_stress(p, nu21, SC, k);
    else
      fill_orthotropic(p, nu21, nu31, nu32, SC, ntens);
  } else if (nprops == 21 || nprops == 36) {
    double w[36] = {};
    auto W = mat(w, 6, 6);
    if (nprops == 21) {
      // Upper triangle column by column, lower triangle mirrored.
      int n = 0;
      for (int j = 1; j <= 6; ++j)
        for (int i = 1; i <= j; ++i) W(i, j) = W(j, i) = props[n++];
    } else {
      for (int m = 0; m < 36; ++m) w[m] = props[m];
    }
    if (plane) {
      const bool symmetric = nprops == 21 || !(unsymm && *unsymm);
      if (nprops == 36 && symmetric) symmetrise(W, 6);
      double q[9];
      condense_plane_stress(W, symmetric, q);
      auto Q = cmat(q, 3, 3);
      const int to[3] = {1, 2, k};
      for (int b = 0; b < 3; ++b)
        for (int a = 0; a < 3; ++a) SC(to[a], to[b]) = Q(a + 1, b + 1);
    } else {
      for (int j = 1; j <= ntens; ++j)
        for (int i = 1; i <= ntens; ++i) SC(i, j) = W(i, j);
    }
  }

  if ((nprops == 12 || nprops == 36) && !(unsymm && *unsymm)) symmetrise(SC, ntens);

  bool nonzero = false;
  for (index_t m = 1; m <= SC.size(); ++m) nonzero = nonzero || SC.flat(m) != 0.0;
  if (!nonzero) {
    // The inverse of the zero matrix would be zero as well, with its own
    // report arriving second; the result stands as it is.
    report(-2, kMessage);
    return;
  }
  if (scflag == 0) {
    double w[36];
    for (index_t m = 0; m < SC.size(); ++m) w[m] = sc[m];
    math::MatrixInverse(w, sc, ntens);
  }
}

void GetInvariantsFromReducedStiffness(const double* props, double* u, int nprops) {
  auto U = vec(u, 5);
  for (int i = 1; i <= 5; ++i) U(i) = 0.0;
  double q[9];
  GetGeneralizedNyeOnAxisSC(props, q, 3, 1, nprops);
  auto Q = cmat(q, 3, 3);
  const double Q11 = Q(1, 1), Q22 = Q(2, 2), Q12 = Q(1, 2), Q66 = Q(3, 3);
  U(1) = (3.0 * Q11 + 3.0 * Q22 + 2.0 * Q12 + 4.0 * Q66) / 8.0;
  U(2) = (Q11 - Q22) / 2.0;
  U(3) = (Q11 + Q22 - 2.0 * Q12 - 4.0 * Q66) / 8.0;
  U(4) = (Q11 + Q22 + 6.0 * Q12 - 4.0 * Q66) / 8.0;
  U(5) = (Q11 + Q22 - 2.0 * Q12 + 4.0 * Q66) / 8.0;
}

void GetNyeTransformationMatrix(double rangle, double* t, int tdim, int ttype, int tflag) {
  if (tdim > 0) zero(t, static_cast<index_t>(tdim) * tdim);
  if (tdim != 3 && tdim != 6) {
    // No transformation of another size is defined; the result stays zero.
    report(-2, "False input for TType in GetNyeTransformationMatrix");
    return;
  }
  if (ttype != 0 && ttype != 1) report(-2, "False input for TType in GetNyeTransformationMatrix");
  if (tflag != 0 && tflag != 1) report(-2, "False input for TFlag in GetNyeTransformationMatrix");
  transformation_into(rangle, mat(t, tdim, tdim), tdim, ttype == 0 ? 1.0 : -1.0, tflag);
}

void GetNyeOffAxisSC(double dangle, const double* props, double* scoff, int ntens, int scflag) {
  if (ntens != 3 && ntens != 6) {
    if (ntens > 0) zero(scoff, static_cast<index_t>(ntens) * ntens);
    report(-2, "Unsupported dimension in GetNyeStiffnessMatrixOff");
    return;
  }
  // Strain form for a stiffness, stress form for a compliance.
  if (scflag != 0 && scflag != 1) report(-2, "False input for TFlag in GetNyeTransformationMatrix");
  const double rangle = dangle * kDegToRad;
  if (ntens == 3)
    off_axis<3>(rangle, props, scoff, scflag);
  else
    off_axis<6>(rangle, props, scoff, scflag);
}

void GetArbitraryBaseSC(const double* sc, const double* base, double* scbase, int scflag, int ntflag) {
  // Nye-ordered copy of the input.  Cyclic order (11, 22, 33, 12, 23, 13)
  // differs from Nye order by the exchange of positions 5 and 6, Voigt order
  // by the exchange of positions 4 and 6; both exchanges are their own
  // inverse, so the same permutation brings the result back.
  static constexpr int kIdentity[6] = {1, 2, 3, 4, 5, 6};
  static constexpr int kVoigtNye[6] = {1, 2, 3, 6, 5, 4};
  static constexpr int kCyclicNye[6] = {1, 2, 3, 4, 6, 5};
  const int(&perm)[6] = ntflag == 1 ? kVoigtNye : ntflag == 2 ? kCyclicNye : kIdentity;
  double x[36];
  permute6(sc, x, perm);

  auto B = cmat(base, 3, 3);
  auto a = [&](int i, int k) { return B(k, i); };
  static constexpr int pair[3][2] = {{1, 2}, {1, 3}, {2, 3}};  // Nye shear pairs 4, 5, 6
  double m[36];
  auto M = mat(m, 6, 6);
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 3; ++i) M(i, j) = a(i, j) * a(i, j);
  for (int J = 4; J <= 6; ++J)
    for (int i = 1; i <= 3; ++i) {
      const int k = pair[J - 4][0], l = pair[J - 4][1];
      M(i, J) = 2.0 * a(i, k) * a(i, l);
    }
  for (int j = 1; j <= 3; ++j)
    for (int I = 4; I <= 6; ++I) {
      const int k = pair[I - 4][0], l = pair[I - 4][1];
      M(I, j) = a(k, j) * a(l, j);
    }
  for (int J = 4; J <= 6; ++J)
    for (int I = 4; I <= 6; ++I) {
      const int k = pair[I - 4][0], l = pair[I - 4][1];
      const int mm = pair[J - 4][0], n = pair[J - 4][1];
      M(I, J) = a(k, mm) * a(l, n) + a(k, n) * a(l, mm);
    }

  // N X N^T, with N = M for a stiffness and N = (M^T)^-1 for a compliance.
  double nt[36];  // N transposed
  auto NT = mat(nt, 6, 6);
  if (scflag != 0) {
    for (int j = 1; j <= 6; ++j)
      for (int i = 1; i <= 6; ++i) NT(i, j) = M(j, i);
  } else {
    // (M^T)^-1 transposed is M^-1.
    math::MatrixInverse(m, nt, 6);
  }
  double r[36];
  congruence<6>(x, nt, r);
  permute6(r, scbase, perm);
}

void GetReducedNyeStiffnessMatrix(const double* c, double* qs, const int* plflag) {
  auto Q = mat(qs, 3, 3);
  for (index_t m = 1; m <= 9; ++m) Q.flat(m) = 0.0;
  double w[36];
  FlipVoigtNyeNotation(c, w, 6);
  auto W = cmat(w, 6, 6);
  const int flag = plflag ? *plflag : 1;
  int kept[3] = {1, 2, 6}, p = 3;
  if (flag == 2) {
    kept[0] = 2, kept[1] = 3, kept[2] = 4, p = 1;
  } else if (flag == 3) {
    kept[0] = 1, kept[1] = 3, kept[2] = 5, p = 2;
  }
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 3; ++i) {
      const int ki = kept[i - 1], kj = kept[j - 1];
      Q(i, j) = W(ki, kj) - W(ki, p) * W(kj, p) / W(p, p);
    }
}

}  // namespace taviro::lamina
