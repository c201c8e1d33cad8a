// Cost of job control's per-increment work on large models.
//
// End-of-increment reset (operation 2 of an implicit analysis: the
// interlaminar tables and the mid-side motions of four-node shells) on a
// model of 10^5 four-node shells, when 1 % of the elements were written in
// the increment, against the clear of the whole tables (the reset after a
// script was handed the tables).  Goal: under 5 % of the whole clear.
//
// Motion capture of the explicit displacement hook: 1,000 nodes on models of
// 10^3 and 10^5 elements.  Goal: the same cost within 1.5 times.
//
// Prints microseconds per call (best of a few repetitions) and the ratios.
//
//   cmake -S . -B build/bench -G Ninja -DTAVIRO_BUILD_BENCH=ON
//   cmake --build build/bench --target bench_jobcontrol
//   build/bench/bench/cpp/bench_jobcontrol
#include <cstdio>
#include <vector>

#include "core/datahandling.hpp"
#include "core/filled.hpp"
#include "core/state.hpp"
#include "drivers/hooks.hpp"
#include "drivers/jobcontrol.hpp"
#include "fe/nodemotion.hpp"

#include "bench_common.hpp"

using namespace taviro;

namespace {

constexpr int kPlies = 8;
constexpr int kPoints = 3 * kPlies;  // 3 section points per ply

// A grid of four-node shells (kind 2) with eight node slots per element,
// the interlaminar tables of an 8-ply section and a two-step plan (an
// initialisation and a fatigue step).
void build_model(int nelem) {
  int istat = 0;
  datahandling::DeallocAll(istat);
  const int nx = 100, ny = (nelem + nx - 1) / nx;
  elementdata::nelem = nelem;
  nodaldata::nnodes = 8;
  nodaldata::ndof = 6;
  datahandling::AllocateElementData(istat, 8, nelem);
  datahandling::AllocateNodalData(istat, 6, 8, nelem);
  for (int e = 1; e <= nelem; ++e) {
    const int i = (e - 1) % nx, j = (e - 1) / nx;
    const int n1 = j * (nx + 1) + i + 1;
    const int corner[4] = {n1, n1 + 1, n1 + nx + 2, n1 + nx + 1};
    for (int l = 1; l <= 4; ++l) elementdata::elemnodes(l, e) = corner[l - 1];
    elementdata::elemkind(e) = 2;
    elementdata::elemlist(e) = e;
  }
  (void)ny;
  state::allocate(sectiondata::tnormalstress, 2 * kPlies + 1, nelem);
  state::allocate(sectiondata::tshearstress, kPoints, 2, 4, nelem);
  jobdata::nsteps = 2;
  state::allocate(jobdata::stepid, 2);
  jobdata::stepid(1) = 0;
  jobdata::stepid(2) = 1;
  debugdata::nupdate = 0;
}

// What the stress recovery and the motion capture write for element e.
void fill(int e) {
  for (int i = 1; i <= 2 * kPlies + 1; ++i) sectiondata::tnormalstress(i, e) = 1.0;
  filled::tnormalstress().mark(e);
  for (int c = 1; c <= 4; ++c)
    for (int s = 1; s <= 2; ++s)
      for (int p = 1; p <= kPoints; ++p) sectiondata::tshearstress(p, s, c, e) = 1.0;
  filled::tshearstress().mark(e);
  nodaldata::nodesmotion(1, 5, e) = 1.0;
  filled::nodesmotion().mark(e);
}

void end_increment() {
  const double time[2] = {0.0, 0.0};
  toplevel::UEXTERNALDB_IOControl(2, 0, time, 1e-3, 2, 3);
}

}  // namespace

int main() {
  // --- End-of-increment reset ---
  const int nelem = 100'000;
  build_model(nelem);
  end_increment();  // the marks now follow the tables
  const int touched = nelem / 100;
  const double partial = bench::seconds([&] {
    for (int k = 0; k < touched; ++k) fill(1 + k * 100);
    end_increment();
  }, 20);
  const double fills = bench::seconds([&] {
    for (int k = 0; k < touched; ++k) fill(1 + k * 100);
  }, 20);
  const double whole = bench::seconds([&] {
    for (int k = 0; k < touched; ++k) fill(1 + k * 100);
    // A view handed to a script: the marks no longer cover every write.
    sectiondata::tnormalstress.note_exposure();
    sectiondata::tshearstress.note_exposure();
    nodaldata::nodesmotion.note_exposure();
    end_increment();
  }, 20);
  const double p = (partial - fills) * 1e6, w = (whole - fills) * 1e6;
  std::printf("end-of-increment reset, %d elements, %d touched: %.1f us; whole clear: %.1f us; ratio %.3f "
              "(goal < 0.05)\n",
              nelem, touched, p, w, p / w);

  // --- Motion capture of 1,000 nodes ---
  const int nb = 1000;
  double per_model[2] = {0.0, 0.0};
  const int sizes[2] = {1000, 100'000};
  for (int m = 0; m < 2; ++m) {
    build_model(sizes[m]);
    std::vector<int> labels(nb);
    std::vector<double> u(6 * nb), coord(3 * nb, 0.0), zero(6 * nb, 0.0);
    for (int j = 0; j < nb; ++j) {
      labels[j] = 1 + (j * 37) % 1000;  // nodes of the first ten grid rows
      for (int r = 0; r < 6; ++r) u[6 * j + r] = 1.0 + r + j;
    }
    const double dummy = 0.0;
    auto capture = [&] {
      toplevel::vdisp_nullify(2, 4, 0.0, 0.0, 0.0, 0.0, "bc", 0, 1, labels.data(), 1.0, coord.data(), u.data(),
                              zero.data(), zero.data(), zero.data(), zero.data(), zero.data(), &dummy, nb, 6, 3);
    };
    capture();  // builds the node index once
    per_model[m] = bench::seconds([&] {
      for (int k = 0; k < 20; ++k) capture();
    }) / 20 * 1e6;
    bench::g_sink = nodaldata::nodesmotion(1, 1, 1);
  }
  std::printf("motion capture of %d nodes: %.1f us on %d elements, %.1f us on %d elements; ratio %.2f "
              "(goal within 1.5)\n",
              nb, per_model[0], sizes[0], per_model[1], sizes[1], per_model[1] / per_model[0]);
  int istat = 0;
  datahandling::DeallocAll(istat);
  return 0;
}
