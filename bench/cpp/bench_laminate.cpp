// Throughput of the ply and laminate kernels, called the way a user material
// or a section routine calls them, beside plain closed-form loops of the
// same formulas written here (the reference rows).  Prints nanoseconds per
// call (best of a few repetitions) and the ratio library / reference.
//
//   cmake -S . -B build/bench -G Ninja -DTAVIRO_BUILD_BENCH=ON
//   cmake --build build/bench --target bench_laminate
//   build/bench/bench/cpp/bench_laminate
#include <cmath>
#include <cstdio>

#include "mechanics/lamina.hpp"
#include "mechanics/laminate.hpp"
#include "bench_common.hpp"

using namespace taviro;

namespace {

using taviro::bench::g_sink;

// Best of seven repetitions.
double ns_per_call(auto&& fn, long calls) { return taviro::bench::ns_per_call(fn, calls, 7); }

// Nine ply constants; reference_qbar reads entries 0, 1, 3 and 6 as E1, E2, nu12 and G12.
const double kPly[9] = {181000.0, 10300.0, 10300.0, 0.28, 0.28, 0.4, 7170.0, 7170.0, 3700.0};
// pi / 180.
constexpr double kDegToRad = 0.017453292519943295;

// Reference: the off-axis reduced stiffness of a ply written out directly
// (textbook closed form, e.g. Jones, Mechanics of Composite Materials).
[[gnu::noinline]] void reference_qbar(double deg, const double* p, double* q) {
  const double e1 = p[0], e2 = p[1], nu12 = p[3], g12 = p[6];
  // Equals 1 - nu12 * nu21 with nu21 = nu12 * E2 / E1; for kPly this is 1 - 0.0784 * 0.0569 ≈
  // 0.99554, which gives q11 ≈ 181811 and q22 ≈ 10346.
  const double den = 1.0 - nu12 * nu12 * e2 / e1;
  const double q11 = e1 / den, q12 = nu12 * e2 / den, q22 = e2 / den, q66 = g12;
  const double th = deg * kDegToRad, c = std::cos(th), s = std::sin(th);
  const double c2 = c * c, s2 = s * s, c4 = c2 * c2, s4 = s2 * s2, c2s2 = c2 * s2;
  // q is a symmetric 3 x 3 with Q11, Q12 and Q16 in the first row and Q66 at q[8]; at 0 degrees, s
  // = 0 leaves q[0] = q11 and q[2] = q[5] = 0, and at 90 degrees q[0] becomes q22.
  q[0] = q11 * c4 + 2.0 * (q12 + 2.0 * q66) * c2s2 + q22 * s4;
  q[4] = q11 * s4 + 2.0 * (q12 + 2.0 * q66) * c2s2 + q22 * c4;
  q[1] = q[3] = (q11 + q22 - 4.0 * q66) * c2s2 + q12 * (c4 + s4);
  q[2] = q[6] = (q11 - q12 - 2.0 * q66) * c2 * c * s + (q12 - q22 + 2.0 * q66) * c * s2 * s;
  q[5] = q[7] = (q11 - q12 - 2.0 * q66) * c * s2 * s + (q12 - q22 + 2.0 * q66) * c2 * c * s;
  q[8] = (q11 + q22 - 2.0 * q12 - 2.0 * q66) * c2s2 + q66 * (c4 + s4);
}

// Reference: the 6 x 6 laminate stiffness in one pass over the plies.
[[gnu::noinline]] void reference_abd(const double* elastic, const double* angle, const double* thick, int n,
                                     double* abd) {
  double h = 0.0;
  for (int i = 0; i < n; ++i) h += thick[i];
  double a[9] = {}, b[9] = {}, d[9] = {};
  // Plies stack upward from the bottom face at -h/2; for the 16 plies of 0.125 below, h = 2 and
  // the first ply spans -1 to -0.875.
  double zb = -h / 2.0;
  for (int i = 0; i < n; ++i) {
    const double zt = zb + thick[i];
    double q[9];
    reference_qbar(angle[i], elastic + 9 * i, q);
    // These are the integrals of 1, z and z^2 over the ply thickness, which weight Q into A, B and
    // D respectively.
    const double fa = zt - zb, fb = (zt * zt - zb * zb) / 2.0, fd = (zt * zt * zt - zb * zb * zb) / 3.0;
    for (int m = 0; m < 9; ++m) {
      a[m] += q[m] * fa;
      b[m] += q[m] * fb;
      d[m] += q[m] * fd;
    }
    zb = zt;
  }
  // abd is a column-major 6 x 6 with A at top left, B in both off-diagonal blocks and D at bottom
  // right.
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      abd[i + 6 * j] = a[i + 3 * j];
      abd[i + 6 * (j + 3)] = abd[i + 3 + 6 * j] = b[i + 3 * j];
      abd[i + 3 + 6 * (j + 3)] = d[i + 3 * j];
    }
}

}  // namespace

int main() {
  double out[36];

  const double off3 = ns_per_call(
      [&](long i) {
        // The angle runs through -90 to 89 degrees, and the fourth argument 3 selects the reduced
        // result that the row compares with reference_qbar.
        lamina::GetNyeOffAxisSC(static_cast<double>(i % 180) - 90.0, kPly, out, 3, 1);
        g_sink = out[0];
      },
      2'000'000);
  const double off3_ref = ns_per_call(
      [&](long i) {
        reference_qbar(static_cast<double>(i % 180) - 90.0, kPly, out);
        g_sink = out[0];
      },
      2'000'000);
  const double off6 = ns_per_call(
      [&](long i) {
        lamina::GetNyeOffAxisSC(static_cast<double>(i % 180) - 90.0, kPly, out, 6, 1);
        g_sink = out[0];
      },
      1'000'000);
  const double on6 = ns_per_call(
      [&](long) {
        lamina::GetNyeStiffnessMatrix(kPly, out, 6);
        g_sink = out[0];
      },
      5'000'000);
  const double tm6 = ns_per_call(
      [&](long i) {
        // The first argument cycles from 0 to 0.999 in steps of 0.001.
        lamina::GetNyeTransformationMatrix(1e-3 * static_cast<double>(i % 1000), out, 6, 0, 1);
        g_sink = out[0];
      },
      5'000'000);

  // A 16-ply quasi-isotropic [0/45/-45/90]2s stack.
  constexpr int n = 16;
  double elastic[9 * n], angle[n], thick[n];
  const double qi[8] = {0.0, 45.0, -45.0, 90.0, 0.0, 45.0, -45.0, 90.0};
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < 9; ++k) elastic[9 * i + k] = kPly[k];
    // Plies 8 to 15 mirror plies 0 to 7 (ply 8 takes qi[7] = 90 and ply 15 takes qi[0] = 0), so
    // the stack is symmetric about the midplane and B vanishes in exact arithmetic.
    angle[i] = i < 8 ? qi[i] : qi[15 - i];
    thick[i] = 0.125;
  }
  double a[9], b[9], d[9], abd[36];
  // GetABDMatrices fills the separate 3 x 3 blocks a, b and d, and GetABDMatrix assembles them
  // into abd.
  const double abd16 = ns_per_call(
      [&](long) {
        laminate::GetABDMatrices(elastic, angle, thick, a, b, d, n);
        laminate::GetABDMatrix(a, b, d, abd);
        g_sink = abd[0];
      },
      100'000);
  const double abd16_ref = ns_per_call(
      [&](long) {
        reference_abd(elastic, angle, thick, n, abd);
        g_sink = abd[0];
      },
      100'000);
  // Builds A, B and D in three separate calls, each given the whole stack, for comparison with the
  // combined GetABDMatrices call above; fewer calls are timed here.
  const double abd16_three = ns_per_call(
      [&](long) {
        laminate::GetAMatrix(elastic, angle, thick, a, n);
        laminate::GetBMatrix(elastic, angle, thick, b, n);
        laminate::GetDMatrix(elastic, angle, thick, d, n);
        laminate::GetABDMatrix(a, b, d, abd);
        g_sink = abd[0];
      },
      50'000);

  std::printf("%-56s %10s %10s\n", "kernel", "ns/call", "ratio");
  // Each ratio divides library time by reference time, so a value above 1 means the library kernel
  // is slower.
  std::printf("%-56s %10.1f %10.2f\n", "GetNyeOffAxisSC, reduced (3 x 3) stiffness", off3, off3 / off3_ref);
  std::printf("%-56s %10.1f\n", "  reference: closed-form reduced off-axis stiffness", off3_ref);
  std::printf("%-56s %10.1f\n", "GetNyeOffAxisSC, 6 x 6 stiffness", off6);
  std::printf("%-56s %10.1f\n", "GetNyeStiffnessMatrix, 6 x 6", on6);
  std::printf("%-56s %10.1f\n", "GetNyeTransformationMatrix, 6 x 6", tm6);
  std::printf("%-56s %10.1f %10.2f\n", "16-ply ABD: GetABDMatrices + GetABDMatrix", abd16, abd16 / abd16_ref);
  std::printf("%-56s %10.1f\n", "  reference: one-pass closed-form loop", abd16_ref);
  std::printf("%-56s %10.1f %10.2f\n", "16-ply ABD: GetA/B/DMatrix + GetABDMatrix", abd16_three,
              abd16_three / abd16_ref);
  // Converts nanoseconds per call into calls per second; for example, 50 ns gives 2e7.
  std::printf("%-56s %10.3g\n", "off-axis reduced stiffnesses per second", 1e9 / off3);
  return 0;
}
