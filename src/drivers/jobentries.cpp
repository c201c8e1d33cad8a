// The explicit solver's job-control entry and the reduced entry that only
// clears the interlaminar tables or ends the job.
#include <algorithm>
#include <cstring>
#include <string>

#include "core/state.hpp"
#include "drivers/jobcontrol.hpp"
#include "fe/elementframes.hpp"
#include "io/iohandling.hpp"

namespace taviro::toplevel {

namespace {

// Operation of job control for each explicit code 0..6.
constexpr int kOperation[7] = {0, 5, 7, 1, 2, 6, 3};

std::string trimmed_jobpath() {
  std::string p(jobdata::jobfilepath, strnlen(jobdata::jobfilepath, sizeof(jobdata::jobfilepath)));
  p.erase(p.find_last_not_of(' ') + 1);
  return p;
}

}  // namespace

void VUEXTERNALDB_IOControl(int k, const int* i_array, const double* r_array, int niarray, int nrarray,
                            const int* mpi_rank) {
  (void)niarray;
  (void)nrarray;
  if (k < 0 || k > 6) return;  // codes the explicit solver does not send
  const bool other_rank = mpi_rank != nullptr && *mpi_rank != 0;
  if (other_rank && !(jobdata::stepid.allocated() && (k == 4 || k == 5))) return;
  const int kstep = i_array[2];
  const int kinc = i_array[3];
  const double time[2] = {r_array[1], r_array[0]};
  const double dtime = r_array[2];
  if (k == 1) jobdata::stepcount = std::max(jobdata::stepcount, kstep);
  const int exflag = 1;
  UEXTERNALDB_IOControl(kOperation[k], 0, time, dtime, kstep, kinc, &exflag);
  if (k == 0) {
    iohandling::getabqdatafromfile(trimmed_jobpath() + ".dat");
  } else if (k == 5 && jobdata::stepid.allocated() && kstep >= 1 && StepKind(kstep) == 0) {
    int nshell = 0;
    int ierror = 0;
    elementhandling::GetElementReferenceData(nshell, ierror, 1);
  }
}

void UACCESS_IOControl(int lop, double /*dtime*/) {
  if (lop == 2) {
    ClearIncrementTables(false);
  } else if (lop == 3) {
    const double time[2] = {0.0, 0.0};
    UEXTERNALDB_IOControl(3, 0, time, 0.0, 0, 0);  // frees the moving-average tables too
  }
}

}  // namespace taviro::toplevel
