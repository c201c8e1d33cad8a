// Python descriptions of the ply-angle relations of `laminate`.
#include "core/frame/descriptor.hpp"
#include "mechanics/laminate_plyangle.hpp"

namespace taviro::laminate {

// The function results of getdecoupangle and getdangle are described as scalar `out f8` values,
// and nplies is taken from the shape of plyelastic or the length of plyorientation. Only iply gets
// a range check here; any luflag passes through, and values other than 0 and 1 make GetdAngle
// report -3 and return 0.
TV_ROUTINES(laminate, 20,
  TV_ROUTINE("getdecoupangle", GetDecoupAngle,
             "getdecoupangle: out f8; plyelastic: in f8(9,nplies); plyorientation: in f8(nplies); "
             "plythickness: in f8(nplies); nplies: in i4 = shape(plyelastic,1)"),
  TV_ROUTINE("getdangle", GetdAngle,
             "getdangle: out f8; plyorientation: in f8(nplies); luflag: in i4; "
             "iply: in i4 check(iply>=1 && iply<=nplies); nplies: in i4 = len(plyorientation)"),
  TV_ROUTINE("getchaidelamfactors", GetChaiDelamFactors,
             "qonl: in f8(3,3); qonu: in f8(3,3); dangl_d: in f8; plythickl: in f8; plythicku: in f8; "
             "g23l: in f8; g23u: in f8; g13l: in f8; g13u: in f8; chaidfactors: out f8(3)"));

}  // namespace taviro::laminate
