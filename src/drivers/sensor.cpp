// Sensor materials of the implicit and explicit solvers.
#include "drivers/sensor.hpp"

#include <algorithm>

#include "core/errorhandling.hpp"
#include "core/records.hpp"
#include "mechanics/lamina_stress.hpp"

namespace taviro::toplevel {

namespace {

constexpr double kE = 1e-20;
constexpr double kNu = 0.49;
constexpr int kMaxComponents = 6;

// Isotropic tangent with ndi direct components first, then the shear ones.
void inert_tangent(double* c, int ndi, int ntens) {
  const double lambda = kE * kNu / ((1.0 + kNu) * (1.0 - 2.0 * kNu));
  const double mu = kE / (2.0 * (1.0 + kNu));
  auto C = mat(c, ntens, ntens);
  for (int j = 1; j <= ntens; ++j)
    for (int i = 1; i <= ntens; ++i) C(i, j) = 0.0;
  for (int i = 1; i <= ntens; ++i) {
    if (i <= ndi) {
      for (int j = 1; j <= ndi; ++j) C(i, j) = lambda;
      C(i, i) = lambda + 2.0 * mu;
    } else {
      C(i, i) = mu;
    }
  }
}

// Two properties: the patch half-extents of the load record; the POINT law
// becomes -1 (the point force is then converted whatever its sign).
void set_patch(const double* props, int nprops, double* dprops) {
  using namespace records;
  if (nprops != 2) return;
  double* L = dprops - 1;
  if (L[kLoadLaw] == 1.0) L[kLoadLaw] = -1.0;
  L[kLoadHalf1] = props[0];
  L[kLoadHalf2] = props[1];
  L[kLoadHalf3] = 0.0;
  L[kLoadHalf4] = 0.0;
}

// State variables 1..3 from the impactor motion, 4..6 from the contact in
// impact steps; only the variables that exist are written.
void copy_state(double* sv, index_t stride, int nsv, int stepid, const double* cprops) {
  using namespace records;
  const double* R = cprops - 1;
  const int motion[3] = {kImpDisplacement, kImpVelocity, kImpAcceleration};
  const int contact[3] = {kImpForce, kImpRadius, kImpDepth};
  for (int i = 0; i < 3 && i < nsv; ++i) sv[i * stride] = R[motion[i]];
  if (stepid == 3 && nsv > 5)
    for (int i = 0; i < 3; ++i) sv[(3 + i) * stride] = R[contact[i]];
}

}  // namespace

void umat_sensor(double* stress, double* statev, double* ddsdde, double& sse, double& spd, double& scd,
                 double /*rpl*/, const double* /*ddsddt*/, const double* /*drplde*/, double /*drpldt*/,
                 const double* stran, const double* dstran, const double* /*time*/, double /*dtime*/,
                 double /*temp*/, double /*dtemp*/, const double* /*predef*/, const double* /*dpred*/,
                 std::string_view /*materl*/, int ndi, int /*nshr*/, int ntens, int nstatv, const double* props,
                 int nprops, const double* /*coords*/, const double* /*drot*/, double& /*pnewdt*/,
                 double /*celent*/, const double* /*dfgrd0*/, const double* /*dfgrd1*/, int /*noel*/, int /*npt*/,
                 int /*kslay*/, int /*kspt*/, int /*kinc*/, int stepid, const double* cprops, double* dprops) {
  if (nstatv < 3) report(-2, "Sensor material: fewer than 3 state variables");
  for (int i = 0; i < nstatv; ++i) statev[i] = 0.0;
  if (ntens < 0 || ntens > kMaxComponents || ndi < 0 || ndi > ntens) {
    report(-2, "Sensor material: unsupported number of stress components");
  } else {
    inert_tangent(ddsdde, ndi, ntens);
    double old[kMaxComponents];
    std::copy(stress, stress + ntens, old);
    lamina::GetStressVector(stress, ddsdde, stran, dstran, ndi, false, false, ntens);
    lamina::GetSpecificStrainEnergy(sse, stress, old, stran, dstran, ndi, false, false, ntens);
  }
  spd = 0.0;
  scd = 0.0;
  set_patch(props, nprops, dprops);
  copy_state(statev, 1, nstatv, stepid, cprops);
}

void vumat_sensor(int nblock, int ndir, int nshr, int nstatev, int /*nfieldv*/, int nprops, int /*lanneal*/,
                  double /*steptime*/, double /*totaltime*/, double /*dt*/, std::string_view /*cmname*/,
                  View<const double, 2> /*coordmp*/, View<const double, 1> /*charlength*/, const double* props,
                  const double* density, double* straininc, View<const double, 2> /*relspininc*/,
                  View<const double, 1> /*tempold*/, View<const double, 2> /*stretchold*/,
                  View<const double, 2> /*defgradold*/, View<const double, 2> /*fieldold*/, const double* stressold,
                  const double* stateold, const double* enerinternold, View<const double, 1> /*enerinelasold*/,
                  View<const double, 1> /*tempnew*/, View<const double, 2> /*stretchnew*/,
                  View<const double, 2> /*defgradnew*/, View<const double, 2> /*fieldnew*/, double* stressnew,
                  double* statenew, double* enerinternnew, double* enerinelasnew, int stepid, const double* cprops,
                  double* dprops) {
  (void)stateold;
  if (nstatev < 3) report(-2, "Sensor material: fewer than 3 state variables");
  if (nblock < 0 || ndir < 0 || nshr < 0 || static_cast<long long>(ndir) + nshr > kMaxComponents) {
    report(-2, "Sensor material: unsupported number of stress components");
    return;
  }
  const int ntens = ndir + nshr;
  double c[kMaxComponents * kMaxComponents];
  inert_tangent(c, ndir, ntens);
  const auto C = cmat(c, ntens, ntens);
  auto E = mat(straininc, nblock, ntens);
  auto Snew = mat(stressnew, nblock, ntens);
  const auto Sold = cmat(stressold, nblock, ntens);
  auto Q = mat(statenew, nblock, std::max(nstatev, 0));
  for (int j = 1; j <= nblock; ++j) {
    for (int i = 1; i <= ntens; ++i) Snew(j, i) = 0.0;
    for (int i = 1; i <= nstatev; ++i) Q(j, i) = 0.0;
    enerinelasnew[j - 1] = 0.0;
    double dsig[kMaxComponents];
    for (int i = 1; i <= ntens; ++i) {
      double s = 0.0;
      for (int m = 1; m <= ntens; ++m) s += C(i, m) * E(j, m);
      dsig[i - 1] = s;
      Snew(j, i) = Sold(j, i) + s;
    }
    double w = 0.0;
    for (int i = 1; i <= ntens; ++i) w += 0.5 * (Snew(j, i) + Sold(j, i)) * E(j, i);
    enerinternnew[j - 1] = enerinternold[j - 1] + w / density[j - 1];
    // Plane stress: the thickness strain of the in-plane increments.
    if (ndir == 3 && nshr == 1) E(j, 3) = -(kNu / (1.0 - kNu)) * (E(j, 1) + E(j, 2));
    set_patch(props, nprops, dprops);
    if (nstatev > 0) copy_state(&Q(j, 1), nblock, nstatev, stepid, cprops);
  }
}

}  // namespace taviro::toplevel
