// Woven-ply fatigue user material (module `toplevel`): the Shokrieh-Lessard
// ply point evaluated on one ply state, or on two states turned by plus and
// minus the ply angle and averaged.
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

// Layout of the 312-variable record: slot 1 the angle, 2..78 state 1,
// 79..155 state 2, 156 a zero, 157..312 the backup of 1..156.
inline constexpr int kShokriehRecord = 312;
inline constexpr int kShokriehHalf = 156;
inline constexpr int kShokriehState1 = 2;    // first variable of ply state 1
inline constexpr int kShokriehState2 = 79;   // first variable of ply state 2
inline constexpr int kShokriehBackup = 156;  // offset of a variable's backup
inline constexpr int kShokriehAngleProp = 149;
inline constexpr double kInpHuge = 9.9e34;   // fresh-record marker threshold
inline constexpr double kTangentTol = 1e-6;  // strain perturbation of the tangent

void umat_shokrieh(double* stress, double* statev, double* ddsdde, double& sse, double& spd, double& scd, double rpl,
                   V1 ddsddt, V1 drplde, double drpldt, const double* stran,
                   const double* dstran, const double* time, double dtime, double temp, double dtemp,
                   V1 predef, V1 dpred, std::string_view materl, int ndi, int nshr, int ntens,
                   int nallstatv, const double* props, int nprops, V1 coords, V2 drot,
                   double& pnewdt, double celent, V2 dfgrd0, V2 dfgrd1, int noel, int npt,
                   int kslay, int kspt, const int* jstep, int kinc);

// The ANSYS USERMAT entry: the material through the calling-convention adapter.
inline constexpr auto& usermat_shokrieh = usermat_through_umat<umat_shokrieh>;

}  // namespace taviro::toplevel
