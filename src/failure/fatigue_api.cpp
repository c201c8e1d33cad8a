// Python descriptions of the fatigue routines of `fatigue`.
#include "core/frame/descriptor.hpp"
#include "failure/fatigue.hpp"

namespace taviro::fatigue {

// Property set, life fraction and equivalent stress.  The property list
// holds 150 values, or at least 159 with the temperature law; the check sits
// on `temp` as well so that a defaulted `nprops` is refused too.
TV_ROUTINES(fatigue, 10,
  TV_ROUTINE("getshokriehproperties", GetShokriehProperties,
             "props: in f8(nprops); temp: in f8 check(nprops==150 || nprops>=159); eprops: out f8(9); xfprops: out f8(9); epsfprops: out f8(9); "
             "alpha_t: out f8(6); alpha_c: out f8(6); beta_t: out f8(6); beta_c: out f8(6); lambda: out f8(6); "
             "gamma: out f8(6); a: out f8(6); b: out f8(6); u: out f8(6); v: out f8(6); eta: out f8; "
             "degr_fac: out f8; "
             "nprops: in i4 = len(props) check(len(props)>=nprops && (nprops==150 || nprops>=159))"),
  TV_ROUTINE("getfatiguelife", GetFatigueLife,
             "eq_min: in f8; eq_max: in f8; a_woehler: in f8; exp_woehler: in f8; alpha: in f8; dn: in f8; "
             "nf: inplace f8; life: inplace f8; noel: in i4"),
  TV_ROUTINE("getequivalentfatiguestress", GetEquivalentFatigueStress,
             "stress: in f8(6); xt: in f8; xc: in f8; np: in f8; eq_stress: inplace f8"));

}  // namespace taviro::fatigue
