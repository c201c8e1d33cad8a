// The fracture-plane search shared by the matrix criteria and the LaRC05
// fibre criteria: the maximum search of `math` driven over one interval,
// with the failure function evaluated in the caller's scope.  The search is
// a template, so the per-angle function inlines; its work storage lives on
// the stack, the cosine and sine tables of the default grids (built once)
// in planesearch.cpp.
#pragma once

#include <algorithm>
#include <cmath>

#include "core/errorhandling.hpp"
#include "failure/nonfinite.hpp"
#include "math/goldensearch.hpp"

namespace taviro::failure {

inline constexpr double kDegToRad = 0.017453292519943295;
inline constexpr double kPi = 3.141592653589793;

// Steps of a scan along a grid without a table between fresh evaluations of
// the cosine and sine.
inline constexpr int kTrigReseed = 16;

// The most search points any criterion asks for (LaRC04 and LaRC05).
inline constexpr int kMaxSearchPoints = 200;

// A scan may visit at most this many trial angles; a finer step would leave
// a point evaluation running for minutes (the scan that checks a golden
// section steps by the interval over this number where its step is finer).
inline constexpr double kMaxScanAngles = 1048576.0;

struct SearchResult {
  double value = 0.0;  // the search's final function value (the effort)
  double angle = 0.0;  // its abscissa (radians)
  bool done = false;   // false: the search was refused (reported) and did not run
  bool nan = false;    // a trial angle gave a value that is not a number
  bool finite = true;  // the stress searched was finite (else no angle is reported)
};

// Checks the search settings: a step that is not positive and finite, an
// interval end that is not finite, a lower end above the upper one (a
// window written the other way round is ambiguous: the ordered window, or
// the one across the period?), or a scan of more than kMaxScanAngles trial
// angles is recorded (code -2) and refused.
inline bool search_settings_ok(double xlow, double xup, double dx, int gsflag) {
  if (!(dx > 0.0) || !std::isfinite(dx)) {
    report(-2, "Fracture-plane search: the step must be positive and finite");
    return false;
  }
  if (!std::isfinite(xlow) || !std::isfinite(xup) || xlow > xup) {
    report(-2, "Fracture-plane search: the search limits must be finite and ordered");
    return false;
  }
  if (gsflag != 1 && (xup - xlow) / dx > kMaxScanAngles) {
    report(-2, "Fracture-plane search: the step gives too many trial angles");
    return false;
  }
  return true;
}

// The cosine and sine (std::cos, std::sin) at the first abscissae of a scan
// grid xlow, xlow + dx, ..., summed the way the scan sums them.
struct GridTrig {
  int n;            // abscissae held
  const double* x;  // x[k], the abscissae
  const double* c;  // c[k] = cos(x_k)
  const double* s;  // s[k] = sin(x_k)
};

// The table of the scan grid that starts at xlow and steps by dx, for the
// grids the criteria scan by default (steps of 5 degrees over [0, pi] and
// [-pi, pi], the SPC3D grids from 2 degrees by 2 and by 5 degrees and the
// delamination grid from 178 degrees by 1 degree); n = 0 for any other
// grid.  The tables are built once, on first use.
GridTrig grid_trig(double xlow, double dx);

// The cosine and sine (std::cos, std::sin) at the four start points of a
// golden-section search on [xlow, xup] (math::IniGoldenSearch: xlow, xup and
// the two golden interior points).
struct GoldenStartTrig {
  int n;  // 4, or 0 where no table serves
  double x[4], c[4], s[4];
};

// The start-point table of the intervals the criteria search by default
// ([0, pi], [-pi, pi], [2, 178] degrees); n = 0 for any other interval.
const GoldenStartTrig& golden_start_trig(double xlow, double xup);

namespace detail {

// The scan: the abscissae xlow, xlow + dx, ... (each the floating-point sum
// of the previous one and dx) up to the last not above xup, handed with
// f's value there to visit(x, y) in order.  The scan of math::GSSAFE (a
// step that no longer advances ends it), run in place.
//
// The cosine and sine of the abscissae come from the grid's table where one
// serves; beyond it (or on a grid without a table) by the addition theorem
// from the previous abscissa, taken afresh from std::cos and std::sin every
// kTrigReseed steps.  The rotation turns by the increment the floating-point
// sum actually made (dx less its rounding error, to first order), so the
// rotated angle does not drift from the abscissae; the values stay within a
// few units of the last place of the library functions.
template <class F, class V>
void scan_points(F& f, double xlow, double xup, double dx, V&& visit) {
  auto take = [&](double x, double c, double s) { visit(x, f(x, c, s)); };
  const GridTrig table = grid_trig(xlow, dx);
  // A table the scan passes whole is taken without the end test up to its
  // last abscissa.
  const int whole = table.n > 0 && table.x[table.n - 1] <= xup ? table.n - 1 : 0;
  for (int k = 0; k < whole; ++k) take(table.x[k], table.c[k], table.s[k]);
  double x = table.n > 0 ? table.x[whole] : xlow, xprev = whole > 0 ? table.x[whole - 1] : xlow;
  // Evaluates f at x and moves x on; false when the scan is over.
  auto step = [&](double c, double s) {
    take(x, c, s);
    const double xnext = x + dx;
    const bool more = xnext <= xup && xnext > x;
    xprev = x;
    x = xnext;
    return more;
  };
  int k = whole;
  for (; k < table.n; ++k)
    if (!step(table.c[k], table.s[k])) return;
  const double cd = std::cos(dx), sd = std::sin(dx);
  double c = k > 0 ? table.c[k - 1] : 1.0, s = k > 0 ? table.s[k - 1] : 0.0;
  int since_seed = k > 0 ? 0 : kTrigReseed;
  while (true) {
    if (since_seed >= kTrigReseed) {
      c = std::cos(x);
      s = std::sin(x);
      since_seed = 0;
    } else {
      // x = xprev + dx - e exactly (two-sum of xprev and dx); turn by dx - e.
      const double bb = x - xprev;
      const double e = (xprev - (x - bb)) + (dx - bb);
      const double cr = cd + sd * e, sr = sd - cd * e;
      const double cn = c * cr - s * sr;
      s = s * cr + c * sr;
      c = cn;
      ++since_seed;
    }
    if (!step(c, s)) return;
  }
}

// The scan's result: the largest value above 0 and its abscissa, the first
// on ties; (0, 0) when no value is above 0 (the best point of math::GSSAFE
// starts at (0, 0)).
template <class F>
SearchResult scan(F& f, double xlow, double xup, double dx) {
  SearchResult r;
  r.done = true;
  scan_points(f, xlow, xup, dx, [&](double x, double y) {
    if (y > r.value) {
      r.value = y;
      r.angle = x;
    }
    r.nan |= std::isnan(y);
  });
  return r;
}

// The golden-section search of math::GSSAFE on [xlow, xup] to a bracket of
// dx with at most npoints abscissae, the parabola vertex it hands out at
// the end included; every abscissa evaluated goes with its value to
// take(x, y).  `ends`, when given, holds the values at xlow and xup (its
// first two abscissae), which are then not evaluated again.
template <class F, class T>
void golden(F& f, double xlow, double xup, double dx, int npoints, T&& take, const double* ends = nullptr) {
  if (npoints > kMaxSearchPoints) npoints = kMaxSearchPoints;
  double x[kMaxSearchPoints], y[kMaxSearchPoints], xmove[4] = {}, ymove[4] = {}, lplimits[2];
  int increment = 0, proc = 0, xdir = 0;
  bool golden = false, finish = false, update = false;
  double defaultvalue = xup;
  math::IniGoldenSearch(x, y, xmove, lplimits, increment, proc, golden, finish, xlow, xup, dx, 1, npoints);
  const GoldenStartTrig& start = golden_start_trig(xlow, xup);
  double xi = 0.0, yi = 0.0, step = dx;
  int evaluated = 0;
  while (!finish) {
    math::GSSAFE(xi, yi, step, x, y, xmove, ymove, lplimits, xdir, increment, proc, golden, update, finish,
                 defaultvalue, npoints);
    // A vertex that is not a number (from values that are not) is no plane.
    if (!update || std::isnan(xi)) continue;
    if (ends && evaluated < 2) {
      yi = ends[evaluated++];
      continue;
    }
    const bool tabled = evaluated < start.n && xi == start.x[evaluated];
    const double c = tabled ? start.c[evaluated] : std::cos(xi);
    const double s = tabled ? start.s[evaluated] : std::sin(xi);
    yi = f(xi, c, s);
    ++evaluated;
    take(xi, yi);
  }
}

// The largest of the values taken and its abscissa, the first on ties;
// values that are not a number are noted, not taken (none taken: NaN).
struct Largest {
  SearchResult r{kNaN, 0.0, true, false};
  bool any = false;
  void operator()(double x, double y) {
    if (std::isnan(y)) {
      r.nan = true;
    } else if (!any || y > r.value) {
      r.value = y;
      r.angle = x;
      any = true;
    }
  }
};

// Golden section checked by a scan: the golden-section search on [xlow,
// xup]; a scan in steps of dx, or of (xup - xlow)/kMaxScanAngles where dx
// is finer; and a golden-section search on the bracket of one scan step
// either side of every local maximum of the scan (a value above the one
// before it and not below the one after it; the first and the last value
// judged by their one neighbour).  The result is the largest value that any
// of them evaluated, with its abscissa.  No comparison between two
// candidate results decides it, so it moves continuously with f up to the
// accuracy of the searches: where a comparison of the scan flips (two
// neighbouring values equal), the brackets on either side both hold the
// peak between them, and where a step of a golden section flips (its two
// interior values equal), both halves hold the peak as well.
template <class F>
SearchResult checked_golden(F& f, double xlow, double xup, double dx, int npoints) {
  Largest largest;
  golden(f, xlow, xup, dx, npoints, largest);
  if (!(xup > xlow)) return largest.r;
  const double step = (xup - xlow) / dx > kMaxScanAngles ? (xup - xlow) / kMaxScanAngles : dx;
  // The last two scan points, (xa, ya) before (xb, yb), and how many came.
  double xa = 0.0, ya = 0.0, xb = 0.0, yb = 0.0;
  int n = 0;
  // The golden section about the scan point (xb, yb), from the scan point
  // before it (or xb itself, the first) up to the abscissa hi; where the
  // scan has the value at hi (yhi), the scan's values at both ends are
  // taken as they are.
  auto refine = [&](double hi, const double* yhi) {
    const double ends[2] = {n == 1 ? yb : ya, yhi ? *yhi : 0.0};
    golden(f, n == 1 ? xb : xa, hi, dx, npoints, largest, yhi ? ends : nullptr);
  };
  scan_points(f, xlow, xup, step, [&](double x, double y) {
    largest(x, y);
    if (n >= 1 && (n == 1 || yb > ya) && yb >= y) refine(x, &y);
    xa = xb, ya = yb, xb = x, yb = y;
    ++n;
  });
  if (n >= 1 && (n == 1 || yb > ya)) {
    const double hi = std::min(xup, xb + step);
    refine(hi, hi == xb ? &yb : nullptr);
  }
  return largest.r;
}

}  // namespace detail

// Maximum of f over [xlow, xup]: a scan in steps of dx (gsflag other than
// 1), or golden-section searches down to a bracket of dx followed by the
// parabola vertex (gsflag 1, math::GSSAFE, with at most npoints (<=
// kMaxSearchPoints) abscissae each), checked by the scan
// (detail::checked_golden): the largest value evaluated, never below the
// scan's best value.
// f(theta, c, s) returns the failure function at the plane angle theta,
// c = cos(theta) and s = sin(theta).  A scan takes the cosine and sine of
// its abscissae from a table on the default grids (the values of std::cos
// and std::sin) and by the addition theorem on any other grid; the golden
// section from the table of its start points where one serves, else from
// std::cos and std::sin.
//
// `finite` says whether the stress f works on is finite.  The criteria
// answer a stress with a component that is not a number before they search;
// with an infinite one (finite false) a trial value that is not a number
// makes the result not a number, and the result carries no fracture angle
// for the criteria to report.
template <class F>
SearchResult plane_search(F&& f, double xlow, double xup, double dx, int gsflag, int npoints, bool finite) {
  SearchResult r;
  if (!search_settings_ok(xlow, xup, dx, gsflag)) return r;
  if (gsflag != 1) {
    r = detail::scan(f, xlow, xup, dx);
  } else {
    r = detail::checked_golden(f, xlow, xup, dx, npoints);
  }
  r.finite = finite;
  if (!finite && r.nan) r.value = kNaN;
  return r;
}

// The plane at x taken into r where its value f(x, cos x, sin x) is larger.
template <class F>
void take_plane(F& f, SearchResult& r, double x) {
  const double y = f(x, std::cos(x), std::sin(x));
  if (y > r.value) {
    r.value = y;
    r.angle = x;
  }
}

// The planes 1e-7 rad either side of each angle where the normal stress
// s33 c^2 + s22 s^2 - 2 s23 s c on the plane changes sign (within [xlow,
// xup]), taken into r where their value is larger (r's own value wins ties,
// then the planes in the order visited).  A criterion whose branches for
// tension and compression meet at that plane with a kink or a jump may have
// its largest value there, which a search on a grid passes by.
// f(theta, c, s) is the failure function as for plane_search.
template <class F>
void take_normal_stress_roots(F& f, SearchResult& r, double xlow, double xup, double s22, double s33, double s23) {
  // The normal stress over cos^2: s22 t^2 - 2 s23 t + s33 in t = tan theta,
  // scaled to its largest coefficient; two distinct roots where it changes
  // sign, as the angles of the stable quadratic formula.
  const double m = std::max({std::abs(s22), std::abs(s33), std::abs(s23)});
  if (!(m > 0.0)) return;
  const double a = s22 / m, b = s23 / m, c = s33 / m;
  const double disc = b * b - a * c;
  if (!(disc > 0.0)) return;
  const double q = b + std::copysign(std::sqrt(disc), b);
  for (double root : {std::atan2(q, a), std::atan2(c, q)}) {
    // The copies root + k pi of the root whose neighbours lie within the
    // limits (f has the period pi, so three copies from below xlow cover
    // every value).
    const double first = root + std::floor((xlow - root) / kPi) * kPi;
    for (int k = 0; k < 3; ++k) {
      const double x = first + k * kPi;
      for (double side : {-1e-7, 1e-7})
        if (x + side >= xlow && x + side <= xup) take_plane(f, r, x + side);
    }
  }
}

}  // namespace taviro::failure
