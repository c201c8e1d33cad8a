// Transverse shear stiffness of a laminate and the through-thickness
// recovery of the transverse stresses of a laminated shell.
//
// Transverse shear vectors and 2 x 2 matrices are ordered (yz, xz): index 1
// the 23 component, index 2 the 13 component.  Stacks as in laminate.hpp:
// plyelastic(9, nplies) (rows 8 and 9 are G13 and G23), plyorientation
// (degrees), plythickness, ply 1 at the bottom, z from the mid-plane.
// Section arrays carry a trailing section index: sectionlist(nplies, nsec)
// with an empty-slot marker `defint` (a section's plies are the slots before
// the first marker), plyorientation and plythickness (nplies, nsec),
// plyelastic (9, nplies, nsec), the section z tables plyzcoord
// (2 nplies + 1, nsec).
//
// Small f matrix: the transverse shear stresses at a height per unit
// transverse shear force.  Section f tables (2 nplies + 1, 4, nsec) hold it
// at every point of the section z table, entries (f11, f21, f12, f22); the
// readers take one section's table (2 nplies + 1, 4) and read a row p as
// M_p = [[c1, c2], [c3, c4]].
//
// Section-point z lists: `nzcrd` heights from the bottom face in which ply i
// owns plysectionpoint(i) points after its first one (the last point of a
// ply is the first of the next).  Through-thickness integral tables are
// (3, 3, nzcrd), or (3, 1, nzcrd) for the thermal vector.
//
// Ply numbers and section-point layouts that do not fit the arrays are
// refused: a -2 report ("... out of range in <routine>", "Section point
// counts do not match in <routine>") and zero results.
//
// The section routines form each section's stiffness, compliance blocks,
// factors and decoupling angle once and evaluate every point from them;
// the readers are plain loops over caller storage for the element kit.
#pragma once

#include "core/array.hpp"

namespace taviro::laminate {

// ---------------------------------------------------------------------------
// Transverse shear stiffness.

// Integrals of the off-axis reduced ply stiffness Qbar from the bottom face
// to the height zcrd in ply iply: aprt of Qbar, bprt of Qbar z.
void GetPartialAMatrix(const double* plyelastic, const double* plyorientation, const double* plythickness,
                       double zcrd, int iply, double* aprt, int nplies);
void GetPartialBMatrix(const double* plyelastic, const double* plyorientation, const double* plythickness,
                       double zcrd, int iply, double* bprt, int nplies);

// Small f matrix at the height zcrd in ply iply, with the laminate factors
// fa = A^-1 B (D*)^-1 and fb = (D*)^-1: the direct terms of the shape in the
// axes of the stack's dominant family, turned back; where other families
// come close in weight, the blend of that over the families by their shares
// (GetDecoupFamilyShares in laminate_plyangle.hpp).
void GetSmallFMatrix(const double* plyelastic, const double* plyorientation, const double* plythickness, double zcrd,
                     const double* fa, const double* fb, int iply, double* smallf, int nplies);

// Shear correction factors sk(2) (yz, xz) of a stack whose thickness-weighted
// ply shear stiffness is hlam(2,2).
void GetShearCorrectFactors(const double* hlam, const double* plyelastic, const double* plyorientation,
                            const double* plythickness, double* sk, int nplies);

// H by shear correction factors (method 0), by the complementary energy of
// the shear shape with three Gauss points per ply (method 1), and by a
// four-point quadrature of the flat G shear shape of the section tables
// (method 2).
void GetHMatrixShearCorrect(const double* plyelastic, const double* plyorientation, const double* plythickness,
                            double* hshear, int nplies);
void GetHMatrixImprovedShear(const double* plyelastic, const double* plyorientation, const double* plythickness,
                             double* hext2d, int nplies);
void GetHMatrixQuadrature(const double* plyelastic, const double* plyorientation, const double* plythickness,
                          double* hquad, int nplies);

// sehmatrix(2, 2, nsec): H of every section by `method` (0, 2, anything else
// the improved method; default 1); empty sections and sections without
// elastic values keep zeros.
void GetSectionHMatrix(const int* sectionlist, const double* plyorientation, const double* plythickness,
                       const double* plyelastic, double* sehmatrix, int nplies, int nsec, const int* method = nullptr,
                       const int* defint = nullptr);

// ---------------------------------------------------------------------------
// Through-thickness integrals and stress recovery.

// xint(3, 3, nzcrd): the integral from the bottom face of Qbar z^(expo - 1)
// at every point of a section-point z list; with thflag 1 the vector
// Qbar alpha (alpha1, alpha2 in rows 10 and 11 of plyprops) in column 1.
void GetArbitraryLaminateIntegral(double expo, const double* plyprops, const double* plyorientation,
                                  const double* plyzcoord, const int* plysectionpoint, double* xint, int nzcrd,
                                  int nplies, int nprops, const int* thflag = nullptr);

// pij = p0 - (ki + kj) p1 + ki kj p2 at every point, arrays (3, pdim, nzcrd).
void getpartialabwithcurvature(const double* p0, const double* p1, const double* p2, double ki, double kj,
                               double* pij, int pdim, int nzcrd);

// The curvature-weighted second integrals (C form, or D form for cdflag 1)
// over a z list in which every ply owns the same number of points: the
// integral from the first point of pij / ((1 - ki z)(1 - kj z)), pij the
// weighted first integral of the C or D form; symmetric in ki and kj, NaN
// past a centre of curvature inside the list.  ndim 3, or 1 for the
// thermal vector.
void GetPartialCDwithCurvature(const double* pij, const double* plyprops, const double* plyorientation,
                               const double* plyzcoord, const int* plysectionpoint, double ki, double kj, int cdflag,
                               double* xij, int ndim, int nzcrd, int nplies, int nprops);

// Compliance blocks: D* = D - B A^-1 B, dtstar = D*^-1, btstar = dtstar B A^-1,
// atstar = A^-1 + A^-1 B dtstar B A^-1.
void GetABDTilde(const double* a, const double* b, const double* d, double* atstar, double* btstar, double* dtstar);

// fg = p1 tstar1 - p2 tstar2 (fgflag > 0) or p2 tstar2 - p1 tstar1 per point.
void GetPartialFG(const double* p1, const double* p2, const double* tstar1, const double* tstar2, int fgflag,
                  double* fg, int nzcrd);

// The section f tables plysmallf(2 nplies + 1, 4, nsec).
void GetSectionFMatrix(const int* sectionlist, const double* plyorientation, const double* plythickness,
                       const double* plyzcoord, const double* plyelastic, double* plysmallf, int nplies, int nsec,
                       const int* defint = nullptr);

// The section F (fgflag <= 0) or G (fgflag > 0) tables of curved shells,
// shear form (csflag != 0) or normal-stress form (csflag 0), with the shell
// curvatures xycurv = (kx, ky) (default zero).  The F forms combine the
// integrals with (atstar, btstar), the G forms with (A^-1 B D*^-1, dtstar):
// the membrane factor of the G forms is the transpose of btstar, so the flat
// G shear shape vanishes at both faces of any stack.
void GetArbitrarySectionFG(const int* sectionlist, const double* plyorientation, const double* plythickness,
                           const double* plyzcoord, const double* plyelastic, int csflag, int fgflag, double* fg,
                           int nplies, int nsec, const double* xycurv = nullptr, const int* defint = nullptr);

// The same table for one section (its columns of the section arrays, fg
// (2 nplies + 1, 4)) with the curvatures kx, ky and the empty-slot marker
// `unset`, in caller work storage: `work` ArbitrarySectionFGWork(nplies)
// doubles, `iwork` nplies + 1 integers.  Allocates nothing.
index_t ArbitrarySectionFGWork(int nplies);
void GetSectionFGColumn(const int* sectionlist, const double* plyorientation, const double* plythickness,
                        const double* plyzcoord, const double* plyelastic, int csflag, int fgflag, double kx,
                        double ky, double* fg, int nplies, int unset, double* work, int* iwork);
// Both forms at once from one set of integrals: the normal-stress form into
// fgnormal and the shear form into fgshear (either may be null).
void GetSectionFGColumns(const int* sectionlist, const double* plyorientation, const double* plythickness,
                         const double* plyzcoord, const double* plyelastic, int fgflag, double kx, double ky,
                         double* fgnormal, double* fgshear, int nplies, int unset, double* work, int* iwork);

// The normal curvatures ka along and kb across the axis at (c, s) = (cos,
// sin) of its angle from x, of the curvature tensor kappa = (kxx, kyy, kxy).
inline void NormalCurvatures(const double* kappa, double c, double s, double& ka, double& kb) {
  const double kxx = kappa[0], kyy = kappa[1], kxy = kappa[2];
  ka = kxx * c * c + 2.0 * kxy * c * s + kyy * s * s;
  kb = kxx * s * s - 2.0 * kxy * c * s + kyy * c * c;
}

// The curved tables as the recovery of curved shells uses them, built like
// the flat shear shape: per family of the stack that takes part in the
// shape (ply angles less the family's angle) with the surface's normal
// curvatures along the family's axes from the curvature tensor kappa =
// (kxx, kyy, kxy) in the section's axes (the twist in those axes left out),
// the direct columns kept, turned back into the section's axes and blended
// by the families' shares, the same shares as the flat shape's, so that the
// tables tend to the flat ones as kappa vanishes.
// Both forms as GetSectionFGColumns gives them; `work`
// DecoupledSectionFGWork(nplies) doubles, `iwork` nplies + 1 integers.
// Allocates nothing.
index_t DecoupledSectionFGWork(int nplies);
void GetDecoupledSectionFGColumns(const int* sectionlist, const double* plyorientation, const double* plythickness,
                                  const double* plyzcoord, const double* plyelastic, int fgflag, const double* kappa,
                                  double* fgnormal, double* fgshear, int nplies, int unset, double* work, int* iwork);

// The small f matrix at the height zpos of ply iply: quadratic Lagrange
// interpolation of the three table rows of the ply.  A height outside the
// ply is reported (-2 "Error during the calculation of f(z)") and
// extrapolated.
void GetArbitrarySmallF(int iply, double zpos, const double* zcoord, const double* smallfmatrix, double* afmat,
                        int nplies);

// Transverse shear stresses (23, 13) in ply axes of the shear force r (yz,
// xz) at nspt points per ply (bottom, middle..., top; the top alone for one
// point): xytss(nplies nspt, 2).
void GetExt2DShearStress(const double* r, const double* plyorientation, const double* smallfmatrix, int nspt,
                         double* xytss, int nplies);

// Transverse normal stress s33(2 nplies + 1) from the load derivatives rdx,
// rdy, integrated from the bottom face (0 there) or from the top face
// (s33bc there).
void GetNormalStressFromBottom(const double* rdx, const double* rdy, const double* zcoord, const double* smallfmatrix,
                               double* s33, int nplies);
void GetNormalStressFromTop(const double* rdx, const double* rdy, double s33bc, const double* zcoord,
                            const double* smallfmatrix, double* s33, int nplies);

// Curvature-weighted integral of a membrane stress through the ply z table
// (three section points per ply), from its ply bottom and top values
// sbt(2 nplies).
void GetIntegralOfMembraneNormalStress(const double* sbt, const double* plyzcoord, const int* plysectionpoint,
                                       double ki, double kj, double* sint, int nzcrd, int nplies);

}  // namespace taviro::laminate
