/*
 * Three scalar root finders that report through the error record. bdsafe keeps a sign-changing
 * bracket and takes inverse-quadratic or secant steps, falling back to bisection. nrsafe takes
 * Newton steps inside a bracket oriented so that f(xl) < 0, bisecting when a step would leave it.
 * fpsafe iterates xnew = g(x) on a private copy of the arguments. bdsafe and nrsafe pass the
 * caller's args to the user function unchanged. Each finder sets istat 0, and sets 1 with a level
 * -1 warning when the iteration limit stops it.
 */
#include "math/rootfinding.hpp"

#include <cmath>
#include <vector>

#include "core/errorhandling.hpp"

namespace taviro::math {

namespace {
// bdsafe reports this and returns root 0; nrsafe reports it and goes on iterating.
constexpr char kNotBracketed[] = "Error in BISECTION: Root must be bracketed.";

// Work copy of fpsafe's arguments: on the stack for the usual short lists.
class Args {
 public:
  Args(const double* src, int n) : n_(n < 1 ? 1 : n) {
    data_ = n_ <= kInline ? inline_ : (heap_.resize(static_cast<std::size_t>(n_)), heap_.data());
    for (int i = 0; i < n_; ++i) data_[i] = i < n ? src[i] : 0.0;
  }
  double* data() { return data_; }

 private:
  static constexpr int kInline = 32;
  int n_;
  double inline_[kInline];
  std::vector<double> heap_;
  // Points at inline_ or at heap_'s storage, whichever the constructor chose.
  double* data_;
};
}  // namespace

// maxit < 0 returns x2 without a warning, and maxit 0 returns x2 with one. Each iteration costs
// one evaluation of dfunc.
void bdsafe(BdsafeFunction dfunc, double x1, double x2, double& root, double* args, double xacc, int maxit, int na,
            int nfun, int& istat) {
  auto limit = [&]() {
    report(-1, "Warning in BrentsMethod: Max iterations exceeded.");
    istat = 1;
  };
  istat = 0;
  double a = x1, b = x2, d0 = 0.0;
  double fa = 0.0, fb = 0.0;
  dfunc(fa, d0, a, args, na, nfun);
  dfunc(fb, d0, b, args, na, nfun);
  if (fa == 0.0) {
    root = x1;
    return;
  }
  if (fb == 0.0) {
    root = x2;
    return;
  }
  if (fa * fb >= 0.0) {
    report(-2, kNotBracketed);
    root = 0.0;
    return;
  }
  // c is the contrapoint, whose sign is opposite to b's. d is the last step and e the one before
  // it.
  double c = a, fc = fa, d = b - a, e = b - a;
  int iter = 0;
  if (maxit < 0) {
    root = x2;
    return;
  }
  if (maxit == 0) {
    root = x2;
    limit();
    return;
  }
  for (;;) {
    ++iter;
    // b crossed to c's side, so a becomes the new contrapoint and the step history restarts.
    if (fb * fc > 0.0) {
      c = a;
      fc = fa;
      d = e = b - a;
    }
    // Keeps b the point with the smaller |f|, which is the one returned.
    if (std::fabs(fc) < std::fabs(fb)) {
      a = b;
      b = c;
      c = a;
      fa = fb;
      fb = fc;
      fc = fa;
    }
    // The tolerance grows with |b| on top of xacc, so large roots stop on rounding rather than on
    // xacc alone.
    const double tol = 4.440892098500626e-16 * std::fabs(b) + xacc;
    const double m = 0.5 * (c - b);
    if (std::fabs(m) <= tol || fb == 0.0) {
      root = b;
      if (iter == maxit) limit();
      return;
    }
    bool bisect = true;
    // Interpolation is tried only after a step of useful size and while |f| is falling.
    if (std::fabs(e) >= tol && std::fabs(fa) > std::fabs(fb)) {
      const double s = fb / fa;
      double p, q;
      // a == c leaves two distinct points, so the step is a secant. Otherwise it is inverse
      // quadratic through a, b, c.
      if (a == c) {
        p = 2.0 * m * s;
        q = 1.0 - s;
      } else {
        q = fa / fc;
        const double r = fb / fc;
        p = s * (2.0 * m * q * (q - r) - (b - a) * (r - 1.0));
        q = (q - 1.0) * (r - 1.0) * (s - 1.0);
      }
      if (p > 0.0)
        q = -q;
      else
        p = -p;
      // The step is accepted only if it stays well inside the bracket and is smaller than half the
      // step before last. Otherwise slow convergence falls back to bisection.
      if (2.0 * p < 3.0 * m * q - std::fabs(tol * q) && 2.0 * p < std::fabs(e * q)) {
        e = d;
        d = p / q;
        bisect = false;
      }
    }
    if (bisect) {
      d = m;
      e = m;
    }
    a = b;
    fa = fb;
    // At least tol toward c, so the new point differs from b.
    if (std::fabs(d) > tol)
      b += d;
    else
      b += (m > 0.0 ? tol : -tol);
    dfunc(fb, d0, b, args, na, nfun);
    // On the last allowed iteration the new b is returned untested.
    if (iter == maxit) {
      root = b;
      limit();
      return;
    }
  }
}

// Example with f = x^2 - 2 on [0, 2]: xl = 0, xh = 2, root starts at 1 with f = -1 and df = 2.
// Both bracket products give -3 and |2f| = 2 < 4, so the Newton step gives 1.5.
void nrsafe(NrsafeFunction dfunc, double x1, double x2, double& root, double* args, double xacc, int maxit, int na,
            int nfun, int& istat) {
  auto limit = [&]() {
    report(-1, "Warning in subroutine RTSAFE: Max iterations exceeded.");
    istat = 1;
  };
  istat = 0;
  double fl = 0.0, fh = 0.0, df = 0.0, f = 0.0;
  dfunc(fl, df, x1, args, na, nfun);
  dfunc(fh, df, x2, args, na, nfun);
  if (fl == 0.0) {
    root = x1;
    return;
  }
  if (fh == 0.0) {
    root = x2;
    return;
  }
  if (fl * fh >= 0.0) report(-2, kNotBracketed);
  double xl, xh;
  if (fl < 0.0) {
    xl = x1;
    xh = x2;
  } else {
    xl = x2;
    xh = x1;
  }
  root = 0.5 * (x1 + x2);
  double dxold = x2 - x1;
  double dx = dxold;
  dfunc(f, df, root, args, na, nfun);
  if (maxit <= 0) {
    limit();
    return;
  }
  for (int j = 1;; ++j) {
    // Bisect when the Newton step would land outside [xl, xh] or would not halve the step before
    // last.
    if (((root - xh) * df - f) * ((root - xl) * df - f) >= 0.0 || std::fabs(2.0 * f) > std::fabs(dxold * df)) {
      dxold = dx;
      dx = 0.5 * (xh - xl);
      root = xl + dx;
      // The step no longer moves the root in floating point, which counts as converged.
      if (xl == root) return;
    } else {
      dxold = dx;
      dx = f / df;
      const double before = root;
      root -= dx;
      if (before == root) return;
    }
    if (std::fabs(dx) < xacc) return;
    dfunc(f, df, root, args, na, nfun);
    // Keeps f(xl) < 0 <= f(xh).
    if (f < 0.0)
      xl = root;
    else
      xh = root;
    if (j >= maxit) {
      limit();
      return;
    }
  }
}

// The iteration stops when two successive iterates differ by at most xacc. maxit 0 still allows
// two evaluations of g: the second runs with i = 1, and the warning follows only if they still
// differ.
void fpsafe(FpsafeFunction dfunc, double& xs, const double* args, double xacc, int maxit, int na, int nfun,
            int& istat) {
  istat = 0;
  // The iterate goes into the first entry of a private copy of the
  // arguments; the list holds at least that entry.
  Args work(args, na);
  double* fargs = work.data();
  const int nwork = na < 1 ? 1 : na;
  fargs[0] = xs;
  double xnew = 0.0;
  dfunc(xnew, fargs, nwork, nfun);
  double xold = xs;
  int i = 0;
  while (std::fabs(xold - xnew) > xacc) {
    if (i > maxit) break;
    xold = xnew;
    fargs[0] = xold;
    ++i;
    dfunc(xnew, fargs, nwork, nfun);
  }
  xs = xnew;
  if (i > maxit) {
    report(-1, "Warning in FixPointIteration:", "Max iterations exceeded.");
    istat = 1;
  }
}

}  // namespace taviro::math
