// The step-kind lookup every reader of the step plan goes through.
#include "check.hpp"
#include "core/datahandling.hpp"
#include "core/errorhandling.hpp"
#include "core/state.hpp"
#include "drivers/jobcontrol.hpp"

using namespace taviro;

TEST(step_kind_lookup) {
  int istat = 0, reset = 0;
  datahandling::DeallocAll(istat);
  errorhandling::rsxerr(reset, true);
  CHECK(toplevel::StepKind(1) == -1);  // no table: no report
  CHECK(errorhandling::errstat == 0);
  jobdata::nsteps = 2;
  state::allocate(jobdata::stepid, 2);
  jobdata::stepid(1) = 0;
  jobdata::stepid(2) = 3;
  CHECK(toplevel::StepKind(2) == 3);
  CHECK(toplevel::StepKind(3) == -1);
  CHECK(errorhandling::errstat == -2);
  errorhandling::rsxerr(reset, true);
  CHECK(toplevel::StepKind(0) == -1);  // reported once per job
  CHECK(errorhandling::errstat == 0);
  // A table longer than nsteps is read only up to nsteps.
  jobdata::nsteps = 1;
  CHECK(toplevel::StepKind(2) == -1);
  datahandling::DeallocAll(istat);
}

int main() { return check::run_all(); }
