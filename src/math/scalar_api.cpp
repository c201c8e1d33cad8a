// Python descriptions of the scalar functions and statistics of `math`.
#include "core/frame/descriptor.hpp"
#include "math/scalar.hpp"

namespace taviro::math {

// Functions whose value is returned describe it as "y: out f8" or as an out named after the
// routine. The defaults iflag = -1 and sig = 8 give the same results as omitting those pointers,
// so the forward artanh and eight decimals are the plain calls. classsize has no default, and
// event comes back through the reference.
TV_ROUTINES(math, 70,
  TV_ROUTINE("dacoth", dacoth, "y: out f8; x: in f8"),
  TV_ROUTINE("datanh", datanh, "y: out f8; x: in f8"),
  TV_ROUTINE("dacosh", dacosh, "y: out f8; x: in f8"),
  TV_ROUTINE("dasinh", dasinh, "y: out f8; x: in f8"),
  TV_ROUTINE("fishertransformation", fishertransformation,
             "fishertransformation: out f8; x: in f8; iflag: in i4 = -1"),
  TV_ROUTINE("droundsf", droundsf, "droundsf: out f8; a: in f8; sig: in i4 = 8"),
  TV_ROUTINE("dceil", dceil, "dceil: out f8; a: in f8"),
  TV_ROUTINE("rootmeansquareerror", RootMeanSquareError,
             "rootmeansquareerror: out f8; x: in f8(n); y: in f8(n); n: in i4 = len(x)"),
  TV_ROUTINE("meanabsoluteerror", MeanAbsoluteError,
             "meanabsoluteerror: out f8; x: in f8(n); y: in f8(n); n: in i4 = len(x)"),
  TV_ROUTINE("getpercentile", getpercentile,
             "array: in f8(ndim); ndim: in i4 = len(array); percentile: in f8; event: out f8; classsize: in i4"));

}  // namespace taviro::math
