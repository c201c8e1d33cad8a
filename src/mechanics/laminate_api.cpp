// Python descriptions of the classical lamination theory of `laminate`.
#include "core/frame/descriptor.hpp"
#include "mechanics/laminate.hpp"

namespace taviro::laminate {

// The three ply arrays of a stack, nine property rows per ply. Every user of this text defaults
// nplies to shape(plyelastic,1), the column count.
#define TV_STACK_ARGS \
  "plyelastic: in f8(9,nplies); plyorientation: in f8(nplies); plythickness: in f8(nplies); "

// An entry named after its routine declares the return value; the other entries follow the C++
// parameter order. Shape defaults spare the caller the counts. For example, a 4 x 2 sectionlist
// gives nplies 4, nsec 2 and a 9 x 2 plyzcoord. The optional pointer arguments receive their
// values here: offsets 0.0, defint 2147483647 (the same as kUnsetInt), and tcflag false. Only the
// first character of slflag is examined.
TV_ROUTINES(laminate, 10,
  TV_ROUTINE("getplyzcoord", GetPlyZCoord,
             "getplyzcoord: out f8; plythickness: in f8(nplies); iply: in i4; zpos: in i4; "
             "nplies: in i4 = len(plythickness); refoffset: in f8 = 0.0"),
  TV_ROUTINE("getsectionzcoord", GetSectionZCoord,
             "sectionlist: in i4(nplies,nsec); plythickness: in f8(nplies,nsec); "
             "plyzcoord: out f8(2*nplies+1,nsec); nplies: in i4 = shape(sectionlist,0); "
             "nsec: in i4 = shape(sectionlist,1); defint: in i4 = 2147483647"),
  TV_ROUTINE("getamatrix", GetAMatrix,
             TV_STACK_ARGS "a: out f8(3,3); nplies: in i4 = shape(plyelastic,1)"),
  TV_ROUTINE("getbmatrix", GetBMatrix,
             TV_STACK_ARGS "b: out f8(3,3); nplies: in i4 = shape(plyelastic,1)"),
  TV_ROUTINE("getdmatrix", GetDMatrix,
             TV_STACK_ARGS "d: out f8(3,3); nplies: in i4 = shape(plyelastic,1)"),
  TV_ROUTINE("geteffectiveplatestiffness", GetEffectivePlateStiffness,
             "geteffectiveplatestiffness: out f8; " TV_STACK_ARGS "nplies: in i4 = shape(plyelastic,1)"),
  TV_ROUTINE("getabdmatrix", GetABDMatrix,
             "a: in f8(3,3); b: in f8(3,3); d: in f8(3,3); abd: out f8(6,6)"),
  TV_ROUTINE("getreducedbendingstiffness", GetReducedBendingStiffness,
             "a: in f8(3,3); b: in f8(3,3); d: in f8(3,3); dred: out f8(3,3)"),
  TV_ROUTINE("getengconstsfromabdmatrix", GetEngConstsFromABDMatrix,
             "abd: in f8(6,6); h: in f8; eng: out f8(8); tcflag: in b1 = 0"),
  TV_ROUTINE("getsublaminatestack", GetSubLaminateStack,
             "plythickness: in f8(nplies); intface: in i4; sublamstack: out i4(2); "
             "nplies: in i4 = len(plythickness)"),
  TV_ROUTINE("getsublaminatexmatrix", GetSubLaminateXMatrix,
             "slflag: in str*1; " TV_STACK_ARGS "sublamstack: in i4(2); xsub: out f8(3,3); "
             "nplies: in i4 = shape(plyelastic,1)"),
  TV_ROUTINE("getvmatrix", GetVMatrix,
             "plyorientation: in f8(nplies); plythickness: in f8(nplies); v: out f8(4,3); "
             "nplies: in i4 = len(plyorientation)"),
  TV_ROUTINE("getplystrain", GetPlyStrain,
             "se: in f8(6); plyzcoord: in f8(nzcrd); plystrain: out f8(3,nzcrd); "
             "nzcrd: in i4 = len(plyzcoord)"),
  TV_ROUTINE("getsectionstrain", GetSectionStrain,
             "se: in f8(6); plyorientation: in f8(nplies); plythickness: in f8(nplies); "
             "plystrain: out f8(3,3*nplies); nplies: in i4 = len(plyorientation); reference: in f8 = 0.0"),
  TV_ROUTINE("getplybottomtopstress", GetPlyBottomTopStress,
             "sestress: in f8(6,nzcrd); plysectionpoint: in i4(nplies); sbt: out f8(6,2*nplies); "
             "nzcrd: in i4 = shape(sestress,1); nplies: in i4 = len(plysectionpoint)"));

#undef TV_STACK_ARGS

}  // namespace taviro::laminate
