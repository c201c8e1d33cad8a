// Cure kinetics and Prony relaxation (module `prony`).
#pragma once

namespace taviro::prony {

// Cure rate of the Kamal-Sourour blocks (A1, E1, A2, E2, l, m, n, Tmax) of
// curvefit(nc): the first block whose Tmax exceeds t, the last block when
// none does.  nc < 8 is refused (-2, rate 0).
double CureRate(const double* curvefit, double t, double degree, double degmax, int nc);

// Degree of cure after an implicit Euler step of the rate at t1: the root of
// alpha - degree0 - timestep rate(t1, min(alpha, degmax)).  Fixed-point
// iteration (at most 100 passes) while its result leaves a residual of at
// most min(timestep 1e-6, 1e-3); otherwise Brent's method on
// [degree0, max(degmax, degree0 + timestep rate(degmax))].  A rate that is
// not finite there gives a -1 note and the last iterate.
double FuncDegree(const double* curvefit, double t1, double degree0, double timestep, double degmax, int nc);

// Implicit update of one Prony term over a step with relaxation time
// tau shift.
double Relaxation(double dold, double tau, double shift, double timestep, double stiffness, double pprony,
                  double strain);

}  // namespace taviro::prony
