// Python descriptions of the ply failure evaluators of `damage`.  Ply and
// section indices outside the tables are refused before the call.
#include "core/frame/descriptor.hpp"
#include "failure/plyfailure.hpp"

namespace taviro::damage {

// Each descriptor starts with the two outputs, in the order of the two leading reference
// parameters of the routine it describes.
#define TV_RESULT(f, r) f ": out f8; " r ": out f8; "
// Layer is bounded by nlayer followed by the suffix `last`; delamination passes "-1", so with
// nlayer 4 only layers 1 to 3 pass and ply layer + 1 always exists.
#define TV_INDICES(from, last) \
  "layer: in i4 check(layer>=1 && layer<=nlayer" last "); isec: in i4 check(isec>=1 && isec<=nsec); "
// The extents come from axes 1 and 2 of the named (rows, nlayer, nsec) table; the text ends
// without a separator, so anything after it must begin with "; ", as the matrix-cracking entry
// does.
#define TV_EXTENTS(from) "nlayer: in i4 = shape(" from ",1); nsec: in i4 = shape(" from ",2)"
#define TV_PLYSTRESS "plystress: in f8(6); "
#define TV_PSPROPS "psprops: in f8(10,nlayer,nsec); "
#define TV_PEPROPS "peprops: in f8(9,nlayer,nsec); "
#define TV_ORIENT "plyorientation: in f8(nlayer,nsec); "

// The count 5 must match the number of routine descriptions that follow.
TV_ROUTINES(damage, 5,
  TV_ROUTINE("generalfailure", GeneralFailure,
             TV_RESULT("fgp", "rgp") TV_PLYSTRESS TV_PSPROPS TV_ORIENT TV_INDICES("psprops", "")
             "gpflag: in i4; " TV_EXTENTS("psprops")),
  TV_ROUTINE("fiberbreakage", FiberBreakage,
             TV_RESULT("ffb", "rfb") TV_PLYSTRESS TV_PEPROPS TV_PSPROPS TV_ORIENT TV_INDICES("peprops", "")
             "fbflag: in i4; " TV_EXTENTS("peprops")),
  TV_ROUTINE("matrixcracking", MatrixCracking,
             TV_RESULT("fmc", "rmc") TV_PLYSTRESS TV_PEPROPS TV_PSPROPS "pdprops: in f8(nprops,nlayer,nsec); "
             TV_ORIENT TV_INDICES("peprops", "") "mcflag: in i4; " TV_EXTENTS("peprops")
             "; nprops: in i4 = shape(pdprops,0); outtheta: inout f8 = -1.0; "
             "defreal: in f8 = 1.7976931348623157e308"),
  TV_ROUTINE("delamination", Delamination,
             TV_RESULT("fdel", "rdel") "s33i: in f8; lplystress: in f8(6); uplystress: in f8(6); "
             TV_PEPROPS TV_PSPROPS TV_ORIENT "plythickness: in f8(nlayer,nsec); "
             TV_INDICES("peprops", "-1") "delflag: in i4; " TV_EXTENTS("peprops")),
  TV_ROUTINE("corecrushing", CoreCrushing,
             TV_RESULT("fcc", "rcc") TV_PLYSTRESS TV_PSPROPS TV_ORIENT TV_INDICES("psprops", "")
             "ccflag: in i4; " TV_EXTENTS("psprops")));

#undef TV_RESULT
#undef TV_INDICES
#undef TV_EXTENTS
#undef TV_PLYSTRESS
#undef TV_PSPROPS
#undef TV_PEPROPS
#undef TV_ORIENT

}  // namespace taviro::damage
