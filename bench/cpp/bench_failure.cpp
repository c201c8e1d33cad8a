// Cost of one failure-criterion evaluation, called the way the damage field
// routine calls it at an integration point: closed-form general criteria,
// matrix cracking with the fracture-plane search (5 degree scan and golden
// section) and LaRC05 fibre kinking with its kink-plane search; then the
// ply failure evaluators: their overhead over a direct criterion call and
// the five failure families of one ply together.  Prints
// nanoseconds per call (best of a few repetitions) beside the budget.
//
//   cmake -S . -B build/bench -G Ninja -DTAVIRO_BUILD_BENCH=ON
//   cmake --build build/bench --target bench_failure
//   build/bench/bench/cpp/bench_failure
#include <cstdio>

#include "failure/fbcollection.hpp"
#include "failure/gpcollection.hpp"
#include "failure/delcollection.hpp"
#include "failure/mccollection.hpp"
#include "failure/plyfailure.hpp"
#include "bench_common.hpp"

using namespace taviro;

namespace {

using taviro::bench::g_sink;

// Best of seven repetitions.
double ns_per_call(auto&& fn, long calls) { return taviro::bench::ns_per_call(fn, calls, 7); }

// T300/BSL914C lamina (WWFE-I), MPa.
constexpr double kXt11 = 1500.0, kXc11 = 900.0, kXt22 = 27.0, kXc22 = 200.0, kX12 = 80.0, kG12 = 5500.0;

// A varying stress so nothing is hoisted out of the loop.
double wobble(long i) { return 1e-3 * static_cast<double>(i & 1023); }

void row(const char* name, double ns, double budget) {
  std::printf("%-58s %9.1f %9.0f\n", name, ns, budget);
}

}  // namespace

int main() {
  const double tw = gpcollection::GPPolynomial(400.0, 10.0, 0.0, 30.0, 0.0, 0.0, kXt11, kXc11, kXt22, kXc22, kXt22,
                                               kXc22, kX12, kX12, kX12);
  g_sink = tw;
  const double xint = -0.5;
  const double polynomial = ns_per_call(
      [&](long i) {
        g_sink = gpcollection::GPPolynomial(400.0 + wobble(i), 10.0, 5.0, 30.0, 8.0, 4.0, kXt11, kXc11, kXt22, kXc22,
                                            kXt22, kXc22, kX12, kX12, kX12, &xint);
      },
      20'000'000);
  const double camanho = ns_per_call(
      [&](long i) {
        g_sink = gpcollection::GPPolyCamanho(400.0 + wobble(i), 10.0, 5.0, 30.0, 8.0, 4.0, kXt11, kXc11, kXt22,
                                             kXc22, kX12, kX12, kX12);
      },
      20'000'000);
  const double norris = ns_per_call(
      [&](long i) {
        g_sink = gpcollection::GPNorrisInteraction(400.0 + wobble(i), 10.0, 30.0, kXt11, kXc11, kXt22, kXc22, kX12);
      },
      20'000'000);

  int scan = 0, golden = 1;
  double sainc = 5.0;
  const double puck_scan = ns_per_call(
      [&](long i) {
        g_sink = mccollection::MCrckPuck(-60.0 + wobble(i), 5.0, 30.0, 4.0, 10.0, kXt22, kXc22, kX12, nullptr,
                                         nullptr, &sainc, &scan);
      },
      500'000);
  const double puck_golden = ns_per_call(
      [&](long i) {
        g_sink = mccollection::MCrckPuck(-60.0 + wobble(i), 5.0, 30.0, 4.0, 10.0, kXt22, kXc22, kX12, nullptr,
                                         nullptr, &sainc, &golden);
      },
      500'000);
  const double larc05_fibre = ns_per_call(
      [&](long i) {
        g_sink = fbcollection::FBLaRC05(-700.0 + wobble(i), -20.0, 5.0, 30.0, 4.0, 10.0, kXt11, kXc11, kXt22, kXc22,
                                        kX12, kG12, nullptr, &sainc, &scan);
      },
      200'000);

  // Ply failure evaluators on tables of 4 plies x 2 sections.
  constexpr int nl = 4, ns = 2;
  double ps[10 * nl * ns], pe[9 * nl * ns], pd[2 * nl * ns], orient[nl * ns], thick[nl * ns];
  const double x[10] = {kXt11, kXt22, kXt22, kXc11, kXc22, kXc22, kX12, kX12, 60.0, 90.0};
  const double e[9] = {138000.0, 11000.0, 11000.0, 0.28, 0.28, 0.4, kG12, kG12, 3930.0};
  for (int k = 0; k < nl * ns; ++k) {
    for (int i = 0; i < 10; ++i) ps[10 * k + i] = x[i];
    for (int i = 0; i < 9; ++i) pe[9 * k + i] = e[i];
    pd[2 * k] = 5.0;  // matrix parameter list: 5 degree scan
    pd[2 * k + 1] = 0.0;
    orient[k] = 45.0 * (k % 3);
    thick[k] = 0.125;
  }
  double stress[6] = {400.0, 10.0, 5.0, 30.0, 8.0, 4.0};
  const double direct_norris = ns_per_call(
      [&](long i) {
        stress[0] = 400.0 + wobble(i);
        g_sink = gpcollection::GPNorrisInteraction(stress[0], stress[1], stress[3], x[0], x[3], x[1], x[4], x[6]);
      },
      20'000'000);
  const double evaluator_norris = ns_per_call(
      [&](long i) {
        stress[0] = 400.0 + wobble(i);
        double f, r;
        damage::GeneralFailure(f, r, stress, ps, orient, 3, 2, 5, nl, ns);
        g_sink = r + f;
      },
      20'000'000);
  const double hashin = ns_per_call(
      [&](long i) {
        g_sink = mccollection::MCrckHashin3D(-60.0 + wobble(i), 30.0, 8.0, 4.0, kXt22, kXc22, kX12, 60.0);
      },
      20'000'000);
  double ply[6] = {-700.0, -60.0, 12.0, 45.0, -10.0, 20.0};
  const double families = ns_per_call(
      [&](long i) {
        ply[1] = -60.0 + wobble(i);
        double f, r, theta = -1.0, sum = 0.0;
        damage::GeneralFailure(f, r, ply, ps, orient, 2, 1, 8, nl, ns);
        sum += r;
        damage::FiberBreakage(f, r, ply, pe, ps, orient, 2, 1, 12, nl, ns);
        sum += r;
        damage::MatrixCracking(f, r, ply, pe, ps, pd, orient, 2, 1, 9, nl, ns, 2, &theta);
        sum += r;
        damage::Delamination(f, r, 20.0, ply, ply, pe, ps, orient, thick, 2, 1, 3, nl, ns);
        sum += r;
        damage::CoreCrushing(f, r, ply, ps, orient, 2, 1, 0, nl, ns);
        g_sink = sum + r;
      },
      500'000);

  std::printf("%-58s %9s %9s\n", "criterion", "ns/call", "budget");
  row("GPPolynomial (Tsai-Wu, xint -0.5)", polynomial, 30);
  row("GPPolyCamanho", camanho, 30);
  row("GPNorrisInteraction", norris, 30);
  row("MCrckPuck, 5 degree scan", puck_scan, 500);
  row("MCrckPuck, golden section to 5 degrees", puck_golden, 400);
  row("FBLaRC05, 5 degree scan of the kink plane", larc05_fibre, 3000);
  row("MCrckHashin3D", hashin, 30);
  row("GPNorrisInteraction, direct", direct_norris, 0);
  row("GeneralFailure flag 5 (the same criterion)", evaluator_norris, 0);
  row("  evaluator overhead over the direct call", evaluator_norris - direct_norris, 50);
  row("five families of one ply (8, 12, 9 with 5 degree scan, 3, 0)", families, 3000);
  return 0;
}
