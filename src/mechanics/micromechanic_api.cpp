// Python descriptions of the micromechanics routines of `micromechanic`.
#include "core/frame/descriptor.hpp"
#include "mechanics/micromechanic.hpp"

namespace taviro::micromechanic {

// Shared prefix for the four-value fibre, matrix pair and vf parameters of the closed-form rules.
// Adjacent string literals join, so TV_PLY_RULE "rm: out f8(4)" forms one descriptor string, and
// the prefix's trailing "; " separates the next parameter. Chamis, Krimmer and LTH spell their own
// parameters, since their fibre sizes are csdim or 5. The macro is undefined after the block so
// later blocks cannot pick it up.
#define TV_PLY_RULE "fiberprops: in f8(4); matrixprops: in f8(2); vf: in f8; "

// Closed-form ply rules.
TV_ROUTINES(micromechanic, 10,
  TV_ROUTINE("ruleofmixture", RuleOfMixture, TV_PLY_RULE "rm: out f8(4)"),
  TV_ROUTINE("halpintsai", HalpinTsai, TV_PLY_RULE "ht: out f8(4); zeta: in f8(2) = -1.0"),
  TV_ROUTINE("hopkinschamis", HopkinsChamis, TV_PLY_RULE "hc: out f8(4)"),
  TV_ROUTINE("puck", Puck, TV_PLY_RULE "pu: out f8(4)"),
  TV_ROUTINE("abolinsh", Abolinsh, TV_PLY_RULE "ah: out f8(4)"),
  TV_ROUTINE("chamis", Chamis,
             "fiberprops: in f8(csdim); matrixprops: in f8(2); vf: in f8; cs: out f8(csdim); "
             "csdim: in i4 = len(fiberprops)"),
  TV_ROUTINE("krimmer", Krimmer,
             "laminaprops: in f8(3); fiberprops: in f8(5); matrixprops: in f8(2); vf: in f8; km: out f8(5)"),
  TV_ROUTINE("lth", LTH,
             "fiberprops: in f8(5); matrixprops: in f8(mdim); vf: in f8; fmflag: in i4; tcflag: in i4; "
             "lh: out f8(5); mdim: in i4 = len(matrixprops)"),
  TV_ROUTINE("foye", Foye, "nfoye: out f8; laminaprops: in f8(2); matrixprops: in f8(2)"),
  TV_ROUTINE("getudstrengthfrombridgingmatrix", GetUDStrengthFromBridgingMatrix,
             "bridging: in f8(6,6); fiberprops: in f8(4); matrixprops: in f8(5); vf: in f8; ud: out f8(3)"));

#undef TV_PLY_RULE

// Eshelby and concentration tensors, phase models.
TV_ROUTINES(micromechanic, 20,
  TV_ROUTINE("geteshelbytensor", GetEshelbyTensor,
             "incltype: in i4; inclratio: in f8; nu_m: in f8; et: out f8(6,6); c_m: in f8(6,6) = 0.0"),
  TV_ROUTINE("getstrainconcentrationtensor", GetStrainConcentrationTensor,
             "et: in f8(6,6); cinc: in f8(6,6); cm: in f8(6,6); vinc: in f8; a: out f8(6,6); "
             "atype: in i4 = 0"),
  TV_ROUTINE("getaveragescfromdualequation", GetAverageSCFromDualEquation,
             "bainc: in f8(6,6); scinc: in f8(6,6); scm: in f8(6,6); vinc: in f8; sc: out f8(6,6)"),
  TV_ROUTINE("getvoigtcompliancematrix", GetVoigtComplianceMatrix, "props: in f8(5); s: out f8(6,6)"),
  TV_ROUTINE("getengconstsfromcompliancematrix", GetEngConstsFromComplianceMatrix,
             "s: in f8(6,6); eng: out f8(9)"),
  TV_ROUTINE("getfiberbundlecompliancematrix", GetFiberBundleComplianceMatrix,
             "sf: in f8(6,6); sinter: in f8(6,6); vf: in f8; vinter: in f8; sfb: out f8(6,6)"),
  TV_ROUTINE("getporousresincompliancematrix", GetPorousResinComplianceMatrix,
             "sm: in f8(6,6); vv: in f8; voidtype: in i4; spm: out f8(6,6)"),
  TV_ROUTINE("getphasereduction", GetPhaseReduction,
             "fiberprops: in f8(5); matrixprops: in f8(2); vf: in f8; sf: out f8(6,6); sm: out f8(6,6); "
             "vvoid: in f8 = 0.0; vint: in f8 = 0.0; interprops: in f8(2) = 0.0; voidtype: in i4 = 0"));

// Same prefix as TV_PLY_RULE but with five fibre values, used by every mean-field scheme. The
// output array, and for HashinShtrikman luflag, are spliced in right after it, matching the C++
// signature order.
#define TV_PLY_IN "fiberprops: in f8(5); matrixprops: in f8(2); vf: in f8; "
// Zero defaults for the void and interphase fractions and for interprops. By the header, an
// interphase pair summing to 0 or less takes the matrix pair. The trailing "; " lets a shape or
// voidtype entry follow.
#define TV_PHASES "vvoid: in f8 = 0.0; vint: in f8 = 0.0; interprops: in f8(2) = 0.0; "
// Unlike the other two macros, this one has no trailing "; ", so CSCS and Cumulative add "; maxit
// ..." or "; rvetype ..." themselves. Voigt, Reuss and Huang take no yzratio and spell voidtype
// alone. The yzratio default 1.0 matches the header's "1 when absent".
#define TV_SHAPE "yzratio: in f8 = 1.0; voidtype: in i4 = 0"

// Mean-field homogenisation schemes.
TV_ROUTINES(micromechanic, 30,
  TV_ROUTINE("dilute", Dilute, TV_PLY_IN "es: out f8(9); " TV_PHASES TV_SHAPE),
  TV_ROUTINE("moritanaka", MoriTanaka, TV_PLY_IN "mt: out f8(9); " TV_PHASES TV_SHAPE),
  TV_ROUTINE("chow", Chow, TV_PLY_IN "cw: out f8(9); " TV_PHASES TV_SHAPE),
  TV_ROUTINE("lielens", Lielens, TV_PLY_IN "li: out f8(9); " TV_PHASES TV_SHAPE),
  TV_ROUTINE("hashinshtrikman", HashinShtrikman,
             TV_PLY_IN "luflag: in i4; hs: out f8(9); " TV_PHASES TV_SHAPE),
  TV_ROUTINE("cscs", CSCS,
             TV_PLY_IN "sc: out f8(9); " TV_PHASES TV_SHAPE "; maxit: in i4 = 200; threshold: in f8 = 1e-08"),
  TV_ROUTINE("mura", Mura, TV_PLY_IN "ma: out f8(9); " TV_PHASES TV_SHAPE),
  TV_ROUTINE("voigt", Voigt, TV_PLY_IN "vt: out f8(9); " TV_PHASES "voidtype: in i4 = 0"),
  TV_ROUTINE("reuss", Reuss, TV_PLY_IN "rs: out f8(9); " TV_PHASES "voidtype: in i4 = 0"),
  TV_ROUTINE("huang", Huang,
             TV_PLY_IN "hg: out f8(12); " TV_PHASES
             "strengthprops: in f8(4) = 0.0; cp: in f8(2) = 0.5; voidtype: in i4 = 0"),
  TV_ROUTINE("cumulative", Cumulative,
             TV_PLY_IN "ch: out f8(12); " TV_PHASES
             "strengthprops: in f8(4) = 0.0; " TV_SHAPE "; rvetype: in i4 = 1"),
  TV_ROUTINE("generalizedmoritanaka", GeneralizedMoriTanaka,
             "cinc: in f8(6,6,ninc); eshinc: in f8(6,6,ninc); vinc: in f8(ninc); c0: in f8(6,6); "
             "cmt: out f8(6,6); ninc: in i4 = shape(cinc,2)"));

#undef TV_PLY_IN
#undef TV_PHASES
#undef TV_SHAPE

}  // namespace taviro::micromechanic
