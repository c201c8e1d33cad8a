// Python descriptions of `resin`.
#include "core/frame/descriptor.hpp"
#include "mechanics/resin.hpp"

namespace taviro::resin {

// Property sets, calibration lookups and the equivalent strain.
TV_ROUTINES(resin, 10,
  TV_ROUTINE("getresinproperties", GetResinProperties,
             "props: in f8(nprops); nprops: in i4 = len(props); "
             "temp: in f8 check(nprops>=21 && (nprops<29 || nprops>=32)); "
             "e: out f8; nu: out f8; num: out f8; gamma: out f8; degr: out f8; xt: out f8; xc: out f8; np: out f8; "
             "a_woehler: out f8; exp_woehler: out f8; noel: in i4"),
  TV_ROUTINE("getresinplasticproperties", GetResinPlasticProperties,
             "props: in f8(nprops); nprops: in i4 = len(props); "
             "temp: in f8 check(nprops>=25 && (nprops<26 || nprops>=36)); eqplaststrain: in f8; "
             "et: out f8; ec: out f8; g: out f8; nut: out f8; nuc: out f8; a0: out f8; a1: out f8; alpha: out f8; "
             "degr: out f8; xt: out f8; xc: out f8; np: out f8; a_woehler: out f8; exp_woehler: out f8"),
  TV_ROUTINE("getresinorthotropicproperties", GetResinOrthotropicProperties,
             "props: in f8(nprops); nprops: in i4 = len(props); "
             "temp: in f8 check(nprops>=21 && (nprops<29 || nprops>=32)); dt: in f8; stran: in f8(6); "
             "endstran: in f8(6); e1: out f8; e2: out f8; e3: out f8; nu12: out f8; nu13: out f8; nu23: out f8; "
             "nu21: out f8; nu31: out f8; nu32: out f8; g12: out f8; g13: out f8; g23: out f8; xt: out f8; "
             "xc: out f8; np: out f8; a_woehler: out f8; exp_woehler: out f8; degr: out f8; noel: in i4; d: in f8"),
  TV_ROUTINE("getexternaldata", GetExternalData,
             "rvalue: out f8; datafield: in f8(:,:,:); "
             "ndata: in i4 check(ndata<=shape(datafield,1) && shape(datafield,0)>=2 && shape(datafield,2)>=2); "
             "x0: in f8; temp: in f8; stype: in str*1"),
  TV_ROUTINE("getflowparameters", GetFlowParameters,
             "eqplaststrain: in f8; temp: in f8; a0: out f8; a1: out f8"),
  TV_ROUTINE("getmodulusfromtable", GetModulusFromTable, "eqstrain: in f8; e: out f8; temp: in f8"),
  TV_ROUTINE("equivalentstrain", EquivalentStrain,
             "strain: in f8(max(ntens,6*(ntens!=3 && ntens!=4))); eqstrain: out f8; ndi: in i4; "
             "ntens: in i4 = len(strain)"));

// The endochronic viscoplastic law (after the property routines of the
// other resin models).
TV_ROUTINES(resin, 20,
  TV_ROUTINE("endochroneviscoplasticity", EndochroneViscoPlasticity,
             "stran: in f8(6); dstrain: in f8(6); props: in f8(nprops); stress: inout f8(6); statev: inout f8(nstatev); "
             "dtime: in f8 check(nprops>=11 && nstatev>=42); nprops: in i4 = len(props); "
             "nstatev: in i4 = len(statev); writesdv: in b1; matstate: in b1"));

}  // namespace taviro::resin
