#include "math/linalg.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/array.hpp"
#include "core/errorhandling.hpp"
#include "math/arith.hpp"
#include "math/lapack.hpp"

namespace taviro::math {

using lapack::Work;

namespace {

// Negative extents mean "nothing" for sizing buffers and loops; the LAPACK
// front ends still see the original value and refuse it there.
constexpr index_t ext(int n) { return n > 0 ? n : 0; }

// Stack capacities: matrices up to 8 x 8 and their LAPACK workspaces.
constexpr std::size_t kSmallMat = 64;
constexpr std::size_t kSmallVec = 8;
constexpr std::size_t kSmallWork = 320;

// Deletion mark of the first minor: the negative of the largest double.
constexpr double kDeleted = -std::numeric_limits<double>::max();

void copy(const double* from, double* to, index_t count) {
  for (index_t i = 0; i < count; ++i) to[i] = from[i];
}

void fill(double* p, index_t count, double v) {
  for (index_t i = 0; i < count; ++i) p[i] = v;
}

// Integer product that wraps around like the two's-complement hardware
// multiply instead of overflowing into undefined behaviour.
int wrap_mul(int a, int b) {
  return static_cast<int>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

// Cofactor expansion along the first row of the order-n matrix a; `scratch`
// holds room for the minors of every lower level, (n-1)^2 + (n-2)^2 + ...
double cofactor_expansion(const double* a, int n, int flag, double* scratch) {
  if (n < 1) return 0.0;
  auto A = cmat(a, n, n);
  if (n == 1) return A(1, 1);
  const int nb = n - 1;
  auto B = mat(scratch, nb, nb);
  double* deeper = scratch + static_cast<index_t>(nb) * nb;
  double pd = 0.0;
  int s = 1;
  for (int i = 1; i <= n; ++i) {
    // B = a without row 1 and column i, remaining columns in order.
    for (int jb = 1, j = 1; j <= n; ++j) {
      if (j == i) continue;
      for (int r = 2; r <= n; ++r) B(r - 1, jb) = A(r, j);
      ++jb;
    }
    const double t = cofactor_expansion(scratch, nb, flag, deeper);
    pd += (static_cast<double>(s) * A(1, i)) * t;
    s = wrap_mul(s, flag);
  }
  return pd;
}

}  // namespace

void MatrixInverse(const double* a, double* ainv, int n) {
  const index_t nn = ext(n) * ext(n);
  Work<double, kSmallMat> w(nn);
  Work<int, kSmallVec> ipiv(ext(n));
  Work<double, kSmallVec> work(std::max<index_t>(ext(n), 1));
  copy(a, w.data(), nn);
  int info = 0;
  lapack::dgetrf(n, n, w.data(), n, ipiv.data(), info);
  if (info != 0) report(-2, "Matrix inverse becomes numerically singular!");
  // The inversion runs whatever the factorisation gave; for an exactly
  // singular factor dgetri returns at once and leaves the factors in place.
  lapack::dgetri(n, w.data(), n, ipiv.data(), work.data(), n, info);
  if (info != 0) report(-2, "Matrix inversion failed!");
  copy(w.data(), ainv, nn);
}

double LUFactDeterminant(const double* a, int n) {
  const index_t nn = ext(n) * ext(n);
  Work<double, kSmallMat> w(nn);
  Work<int, kSmallVec> ipiv(ext(n));
  copy(a, w.data(), nn);
  int info = 0;
  lapack::dgetrf(n, n, w.data(), n, ipiv.data(), info);
  if (info != 0) {
    report(-2, "Singularity in LU-factorization computation");
    return 0.0;
  }
  auto W = cmat(w.data(), n, n);
  double lud = 1.0;
  for (int j = 1; j <= n; ++j) {
    lud *= W(j, j);
    if (ipiv[j - 1] != j) lud = -lud;
  }
  return lud;
}

double Determinant(const double* a, int n, const int* pdflag) {
  const int flag = pdflag ? *pdflag : -1;
  if (n < 1) return 0.0;
  // Room for the minors of all levels: sum of l^2 for l = 1..n-1.
  const index_t nb = n - 1;
  const index_t room = std::max<index_t>(nb * (nb + 1) * (2 * nb + 1) / 6, 1);
  Work<double, 256> scratch(room);
  return cofactor_expansion(a, n, flag, scratch.data());
}

void MatrixEigenvalues(const double* a, double* d, int n) {
  const index_t nn = ext(n) * ext(n);
  Work<double, kSmallMat> t(nn);
  Work<double, kSmallVec> e(std::max<index_t>(ext(n) - 1, 1));
  Work<double, kSmallVec> tau(std::max<index_t>(ext(n), 1));
  copy(a, t.data(), nn);
  int info = 0;
  double query = 0.0;
  lapack::dsytrd('U', n, t.data(), n, d, e.data(), tau.data(), &query, -1, info);
  const int lwork = std::max(lapack::workspace_size(query), 1);
  Work<double, kSmallWork> work(lwork);
  lapack::dsytrd('U', n, t.data(), n, d, e.data(), tau.data(), work.data(), lwork, info);
  lapack::dsterf(n, d, e.data(), info);
}

void MatrixEigenVectors(const double* a, double* z, int n, double* eigvals) {
  bool wanted = eigvals != nullptr;
  for (index_t i = 0; wanted && i < ext(n); ++i) wanted = eigvals[i] < 0.0;  // NaN: not negative
  const index_t nn = ext(n) * ext(n);
  Work<double, kSmallVec> lambda(std::max<index_t>(ext(n), 1));
  // The query leaves the matrix alone, so z already serves as the work copy.
  copy(a, z, nn);
  int info = 0;
  double query = 0.0;
  lapack::dsyev('V', 'U', n, z, n, lambda.data(), &query, -1, info);
  const int lwork = std::max(3 * n - 1, lapack::workspace_size(query));
  Work<double, kSmallWork> work(std::max(lwork, 1));
  lapack::dsyev('V', 'U', n, z, n, lambda.data(), work.data(), lwork, info);
  if (wanted) copy(lambda.data(), eigvals, ext(n));
}

void SingularValueDecomposition(const double* a, double* u, double* s, double* v, int m, int n) {
  const index_t M = ext(m), N = ext(n);
  fill(u, M * M, 0.0);
  fill(s, M * N, 0.0);
  fill(v, N * N, 0.0);
  Work<double, kSmallMat> w(M * N);
  Work<double, kSmallVec> sigma(std::max<index_t>(std::min(M, N), 1));
  copy(a, w.data(), M * N);
  const int lda = std::max(m, 1);
  int info = 0;
  double query = 0.0;
  // u and v have exactly the layout of LAPACK's U and VT (leading dimensions
  // m and n), so they receive the vectors directly.
  lapack::dgesvd('A', 'A', m, n, w.data(), lda, sigma.data(), u, m, v, n, &query, -1, info);
  const int lwork = std::max(lapack::workspace_size(query), 1);
  Work<double, 512> work(lwork);
  copy(a, w.data(), M * N);
  lapack::dgesvd('A', 'A', m, n, w.data(), lda, sigma.data(), u, m, v, n, work.data(), lwork, info);
  auto S = mat(s, M, N);
  for (index_t k = 1; k <= std::min(M, N); ++k) S(k, k) = sigma[k - 1];
}

void CholeskyFactorization(const double* a, double* c, int n) {
  const index_t nn = ext(n) * ext(n);
  Work<double, kSmallMat> w(nn);
  copy(a, w.data(), nn);
  fill(c, nn, kCholeskyFailed);
  int info = 0;
  lapack::dpotrf('U', n, w.data(), std::max(n, 1), info);
  if (info == 0) copy(w.data(), c, nn);
}

void GeneralMatrixProduct(double* d, double alpha, const double* a, const double* b, double beta,
                          const double* c, int m, int n, int k, std::string_view sa, std::string_view sb) {
  copy(c, d, ext(m) * ext(n));
  const char ta = sa.empty() ? ' ' : sa.front();
  const char tb = sb.empty() ? ' ' : sb.front();
  const int lda = (ta == 'N' || ta == 'n') ? m : k;
  const int ldb = (tb == 'N' || tb == 'n') ? k : n;
  lapack::dgemm(ta, tb, m, n, k, alpha, a, lda, b, ldb, beta, d, m);
}

void PowerIteration(double& eigenval, double* eigenvec, const double* a, int n, const int* maxiter,
                    const double* startvec, const double* abstol) {
  const int limit = maxiter ? *maxiter : 2000;
  const double tol = abstol ? *abstol : 1e-10;
  const index_t N = ext(n);
  Work<double, 16> xw(N), yw(N), dw(N);
  double *x = xw.data(), *y = yw.data(), *diff = dw.data();
  if (startvec)
    copy(startvec, x, N);
  else
    fill(x, N, 1.0);

  eigenval = 0.0;
  double delta = 1.0;
  for (int count = 0; delta > tol && count < limit; ++count) {
    MatrixVectorProduct(a, x, y, n, n);
    // Index of the largest magnitude: first on ties, NaN skipped, 1 if all NaN.
    index_t k = 0;
    double big = -1.0;
    for (index_t i = 0; i < N; ++i) {
      const double m = std::fabs(y[i]);
      if (m > big) {
        big = m;
        k = i;
      }
    }
    VectorAmplify(y, 1.0 / VectorNorm(y, n), n);
    // The iterate may flip sign each step for a negative dominant eigenvalue:
    // compare with the previous iterate in the orientation of the new one.
    const bool negative = N > 0 && std::signbit(y[k] * x[k]);
    for (index_t i = 0; i < N; ++i) diff[i] = negative ? y[i] + x[i] : y[i] - x[i];
    delta = VectorNorm(diff, n);
    copy(y, x, N);
  }
  // A NaN change never converged either: the iterate carries no eigenvector.
  if (delta > tol || std::isnan(delta)) report(-2, "No convergence in von Mises eigenvalue computation");
  copy(x, eigenvec, N);
  MatrixVectorProduct(a, x, y, n, n);
  DotProduct(x, y, eigenval, n);
}

void ConjugateGradient(double* xgrad, const double* a, const double* b, const double* x0, int n, int m) {
  const index_t M = ext(m);
  fill(xgrad, M, 0.0);
  if (n != m) {
    report(-2, "Conjugate gradient method requires a square matrix!");
    return;
  }
  Work<double, 16> rw(M), pw(M), qw(M);
  double *r = rw.data(), *p = pw.data(), *q = qw.data();
  // The residual is judged against the right-hand side, so that the answer
  // does not depend on the units of a and b.  With b = 0 the solution is 0;
  // a NaN in b is carried into the scale, so that it reaches the step test.
  double bmax = 0.0;
  for (index_t i = 0; i < M; ++i) bmax = std::isnan(b[i]) ? b[i] : std::max(bmax, std::fabs(b[i]));
  if (bmax == 0.0) {
    for (index_t i = 0; i < M; ++i) xgrad[i] = -x0[i];
    return;
  }
  double bb = 0.0;  // |b|^2 / bmax^2, free of underflow
  for (index_t i = 0; i < M; ++i) bb += (b[i] / bmax) * (b[i] / bmax);
  const double tol = 1e-10 * bmax * std::sqrt(bb);
  MatrixVectorProduct(a, x0, q, n, m);
  for (index_t i = 0; i < M; ++i) r[i] = b[i] - q[i];
  copy(r, p, M);
  double rho = 0.0;
  DotProduct(r, r, rho, m);
  // A start that already meets the stop needs no correction.
  double rho_new = rho;
  if (std::sqrt(rho) <= tol) return;
  for (int it = 1; it <= m; ++it) {
    MatrixVectorProduct(a, p, q, n, m);
    double pq = 0.0;
    DotProduct(p, q, pq, m);
    // A breakdown keeps the correction of the steps before it: a curvature
    // pᵀAp that is not positive, or a curvature or step length that is not
    // finite (a NaN or an infinity in the input, an overflow).
    const bool finite = std::isfinite(pq);
    if (finite && pq <= 0.0) {
      report(-2, "Conjugate gradient method: the matrix is not positive definite");
      return;
    }
    const double alpha = rho / pq;
    if (!finite || !std::isfinite(alpha)) {
      report(-2, "Conjugate gradient method: the step is not finite");
      return;
    }
    VectorScalarMultiplication(xgrad, p, alpha, m);
    VectorScalarMultiplication(r, q, -alpha, m);
    rho_new = 0.0;
    DotProduct(r, r, rho_new, m);
    if (std::sqrt(rho_new) <= tol) return;
    const double beta = rho_new / rho;
    for (index_t i = 0; i < M; ++i) p[i] = r[i] + beta * p[i];
    rho = rho_new;
  }
  if (m > 0 && std::sqrt(rho_new) > tol)
    report(-1, "Conjugate gradient method: no convergence within m steps");
}

double VectorModalAssuranceCriterion(const double* a, const double* b, int n) {
  double ab = 0.0, aa = 0.0, bb = 0.0;
  for (index_t i = 0; i < ext(n); ++i) {
    ab += a[i] * b[i];
    aa += a[i] * a[i];
    bb += b[i] * b[i];
  }
  return (ab * ab) / (aa * bb);
}

void MatrixModalAssuranceCriterion(const double* xs, const double* ys, double* mac, int n) {
  const index_t N = ext(n);
  Work<double, kSmallMat> zx(N * N), zy(N * N);
  MatrixEigenVectors(xs, zx.data(), n);
  MatrixEigenVectors(ys, zy.data(), n);
  auto ZX = cmat(zx.data(), N, N);
  auto ZY = cmat(zy.data(), N, N);
  auto MAC = mat(mac, N, N);
  for (index_t k = 1; k <= N; ++k)
    for (index_t j = 1; j <= N; ++j)
      MAC(j, k) = VectorModalAssuranceCriterion(ZX.col(j).data(), ZY.col(k).data(), n);
}

double GetPrincipleMinor(const double* sm, int i, int k) {
  if (i > k) {
    report(-2, "Index of the minor lies outside the matrix!");
    return 0.0;
  }
  auto SM = cmat(sm, k, k);
  if (i == 1) return SM(1, 1);
  // Orders below 1 reach the LU factorisation, which refuses them.
  const index_t I = ext(i);
  Work<double, kSmallMat> w(I * I);
  auto W = mat(w.data(), I, I);
  for (index_t c = 1; c <= I; ++c)
    for (index_t r = 1; r <= I; ++r) W(r, c) = SM(r, c);
  return LUFactDeterminant(w.data(), i);
}

double GetFirstMinor(const double* sm, int i, int j, int k) {
  if (k <= 1) {
    // A minor of order below 1: the LU factorisation refuses the order.
    double none = 0.0;
    return LUFactDeterminant(&none, k - 1);
  }
  if (i < 1 || i > k || j < 1 || j > k) {
    report(-2, "Index of the minor lies outside the matrix!");
    return 0.0;
  }
  const index_t K = k, K1 = k - 1;
  auto SM = cmat(sm, K, K);
  // T = sm^T with row i and column j marked as deleted.
  Work<double, kSmallMat> tw(K * K);
  auto T = mat(tw.data(), K, K);
  for (index_t c = 1; c <= K; ++c)
    for (index_t r = 1; r <= K; ++r) T(r, c) = SM(c, r);
  for (index_t c = 1; c <= K; ++c) T(i, c) = kDeleted;
  for (index_t r = 1; r <= K; ++r) T(r, j) = kDeleted;
  // Gather the survivors column by column into a (k-1) x (k-1) matrix G;
  // an entry of sm equal to the mark is dropped too, so G may not fill up:
  // what is left stays zero.
  Work<double, kSmallMat> gw(K1 * K1), hw(K1 * K1);
  double* g = gw.data();
  fill(g, K1 * K1, 0.0);
  index_t filled = 0;
  for (index_t p = 0; p < K * K && filled < K1 * K1; ++p)
    if (tw[p] != kDeleted) g[filled++] = tw[p];
  MatrixTranspose(g, hw.data(), k - 1, k - 1);
  return LUFactDeterminant(hw.data(), k - 1);
}

double GetCofactor(double mij, int i, int j) {
  const std::int64_t ij = static_cast<std::int64_t>(i) + j;
  return (ij % 2 == 0 ? 1.0 : -1.0) * mij;
}

}  // namespace taviro::math
