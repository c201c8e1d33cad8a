/*
 * Quick checks of the piecewise cubic Hermite routines, built once for double and once for float.
 * Each of the five drivers q1 to q5 checks one family: single-cubic and piecewise evaluation plus
 * error returns, integration, derivative setting, monotonicity and B-spline conversion. Each
 * driver builds data whose exact answers are known, calls the detail routines and compares their
 * results against tolerances scaled from the precision's eps. It prints to unit lun at a detail
 * set by kprint, then reports through driver_summary, which returns 1 on a full pass and 0
 * otherwise. Flavour supplies the precision's routine names, headings and exponent letter.
 */
#include "pchip/checks.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <type_traits>

#include "core/array.hpp"
#include "pchip/fmt.hpp"
#include "pchip/pchip.hpp"
#include "pchip/pchip_impl.hpp"
#include "pchip/utility.hpp"
#include "pchip/xerror.hpp"

namespace taviro::pchip {

namespace {

using fmt::Line;

// Texts and constants that differ between the two precisions.
template <typename T>
struct Flavour {
  // True for the double build. Every name, heading and tolerance that differs between the two
  // precisions is chosen from this flag.
  static constexpr bool dbl = std::is_same_v<T, double>;
  // Exponent letter used by D() below, so a double prints as 1.0D+00 and a float as 1.0E+00.
  static constexpr char expo = dbl ? 'D' : 'E';
  // The package name in headings and in the pass and fail lines.
  static constexpr const char* package = dbl ? "DPCHIP" : " PCHIP";
  // Unpadded form for titles. `package` keeps a leading space so that " PCHIP" and "DPCHIP" line
  // up in the banners.
  static constexpr const char* short_package = dbl ? "DPCHIP" : "PCHIP";
  // Routine names are always passed in their double spelling, such as "DCHFDV", and
  // detail::name<T> turns them into the name used for this precision.
  static std::string name(std::string_view dname) { return std::string(detail::name<T>(dname)); }
  // Heading of drivers 2 to 5, e.g. "DPCHQ3" for double and "PCHQK3" for float.
  static std::string driver(int k) { return dbl ? "DPCHQ" + std::to_string(k) : "PCHQK" + std::to_string(k); }
  // Base unit of every tolerance in the checks below.
  static T eps() { return detail::Real<T>::mach(4); }
};

// Sends each report line to Fortran-style unit `unit` through write_unit_line; a blank line is an
// empty string.
struct Out {
  int unit;
  void line(std::string_view s) const { write_unit_line(unit, s); }
  void blank() const { line(""); }
};

// ('1'//10X,'<title>')
void check_title(const Out& o, const std::string& title) {
  o.line("1");
  o.blank();
  o.line(fmt::x(10) + title);
}
// (//10X,'<name> RESULTS'/10X,'--------------')
void results_heading(const Out& o, const std::string& name) {
  o.blank();
  o.blank();
  o.line(fmt::x(10) + name + " RESULTS");
  // The underline has the length of the heading text: name plus 8 characters for " RESULTS". For
  // example, "DEVCHK" gives 14 dashes.
  o.line(fmt::x(10) + std::string(name.size() + 8, '-'));
}

template <typename T>
std::string D(T v, int w, int d) {
  // Scientific format with width w and d decimals, using the precision's exponent letter.
  return fmt::e(static_cast<double>(v), w, d, Flavour<T>::expo, 1);
}

// Relative error with a floor on the denominator. When truth is 0 and floor is 1e-10, an error of
// 1e-12 counts as 1e-2 rather than dividing by zero.
template <typename T>
T relerr(T calc, T truth, T floor) {
  return std::fabs(calc - truth) / std::max(std::fabs(truth), floor);
}

// ------------------------------------------------------------------ devchk

template <typename T>
void evchk(int lout, int kprint, int npts, T* xev, T* fev, T* dev, T* fev2, bool& fail) {
  using F = Flavour<T>;
  const Out o{lout};
  const std::string fdv = F::name("DCHFDV"), fev_name = F::name("DCHFEV");
  // The two tolerances: 4 eps for the end points, where the cubic must return its own data, and 10
  // eps for the interior points.
  const T machep = F::eps();
  const T eps1 = T(4) * machep, eps2 = T(10) * machep;
  // Left and right ends of the three test intervals, taken pairwise: (-1.5, 2.5), a very narrow
  // (2e-10, 3e-10) and a very wide (1, 1e8).
  static constexpr double kX1[3] = {-1.5, 2.0e-10, 1.0};
  static constexpr double kX2[3] = {2.5, 3.0e-10, 1.0e+8};

  fail = false;
  bool fdv_ok = true, fev_ok = true;
  if (kprint >= 3) check_title(o, "TEST " + fdv + " AND " + fev_name);
  if (kprint >= 2) results_heading(o, F::dbl ? "DEVCHK" : "EVCHCK");
  // The step below divides by npts - 10, and ten points must lie outside the interval, so npts
  // must be at least 11. With fewer points the check fails without evaluating.
  if (npts < 11) {
    fail = true;
    if (kprint >= 2) o.line(" *** TOO FEW POINTS FOR THE EVALUATION CHECK ***");
    return;
  }

  for (int interval = 1; interval <= 3; ++interval) {
    const T x1 = static_cast<T>(kX1[interval - 1]);
    const T x2 = static_cast<T>(kX2[interval - 1]);
    if (kprint >= 3) {
      o.blank();
      o.line(Line().sp(3).s("INTERVAL = (").s(D(x1, 12, 5)).s(",").s(D(x2, 12, 5)).s(" ):").str());
    }
    // The tolerances grow with the interval width. Interval 1 (width 4) gives fact 2, interval 2
    // gives max(1e-5, 1) = 1, and interval 3 (width about 1e8) gives about 1e4.
    const T fact = std::max(std::sqrt(x2 - x1), T(1));
    const T tol1 = eps1 * fact, tol2 = eps2 * fact;
    T f1, d1, f2, d2;
    if constexpr (F::dbl) {
      dfdtru(x1, f1, d1);
      dfdtru(x2, f2, d2);
    } else {
      fdtrue(x1, f1, d1);
      fdtrue(x2, f2, d2);
    }
    // The smaller end magnitude, floored at 1e-10, serves as the relerr floor for every point of
    // the interval, so values near a zero of the test function are measured against it.
    const T fmin = std::max(T(1e-10), std::min(std::fabs(f1), std::fabs(f2)));
    const T dmin = std::max(T(1e-10), std::min(std::fabs(d1), std::fabs(d2)));

    // End points: values and slopes must be reproduced.
    int next[2] = {0, 0}, next2[2] = {0, 0}, ierr = 0, ierr2 = 0;
    // First pass: evaluate exactly at the two ends. chfdv returns values and derivatives, chfev
    // returns values only into fev2, and both count in next the points that fall outside.
    xev[0] = x1;
    xev[1] = x2;
    detail::chfdv(x1, x2, f1, f2, d1, d2, 2, xev, fev, dev, next, ierr);
    detail::chfev(x1, x2, f1, f2, d1, d2, 2, xev, fev2, next2, ierr2);
    const T ef1 = relerr(fev[0], f1, fmin), ed1 = relerr(dev[0], d1, dmin);
    const T ef2 = relerr(fev[1], f2, fmin), ed2 = relerr(dev[1], d2, dmin);
    if (kprint >= 3) {
      o.line(Line().sp(5).s("END POINT ERRORS:  F1 ").s(D(ef1, 10, 2)).s("  D1 ").s(D(ed1, 10, 2)).s("  F2 ")
                 .s(D(ef2, 10, 2)).s("  D2 ").s(D(ed2, 10, 2)).str());
    }
    if (ierr != 0 || ierr2 != 0 || ef1 > tol1 || ed1 > tol1 || ef2 > tol1 || ed2 > tol1) {
      fdv_ok = false;
      if (kprint >= 2) {
        o.blank();
        o.line(Line().s(" *** END VALUES OR SLOPES NOT REPRODUCED ON INTERVAL").I(interval, 2).s(" ***").str());
      }
    }
    // chfev must give bit-identical values to chfdv, not merely close ones.
    if (fev2[0] != fev[0] || fev2[1] != fev[1]) {
      fev_ok = false;
      if (kprint >= 2) {
        o.blank();
        o.line(Line().s(" *** ").s(fev_name).s(" DISAGREES WITH ").s(fdv).s(" AT THE END POINTS OF INTERVAL")
                   .I(interval, 2).s(" ***").str());
      }
    }

    // Random points: 4 left of the interval, as a rule 6 right of it.
    const T dx = (x2 - x1) / static_cast<T>(npts - 10);
    // Point j sits (j - 5 + r) steps of dx from x1. With npts = 1000, dx = width/990, points 1 to
    // 4 lie at least a step below x1, and j = 995 lands at x2 + r·dx. This is why the check at the
    // end of the loop expects ten outside points in total.
    for (int j = 1; j <= npts; ++j) {
      const T r = static_cast<T>(pchip_rand(0.0f));
      xev[j - 1] = x1 + (static_cast<T>(j - 5) + r) * dx;
    }
    detail::chfdv(x1, x2, f1, f2, d1, d2, npts, xev, fev, dev, next, ierr);
    detail::chfev(x1, x2, f1, f2, d1, d2, npts, xev, fev2, next2, ierr2);
    // If either routine rejects the points, both results are marked bad and the rest of this
    // interval is skipped.
    if (ierr != 0 || ierr2 != 0) {
      fdv_ok = fev_ok = false;
      if (kprint >= 2) {
        o.blank();
        o.line(Line().s(" *** ERROR RETURN IERR =").I(ierr != 0 ? ierr : ierr2, 3).s(" ON INTERVAL")
                   .I(interval, 2).s(" ***").str());
      }
      continue;
    }
    T aefmax = 0, aedmax = 0, xfmax = xev[0], xdmax = xev[0];
    // Agreement also requires both routines to count the same points left and right of the
    // interval.
    bool same = next2[0] == next[0] && next2[1] == next[1];
    for (int j = 0; j < npts; ++j) {
      T ft, dt;
      if constexpr (F::dbl)
        dfdtru(xev[j], ft, dt);
      else
        fdtrue(xev[j], ft, dt);
      // Each random point is compared with the true function and slope, using the end-point floors
      // fmin and dmin.
      const T ef = relerr(fev[j], ft, fmin), ed = relerr(dev[j], dt, dmin);
      if (ef > aefmax) aefmax = ef, xfmax = xev[j];
      if (ed > aedmax) aedmax = ed, xdmax = xev[j];
      if (fev2[j] != fev[j]) same = false;
    }
    if (kprint >= 3) {
      o.line(Line().sp(5).s("MAXIMUM RELATIVE ERROR IN F =").s(D(aefmax, 10, 2)).s("  AT X =").s(D(xfmax, 13, 5)).str());
      o.line(Line().sp(5).s("MAXIMUM RELATIVE ERROR IN D =").s(D(aedmax, 10, 2)).s("  AT X =").s(D(xdmax, 13, 5)).str());
      o.line(Line().sp(5).s("POINTS LEFT OF THE INTERVAL:").I(next[0], 5).s(",  RIGHT OF IT:").I(next[1], 5).str());
    }
    if (aefmax > tol2 || aedmax > tol2) {
      fdv_ok = false;
      if (kprint >= 2) {
        o.blank();
        o.line(Line().s(" *** ERRORS TOO LARGE ON INTERVAL").I(interval, 2).s(" ***").str());
      }
    }
    // The layout of the points puts exactly ten outside the interval; any other total returned by
    // chfdv fails the check.
    if (next[0] + next[1] != 10) {
      fdv_ok = false;
      if (kprint >= 2) {
        o.blank();
        o.line(Line().s(" *** WRONG NUMBER OF POINTS OUTSIDE INTERVAL").I(interval, 2).s(":").I(next[0], 5)
                   .I(next[1], 5).str());
      }
    }
    if (!same) {
      fev_ok = false;
      if (kprint >= 2) {
        o.blank();
        o.line(Line().s(" *** ").s(fev_name).s(" DISAGREES WITH ").s(fdv).s(" ON INTERVAL").I(interval, 2).s(" ***")
                   .str());
      }
    }
  }

  if (kprint >= 2) {
    o.blank();
    o.line(fdv_ok ? " " + fdv + " RESULTS OK." : " *** TROUBLE IN " + fdv + " ***");
    o.blank();
    o.line(fev_ok ? " " + fev_name + " AGREES WITH " + fdv + "." : " *** TROUBLE IN " + fev_name + " ***");
  }
  // fail is set only after all three intervals have run, so every interval is reported even after
  // an early failure.
  fail = !(fdv_ok && fev_ok);
}

// ------------------------------------------------------------------ devpck

template <typename T>
void evpck(int lout, int kprint, T* x, T* y, T* f, T* fx, T* fy, T* xe, T* ye, T* fe, T* de, T* fe2, bool& fail) {
  using F = Flavour<T>;
  const Out o{lout};
  const std::string pfd = F::name("DPCHFD"), pfe = F::name("DPCHFE");
  // A 4 x 6 grid stored in 10 x 10 arrays (leading dimension ld), evaluated at 51 points per line.
  // q1 lays out its work area with the same sizes.
  constexpr int nx = 4, ny = 6, ne = 51, ld = 10;
  // The tolerance is absolute: 25 eps for double, 10 eps for float. The test function is cubic in
  // x and quadratic in y, so Hermite interpolation with exact slopes reproduces it up to rounding,
  // even outside the grid.
  const T tol = (F::dbl ? T(25) : T(10)) * F::eps();
  auto X = vec(x, ld), Y = vec(y, ld);
  auto FF = mat(f, ld, ld), FX = mat(fx, ld, ld), FY = mat(fy, ld, ld);
  auto XE = vec(xe, ne), YE = vec(ye, ne), FE = vec(fe, ne), DE = vec(de, ne), FE2 = vec(fe2, ne);

  // The bicubic x (1 + x^2) y^2 and its partial derivatives.
  auto fcn = [](T ax, T ay) { return ax * (T(1) + ax * ax) * (ay * ay); };
  auto dfdx = [](T ax, T ay) { return (T(1) + T(3) * ax * ax) * (ay * ay); };
  auto dfdy = [](T ax, T ay) { return ax * (T(1) + ax * ax) * (T(2) * ay); };

  fail = false;
  if (kprint >= 3) check_title(o, "TEST " + pfe + " AND " + pfd);
  if (kprint >= 2) results_heading(o, F::dbl ? "DEVPCK" : "EVPCCK");

  // Grid in x: 0.25, 0.5, 0.75, 1.0. Grid in y: -0.75 to 1.75 in steps of 0.5.
  for (int i = 1; i <= nx; ++i) X(i) = T(0.25) * static_cast<T>(i);
  for (int j = 1; j <= ny; ++j) Y(j) = T(-0.75) + T(0.5) * static_cast<T>(j - 1);
  for (int j = 1; j <= ny; ++j)
    for (int i = 1; i <= nx; ++i) {
      FF(i, j) = fcn(X(i), Y(j));
      FX(i, j) = dfdx(X(i), Y(j));
      FY(i, j) = dfdy(X(i), Y(j));
    }
  for (int k = 1; k <= ne; ++k) {
    // x runs over 0 to 1 in steps of 0.02, so the 13 points 0 to 0.24 lie below X(1) = 0.25. y
    // runs over -2 to 2 in steps of 0.08, so 16 points lie below -0.75 and 4 lie above 1.75. These
    // counts, 13 and 20, are the IERR values that run_line is given as expected.
    XE(k) = static_cast<T>(k - 1) / T(50);
    YE(k) = T(-2) + T(4) * static_cast<T>(k - 1) / T(50);
  }
  if (kprint >= 3) {
    o.blank();
    Line lx;
    lx.sp(5).s("X-VALUES:");
    for (int i = 1; i <= nx; ++i) lx.F(X(i), 8, 3);
    o.line(lx.str());
    Line ly;
    ly.sp(5).s("Y-VALUES:");
    for (int j = 1; j <= ny; ++j) ly.F(Y(j), 8, 3);
    o.line(ly.str());
  }

  // One line of the grid: n points of abscissae a, values, slopes (stride
  // incfd), the fixed coordinate c, evaluated at the 51 points e.
  auto run_line = [&](char along, int index, int n, const T* a, const T* vals, const T* slopes, int incfd, T c,
                      const T* e, int expected) {
    bool skip = false;
    int ierr = 0, ierr2 = 0;
    // The same line is evaluated twice: pchfd gives values and derivatives into fe and de, and
    // pchfe gives values only into fe2.
    detail::pchfd(n, a, vals, slopes, incfd, skip, ne, e, fe, de, ierr);
    // skip is reset so that pchfe receives the same input flag as pchfd did, whatever pchfd left
    // in it.
    skip = false;
    detail::pchfe(n, a, vals, slopes, incfd, skip, ne, e, fe2, ierr2);
    T efmax = 0, edmax = 0;
    bool same = true;
    for (int k = 1; k <= ne; ++k) {
      // On an X-line x varies and y is held at c. On a Y-line the roles swap, and the derivative
      // checked is the one along the line.
      const T ax = along == 'X' ? e[k - 1] : c;
      const T ay = along == 'X' ? c : e[k - 1];
      const T ft = fcn(ax, ay);
      const T dt = along == 'X' ? dfdx(ax, ay) : dfdy(ax, ay);
      efmax = std::max(efmax, std::fabs(FE(k) - ft));
      edmax = std::max(edmax, std::fabs(DE(k) - dt));
      if (FE2(k) != FE(k)) same = false;
    }
    if (kprint >= 3) {
      // The label names the fixed coordinate, so an X-line prints "Y =".
      o.line(Line().sp(5).s(std::string(1, along == 'X' ? 'Y' : 'X')).s(" =").F(c, 6, 2).s("  IERR =").I(ierr, 3)
                 .s("  MAX. ERRORS:  F").s(D(efmax, 10, 2)).s("   D").s(D(edmax, 10, 2)).str());
    }
    if (kprint >= 4) {
      o.blank();
      o.line(Line().sp(8).s(std::string(1, along)).sp(12).s("F").sp(10).s("FE-F").sp(12).s("D").sp(10).s("DE-D").str());
      for (int k = 1; k <= ne; ++k) {
        const T ax = along == 'X' ? e[k - 1] : c;
        const T ay = along == 'X' ? c : e[k - 1];
        const T ft = fcn(ax, ay);
        const T dt = along == 'X' ? dfdx(ax, ay) : dfdy(ax, ay);
        o.line(Line().sp(3).F(e[k - 1], 7, 3).s(D(ft, 13, 5)).s(D(FE(k) - ft, 11, 2)).s(D(dt, 13, 5))
                   .s(D(DE(k) - dt, 11, 2)).str());
      }
    }
    bool ok = true;
    // IERR must equal the number of evaluation points outside the data on that line, for both
    // routines.
    if (ierr != expected || ierr2 != expected) {
      ok = false;
      if (kprint >= 2) {
        o.blank();
        o.line(Line().s(" *** IERR =").I(ierr, 3).s(",").I(ierr2, 3).s(" ON ").s(std::string(1, along)).s("-LINE")
                   .I(index, 2).s(", EXPECTED").I(expected, 3).s(" ***").str());
      }
    }
    if (efmax > tol || edmax > tol) {
      ok = false;
      if (kprint >= 2) {
        o.blank();
        o.line(Line().s(" *** ERRORS TOO LARGE ON ").s(std::string(1, along)).s("-LINE").I(index, 2).s(" ***").str());
      }
    }
    if (!same) {
      ok = false;
      if (kprint >= 2) {
        o.blank();
        o.line(" *** " + pfe + " DISAGREES WITH " + pfd + " ON " + std::string(1, along) + "-LINE" + fmt::i(index, 2) +
               " ***");
      }
    }
    return ok;
  };

  // Along x (incfd 1), at each y; then along y (incfd 10), at each x.
  bool xok = true, yok = true;
  if (kprint >= 3) {
    o.blank();
    o.line(Line().sp(5).s("ALONG X-LINES:").str());
  }
  for (int j = 1; j <= ny; ++j)
    xok = run_line('X', j, nx, x, &FF(1, j), &FX(1, j), 1, Y(j), xe, 13) && xok;
  if (kprint >= 2) {
    o.blank();
    o.line(xok ? " " + pfd + " AND " + pfe + " OK ON X-LINES." : " *** TROUBLE IN " + pfd + " OR " + pfe +
                                                                     " ON X-LINES. ***");
  }
  if (kprint >= 3) {
    o.blank();
    o.line(Line().sp(5).s("ALONG Y-LINES:").str());
  }
  for (int i = 1; i <= nx; ++i)
    yok = run_line('Y', i, ny, y, &FF(i, 1), &FY(i, 1), ld, X(i), ye, 20) && yok;
  if (kprint >= 2) {
    o.blank();
    o.line(yok ? " " + pfd + " AND " + pfe + " OK ON Y-LINES." : " *** TROUBLE IN " + pfd + " OR " + pfe +
                                                                     " ON Y-LINES. ***");
  }
  fail = !(xok && yok);
}

// ------------------------------------------------------------------ deverk

template <typename T>
void everk(int lout, int kprint, bool& fail) {
  using F = Flavour<T>;
  const Out o{lout};
  constexpr int n = 10;
  fail = false;
  if (kprint >= 3) check_title(o, "TEST ERROR RETURNS");
  if (kprint >= 2) results_heading(o, F::dbl ? "DEVERK" : "EVERCK");

  // Level-1 reports must return: print them at level 3 and up, else not.
  int kontrl = 0;
  // The current error-control setting is saved here and restored once all error calls are done.
  xgetf(kontrl);
  xsetf(kprint > 2 ? 1 : 0);

  int nerr = 0;
  // Counts every call whose IERR differs from the expected one; comp also prints the comparison.
  auto expect = [&](int ierr, int want) {
    if (!comp(ierr, want, lout, kprint)) ++nerr;
  };
  auto announce = [&](int want) {
    if (kprint >= 3) {
      o.blank();
      o.line(Line().s(" THIS CALL SHOULD RETURN IERR =").I(want, 3).str());
    }
  };

  T dum0[1] = {T(0)}, dum1[1] = {T(0)}, dum2[1] = {T(0)};
  int next[2] = {0, 0}, ierr = 0;
  announce(-1);
  // ne = 0 must give -1, and x1 = x2 must give -2. This is checked for chfev and then for chfdv,
  // with one-element dummy arrays.
  detail::chfev(T(0), T(1), T(3), T(4), T(5), T(6), 0, dum0, dum1, next, ierr);
  expect(ierr, -1);
  announce(-2);
  detail::chfev(T(1), T(1), T(3), T(4), T(5), T(6), 1, dum0, dum1, next, ierr);
  expect(ierr, -2);
  announce(-1);
  detail::chfdv(T(0), T(1), T(3), T(4), T(5), T(6), 0, dum0, dum1, dum2, next, ierr);
  expect(ierr, -1);
  announce(-2);
  detail::chfdv(T(1), T(1), T(3), T(4), T(5), T(6), 1, dum0, dum1, dum2, next, ierr);
  expect(ierr, -2);

  // Ten points of a line, with x(4) and x(7) swapped.
  T x[n], f[n], d[n];
  for (int i = 0; i < n; ++i) {
    x[i] = static_cast<T>(i + 1);
    f[i] = x[i] + T(2);
    d[i] = T(1);
  }
  // After the swap, x reads 1 2 3 7 5 6 4 8 9 10, which is not increasing.
  std::swap(x[3], x[6]);
  for (int with_derivative = 0; with_derivative <= 1; ++with_derivative) {
    auto call = [&](int nn, bool skip, int ne) {
      if (with_derivative)
        detail::pchfd(nn, x, f, d, 1, skip, ne, dum0, dum1, dum2, ierr);
      else
        detail::pchfe(nn, x, f, d, 1, skip, ne, dum0, dum1, ierr);
    };
    // Each routine is checked in turn: n = 1 must give -1, the unsorted x must give -3, and skip =
    // true bypasses the order check so that ne = 0 gives -4.
    announce(-1);
    call(1, false, 1);
    expect(ierr, -1);
    announce(-3);
    call(n, false, 1);
    expect(ierr, -3);
    announce(-4);
    call(n, true, 0);
    expect(ierr, -4);
  }

  if (kprint > 2) xerdmp();
  // Restores the control value saved at the start, so the level set for these checks does not leak
  // to later callers.
  xsetf(kontrl);
  if (nerr == 0) {
    if (kprint >= 2) {
      o.blank();
      o.line(" ALL ERROR RETURNS OK.");
    }
  } else {
    fail = true;
    if (kprint >= 2) {
      o.blank();
      o.blank();
      o.line(" ***** TROUBLE IN " + std::string(F::dbl ? "DEVERK" : "EVERCK") + " *****");
      o.blank();
      o.line(Line().sp(5).I(nerr, 5).s(" TESTS FAILED TO GIVE EXPECTED RESULTS.").str());
    }
  }
}

// ------------------------------------------------------------------ driver 1

template <typename T>
int q1(int lun, int kprint) {
  using F = Flavour<T>;
  const Out o{lun};
  if (kprint >= 2) {
    o.line("1");
    o.line(std::string(" ------------ ") + F::package + " QUICK CHECK OUTPUT ------------");
    o.blank();
    o.line(Line().sp(20).s("( KPRINT =").I(kprint, 2).s(" )").str());
  }
  // Work area of 4000 reals: four arrays of 1000 points for the single-cubic
  // check, then the grid arrays of the piecewise check.
  std::array<T, 4000> work{};
  // Each failing check sets its own bit: 1 for the single-cubic check, 2 for the grid check, 4 for
  // the error returns.
  int ifail = 0;
  bool fail = false;
  const int npts = 1000;
  // The single-cubic check uses the whole 4000-element work area as four arrays of 1000 points.
  evchk<T>(lun, kprint, npts, work.data(), work.data() + npts, work.data() + 2 * npts, work.data() + 3 * npts, fail);
  if (fail) ifail += 1;
  T* w = work.data();
  // The same work area is then reused for the grid check. x and y take 10 each, f, fx and fy take
  // 100 each from offset 20, and the five 51-point arrays start at 320, ending at 575.
  evpck<T>(lun, kprint, w, w + 10, w + 20, w + 120, w + 220, w + 320, w + 371, w + 422, w + 473, w + 524, fail);
  if (fail) ifail += 2;
  everk<T>(lun, kprint, fail);
  if (fail) ifail += 4;
  // Returns 1 only when ifail is 0.
  return detail::driver_summary(lun, kprint, ifail, "EVALUATION", !F::dbl);
}

// ------------------------------------------------------------------ driver 2

template <typename T>
int q2(int lun, int kprint) {
  using F = Flavour<T>;
  const Out o{lun};
  // 17 integration pairs (a, b) over 7 breakpoints.
  constexpr int n = 7, npairs = 17;
  static constexpr double kX[n] = {-4.0, -2.0, -0.9, 0.0, 0.9, 2.0, 4.0};
  static constexpr double kA[npairs] = {-3.0, 3.0, -0.5, -0.5, -0.5, -4.0, -4.0, 3.0, -5.0,
                                        -5.0, -6.0, 6.0, -1.5, -1.5, -3.0, 3.0, 0.5};
  static constexpr double kB[npairs] = {3.0, -3.0, 1.0, 2.0, 5.0, -0.5, 4.0, 5.0, -3.0,
                                        5.0, -5.0, 5.0, -0.5, -1.0, -2.5, 3.5, 0.5};
  // Expected IERR of each pair: 1 when a lies outside [-4, 4], 2 when b does, and 3 when both do.
  // For example, (3, 5) gives 2 and (-5, 5) gives 3.
  static constexpr int kIerrex[npairs] = {0, 0, 0, 0, 2, 0, 0, 2, 1, 3, 3, 3, 0, 0, 0, 0, 0};
  const T tol = T(100) * F::eps();

  if (kprint >= 3) check_title(o, std::string("TEST ") + F::short_package + " INTEGRATORS");
  if (kprint >= 2) results_heading(o, F::driver(2));

  // The cubic f = 3x^2 (x - 2), whose Hermite data reproduce it exactly.
  T x[n], f[n], d[n];
  for (int i = 0; i < n; ++i) {
    x[i] = static_cast<T>(kX[i]);
    // f = 3x^3 - 6x^2 with slope 9x^2 - 12x. It is a single cubic, so its Hermite data reproduce
    // it exactly.
    f[i] = T(3) * x[i] * x[i] * (x[i] - T(2));
    d[i] = T(3) * x[i] * (T(3) * x[i] - T(4));
  }
  if (kprint >= 3) {
    o.blank();
    o.blank();
    o.line("     DATA:");
    o.blank();
    o.line("           X         F         D");
    for (int i = 0; i < n; ++i) o.line(Line().sp(5).F(x[i], 10, 3).F(f[i], 10, 3).F(d[i], 10, 3).str());
    o.blank();
    o.blank();
    o.line("     TEST RESULTS:");
    o.blank();
    o.line("    A     B    ERR     TRUE                CALC               ERROR");
  }

  int ifail = 0;
  bool skip = false;
  for (int k = 0; k < npairs; ++k) {
    const T a = static_cast<T>(kA[k]), b = static_cast<T>(kB[k]);
    int ierr = 0;
    const T calc = detail::pchia(n, x, f, d, 1, skip, a, b, ierr);
    // The antiderivative is x^3 (0.75x - 2). For a = -3 and b = 3 this gives 6.75 - 114.75 = -108.
    const T truth = b * b * b * (T(0.75) * b - T(2)) - a * a * a * (T(0.75) * a - T(2));
    const T error = calc - truth;
    const bool bad_ierr = ierr != kIerrex[k];
    // Relative error, floored at 1 so that integrals near zero are judged by absolute error.
    const bool bad_value = std::fabs(error) / std::max(T(1), std::fabs(truth)) > tol;
    if (kprint >= 3) {
      Line l;
      l.F(a, 6, 1).F(b, 6, 1).I(ierr, 5).s(D(truth, 20, 10)).s(D(calc, 20, 10)).s(D(error, 15, 5));
      // A mismatch shows the expected IERR in parentheses.
      if (bad_ierr) l.s("  (").I(kIerrex[k], 1).s(") *****");
      if (bad_value) l.s("  *****");
      o.line(l.str());
    }
    if (bad_ierr || bad_value) ++ifail;
  }
  return detail::driver_summary(lun, kprint, ifail, "INTEGRATION", !F::dbl);
}

// ------------------------------------------------------------------ driver 3

template <typename T>
int q3(int lun, int kprint) {
  using F = Flavour<T>;
  const Out o{lun};
  constexpr int n = 9, nwk = 18;
  static constexpr double kX[n] = {-2.2, -1.2, -1.0, -0.5, -0.01, 0.5, 1.0, 2.0, 2.2};
  // Reference derivatives from pchim. The two zero entries are compared exactly, not relatively.
  static constexpr double kDim[n] = {0.0,           3.80027352e-01,  7.17253009e-01,  5.82014161e-01, 0.0,
                                     -5.68208031e-01, -5.13501618e-01, -7.77910977e-02, -2.45611117e-03};
  static constexpr double kDic5 = 1.76950158e-02, kDic6 = -5.69579814e-01;
  static constexpr double kDsp[n] = {-5.16830792e-02, 5.71455855e-01,  7.40530225e-01,  7.63864934e-01, 1.92614386e-02,
                                     -7.65324380e-01, -7.28209035e-01, -7.98445427e-02, -2.85983446e-02};
  // End condition codes and values of 0 are used for both pchic and pchsp.
  const int ic[2] = {0, 0};
  const T vc[2] = {T(0), T(0)};
  // The floor of 1e-7 keeps the tolerance above the rounding of the nine-digit reference tables,
  // which binds in double precision.
  const T tol1 = std::max(T(1e-7), T(100) * F::eps());
  const T tol2 = T(10) * F::eps();

  if (kprint >= 3) check_title(o, std::string("TEST ") + F::short_package + " INTERPOLATORS");
  if (kprint >= 2) results_heading(o, F::driver(3));

  T x[n], f[n], d[n], dc[n], wk[nwk];
  for (int i = 0; i < n; ++i) {
    x[i] = static_cast<T>(kX[i]);
    const double xi = static_cast<double>(x[i]);  // the data at the stored abscissae
    f[i] = static_cast<T>(std::exp(-xi * xi));
  }
  if (kprint >= 3) {
    o.blank();
    o.blank();
    o.line("     DATA:");
    o.blank();
    o.line("           X              F");
    for (int i = 0; i < n; ++i) o.line(Line().sp(5).F(x[i], 10, 2).s(D(f[i], 15, 5)).str());
  }
  // One table line per derivative: index, value, expected, relative error.
  auto table_head = [&](const std::string& what) {
    if (kprint < 3) return;
    o.blank();
    o.line("     " + what);
  };
  auto table_line = [&](int i, T value, double want, T err) {
    if (kprint < 3) return;
    o.line(Line().I(i, 6).F(x[i - 1], 10, 2).s(D(value, 18, 8)).s(D(static_cast<T>(want), 18, 8)).s(D(err, 13, 2)).str());
  };
  auto failure_note = [&](const std::string& what) {
    if (kprint < 2) return;
    o.blank();
    o.line(" *** " + what + " ***");
  };

  int ifail = 0;
  // Monotone derivatives: one change of direction.
  table_head("CHECK " + F::name("DPCHIM"));
  int ierr = 0;
  // The data rise to a peak near x = 0 and fall again, so pchim must report exactly one change of
  // direction (IERR 1).
  detail::pchim(n, x, f, d, 1, ierr);
  if (!comp(ierr, 1, lun, kprint)) ++ifail;
  int nbad = 0;
  for (int i = 1; i <= n; ++i) {
    const bool zero = kDim[i - 1] == 0.0;
    const T err = zero ? std::fabs(d[i - 1]) : std::fabs(d[i - 1] - static_cast<T>(kDim[i - 1])) /
                                                   std::fabs(static_cast<T>(kDim[i - 1]));
    table_line(i, d[i - 1], kDim[i - 1], err);
    if (zero ? d[i - 1] != T(0) : err > tol1) ++nbad;
  }
  if (nbad > 0) {
    ++ifail;
    failure_note(F::name("DPCHIM") + " RESULTS INCORRECT");
  }

  // Derivatives with end conditions 0 and switch 0: the monotone ones.
  table_head("CHECK " + F::name("DPCHIC") + " WITH SWITCH = 0");
  detail::pchic(ic, vc, T(0), n, x, f, dc, 1, wk, nwk, ierr);
  if (!comp(ierr, 0, lun, kprint)) ++ifail;
  nbad = 0;
  for (int i = 0; i < n; ++i)
    if (std::fabs(dc[i] - d[i]) > tol2 * std::fabs(d[i])) ++nbad;
  if (nbad > 0) {
    ++ifail;
    failure_note(F::name("DPCHIC") + " DIFFERS FROM " + F::name("DPCHIM"));
  }

  // Switch -1: only the derivatives beside the extremum change.
  table_head("CHECK " + F::name("DPCHIC") + " WITH SWITCH = -1");
  detail::pchic(ic, vc, T(-1), n, x, f, dc, 1, wk, nwk, ierr);
  if (!comp(ierr, 0, lun, kprint)) ++ifail;
  nbad = 0;
  for (int i = 1; i <= n; ++i) {
    // With switch -1, only entries 5 and 6 are compared with their reference values. Every other
    // entry must equal the pchim result bit for bit.
    if (i == 5 || i == 6) {
      const double want = i == 5 ? kDic5 : kDic6;
      const T err = std::fabs(dc[i - 1] - static_cast<T>(want)) / std::fabs(static_cast<T>(want));
      table_line(i, dc[i - 1], want, err);
      if (err > tol1) ++nbad;
    } else if (dc[i - 1] != d[i - 1]) {
      ++nbad;
    }
  }
  if (nbad > 0) {
    ++ifail;
    failure_note(F::name("DPCHIC") + " RESULTS INCORRECT");
  }

  // Not-a-knot spline derivatives.
  table_head("CHECK " + F::name("DPCHSP"));
  detail::pchsp(ic, vc, n, x, f, dc, 1, wk, nwk, ierr);
  if (!comp(ierr, 0, lun, kprint)) ++ifail;
  nbad = 0;
  for (int i = 1; i <= n; ++i) {
    const T err = std::fabs(dc[i - 1] - static_cast<T>(kDsp[i - 1])) / std::fabs(static_cast<T>(kDsp[i - 1]));
    table_line(i, dc[i - 1], kDsp[i - 1], err);
    if (err > tol1) ++nbad;
  }
  if (nbad > 0) {
    ++ifail;
    failure_note(F::name("DPCHSP") + " RESULTS INCORRECT");
  }
  return detail::driver_summary(lun, kprint, ifail, "INTERPOLATION", !F::dbl);
}

// ------------------------------------------------------------------ driver 4

template <typename T>
int q4(int lun, int kprint) {
  using F = Flavour<T>;
  const Out o{lun};
  constexpr int nmax = 16;
  static constexpr double kF[nmax] = {1, 2, 3, 2, 3, 4, 3, 4, 5, 4, 5, 6, 5, 6, 7, 6};
  static constexpr double kD[nmax] = {0, 2, 0, 0, 2, 0, 0, 2, 0, 0, 2, 0, 0, 2, 0, 0};
  // Point counts for incfd 1, 2 and 3. Reading every incfd-th value of the 16 gives 16, 8 and 6
  // points, each with its own expected table.
  static constexpr int kN[3] = {16, 8, 6};
  static constexpr int kIsmex1[16] = {1, 1, -1, 1, 1, -1, 1, 1, -1, 1, 1, -1, 1, 1, -1, 2};
  static constexpr int kIsmex2[8] = {1, 2, 2, 1, 2, 2, 1, 2};
  static constexpr int kIsmex3[6] = {1, 1, 1, 1, 1, 1};
  static constexpr double kF7[7] = {0, 2, 3, 5, 3, 2, 0};
  static constexpr double kD7[7] = {1, 3, 3, 0, -3, -3, -1};
  static constexpr int kIsmex7[7] = {1, 3, 1, -1, -3, -1, 2};
  const int* expected[3] = {kIsmex1, kIsmex2, kIsmex3};

  if (kprint >= 3) check_title(o, std::string("TEST ") + F::short_package + " MONOTONICITY CHECKER");
  if (kprint >= 2) results_heading(o, F::driver(4));

  T x[nmax], f[nmax], d[nmax], f7[7], d7[7];
  for (int i = 0; i < nmax; ++i) {
    x[i] = static_cast<T>(i + 1);
    f[i] = static_cast<T>(kF[i]);
    d[i] = static_cast<T>(kD[i]);
  }
  for (int i = 0; i < 7; ++i) {
    f7[i] = static_cast<T>(kF7[i]);
    d7[i] = static_cast<T>(kD7[i]);
  }

  int ifail = 0;
  auto run = [&](const char* label, int n, const T* ff, const T* dd, int incfd, const int* want, int sign) {
    int ismon[nmax], ismex[nmax], ierr = 0;
    // The expected codes change sign on negated data, except the code 2, which stays as it is.
    for (int i = 0; i < n; ++i) ismex[i] = want[i] == 2 ? 2 : sign * want[i];
    bool skip = false;
    detail::pchcm(n, x, ff, dd, incfd, skip, ismon, ierr);
    bool ok = ierr == 0;
    for (int i = 0; i < n; ++i) ok = ok && ismon[i] == ismex[i];
    if (kprint >= 3) {
      o.blank();
      o.line(Line().sp(4).s(label).s(", INCFD =").I(incfd, 2).s(":  IERR =").I(ierr, 3).str());
      Line got, exp;
      got.sp(6).s("ISMON =");
      exp.sp(6).s("EXPECT=");
      for (int i = 0; i < n; ++i) {
        got.I(ismon[i], 3);
        exp.I(ismex[i], 3);
      }
      o.line(got.str());
      o.line(exp.str());
    }
    if (!ok) {
      ++ifail;
      if (kprint >= 2) {
        o.blank();
        o.line(Line().s(" *** ").s(F::name("DPCHCM")).s(" FAILED ON ").s(label).s(", INCFD =").I(incfd, 2).s(" ***")
                   .str());
      }
    }
  };
  // Pass 2 sees the data negated at the end of pass 1. The negation at the end of pass 2 brings
  // the data back to their original signs.
  for (int pass = 1; pass <= 2; ++pass) {
    const int sign = pass == 1 ? 1 : -1;
    if (kprint >= 3) {
      o.blank();
      o.line(pass == 1 ? "     DATA AS GIVEN:" : "     VALUES AND DERIVATIVES NEGATED:");
    }
    // f and d are read with stride incfd, while x is always read contiguously.
    for (int incfd = 1; incfd <= 3; ++incfd) run("STEP DATA", kN[incfd - 1], f, d, incfd, expected[incfd - 1], sign);
    run("7-POINT SET", 7, f7, d7, 1, kIsmex7, sign);
    for (int i = 0; i < nmax; ++i) {
      f[i] = -f[i];
      d[i] = -d[i];
    }
    for (int i = 0; i < 7; ++i) {
      f7[i] = -f7[i];
      d7[i] = -d7[i];
    }
  }
  return detail::driver_summary(lun, kprint, ifail, "MONOTONICITY", !F::dbl);
}

// ------------------------------------------------------------------ driver 5

template <typename T>
int q5(int lun, int kprint) {
  using F = Flavour<T>;
  const Out o{lun};
  // 9 breakpoints give 2n + 4 = 22 knots, 2n = 18 B-spline coefficients and a work area of 16n =
  // 144.
  constexpr int n = 9, nk = 2 * n + 4, nc = 2 * n, lwork = 16 * n;
  static constexpr double kX[n] = {-2.2, -1.2, -1.0, -0.5, -0.01, 0.5, 1.0, 2.0, 2.2};
  static constexpr double kF[n] = {0.0079, 0.2369, 0.3679, 0.7788, 0.9999, 0.7788, 0.3679, 0.1083, 0.0079};
  static constexpr double kD[n] = {0.0000, 0.3800, 0.7173, 0.5820, 0.0177, -0.5696, -0.5135, -0.0778, -0.0025};
  // The order matters. Knot type -1 reuses the knots already in t, which at that point are the
  // ones produced by type 0.
  static constexpr int kKnotyp[4] = {2, 1, 0, -1};
  const T tol = T(100) * F::eps();
  // Floor for the relative errors, so the small end values near 0.0079 and slopes near zero do not
  // inflate them.
  const T floor = T(1e-5);

  if (kprint >= 3) check_title(o, std::string("TEST ") + F::short_package + " TO B-SPLINE CONVERTER");
  if (kprint >= 2) results_heading(o, F::driver(5));

  T x[n], f[n], d[n], t[nk], tsave[nk], bcoef[nc], work[lwork];
  for (int i = 0; i < n; ++i) {
    x[i] = static_cast<T>(kX[i]);
    f[i] = static_cast<T>(kF[i]);
    d[i] = static_cast<T>(kD[i]);
  }
  int ifail = 0, nknots = 0;
  for (int knotyp : kKnotyp) {
    int ndim = 0, kord = 0, ierr = 0;
    detail::pchbs(n, x, f, d, 1, knotyp, nknots, t, bcoef, ndim, kord, ierr);
    if (kprint >= 3) {
      o.blank();
      o.line(Line().sp(4).s("KNOTYP =").I(knotyp, 2).s(":  NKNOTS =").I(nknots, 3).s("  NDIM =").I(ndim, 3)
                 .s("  KORD =").I(kord, 2).s("  IERR =").I(ierr, 3).str());
    }
    if (ierr != 0) {
      ++ifail;
      if (kprint >= 2) {
        o.blank();
        o.line(Line().s(" *** ").s(F::name("DPCHBS")).s(" RETURNED IERR =").I(ierr, 3).s(" ***").str());
      }
      continue;
    }
    // The B-spline form must give back the data and slopes at the breakpoints.
    T fermax = 0, dermax = 0;
    int inbv = 1;
    for (int j = 0; j < n; ++j) {
      // Derivative order 0 gives the value and order 1 gives the slope, both evaluated at each
      // breakpoint.
      const T fval = detail::bvalu(t, bcoef, ndim, kord, 0, x[j], inbv, work);
      const T dval = detail::bvalu(t, bcoef, ndim, kord, 1, x[j], inbv, work);
      fermax = std::max(fermax, relerr(fval, f[j], floor));
      dermax = std::max(dermax, relerr(dval, d[j], floor));
    }
    if (kprint >= 3)
      o.line(Line().sp(6).s("MAXIMUM RELATIVE ERRORS:  F").s(D(fermax, 10, 2)).s("   D").s(D(dermax, 10, 2)).str());
    if (fermax > tol || dermax > tol) {
      ++ifail;
      if (kprint >= 2) {
        o.blank();
        o.line(Line().s(" *** ERRORS TOO LARGE FOR KNOTYP =").I(knotyp, 2).s(" ***").str());
      }
    }
    if (knotyp == 0) std::copy(t, t + nk, tsave);
    // With type -1 the knots must come back unchanged from those saved after type 0.
    if (knotyp == -1 && !std::equal(t, t + nk, tsave)) {
      ++ifail;
      if (kprint >= 2) {
        o.blank();
        o.line(" *** THE KNOTS GIVEN WITH KNOTYP = -1 WERE CHANGED ***");
      }
    }
  }
  return detail::driver_summary(lun, kprint, ifail, "CONVERSION", !F::dbl);
}

}  // namespace

namespace detail {
// Shared closing report of every driver. At kprint >= 2 it prints the failure count or the pass
// banner, and at kprint >= 1 the fail banner. It returns 1 when ifail is 0, otherwise 0.
int driver_summary(int lun, int kprint, int ifail, const char* what, bool single) {
  const Out o{lun};
  // single selects the padded " PCHIP" so both banners have the same width.
  const std::string package = single ? " PCHIP" : "DPCHIP";
  if (kprint >= 2 && ifail != 0) {
    o.blank();
    o.line(Line().s(" *** TROUBLE ***").I(ifail, 5).s(" ").s(what).s(" TESTS FAILED.").str());
  }
  if (ifail == 0) {
    if (kprint >= 2) {
      o.blank();
      o.line(" ------------ " + package + " PASSED  ALL " + what + " TESTS ------------");
    }
    return 1;
  }
  if (kprint >= 1) {
    o.blank();
    o.line(" ************ " + package + " FAILED SOME " + what + " TESTS ************");
  }
  return 0;
}
}  // namespace detail

// Public drivers: the dpchq names run the double checks and the pchqk names the float checks, each
// storing 1 or 0 in ipass.
void dpchq1(int lun, int kprint, int& ipass) { ipass = q1<double>(lun, kprint); }
void dpchq2(int lun, int kprint, int& ipass) { ipass = q2<double>(lun, kprint); }
void dpchq3(int lun, int kprint, int& ipass) { ipass = q3<double>(lun, kprint); }
void dpchq4(int lun, int kprint, int& ipass) { ipass = q4<double>(lun, kprint); }
void dpchq5(int lun, int kprint, int& ipass) { ipass = q5<double>(lun, kprint); }
void pchqk1(int lun, int kprint, int& ipass) { ipass = q1<float>(lun, kprint); }
void pchqk2(int lun, int kprint, int& ipass) { ipass = q2<float>(lun, kprint); }
void pchqk3(int lun, int kprint, int& ipass) { ipass = q3<float>(lun, kprint); }
void pchqk4(int lun, int kprint, int& ipass) { ipass = q4<float>(lun, kprint); }
void pchqk5(int lun, int kprint, int& ipass) { ipass = q5<float>(lun, kprint); }

// Entry points for the individual checks: the d-prefixed names take double arrays and the others
// take float arrays.
void devchk(int lout, int kprint, int npts, double* xev, double* fev, double* dev, double* fev2, bool& fail) {
  evchk<double>(lout, kprint, npts, xev, fev, dev, fev2, fail);
}
void evchck(int lout, int kprint, int npts, float* xev, float* fev, float* dev, float* fev2, bool& fail) {
  evchk<float>(lout, kprint, npts, xev, fev, dev, fev2, fail);
}
void devpck(int lout, int kprint, double* x, double* y, double* f, double* fx, double* fy, double* xe, double* ye,
            double* fe, double* de, double* fe2, bool& fail) {
  evpck<double>(lout, kprint, x, y, f, fx, fy, xe, ye, fe, de, fe2, fail);
}
void evpcck(int lout, int kprint, float* x, float* y, float* f, float* fx, float* fy, float* xe, float* ye,
            float* fe, float* de, float* fe2, bool& fail) {
  evpck<float>(lout, kprint, x, y, f, fx, fy, xe, ye, fe, de, fe2, fail);
}
// Error-return checks in double and in float; they need no caller arrays.
void deverk(int lout, int kprint, bool& fail) { everk<double>(lout, kprint, fail); }
void everck(int lout, int kprint, bool& fail) { everk<float>(lout, kprint, fail); }

}  // namespace taviro::pchip
