#include "mechanics/prony.hpp"

#include <cmath>

#include "core/errorhandling.hpp"

namespace taviro::prony {

namespace {
constexpr double kGas = 8.314462618;   // J / (mol K)
constexpr int kBlock = 8;              // A1, E1, A2, E2, l, m, n, Tmax
constexpr int kMaxPasses = 100;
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
  double r0 = CureRate(curvefit, t1, degree0, degmax, nc);
  double alpha = degree0 + timestep * r0;
  for (int pass = 1; pass <= kMaxPasses; ++pass) {
    const double r1 = CureRate(curvefit, t1, std::fmin(degmax, alpha), degmax, nc);
    alpha = degree0 + timestep * r1;
    if (r0 == 0.0 || std::fabs(r1 - r0) < 1e-6 || std::fabs((r1 - r0) / r0) <= 1e-10) return alpha;
    r0 = r1;
  }
  report(-1, "No convergence of the cure degree in FuncDegree");
  return alpha;
}

double Relaxation(double dold, double tau, double shift, double timestep, double stiffness, double pprony,
                  double strain) {
  const double ts = tau * shift;
  return (stiffness * timestep * pprony * strain + dold * ts) / (ts + timestep);
}

}  // namespace taviro::prony
