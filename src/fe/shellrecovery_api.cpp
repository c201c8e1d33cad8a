// Python description of the transverse shell stress recovery.
#include "core/frame/descriptor.hpp"
#include "fe/shellrecovery.hpp"

namespace taviro::elementhandling {
// Describes GetShellTransverseStresses to the descriptor layer: the two stress tables are declared
// inout, so results land in the caller's arrays. The seven extents default to array shapes, e.g.
// nzcoord and nelem to the first and second extents of tnormalstress. Shapes that disagree, such
// as nzcoord other than 2 nplies + 1, reach the routine, which records -2. secangle and secfacing
// are appended with the header's defaults 0.0 and 1.
TV_ROUTINES(elementhandling, 50,
  TV_ROUTINE("getshelltransversestresses", GetShellTransverseStresses,
             "tnormalstress: inout f8(nzcoord,nelem); tshearstress: inout f8(nintpoint,2,4,nelem); "
             "nodalcoords: in f8(3,nnodes,nelem); nodesmotion: in f8(ndof,nnodes,nelem); "
             "sestress: in f8(6,nintpoint,4,nelem); sehmatrix: in f8(2,2,nsec); sefmatrix: in f8(nzcoord,4,nsec); "
             "plyorientation: in f8(nplies,nsec); plythickness: in f8(nplies,nsec); plyzcoord: in f8(nzcoord,nsec); "
             "plyelastic: in f8(9,nplies,nsec); elemsectionpoints: in i4(nelem); elemcurvatures: in f8(2,nelem); "
             "elemkind: in i4(nelem); sectionlist: in i4(nplies,nsec); elemid: in i4; gpid: in i4; secid: in i4; "
             "itnsflag: in i4; itshrflag: in i4; nplies: in i4 = shape(plyorientation,0); "
             "nsec: in i4 = shape(sehmatrix,2); nzcoord: in i4 = shape(tnormalstress,0); "
             "nintpoint: in i4 = shape(tshearstress,0); ndof: in i4 = shape(nodesmotion,0); "
             "nnodes: in i4 = shape(nodalcoords,1); nelem: in i4 = shape(tnormalstress,1); "
             "secangle: appended in f8 = 0.0; secfacing: appended in i4 = 1"));
}  // namespace taviro::elementhandling
