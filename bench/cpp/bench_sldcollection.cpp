// Native cost of one distributed surface-load call for models of 10^3 to
// 10^5 elements and 1 to 64 sensors: the element-kind lookup goes through
// the label index, so the time grows with the sensors only.  Prints
// nanoseconds per call (best of a few repetitions), the ratio of the largest
// to the smallest model (target: within 1.5) and the heap allocations inside
// the timed loops (expected 0).
//
//   cmake -S . -B build/bench -G Ninja -DTAVIRO_BUILD_BENCH=ON
//   cmake --build build/bench --target bench_sldcollection
//   build/bench/bench/cpp/bench_sldcollection
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "core/state.hpp"
#include "fe/sldcollection.hpp"

#include "alloc_count.hpp"
#include "bench_common.hpp"

using namespace taviro;

namespace {

using taviro::bench::g_sink;

int make_model(int nelem, std::mt19937& rng) {
  elementdata::nelem = nelem;
  elementdata::elemlist.allocate(nelem);
  elementdata::elemkind.allocate(nelem);
  std::vector<int> labels(static_cast<std::size_t>(nelem));
  for (int e = 0; e < nelem; ++e) labels[static_cast<std::size_t>(e)] = 7 + 3 * e;
  std::shuffle(labels.begin(), labels.end(), rng);
  for (int e = 1; e <= nelem; ++e) {
    elementdata::elemlist(e) = labels[static_cast<std::size_t>(e - 1)];
    elementdata::elemkind(e) = e % 2 ? 4 : 10;
  }
  return labels[static_cast<std::size_t>(nelem / 2)];
}

double per_call_ns(int nelem, int nimp, std::mt19937& rng, long& allocations) {
  const int label = make_model(nelem, rng);
  std::vector<double> cp(static_cast<std::size_t>(20 * nimp)), dp(static_cast<std::size_t>(12 * nimp));
  for (int k = 0; k < nimp; ++k) {
    cp[static_cast<std::size_t>(20 * k)] = 1.0;
    double* L = &dp[static_cast<std::size_t>(12 * k)];
    L[0] = 3;
    L[4] = 99;
    L[5] = L[6] = 1e-12;
    L[7] = L[8] = 1.0;
  }
  const double eye[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const double x[3] = {0.1, 0.2, 0.0};
  double alpha = 0.0, t[3];
  auto call = [&] {
    sldcollection::dsload(alpha, t, 1, x, eye, View<const double, 2>(cp.data(), 20, nimp),
                          View<double, 2>(dp.data(), 12, nimp), nimp, label);
    g_sink = alpha;
  };
  call();  // builds the index
  const int n = 200000 / std::max(1, nimp / 4);
  const long before = g_allocations;
  const double best = bench::ns_per_call([&](long) { call(); }, n);
  allocations = g_allocations - before;
  return best;
}

}  // namespace

int main() {
  jobdata::nsteps = 1;
  jobdata::stepid.allocate(1);
  jobdata::stepid(1) = 3;
  std::mt19937 rng(3);
  std::printf("%8s %5s %10s %12s\n", "nelem", "nimp", "ns/call", "allocations");
  for (int nimp : {1, 8, 64}) {
    double first = 0.0, last = 0.0;
    for (int nelem : {1000, 10000, 100000}) {
      long allocations = 0;
      const double ns = per_call_ns(nelem, nimp, rng, allocations);
      std::printf("%8d %5d %10.1f %12ld\n", nelem, nimp, ns, allocations);
      if (nelem == 1000) first = ns;
      last = ns;
    }
    std::printf("   ratio 10^5 / 10^3 with %d sensors: %.2f\n", nimp, last / first);
  }
  return 0;
}
