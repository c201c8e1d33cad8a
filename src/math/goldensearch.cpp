#include "math/goldensearch.hpp"

#include <climits>

#include "core/array.hpp"

namespace taviro::math {

namespace {

// Capacity exhausted: no slot is left for another abscissa.  The value of the
// last slot goes back in yi when that slot exists.
void end_exhausted(double& yi, const double* y, int slot, int npoints, int& proc, bool& update, bool& finish) {
  update = false;
  proc = -1;
  if (slot >= 1 && slot <= npoints) yi = y[slot - 1];
  finish = true;
}

}  // namespace

void IniGoldenSearch(double* x, double* y, double* xmove, double* lplimits, int& incr, int& subcall, bool& golden,
                     bool& finish, double xlow, double xup, double dx, int gsflag, int npoints) {
  incr = 0;
  subcall = 0;
  golden = gsflag == 1;
  finish = false;
  for (int k = 0; k < npoints; ++k) {
    x[k] = 0.0;
    y[k] = 0.0;
  }
  if (golden) {
    const double span = xup - xlow;
    double p[4];
    p[0] = xlow;
    p[1] = xup;
    p[2] = xlow + span / gratio2;
    p[3] = p[2] + span / gratio2 / gratio;
    for (int k = 0; k < 4; ++k) {
      if (k < npoints) x[k] = p[k];
      xmove[k] = p[k];
    }
    lplimits[0] = dx;
    lplimits[1] = span;
  } else {
    // The start points of the golden mode are not set: x(1:4) are zeros.
    for (int k = 0; k < 4; ++k) xmove[k] = 0.0;
    lplimits[0] = xlow;
    lplimits[1] = xup;
  }
}

void GetNextFromGoldenSearch(double& xnext, double& dx, double* x, const double* y, double* xmove, double* ymove,
                             int& xdir, int& increment, int npoints) {
  const int k = increment;
  if (k < 0 || k >= npoints) return;  // no slot x(k+1)
  auto X = vec(x, npoints);
  auto Y = cvec(y, npoints);
  double& plow = xmove[0];
  double& pup = xmove[1];
  double& pleft = xmove[2];
  double& pright = xmove[3];
  double& flow = ymove[0];
  double& fup = ymove[1];
  double& fleft = ymove[2];
  double& fright = ymove[3];

  if (k <= 3) {
    // The four start points; file the value of the previous one.
    xnext = X(k + 1);
    if (k == 1) flow = Y(1);
    if (k == 2) fup = Y(2);
    if (k == 3) fleft = Y(3);
    xdir = 0;
  } else {
    if (k == 4) fright = Y(4);
    if (xdir == 1) fright = Y(k);
    if (xdir == -1) fleft = Y(k);
    if (fright >= fleft) {
      // The maximum lies in [pleft, pup].
      xdir = 1;
      dx = pup - pleft;
      const double old_left = pleft;
      plow = pleft;
      flow = fleft;
      pleft = pright;
      fleft = fright;
      pright = pright + (pup - old_left) / gratio2 / gratio;
      X(k + 1) = pright;
      xnext = pright;
    } else if (fright < fleft) {
      // The maximum lies in [plow, pright].
      xdir = -1;
      dx = pright - plow;
      const double old_right = pright;
      pup = pright;
      fup = fright;
      pright = pleft;
      fright = fleft;
      pleft = plow + (old_right - plow) / gratio2;
      X(k + 1) = pleft;
      xnext = pleft;
    } else {
      // Unordered values: keep the bracket.
      dx = pup - plow;
      xnext = X(k + 1);
    }
  }
  increment = k + 1;
}

void GetMaximumFromGoldenSearch(double& xmax, const double* y, const double* xmove, const double* ymove,
                                double /*defaultvalue*/, int xdir, int increment, int npoints) {
  const bool have_newest = increment >= 1 && increment <= npoints;
  const double fright = (xdir == 1 && have_newest) ? y[increment - 1] : ymove[3];
  const double fleft = (xdir == -1 && have_newest) ? y[increment - 1] : ymove[2];
  const double plow = xmove[0], pup = xmove[1], pleft = xmove[2], pright = xmove[3];
  const double flow = ymove[0], fup = ymove[1];

  // The three fitted points, the middle one second.
  double x1, x2, x3, y1, y2, y3;
  if (fright >= fleft) {
    x1 = pleft, x2 = pright, x3 = pup;
    y1 = fleft, y2 = fright, y3 = fup;
  } else {
    x1 = plow, x2 = pleft, x3 = pright;
    y1 = flow, y2 = fleft, y3 = fright;
  }
  // The vertex relative to the middle point: only differences of the
  // abscissae enter, so the vertex of a parabola comes out right wherever
  // the bracket lies (the coefficients of y = A x^2 + B x + C lose it far
  // from the origin).
  const double d1 = x2 - x1, d3 = x2 - x3, e1 = y2 - y1, e3 = y2 - y3;
  const double den = d1 * e3 - d3 * e1;
  // A vertex outside the bracket (a minimum, or a parabola too flat to
  // place it) gives way to the fitted point with the largest value (the
  // first on ties); so does a flat parabola (den exactly 0, the three
  // points on a line: its vertex lies at infinity, outside every bracket).
  // A vertex that is not a number stays.
  const double lo = plow < pup ? plow : pup, hi = plow < pup ? pup : plow;
  const bool flat = den == 0.0;
  if (!flat) xmax = x2 - 0.5 * (d1 * d1 * e3 - d3 * d3 * e1) / den;
  if (flat || xmax < lo || xmax > hi) {
    xmax = x1;
    double best = y1;
    if (y2 > best) xmax = x2, best = y2;
    if (y3 > best) xmax = x3;
  }
}

void GSSAFE(double& xi, double& yi, double& dx, double* x, double* y, double* xmove, double* ymove, double* lplimits,
            int& xdir, int& increment, int& proc, bool& isgolden, bool& update, bool& finish, double& defaultvalue,
            int npoints) {
  if (proc == 0) {
    // A search without a free slot ends at once (the scan needs slot
    // npoints for its best point).
    const bool no_slot = isgolden ? (increment < 0 || increment >= npoints) : (npoints < 1 || increment == npoints);
    if (no_slot) {
      end_exhausted(yi, y, increment, npoints, proc, update, finish);
      return;
    }
    proc = 1;
    finish = false;
    if (isgolden) {
      GetNextFromGoldenSearch(xi, lplimits[1], x, y, xmove, ymove, xdir, increment, npoints);
    } else {
      xi = lplimits[0];
    }
    update = true;
    return;
  }

  if (proc != 1) {
    // Finished before: count the calls and report the result again.
    if (proc != INT_MAX) ++proc;
    update = false;
    finish = true;
    if (increment >= 1 && increment <= npoints) yi = y[increment - 1];
    return;
  }

  if (isgolden) {
    if (increment < 1 || increment > npoints) {  // no slot for the value handed back
      end_exhausted(yi, y, increment, npoints, proc, update, finish);
      return;
    }
    y[increment - 1] = yi;
    if (lplimits[1] < lplimits[0]) {
      // The bracket is below the tolerance: hand out the parabola vertex.
      proc = 2;
      finish = false;
      GetMaximumFromGoldenSearch(xi, y, xmove, ymove, defaultvalue, xdir, increment, npoints);
      update = true;
    } else if (increment >= npoints) {
      end_exhausted(yi, y, increment, npoints, proc, update, finish);
    } else {
      proc = 1;
      finish = false;
      GetNextFromGoldenSearch(xi, lplimits[1], x, y, xmove, ymove, xdir, increment, npoints);
      update = true;
    }
    return;
  }

  // Linear scan: the best point so far lives in slot npoints.
  if (npoints < 1) {
    end_exhausted(yi, y, npoints, npoints, proc, update, finish);
    return;
  }
  double& xbest = x[npoints - 1];
  double& ybest = y[npoints - 1];
  if (yi > ybest) {
    ybest = yi;
    xbest = xi;
  }
  const double xnew = xi + dx;
  const bool advanced = xnew > xi;
  xi = xnew;
  lplimits[0] = xi;
  if (xi > lplimits[1] || !advanced) {
    proc = 2;
    update = false;
    finish = true;
    xi = xbest;
    yi = ybest;
  } else if (increment == npoints) {
    end_exhausted(yi, y, npoints, npoints, proc, update, finish);
  } else {
    proc = 1;
    finish = false;
    update = true;
  }
}

}  // namespace taviro::math
