// Python descriptions of the growable-list routines of `listhandling`.  The
// lists themselves are not module variables: scripts reach them only through
// these routines.
#include "core/frame/descriptor.hpp"
#include "core/listhandling.hpp"

namespace taviro::listhandling {

// The free-slot value of the real lists, written as text because the descriptor defaults live
// inside strings. It equals kFreeReal, so a Python call that omits defreal or defval uses the same
// free-slot value as a C++ call that passes nullptr.
#define TV_HUGE "1.7976931348623157e308"
// Both parts of the complex free-slot value, given as a two-element list to match kFreeCmplx.
#define TV_CHUGE "[" TV_HUGE ", " TV_HUGE "]"  // the complex free-slot value

// The argument order in each descriptor follows the C++ parameters. Where a routine returns a
// value (getallocationstatus, getsizeoflist), that result is listed first as an out argument. The
// copy and append routines default their count to len() of the passed array. Because copy is
// inout, a too-short list leaves the caller's trailing elements as they were passed in. Every
// integer default of 2147483647 matches kFreeInt, and each allocinc default of 500 matches
// kAllocInc.
TV_ROUTINES(listhandling, 10,
  TV_ROUTINE("allocatelist", AllocateList,
             "listid: in i4; ifflag: in i4; le: in i4; ierror: out i4; defcmplx: in c16 = " TV_CHUGE "; "
             "defreal: in f8 = " TV_HUGE "; defint: in i4 = 2147483647"),
  TV_ROUTINE("deallocatelist", DeallocateList, "listid: in i4; ifflag: in i4; ierror: out i4"),
  TV_ROUTINE("getallocationstatus", GetAllocationStatus, "checkid: out b1; listid: in i4; ifflag: in i4"),
  TV_ROUTINE("getsizeoflist", GetSizeOfList,
             "getsizeoflist: out i4; listid: in i4; ifflag: in i4; defcmplx: in c16 = " TV_CHUGE "; "
             "defreal: in f8 = " TV_HUGE "; defint: in i4 = 2147483647"),
  TV_ROUTINE("cmplx_getcopyoflist", cGetCopyOfList,
             "listid: in i4; copy: inout c16(ncopy); ncopy: in i4 = len(copy); ierror: out i4"),
  TV_ROUTINE("int_getcopyoflist", iGetCopyOfList,
             "listid: in i4; copy: inout i4(ncopy); ncopy: in i4 = len(copy); ierror: out i4"),
  TV_ROUTINE("real_getcopyoflist", fGetCopyOfList,
             "listid: in i4; copy: inout f8(ncopy); ncopy: in i4 = len(copy); ierror: out i4"),
  TV_ROUTINE("cmplx_appendscalar2list", cAppendScalar2List,
             "listid: in i4; scalar: in c16; uniflag: in i4; iresult: out i4; allocinc: in i4 = 500; "
             "defval: in c16 = " TV_CHUGE),
  TV_ROUTINE("int_appendscalar2list", iAppendScalar2List,
             "listid: in i4; scalar: in i4; uniflag: in i4; iresult: out i4; allocinc: in i4 = 500; "
             "defval: in i4 = 2147483647"),
  TV_ROUTINE("real_appendscalar2list", fAppendScalar2List,
             "listid: in i4; scalar: in f8; uniflag: in i4; iresult: out i4; allocinc: in i4 = 500; "
             "defval: in f8 = " TV_HUGE),
  TV_ROUTINE("cmplx_appendarray2list", cAppendArray2List,
             "listid: in i4; array: in c16(narray); narray: in i4 = len(array); uniflag: in i4; iresult: out i4; "
             "allocinc: in i4 = 500; defval: in c16 = " TV_CHUGE),
  TV_ROUTINE("int_appendarray2list", iAppendArray2List,
             "listid: in i4; array: in i4(narray); narray: in i4 = len(array); uniflag: in i4; iresult: out i4; "
             "allocinc: in i4 = 500; defval: in i4 = 2147483647"),
  TV_ROUTINE("real_appendarray2list", fAppendArray2List,
             "listid: in i4; array: in f8(narray); narray: in i4 = len(array); uniflag: in i4; iresult: out i4; "
             "allocinc: in i4 = 500; defval: in f8 = " TV_HUGE));

#undef TV_CHUGE
#undef TV_HUGE

}  // namespace taviro::listhandling
