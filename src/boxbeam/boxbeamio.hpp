// The two entry routines of the box-beam analysis.
#pragma once

namespace taviro::boxbeamio {

// Allocates and clears the box-beam model (boxbeam::Initialize).
void Box_Initialize(int nw = 100, int ng = 100, int nz = 100);

// Analyses the model (boxbeam::GetEquivalentXSection).
void Box_GetXSection();

}  // namespace taviro::boxbeamio
