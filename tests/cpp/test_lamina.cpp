// Library-level behaviour of the ply and laminate routines that Python cannot
// reach: absent optional arguments, in-place use of the property expansion,
// and the promise that the per-point kernels never touch the heap.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include "check.hpp"
#include "core/errorhandling.hpp"
#include "mechanics/lamina.hpp"
#include "mechanics/laminate.hpp"

#include "alloc_count.hpp"

using namespace taviro;

namespace {

// T300/5208 carbon/epoxy (Tsai & Hahn), MPa.
const double kPly[9] = {181000.0, 10300.0, 10300.0, 0.28, 0.28, 0.4, 7170.0, 7170.0, 3700.0};

void clear_errors() {
  int reset = 0;
  errorhandling::rsxerr(reset, true);
}

}  // namespace

TEST(per_point_kernels_do_not_allocate) {
  clear_errors();
  const double elastic5[5] = {140000.0, 10000.0, 0.3, 0.45, 5000.0};
  double p[9], c[36], s[36], t[36], q[36];
  const long before = g_allocations.load();
  for (int rep = 0; rep < 10; ++rep) {
    lamina::GetNyeProperties(elastic5, p, 5);
    lamina::GetNyeStiffnessMatrix(kPly, c, 6);
    lamina::GetNyeComplianceMatrix(kPly, s, 6);
    lamina::GetNyeTransformationMatrix(0.3, t, 6, 0, 1);
    lamina::GetNyeOffAxisSC(30.0, kPly, q, 3, 1);
    lamina::GetNyeOffAxisSC(30.0, kPly, q, 6, 0);
    lamina::GetReducedNyeStiffnessMatrix(c, q);
  }
  CHECK_EQ(g_allocations.load() - before, 0L);
  CHECK_EQ(errorhandling::errstat, 0);
}

TEST(absent_psflag_means_three_dimensional) {
  double c_absent[36], c_one[36];
  const int one = 1;
  lamina::GetNyeStiffnessMatrix(kPly, c_absent, 6);
  lamina::GetNyeStiffnessMatrix(kPly, c_one, 6, &one);
  for (int k = 0; k < 36; ++k) CHECK_EQ(c_absent[k], c_one[k]);
  CHECK(c_absent[14] > 0.0);  // c(3,3) present
  const int zero = 0;
  lamina::GetNyeStiffnessMatrix(kPly, c_one, 6, &zero);
  CHECK_EQ(c_one[14], 0.0);
}

TEST(absent_optional_scalars_take_their_neutral_values) {
  const double thick[3] = {0.1, 0.2, 0.3};
  const double off = 0.25;
  CHECK_NEAR(laminate::GetPlyZCoord(thick, 2, 2, 3), 0.0, 1e-15);
  CHECK_NEAR(laminate::GetPlyZCoord(thick, 2, 2, 3, &off), -0.25, 1e-15);

  const double v[6] = {1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
  double t11, t22, t33, t12, t13, t23;
  lamina::GetTensorComponents(v, 6, t11, t22, t33, t12, t13, t23);
  CHECK_EQ(t12, 6.0);
  CHECK_EQ(t23, 4.0);

  const double y = 0.25;
  double s[6 * 3];
  const double se[6] = {1e-3, 0.0, 0.0, 1.0, 0.0, 0.0};
  const double ang[1] = {0.0};
  const double th[1] = {1.0};
  laminate::GetSectionStrain(se, ang, th, s, 1);
  CHECK_NEAR(s[0], 1e-3 - 0.5, 1e-15);
  laminate::GetSectionStrain(se, ang, th, s, 1, &y);
  CHECK_NEAR(s[0], 1e-3 - 0.75, 1e-15);

  // An absent tcflag inverts the laminate stiffness.
  double a[9] = {}, b[9] = {}, d[9] = {}, abd[36], eng_absent[8], eng_false[8];
  const double E = 70000.0, nu = 0.3, h = 2.0;
  const double iso[2] = {E, nu};
  double p[9];
  lamina::GetNyeProperties(iso, p, 2);
  const double one_angle[1] = {0.0}, one_thick[1] = {h};
  laminate::GetAMatrix(p, one_angle, one_thick, a, 1);
  laminate::GetDMatrix(p, one_angle, one_thick, d, 1);
  laminate::GetABDMatrix(a, b, d, abd);
  const bool no = false;
  laminate::GetEngConstsFromABDMatrix(abd, h, eng_absent);
  laminate::GetEngConstsFromABDMatrix(abd, h, eng_false, &no);
  for (int k = 0; k < 8; ++k) CHECK_NEAR(eng_absent[k], eng_false[k], 1e-9 * std::fabs(eng_false[k]));
  CHECK_NEAR(eng_absent[0], E, 1e-8 * E);
}

TEST(property_expansion_may_work_in_place) {
  double p[9] = {181000.0, 10300.0, 10300.0, 7170.0, 7170.0, 3700.0, 0.28, 0.28, 0.4};
  lamina::GetNyeProperties(p, p, 9);
  for (int k = 0; k < 9; ++k) CHECK_EQ(p[k], kPly[k]);
}

TEST(off_axis_kernel_agrees_with_closed_form) {
  // Qbar11 = c^4 Q11 + 2 c^2 s^2 (Q12 + 2 Q66) + s^4 Q22.
  double q[9], qb[9];
  lamina::GetNyeStiffnessMatrix(kPly, q, 3);
  for (double deg : {-75.0, -30.0, 0.0, 15.0, 45.0, 90.0, 137.0}) {
    lamina::GetNyeOffAxisSC(deg, kPly, qb, 3, 1);
    const double c = std::cos(deg * M_PI / 180.0), s = std::sin(deg * M_PI / 180.0);
    const double q11 = std::pow(c, 4) * q[0] + 2 * c * c * s * s * (q[3] + 2 * q[8]) + std::pow(s, 4) * q[4];
    CHECK_NEAR(qb[0], q11, 1e-10 * q[0]);
  }
}

TEST(reduced_off_axis_stiffness_is_the_congruence_product) {
  // The whole matrix against T^T Q T with the engineering-strain
  // transformation T = [[c^2, s^2, cs], [s^2, c^2, -cs], [-2cs, 2cs, c^2 - s^2]]
  // multiplied out here; symmetric, and equal to rounding.
  const double plies[][9] = {{181000.0, 10300.0, 10300.0, 0.28, 0.28, 0.4, 7170.0, 7170.0, 3700.0},
                             {70000.0, 70000.0, 70000.0, 0.3, 0.3, 0.3, 26923.0, 26923.0, 26923.0},
                             {38600.0, 8270.0, 8270.0, 0.26, 0.26, 0.45, 4140.0, 4140.0, 2850.0}};
  for (const auto& ply : plies) {
    double q[9];
    lamina::GetNyeStiffnessMatrix(ply, q, 3);
    for (double deg : {-90.0, -60.0, -45.0, -1e-7, 0.0, 22.5, 30.0, 45.0, 89.0, 90.0, 135.0, 390.0}) {
      double qb[9];
      lamina::GetNyeOffAxisSC(deg, ply, qb, 3, 1);
      const double r = deg * M_PI / 180.0, c = std::cos(r), s = std::sin(r);
      const double t[3][3] = {{c * c, s * s, c * s}, {s * s, c * c, -c * s}, {-2 * c * s, 2 * c * s, c * c - s * s}};
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
          double want = 0.0;
          for (int k = 0; k < 3; ++k)
            for (int l = 0; l < 3; ++l) want += t[k][i] * q[k + 3 * l] * t[l][j];
          CHECK_NEAR(qb[i + 3 * j], want, 1e-12 * q[0]);
          CHECK_EQ(qb[i + 3 * j], qb[j + 3 * i]);
        }
    }
  }
}

TEST(one_pass_stack_stiffness_matches_the_single_matrices) {
  // An unsymmetric three-ply stack (B non-zero): GetABDMatrices gives
  // exactly what GetAMatrix, GetBMatrix and GetDMatrix give, skips the
  // matrices not asked for, and agrees with the ply sums written out.
  double elastic[27];
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 9; ++k) elastic[9 * i + k] = kPly[k];
  const double angle[3] = {0.0, 30.0, -60.0}, thick[3] = {0.2, 0.125, 0.3};
  double a[9], b[9], d[9], a1[9], b1[9], d1[9], only_b[9];
  laminate::GetABDMatrices(elastic, angle, thick, a, b, d, 3);
  laminate::GetAMatrix(elastic, angle, thick, a1, 3);
  laminate::GetBMatrix(elastic, angle, thick, b1, 3);
  laminate::GetDMatrix(elastic, angle, thick, d1, 3);
  laminate::GetABDMatrices(elastic, angle, thick, nullptr, only_b, nullptr, 3);
  const double h = 0.625;
  double ra[9] = {}, rb[9] = {}, rd[9] = {};
  double zb = -h / 2;
  for (int i = 0; i < 3; ++i) {
    const double zt = zb + thick[i];
    double q[9];
    lamina::GetNyeOffAxisSC(angle[i], kPly, q, 3, 1);
    for (int m = 0; m < 9; ++m) {
      ra[m] += q[m] * (zt - zb);
      rb[m] += q[m] * (zt * zt - zb * zb) / 2;
      rd[m] += q[m] * (zt * zt * zt - zb * zb * zb) / 3;
    }
    zb = zt;
  }
  for (int m = 0; m < 9; ++m) {
    CHECK_EQ(a[m], a1[m]);
    CHECK_EQ(b[m], b1[m]);
    CHECK_EQ(d[m], d1[m]);
    CHECK_EQ(only_b[m], b[m]);
    CHECK_NEAR(a[m], ra[m], 1e-12 * ra[0]);
    CHECK_NEAR(b[m], rb[m], 1e-12 * ra[0]);
    CHECK_NEAR(d[m], rd[m], 1e-12 * rd[0]);
  }
  CHECK(std::fabs(b[0]) > 1.0);  // the stack is unsymmetric
}

TEST(ply_bottom_top_stress_starts_from_zero) {
  // Library callers pass their own storage: columns that no section point
  // reaches must still come back as 0.
  clear_errors();
  double se[6 * 3];
  for (int k = 0; k < 18; ++k) se[k] = k + 1.0;
  const int counts[3] = {1, 1, 1};
  double sbt[6 * 6];
  for (double& x : sbt) x = -99.0;
  laminate::GetPlyBottomTopStress(se, counts, sbt, 3, 3);
  const int picked[6] = {1, 2, 3, 0, 0, 3};  // 0: untouched column
  for (int c = 0; c < 6; ++c)
    for (int r = 0; r < 6; ++r) CHECK_EQ(sbt[6 * c + r], picked[c] ? se[6 * (picked[c] - 1) + r] : 0.0);
  CHECK_EQ(errorhandling::errstat, 0);
}

int main() { return check::run_all(); }
