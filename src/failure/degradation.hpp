// Stiffness degradation of module `degradation`: the Nye degradation matrix
// of nine stiffness factors, the damage-state schemes, mode coupling,
// Matzenmiller-Lubliner-Taylor stiffness, crack-plane tensor degradation and
// the crack-band degradation after Bogenfeld.
#pragma once

namespace taviro::degradation {

// Nine stiffness factors (de11, de12, de22, dg12, dg13, dg23, de13, de23,
// de33) spread over an ntens x ntens Nye matrix (6, 4 or 3); psflag 0 is
// plane stress.  Other ntens: -2, d all ones (ntens > 0).
void GetNyeDegradationMatrix(double* d, const double* degrf, int ntens, const int* psflag = nullptr);

// Nine factors d from the ten damage-state flags dds (set only when exactly
// 1.0) by scheme degrid (0..5, any other the combined scheme), then the
// buckling knock-down rdisc.  fa = (f_ff, a_ff, a_mm, a_dd), default
// (0.3, 0.3, 0.5, 0.5).
void FalcomDegradation(double* d, const double* dds, double rdisc, int degrid, bool plyistape,
                       const double* fa = nullptr);

// Property damages w_stat(9) from mode damages through the fixed coupling
// matrix (sum or maximum); with moduli, vnu and effort also the damaged
// Voigt stiffness c_deg(6,6) (else zeros).
void DegradationFromModes(const double* d_modes, double* w_stat, bool accumulation, double* c_deg,
                          const double* moduli = nullptr, const double* vnu = nullptr,
                          const double* effort = nullptr);

// Damaged orthotropic Voigt stiffness (shear rows on tensor shear) of
// propvec = (E1, E2, E3, G23, G13, G12, nu23, nu13, nu12).
void MatzenmillerDegradation(const double* propvec, double* c_deg, const double* dnorm, double d23, double d13,
                             double d12);

// The Voigt stiffness csix turned by angle_r about axis 1, degraded by d on
// the components that carry the crack normal baseid (1..3; with nn = -1 the
// normal-normal components are kept), turned back.  baseid outside 1..3:
// -2, cdeg zero.
void TensorDegradation(const double* csix, double* cdeg, double angle_r, double d, int baseid, int nn);

// Crack-band damage parameters and degraded stress ratios of a matrix crack
// on the plane turned by phirad about axis 1.
void FalzonDegradationParameters(const double* stressela, const double* strain, double phirad, double* dsix,
                                 double& epsi, double& epsu, double& sigi, double& gmix, double& w_matrixmode,
                                 const double* gc, const double* charelemlength);

// Crack-band damage of a matrix crack (mode 3; mode 0 returns 0) with the
// four state values in sdv (-1 fresh), props = (phi, gc(1..4)).  The onset
// forms the final strain from the crack-band length of any size (the floor
// 1.2 eps0 for a length that is not positive and finite).  nsdv < 4 or
// nprops < 5 (mode 3): -2, result 0, sdv untouched.
double BogenfeldDegradation(double* sdv, const double* svoigt, const double* evoigt, const double* charelemlength,
                            const double* props, int mode, int nsdv, int nprops);

}  // namespace taviro::degradation
