/*
 * Front ends to the reference LAPACK and BLAS routines. Each one checks its arguments in the order
 * and with the positions of the Fortran routine, and reports an illegal one through
 * illegal_argument, which passes a one-line message to stop with code 1. It then calls the Fortran
 * symbol with every scalar passed by address and 1 as each hidden character length. The eigenvalue
 * and singular value front ends first scan their input; on any infinity or NaN they fill the
 * results with NaN and set a positive info without calling the kernel. A workspace query (lwork
 * -1) skips both the lwork check and that scan, and workspace_size turns the queried size into an
 * int.
 */
#include "math/lapack.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <cstdio>
#include <string>

#include "core/stop.hpp"

// Reference LAPACK and BLAS, gfortran calling convention: every argument by
// reference, one hidden character length (size_t) per character argument,
// appended after the regular arguments in their order.
extern "C" {
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
void dgetri_(const int* n, double* a, const int* lda, const int* ipiv, double* work, const int* lwork,
             int* info);
void dsytrd_(const char* uplo, const int* n, double* a, const int* lda, double* d, double* e, double* tau,
             double* work, const int* lwork, int* info, std::size_t uplo_len);
void dsterf_(const int* n, double* d, double* e, int* info);
void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w,
            double* work, const int* lwork, int* info, std::size_t jobz_len, std::size_t uplo_len);
void dgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n, double* a, const int* lda,
             double* s, double* u, const int* ldu, double* vt, const int* ldvt, double* work,
             const int* lwork, int* info, std::size_t jobu_len, std::size_t jobvt_len);
void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info, std::size_t uplo_len);
void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
            const double* alpha, const double* a, const int* lda, const double* b, const int* ldb,
            const double* beta, double* c, const int* ldc, std::size_t transa_len, std::size_t transb_len);
}

namespace taviro::lapack {

namespace {

// LSAME: case-insensitive comparison of one character.
bool same(char c, char ref) {
  // Only c is folded, so ref must be upper case: same('u', 'U') is true but same('U', 'u') is
  // false.
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return c == ref;
}

// Lower bound of a leading dimension, so an empty matrix (m = 0) still needs lda >= 1.
int max1(int v) { return v > 1 ? v : 1; }

// The iterative eigenvalue and singular value kernels of the reference
// library may loop for ever on infinities or NaN (every convergence test
// with NaN fails).  Such input never reaches them: the front ends answer
// with NaN results and a positive info ("did not converge") instead.
// `upper`/`lower`: only that triangle of the square matrix is read.
bool finite_matrix(const double* a, int m, int n, int lda, char part = 'A') {
  // Indices are 64-bit so that i + j*lda cannot overflow int. With 'U', column j reads rows 0..j;
  // with 'L', rows j..m-1; for example n = 3 with 'U' reads 1, 2, then 3 entries.
  for (long long j = 0; j < n; ++j) {
    long long lo = 0, hi = m;
    if (part == 'U') hi = std::min<long long>(j + 1, m);
    if (part == 'L') lo = j;
    for (long long i = lo; i < hi; ++i)
      if (!std::isfinite(a[i + j * static_cast<long long>(lda)])) return false;
  }
  return true;
}

// A count of zero or less writes nothing.
void fill_nan(double* p, long long count) {
  for (long long i = 0; i < count; ++i) p[i] = std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

void illegal_argument(std::string_view routine, int position) {
  // The reference XERBLA format: ( ' ** On entry to ', A, ' parameter number ',
  // I2, ' had ', 'an illegal value' ); I2 overflows to "**" beyond 99.
  char num[8];
  // %2d pads to two columns, so position 4 prints as " 4" and the line reads "parameter number  4"
  // with two spaces.
  if (position >= -9 && position <= 99)
    std::snprintf(num, sizeof num, "%2d", position);
  else
    std::snprintf(num, sizeof num, "**");
  std::string line = " ** On entry to ";
  line.append(routine);
  line += " parameter number ";
  line += num;
  line += " had an illegal value";
  stop(1, line);
}

void out_of_memory() {
  stop(1, "Operating system error: Cannot allocate memory\nAllocation would exceed memory limit");
}

// Non-positive or NaN sizes give 0, sizes at or above INT_MAX give INT_MAX, and others are
// truncated (17.9 gives 17).
int workspace_size(double query) {
  if (!(query > 0.0)) return 0;  // also NaN
  if (query >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int>(query);
}

// Positions count the Fortran arguments from 1 (a is 3, lda is 4); ipiv and info are not checked.
void dgetrf(int m, int n, double* a, int lda, int* ipiv, int& info) {
  if (m < 0) illegal_argument("DGETRF", 1);
  if (n < 0) illegal_argument("DGETRF", 2);
  if (lda < max1(m)) illegal_argument("DGETRF", 4);
  dgetrf_(&m, &n, a, &lda, ipiv, &info);
}

void dgetri(int n, double* a, int lda, const int* ipiv, double* work, int lwork, int& info) {
  const bool query = lwork == -1;
  if (n < 0) illegal_argument("DGETRI", 1);
  if (lda < max1(n)) illegal_argument("DGETRI", 3);
  // A query with lwork -1 passes this check.
  if (lwork < max1(n) && !query) illegal_argument("DGETRI", 6);
  dgetri_(&n, a, &lda, ipiv, work, &lwork, &info);
}

void dsytrd(char uplo, int n, double* a, int lda, double* d, double* e, double* tau, double* work, int lwork,
            int& info) {
  const bool query = lwork == -1;
  if (!same(uplo, 'U') && !same(uplo, 'L')) illegal_argument("DSYTRD", 1);
  if (n < 0) illegal_argument("DSYTRD", 2);
  if (lda < max1(n)) illegal_argument("DSYTRD", 4);
  if (lwork < 1 && !query) illegal_argument("DSYTRD", 9);
  dsytrd_(&uplo, &n, a, &lda, d, e, tau, work, &lwork, &info, 1);
}

void dsterf(int n, double* d, double* e, int& info) {
  if (n < 0) illegal_argument("DSTERF", 1);
  // d holds n entries and e holds n - 1, each checked as one column; for n = 0 nothing is read. On
  // a non-finite entry, e is left as given and info is set to n.
  if (!finite_matrix(d, n, 1, n) || !finite_matrix(e, n - 1, 1, n)) {
    fill_nan(d, n);
    info = std::max(n, 1);
    return;
  }
  dsterf_(&n, d, e, &info);
}

void dsyev(char jobz, char uplo, int n, double* a, int lda, double* w, double* work, int lwork, int& info) {
  const bool query = lwork == -1;
  if (!same(jobz, 'V') && !same(jobz, 'N')) illegal_argument("DSYEV", 1);
  if (!same(uplo, 'L') && !same(uplo, 'U')) illegal_argument("DSYEV", 2);
  if (n < 0) illegal_argument("DSYEV", 3);
  if (lda < max1(n)) illegal_argument("DSYEV", 5);
  // 3n - 1 in 64 bits: no overflow for the largest orders.
  const long long minwork = std::max(1LL, 3LL * n - 1);
  if (lwork < minwork && !query) illegal_argument("DSYEV", 8);
  // Only the triangle named by uplo is scanned, as it is the only part read; a query skips the
  // scan.
  if (!query && !finite_matrix(a, n, n, lda, same(uplo, 'U') ? 'U' : 'L')) {
    fill_nan(w, n);
    // With jobz 'N' the matrix a is left as given; with 'V' its n x n eigenvector block is set to
    // NaN.
    if (same(jobz, 'V'))
      for (long long j = 0; j < n; ++j) fill_nan(a + j * static_cast<long long>(lda), n);
    info = std::max(n, 1);
    return;
  }
  dsyev_(&jobz, &uplo, &n, a, &lda, w, work, &lwork, &info, 1, 1);
}

void dgesvd(char jobu, char jobvt, int m, int n, double* a, int lda, double* s, double* u, int ldu, double* vt,
            int ldvt, double* work, int lwork, int& info) {
  const bool query = lwork == -1;
  const bool wntua = same(jobu, 'A'), wntus = same(jobu, 'S'), wntuo = same(jobu, 'O'), wntun = same(jobu, 'N');
  const bool wntva = same(jobvt, 'A'), wntvs = same(jobvt, 'S'), wntvo = same(jobvt, 'O'),
             wntvn = same(jobvt, 'N');
  const int minmn = std::min(m, n);
  if (!(wntua || wntus || wntuo || wntun)) illegal_argument("DGESVD", 1);
  // jobu and jobvt both 'O' is reported at position 2.
  if (!(wntva || wntvs || wntvo || wntvn) || (wntvo && wntuo)) illegal_argument("DGESVD", 2);
  if (m < 0) illegal_argument("DGESVD", 3);
  if (n < 0) illegal_argument("DGESVD", 4);
  if (lda < max1(m)) illegal_argument("DGESVD", 6);
  // ldu >= m is demanded only when u is written (jobu 'A' or 'S').
  if (ldu < 1 || ((wntua || wntus) && ldu < m)) illegal_argument("DGESVD", 9);
  if (ldvt < 1 || (wntva && ldvt < n) || (wntvs && ldvt < minmn)) illegal_argument("DGESVD", 11);
  // Minimal workspace, as the routine derives it: 5 min(m,n) for the paths
  // that skip the vectors of the long side, max(3 min + max, 5 min) otherwise.
  long long minwork = 1;
  if (minmn > 0) {
    const int maxmn = std::max(m, n);
    // Truncated after the float product: minmn 10 gives 16, and minmn 3 gives 4.
    const int mnthr = static_cast<int>(static_cast<float>(minmn) * 1.6f);  // ILAENV(6, 'DGESVD', ...)
    // For m = 100, n = 10: jobu 'N' gives max(40, 50) = 50, while jobu 'A' gives max(30 + 100, 50)
    // = 130.
    const bool long_side_skipped = maxmn >= mnthr && (m >= n ? wntun : wntvn);
    const long long bdspac = 5LL * minmn;
    minwork = long_side_skipped ? std::max(4LL * minmn, bdspac) : std::max(3LL * minmn + maxmn, bdspac);
  }
  if (lwork < minwork && !query) illegal_argument("DGESVD", 13);
  if (!query && !finite_matrix(a, m, n, lda)) {
    // The largest singular value of a matrix with an infinity (and no NaN)
    // is infinite; nothing else is known.
    fill_nan(s, minmn);
    // The whole m x n matrix is scanned again to tell an infinity from a NaN.
    bool nan = false, inf = false;
    for (long long j = 0; j < n; ++j)
      for (long long i = 0; i < m; ++i) {
        const double x = a[i + j * static_cast<long long>(lda)];
        nan = nan || std::isnan(x);
        inf = inf || std::isinf(x);
      }
    // If any NaN is present, s[0] stays NaN even when an infinity is also present.
    if (inf && !nan && minmn > 0) s[0] = std::numeric_limits<double>::infinity();
    // u has m rows and gets m columns for 'A' or min(m, n) for 'S'.
    if (wntua || wntus)
      for (long long j = 0; j < (wntua ? m : minmn); ++j) fill_nan(u + j * static_cast<long long>(ldu), m);
    // vt has n columns and gets n rows for 'A' or min(m, n) for 'S'.
    if (wntva || wntvs)
      for (long long j = 0; j < n; ++j) fill_nan(vt + j * static_cast<long long>(ldvt), wntva ? n : minmn);
    info = std::max(minmn, 1);
    return;
  }
  dgesvd_(&jobu, &jobvt, &m, &n, a, &lda, s, u, &ldu, vt, &ldvt, work, &lwork, &info, 1, 1);
}

// No finiteness scan here; the input goes straight to the factorisation.
void dpotrf(char uplo, int n, double* a, int lda, int& info) {
  if (!same(uplo, 'U') && !same(uplo, 'L')) illegal_argument("DPOTRF", 1);
  if (n < 0) illegal_argument("DPOTRF", 2);
  if (lda < max1(n)) illegal_argument("DPOTRF", 4);
  dpotrf_(&uplo, &n, a, &lda, &info, 1);
}

void dgemm(char transa, char transb, int m, int n, int k, double alpha, const double* a, int lda,
           const double* b, int ldb, double beta, double* c, int ldc) {
  // 'C' and 'T' are handled alike. With transa 'T', m = 3 and k = 5, a has k rows, so lda must be
  // at least 5.
  const bool nota = same(transa, 'N'), notb = same(transb, 'N');
  const int nrowa = nota ? m : k;
  const int nrowb = notb ? k : n;
  if (!nota && !same(transa, 'C') && !same(transa, 'T')) illegal_argument("DGEMM", 1);
  if (!notb && !same(transb, 'C') && !same(transb, 'T')) illegal_argument("DGEMM", 2);
  if (m < 0) illegal_argument("DGEMM", 3);
  if (n < 0) illegal_argument("DGEMM", 4);
  if (k < 0) illegal_argument("DGEMM", 5);
  if (lda < max1(nrowa)) illegal_argument("DGEMM", 8);
  if (ldb < max1(nrowb)) illegal_argument("DGEMM", 10);
  if (ldc < max1(m)) illegal_argument("DGEMM", 13);
  dgemm_(&transa, &transb, &m, &n, &k, &alpha, a, &lda, b, &ldb, &beta, c, &ldc, 1, 1);
}

}  // namespace taviro::lapack
