// Python descriptions of the element kinds and the element registration.
#include "core/frame/descriptor.hpp"
#include "fe/elementkinds.hpp"

namespace taviro::elementhandling {
TV_ROUTINES(elementhandling, 15,
  TV_ROUTINE("getabqelementkind", GetAbqElementKind, "getabqelementkind: out i4; elemtype: in str*"),
  TV_ROUTINE("getabqelementconnectivity", GetAbqElementConnectivity,
             "iele: inout i4 = 0; connectivity: in i4(nconnect); elemid: in i4; elemtype: in str*; "
             "nconnect: in i4 = len(connectivity)"));
}  // namespace taviro::elementhandling
