/*
 * Implements the array routines declared in the header. Each one wraps its raw pointers in 1-based
 * column-major views (vec, mat, cvec, cmat, arr3) sized from the explicit extents, then writes its
 * output in nested loops with the column index outer. nonneg clamps negative extents to 0. Calls
 * whose arguments would reach outside their arrays call report with code -2 and return before
 * writing any entry. No state is kept between calls, and the zero-fill routines forward to
 * FillWithScalar.
 */
#include "core/utility_arrays.hpp"

#include <algorithm>

#include "core/errorhandling.hpp"

namespace taviro::utility {

namespace {

// Clamps an extent to 0, so a negative count builds an empty view and skips every loop over it.
inline index_t nonneg(index_t v) { return v < 0 ? 0 : v; }

}  // namespace

// --- Sub-arrays, flips and copies -------------------------------------------

void GetSubArray(double* subarray, int* subslice, const double* array, int narray, int nsub, const bool* tail) {
  // A null tail selects the default, which takes entries from the end.
  const bool from_tail = tail ? *tail : true;
  const index_t na = nonneg(narray);
  // nsub is not clamped. For nsub <= 0 the loops do not run and na < ns is false, so slice gets an
  // empty range; for example, narray 5, nsub 0 and tail give (6, 5).
  const index_t ns = nsub;
  auto S = vec(subarray, nonneg(ns));
  auto slice = vec(subslice, 2);
  auto A = cvec(array, na);

  // The sentinel (-1, -1) and the ones are written before the length check, so the early return
  // leaves them as the result.
  slice(1) = -1;
  slice(2) = -1;
  for (index_t i = 1; i <= ns; ++i) S(i) = 1.0;
  if (na < ns) return;  // longer than the source: ones and (-1, -1)

  // Example: narray 5 and nsub 2 give slice (4, 5) from the tail and (1, 2) from the head.
  const index_t first = from_tail ? na - ns + 1 : 1;
  const index_t last = from_tail ? na : ns;
  slice(1) = static_cast<int>(first);
  slice(2) = static_cast<int>(last);
  for (index_t i = 1; i <= ns; ++i) S(i) = A(first + i - 1);
}

void VectorFlip(const double* a, double* b, int n) {
  auto A = cvec(a, n);
  auto B = vec(b, n);
  for (index_t i = 1; i <= n; ++i) B(i) = A(n + 1 - i);
}

void MatrixFlip(const double* a, double* b, int n, int m, int dimflag) {
  auto A = cmat(a, n, m);
  auto B = mat(b, n, m);
  // dimflag is tested per entry: any negative value mirrors the columns, and zero or positive
  // mirrors the rows, so n 3 gives B(1, j) = A(3, j).
  for (index_t j = 1; j <= m; ++j)
    for (index_t i = 1; i <= n; ++i) B(i, j) = dimflag < 0 ? A(i, m + 1 - j) : A(n + 1 - i, j);
}

void MatrixCopy(const double* a, double* b, int n, int m) {
  auto A = cmat(a, n, m);
  auto B = mat(b, n, m);
  for (index_t j = 1; j <= m; ++j)
    for (index_t i = 1; i <= n; ++i) B(i, j) = A(i, j);
}

namespace {
template <typename T>
void vector_copy(const T* a, T* b, int n) {
  auto A = cvec(a, n);
  auto B = vec(b, n);
  for (index_t i = 1; i <= n; ++i) B(i) = A(i);
}
}  // namespace

void fVectorCopy(const double* a, double* b, int n) { vector_copy(a, b, n); }
void iVectorCopy(const int* a, int* b, int n) { vector_copy(a, b, n); }
void cVectorCopy(const std::complex<double>* a, std::complex<double>* b, int n) { vector_copy(a, b, n); }

// --- Joining, symmetrising, masked copies and splitting ---------------------

void MatrixConcatenation(const double* a, const double* b, double* ab, int ctype, int k, int l, int m, int n) {
  const index_t kk = nonneg(k), ll = nonneg(l), mm = nonneg(m), nn = nonneg(n);
  // A second block wider (stacked) or taller (side by side) than the first
  // has no room in the result.
  if ((ctype == 1 && nn > ll) || (ctype == 0 && mm > kk)) {
    report(-2, "MatrixConcatenation: the second block does not fit the first one!");
    return;
  }
  // Example: with a 2 x 3 and b 1 x 2, ctype 1 gives 3 x 3 and ctype 0 gives 2 x 5. Other ctype
  // values are still sized by these formulas, e.g. ctype 2 gives k + 2m rows and l - n columns, so
  // a non-positive extent returns with nothing written.
  const index_t rows = kk + mm * ctype;
  const index_t cols = ll + nn * (1 - static_cast<index_t>(ctype));
  if (rows <= 0 || cols <= 0) return;

  auto AB = mat(ab, rows, cols);
  for (index_t j = 1; j <= cols; ++j)
    for (index_t i = 1; i <= rows; ++i) AB(i, j) = 0.0;
  // The zeroing runs before this check, so an unknown ctype yields the zero array.
  if (ctype != 0 && ctype != 1) return;

  auto A = cmat(a, kk, ll);
  auto B = cmat(b, mm, nn);
  for (index_t j = 1; j <= ll; ++j)
    for (index_t i = 1; i <= kk; ++i) AB(i, j) = A(i, j);
  // The fit check keeps b inside ab. Stacked, b fills rows k+1..k+m of columns 1..n with n <= l;
  // side by side, it fills columns l+1..l+n of rows 1..m with m <= k.
  if (ctype == 1) {
    for (index_t j = 1; j <= nn; ++j)
      for (index_t i = 1; i <= mm; ++i) AB(kk + i, j) = B(i, j);
  } else {
    for (index_t j = 1; j <= nn; ++j)
      for (index_t i = 1; i <= mm; ++i) AB(i, ll + j) = B(i, j);
  }
}

void Symmetrize(const double* lu, double* sym, int n) {
  auto L = cmat(lu, n, n);
  auto S = mat(sym, n, n);
  // Each entry is chosen on its own, so both triangles can feed the result: lu(1,2) = 0 and
  // lu(2,1) = 5 give sym(1,2) = sym(2,1) = 5.
  for (index_t j = 1; j <= n; ++j)
    for (index_t i = 1; i <= n; ++i) S(i, j) = L(i, j) != 0.0 ? L(i, j) : L(j, i);
}

namespace {
// True when every mask(1..n) lies in 1..min(n, limit).
bool mask_in_range(const int* mask, int n, index_t limit) {
  auto M = cvec(mask, n);
  // A mask value must index both b (length n) and a (extent limit); for example, n 4 with a of
  // extent 3 accepts only 1..3.
  const index_t top = std::min<index_t>(n, limit);
  for (index_t i = 1; i <= n; ++i)
    if (M(i) < 1 || M(i) > top) return false;
  return true;
}
}  // namespace

void VectorSort(View<double, 1> a, const double* b, const int* mask, int n) {
  if (n <= 0) return;
  if (!mask_in_range(mask, n, a.extent(1))) {
    report(-2, "VectorSort: mask index outside the arrays!");
    return;
  }
  auto B = cvec(b, n);
  auto M = cvec(mask, n);
  // Only the masked positions of a change, and a repeated mask value copies the same entry again.
  for (index_t i = 1; i <= n; ++i) a(M(i)) = B(M(i));
}

void MatrixSort(View<double, 2> a, const double* b, const int* mask, int m, int n) {
  if (n <= 0 || m <= 0) return;
  // Rows of a are checked here and its columns through the mask bound, so every a(r, M(i)) written
  // lies inside a.
  if (a.extent(1) < m || !mask_in_range(mask, n, a.extent(2))) {
    report(-2, "MatrixSort: mask index outside the arrays!");
    return;
  }
  auto B = cmat(b, m, n);
  auto M = cvec(mask, n);
  for (index_t i = 1; i <= n; ++i)
    for (index_t r = 1; r <= m; ++r) a(r, M(i)) = B(r, M(i));
}

void VectorSplit(const double* a, double* b, int k, int n) {
  if (k < 1) return;
  const index_t nn = nonneg(n);
  // The row count uses integer division. With n 7 and k 2 there are 3 rows, every entry is -1, and
  // the remainder check below returns. With n 6 and k 2, column 1 gets a(1:3) and column 2 gets
  // a(4:6).
  const index_t rows = nn / k;
  if (rows == 0) return;  // nothing to write: no loop over k empty columns
  auto A = cvec(a, nn);
  auto B = mat(b, rows, k);
  for (index_t j = 1; j <= k; ++j)
    for (index_t i = 1; i <= rows; ++i) B(i, j) = -1.0;
  if (nn % k != 0) return;
  for (index_t j = 1; j <= k; ++j)
    for (index_t i = 1; i <= rows; ++i) B(i, j) = A((j - 1) * rows + i);
}

void MatrixSplit(const double* a, double* b, int k, int l, int m) {
  if (k < 1) return;
  const index_t ll = nonneg(l), mm = nonneg(m);
  // The same rule applies per column of a: l 4 and k 2 give b(:, i, 1) = a(1:2, i) and b(:, i, 2)
  // = a(3:4, i), while with l 5 every entry stays -1.
  const index_t rows = ll / k;
  if (rows == 0 || mm == 0) return;  // nothing to write: no loop over k empty slices
  auto A = cmat(a, ll, mm);
  auto B = arr3(b, rows, mm, k);
  for (index_t j = 1; j <= k; ++j)
    for (index_t i = 1; i <= mm; ++i)
      for (index_t r = 1; r <= rows; ++r) B(r, i, j) = -1.0;
  if (ll % k != 0) return;
  for (index_t j = 1; j <= k; ++j)
    for (index_t i = 1; i <= mm; ++i)
      for (index_t r = 1; r <= rows; ++r) B(r, i, j) = A((j - 1) * rows + r, i);
}

// --- Packing and unpacking ---------------------------------------------------

void FillMatrixOffDiagonals(double* a, const double* x, int n, int k) {
  if (n < 2) return;  // no off-diagonal positions
  // Number of strictly lower positions, n(n-1)/2.
  const auto p = static_cast<index_t>((static_cast<double>(n) * n - n) * 0.5);
  if (k < p) {
    report(-2, "FillMatrixOffDiagonals: too few values for the off-diagonals!");
    return;
  }
  auto A = mat(a, n, n);
  auto X = cvec(x, k);
  index_t next = 0;
  // This is a column-major walk of the strict lower triangle: for n 3, x1 goes to a(2,1), x2 to
  // a(3,1) and x3 to a(3,2).
  for (index_t j = 1; j <= n; ++j)
    for (index_t i = j + 1; i <= n; ++i) A(i, j) = X(++next);

  // Further values go to the mirrored upper positions in the same order, as
  // far as they reach.
  const index_t extra = std::min<index_t>(k - p, p);
  index_t used = 0;
  // For n 3 and k 5, extra is 2: a(1,2) = x4, a(1,3) = x5, and a(2,3) is left as it was.
  for (index_t j = 1; j <= n && used < extra; ++j)
    for (index_t i = j + 1; i <= n && used < extra; ++i) A(j, i) = X(p + ++used);
}

void GetPackedList(double* packed, const double* list, double condition, double padding, int cflag, int npack,
                   int nlist) {
  const index_t np = nonneg(npack), nl = nonneg(nlist);
  auto P = vec(packed, np);
  auto L = cvec(list, nl);
  // Padding goes in first, so refused calls and unused slots keep it.
  for (index_t i = 1; i <= np; ++i) P(i) = padding;
  if (cflag < 1 || cflag > 6) return;

  // Comparisons with NaN are false, so a NaN entry or condition passes only under cflag 6.
  auto passes = [&](double v) {
    switch (cflag) {
      case 1: return v < condition;
      case 2: return v <= condition;
      case 3: return v == condition;
      case 4: return v >= condition;
      case 5: return v > condition;
      default: return v != condition;
    }
  };
  // Counting comes before writing, so too many passing entries leave only padding; for example,
  // npack 2 with three passing entries writes nothing more.
  index_t count = 0;
  for (index_t i = 1; i <= nl; ++i)
    if (passes(L(i))) ++count;
  if (count > np) return;
  index_t next = 0;
  for (index_t i = 1; i <= nl; ++i)
    if (passes(L(i))) P(++next) = L(i);
}

void GetUnpackedMatrixFromList(double* matrix, const double* list, int n, int m) {
  auto M = mat(matrix, n, m);
  auto L = cvec(list, nonneg(n) * nonneg(m));
  for (index_t j = 1; j <= m; ++j)
    for (index_t i = 1; i <= n; ++i) M(i, j) = L((j - 1) * n + i);
}

void GetUnpackedTriangle(double* lu, const double* packed, int nlu, int np, std::string_view order,
                         const bool* upper) {
  if (nlu < 1) return;
  const index_t n = nlu;
  // nlu 3 needs at least 6 packed values.
  if (np < n * (n + 1) / 2) {
    report(-2, "GetUnpackedTriangle: too few packed values for the triangle!");
    return;
  }
  const bool keep_upper = upper ? *upper : false;
  const bool fortran_order = !order.empty() && order[0] == 'F';
  // The packed upper triangle is transposed once when a lower triangle is
  // asked for and once more for any order other than "F".
  const bool transpose = keep_upper != fortran_order;

  // Example: upper true with "F", or upper false with any other order, stores the upper triangle
  // as packed. The two mixed cases store its transpose in the lower triangle.
  auto L = mat(lu, n, n);
  auto P = cvec(packed, np);
  for (index_t j = 1; j <= n; ++j)
    for (index_t i = 1; i <= n; ++i) L(i, j) = 0.0;
  for (index_t j = 1; j <= n; ++j)
    for (index_t i = 1; i <= j; ++i) {
      // Column j of the upper triangle starts after j(j-1)/2 packed values, so j 3 and i 2 read
      // packed(5).
      const double v = P(j * (j - 1) / 2 + i);
      if (transpose)
        L(j, i) = v;
      else
        L(i, j) = v;
    }
}

// --- Builders ----------------------------------------------------------------

void GetTriangularMatrix(double* lu, const double* a, int n, const bool* luflag) {
  const bool want_upper = luflag ? *luflag : false;
  auto L = mat(lu, n, n);
  auto A = cmat(a, n, n);
  for (index_t j = 1; j <= n; ++j)
    for (index_t i = 1; i <= n; ++i) L(i, j) = (want_upper ? i <= j : i >= j) ? A(i, j) : 0.0;
}

void GetScalarMatrix(double* a, int n, double lambda) {
  auto A = mat(a, n, n);
  for (index_t j = 1; j <= n; ++j)
    for (index_t i = 1; i <= n; ++i) A(i, j) = i == j ? lambda : 0.0;
}

void GetIdentityMatrix(double* a, int n) { GetScalarMatrix(a, n, 1.0); }

void GetEyeMatrix(double* a, int k, int n) {
  auto A = mat(a, n, n);
  for (index_t j = 1; j <= n; ++j)
    for (index_t i = 1; i <= n; ++i) A(i, j) = 0.0;
  // Example with n 3: k 1 sets a(1,2) and a(2,3), and k -1 sets a(2,1) and a(3,2). With |k| >= n
  // the loop bounds are empty and the matrix stays zero.
  const index_t kk = k;
  if (kk >= 0) {
    for (index_t i = 1; i <= n - kk; ++i) A(i, i + kk) = 1.0;
  } else {
    for (index_t i = 1; i <= n + kk; ++i) A(i - kk, i) = 1.0;
  }
}

void Linspace(double* x, double a, double b, int n, const bool* endpoint) {
  if (n < 1) return;
  const bool with_end = endpoint ? *endpoint : true;
  // A single point with the end point has no step; it is the start value.
  const double h = with_end ? (n > 1 ? (b - a) / (n - 1) : 0.0) : (b - a) / n;
  auto X = vec(x, n);
  for (index_t i = 1; i <= n; ++i) X(i) = static_cast<double>(i - 1) * h + a;
}

void GetIndexVector(int* a, int n) {
  auto A = vec(a, n);
  for (index_t i = 1; i <= n; ++i) A(i) = static_cast<int>(i);
}

void GetIndicesExcludingSubArray(int* indices, const int* a, const int* sub, int n, int nsub) {
  auto I = vec(indices, nonneg(n));
  auto A = cvec(a, nonneg(n));
  auto S = cvec(sub, nonneg(nsub));
  for (index_t i = 1; i <= n; ++i) I(i) = -1;
  index_t c = 0;
  for (index_t i = 1; i <= n; ++i) {
    bool excluded = false;
    // Positions, not values, are stored: a (5, 7, 5, 9) with sub (5) gives indices (2, 4, -1, -1).
    for (index_t s = 1; s <= nsub && !excluded; ++s) excluded = A(i) == S(s);
    if (!excluded) I(++c) = static_cast<int>(i);
  }
}

// Each zero routine wraps the pointer in a view of the given extents and lets FillWithScalar write
// 0 over all of it.
void IniVectorwithZeros(double* a, int n) { FillWithScalar(View<double, 1>(a, n), 0.0); }
void IniMatrixwithZeros(double* a, int n, int m) { FillWithScalar(View<double, 2>(a, n, m), 0.0); }
void Ini3DArraywithZeros(double* a, int l, int m, int n) { FillWithScalar(View<double, 3>(a, l, m, n), 0.0); }
void Ini4DArraywithZeros(double* a, int l, int m, int n, int o) {
  FillWithScalar(View<double, 4>(a, l, m, n, o), 0.0);
}
void Ini5DArraywithZeros(double* a, int l, int m, int n, int o, int p) {
  FillWithScalar(View<double, 5>(a, l, m, n, o, p), 0.0);
}
void Ini6DArraywithZeros(double* a, int l, int m, int n, int o, int p, int q) {
  FillWithScalar(View<double, 6>(a, l, m, n, o, p, q), 0.0);
}
void IniMaxDArraywithZeros(double* a, int l, int m, int n, int o, int p, int q, int r) {
  FillWithScalar(View<double, 7>(a, l, m, n, o, p, q, r), 0.0);
}

}  // namespace taviro::utility
