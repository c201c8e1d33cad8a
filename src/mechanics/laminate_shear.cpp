// Transverse shear stiffness and through-thickness stress recovery.
#include "mechanics/laminate_shear.hpp"

#include <cmath>
#include <limits>
#include <vector>

#include "core/array.hpp"
#include "core/errorhandling.hpp"
#include "math/linalg.hpp"
#include "math/polynomial.hpp"
#include "math/rotation.hpp"
#include "mechanics/lamina.hpp"
#include "mechanics/lamina_stress.hpp"
#include "mechanics/laminate.hpp"
#include "mechanics/laminate_plyangle.hpp"

namespace taviro::laminate {

namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr int kUnsetInt = 2147483647;

// Shear correction factors: a direction whose A D - B^2 is within this
// fraction of A D has no bending stiffness of its own; a ply whose shear
// stiffness determinant is not above this fraction of the section's largest
// is left out (about 1e-5 MPa^2 for carbon plies in MPa).
constexpr double kCouplingTolerance = 1e-12;
constexpr double kShearDetFraction = 1e-12;

// Three-point Gauss rule of the improved shear stiffness, as stored.
constexpr double kGauss3X[3] = {-0.774596669241483, 0.0, 0.774596669241483};
constexpr double kGauss3W[3] = {0.555555555555556, 0.888888888888889, 0.555555555555556};
// Four-point rule of the quadrature method, as stored.
constexpr double kGauss4X[4] = {-0.8611363116, -0.3399810436, 0.3399810436, 0.8611363116};
constexpr double kGauss4W[4] = {0.3478548451, 0.6521451549, 0.6521451549, 0.3478548451};

// Gauss-Legendre rules of 4, 6, 8 and 16 points (the positive halves; the
// rules are symmetric) for the curved second integrals, each with its reach:
// the longest piece, as a fraction of the piece's distance from the nearest
// pole of the integrand, on which the rule leaves the error at the rounding
// of the terms (measured against 40-digit quadrature, with a margin of at
// least ten).
constexpr double kLegendre4X[2] = {0.339981043584856264803, 0.861136311594052575224};
constexpr double kLegendre4W[2] = {0.652145154862546142627, 0.347854845137453857373};
constexpr double kLegendre6X[3] = {0.238619186083196908631, 0.661209386466264513661, 0.932469514203152027812};
constexpr double kLegendre6W[3] = {0.46791393457269104739, 0.36076157304813860757, 0.17132449237917034504};
constexpr double kLegendre8X[4] = {0.183434642495649804939, 0.525532409916328985818, 0.796666477413626739592,
                                0.960289856497536231684};
constexpr double kLegendre8W[4] = {0.362683783378361982965, 0.313706645877887287338, 0.222381034453374470544,
                                0.101228536290376259153};
constexpr double kLegendre16X[8] = {
    0.0950125098376374401853, 0.281603550779258913230, 0.458016777657227386342, 0.617876244402643748447,
    0.755404408355003033895,  0.865631202387831743880, 0.944575023073232576078, 0.989400934991649932596};
constexpr double kLegendre16W[8] = {
    0.189450610455068496285, 0.182603415044923588867, 0.169156519395002538189, 0.149595988816576732082,
    0.124628971255533872052, 0.0951585116824927848099, 0.0622535239386478928628, 0.0271524594117540948518};
struct GaussRule {
  int half;
  const double* x;
  const double* w;
  double reach;
};
constexpr GaussRule kCurvedRules[4] = {{2, kLegendre4X, kLegendre4W, 0.005},
                                       {3, kLegendre6X, kLegendre6W, 0.08},
                                       {4, kLegendre8X, kLegendre8W, 0.2},
                                       {8, kLegendre16X, kLegendre16W, 0.5}};

// ----------------------------------------------------------- 3 x 3 algebra

// c = a b (column-major 3 x 3; c may not alias a or b).
inline void mul3(const double* a, const double* b, double* c) {
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      double s = 0.0;
      for (int k = 0; k < 3; ++k) s += a[i + 3 * k] * b[k + 3 * j];
      c[i + 3 * j] = s;
    }
}

inline void transpose3(const double* a, double* t) {
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) t[i + 3 * j] = a[j + 3 * i];
}

// r = f^T s f for 2 x 2 matrices, added to acc with the factor w.
inline void add_ftsf(const double* f, const double* s, double w, double* acc) {
  double sf[4];
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 2; ++i) sf[i + 2 * j] = s[i] * f[2 * j] + s[i + 2] * f[1 + 2 * j];
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 2; ++i) acc[i + 2 * j] += w * (f[2 * i] * sf[2 * j] + f[1 + 2 * i] * sf[1 + 2 * j]);
}

// The membrane factor of the G forms.  Under a moment gradient M' (no
// membrane force) the curvature gradient is D*^-1 M' and the membrane strain
// gradient -A^-1 B D*^-1 M', so the stress resultant below a height z is
// -(P0(z) A^-1 B D*^-1 - P1(z) D*^-1) M': the factor is A^-1 B D*^-1, the
// transpose of btstar = D*^-1 B A^-1 (A and D* are symmetric).  With it the
// shape vanishes at both faces (P0 = A, P1 = B at the top) and integrates to
// the identity through the thickness.
inline void shear_shape_factor(const double* btstar, double* factor) { transpose3(btstar, factor); }

// ------------------------------------------------------------- ply walks

// Bottom and top z of every ply, as GetPlyZCoord gives them.
void ply_faces(const double* plythickness, int n, double* zb, double* zt) {
  auto t = cvec(plythickness, n);
  double total = 0.0;
  for (int i = 1; i <= n; ++i) total += t(i);
  const double z0 = -total / 2.0;
  double cum = 0.0;
  for (int i = 1; i <= n; ++i) {
    zb[i - 1] = z0 + cum;
    cum += t(i);
    zt[i - 1] = z0 + cum;
  }
}

// Do plies 1 .. n hold any non-zero elastic value?
bool has_elastic_values(const double* plyelastic, int n) {
  for (index_t k = 0; k < 9 * static_cast<index_t>(n); ++k)
    if (plyelastic[k] != 0.0) return true;
  return false;
}

// Number of ply slots before the first empty-slot marker of one section.
int section_plies(const int* list, int nplies, int unset) {
  int m = 0;
  while (m < nplies && list[m] != unset) ++m;
  return m;
}

// The laminate factors fa = A^-1 B fb and fb = (D - B A^-1 B)^-1.
void shape_factors(const double* plyelastic, const double* plyorientation, const double* plythickness, int n,
                   double* fa, double* fb) {
  double a[9], b[9], d[9], dred[9], ainv[9], ab[9];
  GetABDMatrices(plyelastic, plyorientation, plythickness, a, b, d, n);
  GetReducedBendingStiffness(a, b, d, dred);
  math::MatrixInverse(dred, fb, 3);
  math::MatrixInverse(a, ainv, 3);
  mul3(ainv, b, ab);
  mul3(ab, fb, fa);
}

// The integrand of the laminate integrals for one ply: Qbar (3 x 3), or with
// `thermal` the vector Qbar alpha_s in column 1 (the rest zero).
void ply_integrand(const double* props, double angle_d, bool thermal, double* m) {
  double q[9];
  lamina::GetNyeOffAxisSC(angle_d, props, q, 3, 1);
  if (!thermal) {
    for (int k = 0; k < 9; ++k) m[k] = q[k];
    return;
  }
  double t[9];
  lamina::GetNyeTransformationMatrix(angle_d * kDegToRad, t, 3, 1, 1);
  const double alpha[3] = {props[9], props[10], 0.0};
  double as[3];
  for (int i = 0; i < 3; ++i) as[i] = t[i] * alpha[0] + t[i + 3] * alpha[1] + t[i + 6] * alpha[2];
  for (int k = 0; k < 9; ++k) m[k] = 0.0;
  for (int i = 0; i < 3; ++i) m[i] = q[i] * as[0] + q[i + 3] * as[1] + q[i + 6] * as[2];
}

// The in-plane turn by phi (radians) about the normal, as (r11, r21, r12,
// r22) of the rotation matrix.
void in_plane_turn(double phi, double* r2) {
  static constexpr double ez[3] = {0.0, 0.0, 1.0};
  double r[9];
  math::GetRotationMatrix(r, ez, phi);
  r2[0] = r[0], r2[1] = r[1], r2[2] = r[3], r2[3] = r[4];
}

// A (yz, xz) shape known by its direct terms in axes turned by r2 (dy: yz
// from the yz force, dx: xz from the xz force), turned back into the
// section's axes: R2^T diag(dy, dx) R2.
void turn_back_direct(const double* r2, double dy, double dx, double* f) {
  const double r11 = r2[0], r21 = r2[1], r12 = r2[2], r22 = r2[3];
  f[0] = r11 * dy * r11 + r21 * dx * r21;
  f[1] = r12 * dy * r11 + r22 * dx * r21;
  f[2] = r11 * dy * r12 + r21 * dx * r22;
  f[3] = r12 * dy * r12 + r22 * dx * r22;
}

// ------------------------------------------------------------ shear shape

// Everything the small f matrix of a stack needs, formed once: the off-axis
// reduced stiffness and faces of every ply, the partial stiffness sums below
// every ply, and the decoupling axes.  Each evaluation then forms the partial
// stiffness at its height from the sums below its ply, term by term in the
// order the partial stiffness routines use, so a table of the stack and a
// single call agree exactly.
//
// The shape is decoupled in the axes of the stack's dominant family.  Where
// another family comes close in weight, it is the blend of the families'
// shapes by their shares (GetDecoupFamilyShares), each formed in its own
// decoupling axes and turned back: picking one family would tie the shape
// to the frame at a tie (the pick cannot turn with the stack and turn over
// with it at once) and make it jump next to one.
class ShearShape {
 public:
  ShearShape(const double* plyelastic, const double* plyorientation, const double* plythickness, int n)
      : n_(n > 0 ? n : 0), store_(static_cast<std::size_t>(29) * static_cast<std::size_t>(n > 0 ? n : 0)) {
    qbar_ = store_.data();
    ja_ = qbar_ + 9 * n_;
    jb_ = ja_ + 9 * n_;
    zb_ = jb_ + 9 * n_;
    zt_ = zb_ + n_;
    if (n_ < 1) return;
    auto PE = cmat(plyelastic, 9, n_);
    auto theta = cvec(plyorientation, n_);
    ply_faces(plythickness, n_, zb_, zt_);
    double sa[9] = {}, sb[9] = {};
    for (int i = 0; i < n_; ++i) {
      double* q = qbar_ + 9 * i;
      lamina::GetNyeOffAxisSC(theta(i + 1), &PE(1, i + 1), q, 3, 1);
      for (int k = 0; k < 9; ++k) {
        ja_[9 * i + k] = sa[k];
        jb_[9 * i + k] = sb[k];
      }
      const double dz = zt_[i] - zb_[i], dz2 = zt_[i] * zt_[i] - zb_[i] * zb_[i];
      for (int k = 0; k < 9; ++k) {
        sa[k] += q[k] * dz;
        sb[k] += q[k] * dz2;
      }
    }
    // The decoupling axes of every family that takes part, with its share.
    std::vector<double> angles(static_cast<std::size_t>(n_)), shares(static_cast<std::size_t>(n_));
    const int nfam = GetDecoupFamilyShares(plyelastic, plyorientation, plythickness, n_, angles.data(), shares.data());
    axes_.resize(static_cast<std::size_t>(nfam));
    for (int f = 0; f < nfam; ++f) {
      Axes& ax = axes_[static_cast<std::size_t>(f)];
      ax.share = shares[static_cast<std::size_t>(f)];
      const double phi = angles[static_cast<std::size_t>(f)] * kDegToRad;
      double t[9];
      lamina::GetNyeTransformationMatrix(phi, t, 3, 0, 1);
      transpose3(t, ax.tt);
      math::MatrixInverse(ax.tt, ax.tinvt, 3);
      in_plane_turn(phi, ax.r2);
    }
  }

  int plies() const { return n_; }
  double bottom(int i) const { return zb_[i - 1]; }
  double top(int i) const { return zt_[i - 1]; }

  // Partial stiffness of ply i (1-based) at height z.
  void partial_a(int i, double z, double* aprt) const {
    const double* q = qbar_ + 9 * (i - 1);
    const double dz = z - zb_[i - 1];
    for (int k = 0; k < 9; ++k) aprt[k] = ja_[9 * (i - 1) + k] + q[k] * dz;
  }
  void partial_b(int i, double z, double* bprt) const {
    const double* q = qbar_ + 9 * (i - 1);
    const double zb = zb_[i - 1];
    const double dz2 = z * z - zb * zb;
    for (int k = 0; k < 9; ++k) bprt[k] = 0.5 * (jb_[9 * (i - 1) + k] + q[k] * dz2);
  }

  // Small f matrix f(2,2) of ply i at height z for the factors fa, fb.
  void smallf(int i, double z, const double* fa, const double* fb, double* f) const {
    double ap[9], bp[9], x1[9], x2[9], x[9];
    partial_a(i, z, ap);
    partial_b(i, z, bp);
    mul3(ap, fa, x1);
    mul3(bp, fb, x2);
    for (int k = 0; k < 9; ++k) x[k] = x1[k] - x2[k];
    if (axes_.size() == 1) {
      decoupled(axes_[0], x, f);
      return;
    }
    // The families' shapes by their shares.
    for (int k = 0; k < 4; ++k) f[k] = 0.0;
    for (const Axes& ax : axes_) {
      double g[4];
      decoupled(ax, x, g);
      for (int k = 0; k < 4; ++k) f[k] += ax.share * g[k];
    }
  }

 private:
  // The transformation into the axes of a decoupling angle, the turn of the
  // (yz, xz) shape back from them and the family's share.
  struct Axes {
    double tt[9] = {}, tinvt[9] = {}, r2[4] = {}, share = 1.0;
  };

  // The shape in the section axes from x = aprt fa - bprt fb: t = T^-T x T^T
  // in the decoupling axes, of which only the direct terms are kept (y to
  // yz, x to xz), turned back: R2^T diag(t(2,2), t(1,1)) R2.
  static void decoupled(const Axes& ax, const double* x, double* f) {
    double w[9], t[9];
    mul3(ax.tinvt, x, w);
    mul3(w, ax.tt, t);
    turn_back_direct(ax.r2, t[4], t[0], f);
  }

  int n_;
  std::vector<double> store_;
  double* qbar_ = nullptr;
  double* ja_ = nullptr;
  double* jb_ = nullptr;
  double* zb_ = nullptr;
  double* zt_ = nullptr;
  std::vector<Axes> axes_;
};

// Inverse of a ply's off-axis shear stiffness.
void ply_shear_compliance(const double* props, double angle_d, double* s) {
  double h[4];
  lamina::GetOffAxisShearRigidMatrix(props[7], props[8], angle_d, h);
  math::MatrixInverse(h, s, 2);
}

bool ply_in_range(int iply, int nplies, const char* routine) {
  if (iply >= 1 && iply <= nplies) return true;
  report(-2, "Ply number out of range in", routine);
  return false;
}

void zero(double* a, index_t n) {
  for (index_t k = 0; k < n; ++k) a[k] = 0.0;
}

// Does every ply own `count` points of a list of nzcrd (all counts equal,
// not negative, nplies * count + 1 points at most)?
bool uniform_layout(const int* plysectionpoint, int nplies, int nzcrd, int& count) {
  count = 0;
  if (nplies < 1) return nplies == 0;
  count = plysectionpoint[0];
  if (count < 0) return false;
  for (int i = 1; i < nplies; ++i)
    if (plysectionpoint[i] != count) return false;
  return static_cast<long long>(nplies) * count + 1 <= static_cast<long long>(nzcrd);
}

// Curvature weighting of three integral tables (3, 3, npts) into p.
void weight_curvature(const double* p0, const double* p1, const double* p2, double ki, double kj, double* p,
                      index_t npts) {
  getpartialabwithcurvature(p0, p1, p2, ki, kj, p, 3, static_cast<int>(npts));
}

}  // namespace

// ---------------------------------------------------------------------------
// Transverse shear stiffness.

namespace {

// Partial stiffness sums of plies 1 .. iply at zcrd: power 1 (A) or 2 (B).
void partial_matrix(const double* plyelastic, const double* plyorientation, const double* plythickness, double zcrd,
                    int iply, int nplies, int power, double* x) {
  auto PE = cmat(plyelastic, 9, nplies);
  auto theta = cvec(plyorientation, nplies);
  auto t = cvec(plythickness, nplies);
  double total = 0.0;
  for (int i = 1; i <= nplies; ++i) total += t(i);
  const double z0 = -total / 2.0;
  double cum = 0.0, sum[9] = {};
  for (int i = 1; i <= iply; ++i) {
    const double zb = z0 + cum;
    cum += t(i);
    const double zt = i < iply ? z0 + cum : zcrd;
    const double f = power == 1 ? zt - zb : zt * zt - zb * zb;
    double q[9];
    lamina::GetNyeOffAxisSC(theta(i), &PE(1, i), q, 3, 1);
    for (int k = 0; k < 9; ++k) sum[k] = i < iply ? sum[k] + q[k] * f : sum[k];
    if (i == iply)
      for (int k = 0; k < 9; ++k) x[k] = power == 1 ? sum[k] + q[k] * f : 0.5 * (sum[k] + q[k] * f);
  }
}

}  // namespace

void GetPartialAMatrix(const double* plyelastic, const double* plyorientation, const double* plythickness,
                       double zcrd, int iply, double* aprt, int nplies) {
  zero(aprt, 9);
  if (!ply_in_range(iply, nplies, " GetPartialAMatrix")) return;
  partial_matrix(plyelastic, plyorientation, plythickness, zcrd, iply, nplies, 1, aprt);
}

void GetPartialBMatrix(const double* plyelastic, const double* plyorientation, const double* plythickness,
                       double zcrd, int iply, double* bprt, int nplies) {
  zero(bprt, 9);
  if (!ply_in_range(iply, nplies, " GetPartialBMatrix")) return;
  partial_matrix(plyelastic, plyorientation, plythickness, zcrd, iply, nplies, 2, bprt);
}

void GetSmallFMatrix(const double* plyelastic, const double* plyorientation, const double* plythickness, double zcrd,
                     const double* fa, const double* fb, int iply, double* smallf, int nplies) {
  zero(smallf, 4);
  if (!ply_in_range(iply, nplies, " GetSmallFMatrix")) return;
  ShearShape shape(plyelastic, plyorientation, plythickness, nplies);
  shape.smallf(iply, zcrd, fa, fb, smallf);
}

void GetShearCorrectFactors(const double* hlam, const double* plyelastic, const double* plyorientation,
                            const double* plythickness, double* sk, int nplies) {
  sk[0] = sk[1] = 1.0;
  const int n = nplies > 0 ? nplies : 0;
  double a[9], b[9], d[9];
  GetABDMatrices(plyelastic, plyorientation, plythickness, a, b, d, n);
  // Direction y: the 22 terms and S(1,1); direction x: the 11 terms and S(2,2).
  const int diag[2] = {4, 0};
  double c[2];
  for (int r = 0; r < 2; ++r) {
    const int k = diag[r];
    c[r] = a[k] * d[k] - b[k] * b[k];
  }
  // A direction without bending stiffness of its own (A D - B^2 zero to the
  // rounding of A D: no stiffness, or all of it at one height) has no shear
  // shape.  Both tests here are relative to the section, so a section gives
  // the same factors in any consistent units.
  for (int r = 0; r < 2; ++r) {
    const int k = diag[r];
    if (std::fabs(c[r]) <= kCouplingTolerance * std::fabs(a[k] * d[k])) return;
  }
  if (n < 1) return;
  auto PE = cmat(plyelastic, 9, n);
  auto theta = cvec(plyorientation, n);
  auto t = cvec(plythickness, n);
  // A ply contributes when the determinant of its shear stiffness exceeds
  // a fraction of the largest one of the section: plies without shear
  // stiffness (or with a negative determinant) drop out.
  double detmax = 0.0;
  for (int i = 1; i <= n; ++i) {
    double hs[4];
    lamina::GetOffAxisShearRigidMatrix(PE(8, i), PE(9, i), theta(i), hs);
    const double det = hs[0] * hs[3] - hs[2] * hs[2];
    if (det > detmax) detmax = det;
  }
  const double detmin = kShearDetFraction * detmax;
  double total = 0.0;
  for (int i = 1; i <= n; ++i) total += t(i);
  const double z0 = -total / 2.0;
  double e[2] = {0.0, 0.0}, g[2] = {0.0, 0.0}, qprev[2] = {0.0, 0.0};
  double cum = 0.0;
  for (int i = 1; i <= n; ++i) {
    const double zb = z0 + cum;
    cum += t(i);
    const double zt = z0 + cum;
    double q[9], hs[4];
    lamina::GetNyeOffAxisSC(theta(i), &PE(1, i), q, 3, 1);
    lamina::GetOffAxisShearRigidMatrix(PE(8, i), PE(9, i), theta(i), hs);
    const double det = hs[0] * hs[3] - hs[2] * hs[2];
    const double s[2] = {hs[3] / det, hs[0] / det};  // S(1,1), S(2,2)
    const double d1 = zt - zb, d2 = zt * zt / 2.0 - zb * zb / 2.0, d3 = zt * zt * zt / 3.0 - zb * zb * zb / 3.0;
    const double d4 = zt * zt * zt * zt / 4.0 - zb * zb * zb * zb / 4.0;
    const double d5 = zt * zt * zt * zt * zt / 5.0 - zb * zb * zb * zb * zb / 5.0;
    for (int r = 0; r < 2; ++r) {
      const int k = diag[r];
      const double A = a[k], B = b[k], Q = q[k];
      // The shape is continuous across the interface and zero at the bottom.
      g[r] += (qprev[r] - Q) * zb * (2.0 * B - A * zb);
      qprev[r] = Q;
      if (!(det > detmin)) continue;
      // Integral of (g + Q (2 B z - A z^2))^2 over the ply.
      const double G = g[r];
      const double integral = G * G * d1 + 4.0 * G * B * Q * d2 + (4.0 * B * B * Q * Q - 2.0 * G * A * Q) * d3 -
                              4.0 * A * B * Q * Q * d4 + A * A * Q * Q * d5;
      e[r] += s[r] / (4.0 * c[r] * c[r]) * integral;
    }
  }
  sk[0] = 1.0 / (hlam[0] * e[0]);
  sk[1] = 1.0 / (hlam[3] * e[1]);
}

void GetHMatrixShearCorrect(const double* plyelastic, const double* plyorientation, const double* plythickness,
                            double* hshear, int nplies) {
  zero(hshear, 4);
  const int n = nplies > 0 ? nplies : 0;
  auto PE = cmat(plyelastic, 9, n);
  auto theta = cvec(plyorientation, n);
  auto t = cvec(plythickness, n);
  double total = 0.0;
  for (int i = 1; i <= n; ++i) total += t(i);
  const double z0 = -total / 2.0;
  double hlam[4] = {}, cum = 0.0;
  for (int i = 1; i <= n; ++i) {
    const double zb = z0 + cum;
    cum += t(i);
    const double zt = z0 + cum;
    double hs[4];
    lamina::GetOffAxisShearRigidMatrix(PE(8, i), PE(9, i), theta(i), hs);
    for (int k = 0; k < 4; ++k) hlam[k] += (zt - zb) * hs[k];
  }
  double k[2];
  GetShearCorrectFactors(hlam, plyelastic, plyorientation, plythickness, k, n);
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 2; ++i) hshear[i + 2 * j] = std::sqrt(k[i] * k[j]) * hlam[i + 2 * j];
}

void GetHMatrixImprovedShear(const double* plyelastic, const double* plyorientation, const double* plythickness,
                             double* hext2d, int nplies) {
  zero(hext2d, 4);
  const int n = nplies > 0 ? nplies : 0;
  double fa[9], fb[9];
  shape_factors(plyelastic, plyorientation, plythickness, n, fa, fb);
  ShearShape shape(plyelastic, plyorientation, plythickness, n);
  auto PE = cmat(plyelastic, 9, n);
  auto theta = cvec(plyorientation, n);
  double sum[4] = {};
  for (int i = 1; i <= n; ++i) {
    double s[4];
    ply_shear_compliance(&PE(1, i), theta(i), s);
    const double zb = shape.bottom(i), half = (shape.top(i) - zb) / 2.0;
    for (int g = 0; g < 3; ++g) {
      const double z = (kGauss3X[g] + 1.0) * half + zb;
      double f[4];
      shape.smallf(i, z, fa, fb, f);
      add_ftsf(f, s, half * kGauss3W[g], sum);
    }
  }
  math::MatrixInverse(sum, hext2d, 2);
}

void GetHMatrixQuadrature(const double* plyelastic, const double* plyorientation, const double* plythickness,
                          double* hquad, int nplies) {
  zero(hquad, 4);
  const int n = nplies > 0 ? nplies : 0;
  double a[9], b[9], d[9], at[9], bt[9], dt[9];
  GetABDMatrices(plyelastic, plyorientation, plythickness, a, b, d, n);
  GetABDTilde(a, b, d, at, bt, dt);
  double gfac[9];
  shear_shape_factor(bt, gfac);

  // z list: each ply's bottom and its four Gauss points, then the top face.
  const index_t npts = 5 * static_cast<index_t>(n) + 1;
  std::vector<double> z(static_cast<std::size_t>(npts)), zb(static_cast<std::size_t>(n) + 1),
      zt(static_cast<std::size_t>(n) + 1);
  std::vector<int> counts(static_cast<std::size_t>(n) + 1, 5);
  ply_faces(plythickness, n, zb.data(), zt.data());
  for (int i = 0; i < n; ++i) {
    const double half = (zt[i] - zb[i]) / 2.0, mid = zb[i] + half;
    z[5 * i] = zb[i];
    for (int g = 0; g < 4; ++g) z[5 * i + 1 + g] = mid + kGauss4X[g] * half;
  }
  z[npts - 1] = n > 0 ? zt[n - 1] : 0.0;

  const std::size_t table = 9 * static_cast<std::size_t>(npts);
  std::vector<double> i1(table), i2(table), p0(table), p1(table), fg(table);
  const int np = static_cast<int>(npts);
  GetArbitraryLaminateIntegral(1.0, plyelastic, plyorientation, z.data(), counts.data(), i1.data(), np, n, 9);
  GetArbitraryLaminateIntegral(2.0, plyelastic, plyorientation, z.data(), counts.data(), i2.data(), np, n, 9);
  // Flat: the curvature weighting with zero curvatures.
  weight_curvature(i1.data(), i2.data(), i2.data(), 0.0, 0.0, p0.data(), npts);
  weight_curvature(i2.data(), i2.data(), i2.data(), 0.0, 0.0, p1.data(), npts);
  GetPartialFG(p0.data(), p1.data(), gfac, dt, 1, fg.data(), np);

  auto PE = cmat(plyelastic, 9, n);
  auto theta = cvec(plyorientation, n);
  double sum[4] = {};
  for (int i = 0; i < n; ++i) {
    double s[4];
    ply_shear_compliance(&PE(1, i + 1), theta(i + 1), s);
    const double half = (zt[i] - zb[i]) / 2.0;
    for (int g = 0; g < 4; ++g) {
      const double* x = fg.data() + 9 * (5 * i + 1 + g);
      // (yz, xz) order: [[FG(2,2), FG(3,1)], [FG(3,2), FG(1,1)]]; FG(3,1),
      // the xy resultant of dMx/dx, feeds the yz stress under Q_xz.
      const double f[4] = {x[4], x[5], x[2], x[0]};
      add_ftsf(f, s, kGauss4W[g] * half, sum);
    }
  }
  math::MatrixInverse(sum, hquad, 2);
}

void GetSectionHMatrix(const int* sectionlist, const double* plyorientation, const double* plythickness,
                       const double* plyelastic, double* sehmatrix, int nplies, int nsec, const int* method,
                       const int* defint) {
  if (nsec < 1) return;
  zero(sehmatrix, 4 * static_cast<index_t>(nsec));
  if (nplies < 1) return;
  const int unset = defint ? *defint : kUnsetInt;
  const int how = method ? *method : 1;
  auto list = cmat(sectionlist, nplies, nsec);
  auto theta = cmat(plyorientation, nplies, nsec);
  auto t = cmat(plythickness, nplies, nsec);
  auto PE = carr3(plyelastic, 9, nplies, nsec);
  for (int k = 1; k <= nsec; ++k) {
    const int m = section_plies(&list(1, k), nplies, unset);
    if (m == 0 || !has_elastic_values(&PE(1, 1, k), m)) continue;
    double* h = sehmatrix + 4 * static_cast<index_t>(k - 1);
    if (how == 0)
      GetHMatrixShearCorrect(&PE(1, 1, k), &theta(1, k), &t(1, k), h, m);
    else if (how == 2)
      GetHMatrixQuadrature(&PE(1, 1, k), &theta(1, k), &t(1, k), h, m);
    else
      GetHMatrixImprovedShear(&PE(1, 1, k), &theta(1, k), &t(1, k), h, m);
  }
}

// ---------------------------------------------------------------------------
// Through-thickness integrals.

void GetArbitraryLaminateIntegral(double expo, const double* plyprops, const double* plyorientation,
                                  const double* plyzcoord, const int* plysectionpoint, double* xint, int nzcrd,
                                  int nplies, int nprops, const int* thflag) {
  if (nzcrd < 1) return;
  zero(xint, 9 * static_cast<index_t>(nzcrd));
  const bool thermal = thflag && *thflag == 1;
  // The property columns must hold the elastic values (and the expansion
  // coefficients for the thermal vector), and the points every ply claims
  // must lie in the list.
  long long claimed = 0;
  bool fits = nplies >= 0 && nprops >= (thermal ? 11 : 9);
  for (int i = 0; fits && i < nplies; ++i) {
    fits = plysectionpoint[i] >= 0;
    claimed += plysectionpoint[i];
  }
  if (!fits || claimed > static_cast<long long>(nzcrd) - 1) {
    report(-2, "Section point counts do not match in GetArbitraryLaminateIntegral");
    return;
  }
  auto P = cmat(plyprops, nprops, nplies);
  auto theta = cvec(plyorientation, nplies);
  auto z = cvec(plyzcoord, nzcrd);
  double J[9] = {};
  int e = 1;
  for (int i = 1; i <= nplies; ++i) {
    double m[9];
    ply_integrand(&P(1, i), theta(i), thermal, m);
    const int c = plysectionpoint[i - 1];
    const double ze = std::pow(z(e), expo);
    double d = 0.0;
    for (int j = 1; j <= c; ++j) {
      d = (std::pow(z(e + j), expo) - ze) / expo;
      double* x = xint + 9 * static_cast<index_t>(e + j - 1);
      for (int k = 0; k < (thermal ? 3 : 9); ++k) x[k] = J[k] + m[k] * d;
    }
    for (int k = 0; k < 9; ++k) J[k] += m[k] * d;
    e += c;
  }
}

void getpartialabwithcurvature(const double* p0, const double* p1, const double* p2, double ki, double kj,
                               double* pij, int pdim, int nzcrd) {
  if (pdim < 1 || nzcrd < 1) return;
  const index_t n = 3 * static_cast<index_t>(pdim) * nzcrd;
  const double s = ki + kj, p = ki * kj;
  for (index_t k = 0; k < n; ++k) pij[k] = p0[k] - s * p1[k] + p * p2[k];
}

namespace {

// The weights of the second integrals over one step of a ply, from its first
// point w to a point z: with g(zeta) = 1 / ((1 - ki zeta)(1 - kj zeta)) and
// a weighted first integral P(zeta) = P(w) + M Q(zeta) (M the ply's
// integrand), the integral from w to z of g P is f P(w) + l M, f = int g,
// l = int g Q; Q is the integral from w of (1 - ki eta)(1 - kj eta) in the
// C form (weight lc) and of eta (1 - ki eta)(1 - kj eta) in the D form (ld).
struct StepWeights {
  double f, lc, ld;
};

// Without curvature: the closed forms of the second integrals of Qbar and
// Qbar z.
StepWeights flat_weights(double w, double zz, double ki, double kj) {
  const double dz = zz - w;
  return {dz / ((1.0 - zz * ki) * (1.0 - zz * kj)),
          dz * dz / (2.0 * (1.0 - zz * ki)) * (1.0 - (kj / 3.0) * (zz + 2.0 * w)),
          (zz + 2.0 * w - (zz * zz + 2.0 * zz * w + 3.0 * w * w) * kj / 2.0) * dz * dz / (6.0 * (1.0 - zz * ki))};
}

// With curvature: Gauss-Legendre in t = zeta - w on pieces of the step no
// longer than half their distance D from the poles of g (one piece unless a
// centre of curvature lies within twice the step), with the fewest points
// whose reach covers the piece (4 points up to 0.005 D, as in thin shells;
// 16 up to 0.5 D), which leaves the error at the rounding of the terms.  The
// terms are formed symmetrically in ki and kj, so swapping them gives the
// same bits.  A pole within the step (the section reaching a centre of
// curvature) makes the integrals diverge: the weights are then NaN.
StepWeights curved_weights(double w, double z, double ki, double kj) {
  StepWeights out = {0.0, 0.0, 0.0};
  const double a = 1.0 - ki * w, b = 1.0 - kj * w;
  const double ab = a * b, c1 = (ki + kj) - 2.0 * (ki * kj) * w, c2 = ki * kj;
  const double s = z - w;
  if (s == 0.0) return out;
  double poles[2];
  int np = 0;
  if (ki != 0.0) poles[np++] = a / ki;
  if (kj != 0.0) poles[np++] = b / kj;
  const double lo = s < 0.0 ? s : 0.0, hi = s < 0.0 ? 0.0 : s;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (int k = 0; k < np; ++k)
    if (!(poles[k] < lo || poles[k] > hi)) return {nan, nan, nan};
  // g, g Q_C and g Q_D at t, weighted and added.
  auto add = [&](double t, double weight, double* acc) {
    const double g = weight / ((a - ki * t) * (b - kj * t));
    const double t2 = t * t;
    const double qc = ab * t - c1 * t2 / 2.0 + c2 * t2 * t / 3.0;
    const double qd = w * qc + ab * t2 / 2.0 - c1 * t2 * t / 3.0 + c2 * t2 * t2 / 4.0;
    acc[0] += g;
    acc[1] += g * qc;
    acc[2] += g * qd;
  };
  const double dir = s < 0.0 ? -1.0 : 1.0;
  double t0 = 0.0;
  for (int piece = 0; piece < 2048; ++piece) {
    const double rest = std::fabs(s - t0);
    double dist = std::numeric_limits<double>::infinity();
    for (int k = 0; k < np; ++k) dist = std::fmin(dist, std::fabs(poles[k] - t0));
    const double len = std::fmin(rest, 0.5 * dist);
    if (!(len > 0.0)) break;
    const double half = 0.5 * dir * len, mid = t0 + half;
    double acc[3] = {0.0, 0.0, 0.0};
    int r = 0;
    while (r < 3 && len > kCurvedRules[r].reach * dist) ++r;
    const GaussRule& rule = kCurvedRules[r];
    for (int g = 0; g < rule.half; ++g) {
      add(mid - half * rule.x[g], rule.w[g], acc);
      add(mid + half * rule.x[g], rule.w[g], acc);
    }
    out.f += half * acc[0];
    out.lc += half * acc[1];
    out.ld += half * acc[2];
    if (len == rest) return out;
    t0 += dir * len;
  }
  return {nan, nan, nan};
}

// The C form of pc into xc and the D form of pd into xd (either pair may be
// null) over a z list in which every ply owns c points; no checks.  The ply
// integrands come from `integrands` (9 values per ply) when given, else from
// the ply properties.
void second_integrals(const double* pc, const double* pd, const double* plyprops, const double* plyorientation,
                      const double* plyzcoord, int c, double ki, double kj, double* xc, double* xd, int ndim,
                      int nzcrd, int nplies, int nprops, const double* integrands = nullptr) {
  const index_t stride = 3 * static_cast<index_t>(ndim);
  if (xc) zero(xc, stride * nzcrd);
  if (xd) zero(xd, stride * nzcrd);
  const bool thermal = ndim == 1;
  auto P = cmat(plyprops, nprops, nplies);
  auto theta = cvec(plyorientation, nplies);
  auto z = cvec(plyzcoord, nzcrd);
  const bool flat = ki == 0.0 && kj == 0.0;
  for (int i = 1; i <= nplies; ++i) {
    double own[9];
    const double* m = integrands ? integrands + 9 * static_cast<index_t>(i - 1) : own;
    if (!integrands) ply_integrand(&P(1, i), theta(i), thermal, own);
    const index_t first = static_cast<index_t>(i - 1) * c + 1;
    const double w = z(first);
    for (int j = 1; j <= c; ++j) {
      const index_t q = first + j;
      const StepWeights sw = flat ? flat_weights(w, z(q), ki, kj) : curved_weights(w, z(q), ki, kj);
      for (int form = 0; form < 2; ++form) {
        double* x = form == 0 ? xc : xd;
        if (!x) continue;
        const double* p = (form == 0 ? pc : pd) + stride * (first - 1);
        const double* xw = x + stride * (first - 1);
        const double l = form == 0 ? sw.lc : sw.ld;
        double* xq = x + stride * (q - 1);
        for (index_t k = 0; k < stride; ++k) xq[k] = xw[k] + l * m[k] + sw.f * p[k];
      }
    }
  }
}

}  // namespace

void GetPartialCDwithCurvature(const double* pij, const double* plyprops, const double* plyorientation,
                               const double* plyzcoord, const int* plysectionpoint, double ki, double kj, int cdflag,
                               double* xij, int ndim, int nzcrd, int nplies, int nprops) {
  if (ndim < 1 || nzcrd < 1) return;
  zero(xij, 3 * static_cast<index_t>(ndim) * nzcrd);
  int c = 0;
  const bool thermal = ndim == 1;
  if ((ndim != 1 && ndim != 3) || nprops < (thermal ? 11 : 9) ||
      !uniform_layout(plysectionpoint, nplies, nzcrd, c)) {
    report(-2, "Section point counts do not match in GetPartialCDwithCurvature");
    return;
  }
  const bool dform = cdflag == 1;
  second_integrals(dform ? nullptr : pij, dform ? pij : nullptr, plyprops, plyorientation, plyzcoord, c, ki, kj,
                   dform ? nullptr : xij, dform ? xij : nullptr, ndim, nzcrd, nplies, nprops);
}

void GetABDTilde(const double* a, const double* b, const double* d, double* atstar, double* btstar, double* dtstar) {
  double ainv[9], bai[9], dred[9], w[9], x[9];
  math::MatrixInverse(a, ainv, 3);
  mul3(b, ainv, bai);  // B A^-1
  mul3(bai, b, w);     // B A^-1 B
  for (int k = 0; k < 9; ++k) dred[k] = d[k] - w[k];
  math::MatrixInverse(dred, dtstar, 3);
  mul3(dtstar, bai, btstar);  // dtstar B A^-1
  double aib[9];
  mul3(ainv, b, aib);  // A^-1 B
  mul3(aib, btstar, x);
  for (int k = 0; k < 9; ++k) atstar[k] = ainv[k] + x[k];
}

void GetPartialFG(const double* p1, const double* p2, const double* tstar1, const double* tstar2, int fgflag,
                  double* fg, int nzcrd) {
  for (int p = 0; p < nzcrd; ++p) {
    const index_t o = 9 * static_cast<index_t>(p);
    double x1[9], x2[9];
    mul3(p1 + o, tstar1, x1);
    mul3(p2 + o, tstar2, x2);
    for (int k = 0; k < 9; ++k) fg[o + k] = fgflag > 0 ? x1[k] - x2[k] : x2[k] - x1[k];
  }
}

void GetSectionFMatrix(const int* sectionlist, const double* plyorientation, const double* plythickness,
                       const double* plyzcoord, const double* plyelastic, double* plysmallf, int nplies, int nsec,
                       const int* defint) {
  if (nsec < 1 || nplies < 0) return;
  const index_t rows = 2 * static_cast<index_t>(nplies) + 1;
  zero(plysmallf, rows * 4 * nsec);
  if (nplies < 1) return;
  const int unset = defint ? *defint : kUnsetInt;
  auto list = cmat(sectionlist, nplies, nsec);
  auto theta = cmat(plyorientation, nplies, nsec);
  auto t = cmat(plythickness, nplies, nsec);
  auto Z = cmat(plyzcoord, rows, nsec);
  auto PE = carr3(plyelastic, 9, nplies, nsec);
  auto T = arr3(plysmallf, rows, 4, nsec);
  for (int k = 1; k <= nsec; ++k) {
    const int m = section_plies(&list(1, k), nplies, unset);
    if (m == 0 || !has_elastic_values(&PE(1, 1, k), m)) continue;
    double fa[9], fb[9];
    shape_factors(&PE(1, 1, k), &theta(1, k), &t(1, k), m, fa, fb);
    ShearShape shape(&PE(1, 1, k), &theta(1, k), &t(1, k), m);
    auto put = [&](int row, int ply) {
      double f[4];
      shape.smallf(ply, Z(row, k), fa, fb, f);
      for (int c = 1; c <= 4; ++c) T(row, c, k) = f[c - 1];
    };
    for (int i = 1; i <= m; ++i) {
      put(2 * i - 1, i);
      put(2 * i, i);
    }
    put(2 * m + 1, m);
  }
}

index_t ArbitrarySectionFGWork(int nplies) {
  return nplies < 0 ? 0 : 16 * 9 * (2 * static_cast<index_t>(nplies) + 1);
}

namespace {

// Zeroes the tables asked for (null: not asked for); false when there is
// nothing to build.
bool clear_fg_tables(double* fgnormal, double* fgshear, int nplies) {
  if (nplies < 1) return false;
  const index_t rows = 2 * static_cast<index_t>(nplies) + 1;
  if (fgnormal) zero(fgnormal, rows * 4);
  if (fgshear) zero(fgshear, rows * 4);
  return fgnormal || fgshear;
}

}  // namespace

void GetSectionFGColumns(const int* sectionlist, const double* plyorientation, const double* plythickness,
                         const double* plyzcoord, const double* plyelastic, int fgflag, double kx, double ky,
                         double* fgnormal, double* fgshear, int nplies, int unset, double* work, int* iwork) {
  if (!clear_fg_tables(fgnormal, fgshear, nplies)) return;
  const index_t rows = 2 * static_cast<index_t>(nplies) + 1;
  bool any = false;
  for (int i = 0; i < nplies && !any; ++i) any = sectionlist[i] != unset;
  if (!any) return;
  const int m = section_plies(sectionlist, nplies, unset);
  const int npts = 2 * m + 1;
  double a[9], b[9], d[9], at[9], bt[9], dt[9];
  GetABDMatrices(plyelastic, plyorientation, plythickness, a, b, d, m);
  GetABDTilde(a, b, d, at, bt, dt);
  // Sixteen point tables of 3 x 3 matrices: the four integrals, the two
  // weighted ones, the C and D forms and the partial tables of both forms;
  // the ply stiffness of every ply in the fifteenth.
  const index_t table = 9 * static_cast<index_t>(npts);
  zero(work, 16 * table);
  double* I[4] = {work, work + table, work + 2 * table, work + 3 * table};
  double* p1 = work + 4 * table;
  double* p2 = work + 5 * table;
  double* c = work + 6 * table;
  double* dd = work + 7 * table;
  double* fgn[3] = {work + 8 * table, work + 9 * table, work + 10 * table};
  double* fgs[3] = {work + 11 * table, work + 12 * table, work + 13 * table};
  double* qbar = work + 14 * table;
  for (int i = 0; i < m; ++i) ply_integrand(plyelastic + 9 * static_cast<index_t>(i), plyorientation[i], false, qbar + 9 * i);
  for (int i = 0; i <= m; ++i) iwork[i] = 2;
  for (int p = 0; p < 4; ++p)
    GetArbitraryLaminateIntegral(p + 1.0, plyelastic, plyorientation, plyzcoord, iwork, I[p], npts, m, 9);
  const double pairs[3][2] = {{ky, ky}, {ky, kx}, {kx, kx}};  // yy, yx, xx
  double gfac[9];
  shear_shape_factor(bt, gfac);
  const double* t1 = fgflag > 0 ? gfac : at;
  const double* t2 = fgflag > 0 ? dt : bt;
  for (int q = 0; q < 3; ++q) {
    const double ki = pairs[q][0], kj = pairs[q][1];
    weight_curvature(I[0], I[1], I[2], ki, kj, p1, npts);
    weight_curvature(I[1], I[2], I[3], ki, kj, p2, npts);
    if (fgnormal) {
      second_integrals(p1, p2, plyelastic, plyorientation, plyzcoord, 2, ki, kj, c, dd, 3, npts, m, 9, qbar);
      GetPartialFG(c, dd, t1, t2, fgflag, fgn[q], npts);
    }
    if (fgshear) GetPartialFG(p1, p2, t1, t2, fgflag, fgs[q], npts);
  }
  for (int form = 0; form < 2; ++form) {
    double* fg = form == 0 ? fgnormal : fgshear;
    if (!fg) continue;
    double* const* fgp = form == 0 ? fgn : fgs;
    auto out = mat(fg, rows, 4);
    for (int p = 1; p <= npts; ++p) {
      const double z = plyzcoord[p - 1];
      const double u = 1.0 - z * ky, v = 1.0 - z * kx;
      const double bw = form != 0 ? 1.0 / (u * u * v) : 1.0 / (u * v);
      const double cw = form != 0 ? 1.0 / (u * v * v) : 1.0 / (u * v);
      const double* yy = fgp[0] + 9 * (p - 1);
      const double* yx = fgp[1] + 9 * (p - 1);
      const double* xx = fgp[2] + 9 * (p - 1);
      out(p, 1) = yx[4] * cw;  // FG_yx(2,2)
      out(p, 2) = xx[2] * cw;  // FG_xx(3,1)
      out(p, 3) = yy[5] * bw;  // FG_yy(3,2)
      out(p, 4) = yx[0] * bw;  // FG_yx(1,1)
    }
  }
}

index_t DecoupledSectionFGWork(int nplies) {
  return nplies < 0 ? 0 : ArbitrarySectionFGWork(nplies) + 3 * static_cast<index_t>(nplies) +
                              8 * (2 * static_cast<index_t>(nplies) + 1);
}

void GetDecoupledSectionFGColumns(const int* sectionlist, const double* plyorientation, const double* plythickness,
                                  const double* plyzcoord, const double* plyelastic, int fgflag, const double* kappa,
                                  double* fgnormal, double* fgshear, int nplies, int unset, double* work, int* iwork) {
  if (!clear_fg_tables(fgnormal, fgshear, nplies)) return;
  const index_t rows = 2 * static_cast<index_t>(nplies) + 1;
  const int m = section_plies(sectionlist, nplies, unset);
  if (m == 0) return;
  const index_t mrows = 2 * static_cast<index_t>(m) + 1;
  double* angles = work + ArbitrarySectionFGWork(nplies);
  double* shares = angles + nplies;
  double* turned = shares + nplies;
  double* fam[2] = {turned + nplies, turned + nplies + 4 * rows};
  double* out[2] = {fgnormal, fgshear};
  const int nfam = GetDecoupFamilyShares(plyelastic, plyorientation, plythickness, m, angles, shares);
  for (int f = 0; f < nfam; ++f) {
    // The family's decoupling axes: x' at phi from the section's x.  The
    // normal curvatures along x' and y' of the surface; its twist in these
    // axes is left out.
    const double phi_d = angles[f], share = shares[f];
    const double phi = phi_d * kDegToRad;
    const double c = std::cos(phi), s = std::sin(phi);
    double ka, kb;
    NormalCurvatures(kappa, c, s, ka, kb);
    for (int i = 0; i < m; ++i) turned[i] = plyorientation[i] - phi_d;
    GetSectionFGColumns(sectionlist, turned, plythickness, plyzcoord, plyelastic, fgflag, ka, kb,
                        fgnormal ? fam[0] : nullptr, fgshear ? fam[1] : nullptr, m, unset, work, iwork);
    double r2[4];
    in_plane_turn(phi, r2);
    for (int form = 0; form < 2; ++form) {
      if (!out[form]) continue;
      const double* t = fam[form];
      double* o = out[form];
      // The direct columns (yz from the yz force, xz from the xz force),
      // turned back into the section's axes as the flat shape is, by the
      // family's share.
      for (index_t p = 0; p < mrows; ++p) {
        double f[4];
        turn_back_direct(r2, t[p], t[3 * mrows + p], f);
        for (int c = 0; c < 4; ++c) o[c * rows + p] += share * f[c];
      }
    }
  }
}

void GetSectionFGColumn(const int* sectionlist, const double* plyorientation, const double* plythickness,
                        const double* plyzcoord, const double* plyelastic, int csflag, int fgflag, double kx,
                        double ky, double* fg, int nplies, int unset, double* work, int* iwork) {
  GetSectionFGColumns(sectionlist, plyorientation, plythickness, plyzcoord, plyelastic, fgflag, kx, ky,
                      csflag == 0 ? fg : nullptr, csflag != 0 ? fg : nullptr, nplies, unset, work, iwork);
}

void GetArbitrarySectionFG(const int* sectionlist, const double* plyorientation, const double* plythickness,
                           const double* plyzcoord, const double* plyelastic, int csflag, int fgflag, double* fg,
                           int nplies, int nsec, const double* xycurv, const int* defint) {
  if (nsec < 1 || nplies < 0) return;
  const index_t rows = 2 * static_cast<index_t>(nplies) + 1;
  zero(fg, rows * 4 * nsec);
  if (nplies < 1) return;
  const int unset = defint ? *defint : kUnsetInt;
  const double kx = xycurv ? xycurv[0] : 0.0, ky = xycurv ? xycurv[1] : 0.0;
  std::vector<double> work(static_cast<std::size_t>(ArbitrarySectionFGWork(nplies)));
  std::vector<int> iwork(static_cast<std::size_t>(nplies) + 1);
  for (index_t k = 0; k < nsec; ++k)
    GetSectionFGColumn(sectionlist + k * nplies, plyorientation + k * nplies, plythickness + k * nplies,
                       plyzcoord + k * rows, plyelastic + 9 * k * nplies, csflag, fgflag, kx, ky, fg + 4 * k * rows,
                       nplies, unset, work.data(), iwork.data());
}

// ---------------------------------------------------------------------------
// Readers of one section's table.

namespace {

// Row p (1-based) of a table with `rows` rows as M_p = [[c1, c2], [c3, c4]].
struct Row {
  double c1, c2, c3, c4;
};
inline Row table_row(const double* table, index_t rows, index_t p) {
  return {table[p - 1], table[rows + p - 1], table[2 * rows + p - 1], table[3 * rows + p - 1]};
}

// Antiderivative of the parabola through the three (z, y) points of a ply.
struct Primitive {
  double a, b, c;
  double operator()(double z) const { return a * z * z * z / 3.0 + b * z * z / 2.0 + c * z; }
};

inline double load_value(const Row& m, const double* rdx, const double* rdy) {
  return -(m.c1 * rdy[0] + m.c2 * rdy[1] + m.c3 * rdx[0] + m.c4 * rdx[1]);
}

Primitive ply_primitive(int i, const double* zcoord, const double* table, index_t rows, const double* rdx,
                        const double* rdy) {
  double ind[6], oud[3];
  for (int r = 0; r < 3; ++r) {
    const index_t p = 2 * static_cast<index_t>(i) - 1 + r;
    ind[r] = zcoord[p - 1];
    ind[3 + r] = load_value(table_row(table, rows, p), rdx, rdy);
  }
  math::GetParabolaCoefficients(ind, oud);
  return {oud[0], oud[1], oud[2]};
}

}  // namespace

void GetArbitrarySmallF(int iply, double zpos, const double* zcoord, const double* smallfmatrix, double* afmat,
                        int nplies) {
  zero(afmat, 4);
  if (!ply_in_range(iply, nplies, " GetArbitrarySmallF")) return;
  const index_t rows = 2 * static_cast<index_t>(nplies) + 1;
  const index_t p0 = 2 * static_cast<index_t>(iply) - 1;
  const double z[3] = {zcoord[p0 - 1], zcoord[p0], zcoord[p0 + 1]};
  const double lo = z[0] < z[2] ? z[0] : z[2], hi = z[0] < z[2] ? z[2] : z[0];
  if (zpos < lo || zpos > hi) report(-2, "Error during the calculation of f(z)");
  for (int k = 0; k < 3; ++k) {
    double l = 1.0;
    for (int m = 0; m < 3; ++m)
      if (m != k) l *= (zpos - z[m]) / (z[k] - z[m]);
    const Row r = table_row(smallfmatrix, rows, p0 + k);
    afmat[0] += l * r.c1;
    afmat[2] += l * r.c2;
    afmat[1] += l * r.c3;
    afmat[3] += l * r.c4;
  }
}

void GetExt2DShearStress(const double* r, const double* plyorientation, const double* smallfmatrix, int nspt,
                         double* xytss, int nplies) {
  if (nplies < 1 || nspt < 1) return;
  const index_t rows = 2 * static_cast<index_t>(nplies) + 1;
  const index_t nout = static_cast<index_t>(nplies) * nspt;
  for (int i = 1; i <= nplies; ++i) {
    const double a = plyorientation[i - 1] * kDegToRad;
    const double c = std::cos(a), s = std::sin(a);
    for (int k = 1; k <= nspt; ++k) {
      const index_t p = nspt == 1 || k == nspt ? 2 * static_cast<index_t>(i) + 1
                        : k == 1              ? 2 * static_cast<index_t>(i) - 1
                                              : 2 * static_cast<index_t>(i);
      const Row m = table_row(smallfmatrix, rows, p);
      const double v1 = m.c1 * r[0] + m.c2 * r[1], v2 = m.c3 * r[0] + m.c4 * r[1];
      const index_t row = static_cast<index_t>(i - 1) * nspt + k;
      xytss[row - 1] = c * v1 - s * v2;
      xytss[nout + row - 1] = s * v1 + c * v2;
    }
  }
}

void GetNormalStressFromBottom(const double* rdx, const double* rdy, const double* zcoord, const double* smallfmatrix,
                               double* s33, int nplies) {
  if (nplies < 0) return;
  const index_t rows = 2 * static_cast<index_t>(nplies) + 1;
  s33[0] = 0.0;
  for (int i = 1; i <= nplies; ++i) {
    const Primitive Y = ply_primitive(i, zcoord, smallfmatrix, rows, rdx, rdy);
    const index_t b = 2 * static_cast<index_t>(i) - 1;  // 1-based bottom row
    const double yb = Y(zcoord[b - 1]);
    s33[b] = s33[b - 1] + Y(zcoord[b]) - yb;
    s33[b + 1] = s33[b - 1] + Y(zcoord[b + 1]) - yb;
  }
}

void GetNormalStressFromTop(const double* rdx, const double* rdy, double s33bc, const double* zcoord,
                            const double* smallfmatrix, double* s33, int nplies) {
  if (nplies < 0) return;
  const index_t rows = 2 * static_cast<index_t>(nplies) + 1;
  s33[rows - 1] = s33bc;
  for (int i = nplies; i >= 1; --i) {
    const Primitive Y = ply_primitive(i, zcoord, smallfmatrix, rows, rdx, rdy);
    const index_t b = 2 * static_cast<index_t>(i) - 1;
    const double yt = Y(zcoord[b + 1]);
    s33[b - 1] = s33[b + 1] - (yt - Y(zcoord[b - 1]));
    s33[b] = s33[b + 1] - (yt - Y(zcoord[b]));
  }
}

void GetIntegralOfMembraneNormalStress(const double* sbt, const double* plyzcoord, const int* plysectionpoint,
                                       double ki, double kj, double* sint, int nzcrd, int nplies) {
  if (nzcrd < 1) return;
  zero(sint, nzcrd);
  // Ply i lies between the points 2i - 1 and 2i + 1: the ply z table, three
  // section points per ply.
  bool fits = nplies >= 0 && 2 * static_cast<long long>(nplies) + 1 <= nzcrd;
  for (int i = 0; fits && i < nplies; ++i) fits = plysectionpoint[i] == 3;
  if (!fits) {
    report(-2, "Section point counts do not match in GetIntegralOfMembraneNormalStress");
    return;
  }
  auto z = cvec(plyzcoord, nzcrd);
  for (int i = 1; i <= nplies; ++i) {
    const index_t b = 2 * static_cast<index_t>(i) - 1;
    const double zb = z(b), zt = z(b + 2);
    const double sb = sbt[2 * i - 2], st = sbt[2 * i - 1];
    for (int r = 1; r <= 2; ++r) {
      const double zz = z(b + r);
      const double m = (st - sb) * (zz - zb) / (zt - zb);
      const double is = m * (zz - zb) / 2.0 + sb * (zz - zb);
      const double isz = m * (zz * zz / 3.0 - zz * zb / 6.0 - zb * zb / 6.0) + sb * (zz * zz - zb * zb) / 2.0;
      sint[b + r - 1] = sint[b - 1] - ki * (is - kj * isz);
    }
  }
  for (int p = 1; p <= nzcrd; ++p) sint[p - 1] /= (1.0 - ki * z(p)) * (1.0 - kj * z(p));
}

}  // namespace taviro::laminate
