// Python descriptions of the adapters between element layouts and full 3-D.
#include "core/frame/descriptor.hpp"
#include "fe/adapters.hpp"

namespace taviro::elementhandling {
// Describes nine adapter routines to Python, one TV_ROUTINE each; each string lists the function's
// parameters in signature order as name, direction, type and shape. Shapes that depend on a size
// name it: `f8(n,n)` takes its size from `n`, and `ncomp` defaults to `len(stress_nye)`, so the
// size of the stress array picks the 3-, 4- or 6-component branch. The defaults `= 0.0` and `= 0`
// stand in for the null optional pointers, which the header counts as zero. In
// `getplanestressepszz`, the leading `out f8` entry is the function's return value rather than a
// parameter.
TV_ROUTINES(elementhandling, 20,
  TV_ROUTINE("get3dinputfromelem", Get3DInputFromElem,
             "stress_nye: in f8(ncomp); strain_nye: in f8(ncomp); dstrain_nye: in f8(ncomp); "
             "stress3d: out f8(6); strain3d: out f8(6); dstrain3d: out f8(6); ncomp: in i4 = len(stress_nye); "
             "transverse: in f8(6) = 0.0; itnsflag: in i4 = 0; itshrflag: in i4 = 0; isaxial: in b1 = 0"),
  TV_ROUTINE("get3dstressfromplanestress", Get3DStressFromPlaneStress,
             "stress: in f8(3); stran: in f8(3); dstran: in f8(3); stress3d: out f8(6); stran3d: out f8(6); "
             "dstran3d: out f8(6); transverse: in f8(6); itnsflag: in i4; itshrflag: in i4"),
  TV_ROUTINE("get3dstressfromplanestrain", Get3DStressFromPlaneStrain,
             "stress: in f8(4); stran: in f8(4); dstran: in f8(4); stress3d: out f8(6); stran3d: out f8(6); "
             "dstran3d: out f8(6); isaxial: in b1"),
  TV_ROUTINE("get3dstressfromhex", Get3DStressFromHex,
             "stress: in f8(6); stran: in f8(6); dstran: in f8(6); stress3d: out f8(6); stran3d: out f8(6); "
             "dstran3d: out f8(6)"),
  TV_ROUTINE("getelemoutputfrom3d", GetElemOutputFrom3D,
             "stress3d: in f8(6); tangent3d: in f8(6,6); stresselem: out f8(n); tangentelem: out f8(n,n); "
             "n: in i4; isaxial: in b1 = 0"),
  TV_ROUTINE("getplanestressoutputfrom3d", GetPlaneStressOutputFrom3D,
             "stress3d: in f8(6); tangent3d: in f8(6,6); stressps: out f8(3); tangentps: out f8(3,3)"),
  TV_ROUTINE("getplanestrainoutputfrom3d", GetPlaneStrainOutputFrom3D,
             "stress3d: in f8(6); tangent3d: in f8(6,6); stresspl: out f8(4); tangentpl: out f8(4,4); "
             "isaxial: in b1 = 0"),
  TV_ROUTINE("gethexoutputfrom3d", GetHexOutputFrom3D,
             "stress3d: in f8(6); tangent3d: in f8(6,6); stresshex: out f8(6); tangenthex: out f8(6,6)"),
  TV_ROUTINE("getplanestressepszz", GetPlaneStressEpsZZ,
             "getplanestressepszz: out f8; e33: in f8; nu31: in f8; nu32: in f8; s11: in f8; s22: in f8"));
}  // namespace taviro::elementhandling
