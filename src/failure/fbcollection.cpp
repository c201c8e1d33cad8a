#include "failure/fbcollection.hpp"

#include <algorithm>
#include <cmath>

#include "core/errorhandling.hpp"
#include "failure/mccollection.hpp"
#include "failure/nonfinite.hpp"
#include "failure/planesearch.hpp"
#include "mechanics/lamina.hpp"
#include "mechanics/lamina_stress.hpp"

namespace taviro::fbcollection {

using failure::all_finite;
using failure::any_nan;
using failure::kDegToRad;
using failure::kNaN;
using failure::kPi;

namespace {

double sq(double x) { return x * x; }

double x1(double s11, double xt11, double xc11) { return s11 >= 0.0 ? xt11 : xc11; }

// The traction on the kink plane: the face normal to the misaligned 2-axis.
struct Kink {
  double sn, t1, tt;
};

}  // namespace

double FBHashin(double s11, double s12, double s13, double xt11, double xc11, double x12, double x13,
                const double* alpha) {
  const double a = alpha ? *alpha : 1.0;
  return std::sqrt(sq(s11 / x1(s11, xt11, xc11)) + a * (sq(s12 / x12) + sq(s13 / x13)));
}

double FBChangChang(double s11, double s12, double xt11, double xc11, double x12) {
  return std::sqrt(sq(s11 / x1(s11, xt11, xc11)) + sq(s12 / x12));
}

double FBChristensen(double s11, double s22, double s33, double xt11, double xc11) {
  const double lin = (1.0 / xt11 - 1.0 / xc11) * s11;
  const double quad = s11 * s11 / (xt11 * xc11) - 0.25 * sq(1.0 / xt11 + 1.0 / xc11) * s11 * (s22 + s33);
  const double disc = lin * lin + 4.0 * quad;
  // No positive root: a negative discriminant, or K < 0 and L < 0 (both
  // roots negative).
  if (disc < 0.0 || (quad < 0.0 && lin < 0.0)) {
    if (!all_finite(s11, s22, s33)) return kNaN;
    report(-1, "Note: Negative root during Christensen failure", "evaluation. Please check your input");
    return 0.0;
  }
  const double den = std::sqrt(disc) - lin;
  if (den == 0.0) {
    if (!all_finite(s11, s22, s33)) return kNaN;
    report(-1, "Note: Division by Zero during Christensen failure", "evaluation. Please check your input");
    return 0.0;
  }
  return 2.0 * quad / den;
}

double FBLaRC04(double s11, double s22, double s33, double s12, double s13, double s23, double xt11, double xc11,
                double xt22, double xc22, double x12, double e11, double e22, double g12, double nu12,
                const double* gc, const double* a0, const int* fcl) {
  if (any_nan(s11, s22, s33, s12, s13, s23)) return kNaN;
  if (s11 >= 0.0) return s11 / xt11;
  if (fcl && *fcl != 0) return 0.0;
  const failure::LarcAngle a = failure::larc_angle(a0);
  const double sl = x12, st = xc22 * a.cos_a0 * a.fac, eta_l = a.eta_t * sl / st;
  const double phi_c = failure::larc_phi_c(sl, xc11, eta_l);
  const double phi0 = phi_c - xc11 * phi_c / g12;
  const double s[6] = {s11, s22, s33, s12, s13, s23};
  const double g = (gc && gc[0] != 0.0 && gc[1] != 0.0) ? gc[0] / gc[1] : 0.3499999940395355;
  // The index on the kink plane psi.
  auto index = [&](double psi) {
    double m[6];
    failure::misaligned_stress(s, psi, phi0, g12, m);
    const double m22 = m[1], m12 = m[3], m13 = m[4];
    if (m22 < 0.0) return sq(m12 / (sl - eta_l * m22));
    const double r = m22 / xt22;
    // The transverse shear term of LaRC04 (Pinho et al., NASA/TM-2005-213530):
    // Lambda23 tau^2 / chi(gamma12u) with Lambda23 = 2 (1/E22 - nu12^2/E11) and,
    // for linear shear, chi(gamma12u) = SL^2/G12.
    return (1.0 - g) * r + g * r * r + sq(m12 / sl) + 2.0 * g12 * (1.0 / e22 - nu12 * nu12 / e11) * sq(m13 / sl);
  };
  // The largest index of the kink planes (the first on ties).
  double psi[3];
  failure::larc04_kink_planes(s, psi);
  double effort = index(psi[0]);
  for (int k = 1; k < 3; ++k) effort = std::max(effort, index(psi[k]));
  return effort;
}

namespace {

// The psi search of the LaRC05 kink criteria.  For each psi the ply stress
// s is turned about the fibre axis (the closed form of
// lamina::GetRotatedStresses about (1, 0, 0), with the cosine and sine the
// search supplies), then by phi about the turned 3-axis (the Nye stress
// transformation), phi from the turned stress as in
// failure::misaligned_stress.  f_plane(kink traction, cos^2 phi, sin^2 phi)
// is the failure function.
template <class F>
double kink_search(const double* s, double phi0, double g12, const double* sainc, const int* gsflag,
                   F&& f_plane) {
  const double s11 = s[0], s22 = s[1], s33 = s[2], s12 = s[3], s13 = s[4], s23 = s[5];
  auto f = [&](double, double c, double s) {
    const double cc = c * c, ss = s * s, sc = s * c;
    const double r12 = c * s12 + s * s13;
    const double r13 = c * s13 - s * s12;
    const double r22 = cc * s22 + ss * s33 + 2.0 * sc * s23;
    const double r23 = sc * (s33 - s22) + (cc - ss) * s23;
    // The misalignment from the kink-plane stress; its sign that of the
    // turned s12, +1 where it is 0.  With sp = +-sp_abs and scp = sp cp the
    // sign flips exactly, so the values are those of the transformation.
    const double phi_abs = (phi0 * g12 + std::abs(r12)) / (g12 + s11 - r22);
    const double cp = std::cos(phi_abs), sp_abs = std::sin(phi_abs);
    const double cpp = cp * cp, spp = sp_abs * sp_abs, scp_abs = sp_abs * cp;
    const double spp_s11 = spp * s11, scp_s11 = scp_abs * s11, two_scp = 2.0 * scp_abs, w12 = cpp - spp;
    const double sign = r12 < 0.0 ? -1.0 : 1.0;
    Kink k;
    k.sn = spp_s11 + cpp * r22 - (sign * two_scp) * r12;
    k.t1 = -(sign * scp_s11) + sign * (scp_abs * r22) + w12 * r12;
    k.tt = -(sign * (sp_abs * r13)) + cp * r23;
    return f_plane(k, cpp, spp);
  };
  const double dx = (sainc ? *sainc : 5.0) * kDegToRad;
  const failure::SearchResult r =
      failure::plane_search(f, 0.0, kPi, dx, gsflag ? *gsflag : 0, 200, all_finite(s11, s22, s33, s12, s13, s23));
  return r.done ? r.value : 0.0;
}

}  // namespace

double FBLaRC05(double s11, double s22, double s33, double s12, double s13, double s23, double xt11, double xc11,
                double xt22, double xc22, double x12, double g12, const double* a0, const double* sainc,
                const int* gsflag, const int* fcl) {
  if (any_nan(s11, s22, s33, s12, s13, s23)) return kNaN;
  if (s11 >= 0.0) return s11 / xt11;
  if (fcl && *fcl != 0) return 0.0;
  const failure::LarcAngle a = failure::larc_angle(a0);
  const double sl = x12, st = xc22 * a.cos_a0 * a.fac, eta_t = a.eta_t, eta_l = eta_t * sl / st;
  const double phi_c = failure::larc_phi_c(sl, xc11, eta_l);
  const double phi0 = phi_c - xc11 * phi_c / g12;
  const double s[6] = {s11, s22, s33, s12, s13, s23};
  const failure::TensileTerm tension(xt22);
  return kink_search(s, phi0, g12, sainc, gsflag, [&](const Kink& k, double, double) {
    return sq(k.tt / (st - eta_t * k.sn)) + sq(k.t1 / (sl - eta_l * k.sn)) + tension(k.sn);
  });
}

double FBLaRC05_is(double s11, double s22, double s33, double s12, double s13, double s23, double xt11_std,
                   double xc11_std, double xt22_std, double x23_std, double x12_std, double g12, const double* a0,
                   const double* sainc, const int* gsflag, const int* fcl, const double* x_is) {
  if (any_nan(s11, s22, s33, s12, s13, s23)) return kNaN;
  auto pick = [&](int k, double std_value) {
    return (x_is && x_is[k - 1] != 0.0) ? x_is[k - 1] : std_value;
  };
  const double xt11 = pick(1, xt11_std);
  if (s11 >= 0.0) return s11 / xt11;
  if (fcl && *fcl != 0) return 0.0;
  const double xc11 = pick(4, xc11_std);
  if (!(std::abs(s11) > 0.5 * xc11)) return 0.0;
  const double sl_a = pick(7, x12_std), sl_b = pick(8, sl_a), st = pick(9, x23_std);
  const double yt_a = pick(2, xt22_std), yt_b = pick(3, yt_a);
  const double eta_t = failure::larc_angle(a0).eta_t;
  const double eta_l = x12_std * eta_t / x23_std;
  const double phi_c = failure::larc_phi_c(x12_std, xc11_std, eta_l);
  const double phi0 = phi_c - xc11 * phi_c / g12;
  const double s[6] = {s11, s22, s33, s12, s13, s23};
  return kink_search(s, phi0, g12, sainc, gsflag, [&](const Kink& k, double c2, double s2) {
    return sq(k.t1 / (sl_b * c2 + sl_a * s2 - eta_l * k.sn)) + sq(k.tt / (st - eta_t * k.sn)) +
           sq(std::max(k.sn, 0.0) / (yt_b * c2 + yt_a * s2));
  });
}

double FBBahei(const double* stressvector, double xlnorm, double xtnorm, double xlshear, double xtshear, double mu,
               int nstress, int* failmode) {
  double s[6];
  if (!failure::nye_stress(stressvector, nstress, s, "Unsupported number of components in FBBahei")) return 0.0;
  if (failure::any_nan_in(s, 6)) return kNaN;
  const double s11 = s[0], s22 = s[1], s33 = s[2], s12 = s[3], s13 = s[4], s23 = s[5];
  double e[4] = {0.0, 0.0, 0.0, 0.0};
  if (s11 > xlnorm) {
    e[0] = std::abs(s11 / xlnorm);
  } else {
    const double tl2 = s12 * s12 + s13 * s13;
    const double tau_l = std::sqrt(tl2);
    // No longitudinal shear: its plane carries no defined normal stress; 0.
    const double sn = tl2 > 0.0 ? (s12 * s12 * s22 + s13 * s13 * s33 + 2.0 * s12 * s13 * s23) / tl2 : 0.0;
    e[1] = std::abs(failure::shear_beyond_friction(tau_l, mu, sn) / xlshear);
    const double p = 0.5 * (s22 + s33);
    const double rad = 0.5 * std::sqrt(4.0 * s23 * s23 + sq(s22 - s33));
    const double smax = p + std::sqrt(0.25 * sq(s22 - s33) + s23 * s23);
    e[2] = std::abs(failure::shear_beyond_friction(std::abs(rad), mu, p) / xtshear);
    e[3] = std::max(smax, 0.0) / xtnorm;
  }
  return failure::largest_mode(e, 4, failmode, failure::all_finite_in(s, 6));
}

}  // namespace taviro::fbcollection
