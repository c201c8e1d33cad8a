// Shell Jacobians, B matrices, shear-force derivatives and curvatures.
#include "fe/shellkinematics.hpp"

#include <algorithm>
#include <cmath>

#include "core/array.hpp"
#include "core/errorhandling.hpp"
#include "fe/shapefunctions.hpp"

namespace taviro::elementhandling {

namespace {

// Bounds the stack arrays below; the supported elements have 6 or 8 nodes.
constexpr int kMaxNodes = 8;

// Only the 6-node triangle and the 8-node quadrilateral have kinematics here.
bool supported(int inodes) { return inodes == 6 || inodes == 8; }

// Error −3, distinct from the −2 used for bad arguments.
void report_unsupported() { report(-3, "Unknown or unsupported element type."); }

// Shape-function matrix (leading dimension inodes) and Jacobian of a
// supported element; the caller has checked inodes.
void jacobian(const double* ncoords, double xi, double eta, int inodes, double* jac, double* nshape) {
  // nshape must hold inodes×6 values; both matrix routines write 6 columns, so it is read below as
  // cmat(nshape, inodes, 6).
  if (inodes == 6)
    Tria6ShapeFunMatrix(xi, eta, nshape);
  else
    Quad8ShapeFunMatrix(xi, eta, nshape);
  // Only rows 1 and 2 (x and y) of the node coordinates enter; z is ignored, so the element is
  // treated in its own plane.
  auto X = cmat(ncoords, 3, inodes);
  auto N = cmat(nshape, inodes, 6);
  // jac receives x,xi, x,eta, y,xi, y,eta in that order, and its determinant is jac[0]·jac[3] −
  // jac[2]·jac[1]; e.g. x = 2 xi, y = eta gives {2, 0, 0, 1} and determinant 2.
  double j11 = 0.0, j21 = 0.0, j12 = 0.0, j22 = 0.0;
  for (int k = 1; k <= inodes; ++k) {
    j11 += N(k, 2) * X(1, k);
    j21 += N(k, 3) * X(1, k);
    j12 += N(k, 2) * X(2, k);
    j22 += N(k, 3) * X(2, k);
  }
  jac[0] = j11, jac[1] = j21, jac[2] = j12, jac[3] = j22;
}

// jac1 from a = x,xi, b = y,xi, c = x,eta, d = y,eta.
void first_deriv_jacobian(double a, double b, double c, double d, double* jac1) {
  // Chain rule for second derivatives: (N,xixi, N,etaeta, N,xieta) = jac1 (N,xx, N,yy, N,xy) plus
  // first-derivative terms, which callers subtract before applying the inverse.
  auto J = mat(jac1, 3, 3);
  J(1, 1) = a * a, J(1, 2) = b * b, J(1, 3) = 2.0 * a * b;
  J(2, 1) = c * c, J(2, 2) = d * d, J(2, 3) = 2.0 * c * d;
  J(3, 1) = a * c, J(3, 2) = b * d, J(3, 3) = a * d + b * c;
}

// Cartesian first and second derivatives of every node's shape function:
// d(k, 1..5) = N,x, N,y, N,xx, N,yy, N,xy.
struct Derivs {
  // Indexed by node minus one; only the first inodes rows are filled.
  double d[kMaxNodes][5];
  // Shape-function values copied from column 1.
  double n[kMaxNodes];
};

// First derivatives come from Cramer's rule on jac. For the second derivatives, jac2 · jacinv ·
// (N,xi, N,eta), the part due to the mapping's own curvature, is subtracted from the natural
// second derivatives, and the inverse of jac1 is applied to the result.
void cartesian_derivatives(const double* ncoords, double xi, double eta, int inodes, Derivs& out) {
  double jac[4], ns[kMaxNodes * 6];
  jacobian(ncoords, xi, eta, inodes, jac, ns);
  double jinv[4];
  ShellJacobianInverse(jac, jinv);
  auto Ji = cmat(jinv, 2, 2);
  double jac2[6];
  // ShellSecondDerivJacobian does not use xi and eta; it reads columns 4..6 of ns, computed at
  // this same point.
  ShellSecondDerivJacobian(ns, ncoords, xi, eta, jac2, inodes);
  auto J2 = cmat(jac2, 3, 2);
  double m[6];  // jac2 jacinv
  auto M = mat(m, 3, 2);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 2; ++j) M(i, j) = J2(i, 1) * Ji(1, j) + J2(i, 2) * Ji(2, j);
  double jac1[9], j1inv[9];
  ShellFirstDerivJacobian(jac, jac1);
  ShellFirstDerivJacobianInverse(jac1, j1inv);
  auto J1i = cmat(j1inv, 3, 3);
  const double det = jac[0] * jac[3] - jac[2] * jac[1];
  auto N = cmat(ns, inodes, 6);
  for (int k = 1; k <= inodes; ++k) {
    const double nxi = N(k, 2), neta = N(k, 3);
    double r[3];
    for (int i = 1; i <= 3; ++i) r[i - 1] = N(k, 3 + i) - (M(i, 1) * nxi + M(i, 2) * neta);
    double* d = out.d[k - 1];
    // N,x = (y,eta N,xi − y,xi N,eta)/det and N,y = (x,xi N,eta − x,eta N,xi)/det.
    d[0] = (jac[3] * nxi - jac[2] * neta) / det;
    d[1] = (jac[0] * neta - jac[1] * nxi) / det;
    for (int i = 1; i <= 3; ++i) d[1 + i] = J1i(i, 1) * r[0] + J1i(i, 2) * r[1] + J1i(i, 3) * r[2];
    out.n[k - 1] = N(k, 1);
  }
}

// Shear-row derivative matrix: xdir true for d/dx, false for d/dy.
void shear_deriv_matrix(const double* ncoords, double xi, double eta, double* db, int inodes, bool xdir) {
  // 2×40 means five dofs per node for up to 8 nodes. Zeroing first leaves all zeros for an
  // unsupported element and columns 31..40 zero for a 6-node one.
  auto D = mat(db, 2, 40);
  for (int m = 1; m <= 80; ++m) D.flat(m) = 0.0;
  if (!supported(inodes)) {
    report_unsupported();
    return;
  }
  Derivs dv;
  cartesian_derivatives(ncoords, xi, eta, inodes, dv);
  for (int k = 1; k <= inodes; ++k) {
    const double* d = dv.d[k - 1];
    const double nx = d[0], ny = d[1], nxx = d[2], nyy = d[3], nxy = d[4];
    // Node k owns columns c+1..c+5. The entries are the x or y derivatives of rows 7 and 8 of
    // ShellBMatrix; e.g. row 7 holds N,y on dof 3 and −N on dof 4, so d/dx gives N,xy and −N,x.
    const int c = 5 * (k - 1);
    if (xdir) {
      D(1, c + 3) = nxy, D(1, c + 4) = -nx;
      D(2, c + 3) = nxx, D(2, c + 5) = nx;
    } else {
      D(1, c + 3) = nyy, D(1, c + 4) = -ny;
      D(2, c + 3) = nxy, D(2, c + 5) = ny;
    }
  }
}

// r = hmat · (D u); u must hold 40 values in the GetDisplacementVector layout, and hmat is read as
// 2×2.
void shear_force_deriv(const double* u, const double* hmat, const double* ncoords, double xi, double eta,
                       double* r, int inodes, bool xdir) {
  // An unsupported element leaves db zero, so r comes out 0 after the error is reported.
  double db[80];
  shear_deriv_matrix(ncoords, xi, eta, db, inodes, xdir);
  auto D = cmat(db, 2, 40);
  double g[2] = {0.0, 0.0};
  for (int j = 1; j <= 40; ++j) g[0] += D(1, j) * u[j - 1], g[1] += D(2, j) * u[j - 1];
  auto H = cmat(hmat, 2, 2);
  r[0] = H(1, 1) * g[0] + H(1, 2) * g[1];
  r[1] = H(2, 1) * g[0] + H(2, 2) * g[1];
}

// The element's size: its longest edge, the straight distance between
// consecutive corners (the first three nodes of a 6-node triangle, the first
// four of an 8-node quadrilateral, else all inodes nodes in turn).
double element_size(const double* lncoords, int inodes) {
  // Fewer than one node gives 0. next wraps the last corner to the first, e.g. corner 3 → 1 for a
  // triangle; a unit-square quadrilateral gives 1.
  if (inodes < 1) return 0.0;
  // lncoords is node-major (inodes×3), unlike ncoords (3×inodes).
  auto L = cmat(lncoords, inodes, 3);
  const int corners = inodes == 6 ? 3 : inodes == 8 ? 4 : inodes;
  double size = 0.0;
  for (int k = 1; k <= corners; ++k) {
    const int next = k % corners + 1;
    double s = 0.0;
    for (int i = 1; i <= 3; ++i) s += (L(next, i) - L(k, i)) * (L(next, i) - L(k, i));
    size = std::max(size, std::sqrt(s));
  }
  return size;
}

}  // namespace

void ShellJacobian(const double* ncoords, double xi, double eta, double* jac, double* nshape, int inodes) {
  // Outputs are cleared before the check, so an unsupported element returns zeros. nshape is
  // cleared only for inodes > 0, since a negative count would give an invalid range.
  for (int m = 0; m < 4; ++m) jac[m] = 0.0;
  if (inodes > 0) std::fill(nshape, nshape + 6 * static_cast<index_t>(inodes), 0.0);
  if (!supported(inodes)) {
    report_unsupported();
    return;
  }
  jacobian(ncoords, xi, eta, inodes, jac, nshape);
}

// Cramer's rule for the 2×2: swap the diagonal, negate the off-diagonal and divide by the
// determinant; e.g. {2, 0, 0, 1} gives {0.5, 0, 0, 1}.
void ShellJacobianInverse(const double* jac, double* jacinv) {
  const double det = jac[0] * jac[3] - jac[2] * jac[1];
  jacinv[0] = jac[3] / det;
  jacinv[1] = -jac[1] / det;
  jacinv[2] = -jac[2] / det;
  jacinv[3] = jac[0] / det;
}

void ShellFirstDerivJacobian(const double* jac, double* jac1) {
  // Reorders jac to the helper's a = x,xi, b = y,xi, c = x,eta, d = y,eta.
  first_deriv_jacobian(jac[0], jac[2], jac[1], jac[3], jac1);
}

void ShellFirstDerivJacobianInverse(const double* jac1, double* jac1inv) {
  auto J = cmat(jac1, 3, 3);
  auto R = mat(jac1inv, 3, 3);
  // Cleared first so an exactly singular jac1 leaves zeros after the −3 report.
  for (int m = 1; m <= 9; ++m) R.flat(m) = 0.0;
  // Cofactors C(i, j).
  double c[3][3];
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      // Cyclic next indices build each 2×2 minor with its cofactor sign already included; e.g. i =
      // 2 takes rows 3 and 1, which reverses the sign of the rows-1-3 minor.
      const int i1 = i % 3 + 1, i2 = (i + 1) % 3 + 1, j1 = j % 3 + 1, j2 = (j + 1) % 3 + 1;
      c[i - 1][j - 1] = J(i1, j1) * J(i2, j2) - J(i1, j2) * J(i2, j1);
    }
  // Expansion along column 1.
  const double det = J(1, 1) * c[0][0] + J(2, 1) * c[1][0] + J(3, 1) * c[2][0];
  // Only an exact zero counts as singular.
  if (det == 0.0) {
    report(-3, "Singular first derivative of jacobian");
    return;
  }
  // The inverse is the adjugate, the transposed cofactors, divided by det.
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) R(i, j) = c[j - 1][i - 1] / det;
}

// jac2 rows are the xixi, etaeta and xieta derivatives, and its columns are x and y. nshape must
// come from the same point because the coordinate arguments are not used.
void ShellSecondDerivJacobian(const double* nshape, const double* ncoords, double, double, double* jac2,
                              int inodes) {
  auto J2 = mat(jac2, 3, 2);
  for (int m = 1; m <= 6; ++m) J2.flat(m) = 0.0;
  // With no nodes, jac2 stays zero.
  if (inodes < 1) return;
  auto N = cmat(nshape, inodes, 6);
  auto X = cmat(ncoords, 3, inodes);
  for (int k = 1; k <= inodes; ++k)
    for (int i = 1; i <= 3; ++i) {
      J2(i, 1) += N(k, 3 + i) * X(1, k);
      J2(i, 2) += N(k, 3 + i) * X(2, k);
    }
}

// 8×40 with five dofs per node. Rows 1–3 take N,x and N,y on dofs 1 and 2, rows 4–6 on dofs 4 and
// 5, and rows 7–8 pair the gradient of dof 3 with the shape value on dofs 4 and 5.
void ShellBMatrix(const double* ncoords, double xi, double eta, double* b, int inodes) {
  auto B = mat(b, 8, 40);
  for (int m = 1; m <= 320; ++m) B.flat(m) = 0.0;
  if (!supported(inodes)) {
    report_unsupported();
    return;
  }
  double jac[4], ns[kMaxNodes * 6];
  jacobian(ncoords, xi, eta, inodes, jac, ns);
  // Cartesian first derivatives from the same determinant as in cartesian_derivatives.
  const double det = jac[0] * jac[3] - jac[2] * jac[1];
  auto N = cmat(ns, inodes, 6);
  for (int k = 1; k <= inodes; ++k) {
    const double n = N(k, 1), nxi = N(k, 2), neta = N(k, 3);
    const double nx = (jac[3] * nxi - jac[2] * neta) / det;
    const double ny = (jac[0] * neta - jac[1] * nxi) / det;
    const int c = 5 * (k - 1);
    B(1, c + 1) = nx;
    B(2, c + 2) = ny;
    B(3, c + 1) = ny, B(3, c + 2) = nx;
    B(4, c + 5) = nx;
    B(5, c + 4) = -ny;
    B(6, c + 4) = -nx, B(6, c + 5) = ny;
    B(7, c + 3) = ny, B(7, c + 4) = -n;
    B(8, c + 3) = nx, B(8, c + 5) = n;
  }
}

void ShellxDerivBMatrix(const double* ncoords, double xi, double eta, double* xderivb, int inodes) {
  shear_deriv_matrix(ncoords, xi, eta, xderivb, inodes, true);
}

void ShellyDerivBMatrix(const double* ncoords, double xi, double eta, double* yderivb, int inodes) {
  shear_deriv_matrix(ncoords, xi, eta, yderivb, inodes, false);
}

// hmat times the x derivative of the two shear rows, applied to u.
void ShellxDerivShearForces(const double* u, const double* hmat, const double* ncoords, double xi, double eta,
                            double* xderivr, int inodes) {
  shear_force_deriv(u, hmat, ncoords, xi, eta, xderivr, inodes, true);
}

void ShellyDerivShearForces(const double* u, const double* hmat, const double* ncoords, double xi, double eta,
                            double* yderivr, int inodes) {
  shear_force_deriv(u, hmat, ncoords, xi, eta, yderivr, inodes, false);
}

// Treats column 3 of lncoords as a height over the local x, y plane and returns z,xx, z,yy and
// z,xy. These come from the same chain rule as cartesian_derivatives, applied to the local
// coordinates and summed over nodes. nshape must have six columns, as from the triangle or 8-node
// matrix.
void GetSurfaceCurvatures(const double* nshape, const double* lncoords, double* curv, int inodes) {
  curv[0] = curv[1] = curv[2] = 0.0;
  if (inodes < 1) return;
  auto N = cmat(nshape, inodes, 6);
  auto L = cmat(lncoords, inodes, 3);

  // a = x,xi, b = y,xi, c = x,eta, d = y,eta in local coordinates.
  double a = 0.0, b = 0.0, c = 0.0, d = 0.0;
  for (int k = 1; k <= inodes; ++k) {
    a += N(k, 2) * L(k, 1);
    b += N(k, 2) * L(k, 2);
    c += N(k, 3) * L(k, 1);
    d += N(k, 3) * L(k, 2);
  }
  const double det = a * d - c * b;
  double jac1[9], j1inv[9];
  first_deriv_jacobian(a, b, c, d, jac1);
  // If jac1 is exactly singular the inverse stays zero, so the curvatures come out 0 after the −3
  // report.
  ShellFirstDerivJacobianInverse(jac1, j1inv);
  auto J1i = cmat(j1inv, 3, 3);
  double jac2[6] = {0, 0, 0, 0, 0, 0};
  auto J2 = mat(jac2, 3, 2);
  for (int k = 1; k <= inodes; ++k)
    for (int i = 1; i <= 3; ++i) {
      J2(i, 1) += N(k, 3 + i) * L(k, 1);
      J2(i, 2) += N(k, 3 + i) * L(k, 2);
    }

  double kxx = 0.0, kyy = 0.0, kxy = 0.0;
  for (int k = 1; k <= inodes; ++k) {
    const double nx = (d * N(k, 2) - b * N(k, 3)) / det;
    const double ny = (a * N(k, 3) - c * N(k, 2)) / det;
    double r[3];
    for (int i = 1; i <= 3; ++i) r[i - 1] = N(k, 3 + i) - (J2(i, 1) * nx + J2(i, 2) * ny);
    const double z = L(k, 3);
    // kxx sums each node's second x-derivative times its z; kyy and kxy use rows 2 and 3 of the
    // inverse.
    kxx += (J1i(1, 1) * r[0] + J1i(1, 2) * r[1] + J1i(1, 3) * r[2]) * z;
    kyy += (J1i(2, 1) * r[0] + J1i(2, 2) * r[1] + J1i(2, 3) * r[2]) * z;
    kxy += (J1i(3, 1) * r[0] + J1i(3, 2) * r[1] + J1i(3, 3) * r[2]) * z;
  }
  curv[0] = kxx, curv[1] = kyy, curv[2] = kxy;
}

// Principal curvatures from the Mohr circle: centre m, radius r, k1 = m + r, k2 = m − r, and
// kappa[0] takes the one of larger magnitude. E.g. kxx = 2, kyy = 0, kxy = 0 gives k1 = 2, k2 = 0,
// kappa = {2, 0}, and delta = pi/2 from the kyy branch.
void GetCurvatures(const double* nshape, const double* lncoords, double& delta, double* kappa, int inodes) {
  constexpr double kHalfPi = 1.5707963267948966;
  constexpr double kPi = 3.141592653589793;
  // Curvatures count as 0 below this times the reciprocal of the element's
  // size: the verdicts (flat or curved, principal frame or not) are those of
  // the element's shape, the same in every length unit.
  constexpr double kTiny = 1e-6;
  // Outputs are set first so an element with no nodes returns zeros.
  delta = 0.0;
  kappa[0] = kappa[1] = 0.0;
  if (inodes < 1) return;
  double k[3];
  GetSurfaceCurvatures(nshape, lncoords, k, inodes);
  const double kxx = k[0], kyy = k[1], kxy = k[2];
  // E.g. a size of 2 makes any |c| below 5e-7 negligible.
  const double size = element_size(lncoords, inodes);
  auto negligible = [size](double c) { return std::abs(c) * size < kTiny; };

  const double m = (kxx + kyy) / 2.0;
  const double r = std::sqrt((kxx - kyy) * (kxx - kyy) / 4.0 + kxy * kxy);
  const double k1 = m + r, k2 = m - r;
  const double kd = std::abs(k1) > std::abs(k2) ? k1 : k2;
  const double ko = std::abs(k1) > std::abs(k2) ? k2 : k1;
  if (negligible(kd)) {
    kappa[0] = kappa[1] = 0.0;
    delta = 0.0;
  } else {
    kappa[0] = kd;
    // A second curvature under 1/20 of the first is dropped; ko = 0 gives an infinite ratio and
    // also yields 0.
    kappa[1] = std::abs(kd / ko) > 20.0 ? 0.0 : ko;
  }

  if (std::abs(kxy) * size > kTiny) {
    // Half the angle of (kxx - kyy, 2 kxy): the direction of k1, in the
    // quadrant the signs give (the arctangent of the quotient where
    // kxx >= kyy, the same value as the two-argument form there); the
    // quarter turn for kd > 0 puts delta on the direction of kappa(2).
    const double dk = kxx - kyy;
    // dk = 0 sends the quotient to ±infinity and atan to ±pi/2. E.g. kxx = kyy = 1, kxy = 1 gives
    // t = pi/2 and delta = pi/4, and kd = 2 > 0 then adds pi/2 for 3pi/4.
    const double t = std::atan(2.0 * kxy / dk);
    delta = (dk < 0.0 ? t + (kxy > 0.0 ? kPi : -kPi) : t) / 2.0;
    if (kd > 0.0) delta += kHalfPi;
  } else if (negligible(kxx)) {
    delta = 0.0;
  } else if (negligible(kyy)) {
    delta = kd >= 0.0 ? kHalfPi : -kHalfPi;
  }
  // Nearly equal principal curvatures: no direction.
  if (std::abs(k1 / k2 - 1.0) < 0.01) delta = 0.0;
}

// u holds five values per node, node k at indices 5(k−1)..5k−1, and nmotion is mdof×inodes, one
// column per node. Only the first min(mdof, 5) rows are copied: mdof = 6 drops row 6, and mdof = 3
// leaves dofs 4 and 5 zero.
void GetDisplacementVector(const double* nmotion, double* u, int inodes, int mdof) {
  for (int m = 0; m < 40; ++m) u[m] = 0.0;
  // More than 8 nodes would exceed the 40 entries of u, so it reports −2 and leaves u zero.
  if (inodes > kMaxNodes) {
    report(-2, "More than 8 nodes in GetDisplacementVector");
    return;
  }
  if (mdof < 1 || inodes < 1) return;
  auto M = cmat(nmotion, mdof, inodes);
  const int ncopy = std::min(mdof, 5);
  for (int k = 1; k <= inodes; ++k)
    for (int i = 1; i <= ncopy; ++i) u[5 * (k - 1) + i - 1] = M(i, k);
}

}  // namespace taviro::elementhandling
