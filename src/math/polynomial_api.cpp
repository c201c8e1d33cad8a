// Python descriptions of the polynomials, geometry, interpolation front
// ends, integration and differentiation of `math`.
#include "core/frame/descriptor.hpp"
#include "math/polynomial.hpp"

namespace taviro::math {

// Registers 22 routines of the polynomial, geometry, interpolation, integration and
// differentiation code under lower-case Python names. Each signature string gives each argument's
// direction (in, out), type (f8, i4, c16) and extent. Extents may be taken from other arguments:
// len(p) for the interpolation results, d+1 for the fitted coefficients. Count arguments get
// defaults such as len(oa) or shape(dy,0). Results declared as out are named in the string, some
// after the routine itself. The only added precondition is check(d>=0) on the fitting degree.
TV_ROUTINES(math, 60,
  TV_ROUTINE("getboundingboxfromellipse", GetBoundingBoxFromEllipse,
             "xybound: out f8(2); a: in f8; b: in f8; phi_d: in f8"),
  TV_ROUTINE("getradiusofellipse", GetRadiusOfEllipse, "r: out f8; a: in f8; b: in f8; phi_d: in f8"),
  TV_ROUTINE("effectivearclength", EffectiveArcLength,
             "effectivearclength: out f8; oa: in f8(n); ob: in f8(n); curvature: in f8; n: in i4 = len(oa)"),
  TV_ROUTINE("gettrianglearea", gettrianglearea,
             "gettrianglearea: out f8; x1: in f8; y1: in f8; x2: in f8; y2: in f8; x3: in f8; y3: in f8"),
  TV_ROUTINE("getparabolacoefficients", GetParabolaCoefficients, "ind: in f8(3,2); oud: out f8(3)"),
  TV_ROUTINE("partialcurvelength", partialcurvelength, "partialcurvelength: out f8; dy: in f8"),
  TV_ROUTINE("cuberoot", cuberoot, "cuberoot: out f8; a: in f8"),
  TV_ROUTINE("specialcase", SpecialCase,
             "p: in f8; q: in f8; xx1: out f8; xx2: out f8; xx3: out f8"),
  TV_ROUTINE("solution3pe", Solution3PE,
             "a: in f8; b: in f8; c: in f8; d: in f8; x1: out f8; x2: out f8; x3: out f8"),
  // A negative degree has no normal matrix: refused here instead of ending
  // the process in the LAPACK argument check.
  TV_ROUTINE("polynomialfitting", polynomialfitting,
             "polynomialfitting: out f8(d+1); vx: in f8(:); vy: in f8(:); d: in i4 check(d>=0)"),
  TV_ROUTINE("nearestinterpolation", nearestinterpolation,
             "nearestinterpolation: out f8(len(p)); x: in f8(:); y: in f8(len(x)); p: in f8(:)"),
  TV_ROUTINE("linearinterpolation", linearinterpolation,
             "linearinterpolation: out f8(len(p)); x: in f8(:); y: in f8(len(x)); p: in f8(:)"),
  TV_ROUTINE("cubichermitianinterpolation", cubichermitianinterpolation,
             "cubichermitianinterpolation: out f8(len(p)); x: in f8(:); y: in f8(len(x)); p: in f8(:)"),
  TV_ROUTINE("cubichermitianintegration", cubichermitianintegration,
             "r: out f8; x: in f8(:); y: in f8(len(x)); a: in f8; b: in f8"),
  TV_ROUTINE("cubichermitianarclength", cubichermitianarclength,
             "s: out f8; x: in f8(:); y: in f8(len(x)); a: in f8; b: in f8"),
  TV_ROUTINE("trapezoidintegration", trapezoidintegration, "r: out f8; x: in f8(:); y: in f8(len(x))"),
  TV_ROUTINE("gradient", Gradient,
             "jac: out f8(a,b); dy: in f8(a,b); dx: in f8(b); a: in i4 = shape(dy,0); b: in i4 = shape(dy,1)"),
  TV_ROUTINE("complexstepderivative", ComplexStepDerivative,
             "derivative: out f8(n); y: in c16(n); x: in c16(n); n: in i4 = len(y)"),
  TV_ROUTINE("centralstepderivative", CentralStepDerivative,
             "derivative: out f8(n); y: in f8(n); x: in f8(n); n: in i4 = len(y)"),
  TV_ROUTINE("shoelacemethod", ShoelaceMethod,
             "shoelacemethod: out f8; x: in f8(n); y: in f8(n); n: in i4 = len(x)"),
  TV_ROUTINE("getcentroid", GetCentroid, "c: out f8(2); x: in f8(n); y: in f8(n); n: in i4 = len(x)"),
  TV_ROUTINE("pascaltriangle", PascalTriangle, "pascaltriangle: out f8; n: in i4; k: in i4"));

}  // namespace taviro::math
