// Numerical kernels of the box-beam analysis: the solver of its shear-flow
// systems and a strided dot product.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace taviro::boxutils {

// A matrix held by rows, 1-based.  Row r holds the entries
// [start[r - 1], start[r]) of col and val, in increasing column order and
// each column once; the entries not held are +0.
struct SparseRows {
  std::vector<std::size_t> start{0};
  std::vector<int> col;
  std::vector<double> val;

  int rows() const { return static_cast<int>(start.size()) - 1; }
  void clear() {
    start.assign(1, 0);
    col.clear();
    val.clear();
  }
  void add(int c, double v) {
    col.push_back(c);
    val.push_back(v);
  }
  void end_row() { start.push_back(col.size()); }
  std::size_t begin_of(int r) const { return start[static_cast<std::size_t>(r - 1)]; }
  std::size_t end_of(int r) const { return start[static_cast<std::size_t>(r)]; }
};

// The sum over s = 1..n of a(r, s) * x(s), taken in order from +0 as over a
// full row (QVSKPX on it): the entries not held add nothing unless x(s) is
// not finite.  `bad` lists the s in 1..n with x(s) not finite, ascending.
double row_product(const SparseRows& a, int r, const double* x, int n, const std::vector<int>& bad);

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

class Elimination;

// The elimination of TVERT on a sparse matrix, kept for several right-hand
// sides: solve() gives exactly, to the last bit, what TVERT gives for the
// same matrix and right-hand side.
//
// The steps, pivots and every stored value are those of the dense
// elimination: an update is skipped only where it subtracts an exact zero
// product, which leaves the value as it is (up to the sign of a zero, which
// is followed as well).  A zero times an infinity or NaN is not zero; where
// such a product would arise, the rest of the elimination goes on densely.
// The cost is that of the entries the elimination creates: for the
// box-beam systems, whose rows touch a few walls each, it grows linearly
// with the walls as long as partial pivoting keeps to short rows.
class TvertFactors {
 public:
  TvertFactors();
  ~TvertFactors();
  TvertFactors(const TvertFactors&) = delete;
  TvertFactors& operator=(const TvertFactors&) = delete;

  // Eliminates rows 1..n + 1, columns 1..n of a (n >= 1; entries of later
  // columns and rows are left out).  May throw std::bad_alloc.
  void factor(const SparseRows& a, int n, double eps);
  // The TVERT result for right-hand side b (n + 1 values): ifail, and x (n
  // values) written only when it is 0.
  int solve(const double* b, double* x) const;
  // a (leading dimension kl) and ip as TVERT leaves them, for a that held
  // the matrix factored.
  void store(double* a, int kl, int* ip) const;

 private:
  struct Held {
    int row, col;
    double val;
  };
  friend class Elimination;

  double block(int q, int s) const;  // the dense part at positions/columns from tail_ on
  void settle(int r, int upto) const;

  int n_ = 0;
  int failed_step_ = 0;   // step whose pivot was too small, else 0
  int tail_ = 0;          // first step eliminated densely (n_ when none)
  bool dense_ = false;    // the steps from tail_ on and the last step are dense
  bool last_from_second_ = false;  // the last step took the row left over
  double eps_ = 0.0;
  double last_pivot_ = 0.0;        // the pivot of the last step
  std::vector<int> row_at_;        // position -> row, 1..n + 1
  std::vector<double> pivot_;      // pivot of each step before tail_
  // The reduced pivot row of each step before tail_ (columns beyond the
  // step, ascending), and the rows it was subtracted from with their
  // multipliers; rows with no entry in the step's column have multiplier
  // 0/pivot.
  std::vector<std::size_t> ustart_, lstart_;
  std::vector<int> ucol_, lrow_;
  std::vector<double> uval_, lval_;
  std::vector<double> block_;      // (n + 2 - tail_) x (n + 1 - tail_), column-major
  std::vector<Held> rest_;         // entries of the rows not eliminated sparsely

  // Work space of factor(), kept with its storage for the next one.
  std::unique_ptr<Elimination> work_;
  // Work space of solve(), by row.
  mutable std::vector<double> d_, zprod_;
  mutable std::vector<int> last_, negsum_, badsteps_, badx_;
};

}  // namespace taviro::boxutils
