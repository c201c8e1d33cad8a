// Python descriptions of `evocollection`.
#include "core/frame/descriptor.hpp"
#include "failure/evocollection.hpp"

namespace taviro::evocollection {

// The check clauses refuse an nn outside 1..3, and a num that is negative or beyond len(d_old),
// before the kernels run. eps1 is inout because BiLinearEvolution keeps it for small lc. r_stiff
// defaults to 0.0, the same value used for a null pointer.
TV_ROUTINES(evocollection, 10,
  TV_ROUTINE("timeregularization", TimeRegularization,
             "d_old: in f8(num); d_new: in f8(num); dt_inc: in f8; reg_factor: in f8; d_reg: out f8(num); "
             "num: in i4 = len(d_old) check(len(d_old)>=num && num>=0)"),
  TV_ROUTINE("equivalentquadstressstrain", EquivalentQuadStressStrain,
             "scaleq: out f8; tens: in f8(6); nn: in i4 check(nn>=1 && nn<=3)"),
  TV_ROUTINE("bilinearevolution", BiLinearEvolution,
             "eps: in f8; eps0: in f8; sig_f: in f8; gc: in f8; lc: in f8; d: out f8; eps1: inout f8"),
  TV_ROUTINE("dgstrainrhead", DGStrainRhead,
             "dgstrainrhead: out f8; eps_c: in f8; gic: in f8; a11: in f8; r_stiff: in f8 = 0.0"));

}  // namespace taviro::evocollection
