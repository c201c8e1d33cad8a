// Ply-discount and isotropic degradation after failure, viscous
// regularisation, accumulated damage of a retained-fraction table, and the
// gradual residual-strength and residual-stiffness degradation of a fatigue
// ply after Shokrieh and Lessard.  All routines are heap-free per-point
// kernels; state travels in their in/out arguments.
#pragma once

namespace taviro::degradation {

// Ply discount.  peprops/degpeprops (9): E1, E2, E3, G12, G13, G23, nu12,
// nu13, nu23; psprops/degpsprops (9): Xt1, Xc1, Xt2, Xc2, Xt3, Xc3, S12,
// S13, S23 (signs kept).  de (6), df (9) retained ratios, only lowered.
// nm (6) optional extra failure values (null or all -1: zeros).
void SuddenDegradation(double* degpeprops, double* degpsprops, const double* peprops, const double* psprops,
                       double* de, double* df, double& g_f, double& g_m, const double* ttol, double degrfac,
                       const double* nm = nullptr);

// Ply discount with the fractions regularised over the time increment; prints
// its two factors at every call.
void SuddenDegradation_viscouse(double* degpeprops, double* degpsprops, const double* peprops,
                                const double* psprops, double* de, double* df, double& g_f, double& g_m,
                                const double* ttol, double degrfac, double& degr_old, double eta, double dt,
                                const double* nm = nullptr);

// Isotropic set (E, nu, -): modulus and Poisson ratio once max(d, life) >= 1.
// Writes degpeprops(1:2) only.
void IsotropicDegradation(const double* peprops, double d, double life, double degr, double* degpeprops);
void IsotropicDegradation_viscouse(const double* peprops, double d, double life, double degr, double eta,
                                   double dt, double* degpeprops, double& degr_old);

// (dt dnew + eta dold) / (eta + dt).
double viscouseregularisation(double dold, double dnew, double eta, double dt);

// Mean over the plies of -(sum_i log10(max(entry, 1e-20))) / (20 ndegr).
double getaccumulateddamage(const double* degr, double nodmg, int ndegr, int nply);

// Residual strength and stiffness of one stress component (mode 1: per
// cycle, mode 2: cycle jump, returning the allowable jump in cjump_nf).
void GradualDegradation(double& speak_t, double& sbottom_t, double& speak_c, double& sbottom_c, double xctratio,
                        double a, double b, double u, double v, double& nm, double n, double cjimp,
                        double alpha_t, double alpha_c, double beta_t, double beta_c, double gamma,
                        double lambda, double& de, double& df_t, double& df_c, double degr_fac, int dmgflag,
                        bool isshear, int noel, double& cjump_nf, double lim);

}  // namespace taviro::degradation
