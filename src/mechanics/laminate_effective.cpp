// Voigt, Reuss and layered-medium averages of rotated layer stiffnesses.
#include "mechanics/laminate_effective.hpp"

#include "core/array.hpp"
#include "math/linalg.hpp"

namespace taviro::laminate {

namespace {

// In-plane (11, 22, 12) and out-of-plane (33, 23, 13) components in Voigt order.
constexpr int kP[3] = {1, 2, 6};
// kP and kN together hold each Voigt index 1..6 once. They are 1-based, used directly as View
// subscripts.
constexpr int kN[3] = {3, 4, 5};

// Each effective-stiffness routine clears its output first, so nvols < 1 returns a zero matrix.
void zero36(double* c) {
  for (int i = 0; i < 36; ++i) c[i] = 0.0;
}

// Layer k of the (6, 6, n) array.
inline View<const double, 2> layer(const double* cs, index_t k) { return cmat(cs + 36 * (k - 1), 6, 6); }

// The 23, 13 block of the layered medium from the layers' shear blocks and
// their determinants det(k) (computed by `det`).
template <typename Det>
void shear_block(const double* v, const double* cs, index_t n, View<double, 2> C, Det det) {
  // a44, a55 and a45 are the volume average of each layer's inverse shear block, with its diagonal
  // swapped and its off-diagonal negated.
  double a44 = 0.0, a55 = 0.0, a45 = 0.0;
  for (index_t k = 1; k <= n; ++k) {
    auto L = layer(cs, k);
    const double dk = det(L);
    a44 += v[k - 1] * L(4, 4) / dk;
    a55 += v[k - 1] * L(5, 5) / dk;
    a45 += v[k - 1] * L(4, 5) / dk;
  }
  // Inverting that 2 x 2 average gives C44 = a44/d, C55 = a55/d and C45 = a45/d. The shear block
  // is therefore the compliance average of the layers' shear blocks.
  const double d = a44 * a55 - a45 * a45;
  C(4, 4) = a44 / d;
  C(5, 5) = a55 / d;
  C(4, 5) = C(5, 4) = a45 / d;
}

// x = M^-1 for the 3 x 3 matrix M (column-major) by Gauss-Jordan elimination
// without pivoting, eliminating in the row order `seq` (1-based).
void invert3(const double* m, double* x, const int* seq) {
  // Augmented [M | I], stored row-major.
  double w[3][6];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      w[i][j] = m[i + 3 * j];
      w[i][j + 3] = i == j ? 1.0 : 0.0;
    }
  for (int s = 0; s < 3; ++s) {
    // With no row swaps, the pivot is taken on the diagonal of row seq[s].
    const int p = seq[s] - 1;
    const double piv = w[p][p];
    for (int j = 0; j < 6; ++j) w[p][j] /= piv;
    for (int i = 0; i < 3; ++i) {
      if (i == p) continue;
      const double f = w[i][p];
      // A zero factor leaves the row unchanged, so skipping it only saves work.
      if (f == 0.0) continue;
      for (int j = 0; j < 6; ++j) w[i][j] -= f * w[p][j];
    }
  }
  // The right half now holds M^-1, copied back column-major.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) x[i + 3 * j] = w[i][j + 3];
}

// Elimination order of the out-of-plane block (33, 23, 13): the 33 row
// first, then 13, then 23.
constexpr int kSeq[3] = {1, 3, 2};

}  // namespace

// Plain volume-weighted sum of the stiffnesses, not divided by the sum of volratios.
void GetVoigtEffectiveStiffness(const double* volratios, const double* rotatedstiffnessmatrices, double* cvoigt,
                                int nvols) {
  zero36(cvoigt);
  for (index_t k = 1; k <= nvols; ++k) {
    const double* L = rotatedstiffnessmatrices + 36 * (k - 1);
    for (int i = 0; i < 36; ++i) cvoigt[i] += volratios[k - 1] * L[i];
  }
}

// Inverse of the volume-weighted sum of the layer compliances.
void GetReussEffectiveStiffness(const double* volratios, const double* rotatedstiffnessmatrices, double* creuss,
                                int nvols) {
  zero36(creuss);
  if (nvols < 1) return;
  double s[36] = {}, w[36];
  for (index_t k = 1; k <= nvols; ++k) {
    math::MatrixInverse(rotatedstiffnessmatrices + 36 * (k - 1), w, 6);
    for (int i = 0; i < 36; ++i) s[i] += volratios[k - 1] * w[i];
  }
  math::MatrixInverse(s, creuss, 6);
}

void GetSunEffectiveStiffness(const double* volratios, const double* rotatedstiffnessmatrices, double* csun,
                              int nvols) {
  zero36(csun);
  if (nvols < 1) return;
  const index_t n = nvols;
  const double* v = volratios;
  const double* cs = rotatedstiffnessmatrices;
  auto C = mat(csun, 6, 6);
  double V[36];
  GetVoigtEffectiveStiffness(volratios, rotatedstiffnessmatrices, V, nvols);
  auto VV = cmat(V, 6, 6);
  auto L1 = layer(cs, 1);

  double inv33 = 0.0;
  // Harmonic average of C33. For example, v = 0.5, 0.5 with C33 = 10, 30 gives inv33 = 0.05 +
  // 0.0167 and C33 = 15.
  for (index_t k = 1; k <= n; ++k) inv33 += v[k - 1] / layer(cs, k)(3, 3);
  C(3, 3) = 1.0 / inv33;

  // Each column starts from the Voigt value and is corrected for layers 2..n against layer 1. With
  // one layer the corrections vanish, leaving L1(j,3).
  for (int j : kP) {
    double s = VV(j, 3);
    for (index_t k = 2; k <= n; ++k) {
      auto L = layer(cs, k);
      s += (L(3, 3) - C(3, 3)) * v[k - 1] * (L1(j, 3) - L(j, 3)) / L(3, 3);
    }
    C(j, 3) = C(3, j) = s;
  }
  // Only the upper triangle is computed, then mirrored. This loop reads C(a,3) from the loop
  // above, so that loop must run first.
  for (int ia = 0; ia < 3; ++ia)
    for (int ja = ia; ja < 3; ++ja) {
      const int a = kP[ia], j = kP[ja];
      double s = VV(a, j);
      for (index_t k = 2; k <= n; ++k) {
        auto L = layer(cs, k);
        s += (L(a, 3) - C(a, 3)) * v[k - 1] * (L1(j, 3) - L(j, 3)) / L(3, 3);
      }
      C(a, j) = C(j, a) = s;
    }
  // Sun fills only the in-plane, 33 and shear entries; the rest stay zero from zero36.
  shear_block(v, cs, n, C, [](View<const double, 2> L) { return L(4, 4) * L(5, 5) - L(4, 5) * L(4, 5); });
}

void GetChouEffectiveStiffness(const double* volratios, const double* rotatedstiffnessmatrices, double* chou,
                               int nvols) {
  zero36(chou);
  if (nvols < 1) return;
  const index_t n = nvols;
  const double* v = volratios;
  const double* cs = rotatedstiffnessmatrices;
  auto C = mat(chou, 6, 6);
  constexpr int kIdx[4] = {1, 2, 3, 6};
  // r3 is indexed directly by Voigt index (1, 2, 3, 6), hence seven slots.
  double inv33 = 0.0, r3[7] = {};  // r3(i) = <C_i3 / C_33>
  for (index_t k = 1; k <= n; ++k) {
    auto L = layer(cs, k);
    inv33 += v[k - 1] / L(3, 3);
    for (int i : kIdx) r3[i] += v[k - 1] * L(i, 3) / L(3, 3);
  }
  for (int i : kIdx)
    for (int j : kIdx) {
      double avg = 0.0, cross = 0.0;
      for (index_t k = 1; k <= n; ++k) {
        auto L = layer(cs, k);
        avg += v[k - 1] * L(i, j);
        cross += v[k - 1] * L(i, 3) * L(3, j) / L(3, 3);
      }
      // For i = j = 3, avg and cross cancel and r3[3] = sum of v. When volumes sum to 1, C33 is
      // the harmonic average.
      C(i, j) = avg - cross + r3[i] * r3[j] / inv33;
    }
  shear_block(v, cs, n, C, [](View<const double, 2> L) {
    // The 2 x 2 shear block in column-major order, for the LU determinant.
    const double s[4] = {L(4, 4), L(5, 4), L(4, 5), L(5, 5)};
    return math::LUFactDeterminant(s, 2);
  });
}

void GetHenryEffectiveStiffness(const double* volratios, const double* rotatedstiffnessmatrices, double* chenry,
                                int nvols) {
  zero36(chenry);
  if (nvols < 1) return;
  const index_t n = nvols;
  const double* v = volratios;
  const double* cs = rotatedstiffnessmatrices;
  auto C = mat(chenry, 6, 6);

  // Layer mixed matrices: eps_N = A_k sigma_N + B_k eps_P; averages A, B, the
  // in-plane sums Q = <C_PP + C_PN B_k> and G = <C_PN A_k>.
  double A[9] = {}, B[9] = {}, Q[9] = {}, G[9] = {};
  for (index_t k = 1; k <= n; ++k) {
    auto L = layer(cs, k);
    double nn[9], ak[9], bk[9];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) nn[i + 3 * j] = L(kN[i], kN[j]);
    // ak is the inverse of the layer's out-of-plane block.
    invert3(nn, ak, kSeq);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        double s = 0.0;
        // bk = -ak C_NP, so eps_N = ak sigma_N + bk eps_P.
        for (int m = 0; m < 3; ++m) s -= ak[i + 3 * m] * L(kN[m], kP[j]);
        bk[i + 3 * j] = s;
      }
    const double vk = v[k - 1];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        double q = L(kP[i], kP[j]), g = 0.0;
        for (int m = 0; m < 3; ++m) {
          q += L(kP[i], kN[m]) * bk[m + 3 * j];
          g += L(kP[i], kN[m]) * ak[m + 3 * j];
        }
        A[i + 3 * j] += vk * ak[i + 3 * j];
        B[i + 3 * j] += vk * bk[i + 3 * j];
        Q[i + 3 * j] += vk * q;
        G[i + 3 * j] += vk * g;
      }
  }

  // Out-of-plane rows: C_NN = A^-1, C_NP = -A^-1 B.
  double cnn[9], cnp[9];
  // The out-of-plane rows come first, because the in-plane rows below need cnp and cnn.
  invert3(A, cnn, kSeq);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double s = 0.0;
      for (int m = 0; m < 3; ++m) s -= cnn[i + 3 * m] * B[m + 3 * j];
      cnp[i + 3 * j] = s;
    }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      C(kN[i], kN[j]) = cnn[i + 3 * j];
      C(kN[i], kP[j]) = cnp[i + 3 * j];
    }
  // In-plane rows: C_PP = Q + G C_NP, C_PN = G C_NN.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double pp = Q[i + 3 * j], pn = 0.0;
      for (int m = 0; m < 3; ++m) {
        pp += G[i + 3 * m] * cnp[m + 3 * j];
        pn += G[i + 3 * m] * cnn[m + 3 * j];
      }
      C(kP[i], kP[j]) = pp;
      C(kP[i], kN[j]) = pn;
    }
}

}  // namespace taviro::laminate
