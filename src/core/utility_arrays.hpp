// Array construction and reshaping utilities of module `utility`: sub-arrays,
// flips and copies; concatenation, symmetrisation, masked copies and splits;
// filling arrays of rank 1 to 7 with a scalar; packing and unpacking of lists
// and triangles; builders of triangular, scalar, identity, shifted-identity,
// evenly spaced, index and zero arrays.
//
// All routines are stateless.  Arrays are column-major and 1-based; every
// routine except the fill family takes its extents as explicit arguments and
// touches only the entries it documents, so an output keeps whatever the
// caller had in the other entries.  Negative extents count as empty.
//
// The routines report nothing in normal use.  A call whose arguments would
// make it read or write outside its arrays (a second block that does not fit a
// concatenation, a mask index outside its arrays, too few packed values for a
// triangle or for the lower off-diagonals) is refused: it writes nothing and
// records code -2 in the error record.
#pragma once

#include <complex>
#include <string_view>

#include "core/array.hpp"

namespace taviro::utility {

// --- Sub-arrays, flips and copies -------------------------------------------

// Copies the last (tail absent or true) or first (tail false) nsub entries of
// array(1:narray) into subarray and their index range into subslice(1:2).
// When nsub exceeds narray, subslice is (-1, -1) and subarray holds ones.
// For nsub <= 0 nothing is copied and subslice gets the empty range
// (narray - nsub + 1, narray) or (1, nsub).  A negative narray counts as 0.
void GetSubArray(double* subarray, int* subslice, const double* array, int narray, int nsub,
                 const bool* tail = nullptr);

// b(i) = a(n + 1 - i).
void VectorFlip(const double* a, double* b, int n);

// dimflag < 0 reverses the column order, dimflag >= 0 the row order.
void MatrixFlip(const double* a, double* b, int n, int m, int dimflag);

void MatrixCopy(const double* a, double* b, int n, int m);
void fVectorCopy(const double* a, double* b, int n);
void iVectorCopy(const int* a, int* b, int n);
void cVectorCopy(const std::complex<double>* a, std::complex<double>* b, int n);

// --- Joining, symmetrising, masked copies and splitting ---------------------

// ab has k + m*ctype rows and l + n*(1 - ctype) columns and is zeroed first.
// ctype 1 stacks b(m x n) below a(k x l) (needs n <= l); ctype 0 puts b to
// the right of a (needs m <= k); any other ctype leaves the zero array.
void MatrixConcatenation(const double* a, const double* b, double* ab, int ctype, int k, int l, int m, int n);

// sym(i,j) = lu(i,j) when that is non-zero (NaN counts as non-zero, -0.0 as
// zero), else lu(j,i).
void Symmetrize(const double* lu, double* sym, int n);

// a(mask(i)) = b(mask(i)) for i = 1..n.  Every mask value must lie in 1..n
// and within a; otherwise nothing is copied and the call is refused.
void VectorSort(View<double, 1> a, const double* b, const int* mask, int n);

// a(1:m, mask(i)) = b(1:m, mask(i)) for i = 1..n (b is m x n).  Mask values
// must lie in 1..n and within the columns of a, and a must have m rows.
void MatrixSort(View<double, 2> a, const double* b, const int* mask, int m, int n);

// b (n/k x k) is set to -1; when k divides n, column j receives the j-th
// block of n/k consecutive entries of a.  k < 1 writes nothing.
void VectorSplit(const double* a, double* b, int k, int n);

// b (l/k x m x k) is set to -1; when k divides l, b(:, i, j) receives block j
// of column i of a(l x m).  k < 1 writes nothing.
void MatrixSplit(const double* a, double* b, int k, int l, int m);

// --- Filling arrays with a scalar --------------------------------------------
// Every element of the array is set to lambda; an array with a zero extent
// is left as it is.

template <typename T, int R>
inline void FillWithScalar(View<T, R> a, T lambda) {
  const index_t n = a.size();
  for (index_t i = 1; i <= n; ++i) a.flat(i) = lambda;
}

inline void int_fillvectorwithscalar(View<int, 1> a, int lambda) { FillWithScalar(a, lambda); }
inline void real_fillvectorwithscalar(View<double, 1> a, double lambda) { FillWithScalar(a, lambda); }
inline void int_fillmatrixwithscalar(View<int, 2> a, int lambda) { FillWithScalar(a, lambda); }
inline void real_fillmatrixwithscalar(View<double, 2> a, double lambda) { FillWithScalar(a, lambda); }
inline void int_fill3darraywithscalar(View<int, 3> a, int lambda) { FillWithScalar(a, lambda); }
inline void real_fill3darraywithscalar(View<double, 3> a, double lambda) { FillWithScalar(a, lambda); }
inline void int_fill4darraywithscalar(View<int, 4> a, int lambda) { FillWithScalar(a, lambda); }
inline void real_fill4darraywithscalar(View<double, 4> a, double lambda) { FillWithScalar(a, lambda); }
inline void int_fill5darraywithscalar(View<int, 5> a, int lambda) { FillWithScalar(a, lambda); }
inline void real_fill5darraywithscalar(View<double, 5> a, double lambda) { FillWithScalar(a, lambda); }
inline void int_fill6darraywithscalar(View<int, 6> a, int lambda) { FillWithScalar(a, lambda); }
inline void real_fill6darraywithscalar(View<double, 6> a, double lambda) { FillWithScalar(a, lambda); }
inline void int_fill7darraywithscalar(View<int, 7> a, int lambda) { FillWithScalar(a, lambda); }
inline void real_fill7darraywithscalar(View<double, 7> a, double lambda) { FillWithScalar(a, lambda); }

// --- Packing and unpacking ---------------------------------------------------

// The strictly lower triangle of a(n x n) receives x(1..p), p = n(n-1)/2,
// column by column.  With k >= 2p the strictly upper triangle receives
// x(p+1..2p) at the mirrored positions, a(j,i) taking the value that follows
// a(i,j) by p; with p < k < 2p only the upper positions with a value are
// written.  k < p is refused.
void FillMatrixOffDiagonals(double* a, const double* x, int n, int k);

// packed(1:npack) = padding, then the entries of list(1:nlist) that pass the
// test selected by cflag (1 <, 2 <=, 3 ==, 4 >=, 5 >, 6 != condition), in
// list order, when there are at most npack of them.
void GetPackedList(double* packed, const double* list, double condition, double padding, int cflag, int npack,
                   int nlist);

// matrix(i,j) = list((j-1)*n + i).
void GetUnpackedMatrixFromList(double* matrix, const double* list, int n, int m);

// Unpacks an upper triangle packed column by column (np >= nlu(nlu+1)/2
// values) into lu (nlu x nlu, zeroed first), transposed when upper is false
// (absent counts as false) and transposed again when order is not "F".
void GetUnpackedTriangle(double* lu, const double* packed, int nlu, int np, std::string_view order,
                         const bool* upper = nullptr);

// --- Builders ----------------------------------------------------------------

// lu = the lower (luflag absent or false) or upper (luflag true) triangle of
// a, diagonal included, zero elsewhere.
void GetTriangularMatrix(double* lu, const double* a, int n, const bool* luflag = nullptr);

void GetScalarMatrix(double* a, int n, double lambda);
void GetIdentityMatrix(double* a, int n);

// Ones on the k-th diagonal (above the main one for k > 0), zero elsewhere.
void GetEyeMatrix(double* a, int k, int n);

// x(i) = (i-1)*h + a, h = (b-a)/(n-1) with the end point (absent counts as
// true), (b-a)/n without.  A single point with the end point is a.  n < 1
// writes nothing.
void Linspace(double* x, double a, double b, int n, const bool* endpoint = nullptr);

// a(i) = i.
void GetIndexVector(int* a, int n);

// indices = -1, then indices(1:c) = the positions i in ascending order at
// which a(i) equals no entry of sub(1:nsub).
void GetIndicesExcludingSubArray(int* indices, const int* a, const int* sub, int n, int nsub);

void IniVectorwithZeros(double* a, int n);
void IniMatrixwithZeros(double* a, int n, int m);
void Ini3DArraywithZeros(double* a, int l, int m, int n);
void Ini4DArraywithZeros(double* a, int l, int m, int n, int o);
void Ini5DArraywithZeros(double* a, int l, int m, int n, int o, int p);
void Ini6DArraywithZeros(double* a, int l, int m, int n, int o, int p, int q);
void IniMaxDArraywithZeros(double* a, int l, int m, int n, int o, int p, int q, int r);

}  // namespace taviro::utility
