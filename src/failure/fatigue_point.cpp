// The Shokrieh-Lessard fatigue material point: sudden degradation within a
// load cycle, gradual degradation and cycle jumps at its bottom.
#include <cmath>
#include <limits>

#include "core/errorhandling.hpp"
#include "core/fortio.hpp"
#include "core/state.hpp"
#include "failure/fatigue.hpp"
#include "failure/fatiguedegradation.hpp"
#include "failure/mccollection.hpp"
#include "mechanics/lamina.hpp"
#include "mechanics/lamina_stress.hpp"
#include "mechanics/nlcollection.hpp"

namespace taviro::fatigue {

namespace {

constexpr double kHuge = std::numeric_limits<double>::max();
constexpr int kCurveFitting[6] = {0, 0, 0, 1, 1, 0};  // secant law per modulus: G12 and G13 nonlinear
constexpr double kTtol[2] = {1.0, 1.0};
constexpr double kJumpFraction = 0.9;
// Most load periods one increment may pass: each bottom is evaluated in
// turn (about a second per million), so an increment over more periods than
// this (a period far below the increments) is refused rather than worked
// through for minutes on end.
constexpr double kMaxCyclesPerIncrement = 1e8;

// The property set of one temperature.
struct PlyProps {
  double e[9], xf[9], epsf[9], at[6], ac[6], bt[6], bc[6], lam[6], gam[6], a[6], b[6], u[6], v[6];
  double eta = 0.0, degr = 0.0;
  void get(const double* props, double temp, int nprops) {
    GetShokriehProperties(props, temp, e, xf, epsf, at, ac, bt, bc, lam, gam, a, b, u, v, eta, degr, nprops);
  }
  // Tensile and compressive strength normalising component i (0-based).
  double xt(int i) const { return i < 3 ? xf[2 * i] : xf[i + 3]; }
  double xc(int i) const { return i < 3 ? xf[2 * i + 1] : xf[i + 3]; }
};

// Step settings of the current step.
struct StepSettings {
  bool fatigue = false;
  int algo = 0;
  double period = 0.0, tcalc = 0.0, njmin = 0.0, njmax = 0.0, maxcycle = 0.0, lim = 0.1;
  int ncyc = 0, rows = 0;
};

// Whole number nearest to x, halves away from zero, held in an int (0 when
// it does not fit).
int to_int(double x) {
  const double r = std::round(x);
  if (!(r > -2147483648.0 && r < 2147483647.0)) return 0;
  return static_cast<int>(r);
}

StepSettings step_settings(int step, bool dbg) {
  StepSettings st;
  const auto& cp = shokriehdata::cycleprops;
  if (!cp.allocated() || cp.extents()[0] < 10 || step < 1 || step > cp.extents()[1]) {
    report(-2, "GetShokrieh: no cycle settings for this step; it is taken as no fatigue step.");
    return st;
  }
  auto row = [&](int r) { return cp(r, step); };
  st.fatigue = row(2) == 1.0;
  st.algo = to_int(row(3));
  st.period = row(4);
  st.tcalc = row(5);
  st.ncyc = to_int(row(5) / row(4));
  st.rows = to_int(row(6));
  st.njmin = row(7);
  st.njmax = row(8);
  st.maxcycle = row(10);
  if (st.algo == 4 && cp.extents()[0] == 11) st.lim = row(11);
  if (dbg) {
    fortio::ListWriter w;
    w << "CycleProps current Step";
    for (index_t r = 1; r <= cp.extents()[0]; ++r) w << cp(r, step);
    w.print();
  }
  if (st.fatigue && !(st.period > 0.0 && std::isfinite(st.period))) {
    report(-2, "GetShokrieh: load-cycle period not a positive number; taken as no fatigue step.");
    st.fatigue = false;
  }
  return st;
}

// Entry (1, step) of the cycle table.
bool first_table_cycle(int step, double& value) {
  const auto& c = shokriehdata::cycles;
  if (!c.allocated() || c.extents()[0] < 1 || step < 1 || step > c.extents()[1]) return false;
  value = c(1, step);
  return true;
}

// Secant tangent of the nine values (E1..G23 as moduli, then nu12, nu13,
// nu23) with the nonlinear shear law where the modulus is not degraded away.
void secant_tangent(const double* mod, const double* nu, const double* de, double degr, double eta_n,
                    const double* stress, const double* stran, const double* dstran, int iszflag, double* ddsdde,
                    bool dbg) {
  double sec[6];
  for (int i = 0; i < 6; ++i) {
    const int method = de[i] <= degr ? 0 : kCurveFitting[i];
    sec[i] = lamina::GetMatParamByCurveFitting(mod[i], eta_n, stress[i], stran[i], dstran[i], method);
  }
  // Stiffness order: E1, E2, E3, nu12, nu13, nu23, G12, G13, G23.
  const double nine[9] = {sec[0], sec[1], sec[2], nu[0], nu[1], nu[2], sec[3], sec[4], sec[5]};
  if (dbg) {
    fortio::ListWriter w;
    w << "Used Properties for DDSDDE";
    for (double x : nine) w << x;
    w.print();
  }
  lamina::GetNyeStiffnessMatrix(nine, ddsdde, 6, &iszflag);
}

double eta_rule(double eta_n, double g_f, double g_m, double degr) {
  return (std::fmax(g_f, g_m) == 1.0 && degr < 1.0) ? 0.0 : eta_n;
}

// Bottom of one load cycle (the k-th, whose period starts at step time
// t_count): gradual degradation of the components at the cycle temperature
// tc (properties pc), the ply discount with the consumed lives, the
// allowable jumps of algorithm 6 and the jump of the cycle counter.  Works
// on the running-cycle slots of statev as they stand and updates the point's
// working values in place.
void evaluate_bottom(double* statev, const PlyProps& pp, const PlyProps& pc, double tc, double& n, double& njimp,
                     double& g_f, double& g_m, double& eta_n, double* rellife, double* de, double* df, double* dpe,
                     double* dx, double degr, const StepSettings& st, double t_count, int step, int noel,
                     bool dbg) {
  using fortio::print;
  auto S = [statev](int slot) -> double& { return statev[slot - 1]; };
  // 15. Evaluation of the cycle at its mean temperature.
  const bool catastrophic = g_f >= 1.0 || S(45) == 1.0;
  // The slot also marks that a bottom has been evaluated: a mean
  // temperature of exactly 0 (a host without temperatures) is kept as -0.
  S(76) = tc == 0.0 ? -0.0 : tc;
  double cj[6] = {kHuge, kHuge, kHuge, kHuge, kHuge, kHuge};
  if (!catastrophic) {
    for (int i = 0; i < 6; ++i) {
      double& dft = i < 3 ? df[2 * i] : df[i + 3];
      double& dfc = i < 3 ? df[2 * i + 1] : df[i + 3];
      degradation::GradualDegradation(S(20 + i), S(26 + i), S(32 + i), S(38 + i), std::fabs(pc.xc(i) / pc.xt(i)),
                                      pc.a[i], pc.b[i], pc.u[i], pc.v[i], rellife[i], n, njimp, pc.at[i], pc.ac[i],
                                      pc.bt[i], pc.bc[i], pc.gam[i], pc.lam[i], de[i], dft, dfc, degr, 2, i >= 3,
                                      noel, cj[i], st.lim);
    }
    for (int i = 0; i < 6; ++i) dpe[i] = pp.e[i] * de[i];
    for (int j = 0; j < 9; ++j) dx[j] = std::fmin(dx[j] / pp.xf[j], df[j]) * pp.xf[j];
  }
  if (dbg) print("Apply sudden cyclic degradation");
  // A consumed life fails its mode as a static failure does: the fibre by
  // the life of component 11, the matrix by any other.
  if (rellife[0] >= 1.0) g_f = 1.0;
  for (int i = 1; i < 6; ++i)
    if (rellife[i] >= 1.0) g_m = 1.0;
  degradation::SuddenDegradation(dpe, dx, pp.e, pp.xf, de, df, g_f, g_m, kTtol, degr, rellife);
  eta_n = eta_rule(eta_n, g_f, g_m, degr);
  if (g_m == 1.0)
    for (int i = 1; i < 6; ++i) cj[i] = kHuge;
  if (g_f == 1.0) cj[0] = kHuge;
  double cmin = cj[0];
  for (int i = 1; i < 6; ++i) cmin = std::fmin(cmin, cj[i]);
  S(77) = cmin;
  degradation::SuddenDegradation(dpe, dx, pp.e, pp.xf, de, df, g_f, g_m, kTtol, degr);
  eta_n = eta_rule(eta_n, g_f, g_m, degr);
  if (g_f >= 1.0 || rellife[0] >= 1.0) S(45) = 1.0;
  bool mfail = g_m >= 1.0;
  for (int i = 1; i < 6; ++i) mfail = mfail || rellife[i] >= 1.0;
  if (mfail) S(46) = 1.0;

  if (st.algo == 6) {
    // Allowable jumps of the components at the cycle temperature.
    double jmin = kHuge;
    for (int i = 0; i < 6; ++i) {
      double& dft = i < 3 ? df[2 * i] : df[i + 3];
      double& dfc = i < 3 ? df[2 * i + 1] : df[i + 3];
      const double e0 = pc.e[i], en = pc.e[i] * de[i];
      const bool comp = std::fabs(S(38 + i)) > std::fabs(S(20 + i));
      const int ef = i < 3 ? 2 * i + (comp ? 1 : 0) : i + 3;
      // The jump takes compressive magnitudes: a cycle that reaches
      // compression hands its compressive peak and bottom (0 when the cycle
      // reaches tension); one without compression its ratios.
      const bool compressive = comp && S(38 + i) < 0.0;
      double peak = comp ? S(32 + i) : S(20 + i);
      double sb = comp ? S(38 + i) : S(26 + i);
      if (compressive) {
        peak = -S(38 + i);
        sb = std::fmax(-S(32 + i), 0.0);
      }
      const double jump = AllowableCycleJump(
          peak, sb, pc.xt(i), pc.xc(i), comp ? pc.xc(i) : pc.xt(i), e0, pc.epsf[ef], pc.a[i], pc.b[i], pc.u[i],
          pc.v[i], rellife[i], comp ? pc.ac[i] : pc.at[i], comp ? pc.bc[i] : pc.bt[i], pc.gam[i], pc.lam[i],
          comp ? pc.xc(i) * dfc : pc.xt(i) * dft, en, de[i], comp ? dfc : dft, degr, kJumpFraction);
      if (!compressive) (comp ? S(38 + i) : S(26 + i)) = sb;
      jmin = std::fmin(jmin, jump);
    }
    S(77) = jmin;
  }

  // Cycle jumps at the bottom: the algorithms of the cycle counter that jump
  // there; 0 and 6 count the completed cycle (a jump of 1).
  if (st.algo >= 1 && st.algo <= 3) {
    CycleCount(njimp, n, st.maxcycle, t_count, st.tcalc, st.period, st.njmin, st.njmax, S(77), st.ncyc, st.rows,
               step, jobdata::nsteps, st.algo, 1);
    S(44) = njimp;
    if (dbg) {
      print(" -- Cycle No. next cycle", n);
      print(" -- Cycle jump parameter", njimp);
    }
  } else if (st.algo == 0 || st.algo == 6) {
    njimp = 1.0;
    n += njimp;
    S(44) = njimp;
  }
}

}  // namespace

void GetShokrieh(double* stress, double* ddsdde, double* statev, const double* stran, const double* dstran,
                 const double* props, const double* time, double dtime, double temp, double dtemp, int noel,
                 const int* kstep, int kinc, int iszflag, int idcflag, double* statev_backup, int nprops) {
  using fortio::print;
  const bool dbg = debugdata::prints_debug(noel);
  auto S = [statev](int slot) -> double& { return statev[slot - 1]; };
  const int step = kstep[0];

  if (dbg) {
    fortio::ListWriter w;
    w << "Stress";
    for (int i = 0; i < 6; ++i) w << stress[i];
    w.print();
    fortio::ListWriter o;
    o << "old_stress";
    for (int i = 0; i < 6; ++i) o << stress[i];
    o.print();
    print("Get data from shared arrays");
  }
  // 1. Step settings.
  const StepSettings st = step_settings(step, dbg);
  if (dbg) {
    const auto& c = shokriehdata::cycles;
    if (c.allocated() && step >= 1 && step <= c.extents()[1]) {
      fortio::ListWriter w;
      w << "Cycles allocated:";
      for (index_t r = 1; r <= c.extents()[0]; ++r) w << c(r, step);
      w.print();
    }
    print("Fatigue?", st.fatigue);
  }
  const double t1 = temp + dtemp;
  if (dbg) {
    const char* stars = "**************************************************";
    print(stars);
    print(stars);
    print(" ---------------- START Shokrieh  ----------------");
    print(" -- iDCFlag ", idcflag);
    print(" -- Time ", time[0]);
    print(" -- Time + dtime", time[0] + dtime);
    print(" -- Temp", t1);
    print(" -- Increment ", kinc);
    for (int i = 0; i < 6; ++i) print(" -- Strain ", stran[i] + dstran[i]);
    fortio::ListWriter w;
    w << " -- Stress last ink";
    for (int i = 0; i < 6; ++i) w << stress[i];
    w.print();
    print(" -- isFatigue", st.fatigue);
    print(" -- Time step ", time[0]);
    print(" -- Time total", time[1]);
    print(" -- Step No.", step);
    print(" -- Temp", t1);
    print(" -- Time_Periode ", st.period);
    print(" -- Time_Calculation ", st.tcalc);
    print(" -- nCyles", st.ncyc);
    print(" -- isFatigue", st.fatigue);
  }

  // 2. Properties at the end-of-increment temperature.
  PlyProps pp;
  pp.get(props, t1, nprops);
  const double degr = pp.degr;

  // 3. Cycle number.
  if (idcflag == 1 && kinc == 1) {
    double nm1 = 1.0;
    if (st.fatigue && !first_table_cycle(step, nm1)) {
      report(-2, "GetShokrieh: direct-cyclic step needs the cycle table; cycle number 1 is taken.");
      nm1 = 1.0;
    }
    if (dbg) {
      print("Cycle number from initial statv", S(1));
      print("Cycle number from msg-file", nm1);
    }
    if (nm1 > S(1)) {
      S(44) = nm1 - S(1);
      S(1) = nm1;
      for (int k = 0; k < kShokriehStateSize; ++k) statev_backup[k] = statev[k];
      if (dbg) print(" set new cycle number");
    } else {
      for (int k = 0; k < kShokriehStateSize; ++k) statev[k] = statev_backup[k];
      if (dbg) print("this is the same cycle again", S(1));
    }
  }
  double n = S(1);
  // A cycle bottom evaluated in an earlier call (slot 76 set, -0 included).
  const bool evaluated_before = S(76) != 0.0 || std::signbit(S(76));
  double g_f = S(2), g_m = S(3), theta = S(4);
  double njimp = S(44);
  double rellife[6], de[6], df[9];
  for (int i = 0; i < 6; ++i) rellife[i] = S(47 + i), de[i] = S(59 + i);
  for (int j = 0; j < 9; ++j) df[j] = S(65 + j);

  // 4. First increment: the temperature range starts at temp.
  if (kinc == 1) S(74) = S(75) = temp;

  // 5. Degraded properties (moduli, then the three Poisson ratios).
  double dpe[9], dx[9];
  for (int i = 0; i < 6; ++i) dpe[i] = pp.e[i] * de[i];
  dpe[6] = pp.e[6] * de[0];
  dpe[7] = pp.e[7] * de[0];
  dpe[8] = pp.e[8] * de[1];
  for (int j = 0; j < 9; ++j) dx[j] = pp.xf[j] * df[j];

  // 6. Shear nonlinearity, off once G12 is fully degraded.
  double eta_n = pp.eta;
  if (de[3] <= degr && degr < 1.0) eta_n = 0.0;

  // 7./8. Secant tangent and stress.
  secant_tangent(dpe, dpe + 6, de, degr, eta_n, stress, stran, dstran, iszflag, ddsdde, dbg);
  lamina::GetStressVector(stress, ddsdde, stran, dstran, 3, true, false, 6);
  for (int i = 0; i < 6; ++i) S(53 + i) = stress[i];

  // 9. Efforts of the increment.
  const double xfib = stress[0] > 0.0 ? dx[0] : dx[1];
  const double fibre = std::fabs(stress[0] / xfib);
  const double sainc = 1.0;
  const double matrix = mccollection::MCrckPuck(stress[1], stress[2], stress[3], stress[4], stress[5], dx[2],
                                                std::fabs(dx[3]), dx[6], &theta, nullptr, &sainc);
  g_f = std::fmin(1.0, std::fmax(g_f, fibre));
  g_m = std::fmin(1.0, std::fmax(g_m, matrix));
  S(2) = g_f;
  S(3) = g_m;
  S(4) = theta;
  if (dbg) {
    print(" -- Current stiffness matrix");
    for (int r = 0; r < 6; ++r) {
      fortio::ListWriter w;
      for (int c = 0; c < 6; ++c) w << ddsdde[r + 6 * c];
      w.print();
    }
    fortio::ListWriter w;
    w << " -- Current stress";
    for (int i = 0; i < 6; ++i) w << stress[i];
    w.print();
    print(" -- Current Fiber failure index ", fibre);
    print(" -- Current matrix failure index ", matrix);
    print(" -- Fracture angle ", theta);
    print(" -- Total fiber failure index ", g_f);
    print(" -- Total matrix failure index ", g_m);
    print("Apply degradation within cycle");
  }

  // 10. Sudden degradation within the cycle.
  degradation::SuddenDegradation(dpe, dx, pp.e, pp.xf, de, df, g_f, g_m, kTtol, degr);
  eta_n = eta_rule(eta_n, g_f, g_m, degr);
  if (g_f >= 1.0) S(45) = 1.0;
  if (g_m >= 1.0) S(46) = 1.0;
  if (dbg) {
    print("Sudden degradation static within cycle");
    print("-- Fibre failure flag STAEV46(45)", S(45));
    print("-- Matrix failure flag STAEV46(46)", S(46));
    for (int j = 0; j < 9; ++j) print(" -- dF", j + 1, df[j]);
    for (int i = 0; i < 6; ++i) print(" -- dE", i + 1, de[i]);
    for (int i = 2; i < 6; ++i) print(" -- dnu", i + 1, de[i]);
    print(" -- eta_n/eta", eta_n / pp.eta);
    print("Stress Update?");
  }

  // 11. The damaged ply's tangent and stress in the same increment.
  if (std::fmax(g_f, g_m) >= 1.0) {
    secant_tangent(dpe, dpe + 6, de, degr, eta_n, stress, stran, dstran, iszflag, ddsdde, dbg);
    lamina::GetStressVector(stress, ddsdde, stran, dstran, 3, true, false, 6);
    if (dbg) {
      print("Iterative damage --> Stress update");
      fortio::ListWriter w;
      w << "Stress update ";
      for (int i = 0; i < 6; ++i) w << stress[i];
      w.print();
      fortio::ListWriter m;
      m << "New tangent matrix ";
      for (int k = 0; k < 36; ++k) m << ddsdde[k];
      m.print();
    }
  }
  if (dbg) print("Stress Update Ende");

  // 12. Peaks and bottoms of the running cycle; the compressive ratios are
  // signed (compression negative), so that the bottom is the compressive
  // peak the gradual degradation takes.
  if (dbg) print("Save peak / bottom stresses");
  for (int i = 0; i < 6; ++i) {
    const double rt = stress[i] / pp.xt(i);
    const double rc = stress[i] / std::fabs(pp.xc(i));
    S(20 + i) = std::fmax(S(20 + i), rt);
    S(26 + i) = std::fmin(S(26 + i), rt);
    S(32 + i) = std::fmax(S(32 + i), rc);
    S(38 + i) = std::fmin(S(38 + i), rc);
  }
  if (dbg) print("Saved peak / bottom stresses");
  S(74) = std::fmin(S(74), t1);
  S(75) = std::fmax(S(75), t1);
  if (dbg) print("Saved temperature values");

  // 14. Bottoms and starts of load cycles that the increment reaches, in
  // load periods: its start and end r0 and r1, each taken as a whole number
  // when it lies on a multiple (the relative test of OnPeriodMultiple, free
  // of the time unit).
  bool reset = false;  // reset the running cycle after the bottoms
  if (st.fatigue) {
    const double te = time[0] + dtime;
    const double r0 = SnapToPeriodMultiple(time[0] / st.period);
    const double r1 = SnapToPeriodMultiple(te / st.period);
    // Bottoms: every multiple k >= 1 past r0 up to r1, that is k =
    // max(floor(r0), 0) + 1 .. floor(r1): the increment ends on the last, or
    // passes it (its ends need not fall on whole periods).  A multiple met by
    // several short increments is reached once.
    const double kb_last = std::floor(r1);
    const double kb_first = std::fmax(std::floor(r0), 0.0) + 1.0;
    const double nbottoms = (kb_last >= 1.0 && kb_last > r0) ? kb_last - kb_first + 1.0 : 0.0;
    // Starts: every multiple k in [r0, r1), k = ceil(r0) .. ceil(r1) - 1.
    // The start of the step (k = 0) begins a counted cycle only when the
    // point has evaluated a bottom before, in an earlier fatigue step (slot
    // 76, the mean temperature of the last evaluated cycle, is +0 until
    // then): the analysis start and a fatigue step reached through static
    // steps only begin none, so one fatigue step cut into two counts as the
    // uncut step.  An increment that ends within the tolerance of the
    // multiple it starts on leaves the start to the next one.
    const bool start_jumps = st.algo == 4 || st.algo == 7;
    const double ks_first = std::ceil(r0), ks_last = std::ceil(r1) - 1.0;
    const double nstarts = (start_jumps && ks_last >= ks_first) ? ks_last - ks_first + 1.0 : 0.0;
    if (dbg) print("Bottom of cycle?");
    if (nbottoms > kMaxCyclesPerIncrement || nstarts > kMaxCyclesPerIncrement) {
      report(-2, "GetShokrieh: an increment passes over 1e8 load periods; none is counted.");
    } else {
      if (nbottoms > 0.0) {
        // Each bottom in order is evaluated as in an increment of its own
        // that ends there, on the extremes of the running cycle; its
        // properties are those of the cycle's mean temperature.
        const double tc = (S(74) + S(75)) / 2.0;
        PlyProps pc;
        pc.get(props, tc, nprops);
        for (double i = 0.0; i < nbottoms; i += 1.0) {  // counted, so that huge k cannot stall the loop
          const double k = kb_first + i;
          if (dbg) {
            print("Bottom of cycle?", true);
            print("GetShokriehProperties");
          }
          evaluate_bottom(statev, pp, pc, tc, n, njimp, g_f, g_m, eta_n, rellife, de, df, dpe, dx, degr, st,
                          (k - 1.0) * st.period, step, noel, dbg);
        }
        // Tangent of the damaged ply with the undegraded Poisson ratios.
        secant_tangent(dpe, pp.e + 6, de, degr, eta_n, stress, stran, dstran, iszflag, ddsdde, dbg);
        // 18. End of the cycle: the running cycle is reset after the last
        // bottom, so each cycle is judged by its own extremes wherever the
        // increment that ends it starts.
        reset = true;
      }
      // 16. Jumps at the cycle starts, after the bottoms: algorithm 4 by the
      // cycle counter with the global allowable jump, algorithm 7 by
      // ceil(dnfshok) cycles, at each start.
      for (double i = 0.0; i < nstarts; i += 1.0) {
        const double k = ks_first + i;
        const double tk = k * st.period;
        if (k < 1.0 && !evaluated_before) continue;
        if (st.algo == 4) {
          CycleCount(njimp, n, st.maxcycle, tk, st.tcalc, st.period, st.njmin, st.njmax, shokriehdata::dnfshok,
                     st.ncyc, st.rows, step, jobdata::nsteps, st.algo, 1);
        } else {
          njimp = std::ceil(shokriehdata::dnfshok);
          n += njimp;
        }
        S(44) = njimp;
      }
    }
  }

  // 17. State.
  if (dbg) print("Update State variables");
  S(1) = n;
  S(2) = g_f;
  S(3) = g_m;
  S(4) = theta;
  for (int j = 0; j < 9; ++j) S(5 + j) = dx[j], S(65 + j) = df[j];
  for (int i = 0; i < 6; ++i) S(14 + i) = dpe[i], S(47 + i) = rellife[i], S(59 + i) = de[i];

  // 18. Running cycle reset for the next cycle.
  if (reset) {
    S(74) = S(75) = t1;
    for (int i = 0; i < 6; ++i) {
      S(20 + i) = 0.0;
      S(32 + i) = 0.0;
      S(26 + i) = kHuge;
      S(38 + i) = kHuge;
    }
  }
}

}  // namespace taviro::fatigue
