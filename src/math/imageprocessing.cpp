#include "math/imageprocessing.hpp"

#include <cmath>
#include <limits>

#include "core/array.hpp"
#include "math/arith.hpp"
#include "math/rotation.hpp"

namespace taviro::imageprocessing {

namespace {

// d / a for one axis of a shape; a zero half-axis collapses the shape onto
// its line, where d = 0 contributes 0 (not 0/0).
double axis_ratio(double d, double a) {
  if (a == 0.0 && d == 0.0) return 0.0;
  return d / a;
}

}  // namespace

void GetPointOnXYPlane(double* xycoord, const double* point, const double* origin, const double* xyplane,
                       double theta) {
  // The turn by theta is a turn within the plane: about the third local
  // axis, applied to the local components.
  static constexpr double kLocalNormal[3] = {0.0, 0.0, 1.0};
  auto P = cmat(xyplane, 3, 3);
  const double* u = &P(1, 1);
  const double* v = &P(1, 2);
  const double* w = &P(1, 3);
  double d[3], p[3], t[9], q[3], r[9], s[3];
  for (int i = 0; i < 3; ++i) d[i] = point[i] - origin[i];
  math::CoordinateProjection(u, v, d, p);  // d without its part along the normal
  math::GetTransformationMatrix(t, u, v, w);
  math::MatrixVectorProduct(t, p, q, 3, 3);
  math::GetRotationMatrix(r, kLocalNormal, theta * math::dtor);
  math::VectorMatrixProduct(q, r, s, 3, 3);  // s = R^T q
  xycoord[0] = s[0];
  xycoord[1] = s[1];
}

double Polygon(double px, double py, const double* xx, const double* yy, int n) {
  if (n < 1) return -1.0;
  double r = -1.0;
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    const double xi = xx[i] - px, yi = yy[i] - py;
    const double xj = xx[j] - px, yj = yy[j] - py;
    const bool yi_up = yi >= 0.0, yj_up = yj >= 0.0;
    const bool xi_right = xi >= 0.0, xj_right = xj >= 0.0;
    if (!(yi_up || yj_up) || xi_right == xj_right) continue;
    if (yi_up && yj_up) {
      // The edge crosses the vertical half-line above the point.
      r = -r;
      continue;
    }
    // Height, relative to the point, where the edge meets its vertical line
    // (the two ends lie on either side of it, so xj != xi).
    const double c = (yi * xj - xi * yj) / (xj - xi);
    if (c > 0.0) r = -r;
    else if (c == 0.0) return 0.0;  // on this edge
  }
  return r > 0.0 ? 0.0 : -1.0;
}

bool ProjectedPointInPolygon(const double* point, const double* xypairs, double theta, const double* refcoords,
                             const double* refcos, int npoints) {
  if (npoints < 1) return false;
  double xy[2];
  GetPointOnXYPlane(xy, point, refcoords, refcos, theta);
  auto XY = cmat(xypairs, npoints, 2);
  return Polygon(xy[0], xy[1], &XY(1, 1), &XY(1, 2), npoints) >= 0.0;
}

double Ellipse(double x, double y, double a, double b, const double* xyorigin) {
  const double o1 = xyorigin ? xyorigin[0] : 0.0;
  const double o2 = xyorigin ? xyorigin[1] : 0.0;
  const double ex = axis_ratio(x - o1, a);
  const double ey = axis_ratio(y - o2, b);
  return ex * ex + ey * ey;
}

double Rectangle(double x, double y, double a, double b, const double* xyorigin) {
  const double o1 = xyorigin ? xyorigin[0] : 0.0;
  const double o2 = xyorigin ? xyorigin[1] : 0.0;
  const double q1 = axis_ratio(std::fabs(x - o1), std::fabs(a));
  const double q2 = axis_ratio(std::fabs(y - o2), std::fabs(b));
  // The second quotient only when it is greater: a NaN in either gives the
  // first.
  return q2 > q1 ? q2 : q1;
}

bool ProjectedPointInShape(const double* point, double a, double b, double theta, const double* refcoords,
                           const double* refcos, int shapeid) {
  const double r = a > b ? a : b;
  double xy[2];
  GetPointOnXYPlane(xy, point, refcoords, refcos, theta);
  double value;
  switch (shapeid) {
    case 0: value = Ellipse(xy[0], xy[1], r, r); break;
    case 2: value = Rectangle(xy[0], xy[1], r, r); break;
    case 3: value = Rectangle(xy[0], xy[1], a, b); break;
    default: value = Ellipse(xy[0], xy[1], a, b); break;
  }
  return value >= 0.0 && value <= 1.0;
}

double Line(double x, double y, const double* a, const double* b, const double* proximity) {
  const double tol = proximity ? *proximity : tolerance;
  const double ab[2] = {b[0] - a[0], b[1] - a[1]};
  const double ax[2] = {x - a[0], y - a[1]};
  const double bx[2] = {x - b[0], y - b[1]};
  const double len = math::VectorNorm(ab, 2);
  // Position of the foot point along the segment; a segment of length 0
  // measures from a.
  const double distance = len == 0.0 ? 0.0 : math::ScalarProjection(ax, ab, 2);
  const double hypotenuse = math::VectorNorm(ax, 2);
  double mindistance;
  if (distance <= 0.0) {
    mindistance = hypotenuse;
  } else if (distance < len) {
    // The perpendicular distance sqrt(hypotenuse^2 - distance^2), formed
    // as |ab x ax| / |ab|: the difference of squares cancels for points
    // near a long segment (and may even turn negative by rounding).
    mindistance = std::fabs(ab[0] * ax[1] - ab[1] * ax[0]) / len;
  } else {
    mindistance = math::VectorNorm(bx, 2);
  }
  if (mindistance < tol) return hypotenuse == 0.0 ? 0.0 : mindistance / hypotenuse;
  if (mindistance > tol) return mindistance + 1.0;
  if (mindistance == tol) {
    if (tol < 1.0) return 2.0;
    if (tol == 1.0) return 1.0;
    return 1.0 / hypotenuse;
  }
  return std::numeric_limits<double>::quiet_NaN();
}

}  // namespace taviro::imageprocessing
