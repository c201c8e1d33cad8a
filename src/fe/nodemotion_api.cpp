// Python descriptions of the node-motion capture, element lengths, truss
// geometry and polygon mid-points.
#include "core/frame/descriptor.hpp"
#include "fe/nodemotion.hpp"

namespace taviro::elementhandling {
// Describes the seven routines of nodemotion.hpp for Python under their lower-case names. Each
// descriptor lists the arguments in call order with direction, element type and shape. ndim,
// nblock and npt default to a shape or length of the arrays passed, so Python callers may omit
// them. defreal defaults to the largest double, the marker the header gives for a motion that was
// not given.
TV_ROUTINES(elementhandling, 60,
  TV_ROUTINE("getnodesmotion", GetNodesMotion,
             "ntraction: in f8(3,nblock); nrotation: in f8(ndim,nblock); nodeid: in i4(nblock); "
             "ndim: in i4 = shape(nrotation,0); nblock: in i4 = len(nodeid); defreal: in f8 = 1.7976931348623157e308"),
  TV_ROUTINE("shelltractiontransformation", ShellTractionTransformation,
             "ntrac: inplace f8(3); nrot: inplace f8(ndim); ti: in f8(3,3); tcurv: in f8(3,3); ndim: in i4 = len(nrot)"),
  TV_ROUTINE("gethex8elemlength", GetHex8ElemLength,
             "elemlength: out f8(3); matcos: in f8(3,3); nodalcoord: in f8(3,8)"),
  TV_ROUTINE("getquad4elemlength", GetQuad4ElemLength,
             "elemlength: out f8(3); tdirect: in f8(3,3); nodalcoord: in f8(3,4)"),
  TV_ROUTINE("gettruss3transformationmatrix", GetTruss3TransformationMatrix,
             "te: out f8(2,6); nodalcoord: in f8(3,2)"),
  TV_ROUTINE("gettruss3elemlength", GetTruss3ElemLength, "elemlength: out f8; nodalcoord: in f8(3,2)"),
  TV_ROUTINE("getcenternodes", GetCenterNodes,
             "center: out f8(ndim,npt); vertices: in f8(ndim,npt); ndim: in i4 = shape(vertices,0); "
             "npt: in i4 = shape(vertices,1)"));
}  // namespace taviro::elementhandling
