// Library-level checks of the polynomial, interpolation and scalar routines
// of `math` that Python cannot reach: omitted optional arguments, a negative
// fitting degree (which ends the process through the LAPACK argument check),
// and outputs written exactly within their extents.
#include <cmath>
#include <complex>
#include <vector>

#include "check.hpp"
#include "core/errorhandling.hpp"
#include "math/polynomial.hpp"
#include "math/scalar.hpp"
#include "test_pchip_subprocess.hpp"

using namespace taviro;
using namespace taviro::math;

namespace {

// A value none of the routines here produce, used to detect writes outside the intended range.
constexpr double kSentinel = -12345.0;

void reset_errors() {
  int r = 0;
  errorhandling::rsxerr(r, true);
}

View<const double, 1> view(const std::vector<double>& v) {
  return View<const double, 1>(v.data(), static_cast<index_t>(v.size()));
}

}  // namespace

TEST(omitted_iflag_is_the_forward_transformation) {
  // The omitted flag, flag -1 and datanh must agree exactly. Flag 1 gives tanh instead.
  CHECK_EQ(fishertransformation(0.5), datanh(0.5));
  const int inverse = 1, forward = -1;
  CHECK_EQ(fishertransformation(0.5, &forward), datanh(0.5));
  CHECK_EQ(fishertransformation(0.5, &inverse), std::tanh(0.5));
}

TEST(omitted_sig_keeps_eight_decimals) {
  // Both expectations keep the digits up to the given decimal and drop the rest: 0.123456789
  // becomes 0.12345678 at eight decimals, and 1.23456789123 becomes 1.234 at three.
  CHECK_EQ(droundsf(0.123456789), 0.12345678);
  const int three = 3;
  CHECK_EQ(droundsf(1.23456789123, &three), 1.234);
}

TEST(fit_writes_exactly_d_plus_one_coefficients) {
  reset_errors();
  // y = 1 + 2x exactly, so degree 1 gives coefficients 1 then 2 in ascending order.
  const std::vector<double> vx{0.0, 1.0, 2.0, 3.0}, vy{1.0, 3.0, 5.0, 7.0};
  std::vector<double> coef(4, kSentinel);
  // Writing at coef + 1 leaves coef[0] and coef[3] as sentinels only if exactly d + 1 = 2 values
  // are written.
  polynomialfitting(coef.data() + 1, view(vx), view(vy), 1);
  CHECK_NEAR(coef[1], 1.0, 1e-13);
  CHECK_NEAR(coef[2], 2.0, 1e-13);
  CHECK(coef[0] == kSentinel && coef[3] == kSentinel);
  CHECK_EQ(errorhandling::errstat, 0);
}

TEST(central_differences_of_one_point_read_nothing_beyond) {
  reset_errors();
  const double y[1] = {3.0}, x[1] = {1.0};
  double d[3] = {kSentinel, kSentinel, kSentinel};
  CentralStepDerivative(d + 1, y, x, 1);
  CHECK(d[0] == kSentinel && d[1] == 0.0 && d[2] == kSentinel);
  // A single point writes derivative 0 and sets errstat -2. The reset afterwards keeps that code
  // from leaking into later tests.
  CHECK_EQ(errorhandling::errstat, -2);
  reset_errors();
}

TEST(centroid_and_box_write_two_values) {
  const double x[4] = {0.0, 2.0, 2.0, 0.0}, y[4] = {0.0, 0.0, 2.0, 2.0};
  double c[4] = {kSentinel, kSentinel, kSentinel, kSentinel};
  // The square with corners 0 and 2 has centroid (1, 1). Only c[1] and c[2] may change.
  GetCentroid(c + 1, x, y, 4);
  CHECK(c[0] == kSentinel && c[1] == 1.0 && c[2] == 1.0 && c[3] == kSentinel);
  // Semi-axes 2 and 1 at angle 0 give the box extents (2, 1), written into the same two slots.
  GetBoundingBoxFromEllipse(c + 1, 2.0, 1.0, 0.0);
  CHECK(c[0] == kSentinel && c[1] == 2.0 && c[2] == 1.0 && c[3] == kSentinel);
}

TEST(negative_extents_do_nothing) {
  double out[1] = {kSentinel};
  const double in[1] = {1.0};
  const std::complex<double> z[1] = {{1.0, 1.0}};
  Gradient(out, in, in, -1, 2);
  ComplexStepDerivative(out, z, z, -3);
  CHECK(out[0] == kSentinel);
  CHECK_EQ(ShoelaceMethod(in, in, -2), 0.0);
  CHECK_EQ(EffectiveArcLength(in, in, 1.0, -2), 0.0);
  // With zero points the mean has no value and comes back as NaN.
  CHECK(std::isnan(MeanAbsoluteError(in, in, 0)));
}

CHILD(fit_negative_degree) {
  const std::vector<double> vx{0.0, 1.0}, vy{1.0, 2.0};
  double coef[1] = {0.0};
  // Degree -1 is passed on unchecked. The process ends in DGETRF's argument check at position 4.
  polynomialfitting(coef, view(vx), view(vy), -1);
}

TEST(negative_degree_ends_the_process_in_the_lapack_check) {
  const auto r = child::run("fit_negative_degree");
  // The child's stdout and stderr are captured separately: the refusal goes to stdout and "STOP 1"
  // to stderr.
  CHECK_TEXT(r.out, " ** On entry to DGETRF parameter number  4 had an illegal value\n");
  CHECK_TEXT(r.err, "STOP 1\n");
  CHECK_EQ(r.status, 1);
}

int main(int argc, char** argv) {
  // dispatch returns a non-negative code only when argv names a CHILD, in which case that child's
  // result is the exit code.
  if (int rc = child::dispatch(argc, argv); rc >= 0) return rc;
  return check::run_all();
}
