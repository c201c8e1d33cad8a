// Points per second of the explicit continuum-damage ply material on a
// block of 10^4 points: undamaged points loaded in fibre and transverse
// tension below onset under each criterion 1 to 6 (the fracture-plane
// searches of criteria 3 to 6 run at every point), and points on the
// softening branch of fibre tension under criterion 1 (damaged stiffness
// rebuilt at every point).  The block time of criterion 1 is the reference
// of bench/explicitdamage.py (the same block through the Python frame).
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVIRO_BUILD_BENCH=ON
//   cmake --build build/bench --target bench_explicitdamage
//   build/bench/bench/cpp/bench_explicitdamage
#include <cstdio>
#include <vector>

#include "drivers/explicitdamage.hpp"

#include "alloc_count.hpp"
#include "bench_common.hpp"

using namespace taviro;

namespace {

constexpr int nb = 10000, ntens = 6, nstatev = 81;

struct Block {
  std::vector<double> props = std::vector<double>(39, 0.0);
  std::vector<double> zeros = std::vector<double>(nb * 9, 0.0), len = std::vector<double>(nb * 3, 1.0);
  std::vector<double> dens = std::vector<double>(nb, 1.0), de = std::vector<double>(nb * ntens, 0.0);
  std::vector<double> so = std::vector<double>(nb * ntens, 0.0), sto = std::vector<double>(nb * nstatev, 0.0);
  std::vector<double> eo = std::vector<double>(nb, 0.0);
  std::vector<double> sn = std::vector<double>(nb * ntens), stn = std::vector<double>(nb * nstatev);
  std::vector<double> ein = std::vector<double>(nb), een = std::vector<double>(nb);

  Block() {
    const double p[] = {150e3, 9e3, 9e3, 5e3, 5e3, 3e3, 0.3, 0.3, 0.45, 2000, 60, 60, 1200, 200, 200, 90, 90, 70,
                        130e3, 10e3};
    for (int i = 0; i < 20; ++i) props[i] = p[i];
    props[24] = 100; props[25] = 80; props[26] = 0.3; props[27] = 1.0; props[28] = 0.3;
    props[32] = 1; props[33] = 1; props[37] = 1;
    for (int k = 0; k < nb; ++k) {
      de[k] = 1e-6 * (1 + k % 7);
      sto[k + nb * 18] = 1.0;
      sto[k + nb * 20] = 5e-3;
    }
  }
  void call() {
    toplevel::vumat_cartesian(3, 0, 0.0, 1.0, 1e-7, "PLY", zeros.data(), len.data(), props.data(), dens.data(),
                              de.data(), zeros.data(), eo.data(), zeros.data(), zeros.data(), zeros.data(),
                              so.data(), sto.data(), eo.data(), eo.data(), eo.data(), zeros.data(), zeros.data(),
                              zeros.data(), sn.data(), stn.data(), ein.data(), een.data(), nb, 3, nstatev, 1, 39);
  }
  void report(const char* what) {
    const long before = g_allocations.load();
    const double best = bench::seconds([&] { call(); }, 9);
    const long allocs = g_allocations.load() - before;
    std::printf("vumat_cartesian %-34s %8.3g points/s  %7.1f ns/point  block %.3f ms  (%ld allocations)\n", what,
                nb / best, best / nb * 1e9, best * 1e3, allocs);
  }
};

}  // namespace

int main() {
  Block b;
  b.report("criterion 1, undamaged:");
  for (int crit = 2; crit <= 6; ++crit) {
    Block c;
    c.props[33] = crit;
    // Transverse tension as well, so the matrix searches run.
    for (int k = 0; k < nb; ++k) c.sto[k + nb * 21] = 2e-3;
    char what[64];
    std::snprintf(what, sizeof what, "criterion %d, undamaged:", crit);
    c.report(what);
  }
  // Softening branch of fibre tension: onset and final strains in the state.
  Block d;
  d.props[33] = 1;
  for (int k = 0; k < nb; ++k) {
    d.sto[k + nb * 20] = 0.02;            // total strain 11
    d.sto[k + nb * 9] = 0.3;              // rs(1)
    d.sto[k + nb * 0] = 0.3;              // w_stat(1)
    d.sto[k + nb * 44] = 2000.0 / 150e3;  // onset strain
    d.sto[k + nb * 53] = 0.1;             // final strain
  }
  d.report("criterion 1, softening:");
  // The reference block with fresh zeroed outputs at every call, as the
  // Python frame hands them to the routine.
  {
    Block f;
    const double best = bench::seconds(
        [&] {
          std::vector<double> sn(nb * ntens, 0.0), stn(nb * nstatev, 0.0), ein(nb, 0.0), een(nb, 0.0);
          toplevel::vumat_cartesian(3, 0, 0.0, 1.0, 1e-7, "PLY", f.zeros.data(), f.len.data(), f.props.data(),
                                    f.dens.data(), f.de.data(), f.zeros.data(), f.eo.data(), f.zeros.data(),
                                    f.zeros.data(), f.zeros.data(), f.so.data(), f.sto.data(), f.eo.data(),
                                    f.eo.data(), f.eo.data(), f.zeros.data(), f.zeros.data(), f.zeros.data(),
                                    sn.data(), stn.data(), ein.data(), een.data(), nb, 3, nstatev, 1, 39);
          bench::g_sink = stn[nb * nstatev - 1];
        },
        9);
    std::printf("vumat_cartesian %-34s %8.3g points/s  %7.1f ns/point  block %.3f ms\n",
                "criterion 1, fresh zeroed outputs:", nb / best, best / nb * 1e9, best * 1e3);
  }
  return 0;
}
