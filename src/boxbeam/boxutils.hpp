// Numerical kernels of the box-beam analysis: the solver of its shear-flow
// systems and a strided dot product.
#pragma once

#include <vector>

namespace taviro::boxutils {

// Solves n unknowns from n + 1 linear equations, one of which depends on the
// others, by Gaussian elimination with row pivoting.
//   a   (kl, n) column-major, rows 1..n + 1 take part (kl >= n + 1);
//       overwritten: pivot rows keep their reduced coefficients, the other
//       rows the multipliers of each step.
//   b   (n + 1) right-hand side, unchanged.
//   ip  (n + 1) out: ip(i) is the pivot row of step i; ip(n + 1) the row
//       left over.
//   x   (n) out: the solution, written only on success.
//   ifail  0 on success; i in 1..n - 1 when the pivot of step i is at most
//       eps in magnitude; n or n + 1 when the last step finds the system
//       contradictory (which of the two last rows was taken).
// At the last step the larger of the two remaining pivots decides (the
// first on a tie); when it is at most eps and the right-hand side of its
// row is too, the last unknown is free and set to 1.  With n = 0 the one
// equation 0 = b(1) is checked (ifail 1 when |b(1)| > eps); n < 0 or
// kl < n + 1 gives ifail 1 without touching anything.
void TVERT(double* a, int n, int kl, double eps, const double* b, int* ip, double* x, int& ifail);

// Sum over i = 1..n of a(1 + (i - 1) la) * b(1 + (i - 1) lb), taken in order
// from 0 (so 0 for n < 1).
double QVSKPX(const double* a, const double* b, int n, int la, int lb);

// The elimination of TVERT, kept for several right-hand sides of the same
// matrix: solve() gives exactly what TVERT gives for that right-hand side.
class TvertFactors {
 public:
  // Eliminates rows 1..n + 1, columns 1..n of a (leading dimension kl).
  void factor(const double* a, int n, int kl, double eps);
  // The TVERT result for right-hand side b (n + 1 values): ifail, and x (n
  // values) written only when it is 0.
  int solve(const double* b, double* x) const;
  // a and ip as TVERT leaves them.
  void store(double* a, int kl, int* ip) const;

 private:
  int n_ = 0;
  int failed_step_ = 0;   // elimination step whose pivot was too small, else 0
  bool last_from_second_ = false;  // the last step took the row left over
  double eps_ = 0.0;
  std::vector<double> w_;  // rows in pivot order, (n + 1) x n column-major
  std::vector<int> ip_;    // original row of each position
  mutable std::vector<double> d_;
};

}  // namespace taviro::boxutils
