// Python descriptions of the solver-convention adapters of `wrapper`.
#include "core/frame/descriptor.hpp"
#include "drivers/plyargs.hpp"
#include "drivers/wrapper.hpp"

namespace taviro::wrapper {

// Registers the four adapters under the given module name and table number. Each description
// string lists the C++ routine's parameters in their declared order, each with its intent (in,
// inout, inplace, out) and its shape, given by other arguments. The callback entry lists the
// parameters of dfunc itself, so it must follow UmatFn, MuesliFn or UsermatFn. For example, the
// MUESLI entry puts matid first inside the callback and last outside it. ntens, nstatv and nprops
// default to the lengths of stress, statev and props. Any change to a signature in wrapper.hpp has
// to be made in the matching string too.
TV_ROUTINES(wrapper, 10,
  TV_ROUTINE("muesli_to_abq_umat", muesli_to_abq_umat,
             "dfunc: callback(matid: in i4; " TV_UMAT_CALLBACK "); " TV_UMAT_ARGS "; matid: in i4"),
  TV_ROUTINE("ansys_usermat_to_abq_umat", ansys_usermat_to_abq_umat,
             "dfunc: callback(matid: in i4; elemid: in i4; kdomintpt: in i4; klayer: in i4; ksectpt: in i4; "
             "ldstep: in i4; isubst: in i4; keycut: inout i4; ndirect: in i4; nshear: in i4; ncomp: in i4; "
             "nstatev: in i4; nprop: in i4; time: in f8; dtime: in f8; temp: in f8; dtemp: in f8; "
             "stress: inplace f8(ncomp); ustatev: inplace f8(nstatev); dsdepl: inplace f8(ncomp,ncomp); "
             "sedel: inout f8; sedpl: inout f8; epseq: inout f8; strain: in f8(ncomp); dstrain: in f8(ncomp); "
             "epspl: in f8(ncomp); prop: in f8(nprop); coords: in f8(3); var0: in f8; defgrad_t: in f8(3,3); "
             "defgrad: in f8(3,3); tsstif: inplace f8(2); epszz: inout f8; var1: in f8; var2: in f8; var3: in f8; "
             "var4: in f8; var5: in f8; var6: in f8; var7: in f8; var8: in f8); "
             "stress: inplace f8(ntens); statev: inplace f8(nstatv); ddsdde: out f8(ntens,ntens); sse: inplace f8; "
             "spd: inplace f8; scd: inplace f8; rpl: in f8; ddsddt: in f8(ntens); drplde: in f8(ntens); "
             "drpldt: in f8; stran: in f8(ntens); dstran: in f8(ntens); time: in f8(2); dtime: in f8; temp: in f8; "
             "dtemp: in f8; predef: in f8(1); dpred: in f8(1); materl: in str*80; ndi: in i4; nshr: in i4; "
             "ntens: in i4 = len(stress); nstatv: in i4 = len(statev); props: in f8(nprops); "
             "nprops: in i4 = len(props); coords: in f8(3); drot: in f8(3,3); pnewdt: inplace f8; celent: in f8; "
             "dfgrd0: in f8(3,3); dfgrd1: in f8(3,3); noel: in i4; npt: in i4; kslay: in i4; kspt: in i4; "
             "jstep: in i4(4); kinc: in i4"),
  TV_ROUTINE("abq_umat_to_ansys_usermat", abq_umat_to_ansys_usermat,
             "dfunc: callback(" TV_UMAT_CALLBACK "); " TV_USERMAT_ARGS),
  TV_ROUTINE("abq_umat_to_peridigm_upermat", abq_umat_to_peridigm_upermat,
             "dfunc: callback(" TV_UMAT_CALLBACK "); " TV_UPERMAT_ARGS));

}  // namespace taviro::wrapper
