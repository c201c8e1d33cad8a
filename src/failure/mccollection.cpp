#include "failure/mccollection.hpp"

#include <algorithm>
#include <cmath>

#include "failure/nonfinite.hpp"
#include "failure/planesearch.hpp"
#include "mechanics/lamina.hpp"
#include "mechanics/lamina_stress.hpp"

namespace taviro::failure {

LarcAngle larc_angle(const double* a0) {
  if (!a0) {
    // Stored values for 53 degrees.
    return {0.2867453857588078, 0.6018150231520484, 0.6260678290781129, 0.1433726928794039, 2.6540896432408196};
  }
  const double a = *a0 * kDegToRad;
  const double t2 = std::tan(2.0 * a), c = std::cos(a);
  return {-1.0 / t2, c, std::sin(a) + c / t2, -1.0 / (2.0 * t2), 2.0 * std::tan(a)};
}

double larc_phi_c(double sl, double xc11, double eta_l) {
  const double r = sl / xc11;
  const double k = r + eta_l;
  return std::atan((1.0 - std::sqrt(1.0 - 4.0 * k * r)) / (2.0 * k));
}

void misaligned_stress(const double* s, double psi, double phi0, double g12, double* m, double* phi_out) {
  static constexpr double kFibreAxis[3] = {1.0, 0.0, 0.0};
  double sv[6];
  lamina::GetRotatedStresses(psi, kFibreAxis, s[0], s[1], s[2], s[3], s[4], s[5], sv);
  // The sign factor tau/|tau| taken as +1 where tau12psi is 0.
  const double sign = sv[3] < 0.0 ? -1.0 : 1.0;
  const double phi = sign * (phi0 * g12 + std::abs(sv[3])) / (g12 + sv[0] - sv[1]);
  double t[36];
  lamina::GetNyeTransformationMatrix(phi, t, 6, 0, 0);
  for (int i = 0; i < 6; ++i) {
    double acc = 0.0;
    for (int j = 0; j < 6; ++j) acc += t[i + 6 * j] * sv[j];
    m[i] = acc;
  }
  if (phi_out) *phi_out = phi;
}

void larc04_kink_planes(const double* s, double* psi) {
  const double s22 = s[1], s33 = s[2], s12 = s[3], s13 = s[4], s23 = s[5];
  // Pure fibre compression (s23 = 0, s22 = s33) leaves psi at 0.
  psi[0] = (s23 == 0.0 && s22 == s33) ? 0.0 : 0.5 * std::atan(2.0 * s23 / (s22 - s33));
  psi[1] = psi[0] + 0.5 * kPi;
  psi[2] = std::atan2(s13, s12);
}

}  // namespace taviro::failure

namespace taviro::mccollection {

using failure::all_finite;
using failure::any_nan;
using failure::kDegToRad;
using failure::kNaN;
using failure::kPi;
using failure::plane_search;
using failure::SearchResult;

namespace {

double sq(double x) { return x * x; }

struct Traction {
  double sn, t1, tt;
};

// The tractions of lamina::GetTVectorOnRotatedXYPlane at the plane angle
// whose cosine and sine are c and s (the search supplies them).
inline Traction traction(double c, double s, double s22, double s33, double s12, double s13, double s23) {
  const double cc = c * c, ss = s * s, sc = s * c;
  return {s33 * cc + s22 * ss - 2.0 * s23 * sc, s13 * c - s12 * s, (s33 - s22) * sc + s23 * (cc - ss)};
}

inline Traction traction_at(double theta, double s22, double s33, double s12, double s13, double s23) {
  double tv[3];
  lamina::GetTVectorOnRotatedXYPlane(theta, s22, s33, s12, s13, s23, tv);
  return {tv[0], tv[1], tv[2]};
}

double step_rad(const double* sainc, double dflt_deg) { return (sainc ? *sainc : dflt_deg) * kDegToRad; }

int flag_or(const int* flag, int dflt) { return flag ? *flag : dflt; }

// The angle goes out only from a finite stress whose effort reached 1.
bool reports_angle(const SearchResult& r) { return r.done && r.finite && r.value >= 1.0; }

// The effort, and the angle into outtheta when it was asked for and is
// reported.
double finish(const SearchResult& r, double* outtheta) {
  if (!r.done) return 0.0;
  if (outtheta && *outtheta < 0.0 && reports_angle(r)) *outtheta = r.angle;
  return r.value;
}

// The LaRC quadratic of the matrix criteria without the tensile term.
struct LarcMatrix {
  double st, sl, eta_t, eta_l;
  double operator()(const Traction& t) const {
    return sq(t.tt / (st - eta_t * t.sn)) + sq(t.t1 / (sl - eta_l * t.sn));
  }
};

LarcMatrix larc_matrix(const double* a0, double xc22, double x12) {
  const failure::LarcAngle a = failure::larc_angle(a0);
  const double st = xc22 * a.cos_a0 * a.fac;
  return {st, x12, a.eta_t, a.eta_t * x12 / st};
}

// The planes SPC3D's search may miss, taken into r where their value is
// larger (the search's own result wins ties, then the planes in this
// order): every multiple of 90 degrees within [xlow, xup] (ascending; at
// most kMaxScanAngles of them), where |cos theta|, |sin theta| or
// |sin 2 theta| have a kink; both limits exactly (they are not the same
// plane, and the scan's sum of steps may pass the upper one); and the
// planes either side of each angle where the normal stress changes sign,
// where the effort jumps between its tension and compression strengths
// (failure::take_normal_stress_roots).
template <class F>
void spc3d_planes(F& f, SearchResult& r, double xlow, double xup, double s22, double s33, double s23) {
  auto take = [&](double x) { failure::take_plane(f, r, x); };
  // The plane k 90 degrees, formed as the limits are (degrees times the
  // radian factor), so that a limit written as a multiple is that plane.
  auto right = [](double k) { return (k * 90.0) * kDegToRad; };
  double k = std::ceil(xlow / (0.5 * kPi));
  if (right(k - 1.0) >= xlow) k -= 1.0;
  if (right(k) < xlow) k += 1.0;
  for (double n = 0.0; n < failure::kMaxScanAngles && right(k + n) <= xup; n += 1.0) take(right(k + n));
  take(xlow);
  take(xup);
  failure::take_normal_stress_roots(f, r, xlow, xup, s22, s33, s23);
}

}  // namespace

double MCrckPuck(double s22, double s33, double s12, double s13, double s23, double xt22, double xc22, double x12,
                 double* outtheta, const double* gp, const double* sainc, const int* gsflag, int* tcflag) {
  if (any_nan(s22, s33, s12, s13, s23)) return kNaN;
  static constexpr double kGp[4] = {0.3, 0.2, 0.15, 0.15};
  const double* p = gp ? gp : kGp;
  const double ptl_p = p[0], ptl_n = p[1], ptt_p = p[2], ptt_n = p[3];
  const double ra = xc22 / (2.0 * (1.0 + ptt_n));
  const double sl = x12;
  const double rra = 1.0 / ra, rsl = 1.0 / sl, rxt = 1.0 / xt22;
  auto f = [&](double, double cth, double sth) {
    const Traction t = traction(cth, sth, s22, s33, s12, s13, s23);
    const double tt2 = t.tt * t.tt, t12 = t.t1 * t.t1, tau2 = tt2 + t12;
    const double shear = tt2 * rra * rra + t12 * rsl * rsl;
    if (t.sn >= 0.0) {
      const double c = tau2 > 0.0 ? (ptt_p * tt2 * rra + ptl_p * t12 * rsl) / tau2 : 0.0;
      return c * t.sn + std::sqrt(sq((rxt - c) * t.sn) + shear);
    }
    const double c = tau2 > 0.0 ? (ptt_n * tt2 * rra + ptl_n * t12 * rsl) * t.sn / tau2 : 0.0;
    return std::sqrt(shear + c * c) + c;
  };
  const SearchResult r = plane_search(f, 0.0, kPi, step_rad(sainc, 5.0), flag_or(gsflag, 0), 100,
                                     all_finite(s22, s33, s12, s13, s23));
  const double effort = finish(r, outtheta);
  if (tcflag && reports_angle(r)) {
    *tcflag = traction_at(r.angle, s22, s33, s12, s13, s23).sn < 0.0 ? -1 : 1;
  }
  return effort;
}

double MCrckLaRC05(double s22, double s33, double s12, double s13, double s23, double xt22, double xc22, double x12,
                   const double* a0, double* outtheta, const double* sainc, const int* gsflag) {
  if (any_nan(s22, s33, s12, s13, s23)) return kNaN;
  const LarcMatrix larc = larc_matrix(a0, xc22, x12);
  const failure::TensileTerm tension(xt22);
  auto f = [&](double, double c, double s) {
    const Traction t = traction(c, s, s22, s33, s12, s13, s23);
    return larc(t) + tension(t.sn);
  };
  return finish(plane_search(f, 0.0, kPi, step_rad(sainc, 5.0), flag_or(gsflag, 0), 200,
                             all_finite(s22, s33, s12, s13, s23)),
                outtheta);
}

double MCrckLaRC04(double s11, double s22, double s33, double s12, double s13, double s23, double /*xt11*/,
                   double xc11, double xt22, double xc22, double x12, double e11, double e22, double g12,
                   double nu12, const double* gc, const double* a0, double* outtheta, const double* sainc,
                   const int* fcl, const int* gsflag) {
  if (any_nan(s11, s22, s33, s12, s13, s23)) return kNaN;
  const bool finite = all_finite(s11, s22, s33, s12, s13, s23);
  const bool cut = fcl && *fcl != 0;
  const double sl = x12;
  if (s22 >= 0.0) {
    if (cut) return 0.0;
    const double g = (gc && gc[0] != 0.0 && gc[1] != 0.0) ? gc[0] / gc[1] : 0.3499999940395355;
    const double r = s22 / xt22;
    // The transverse shear term of LaRC04 (Pinho et al., NASA/TM-2005-213530):
    // Lambda23 tau^2 / chi(gamma12u) with Lambda23 = 2 (1/E22 - nu12^2/E11) and,
    // for linear shear, chi(gamma12u) = SL^2/G12.
    return (1.0 - g) * r + g * r * r + sq(s12 / sl) + 2.0 * g12 * (1.0 / e22 - nu12 * nu12 / e11) * sq(s23 / sl);
  }
  const LarcMatrix larc = larc_matrix(a0, xc22, x12);
  const double dx = step_rad(sainc, 5.0);
  const int flag = flag_or(gsflag, 0);
  if (s11 >= -xc22) {
    auto f = [&](double, double c, double s) { return larc(traction(c, s, s22, s33, s12, s13, s23)); };
    return finish(plane_search(f, -kPi, kPi, dx, flag, 200, finite), outtheta);
  }
  if (cut) return 0.0;
  // Misaligned frames of the kinking fibres on the kink planes; the largest
  // effort counts (the first on ties).
  const double phi_c = failure::larc_phi_c(sl, xc11, larc.eta_l);
  const double phi0 = phi_c - xc11 * phi_c / g12;
  const double s[6] = {s11, s22, s33, s12, s13, s23};
  double psi[3];
  failure::larc04_kink_planes(s, psi);
  SearchResult kept;
  for (int k = 0; k < 3; ++k) {
    double m[6];
    failure::misaligned_stress(s, psi[k], phi0, g12, m);
    auto f = [&](double, double c, double s) { return larc(traction(c, s, m[1], m[2], m[3], m[4], m[5])); };
    const SearchResult r = plane_search(f, 0.0, kPi, dx, flag, 200, finite);
    if (!r.done) return 0.0;
    if (k == 0 || r.value > kept.value) kept = r;
  }
  return finish(kept, outtheta);
}

double MCrckCamanho(double s22, double s33, double s12, double s13, double s23, double xt22, double /*xc22*/,
                    double x12, double x23, double* outtheta, const double* a0, const double* sainc,
                    const int* gsflag) {
  if (any_nan(s22, s33, s12, s13, s23)) return kNaN;
  const failure::LarcAngle a = failure::larc_angle(a0);
  const double st = x23, sl = x12, eta_t = a.eta_tw, eta_l = eta_t * sl / st;
  const double kappa = (st * st - xt22 * xt22) / (xt22 * st);
  const double lambda = 2.0 * eta_l * st / sl - kappa;
  auto f = [&](double, double c, double s) {
    const Traction t = traction(c, s, s22, s33, s12, s13, s23);
    if (t.sn <= 0.0) return std::sqrt(sq(t.t1 / (sl - eta_l * t.sn)) + sq(t.tt / (st - eta_t * t.sn)));
    const double n = t.sn / st, l2 = sq(t.t1 / sl);
    // The quadratic form can turn negative under tension with a large
    // longitudinal shear (lambda < 0): that plane is inside the envelope
    // and counts as 0 rather than as an undefined root.
    return std::sqrt(std::max(n * n + lambda * n * l2 + kappa * n + l2 + sq(t.tt / st), 0.0));
  };
  // Both branches meet at sn = 0 with a kink: under transverse tension the
  // tension branch falls steeply away from that plane, so the peak may sit
  // on it, between the search's angles.
  const bool finite = all_finite(s22, s33, s12, s13, s23);
  SearchResult r = plane_search(f, 0.0, kPi, step_rad(sainc, 5.0), flag_or(gsflag, 0), 100, finite);
  if (r.done && finite) failure::take_normal_stress_roots(f, r, 0.0, kPi, s22, s33, s23);
  return finish(r, outtheta);
}

double MCrckWiegand(double s22, double s33, double s12, double s13, double s23, double xt22, double xc22, double x12,
                    double* outtheta, const double* a0, const double* sainc, const int* gsflag) {
  if (any_nan(s22, s33, s12, s13, s23)) return kNaN;
  const failure::LarcAngle a = failure::larc_angle(a0);
  const double st = xc22 / a.tan2, sl = x12, eta_t = a.eta_tw, eta_l = eta_t * sl / st;
  auto f = [&](double, double c, double s) {
    const Traction t = traction(c, s, s22, s33, s12, s13, s23);
    const double shear = sq(t.tt / (st - eta_t * t.sn)) + sq(t.t1 / (sl - eta_l * t.sn));
    if (t.sn < 0.0) return std::sqrt(shear);
    return std::sqrt(shear + sq(t.sn / xt22));
  };
  return finish(plane_search(f, 0.0, kPi, step_rad(sainc, 5.0), flag_or(gsflag, 0), 100,
                             all_finite(s22, s33, s12, s13, s23)),
                outtheta);
}

double MCrckSPC3D(double s22, double s33, double s12, double s13, double s23, double /*xt11*/, double /*xc11*/,
                  double xt22, double xc22, double xt33, double xc33, double xt12, double xt13, double xt23,
                  const double* xcs, double* outtheta, const double* gp, const double* sainc, const double* salims,
                  const int* gsflag) {
  if (any_nan(s22, s33, s12, s13, s23)) return kNaN;
  const double xc12 = xcs ? xcs[0] : xt12, xc13 = xcs ? xcs[1] : xt13, xc23 = xcs ? xcs[2] : xt23;
  const double g1 = gp ? gp[0] : 0.3, g2 = gp ? gp[1] : -0.3;
  const double xlow = (salims ? salims[0] : 2.0) * kDegToRad;
  const double xup = (salims ? salims[1] : 178.0) * kDegToRad;
  auto f = [&](double, double c, double s) {
    const Traction t = traction(c, s, s22, s33, s12, s13, s23);
    const double k = std::abs(2.0 * s * c);
    if (t.sn >= 0.0) {
      const double A = t.sn / (xt23 * k + s * s * xt22 + c * c * xt33);
      const double C = t.tt / ((xt22 + xt33) * k + xt23);
      const double B = t.t1 / (std::abs(s) * xt12 + std::abs(c) * xt13);
      return g1 * A + std::sqrt(sq(1.0 - g1) * A * A + C * C + B * B);
    }
    const double A = g2 * t.sn / (xc23 * k + c * c * xc33 + s * s * xc22);
    const double C = t.tt / ((xc33 + xc22) * k + xc23);
    const double B = t.t1 / (std::abs(s) * xc12 + std::abs(c) * xc13);
    return std::sqrt(A * A + C * C + B * B) + A;
  };
  const bool finite = all_finite(s22, s33, s12, s13, s23);
  SearchResult r = plane_search(f, xlow, xup, step_rad(sainc, 2.0), flag_or(gsflag, 0), 100, finite);
  if (r.done && finite) spc3d_planes(f, r, xlow, xup, s22, s33, s23);
  return finish(r, outtheta);
}

double MCrckVDI2014(double s11, double s22, double s33, double s12, double s13, double s23, double xt11,
                    double xc11, double xt22, double xc22, double x12, double* outtheta, const double* gp,
                    const double* wp, const double* sainc, const int* gsflag) {
  if (any_nan(s11, s22, s33, s12, s13, s23)) return kNaN;
  static constexpr double kGp[4] = {0.3, 0.3, 0.25, 0.25};
  const double* p = gp ? gp : kGp;
  const double ptl_p = p[0], ptl_n = p[1], ptt_p = p[2], ptt_n = p[3];
  const double ra = xc22 / (2.0 * (1.0 + ptt_n)), sl = x12;
  auto f = [&](double, double cth, double sth) {
    const Traction t = traction(cth, sth, s22, s33, s12, s13, s23);
    // S = sin^2 psi, C = cos^2 psi of psi = atan(t1/tt).
    double S = 1.0, C = 3.749399456654644e-33;
    if (std::abs(t.tt) > 1e-6) {
      const double x2 = sq(t.t1 / t.tt);
      C = 1.0 / (1.0 + x2);
      S = x2 * C;
    }
    const double shear = sq(t.tt / ra) + sq(t.t1 / sl);
    if (t.sn >= 0.0) {
      const double q = ptt_p * C / ra + ptl_p * S / sl;
      return q * t.sn + std::sqrt(sq((1.0 / xt22 - q) * t.sn) + shear);
    }
    const double c = (ptt_n * C / ra + ptl_n * S / sl) * t.sn;
    return c + std::sqrt(shear + c * c);
  };
  const SearchResult r = plane_search(f, 0.0, kPi, step_rad(sainc, 5.0), flag_or(gsflag, 0), 100,
                                     all_finite(s22, s33, s12, s13, s23));
  if (!r.done) return 0.0;
  double effort = r.value;
  // Weakening by the fibre-parallel stress.
  const double eff = s11 >= 0.0 ? s11 / xt11 : -s11 / xc11;
  const double m = wp ? wp[0] : 0.5, s = wp ? wp[1] : 0.5;
  const double ratio = eff <= 1e-6 ? 1e6 : effort / eff;
  // eta_w is where the load ray (fibre exposure, effort) crosses the
  // weakening ellipse running from (s, 1) to (1, m); below r = m the ray
  // reaches fibre fracture first, eta_w = r, and the weakened effort is the
  // fibre exposure itself (the ellipse gives eta_w = m at r = m, so the two
  // meet there).
  if (ratio <= 1.0 / s && ratio >= m) {
    const double a = (1.0 - s) / std::sqrt(1.0 - m * m);
    const double eta_w = ratio * (a * std::sqrt((a * a - s * s) * ratio * ratio + 1.0) + s) / (sq(a * ratio) + 1.0);
    effort /= eta_w;
  } else if (ratio < m) {
    effort = eff;
  }
  SearchResult w = r;
  w.value = effort;
  return finish(w, outtheta);
}

}  // namespace taviro::mccollection
