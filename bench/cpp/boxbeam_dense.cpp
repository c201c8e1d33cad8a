// The dense elimination the box-beam analysis solved its shear-flow systems
// with before the sparse solver of src/boxbeam/boxutils.cpp: the baseline
// row of bench/boxbeam.py, built for the benchmark only (a shared library
// loaded through ctypes).  Rows kept in pivot order, every update carried
// out, as TVERT describes it.
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace {

struct DenseFactors {
  int n = 0, failed_step = 0;
  bool last_from_second = false;
  double eps = 0.0;
  std::vector<double> w;  // (n + 1) x n column-major, rows in pivot order
  std::vector<int> ip;
  std::vector<double> d;

  double& W(int r, int s) { return w[static_cast<std::size_t>(s - 1) * static_cast<std::size_t>(n + 1) + r - 1]; }

  void factor(const double* a, int nn, int kl, double e) {
    n = nn;
    eps = e;
    failed_step = 0;
    const int rows = n + 1;
    w.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(n));
    ip.resize(static_cast<std::size_t>(rows));
    d.resize(static_cast<std::size_t>(rows));
    for (int s = 1; s <= n; ++s)
      for (int r = 1; r <= rows; ++r) W(r, s) = a[static_cast<std::size_t>(s - 1) * static_cast<std::size_t>(kl) + r - 1];
    for (int r = 1; r <= rows; ++r) ip[static_cast<std::size_t>(r - 1)] = r;
    for (int i = 1; i <= n - 1; ++i) {
      int p = i;
      double big = std::fabs(W(i, i));
      for (int q = i + 1; q <= rows; ++q)
        if (std::fabs(W(q, i)) > big) {
          big = std::fabs(W(q, i));
          p = q;
        }
      if (p != i) {
        std::swap(ip[static_cast<std::size_t>(i - 1)], ip[static_cast<std::size_t>(p - 1)]);
        for (int s = 1; s <= n; ++s) std::swap(W(i, s), W(p, s));
      }
      const double v = W(i, i);
      if (std::fabs(v) <= eps) {
        failed_step = i;
        return;
      }
      double* f = &W(1, i);
      for (int q = i + 1; q <= rows; ++q) f[q - 1] /= v;
      for (int s = i + 1; s <= n; ++s) {
        const double ps = W(i, s);
        double* col = &W(1, s);
        for (int q = i + 1; q <= rows; ++q) col[q - 1] -= ps * f[q - 1];
      }
    }
    last_from_second = !(std::fabs(W(n, n)) >= std::fabs(W(n + 1, n)));
    if (last_from_second) {
      std::swap(ip[static_cast<std::size_t>(n - 1)], ip[static_cast<std::size_t>(n)]);
      for (int s = 1; s <= n; ++s) std::swap(W(n, s), W(n + 1, s));
    }
  }

  int solve(const double* b, double* x) {
    if (failed_step > 0) return failed_step;
    const int rows = n + 1;
    for (int q = 1; q <= rows; ++q) d[static_cast<std::size_t>(q - 1)] = b[ip[static_cast<std::size_t>(q - 1)] - 1];
    for (int i = 1; i <= n - 1; ++i) {
      const double di = d[static_cast<std::size_t>(i - 1)];
      for (int q = i + 1; q <= rows; ++q) d[static_cast<std::size_t>(q - 1)] -= W(q, i) * di;
    }
    const double pivot = W(n, n), dn = d[static_cast<std::size_t>(n - 1)];
    double xn;
    if (std::fabs(pivot) > eps)
      xn = dn / pivot;
    else if (std::fabs(dn) > eps)
      return last_from_second ? n + 1 : n;
    else
      xn = 1.0;
    x[n - 1] = xn;
    for (int r = n - 1; r >= 1; --r) {
      double sum = 0.0;
      for (int s = r + 1; s <= n; ++s) sum += W(r, s) * x[s - 1];
      x[r - 1] = (d[static_cast<std::size_t>(r - 1)] - sum) / W(r, r);
    }
    return 0;
  }
};

}  // namespace

// Factors rows 1..n + 1, columns 1..n of a (leading dimension kl) and solves
// for the right-hand sides b1 and b2 (n + 1 values each) into x1 and x2, as
// the analysis did for each of its two systems; returns the first ifail.
extern "C" __attribute__((visibility("default"))) int boxbeam_dense_solve(const double* a, int n, int kl,
                                                                         const double* b1, const double* b2,
                                                                         double* x1, double* x2) {
  static DenseFactors f;
  f.factor(a, n, kl, 1e-30);
  const int first = f.solve(b1, x1);
  const int second = f.solve(b2, x2);
  return first != 0 ? first : second;
}
