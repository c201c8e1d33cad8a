// Python descriptions of the fibre failure criteria of `fbcollection`.
#include "core/frame/descriptor.hpp"
#include "failure/fbcollection.hpp"

namespace taviro::fbcollection {

// The six stress components in the order of the LaRC signatures. The trailing space lets the next
// literal fragment join on directly.
#define TV_STRESS6 "s11: in f8; s22: in f8; s33: in f8; s12: in f8; s13: in f8; s23: in f8; "
// The check admits only a positive sainc no larger than the largest finite double, so zero,
// negative, NaN and infinite steps are refused before the kink search. fcl defaults to 0, which
// keeps the compressive kink evaluation.
#define TV_SEARCH "sainc: in f8 = 5.0 check(sainc>0.0 && sainc<=1.7976931348623157e308); gsflag: in i4 = 0; fcl: in i4 = 0"

// The x_is default of 0.0 makes every in-situ entry fall back to its standard strength. The
// failmode default of -1 is negative, so FBBahei writes the number of its largest mode. nstress
// must be 3, 4 or 6 and no longer than stressvector.
TV_ROUTINES(fbcollection, 10,
  TV_ROUTINE("fbhashin", FBHashin,
             "rfb: out f8; s11: in f8; s12: in f8; s13: in f8; xt11: in f8; xc11: in f8; x12: in f8; "
             "x13: in f8; alpha: in f8 = 1.0"),
  TV_ROUTINE("fbchangchang", FBChangChang,
             "rfb: out f8; s11: in f8; s12: in f8; xt11: in f8; xc11: in f8; x12: in f8"),
  TV_ROUTINE("fbchristensen", FBChristensen,
             "rfb: out f8; s11: in f8; s22: in f8; s33: in f8; xt11: in f8; xc11: in f8"),
  TV_ROUTINE("fblarc04", FBLaRC04,
             "rfb: out f8; " TV_STRESS6 "xt11: in f8; xc11: in f8; xt22: in f8; xc22: in f8; x12: in f8; "
             "e11: in f8; e22: in f8; g12: in f8; nu12: in f8; gc: in f8(2) = [0.0, 0.0]; a0: in f8 = 53.0; "
             "fcl: in i4 = 0"),
  TV_ROUTINE("fblarc05", FBLaRC05,
             "rfb: out f8; " TV_STRESS6 "xt11: in f8; xc11: in f8; xt22: in f8; xc22: in f8; x12: in f8; "
             "g12: in f8; a0: in f8 = 53.0; " TV_SEARCH),
  TV_ROUTINE("fblarc05_is", FBLaRC05_is,
             "rfb: out f8; " TV_STRESS6 "xt11_std: in f8; xc11_std: in f8; xt22_std: in f8; x23_std: in f8; "
             "x12_std: in f8; g12: in f8; a0: in f8 = 53.0; " TV_SEARCH "; x_is: in f8(9) = 0.0"),
  TV_ROUTINE("fbbahei", FBBahei,
             "rfb: out f8; stressvector: in f8(nstress); xlnorm: in f8; xtnorm: in f8; xlshear: in f8; "
             "xtshear: in f8; mu: in f8; "
             "nstress: in i4 = len(stressvector) check(len(stressvector)>=nstress && "
             "(nstress==3 || nstress==4 || nstress==6)); failmode: inout i4 = -1"));

#undef TV_STRESS6
#undef TV_SEARCH

}  // namespace taviro::fbcollection
