// Dense linear algebra of the `math` module: inversion and determinants
// through LU, the cofactor-expansion determinant (or permanent), symmetric
// eigenvalues and eigenvectors, the singular value decomposition, the
// Cholesky factorisation, the general matrix product, the dominant eigenpair
// by power iteration, conjugate gradients, minors and cofactors, and the
// modal assurance criterion.
//
// Factorisations and products go to LAPACK/BLAS through math/lapack.hpp.
// Inputs are never modified: whatever LAPACK overwrites is a private copy.
// Small problems (orders up to 8) keep their copies and workspaces on the
// stack, so the 3 x 3 and 6 x 6 inverses and eigenvalue problems that the
// material routines solve at every integration point never allocate.
//
// Failures go to the error record (code -2); the Cholesky factorisation
// signals failure only through its marker, every entry of the result equal
// to kCholeskyFailed.  An illegal LAPACK argument (an order of 0, a minor of
// order below 1) ends the process with the LAPACK message and status 1.
#pragma once

#include <limits>
#include <string_view>

namespace taviro::math {

// Marker left in every entry of a failed Cholesky factorisation.
inline constexpr double kCholeskyFailed = -std::numeric_limits<double>::max();

// ainv(n,n) = inverse of a(n,n) through dgetrf/dgetri.  A singular matrix
// records -2 "Matrix inverse becomes numerically singular!" (ainv then holds
// whatever LAPACK left and is no inverse).
void MatrixInverse(const double* a, double* ainv, int n);

// Determinant of a(n,n) from its LU factors; 0 and a -2 report when the
// factorisation meets an exactly zero pivot.
double LUFactDeterminant(const double* a, int n);

// Recursive cofactor expansion along the first row: the determinant with
// pdflag = -1 (the default), the permanent with +1; any other integer
// weights the i-th term of every level by pdflag^(i-1).  n = 1 gives
// a(1,1), n < 1 gives 0.  Costs n! products: meant for small orders.
double Determinant(const double* a, int n, const int* pdflag = nullptr);

// Eigenvalues of the symmetric matrix whose upper triangle is that of
// a(n,n), ascending, into d(n) (tridiagonal reduction + root-free QR).
void MatrixEigenvalues(const double* a, double* d, int n);

// Orthonormal eigenvectors of the symmetric matrix (upper triangle of a)
// as the columns of z(n,n), ascending eigenvalue order.  The eigenvalues are
// written to eigvals(n) only when it is given and every entry is negative on
// entry (fill it with -1 to ask for them); otherwise it is left alone.
void MatrixEigenVectors(const double* a, double* z, int n, double* eigvals = nullptr);

// a(m,n) = u(m,m) s(m,n) v(n,n): s is zero except s(k,k) = sigma_k
// (descending), v holds the right singular vectors as rows.
void SingularValueDecomposition(const double* a, double* u, double* s, double* v, int m, int n);

// Upper Cholesky factor R (a = R^T R) in the upper triangle of c(n,n); the
// strictly lower triangle is a's.  On failure every entry is kCholeskyFailed
// and nothing is reported.
void CholeskyFactorization(const double* a, double* c, int n);

// d(m,n) = alpha op(a) op(b) + beta c through dgemm; sa, sb are "N" (as
// stored) or "T"/"C" (transposed), either case.  a is stored m x k for "N"
// and k x m otherwise, b k x n for "N" and n x k otherwise.
void GeneralMatrixProduct(double* d, double alpha, const double* a, const double* b, double beta,
                          const double* c, int m, int n, int k, std::string_view sa, std::string_view sb);

// Dominant eigenpair of a(n,n) by von Mises iteration from startvec (all
// ones by default), at most maxiter (2000) steps, until the change of the
// unit iterate is at most abstol (1e-10).  eigenval is the Rayleigh quotient
// of the final iterate.  A change still above the tolerance (or NaN) at the
// end records -2 "No convergence in von Mises eigenvalue computation".
void PowerIteration(double& eigenval, double* eigenvec, const double* a, int n, const int* maxiter = nullptr,
                    const double* startvec = nullptr, const double* abstol = nullptr);

// Conjugate gradients for a(n,m) x = b from x0, returning the correction
// xgrad(m) (x0 + xgrad solves the system).  The matrix must be square
// (symmetric positive definite for convergence); a non-square one records
// -2 and returns zeros.  Started at the exact solution (zero residual) the
// first step divides 0 by 0 and xgrad comes back as NaN.
void ConjugateGradient(double* xgrad, const double* a, const double* b, const double* x0, int n, int m);

// MAC(a, b) = (a.b)^2 / ((a.a)(b.b)); NaN for a zero or empty vector.
double VectorModalAssuranceCriterion(const double* a, const double* b, int n);

// mac(j,k) = MAC of eigenvector j of xs and eigenvector k of ys (both
// symmetric, ascending eigenvalue order).
void MatrixModalAssuranceCriterion(const double* xs, const double* ys, double* mac, int n);

// Leading principal minor of order i of sm(k,k).  An order above k is
// refused with a -2 report and value 0.
double GetPrincipleMinor(const double* sm, int i, int k);

// The minor of sm(k,k) with row j and column i deleted (the (i,j) minor of
// sm^T; the (i,j) minor for symmetric sm).  Indices outside 1..k are refused
// with a -2 report and value 0.
double GetFirstMinor(const double* sm, int i, int j, int k);

// (-1)^(i+j) mij.
double GetCofactor(double mij, int i, int j);

}  // namespace taviro::math
