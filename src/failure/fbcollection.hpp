// Fibre failure criteria of a ply (`fbcollection` module).
//
// Stresses of the ply frame (1 = fibre direction), positive strengths
// Xt11, Xc11 (fibre tension, compression), Xt22, Xc22, X12 (SL), X13, X23.
// X1 below is Xt11 for s11 >= 0 and Xc11 otherwise.  The result is the
// failure effort: 0 without load, 1 at failure onset.
//
// The LaRC criteria take fibre compression in the misaligned frame of a kink
// band: the stress is turned about the fibre axis by psi (the kink plane)
// and then by the misalignment angle phi = sign(tau12psi) (phi0 G12 +
// |tau12psi|)/(G12 + s11 - s22psi) about the turned 3-axis, from the
// kink-plane stress (Pinho et al.), phi0 = phi_C - Xc11 phi_C/G12, phi_C the
// misalignment at failure of pure fibre compression (the sign factor is +1
// where tau12psi is 0).  The failure function is read on the kink plane, the
// face normal to the misaligned 2-axis: sigma_n = m22, tau_1 = m12,
// tau_t = m23.  By construction pure compression s11 = -Xc11 gives phi =
// phi_C and effort 1.  LaRC05 searches psi over [0, pi] (the search of the
// matrix criteria, 200 points, step `sainc` degrees, default 5; a step that
// is not positive and finite is recorded with code -2 and gives 0).
//
// Stresses that are not finite: failure/nonfinite.hpp (the notes of
// Christensen are then not recorded).
//
// Heap-free kernels.
#pragma once

namespace taviro::fbcollection {

// sqrt((s11/X1)^2 + alpha ((s12/X12)^2 + (s13/X13)^2)), alpha default 1.
double FBHashin(double s11, double s12, double s13, double xt11, double xc11, double x12, double x13,
                const double* alpha = nullptr);
// sqrt((s11/X1)^2 + (s12/X12)^2).
double FBChangChang(double s11, double s12, double xt11, double xc11, double x12);
// Christensen: 2K/(sqrt(L^2 + 4K) - L), L = (1/Xt11 - 1/Xc11) s11,
// K = s11^2/(Xt11 Xc11) - (1/Xt11 + 1/Xc11)^2 s11 (s22 + s33)/4; a negative
// discriminant or a zero denominator is recorded as a note (-1) and gives 0.
double FBChristensen(double s11, double s22, double s33, double xt11, double xc11);

// LaRC04 fibre failure: s11/Xt11 in tension; in compression (0 with a
// non-zero fcl) the largest kink criterion in the misaligned frames of the
// three kink planes of failure::larc04_kink_planes: m22 < 0 gives
// (m12/(SL - eta_L m22))^2, m22 >= 0 the mixed-mode form with the toughness
// ratio g = gc(1)/gc(2) (0.35 in single precision without two non-zero
// values).  a0 default 53 degrees (stored values when omitted).
double FBLaRC04(double s11, double s22, double s33, double s12, double s13, double s23, double xt11, double xc11,
                double xt22, double xc22, double x12, double e11, double e22, double g12, double nu12,
                const double* gc = nullptr, const double* a0 = nullptr, const int* fcl = nullptr);

// LaRC05 fibre failure: s11/Xt11 in tension; in compression (0 with a
// non-zero fcl) the largest over psi of (tt/(ST - eta_T sn))^2 +
// (t1/(SL - eta_L sn))^2 + (max(sn, 0)/Xt22)^2 on the kink plane.
double FBLaRC05(double s11, double s22, double s33, double s12, double s13, double s23, double xt11, double xc11,
                double xt22, double xc22, double x12, double g12, const double* a0 = nullptr,
                const double* sainc = nullptr, const int* gsflag = nullptr, const int* fcl = nullptr);

// LaRC05 with in-situ strengths x_is(9) (ply strength vector order; a zero
// entry falls back to the standard strength): the shear and transverse
// tensile strengths blend with the misalignment, SL_b c^2 + SL_a s^2 and
// YT_b c^2 + YT_a s^2 (c, s of phi); the compressive result counts only for
// |s11| > Xc11/2.
double FBLaRC05_is(double s11, double s22, double s33, double s12, double s13, double s23, double xt11_std,
                   double xc11_std, double xt22_std, double x23_std, double x12_std, double g12,
                   const double* a0 = nullptr, const double* sainc = nullptr, const int* gsflag = nullptr,
                   const int* fcl = nullptr, const double* x_is = nullptr);

// Bahei-El-Din: the largest of fibre tension (only above xlnorm),
// longitudinal shear with friction, transverse shear with friction and
// transverse tension.  stressvector holds 3 (11, 22, 12), 4 (11, 22, 33, 12)
// or 6 (Nye) components; other counts are recorded (-2) and give 0.  With
// no longitudinal shear the normal stress of its plane is taken as 0.  A
// negative failmode on entry receives the number of the largest mode when
// the effort reaches 1 (the first on ties).
double FBBahei(const double* stressvector, double xlnorm, double xtnorm, double xlshear, double xtshear, double mu,
               int nstress, int* failmode = nullptr);

}  // namespace taviro::fbcollection
