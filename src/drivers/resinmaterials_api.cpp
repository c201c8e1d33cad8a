// Python descriptions of the isotropic matrix materials.
#include "core/frame/descriptor.hpp"
#include "drivers/plyargs.hpp"
#include "drivers/resinmaterials.hpp"

// Argument descriptor text shared by the umat_krause, umat_hail and umat_porosity entries, which
// each append their own tail. ntens, nstatv and nprops default to the lengths of stress, statev
// and props, so callers may omit them. predef, dpred and coords have fixed lengths here.
#define TV_UMAT_HEAD                                                                                          \
  "stress: inout f8(ntens); statev: inout f8(nstatv); ddsdde: out f8(ntens,ntens); sse: inout f8; "          \
  "spd: inout f8; scd: inout f8; rpl: in f8; ddsddt: in f8(ntens); drplde: in f8(ntens); drpldt: in f8; "    \
  "stran: in f8(ntens); dstran: in f8(ntens); time: in f8(2); dtime: in f8; temp: in f8; dtemp: in f8; "     \
  "predef: in f8(1); dpred: in f8(1); materl: in str*80; ndi: in i4; nshr: in i4; "                         \
  "ntens: in i4 = len(stress); nstatv: in i4 = len(statev); props: in f8(nprops); nprops: in i4 = len(props); " \
  "coords: in f8(3); drot: in f8(3,3); pnewdt: inout f8; celent: in f8; dfgrd0: in f8(3,3); "                \
  "dfgrd1: in f8(3,3); noel: in i4; npt: in i4; kslay: in i4; kspt: in i4; "

namespace taviro::toplevel {
// umat_resin has its own descriptor because its arrays differ: ddsddt, drplde, predef, dpred,
// coords, drot and the deformation gradients take any shape, which fits the V1/V2 views in its
// signature. The stress is in-place and sizes nstresscomp, which must be 4 or 6. jstep holds four
// integers, of which umat_resin reads the first as the step.
TV_ROUTINES(toplevel, 170,
  TV_ROUTINE("umat_resin", umat_resin,
             "spannung: inplace f8(nstresscomp); statev: inout f8(nstatv); tangente: out f8(nstresscomp,nstresscomp); "
             "sse: inout f8; spd: inout f8; scd: inout f8; rpl: in f8; ddsddt: in f8(:); drplde: in f8(:); "
             "drpldt: in f8; dehnung: in f8(nstresscomp); ddehnung: in f8(nstresscomp); time: in f8(2); "
             "dtime: in f8; temp: in f8; dtemp: in f8; predef: in f8(:); dpred: in f8(:); materl: in str*80; "
             "nnormal: in i4; nshr: in i4; nstresscomp: in i4 = len(spannung); nstatv: in i4 = len(statev); "
             "props: in f8(nprops); nprops: in i4 = len(props); coords: in f8(:); drot: in f8(:,:); "
             "pnewdt: inout f8; celent: in f8; dfgrd0: in f8(:,:); dfgrd1: in f8(:,:); noel: in i4; npt: in i4; "
             "kslay: in i4; kspt: in i4; jstep: in i4(4); kinc: in i4"),
  TV_ROUTINE("usermat_resin", usermat_resin, TV_USERMAT_ARGS),
  TV_ROUTINE("umat_krause", umat_krause, TV_UMAT_HEAD "jstep: in i4(4); kinc: in i4"));

// umat_porosity's tail adds only kinc, without jstep.
TV_ROUTINES(toplevel, 330,
  TV_ROUTINE("umat_hail", umat_hail, TV_UMAT_HEAD "jstep: in i4(4); kinc: in i4"),
  TV_ROUTINE("umat_porosity", umat_porosity, TV_UMAT_HEAD "kinc: in i4"));
}  // namespace taviro::toplevel
