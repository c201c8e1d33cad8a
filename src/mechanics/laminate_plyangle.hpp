// Relations between the ply orientations of a stack: the decoupling angle of
// a laminate, the orientation difference of a ply to a neighbour, and the
// Chai factors of an interface.
//
// Stacks as in laminate.hpp: plyelastic(9, nplies), plyorientation(nplies)
// in degrees, plythickness(nplies), ply 1 at the bottom.
#pragma once

namespace taviro::laminate {

// The dominant orientation (degrees) of a stack: plies fall into families of
// angles that differ by a multiple of 90 degrees (within 1e-9, however they
// are written), each family taking the angle of the ply that opened it; ply
// i weighs (t_i / h) |E1 - E2| / min(E1, E2) max(E1, E2) / max(E1, E2 of
// ply 1), and the family of the largest total weight wins; families within
// 1e-12 (relative) of it tie, and the tie goes to the smallest angle reduced
// into [0, 90).  One ply: its angle; no plies: 0.
double GetDecoupAngle(const double* plyelastic, const double* plyorientation, const double* plythickness,
                      int nplies);

// The families of the stack that shape its transverse shear stresses and
// their shares (summing to 1), continuous in the ply thicknesses, angles and
// constants.  With the family weights w_f of GetDecoupAngle, each family's
// smoothed weight is W_f = sum over g of w_g max(0, 1 - d_fg / 1 degree),
// d_fg the distance of the family angles modulo 90; a family takes the part
// clamp(2 W_f / W_max - 1, 0, 1) w_f / W_f, and the parts are normalised.
// So a family of at most half the largest smoothed weight takes no part,
// families that tie take equal shares, and a family of at least twice the
// weight of any other, with no other within 1 degree, takes all (share
// exactly 1).  Without any weight (every ply with E1 = E2) every family
// takes an equal share.  The angles (each family's first ply, as written)
// go into `angles` and the shares into `shares` (room for nplies each),
// ordered by the angle reduced into [0, 90); returns their count, 0
// without plies.
int GetDecoupFamilyShares(const double* plyelastic, const double* plyorientation, const double* plythickness,
                          int nplies, double* angles, double* shares);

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
