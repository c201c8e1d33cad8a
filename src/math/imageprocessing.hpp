// Module `imageprocessing`: a 3-D point mapped into the 2-D coordinates of a
// reference plane, and 2-D points tested against plane shapes (closed
// polygon, ellipse, circle, rectangle or square, neighbourhood of a line
// segment).  The damage look-up calls these for every stored damage event,
// so nothing here allocates or reports.
//
// Reference plane: an origin point (3) and a 3 x 3 column-major matrix whose
// columns are the first and second in-plane base vectors and the normal,
// used as given (not normalised).  Angles theta are in degrees.
#pragma once

namespace taviro::imageprocessing {

inline constexpr double tolerance = 1e-5;  // default proximity of Line

// In-plane coordinates of `point`: the difference d = point - origin, with
// its part along the plane normal u x v removed (u = xyplane(:,1),
// v = xyplane(:,2)), taken to the local frame with rows u, v, w
// (w = xyplane(:,3)) and turned by -theta within the plane:
// x' = cos(theta) x + sin(theta) y, y' = -sin(theta) x + cos(theta) y for
// the components (x, y) along u and v.  Moving point and origin together
// changes nothing.  Every in-plane coordinate of the damage sets and of the
// impact load patch comes from this one map.
void GetPointOnXYPlane(double* xycoord, const double* point, const double* origin, const double* xyplane,
                       double theta);

// Crossing test of (px, py) against the closed polygon xx(n), yy(n): 0 when
// the point lies inside (or on an edge the crossing test counts as inside),
// -1 outside, -1 for n < 1.  Points on slanted edges give 0; on the unit
// square the top and right sides and the vertex (1, 1) give 0, the bottom and
// left sides and the other vertices -1.
double Polygon(double px, double py, const double* xx, const double* yy, int n);

// Polygon test of the point mapped into the reference plane by
// GetPointOnXYPlane; xypairs(npoints,2) holds x in column 1, y in column 2.
// True when Polygon gives at least 0.
bool ProjectedPointInPolygon(const double* point, const double* xypairs, double theta, const double* refcoords,
                             const double* refcos, int npoints);

// ((x - o1)/a)^2 + ((y - o2)/b)^2 with (o1, o2) = xyorigin ((0, 0) when
// omitted); at most 1 on and inside the ellipse.  A zero half-axis makes the
// ellipse a segment: a point on its line contributes 0 for that axis, any
// other point +inf.
double Ellipse(double x, double y, double a, double b, const double* xyorigin = nullptr);

// max(|x - o1| / |a|, |y - o2| / |b|) for half-widths a, b; at most 1 on and
// inside the rectangle.  The second quotient is taken only when it is
// greater than the first, so a NaN in either quotient gives the first (NaN
// when the first is NaN); zero half-widths are handled as in Ellipse.
double Rectangle(double x, double y, double a, double b, const double* xyorigin = nullptr);

// Whether the point, mapped into the reference plane, lies in the shape with
// half-axes a, b centred at the plane origin: shapeid 0 circle of radius
// max(a, b), 2 square of half-width max(a, b), 3 rectangle a x b, any other
// ellipse a x b.  True when the shape value lies in [0, 1] (boundary
// included; NaN false).
bool ProjectedPointInShape(const double* point, double a, double b, double theta, const double* refcoords,
                           const double* refcos, int shapeid);

// Proximity of (x, y) to the segment from a(2) to b(2), with tol = proximity
// (1e-5 when omitted) and mindistance the distance to the segment (to a
// before it, to b beyond it, else the perpendicular distance):
// mindistance < tol gives mindistance / |X - a| (at most 1), mindistance >
// tol gives mindistance + 1; exactly tol gives 2 (tol < 1), 1 (tol = 1) or
// 1 / |X - a| (tol > 1).  The point a itself gives 0; a zero-length segment
// measures the distance to a.
double Line(double x, double y, const double* a, const double* b, const double* proximity = nullptr);

}  // namespace taviro::imageprocessing
