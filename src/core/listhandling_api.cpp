// Python descriptions of the growable-list routines of `listhandling`.  The
// lists themselves are not module variables: scripts reach them only through
// these routines.
#include <complex>

#include "core/frame/descriptor.hpp"
#include "core/listhandling.hpp"

namespace taviro::listhandling {
namespace {

// A complex argument default can only carry a real part, so the Python
// default of the complex free-slot value arrives as (huge, 0).  These entry
// points read that value as the kind's free-slot value (huge, huge), which is
// what the lists use everywhere else.
const std::complex<double>* complex_free(const std::complex<double>* v, std::complex<double>& tmp) {
  if (v && v->real() == kFreeReal && v->imag() == 0.0) {
    tmp = kFreeCmplx;
    return &tmp;
  }
  return v;
}

void py_AllocateList(int listid, int ifflag, int le, int& ierror, const std::complex<double>* defcmplx,
                     const double* defreal, const int* defint) {
  std::complex<double> tmp;
  AllocateList(listid, ifflag, le, ierror, complex_free(defcmplx, tmp), defreal, defint);
}

int py_GetSizeOfList(int listid, int ifflag, const std::complex<double>* defcmplx, const double* defreal,
                     const int* defint) {
  std::complex<double> tmp;
  return GetSizeOfList(listid, ifflag, complex_free(defcmplx, tmp), defreal, defint);
}

void py_cAppendScalar2List(int listid, std::complex<double> scalar, int uniflag, int& iresult, const int* allocinc,
                           const std::complex<double>* defval) {
  std::complex<double> tmp;
  cAppendScalar2List(listid, scalar, uniflag, iresult, allocinc, complex_free(defval, tmp));
}

void py_cAppendArray2List(int listid, const std::complex<double>* array, int narray, int uniflag, int& iresult,
                          const int* allocinc, const std::complex<double>* defval) {
  std::complex<double> tmp;
  cAppendArray2List(listid, array, narray, uniflag, iresult, allocinc, complex_free(defval, tmp));
}

}  // namespace

#define TV_HUGE "1.7976931348623157e308"

TV_ROUTINES(listhandling, 10,
  TV_ROUTINE("allocatelist", py_AllocateList,
             "listid: in i4; ifflag: in i4; le: in i4; ierror: out i4; defcmplx: in c16 = " TV_HUGE "; "
             "defreal: in f8 = " TV_HUGE "; defint: in i4 = 2147483647"),
  TV_ROUTINE("deallocatelist", DeallocateList, "listid: in i4; ifflag: in i4; ierror: out i4"),
  TV_ROUTINE("getallocationstatus", GetAllocationStatus, "checkid: out b1; listid: in i4; ifflag: in i4"),
  TV_ROUTINE("getsizeoflist", py_GetSizeOfList,
             "getsizeoflist: out i4; listid: in i4; ifflag: in i4; defcmplx: in c16 = " TV_HUGE "; "
             "defreal: in f8 = " TV_HUGE "; defint: in i4 = 2147483647"),
  TV_ROUTINE("cmplx_getcopyoflist", cGetCopyOfList,
             "listid: in i4; copy: inout c16(ncopy); ncopy: in i4 = len(copy); ierror: out i4"),
  TV_ROUTINE("int_getcopyoflist", iGetCopyOfList,
             "listid: in i4; copy: inout i4(ncopy); ncopy: in i4 = len(copy); ierror: out i4"),
  TV_ROUTINE("real_getcopyoflist", fGetCopyOfList,
             "listid: in i4; copy: inout f8(ncopy); ncopy: in i4 = len(copy); ierror: out i4"),
  TV_ROUTINE("cmplx_appendscalar2list", py_cAppendScalar2List,
             "listid: in i4; scalar: in c16; uniflag: in i4; iresult: out i4; allocinc: in i4 = 500; "
             "defval: in c16 = " TV_HUGE),
  TV_ROUTINE("int_appendscalar2list", iAppendScalar2List,
             "listid: in i4; scalar: in i4; uniflag: in i4; iresult: out i4; allocinc: in i4 = 500; "
             "defval: in i4 = 2147483647"),
  TV_ROUTINE("real_appendscalar2list", fAppendScalar2List,
             "listid: in i4; scalar: in f8; uniflag: in i4; iresult: out i4; allocinc: in i4 = 500; "
             "defval: in f8 = " TV_HUGE),
  TV_ROUTINE("cmplx_appendarray2list", py_cAppendArray2List,
             "listid: in i4; array: in c16(narray); narray: in i4 = len(array); uniflag: in i4; iresult: out i4; "
             "allocinc: in i4 = 500; defval: in c16 = " TV_HUGE),
  TV_ROUTINE("int_appendarray2list", iAppendArray2List,
             "listid: in i4; array: in i4(narray); narray: in i4 = len(array); uniflag: in i4; iresult: out i4; "
             "allocinc: in i4 = 500; defval: in i4 = 2147483647"),
  TV_ROUTINE("real_appendarray2list", fAppendArray2List,
             "listid: in i4; array: in f8(narray); narray: in i4 = len(array); uniflag: in i4; iresult: out i4; "
             "allocinc: in i4 = 500; defval: in f8 = " TV_HUGE));

#undef TV_HUGE

}  // namespace taviro::listhandling
