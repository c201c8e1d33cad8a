// Fatigue of plies and resins after Shokrieh and Lessard: the two-temperature
// property set of a fatigue ply, the life fraction of load cycles through a
// constant-life diagram and a Basquin law, and the signed equivalent stress
// of a resin.  Heap-free per-point kernels.
#pragma once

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
