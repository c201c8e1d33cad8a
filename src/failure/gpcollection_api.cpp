// Python descriptions of the general failure criteria and resin laws of
// `gpcollection`.
#include "core/frame/descriptor.hpp"
#include "failure/gpcollection.hpp"

namespace taviro::gpcollection {

// The six ply-frame stress arguments in Nye order, shared by the two polynomial descriptors
// through string-literal concatenation. It is undefined right after the table so that the name
// stays local to it.
#define TV_STRESS6 "s11: in f8; s22: in f8; s33: in f8; s12: in f8; s13: in f8; s23: in f8; "

// The out entry rgp takes each criterion's return value. The gppolynomial defaults (xint 0.0,
// ptype 0) give Tsai-Wu with zero interaction terms, since 2·0·sqrt(F11 F22) is 0. The
// gppolycamanho default xint of 1.5 fails the |xint| <= 1 test, so u stays 0. For gpbauwens and
// gpdruckerprager, d is inplace because the laws read the caller's previous damage: Bauwens keeps
// max(f, d), and Drucker-Prager keeps max(0, d) unless the state has failed.
TV_ROUTINES(gpcollection, 10,
  TV_ROUTINE("gpmaxnominal", GPMaxNominal, "rgp: out f8; s11: in f8; xt11: in f8; xc11: in f8"),
  TV_ROUTINE("gpquadnominal", GPQuadNominal,
             "rgp: out f8; s11: in f8; s12: in f8; s13: in f8; xt11: in f8; x12: in f8; x13: in f8"),
  TV_ROUTINE("gplininteraction", GPLinInteraction,
             "rgp: out f8; s11: in f8; s22: in f8; s12: in f8; xt11: in f8; xc11: in f8; xt22: in f8; "
             "xc22: in f8; x12: in f8"),
  TV_ROUTINE("gpquadinteraction", GPQuadInteraction,
             "rgp: out f8; s11: in f8; s22: in f8; s12: in f8; xt11: in f8; xc11: in f8; xt22: in f8; "
             "xc22: in f8; x12: in f8"),
  TV_ROUTINE("gpnorrisinteraction", GPNorrisInteraction,
             "rgp: out f8; s11: in f8; s22: in f8; s12: in f8; xt11: in f8; xc11: in f8; xt22: in f8; "
             "xc22: in f8; x12: in f8"),
  TV_ROUTINE("gpyamadasuninteraction", GPYamadaSunInteraction,
             "rgp: out f8; s11: in f8; s12: in f8; s13: in f8; xt11: in f8; xc11: in f8; x12: in f8; x13: in f8"),
  TV_ROUTINE("gppolynomial", GPPolynomial,
             "rgp: out f8; " TV_STRESS6 "xt11: in f8; xc11: in f8; xt22: in f8; xc22: in f8; xt33: in f8; "
             "xc33: in f8; x12: in f8; x13: in f8; x23: in f8; xint: in f8 = 0.0; ptype: in i4 = 0"),
  TV_ROUTINE("gppolycamanho", GPPolyCamanho,
             "rgp: out f8; " TV_STRESS6 "xt11: in f8; xc11: in f8; xt22: in f8; xc22: in f8; "
             "x12: in f8; x13: in f8; x23: in f8; xint: in f8 = 1.5; ptype: in i4 = 0"),
  TV_ROUTINE("gpha", GPHa,
             "stress: in f8(6); xt: in f8; xc: in f8; np: in f8; d: out f8; di1: out f8; dmises: out f8; "
             "i1cr: out f8; misescr: out f8; life: out f8"),
  TV_ROUTINE("gpraghava", GPRaghava, "stress: in f8(6); xt: in f8; xc: in f8; d: out f8"),
  TV_ROUTINE("gpbauwens", GPBauwens, "stress: in f8(6); xt: in f8; xc: in f8; d: inplace f8"),
  TV_ROUTINE("gpdruckerprager", GPDruckerPrager,
             "stress: in f8(6); xt: in f8; xc: in f8; d: inplace f8; di1: inplace f8"));

#undef TV_STRESS6

}  // namespace taviro::gpcollection
