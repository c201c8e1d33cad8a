// Strip model and specimen drivers as library callers use them: the defaults
// of omitted optional arguments (which differ from the Python ones), and the
// drivers' own guards against counts the Python entry refuses.
#include <cmath>
#include <vector>

#include "check.hpp"
#include "delamination/delisio.hpp"

using namespace taviro;

namespace {

const double kLayup[8] = {45, -45, 0, 90, 90, 0, -45, 45};
const double kProps[12] = {140000.0, 9000.0, 9000.0, 0.3, 0.3, 0.45, 4600.0, 4600.0, 3100.0, 0.3, 2.0, 10.0};
const double kDof[6] = {-0.004, 0, 0, 0, 0, 0};

// One compression cycle: rates of column 1 of the growth table.
void comp_rates(double* g, const double* inc) {
  std::vector<double> r(13 * 2);
  delisio::DelaCompGrowth(kLayup, 0.125, kDof, 2, kProps, 150.0, 60.0, 0.0, 20.0, 30.0, 1, r.data(), 8, 12, 6,
                          nullptr, nullptr, inc);
  for (int i = 0; i < 4; ++i) g[i] = r[13 + 8 + i];
}

}  // namespace

TEST(omitted_enlargement_of_the_compression_driver_is_one_tenth) {
  double g0[4], g1[4];
  const double tenth = 0.1, other = 0.3;
  comp_rates(g0, nullptr);
  comp_rates(g1, &tenth);
  for (int i = 0; i < 4; ++i) CHECK(g0[i] == g1[i]);
  comp_rates(g1, &other);
  CHECK(g0[0] != g1[0]);
}

TEST(omitted_tension_cycle_jump_is_a_tenth_of_the_cycles) {
  std::vector<double> r(13 * 1000);
  const double dof[6] = {0.005, 0, 0, 0, 0, 0};
  // 95 cycles: jump 9, ten further columns with cycles 9 .. 90
  delisio::delaTension(kLayup, 0.125, dof, 3, kProps, 0, 0, 0, 4.0, 6.0, 3.0, 95, r.data(), 8, 12, 6);
  CHECK(r[13 * 1] == 9.0);
  CHECK(r[13 * 10] == 90.0);
  CHECK(r[13 * 11] == 0.0);
  CHECK(r[9] == 1.0);  // initiation constants (1, 0) when omitted
  // fewer than ten cycles: jump 1
  delisio::delaTension(kLayup, 0.125, dof, 3, kProps, 0, 0, 0, 4.0, 6.0, 3.0, 4, r.data(), 8, 12, 6);
  CHECK(r[13 * 4] == 4.0);
}

TEST(drivers_write_nothing_for_refused_counts) {
  std::vector<double> r(13 * 1000, 7.0);
  const int zero = 0, one = 1;
  // A cycle jump below 1 would never end the compression loop.
  delisio::DelaCompGrowth(kLayup, 0.125, kDof, 2, kProps, 150.0, 60.0, 0.0, 20.0, 30.0, 5, r.data(), 8, 12, 6, &zero);
  for (int i = 0; i < 13 * 6; ++i) CHECK(r[i] == 0.0);
  CHECK(r[13 * 6] == 7.0);
  delisio::DelaCompGrowth(kLayup, 0.125, kDof, 8, kProps, 150.0, 60.0, 0.0, 20.0, 30.0, 5, r.data(), 8, 12, 6, &one);
  for (int i = 0; i < 13 * 6; ++i) CHECK(r[i] == 0.0);
  // Tension: ply outside the stack, jump 0, more steps than the table holds.
  const double dof[6] = {0.005, 0, 0, 0, 0, 0};
  std::vector<double> t(13 * 1000 + 13, 7.0);
  delisio::delaTension(kLayup, 0.125, dof, 9, kProps, 0, 0, 0, 4.0, 6.0, 3.0, 5, t.data(), 8, 12, 6);
  CHECK(t[0] == 0.0 && t[13 * 1000 - 1] == 0.0 && t[13 * 1000] == 7.0);
  delisio::delaTension(kLayup, 0.125, dof, 2, kProps, 0, 0, 0, 4.0, 6.0, 3.0, 5, t.data(), 8, 12, 6, &zero);
  CHECK(t[0] == 0.0);
  delisio::delaTension(kLayup, 0.125, dof, 2, kProps, 0, 0, 0, 4.0, 6.0, 3.0, 1000, t.data(), 8, 12, 6, &one);
  CHECK(t[0] == 0.0 && t[13 * 1000] == 7.0);
}

TEST(omitted_tension_search_step_is_plus_one_thousandth) {
  const double crack[8] = {0, 3.0, 0, 0, 0, 0, 0, 0};
  const double sizes[2] = {10.0, 5.0};
  double ap[8], fp[8], sa = 0.0, ap2[8], fp2[8], sa2 = 0.0;
  const double step = -0.001;
  delisio::Find_Allowable_nogrowth_tension(kLayup, 0.125, 0.0, 1.0, 1.0, kProps, crack, sizes, ap, sa, fp, 8, 12, 1);
  delisio::Find_Allowable_nogrowth_tension(kLayup, 0.125, 0.0, 1.0, 1.0, kProps, crack, sizes, ap2, sa2, fp2, 8, 12,
                                           1, &step);
  CHECK(sa == sa2 && sa > 0.0);
  CHECK(ap[1] == sa);
}

TEST(compression_search_skips_interfaces_beyond_the_stack) {
  const double sizes[4] = {20.0, 20.0, 30.0, 30.0};  // interfaces 1 and 2 of a two-ply stack
  const double layup[2] = {0.0, 90.0};
  double force[2] = {5, 5}, allow[2] = {5, 5}, sa = 0.0;
  std::vector<double> rec(2 * 6 * 100);
  delisio::Find_Allowable_nogrowth_comp(layup, 0.125, 0.0, 150.0, 60.0, kProps, sizes, sa, force, rec.data(), allow,
                                        2, 12, 2);
  CHECK(allow[0] < 0.0 && allow[1] == 5.0 && sa == allow[0]);
}

int main() { return check::run_all(); }
