// The damage field routine natively: one fatigue-step point with
// maximum-stress criteria (general, fibre) and the Hashin matrix criterion,
// without and with the section stress tables of a listed element.  Prints
// microseconds per point and the heap allocations inside the timed loops.
// Target: 1 to 5 us per point.
//
//   cmake -S . -B build/bench -G Ninja -DTAVIRO_BUILD_BENCH=ON
//   cmake --build build/bench --target bench_damagefield
//   build/bench/bench/cpp/bench_damagefield
#include <cstdio>

#include "core/state.hpp"
#include "drivers/damagefield.hpp"
#include "drivers/jobcontrol.hpp"

#include "alloc_count.hpp"
#include "bench_common.hpp"

using namespace taviro;

namespace {

// The identity matrix is passed as both 3-by-3 matrix arguments of every gen_damage call below.
const double kEye[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
const double kTime[2] = {0, 0};
const double kCoord[3] = {0.5, 0.25, 0.0};

// Builds the global job, section and material tables for one 20-ply section; with sections set, it
// also lists 100 elements, each of kind 4 with 3 section points, and fills their stress tables.
void job(bool sections) {
  const double time[2] = {0, 0};
  // main makes this same call once more after the last run.
  toplevel::UEXTERNALDB_IOControl(3, 0, time, 0.0, 0, 0);
  const int np = 20;
  jobdata::nsteps = 2;
  state::allocate(jobdata::stepid, 2);
  jobdata::stepid(1) = 0;
  jobdata::stepid(2) = 1;
  sectiondata::nplies = np;
  sectiondata::nsec = 1;
  state::allocate(sectiondata::secidlist, 1);
  sectiondata::secidlist(1) = 1;
  state::allocate(sectiondata::plyorientation, np, 1);
  state::allocate(sectiondata::plythickness, np, 1);
  state::allocate(materialdata::peprops, 9, np, 1);
  state::allocate(materialdata::psprops, 10, np, 1);
  state::allocate(materialdata::pfflags, 5, np, 1);
  state::allocate(materialdata::peflags, 5, np, 1);
  // One row of ten values for psprops and nine for peprops, copied unchanged into each of the 20
  // plies.
  const double x[10] = {2000, 50, 50, 1200, 200, 200, 80, 80, 60, 90};
  const double e[9] = {140e3, 9e3, 9e3, 0.3, 0.3, 0.45, 4.6e3, 4.6e3, 3.1e3};
  for (int l = 1; l <= np; ++l) {
    for (int i = 1; i <= 10; ++i) materialdata::psprops(i, l, 1) = x[i - 1];
    for (int i = 1; i <= 9; ++i) materialdata::peprops(i, l, 1) = e[i - 1];
    for (int i = 1; i <= 5; ++i) materialdata::peflags(i, l, 1) = 1;
    materialdata::pfflags(1, l, 1) = 1;
    materialdata::pfflags(2, l, 1) = 1;
    materialdata::pfflags(3, l, 1) = 1;
  }
  if (sections) {
    elementdata::nelem = 100;
    state::allocate(elementdata::elemlist, 100);
    state::allocate(elementdata::elemkind, 100);
    state::allocate(sectiondata::nsectionpoints, 100);
    for (int i = 1; i <= 100; ++i) {
      elementdata::elemlist(i) = i;
      elementdata::elemkind(i) = 4;
      sectiondata::nsectionpoints(i) = 3;
    }
    // With np = 20, sestress holds 6 x 60 x 4 values per element and tnormalstress 41 values per
    // element.
    state::allocate(sectiondata::sestress, 6, 3 * np, 4, 100);
    state::allocate(sectiondata::tnormalstress, 2 * np + 1, 100);
    state::allocate(sectiondata::tshearstress, 3 * np, 2, 4, 100);
    // i % 13 gives values 5 to 17 along the flat array, so neighbouring entries differ.
    for (index_t i = 0; i < sectiondata::sestress.size(); ++i) sectiondata::sestress.data()[i] = 5.0 + i % 13;
    for (index_t i = 0; i < sectiondata::tnormalstress.size(); ++i) sectiondata::tnormalstress.data()[i] = 1.0;
    for (index_t i = 0; i < sectiondata::tshearstress.size(); ++i) sectiondata::tshearstress.data()[i] = 2.0;
  }
}

}  // namespace

int main() {
  // job runs again before the second pass, so the section tables are set up fresh for it.
  for (bool sections : {false, true}) {
    job(sections);
    double statev[40] = {};
    statev[0] = 800.0;
    statev[1] = 20.0;
    double field[7] = {};
    // This untimed call comes before the allocation counter is read, so allocations made on first
    // use are not counted.
    toplevel::gen_damage(field, statev, kEye, kEye, 0.5, kTime, 0.1, "CFRP", 7, 40, 50, 2, 7, 3, 2, 1, kCoord);
    const long before = g_allocations;
    const double us = taviro::bench::us_per_call(
        [&](long i) {
          // The last argument before kCoord cycles through 2 to 1001 (i % 1000 plus 2), so the
          // timed calls do not all repeat the warm-up value 1.
          toplevel::gen_damage(field, statev, kEye, kEye, 0.5, kTime, 0.1, "CFRP", 7, 40, 50, 2, 7, 3, 2,
                               2 + static_cast<int>(i % 1000), kCoord);
          taviro::bench::g_sink = statev[13];
        },
        200000);
    // The allocation count covers all five repetitions of 200000 calls, not a single call.
    std::printf("gen_damage, fatigue point, max-stress criteria%s: %.3f us (%ld allocations)\n",
                sections ? ", section stresses of a 20-ply shell" : "", us, g_allocations - before);
  }
  const double time[2] = {0, 0};
  toplevel::UEXTERNALDB_IOControl(3, 0, time, 0.0, 0, 0);
  return 0;
}
