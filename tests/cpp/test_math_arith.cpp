// Library-level checks of the arithmetic kernels that Python cannot reach:
// negative extents, omitted optional seeds, guard sentinels around outputs
// (nothing written outside the stated extents) and the packed-storage guard.
#include <cmath>
#include <limits>
#include <vector>

#include "check.hpp"
#include "core/errorhandling.hpp"
#include "math/arith.hpp"

using namespace taviro::math;

namespace {

constexpr double kSentinel = -12345.0;
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A buffer with one sentinel slot on each side of `n` payload entries.
struct Guarded {
  std::vector<double> buf;
  explicit Guarded(int n, double fill = kSentinel) : buf(static_cast<size_t>(n) + 2, fill) {
    buf.front() = kSentinel;
    buf.back() = kSentinel;
  }
  double* data() { return buf.data() + 1; }
  bool intact() const { return buf.front() == kSentinel && buf.back() == kSentinel; }
};

void reset_errors() {
  int r = 0;
  taviro::errorhandling::rsxerr(r, true);
}

}  // namespace

TEST(matrix_product_skips_zero_factor) {
  // a = [[1, inf], [2, nan]] column-major; b = identity.
  const double a[] = {1.0, 2.0, kInf, kNaN};
  const double b[] = {1.0, 0.0, 0.0, 1.0};
  Guarded c(4);
  MatrixProduct(a, b, c.data(), 2, 2, 2);
  CHECK_EQ(c.data()[0], 1.0);
  CHECK_EQ(c.data()[1], 2.0);
  CHECK(std::isinf(c.data()[2]));
  CHECK(std::isnan(c.data()[3]));
  CHECK(c.intact());
}

TEST(products_with_empty_inner_extent_zero_the_output) {
  Guarded c(3, 7.0);
  const double a[1] = {kNaN}, b[1] = {kNaN};
  MatrixVectorProduct(a, b, c.data(), 3, 0);
  for (int i = 0; i < 3; ++i) CHECK_EQ(c.data()[i], 0.0);
  CHECK(c.intact());

  Guarded d(4, 7.0);
  MatrixProduct(a, b, d.data(), 2, -3, 2);
  for (int i = 0; i < 4; ++i) CHECK_EQ(d.data()[i], 0.0);
  CHECK(d.intact());

  Guarded e(2, 7.0);
  VectorMatrixProduct(a, b, e.data(), 2, -1);
  CHECK_EQ(e.data()[0], 0.0);
  CHECK_EQ(e.data()[1], 0.0);
  CHECK(e.intact());
}

TEST(negative_extents_write_nothing) {
  Guarded g(0);
  const double a[1] = {1.0};
  double s = 9.0;
  DotProduct(a, a, s, -4);
  CHECK_EQ(s, 0.0);
  VectorSum(g.data(), a, -2);
  VectorAmplify(g.data(), 3.0, -1);
  CumulativeSum(g.data(), a, -1);
  CumulativeProduct(g.data(), a, 0);
  VectorNormalize(a, g.data(), -5);
  MatrixNormalize(a, g.data(), 2, -5);
  MatrixTranspose(a, g.data(), -1, 3);
  DyadenProduct(a, a, g.data(), -2, -2);
  KroneckerProduct(a, a, g.data(), -1, 1, -1, 1);
  GetHouseHolderTransformationMatrix(g.data(), a, -3);
  MatrixDiagonal(g.data(), a, 0, -1);
  CHECK(g.intact());
  CHECK_EQ(Trace(a, -1), 0.0);
  CHECK_EQ(VectorNorm(a, -1), 0.0);
  CHECK_EQ(MatrixNorm(a, 1, -1), 0.0);
  CHECK_EQ(LpVectorNorm(a, 3.0, 0), 0.0);
  CHECK_EQ(LpMatrixNorm(a, 3.0, -1, 1), 0.0);
  CHECK_EQ(EuclideanDistance(a, a, -1), 0.0);
  CHECK_NEAR(EuclideanAngle(a, a, 0), M_PI, 0.0);
  CHECK_EQ(Monoticity(a, -7), -2);
}

TEST(matrix_diagonal_stays_inside) {
  // 3 x 3, a(i,j) = 10 i + j.
  double a[9];
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 3; ++i) a[(j - 1) * 3 + (i - 1)] = 10.0 * i + j;
  Guarded d2(2);
  MatrixDiagonal(d2.data(), a, 1, 3);
  CHECK_EQ(d2.data()[0], 12.0);
  CHECK_EQ(d2.data()[1], 23.0);
  CHECK(d2.intact());
  Guarded d1(1);
  MatrixDiagonal(d1.data(), a, -2, 3);
  CHECK_EQ(d1.data()[0], 31.0);
  CHECK(d1.intact());
  Guarded d0(0);
  MatrixDiagonal(d0.data(), a, 3, 3);
  MatrixDiagonal(d0.data(), a, -5, 3);
  MatrixDiagonal(d0.data(), a, std::numeric_limits<int>::min(), 3);
  CHECK(d0.intact());
}

TEST(cumulative_seed_omitted_is_zero) {
  const double a[] = {2.0, 3.0, 4.0};
  Guarded p(3), s(3);
  CumulativeProduct(p.data(), a, 3);
  CumulativeSum(s.data(), a, 3);
  for (int i = 0; i < 3; ++i) CHECK_EQ(p.data()[i], 0.0);
  CHECK_EQ(s.data()[0], 2.0);
  CHECK_EQ(s.data()[1], 5.0);
  CHECK_EQ(s.data()[2], 9.0);
  const double one = 1.0;
  CumulativeProduct(p.data(), a, 3, &one);
  CHECK_EQ(p.data()[2], 24.0);
  CHECK(p.intact() && s.intact());
}

TEST(packed_product_refuses_short_storage) {
  reset_errors();
  const double a[] = {1.0, 2.0, 3.0};  // enough for n = 2 only
  const double b[] = {1.0, 1.0, 1.0};
  Guarded c(3, 7.0);
  LUMatrixVectorProduct(a, b, c.data(), 3, 3);
  for (int i = 0; i < 3; ++i) CHECK_EQ(c.data()[i], 0.0);
  CHECK(c.intact());
  CHECK_EQ(taviro::errorhandling::errstat, -2);
  reset_errors();

  Guarded c2(2);
  LUMatrixVectorProduct(a, b, c2.data(), 3, 2);
  CHECK_EQ(c2.data()[0], 3.0);
  CHECK_EQ(c2.data()[1], 5.0);
  CHECK(c2.intact());
  CHECK_EQ(taviro::errorhandling::errstat, 0);
}

TEST(packed_product_matches_full_matrix) {
  // Symmetric 4 x 4 with distinct entries, packed row by row.
  const int n = 4;
  double full[16];
  std::vector<double> packed;
  for (int p = 1; p <= n; ++p)
    for (int q = p; q <= n; ++q) {
      const double v = 1.0 + p * 0.5 + q * q * 0.25;
      full[(q - 1) * n + (p - 1)] = v;
      full[(p - 1) * n + (q - 1)] = v;
      packed.push_back(v);
    }
  const double b[] = {1.0, -2.0, 0.5, 3.0};
  double ref[4], got[4];
  MatrixVectorProduct(full, b, ref, n, n);
  LUMatrixVectorProduct(packed.data(), b, got, static_cast<int>(packed.size()), n);
  for (int i = 0; i < n; ++i) CHECK_NEAR(got[i], ref[i], 1e-13);
}

TEST(shrinkage_clamps_alpha_and_keeps_zeros) {
  // A NaN weight counts as 1 (c = a), a negative one as 0 (c = b).  Zero
  // entries are not scaled, so a pair of negative zeros stays -0.
  const double a[] = {1.0, -0.0, 2.0};
  const double b[] = {5.0, -0.0, -4.0};
  double c[3];
  MatrixShrinkage(a, b, c, kNaN, 3, 1);
  CHECK_EQ(c[0], 1.0);
  CHECK(c[1] == 0.0 && std::signbit(c[1]));
  CHECK_EQ(c[2], 2.0);
  MatrixShrinkage(a, b, c, -3.0, 3, 1);
  CHECK_EQ(c[0], 5.0);
  CHECK_EQ(c[2], -4.0);
  MatrixShrinkage(a, b, c, 0.25, 1, 3);
  CHECK_EQ(c[0], 0.25 * 1.0 + 0.75 * 5.0);
  CHECK_EQ(c[2], 0.25 * 2.0 + 0.75 * -4.0);
}

TEST(lp_norm_exponent_floor) {
  const double x[] = {3.0, 4.0};
  // A NaN or negative exponent works as the smallest normal double: the
  // terms are 1 each, and 2^(1/tiny) overflows to infinity.
  CHECK(std::isinf(LpVectorNorm(x, kNaN, 2)));
  CHECK(std::isinf(LpVectorNorm(x, -1.0, 2)));
  CHECK_NEAR(LpVectorNorm(x, 1.0, 2), 7.0, 1e-15);
  CHECK_NEAR(LpMatrixNorm(x, 2.0, 1, 2), 5.0, 1e-15);
}

TEST(triple_products) {
  const double a[] = {1.0, 2.0, 3.0}, b[] = {-1.0, 0.5, 2.0}, c[] = {0.0, 4.0, -1.0};
  double d = 0.0;
  ScalarTripleProduct(a, b, c, d);
  // det [a; b; c]
  const double det = 1.0 * (0.5 * -1.0 - 2.0 * 4.0) - 2.0 * (-1.0 * -1.0 - 2.0 * 0.0) + 3.0 * (-1.0 * 4.0 - 0.5 * 0.0);
  CHECK_NEAR(d, det, 1e-14);
  // a x (b x c) = b (a.c) - c (a.b)
  double v[3];
  VectorTripleProduct(a, b, c, v);
  const double ac = 0.0 + 8.0 - 3.0, ab = -1.0 + 1.0 + 6.0;
  for (int i = 0; i < 3; ++i) CHECK_NEAR(v[i], b[i] * ac - c[i] * ab, 1e-14);
}

int main() { return check::run_all(); }
