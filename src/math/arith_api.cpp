// Python descriptions of the vector and matrix arithmetic of `math`.
#include "core/frame/descriptor.hpp"
#include "math/arith.hpp"

namespace taviro::math {

// Each TV_ROUTINE pairs a lowercase Python name with a kernel and a signature string listing every
// argument's direction (in, out, inout), type (f8, i4) and shape, in the C++ parameter order;
// lumatrixvectorproduct lists m before n as its kernel does. Extent arguments default to
// shape(...) or len(...) of the arrays, so callers pass only arrays and scalars. The scalar
// kernels open with an out entry named after the routine that has no matching C++ parameter. The
// diag shape n-abs(k) matches the length MatrixDiagonal writes, and seed = 0.0 matches the nullptr
// default.
TV_ROUTINES(math, 10,
  // Products.
  TV_ROUTINE("matrixproduct", MatrixProduct,
             "a: in f8(l,n); b: in f8(n,m); c: out f8(l,m); "
             "l: in i4 = shape(a,0); n: in i4 = shape(a,1); m: in i4 = shape(b,1)"),
  TV_ROUTINE("matrixvectorproduct", MatrixVectorProduct,
             "a: in f8(n,m); b: in f8(m); c: out f8(n); n: in i4 = shape(a,0); m: in i4 = shape(a,1)"),
  TV_ROUTINE("vectormatrixproduct", VectorMatrixProduct,
             "a: in f8(m); b: in f8(m,n); c: out f8(n); n: in i4 = shape(b,1); m: in i4 = len(a)"),
  TV_ROUTINE("lumatrixvectorproduct", LUMatrixVectorProduct,
             "a: in f8(m); b: in f8(n); c: out f8(n); m: in i4 = len(a); n: in i4 = len(b)"),
  TV_ROUTINE("dotproduct", DotProduct,
             "a: in f8(l); b: in f8(l); c: out f8; l: in i4 = len(a)"),
  TV_ROUTINE("crossproduct", CrossProduct, "a: in f8(3); b: in f8(3); c: out f8(3)"),
  TV_ROUTINE("scalartripleproduct", ScalarTripleProduct,
             "a: in f8(3); b: in f8(3); c: in f8(3); d: out f8"),
  TV_ROUTINE("vectortripleproduct", VectorTripleProduct,
             "a: in f8(3); b: in f8(3); c: in f8(3); d: out f8(3)"),
  TV_ROUTINE("dyadenproduct", DyadenProduct,
             "a: in f8(m); b: in f8(n); c: out f8(m,n); m: in i4 = len(a); n: in i4 = len(b)"),
  TV_ROUTINE("kroneckerproduct", KroneckerProduct,
             "a: in f8(ma,na); b: in f8(pb,qb); ab: out f8(ma*pb,na*qb); "
             "ma: in i4 = shape(a,0); na: in i4 = shape(a,1); pb: in i4 = shape(b,0); qb: in i4 = shape(b,1)"),
  TV_ROUTINE("gethouseholdertransformationmatrix", GetHouseHolderTransformationMatrix,
             "thouse: out f8(n,n); v: in f8(n); n: in i4 = len(v)"),
  TV_ROUTINE("hadamardproduct", HadamardProduct,
             "a: in f8(l,n); b: in f8(l,n); c: out f8(l,n); l: in i4 = shape(a,0); n: in i4 = shape(a,1)"),
  TV_ROUTINE("hadamarddivision", HadamardDivision,
             "a: in f8(l,n); b: in f8(l,n); c: out f8(l,n); l: in i4 = shape(a,0); n: in i4 = shape(a,1)"),

  // In-place updates: the updated first argument is returned.
  TV_ROUTINE("vectorsum", VectorSum, "a: inout f8(n); b: in f8(n); n: in i4 = len(a)"),
  TV_ROUTINE("vectorsub", VectorSub, "a: inout f8(n); b: in f8(n); n: in i4 = len(a)"),
  TV_ROUTINE("matrixsum", MatrixSum,
             "a: inout f8(n,m); b: in f8(n,m); n: in i4 = shape(a,0); m: in i4 = shape(a,1)"),
  TV_ROUTINE("matrixsub", MatrixSub,
             "a: inout f8(n,m); b: in f8(n,m); n: in i4 = shape(a,0); m: in i4 = shape(a,1)"),
  TV_ROUTINE("vectoramplify", VectorAmplify, "a: inout f8(n); c: in f8; n: in i4 = len(a)"),
  TV_ROUTINE("matrixamplify", MatrixAmplify,
             "a: inout f8(n,m); c: in f8; n: in i4 = shape(a,0); m: in i4 = shape(a,1)"),
  TV_ROUTINE("vectorscalarmultiplication", VectorScalarMultiplication,
             "a: inout f8(n); b: in f8(n); c: in f8; n: in i4 = len(a)"),
  TV_ROUTINE("matrixscalarmultiplication", MatrixScalarMultiplication,
             "a: inout f8(n,m); b: in f8(n,m); c: in f8; n: in i4 = shape(a,0); m: in i4 = shape(a,1)"),

  // Derived arrays.
  TV_ROUTINE("matrixshrinkage", MatrixShrinkage,
             "a: in f8(n,m); b: in f8(n,m); c: out f8(n,m); alpha: in f8; "
             "n: in i4 = shape(a,0); m: in i4 = shape(a,1)"),
  TV_ROUTINE("matrixsymmetrize", MatrixSymmetrize,
             "a: in f8(n,n); sym: out f8(n,n); n: in i4 = shape(a,0)"),
  TV_ROUTINE("matrixdiagonal", MatrixDiagonal,
             "diag: out f8(n-abs(k)); a: in f8(n,n); k: in i4; n: in i4 = shape(a,0)"),
  TV_ROUTINE("matrixtranspose", MatrixTranspose,
             "a: in f8(n,m); b: out f8(m,n); n: in i4 = shape(a,0); m: in i4 = shape(a,1)"),
  TV_ROUTINE("matrixnormalize", MatrixNormalize,
             "x: in f8(n,m); z: out f8(n,m); n: in i4 = shape(x,0); m: in i4 = shape(x,1)"),
  TV_ROUTINE("vectornormalize", VectorNormalize, "x: in f8(n); z: out f8(n); n: in i4 = len(x)"),
  TV_ROUTINE("cumulativesum", CumulativeSum,
             "csum: out f8(n); a: in f8(n); n: in i4 = len(a); seed: in f8 = 0.0"),
  TV_ROUTINE("cumulativeproduct", CumulativeProduct,
             "cprod: out f8(n); a: in f8(n); n: in i4 = len(a); seed: in f8 = 0.0"),

  // Scalar results.
  TV_ROUTINE("monoticity", Monoticity, "monoticity: out i4; x: in f8(n); n: in i4 = len(x)"),
  TV_ROUTINE("trace", Trace, "trace: out f8; x: in f8(n,n); n: in i4 = shape(x,0)"),
  TV_ROUTINE("euclideanangle", EuclideanAngle,
             "euclideanangle: out f8; x: in f8(n); y: in f8(n); n: in i4 = len(x)"),
  TV_ROUTINE("euclideandistance", EuclideanDistance,
             "euclideandistance: out f8; x: in f8(n); y: in f8(n); n: in i4 = len(x)"),
  TV_ROUTINE("vectornorm", VectorNorm, "vectornorm: out f8; x: in f8(n); n: in i4 = len(x)"),
  TV_ROUTINE("matrixnorm", MatrixNorm,
             "matrixnorm: out f8; x: in f8(n,m); n: in i4 = shape(x,0); m: in i4 = shape(x,1)"),
  TV_ROUTINE("lpvectornorm", LpVectorNorm,
             "lpvectornorm: out f8; x: in f8(n); p: in f8; n: in i4 = len(x)"),
  TV_ROUTINE("lpmatrixnorm", LpMatrixNorm,
             "lpmatrixnorm: out f8; x: in f8(n,m); p: in f8; n: in i4 = shape(x,0); m: in i4 = shape(x,1)"));

}  // namespace taviro::math
