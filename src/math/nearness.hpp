// Matrix nearness, singular-value norms and definiteness of the `math`
// module: Schatten, nuclear and spectral norms; the positive-definiteness
// test; the projection onto the positive semidefinite cone; Higham's nearest
// symmetric positive definite matrix and its distance; the nearest
// (optionally weighted) correlation matrix by alternating projections.
//
// "Passes the Cholesky test" below means: CholeskyFactorization of the
// matrix leaves at least one entry different from its failure marker.
//
// The repair loops that shift a matrix until it passes the Cholesky test are
// bounded: a matrix holding infinities or NaN can never pass, and a shift
// that cannot end records -2 instead of looping for ever.
#pragma once

namespace taviro::math {

// ppd(n,n) = projection of the symmetric part of a(n,n) onto the positive
// semidefinite matrices (negative eigenvalues clipped to 0).
void GetProjectedSPD(double* ppd, const double* a, int n);

// pd(n,n) = nearest symmetric positive definite matrix to a(n,n) (Higham):
// the mean of the symmetric part and its symmetric polar factor, its
// diagonal shifted until it passes the Cholesky test (at pass k by
// max(eps, spacing of doubles at its Frobenius norm) - k^2 times its
// smallest eigenvalue).  A matrix that cannot
// be repaired (non-finite entries, or no success within the shift limit)
// records -2 "No convergence in nearest SPD matrix computation" and returns
// the last shifted matrix.
void GetNearestSPD(double* pd, const double* a, int n);

// corr(n,n) = nearest correlation matrix to a(n,n), optionally weighted by
// weights(n) (all -1: unweighted), iterating until the relative changes are
// at most tol (<= 0: n eps) or maxiter passes (100) are spent; passes that
// run out with every change within max(tol, 100 n eps) count as converged.
// The final repair shifts as GetNearestSPD does with the floor eps.  cflag 1
// (Spearman) or 2 (Kendall) converts the repaired matrix and runs a second,
// unconverted pass.  No convergence returns all zeros without a report; a
// final repair that cannot succeed records -2 "No convergence in nearest
// correlation matrix repair" and also returns zeros.
void GetNearestCorrelationMatrix(double* corr, const double* a, int n, const double* weights = nullptr,
                                 const double* tol = nullptr, const int* maxiter = nullptr,
                                 const int* cflag = nullptr);

// Frobenius distance from x(n,n) to its nearest SPD matrix; 0 when x already
// passes the Cholesky test (only its upper triangle is read for that).
double GetNearestPDNorm(const double* x, int n);

// True when every eigenvalue of x (upper triangle) exceeds tolerance (1e-8
// by default) and its LU determinant is positive.
bool IsPositiveDefinite(const double* x, int n, const double* tolerance = nullptr);

// Largest singular value of x(m,n).
double SpectralNorm(const double* x, int m, int n);

// Sum of the singular values of x(m,n).
double NuclearNorm(const double* x, int m, int n);

// (sum sigma_i^p)^(1/p) over the singular values of x(m,n), with p raised to
// at least the smallest positive normal double (also for NaN).
double SchattenNorm(const double* x, double p, int m, int n);

}  // namespace taviro::math
