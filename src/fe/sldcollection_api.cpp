// Python descriptions of the surface loads and amplitudes.
#include "core/frame/descriptor.hpp"
#include "fe/sldcollection.hpp"

namespace taviro::sldcollection {
// Each entry pairs a Python-visible name with the C++ routine it calls and a signature string. The
// string gives each argument's intent (in, out or inout), its type (f8, i4, b1 or str*80) and, for
// arrays, its shape. nimp is filled in from the shape of cprops and ndata from the length of
// xydata. elemid and skip default to 0. The single-value surface-load laws return their result
// under the routine's own name. The pyramidal and uniform laws take element lengths where the
// other laws take contact radii.
TV_ROUTINES(sldcollection, 10,
  TV_ROUTINE("dsload", dsload,
             "alpha: out f8; t_user: inout f8(3); kstep: in i4; coords: in f8(3); dircos: in f8(3,3); "
             "cprops: in f8(:,:); dprops: inout f8(:,:); nimp: in i4 = shape(cprops,1) check(1); elemid: in i4 = 0"),
  TV_ROUTINE("deload", deload,
             "alpha: out f8; t_user: inout f8(3); kstep: in i4; kinc: in i4; time: in f8(2); noel: in i4; "
             "npt: in i4; coords: in f8(3); dircos: in f8(3,3); jltyp: in i4; sname: in str*80; "
             "cprops: in f8(:,:); dprops: inout f8(:,:); nimp: in i4 = shape(cprops,1) check(1)"),
  TV_ROUTINE("cload", cload, "f: out f8; ldflag: inout i4; cforce: in f8; sname: in str*80"),
  TV_ROUTINE("camplitude", camplitude,
             "amp: out f8; xydata: in f8(:); xvalue: in f8; ndata: in i4 = len(xydata) check(1); skip: in b1 = 0"),
  TV_ROUTINE("chysteresis", chysteresis,
             "amp: out f8; passed: inout f8; xydata: in f8(:); xvalue: in f8; ndata: in i4 = len(xydata) check(1); "
             "skip: in b1 = 0"),
  TV_ROUTINE("hertziansurfaceload", hertziansurfaceload,
             "hertziansurfaceload: out f8; f: in f8; rcorr: in f8; scorr: in f8; r0: in f8; s0: in f8; "
             "rcontradius: in f8; scontradius: in f8"),
  TV_ROUTINE("parabolicsurfaceload", parabolicsurfaceload,
             "parabolicsurfaceload: out f8; f: in f8; rcorr: in f8; scorr: in f8; r0: in f8; s0: in f8; "
             "rcontradius: in f8; scontradius: in f8"),
  TV_ROUTINE("cosinesurfaceload", cosinesurfaceload,
             "cosinesurfaceload: out f8; f: in f8; rcorr: in f8; scorr: in f8; r0: in f8; s0: in f8; "
             "rcontradius: in f8; scontradius: in f8"),
  TV_ROUTINE("sinesurfaceload", sinesurfaceload,
             "sinesurfaceload: out f8; f: in f8; rcorr: in f8; scorr: in f8; r0: in f8; s0: in f8; "
             "rcontradius: in f8; scontradius: in f8"),
  TV_ROUTINE("pyramidalsurfaceload", pyramidalsurfaceload,
             "pyramidalsurfaceload: out f8; f: in f8; rcorr: in f8; scorr: in f8; r0: in f8; s0: in f8; "
             "relementlength: in f8; selementlength: in f8"),
  TV_ROUTINE("uniformsurfaceload", uniformsurfaceload,
             "uniformsurfaceload: out f8; f: in f8; relementlength: in f8; selementlength: in f8"));
}  // namespace taviro::sldcollection
