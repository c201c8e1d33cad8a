// Compressive strength of damaged or notched laminates for design scripts:
// failure load, strain and stress from a measured compressive stress
// distribution across the specimen width, the strength knock-down of the
// thickest undisturbed block of plies left by delamination buckling, and a
// central open-hole correction from the membrane stiffness.
#pragma once

namespace taviro::dic {

// Scales the stress distribution avgcomprstress(nstress) at coords(nstress)
// until its width-weighted value (weight 1 + alpha sqrt(2 |x / width|)) at the
// critical point reaches comprstrength.  fresult(4) = (failure load, failure
// strain, failure stress, |x| of the critical point); the columns of
// fcomprstressdistribution(nstress, 2) are the actual and the weighted curve
// (ordered by coordinate, absolute values) scaled by the same factor.
// The ordered curves are read as ordered and reversed; where the readings
// differ, the lower failure load counts (then the smaller |x|, then the
// reading that records -1; a reading refused with -2 gives way to the
// other), so a window and its mirror image give the same results.
// A descent of the weighted curve that reaches both ends records -1 and goes
// on; nstress < 1, a distribution without a distinct second value, or whose
// peaks are all equal (both ways) record -2 and leave both results zero.
void GetComprFailurebyDIC(const double* avgcomprstress, const double* coords, const double* plythickness,
                          double alpha, double comprstrength, double load, double displacement, double length,
                          double width, double* fresult, double* fcomprstressdistribution, int nplies, int nstress);

// (2 a)^a with a = 1 - t_max / tges, t_max the thickest run of consecutive
// plies with equal knock-down (1, or the buckling load ratio of row 2 of the
// real record of the interface whose integer record names the ply in rows 2
// and 3); 1 when a is 0.  Records naming plies outside 1..nplies are skipped.
// The records have nplies - 1 columns; no plies give 1.
double GetDmgInfluenceFactor(const double* plythickness, const double* bukrealdatalist, const int* bukintdatalist,
                             int nplies);

// kt (x^(x+1) - x^2) + |(A11 + A12) / (2 A22 ((kt - 3)^2 + 1)) - nu_xy| with
// x = 2 radius / width and nu_xy the membrane Poisson ratio of the stack.
double GetCentralOpenHoleFactor(const double* plyelastic, const double* plyorientation, const double* plythickness,
                                double kt, double radius, double width, int nplies);

}  // namespace taviro::dic
