// Library-level checks of the LAPACK layer, the dense linear algebra, the
// nearness routines and the rotations that Python cannot reach: the
// illegal-argument exits of every LAPACK/BLAS front end (run in a child
// process, message and exit status), heap-free fixed-size kernels, omitted
// optional arguments and negative extents.
#include <sys/wait.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "check.hpp"
#include "core/errorhandling.hpp"
#include "math/lapack.hpp"
#include "math/linalg.hpp"
#include "math/nearness.hpp"
#include "math/rotation.hpp"

using namespace taviro;
using namespace taviro::math;

// ------------------------------------------------------- allocation counter

#include "alloc_count.hpp"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

void reset_errors() {
  int r = 0;
  errorhandling::rsxerr(r, true);
}

// A well-conditioned 6 x 6 test matrix (diagonally dominant, non-symmetric).
std::array<double, 36> sample6() {
  std::array<double, 36> a{};
  for (int j = 0; j < 6; ++j)
    for (int i = 0; i < 6; ++i) a[j * 6 + i] = (i == j) ? 10.0 + i : 1.0 / (1.0 + i + 2.0 * j);
  return a;
}

// ------------------------------------------- illegal-argument child scenarios

struct Scenario {
  const char* name;
  void (*run)();
  const char* expected;  // the line on standard output
};

// Shared scratch for every scenario. Each child process runs one scenario only, so earlier
// scenarios never leave contents behind. Offsets such as g_buf + 16 give the output arguments
// their own regions inside the 64 doubles.
double g_buf[64];
int g_ipiv[8];

// Each expected line is the LAPACK-style refusal, with the parameter position right-justified in
// two columns. The position follows the standard argument order of the named routine. For example,
// MatrixInverse at order 0 reaches DGETRF(M, N, A, LDA, IPIV, INFO) with LDA 0 below max(1, M) =
// 1, which is position 4. LUFactDeterminant at order -1 fails M >= 0, which is position 1.
// Position 100 does not fit two columns and prints as "**".
const Scenario kScenarios[] = {
    {"inverse_order0", [] { MatrixInverse(g_buf, g_buf + 16, 0); },
     " ** On entry to DGETRF parameter number  4 had an illegal value"},
    {"lu_negative", [] { LUFactDeterminant(g_buf, -1); },
     " ** On entry to DGETRF parameter number  1 had an illegal value"},
    {"getri_short_work",
     [] {
       int info = 0;
       // A valid LU factor of 2I is built first, so the work length is the only bad argument left
       // for dgetri.
       g_buf[0] = 2.0, g_buf[1] = 0.0, g_buf[2] = 0.0, g_buf[3] = 2.0;
       lapack::dgetrf(2, 2, g_buf, 2, g_ipiv, info);
       // LWORK 1 is below N = 2. It is position 6 of (N, A, LDA, IPIV, WORK, LWORK).
       lapack::dgetri(2, g_buf, 2, g_ipiv, g_buf + 8, 1, info);
     },
     " ** On entry to DGETRI parameter number  6 had an illegal value"},
    {"eigenvalues_order0", [] { MatrixEigenvalues(g_buf, g_buf + 16, 0); },
     " ** On entry to DSYTRD parameter number  4 had an illegal value"},
    {"sytrd_bad_uplo",
     [] {
       int info = 0;
       // 'X' is neither U nor L. UPLO is position 1.
       lapack::dsytrd('X', 1, g_buf, 1, g_buf + 2, g_buf + 3, g_buf + 4, g_buf + 5, 1, info);
     },
     " ** On entry to DSYTRD parameter number  1 had an illegal value"},
    {"sterf_negative",
     [] {
       int info = 0;
       // N = -1 fails N >= 0. N is position 1 of (N, D, E, INFO).
       lapack::dsterf(-1, g_buf, g_buf + 1, info);
     },
     " ** On entry to DSTERF parameter number  1 had an illegal value"},
    {"eigenvectors_order0", [] { MatrixEigenVectors(g_buf, g_buf + 16, 0); },
     " ** On entry to DSYEV parameter number  5 had an illegal value"},
    {"syev_short_work",
     [] {
       int info = 0;
       // With JOBZ 'V' and N = 3 the work must be at least 3N - 1 = 8. LWORK 7 is position 8 of
       // (JOBZ, UPLO, N, A, LDA, W, WORK, LWORK).
       lapack::dsyev('V', 'U', 3, g_buf, 3, g_buf + 9, g_buf + 12, 7, info);
     },
     " ** On entry to DSYEV parameter number  8 had an illegal value"},
    {"svd_no_rows", [] { SingularValueDecomposition(g_buf, g_buf + 8, g_buf + 16, g_buf + 24, 0, 2); },
     " ** On entry to DGESVD parameter number  9 had an illegal value"},
    {"svd_no_columns", [] { SingularValueDecomposition(g_buf, g_buf + 8, g_buf + 16, g_buf + 24, 2, 0); },
     " ** On entry to DGESVD parameter number 11 had an illegal value"},
    {"gesvd_short_work",
     [] {
       // LWORK 9 is one short of the bound in the comment below. It is position 13 in the DGESVD
       // list. The 3 x 3 U at g_buf + 8, the 2 x 2 VT at g_buf + 17 and the work from g_buf + 21
       // all fit inside g_buf.
       int info = 0;
       // 3 x 2, jobs A/A: at least max(3*2 + 3, 5*2) = 10 reals.
       lapack::dgesvd('A', 'A', 3, 2, g_buf, 3, g_buf + 6, g_buf + 8, 3, g_buf + 17, 2, g_buf + 21, 9, info);
     },
     " ** On entry to DGESVD parameter number 13 had an illegal value"},
    {"cholesky_negative", [] { CholeskyFactorization(g_buf, g_buf + 16, -1); },
     " ** On entry to DPOTRF parameter number  2 had an illegal value"},
    {"potrf_bad_uplo",
     [] {
       int info = 0;
       // A lowercase letter other than u or l is still refused as UPLO, position 1.
       lapack::dpotrf('x', 1, g_buf, 1, info);
     },
     " ** On entry to DPOTRF parameter number  1 had an illegal value"},
    {"gemm_no_rows", [] { GeneralMatrixProduct(g_buf, 1.0, g_buf, g_buf, 0.0, g_buf, 0, 2, 2, "T", "N"); },
     " ** On entry to DGEMM parameter number 13 had an illegal value"},
    {"gemm_no_rows_plain_a", [] { GeneralMatrixProduct(g_buf, 1.0, g_buf, g_buf, 0.0, g_buf, 0, 2, 2, "N", "N"); },
     " ** On entry to DGEMM parameter number  8 had an illegal value"},
    {"gemm_bad_flag_a", [] { GeneralMatrixProduct(g_buf, 1.0, g_buf, g_buf, 0.0, g_buf, 2, 2, 2, "X", "N"); },
     " ** On entry to DGEMM parameter number  1 had an illegal value"},
    {"gemm_bad_flag_b", [] { GeneralMatrixProduct(g_buf, 1.0, g_buf, g_buf, 0.0, g_buf, 2, 2, 2, "n", "q"); },
     " ** On entry to DGEMM parameter number  2 had an illegal value"},
    {"gemm_transposed_a_k0", [] { GeneralMatrixProduct(g_buf, 1.0, g_buf, g_buf, 0.0, g_buf, 2, 2, 0, "T", "N"); },
     " ** On entry to DGEMM parameter number  8 had an illegal value"},
    {"gemm_plain_b_k0", [] { GeneralMatrixProduct(g_buf, 1.0, g_buf, g_buf, 0.0, g_buf, 2, 2, 0, "N", "N"); },
     " ** On entry to DGEMM parameter number 10 had an illegal value"},
    {"gemm_transposed_b_n0", [] { GeneralMatrixProduct(g_buf, 1.0, g_buf, g_buf, 0.0, g_buf, 2, 0, 2, "N", "c"); },
     " ** On entry to DGEMM parameter number 10 had an illegal value"},
    {"principal_minor_order0", [] { GetPrincipleMinor(g_buf, 0, 3); },
     " ** On entry to DGETRF parameter number  4 had an illegal value"},
    {"principal_minor_negative", [] { GetPrincipleMinor(g_buf, -2, 3); },
     " ** On entry to DGETRF parameter number  1 had an illegal value"},
    {"first_minor_k1", [] { GetFirstMinor(g_buf, 1, 1, 1); },
     " ** On entry to DGETRF parameter number  4 had an illegal value"},
    {"nearest_spd_order0", [] { GetNearestSPD(g_buf, g_buf + 16, 0); },
     " ** On entry to DGESVD parameter number  9 had an illegal value"},
    {"positive_definite_order0", [] { IsPositiveDefinite(g_buf, 0); },
     " ** On entry to DSYTRD parameter number  4 had an illegal value"},
    {"position_beyond_two_digits", [] { lapack::illegal_argument("DXXXXX", 100); },
     " ** On entry to DXXXXX parameter number ** had an illegal value"},
};

// Runs this program again with the scenario name; returns (status, output).
std::pair<int, std::string> run_child(const char* name) {
  // TAVIRO_TEST_BINARY overrides the path. Otherwise the child re-runs the current executable
  // through the Linux /proc link.
  const char* self = std::getenv("TAVIRO_TEST_BINARY");
  if (!self) self = "/proc/self/exe";
  // The path is single-quoted for the shell. 2>&1 merges stderr into the pipe, so the "STOP 1"
  // line is captured together with the message.
  std::string cmd = std::string("'") + self + "' " + name + " 2>&1";
  FILE* f = popen(cmd.c_str(), "r");
  std::string out;
  // If popen fails, status -1 is returned, which the test always reports as a failure.
  if (!f) return {-1, out};
  char buf[256];
  while (std::fgets(buf, sizeof buf, f)) out += buf;
  // pclose yields the wait status. A child killed by a signal maps to -1 instead of an exit code.
  const int st = pclose(f);
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
}

}  // namespace

TEST(illegal_lapack_arguments_end_the_process_with_status_1) {
  for (const auto& s : kScenarios) {
    const auto [status, out] = run_child(s.name);
    // Both streams arrive in one string, so the comparison pins the message line, then "STOP 1",
    // then status 1. Any other exit code, including 3 or 4 from main, fails.
    if (status != 1 || out != std::string(s.expected) + "\nSTOP 1\n") {
      check::fail(__FILE__, __LINE__, std::string(s.name) + ": status " + std::to_string(status) + ", output [" +
                                          out + "]");
    }
  }
}

// ---------------------------------------------------------- heap-free paths

TEST(fixed_size_kernels_do_not_allocate) {
  auto a6 = sample6();
  // Symmetric and positive definite, with leading minors 4, 11 and 18, so the Cholesky call below
  // succeeds and leaves errstat 0.
  double a3[9] = {4, 1, 0, 1, 3, 1, 0, 1, 2};
  double out[36], z[36], d[6], e[6] = {-1, -1, -1, -1, -1, -1};
  // t4 holds the 3^4 = 81 entries of a fourth-order tensor. n0 is the unit z axis used as the
  // rotation axis.
  double t4[81], o4[81], r[9], n0[3] = {0.0, 0.0, 1.0}, p[3] = {1, 2, 3}, q[3];
  for (int i = 0; i < 81; ++i) t4[i] = i;
  reset_errors();
  // Only allocations made between this read and the final CHECK are counted. Every operand is a
  // stack array, so the test adds none of its own.
  const long before = g_allocations;
  MatrixInverse(a3, out, 3);
  MatrixInverse(a6.data(), out, 6);
  (void)LUFactDeterminant(a6.data(), 6);
  MatrixEigenvalues(a3, d, 3);
  MatrixEigenvalues(a6.data(), d, 6);
  MatrixEigenVectors(a6.data(), z, 6, e);
  CholeskyFactorization(a3, out, 3);
  GeneralMatrixProduct(out, 1.0, a6.data(), a6.data(), 0.0, a6.data(), 6, 6, 6, "N", "T");
  GetRotationMatrix(r, n0, 0.3);
  TensorRotation2nd(a3, out, 0.3, n0);
  TensorRotation4th(t4, o4, 0.3, n0);
  TensorTransformation2nd(a3, out, r);
  tensormultiplication(t4, a3, out);
  GetEulerRotation(q, r);
  CoordinateRotation(n0, p, q, 30.0);
  CoordinateReflection(p, n0, p, q);
  (void)ScalarProjection(p, n0, 3);
  CHECK_EQ(g_allocations - before, 0L);
  CHECK_EQ(errorhandling::errstat, 0);
}

TEST(large_orders_take_the_heap_path) {
  // 12 x 12: beyond the stack buffers; the inverse must still be right.
  const int n = 12;
  // Off-diagonal entries 1/(1 + i + j) are at most 1/2, and in row 0 they sum to about 2.1, below
  // the diagonal n + 1 = 13. The matrix is therefore diagonally dominant and invertible.
  std::vector<double> a(n * n), ainv(n * n), prod(n * n);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) a[j * n + i] = (i == j) ? n + 1.0 : 1.0 / (1 + i + j);
  reset_errors();
  MatrixInverse(a.data(), ainv.data(), n);
  GeneralMatrixProduct(prod.data(), 1.0, a.data(), ainv.data(), 0.0, prod.data(), n, n, n, "N", "N");
  double err = 0.0;
  // prod is A times its computed inverse. The maximum absolute deviation from the identity must
  // stay below 1e-13.
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) err = std::max(err, std::fabs(prod[j * n + i] - (i == j ? 1.0 : 0.0)));
  CHECK(err < 1e-13);
  CHECK_EQ(errorhandling::errstat, 0);
}

// ------------------------------------------------- omitted optional arguments

TEST(omitted_optionals_take_their_library_defaults) {
  // The storage is column-major: a[j*2 + i] holds element (i, j).
  const double a[4] = {1, 3, 2, 4};  // [[1, 2], [3, 4]]
  CHECK_NEAR(Determinant(a, 2), -2.0, 0.0);
  const int perm = 1;
  // With flag 1 the expected value is 1·4 + 2·3 = 10, where the determinant is 1·4 − 2·3 = −2.
  CHECK_NEAR(Determinant(a, 2, &perm), 10.0, 0.0);

  // Power iteration with every optional omitted: start (1, 1), 2000 steps, 1e-10.
  const double d[4] = {-3, 0, 0, 1};
  double lam = 0.0, vec[2];
  reset_errors();
  PowerIteration(lam, vec, d, 2);
  CHECK_NEAR(lam, -3.0, 1e-9);
  CHECK_NEAR(std::fabs(vec[0]), 1.0, 1e-9);
  CHECK_EQ(errorhandling::errstat, 0);

  // Tensor rotation about the omitted axis is about x.
  const double t[9] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
  const double x[3] = {1, 0, 0};
  double o1[9], o2[9], o3[81], o4[81], t4[81];
  TensorRotation2nd(t, o1, 0.7);
  TensorRotation2nd(t, o2, 0.7, x);
  // Exact equality: the omitted axis must give the same bits as an explicit (1, 0, 0).
  for (int i = 0; i < 9; ++i) CHECK_EQ(o1[i], o2[i]);
  for (int i = 0; i < 81; ++i) t4[i] = std::sin(i + 1.0);
  TensorRotation4th(t4, o3, -1.1);
  TensorRotation4th(t4, o4, -1.1, x);
  for (int i = 0; i < 81; ++i) CHECK_EQ(o3[i], o4[i]);

  // Projection onto the plane through the omitted origin.
  const double u[3] = {1, 0, 0}, v[3] = {0, 1, 0}, p[3] = {2, 3, 4}, zero[3] = {0, 0, 0};
  double q1[3], q2[3];
  CoordinateProjection(u, v, p, q1);
  CoordinateProjection(u, v, p, q2, zero);
  for (int i = 0; i < 3; ++i) CHECK_EQ(q1[i], q2[i]);
  CHECK_EQ(q1[2], 0.0);

  // Polar angle at the origin defaults to 0.
  const double origin[3] = {0, 0, 5};
  double pol[3] = {9, 9, 9};
  // At x = y = 0 the angle has no direction; the expected value is 0, and the third component
  // carries the 5 through.
  PolarTransformation(origin, pol, 3);
  CHECK_EQ(pol[1], 0.0);
  CHECK_EQ(pol[2], 5.0);

  // Definiteness with the default tolerance 1e-8.
  const double small[4] = {1, 0, 0, 1e-9};
  reset_errors();
  CHECK(!IsPositiveDefinite(small, 2));
  const double tol0 = 0.0;
  CHECK(IsPositiveDefinite(small, 2, &tol0));

  // Eigenvectors without an eigenvalue vector.
  const double s[4] = {2, 1, 1, 2};
  double z[4];
  MatrixEigenVectors(s, z, 2);
  CHECK_NEAR(std::fabs(z[0]), std::sqrt(0.5), 1e-15);

  // Correlation matrix with every optional omitted (unweighted, n eps, 100).
  const double c[9] = {1, 0.5, 0.2, 0.5, 1, 0.3, 0.2, 0.3, 1};
  double corr[9];
  reset_errors();
  GetNearestCorrelationMatrix(corr, c, 3);
  for (int i = 0; i < 9; ++i) CHECK_NEAR(corr[i], c[i], 1e-12);
  CHECK_EQ(errorhandling::errstat, 0);
}

// ------------------------------------------------------ negative extents

TEST(negative_extents_write_nothing) {
  // Every call gets a negative extent. The 7s prove that none of them writes into guard.
  double guard[4] = {7, 7, 7, 7};
  const double x[2] = {3, 4};
  GetUnitVector(guard, x, -1);
  GetABVector(guard, x, x, -2);
  PolarTransformation(x, guard, -3);
  CoordinateNormalization(x, guard, x, -1, 2);
  for (double g : guard) CHECK_EQ(g, 7.0);
  CHECK_EQ(ScalarProjection(x, x, -4), 0.0);
  CHECK_EQ(Determinant(x, -1), 0.0);
  reset_errors();
  double none[1] = {7};
  // Extents -1 must leave the single output untouched and record no error.
  ConjugateGradient(none, x, x, x, -1, -1);
  CHECK_EQ(none[0], 7.0);
  CHECK_EQ(errorhandling::errstat, 0);
}

TEST(cofactor_sign_of_negative_and_large_indices) {
  // Index sum -1 is odd, so the sign is negative.
  CHECK_EQ(GetCofactor(2.0, -1, 0), -2.0);
  // 2147483647 + 1 does not fit in int. The expected +2.0 is the sign for the even sum 2147483648.
  CHECK_EQ(GetCofactor(2.0, 2147483647, 1), 2.0);
  CHECK_EQ(GetCofactor(2.0, 2147483647, 2147483647), 2.0);
}

TEST(determinant_with_large_flag_does_not_overflow) {
  // flag^(i-1) wraps like the hardware multiply; the first term is unaffected.
  std::vector<double> a(8 * 8, 0.0);
  for (int i = 0; i < 8; ++i) a[i * 8 + i] = 1.0;
  const int flag = 1 << 20;
  // On the identity of order 8, 2^20 to the 7th power is 2^140, far beyond int. The result must
  // still be the plain determinant 1.
  CHECK_EQ(Determinant(a.data(), 8, &flag), 1.0);
}

int main(int argc, char** argv) {
  // Child mode: run the named scenario, whose refused call should end the process with status 1.
  if (argc > 1) {
    for (const auto& s : kScenarios)
      if (std::strcmp(argv[1], s.name) == 0) {
        s.run();
        // 3 and 4 both differ from the expected 1, so a call that returns, or an unknown name,
        // fails the parent test.
        return 3;  // not reached when the argument is refused
      }
    return 4;
  }
  return check::run_all();
}
