// Python descriptions of the routines of `datahandling`.
#include "core/datahandling.hpp"
#include "core/frame/descriptor.hpp"

namespace taviro::datahandling {

// Registers the four allocation and release routines under lower-case Python names; each
// descriptor string lists the arguments in call order with direction and kind, matching the C++
// parameters.
TV_ROUTINES(datahandling, 10,
  TV_ROUTINE("allocateelementdata", AllocateElementData, "istat: out i4; knodes: in i4; kelem: in i4"),
  TV_ROUTINE("allocatenodaldata", AllocateNodalData, "istat: out i4; kdof: in i4; knodes: in i4; kelem: in i4"),
  TV_ROUTINE("allocatedamagedata", AllocateDamageData, "istat: out i4; kplies: in i4; ksec: in i4; kdmg: in i4"),
  TV_ROUTINE("deallocall", DeallocAll, "istat: out i4"));

}  // namespace taviro::datahandling
