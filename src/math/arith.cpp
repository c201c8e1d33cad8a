/*
 * Implements the column-major, 1-based kernels declared in math/arith.hpp by wrapping each raw
 * pointer in a view built from clamped extents and looping over it, with columns outermost in most
 * matrix loops. Kernels that build their output with += clear it first through zero, so earlier
 * contents of the caller's array never leak into a sum. In-place updates read and write the first
 * argument's view instead. The anonymous-namespace helpers are shared: ext clamps extents, zero
 * clears storage, floor_exponent bounds the p-norm exponent and normalize serves both min-max
 * routines. LUMatrixVectorProduct is the only kernel here that calls report.
 */
#include "math/arith.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/array.hpp"
#include "core/errorhandling.hpp"

namespace taviro::math {

namespace {

// Negative extents mean "nothing": clamp before building views.
constexpr int ext(int n) { return n > 0 ? n : 0; }

// Clears count contiguous entries; with count 0 it touches nothing, which is what a clamped zero
// extent produces.
void zero(double* p, index_t count) {
  for (index_t i = 0; i < count; ++i) p[i] = 0.0;
}

// Smallest positive normal double: the floor for the exponent of the p-norms.
constexpr double kTinyP = std::numeric_limits<double>::min();

// Zero, negative and NaN exponents all fall to the floor because the comparison fails for them, so
// the 1/p taken by the p-norms never divides by zero or flips sign.
double floor_exponent(double p) { return p > kTinyP ? p : kTinyP; }  // NaN -> floor

}  // namespace

// ---------------------------------------------------------------- products

void MatrixProduct(const double* a, const double* b, double* c, int l, int n, int m) {
  // Clamping before the views are built turns a negative extent into empty loops and a zero-length
  // clear instead of a negative size.
  const int L = ext(l), N = ext(n), M = ext(m);
  auto A = cmat(a, L, N);
  auto B = cmat(b, N, M);
  auto C = mat(c, L, M);
  zero(c, C.size());
  for (int j = 1; j <= M; ++j) {
    for (int k = 1; k <= N; ++k) {
      const double bkj = B(k, j);
      // With b(k,j) = 0 and an infinity in column k of a, the skip keeps c(:,j) finite instead of
      // adding inf*0 = NaN; a NaN b(k,j) is not equal to 0 and is still multiplied in.
      if (bkj == 0.0) continue;
      for (int i = 1; i <= L; ++i) C(i, j) += A(i, k) * bkj;
    }
  }
}

void MatrixVectorProduct(const double* a, const double* b, double* c, int n, int m) {
  const int N = ext(n), M = ext(m);
  auto A = cmat(a, N, M);
  auto B = cvec(b, M);
  auto C = vec(c, N);
  zero(c, N);
  // Column sweep: each c(i) still receives its terms in ascending j.
  for (int j = 1; j <= M; ++j) {
    const double bj = B(j);
    for (int i = 1; i <= N; ++i) C(i) += A(i, j) * bj;
  }
}

void VectorMatrixProduct(const double* a, const double* b, double* c, int n, int m) {
  const int N = ext(n), M = ext(m);
  auto A = cvec(a, M);
  auto B = cmat(b, M, N);
  auto C = vec(c, N);
  zero(c, N);
  for (int j = 1; j <= N; ++j) {
    double s = 0.0;
    // Each c(j) is the dot product of a with column j of b, gathered in a local and stored once,
    // with no zero skipping.
    for (int i = 1; i <= M; ++i) s += A(i) * B(i, j);
    C(j) = s;
  }
}

void LUMatrixVectorProduct(const double* a, const double* b, double* c, int m, int n) {
  const int N = ext(n), M = ext(m);
  auto C = vec(c, N);
  zero(c, N);
  // Formed in 64 bits so n(n+1)/2 cannot overflow int before it is compared with m; n = 3 needs 6
  // packed entries.
  const std::int64_t packed = static_cast<std::int64_t>(N) * (N + 1) / 2;
  if (packed > M) {
    report(-2, "Packed symmetric matrix holds fewer than n(n+1)/2 entries!");
    return;
  }
  auto A = cvec(a, M);
  auto B = cvec(b, N);
  index_t pos = 1;  // packed position of A(p,p)
  for (int p = 1; p <= N; ++p) {
    C(p) += A(pos) * B(p);
    // Each stored off-diagonal A(p,q) serves both triangles: it adds A(q,p) b(p) to c(q) and
    // A(p,q) b(q) to c(p), so the lower triangle is never stored.
    for (int q = p + 1; q <= N; ++q) {
      const double apq = A(pos + (q - p));
      C(q) += B(p) * apq;
      C(p) += apq * B(q);
    }
    // Row p of the packed storage holds n - p + 1 entries, so for n = 3 pos runs 1, 4, 6, the
    // positions of A(1,1), A(2,2), A(3,3).
    pos += N - p + 1;
  }
}

void DotProduct(const double* a, const double* b, double& c, int l) {
  const int L = ext(l);
  auto A = cvec(a, L);
  auto B = cvec(b, L);
  double s = 0.0;
  for (int i = 1; i <= L; ++i) s += A(i) * B(i);
  c = s;
}

void CrossProduct(const double* a, const double* b, double* c) {
  auto A = cvec(a, 3);
  auto B = cvec(b, 3);
  auto C = vec(c, 3);
  C(1) = A(2) * B(3) - A(3) * B(2);
  C(2) = A(3) * B(1) - A(1) * B(3);
  C(3) = A(1) * B(2) - A(2) * B(1);
}

void ScalarTripleProduct(const double* a, const double* b, const double* c, double& d) {
  // The intermediate b x c lives in a three-entry stack array, keeping the no-heap rule; the dot
  // product then runs with l = 3.
  double bc[3];
  CrossProduct(b, c, bc);
  DotProduct(a, bc, d, 3);
}

void VectorTripleProduct(const double* a, const double* b, const double* c, double* d) {
  double bc[3];
  // a x (b x c) is two cross products, the first into a stack buffer and the second into d.
  CrossProduct(b, c, bc);
  CrossProduct(a, bc, d);
}

void DyadenProduct(const double* a, const double* b, double* c, int m, int n) {
  const int M = ext(m), N = ext(n);
  auto A = cvec(a, M);
  auto B = cvec(b, N);
  auto C = mat(c, M, N);
  zero(c, C.size());
  // Each entry receives the single term a(i) b(j) with no zero skipping, so an infinity in a times
  // a zero in b gives NaN.
  for (int j = 1; j <= N; ++j)
    for (int i = 1; i <= M; ++i) C(i, j) += A(i) * B(j);
}

void KroneckerProduct(const double* a, const double* b, double* ab, int ma, int na, int pb, int qb) {
  const int MA = ext(ma), NA = ext(na), PB = ext(pb), QB = ext(qb);
  auto A = cmat(a, MA, NA);
  auto B = cmat(b, PB, QB);
  // The output extents ma*pb and na*qb are computed in index_t, not int.
  auto AB = mat(ab, static_cast<index_t>(MA) * PB, static_cast<index_t>(NA) * QB);
  zero(ab, AB.size());
  for (int i = 1; i <= MA; ++i)
    for (int j = 1; j <= NA; ++j) {
      const double aij = A(i, j);
      // Block (i,j) starts after (i-1) pb rows and (j-1) qb columns: with pb = 2, qb = 3, a(2,1)
      // scales b into rows 3..4, columns 1..3.
      const index_t r0 = static_cast<index_t>(i - 1) * PB;
      const index_t s0 = static_cast<index_t>(j - 1) * QB;
      for (int s = 1; s <= QB; ++s)
        for (int r = 1; r <= PB; ++r) AB(r0 + r, s0 + s) = aij * B(r, s);
    }
}

void GetHouseHolderTransformationMatrix(double* thouse, const double* v, int n) {
  const int N = ext(n);
  auto V = cvec(v, N);
  auto T = mat(thouse, N, N);
  for (int j = 1; j <= N; ++j)
    for (int i = 1; i <= N; ++i) T(i, j) = (i == j ? 1.0 : 0.0) - 2.0 * (V(i) * V(j));
}

void HadamardProduct(const double* a, const double* b, double* c, int l, int n) {
  const int L = ext(l), N = ext(n);
  auto A = cmat(a, L, N);
  auto B = cmat(b, L, N);
  auto C = mat(c, L, N);
  zero(c, C.size());
  for (int j = 1; j <= N; ++j)
    for (int i = 1; i <= L; ++i)
      if (A(i, j) != 0.0 && B(i, j) != 0.0) C(i, j) = A(i, j) * B(i, j);
}

void HadamardDivision(const double* a, const double* b, double* c, int l, int n) {
  const int L = ext(l), N = ext(n);
  auto A = cmat(a, L, N);
  auto B = cmat(b, L, N);
  auto C = mat(c, L, N);
  zero(c, C.size());
  for (int j = 1; j <= N; ++j)
    for (int i = 1; i <= L; ++i)
      if (A(i, j) != 0.0 && B(i, j) != 0.0) C(i, j) = A(i, j) / B(i, j);
}

// ------------------------------------------------------- in-place updates

void VectorSum(double* a, const double* b, int n) {
  auto A = vec(a, ext(n));
  auto B = cvec(b, ext(n));
  for (int i = 1; i <= ext(n); ++i) A(i) = A(i) + B(i);
}

void VectorSub(double* a, const double* b, int n) {
  auto A = vec(a, ext(n));
  auto B = cvec(b, ext(n));
  for (int i = 1; i <= ext(n); ++i) A(i) = A(i) - B(i);
}

void MatrixSum(double* a, const double* b, int n, int m) {
  const int N = ext(n), M = ext(m);
  auto A = mat(a, N, M);
  auto B = cmat(b, N, M);
  for (int j = 1; j <= M; ++j)
    for (int i = 1; i <= N; ++i) A(i, j) = A(i, j) + B(i, j);
}

void MatrixSub(double* a, const double* b, int n, int m) {
  const int N = ext(n), M = ext(m);
  auto A = mat(a, N, M);
  auto B = cmat(b, N, M);
  for (int j = 1; j <= M; ++j)
    for (int i = 1; i <= N; ++i) A(i, j) = A(i, j) - B(i, j);
}

void VectorAmplify(double* a, double c, int n) {
  auto A = vec(a, ext(n));
  for (int i = 1; i <= ext(n); ++i)
    if (A(i) != 0.0) A(i) = A(i) * c;
}

void MatrixAmplify(double* a, double c, int n, int m) {
  const int N = ext(n), M = ext(m);
  auto A = mat(a, N, M);
  for (int j = 1; j <= M; ++j)
    for (int i = 1; i <= N; ++i)
      if (A(i, j) != 0.0) A(i, j) = A(i, j) * c;
}

void VectorScalarMultiplication(double* a, const double* b, double c, int n) {
  auto A = vec(a, ext(n));
  auto B = cvec(b, ext(n));
  // Unlike the amplify routines, a zero b(i) is still multiplied, so c = inf with b(i) = 0 puts
  // NaN into a(i).
  for (int i = 1; i <= ext(n); ++i) A(i) = A(i) + c * B(i);
}

void MatrixScalarMultiplication(double* a, const double* b, double c, int n, int m) {
  const int N = ext(n), M = ext(m);
  auto A = mat(a, N, M);
  auto B = cmat(b, N, M);
  for (int j = 1; j <= M; ++j)
    for (int i = 1; i <= N; ++i) A(i, j) = A(i, j) + c * B(i, j);
}

// ---------------------------------------------------------- derived arrays

void MatrixShrinkage(const double* a, const double* b, double* c, double alpha, int n, int m) {
  // NaN must be mapped first: the clamps below would otherwise turn it into 0. alpha = 1.5 clamps
  // to 1 and alpha = -0.2 to 0.
  double al = std::isnan(alpha) ? 1.0 : alpha;
  al = al > 0.0 ? al : 0.0;
  al = al < 1.0 ? al : 1.0;
  const double bl = 1.0 - al;
  const int N = ext(n), M = ext(m);
  auto A = cmat(a, N, M);
  auto B = cmat(b, N, M);
  auto C = mat(c, N, M);
  // Zeros are carried over unscaled on both sides, so an exact zero never
  // meets an infinite entry of the other matrix through a zero weight.
  for (int j = 1; j <= M; ++j)
    for (int i = 1; i <= N; ++i) {
      const double x = A(i, j) != 0.0 ? A(i, j) * al : A(i, j);
      const double y = B(i, j) != 0.0 ? B(i, j) * bl : B(i, j);
      C(i, j) = x + y;
    }
}

void MatrixSymmetrize(const double* a, double* sym, int n) {
  const int N = ext(n);
  auto A = cmat(a, N, N);
  auto S = mat(sym, N, N);
  for (int j = 1; j <= N; ++j)
    for (int i = 1; i <= N; ++i) S(i, j) = (A(i, j) + A(j, i)) * 0.5;
}

void MatrixDiagonal(double* diag, const double* a, int k, int n) {
  // Formed in 64 bits so |k| of the most negative int and n - |k| cannot overflow; n = 4, k = -1
  // gives 3 entries a(2,1), a(3,2), a(4,3).
  const std::int64_t len = static_cast<std::int64_t>(n) - std::llabs(static_cast<long long>(k));
  if (len <= 0) return;
  const int N = ext(n);
  auto A = cmat(a, N, N);
  auto D = vec(diag, static_cast<index_t>(len));
  // For k >= 0 the column is offset: n = 4, k = 2 reads a(1,3), a(2,4).
  for (index_t i = 1; i <= len; ++i) D(i) = k >= 0 ? A(i, i + k) : A(i - k, i);
}

void MatrixTranspose(const double* a, double* b, int n, int m) {
  const int N = ext(n), M = ext(m);
  auto A = cmat(a, N, M);
  auto B = mat(b, M, N);
  for (int j = 1; j <= M; ++j)
    for (int i = 1; i <= N; ++i) B(j, i) = A(i, j);
}

namespace {

// Min-max scaling over `count` contiguous entries.
void normalize(const double* x, double* z, index_t count) {
  if (count <= 0) return;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The extremes start as NaN and take the first non-NaN entry; when every entry is NaN they stay
  // NaN and so does every z.
  double lo = nan, hi = nan;
  for (index_t i = 0; i < count; ++i) {
    const double v = x[i];
    if (std::isnan(v)) continue;
    if (std::isnan(lo) || v < lo) lo = v;
    if (std::isnan(hi) || v > hi) hi = v;
  }
  const double range = hi - lo;
  // x = (2, 4, 6) gives lo 2, range 4 and z = (0, 0.5, 1); a NaN entry of x stays NaN in z.
  for (index_t i = 0; i < count; ++i) z[i] = (x[i] - lo) / range;
}

}  // namespace

void MatrixNormalize(const double* x, double* z, int n, int m) {
  // The column-major n x m array is contiguous, so it is scaled as one vector of n*m entries
  // counted in index_t.
  normalize(x, z, static_cast<index_t>(ext(n)) * ext(m));
}

void VectorNormalize(const double* x, double* z, int n) { normalize(x, z, ext(n)); }

void CumulativeSum(double* csum, const double* a, int n, const double* seed) {
  // Returns before the views are built, so csum is left untouched for n < 1.
  if (n < 1) return;
  auto S = vec(csum, n);
  auto A = cvec(a, n);
  // The seed comes through an optional pointer: a = (1, 2, 3) with seed 10 gives (11, 13, 16).
  const double s0 = seed ? *seed : 0.0;
  S(1) = s0 + A(1);
  for (int i = 2; i <= n; ++i) S(i) = S(i - 1) + A(i);
}

void CumulativeProduct(double* cprod, const double* a, int n, const double* seed) {
  if (n < 1) return;
  auto P = vec(cprod, n);
  auto A = cvec(a, n);
  const double s0 = seed ? *seed : 0.0;
  // With seed 2 and a = (3, 4) the result is (6, 24); without a seed every entry is the product of
  // 0 with a.
  P(1) = s0 * A(1);
  for (int i = 2; i <= n; ++i) P(i) = P(i - 1) * A(i);
}

// ---------------------------------------------------------- scalar results

int Monoticity(const double* x, int n) {
  auto X = cvec(x, ext(n));
  bool inc_weak = true, inc_strict = true, dec_weak = true, dec_strict = true;
  // Only adjacent pairs are compared, n - 1 times; for n <= 1 all four flags stay true. (1, 2, 2)
  // keeps only inc_weak and gives 1.
  for (int i = 1; i < n; ++i) {
    const double u = X(i), v = X(i + 1);
    // Every comparison with a NaN is false, which breaks all four chains.
    inc_weak = inc_weak && v >= u;
    inc_strict = inc_strict && v > u;
    dec_weak = dec_weak && u >= v;
    dec_strict = dec_strict && u > v;
  }
  if (dec_strict) return -2;
  if (dec_weak) return -1;
  if (inc_strict) return 2;
  if (inc_weak) return 1;
  return 0;
}

double Trace(const double* x, int n) {
  const int N = ext(n);
  auto X = cmat(x, N, N);
  double t = 0.0;
  for (int i = 1; i <= N; ++i) t += X(i, i);
  return t;
}

double EuclideanAngle(const double* x, const double* y, int n) {
  const int N = ext(n);
  auto X = cvec(x, N);
  auto Y = cvec(y, N);
  double xy = 0.0, xx = 0.0, yy = 0.0;
  for (int i = 1; i <= N; ++i) {
    xy += X(i) * Y(i);
    xx += X(i) * X(i);
    yy += Y(i) * Y(i);
  }
  double c = xy / (std::sqrt(xx) * std::sqrt(yy));
  c = c > -1.0 ? c : -1.0;  // a NaN cosine (zero vector) counts as -1
  // The clamp also absorbs rounding slightly past plus or minus 1, where acos would return NaN; x
  // = (1, 0), y = (0, 1) gives pi/2.
  c = c < 1.0 ? c : 1.0;
  return std::acos(c);
}

double EuclideanDistance(const double* x, const double* y, int n) {
  const int N = ext(n);
  auto X = cvec(x, N);
  auto Y = cvec(y, N);
  double s = 0.0;
  for (int i = 1; i <= N; ++i) {
    const double d = X(i) - Y(i);
    s += d * d;
  }
  return std::sqrt(s);
}

double VectorNorm(const double* x, int n) {
  const int N = ext(n);
  auto X = cvec(x, N);
  double s = 0.0;
  for (int i = 1; i <= N; ++i) s += X(i) * X(i);
  return std::sqrt(s);
}

double MatrixNorm(const double* x, int n, int m) {
  // Tests the raw extents and returns 0 before any view is built, so negative extents never reach
  // cmat.
  if (n < 1 || m < 1) return 0.0;
  auto X = cmat(x, n, m);
  double s = 0.0;
  for (int j = 1; j <= m; ++j)
    for (int i = 1; i <= n; ++i) s += X(i, j) * X(i, j);
  return std::sqrt(s);
}

double LpVectorNorm(const double* x, double p, int n) {
  if (n < 1) return 0.0;
  const double pp = floor_exponent(p);
  auto X = cvec(x, n);
  double s = 0.0;
  // x = (3, -4) with p = 2 gives (9 + 16)^(1/2) = 5; with p = 1 it gives 7.
  for (int i = 1; i <= n; ++i) s += std::pow(std::fabs(X(i)), pp);
  return std::pow(s, 1.0 / pp);
}

double LpMatrixNorm(const double* x, double p, int n, int m) {
  if (n < 1 || m < 1) return 0.0;
  const double pp = floor_exponent(p);
  auto X = cmat(x, n, m);
  double s = 0.0;
  for (int j = 1; j <= m; ++j)
    for (int i = 1; i <= n; ++i) s += std::pow(std::fabs(X(i, j)), pp);
  // Every entry counts once, in column order, exactly as LpVectorNorm would over the n*m entries.
  return std::pow(s, 1.0 / pp);
}

}  // namespace taviro::math
