// Python descriptions of `degradation`.
#include "core/frame/descriptor.hpp"
#include "failure/degradation.hpp"

namespace taviro::degradation {

// Degradation matrix, damage-state schemes, mode coupling and crack-plane
// degradation.
TV_ROUTINES(degradation, 10,
  TV_ROUTINE("getnyedegradationmatrix", GetNyeDegradationMatrix,
             "d: out f8(max(ntens,0),max(ntens,0)); degrf: in f8(9); ntens: in i4 check(ntens<=46340); "
             "psflag: in i4 = 1"),
  TV_ROUTINE("falcomdegradation", FalcomDegradation,
             "d: out f8(9); dds: in f8(10); rdisc: in f8; degrid: in i4; plyistape: in b1; "
             "fa: in f8(4) = [0.3, 0.3, 0.5, 0.5]"),
  TV_ROUTINE("degradationfrommodes", DegradationFromModes,
             "d_modes: in f8(9) = 0.0; w_stat: out f8(9); accumulation: in b1; c_deg: out f8(6,6); "
             "moduli: in f8(9) = 1.0; vnu: in f8(3) = 0.3; effort: in f8(3) = 1.0"),
  TV_ROUTINE("matzenmillerdegradation", MatzenmillerDegradation,
             "propvec: in f8(9); c_deg: out f8(6,6); dnorm: in f8(3); d23: in f8; d13: in f8; d12: in f8"),
  TV_ROUTINE("tensordegradation", TensorDegradation,
             "csix: in f8(6,6); cdeg: out f8(6,6); angle_r: in f8; d: in f8; "
             "baseid: in i4 check(baseid>=1 && baseid<=3); nn: in i4"),
  TV_ROUTINE("falzondegradationparameters", FalzonDegradationParameters,
             "stressela: in f8(6); strain: in f8(6); phirad: in f8; dsix: inplace f8(6); epsi: inplace f8; "
             "epsu: inplace f8; sigi: inplace f8; gmix: inplace f8; w_matrixmode: inplace f8; gc: in f8(4); "
             "charelemlength: in f8(3)"));

// Crack-band degradation (after the fatigue degradation routines).
TV_ROUTINES(degradation, 30,
  TV_ROUTINE("bogenfelddegradation", BogenfeldDegradation,
             "d: out f8; sdv: inout f8(nsdv); svoigt: in f8(6); evoigt: in f8(6); charelemlength: in f8(3); "
             "props: in f8(nprops); mode: in i4 check(nsdv>=4 && nprops>=5); nsdv: in i4 = len(sdv); "
             "nprops: in i4 = len(props)"));

}  // namespace taviro::degradation
