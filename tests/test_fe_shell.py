"""Shell kinematics of `_taviro.elementhandling`: Jacobians, B matrices and
their derivatives, shear-force derivatives, curvatures, displacement vector.

Oracles: patch tests (Cook, Malkus, Plesha & Witt, Concepts and Applications
of Finite Element Analysis, 4th ed., sec. 6.13): on straight-edged
distorted elements, fields in the span of the element's shape functions in
x and y are reproduced exactly, so linear displacements and rotations give
their exact constant strains and curvatures; on parallelogram 8-node and
straight-edged 6-node elements (affine maps) quadratic deflections are
reproduced too.  Derivatives of the shear rows are checked against central
differences of the B matrix in natural coordinates, chained with numpy's
inverse Jacobian.  Curvatures against surfaces of known radius.
"""
import numpy as np
import pytest
from hypothesis import assume, given, settings
from hypothesis import strategies as st

import _taviro
from conftest import check_routines, fortran

eh = _taviro.errorhandling
REFUSED = (ValueError, getattr(_taviro, "__taviro_error"))
el = _taviro.elementhandling
FAST = settings(max_examples=25, deadline=None)

ROUTINES = ["shelljacobian", "shelljacobianinverse", "shellfirstderivjacobian", "shellfirstderivjacobianinverse",
            "shellsecondderivjacobian", "shellbmatrix", "shellxderivbmatrix", "shellyderivbmatrix",
            "shellxderivshearforces", "shellyderivshearforces", "getcurvatures", "getdisplacementvector"]

QUAD8_NAT = np.array([(-1, -1), (1, -1), (1, 1), (-1, 1), (0, -1), (1, 0), (0, 1), (-1, 0)], float)
TRIA6_NAT = np.array([(0, 0), (1, 0), (0, 1), (0.5, 0), (0.5, 0.5), (0, 0.5)], float)


def straight_edged(corners):
    """Node x, y of an element with the given corners and mid-edge nodes at
    the edge midpoints (8 nodes for 4 corners, 6 for 3)."""
    c = np.asarray(corners, float)
    mids = [(c[i] + c[(i + 1) % len(c)]) / 2 for i in range(len(c))]
    return np.vstack([c, mids])


def ncoords_of(xy, z=None):
    z = np.zeros(len(xy)) if z is None else z
    return fortran(np.vstack([xy.T, z]))


DISTORTED_QUAD = straight_edged([(0.1, -0.2), (2.3, 0.3), (1.6, 1.9), (-0.3, 1.2)])
PARALLELOGRAM = straight_edged([(0.0, 0.0), (2.0, 0.5), (2.7, 2.1), (0.7, 1.6)])
TRIANGLE = straight_edged([(0.2, 0.1), (1.9, 0.4), (0.6, 1.5)])
ELEMENTS = {"quad8 distorted": (DISTORTED_QUAD, QUAD8_NAT), "quad8 parallelogram": (PARALLELOGRAM, QUAD8_NAT),
            "tria6": (TRIANGLE, TRIA6_NAT)}
AFFINE = ["quad8 parallelogram", "tria6"]


def natural_points(nat):
    if len(nat) == 6:   # inside the triangle
        return st.tuples(st.floats(0, 1), st.floats(0, 1)).map(lambda p: (p[0] * (1 - p[1]), p[1]))
    return st.tuples(st.floats(-1, 1), st.floats(-1, 1))


def mapped_point(xy, nat, p):
    """Cartesian x, y of natural point p (the isoparametric map)."""
    ns = (el.tria6shapefunmatrix if len(nat) == 6 else el.quad8shapefunmatrix)(*p)
    return ns[:, 0] @ xy


def nodal_vector(xy, fields):
    """40-entry vector of the five nodal fields f(x, y) (u, v, w, rot1, rot2)."""
    u = np.zeros(40)
    for k, (x, y) in enumerate(xy):
        u[5 * k:5 * k + 5] = [f(x, y) for f in fields]
    return u


def test_signatures_and_order():
    check_routines("elementhandling", ROUTINES)


# --------------------------------------------------------------- Jacobians
@FAST
@given(p=natural_points(QUAD8_NAT))
def test_square_with_natural_coordinates_has_identity_jacobians(p):
    nc = ncoords_of(QUAD8_NAT)
    jac, ns = el.shelljacobian(nc, *p)
    np.testing.assert_allclose(jac, np.eye(2), atol=1e-14)
    np.testing.assert_array_equal(ns, el.quad8shapefunmatrix(*p))
    np.testing.assert_allclose(el.shellfirstderivjacobian(jac), np.eye(3), atol=1e-14)
    np.testing.assert_allclose(el.shellsecondderivjacobian(ns, nc, *p), 0.0, atol=1e-14)


@pytest.mark.parametrize("nat", [QUAD8_NAT, TRIA6_NAT], ids=["quad8", "tria6"])
@FAST
@given(a=st.lists(st.floats(-3, 3), min_size=4, max_size=4), t=st.floats(-5, 5), data=st.data())
def test_affine_element_has_constant_jacobian_equal_to_the_map(nat, a, t, data):
    A = np.array(a).reshape(2, 2)
    # A well-conditioned map, so that its inverse is known to 1e-12 (A + I
    # alone can still be singular or nearly so).
    with np.errstate(divide="ignore"):
        assume(abs(np.linalg.det(A)) >= 0.1 and np.linalg.cond(A) < 1e3)
    xy = nat @ A.T + t                                  # x = A xi + t
    nc = ncoords_of(xy, np.linspace(0, 1, len(nat)))
    p = data.draw(natural_points(nat))
    jac, ns = el.shelljacobian(nc, *p)
    np.testing.assert_allclose(jac, A.T, atol=1e-12)     # jac(i, j) = d x_j / d xi_i
    np.testing.assert_allclose(el.shellsecondderivjacobian(ns, nc, *p), 0.0, atol=1e-12)
    np.testing.assert_allclose(el.shelljacobianinverse(jac), np.linalg.inv(A.T), rtol=1e-12, atol=1e-12)


@FAST
@given(j=st.lists(st.floats(-3, 3), min_size=4, max_size=4))
def test_first_derivative_matrix_and_its_inverse(j):
    jac = fortran(np.array(j).reshape(2, 2))
    a, b, c, d = jac[0, 0], jac[0, 1], jac[1, 0], jac[1, 1]
    jac1 = el.shellfirstderivjacobian(jac)
    np.testing.assert_allclose(jac1, [[a * a, b * b, 2 * a * b], [c * c, d * d, 2 * c * d],
                                      [a * c, b * d, a * d + b * c]], rtol=1e-15)
    if abs(a * d - b * c) > 0.05:
        inv = el.shellfirstderivjacobianinverse(jac1)
        np.testing.assert_allclose(inv @ jac1, np.eye(3), atol=1e-9 * max(1, abs(inv).max()))
        assert eh.errstat == 0


def test_singular_first_derivative_matrix_reports_and_gives_zero():
    jac1 = el.shellfirstderivjacobian(fortran([[1.0, 1.0], [1.0, 1.0]]))
    inv = el.shellfirstderivjacobianinverse(jac1)
    assert not inv.any()
    assert int(eh.errstat) == -3
    assert eh.errstring.tobytes().decode() == "Singular first derivative of jacobian".ljust(80)


@pytest.mark.parametrize("nodes", [4, 7, 9])
def test_unsupported_node_count_reports_and_leaves_outputs_zero(nodes):
    nc = fortran(np.random.default_rng(nodes).normal(size=(3, nodes)))
    text = "Unknown or unsupported element type.".ljust(80)
    jac, ns = el.shelljacobian(nc, 0.1, 0.2)
    assert ns.shape == (nodes, 6) and not ns.any() and not jac.any()
    assert int(eh.errstat) == -3 and eh.errstring.tobytes().decode() == text
    for fn, shape in [(el.shellbmatrix, (8, 40)), (el.shellxderivbmatrix, (2, 40)), (el.shellyderivbmatrix, (2, 40))]:
        eh.rsxerr(True)
        out = fn(nc, 0.1, 0.2)
        assert out.shape == shape and not out.any()
        assert int(eh.errstat) == -3 and eh.errstring.tobytes().decode() == text
    eh.rsxerr(True)
    r = el.shellxderivshearforces(np.ones(40), fortran(np.eye(2)), nc, 0.1, 0.2)
    assert not r.any() and int(eh.errstat) == -3


def test_node_count_must_match_the_coordinate_array():
    nc = ncoords_of(TRIANGLE)
    for bad in (5, 7, 8):
        with pytest.raises(REFUSED):
            el.shellbmatrix(nc, 0.2, 0.3, bad)
        with pytest.raises(REFUSED):
            el.shelljacobian(nc, 0.2, 0.3, bad)
    with pytest.raises(REFUSED):
        el.getcurvatures(np.zeros((6, 6), order="F"), np.zeros((8, 3), order="F"))


# --------------------------------------------------------------- B matrix
def strains(name, p, fields):
    xy, nat = ELEMENTS[name]
    return el.shellbmatrix(ncoords_of(xy), *p) @ nodal_vector(xy, fields)


@pytest.mark.parametrize("name", list(ELEMENTS))
@FAST
@given(c=st.lists(st.floats(-2, 2), min_size=15, max_size=15), data=st.data())
def test_linear_fields_give_exact_constant_strains(name, c, data):
    p = data.draw(natural_points(ELEMENTS[name][1]))
    fields = [lambda x, y, i=i: c[3 * i] + c[3 * i + 1] * x + c[3 * i + 2] * y for i in range(5)]
    e = strains(name, p, fields)
    xy, nat = ELEMENTS[name]
    x, y = mapped_point(xy, nat, p)
    u_x, v_y, u_y, v_x = c[1], c[5], c[2], c[4]
    w = [fields[k](x, y) for k in range(5)]
    r1_x, r1_y, r2_x, r2_y = c[10], c[11], c[13], c[14]
    w_x, w_y = c[7], c[8]
    want = [u_x, v_y, u_y + v_x, r2_x, -r1_y, -r1_x + r2_y, w_y - w[3], w_x + w[4]]
    np.testing.assert_allclose(e, want, atol=1e-11)


@pytest.mark.parametrize("name", list(ELEMENTS))
@pytest.mark.parametrize("fields", [
    [lambda x, y: 1.0] + [lambda x, y: 0.0] * 4,                       # translation in x
    [lambda x, y: 0.0, lambda x, y: 1.0] + [lambda x, y: 0.0] * 3,     # translation in y
    [lambda x, y: 0.0] * 2 + [lambda x, y: 1.0] + [lambda x, y: 0.0] * 2,  # translation in z
    [lambda x, y: -0.3 * y, lambda x, y: 0.3 * x] + [lambda x, y: 0.0] * 3,  # in-plane rotation
], ids=["u", "v", "w", "rotation"])
def test_rigid_motions_give_zero_strains(name, fields):
    for p in [(0.2, 0.3), (0.1, 0.6)]:
        np.testing.assert_allclose(strains(name, p, fields), 0.0, atol=1e-13)


@pytest.mark.parametrize("name", list(ELEMENTS))
def test_uniform_rotation_2_gives_only_g13(name):
    e = strains(name, (0.25, 0.35), [lambda x, y: 0.0] * 4 + [lambda x, y: 0.7])
    np.testing.assert_allclose(e, [0, 0, 0, 0, 0, 0, 0, 0.7], atol=1e-13)


@pytest.mark.parametrize("name", AFFINE)
@FAST
@given(q=st.lists(st.floats(-2, 2), min_size=6, max_size=6), data=st.data())
def test_quadratic_deflection_with_matching_rotations_has_no_transverse_shear(name, q, data):
    p = data.draw(natural_points(ELEMENTS[name][1]))
    a, b, c, d, e, f = q                                 # w = a + b x + c y + d x^2 + e x y + f y^2
    w = lambda x, y: a + b * x + c * y + d * x * x + e * x * y + f * y * y
    rot1 = lambda x, y: c + e * x + 2 * f * y              # w,y
    rot2 = lambda x, y: -(b + 2 * d * x + e * y)           # -w,x
    zero = lambda x, y: 0.0
    eps = strains(name, p, [zero, zero, w, rot1, rot2])
    np.testing.assert_allclose(eps[6:], 0.0, atol=1e-11)
    np.testing.assert_allclose(eps[3:6], [-2 * d, -2 * f, -2 * e], atol=1e-11)


def test_quadratic_deflection_is_not_reproduced_on_a_general_quadrilateral():
    w = lambda x, y: x * x
    zero = lambda x, y: 0.0
    eps = strains("quad8 distorted", (0.3, -0.4), [zero, zero, w, zero, lambda x, y: -2 * x])
    assert abs(eps[7]) > 1e-4


def test_b_matrix_layout_of_one_node():
    xy, nat = ELEMENTS["quad8 distorted"]
    b = el.shellbmatrix(ncoords_of(xy), 0.3, -0.2)
    jac, ns = el.shelljacobian(ncoords_of(xy), 0.3, -0.2)
    for k in range(8):
        nx, ny = np.linalg.solve(jac, ns[k, 1:3])
        n = ns[k, 0]
        want = np.zeros((8, 5))
        want[0, 0] = want[2, 1] = want[3, 4] = want[7, 2] = nx
        want[1, 1] = want[2, 0] = want[5, 4] = want[6, 2] = ny
        want[4, 3], want[5, 3], want[6, 3], want[7, 4] = -ny, -nx, -n, n
        np.testing.assert_allclose(b[:, 5 * k:5 * k + 5], want, rtol=1e-12, atol=1e-14)


# --------------------------------------------------------------- shear derivatives
CURVED_QUAD = straight_edged([(0.1, -0.2), (2.3, 0.3), (1.9, 1.7), (-0.3, 1.2)])
CURVED_QUAD[4] += (0.05, -0.12)
CURVED_QUAD[6] += (-0.1, 0.08)
CURVED_TRIA = straight_edged([(0.2, 0.1), (1.9, 0.4), (0.6, 1.5)])
CURVED_TRIA[4] += (0.1, 0.07)


@pytest.mark.parametrize("xy,nat", [(CURVED_QUAD, QUAD8_NAT), (CURVED_TRIA, TRIA6_NAT), (DISTORTED_QUAD, QUAD8_NAT)],
                         ids=["quad8 curved", "tria6 curved", "quad8 straight"])
@pytest.mark.parametrize("p", [(0.21, 0.33), (0.05, 0.6)])
def test_shear_row_derivatives_equal_chained_central_differences(xy, nat, p):
    nc = ncoords_of(xy)
    h = 1e-5
    rows = lambda q: el.shellbmatrix(nc, *q)[6:8]
    d_xi = (rows((p[0] + h, p[1])) - rows((p[0] - h, p[1]))) / (2 * h)
    d_eta = (rows((p[0], p[1] + h)) - rows((p[0], p[1] - h))) / (2 * h)
    jac, _ = el.shelljacobian(nc, *p)
    jinv = np.linalg.inv(jac)                          # (d/dx, d/dy) = jinv (d/dxi, d/deta)
    want_x = jinv[0, 0] * d_xi + jinv[0, 1] * d_eta
    want_y = jinv[1, 0] * d_xi + jinv[1, 1] * d_eta
    np.testing.assert_allclose(el.shellxderivbmatrix(nc, *p), want_x, atol=1e-7)
    np.testing.assert_allclose(el.shellyderivbmatrix(nc, *p), want_y, atol=1e-7)
    assert eh.errstat == 0


@pytest.mark.parametrize("name", AFFINE)
def test_shear_force_derivatives_are_exact_for_quadratic_fields(name):
    xy, nat = ELEMENTS[name]
    nc = ncoords_of(xy)
    # w quadratic, rotations linear: g23 = w,y - rot1, g13 = w,x + rot2.
    w = lambda x, y: 0.3 + 0.2 * x - 0.1 * y + 0.5 * x * x - 0.7 * x * y + 0.4 * y * y
    rot1 = lambda x, y: 0.1 + 0.6 * x - 0.2 * y
    rot2 = lambda x, y: -0.4 + 0.3 * x + 0.9 * y
    u = nodal_vector(xy, [lambda x, y: 1.0, lambda x, y: 2.0, w, rot1, rot2])
    g_x = np.array([-0.7 - 0.6, 1.0 + 0.3])             # d/dx of (g23, g13)
    g_y = np.array([0.8 + 0.2, -0.7 + 0.9])
    hmat = fortran([[3.0, 0.5], [0.4, 2.0]])
    for p in [(0.2, 0.3), (0.1, 0.7)]:
        np.testing.assert_allclose(el.shellxderivbmatrix(nc, *p) @ u, g_x, atol=1e-11)
        np.testing.assert_allclose(el.shellyderivbmatrix(nc, *p) @ u, g_y, atol=1e-11)
        np.testing.assert_allclose(el.shellxderivshearforces(u, hmat, nc, *p), hmat @ g_x, atol=1e-10)
        np.testing.assert_allclose(el.shellyderivshearforces(u, hmat, nc, *p), hmat @ g_y, atol=1e-10)


def test_shear_derivative_layout_is_only_w_and_rotations():
    nc = ncoords_of(CURVED_QUAD)
    for fn in (el.shellxderivbmatrix, el.shellyderivbmatrix):
        d = fn(nc, 0.3, 0.1)
        cols = d.reshape(2, 8, 5)
        assert not cols[:, :, :2].any()                  # u, v
        assert not cols[0, :, 4].any() and not cols[1, :, 3].any()


# --------------------------------------------------------------- curvatures
def curvature(z_of, xy, nat, p):
    ns = (el.tria6shapefunmatrix if len(nat) == 6 else el.quad8shapefunmatrix)(*p)
    ln = fortran(np.column_stack([xy, [z_of(x, y) for x, y in xy]]))
    return el.getcurvatures(ns, ln)


HALF_PI = np.pi / 2
SQUARE = QUAD8_NAT
CURVES = [
    ("cylinder along x", lambda x, y: x * x / 2, (1.0, 0.0), HALF_PI),
    ("cylinder along x, downward", lambda x, y: -x * x / 2, (-1.0, 0.0), -HALF_PI),
    ("cylinder along y", lambda x, y: y * y / 2, (1.0, 0.0), 0.0),
    ("bowl", lambda x, y: (x * x + y * y) / 2, (1.0, 1.0), 0.0),
    # kxx = 0.5, kyy = 0, kxy = 1: k = 0.25 +- sqrt(1.0625), delta = atan(4)/2 + pi/2.
    ("twisted", lambda x, y: x * y + x * x / 4, (0.25 + np.sqrt(1.0625), 0.25 - np.sqrt(1.0625)),
     np.arctan(4.0) / 2 + HALF_PI),
    # kxx = -0.5 < kyy: the direction of k1 = kappa(2) is half the angle of
    # (kxx - kyy, 2 kxy) = (-0.5, 2), (pi - atan(4))/2.
    ("twisted downward", lambda x, y: x * y - x * x / 4, (-0.25 - np.sqrt(1.0625), -0.25 + np.sqrt(1.0625)),
     (np.pi - np.arctan(4.0)) / 2),
    # A saddle with kxx = kyy: the principal values 1.002 and -0.998 are not
    # nearly equal; the 1-axis is along kappa(2)'s direction, 3 pi/4.
    ("saddle", lambda x, y: x * y + 0.001 * (x * x + y * y), (1.002, -0.998), 3 * np.pi / 4),
    # A cylinder curving at 45 degrees (kxx = kyy = kxy): the 1-axis along its
    # straight direction.
    ("cylinder at 45 degrees", lambda x, y: (x + y) ** 2 / 4, (1.0, 0.0), 3 * np.pi / 4),
    ("cylinder at 45 degrees, downward", lambda x, y: -(x + y) ** 2 / 4, (-1.0, 0.0), -np.pi / 4),
    # Neither kxy nor kyy below 1e-6: the direction keeps its start value 0.
    ("nearly cylindrical, ratio 30", lambda x, y: x * x / 2 + y * y / 60, (1.0, 0.0), 0.0),
    ("elliptic, ratio 10", lambda x, y: x * x / 2 + y * y / 20, (1.0, 0.1), 0.0),
    ("nearly spherical", lambda x, y: x * x / 2 + 0.995 * y * y / 2, (1.0, 0.995), 0.0),
    ("flat", lambda x, y: 0.3 + 0.1 * x - 0.2 * y, (0.0, 0.0), 0.0),
    ("nearly flat", lambda x, y: 1e-8 * x * x, (0.0, 0.0), 0.0),
]


@pytest.mark.parametrize("name,z,kappa,delta", CURVES, ids=[c[0] for c in CURVES])
@pytest.mark.parametrize("elem", ["square", "tria6"])
def test_curvatures_of_quadratic_surfaces(name, z, kappa, delta, elem):
    xy, nat = (SQUARE, QUAD8_NAT) if elem == "square" else (TRIANGLE, TRIA6_NAT)
    d, k = curvature(z, xy, nat, (0.3, 0.2))
    np.testing.assert_allclose(k, kappa, atol=1e-12)
    assert d == pytest.approx(delta, abs=1e-12)
    assert eh.errstat == 0


# Curvatures near 1e-6 over the element's longest edge (2 for the square,
# 1.73 for the triangle), on either side of it.
NEAR_THRESHOLD = [
    ("barely bent", lambda x, y: 1e-7 * x * x, (0.0, 0.0), 0.0),
    ("bent", lambda x, y: 1e-6 * x * x, (2e-6, 0.0), HALF_PI),
    ("bent across", lambda x, y: 1e-6 * y * y, (2e-6, 0.0), 0.0),
    ("cylinder, barely twisted", lambda x, y: x * x / 2 + 1e-7 * x * y, (1.0, 0.0), HALF_PI),
    ("cylinder, twisted", lambda x, y: x * x / 2 + 1e-5 * x * y, (1.0, 0.0), HALF_PI + np.arctan(2e-5) / 2),
]


@pytest.mark.parametrize("name,z,kappa,delta", CURVES + NEAR_THRESHOLD, ids=[c[0] for c in CURVES + NEAR_THRESHOLD])
@pytest.mark.parametrize("elem", ["square", "tria6"])
def test_curvatures_are_the_same_in_every_length_unit(name, z, kappa, delta, elem):
    """The element and its surface measured in other length units
    (coordinates times scale): kappa divided by the scale and the same
    delta, the verdicts flat or curved and principal or not being those of
    the element's shape."""
    xy, nat = (SQUARE, QUAD8_NAT) if elem == "square" else (TRIANGLE, TRIA6_NAT)
    for scale in (1e-6, 1e-3, 1.0, 25.4, 1e3, 1e6):
        d, k = curvature(lambda x, y: scale * z(x / scale, y / scale), xy * scale, nat, (0.3, 0.2))
        np.testing.assert_allclose(k * scale, kappa, rtol=1e-9, atol=1e-12)
        assert d == pytest.approx(delta, abs=1e-9), scale


@pytest.mark.parametrize("sense", [1.0, -1.0])
@pytest.mark.parametrize("theta", [-0.6, -0.2, 0.35, 0.7, 1.2, 2.0, 2.9])
def test_curvature_direction_of_a_turned_cylinder(theta, sense):
    """A cylinder curving along the direction theta, seen from either side:
    delta is the straight direction theta + pi/2 (modulo pi) for both signs
    of the curvature and either sign of kxx - kyy."""
    c, s = np.cos(theta), np.sin(theta)
    d, k = curvature(lambda x, y: sense * (c * x + s * y) ** 2 / 2, PARALLELOGRAM, QUAD8_NAT, (0.1, -0.3))
    np.testing.assert_allclose(k, [sense, 0.0], atol=1e-12)
    turn = (d - theta - HALF_PI) / np.pi
    assert turn == pytest.approx(round(turn), abs=1e-12)


@pytest.mark.parametrize("radius", [5.0, 40.0])
def test_curvatures_of_cylindrical_and_spherical_caps(radius):
    xy = 0.5 * straight_edged([(-1, -1), (1, -1), (1, 1), (-1, 1)])   # 1 x 1 element
    cyl = lambda x, y: radius - np.sqrt(radius**2 - x * x)
    sph = lambda x, y: radius - np.sqrt(radius**2 - x * x - y * y)
    d, k = curvature(cyl, xy, QUAD8_NAT, (0.0, 0.0))
    # The quadratic interpolation of the arc converges as (h / R)^2.
    assert k[0] == pytest.approx(1 / radius, rel=0.2 / radius**2) and k[1] == 0.0
    assert d == pytest.approx(HALF_PI)
    d, k = curvature(sph, xy, QUAD8_NAT, (0.0, 0.0))
    np.testing.assert_allclose(k, [1 / radius] * 2, rtol=0.2 / radius**2)
    assert d == 0.0


def test_curvatures_without_nodes_are_zero():
    d, k = el.getcurvatures(np.zeros((0, 6), order="F"), np.zeros((0, 3), order="F"))
    assert d == 0.0 and not k.any()


# --------------------------------------------------------------- displacement vector
@pytest.mark.parametrize("mdof,inodes", [(6, 8), (5, 6), (3, 8), (1, 2), (7, 4)])
def test_displacement_vector(mdof, inodes):
    m = fortran(np.arange(1.0, mdof * inodes + 1).reshape(inodes, mdof).T)
    u = el.getdisplacementvector(m)
    want = np.zeros((8, 5))
    n = min(mdof, 5)
    want[:inodes, :n] = m[:n, :].T
    np.testing.assert_array_equal(u, want.ravel())


def test_displacement_vector_extents_must_match_the_array():
    m = fortran(np.ones((3, 8)))
    for kw in ({"inodes": 9}, {"mdof": 4}, {"inodes": 2}):
        with pytest.raises(REFUSED):
            el.getdisplacementvector(m, **kw)


def test_displacement_vector_with_more_than_8_nodes_is_refused():
    u = el.getdisplacementvector(fortran(np.ones((5, 9))))
    assert u.shape == (40,) and not u.any()
    assert int(eh.errstat) == -2
