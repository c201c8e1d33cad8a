// The damage field routine on its per-point path: no heap allocation once a
// point's ids are set, and no read outside shared tables whose extents do not
// fit the counts.
#include <cmath>
#include <string_view>

#include "core/errorhandling.hpp"
#include "core/state.hpp"
#include "drivers/damagefield.hpp"
#include "drivers/jobcontrol.hpp"

#include "alloc_count.hpp"
#include "check.hpp"

using namespace taviro;

namespace {

// A 3x3 identity, passed as both nine-entry matrix arguments of the routines.
const double kEye[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
const double kTime[2] = {0, 0};
const double kCoord[3] = {0.5, 0.25, 0.0};
// Ten strength values, copied into `psprops` for every ply.
const double kStrength[10] = {2000, 50, 50, 1200, 200, 200, 80, 80, 60, 90};
const double kElastic[9] = {140e3, 9e3, 9e3, 0.3, 0.3, 0.45, 4.6e3, 4.6e3, 3.1e3};
constexpr std::string_view kName = "CFRP";

// Ends the job through the I/O control call with code 3, then resets the counts to their empty
// values and clears the error state. It runs before and after each test so shared state does not
// leak between tests.
void end_job() {
  const double time[2] = {0, 0};
  toplevel::UEXTERNALDB_IOControl(3, 0, time, 0.0, 0, 0);
  jobdata::nsteps = 0;
  sectiondata::nplies = sectiondata::nsec = 1;
  elementdata::nelem = 0;
  int reset = 0;
  errorhandling::rsxerr(reset, true);
}

// Three plies, one section, a fatigue step 2; one listed 8-node shell with
// section stress tables.
void fatigue_job(int nplies = 3, int nsp = 3) {
  // Starting from `end_job` discards tables left by an earlier job, so the counts set below match
  // the tables allocated here.
  end_job();
  jobdata::nsteps = 2;
  state::allocate(jobdata::stepid, 2);
  jobdata::stepid(1) = 0;
  jobdata::stepid(2) = 1;
  sectiondata::nplies = nplies;
  sectiondata::nsec = 1;
  state::allocate(sectiondata::secidlist, 1);
  // Section id 7 is the id that `gen_damage` receives in the calls below.
  sectiondata::secidlist(1) = 7;
  state::allocate(sectiondata::plyorientation, nplies, 1);
  state::allocate(sectiondata::plythickness, nplies, 1);
  auto& pe = materialdata::peprops;
  auto& ps = materialdata::psprops;
  state::allocate(pe, 9, nplies, 1);
  state::allocate(ps, 10, nplies, 1);
  state::allocate(materialdata::pfflags, 5, nplies, 1);
  state::allocate(materialdata::peflags, 5, nplies, 1);
  for (int l = 1; l <= nplies; ++l) {
    sectiondata::plythickness(l, 1) = 0.25;
    for (int i = 1; i <= 9; ++i) pe(i, l, 1) = kElastic[i - 1];
    for (int i = 1; i <= 10; ++i) ps(i, l, 1) = kStrength[i - 1];
    for (int i = 1; i <= 5; ++i) materialdata::peflags(i, l, 1) = 1;
    materialdata::pfflags(1, l, 1) = 1;
    materialdata::pfflags(2, l, 1) = 1;
    materialdata::pfflags(3, l, 1) = 1;
    materialdata::pfflags(4, l, 1) = 5;
  }
  elementdata::nelem = 1;
  state::allocate(elementdata::elemlist, 1);
  state::allocate(elementdata::elemkind, 1);
  elementdata::elemlist(1) = 5;
  // Element 5 is the only listed element; the explicit test relies on element 6 being absent from
  // this list.
  elementdata::elemkind(1) = 4;
  state::allocate(sectiondata::nsectionpoints, 1);
  sectiondata::nsectionpoints(1) = nsp;
  // Sized for every section point of every ply: with the defaults, 3 x 3 = 9 columns.
  state::allocate(sectiondata::sestress, 6, nsp * nplies, 4, 1);
  // One row per ply face plus one, so 7 rows for three plies.
  state::allocate(sectiondata::tnormalstress, 2 * nplies + 1, 1);
  state::allocate(sectiondata::tshearstress, nsp * nplies, 2, 4, 1);
  auto& ss = sectiondata::sestress;
  // Fills the table with values from 10 to 26, repeating every 17 entries. The stresses are
  // therefore nonzero and differ from point to point.
  for (index_t i = 0; i < ss.size(); ++i) ss.data()[i] = 10.0 + static_cast<double>(i % 17);
  for (index_t i = 0; i < sectiondata::tnormalstress.size(); ++i) sectiondata::tnormalstress.data()[i] = 1.0 + i;
  for (index_t i = 0; i < sectiondata::tshearstress.size(); ++i) sectiondata::tshearstress.data()[i] = 2.0 + i % 5;
}

// Reads the k-th (1-based) of the last 40 state entries. With nstatv = 40, slot 23 is statev[22].
double slot(const double* statev, int nstatv, int k) { return statev[nstatv - 40 + k - 1]; }

}  // namespace

TEST(fatigue_point_allocates_nothing_once_its_ids_are_set) {
  fatigue_job();
  double statev[40] = {};
  double field[7] = {};
  // The first call sets the ids (the material-name keys are read once).
  toplevel::gen_damage(field, statev, kEye, kEye, 0.5, kTime, 0.1, kName, 7, 40, 5, 2, 2, 3, 2, 1, kCoord);
  CHECK(errorhandling::errstat == 0);
  // Slot 23 is 1.0 after the first call; the overrun test below checks the same slot.
  CHECK(slot(statev, 40, 23) == 1.0);
  CHECK(slot(statev, 40, 16) > 0.0);  // an interface: the delamination effort
  // The baseline is taken after the first call. Both loops after it vary the argument that follows
  // the ids, and the second loop also passes the optional 16-entry table.
  const long before = g_allocations.load();
  for (int i = 0; i < 200; ++i)
    toplevel::gen_damage(field, statev, kEye, kEye, 0.5, kTime, 0.1, kName, 7, 40, 5, 2, 2, 3, 2, 2 + i, kCoord);
  double table[16] = {20, 1, 2, 3, 4, 5, 6, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 1, 1, 1};
  for (int i = 0; i < 200; ++i)
    toplevel::gen_damage(field, statev, kEye, kEye, 0.5, kTime, 0.1, kName, 7, 40, 5, 2, 2, 3, 2, 2 + i, kCoord,
                         table);
  CHECK(g_allocations.load() == before);
  CHECK(errorhandling::errstat == 0);
  end_job();
}

TEST(the_first_call_of_a_point_allocates_nothing_either) {
  fatigue_job();
  double field[7] = {};
  const long before = g_allocations.load();
  for (int i = 0; i < 50; ++i) {
    // A fresh state array each time makes every call a first call for its point, so the
    // name-parsing path is measured as well.
    double statev[40] = {};
    toplevel::gen_damage(field, statev, kEye, kEye, 0.5, kTime, 0.1, "CFRP_s@7@_L@ 2@", 7, 40, 5, 2, 1, 3, 2, 1,
                         kCoord);
    // Slot 21 holds the layer id (2) and slot 22 the section index (1), the same slots the overrun
    // test seeds by hand.
    CHECK(slot(statev, 40, 21) == 2.0 && slot(statev, 40, 22) == 1.0);
  }
  CHECK(g_allocations.load() == before);
  end_job();
}

TEST(explicit_block_allocates_nothing) {
  fatigue_job();
  constexpr int nb = 4, nsv = 40, nf = 7;
  double stateold[nb * nsv] = {}, statenew[nb * nsv] = {}, field[nb * nf] = {};
  double temp[nb] = {}, coord[nb * 3] = {}, dir[nb * 9] = {}, charlength[nb * 3] = {};
  double stress[nb * 6] = {}, strain[nb * 6] = {};
  // The third point belongs to element 6, which is not in `elemlist`.
  int jelem[nb] = {5, 5, 6, 5};
  for (int k = 0; k < nb; ++k) {
    // Arrays are stored point-fastest, entry m of point k at k + nb*m. The diagonal components 0,
    // 4 and 8 of each point's direction matrix are set to 1, and each characteristic length is 1.
    for (int j = 0; j < 3; ++j) dir[k + nb * (j * 3 + j)] = 1.0, charlength[k + nb * j] = 1.0;
    // The first stress components are 3000, 6000, 9000 and 12000, all above the first strength
    // value of 2000.
    stress[k] = 3000.0 * (k + 1);
  }
  const double props[1] = {0};
  toplevel::vusdfld_dmg(nb, nsv, nf, 1, 3, 3, jelem, 2, 1, 3, 2, temp, 0.2, 0.2, 0.1, kName, coord, dir, dir,
                        charlength, props, stateold, stress, strain, statenew, field);
  // Copies the new state into the old, so the measured calls continue from what the first block
  // call wrote.
  for (int i = 0; i < nb * nsv; ++i) stateold[i] = statenew[i];
  const long before = g_allocations.load();
  for (int i = 0; i < 100; ++i)
    toplevel::vusdfld_dmg(nb, nsv, nf, 1, 3, 3, jelem, 2, 1, 3, 2, temp, 0.3, 0.3, 0.1, kName, coord, dir, dir,
                          charlength, props, stateold, stress, strain, statenew, field);
  CHECK(g_allocations.load() == before);
  // The fibre flags of the points whose stress exceeds the strength.
  CHECK(statenew[0 + nb * 7] == 1.0 && field[0 + nb * 1] == 1.0);
  // Point 2's state entry 23 is -1 because its element is unlisted.
  CHECK(statenew[2 + nb * 22] == -1.0);  // element 6 is not listed
  end_job();
}

TEST(tables_smaller_than_the_counts_are_not_overrun) {
  fatigue_job();
  // Counts that promise more than the tables hold.
  sectiondata::nplies = 50;
  // The section tables hold one section, yet nsec now claims three.
  sectiondata::nsec = 3;
  elementdata::nelem = 40;
  state::allocate(sectiondata::nsectionpoints, 1);
  // 1000 section points per ply far exceed the 9 columns of `sestress`.
  sectiondata::nsectionpoints(1) = 1000;
  double statev[40] = {};
  double field[7] = {};
  // Slot 21 (statev[20]) is the layer id.
  statev[20] = 40.0;  // layer id within nplies, beyond every ply table
  statev[21] = 3.0;   // section index within nsec, beyond every section table
  toplevel::gen_damage(field, statev, kEye, kEye, 0.5, kTime, 0.1, kName, 7, 40, 5, 1, 1, 2, 2, 1, kCoord);
  CHECK(errorhandling::errstat == -2);  // the section point lies beyond sestress
  CHECK(slot(statev, 40, 23) == 1.0);
  // Slot 13 stays 0: no flags are written for a layer the ply tables do not hold.
  CHECK(slot(statev, 40, 13) == 0.0);  // no flags: the ply tables have no such column
  end_job();
}

TEST(state_initialisation) {
  double s[3] = {0, 0, 0};
  // With three entries, the last one is set to `kFreshState` and the first stays 0.
  toplevel::gen_sdvini(s, kCoord, 3, 3, 1, 1, 1, 1);
  CHECK(s[2] == toplevel::kFreshState && s[0] == 0.0);
  double t[2] = {std::nan(""), 0.0};
  // With two entries, the NaN and the 0 are both left as they were.
  toplevel::gen_sdvini(t, kCoord, 2, 3, 1, 1, 1, 1);
  CHECK(std::isnan(t[0]) && t[1] == 0.0);
}

int main() { return check::run_all(); }
