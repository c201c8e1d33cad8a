// Python descriptions of the maximum search of `math`.  GSSAFE works on the
// caller's state in place: from Python the scalars are given as 0-d (or
// 1-element) arrays and the vectors as column-major float64 arrays.
#include "core/frame/descriptor.hpp"
#include "math/goldensearch.hpp"

namespace taviro::math {

TV_ROUTINES(math, 55,
  TV_ROUTINE("inigoldensearch", IniGoldenSearch,
             "x: out f8(npoints); y: out f8(npoints); xmove: out f8(4); lplimits: out f8(2); "
             "incr: out i4; subcall: out i4; golden: out b1; finish: out b1; "
             "xlow: in f8; xup: in f8; dx: in f8; gsflag: in i4; npoints: in i4"),
  TV_ROUTINE("gssafe", GSSAFE,
             "xi: inplace f8; yi: inplace f8; dx: inplace f8; x: inplace f8(npoints); y: inplace f8(npoints); "
             "xmove: inplace f8(4); ymove: inplace f8(4); lplimits: inplace f8(2); xdir: inplace i4; "
             "increment: inplace i4; proc: inplace i4; isgolden: inplace b1; update: inplace b1; "
             "finish: inplace b1; defaultvalue: inplace f8; npoints: in i4 = len(x)"),
  TV_ROUTINE("getnextfromgoldensearch", GetNextFromGoldenSearch,
             "xnext: out f8; dx: out f8; x: inout f8(npoints); y: in f8(npoints); xmove: inout f8(4); "
             "ymove: inout f8(4); xdir: inout i4; increment: inout i4; npoints: in i4 = len(x)"),
  TV_ROUTINE("getmaximumfromgoldensearch", GetMaximumFromGoldenSearch,
             "xmax: out f8; y: in f8(npoints); xmove: in f8(4); ymove: in f8(4); defaultvalue: in f8; "
             "xdir: in i4; increment: in i4; npoints: in i4 = len(y)"));

}  // namespace taviro::math
