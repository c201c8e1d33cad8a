/*
 * Adapts material point routines from one argument convention to another, so a routine written for
 * one entry list can run under another. Each adapter expands the element's stress, strain and
 * increment to six-component 3D form, calls the callee once with 3 direct and 3 shear components,
 * and maps the 3D stress and tangent back to the element's count. Three-component elements instead
 * go through plane_stress, which repeats the call from the same start while the thickness strain
 * is iterated, and then condense the result. Callees that use the cyclic shear order are bridged
 * by swapping positions 5 and 6 of vectors and matrices. Every entry opens a MaterialCallScope
 * first and stops via report(-2) on an unsupported layout.
 */
#include "drivers/wrapper.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <climits>
#include <cstring>
#include <vector>

#include "core/errorhandling.hpp"
#include "core/materialcall.hpp"
#include "fe/adapters.hpp"
#include "mechanics/lamina.hpp"
#include "io/iohandling.hpp"
#include "math/lapack.hpp"
#include "mechanics/micromechanic.hpp"

namespace taviro::wrapper {

namespace {

// Column-major 3 x 3 identity. It is passed as the rotation increment and, in the block adapter,
// as both deformation gradients.
constexpr double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
// The material name handed to UMAT-style callees, space-padded to a fixed width.
constexpr std::string_view kWrapperName =
    "ABQ_WRAPPER                                                                     ";
// Keeps the padded name exactly 80 characters, the width of the str*80 name field.
static_assert(kWrapperName.size() == 80);

// Nye (11, 22, 33, 12, 13, 23) and cyclic (11, 22, 33, 12, 23, 13) orders
// differ by the exchange of positions 5 and 6 (its own inverse).
constexpr int kSwap56[6] = {0, 1, 2, 3, 5, 4};

// Swaps in place, so calling it twice restores the original order.
void reorder_vector(double* v) { std::swap(v[4], v[5]); }

// Builds b(i,j) = a(swap(i), swap(j)) on column-major 6 x 6 arrays. a and b must be distinct,
// because b is written while a is still read.
void reorder_matrix(const double* a, double* b) {
  for (int j = 0; j < 6; ++j)
    for (int i = 0; i < 6; ++i) b[i + 6 * j] = a[kSwap56[i] + 6 * kSwap56[j]];
}

// Zeroes all three outputs first, so components the element does not carry stay 0. The lifting is
// then done with zero transverse values, zero offsets and the axial flag set.
void to_3d(const double* s, const double* e, const double* de, double* s3, double* e3, double* de3, int n) {
  std::fill_n(s3, 6, 0.0);
  std::fill_n(e3, 6, 0.0);
  std::fill_n(de3, 6, 0.0);
  const double transverse[3] = {0, 0, 0};
  const int off = 0;
  const bool axial = true;
  elementhandling::Get3DInputFromElem(s, e, de, s3, e3, de3, n, transverse, &off, &off, &axial);
}

// Inverse of to_3d: passes the same axial flag and keeps only the element's n components of stress
// and the matching tangent.
void from_3d(const double* s3, const double* t3, double* s, double* t, int n) {
  const bool axial = true;
  elementhandling::GetElemOutputFrom3D(s3, t3, s, t, n, &axial);
}

// Plane stress of a 3-component element: the thickness strain iteration with
// `call` as one three-dimensional trial at de3 (writing s3 and t3).  Before
// every trial the state and the stress go back to the increment's start, the
// tangent to zero, and `restore` resets the in/out scalars; the last trial's
// outputs stay.
template <class Call, class Restore>
void plane_stress(Call&& call, Restore&& restore, double* statev, int nstatv, double* s3, double* t3, double* de3,
                  std::string_view routine) {
  // A negative count is clamped to 0, so nothing is saved or restored.
  const int n = std::max(nstatv, 0);
  // Snapshot of the state variables at the increment's start, taken once before any trial.
  lapack::Work<double, 512> start(n);
  std::copy_n(statev, n, start.data());
  double s0[6];
  std::copy_n(s3, 6, s0);
  // Each trial starts from identical inputs, so only the last thickness strain decides the result.
  // Without this reset, a state updated by a rejected trial would feed into the next one.
  auto once = [&] {
    std::copy_n(start.data(), n, statev);
    std::copy_n(s0, 6, s3);
    std::fill_n(t3, 36, 0.0);
    restore();
    call();
  };
  // Calls once repeatedly, adjusting de3 between trials. s3 and t3 keep the outputs of the final
  // trial.
  elementhandling::IteratePlaneStress(once, s3, t3, de3, routine);
}

// Inverse of a 6 x 6 matrix by Gauss-Jordan elimination with partial
// pivoting, on the stack (the per-point path calls no solver library).  A
// singular matrix records -2 as the library inverse does; the result is then
// no inverse.
void inverse6(const double* a, double* inv) {
  // Rows of the augmented matrix [a | I], each contiguous.
  double w[6][12];
  // Builds the augmented matrix [a | I].
  for (int r = 0; r < 6; ++r)
    for (int k = 0; k < 6; ++k) {
      // a is column-major, so a[r + 6k] is entry (r, k).
      w[r][k] = a[r + 6 * k];
      w[r][6 + k] = r == k ? 1.0 : 0.0;
    }
  for (int c = 0; c < 6; ++c) {
    // Partial pivoting: the row with the largest magnitude in column c, among rows c to 5, becomes
    // the pivot.
    int p = c;
    for (int r = c + 1; r < 6; ++r)
      if (std::abs(w[r][c]) > std::abs(w[p][c])) p = r;
    const double piv = w[p][c];
    // A zero or non-finite pivot stops the routine after reporting, and inv is left unwritten.
    if (piv == 0.0 || !std::isfinite(piv)) {
      report(-2, "Matrix inverse becomes numerically singular!");
      return;
    }
    // Row swap of the full augmented row, so the right half tracks the same permutation.
    if (p != c)
      for (int k = 0; k < 12; ++k) std::swap(w[p][k], w[c][k]);
    // Scales the pivot row so the pivot becomes 1.
    const double rp = 1.0 / piv;
    for (int k = 0; k < 12; ++k) w[c][k] *= rp;
    // Eliminates column c from every other row, above as well as below, so no back substitution is
    // needed.
    for (int r = 0; r < 6; ++r) {
      if (r == c) continue;
      const double f = w[r][c];
      for (int k = 0; k < 12; ++k) w[r][k] -= f * w[c][k];
    }
  }
  // The right half now holds the inverse, written back in column-major order.
  for (int r = 0; r < 6; ++r)
    for (int k = 0; k < 6; ++k) inv[r + 6 * k] = w[r][6 + k];
}

}  // namespace

// UMAT entry for a callee whose list is the UMAT list with matid in front. The caller's ddsddt and
// drplde are ignored in favour of local 6-entry arrays.
void muesli_to_abq_umat(MuesliFn dfunc, double* stress, double* statev, double* ddsdde, double& sse, double& spd,
                        double& scd, double rpl, const double*, const double*, double drpldt, const double* stran,
                        const double* dstran, const double* time, double dtime, double temp, double dtemp,
                        const double* predef, const double* dpred, std::string_view materl, int ndi, int nshr,
                        int ntens, int nstatv, const double* props, int nprops, const double* coords,
                        const double* drot, double& pnewdt, double celent, const double* dfgrd0,
                        const double* dfgrd1, int noel, int npt, int kslay, int kspt, const int* jstep, int kinc,
                        int matid) {
  // Opened before the layout check, so the scope also covers the early return.
  MaterialCallScope scope;
  // (ndi, nshr) (2, 1), (3, 1) or (3, 3): a beam's (1, 2) would be read as
  // plane stress.
  if (!lamina::IsNyeLayout(ndi, nshr, ntens)) {
    report(-2, "Unsupported number of stress components in muesli_to_abq_umat");
    return;
  }
  // Local ddsddt3 and drplde3 arrays are needed because the callee is told ntens is 6. The tangent
  // t3 starts at zero.
  double s3[6], e3[6], de3[6], t3[36] = {}, ddsddt3[6] = {}, drplde3[6] = {};
  to_3d(stress, stran, dstran, s3, e3, de3, ntens);
  auto call = [&] {
    dfunc(matid, s3, statev, t3, sse, spd, scd, rpl, ddsddt3, drplde3, drpldt, e3, de3, time, dtime, temp, dtemp,
          predef, dpred, materl, 3, 3, 6, nstatv, props, nprops, coords, drot, pnewdt, celent, dfgrd0, dfgrd1, noel,
          npt, kslay, kspt, jstep, kinc);
  };
  // Layouts (2,1) and (3,3) give ntens 3 and 6. Layout (3,1) gives ntens 4 and needs one plain
  // call, with no thickness iteration.
  if (ntens != 3) {
    call();
    from_3d(s3, t3, stress, ddsdde, ntens);
    return;
  }
  // Caller values of the scalars the callee may update; restore puts them back before every trial.
  const double sse0 = sse, spd0 = spd, scd0 = scd, rpl0 = rpl, drpldt0 = drpldt, pnewdt0 = pnewdt;
  auto restore = [&] {
    sse = sse0, spd = spd0, scd = scd0, rpl = rpl0, drpldt = drpldt0, pnewdt = pnewdt0;
    std::fill_n(ddsddt3, 6, 0.0);
    std::fill_n(drplde3, 6, 0.0);
  };
  plane_stress(call, restore, statev, nstatv, s3, t3, de3, "muesli_to_abq_umat");
  // Reduces the last trial's 3D stress and tangent to the three in-plane components.
  elementhandling::CondensePlaneStress(s3, t3, stress, ddsdde);
}

// UMAT entry for a USERMAT-convention callee. The UMAT-only inputs rpl, ddsddt, drplde, drpldt,
// predef, dpred, drot and celent are not passed on.
void ansys_usermat_to_abq_umat(UsermatFn dfunc, double* stress, double* statev, double* ddsdde, double& sse,
                               double& spd, double& scd, double, const double*, const double*, double,
                               const double* stran, const double* dstran, const double* time, double dtime,
                               double temp, double dtemp, const double*, const double*, std::string_view materl, int ndi,
                               int nshr, int ntens, int nstatv, const double* props, int nprops, const double* coords,
                               const double*, double& pnewdt, double, const double* dfgrd0, const double* dfgrd1,
                               int noel, int npt, int kslay, int kspt, const int* jstep, int kinc) {
  MaterialCallScope scope;
  // The USERMAT list returns neither a time-step factor nor spd or scd, so these outputs get fixed
  // values here.
  pnewdt = 1.0;
  spd = 0.0;
  scd = 0.0;
  if (!lamina::IsNyeLayout(ndi, nshr, ntens)) {
    report(-2, "Unsupported number of stress components in ansys_usermat_to_abq_umat");
    return;
  }
  // Material number parsed from the name with tag "m". Any result below 1 falls back to 1.
  int matid = iohandling::getxidfromstring(materl, static_cast<int>(materl.size()), "m");
  if (matid < 1) matid = 1;
  double s3[6], e3[6], de3[6], t3[36] = {};
  to_3d(stress, stran, dstran, s3, e3, de3, ntens);
  // Outputs of the USERMAT list that have no UMAT counterpart. They live only in this call and are
  // discarded.
  int keycut = 0;
  double sedpl = 0, epseq = 0, tsstif[2] = {0, 0}, epspl[6] = {}, epszz = 0;
  // The routine works in cyclic order; s3, t3 and de3 stay in Nye order.
  auto call = [&] {
    // Works on copies, so s3, e3, de3 and t3 keep Nye order between trials and the iteration reads
    // them unchanged.
    double sc[6], ec[6], dec[6], tc[36];
    std::copy_n(s3, 6, sc);
    std::copy_n(e3, 6, ec);
    std::copy_n(de3, 6, dec);
    std::copy_n(t3, 36, tc);
    reorder_vector(sc);
    reorder_vector(ec);
    reorder_vector(dec);
    // Passes the first entries of jstep and time as the step number and time. The hard zeros fill
    // arguments the UMAT side has no values for.
    dfunc(matid, noel, npt, kslay, kspt, jstep[0], kinc, keycut, 3, 3, 6, nstatv, nprops, time[0], dtime, temp,
          dtemp, sc, statev, tc, sse, sedpl, epseq, ec, dec, epspl, props, coords, 0.0, dfgrd0, dfgrd1, tsstif, epszz,
          0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
    // Swaps the stress back to Nye order, then reorders the callee's cyclic tangent into t3.
    reorder_vector(sc);
    std::copy_n(sc, 6, s3);
    reorder_matrix(tc, t3);
  };
  if (ntens != 3) {
    call();
    from_3d(s3, t3, stress, ddsdde, ntens);
    return;
  }
  // Only sse comes from the caller; the USERMAT-only outputs are reset to zero before every trial.
  const double sse0 = sse;
  auto restore = [&] {
    sse = sse0;
    keycut = 0;
    sedpl = epseq = epszz = 0.0;
    tsstif[0] = tsstif[1] = 0.0;
    std::fill_n(epspl, 6, 0.0);
  };
  plane_stress(call, restore, statev, nstatv, s3, t3, de3, "ansys_usermat_to_abq_umat");
  elementhandling::CondensePlaneStress(s3, t3, stress, ddsdde);
}

// USERMAT entry for a UMAT-convention callee. Besides stress and tangent, it returns transverse
// shear stiffnesses and, for plane stress, the thickness strain, both derived from the callee's
// tangent.
void abq_umat_to_ansys_usermat(UmatFn dfunc, int, int elemid, int kdomintpt, int klayer, int ksectpt, int ldstep,
                               int isubst, int& keycut, int ndirect, int nshear, int ncomp, int nstatev, int nprop,
                               double time, double dtime, double temp, double dtemp, double* stress, double* ustatev,
                               double* dsdepl, double& sedel, double& sedpl, double& epseq, const double* strain,
                               const double* dstrain, const double*, const double* prop, const double* coords,
                               double, const double* defgrad_t, const double* defgrad, double* tsstif, double& epszz,
                               double, double, double, double, double, double, double, double) {
  MaterialCallScope scope;
  // Zeroed before validation, so these outputs are defined even on the early return.
  keycut = 0;
  sedpl = 0.0;
  epseq = 0.0;
  // (ndirect, nshear) (2, 1), (3, 1) or (3, 3): a beam's (1, 2) would be
  // read as plane stress.
  if (!lamina::IsNyeLayout(ndirect, nshear, ncomp)) {
    report(-2, "Unsupported number of stress components in abq_umat_to_ansys_usermat");
    return;
  }
  // Fixed inputs for the UMAT list: the callee sees ldstep as the first jstep entry, isubst as
  // kinc, and the element, point, layer and section-point numbers as noel, npt, kslay and kspt.
  double spd = 0, scd = 0, rpl = 0, drpldt = 0, predef[1] = {0}, dpred[1] = {0};
  double ddsddt3[6] = {}, drplde3[6] = {};
  double pnewdt = 1.0;
  const double celent = 1.0;
  const double times[2] = {time, DBL_MAX};
  const int jstep[4] = {ldstep, INT_MAX, 1, 0};
  double s[6], e[6], de[6];
  // Only ncomp entries are copied. A 6-component input arrives in cyclic order and is swapped to
  // Nye order.
  std::copy_n(stress, ncomp, s);
  std::copy_n(strain, ncomp, e);
  std::copy_n(dstrain, ncomp, de);
  if (ncomp == 6) {
    reorder_vector(s);
    reorder_vector(e);
    reorder_vector(de);
  }
  double s3[6], e3[6], de3[6], t3[36] = {};
  to_3d(s, e, de, s3, e3, de3, ncomp);
  auto call = [&] {
    dfunc(s3, ustatev, t3, sedel, spd, scd, rpl, ddsddt3, drplde3, drpldt, e3, de3, times, dtime, temp, dtemp,
          predef, dpred, kWrapperName, 3, 3, 6, nstatev, prop, nprop, coords, kIdentity, pnewdt, celent, defgrad_t,
          defgrad, elemid, kdomintpt, klayer, ksectpt, jstep, isubst);
  };
  // Full 3D: one call, then the stress and tangent are swapped back to cyclic order for the
  // caller.
  if (ncomp == 6) {
    call();
    double tn[36];
    reorder_matrix(t3, tn);
    reorder_vector(s3);
    std::copy_n(s3, 6, stress);
    std::copy_n(tn, 36, dsdepl);
  } else if (ncomp == 3) {
    const double sedel0 = sedel;
    auto restore = [&] {
      sedel = sedel0;
      spd = scd = rpl = drpldt = 0.0;
      predef[0] = dpred[0] = 0.0;
      pnewdt = 1.0;
      std::fill_n(ddsddt3, 6, 0.0);
      std::fill_n(drplde3, 6, 0.0);
    };
    plane_stress(call, restore, ustatev, nstatev, s3, t3, de3, "abq_umat_to_ansys_usermat");
    elementhandling::CondensePlaneStress(s3, t3, stress, dsdepl);
  } else {
    call();
    from_3d(s3, t3, stress, dsdepl, ncomp);
  }

  // Engineering constants of the callee's tangent: the compliance in Voigt
  // order (Nye positions 4 and 6 exchanged).
  double sn[36], sv[36], eng[9];
  // t3 holds the 3D tangent from the last call, so its inverse is the compliance in Nye order.
  inverse6(t3, sn);
  // Maps Voigt position to Nye position. For example, sv(3,3) = sn(5,5), the 23 shear compliance.
  constexpr int kVoigt[6] = {0, 1, 2, 5, 4, 3};
  for (int j = 0; j < 6; ++j)
    for (int i = 0; i < 6; ++i) sv[i + 6 * j] = sn[kVoigt[i] + 6 * kVoigt[j]];
  micromechanic::GetEngConstsFromComplianceMatrix(sv, eng);
  // Takes moduli from eng[0..2], shear moduli from eng[3..4] and Poisson ratios from eng[6..7].
  // eng[5] and eng[8] are not read.
  const double e1 = eng[0], e2 = eng[1], e3v = eng[2], g23 = eng[3], g13 = eng[4], nu23 = eng[6], nu13 = eng[7];
  tsstif[0] = g13;
  if (ndirect == 2 && ncomp == 3) {
    // Reciprocal ratios nu31 = nu13 E3 / E1. For example, E1 = 100, E3 = 10 and nu13 = 0.3 give
    // nu31 = 0.03, so a stress s11 = 50 yields epszz = -0.15.
    const double nu31 = nu13 * e3v / e1, nu32 = nu23 * e3v / e2;
    epszz = -(nu31 * stress[0] + nu32 * stress[1]) / e3v;
  }
  // Layouts that pass the check with at most 4 components are (2,1) and (3,1); only they get the
  // second transverse stiffness.
  if ((ndirect == 2 || ndirect == 3) && ncomp <= 4) tsstif[1] = g23;
}

// Block entry: npoint points whose arrays are column-major with the point index fastest, so entry
// (j, k) sits at j + npoint * k.
void abq_umat_to_peridigm_upermat(UmatFn dfunc, double* stressnew, double* statenew, const double* stressold,
                                  const double* stateold, const double* straininc, const double* props,
                                  double steptime, double totaltime, double dt, int, int npoint, int ndir, int nshr,
                                  int nstatev, int nprops) {
  MaterialCallScope scope;
  // (ndir, nshr) (2, 1), (3, 1) or (3, 3), as the ply entries take them.
  const int ntens = ndir >= 0 && nshr >= 0 && ndir <= 3 && nshr <= 3 ? ndir + nshr : 0;
  if (!lamina::IsNyeLayout(ndir, nshr, ntens) || npoint < 0 || nstatev < 0) {
    report(-2, "Unsupported number of stress components in abq_umat_to_peridigm_upermat");
    return;
  }
  const std::size_t np = static_cast<std::size_t>(npoint);
  // Outputs start as copies of the old values; each point then updates its own column entries.
  std::copy_n(stressold, np * static_cast<std::size_t>(ntens), stressnew);
  std::copy_n(stateold, np * static_cast<std::size_t>(nstatev), statenew);

  const double times[2] = {steptime, totaltime};
  const double temp = 0, dtemp = 0, predef[1] = {0}, dpred[1] = {0};
  // The callee sees fixed coordinates (1,1,1), element and point numbers of 1, and jstep {1,
  // INT_MAX, 1, 0}.
  const double coords[3] = {1, 1, 1};
  const int jstep[4] = {1, INT_MAX, 1, 0};
  const double celent = 1.0;
  const double zero[6] = {};
  // One work row of state variables for the whole block.
  std::vector<double> statev(static_cast<std::size_t>(std::max(nstatev, 1)));
  for (std::size_t j = 0; j < np; ++j) {
    double s[6], de[6];
    for (int k = 0; k < ntens; ++k) {
      // Gathers point j's row out of the column-major block.
      s[k] = stressnew[j + np * static_cast<std::size_t>(k)];
      de[k] = straininc[j + np * static_cast<std::size_t>(k)];
    }
    for (int k = 0; k < nstatev; ++k) statev[static_cast<std::size_t>(k)] = statenew[j + np * static_cast<std::size_t>(k)];
    double s3[6], e3[6], de3[6], t3[36] = {}, ddsddt3[6] = {}, drplde3[6] = {};
    // Total strain is passed as zero because only increments are given, so the callee sees the
    // increment from a zero strain.
    to_3d(s, zero, de, s3, e3, de3, ntens);
    // Scalars are reset for every point, so no point inherits another point's energies.
    double sse = 0, spd = 0, scd = 0, rpl = 0, drpldt = 0, pnewdt = 1.0;
    auto call = [&] {
      dfunc(s3, statev.data(), t3, sse, spd, scd, rpl, ddsddt3, drplde3, drpldt, e3, de3, times, dt, temp, dtemp,
            predef, dpred, kWrapperName, 3, 3, 6, nstatev, props, nprops, coords, kIdentity, pnewdt, celent,
            kIdentity, kIdentity, 1, 1, 1, 1, jstep, 1);
    };
    if (ntens == 3) {
      auto restore = [&] {
        sse = spd = scd = rpl = drpldt = 0.0;
        pnewdt = 1.0;
        std::fill_n(ddsddt3, 6, 0.0);
        std::fill_n(drplde3, 6, 0.0);
      };
      plane_stress(call, restore, statev.data(), nstatev, s3, t3, de3, "abq_umat_to_peridigm_upermat");
    } else {
      call();
    }
    double ds[6], tel[36];
    if (ntens == 3)
      elementhandling::CondensePlaneStress(s3, t3, ds, tel);
    else
      from_3d(s3, t3, ds, tel, ntens);
    for (int k = 0; k < ntens; ++k) stressnew[j + np * static_cast<std::size_t>(k)] += ds[k];
    // Scatters the updated state variables back into point j's row.
    for (int k = 0; k < nstatev; ++k) statenew[j + np * static_cast<std::size_t>(k)] = statev[static_cast<std::size_t>(k)];
  }
}

}  // namespace taviro::wrapper
