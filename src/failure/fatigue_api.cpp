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

namespace taviro::fatigue {

// Cycle counting and cycle jumps.
TV_ROUTINES(fatigue, 20,
  TV_ROUTINE("cyclecount", CycleCount,
             "njimp: out f8; n: inout f8; maxcycle: in f8; time: in f8; time_calc: in f8; time_period: in f8; "
             "njimp_min: in f8; njimp_max: in f8; njimp_zul: in f8; ncycles: in i4; nmaxcycles: in i4; "
             "istep: in i4; nstep: in i4; jumpalgo: in i4; stepflag: in i4"),
  TV_ROUTINE("allowablecyclejump", AllowableCycleJump,
             "cjimp: out f8; speak: in f8; sbottom: inplace f8; ft: in f8; fc: in f8; f0: in f8; e0: in f8; "
             "eps_f: in f8; a: in f8; b: in f8; u: in f8; v: in f8; nm: in f8; alpha: in f8; beta: in f8; "
             "gamma: in f8; lambda: in f8; x_n: in f8; e_n: in f8; de: in f8; df: in f8; degr_fac: in f8; "
             "njimp_dtol: in f8"));

}  // namespace taviro::fatigue

namespace taviro::fatigue {

// The fatigue ply material point.
TV_ROUTINES(fatigue, 30,
  TV_ROUTINE("getshokrieh", GetShokrieh,
             "stress: inout f8(6); ddsdde: out f8(6,6); statev: inout f8(77); stran: in f8(6); dstran: in f8(6); "
             "props: in f8(nprops); time: in f8(2); dtime: in f8; "
             "temp: in f8 check(nprops==150 || nprops>=159); dtemp: in f8; noel: in i4; kstep: in i4(4); "
             "kinc: in i4; iszflag: in i4; idcflag: in i4; statev_backup: inout f8(77); "
             "nprops: in i4 = len(props) check(len(props)>=nprops && (nprops==150 || nprops>=159))"));

}  // namespace taviro::fatigue
