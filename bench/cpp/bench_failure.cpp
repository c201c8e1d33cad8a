// Cost of one failure-criterion evaluation, called the way the damage field
// routine calls it at an integration point: closed-form general criteria,
// the fracture-plane searches of Puck and LaRC05 (matrix and fibre kinking)
// at their default step of 5 degrees and with golden section; then the ply
// failure evaluators: their overhead over a direct criterion call, the five
// failure families of one ply, every criterion flag of the evaluators on one
// ply, and the matrix flags one by one.  Prints nanoseconds per call: the
// best and the median of the repetitions, beside the budget where there is
// one (the per-point budget of 500 ns holds for the searches at their
// default step).
//
//   cmake -S . -B build/bench -G Ninja -DTAVIRO_BUILD_BENCH=ON
//   cmake --build build/bench --target bench_failure
//   build/bench/bench/cpp/bench_failure
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "failure/fbcollection.hpp"
#include "failure/gpcollection.hpp"
#include "failure/delcollection.hpp"
#include "failure/mccollection.hpp"
#include "failure/plyfailure.hpp"
#include "bench_common.hpp"

using namespace taviro;

namespace {

using taviro::bench::g_sink;

struct Timing {
  double best, median;
};

// Best and median time per call over nine repetitions of `calls` calls.
Timing time_calls(auto&& fn, long calls) {
  std::vector<double> t;
  for (int rep = 0; rep < 9; ++rep) {
    const auto t0 = std::chrono::steady_clock::now();
    for (long i = 0; i < calls; ++i) fn(i);
    const auto t1 = std::chrono::steady_clock::now();
    t.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(calls));
  }
  std::sort(t.begin(), t.end());
  return {t.front(), t[t.size() / 2]};
}

// T300/BSL914C lamina (WWFE-I), MPa.
constexpr double kXt11 = 1500.0, kXc11 = 900.0, kXt22 = 27.0, kXc22 = 200.0, kX12 = 80.0, kG12 = 5500.0;

// A varying stress so nothing is hoisted out of the loop.
double wobble(long i) { return 1e-3 * static_cast<double>(i & 1023); }

void header() { std::printf("%-62s %9s %9s %9s\n", "criterion", "best ns", "median ns", "budget"); }

void row(const char* name, Timing t, double budget) {
  if (budget > 0.0) {
    std::printf("%-62s %9.1f %9.1f %9.0f\n", name, t.best, t.median, budget);
  } else {
    std::printf("%-62s %9.1f %9.1f %9s\n", name, t.best, t.median, "");
  }
}

}  // namespace

int main() {
  const double xint = -0.5;
  header();
  row("GPPolynomial (Tsai-Wu, xint -0.5)",
      time_calls(
          [&](long i) {
            g_sink = gpcollection::GPPolynomial(400.0 + wobble(i), 10.0, 5.0, 30.0, 8.0, 4.0, kXt11, kXc11, kXt22,
                                                kXc22, kXt22, kXc22, kX12, kX12, kX12, &xint);
          },
          5'000'000),
      30);
  row("GPPolyCamanho",
      time_calls(
          [&](long i) {
            g_sink = gpcollection::GPPolyCamanho(400.0 + wobble(i), 10.0, 5.0, 30.0, 8.0, 4.0, kXt11, kXc11, kXt22,
                                                 kXc22, kX12, kX12, kX12);
          },
          5'000'000),
      30);
  row("MCrckHashin3D",
      time_calls(
          [&](long i) {
            g_sink = mccollection::MCrckHashin3D(-60.0 + wobble(i), 30.0, 8.0, 4.0, kXt22, kXc22, kX12, 60.0);
          },
          5'000'000),
      30);

  // Fracture-plane searches at the default step (5 degrees, scan) and with
  // golden section to 5 degrees.
  int scan = 0, golden = 1;
  double sainc = 5.0;
  row("MCrckPuck, default step (5 degree scan)",
      time_calls(
          [&](long i) {
            g_sink = mccollection::MCrckPuck(-60.0 + wobble(i), 5.0, 30.0, 4.0, 10.0, kXt22, kXc22, kX12, nullptr,
                                             nullptr, &sainc, &scan);
          },
          200'000),
      500);
  row("MCrckLaRC05, default step (5 degree scan)",
      time_calls(
          [&](long i) {
            g_sink = mccollection::MCrckLaRC05(-60.0 + wobble(i), 5.0, 30.0, 4.0, 10.0, kXt22, kXc22, kX12, nullptr,
                                               nullptr, &sainc, &scan);
          },
          200'000),
      500);
  row("FBLaRC05 kink plane, default step (5 degree scan)",
      time_calls(
          [&](long i) {
            g_sink = fbcollection::FBLaRC05(-700.0 + wobble(i), -20.0, 5.0, 30.0, 4.0, 10.0, kXt11, kXc11, kXt22,
                                            kXc22, kX12, kG12, nullptr, &sainc, &scan);
          },
          200'000),
      500);
  double fine = 1.0;
  row("MCrckPuck, 1 degree scan (incremental rotation)",
      time_calls(
          [&](long i) {
            g_sink = mccollection::MCrckPuck(-60.0 + wobble(i), 5.0, 30.0, 4.0, 10.0, kXt22, kXc22, kX12, nullptr,
                                             nullptr, &fine, &scan);
          },
          50'000),
      0);
  row("MCrckPuck, golden section to 5 degrees",
      time_calls(
          [&](long i) {
            g_sink = mccollection::MCrckPuck(-60.0 + wobble(i), 5.0, 30.0, 4.0, 10.0, kXt22, kXc22, kX12, nullptr,
                                             nullptr, &sainc, &golden);
          },
          200'000),
      0);
  row("MCrckLaRC05, golden section to 5 degrees",
      time_calls(
          [&](long i) {
            g_sink = mccollection::MCrckLaRC05(-60.0 + wobble(i), 5.0, 30.0, 4.0, 10.0, kXt22, kXc22, kX12, nullptr,
                                               nullptr, &sainc, &golden);
          },
          200'000),
      0);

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
  const Timing direct_norris = time_calls(
      [&](long i) {
        stress[0] = 400.0 + wobble(i);
        g_sink = gpcollection::GPNorrisInteraction(stress[0], stress[1], stress[3], x[0], x[3], x[1], x[4], x[6]);
      },
      5'000'000);
  const Timing evaluator_norris = time_calls(
      [&](long i) {
        stress[0] = 400.0 + wobble(i);
        double f, r;
        damage::GeneralFailure(f, r, stress, ps, orient, 3, 2, 5, nl, ns);
        g_sink = r + f;
      },
      5'000'000);
  row("GPNorrisInteraction, direct", direct_norris, 0);
  row("GeneralFailure flag 5 (the same criterion)", evaluator_norris, 0);
  row("  evaluator overhead over the direct call",
      {evaluator_norris.best - direct_norris.best, evaluator_norris.median - direct_norris.median}, 50);

  double ply[6] = {-700.0, -60.0, 12.0, 45.0, -10.0, 20.0};
  row("five families of one ply (8, 12, 9 with 5 degree scan, 3, 0)",
      time_calls(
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
          200'000),
      3000);

  // Every criterion flag of the evaluators on one ply (the evaluators'
  // default matrix parameters: golden section to 5 degrees): general 1-8,
  // fibre 1-13, matrix 1-15, delamination 1-7, core 1-2.
  double pdef[1 * nl * ns];
  for (double& v : pdef) v = -1.0;
  auto matrix_flag = [&](int flag) {
    return time_calls(
        [&, flag](long i) {
          ply[1] = -60.0 + wobble(i);
          double f, r, theta = -1.0;
          damage::MatrixCracking(f, r, ply, pe, ps, pdef, orient, 2, 1, flag, nl, ns, 1, &theta);
          g_sink = r + f;
        },
        100'000);
  };
  row("every criterion flag of the evaluators on one ply (46 calls)",
      time_calls(
          [&](long i) {
            ply[1] = -60.0 + wobble(i);
            double f, r, sum = 0.0;
            for (int k = 1; k <= 8; ++k) {
              damage::GeneralFailure(f, r, ply, ps, orient, 2, 1, k, nl, ns);
              sum += r;
            }
            for (int k = 1; k <= 13; ++k) {
              damage::FiberBreakage(f, r, ply, pe, ps, orient, 2, 1, k, nl, ns);
              sum += r;
            }
            for (int k = 1; k <= 15; ++k) {
              double theta = -1.0;
              damage::MatrixCracking(f, r, ply, pe, ps, pdef, orient, 2, 1, k, nl, ns, 1, &theta);
              sum += r;
            }
            for (int k = 1; k <= 7; ++k) {
              damage::Delamination(f, r, 20.0, ply, ply, pe, ps, orient, thick, 2, 1, k, nl, ns);
              sum += r;
            }
            for (int k = 0; k <= 2; ++k) {
              damage::CoreCrushing(f, r, ply, ps, orient, 2, 1, k, nl, ns);
              sum += r;
            }
            g_sink = sum;
          },
          20'000),
      0);
  static const char* const kMatrixNames[] = {"", "", "", "", "", "", "", "", "",
                                             "MatrixCracking flag 9 (Puck, golden section)",
                                             "MatrixCracking flag 10 (Wiegand, golden section)",
                                             "MatrixCracking flag 11 (Camanho, golden section)",
                                             "MatrixCracking flag 12 (SPC3D, golden section)",
                                             "MatrixCracking flag 13 (VDI 2014, golden section)",
                                             "MatrixCracking flag 14 (LaRC04, golden section)",
                                             "MatrixCracking flag 15 (LaRC05, golden section)"};
  for (int flag = 9; flag <= 15; ++flag) row(kMatrixNames[flag], matrix_flag(flag), 0);
  double f, r;
  row("FiberBreakage flag 13 (LaRC05 kink plane, 5 degree scan)",
      time_calls(
          [&](long i) {
            ply[0] = -700.0 + wobble(i);
            damage::FiberBreakage(f, r, ply, pe, ps, orient, 2, 1, 13, nl, ns);
            g_sink = r + f;
          },
          100'000),
      0);
  row("Delamination flag 4 (SPC3D near the ply plane, two plies)",
      time_calls(
          [&](long i) {
            ply[1] = -60.0 + wobble(i);
            damage::Delamination(f, r, 20.0, ply, ply, pe, ps, orient, thick, 2, 1, 4, nl, ns);
            g_sink = r + f;
          },
          100'000),
      0);
  return 0;
}
