// The resin user material: eight constitutive models over the resin
// property sets, failure criteria selected by material-name tags,
// degradation, the numerical tangent, the strain energy and the load-cycle
// path (fatigue life, cycle jumps).  A heap-free per-point kernel; the debug
// block of the debug element goes through the list-directed output layer.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/errorhandling.hpp"
#include "core/fortio.hpp"
#include "core/materialcall.hpp"
#include "core/state.hpp"
#include "drivers/resinmaterials.hpp"
#include "failure/fatigue.hpp"
#include "failure/fatiguedegradation.hpp"
#include "failure/gpcollection.hpp"
#include "mechanics/elasticity.hpp"
#include "mechanics/lamina.hpp"
#include "mechanics/lamina_stress.hpp"
#include "mechanics/resin.hpp"

namespace taviro::toplevel {

namespace {

constexpr double kHuge = std::numeric_limits<double>::max();
constexpr int kResinStates = 22;   // state variables the record needs
constexpr double kDelta = 1e-6;    // perturbation of the numerical tangent
constexpr int kCycleRows = 10;     // rows of a step column the cycle path reads
// Cycles of one call worked one by one where they are alike; beyond, they
// are summed in closed form.
constexpr double kLoopCycles = 1000.0;
// Most cycles one call works where the jump changes with the time.
constexpr double kTimedCycleBound = 1e7;

// Nearest integer with halves away from zero, saturated to the 64-bit range
// (NaN gives 0), so that the integer rows of the cycle table never overflow.
std::int64_t nint64(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 9.2e18) return INT64_MAX;
  if (x <= -9.2e18) return INT64_MIN;
  return std::llround(x);
}

int nint32(double x) {
  const std::int64_t v = nint64(x);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int>(v);
}

// Fortran MAX / MIN of two values as the record keeps them.
double fmax2(double a, double b) { return b > a ? b : a; }
double fmin2(double a, double b) { return b < a ? b : a; }

// Up to nine entries of a (3, 3) view, column-major, missing entries 0.
void copy33(V2 v, double* out) {
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 3; ++i)
      out[(j - 1) * 3 + (i - 1)] = (i <= v.extent(1) && j <= v.extent(2)) ? v(i, j) : 0.0;
}

// Exact comparison of the characters [first, first + n) (1-based first) of
// the material name with a tag.
bool tag_at(std::string_view name, int first, std::string_view tag) {
  const std::size_t pos = static_cast<std::size_t>(first - 1);
  return name.size() >= pos + tag.size() && name.substr(pos, tag.size()) == tag;
}

enum class Criterion { None, HaStrain, HaStress, Raghava, Bauwens, DruckerPrager };

Criterion criterion_of(std::string_view name) {
  if (tag_at(name, 10, "_GPHASTRAIN")) return Criterion::HaStrain;
  if (tag_at(name, 10, "_GPHA")) return Criterion::HaStress;
  if (tag_at(name, 10, "_GPRA")) return Criterion::Raghava;
  if (tag_at(name, 10, "_GPBA")) return Criterion::Bauwens;
  if (tag_at(name, 10, "_GPDP")) return Criterion::DruckerPrager;
  return Criterion::None;
}

// One list-directed debug line: a label and n reals.
void dline(std::string_view label, const double* v, int n) {
  fortio::ListWriter w;
  w << label;
  for (int i = 0; i < n; ++i) w << v[i];
  w.print();
}

// The working data of one call (all on the stack).
struct Point {
  int model = 0;
  int nprops8 = 8;            // length of peprops (12 for model 7)
  double stran[6] = {}, dstran[6] = {}, endstran[6] = {};
  double stress[6] = {}, oldstress[6] = {};
  double ddsdde[36] = {};
  double peprops[12] = {}, degpeprops[12] = {};
  double psprops[9] = {}, degpsprops[9] = {};
  double de[6] = {1, 1, 1, 1, 1, 1}, df[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  double basis[12] = {};      // isotropic set in the 12-value layout (model 7)
  double e = 0, nu = 0, num = 0, gamma = 0, degr = 0, xt = 0, xc = 0, np = 0, a_woehler = 0, exp_woehler = 0;
  double et = 0, ec = 0, g = 0, nut = 0, nuc = 0, a0 = 0, a1 = 0, alpha = 0;
  double eqplastic = 0.0, neweqplastic = 0.0;  // model 4
  double cubic[2] = {};                         // model 6: temperature, stiffness factor
  double d = 0.0, life = 0.0;
  double indicator = 0.0;                       // failure indicator (slot 18)
  double temp = 0.0;
  int noel = 0;
};

// The failure value the isotropic degradation and model 6 read: the effort,
// or the failure indicator once the point has failed (which never
// decreases), so that a failed point does not heal when its effort on the
// degraded stress falls below 1.  Model 4 keeps its effort: entry 2 of its
// set is the compressive modulus, which the degradation sets to 0, and a
// point held failed would have no compressive stiffness.
double failure_value(const Point& p) { return p.model == 4 ? p.d : fmax2(p.d, p.indicator); }

// Stress (and for models 4, 5 and 7 the tangent) by the model's law.
void stress_by_law(Point& p, const double* eprops) {
  switch (p.model) {
    case 0:
    case 1:
    case 2:
    case 3:
      elasticity::GetStressFromIsotropicViscoElasticity(p.stress, p.endstran, p.degpeprops, 6, 3, 8);
      break;
    case 4:
      // The incremental law starts from the stress and the equivalent plastic
      // strain at the start of the increment, also when re-evaluated.
      for (int i = 0; i < 6; ++i) p.stress[i] = p.oldstress[i];
      p.neweqplastic = p.eqplastic;
      elasticity::GetStressFromPlastitcity(p.stress, p.neweqplastic, p.ddsdde, p.stran, p.dstran, eprops, 6, 3, 8,
                                           p.temp);
      // The law's tangent acts on tensor shear strains, the host's strains
      // carry engineering shear: halve the shear columns (D diag(1, 1, 1,
      // 1/2, 1/2, 1/2)), which keeps the law's block-diagonal D symmetric.
      for (int k = 3 * 6; k < 36; ++k) p.ddsdde[k] *= 0.5;
      break;
    case 5:
      elasticity::GetStressFromDevVolDecomposition(p.stress, p.endstran, p.degpeprops, 6, 3, 5, p.ddsdde);
      break;
    case 6: {
      const double k = std::floor(fmax2(p.life, failure_value(p)));
      p.cubic[0] = p.temp;
      p.cubic[1] = 1.0 - (1.0 - p.degr) * k;
      elasticity::GetStressFromCubicElasticity(p.stress, p.endstran, p.cubic, 6, 3, 2, p.ddsdde, p.noel);
      break;
    }
    default:
      lamina::GetGeneralizedNyeOnAxisSC(p.degpeprops, p.ddsdde, 6, 1, 12);
      lamina::GetStressVector(p.stress, p.ddsdde, p.stran, p.dstran, 3, true, false, 6);
      break;
  }
}

// The whole multiples k0 to kmax of the load period that an increment
// completes (none when k0 > kmax): every multiple kP of the step up to the
// increment's end, k up to kmax = floor(r + tol(r)) with r the step time at
// the end in periods, whose total time M = t0 + kP (t0 the total time of
// the step's start) lies above its tolerance tol = 1e-9 max(1, |M / period|)
// period and above `key` (the total time of the last counted multiple, 0
// before any) by more than that.  Neither side depends on the time unit or
// on the increment size; found from the key in closed form (one call may
// pass many periods), with the last steps of k tested as written.
void uncounted_multiples(double t0, double r, double period, double key, double& k0, double& kmax) {
  k0 = 1.0;
  kmax = 0.0;
  if (!std::isfinite(r) || !std::isfinite(t0)) return;
  const double top = std::floor(r + fatigue::kPeriodTol * std::max(1.0, std::abs(r)));
  if (top < 0.0 || top >= 0x1p52) return;
  auto counts = [&](double k) {
    const double m = t0 + k * period;
    const double tol = fatigue::kPeriodTol * std::max(1.0, std::abs(m / period)) * period;
    return m > tol && (key == 0.0 || m - key > tol);
  };
  // The first k above both marks (M above 1e-9 P, and above the key by 1e-9
  // max(P, M)), then at most a few steps to the exact test.
  const double tiny = fatigue::kPeriodTol * period;
  const double above = key == 0.0 ? tiny : std::max(key + tiny, key / (1.0 - fatigue::kPeriodTol));
  double k = std::ceil((above - t0) / period);
  if (!(k >= 0.0)) k = 0.0;
  if (k > top + 1.0) k = top + 1.0;
  for (int i = 0; i < 4 && k > 0.0 && counts(k - 1.0); ++i) k -= 1.0;
  for (int i = 0; i < 4 && k <= top && !counts(k); ++i) k += 1.0;
  if (k <= top && counts(k) && (k == 0.0 || !counts(k - 1.0))) {
    k0 = k;
    kmax = top;
  }
}

// Viscously regularised sudden degradation of model 7 on the isotropic
// basis; entries 7 to 12 become nu.
void degrade_model7_viscous(Point& p, double* sv, const double* nm, double eta, double dtime) {
  const double ttol[2] = {1.0, 1.0};
  degradation::SuddenDegradation_viscouse(p.degpeprops, p.degpsprops, p.basis, p.psprops, p.de, p.df, sv[18], sv[18],
                                          ttol, p.degr, sv[17], eta, dtime, nm);
  for (int k = 6; k < 12; ++k) p.degpeprops[k] = p.nu;
}

}  // namespace

void umat_resin(double* spannung, double* statev, double* tangente, double& /*sse*/, double& /*spd*/,
                double& /*scd*/, double /*rpl*/, V1 /*ddsddt*/, V1 /*drplde*/, double /*drpldt*/,
                const double* dehnung, const double* ddehnung, const double* time, double dtime, double temp,
                double /*dtemp*/, V1 /*predef*/, V1 /*dpred*/, std::string_view materl, int /*nnormal*/,
                int /*nshr*/, int nstresscomp, int nstatv, const double* props, int nprops, V1 /*coords*/,
                V2 /*drot*/, double& /*pnewdt*/, double /*celent*/, V2 dfgrd0, V2 dfgrd1, int noel, int /*npt*/,
                int /*kslay*/, int /*kspt*/, const int* jstep, int kinc) {
  MaterialCallScope scope;
  if (nstresscomp != 4 && nstresscomp != 6) {
    report(-2, "Unsupported number of stress components in umat_resin");
    return;
  }
  if (nstatv < kResinStates) {
    if (kinc <= 1) fortio::print("WARNING: Too less nstatev allocated for material ", materl);
    report(-2, "umat_resin needs 22 state variables");
    return;
  }
  const int modelid = materialdata::modelid;
  if (modelid < 0 || modelid > 7) {
    report(-2, "Unknown resin model id in umat_resin");
    return;
  }
  const bool dbg = debugdata::prints_debug(noel);
  double* sv = statev - 1;  // 1-based record
  const int n = nstresscomp;

  // Working copies: six components, the tangent as passed in.
  Point p;
  p.model = modelid;
  p.nprops8 = modelid == 7 ? 12 : 8;
  p.temp = temp;
  p.noel = noel;
  for (int i = 0; i < n; ++i) {
    p.stress[i] = spannung[i];
    p.stran[i] = dehnung[i];
    p.dstran[i] = ddehnung[i];
  }
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) p.ddsdde[j * 6 + i] = tangente[j * n + i];
  for (int i = 0; i < 6; ++i) {
    p.oldstress[i] = p.stress[i];
    p.endstran[i] = p.stran[i] + p.dstran[i];
  }

  const auto& reg = materialdata::regularization;
  const double reg1 = reg.allocated() && reg.size() >= 1 ? reg.data()[0] : 0.0;
  const double reg2 = reg.allocated() && reg.size() >= 2 ? reg.data()[1] : 0.0;

  if (dbg) {
    double f0[9], f1[9], f1t[9], green[9];
    copy33(dfgrd0, f0);
    copy33(dfgrd1, f1);
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) f1t[j * 3 + i] = f1[i * 3 + j];
    lamina::GetGreenStrain(f1, green);
    fortio::print("-----------------------------");
    fortio::print("NOEL", noel);
    fortio::print("ModelID", modelid);
    fortio::print("Increment", kinc);
    dline("ENDSTRAN", p.endstran, 6);
    dline("DSTRAN", p.dstran, 6);
    dline("DFGRD0", f0, 9);
    dline("DFGRD1", f1, 9);
    dline("DFGRD1 transponse", f1t, 9);
    dline("Greenendstran", green, 9);
    fortio::print("time(1)", time[0]);
    fortio::print("time(1)+dtime", time[0] + dtime);
    const double regs[2] = {reg1, reg2};
    dline("Regularization", regs, 2);
  }

  // Fatigue switch: the name tag, or the step's column of the cycle table.
  const int step = jstep[0];
  const auto& cp = shokriehdata::cycleprops;
  const bool has_table = cp.allocated();
  const bool has_column = has_table && cp.extent(1) >= 2 && step >= 1 && step <= cp.extent(2);
  const bool full_column = has_column && cp.extent(1) >= kCycleRows;
  bool isfatigue = tag_at(materl, 29, "_FATIGUE");
  int stepflag = 0;
  if (has_column && cp(2, step) == 1.0) {
    isfatigue = true;
    stepflag = 1;
  }
  bool cycle_ok = isfatigue;
  if ((has_table && !full_column) || (isfatigue && !has_table)) {
    report(-2, "umat_resin: the cycle table has no full column for the step");
    cycle_ok = false;
  }

  // Fresh record.
  if (sv[nstatv] == kHuge && kinc <= 1) sv[nstatv] = 0.0;
  bool zero = true;
  for (int i = 1; i <= nstatv && zero; ++i) zero = sv[i] == 0.0;
  double ncyc = 1.0, njimp = 1.0;
  if (zero && kinc <= 1) {
    sv[1] = 1.0;
    sv[8] = -kHuge;
    sv[19] = kHuge;
    sv[20] = 1.0;
  } else if (isfatigue) {
    ncyc = sv[1];
    njimp = sv[9];
    if (ncyc == 1.0) njimp = 1.0;
  }
  p.life = sv[6];
  p.d = sv[3];
  p.indicator = sv[18];
  if (dbg) {
    fortio::print("isFatigue", isfatigue);
    fortio::print("d-old", sv[3]);
    fortio::print("failure indicator", sv[18]);
  }

  // Properties and the property vector of the law.
  switch (modelid) {
    case 0: {
      resin::GetResinPlasticProperties(props, nprops, temp, 0.0, p.et, p.ec, p.g, p.nut, p.nuc, p.a0, p.a1, p.alpha,
                                       p.degr, p.xt, p.xc, p.np, p.a_woehler, p.exp_woehler);
      double eqstrain = 0.0;
      resin::EquivalentStrain(p.endstran, eqstrain, 3, 6);
      resin::GetModulusFromTable(eqstrain, p.e, temp);
      p.peprops[0] = p.e;
      p.peprops[2] = eqstrain < 0.0 ? p.nuc : p.nut;
      break;
    }
    case 4:
      p.eqplastic = sv[11];
      resin::GetResinPlasticProperties(props, nprops, temp, p.eqplastic, p.et, p.ec, p.g, p.nut, p.nuc, p.a0, p.a1,
                                       p.alpha, p.degr, p.xt, p.xc, p.np, p.a_woehler, p.exp_woehler);
      p.peprops[0] = p.et, p.peprops[1] = p.ec, p.peprops[2] = p.g, p.peprops[3] = p.nut;
      p.peprops[4] = p.nuc, p.peprops[5] = p.a0, p.peprops[6] = p.a1, p.peprops[7] = p.alpha;
      break;
    case 7: {
      resin::GetResinProperties(props, nprops, temp, p.e, p.nu, p.num, p.gamma, p.degr, p.xt, p.xc, p.np,
                                p.a_woehler, p.exp_woehler, noel);
      if (dbg) {
        dline("props", props, nprops);
        fortio::print("E", p.e);
        fortio::print("nu", p.nu);
        fortio::print("num", p.num);
        fortio::print("gamma", p.gamma);
        fortio::print("degr", p.degr);
        fortio::print("XT", p.xt);
        fortio::print("XC", p.xc);
        fortio::print("np", p.np);
        fortio::print("A_woehler", p.a_woehler);
        fortio::print("exp_woehler", p.exp_woehler);
        fortio::print("Get Resin orthotropic properties");
      }
      double e1, e2, e3, nu12, nu13, nu23, nu21, nu31, nu32, g12, g13, g23;
      resin::GetResinOrthotropicProperties(props, nprops, temp, dtime, p.stran, p.endstran, e1, e2, e3, nu12, nu13,
                                           nu23, nu21, nu31, nu32, g12, g13, g23, p.xt, p.xc, p.np, p.a_woehler,
                                           p.exp_woehler, p.degr, noel, sv[18]);
      const double pe[12] = {e1, e2, e3, g12, g13, g23, nu12, nu13, nu23, nu21, nu31, nu32};
      for (int k = 0; k < 12; ++k) p.peprops[k] = pe[k];
      p.psprops[0] = p.xt;
      p.psprops[1] = p.xc;
      const double g0 = p.e / (2.0 * (1.0 + p.nu));
      for (int k = 0; k < 3; ++k) p.basis[k] = p.e, p.basis[3 + k] = g0;
      for (int k = 6; k < 12; ++k) p.basis[k] = p.nu;
      if (dbg) dline("PEProps", p.peprops, 12);
      if (sv[18] == 0.0) {
        if (reg1 != 0.0) {
          sv[17] = reg1;
        } else {
          const double nu = p.nu;
          const double iso = 1.0 - 3.0 * nu * nu - 2.0 * nu * nu * nu;
          const double ortho = 1.0 - nu12 * nu21 - nu23 * nu32 - nu13 * nu31 - 2.0 * nu21 * nu32 * nu13;
          double ratio = e1 / p.e;
          ratio = fmin2(ratio, e2 / p.e);
          ratio = fmin2(ratio, e3 / p.e);
          ratio = fmin2(ratio, g12 / g0);
          ratio = fmin2(ratio, g13 / g0);
          ratio = fmin2(ratio, g23 / g0);
          sv[17] = iso / ortho * ratio;
        }
        if (dbg) {
          fortio::print("Props considering damage");
          fortio::print("degr", p.degr);
          fortio::print("Statev 17", sv[17]);
          fortio::print("failure indicator", sv[18]);
        }
      }
      break;
    }
    default: {  // 1, 2, 3, 5, 6
      resin::GetResinProperties(props, nprops, temp, p.e, p.nu, p.num, p.gamma, p.degr, p.xt, p.xc, p.np,
                                p.a_woehler, p.exp_woehler, noel);
      p.peprops[0] = p.e, p.peprops[1] = p.gamma, p.peprops[2] = p.nu, p.peprops[3] = p.num;
      p.peprops[4] = modelid == 5 ? 1.0 : static_cast<double>(modelid);
      if (modelid != 5 && sv[18] == 0.0) sv[17] = reg1;
      if (dbg && modelid != 5) dline("PEProps", p.peprops, 8);
      break;
    }
  }
  sv[16] = p.xt;

  // Degradation before the stress.
  for (int k = 0; k < 12; ++k) p.degpeprops[k] = p.peprops[k];
  const double lifes[6] = {p.life, p.life, p.life, p.life, p.life, p.life};
  if (modelid < 7) {
    degradation::IsotropicDegradation(p.peprops, failure_value(p), p.life, p.degr, p.degpeprops);
  } else {
    for (int k = 0; k < 9; ++k) p.degpsprops[k] = p.psprops[k];
    const double ttol[2] = {1.0, 1.0};
    degradation::SuddenDegradation(p.degpeprops, p.degpsprops, p.peprops, p.psprops, p.de, p.df, sv[18], sv[18],
                                   ttol, sv[17], lifes);
    for (int k = 6; k < 12; ++k) p.degpeprops[k] = p.peprops[k];
    if (dbg) dline("Spannungsberechnung mit DegPEProps", p.degpeprops, 12);
  }
  stress_by_law(p, p.peprops);

  // Failure criterion of the name tag.
  const Criterion crit = criterion_of(materl);
  if (dbg) {
    dline("STRESS", p.stress, 6);
    fortio::print(materl.size() >= 14 ? materl.substr(9, 5) : std::string_view());
  }
  double d = sv[3], di1 = sv[2], dmises = sv[7], i1cr = 0.0, misescr = 0.0;
  switch (crit) {
    case Criterion::HaStrain: {
      if (dbg) fortio::print("GPHASTRAIN auswerten");
      double tens[6];
      for (int i = 0; i < 6; ++i) tens[i] = i < 3 ? p.endstran[i] : p.endstran[i] / 2.0;
      double lv = p.life;
      gpcollection::GPHa(tens, p.xt, p.xc, p.np, d, di1, dmises, i1cr, misescr, lv);
      p.life = lv;
      sv[18] = fmax2(sv[18], lv);  // the indicator never decreases
      break;
    }
    case Criterion::HaStress:
      if (dbg) fortio::print("GPHA Stress auswerten");
      gpcollection::GPHa(p.stress, p.xt, p.xc, p.np, d, di1, dmises, i1cr, misescr, sv[18]);
      break;
    case Criterion::Raghava:
      if (dbg) fortio::print("GPRA Stress auswerten");
      gpcollection::GPRaghava(p.stress, p.xt, p.xc, d);
      break;
    case Criterion::Bauwens:
      if (dbg) fortio::print("GPBA Stress auswerten");
      gpcollection::GPBauwens(p.stress, p.xt, p.xc, d);
      break;
    case Criterion::DruckerPrager:
      gpcollection::GPDruckerPrager(p.stress, p.xt, p.xc, d, di1);
      break;
    case Criterion::None: break;
  }
  sv[7] = dmises;
  sv[2] = di1;
  sv[3] = d;
  p.d = d;
  p.indicator = sv[18];
  if (dbg) {
    fortio::print("d = ", d);
    fortio::print("failure indicator = ", sv[18]);
    fortio::print("OLD DEGR", sv[17]);
    fortio::print("DTIME", dtime);
  }

  // Past failure: degrade again and recompute the stress.
  if (sv[18] >= 1.0) {
    if (modelid < 7) {
      degradation::IsotropicDegradation(p.peprops, failure_value(p), p.life, p.degr, p.degpeprops);
    } else {
      if (dbg) dline("Degradation auf Basis", p.basis, 12);
      degrade_model7_viscous(p, sv, lifes, reg2, dtime);
      if (dbg) {
        dline("DegPEProps", p.degpeprops, 12);
        dline("PEProps", p.peprops, 12);
      }
    }
    stress_by_law(p, p.degpeprops);
  }

  // Equivalent fatigue stress and the extremes of the load cycle.
  double eq_stress = 0.0;
  fatigue::GetEquivalentFatigueStress(p.stress, p.xt, p.xc, p.np, eq_stress);
  sv[22] = eq_stress;
  sv[8] = fmax2(sv[8], eq_stress / p.xt);
  sv[19] = fmin2(eq_stress / p.xt, sv[19]);
  if (dbg) {
    fortio::print("NEW DEGR", sv[17]);
    dline("DegPEProps", p.degpeprops, p.nprops8);
    dline("DegPSProps", p.degpsprops, 9);
    dline("Stress", p.stress, 6);
    fortio::print("Equivalent Stress", eq_stress);
    fortio::print("statev(22)", sv[22]);
    fortio::print("current xt", p.xt);
    fortio::print("sdv 3", sv[3]);
    fortio::print("statev(8)", sv[8]);
    fortio::print("statev(19)", sv[19]);
  }

  // Numerical tangent (central differences).  The cubic law of model 6 is
  // differentiated with the trace's sign held at that of the end strain:
  // the derivative on the end strain's side of the law's jump at zero trace.
  if (modelid <= 3 || modelid == 6 || (modelid == 7 && sv[3] >= 1.0)) {
    if (dbg) fortio::print("Numerische Tangente");
    const double h = kDelta;
    if (modelid <= 3) {
      elasticity::GetNumericalTangentReal(p.ddsdde, elasticity::GetStressFromIsotropicViscoElasticity, p.degpeprops,
                                          p.stress, p.oldstress, p.endstran, 6, 3, 8, false, nullptr, &h);
    } else if (modelid == 6) {
      const double side = elasticity::CubicElasticitySide(p.endstran);
      auto on_side = [side](double* s, const double* e, const double* pr, int, int, int) {
        elasticity::CubicElasticityOnSide(s, e, pr, side);
      };
      elasticity::GetNumericalTangentReal(p.ddsdde, on_side, p.cubic, p.stress, p.oldstress, p.endstran, 6, 3, 2,
                                          false, nullptr, &h);
    } else {
      elasticity::GetNumericalTangentReal(p.ddsdde, elasticity::GetStressFromOrthotropicElasticity, p.degpeprops,
                                          p.stress, p.oldstress, p.endstran, 6, 3, 12, false, nullptr, &h);
    }
    if (dbg) dline("DDSDDE", p.ddsdde, 36);
  }

  // Work of the stress over the increment, by the trapezoid of the stress
  // the host passes in and the new one: exact for a linear law, and the
  // dissipation of the plastic and damaged models included.  The tangent
  // on entry is not read (a host promises the stress, not the tangent).
  double energy = 0.0;
  for (int i = 0; i < 6; ++i) energy += 0.5 * (p.oldstress[i] + p.stress[i]) * p.dstran[i];
  sv[10] += energy;

  // Load-cycle path.
  if (dbg) fortio::print("isFatigue", isfatigue);
  if (isfatigue && cycle_ok) {
    const double time_period = cp(4, step);
    if (!(time_period > 0.0 && std::isfinite(time_period))) {
      report(-2, "umat_resin: the load-cycle period is not a positive number");
    } else {
      const int jumpalgo = nint32(cp(3, step));
      const int nmaxcycles = nint32(cp(6, step));
      const double njimp_min = cp(7, step), njimp_max = cp(8, step);
      double njimp_zul = cp(9, step);
      const double time_calc = cp(5, step);
      const int ncycles = nint32(cp(5, step) / cp(4, step));
      const double maxcycle = cp(10, step);
      // The step time at the increment's start in periods, and the whole
      // multiples of the period up to the increment's end that are not
      // counted yet (k0 to kmax).  The USERMAT adapter has no total time and
      // passes the largest double for it: the step time is then the only
      // clock.
      const double r = time[0] / time_period;
      const double off = r - std::round(r);
      const double total = time[1] == kHuge ? time[0] : time[1];
      double k0 = 1.0, kmax = 0.0;
      uncounted_multiples(total - time[0], (time[0] + dtime) / time_period, time_period, sv[14], k0, kmax);
      const double cycles = k0 <= kmax ? kmax - k0 + 1.0 : 0.0;
      // Algorithms 2 and 3 of a fatigue step change the jump from cycle to
      // cycle with the time: their cycles are worked one by one, up to a
      // bound.
      const bool timed = stepflag == 1 && (jumpalgo == 2 || jumpalgo == 3);
      if (timed && cycles > kTimedCycleBound) {
        report(-2, "umat_resin: more than 1e7 load cycles in one call under jump algorithm 2 or 3");
      } else {
        if (dbg) {
          fortio::print("fatigue starts");
          fortio::print("Step", step);
          fortio::print("CycleProps(2,JSTEP(1))", cp(2, step));
          fortio::print("mod", off);
          fortio::print("(time(1)/Time_period)", r);
          fortio::print("Statev(20)", sv[20]);
          fortio::print("(time(1)/Time_period) .GE. STATEV(20) ", r >= sv[20]);
          fortio::print("(time(1)/Time_period) - STATEV(20) ", r - sv[20]);
          fortio::print("time(1)/Time_period", r);
          fortio::print("statev(20)", sv[20]);
          fortio::print("statev(21)", sv[21]);
          fortio::print("statev(20)-1", sv[20] - 1.0);
        }
        // Global jump, before the cycles this increment completes: at most
        // once per call, while r lies in the window from the counter less
        // one to the counter (the multiples up to the increment's start),
        // tested relative to r.  Where it is not stored (a step time of at
        // most one period) the cycles keep the record's cycle number and
        // jump.
        const double wtol = fatigue::kPeriodTol * std::max(1.0, std::abs(r));
        if (r > sv[20] - 1.0 + wtol && r <= sv[20] + wtol && sv[20] != sv[21] && time[1] != 0.0) {
          if (dbg) {
            fortio::print("get global cycle jump");
            fortio::print("dnf", shokriehdata::dnf);
          }
          sv[21] += 1.0;
          if (jumpalgo == 4) {
            njimp_zul = shokriehdata::dnf;
            if (dbg) fortio::print("njimp_zul", njimp_zul);
            double jn = njimp, jc = ncyc;
            fatigue::CycleCount(jn, jc, maxcycle, time[0], time_calc, time_period, njimp_min, njimp_max, njimp_zul,
                                ncycles, nmaxcycles, step, jobdata::nsteps, jumpalgo, stepflag);
            const bool later = time[0] > time_period;
            if (dbg) fortio::print("((time(1)) .GT. Time_period)", later);
            if (later) {
              sv[9] = njimp = jn;
              sv[1] = ncyc = jc;
              if (ncyc == 1.0) njimp = 1.0;  // as the next increment reads the record
              if (dbg) {
                fortio::print("statev(9)", sv[9]);
                fortio::print("statev(1)", sv[1]);
              }
            }
            if (dbg) {
              fortio::print("n", jc);
              fortio::print("njimp", jn);
              fortio::print("statev(9)", sv[9]);
              fortio::print("statev(1)", sv[1]);
            }
          }
        }
        if (cycles > 0.0) {
          // Each multiple is one completed cycle, worked as in an increment
          // of its own: the counter and the life of the cycle's extremes
          // with the jump of the cycle number it starts from; then, for
          // algorithms 1 to 3, the cycle number and the jump at the step time
          // kP of its multiple (the last cycle's after the degradation).
          auto cycle_count = [&](double t) {
            fatigue::CycleCount(njimp, ncyc, maxcycle, t, time_calc, time_period, njimp_min, njimp_max, njimp_zul,
                                ncycles, nmaxcycles, step, jobdata::nsteps, jumpalgo, stepflag);
            sv[1] = ncyc;
            sv[9] = njimp;
          };
          auto cycle_lines = [&](double nf) {
            if (!dbg) return;
            fortio::print("So", sv[8]);
            fortio::print("Su", sv[19]);
            fortio::print("Nf", nf);
            fortio::print("life", p.life);
            fortio::print("Cycle", sv[1]);
            fortio::print("dn", njimp);
          };
          sv[14] = total - time[0] + kmax * time_period;
          double nf = sv[13];
          // The cycles after the first are alike where the jump is constant
          // (algorithm 1 while the cycle number keeps off 1, where the record
          // would restart the jump at 1), not renewed by the cycles
          // (algorithms 4 and 5) or 1 (outside a fatigue step): beyond
          // kLoopCycles of them they are summed in closed form.
          const double n1 = ncyc + njimp_min;
          const bool renewed = stepflag == 1 && jumpalgo <= 3;
          const bool alike = !renewed || (jumpalgo == 1 && !((njimp_min > 0.0 && n1 <= 1.0) ||
                                                             (njimp_min < 0.0 && n1 >= 1.0)));
          if (alike && cycles > kLoopCycles) {
            if (dbg) fortio::print("Cycle completed");
            sv[20] += 1.0;
            nf = 0.0;
            fatigue::GetFatigueLife(sv[19], sv[8], p.a_woehler, p.exp_woehler, 0.0, njimp, nf, p.life, noel);
            double j = njimp;  // the jump of the later cycles, as getfatiguelife takes it
            if (jumpalgo <= 3) j = stepflag != 1 || n1 == 1.0 ? 1.0 : njimp_min;
            const double next = p.life + (cycles - 1.0) * (static_cast<double>(static_cast<float>(j)) / nf);
            if (next > p.life) p.life = next;  // a NaN or a negative increment keeps the life
            if (p.life > 1.0) p.life = 1.0;
            sv[20] += cycles - 1.0;
            cycle_lines(nf);
          } else {
            for (double c = 0.0; c < cycles; c += 1.0) {
              const double life0 = p.life, nf0 = nf, n0 = ncyc, njimp0 = njimp;
              if (c > 0.0 && jumpalgo <= 3) {
                cycle_count((k0 + c - 1.0) * time_period);
                if (ncyc == 1.0) njimp = 1.0;  // as the next increment reads the record
              }
              if (dbg) fortio::print("Cycle completed");
              sv[20] += 1.0;
              nf = 0.0;
              fatigue::GetFatigueLife(sv[19], sv[8], p.a_woehler, p.exp_woehler, 0.0, njimp, nf, p.life, noel);
              cycle_lines(nf);
              // Once a cycle changes nothing but the counter (possible where
              // the jump does not depend on the time), the rest are counted
              // only.
              if (c > 0.0 && !timed && p.life == life0 && nf == nf0 && ncyc == n0 && njimp == njimp0) {
                sv[20] += cycles - c - 1.0;
                break;
              }
            }
          }
          sv[13] = nf;
          if (modelid < 7) {
            degradation::IsotropicDegradation(p.peprops, failure_value(p), p.life, p.degr, p.degpeprops);
          } else if (p.life == 1.0) {
            const double ones[6] = {1, 1, 1, 1, 1, 1};
            if (dbg) dline("Degradation based on ", p.basis, 12);
            degrade_model7_viscous(p, sv, ones, reg2, dtime);
            if (dbg) dline("Props after degradation", p.degpeprops, 12);
          }
          sv[6] = p.life;
          if (p.life == 1.0) {
            sv[18] = 1.0;
            sv[12] = kHuge;
          } else {
            sv[12] = (1.0 - p.life) * nf;
          }
          if (dbg) fortio::print("statev(12)", sv[12]);
          if (jumpalgo <= 3) {
            if (alike && cycles > kLoopCycles) {
              // the cycle number as the loop leaves it
              ncyc = stepflag != 1 ? 1.0 : ncyc + cycles * njimp_min;
              njimp = stepflag != 1 ? 1.0 : njimp_min;
              sv[1] = ncyc;
              sv[9] = njimp;
            } else {
              cycle_count(kmax * time_period);
            }
          }
          sv[8] = -kHuge;
          sv[19] = kHuge;
        }
      }
    }
  }

  // Record and results.
  sv[4] = p.degpeprops[0];
  sv[5] = p.degpeprops[1];
  if (modelid == 4) sv[11] = p.neweqplastic;
  for (int i = 0; i < n; ++i) spannung[i] = p.stress[i];
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) tangente[j * n + i] = p.ddsdde[j * 6 + i];
}

}  // namespace taviro::toplevel
