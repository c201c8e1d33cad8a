// The explicit Bogenfeld ply material runs whole blocks without touching the
// heap: undamaged points, fibre damage, crack onset and cracked points, for
// three-dimensional and shell blocks.
#include <vector>

#include "alloc_count.hpp"
#include "check.hpp"
#include "core/errorhandling.hpp"
#include "drivers/bogenfeld.hpp"

using namespace taviro;

namespace {

void run_block(int ntens) {
  const int nb = 64, nstatev = 47, nshr = ntens - 3;
  std::vector<double> props(29, 0.0);
  const double p[] = {150e3, 9e3, 9e3, 5e3, 5e3, 3e3, 0.3, 0.3, 0.45, 2000, 60, 60, 1200, 200, 200, 90, 90};
  for (int i = 0; i < 17; ++i) props[i] = p[i];
  props[24] = 100; props[25] = 80; props[26] = 0.3; props[27] = 1.0; props[28] = 0.6;
  std::vector<double> zeros(nb * 9, 0.0), len(nb * 3, 1.0), dens(nb, 1.0), de(nb * ntens, 0.0);
  std::vector<double> so(nb * ntens, 0.0), sto(nb * nstatev, 0.0), eo(nb, 0.0);
  std::vector<double> sn(nb * ntens), stn(nb * nstatev), ein(nb), een(nb);
  for (int k = 0; k < nb; ++k) {
    // fibre tension, fibre compression, transverse tension and in-plane shear
    const int c = k % 4 == 0 ? 0 : k % 4 == 1 ? 0 : k % 4 == 2 ? 1 : 3;
    de[k + nb * c] = (k % 4 == 1 ? -4e-4 : 2e-4) * (1.0 + 0.01 * k);
    sto[k + nb * 18] = 1.0;
    len[k] = k % 3 == 0 ? 5e-4 : 1.0;  // some below the shortest length
  }
  const long before = g_allocations;
  for (int step = 0; step < 400; ++step) {
    toplevel::vumat_bogenfeld(3, 0, 0.0, 1.0, 1e-7, "PLY", zeros.data(), len.data(), props.data(), dens.data(),
                              de.data(), zeros.data(), eo.data(), zeros.data(), zeros.data(), zeros.data(),
                              so.data(), sto.data(), eo.data(), eo.data(), eo.data(), zeros.data(), zeros.data(),
                              zeros.data(), sn.data(), stn.data(), ein.data(), een.data(), nb, nshr, nstatev, 1, 29);
    so = sn;
    sto = stn;
    eo = ein;
  }
  // The copies above reuse the vectors' storage, so any allocation is the material's.
  CHECK(g_allocations == before);
  CHECK(errorhandling::errstat == 0);
  int deleted = 0, cracked = 0;
  for (int k = 0; k < nb; ++k) {
    deleted += sto[k + nb * 18] == 0.0;
    cracked += sto[k + nb * 9] >= 1.0;
  }
  CHECK(deleted > 0 && cracked > 0);
}

}  // namespace

TEST(three_dimensional_block_runs_without_heap) { run_block(6); }
TEST(shell_block_runs_without_heap) { run_block(4); }

int main() { return check::run_all(); }
