// Cost of the delaminated-specimen drivers: the compression growth per cycle
// and the compression allowable search per interface (all 100 strip-model
// steps taken: the threshold is never reached).  Prints the best of a few
// repetitions.  The search prints its threshold line once per call.
//
//   cmake -S . -B build/bench -G Ninja -DTAVIRO_BUILD_BENCH=ON
//   cmake --build build/bench --target bench_delisio
//   build/bench/bench/cpp/bench_delisio
#include <cstdio>
#include <vector>

#include "delamination/delisio.hpp"
#include "bench_common.hpp"

using namespace taviro;

namespace {

using taviro::bench::g_sink;

using taviro::bench::seconds;

}  // namespace

int main() {
  constexpr int n = 16;
  const double qi[8] = {0.0, 45.0, -45.0, 90.0, 0.0, 45.0, -45.0, 90.0};
  double layup[n];
  for (int i = 0; i < n; ++i) layup[i] = i < 8 ? qi[i] : qi[15 - i];
  // A growth constant that keeps the delamination inside the specimen for
  // all 2000 cycles (the driver stops where it reaches the edge).
  double props[12] = {140000.0, 9000.0, 9000.0, 0.3, 0.3, 0.45, 4600.0, 4600.0, 3100.0, 0.3, 2.0, 0.01};
  const double dof[6] = {-0.004, 0.0, 0.0, 0.0, 0.0, 0.0};

  // Compression growth: 2000 cycles of one jump each.
  constexpr int cycles = 2000;
  std::vector<double> results(13 * (cycles + 1));
  const int cj = 1;
  const double tg = seconds([&] {
    delisio::DelaCompGrowth(layup, 0.125, dof, 3, props, 150.0, 60.0, 0.0, 20.0, 30.0, cycles, results.data(), n,
                            12, 6, &cj);
    g_sink = results[13 * cycles + 3];
  });

  // Allowable search over every interface of the stack, 100 steps each.
  constexpr int ninter = n - 1;
  props[9] = 1e30;
  double sizes[2 * ninter];
  for (int i = 0; i < ninter; ++i) {
    sizes[i] = 20.0 + i;
    sizes[ninter + i] = 30.0;
  }
  std::vector<double> record(ninter * 6 * 100);
  double force[ninter], allow[ninter], governing = 0.0;
  const double ts = seconds(
      [&] {
        delisio::Find_Allowable_nogrowth_comp(layup, 0.125, 0.0, 150.0, 60.0, props, sizes, governing, force,
                                              record.data(), allow, n, 12, ninter);
        g_sink = governing;
      },
      3);

  std::printf("delacompgrowth                  %10.3f us per cycle   (target < 20 us)\n", tg / cycles * 1e6);
  std::printf("find_allowable_nogrowth_comp    %10.3f ms per interface (100 steps; target < 10 ms)\n",
              ts / ninter * 1e3);
  return 0;
}
