// Library-level behaviour of the transverse shear and stress recovery
// routines that Python cannot reach: absent optional arguments, ply numbers
// that the Python entries refuse before the call, and heap-free readers.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "check.hpp"
#include "core/errorhandling.hpp"
#include "mechanics/laminate.hpp"
#include "mechanics/laminate_shear.hpp"

#include "alloc_count.hpp"

using namespace taviro;

namespace {

const double kPly[9] = {181000.0, 10300.0, 10300.0, 0.28, 0.28, 0.4, 7170.0, 7170.0, 3700.0};
constexpr int kPlies = 4;

// Four plies of kPly at 0, 45, -45 and 90, with unequal thicknesses summing to 0.7. Nine
// properties per ply, laid out one ply after another.
struct Stack {
  double elastic[9 * kPlies];
  double angle[kPlies] = {0.0, 45.0, -45.0, 90.0};
  double thick[kPlies] = {0.125, 0.25, 0.125, 0.2};
  Stack() {
    for (int i = 0; i < kPlies; ++i)
      for (int k = 0; k < 9; ++k) elastic[9 * i + k] = kPly[k];
  }
};

void clear_errors() {
  int reset = 0;
  errorhandling::rsxerr(reset, true);
}

std::string message() {
  std::string m(errorhandling::errstring, errorhandling::kMessageLength);
  return m.substr(0, m.find_last_not_of(' ') + 1);
}

// Exact comparison: -0.0 also counts as zero.
bool all_zero(const double* x, int n) {
  for (int k = 0; k < n; ++k)
    if (x[k] != 0.0) return false;
  return true;
}

}  // namespace

// For ply numbers 0, kPlies + 1 and -7, each routine turns its prefilled outputs to zeros, records
// -2 and names itself in the message.
TEST(ply_numbers_outside_the_stack_record_and_give_zeros) {
  Stack s;
  const double eye[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double x[9], f[4];
  for (int iply : {0, kPlies + 1, -7}) {
    clear_errors();
    for (double& v : x) v = 1.0;
    laminate::GetPartialAMatrix(s.elastic, s.angle, s.thick, 0.0, iply, x, kPlies);
    CHECK(all_zero(x, 9));
    CHECK_EQ(errorhandling::errstat, -2);
    CHECK(message() == "Ply number out of range in GetPartialAMatrix");
    clear_errors();
    for (double& v : x) v = 1.0;
    laminate::GetPartialBMatrix(s.elastic, s.angle, s.thick, 0.0, iply, x, kPlies);
    CHECK(all_zero(x, 9));
    CHECK(message() == "Ply number out of range in GetPartialBMatrix");
    clear_errors();
    for (double& v : f) v = 1.0;
    laminate::GetSmallFMatrix(s.elastic, s.angle, s.thick, 0.0, eye, eye, iply, f, kPlies);
    CHECK(all_zero(f, 4));
    CHECK(message() == "Ply number out of range in GetSmallFMatrix");
    clear_errors();
    // Sized for a single ply: 2·1 + 1 = 3 coordinates and four table entries per coordinate, 4·3 =
    // 12.
    const double z[3] = {-0.1, 0.0, 0.1};
    const double table[12] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    for (double& v : f) v = 1.0;
    laminate::GetArbitrarySmallF(iply, 0.0, z, table, f, 1);
    CHECK(all_zero(f, 4));
    CHECK(message() == "Ply number out of range in GetArbitrarySmallF");
  }
  // The last recorded error is cleared so it does not carry into the next test.
  clear_errors();
}

TEST(absent_options_take_their_defaults) {
  Stack s;
  // The last entry equals the value passed explicitly as the marker below.
  int list[kPlies] = {1, 1, 1, 2147483647};
  double h_absent[4], h_one[4];
  const int one = 1, marker = 2147483647;
  // Omitting both trailing pointers must give the same bytes as passing 1 and 2147483647.
  laminate::GetSectionHMatrix(list, s.angle, s.thick, s.elastic, h_absent, kPlies, 1);
  laminate::GetSectionHMatrix(list, s.angle, s.thick, s.elastic, h_one, kPlies, 1, &one, &marker);
  CHECK(std::memcmp(h_absent, h_one, sizeof h_one) == 0);
  CHECK(h_one[0] > 0.0);

  // Two coordinates per ply plus one: 2·4 + 1 = 9.
  double z[2 * kPlies + 1];
  laminate::GetSectionZCoord(list, s.thick, z, kPlies, 1);
  double fg_absent[4 * (2 * kPlies + 1)], fg_flat[4 * (2 * kPlies + 1)];
  const double flat[2] = {0.0, 0.0};
  laminate::GetArbitrarySectionFG(list, s.angle, s.thick, z, s.elastic, 1, 1, fg_absent, kPlies, 1);
  // An explicit {0, 0} must match the omitted argument bit for bit.
  laminate::GetArbitrarySectionFG(list, s.angle, s.thick, z, s.elastic, 1, 1, fg_flat, kPlies, 1, flat, &marker);
  CHECK(std::memcmp(fg_absent, fg_flat, sizeof fg_flat) == 0);

  const int counts[3] = {2, 2, 2};
  const int zero_flag = 0;
  std::vector<double> a(9 * 7), b(9 * 7);
  laminate::GetArbitraryLaminateIntegral(1.0, s.elastic, s.angle, z, counts, a.data(), 7, 3, 9);
  laminate::GetArbitraryLaminateIntegral(1.0, s.elastic, s.angle, z, counts, b.data(), 7, 3, 9, &zero_flag);
  // Vector equality is exact per element, so the omitted flag must equal 0 to the last bit.
  CHECK(a == b);
  CHECK_EQ(errorhandling::errstat, 0);
}

// The coordinate and F tables are built before the counter is read, so only the reader calls
// inside the loop are counted.
TEST(readers_do_not_allocate) {
  Stack s;
  int list[kPlies] = {1, 1, 1, 1};
  double z[2 * kPlies + 1], table[4 * (2 * kPlies + 1)];
  laminate::GetSectionZCoord(list, s.thick, z, kPlies, 1);
  laminate::GetSectionFMatrix(list, s.angle, s.thick, z, s.elastic, table, kPlies, 1);
  const double r[2] = {1.0, -0.5}, rdx[2] = {0.3, 0.1}, rdy[2] = {-0.2, 0.4};
  const int points[kPlies] = {3, 3, 3, 3};
  const double sbt[2 * kPlies] = {1, 2, 3, 4, 5, 6, 7, 8};
  double out[3 * kPlies * 2], s33[2 * kPlies + 1], f[4], sint[2 * kPlies + 1];
  clear_errors();
  const long before = g_allocations.load();
  for (int rep = 0; rep < 5; ++rep) {
    laminate::GetExt2DShearStress(r, s.angle, table, 3, out, kPlies);
    laminate::GetNormalStressFromBottom(rdx, rdy, z, table, s33, kPlies);
    laminate::GetNormalStressFromTop(rdx, rdy, 1.0, z, table, s33, kPlies);
    laminate::GetArbitrarySmallF(2, z[3] + 0.01, z, table, f, kPlies);
    laminate::GetIntegralOfMembraneNormalStress(sbt, z, points, 0.1, 0.2, sint, 2 * kPlies + 1, kPlies);
  }
  CHECK_EQ(g_allocations.load() - before, 0L);
  CHECK_EQ(errorhandling::errstat, 0);
  // The finite checks show the readers produced usable values; sint[8] is the last of its 2·4 + 1
  // entries.
  CHECK(std::isfinite(s33[0]) && std::isfinite(out[0]) && std::isfinite(sint[8]));
}

TEST(readers_without_plies) {
  const double r[2] = {1.0, 1.0}, z[1] = {0.0}, table[4] = {0, 0, 0, 0};
  double s33[1] = {9.0};
  // With no plies the bottom start gives 0 in the single slot.
  laminate::GetNormalStressFromBottom(r, r, z, table, s33, 0);
  CHECK_EQ(s33[0], 0.0);
  // With no plies the top start gives back the top value passed in, 4.
  laminate::GetNormalStressFromTop(r, r, 4.0, z, table, s33, 0);
  CHECK_EQ(s33[0], 4.0);
  laminate::GetNormalStressFromBottom(r, r, z, table, s33, -3);  // nothing to write
  CHECK_EQ(s33[0], 4.0);
  double out[2] = {5.0, 5.0};
  // Zero points or a negative ply count write nothing, so both entries keep 5.
  laminate::GetExt2DShearStress(r, z, table, 0, out, 1);
  laminate::GetExt2DShearStress(r, z, table, 2, out, -1);
  CHECK(out[0] == 5.0 && out[1] == 5.0);
}

int main() { return check::run_all(); }
