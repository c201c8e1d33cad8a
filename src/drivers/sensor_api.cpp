// Python descriptions of the sensor materials.
#include "core/frame/descriptor.hpp"
#include "drivers/sensor.hpp"

namespace taviro::toplevel {
// Registers both sensor entries under toplevel with one type spec per argument, in declaration
// order. Sizes default from the arrays passed: ntens = len(stress), nstatv = len(statev), nprops =
// len(props), so a Python caller gives only the arrays and the scalars that cannot be inferred.
// For vumat_sensor, nblock is the row count of straininc and nshr is its column count minus ndir,
// so ndir must be passed explicitly; nstatev comes from stateold. cprops has 20 entries and dprops
// has 12, and dprops is inout because set_patch writes the patch half-extents into it.
TV_ROUTINES(toplevel, 310,
  TV_ROUTINE("umat_sensor", umat_sensor,
             "stress: inout f8(ntens); statev: inout f8(nstatv); ddsdde: out f8(ntens,ntens); sse: inout f8; "
             "spd: inout f8; scd: inout f8; rpl: in f8; ddsddt: in f8(ntens); drplde: in f8(ntens); drpldt: in f8; "
             "stran: in f8(ntens); dstran: in f8(ntens); time: in f8(2); dtime: in f8; temp: in f8; dtemp: in f8; "
             "predef: in f8(1); dpred: in f8(1); materl: in str*80; ndi: in i4; nshr: in i4; "
             "ntens: in i4 = len(stress); nstatv: in i4 = len(statev); props: in f8(nprops); "
             "nprops: in i4 = len(props); coords: in f8(3); drot: in f8(3,3); pnewdt: inout f8; celent: in f8; "
             "dfgrd0: in f8(3,3); dfgrd1: in f8(3,3); noel: in i4; npt: in i4; kslay: in i4; kspt: in i4; "
             "kinc: in i4; stepid: in i4; cprops: in f8(20); dprops: inout f8(12)"),
  TV_ROUTINE("vumat_sensor", vumat_sensor,
             "nblock: in i4 = shape(straininc,0); ndir: in i4; nshr: in i4 = shape(straininc,1)-ndir; "
             "nstatev: in i4 = shape(stateold,1); nfieldv: in i4 = shape(fieldold,1); nprops: in i4 = len(props); "
             "lanneal: in i4; steptime: in f8; totaltime: in f8; dt: in f8; cmname: in str*80; coordmp: in f8(:,:); "
             "charlength: in f8(:); props: in f8(nprops); density: in f8(nblock); "
             "straininc: inout f8(nblock,ndir+nshr); "
             "relspininc: in f8(:,:); tempold: in f8(:); stretchold: in f8(:,:); defgradold: in f8(:,:); "
             "fieldold: in f8(:,:); stressold: in f8(nblock,ndir+nshr); stateold: in f8(nblock,nstatev); "
             "enerinternold: in f8(nblock); enerinelasold: in f8(:); tempnew: in f8(:); stretchnew: in f8(:,:); "
             "defgradnew: in f8(:,:); fieldnew: in f8(:,:); stressnew: out f8(nblock,ndir+nshr); "
             "statenew: out f8(nblock,nstatev); enerinternnew: out f8(nblock); enerinelasnew: out f8(nblock); "
             "stepid: in i4; cprops: in f8(20); dprops: inout f8(12)"));
}  // namespace taviro::toplevel
