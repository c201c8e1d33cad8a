// Maximum search on an interval by reverse communication (`math` module).
//
// The search never evaluates the function itself.  The caller owns the whole
// state, starts it with IniGoldenSearch and then calls GSSAFE in a loop:
//
//     IniGoldenSearch(x, y, xmove, lplimits, increment, proc, isgolden, finish,
//                     xlow, xup, dx, gsflag, npoints);
//     while (!finish) {
//       GSSAFE(xi, yi, dx, x, y, xmove, ymove, lplimits, xdir, increment, proc,
//              isgolden, update, finish, defaultvalue, npoints);
//       if (update) yi = f(xi);
//     }
//     // maximum at (xi, yi)
//
// so that the function evaluation stays in the caller's scope with all its
// local data (the failure criteria search the fracture angle this way at
// every integration point).  Nothing here allocates or reports.
//
// Two modes:
// - golden section (gsflag 1): four start points xlow, xup and the two golden
//   interior points, then one new point per step, the bracket shrinking by
//   1/phi each time, until the bracket is shorter than the tolerance dx.  The
//   vertex of the parabola through the three best bracket points (the best
//   of those points when the vertex falls outside the bracket or the
//   parabola is flat) is then
//   handed out once for evaluation, and the next call ends the search with xi
//   = that vertex and yi = the value at the last golden-section point (the
//   value computed at the vertex is not kept);
// - linear scan (any other gsflag): xlow, xlow + dx, ... up to the last sum
//   not above xup; the best point is kept in slot npoints of x and y, which
//   starts at (0, 0), so only values above 0 are ever recorded.
//
// State (all owned by the caller, passed on every call):
//   x, y (npoints)  golden: abscissa and value of the k-th evaluated point;
//                   scan: slot npoints holds the best point so far
//   xmove (4)       golden bracket: lower end, upper end, lower interior,
//                   upper interior point
//   ymove (4)       their values
//   lplimits (2)    golden: (tolerance, current bracket length);
//                   scan: (current abscissa, upper end)
//   xdir            last golden step: 0 none yet, 1 up, -1 down
//   increment       abscissae handed out in golden mode (scan: unchanged)
//   proc            0 start, 1 running, 2 last abscissa handed out (golden)
//                   or finished (scan), 3 finished (golden), -1 capacity
//                   exhausted; any other value is counted up by the next call
//   isgolden        golden section when true, scan when false
//   update          on return: evaluate at xi, store the value in yi
//   finish          on return: the search is over, the result is (xi, yi)
//
// Guards: slots of x and y are only read or written within 1..npoints.
// A search whose increment no longer names a free slot ends as exhausted
// (proc -1); a value slot y(increment) that does not exist is neither stored
// nor handed back (yi is then left as it is).  A scan whose step does not
// advance the abscissa (dx <= 0, NaN, or below the spacing of doubles) ends
// at once instead of running forever.
#pragma once

namespace taviro::math {

inline constexpr double gratio = 1.618033988749895;    // golden ratio phi
inline constexpr double gratio2 = 2.618033988749895;   // phi^2

// Starts a search on [xlow, xup].  Golden mode (gsflag 1): x(1:4) = xlow, xup,
// xlow + (xup - xlow)/phi^2, that point + (xup - xlow)/phi^2/phi; xmove = the
// four start points; lplimits = (dx, xup - xlow).  Scan mode: xmove = 0,
// lplimits = (xlow, xup).  x and y are zeroed first (slots beyond npoints are
// not written); incr = subcall = 0, golden = (gsflag == 1), finish = false.
void IniGoldenSearch(double* x, double* y, double* xmove, double* lplimits, int& incr, int& subcall, bool& golden,
                     bool& finish, double xlow, double xup, double dx, int gsflag, int npoints);

// One step of the search (see above).  Every argument but npoints is state
// that the call may update; dx (scan step) is only read, and defaultvalue
// is not used (a flat final parabola gives its best fitted point, as one
// whose vertex lies outside the bracket).
void GSSAFE(double& xi, double& yi, double& dx, double* x, double* y, double* xmove, double* ymove, double* lplimits,
            int& xdir, int& increment, int& proc, bool& isgolden, bool& update, bool& finish, double& defaultvalue,
            int npoints);

// The next golden-section abscissa.  With k = increment on entry:
// k = 0..3 hands out the start point x(k+1) and files the value of the
// previous one (k = 1, 2, 3: ymove(1), ymove(2), ymove(3)); xdir = 0, dx not
// written.  k >= 4 files y(k) (the upper interior value for k = 4 or xdir 1,
// the lower for xdir -1), keeps the half of the bracket that holds the larger
// interior value, sets dx to the new bracket length and xnext = x(k+1) to the
// new interior point; unordered (NaN) values keep the bracket and hand out
// x(k+1) as stored.  increment becomes k + 1.
// A call with k outside 0..npoints-1 (no slot for the next point) changes
// nothing.
void GetNextFromGoldenSearch(double& xnext, double& dx, double* x, const double* y, double* xmove, double* ymove,
                             int& xdir, int& increment, int npoints);

// Vertex of the parabola through the three best bracket points: (pleft,
// pright, pup) when the upper interior value is at least the lower one, else
// (plow, pleft, pright).  The newest value is taken from y(increment) for the
// interior point that the last step added (xdir 1: upper, -1: lower), the
// others from ymove.  The vertex is formed from the differences to the
// middle point (x2 - 1/2 ((x2-x1)^2 (y2-y3) - (x2-x3)^2 (y2-y1)) /
// ((x2-x1)(y2-y3) - (x2-x3)(y2-y1))), so it does not depend on where the
// bracket lies; a vertex outside the bracket [plow, pup], and a flat
// parabola (that denominator exactly 0, its vertex at infinity), give the
// fitted point with the largest value (the first on ties); defaultvalue is
// not used.  y(increment) is only read when increment lies in 1..npoints;
// otherwise ymove supplies the value.
void GetMaximumFromGoldenSearch(double& xmax, const double* y, const double* xmove, const double* ymove,
                                double defaultvalue, int xdir, int increment, int npoints);

}  // namespace taviro::math
