// Python descriptions of `signalprocessing`.
#include "core/frame/descriptor.hpp"
#include "math/signalprocessing.hpp"

namespace taviro::signalprocessing {

// Each entry pairs a Python name with the routine it calls and a descriptor string that lists the
// arguments in order as name: direction type(shape). A trailing "= len(...)" makes a count default
// to the length of the named array, so n in getpeaks and generalizedmean follows v or x. "= 0.0"
// and "= 1.0" give the defaults of optional arguments. cumulativemovingaverage and
// weightedmovingaverage read and rewrite cma, a and denom through inout.
TV_ROUTINES(signalprocessing, 10,
  TV_ROUTINE("getpeaks", GetPeaks,
             "maxtab: out f8(n,2); mintab: out f8(n,2); nmaxpeaks: out i4; nminpeaks: out i4; "
             "v: in f8(n); delta: in f8; n: in i4 = len(v); x: in f8(n) = 0.0"),
  TV_ROUTINE("weightedmovingaverage", WeightedMovingAverage,
             "sma: out f8; rval: in f8; a: inout f8(wb); denom: inout i4; wb: in i4 = len(a); wi: in f8(wb) = 0.0"),
  TV_ROUTINE("cumulativemovingaverage", CumulativeMovingAverage, "cma: inout f8; x: in f8; n: in i4"),
  TV_ROUTINE("generalsigmoidal", GeneralSigmoidal, "generalsigmoidal: out f8; x: in f8; k: in f8"),
  TV_ROUTINE("generalsmoothstep", GeneralSmoothStep, "generalsmoothstep: out f8; x: in f8; n: in i4"),
  TV_ROUTINE("generallogistic", generallogistic,
             "y: out f8; x: in f8; a: in f8; k: in f8; b: in f8; q: in f8; v: in f8; c: in f8 = 1.0"),
  TV_ROUTINE("logistic", logistic, "y: out f8; x: in f8; k: in f8; x0: in f8; l: in f8 = 1.0"),
  TV_ROUTINE("generalizedmean", GeneralizedMean,
             "generalizedmean: out f8; x: in f8(n); p: in f8; n: in i4 = len(x); wi: in f8(n) = 0.0"),
  TV_ROUTINE("logarithmicbarrier", LogarithmicBarrier, "logarithmicbarrier: out f8; x: in f8; b: in f8"),
  TV_ROUTINE("real_limit", fLimit, "real_limit: out f8; x: in f8; xlow: in f8; xup: in f8"),
  TV_ROUTINE("int_limit", iLimit, "int_limit: out i4; x: in i4; xlow: in i4; xup: in i4"),
  TV_ROUTINE("mod_limit", mLimit, "mod_limit: out i4; x: in i4; xmod: in i4"));

}  // namespace taviro::signalprocessing
