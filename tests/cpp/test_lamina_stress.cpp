// Library-level behaviour of the ply stress and ply-angle routines that
// Python cannot reach: absent optional arguments, counts and ply numbers
// that the Python entries refuse before the call, and the promise that the
// per-point kernels never touch the heap.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>

#include "check.hpp"
#include "core/errorhandling.hpp"
#include "mechanics/lamina.hpp"
#include "mechanics/lamina_stress.hpp"
#include "mechanics/laminate_plyangle.hpp"

#include "alloc_count.hpp"

using namespace taviro;

namespace {

const double kPly[9] = {181000.0, 10300.0, 10300.0, 0.28, 0.28, 0.4, 7170.0, 7170.0, 3700.0};

// Resets the shared error status and message, so each check after it sees only what the next call
// records.
void clear_errors() {
  int reset = 0;
  errorhandling::rsxerr(reset, true);
}

// errstring is a fixed-length, blank-padded buffer. It is copied whole and trailing blanks are cut
// so it compares equal to a literal. An all-blank buffer gives npos + 1 = 0 and so an empty
// string.
std::string message() {
  std::string m(errorhandling::errstring, errorhandling::kMessageLength);
  return m.substr(0, m.find_last_not_of(' ') + 1);
}

}  // namespace

// Every per-point kernel runs ten times between two readings of the allocation counter, and any
// heap use shows up as a non-zero difference. rep % 2 and rep % 3 switch the boolean flags, so
// both settings of each flag pass through the window.
TEST(per_point_kernels_do_not_allocate) {
  clear_errors();
  double c[36], stress[6] = {}, stress0[6] = {}, strain0[6] = {1e-3, 0, 0, 0, 0, 0}, dstrain[6] = {0, 1e-4, 0, 0, 0, 0};
  lamina::GetNyeStiffnessMatrix(kPly, c, 6);
  const double axis[3] = {0.0, 0.6, 0.8};
  const double f[9] = {1.1, 0.1, 0.0, 0.0, 0.9, 0.05, 0.0, 0.0, 1.0};
  // sink collects the scalar results so the calls count as used. The finite check at the end also
  // shows that none of them produced a NaN or infinity.
  double sv[6], tv[3], h[4], m[9], ps[3], flow[6], sse = 0.0, sink = 0.0;
  // Read after the stiffness set-up, so only the calls inside the loop are counted.
  const long before = g_allocations.load();
  for (int rep = 0; rep < 10; ++rep) {
    lamina::GetStressVector(stress, c, strain0, dstrain, 3, rep % 2 == 0, rep % 3 == 0, 6);
    lamina::GetSpecificStrainEnergy(sse, stress, stress0, strain0, dstrain, 3, rep % 2 == 0, false, 6);
    lamina::GetRotatedStresses(0.3, axis, 1, 2, 3, 4, 5, 6, sv);
    lamina::GetTVectorFromArbitraryRotation(0.3, axis, 1, 2, 3, 4, 5, 6, tv);
    lamina::GetTVectorOnRotatedXYPlane(0.3, 2, 3, 4, 5, 6, tv);
    sink += lamina::GetPhiMeasuredFromXZPlane(0.4, rep % 2 == 0);
    lamina::GetOffAxisShearRigidMatrix(5.0, 3.0, 30.0, h);
    lamina::GetGreenStrain(f, m);
    lamina::GetAlmansiStrain(f, m);
    lamina::GetSmallStrain(f, m);
    sink += lamina::GetTrace(sv, 6) + lamina::GetHydrostaticPressure(sv, 4) + lamina::GetMisesStress(sv, 6);
    lamina::GetMeanStress(sv, m, 6);
    lamina::GetDeviatoricStress(sv, m);
    lamina::GetStassiStress(sv, 50.0, 150.0, sink);
    lamina::GetPrincipals(sv, ps, 6);
    sink += lamina::GetTrescaStress(ps) + lamina::GetRankineStress(ps);
    lamina::GetMisesFlow(sv, flow, 6);
  }
  CHECK_EQ(g_allocations.load() - before, 0L);
  CHECK_EQ(errorhandling::errstat, 0);
  CHECK(std::isfinite(sink));
}

// memcmp compares bit patterns, so an omitted order pointer must give exactly the result of
// passing 0. Passing 1 swaps the entries at indices 3 and 5. An omitted face must match face 3,
// whose first traction entry is rotated stress entry 2.
TEST(absent_output_order_is_nye_and_absent_face_is_three) {
  const double axis[3] = {0.0, 0.6, 0.8};
  double absent[6], nye[6], voigt[6], tv_absent[3], tv3[3];
  const int zero = 0, one = 1, three = 3;
  lamina::GetRotatedStresses(0.7, axis, 1, 2, 3, 4, 5, 6, absent);
  lamina::GetRotatedStresses(0.7, axis, 1, 2, 3, 4, 5, 6, nye, &zero);
  lamina::GetRotatedStresses(0.7, axis, 1, 2, 3, 4, 5, 6, voigt, &one);
  CHECK(std::memcmp(absent, nye, sizeof absent) == 0);
  CHECK_EQ(voigt[3], nye[5]);
  CHECK_EQ(voigt[5], nye[3]);
  lamina::GetTVectorFromArbitraryRotation(0.7, axis, 1, 2, 3, 4, 5, 6, tv_absent);
  lamina::GetTVectorFromArbitraryRotation(0.7, axis, 1, 2, 3, 4, 5, 6, tv3, &three);
  CHECK(std::memcmp(tv_absent, tv3, sizeof tv3) == 0);
  CHECK_EQ(tv3[0], nye[2]);
}

// tv is prefilled, and the entries at 0 and 2 keeping 7 and 9 show a face of 4 writes nothing. It
// only records errstat -2 and the message.
TEST(unknown_face_leaves_the_traction_alone) {
  clear_errors();
  const double axis[3] = {1.0, 0.0, 0.0};
  double tv[3] = {7.0, 8.0, 9.0};
  const int four = 4;
  lamina::GetTVectorFromArbitraryRotation(0.2, axis, 1, 2, 3, 4, 5, 6, tv, &four);
  CHECK_EQ(tv[0], 7.0);
  CHECK_EQ(tv[2], 9.0);
  CHECK_EQ(errorhandling::errstat, -2);
  CHECK(message() == "Unknown PFlag in GetTVectorFromArbitraryRotation");
  clear_errors();
}

// A heap block of exactly five doubles, so any read of a sixth entry falls outside the allocation.
TEST(measures_refuse_counts_they_cannot_read) {
  // A vector of five: reading six entries would run past it.
  double* five = static_cast<double*>(std::malloc(5 * sizeof(double)));
  for (int i = 0; i < 5; ++i) five[i] = i + 1.0;
  // Prefilled with ones, so every zero checked below was written by the refused call itself.
  double out[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  clear_errors();
  CHECK_EQ(lamina::GetMisesStress(five, 5), 0.0);
  CHECK(message() == "Unsupported number of components in GetMisesStress");
  clear_errors();
  lamina::GetPrincipals(five, out, 5);
  CHECK(out[0] == 0.0 && out[1] == 0.0 && out[2] == 0.0);
  CHECK(message() == "Unsupported number of components in GetPrincipals");
  clear_errors();
  lamina::GetMisesFlow(five, out, 5);
  // The refusal zeros out[0] and out[4] but leaves out[5] at its prefilled 1.
  CHECK(out[0] == 0.0 && out[4] == 0.0 && out[5] == 1.0);
  CHECK(message() == "Unsupported number of components in GetMisesFlow");
  clear_errors();
  CHECK_EQ(lamina::GetTrace(five, 2), 0.0);
  CHECK(message() == "Unsupported number of components in GetTrace");
  clear_errors();
  CHECK_EQ(lamina::GetHydrostaticPressure(five, 1), 0.0);
  CHECK(message() == "Unsupported number of components in GetHydrostaticPressure");
  clear_errors();
  lamina::GetMeanStress(five, out, 0);
  // A count of 0 still zeros out[0] and out[8], the two ends of a nine-entry result.
  CHECK(out[0] == 0.0 && out[8] == 0.0);
  CHECK(message() == "Unsupported number of components in GetMeanStress");
  CHECK_EQ(errorhandling::errstat, -2);
  clear_errors();
  // The counts that are read in full stay quiet.
  CHECK_EQ(lamina::GetTrace(five, 3), 3.0);
  // With count 3 only the first two entries add up (1 + 2 = 3). With count 5 it is the first three
  // (1 + 2 + 3 = 6), and neither records an error.
  CHECK_EQ(lamina::GetTrace(five, 5), 6.0);
  CHECK_EQ(errorhandling::errstat, 0);
  std::free(five);
}

// Counts of 0 and -3 leave the stress vector as passed.
TEST(stress_update_with_odd_counts) {
  double stress[2] = {1.0, 2.0};
  const double c[1] = {5.0}, e[1] = {1.0};
  lamina::GetStressVector(stress, c, e, e, 0, false, false, 0);
  lamina::GetStressVector(stress, c, e, e, 0, false, false, -3);
  CHECK(stress[0] == 1.0 && stress[1] == 2.0);
  // One component, every entry a shear with ndi 0: doubled.
  lamina::GetStressVector(stress, c, e, e, -5, true, true, 1);
  CHECK_EQ(stress[0], 20.0);
  // stress[1] keeping its old 2 shows that a count of 1 writes one entry only.
  CHECK_EQ(stress[1], 2.0);
  double sse = 3.0;
  // A negative count returns the energy as passed, 3, and does not reset it to 0.
  lamina::GetSpecificStrainEnergy(sse, stress, stress, e, e, 0, false, false, -1);
  CHECK_EQ(sse, 3.0);
}

// Each refused call returns 0.0. Ply numbers 0 and 4 in a stack of three, and a stack count of 0,
// record -2. A second argument of 5 falls to the default case, which records -3 with its own
// message.
TEST(angle_difference_of_library_callers) {
  const double angles[3] = {0.0, 45.0, 90.0};
  clear_errors();
  CHECK_EQ(laminate::GetdAngle(angles, 0, 0, 3), 0.0);
  CHECK_EQ(errorhandling::errstat, -2);
  CHECK(message() == "Ply number out of range in GetdAngle");
  clear_errors();
  CHECK_EQ(laminate::GetdAngle(angles, 1, 4, 3), 0.0);
  CHECK_EQ(errorhandling::errstat, -2);
  clear_errors();
  CHECK_EQ(laminate::GetdAngle(angles, 0, 1, 0), 0.0);
  CHECK_EQ(errorhandling::errstat, -2);
  clear_errors();
  CHECK_EQ(laminate::GetdAngle(angles, 5, 2, 3), 0.0);
  CHECK_EQ(errorhandling::errstat, -3);
  CHECK(message() == "Error: Default case in GetdAngle. Please check your input parameters.");
  clear_errors();
  CHECK_EQ(laminate::GetdAngle(angles, 1, 2, 3), -45.0);
  CHECK_EQ(errorhandling::errstat, 0);
}

TEST(decoupling_angle_of_a_long_stack) {
  // More plies than the fixed family storage holds: the work arrays grow.
  constexpr int n = 200;
  // Static keeps 9 × 200 + 2 × 200 doubles out of the test's stack frame.
  static double elastic[9 * n], angle[n], thick[n];
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < 9; ++k) elastic[9 * i + k] = kPly[k];
    angle[i] = static_cast<double>(i);  // 200 families 0 .. 199 with 90 and 180 apart joined
    // Ply 150 is a hundred times thicker than the rest, so its family, listed under 60 since 150 -
    // 90 = 60, outweighs every other.
    thick[i] = i == 150 ? 10.0 : 0.1;
  }
  CHECK_EQ(laminate::GetDecoupAngle(elastic, angle, thick, n), 60.0);  // 150 joins the family of 60
}

TEST(decoupling_family_shares) {
  // Plies of kPly (or isotropic ones: weight 0) of equal thickness.
  const double iso[9] = {70000.0, 70000.0, 70000.0, 0.3, 0.3, 0.3, 26923.0, 26923.0, 26923.0};
  // Builds one ply per listed angle, each 0.125 thick and of kPly. The 0-based ply odd_ply instead
  // takes the odd properties, and -1 replaces none. It returns the family count and fills fam and
  // share.
  auto shares_of = [&](std::initializer_list<double> angles, const double* odd, int odd_ply, double* fam,
                       double* share) {
    double elastic[9 * 8], angle[8], thick[8];
    int n = 0;
    for (double a : angles) {
      for (int k = 0; k < 9; ++k) elastic[9 * n + k] = n == odd_ply ? odd[k] : kPly[k];
      angle[n] = a;
      thick[n] = 0.125;
      ++n;
    }
    return laminate::GetDecoupFamilyShares(elastic, angle, thick, n, fam, share);
  };
  double fam[8], share[8];
  // One heavy family (twice the other's weight or more): it alone, share 1.
  CHECK_EQ(shares_of({45.0, 0.0, 0.0}, kPly, -1, fam, share), 1);
  CHECK_EQ(fam[0], 0.0);
  CHECK_EQ(share[0], 1.0);
  // 0 and 90 are joined into one family of weight 2 against 45's weight 1, the factor two that
  // leaves one family.
  CHECK_EQ(shares_of({0.0, 90.0, 45.0}, kPly, -1, fam, share), 1);
  CHECK_EQ(share[0], 1.0);
  // A tie, listed by the reduced angle: equal shares.
  CHECK_EQ(shares_of({45.0, 0.0}, kPly, -1, fam, share), 2);
  CHECK_EQ(fam[0], 0.0);
  CHECK_EQ(fam[1], 45.0);
  CHECK_EQ(share[0], 0.5);
  CHECK_EQ(share[1], 0.5);
  // An isotropic ply 0.25 degrees off the 0 family: its smoothed weight is
  // three quarters of the largest, but it has no weight of its own.
  CHECK_EQ(shares_of({0.0, 0.25, 45.0}, iso, 1, fam, share), 2);
  CHECK_EQ(fam[0], 0.0);
  CHECK_EQ(fam[1], 45.0);
  CHECK_EQ(share[0], 0.5);
  // No weight at all: every family takes an equal share.
  double e[9 * 3], a[3] = {60.0, 0.0, 30.0}, t[3] = {0.1, 0.2, 0.3};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 9; ++k) e[9 * i + k] = iso[k];
  // All three plies are isotropic and so weightless. The families come back sorted as 0, 30 and
  // 60, with 1/3 each.
  CHECK_EQ(laminate::GetDecoupFamilyShares(e, a, t, 3, fam, share), 3);
  CHECK_EQ(fam[0], 0.0);
  CHECK_EQ(fam[2], 60.0);
  CHECK_EQ(share[1], 1.0 / 3.0);
  // An empty stack gives no families.
  CHECK_EQ(laminate::GetDecoupFamilyShares(e, a, t, 0, fam, share), 0);
}

int main() { return check::run_all(); }
