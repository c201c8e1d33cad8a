// Python descriptions of the damage field routines of `toplevel`.
#include "core/frame/descriptor.hpp"
#include "drivers/damagefield.hpp"

namespace taviro::toplevel {
// Each descriptor string lists a routine's arguments in the order of its C++ signature, with
// direction, type and shape. Counts default to the lengths or shapes of the arrays passed: nfield
// and nstatv from field and statev, nblock and nstatev from stateold's two dimensions, nfieldv
// from field's second one. A caller therefore never passes them by hand. The default table of -1
// is the case gen_damage treats as no table. statenew is output only, and vusdfld_dmg fills it
// from stateold before evaluating. The field argument is in and out, so values it holds on entry
// matter.
TV_ROUTINES(toplevel, 40,
  TV_ROUTINE("gen_damage", gen_damage,
             "field: inout f8(nfield); statev: inout f8(nstatv); tdirect: in f8(3,3); t: in f8(3,3); "
             "celent: in f8; time: in f8(2); dtime: in f8; cmname: in str*80; nfield: in i4 = len(field); "
             "nstatv: in i4 = len(statev); noel: in i4; npt: in i4; layer: in i4; kspt: in i4; kstep: in i4; "
             "kinc: in i4; coord: in f8(3); table: in f8(16) = -1"),
  TV_ROUTINE("usdfld_dmg", usdfld_dmg,
             "field: inout f8(nfield); statev: inout f8(nstatv); pnewdt: inout f8; tdirect: in f8(3,3); "
             "t: in f8(3,3); celent: in f8; time: in f8(2); dtime: in f8; cmname: in str*80; orname: in str*80; "
             "nfield: in i4 = len(field); nstatv: in i4 = len(statev); noel: in i4; npt: in i4; layer: in i4; "
             "kspt: in i4; kstep: in i4; kinc: in i4; ndi: in i4; nshr: in i4; coord: in f8(3); jmac: in i4(1); "
             "jmatyp: in i4(1); matlayo: in i4; laccfla: in i4; threadid: in i4 = 0"),
  TV_ROUTINE("vusdfld_dmg", vusdfld_dmg,
             "nblock: in i4 = shape(stateold,0); nstatev: in i4 = shape(stateold,1); "
             "nfieldv: in i4 = shape(field,1); nprops: in i4 = len(props); ndir: in i4; nshr: in i4; "
             "jelem: in i4(nblock); kintpt: in i4; klayer: in i4; ksecpt: in i4; kstep: in i4; "
             "temp: in f8(nblock); steptime: in f8; totaltime: in f8; dt: in f8; cmname: in str*80; "
             "coordmp: in f8(nblock,3); tdirect: in f8(nblock,3,3); t: in f8(nblock,3,3); "
             "charlength: in f8(nblock,3); props: in f8(nprops); stateold: in f8(nblock,nstatev); "
             "stressold: in f8(nblock,ndir+nshr); strainold: in f8(nblock,ndir+nshr); "
             "statenew: out f8(nblock,nstatev); field: inout f8(nblock,nfieldv); threadid: in i4 = 0"),
  TV_ROUTINE("gen_sdvini", gen_sdvini,
             "statev: inout f8(nstatv); coords: in f8(ncrds); nstatv: in i4 = len(statev); "
             "ncrds: in i4 = len(coords); noel: in i4; npt: in i4; layer: in i4; kspt: in i4"));
}  // namespace taviro::toplevel
