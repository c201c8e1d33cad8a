// Python descriptions of the matrix nearness, norm and definiteness routines
// of `math`.
#include "core/frame/descriptor.hpp"
#include "math/nearness.hpp"

namespace taviro::math {

// Each description lists the parameters in the order of the C++ function; n, m take their defaults
// from the input's shape. A routine returning a value describes it as an out argument named after
// the routine. The defaults follow the header's conventions: weights filled with -1.0 mean
// unweighted, a tol of -1.0 (<= 0) means n eps, and cflag 0 converts nothing.
TV_ROUTINES(math, 30,
  TV_ROUTINE("getprojectedspd", GetProjectedSPD,
             "ppd: out f8(n,n); a: in f8(n,n); n: in i4 = shape(a,0)"),
  TV_ROUTINE("getnearestspd", GetNearestSPD,
             "pd: out f8(n,n); a: in f8(n,n); n: in i4 = shape(a,0)"),
  TV_ROUTINE("getnearestcorrelationmatrix", GetNearestCorrelationMatrix,
             "corr: out f8(n,n); a: in f8(n,n); n: in i4 = shape(a,0); weights: in f8(n) = -1.0; "
             "tol: in f8 = -1.0; maxiter: in i4 = 100; cflag: in i4 = 0"),
  TV_ROUTINE("getnearestpdnorm", GetNearestPDNorm,
             "getnearestpdnorm: out f8; x: in f8(n,n); n: in i4 = shape(x,0)"),
  TV_ROUTINE("ispositivedefinite", IsPositiveDefinite,
             "ispositivedefinite: out b1; x: in f8(n,n); n: in i4 = shape(x,0); tolerance: in f8 = 1e-08"),
  TV_ROUTINE("spectralnorm", SpectralNorm,
             "spectralnorm: out f8; x: in f8(m,n); m: in i4 = shape(x,0); n: in i4 = shape(x,1)"),
  TV_ROUTINE("nuclearnorm", NuclearNorm,
             "nuclearnorm: out f8; x: in f8(m,n); m: in i4 = shape(x,0); n: in i4 = shape(x,1)"),
  TV_ROUTINE("schattennorm", SchattenNorm,
             "schattennorm: out f8; x: in f8(m,n); p: in f8; m: in i4 = shape(x,0); n: in i4 = shape(x,1)"));

}  // namespace taviro::math
