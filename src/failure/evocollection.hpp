// Damage evolution laws (module `evocollection`).
#pragma once

namespace taviro::evocollection {

// d_reg(i) = (eta d_old(i) + dt_inc d_new(i)) / (eta + dt_inc), eta =
// reg_factor dt_inc, i = 1..num.
void TimeRegularization(const double* d_old, const double* d_new, double dt_inc, double reg_factor, double* d_reg,
                        int num);

// Norm of the traction T e_nn on the plane normal to axis nn (1..3) of the
// Voigt tensor `tens`; another nn is refused (-2, result 0).
double EquivalentQuadStressStrain(const double* tens, int nn);

// Bilinear softening regularised by the crack-band length lc: when |lc| >=
// 0.001 the final strain eps1 = max(2 gc / (sig_f lc), 1.2 eps0), else eps1
// is kept; d = eps1 / (eps1 - eps0) (1 - eps0 / eps), unclamped.
void BiLinearEvolution(double eps, double eps0, double sig_f, double gc, double lc, double& d, double& eps1);

// The final strain of a crack band of length lc of any size:
// max(2 gc / (sig_f lc), 1.2 eps0) for a positive, finite lc, else the floor
// 1.2 eps0.  It equals BiLinearEvolution's for lc >= 0.001, and keeps the
// regularisation independent of the unit of length.
double CrackBandFinalStrain(double eps0, double sig_f, double gc, double lc);

// Delamination growth strain after Rhead for the critical strain eps_c,
// toughness gic, membrane stiffness a11 and stiffness ratio r_stiff (0 when
// absent).
double DGStrainRhead(double eps_c, double gic, double a11, const double* r_stiff = nullptr);

}  // namespace taviro::evocollection
