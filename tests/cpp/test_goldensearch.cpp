// Library-level checks that Python cannot reach: the maximum search driven
// the way the failure criteria drive it (state in local variables, the
// function evaluated in the caller's scope), slots beyond npoints left alone,
// and the omitted optional arguments (null pointers) of the signal and
// plane-shape routines.
#include <cmath>
#include <vector>

#include "check.hpp"
#include "math/goldensearch.hpp"
#include "math/imageprocessing.hpp"
#include "math/signalprocessing.hpp"

using namespace taviro;

namespace {

constexpr double kPi = 3.141592653589793;
// Fill value for the guard slot on each side of both buffers; a write outside the npoints slots
// would replace it.
constexpr double kSentinel = -12345.0;

// What drive reports once the loop ends: the last point and value, how many times f was evaluated,
// and the proc and increment counters the search left.
struct Result {
  double xi, yi;
  int evaluations, proc, increment;
};

// The caller's loop, with npoints slots inside a buffer guarded on both sides.
template <typename F>
Result drive(F f, double xlow, double xup, double dx, int gsflag, int npoints, bool* guards_ok = nullptr) {
  // Each buffer has npoints + 2 slots, all set to the sentinel, and yb starts as a copy of xb.
  // Since x and y start one slot in, the first and last slots are guards that the search should
  // never reach.
  std::vector<double> xb(static_cast<size_t>(npoints) + 2, kSentinel), yb(xb);
  double* x = xb.data() + 1;
  double* y = yb.data() + 1;
  double xmove[4], ymove[4] = {0, 0, 0, 0}, lplimits[2];
  // All search state lives in these locals and is passed by reference on every call, so nothing is
  // kept between drives.
  double xi = 0.0, yi = 0.0, defaultvalue = 0.0;
  int xdir = 0, increment = 0, proc = 0;
  bool isgolden = false, update = false, finish = false;
  // Called once before the loop to set up the arrays, bounds and counters from the interval, the
  // step, gsflag and the capacity.
  math::IniGoldenSearch(x, y, xmove, lplimits, increment, proc, isgolden, finish, xlow, xup, dx, gsflag, npoints);
  int evaluations = 0;
  // The 1000-step cap ends the test even if the search never sets finish.
  for (int guard = 0; !finish && guard < 1000; ++guard) {
    // Each step leaves the next point in xi. When it sets update, the loop evaluates f there and
    // hands the value back through yi on the next call; only these evaluations are counted.
    math::GSSAFE(xi, yi, dx, x, y, xmove, ymove, lplimits, xdir, increment, proc, isgolden, update, finish,
                 defaultvalue, npoints);
    if (update) {
      yi = f(xi);
      ++evaluations;
    }
  }
  // Only the outer guard slots are compared. They still hold the sentinel if nothing was written
  // past the npoints slots.
  if (guards_ok)
    *guards_ok = xb.front() == kSentinel && xb.back() == kSentinel && yb.front() == kSentinel &&
                 yb.back() == kSentinel;
  return {xi, yi, evaluations, proc, increment};
}

}  // namespace

// With room for 100 points the search ends with proc 3 after 13 evaluations and xi at pi/2. The
// expected yi is below sin(pi/2) = 1, so it is the value the search leaves in yi, not f at the
// final xi.
TEST(golden_search_of_sine_with_local_state) {
  bool ok = false;
  const Result r = drive([](double v) { return std::sin(v); }, 0.0, kPi, 0.08726646259971647, 1, 100, &ok);
  CHECK(ok);
  CHECK_EQ(r.evaluations, 13);
  CHECK_EQ(r.increment, 12);
  CHECK_EQ(r.proc, 3);
  CHECK_NEAR(r.xi, 1.5707963267948966, 1e-15);
  CHECK_NEAR(r.yi, 0.9999881011351668, 1e-15);
}

TEST(golden_search_capacity_and_small_buffers) {
  // Capacities of 0 to 6 are too small for the search. Each one ends with proc -1 after exactly
  // npoints evaluations, and the guards stay intact.
  for (int npoints : {0, 1, 2, 3, 4, 6}) {
    bool ok = false;
    const Result r = drive([](double v) { return std::sin(v); }, 0.0, kPi, 0.08726646259971647, 1, npoints, &ok);
    CHECK(ok);
    CHECK_EQ(r.proc, -1);
    CHECK_EQ(r.evaluations, npoints);
  }
}

TEST(scan_with_local_state) {
  bool ok = false;
  // gsflag 0 scans rather than refines. With step pi/4 over [0, pi] it needs five evaluations, and
  // xi and yi must match pi/2 and 1 exactly.
  const Result r = drive([](double v) { return std::sin(v); }, 0.0, kPi, kPi / 4, 0, 100, &ok);
  CHECK(ok);
  CHECK_EQ(r.xi, kPi / 2);
  CHECK_EQ(r.yi, 1.0);
  CHECK_EQ(r.evaluations, 5);
  // With no capacity the scan evaluates nothing, even for a constant function, and ends with proc
  // -1.
  const Result z = drive([](double) { return 1.0; }, 0.0, 1.0, 0.1, 0, 0, &ok);
  CHECK(ok);
  CHECK_EQ(z.proc, -1);
  CHECK_EQ(z.evaluations, 0);
}

TEST(omitted_optionals_of_signalprocessing) {
  using namespace taviro::signalprocessing;
  const double v[] = {0.0, 1.0, 0.0, 1.0, 0.0};
  double mx[10], mn[10];
  int nmax = -1, nmin = -1;
  // The optional arguments are left out. Peaks of 1 at the second and fourth samples and the dip
  // at the third come back as positions 2, 4 and 3.
  GetPeaks(mx, mn, nmax, nmin, v, 0.5, 5);
  CHECK_EQ(nmax, 2);
  CHECK_EQ(nmin, 1);
  CHECK_EQ(mx[0], 2.0);  // positions are the sample numbers
  CHECK_EQ(mx[1], 4.0);
  CHECK_EQ(mn[0], 3.0);
  // A negative sample count yields no peaks and sets both counts to 0.
  GetPeaks(mx, mn, nmax, nmin, v, 0.5, -3);
  CHECK_EQ(nmax, 0);
  CHECK_EQ(nmin, 0);

  double a[3] = {1.0, 2.0, 3.0}, sma = 0.0;
  int denom = 3;
  WeightedMovingAverage(sma, 4.0, a, denom, 3);
  CHECK_EQ(sma, 3.0);

  const double x[] = {1.0, 4.0}, zero[] = {0.0, 0.0};
  // An exponent of 1 gives the arithmetic mean, (1 + 4) / 2 = 2.5.
  CHECK_EQ(GeneralizedMean(x, 1.0, 2), 2.5);
  CHECK_EQ(GeneralizedMean(x, 1.0, 2, zero), 2.5);  // all-zero weights: as omitted
  // These parameters reduce the general form to the standard logistic 1 / (1 + e^-x).
  CHECK_NEAR(generallogistic(0.3, 0.0, 1.0, 1.0, 1.0, 1.0), 1.0 / (1.0 + std::exp(-0.3)), 1e-16);
  CHECK_NEAR(logistic(2.0, 3.0, 1.5), 1.0 / (1.0 + std::exp(-1.5)), 1e-16);
}

TEST(omitted_optionals_of_imageprocessing) {
  using namespace taviro::imageprocessing;
  CHECK_EQ(Ellipse(1.0, 0.0, 2.0, 1.0), 0.25);
  CHECK_EQ(Rectangle(1.0, -3.0, 2.0, 4.0), 0.75);
  const double a[] = {0.0, 0.0}, b[] = {10.0, 0.0};
  // tolerance is the library's own default proximity, passed here with both end points at the
  // origin.
  CHECK_EQ(Line(tolerance, 0.0, a, a), 2.0);  // exactly at the default proximity
  CHECK_EQ(Line(5.0, 1.0, a, b), 2.0);
}

int main() { return check::run_all(); }
