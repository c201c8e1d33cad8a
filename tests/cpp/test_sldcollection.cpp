// Surface loads and sensor materials: the dominant-axis rule of the surface
// frame, and the per-point routines run without heap allocation once the
// element-label index is built.
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

#include "check.hpp"
#include "core/state.hpp"
#include "drivers/sensor.hpp"
#include "fe/sldcollection.hpp"

#include "alloc_count.hpp"

using namespace taviro;

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}

TEST(dominant_axis_table) {
  struct Case {
    double v[3];
    int want;
  } cases[] = {
      {{1, 0, 0}, 1},          {{0.1, -0.9, 0.3}, 2},     {{0, 0, -1}, 3},
      {{0.5, 0.5, 0.5}, 1},    {{0.2, -0.7, 0.7}, 2},     {{kNaN, 0.2, 0.9}, 3},
      {{kNaN, kNaN, 0.1}, 3},  {{kNaN, kNaN, kNaN}, 1},   {{0.3, kNaN, 0.1}, 1},
  };
  for (const auto& c : cases) CHECK(sldcollection::DominantAxis(c.v) == c.want);
}

TEST(per_point_routines_do_not_allocate) {
  // A small model with labels and kinds, the step plan of one impact step.
  elementdata::nelem = 3;
  elementdata::elemlist.allocate(3);
  elementdata::elemkind.allocate(3);
  for (int e = 1; e <= 3; ++e) {
    elementdata::elemlist(e) = 100 + e;
    elementdata::elemkind(e) = e == 2 ? 10 : 4;
  }
  jobdata::nsteps = 1;
  jobdata::stepid.allocate(1);
  jobdata::stepid(1) = 3;

  double cp[20 * 2] = {}, dp[12 * 2] = {};
  cp[0] = cp[20] = 4.0;
  dp[0] = dp[12] = 2.0;
  dp[7] = dp[8] = 1.0;
  const double eye[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const double x[3] = {0.1, 0.1, 0.0};
  double alpha = 0.0, t[3];
  sldcollection::dsload(alpha, t, 1, x, eye, View<const double, 2>(cp, 20, 2), View<double, 2>(dp, 12, 2), 2, 102);

  // A second point of the element (one point alone, seen again without a
  // neighbour, is a patch without extent, which the error record reports).
  const double x2[3] = {0.2, 0.15, 0.0};
  const long before = g_allocations;
  sldcollection::dsload(alpha, t, 1, x2, eye, View<const double, 2>(cp, 20, 2), View<double, 2>(dp, 12, 2), 2, 102);
  CHECK(alpha < 0.0);

  double stress[6] = {}, statev[8] = {}, ddsdde[36], sse = 0, spd = 0, scd = 0, pnewdt = 1;
  const double strain[6] = {1, 2, 3, 4, 5, 6}, z6[6] = {}, z9[9] = {}, tm[2] = {}, pr[1] = {}, props[2] = {1, 2};
  double lrec[12] = {1};
  toplevel::umat_sensor(stress, statev, ddsdde, sse, spd, scd, 0, z6, z6, 0, z6, strain, tm, 0, 0, 0, pr, pr, "SENSOR",
                        3, 3, 6, 8, props, 2, z6, z9, pnewdt, 0, z9, z9, 1, 1, 1, 1, 1, 3, cp, lrec);
  CHECK(g_allocations == before);
  CHECK(lrec[0] == -1.0);
  CHECK(std::abs(stress[0]) < 1e-18 && stress[0] > 0);

  jobdata::stepid.deallocate();
  jobdata::nsteps = 0;
  elementdata::elemlist.deallocate();
  elementdata::elemkind.deallocate();
  elementdata::nelem = 0;
}

int main() { return check::run_all(); }
