// Python descriptions of the sublaminate buckling routines of `sublaminate`.
#include "core/frame/descriptor.hpp"
#include "mechanics/sublaminate.hpp"

namespace taviro::sublaminate {

// Registers the six coefficient-table routines and the two Ritz-matrix builders under lower-case
// Python names. Each string lists the arguments in call order, with direction, element type (i4
// integer, f8 double) and array extents; every table routine takes one integer selector and fills
// one 6 x 6 output.
TV_ROUTINES(sublaminate, 10,
  TV_ROUTINE("getkkellipse", GetKKEllipse, "kktype: in i4; kk: out f8(6,6)"),
  TV_ROUTINE("getkkrectangle", GetKKRectangle, "kktype: in i4; kk: out f8(6,6)"),
  TV_ROUTINE("getkkrecttang", GetKKRectTang, "kktype: in i4; kk: out f8(6,6)"),
  TV_ROUTINE("getkgellipse", GetKGEllipse, "kgtype: in i4; kg: out f8(6,6)"),
  TV_ROUTINE("getkgrectangle", GetKGRectangle, "kgtype: in i4; kg: out f8(6,6)"),
  TV_ROUTINE("getkgrecttang", GetKGRectTang, "kgtype: in i4; kg: out f8(6,6)"),
  TV_ROUTINE("getsubkk", GetSubKK,
             "dred: in f8(3,3); a: in f8; b: in f8; dshape: in i4; subkk: out f8(6,6)"),
  TV_ROUTINE("getsubkg", GetSubKG,
             "nglob: in f8(3); abd: in f8(6,6); abdinv: in f8(6,6); a: in f8; b: in f8; dangle: in f8; "
             "dshape: in i4; subkg: out f8(6,6)"));

// Registers the three analysis routines. An argument written with '= ...' is filled in when the
// caller leaves it out. nplies comes from the ply extent of plyelastic, or from delamdds plus one
// because delamdds has one entry per interface. ndmg and nsec come from delamdds and
// comprstrength. defint falls back to 2147483647, the sentinel the header gives for ending a
// section's ply list.
TV_ROUTINES(sublaminate, 20,
  TV_ROUTINE("getsublambucklingstrain", GetSubLamBucklingStrain,
             "dsize: in f8(3); nglob: in f8(3); plyelastic: in f8(9,nplies); plyorientation: in f8(nplies); "
             "plythickness: in f8(nplies); dshape: in i4; eps: out f8; nx: out f8; eigvec: out f8(6); "
             "nplies: in i4 = shape(plyelastic,1)"),
  TV_ROUTINE("delaminatedbucklinganalysis", DelaminatedBucklingAnalysis,
             "comprstrength: in f8; plyelastic: in f8(9,nplies); plyorientation: in f8(nplies); "
             "plythickness: in f8(nplies); plydelamination: in f8(3,nplies-1); plydshape: in i4(nplies-1); "
             "epsbuck: out f8; bukrealdatalist: out f8(12,nplies-1); bukintdatalist: out i4(4,nplies-1); "
             "nplies: in i4 = shape(plyelastic,1)"),
  TV_ROUTINE("getbukdatafromdds", GetBukDataFromDDS,
             "bukrealdatalist: out f8(12,nplies-1,ndmg,nsec); bukintdatalist: out i4(4,nplies-1,ndmg,nsec); "
             "delamdds: in f8(3,nplies-1,ndmg); plydshape: in i4(nplies-1,ndmg); comprstrength: in f8(nsec); "
             "plyelastic: in f8(9,nplies,nsec); plyorientation: in f8(nplies,nsec); "
             "plythickness: in f8(nplies,nsec); sectionlist: in i4(nplies,nsec); "
             "ndmg: in i4 = shape(delamdds,2); nplies: in i4 = shape(delamdds,1)+1; "
             "nsec: in i4 = len(comprstrength); defint: in i4 = 2147483647"));

}  // namespace taviro::sublaminate
