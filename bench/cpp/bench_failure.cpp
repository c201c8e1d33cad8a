// Cost of one failure-criterion evaluation, called the way the damage field
// routine calls it at an integration point: closed-form general criteria,
// matrix cracking with the fracture-plane search (5 degree scan and golden
// section) and LaRC05 fibre kinking with its kink-plane search.  Prints
// nanoseconds per call (best of a few repetitions) beside the budget.
//
//   cmake -S . -B build/bench -G Ninja -DTAVIRO_BUILD_BENCH=ON
//   cmake --build build/bench --target bench_failure
//   build/bench/bench/cpp/bench_failure
#include <chrono>
#include <cstdio>

#include "failure/fbcollection.hpp"
#include "failure/gpcollection.hpp"
#include "failure/mccollection.hpp"

using namespace taviro;

namespace {

volatile double g_sink;

template <typename Fn>
double ns_per_call(Fn&& fn, long calls) {
  double best = 1e300;
  for (int rep = 0; rep < 7; ++rep) {
    const auto t0 = std::chrono::steady_clock::now();
    for (long i = 0; i < calls; ++i) fn(i);
    const auto t1 = std::chrono::steady_clock::now();
    const double ns = std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(calls);
    if (ns < best) best = ns;
  }
  return best;
}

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

  std::printf("%-58s %9s %9s\n", "criterion", "ns/call", "budget");
  row("GPPolynomial (Tsai-Wu, xint -0.5)", polynomial, 30);
  row("GPPolyCamanho", camanho, 30);
  row("GPNorrisInteraction", norris, 30);
  row("MCrckPuck, 5 degree scan", puck_scan, 500);
  row("MCrckPuck, golden section to 5 degrees", puck_golden, 400);
  row("FBLaRC05, 5 degree scan of the kink plane", larc05_fibre, 3000);
  return 0;
}
