#include "boxbeam/boxutils.hpp"

#include <cmath>
#include <cstddef>
#include <utility>

#include "core/array.hpp"

namespace taviro::boxutils {

// The rows are kept physically in pivot order: position q holds original
// row ip(q).  Every element sees the same operations in the same order as
// in an elimination that leaves the rows in place and goes through ip, but
// each step works on contiguous column segments.
void TvertFactors::factor(const double* a, int n, int kl, double eps) {
  n_ = n;
  eps_ = eps;
  failed_step_ = 0;
  const index_t rows = static_cast<index_t>(n) + 1;
  w_.resize(static_cast<std::size_t>(rows * n));
  ip_.resize(static_cast<std::size_t>(rows));
  d_.resize(static_cast<std::size_t>(rows));
  auto A = cmat(a, kl, n);
  auto W = mat(w_.data(), rows, n);
  for (index_t s = 1; s <= n; ++s)
    for (index_t r = 1; r <= rows; ++r) W(r, s) = A(r, s);
  for (index_t r = 1; r <= rows; ++r) ip_[static_cast<std::size_t>(r - 1)] = static_cast<int>(r);

  for (index_t i = 1; i <= n - 1; ++i) {
    // Pivot: the first of the largest magnitudes among the rows not yet used.
    index_t p = i;
    double big = std::fabs(W(i, i));
    for (index_t q = i + 1; q <= rows; ++q) {
      const double v = std::fabs(W(q, i));
      if (v > big) {
        big = v;
        p = q;
      }
    }
    if (p != i) {
      std::swap(ip_[static_cast<std::size_t>(i - 1)], ip_[static_cast<std::size_t>(p - 1)]);
      for (index_t s = 1; s <= n; ++s) std::swap(W(i, s), W(p, s));
    }
    const double v = W(i, i);
    if (std::fabs(v) <= eps) {
      failed_step_ = static_cast<int>(i);
      return;
    }
    double* f = &W(1, i);
    for (index_t q = i + 1; q <= rows; ++q) f[q - 1] /= v;  // the multipliers, stored in place
    for (index_t s = i + 1; s <= n; ++s) {
      const double ps = W(i, s);
      double* col = &W(1, s);
      for (index_t q = i + 1; q <= rows; ++q) col[q - 1] -= ps * f[q - 1];
    }
  }
  // Last step: the better of the two rows left takes position n.
  if (!(std::fabs(W(n, n)) >= std::fabs(W(n + 1, n)))) {
    std::swap(ip_[static_cast<std::size_t>(n - 1)], ip_[static_cast<std::size_t>(n)]);
    for (index_t s = 1; s <= n; ++s) std::swap(W(n, s), W(n + 1, s));
    last_from_second_ = true;
  } else {
    last_from_second_ = false;
  }
}

int TvertFactors::solve(const double* b, double* x) const {
  if (failed_step_ > 0) return failed_step_;
  const index_t n = n_, rows = n + 1;
  auto W = cmat(w_.data(), rows, n);
  for (index_t q = 1; q <= rows; ++q) d_[static_cast<std::size_t>(q - 1)] = b[ip_[static_cast<std::size_t>(q - 1)] - 1];
  // The elimination on the right-hand side; the rows of positions n and
  // n + 1 may have changed places at the last step, which the multipliers
  // of earlier steps do not depend on.
  for (index_t i = 1; i <= n - 1; ++i) {
    const double di = d_[static_cast<std::size_t>(i - 1)];
    for (index_t q = i + 1; q <= rows; ++q) d_[static_cast<std::size_t>(q - 1)] -= W(q, i) * di;
  }
  const double pivot = W(n, n), dn = d_[static_cast<std::size_t>(n - 1)];
  double xn;
  if (std::fabs(pivot) > eps_) {
    xn = dn / pivot;
  } else if (std::fabs(dn) > eps_) {
    return last_from_second_ ? n_ + 1 : n_;  // contradictory
  } else {
    xn = 1.0;  // consistent, the last unknown is free
  }
  auto X = vec(x, n);
  X(n) = xn;
  for (index_t r = n - 1; r >= 1; --r) {
    double sum = 0.0;
    for (index_t s = r + 1; s <= n; ++s) sum += W(r, s) * X(s);
    X(r) = (d_[static_cast<std::size_t>(r - 1)] - sum) / W(r, r);
  }
  return 0;
}

void TvertFactors::store(double* a, int kl, int* ip) const {
  const index_t n = n_, rows = n + 1;
  auto A = mat(a, kl, n);
  auto W = cmat(w_.data(), rows, n);
  for (index_t s = 1; s <= n; ++s)
    for (index_t q = 1; q <= rows; ++q) A(ip_[static_cast<std::size_t>(q - 1)], s) = W(q, s);
  for (index_t q = 1; q <= rows; ++q) ip[q - 1] = ip_[static_cast<std::size_t>(q - 1)];
}

void TVERT(double* a, int n, int kl, double eps, const double* b, int* ip, double* x, int& ifail) {
  if (n < 0 || kl < n + 1) {
    ifail = 1;
    return;
  }
  if (n == 0) {
    ifail = std::fabs(b[0]) > eps ? 1 : 0;
    return;
  }
  TvertFactors f;
  f.factor(a, n, kl, eps);
  ifail = f.solve(b, x);
  f.store(a, kl, ip);
}

double QVSKPX(const double* a, const double* b, int n, int la, int lb) {
  double sum = 0.0;
  for (index_t i = 0; i < n; ++i) sum += a[i * la] * b[i * lb];
  return sum;
}

}  // namespace taviro::boxutils
