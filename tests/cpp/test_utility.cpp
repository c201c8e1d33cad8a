// Library-level checks of the `utility` array and search routines: the
// absent optional arguments that a Python call always supplies, the guards
// against reading or writing outside the caller's arrays, and entries that a
// routine must leave alone.
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

#include "check.hpp"
#include "core/errorhandling.hpp"
#include "core/utility.hpp"

using namespace taviro;
using namespace taviro::utility;

namespace {
void clear_errors() {
  int r = 0;
  errorhandling::rsxerr(r, true);
}
constexpr double kSentinel = 12345.0;
}  // namespace

TEST(getsubarray_absent_tail_counts_as_true) {
  const double a[5] = {1, 2, 3, 4, 5};
  double s[2];
  int slice[2];
  GetSubArray(s, slice, a, 5, 2);
  CHECK_EQ(slice[0], 4);
  CHECK_EQ(slice[1], 5);
  CHECK_EQ(s[0], 4.0);
  CHECK_EQ(s[1], 5.0);
  const bool head = false;
  GetSubArray(s, slice, a, 5, 2, &head);
  CHECK_EQ(slice[0], 1);
  CHECK_EQ(s[1], 2.0);
}

TEST(getsubarray_negative_narray_counts_as_empty) {
  double s[2] = {0, 0};
  int slice[2];
  GetSubArray(s, slice, nullptr, -3, 2);
  CHECK_EQ(slice[0], -1);
  CHECK_EQ(slice[1], -1);
  CHECK_EQ(s[0], 1.0);
  CHECK_EQ(s[1], 1.0);
  // nsub <= 0: nothing copied, the empty range still reported.
  GetSubArray(s, slice, nullptr, -3, 0);
  CHECK_EQ(slice[0], 1);
  CHECK_EQ(slice[1], 0);
}

TEST(linspace_absent_endpoint_and_single_point) {
  double x[3];
  Linspace(x, 0.0, 1.0, 3);
  CHECK_EQ(x[2], 1.0);
  CHECK_EQ(x[1], 0.5);
  double one[1] = {kSentinel};
  Linspace(one, 2.0, 7.0, 1);
  CHECK_EQ(one[0], 2.0);
  double none[1] = {kSentinel};
  Linspace(none, 2.0, 7.0, 0);
  CHECK_EQ(none[0], kSentinel);
}

TEST(absent_flags_of_triangles) {
  const double packed[3] = {1, 2, 3};
  double lu[4];
  GetUnpackedTriangle(lu, packed, 2, 3, "F");  // upper absent = false: lower, row by row
  CHECK_EQ(lu[0], 1.0);
  CHECK_EQ(lu[1], 2.0);
  CHECK_EQ(lu[2], 0.0);
  CHECK_EQ(lu[3], 3.0);
  GetUnpackedTriangle(lu, packed, 2, 3, "");  // no order character counts as another one
  CHECK_EQ(lu[1], 0.0);
  CHECK_EQ(lu[2], 2.0);

  const double a[4] = {1, 2, 3, 4};
  double t[4];
  GetTriangularMatrix(t, a, 2);  // luflag absent: lower
  CHECK_EQ(t[1], 2.0);
  CHECK_EQ(t[2], 0.0);
}

TEST(short_packed_triangle_is_refused) {
  clear_errors();
  const double packed[2] = {1, 2};
  double lu[4] = {kSentinel, kSentinel, kSentinel, kSentinel};
  GetUnpackedTriangle(lu, packed, 2, 2, "F");
  for (double v : lu) CHECK_EQ(v, kSentinel);
  CHECK_EQ(errorhandling::errstat, -2);
  clear_errors();
}

TEST(concatenation_that_does_not_fit_is_refused) {
  clear_errors();
  // ctype 1 with b wider than a: the result has only l = 1 column.
  const double a[2] = {1, 2};
  const double b[2] = {3, 4};
  double ab[3] = {kSentinel, kSentinel, kSentinel};
  MatrixConcatenation(a, b, ab, 1, 2, 1, 1, 2);
  for (double v : ab) CHECK_EQ(v, kSentinel);
  CHECK_EQ(errorhandling::errstat, -2);
  clear_errors();
  // ctype 0 with b taller than a.
  MatrixConcatenation(a, b, ab, 0, 1, 2, 2, 1);
  for (double v : ab) CHECK_EQ(v, kSentinel);
  CHECK_EQ(errorhandling::errstat, -2);
  clear_errors();
}

TEST(masked_copy_guards_both_arrays) {
  clear_errors();
  std::vector<double> a = {0, 0};
  const double b[3] = {7, 8, 9};
  const int mask[3] = {3, 1, 2};  // 3 is within b but outside a
  VectorSort(vec(a.data(), 2), b, mask, 3);
  CHECK_EQ(a[0], 0.0);
  CHECK_EQ(a[1], 0.0);
  CHECK_EQ(errorhandling::errstat, -2);
  clear_errors();

  // The target may be longer than b; only the masked entries change.
  std::vector<double> t = {0, 0, 0, 0};
  const int mask2[2] = {2, 2};
  VectorSort(vec(t.data(), 4), b, mask2, 2);
  CHECK_EQ(t[1], 8.0);
  CHECK_EQ(t[0], 0.0);
  CHECK_EQ(errorhandling::errstat, 0);
}

TEST(matrixsort_uses_leading_rows_of_a_taller_target) {
  clear_errors();
  double a[6] = {0, 0, 0, 0, 0, 0};  // 3 x 2
  const double b[4] = {1, 2, 3, 4};  // 2 x 2
  const int mask[2] = {2, 2};
  MatrixSort(mat(a, 3, 2), b, mask, 2, 2);
  CHECK_EQ(a[3], 3.0);
  CHECK_EQ(a[4], 4.0);
  CHECK_EQ(a[5], 0.0);
  CHECK_EQ(a[0], 0.0);
  // A target with fewer rows than b is refused.
  double small[2] = {0, 0};
  MatrixSort(mat(small, 1, 2), b, mask, 2, 2);
  CHECK_EQ(small[1], 0.0);
  CHECK_EQ(errorhandling::errstat, -2);
  clear_errors();
}

TEST(offdiagonals_short_and_partial_second_pass) {
  clear_errors();
  double a[9];
  for (double& v : a) v = kSentinel;
  const double x[5] = {1, 2, 3, 4, 5};
  FillMatrixOffDiagonals(a, x, 3, 2);  // needs 3 values
  for (double v : a) CHECK_EQ(v, kSentinel);
  CHECK_EQ(errorhandling::errstat, -2);
  clear_errors();

  // 5 values: the lower triangle, then a(1,2) and a(1,3) mirrored.
  FillMatrixOffDiagonals(a, x, 3, 5);
  auto A = mat(a, 3, 3);
  CHECK_EQ(A(2, 1), 1.0);
  CHECK_EQ(A(3, 1), 2.0);
  CHECK_EQ(A(3, 2), 3.0);
  CHECK_EQ(A(1, 2), 4.0);
  CHECK_EQ(A(1, 3), 5.0);
  CHECK_EQ(A(2, 3), kSentinel);
  CHECK_EQ(A(1, 1), kSentinel);
  CHECK_EQ(errorhandling::errstat, 0);
}

TEST(split_with_k_below_one_writes_nothing) {
  const double a[4] = {1, 2, 3, 4};
  double b[4] = {kSentinel, kSentinel, kSentinel, kSentinel};
  VectorSplit(a, b, 0, 4);
  MatrixSplit(a, b, -1, 2, 2);
  for (double v : b) CHECK_EQ(v, kSentinel);
}

TEST(fill_leaves_zero_extent_alone) {
  double a[2] = {kSentinel, kSentinel};
  real_fillmatrixwithscalar(View<double, 2>(a, 2, 0), 1.0);
  CHECK_EQ(a[0], kSentinel);
  int b[6] = {};
  int_fill3darraywithscalar(View<int, 3>(b, 1, 2, 3), 4);
  for (int v : b) CHECK_EQ(v, 4);
}

TEST(search_absent_optionals) {
  const double arr[3] = {1, 2, 3};
  const double sub[1] = {9};
  CHECK_EQ(fFindSubArray(sub, arr, 1, 3), -1);
  CHECK_EQ(fFindLocation(9.0, arr, 3), -1);
  const int nf = 0;
  CHECK_EQ(fFindLocation(9.0, arr, 3, &nf), 0);
  CHECK_EQ(fFindSubArray(sub, arr, 0, 3), 1);
  // No start position (ndim - sdim + 1 < 1): not found, empty sub-array or not.
  CHECK_EQ(fFindSubArray(sub, arr, 0, -1), -1);
  CHECK_EQ(iFindSubArray(nullptr, nullptr, -1, -3, &nf), 0);
  CHECK_EQ(cFindSubArray(nullptr, nullptr, -2, 0), 1);

  double merged[2];
  const double x[1] = {4};
  fGetMerged(merged, x, x, 1, 1);
  CHECK_EQ(merged[0], 4.0);
  CHECK_EQ(merged[1], kUnsetReal);
  int im[2];
  const int ix[1] = {4};
  iGetMerged(im, ix, ix, 1, 1);
  CHECK_EQ(im[1], kUnsetInt);

  double f = 1.5;
  fINC(f);
  CHECK_EQ(f, 2.5);
  int i = 7;
  iINC(i);
  CHECK_EQ(i, 8);
}

TEST(integer_increment_wraps_at_range_end) {
  int i = std::numeric_limits<int>::max();
  iINC(i);
  CHECK_EQ(i, std::numeric_limits<int>::min());
  const int minus = -2;
  iINC(i, &minus);
  CHECK_EQ(i, std::numeric_limits<int>::max() - 1);
}

TEST(ordering_of_nan_and_signed_zero) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double x[5] = {nan, 0.0, -0.0, nan, -1.0};
  int up[5], down[5];
  fGetContinuous(x, 5, up, 1);
  fGetContinuous(x, 5, down, -1);
  const int want_up[5] = {5, 2, 3, 1, 4};
  const int want_down[5] = {2, 3, 5, 1, 4};
  for (int k = 0; k < 5; ++k) {
    CHECK_EQ(up[k], want_up[k]);
    CHECK_EQ(down[k], want_down[k]);
  }
}

TEST(complex_equality_needs_both_parts) {
  using C = std::complex<double>;
  const C arr[3] = {C(1, 2), C(1, 3), C(1, 2)};
  CHECK_EQ(cFindLocation(C(1, 3), arr, 3), 2);
  CHECK_EQ(cFindLocation(C(2, 1), arr, 3), -1);
  const C sub[2] = {C(1, 3), C(1, 2)};
  CHECK_EQ(cFindSubArray(sub, arr, 2, 3), 2);
}

int main() { return check::run_all(); }
