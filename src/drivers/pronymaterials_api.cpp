// Python descriptions of the cure-dependent viscoelastic material in `toplevel`.
#include "core/frame/descriptor.hpp"
#include "drivers/plyargs.hpp"
#include "drivers/pronymaterials.hpp"

namespace taviro::toplevel {

// Registers the three cure-dependent routines of `toplevel` and the USERMAT entry. Each routine
// gets a signature string that gives every argument its direction (in, out, inout), its type and
// its shape. Some counts default to the length of an array, such as nstatv = len(svar), ntens =
// len(stress) and nprops = len(props), so the shapes follow the arrays passed in; ddsdde is then
// ntens by ntens. usermat_prony takes the shared USERMAT argument list instead of its own string.
TV_ROUTINES(toplevel, 220,
  TV_ROUTINE("hetval_prony", hetval_prony,
             "cmname: in str*80; temp: in f8(2); time: in f8(2); dtime: in f8; svar: inout f8(:); "
             "flux: out f8(2); predef: in f8(:); dpred: in f8(:)"),
  TV_ROUTINE("uexpan_prony", uexpan_prony,
             "expan: out f8(6); dexpandt: out f8(6); temp: in f8(2); time: in f8(2); dtime: in f8; "
             "predef: in f8(:); dpred: in f8(:); svar: inout f8(nstatv); cmname: in str*80; "
             "nstatv: in i4 = len(svar); noel: in i4"),
  TV_ROUTINE("umat_prony", umat_prony,
             "stress: inout f8(ntens); svar: inout f8(nstatv); ddsdde: out f8(ntens,ntens); sse: inout f8; "
             "spd: inout f8; scd: inout f8; rpl: in f8; ddsddt: in f8(:); drplde: in f8(:); drpldt: in f8; "
             "stran: in f8(ntens); dstran: in f8(ntens); time: in f8(2); dtime: in f8; temp: in f8; dtemp: in f8; "
             "predef: in f8(:); dpred: in f8(:); cmname: in str*80; ndi: in i4; nshr: in i4; "
             "ntens: in i4 = len(stress); nstatv: in i4 = len(svar); props: in f8(nprops); "
             "nprops: in i4 = len(props); coords: in f8(:); drot: in f8(:,:); pnewdt: inout f8; celent: in f8; "
             "dfgrd0: in f8(:,:); dfgrd1: in f8(:,:); noel: in i4; npt: in i4; kslay: in i4; kspt: in i4; "
             "jstep: in i4(4); kinc: in i4"),
  TV_ROUTINE("usermat_prony", usermat_prony, TV_USERMAT_ARGS));

}  // namespace taviro::toplevel
