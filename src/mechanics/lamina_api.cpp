// Python descriptions of the ply notations and ply stiffness of `lamina`.
#include "core/frame/descriptor.hpp"
#include "mechanics/lamina.hpp"

namespace taviro::lamina {

// Stress and strain notations.
TV_ROUTINES(lamina, 10,
  TV_ROUTINE("nyenotation", NyeNotation, "q: in f8(3,3); nn: out f8(6)"),
  TV_ROUTINE("voigtnotation", VoigtNotation, "q: in f8(3,3); vn: out f8(6)"),
  TV_ROUTINE("cyclicnotation", CyclicNotation, "q: in f8(3,3); cn: out f8(6)"),
  TV_ROUTINE("cauchynotation", CauchyNotation, "qv: in f8(6); cn: out f8(3,3)"),
  TV_ROUTINE("flipvoigtnyenotation", FlipVoigtNyeNotation,
             "q: in f8(6,sdim); fn: out f8(6,sdim); sdim: in i4"),
  TV_ROUTINE("flipvoigtcyclicnotation", FlipVoigtCyclicNotation,
             "q: in f8(6,sdim); fn: out f8(6,sdim); sdim: in i4; dir: in i4"),
  TV_ROUTINE("getvoigtstiffnessfromtensor", GetVoigtStiffnessFromTensor,
             "c_4th: in f8(3,3,3,3); csix: out f8(6,6)"),
  TV_ROUTINE("gettensorfromvoigtstiffness", GetTensorFromVoigtStiffness,
             "csix: in f8(6,6); c_4th: out f8(3,3,3,3)"),
  TV_ROUTINE("gettensorcomponents", GetTensorComponents,
             "tvoigt: in f8(nvoigt); nvoigt: in i4 = len(tvoigt); "
             "t11: out f8; t22: out f8; t33: out f8; t12: out f8; t13: out f8; t23: out f8; "
             "shearfactor: in f8 = 1.0"));

// Ply stiffness and compliance.
TV_ROUTINES(lamina, 20,
  TV_ROUTINE("getnyeproperties", GetNyeProperties,
             "elastic: in f8(nelastic); nyeprops: out f8(9); nelastic: in i4 = len(elastic)"),
  TV_ROUTINE("getnyestiffnessmatrix", GetNyeStiffnessMatrix,
             "props: in f8(9); c: out f8(ntens,ntens); ntens: in i4; psflag: in i4 = 1"),
  TV_ROUTINE("getnyecompliancematrix", GetNyeComplianceMatrix,
             "props: in f8(9); s: out f8(ntens,ntens); ntens: in i4; psflag: in i4 = 1"),
  TV_ROUTINE("getgeneralizednyeonaxissc", GetGeneralizedNyeOnAxisSC,
             "props: in f8(nprops); sc: out f8(ntens,ntens); ntens: in i4; scflag: in i4; "
             "nprops: in i4 = len(props); psflag: in i4 = 1; ldflag: in b1 = 0; unsymm: in b1 = 0"),
  TV_ROUTINE("getinvariantsfromreducedstiffness", GetInvariantsFromReducedStiffness,
             "props: in f8(nprops); u: out f8(5); nprops: in i4 = len(props)"),
  TV_ROUTINE("getnyetransformationmatrix", GetNyeTransformationMatrix,
             "rangle: in f8; t: out f8(tdim,tdim); tdim: in i4; ttype: in i4; tflag: in i4"),
  TV_ROUTINE("getnyeoffaxissc", GetNyeOffAxisSC,
             "dangle: in f8; props: in f8(9); scoff: out f8(ntens,ntens); ntens: in i4; scflag: in i4"),
  TV_ROUTINE("getarbitrarybasesc", GetArbitraryBaseSC,
             "sc: in f8(6,6); base: in f8(3,3); scbase: out f8(6,6); scflag: in i4; ntflag: in i4"),
  TV_ROUTINE("getreducednyestiffnessmatrix", GetReducedNyeStiffnessMatrix,
             "c: in f8(6,6); qs: out f8(3,3); plflag: in i4 = 1"));

}  // namespace taviro::lamina
