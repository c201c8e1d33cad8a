// Python descriptions of the shell kinematics.
#include "core/frame/descriptor.hpp"
#include "fe/shellkinematics.hpp"

namespace taviro::elementhandling {
// Each entry pairs a routine with a descriptor string that lists its parameters in call order,
// each with its direction (in or out), its element type (f8 or i4) and its shape. Sizes such as
// inodes and mdof are given as defaults read from the shape of an input array, counting dimensions
// from 0. For example, ncoords of shape (3, 8) gives inodes = shape(ncoords, 1) = 8, so the
// quadrilateral path is taken, and nmotion of shape (6, 8) gives mdof = 6 and inodes = 8. An out
// array's shape is built from these sizes, such as nshape(inodes, 6).
TV_ROUTINES(elementhandling, 30,
  TV_ROUTINE("shelljacobian", ShellJacobian,
             "ncoords: in f8(3,inodes); xi: in f8; eta: in f8; jac: out f8(2,2); nshape: out f8(inodes,6); "
             "inodes: in i4 = shape(ncoords,1)"),
  TV_ROUTINE("shelljacobianinverse", ShellJacobianInverse, "jac: in f8(2,2); jacinv: out f8(2,2)"),
  TV_ROUTINE("shellfirstderivjacobian", ShellFirstDerivJacobian, "jac: in f8(2,2); jac1: out f8(3,3)"),
  TV_ROUTINE("shellfirstderivjacobianinverse", ShellFirstDerivJacobianInverse,
             "jac1: in f8(3,3); jac1inv: out f8(3,3)"),
  TV_ROUTINE("shellsecondderivjacobian", ShellSecondDerivJacobian,
             "nshape: in f8(inodes,6); ncoords: in f8(3,inodes); xi: in f8; eta: in f8; jac2: out f8(3,2); "
             "inodes: in i4 = shape(nshape,0)"),
  TV_ROUTINE("shellbmatrix", ShellBMatrix,
             "ncoords: in f8(3,inodes); xi: in f8; eta: in f8; b: out f8(8,40); "
             "inodes: in i4 = shape(ncoords,1)"),
  TV_ROUTINE("shellxderivbmatrix", ShellxDerivBMatrix,
             "ncoords: in f8(3,inodes); xi: in f8; eta: in f8; xderivb: out f8(2,40); "
             "inodes: in i4 = shape(ncoords,1)"),
  TV_ROUTINE("shellyderivbmatrix", ShellyDerivBMatrix,
             "ncoords: in f8(3,inodes); xi: in f8; eta: in f8; yderivb: out f8(2,40); "
             "inodes: in i4 = shape(ncoords,1)"),
  TV_ROUTINE("shellxderivshearforces", ShellxDerivShearForces,
             "u: in f8(40); hmat: in f8(2,2); ncoords: in f8(3,inodes); xi: in f8; eta: in f8; "
             "xderivr: out f8(2); inodes: in i4 = shape(ncoords,1)"),
  TV_ROUTINE("shellyderivshearforces", ShellyDerivShearForces,
             "u: in f8(40); hmat: in f8(2,2); ncoords: in f8(3,inodes); xi: in f8; eta: in f8; "
             "yderivr: out f8(2); inodes: in i4 = shape(ncoords,1)"),
  TV_ROUTINE("getcurvatures", GetCurvatures,
             "nshape: in f8(inodes,6); lncoords: in f8(inodes,3); delta: out f8; kappa: out f8(2); "
             "inodes: in i4 = shape(nshape,0)"),
  TV_ROUTINE("getdisplacementvector", GetDisplacementVector,
             "nmotion: in f8(mdof,inodes); u: out f8(40); "
             "inodes: in i4 = shape(nmotion,1); mdof: in i4 = shape(nmotion,0)"));
}  // namespace taviro::elementhandling
