// Adapters between the solver material conventions: the implicit-solver
// material argument list (UMAT form, Nye order, engineering shear), the
// ANSYS USERMAT list (cyclic order), a MUESLI-style three-dimensional
// routine with a leading material id, and a Peridigm-style block of points.
//
// A 3-component element is brought to plane stress: the material is called
// once per trial of the thickness-strain iteration, each trial from the
// increment's start (elementhandling::IteratePlaneStress).
//
// Each adapter takes the material routine as a FunctionRef: C++ callers pass
// the library routine (or a lambda) and nothing on the way allocates or
// touches Python; the Python frame passes a callable or a capsule.
#pragma once

#include <string_view>

#include "core/function_ref.hpp"

namespace taviro::wrapper {

// The implicit-solver material routine.
using UmatFn = FunctionRef<void(
    double* stress, double* statev, double* ddsdde, double& sse, double& spd, double& scd, double& rpl,
    double* ddsddt, double* drplde, double& drpldt, const double* stran, const double* dstran, const double* time,
    double dtime, double temp, double dtemp, const double* predef, const double* dpred, std::string_view cmname,
    int ndi, int nshr, int ntens, int nstatv, const double* props, int nprops, const double* coords,
    const double* drot, double& pnewdt, double celent, const double* dfgrd0, const double* dfgrd1, int noel, int npt,
    int layer, int kspt, const int* jstep, int kinc)>;

// The MUESLI-style routine: the material id, then the implicit-solver list.
using MuesliFn = FunctionRef<void(
    int matid, double* stress, double* statev, double* ddsdde, double& sse, double& spd, double& scd, double& rpl,
    double* ddsddt, double* drplde, double& drpldt, const double* stran, const double* dstran, const double* time,
    double dtime, double temp, double dtemp, const double* predef, const double* dpred, std::string_view cmname,
    int ndi, int nshr, int ntens, int nstatv, const double* props, int nprops, const double* coords,
    const double* drot, double& pnewdt, double celent, const double* dfgrd0, const double* dfgrd1, int noel, int npt,
    int layer, int kspt, const int* jstep, int kinc)>;

// The ANSYS USERMAT routine (six-component vectors in cyclic order).
using UsermatFn = FunctionRef<void(
    int matid, int elemid, int kdomintpt, int klayer, int ksectpt, int ldstep, int isubst, int& keycut, int ndirect,
    int nshear, int ncomp, int nstatev, int nprop, double time, double dtime, double temp, double dtemp,
    double* stress, double* ustatev, double* dsdepl, double& sedel, double& sedpl, double& epseq,
    const double* strain, const double* dstrain, const double* epspl, const double* prop, const double* coords,
    double var0, const double* defgrad_t, const double* defgrad, double* tsstif, double& epszz, double var1,
    double var2, double var3, double var4, double var5, double var6, double var7, double var8)>;

// stress(ntens), statev(nstatv) in/out; ddsdde(ntens, ntens) out.
void muesli_to_abq_umat(MuesliFn dfunc, double* stress, double* statev, double* ddsdde, double& sse, double& spd,
                        double& scd, double rpl, const double* ddsddt, const double* drplde, double drpldt,
                        const double* stran, const double* dstran, const double* time, double dtime, double temp,
                        double dtemp, const double* predef, const double* dpred, std::string_view materl, int ndi,
                        int nshr, int ntens, int nstatv, const double* props, int nprops, const double* coords,
                        const double* drot, double& pnewdt, double celent, const double* dfgrd0,
                        const double* dfgrd1, int noel, int npt, int kslay, int kspt, const int* jstep, int kinc,
                        int matid);

// stress, statev, sse, spd, scd and pnewdt are changed in place.
void ansys_usermat_to_abq_umat(UsermatFn dfunc, double* stress, double* statev, double* ddsdde, double& sse,
                               double& spd, double& scd, double rpl, const double* ddsddt, const double* drplde,
                               double drpldt, const double* stran, const double* dstran, const double* time,
                               double dtime, double temp, double dtemp, const double* predef, const double* dpred,
                               std::string_view materl, int ndi, int nshr, int ntens, int nstatv,
                               const double* props, int nprops, const double* coords, const double* drot,
                               double& pnewdt, double celent, const double* dfgrd0, const double* dfgrd1, int noel,
                               int npt, int kslay, int kspt, const int* jstep, int kinc);

// stress(ncomp), ustatev, sedel, tsstif changed in place; keycut, dsdepl,
// epszz out (epszz is left as it is unless the element is plane stress).
void abq_umat_to_ansys_usermat(UmatFn dfunc, int matid, int elemid, int kdomintpt, int klayer, int ksectpt,
                               int ldstep, int isubst, int& keycut, int ndirect, int nshear, int ncomp, int nstatev,
                               int nprop, double time, double dtime, double temp, double dtemp, double* stress,
                               double* ustatev, double* dsdepl, double& sedel, double& sedpl, double& epseq,
                               const double* strain, const double* dstrain, const double* epspl, const double* prop,
                               const double* coords, double var0, const double* defgrad_t, const double* defgrad,
                               double* tsstif, double& epszz, double var1, double var2, double var3, double var4,
                               double var5, double var6, double var7, double var8);

// stressnew(npoint, ndir + nshr), statenew(npoint, nstatev) out.
void abq_umat_to_peridigm_upermat(UmatFn dfunc, double* stressnew, double* statenew, const double* stressold,
                                  const double* stateold, const double* straininc, const double* props,
                                  double steptime, double totaltime, double dt, int matid, int npoint, int ndir,
                                  int nshr, int nstatev, int nprops);

}  // namespace taviro::wrapper
