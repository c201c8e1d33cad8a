#include "mechanics/resin.hpp"

#include <cmath>
#include <cstdint>

#include "core/errorhandling.hpp"
#include "core/fortio.hpp"
#include "core/state.hpp"
#include "core/stringhandling.hpp"
#include "math/lapack.hpp"
#include "math/polynomial.hpp"
#include "math/unitscale.hpp"
#include "mechanics/cancellation.hpp"

namespace taviro::resin {

namespace {

// Temperatures (kelvin) of the reference set of the modulus law and the
// bound of the law.
constexpr double kRoomA = 293.0;
constexpr double kRoomB = 293.15;
constexpr double kZeroCelsius = 273.15;

// Members of the two sets ordered by temperature; `v(k)` interpolates
// member k (0-based) at temp.
struct Sets {
  const double* low;
  const double* high;
  double tl, th;
  double temp;
  int region;  // -1 below TL, +1 above TH, 0 between
  double v(int k) const {
    if (region > 0) return high[k];
    if (region < 0 || th == tl) return low[k];
    return low[k] + (high[k] - low[k]) / (th - tl) * (temp - tl);
  }
};

// Sets of `n` members at props(1..n) and props(n+2..2n+1), their
// temperatures at props(n+1) and props(2n+2); with equal temperatures the
// second set is the low one.  A temperature above TH takes the high set and
// one below TL the low set, also when the two are equal; exactly at equal
// temperatures the low set holds.
Sets order_sets(const double* props, int n, double temp) {
  const double* s1 = props;
  const double* s2 = props + n + 1;
  const double t1 = props[n], t2 = props[2 * n + 1];
  Sets s{};
  if (t1 < t2) {
    s.low = s1, s.high = s2, s.tl = t1, s.th = t2;
  } else {
    s.low = s2, s.high = s1, s.tl = t2, s.th = t1;
  }
  s.temp = temp;
  s.region = temp < s.tl ? -1 : (temp > s.th ? 1 : 0);
  return s;
}

// The set at room temperature (293 K or 293.15 K, the low set tested first),
// or null.
const double* reference_set(const Sets& s) {
  if (s.tl == kRoomA || s.tl == kRoomB) return s.low;
  if (s.th == kRoomA || s.th == kRoomB) return s.high;
  return nullptr;
}

// The modulus-temperature law with parameters q2, q1, q0, l1, l0, Ta, Tb,
// Tc, Td, exponent, Einf.  From Tc on the modulus decays from its value Ec'
// of the quadratic range at Tc towards Einf (a Weibull-type decay in the
// Celsius temperature).  Tb belongs to the linear range below it, so that
// a law continuous at Tb gives a continuous modulus.  Returns false where
// the range's formula needs a reference (eref) or low-temperature modulus
// (elow) that does not exist.
bool modulus_law(const double* p, double temp, const double* eref, const double* elow, double& e) {
  const double q2 = p[0], q1 = p[1], q0 = p[2], l1 = p[3], l0 = p[4];
  const double ta = p[5], tb = p[6], tc = p[7], td = p[8], ex = p[9], einf = p[10];
  const double theta = temp - kZeroCelsius;
  if (temp <= ta) {
    if (!elow) return false;
    e = *elow;
    return true;
  }
  if (!eref) return false;
  if (temp <= tb) {
    e = *eref * (l1 * theta + l0);
  } else if (temp < tc) {
    e = *eref * (q2 * theta * theta + q1 * theta + q0);
  } else {
    const double thc = tc - kZeroCelsius;
    const double ecp = *eref * (q2 * thc * thc + q1 * thc + q0);
    e = einf + (ecp - einf) * std::exp(-std::pow(theta / (td - kZeroCelsius), ex));
  }
  return true;
}

bool debug(int noel) { return debugdata::prints_debug(noel); }

// Copies rows 1..n of column `col` of block `blk` (1-based) of a table laid
// out (block, row, column).
void column(View<const double, 3> t, int blk, int col, int n, double* out) {
  for (int i = 1; i <= n; ++i) out[i - 1] = t(blk, i, col);
}

double interpolate(const double* x, const double* y, int n, double at, bool cubic) {
  double v = 0.0;
  const View<const double, 1> xs(x, n), ps(&at, 1);
  if (cubic)
    math::cubichermitianinterpolation(&v, xs, y, ps);
  else
    math::linearinterpolation(&v, xs, y, ps);
  return v;
}

// Interpolation in the strain direction of a table: outside the rows'
// range the nearest end row's value holds (the strains that index the
// tables are computed by the material and may run past the calibration).
// The table is still handed to the kernel, which checks it.
double interpolate_held(const double* x, const double* y, int n, double at, bool cubic) {
  if (n >= 1 && at < x[0]) {
    interpolate(x, y, n, x[0], cubic);
    return y[0];
  }
  if (n >= 1 && at > x[n - 1]) {
    interpolate(x, y, n, x[n - 1], cubic);
    return y[n - 1];
  }
  return interpolate(x, y, n, at, cubic);
}

// The shared lookup: column `col` over column 1 of blocks 1 and 2 at x0
// (end rows held beyond the table), then over the first two temperatures
// at temp.
bool lookup(View<const double, 3> t, int nrows, int col, double x0, double temp, bool cubic, double& value) {
  const auto& grid = materialdata::temperatures;
  if (nrows < 0) nrows = 0;
  if (t.extent(1) < 2 || t.extent(2) < nrows || t.extent(3) < col || !grid.allocated() || grid.extent(1) < 2) {
    value = 0.0;
    return false;
  }
  lapack::Work<double, 64> x(nrows), y(nrows);
  double yk[2];
  for (int blk = 1; blk <= 2; ++blk) {
    column(t, blk, 1, nrows, x.data());
    column(t, blk, col, nrows, y.data());
    yk[blk - 1] = interpolate_held(x.data(), y.data(), nrows, x0, cubic);
  }
  value = interpolate(grid.data(), yk, 2, temp, cubic);
  return true;
}

// `who` is the second part of the report and starts with its own blank: a
// report trims the trailing blanks of its first part.
bool table_lookup(const Allocatable<double, 3>& table, int nrows, int col, double x0, double temp, bool cubic,
                  double& value, const char* who) {
  if (!table.allocated() || !lookup(table.view(), nrows, col, x0, temp, cubic, value)) {
    value = 0.0;
    report(-2, "Calibration table or grid missing or too small in", who);
    return false;
  }
  return true;
}

}  // namespace

void GetResinProperties(const double* props, int nprops, double temp, double& e, double& nu, double& num,
                        double& gamma, double& degr, double& xt, double& xc, double& np, double& a_woehler,
                        double& exp_woehler, int noel) {
  e = nu = num = gamma = degr = xt = xc = np = a_woehler = exp_woehler = 0.0;
  if (nprops < 21 || (nprops >= 29 && nprops < 32)) {
    report(-2, "Unsupported number of properties in GetResinProperties");
    return;
  }
  const Sets s = order_sets(props, 9, temp);
  // Members: E, nu, num, xt, np, gamma, xc/xt, a_woehler, exp_woehler.
  e = s.v(0), nu = s.v(1), num = s.v(2), xt = s.v(3), np = s.v(4), gamma = s.v(5);
  xc = s.v(6) * xt;
  a_woehler = s.v(7), exp_woehler = s.v(8);
  degr = props[20];
  if (debug(noel)) {
    fortio::print("temp", temp);
    fortio::print("T1", s.tl);
    fortio::print("T2", s.th);
    fortio::print(s.region < 0 ? "E1 =" : (s.region > 0 ? "E2 =" : "E ="), e);
  }
  if (nprops >= 29 && temp > kRoomB) {
    const double* ref = reference_set(s);
    const double elow = s.low[0];
    double law = 0.0;
    if (modulus_law(props + 21, temp, ref ? &ref[0] : nullptr, s.tl < kRoomA ? &elow : nullptr, law)) e = law;
  }
  if (debug(noel)) fortio::print("E =", e);
}

void GetResinPlasticProperties(const double* props, int nprops, double temp, double eqplaststrain, double& et,
                               double& ec, double& g, double& nut, double& nuc, double& a0, double& a1,
                               double& alpha, double& degr, double& xt, double& xc, double& np,
                               double& a_woehler, double& exp_woehler) {
  et = ec = g = nut = nuc = a0 = a1 = alpha = degr = xt = xc = np = a_woehler = exp_woehler = 0.0;
  if (nprops < 25 || (nprops >= 26 && nprops < 36)) {
    report(-2, "Unsupported number of properties in GetResinPlasticProperties");
    return;
  }
  const Sets s = order_sets(props, 11, temp);
  // Members: Et, Ec, G, nut, nuc, alpha, xt, xc, np, a_woehler, exp_woehler.
  et = s.v(0), ec = s.v(1), g = s.v(2), nut = s.v(3), nuc = s.v(4), alpha = s.v(5);
  xt = s.v(6), xc = s.v(7), np = s.v(8), a_woehler = s.v(9), exp_woehler = s.v(10);
  degr = props[24];
  if (nprops >= 26) {
    const double* ref = reference_set(s);
    const bool has_low = s.tl < kRoomA;
    const double elow = s.low[0];
    double m = 0.0;
    const bool ok = modulus_law(props + 25, temp, ref ? &ref[0] : nullptr, has_low ? &elow : nullptr, m);
    if (ok && ref) {
      et = m;
      ec = ref[1] * m / ref[0];
      g = ref[2] * m / ref[0];
    }
  }
  GetFlowParameters(eqplaststrain, temp, a0, a1);
}

void GetResinOrthotropicProperties(const double* props, int nprops, double temp, double dt, const double* /*stran*/,
                                   const double* endstran, double& e1, double& e2, double& e3, double& nu12,
                                   double& nu13, double& nu23, double& nu21, double& nu31, double& nu32,
                                   double& g12, double& g13, double& g23, double& xt, double& xc, double& np,
                                   double& a_woehler, double& exp_woehler, double& degr, int noel, double d) {
  double e = 0.0, nu = 0.0, num = 0.0, gamma = 0.0;
  GetResinProperties(props, nprops, temp, e, nu, num, gamma, degr, xt, xc, np, a_woehler, exp_woehler, noel);
  const bool dbg = debug(noel);
  const auto& grid = materialdata::temperatures;
  double tl = temp;
  if (grid.allocated() && grid.extent(1) >= 1) {
    const double lo = grid(1), hi = grid(grid.extent(1));
    tl = tl < lo ? lo : (tl > hi ? hi : tl);
  }
  if (dbg) {
    fortio::print("eta", 0);
    fortio::print("dt", dt);
  }
  const bool broken = d >= 1.0 && degr < 1.0;
  double ei[3];
  for (int i = 0; i < 3; ++i) {
    double eta = 0.0;
    if (dbg) fortio::print("endstran(i)", i + 1, endstran[i]);
    if (!broken) {
      table_lookup(materialdata::normalprops, materialdata::nnormaldata, 2, endstran[i], tl, false, eta,
                   " GetResinOrthotropicProperties");
      if (dbg) fortio::print("alpha_0", eta);
    }
    ei[i] = endstran[i] == 0.0 ? e : e / (std::fabs(endstran[i]) * eta + 1.0);
  }
  e1 = ei[0], e2 = ei[1], e3 = ei[2];
  auto pair = [&](double a, double b, double& nuij, double& nuji) {
    nuji = 2.0 * nu / (a / b + 1.0);
    nuij = 2.0 * nu - nuji;
  };
  pair(e1, e2, nu12, nu21);
  pair(e1, e3, nu13, nu31);
  pair(e2, e3, nu23, nu32);
  const double g0 = e / (2.0 * (1.0 + nu));
  double gk[3];
  for (int k = 0; k < 3; ++k) {
    double eta = 0.0;
    const double s = endstran[3 + k];
    if (!broken) {
      table_lookup(materialdata::shearprops, materialdata::nsheardata, 2, s, tl, false, eta,
                   " GetResinOrthotropicProperties");
      if (dbg && k == 0) fortio::print("alpha 12 ohne vr", eta);
    }
    gk[k] = s == 0.0 ? g0 : g0 / (std::fabs(s) * eta + 1.0);
  }
  g12 = gk[0], g13 = gk[1], g23 = gk[2];
}

double GetExternalData(View<const double, 3> datafield, int ndata, double x0, double temp, std::string_view stype) {
  const bool cubic = stringhandling::match(stype, "C");
  double v = 0.0;
  if (!lookup(datafield, ndata, 2, x0, temp, cubic, v))
    report(-2, "Data table or temperature grid too small in GetExternalData");
  return v;
}

void GetFlowParameters(double eqplaststrain, double temp, double& a0, double& a1) {
  a0 = a1 = 0.0;
  if (!table_lookup(materialdata::flowprops, materialdata::nflowdata, 2, eqplaststrain, temp, true, a0,
                    " GetFlowParameters"))
    return;
  table_lookup(materialdata::flowprops, materialdata::nflowdata, 3, eqplaststrain, temp, true, a1,
               " GetFlowParameters");
}

void GetModulusFromTable(double eqstrain, double& e, double temp) {
  table_lookup(materialdata::secantprops, materialdata::nsecantdata, 2, eqstrain, temp, true, e,
               " GetModulusFromTable");
}

void EquivalentStrain(const double* given, double& eqstrain, int /*ndi*/, int ntens) {
  // Formed at the unit scale of the strain, so that the squares neither
  // underflow nor overflow (of degree 1 in the strain).
  const int n = ntens == 3 ? 3 : ntens == 4 ? 4 : 6;
  double strain[6];
  for (int i = 0; i < n; ++i) strain[i] = given[i];
  const int scale = math::ToUnitScale(strain, n);
  double sq = 0.0, trace = 0.0;
  if (ntens == 3) {
    sq = strain[0] * strain[0] + strain[1] * strain[1] + strain[2] * strain[2] / 2.0;
    trace = strain[0] + strain[1];
  } else if (ntens == 4) {
    sq = strain[0] * strain[0] + strain[1] * strain[1] + strain[2] * strain[2] + strain[3] * strain[3] / 2.0;
    trace = strain[0] + strain[1] + strain[2];
  } else {
    sq = strain[0] * strain[0] + strain[1] * strain[1] + strain[2] * strain[2] +
         (strain[3] * strain[3] + strain[4] * strain[4] + strain[5] * strain[5]) / 2.0;
    trace = strain[0] + strain[1] + strain[2];
  }
  const double mag = math::FromUnitScale(std::sqrt(sq), scale);
  // A trace within the rounding of its terms counts as 0: positive.
  const double largest = mechanics::LargestMagnitude(strain, ntens == 3 ? 2 : 3);
  eqstrain = mechanics::CancelledToZero(trace, largest) < 0.0 ? -mag : mag;
}

}  // namespace taviro::resin
