// The box-beam equation solver TVERT and the strided product QVSKPX.
#include <cmath>
#include <vector>

#include "boxbeam/boxutils.hpp"
#include "check.hpp"
#include "test_boxutils.inc"

using taviro::boxutils::QVSKPX;
using taviro::boxutils::TVERT;

namespace {

constexpr double kNaN = NAN;

// Solves with a leading dimension larger than n + 1 (rows beyond stay
// untouched) and returns ifail.
int solve(int n, const std::vector<double>& a_cm, const std::vector<double>& b, std::vector<double>& x,
          std::vector<int>& ip, int extra_rows = 2) {
  const int kl = n + 1 + extra_rows;
  std::vector<double> a(static_cast<std::size_t>(kl) * n, -777.0);
  for (int s = 0; s < n; ++s)
    for (int r = 0; r <= n; ++r) a[s * kl + r] = a_cm[s * (n + 1) + r];
  ip.assign(n + 1, 0);
  const std::vector<double> b0 = b;
  int ifail = -1;
  TVERT(a.data(), n, kl, 1e-30, b.data(), ip.data(), x.data(), ifail);
  for (int s = 0; s < n; ++s)
    for (int r = n + 1; r < kl; ++r) CHECK_EQ(a[s * kl + r], -777.0);
  CHECK(b == b0);  // the right-hand side is left unchanged
  return ifail;
}

}  // namespace

TEST(random_consistent_systems_match_lstsq) {
  for (const auto& sys : k_systems) {
    const int n = sys.n;
    std::vector<double> a(sys.a, sys.a + (n + 1) * n), b(sys.b, sys.b + n + 1), x(n, kNaN);
    std::vector<int> ip;
    CHECK_EQ(solve(n, a, b, x, ip), 0);
    double scale = 0.0;
    for (int i = 0; i < n; ++i) scale = std::fmax(scale, std::fabs(sys.x[i]));
    for (int i = 0; i < n; ++i) CHECK_NEAR(x[i], sys.x[i], 1e-11 * scale);
    // ip is a permutation of 1..n + 1.
    std::vector<int> seen(n + 2, 0);
    for (int r : ip) {
      CHECK(r >= 1 && r <= n + 1);
      if (r >= 1 && r <= n + 1) ++seen[r];
    }
    for (int r = 1; r <= n + 1; ++r) CHECK_EQ(seen[r], 1);
  }
}

TEST(single_unknown_takes_the_larger_row_and_row_one_on_a_tie) {
  struct Case { double a1, a2, b1, b2, x; int ip1; };
  const Case cases[] = {
      {2.0, 4.0, 10.0, 8.0, 2.0, 2},   // |a2| larger: x = b2 / a2
      {-5.0, 4.0, 10.0, 8.0, -2.0, 1},  // |a1| larger
      {3.0, -3.0, 6.0, 9.0, 2.0, 1},    // tie: row 1
  };
  for (const auto& c : cases) {
    std::vector<double> x(1, kNaN);
    std::vector<int> ip;
    CHECK_EQ(solve(1, {c.a1, c.a2}, {c.b1, c.b2}, x, ip), 0);
    CHECK_EQ(x[0], c.x);
    CHECK_EQ(ip[0], c.ip1);
  }
}

TEST(proportional_last_rows_leave_the_last_unknown_free_at_one) {
  // x1 + x2 = 3 and two copies of 0 x1 + 0 x2 = 0 after elimination:
  // rows 2 and 3 are multiples of row 1.
  std::vector<double> a = {1.0, 2.0, -1.0,   // column 1
                           1.0, 2.0, -1.0};  // column 2
  std::vector<double> b = {3.0, 6.0, -3.0}, x(2, kNaN);
  std::vector<int> ip;
  CHECK_EQ(solve(2, a, b, x, ip), 0);
  CHECK_EQ(x[1], 1.0);
  CHECK_NEAR(x[0], 2.0, 1e-15);
}

TEST(zero_column_stops_at_its_step_without_writing_x) {
  // Column 2 of 4 unknowns is zero: the pivot of step 2 vanishes.
  const int n = 4;
  std::vector<double> a(static_cast<std::size_t>(n + 1) * n);
  for (int s = 0; s < n; ++s)
    for (int r = 0; r <= n; ++r) a[s * (n + 1) + r] = s == 1 ? 0.0 : 1.0 + r * (s + 1) + (r == s ? 5.0 : 0.0);
  std::vector<double> b(n + 1, 1.0), x(n, kNaN);
  std::vector<int> ip;
  CHECK_EQ(solve(n, a, b, x, ip), 2);
  for (double v : x) CHECK(std::isnan(v));
}

TEST(contradictory_last_step_reports_the_row_taken) {
  // x1 = 1 from row 1; the two rows left read 0 x2 = b with b != 0.
  struct Case { double b2, b3; int ifail; };
  const Case cases[] = {{1.0, 0.0, 2}, {0.0, 1.0, 2}};  // |a| tie (both 0): row at position n is taken
  for (const auto& c : cases) {
    std::vector<double> a = {1.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    std::vector<double> b = {1.0, c.b2, c.b3}, x(2, kNaN);
    std::vector<int> ip;
    const int ifail = solve(2, a, b, x, ip);
    // Position n holds the row with b2 (first of the remaining rows).
    CHECK_EQ(ifail, c.b2 != 0.0 ? 2 : 0);
    if (ifail == 0) CHECK_EQ(x[1], 1.0);
    else for (double v : x) CHECK(std::isnan(v));
  }
  // The larger last pivot sits in the row left over: position n + 1.
  std::vector<double> a = {1.0, 0.0, 0.0,  0.0, 1e-40, 2e-40};
  std::vector<double> b = {1.0, 0.0, 5.0}, x(2, kNaN);
  std::vector<int> ip;
  CHECK_EQ(solve(2, a, b, x, ip), 3);
}

TEST(degenerate_calls_are_refused_without_touching_memory) {
  int ifail = -1;
  double b1 = 0.0;
  TVERT(nullptr, 0, 1, 1e-30, &b1, nullptr, nullptr, ifail);
  CHECK_EQ(ifail, 0);  // no unknowns, 0 = 0
  b1 = 1.0;
  TVERT(nullptr, 0, 1, 1e-30, &b1, nullptr, nullptr, ifail);
  CHECK_EQ(ifail, 1);  // no unknowns, 0 = 1
  TVERT(nullptr, -3, 1, 1e-30, nullptr, nullptr, nullptr, ifail);
  CHECK_EQ(ifail, 1);
  TVERT(nullptr, 4, 4, 1e-30, nullptr, nullptr, nullptr, ifail);  // kl < n + 1
  CHECK_EQ(ifail, 1);
}

TEST(strided_product) {
  const double a[] = {1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
  const double b[] = {10.0, 20.0, 30.0};
  CHECK_EQ(QVSKPX(a, b, 0, 1, 1), 0.0);
  CHECK_EQ(QVSKPX(a, b, -2, 1, 1), 0.0);
  CHECK_EQ(QVSKPX(a, b, 3, 2, 1), 1.0 * 10 + 3.0 * 20 + 5.0 * 30);  // a row of a 2 x 3 matrix
  CHECK_EQ(QVSKPX(a, b, 2, 3, 2), 1.0 * 10 + 4.0 * 30);
}

int main() { return check::run_all(); }
