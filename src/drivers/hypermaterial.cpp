#include <algorithm>
#include <complex>

#include "core/errorhandling.hpp"
#include "core/materialcall.hpp"
#include "core/state.hpp"
#include "core/utility_arrays.hpp"
#include "drivers/plymaterials.hpp"
#include "mechanics/lamina.hpp"
#include "mechanics/lamina_stress.hpp"

namespace taviro::toplevel {

namespace {

// Complex-step derivative of the anisotropic stress law s = C e (the ntens^2
// entries of C, column by column, are the law's properties) at the strain e:
// column j of the tangent is Im(C (e + i h u_j)) / h.
void complex_step_tangent(const double* c, const double* e, int n, double* t) {
  constexpr double h = 1e-30;
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      std::complex<double> s = 0.0;
      for (int k = 0; k < n; ++k) s += c[i + n * k] * std::complex<double>(e[k], k == j ? h : 0.0);
      t[i + n * j] = s.imag() / h;
    }
  }
}

}  // namespace

void umat_hyper(double* stress, double* statev, double* ddsdde, double& sse, double& spd, double& scd, double,
                const double*, const double*, double, const double* stran, const double* dstran, const double*,
                double, double, double, const double*, const double*, std::string_view, int ndi, int nshr, int ntens,
                int nstatv, const double* props, int nprops, const double*, const double*, double&, double,
                const double*, const double*, int, int, int, int, const int*, int) {
  MaterialCallScope scope;
  spd = 0.0;
  scd = 0.0;
  if (!(ntens == 3 || ntens == 4 || ntens == 6) || ndi < 1 || ndi > 3 || nshr < 0 || nshr > 3 ||
      ndi + nshr != ntens) {
    report(-2, "Unsupported number of stress components in umat_hyper");
    return;
  }
  double c[36];
  if (nprops >= 1 && nprops <= 9) {
    double ply[9];
    if (nprops == 1) {
      using materialdata::peprops;
      bool ok = nstatv >= 22 && peprops.allocated() && peprops.extent(1) >= 9;
      if (ok) {
        const double l = statev[20], s = statev[21];
        ok = l >= 1.0 && s >= 1.0 && l < peprops.extent(2) + 1.0 && s < peprops.extent(3) + 1.0;
        if (ok)
          for (int i = 0; i < 9; ++i) ply[i] = peprops(i + 1, static_cast<index_t>(l), static_cast<index_t>(s));
      }
      if (!ok) {
        report(-2, "No ply properties for the layer and section ids of the point");
        std::fill_n(ddsdde, ntens * ntens, 0.0);
        return;
      }
    } else if (nprops == 2 || nprops == 5 || nprops == 9) {
      lamina::GetNyeProperties(props, ply, nprops);
    } else {
      report(-2, "Unsupported number of material properties in umat_hyper");
      std::fill_n(ddsdde, ntens * ntens, 0.0);
      return;
    }
    lamina::GetNyeStiffnessMatrix(ply, c, ntens);
  } else {
    const int packed = ntens * (ntens + 1) / 2;
    if (nprops != packed) {
      report(-2, "Unsupported number of material properties in umat_hyper");
      std::fill_n(ddsdde, ntens * ntens, 0.0);
      return;
    }
    double lu[36];
    utility::GetUnpackedTriangle(lu, props, ntens, nprops, "F");
    utility::Symmetrize(lu, c, ntens);
  }
  double old[6], e[6];
  std::copy_n(stress, ntens, old);
  lamina::GetStressVector(stress, c, stran, dstran, ndi, true, false, ntens);
  lamina::GetSpecificStrainEnergy(sse, stress, old, stran, dstran, ndi, true, false, ntens);
  for (int i = 0; i < ntens; ++i) e[i] = stran[i] + dstran[i];
  complex_step_tangent(c, e, ntens, ddsdde);
  for (int i = 0; i < ndi && i < nstatv; ++i) statev[i] = stress[i];
  for (int i = 0; i < nshr && 3 + i < nstatv; ++i) statev[3 + i] = stress[ndi + i];
}

}  // namespace taviro::toplevel
