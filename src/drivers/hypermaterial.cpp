/*
 * Linear anisotropic material point whose tangent is computed numerically. The stiffness C comes
 * either from one to nine ply properties or from a packed triangle of ntens(ntens+1)/2 entries
 * that is unpacked and symmetrised. The stress update and specific strain energy use the lamina
 * helpers. ddsdde is a complex-step derivative of the anisotropic hyperelastic law about C. The
 * new normal and shear stresses are copied into the first state slots.
 */
#include <algorithm>

#include "core/errorhandling.hpp"
#include "core/materialcall.hpp"
#include "core/state.hpp"
#include "core/utility_arrays.hpp"
#include "drivers/plymaterials.hpp"
#include "mechanics/elasticity.hpp"
#include "mechanics/lamina.hpp"
#include "mechanics/lamina_stress.hpp"

namespace taviro::toplevel {

void umat_hyper(double* stress, double* statev, double* ddsdde, double& sse, double& spd, double& scd, double,
                const double*, const double*, double, const double* stran, const double* dstran, const double*,
                double, double, double, const double*, const double*, std::string_view, int ndi, int nshr, int ntens,
                int nstatv, const double* props, int nprops, const double*, const double*, double&, double,
                const double*, const double*, int, int, int, int, const int*, int) {
  MaterialCallScope scope;
  spd = 0.0;
  scd = 0.0;
  if (!lamina::IsNyeLayout(ndi, nshr, ntens)) {
    report(-2, "Unsupported number of stress components in umat_hyper");
    return;
  }
  double c[36];
  // With one to nine properties, PlyVector builds the ply vector. If it fails, only ddsdde is
  // zeroed; stress and sse stay as passed.
  if (nprops >= 1 && nprops <= 9) {
    double ply[9];
    if (!PlyVector(ply, props, nprops, statev, nstatv, "Unsupported number of material properties in umat_hyper")) {
      std::fill_n(ddsdde, ntens * ntens, 0.0);
      return;
    }
    lamina::GetNyeStiffnessMatrix(ply, c, ntens);
  } else {
    // Packed counts are 6, 10 and 21 for ntens 3, 4 and 6. For ntens 3, six properties fall in the
    // range above and are read as ply properties.
    const int packed = ntens * (ntens + 1) / 2;
    if (nprops != packed) {
      report(-2, "Unsupported number of material properties in umat_hyper");
      std::fill_n(ddsdde, ntens * ntens, 0.0);
      return;
    }
    double lu[36];
    // The triangle is unpacked in "F" order into lu and mirrored into the full C.
    utility::GetUnpackedTriangle(lu, props, ntens, nprops, "F");
    utility::Symmetrize(lu, c, ntens);
  }
  double old[6];
  // The incoming stress is kept for the energy update and the tangent, since GetStressVector
  // overwrites stress.
  std::copy_n(stress, ntens, old);
  lamina::GetStressVector(stress, c, stran, dstran, ndi, true, false, ntens);
  lamina::GetSpecificStrainEnergy(sse, stress, old, stran, dstran, ndi, true, false, ntens);
  // Tangent: complex-step derivative of the anisotropic law whose properties
  // are the entries of C, column by column, with C as reference.
  const int nmflag = 1;
  elasticity::GetNumericalTangent(ddsdde, elasticity::cGetStressFromAnisotropicHyperelasticity, c, stress, old,
                                  dstran, ntens, ndi, ntens * ntens, false, c, nullptr, &nmflag);
  // Normal stresses go to slots 1..ndi and shears to slots 4 onward whatever ndi is, each bounded
  // by nstatv. With ndi 2, slot 3 is left untouched.
  for (int i = 0; i < ndi && i < nstatv; ++i) statev[i] = stress[i];
  for (int i = 0; i < nshr && 3 + i < nstatv; ++i) statev[3 + i] = stress[ndi + i];
}

}  // namespace taviro::toplevel
