// Classical lamination theory.
#include "mechanics/laminate.hpp"

#include <cmath>

#include "core/array.hpp"
#include "core/errorhandling.hpp"
#include "math/arith.hpp"
#include "math/linalg.hpp"
#include "mechanics/lamina.hpp"

namespace taviro::laminate {

namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr int kUnsetInt = 2147483647;

// Walks the plies of a stack from the bottom, giving each ply's bottom and
// top z measured from the mid-plane.  The sums run in the same order as in
// GetPlyZCoord, so the values agree with it bit for bit.
class PlyWalk {
 public:
  PlyWalk(const double* plythickness, int nplies) : t_(plythickness, nplies > 0 ? nplies : 0) {
    double total = 0.0;
    for (index_t i = 1; i <= t_.extent(1); ++i) total += t_(i);
    z0_ = -total / 2.0;
    h_ = total;
  }
  double thickness() const { return h_; }
  // Moves to ply i (called for i = 1, 2, ... in order).
  void next(int i) {
    zb_ = z0_ + cum_;
    zm_ = zb_ + 0.5 * t_(i);
    cum_ += t_(i);
    zt_ = z0_ + cum_;
  }
  double bottom() const { return zb_; }
  double middle() const { return zm_; }
  double top() const { return zt_; }

 private:
  Vec<const double> t_;
  double z0_ = 0.0, h_ = 0.0, cum_ = 0.0, zb_ = 0.0, zm_ = 0.0, zt_ = 0.0;
};

// Sums over the plies of Qbar_i (z_t^p - z_b^p) / p for p = 1 (A), 2 (B),
// 3 (D), in one pass: each ply's off-axis stiffness is computed once and
// added into every requested matrix (a, b, d; null: not wanted).
void stack_matrices(const double* plyelastic, const double* plyorientation, const double* plythickness, int nplies,
                    double* a, double* b, double* d) {
  for (double* x : {a, b, d})
    if (x)
      for (int m = 0; m < 9; ++m) x[m] = 0.0;
  if (nplies < 1) return;
  auto PE = cmat(plyelastic, 9, nplies);
  auto theta = cvec(plyorientation, nplies);
  PlyWalk walk(plythickness, nplies);
  for (int i = 1; i <= nplies; ++i) {
    walk.next(i);
    const double zt = walk.top(), zb = walk.bottom();
    double q[9];
    lamina::GetNyeOffAxisSC(theta(i), &PE(1, i), q, 3, 1);
    if (a) {
      const double f = zt - zb;
      for (int m = 0; m < 9; ++m) a[m] += q[m] * f;
    }
    if (b) {
      const double f = zt * zt - zb * zb;
      for (int m = 0; m < 9; ++m) b[m] += q[m] * f;
    }
    if (d) {
      const double f = zt * zt * zt - zb * zb * zb;
      for (int m = 0; m < 9; ++m) d[m] += q[m] * f;
    }
  }
  if (b)
    for (int m = 0; m < 9; ++m) b[m] *= 0.5;
  if (d)
    for (int m = 0; m < 9; ++m) d[m] /= 3.0;
}

}  // namespace

double GetPlyZCoord(const double* plythickness, int iply, int zpos, int nplies, const double* refoffset) {
  // The sums run over plies 1 .. iply (top), 1 .. iply - 1 plus ply iply
  // (middle) or 1 .. iply - 1 (bottom; empty for iply < 2).  Only a ply
  // number whose sums would read past the stack is refused.
  const int n = nplies > 0 ? nplies : 0;
  const long long ip = iply;  // 64 bits: ip - 1 for any iply
  const bool inside = zpos == 2 ? ip <= n : zpos == 1 ? (ip >= 1 && ip <= n) : ip - 1 <= n;
  if (!inside) {
    report(-2, "Ply number out of range in GetPlyZCoord");
    return 0.0;
  }
  auto t = cvec(plythickness, n);
  double total = 0.0;
  for (int i = 1; i <= n; ++i) total += t(i);
  double z0 = -total / 2.0;
  if (refoffset) z0 -= *refoffset;
  double below = 0.0;  // plies 1 .. iply - 1
  for (int i = 1; i < iply; ++i) below += t(i);
  if (zpos == 2) return z0 + (below + (iply >= 1 ? t(iply) : 0.0));
  if (zpos == 1) return z0 + below + 0.5 * t(iply);
  return z0 + below;
}

void GetSectionZCoord(const int* sectionlist, const double* plythickness, double* plyzcoord, int nplies, int nsec,
                      const int* defint) {
  if (nplies < 0 || nsec < 1) return;
  const int unset = defint ? *defint : kUnsetInt;
  auto list = cmat(sectionlist, nplies, nsec);
  auto thick = cmat(plythickness, nplies, nsec);
  auto Z = mat(plyzcoord, 2 * nplies + 1, nsec);
  for (index_t m = 1; m <= Z.size(); ++m) Z.flat(m) = 0.0;
  for (int k = 1; k <= nsec; ++k) {
    int m = 0;
    while (m < nplies && list(m + 1, k) != unset) ++m;
    if (m == 0) continue;
    // One walk over the first m plies: the bottom and middle of every ply
    // and the top of the last, with the sums of GetPlyZCoord (same order of
    // additions), in time linear in m.
    PlyWalk walk(&thick(1, k), m);
    for (int i = 1; i <= m; ++i) {
      walk.next(i);
      Z(2 * i - 1, k) = walk.bottom();
      Z(2 * i, k) = walk.middle();
    }
    Z(2 * m + 1, k) = walk.top();
  }
}

void GetAMatrix(const double* plyelastic, const double* plyorientation, const double* plythickness, double* a,
                int nplies) {
  stack_matrices(plyelastic, plyorientation, plythickness, nplies, a, nullptr, nullptr);
}

void GetBMatrix(const double* plyelastic, const double* plyorientation, const double* plythickness, double* b,
                int nplies) {
  stack_matrices(plyelastic, plyorientation, plythickness, nplies, nullptr, b, nullptr);
}

void GetDMatrix(const double* plyelastic, const double* plyorientation, const double* plythickness, double* d,
                int nplies) {
  stack_matrices(plyelastic, plyorientation, plythickness, nplies, nullptr, nullptr, d);
}

void GetABDMatrices(const double* plyelastic, const double* plyorientation, const double* plythickness, double* a,
                    double* b, double* d, int nplies) {
  stack_matrices(plyelastic, plyorientation, plythickness, nplies, a, b, d);
}

double GetEffectivePlateStiffness(const double* plyelastic, const double* plyorientation, const double* plythickness,
                                  int nplies) {
  double d[9];
  GetDMatrix(plyelastic, plyorientation, plythickness, d, nplies);
  auto D = cmat(d, 3, 3);
  const double d11 = D(1, 1), d22 = D(2, 2), d12 = D(1, 2), d66 = D(3, 3);
  return std::sqrt(0.5 * d11 * d22 * (1.0 + (d12 + 2.0 * d66) / std::sqrt(d11 * d22)));
}

void GetABDMatrix(const double* a, const double* b, const double* d, double* abd) {
  auto A = cmat(a, 3, 3), B = cmat(b, 3, 3), D = cmat(d, 3, 3);
  auto X = mat(abd, 6, 6);
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 3; ++i) {
      X(i, j) = A(i, j);
      X(i, j + 3) = B(i, j);
      X(i + 3, j) = B(i, j);
      X(i + 3, j + 3) = D(i, j);
    }
}

void GetReducedBendingStiffness(const double* a, const double* b, const double* d, double* dred) {
  double ainv[9], w[9], bab[9];
  math::MatrixInverse(a, ainv, 3);
  math::MatrixProduct(b, ainv, w, 3, 3, 3);
  math::MatrixProduct(w, b, bab, 3, 3, 3);
  for (int m = 0; m < 9; ++m) dred[m] = d[m] - bab[m];
}

void GetEngConstsFromABDMatrix(const double* abd, double h, double* eng, const bool* tcflag) {
  auto E = vec(eng, 8);
  for (int i = 1; i <= 8; ++i) E(i) = 0.0;
  const double h3 = h * h * h;
  if (tcflag && *tcflag) {
    auto X = cmat(abd, 6, 6);
    E(1) = X(1, 1) / h;
    E(2) = X(2, 2) / h;
    E(3) = X(3, 3) / h;
    E(5) = 12.0 * X(4, 4) / h3;
    E(6) = 12.0 * X(5, 5) / h3;
    E(7) = 12.0 * X(6, 6) / h3;
    return;
  }
  double w[36];
  math::MatrixInverse(abd, w, 6);
  auto S = cmat(w, 6, 6);
  E(1) = 1.0 / (h * S(1, 1));
  E(2) = 1.0 / (h * S(2, 2));
  E(3) = 1.0 / (h * S(3, 3));
  E(4) = -S(1, 2) / S(1, 1);
  E(5) = 12.0 / (h3 * S(4, 4));
  E(6) = 12.0 / (h3 * S(5, 5));
  E(7) = 12.0 / (h3 * S(6, 6));
  E(8) = -S(4, 5) / S(4, 4);
}

void GetSubLaminateStack(const double* plythickness, int intface, int* sublamstack, int nplies) {
  auto S = vec(sublamstack, 2);
  S(1) = S(2) = 0;
  // The two sums run over plies 1 .. intface and intface + 1 .. nplies; an
  // interface number that would read past the stack is refused.
  const int n = nplies > 0 ? nplies : 0;
  if (intface < 0 || intface > n) {
    report(-2, "Interface number out of range in GetSubLaminateStack");
    return;
  }
  auto t = cvec(plythickness, n);
  double low = 0.0, up = 0.0;
  for (int i = 1; i <= intface; ++i) low += t(i);
  for (int i = intface + 1; i <= n; ++i) up += t(i);
  if (up <= low) {
    S(1) = intface + 1;
    S(2) = nplies;
  } else {
    S(1) = 1;
    S(2) = intface;
  }
}

void GetSubLaminateXMatrix(std::string_view slflag, const double* plyelastic, const double* plyorientation,
                           const double* plythickness, const int* sublamstack, double* xsub, int nplies) {
  auto X = mat(xsub, 3, 3);
  for (index_t m = 1; m <= 9; ++m) X.flat(m) = 0.0;
  const char sel = slflag.empty() ? ' ' : slflag.front();
  if (sel != 'A' && sel != 'B' && sel != 'D') return;
  auto run = cvec(sublamstack, 2);
  const int first = run(1), last = run(2);
  const long long count = static_cast<long long>(last) - first + 1;  // 64 bits: any pair of entries
  if (count <= 0) return;  // an empty run has no stiffness
  if (first < 1 || last > nplies) {
    report(-2, "Sublaminate plies out of range in GetSubLaminateXMatrix");
    return;
  }
  auto PE = cmat(plyelastic, 9, nplies);
  auto theta = cvec(plyorientation, nplies);
  auto t = cvec(plythickness, nplies);
  stack_matrices(&PE(1, first), &theta(first), &t(first), static_cast<int>(count), sel == 'A' ? xsub : nullptr,
                 sel == 'B' ? xsub : nullptr, sel == 'D' ? xsub : nullptr);
}

void GetVMatrix(const double* plyorientation, const double* plythickness, double* v, int nplies) {
  auto V = mat(v, 4, 3);
  for (index_t m = 1; m <= 12; ++m) V.flat(m) = 0.0;
  if (nplies < 1) return;
  auto theta = cvec(plyorientation, nplies);
  PlyWalk walk(plythickness, nplies);
  for (int i = 1; i <= nplies; ++i) {
    walk.next(i);
    const double zt = walk.top(), zb = walk.bottom();
    const double dz[3] = {zt - zb, zt * zt - zb * zb, zt * zt * zt - zb * zb * zb};
    const double th = theta(i);  // radians
    const double trig[4] = {std::cos(2.0 * th), std::cos(4.0 * th), std::sin(2.0 * th), std::sin(4.0 * th)};
    for (int c = 1; c <= 3; ++c)
      for (int r = 1; r <= 4; ++r) V(r, c) += trig[r - 1] * dz[c - 1];
  }
  const double h = walk.thickness();
  const double factor[3] = {1.0 / h, 2.0 / (h * h), 4.0 / (h * h * h)};
  for (int c = 1; c <= 3; ++c)
    for (int r = 1; r <= 4; ++r) V(r, c) *= factor[c - 1];
}

void GetPlyStrain(const double* se, const double* plyzcoord, double* plystrain, int nzcrd) {
  if (nzcrd < 1) return;
  auto S = cvec(se, 6);
  auto z = cvec(plyzcoord, nzcrd);
  auto E = mat(plystrain, 3, nzcrd);
  for (int k = 1; k <= nzcrd; ++k)
    for (int i = 1; i <= 3; ++i) E(i, k) = S(i) + z(k) * S(i + 3);
}

void GetSectionStrain(const double* se, const double* plyorientation, const double* plythickness, double* plystrain,
                      int nplies, const double* reference) {
  if (nplies < 1) return;
  const double ref = reference ? *reference : 0.0;
  auto theta = cvec(plyorientation, nplies);
  auto t = cvec(plythickness, nplies);
  auto E = mat(plystrain, 3, 3 * nplies);
  PlyWalk walk(plythickness, nplies);
  for (int i = 1; i <= nplies; ++i) {
    walk.next(i);
    const double z[3] = {walk.bottom() - ref, walk.bottom() + 0.5 * t(i) - ref, walk.top() - ref};
    double tm[9];
    lamina::GetNyeTransformationMatrix(theta(i) * kDegToRad, tm, 3, 0, 1);
    auto T = cmat(tm, 3, 3);
    double eps[3 * 3];
    GetPlyStrain(se, z, eps, 3);
    auto X = cmat(eps, 3, 3);
    for (int p = 1; p <= 3; ++p)
      for (int r = 1; r <= 3; ++r) {
        double s = 0.0;
        for (int k = 1; k <= 3; ++k) s += T(r, k) * X(k, p);
        E(r, 3 * (i - 1) + p) = s;
      }
  }
}

void GetPlyBottomTopStress(const double* sestress, const int* plysectionpoint, double* sbt, int nzcrd, int nplies) {
  // Every ply needs at least one section point and the counts must add up to
  // the points given; otherwise the plies cannot be matched to the points.
  if (nplies > 0)
    for (index_t m = 0; m < 12 * static_cast<index_t>(nplies); ++m) sbt[m] = 0.0;
  long long total = 0;
  bool valid = nplies >= 0 && nzcrd >= 0;
  auto counts = cvec(plysectionpoint, nplies > 0 ? nplies : 0);
  for (int j = 1; valid && j <= nplies; ++j) {
    valid = counts(j) > 0;
    total += counts(j);
  }
  if (!valid || total != nzcrd) {
    report(-2, "Section point counts do not match in GetPlyBottomTopStress");
    return;
  }
  if (nplies == 0) return;
  auto S = cmat(sestress, 6, nzcrd);
  auto X = mat(sbt, 6, 2 * nplies);
  for (int r = 1; r <= 6; ++r) {
    X(r, 1) = S(r, 1);
    X(r, 2 * nplies) = S(r, nzcrd);
  }
  // The top of ply j is the first section point from 2 on that is a
  // multiple of the cumulative count of plies 1 .. j; the next point is the
  // bottom of ply j + 1.  With the counts positive and adding up to nzcrd, j
  // stays below nplies whenever a point matches (a match with j = nplies
  // would need a multiple of nzcrd below nzcrd).
  int j = 1;
  int cum = counts(1);
  for (int p = 2; p <= nzcrd - 1; ++p) {
    if (p % cum != 0) continue;
    for (int r = 1; r <= 6; ++r) {
      X(r, 2 * j) = S(r, p);
      X(r, 2 * j + 1) = S(r, p + 1);
    }
    ++j;
    cum += counts(j);
  }
}

}  // namespace taviro::laminate
