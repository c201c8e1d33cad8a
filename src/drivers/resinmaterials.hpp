// Isotropic matrix materials with the solver's standard material argument
// list: the endochronic viscoplastic resin, J2 plasticity with a hardening
// table and the porosity knock-down.  Components in Nye order (ndi direct
// components, then the engineering shear components).
//
// Every routine is a heap-free per-point kernel.  Bad counts are recorded in
// the error record (-2) and leave every argument as passed.
#pragma once

#include <string_view>

namespace taviro::toplevel {

// Endochronic viscoplastic resin: one law evaluation that writes the state,
// then the tangent by central differences (+-1e-8 on one strain-increment
// component) of the law about the updated state, with a time increment of 0
// and the state not written.  Needs 6 components, 42 state variables and 11
// properties.
void umat_krause(double* stress, double* statev, double* ddsdde, double& sse, double& spd, double& scd, double rpl,
                 const double* ddsddt, const double* drplde, double drpldt, const double* stran, const double* dstran,
                 const double* time, double dtime, double temp, double dtemp, const double* predef,
                 const double* dpred, std::string_view materl, int ndi, int nshr, int ntens, int nstatv,
                 const double* props, int nprops, const double* coords, const double* drot, double& pnewdt,
                 double celent, const double* dfgrd0, const double* dfgrd1, int noel, int npt, int kslay, int kspt,
                 const int* jstep, int kinc);

// Isotropic von Mises plasticity: radial return with a Newton iteration on
// the equivalent plastic strain increment, the consistent tangent and a
// cutoff of the tensile mean stress at props(4), decided per call from the
// trial mean stress.  props: E, nu, switch (> 0 plastic), then rows (yield
// stress, equivalent plastic strain).  statev: elastic strains, plastic
// strains, equivalent plastic strain (2 ntens + 1 values).
void umat_hail(double* stress, double* statev, double* ddsdde, double& sse, double& spd, double& scd, double rpl,
               const double* ddsddt, const double* drplde, double drpldt, const double* stran, const double* dstran,
               const double* time, double dtime, double temp, double dtemp, const double* predef, const double* dpred,
               std::string_view materl, int ndi, int nshr, int ntens, int nstatv, const double* props, int nprops,
               const double* coords, const double* drot, double& pnewdt, double celent, const double* dfgrd0,
               const double* dfgrd1, int noel, int npt, int kslay, int kspt, const int* jstep, int kinc);

// Linear elastic stiffness of the generalized property list, knocked down to
// the single-precision 0.001 where statev(1) is exactly 1.0.
void umat_porosity(double* stress, double* statev, double* ddsdde, double& sse, double& spd, double& scd, double rpl,
                   const double* ddsddt, const double* drplde, double drpldt, const double* stran,
                   const double* dstran, const double* time, double dtime, double temp, double dtemp,
                   const double* predef, const double* dpred, std::string_view materl, int ndi, int nshr, int ntens,
                   int nstatv, const double* props, int nprops, const double* coords, const double* drot,
                   double& pnewdt, double celent, const double* dfgrd0, const double* dfgrd1, int noel, int npt,
                   int kslay, int kspt, int kinc);

// Largest number of hardening rows umat_hail takes (a stack table).
inline constexpr int kMaxHardeningRows = 256;

}  // namespace taviro::toplevel
