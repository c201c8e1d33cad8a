// Argument descriptions shared by the solver-convention routines.
#pragma once

// The implicit-solver material list as a Python entry takes it (stress and
// state returned, the tangent an output).
#define TV_UMAT_ARGS                                                                                         \
  "stress: inout f8(ntens); statev: inout f8(nstatv); ddsdde: out f8(ntens,ntens); sse: inout f8; "           \
  "spd: inout f8; scd: inout f8; rpl: in f8; ddsddt: in f8(ntens); drplde: in f8(ntens); drpldt: in f8; "    \
  "stran: in f8(ntens); dstran: in f8(ntens); time: in f8(2); dtime: in f8; temp: in f8; dtemp: in f8; "     \
  "predef: in f8(1); dpred: in f8(1); materl: in str*80; ndi: in i4; nshr: in i4; "                        \
  "ntens: in i4 = len(stress); nstatv: in i4 = len(statev); props: in f8(nprops); "                        \
  "nprops: in i4 = len(props); coords: in f8(3); drot: in f8(3,3); pnewdt: inout f8; celent: in f8; "       \
  "dfgrd0: in f8(3,3); dfgrd1: in f8(3,3); noel: in i4; npt: in i4; kslay: in i4; kspt: in i4; "           \
  "jstep: in i4(4); kinc: in i4"

// The ANSYS USERMAT list as a Python entry takes it.
#define TV_USERMAT_ARGS                                                                                      \
  "matid: in i4; elemid: in i4; kdomintpt: in i4; klayer: in i4; ksectpt: in i4; ldstep: in i4; "           \
  "isubst: in i4; keycut: out i4; ndirect: in i4; nshear: in i4; ncomp: in i4 = len(stress); "              \
  "nstatev: in i4 = len(ustatev); nprop: in i4 = len(prop); time: in f8; dtime: in f8; temp: in f8; "        \
  "dtemp: in f8; stress: inplace f8(ncomp); ustatev: inplace f8(nstatev); dsdepl: out f8(ncomp,ncomp); "    \
  "sedel: inplace f8; sedpl: inplace f8; epseq: inplace f8; strain: in f8(ncomp); dstrain: in f8(ncomp); " \
  "epspl: in f8(ncomp); prop: in f8(nprop); coords: in f8(3); var0: in f8; defgrad_t: in f8(3,3); "          \
  "defgrad: in f8(3,3); tsstif: inplace f8(2); epszz: out f8; var1: in f8; var2: in f8; var3: in f8; "        \
  "var4: in f8; var5: in f8; var6: in f8; var7: in f8; var8: in f8"

// The point-block list.
#define TV_UPERMAT_ARGS                                                                                      \
  "stressnew: out f8(npoint,ndir+nshr); statenew: out f8(npoint,nstatev); "                                  \
  "stressold: in f8(npoint,ndir+nshr); stateold: in f8(npoint,nstatev); straininc: in f8(npoint,ndir+nshr); " \
  "props: in f8(nprops); steptime: in f8; totaltime: in f8; dt: in f8; matid: in i4; "                       \
  "npoint: in i4 = shape(stressold,0); ndir: in i4; nshr: in i4; nstatev: in i4 = shape(stateold,1); "        \
  "nprops: in i4 = len(props)"

// A material routine of the implicit-solver convention as a callee: arrays
// are views the callee may change, scalars it returns are taken back in the
// order sse, spd, scd, rpl, drpldt, pnewdt.
#define TV_UMAT_CALLBACK                                                                                     \
  "stress: inplace f8(ntens); statev: inplace f8(nstatv); ddsdde: inplace f8(ntens,ntens); sse: inout f8; "   \
  "spd: inout f8; scd: inout f8; rpl: inout f8; ddsddt: inplace f8(ntens); drplde: inplace f8(ntens); "       \
  "drpldt: inout f8; stran: in f8(ntens); dstran: in f8(ntens); time: in f8(2); dtime: in f8; temp: in f8; "  \
  "dtemp: in f8; predef: in f8(1); dpred: in f8(1); cmname: in str*80; ndi: in i4; nshr: in i4; "            \
  "ntens: in i4; nstatv: in i4; props: in f8(nprops); nprops: in i4; coords: in f8(3); drot: in f8(3,3); "    \
  "pnewdt: inout f8; celent: in f8; dfgrd0: in f8(3,3); dfgrd1: in f8(3,3); noel: in i4; npt: in i4; "       \
  "layer: in i4; kspt: in i4; jstep: in i4(4); kinc: in i4"
