// Element layouts to and from full 3-D.
#include "fe/adapters.hpp"

#include <algorithm>
#include <cmath>

#include "core/array.hpp"
#include "core/errorhandling.hpp"
#include "math/linalg.hpp"
#include "mechanics/lamina.hpp"

namespace taviro::elementhandling {

namespace {

// Exchanging axes 2 and 3 permutes the Nye components: 11 -> 11, 22 -> 33,
// 33 -> 22, 12 -> 13, 13 -> 12, 23 -> 23 (0-based positions below).  The
// exchange is its own inverse.
constexpr int kSwap23[6] = {0, 2, 1, 4, 3, 5};

// Turns (11, 22, 33, 12) into six Nye components with zero out-of-plane shears; with isaxial the
// result is the plain expansion with axes 2 and 3 exchanged, as kSwap23 gives.
void plane_strain_expand(const double* x, double* y, bool isaxial) {
  if (isaxial) {
    // (x1, x2, x3, x4) with x4 as the 12 entry, turned into the exchanged frame.
    y[0] = x[0], y[1] = x[2], y[2] = x[1], y[3] = 0.0, y[4] = x[3], y[5] = 0.0;
  } else {
    y[0] = x[0], y[1] = x[1], y[2] = x[2], y[3] = x[3], y[4] = 0.0, y[5] = 0.0;
  }
}

}  // namespace

// The 11, 22 and 12 entries go to Nye positions 1, 2 and 4, and the rest start at zero; the flags
// then copy from transverse, read as strains 13, 23, 33 at 0..2 and stresses 13, 23, 33 at 3..5,
// while the increment keeps its zeros.
void Get3DStressFromPlaneStress(const double* stress, const double* stran, const double* dstran, double* stress3d,
                                double* stran3d, double* dstran3d, const double* transverse, int itnsflag,
                                int itshrflag) {
  const double* in[3] = {stress, stran, dstran};
  double* out[3] = {stress3d, stran3d, dstran3d};
  for (int v = 0; v < 3; ++v) {
    double* y = out[v];
    y[0] = in[v][0], y[1] = in[v][1], y[2] = 0.0, y[3] = in[v][2], y[4] = 0.0, y[5] = 0.0;
  }
  if (itnsflag != 0) {
    stress3d[2] = transverse[5];
    stran3d[2] = transverse[2];
  }
  if (itshrflag != 0) {
    stress3d[4] = transverse[3], stress3d[5] = transverse[4];
    stran3d[4] = transverse[0], stran3d[5] = transverse[1];
  }
}

void Get3DStressFromPlaneStrain(const double* stress, const double* stran, const double* dstran, double* stress3d,
                                double* stran3d, double* dstran3d, bool isaxial) {
  plane_strain_expand(stress, stress3d, isaxial);
  plane_strain_expand(stran, stran3d, isaxial);
  plane_strain_expand(dstran, dstran3d, isaxial);
}

void Get3DStressFromHex(const double* stress, const double* stran, const double* dstran, double* stress3d,
                        double* stran3d, double* dstran3d) {
  for (int i = 0; i < 6; ++i) stress3d[i] = stress[i], stran3d[i] = stran[i], dstran3d[i] = dstran[i];
}

// Chooses the expansion by component count (3 plane stress, 4 plane strain, 6 solid); absent
// optional inputs act as zero and false, and any other count writes nothing.
void Get3DInputFromElem(const double* stress_nye, const double* strain_nye, const double* dstrain_nye,
                        double* stress3d, double* strain3d, double* dstrain3d, int ncomp, const double* transverse,
                        const int* itnsflag, const int* itshrflag, const bool* isaxial) {
  static constexpr double kNoTransverse[6] = {0, 0, 0, 0, 0, 0};
  switch (ncomp) {
    case 3:
      Get3DStressFromPlaneStress(stress_nye, strain_nye, dstrain_nye, stress3d, strain3d, dstrain3d,
                                 transverse ? transverse : kNoTransverse, itnsflag ? *itnsflag : 0,
                                 itshrflag ? *itshrflag : 0);
      break;
    case 4:
      Get3DStressFromPlaneStrain(stress_nye, strain_nye, dstrain_nye, stress3d, strain3d, dstrain3d,
                                 isaxial ? *isaxial : false);
      break;
    case 6:
      Get3DStressFromHex(stress_nye, strain_nye, dstrain_nye, stress3d, strain3d, dstrain3d);
      break;
    default:
      break;
  }
}

void GetPlaneStressOutputFrom3D(const double* stress3d, const double* tangent3d, double* stressps,
                                double* tangentps) {
  auto T = cmat(tangent3d, 6, 6);
  auto Q = mat(tangentps, 3, 3);
  for (int m = 0; m < 3; ++m) stressps[m] = 0.0;
  for (int m = 1; m <= 9; ++m) Q.flat(m) = 0.0;
  static constexpr int kPlane[3] = {1, 2, 4};
  // With a nonzero 33 stiffness, the in-plane strains are the 11, 22 and 12 rows of the inverted
  // tangent applied to the full stress, and the reduced stiffness maps them back, so any s33 is
  // relaxed out; a zero 33 stiffness takes the in-plane blocks as they stand.
  if (T(3, 3) != 0.0) {
    double tinv[36];
    math::MatrixInverse(tangent3d, tinv, 6);
    auto S = cmat(tinv, 6, 6);
    double e[3];
    for (int i = 0; i < 3; ++i) {
      double s = 0.0;
      for (int j = 1; j <= 6; ++j) s += S(kPlane[i], j) * stress3d[j - 1];
      e[i] = s;
    }
    lamina::GetReducedNyeStiffnessMatrix(tangent3d, tangentps);
    for (int i = 1; i <= 3; ++i) stressps[i - 1] = Q(i, 1) * e[0] + Q(i, 2) * e[1] + Q(i, 3) * e[2];
  } else {
    for (int i = 0; i < 3; ++i) {
      stressps[i] = stress3d[kPlane[i] - 1];
      for (int j = 0; j < 3; ++j) Q(i + 1, j + 1) = T(kPlane[i], kPlane[j]);
    }
  }
}

void GetPlaneStrainOutputFrom3D(const double* stress3d, const double* tangent3d, double* stresspl, double* tangentpl,
                                const bool* isaxial) {
  auto T = cmat(tangent3d, 6, 6);
  auto P = mat(tangentpl, 4, 4);
  const bool axial = isaxial ? *isaxial : false;
  for (int i = 0; i < 4; ++i) {
    // Axially, row and column i come from the exchanged component: i = 1 takes stress3d[2], so the
    // output order is 11, 33, 22, 13.
    const int pi = axial ? kSwap23[i] : i;
    stresspl[i] = stress3d[pi];
    for (int j = 0; j < 4; ++j) {
      const int pj = axial ? kSwap23[j] : j;
      P(i + 1, j + 1) = T(pi + 1, pj + 1);
    }
  }
}

void GetHexOutputFrom3D(const double* stress3d, const double* tangent3d, double* stresshex, double* tangenthex) {
  for (int i = 0; i < 6; ++i) stresshex[i] = stress3d[i];
  for (int m = 0; m < 36; ++m) tangenthex[m] = tangent3d[m];
}

// Any n other than 3, 4 or 6 leaves both outputs unwritten.
void GetElemOutputFrom3D(const double* stress3d, const double* tangent3d, double* stresselem, double* tangentelem,
                         int n, const bool* isaxial) {
  switch (n) {
    case 3: GetPlaneStressOutputFrom3D(stress3d, tangent3d, stresselem, tangentelem); break;
    case 4: GetPlaneStrainOutputFrom3D(stress3d, tangent3d, stresselem, tangentelem, isaxial); break;
    case 6: GetHexOutputFrom3D(stress3d, tangent3d, stresselem, tangentelem); break;
    default: break;
  }
}

namespace {

// Whether a trial meets the iteration's test: |s33| small against the
// stresses and against the tangent times the strain increment.
bool plane_stress_reached(const double* stress3d, const double* tangent3d, const double* dstran3d) {
  double smax = 0.0, cmax = 0.0, emax = 0.0;
  for (int i = 0; i < 6; ++i) {
    smax = std::max(smax, std::fabs(stress3d[i]));
    emax = std::max(emax, std::fabs(dstran3d[i]));
  }
  for (int i = 0; i < 36; ++i) cmax = std::max(cmax, std::fabs(tangent3d[i]));
  // The bound is relative: with largest stress 200 and tangent times increment below that, s33
  // passes at 2e-8 or less; all-zero inputs pass at once.
  return std::fabs(stress3d[2]) <= 1e-10 * std::max(smax, cmax * emax);
}

}  // namespace

// One Newton step on the 33 strain increment; after kPlaneStressGoesOn, stress and tangent must be
// recomputed from the changed increment before the next call with the next k.
int PlaneStressStep(const double* stress3d, const double* tangent3d, double* dstran3d, int k,
                    std::string_view routine, bool note) {
  if (plane_stress_reached(stress3d, tangent3d, dstran3d)) return kPlaneStressReached;
  // Index 14 is the diagonal 33 entry of the 6x6 tangent in either storage order.
  const double s33 = stress3d[2], c33 = tangent3d[14];
  // A non-finite s33, a 33 stiffness that is not positive and finite, or the trial limit ends the
  // loop with the increment left at its last value; the warning is issued only when note is set.
  if (!std::isfinite(s33) || !(c33 > 0.0 && std::isfinite(c33)) || k >= kPlaneStressTrials) {
    if (note) report(-1, routine, ": plane stress not reached, last iterate kept");
    return kPlaneStressGaveUp;
  }
  // For s33 = 2 and c33 = 1000 the increment drops by 0.002, the change that cancels s33 under the
  // current tangent.
  dstran3d[2] -= s33 / c33;
  return kPlaneStressGoesOn;
}

// Each entry is T(pi,pj) - T(pi,3) T(3,pj) / c33 over 11, 22 and 12, the stiffness with s33 held
// at zero, or the plain entry when c33 is zero; the stress is copied unchanged, so it is plane
// stress only once PlaneStressStep has driven s33 near zero.
void CondensePlaneStress(const double* stress3d, const double* tangent3d, double* stressps, double* tangentps) {
  static constexpr int kPlane[3] = {1, 2, 4};
  auto T = cmat(tangent3d, 6, 6);
  auto Q = mat(tangentps, 3, 3);
  const double c33 = T(3, 3);
  for (int i = 1; i <= 3; ++i) {
    const int pi = kPlane[i - 1];
    stressps[i - 1] = stress3d[pi - 1];
    for (int j = 1; j <= 3; ++j) {
      const int pj = kPlane[j - 1];
      Q(i, j) = c33 != 0.0 ? T(pi, pj) - T(pi, 3) * T(3, pj) / c33 : T(pi, pj);
    }
  }
}

// The out-of-plane strain from the in-plane stresses: nu31 = 0.3, e33 = 10, s11 = 100 and s22 = 0
// give -3.
double GetPlaneStressEpsZZ(double e33, double nu31, double nu32, double s11, double s22) {
  return -(nu31 / e33) * s11 - (nu32 / e33) * s22;
}

}  // namespace taviro::elementhandling
