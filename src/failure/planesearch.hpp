// The fracture-plane search shared by the matrix criteria and the LaRC05
// fibre criteria: the reverse-communication maximum search of `math` driven
// over one interval, with the failure function evaluated in the caller's
// scope.  Header only (the function is a template so the per-angle function
// inlines); the work storage lives on the stack.
#pragma once

#include <cmath>

#include "core/errorhandling.hpp"
#include "math/goldensearch.hpp"

namespace taviro::failure {

inline constexpr double kDegToRad = 0.017453292519943295;
inline constexpr double kPi = 3.141592653589793;

// Steps of a scan between fresh evaluations of the cosine and sine.
inline constexpr int kTrigReseed = 16;

// The most search points any criterion asks for (LaRC04 and LaRC05).
inline constexpr int kMaxSearchPoints = 200;

// A scan may visit at most this many trial angles; a finer step would leave
// a point evaluation running for minutes.
inline constexpr double kMaxScanAngles = 1048576.0;

struct SearchResult {
  double value = 0.0;  // the search's final function value (the effort)
  double angle = 0.0;  // its abscissa (radians)
  bool done = false;   // false: the search was refused (reported) and did not run
};

// Checks the search settings: a step that is not positive and finite, an
// interval end that is not finite, or a scan of more than kMaxScanAngles
// trial angles is recorded (code -2) and refused.
inline bool search_settings_ok(double xlow, double xup, double dx, int gsflag) {
  if (!(dx > 0.0) || !std::isfinite(dx)) {
    report(-2, "Fracture-plane search: the step must be positive and finite");
    return false;
  }
  if (!std::isfinite(xlow) || !std::isfinite(xup)) {
    report(-2, "Fracture-plane search: the search limits must be finite");
    return false;
  }
  if (gsflag != 1 && (xup - xlow) / dx > kMaxScanAngles) {
    report(-2, "Fracture-plane search: the step gives too many trial angles");
    return false;
  }
  return true;
}

// Maximum of f over [xlow, xup]: a scan in steps of dx (gsflag other than
// 1) or a golden-section search down to a bracket of dx followed by the
// parabola vertex (gsflag 1), with at most npoints (<= kMaxSearchPoints)
// abscissae; a flat final parabola falls back to xup.  f(theta, c, s)
// returns the failure function at the plane angle theta, c = cos(theta) and
// s = sin(theta).  Along a scan the cosine and sine follow the abscissae by
// the addition theorem (the scan adds dx each time), taken afresh every
// kTrigReseed steps and at every other abscissa, which keeps them within a
// few units of the last place of the library functions.
template <class F>
SearchResult plane_search(F&& f, double xlow, double xup, double dx, int gsflag, int npoints) {
  SearchResult r;
  if (!search_settings_ok(xlow, xup, dx, gsflag)) return r;
  if (npoints > kMaxSearchPoints) npoints = kMaxSearchPoints;
  // A scan keeps only its best point (in slot npoints) and never counts
  // abscissae, so one slot gives the same search without clearing the rest.
  if (gsflag != 1) npoints = 1;
  double x[kMaxSearchPoints], y[kMaxSearchPoints], xmove[4] = {}, ymove[4] = {}, lplimits[2];
  int increment = 0, proc = 0, xdir = 0;
  bool golden = false, finish = false, update = false;
  double defaultvalue = xup;
  math::IniGoldenSearch(x, y, xmove, lplimits, increment, proc, golden, finish, xlow, xup, dx, gsflag, npoints);
  double xi = 0.0, yi = 0.0, step = dx;
  const double cd = std::cos(dx), sd = std::sin(dx);
  double xprev = 0.0, c = 1.0, s = 0.0;
  int since_seed = kTrigReseed;
  while (!finish) {
    const double xold = xi;
    math::GSSAFE(xi, yi, step, x, y, xmove, ymove, lplimits, xdir, increment, proc, golden, update, finish,
                 defaultvalue, npoints);
    if (!update) continue;
    if (!golden && since_seed < kTrigReseed && xi == xold + dx && xold == xprev) {
      const double cn = c * cd - s * sd;
      s = s * cd + c * sd;
      c = cn;
      ++since_seed;
    } else {
      c = std::cos(xi);
      s = std::sin(xi);
      since_seed = 0;
    }
    xprev = xi;
    yi = f(xi, c, s);
  }
  r.value = yi;
  r.angle = xi;
  r.done = true;
  return r;
}

}  // namespace taviro::failure
