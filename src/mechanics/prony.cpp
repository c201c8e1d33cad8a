#include "mechanics/prony.hpp"

#include <cmath>

#include "core/errorhandling.hpp"
#include "math/rootfinding.hpp"

namespace taviro::prony {

namespace {
constexpr double kGas = 8.314462618;   // J / (mol K)
constexpr int kBlock = 8;              // A1, E1, A2, E2, l, m, n, Tmax
constexpr int kMaxPasses = 100;     // passes up to the first stop
constexpr int kMorePasses = 1000;   // further passes towards |g| <= kRootTolerance
constexpr double kRootTolerance = 1e-12;
constexpr int kCycleWindow = 8;      // iterates kept to recognise periodic passes
}  // namespace

double CureRate(const double* curvefit, double t, double degree, double degmax, int nc) {
  if (nc < kBlock) {
    report(-2, "Too few cure-rate fit values in CureRate");
    return 0.0;
  }
  const int nb = nc / kBlock;
  int b = 0;
  while (b < nb - 1 && !(t < curvefit[b * kBlock + 7])) ++b;  // the last block when none fits
  const double* f = curvefit + b * kBlock;
  const double a = std::fmin(degree, degmax);
  const double rt = kGas * t;
  return f[0] * std::exp(-f[1] / rt) * std::pow(degmax - a, f[4]) +
         f[2] * std::exp(-f[3] / rt) * std::pow(a, f[5]) * std::pow(degmax - a, f[6]);
}

double FuncDegree(const double* curvefit, double t1, double degree0, double timestep, double degmax, int nc) {
  // Residual g(alpha) = alpha - degree0 - timestep rate(t1, min(alpha, degmax))
  // of the implicit Euler step.  g is a degree (free of the time unit):
  // timestep rate is the same in seconds, minutes or hours.
  auto residual = [&](double alpha) {
    return alpha - degree0 - timestep * CureRate(curvefit, t1, std::fmin(degmax, alpha), degmax, nc);
  };
  // Fixed-point iteration: its first stop compares rates per time unit.
  double r0 = CureRate(curvefit, t1, degree0, degmax, nc);
  double alpha = degree0 + timestep * r0;
  for (int pass = 1; pass <= kMaxPasses; ++pass) {
    const double r1 = CureRate(curvefit, t1, std::fmin(degmax, alpha), degmax, nc);
    alpha = degree0 + timestep * r1;
    if (r0 == 0.0 || std::fabs(r1 - r0) < 1e-6 || std::fabs((r1 - r0) / r0) <= 1e-10) break;
    r0 = r1;
  }
  // Acceptance of an iterate that no root finder improves: the tolerance
  // of the step as the first stop knew it.
  const double accept = std::fmin(std::fabs(timestep) * 1e-6, 1e-3);
  const double gfirst = residual(alpha);
  if (std::fabs(gfirst) <= kRootTolerance) return alpha;
  const bool first_accepted = std::fabs(gfirst) <= accept;
  const double first = alpha;

  // Then on to the root itself, to a tolerance on g (unit-free): further
  // passes while they converge.  An iterate equal to one of the last few
  // makes the passes periodic from there on (an overshoot past degmax
  // restarts them from degree0): the iterate of the last pass is then known
  // at once.
  double g = gfirst;
  double recent[kCycleWindow];  // iterates pass - kCycleWindow .. pass - 1
  recent[0] = alpha;
  for (int pass = 1; pass <= kMorePasses && !(std::fabs(g) <= kRootTolerance); ++pass) {
    alpha = degree0 + timestep * CureRate(curvefit, t1, std::fmin(degmax, alpha), degmax, nc);
    g = residual(alpha);
    if (std::fabs(g) <= kRootTolerance) break;
    int period = 0;
    for (int p = 1; p <= kCycleWindow && p <= pass && period == 0; ++p)
      if (recent[(pass - p) % kCycleWindow] == alpha) period = p;
    if (period > 0) {
      alpha = recent[(pass - period + (kMorePasses - pass) % period) % kCycleWindow];
      g = residual(alpha);
      break;
    }
    recent[pass % kCycleWindow] = alpha;
  }
  if (std::fabs(g) <= kRootTolerance) return alpha;

  // Long steps: the iterate stopped short of the root (an overshoot past
  // degmax, a cycle, or a slow convergence).  The root lies in
  // [degree0, upper]: g(degree0) = -timestep rate <= 0, and above degmax
  // the rate is held, so g grows with slope 1 and vanishes at
  // degree0 + timestep rate(degmax) when that lies above degmax.
  const double over = degree0 + timestep * CureRate(curvefit, t1, degmax, degmax, nc);
  const double upper = std::fmax(degmax, over);
  const double glo = residual(degree0);
  const double gup = residual(upper);
  if (std::isfinite(glo) && std::isfinite(gup)) {
    if (glo == 0.0) return degree0;
    if (glo < 0.0 && gup >= 0.0) {
      auto gf = [&](double& fa, double& /*d0*/, double a, double* /*args*/, int /*na*/, int /*nfun*/) {
        fa = residual(a);
      };
      double root = upper;
      int istat = 0;
      math::bdsafe(gf, degree0, upper, root, nullptr, 1e-12, 200, 0, 0, istat);
      if (istat == 0 && std::isfinite(residual(root))) return root;
    } else if (glo < 0.0 && upper > degmax) {
      return upper;  // g(upper) is 0 up to rounding
    }
  }
  // No bracket: the last iterate when it is within the step's tolerance,
  // else the first stop's iterate (noted unless it is within it).
  if (std::fabs(g) <= accept) return alpha;
  if (!first_accepted) report(-1, "No convergence of the cure degree in FuncDegree");
  return first;
}

double Relaxation(double dold, double tau, double shift, double timestep, double stiffness, double pprony,
                  double strain) {
  const double ts = tau * shift;
  return (stiffness * timestep * pprony * strain + dold * ts) / (ts + timestep);
}

}  // namespace taviro::prony
