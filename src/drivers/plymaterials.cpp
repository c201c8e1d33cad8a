/*
 * Computes linear-elastic ply responses in several host-solver conventions. UmatLamina takes the
 * nine ply constants from PlyVector and builds a Nye-ordered stiffness. In image-correlation steps
 * it degrades that stiffness by the damage state, then updates stress and strain energy and copies
 * the stress into the state record. The ANSYS and point-block entries reach it through wrapper
 * adapters, and the Python entry gives it writable buffers. vumat_lamina and usermat_fiber build
 * their own stiffness, reordering six components to cyclic shear order, while umat_fiber adds
 * temperature-interpolated constants, a fibre effort index and a stiffness knock-down. Each of
 * these four computing routines opens a MaterialCallScope before its checks.
 */
#include "drivers/plymaterials.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/errorhandling.hpp"
#include "core/fortio.hpp"
#include "core/materialcall.hpp"
#include "core/state.hpp"
#include "drivers/wrapper.hpp"
#include "failure/degradation.hpp"
#include "fe/adapters.hpp"
#include "math/arith.hpp"
#include "mechanics/lamina.hpp"
#include "mechanics/lamina_stress.hpp"

namespace taviro::toplevel {

namespace {

// Stress into state variables 1..ndi and 4..3+nshr.
void store_stress(const double* stress, double* statev, int ndi, int nshr) {
  // With ndi 2 and nshr 1, s11 and s22 go to statev[0] and statev[1], s12 goes to statev[3], and
  // statev[2] is left untouched. The full 3 + 3 layout fills statev[0..5], which the caller's
  // nstatv > 5 guard keeps in range.
  for (int i = 0; i < ndi; ++i) statev[i] = stress[i];
  for (int i = 0; i < nshr; ++i) statev[3 + i] = stress[ndi + i];
}

// Nye (11, 22, 33, 12, 13, 23) to cyclic (11, 22, 33, 12, 23, 13): rows and
// columns 5 and 6 exchanged.
void nye_to_cyclic(const double* c, double* out) {
  // p swaps the last two indices, so out(5,5) = c(6,6) and out(4,5) = c(4,6). Storage is
  // column-major, with entry (i, j) at i + 6j.
  constexpr int p[6] = {0, 1, 2, 3, 5, 4};
  for (int j = 0; j < 6; ++j)
    for (int i = 0; i < 6; ++i) out[i + 6 * j] = c[p[i] + 6 * p[j]];
}

// True in an image-correlation step: the step-kind table has the step jstep(1)
// and its kind is 5.
bool image_correlation_step(const int* jstep) {
  using jobdata::stepid;
  // Without a step number or a step-kind table, no degradation is applied.
  if (jstep == nullptr || !stepid.allocated()) return false;
  const int step = jstep[0];
  // stepid is 1-based; a step outside 1..extent(1) counts as not an image-correlation step rather
  // than being read out of range.
  return step >= 1 && step <= stepid.extent(1) && stepid(step) == 5;
}

// t = D o c with D the Nye degradation matrix of the damage flags in state
// variables 8 to 12 and the buckling knock-down in state variable 18 (tape
// ply, image-correlation scheme).  A flag the point does not have counts as
// unset, an absent knock-down as 1 (none).
void degrade_by_state(const double* c, const double* statev, int nstatv, int ntens, double* t) {
  // k is a 1-based state-variable number, so statev[k - 1] is read only when the point has that
  // many variables.
  auto sv = [&](int k, double absent) { return k <= nstatv ? statev[k - 1] : absent; };
  // The five damage flags fill slots 0, 2, 4, 6 and 7 of the ten-entry degradation input; the
  // other slots stay zero.
  const double dds[10] = {sv(8, 0.0), 0.0, sv(9, 0.0), 0.0, sv(10, 0.0), 0.0, sv(11, 0.0), sv(12, 0.0), 0.0, 0.0};
  double f[9], d[36];
  degradation::FalcomDegradation(f, dds, sv(18, 1.0), 5, true);
  degradation::GetNyeDegradationMatrix(d, f, ntens);
  // This is an element-wise product of the two ntens × ntens matrices, so each stiffness entry is
  // scaled by its own degradation factor rather than by a matrix product.
  math::HadamardProduct(d, c, t, ntens, ntens);
}

}  // namespace

bool PlyVector(double* ply, const double* props, int nprops, const double* statev, int nstatv,
               std::string_view unsupported) {
  if (nprops == 1) {
    using materialdata::peprops;
    // A table read needs state variables 21 and 22 and a first extent of at least nine, so that
    // peprops(1..9, l, s) exists. The short-circuit keeps statev from being read when nstatv < 22.
    bool ok = nstatv >= 22 && peprops.allocated() && peprops.extent(1) >= 9;
    const double l = ok ? statev[20] : 0.0, s = ok ? statev[21] : 0.0;
    // l and s are truncated to indices, and the bounds l >= 1 and l < extent + 1 keep them in
    // range. For example, l = 2.7 reads layer 2, while l = 0.5 or a layer past the table is
    // refused.
    ok = ok && l >= 1.0 && s >= 1.0 && l < peprops.extent(2) + 1.0 && s < peprops.extent(3) + 1.0;
    if (!ok) {
      report(-2, "No ply properties for the layer and section ids of the point");
      return false;
    }
    for (int i = 0; i < 9; ++i) ply[i] = peprops(i + 1, static_cast<index_t>(l), static_cast<index_t>(s));
    return true;
  }
  // Two, five or nine values are expanded to the nine constants; every other count ends with the
  // caller's message.
  if (nprops == 2 || nprops == 5 || nprops == 9) {
    lamina::GetNyeProperties(props, ply, nprops);
    return true;
  }
  report(-2, unsupported);
  return false;
}

void UmatLamina(double* stress, double* statev, double* ddsdde, double& sse, double& spd, double& scd, double&,
                double*, double*, double&, const double* stran, const double* dstran, const double*, double, double,
                double, const double*, const double*, std::string_view, int ndi, int nshr, int ntens, int nstatv,
                const double* props, int nprops, const double*, const double*, double&, double, const double*,
                const double*, int, int, int, int, const int* jstep, int) {
  MaterialCallScope scope;
  // spd and scd are zeroed on every path, before any check.
  spd = 0.0;
  scd = 0.0;
  // A refused layout returns before the stress, the tangent or the state is touched.
  if (!lamina::IsNyeLayout(ndi, nshr, ntens)) {
    report(-2, "Unsupported number of stress components in umat_lamina");
    return;
  }
  double ply[9];
  if (!PlyVector(ply, props, nprops, statev, nstatv, "Unsupported number of material properties in umat_lamina")) {
    // A property failure clears only the tangent; stress and state keep their incoming values.
    std::fill_n(ddsdde, ntens * ntens, 0.0);
    return;
  }
  double old[6];
  // The incoming stress is kept because the energy integral needs both the start and the end
  // stress of the increment.
  std::copy_n(stress, ntens, old);
  lamina::GetNyeStiffnessMatrix(ply, ddsdde, ntens);
  // The undegraded stiffness is copied first because degrade_by_state reads c while it writes its
  // product into ddsdde.
  if (image_correlation_step(jstep)) {
    double c[36];
    std::copy_n(ddsdde, ntens * ntens, c);
    degrade_by_state(c, statev, nstatv, ntens, ddsdde);
  }
  // Stress is computed from the possibly degraded tangent, so in image-correlation steps the
  // damage flags lower both stress and stiffness.
  lamina::GetStressVector(stress, ddsdde, stran, dstran, ndi, true, false, ntens);
  lamina::GetSpecificStrainEnergy(sse, stress, old, stran, dstran, ndi, true, false, ntens);
  // Points with at most five state variables skip the copy, so store_stress never writes past the
  // record.
  if (nstatv > 5) store_stress(stress, statev, ndi, nshr);
}

void umat_lamina(double* stress, double* statev, double* ddsdde, double& sse, double& spd, double& scd, double rpl,
                 const double*, const double*, double drpldt, const double* stran, const double* dstran,
                 const double* time, double dtime, double temp, double dtemp, const double* predef,
                 const double* dpred, std::string_view materl, int ndi, int nshr, int ntens, int nstatv,
                 const double* props, int nprops, const double* coords, const double* drot, double& pnewdt,
                 double celent, const double* dfgrd0, const double* dfgrd1, int noel, int npt, int kslay, int kspt,
                 const int* jstep, int kinc) {
  // The Python caller passes rpl and drpldt by value and ddsddt and drplde read-only. Zeroed local
  // six-entry arrays and the by-value copies give UmatLamina the writable references it declares,
  // and whatever it writes there is discarded.
  double ddsddt[6] = {}, drplde[6] = {};
  UmatLamina(stress, statev, ddsdde, sse, spd, scd, rpl, ddsddt, drplde, drpldt, stran, dstran, time, dtime, temp,
             dtemp, predef, dpred, materl, ndi, nshr, ntens, nstatv, props, nprops, coords, drot, pnewdt, celent,
             dfgrd0, dfgrd1, noel, npt, kslay, kspt, jstep, kinc);
}

void vumat_lamina(int nblock, int ndir, int nshr, int nstatev, int, int nprops, int, double, double, double,
                  std::string_view, View<const double, 2>, View<const double, 1>, const double* props,
                  const double* density, double* straininc, View<const double, 2>, View<const double, 1>,
                  View<const double, 2>, View<const double, 2>, View<const double, 2>, const double* stressold,
                  const double* stateold, const double* enerinternold, View<const double, 1>, View<const double, 1>,
                  View<const double, 2>, View<const double, 2>, View<const double, 2>, double* stressnew,
                  double* statenew, double* enerinternnew, double* enerinelasnew) {
  MaterialCallScope scope;
  // ndir + nshr is formed in long long, so the fill sizes below are computed without int overflow.
  const long long ncomp = static_cast<long long>(ndir) + nshr;
  // A non-positive nblock becomes an empty block, so every fill and the point loop do nothing.
  const std::size_t nb = nblock > 0 ? static_cast<std::size_t>(nblock) : 0;
  // These outputs are cleared before any check, so a refused call returns zero stress and zero
  // inelastic energy rather than leftover values.
  std::fill_n(enerinelasnew, nb, 0.0);
  if (ncomp > 0) std::fill_n(stressnew, nb * static_cast<std::size_t>(ncomp), 0.0);
  // The material owns no state: the new state is the old one on every path,
  // so the record a field routine keeps in the same array survives.
  if (nstatev > 0 && statenew != stateold)
    std::copy_n(stateold, nb * static_cast<std::size_t>(nstatev), statenew);
  const int n = static_cast<int>(ncomp);
  if (!lamina::IsNyeLayout(ndir, nshr, n)) {
    report(-2, "Unsupported number of stress components in vumat_lamina");
    return;
  }
  if (nprops != 2 && nprops != 5 && nprops != 9) {
    report(-2, "Unsupported number of material properties in vumat_lamina");
    return;
  }
  double ply[9], c[36];
  lamina::GetNyeProperties(props, ply, nprops);
  // Six components are built in Nye order and then reordered so that shears 23 and 13 sit in the
  // cyclic positions of the block arrays.
  if (n == 6) {
    double nye[36];
    lamina::GetNyeStiffnessMatrix(ply, nye, 6);
    nye_to_cyclic(nye, c);
  } else {
    const int psflag = 0;
    lamina::GetNyeStiffnessMatrix(ply, c, n, &psflag);
  }
  // Only ndir 3 with a single shear gets the thickness strain from the plane-stress relation
  // below.
  const bool shell = ndir == 3 && nshr == 1;
  // By reciprocity, nu31 = E3/E1 · nu13 and nu32 = E3/E2 · nu23, with ply holding E1, E2, E3,
  // nu12, nu13, nu23, G12, G13, G23.
  const double nu31 = ply[2] / ply[0] * ply[4], nu32 = ply[2] / ply[1] * ply[5];
  const double zero[6] = {};
  // Block arrays are column-major, with component i of point k at k + nb·i. For example, with nb =
  // 4 the s22 of point 1 is entry 5.
  for (std::size_t k = 0; k < nb; ++k) {
    double de[6], ds[6] = {}, s0[6], s1[6];
    for (int i = 0; i < n; ++i) {
      de[i] = straininc[k + nb * static_cast<std::size_t>(i)];
      s0[i] = stressold[k + nb * static_cast<std::size_t>(i)];
    }
    // ds starts at zero and only the increment de is supplied, and the result is added to the old
    // stress, so ds serves as the stress increment.
    lamina::GetStressVector(ds, c, zero, de, ndir, false, true, n);
    if (shell) {
      // The thickness strain increment replaces de[2] and is written back into straininc, which
      // the Python description marks inplace. The energy below then uses the replaced value.
      de[2] = elementhandling::GetPlaneStressEpsZZ(ply[2], nu31, nu32, ds[0], ds[1]);
      straininc[k + nb * 2] = de[2];
    }
    for (int i = 0; i < n; ++i) {
      s1[i] = s0[i] + ds[i];
      stressnew[k + nb * static_cast<std::size_t>(i)] = s1[i];
    }
    double sse = 0.0;
    // This is the energy of the increment from the start and end stress. Dividing by density[k]
    // makes it per unit mass before it is added to the old internal energy.
    lamina::GetSpecificStrainEnergy(sse, s1, s0, zero, de, ndir, false, true, n);
    enerinternnew[k] = enerinternold[k] + sse / density[k];
  }
}

void usermat_lamina(int matid, int elemid, int kdomintpt, int klayer, int ksectpt, int ldstep, int isubst, int& keycut,
                    int ndirect, int nshear, int ncomp, int nstatev, int nprop, double time, double dtime, double temp,
                    double dtemp, double* stress, double* ustatev, double* dsdepl, double& sedel, double& sedpl,
                    double& epseq, const double* strain, const double* dstrain, const double* epspl,
                    const double* prop, const double* coords, double var0, const double* defgrad_t,
                    const double* defgrad, double* tsstif, double& epszz, double var1, double var2, double var3,
                    double var4, double var5, double var6, double var7, double var8) {
  wrapper::abq_umat_to_ansys_usermat(UmatLamina, matid, elemid, kdomintpt, klayer, ksectpt, ldstep, isubst, keycut,
                                     ndirect, nshear, ncomp, nstatev, nprop, time, dtime, temp, dtemp, stress, ustatev,
                                     dsdepl, sedel, sedpl, epseq, strain, dstrain, epspl, prop, coords, var0, defgrad_t,
                                     defgrad, tsstif, epszz, var1, var2, var3, var4, var5, var6, var7, var8);
}

void upermat_lamina(double* stressnew, double* statenew, const double* stressold, const double* stateold,
                    const double* straininc, const double* props, double steptime, double totaltime, double dt,
                    int matid, int npoint, int ndir, int nshr, int nstatev, int nprops) {
  wrapper::abq_umat_to_peridigm_upermat(UmatLamina, stressnew, statenew, stressold, stateold, straininc, props,
                                        steptime, totaltime, dt, matid, npoint, ndir, nshr, nstatev, nprops);
}

void hypela_lamina(double* d, double* g, double* s, int& error_code, View<const double, 1>, View<const double, 1>,
                   View<const double, 1>, View<const double, 1>, View<const int, 1>, int, View<const int, 1>,
                   View<const int, 1>, int, int, int ngens, int, int, int, int, View<const double, 1>,
                   View<const double, 1>, View<const double, 1>, View<const double, 2>, View<const double, 2>,
                   View<const double, 1>, View<const double, 2>, View<const double, 2>, View<const double, 2>,
                   View<const double, 1>, View<const double, 2>, int, int, int, int, int, int, int,
                   View<const int, 1>, int, View<const double, 1>, int, std::string_view, int) {
  // A negative ngens is clamped to zero so nothing is written. No stress law is evaluated, and
  // every other argument is ignored.
  const std::size_t n = ngens > 0 ? static_cast<std::size_t>(ngens) : 0;
  std::fill_n(d, n * n, 0.0);
  std::fill_n(g, n, 0.0);
  std::fill_n(s, n, 0.0);
  error_code = 0;
}

void usermat_fiber(int, int, int, int, int, int, int, int& keycut, int ndirect, int nshear, int ncomp, int, int nprop, double,
                   double, double, double, double* stress, double*, double* dsdepl, double& sedel, double& sedpl,
                   double& epseq, const double*, const double* dstrain, const double*, const double* prop,
                   const double*, double, const double*, const double*, double* tsstif, double& epszz, double, double,
                   double, double, double, double, double, double) {
  MaterialCallScope scope;
  // sedel is the host's elastic energy, passed in and out: it keeps its
  // value where the call is refused and gains the increment's work below.
  sedpl = 0.0;
  // These resets come before any check, so a refused call still reports no cut-back and zero
  // thickness strain.
  epseq = 0.0;
  keycut = 0;
  epszz = 0.0;
  // The layouts the reduced forms compute: (ndirect, nshear) (2, 1), (3, 1)
  // or (3, 3); a beam's (1, 2) would be read as plane stress.
  if (!lamina::IsNyeLayout(ndirect, nshear, ncomp)) {
    report(-2, "Unsupported number of stress components in usermat_fiber");
    return;
  }
  // Unlike a refused layout, a refused property count also clears the tangent.
  if (nprop != 2 && nprop != 5 && nprop != 9) {
    report(-2, "Unsupported number of material properties in usermat_fiber");
    std::fill_n(dsdepl, ncomp * ncomp, 0.0);
    return;
  }
  double ply[9], old[6];
  // old keeps the incoming stress for the trapezoidal work below.
  std::copy_n(stress, ncomp, old);
  lamina::GetNyeProperties(prop, ply, nprop);
  // As in vumat_lamina, the full tangent is reordered to cyclic shear order; the reduced layouts
  // keep Nye order.
  if (ncomp == 6) {
    double nye[36];
    lamina::GetNyeStiffnessMatrix(ply, nye, 6);
    nye_to_cyclic(nye, dsdepl);
  } else {
    lamina::GetNyeStiffnessMatrix(ply, dsdepl, ncomp);
  }
  // Three components mean plane stress with two direct terms; four or six components have three.
  const int ndi = ncomp == 3 ? 2 : 3;
  const double zero[6] = {};
  lamina::GetStressVector(stress, dsdepl, zero, dstrain, ndi, false, false, ncomp);
  double e = 0.0;
  // This is trapezoidal work. For example, with old s11 = 0, new s11 = 10 and dstrain 0.001, the
  // increment is 0.5 · 10 · 0.001 = 0.005.
  for (int i = 0; i < ncomp; ++i) e += 0.5 * (stress[i] + old[i]) * dstrain[i];
  sedel += e;
  // G13 (ply[7]) goes to tsstif[0] for every accepted layout.
  tsstif[0] = ply[7];
  if (ncomp != 6) {
    if (ndirect == 2 && ncomp == 3) {
      // Since nu31/E3 = nu13/E1 and nu32/E3 = nu23/E2, epszz = -nu13·s11/E1 - nu23·s22/E2.
      const double nu31 = ply[4] * ply[2] / ply[0], nu32 = ply[5] * ply[2] / ply[1];
      epszz = -(nu31 / ply[2]) * stress[0] - (nu32 / ply[2]) * stress[1];
    }
    // G23 is set only for the three- and four-component layouts, not for the six-component one.
    if ((ndirect == 2 || ndirect == 3) && ncomp <= 4) tsstif[1] = ply[8];
  }
}

void umat_fiber(double* stress, double* statev, double* ddsdde, double& sse, double& spd, double& scd, double,
                const double*, const double*, double, const double* stran, const double* dstran, const double*,
                double, double temp, double dtemp, const double*, const double*, std::string_view materl, int ndi,
                int nshr, int ntens, int nstatv, const double* props, int nprops, const double*, const double*,
                double&, double, const double*, const double*, int, int, int, int, const int*, int kinc) {
  MaterialCallScope scope;
  spd = 0.0;
  scd = 0.0;
  if (!lamina::IsNyeLayout(ndi, nshr, ntens)) {
    report(-2, "Unsupported number of stress components in umat_fiber");
    return;
  }
  // 2, 5 or 9 elastic values; 10 to 12 with strengths and factor; 13 to 23
  // as 11 (no factor given); 24 or 25 two temperature sets.
  if (!(nprops == 2 || nprops == 5 || (nprops >= 9 && nprops <= 25))) {
    report(-2, "Unsupported number of material properties in umat_fiber");
    std::fill_n(ddsdde, ntens * ntens, 0.0);
    return;
  }
  // In the first increment (kinc below 2), a record shorter than twelve draws a warning. A last
  // state variable at or above 9.9e34 is cleared; with exactly twelve variables, that is the slot
  // set to DBL_MAX at the end of each call.
  if (kinc < 2) {
    if (nstatv < 12) fortio::print("****WARNING: To less nstatev allocated for material ", materl);
    if (nstatv >= 1 && statev[nstatv - 1] >= 9.9e34) statev[nstatv - 1] = 0.0;
  }
  double old[6];
  std::copy_n(stress, ntens, old);

  double v[11] = {};
  // Twenty-four or twenty-five values hold two sets of twelve: eleven constants and strengths,
  // then that set's temperature, at props[11] and props[23].
  if (nprops >= 24) {
    const double ta = props[11], tb = props[23];
    // s1 is the set with the lower temperature, whichever order the card uses.
    const double* s1 = ta <= tb ? props : props + 12;
    const double* s2 = ta <= tb ? props + 12 : props;
    // At the end-of-increment temperature, values are clamped outside [t1, t2] and interpolated
    // linearly inside. For example, t1 = 20, t2 = 120 and tt = 70 give the mean of both sets.
    // Equal temperatures always take a clamped branch, so t2 - t1 never divides.
    const double t1 = std::min(ta, tb), t2 = std::max(ta, tb), tt = temp + dtemp;
    if (t1 >= tt)
      std::copy_n(s1, 11, v);
    else if (t2 <= tt)
      std::copy_n(s2, 11, v);
    else
      for (int i = 0; i < 11; ++i) v[i] = s1[i] + (s2[i] - s1[i]) * (tt - t1) / (t2 - t1);
  } else if (nprops >= 9) {
    // Up to eleven values are taken: nine constants, then the strengths used for positive and for
    // non-positive s11.
    std::copy_n(props, std::min(nprops, 11), v);
    if (nprops == 10) v[10] = v[9];  // one strength serves both signs
  }
  double ply[9];
  if (nprops < 9)
    lamina::GetNyeProperties(props, ply, nprops);
  else
    std::copy_n(v, 9, ply);

  // The effort index in state variable 3 needs a strength (more than nine values) and at least
  // three state variables.
  const bool has_index = nprops > 9 && nstatv >= 3;
  // Once the index has reached 1, all nine constants are scaled by the factor: props[11] for 12
  // values, props[24] for 25, and 1 (no change) for 13 to 24 values.
  if (nprops >= 12 && has_index && statev[2] >= 1.0) {
    const double factor = nprops == 12 ? props[11] : nprops == 25 ? props[24] : 1.0;
    for (double& p : ply) p *= factor;
  }
  lamina::GetNyeStiffnessMatrix(ply, ddsdde, ntens);
  lamina::GetStressVector(stress, ddsdde, stran, dstran, ndi, true, false, ntens);
  if (has_index) {
    // The strength is chosen by the sign of s11, with v[10] used for zero. For example, s11 = -600
    // with v[10] = 1200 gives an effort of 0.5.
    const double x = stress[0] > 0.0 ? v[9] : v[10];
    const double effort = std::abs(stress[0] / x);
    // The index only grows and is capped at 1. After 0.5, a later 0.3 leaves it at 0.5; reaching 1
    // triggers the scaling from the next call on.
    statev[2] = std::max(statev[2], std::min(effort, 1.0));
  }
  if (nstatv >= 12) statev[11] = DBL_MAX;
  lamina::GetSpecificStrainEnergy(sse, stress, old, stran, dstran, ndi, true, false, ntens);
}

}  // namespace taviro::toplevel
