// Python descriptions of the array, search and scalar routines of `utility`.
#include "core/frame/descriptor.hpp"
#include "core/utility.hpp"

namespace taviro::utility {

// Array construction and reshaping.
TV_ROUTINES(utility, 20,
  TV_ROUTINE("getsubarray", GetSubArray,
             "subarray: out f8(nsub); subslice: out i4(2); array: in f8(narray); "
             "narray: in i4 = len(array); nsub: in i4; tail: in b1 = 1"),
  TV_ROUTINE("vectorflip", VectorFlip, "a: in f8(n); b: out f8(n); n: in i4 = len(a)"),
  TV_ROUTINE("matrixflip", MatrixFlip,
             "a: in f8(n,m); b: out f8(n,m); n: in i4 = shape(a,0); m: in i4 = shape(a,1); dimflag: in i4"),
  TV_ROUTINE("matrixcopy", MatrixCopy,
             "a: in f8(n,m); b: out f8(n,m); n: in i4 = shape(a,0); m: in i4 = shape(a,1)"),
  TV_ROUTINE("real_vectorcopy", fVectorCopy, "a: in f8(n); b: out f8(n); n: in i4 = len(a)"),
  TV_ROUTINE("int_vectorcopy", iVectorCopy, "a: in i4(n); b: out i4(n); n: in i4 = len(a)"),
  TV_ROUTINE("cmplx_vectorcopy", cVectorCopy, "a: in c16(n); b: out c16(n); n: in i4 = len(a)"),
  TV_ROUTINE("matrixconcatenation", MatrixConcatenation,
             "a: in f8(k,l); b: in f8(m,n); ab: out f8(k+m*ctype,l+n*(1-ctype)); ctype: in i4; "
             "k: in i4 = shape(a,0); l: in i4 = shape(a,1); m: in i4 = shape(b,0); n: in i4 = shape(b,1)"),
  TV_ROUTINE("symmetrize", Symmetrize, "lu: in f8(n,n); sym: out f8(n,n); n: in i4 = shape(lu,0)"),
  TV_ROUTINE("vectorsort", VectorSort,
             "a: inout f8(:); b: in f8(n); mask: in i4(n); n: in i4 = len(b)"),
  TV_ROUTINE("matrixsort", MatrixSort,
             "a: inout f8(:,:); b: in f8(m,n); mask: in i4(n); m: in i4 = shape(a,0); n: in i4 = shape(b,1)"),
  TV_ROUTINE("vectorsplit", VectorSplit,
             "a: in f8(n); b: out f8(n/max(k,1),k); k: in i4; n: in i4 = len(a)"),
  TV_ROUTINE("matrixsplit", MatrixSplit,
             "a: in f8(l,m); b: out f8(l/max(k,1),m,k); k: in i4; "
             "l: in i4 = shape(a,0); m: in i4 = shape(a,1)"),
  TV_ROUTINE("int_fillvectorwithscalar", int_fillvectorwithscalar, "a: inout i4(:); lambda: in i4"),
  TV_ROUTINE("real_fillvectorwithscalar", real_fillvectorwithscalar, "a: inout f8(:); lambda: in f8"),
  TV_ROUTINE("int_fillmatrixwithscalar", int_fillmatrixwithscalar, "a: inout i4(:,:); lambda: in i4"),
  TV_ROUTINE("real_fillmatrixwithscalar", real_fillmatrixwithscalar, "a: inout f8(:,:); lambda: in f8"),
  TV_ROUTINE("int_fill3darraywithscalar", int_fill3darraywithscalar, "a: inout i4(:,:,:); lambda: in i4"),
  TV_ROUTINE("real_fill3darraywithscalar", real_fill3darraywithscalar, "a: inout f8(:,:,:); lambda: in f8"),
  TV_ROUTINE("int_fill4darraywithscalar", int_fill4darraywithscalar, "a: inout i4(:,:,:,:); lambda: in i4"),
  TV_ROUTINE("real_fill4darraywithscalar", real_fill4darraywithscalar, "a: inout f8(:,:,:,:); lambda: in f8"),
  TV_ROUTINE("int_fill5darraywithscalar", int_fill5darraywithscalar, "a: inout i4(:,:,:,:,:); lambda: in i4"),
  TV_ROUTINE("real_fill5darraywithscalar", real_fill5darraywithscalar,
             "a: inout f8(:,:,:,:,:); lambda: in f8"),
  TV_ROUTINE("int_fill6darraywithscalar", int_fill6darraywithscalar,
             "a: inout i4(:,:,:,:,:,:); lambda: in i4"),
  TV_ROUTINE("real_fill6darraywithscalar", real_fill6darraywithscalar,
             "a: inout f8(:,:,:,:,:,:); lambda: in f8"),
  TV_ROUTINE("int_fill7darraywithscalar", int_fill7darraywithscalar,
             "a: inout i4(:,:,:,:,:,:,:); lambda: in i4"),
  TV_ROUTINE("real_fill7darraywithscalar", real_fill7darraywithscalar,
             "a: inout f8(:,:,:,:,:,:,:); lambda: in f8"),
  TV_ROUTINE("fillmatrixoffdiagonals", FillMatrixOffDiagonals,
             "a: inout f8(n,n); x: in f8(k); n: in i4 = shape(a,0); k: in i4 = len(x)"),
  TV_ROUTINE("getpackedlist", GetPackedList,
             "packed: out f8(npack); list: in f8(nlist); condition: in f8; padding: in f8; cflag: in i4; "
             "npack: in i4; nlist: in i4 = len(list)"),
  TV_ROUTINE("getunpackedmatrixfromlist", GetUnpackedMatrixFromList,
             "matrix: out f8(n,m); list: in f8(n*m); n: in i4; m: in i4"),
  TV_ROUTINE("getunpackedtriangle", GetUnpackedTriangle,
             "lu: out f8(nlu,nlu); packed: in f8(np); nlu: in i4; np: in i4 = len(packed); "
             "order: in str*1; upper: in b1 = 0"),
  TV_ROUTINE("gettriangularmatrix", GetTriangularMatrix,
             "lu: out f8(n,n); a: in f8(n,n); n: in i4 = shape(a,0); luflag: in b1 = 0"),
  TV_ROUTINE("getscalarmatrix", GetScalarMatrix, "a: out f8(n,n); n: in i4; lambda: in f8"),
  TV_ROUTINE("getidentitymatrix", GetIdentityMatrix, "a: out f8(n,n); n: in i4"),
  TV_ROUTINE("geteyematrix", GetEyeMatrix, "a: out f8(n,n); k: in i4 = 0; n: in i4"),
  TV_ROUTINE("linspace", Linspace, "x: out f8(n); a: in f8; b: in f8; n: in i4; endpoint: in b1 = 1"),
  TV_ROUTINE("getindexvector", GetIndexVector, "a: out i4(n); n: in i4"),
  TV_ROUTINE("getindicesexcludingsubarray", GetIndicesExcludingSubArray,
             "indices: out i4(n); a: in i4(n); sub: in i4(nsub); n: in i4 = len(a); nsub: in i4 = len(sub)"),
  TV_ROUTINE("inivectorwithzeros", IniVectorwithZeros, "a: out f8(n); n: in i4"),
  TV_ROUTINE("inimatrixwithzeros", IniMatrixwithZeros, "a: out f8(n,m); n: in i4; m: in i4"),
  TV_ROUTINE("ini3darraywithzeros", Ini3DArraywithZeros, "a: out f8(l,m,n); l: in i4; m: in i4; n: in i4"),
  TV_ROUTINE("ini4darraywithzeros", Ini4DArraywithZeros,
             "a: out f8(l,m,n,o); l: in i4; m: in i4; n: in i4; o: in i4"),
  TV_ROUTINE("ini5darraywithzeros", Ini5DArraywithZeros,
             "a: out f8(l,m,n,o,p); l: in i4; m: in i4; n: in i4; o: in i4; p: in i4"),
  TV_ROUTINE("ini6darraywithzeros", Ini6DArraywithZeros,
             "a: out f8(l,m,n,o,p,q); l: in i4; m: in i4; n: in i4; o: in i4; p: in i4; q: in i4"),
  TV_ROUTINE("inimaxdarraywithzeros", IniMaxDArraywithZeros,
             "a: out f8(l,m,n,o,p,q,r); l: in i4; m: in i4; n: in i4; o: in i4; p: in i4; q: in i4; r: in i4"));

// Search, merge, ordering and scalar routines.
TV_ROUTINES(utility, 30,
  TV_ROUTINE("int_getmerged", iGetMerged,
             "merged: out i4(nx+ny); x: in i4(nx); y: in i4(ny); nx: in i4 = len(x); ny: in i4 = len(y); "
             "defval: in i4 = 2147483647"),
  TV_ROUTINE("real_getmerged", fGetMerged,
             "merged: out f8(nx+ny); x: in f8(nx); y: in f8(ny); nx: in i4 = len(x); ny: in i4 = len(y); "
             "defval: in f8 = 1.7976931348623157e+308"),
  TV_ROUTINE("int_getcontinuous", iGetContinuous,
             "xarr: in i4(xdim); xdim: in i4 = len(xarr); iloc: out i4(xdim); sflag: in i4"),
  TV_ROUTINE("real_getcontinuous", fGetContinuous,
             "xarr: in f8(xdim); xdim: in i4 = len(xarr); iloc: out i4(xdim); sflag: in i4"),
  TV_ROUTINE("int_getpairs", iGetPairs, "ainb: out i4(n); a: in i4(n); b: in i4(n); n: in i4 = len(a)"),
  TV_ROUTINE("real_getpairs", fGetPairs, "ainb: out i4(n); a: in f8(n); b: in f8(n); n: in i4 = len(a)"),
  TV_ROUTINE("real_findsubarray", fFindSubArray,
             "real_findsubarray: out i4; subarray: in f8(sdim); array: in f8(ndim); "
             "sdim: in i4 = len(subarray); ndim: in i4 = len(array); notfound: in i4 = -1"),
  TV_ROUTINE("int_findsubarray", iFindSubArray,
             "int_findsubarray: out i4; subarray: in i4(sdim); array: in i4(ndim); "
             "sdim: in i4 = len(subarray); ndim: in i4 = len(array); notfound: in i4 = -1"),
  TV_ROUTINE("cmplx_findsubarray", cFindSubArray,
             "cmplx_findsubarray: out i4; subarray: in c16(sdim); array: in c16(ndim); "
             "sdim: in i4 = len(subarray); ndim: in i4 = len(array); notfound: in i4 = -1"),
  TV_ROUTINE("real_findlocation", fFindLocation,
             "real_findlocation: out i4; element: in f8; array: in f8(ndim); ndim: in i4 = len(array); "
             "notfound: in i4 = -1"),
  TV_ROUTINE("int_findlocation", iFindLocation,
             "int_findlocation: out i4; element: in i4; array: in i4(ndim); ndim: in i4 = len(array); "
             "notfound: in i4 = -1"),
  TV_ROUTINE("cmplx_findlocation", cFindLocation,
             "cmplx_findlocation: out i4; element: in c16; array: in c16(ndim); ndim: in i4 = len(array); "
             "notfound: in i4 = -1"),
  TV_ROUTINE("int_bounded", iBounded, "int_bounded: out b1; x: in i4; xlow: in i4; xup: in i4"),
  TV_ROUTINE("real_bounded", fBounded, "real_bounded: out b1; x: in f8; xlow: in f8; xup: in f8"),
  TV_ROUTINE("int_inlist", iInList, "int_inlist: out b1; scalar: in i4; list: in i4(n); n: in i4"),
  TV_ROUTINE("real_inlist", fInList, "real_inlist: out b1; scalar: in f8; list: in f8(n); n: in i4"),
  TV_ROUTINE("int_exlist", iExList, "int_exlist: out b1; scalar: in i4; list: in i4(n); n: in i4"),
  TV_ROUTINE("real_exlist", fExList, "real_exlist: out b1; scalar: in f8; list: in f8(n); n: in i4"),
  TV_ROUTINE("cmplx_swap", cSwap, "a: inout c16; b: inout c16"),
  TV_ROUTINE("int_swap", iSwap, "a: inout i4; b: inout i4"),
  TV_ROUTINE("real_swap", fSwap, "a: inout f8; b: inout f8"),
  TV_ROUTINE("int_inc", iINC, "i: inout i4; step: in i4 = 1"),
  TV_ROUTINE("real_inc", fINC, "f: inout f8; step: in f8 = 1.0"),
  TV_ROUTINE("logical_nand", lNAND, "logical_nand: out b1; a: in b1; b: in b1"),
  TV_ROUTINE("logical_xor", lXOR, "logical_xor: out b1; a: in b1; b: in b1"),
  TV_ROUTINE("logical_nor", lNOR, "logical_nor: out b1; a: in b1; b: in b1"));

}  // namespace taviro::utility
