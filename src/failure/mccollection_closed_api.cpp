// Python descriptions of the closed-form matrix cracking criteria of
// `mccollection` (after the criteria that search the fracture plane).
#include "core/frame/descriptor.hpp"
#include "failure/mccollection.hpp"

namespace taviro::mccollection {

// The five stress inputs shared by several descriptors below, joined to the neighbouring literals
// by string concatenation; its trailing "; " lets the next field follow directly, and it is
// undefined right after the table.
#define TV_STRESS5 "s22: in f8; s33: in f8; s12: in f8; s13: in f8; s23: in f8; "

// Each entry pairs a Python name with a criterion and a field string. The leading out field rmc
// stands for the returned effort, and the in fields follow the C++ argument order (mcrckhashinps:
// s22, s12, xt22, xc22, x12, x23). A field with "= value" is optional: mcrckchai without dang
// passes 0.0. For mcrckbahei, nstress defaults to the length of stressvector, must be 3, 4 or 6
// and must not exceed that length; failmode is inout and starts at -1.
TV_ROUTINES(mccollection, 20,
  TV_ROUTINE("mcrckhashinps", MCrckHashinPS,
             "rmc: out f8; s22: in f8; s12: in f8; xt22: in f8; xc22: in f8; x12: in f8; x23: in f8"),
  TV_ROUTINE("mcrckhashin3d", MCrckHashin3D,
             "rmc: out f8; s22: in f8; s12: in f8; s13: in f8; s23: in f8; xt22: in f8; xc22: in f8; "
             "x12: in f8; x23: in f8"),
  TV_ROUTINE("mcrckhashincomplete", MCrckHashinComplete,
             "rmc: out f8; " TV_STRESS5 "xt22: in f8; xc22: in f8; x12: in f8; x23: in f8"),
  TV_ROUTINE("mcrckhashin1989", MCrckHashin1989,
             "rmc: out f8; " TV_STRESS5 "xt22: in f8; xc22: in f8; xt33: in f8; xc33: in f8; x12: in f8; "
             "x13: in f8; x23: in f8"),
  TV_ROUTINE("mcrckchristensen", MCrckChristensen,
             "rmc: out f8; " TV_STRESS5 "xt22: in f8; xc22: in f8; xt33: in f8; xc33: in f8; x12: in f8; "
             "x13: in f8; x23: in f8"),
  TV_ROUTINE("mcrckchai", MCrckChai,
             "rmc: out f8; s22: in f8; s12: in f8; s23: in f8; xt22: in f8; xc22: in f8; x12: in f8; "
             "x23: in f8; dang: in f8 = 0.0"),
  TV_ROUTINE("mcrckchangchang", MCrckChangChang,
             "rmc: out f8; s22: in f8; s12: in f8; xt22: in f8; xc22: in f8; x12: in f8"),
  TV_ROUTINE("mcrckcuntze2004", MCrckCuntze2004,
             "rmc: out f8; " TV_STRESS5 "xt22: in f8; xc22: in f8; x12: in f8; x13: in f8; "
             "gp: in f8(3) = [0.13, 1.5, 0.4]; mint: in f8 = 2.5"),
  TV_ROUTINE("mcrckcuntze2012", MCrckCuntze2012,
             "rmc: out f8; " TV_STRESS5 "xt22: in f8; xc22: in f8; x12: in f8; "
             "gp: in f8(2) = [0.16, 1.16]; mint: in f8 = 2.4"),
  TV_ROUTINE("mcrckbahei", MCrckBahei,
             "rmc: out f8; stressvector: in f8(nstress); xnorm: in f8; xshear: in f8; "
             "nstress: in i4 = len(stressvector) check(len(stressvector)>=nstress && "
             "(nstress==3 || nstress==4 || nstress==6)); interphase: in f8(2) = [-1.0, -1.0]; "
             "failmode: inout i4 = -1"));

#undef TV_STRESS5

}  // namespace taviro::mccollection
