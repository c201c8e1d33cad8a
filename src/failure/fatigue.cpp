/*
 * Three fatigue kernels: unpacking a two-temperature Shokrieh property list, adding a life
 * fraction through a constant-life diagram and a Basquin law, and the signed equivalent stress of
 * a resin. GetShokriehProperties interpolates each of the 74 items of the two property sets
 * linearly in temperature, clamping outside their range. With a full list, it then replaces the
 * six moduli by a temperature law read from slots 151 to 159. GetFatigueLife reads the critical
 * stress ratio from the shared materialdata r_crit table, which must be allocated before the call,
 * and prints a trace when debugdata selects the element. GetEquivalentFatigueStress takes its
 * branch from the gradient ratio that GPHa returns.
 */
#include "failure/fatigue.hpp"

#include <cmath>

#include "core/errorhandling.hpp"
#include "core/fortio.hpp"
#include "core/state.hpp"
#include "failure/gpcollection.hpp"
#include "mechanics/lamina_stress.hpp"

namespace taviro::fatigue {

namespace {

// Each temperature set holds 74 items ending with its temperature, so the two sets fill slots 1 to
// 74 and 75 to 148.
constexpr int kSet = 74;  // items per property set

}  // namespace

void GetShokriehProperties(const double* props, double temp, double* eprops, double* xfprops, double* epsfprops,
                           double* alpha_t, double* alpha_c, double* beta_t, double* beta_c, double* lambda,
                           double* gamma, double* a, double* b, double* u, double* v, double& eta,
                           double& degr_fac, int nprops) {
  // Only 150 values, or 159 and more, pass; the temperature law reads slots up to 159.
  if (nprops < kShokriehBaseProps || (nprops > kShokriehBaseProps && nprops < kShokriehFullProps)) {
    for (double* r : {eprops, xfprops, epsfprops})
      for (int k = 0; k < 9; ++k) r[k] = 0.0;
    for (double* r : {alpha_t, alpha_c, beta_t, beta_c, lambda, gamma, a, b, u, v})
      for (int k = 0; k < 6; ++k) r[k] = 0.0;
    eta = 0.0;
    degr_fac = 0.0;
    report(-2, "GetShokriehProperties: needs 150 properties, or 159 with the temperature law.");
    return;
  }
  auto P = [props](int slot) { return props[slot - 1]; };  // 1-based slot
  const double T1 = P(74), T2 = P(148);
  const double* first = props;
  const double* second = props + kSet;
  // With T1 300 and T2 400, a temp of 350 takes each item halfway between the sets, and temps
  // outside that range clamp to the nearer set.
  const double* lower = (T1 < T2) ? first : second;
  const double* upper = (T1 < T2) ? second : first;
  const double t1 = (T1 < T2) ? T1 : T2;
  const double t2 = (T1 < T2) ? T2 : T1;
  const double T = temp;
  const bool same = t1 == t2;  // one temperature: the interpolation has no width

  double item[kSet];
  for (int i = 0; i < kSet; ++i) {
    if (T < t1)
      item[i] = lower[i];
    else if (T > t2)
      item[i] = upper[i];
    else if (same)
      item[i] = first[i];
    else
      item[i] = (upper[i] - lower[i]) / (t2 - t1) * (T - t1) + lower[i];
  }
  auto I = [&item](int k) { return item[k - 1]; };  // 1-based item

  for (int k = 0; k < 9; ++k) eprops[k] = item[k];
  if (nprops > kShokriehBaseProps) {
    const double c2 = P(151), c1 = P(152), c0 = P(153);
    const double tlow = P(154), tstar = P(155) - 273.15;
    const double tc = T - 273.15;
    const double f293 = c2 * 19.85 * 19.85 + c1 * 19.85 + c0;
    // From 293 K on the factors decay from their room-temperature values
    // (f293, 1) towards the asymptotic factors of slots 156 and 158.
    for (int k = 1; k < 6; ++k) {
      // Up to tlow the colder set's modulus stands; from tlow to 293 K a quadratic in Celsius
      // scales the first set's value.
      if (T <= tlow)
        eprops[k] = lower[k];
      else if (T < 293.0)
        eprops[k] = (c2 * tc * tc + c1 * tc + c0) * first[k];
      else
        eprops[k] = (P(156) + (f293 - P(156)) * std::exp(-std::pow(tc / tstar, P(157)))) * first[k];
    }
    if (T <= t1)
      eprops[0] = lower[0];
    else if (T <= 293.0)
      eprops[0] = same ? first[0] : (upper[0] - lower[0]) / (t2 - t1) * (T - t1) + lower[0];
    else
      eprops[0] = (P(158) + (1.0 - P(158)) * std::exp(-std::pow(tc / tstar, P(159)))) * first[0];
  }

  xfprops[0] = I(10);
  xfprops[1] = -std::fabs(I(13));
  xfprops[2] = I(11);
  xfprops[3] = -std::fabs(I(14));
  xfprops[4] = I(12);
  xfprops[5] = -std::fabs(I(15));
  xfprops[6] = I(16);
  xfprops[7] = I(17);
  xfprops[8] = I(18);
  const int modulus[9] = {0, 0, 1, 1, 2, 2, 3, 4, 5};
  // Slot pairs 0-1, 2-3 and 4-5 divide by eprops 0, 1 and 2, and slots 6 to 8 divide by eprops 3
  // to 5.
  for (int k = 0; k < 9; ++k) epsfprops[k] = xfprops[k] / eprops[modulus[k]];

  // Components 4 to 6 read the same items for tension and for compression.
  const int at[6] = {19, 21, 23, 25, 26, 27}, ac[6] = {20, 22, 24, 25, 26, 27};
  const int bt[6] = {28, 30, 32, 34, 35, 36}, bc[6] = {29, 31, 33, 34, 35, 36};
  for (int k = 0; k < 6; ++k) {
    alpha_t[k] = I(at[k]);
    alpha_c[k] = I(ac[k]);
    beta_t[k] = I(bt[k]);
    beta_c[k] = I(bc[k]);
    lambda[k] = I(37 + k);
    gamma[k] = I(43 + k);
    a[k] = I(49 + 2 * k);
    b[k] = I(50 + 2 * k);
    u[k] = I(62 + k);
    v[k] = I(68 + k);
  }
  eta = I(61);
  degr_fac = P(150);
}

void GetFatigueLife(double eq_min, double eq_max, double a_woehler, double exp_woehler, double /*alpha*/,
                    double dn, double& nf, double& life, int noel) {
  using fortio::print;
  const auto& rc_table = materialdata::r_crit;
  if (!rc_table.allocated() || rc_table.size() < 1) {
    report(-2, "GetFatigueLife: no critical stress ratio (materialdata r_crit is empty).");
    return;
  }
  const double rc = rc_table.data()[0];
  // An rc of 0.1 gives m_crit = 0.9 / 1.1, about 0.818.
  const double m_crit = (1.0 - rc) / (1.0 + rc);
  const double eq_m = (eq_min + eq_max) / 2.0;
  const double eq_a = (eq_max - eq_min) / 2.0;
  const bool dbg = debugdata::prints_debug(noel);
  if (dbg) {
    fortio::ListWriter w;
    w << "R_crit";
    for (index_t k = 0; k < rc_table.size(); ++k) w << rc_table.data()[k];
    w.print();
    print("eq_min", eq_min);
    print("eq_max", eq_max);
    print("eq_m", eq_m);
    print("eq_a", eq_a);
    print("m_crit", m_crit);
  }
  double f;
  // A zero mean uses the amplitude alone, so eq_min and eq_max both zero give f = 0.
  if (eq_m == 0.0) {
    f = m_crit * eq_a / (m_crit + eq_a);
  } else {
    const double ratio = eq_a / eq_m;
    // For eq_min 0.2 and eq_max 0.6, eq_m is 0.4 and eq_a is 0.2, so the ratio 0.5 takes the first
    // formula.
    if (ratio >= 0.0 || std::fabs(ratio) >= std::fabs(m_crit))
      f = m_crit * eq_a / ((1.0 - eq_m) * m_crit + eq_a);
    else
      f = m_crit * std::fabs(rc) * eq_a / ((eq_m + std::fabs(rc)) * m_crit - eq_a);
  }
  nf = std::pow(f / a_woehler, 1.0 / exp_woehler);
  if (dbg) {
    print("f", f);
    print("Nf", nf);
  }
  // Rounding through float turns 100000001 cycles into 100000000.
  const double dn_single = static_cast<double>(static_cast<float>(dn));
  const double next = life + dn_single / nf;
  if (next > life) life = next;  // a NaN or a negative increment keeps the life
  if (life > 1.0) life = 1.0;
}

void GetEquivalentFatigueStress(const double* stress, double xt, double xc, double np, double& eq_stress) {
  double d = 0.0, di1 = 0.0, dmises = 0.0, i1cr = 0.0, misescr = 0.0, life = 0.0;
  gpcollection::GPHa(stress, xt, xc, np, d, di1, dmises, i1cr, misescr, life);
  const double r = std::fabs(xc / xt);
  const double i1 = stress[0] + stress[1] + stress[2];
  const double svm = lamina::GetMisesStress(stress, 6);
  const double disc = (r - 1.0) * (r - 1.0) * i1 * i1 + 4.0 * r * svm * svm;
  // Below -0.05 the root is negated and not divided by 2 r.
  if (di1 / dmises >= -0.05)
    eq_stress = ((r - 1.0) * i1 + std::sqrt(disc)) / (2.0 * r);
  else
    eq_stress = -((r - 1.0) * i1 + std::sqrt(disc)) / 2.0;
}

}  // namespace taviro::fatigue
