// Matrix (inter-fibre) cracking criteria of a ply (`mccollection` module).
//
// Stresses are those of the ply frame (1 = fibre direction); strengths are
// positive: Xt22, Xc22 transverse tension and compression, X12 (SL) in-plane
// shear, and per criterion the others named.  The result is the failure
// effort: 0 without load, 1 at failure onset.
//
// Criteria with a fracture-plane search evaluate a failure function f on the
// planes parallel to the fibres, the 1-2 plane turned by theta about the
// fibre axis (theta = 0: the plane normal to the 3-axis, pi/2: normal to the
// 2-axis), from the tractions (sigma_n, tau_n1, tau_nt) of
// lamina::GetTVectorOnRotatedXYPlane, and return the maximum the search
// finds.  `sainc` is the search step in degrees (a scan step, or the golden
// tolerance with gsflag 1).  A step that is not positive and finite (or so
// fine that a scan would visit more than a million angles) is recorded
// (code -2) and gives effort 0 without a search.
//
// `outtheta`: a negative value on entry asks for the fracture angle, which it
// receives (radians) when the effort is at least 1; otherwise, and for any
// value of 0 or more on entry, it is left as it is.
//
// `a0` is the fracture angle of pure transverse compression in degrees; when
// a library caller omits it the stored values for 53 degrees are used.
//
// Stresses that are not finite: failure/nonfinite.hpp.  A component that is
// not a number is answered before any search; with an infinite one a plane
// whose failure function is not a number makes the effort not a number.
// outtheta (and Puck's tcflag) are written only at an effort of at least 1,
// as ever.  The notes of the closed forms are not recorded for an infinite
// stress.
//
// Every criterion is heap-free: the search state lives on the stack.
#pragma once

#include <algorithm>

namespace taviro::mccollection {

// Puck's action-plane criterion.  gp = (p_tl+, p_tl-, p_tt+, p_tt-), default
// (0.3, 0.2, 0.15, 0.15); RA = Xc22/(2 (1 + p_tt-)).  Search [0, pi], step
// 5 degrees, 100 points.  With an effort of at least 1 a given tcflag
// becomes -1 when the normal stress on the fracture plane is negative,
// else +1.
double MCrckPuck(double s22, double s33, double s12, double s13, double s23, double xt22, double xc22, double x12,
                 double* outtheta = nullptr, const double* gp = nullptr, const double* sainc = nullptr,
                 const int* gsflag = nullptr, int* tcflag = nullptr);

// LaRC05 matrix cracking: f = (tt/(ST - eta_T sn))^2 + (t1/(SL - eta_L sn))^2
// + (max(sn, 0)/Xt22)^2.  Search [0, pi], 5 degrees, 200 points.
double MCrckLaRC05(double s22, double s33, double s12, double s13, double s23, double xt22, double xc22, double x12,
                   const double* a0 = nullptr, double* outtheta = nullptr, const double* sainc = nullptr,
                   const int* gsflag = nullptr);

// LaRC04 matrix cracking.  s22 >= 0: the closed form with the toughness
// ratio g = gc(1)/gc(2) (0.35 in single precision without two non-zero
// toughnesses), no search, outtheta untouched, 0 with a non-zero fcl.
// s22 < 0: the LaRC quadratic searched over [-pi, pi] on the ply stress
// (s11 >= -Xc22) or over [0, pi] on the stress of the misaligned frame of
// each kink plane of failure::larc04_kink_planes, the largest effort with
// its angle (s11 < -Xc22; 0 with a non-zero fcl).  xt11 is not used.
double MCrckLaRC04(double s11, double s22, double s33, double s12, double s13, double s23, double xt11, double xc11,
                   double xt22, double xc22, double x12, double e11, double e22, double g12, double nu12,
                   const double* gc = nullptr, const double* a0 = nullptr, double* outtheta = nullptr,
                   const double* sainc = nullptr, const int* fcl = nullptr, const int* gsflag = nullptr);

// Camanho's 3D criterion (ST = X23); xc22 is not used.
double MCrckCamanho(double s22, double s33, double s12, double s13, double s23, double xt22, double xc22, double x12,
                    double x23, double* outtheta = nullptr, const double* a0 = nullptr, const double* sainc = nullptr,
                    const int* gsflag = nullptr);

// Wiegand's criterion (ST = Xc22/(2 tan a0)).
double MCrckWiegand(double s22, double s33, double s12, double s13, double s23, double xt22, double xc22, double x12,
                    double* outtheta = nullptr, const double* a0 = nullptr, const double* sainc = nullptr,
                    const int* gsflag = nullptr);

// SPC3D criterion: tensile shear strengths xt12, xt13, xt23 and compressive
// ones xcs (default the tensile ones), gp = (g1, g2) default (0.3, -0.3),
// search limits salims in degrees default (2, 178) (finite and ordered, else
// -2 and effort 0), step default 2 degrees.  Besides the search, the planes
// where the effort has a kink (every multiple of 90 degrees) or a jump and
// both limits are evaluated.  xt11 and xc11 are not used.
double MCrckSPC3D(double s22, double s33, double s12, double s13, double s23, double xt11, double xc11, double xt22,
                  double xc22, double xt33, double xc33, double xt12, double xt13, double xt23,
                  const double* xcs = nullptr, double* outtheta = nullptr, const double* gp = nullptr,
                  const double* sainc = nullptr, const double* salims = nullptr, const int* gsflag = nullptr);

// Puck in the form of the VDI 2014 guideline, with the weakening by the
// fibre exposure s11/Xt11 (or -s11/Xc11) through wp = (m, s), default
// (0.5, 0.5); gp default (0.3, 0.3, 0.25, 0.25).
double MCrckVDI2014(double s11, double s22, double s33, double s12, double s13, double s23, double xt11,
                    double xc11, double xt22, double xc22, double x12, double* outtheta = nullptr,
                    const double* gp = nullptr, const double* wp = nullptr, const double* sainc = nullptr,
                    const int* gsflag = nullptr);

// ---------------------------------------------------------------------------
// Closed-form criteria (no search).  Y is Xt22 for s22 >= 0, else Xc22.
// The Hashin forms take the root 2Q/(sqrt(4Q + L^2) - L) in compression
// (L when the denominator is 0).

double MCrckHashinPS(double s22, double s12, double xt22, double xc22, double x12, double x23);
double MCrckHashin3D(double s22, double s12, double s13, double s23, double xt22, double xc22, double x12,
                     double x23);
// Tension tested on s22 + s33.
double MCrckHashinComplete(double s22, double s33, double s12, double s13, double s23, double xt22, double xc22,
                           double x12, double x23);
// Hashin 1989 (tension on s22 + s33); a negative quadratic in tension or a
// negative discriminant in compression is recorded as a note (-1) and
// gives 0.
double MCrckHashin1989(double s22, double s33, double s12, double s13, double s23, double xt22, double xc22,
                       double xt33, double xc33, double x12, double x13, double x23);
// Christensen's matrix criterion: 2K/(sqrt(L^2 + 4K) - L), a negative
// discriminant recorded as a note (-1); 0 for either.
double MCrckChristensen(double s22, double s33, double s12, double s13, double s23, double xt22, double xc22,
                        double xt33, double xc33, double x12, double x13, double x23);
// sqrt((s22/Y)^2 + (s12/X12)^2 + (s23/X23)^2); dang is not used.
double MCrckChai(double s22, double s12, double s23, double xt22, double xc22, double x12, double x23,
                 const double* dang = nullptr);
// (s12/X12)^2 + |s22|/Y, Y = Xt22 only for s22 > 0.
double MCrckChangChang(double s22, double s12, double xt22, double xc22, double x12);
// Cuntze 2004: modes transverse tension, shear and transverse compression
// joined by the interaction exponent mint (default 2.5), gp = (b_s, b_tau,
// b_t) default (0.13, 1.5, 0.4); negative mode efforts floored to 0.01.
// Effort 0 only when s22, s12, s13 and s23 are all 0 (s33 alone is not
// tested).  A negative root is recorded as a note (-3).
double MCrckCuntze2004(double s22, double s33, double s12, double s13, double s23, double xt22, double xc22,
                       double x12, double x13, const double* gp = nullptr, const double* mint = nullptr);
// Cuntze 2012: gp = (mu, b) default (0.16, 1.16), mint default 2.4; effort 0
// only when all five stresses are 0; a negative root of the shear mode is
// recorded as a note (-3).
double MCrckCuntze2012(double s22, double s33, double s12, double s13, double s23, double xt22, double xc22,
                       double x12, const double* gp = nullptr, const double* mint = nullptr);
// Bahei-El-Din matrix modes: matrix yield, and with an interphase (shear
// strength, friction) given (no entry -1) interphase shear and normal
// tension instead.  stressvector of 3, 4 or 6 components (other counts are
// recorded (-2) and give 0); failmode as in FBBahei.
double MCrckBahei(const double* stressvector, double xnorm, double xshear, int nstress,
                  const double* interphase = nullptr, int* failmode = nullptr);

}  // namespace taviro::mccollection

namespace taviro::failure {

// The six Nye components (11, 22, 33, 12, 13, 23) of a ply stress given as 3
// (11, 22, 12), 4 (11, 22, 33, 12) or at least 6 values; the missing ones are
// 0.  Other counts record `refusal` (code -2) and return false.
bool nye_stress(const double* v, int n, double* s, const char* refusal);

// The largest of the n mode efforts e (the first on ties, a mode effort that
// is not a number passed over); when failmode is given and negative and that
// effort is at least 1, its mode number (1-based) goes into failmode.  From a
// stress that is not finite (`finite` false) a mode effort that is not a
// number makes the effort not a number (failmode then untouched).
double largest_mode(const double* e, int n, int* failmode, bool finite);

// The shear a plane carries beyond its friction in the Bahei-El-Din modes,
// max(tau + mu min(sigma, 0), 0): compression on the plane (sigma < 0) takes
// the friction mu |sigma| off the shear tau, down to 0, and never adds an
// effort of its own; tension leaves tau as it is.
inline double shear_beyond_friction(double tau, double mu, double sigma) {
  return std::max(tau + mu * std::min(sigma, 0.0), 0.0);
}

// LaRC quantities from the fracture angle of pure transverse compression
// (degrees; nullptr: the stored values for 53 degrees).
struct LarcAngle {
  double eta_t;   // -1/tan(2 a0)
  double cos_a0;  // cos(a0)
  double fac;     // sin(a0) + cos(a0)/tan(2 a0)
  double eta_tw;  // -1/(2 tan(2 a0)), Camanho and Wiegand
  double tan2;    // 2 tan(a0)
};
LarcAngle larc_angle(const double* a0);

// The LaRC tensile term (max(sn, 0)/Y)^2 of a failure function, its value
// at sn <= 0 formed once (0, or not a number for a zero strength) so that a
// plane in compression costs no division.
class TensileTerm {
 public:
  explicit TensileTerm(double y) : y_(y), at_zero_((0.0 / y) * (0.0 / y)) {}
  double operator()(double sn) const { return sn <= 0.0 ? at_zero_ : (sn / y_) * (sn / y_); }

 private:
  double y_, at_zero_;
};

// Misalignment angle at failure phi_C (radians) of the LaRC fibre kinking
// model for SL, Xc11 and eta_L.
double larc_phi_c(double sl, double xc11, double eta_l);

// The stress of the misaligned frame: s turned by psi about the fibre axis
// (giving the kink-plane stress, Nye order, with tau12psi its 12
// component), then transformed by the Nye stress transformation at phi =
// sign(tau12psi) (phi0 G12 + |tau12psi|)/(G12 + s11 - s22psi) (sign +1 at
// tau12psi = 0), with s22psi the turned 22 component (Pinho et al.).  m(6)
// in Nye order; the phi used goes to *phi_out when given.
void misaligned_stress(const double* s, double psi, double phi0, double g12, double* m,
                       double* phi_out = nullptr);

// The kink planes of LaRC04 for the ply stress s (Nye order), angles about
// the fibre axis: psi = atan(2 s23/(s22 - s33))/2 (0 where s23 = 0 and s22
// = s33), one of the two principal planes of the transverse stress; the
// other one, psi + pi/2; and the plane of the largest transverse-plane
// shear resultant, atan2(s13, s12) (there tau12psi = sqrt(s12^2 + s13^2)),
// which the effort needs where the transverse principal stresses (nearly)
// coincide and every plane is principal.
void larc04_kink_planes(const double* s, double* psi);

}  // namespace taviro::failure
