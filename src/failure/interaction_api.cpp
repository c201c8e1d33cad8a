// Python descriptions of the impact contact laws of `interaction`.
#include "core/frame/descriptor.hpp"
#include "failure/interaction.hpp"

namespace taviro::interaction {

// A list shorter than the law reads is refused: by the check on the flag when
// `numargs` is omitted, by the check on `numargs` when it is given.
TV_ROUTINES(interaction, 10,
  TV_ROUTINE("contactstiffness", ContactStiffness,
             "args: in f8(numargs); csflag: in i4 check(len(args)>=13); k: out f8; eeff: out f8; "
             "numargs: in i4 = len(args) check(len(args)>=numargs && numargs>=13)"),
  TV_ROUTINE("contactlaw", ContactLaw,
             "xold: in f8; args: in f8(numargs); clflag: in i4 check(len(args)>=7); fx: out f8; dfx: out f8; "
             "numargs: in i4 = len(args) check(len(args)>=numargs && numargs>=7)"),
  TV_ROUTINE("contactdepth", ContactDepth,
             "indentation: out f8; args: in f8(numargs); cdflag: in i4 check(len(args)>=3 && (cdflag!=2 || len(args)>=4)); "
             "numargs: in i4 = len(args) check(len(args)>=numargs && numargs>=3 && (cdflag!=2 || numargs>=4))"),
  TV_ROUTINE("contactradius", ContactRadius,
             "radius: out f8; args: in f8(numargs); "
             "cdflag: in i4 check(len(args)>=3 && (cdflag<5 || cdflag>6 || len(args)>=4)); "
             "numargs: in i4 = len(args) "
             "check(len(args)>=numargs && numargs>=3 && (cdflag<5 || cdflag>6 || numargs>=4))"),
  TV_ROUTINE("contactarea", ContactArea,
             "dprops: inout f8(12,nimp); coord: in f8(3); noel: in i4; nimp: in i4 = shape(dprops,1); "
             "elemlength: in f8(3) = -1.0"),
  TV_ROUTINE("gethugonoitelasticlimit", GetHugonoitElasticLimit,
             "gethugonoitelasticlimit: out f8; yc: in f8; nu: in f8"));

}  // namespace taviro::interaction
