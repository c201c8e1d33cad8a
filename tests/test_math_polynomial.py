"""Polynomials, geometry, interpolation front ends, integration and
differentiation of `_taviro.math`.

Independent oracles: numpy.polyfit and numpy.roots, numpy.interp and
numpy.trapezoid, scipy.interpolate.PchipInterpolator, math.comb, and closed
forms for the geometry.  The paths that end the process (abscissae that are
not strictly increasing, too few points, no evaluation points) run in a
child interpreter.
"""
import math as pymath
import os
import subprocess
import sys

from fractions import Fraction

import numpy as np
import pytest
from scipy.interpolate import PchipInterpolator

from conftest import check_routines, fortran as F

_taviro = pytest.importorskip("_taviro")
tm = _taviro.math
er = _taviro.errorhandling
TaviroError = getattr(_taviro, "__taviro_error")
RNG = np.random.default_rng(20240917)
HUGE = 1.7976931348623157e308

MY_ROUTINES = [
    "getboundingboxfromellipse", "getradiusofellipse", "effectivearclength", "gettrianglearea",
    "getparabolacoefficients", "partialcurvelength", "cuberoot", "specialcase", "solution3pe",
    "polynomialfitting", "nearestinterpolation", "linearinterpolation", "cubichermitianinterpolation",
    "cubichermitianintegration", "cubichermitianarclength", "trapezoidintegration", "gradient",
    "complexstepderivative", "centralstepderivative", "shoelacemethod", "getcentroid", "pascaltriangle",
]


def test_signatures_and_order():
    check_routines("math", MY_ROUTINES)


def errstat():
    return int(er.errstat)


# ------------------------------------------------------------------ geometry

@pytest.mark.parametrize("a,b,phi,box,radius", [
    (2.0, 1.0, 0.0, (2.0, 1.0), 2.0),
    (2.0, 1.0, 90.0, (1.0, 2.0), 1.0),
    (3.0, 3.0, 37.0, (3.0, 3.0), 3.0),
])
def test_ellipse_box_and_radius(a, b, phi, box, radius):
    np.testing.assert_allclose(tm.getboundingboxfromellipse(a, b, phi), box, rtol=1e-15, atol=1e-15)
    assert tm.getradiusofellipse(a, b, phi) == pytest.approx(radius, rel=1e-15)


def test_ellipse_against_sampled_boundary():
    a, b, phi = 3.0, 1.2, 27.0
    t = np.linspace(0.0, 2 * np.pi, 200001)
    c, s = np.cos(np.radians(phi)), np.sin(np.radians(phi))
    x = a * np.cos(t) * c - b * np.sin(t) * s
    y = a * np.cos(t) * s + b * np.sin(t) * c
    np.testing.assert_allclose(tm.getboundingboxfromellipse(a, b, phi), [x.max(), y.max()], rtol=1e-9)
    # The radius along phi from the a axis: the point (r cos phi, r sin phi)
    # lies on the unturned ellipse.
    r = tm.getradiusofellipse(a, b, phi)
    assert (r * c / a) ** 2 + (r * s / b) ** 2 == pytest.approx(1.0, rel=1e-14)


@pytest.mark.parametrize("curvature,expected", [(0.0, 2.0), (1.0, np.pi), (-1.0, np.pi), (0.25, 8 * np.arcsin(0.25))])
def test_effectivearclength(curvature, expected):
    assert tm.effectivearclength([0.0, 0.0], [2.0, 0.0], curvature) == pytest.approx(expected, rel=1e-15)


def test_effectivearclength_chord_beyond_diameter_is_nan():
    assert np.isnan(tm.effectivearclength([0.0, 0.0], [2.0, 0.0], 2.0))


def test_effectivearclength_empty_and_explicit_extent():
    assert tm.effectivearclength([], [], 1.0) == 0.0
    # Only the first n coordinates of oa count.
    assert tm.effectivearclength([0.0, 0.0, 5.0], [3.0, 4.0], 0.0, n=2) == 5.0


@pytest.mark.parametrize("verts,area", [
    ((0, 0, 1, 0, 0, 1), 0.5),
    ((0, 0, 0, 1, 1, 0), -0.5),
    ((0, 0, 1, 1, 2, 2), 0.0),
])
def test_gettrianglearea(verts, area):
    assert tm.gettrianglearea(*verts) == area


@pytest.mark.parametrize("pts", [
    [(0, 1), (1, 2), (2, 5)],
    [(-1.5, 2.0), (0.25, -3.0), (4.0, 7.5)],
])
def test_getparabolacoefficients(pts):
    ind = np.asfortranarray(np.array(pts, dtype=float))
    got = tm.getparabolacoefficients(ind)
    np.testing.assert_allclose(got, np.polyfit(ind[:, 0], ind[:, 1], 2), rtol=1e-12, atol=1e-14)


def parabola_triples(kind, count=200):
    rng = np.random.default_rng({"symmetric": 1, "near": 2, "far": 3}[kind])
    for _ in range(count):
        h = rng.uniform(0.05, 5.0) * rng.choice([-1, 1])
        if kind == "symmetric":
            x = [h, -h]
        elif kind == "near":       # |x1 + x2| / |x1 - x2| from 1e-13 to 0.1, both sides of the switch
            x = [h, -h * (1 + 10 ** rng.uniform(-13, -0.7) * rng.choice([-1, 1]))]
        else:                      # a triple well away from 0
            c = rng.uniform(2.0, 30.0) * rng.choice([-1, 1])
            x = [c + h / 5, c - h / 5]
        lo, hi = min(x), max(x)
        x3 = rng.choice([lo - rng.uniform(0.2, 2) * (hi - lo), (lo + hi) / 2 + rng.uniform(-0.3, 0.3) * (hi - lo),
                         hi + rng.uniform(0.2, 2) * (hi - lo)])
        order = rng.permutation(3) if kind == "far" else [0, 1, 2]
        yield np.array(x + [x3])[order], rng.normal(size=3) * 10 ** rng.uniform(-3, 3)


@pytest.mark.parametrize("kind", ["symmetric", "near", "far"])
def test_getparabolacoefficients_random_triples_match_polyfit(kind):
    # The first two abscissae symmetric about 0 (x1^2 = x2^2), nearly so, or
    # far from 0 in any order: every triple of distinct abscissae has its
    # parabola, to rounding of the largest coefficient.
    for x, y in parabola_triples(kind):
        got = tm.getparabolacoefficients(F(np.column_stack([x, y])))
        ref = np.polyfit(x, y, 2)
        # Conditioning of the coefficients: (largest |x| / smallest gap)^2.
        cond = (np.abs(x).max() / np.diff(np.sort(x)).min()) ** 2
        np.testing.assert_allclose(got, ref, rtol=0, atol=1e-14 * max(cond, 100.0) * np.abs(ref).max())
        size = np.polyval(np.abs(got), np.abs(x)).max()      # the terms' size at the abscissae
        np.testing.assert_allclose(np.polyval(got, x), y, rtol=0, atol=1e-14 * size)


def test_getparabolacoefficients_symmetric_pair():
    # (-1, 0), (1, 2), (0, 0) lie on y = x^2 + x; x1^2 - x2^2 = 0 there.
    assert list(tm.getparabolacoefficients(F([[-1, 0], [1, 2], [0, 0]]))) == [1.0, 1.0, 0.0]
    assert list(tm.getparabolacoefficients(F([[3, 10], [-3, 4], [1, 0]]))) == [1.0, 1.0, -2.0]


def test_getparabolacoefficients_published_case():
    np.testing.assert_allclose(tm.getparabolacoefficients([[0, 1], [1, 2], [2, 5]]), [1.0, 0.0, 1.0])


def test_getparabolacoefficients_equal_abscissae_are_not_finite():
    with np.errstate(all="ignore"):
        got = tm.getparabolacoefficients([[1, 1], [1, 2], [2, 5]])
        assert not np.all(np.isfinite(got))
        for pts in ([[-1, 0], [1, 2], [1, 3]], [[-1, 0], [1, 2], [-1, 3]], [[0, 0], [0, 2], [1, 3]]):
            assert not np.all(np.isfinite(tm.getparabolacoefficients(F(pts))))


SQUARE = ([0, 2, 2, 0], [0, 0, 2, 2])


@pytest.mark.parametrize("x,y,area", [
    ([0, 1, 1, 0], [0, 0, 1, 1], 1.0),
    ([0, 0, 1, 1], [0, 1, 1, 0], 1.0),
    ([0, 1], [0, 1], 0.0),
    ([0, 4, 0], [0, 0, 3], 6.0),
])
def test_shoelacemethod(x, y, area):
    assert tm.shoelacemethod(x, y) == area


@pytest.mark.parametrize("x,y,centroid", [
    (SQUARE[0], SQUARE[1], (1.0, 1.0)),
    (SQUARE[0][::-1], SQUARE[1][::-1], (1.0, 1.0)),
    (SQUARE[0] + [0], SQUARE[1] + [0], (1.0, 1.0)),
    ([0, 1, 2], [0, 1, 2], (0.0, 0.0)),           # collinear: zero area
    ([0, 3], [0, 1], (0.0, 0.0)),                 # fewer than three vertices
    ([0, 6, 0], [0, 0, 3], (2.0, 1.0)),           # triangle: mean of its vertices
    # L shape: 2x1 bar plus 1x1 block on its left end.
    ([0, 2, 2, 1, 1, 0], [0, 0, 1, 1, 2, 2], ((2 * 1.0 + 1 * 0.5) / 3, (2 * 0.5 + 1 * 1.5) / 3)),
])
def test_getcentroid(x, y, centroid):
    np.testing.assert_allclose(tm.getcentroid(x, y), centroid, rtol=1e-15, atol=1e-15)


def exact_polygon(x, y):
    """Signed area and centroid of the closed polygon of the given float
    vertices in exact rational arithmetic (the centroid None for area 0)."""
    xs, ys = [Fraction(float(v)) for v in x], [Fraction(float(v)) for v in y]
    if xs[-1] == xs[0] and ys[-1] == ys[0]:
        xs, ys = xs[:-1], ys[:-1]
    n = len(xs)
    a2 = cx = cy = Fraction(0)
    for i in range(n):
        j = (i + 1) % n
        v = xs[i] * ys[j] - xs[j] * ys[i]
        a2 += v
        cx += (xs[i] + xs[j]) * v
        cy += (ys[i] + ys[j]) * v
    return a2 / 2, (None if a2 == 0 else (cx / (3 * a2), cy / (3 * a2)))


def random_polygon(rng, n):
    """A star-shaped polygon (counter-clockwise) of size about 1."""
    ang = np.sort(rng.uniform(0.0, 2 * np.pi, n))
    r = rng.uniform(0.3, 1.0, n)
    return r * np.cos(ang), r * np.sin(ang)


EPS = np.finfo(float).eps


@pytest.mark.parametrize("offset", [0.0, 1.0, 1e3, 1e6, 1e8, 1e10, 1e12])
def test_polygon_area_and_centroid_far_from_the_origin_are_exact_to_their_size(offset):
    rng = np.random.default_rng(int(np.log10(offset + 1)))
    for k in range(60):
        n = int(rng.integers(3, 9))
        u, w = random_polygon(rng, n)
        turn = rng.uniform(0, 2 * np.pi)
        x = u + offset * np.cos(turn)
        y = w + offset * np.sin(turn)
        if k % 2:
            x, y = x[::-1], y[::-1]
        area, (cx, cy) = exact_polygon(x, y)
        size = float(max(np.ptp(x), np.ptp(y)))
        assert abs(tm.shoelacemethod(F(x), F(y)) - abs(float(area))) <= 16 * n * EPS * size**2
        if n == 3:
            assert abs(tm.gettrianglearea(*np.column_stack([x, y]).ravel()) - float(area)) <= 16 * EPS * size**2
        c = tm.getcentroid(F(x), F(y))
        # The rounding of the polygon's size, and of the offset added back.
        assert abs(c[0] - float(cx)) <= 64 * n * EPS * size + 2 * EPS * abs(float(cx))
        assert abs(c[1] - float(cy)) <= 64 * n * EPS * size + 2 * EPS * abs(float(cy))


@pytest.mark.parametrize("offset", [0.0, 1e3, 1e6, 1e12])
def test_collinear_polygons_have_no_centroid_at_any_offset(offset):
    # Exactly collinear float vertices: o + k a, o/4 + k b with small
    # integers k and a, b multiples of 2^-10 (every coordinate exact).
    rng = np.random.default_rng(7)
    for _ in range(40):
        n = int(rng.integers(3, 8))
        k = rng.integers(-20, 21, n).astype(float)
        a, b = rng.integers(-1024, 1025, 2) / 1024.0
        x, y = offset + k * a, offset / 4 + k * b
        assert exact_polygon(x, y)[0] == 0
        assert np.array_equal(tm.getcentroid(F(x), F(y)), [0.0, 0.0])
        assert tm.shoelacemethod(F(x), F(y)) == 0.0
        assert tm.gettrianglearea(x[0], y[0], x[1], y[1], x[2], y[2]) == 0.0


def test_unit_quadrilateral_far_from_the_origin():
    # Area 1.25, centroid (o + 0.6, o + 0.6) in exact arithmetic, whatever
    # the offset o (exactly representable vertices).
    for o in (0.0, 1e6, 1e8, 2.0**40):
        x, y = [o, o + 1, o + 1.5, o], [o, o, o + 1, o + 1]
        area, (cx, cy) = exact_polygon(x, y)
        assert tm.shoelacemethod(F(x), F(y)) == 1.25 == area
        np.testing.assert_allclose(tm.getcentroid(F(x), F(y)), [float(cx), float(cy)], rtol=4 * EPS, atol=1e-14)


# ------------------------------------------------------------------ cubics

@pytest.mark.parametrize("a,root", [(-8.0, -2.0), (0.0, 0.0), (27.0, 3.0), (2.0, 2 ** (1 / 3))])
def test_cuberoot(a, root):
    assert tm.cuberoot(a) == pytest.approx(root, rel=1e-15)


def test_cuberoot_nan():
    assert np.isnan(tm.cuberoot(np.nan))


def test_partialcurvelength():
    assert tm.partialcurvelength(0.75) == 1.25


@pytest.mark.parametrize("coef,roots", [
    ((1, -6, 11, -6), (1, 2, 3)),
    ((1, 0, 0, -8), (2, 2, 2)),
    ((1, 0, 1, 0), (0, 0, 0)),
    ((1, -3, 3, -1), (1, 1, 1)),
    ((2, -4, -22, 24), (-3, 1, 4)),
])
def test_solution3pe(coef, roots):
    np.testing.assert_allclose(tm.solution3pe(*coef), roots, rtol=1e-12, atol=1e-12)


@pytest.mark.parametrize("p,q,roots", [
    (-3.0, 2.0, (-2.0, 1.0, 1.0)),     # (t - 1)^2 (t + 2): the double root counts twice
    (-3.0, -2.0, (-1.0, -1.0, 2.0)),   # the mirror image
    (-12.0, 16.0, (-4.0, 2.0, 2.0)),
])
def test_specialcase_roots(p, q, roots):
    assert tm.specialcase(p, q) == pytest.approx(roots, rel=1e-15, abs=1e-15)


@pytest.mark.parametrize("seed", range(5))
def test_solution3pe_against_numpy_roots(seed):
    rng = np.random.default_rng(seed)
    roots = np.sort(rng.uniform(-5, 5, 3))
    a = rng.uniform(0.5, 3.0) * rng.choice([-1, 1])
    coef = a * np.poly(roots)
    got = tm.solution3pe(*coef)
    np.testing.assert_allclose(got, np.sort(np.roots(coef).real), rtol=1e-8, atol=1e-8)
    assert list(got) == sorted(got)


def test_solution3pe_single_real_root():
    coef = (1.0, 1.0, 1.0, -3.0)  # (x - 1)(x^2 + 2x + 3)
    np.testing.assert_allclose(tm.solution3pe(*coef), (1.0, 1.0, 1.0), rtol=1e-13)


# Random cubics against mpmath: every real root of the double coefficients
# (the cubic as the library sees it), each relative to its own size.
def mp_real_roots(coef):
    """The real roots of the cubic with exactly these (double) coefficients,
    ascending, from mpmath at 80 digits; the number of real roots from the
    exact discriminant.  The roots are found as m y of the cubic in y, m the
    size of the roots (polyroots judges convergence on an absolute scale)."""
    import mpmath

    with mpmath.workdps(80):
        a, b, c, d = (mpmath.mpf(float(v)) for v in coef)
        disc = 18 * a * b * c * d - 4 * b ** 3 * d + b ** 2 * c ** 2 - 4 * a * c ** 3 - 27 * a ** 2 * d ** 2
        m = max(abs(b / a), mpmath.sqrt(abs(c / a)), mpmath.cbrt(abs(d / a))) or mpmath.mpf(1)
        roots = [m * r for r in mpmath.polyroots([a, b / m, c / m ** 2, d / m ** 3], maxsteps=400, extraprec=600)]
        if disc >= 0:
            return sorted(mpmath.re(r) for r in roots)
        return [mpmath.re(min(roots, key=lambda r: abs(mpmath.im(r))))]


def cubic_from_roots(lead, roots):
    """Coefficients of lead (x - r1)(x - r2)(x - r3), exact in mpmath and
    rounded once (complex roots as a conjugate pair)."""
    import mpmath

    with mpmath.workdps(80):
        r = [mpmath.mpmathify(v) for v in roots]
        e1 = r[0] + r[1] + r[2]
        e2 = r[0] * r[1] + r[0] * r[2] + r[1] * r[2]
        e3 = r[0] * r[1] * r[2]
        return tuple(float(mpmath.re(v)) for v in (lead, -lead * e1, lead * e2, -lead * e3))


def check_cubic(coef, rel=1e-12):
    got = tm.solution3pe(*coef)
    want = mp_real_roots(coef)
    if len(want) == 1:
        assert got[0] == got[1] == got[2]
        got = got[:1]
    else:
        assert list(got) == sorted(got)
    for g, w in zip(got, want):
        assert abs(g - float(w)) <= rel * abs(float(w)), (coef, got, [float(v) for v in want])


def spread_roots(rng, n):
    return list(rng.choice([-1.0, 1.0], n) * 10.0 ** rng.uniform(-6.0, 6.0, n))


@pytest.mark.parametrize("roots", [
    (1.0, 2.0, 1e7),       # before: 0.99948, 2.00052
    (1.0, 2.0, 1e9),       # before: -1.495, 4.495
    (1.0, 1.01, 1e7),      # before: 1e7 three times
    (-1e-6, 3e-3, 4e5),
    (1e-6, 1e-6 * (1 + 1e-2), -1e6),
])
def test_solution3pe_roots_far_apart(roots):
    check_cubic(cubic_from_roots(1.0, roots))
    check_cubic(cubic_from_roots(-3.5, roots))


def check_known_roots(coef, roots, rel=1e-12):
    """Roots far apart from one another are each well conditioned relative
    to their own size: the cubic built from them and rounded once has them
    as its roots to about 1e-15 of each (a reference in any range of
    doubles, where mpmath's 80 digits cannot resolve a root 1e-100 of the
    largest)."""
    got = tm.solution3pe(*coef)
    real = sorted(r.real for r in roots if np.imag(r) == 0)
    if len(real) == 1:
        assert got[0] == got[1] == got[2], (coef, got)
        got = got[:1]
    assert list(got) == sorted(got), (coef, got)
    for g, w in zip(got, real):
        assert abs(g - w) <= rel * abs(w), (coef, got, real)


@pytest.mark.parametrize("big", [1e52, 1e100, 1e150, 1e200, 1e300, -1e250])
def test_solution3pe_roots_beyond_the_cube_of_the_largest_double(big):
    """Roots 1, 2 and R with coefficients 1, -(R + 3), 3R + 2, -2R: R^2 and
    R^3 pass the largest double from a spread of about 1e51.6 on.  Every
    root right to 1e-12 of its size, without a report."""
    coef = (1.0, -(big + 3.0), 3.0 * big + 2.0, -2.0 * big)
    check_known_roots(coef, [1.0, 2.0, big])
    check_known_roots(tuple(-0.25 * c for c in coef), [1.0, 2.0, big])
    assert errstat() == 0


# Where x^3 - (R + 3) x^2 + (3R + 2) x - 2R first overflows in the plain
# computation (R^6 beyond the largest double), located to one unit in the
# last place: the roots either side of it.
ONSET = 4.114779372258868e51


@pytest.mark.parametrize("rel", [0.0, -1e-12, 1e-12, -1e-9, 1e-9, -1e-6, 1e-6])
def test_solution3pe_right_on_either_side_of_the_overflow(rel):
    for big in (np.nextafter(ONSET * (1 + rel), 0), ONSET * (1 + rel), np.nextafter(ONSET * (1 + rel), np.inf)):
        check_known_roots((1.0, -(big + 3.0), 3.0 * big + 2.0, -2.0 * big), [1.0, 2.0, big])
    assert errstat() == 0


@pytest.mark.parametrize("lead,roots", [
    (1e-100, (-1e100, 1.0, 2.0)),
    (1e-250, (3e200, -7.0, 5e-3)),
    (1e250, (1e-100, -2e-100, 5e-90)),
    (1e280, (4.0, -1e5, 2.5e5)),
    (3e-300, (1e-3, complex(2e150, 1e150), complex(2e150, -1e150))),
    (-1e-30, (1e-200, 3e-200, 1e200)),
], ids=["tiny-lead", "tinier-lead", "huge-lead-tiny-roots", "huge-lead", "complex-pair", "pair-1e-400-below"])
def test_solution3pe_leading_coefficient_far_from_the_others(lead, roots):
    check_known_roots(cubic_from_roots(lead, roots), roots)
    assert errstat() == 0


def test_solution3pe_random_cubics_over_the_range_of_doubles():
    """Roots from 1e-100 to 1e100 (at least a factor 3 apart) and leading
    coefficients from 1e-100 to 1e100: each root right to its size."""
    rng = np.random.default_rng(1070)
    for _ in range(200):
        lead = rng.choice([-1, 1]) * 10.0 ** rng.uniform(-100, 100)
        roots = rng.choice([-1, 1], 3) * 10.0 ** rng.uniform(-100, 100, 3)
        if np.min(np.diff(np.sort(np.log10(np.abs(roots))))) < 0.5:
            continue  # pairs close together are the other tests' business
        coef = cubic_from_roots(lead, list(roots))
        if min(abs(v) for v in coef) < 1e-290:
            continue  # a coefficient below the normal doubles is not rounded once
        check_known_roots(coef, list(roots))
        assert errstat() == 0


@pytest.mark.parametrize("scale", [1e-60, 1e-80, 1e-100, 2.0 ** -300])
@pytest.mark.parametrize("roots", [(1.0, 2.0, 3.0), (1.0, 1.01, -2.0), (-1.0, 1e-3, 5.0),
                                   (2.0, complex(1.0, 1.0), complex(1.0, -1.0))],
                         ids=["spread", "close-pair", "decades", "complex-pair"])
def test_solution3pe_tiny_roots(scale, roots):
    """Roots near 1e-80 and below: their discriminant (of the order of the
    sixth power of the roots) lies below the smallest double, yet every
    root is an ordinary double, right to its conditioning (the cubic
    rounded once, against mpmath)."""
    scaled = [r * scale for r in roots]
    check_cubic(cubic_from_roots(1.0, scaled), rel=1e-9 if "close" in str(roots) else 1e-12)
    check_cubic(cubic_from_roots(-3.5, scaled), rel=1e-9)
    assert errstat() == 0


@pytest.mark.parametrize("d, root", [(-1e-320, 2.1544346900318837e-107), (-5e-324, 1.7031839360032603e-108),
                                     (-1e-300, 1e-100)])
def test_solution3pe_cube_root_of_a_tiny_constant(d, root):
    """x^3 + d = 0 with d at the bottom of the doubles, down to the smallest
    subnormal: the real cube root of -d (mpmath) three times."""
    import mpmath

    with mpmath.workdps(40):
        want = float(mpmath.cbrt(-mpmath.mpf(d)))
    assert want == pytest.approx(root, rel=1e-15)
    got = tm.solution3pe(1.0, 0.0, 0.0, d)
    assert got[0] == got[1] == got[2]
    assert got[0] == pytest.approx(want, rel=1e-14, abs=0.0)
    assert errstat() == 0


def test_solution3pe_reports_a_root_beyond_the_largest_double():
    """1e-300 x^3 + x^2 = x^2 (1e-300 x + 1): the roots 0, 0 and about
    -1e300; 1e-300 x^3 + 1e10 x^2 has a root of about -1e310, which no
    double holds: -inf with -2, the other roots right."""
    got = tm.solution3pe(1e-300, 1.0, 0.0, 0.0)
    assert got[0] == pytest.approx(-1e300, rel=1e-15) and got[1:] == (0.0, 0.0)
    assert errstat() == 0
    got = tm.solution3pe(1e-300, 1e10, 0.0, 0.0)
    assert got == (-np.inf, 0.0, 0.0)
    assert errstat() == -2
    assert bytes(er.errstring).decode().rstrip() == "Cubic roots: a root lies beyond the range of doubles"


def test_solution3pe_single_root_close_to_minus_one():
    # x^3 + 1e-5 x + 1: before -1.0 for -0.99999667.
    check_cubic((1.0, 0.0, 1e-5, 1.0))


def test_solution3pe_random_cubics_with_roots_over_twelve_decades():
    rng = np.random.default_rng(98)
    for _ in range(60):
        check_cubic(cubic_from_roots(10.0 ** rng.uniform(-3, 3) * rng.choice([-1, 1]), spread_roots(rng, 3)))


def test_solution3pe_random_cubics_with_one_real_root():
    rng = np.random.default_rng(981)
    for _ in range(40):
        r, re = spread_roots(rng, 2)
        im = abs(re) * 10.0 ** rng.uniform(-3, 3)
        check_cubic(cubic_from_roots(rng.uniform(0.5, 2.0), [r, complex(re, im), complex(re, -im)]))


def test_solution3pe_random_cubics_with_clustered_roots():
    # A pair 1 % to 10 % apart, far from or near the third root.
    rng = np.random.default_rng(982)
    for _ in range(60):
        x, far = spread_roots(rng, 2)
        pair = [x, x * (1.0 + 10.0 ** rng.uniform(-2, -1))]
        third = far if rng.uniform() < 0.7 else x * (1.0 + 10.0 ** rng.uniform(-0.5, 0.5))
        check_cubic(cubic_from_roots(rng.uniform(0.5, 2.0), pair + [third]))


def test_solution3pe_random_cubics_with_nearly_double_roots():
    # A real pair, or a complex pair, split by 1e-12 to 1e-6 of its size,
    # far from or near the third root: the quadratic left after dividing out
    # one rounded root cannot tell the two kinds apart, the cubic's value
    # between the pair can.
    rng = np.random.default_rng(984)
    for _ in range(40):
        x, far = spread_roots(rng, 2)
        split = x * 10.0 ** rng.uniform(-12.0, -6.0)
        pair = [x, x + split] if rng.uniform() < 0.5 else [complex(x, split), complex(x, -split)]
        third = far if rng.uniform() < 0.7 else x * (1.0 + 10.0 ** rng.uniform(-0.5, 0.5))
        check_cubic(cubic_from_roots(rng.uniform(0.5, 2.0), pair + [third]))


@pytest.mark.parametrize("roots", [
    (1.0, 1.0 + 1e-9, 1e7),
    (-4e5, -4e5 * (1.0 + 3e-11), 2.5e-3),
    (complex(-99057.467, 1e-3), complex(-99057.467, -1e-3), -46173.38),
    (complex(3e-3, 2e-11), complex(3e-3, -2e-11), -3e-5),
])
def test_solution3pe_nearly_double_pairs(roots):
    check_cubic(cubic_from_roots(1.0, roots))


def test_solution3pe_pair_a_hundred_millionth_apart():
    # (x - 1)(x - 1.00000001)(x - 2), before 2 three times.
    got = tm.solution3pe(1.0, -4.00000001, 5.00000003, -2.00000002)
    np.testing.assert_allclose(got, (1.0, 1.00000001, 2.0), rtol=1e-15)
    check_cubic((1.0, -4.00000001, 5.00000003, -2.00000002))


def test_solution3pe_shifted_and_scaled_roots():
    # Roots (shift + u) * scale, u in [-10, 10]: each root relative to its
    # size, for the roots moved far from 0 and scaled.
    rng = np.random.default_rng(983)
    for shift in (0.0, 1e3, -1e5):
        for scale in (1e-6, 1.0, 1e6):
            for _ in range(5):
                u = np.sort(rng.uniform(-10.0, 10.0, 3))
                if min(np.diff(u)) < 0.5:
                    continue
                check_cubic(cubic_from_roots(1.0, (shift + u) * scale))


# ------------------------------------------------------------------ fitting

@pytest.mark.parametrize("deg,npts", [(0, 5), (1, 2), (1, 10), (2, 7), (3, 12)])
def test_polynomialfitting_matches_numpy_polyfit(deg, npts):
    vx = RNG.uniform(-2, 2, npts)
    vy = RNG.normal(size=npts)
    got = tm.polynomialfitting(vx, vy, deg)
    assert got.shape == (deg + 1,)
    np.testing.assert_allclose(got, np.polyfit(vx, vy, deg)[::-1], rtol=1e-9, atol=1e-10)
    assert errstat() == 0


@pytest.mark.parametrize("lo,hi,deg", [
    (1000.0, 1010.0, 3),     # before: 0.30 off (range 1)
    (1e4, 1e4 + 10.0, 2),    # before: 0.029
    (3600.0, 3660.0, 3),     # before: 0.0099
    (-2e3, -2e3 + 5.0, 2),
    (373.15, 413.15, 4),
])
def test_polynomialfitting_on_shifted_windows_matches_numpy(lo, hi, deg):
    # Fitted values through the raw-basis coefficients, against numpy's fit
    # evaluated the same way and against the least-squares fit itself
    # (numpy's Polynomial.fit, evaluated in its own mapped abscissae), within
    # 1e-8 of the data range.
    rng = np.random.default_rng(int(deg + 1e3 * abs(lo)) % 2 ** 32)
    for _ in range(5):
        vx = np.sort(rng.uniform(lo, hi, 25))
        t = (vx - lo) / (hi - lo)
        vy = np.sin(3.0 * t) + 0.05 * rng.normal(size=vx.size)
        got = tm.polynomialfitting(vx, vy, deg)
        want = np.polynomial.polynomial.polyfit(vx, vy, deg)
        span = np.ptp(vy)
        fit, ref = (np.polynomial.polynomial.polyval(vx, c) for c in (got, want))
        assert np.max(np.abs(fit - ref)) <= 1e-8 * span
        exact = np.polynomial.Polynomial.fit(vx, vy, deg)(vx)
        assert np.max(np.abs(fit - exact)) <= 1e-8 * span
        assert errstat() == 0


def test_polynomialfitting_exact_line():
    np.testing.assert_allclose(tm.polynomialfitting([0, 1, 2, 3], [1, 3, 5, 7], 1), [1.0, 2.0], atol=1e-13)


@pytest.mark.parametrize("vx,vy,d", [
    ([1, 1, 1], [1, 2, 3], 1),            # exactly singular normal matrix
    ([0.1, 0.1, 0.1], [1, 2, 3], 1),      # one distinct abscissa
    ([0.0, 1.0, 1.0, 0.0], [1, 2, 3, 4], 2),  # two distinct abscissae for three coefficients
    ([0.0, 1.0], [1, 2], 5),              # more coefficients than points
    ([], [], 0),
])
def test_polynomialfitting_too_few_distinct_abscissae(vx, vy, d):
    with np.errstate(all="ignore"):
        got = tm.polynomialfitting(vx, vy, d)
    assert got.shape == (d + 1,)
    assert errstat() == -2
    assert bytes(er.errstring) == b"Problem in polynom fitting function".ljust(80)


@pytest.mark.parametrize("vx,d", [
    ([0.0, 1.0, 2.0, 3.0, 4.0], 6),
    ([0.0, 1.0, 1.0, 0.0], 3),
    ([0.0, 1.0, 2.0, 3.0, 4.0], 2000),
], ids=["degree-6-of-5", "degree-3-of-2", "degree-2000-of-5"])
def test_polynomialfitting_refuses_a_degree_above_its_distinct_abscissae(vx, d):
    """No polynomial of degree d is fixed by fewer than d distinct
    abscissae: refused before a normal matrix is formed, zeros."""
    got = tm.polynomialfitting(np.array(vx), np.arange(len(vx), dtype=float), d)
    assert errstat() == -2
    assert bytes(er.errstring) == b"Problem in polynom fitting function".ljust(80)
    np.testing.assert_array_equal(got, np.zeros(d + 1))


def test_polynomialfitting_of_degree_a_million_through_five_points_is_refused():
    """The normal matrix of degree 1e6 would hold 1e12 values: the call
    reports and returns, and the process goes on."""
    r = _run("import numpy as np\n"
             "c = m.polynomialfitting(np.arange(5.0), np.arange(5.0), 10 ** 6)\n"
             "e = _taviro.errorhandling\n"
             "print('refused', c.shape[0], int((c == 0).sum()), int(e.errstat), bytes(e.errstring).decode().rstrip())")
    assert r.returncode == 0 and r.stdout.endswith("not reached\n"), r.stdout + r.stderr  # the process went on
    assert "refused 1000001 1000001 -2 Problem in polynom fitting function" in r.stdout, r.stdout + r.stderr


def test_polynomialfitting_singular_carries_on_with_the_factors():
    # A singular normal matrix is reported and the routine still returns
    # (factors x) vy: the inversion gives up on the zero pivot and leaves the
    # LU factors in place.  Reference factors from scipy's LAPACK binding.
    import warnings
    from scipy.linalg import lu_factor

    vx = np.array([1.0, 1.0, 1.0])
    vy = np.array([1.0, 2.0, 3.0])
    xt = np.vander(vx, 2, increasing=True)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        lu, piv = lu_factor(xt.T @ xt)
    assert lu[1, 1] == 0.0 and list(piv) == [0, 1]
    expected = lu @ xt.T @ vy
    got = tm.polynomialfitting(vx, vy, 1)
    assert errstat() == -2
    np.testing.assert_array_equal(got, expected)
    np.testing.assert_array_equal(got, [36.0, 6.0])


def test_polynomialfitting_length_mismatch_reports():
    got = tm.polynomialfitting([0.0, 1.0, 2.0], [1.0, 2.0], 1)
    assert errstat() == -2
    assert np.array_equal(got, [0.0, 0.0])


def test_polynomialfitting_refuses_negative_degree():
    with pytest.raises(TaviroError, match=r"\(d>=0\) failed for 3rd argument d"):
        tm.polynomialfitting([0.0, 1.0], [1.0, 2.0], -1)


# ------------------------------------------------------------ interpolation

X5 = np.array([0.0, 1.0, 2.5, 3.0, 5.0])
Y5 = np.array([1.0, 3.0, 2.0, 2.0, 7.0])


def test_linearinterpolation_inside_matches_numpy():
    p = np.linspace(0.0, 5.0, 23)
    np.testing.assert_allclose(tm.linearinterpolation(X5, Y5, p), np.interp(p, X5, Y5), rtol=1e-14, atol=1e-14)


def test_linearinterpolation_extrapolates_along_end_intervals():
    got = tm.linearinterpolation([0.0, 1.0, 3.0], [0.0, 10.0, 30.0], [-1.0, 0.5, 1.0, 4.0])
    np.testing.assert_allclose(got, [-10.0, 5.0, 10.0, 40.0], rtol=1e-15)


def test_interpolation_of_empty_point_set():
    assert tm.linearinterpolation(X5, Y5, []).shape == (0,)
    assert tm.nearestinterpolation(X5, Y5, []).shape == (0,)


@pytest.mark.parametrize("x,y,p,expected", [
    ([1, 2, 3, 4], [10, 20, 30, 40], [2.5, 0, 9, 3], [30, 10, 40, 30]),     # tie goes to the larger value
    ([5, 4, 3, 2, 1], [50, 40, 30, 20, 10], [3.2, 3.5, 0, 7], [30, 40, 10, 50]),
    ([2.0], [7.0], [-1.0, 9.0], [7.0, 7.0]),
])
def test_nearestinterpolation(x, y, p, expected):
    assert np.array_equal(tm.nearestinterpolation(x, y, p), expected)


def test_interpolation_y_must_match_x():
    with pytest.raises(ValueError):
        tm.linearinterpolation([0.0, 1.0, 2.0], [0.0, 1.0], [0.5])


def test_cubichermitianinterpolation_matches_scipy_pchip():
    x = np.array([0.0, 0.7, 1.5, 2.0, 3.2, 4.0, 5.5])
    y = np.array([0.0, 0.5, 0.5, 2.0, 1.0, -1.0, 3.0])
    p = np.linspace(-1.0, 6.5, 61)  # both extrapolation sides included
    np.testing.assert_allclose(tm.cubichermitianinterpolation(x, y, p),
                               PchipInterpolator(x, y, extrapolate=True)(p), rtol=1e-12, atol=1e-12)


def test_cubichermitianinterpolation_unsorted_points_and_two_points():
    p = np.array([3.0, -1.0, 0.25, 1.5])
    np.testing.assert_allclose(tm.cubichermitianinterpolation(X5, Y5, p), PchipInterpolator(X5, Y5)(p), rtol=1e-13)
    # Two points: the straight line, also outside.
    np.testing.assert_allclose(tm.cubichermitianinterpolation([1.0, 3.0], [2.0, 6.0], [0.0, 2.0, 5.0]),
                               [0.0, 4.0, 10.0], atol=1e-14)


def test_cubichermitianinterpolation_preserves_monotone_data():
    x = np.cumsum(RNG.uniform(0.1, 1.0, 12))
    y = np.cumsum(RNG.uniform(0.0, 2.0, 12))
    p = np.linspace(x[0], x[-1], 500)
    assert np.all(np.diff(tm.cubichermitianinterpolation(x, y, p)) >= 0)


@pytest.mark.parametrize("a,b", [(0.0, 2.0), (2.0, 0.0), (0.3, 0.4), (-0.5, 2.7), (1.2, 4.9), (5.5, 0.0)])
def test_cubichermitianintegration_matches_scipy(a, b):
    ref = PchipInterpolator(X5, Y5, extrapolate=True).integrate(a, b)
    assert tm.cubichermitianintegration(X5, Y5, a, b) == pytest.approx(ref, rel=1e-12, abs=1e-13)


@pytest.mark.parametrize("a,b,expected", [(0.0, 2.0, 2.0), (2.0, 0.0, -2.0), (1.0, 1.0, 0.0)])
def test_cubichermitianintegration_of_a_line(a, b, expected):
    assert tm.cubichermitianintegration([0.0, 1.0, 2.0], [0.0, 1.0, 2.0], a, b) == pytest.approx(expected, abs=1e-15)


def test_cubichermitianarclength_of_a_line():
    assert tm.cubichermitianarclength([0.0, 1.0, 2.0], [0.0, 1.0, 2.0], 0.0, 2.0) == pytest.approx(2 * np.sqrt(2))


def test_cubichermitianarclength_integrates_nodal_slope_measure():
    pch = PchipInterpolator(X5, Y5)
    g = np.sqrt(1.0 + pch.derivative()(X5) ** 2)
    ref = PchipInterpolator(X5, g).integrate(0.5, 4.5)
    assert tm.cubichermitianarclength(X5, Y5, 0.5, 4.5) == pytest.approx(ref, rel=1e-12)


def test_trapezoidintegration_matches_numpy():
    x = np.sort(RNG.uniform(0, 3, 17))
    y = RNG.normal(size=17)
    assert tm.trapezoidintegration(x, y) == pytest.approx(np.trapezoid(y, x), rel=1e-13, abs=1e-14)


@pytest.mark.parametrize("x,y,expected", [
    ([0, 1, 2], [0, 1, 4], 3.0),
    ([2, 1, 0], [4, 1, 0], -3.0),   # decreasing abscissae give the negative
    ([1.0], [5.0], 0.0),
    ([], [], 0.0),
])
def test_trapezoidintegration_cases(x, y, expected):
    assert tm.trapezoidintegration(x, y) == expected


# ---------------------------------------------------------- differentiation

def test_gradient_divides_columns():
    dy = np.asfortranarray(RNG.normal(size=(3, 4)))
    dx = RNG.uniform(0.5, 2.0, 4)
    np.testing.assert_allclose(tm.gradient(dy, dx), dy / dx[None, :], rtol=1e-15)


def test_gradient_extent_checks():
    with pytest.raises(TaviroError, match=r"\(shape\(dy,0\)==a\) failed for 1st keyword a"):
        tm.gradient(np.ones((3, 2)), [1.0, 1.0], a=2)


def test_complexstepderivative_of_sin():
    x0 = np.array([0.1, 0.7, 2.0])
    h = 1e-30
    xc = x0 + 1j * h
    np.testing.assert_allclose(tm.complexstepderivative(np.sin(xc), np.full(3, 1j * h) + x0), np.cos(x0),
                               rtol=1e-15)


@pytest.mark.parametrize("x,y,expected", [
    ([0, 1, 2, 3], [0, 1, 4, 9], [1, 2, 4, 5]),
    ([0, 2], [1, 5], [2, 2]),
    ([0.0, 0.5, 2.0], [1.0, 2.0, -1.0], [2.0, -1.0, -2.0]),
])
def test_centralstepderivative(x, y, expected):
    np.testing.assert_allclose(tm.centralstepderivative(y, x), expected, rtol=1e-15)


@pytest.mark.parametrize("y,x", [([3.0], [1.0]), ([], [])])
def test_centralstepderivative_needs_two_points(y, x):
    got = tm.centralstepderivative(y, x)
    assert np.array_equal(got, np.zeros(len(y)))
    assert errstat() == -2


# ------------------------------------------------------------------ binomials

def _comb(n, k):
    if k < 1:
        return 1
    if n >= 0:
        return pymath.comb(n, k)
    return (-1) ** k * pymath.comb(k - n - 1, k)


I32 = (-2 ** 31, 2 ** 31 - 1)


def test_pascaltriangle_exact_over_the_table():
    for n in range(-12, 35):
        for k in range(-1, 36):
            c = _comb(n, k)
            got = tm.pascaltriangle(n, k)
            if I32[0] <= c <= I32[1]:
                assert got == c, (n, k)
                assert errstat() == 0
            else:
                assert got == 0.0 and errstat() == -2, (n, k)
                er.rsxerr(True)


@pytest.mark.parametrize("n,k,expected", [
    (5, 2, 10), (4, 0, 1), (3, 5, 0), (-1, 2, 1), (30, 15, 155117520), (33, 16, 1166803110),
    (2 ** 31 - 1, 1, 2 ** 31 - 1), (-2 ** 31, 1, -2 ** 31), (-2, 2 ** 31 - 1, -2 ** 31),
    (-1, 2 ** 31 - 1, -1), (2 ** 31 - 1, 2 ** 31 - 2, 2 ** 31 - 1), (65536, 2, 2147450880),
])
def test_pascaltriangle_cases(n, k, expected):
    assert tm.pascaltriangle(n, k) == expected
    assert errstat() == 0


@pytest.mark.parametrize("n,k", [(34, 17), (2 ** 31 - 1, 2), (65537, 2), (-2 ** 31, 2), (-3, 2 ** 31 - 1)])
def test_pascaltriangle_reports_beyond_32_bits(n, k):
    assert tm.pascaltriangle(n, k) == 0.0
    assert errstat() == -2


# ------------------------------------------------------ process-ending paths

def _run(code):
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join([os.path.dirname(_taviro.__file__), env.get("PYTHONPATH", "")])
    prog = "import _taviro\nm = _taviro.math\nprint('before', flush=True)\n" + code + "\nprint('not reached')"
    return subprocess.run([sys.executable, "-c", prog], capture_output=True, text=True, env=env)


def test_linearinterpolation_non_increasing_abscissae_end_the_process():
    out = _run("m.linearinterpolation([0.0, 1.0, 1.0], [0.0, 1.0, 2.0], [0.5])")
    assert out.stdout == ("before\n \nINTERP_LINEAR - Fatal error!\n"
                          "  Independent variable array T_DATA is not strictly increasing.\n")
    assert out.stderr == "STOP 1\n"
    assert out.returncode == 1


@pytest.mark.parametrize("call,routine,message,nerr", [
    ("cubichermitianinterpolation([0.0, 2.0, 1.0], [0.0, 1.0, 2.0], [0.5])",
     "DPCHIM", "X-ARRAY NOT STRICTLY INCREASING", -3),
    ("cubichermitianinterpolation([2.0, 1.0, 0.0], [0.0, 1.0, 2.0], [0.5])",
     "DPCHIM", "X-ARRAY NOT STRICTLY INCREASING", -3),
    ("cubichermitianinterpolation([1.0], [1.0], [0.5])", "DPCHIM", "NUMBER OF DATA POINTS LESS THAN TWO", -1),
    ("cubichermitianinterpolation([0.0, 1.0], [0.0, 1.0], [])",
     "DPCHFE", "NUMBER OF EVALUATION POINTS LESS THAN ONE", -4),
    ("cubichermitianintegration([0.0, 1.0, 1.0], [0.0, 1.0, 2.0], 0.0, 1.0)",
     "DPCHIM", "X-ARRAY NOT STRICTLY INCREASING", -3),
    ("cubichermitianintegration([], [], 0.0, 1.0)", "DPCHIM", "NUMBER OF DATA POINTS LESS THAN TWO", -1),
    ("cubichermitianarclength([3.0, 1.0], [0.0, 1.0], 0.0, 1.0)",
     "DPCHIM", "X-ARRAY NOT STRICTLY INCREASING", -3),
])
def test_cubic_hermite_front_ends_end_the_process(call, routine, message, nerr):
    out = _run("m." + call)
    lines = out.stdout.splitlines()
    assert lines[0] == "before"
    assert lines[1] == f" ***MESSAGE FROM ROUTINE {routine} IN LIBRARY SLATEC."
    assert f" *  {message}" in lines
    assert f" *  ERROR NUMBER = {nerr}" in lines
    assert "not reached" not in out.stdout
    assert out.stderr == "STOP 1\n"
    assert out.returncode == 1
