/*
 * Provides interpolation of m-dimensional curves, quadrature abscissae, curve parameterisations,
 * linear expansion and a time stamp, all over 1-based column-major views built by vec, cvec, mat
 * and cmat. interp_linear first checks that t_data strictly ascends, then uses r8vec_bracket to
 * pick the interval for each target. interp_nearest looks up its sample with r8vec_sorted_nearest.
 * lagrange_value and interp_lagrange share lagrange_basis. Every abscissa routine starts with
 * require_points, which ends the process through fatal when n < 1. The _ab variants map [-1, 1]
 * onto [a, b] with to_ab.
 */
#include "interp/interp.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>

#include "core/array.hpp"
#include "core/stop.hpp"

namespace taviro::interp {

namespace {

// The result written when interpolation has no data points to work from.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The package's fatal-error exit: a blank line, the routine's line and the
// reason, then a stop with code 1.
[[noreturn]] void fatal(std::string_view name_line, std::string_view reason) {
  write_stdout_line(" ");
  write_stdout_line(name_line);
  write_stdout_line(reason);
  stop(1);
}

// Runs before any view of n values is built, so a view is never made with n < 1.
void require_points(int n, std::string_view name_line) {
  if (n < 1) fatal(name_line, "  N < 1.");
}

// Maps a point of [-1, 1] onto [a, b].
double to_ab(double a, double b, double c) { return 0.5 * ((b - a) * c + (a + b)); }

// Maps abscissas on [-1, 1] to [a, b] in place.
void map_to_ab(double a, double b, int n, double* x) {
  // to_ab sends c = -1 to a, c = 1 to b and c = 0 to (a + b) / 2.
  auto X = vec(x, n);
  for (int i = 1; i <= n; ++i) X(i) = to_ab(a, b, X(i));
}

}  // namespace

// ------------------------------------------------------------ vector helpers

bool r8vec_ascends_strictly(int n, const double* x) {
  // A negative n gives an empty view, and for n <= 1 the loop does not run.
  auto X = cvec(x, n > 0 ? n : 0);
  for (int i = 1; i <= n - 1; ++i)
    if (X(i + 1) <= X(i)) return false;
  return true;
}

void r8vec_bracket(int n, const double* x, double xval, int& left, int& right) {
  if (n < 2) {
    left = 1;
    right = 1;
    return;
  }
  auto X = cvec(x, n);
  // The loop stops at n - 1, so values beyond either end use an end interval. With x = (0, 1, 2,
  // 3), xval = 2.5 gives (3, 4) and xval = -5 gives (1, 2).
  for (int i = 2; i <= n - 1; ++i) {
    if (xval < X(i)) {
      left = i - 1;
      right = i;
      return;
    }
  }
  left = n - 1;
  right = n;
}

int r8vec_sorted_nearest(int n, const double* a, double value) {
  if (n < 1) return -1;
  if (n == 1) return 1;
  auto A = cvec(a, n);
  int lo, hi;
  // Equal end values are handled by the descending branch.
  if (A(1) < A(n)) {
    if (value < A(1)) return 1;
    if (A(n) < value) return n;
    lo = 1;
    hi = n;
    // The loop keeps A(lo) <= value <= A(hi). For A = (1, 3, 5, 7) and value 4, it narrows lo to 2
    // and hi to 3. The distances then tie at 1, so index 3 (value 5) is returned.
    while (lo < hi - 1) {
      const int mid = (lo + hi) / 2;
      if (value == A(mid)) return mid;
      if (value < A(mid))
        hi = mid;
      else
        lo = mid;
    }
  } else {
    if (value < A(n)) return n;
    if (A(1) < value) return 1;
    // For descending data, lo starts at the smallest value (index n) and hi at the largest (index
    // 1), so the bracket runs in reverse index order.
    lo = n;
    hi = 1;
    while (hi < lo - 1) {
      const int mid = (lo + hi) / 2;
      if (value == A(mid)) return mid;
      if (value < A(mid))
        hi = mid;
      else
        lo = mid;
    }
  }
  // Both neighbours bracket the value; a tie goes to hi, the larger value.
  return std::fabs(value - A(lo)) < std::fabs(value - A(hi)) ? lo : hi;
}

// ---------------------------------------------------------- interpolation

void interp_linear(int m, int data_num, const double* t_data, const double* p_data, int interp_num,
                   const double* t_interp, double* p_interp) {
  // The check comes before the early return, so bad t_data stops the process even when m or
  // interp_num is below 1.
  if (!r8vec_ascends_strictly(data_num, t_data)) {
    fatal("INTERP_LINEAR - Fatal error!",
          "  Independent variable array T_DATA is not strictly increasing.");
  }
  if (m < 1 || interp_num < 1) return;
  auto T = cvec(t_interp, interp_num);
  auto PI = mat(p_interp, m, interp_num);
  if (data_num < 2) {
    // One point is a constant curve; with none there is nothing to return.
    for (int j = 1; j <= interp_num; ++j)
      for (int i = 1; i <= m; ++i) PI(i, j) = data_num == 1 ? p_data[i - 1] : kNaN;
    return;
  }
  auto TD = cvec(t_data, data_num);
  auto P = cmat(p_data, m, data_num);
  for (int j = 1; j <= interp_num; ++j) {
    const double t = T(j);
    int left, right;
    r8vec_bracket(data_num, t_data, t, left, right);
    for (int i = 1; i <= m; ++i) {
      // With TD = (0, 2) and P = (10, 30), t = 0.5 gives (1.5·10 + 0.5·30) / 2 = 15. t = 3
      // extrapolates to (-1·10 + 3·30) / 2 = 40.
      PI(i, j) = ((TD(right) - t) * P(i, left) + (t - TD(left)) * P(i, right)) / (TD(right) - TD(left));
    }
  }
}

void interp_nearest(int m, int data_num, const double* t_data, const double* p_data, int interp_num,
                    const double* t_interp, double* p_interp) {
  if (m < 1 || interp_num < 1) return;
  auto T = cvec(t_interp, interp_num);
  auto PI = mat(p_interp, m, interp_num);
  // With no data this is a zero-column view; it is never indexed because k is then -1.
  auto P = cmat(p_data, m, data_num > 0 ? data_num : 0);
  for (int j = 1; j <= interp_num; ++j) {
    const int k = r8vec_sorted_nearest(data_num, t_data, T(j));
    for (int i = 1; i <= m; ++i) PI(i, j) = k >= 1 ? P(i, k) : kNaN;
  }
}

namespace {
// Basis polynomial i at t, with the factors taken in the order k = 1..n.
double lagrange_basis(int data_num, View<const double, 1> TD, int i, double t) {
  double l = 1.0;
  for (int k = 1; k <= data_num; ++k) {
    // Each TD(i) must differ from every other TD(k), since their difference is a divisor here.
    if (k != i) l = (t - TD(k)) * l / (TD(i) - TD(k));
  }
  return l;
}
}  // namespace

void lagrange_value(int data_num, const double* t_data, int interp_num, const double* t_interp,
                    double* l_interp) {
  if (data_num < 1 || interp_num < 1) return;
  auto TD = cvec(t_data, data_num);
  auto T = cvec(t_interp, interp_num);
  // Row i, column j holds basis polynomial i at t_interp(j).
  auto L = mat(l_interp, data_num, interp_num);
  for (int j = 1; j <= interp_num; ++j)
    for (int i = 1; i <= data_num; ++i) L(i, j) = lagrange_basis(data_num, TD, i, T(j));
}

void interp_lagrange(int m, int data_num, const double* t_data, const double* p_data, int interp_num,
                     const double* t_interp, double* p_interp) {
  if (m < 1 || interp_num < 1) return;
  auto T = cvec(t_interp, interp_num);
  auto PI = mat(p_interp, m, interp_num);
  // The output is zeroed before the data check, so with no data points the result is 0.
  // interp_linear and interp_nearest give NaN in that case.
  for (int j = 1; j <= interp_num; ++j)
    for (int i = 1; i <= m; ++i) PI(i, j) = 0.0;
  if (data_num < 1) return;
  auto TD = cvec(t_data, data_num);
  auto P = cmat(p_data, m, data_num);
  for (int j = 1; j <= interp_num; ++j) {
    for (int k = 1; k <= data_num; ++k) {
      const double l = lagrange_basis(data_num, TD, k, T(j));
      // Accumulates the sum over k of p_data(:, k) · l_k(t).
      for (int i = 1; i <= m; ++i) PI(i, j) += P(i, k) * l;
    }
  }
}

// ---------------------------------------------------- quadrature abscissae

void cc_abscissas(int n, double* x) {
  require_points(n, "CC_ABSCISSA - Fatal error!");
  auto X = vec(x, n);
  if (n == 1) {
    X(1) = 0.0;
    return;
  }
  // Yields ascending values; n = 3 gives cos(π) = -1, cos(π/2) = 0 and cos(0) = 1.
  for (int i = 1; i <= n; ++i) X(i) = std::cos(kPi * static_cast<double>(n - i) / static_cast<double>(n - 1));
}

void cc_abscissas_ab(double a, double b, int n, double* x) {
  require_points(n, "CC_ABSCISSAS_AB - Fatal error!");
  cc_abscissas(n, x);
  map_to_ab(a, b, n, x);
}

void f1_abscissas(int n, double* x) {
  require_points(n, "F1_ABSCISSAS - Fatal error!");
  auto X = vec(x, n);
  if (n == 1) {
    X(1) = 0.0;
    return;
  }
  for (int i = 1; i <= n; ++i)
    X(i) = std::cos(kPi * static_cast<double>(2 * (n - i) + 1) / static_cast<double>(2 * n));
}

void f1_abscissas_ab(double a, double b, int n, double* x) {
  require_points(n, "F1_ABSCISSAS_AB - Fatal error!");
  f1_abscissas(n, x);
  map_to_ab(a, b, n, x);
}

void f2_abscissas(int n, double* x) {
  require_points(n, "F2_ABSCISSAS - Fatal error!");
  auto X = vec(x, n);
  if (n == 1) {
    X(1) = 0.0;
    return;
  }
  if (n == 2) {
    X(1) = -0.5;
    X(2) = 0.5;
    return;
  }
  for (int i = 1; i <= n; ++i)
    X(i) = std::cos(kPi * static_cast<double>(n + 1 - i) / static_cast<double>(n + 1));
}

void f2_abscissas_ab(double a, double b, int n, double* x) {
  require_points(n, "F2_ABSCISSAS_AB - Fatal error!");
  auto X = vec(x, n);
  // Uses the general formula for every n. It matches f2_abscissas's special cases: n = 1 gives
  // cos(π/2) = 0 and n = 2 gives cos(2π/3) = -0.5 and cos(π/3) = 0.5.
  for (int i = 1; i <= n; ++i)
    X(i) = to_ab(a, b, std::cos(kPi * static_cast<double>(n + 1 - i) / static_cast<double>(n + 1)));
}

void ncc_abscissas(int n, double* x) {
  require_points(n, "NCC_ABSCISSAS - Fatal error!");
  auto X = vec(x, n);
  if (n == 1) {
    X(1) = 0.0;
    return;
  }
  for (int i = 1; i <= n; ++i)
    X(i) = static_cast<double>((i - 1) - (n - i)) / static_cast<double>(n - 1);
}

void ncc_abscissas_ab(double a, double b, int n, double* x) {
  require_points(n, "NCC_ABSCISSAS_AB - Fatal error!");
  auto X = vec(x, n);
  if (n == 1) {
    X(1) = 0.5 * (a + b);
    return;
  }
  for (int i = 1; i <= n; ++i)
    X(i) = (static_cast<double>(n - i) * a + static_cast<double>(i - 1) * b) / static_cast<double>(n - 1);
}

void nco_abscissas(int n, double* x) {
  require_points(n, "NCO_ABSCISSAS - Fatal error!");
  auto X = vec(x, n);
  for (int i = 1; i <= n; ++i)
    X(i) = static_cast<double>(i - (n + 1 - i)) / static_cast<double>(n + 1);
}

void nco_abscissas_ab(double a, double b, int n, double* x) {
  require_points(n, "NCO_ABSCISSAS_AB - Fatal error!");
  auto X = vec(x, n);
  for (int i = 1; i <= n; ++i)
    X(i) = (static_cast<double>(n + 1 - i) * a + static_cast<double>(i) * b) / static_cast<double>(n + 1);
}

// ------------------------------------------------------ parameterisations

void parameterize_arc_length(int m, int data_num, const double* p_data, double* t_data) {
  if (data_num < 1) return;
  const int mm = m > 0 ? m : 0;
  auto P = cmat(p_data, mm, data_num);
  auto T = vec(t_data, data_num);
  T(1) = 0.0;
  for (int j = 2; j <= data_num; ++j) {
    double s = 0.0;
    for (int i = 1; i <= mm; ++i) {
      const double dp = P(i, j) - P(i, j - 1);
      s += dp * dp;
    }
    // Each step adds the Euclidean distance from the previous point; with m <= 0 every t stays 0.
    T(j) = T(j - 1) + std::sqrt(s);
  }
}

void parameterize_index(int m, int data_num, const double* p_data, double* t_data) {
  // Neither m nor p_data is read.
  auto T = vec(t_data, data_num > 0 ? data_num : 0);
  for (int j = 1; j <= data_num; ++j) T(j) = static_cast<double>(j - 1);
}

// ------------------------------------------------------- linear expansion

namespace {
// Writes x(1..n) with fat inserted values per interval from xfat(k + 1) on;
// returns the index of the last value written.
int expand_interior(View<const double, 1> X, int n, int fat, double* xfat, int k) {
  const double f1 = static_cast<double>(fat + 1);
  for (int i = 1; i <= n; ++i) {
    xfat[k++] = X(i);
    if (i == n) break;
    for (int j = 1; j <= fat; ++j)
      xfat[k++] = (static_cast<double>(fat - j + 1) * X(i) + static_cast<double>(j) * X(i + 1)) / f1;
  }
  return k;
}
}  // namespace

void r8vec_expand_linear(int n, const double* x, int fat, double* xfat) {
  if (n < 1) return;
  // A negative fat is treated as 0, which is a plain copy.
  const int f = fat > 0 ? fat : 0;
  expand_interior(cvec(x, n), n, f, xfat, 0);
}

void r8vec_expand_linear2(int n, const double* x, int before, int fat, int after, double* xfat) {
  if (n < 1) return;
  auto X = cvec(x, n);
  const int f = fat > 0 ? fat : 0;
  const double f1 = static_cast<double>(f + 1);
  // With a single point there is no interval to continue: the spacing is 0.
  const double hbeg = n >= 2 ? X(2) - X(1) : 0.0;
  const double hend = n >= 2 ? X(n) - X(n - 1) : 0.0;
  int k = 0;
  // The points continue the inserted spacing leftward. For x starting (0, 3) with fat = 2 and
  // before = 1, i = 2 gives (1·(0 - 3) + 2·0) / 3 = -1.
  for (int i = f + 1 - before; i <= f; ++i)
    xfat[k++] = (static_cast<double>(f - i + 1) * (X(1) - hbeg) + static_cast<double>(i) * X(1)) / f1;
  k = expand_interior(X, n, f, xfat, k);
  for (int i = 1; i <= after; ++i)
    xfat[k++] = (static_cast<double>(f - i + 1) * X(n) + static_cast<double>(i) * (X(n) + hend)) / f1;
}

namespace {
// Source indices and weights of output index i along one dimension of
// extent m resampled to m2: the output value is
// (w1 * a(i1) + w2 * a(i2)) / span.
struct Stencil {
  int i1, i2;
  double w1, w2, span;
};

Stencil stencil(int m, int m2, int i) {
  // An extent of 1 gives i1 = i2 = 1, weight 1 and span 1, so A(1) is copied.
  if (m < 2) return {1, 1, 1.0, 0.0, 1.0};
  // A single output sample sits at the middle of the input range.
  const double r = m2 == 1 ? 0.5 : static_cast<double>(i - 1) / static_cast<double>(m2 - 1);
  int i1 = 1 + static_cast<int>(r * static_cast<double>(m - 1));
  int i2 = i1 + 1;
  // Only the last output sample (r = 1) lands past the end. It is moved to the last interval,
  // where w1 = 0.
  if (i2 > m) {
    i1 = m - 1;
    i2 = m;
  }
  const double r1 = static_cast<double>(i1 - 1) / static_cast<double>(m - 1);
  const double r2 = static_cast<double>(i2 - 1) / static_cast<double>(m - 1);
  // For m = 3, m2 = 5 and i = 2: r = 0.25, i1 = 1, i2 = 2 and r2 - r1 = 0.5. The weights are 0.25
  // each, an even blend.
  return {i1, i2, r2 - r, r - r1, r2 - r1};
}
}  // namespace

void r8mat_expand_linear2(int m, int n, const double* a, int m2, int n2, double* a2) {
  if (m < 1 || n < 1 || m2 < 1 || n2 < 1) return;
  auto A = cmat(a, m, n);
  auto A2 = mat(a2, m2, n2);
  for (int i = 1; i <= m2; ++i) {
    const Stencil r = stencil(m, m2, i);
    for (int j = 1; j <= n2; ++j) {
      const Stencil s = stencil(n, n2, j);
      // The tensor product of the row and column stencils, normalised by the product of their
      // spans.
      A2(i, j) = (r.w1 * s.w1 * A(r.i1, s.i1) + r.w2 * s.w1 * A(r.i2, s.i1) + r.w1 * s.w2 * A(r.i1, s.i2) +
                  r.w2 * s.w2 * A(r.i2, s.i2)) /
                 (r.span * s.span);
    }
  }
}

// -------------------------------------------------------------- time stamp

std::string timestamp_line(const std::tm& local, int millisecond) {
  static const char* const kMonth[12] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
  // An out-of-range tm_mon falls back to January.
  const int mon = local.tm_mon >= 0 && local.tm_mon < 12 ? local.tm_mon : 0;
  int h = local.tm_hour;
  const int n = local.tm_min, s = local.tm_sec;
  const char* ampm;
  // Hour 0 prints as 0 AM. Exactly 12:00:00 is "Noon", other times in hour 12 are PM, and 13
  // prints as 1 PM.
  if (h < 12) {
    ampm = "AM";
  } else if (h == 12) {
    ampm = (n == 0 && s == 0) ? "Noon" : "PM";
  } else {
    h -= 12;
    ampm = "PM";
  }
  char buf[96];
  std::snprintf(buf, sizeof buf, "%2d %s %4d  %2d:%02d:%02d.%03d %s", local.tm_mday, kMonth[mon],
                local.tm_year + 1900, h, n, s, millisecond, ampm);
  return buf;
}

std::string timestamp_now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t tt = std::chrono::system_clock::to_time_t(now);
  // The sub-second part is taken from the same time_point that gives tt, so the seconds and
  // milliseconds agree.
  const int ms = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm local{};
  // localtime_r is the POSIX re-entrant conversion, which fills the caller's tm.
  localtime_r(&tt, &local);
  return timestamp_line(local, ms);
}

void interp_timestamp() { write_stdout_line(timestamp_now()); }

}  // namespace taviro::interp
