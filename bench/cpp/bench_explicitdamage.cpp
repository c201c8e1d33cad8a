// Points per second of the explicit continuum-damage ply material on a
// block of 10^4 undamaged points loaded in fibre tension below onset
// (criterion 1, maximum criterion 2).
//
//   cmake -S . -B build/bench -G Ninja -DTAVIRO_BUILD_BENCH=ON
//   cmake --build build/bench --target bench_explicitdamage
//   build/bench/bench/cpp/bench_explicitdamage
#include <cstdio>
#include <vector>

#include "drivers/explicitdamage.hpp"

#include "bench_common.hpp"

using namespace taviro;

int main() {
  const int nb = 10000, ntens = 6, nstatev = 81;
  std::vector<double> props(39, 0.0);
  const double p[] = {150e3, 9e3, 9e3, 5e3, 5e3, 3e3, 0.3, 0.3, 0.45, 2000, 60, 60, 1200, 200, 200, 90, 90, 70,
                      130e3, 10e3};
  for (int i = 0; i < 20; ++i) props[i] = p[i];
  props[24] = 100; props[25] = 80; props[26] = 0.3; props[27] = 1.0; props[28] = 0.3;
  props[32] = 1; props[37] = 1;
  std::vector<double> zeros6(nb * 9, 0.0), len(nb * 3, 1.0), dens(nb, 1.0), de(nb * ntens, 0.0);
  std::vector<double> so(nb * ntens, 0.0), sto(nb * nstatev, 0.0), eo(nb, 0.0);
  std::vector<double> sn(nb * ntens), stn(nb * nstatev), ein(nb), een(nb);
  for (int k = 0; k < nb; ++k) { de[k] = 1e-6 * (1 + k % 7); sto[k + nb * 18] = 1.0; sto[k + nb * 20] = 5e-3; }
  for (int crit : {1, 2}) {
    props[33] = crit;
    const double best = bench::seconds(
        [&] {
          toplevel::vumat_cartesian(3, 0, 0.0, 1.0, 1e-7, "PLY", zeros6.data(), len.data(), props.data(),
                                    dens.data(), de.data(), zeros6.data(), eo.data(), zeros6.data(), zeros6.data(),
                                    zeros6.data(), so.data(), sto.data(), eo.data(), eo.data(), eo.data(),
                                    zeros6.data(), zeros6.data(), zeros6.data(), sn.data(), stn.data(), ein.data(),
                                    een.data(), nb, 3, nstatev, 1, 39);
        },
        7);
    std::printf("vumat_cartesian criterion %d: %.3g points/s (%.1f ns/point)\n", crit, nb / best, best / nb * 1e9);
  }
  return 0;
}
