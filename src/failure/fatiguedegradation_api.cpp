// Python descriptions of the ply-discount, isotropic and gradual fatigue
// degradation routines of `degradation`.
#include "core/frame/descriptor.hpp"
#include "failure/fatiguedegradation.hpp"

namespace taviro::degradation {

// Describes the seven degradation routines for Python. Each string lists the C++ parameters in
// signature order with their intent and type. A leading out entry stands for the returned double:
// dviscouse for viscouseregularisation, and the routine's own name for getaccumulateddamage. The
// array sizes match the header: nine properties and nine strengths, six de, nine df and two ttol.
// The nm default of -1.0 fills all six entries with -1, which the header treats the same as a null
// pointer (zeros). ndegr and nply default to the two extents of degr, so a (4, 3) table gives
// ndegr 4 and nply 3.
TV_ROUTINES(degradation, 20,
  TV_ROUTINE("suddendegradation", SuddenDegradation,
             "degpeprops: inout f8(9); degpsprops: inout f8(9); peprops: in f8(9); psprops: in f8(9); "
             "de: inout f8(6); df: inout f8(9); g_f: inout f8; g_m: inout f8; ttol: in f8(2); degrfac: in f8; "
             "nm: in f8(6) = -1.0"),
  TV_ROUTINE("suddendegradation_viscouse", SuddenDegradation_viscouse,
             "degpeprops: inout f8(9); degpsprops: inout f8(9); peprops: in f8(9); psprops: in f8(9); "
             "de: inout f8(6); df: inout f8(9); g_f: inout f8; g_m: inout f8; ttol: in f8(2); degrfac: in f8; "
             "degr_old: inplace f8; eta: in f8; dt: in f8; nm: in f8(6) = -1.0"),
  TV_ROUTINE("isotropicdegradation", IsotropicDegradation,
             "peprops: in f8(3); d: in f8; life: in f8; degr: in f8; degpeprops: out f8(3)"),
  TV_ROUTINE("isotropicdegradation_viscouse", IsotropicDegradation_viscouse,
             "peprops: in f8(3); d: in f8; life: in f8; degr: in f8; eta: in f8; dt: in f8; "
             "degpeprops: out f8(3); degr_old: out f8"),
  TV_ROUTINE("viscouseregularisation", viscouseregularisation,
             "dviscouse: out f8; dold: in f8; dnew: in f8; eta: in f8; dt: in f8"),
  TV_ROUTINE("getaccumulateddamage", getaccumulateddamage,
             "getaccumulateddamage: out f8; degr: in f8(ndegr,nply); nodmg: in f8; "
             "ndegr: in i4 = shape(degr,0); nply: in i4 = shape(degr,1)"),
  TV_ROUTINE("gradualdegradation", GradualDegradation,
             "speak_t: inplace f8; sbottom_t: inplace f8; speak_c: inplace f8; sbottom_c: inplace f8; "
             "xctratio: in f8; a: in f8; b: in f8; u: in f8; v: in f8; nm: inplace f8; n: in f8; cjimp: in f8; "
             "alpha_t: in f8; alpha_c: in f8; beta_t: in f8; beta_c: in f8; gamma: in f8; lambda: in f8; "
             "de: inplace f8; df_t: inplace f8; df_c: inplace f8; degr_fac: in f8; dmgflag: in i4; "
             "isshear: in b1; noel: in i4; cjump_nf: inplace f8; lim: in f8"));

}  // namespace taviro::degradation
