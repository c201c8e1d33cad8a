// Python descriptions of the box-beam entry routines.
#include "boxbeam/boxbeamio.hpp"
#include "core/frame/descriptor.hpp"

namespace taviro::boxbeamio {

TV_ROUTINES(boxbeamio, 10,
  TV_ROUTINE("box_initialize", Box_Initialize, "nw: in i4 = 100; ng: in i4 = 100; nz: in i4 = 100"),
  TV_ROUTINE("box_getxsection", Box_GetXSection, ""));

}  // namespace taviro::boxbeamio
