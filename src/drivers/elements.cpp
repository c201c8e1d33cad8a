// Two-node truss user elements (see elements.hpp).
#include "drivers/elements.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/errorhandling.hpp"
#include "core/state.hpp"
#include "fe/nodemotion.hpp"

namespace taviro::toplevel {
namespace {

constexpr double kTiny = 2.220446049250313e-16;  // 2^-52

// Te(2, 6) column-major: te[r + 2 c], r = 0, 1.
struct Truss {
  double te[12];
  double length;
};

void truss_geometry(Truss& t, const double* xc) {
  elementhandling::GetTruss3TransformationMatrix(t.te, xc);
  elementhandling::GetTruss3ElemLength(t.length, xc);
}

// Axial components (Te x) of a 6-vector x.
void axial(const Truss& t, const double* x, double& x1, double& x2) {
  x1 = 0.0;
  x2 = 0.0;
  for (int i = 0; i < 6; ++i) {
    x1 += t.te[2 * i] * x[i];
    x2 += t.te[1 + 2 * i] * x[i];
  }
}

// Te-transpose (f1, f2).
void spread(const Truss& t, double f1, double f2, double* out) {
  for (int i = 0; i < 6; ++i) out[i] = t.te[2 * i] * f1 + t.te[1 + 2 * i] * f2;
}

// The kind of step `kstep` from the job's step table.  False, with the note
// `no_job` (code -1: the results of the call are not the impactor's), when
// no job has started and there is no table; false with a report for a step
// outside the table.
bool impactor_step_kind(int kstep, int& kind, const char* no_job) {
  if (!jobdata::stepid.allocated()) {
    report(-1, no_job);
    return false;
  }
  if (kstep < 1 || kstep > std::int64_t(jobdata::stepid.size())) {
    report(-2, "Error: impactor element called in a step outside the step table");
    return false;
  }
  kind = jobdata::stepid.data()[kstep - 1];
  return true;
}

// Initialisation step: the impactor's mass, its two integration values, the
// initial gap and the impact speed from the properties into its record
// (`cprops`, 1-based slots).  False, with a report, for a massless impactor.
bool load_impactor_record(double* cprops, const double* props) {
  if (props[5] == 0.0) {
    report(-2, "Error: impactor mass must not be 0");
    return false;
  }
  auto R = [&](int slot) -> double& { return cprops[slot - 1]; };
  R(7) = props[5];
  R(17) = props[6];
  R(18) = props[7];
  R(4) = std::min(props[10], 0.0);
  R(5) = std::sqrt(2.0 * props[4] / props[5]);
  return true;
}

}  // namespace

void UEL_Truss(double* rhs, double* amatrx, double* svars, double* energy, int ndofel, int nrhs, int nsvars,
               const double* props, int nprops, const double* coords, int mcrd, int nnode, const double* u,
               const double* du, const double* v, const double* a, int /*jtype*/, const double* /*time*/,
               double dtime, int /*kstep*/, int /*kinc*/, int /*jelem*/, const double* params, int ndload,
               const int* jdltyp, const double* adlmag, const double* /*predef*/, int /*npredf*/,
               const int* lflags, int mlvarx, const double* ddlmag, int mdload, double& /*pnewdt*/,
               const int* /*jprops*/, int /*njprop*/, double /*period*/) {
  const std::int64_t nrow = mlvarx > 0 ? mlvarx : 0;
  const std::int64_t ncol = nrhs > 0 ? nrhs : 0;
  for (std::int64_t k = 0; k < nrow * ncol; ++k) rhs[k] = 0.0;
  if (ndofel > 0)
    for (std::int64_t k = 0; k < std::int64_t(ndofel) * ndofel; ++k) amatrx[k] = 0.0;
  if (ndofel < 6 || mlvarx < 6 || nrhs < 1 || mcrd < 3 || nnode < 2) {
    report(-2, "Error: truss element needs ndofel, mlvarx >= 6, nrhs >= 1, mcrd >= 3, nnode >= 2");
    return;
  }
  if (nprops < 3) {
    report(-2, "Error: truss element needs nprops >= 3 (E, rho, A)");
    return;
  }
  const int op = lflags[2];
  const int proc = lflags[0];
  const bool static_proc = proc == 1 || proc == 2;
  const bool dynamic_proc = proc == 11 || proc == 12;
  const bool uses_state = (op == 1 && dynamic_proc) || op == 5 || op == 6 || (op == 100 && (static_proc || proc == 41));
  if (uses_state && nsvars < 12) {
    report(-2, "Error: truss element needs 12 state variables");
    return;
  }

  double xc[6];
  for (int n = 0; n < 2; ++n)
    for (int c = 0; c < 3; ++c) xc[c + 3 * n] = coords[c + std::int64_t(mcrd) * n];
  Truss t;
  truss_geometry(t, xc);
  const double E = props[0], rho = props[1], A = props[2];
  const double ak = t.length > 0.0 ? E * A / t.length : 0.0;
  const double am = 0.5 * A * rho * t.length;

  double ue1, ue2;
  axial(t, u, ue1, ue2);
  double due1, due2;
  axial(t, du, due1, due2);
  const double F = ak * (ue2 - ue1);
  double fint[6];
  spread(t, -F, F, fint);
  const double alpha = params[0], beta = params[1];

  // Element stiffness Te-transpose [ak, -ak; -ak, ak] Te = ak g g^T, g = row 2 - row 1.
  double g[6];
  for (int i = 0; i < 6; ++i) g[i] = t.te[1 + 2 * i] - t.te[2 * i];
  auto add_stiffness = [&](double factor) {
    for (int j = 0; j < 6; ++j)
      for (int i = 0; i < 6; ++i) amatrx[i + std::int64_t(ndofel) * j] += factor * ak * g[i] * g[j];
  };
  auto add_mass = [&](double m) {
    for (int i = 0; i < 6; ++i) amatrx[i + std::int64_t(ndofel) * i] += m;
  };
  auto kinetic_and_strain = [&]() {
    double ek = 0.0;
    for (int i = 0; i < 6; ++i) ek += 0.5 * am * v[i] * v[i];
    energy[0] = ek;
    energy[1] = 0.5 * F * (ue2 - ue1);
  };
  auto perturbation_energy = [&](double dF, double d) {
    energy[1] = 0.5 * F * d + 0.5 * dF * (ue2 - ue1) + 0.5 * dF * d;
  };
  const int nload = ndload < mdload ? (ndload > 0 ? ndload : 0) : (mdload > 0 ? mdload : 0);

  switch (op) {
    case 1:
      if (static_proc && lflags[3] == 0) {
        add_stiffness(1.0);
        double dsum = 0.0;
        for (int i = 0; i < 6; ++i) rhs[i] = -fint[i];
        for (int l = 0; l < nload; ++l) {
          if (jdltyp[l] != 1001) continue;
          for (int i = 0; i < 6; ++i) rhs[i] += t.te[1 + 2 * i] * adlmag[l];
          energy[7] += (adlmag[l] - 0.5 * ddlmag[l]) * due2;
          dsum += ddlmag[l];
        }
        if (nrhs == 2)
          for (int i = 0; i < 6; ++i) rhs[i + nrow] = t.te[1 + 2 * i] * dsum;
        energy[1] = 0.5 * F * (ue2 - ue1);
      } else if (static_proc) {
        add_stiffness(1.0);
        const double d = due2 - due1;
        const double dF = ak * d;
        spread(t, dF, -dF, rhs);
        perturbation_energy(dF, d);
      } else if (dynamic_proc) {
        add_stiffness(1.0 + alpha);
        const double bdt2 = beta * dtime * dtime;
        if (bdt2 != 0.0) {
          add_mass(am / bdt2);
        } else {
          report(-2, "Error: truss element needs a non-zero beta dt^2 in dynamic steps");
        }
        for (int i = 0; i < 6; ++i) rhs[i] = -am * a[i] - ((1.0 + alpha) * fint[i] - alpha * svars[i]);
        for (int i = 0; i < 6; ++i) {
          svars[6 + i] = svars[i];
          svars[i] = fint[i];
        }
        kinetic_and_strain();
      }
      break;
    case 2:
      add_stiffness(1.0);
      break;
    case 4:
      add_mass(am);
      break;
    case 5:
      for (int i = 0; i < 6; ++i)
        rhs[i] = -am * a[i] - (1.0 + alpha) * fint[i] + 0.5 * alpha * (svars[i] + svars[6 + i]);
      break;
    case 6:
      add_mass(am);
      for (int i = 0; i < 6; ++i) {
        rhs[i] = -fint[i];
        svars[i] = fint[i];
      }
      kinetic_and_strain();
      break;
    case 100:
      if (static_proc) {
        const double d = due2 - due1;
        const double dF = ak * d;
        spread(t, dF, -dF, rhs);
        perturbation_energy(dF, d);
      } else if (proc == 41) {
        const int nc = nrhs < 2 ? nrhs : 2;
        for (int j = 0; j < nc; ++j) {
          double d1, d2;
          axial(t, du + nrow * j, d1, d2);
          const double dF = ak * (d2 - d1);
          spread(t, dF, -dF, rhs + nrow * j);
        }
      } else {
        break;
      }
      for (int k = 0; k < nsvars; ++k) svars[k] = 0.0;
      for (int i = 0; i < 6; ++i) svars[i] = rhs[i];
      break;
    default:
      break;
  }
}

void VUEL_Truss(int nblock, double* rhs, double* amass, double* dtimestable, double* svars, int nsvars,
                double* energy, int nnode, int ndofel, const double* props, int nprops, const int* /*jprops*/,
                int /*njprops*/, const double* coords, int ncrd, const double* u, const double* /*du*/,
                const double* /*v*/, const double* /*a*/, int /*jtype*/, const int* /*jelem*/, const double* /*time*/,
                double /*period*/, double /*dtimecur*/, double /*dtimeprev*/, int /*kstep*/, int /*kinc*/,
                const int* lflags, double /*dmassscalefactor*/, const double* /*predef*/, int /*npredef*/,
                int jdltyp, const double* adlmag) {
  if (lflags[0] != 17 || nblock <= 0) return;
  const int op = lflags[2];
  if (op != 1 && op != 2 && op != 3) return;
  if (ndofel < 6 || nnode < 2 || ncrd < 3 || nprops < 3) {
    report(-2, "Error: truss element needs ndofel >= 6, nnode >= 2, ncrd >= 3 and nprops >= 3");
    return;
  }
  if (op == 2 && nsvars < 2) {
    report(-2, "Error: truss element needs nsvars >= 2 in operation 2 (internal force)");
    return;
  }
  const std::int64_t nb = nblock, nd = ndofel, nn = nnode;
  const double E = props[0], rho = props[1], A = props[2];
  for (std::int64_t b = 0; b < nb; ++b) {
    double xc[6];
    for (int n = 0; n < 2; ++n)
      for (int c = 0; c < 3; ++c) xc[c + 3 * n] = coords[b + nb * (n + nn * c)];
    Truss t;
    truss_geometry(t, xc);
    const double L0 = t.length;
    if (op == 1) {
      for (std::int64_t k = 0; k < nd * nd; ++k) amass[b + nb * k] = 0.0;
      for (std::int64_t i = 0; i < 6; ++i) amass[b + nb * (i + nd * i)] = 0.5 * A * rho * L0;
    } else if (op == 2) {
      double ub[6];
      for (int i = 0; i < 6; ++i) ub[i] = u[b + nb * i];
      double ue1, ue2;
      axial(t, ub, ue1, ue2);
      double l = L0 + ue2 - ue1;
      if (!(l > 0.0)) l = kTiny;
      const double acur = A * L0 / l;
      const double m0 = 0.5 * A * rho;
      dtimestable[b] = 0.99 * std::sqrt(2.0 * m0 * L0 / (E * acur / l));
      const double strain = std::log(l / (L0 > 0.0 ? L0 : kTiny));
      const double F = E * acur * strain;
      double f[6];
      spread(t, -F, F, f);
      for (std::int64_t i = 0; i < nd; ++i) rhs[b + nb * i] = i < 6 ? f[i] : 0.0;
      // Zero state variables are an element not called before: its previous
      // state is the undeformed length without force.
      double lold = svars[b];
      const double fold = svars[b + nb];
      if (lold == 0.0 && fold == 0.0) lold = L0;
      energy[b + nb * 2] += 0.5 * (fold + F) * (l - lold);
      svars[b] = l;
      svars[b + nb] = F;
    } else if (jdltyp == 123) {
      double f[6];
      spread(t, 0.0, adlmag[b], f);
      for (std::int64_t i = 0; i < nd; ++i) rhs[b + nb * i] = i < 6 ? f[i] : 0.0;
    }
  }
}

}  // namespace taviro::toplevel

#include <algorithm>

#include "core/state.hpp"
#include "failure/interaction.hpp"
#include "failure/permcollection.hpp"

namespace taviro::toplevel {

namespace {

// The radius of the loading law: the spherical stiffness selectors 0 and 1
// load with the effective radius R = 1 / (1/R1 + curvature) on a curved
// target (property 9 not 0); a flat target and the other selectors keep the
// impactor radius R1.
double loading_radius(const double* props, int selector) {
  const bool curved = props[8] != 0.0 && (selector == 0 || selector == 1);
  return curved ? 1.0 / (1.0 / props[6] + props[8]) : props[6];
}

// The contact radius the record receives for the force F: that of
// `ContactRadius` with the loading law's radius (so a = sqrt(R d) for the
// sphere on any target) and the contact length 2 R2.
double contact_radius(double F, double eeff, const double* props, int selector) {
  const double ra_args[4] = {F, eeff, loading_radius(props, selector), 2.0 * props[7]};
  return interaction::ContactRadius(ra_args, selector, 4);
}

// The indentation the record receives for the force F: the Hertz depth
// (9 F^2 / (16 R E*^2))^(1/3) with the loading law's radius R, that is
// (F / k)^(2/3) of the loading law F = k d^1.5.  The cylinder (selector 6)
// is no sphere: where its force follows F = k d^1.5 (`power_law`) the depth
// is that law's own, (F / k)^(2/3) with its loading stiffness k.
double recorded_depth(double F, double eeff, const double* props, int selector, bool power_law, double k) {
  if (selector == 6 && power_law) return std::pow(F / k, 2.0 / 3.0);
  const double d_args[3] = {F, loading_radius(props, selector), eeff};
  return interaction::ContactDepth(d_args, 0, 3);
}

// The Tan-Sun unloading law after the rebound leaves an elastic part only
// when the permanent indentation a0 stays below the peak indentation d_m and
// its stiffness F_m / (d_m - a0)^p is finite.  Without one (a critical
// indentation of 0 makes a0 = d_m) the law is its limit for a vanishing
// critical indentation: no force below d_m; at and above d_m the loading law
// takes over.
bool no_elastic_unloading(double dm, double a0, double ku) { return !(dm - a0 > 0.0) || !std::isfinite(ku); }

}  // namespace

void VUEL_Impact(int nblock, double* rhs, double* amass, double* dtimestable, double* svars, int nsvars,
                 double* energy, int nnode, int ndofel, const double* props, int nprops, const int* jprops,
                 int njprops, const double* coords, int ncrd, const double* u, const double* du, const double* v,
                 const double* a, int jtype, const int* jelem, const double* time, double period, double dtimecur,
                 double dtimeprev, int kstep, int kinc, const int* lflags, double dmassscalefactor,
                 const double* predef, int npredef, int jdltyp, const double* adlmag, double* cprops) {
  const double tiny_props[3] = {1e-20, 1e-20, 0.001};
  VUEL_Truss(nblock, rhs, amass, dtimestable, svars, nsvars, energy, nnode, ndofel, tiny_props, 3, jprops, njprops,
             coords, ncrd, u, du, v, a, jtype, jelem, time, period, dtimecur, dtimeprev, kstep, kinc, lflags,
             dmassscalefactor, predef, npredef, jdltyp, adlmag);
  if (lflags[0] != 17 || lflags[2] != 2 || nblock <= 0) return;
  if (nsvars < 18 || nprops < 11 || njprops < 2 || ndofel < 6 || nnode < 2 || ncrd < 3) {
    report(-2, "Error: impactor element needs nsvars >= 18, nprops >= 11 and njprops >= 2");
    return;
  }
  const std::int64_t nb = nblock, nn = nnode;
  auto S = [&](std::int64_t b, int slot) -> double& { return svars[b + nb * (slot - 1)]; };
  auto R = [&](int slot) -> double& { return cprops[slot - 1]; };
  for (std::int64_t b = 0; b < nb; ++b) {
    double xc[6], ub[6];
    for (int n = 0; n < 2; ++n)
      for (int c = 0; c < 3; ++c) xc[c + 3 * n] = coords[b + nb * (n + nn * c)];
    for (int i = 0; i < 6; ++i) ub[i] = u[b + nb * i];
    Truss t;
    truss_geometry(t, xc);
    double ue1, ue2;
    axial(t, ub, ue1, ue2);
    S(b, 16) = ue2 - ue1;
  }
  int kind = 0;
  if (!impactor_step_kind(kstep, kind, "Note: vuel_impact without a job (no step kinds): impactor not evaluated"))
    return;
  double cs[14] = {props[6], props[7], props[0], props[1], props[8], props[9], props[2], props[3],
                   0.0,      0.0,      0.0,      0.0,      0.0,      0.0};
  if (njprops == 4 && jprops[3] != 1) {
    R(8) = R(9) = R(10) = -2.0;
    R(20) = nprops >= 13 ? props[12] : 0.5;
  } else {
    R(8) = R(9) = R(10) = -1.0;
  }
  const double tstart = std::max(props[10], 0.0);
  if (tstart > time[0]) R(8) = R(9) = R(10) = 0.0;
  const double dt = dtimecur;
  if (kind == 0 && kinc != 0) {
    if (!load_impactor_record(cprops, props)) return;
    for (std::int64_t b = 0; b < nb; ++b) {
      S(b, 13) = R(6);
      for (int s = 14; s <= 18; ++s) S(b, s) = 0.0;
    }
    R(19) = R(5) - 0.5 * dt * R(6);
    return;
  }
  if (kind != 3 || time[0] < tstart) return;
  const int law = jprops[0];
  if (law == 2 && R(16) != 0.0 && nprops < 12) {
    report(-2, "Error: impactor element needs 12 properties for the unloading law");
    return;
  }
  for (std::int64_t b = 0; b < nb; ++b) {
    const double ui = R(4), w = S(b, 15);
    double F = R(1), ra = R(2), depth = R(3);
    bool recompute = false;
    double k = 0.0, eeff = 0.0;
    if (ui > w && kinc != 0) {
      interaction::ContactStiffness(cs, jprops[1], k, eeff, 14);
      recompute = true;
      if (law == 0) {
        F = R(1);
      } else if (law == 1 || (law == 2 && R(16) == 0.0)) {
        F = k * std::pow(ui - w, 1.5);
      } else if (law == 2) {
        const double a0 = permcollection::PITanSunNonLinear(R(15), props[11]);
        const double p = R(14) == S(b, 17) ? 2.5 : 1.5;
        cs[8] = p;
        cs[9] = R(14);
        cs[10] = R(15);
        cs[11] = a0;
        double ku = 0.0, eu = 0.0;
        interaction::ContactStiffness(cs, 2, ku, eu, 14);
        if (no_elastic_unloading(R(15), a0, ku))
          F = ui - w >= R(15) ? k * std::pow(ui - w, 1.5) : 0.0;
        else
          F = ku * std::pow(std::max(ui - w - a0, 0.0), p);
      } else {
        report(-3, "Error: Invalid root finding procedure");
        F = 0.0;
      }
    } else if (ui <= w && kinc != 0) {
      if (law != 0) {
        if (ui < w) F = ra = depth = 0.0;
      } else {
        interaction::ContactStiffness(cs, jprops[1], k, eeff, 14);
        F = R(1);
        recompute = true;
      }
    }
    if (recompute) {
      ra = contact_radius(F, eeff, props, jprops[1]);
      depth = recorded_depth(F, eeff, props, jprops[1], law == 1 || law == 2, k);
    }
    R(1) = F;
    R(2) = ra;
    R(3) = depth;
    S(b, 15) = S(b, 16);
    S(b, 17) = std::max(F, S(b, 17));
  }
}

}  // namespace taviro::toplevel

#include <cstdio>
#include <limits>

#include "math/polynomial.hpp"
#include "math/rootfinding.hpp"

namespace taviro::toplevel {

namespace {
// Force samples of the stiffness table of the contact law (the 107
// contact-law arguments hold 7 scalars and 50 force-stiffness pairs).
constexpr int kTableSamples = 50;

// Structural compliance at a time increment dt above the measured ones,
// from the last two points (x1, c1), (x2, c2) of the history (x1 < x2 < dt).
// One mode answers a unit force over one increment from rest with
// 1/c = A + B/dt^2, which the two points fix; a mass alone with
// c = c2 (dt/x2)^2, the upper bound of every response that also has
// stiffness.  The former, capped by the latter (which also stands in when
// the two points give no positive 1/c).
double compliance_above_history(double x1, double c1, double x2, double c2, double dt) {
  const double bound = c2 * (dt / x2) * (dt / x2);
  if (!(c1 > 0.0 && c2 > 0.0)) return bound;
  const double slope = (1.0 / c2 - 1.0 / c1) / (1.0 / (x2 * x2) - 1.0 / (x1 * x1));
  const double inv = 1.0 / c2 + slope * (1.0 / (dt * dt) - 1.0 / (x2 * x2));
  return inv > 0.0 ? std::min(1.0 / inv, bound) : bound;
}

// Whether this element holds the record's peak force (slot 14): its own
// largest force (state 17) reaches it to within 1e-8.  State 17 takes the
// force of every call, so the calls of an increment that end a little
// apart by the rounding of their w, or that approach the increment's force
// from above (a host that calls the load routine before the element), may
// leave it above the peak the record keeps from the increment ends.
bool holds_peak(double peak, double own) { return peak == own || own >= peak - 1e-8 * std::fabs(peak); }

// A negative structural compliance would make the contact equation's
// largest root unbounded: the element takes 0 (the impactor's own
// compliance alone) and records -2 with its number.
double usable_compliance(double c, int jelem) {
  if (!(c < 0.0)) return c;
  char msg[errorhandling::kMessageLength + 1];
  std::snprintf(msg, sizeof msg, "Error: impactor element %d: negative structural compliance, taken as 0", jelem);
  report(-2, msg);
  return 0.0;
}
}  // namespace

void UEL_Impact(double* rhs, double* amatrx, double* svars, double* energy, int ndofel, int nrhs, int nsvars,
                const double* props, int nprops, const double* coords, int mcrd, int nnode, const double* u,
                const double* du, const double* v, const double* a, int jtype, const double* time, double dtime,
                int kstep, int kinc, int jelem, const double* params, int ndload, const int* jdltyp,
                const double* adlmag, const double* predef, int npredf, const int* lflags, int mlvarx,
                const double* ddlmag, int mdload, double& pnewdt, const int* jprops, int njprop, double period,
                double* cprops) {
  const double tiny_props[3] = {1e-20, 1e-20, 0.001};
  UEL_Truss(rhs, amatrx, svars, energy, ndofel, nrhs, nsvars, tiny_props, 3, coords, mcrd, nnode, u, du, v, a,
            jtype, time, dtime, kstep, kinc, jelem, params, ndload, jdltyp, adlmag, predef, npredf, lflags, mlvarx,
            ddlmag, mdload, pnewdt, jprops, njprop, period);
  if (nsvars < 20 || nprops < 11 || njprop < 2 || ndofel < 6 || mlvarx < 6 || nrhs < 1 || mcrd < 3 || nnode < 2) {
    report(-2, "Error: impactor element needs nsvars >= 20, nprops >= 11 and njprop >= 2");
    return;
  }
  auto S = [&](int slot) -> double& { return svars[slot - 1]; };
  auto R = [&](int slot) -> double& { return cprops[slot - 1]; };
  double xc[6];
  for (int n = 0; n < 2; ++n)
    for (int c = 0; c < 3; ++c) xc[c + 3 * n] = coords[c + std::int64_t(mcrd) * n];
  Truss t;
  truss_geometry(t, xc);
  double ue1, ue2, due1, due2;
  axial(t, u, ue1, ue2);
  axial(t, du, due1, due2);
  const double delta = due2 - due1;
  const int op = lflags[2], proc = lflags[0];
  bool dynamic = false;
  if (op == 1 && (proc == 11 || proc == 12)) {
    dynamic = true;
    S(16) = ue2 - ue1;
  } else if (op == 1 && (proc == 1 || proc == 2)) {
    S(16) = ue2 - ue1;
  } else if (op == 100 && (proc == 1 || proc == 2)) {
    S(16) = delta;
  }
  double cs[14] = {props[6], props[7], props[0], props[1], props[8], props[9], props[2], props[3],
                   0.0,      0.0,      0.0,      0.0,      0.0,      0.0};
  for (int i = 0; i < 3; ++i)
    if (params[i] != R(8 + i)) R(8 + i) = params[i];
  const double tstart = std::max(props[10], 0.0);
  if (tstart > time[0]) R(8) = R(9) = R(10) = 0.0;
  int kind = 0;
  if (!impactor_step_kind(kstep, kind, "Note: uel_impact without a job (no step kinds): impactor not evaluated"))
    return;
  const double dt = dtime;
  if (kind == 0 && kinc != 0) {
    if (!load_impactor_record(cprops, props)) return;
    S(13) = R(6);
    for (int s = 14; s <= 18; ++s) S(s) = 0.0;
  }
  const double alpha = params[0], beta = params[1];
  double cp = R(7) != 0.0 ? (1.0 + alpha) * beta * dt * dt / R(7) : 0.0;
  const bool history = nsvars > 20 && nsvars % 2 == 0;
  const int n = nsvars / 2 - 10;
  auto& csv = impactdata::csvars;
  const int nimp = loaddata::nimp;

  if (kind == 2) {
    if (dynamic) {
      R(1) = R(13) == 0.0 ? 1.0 : 0.0;
      cs[12] = 1.0;
      double k = 0.0, eeff = 0.0;
      interaction::ContactStiffness(cs, jprops[1], k, eeff, 14);
      R(2) = contact_radius(R(1), eeff, props, jprops[1]);
    } else {
      R(1) = R(2) = 0.0;
    }
    const double sd = R(14);
    const std::int64_t s = (std::isfinite(sd) && std::fabs(sd) < 2e9) ? std::int64_t(sd) : 0;
    // The history column must exist before anything is measured: a sensor
    // number that job control already cleared (0) names no column.
    bool measure = R(13) == 0.0 && S(16) != 0.0;
    if (measure && history) {
      const bool fits = csv.allocated() ? (s >= 1 && s <= csv.extent(2) && csv.extent(1) >= 2 * std::int64_t(n))
                                        : (s >= 1 && s <= nimp);
      if (!fits) {
        report(-2, "Error: compliance history column of the impactor element does not exist");
        measure = false;
      }
    }
    if (measure) {
      pnewdt = -1.0;
      R(1) = R(2) = 0.0;
      if (history) {
        if (!csv.allocated()) {
          csv.allocate(2 * n, nimp);
          for (std::int64_t k = 0; k < csv.size(); ++k) csv.data()[k] = 0.0;
        }
        const std::int64_t rows = csv.extent(1);
        double* col = csv.data() + rows * (s - 1);
        bool allzero = true;
        for (std::int64_t r = 0; r < rows; ++r) allzero = allzero && col[r] == 0.0;
        if (allzero)
          for (int r = 0; r < n; ++r) col[r] = n > 1 ? dt + (R(15) - dt) * r / double(n - 1) : dt;
        std::int64_t i = 0;
        for (std::int64_t r = 0; r < 2 * std::int64_t(n); ++r)
          if (col[r] == 0.0) {
            i = r + 1;
            break;
          }
        double ratio = 1.0;
        bool go_on = false;
        if (i > n) {
          col[i - 1] = S(16);
          const std::int64_t nxt = std::min<std::int64_t>(i + 1 - n, n);
          const double cur = col[i - n - 1];
          ratio = cur != 0.0 ? col[nxt - 1] / cur : 1.0;
          go_on = ratio < 1.0 && ratio != -1.0;
        } else if (i > 0) {
          col[i - 1] = S(16);
        }
        if (go_on) {
          pnewdt = ratio;
        } else {
          // The compliance is the displacement under the unit test force at
          // the first time increment of the sequence.
          R(15) = std::numeric_limits<double>::max();
          R(13) = col[n] != 0.0 ? col[n] : S(16);
          pnewdt = 0.8;
        }
      } else {
        R(13) = S(16);
        R(15) = std::numeric_limits<double>::max();
        if (csv.allocated() && s >= 1 && s <= csv.extent(2) && csv.extent(1) >= 1)
          R(13) = csv.data()[csv.extent(1) * (s - 1)];
        pnewdt = 0.8;
      }
    }
    if (S(14) == 0.0) {
      S(14) = R(13);
      S(20) = R(14);
      if (csv.allocated() && nsvars > 20) {
        if (s < 1 || s > csv.extent(2)) {
          report(-2, "Error: compliance history column of the impactor element does not exist");
        } else {
          const std::int64_t m = std::min<std::int64_t>(nsvars - 20, csv.extent(1));
          if (m < nsvars - 20) report(-2, "Error: compliance history shorter than the impactor state variables");
          for (std::int64_t r = 0; r < m; ++r) svars[20 + r] = csv.data()[csv.extent(1) * (s - 1) + r];
        }
      }
    }
    return;
  }
  if (kind != 3) return;

  // Structural compliance.
  double csc = S(14);
  bool interpolated = false;
  if (kinc != 0 && history) {
    constexpr int kMax = 256;
    bool ok = n >= 2 && n <= kMax;
    double xs[kMax], ys[kMax], ds[kMax];
    if (ok) {
      for (int j = 0; j < n; ++j) {
        xs[j] = svars[20 + n - 1 - j];
        ys[j] = svars[20 + 2 * n - 1 - j];
      }
      for (int j = 1; j < n; ++j) ok = ok && xs[j] > xs[j - 1];
      for (int j = 0; j < n; ++j) ok = ok && std::isfinite(xs[j]) && std::isfinite(ys[j]);
    }
    if (ok) {
      const double p[1] = {dt};
      double val = 0.0;
      if (dt > xs[n - 1]) {
        // above the measured range the end cubic is no extrapolation
        val = compliance_above_history(xs[n - 2], ys[n - 2], xs[n - 1], ys[n - 1], dt);
      } else {
        math::cubichermitianslopes(ds, View<const double, 1>(xs, n), ys);
        math::cubichermitianevaluate(&val, View<const double, 1>(xs, n), ys, ds, View<const double, 1>(p, 1));
      }
      csc = val;
      interpolated = true;
    } else {
      report(-2, "Error: impactor element has no usable compliance history");
    }
  }
  csc = usable_compliance(csc, jelem);
  if (interpolated) S(19) = csc;
  // The structural displacement w: the structure's displacement at the
  // contact point without the contact force.  Every call of an increment
  // takes it afresh: the elongation the call sees less c_s times the force
  // the record holds (slot 1 when positive; the not-updated marker, a
  // compliance override or no number load nothing).  Job control clears
  // the force at every increment start, so an increment's first call sees
  // the structure as the increment began (at rest, or where the steps
  // before left it).  A structure that answers linearly then gives the same
  // w at any state the host has solved, so the force the host's iterations
  // converge to is the coupled one, in the first increment as in the later
  // ones.  An increment-0 call solves no contact.  Record slot 13 receives
  // the call's w (from the second increment and the impact start time on),
  // for output.
  double w = S(15);
  if (kinc >= 1) {
    const double held = R(1) > 0.0 ? R(1) : 0.0;
    w = S(16) - csc * held;
  }
  if (kinc > 1) {
    S(15) = S(18);
    if (R(11) >= 0.0) {
      if (csv.allocated() && csv.extent(1) > 1) csv.deallocate();
      if (!csv.allocated() && nimp >= 1) {
        csv.allocate(1, nimp);
        for (std::int64_t k = 0; k < csv.size(); ++k) csv.data()[k] = 0.0;
      }
      const double sd = S(20);
      const std::int64_t s = (std::isfinite(sd) && std::fabs(sd) < 2e9) ? std::int64_t(sd) : 0;
      if (csv.allocated() && s >= 1 && s <= csv.extent(2)) {
        double& c1 = csv.data()[csv.extent(1) * (s - 1)];
        if (R(11) != std::fabs(R(1)) && R(1) < 0.0) {
          c1 = -R(1);
          cp = -R(1);
          R(1) = 0.0;
        } else if (c1 > 0.0) {
          cp = c1;
        }
      } else {
        report(-2, "Error: compliance history column of the impactor element does not exist");
      }
    }
  }
  if (time[0] < tstart) return;
  if (kinc > 1) R(13) = w;
  double F = R(1), ra = R(2), depth = R(3);
  if (dynamic) {
    const double mass = R(7);
    // The impactor's position without contact force in this increment: the
    // Newmark update of job control's HHT-alpha acceleration
    // g - ((1 + alpha) F - alpha F_prev) / m with F = 0.
    const double upred = R(4) + dt * R(5) + (0.5 - beta) * dt * dt * R(6) + beta * dt * dt * S(13) +
                         (mass != 0.0 ? alpha * beta * dt * dt * R(11) / mass : 0.0);
    const double D = upred - w;
    const double c = cp + csc;
    if (upred > w && kinc != 0) {
      double k = 0.0, eeff = 0.0;
      interaction::ContactStiffness(cs, jprops[1], k, eeff, 14);
      const int law = jprops[0];
      bool refused = false;  // a contact law that the stiffness selector cannot serve
      if (law == 0) {
        F = R(1);
      } else if (law == 1) {
        double z1, z2, z3;
        if (c != 0.0) {
          math::Solution3PE(k, 1.0 / c, 0.0, -D / c, z1, z2, z3);
          const double z = std::max(z1, std::max(z2, z3));
          F = k * z * z * z;
        } else {
          F = k * std::pow(D, 1.5);  // no compliance: the indentation is D itself
        }
      } else if (law == 2) {
        if (njprop < 3) {
          report(-2, "Error: impactor element needs 3 integer properties for the contact law");
          return;
        }
        const int clflag = jprops[2];
        double cl[107] = {};
        cl[1] = upred;
        cl[2] = cp;
        cl[3] = w;
        cl[4] = csc;
        cs[9] = R(14);
        cs[10] = R(15);
        double upper = c != 0.0 ? (D - kTiny) / c : 0.0;
        // Monotone slopes of the stiffness table, formed once for all the
        // root finder's evaluations of the law.
        double slopes[kTableSamples];
        bool table = false;
        bool solve = true;  // false: the force is known without the root finder
        double root = 0.0;
        if (clflag == 1) {
          // The table's exponent is that of the selector's stiffness: the
          // Hertz coefficient of the sphere (0, 1) is a force per
          // length^1.5, the cylinder's (6) a force per length.  The power
          // laws (2, 3) have no exponent here to go with.
          const int sel = jprops[1];
          if (sel == 2 || sel == 3) {
            if (sel == 2)
              report(-2, "Error: impactor contact law 1 (stiffness table) cannot use stiffness selector 2");
            else
              report(-2, "Error: impactor contact law 1 (stiffness table) cannot use stiffness selector 3");
            refused = true;
          }
          cl[5] = sel == 0 || sel == 1 ? 1.5 : 1.0;
          // A table needs rising forces: an empty bracket (a penetration of
          // at most 2^-52) has none and leaves the force 0.
          table = !refused && upper > 0.0 && upper <= std::numeric_limits<double>::max();
          for (int j = 0; table && j < kTableSamples; ++j) {
            const double fj = upper * j / double(kTableSamples - 1);
            table = j == 0 || fj > cl[6 + j];
            cl[7 + j] = fj;
            cs[12] = fj;
            double kj = 0.0, ej = 0.0;
            interaction::ContactStiffness(cs, jprops[1], kj, ej, 14);
            cl[7 + kTableSamples + j] = kj;
          }
          if (table) interaction::ContactLawSlopes(cl, 107, slopes);
          solve = table;
        } else if (clflag == 2) {
          if (nprops < 13) {
            report(-2, "Error: impactor element needs 13 properties for this contact law");
            return;
          }
          cl[0] = props[11];
          cl[5] = props[12];
        } else if (R(16) != 0.0 && jprops[1] != 0) {
          if (nprops < 12) {
            report(-2, "Error: impactor element needs 12 properties for the unloading law");
            return;
          }
          const double a0 = permcollection::PITanSunNonLinear(R(15), props[11]);
          const double p = holds_peak(R(14), S(17)) ? 2.5 : 1.5;
          cs[8] = p;
          cs[11] = a0;
          double ku = 0.0, eu = 0.0;
          interaction::ContactStiffness(cs, 2, ku, eu, 14);
          if (no_elastic_unloading(R(15), a0, ku)) {
            // No force while the indentation D - c F stays below d_m; the
            // loading law F = k d^1.5 at and above it, where the force that
            // would take the indentation below d_m is capped at (D - d_m)/c,
            // the indentation then resting at d_m.
            const double dm = R(15);
            cl[0] = k;
            cl[5] = 1.5;
            solve = D > dm;
            if (solve && c != 0.0) {
              upper = std::min(upper, (D - dm) / c);
              if (k * std::pow(D - c * upper, 1.5) >= upper) {
                root = upper;
                solve = false;
              }
            }
          } else {
            cl[5] = p;
            cl[6] = a0;
            cl[0] = ku;
            if (a0 != 0.0 && c != 0.0) upper -= a0 / c;
          }
        } else {
          cl[0] = k;
          cl[5] = 1.5;
        }
        const int na = 107;
        const double* law_slopes = table ? slopes : nullptr;
        auto residual = [law_slopes](double& fa, double& /*d0*/, double x, double* args, int nargs, int nfun) {
          double dfx = 0.0;
          interaction::ContactLawWithSlopes(x, args, nfun, fa, dfx, nargs, law_slopes);
        };
        if (solve) {
          // The root to an accuracy relative to the force: both the bracket's
          // upper end and the law's force at zero contact force (the
          // residual at 0) bound the root from above, and the smaller is at
          // most 2^p times the root.
          double f0 = 0.0, d0 = 0.0;
          residual(f0, d0, 0.0, cl, na, clflag);
          const double scale = std::min(upper, f0);
          const double xacc = scale > 0.0 ? 1e-12 * scale : 0.0;
          int istat = 0;
          math::bdsafe(residual, 0.0, upper, root, cl, xacc, 100, na, clflag, istat);
        }
        F = root;
      } else {
        report(-3, "Error: Invalid root finding procedure");
        F = 0.0;
      }
      if (refused) {
        F = ra = depth = 0.0;
      } else {
        ra = contact_radius(F, eeff, props, jprops[1]);
        // Procedure 2 follows F = k d^1.5 except with the table (1) or the
        // law of properties 12 and 13 (2).
        const bool power_law = law == 1 || (law == 2 && jprops[2] != 1 && jprops[2] != 2);
        depth = recorded_depth(F, eeff, props, jprops[1], power_law, k);
      }
    } else if (upred < w && kinc != 0) {
      F = ra = depth = 0.0;
    }
  }
  // A call that sees no elongation increment while the impactor was in
  // contact in the increment before has not seen the structure respond: it
  // marks the force not updated.  After an increment without force the
  // structure may still rest where the contact begins (a host that applies
  // the load before the element shows it unmoved to the second call, the
  // first call's force in the record): the call's own force stands.
  if (kinc != 1 && delta == 0.0) {
    if (!(kinc >= 1 && R(11) == 0.0)) {
      R(1) = -R(11);
      R(2) = R(12);
      return;
    }
  }
  R(1) = F;
  R(2) = ra;
  R(3) = depth;
  if (kinc != 1) S(15) = S(16);
  S(18) = S(16);
  S(17) = std::max(F, S(17));
}

}  // namespace taviro::toplevel
