#include "delamination/dg8.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/array.hpp"
#include "core/errorhandling.hpp"
#include "delamination/dg8_energy.hpp"
#include "math/arith.hpp"
#include "math/linalg.hpp"
#include "math/polynomial.hpp"
#include "mechanics/lamina.hpp"
#include "mechanics/laminate.hpp"
#include "mechanics/sublaminate.hpp"

namespace taviro::dg8 {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kMaxCells = 1e8;  // largest contact grid walked

generated::Stiffness stiffness(const double* abd) {
  auto X = cmat(abd, 6, 6);
  return {X(1, 1), X(1, 2), X(1, 3), X(2, 2), X(2, 3), X(3, 3), X(1, 4), X(1, 5), X(1, 6),
          X(2, 5), X(2, 6), X(3, 6), X(4, 4), X(4, 5), X(4, 6), X(5, 5), X(5, 6), X(6, 6)};
}

bool positive_finite(double x) { return x > 0.0 && x <= std::numeric_limits<double>::max(); }

// The contact grid: cell size and the number of columns and rows, or false
// (with a -2 record) for semi-axes that are not positive and finite or a
// grid too large to walk.
struct Grid {
  double a, b, h;
  long long ncol, nrow;
};

bool make_grid(double a, double b, int nk, Grid& g) {
  if (!positive_finite(a) || !positive_finite(b)) {
    report(-2, "Error: Semi-axes of the delamination must be positive and finite.");
    return false;
  }
  const double h = nk >= 1 ? std::min(a, b) / nk : 3.0 * a;
  // Centres -a + h/2 + (i - 1) h < a: i - 1 < 2a/h - 1/2.
  const double cols = std::ceil(2.0 * a / h), rows = std::ceil(2.0 * b / h);
  if (!(h > 0.0) || !(cols * rows <= kMaxCells)) {
    report(-2, "Error: Contact grid of the delamination too large or empty.");
    return false;
  }
  g = Grid{a, b, h, static_cast<long long>(cols) + 1, static_cast<long long>(rows) + 1};
  return true;
}

// Calls fn(xi, eta, S, P) for every contact centre (S > 0 and P < 0),
// columns outer, rows inner.
template <typename Fn>
void walk_contacts(const Grid& g, const double* vec, Fn&& fn) {
  const double r1 = vec[4], r2 = vec[5], r3 = vec[6], r4 = vec[7];
  for (long long i = 1; i <= g.ncol; ++i) {
    const double x = -g.a + g.h / 2.0 + static_cast<double>(i - 1) * g.h;
    if (!(x < g.a)) break;
    const double xi = x / g.a;
    for (long long j = 1; j <= g.nrow; ++j) {
      const double y = -g.b + g.h / 2.0 + static_cast<double>(j - 1) * g.h;
      if (!(y < g.b)) break;
      const double eta = y / g.b;
      const double S = 1.0 - xi * xi - eta * eta;
      const double P = r1 + r2 * xi * xi + r3 * eta * eta + r4 * xi * eta;
      if (S > 0.0 && P < 0.0) fn(xi, eta, S, P);
    }
  }
}

void applied_strain(double epsnom, const double* rel, double* e0) {
  for (int k = 0; k < 3; ++k) e0[k] = rel[k] == 0.0 ? 0.0 : epsnom * rel[k];
}

// Strain plus contact energy.
double total_energy(const double* vec, const double* e0, double a, double b, double kmd, const double* abd,
                    int nk) {
  return GetStrainEnergy8(vec, e0, a, b, abd) + GetContactEnergy8(vec, a, b, kmd, nk);
}

}  // namespace

double GetStrainEnergy8(const double* vec, const double* eps, double a, double b, const double* abd) {
  return generated::Energy(vec, eps, stiffness(abd), generated::Scale(a, b));
}

void GetF8(const double* vec, const double* eps, double g0, double epsbucklin, double a, double b,
           const double* abd, bool w, double* f) {
  generated::Gradient(vec, eps, stiffness(abd), generated::Scale(a, b), f);
  if (!w) f[4] -= epsbucklin * epsbucklin * g0 * kPi * a * b / 10.0;
}

void GetdF8(const double* vec, const double* eps, double /*g0*/, double a, double b, const double* abd,
            bool /*w*/, double* df) {
  generated::Hessian(vec, eps, stiffness(abd), generated::Scale(a, b), df);
}

void GetKdfKf8(const double* vec, double a, double b, double kmd, int nk, double* km, double* kv) {
  for (int m = 0; m < 16; ++m) km[m] = 0.0;
  for (int m = 0; m < 4; ++m) kv[m] = 0.0;
  Grid g{};
  if (!make_grid(a, b, nk, g)) return;
  const double c = kmd * g.h * g.h;
  walk_contacts(g, vec, [&](double xi, double eta, double S, double P) {
    const double s4 = S * S * S * S;
    const double N[4] = {1.0, xi * xi, eta * eta, xi * eta};
    for (int k = 0; k < 4; ++k) {
      kv[k] += c * s4 * P * N[k];
      for (int l = 0; l < 4; ++l) km[k + 4 * l] += c * s4 * N[k] * N[l];
    }
  });
}

void GetFdF8(const double* vec, const double* eps, double g0, double epsbucklin, double a, double b, double kmd,
             const double* abd, int nk, bool w, double* fp, double* dfp) {
  double km[16], kv[4];
  GetF8(vec, eps, g0, epsbucklin, a, b, abd, w, fp);
  GetdF8(vec, eps, g0, a, b, abd, w, dfp);
  GetKdfKf8(vec, a, b, kmd, nk, km, kv);
  for (int k = 1; k <= 4; ++k) {
    for (int l = 1; l <= 4; ++l) dfp[(4 + k - 1) + 8 * (4 + l - 1)] += km[(k - 1) + 4 * (l - 1)];
    fp[4 + k - 1] += kv[k - 1];
  }
}

double GetContactEnergy8(const double* vec, double a, double b, double kmd, int nk) {
  Grid g{};
  if (!make_grid(a, b, nk, g)) return 0.0;
  double uc = 0.0;
  walk_contacts(g, vec, [&](double, double, double S, double P) {
    uc += kmd * g.h * g.h * S * S * S * S * P * P / 2.0;
  });
  return uc;
}

double GetAreaOfOverlap8(const double* vec, double a, double b, int nk) {
  Grid g{};
  if (!make_grid(a, b, nk, g)) return 0.0;
  double area = 0.0;
  walk_contacts(g, vec, [&](double, double, double, double) { area += g.h * g.h; });
  return area;
}

void NewtonRaphson8(double* sol, double a, double b, double kmd, double g0, double epsnom, double epsbucklin,
                    const double* relepsellipse, const double* abd, double tolerance, int maxiter, int nk, bool w,
                    double& nrerr) {
  nrerr = 0.0;
  double e0[3];
  applied_strain(epsnom, relepsellipse, e0);
  double fp[8], dfp[64], inv[64], dx[8];
  for (int j = 1; j <= maxiter; ++j) {
    GetFdF8(sol, e0, g0, epsbucklin, a, b, kmd, abd, nk, w, fp, dfp);
    math::MatrixInverse(dfp, inv, 8);
    math::MatrixVectorProduct(inv, fp, dx, 8, 8);
    nrerr = 0.0;
    for (int k = 0; k < 8; ++k) {
      sol[k] -= dx[k];
      nrerr += dx[k] * dx[k];
    }
    if (nrerr < tolerance) break;
  }
}

void GetEnergyReleaseRate8(const double* vec, double a, double b, double kmd, double g0, double epsnom,
                           double epsbucklin, const double* relepsellipse, const double* abd, int nk, bool w,
                           double& serr, double& fa, double& fb, const double* tol, const int* maxiter) {
  const double t = tol ? *tol : 1e-15;
  const int mi = maxiter ? *maxiter : 100;
  double work[8];
  for (int k = 0; k < 8; ++k) work[k] = vec[k];
  double e0[3];
  applied_strain(epsnom, relepsellipse, e0);
  const double w0 = epsnom * epsnom * g0;
  const double u0 = total_energy(vec, e0, a, b, kmd, abd, nk);

  double nrerr = 0.0;
  const double a1 = 1.00001 * a;
  NewtonRaphson8(work, a1, b, kmd, g0, epsnom, epsbucklin, relepsellipse, abd, t, mi, nk, w, nrerr);
  if (!(nrerr <= t)) report(-2, "Error: No convergence while computing energy release rate!");
  const double ua = total_energy(work, e0, a1, b, kmd, abd, nk);

  const double b1 = 1.00001 * b;
  NewtonRaphson8(work, a, b1, kmd, g0, epsnom, epsbucklin, relepsellipse, abd, t, mi, nk, w, nrerr);
  if (!(nrerr <= t)) report(-2, "Error: No convergence while computing energy release rate!");
  const double ub = total_energy(work, e0, a, b1, kmd, abd, nk);

  const double ga = w0 - (ua - u0) / (1e-5 * a1) / (kPi * b1);
  const double gb = w0 - (ub - u0) / (1e-5 * b1) / (kPi * a1);
  if (ga >= gb) {
    serr = ga;
    fa = 1.001;
    fb = 1.0;
  } else {
    serr = gb;
    fa = 1.0;
    fb = 1.001;
  }
}

namespace {

constexpr double kTolerance = 1e-15;  // squared Newton correction of a converged state
constexpr int kMaxIter = 150;         // Newton iterations of a load or growth step
constexpr double kUnlimited = std::numeric_limits<double>::infinity();
constexpr long long kMaxCappedSteps = 20000;  // sub-steps below the cap before postbuckling

// Whether the Ritz parameters describe the flat, undeflected sublaminate.
bool flat(const double* sol) {
  double norm = 0.0;
  for (int k = 0; k < 8; ++k) norm += sol[k] * sol[k];
  return std::sqrt(norm) < 1e-10;
}

// The Newton solves of the load path at fixed semi-axes.
struct PathSolver {
  double kmd, g0, epsbucklin;
  const double* rel;
  const double* abd;
  int nk;
  long long budget = kMaxCappedSteps;  // capped sub-steps left

  enum class Outcome { reached, failed, fell_flat, too_short };

  bool solve(double* sol, double a, double b, double epsnom, bool w) const {
    double nrerr = 0.0;
    NewtonRaphson8(sol, a, b, kmd, g0, epsnom, epsbucklin, rel, abd, kTolerance, kMaxIter, nk, w, nrerr);
    return nrerr <= kTolerance;  // a correction that is not a number has not converged either
  }

  // From the converged state sol at the strain `from` to the strain `to`: in
  // one step when that is no longer than `cap`, else in sub-steps of at most
  // `cap`.  A sub-step that does not converge is halved and tried again from
  // the last converged state; after each converged sub-step the next may be
  // twice as long again.  Without the perturbation load (w) the flat film
  // is an equilibrium at every strain: a sub-step from a deflected state
  // that converges onto it has left the buckled branch, and is halved like
  // one that does not converge.  Fails (sol at the last converged state)
  // once a sub-step would be shorter than 2^-20 of the first, with fell_flat
  // when a refused sub-step fell onto the flat film; a finite cap that would
  // need more sub-steps than the budget left is refused at once.
  Outcome advance(double* sol, double a, double b, double from, double to, double cap, bool w) {
    const bool capped = cap < kUnlimited;
    if (capped && !(to - from <= cap * static_cast<double>(budget))) return Outcome::too_short;
    double h = std::min(to - from, cap);
    const double shortest = std::ldexp(h, -20);
    double at = from, trial[8];
    bool fell = false;
    for (;;) {
      if (capped && budget-- <= 0) return Outcome::too_short;
      const bool last = !(at + h < to);
      const double target = last ? to : at + h;
      std::copy(sol, sol + 8, trial);
      const bool converged = solve(trial, a, b, target, w);
      const bool off_branch = converged && w && flat(trial) && !flat(sol);
      fell = fell || off_branch;
      if (converged && !off_branch) {
        std::copy(trial, trial + 8, sol);
        if (last) return Outcome::reached;
        at = target;
        h = std::min(2.0 * h, cap);
      } else {
        h *= 0.5;
        if (!(h > 0.0 && h >= shortest)) return fell ? Outcome::fell_flat : Outcome::failed;
      }
    }
  }

  // Whether the state sol at the strain epsnom is stable: its strain-energy
  // Hessian (the contact left out) is positive definite.
  bool stable(const double* sol, double a, double b, double epsnom) const {
    double e0[3], df[64], c[64];
    applied_strain(epsnom, rel, e0);
    GetdF8(sol, e0, g0, a, b, abd, false, df);
    math::CholeskyFactorization(df, c, 8);
    return c[0] != math::kCholeskyFailed;
  }
};

// The strain at which the release rate reaches gamma, linear between the
// increment below (e0, g0 <= gamma) and the one above (e1, g1 > gamma); e1
// itself when there is no increment below.
double crossing(double e0, double g0, double e1, double g1, double gamma) {
  if (!(g0 <= gamma)) return e1;
  return e0 + (gamma - g0) / (g1 - g0) * (e1 - e0);
}

}  // namespace

void DelaminationGrowthAnalysis(const double* limstrain, const double* relstrain, const double* plyelastic,
                                const double* plyorientation, const double* plythickness,
                                const double* delamination, const int* sublamstack, double kmd, double gamma,
                                double width, double radius, int ninc, int nprec, double& success,
                                double* strains, int nplies) {
  success = 0.0;
  for (int k = 0; k < 3; ++k) strains[k] = 0.0;
  const int first = sublamstack[0], last = sublamstack[1];
  if (first < 1 || last > nplies || first > last) {
    report(-2, "Error: Sublaminate stack outside the plies of the laminate.");
    success = -1.0;
    return;
  }
  if (!positive_finite(delamination[0]) || !positive_finite(delamination[1])) {
    report(-2, "Error: Semi-axes of the delamination must be positive and finite.");
    success = -1.0;
    return;
  }
  if (ninc < 1) {
    report(-2, "Error: The number of load increments must be at least 1.");
    success = -1.0;
    return;
  }
  const int ns = last - first + 1;
  const double* pe = plyelastic + 9 * static_cast<index_t>(first - 1);
  const double* po = plyorientation + (first - 1);
  const double* pt = plythickness + (first - 1);
  // The model holds the base laminate below the sublaminate (the contact
  // resists w < 0).  A sublaminate at the bottom face has the base above
  // it: it is taken turned over, its plies from the delamination down, so
  // that the base lies below as for every other stack.  Turning over
  // changes the sign of its coupling and nothing the driver returns.
  std::vector<double> flipped_elastic, flipped_orientation, flipped_thickness;
  if (first == 1 && last < nplies) {
    const auto n = static_cast<std::size_t>(ns);
    flipped_elastic.resize(9 * n);
    flipped_orientation.resize(n);
    flipped_thickness.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t from = n - 1 - k;
      for (std::size_t j = 0; j < 9; ++j) flipped_elastic[9 * k + j] = pe[9 * from + j];
      flipped_orientation[k] = po[from];
      flipped_thickness[k] = pt[from];
    }
    pe = flipped_elastic.data();
    po = flipped_orientation.data();
    pt = flipped_thickness.data();
  }
  // The energy model works in the frame of the ellipse: the plies turned by
  // its angle, as the linear buckling below turns them.
  std::vector<double> turned(po, po + ns);
  for (double& o : turned) o -= delamination[2];
  double am[9], bm[9], dm[9], abd[36];
  laminate::GetABDMatrices(pe, turned.data(), pt, am, bm, dm, ns);
  laminate::GetABDMatrix(am, bm, dm, abd);

  // Linear buckling of the sublaminate over the ellipse.
  double epsbucklin = 0.0, nx = 0.0, ev[6];
  sublaminate::GetSubLamBucklingStrain(delamination, relstrain, pe, po, pt, 1, epsbucklin, nx, ev, ns);

  // Relative strains in the frame of the ellipse; membrane energy factor.
  double t[9], rel[3], arel[3];
  lamina::GetNyeTransformationMatrix(delamination[2] * kDegToRad, t, 3, 0, 1);
  math::MatrixVectorProduct(t, relstrain, rel, 3, 3);
  math::MatrixVectorProduct(am, rel, arel, 3, 3);
  double g0 = 0.0;
  math::DotProduct(rel, arel, g0, 3);
  g0 *= 0.5;

  double sol[8];
  detail::StartVector(ev, sol);

  double eps_detect = 0.0, eps_growth = 0.0;
  if (limstrain[1] > limstrain[0]) {
    PathSolver path{kmd, g0, epsbucklin, rel, abd, nprec};
    // Until postbuckling is detected no step or sub-step may pass a twentieth
    // of the linear buckling strain: a longer one can converge onto the flat,
    // unstable branch above it, which no convergence test catches.
    const double cap = positive_finite(epsbucklin) ? 0.05 * epsbucklin : kUnlimited;
    double epsnom = limstrain[0];
    const double first_step = (limstrain[1] - limstrain[0]) / ninc;
    double step = first_step;
    double a = delamination[0], b = delamination[1];
    double r1_prev = 0.0, diff_prev = 0.0, ratio_prev = 1.0;
    // The first increment climbs from the start vector at zero strain; its
    // release rate has nothing below it to bracket the crossing of gamma.
    double eps_prev = 0.0, serr_prev = std::numeric_limits<double>::quiet_NaN();
    double eps_solved = 0.0;
    bool found = false, growing = false, finished = false;
    long long detected_at = 0;  // the increment whose step control detected postbuckling
    long long solved_at = 0;    // the last increment solved
    bool withdrawn = false;     // a detection was withdrawn
    for (long long i = 1;; ++i) {
      double start[8];
      std::copy(sol, sol + 8, start);
      auto reached = path.advance(sol, a, b, eps_prev, epsnom, found ? kUnlimited : cap, found);
      // The first increment solved without the perturbation load may find
      // no buckled state: the perturbed path bends over below the strain at
      // which the model's own buckled branch begins, or in another shape
      // than that branch.  Postbuckling was detected too early: the
      // detection is withdrawn and the increment solved again with the
      // perturbation load, from where it started (its sub-steps below the
      // cap, so that withdrawals too draw on the budget of capped steps).
      // Without a positive linear buckling strain (no cap) the flat landing
      // is the trivial solution.
      if (reached == PathSolver::Outcome::fell_flat && i == detected_at + 1 && positive_finite(epsbucklin)) {
        withdrawn = true;
        found = false;
        eps_detect = 0.0;
        std::copy(start, start + 8, sol);
        reached = path.advance(sol, a, b, eps_prev, epsnom, cap, false);
      }
      if (reached == PathSolver::Outcome::too_short) {
        success = -2.0;
        report(-2, "Error: Steps too long for the buckling strain! Lower Eps_Start, add increments.");
        break;
      }
      if (reached == PathSolver::Outcome::failed) {
        success = -1.0;
        report(-2, "Error: No convergence in load increment iteration! Error after 150 iterations. Try increasing "
                   "number of load increments and/or decreasing Eps_Start and Eps_End parameter.");
        break;
      }
      eps_solved = epsnom;
      solved_at = i;
      if (reached == PathSolver::Outcome::fell_flat || (flat(sol) && i > 3)) {
        success = -2.0;
        report(-2, "Error: Encountered trivial solution! Try playing with Eps_Start parameter and/or Eps_End "
                   "parameter.");
        break;
      }
      double serr = 0.0, fa = 1.0, fb = 1.0;
      GetEnergyReleaseRate8(sol, a, b, kmd, g0, epsnom, epsbucklin, rel, abd, nprec, found, serr, fa, fb);
      const double serr_here = serr;
      bool grew = false;
      while (serr > gamma) {
        grew = true;
        a *= fa;
        b *= fb;
        double box[2];
        math::GetBoundingBoxFromEllipse(box, a, b, delamination[2]);
        if (a > radius || b > radius || 2.0 * box[1] >= width) {
          finished = true;
          break;
        }
        if (!growing) eps_growth = crossing(eps_prev, serr_prev, epsnom, serr_here, gamma);
        if (!path.solve(sol, a, b, epsnom, found)) {
          success = -3.0;
          report(-2, "Error: No convergence in delamination grow loop! Error after 150 iterations. Try increasing "
                     "number of  load increments.");
          break;
        }
        growing = true;
        GetEnergyReleaseRate8(sol, a, b, kmd, g0, epsnom, epsbucklin, rel, abd, nprec, found, serr, fa, fb);
      }
      if (finished) break;
      if (grew) growing = true;

      // Step control.
      const double diff = sol[4] - r1_prev;
      const double ratio = step / diff;
      if (!found && i >= 6 && ratio > ratio_prev) {
        found = true;
        eps_detect = epsnom;
        detected_at = i;
      }
      if (i >= 6) {
        const double q = diff_prev / diff;
        if (q < 0.9)
          step = 0.9 * step;
        else if (q > 1.0 && !(1.1 * step >= first_step))
          step = 1.1 * step;
      }
      // A step that no longer moves the strain (shrunk to nothing) ends the
      // incrementation like the end value does.
      const double next = epsnom + step;
      if (!(next > epsnom)) break;
      eps_prev = epsnom;
      serr_prev = serr_here;
      epsnom = next;
      if (epsnom >= limstrain[1]) break;
      r1_prev = sol[4];
      diff_prev = diff;
      ratio_prev = ratio;
    }
    // After a withdrawal a detection at the last increment solved has no
    // increment without the perturbation load to confirm it: it does not count.
    if (withdrawn && found && detected_at == solved_at) {
      found = false;
      eps_detect = 0.0;
    }
    // A run that ends without postbuckling or growth on an unstable state
    // has stayed on the flat branch above the buckling strain: no result.
    if (success == 0.0 && !found && !growing && !finished && !path.stable(sol, a, b, eps_solved)) {
      success = -2.0;
      report(-2, "Error: Flat sublaminate above its buckling strain, no postbuckled state found!");
    }
  }
  if (success == 0.0) success = 1.0;
  strains[0] = relstrain[0] * epsbucklin;
  strains[1] = relstrain[0] * eps_detect;
  strains[2] = relstrain[0] * eps_growth;
}

namespace detail {

void StartVector(const double* ev, double* sol) {
  for (int k = 0; k < 8; ++k) sol[k] = 0.0;
  double scale = ev[0];
  if (scale == 0.0) scale = std::max({std::fabs(ev[3]), std::fabs(ev[4]), std::fabs(ev[5])});
  if (scale == 0.0) return;
  sol[4] = 1e-6 * ev[0] / scale;
  sol[5] = 1e-6 * ev[3] / scale;
  sol[6] = 1e-6 * ev[4] / scale;
  sol[7] = 1e-6 * ev[5] / scale;
}

}  // namespace detail

}  // namespace taviro::dg8
