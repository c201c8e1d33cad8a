// Python descriptions of the small solver hooks.
#include "core/frame/descriptor.hpp"
#include "drivers/hooks.hpp"

namespace taviro::toplevel {
// Registers the four hooks in module toplevel with their argument descriptions. In
// vucharlength_cel, nblock, nnode and ndim come from the three extents of coordnode, and
// charlength is output only. uvarm_report marks uvar inout. In vdisp_nullify, nblock is the length
// of jnodeuid, and u, v and a are (mdof,nblock). In mpc_nullify, mdof is the length of ue while
// maxdof is the row count of u; a and jdof are outputs and lmpc is inout.
TV_ROUTINES(toplevel, 130,
  TV_ROUTINE("vucharlength_cel", vucharlength_cel,
             "charlength: out f8(nblock,ncomp); ncomp: in i4; ksecpt: in i4; klayer: in i4; kintpt: in i4; "
             "jeltype: in i4(3); jelem: in i4(nblock); totaltime: in f8; steptime: in f8; dt: in f8; "
             "cmname: in str*80; coordmp: in f8(nblock,ndim); coordnode: in f8(nblock,nnode,ndim); "
             "tdirect: in f8(nblock,3,3); t: in f8(nblock,3,3); props: in f8(nprops); field: in f8(nblock,nfieldv); "
             "stateold: in f8(nblock,nstatev); nblock: in i4 = shape(coordnode,0); nfieldv: in i4 = shape(field,1); "
             "nprops: in i4 = len(props); ndim: in i4 = shape(coordnode,2); nnode: in i4 = shape(coordnode,1); "
             "nstatev: in i4 = shape(stateold,1)"),
  TV_ROUTINE("uvarm_report", uvarm_report,
             "uvar: inout f8(nuvarm); tdirect: in f8(3,3); t: in f8(3,3); time: in f8(2); dtime: in f8; "
             "cmname: in str*80; orname: in str*80; noel: in i4; npt: in i4; layer: in i4; kspt: in i4; "
             "kstep: in i4; kinc: in i4; ndi: in i4; nshr: in i4; coord: in f8(3); jmac: in i4(1); "
             "jmatyp: in i4(1); matlayo: in i4; laccfla: in i4; nuvarm: in i4 = len(uvar)"),
  TV_ROUTINE("vdisp_nullify", vdisp_nullify,
             "kstep: in i4; kinc: in i4; steptime: in f8; totaltime: in f8; dtnext: in f8; dt: in f8; "
             "cbname: in str*80; jbctype: in i4; jdof: in i4; jnodeuid: in i4(nblock); amp: in f8; "
             "coordnp: in f8(ncoord,nblock); u: in f8(mdof,nblock); v: in f8(mdof,nblock); a: in f8(mdof,nblock); "
             "rf: in f8(nblock); rmass: in f8(nblock); rotaryi: in f8(3,3,nblock); rval: in f8(nblock); "
             "nblock: in i4 = len(jnodeuid); mdof: in i4 = shape(u,0); ncoord: in i4 = shape(coordnp,0)"),
  TV_ROUTINE("mpc_nullify", mpc_nullify,
             "ue: inout f8(mdof); a: out f8(mdof,mdof,n); jdof: out i4(mdof,n); jtype: in i4; x: in f8(6,n); "
             "u: in f8(maxdof,n); uinit: in f8(maxdof,n); lmpc: inout i4; kstep: in i4; kinc: in i4; "
             "time: in f8(2); temp: in f8(nt,n); field: in f8(nf,nt,n); ltran: in i4(n); tran: in f8(3,3,n); "
             "mdof: in i4 = len(ue); n: in i4 = shape(x,1); maxdof: in i4 = shape(u,0); nt: in i4 = shape(temp,0); "
             "nf: in i4 = shape(field,0)"));
}  // namespace taviro::toplevel
