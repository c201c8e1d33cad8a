// Python descriptions of the dense linear algebra of `math`.
#include "core/frame/descriptor.hpp"
#include "math/linalg.hpp"

namespace taviro::math {

// Each description string lists the parameters in the order of the C++ signature, with a returned
// value named first as an out entry (lud, pd, or the routine's own name). The defaults here match
// those the C++ code applies to a null pointer: pdflag -1 gives the determinant, maxiter 2000 and
// abstol 1e-10, and startvec 1.0 gives the all-ones start. eigvals = -1.0 fills every entry with a
// negative value, which is the condition MatrixEigenVectors checks before it writes the
// eigenvalues back.
TV_ROUTINES(math, 20,
  TV_ROUTINE("matrixinverse", MatrixInverse,
             "a: in f8(n,n); ainv: out f8(n,n); n: in i4 = shape(a,0)"),
  TV_ROUTINE("lufactdeterminant", LUFactDeterminant,
             "lud: out f8; a: in f8(n,n); n: in i4 = shape(a,0)"),
  TV_ROUTINE("determinant", Determinant,
             "pd: out f8; a: in f8(n,n); n: in i4 = shape(a,0); pdflag: in i4 = -1"),
  TV_ROUTINE("matrixeigenvalues", MatrixEigenvalues,
             "a: in f8(n,n); d: out f8(n); n: in i4 = shape(a,0)"),
  TV_ROUTINE("matrixeigenvectors", MatrixEigenVectors,
             "a: in f8(n,n); z: out f8(n,n); n: in i4 = shape(a,0); eigvals: inout f8(n) = -1.0"),
  TV_ROUTINE("singularvaluedecomposition", SingularValueDecomposition,
             "a: in f8(m,n); u: out f8(m,m); s: out f8(m,n); v: out f8(n,n); "
             "m: in i4 = shape(a,0); n: in i4 = shape(a,1)"),
  TV_ROUTINE("choleskyfactorization", CholeskyFactorization,
             "a: in f8(n,n); c: out f8(n,n); n: in i4 = shape(a,0)"),
  TV_ROUTINE("generalmatrixproduct", GeneralMatrixProduct,
             "d: out f8(m,n); alpha: in f8; a: in f8(m,k); b: in f8(k,n); beta: in f8; c: in f8(m,n); "
             "m: in i4 = shape(a,0); n: in i4 = shape(b,1); k: in i4 = shape(a,1); sa: in str*1; sb: in str*1"),
  TV_ROUTINE("poweriteration", PowerIteration,
             "eigenval: out f8; eigenvec: out f8(n); a: in f8(n,n); n: in i4 = shape(a,0); "
             "maxiter: in i4 = 2000; startvec: in f8(n) = 1.0; abstol: in f8 = 1e-10"),
  TV_ROUTINE("conjucategradient", ConjugateGradient,
             "xgrad: out f8(m); a: in f8(n,m); b: in f8(m); x0: in f8(m); "
             "n: in i4 = shape(a,0); m: in i4 = shape(a,1)"),
  TV_ROUTINE("vectormodalassurancecriterion", VectorModalAssuranceCriterion,
             "vectormodalassurancecriterion: out f8; a: in f8(n); b: in f8(n); n: in i4 = len(a)"),
  TV_ROUTINE("matrixmodalassurancecriterion", MatrixModalAssuranceCriterion,
             "xs: in f8(n,n); ys: in f8(n,n); mac: out f8(n,n); n: in i4 = shape(xs,0)"),
  TV_ROUTINE("getprincipleminor", GetPrincipleMinor,
             "getprincipleminor: out f8; sm: in f8(k,k); i: in i4; k: in i4 = shape(sm,0)"),
  TV_ROUTINE("getfirstminor", GetFirstMinor,
             "getfirstminor: out f8; sm: in f8(k,k); i: in i4; j: in i4; k: in i4 = shape(sm,0)"),
  TV_ROUTINE("getcofactor", GetCofactor,
             "getcofactor: out f8; mij: in f8; i: in i4; j: in i4"));

}  // namespace taviro::math
