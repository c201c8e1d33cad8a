// Relations between the ply orientations of a stack: the decoupling angle of
// a laminate, the orientation difference of a ply to a neighbour, and the
// Chai factors of an interface.
//
// Stacks as in laminate.hpp: plyelastic(9, nplies), plyorientation(nplies)
// in degrees, plythickness(nplies), ply 1 at the bottom.
#pragma once

namespace taviro::laminate {

// The dominant orientation (degrees) of a stack: plies fall into families of
// angles that differ by 0, +-90 or +-180 degrees (exactly), each family
// taking the angle of the ply that opened it; ply i weighs
// (t_i / h) |E1 - E2| / min(E1, E2) max(E1, E2) / max(E1, E2 of ply 1), and
// the family of the largest total weight wins, the first-opened one on equal
// weights.  One ply: its angle; no plies: 0.
double GetDecoupAngle(const double* plyelastic, const double* plyorientation, const double* plythickness,
                      int nplies);

// The families that tie for the largest weight (within the relative
// tolerance of GetDecoupAngle): their angles (each family's first ply, as
// written) into `angles` (room for nplies), ordered by the angle reduced into
// [0, 90); returns their count: 1 without a tie, so that the one angle is
// GetDecoupAngle's; 0 without plies.
int GetDecoupFamilies(const double* plyelastic, const double* plyorientation, const double* plythickness,
                      int nplies, double* angles);

// Orientation of ply `iply` less that of its lower (luflag 0) or upper
// (luflag 1) neighbour, degrees; 0 where there is no neighbour.  Any other
// luflag records -3 and gives 0; a ply outside 1..nplies records -2 and
// gives 0.
double GetdAngle(const double* plyorientation, int luflag, int iply, int nplies);

// Chai factors (f1, f2, f3) of the interface between a lower and an upper
// ply: qonl, qonu their on-axis reduced stiffness (11, 22, 12), dangl_d
// their orientation difference in degrees, their thicknesses and transverse
// shear moduli.
void GetChaiDelamFactors(const double* qonl, const double* qonu, double dangl_d, double plythickl, double plythicku,
                         double g23l, double g23u, double g13l, double g13u, double* chaidfactors);

}  // namespace taviro::laminate
