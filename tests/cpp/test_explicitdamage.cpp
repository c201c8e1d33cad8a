// The explicit continuum-damage ply material called natively: blocks of
// damaged and undamaged points under every criterion and option run without
// a heap allocation, and neither accepted nor refused calls write past the
// end of any output array.
#include <string_view>
#include <vector>

#include "check.hpp"
#include "core/errorhandling.hpp"
#include "drivers/explicitdamage.hpp"

#include "alloc_count.hpp"

using namespace taviro;

namespace {

// Written into every output slot before a call. A tail entry that no longer equals it shows a
// write past the end.
constexpr double kSentinel = 12345.678;
constexpr int kPad = 16;  // sentinel values after every output array

// Builds the 39-entry property list shared by the tests, with unset entries left at zero. Tests
// then change p[33], which holds the criterion, and a few option slots.
std::vector<double> Props() {
  std::vector<double> p(39, 0.0);
  const double v[] = {150e3, 9e3, 9e3, 5e3, 5e3, 3e3, 0.3, 0.3, 0.45, 2000, 60, 60, 1200, 200, 200, 90, 90, 70,
                      130e3, 10e3, 30.0, 6e3};
  for (int i = 0; i < 22; ++i) p[i] = v[i];
  p[24] = 100; p[25] = 80; p[26] = 0.3; p[27] = 1.0; p[28] = 0.3;
  p[29] = 1e-6;
  p[32] = 1; p[33] = 1; p[37] = 1;
  return p;
}

// Holds every array the VUMAT call needs for nb points, stored column-wise: component i of point k
// sits at k + nb * i. Outputs are padded with kPad sentinels and prefilled with kSentinel.
struct Block {
  int nb, ndir, nshr, nstatev;
  std::vector<double> props;
  std::vector<double> coord, len, dens, de, spin, temp, stretch, defgrad, field, so, sto, eo;
  std::vector<double> sn, stn, ein, een;

  Block(int nb_, int ndir_, int nshr_, int nstatev_, std::vector<double> p)
      : nb(nb_), ndir(ndir_), nshr(nshr_), nstatev(nstatev_), props(std::move(p)) {
    // For example, ndir 3 and nshr 3 give ntens 6, and defgrad then has 3 + 2 * 3 = 9 entries per
    // point.
    const int ntens = ndir + nshr;
    coord.assign(nb * 3, 0.0);
    len.assign(nb * 3, 1.0);
    dens.assign(nb, 1.0);
    de.assign(nb * ntens, 0.0);
    spin.assign(nb * nshr + 1, 0.0);
    temp.assign(nb, 0.0);
    stretch.assign(nb * ntens, 0.0);
    defgrad.assign(nb * (ndir + 2 * nshr), 0.0);
    field.assign(nb, 0.0);
    so.assign(nb * ntens, 1.0);
    sto.assign(static_cast<std::size_t>(nb) * nstatev, 0.0);
    eo.assign(nb, 0.5);
    sn.assign(nb * ntens + kPad, kSentinel);
    stn.assign(static_cast<std::size_t>(nb) * nstatev + kPad, kSentinel);
    ein.assign(nb + kPad, kSentinel);
    een.assign(nb + kPad, kSentinel);
    for (int k = 0; k < nb; ++k) {
      // Strain increments cycle through -3e-3 to 3e-3. For point 0, component 0 gets (0 % 7 - 3) *
      // 1e-3 = -3e-3; for point 1, component 1 gets ((1 + 3) % 7 - 3) * 1e-3 = 1e-3.
      for (int i = 0; i < ntens; ++i) de[k + nb * i] = 1e-3 * ((k + 3 * i) % 7 - 3);
      // The state slots are written only when nstatev has room for them, so the short state arrays
      // of the refused cases are not overrun here.
      if (nstatev >= 26) {
        sto[k + nb * 18] = 1.0;
        for (int i = 0; i < 6; ++i) sto[k + nb * (20 + i)] = 4e-3 * ((2 * k + i) % 9 - 4);
      }
      // Even points get state entries in slots 9 to 17, 44 to 52 and 53 to 61, which needs at
      // least 62 state variables.
      if (nstatev >= 62 && k % 2 == 0) {  // damaged half of the block
        for (int m = 0; m < 9; ++m) {
          sto[k + nb * (9 + m)] = 0.1 * ((k + m) % 10);
          sto[k + nb * (44 + m)] = 5e-3;
          sto[k + nb * (53 + m)] = 5e-2;
        }
      }
    }
  }
  // The old-state arrays are passed again in the new-state positions, and eo serves as both
  // energies. totaltime defaults to 1.0, and the test also calls with 0.0.
  void call(double totaltime = 1.0) {
    toplevel::vumat_cartesian(ndir, 0, 0.0, totaltime, 1e-6, "PLY", coord.data(), len.data(), props.data(),
                              dens.data(), de.data(), spin.data(), temp.data(), stretch.data(), defgrad.data(),
                              field.data(), so.data(), sto.data(), eo.data(), eo.data(), temp.data(),
                              stretch.data(), defgrad.data(), field.data(), sn.data(), stn.data(), ein.data(),
                              een.data(), nb, nshr, nstatev, 1, static_cast<int>(props.size()));
  }
  // Checks only the kPad entries after each output's used length.
  bool tails_intact() const {
    const int ntens = ndir + nshr;
    for (int i = 0; i < kPad; ++i) {
      if (sn[nb * ntens + i] != kSentinel || stn[static_cast<std::size_t>(nb) * nstatev + i] != kSentinel ||
          ein[nb + i] != kSentinel || een[nb + i] != kSentinel)
        return false;
    }
    return true;
  }
};

}  // namespace

// Seven criteria times three option variants gives 21 blocks of 50 points, each with 81 state
// variables.
TEST(point_loop_allocates_nothing_under_every_criterion_and_option) {
  for (int crit = 0; crit <= 6; ++crit) {
    for (int variant = 0; variant < 3; ++variant) {
      auto p = Props();
      p[33] = crit;
      if (variant == 1) { p[22] = 1; p[34] = 1; p[35] = 2; }
      if (variant == 2) { p[22] = 2; p[32] = 2; p[35] = 1; p[36] = 1; p[30] = 1e-9; p[31] = 1e-12; }
      Block b(50, 3, 3, 81, p);
      b.call();  // warm-up (first-use initialisation of any library state)
      // Only the second and third calls are counted, and the third one runs with totaltime 0.
      const long before = g_allocations.load();
      b.call();
      b.call(0.0);
      CHECK_EQ(g_allocations.load() - before, 0L);
      CHECK(b.tails_intact());
    }
  }
}

TEST(refused_calls_write_nothing_past_the_arrays) {
  struct Case {
    int ndir, nshr, nstatev, nprops;
  };
  // Each case differs from the accepted 3, 3, 81, 39 in one respect: too few state variables, a
  // shortened property list, or a 2D or shell-like pair of direct and shear counts.
  const Case cases[] = {{3, 3, 79, 39}, {3, 3, 80, 39}, {3, 3, 81, 38}, {2, 1, 81, 39}, {3, 1, 81, 39},
                        {3, 3, 0, 39},  {3, 3, 81, 3},  {3, 3, 81, 0}};
  for (const Case& c : cases) {
    auto p = Props();
    p[33] = 3;  // criterion 3 needs 81 state variables
    // Truncating the list makes the props.size() passed by call equal the case's nprops.
    p.resize(static_cast<std::size_t>(c.nprops));
    Block b(33, c.ndir, c.nshr, c.nstatev, p);
    errorhandling::errstat = 0;
    b.call();
    CHECK_EQ(errorhandling::errstat, -2);
    CHECK(b.tails_intact());
    // A refused call must zero the used stress and internal-energy entries, which started as
    // sentinels, and copy the old state into the new one.
    for (int k = 0; k < 33 * (c.ndir + c.nshr); ++k) CHECK_EQ(b.sn[k], 0.0);
    for (int k = 0; k < 33; ++k) CHECK_EQ(b.ein[k], 0.0);
    for (std::size_t k = 0; k < b.sto.size(); ++k) CHECK_EQ(b.stn[k], b.sto[k]);
  }
  errorhandling::errstat = 0;
}

int main() { return check::run_all(); }
