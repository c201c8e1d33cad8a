// Edge cases of the cubic Hermite routines: derivative setups, evaluation,
// integration, monotonicity checks, the B-spline form and the error returns
// (with the control flag lowered so that level-1 reports return).
#include <cmath>
#include <vector>

#include "check.hpp"
#include "pchip/pchip.hpp"
#include "pchip/xerror.hpp"

using namespace taviro::pchip;
namespace pt = taviro::pchip::testing;

namespace {
// Lets level-1 reports return silently for the duration of a test.
struct QuietErrors {
  QuietErrors() {
    pt::reset_message_state();
    xsetf(0);
  }
  ~QuietErrors() { pt::reset_message_state(); }
};
}  // namespace

// -------------------------------------------------------- derivative setup

TEST(two_points_give_the_straight_line) {
  const double x[] = {1, 3}, f[] = {2, 6};
  double d[2];
  int ierr = -1;
  dpchim(2, x, f, d, 1, ierr);
  CHECK(ierr == 0 && d[0] == 2 && d[1] == 2);
  const double xe[] = {-1, 1, 2.5, 3, 7};
  double fe[5];
  bool skip = false;
  dpchfe(2, x, f, d, 1, skip, 5, xe, fe, ierr);
  CHECK(skip);
  CHECK_EQ(ierr, 2);
  for (int j = 0; j < 5; ++j) CHECK_NEAR(fe[j], 2 * xe[j], 1e-14);
}

TEST(monotone_derivatives_small_cases) {
  struct {
    double f[4];
    int n;
    double d[4];
    int ierr;
  } cases[] = {
      {{0, 1, -4}, 3, {3, 0, -8}, 1},  // three-point value 4 limited to 3 del1
      {{0, 1, 5}, 3, {0, 1.6, 5.5}, 0},    // three-point value -0.5 opposite to del1
      {{0, 1, 0, 1}, 4, {2, 0, 0, 2}, 2},
      {{0, 0, 1}, 3, {0, 0, 1.5}, 0},  // a zero secant is no change of direction
  };
  const double x[] = {0, 1, 2, 3};
  for (auto& c : cases) {
    double d[4];
    int ierr = -1;
    dpchim(c.n, x, c.f, d, 1, ierr);
    CHECK_EQ(ierr, c.ierr);
    for (int i = 0; i < c.n; ++i) CHECK_NEAR(d[i], c.d[i], 1e-15);
  }
  // (The interior value 1.6 of (0, 1, 5) is the harmonic mean of the
  // secants 1 and 4 at equal spacing, 2 / (1/1 + 1/4).)
}

TEST(zero_secants_bridge_direction_counting) {
  const double x[] = {0, 1, 2, 3, 4, 5, 6};
  // up, flat, flat, down, flat, up: two changes of direction
  const double f[] = {0, 1, 1, 1, 0, 0, 2};
  double d[7];
  int ierr = 0;
  dpchim(7, x, f, d, 1, ierr);
  CHECK_EQ(ierr, 2);
  for (int i = 1; i <= 5; ++i) CHECK_EQ(d[i], 0.0);
}

TEST(strictly_increasing_data_give_increasing_interpolant) {
  const double x[] = {0, 0.1, 0.15, 1, 3, 3.2, 5, 9};
  const double f[] = {0, 5, 5.1, 5.2, 40, 41, 41.001, 100};
  double d[8];
  int ierr = -1;
  dpchim(8, x, f, d, 1, ierr);
  CHECK_EQ(ierr, 0);
  std::vector<double> xe, fe(801);
  for (int j = 0; j <= 800; ++j) xe.push_back(9.0 * j / 800);
  bool skip = false;
  dpchfe(8, x, f, d, 1, skip, 801, xe.data(), fe.data(), ierr);
  for (int j = 1; j <= 800; ++j) CHECK(fe[j] >= fe[j - 1]);
  // Every derivative satisfies the Fritsch-Carlson bound.
  for (int i = 0; i < 8; ++i) {
    const double dl = i > 0 ? (f[i] - f[i - 1]) / (x[i] - x[i - 1]) : INFINITY;
    const double dr = i < 7 ? (f[i + 1] - f[i]) / (x[i + 1] - x[i]) : INFINITY;
    CHECK(d[i] >= 0 && d[i] <= 3 * std::fmin(dl, dr) * (1 + 1e-15));
  }
}

TEST(strided_storage_reads_first_row_only) {
  // f and d stored with incfd 3: rows 2 and 3 hold garbage that must not
  // influence anything.
  const double x[] = {0, 1, 2, 4};
  const double fvals[] = {0, 1, 4, 16};
  double f[12], d[12];
  for (int i = 0; i < 12; ++i) f[i] = d[i] = 1e300;
  for (int i = 0; i < 4; ++i) f[3 * i] = fvals[i];
  int ierr = 0;
  dpchim(4, x, f, d, 3, ierr);
  double dref[4];
  dpchim(4, x, fvals, dref, 1, ierr);
  for (int i = 0; i < 4; ++i) {
    CHECK_EQ(d[3 * i], dref[i]);
    CHECK_EQ(d[3 * i + 1], 1e300);
  }
  const double xe[] = {0.5, 3};
  double fe[2], fe1[2];
  bool skip = false;
  dpchfe(4, x, f, d, 3, skip, 2, xe, fe, ierr);
  skip = false;
  dpchfe(4, x, fvals, dref, 1, skip, 2, xe, fe1, ierr);
  CHECK(fe[0] == fe1[0] && fe[1] == fe1[1]);
}

TEST(spline_with_three_points_is_the_parabola) {
  // Parabola through (0, 1), (1, 0), (3, 4): p = x^2 - 2x + 1, p' = 2x - 2.
  const double x[] = {0, 1, 3}, f[] = {1, 0, 4};
  double d[3], wk[6];
  int ierr = -1;
  dpchez(3, x, f, d, true, wk, 6, ierr);
  CHECK_EQ(ierr, 0);
  CHECK_NEAR(d[0], -2, 1e-14);
  CHECK_NEAR(d[1], 0, 1e-14);
  CHECK_NEAR(d[2], 4, 1e-14);
  // Two points: the line.
  dpchez(2, x, f, d, true, wk, 4, ierr);
  CHECK(d[0] == -1 && d[1] == -1);
}

TEST(spline_argument_errors) {
  QuietErrors quiet;
  const double x[] = {0, 1, 2}, f[] = {0, 1, 0}, vc[] = {0, 0};
  double d[3] = {7, 7, 7}, wk[6];
  struct {
    int ic0, ic1, nwk, ierr;
  } cases[] = {{5, 0, 6, -4}, {0, -1, 6, -5}, {-1, 9, 6, -6}, {0, 0, 5, -7}};
  for (auto& c : cases) {
    const int ic[] = {c.ic0, c.ic1};
    int ierr = 0;
    dpchsp(ic, vc, 3, x, f, d, 1, wk, c.nwk, ierr);
    CHECK_EQ(ierr, c.ierr);
    CHECK(d[0] == 7 && d[1] == 7 && d[2] == 7);
  }
  // Codes above n fall back to not-a-knot.
  const int ic[] = {4, 4};
  int ierr = -1;
  dpchsp(ic, vc, 3, x, f, d, 1, wk, 6, ierr);
  CHECK_EQ(ierr, 0);
  CHECK_NEAR(d[0], 2, 1e-14);  // parabola -x^2 + 2x
}

TEST(divided_difference_derivative) {
  // Polynomial through (3, 9), (1, 1), (0, 0) is x^2: derivative at the last
  // point (x = 0) is 0; the slopes are between consecutive points.
  const double x[] = {3, 1, 0};
  double s[] = {(1.0 - 9.0) / (1 - 3), (0.0 - 1.0) / (0 - 1)};
  int ierr = -1;
  CHECK_NEAR(dpchdf(3, x, s, ierr), 0, 1e-15);
  CHECK_EQ(ierr, 0);
  // Cubic x^3 through 4 points, derivative 3 x^2 at x(4) = 2.
  const double x4[] = {-1, 0, 1, 2};
  double s4[] = {1, 1, 7};
  CHECK_NEAR(dpchdf(4, x4, s4, ierr), 12, 1e-14);
  QuietErrors quiet;
  double s2[] = {1, 1};
  CHECK_EQ(dpchdf(2, x4, s2, ierr), 0.0);
  CHECK_EQ(ierr, -1);
}

// -------------------------------------------------------------- evaluation

TEST(evaluation_counts_extrapolated_points_and_ignores_order) {
  const double x[] = {0, 1, 2, 4};
  const double f[] = {0, 1, 0, 3};
  double d[4];
  int ierr = 0;
  dpchim(4, x, f, d, 1, ierr);
  const double sorted[] = {-2, -0.5, 0, 0.5, 1, 1.5, 2, 3, 4, 5, 6};
  const double shuffled[] = {3, -0.5, 6, 1, 0, 4, 2, -2, 0.5, 5, 1.5};
  double fs[11], fu[11], ds[11], du[11];
  bool skip = false;
  dpchfd(4, x, f, d, 1, skip, 11, sorted, fs, ds, ierr);
  CHECK_EQ(ierr, 4);  // x(1) and x(n) themselves are not counted
  dpchfd(4, x, f, d, 1, skip, 11, shuffled, fu, du, ierr);
  CHECK_EQ(ierr, 4);
  for (int j = 0; j < 11; ++j)
    for (int k = 0; k < 11; ++k)
      if (shuffled[j] == sorted[k]) CHECK(fu[j] == fs[k] && du[j] == ds[k]);
  // Decreasing order.
  double rev[11], fr[11];
  for (int j = 0; j < 11; ++j) rev[j] = sorted[10 - j];
  dpchfe(4, x, f, d, 1, skip, 11, rev, fr, ierr);
  CHECK_EQ(ierr, 4);
  for (int j = 0; j < 11; ++j) CHECK(fr[j] == fs[10 - j]);
  // Breakpoint values are the data; an interior breakpoint takes the cubic
  // to its right.
  CHECK(fs[2] == 0 && fs[4] == 1 && fs[6] == 0 && fs[8] == 3);
  CHECK(ds[4] == d[1] && ds[6] == d[2]);
  // Extrapolation follows the end cubics: compare with the single-interval
  // evaluator on the first and last intervals.
  double g[2];
  int next[2];
  const double left[] = {-2, -0.5};
  dchfdv(x[0], x[1], f[0], f[1], d[0], d[1], 2, left, g, fu, next, ierr);
  CHECK(g[0] == fs[0] && g[1] == fs[1] && next[0] == 2 && next[1] == 0);
  const double right[] = {5, 6};
  dchfev(x[2], x[3], f[2], f[3], d[2], d[3], 2, right, g, next, ierr);
  CHECK(g[0] == fs[9] && g[1] == fs[10] && next[0] == 0 && next[1] == 2);
  // The trusting evaluator gives the same.
  double fv[11], dv[11];
  dpchev(4, x, f, d, 11, sorted, fv, dv, ierr);
  for (int j = 0; j < 11; ++j) CHECK(fv[j] == fs[j] && dv[j] == ds[j]);
}

TEST(dpchfe_unsorted_points_give_the_sorted_values) {
  const double x[] = {0, 1, 2, 4}, f[] = {0, 1, 0, 3};
  double d[4];
  int ierr = 0;
  dpchim(4, x, f, d, 1, ierr);
  const double sorted[] = {-2, -0.5, 0, 0.5, 1, 1.5, 2, 3, 4, 5, 6};
  const double shuffled[] = {1.5, 6, -0.5, 2, 0, 4, 5, 1, -2, 3, 0.5};
  double fs[11], fu[11];
  bool skip = false;
  dpchfe(4, x, f, d, 1, skip, 11, sorted, fs, ierr);
  CHECK_EQ(ierr, 4);  // -2, -0.5, 5, 6; the end breakpoints are not counted
  skip = false;
  dpchfe(4, x, f, d, 1, skip, 11, shuffled, fu, ierr);
  CHECK_EQ(ierr, 4);
  for (int j = 0; j < 11; ++j)
    for (int k = 0; k < 11; ++k)
      if (shuffled[j] == sorted[k]) CHECK(fu[j] == fs[k]);
  // Only points outside the data: all extrapolated, all counted.
  const double outside[] = {7, -1, 5, -3};
  double fo[4];
  dpchfe(4, x, f, d, 1, skip, 4, outside, fo, ierr);
  CHECK_EQ(ierr, 4);
}

TEST(single_cubic_kernels) {
  // f = t^3 on [1, 2] given by its end values and slopes, also reversed.
  const double xe[] = {0, 1.5, 2.5};
  double fe[3], de[3];
  int next[2], ierr = -1;
  for (bool reversed : {false, true}) {
    if (!reversed)
      dchfdv(1, 2, 1, 8, 3, 12, 3, xe, fe, de, next, ierr);
    else
      dchfdv(2, 1, 8, 1, 12, 3, 3, xe, fe, de, next, ierr);
    CHECK_EQ(ierr, 0);
    for (int j = 0; j < 3; ++j) {
      CHECK_NEAR(fe[j], xe[j] * xe[j] * xe[j], 1e-13);
      CHECK_NEAR(de[j], 3 * xe[j] * xe[j], 1e-13);
    }
    CHECK(next[0] == 1 && next[1] == 1);
  }
  QuietErrors quiet;
  dchfdv(1, 1, 1, 8, 3, 12, 3, xe, fe, de, next, ierr);
  CHECK_EQ(ierr, -2);
  dchfev(1, 2, 1, 8, 3, 12, 0, xe, fe, next, ierr);
  CHECK_EQ(ierr, -1);
}

TEST(evaluation_argument_errors) {
  QuietErrors quiet;
  const double x[] = {0, 1, 3, 2}, f[] = {0, 1, 2, 3}, d[] = {1, 1, 1, 1};
  const double xe[] = {0.5};
  double fe[1] = {42}, de[1] = {42};
  int ierr = 0;
  struct {
    int n, incfd;
    bool skip;
    int ne, ierr;
    bool skip_after;
  } cases[] = {{1, 1, false, 1, -1, false}, {4, 0, false, 1, -2, false}, {4, 1, false, 1, -3, false},
               {2, 1, false, 0, -4, true},  {3, 1, true, 0, -4, true},
               // Counts are checked even when the data are trusted.
               {1, 1, true, 1, -1, true},   {3, -2, true, 1, -2, true}};
  for (auto& c : cases) {
    bool skip = c.skip;
    dpchfe(c.n, x, f, d, c.incfd, skip, c.ne, xe, fe, ierr);
    CHECK_EQ(ierr, c.ierr);
    CHECK_EQ(skip, c.skip_after);
    skip = c.skip;
    dpchfd(c.n, x, f, d, c.incfd, skip, c.ne, xe, fe, de, ierr);
    CHECK_EQ(ierr, c.ierr);
    CHECK(fe[0] == 42 && de[0] == 42);
  }
  dpchev(3, x, f, d, 0, xe, fe, de, ierr);
  CHECK_EQ(ierr, -4);
}

// ------------------------------------------------------------- integration

TEST(integration_limits_and_signs) {
  // f = x^2 on (-1, 0, 1, 2) with exact slopes: the Hermite function is x^2
  // everywhere, including the continued end cubics.
  const double x[] = {-1, 0, 1, 2}, f[] = {1, 0, 1, 4}, d[] = {-2, 0, 2, 4};
  auto exact = [](double a, double b) { return (b * b * b - a * a * a) / 3; };
  struct {
    double a, b;
    int ierr;
  } cases[] = {{-0.5, 1.5, 0}, {1.5, -0.5, 0}, {-3, 1, 1},  {0, 5, 2},   {-4, 6, 3},  {6, -4, 3},
               {0.2, 0.7, 0},  {-1, 2, 0},     {0, 1, 0},   {-0.9, -0.1, 0}, {1.2, 1.9, 0}, {-2, -1.5, 3}};
  for (auto& c : cases) {
    int ierr = -1;
    const double v = dpchqa(4, x, f, d, c.a, c.b, ierr);
    CHECK_NEAR(v, exact(c.a, c.b), 1e-13 * std::fmax(1, std::fabs(exact(c.a, c.b))));
    CHECK_EQ(ierr, c.ierr);
  }
  int ierr = -1;
  CHECK_EQ(dpchqa(4, x, f, d, 0.3, 0.3, ierr), 0.0);
  CHECK_EQ(ierr, 0);
  CHECK_EQ(dpchqa(4, x, f, d, 7, 7, ierr), 0.0);
  CHECK_EQ(ierr, 3);
  // Between breakpoints.
  bool skip = false;
  CHECK_NEAR(dpchid(4, x, f, d, 1, skip, 1, 4, ierr), 3, 1e-14);
  CHECK_NEAR(dpchid(4, x, f, d, 1, skip, 4, 2, ierr), -8.0 / 3, 1e-14);
  CHECK_EQ(dpchid(4, x, f, d, 1, skip, 3, 3, ierr), 0.0);
  CHECK_EQ(ierr, 0);
  CHECK_EQ(dchfie(1, 1, 5, 6, 7, 8, 0, 3), 0.0);
  CHECK_NEAR(dchfie(0, 1, 0, 1, 0, 2, 0, 2), 8.0 / 3, 1e-14);  // x^2 on [0, 2], continued
}

TEST(integration_argument_errors) {
  QuietErrors quiet;
  const double x[] = {0, 1, 2}, f[] = {0, 1, 0}, d[] = {1, 0, -1};
  bool skip = false;
  int ierr = 0;
  CHECK_EQ(dpchid(3, x, f, d, 1, skip, 0, 2, ierr), 0.0);
  CHECK_EQ(ierr, -4);
  CHECK(skip);
  CHECK_EQ(dpchid(3, x, f, d, 1, skip, 1, 4, ierr), 0.0);
  CHECK_EQ(ierr, -4);
  skip = false;
  CHECK_EQ(dpchia(1, x, f, d, 1, skip, 0, 1, ierr), 0.0);
  CHECK_EQ(ierr, -1);
  const double bad[] = {0, 2, 1};
  skip = false;
  CHECK_EQ(dpchia(3, bad, f, d, 1, skip, 0, 1, ierr), 0.0);
  CHECK_EQ(ierr, -3);
  CHECK(!skip);
  CHECK_EQ(dpchqa(3, x, f, d, 0, 1, ierr) != 0.0, true);
  CHECK_EQ(dpchqa(0, x, f, d, 0, 1, ierr), 0.0);  // counts checked even here
  CHECK_EQ(ierr, -1);
}

// -------------------------------------------------- setup with end conditions

TEST(dpchic_without_conditions_equals_dpchim) {
  const double x[] = {-2, -1, 0.5, 1, 2.5, 3, 4};
  const double f[] = {1, 3, 2, 2, 5, 9, 4};
  double d1[7], d2[7], wk[12];
  int ierr = 0;
  dpchim(7, x, f, d1, 1, ierr);
  const int ic[] = {0, 0};
  const double vc[] = {0, 0};
  dpchic(ic, vc, 0.0, 7, x, f, d2, 1, wk, 12, ierr);
  CHECK_EQ(ierr, 0);
  for (int i = 0; i < 7; ++i) CHECK_EQ(d1[i], d2[i]);
}

TEST(dpchic_small_sizes_fall_back) {
  const double x[] = {0, 1, 3, 4}, f[] = {0, 2, 3, 7};
  double wk[6];
  int ierr = -1;
  // n = 2: the secant at both ends, whatever switch and codes 3..5.
  for (int mag : {0, 3, 4, 5}) {
    const int ic[] = {mag, -mag};
    const double vc[] = {0, 0};
    double d[2];
    dpchic(ic, vc, 1.0, 2, x, f, d, 1, wk, 2, ierr);
    CHECK_EQ(ierr, 0);
    CHECK(d[0] == 2 && d[1] == 2);
  }
  // n = 4: magnitude 5 falls back to the default, magnitude 4 is applied.
  double dflt[4], d5[4], d4[4];
  const double vc[] = {0, 0};
  const int ic0[] = {0, 0}, ic5[] = {5, 5}, ic4[] = {4, 4};
  dpchic(ic0, vc, 0.0, 4, x, f, dflt, 1, wk, 6, ierr);
  dpchic(ic5, vc, 0.0, 4, x, f, d5, 1, wk, 6, ierr);
  for (int i = 0; i < 4; ++i) CHECK_EQ(d5[i], dflt[i]);
  dpchic(ic4, vc, 0.0, 4, x, f, d4, 1, wk, 6, ierr);
  // The cubic through the 4 points, p = (x^3 - 3x^2 + 8x) / 3 wait-free check:
  // its slope at x = 0 and x = 4 from the divided differences.
  const double s1 = 2, s2 = 0.5, s3 = 4;                       // secants
  const double dd2a = (s2 - s1) / 3, dd2b = (s3 - s2) / 3;     // second differences
  const double dd3 = (dd2b - dd2a) / 4;                        // third difference
  // p(x) = 2x + dd2a x (x - 1) + dd3 x (x - 1)(x - 3)
  CHECK_NEAR(d4[0], 2 - dd2a + 3 * dd3, 1e-14);
  // p'(4) = 2 + dd2a (2*4 - 1) + dd3 (3*16 - 8*4 + 3)
  CHECK_NEAR(d4[3], 2 + dd2a * 7 + dd3 * 19, 1e-14);
  CHECK(d4[1] == dflt[1] && d4[2] == dflt[2]);
}

TEST(dpchic_argument_errors_leave_d_untouched) {
  QuietErrors quiet;
  const double x[] = {0, 1, 2, 3}, f[] = {0, 1, 0, 1}, vc[] = {0, 0};
  double wk[6];
  struct {
    int ic0, ic1, nwk, ierr;
  } cases[] = {{6, 0, 6, -4}, {0, -6, 6, -5}, {6, -7, 6, -6}, {0, 0, 5, -7}};
  for (auto& c : cases) {
    const int ic[] = {c.ic0, c.ic1};
    double d[4] = {9, 9, 9, 9};
    int ierr = 0;
    dpchic(ic, vc, 0.0, 4, x, f, d, 1, wk, c.nwk, ierr);
    CHECK_EQ(ierr, c.ierr);
    CHECK(d[0] == 9 && d[1] == 9 && d[2] == 9 && d[3] == 9);
  }
}

TEST(dpchic_monotonicity_adjustment_of_end_slopes) {
  const double x[] = {0, 1, 2}, f[] = {0, 1, 3};
  double d[3], wk[4];
  int ierr = -1;
  const double vc[] = {-0.5, 10.0};
  const int adjust[] = {-1, -1};
  dpchic(adjust, vc, 0.0, 3, x, f, d, 1, wk, 4, ierr);
  CHECK_EQ(ierr, 3);            // both ends adjusted
  CHECK_EQ(d[0], 0.0);          // opposite sign to slope(1)
  CHECK_EQ(d[2], 6.0);          // limited to 3 slope(n-1)
  const int keep[] = {1, 0};
  dpchic(keep, vc, 0.0, 3, x, f, d, 1, wk, 4, ierr);
  CHECK_EQ(ierr, 0);
  CHECK_EQ(d[0], -0.5);
  // A zero end slope forces a zero derivative.
  const double fz[] = {1, 1, 3};
  const double vz[] = {0.25, 0};
  const int icz[] = {-1, 0};
  dpchic(icz, vz, 0.0, 3, x, fz, d, 1, wk, 4, ierr);
  CHECK(ierr == 1 && d[0] == 0.0);
}

TEST(dpchic_given_start_slope_against_the_data) {
  // slope(1) = 1 > 0; the given start slope -0.5 has the opposite sign.
  const double x[] = {0, 1, 2, 3}, f[] = {0, 1, 3, 4}, vc[] = {-0.5, 0};
  double dflt[4], d[4], wk[6];
  int ierr = -1;
  const int none[] = {0, 0};
  dpchic(none, vc, 0.0, 4, x, f, dflt, 1, wk, 6, ierr);
  CHECK_EQ(ierr, 0);
  const int adjust[] = {-1, 0};
  dpchic(adjust, vc, 0.0, 4, x, f, d, 1, wk, 6, ierr);
  CHECK_EQ(ierr, 1);
  CHECK_EQ(d[0], 0.0);
  for (int i = 1; i < 4; ++i) CHECK_EQ(d[i], dflt[i]);
  const int keep[] = {1, 0};
  dpchic(keep, vc, 0.0, 4, x, f, d, 1, wk, 6, ierr);
  CHECK_EQ(ierr, 0);
  CHECK_EQ(d[0], -0.5);
  for (int i = 1; i < 4; ++i) CHECK_EQ(d[i], dflt[i]);
}

TEST(switch_points_adjust_only_near_the_extremum) {
  // exp(-x^2) samples with an extremum between x(5) and x(6).
  const double x[] = {-2.2, -1.2, -1, -0.5, -0.01, 0.5, 1, 2, 2.2};
  double f[9];
  for (int i = 0; i < 9; ++i) f[i] = std::exp(-x[i] * x[i]);
  double d0[9], d1[9], d2[9], wk[16];
  const int ic[] = {0, 0};
  const double vc[] = {0, 0};
  int ierr = -1;
  dpchic(ic, vc, 0.0, 9, x, f, d0, 1, wk, 16, ierr);
  dpchic(ic, vc, -1.0, 9, x, f, d1, 1, wk, 16, ierr);
  CHECK_EQ(ierr, 0);
  for (int i = 0; i < 9; ++i)
    if (i != 4 && i != 5) CHECK_EQ(d0[i], d1[i]);
  CHECK_EQ(d0[4], 0.0);
  CHECK_NEAR(d1[4], 1.76950158e-02, 1e-9);
  CHECK_NEAR(d1[5], -5.69579814e-01, 1e-9);
  // A positive switch limits the excursion: the maximum of the cubic on
  // interval 5 stays within switch times the local data range above f(5).
  dpchic(ic, vc, 1.0, 9, x, f, d2, 1, wk, 16, ierr);
  CHECK_EQ(ierr, 0);
  double fmax = -1;
  for (int j = 0; j <= 100; ++j) {
    const double xe = x[4] + (x[5] - x[4]) * j / 100.0;
    double fe = 0;
    int next[2];
    dchfev(x[4], x[5], f[4], f[5], d2[4], d2[5], 1, &xe, &fe, next, ierr);
    fmax = std::fmax(fmax, fe);
  }
  CHECK(fmax >= f[4]);
  CHECK(fmax - f[4] <= 1.0 * 0.51 * std::fabs((f[5] - f[4]) / 0.51) + 1e-12);
}

TEST(excursion_limit) {
  QuietErrors quiet;
  int ierr = 0;
  double d1 = 0, d2 = 0;
  dpchsw(1.0, 1, d1, d2, 1.0, 0.5, ierr);
  CHECK_EQ(ierr, -1);  // both zero
  d1 = 1, d2 = 2;
  dpchsw(1.0, 1, d1, d2, 1.0, 0.5, ierr);
  CHECK_EQ(ierr, -1);  // same sign
  // d1 = 0, slope large relative to d2: no extremum inside, unchanged.
  d1 = 0, d2 = 1;
  dpchsw(1e-9, 1, d1, d2, 1.0, 0.5, ierr);
  CHECK(ierr == 0 && d2 == 1);
  // With equal end values (slope 0) the extremum's height scales with the
  // derivatives, so the limited cubic reaches exactly dfmax beyond the data.
  struct {
    double d1, d2;
    int iextrm;
  } cases[] = {{4, -1, 1}, {4, -1, 2}, {2, 0, 1}, {0, -3, 2}, {-1, 5, 1}};
  for (auto& c : cases) {
    d1 = c.d1, d2 = c.d2;
    const double h = 2, dfmax = 0.1;
    dpchsw(dfmax, c.iextrm, d1, d2, h, 0.0, ierr);
    CHECK_EQ(ierr, 0);
    if (c.d1 != 0) CHECK_NEAR(d2 / d1, c.d2 / c.d1, 1e-15);  // the ratio is kept
    double top = 0;
    for (int j = 0; j <= 4000; ++j) {
      const double t = j / 4000.0;  // Hermite cubic with f = 0 at both ends
      top = std::fmax(top, std::fabs(h * (d1 * (t * t * t - 2 * t * t + t) + d2 * (t * t * t - t * t))));
    }
    CHECK_NEAR(top, dfmax, 1e-7);
  }
  // An excursion already within the limit is left alone.
  d1 = 4, d2 = -1;
  dpchsw(100.0, 1, d1, d2, 1.0, 0.25, ierr);
  CHECK(ierr == 0 && d1 == 4 && d2 == -1);
}

// -------------------------------------------------------------- monotonicity

TEST(cubic_monotonicity_status) {
  CHECK_EQ(dchfcm(3, 3, 1), 3);
  CHECK_EQ(dchfcm(-6, -6, -2), -3);
  CHECK_EQ(dchfcm(0, 0, 0), 0);
  CHECK_EQ(dchfcm(0, 1e-300, 0), 2);
  CHECK_EQ(dchfcm(1, 2, 1), 1);
  CHECK_EQ(dchfcm(-1, 2, 1), 2);
  CHECK_EQ(dchfcm(5, 5, 1), 2);
  CHECK_EQ(dchfcm(2, 3.5, 1), 1);      // inside the ellipse of monotone cubics
  CHECK_EQ(dchfcm(0.5, 3.9, 1), 2);    // just outside it
  CHECK_EQ(dchfcm(0, 3.5, 1), 2);
  CHECK_EQ(chfcm(3.f, 3.f, -1.f), 2);
  CHECK_EQ(chfcm(-3.f, -3.f, -1.f), -3);
}

TEST(whole_function_monotonicity) {
  const double x[] = {0, 1, 2};
  struct {
    double f[3], d[3];
    int ismon[3];
  } cases[] = {
      {{0, 2, 3}, {1, 3, 3}, {1, 3, 3}},
      {{0, 1, 0}, {1, 0, -1}, {1, -1, 2}},
      {{1, 1, 0}, {0, 0, -1}, {0, -1, -1}},
      {{0, 1, 2}, {-1, 1, 1}, {2, 1, 2}},
      {{0, 1, 2}, {1, 1, -1}, {1, 2, 2}},
  };
  for (auto& c : cases) {
    int ismon[3] = {99, 99, 99}, ierr = -1;
    bool skip = false;
    dpchcm(3, x, c.f, c.d, 1, skip, ismon, ierr);
    CHECK(skip && ierr == 0);
    for (int i = 0; i < 3; ++i) CHECK_EQ(ismon[i], c.ismon[i]);
  }
  QuietErrors quiet;
  int ismon[2], ierr = 0;
  bool skip = true;
  dpchcm(1, x, x, x, 1, skip, ismon, ierr);  // counts checked even when trusted
  CHECK_EQ(ierr, -1);
  const double bad[] = {0, 0, 1};
  skip = false;
  dpchcm(3, bad, x, x, 1, skip, ismon, ierr);
  CHECK(ierr == -3 && !skip);
}

// ------------------------------------------------------------ B-spline form

TEST(knot_sequences) {
  const double x[] = {1, 2, 4};
  struct {
    int knotyp;
    double t[10];
  } cases[] = {{0, {1, 1, 1, 1, 2, 2, 4, 4, 4, 4}},
               {1, {0, 0, 1, 1, 2, 2, 4, 4, 6, 6}},
               {2, {-1, -1, 1, 1, 2, 2, 4, 4, 5, 5}},
               {7, {1, 1, 1, 1, 2, 2, 4, 4, 4, 4}}};
  for (auto& c : cases) {
    double t[10];
    dpchkt(3, x, c.knotyp, t);
    for (int i = 0; i < 10; ++i) CHECK_EQ(t[i], c.t[i]);
  }
  // A single point has no end intervals: quadruple knots at it.
  double t1[6];
  dpchkt(1, x, 1, t1);
  for (double v : t1) CHECK_EQ(v, 1.0);
}

TEST(b_spline_errors_and_limits) {
  QuietErrors quiet;
  // Hermite data of f = x^2 on (0, 1, 2).
  const double x[] = {0, 1, 2}, f[] = {0, 1, 4}, d[] = {0, 2, 4};
  double t[10], bcoef[6], work[12];
  int nknots = 0, ndim = 0, kord = 0, ierr = -1;
  dpchbs(3, x, f, d, 1, 0, nknots, t, bcoef, ndim, kord, ierr);
  CHECK(ierr == 0 && nknots == 10 && ndim == 6 && kord == 4);
  int inbv = 1;
  // At t(n+1) = x(n) the left limit of the last nonempty interval.
  CHECK_NEAR(dbvalu(t, bcoef, 6, 4, 0, 2.0, inbv, work), 4.0, 1e-14);
  CHECK_NEAR(dbvalu(t, bcoef, 6, 4, 1, 2.0, inbv, work), 4.0, 1e-14);
  CHECK_NEAR(dbvalu(t, bcoef, 6, 4, 2, 0.5, inbv, work), 2.0, 1e-13);
  CHECK_NEAR(dbvalu(t, bcoef, 6, 4, 3, 0.5, inbv, work), 0.0, 1e-12);
  CHECK_EQ(dbvalu(t, bcoef, 6, 4, 0, 2.5, inbv, work), 0.0);   // beyond t(n+1)
  CHECK_EQ(dbvalu(t, bcoef, 6, 4, 0, -0.5, inbv, work), 0.0);  // before t(k)
  CHECK_EQ(dbvalu(t, bcoef, 6, 4, 4, 0.5, inbv, work), 0.0);
  CHECK_EQ(dbvalu(t, bcoef, 6, 0, 0, 0.5, inbv, work), 0.0);
  CHECK_EQ(dbvalu(t, bcoef, 3, 4, 0, 0.5, inbv, work), 0.0);
  CHECK_EQ(dbvalu(t, bcoef, 6, 4, 0, NAN, inbv, work), 0.0);  // no interval for NaN
  CHECK_EQ(j4save(1, 0, false), 2);                           // every report has number 2
  // All knots equal to x: no left limit at t(k).
  const double tz[] = {1, 1, 1, 1, 1, 1, 1, 1};
  const double az[] = {1, 2, 3, 4};
  CHECK_EQ(dbvalu(tz, az, 4, 4, 0, 1.0, inbv, work), 0.0);
  // Knot type -1 with a wrong knot count.
  nknots = 9;
  dpchbs(3, x, f, d, 1, -1, nknots, t, bcoef, ndim, kord, ierr);
  CHECK_EQ(ierr, -2);
  nknots = 10;
  dpchbs(3, x, f, d, 0, -1, nknots, t, bcoef, ndim, kord, ierr);
  CHECK_EQ(ierr, -4);
  dpchbs(0, x, f, d, 1, 0, nknots, t, bcoef, ndim, kord, ierr);
  CHECK_EQ(ierr, -3);
}

TEST(interval_search_from_any_hint) {
  const double xt[] = {0, 1, 1, 2, 3, 5, 8, 13};
  struct {
    double x;
    int ileft, mflag;
  } cases[] = {{-1, 1, -1}, {0, 1, 0}, {0.5, 1, 0}, {1, 3, 0}, {2.5, 4, 0}, {7.9, 6, 0}, {13, 8, 1}, {20, 8, 1}};
  for (int hint : {-3, 0, 1, 4, 7, 8, 50}) {
    for (auto& c : cases) {
      int ilo = hint, ileft = 0, mflag = 9;
      dintrv(xt, 8, c.x, ilo, ileft, mflag);
      CHECK_EQ(ileft, c.ileft);
      CHECK_EQ(mflag, c.mflag);
    }
  }
}

int main() { return check::run_all(); }

// With the order check skipped, data that is not increasing is trusted but
// never leads the integral outside the breakpoints.  x = (5, 1, 3) with the
// limits 0.5 and 2 once sent the single-interval branch to the interval
// (0, 1); the element just before x holds NaN, so such a read shows.
TEST(integral_of_untested_data_stays_inside_the_breakpoints) {
  QuietErrors quiet;
  const double buf[] = {std::nan(""), 5, 1, 3};
  const double fbuf[] = {std::nan(""), 1, 2, 3}, dbuf[] = {std::nan(""), 0, 0, 0};
  const double *x = buf + 1, *f = fbuf + 1, *d = dbuf + 1;
  bool skip = true;
  int ierr = 0;
  const double v = dpchia(3, x, f, d, 1, skip, 0.5, 2.0, ierr);
  CHECK(std::isfinite(v));
  CHECK(std::isfinite(dpchqa(3, x, f, d, 0.5, 2.0, ierr)));
  // NaN abscissae: never strictly increasing.
  const double xn[] = {0, std::nan("")}, fn[] = {0, 1}, dn[] = {1, 1};
  skip = false;
  dpchia(2, xn, fn, dn, 1, skip, -1, -2, ierr);
  CHECK_EQ(ierr, -3);
  double dd[2];
  dpchim(2, xn, fn, dd, 1, ierr);
  CHECK_EQ(ierr, -3);
}
