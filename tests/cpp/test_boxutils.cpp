// The box-beam equation solver TVERT and the strided product QVSKPX.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

#include "boxbeam/boxutils.hpp"
#include "check.hpp"
#include "test_boxutils.inc"

using taviro::boxutils::QVSKPX;
using taviro::boxutils::SparseRows;
using taviro::boxutils::TVERT;
using taviro::boxutils::TvertFactors;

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

// ---------------------------------------------------------------------------
// The elimination against a plain one, written as the method reads: rows
// stay in place and ip gives their order; every update of every row is
// carried out, zero products included.

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

int plain_tvert(std::vector<double>& a, int n, int kl, double eps, const std::vector<double>& b, std::vector<int>& ip,
                std::vector<double>& x) {
  auto A = [&](int r, int s) -> double& { return a[static_cast<std::size_t>((s - 1) * kl + r - 1)]; };
  ip.resize(n + 1);
  std::vector<double> d(b);
  for (int r = 1; r <= n + 1; ++r) ip[r - 1] = r;
  for (int i = 1; i <= n - 1; ++i) {
    int p = i;
    double big = std::fabs(A(ip[i - 1], i));
    for (int q = i + 1; q <= n + 1; ++q)
      if (std::fabs(A(ip[q - 1], i)) > big) {
        big = std::fabs(A(ip[q - 1], i));
        p = q;
      }
    std::swap(ip[i - 1], ip[p - 1]);
    const double v = A(ip[i - 1], i);
    if (std::fabs(v) <= eps) return i;
    for (int q = i + 1; q <= n + 1; ++q) {
      const int r = ip[q - 1];
      const double f = A(r, i) / v;
      for (int s = i; s <= n; ++s) A(r, s) -= A(ip[i - 1], s) * f;
      A(r, i) = f;
    }
  }
  for (int i = 1; i <= n - 1; ++i)
    for (int q = i + 1; q <= n + 1; ++q) d[ip[q - 1] - 1] -= A(ip[q - 1], i) * d[ip[i - 1] - 1];
  int fail_at = n;
  if (!(std::fabs(A(ip[n - 1], n)) >= std::fabs(A(ip[n], n)))) {
    std::swap(ip[n - 1], ip[n]);
    fail_at = n + 1;
  }
  const int u = ip[n - 1];
  double xn;
  if (std::fabs(A(u, n)) > eps)
    xn = d[u - 1] / A(u, n);
  else if (std::fabs(d[u - 1]) > eps)
    return fail_at;
  else
    xn = 1.0;
  x[n - 1] = xn;
  for (int r = n - 1; r >= 1; --r) {
    double sum = 0.0;
    for (int s = r + 1; s <= n; ++s) sum += A(ip[r - 1], s) * x[s - 1];
    x[r - 1] = (d[ip[r - 1] - 1] - sum) / A(ip[r - 1], r);
  }
  return 0;
}

// Same bits, or both NaN.
bool same(double p, double q) {
  std::uint64_t bp, bq;
  std::memcpy(&bp, &p, sizeof p);
  std::memcpy(&bq, &q, sizeof q);
  return bp == bq || (std::isnan(p) && std::isnan(q));
}

// A system shaped like the shear-flow equations of a multi-cell box: cap
// rows with -1/+1 of the walls that start and end there, one row per cell
// over its walls, optionally the dense moment row and the twist column, the
// walls in a random order; values random or small integers (which cancel
// exactly), then a few entries or right-hand sides replaced by -0, 0, inf or
// NaN.  Column-major (n + 1) x n.
struct System {
  int n;
  std::vector<double> a, b;
};

System box_like_system(std::mt19937_64& rng, int ncell, int nskin, bool twist, bool integers) {
  std::uniform_real_distribution<double> uni(-1.0, 1.0);
  std::uniform_int_distribution<int> small(-3, 3);
  auto value = [&]() { return integers ? static_cast<double>(small(rng)) : uni(rng); };
  // Caps: upper and lower skin stations; walls: skins and spars.
  const int ncap = 2 * (ncell * nskin + 1);
  std::vector<std::pair<int, int>> walls;
  std::vector<std::vector<int>> cells(static_cast<std::size_t>(ncell));
  const int per = ncell * nskin + 1;
  for (int j = 0; j + 1 < per; ++j) {
    const int cell = j / nskin;
    walls.emplace_back(j + 1, j + 2);
    cells[static_cast<std::size_t>(cell)].push_back(static_cast<int>(walls.size()));
    walls.emplace_back(per + j + 2, per + j + 1);
    cells[static_cast<std::size_t>(cell)].push_back(static_cast<int>(walls.size()));
  }
  for (int c = 0; c <= ncell; ++c) {
    walls.emplace_back(per + c * nskin + 1, c * nskin + 1);
    if (c > 0) cells[static_cast<std::size_t>(c - 1)].push_back(static_cast<int>(walls.size()));
    if (c < ncell) cells[static_cast<std::size_t>(c)].push_back(static_cast<int>(walls.size()));
  }
  const int kw = static_cast<int>(walls.size());  // = ncap + ncell - 1
  std::vector<int> order(static_cast<std::size_t>(kw));
  std::iota(order.begin(), order.end(), 0);
  if (rng() % 2) std::shuffle(order.begin(), order.end(), rng);
  std::vector<int> column(static_cast<std::size_t>(kw));
  for (int k = 0; k < kw; ++k) column[static_cast<std::size_t>(order[static_cast<std::size_t>(k)])] = k + 1;
  const int n = twist ? kw + 1 : kw;
  System s{n, std::vector<double>(static_cast<std::size_t>((n + 1) * n), 0.0), std::vector<double>(n + 1)};
  auto A = [&](int r, int c) -> double& { return s.a[static_cast<std::size_t>((c - 1) * (n + 1) + r - 1)]; };
  for (int k = 0; k < kw; ++k) {
    A(walls[static_cast<std::size_t>(k)].first, column[static_cast<std::size_t>(k)]) = -1.0;
    A(walls[static_cast<std::size_t>(k)].second, column[static_cast<std::size_t>(k)]) = 1.0;
  }
  for (int c = 0; c < ncell; ++c) {
    for (int w : cells[static_cast<std::size_t>(c)]) A(ncap + c + 1, column[static_cast<std::size_t>(w - 1)]) = value();
    if (twist) A(ncap + c + 1, n) = value();
  }
  if (twist)
    for (int k = 1; k <= kw; ++k) A(n + 1, k) = value();
  for (double& v : s.b) v = value();
  // Special values.
  std::uniform_int_distribution<int> pick(0, 9);
  const double special[] = {-0.0, 0.0, -0.0, kInf, -kInf, std::numeric_limits<double>::quiet_NaN()};
  const int mode = pick(rng);
  if (mode <= 5) {
    const int count = 1 + pick(rng) % 3;
    for (int j = 0; j < count; ++j) {
      const double v = special[mode];
      if (rng() % 2) {
        // an entry already held, or one not held
        std::uniform_int_distribution<std::size_t> at(0, s.a.size() - 1);
        s.a[at(rng)] = v;
      } else {
        std::uniform_int_distribution<std::size_t> at(0, s.b.size() - 1);
        s.b[at(rng)] = v;
      }
    }
  } else if (mode == 6) {
    std::fill(s.b.begin(), s.b.end(), -0.0);  // a zero load: every flow a signed zero
  }
  return s;
}

System random_sparse_system(std::mt19937_64& rng, int n) {
  std::uniform_int_distribution<int> small(-2, 2);
  std::uniform_real_distribution<double> uni(0.0, 1.0);
  const double density = 0.15 + 0.5 * uni(rng);
  System s{n, std::vector<double>(static_cast<std::size_t>((n + 1) * n), 0.0), std::vector<double>(n + 1)};
  for (double& v : s.a)
    if (uni(rng) < density) v = small(rng) == 0 ? -0.0 : static_cast<double>(small(rng));
  for (double& v : s.b) v = uni(rng) < 0.3 ? (uni(rng) < 0.5 ? -0.0 : 0.0) : static_cast<double>(small(rng));
  if (uni(rng) < 0.2) s.a[static_cast<std::size_t>(uni(rng) * static_cast<double>(s.a.size()))] = uni(rng) < 0.5 ? kInf : -kInf;
  return s;
}

// TVERT on the system against the plain elimination: ifail, ip, x and a,
// bit for bit (NaN for NaN).
void check_against_plain(const System& s, int& count) {
  const int n = s.n, kl = n + 3;
  std::vector<double> a(static_cast<std::size_t>(kl * n), 5.0), a0;
  for (int c = 0; c < n; ++c)
    for (int r = 0; r <= n; ++r) a[static_cast<std::size_t>(c * kl + r)] = s.a[static_cast<std::size_t>(c * (n + 1) + r)];
  a0 = a;
  std::vector<double> x(static_cast<std::size_t>(n), 7.0), x0(static_cast<std::size_t>(n), 7.0);
  std::vector<int> ip(static_cast<std::size_t>(n) + 1), ip0;
  int ifail = -1;
  TVERT(a.data(), n, kl, 1e-30, s.b.data(), ip.data(), x.data(), ifail);
  const int ifail0 = plain_tvert(a0, n, kl, 1e-30, s.b, ip0, x0);
  bool ok = ifail == ifail0 && ip == ip0;
  for (std::size_t k = 0; k < x.size(); ++k) ok = ok && same(x[k], x0[k]);
  for (std::size_t k = 0; k < a.size(); ++k) ok = ok && same(a[k], a0[k]);
  CHECK(ok);
  if (!ok) std::printf("  system %d: n = %d, ifail %d vs %d\n", count, n, ifail, ifail0);
  ++count;
}

}  // namespace

TEST(box_like_systems_match_the_plain_elimination_bit_for_bit) {
  std::mt19937_64 rng(4711);
  int count = 0;
  for (int trial = 0; trial < 1500; ++trial) {
    const int ncell = 1 + static_cast<int>(rng() % 4), nskin = 1 + static_cast<int>(rng() % 4);
    check_against_plain(box_like_system(rng, ncell, nskin, rng() % 2 == 0, rng() % 3 == 0), count);
  }
  for (int trial = 0; trial < 10; ++trial) check_against_plain(box_like_system(rng, 6, 12, true, false), count);
}

TEST(random_sparse_systems_match_the_plain_elimination_bit_for_bit) {
  // Small integers: exact cancellations, held zeros of both signs, zero
  // pivots at every step, contradictory and free last steps, infinities.
  std::mt19937_64 rng(1234);
  int count = 0;
  for (int trial = 0; trial < 3000; ++trial) check_against_plain(random_sparse_system(rng, 1 + static_cast<int>(rng() % 9)), count);
}

TEST(factors_serve_several_right_hand_sides) {
  // One factorisation, solved for several right-hand sides, as TVERT on
  // each; entries beyond column n and row n + 1 take no part.
  std::mt19937_64 rng(99);
  const System s = box_like_system(rng, 3, 3, true, false);
  const int n = s.n;
  SparseRows rows;
  for (int r = 1; r <= n + 2; ++r) {
    for (int c = 1; c <= n + 1; ++c) {
      const double v = r <= n + 1 && c <= n ? s.a[static_cast<std::size_t>((c - 1) * (n + 1) + r - 1)] : 1.0;
      if (v != 0.0) rows.add(c, v);
    }
    rows.end_row();
  }
  TvertFactors f;
  f.factor(rows, n, 1e-30);
  for (int k = 0; k < 3; ++k) {
    std::vector<double> b(static_cast<std::size_t>(n) + 1);
    for (double& v : b) v = std::uniform_real_distribution<double>(-1.0, 1.0)(rng);
    std::vector<double> x(static_cast<std::size_t>(n)), x0(static_cast<std::size_t>(n));
    std::vector<double> a0 = s.a;
    std::vector<int> ip0;
    CHECK_EQ(plain_tvert(a0, n, n + 1, 1e-30, b, ip0, x0), 0);
    CHECK_EQ(f.solve(b.data(), x.data()), 0);
    for (int i = 0; i < n; ++i) CHECK(same(x[static_cast<std::size_t>(i)], x0[static_cast<std::size_t>(i)]));
  }
}

int main() { return check::run_all(); }
