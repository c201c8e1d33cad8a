// Adapters between the stress and strain layouts of the solver's element
// types and the full three-dimensional vectors and tangents of the material
// models.  All vectors are in Nye order (11, 22, 33, 12, 13, 23), strains with
// engineering shear; 3 components are (11, 22, 12), 4 are (11, 22, 33, 12).
//
// An axisymmetric element's four components (rr, zz, hoop, rz) map to the
// 3-D frame whose axes 2 and 3 are exchanged: (x1, x3, x2, 0, x4, 0).
//
// Every routine here is a fixed-size, heap-free per-point kernel.
#pragma once

#include <string_view>

namespace taviro::elementhandling {

// `transverse`(6) = (g13, g23, e33, s13, s23, s33): the out-of-plane values a
// plane-stress point may know.  itnsflag != 0 takes e33 and s33 from it,
// itshrflag != 0 the transverse shear strains and stresses.  The strain
// increment never receives transverse values.
void Get3DStressFromPlaneStress(const double* stress, const double* stran, const double* dstran, double* stress3d,
                                double* stran3d, double* dstran3d, const double* transverse, int itnsflag,
                                int itshrflag);
void Get3DStressFromPlaneStrain(const double* stress, const double* stran, const double* dstran, double* stress3d,
                                double* stran3d, double* dstran3d, bool isaxial);
void Get3DStressFromHex(const double* stress, const double* stran, const double* dstran, double* stress3d,
                        double* stran3d, double* dstran3d);

// Dispatch on ncomp: 3 plane stress, 4 plane strain or axisymmetric, 6 solid;
// any other ncomp leaves the outputs as they are.  Absent optional arguments
// count as zero.
void Get3DInputFromElem(const double* stress_nye, const double* strain_nye, const double* dstrain_nye,
                        double* stress3d, double* strain3d, double* dstrain3d, int ncomp,
                        const double* transverse = nullptr, const int* itnsflag = nullptr,
                        const int* itshrflag = nullptr, const bool* isaxial = nullptr);

// Plane-stress reduction.  With a non-zero 33 tangent entry the strains are
// recovered from the 3-D stress, the tangent is condensed in the 33 direction
// and the stress recomputed from the in-plane strains (so that s33 = 0).
// With a zero 33 entry it is the plain selection of components 1, 2, 4.
void GetPlaneStressOutputFrom3D(const double* stress3d, const double* tangent3d, double* stressps, double* tangentps);
void GetPlaneStrainOutputFrom3D(const double* stress3d, const double* tangent3d, double* stresspl, double* tangentpl,
                                const bool* isaxial = nullptr);
void GetHexOutputFrom3D(const double* stress3d, const double* tangent3d, double* stresshex, double* tangenthex);

// Dispatch on n (3, 4, 6); any other n leaves the outputs as they are.
void GetElemOutputFrom3D(const double* stress3d, const double* tangent3d, double* stresselem, double* tangentelem,
                         int n, const bool* isaxial = nullptr);

// Plane stress of a three-dimensional material whose stress depends on the
// path: the thickness strain increment dstran3d[2] is iterated by Newton's
// method with the material's own tangent entry C33 until s33 vanishes,
// |s33| <= 1e-10 max(max |s_ij|, max |C_ij| max |de_k|).  `trial()` is one
// evaluation of the material from the increment's start (the caller brings
// the state, the stress and the in/out scalars back before each one) at the
// current dstran3d; it writes stress3d and tangent3d (Nye order).  At most
// kPlaneStressTrials trials; where C33 is not positive and finite, s33 is
// not finite or the limit is reached, the last trial is kept and -1 is
// recorded naming `routine` (`note` false: nothing is recorded, for a
// caller that records what it does instead).  The last trial's outputs are
// the result.
inline constexpr int kPlaneStressTrials = 25;

// After trial number `k`: kPlaneStressReached (|s33| small enough),
// kPlaneStressGaveUp (-1 recorded where `note`), or kPlaneStressGoesOn with
// dstran3d[2] moved by the Newton step.
inline constexpr int kPlaneStressReached = 1, kPlaneStressGaveUp = -1, kPlaneStressGoesOn = 0;
int PlaneStressStep(const double* stress3d, const double* tangent3d, double* dstran3d, int k,
                    std::string_view routine, bool note = true);

// True when plane stress was reached, false when the iteration gave up.
template <class Trial>
bool IteratePlaneStress(Trial&& trial, const double* stress3d, const double* tangent3d, double* dstran3d,
                        std::string_view routine, bool note = true) {
  for (int k = 1;; ++k) {
    trial();
    const int state = PlaneStressStep(stress3d, tangent3d, dstran3d, k, routine, note);
    if (state != kPlaneStressGoesOn) return state == kPlaneStressReached;
  }
}

// The plane-stress result of such a point: the in-plane components (1, 2, 4)
// of the stress and the tangent condensed in the 33 direction,
// Q_ij = C_ij - C_i3 C_3j / C33 (the plain selection where C33 is 0).
void CondensePlaneStress(const double* stress3d, const double* tangent3d, double* stressps, double* tangentps);

// Out-of-plane strain of plane stress: -(nu31 / e33) s11 - (nu32 / e33) s22.
double GetPlaneStressEpsZZ(double e33, double nu31, double nu32, double s11, double s22);

}  // namespace taviro::elementhandling
