// Throughput of the shell and adapter kernels of the finite-element kit, as
// the interlaminar stress recovery and the calling-convention adapters call
// them per element and integration point.  Prints nanoseconds per call (best
// of a few repetitions) and the heap allocations made inside the timed loops
// (expected 0).
//
//   cmake -S . -B build/bench -G Ninja -DTAVIRO_BUILD_BENCH=ON
//   cmake --build build/bench --target bench_fe
//   build/bench/bench/cpp/bench_fe
#include <cstdio>
#include <cstdlib>
#include <new>

#include "fe/adapters.hpp"
#include "fe/shapefunctions.hpp"
#include "fe/shellkinematics.hpp"

#include "alloc_count.hpp"
#include "bench_common.hpp"

using namespace taviro::elementhandling;

namespace {

using taviro::bench::g_sink;

struct Timing {
  double ns;
  long allocations;
};

template <typename Fn>
Timing timed(Fn&& fn, long calls) {
  const long before = g_allocations;
  const double ns = taviro::bench::ns_per_call(fn, calls);
  return {ns, g_allocations - before};
}

// A distorted, slightly curved 8-node element (x, y, z per node) and a
// straight-edged 6-node one.
const double kQuad8[24] = {0.1, -0.2, 0.0, 2.3, 0.3, 0.1,  1.6, 1.9, 0.2,  -0.3, 1.2, 0.05,
                           1.2, 0.0,  0.02, 2.0, 1.1, 0.1, 0.7, 1.6, 0.1, -0.2, 0.5, 0.0};
const double kTria6[18] = {0.2, 0.1, 0.0, 1.9, 0.4, 0.0, 0.6, 1.5, 0.0, 1.05, 0.25, 0.0, 1.25, 0.95, 0.0, 0.4, 0.8, 0.0};

double point(long i) { return -0.6 + 1e-6 * static_cast<double>(i % 1000); }

}  // namespace

int main() {
  double b[320], db[80], u[40], r[2], hmat[4] = {3.0, 0.4, 0.4, 2.0};
  for (int i = 0; i < 40; ++i) u[i] = 1e-3 * i;

  const Timing b8 = timed(
      [&](long i) {
        ShellBMatrix(kQuad8, point(i), 0.3, b, 8);
        g_sink = b[7];
      },
      2'000'000);
  const Timing b6 = timed(
      [&](long i) {
        ShellBMatrix(kTria6, 0.2, 0.3 + 1e-6 * static_cast<double>(i % 1000), b, 6);
        g_sink = b[7];
      },
      2'000'000);
  const Timing dbx = timed(
      [&](long i) {
        ShellxDerivBMatrix(kQuad8, point(i), 0.3, db, 8);
        g_sink = db[5];
      },
      1'000'000);
  const Timing rx = timed(
      [&](long i) {
        ShellxDerivShearForces(u, hmat, kQuad8, point(i), 0.3, r, 8);
        g_sink = r[0];
      },
      1'000'000);

  // Adapter round trip of an axisymmetric (and a plane-strain) point: expand
  // the four components, reduce the 3-D stress and 6 x 6 tangent back to four.
  double s4[4] = {1.0, 2.0, 3.0, 4.0}, e4[4] = {1e-3, 2e-3, -1e-3, 5e-4}, de4[4] = {1e-5, 0, 0, 0};
  double s3d[6], e3d[6], de3d[6], t6[36] = {}, s_out[4], t_out[16];
  for (int i = 0; i < 6; ++i) t6[7 * i] = 100.0 + i;
  t6[1] = t6[6] = 30.0, t6[2] = t6[12] = 25.0, t6[8] = t6[13] = 20.0;
  const bool axial = true, plain = false;
  const Timing rt_axi = timed(
      [&](long i) {
        s4[0] = static_cast<double>(i & 7);
        Get3DInputFromElem(s4, e4, de4, s3d, e3d, de3d, 4, nullptr, nullptr, nullptr, &axial);
        GetElemOutputFrom3D(s3d, t6, s_out, t_out, 4, &axial);
        g_sink = s_out[0] + t_out[5];
      },
      5'000'000);
  const Timing rt_pe = timed(
      [&](long i) {
        s4[0] = static_cast<double>(i & 7);
        Get3DInputFromElem(s4, e4, de4, s3d, e3d, de3d, 4, nullptr, nullptr, nullptr, &plain);
        GetElemOutputFrom3D(s3d, t6, s_out, t_out, 4, &plain);
        g_sink = s_out[0] + t_out[5];
      },
      5'000'000);
  double s3[3] = {1.0, 2.0, 3.0}, sps[3], tps[9];
  const Timing rt_ps = timed(
      [&](long i) {
        s3[0] = static_cast<double>(i & 7);
        Get3DInputFromElem(s3, s3, s3, s3d, e3d, de3d, 3);
        GetElemOutputFrom3D(s3d, t6, sps, tps, 3);
        g_sink = sps[0] + tps[4];
      },
      1'000'000);

  std::printf("%-58s %10s %8s\n", "kernel", "ns/call", "allocs");
  auto row = [](const char* what, Timing t) { std::printf("%-58s %10.1f %8ld\n", what, t.ns, t.allocations); };
  row("ShellBMatrix, 8-node (8 x 40)", b8);
  row("ShellBMatrix, 6-node (8 x 40)", b6);
  row("ShellxDerivBMatrix, 8-node (2 x 40)", dbx);
  row("ShellxDerivShearForces, 8-node", rx);
  row("round trip, axisymmetric: 4-component expand, 6 x 6 reduce", rt_axi);
  row("round trip, plane strain: 4-component expand, 6 x 6 reduce", rt_pe);
  row("round trip, plane stress (condensed 33 direction)", rt_ps);
  return 0;
}
