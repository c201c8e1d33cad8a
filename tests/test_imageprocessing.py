"""Plane-shape tests of `_taviro.imageprocessing`.

References: closed forms for points in the global xy plane, a numpy
evaluation of the in-plane map on random (scipy) frames, an even-odd ray-casting test for random points off the
polygon edges, and the point-to-segment distance from numpy.
"""

import numpy as np
import pytest
from scipy.spatial.transform import Rotation

from conftest import check_routines

_taviro = pytest.importorskip("_taviro")
ip = _taviro.imageprocessing

RNG = np.random.default_rng(11)
I3 = np.eye(3)
ROUTINES = ["getpointonxyplane", "polygon", "projectedpointinpolygon", "ellipse", "rectangle",
            "projectedpointinshape", "line"]


def test_signatures_and_order():
    check_routines("imageprocessing", ROUTINES)

SQUARE = ([0.0, 1.0, 1.0, 0.0], [0.0, 0.0, 1.0, 1.0])


# ------------------------------------------------------ plane mapping

@pytest.mark.parametrize("theta,expected", [(0.0, [3.0, 4.0]), (90.0, [4.0, -3.0]), (180.0, [-3.0, -4.0])])
def test_getpointonxyplane_published_case(theta, expected):
    xy = ip.getpointonxyplane([4.0, 6.0, 9.0], [1.0, 2.0, 3.0], I3, theta)
    np.testing.assert_allclose(xy, expected, atol=1e-14)


@pytest.mark.parametrize("alpha,theta", [(0.0, 30.0), (25.0, -45.0), (140.0, 12.5)])
def test_getpointonxyplane_in_the_global_xy_plane(alpha, theta):
    a = np.radians(alpha)
    plane = np.asfortranarray(np.column_stack([[np.cos(a), np.sin(a), 0], [-np.sin(a), np.cos(a), 0], [0, 0, 1]]))
    origin = np.array([0.5, -1.0, 2.0])
    point = np.array([2.0, 1.5, -4.0])
    d = point - origin
    x, y = d @ plane[:, 0], d @ plane[:, 1]
    t = np.radians(theta)
    expected = [np.cos(t) * x + np.sin(t) * y, -np.sin(t) * x + np.cos(t) * y]
    np.testing.assert_allclose(ip.getpointonxyplane(point, origin, plane, theta), expected, atol=1e-13)


def _plane_map(point, origin, plane, theta):
    """Independent numpy map: the components along u and v of point - origin
    with its part along the normal u x v removed, turned by -theta in the
    plane."""
    u, v = plane[:, 0], plane[:, 1]
    d = point - origin
    m = np.cross(u, v)
    d = d - np.dot(d, m) / np.dot(m, m) * m
    x, y = d @ u, d @ v
    t = np.radians(theta)
    return np.array([np.cos(t) * x + np.sin(t) * y, -np.sin(t) * x + np.cos(t) * y])


def _random_frame(rng):
    """A random orthonormal frame (columns u, v, w) that is not the global
    xy plane, a random origin and angle."""
    plane = np.asfortranarray(Rotation.random(random_state=rng).as_matrix())
    return plane, rng.normal(scale=5.0, size=3), rng.uniform(-180, 180)


@pytest.mark.parametrize("seed", range(4))
def test_getpointonxyplane_general_plane(seed):
    rng = np.random.default_rng(seed)
    for _ in range(25):
        plane, origin, theta = _random_frame(rng)
        point = rng.normal(scale=5.0, size=3)
        xy = ip.getpointonxyplane(point, origin, plane, theta)
        np.testing.assert_allclose(xy, _plane_map(point, origin, plane, theta), atol=1e-12)
        # moving point and origin together changes nothing
        shift = rng.normal(scale=20.0, size=3)
        np.testing.assert_allclose(ip.getpointonxyplane(point + shift, origin + shift, plane, theta), xy,
                                   atol=1e-12)
        # a point at (x, y) along (u, v), lifted off the plane, comes back turned by -theta
        x, y, h = rng.normal(scale=3.0, size=3)
        lifted = origin + x * plane[:, 0] + y * plane[:, 1] + h * plane[:, 2]
        t = np.radians(theta)
        np.testing.assert_allclose(ip.getpointonxyplane(lifted, origin, plane, theta),
                                   [np.cos(t) * x + np.sin(t) * y, -np.sin(t) * x + np.cos(t) * y],
                                   atol=1e-12)


@pytest.mark.parametrize("shift", [(0.0, 0.0, 0.0), (0.0, 5.0, 0.0)])
def test_getpointonxyplane_plane_x_z(shift):
    """Plane x-z (u = x, v = z, w = -y) at 90 degrees: the point 1 along u
    lies at (0, -1), wherever point and origin stand together."""
    plane = np.asfortranarray(np.column_stack([[1.0, 0, 0], [0, 0, 1.0], [0, -1.0, 0]]))
    s = np.array(shift)
    np.testing.assert_allclose(ip.getpointonxyplane(s + [1.0, 0, 0], s, plane, 90.0), [0.0, -1.0], atol=1e-15)
    # an ellipse 2 x 0.5 turned by 90 degrees in that plane holds the point 1.9 along v
    assert ip.projectedpointinshape(s + [0.0, 0.0, 1.9], 2.0, 0.5, 90.0, s, plane, 1) == 1
    assert ip.projectedpointinshape(s + [1.9, 0.0, 0.0], 2.0, 0.5, 90.0, s, plane, 1) == 0
    pairs = np.asfortranarray(np.column_stack(SQUARE))  # (x, z) = (-0.5, 0.25) maps to (0.25, 0.5)
    assert ip.projectedpointinpolygon(s + [-0.5, 3.0, 0.25], pairs, 90.0, s, plane) == 1


# ------------------------------------------------------------ polygon

@pytest.mark.parametrize(
    "p,expected",
    [((0.5, 0.5), 0.0), ((2.0, 0.5), -1.0), ((0.5, 1.0), 0.0), ((1.0, 0.5), 0.0), ((1.0, 1.0), 0.0),
     ((0.5, 0.0), -1.0), ((0.0, 0.5), -1.0), ((0.0, 0.0), -1.0), ((1.0, 0.0), -1.0), ((0.0, 1.0), -1.0),
     ((0.5, -0.5), -1.0), ((-0.1, 0.5), -1.0)],
)
def test_polygon_unit_square(p, expected):
    xs, ys = SQUARE
    assert ip.polygon(p[0], p[1], xs, ys) == expected
    assert ip.polygon(p[0], p[1], xs[::-1], ys[::-1]) == expected  # clockwise
    assert ip.polygon(p[0], p[1], xs + xs[:1], ys + ys[:1]) == expected  # closed list


def test_polygon_slanted_edge_and_empty():
    assert ip.polygon(1.0, 1.0, [0.0, 2.0, 0.0], [0.0, 0.0, 2.0]) == 0.0
    assert ip.polygon(1.5, 1.0, [0.0, 2.0, 0.0], [0.0, 0.0, 2.0]) == -1.0
    assert ip.polygon(0.0, 0.0, np.zeros(0), np.zeros(0)) == -1.0


def _ray_cast(px, py, xs, ys):
    inside = False
    n = len(xs)
    for i in range(n):
        x1, y1, x2, y2 = xs[i], ys[i], xs[(i + 1) % n], ys[(i + 1) % n]
        if (y1 > py) != (y2 > py) and px < x1 + (py - y1) * (x2 - x1) / (y2 - y1):
            inside = not inside
    return inside


def test_polygon_star_against_ray_casting():
    k = np.arange(10)
    r = np.where(k % 2 == 0, 2.0, 0.8)
    xs, ys = r * np.cos(k * np.pi / 5 + 0.1), r * np.sin(k * np.pi / 5 + 0.1)
    pts = RNG.uniform(-2.2, 2.2, size=(400, 2))
    for px, py in pts:
        assert (ip.polygon(px, py, xs, ys) == 0.0) == _ray_cast(px, py, xs, ys)


def test_polygon_explicit_extent():
    # The first three vertices of the square form a triangle.
    xs, ys = SQUARE
    assert ip.polygon(0.8, 0.2, xs, ys[:3], 3) == 0.0
    assert ip.polygon(0.2, 0.8, xs, ys[:3], 3) == -1.0


@pytest.mark.parametrize("p,inside", [((0.5, 0.5), 1), ((0.5, 1.0), 1), ((1.0, 0.5), 1), ((0.5, 0.0), 0),
                                      ((2.0, 0.5), 0)])
def test_projectedpointinpolygon(p, inside):
    pairs = np.asfortranarray(np.column_stack(SQUARE))
    got = ip.projectedpointinpolygon([p[0], p[1], 0.7], pairs, 0.0, [0.0, 0.0, 0.0], I3)
    assert got == inside and isinstance(got, int)


def test_projectedpointinpolygon_turned_and_empty():
    # Turned by 90 degrees, the point (-0.5, 0.25) maps to (0.25, 0.5).
    pairs = np.asfortranarray(np.column_stack(SQUARE))
    assert ip.projectedpointinpolygon([-0.5, 0.25, 0.0], pairs, 90.0, np.zeros(3), I3) == 1
    assert ip.projectedpointinpolygon([0.5, 0.5, 0.0], np.zeros((0, 2)), 0.0, np.zeros(3), I3) == 0


# ------------------------------------------------ ellipse, rectangle

def test_ellipse_and_rectangle_values():
    assert ip.ellipse(1.0, 0.0, 2.0, 1.0) == 0.25
    assert ip.ellipse(2.0, 1.0, 2.0, 1.0, xyorigin=[1.0, 1.0]) == 0.25
    assert ip.rectangle(1.0, -3.0, 2.0, 4.0) == 0.75
    assert ip.rectangle(1.0, -3.0, -2.0, -4.0) == 0.75
    assert ip.rectangle(4.0, 0.0, 2.0, 4.0, xyorigin=[1.0, 0.0]) == 1.5


@pytest.mark.parametrize("shape", ["ellipse", "rectangle"])
def test_zero_half_width_is_a_segment(shape):
    f = getattr(ip, shape)
    assert f(0.0, 0.5, 0.0, 1.0) == pytest.approx(0.25 if shape == "ellipse" else 0.5)
    assert f(0.1, 0.5, 0.0, 1.0) == np.inf


@pytest.mark.parametrize("x,y,a,b,expected", [
    (0.5, np.nan, 1.0, 1.0, 0.5),       # NaN second quotient: the first is returned
    (0.5, 0.25, 1.0, np.nan, 0.5),
    (np.nan, 0.5, 1.0, 1.0, np.nan),    # NaN first quotient stays
    (1.0, -3.0, np.nan, 4.0, np.nan),
    (0.5, 0.5, 1.0, 1.0, 0.5),          # equal quotients
])
def test_rectangle_with_nan_quotients(x, y, a, b, expected):
    np.testing.assert_equal(ip.rectangle(x, y, a, b), expected)



@pytest.mark.parametrize("shapeid,inside", [(0, 1), (1, 0), (2, 1), (3, 1), (7, 0), (-1, 0)])
def test_projectedpointinshape_published_case(shapeid, inside):
    got = ip.projectedpointinshape([1.5, 0.9, 0.0], 2.0, 1.0, 0.0, np.zeros(3), I3, shapeid)
    assert got == inside
    assert ip.ellipse(1.5, 0.9, 2.0, 1.0) == pytest.approx(1.3725)


@pytest.mark.parametrize("shapeid", [0, 1, 2, 3])
def test_projectedpointinshape_boundary_is_inside(shapeid):
    assert ip.projectedpointinshape([2.0, 0.0, 0.0], 2.0, 1.0, 0.0, np.zeros(3), I3, shapeid) == 1
    assert ip.projectedpointinshape([2.0 + 1e-12, 0.0, 0.0], 2.0, 1.0, 0.0, np.zeros(3), I3, shapeid) == 0
    assert ip.projectedpointinshape([np.nan, 0.0, 0.0], 2.0, 1.0, 0.0, np.zeros(3), I3, shapeid) == 0


def test_projectedpointinshape_turned_frame():
    # An ellipse 2 x 1 turned by 90 degrees covers (0, 1.9) but not (1.9, 0).
    assert ip.projectedpointinshape([0.0, 1.9, 0.0], 2.0, 1.0, 90.0, np.zeros(3), I3, 1) == 1
    assert ip.projectedpointinshape([1.9, 0.0, 0.0], 2.0, 1.0, 90.0, np.zeros(3), I3, 1) == 0


# --------------------------------------------------------------- line

@pytest.mark.parametrize("p,expected", [((5.0, 1e-6), 2e-7), ((5.0, 1.0), 2.0), ((12.0, 0.0), 3.0),
                                        ((-1.0, 0.0), 2.0), ((5.0, 0.0), 0.0)])
def test_line_published_cases(p, expected):
    assert ip.line(p[0], p[1], [0.0, 0.0], [10.0, 0.0]) == pytest.approx(expected, rel=1e-3)


def _segment_distance(p, a, b):
    ab, ap = b - a, p - a
    t = np.clip(np.dot(ap, ab) / np.dot(ab, ab), 0.0, 1.0)
    return np.linalg.norm(p - (a + t * ab))


def test_line_against_segment_distance():
    a, b = np.array([1.0, -2.0]), np.array([4.0, 3.0])
    for p in RNG.uniform(-3, 6, size=(200, 2)):
        d = _segment_distance(p, a, b)
        got = ip.line(p[0], p[1], a, b, proximity=0.5)
        if d < 0.5:
            assert got == pytest.approx(d / np.linalg.norm(p - a), rel=1e-9, abs=1e-12)
        else:
            assert got == pytest.approx(d + 1.0, rel=1e-12)


def test_line_point_on_slanted_segment_is_not_nan():
    a, b = [0.1, 0.2], [0.7, 0.9]
    for t in np.linspace(0.05, 0.95, 19):
        x, y = a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])
        got = ip.line(x, y, a, b)
        assert 0.0 <= got < 1e-6


@pytest.mark.parametrize("tol,expected", [(0.5, 2.0), (1.0, 1.0), (2.0, 1.0 / 12.0)])
def test_line_distance_exactly_at_the_proximity(tol, expected):
    # Beyond b along the segment: mindistance |X - b| equals tol exactly.
    assert ip.line(10.0 + tol, 0.0, [0.0, 0.0], [10.0, 0.0], proximity=tol) == expected


def test_line_long_segment_keeps_small_distances():
    # 1e-6 off a segment 2000 long, 1000 from a: no cancellation.
    got = ip.line(1000.0, 1e-6, [0.0, 0.0], [2000.0, 0.0])
    assert got == pytest.approx(1e-9, rel=1e-9)
    assert ip.line(1000.0, 2e-5, [0.0, 0.0], [2000.0, 0.0]) == pytest.approx(1.0 + 2e-5, rel=1e-15)


def test_line_degenerate_inputs():
    # At the first end point: no distance at all.
    assert ip.line(0.0, 0.0, [0.0, 0.0], [10.0, 0.0]) == 0.0
    # A segment of length 0 measures the distance to its point.
    assert ip.line(3.0, 4.0, [0.0, 0.0], [0.0, 0.0]) == 6.0
    assert ip.line(1e-6, 0.0, [0.0, 0.0], [0.0, 0.0]) == 1.0
    assert ip.line(0.0, 0.0, [0.0, 0.0], [0.0, 0.0]) == 0.0
