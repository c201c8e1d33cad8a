/*
 * Evaluates the woven-ply Shokrieh-Lessard fatigue material at one integration point, using the
 * 312-slot state record laid out in the header. It checks sizes, seeds a fresh record, and expands
 * the element stress and strains to six components. At ply angle 0 it runs one ply state in place.
 * Otherwise it runs two states in axes turned by plus and minus the angle, averages their
 * stresses, and builds the tangent from both. Shell points repeat the whole evaluation inside the
 * plane-stress iteration, restoring the record before each trial. The result is then condensed
 * back to the element's component count and the strain energy is updated.
 */
#include "drivers/fatiguematerials.hpp"

#include <limits>

#include "core/errorhandling.hpp"
#include "drivers/wrapper.hpp"
#include "core/fortio.hpp"
#include "core/state.hpp"
#include "fe/adapters.hpp"
#include "failure/fatigue.hpp"
#include "mechanics/lamina.hpp"

namespace taviro::toplevel {

namespace {

// Replaces a zero left in the last slot of either ply state after evaluation.
constexpr double kHuge = std::numeric_limits<double>::max();
constexpr int kNs = fatigue::kShokriehStateSize;
// Banner line that brackets the debug output of one call.
constexpr std::string_view kStars = "**************************************************";

// One debug line: a label and n values.
void dprint(std::string_view label, const double* v, int n) {
  fortio::ListWriter w;
  w << label;
  for (int i = 0; i < n; ++i) w << v[i];
  w.print();
}

// y = A x (6 x 6, column-major); with trans the transpose of A.
void mv6(const double* a, const double* x, double* y, bool trans) {
  // Column-major storage puts A(i,j) at a[j*6+i], so without trans row i sums a[j*6+i]*x[j]; with
  // trans it reads a[i*6+j], which is A(j,i).
  for (int i = 0; i < 6; ++i) {
    double s = 0.0;
    for (int j = 0; j < 6; ++j) s += (trans ? a[i * 6 + j] : a[j * 6 + i]) * x[j];
    y[i] = s;
  }
}

}  // namespace

void umat_shokrieh(double* stress, double* statev, double* ddsdde, double& sse, double& /*spd*/,
                   double& /*scd*/, double /*rpl*/, V1 /*ddsddt*/, V1 /*drplde*/,
                   double /*drpldt*/, const double* stran, const double* dstran, const double* time, double dtime,
                   double temp, double dtemp, V1 /*predef*/, V1 /*dpred*/,
                   std::string_view /*materl*/, int ndi, int nshr, int ntens, int nallstatv,
                   const double* props, int nprops, V1 /*coords*/, V2 /*drot*/,
                   double& /*pnewdt*/, double /*celent*/, V2 /*dfgrd0*/, V2 /*dfgrd1*/,
                   int noel, int /*npt*/, int kslay, int kspt, const int* jstep, int kinc) {
  // Each rejection reports at level -2 and returns before stress, statev or ddsdde is touched.
  if (nallstatv != kShokriehRecord) {
    report(-2, "umat_shokrieh: the woven-ply record needs 312 state variables.");
    return;
  }
  // The ply angle is read from props[kShokriehAngleProp-1], so shorter lists are refused here.
  if (nprops < fatigue::kShokriehBaseProps) {
    report(-2, "umat_shokrieh: the property list needs at least 150 values (149 the ply angle).");
    return;
  }
  if (!lamina::IsNyeLayout(ndi, nshr, ntens)) {
    report(-2, "umat_shokrieh: unsupported number of stress components.");
    return;
  }
  // Offsetting by one lets sv[1] be statev[0], matching the 1-based slot numbers of the record
  // layout.
  double* sv = statev - 1;  // 1-based
  // For the 312-slot record this is 156: slots 1..156 are live and 157..312 hold their backup.
  const int nstatv = nallstatv / 2;
  double oldstress[6] = {};
  // The incoming stress is kept because stress is overwritten before the energy sum at the end.
  for (int i = 0; i < ntens; ++i) oldstress[i] = stress[i];
  // iszflag is 0 only for three-component (shell) points. idcflag is 1 when the second jstep entry
  // is 6 or 7; it picks the start value below and is passed to every GetShokrieh call.
  const int iszflag = ntens == 3 ? 0 : 1;
  const int idcflag = (jstep[1] == 6 || jstep[1] == 7) ? 1 : 0;

  const bool dbg = debugdata::prints_debug(noel);
  if (dbg) {
    fortio::print(kStars);
    fortio::print(kStars);
    fortio::print(" ---------------- START TopLevel  ----------------");
    fortio::print("JSTEP(2)", jstep[1]);
    if (idcflag) fortio::print("THIS IS AN DC ANALYSIS");
    fortio::print("STATEV(NALLSTATV)", sv[nallstatv]);
  }
  // A last slot at or above kInpHuge marks the record fresh. Otherwise it counts as fresh only
  // when all of slots 1..nstatv are exactly zero.
  bool fresh = nallstatv <= 1 || sv[nallstatv] >= kInpHuge;
  if (!fresh) {
    fresh = true;
    for (int i = 1; i <= nstatv; ++i)
      if (sv[i] != 0.0) {
        fresh = false;
        break;
      }
  }
  // Seeding happens only for a fresh record in the first increment. Slots 2 and 45 of state 1 and
  // their counterparts 79 and 122 of state 2 get 0 with idcflag and 1 otherwise. Slots 60..74 and
  // 137..151 get 1, and slot 156 gets 0. Slots 1..156 are then copied into their backups 157..312.
  if (fresh && kinc <= 1) {
    if (dbg) fortio::print("SET INITIAL VALUES");
    const double start = idcflag ? 0.0 : 1.0;
    sv[2] = sv[79] = sv[45] = sv[122] = start;
    for (int i = 60; i <= 74; ++i) sv[i] = 1.0;
    for (int i = 137; i <= 151; ++i) sv[i] = 1.0;
    sv[nstatv] = 0.0;
    for (int i = 1; i <= kShokriehHalf; ++i) sv[kShokriehBackup + i] = sv[i];
  }

  if (dbg) {
    fortio::print(ntens == 3 ? "Shell elements" : ntens == 4 ? "Axis elements" : "Solid elements");
    fortio::print(" -- Element No. ", noel);
    fortio::print(" -- Section Point ", kspt);
    fortio::print(" -- LAYER", kslay);
    fortio::print(" -- Time ", time[0]);
    fortio::print(" -- Time + dtime", time[0] + dtime);
    fortio::print(" -- StepTime + dtime", time[1] + dtime);
    fortio::print(" -- Increment ", kinc);
    double enew[6];
    for (int i = 0; i < ntens; ++i) enew[i] = stran[i] + dstran[i];
    dprint(" -- Old strain ", stran, ntens);
    dprint(" -- dstran ", dstran, ntens);
    dprint(" -- New strain ", enew, ntens);
    dprint(" -- Stress ", stress, ntens);
    dprint(" -- INPUT DDSDDE ", ddsdde, ntens * ntens);
  }
  // The element-sized stress, strain and increment are expanded into six-component arrays that all
  // later ply work uses.
  double stress3d[6] = {}, strain3d[6] = {}, dstrain3d[6] = {}, transverse[6] = {};
  const int itnsflag = 0, itshrflag = 0;
  const bool isaxial = true;
  elementhandling::Get3DInputFromElem(stress, stran, dstran, stress3d, strain3d, dstrain3d, ntens, transverse,
                                      &itnsflag, &itshrflag, &isaxial);

  // Slot 1 stores the angle in degrees; the ply routines get radians (factor pi/180, so 45 becomes
  // 0.785398...).
  sv[1] = props[kShokriehAngleProp - 1];
  const double angle = props[kShokriehAngleProp - 1] * 0.017453292519943295;
  if (dbg) {
    dprint("Rewritten strains ", strain3d, 6);
    dprint("Rewritten strain increments ", dstrain3d, 6);
    dprint("Rewritten stresses ", stress3d, 6);
    fortio::print("Angle", angle);
  }
  // Column-major 6 x 6 ply tangent, filled by evaluate.
  double tangent[36] = {};
  double stress_new[6] = {};

  // One evaluation of the ply states at dstrain3d.
  auto evaluate = [&] {
    // Only an exactly zero angle takes this path: state 1 updates stress3d in place, its backup
    // lies 156 slots further on, and state 2 is not called.
    if (angle == 0.0) {
      fatigue::GetShokrieh(stress3d, tangent, &sv[kShokriehState1], strain3d, dstrain3d, props, time, dtime, temp,
                           dtemp, noel, jstep, kinc, iszflag, idcflag, &sv[kShokriehState1 + kShokriehBackup], nprops);
      for (int i = 0; i < 6; ++i) stress_new[i] = stress3d[i];
    } else {
      // Each state works in place on its own slice of the record; its old ply
      // stress is the one it stored after its last call (slots 53..58).
      double t[2][36], c[2][36];
      // Strains are turned into each state's axes with T(+angle) or T(-angle). Each state's old
      // ply stress comes from slots 53..58 of its slice. The new ply stress is turned back with
      // the transpose and added with weight 0.5, so stress_new must start at zero.
      const int first[2] = {kShokriehState1, kShokriehState2};
      for (int k = 0; k < 2; ++k) {
        lamina::GetNyeTransformationMatrix(k == 0 ? angle : -angle, t[k], 6, 0, 1);
        double strain_ud[6], dstrain_ud[6], stress_ud[6], stress_wv[6];
        mv6(t[k], strain3d, strain_ud, false);
        mv6(t[k], dstrain3d, dstrain_ud, false);
        double* st = &sv[first[k]];
        for (int i = 0; i < 6; ++i) stress_ud[i] = st[52 + i];
        fatigue::GetShokrieh(stress_ud, c[k], st, strain_ud, dstrain_ud, props, time, dtime, temp, dtemp, noel,
                             jstep, kinc, iszflag, idcflag, st + kShokriehBackup, nprops);
        mv6(t[k], stress_ud, stress_wv, true);
        for (int i = 0; i < 6; ++i) stress_new[i] += 0.5 * stress_wv[i];
      }
      // The tangent is built column by column as a central difference about the total strain e.
      // For column j, e is moved by plus and minus kTangentTol, mapped through T, the state's
      // returned tangent c[k] and T transposed, and weighted by plus or minus 0.5/(2*kTangentTol).
      // With kTangentTol 1e-6 that weight is plus or minus 250000, giving the average of both
      // turned tangents.
      double e[6];
      for (int i = 0; i < 6; ++i) e[i] = strain3d[i] + dstrain3d[i];
      for (int j = 0; j < 6; ++j) {
        double col[6] = {};
        for (int sgn = 0; sgn < 2; ++sgn) {
          double ep[6];
          for (int i = 0; i < 6; ++i) ep[i] = e[i];
          ep[j] += sgn == 0 ? kTangentTol : -kTangentTol;
          const double w = (sgn == 0 ? 0.5 : -0.5) / (2.0 * kTangentTol);
          for (int k = 0; k < 2; ++k) {
            double a[6], b[6], s[6];
            mv6(t[k], ep, a, false);
            mv6(c[k], a, b, false);
            mv6(t[k], b, s, true);
            for (int i = 0; i < 6; ++i) col[i] += w * s[i];
          }
        }
        // Column j goes to tangent[j*6..j*6+5], the same column-major order mv6 reads.
        for (int i = 0; i < 6; ++i) tangent[j * 6 + i] = col[i];
      }
    }
  };
  // start copies the full 312-slot record, backups included. Each trial therefore begins from the
  // increment's initial state rather than from the previous trial. stress_new and tangent are
  // zeroed because evaluate accumulates into them. dstrain3d, which evaluate reads, is handed to
  // IteratePlaneStress.
  if (ntens == 3) {
    // Plane stress: the thickness strain that makes s33 vanish, every trial
    // from the record and the stress of the increment's start.
    double start[kShokriehRecord], stress0[6];
    for (int i = 0; i < kShokriehRecord; ++i) start[i] = statev[i];
    for (int i = 0; i < 6; ++i) stress0[i] = stress3d[i];
    auto once = [&] {
      for (int i = 0; i < kShokriehRecord; ++i) statev[i] = start[i];
      for (int i = 0; i < 6; ++i) stress3d[i] = stress0[i], stress_new[i] = 0.0;
      for (int i = 0; i < 36; ++i) tangent[i] = 0.0;
      evaluate();
    };
    elementhandling::IteratePlaneStress(once, stress_new, tangent, dstrain3d, "umat_shokrieh");
  } else {
    evaluate();
  }
  // The last slot of each ply state is kShokriehState1+kNs-1 or kShokriehState2+kNs-1; a zero
  // there becomes kHuge.
  if (sv[kShokriehState1 + kNs - 1] == 0.0) sv[kShokriehState1 + kNs - 1] = kHuge;
  if (sv[kShokriehState2 + kNs - 1] == 0.0) sv[kShokriehState2 + kNs - 1] = kHuge;

  // Shell points are condensed to three components; all others are mapped back to ntens components
  // and an ntens x ntens tangent.
  if (ntens == 3)
    elementhandling::CondensePlaneStress(stress_new, tangent, stress, ddsdde);
  else
    elementhandling::GetElemOutputFrom3D(stress_new, tangent, stress, ddsdde, ntens, &isaxial);
  // Trapezoidal energy: the mean of old and new stress times the strain increment. For example,
  // old 10, new 20 and dstran 0.001 add 0.015.
  for (int i = 0; i < ntens; ++i) sse += (oldstress[i] + 0.5 * (stress[i] - oldstress[i])) * dstran[i];
  if (dbg) {
    fortio::print(kStars);
    // Slots 78 and 155 are the last of ply states 1 and 2.
    fortio::print("SDV 78", sv[78]);
    fortio::print("SDV 155", sv[155]);
    dprint(" -- Tangent stiffness output ", ddsdde, ntens * ntens);
    dprint(" -- Stress output ", stress, ntens);
    fortio::print(kStars);
    fortio::print(kStars);
  }
}

}  // namespace taviro::toplevel
