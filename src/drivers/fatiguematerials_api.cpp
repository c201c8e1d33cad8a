// Python descriptions of the woven-ply fatigue material in `toplevel`.
#include "core/frame/descriptor.hpp"
#include "drivers/plyargs.hpp"
#include "drivers/fatiguematerials.hpp"

namespace taviro::toplevel {

TV_ROUTINES(toplevel, 200,
  TV_ROUTINE("umat_shokrieh", umat_shokrieh,
             "stress: inout f8(ntens); statev: inout f8(nallstatv); ddsdde: out f8(ntens,ntens); sse: inout f8; "
             "spd: inout f8; scd: inout f8; rpl: in f8; ddsddt: in f8(:); drplde: in f8(:); drpldt: in f8; "
             "stran: in f8(ntens); dstran: in f8(ntens); time: in f8(2); dtime: in f8; temp: in f8; dtemp: in f8; "
             "predef: in f8(:); dpred: in f8(:); materl: in str*80; ndi: in i4; nshr: in i4; "
             "ntens: in i4 = len(stress); nallstatv: in i4 = len(statev); props: in f8(nprops); "
             "nprops: in i4 = len(props); coords: in f8(:); drot: in f8(:,:); pnewdt: inout f8; celent: in f8; "
             "dfgrd0: in f8(:,:); dfgrd1: in f8(:,:); noel: in i4; npt: in i4; kslay: in i4; kspt: in i4; "
             "jstep: in i4(4); kinc: in i4"),
  TV_ROUTINE("usermat_shokrieh", usermat_shokrieh, TV_USERMAT_ARGS));

}  // namespace taviro::toplevel
