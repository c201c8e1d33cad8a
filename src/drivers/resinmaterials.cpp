// Isotropic matrix materials: endochronic viscoplastic resin, J2 plasticity
// with a hardening table, porosity knock-down.
#include "drivers/resinmaterials.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/errorhandling.hpp"
#include "core/stop.hpp"
#include "fe/adapters.hpp"
#include "mechanics/lamina.hpp"
#include "mechanics/lamina_stress.hpp"
#include "mechanics/resin.hpp"

namespace taviro::toplevel {

namespace {

// Incremental stress update with the full ntens x ntens tangent (column-major).
void add_tangent_times(double* stress, const double* c, const double* dstran, int ntens) {
  for (int i = 0; i < ntens; ++i) {
    double s = 0.0;
    for (int j = 0; j < ntens; ++j) s += c[i + j * ntens] * dstran[j];
    stress[i] += s;
  }
}

// The near-incompressible band of umat_hail, 0.4999 < nu < 0.5001 with its
// edges in single precision: nu within it is computed at the lower edge, and
// nu at or above the upper edge, which has no positive bulk modulus, is
// refused.
constexpr double kBandEdge = 0.4999000132083893;
constexpr double kBandTop = 0.5001000165939331;

// Sets the isotropic entries of an ntens x ntens stiffness (column-major)
// with shear modulus g and three times the bulk modulus: lambda + 2 g on the
// diagonal of the ndi x ndi direct block and lambda = (ebulk3 - 2 g) / 3 off
// it, g on the shear diagonal.  Other entries are left as they are.
void set_isotropic_entries(double* c, int ntens, int ndi, double g, double ebulk3) {
  const double g2 = 2.0 * g;
  const double lam = (ebulk3 - g2) / 3.0;
  for (int j = 0; j < ndi; ++j)
    for (int i = 0; i < ndi; ++i) c[i + ntens * j] = lam;
  for (int i = 0; i < ndi; ++i) c[i + ntens * i] += g2;
  for (int i = ndi; i < ntens; ++i) c[i + ntens * i] = g;
}

}  // namespace

// ---------------------------------------------------------------------------

void umat_krause(double* stress, double* statev, double* ddsdde, double& /*sse*/, double& /*spd*/,
                 double& /*scd*/, double /*rpl*/, const double* /*ddsddt*/, const double* /*drplde*/,
                 double /*drpldt*/, const double* stran, const double* dstran, const double* /*time*/, double dtime,
                 double /*temp*/, double /*dtemp*/, const double* /*predef*/, const double* /*dpred*/,
                 std::string_view /*materl*/, int /*ndi*/, int /*nshr*/, int ntens, int nstatv, const double* props,
                 int nprops, const double* /*coords*/, const double* /*drot*/, double& /*pnewdt*/,
                 double /*celent*/, const double* /*dfgrd0*/, const double* /*dfgrd1*/, int /*noel*/, int /*npt*/,
                 int /*kslay*/, int /*kspt*/, const int* /*jstep*/, int /*kinc*/) {
  if (ntens != 6) {
    report(-2, "umat_krause: the endochronic material needs 6 stress components");
    return;
  }
  if (nstatv < 42) {
    report(-2, "umat_krause: the endochronic material needs 42 state variables");
    return;
  }
  if (nprops < 11) {
    report(-2, "umat_krause: the endochronic material needs 11 properties");
    return;
  }
  // The law takes tensor shear: the solver's engineering shear strains
  // (entries 4 to 6) are halved on the way in.  Stress and state are
  // stresses and go back as they are.
  auto to_tensor = [](const double* eng, double* ten) {
    for (int k = 0; k < 6; ++k) ten[k] = k < 3 ? eng[k] : 0.5 * eng[k];
  };
  double e0[6], de[6];
  to_tensor(stran, e0);
  to_tensor(dstran, de);
  resin::EndochroneViscoPlasticity(e0, de, props, stress, statev, dtime, nprops, nstatv, true, true);

  // Central differences on the engineering entries, through the same path.
  constexpr double h = 1e-8;
  double eplus[6], eminus[6], dplus[6], dminus[6], splus[6], sminus[6];
  for (int j = 0; j < 6; ++j) {
    for (int k = 0; k < 6; ++k) eplus[k] = eminus[k] = dstran[k];
    eplus[j] += h;
    eminus[j] -= h;
    to_tensor(eplus, dplus);
    to_tensor(eminus, dminus);
    resin::EndochroneViscoPlasticity(e0, dplus, props, splus, statev, 0.0, nprops, nstatv, false, true);
    resin::EndochroneViscoPlasticity(e0, dminus, props, sminus, statev, 0.0, nprops, nstatv, false, true);
    for (int i = 0; i < 6; ++i) ddsdde[i + 6 * j] = (splus[i] - sminus[i]) / (2.0 * h);
  }
}

// ---------------------------------------------------------------------------

namespace {

// The point update of umat_hail in one of its layouts, checked by the caller.
// `cutoff` false leaves the mean-stress cutoff out (the three-dimensional
// trials of plane stress).  False when a plane-stress point found no
// thickness strain that makes s33 vanish: stress, state and spd are then
// left as passed and ddsdde is the elastic stiffness.
bool hail_point(double* stress, double* statev, double* ddsdde, double& spd, const double* dstran, int ndi,
                int ntens, const double* props, bool plastic, int nvalue, bool cutoff);

}  // namespace

void umat_hail(double* stress, double* statev, double* ddsdde, double& /*sse*/, double& spd, double& /*scd*/,
               double /*rpl*/, const double* /*ddsddt*/, const double* /*drplde*/, double /*drpldt*/,
               const double* /*stran*/, const double* dstran, const double* /*time*/, double /*dtime*/,
               double /*temp*/, double /*dtemp*/, const double* /*predef*/, const double* /*dpred*/,
               std::string_view /*materl*/, int ndi, int nshr, int ntens, int nstatv, const double* props,
               int nprops, const double* /*coords*/, const double* /*drot*/, double& pnewdt, double /*celent*/,
               const double* /*dfgrd0*/, const double* /*dfgrd1*/, int /*noel*/, int /*npt*/, int /*kslay*/,
               int /*kspt*/, const int* /*jstep*/, int /*kinc*/) {
  if (!lamina::IsNyeLayout(ndi, nshr, ntens)) {
    report(-2, "umat_hail: unsupported component counts");
    return;
  }
  if (nstatv < 2 * ntens + 1) {
    report(-2, "umat_hail: too few state variables (2 ntens + 1 needed)");
    return;
  }
  if (nprops < 2) {
    report(-2, "umat_hail: Young's modulus and Poisson's ratio are needed");
    return;
  }
  if (props[1] >= kBandTop) {
    report(-2, "umat_hail: Poisson's ratio of 0.5001 or more has no positive bulk modulus");
    return;
  }
  const bool plastic = nprops >= 3 && props[2] > 0.0;
  const int nvalue = nprops >= 3 ? (nprops - 3) / 2 : 0;
  if (plastic && nvalue < 1) {
    report(-2, "umat_hail: plasticity switched on without a hardening row");
    return;
  }
  if (nvalue > kMaxHardeningRows) {
    report(-2, "umat_hail: too many hardening rows");
    return;
  }
  // A plane-stress increment that does not converge is asked again in a
  // smaller step: the increment's start is returned as it was.
  if (!hail_point(stress, statev, ddsdde, spd, dstran, ndi, ntens, props, plastic, nvalue, true))
    pnewdt = std::min(pnewdt, 0.5);
}

namespace {

bool hail_point(double* stress, double* statev, double* ddsdde, double& spd, const double* dstran, int ndi,
                int ntens, const double* props, bool plastic, int nvalue, bool cutoff) {
  constexpr int newton = 10;
  constexpr double toler = 1e-6;

  // Elastic constants: those of Young's modulus and Poisson's ratio, the
  // ratio taken at most at the lower edge of the near-incompressible band
  // (0.4999 in single precision), so that the whole band answers as that
  // edge does, continuous in nu, with a finite bulk modulus.  The stiffness
  // and the return map share the constants.
  const double emod = props[0], enu = std::min(props[1], kBandEdge);
  const double eg = emod / (2.0 * (1.0 + enu));
  const double eg3 = 3.0 * eg;
  const double ebulk3 = emod / (1.0 - 2.0 * enu);
  {
    const double elastic[2] = {emod, enu};
    double nyeprops[9];
    lamina::GetNyeProperties(elastic, nyeprops, 2);
    lamina::GetNyeStiffnessMatrix(nyeprops, ddsdde, ntens);
  }

  // Trial stress and strains.
  double trial[6];
  for (int i = 0; i < ntens; ++i) trial[i] = stress[i];
  add_tangent_times(trial, ddsdde, dstran, ntens);
  double eelas[6], eplas[6];
  for (int i = 0; i < ntens; ++i) {
    eelas[i] = statev[i] + dstran[i];
    eplas[i] = statev[ntens + i];
  }
  double eqplas = statev[2 * ntens];
  double newspd = spd;

  if (plastic) {
    // Hardening table (nvalue x 2, column-major) from the row-wise properties.
    double table[2 * kMaxHardeningRows];
    for (int i = 0; i < nvalue; ++i) {
      table[i] = props[3 + 2 * i];
      table[nvalue + i] = props[4 + 2 * i];
    }
    const double smises = lamina::GetMisesStress(trial, ntens);
    const double shydro = lamina::GetTrace(trial, ntens) / 3.0;
    double syiel0 = 0.0, hard = 0.0;
    lamina::GetHardeningFromTable(eqplas, table, syiel0, hard, nvalue);

    if (smises > (1.0 + toler) * syiel0 && ndi == 2) {
      // Plane stress: the three-dimensional return at the thickness strain
      // that makes s33 vanish.  Each trial starts from this increment's
      // start, with a scratch three-dimensional state: the 33 elastic
      // strain of the plane stress, the 33 plastic strain of the plastic
      // incompressibility, no transverse shear.
      double s3[6], t3[36], sv3[13], spd3 = spd;
      double de3[6] = {dstran[0], dstran[1], 0.0, dstran[2], 0.0, 0.0};
      auto once = [&] {
        const double s0[6] = {stress[0], stress[1], 0.0, stress[2], 0.0, 0.0};
        const double e0[6] = {statev[0], statev[1], -props[1] * (stress[0] + stress[1]) / props[0], statev[2], 0.0,
                              0.0};
        const double p0[6] = {statev[3], statev[4], -(statev[3] + statev[4]), statev[5], 0.0, 0.0};
        for (int i = 0; i < 6; ++i) s3[i] = s0[i], sv3[i] = e0[i], sv3[6 + i] = p0[i];
        sv3[12] = statev[6];
        spd3 = spd;
        hail_point(s3, sv3, t3, spd3, de3, 3, 6, props, true, nvalue, false);
      };
      if (!elementhandling::IteratePlaneStress(once, s3, t3, de3, "umat_hail", false)) {
        report(-1, "umat_hail: plane stress not reached, increment start kept, smaller step asked");
        return false;
      }
      elementhandling::CondensePlaneStress(s3, t3, trial, ddsdde);
      for (int i = 0; i < 3; ++i) {
        constexpr int kPlane[3] = {0, 1, 3};
        eelas[i] = sv3[kPlane[i]];
        eplas[i] = sv3[6 + kPlane[i]];
      }
      eqplas = sv3[12];
      newspd = spd3;
    } else if (smises > (1.0 + toler) * syiel0) {
      double flow[6];
      lamina::GetMisesFlow(trial, flow, ntens);
      double syield = syiel0, deqpl = 0.0;
      bool converged = false;
      for (int k = 1; k <= newton; ++k) {
        const double rhs = smises - eg3 * deqpl - syield;
        deqpl += rhs / (eg3 + hard);
        lamina::GetHardeningFromTable(eqplas + deqpl, table, syield, hard, nvalue);
        if (std::fabs(rhs) < toler * syiel0) {
          converged = true;
          break;
        }
      }
      if (!converged) {
        char line[128];
        std::snprintf(line, sizeof line, "%30s***WARNING - PLASTICITY ALGORITHM DID NOT CONVERGE AFTER %3d ITERATIONS",
                      "", newton);
        write_stdout_line("");
        write_stdout_line("");
        write_stdout_line(line);
      }
      for (int k = 0; k < ndi; ++k) {
        trial[k] = flow[k] * syield + shydro;
        eplas[k] += 1.5 * flow[k] * deqpl;
        eelas[k] -= 1.5 * flow[k] * deqpl;
      }
      for (int k = ndi; k < ntens; ++k) {
        trial[k] = flow[k] * syield;
        eplas[k] += 3.0 * flow[k] * deqpl;
        eelas[k] -= 3.0 * flow[k] * deqpl;
      }
      eqplas += deqpl;
      // The energy argument totals the dissipation: this increment's is
      // added to what the host passed.
      newspd = spd + deqpl * (syiel0 + syield) / 2.0;

      // Consistent tangent.
      const double effg = eg * syield / smises;
      const double effg3 = 3.0 * effg;
      const double effhrd = eg3 * hard / (eg3 + hard) - effg3;
      set_isotropic_entries(ddsdde, ntens, ndi, effg, ebulk3);
      for (int j = 0; j < ntens; ++j)
        for (int i = 0; i < ntens; ++i) ddsdde[i + ntens * j] += effhrd * flow[i] * flow[j];
    }
    // Tensile mean-stress cutoff, decided from this call's trial stress: the
    // cutoff in the direct components, no shear (in plane stress the third
    // component is the shear stress).
    if (cutoff && shydro > props[3]) {
      for (int k = 0; k < ntens; ++k) trial[k] = k < ndi ? props[3] : 0.0;
    }
  }

  for (int i = 0; i < ntens; ++i) {
    stress[i] = trial[i];
    statev[i] = eelas[i];
    statev[ntens + i] = eplas[i];
  }
  statev[2 * ntens] = eqplas;
  spd = newspd;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------

void umat_porosity(double* stress, double* statev, double* ddsdde, double& sse, double& spd, double& scd,
                   double /*rpl*/, const double* /*ddsddt*/, const double* /*drplde*/, double /*drpldt*/,
                   const double* /*stran*/, const double* dstran, const double* /*time*/, double /*dtime*/,
                   double /*temp*/, double /*dtemp*/, const double* /*predef*/, const double* /*dpred*/,
                   std::string_view /*materl*/, int ndi, int nshr, int ntens, int nstatv,
                   const double* props, int nprops, const double* /*coords*/, const double* /*drot*/,
                   double& /*pnewdt*/, double /*celent*/, const double* /*dfgrd0*/, const double* /*dfgrd1*/,
                   int /*noel*/, int /*npt*/, int /*kslay*/, int /*kspt*/, int /*kinc*/) {
  constexpr double degr = 0.0010000000474974513;
  if (!lamina::IsNyeLayout(ndi, nshr, ntens)) {
    report(-2, "umat_porosity: unsupported number of stress components");
    return;
  }
  if (nstatv < 1) {
    report(-2, "umat_porosity: the porosity mark needs one state variable");
    return;
  }
  if (!(nprops == 2 || nprops == 5 || nprops == 9 || nprops == 12 || nprops == 21 || nprops == 36)) {
    report(-2, "umat_porosity: unsupported number of elastic properties");
    return;
  }
  lamina::GetGeneralizedNyeOnAxisSC(props, ddsdde, ntens, 1, nprops);
  if (statev[0] == 1.0)
    for (int i = 0; i < ntens * ntens; ++i) ddsdde[i] *= degr;
  double old[6];
  std::copy_n(stress, ntens, old);
  add_tangent_times(stress, ddsdde, dstran, ntens);
  // The strain energy totals the work of the stress over the increment (the
  // trapezoid, exact for this linear law); nothing is dissipated, so spd and
  // scd stay as passed.
  double work = 0.0;
  for (int i = 0; i < ntens; ++i) work += (old[i] + stress[i]) * dstran[i];
  sse += 0.5 * work;
}

}  // namespace taviro::toplevel
