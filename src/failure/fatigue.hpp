// Fatigue of plies and resins after Shokrieh and Lessard: the two-temperature
// property set of a fatigue ply, the life fraction of load cycles through a
// constant-life diagram and a Basquin law, and the signed equivalent stress
// of a resin.  Heap-free per-point kernels.
#pragma once

#include <algorithm>
#include <cmath>

namespace taviro::fatigue {

// Smallest property list length; lists longer than this carry the
// temperature law of the moduli and must reach its last slot.
inline constexpr int kShokriehBaseProps = 150;
inline constexpr int kShokriehFullProps = 159;

// Unpacks the property list at `temp` (kelvin).  eprops, xfprops, epsfprops
// have 9 values, the fatigue parameters 6.  A list shorter than 150 or of 151
// to 158 values records -2 and returns zeros.
void GetShokriehProperties(const double* props, double temp, double* eprops, double* xfprops, double* epsfprops,
                           double* alpha_t, double* alpha_c, double* beta_t, double* beta_c, double* lambda,
                           double* gamma, double* a, double* b, double* u, double* v, double& eta,
                           double& degr_fac, int nprops);

// Adds the life fraction of dn cycles between eq_min and eq_max to `life`
// (never lowered, at most 1) and sets nf, the cycles to failure.  Needs
// materialdata r_crit; without it records -2 and changes nothing.
void GetFatigueLife(double eq_min, double eq_max, double a_woehler, double exp_woehler, double alpha, double dn,
                    double& nf, double& life, int noel);

// Signed equivalent stress of a six-component resin stress (Nye order).
void GetEquivalentFatigueStress(const double* stress, double xt, double xc, double np, double& eq_stress);

}  // namespace taviro::fatigue

namespace taviro::fatigue {

// Relative tolerance of a whole load period.
inline constexpr double kPeriodTol = 1e-9;

// Whether a time of r load periods lies on a whole multiple of the period:
// |r - nint(r)| <= 1e-9 max(1, |r|).  Relative to r, so that a multiple is
// met whatever the time unit and the increment size, also by a step time
// that the host sums increment by increment.  The load-cycle paths of the
// resin material and of the fatigue ply share this test.
inline bool OnPeriodMultiple(double r) {
  return std::abs(r - std::round(r)) <= kPeriodTol * std::max(1.0, std::abs(r));
}

// r load periods, taken as the whole number nint(r) when they lie on a
// multiple.
inline double SnapToPeriodMultiple(double r) { return OnPeriodMultiple(r) ? std::round(r) : r; }

// Advances the cycle number n by the jump of algorithm `jumpalgo` (1
// constant, 2 exponential in time, 3 table per period, 4 residual life, 5 per
// step table); njimp receives the jump.  Outside a fatigue step n = njimp = 1.
void CycleCount(double& njimp, double& n, double maxcycle, double time, double time_calc, double time_period,
                double njimp_min, double njimp_max, double njimp_zul, int ncycles, int nmaxcycles, int istep,
                int nstep, int jumpalgo, int stepflag);

// Further cycles before the residual strength or stiffness of one component
// falls to njimp_dtol of its present value.  sbottom 0 becomes 1e-8.
double AllowableCycleJump(double speak, double& sbottom, double ft, double fc, double f0, double e0, double eps_f,
                          double a, double b, double u, double v, double nm, double alpha, double beta,
                          double gamma, double lambda, double x_n, double e_n, double de, double df,
                          double degr_fac, double njimp_dtol);

}  // namespace taviro::fatigue

namespace taviro::fatigue {

// Length of the ply state of the Shokrieh-Lessard material point.
inline constexpr int kShokriehStateSize = 77;

// Stress law of a fatigue ply for one increment: stress (6) in/out, ddsdde
// (6 x 6) out, statev and statev_backup (77) in/out, time (2), kstep (4).
// Reads shokriehdata cycleprops/cycles/dnfshok, jobdata nsteps and debugdata
// edebug (debugdata::prints_debug).  Heap-free unless the element prints its trace.
void GetShokrieh(double* stress, double* ddsdde, double* statev, const double* stran, const double* dstran,
                 const double* props, const double* time, double dtime, double temp, double dtemp, int noel,
                 const int* kstep, int kinc, int iszflag, int idcflag, double* statev_backup, int nprops);

}  // namespace taviro::fatigue
