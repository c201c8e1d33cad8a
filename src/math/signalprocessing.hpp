// Module `signalprocessing`: small routines for sampled signals and scalar
// shaping functions.  Peak and valley detection with a hysteresis threshold,
// a moving average over a window kept by the caller, a running average,
// sigmoid, smooth-step and logistic curves, the generalized (power) mean, a
// logarithmic barrier, and clamping and wrapping of scalars.
//
// Nothing here keeps state: a running quantity (the moving-average window and
// its fill count, the cumulative average) lives in the caller's variables and
// is updated in place.  Nothing allocates or reports.
#pragma once

namespace taviro::signalprocessing {

inline constexpr double kHuge = 1.7976931348623157e308;
inline constexpr double kTiny = 2.2250738585072014e-308;  // smallest positive normal double
inline constexpr double kEps = 2.220446049250313e-16;

// Peaks (maxima) and valleys (minima) of v(n) with hysteresis abs(delta).
// Row r of maxtab(n,2) / mintab(n,2) holds position and value of the r-th
// maximum / minimum in the order found; rows beyond the counts hold kTiny.
// Positions are x(i) when x is given and not all zero (NaN counts as
// non-zero), else the sample numbers 1..n.  A maximum is recorded once the
// signal has fallen strictly more than abs(delta) below it, a minimum once it
// has risen strictly more than abs(delta) above it; detection starts looking
// for a maximum, and a final extremum without the following excursion is not
// recorded.  n < 1 records nothing.
void GetPeaks(double* maxtab, double* mintab, int& nmaxpeaks, int& nminpeaks, const double* v, double delta, int n,
              const double* x = nullptr);

// Moving average over the caller's window a(wb) with fill count denom.
// While denom < wb, rval goes to slot denom + 1 and denom grows; once full,
// the window shifts one slot toward slot 1 (the oldest value drops out) and
// rval enters slot wb.  sma = sum over the filled slots of weight(i) a(i),
// divided by denom (not by the sum of the weights).  Weights are wi when it
// is given and its sum is not 0 (a NaN sum counts as not 0), else 1.
// A denom outside 0..wb is clamped into that range first; with wb < 1 there
// is no window: nothing is stored, denom becomes 0 and sma is NaN.
void WeightedMovingAverage(double& sma, double rval, double* a, int& denom, int wb, const double* wi = nullptr);

// cma = (cma n + x) / (n + 1), n being the count of values already averaged.
void CumulativeMovingAverage(double& cma, double x, int n);

// (x - x k) / (k - 2 k |x| + 1), evaluated for any x and k (the denominator
// vanishes where 2 k |x| = k + 1).
double GeneralSigmoidal(double x, double k);

// Smooth step of order n on x clamped to [0, 1]: the polynomial that rises
// from 0 to 1 with n vanishing derivatives at both ends (the regularised
// incomplete beta function I_x(n+1, n+1)), evaluated as x^(n+1) times the
// sum over k = 0..n of C(n+k, k) (1 - x)^k, whose terms are all positive,
// and kept at most 1.  n < 0 gives 0, n = 0 gives x, n = 1 gives 3x^2 - 2x^3.
// The binomial factors come from math::PascalTriangle, which is exact within
// the 32-bit range: orders above kMaxSmoothStepOrder give NaN, with the
// binomial range error (-2) recorded as PascalTriangle records it.
inline constexpr int kMaxSmoothStepOrder = 16;
double GeneralSmoothStep(double x, int n);

// Richards curve a + (k - a) / (c + q exp(-b x))^(1/v); c = 1 when omitted.
double generallogistic(double x, double a, double k, double b, double q, double v, const double* c = nullptr);

// l / (1 + exp(-k (x - x0))); l = 1 when omitted.
double logistic(double x, double k, double x0, const double* l = nullptr);

// Weighted power mean of x(n): p = -kHuge exactly gives the smallest and
// p = +kHuge the largest entry (NaN entries ignored; all NaN gives NaN,
// n < 1 gives +kHuge and -kHuge).  Otherwise with weights w = wi when it is
// given and not all zero (used as given, not normalised), else 1/n each:
// p = 0 the weighted geometric mean prod x(i)^w(i), other p
// (sum w(i) x(i)^p)^(1/p); n < 1 gives 0.
double GeneralizedMean(const double* x, double p, int n, const double* wi = nullptr);

// -ln(max(b - x, kEps)); a difference that is not above kEps (or NaN) gives
// -ln(kEps) = 36.04365338911715.
double LogarithmicBarrier(double x, double b);

// x clamped to [xlow, xup]; the upper bound is tested first, so xlow wins
// whenever xlow > xup and x is not above xup.
double fLimit(double x, double xlow, double xup);
int iLimit(int x, int xlow, int xup);

// x wrapped into 1..xmod (xmod > 0) or xmod..-1 (xmod < 0): x modulo xmod
// with the sign of xmod, xmod in place of 0.  xmod = 0 gives 0.
int mLimit(int x, int xmod);

}  // namespace taviro::signalprocessing
