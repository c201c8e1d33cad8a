// The one place that talks to the reference LAPACK and BLAS libraries.
//
// Every LAPACK/BLAS routine the library uses is declared once (in
// lapack.cpp, with the trailing hidden character-length arguments of the
// gfortran calling convention) and reached through the checked front ends
// below.  Each front end first tests its arguments exactly as the Fortran
// routine would.  The reference error handler (XERBLA) prints its message and
// then ends the process with a plain STOP, i.e. with exit status 0, which
// would let a caller mistake an aborted run for a successful one.  The front
// ends therefore print the very same message themselves and end the process
// through taviro::stop(1), so the run ends with a failure status instead.
//
// Scalars are passed by value, arrays as pointers with their leading
// dimensions, character flags as single characters (compared without regard
// to case, as LAPACK's LSAME does).
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <string_view>

#include "core/array.hpp"

namespace taviro::lapack {

// LU factorisation with partial pivoting of the m x n matrix a(lda,*).
void dgetrf(int m, int n, double* a, int lda, int* ipiv, int& info);

// Inverse from the LU factors of dgetrf; work(lwork), lwork >= max(1, n).
void dgetri(int n, double* a, int lda, const int* ipiv, double* work, int lwork, int& info);

// Reduction of a symmetric matrix to tridiagonal form (lwork = -1: query).
void dsytrd(char uplo, int n, double* a, int lda, double* d, double* e, double* tau, double* work,
            int lwork, int& info);

// Eigenvalues of a symmetric tridiagonal matrix (root-free QL/QR), ascending.
void dsterf(int n, double* d, double* e, int& info);

// Eigenvalues (and eigenvectors with jobz 'V') of a symmetric matrix.
void dsyev(char jobz, char uplo, int n, double* a, int lda, double* w, double* work, int lwork,
           int& info);

// Singular value decomposition a = U diag(s) VT.
void dgesvd(char jobu, char jobvt, int m, int n, double* a, int lda, double* s, double* u, int ldu,
            double* vt, int ldvt, double* work, int lwork, int& info);

// Cholesky factorisation of a symmetric positive definite matrix.
void dpotrf(char uplo, int n, double* a, int lda, int& info);

// c = alpha op(a) op(b) + beta c.
void dgemm(char transa, char transb, int m, int n, int k, double alpha, const double* a, int lda,
           const double* b, int ldb, double beta, double* c, int ldc);

// The illegal-argument exit: prints the reference message
// " ** On entry to <routine> parameter number <position> had an illegal value"
// to standard output and ends the process with status 1.
[[noreturn]] void illegal_argument(std::string_view routine, int position);

// Optimal workspace size returned by a query, truncated to an integer (the
// way LAPACK callers convert it), kept within the 32-bit range.
int workspace_size(double query);

// Scratch storage for work copies and LAPACK workspaces: the first N
// elements live inside the object (on the stack of the caller), larger
// requests go to the heap.  Small fixed-size problems (3 x 3, 6 x 6) thus
// never allocate.  Running out of memory ends the process with a message, as
// the runtime's allocator does.
[[noreturn]] void out_of_memory();

template <typename T, std::size_t N>
class Work {
 public:
  explicit Work(index_t count) {
    if (count > static_cast<index_t>(N)) {
      heap_.reset(new (std::nothrow) T[static_cast<std::size_t>(count)]);
      if (!heap_) out_of_memory();
      ptr_ = heap_.get();
    } else {
      ptr_ = local_;
    }
  }
  Work(const Work&) = delete;
  Work& operator=(const Work&) = delete;

  T* data() { return ptr_; }
  T& operator[](index_t i) { return ptr_[i]; }  // 0-based

 private:
  T local_[N > 0 ? N : 1];
  std::unique_ptr<T[]> heap_;
  T* ptr_;
};

}  // namespace taviro::lapack
