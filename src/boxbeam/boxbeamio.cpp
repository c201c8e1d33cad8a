/*
 * Forwards the two entry routines unchanged to the box-beam initialisation and analysis.
 */
#include "boxbeam/boxbeamio.hpp"

#include "boxbeam/boxbeam.hpp"

namespace taviro::boxbeamio {

void Box_Initialize(int nw, int ng, int nz) { boxbeam::Initialize(nw, ng, nz); }

void Box_GetXSection() { boxbeam::GetEquivalentXSection(); }

}  // namespace taviro::boxbeamio
