/*
 * Publishes to Python the kind constants of the types module, the error record of errorhandling as
 * shared variables, and the two routines that clear and fill that record.
 */
#include "core/errorhandling.hpp"
#include "core/frame/descriptor.hpp"
#include "core/kinds.hpp"

namespace taviro::errorhandling {
using namespace taviro::frame;

TV_VARIABLES(types, 10,
  constant("cb", types::cb), constant("i2", types::i2), constant("i4", types::i4), constant("i8", types::i8),
  constant("sp", types::sp), constant("dp", types::dp), constant("qp", types::qp));

TV_VARIABLES(errorhandling, 10,
  allocatable("errintv", errintv), allocatable("errrealv", errrealv), allocatable("errasciim", errasciim),
  character("errstring", errstring), scalar("errstat", errstat));

// pyerr is inout with a default of 0 in the descriptor; xerr prints and ends the process whenever
// pyerr points at 0.
TV_ROUTINES(errorhandling, 20,
  TV_ROUTINE("rsxerr", rsxerr, "reset: out i4; lop: in b1"),
  TV_ROUTINE("xerr", xerr,
             "lop: in i4; xerrmsg: in str*80; intv: in i4(:); realv: in f8(:); asciim: in i4(:,:); "
             "pyerr: inout i4 = 0"));

}  // namespace taviro::errorhandling
