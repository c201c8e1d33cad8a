// Python descriptions of the truss user elements.
#include "core/frame/descriptor.hpp"
#include "drivers/elements.hpp"

namespace taviro::toplevel {
// Each string lists every argument in call order as name, direction (in, out or inout), element
// type f8 or i4 and extents written in terms of other arguments. A count marked "= len(...)" or "=
// shape(...)" is read from the array it names, so for uel_truss a u of length 6 gives ndofel 6 and
// a 6 by 6 amatrx. The explicit pair uses block-first arrays, with coords as nblock by nnode by
// ncrd and 12 energy columns to match kExplicitEnergies. Both impact routines add cprops as a
// 20-slot inout record.
TV_ROUTINES(toplevel, 350,
  TV_ROUTINE("uel_truss", UEL_Truss,
             "rhs: out f8(mlvarx,nrhs); amatrx: out f8(ndofel,ndofel); svars: inout f8(nsvars); "
             "energy: inout f8(8); ndofel: in i4 = len(u); nrhs: in i4; nsvars: in i4 = len(svars); "
             "props: in f8(nprops); nprops: in i4 = len(props); coords: in f8(mcrd,nnode); "
             "mcrd: in i4 = shape(coords,0); nnode: in i4 = shape(coords,1); u: in f8(ndofel); "
             "du: in f8(mlvarx,nrhs); v: in f8(ndofel); a: in f8(ndofel); jtype: in i4; time: in f8(2); "
             "dtime: in f8; kstep: in i4; kinc: in i4; jelem: in i4; params: in f8(3); ndload: in i4; "
             "jdltyp: in i4(mdload); adlmag: in f8(mdload); predef: in f8(2,npredf,nnode); "
             "npredf: in i4 = shape(predef,1); lflags: in i4(5); mlvarx: in i4 = shape(du,0); "
             "ddlmag: in f8(mdload); mdload: in i4 = len(adlmag); pnewdt: inout f8; jprops: in i4(njprop); "
             "njprop: in i4 = len(jprops); period: in f8"),
  TV_ROUTINE("vuel_truss", VUEL_Truss,
             "nblock: in i4 = shape(u,0); rhs: out f8(nblock,ndofel); amass: out f8(nblock,ndofel,ndofel); "
             "dtimestable: out f8(nblock); svars: appended inout f8(nblock,nsvars) = 0; nsvars: in i4; "
             "energy: appended inout f8(nblock,12) = 0; nnode: in i4 = shape(coords,1); ndofel: in i4 = shape(u,1); "
             "props: in f8(nprops); nprops: in i4 = len(props); jprops: in i4(njprops); "
             "njprops: in i4 = len(jprops); coords: in f8(nblock,nnode,ncrd); ncrd: in i4 = shape(coords,2); "
             "u: in f8(nblock,ndofel); du: in f8(nblock,ndofel); v: in f8(nblock,ndofel); "
             "a: in f8(nblock,ndofel); jtype: in i4; jelem: in i4(nblock); time: in f8(2); period: in f8; "
             "dtimecur: in f8; dtimeprev: in f8; kstep: in i4; kinc: in i4; lflags: in i4(5); "
             "dmassscalefactor: in f8; predef: in f8(nblock,nnode,npredef,2); npredef: in i4 = shape(predef,2); "
             "jdltyp: in i4; adlmag: in f8(nblock)"),
  TV_ROUTINE("uel_impact", UEL_Impact,
             "rhs: out f8(mlvarx,nrhs); amatrx: out f8(ndofel,ndofel); svars: inout f8(nsvars); "
             "energy: inout f8(8); ndofel: in i4 = len(u); nrhs: in i4; nsvars: in i4 = len(svars); "
             "props: in f8(nprops); nprops: in i4 = len(props); coords: in f8(mcrd,nnode); "
             "mcrd: in i4 = shape(coords,0); nnode: in i4 = shape(coords,1); u: in f8(ndofel); "
             "du: in f8(mlvarx,nrhs); v: in f8(ndofel); a: in f8(ndofel); jtype: in i4; time: in f8(2); "
             "dtime: in f8; kstep: in i4; kinc: in i4; jelem: in i4; params: in f8(3); ndload: in i4; "
             "jdltyp: in i4(mdload); adlmag: in f8(mdload); predef: in f8(2,npredf,nnode); "
             "npredf: in i4 = shape(predef,1); lflags: in i4(5); mlvarx: in i4 = shape(du,0); "
             "ddlmag: in f8(mdload); mdload: in i4 = len(adlmag); pnewdt: inout f8; jprops: in i4(njprop); "
             "njprop: in i4 = len(jprops); period: in f8; cprops: inout f8(20)"),
  TV_ROUTINE("vuel_impact", VUEL_Impact,
             "nblock: in i4 = shape(u,0); rhs: out f8(nblock,ndofel); amass: out f8(nblock,ndofel,ndofel); "
             "dtimestable: out f8(nblock); svars: appended inout f8(nblock,nsvars) = 0; nsvars: in i4; "
             "energy: appended inout f8(nblock,12) = 0; nnode: in i4 = shape(coords,1); ndofel: in i4 = shape(u,1); "
             "props: in f8(nprops); nprops: in i4 = len(props); jprops: in i4(njprops); "
             "njprops: in i4 = len(jprops); coords: in f8(nblock,nnode,ncrd); ncrd: in i4 = shape(coords,2); "
             "u: in f8(nblock,ndofel); du: in f8(nblock,ndofel); v: in f8(nblock,ndofel); "
             "a: in f8(nblock,ndofel); jtype: in i4; jelem: in i4(nblock); time: in f8(2); period: in f8; "
             "dtimecur: in f8; dtimeprev: in f8; kstep: in i4; kinc: in i4; lflags: in i4(5); "
             "dmassscalefactor: in f8; predef: in f8(nblock,nnode,npredef,2); npredef: in i4 = shape(predef,2); "
             "jdltyp: in i4; adlmag: in f8(nblock); cprops: inout f8(20)"));
}  // namespace taviro::toplevel
