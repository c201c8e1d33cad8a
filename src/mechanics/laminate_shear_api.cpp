// Python descriptions of the transverse shear stiffness and through-thickness
// stress recovery of `laminate`.
#include "core/frame/descriptor.hpp"
#include "mechanics/laminate_shear.hpp"

namespace taviro::laminate {

// Argument spec of one ply stack, joined to the other pieces by string-literal concatenation.
// plyelastic is (9, nplies), so its second extent fixes the ply count that plyorientation and
// plythickness must then match.
#define TV_STACK_ARGS \
  "plyelastic: in f8(9,nplies); plyorientation: in f8(nplies); plythickness: in f8(nplies); "
// Takes nplies from axis 1 of plyelastic; shape axes count from 0, as the section counts below
// show. It has no trailing separator, so each spec that uses it places it last.
#define TV_STACK_COUNT "nplies: in i4 = shape(plyelastic,1)"
// Refuses ply numbers outside 1..nplies before the routine runs, so Python callers never reach the
// routines' own -2 out-of-range report. The check reads nplies, which the same spec must define.
#define TV_PLY_NUMBER "iply: in i4 check(iply>=1 && iply<=nplies); "
// Section form of the stack arguments: one column per section, with sectionlist holding the ply
// slots and the empty-slot marker.
#define TV_SECTION_ARGS \
  "sectionlist: in i4(nplies,nsec); plyorientation: in f8(nplies,nsec); plythickness: in f8(nplies,nsec); "
// Takes both counts from sectionlist (nplies, nsec), so every other section array must have the
// same ply and section extents. It ends with a separator so that optional arguments can follow.
#define TV_SECTION_COUNTS "nplies: in i4 = shape(sectionlist,0); nsec: in i4 = shape(sectionlist,1); "
// Per-ply z table and f table of one section, with three points per ply and shared ply boundaries.
// For example, 3 plies give 7 rows. The routines that use these tables derive nplies as
// (len(zcoord) - 1) / 2, which for 7 rows gives 3.
#define TV_TABLE_ARGS "zcoord: in f8(2*nplies+1); smallfmatrix: in f8(2*nplies+1,4); "

// Each routine is registered under its Python name. Its spec lists arguments in the C parameter
// order with intent, element type (f8 double, i4 int) and shape. Counts default from array shapes,
// and the pointer arguments that the header makes optional get explicit values here: method 1,
// thflag 0, xycurv zeros, and defint the largest i4 value.
TV_ROUTINES(laminate, 30,
  TV_ROUTINE("getpartialamatrix", GetPartialAMatrix,
             TV_STACK_ARGS "zcrd: in f8; " TV_PLY_NUMBER "aprt: out f8(3,3); " TV_STACK_COUNT),
  TV_ROUTINE("getpartialbmatrix", GetPartialBMatrix,
             TV_STACK_ARGS "zcrd: in f8; " TV_PLY_NUMBER "bprt: out f8(3,3); " TV_STACK_COUNT),
  TV_ROUTINE("getsmallfmatrix", GetSmallFMatrix,
             TV_STACK_ARGS "zcrd: in f8; fa: in f8(3,3); fb: in f8(3,3); " TV_PLY_NUMBER "smallf: out f8(2,2); "
             TV_STACK_COUNT),
  TV_ROUTINE("getshearcorrectfactors", GetShearCorrectFactors,
             "hlam: in f8(2,2); " TV_STACK_ARGS "sk: out f8(2); " TV_STACK_COUNT),
  TV_ROUTINE("gethmatrixshearcorrect", GetHMatrixShearCorrect,
             TV_STACK_ARGS "hshear: out f8(2,2); " TV_STACK_COUNT),
  TV_ROUTINE("gethmatriximprovedshear", GetHMatrixImprovedShear,
             TV_STACK_ARGS "hext2d: out f8(2,2); " TV_STACK_COUNT),
  TV_ROUTINE("gethmatrixquadrature", GetHMatrixQuadrature,
             TV_STACK_ARGS "hquad: out f8(2,2); " TV_STACK_COUNT),
  TV_ROUTINE("getsectionhmatrix", GetSectionHMatrix,
             TV_SECTION_ARGS "plyelastic: in f8(9,nplies,nsec); sehmatrix: out f8(2,2,nsec); " TV_SECTION_COUNTS
             "method: in i4 = 1; defint: in i4 = 2147483647"),
  TV_ROUTINE("getarbitrarylaminateintegral", GetArbitraryLaminateIntegral,
             "expo: in f8; plyprops: in f8(nprops,nplies); plyorientation: in f8(nplies); plyzcoord: in f8(nzcrd); "
             "plysectionpoint: in i4(nplies); xint: out f8(3,3,nzcrd); nzcrd: in i4 = len(plyzcoord); "
             "nplies: in i4 = shape(plyprops,1); nprops: in i4 = shape(plyprops,0); thflag: in i4 = 0"),
  TV_ROUTINE("getpartialabwithcurvature", getpartialabwithcurvature,
             "p0: in f8(3,pdim,nzcrd); p1: in f8(3,pdim,nzcrd); p2: in f8(3,pdim,nzcrd); ki: in f8; kj: in f8; "
             "pij: out f8(3,pdim,nzcrd); pdim: in i4 = shape(p0,1); nzcrd: in i4 = shape(p0,2)"),
  TV_ROUTINE("getpartialcdwithcurvature", GetPartialCDwithCurvature,
             "pij: in f8(3,ndim,nzcrd); plyprops: in f8(nprops,nplies); plyorientation: in f8(nplies); "
             "plyzcoord: in f8(nzcrd); plysectionpoint: in i4(nplies); ki: in f8; kj: in f8; cdflag: in i4; "
             "xij: out f8(3,ndim,nzcrd); ndim: in i4 = shape(pij,1); nzcrd: in i4 = shape(pij,2); "
             "nplies: in i4 = shape(plyprops,1); nprops: in i4 = shape(plyprops,0)"),
  TV_ROUTINE("getabdtilde", GetABDTilde,
             "a: in f8(3,3); b: in f8(3,3); d: in f8(3,3); atstar: out f8(3,3); btstar: out f8(3,3); "
             "dtstar: out f8(3,3)"),
  TV_ROUTINE("getpartialfg", GetPartialFG,
             "p1: in f8(3,3,nzcrd); p2: in f8(3,3,nzcrd); tstar1: in f8(3,3); tstar2: in f8(3,3); fgflag: in i4; "
             "fg: out f8(3,3,nzcrd); nzcrd: in i4 = shape(p1,2)"),
  TV_ROUTINE("getsectionfmatrix", GetSectionFMatrix,
             TV_SECTION_ARGS "plyzcoord: in f8(2*nplies+1,nsec); plyelastic: in f8(9,nplies,nsec); "
             "plysmallf: out f8(2*nplies+1,4,nsec); " TV_SECTION_COUNTS "defint: in i4 = 2147483647"),
  TV_ROUTINE("getarbitrarysectionfg", GetArbitrarySectionFG,
             TV_SECTION_ARGS "plyzcoord: in f8(2*nplies+1,nsec); plyelastic: in f8(9,nplies,nsec); csflag: in i4; "
             "fgflag: in i4; fg: out f8(2*nplies+1,4,nsec); " TV_SECTION_COUNTS
             "xycurv: in f8(2) = [0.0, 0.0]; defint: in i4 = 2147483647"),
  TV_ROUTINE("getarbitrarysmallf", GetArbitrarySmallF,
             TV_PLY_NUMBER "zpos: in f8; " TV_TABLE_ARGS "afmat: out f8(2,2); nplies: in i4 = (len(zcoord)-1)/2"),
  TV_ROUTINE("getext2dshearstress", GetExt2DShearStress,
             "r: in f8(2); plyorientation: in f8(nplies); smallfmatrix: in f8(2*nplies+1,4); nspt: in i4; "
             "xytss: out f8(nplies*nspt,2); nplies: in i4 = len(plyorientation)"),
  TV_ROUTINE("getnormalstressfrombottom", GetNormalStressFromBottom,
             "rdx: in f8(2); rdy: in f8(2); " TV_TABLE_ARGS "s33: out f8(2*nplies+1); "
             "nplies: in i4 = (len(zcoord)-1)/2"),
  TV_ROUTINE("getnormalstressfromtop", GetNormalStressFromTop,
             "rdx: in f8(2); rdy: in f8(2); s33bc: in f8; " TV_TABLE_ARGS "s33: out f8(2*nplies+1); "
             "nplies: in i4 = (len(zcoord)-1)/2"),
  TV_ROUTINE("getintegralofmembranenormalstress", GetIntegralOfMembraneNormalStress,
             "sbt: in f8(2*nplies); plyzcoord: in f8(nzcrd); plysectionpoint: in i4(nplies); ki: in f8; kj: in f8; "
             "sint: out f8(nzcrd); nzcrd: in i4 = len(plyzcoord); nplies: in i4 = len(plysectionpoint)"));

#undef TV_STACK_ARGS
#undef TV_STACK_COUNT
#undef TV_PLY_NUMBER
#undef TV_SECTION_ARGS
#undef TV_SECTION_COUNTS
#undef TV_TABLE_ARGS

}  // namespace taviro::laminate
