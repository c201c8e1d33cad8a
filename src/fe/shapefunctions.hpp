// Isoparametric shape functions of the five element families and the
// shape-function matrices built from them.
//
// Natural coordinates and local node numbering:
//   truss3  xi in [-1, 1]; nodes at -1, 0 (middle), +1.
//   tria6   area coordinates xi, eta; corners (0,0), (1,0), (0,1), then the
//           mid-edge nodes of edges 1-2, 2-3, 3-1.
//   quad4   xi, eta in [-1, 1]; corners (-1,-1), (1,-1), (1,1), (-1,1).
//   quad8   corners as quad4, then the mid-side nodes of edges 1-2, 2-3,
//           3-4, 4-1.
//   hex8    nodes 1..4 on zeta = -1 as quad4, node 4 + k above node k.
// Derivative ordinals: 1 = xi, 2 = eta, 3 = zeta.
//
// The family routines check their ordinals first, then the node, and answer
// a bad argument with error -2 and the value 0.  The matrix routines are the
// heap-free kernels of the shell kinematics: they never report.
#pragma once

namespace taviro::truss3 {

double Truss3SF(double xi, int inode);
double Truss3FirstDerivSF(double xi, int inode);

}  // namespace taviro::truss3

namespace taviro::tria6 {

double Tria6SF(double xi, double eta, int inode);
double Tria6FirstDerivSF(double xi, double eta, int inode, int idvar);
double Tria6SecondDerivSF(double xi, double eta, int inode, int idvar, int iidvar);

}  // namespace taviro::tria6

namespace taviro::quad4 {

double Quad4SF(double xi, double eta, int inode);
double Quad4FirstDerivSF(double xi, double eta, int inode, int idvar);

}  // namespace taviro::quad4

namespace taviro::quad8 {

double Quad8SF(double xi, double eta, int inode);
double Quad8FirstDerivSF(double xi, double eta, int inode, int idvar);
double Quad8SecondDerivSF(double xi, double eta, int inode, int idvar, int iidvar);

}  // namespace taviro::quad8

namespace taviro::hex8 {

double Hex8SF(double xi, double eta, double zeta, int inode);
double Hex8FirstDerivSF(double xi, double eta, double zeta, int inode, int idvar);
double Hex8SecondDerivSF(double xi, double eta, double zeta, int inode, int idvar, int iidvar);

}  // namespace taviro::hex8

namespace taviro::elementhandling {

// nshape(6,6): row = node; columns N, N,xi, N,eta, N,xixi, N,etaeta, N,xieta.
void Tria6ShapeFunMatrix(double xi, double eta, double* nshape);
// nshape(4,3): columns N, N,xi, N,eta.
void Quad4ShapeFunMatrix(double xi, double eta, double* nshape);
// nshape(8,6): columns as for the triangle.
void Quad8ShapeFunMatrix(double xi, double eta, double* nshape);
// nshape(8,9): N, N,xi, N,eta, N,zeta, three zero columns (the pure second
// derivatives), N,xieta, N,xizeta.
void Hex8ShapeFunMatrix(double xi, double eta, double zeta, double* nshape);

}  // namespace taviro::elementhandling
