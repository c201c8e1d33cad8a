// The USERMAT entry of a material whose point routine has the implicit
// solver's argument list with views for the arrays it does not read: one
// template forwards every such entry through the convention adapter.
#pragma once

#include <string_view>

#include "core/array.hpp"
#include "drivers/wrapper.hpp"

namespace taviro::toplevel {

// Umat is a non-type template argument, so each instantiation is a separate function with the
// USERMAT argument list that bakes in one point routine. var0 to var8 are only forwarded to the
// adapter.
template <auto Umat>
void usermat_through_umat(int matid, int elemid, int kdomintpt, int klayer, int ksectpt, int ldstep, int isubst,
                          int& keycut, int ndirect, int nshear, int ncomp, int nstatev, int nprop, double time,
                          double dtime, double temp, double dtemp, double* stress, double* ustatev, double* dsdepl,
                          double& sedel, double& sedpl, double& epseq, const double* strain, const double* dstrain,
                          const double* epspl, const double* prop, const double* coords, double var0,
                          const double* defgrad_t, const double* defgrad, double* tsstif, double& epszz, double var1,
                          double var2, double var3, double var4, double var5, double var6, double var7, double var8) {
  using V1 = View<const double, 1>;
  using V2 = View<const double, 2>;
  // Needs no capture because Umat is a template argument, not a local. It takes the raw-pointer
  // UMAT argument list that abq_umat_to_ansys_usermat hands its callee.
  auto fn = [](double* s, double* sv, double* dd, double& sse, double& spd, double& scd, double& rpl, double* ddsddt,
               double* drplde, double& drpldt, const double* stran, const double* dstran, const double* tm,
               double dt, double tp, double dtp, const double* predef, const double* dpred, std::string_view cmname,
               int ndi, int nshr, int ntens, int nstatv, const double* props, int nprops, const double* crd,
               const double* drot, double& pnewdt, double celent, const double* f0, const double* f1, int noel,
               int npt, int layer, int kspt, const int* jstep, int kinc) {
    // Arrays the point routine does not read are wrapped as views with fixed extents: ddsddt and
    // drplde get ntens entries (6 here, since the adapter always calls with ntens 6), predef and
    // dpred get one, coords gets three, and drot and both deformation gradients are 3 x 3.
    Umat(s, sv, dd, sse, spd, scd, rpl, V1(ddsddt, ntens), V1(drplde, ntens), drpldt, stran, dstran, tm, dt, tp, dtp,
         V1(predef, 1), V1(dpred, 1), cmname, ndi, nshr, ntens, nstatv, props, nprops, V1(crd, 3), V2(drot, 3, 3),
         pnewdt, celent, V2(f0, 3, 3), V2(f1, 3, 3), noel, npt, layer, kspt, jstep, kinc);
  };
  // The adapter expands the element's components to 3D, reorders shear for a 6-component element,
  // iterates the thickness strain for a 3-component one, and fills stress, dsdepl, tsstif and
  // epszz from the results.
  wrapper::abq_umat_to_ansys_usermat(fn, matid, elemid, kdomintpt, klayer, ksectpt, ldstep, isubst, keycut, ndirect,
                                     nshear, ncomp, nstatev, nprop, time, dtime, temp, dtemp, stress, ustatev, dsdepl,
                                     sedel, sedpl, epseq, strain, dstrain, epspl, prop, coords, var0, defgrad_t,
                                     defgrad, tsstif, epszz, var1, var2, var3, var4, var5, var6, var7, var8);
}

}  // namespace taviro::toplevel
