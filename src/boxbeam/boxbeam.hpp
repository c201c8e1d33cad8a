// Box-beam section analysis: stiffness and mass centres, bending stiffness
// and principal axes, axial flows and strains, shear centre, for the model of
// boxbeam/boxmodel.hpp.
#pragma once

namespace taviro::boxbeam {

// Allocates the model (capacities nw walls, ng caps, nz cells) and clears it.
// Arrays keep their extents on later calls, except that a larger capacity
// re-allocates the arrays that depend on it (cleared).  Print control, paths,
// the label `kennz` and the wall values `e` are left as they are.  Negative
// capacities are refused (error record -2, model unchanged).
void Initialize(int nw = 100, int ng = 100, int nz = 100);

// Analyses the model as it stands and writes the results into it.
// Bad input (counts beyond the capacities or inconsistent, cap numbers out of
// range, no wall, caps and walls in more than one piece, no axial stiffness,
// no model) records -2 and changes nothing.  A failed equation solve records
// -2 and ends the analysis with the results reached so far.  A cell whose
// consecutive caps no wall joins ends the process (status 1) after writing
// the cell and the caps to standard error.
void GetEquivalentXSection();

}  // namespace taviro::boxbeam
