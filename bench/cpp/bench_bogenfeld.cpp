// Points per second of the explicit Bogenfeld ply material on a block of
// 10^4 undamaged three-dimensional points below the onset of any damage
// (combined fibre tension, transverse tension and shear, so that the
// inter-fibre fracture-plane search runs at every point), and of a block of
// shell points.
//
//   cmake -S . -B build/bench -G Ninja -DTAVIRO_BUILD_BENCH=ON
//   cmake --build build/bench --target bench_bogenfeld
//   build/bench/bench/cpp/bench_bogenfeld
#include <cstdio>
#include <vector>

#include "drivers/bogenfeld.hpp"

#include "bench_common.hpp"

using namespace taviro;

namespace {

double run(int ntens) {
  const int nb = 10000, nstatev = 47, nshr = ntens - 3;
  std::vector<double> props(29, 0.0);
  const double p[] = {150e3, 9e3, 9e3, 5e3, 5e3, 3e3, 0.3, 0.3, 0.45, 2000, 60, 60, 1200, 200, 200, 90, 90};
  for (int i = 0; i < 17; ++i) props[i] = p[i];
  props[24] = 100; props[25] = 80; props[26] = 0.3; props[27] = 1.0; props[28] = 0.6;
  std::vector<double> zeros(nb * 9, 0.0), len(nb * 3, 1.0), dens(nb, 1.0), de(nb * ntens, 0.0);
  std::vector<double> so(nb * ntens, 0.0), sto(nb * nstatev, 0.0), eo(nb, 0.0);
  std::vector<double> sn(nb * ntens), stn(nb * nstatev), ein(nb), een(nb);
  for (int k = 0; k < nb; ++k) {
    const double a = 1.0 + 0.01 * (k % 7);
    de[k] = 1e-6 * a;
    de[k + nb] = 1e-6;
    de[k + 3 * nb] = 1e-6;
    so[k] = 800.0 * a;  // fibre tension below the strength
    sto[k + nb * 18] = 1.0;
    sto[k + nb * 20] = 5e-3 * a;  // total strains 11, 22, 12
    sto[k + nb * 21] = 2e-3;
    sto[k + nb * 23] = 3e-3;
  }
  const double best = bench::seconds(
      [&] {
        toplevel::vumat_bogenfeld(3, 0, 0.0, 1.0, 1e-7, "PLY", zeros.data(), len.data(), props.data(), dens.data(),
                                  de.data(), zeros.data(), eo.data(), zeros.data(), zeros.data(), zeros.data(),
                                  so.data(), sto.data(), eo.data(), eo.data(), eo.data(), zeros.data(),
                                  zeros.data(), zeros.data(), sn.data(), stn.data(), ein.data(), een.data(), nb,
                                  nshr, nstatev, 1, 29);
      },
      7);
  bench::g_sink = sn[0] + stn[9];
  return nb / best;
}

}  // namespace

int main() {
  const double solid = run(6), shell = run(4);
  std::printf("vumat_bogenfeld 3-D, before cracking: %.3g points/s (%.0f ns/point)\n", solid, 1e9 / solid);
  std::printf("vumat_bogenfeld shell, before cracking: %.3g points/s (%.0f ns/point)\n", shell, 1e9 / shell);
  return 0;
}
