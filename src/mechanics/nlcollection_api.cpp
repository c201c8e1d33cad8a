// Python descriptions of the nonlinear property laws (`nlcollection`), the
// secant property dispatcher (`lamina`) and the in-situ strengths
// (`isscollection`).
#include "core/frame/descriptor.hpp"
#include "mechanics/nlcollection.hpp"

namespace taviro::nlcollection {
// A function's return value is listed first (e.g. "dnl: out f8"), then its parameters in signature
// order. recu_nlhahntsai sizes args to at least four, because FPHahnTsai always reads sig, eps, tg
// and beta. Its ns default 0 gives the plain dnl. For the temperature laws, ntrans defaults to
// (len(props) - 1) / 2, and the check keeps it non-negative and within props.
TV_ROUTINES(nlcollection, 10,
  TV_ROUTINE("nlkaestner", NLKaestner, "dnl: out f8; beta: in f8; eps: in f8"),
  TV_ROUTINE("nlkrause", NLKrause, "dnl: out f8; beta: in f8; eps: in f8"),
  TV_ROUTINE("pure_nlhahntsai", NLHahnTsai, "dnl: out f8; tg: in f8; beta: in f8; sig: in f8; eps: in f8"),
  TV_ROUTINE("recu_nlhahntsai", FPHahnTsai,
             "dout: out f8; args: in f8(max(na,4)); na: in i4 = len(args) check(len(args)>=na); "
             "ns: in i4 = 0"),
  TV_ROUTINE("nladam", NLAdam,
             "dnl: out f8; l: in f8; x: in f8; n: in f8; nf: in f8; alpha: in f8; beta: in f8; "
             "lg: in f8(2) = 0.25"),
  TV_ROUTINE("nlmahieux", NLMahieux,
             "nlmahieux: out f8; t: in f8; props: in f8(2*ntrans+1); m: in f8(ntrans); "
             "ntrans: in i4 = (len(props)-1)/2 check((len(props)-1)/2>=ntrans && ntrans>=0)"),
  TV_ROUTINE("nlgibson", NLGibson,
             "nlgibson: out f8; t: in f8; props: in f8(2*ntrans+1); xi: in f8(ntrans); "
             "ntrans: in i4 = (len(props)-1)/2 check((len(props)-1)/2>=ntrans && ntrans>=0)"));
}  // namespace taviro::nlcollection

namespace taviro::lamina {
// After the stress measures.
TV_ROUTINES(lamina, 50,
  TV_ROUTINE("getmatparambycurvefitting", GetMatParamByCurveFitting,
             "getmatparambycurvefitting: out f8; l: in f8; eta: in f8; stress0: in f8; strain0: in f8; "
             "dstrain: in f8; nlflag: in i4"));
}  // namespace taviro::lamina

namespace taviro::isscollection {
// tlim defaults to 7e-4 in the unit of the ply thickness t. Of the four gp defaults, InSituPuckPS
// reads only the second and fourth. The atod default repeats the C++ fallback (1.3, 0.7, 0, 1).
TV_ROUTINES(isscollection, 10,
  TV_ROUTINE("insitularc04", InSituLaRC04,
             "elastic: in f8(4); gxc: in f8(2); xt22: in f8; x12: in f8; t: in f8; ys: out f8(2); "
             "tlim: in f8 = 7e-4"),
  TV_ROUTINE("insitupuckps", InSituPuckPS,
             "xc: out f8; xc11: in f8; xc22: in f8; x12: in f8; theta: in f8; gp: in f8(4) = [0.3, 0.2, 0.15, 0.15]"),
  TV_ROUTINE("insituchanglessard", InSituChangLessard,
             "xt22: in f8; ilss: in f8; tratio: in f8; dtmin_d: in f8; ys: out f8(2); "
             "atod: in f8(4) = [1.3, 0.7, 0.0, 1.0]"));
}  // namespace taviro::isscollection
