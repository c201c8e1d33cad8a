// Cure-dependent viscoelastic material (module `toplevel`): the heat and the
// expansion routine advance the degree of cure of a point, the material law
// relaxes its transversely isotropic stiffness by Prony series with shift
// factors referred to the current glass transition temperature.  The three
// routines share one state record per point.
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

inline constexpr double kAbsKelvin = 273.15;
inline constexpr double kCureRelaxed = 300.0;  // Celsius: fully relaxed at and above
inline constexpr int kPronyRecord = 510;       // least state variables of a point

void hetval_prony(std::string_view cmname, const double* temp, const double* time, double dtime, View<double, 1> svar,
                  double* flux, V1 predef, V1 dpred);

void uexpan_prony(double* expan, double* dexpandt, const double* temp, const double* time, double dtime,
                  V1 predef, V1 dpred, double* svar, std::string_view cmname, int nstatv,
                  int noel);

void umat_prony(double* stress, double* svar, double* ddsdde, double& sse, double& spd, double& scd, double rpl,
                V1 ddsddt, V1 drplde, double drpldt, const double* stran, const double* dstran,
                const double* time, double dtime, double temp, double dtemp, V1 predef,
                V1 dpred, std::string_view cmname, int ndi, int nshr, int ntens, int nstatv,
                const double* props, int nprops, V1 coords, V2 drot, double& pnewdt,
                double celent, V2 dfgrd0, V2 dfgrd1, int noel, int npt, int kslay, int kspt,
                const int* jstep, int kinc);

// The ANSYS USERMAT entry: the material through the calling-convention adapter.
inline constexpr auto& usermat_prony = usermat_through_umat<umat_prony>;

}  // namespace taviro::toplevel
