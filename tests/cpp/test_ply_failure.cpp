// Library-level behaviour of the ply failure evaluators that Python cannot
// reach: ply and section indices outside the tables (recorded, effort and
// flag 0, nothing read: the tables are allocated to their exact size so the
// sanitizer build catches any stray read), a parameter count of 0 with a
// list present, list values outside the integer range, and no allocation.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>

#include "check.hpp"
#include "core/errorhandling.hpp"
#include "failure/mccollection.hpp"
#include "failure/plyfailure.hpp"

#include "alloc_count.hpp"

using namespace taviro;

namespace {

// With two plies in one section, the exactly sized tables end right after the last valid entry.
constexpr int kLayers = 2, kSecs = 1;

// Clears the recorded error state before each call, so the errstat checked afterwards reflects
// only that call.
void clear_errors() {
  int reset = 0;
  errorhandling::rsxerr(reset, true);
}

// errstring is a fixed-length, blank-padded buffer, and trailing blanks are trimmed. An all-blank
// message becomes empty: find_last_not_of returns npos, and npos + 1 wraps to 0.
std::string message() {
  std::string m(errorhandling::errstring, errorhandling::kMessageLength);
  return m.substr(0, m.find_last_not_of(' ') + 1);
}

// An exactly sized heap buffer (malloc, so the allocation counter and the
// sanitizer's bounds both see it as it is).
struct Buffer {
  double* p;
  // malloc gives exactly n doubles, each set to fill. Copying is deleted so that two Buffers never
  // free the same pointer.
  explicit Buffer(int n, double fill = 0.0) : p(static_cast<double*>(std::malloc(sizeof(double) * n))) {
    for (int k = 0; k < n; ++k) p[k] = fill;
  }
  ~Buffer() { std::free(p); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  double* data() { return p; }
  double& operator[](int k) { return p[k]; }
};

// Per-ply tables laid out ply after ply: ps holds 10 values per ply, pe 9, pd 2, and orient and
// thick one each.
struct Tables {
  Buffer ps, pe, pd, orient, thick;
  // Every pd slot starts at the largest finite double.
  Tables() : ps(10 * kLayers * kSecs), pe(9 * kLayers * kSecs), pd(2 * kLayers * kSecs, 1.7976931348623157e308),
             orient(kLayers * kSecs, 0.0), thick(kLayers * kSecs, 0.125) {
    const double x[10] = {1500, 27, 30, 900, 200, 210, 80, 75, 60, 90};
    const double e[9] = {138000, 11000, 11000, 0.28, 0.28, 0.4, 5500, 5500, 3930};
    // Every ply receives the same values, so results do not depend on which valid ply is used.
    for (int k = 0; k < kLayers * kSecs; ++k) {
      for (int i = 0; i < 10; ++i) ps[10 * k + i] = x[i];
      for (int i = 0; i < 9; ++i) pe[9 * k + i] = e[i];
    }
  }
};

}  // namespace

// Each bad (ply, section) pair, whether zero, negative, one past the end or at the int limits,
// must leave effort and flag at 0 and set errstat to -2. For MatrixCracking, theta must also be
// left untouched.
TEST(indices_outside_the_tables_are_recorded_and_give_zero) {
  Tables t;
  const double s[6] = {2000.0, 300.0, 100.0, 200.0, 150.0, 100.0};
  const int bad[][2] = {{0, 1}, {kLayers + 1, 1}, {-3, 1}, {1, 0}, {1, kSecs + 1}, {2147483647, 1}, {1, -2147483647}};
  for (const auto& b : bad) {
    // The outputs start at 7 and theta at -1, so both zeroing and an untouched theta can be seen.
    double f = 7.0, r = 7.0, theta = -1.0;
    clear_errors();
    damage::GeneralFailure(f, r, s, t.ps.data(), t.orient.data(), b[0], b[1], 1, kLayers, kSecs);
    CHECK(f == 0.0 && r == 0.0);
    CHECK_EQ(errorhandling::errstat, -2);
    f = r = 7.0;
    clear_errors();
    damage::FiberBreakage(f, r, s, t.pe.data(), t.ps.data(), t.orient.data(), b[0], b[1], 13, kLayers, kSecs);
    CHECK(f == 0.0 && r == 0.0);
    CHECK_EQ(errorhandling::errstat, -2);
    f = r = 7.0;
    clear_errors();
    damage::MatrixCracking(f, r, s, t.pe.data(), t.ps.data(), t.pd.data(), t.orient.data(), b[0], b[1], 9, kLayers,
                           kSecs, 2, &theta);
    CHECK(f == 0.0 && r == 0.0 && theta == -1.0);
    CHECK_EQ(errorhandling::errstat, -2);
    f = r = 7.0;
    clear_errors();
    damage::CoreCrushing(f, r, s, t.ps.data(), t.orient.data(), b[0], b[1], 1, kLayers, kSecs);
    CHECK(f == 0.0 && r == 0.0);
    CHECK_EQ(errorhandling::errstat, -2);
  }
  // Delamination reads ply layer + 1 as well: the last ply is refused.
  for (int layer : {0, kLayers, kLayers + 1}) {
    double f = 7.0, r = 7.0;
    clear_errors();
    damage::Delamination(f, r, 50.0, s, s, t.pe.data(), t.ps.data(), t.orient.data(), t.thick.data(), layer, 1, 1,
                         kLayers, kSecs);
    CHECK(f == 0.0 && r == 0.0);
    CHECK_EQ(errorhandling::errstat, -2);
    CHECK(message().rfind("Ply index out of range in Delamination", 0) == 0);
  }
  // The highest ply that still has a following ply is accepted; it gives a positive r and no
  // error.
  clear_errors();
  double f = 0.0, r = 0.0;
  damage::Delamination(f, r, 50.0, s, s, t.pe.data(), t.ps.data(), t.orient.data(), t.thick.data(), kLayers - 1, 1, 1,
                       kLayers, kSecs);
  CHECK(r > 0.0);
  CHECK_EQ(errorhandling::errstat, 0);
}

// With a parameter count of 0, MatrixCracking returns the same r whether pd is filled or null.
// That r equals MCrckPuck called with sainc 5 and golden 1.
TEST(a_parameter_count_of_zero_reads_no_list) {
  Tables t;
  const double s[6] = {0.0, -150.0, 0.0, 60.0, 0.0, 0.0};
  double gp[2] = {0.4, 0.25};
  double f, r0, r1, theta = -1.0;
  // A list that would set sainc 0.4 and gsflag 0 if it were read.
  for (int k = 0; k < kLayers; ++k) t.pd[2 * k] = gp[0], t.pd[2 * k + 1] = gp[1];
  damage::MatrixCracking(f, r0, s, t.pe.data(), t.ps.data(), t.pd.data(), t.orient.data(), 1, 1, 9, kLayers, kSecs,
                         0, &theta);
  // These are the values the evaluator must use when the list is not read.
  const double sainc = 5.0;
  const int golden = 1;
  r1 = mccollection::MCrckPuck(-150.0, 0.0, 60.0, 0.0, 0.0, 27, 200, 80, &theta, nullptr, &sainc, &golden);
  CHECK_EQ(r0, r1);
  damage::MatrixCracking(f, r0, s, t.pe.data(), t.ps.data(), nullptr, t.orient.data(), 1, 1, 9, kLayers, kSecs, 0,
                         &theta);
  CHECK_EQ(r0, r1);
}

// Second-slot list values of 1e300, -1e300 and NaN must each give the same r as a direct MCrckPuck
// call with a search flag of 0.
TEST(search_flags_outside_the_integer_range_scan) {
  Tables t;
  const double s[6] = {0.0, -150.0, 0.0, 60.0, 0.0, 0.0};
  const double big[3] = {1e300, -1e300, std::numeric_limits<double>::quiet_NaN()};
  const double sainc = 5.0;
  const int scan = 0;
  double theta = -1.0;
  const double r_scan = mccollection::MCrckPuck(-150.0, 0.0, 60.0, 0.0, 0.0, 27, 200, 80, &theta, nullptr, &sainc,
                                                &scan);
  for (double g : big) {
    t.pd[0] = 5.0;
    t.pd[1] = g;
    double f, r;
    clear_errors();
    damage::MatrixCracking(f, r, s, t.pe.data(), t.ps.data(), t.pd.data(), t.orient.data(), 1, 1, 9, kLayers, kSecs,
                           2);
    CHECK_EQ(r, r_scan);
  }
}

// Each evaluator runs over a range of flag values, with % keeping each flag in that evaluator's
// range (0..8, 0..13, 0..7, 0..2), and the allocation counter must not move.
TEST(evaluators_do_not_allocate) {
  Tables t;
  const double s[6] = {-700.0, -60.0, 12.0, 45.0, -10.0, 20.0};
  const long before = g_allocations.load();
  double sink = 0.0, f, r, theta;
  for (int flag = 0; flag <= 15; ++flag) {
    theta = -1.0;
    damage::GeneralFailure(f, r, s, t.ps.data(), t.orient.data(), 1, 1, flag % 9, kLayers, kSecs);
    sink += r;
    damage::FiberBreakage(f, r, s, t.pe.data(), t.ps.data(), t.orient.data(), 2, 1, flag % 14, kLayers, kSecs);
    sink += r;
    damage::MatrixCracking(f, r, s, t.pe.data(), t.ps.data(), t.pd.data(), t.orient.data(), 1, 1, flag, kLayers,
                           kSecs, 2, &theta);
    sink += r;
    damage::Delamination(f, r, 30.0, s, s, t.pe.data(), t.ps.data(), t.orient.data(), t.thick.data(), 1, 1, flag % 8,
                         kLayers, kSecs);
    sink += r;
    damage::CoreCrushing(f, r, s, t.ps.data(), t.orient.data(), 1, 1, flag % 3, kLayers, kSecs);
  }
  CHECK_EQ(g_allocations.load() - before, 0L);
  // The summed results must be finite.
  CHECK(std::isfinite(sink));
}

int main() { return check::run_all(); }
