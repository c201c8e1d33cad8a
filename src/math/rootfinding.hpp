// Root finders for a scalar function of one variable, called through a
// user function: bracketing inverse interpolation with bisection safeguard
// (bdsafe), Newton steps safeguarded by bisection (nrsafe) and fixed-point
// iteration (fpsafe).  The user function gets the caller's work array and
// the counts na (its length) and nfun (a selector the finders only forward).
#pragma once

#include "core/function_ref.hpp"

namespace taviro::math {

// fa = f(a); d0 is a slot the finder neither sets nor reads.
using BdsafeFunction = FunctionRef<void(double& fa, double& d0, double a, double* args, int na, int nfun)>;
// fl = f(x1), df = f'(x1).
using NrsafeFunction = FunctionRef<void(double& fl, double& df, double x1, double* args, int na, int nfun)>;
// xnew = g(fargs(1)).
using FpsafeFunction = FunctionRef<void(double& xnew, double* fargs, int na, int nfun)>;

// Root of f on [x1, x2] (istat 1 when the iteration limit was reached).
void bdsafe(BdsafeFunction dfunc, double x1, double x2, double& root, double* args, double xacc, int maxit, int na,
            int nfun, int& istat);
void nrsafe(NrsafeFunction dfunc, double x1, double x2, double& root, double* args, double xacc, int maxit, int na,
            int nfun, int& istat);
// Fixed point of g from xs; xs receives the last iterate.
void fpsafe(FpsafeFunction dfunc, double& xs, const double* args, double xacc, int maxit, int na, int nfun,
            int& istat);

}  // namespace taviro::math
