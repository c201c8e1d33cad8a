// Classical lamination theory: through-thickness coordinates, A, B and D
// matrices, laminate engineering constants, sublaminates, lamination
// parameters, ply strains and ply bottom/top stresses.
//
// A stack of `nplies` plies is given ply by ply, ply 1 at the bottom:
//   plyelastic(9, nplies)   ply elastic property vectors (E1 ... G23)
//   plyorientation(nplies)  ply angles in degrees (radians in GetVMatrix)
//   plythickness(nplies)
// z is measured from the mid-plane of the stack (bottom face -h/2, top face
// +h/2), less an optional reference offset.  Ply positions: 0 bottom,
// 1 middle, 2 top.  A ply z table of n plies has 2n + 1 entries: entry
// 2i - 1 the bottom of ply i, 2i its middle, 2n + 1 the top of ply n.
//
// A, B, D are 3 x 3 in the order (x, y, xy) with engineering shear; the
// laminate stiffness is the 6 x 6 [[A, B], [B, D]] relating (N, M) to the
// section strains (eps_x, eps_y, gamma_xy, kappa_x, kappa_y, kappa_xy).
#pragma once

#include <string_view>

namespace taviro::laminate {

// z of ply `iply` at position `zpos` (2 top, 1 middle, anything else the
// bottom), less `refoffset` when given.  A ply number whose sums would run
// past the stack (top: above nplies; middle: outside 1..nplies; bottom:
// above nplies + 1) is reported and gives 0.
double GetPlyZCoord(const double* plythickness, int iply, int zpos, int nplies, const double* refoffset = nullptr);

// Section z tables plyzcoord(2 nplies + 1, nsec): each section centred on its
// own plies, the slots before the first `defint` (default 2147483647) of its
// column of `sectionlist`(nplies, nsec).
void GetSectionZCoord(const int* sectionlist, const double* plythickness, double* plyzcoord, int nplies, int nsec,
                      const int* defint = nullptr);

// Membrane, coupling and bending stiffness of a stack.
void GetAMatrix(const double* plyelastic, const double* plyorientation, const double* plythickness, double* a,
                int nplies);
void GetBMatrix(const double* plyelastic, const double* plyorientation, const double* plythickness, double* b,
                int nplies);
void GetDMatrix(const double* plyelastic, const double* plyorientation, const double* plythickness, double* d,
                int nplies);

// A, B and D together, in one pass over the plies (each ply's off-axis
// stiffness computed once); the same values as the three routines above.
// Any of a, b, d may be null when not wanted.
void GetABDMatrices(const double* plyelastic, const double* plyorientation, const double* plythickness, double* a,
                    double* b, double* d, int nplies);

// sqrt(0.5 D11 D22 (1 + (D12 + 2 D66) / sqrt(D11 D22))).
double GetEffectivePlateStiffness(const double* plyelastic, const double* plyorientation, const double* plythickness,
                                  int nplies);

// abd(6,6) = [[A, B], [B, D]].
void GetABDMatrix(const double* a, const double* b, const double* d, double* abd);

// D* = D - B A^-1 B.
void GetReducedBendingStiffness(const double* a, const double* b, const double* d, double* dred);

// Membrane (slots 1-4) and flexural (5-8) Ex, Ey, Gxy, nu_xy of a laminate of
// thickness h; `tcflag` true takes plain stiffness averages instead of the
// inverse of abd.
void GetEngConstsFromABDMatrix(const double* abd, double h, double* eng, const bool* tcflag = nullptr);

// The thinner run of plies on one side of interface `intface` (between plies
// i and i + 1): (i + 1, nplies) or (1, i); equal thicknesses give the upper.
// An interface outside 0..nplies is reported and gives (0, 0).
void GetSubLaminateStack(const double* plythickness, int intface, int* sublamstack, int nplies);

// A ("A"), B ("B") or D ("D") of the plies sublamstack(1) .. sublamstack(2)
// taken alone; any other selector gives zeros.
void GetSubLaminateXMatrix(std::string_view slflag, const double* plyelastic, const double* plyorientation,
                           const double* plythickness, const int* sublamstack, double* xsub, int nplies);

// Lamination parameters v(4,3): rows cos 2t, cos 4t, sin 2t, sin 4t; columns
// A, B, D.  Ply angles in radians.
void GetVMatrix(const double* plyorientation, const double* plythickness, double* v, int nplies);

// Strains (eps_x, eps_y, gamma_xy) at each z of a list from section strains.
void GetPlyStrain(const double* se, const double* plyzcoord, double* plystrain, int nzcrd);

// Strains in ply axes at the bottom, middle and top of every ply:
// plystrain(3, 3 nplies), z less `reference`.
void GetSectionStrain(const double* se, const double* plyorientation, const double* plythickness, double* plystrain,
                      int nplies, const double* reference = nullptr);

// Bottom and top stress of each ply, sbt(6, 2 nplies), picked from the
// section-point stresses sestress(6, nzcrd) with plysectionpoint(nplies)
// points per ply (all positive, adding up to nzcrd; otherwise reported and
// left zero).  Column 1 is point 1 and column 2 nplies point nzcrd; the top
// of ply j is the first point p >= 2 divisible by the cumulative count of
// plies 1 .. j, and point p + 1 the bottom of ply j + 1.  With a single
// point in ply 1 the top of ply 1 is therefore point 2.
void GetPlyBottomTopStress(const double* sestress, const int* plysectionpoint, double* sbt, int nzcrd, int nplies);

}  // namespace taviro::laminate
