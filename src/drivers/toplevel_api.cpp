// Python descriptions of the job-control entry.
#include "core/frame/descriptor.hpp"
#include "drivers/jobcontrol.hpp"

namespace taviro::toplevel {
// Registers three job-control entries. exflag and mpi_rank default to 0. i_array and r_array hold
// at least 4 and 3 entries whatever niarray and nrarray say, and those counts default to the array
// lengths.
TV_ROUTINES(toplevel, 10,
  TV_ROUTINE("uexternaldb_iocontrol", UEXTERNALDB_IOControl,
             "lop: in i4; lrestart: in i4; time: in f8(2); dtime: in f8; kstep: in i4; kinc: in i4; exflag: in i4 = 0"),
  TV_ROUTINE("vexternaldb_iocontrol", VUEXTERNALDB_IOControl,
             "k: in i4; i_array: in i4(max(niarray,4)); "
             "r_array: in f8(max(nrarray,3)); niarray: in i4 = len(i_array); "
             "nrarray: in i4 = len(r_array); mpi_rank: in i4 = 0"),
  TV_ROUTINE("uaccess_iocontrol", UACCESS_IOControl, "lop: in i4; dtime: in f8"));
}  // namespace taviro::toplevel
