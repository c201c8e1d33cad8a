/*
 * Python bindings of the three root finders. Each takes its user function as a callback whose args
 * array is passed inplace and whose na defaults to len(args). root and istat come back as outputs.
 */
#include "core/frame/descriptor.hpp"
#include "math/rootfinding.hpp"

namespace taviro::math {

// fpsafe's xs is inout: it seeds the iteration and returns the last iterate.
TV_ROUTINES(math, 50,
  TV_ROUTINE("bdsafe", bdsafe,
             "dfunc: callback(fa: inout f8; d0: inout f8; a: in f8; args: inplace f8(na); na: in i4 = len(args); "
             "nfun: in i4); x1: in f8; x2: in f8; root: out f8; args: in f8(na); xacc: in f8; maxit: in i4; "
             "na: in i4 = len(args); nfun: in i4; istat: out i4"),
  TV_ROUTINE("nrsafe", nrsafe,
             "dfunc: callback(fl: inout f8; df: inout f8; x1: in f8; args: inplace f8(na); na: in i4 = len(args); "
             "nfun: in i4); x1: in f8; x2: in f8; root: out f8; args: in f8(na); xacc: in f8; maxit: in i4; "
             "na: in i4 = len(args); nfun: in i4; istat: out i4"),
  TV_ROUTINE("fpsafe", fpsafe,
             "dfunc: callback(xnew: inout f8; fargs: inplace f8(na); na: in i4 = len(fargs); nfun: in i4); "
             "xs: inout f8; args: in f8(na); xacc: in f8; maxit: in i4; na: in i4 = len(args); nfun: in i4; "
             "istat: out i4"));

}  // namespace taviro::math
