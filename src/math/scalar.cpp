#include "math/scalar.hpp"

#include <cmath>
#include <limits>
#include <numbers>

#include "core/array.hpp"
#include "core/utility_search.hpp"
#include "math/arith.hpp"
#include "math/lapack.hpp"

namespace taviro::math {

namespace {
constexpr int ext(int n) { return n > 0 ? n : 0; }
// Beyond this x^2 overflows; there sqrt(x^2 -+ 1) is x to the last digit and
// the logarithm of x + x is ln x + ln 2.
constexpr double kSquareOverflows = 1.3e154;
}  // namespace

double dacoth(double x) { return 0.5 * std::log((x + 1.0) / (x - 1.0)); }

double datanh(double x) { return 0.5 * std::log((x + 1.0) / (1.0 - x)); }

double dacosh(double x) {
  // Below 1 (and for NaN) there is no real value; the formula alone would
  // give -inf or NaN by turns for large negative x, where x + sqrt(x^2 - 1)
  // cancels.
  if (!(x >= 1.0)) return std::numeric_limits<double>::quiet_NaN();
  if (x > kSquareOverflows) return std::log(x) + std::numbers::ln2;
  return std::log(x + std::sqrt(x * x - 1.0));
}

// Odd: the logarithm is taken of x + sqrt(x^2 + 1) for x >= 0 only, where
// the sum does not cancel (for large negative x it would vanish).
double dasinh(double x) {
  if (x < 0.0) return -dasinh(-x);
  if (x > kSquareOverflows) return std::log(x) + std::numbers::ln2;
  return std::log(x + std::sqrt(x * x + 1.0));
}

double fishertransformation(double x, const int* iflag) {
  constexpr int kForward = -1;
  if (iflag != nullptr && *iflag != kForward) return std::tanh(x);
  return datanh(x);
}

double droundsf(double a, const int* sig) {
  const double factor = sig != nullptr ? std::pow(10.0, *sig) : 1e8;
  return std::trunc(a * factor) / factor;
}

double dceil(double a) { return std::trunc(a) + 1.0; }

double RootMeanSquareError(const double* x, const double* y, int n) {
  // sqrt(1/n) times the Euclidean distance of the two vectors.
  return std::sqrt(1.0 / n) * EuclideanDistance(x, y, n);
}

double MeanAbsoluteError(const double* x, const double* y, int n) {
  const int N = ext(n);
  auto X = cvec(x, N);
  auto Y = cvec(y, N);
  double s = 0.0;
  for (int i = 1; i <= N; ++i) s += std::fabs(X(i) - Y(i));
  return (1.0 / n) * s;
}

void getpercentile(const double* array, int ndim, double percentile, double& event, int classsize) {
  if (ndim == 1) {
    event = array[0];
    return;
  }
  const double cs = classsize;
  event = 1.0 - cs;  // no class selected
  const int n = ext(ndim);
  if (classsize < 1 || n < 1) return;
  auto A = cvec(array, n);

  double rmax = -kEmptySlot;
  for (int i = 1; i <= n; ++i)
    if (A(i) < kEmptySlot && A(i) > rmax) rmax = A(i);
  const double nclasses = std::trunc(rmax / cs) + 1.0;
  if (!(nclasses >= 1.0)) return;  // no entry below the empty-slot marker

  // The sample in ascending order; NaN entries sort last.
  lapack::Work<int, 64> iloc(n);
  utility::fGetContinuous(array, n, iloc.data(), 1);
  auto S = [&](int j) { return A(iloc[j - 1]); };
  int numbers = n;
  while (numbers > 0 && std::isnan(S(numbers))) --numbers;
  int imax = 0;
  for (int j = 1; j <= n && imax == 0; ++j)
    if (S(j) == rmax) imax = j;
  if (imax == 0) return;

  // The cumulative counts never decrease from class to class, so the class
  // with the smallest share reaching the percentile is the first one that
  // reaches it.  The classes are visited only where the count changes:
  // from class k the next change comes with the class that holds the first
  // entry above k classsize.
  const double target = percentile / 100.0;
  int above = 1;  // sorted position of the first entry above the class bound
  double k = 1.0;
  while (k <= nclasses) {
    const double bound = k * cs;
    while (above <= numbers && !(S(above) > bound)) ++above;
    const double share = static_cast<double>(above - 1) / imax;
    if (share >= target) {
      event = (k - 1.0) * cs + 1.0;
      return;
    }
    if (above > numbers) return;  // every later class has the same count
    double next = std::ceil(S(above) / cs);
    if (next - 1.0 > k && S(above) <= (next - 1.0) * cs) next -= 1.0;  // rounding of the quotient
    if (!(next > k)) next = k + 1.0;
    if (!(next > k)) return;  // classes beyond the resolution of a double
    k = next;
  }
}

}  // namespace taviro::math
