// Python descriptions of the worker check-in routines; they open `utility`.
#include "core/checkin.hpp"
#include "core/frame/descriptor.hpp"

namespace taviro::utility {

TV_ROUTINES(utility, 10,
  TV_ROUTINE("processlock", ProcessLock, "processlock: out b1; procid: in i4; maxid: in i4; wflag: in i4 = 0"),
  TV_ROUTINE("processunlock", ProcessUnLock, "ierror: out i4"));

}  // namespace taviro::utility
