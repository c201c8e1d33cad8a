// The damage lookup at an integration point: no heap allocation once the
// buckling records exist, and refused indices from library callers.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include "check.hpp"
#include "core/datahandling.hpp"
#include "core/errorhandling.hpp"
#include "core/state.hpp"
#include "failure/damage.hpp"

#include "alloc_count.hpp"

using namespace taviro;

namespace {

// Nine property values, copied into each ply's column of `peprops` by `setup`.
const double kPly[9] = {140000.0, 9000.0, 9000.0, 0.3, 0.3, 0.45, 4600.0, 4600.0, 3100.0};
// A 3x3 identity, passed wherever the damage routines take a nine-entry matrix.
const double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
// The largest finite double. It fills `dmgpoints` to mean "no outline", and its negative is stored
// in `dmgplane(5, e)`.
constexpr double kBig = 1.7976931348623157e308;

// Resets the error state through `rsxerr`, so each `errstat` check reflects only the calls made
// after it.
void clear_errors() {
  int reset = 0;
  errorhandling::rsxerr(reset, true);
}

// Eight plies (0/45/-45/90 twice), three events, every interface
// delaminated, an outline for ply 3 in the matrix mode of event 2.
void setup() {
  int istat = 0;
  // Frees every shared table first, so `setup` starts from empty tables whichever test ran before.
  datahandling::DeallocAll(istat);
  const int np = 8, nd = 3;
  sectiondata::nplies = np;
  sectiondata::nsec = 1;
  damagedata::ndmg = nd;
  state::allocate(sectiondata::plyorientation, np, 1);
  state::allocate(sectiondata::plythickness, np, 1);
  state::allocate(sectiondata::xcstrength, 1);
  state::allocate(materialdata::peprops, 9, np, 1);
  state::allocate(materialdata::matidlist, np, 1);
  sectiondata::xcstrength(1) = 600.0;
  const double angles[4] = {0.0, 45.0, -45.0, 90.0};
  for (int k = 1; k <= np; ++k) {
    // Angles repeat every four plies: plies 1 to 8 get 0, 45, -45, 90, 0, 45, -45, 90.
    sectiondata::plyorientation(k, 1) = angles[(k - 1) % 4];
    sectiondata::plythickness(k, 1) = 0.125;
    materialdata::matidlist(k, 1) = 1;
    for (int r = 1; r <= 9; ++r) materialdata::peprops(r, k, 1) = kPly[r - 1];
  }
  datahandling::AllocateDamageData(istat, np, 1, nd);
  // Reallocates `dmgpoints` as 13 rows (twelve coordinates plus an end entry) by 8 plies by 6 by 3
  // events.
  state::allocate(damagedata::dmgpoints, 13, np, 6, nd);
  std::fill_n(damagedata::dmgpoints.data(), damagedata::dmgpoints.size(), kBig);  // no outline
  const double square[12] = {0, -5, -5, 0, 5, -5, 0, 5, 5, 0, -5, 5};
  // The twelve values form four points of three coordinates: (0,-5,-5), (0,5,-5), (0,5,5),
  // (0,-5,5). They are written for ply 3, index 3 and event 2.
  for (int v = 0; v < 12; ++v) damagedata::dmgpoints(v + 1, 3, 3, 2) = square[v];
  damagedata::dmgpoints(13, 3, 3, 2) = kBig;
  for (int e = 1; e <= nd; ++e) {
    // Each event gets its own values, e.g. event 2 gets 2.0 in row 1 and 40.0 in row 4.
    damagedata::dmgplane(1, e) = 1.0 * e;
    damagedata::dmgplane(4, e) = 20.0 * e;
    damagedata::dmgplane(5, e) = -kBig;
    for (int k = 1; k <= np; ++k) {
      damagedata::generaldds(1, k, e) = 3.0;
      damagedata::generaldds(2, k, e) = 2.0;
      damagedata::coredds(1, k, e) = 1.0;
      damagedata::coredds(2, k, e) = 4.0;
      // Eight plies have seven interfaces, so `delamdds` is filled only for k = 1..7, with values
      // 21 to 27.
      if (k < np) {
        damagedata::delamdds(1, k, e) = 20.0 + k;
        damagedata::delamdds(2, k, e) = 15.0;
      }
    }
  }
}

}  // namespace

TEST(lookup_does_not_allocate) {
  setup();
  clear_errors();
  double sdv[12] = {};
  const double p0[3] = {0.5, 0.5, 0.0};
  damage::GetDamageFromDDS(sdv, p0, kIdentity, 1, 1);  // computes the buckling records
  // The first call must have built the buckling records before the allocation baseline is taken.
  CHECK(bukdata::bukintdatalist(1, 1, 1, 1) >= 1);
  CHECK(sdv[5] == 1.0);
  CHECK(sdv[11] > 0.0 && sdv[11] < 1.0);

  // The counter is read only after the records exist, so only the steady-state calls below are
  // measured.
  const long before = g_allocations.load();
  double flags = 0.0;
  for (int i = 0; i < 400; ++i) {
    // x runs over -15..14 and y over -5..5; for example i = 17 gives (2, 1, 0.1).
    const double p[3] = {static_cast<double>(i % 30) - 15.0, static_cast<double>(i % 11) - 5.0, 0.1};
    for (double& v : sdv) v = 0.0;
    // The ply cycles through 1..8, so ply 3 with its outline is looked up too.
    damage::GetDamageFromDDS(sdv, p, kIdentity, 1 + i % 8, 1);
    // Summing the outputs uses every result, and `flags > 0` shows that at least one call reported
    // damage.
    flags += sdv[0] + sdv[2] + sdv[3] + sdv[4] + sdv[5];
    flags += damage::PointInDamage(p, kIdentity, p0, 20.0, 45.0, 3.0, 2.0, 3, 2, 3, false) ? 1.0 : 0.0;
  }
  CHECK(g_allocations.load() == before);
  CHECK(flags > 0.0);
  CHECK(errorhandling::errstat == 0);
  int istat = 0;
  datahandling::DeallocAll(istat);
}

TEST(library_calls_with_indices_outside_the_tables_are_refused) {
  setup();
  const double sdv5[5] = {1, 1, 1, 1, 1};
  const double p[3] = {1.0, 2.0, 0.0}, ref[3] = {0, 0, 0};
  // Each triple breaks one index. Ply 0 or 9 is outside 1..8, the second index 0 or 2 is outside
  // nsec = 1, and event 0 or 4 is outside 1..3.
  const int bad[][3] = {{0, 1, 1}, {9, 1, 1}, {1, 0, 1}, {1, 2, 1}, {1, 1, 0}, {1, 1, 4}};
  for (const auto& b : bad) {
    clear_errors();
    CHECK(damage::UpdateDDS(sdv5, p, ref, kIdentity, b[0], b[1], b[2]) == -2);
    CHECK(errorhandling::errstat == -2);
  }
  // `matrixdds` is still 0, so none of the refused calls wrote to it.
  CHECK(damagedata::matrixdds(1, 1, 1) == 0.0);

  // Ply orientations that do not cover the section are refused as well.
  state::allocate(sectiondata::plyorientation, 8, 0);
  clear_errors();
  CHECK(damage::UpdateDDS(sdv5, p, ref, kIdentity, 1, 1, 1) == -2);
  // The marker values 7 and 3 let the check below show that a refused lookup leaves `sdv` as it
  // was.
  double sdv[12] = {0, 0, 0, 0, 0, 0, 7, 7, 7, 7, 7, 3};
  clear_errors();
  damage::GetDamageFromDDS(sdv, p, kIdentity, 1, 1);
  CHECK(errorhandling::errstat == -2);
  CHECK(sdv[0] == 0.0 && sdv[6] == 7.0 && sdv[11] == 3.0);
  clear_errors();
  int istat = 0;
  // Frees the tables so the next test's `setup` starts from nothing.
  datahandling::DeallocAll(istat);
}

int main() { return check::run_all(); }
