// Python descriptions of the permanent-indentation laws of `permcollection`.
#include "core/frame/descriptor.hpp"
#include "failure/permcollection.hpp"

namespace taviro::permcollection {

// The three laws that return a value name it a0 as a leading out field; pisuresh instead lists a0
// and a1 after its inputs, in the order of its reference parameters, with lbnds and llesscrit as
// b1 flags.
TV_ROUTINES(permcollection, 10,
  TV_ROUTINE("piairbus", PIAirbus, "a0: out f8; tges: in f8; delarea: in f8"),
  TV_ROUTINE("pisuresh", PISuresh,
             "amax: in f8; acr: in f8; kcce: in f8; lbnds: in b1; llesscrit: in b1; a0: out f8; a1: out f8"),
  TV_ROUTINE("pitansunnonlinear", PITanSunNonLinear, "a0: out f8; amax: in f8; acr: in f8"),
  TV_ROUTINE("pitansunlinear", PITanSunLinear, "a0: out f8; amax: in f8; acr: in f8; ksc: in f8"));

}  // namespace taviro::permcollection
