// Monotone piecewise cubic Hermite interpolation (the PCHIP design of
// Fritsch and Carlson), in double precision (d-prefixed names) and single
// precision (the same routines without the d, computing in float).
//
// A piecewise cubic Hermite function is given by breakpoints x(1..n),
// strictly increasing, values f and derivatives d at the breakpoints.  f and
// d are (incfd, n) column-major arrays of which only the first row is used
// (entry i at position 1 + (i - 1) * incfd).  On [x(i), x(i+1)] the function
// is the cubic with those end values and slopes; left of x(1) and right of
// x(n) the end cubics are continued.
//
// `skip` (in and out) lets a caller that has validated the data skip the
// check that x increases strictly; the routines set it true once that check
// has passed.  The counts n and incfd (and the index limits) are always
// checked, so no routine reads outside its arrays.
//
// `ierr`: 0 normal; positive a count returned without a report; negative an
// error, reported through the package's message routine xermsg
// (pchip/xerror.hpp), which under the default control values prints the
// report and ends the process.
//
// No routine allocates memory; the spline setup works in the caller's wk.
#pragma once

namespace taviro::pchip {

// ------------------------------------------------------------ sign test
// 0 when a or b is 0, else the product of their signs.
double dpchst(double arg1, double arg2);
float pchst(float arg1, float arg2);

// ------------------------------------------------------------ derivative setups

// Monotone derivative estimates (Fritsch-Butland harmonic mean in Brodlie's
// form at interior points, shape-limited three-point formulas at the ends).
// ierr >= 0 counts the changes in the direction of monotonicity.
void dpchim(int n, const double* x, const double* f, double* d, int incfd, int& ierr);
void pchim(int n, const float* x, const float* f, float* d, int incfd, int& ierr);

// Cubic spline derivatives.  End condition ic(1) at x(1), ic(2) at x(n):
// 0 not-a-knot, 1 first derivative vc, 2 second derivative vc, 3 and 4 first
// derivative of the polynomial through the first or last 3 or 4 points.
// wk holds 2 x n reals (nwk >= 2n).
void dpchsp(const int* ic, const double* vc, int n, const double* x, const double* f, double* d, int incfd,
            double* wk, int nwk, int& ierr);
void pchsp(const int* ic, const float* vc, int n, const float* x, const float* f, float* d, int incfd, float* wk,
           int nwk, int& ierr);

// Easy setup (incfd 1): dpchim, or with spline true dpchsp with not-a-knot
// ends working in wk(lwk).
void dpchez(int n, const double* x, const double* f, double* d, bool spline, double* wk, int lwk, int& ierr);
void pchez(int n, const float* x, const float* f, float* d, bool spline, float* wk, int lwk, int& ierr);

// Derivative of the polynomial through k points at x(k), given the slopes
// s(i) between x(i) and x(i+1); s is overwritten.
double dpchdf(int k, const double* x, double* s, int& ierr);
float pchdf(int k, const float* x, float* s, int& ierr);

// Derivative setup with a boundary condition at each end (ic, vc) and a
// treatment of the points where the data change direction (switch): 0 sets
// the derivative there to 0; nonzero adjusts it, a positive value also
// limits the excursion beyond the data to switch times the local data range.
// wk holds 2(n-1) reals.  ierr 1, 2, 3 flag end derivatives adjusted for
// monotonicity.
void dpchic(const int* ic, const double* vc, double sw, int n, const double* x, const double* f, double* d,
            int incfd, double* wk, int nwk, int& ierr);
void pchic(const int* ic, const float* vc, float sw, int n, const float* x, const float* f, float* d, int incfd,
           float* wk, int nwk, int& ierr);

// Steps of dpchic: default derivatives from h(n-1) and slope(n-1) ...
void dpchci(int n, const double* h, const double* slope, double* d, int incfd);
void pchci(int n, const float* h, const float* slope, float* d, int incfd);
// ... adjustment near switch points ...
void dpchcs(double sw, int n, const double* h, const double* slope, double* d, int incfd, int& ierr);
void pchcs(float sw, int n, const float* h, const float* slope, float* d, int incfd, int& ierr);
// ... boundary conditions ...
void dpchce(const int* ic, const double* vc, int n, const double* x, const double* h, const double* slope,
            double* d, int incfd, int& ierr);
void pchce(const int* ic, const float* vc, int n, const float* x, const float* h, const float* slope, float* d,
           int incfd, int& ierr);
// ... and the excursion limit of one interval with an interior extremum.
void dpchsw(double dfmax, int iextrm, double& d1, double& d2, double h, double slope, int& ierr);
void pchsw(float dfmax, int iextrm, float& d1, float& d2, float h, float slope, int& ierr);

// ------------------------------------------------------------ evaluation

// Values of one cubic at xe(ne); next(1), next(2) count the points left and
// right of the interval.
void dchfev(double x1, double x2, double f1, double f2, double d1, double d2, int ne, const double* xe, double* fe,
            int* next, int& ierr);
void chfev(float x1, float x2, float f1, float f2, float d1, float d2, int ne, const float* xe, float* fe,
           int* next, int& ierr);

// Values and first derivatives of one cubic.
void dchfdv(double x1, double x2, double f1, double f2, double d1, double d2, int ne, const double* xe,
            double* fe, double* de, int* next, int& ierr);
void chfdv(float x1, float x2, float f1, float f2, float d1, float d2, int ne, const float* xe, float* fe,
           float* de, int* next, int& ierr);

// Values at xe(ne), in any order; ierr >= 0 counts extrapolated points.
void dpchfe(int n, const double* x, const double* f, const double* d, int incfd, bool& skip, int ne,
            const double* xe, double* fe, int& ierr);
void pchfe(int n, const float* x, const float* f, const float* d, int incfd, bool& skip, int ne, const float* xe,
           float* fe, int& ierr);

// Values and derivatives at xe(ne).
void dpchfd(int n, const double* x, const double* f, const double* d, int incfd, bool& skip, int ne,
            const double* xe, double* fe, double* de, int& ierr);
void pchfd(int n, const float* x, const float* f, const float* d, int incfd, bool& skip, int ne, const float* xe,
           float* fe, float* de, int& ierr);

// dpchfd with incfd 1 and the data trusted.
void dpchev(int n, const double* x, const double* f, const double* d, int nval, const double* xval, double* fval,
            double* dval, int& ierr);
void pchev(int n, const float* x, const float* f, const float* d, int nval, const float* xval, float* fval,
           float* dval, int& ierr);

// ------------------------------------------------------------ integration

// Integral from a to b of the cubic with values f1, f2 and slopes d1, d2 at
// x1, x2 (0 when x1 = x2).
double dchfie(double x1, double x2, double f1, double f2, double d1, double d2, double a, double b);
float chfie(float x1, float x2, float f1, float f2, float d1, float d2, float a, float b);

// Integral from x(ia) to x(ib).
double dpchid(int n, const double* x, const double* f, const double* d, int incfd, bool& skip, int ia, int ib,
              int& ierr);
float pchid(int n, const float* x, const float* f, const float* d, int incfd, bool& skip, int ia, int ib,
            int& ierr);

// Integral from a to b; ierr 1 (a outside the data), 2 (b outside), 3 (both).
double dpchia(int n, const double* x, const double* f, const double* d, int incfd, bool& skip, double a, double b,
              int& ierr);
float pchia(int n, const float* x, const float* f, const float* d, int incfd, bool& skip, float a, float b,
            int& ierr);

// dpchia with incfd 1 and the data trusted.
double dpchqa(int n, const double* x, const double* f, const double* d, double a, double b, int& ierr);
float pchqa(int n, const float* x, const float* f, const float* d, float a, float b, int& ierr);

// ------------------------------------------------------------ monotonicity

// Status of one cubic: -3/3 monotone within rounding, -1/1 strictly
// monotone, 0 constant, 2 not monotone.
int dchfcm(double d1, double d2, double delta);
int chfcm(float d1, float d2, float delta);

// ismon(1..n-1) per interval, ismon(n) for the whole function.
void dpchcm(int n, const double* x, const double* f, const double* d, int incfd, bool& skip, int* ismon,
            int& ierr);
void pchcm(int n, const float* x, const float* f, const float* d, int incfd, bool& skip, int* ismon, int& ierr);

// ------------------------------------------------------------ B-spline form

// Knots t(2n+4) for the B-spline form: double knots at the breakpoints and
// end pairs by knot type (0 quadruple, 1 replicated end intervals,
// 2 periodic placement; other types as 0).
void dpchkt(int n, const double* x, int knotyp, double* t);
void pchkt(int n, const float* x, int knotyp, float* t);

// Conversion to B-spline form of order 4 and dimension 2n.  knotyp < 0 uses
// the caller's t (nknots must be 2n + 4).
void dpchbs(int n, const double* x, const double* f, const double* d, int incfd, int knotyp, int& nknots,
            double* t, double* bcoef, int& ndim, int& kord, int& ierr);
void pchbs(int n, const float* x, const float* f, const float* d, int incfd, int knotyp, int& nknots, float* t,
           float* bcoef, int& ndim, int& kord, int& ierr);

// Interval search in xt(lxt) from the hint ilo: ileft and mflag (-1 left of
// xt(1), 0 inside, 1 at or right of xt(lxt)).
void dintrv(const double* xt, int lxt, double x, int& ilo, int& ileft, int& mflag);
void intrv(const float* xt, int lxt, float x, int& ilo, int& ileft, int& mflag);

// Value at x of the ideriv-th derivative of the B-spline of order k with
// knots t(n+k) and coefficients a(n); inbv is the search hint (1 at first),
// work holds 3k reals.
double dbvalu(const double* t, const double* a, int n, int k, int ideriv, double x, int& inbv, double* work);
float bvalu(const float* t, const float* a, int n, int k, int ideriv, float x, int& inbv, float* work);

// ------------------------------------------------------------ test function

// f = x (x + 1)(x - 2) and its derivative.
void dfdtru(double x, double& f, double& d);
void fdtrue(float x, float& f, float& d);  // computed in double, rounded

}  // namespace taviro::pchip
