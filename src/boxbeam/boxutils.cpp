#include "boxbeam/boxutils.hpp"

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "core/array.hpp"

namespace taviro::boxutils {

void TVERT(double* a, int n, int kl, double eps, const double* b, int* ip, double* x, int& ifail) {
  if (n < 0 || kl < n + 1) {
    ifail = 1;
    return;
  }
  if (n == 0) {
    ifail = std::fabs(b[0]) > eps ? 1 : 0;
    return;
  }
  ifail = 0;
  const index_t rows = static_cast<index_t>(n) + 1;
  auto A = mat(a, kl, n);
  auto IP = vec(ip, rows);
  std::vector<double> dbuf(b, b + rows);
  auto d = vec(dbuf.data(), rows);
  for (index_t r = 1; r <= rows; ++r) IP(r) = static_cast<int>(r);

  std::vector<double> fbuf(static_cast<std::size_t>(rows));
  for (index_t i = 1; i <= n - 1; ++i) {
    // Pivot: the first of the largest magnitudes among the rows not yet used.
    index_t p = i;
    double big = std::fabs(A(IP(i), i));
    for (index_t q = i + 1; q <= rows; ++q) {
      const double v = std::fabs(A(IP(q), i));
      if (v > big) {
        big = v;
        p = q;
      }
    }
    std::swap(IP(i), IP(p));
    const index_t pr = IP(i);
    const double v = A(pr, i);
    if (std::fabs(v) <= eps) {
      ifail = static_cast<int>(i);
      return;
    }
    // Eliminate column i from the remaining rows, column by column.
    for (index_t q = i + 1; q <= rows; ++q) fbuf[q - 1] = A(IP(q), i) / v;
    for (index_t s = i + 1; s <= n; ++s) {
      const double ps = A(pr, s);
      double* col = &A(1, s);
      for (index_t q = i + 1; q <= rows; ++q) col[IP(q) - 1] -= ps * fbuf[q - 1];
    }
    for (index_t q = i + 1; q <= rows; ++q) A(IP(q), i) = fbuf[q - 1];
  }

  // The same elimination on the right-hand side.
  for (index_t i = 1; i <= n - 1; ++i) {
    const double di = d(IP(i));
    for (index_t q = i + 1; q <= rows; ++q) d(IP(q)) -= A(IP(q), i) * di;
  }

  // Last step: the better of the two rows left.
  index_t pos = n;
  if (!(std::fabs(A(IP(n), n)) >= std::fabs(A(IP(n + 1), n)))) pos = n + 1;
  if (pos == n + 1) std::swap(IP(n), IP(n + 1));
  const index_t u = IP(n);
  double xn;
  if (std::fabs(A(u, n)) > eps) {
    xn = d(u) / A(u, n);
  } else if (std::fabs(d(u)) > eps) {
    ifail = static_cast<int>(pos);
    return;
  } else {
    xn = 1.0;  // consistent, last unknown free
  }

  auto X = vec(x, n);
  X(n) = xn;
  for (index_t r = n - 1; r >= 1; --r) {
    const index_t pr = IP(r);
    double sum = 0.0;
    for (index_t s = r + 1; s <= n; ++s) sum += A(pr, s) * X(s);
    X(r) = (d(pr) - sum) / A(pr, r);
  }
}

double QVSKPX(const double* a, const double* b, int n, int la, int lb) {
  double sum = 0.0;
  for (index_t i = 0; i < n; ++i) sum += a[i * la] * b[i * lb];
  return sum;
}

}  // namespace taviro::boxutils
