/*
 * Rotates and transforms 3 x 3 and 3 x 3 x 3 x 3 tensors, and moves points. Tensors go through
 * column-major 1-based views. Rotations use the axis-angle matrix of GetRotationMatrix, which
 * defaults to the x axis when no axis is given. Euler angles are extracted in degrees. Points are
 * projected onto planes, rescaled, converted to polar form, rotated and translated through 4 x 4
 * homogeneous matrices, and reflected in a plane spanned by two vectors.
 */
#include "math/rotation.hpp"

#include <cmath>
#include <limits>

#include "core/array.hpp"
#include "core/utility_arrays.hpp"
#include "math/arith.hpp"
#include "math/lapack.hpp"

namespace taviro::math {

namespace {

constexpr double kXAxis[3] = {1.0, 0.0, 0.0};
constexpr double kOrigin[3] = {0.0, 0.0, 0.0};
// Start values for the min and max search, so the first non-NaN value replaces both.
constexpr double kHuge = std::numeric_limits<double>::max();
// cos e2 at or below which a rotation counts as gimbal-locked: four units of
// rounding at 1.
constexpr double kGimbal = 4.0 * std::numeric_limits<double>::epsilon();

}  // namespace

// Double contraction: out(i,j) = sum over k,l of T4(i,j,k,l) T2(k,l). Every entry of out is
// assigned.
void tensormultiplication(const double* t_4th, const double* t_2nd, double* out_2nd) {
  auto T4 = View<const double, 4>(t_4th, 3, 3, 3, 3);
  auto T2 = cmat(t_2nd, 3, 3);
  auto O = mat(out_2nd, 3, 3);
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 3; ++i) {
      double s = 0.0;
      for (int l = 1; l <= 3; ++l)
        for (int k = 1; k <= 3; ++k) s += T4(i, j, k, l) * T2(k, l);
      O(i, j) = s;
    }
}

// O = T A T^T. The second pass reads only T and W, so tensout may share storage with tensin, but
// not with tbase.
void TensorTransformation2nd(const double* tensin, double* tensout, const double* tbase) {
  auto A = cmat(tensin, 3, 3);
  auto T = cmat(tbase, 3, 3);
  auto O = mat(tensout, 3, 3);
  double w[9];
  auto W = mat(w, 3, 3);
  // W = A T^T, then O = T W.
  for (int m = 1; m <= 3; ++m)
    for (int k = 1; k <= 3; ++k) {
      double s = 0.0;
      for (int q = 1; q <= 3; ++q) s += A(k, q) * T(m, q);
      W(k, m) = s;
    }
  for (int m = 1; m <= 3; ++m)
    for (int i = 1; i <= 3; ++i) {
      double s = 0.0;
      for (int k = 1; k <= 3; ++k) s += T(i, k) * W(k, m);
      O(i, m) = s;
    }
}

// nx, ny and nz become the rows of tbase, the layout TensorTransformation2nd expects.
void GetTransformationMatrix(double* tbase, const double* nx, const double* ny, const double* nz) {
  auto T = mat(tbase, 3, 3);
  for (int j = 1; j <= 3; ++j) {
    T(1, j) = nx[j - 1];
    T(2, j) = ny[j - 1];
    T(3, j) = nz[j - 1];
  }
}

// R = c I + (1 - c) n n^T + s [n]x. n must already be a unit vector, since it is not normalised
// here. Example: n = (0,0,1), alpha = pi/2 gives R(2,1) = 1 and R(1,2) = -1, so x turns onto y.
void GetRotationMatrix(double* trot, const double* n, double alpha_r) {
  const double c = std::cos(alpha_r), s = std::sin(alpha_r);
  const double n1 = n[0], n2 = n[1], n3 = n[2];
  auto R = mat(trot, 3, 3);
  R(1, 1) = (1.0 - n1 * n1) * c + n1 * n1;
  R(2, 1) = n1 * n2 * (1.0 - c) + n3 * s;
  R(3, 1) = n1 * n3 * (1.0 - c) - n2 * s;
  R(1, 2) = n1 * n2 * (1.0 - c) - n3 * s;
  R(2, 2) = (1.0 - n2 * n2) * c + n2 * n2;
  R(3, 2) = n2 * n3 * (1.0 - c) + n1 * s;
  R(1, 3) = n1 * n3 * (1.0 - c) + n2 * s;
  R(2, 3) = n2 * n3 * (1.0 - c) - n1 * s;
  R(3, 3) = (1.0 - n3 * n3) * c + n3 * n3;
}

// O(i,j,k,l) = sum of R(o,i) R(p,j) R(q,k) R(t,l) A(o,p,q,t), the rotation by R^T. output_4th is
// zeroed before A is read, so it must not share storage with input_4th.
void TensorRotation4th(const double* input_4th, double* output_4th, double angle_r, const double* n0) {
  double r[9];
  GetRotationMatrix(r, n0 ? n0 : kXAxis, angle_r);
  auto R = cmat(r, 3, 3);
  auto A = View<const double, 4>(input_4th, 3, 3, 3, 3);
  auto O = View<double, 4>(output_4th, 3, 3, 3, 3);
  utility::Ini4DArraywithZeros(output_4th, 3, 3, 3, 3);
  for (int l = 1; l <= 3; ++l)
    for (int k = 1; k <= 3; ++k)
      for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) {
          double s = 0.0;
          for (int t = 1; t <= 3; ++t)
            for (int q = 1; q <= 3; ++q)
              for (int p = 1; p <= 3; ++p)
                for (int o = 1; o <= 3; ++o) s += R(o, i) * R(p, j) * R(q, k) * R(t, l) * A(o, p, q, t);
          O(i, j, k, l) += s;
        }
}

// O = R^T A R, the two-index form of TensorRotation4th.
void TensorRotation2nd(const double* input_2nd, double* output_2nd, double angle_r, const double* n0) {
  double r[9];
  GetRotationMatrix(r, n0 ? n0 : kXAxis, angle_r);
  auto R = cmat(r, 3, 3);
  auto A = cmat(input_2nd, 3, 3);
  auto O = mat(output_2nd, 3, 3);
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 3; ++i) {
      double s = 0.0;
      for (int l = 1; l <= 3; ++l)
        for (int k = 1; k <= 3; ++k) s += R(k, i) * A(k, l) * R(l, j);
      O(i, j) = s;
    }
}

// Reads r as Rz(e3) Ry(e2) Rx(e1), with R(3,1) = -sin e2, and writes e1, e2, e3 in degrees.
void GetEulerRotation(double* eul, const double* r) {
  auto R = cmat(r, 3, 3);
  // cos e2 >= 0 as the length of the first column's part in the x-y plane:
  // no asin of a value that rounding pushed past 1.
  const double c2 = std::hypot(R(1, 1), R(2, 1));
  if (c2 <= kGimbal && std::fabs(R(3, 1)) > 0.5) {
    // Gimbal lock: only e1 - e3 (or e1 + e3) is defined; e3 = 0 and the whole
    // turn goes to e1.
    if (R(3, 1) > 0.0) {
      eul[0] = rtod * std::atan2(-R(1, 2), -R(1, 3));
      eul[1] = -90.0;
    } else {
      eul[0] = rtod * std::atan2(R(1, 2), R(1, 3));
      eul[1] = 90.0;
    }
    eul[2] = 0.0;
    return;
  }
  // e1 from the third row; e3 from e1 and the first two rows, which stays
  // exact where cos e2 is small and the third row carries only rounding.
  const double e1 = std::atan2(R(3, 2), R(3, 3));
  const double s1 = std::sin(e1), c1 = std::cos(e1);
  eul[0] = rtod * e1;
  // c2 >= 0 keeps e2 within [-90, 90].
  eul[1] = rtod * std::atan2(-R(3, 1), c2);
  eul[2] = rtod * std::atan2(s1 * R(1, 3) - c1 * R(1, 2), c1 * R(2, 2) - s1 * R(2, 3));
}

// Moves p along u x v onto the plane through r0 (or the origin) spanned by u and v. Example: u =
// x, v = y, p = (1,2,3) gives t = -3 and ppro = (1,2,0). Parallel u and v give nn = 0.
void CoordinateProjection(const double* u, const double* v, const double* p, double* ppro, const double* r0) {
  const double* origin = r0 ? r0 : kOrigin;
  double nv[3], d[3];
  CrossProduct(u, v, nv);
  for (int i = 0; i < 3; ++i) d[i] = p[i] - origin[i];
  double dn = 0.0, nn = 0.0;
  DotProduct(d, nv, dn, 3);
  DotProduct(nv, nv, nn, 3);
  const double t = -dn / nn;
  for (int i = 0; i < 3; ++i) ppro[i] = p[i] + t * nv[i];
}

// One min and max over all coordinates of all points, not per dimension, map linearly onto
// [interval(1), interval(2)]. Example: values 2..6 onto [0,1] send 4 to 0.5. NaN entries are
// skipped in the search but stay NaN, and all-equal values give 0/0.
void CoordinateNormalization(const double* p, double* pnorm, const double* interval, int np, int ndim) {
  if (np < 1 || ndim < 1) return;
  auto P = cmat(p, np, ndim);
  auto Q = mat(pnorm, np, ndim);
  double tmin = kHuge, tmax = -kHuge;
  for (int k = 1; k <= ndim; ++k)
    for (int i = 1; i <= np; ++i) {
      const double t = P(i, k);
      if (std::isnan(t)) continue;
      if (t < tmin) tmin = t;
      if (t > tmax) tmax = t;
    }
  const double a = interval[0], b = interval[1];
  for (int k = 1; k <= ndim; ++k)
    for (int i = 1; i <= np; ++i) Q(i, k) = (P(i, k) - tmin) / (tmax - tmin) * (b - a) + a;
}

// Radius and angle come from the first two components, and later components are copied
// (cylindrical for n = 3). At the origin the angle is phi0, or 0 without it.
void PolarTransformation(const double* cartesian, double* polar, int n, const double* phi0) {
  if (n < 1) return;
  const double x = cartesian[0];
  if (n == 1) {
    // A point on a line: its distance from the origin, no angle to give.
    polar[0] = std::sqrt(x * x);
    return;
  }
  const double y = cartesian[1];
  polar[0] = std::sqrt(x * x + y * y);
  polar[1] = (x == 0.0 && y == 0.0) ? (phi0 ? *phi0 : 0.0) : std::atan2(y, x);
  for (int i = 2; i < n; ++i) polar[i] = cartesian[i];
}

// a . b / |b|, through the unit vector of b.
double ScalarProjection(const double* a, const double* b, int n) {
  if (n < 1) return 0.0;
  lapack::Work<double, 16> bu(n);
  GetUnitVector(bu.data(), b, n);
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += a[i] * bu[i];
  return s;
}

void GetUnitVector(double* xu, const double* x, int n) {
  if (n < 1) return;
  const double norm = VectorNorm(x, n);
  for (int i = 0; i < n; ++i) xu[i] = x[i] / norm;
}

// Copies b, then takes a away with VectorSub.
void GetABVector(double* v, const double* a, const double* b, int n) {
  if (n < 1) return;
  for (int i = 0; i < n; ++i) v[i] = b[i];
  VectorSub(v, a, n);
}

// Rotates p by alpha_d degrees about axis a through the origin. The homogeneous matrix carries no
// translation, so this equals R p. a must be a unit vector.
void CoordinateRotation(const double* a, const double* p, double* prot, double alpha_d) {
  double r[9], h[16], ph[4], out[4];
  GetRotationMatrix(r, a, alpha_d * dtor);
  auto R = cmat(r, 3, 3);
  auto H = mat(h, 4, 4);
  utility::IniMatrixwithZeros(h, 4, 4);
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 3; ++i) H(i, j) = R(i, j);
  H(4, 4) = 1.0;
  ph[0] = p[0], ph[1] = p[1], ph[2] = p[2], ph[3] = 1.0;
  MatrixVectorProduct(h, ph, out, 4, 4);
  prot[0] = out[0], prot[1] = out[1], prot[2] = out[2];
}

// The identity with a in its last column adds a to p.
void CoordinateTranslation(const double* a, const double* p, double* ptrans) {
  double h[16], ph[4], out[4];
  auto H = mat(h, 4, 4);
  utility::GetIdentityMatrix(h, 4);
  for (int i = 1; i <= 3; ++i) H(i, 4) = a[i - 1];
  ph[0] = p[0], ph[1] = p[1], ph[2] = p[2], ph[3] = 1.0;
  MatrixVectorProduct(h, ph, out, 4, 4);
  ptrans[0] = out[0], ptrans[1] = out[1], ptrans[2] = out[2];
}

// pref = (2 (na na^T + nb nb^T) - I) p. For orthonormal na and nb this keeps the in-plane part and
// negates the normal part. Example: na = x, nb = y, p = (1,2,3) gives (1,2,-3).
void CoordinateReflection(const double* na, const double* nb, const double* p, double* pref) {
  // Three 3 x 3 slices: na na^T, nb nb^T and -I.
  double scratch[27];
  utility::Ini3DArraywithZeros(scratch, 3, 3, 3);
  double* m = scratch;
  double* dyad = scratch + 9;
  double* negeye = scratch + 18;
  DyadenProduct(na, na, m, 3, 3);
  DyadenProduct(nb, nb, dyad, 3, 3);
  MatrixSum(m, dyad, 3, 3);
  MatrixAmplify(m, 2.0, 3, 3);
  utility::GetScalarMatrix(negeye, 3, -1.0);
  MatrixSum(m, negeye, 3, 3);
  MatrixVectorProduct(m, p, pref, 3, 3);
}

}  // namespace taviro::math
