// General (mode-independent) failure criteria of a ply and the isotropic
// failure and damage laws of a resin (`gpcollection` module).
//
// Ply criteria take the stresses of the ply frame (s11 .. s23, Nye
// components) and positive strengths: tensile Xt11, Xt22, Xt33, compressive
// Xc11, Xc22, Xc33 and shear X12, X13, X23.  Where a criterion picks the
// strength by the sign of the stress, X1 is Xt11 for s11 >= 0 and Xc11
// otherwise (X2, X3 alike), and the ratio keeps the sign of the stress.
// The result is the failure effort: 0 without load, 1 at failure onset.
// Stresses that are not finite: failure/nonfinite.hpp (a resin law's
// damage is then not a number where the law has no value).
//
// The two quadratic polynomial criteria return the load factor of the
// surface L + K = 1 (L linear, K quadratic in the stress): the positive root
// r of r^2 - L r - K = 0, so that the stress divided by r lies on the
// surface and r(lambda s) = lambda r(s) for lambda > 0.  K = 0 gives the
// limit max(L, 0) (0 for the zero state).  A negative discriminant
// L^2 + 4K is recorded as a note (code -1) and gives 0 (not a number, and no
// note, for a stress with an infinite component).
//
// L and K, and the sums of squares of the nominal and interaction criteria,
// are formed on the stress scaled by a power of 2 to order 1 and the effort
// is scaled back (math/unitscale.hpp): no square underflows or overflows at
// any magnitude of the stress.
//
// Resin laws take stress(6) in Nye order and the tensile and compressive
// strengths xt, xc of the resin; I1 is the trace and q the von Mises stress.
//
// Everything is arithmetic on scalars: no allocation, the kernels run at
// every integration point.
#pragma once

namespace taviro::gpcollection {

// |s11/X|, X = Xc11 when s11 <= 0, else Xt11.
double GPMaxNominal(double s11, double xt11, double xc11);
// sqrt((s11/Xt11)^2 + (s12/X12)^2 + (s13/X13)^2), Xt11 for either sign.
double GPQuadNominal(double s11, double s12, double s13, double xt11, double x12, double x13);
// |s11/X1 + s22/X2 + s12/X12| (a signed sum).
double GPLinInteraction(double s11, double s22, double s12, double xt11, double xc11, double xt22, double xc22,
                        double x12);
// sqrt((s11/X1)^2 + (s22/X2)^2 + (s12/X12)^2).
double GPQuadInteraction(double s11, double s22, double s12, double xt11, double xc11, double xt22, double xc22,
                         double x12);
// sqrt((s11/X1)^2 - (s11/X1)(s22/X2) + (s22/X2)^2 + (s12/X12)^2).
double GPNorrisInteraction(double s11, double s22, double s12, double xt11, double xc11, double xt22, double xc22,
                           double x12);
// sqrt((s11/X1)^2 + (s12/X12)^2 + (s13/X13)^2).
double GPYamadaSunInteraction(double s11, double s12, double s13, double xt11, double xc11, double x12, double x13);

// Quadratic polynomial criterion, ptype 0 or absent Tsai-Wu, 1 Tsai-Hill
// form (strength by sign, no linear part), 2 Hoffman, any other value
// Tsai-Wu without interaction.  The products s11 s22, s11 s33, s22 s33 enter
// only when xint is given: 2 xint sqrt(Fii Fjj) (Tsai-Wu) or
// 2 xint (Fii + Fjj - Fkk) (ptype 1 and 2).
double GPPolynomial(double s11, double s22, double s33, double s12, double s13, double s23, double xt11, double xc11,
                    double xt22, double xc22, double xt33, double xc33, double x12, double x13, double x23,
                    const double* xint = nullptr, const int* ptype = nullptr);

// Transversely isotropic polynomial criterion (direction 3 shares the
// strengths of direction 2, X23 enters through F23 = F22 - 1/(2 X23^2)).
// ptype 0 or absent: Tsai-Wu coefficients with the linear part; any other
// ptype: F11 = 1/Xt11^2, F22 = 1/Xt22^2, no linear part; ptype other than
// 0, 1 (or absent) drops F33; ptype 2 drops the s13 and s23 terms.  The
// interaction 2 xint sqrt(F11 F22) on s11 s22 and s11 s33 only for a given
// |xint| <= 1.
double GPPolyCamanho(double s11, double s22, double s33, double s12, double s13, double s23, double xt11, double xc11,
                     double xt22, double xc22, double x12, double x13, double x23, const double* xint = nullptr,
                     const int* ptype = nullptr);

// Ha: c = xc/xt, misescr = xt ((c^np + c)/(c + 1))^(1/np),
// i1cr = xt (c^np + c)/(c^np - 1), dmises = (q/misescr)^np, di1 = I1/i1cr,
// d = min(1, dmises + di1); life = 1 when d >= 1, else not written.
void GPHa(const double* stress, double xt, double xc, double np, double& d, double& di1, double& dmises,
          double& i1cr, double& misescr, double& life);
// Raghava: f = (1/xt - 1/xc) I1 + q^2/(xt xc); d = min(1, max(f, max(0, d))).
void GPRaghava(const double* stress, double xt, double xc, double& d);
// Bauwens: f = ((1/xt + 1/xc) q + (1/xt - 1/xc) I1)/2; d = min(1, max(f, d)).
void GPBauwens(const double* stress, double xt, double xc, double& d);
// Drucker-Prager: di1 = the stress distance of the state from the surface,
// positive inside; d = 1 once di1 <= 1e-12 of the unstressed state's di1,
// 2 xt xc/((xt + xc) sqrt 3) (on or outside the surface, rounding
// included), else d = max(0, d).
void GPDruckerPrager(const double* stress, double xt, double xc, double& d, double& di1);

}  // namespace taviro::gpcollection
