// Python descriptions of the job-control entry.
#include "core/frame/descriptor.hpp"
#include "drivers/jobcontrol.hpp"

namespace taviro::toplevel {
TV_ROUTINES(toplevel, 10,
  TV_ROUTINE("uexternaldb_iocontrol", UEXTERNALDB_IOControl,
             "lop: in i4; lrestart: in i4; time: in f8(2); dtime: in f8; kstep: in i4; kinc: in i4; exflag: in i4 = 0"));
}  // namespace taviro::toplevel
