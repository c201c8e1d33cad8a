// Python description of the explicit continuum-damage ply material.
#include "core/frame/descriptor.hpp"
#include "drivers/explicitdamage.hpp"

namespace taviro::toplevel {

// Registers vumat_cartesian in module toplevel with its argument description. Most arrays are
// per-point rows of nblock, with nblock taken from the rows of coordmp. nshr, nstatev and nfieldv
// come from the column counts of relspininc, stateold and fieldold, and nprops from the length of
// props. Only the new stress, state and energy arrays are marked written; deformation gradients
// carry ndir+nshr+nshr columns.
TV_ROUTINES(toplevel, 260,
  TV_ROUTINE("vumat_cartesian", vumat_cartesian,
             "ndir: in i4; lanneal: in i4; steptime: in f8; totaltime: in f8; dt: in f8; cmname: in str*80; "
             "coordmp: in f8(nblock,3); charlength: in f8(nblock,3); props: in f8(nprops); density: in f8(nblock); "
             "straininc: in f8(nblock,ndir+nshr); relspininc: in f8(nblock,nshr); tempold: in f8(nblock); "
             "stretchold: in f8(nblock,ndir+nshr); defgradold: in f8(nblock,ndir+nshr+nshr); "
             "fieldold: in f8(nblock,nfieldv); stressold: in f8(nblock,ndir+nshr); stateold: in f8(nblock,nstatev); "
             "enerinternold: in f8(nblock); enerinelasold: in f8(nblock); tempnew: in f8(nblock); "
             "stretchnew: in f8(nblock,ndir+nshr); defgradnew: in f8(nblock,ndir+nshr+nshr); "
             "fieldnew: in f8(nblock,nfieldv); "
             "stressnew: written f8(nblock,ndir+nshr); statenew: written f8(nblock,nstatev); "
             "enerinternnew: written f8(nblock); enerinelasnew: written f8(nblock); "
             "nblock: in i4 = shape(coordmp,0); nshr: in i4 = shape(relspininc,1); "
             "nstatev: in i4 = shape(stateold,1); nfieldv: in i4 = shape(fieldold,1); nprops: in i4 = len(props)"));

}  // namespace taviro::toplevel
