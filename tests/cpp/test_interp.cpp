// Interpolation kernels: brackets, nearest neighbours, linear and Lagrange
// interpolation, quadrature abscissae, parameterisations, linear expansion,
// the time stamp and the fatal exits.
#include <cmath>
#include <ctime>
#include <vector>

#include "check.hpp"
#include "interp/interp.hpp"
#include "test_pchip_subprocess.hpp"

using namespace taviro::interp;

TEST(ascends_strictly) {
  const double up[] = {0, 1, 3}, flat[] = {0, 1, 1}, nan_in[] = {0, NAN, 1};
  CHECK(r8vec_ascends_strictly(3, up));
  CHECK(!r8vec_ascends_strictly(3, flat));
  // A list of length 1, or of length 0 with a null pointer, has no pair to compare and counts as
  // ascending.
  CHECK(r8vec_ascends_strictly(3, nan_in));  // a NaN comparison does not fail
  CHECK(r8vec_ascends_strictly(1, flat));
  CHECK(r8vec_ascends_strictly(0, nullptr));
}

TEST(bracket_picks_first_interval_below_and_last_above) {
  const double x[] = {0, 1, 2, 3, 4};
  struct {
    double v;
    int l, r;
  } cases[] = {{-5, 1, 2}, {0.5, 1, 2}, {1.0, 2, 3}, {2.5, 3, 4}, {3.0, 4, 5}, {3.5, 4, 5}, {9, 4, 5}};
  for (auto& c : cases) {
    int l = 0, r = 0;
    r8vec_bracket(5, x, c.v, l, r);
    CHECK_EQ(l, c.l);
    CHECK_EQ(r, c.r);
  }
  const double two[] = {3, 7};
  // With two points, every value gives the only interval, 1 and 2.
  for (double v : {-1.0, 3.0, 5.0, 7.0, 100.0}) {
    int l = 0, r = 0;
    r8vec_bracket(2, two, v, l, r);
    CHECK(l == 1 && r == 2);
  }
}

TEST(sorted_nearest_ties_go_to_larger_value) {
  const double up[] = {1, 2, 3, 4};
  const double down[] = {5, 4, 3, 2, 1};
  struct {
    const double* a;
    int n;
    double v;
    int k;
  } cases[] = {{up, 4, 2.5, 3}, {up, 4, 0, 1},     {up, 4, 9, 4},     {up, 4, 3, 3},   {up, 4, 1.4, 1},
               {down, 5, 3.2, 3}, {down, 5, 3.5, 2}, {down, 5, 0, 5}, {down, 5, 7, 1}, {down, 5, 1.5, 4}};
  for (auto& c : cases) CHECK_EQ(r8vec_sorted_nearest(c.n, c.a, c.v), c.k);
  CHECK_EQ(r8vec_sorted_nearest(0, up, 1.0), -1);
  CHECK_EQ(r8vec_sorted_nearest(1, up, 100.0), 1);
}

TEST(linear_interpolation_extrapolates_end_intervals) {
  const double t[] = {0, 1, 3}, p[] = {0, 10, 30};
  const double ti[] = {-1, 0.5, 1, 4};
  double pi[4];
  // The end intervals are extended: slope 10 gives -10 at t = -1 and 40 at t = 4.
  interp_linear(1, 3, t, p, 4, ti, pi);
  const double want[] = {-10, 5, 10, 40};
  for (int i = 0; i < 4; ++i) CHECK_NEAR(pi[i], want[i], 1e-14);
}

TEST(linear_interpolation_of_a_curve_in_two_dimensions) {
  // p(t) = (2t + 1, -t) on uneven data: linear data are reproduced exactly.
  const double t[] = {0, 0.5, 2, 2.25};
  double p[8];
  for (int j = 0; j < 4; ++j) {
    // p holds the m values of each point next to each other, point j at p[2j] and p[2j + 1].
    p[2 * j] = 2 * t[j] + 1;
    p[2 * j + 1] = -t[j];
  }
  const double ti[] = {-1, 0.1, 1.3, 2.25, 5};
  double pi[10];
  interp_linear(2, 4, t, p, 5, ti, pi);
  for (int j = 0; j < 5; ++j) {
    CHECK_NEAR(pi[2 * j], 2 * ti[j] + 1, 1e-14);
    CHECK_NEAR(pi[2 * j + 1], -ti[j], 1e-14);
  }
}

TEST(linear_interpolation_with_one_or_no_point) {
  const double t[] = {2}, p[] = {7};
  const double ti[] = {-1, 5};
  double pi[2] = {0, 0};
  // A single point is returned as a constant for every ti. With no points every result is NaN.
  interp_linear(1, 1, t, p, 2, ti, pi);
  CHECK(pi[0] == 7 && pi[1] == 7);
  interp_linear(1, 0, t, p, 2, ti, pi);
  CHECK(std::isnan(pi[0]) && std::isnan(pi[1]));
}

TEST(nearest_interpolation) {
  const double t[] = {0, 1, 2, 3}, p[] = {10, 11, 12, 13, 20, 21, 22, 23};  // m = 2
  const double ti[] = {-4, 0.49, 1.5, 2.6, 30};
  double pi[10];
  interp_nearest(2, 4, t, p, 5, ti, pi);
  // The expected 1-based point for each ti. 1.5 lies halfway between t = 1 and t = 2 and takes the
  // later one, index 3.
  const int k[] = {1, 1, 3, 4, 4};
  for (int j = 0; j < 5; ++j) {
    CHECK_EQ(pi[2 * j], p[2 * (k[j] - 1)]);
    CHECK_EQ(pi[2 * j + 1], p[2 * (k[j] - 1) + 1]);
  }
  double none[1] = {0};
  interp_nearest(1, 0, t, p, 1, ti, none);
  CHECK(std::isnan(none[0]));
}

TEST(lagrange_basis_and_interpolation) {
  const double t[] = {-1, 0, 2};
  const double ti[] = {0.5, 3, -1};
  double l[9];
  // l holds three basis values per evaluation point, l[3j + i] for node i at ti[j]. ti[2] = -1 is
  // node t[0], so l[6..8] is 1, 0, 0.
  lagrange_value(3, t, 3, ti, l);
  // The basis is 1 at its own node, 0 at the others, and sums to 1.
  CHECK_NEAR(l[6 + 0], 1.0, 1e-15);
  CHECK_NEAR(l[6 + 1], 0.0, 1e-15);
  CHECK_NEAR(l[6 + 2], 0.0, 1e-15);
  for (int j = 0; j < 3; ++j) CHECK_NEAR(l[3 * j] + l[3 * j + 1] + l[3 * j + 2], 1.0, 1e-14);
  // l_1(t) = t (t - 2) / 3 at t = 0.5
  CHECK_NEAR(l[0], 0.5 * (0.5 - 2) / 3, 1e-15);
  // A quadratic is reproduced: p = t^2 - 3t + 1.
  double p[3];
  for (int j = 0; j < 3; ++j) p[j] = t[j] * t[j] - 3 * t[j] + 1;
  double pi[3];
  interp_lagrange(1, 3, t, p, 3, ti, pi);
  for (int j = 0; j < 3; ++j) CHECK_NEAR(pi[j], ti[j] * ti[j] - 3 * ti[j] + 1, 1e-13);
}

TEST(lagrange_with_equal_abscissae_divides_by_zero) {
  const double t[] = {1, 1}, ti[] = {0.5};
  double l[2];
  lagrange_value(2, t, 1, ti, l);
  // Two equal nodes give a zero denominator, so both basis values come out non-finite rather than
  // stopping the program.
  CHECK(!std::isfinite(l[0]) && !std::isfinite(l[1]));
}

TEST(abscissae) {
  double x[5];
  // With one point each rule returns the centre: 0 on [-1, 1], or the midpoint of [a, b] in the
  // _ab forms.
  cc_abscissas(3, x);
  CHECK_NEAR(x[0], -1, 1e-15);
  CHECK_NEAR(x[1], 0, 1e-15);
  CHECK_NEAR(x[2], 1, 1e-15);
  cc_abscissas(1, x);
  CHECK_EQ(x[0], 0.0);
  cc_abscissas_ab(2, 4, 3, x);
  CHECK_NEAR(x[0], 2, 1e-15);
  CHECK_NEAR(x[1], 3, 1e-15);
  CHECK_NEAR(x[2], 4, 1e-15);
  cc_abscissas_ab(2, 4, 1, x);
  CHECK_EQ(x[0], 3.0);

  f1_abscissas(2, x);  // cos(3 pi / 4), cos(pi / 4)
  CHECK_NEAR(x[0], -std::sqrt(0.5), 1e-15);
  CHECK_NEAR(x[1], std::sqrt(0.5), 1e-15);
  f1_abscissas(1, x);
  CHECK_EQ(x[0], 0.0);
  f1_abscissas_ab(0, 2, 2, x);
  CHECK_NEAR(x[0], 1 - std::sqrt(0.5), 1e-15);
  f1_abscissas_ab(0, 2, 1, x);
  CHECK_EQ(x[0], 1.0);

  // f2 with n points gives cos(k pi / (n + 1)) in ascending order: n 2 gives -0.5 and 0.5, and the
  // _ab form maps them onto [0, 1] as 0.25 and 0.75.
  f2_abscissas(2, x);
  CHECK(x[0] == -0.5 && x[1] == 0.5);
  f2_abscissas(3, x);  // cos(3 pi / 4), 0, cos(pi / 4)
  CHECK_NEAR(x[0], -std::sqrt(0.5), 1e-15);
  CHECK_NEAR(x[1], 0, 1e-15);
  f2_abscissas(1, x);
  CHECK_EQ(x[0], 0.0);
  f2_abscissas_ab(0, 1, 2, x);
  CHECK_NEAR(x[0], 0.25, 1e-15);
  CHECK_NEAR(x[1], 0.75, 1e-15);

  ncc_abscissas(5, x);
  for (int i = 0; i < 5; ++i) CHECK_NEAR(x[i], -1 + 0.5 * i, 1e-15);
  ncc_abscissas(1, x);
  CHECK_EQ(x[0], 0.0);
  ncc_abscissas_ab(1, 3, 3, x);
  CHECK(x[0] == 1 && x[1] == 2 && x[2] == 3);
  ncc_abscissas_ab(1, 3, 1, x);
  CHECK_EQ(x[0], 2.0);

  // The open Newton-Cotes points leave out the ends: n 3 on [-1, 1] gives -0.5, 0, 0.5, and on [0,
  // 4] gives 1, 2, 3 with spacing (b - a) / (n + 1).
  nco_abscissas(1, x);
  CHECK_EQ(x[0], 0.0);
  nco_abscissas(3, x);
  CHECK(x[0] == -0.5 && x[1] == 0 && x[2] == 0.5);
  nco_abscissas_ab(0, 4, 3, x);
  CHECK(x[0] == 1 && x[1] == 2 && x[2] == 3);
}

TEST(cosine_rules_ascend) {
  double x[7];
  for (auto rule : {cc_abscissas, f1_abscissas, f2_abscissas}) {
    rule(7, x);
    for (int i = 0; i < 6; ++i) CHECK(x[i] < x[i + 1]);
  }
}

TEST(parameterisations) {
  const double p[] = {0, 0, 3, 4, 3, 4, 3, 5};  // m = 2, four points
  double t[4];
  // Arc length adds the distances between points: 5 to (3, 4), 0 for the repeated point, then 1.
  parameterize_arc_length(2, 4, p, t);
  CHECK(t[0] == 0 && t[1] == 5 && t[2] == 5 && t[3] == 6);
  parameterize_index(2, 4, p, t);
  CHECK(t[0] == 0 && t[1] == 1 && t[2] == 2 && t[3] == 3);
}

TEST(expand_linear) {
  const double x[] = {0, 1};
  double xf[5];
  r8vec_expand_linear(2, x, 1, xf);
  CHECK(xf[0] == 0 && xf[1] == 0.5 && xf[2] == 1);
  // Besides the extra point between each pair, one point is added beyond each end at the fine
  // spacing: -0.5 and 1.5.
  r8vec_expand_linear2(2, x, 1, 1, 1, xf);
  const double want[] = {-0.5, 0, 0.5, 1, 1.5};
  for (int i = 0; i < 5; ++i) CHECK_NEAR(xf[i], want[i], 1e-15);

  const double y[] = {1, 4, 10};
  double yf[11];
  // The added points follow the fine spacing of the nearest interval: 1 at the left, 2 at the
  // right. That gives 2 + 3 + 2 * 2 + 2 = 11 values.
  r8vec_expand_linear2(3, y, 2, 2, 2, yf);  // spacing 3 at the left, 6 at the right
  const double wy[] = {-1, 0, 1, 2, 3, 4, 6, 8, 10, 12, 14};
  for (int i = 0; i < 11; ++i) CHECK_NEAR(yf[i], wy[i], 1e-14);

  // A single point has no spacing to continue.
  const double one[] = {5};
  double of[3];
  r8vec_expand_linear2(1, one, 1, 3, 1, of);
  CHECK(of[0] == 5 && of[1] == 5 && of[2] == 5);
}

TEST(mat_expand_linear2_is_bilinear) {
  // a(i, j) = 2 r + 3 s + r s on the unit square (bilinear), 3 x 2 samples.
  auto fn = [](double r, double s) { return 2 * r + 3 * s + r * s + 1; };
  double a[6];
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 3; ++i) a[i + 3 * j] = fn(i / 2.0, j / 1.0);
  // Along r the data are linear too, so the resampling is exact.
  double a2[20];
  // The 5 x 4 output spans the same square at r = i / 4 and s = j / 3.
  r8mat_expand_linear2(3, 2, a, 5, 4, a2);
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 5; ++i) CHECK_NEAR(a2[i + 5 * j], fn(i / 4.0, j / 3.0), 1e-14);
  // One output row samples the middle of the range.
  double mid[2];
  r8mat_expand_linear2(3, 2, a, 1, 2, mid);
  CHECK_NEAR(mid[0], fn(0.5, 0), 1e-14);
  CHECK_NEAR(mid[1], fn(0.5, 1), 1e-14);
  // A single input row is constant along the rows.
  const double row[] = {1, 3};
  double rr[6];
  // One input row of 1 and 3 becomes 2 x 3 column-major. Each column repeats its value down the
  // rows: 1, 2, 3 across the columns.
  r8mat_expand_linear2(1, 2, row, 2, 3, rr);
  const double want[] = {1, 1, 2, 2, 3, 3};
  for (int i = 0; i < 6; ++i) CHECK_NEAR(rr[i], want[i], 1e-15);
}

TEST(timestamp_format) {
  std::tm t{};
  // tm_mon counts from 0 and tm_year from 1900, so this is 5 March 2024. The second argument of
  // timestamp_line is milliseconds: 42 prints as .042.
  t.tm_mday = 5;
  t.tm_mon = 2;
  t.tm_year = 124;
  t.tm_hour = 14;
  t.tm_min = 7;
  t.tm_sec = 9;
  CHECK_TEXT(timestamp_line(t, 42), " 5 March 2024   2:07:09.042 PM");
  t.tm_hour = 12;
  t.tm_min = 0;
  t.tm_sec = 0;
  // 12:00:00 exactly prints Noon, and one second later prints PM. Hour 0 prints as 0 with AM.
  CHECK_TEXT(timestamp_line(t, 0), " 5 March 2024  12:00:00.000 Noon");
  t.tm_sec = 1;
  CHECK_TEXT(timestamp_line(t, 0), " 5 March 2024  12:00:01.000 PM");
  t.tm_hour = 0;
  t.tm_min = 30;
  t.tm_mday = 28;
  t.tm_mon = 11;
  CHECK_TEXT(timestamp_line(t, 999), "28 December 2024   0:30:01.999 AM");
  // The real clock can't be predicted, so only the length and the final newline of the captured
  // line are checked.
  const std::string line = child::capture_stdout([] { interp_timestamp(); });
  CHECK(line.size() > 25 && line.back() == '\n');
}

// ------------------------------------------------------------ fatal exits

CHILD(linear_not_increasing) {
  // The repeated abscissa 1 makes t not strictly increasing, which stops the program.
  const double t[] = {0, 1, 1}, p[] = {0, 1, 2}, ti[] = {0.5};
  double pi[1];
  interp_linear(1, 3, t, p, 1, ti, pi);
}
CHILD(cc_none) {
  double x[1];
  // n 0 is below the minimum of 1 point.
  cc_abscissas(0, x);
}
CHILD(nco_ab_none) {
  double x[1];
  nco_abscissas_ab(0, 1, -2, x);
}

TEST(linear_interpolation_stops_on_unordered_abscissae) {
  // Each CHILD case runs in a separate process, so its fatal stop ends that process only. The test
  // checks its output, STOP 1 on stderr and exit status 1.
  const auto r = child::run("linear_not_increasing");
  CHECK_TEXT(r.out, child::lines({" ", "INTERP_LINEAR - Fatal error!",
                                  "  Independent variable array T_DATA is not strictly increasing."}));
  CHECK_TEXT(r.err, "STOP 1\n");
  CHECK_EQ(r.status, 1);
}

TEST(abscissae_stop_without_points) {
  auto r = child::run("cc_none");
  CHECK_TEXT(r.out, child::lines({" ", "CC_ABSCISSA - Fatal error!", "  N < 1."}));
  CHECK_TEXT(r.err, "STOP 1\n");
  CHECK_EQ(r.status, 1);
  r = child::run("nco_ab_none");
  CHECK_TEXT(r.out, child::lines({" ", "NCO_ABSCISSAS_AB - Fatal error!", "  N < 1."}));
  CHECK_EQ(r.status, 1);
}

int main(int argc, char** argv) {
  // When started with a case name, dispatch runs that CHILD and returns its code, which is 0 or
  // more. Otherwise it returns a negative value and all tests run.
  if (int rc = child::dispatch(argc, argv); rc >= 0) return rc;
  return check::run_all();
}
