// Python descriptions of `fracture`.
#include "core/frame/descriptor.hpp"
#include "failure/fracture.hpp"

namespace taviro::fracture {

// The gc array length is max(n,3), and n defaults to len(gc), so at least three energies are read.
// The checks refuse an n outside 3..len(gc) and a baseid outside 1..3.
TV_ROUTINES(fracture, 10,
  TV_ROUTINE("getequivalentmixedmodeerr", GetEquivalentMixedModeERR,
             "geq: out f8; traction: in f8(3); gc: in f8(max(n,3)); n: in i4 = len(gc) check(len(gc)>=n && n>=3)"),
  TV_ROUTINE("getcrackstatus", GetCrackStatus,
             "crckstatus: out i4; svoigt: in f8(6); nrot: in f8(3); phi: in f8; "
             "baseid: in i4 check(baseid>=1 && baseid<=3)"));

}  // namespace taviro::fracture
