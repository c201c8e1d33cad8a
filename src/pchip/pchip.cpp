// Double- and single-precision entry points of the cubic Hermite package:
// each pair is the one algorithm of pchip_impl.hpp instantiated for double
// and for float.
#include "pchip/pchip.hpp"

#include "pchip/pchip_impl.hpp"

namespace taviro::pchip {

// Template deduction picks detail::pchst<double> here and pchst<float> below. Every pair in this
// file works this way, so the float routine computes in float and reports under the name without
// the D.
double dpchst(double arg1, double arg2) { return detail::pchst(arg1, arg2); }
float pchst(float arg1, float arg2) { return detail::pchst(arg1, arg2); }

// All checking, the count of direction changes in ierr and error reporting under "DPCHIM" happen
// in detail::pchim.
void dpchim(int n, const double* x, const double* f, double* d, int incfd, int& ierr) {
  detail::pchim(n, x, f, d, incfd, ierr);
}
void pchim(int n, const float* x, const float* f, float* d, int incfd, int& ierr) {
  detail::pchim(n, x, f, d, incfd, ierr);
}

// An ic entry outside 0..4 gives ierr -4 for the first, -5 for the second and -6 for both. nwk
// below 2n gives -7, a zero pivot -8, and a failed end polynomial -9.
void dpchsp(const int* ic, const double* vc, int n, const double* x, const double* f, double* d, int incfd,
            double* wk, int nwk, int& ierr) {
  detail::pchsp(ic, vc, n, x, f, d, incfd, wk, nwk, ierr);
}
void pchsp(const int* ic, const float* vc, int n, const float* x, const float* f, float* d, int incfd, float* wk,
           int nwk, int& ierr) {
  detail::pchsp(ic, vc, n, x, f, d, incfd, wk, nwk, ierr);
}

// The setup always uses incfd 1. With spline true, lwk is passed on as the work size, so it must
// be at least 2n; the dpchim path never reads wk.
void dpchez(int n, const double* x, const double* f, double* d, bool spline, double* wk, int lwk, int& ierr) {
  detail::pchez(n, x, f, d, spline, wk, lwk, ierr);
}
void pchez(int n, const float* x, const float* f, float* d, bool spline, float* wk, int lwk, int& ierr) {
  detail::pchez(n, x, f, d, spline, wk, lwk, ierr);
}

// For k below 3, ierr is -1 and the result is 0. Otherwise s is replaced by divided differences
// during the computation.
double dpchdf(int k, const double* x, double* s, int& ierr) { return detail::pchdf(k, x, s, ierr); }
float pchdf(int k, const float* x, float* s, int& ierr) { return detail::pchdf(k, x, s, ierr); }

// An ic entry may be at most 5 in magnitude. sw equal to 0 skips the switch treatment entirely.
// Failures from the switch or end steps come back as -8 and -9.
void dpchic(const int* ic, const double* vc, double sw, int n, const double* x, const double* f, double* d,
            int incfd, double* wk, int nwk, int& ierr) {
  detail::pchic(ic, vc, sw, n, x, f, d, incfd, wk, nwk, ierr);
}
void pchic(const int* ic, const float* vc, float sw, int n, const float* x, const float* f, float* d, int incfd,
           float* wk, int nwk, int& ierr) {
  detail::pchic(ic, vc, sw, n, x, f, d, incfd, wk, nwk, ierr);
}

// No arguments are checked here; for n below 2 no derivative is written.
void dpchci(int n, const double* h, const double* slope, double* d, int incfd) {
  detail::pchci(n, h, slope, d, incfd);
}
void pchci(int n, const float* h, const float* slope, float* d, int incfd) { detail::pchci(n, h, slope, d, incfd); }

// Does nothing for n below 3. ierr carries the first nonzero result of the excursion limit, and
// processing stops there.
void dpchcs(double sw, int n, const double* h, const double* slope, double* d, int incfd, int& ierr) {
  detail::pchcs(sw, n, h, slope, d, incfd, ierr);
}
void pchcs(float sw, int n, const float* h, const float* slope, float* d, int incfd, int& ierr) {
  detail::pchcs(sw, n, h, slope, d, incfd, ierr);
}

// An end code whose magnitude exceeds n is treated as 0. A negative code also applies the
// monotonicity limit, adding 1 to ierr for the start and 2 for the end.
void dpchce(const int* ic, const double* vc, int n, const double* x, const double* h, const double* slope,
            double* d, int incfd, int& ierr) {
  detail::pchce(ic, vc, n, x, h, slope, d, incfd, ierr);
}
void pchce(const int* ic, const float* vc, int n, const float* x, const float* h, const float* slope, float* d,
           int incfd, int& ierr) {
  detail::pchce(ic, vc, n, x, h, slope, d, incfd, ierr);
}

// When iextrm is not 1, rho is subtracted from the normalized extremum before the limit is tested.
// d1 and d2 are changed in place only when the excursion exceeds dfmax.
void dpchsw(double dfmax, int iextrm, double& d1, double& d2, double h, double slope, int& ierr) {
  detail::pchsw(dfmax, iextrm, d1, d2, h, slope, ierr);
}
void pchsw(float dfmax, int iextrm, float& d1, float& d2, float h, float slope, int& ierr) {
  detail::pchsw(dfmax, iextrm, d1, d2, h, slope, ierr);
}

// x2 may be less than x1, since the outside counts use the lower and upper ends whichever order
// they come in. ne below 1 gives -1 and x1 equal to x2 gives -2.
void dchfev(double x1, double x2, double f1, double f2, double d1, double d2, int ne, const double* xe, double* fe,
            int* next, int& ierr) {
  detail::chfev(x1, x2, f1, f2, d1, d2, ne, xe, fe, next, ierr);
}
void chfev(float x1, float x2, float f1, float f2, float d1, float d2, int ne, const float* xe, float* fe,
           int* next, int& ierr) {
  detail::chfev(x1, x2, f1, f2, d1, d2, ne, xe, fe, next, ierr);
}

// Uses the same checks and counts as dchfev; de receives the derivative of the same cubic at each
// point.
void dchfdv(double x1, double x2, double f1, double f2, double d1, double d2, int ne, const double* xe,
            double* fe, double* de, int* next, int& ierr) {
  detail::chfdv(x1, x2, f1, f2, d1, d2, ne, xe, fe, de, next, ierr);
}
void chfdv(float x1, float x2, float f1, float f2, float d1, float d2, int ne, const float* xe, float* fe,
           float* de, int* next, int& ierr) {
  detail::chfdv(x1, x2, f1, f2, d1, d2, ne, xe, fe, de, next, ierr);
}

// skip becomes true once the checks pass. ne below 1 gives -4, and a failed kernel call gives -5,
// reported at level 2.
void dpchfe(int n, const double* x, const double* f, const double* d, int incfd, bool& skip, int ne,
            const double* xe, double* fe, int& ierr) {
  detail::pchfe(n, x, f, d, incfd, skip, ne, xe, fe, ierr);
}
void pchfe(int n, const float* x, const float* f, const float* d, int incfd, bool& skip, int ne, const float* xe,
           float* fe, int& ierr) {
  detail::pchfe(n, x, f, d, incfd, skip, ne, xe, fe, ierr);
}

// Shares its interval walk with dpchfe and fills de as well.
void dpchfd(int n, const double* x, const double* f, const double* d, int incfd, bool& skip, int ne,
            const double* xe, double* fe, double* de, int& ierr) {
  detail::pchfd(n, x, f, d, incfd, skip, ne, xe, fe, de, ierr);
}
void pchfd(int n, const float* x, const float* f, const float* d, int incfd, bool& skip, int ne, const float* xe,
           float* fe, float* de, int& ierr) {
  detail::pchfd(n, x, f, d, incfd, skip, ne, xe, fe, de, ierr);
}

// Passes a local skip of true, so the x order is never checked; n and the counts still are.
void dpchev(int n, const double* x, const double* f, const double* d, int nval, const double* xval, double* fval,
            double* dval, int& ierr) {
  detail::pchev(n, x, f, d, nval, xval, fval, dval, ierr);
}
void pchev(int n, const float* x, const float* f, const float* d, int nval, const float* xval, float* fval,
           float* dval, int& ierr) {
  detail::pchev(n, x, f, d, nval, xval, fval, dval, ierr);
}

// a and b may lie outside [x1, x2]; the end cubic is then integrated as extended.
double dchfie(double x1, double x2, double f1, double f2, double d1, double d2, double a, double b) {
  return detail::chfie(x1, x2, f1, f2, d1, d2, a, b);
}
float chfie(float x1, float x2, float f1, float f2, float d1, float d2, float a, float b) {
  return detail::chfie(x1, x2, f1, f2, d1, d2, a, b);
}

// Swapping ia and ib negates the result, and equal indices give 0. Either index outside 1..n gives
// -4.
double dpchid(int n, const double* x, const double* f, const double* d, int incfd, bool& skip, int ia, int ib,
              int& ierr) {
  return detail::pchid(n, x, f, d, incfd, skip, ia, ib, ierr);
}
float pchid(int n, const float* x, const float* f, const float* d, int incfd, bool& skip, int ia, int ib,
            int& ierr) {
  return detail::pchid(n, x, f, d, incfd, skip, ia, ib, ierr);
}

// Limits outside [x(1), x(n)] still yield an integral through the extended end cubics, with ierr
// flagging them.
double dpchia(int n, const double* x, const double* f, const double* d, int incfd, bool& skip, double a, double b,
              int& ierr) {
  return detail::pchia(n, x, f, d, incfd, skip, a, b, ierr);
}
float pchia(int n, const float* x, const float* f, const float* d, int incfd, bool& skip, float a, float b,
            int& ierr) {
  return detail::pchia(n, x, f, d, incfd, skip, a, b, ierr);
}

// Uses incfd 1 and skips the order check.
double dpchqa(int n, const double* x, const double* f, const double* d, double a, double b, int& ierr) {
  return detail::pchqa(n, x, f, d, a, b, ierr);
}
float pchqa(int n, const float* x, const float* f, const float* d, float a, float b, int& ierr) {
  return detail::pchqa(n, x, f, d, a, b, ierr);
}

// Compares against ten times the relative machine spacing from d1mach(4), or r1mach(4) for float.
int dchfcm(double d1, double d2, double delta) { return detail::chfcm(d1, d2, delta); }
int chfcm(float d1, float d2, float delta) { return detail::chfcm(d1, d2, delta); }

// ismon(n) combines the interval codes: a mix of directions or any non-monotone interval gives 2.
void dpchcm(int n, const double* x, const double* f, const double* d, int incfd, bool& skip, int* ismon,
            int& ierr) {
  detail::pchcm(n, x, f, d, incfd, skip, ismon, ierr);
}
void pchcm(int n, const float* x, const float* f, const float* d, int incfd, bool& skip, int* ismon, int& ierr) {
  detail::pchcm(n, x, f, d, incfd, skip, ismon, ierr);
}

// Writes nothing when n is below 1.
void dpchkt(int n, const double* x, int knotyp, double* t) { detail::pchkt(n, x, knotyp, t); }
void pchkt(int n, const float* x, int knotyp, float* t) { detail::pchkt(n, x, knotyp, t); }

// ndim and kord are set before any check. knotyp above 2 gives -1, and a bad nknots with knotyp
// below 0 gives -2.
void dpchbs(int n, const double* x, const double* f, const double* d, int incfd, int knotyp, int& nknots,
            double* t, double* bcoef, int& ndim, int& kord, int& ierr) {
  detail::pchbs(n, x, f, d, incfd, knotyp, nknots, t, bcoef, ndim, kord, ierr);
}
void pchbs(int n, const float* x, const float* f, const float* d, int incfd, int knotyp, int& nknots, float* t,
           float* bcoef, int& ndim, int& kord, int& ierr) {
  detail::pchbs(n, x, f, d, incfd, knotyp, nknots, t, bcoef, ndim, kord, ierr);
}

// A negative or zero ilo is raised to 1 before use, and ilo is updated for the next search.
void dintrv(const double* xt, int lxt, double x, int& ilo, int& ileft, int& mflag) {
  detail::intrv(xt, lxt, x, ilo, ileft, mflag);
}
void intrv(const float* xt, int lxt, float x, int& ilo, int& ileft, int& mflag) {
  detail::intrv(xt, lxt, x, ilo, ileft, mflag);
}

// Every failure reports with error number 2 and returns 0.
double dbvalu(const double* t, const double* a, int n, int k, int ideriv, double x, int& inbv, double* work) {
  return detail::bvalu(t, a, n, k, ideriv, x, inbv, work);
}
float bvalu(const float* t, const float* a, int n, int k, int ideriv, float x, int& inbv, float* work) {
  return detail::bvalu(t, a, n, k, ideriv, x, inbv, work);
}

// The product rule gives d. Example, x = 1: fact1 = 2, fact2 = -1, f = -2, and d = 2 * (-1) + 1 *
// (2 - 1) = -1, which matches 3x^2 - 2x - 2.
void dfdtru(double x, double& f, double& d) {
  const double fact1 = x + 1.0;
  const double fact2 = x - 2.0;
  f = x * fact1 * fact2;
  d = fact1 * fact2 + x * (fact1 + fact2);
}
// The float argument widens to double exactly, and each result is rounded to float once.
void fdtrue(float x, float& f, float& d) {
  double fd = 0.0, dd = 0.0;
  dfdtru(static_cast<double>(x), fd, dd);
  f = static_cast<float>(fd);
  d = static_cast<float>(dd);
}

}  // namespace taviro::pchip
