// Scalar functions and statistics of the `math` module: the inverse
// hyperbolic functions, the Fisher transformation and its inverse,
// truncation to a number of decimals, a shifted integer part, the
// root-mean-square and mean absolute error of two series, and a
// class-histogram percentile.
//
// The routines are stateless and write nothing to the error record.  The
// inverse hyperbolic functions evaluate their logarithmic formulas directly:
// outside the domain the logarithm or square root gives NaN.
#pragma once

namespace taviro::math {

// The largest finite double: marks empty slots of a sample array.
inline constexpr double kEmptySlot = 1.7976931348623157e308;

// 0.5 ln((x + 1) / (x - 1)).
double dacoth(double x);
// 0.5 ln((x + 1) / (1 - x)).
double datanh(double x);
// ln(x + sqrt(x^2 - 1)).
double dacosh(double x);
// ln(x + sqrt(x^2 + 1)).
double dasinh(double x);

// Fisher transformation artanh(x) (computed as datanh); with iflag given and
// other than -1 the inverse transformation tanh(x).  Absent iflag acts as -1.
double fishertransformation(double x, const int* iflag = nullptr);

// a truncated toward zero at the sig-th decimal: aint(a 10^sig) / 10^sig.
// Absent sig acts as 8.  Not rounded: -2.5 with sig 0 gives -2.
double droundsf(double a, const int* sig = nullptr);

// aint(a) + 1: the ceiling only for positive non-whole a (dceil(2.0) = 3,
// dceil(-1.5) = 0).
double dceil(double a);

// sqrt(1/n) sqrt(sum (x(i) - y(i))^2); NaN for n = 0.
double RootMeanSquareError(const double* x, const double* y, int n);

// (1/n) sum |x(i) - y(i)|; NaN for n = 0.
double MeanAbsoluteError(const double* x, const double* y, int n);

// Class-histogram percentile of array(ndim).  Class k covers the values
// above (k-1) classsize up to k classsize, for k = 1 .. aint(rmax /
// classsize) + 1, rmax being the largest entry below kEmptySlot.  The
// cumulative count of a class is the number of entries not above its upper
// bound (NaN entries never count); every count is divided by the sorted
// position of the first occurrence of rmax.  The result is the first whole
// value (k-1) classsize + 1 of the first class whose share reaches
// percentile / 100, or 1 - classsize when no class does, when there is no
// entry below kEmptySlot, or when classsize < 1.  A single entry is
// returned as it is.
void getpercentile(const double* array, int ndim, double percentile, double& event, int classsize);

}  // namespace taviro::math
