// Elementary vector and matrix kernels of the `math` module: products,
// in-place sums and scalings, derived arrays (diagonals, transposes,
// normalisation, running sums and products) and scalar measures (trace,
// angle, distance, norms).
//
// Conventions shared by every kernel here:
// - arrays are column-major and 1-based, passed as pointers with explicit
//   extents in the library's argument order;
// - an output array is written completely: it is set to zero (or copied
//   into) before anything is accumulated, so extents below 1 leave a
//   positive-sized output at zero and write nothing else;
// - negative extents count as 0 and nothing outside the stated extents is
//   read or written;
// - accumulation runs in ascending index order, so results are reproducible
//   bit for bit;
// - some kernels skip terms whose factor is exactly zero (noted per routine);
//   a NaN is never zero and is always processed;
// - no heap allocation: these are called per integration point.
#pragma once

namespace taviro::math {

// ---------------------------------------------------------------- products

// c(l,m) = a(l,n) b(n,m).  Column j of c gathers column k of a times b(k,j)
// for k ascending, and a zero b(k,j) is skipped, so infinities or NaNs in a
// column of a that is multiplied by an exact zero do not spread.
void MatrixProduct(const double* a, const double* b, double* c, int l, int n, int m);

// c(n) = a(n,m) b(m), each c(i) summed over j ascending (no skipping).
void MatrixVectorProduct(const double* a, const double* b, double* c, int n, int m);

// c(n) = a(m)^T b(m,n), each c(j) summed over i ascending (no skipping).
void VectorMatrixProduct(const double* a, const double* b, double* c, int n, int m);

// c(n) = A b(n) for the symmetric n x n matrix A whose upper triangle is
// packed row by row in a(m): A(1,1..n), A(2,2..n), ..., A(n,n).  `m` is the
// length of the packed storage; when it holds fewer than n(n+1)/2 entries
// the product is refused (c stays zero, error -2 is recorded).
void LUMatrixVectorProduct(const double* a, const double* b, double* c, int m, int n);

// c = sum a(i) b(i), i ascending; 0 for l < 1.
void DotProduct(const double* a, const double* b, double& c, int l);

// c(3) = a(3) x b(3).
void CrossProduct(const double* a, const double* b, double* c);

// d = a . (b x c).
void ScalarTripleProduct(const double* a, const double* b, const double* c, double& d);

// d(3) = a x (b x c).
void VectorTripleProduct(const double* a, const double* b, const double* c, double* d);

// c(m,n) = a(m) b(n)^T.
void DyadenProduct(const double* a, const double* b, double* c, int m, int n);

// ab(ma*pb, na*qb): block (i,j) is a(i,j) b.
void KroneckerProduct(const double* a, const double* b, double* ab, int ma, int na, int pb, int qb);

// thouse(n,n) = I - 2 v v^T; v is used as given (not normalised).
void GetHouseHolderTransformationMatrix(double* thouse, const double* v, int n);

// c(l,n) = a .* b where both factors are non-zero, else 0.
void HadamardProduct(const double* a, const double* b, double* c, int l, int n);

// c(l,n) = a ./ b where both a and b are non-zero, else 0 (a zero divisor
// therefore gives 0, never an infinity or NaN).
void HadamardDivision(const double* a, const double* b, double* c, int l, int n);

// ------------------------------------------------------- in-place updates

// a(n) += b(n).
void VectorSum(double* a, const double* b, int n);
// a(n) -= b(n).
void VectorSub(double* a, const double* b, int n);
// a(n,m) += b(n,m).
void MatrixSum(double* a, const double* b, int n, int m);
// a(n,m) -= b(n,m).
void MatrixSub(double* a, const double* b, int n, int m);
// a(i) *= c for every a(i) != 0; zeros stay as they are (even for c = inf).
void VectorAmplify(double* a, double c, int n);
// a(i,j) *= c for every a(i,j) != 0.
void MatrixAmplify(double* a, double c, int n, int m);
// a(n) += c b(n).
void VectorScalarMultiplication(double* a, const double* b, double c, int n);
// a(n,m) += c b(n,m).
void MatrixScalarMultiplication(double* a, const double* b, double c, int n, int m);

// ---------------------------------------------------------- derived arrays

// c(n,m) = alpha a + (1 - alpha) b with alpha clamped to [0, 1] (a NaN alpha
// counts as 1).  Only non-zero entries of a and b are scaled before the sum.
void MatrixShrinkage(const double* a, const double* b, double* c, double alpha, int n, int m);

// sym(n,n) = (a + a^T) 0.5.
void MatrixSymmetrize(const double* a, double* sym, int n);

// diag(n - |k|) = k-th diagonal of a(n,n): k = 0 main, k > 0 above, k < 0
// below.  Nothing is written when n - |k| <= 0.
void MatrixDiagonal(double* diag, const double* a, int k, int n);

// b(m,n) = a(n,m)^T.
void MatrixTranspose(const double* a, double* b, int n, int m);

// Min-max scaling of all entries of x(n,m) to [0, 1]: z = (x - xmin) /
// (xmax - xmin), NaN entries ignored for the extremes.  A constant array
// gives NaN entries (no guard).
void MatrixNormalize(const double* x, double* z, int n, int m);
// The same for a vector x(n).
void VectorNormalize(const double* x, double* z, int n);

// csum(1) = seed + a(1), csum(i) = csum(i-1) + a(i).  An omitted seed is 0.
void CumulativeSum(double* csum, const double* a, int n, const double* seed = nullptr);
// cprod(1) = seed a(1), cprod(i) = cprod(i-1) a(i).  An omitted seed is 0
// (so the result is zero unless a seed is given).
void CumulativeProduct(double* cprod, const double* a, int n, const double* seed = nullptr);

// ---------------------------------------------------------- scalar results

// Monotonicity code of x(n): -2 strictly decreasing, -1 non-increasing,
// 2 strictly increasing, 1 non-decreasing, 0 neither; checked in that order,
// so a constant vector gives -1 and n <= 1 gives -2.  A NaN breaks every
// relation.
int Monoticity(const double* x, int n);

// Sum of x(i,i), i ascending; 0 for n < 1.
double Trace(const double* x, int n);

// Angle in radians between x(n) and y(n): arccos of the cosine clamped to
// [-1, 1] (a NaN cosine counts as -1, so a zero vector gives pi).
double EuclideanAngle(const double* x, const double* y, int n);

// sqrt(sum (x(i) - y(i))^2); 0 for n < 1.
double EuclideanDistance(const double* x, const double* y, int n);

// sqrt(sum x(i)^2); 0 for n < 1.
double VectorNorm(const double* x, int n);

// Frobenius norm of x(n,m); 0 when either extent is below 1.
double MatrixNorm(const double* x, int n, int m);

// (sum |x(i)|^p)^(1/p) with p raised to at least the smallest positive
// normal double; 0 for n < 1.
double LpVectorNorm(const double* x, double p, int n);

// Entrywise p-norm of x(n,m) (not an operator norm), p as above.
double LpMatrixNorm(const double* x, double p, int n, int m);

}  // namespace taviro::math
