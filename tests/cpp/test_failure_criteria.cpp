// Library-level behaviour of the failure criteria that Python cannot reach:
// omitted optional arguments (stored 53 degree constants, the 2 degree SPC3D
// step, the scan without gsflag, the single-precision toughness ratio),
// unusable search steps from material data (recorded, effort 0, no hang),
// the closed-form kink-plane stress of the LaRC05 search against the lamina
// rotations, the fracture-plane search against the search of `math` driven
// with the library's cosine and sine, stresses that are not finite, and the
// promise that no criterion touches the heap.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "check.hpp"
#include "core/errorhandling.hpp"
#include "failure/fbcollection.hpp"
#include "failure/gpcollection.hpp"
#include "failure/mccollection.hpp"
#include "failure/planesearch.hpp"
#include "math/goldensearch.hpp"
#include "mechanics/lamina.hpp"
#include "mechanics/lamina_stress.hpp"

#include "alloc_count.hpp"

using namespace taviro;

namespace {

// T300/BSL914C (WWFE-I), MPa.
constexpr double Xt = 1500.0, Xc = 900.0, Yt = 27.0, Yc = 200.0, SL = 80.0, G12 = 5500.0, E1 = 138000.0,
                 E2 = 11000.0, NU12 = 0.28;

void clear_errors() {
  int reset = 0;
  errorhandling::rsxerr(reset, true);
}

std::string message() {
  std::string m(errorhandling::errstring, errorhandling::kMessageLength);
  return m.substr(0, m.find_last_not_of(' ') + 1);
}

bool rel_close(double a, double b, double tol) { return std::abs(a - b) <= tol * std::max(std::abs(b), 1e-300); }

}  // namespace

TEST(omitted_a0_uses_the_stored_53_degree_values) {
  const double a0 = 53.0;
  const double s[5] = {-120.0, 10.0, 50.0, 15.0, 8.0};
  CHECK(rel_close(mccollection::MCrckLaRC05(s[0], s[1], s[2], s[3], s[4], Yt, Yc, SL),
                  mccollection::MCrckLaRC05(s[0], s[1], s[2], s[3], s[4], Yt, Yc, SL, &a0), 1e-13));
  CHECK(rel_close(mccollection::MCrckCamanho(s[0], s[1], s[2], s[3], s[4], Yt, Yc, SL, 60.0),
                  mccollection::MCrckCamanho(s[0], s[1], s[2], s[3], s[4], Yt, Yc, SL, 60.0, nullptr, &a0), 1e-13));
  CHECK(rel_close(mccollection::MCrckWiegand(s[0], s[1], s[2], s[3], s[4], Yt, Yc, SL),
                  mccollection::MCrckWiegand(s[0], s[1], s[2], s[3], s[4], Yt, Yc, SL, nullptr, &a0), 1e-13));
  CHECK(rel_close(fbcollection::FBLaRC05(-Xc, 0, 0, 0, 0, 0, Xt, Xc, Yt, Yc, SL, G12), 1.0, 1e-12));
  CHECK(rel_close(fbcollection::FBLaRC04(-Xc, 0, 0, 0, 0, 0, Xt, Xc, Yt, Yc, SL, E1, E2, G12, NU12), 1.0, 1e-12));
  // The stored values themselves.
  const failure::LarcAngle stored = failure::larc_angle(nullptr), computed = failure::larc_angle(&a0);
  CHECK(rel_close(stored.eta_t, computed.eta_t, 1e-14));
  CHECK(rel_close(stored.cos_a0, computed.cos_a0, 1e-14));
  CHECK(rel_close(stored.fac, computed.fac, 1e-14));
  CHECK(rel_close(stored.eta_tw, computed.eta_tw, 1e-14));
  CHECK(rel_close(stored.tan2, computed.tan2, 1e-14));
}

TEST(library_defaults_of_the_search) {
  // A state whose SPC3D maximum lies inside a step, away from the planes
  // SPC3D evaluates besides its search.
  const double s[5] = {-77.0, -16.0, -21.0, -31.0, 3.0};
  const double two = 2.0, five = 5.0;
  auto spc = [&](const double* step) {
    double theta = -1.0;
    return mccollection::MCrckSPC3D(s[0], s[1], s[2], s[3], s[4], Xt, Xc, Yt, Yc, Yt, Yc, SL, SL, 60.0, nullptr,
                                    &theta, nullptr, step);
  };
  CHECK_EQ(spc(nullptr), spc(&two));
  CHECK(spc(nullptr) != spc(&five));
  // Omitted gsflag scans.
  const int scan = 0, golden = 1;
  const double p0 = mccollection::MCrckPuck(s[0], s[1], s[2], s[3], s[4], Yt, Yc, SL);
  CHECK_EQ(p0, mccollection::MCrckPuck(s[0], s[1], s[2], s[3], s[4], Yt, Yc, SL, nullptr, nullptr, &five, &scan));
  CHECK(p0 != mccollection::MCrckPuck(s[0], s[1], s[2], s[3], s[4], Yt, Yc, SL, nullptr, nullptr, &five, &golden));
}

TEST(larc04_default_toughness_ratio_is_single_precision) {
  const double s22 = 13.5;
  const double effort = mccollection::MCrckLaRC04(0.0, s22, 0.0, 0.0, 0.0, 0.0, Xt, Xc, Yt, Yc, SL, E1, E2, G12, NU12);
  const double g = 0.3499999940395355, r = s22 / Yt;
  CHECK_EQ(effort, (1.0 - g) * r + g * r * r);
  const double gc[2] = {2.0, 0.0};
  CHECK_EQ(effort, mccollection::MCrckLaRC04(0.0, s22, 0.0, 0.0, 0.0, 0.0, Xt, Xc, Yt, Yc, SL, E1, E2, G12, NU12, gc));
}

TEST(unusable_steps_from_material_data_are_recorded_and_give_zero) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const double bad[4] = {0.0, -5.0, nan, inf};
  for (int gsflag = 0; gsflag <= 1; ++gsflag) {
    for (double step : bad) {
      double theta = -1.0;
      int tc = 0;
      clear_errors();
      CHECK_EQ(mccollection::MCrckPuck(-150.0, 0, 90.0, 0, 0, Yt, Yc, SL, &theta, nullptr, &step, &gsflag, &tc), 0.0);
      CHECK_EQ(theta, -1.0);
      CHECK_EQ(tc, 0);
      CHECK_EQ(errorhandling::errstat, -2);
      CHECK(message() == "Fracture-plane search: the step must be positive and finite");
      clear_errors();
      CHECK_EQ(mccollection::MCrckLaRC04(-10.0, -150.0, 0, 90.0, 0, 0, Xt, Xc, Yt, Yc, SL, E1, E2, G12, NU12,
                                         nullptr, nullptr, &theta, &step, nullptr, &gsflag),
               0.0);
      CHECK_EQ(errorhandling::errstat, -2);
      clear_errors();
      CHECK_EQ(fbcollection::FBLaRC05(-Xc, 0, 0, 0, 0, 0, Xt, Xc, Yt, Yc, SL, G12, nullptr, &step, &gsflag), 0.0);
      CHECK_EQ(errorhandling::errstat, -2);
      clear_errors();
      CHECK_EQ(fbcollection::FBLaRC05_is(-Xc, 0, 0, 0, 0, 0, Xt, Xc, Yt, 70.0, SL, G12, nullptr, &step, &gsflag), 0.0);
      CHECK_EQ(errorhandling::errstat, -2);
    }
  }
  // No search, no check: LaRC04 in transverse tension and fibre tension.
  clear_errors();
  const double zero = 0.0;
  CHECK(mccollection::MCrckLaRC04(0.0, 10.0, 0, 0, 0, 0, Xt, Xc, Yt, Yc, SL, E1, E2, G12, NU12, nullptr, nullptr,
                                  nullptr, &zero) > 0.0);
  CHECK(fbcollection::FBLaRC05(100.0, 0, 0, 0, 0, 0, Xt, Xc, Yt, Yc, SL, G12, nullptr, &zero) > 0.0);
  CHECK_EQ(errorhandling::errstat, 0);
  clear_errors();
}

TEST(kink_plane_stress_matches_the_lamina_rotations) {
  // The LaRC05 fibre search forms the kink-plane stress in closed form;
  // at every psi of the scan it equals the lamina rotation followed by the
  // Nye stress transformation.  Checked through the search maximum against
  // a search driven here with failure::misaligned_stress.
  const double s[6] = {-700.0, -40.0, 15.0, 30.0, -20.0, 12.0};
  const failure::LarcAngle a = failure::larc_angle(nullptr);
  const double st = Yc * a.cos_a0 * a.fac, eta_t = a.eta_t, eta_l = eta_t * SL / st;
  const double phi_c = failure::larc_phi_c(SL, Xc, eta_l);
  const double phi0 = phi_c - Xc * phi_c / G12;
  double best = 0.0;
  const double step = 5.0 * 0.017453292519943295;
  for (double psi = 0.0; psi <= 3.141592653589793; psi += step) {
    double m[6];
    failure::misaligned_stress(s, psi, phi0, G12, m);
    // The face of the misaligned 2-axis: m22, m12, m23.
    const double sn = m[1], t1 = m[3], tt = m[5];
    const double f = std::pow(tt / (st - eta_t * sn), 2) + std::pow(t1 / (SL - eta_l * sn), 2) +
                     std::pow(std::max(sn, 0.0) / Yt, 2);
    if (f > best) best = f;
  }
  const double effort = fbcollection::FBLaRC05(s[0], s[1], s[2], s[3], s[4], s[5], Xt, Xc, Yt, Yc, SL, G12);
  CHECK(rel_close(effort, best, 1e-12));
}

TEST(ha_writes_life_only_at_failure) {
  const double low[6] = {10.0, 0, 0, 0, 0, 0}, high[6] = {100.0, 0, 0, 0, 0, 0};
  double d, di1, dm, i1cr, mcr, life = 7.0;
  gpcollection::GPHa(low, 60.0, 110.0, 2.0, d, di1, dm, i1cr, mcr, life);
  CHECK(d < 1.0);
  CHECK_EQ(life, 7.0);
  gpcollection::GPHa(high, 60.0, 110.0, 2.0, d, di1, dm, i1cr, mcr, life);
  CHECK_EQ(d, 1.0);
  CHECK_EQ(life, 1.0);
}

namespace {

// A failure function of Puck's form on the tractions of the plane whose
// cosine and sine are c and s: the function the searches below maximise.
struct PlaneFunction {
  double s22, s33, s12, s13, s23;
  double operator()(double c, double s) const {
    const double cc = c * c, ss = s * s, sc = s * c;
    const double sn = s33 * cc + s22 * ss - 2.0 * s23 * sc, t1 = s13 * c - s12 * s;
    const double tt = (s33 - s22) * sc + s23 * (cc - ss);
    const double shear = (tt / 84.0) * (tt / 84.0) + (t1 / SL) * (t1 / SL);
    const double tension = sn > 0.0 ? sn / Yt : 0.0;
    return std::sqrt(shear + tension * tension) + 0.2 * (sn < 0.0 ? sn / Yc : 0.0);
  }
};

// The search of `math` driven as its reverse communication asks, with the
// cosine and sine of every abscissa from std::cos and std::sin.
failure::SearchResult reference_search(const PlaneFunction& f, double xlow, double xup, double dx, int gsflag,
                                       int npoints) {
  double x[200], y[200], xmove[4] = {}, ymove[4] = {}, lplimits[2], xi = 0.0, yi = 0.0, step = dx;
  double defaultvalue = xup;
  int increment = 0, proc = 0, xdir = 0;
  bool golden = false, finish = false, update = false;
  math::IniGoldenSearch(x, y, xmove, lplimits, increment, proc, golden, finish, xlow, xup, dx, gsflag, npoints);
  while (!finish) {
    math::GSSAFE(xi, yi, step, x, y, xmove, ymove, lplimits, xdir, increment, proc, golden, update, finish,
                 defaultvalue, npoints);
    if (update) yi = f(std::cos(xi), std::sin(xi));
  }
  return {yi, xi, true, false};
}

// Pseudo-random transverse stress states (a fixed linear congruential
// sequence), MPa.
struct States {
  unsigned long long seed = 12345;
  double next() {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return (static_cast<double>(seed >> 11) / 9007199254740992.0 - 0.5) * 400.0;
  }
  PlaneFunction state() { return {next(), next(), next(), next(), next()}; }
};

constexpr double kDeg = 0.017453292519943295;

}  // namespace

TEST(scan_on_the_default_grids_is_the_search_with_library_trig_to_the_last_bit) {
  // The grids the criteria scan by default: the cosine and sine come from
  // tables of std::cos and std::sin, so maximum and angle are those of the
  // search driven with them, bit for bit.
  struct Grid {
    double xlow, xup, dx;
  };
  const Grid grids[] = {{0.0, 3.141592653589793, 5.0 * kDeg},
                        {-3.141592653589793, 3.141592653589793, 5.0 * kDeg},
                        {2.0 * kDeg, 178.0 * kDeg, 2.0 * kDeg},
                        {2.0 * kDeg, 178.0 * kDeg, 5.0 * kDeg},
                        {178.0 * kDeg, 182.0 * kDeg, 1.0 * kDeg}};
  States states;
  for (const Grid& g : grids) {
    for (int k = 0; k < 200; ++k) {
      const PlaneFunction f = states.state();
      const failure::SearchResult r = failure::plane_search(
          [&](double, double c, double s) { return f(c, s); }, g.xlow, g.xup, g.dx, 0, 100, true);
      const failure::SearchResult ref = reference_search(f, g.xlow, g.xup, g.dx, 0, 100);
      CHECK_EQ(r.value, ref.value);
      CHECK_EQ(r.angle, ref.angle);
      CHECK(!r.nan);
    }
  }
}

TEST(scan_on_other_grids_stays_within_1e_14_of_the_library_trig) {
  // Beyond a table the cosine and sine follow the abscissae by the addition
  // theorem; the maximum stays within 1e-14 relative of the search driven
  // with std::cos and std::sin, at one of its angles.
  struct Grid {
    double xlow, xup, dx;
  };
  const Grid grids[] = {{0.0, 3.141592653589793, 1.0 * kDeg},     {0.0, 3.141592653589793, 0.1 * kDeg},
                        {0.0, 3.141592653589793, 2.5 * kDeg},     {-3.141592653589793, 3.141592653589793, 0.7 * kDeg},
                        {0.3, 3.141592653589793, 5.0 * kDeg},     {0.0, 6.0, 5.0 * kDeg},  // beyond the table
                        {2.0 * kDeg, 178.0 * kDeg, 0.37 * kDeg}};
  States states;
  double worst = 0.0;
  for (const Grid& g : grids) {
    for (int k = 0; k < 100; ++k) {
      const PlaneFunction f = states.state();
      const failure::SearchResult r = failure::plane_search(
          [&](double, double c, double s) { return f(c, s); }, g.xlow, g.xup, g.dx, 0, 100, true);
      const failure::SearchResult ref = reference_search(f, g.xlow, g.xup, g.dx, 0, 100);
      const double err = std::abs(r.value - ref.value) / ref.value;
      worst = std::max(worst, err);
      CHECK(err <= 1e-14);
      // The angle is an abscissa of the scan whose value is the maximum.
      CHECK(std::abs(f(std::cos(r.angle), std::sin(r.angle)) - ref.value) <= 1e-14 * ref.value);
    }
  }
  std::printf("  largest relative difference of the scan maximum: %.2e\n", worst);
}

namespace {

// The largest value (the first on ties) of the points a golden-section
// search of `math` evaluates on [xlow, xup], the parabola vertex included,
// driven with std::cos and std::sin; the first two abscissae take the
// values `ends` where given.
void reference_golden_points(const PlaneFunction& f, double xlow, double xup, double dx, const double* ends,
                             double& best, double& at, bool& any) {
  double x[200], y[200], xmove[4] = {}, ymove[4] = {}, lplimits[2], xi = 0.0, yi = 0.0, step = dx;
  double defaultvalue = xup;
  int increment = 0, proc = 0, xdir = 0, evaluated = 0;
  bool golden = false, finish = false, update = false;
  math::IniGoldenSearch(x, y, xmove, lplimits, increment, proc, golden, finish, xlow, xup, dx, 1, 100);
  while (!finish) {
    math::GSSAFE(xi, yi, step, x, y, xmove, ymove, lplimits, xdir, increment, proc, golden, update, finish,
                 defaultvalue, 100);
    if (!update) continue;
    if (ends && evaluated < 2) {
      yi = ends[evaluated++];
      continue;
    }
    yi = f(std::cos(xi), std::sin(xi));
    ++evaluated;
    if (!any || yi > best) best = yi, at = xi, any = true;
  }
}

// The golden section checked by the scan, written out: the golden-section
// search on [xlow, xup], the scan xlow, xlow + dx, ..., and a golden
// section on the two scan steps about every scan point above the one
// before and not below the one after (the first and the last judged by
// their one neighbour); the largest value any of them evaluated.
failure::SearchResult reference_checked(const PlaneFunction& f, double xlow, double xup, double dx) {
  double best = 0.0, at = 0.0;
  bool any = false;
  reference_golden_points(f, xlow, xup, dx, nullptr, best, at, any);
  std::vector<double> xs, ys;
  for (double x = xlow; x <= xup; x += dx) {
    xs.push_back(x);
    ys.push_back(f(std::cos(x), std::sin(x)));
    if (ys.back() > best) best = ys.back(), at = x;
  }
  const std::size_t n = xs.size();
  for (std::size_t k = 0; k < n; ++k) {
    if (k > 0 && !(ys[k] > ys[k - 1])) continue;
    if (k + 1 < n && !(ys[k] >= ys[k + 1])) continue;
    const std::size_t lo = k > 0 ? k - 1 : k;
    if (k + 1 < n) {
      const double ends[2] = {ys[lo], ys[k + 1]};
      reference_golden_points(f, xs[lo], xs[k + 1], dx, ends, best, at, any);
    } else {
      reference_golden_points(f, xs[lo], std::min(xup, xs[k] + dx), dx, nullptr, best, at, any);
    }
  }
  return {best, at, true, false};
}

}  // namespace

TEST(golden_section_is_the_largest_value_its_searches_evaluate) {
  // On the default grids (whose scan takes its cosine and sine from tables
  // of std::cos and std::sin) the result is, bit for bit, the largest value
  // of the golden sections and the scan written out above; elsewhere to
  // the rounding of the scan's trigonometry, at a plane whose value it is.
  // It is never below the scan's best value nor below the largest value of
  // the golden section alone.
  States states;
  const double intervals[3][2] = {{0.0, 3.141592653589793}, {-3.141592653589793, 3.141592653589793}, {0.2, 2.9}};
  for (const auto& iv : intervals) {
    for (double tol : {5.0 * kDeg, 0.01 * kDeg}) {
      const bool tabled = tol == 5.0 * kDeg && iv[0] != 0.2;
      for (int k = 0; k < 100; ++k) {
        const PlaneFunction f = states.state();
        const failure::SearchResult r = failure::plane_search(
            [&](double, double c, double s) { return f(c, s); }, iv[0], iv[1], tol, 1, 100, true);
        const failure::SearchResult ref = reference_checked(f, iv[0], iv[1], tol);
        if (tabled) {
          CHECK_EQ(r.value, ref.value);
          CHECK_EQ(r.angle, ref.angle);
        } else {
          CHECK(rel_close(r.value, ref.value, 1e-13));
          CHECK(rel_close(f(std::cos(r.angle), std::sin(r.angle)), r.value, 1e-13));
        }
        const failure::SearchResult scan = reference_search(f, iv[0], iv[1], tol, 0, 100);
        CHECK(r.value >= scan.value * (1.0 - 1e-14));
        double alone = 0.0, at = 0.0;
        bool any = false;
        reference_golden_points(f, iv[0], iv[1], tol, nullptr, alone, at, any);
        CHECK(r.value >= alone * (1.0 - 1e-14));
      }
    }
  }
}

TEST(golden_section_is_checked_also_with_a_step_too_fine_for_a_scan) {
  // Two peaks, the golden section stopping on the lower one: the check
  // moves the result to the higher peak, also where the step would exceed
  // the largest number of trial angles (the check then steps by the
  // interval over that number).
  auto f = [](double x, double, double) {
    return 1.0 + 0.2 * std::exp(-std::pow((x - 2.0) / 0.2, 2)) + 0.5 * std::exp(-std::pow((x - 0.3) / 0.05, 2));
  };
  const failure::SearchResult coarse = failure::plane_search(f, 0.0, 3.141592653589793, 1.0 * kDeg, 1, 100, true);
  CHECK(coarse.value > 1.45);
  CHECK(std::abs(coarse.angle - 0.3) <= 1.0 * kDeg);
  const double fine = 3.141592653589793 / (failure::kMaxScanAngles * 1.5);
  const failure::SearchResult checked = failure::plane_search(f, 0.0, 3.141592653589793, fine, 1, 100, true);
  CHECK(checked.value >= 1.5 - 1e-9);
  CHECK(std::abs(checked.angle - 0.3) <= 1e-5);
}

TEST(scan_keeps_the_first_of_ties_and_a_value_above_zero) {
  // Values never above 0: the search's start point (0, 0), not xlow.
  const failure::SearchResult none = failure::plane_search(
      [](double, double, double) { return -1.0; }, 0.5, 3.0, 5.0 * kDeg, 0, 100, true);
  CHECK_EQ(none.value, 0.0);
  CHECK_EQ(none.angle, 0.0);
  // A plateau: the first abscissa of the largest value.
  const failure::SearchResult tie = failure::plane_search(
      [](double x, double, double) { return x > 1.0 && x < 2.0 ? 2.0 : 1.0; }, 0.0, 3.141592653589793, 5.0 * kDeg,
      0, 100, true);
  CHECK_EQ(tie.value, 2.0);
  CHECK(tie.angle > 1.0 && tie.angle - 5.0 * kDeg <= 1.0);
}

TEST(a_trial_value_that_is_not_a_number_counts_only_for_a_stress_that_is_not_finite) {
  auto f = [](double x, double, double) { return x == 0.0 ? std::nan("") : 0.5 + 0.1 * x; };
  for (int gsflag = 0; gsflag <= 1; ++gsflag) {
    const failure::SearchResult finite = failure::plane_search(f, 0.0, 3.141592653589793, 5.0 * kDeg, gsflag, 100,
                                                               true);
    CHECK(finite.nan);
    CHECK(std::isfinite(finite.value));
    const failure::SearchResult infinite = failure::plane_search(f, 0.0, 3.141592653589793, 5.0 * kDeg, gsflag,
                                                                 100, false);
    CHECK(std::isnan(infinite.value));
    CHECK_EQ(infinite.angle, finite.angle);
  }
}

TEST(criteria_do_not_allocate) {
  const long before = g_allocations.load();
  double sink = 0.0;
  const int golden = 1;
  const double xint = -0.5;
  for (int k = 0; k < 3; ++k) {
    double theta = -1.0;
    int tc = 0;
    const double v = -50.0 * k;
    sink += gpcollection::GPPolynomial(v, 10, 5, 20, 3, 2, Xt, Xc, Yt, Yc, Yt, Yc, SL, SL, 60.0, &xint);
    sink += gpcollection::GPPolyCamanho(v, 10, 5, 20, 3, 2, Xt, Xc, Yt, Yc, SL, SL, 60.0);
    sink += mccollection::MCrckPuck(v, 10, 40, 3, 2, Yt, Yc, SL, &theta, nullptr, nullptr, nullptr, &tc);
    sink += mccollection::MCrckPuck(v, 10, 40, 3, 2, Yt, Yc, SL, &theta, nullptr, nullptr, &golden, &tc);
    sink += mccollection::MCrckLaRC05(v, 10, 40, 3, 2, Yt, Yc, SL, nullptr, &theta);
    sink += mccollection::MCrckLaRC04(-1000.0, v, 10, 40, 3, 2, Xt, Xc, Yt, Yc, SL, E1, E2, G12, NU12);
    sink += mccollection::MCrckCamanho(v, 10, 40, 3, 2, Yt, Yc, SL, 60.0, &theta);
    sink += mccollection::MCrckWiegand(v, 10, 40, 3, 2, Yt, Yc, SL, &theta);
    sink += mccollection::MCrckSPC3D(v, 10, 40, 3, 2, Xt, Xc, Yt, Yc, Yt, Yc, SL, SL, 60.0);
    sink += mccollection::MCrckVDI2014(-300.0, v, 10, 40, 3, 2, Xt, Xc, Yt, Yc, SL, &theta);
    sink += fbcollection::FBLaRC05(-800.0 + v, 10, 5, 40, 3, 2, Xt, Xc, Yt, Yc, SL, G12);
    sink += fbcollection::FBLaRC05_is(-800.0 + v, 10, 5, 40, 3, 2, Xt, Xc, Yt, 70.0, SL, G12);
    sink += fbcollection::FBLaRC04(-800.0 + v, 10, 5, 40, 3, 2, Xt, Xc, Yt, Yc, SL, E1, E2, G12, NU12);
    const double sv[6] = {v, 10, 5, 40, 3, 2};
    sink += fbcollection::FBBahei(sv, Xt, Yt, SL, 60.0, 0.3, 6);
  }
  CHECK_EQ(g_allocations.load() - before, 0L);
  CHECK(std::isfinite(sink));
}

int main() { return check::run_all(); }
