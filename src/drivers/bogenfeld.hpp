// Explicit-solver ply material after Bogenfeld: fibre tension and compression
// damage with bilinear softening regularised by the element length, and an
// inter-fibre crack band on the Wiegand fracture plane that degrades the
// stiffness in the frame of that plane only.
//
// Blocks of material points in the host's explicit argument list, components
// in cyclic order 11, 22, 33, 12, 23, 13 with tensor shear strains; arrays are
// (point, component), column-major.  Three-dimensional points (ndir 3,
// nshr 3) and plane-stress shell points (ndir 3, nshr 1: 11, 22, 33, 12); for
// shells the thickness strain increment is written into `straininc` in place.
// State layout per point: see the named positions in bogenfeld.cpp.
#pragma once

#include <string_view>

namespace taviro::toplevel {

void vumat_bogenfeld(int ndir, int lanneal, double steptime, double totaltime, double dt,
                     std::string_view cmname, const double* coordmp, const double* charlength,
                     const double* props, const double* density, double* straininc,
                     const double* relspininc, const double* tempold, const double* stretchold,
                     const double* defgradold, const double* fieldold, const double* stressold,
                     const double* stateold, const double* enerinternold, const double* enerinelasold,
                     const double* tempnew, const double* stretchnew, const double* defgradnew,
                     const double* fieldnew, double* stressnew, double* statenew, double* enerinternnew,
                     double* enerinelasnew, int nblock, int nshr, int nstatev, int nfieldv, int nprops);

}  // namespace taviro::toplevel
