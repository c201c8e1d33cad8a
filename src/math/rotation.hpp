// Rotations, tensor transformations and coordinate operations of the `math`
// module.
//
// Units: rotation matrices and tensor rotations take radians; the point
// rotation takes degrees and the Euler angles come back in degrees.
// Matrices are 3 x 3 column-major, fourth-order tensors 3 x 3 x 3 x 3
// indexed (i,j,k,l).
//
// Everything here is computed on the stack (ScalarProjection needs a
// temporary of n values only for n above 16): these kernels run per
// integration point in the ply, damage and element routines.  None of them
// reports: degenerate input (a zero axis, parallel plane vectors, equal
// coordinates) runs through the arithmetic into infinities or NaN.
#pragma once

namespace taviro::math {

inline constexpr double dtor = 0.017453292519943295;  // pi / 180
inline constexpr double rtod = 57.29577951308232;     // 180 / pi

// out_2nd(i,j) = sum_kl t_4th(i,j,k,l) t_2nd(k,l).
void tensormultiplication(const double* t_4th, const double* t_2nd, double* out_2nd);

// tensout = tbase tensin tbase^T (components in the frame whose base
// vectors are the rows of tbase).
void TensorTransformation2nd(const double* tensin, double* tensout, const double* tbase);

// tbase with rows nx, ny, nz (used as given).
void GetTransformationMatrix(double* tbase, const double* nx, const double* ny, const double* nz);

// R(n, alpha_r) = c I + s [n]x + (1 - c) n n^T: the right-handed rotation by
// alpha_r (radians) about n.  The axis is not normalised; alpha_r = 0 gives
// exactly the identity for every axis.
void GetRotationMatrix(double* trot, const double* n, double alpha_r);

// Components of a fourth-order tensor in the frame turned by angle_r
// (radians) about n0 (the x axis when omitted), each index transformed as
// in TensorRotation2nd.
void TensorRotation4th(const double* input_4th, double* output_4th, double angle_r, const double* n0 = nullptr);

// output_2nd = R^T input_2nd R with R = R(n0, angle_r), n0 the x axis when
// omitted.
void TensorRotation2nd(const double* input_2nd, double* output_2nd, double angle_r, const double* n0 = nullptr);

// Euler angles (e1, e2, e3) in degrees with r = Rz(e3) Ry(e2) Rx(e1); e2 in
// [-90, 90].  At gimbal lock (hypot(r(1,1), r(2,1)) at most 4 eps, e2 =
// -+90 by the sign of r(3,1)) the z angle is 0.
void GetEulerRotation(double* eul, const double* r);

// Orthogonal projection of p onto the plane through r0 (the origin when
// omitted) spanned by u and v.
void CoordinateProjection(const double* u, const double* v, const double* p, double* ppro,
                          const double* r0 = nullptr);

// Rescales all coordinates of the point set p(np,ndim) together (one scale
// for every axis) into interval(2).  Nothing is written for empty sets.
void CoordinateNormalization(const double* p, double* pnorm, const double* interval, int np, int ndim);

// Polar (cylindrical) coordinates (r, phi, z, ...) of cartesian(n): phi =
// atan2(y, x) in radians, phi0 (0 when omitted) at the origin; components
// beyond the second are copied.  A single component gives its distance |x|;
// n < 1 writes nothing.
void PolarTransformation(const double* cartesian, double* polar, int n, const double* phi0 = nullptr);

// Signed length of a(n) along the direction of b(n); 0 for n < 1.
double ScalarProjection(const double* a, const double* b, int n);

// xu = x / |x|; nothing written for n < 1.
void GetUnitVector(double* xu, const double* x, int n);

// v = b - a; nothing written for n < 1.
void GetABVector(double* v, const double* a, const double* b, int n);

// p turned by alpha_d degrees about the axis a through the origin.
void CoordinateRotation(const double* a, const double* p, double* prot, double alpha_d);

// p + a.
void CoordinateTranslation(const double* a, const double* p, double* ptrans);

// (2 (na na^T + nb nb^T) - I) p: the mirror image of p in the plane spanned
// by orthonormal na, nb (applied as written for any na, nb).
void CoordinateReflection(const double* na, const double* nb, const double* p, double* pref);

}  // namespace taviro::math
