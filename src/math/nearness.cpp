#include "math/nearness.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/array.hpp"
#include "core/errorhandling.hpp"
#include "core/utility_arrays.hpp"
#include "math/arith.hpp"
#include "math/lapack.hpp"
#include "math/linalg.hpp"

namespace taviro::math {

using lapack::Work;

namespace {

constexpr double kEps = 2.220446049250313e-16;           // spacing of doubles at 1
constexpr double kTiny = 2.2250738585072014e-308;        // smallest positive normal double
constexpr double kHuge = std::numeric_limits<double>::max();

// Shift limits of the two repair loops.  The shift grows with the square of
// the pass number, so a finite matrix passes after a handful of shifts; the
// limits only stop matrices that can never pass.
constexpr int kMaxSpdShifts = 1000;
constexpr int kMaxCorrelationRepairs = 1000;

constexpr std::size_t kSmall = 64;  // stack room for matrices up to 8 x 8

constexpr index_t ext(int n) { return n > 0 ? n : 0; }

void copy(const double* from, double* to, index_t count) {
  for (index_t i = 0; i < count; ++i) to[i] = from[i];
}

void fill(double* p, index_t count, double v) {
  for (index_t i = 0; i < count; ++i) p[i] = v;
}

bool all_finite(const double* p, index_t count) {
  for (index_t i = 0; i < count; ++i)
    if (!std::isfinite(p[i])) return false;
  return true;
}

// Largest entry, NaN entries ignored (NaN when every entry is NaN).
double max_entry(const double* p, index_t count) {
  double m = std::numeric_limits<double>::quiet_NaN();
  bool any = false;
  for (index_t i = 0; i < count; ++i) {
    if (std::isnan(p[i])) continue;
    if (!any || p[i] > m) m = p[i];
    any = true;
  }
  return any ? m : (count > 0 ? m : -kHuge);
}

// Smallest entry, NaN entries ignored; NaN when there is none.
double min_entry(const double* p, index_t count) {
  double m = std::numeric_limits<double>::quiet_NaN();
  bool any = false;
  for (index_t i = 0; i < count; ++i) {
    if (std::isnan(p[i])) continue;
    if (!any || p[i] < m) m = p[i];
    any = true;
  }
  return m;
}

// The Cholesky test: the factorisation leaves some entry unmarked.
bool passes_cholesky(const double* m, int n) {
  const index_t nn = ext(n) * ext(n);
  Work<double, kSmall> c(nn);
  CholeskyFactorization(m, c.data(), n);
  for (index_t i = 0; i < nn; ++i)
    if (c[i] != kCholeskyFailed) return true;
  return false;
}

// Singular values of x(m,n) into sigma(min(m,n)).
void singular_values(const double* x, int m, int n, double* sigma) {
  const index_t M = ext(m), N = ext(n);
  Work<double, kSmall> u(M * M), s(M * N), v(N * N);
  SingularValueDecomposition(x, u.data(), s.data(), v.data(), m, n);
  auto S = cmat(s.data(), M, N);
  for (index_t k = 1; k <= std::min(M, N); ++k) sigma[k - 1] = S(k, k);
}

}  // namespace

void GetProjectedSPD(double* ppd, const double* a, int n) {
  const index_t N = ext(n), nn = N * N;
  Work<double, kSmall> as(nn), z(nn), d(nn), zd(nn), zt(nn), r(nn);
  Work<double, 8> e(std::max<index_t>(N, 1));
  MatrixSymmetrize(a, as.data(), n);
  fill(e.data(), N, -1.0);  // ask for the eigenvalues too
  MatrixEigenVectors(as.data(), z.data(), n, e.data());
  fill(d.data(), nn, 0.0);
  auto D = mat(d.data(), N, N);
  for (index_t i = 1; i <= N; ++i) D(i, i) = e[i - 1] < 0.0 ? 0.0 : e[i - 1];  // NaN kept
  MatrixProduct(z.data(), d.data(), zd.data(), n, n, n);
  MatrixTranspose(z.data(), zt.data(), n, n);
  MatrixProduct(zd.data(), zt.data(), r.data(), n, n, n);
  MatrixSymmetrize(r.data(), ppd, n);
}

namespace {

// Spacing of doubles at |v| (the distance to the next larger magnitude); 0
// for 0 and non-finite v.
double spacing(double v) {
  v = std::fabs(v);
  if (!(v > 0.0) || !std::isfinite(v)) return 0.0;
  return std::nextafter(v, kHuge) - v;
}

// Higham's nearest SPD matrix; while it fails the Cholesky test its diagonal
// is shifted by floor - k^2 mineigen at pass k.  With scaled_floor the floor
// is the spacing of doubles at the matrix's Frobenius norm (eps at least),
// so the shift is felt at any scale; without, it is eps.
void nearest_spd(double* pd, const double* a, int n, bool scaled_floor) {
  const index_t N = ext(n), nn = N * N;
  Work<double, kSmall> b(nn), u(nn), s(nn), v(nn), sv(nn), vt(nn), h(nn);
  Work<double, 8> eig(std::max<index_t>(N, 1));
  MatrixSymmetrize(a, b.data(), n);
  SingularValueDecomposition(b.data(), u.data(), s.data(), v.data(), n, n);
  // H = V^T S V, the symmetric polar factor (v holds V as rows).
  MatrixProduct(s.data(), v.data(), sv.data(), n, n, n);
  MatrixTranspose(v.data(), vt.data(), n, n);
  MatrixProduct(vt.data(), sv.data(), h.data(), n, n, n);
  MatrixSum(b.data(), h.data(), n, n);
  for (index_t i = 0; i < nn; ++i) b[i] /= 2.0;
  MatrixSymmetrize(b.data(), pd, n);

  auto PD = mat(pd, N, N);
  for (int k = 1; !passes_cholesky(pd, n); ++k) {
    // No shift makes a matrix with infinities or NaN pass.
    if (k > kMaxSpdShifts || !all_finite(pd, nn)) {
      report(-2, "No convergence in nearest SPD matrix computation");
      return;
    }
    MatrixEigenvalues(pd, eig.data(), n);
    const double mineigen = min_entry(eig.data(), N);
    const double floor = scaled_floor ? std::max(kEps, spacing(MatrixNorm(pd, n, n))) : kEps;
    const double alpha = floor - static_cast<double>(k) * k * mineigen;
    for (index_t i = 1; i <= N; ++i) PD(i, i) += alpha;
  }
}

}  // namespace

void GetNearestSPD(double* pd, const double* a, int n) { nearest_spd(pd, a, n, true); }

void GetNearestCorrelationMatrix(double* corr, const double* a, int n, const double* weights, const double* tol,
                                 const int* maxiter, const int* cflag) {
  constexpr int pearson = 0, spearman = 1, kendall = 2;
  constexpr int maxit = 100;
  (void)pearson;

  const index_t N = ext(n), nn = N * N;
  fill(corr, nn, 0.0);
  Work<double, kSmall> x(nn), y(nn), r(nn), r_wtd(nn), ds(nn), xold(nn), yold(nn), whalf(nn), s(nn), eye(nn),
      tmp(nn);
  Work<double, 8> w(std::max<index_t>(N, 1)), eig(std::max<index_t>(N, 1));
  fill(ds.data(), nn, 0.0);
  copy(a, x.data(), nn);
  copy(a, y.data(), nn);

  const int kind = cflag ? std::max(*cflag, 0) : 0;
  const int maxiteration = maxiter ? std::max(*maxiter, 1) : maxit;
  double xtol = static_cast<double>(n) * kEps;
  if (tol && *tol > 0.0) xtol = std::max(*tol, kEps);

  fill(w.data(), N, 1.0);
  if (weights) {
    bool given = false;
    for (index_t i = 0; i < N; ++i) given = given || !(weights[i] == -1.0);  // NaN counts as given
    if (given) copy(weights, w.data(), N);
  }
  DyadenProduct(w.data(), w.data(), whalf.data(), n, n);
  for (index_t i = 0; i < nn; ++i) whalf[i] = std::sqrt(whalf[i]);
  utility::GetIdentityMatrix(eye.data(), n);

  // Alternating projections (Higham 2002) with Dykstra's correction ds.
  // A NaN relative change counts as "not converged".
  auto above = [xtol](double v) { return !(v <= xtol); };
  double rel_diffx = kHuge, rel_diffy = kHuge, rel_diffxy = kHuge;
  int k = 1;
  while (above(rel_diffx) || above(rel_diffy) || above(rel_diffxy)) {
    copy(x.data(), xold.data(), nn);
    copy(y.data(), r.data(), nn);
    MatrixSub(r.data(), ds.data(), n, n);
    HadamardProduct(whalf.data(), r.data(), r_wtd.data(), n, n);
    GetProjectedSPD(tmp.data(), r_wtd.data(), n);
    HadamardDivision(tmp.data(), whalf.data(), x.data(), n, n);
    copy(x.data(), ds.data(), nn);
    MatrixSub(ds.data(), r.data(), n, n);
    copy(y.data(), yold.data(), nn);
    copy(x.data(), y.data(), nn);
    auto Y = mat(y.data(), N, N);
    for (index_t i = 1; i <= N; ++i) Y(i, i) = 1.0;

    copy(x.data(), tmp.data(), nn);
    MatrixSub(tmp.data(), xold.data(), n, n);
    rel_diffx = MatrixNorm(tmp.data(), n, n) / MatrixNorm(x.data(), n, n);
    copy(y.data(), tmp.data(), nn);
    MatrixSub(tmp.data(), yold.data(), n, n);
    rel_diffy = MatrixNorm(tmp.data(), n, n) / MatrixNorm(y.data(), n, n);
    copy(y.data(), tmp.data(), nn);
    MatrixSub(tmp.data(), x.data(), n, n);
    rel_diffxy = MatrixNorm(tmp.data(), n, n) / MatrixNorm(y.data(), n, n);
    if (!(above(rel_diffx) || above(rel_diffy) || above(rel_diffxy))) break;

    ++k;
    // An iterate with infinities or NaN can never converge: zeros at once.
    if (!all_finite(x.data(), nn)) return;
    if (k > maxiteration) {
      // Out of passes.  Changes within a margin of rounding above the stop
      // level (a matrix whose projection moves it by a few units of rounding
      // every pass) count as converged; otherwise zeros, without a report.
      const double margin = std::max(xtol, 100.0 * static_cast<double>(n) * kEps);
      if (!(rel_diffx <= margin && rel_diffy <= margin && rel_diffxy <= margin)) return;
      break;
    }
  }

  // Final repair: shift so that the largest entry is 1 at most, take the
  // nearest SPD matrix, and lift its largest entry back to 1.
  const double alpha = static_cast<double>(n) * (max_entry(x.data(), nn) - 1.0);
  utility::GetScalarMatrix(s.data(), n, alpha);
  MatrixSub(x.data(), s.data(), n, n);
  // The repair keeps the shift floor eps: entries are of order 1 here.
  nearest_spd(y.data(), x.data(), n, false);
  utility::GetScalarMatrix(s.data(), n, 1.0 - max_entry(y.data(), nn));
  MatrixSum(y.data(), s.data(), n, n);

  if (kind == spearman || kind == kendall) {
    // Rank correlations to the Pearson scale, then one more plain pass.
    constexpr double pi6 = 0.5235987755982988, pi2 = 1.5707963267948966;
    for (index_t i = 0; i < nn; ++i) y[i] = kind == spearman ? 2.0 * std::sin(pi6 * y[i]) : std::sin(pi2 * y[i]);
    const int plain = 0;
    GetNearestCorrelationMatrix(corr, y.data(), n, w.data(), &xtol, &maxiteration, &plain);
    return;
  }

  // Shrink toward the identity until the Cholesky test passes; at beta = 0
  // the matrix is the identity, which always passes.
  for (int k2 = 1;; ++k2) {
    if (passes_cholesky(y.data(), n)) {
      copy(y.data(), corr, nn);
      return;
    }
    if (k2 > kMaxCorrelationRepairs || !all_finite(y.data(), nn)) {
      report(-2, "No convergence in nearest correlation matrix repair");
      return;
    }
    MatrixEigenvalues(y.data(), eig.data(), n);
    const double mineigen = std::fabs(min_entry(eig.data(), N));
    double beta = 1.0 - (kEps + static_cast<double>(k2) * k2 * mineigen);
    beta = std::min(std::max(beta, 0.0), 1.0);
    MatrixShrinkage(y.data(), eye.data(), tmp.data(), beta, n, n);
    copy(tmp.data(), y.data(), nn);
  }
}

double GetNearestPDNorm(const double* x, int n) {
  if (passes_cholesky(x, n)) return 0.0;
  const index_t nn = ext(n) * ext(n);
  Work<double, kSmall> pd(nn), diff(nn);
  GetNearestSPD(pd.data(), x, n);
  copy(x, diff.data(), nn);
  MatrixSub(diff.data(), pd.data(), n, n);
  return MatrixNorm(diff.data(), n, n);
}

bool IsPositiveDefinite(const double* x, int n, const double* tolerance) {
  const double tol = tolerance ? *tolerance : 1e-8;
  const index_t N = ext(n);
  Work<double, 8> eig(std::max<index_t>(N, 1));
  MatrixEigenvalues(x, eig.data(), n);
  const double det = LUFactDeterminant(x, n);
  bool all_above = true;
  for (index_t i = 0; i < N; ++i) all_above = all_above && eig[i] > tol;  // NaN: false
  return all_above && det > 0.0;
}

double SpectralNorm(const double* x, int m, int n) {
  const index_t M = ext(m), N = ext(n);
  Work<double, kSmall> u(M * M), s(M * N), v(N * N);
  // A NaN entry makes every singular value NaN, which the largest entry of
  // s would pass over (an infinite entry, without NaN, still gives inf).
  for (index_t i = 0; i < M * N; ++i)
    if (std::isnan(x[i])) return std::numeric_limits<double>::quiet_NaN();
  SingularValueDecomposition(x, u.data(), s.data(), v.data(), m, n);
  return max_entry(s.data(), M * N);
}

double NuclearNorm(const double* x, int m, int n) {
  const index_t mn = std::min(ext(m), ext(n));
  Work<double, 8> sigma(std::max<index_t>(mn, 1));
  singular_values(x, m, n, sigma.data());
  double sum = 0.0;
  for (index_t i = 0; i < mn; ++i) sum += sigma[i];
  return sum;
}

double SchattenNorm(const double* x, double p, int m, int n) {
  const double pp = p > kTiny ? p : kTiny;  // NaN -> kTiny
  const index_t mn = std::min(ext(m), ext(n));
  Work<double, 8> sigma(std::max<index_t>(mn, 1));
  singular_values(x, m, n, sigma.data());
  double sum = 0.0;
  for (index_t i = 0; i < mn; ++i) sum += std::pow(sigma[i], pp);
  return std::pow(sum, 1.0 / pp);
}

}  // namespace taviro::math
