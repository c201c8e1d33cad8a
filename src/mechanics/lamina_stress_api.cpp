// Python descriptions of the ply stress routines of `lamina`.
#include "core/frame/descriptor.hpp"
#include "mechanics/lamina_stress.hpp"

namespace taviro::lamina {

// Six scalar stress inputs, shared by the two routines that take all six components. Adjacent
// string literals concatenate, so the trailing "; " is what separates this text from the next
// argument.
#define TV_SIX_STRESSES "s11: in f8; s22: in f8; s33: in f8; s12: in f8; s13: in f8; s23: in f8; "

// Rotated stresses and action-plane tractions.
TV_ROUTINES(lamina, 30,
  TV_ROUTINE("getrotatedstresses", GetRotatedStresses,
             "theta_r: in f8; nrot: in f8(3); " TV_SIX_STRESSES "sv: out f8(6); soutflag: in i4 = 0"),
  TV_ROUTINE("gettvectorfromarbitraryrotation", GetTVectorFromArbitraryRotation,
             "theta_r: in f8; nrot: in f8(3); " TV_SIX_STRESSES "tv: out f8(3); tflag: in i4 = 3"),
  TV_ROUTINE("gettvectoronrotatedxyplane", GetTVectorOnRotatedXYPlane,
             "theta_r: in f8; s22: in f8; s33: in f8; s12: in f8; s13: in f8; s23: in f8; tv: out f8(3)"),
  TV_ROUTINE("getphimeasuredfromxzplane", GetPhiMeasuredFromXZPlane,
             "phixz: out f8; phixy: in f8; clockwise: in b1"),
  TV_ROUTINE("getoffaxisshearrigidmatrix", GetOffAxisShearRigidMatrix,
             "g13: in f8; g23: in f8; dangle: in f8; hoff: out f8(2,2)"));

#undef TV_SIX_STRESSES

// The counts the measures define: 3, 4 and six or more (the trace from 3 on).
// A count given explicitly is checked; the extents declare what the routine
// reads for any count (six entries for 1, 2 and 5, three for the trace below
// 3), so a default count taken from a shorter vector is refused as well.
#define TV_TRACE_ARGS(x) \
  x ": in f8(max(nstress,3)); "
// nstress defaults to the vector's length. The check refuses a count below 3 and a vector shorter
// than the count. For example, a two-entry stress vector gives nstress = 2 and is refused.
#define TV_TRACE_COUNT(x) \
  "nstress: in i4 = len(" x ") check(len(" x ")>=nstress && nstress>=3)"
// Extent max(n, 6*(n!=3 && n!=4)): n = 3 gives 3, n = 4 gives 4, n = 5 gives max(5, 6) = 6, and n
// = 8 gives 8.
#define TV_MEASURE_ARGS(n, x) \
  x ": in f8(max(" n ",6*(" n "!=3 && " n "!=4))); "
// Accepted counts are 3, 4 and 6 or more. A five-entry vector taken by default gives n = 5, which
// the check refuses.
#define TV_MEASURE_COUNT(n, x) \
  n ": in i4 = len(" x ") check(len(" x ")>=" n " && (" n "==3 || " n "==4 || " n ">=6))"
// Shared tail of the stress-update and strain-energy descriptors. ntens defaults to len(stress)
// and sizes every (ntens) and (ntens,ntens) argument of those routines. It has no trailing "; ",
// so it must come last.
#define TV_STRAIN_UPDATE "ndi: in i4; issekant: in b1; istensor: in b1; ntens: in i4 = len(stress)"

// Stress update, strain energy, hardening table and measures.
TV_ROUTINES(lamina, 40,
  TV_ROUTINE("getstressvector", GetStressVector,
             "stress: inplace f8(ntens); ddsdde: in f8(ntens,ntens); strain0: in f8(ntens); "
             "dstrain: in f8(ntens); " TV_STRAIN_UPDATE),
  TV_ROUTINE("getspecificstrainenergy", GetSpecificStrainEnergy,
             "sse: inout f8; stress: in f8(ntens); stress0: in f8(ntens); strain0: in f8(ntens); "
             "dstrain: in f8(ntens); " TV_STRAIN_UPDATE),
  TV_ROUTINE("gethardeningfromtable", GetHardeningFromTable,
             "strain: in f8; table: in f8(ntable,2); yield: out f8; gradient: out f8; "
             "ntable: in i4 = shape(table,0)"),
  TV_ROUTINE("getgreenstrain", GetGreenStrain, "dfgrd: in f8(3,3); green: out f8(3,3)"),
  TV_ROUTINE("getalmansistrain", GetAlmansiStrain, "dfgrd: in f8(3,3); almansi: out f8(3,3)"),
  TV_ROUTINE("getsmallstrain", GetSmallStrain, "dfgrd: in f8(3,3); small: out f8(3,3)"),
  TV_ROUTINE("gettrace", GetTrace,
             "gettrace: out f8; " TV_TRACE_ARGS("stress") TV_TRACE_COUNT("stress")),
  TV_ROUTINE("gethydrostaticpressure", GetHydrostaticPressure,
             "gethydrostaticpressure: out f8; " TV_TRACE_ARGS("stress") TV_TRACE_COUNT("stress")),
  TV_ROUTINE("getmeanstress", GetMeanStress,
             TV_TRACE_ARGS("stress") "cm: out f8(3,3); " TV_TRACE_COUNT("stress")),
  TV_ROUTINE("getdeviatoricstress", GetDeviatoricStress, "svoigt: in f8(6); cd: out f8(3,3)"),
  TV_ROUTINE("getmisesstress", GetMisesStress,
             "getmisesstress: out f8; " TV_MEASURE_ARGS("nstress", "stress") TV_MEASURE_COUNT("nstress", "stress")),
  TV_ROUTINE("getstassistress", GetStassiStress,
             "stress: in f8(6); xt: in f8; xc: in f8; eq_stress: out f8"),
  TV_ROUTINE("gettrescastress", GetTrescaStress, "gettrescastress: out f8; principals: in f8(3)"),
  TV_ROUTINE("getrankinestress", GetRankineStress, "getrankinestress: out f8; principals: in f8(3)"),
  TV_ROUTINE("getprincipals", GetPrincipals,
             TV_MEASURE_ARGS("nvoigt", "svoigt") "ps: out f8(3); " TV_MEASURE_COUNT("nvoigt", "svoigt")),
  TV_ROUTINE("getmisesflow", GetMisesFlow,
             TV_MEASURE_ARGS("nstress", "stress") "flow: out f8(nstress); " TV_MEASURE_COUNT("nstress", "stress")));

#undef TV_TRACE_ARGS
#undef TV_TRACE_COUNT
#undef TV_MEASURE_ARGS
#undef TV_MEASURE_COUNT
#undef TV_STRAIN_UPDATE

}  // namespace taviro::lamina
