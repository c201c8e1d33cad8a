// Fracture quantities of a crack face (module `fracture`).
#pragma once

namespace taviro::fracture {

// Equivalent mixed-mode fracture toughness of the crack-face traction
// (normal, first shear, second shear): with n = 4 the normal part splits
// into opening (gc(1)) and closing (gc(2)), shears gc(3), gc(4); any other
// n >= 3 weights the three components with gc(1..3).  n < 3 is refused
// (-2, result 0).
double GetEquivalentMixedModeERR(const double* traction, const double* gc, int n);

// +1 (open) or -1 (closed) by the sign of the normal traction on face
// `baseid` of the frame turned by phi (radians) about nrot; the Voigt stress
// is turned into Nye order first.
int GetCrackStatus(const double* svoigt, const double* nrot, double phi, int baseid);

}  // namespace taviro::fracture
