// Cost of the transverse shell stress recovery of one element: the first call
// of an increment for a curved 20-ply element (normal stress and the shear
// stresses of one point, curved-shell tables built), the same for a flat
// element, and a call that finds its slices already computed.
//
//   cmake -S . -B build/bench -G Ninja -DTAVIRO_BUILD_BENCH=ON
//   cmake --build build/bench --target bench_shellrecovery
//   build/bench/bench/cpp/bench_shellrecovery
#include <cstdio>

#include "bench_common.hpp"
#include "shellrecovery_fixture.hpp"

#include "alloc_count.hpp"

using shellrecovery_fixture::Element;
using taviro::bench::g_sink;
using taviro::bench::ns_per_call;
using taviro::bench::us_per_call;

int main() {
  Element curved(20, 0.05, 0.01), flat(20, 0.0, 0.0);
  curved.recover(1);
  flat.recover(1);
  const long before = g_allocations.load();
  const double first_curved = us_per_call(
      [&](long) {
        curved.clear();
        curved.recover(1);
        g_sink = curved.tnormal[40];
      },
      2000);
  const double first_flat = us_per_call(
      [&](long) {
        flat.clear();
        flat.recover(1);
        g_sink = flat.tnormal[40];
      },
      20000);
  const double shear_only = us_per_call(
      [&](long i) {
        std::fill(curved.tshear.begin(), curved.tshear.end(), 0.0);
        curved.recover(1 + static_cast<int>(i % 4), 1, 1);
        g_sink = curved.tshear[1];
      },
      2000);
  const double computed = ns_per_call(
      [&](long) {
        curved.recover(1);
        g_sink = curved.tnormal[3];
      },
      1000000);
  std::printf("curved 20 plies, first call of an increment: %8.2f us (target < 20 us)\n", first_curved);
  std::printf("flat 20 plies, first call of an increment:   %8.2f us\n", first_flat);
  std::printf("curved 20 plies, shear slice of a point:     %8.2f us\n", shear_only);
  std::printf("slices already computed:                     %8.1f ns (target < 100 ns)\n", computed);
  std::printf("heap allocations in the timed loops: %ld\n", g_allocations.load() - before);
  return 0;
}
