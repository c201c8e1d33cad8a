// Python descriptions of the matrix cracking criteria of `mccollection`
// that search the fracture plane.  From Python the search step defaults to
// 5 degrees for every criterion and is refused unless positive and finite.
#include "core/frame/descriptor.hpp"
#include "failure/mccollection.hpp"

namespace taviro::mccollection {

// The five transverse and shear stress components, in the order of the C++ parameters; fragments
// are joined by literal concatenation, so each ends with "; ".
#define TV_STRESS5 "s22: in f8; s33: in f8; s12: in f8; s13: in f8; s23: in f8; "
// Prepends s11 for the criteria that also read the fibre stress (LaRC04, VDI 2014).
#define TV_STRESS6 "s11: in f8; " TV_STRESS5
// A negative default means a Python caller asks for the fracture angle unless it passes a value of
// 0 or more.
#define TV_OUTTHETA "outtheta: inout f8 = -1.0; "
// NaN fails both comparisons and infinity fails the upper bound, so only a positive, finite step
// passes.
#define TV_SAINC "sainc: in f8 = 5.0 check(sainc>0.0 && sainc<=1.7976931348623157e308); "
// No trailing "; ": this fragment is placed last, or the caller supplies the separator, as with
// Puck's tcflag.
#define TV_GSFLAG "gsflag: in i4 = 0"

// Each entry pairs a Python name with its function; "rmc" is the returned effort, and xcs defaults
// to the tensile shear strengths given earlier.
TV_ROUTINES(mccollection, 10,
  TV_ROUTINE("mcrckpuck", MCrckPuck,
             "rmc: out f8; " TV_STRESS5 "xt22: in f8; xc22: in f8; x12: in f8; " TV_OUTTHETA
             "gp: in f8(4) = [0.3, 0.2, 0.15, 0.15]; " TV_SAINC TV_GSFLAG "; tcflag: inout i4 = 0"),
  TV_ROUTINE("mcrcklarc05", MCrckLaRC05,
             "rmc: out f8; " TV_STRESS5 "xt22: in f8; xc22: in f8; x12: in f8; a0: in f8 = 53.0; " TV_OUTTHETA
             TV_SAINC TV_GSFLAG),
  TV_ROUTINE("mcrcklarc04", MCrckLaRC04,
             "rmc: out f8; " TV_STRESS6 "xt11: in f8; xc11: in f8; xt22: in f8; xc22: in f8; x12: in f8; "
             "e11: in f8; e22: in f8; g12: in f8; nu12: in f8; gc: in f8(2) = [0.0, 0.0]; a0: in f8 = 53.0; "
             TV_OUTTHETA TV_SAINC "fcl: in i4 = 0; " TV_GSFLAG),
  TV_ROUTINE("mcrckcamanho", MCrckCamanho,
             "rmc: out f8; " TV_STRESS5 "xt22: in f8; xc22: in f8; x12: in f8; x23: in f8; " TV_OUTTHETA
             "a0: in f8 = 53.0; " TV_SAINC TV_GSFLAG),
  TV_ROUTINE("mcrckwiegand", MCrckWiegand,
             "rmc: out f8; " TV_STRESS5 "xt22: in f8; xc22: in f8; x12: in f8; " TV_OUTTHETA
             "a0: in f8 = 53.0; " TV_SAINC TV_GSFLAG),
  TV_ROUTINE("mcrckspc3d", MCrckSPC3D,
             "rmc: out f8; " TV_STRESS5 "xt11: in f8; xc11: in f8; xt22: in f8; xc22: in f8; xt33: in f8; "
             "xc33: in f8; xt12: in f8; xt13: in f8; xt23: in f8; xcs: in f8(3) = [xt12, xt13, xt23]; "
             TV_OUTTHETA "gp: in f8(2) = [0.3, -0.3]; " TV_SAINC "salims: in f8(2) = [2.0, 178.0]; " TV_GSFLAG),
  TV_ROUTINE("mcrckvdi2014", MCrckVDI2014,
             "rmc: out f8; " TV_STRESS6 "xt11: in f8; xc11: in f8; xt22: in f8; xc22: in f8; x12: in f8; "
             TV_OUTTHETA "gp: in f8(4) = [0.3, 0.3, 0.25, 0.25]; wp: in f8(2) = [0.5, 0.5]; " TV_SAINC TV_GSFLAG));

#undef TV_STRESS5
#undef TV_STRESS6
#undef TV_OUTTHETA
#undef TV_SAINC
#undef TV_GSFLAG

}  // namespace taviro::mccollection
