// Python descriptions of `prony`.
#include "core/frame/descriptor.hpp"
#include "mechanics/prony.hpp"

namespace taviro::prony {

// Each descriptor lists the routine's arguments in call order, and nc defaults to the length of
// curvefit. The check(nc>=8) states the bound below which CureRate refuses a coefficient list,
// since each Kamal-Sourour block takes eight values.
TV_ROUTINES(prony, 10,
  TV_ROUTINE("curerate", CureRate,
             "curerate: out f8; curvefit: in f8(nc); t: in f8 check(nc>=8); degree: in f8; degmax: in f8; "
             "nc: in i4 = len(curvefit)"),
  TV_ROUTINE("funcdegree", FuncDegree,
             "funcdegree: out f8; curvefit: in f8(nc); t1: in f8 check(nc>=8); degree0: in f8; timestep: in f8; "
             "degmax: in f8; nc: in i4 = len(curvefit)"),
  TV_ROUTINE("relaxation", Relaxation,
             "relaxation: out f8; dold: in f8; tau: in f8; shift: in f8; timestep: in f8; stiffness: in f8; "
             "pprony: in f8; strain: in f8"));

}  // namespace taviro::prony
