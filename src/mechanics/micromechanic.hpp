// Micromechanics of a unidirectional ply: closed-form rules of mixtures,
// Eshelby and strain concentration tensors, phase reduction of fibre with
// interphase and resin with voids, and the mean-field homogenisation schemes.
//
// Conventions:
// - Every 6-vector and 6 x 6 matrix here is in Voigt order 11, 22, 33, 23,
//   13, 12 with engineering shear strain; matrices are column-major.
// - Fibre vectors: 4 values E1f, E2f, G12f, nu12f for the closed-form rules,
//   5 values E1f, E2f, G12f, G23f, nu12f (transversely isotropic about axis 1)
//   elsewhere.  Matrix and interphase pairs are E, nu with G = E / (2 (1 + nu)).
// - Engineering constants (9 values): E1, E2, E3, G23, G13, G12, nu23, nu13,
//   nu12.
// - Volume fractions are clamped into [0, 1] where a routine says so; phase
//   fractions summing above 1 give an all-zero result without a report.
//
// Nothing here allocates or keeps state; failures go to the error record.
#pragma once

namespace taviro::micromechanic {

// ---------------------------------------------------------------------------
// Closed-form ply rules.  Results E1, E2, G12, nu12; vf clamped into [0, 1].

void RuleOfMixture(const double* fiberprops, const double* matrixprops, double vf, double* rm);

// `zeta` absent or (-1, -1): zeta1 = 2 + 40 v^10, zeta2 = 1 + 40 v^10.
void HalpinTsai(const double* fiberprops, const double* matrixprops, double vf, double* ht,
                const double* zeta = nullptr);

void HopkinsChamis(const double* fiberprops, const double* matrixprops, double vf, double* hc);
void Puck(const double* fiberprops, const double* matrixprops, double vf, double* pu);
void Abolinsh(const double* fiberprops, const double* matrixprops, double vf, double* ah);

// Chamis's rules with csdim fibre values and results: 4 (E1, E2, G12, nu12),
// 5 (E1, E2, G12, G23, nu12), 6 (as 5 and nu23); any other size gives zeros.
void Chamis(const double* fiberprops, const double* matrixprops, double vf, double* cs, int csdim);

// Effective matrix values [EmA, Em2, Gm12, Gm23, num] for the packing model
// from the ply [E1, E2, nu12], the 5-value fibre and the matrix pair.
void Krimmer(const double* laminaprops, const double* fiberprops, const double* matrixprops, double vf,
             double* km);

// Packing model: E1, E2, G12, G23, nu12.  fmflag 0 square packing (vf up to
// 0.75), otherwise hexagonal (up to 0.9).  matrixprops of mdim 5 gives the
// matrix moduli [EmA, Em2, Gm12, Gm23, num]; otherwise tcflag 1 takes them
// from `Krimmer`.  A fibre modulus equal to its matrix counterpart gives that
// common modulus (the limit of the formula).
void LTH(const double* fiberprops, const double* matrixprops, double vf, int fmflag, int tcflag, double* lh,
         int mdim);

// Effective matrix Poisson ratio from the ply [E1, nu12] and the matrix pair.
double Foye(const double* laminaprops, const double* matrixprops);

// Strengths along the fibres, transverse and in-plane shear from the
// diagonal entries 11, 22, 12 of a bridging matrix.  fiberprops = [E1f,
// E2f, G12f, Xf]; matrixprops = [Em, Gm, Et, Ym, Um] (Em, Gm not read).
void GetUDStrengthFromBridgingMatrix(const double* bridging, const double* fiberprops, const double* matrixprops,
                                     double vf, double* ud);

// ---------------------------------------------------------------------------
// Eshelby and concentration tensors, phase models.

// Eshelby tensor et(6,6): incltype 0 sphere, 1 elliptic cylinder along 1
// (inclratio = a2 / a3), 2 prolate spheroid along 1 (inclratio = long over
// short semi-axis, above 1), 3 penny normal to 3 (inclratio = thickness over
// diameter), 11 circular cylinder along 1 in the transversely isotropic host
// c_m(6,6).  Unknown kinds, kind 2 with inclratio <= 1 and kind 11 without a
// host stiffness record -3 and leave et zero.
void GetEshelbyTensor(int incltype, double inclratio, double nu_m, double* et, const double* c_m = nullptr);

// Strain concentration tensor of an inclusion phase: atype 0 (or absent)
// dilute, 1 and 3 Mori-Tanaka (lower Hashin-Shtrikman), 2 upper
// Hashin-Shtrikman, 4 Chow, 5 Lielens.  Other selectors record -2.
void GetStrainConcentrationTensor(const double* et, const double* cinc, const double* cm, double vinc, double* a,
                                  const int* atype = nullptr);

// sc = scm + v (scinc - scm) bainc, v = vinc clamped.
void GetAverageSCFromDualEquation(const double* bainc, const double* scinc, const double* scm, double vinc,
                                  double* sc);

// Compliance of the transversely isotropic [E1, E2, G12, G23, nu12].
void GetVoigtComplianceMatrix(const double* props, double* s);

// The 9 engineering constants of a compliance (upper triangle read).
void GetEngConstsFromComplianceMatrix(const double* s, double* eng);

// Compliance of a fibre with its interphase (Mori-Tanaka, fibre share
// 1 - vinter / (vf + vinter)); vf + vinter = 0 returns sf.
void GetFiberBundleComplianceMatrix(const double* sf, const double* sinter, double vf, double vinter,
                                    double* sfb);

// Compliance of a resin with void fraction vv: voidtype 1 the eight built-in
// void classes, otherwise spherical voids.
void GetPorousResinComplianceMatrix(const double* sm, double vv, int voidtype, double* spm);

// Effective fibre and matrix compliances from fibre, interphase, matrix and
// voids.  Absent vvoid, vint are 0; interprops absent or summing to 0 or less
// take the matrix pair; voidtype absent is 0, above 0 selects the void classes.
void GetPhaseReduction(const double* fiberprops, const double* matrixprops, double vf, double* sf, double* sm,
                       const double* vvoid = nullptr, const double* vint = nullptr,
                       const double* interprops = nullptr, const int* voidtype = nullptr);

// ---------------------------------------------------------------------------
// Mean-field schemes: 9 engineering constants of the ply (12 for `Huang` and
// `Cumulative`, with three strengths).  yzratio is the fibre cross-section
// ratio (1 when absent).

void Dilute(const double* fiberprops, const double* matrixprops, double vf, double* es,
            const double* vvoid = nullptr, const double* vint = nullptr, const double* interprops = nullptr,
            const double* yzratio = nullptr, const int* voidtype = nullptr);
void MoriTanaka(const double* fiberprops, const double* matrixprops, double vf, double* mt,
                const double* vvoid = nullptr, const double* vint = nullptr, const double* interprops = nullptr,
                const double* yzratio = nullptr, const int* voidtype = nullptr);
void Chow(const double* fiberprops, const double* matrixprops, double vf, double* cw,
          const double* vvoid = nullptr, const double* vint = nullptr, const double* interprops = nullptr,
          const double* yzratio = nullptr, const int* voidtype = nullptr);
void Lielens(const double* fiberprops, const double* matrixprops, double vf, double* li,
             const double* vvoid = nullptr, const double* vint = nullptr, const double* interprops = nullptr,
             const double* yzratio = nullptr, const int* voidtype = nullptr);
// luflag below 1: matrix as reference medium; 1 or more: the fibre.
void HashinShtrikman(const double* fiberprops, const double* matrixprops, double vf, int luflag, double* hs,
                     const double* vvoid = nullptr, const double* vint = nullptr,
                     const double* interprops = nullptr, const double* yzratio = nullptr,
                     const int* voidtype = nullptr);
// Self-consistent iteration, at most maxit (200) concentration tensors, until
// no entry of the tensor grows by more than threshold (1e-8).  maxit 0 or
// less computes one tensor.
void CSCS(const double* fiberprops, const double* matrixprops, double vf, double* sc,
          const double* vvoid = nullptr, const double* vint = nullptr, const double* interprops = nullptr,
          const double* yzratio = nullptr, const int* voidtype = nullptr, const int* maxit = nullptr,
          const double* threshold = nullptr);
void Mura(const double* fiberprops, const double* matrixprops, double vf, double* ma,
          const double* vvoid = nullptr, const double* vint = nullptr, const double* interprops = nullptr,
          const double* yzratio = nullptr, const int* voidtype = nullptr);
void Voigt(const double* fiberprops, const double* matrixprops, double vf, double* vt,
           const double* vvoid = nullptr, const double* vint = nullptr, const double* interprops = nullptr,
           const int* voidtype = nullptr);
void Reuss(const double* fiberprops, const double* matrixprops, double vf, double* rs,
           const double* vvoid = nullptr, const double* vint = nullptr, const double* interprops = nullptr,
           const int* voidtype = nullptr);
// Bridging model; strengthprops = [Xf, Et, Ym, Um] (strengths only when one
// is non-zero); cp the two bridging parameters (0.5, 0.5).
void Huang(const double* fiberprops, const double* matrixprops, double vf, double* hg,
           const double* vvoid = nullptr, const double* vint = nullptr, const double* interprops = nullptr,
           const double* strengthprops = nullptr, const double* cp = nullptr, const int* voidtype = nullptr);
// Bridging matrix corrected by Mori-Tanaka and the packing model (rvetype 0
// square, otherwise hexagonal packing; 1 when absent).
void Cumulative(const double* fiberprops, const double* matrixprops, double vf, double* ch,
                const double* vvoid = nullptr, const double* vint = nullptr, const double* interprops = nullptr,
                const double* strengthprops = nullptr, const double* yzratio = nullptr,
                const int* voidtype = nullptr, const int* rvetype = nullptr);

// Mori-Tanaka stiffness of a matrix c0 with ninc inclusion families
// cinc(6,6,ninc), Eshelby tensors eshinc(6,6,ninc) and fractions vinc(ninc):
// (vm c0 + sum vinc_r cinc_r A_r) B^-1 with the dilute tensors A_r,
// B = vm I + sum vinc_r A_r and vm = 1 - sum vinc_r.
void GeneralizedMoriTanaka(const double* cinc, const double* eshinc, const double* vinc, const double* c0,
                           double* cmt, int ninc);

}  // namespace taviro::micromechanic
