// Python descriptions of the element and nodal reference frames, the
// reference recordings, the nodal coordinates and the patch routines.
#include "core/frame/descriptor.hpp"
#include "fe/elementframes.hpp"

namespace taviro::elementhandling {
// Describes these routines to Python under elementhandling. Each spec lists the arguments in call
// order with their direction and type. Array shapes are in Fortran order, so ti: f8(3,3,8) is the
// column-major ti of GetNodalTransformation. A dimension argument defaults to shape(...) or
// len(...) of the array it sizes, so a script can leave it out: getdatafrompatch takes ndata,
// nnodes and nelem from refdata, and npt and ndim from patchcoords. nodalpatch is inplace, so
// GetNodalPatch appends into the caller's own array. The output rows of getnodalshape use inodes
// clamped to 0..8. tflag, tolerance, exflag, ntree and recursion default to the values shown.
TV_ROUTINES(elementhandling, 40,
  TV_ROUTINE("getelementreforientation", GetElementRefOrientation,
             "istatus: out i4; ind: in i4; t: in f8(3,3); tdirect: in f8(3,3); plyorientation: in f8(nplies,nsec); "
             "noel: in i4; kspt: in i4; layid: in i4; secid: in i4; nplies: in i4 = shape(plyorientation,0); "
             "nsec: in i4 = shape(plyorientation,1); nextid: in i4"),
  TV_ROUTINE("getabqelementorientation", GetABQElementOrientation,
             "getabqelementorientation: out f8; rm: in f8(3); tdirect: in f8(3,3)"),
  TV_ROUTINE("getelementreferencedata", GetElementReferenceData, "nshell: out i4; ierror: out i4; ind: in i4"),
  TV_ROUTINE("getnodalcoordinates", GetNodalCoordinates,
             "coordnp: in f8(ncoord,nblock); nodeid: in i4(nblock); ncoord: in i4 = shape(coordnp,0); "
             "nblock: in i4 = len(nodeid)"),
  TV_ROUTINE("getnodereferencedata", GetNodeReferenceData, "lop: out i4; tflag: in i4 = 0"),
  TV_ROUTINE("getelementtransformation", GetElementTransformation,
             "tcurv: out f8(3,3); origin: out f8(3); kappa: out f8(2); on: in f8(8,3); refdir: in f8(7); "
             "inodes: in i4"),
  TV_ROUTINE("getnodaltransformation", GetNodalTransformation, "ti: out f8(3,3,8); on: in f8(8,3); inodes: in i4"),
  TV_ROUTINE("getnodalshape", GetNodalShape, "nshape: out f8(min(max(inodes,0),8),6); locnode: in i4; inodes: in i4"),
  TV_ROUTINE("getsectionreforientation", GetSectionRefOrientation,
             "theta: out f8; so: in f8(3); nvector: in f8(3); r12: in f8(3)"),
  TV_ROUTINE("getnodalpatch", GetNodalPatch,
             "nodalpatch: inplace f8(3,npt); nodalcoords: in f8(3,nnodes,nelem); elemnodes: in i4(nnodes,nelem); "
             "elemid: in i4; npt: in i4 = shape(nodalpatch,1); nnodes: in i4 = shape(nodalcoords,1); "
             "nelem: in i4 = shape(nodalcoords,2); tolerance: in f8 = 1e-10; exflag: in i4 = 0; ntree: in i4 = 1; "
             "recursion: in i4 = 0"),
  TV_ROUTINE("getdatafrompatch", GetDataFromPatch,
             "patchdata: out f8(ndata,npt); refdata: in f8(ndata,nnodes,nelem); patchcoords: in f8(ndim,npt); "
             "refcoords: in f8(ndim,nnodes,nelem); ndata: in i4 = shape(refdata,0); npt: in i4 = shape(patchcoords,1); "
             "ndim: in i4 = shape(patchcoords,0); nnodes: in i4 = shape(refdata,1); nelem: in i4 = shape(refdata,2); "
             "tolerance: in f8 = 1e-10"));
}  // namespace taviro::elementhandling
