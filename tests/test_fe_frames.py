"""Element and nodal reference frames of `_taviro.elementhandling`: the
reference recordings and their drain, nodal coordinates by label, nodal and
curvature frames, and the patch routines.

Oracles: closed forms (angles between vectors, the identity frames of a
flat rectangle, the curvature of a quadratic interpolation of a circular
arc, 2 / (R (1 + cos phi0)), which tends to 1 / R), equivariance under
random rotations, and naive Python versions of the label and patch scans as
the text states them, run on random meshes.
"""
import numpy as np
import pytest

import _taviro
from conftest import check_routines, fortran
from fe_model import (EMPTY, ed, grid_mesh, install, naive_store_coords, nd, random_rotation, reset_state, sd,
                      selected)

el = _taviro.elementhandling
eh = _taviro.errorhandling

ROUTINES = ["getelementreforientation", "getabqelementorientation", "getelementreferencedata",
            "getnodalcoordinates", "getnodereferencedata", "getelementtransformation", "getnodaltransformation",
            "getnodalshape", "getsectionreforientation", "getnodalpatch", "getdatafrompatch"]
QUAD8_NAT = [(-1, -1), (1, -1), (1, 1), (-1, 1), (0, -1), (1, 0), (0, 1), (-1, 0)]
TRIA6_NAT = [(0, 0), (1, 0), (0, 1), (0.5, 0), (0.5, 0.5), (0, 0.5)]
EYE = fortran(np.eye(3))


@pytest.fixture(autouse=True)
def clean():
    reset_state()
    yield
    reset_state()


def message():
    return bytes(eh.errstring).decode().strip()


def test_signatures_and_order():
    check_routines("elementhandling", ROUTINES)


def quad8(corners, z=None):
    """on(8, 3) of a straight-edged 8-node element with the given corners."""
    c = np.asarray(corners, float)
    if c.shape[1] == 2:
        c = np.hstack([c, np.zeros((4, 1))])
    mids = [(c[i] + c[(i + 1) % 4]) / 2 for i in range(4)]
    on = np.vstack([c, mids])
    if z is not None:
        on[:, 2] += [z(p[0], p[1]) for p in on]
    return fortran(on)


REFDIR_XY = fortran([0.0, 1, 0, 0, 0, 1, 0])


# ------------------------------------------------------------ small routines


@pytest.mark.parametrize("so, r12, theta", [
    ((1, 0, 0), (2, 0, 0), 0.0),
    ((-1, 0, 0), (2, 0, 0), np.pi),
    ((0, 1, 0), (1, 0, 0), np.pi / 2),
    ((0, -1, 0), (1, 0, 0), -np.pi / 2),
    ((1, 1, 0), (3, 0, 0), np.pi / 4),
    ((-1, -1e-3, 0), (1, 0, 0), -(np.pi - 1e-3)),
])
def test_section_reference_angle(so, r12, theta):
    got = el.getsectionreforientation(fortran(so), fortran([0, 0, 1]), fortran(r12))
    assert got == pytest.approx(theta, abs=1e-6)


def unit(v):
    v = np.asarray(v, float)
    return v / np.linalg.norm(v)


def in_plane_reference(n):
    """The direction in-plane angles are measured from: global x projected
    onto the plane with the normal n, or global z where x lies within 0.1
    degrees of the normal line."""
    r = np.array([0.0, 0, 1]) if abs(n[0]) >= np.cos(np.radians(0.1)) else np.array([1.0, 0, 0])
    return unit(r - np.dot(r, n) * n)


def frame_with_normal(n, spin=0.0):
    """A right-handed orthonormal frame, columns (u, v, n), with u turned by
    `spin` radians about n from a fixed start."""
    n = unit(n)
    a = np.array([0.0, 1, 0]) if abs(n[0]) > 0.9 else np.array([1.0, 0, 0])
    u0 = unit(a - np.dot(a, n) * n)
    v0 = np.cross(n, u0)
    u = np.cos(spin) * u0 + np.sin(spin) * v0
    return np.column_stack([u, np.cross(n, u), n])


TILT = np.radians(0.05)                            # within 0.1 degrees of the x-axis
NORMALS = {"+x": (1, 0, 0), "-x": (-1, 0, 0), "+y": (0, 1, 0), "-y": (0, -1, 0), "+z": (0, 0, 1),
           "-z": (0, 0, -1), "wall 30": (np.cos(0.52), np.sin(0.52), 0), "wall 200": (np.cos(3.5), np.sin(3.5), 0),
           "near +x": (np.cos(TILT), 0, np.sin(TILT)), "near -x": (-np.cos(TILT), np.sin(TILT), 0),
           "beyond 0.1 deg": (np.cos(np.radians(0.2)), 0, np.sin(np.radians(0.2))),
           "up 1e-6": (0, np.cos(1e-6), 1e-6), "down 1e-6": (0, np.cos(1e-6), -1e-6),
           "random up": (0.3, -0.5, 0.8), "random down": (-0.6, 0.2, -0.35)}


@pytest.mark.parametrize("normal", NORMALS.values(), ids=NORMALS.keys())
@pytest.mark.parametrize("angle", [0.0, 30.0, -30.0, 90.0, 135.0, -170.0])
def test_in_plane_angle_is_signed_about_the_normal(normal, angle):
    """The direction at `angle` degrees about n = column 1 x column 2 from
    the in-plane reference direction gives that angle, for every
    orientation of the plane (vertical walls and both senses of n
    included)."""
    tdirect = frame_with_normal(normal, 0.7)
    n = tdirect[:, 2]
    ref = in_plane_reference(n)
    a = np.radians(angle)
    rm = np.cos(a) * ref + np.sin(a) * np.cross(n, ref)
    # (the arc cosine resolves angles near 0 and 180 to about 1e-6 degrees)
    assert el.getabqelementorientation(fortran(rm), fortran(tdirect)) == pytest.approx(angle, abs=1e-5)


@pytest.mark.parametrize("axis, ply, want", [("x", 30.0, 30.0), ("x", -30.0, -30.0),
                                              ("z", 30.0, -60.0), ("z", -30.0, -120.0)])
def test_vertical_wall_keeps_the_sign_of_the_ply_angle(axis, ply, want):
    """A wall with its normal along +y (a spar web): the material 1-axis along
    global x or z, the plies at +30 and -30 degrees about the normal."""
    m1 = np.array([1.0, 0, 0]) if axis == "x" else np.array([0.0, 0, 1])
    n = np.array([0.0, 1, 0])
    tdirect = np.column_stack([m1, np.cross(n, m1), n])
    a = np.radians(ply)
    rm = tdirect @ [np.cos(a), np.sin(a), 0]
    assert el.getabqelementorientation(fortran(rm), fortran(tdirect)) == pytest.approx(want, abs=1e-12)


@pytest.mark.parametrize("inodes, nat, ref", [(8, QUAD8_NAT, "quad8shapefunmatrix"),
                                              (6, TRIA6_NAT, "tria6shapefunmatrix")])
def test_nodal_shape_is_the_family_matrix_at_the_node(inodes, nat, ref):
    for l, (xi, eta) in enumerate(nat, start=1):
        np.testing.assert_array_equal(el.getnodalshape(l, inodes), getattr(el, ref)(xi, eta))


def test_nodal_shape_of_another_node_count_is_refused():
    el.getnodalshape(1, 4)
    assert eh.errstat == -3 and message() == "Unknown or invalid number of nodes"


# -------------------------------------------------------------------- frames


def test_flat_rectangle_has_identity_frames():
    on = quad8([(0, 0), (3, 0), (3, 2), (0, 2)])
    ti = el.getnodaltransformation(on, 8)
    for l in range(8):
        np.testing.assert_allclose(ti[:, :, l], np.eye(3), atol=1e-14)
    tcurv, origin, kappa = el.getelementtransformation(on, REFDIR_XY, 8)
    np.testing.assert_allclose(tcurv, np.eye(3), atol=1e-14)
    np.testing.assert_allclose(origin, [1.5, 1.0, 0.0])
    np.testing.assert_array_equal(kappa, 0.0)
    assert eh.errstat == 0


def test_triangle_origin_is_the_corner_opposite_the_longest_edge():
    for corners, origin in [([(0, 0), (4, 0), (0, 1)], (0, 0)), ([(4, 0), (0, 0), (0, 1)], (0, 0)),
                            ([(0, 0), (3, 0), (1, 1)], (1, 1)), ([(0, 0), (2, 0.5), (2, -0.5)], (2, 0.5))]:
        c = np.hstack([np.asarray(corners, float), np.zeros((3, 1))])
        on = np.zeros((8, 3))
        on[:3] = c
        on[3:6] = [(c[0] + c[1]) / 2, (c[1] + c[2]) / 2, (c[2] + c[0]) / 2]
        _, o, kappa = el.getelementtransformation(fortran(on), REFDIR_XY, 6)
        np.testing.assert_allclose(o[:2], origin)
        np.testing.assert_allclose(kappa, 0.0, atol=1e-12)


def test_unsupported_node_count_gives_zero_frames():
    tcurv, origin, kappa = el.getelementtransformation(quad8([(0, 0), (1, 0), (1, 1), (0, 1)]), REFDIR_XY, 4)
    assert eh.errstat == -3 and message() == "Unknown or unsupported element type."
    assert not tcurv.any() and not origin.any() and not kappa.any()
    eh.rsxerr(True)
    assert not el.getnodaltransformation(quad8([(0, 0), (1, 0), (1, 1), (0, 1)]), 9).any()
    assert eh.errstat == -3


@pytest.mark.parametrize("seed", range(6))
def test_rotating_element_and_references_turns_the_frames(seed):
    rng = np.random.default_rng(seed)
    corners = np.array([(0, 0), (2, 0.2), (2.3, 1.6), (0.1, 1.4)]) + rng.normal(scale=0.1, size=(4, 2))
    on = quad8(corners, z=lambda x, y: 0.15 * x * x - 0.1 * y * y + 0.05 * x * y)
    on[4:, 2] += rng.normal(scale=0.01, size=4)
    ang = rng.uniform(-60, 60)
    refdir = np.concatenate([[ang], [1, 0, 0], [0, 1, 0]])
    q = random_rotation(rng)
    on_q = fortran(on @ q.T)
    ref_q = fortran(np.concatenate([[ang], q @ refdir[1:4], q @ refdir[4:7]]))
    tc, o, k = el.getelementtransformation(on, fortran(refdir), 8)
    tc_q, o_q, k_q = el.getelementtransformation(on_q, ref_q, 8)
    np.testing.assert_allclose(tc_q, tc @ q.T, atol=1e-9)
    np.testing.assert_allclose(o_q, q @ o, atol=1e-12)
    np.testing.assert_allclose(k_q, k, rtol=1e-7, atol=1e-10)
    ti, ti_q = el.getnodaltransformation(on, 8), el.getnodaltransformation(on_q, 8)
    for l in range(8):
        np.testing.assert_allclose(ti_q[:, :, l], ti[:, :, l] @ q.T, atol=1e-12)
        np.testing.assert_allclose(ti[:, :, l] @ ti[:, :, l].T, np.eye(3), atol=1e-12)
    np.testing.assert_allclose(tc @ tc.T, np.eye(3), atol=1e-12)


@pytest.mark.parametrize("phi0", [0.4, 0.2, 0.1, 0.05])
def test_cylinder_patch_curvature_tends_to_one_over_radius(phi0):
    """8-node patch on a cylinder of radius R (axis along x): the
    quadratic interpolation of the arc has curvature 2 / (R (1 + cos phi0));
    its distance from 1 / R is below phi0^2 / (2 R)."""
    r, length = 2.5, 0.7
    s, c = r * np.sin(phi0), r * (1 - np.cos(phi0))
    on = np.array([(0, -s, c), (length, -s, c), (length, s, c), (0, s, c),
                   (length / 2, -s, c), (length, 0, 0), (length / 2, s, c), (0, 0, 0)], float)
    q = random_rotation(np.random.default_rng(7))
    _, _, kappa = el.getelementtransformation(fortran(on @ q.T), fortran([0, *(q @ [1, 0, 0]), *(q @ [0, 1, 0])]), 8)
    k = abs(kappa[0])
    assert k == pytest.approx(2 / (r * (1 + np.cos(phi0))), rel=1e-9)
    assert abs(k - 1 / r) <= phi0 ** 2 / (2 * r)
    assert kappa[1] == 0.0


# Curved 6-node triangles: quadratic surfaces z = f(x, y) through straight
# plan edges, which the triangle's interpolation reproduces exactly, so its
# curvatures at node 1 are those of the surface there.
SURFACES = {
    # f, grad f, Hessian (constant)
    "cap": (lambda x, y: 0.05 * (x * x + y * y), lambda x, y: (0.1 * x, 0.1 * y), [[0.1, 0.0], [0.0, 0.1]]),
    "cylinder": (lambda x, y: 0.2 * (0.6 * x + 0.8 * y) ** 2,
                 lambda x, y: (0.24 * (0.6 * x + 0.8 * y), 0.32 * (0.6 * x + 0.8 * y)),
                 [[0.144, 0.192], [0.192, 0.256]]),
    "saddle": (lambda x, y: 0.15 * x * x - 0.06 * y * y + 0.04 * x * y,
               lambda x, y: (0.3 * x + 0.04 * y, -0.12 * y + 0.04 * x), [[0.3, 0.04], [0.04, -0.12]]),
}
CYCLIC = [[0, 1, 2, 3, 4, 5], [1, 2, 0, 4, 5, 3], [2, 0, 1, 5, 3, 4]]
REVERSED = [[0, 2, 1, 5, 4, 3], [2, 1, 0, 4, 3, 5], [1, 0, 2, 3, 5, 4]]


def tria6(corners, f):
    """on(8, 3) of a 6-node triangle on z = f(x, y), mid-side nodes over the
    plan mid-points."""
    c = np.asarray(corners, float)
    plan = np.vstack([c, (c[0] + c[1]) / 2, (c[1] + c[2]) / 2, (c[2] + c[0]) / 2])
    on = np.zeros((8, 3))
    on[:6, :2] = plan
    on[:6, 2] = [f(x, y) for x, y in plan]
    return on


def surface_at(name, corners):
    """Closed-form principal curvatures and directions of the surface at
    the triangle's centroid (the plan centroid: a quadratic surface is
    interpolated exactly), signed about the element's normal g1 x g2, and
    the normal curvature kxy in the axes e1 = g1/|g1|, e2 = e3 x e1 there
    (plan components of the tangents: the edges from corner 1)."""
    _, grad, hess = SURFACES[name]
    h = np.array(hess)
    c = np.asarray(corners, float)
    fx, fy = grad(*c.mean(axis=0))
    lift = lambda d: np.array([d[0], d[1], fx * d[0] + fy * d[1]])
    g1, g2 = lift(c[1] - c[0]), lift(c[2] - c[0])
    up = np.array([-fx, -fy, 1.0]) / np.sqrt(1 + fx * fx + fy * fy)
    sign = np.sign(np.cross(g1, g2) @ up)
    first = np.array([[1 + fx * fx, fx * fy], [fx * fy, 1 + fy * fy]])
    second = sign * h * (up[2])                 # h / sqrt(1 + |grad f|^2)
    k, vecs = np.linalg.eig(np.linalg.solve(first, second))
    k, vecs = k.real, vecs.real
    dirs = [unit(lift(vecs[:, i])) for i in range(2)]
    e1 = unit(g1)
    e3 = unit(np.cross(g1, g2))
    e2 = np.cross(e3, e1)
    kxy = e1[:2] @ second @ e2[:2]
    return k, dirs, kxy, e3


def min_angle(c):
    """The smallest corner angle of a plan triangle, degrees."""
    out = []
    for i in range(3):
        a, b = c[(i + 1) % 3] - c[i], c[(i + 2) % 3] - c[i]
        out.append(np.degrees(np.arccos(a @ b / np.linalg.norm(a) / np.linalg.norm(b))))
    return min(out)


def curvature_rules(k, size):
    """getcurvatures' ordering: the dominant curvature first, the other 0
    beyond a ratio of 20, both 0 when the dominant one times the element's
    longest edge `size` is below 1e-6."""
    i = 0 if abs(k[0]) > abs(k[1]) else 1
    kd, ko = k[i], k[1 - i]
    if abs(kd) * size < 1e-6:
        return np.zeros(2), None
    return np.array([kd, 0.0 if abs(kd) > 20 * abs(ko) else ko]), 1 - i


def longest_edge(on, corners):
    return max(np.linalg.norm(on[(i + 1) % corners] - on[i]) for i in range(corners))


@pytest.mark.parametrize("name", SURFACES)
@pytest.mark.parametrize("seed", range(8))
def test_curved_triangle_has_the_curvatures_and_principal_direction_at_its_centroid(name, seed):
    """Random triangles (corner angles from acute to obtuse) on caps,
    cylinders and saddles, in every numbering of their nodes (the three
    cyclic ones and their mirrors), moved by a random rigid motion and in
    other length units (curvatures per unit length): the
    curvatures are the principal curvatures at the centroid, signed about the
    normal g1 x g2, and where they give a direction the 1-axis lies along
    the principal direction of kappa(2) (the straight direction of the
    cylinder)."""
    rng = np.random.default_rng(seed)
    f = SURFACES[name][0]
    corners = rng.uniform(-4, 4, size=(3, 2))
    while min_angle(corners) < 15.0:              # no slivers: their curvatures are ill-conditioned
        corners = rng.uniform(-4, 4, size=(3, 2))
    d1, d2 = corners[1] - corners[0], corners[2] - corners[0]
    if d1[0] * d2[1] - d1[1] * d2[0] < 0:
        corners = corners[[0, 2, 1]]
    base = tria6(corners, f)
    q, shift = random_rotation(rng), rng.normal(size=3) * 5
    for order in CYCLIC + REVERSED:
        on = base[order + [6, 7]]
        k, dirs, kxy, e3 = surface_at(name, on[:3, :2])
        size = longest_edge(on, 3)
        want, which = curvature_rules(k, size)
        for rot, move, scale in ((np.eye(3), np.zeros(3), 1.0), (q, shift, 1.0), (q, shift, 25.4)):
            on_moved = (on @ rot.T + move) * scale
            tcurv, _, kappa = el.getelementtransformation(fortran(on_moved), fortran(np.zeros(7)), 6)
            assert eh.errstat == 0
            np.testing.assert_allclose(kappa * scale, want, rtol=1e-11, atol=1e-13)
            np.testing.assert_allclose(tcurv @ tcurv.T, np.eye(3), atol=1e-14)
            np.testing.assert_allclose(tcurv[2], rot @ e3, atol=1e-13)
            distinct = which is not None and abs(k[0] / k[1] - 1) > 0.02 if k[1] else which is not None
            if distinct and abs(kxy) * size > 1e-5:
                t = rot @ dirs[which]
                assert np.linalg.norm(np.cross(tcurv[0], t)) < 1e-10, (order, tcurv[0], t)


@pytest.mark.parametrize("corners", [[(0, 0), (2, 0), (0, 2)], [(0, 0), (2, 0), (1, np.sqrt(3))],
                                     [(0, 0), (2, 0), (2, 2)], [(0, 0), (3, -1), (0.5, 2.5)]])
@pytest.mark.parametrize("turn", [0, 1, 2])
def test_triangle_centred_on_the_apex_of_a_cap(corners, turn):
    """At the apex of z = 0.05 r^2 both principal curvatures are 0.1,
    whatever the shape of the triangle centred there and the corner it is
    numbered from (a skewed frame gave (0.2, 0.0667) on the equilateral
    triangle, (0.3413, 0.0577) with the right angle at node 3)."""
    c = np.asarray(corners, float)
    on = tria6(c - c.mean(axis=0), SURFACES["cap"][0])[CYCLIC[turn] + [6, 7]]
    _, _, kappa = el.getelementtransformation(fortran(on), REFDIR_XY, 6)
    np.testing.assert_allclose(kappa, [0.1, 0.1], rtol=1e-12)


@pytest.mark.parametrize("order", CYCLIC + REVERSED)
def test_cylinder_triangle_takes_the_straight_direction(order):
    """z = 0.05 x^2 (straight along y) on a triangle with its right angle at
    node 3: the 1-axis is +-y for every numbering (a skewed frame gave
    (0.995, 0, 0.1)).  Without a reference direction, so that where e1
    itself lies along y (delta 0) the frame keeps it."""
    on = tria6([(0, 0), (2, 2), (2, 0)], lambda x, y: 0.05 * x * x)[order + [6, 7]]
    tcurv, _, kappa = el.getelementtransformation(fortran(on), fortran(np.zeros(7)), 6)
    k = 0.1 / (1 + (0.1 * 4.0 / 3.0) ** 2) ** 1.5      # at the centroid, x = 4/3
    np.testing.assert_allclose(kappa, [k * np.sign(np.cross(on[1] - on[0], on[2] - on[0])[2]), 0.0], rtol=1e-12)
    np.testing.assert_allclose(abs(tcurv[0]), [0, 1, 0], atol=1e-14)


# --------------------------------------------------------- recording, drain


def record(noel, kspt=1, layid=1, secid=1, nextid=0, tdirect=EYE, plies=((0.0,),), ind=1):
    return el.getelementreforientation(ind, EYE, tdirect, fortran(np.array(plies, float).T), noel, kspt, layid,
                                       secid, nextid)


def model(kinds, labels=None):
    kinds = np.asarray(kinds, dtype=np.int32)
    n = len(kinds)
    en = np.asfortranarray(np.arange(1, 4 * n + 1, dtype=np.int32).reshape(n, 4).T)
    install(en, kinds, None if labels is None else np.asarray(labels, dtype=np.int32))


def test_recording_keeps_labels_once_and_pairs_once():
    model([4, 4, 4], labels=[10, 20, 30])
    assert record(20, kspt=1) == 1
    assert record(20, kspt=1) == 0        # nothing new
    assert record(20, kspt=3) == 1        # a new pair only
    assert record(30, kspt=2, layid=2) == 1   # layer 2: the pair only, no label
    assert record(10, kspt=5, plies=((30.0,),)) == 1
    nshell, ierror = el.getelementreferencedata(1)
    assert (nshell, ierror) == (3, 0)
    assert ed.elemindices is None
    # Element 30 was never recorded with layer 1: its column stays reset.
    np.testing.assert_array_equal(ed.elemreforientation[:, 2], -1.0)
    np.testing.assert_allclose(ed.elemreforientation[:, 1], [0, 1, 0, 0, 0, 1, 0], atol=1e-14)
    c, s = np.cos(np.radians(30)), np.sin(np.radians(30))
    np.testing.assert_allclose(ed.elemreforientation[:, 0], [30, c, s, 0, -s, c, 0], atol=1e-12)
    np.testing.assert_array_equal(sd.nsectionpoints, [5, 3, 2])


def test_recorded_values_follow_the_material_directions():
    """A ply at 0 degrees in material directions turned by 40 degrees about z:
    the reference direction is the material 1-axis, at 40 degrees from x."""
    model([4])
    q = np.array([[np.cos(0.7), -np.sin(0.7), 0], [np.sin(0.7), np.cos(0.7), 0], [0, 0, 1]])
    record(1, tdirect=fortran(q))
    el.getelementreferencedata(1)
    col = ed.elemreforientation[:, 0]
    assert col[0] == pytest.approx(40.10704565915762)       # 0.7 rad
    np.testing.assert_allclose(col[1:4], q[:, 0], atol=1e-12)
    np.testing.assert_allclose(col[4:7], q[:, 1], atol=1e-12)


FLAT_SHAPES = {"rectangle": [(0, 0), (3, 0), (3, 2), (0, 2)],
               "parallelogram": [(0, 0), (3, 0), (3.8, 2), (0.8, 2)],
               "skewed quadrilateral": [(0, 0), (2.5, 0.4), (3.1, 2.2), (-0.3, 1.6)],
               "triangle": [(0, 0), (3, 0.5), (1, 2)]}


def placed(corners, q, origin=(0.4, -1.2, 2.0), z=None):
    """on(8, 3) and the node count of a straight-edged element with the given
    corners in local (x, y), placed at `origin` with the local axes the
    columns of q; z(x, y) lifts the nodes along the third column."""
    c = np.asarray(corners, float)
    k = len(c)
    local = np.vstack([c, [(c[i] + c[(i + 1) % k]) / 2 for i in range(k)]])
    lz = np.zeros(len(local)) if z is None else np.array([z(x, y) for x, y in local])
    on = np.zeros((8, 3))
    on[:len(local)] = np.asarray(origin) + local[:, :1] * q[:, 0] + local[:, 1:] * q[:, 1] + lz[:, None] * q[:, 2]
    return fortran(on), len(local)


def recorded_reference(tdirect, ply, kind):
    model([kind])
    record(1, tdirect=fortran(tdirect), plies=((ply,),))
    el.getelementreferencedata(1)
    return ed.elemreforientation[:, 0].copy()


@pytest.mark.parametrize("shape", FLAT_SHAPES)
@pytest.mark.parametrize("normal", NORMALS.values(), ids=NORMALS.keys())
@pytest.mark.parametrize("phi, ply", [(0.0, 0.0), (40.0, 0.0), (-115.0, 0.0), (70.0, 25.0)])
def test_rigidly_rotated_flat_element_is_framed_along_the_first_ply(shape, normal, phi, ply):
    """A flat element and its material axes (turned by phi about the normal
    from the element's local x-axis) rigidly rotated into any orientation:
    the recorded values 2-4 and 5-7 are the first ply's 1- and 2-directions,
    value 1 is their angle about the normal from the in-plane reference
    direction, and the element frame's rows are the ply's 1- and
    2-directions and the normal, whatever the shape of the element."""
    q = frame_with_normal(normal, 0.3)
    n = q[:, 2]
    c, s = np.cos(np.radians(phi)), np.sin(np.radians(phi))
    tdirect = q @ np.array([[c, -s, 0], [s, c, 0], [0, 0, 1]])
    on, inodes = placed(FLAT_SHAPES[shape], q)
    ref = recorded_reference(tdirect, ply, 4 if inodes == 8 else 8)
    b = np.radians(phi + ply)
    d1 = q @ [np.cos(b), np.sin(b), 0]
    d2 = np.cross(n, d1)
    np.testing.assert_allclose(ref[1:4], d1, atol=1e-12)
    np.testing.assert_allclose(ref[4:7], d2, atol=1e-12)
    r, a = in_plane_reference(n), np.radians(ref[0])
    np.testing.assert_allclose(np.cos(a) * r + np.sin(a) * np.cross(n, r), d1, atol=1e-9)
    tcurv, _, kappa = el.getelementtransformation(on, fortran(ref), inodes)
    assert not kappa.any() and eh.errstat == 0
    np.testing.assert_allclose(tcurv, np.vstack([d1, d2, n]), atol=1e-12)


def test_parallelogram_frame_lies_along_the_reference_direction():
    """Reference direction along x on the parallelogram (0, 0), (3, 0),
    (3.8, 2), (0.8, 2), whose start axis e1 lies 10.9 degrees off its first
    edge: the 1-axis is the reference direction."""
    on = quad8([(0, 0), (3, 0), (3.8, 2), (0.8, 2)])
    tcurv, _, _ = el.getelementtransformation(on, REFDIR_XY, 8)
    np.testing.assert_allclose(tcurv, np.eye(3), atol=1e-14)
    # A reference direction out of the plane counts by its projection.
    tilted = fortran([0.0, np.cos(0.3), 0, np.sin(0.3), 0, 1, 0])
    np.testing.assert_allclose(el.getelementtransformation(on, tilted, 8)[0], np.eye(3), atol=1e-14)
    # A reference direction along the normal, or none, leaves the start axis e1.
    rect = quad8([(0, 0), (3, 0), (3, 2), (0, 2)])
    for refdir in ([0.0, 0, 0, 1, 0, 0, 0], [0.0] * 7):
        np.testing.assert_array_equal(el.getelementtransformation(rect, fortran(refdir), 8)[0], np.eye(3))


@pytest.mark.parametrize("seed", range(3))
def test_cylinder_panel_along_its_first_edge_takes_the_reference_direction(seed):
    """An 8-node cylinder panel with its axis along edge 1-2 has a principal
    direction along e1 (delta 0): its 1-axis is the reference direction
    projected onto the tangent plane at the centre (the first ply's
    direction there), not a principal direction."""
    q = random_rotation(np.random.default_rng(seed))
    radius, ply = 4.0, [30.0, -50.0, 110.0][seed]
    corners = [(-1.5, -1), (1.5, -1), (1.5, 1), (-1.5, 1)]
    on, inodes = placed(corners, q, z=lambda x, y: radius - np.sqrt(radius ** 2 - y * y))
    ref = recorded_reference(q, ply, 4)
    tcurv, _, kappa = el.getelementtransformation(on, fortran(ref), inodes)
    b = np.radians(ply)
    np.testing.assert_allclose(tcurv[0], q @ [np.cos(b), np.sin(b), 0], atol=1e-12)
    np.testing.assert_allclose(tcurv[2], q[:, 2], atol=1e-12)
    assert kappa[0] == pytest.approx(2 / (radius * (1 + np.cos(np.arcsin(1 / radius)))), rel=1e-9)


def test_cylinder_panel_across_its_first_edge_keeps_its_principal_frame():
    """With its axis across edge 1-2 (delta pi/2) the frame is principal,
    the 1-axis along the straight direction, whatever the reference
    direction."""
    on = quad8([(-1.5, -1), (1.5, -1), (1.5, 1), (-1.5, 1)], z=lambda x, y: 4 - np.sqrt(16 - x * x))
    frames = [el.getelementtransformation(on, fortran([a, np.cos(b), np.sin(b), 0, -np.sin(b), np.cos(b), 0]), 8)[0]
              for a, b in [(0.0, 0.0), (70.0, 1.2), (-20.0, -0.4)]]
    np.testing.assert_allclose(frames[0], [[0, 1, 0], [-1, 0, 0], [0, 0, 1]], atol=1e-14)
    for f in frames[1:]:
        np.testing.assert_array_equal(f, frames[0])


QUAD8_PLAN = [(0, 0), (1, 0), (1, 1), (0, 1), (0.5, 0), (1, 0.5), (0.5, 1), (0, 0.5)]
TRIA6_PLAN = [(0, 0), (1, 0), (0, 1), (0.5, 0), (0.5, 0.5), (0, 0.5)]
REVERSED_NODES = {8: [0, 3, 2, 1, 7, 6, 5, 4], 6: [0, 2, 1, 5, 4, 3]}


def tilted_cylinder_element(radius, tilt, inodes, reverse, edge=0.02):
    """Global coordinates (inodes, 3), in metres, of an element on a
    cylinder of the given radius (metres) with its axis along x through
    (0, 0, -radius): its plan square or right triangle of `edge` metres, its
    first edge turned by `tilt` from the axis, wrapped onto the surface from
    the origin (the top line, outward normal +z)."""
    plan = np.array(QUAD8_PLAN if inodes == 8 else TRIA6_PLAN, float) * edge
    c, s = np.cos(tilt), np.sin(tilt)
    along, hoop = c * plan[:, 0] - s * plan[:, 1], s * plan[:, 0] + c * plan[:, 1]
    phi = hoop / radius
    on = np.column_stack([along, radius * np.sin(phi), -2.0 * radius * np.sin(phi / 2) ** 2])
    return on[REVERSED_NODES[inodes]] if reverse else on


def stored_frame(on, inodes, tdirect):
    """tcurvmatrices, elemcurvatures and local nodal coordinates that the
    job's own steps store for one element: the reference recorded from the
    point's material directions, the drain, the nodal coordinates and the
    node reference data."""
    reset_state()
    install(np.arange(1, inodes + 1, dtype=np.int32).reshape(inodes, 1),
            np.array([4 if inodes == 8 else 8], dtype=np.int32))
    record(1, tdirect=fortran(tdirect), plies=((0.0,),))
    assert el.getelementreferencedata(1) == (1, 0)
    nd.nodalcoords = fortran(on.T[:, :, None])
    assert el.getnodereferencedata() == 0 and eh.errstat == 0
    return nd.tcurvmatrices[:, :, 0].copy(), ed.elemcurvatures[:, 0].copy(), nd.nodalcoords[:, :, 0].copy()


# (radius in m, tilt in rad, principal frame in the first numbering): |kxy|
# edge lies near tilt * edge / radius, far from 1e-6 on either side.  Measured against 1e-6 per
# length unit instead, R = 1 m at a tilt of 1e-5 was principal in metres and
# not in millimetres, and R = 1000 m flat in millimetres in one numbering.
CYLINDER_TILTS = [(1.0, 0.0, False), (1.0, 1e-5, False), (1.0, 1e-2, True), (1.0, 0.3, True),
                  (10.0, 1e-5, False), (10.0, 1e-2, True), (10.0, 0.3, True),
                  (1000.0, 0.0, False), (1000.0, 1e-5, False), (1000.0, 1e-2, False), (1000.0, 0.3, True)]


@pytest.mark.parametrize("radius, tilt, principal", CYLINDER_TILTS)
@pytest.mark.parametrize("inodes", [8, 6])
@pytest.mark.parametrize("reverse", [False, True], ids=["numbering", "reversed"])
def test_tilted_cylinder_element_takes_the_same_frame_in_metres_and_millimetres(radius, tilt, principal, inodes,
                                                                              reverse):
    """A 20 mm element on a cylinder, its section referenced along the hoop,
    stored by the job's steps from coordinates in metres and in
    millimetres, the whole model turned by a random rotation: the same
    frame rows, curvatures 1000 times smaller in millimetres and local
    coordinates 1000 times larger.  The frame's 1-axis is the cylinder's
    axis (principal frame) where the tilt makes the element's kxy count or
    the first edge runs near the hoop, else the hoop direction (the
    recorded first ply); the dominant curvature is that of the quadratic
    interpolation of the arc, about 1/R, signed about the element's
    normal."""
    q = random_rotation(np.random.default_rng(int(radius) + inodes))
    tdirect = q @ np.column_stack([[0.0, 1, 0], [-1.0, 0, 0], [0.0, 0, 1]])   # hoop, -axis, outward normal
    on = tilted_cylinder_element(radius, tilt, inodes, reverse) @ q.T
    t_m, k_m, local_m = stored_frame(on, inodes, tdirect)
    t_mm, k_mm, local_mm = stored_frame(on * 1000.0, inodes, tdirect)
    np.testing.assert_allclose(t_mm, t_m, atol=1e-12)
    np.testing.assert_allclose(k_mm * 1000.0, k_m, rtol=1e-9, atol=1e-12)
    np.testing.assert_allclose(local_mm[:, :inodes], 1000.0 * local_m[:, :inodes], rtol=1e-9, atol=1e-9)
    axis, hoop = q[:, 0], q[:, 1]
    # Reversed, the first edge runs along the other plan edge, near the hoop:
    # the straight direction lies across it and the frame is principal.
    assert abs(t_m[0] @ (axis if principal or reverse else hoop)) > 0.999
    assert t_m[2] @ q[:, 2] == pytest.approx(-1.0 if reverse else 1.0, abs=1e-3)
    assert abs(k_m[0]) == pytest.approx(1.0 / radius, rel=1e-3)
    assert np.sign(k_m[0]) == (1.0 if reverse else -1.0)


def test_without_pairs_every_found_element_has_one_section_point():
    model([4, 4])
    record(2, kspt=7, nextid=2)
    record(1, kspt=4, nextid=-1)
    el.getelementreferencedata(1)
    np.testing.assert_array_equal(sd.nsectionpoints, [1, 1])


def test_labels_land_in_their_own_columns_and_unknown_ones_are_ignored():
    model([4, 4, 4], labels=[7, 8, 9])
    for lab, ang in [(9, 10.0), (99, 20.0), (7, 30.0)]:
        record(lab, plies=((ang,),))
    el.getelementreferencedata(1)
    np.testing.assert_allclose(ed.elemreforientation[0, :], [30.0, -1.0, 10.0])


def test_shell_selection_and_a_second_drain():
    model([2, 0, 4, 10, 8, 6])
    record(3)
    nshell, ierror = el.getelementreferencedata(1)
    assert (nshell, ierror) == (3, 0)
    np.testing.assert_array_equal(ed.elemindices, [1, 3, 5, -1, -1, -1])
    # Drained: a second drain resets the tables, reports the missing recording
    # and leaves the selection as it is.
    nshell, ierror = el.getelementreferencedata(1)
    assert (nshell, ierror) == (0, -1)
    np.testing.assert_array_equal(ed.elemreforientation, -1.0)
    np.testing.assert_array_equal(sd.nsectionpoints, -1)
    np.testing.assert_array_equal(ed.elemindices, [1, 3, 5, -1, -1, -1])


def test_section_index_outside_the_table_records_nothing():
    model([4])
    assert record(1, secid=2, nextid=-1) == 0
    assert eh.errstat == -2 and "GetElementRefOrientation" in message()
    assert el.getelementreferencedata(1) == (1, -1)


def test_recordings_are_kept_per_number():
    model([4, 4])
    record(1, ind=2)
    assert el.getelementreferencedata(1)[1] == -1
    assert el.getelementreferencedata(2)[1] == 0
    assert ed.elemreforientation[0, 0] == 0.0


# ------------------------------------------------------- node reference data


def test_node_reference_data_by_kind():
    """kinds 4 and 8 are processed, a 4-node shell only with distinct
    mid-side points, kind 10 never; an unknown kind stops the pass."""
    en = np.asfortranarray(np.arange(1, 41, dtype=np.int32).reshape(5, 8).T)
    install(en, np.array([4, 2, 2, 10, 8], dtype=np.int32))
    rect = quad8([(0, 0), (2, 0), (2, 1), (0, 1)]).T
    coords = np.zeros((3, 8, 5))
    for e in range(4):
        coords[:, :, e] = rect + [[e * 3], [0], [0]]
    coords[:, 4:, 1] = 5.0                       # all mid-side slots equal: skipped
    tri = np.array([(0, 0, 0), (1, 0, 0), (0, 1, 0), (0.5, 0, 0), (0.5, 0.5, 0), (0, 0.5, 0), (0, 0, 0), (0, 0, 0)])
    coords[:, :, 4] = tri.T
    nd.nodalcoords = coords
    ed.elemreforientation = np.tile(np.array([0.0, 1, 0, 0, 0, 1, 0])[:, None], (1, 5))
    assert el.getnodereferencedata(1) == 0
    done = [bool(nd.tcurvmatrices[:, :, e].any()) for e in range(5)]
    assert done == [True, False, True, False, True]
    np.testing.assert_allclose(nd.tcurvmatrices[:, :, 0], np.eye(3), atol=1e-14)
    np.testing.assert_array_equal(nd.nodalcoords, coords)     # tflag 1: still global
    assert el.getnodereferencedata() == 0
    np.testing.assert_allclose(nd.nodalcoords[:, :, 0], rect - [[1.0], [0.5], [0.0]], atol=1e-14)
    np.testing.assert_array_equal(nd.nodalcoords[:, :, 3], coords[:, :, 3])

    ed.elemkind = np.array([4, 12, 4, 4, 4], dtype=np.int32)
    nd.tcurvmatrices = np.zeros((3, 3, 5))
    assert el.getnodereferencedata(1) == -3
    assert eh.errstat == -3 and message() == "Unknown element type detected"
    assert nd.tcurvmatrices[:, :, 0].any() and not nd.tcurvmatrices[:, :, 2].any()


def test_node_reference_data_without_its_tables_does_nothing():
    install(np.ones((8, 1), dtype=np.int32), np.array([4], dtype=np.int32))
    _taviro.elementdata.elemreforientation = None
    assert el.getnodereferencedata() == 0
    assert not nd.tcurvmatrices.any()


# --------------------------------------------------------- coordinates by label


def random_selection(rng, ne):
    if rng.random() < 0.3:
        return None
    picks = sorted(rng.choice(ne, size=max(1, ne // 2), replace=False) + 1)
    return np.array(picks + [-1] * (ne - len(picks)), dtype=np.int32)


@pytest.mark.parametrize("seed", range(8))
def test_coordinates_equal_the_naive_scan(seed):
    rng = np.random.default_rng(seed)
    en, kinds, xyz, _ = grid_mesh(rng, int(rng.integers(1, 5)), int(rng.integers(1, 4)))
    sel_in = random_selection(rng, en.shape[1])
    install(en, kinds, elemindices=sel_in)
    labels = sorted(set(en[en > 0].tolist()))
    rng.shuffle(labels)
    want = np.zeros_like(nd.nodalcoords)
    for chunk in np.array_split(np.array(labels), 3):
        ids = chunk.astype(np.int32)
        ncoord = int(rng.integers(1, 4))
        cnp = fortran(rng.normal(size=(ncoord, len(ids))))
        el.getnodalcoordinates(cnp, ids)
        naive_store_coords(want, en, selected(en, sel_in), cnp, ids)
        np.testing.assert_array_equal(nd.nodalcoords, want)
    assert eh.errstat == 0
    # The connectivity changes in place: the next call sees the new labels.
    en2 = en.copy()
    en2[0, :] = en[1, :]
    view = ed.elemnodes
    view[0, :] = en2[0, :]
    cnp = fortran(rng.normal(size=(3, len(labels))))
    el.getnodalcoordinates(cnp, np.array(labels, dtype=np.int32))
    naive_store_coords(want, en2, selected(en2, sel_in), cnp, np.array(labels))
    np.testing.assert_array_equal(nd.nodalcoords, want)


def test_coordinates_follow_registration_and_reassignment():
    install(np.zeros((4, 2), dtype=np.int32), np.array([2, 2], dtype=np.int32))
    el.getnodalcoordinates(fortran([[1.0], [2.0], [3.0]]), np.array([5], dtype=np.int32))
    assert eh.errstat == -2
    eh.rsxerr(True)
    iele = el.getabqelementconnectivity(np.array([5, 6, 7, 8], dtype=np.int32), 1, "S4R", 0)
    assert iele == 1
    el.getnodalcoordinates(fortran([[1.0], [2.0], [3.0]]), np.array([5], dtype=np.int32))
    np.testing.assert_array_equal(nd.nodalcoords[:, 0, 0], [1, 2, 3])
    ed.elemnodes = np.array([[0, 9, 0, 0], [0, 0, 5, 0]], dtype=np.int32).T   # same extents, new labels
    el.getnodalcoordinates(fortran([[4.0], [5.0], [6.0]]), np.array([5], dtype=np.int32))
    np.testing.assert_array_equal(nd.nodalcoords[:, 2, 1], [4, 5, 6])
    np.testing.assert_array_equal(nd.nodalcoords[:, 0, 0], [1, 2, 3])
    assert eh.errstat == 0


def test_coordinates_bad_input():
    install(np.array([[1, 2, 3, 4]], dtype=np.int32).T, np.array([2], dtype=np.int32))
    el.getnodalcoordinates(fortran(np.ones((4, 1))), np.array([1], dtype=np.int32))
    assert eh.errstat == -2 and "GetNodalCoordinates" in message()
    assert not nd.nodalcoords.any()
    eh.rsxerr(True)
    el.getnodalcoordinates(fortran([[1.0, 7.0], [1.0, 7.0], [1.0, 7.0]]), np.array([99, 3], dtype=np.int32))
    assert eh.errstat == -2
    np.testing.assert_array_equal(nd.nodalcoords[:, 2, 0], 7.0)
    assert nd.nodalcoords.sum() == 21.0


# -------------------------------------------------------------------- patch


def naive_patch(patch, coords, en, elemid, tol=1e-10, exflag=0, ntree=1, recursion=0):
    """The patch scan as written, elements compared pairwise (empty slots,
    label 0, are not node labels); with ntree above 1 the neighbours'
    patches are merged by the same tolerance."""
    npt = patch.shape[1]
    if recursion >= 0:
        patch[:] = EMPTY
    k = 0
    while k < npt and patch[0, k] != EMPTY:
        k += 1
    own = {int(v) for v in en[:, elemid - 1] if v > 0}
    ne = en.shape[1]
    for i in range(1, ne + 1):
        if i == elemid and exflag != 1:
            continue
        if not own & {int(v) for v in en[:, i - 1]}:
            continue
        for l in range(en.shape[0]):
            p = coords[:, l, i - 1]
            if any(np.linalg.norm(patch[:, q] - p) < tol for q in range(k)):
                continue
            if k >= npt:
                return False
            patch[:, k] = p
            k += 1
        if ntree > 1:
            ok = naive_patch(patch[:, k:], coords, en, i, tol, 0, ntree - 1, -1)
            pts, seen = [], set()
            for q in range(npt):
                c = patch[:, q].copy()
                if c[0] == EMPTY:
                    continue
                key = tuple(c + 0.0)
                near = all(np.isfinite(c)) and any(np.linalg.norm(c - p) < tol for p in pts)
                if key not in seen and not near:
                    seen.add(key)
                    pts.append(c)
            patch[:] = EMPTY
            for q, c in enumerate(pts):
                patch[:, q] = c
            k = len(pts)
            if not ok:
                return False
    return True


def patch_set(patch):
    """The points of a patch as a set (-0 and +0 the same), after checking
    that they come first, the empty markers last, and none twice."""
    full = patch[0] != EMPTY
    k = int(full.sum())
    assert np.all(full[:k]) and not np.any(full[k:])
    pts = {tuple(c) for c in patch[:, :k].T + 0.0}
    assert len(pts) == k
    return pts


def ring_points(coords, en, elemid, ntree, exflag):
    """The patch from the element graph: the elements at most ntree steps
    from elemid (a step joins two elements sharing a positive node label),
    found breadth first; elemid itself with exflag 1, or with ntree above 1
    when it has a neighbour (the neighbour's patch reaches back to it).
    Returns the set of their node coordinates."""
    ne = en.shape[1]
    labels = [{int(v) for v in en[:, e] if v > 0} for e in range(ne)]
    near = [{f for f in range(ne) if labels[e] & labels[f]} for e in range(ne)]
    e0 = elemid - 1
    seen, ring = {e0}, {e0}
    for _ in range(ntree):
        ring = set().union(*(near[e] for e in ring)) - seen
        seen |= ring
    if not (exflag == 1 or (ntree > 1 and near[e0] - {e0})):
        seen.discard(e0)
    return {tuple(coords[:, l, e] + 0.0) for e in seen for l in range(en.shape[0])}


def strip_mesh(n):
    """n unit 4-node elements in a row along x (labels 1..2n+2)."""
    en = np.array([[2 * i + 1, 2 * i + 3, 2 * i + 4, 2 * i + 2] for i in range(n)], dtype=np.int32).T
    xyz = {2 * i + 1: np.array([i, 0.0, 0.0]) for i in range(n + 1)}
    xyz.update({2 * i + 2: np.array([i, 1.0, 0.0]) for i in range(n + 1)})
    return np.asfortranarray(en), xyz


def stored(en, coords, order):
    """The model with its elements stored in `order`."""
    return np.asfortranarray(en[:, order]), fortran(coords[:, :, order])


def test_patch_of_a_strip_is_the_same_for_every_storage_order():
    """Five unit elements A..E in a row, the patch around C two rings deep:
    the nodes at x = 0 to 5, whichever order the elements are stored in."""
    import itertools
    en, xyz = strip_mesh(5)
    coords = mesh_coords(en, xyz, np.random.default_rng(0))
    want = {(float(x), float(y), 0.0) for x in range(6) for y in (0, 1)}
    for order in itertools.permutations(range(5)):
        en_p, coords_p = stored(en, coords, list(order))
        got = fortran(np.zeros((3, 80)))
        el.getnodalpatch(got, coords_p, en_p, order.index(2) + 1, ntree=2)
        assert patch_set(got) == want, order
    assert eh.errstat == 0


@pytest.mark.parametrize("mesh", ["strip", "grid"])
@pytest.mark.parametrize("ntree", [1, 2, 3])
@pytest.mark.parametrize("exflag", [0, 1])
def test_patch_is_the_ring_set_for_every_storage_order(mesh, ntree, exflag):
    """Random storage orders of a strip and of a 2-D mesh of 4- and 8-node
    elements: the patch is the set of node coordinates of the elements
    within ntree rings, whichever the order (the order of the points follows
    the storage); one ring deep it is the same array as the pairwise scan."""
    rng = np.random.default_rng(ntree + 3 * exflag + (10 if mesh == "grid" else 0))
    if mesh == "strip":
        en, xyz = strip_mesh(7)
    else:
        en, _, xyz, _ = grid_mesh(rng, 4, 3)
    coords = mesh_coords(en, xyz, rng)
    ne = en.shape[1]
    for elemid in rng.choice(ne, size=3, replace=False) + 1:
        want = ring_points(coords, en, int(elemid), ntree, exflag)
        for _ in range(4):
            order = rng.permutation(ne)
            en_p, coords_p = stored(en, coords, order)
            pos = int(np.flatnonzero(order == elemid - 1)[0]) + 1
            got = fortran(np.zeros((3, 900)))
            el.getnodalpatch(got, coords_p, en_p, pos, exflag=exflag, ntree=ntree)
            assert patch_set(got) == want
            if ntree == 1:
                scan = np.zeros((3, 900))
                naive_patch(scan, coords_p, en_p, pos, exflag=exflag)
                np.testing.assert_array_equal(got, scan)
    assert eh.errstat == 0


@pytest.mark.parametrize("ntree,rings", [(1, (1, 4)), (2, (0, 5)), (3, (0, 5))])
def test_patch_of_nearly_repeated_nodes_is_the_same_for_every_storage_order(ntree, rings):
    """The strip A..E with D's copies of its nodes 1e-12 off those of C and
    E: within the tolerance they are the same nodes, so the patch around C
    holds one point for each node of the rings, whatever the order."""
    import itertools
    en, xyz = strip_mesh(5)
    coords = mesh_coords(en, xyz, np.random.default_rng(0))
    coords[:, :, 3] += 1e-12
    nodes = np.array([(x, y, 0.0) for x in range(rings[0], rings[1] + 1) for y in (0.0, 1.0)])
    for order in itertools.permutations(range(5)):
        en_p, coords_p = stored(en, fortran(coords), list(order))
        got = fortran(np.zeros((3, 80)))
        el.getnodalpatch(got, coords_p, en_p, order.index(2) + 1, ntree=ntree)
        pts = np.array(sorted(patch_set(got), key=lambda p: tuple(np.round(p, 6))))
        assert len(pts) == len(nodes), order
        np.testing.assert_allclose(pts, nodes, rtol=0, atol=2e-12)
    assert eh.errstat == 0


def mesh_coords(en, xyz, rng):
    coords = np.zeros((3,) + en.shape)
    for e in range(en.shape[1]):
        for l in range(en.shape[0]):
            lab = int(en[l, e])
            coords[:, l, e] = xyz[lab] if lab > 0 else rng.normal(size=3) * (rng.random() < 0.5)
    return fortran(coords)


@pytest.mark.parametrize("seed, ntree, exflag, tol", [(0, 1, 0, 1e-10), (1, 1, 1, 0.3), (2, 2, 0, 1e-10),
                                                     (3, 2, 1, 0.26), (4, 3, 0, 1e-10), (5, 3, 1, 0.0)])
def test_patch_equals_the_pairwise_scan(seed, ntree, exflag, tol):
    rng = np.random.default_rng(seed)
    en, _, xyz, _ = grid_mesh(rng, 4, 3, sparse_labels=bool(seed % 2))
    coords = mesh_coords(en, xyz, rng)
    ne = en.shape[1]
    for elemid in rng.choice(ne, size=4, replace=False) + 1:
        got = fortran(np.full((3, 600), 3.0))
        want = np.full((3, 600), 3.0)
        el.getnodalpatch(got, coords, en, int(elemid), tolerance=tol, exflag=exflag, ntree=ntree)
        naive_patch(want, coords, en, int(elemid), tol, exflag, ntree)
        np.testing.assert_array_equal(got, want)
    assert eh.errstat == 0


def test_patch_larger_than_its_columns_is_refused():
    rng = np.random.default_rng(3)
    en, _, xyz, _ = grid_mesh(rng, 3, 3, eight_share=1.0)
    coords = mesh_coords(en, xyz, rng)
    big = fortran(np.zeros((3, 200)))
    el.getnodalpatch(big, coords, en, 5, ntree=2)
    n = int((big[0] != EMPTY).sum())
    small = fortran(np.zeros((3, n - 3)))
    want = np.zeros((3, n - 3))
    el.getnodalpatch(small, coords, en, 5, ntree=2)
    assert eh.errstat == -2 and "GetNodalPatch" in message()
    assert naive_patch(want, coords, en, 5, ntree=2) is False
    np.testing.assert_array_equal(small, want)
    eh.rsxerr(True)
    el.getnodalpatch(small, coords, en, 0)
    assert eh.errstat == -2


def test_patch_after_a_change_of_the_same_array():
    rng = np.random.default_rng(11)
    en, _, xyz, _ = grid_mesh(rng, 3, 2, eight_share=0.0)
    coords = mesh_coords(en, xyz, rng)
    got = fortran(np.zeros((3, 60)))
    el.getnodalpatch(got, coords, en, 1)
    en[:4, 1:] = en[:4, :1] + 0   # every element now shares element 1's nodes
    want = np.zeros((3, 60))
    el.getnodalpatch(got, coords, en, 1)
    naive_patch(want, coords, en, 1)
    np.testing.assert_array_equal(got, want)


@pytest.mark.parametrize("seed, ndim, tol", [(0, 3, 1e-10), (1, 2, 0.05), (2, 3, 0.5), (3, 4, 1e-10), (4, 3, 0.0)])
def test_data_from_patch_equals_the_scan(seed, ndim, tol):
    rng = np.random.default_rng(seed)
    nnodes, nelem, ndata, npt = 4, 6, 2, 15
    ref = np.round(rng.uniform(0, 2, size=(ndim, nnodes, nelem)), 1)
    ref[:, 1, 3] = ref[:, 0, 1]        # a repeated point: the later node wins
    refdata = rng.normal(size=(ndata, nnodes, nelem))
    pc = ref.reshape(ndim, -1)[:, rng.choice(nnodes * nelem, npt)] + rng.normal(scale=0.02, size=(ndim, npt))
    pc[:, 0] = ref[:, 0, 1]
    got = el.getdatafrompatch(fortran(refdata), fortran(pc), fortran(ref), tolerance=tol)
    want = np.zeros((ndata, npt))
    for j in range(npt):
        for e in range(nelem):
            for l in range(nnodes):
                if np.linalg.norm(ref[:, l, e] - pc[:, j]) < tol:
                    want[:, j] = refdata[:, l, e]
    np.testing.assert_array_equal(got, want)


def test_end_of_job_release_deletes_the_recordings():
    """An implicit job records and never drains: the end-of-job release
    deletes the recordings, so the next job records its elements again."""
    model([4])
    assert record(1) == 1
    _taviro.datahandling.deallocall()
    model([4])
    assert record(1) == 1
    assert el.getelementreferencedata(1) == (1, 0)
