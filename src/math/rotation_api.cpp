// Python descriptions of the rotations, tensor transformations and
// coordinate operations of `math`.
#include "core/frame/descriptor.hpp"
#include "math/rotation.hpp"

namespace taviro::math {

// Each descriptor names the parameters in the order of the C++ signature, with dtype f8 or i4 and
// Fortran-style shape. For ScalarProjection the leading "scalarprojection: out f8" stands for the
// returned value. A defaulted argument repeats what the kernel does when the pointer is omitted:
// n0 = [1, 0, 0] is the x axis of the tensor rotations, and r0 = [0, 0, 0] is the origin of the
// projection. Length and shape arguments (n, np, ndim) default to the extents of the first array,
// so Python callers pass only the arrays. alpha_r is in radians, alpha_d in degrees.
TV_ROUTINES(math, 40,
  TV_ROUTINE("tensormultiplication", tensormultiplication,
             "t_4th: in f8(3,3,3,3); t_2nd: in f8(3,3); out_2nd: out f8(3,3)"),
  TV_ROUTINE("tensortransformation2nd", TensorTransformation2nd,
             "tensin: in f8(3,3); tensout: out f8(3,3); tbase: in f8(3,3)"),
  TV_ROUTINE("gettransformationmatrix", GetTransformationMatrix,
             "tbase: out f8(3,3); nx: in f8(3); ny: in f8(3); nz: in f8(3)"),
  TV_ROUTINE("getrotationmatrix", GetRotationMatrix,
             "trot: out f8(3,3); n: in f8(3); alpha_r: in f8"),
  TV_ROUTINE("tensorrotation4th", TensorRotation4th,
             "input_4th: in f8(3,3,3,3); output_4th: out f8(3,3,3,3); angle_r: in f8; "
             "n0: in f8(3) = [1.0, 0.0, 0.0]"),
  TV_ROUTINE("tensorrotation2nd", TensorRotation2nd,
             "input_2nd: in f8(3,3); output_2nd: out f8(3,3); angle_r: in f8; n0: in f8(3) = [1.0, 0.0, 0.0]"),
  TV_ROUTINE("geteulerrotation", GetEulerRotation, "eul: out f8(3); r: in f8(3,3)"),
  TV_ROUTINE("coordinateprojection", CoordinateProjection,
             "u: in f8(3); v: in f8(3); p: in f8(3); ppro: out f8(3); r0: in f8(3) = [0.0, 0.0, 0.0]"),
  TV_ROUTINE("coordinatenormalization", CoordinateNormalization,
             "p: in f8(np,ndim); pnorm: out f8(np,ndim); interval: in f8(2); "
             "np: in i4 = shape(p,0); ndim: in i4 = shape(p,1)"),
  TV_ROUTINE("polartransformation", PolarTransformation,
             "cartesian: in f8(n); polar: out f8(n); n: in i4 = len(cartesian); phi0: in f8 = 0.0"),
  TV_ROUTINE("scalarprojection", ScalarProjection,
             "scalarprojection: out f8; a: in f8(n); b: in f8(n); n: in i4 = len(a)"),
  TV_ROUTINE("getunitvector", GetUnitVector, "xu: out f8(n); x: in f8(n); n: in i4 = len(x)"),
  TV_ROUTINE("getabvector", GetABVector, "v: out f8(n); a: in f8(n); b: in f8(n); n: in i4 = len(a)"),
  TV_ROUTINE("coordinaterotation", CoordinateRotation,
             "a: in f8(3); p: in f8(3); prot: out f8(3); alpha_d: in f8"),
  TV_ROUTINE("coordinatetranslation", CoordinateTranslation, "a: in f8(3); p: in f8(3); ptrans: out f8(3)"),
  TV_ROUTINE("coordinatereflection", CoordinateReflection,
             "na: in f8(3); nb: in f8(3); p: in f8(3); pref: out f8(3)"));

}  // namespace taviro::math
