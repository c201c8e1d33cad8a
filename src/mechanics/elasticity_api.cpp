// Python descriptions of the elastic laws of `elasticity`.
#include "core/frame/descriptor.hpp"
#include "mechanics/elasticity.hpp"

namespace taviro::elasticity {

// A law with its stress count and property list; the anisotropic laws read
// at least the packed triangle of an ntens x ntens stiffness.
#define TV_LAW(t, props) \
  "stress: out " t "(ntens); strain: in " t "(ntens); props: in f8(" props "); ntens: in i4 = len(strain); " \
  "ndi: in i4; nprops: in i4 = len(props)"
// TV_LAW declares the common law arguments, with ntens and nprops defaulting to the array lengths.
// TV_TRIANGLE requires props to hold at least the packed triangle, so ntens 3 asks for max(nprops,
// 6) values and ntens 6 for max(nprops, 21). In the group below, the numerical tangent's tgref
// defaults to zeros, which prepare treats as no reference, and h defaults to 2.2e-16, which
// perturbation uses as given; the check admits only ntens 1 to 6.
#define TV_TRIANGLE "max(nprops,ntens*(ntens+1)/2)"

// Linear laws, the numerical tangent and the tension/compression selector.
TV_ROUTINES(elasticity, 10,
  TV_ROUTINE("getstressfromorthotropicelasticity", GetStressFromOrthotropicElasticity,
             TV_LAW("f8", "nprops")),
  TV_ROUTINE("real_getstressfromanisotropichyperelasticity", fGetStressFromAnisotropicHyperelasticity,
             TV_LAW("f8", TV_TRIANGLE)),
  TV_ROUTINE("cmplx_getstressfromanisotropichyperelasticity", cGetStressFromAnisotropicHyperelasticity,
             TV_LAW("c16", TV_TRIANGLE)),
  TV_ROUTINE("getnumericaltangent", GetNumericalTangent,
             "ddsdde: out f8(ntens,ntens); getstressfromelasticity: callback(stresspercmplx: inout c16(ntens); dstrainpercmplx: in c16(ntens); "
             "props: in f8(nprops); ntens: in i4 = len(stresspercmplx); ndi: in i4; nprops: in i4 = len(props)); "
             "props: in f8(nprops); stress1: in f8(ntens); stress0: in f8(ntens); dstrain: in f8(ntens); "
             "ntens: in i4 = len(stress1); "
             "ndi: in i4 check(ntens>=1 && ntens<=6); nprops: in i4 = len(props); istensor: in b1; tgref: in f8(ntens,ntens) = 0.0; "
             "h: in f8 = 2.2e-16; nmflag: in i4 = 0"),
  TV_ROUTINE("getcomponentstensioncompression", GetComponentsTensionCompression,
             "full_set: in f8(9); criterion: in f8(6); reduced_set: out f8(6)"));

// Isotropic nonlinear elastic laws: six strain components read, six
// stress components written.
#define TV_SIX(strain, nprops) \
  "stress: out f8(ntens); " strain ": in f8(max(ntens,6)); props: in f8(max(nprops," nprops ")); " \
  "ntens: in i4 = len(" strain "); ndi: in i4 check(ndi==3 && ntens==6); nprops: in i4 = len(props)"
// The tensor laws take the deviatoric strain as an ndi x ndi array.
#define TV_TENSOR "endstrandev: in f8(ndi,ndi)"
// stresstens is always 3 x 3, which matches the leading dimension 3 that split writes with; ndi
// defaults to the first extent of endstrandev.
#define TV_TENSOR_OUT "stresstens: out f8(3,3); ndi: in i4 = shape(endstrandev,0)"

// TV_SIX asks for at least six strain values and at least 5 properties (2 for the cubic law). Its
// check admits only ntens 6 with ndi 3, the only case dimensions_ok accepts. The cubic law's c and
// noel are declared but never read.
TV_ROUTINES(elasticity, 20,
  TV_ROUTINE("getstressfromnonlinearisotropic", GetStressFromNonlinearIsotropic, TV_SIX("strain", "5")),
  TV_ROUTINE("getstressfromisotropicviscoelasticity", GetStressFromIsotropicViscoElasticity,
             TV_SIX("strain", "5")),
  TV_ROUTINE("getlamestress", GetLameStress,
             "spureps: in f8; " TV_TENSOR "; g: in f8; komp: in f8; " TV_TENSOR_OUT),
  TV_ROUTINE("getkaestnerstress", GetKaestnerStress,
             "normdev: in f8; normvol: in f8; spureps: in f8; " TV_TENSOR "; g: in f8; gammag: in f8; "
             "gammak: in f8; komp: in f8; " TV_TENSOR_OUT),
  TV_ROUTINE("getkrausestress", GetKrauseStress,
             "normdev: in f8; normvol: in f8; spureps: in f8; " TV_TENSOR "; g: in f8; gammag: in f8; "
             "gammak: in f8; komp: in f8; " TV_TENSOR_OUT),
  TV_ROUTINE("getstressfromnonconstpoisson", GetStressFromNonConstPoisson,
             "normdev: in f8; normvol: in f8; spureps: in f8; " TV_TENSOR "; e: in f8; g: in f8; nu: in f8; "
             "num: in f8; gamma: in f8; " TV_TENSOR_OUT),
  TV_ROUTINE("getstressfromcubicelasticity", GetStressFromCubicElasticity,
             TV_SIX("endstran", "2") "; c: in f8(ntens,ntens); noel: in i4"));

// Pressure-dependent plasticity and the deviatoric-volumetric law.
#define TV_GRADIENT "stressvector: in f8(max(nstress,6*(nstress!=3 && nstress!=4))); "
// The stressvector length expression asks for nstress values when nstress is 3 or 4, and for at
// least six otherwise: nstress 5 gives max(5, 6) = 6, which matches the six values the gradients
// read for any other count.
#define TV_GRADIENT_COUNT "nstress: in i4 = len(stressvector)"
// The plasticity routine updates neweqplasticstrain in place and asks for at least eight
// properties; unlike the other routines, its nprops has no default. The resin law asks for at
// least five properties, since props(5) is its selector.
TV_ROUTINES(elasticity, 30,
  TV_ROUTINE("getderivatef", GetDerivateF,
             "getderivatef: out f8(6); " TV_GRADIENT "a0: in f8; a1: in f8; " TV_GRADIENT_COUNT),
  TV_ROUTINE("getderivateg", GetDerivateG,
             "getderivateg: out f8(6); " TV_GRADIENT "alpha: in f8; " TV_GRADIENT_COUNT),
  TV_ROUTINE("getstressfromplastitcity", GetStressFromPlastitcity,
             "stress: out f8(ntens); neweqplasticstrain: inplace f8; ddsdde: out f8(ntens,ntens); "
             "stran: in f8(ntens); dstran: in f8(ntens); props: in f8(max(nprops,8)); "
             "ntens: in i4 = len(stran); ndi: in i4 check(ntens==6 && ndi==3); nprops: in i4; temp: in f8"),
  TV_ROUTINE("getstressfromdevvoldecomposition", GetStressFromDevVolDecomposition,
             "stress: out f8(ntens); strain: in f8(ntens); props: in f8(max(nprops,5)); ntens: in i4 = len(strain); "
             "ndi: in i4 check(ntens==6 && ndi==3); nprops: in i4 = len(props); ddsdde: out f8(ntens,ntens)"));
#undef TV_GRADIENT
#undef TV_GRADIENT_COUNT

#undef TV_SIX
#undef TV_TENSOR
#undef TV_TENSOR_OUT
#undef TV_LAW
#undef TV_TRIANGLE

}  // namespace taviro::elasticity
