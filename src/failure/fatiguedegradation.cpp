/*
 * Turns failure indices and load cycles into fractions of a ply's pristine moduli and strengths.
 * The sudden paths go through discount_rule. It sets a failed fibre or matrix index to exactly 1,
 * lowers the degraded values to a factor of the pristine ones, and then derives the fractions de
 * and df and the three Poisson entries from them. GradualDegradation derives a fatigue life N_f
 * from a cycle's peaks and bottoms. In mode 1 it adds the jump to the consumed life nm and lowers
 * the fractions by the residual law; in mode 2 it finds the equivalent cycle number from the
 * current strength and returns the allowable next jump cjump_nf. The remaining functions blend
 * damage over time or average it over plies.
 */
#include "failure/fatiguedegradation.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include "core/errorhandling.hpp"
#include "core/fortio.hpp"
#include "core/state.hpp"
#include "core/stop.hpp"

namespace taviro::degradation {

namespace {

constexpr double kHuge = std::numeric_limits<double>::max();
constexpr double kL4 = 0.6020599913279624;  // log10(4)
// Upper bound of log_cjump_nf, so the jump found from it stays finite.
constexpr double kLogHuge = 308.25471555991675;
// A life at or above this is taken as below the fatigue limit: mode 2 then leaves the fractions
// and nm alone and returns nf as the jump.
constexpr double kFatLimit = 1e20;

// Smaller / larger of two values; a NaN first argument is kept by min_keep
// (a non-finite ratio passes through), max_num ignores a NaN.
inline double min_keep(double x, double y) { return (y < x) ? y : x; }
inline double max_num(double x, double y) {
  if (std::isnan(x)) return y;
  return (y > x) ? y : x;
}

// The discount of one failure mode: moduli k0..5 and strengths j0..8 from
// the given first index (0-based).
void discount(double* degpe, double* degps, const double* pe, const double* ps, double fac, int kfirst,
              int jfirst) {
  // The matrix mode starts at modulus 1 and strength 2, so E1 and the first two strengths are
  // kept. copysign keeps each strength's sign, so a negative compressive strength stays negative.
  for (int k = kfirst; k < 6; ++k) degpe[k] = min_keep(fac * pe[k], degpe[k]);
  for (int j = jfirst; j < 9; ++j)
    degps[j] = std::copysign(min_keep(std::fabs(degps[j]), std::fabs(fac * ps[j])), ps[j]);
}

void discount_rule(double* degpe, double* degps, const double* pe, const double* ps, double* de, double* df,
                   double& g_f, double& g_m, const double* ttol, double fac_f, double fac_m, const double* nm) {
  // If all six lives are -1, none is given; any other entry makes all six count against ttol[1].
  double extra[6] = {0, 0, 0, 0, 0, 0};
  if (nm) {
    bool given = false;
    for (int k = 0; k < 6; ++k) given = given || nm[k] != -1.0;
    if (given)
      for (int k = 0; k < 6; ++k) extra[k] = nm[k];
  }
  const double gm_in = g_m;
  // Fibre mode: the fibre index at ttol[0], or the life of slot 0 above ttol[1].
  if (g_f >= ttol[0] || extra[0] > ttol[1]) {
    g_f = 1.0;
    discount(degpe, degps, pe, ps, fac_f, 0, 0);
  }
  bool matrix = gm_in >= ttol[0];
  // Matrix mode: the matrix index, or any of lives 1 to 5.
  for (int k = 1; k < 6; ++k) matrix = matrix || extra[k] > ttol[1];
  if (matrix) {
    g_m = 1.0;
    discount(degpe, degps, pe, ps, fac_m, 1, 2);
  }
  // Fractions are degraded over pristine values and never rise above their old value. Example:
  // pe[0] 100, degpe[0] 10 gives de[0] 0.1. Poisson entries 6 and 7 follow the E1 fraction, and
  // entry 8 follows the E2 fraction.
  for (int k = 0; k < 6; ++k) de[k] = min_keep(degpe[k] / pe[k], de[k]);
  for (int j = 0; j < 9; ++j) df[j] = min_keep(degps[j] / ps[j], df[j]);
  degpe[6] = min_keep(de[0] * pe[6], degpe[6]);
  degpe[7] = min_keep(de[0] * pe[7], degpe[7]);
  degpe[8] = min_keep(de[1] * pe[8], degpe[8]);
}

// The list-directed trace line " <label> <value>" (or " <label>") written
// from a stack buffer: the regularised discount runs at every integration
// point and must not touch the heap for its trace.
void trace_line(std::string_view label, const double* value) {
  char buf[128];
  std::size_t n = 0;
  buf[n++] = ' ';
  for (char ch : label) buf[n++] = ch;
  if (value) {
    buf[n++] = ' ';
    // The value is written straight after the label, at the count of characters that list_field
    // reports.
    n += static_cast<std::size_t>(fortio::list_field(*value, buf + n));
  }
  write_stdout_line(std::string_view(buf, n));
}

// 1 once an indicator reaches 1, else 0 (a NaN counts as below 1).
inline double failed(double d, double life) { return (d >= 1.0 || life >= 1.0) ? 1.0 : 0.0; }

}  // namespace

void SuddenDegradation(double* degpeprops, double* degpsprops, const double* peprops, const double* psprops,
                       double* de, double* df, double& g_f, double& g_m, const double* ttol, double degrfac,
                       const double* nm) {
  // Both modes use the same factor.
  discount_rule(degpeprops, degpsprops, peprops, psprops, de, df, g_f, g_m, ttol, degrfac, degrfac, nm);
}

void SuddenDegradation_viscouse(double* degpeprops, double* degpsprops, const double* peprops,
                                const double* psprops, double* de, double* df, double& g_f, double& g_m,
                                const double* ttol, double degrfac, double& degr_old, double eta, double dt,
                                const double* nm) {
  // w + v = 1 weighs the previous factor against the target. Example: eta 1, dt 1, degr_old 1,
  // degrfac 0.1 gives ff = 1 - 0.5·0.9 = 0.55.
  const double w = eta / (eta + dt);
  const double v = dt / (eta + dt);
  trace_line("Get regularised degradation factor", nullptr);
  const double ff = 1.0 - (w * (1.0 - degr_old) + v * (1.0 - degrfac));
  // degr_old carries the blended fibre factor into the next call, so the caller must keep it
  // between increments.
  degr_old = ff;
  trace_line("Viskose degradation for FF", &ff);
  // The matrix blend starts from the smallest of de[1..5] and writes one common value into all
  // five before the discount.
  double m = de[1];
  for (int k = 2; k < 6; ++k) m = min_keep(m, de[k]);
  const double iff = 1.0 - (w * (1.0 - m) + v * (1.0 - degrfac));
  for (int k = 1; k < 6; ++k) de[k] = iff;
  trace_line("Viskose degradation for IFF", &iff);
  discount_rule(degpeprops, degpsprops, peprops, psprops, de, df, g_f, g_m, ttol, ff, iff, nm);
}

void IsotropicDegradation(const double* peprops, double d, double life, double degr, double* degpeprops) {
  // The failure step is the integer part of the larger indicator, held in
  // [0, 1]: larger indicators must not drive the modulus negative.
  const double f = failed(d, life);
  // f is 0 or 1. A failed point keeps degr·pe[0] and zeroes entry 1, unless degr is 1.
  degpeprops[0] = (1.0 - (1.0 - degr) * f) * peprops[0];
  degpeprops[1] = (degr < 1.0) ? (1.0 - f) * peprops[1] : peprops[1];
}

void IsotropicDegradation_viscouse(const double* peprops, double d, double life, double degr, double eta,
                                   double dt, double* degpeprops, double& degr_old) {
  const double w = eta / (eta + dt);
  const double v = dt / (eta + dt);
  // The same blend as the viscous sudden path, applied to degr_old itself before it scales entry
  // 0.
  degr_old = 1.0 - (w * (1.0 - degr_old) + v * (1.0 - degr));
  const double f = failed(d, life);
  degpeprops[0] = (1.0 - (1.0 - degr_old) * f) * peprops[0];
  degpeprops[1] = (degr < 1.0) ? (1.0 - f) * peprops[1] : peprops[1];
}

double viscouseregularisation(double dold, double dnew, double eta, double dt) {
  // A weighted mean: dt 0 returns dold, and eta 0 returns dnew.
  return (dt * dnew + eta * dold) / (eta + dt);
}

double getaccumulateddamage(const double* degr, double nodmg, int ndegr, int nply) {
  double total = 0.0;
  const std::int64_t rows = ndegr > 0 ? ndegr : 0;
  for (std::int64_t p = 0; p < nply; ++p) {
    double s = 0.0;
    for (std::int64_t i = 0; i < rows; ++i) {
      // degr holds ndegr contiguous entries per ply.
      const double x = degr[p * rows + i];
      // With nodmg at or below 1e-20 the entries are damages and 1 - x is what remains; otherwise
      // x/nodmg is the remaining fraction.
      const double e = (nodmg <= 1e-20) ? 1.0 - x : x / nodmg;
      s += std::log10(max_num(e, 1e-20));
    }
    // A remaining fraction at the 1e-20 floor adds 1 to its ply's mean. Example: fractions 0.01
    // and 1 give s = -2, so the ply adds 0.05.
    total += -s / (20.0 * ndegr);
  }
  return total / nply;
}

namespace {

// Residual law R(m; s, al, be) and its inverse M(X; s, al, be) over the
// normalised log life r(m) = (log10 m + L4) / (log10 N_f + L4).
struct ResidualLaw {
  double lnf;  // log10(N_f) + L4
  double R(double m, double s, double al, double be) const {
    const double r = (std::log10(m) + kL4) / lnf;
    // R falls from 1 at r = 0 to s at m = N_f, where r = 1.
    return std::pow(1.0 - std::pow(r, be), 1.0 / al) * (1.0 - s) + s;
  }
  double M(double x, double s, double al, double be) const {
    // M inverts R: it returns the m at which R(m) equals x.
    return std::pow(10.0, std::pow(1.0 - std::pow((x - s) / (1.0 - s), al), 1.0 / be) * lnf - kL4);
  }
};

}  // namespace

void GradualDegradation(double& speak_t, double& sbottom_t, double& speak_c, double& sbottom_c, double xctratio,
                        double a, double b, double u, double v, double& nm, double n, double cjimp,
                        double alpha_t, double alpha_c, double beta_t, double beta_c, double gamma,
                        double lambda, double& de, double& df_t, double& df_c, double degr_fac, int dmgflag,
                        bool isshear, int noel, double& cjump_nf, double lim) {
  using fortio::print;
  const bool dbg = debugdata::prints_debug(noel);
  // Zero extremes become 1e-8 in the caller's slots.
  for (double* s : {&sbottom_t, &speak_t, &sbottom_c, &speak_c})
    if (*s == 0.0) *s = 1e-8;

  const double sigma_o = std::fmax(sbottom_t, speak_t);
  const double sigma_u = std::fmin(sbottom_t, speak_t);
  // kappa is the bottom-to-peak ratio of the tensile pair; z is its amplitude and q its mean.
  const double kappa = sigma_u / sigma_o;
  const double smax_t = sigma_o;
  const double smax_c = std::fabs(std::fmin(sbottom_c, speak_c));
  const double z = (sigma_o - sigma_u) / 2.0;
  const double q = (sigma_o + sigma_u) / 2.0;
  const double c = std::fabs(xctratio);

  double f = z / (std::pow(1.0 - q, u) * std::pow(c + q, v));
  const double fcap = a * std::pow(10.0, b);
  // At f = a·10^b, log_n_f is 1 (N_f = 10), and f is held to that value.
  if (f > fcap) f = fcap;
  const double log_n_f = std::log10(f / a) / b;
  const double nf = min_keep(std::pow(10.0, log_n_f), kHuge);
  const ResidualLaw law{std::log10(nf) + kL4};

  if (dbg) {
    print("New Implementation for stiffness degradation");
    print("DmgFlag", dmgflag);
    print("A", a);
    print("B", b);
    print("u", u);
    print("v", v);
    print("isShear", isshear);
    print("kappa", kappa);
    print("sigma_o", sigma_o);
    print("sigma_u", sigma_u);
    print("smax_t", smax_t);
    print("smax_c", smax_c);
    print("a", z);
    print("q", q);
    print("c", c);
    print("f", f);
    print("NF", nf);
    print("Strength ratio Tension/Compression", xctratio);
    print("current dF_t", df_t);
    print("current dF_c", df_c);
    print("Cycle jump", cjimp);
    print("real current/last cycle", n - cjimp);
    print("alpha_t (Exp. im Kehrwert)", alpha_t);
    print("beta_t (Exp. ohne Kehrwert)", beta_t);
    print("alpha_c (Exp. im Kehrwert)", alpha_c);
    print("beta_c (Exp. ohne Kehrwert)", beta_c);
    print("gamma (Exp. mit Kehrwert)", gamma);
    print("lambda (Exp. ohne Kehrwert)", lambda);
    print("lim", lim);
  }

  // Reversed loading is given to whichever side has the larger magnitude. Example: sigma_o 0.5,
  // sigma_u -0.2, smax_c 0.3 counts as tension. A ratio of exactly 1 falls in neither branch.
  const bool tension = (kappa >= 0.0 && kappa < 1.0) || (kappa < 0.0 && std::fabs(sigma_o) >= smax_c);
  const bool compression = kappa > 1.0 || (kappa < 0.0 && smax_c > std::fabs(sigma_o));
  double n_eq = 0.0;

  if (dmgflag == 1) {
    // nm never falls here. Example: nm 0.2, jump 100, nf 1000 gives nm 0.3 and m 300.
    nm = max_num(nm + cjimp / nf, nm);
    const double m = max_num(nm * nf, 1.0);
    // Reaching N_f lowers every fraction to the floor, never raises one.
    if (tension) {
      const double s = std::fabs(sigma_o);
      if (m >= nf) {
        df_t = min_keep(degr_fac, df_t);
        if (!isshear) df_c = min_keep(df_c, degr_fac);
        de = min_keep(degr_fac, de);
      } else {
        df_t = min_keep(law.R(m, s, alpha_t, beta_t), df_t);
        // In a normal component, the compressive fraction follows the tensile one downward.
        if (!isshear) df_c = min_keep(df_c, df_t);
        de = min_keep(law.R(m, s, gamma, lambda), de);
      }
    } else if (compression) {
      const double s = smax_c;
      if (m >= nf) {
        df_c = min_keep(degr_fac, df_c);
        if (!isshear) df_t = min_keep(df_t, degr_fac);
        de = min_keep(degr_fac, de);
      } else {
        df_c = min_keep(law.R(m, s, alpha_c, beta_c), df_c);
        if (!isshear) df_t = min_keep(df_t, df_c);
        de = min_keep(law.R(m, s, gamma, lambda), de);
      }
    }
  } else if (dmgflag == 2) {
    // A fraction at the floor ends mode 2: nm becomes 1 and the jump is unlimited.
    if (degr_fac >= de || degr_fac >= df_t || degr_fac >= df_c) {
      if (dbg) print("Already fully damaged, no cyclic degradation");
      nm = 1.0;
      cjump_nf = kHuge;
      return;
    }
    if (nf >= kFatLimit) {
      if (dbg) print("Fatigue limit exceeded, no cyclic degradation");
      cjump_nf = nf;
      return;
    }
    if (!tension && !compression) {
      // A stress ratio of exactly 1 (or undefined) governs neither branch:
      // no strength margin, so the jump is not limited by this component.
      cjump_nf = kHuge;
    } else {
      if (dbg) print(tension ? "T-T or T-dominated" : "C-C or C-dominated");
      const double s = tension ? std::fabs(sigma_o) : smax_c;
      const double s_jump = tension ? sigma_o : smax_c;
      const double s_other = tension ? smax_c : std::fabs(sigma_o);
      double& x = tension ? df_t : df_c;
      double& y = tension ? df_c : df_t;
      const double al = tension ? alpha_t : alpha_c, be = tension ? beta_t : beta_c;
      const double al_o = tension ? alpha_c : alpha_t, be_o = tension ? beta_c : beta_t;
      // n_eq is the cycle at which the law gives the current strength x. It is 0 before the first
      // cycle, and N_f for a peak above 1 or a life already passed. Capping it at kHuge - cjimp
      // keeps n_eq + cjimp finite.
      const double ncur = n - cjimp;
      const double s_test = tension ? sigma_o : smax_c;
      if (ncur == 0.0)
        n_eq = 0.0;
      else if (s_test > 1.0 || ncur >= nf)
        n_eq = nf;
      else
        n_eq = min_keep(law.M(x, s, al, be), kHuge - cjimp);
      if (dbg) print("(n_eq+cjimp)", n_eq + cjimp);
      nm = min_keep((n_eq + cjimp) / nf, 1.0);
      if (dbg) print("NM", nm);
      const double m = max_num(nm * nf, 1.0);
      // At the end of life both strengths of a normal component fall to
      // the floor, as in the count mode, whatever the jumps that reached
      // it; a shear component has one strength.
      if (m >= nf) {
        x = min_keep(x, degr_fac);
        if (!isshear) y = min_keep(y, degr_fac);
      } else {
        x = min_keep(x, law.R(m, s, al, be));
        // The other side uses its own level s_other and exponents.
        y = min_keep(y, law.R(m, s_other, al_o, be_o));
      }
      // Once the strength lies within lim of its floor the law has no cycle
      // number for the margin: the jump reaches the end of life N_f itself
      // (the limit of the law there), never beyond it.
      const bool to_end = x - lim - s_jump <= 0.0;
      const double log_cjump_nf =
          to_end ? min_keep(std::log10(nf), kLogHuge)
                 : min_keep(std::pow(1.0 - std::pow((x - lim - s_jump) / (1.0 - s_jump), al), 1.0 / be) * law.lnf
                                - kL4, kLogHuge);
      if (m >= nf)
        de = min_keep(de, degr_fac);
      else if (lambda == beta_t && gamma == alpha_t)
        de = min_keep(0.5 * (df_t + df_c), de);
      else
        de = min_keep(law.R(m, s, gamma, lambda), de);
      const double reach = to_end ? nf : std::pow(10.0, log_cjump_nf);
      // The jump is the cycle reached less the cycles counted, n_eq + cjimp, floored at 0.
      // Example: 5000 - 3000 - 500 = 1500. A zero jump is turned into kHuge.
      cjump_nf = min_keep(max_num(reach - n_eq - cjimp, 0.0), kHuge);
      if (cjump_nf == 0.0) cjump_nf = kHuge;
      if (dbg) {
        print("log_cjump_nf", log_cjump_nf);
        print("cjump_nf", cjump_nf);
        print("dF n", df_t);
        print("dF n", df_c);
        print("dF nach cjump_nf", law.R(reach, s_jump, al, be));
      }
    }
  } else {
    // For any other flag only the report runs; the 1e-8 replacements have already been written.
    report(-2, "Error: Default case in subroutine GradualDegradation.", " Please check your input parameters.");
  }

  if (dbg) {
    print("Updated results in GradualDegradation");
    print("n_eq", n_eq);
    print("(n_eq+cjimp)", n_eq + cjimp);
    print("Nf", nf);
    print("new NM", nm);
    print("cjump_nf", cjump_nf);
    print("new dE", de);
    print("new dF_t", df_t);
    print("new dF_c", df_c);
  }
}

}  // namespace taviro::degradation
