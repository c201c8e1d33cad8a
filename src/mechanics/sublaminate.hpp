// Local buckling of delaminated sublaminates.
//
// A sublaminate (the plies on one side of a delaminated interface) buckles
// over the delaminated region.  Its out-of-plane deflection is approximated
// by six Ritz functions w = env(xi, eta) * {1, xi, eta, xi eta, xi^2, eta^2}
// with xi = x / a, eta = y / b over the region's own axes:
//   shape 1 ellipse    env = (1 - xi^2 - eta^2)^2 over the unit disc
//   shape 2 rectangle  env = (1 - xi^2)^2 (1 - eta^2)^2 over [-1, 1]^2
//   shape 3 rectangle, tangent variant  env = (1 - xi^2)(1 - eta^2)
// (shape 0: no delamination).  `a` and `b` are therefore the half-extents of
// the region.  The integrals of the Ritz functions are fixed coefficient
// tables: five bending tables (the D11, D22, D12 + 2 D66, D16 and D26 terms)
// and three geometric tables (the Nx, Ny and Nxy terms), all 6 x 6 and
// symmetric.  The ellipse tables are stored as exact fractions, the
// rectangle tables as small numbers multiplied entry by entry by a common
// factor.
//
// On top of the matrices: the buckling strain of one sublaminate (power
// iteration on KK^-1 KG), the progressive buckling analysis of a laminate
// with delaminations at several interfaces, and the buckling record tables
// of every section and damage event.
//
// Buckling record of one event (a row of the record lists):
//   real(12): eps, nx / comprstrength, nx, a, b, orientation (degrees),
//             six Ritz coefficients of the mode (unit norm)
//   int(4):   interface, first ply, last ply, 1 for an upper sublaminate
//             (0 for a lower one and for the closing row)
#pragma once

namespace taviro::sublaminate {

// Coefficient tables, kk(6,6) / kg(6,6).  Selectors: kktype 1|11 D11,
// 2|22 D22, 3|33 D12 + 2 D66, 4|16 D16, 5|26 D26; kgtype 1|11 Nx, 2|22 Ny,
// 3|33 Nxy.  Any other selector leaves zeros and records -2.
void GetKKEllipse(int kktype, double* kk);
void GetKKRectangle(int kktype, double* kk);
void GetKKRectTang(int kktype, double* kk);
void GetKGEllipse(int kgtype, double* kg);
void GetKGRectangle(int kgtype, double* kg);
void GetKGRectTang(int kgtype, double* kg);

// Bending stiffness of the Ritz problem from the reduced bending stiffness
// dred(3,3) (upper triangle read), half-sizes a, b and the shape code.
// dshape 0 gives zeros; a code outside 0..3 zeros and a -2 record.
void GetSubKK(const double* dred, double a, double b, int dshape, double* subkk);

// Geometric stiffness of the Ritz problem for the membrane forces nglob(3)
// of the laminate frame, carried by the sublaminate stiffness abd(6,6)
// (with its inverse abdinv) in the frame of a delamination turned by
// `dangle` degrees.
void GetSubKG(const double* nglob, const double* abd, const double* abdinv, double a, double b, double dangle,
              int dshape, double* subkg);

// Buckling strain `eps`, critical stress `nx` (force per width over the
// sublaminate thickness) and mode eigvec(6) of the plies plyelastic(9,n),
// plyorientation(n), plythickness(n) over the delamination dsize = (a, b,
// orientation in degrees) under the membrane forces nglob(3), from the
// dominant eigenvalue: a negative eps means that the reversed load buckles
// first.  A singular problem gives infinite eps and nx and a zero mode.
void GetSubLamBucklingStrain(const double* dsize, const double* nglob, const double* plyelastic,
                             const double* plyorientation, const double* plythickness, int dshape, double& eps,
                             double& nx, double* eigvec, int nplies);

// Progressive buckling of a stack with delaminations plydelamination(3,
// nplies - 1) of shapes plydshape(nplies - 1): records (12, nplies - 1) and
// (4, nplies - 1), one row per buckling event and a closing row for the
// remaining stack (dropped when it has no row left).  A sublaminate buckles
// only in compression: where the dominant eigenvalue is not positive, the
// largest positive one gives its row, and without one it has no buckling
// load (infinite eps and nx, zero mode).  epsbuck is the strain of the
// first event, 0 when there is none.
void DelaminatedBucklingAnalysis(double comprstrength, const double* plyelastic, const double* plyorientation,
                                 const double* plythickness, const double* plydelamination, const int* plydshape,
                                 double& epsbuck, double* bukrealdatalist, int* bukintdatalist, int nplies);

// Record tables of every section and damage event: bukrealdatalist(12,
// nplies - 1, ndmg, nsec) and bukintdatalist(4, nplies - 1, ndmg, nsec) from
// the delaminations delamdds(3, nplies - 1, ndmg) with shapes plydshape(
// nplies - 1, ndmg) and the section ply tables (nplies, nsec); a section's
// plies are the slots of sectionlist before the first `defint`
// (2147483647 by default).
void GetBukDataFromDDS(double* bukrealdatalist, int* bukintdatalist, const double* delamdds, const int* plydshape,
                       const double* comprstrength, const double* plyelastic, const double* plyorientation,
                       const double* plythickness, const int* sectionlist, int ndmg, int nplies, int nsec,
                       const int* defint = nullptr);

}  // namespace taviro::sublaminate

#include "core/array.hpp"

namespace taviro::sublaminate::detail {

// Shape codes per (interface, event): shape(i, e) = p[(i - 1) si + (e - 1) se].
// Strides of 0 give one code for every interface and event.
struct ShapeCodes {
  const int* p;
  index_t si, se;
  int operator()(index_t i, index_t e) const { return p[(i - 1) * si + (e - 1) * se]; }
};

// GetBukDataFromDDS over tables whose extents may exceed the counts (the
// shared analysis tables): every view must cover the counts,
//   real (>= 12, >= nplies - 1, >= ndmg, >= nsec), ints (>= 4, ...),
//   delamdds (>= 3, >= nplies - 1, >= ndmg), plyelastic (>= 9, >= nplies,
//   >= nsec), plyorientation / plythickness / sectionlist (>= nplies,
//   >= nsec), comprstrength (>= nsec);
// the callers check that.  Rows 1 .. nplies - 1 of each event are written.
void BukDataFromDDS(View<double, 4> real, View<int, 4> ints, View<const double, 3> delamdds, ShapeCodes shapes,
                    View<const double, 1> comprstrength, View<const double, 3> plyelastic,
                    View<const double, 2> plyorientation, View<const double, 2> plythickness,
                    View<const int, 2> sectionlist, int ndmg, int nplies, int nsec, int defint);

}  // namespace taviro::sublaminate::detail
