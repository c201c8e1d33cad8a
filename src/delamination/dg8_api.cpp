// Python descriptions of the postbuckled ellipse model and the delamination
// growth analysis of `dg8`.
#include "core/frame/descriptor.hpp"
#include "delamination/dg8.hpp"

namespace taviro::dg8 {

// Semi-axes positive and finite wherever the contact grid is walked.
#define TV_AXES "a: in f8 check(a>0&&a<=1.7976931348623157e308); b: in f8 check(b>0&&b<=1.7976931348623157e308); "

// Ten descriptions, matching the count given first. Each string lists arguments as name: direction
// type(shape), and a routine whose string opens with its own name as out f8 gives that value as
// its result. Only the contact-grid routines splice in TV_AXES, so getstrainenergy8, getf8 and
// getdf8 take a and b without that range check. getenergyreleaserate8 defaults tol to 1e-15 and
// maxiter to 100. delaminationgrowthanalysis takes nplies from the shape of plyelastic
// (shape(plyelastic,1) against its f8(9,nplies) extent), and nplies also sizes plyorientation and
// plythickness.
TV_ROUTINES(dg8, 10,
  TV_ROUTINE("getstrainenergy8", GetStrainEnergy8,
             "getstrainenergy8: out f8; vec: in f8(8); eps: in f8(3); a: in f8; b: in f8; abd: in f8(6,6)"),
  TV_ROUTINE("getf8", GetF8,
             "vec: in f8(8); eps: in f8(3); g0: in f8; epsbucklin: in f8; a: in f8; b: in f8; abd: in f8(6,6); "
             "w: in b1; f: out f8(8)"),
  TV_ROUTINE("getdf8", GetdF8,
             "vec: in f8(8); eps: in f8(3); g0: in f8; a: in f8; b: in f8; abd: in f8(6,6); w: in b1; "
             "df: out f8(64)"),
  TV_ROUTINE("getkdfkf8", GetKdfKf8,
             "vec: in f8(8); " TV_AXES "kmd: in f8; nk: in i4; km: out f8(4,4); kv: out f8(4)"),
  TV_ROUTINE("getfdf8", GetFdF8,
             "vec: in f8(8); eps: in f8(3); g0: in f8; epsbucklin: in f8; " TV_AXES "kmd: in f8; "
             "abd: in f8(6,6); nk: in i4; w: in b1; fp: out f8(8); dfp: out f8(64)"),
  TV_ROUTINE("getcontactenergy8", GetContactEnergy8,
             "getcontactenergy8: out f8; vec: in f8(8); " TV_AXES "kmd: in f8; nk: in i4"),
  TV_ROUTINE("getareaofoverlap8", GetAreaOfOverlap8,
             "getareaofoverlap8: out f8; vec: in f8(8); " TV_AXES "nk: in i4"),
  TV_ROUTINE("newtonraphson8", NewtonRaphson8,
             "sol: inout f8(8); " TV_AXES "kmd: in f8; g0: in f8; epsnom: in f8; epsbucklin: in f8; "
             "relepsellipse: in f8(3); abd: in f8(6,6); tolerance: in f8; maxiter: in i4; nk: in i4; w: in b1; "
             "nrerr: out f8"),
  TV_ROUTINE("getenergyreleaserate8", GetEnergyReleaseRate8,
             "vec: in f8(8); " TV_AXES "kmd: in f8; g0: in f8; epsnom: in f8; epsbucklin: in f8; "
             "relepsellipse: in f8(3); abd: in f8(6,6); nk: in i4; w: in b1; serr: out f8; fa: out f8; "
             "fb: out f8; tol: in f8 = 1e-15; maxiter: in i4 = 100"),
  TV_ROUTINE("delaminationgrowthanalysis", DelaminationGrowthAnalysis,
             "limstrain: in f8(2); relstrain: in f8(3); plyelastic: in f8(9,nplies); plyorientation: in f8(nplies); "
             "plythickness: in f8(nplies); delamination: in f8(3); sublamstack: in i4(2); kmd: in f8; "
             "gamma: in f8; width: in f8; radius: in f8; ninc: in i4; nprec: in i4; success: out f8; "
             "strains: out f8(3); nplies: in i4 = shape(plyelastic,1)"));

#undef TV_AXES

}  // namespace taviro::dg8
