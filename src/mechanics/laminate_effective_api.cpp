// Python descriptions of the effective stiffness of rotated stacks of `laminate`.
#include "core/frame/descriptor.hpp"
#include "mechanics/laminate_effective.hpp"

namespace taviro::laminate {

// Shared argument description of the five stack routines, with `out` naming each result array.
// nvols defaults to the length of volratios, and the check only requires it to lie between 0 and
// that length, so a call may use fewer layers than volratios holds.
#define TV_STACK(out)                                                                                 \
  "volratios: in f8(nvols); rotatedstiffnessmatrices: in f8(6,6,nvols); " out ": out f8(6,6); "      \
  "nvols: in i4 = len(volratios) check(len(volratios)>=nvols && nvols>=0)"

// Each routine is registered under its lowercase Python name with the same stack description,
// differing only in the output name; TV_STACK is undefined right after.
TV_ROUTINES(laminate, 40,
  TV_ROUTINE("getvoigteffectivestiffness", GetVoigtEffectiveStiffness, TV_STACK("cvoigt")),
  TV_ROUTINE("getreusseffectivestiffness", GetReussEffectiveStiffness, TV_STACK("creuss")),
  TV_ROUTINE("getsuneffectivestiffness", GetSunEffectiveStiffness, TV_STACK("csun")),
  TV_ROUTINE("getchoueffectivestiffness", GetChouEffectiveStiffness, TV_STACK("chou")),
  TV_ROUTINE("gethenryeffectivestiffness", GetHenryEffectiveStiffness, TV_STACK("chenry")));

#undef TV_STACK

}  // namespace taviro::laminate
