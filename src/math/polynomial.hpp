// Polynomials, plane geometry, interpolation front ends, integration and
// differentiation of the `math` module.
//
// - Ellipses, chords, triangles, parabolas and polygons (angles `phi_d` in
//   degrees);
// - the real roots of a cubic (Cardano / trigonometric form);
// - least-squares polynomial fitting through the normal equations (LAPACK
//   LU factorisation and inverse);
// - the interpolation front ends: nearest and linear interpolation through
//   the kernels of interp/interp.hpp, monotone cubic Hermite interpolation,
//   integration and arc length through the package of pchip/pchip.hpp;
// - the trapezoid rule, difference quotients, complex-step and central
//   differences, and the binomial coefficient.
//
// Conventions:
// - arrays are column-major and 1-based; arrays written `x(:)` below take
//   their extent from the array itself (a View), `y(size(x))` must hold at
//   least as many values as x;
// - an array-valued function writes its result into the first argument;
// - the interpolation, integration and arc-length front ends check nothing
//   themselves: the kernels end the process on bad data (abscissae that are
//   not strictly increasing, fewer than two points for the cubic Hermite
//   routines, no evaluation points for cubic Hermite interpolation);
// - only `polynomialfitting`, `CentralStepDerivative` (fewer than two points)
//   and `PascalTriangle` (a coefficient beyond the 32-bit range) write to the
//   error record; degenerate geometry elsewhere runs through the arithmetic
//   and gives IEEE infinities or NaN.
#pragma once

#include <complex>

#include "core/array.hpp"

namespace taviro::math {

// Degrees to radians.
inline constexpr double kDegToRad = 0.017453292519943295;

// ------------------------------------------------------------ geometry

// Half-widths along x and y of the axis-aligned box around an ellipse with
// semi-axes a (turned by phi_d degrees from the x axis) and b:
// xybound = (sqrt(a^2 c^2 + b^2 s^2), sqrt(a^2 s^2 + b^2 c^2)).
void GetBoundingBoxFromEllipse(double* xybound, double a, double b, double phi_d);

// Centre-to-boundary distance of the ellipse along the direction phi_d
// degrees from the a axis: r = a b / sqrt(b^2 c^2 + a^2 s^2).
void GetRadiusOfEllipse(double& r, double a, double b, double phi_d);

// Length of the circular arc of curvature `curvature` over the chord from
// oa(n) to ob(n): the chord itself for curvature 0, else 2 r asin(chord/(2r))
// with r = 1/curvature (NaN when the chord exceeds 2|r|).  0 for n < 1.
double EffectiveArcLength(const double* oa, const double* ob, double curvature, int n);

// Signed triangle area, positive for counter-clockwise vertices.
double gettrianglearea(double x1, double y1, double x2, double y2, double x3, double y3);

// oud = (A, B, C) of the parabola y = A x^2 + B x + C through the three
// points of ind(3,2) (abscissae in column 1, ordinates in column 2): from
// Newton's divided differences where |x1 + x2| < 0.1 |x1 - x2| (x1 near -x2),
// elsewhere from B = ((y2 - y3)(x1^2 - x2^2) - (x2^2 - x3^2)(y1 - y2)) /
// ((x2 - x3)(x1 - x3)(x1 - x2)), A = ((y1 - y2) - (x1 - x2) B) / (x1^2 -
// x2^2).  Equal abscissae divide by zero (inf or NaN).
void GetParabolaCoefficients(const double* ind, double* oud);

// Polygon area (never negative) by the shoelace formula; 0 for n < 3.
double ShoelaceMethod(const double* x, const double* y, int n);

// Centroid c(2) of the polygon x(n), y(n); a closing vertex equal to the
// first is accepted.  (0, 0) when the signed area is 0 or n < 3.
void GetCentroid(double* c, const double* x, const double* y, int n);

// ------------------------------------------------------------ cubic roots

// sqrt(dy^2 + 1).
double partialcurvelength(double dy);

// Real cube root (0 for 0, NaN for NaN).
double cuberoot(double a);

// Real roots of t^3 + p t + q = 0 as Solution3PE gives them (a double root
// counts twice: t^3 - 3t + 2 gives -2, 1, 1).
void SpecialCase(double p, double q, double& xx1, double& xx2, double& xx3);

// Real roots of a x^3 + b x^2 + c x + d = 0: the three roots ascending, or
// three copies of the single real root when the other two are complex.  The
// root of largest magnitude comes from Cardano's or the trigonometric form
// without cancellation, the other two from the quadratic left after dividing
// it out (whose discriminant decides whether they are real; for a pair
// closer than 1e-5 of its size, the cubic's value at its critical point
// between them); each is polished by Newton steps on the cubic itself, so
// every root is right to its conditioning whatever the spread of the roots.  a = 0 is not handled
// (division by zero).
void Solution3PE(double a, double b, double c, double d, double& x1, double& x2, double& x3);

// ------------------------------------------------------------ fitting

// Least-squares polynomial of degree d through (vx, vy):
// coefficients(1..d+1) in ascending powers, from the normal equations.
// Reports -2 "Problem in polynom fitting function" when the LU
// factorisation or the inversion fails or when vx holds fewer than d + 1
// distinct abscissae (the normal matrix is then singular), and carries on:
// the coefficients are then computed from what the factorisation left and
// are not a fit.  vx and vy of different lengths report the same and give
// zero coefficients.  A negative d ends the process through the LAPACK
// argument check.
void polynomialfitting(double* coefficients, View<const double, 1> vx, View<const double, 1> vy, int d);

// ------------------------------------------------------------ interpolation

// values(size(p)) at p from the nearest abscissa of x (sorted ascending or
// descending, not checked); y holds size(x) values.
void nearestinterpolation(double* values, View<const double, 1> x, const double* y, View<const double, 1> p);

// values(size(p)) of the piecewise linear interpolant, extrapolated along
// the end intervals.  x not strictly increasing ends the process.
void linearinterpolation(double* values, View<const double, 1> x, const double* y, View<const double, 1> p);

// values(size(p)) of the monotone cubic Hermite interpolant (end cubics
// continued outside the data).  Fewer than two points, x not strictly
// increasing or an empty p end the process.
void cubichermitianinterpolation(double* values, View<const double, 1> x, const double* y,
                                 View<const double, 1> p);

// The same interpolant in two stages, for a curve evaluated many times:
// cubichermitianslopes writes the monotone derivative estimates d(size(x))
// once (the checks of cubichermitianinterpolation apply), and
// cubichermitianevaluate forms values(size(p)) from (x, y, d) without
// scratch memory.
void cubichermitianslopes(double* d, View<const double, 1> x, const double* y);
void cubichermitianevaluate(double* values, View<const double, 1> x, const double* y, const double* d,
                            View<const double, 1> p);

// ------------------------------------------------------------ integration

// Integral of the monotone cubic Hermite interpolant from a to b (negative
// for b < a).  Fewer than two points or x not strictly increasing end the
// process.
double cubichermitianintegration(View<const double, 1> x, const double* y, double a, double b);

// Arc length from a to b: the integral of the monotone cubic Hermite
// interpolant of the nodal values sqrt(1 + d(i)^2), d being the monotone
// derivative estimates of (x, y).
double cubichermitianarclength(View<const double, 1> x, const double* y, double a, double b);

// Trapezoid rule over x(:) in any order; 0 for fewer than two points.
double trapezoidintegration(View<const double, 1> x, const double* y);

// ------------------------------------------------------------ differentiation

// jac(i,j) = dy(i,j) / dx(j).
void Gradient(double* jac, const double* dy, const double* dx, int a, int b);

// derivative(i) = Im(y(i)) / Im(x(i)).
void ComplexStepDerivative(double* derivative, const std::complex<double>* y, const std::complex<double>* x,
                           int n);

// Forward difference at the first point, central differences over the two
// neighbours inside, backward difference at the last point.  Needs n >= 2:
// a single point reports -2 and gives 0.
void CentralStepDerivative(double* derivative, const double* y, const double* x, int n);

// ------------------------------------------------------------ binomials

// Binomial coefficient C(n, k) (generalised for negative n: C(n, k) =
// (-1)^k C(k - n - 1, k)); 1 for k < 1, 0 for 0 <= n < k.  Exact whenever
// the coefficient lies in the 32-bit integer range; beyond it -2 is reported
// and the result is 0.
double PascalTriangle(int n, int k);

}  // namespace taviro::math
