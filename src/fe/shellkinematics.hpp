// Kinematics of the shear-deformable 6-node triangular and 8-node
// quadrilateral shells in the element's local (in-plane) coordinates.
//
// ncoords(3, inodes): x, y, z of each local node (column = node); only x and
// y enter the Jacobians.  nshape(inodes, 6): N, N,xi, N,eta, N,xixi, N,etaeta,
// N,xieta.  jac(2, 2): row 1 = (x,xi, y,xi), row 2 = (x,eta, y,eta).
// jac1(3, 3) and jac2(3, 2) carry second derivatives from Cartesian to
// natural coordinates:
//   (N,xixi, N,etaeta, N,xieta) = jac1 (N,xx, N,yy, N,xy) + jac2 (N,x, N,y).
// Five nodal degrees of freedom (u, v, w, rotation 1, rotation 2); element
// vectors have 40 entries, node k in entries 5(k-1)+1 .. 5k.  Generalised
// strains (rows of B): e11, e22, g12, k11, k22, k12, g23, g13.
//
// All routines are fixed-size and heap-free.
#pragma once

namespace taviro::elementhandling {

// Jacobian and shape-function matrix at (xi, eta).  inodes other than 6 or 8
// records error -3 and leaves both zero.
void ShellJacobian(const double* ncoords, double xi, double eta, double* jac, double* nshape, int inodes);
// Closed-form 2 x 2 inverse (the determinant is not tested).
void ShellJacobianInverse(const double* jac, double* jacinv);
void ShellFirstDerivJacobian(const double* jac, double* jac1);
// Adjugate over determinant; a determinant of exactly 0 records error -3 and
// gives the zero matrix.
void ShellFirstDerivJacobianInverse(const double* jac1, double* jac1inv);
// jac2 from the second-derivative columns of nshape (xi and eta are not used).
void ShellSecondDerivJacobian(const double* nshape, const double* ncoords, double xi, double eta, double* jac2,
                              int inodes);

// Strain-displacement matrix b(8, 40).  An unsupported node count leaves b zero.
void ShellBMatrix(const double* ncoords, double xi, double eta, double* b, int inodes);
// x- and y-derivatives (2, 40) of the transverse-shear rows g23, g13 of b.
void ShellxDerivBMatrix(const double* ncoords, double xi, double eta, double* xderivb, int inodes);
void ShellyDerivBMatrix(const double* ncoords, double xi, double eta, double* yderivb, int inodes);
// x- and y-derivatives of the transverse shear forces: hmat (D u).
void ShellxDerivShearForces(const double* u, const double* hmat, const double* ncoords, double xi, double eta,
                            double* xderivr, int inodes);
void ShellyDerivShearForces(const double* u, const double* hmat, const double* ncoords, double xi, double eta,
                            double* yderivr, int inodes);

// Second derivatives curv = (kxx, kyy, kxy) of the surface z(x, y) through
// the nodes lncoords(inodes, 3), from nshape(inodes, 6) at one point: the
// curvatures of the surface along the local axes, signed with respect to the
// local z-axis.
void GetSurfaceCurvatures(const double* nshape, const double* lncoords, double* curv, int inodes);

// Principal curvatures kappa(2) (dominant first; the other 0 when it is more
// than 20 times smaller) and their direction delta (radians) of the surface
// z(x, y) through the nodes lncoords(inodes, 3), from nshape(inodes, 6).
// Every test of a curvature against 1e-6 takes it times the element's longest
// edge (corner to corner), so the verdicts do not depend on the length unit.
void GetCurvatures(const double* nshape, const double* lncoords, double& delta, double* kappa, int inodes);

// Gathers the first min(mdof, 5) rows of nmotion(mdof, inodes) into u(40).
// More than 8 nodes records error -2 and leaves u zero.
void GetDisplacementVector(const double* nmotion, double* u, int inodes, int mdof);

}  // namespace taviro::elementhandling
