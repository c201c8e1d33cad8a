// Python descriptions of `imageprocessing`.
#include "core/frame/descriptor.hpp"
#include "math/imageprocessing.hpp"

namespace taviro::imageprocessing {

// Results are described as out arguments named after their routine. The defaults repeat the C++
// ones: an xyorigin of 0.0 gives the same values as a null origin, and a proximity of 1e-05 equals
// tolerance. n and npoints are read from the array shapes, so Python callers pass only the arrays.
TV_ROUTINES(imageprocessing, 10,
  TV_ROUTINE("getpointonxyplane", GetPointOnXYPlane,
             "xycoord: out f8(2); point: in f8(3); origin: in f8(3); xyplane: in f8(3,3); theta: in f8"),
  TV_ROUTINE("polygon", Polygon,
             "polygon: out f8; px: in f8; py: in f8; xx: in f8(n); yy: in f8(n); n: in i4 = len(xx)"),
  TV_ROUTINE("projectedpointinpolygon", ProjectedPointInPolygon,
             "projectedpointinpolygon: out b1; point: in f8(3); xypairs: in f8(npoints,2); theta: in f8; "
             "refcoords: in f8(3); refcos: in f8(3,3); npoints: in i4 = shape(xypairs,0)"),
  TV_ROUTINE("ellipse", Ellipse,
             "ellipse: out f8; x: in f8; y: in f8; a: in f8; b: in f8; xyorigin: in f8(2) = 0.0"),
  TV_ROUTINE("rectangle", Rectangle,
             "rectangle: out f8; x: in f8; y: in f8; a: in f8; b: in f8; xyorigin: in f8(2) = 0.0"),
  TV_ROUTINE("projectedpointinshape", ProjectedPointInShape,
             "projectedpointinshape: out b1; point: in f8(3); a: in f8; b: in f8; theta: in f8; "
             "refcoords: in f8(3); refcos: in f8(3,3); shapeid: in i4"),
  TV_ROUTINE("line", Line,
             "line: out f8; x: in f8; y: in f8; a: in f8(2); b: in f8(2); proximity: in f8 = 1e-05"));

}  // namespace taviro::imageprocessing
