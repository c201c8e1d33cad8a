// Isotropic matrix materials with the solver's standard material argument
// list: the endochronic viscoplastic resin, J2 plasticity with a hardening
// table and the porosity knock-down.  Components in Nye order (ndi direct
// components, then the engineering shear components).
//
// Every routine is a heap-free per-point kernel.  Bad counts are recorded in
// the error record (-2) and leave every argument as passed.
#pragma once

#include <string_view>

#include "core/array.hpp"
#include "drivers/usermat_bridge.hpp"

namespace taviro::toplevel {

#ifndef TAVIRO_TOPLEVEL_VIEWS
#define TAVIRO_TOPLEVEL_VIEWS
using V1 = View<const double, 1>;
using V2 = View<const double, 2>;
#endif

// Isotropic matrix resin of eight constitutive models (materialdata
// modelid 0 to 7) with failure criteria chosen by tags at fixed positions of
// the material name, degradation by failure effort and fatigue life, a
// numerical or law tangent, the strain energy and the load-cycle path with
// fatigue life and cycle jumps.  Six or four components (Nye order,
// engineering shear); `spannung` is updated in place.  Keeps a record of 22
// state variables (the last one also the fresh-state marker):
//   1 cycle number, 2 di1, 3 failure effort d, 4-5 degraded moduli,
//   6 fatigue life, 7 dmises, 8/19 largest/smallest normalised equivalent
//   stress of the cycle, 9 cycle jump, 10 strain energy, 11 model-4
//   equivalent plastic strain, 12 remaining cycles, 13 cycles to failure,
//   16 xt, 17 degradation factor, 18 failure indicator, 20 cycle counter,
//   21 global-jump counter, 22 equivalent fatigue stress.
// Refusals (-2, stress, tangent and state as passed): component counts other
// than 4 and 6, fewer than 22 state variables (after the warning), a model id
// outside 0 to 7.  A load period that is not a positive number, a cycle
// table without the step's column or with fewer than 10 rows, and a call
// over more than 1e7 load periods under jump algorithm 2 or 3 of a fatigue
// step record -2 and skip the cycle path.  The load cycles are counted at
// the end of each increment; beyond 1000 in one call, alike cycles are
// summed in closed form.
void umat_resin(double* spannung, double* statev, double* tangente, double& sse, double& spd, double& scd,
                double rpl, V1 ddsddt, V1 drplde, double drpldt, const double* dehnung, const double* ddehnung,
                const double* time, double dtime, double temp, double dtemp, V1 predef, V1 dpred,
                std::string_view materl, int nnormal, int nshr, int nstresscomp, int nstatv, const double* props,
                int nprops, V1 coords, V2 drot, double& pnewdt, double celent, V2 dfgrd0, V2 dfgrd1, int noel,
                int npt, int kslay, int kspt, const int* jstep, int kinc);

// The ANSYS USERMAT entry of the resin: umat_resin through the
// calling-convention adapter (material name "ABQ_WRAPPER": no tag acts).
inline constexpr auto& usermat_resin = usermat_through_umat<umat_resin>;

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
// strains, equivalent plastic strain (2 ntens + 1 values).  The elastic
// stiffness is that of (E, nu), except at nu = 0.5 exactly with three direct
// components, where it is built from the single-precision constants that the
// return map uses near the incompressible limit.  In plane stress a yielding
// increment is the three-dimensional return at the thickness strain that
// makes s33 vanish.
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
