"""Rotations, tensor transformations and coordinate operations of `_taviro.math`.

scipy.spatial.transform.Rotation is the oracle for rotation matrices and
Euler angles, numpy.einsum for the second- and fourth-order tensor rotations;
the degenerate cases run through the arithmetic into NaN as documented.
"""

import numpy as np
import pytest
from scipy.spatial.transform import Rotation

from conftest import check_routines

_taviro = pytest.importorskip("_taviro")
tm = _taviro.math
eh = _taviro.errorhandling

RNG = np.random.default_rng(7104)
RTOD = 57.29577951308232


def F(x):
    return np.asfortranarray(np.array(x, dtype=np.float64))


def unit(v):
    v = np.asarray(v, float)
    return v / np.linalg.norm(v)


def random_axes(k):
    return [unit(RNG.normal(size=3)) for _ in range(k)]


def scipy_rot(axis, angle):
    return Rotation.from_rotvec(np.asarray(axis) * angle).as_matrix()


ROUTINES = ["tensormultiplication", "tensortransformation2nd", "gettransformationmatrix", "getrotationmatrix",
            "tensorrotation4th", "tensorrotation2nd", "geteulerrotation", "coordinateprojection",
            "coordinatenormalization", "polartransformation", "scalarprojection", "getunitvector",
            "getabvector", "coordinaterotation", "coordinatetranslation", "coordinatereflection"]


def test_signatures_and_order():
    check_routines("math", ROUTINES)


@pytest.fixture(autouse=True)
def nothing_reported():
    yield
    assert int(eh.errstat) == 0


# -------------------------------------------------------- rotation matrix

@pytest.mark.parametrize("axis", random_axes(4) + [np.array([0.0, 0.0, 1.0])])
@pytest.mark.parametrize("angle", [0.3, -1.2, np.pi, 2.5])
def test_rotation_matrix_matches_scipy(axis, angle):
    np.testing.assert_allclose(tm.getrotationmatrix(F(axis), angle), scipy_rot(axis, angle), atol=1e-15)


@pytest.mark.parametrize("axis", [[0, 0, 0], [1, 2, 3], [0.3, -0.2, 0.9], [1e3, 0, 0]])
def test_rotation_by_zero_is_exactly_identity(axis):
    np.testing.assert_array_equal(tm.getrotationmatrix(F(axis), 0.0), np.eye(3))


def test_quarter_turn_about_z_maps_x_to_y():
    r = tm.getrotationmatrix(F([0, 0, 1]), np.pi / 2)
    np.testing.assert_allclose(r @ [1, 0, 0], [0, 1, 0], atol=1e-16)


def test_axis_is_not_normalised():
    a, c, s = 0.7, np.cos(0.7), np.sin(0.7)
    n = np.array([0.0, 0.0, 2.0])
    r = tm.getrotationmatrix(F(n), a)
    cross = np.array([[0, -n[2], n[1]], [n[2], 0, -n[0]], [-n[1], n[0], 0]])
    np.testing.assert_allclose(r, c * np.eye(3) + s * cross + (1 - c) * np.outer(n, n), atol=1e-15)
    assert not np.allclose(r.T @ r, np.eye(3))
    assert not np.allclose(r, tm.getrotationmatrix(F([0, 0, 1]), a))


# ------------------------------------------------------------ Euler angles

@pytest.mark.parametrize("angles", [(10, 20, 30), (-40, 50, -60), (170, -80, -170), (0, 0, 0), (-5, 89, 120)])
def test_euler_angles_round_trip(angles):
    r = Rotation.from_euler("xyz", angles, degrees=True).as_matrix()  # Rz Ry Rx
    np.testing.assert_allclose(tm.geteulerrotation(F(r)), angles, atol=1e-10)


def test_euler_angles_of_random_rotations_match_scipy():
    for rot in Rotation.random(20, random_state=7104):
        ref = rot.as_euler("xyz", degrees=True)
        np.testing.assert_allclose(tm.geteulerrotation(F(rot.as_matrix())), ref, atol=1e-9)


def test_euler_gimbal_cases():
    r = Rotation.from_euler("xyz", (30, 90, 0), degrees=True).as_matrix()
    r[2, 0] = -1.0
    np.testing.assert_allclose(tm.geteulerrotation(F(r)), (30, 90, 0), atol=1e-12)
    np.testing.assert_allclose(tm.geteulerrotation(F(r)),
                               (RTOD * np.arctan2(r[0, 1], r[0, 2]), 90, 0), atol=0)
    r = Rotation.from_euler("xyz", (-25, -90, 0), degrees=True).as_matrix()
    r[2, 0] = 1.0
    eul = tm.geteulerrotation(F(r))
    np.testing.assert_allclose(eul, (RTOD * np.arctan2(-r[0, 1], -r[0, 2]), -90, 0), atol=0)
    np.testing.assert_allclose(eul, (-25, -90, 0), atol=1e-12)


def rebuild(eul):
    """Rz(e3) Ry(e2) Rx(e1) from the closed-form axis rotations."""
    a, b, c = np.radians(eul)
    rx = np.array([[1, 0, 0], [0, np.cos(a), -np.sin(a)], [0, np.sin(a), np.cos(a)]])
    ry = np.array([[np.cos(b), 0, np.sin(b)], [0, 1, 0], [-np.sin(b), 0, np.cos(b)]])
    rz = np.array([[np.cos(c), -np.sin(c), 0], [np.sin(c), np.cos(c), 0], [0, 0, 1]])
    return rz @ ry @ rx


def assert_euler_rebuilds(r):
    eul = tm.geteulerrotation(F(r))
    assert -90 <= eul[1] <= 90 and np.all(np.abs(eul) <= 180)
    np.testing.assert_allclose(rebuild(eul), r, rtol=0, atol=1e-14)
    return eul


def test_euler_angles_rebuild_random_rotations():
    for r in Rotation.random(2000, random_state=7105).as_matrix():
        assert_euler_rebuilds(r)


# Turns about y built in two steps: r(3,1) lands one unit of rounding off +-1
# (17 + 73 degrees gives -0.9999999999999999, -82 - 8 gives
# 1.0000000000000002), where an arcsine gives NaN or a wrong branch.
@pytest.mark.parametrize("total", [90, -90])
@pytest.mark.parametrize("first", [17, -82, 3, 45, 60, 89, -30, 120])
def test_euler_angles_of_two_step_quarter_turns_about_y(first, total):
    ey = F([0, 1, 0])
    r = tm.getrotationmatrix(ey, np.radians(first)) @ tm.getrotationmatrix(ey, np.radians(total - first))
    eul = assert_euler_rebuilds(r)
    assert abs(eul[1]) == 90 and eul[2] == 0      # the gimbal form: the turn is all e1
    np.testing.assert_allclose(eul[0], 0, atol=1e-12)


@pytest.mark.parametrize("e2", [90, -90])
@pytest.mark.parametrize("e1,e3", [(40, -60), (-170, 25), (0, 180), (75, 75), (-120, -45)])
def test_euler_angles_of_scipy_built_gimbal_rotations(e1, e2, e3):
    # The quaternion route leaves r(3,1) within rounding of +-1.
    r = Rotation.from_euler("xyz", (e1, e2, e3), degrees=True).as_matrix()
    eul = assert_euler_rebuilds(r)
    # Only e1 - e3 (e2 = 90) or e1 + e3 (e2 = -90) is defined.
    turn = e1 - e3 if e2 == 90 else e1 + e3
    d = (eul[0] - (eul[2] if e2 == 90 else -eul[2]) - turn + 180) % 360 - 180
    np.testing.assert_allclose(d, 0, atol=1e-9)


@pytest.mark.parametrize("off", [1e-6, 1e-8, 1e-10, 1e-12, 1e-14, 3e-15, 1e-15])
def test_euler_angles_near_gimbal_lock(off):
    # e2 within off radians of -+90 degrees: the first column's x-y part is
    # about off long, and the rotation still rebuilds to rounding.
    for e1, e3, s in [(33, -71, 1), (-150, 10, -1), (5, 170, 1)]:
        r = rebuild((e1, s * (90 - np.degrees(off)), e3))
        assert_euler_rebuilds(r)


def test_euler_reference_orientation_of_a_shell_in_the_yz_plane():
    """A shell in the y-z plane whose frame comes from two turns about y
    (r(3,1) one unit of rounding off +-1) records its first ply along the
    fibre direction tdirect (cos a, sin a, 0), at the angle about the
    normal from the projected global z."""
    from fe_model import ed, install, reset_state
    el = _taviro.elementhandling
    ey = F([0, 1, 0])
    frames = [(-82, -8), (17, 73), (-17, -73), (82, 8), (-45, -45)]
    reset_state()
    try:
        install(np.asfortranarray(np.arange(1, 4 * len(frames) + 1, dtype=np.int32).reshape(-1, 4).T),
                np.full(len(frames), 4, dtype=np.int32))
        theta = 35.0
        expected = []
        for label, (a, b) in enumerate(frames, start=1):
            t = F(tm.getrotationmatrix(ey, np.radians(a)) @ tm.getrotationmatrix(ey, np.radians(b)))
            assert el.getelementreforientation(1, F(np.eye(3)), t, F([[theta]]), label, 1, 1, 1, 0) == 1
            n = np.cross(t[:, 0], t[:, 1])
            fibre = t @ [np.cos(np.radians(theta)), np.sin(np.radians(theta)), 0]
            ref = np.array([0, 0, 1.0])  # global x lies along the normal
            ang = np.degrees(np.arctan2(np.cross(ref, fibre) @ n, ref @ fibre))
            expected.append([ang, *fibre, *np.cross(n, fibre)])
        el.getelementreferencedata(1)
        np.testing.assert_allclose(ed.elemreforientation.T, expected, atol=1e-12)
    finally:
        reset_state()


# ---------------------------------------------------------- tensor rotations

@pytest.mark.parametrize("axis", random_axes(3))
@pytest.mark.parametrize("angle", [0.4, -2.0])
def test_second_order_rotation_matches_einsum(axis, angle):
    a = F(RNG.normal(size=(3, 3)))
    r = scipy_rot(axis, angle)
    ref = np.einsum("ki,kl,lj->ij", r, a, r)
    np.testing.assert_allclose(tm.tensorrotation2nd(a, angle, F(axis)), ref, atol=1e-14)


@pytest.mark.parametrize("axis", random_axes(2))
def test_fourth_order_rotation_matches_einsum(axis):
    a = F(RNG.normal(size=(3, 3, 3, 3)))
    r = scipy_rot(axis, 0.9)
    ref = np.einsum("qi,rj,sk,tl,qrst->ijkl", r, r, r, r, a)
    np.testing.assert_allclose(tm.tensorrotation4th(a, 0.9, F(axis)), ref, atol=1e-13)


def test_fourth_order_rotation_of_a_dyad_is_the_dyad_of_the_rotations():
    a, b = F(RNG.normal(size=(3, 3))), F(RNG.normal(size=(3, 3)))
    axis = F(unit([1, -2, 0.5]))
    ra, rb = tm.tensorrotation2nd(a, 1.1, axis), tm.tensorrotation2nd(b, 1.1, axis)
    np.testing.assert_allclose(tm.tensorrotation4th(F(np.einsum("ij,kl->ijkl", a, b)), 1.1, axis),
                               np.einsum("ij,kl->ijkl", ra, rb), atol=1e-13)


def test_tensor_rotations_by_zero_return_the_input():
    a2, a4 = F(RNG.normal(size=(3, 3))), F(RNG.normal(size=(3, 3, 3, 3)))
    np.testing.assert_array_equal(tm.tensorrotation2nd(a2, 0.0, F([0, 1, 0])), a2)
    np.testing.assert_array_equal(tm.tensorrotation4th(a4, 0.0, F([0, 1, 0])), a4)


def test_rotating_forth_twice_and_back_once_returns_the_input():
    axis, a = F(unit([1, 1, 1])), 0.35
    t2, t4 = F(RNG.normal(size=(3, 3))), F(RNG.normal(size=(3, 3, 3, 3)))
    x2 = tm.tensorrotation2nd(tm.tensorrotation2nd(tm.tensorrotation2nd(t2, a, axis), a, axis), -2 * a, axis)
    x4 = tm.tensorrotation4th(tm.tensorrotation4th(tm.tensorrotation4th(t4, a, axis), a, axis), -2 * a, axis)
    np.testing.assert_allclose(x2, t2, atol=1e-14)
    np.testing.assert_allclose(x4, t4, atol=1e-13)


def test_default_axis_is_x():
    t2, t4 = F(RNG.normal(size=(3, 3))), F(RNG.normal(size=(3, 3, 3, 3)))
    np.testing.assert_array_equal(tm.tensorrotation2nd(t2, 0.8), tm.tensorrotation2nd(t2, 0.8, F([1, 0, 0])))
    np.testing.assert_array_equal(tm.tensorrotation4th(t4, 0.8), tm.tensorrotation4th(t4, 0.8, F([1, 0, 0])))


def test_diagonal_tensor_quarter_turn_about_z():
    np.testing.assert_allclose(tm.tensorrotation2nd(F(np.diag([1, 2, 3])), np.pi / 2, F([0, 0, 1])),
                               np.diag([2, 1, 3]), atol=1e-15)


def test_tensor_multiplication_matches_einsum():
    t4, t2 = F(RNG.normal(size=(3, 3, 3, 3))), F(RNG.normal(size=(3, 3)))
    np.testing.assert_allclose(tm.tensormultiplication(t4, t2), np.einsum("ijkl,kl->ij", t4, t2), atol=1e-14)


def test_transformation_matrix_and_tensor_transformation():
    r = Rotation.random(random_state=3).as_matrix()
    nx, ny, nz = r[:, 0], r[:, 1], r[:, 2]
    t = tm.gettransformationmatrix(F(nx), F(ny), F(nz))
    np.testing.assert_array_equal(t, np.vstack([nx, ny, nz]))
    a = F(RNG.normal(size=(3, 3)))
    np.testing.assert_allclose(tm.tensortransformation2nd(a, t), np.einsum("ik,kl,jl->ij", t, a, t), atol=1e-14)
    # Local components of a vector dyad are the dyad of the local components.
    v = RNG.normal(size=3)
    np.testing.assert_allclose(tm.tensortransformation2nd(F(np.outer(v, v)), t), np.outer(t @ v, t @ v),
                               atol=1e-14)


# ------------------------------------------------------- points and vectors

@pytest.mark.parametrize("axis", random_axes(3))
@pytest.mark.parametrize("deg", [90.0, -33.0, 200.0])
def test_coordinate_rotation_matches_scipy(axis, deg):
    p = RNG.normal(size=3)
    ref = Rotation.from_rotvec(axis * np.radians(deg)).apply(p)
    np.testing.assert_allclose(tm.coordinaterotation(F(axis), F(p), deg), ref, atol=1e-14)


def test_coordinate_rotation_quarter_turn():
    np.testing.assert_allclose(tm.coordinaterotation(F([0, 0, 1]), F([1, 0, 0]), 90.0), [0, 1, 0], atol=1e-16)


def test_translation_is_exact():
    a, p = RNG.normal(size=3), RNG.normal(size=3)
    np.testing.assert_array_equal(tm.coordinatetranslation(F(a), F(p)), a + p)


@pytest.mark.parametrize("na,nb,p,expected", [
    ([1, 0, 0], [0, 1, 0], [1, 2, 3], [1, 2, -3]),
    ([1, 0, 0], [1, 0, 0], [1, 2, 3], [3, -2, -3]),
])
def test_reflection_fixtures(na, nb, p, expected):
    np.testing.assert_array_equal(tm.coordinatereflection(F(na), F(nb), F(p)), expected)


def test_reflection_in_a_random_plane():
    q = Rotation.random(random_state=9).as_matrix()
    na, nb, normal = q[:, 0], q[:, 1], q[:, 2]
    p = RNG.normal(size=3)
    np.testing.assert_allclose(tm.coordinatereflection(F(na), F(nb), F(p)), p - 2 * (p @ normal) * normal,
                               atol=1e-14)


def test_projection_onto_a_plane():
    u, v, r0, p = (RNG.normal(size=3) for _ in range(4))
    q = tm.coordinateprojection(F(u), F(v), F(p), F(r0))
    n = np.cross(u, v)
    assert abs((q - r0) @ n) < 1e-12
    np.testing.assert_allclose(np.cross(q - p, n), 0, atol=1e-12)


def test_projection_default_plane_through_origin_and_parallel_vectors():
    np.testing.assert_array_equal(tm.coordinateprojection(F([1, 0, 0]), F([0, 1, 0]), F([2, 3, 4])), [2, 3, 0])
    assert np.isnan(tm.coordinateprojection(F([1, 0, 0]), F([2, 0, 0]), F([2, 3, 4]))).all()


def test_normalization_fixtures():
    np.testing.assert_array_equal(tm.coordinatenormalization(F([[0, 0], [2, 1]]), F([0, 1])), [[0, 0], [1, 0.5]])
    assert np.isnan(tm.coordinatenormalization(F([[3, 3], [3, 3]]), F([0, 1]))).all()


def test_normalization_uses_one_scale_and_skips_nan():
    p = F(RNG.uniform(-5, 5, (6, 3)))
    p[2, 1] = np.nan
    got = tm.coordinatenormalization(p, F([-1, 2]))
    lo, hi = np.nanmin(p), np.nanmax(p)
    np.testing.assert_allclose(got, (p - lo) / (hi - lo) * 3 - 1, atol=1e-14)
    assert np.isnan(got[2, 1])


@pytest.mark.parametrize("cart,phi0,expected", [
    ([0, 0, 5], 0.0, [0, 0, 5]),
    ([0, 0, 5], 1.25, [0, 1.25, 5]),
    ([-1, 0], 0.0, [1, np.pi]),
    ([3, -4, 7, 8], 9.0, [5, np.arctan2(-4, 3), 7, 8]),
    ([-2.5], 0.0, [2.5]),
])
def test_polar_transformation(cart, phi0, expected):
    np.testing.assert_allclose(tm.polartransformation(F(cart), phi0=phi0), expected, atol=1e-15)


def test_polar_transformation_empty():
    assert tm.polartransformation(np.zeros(0)).shape == (0,)


def test_scalar_projection():
    a, b = RNG.normal(size=5), RNG.normal(size=5)
    assert tm.scalarprojection(F(a), F(b)) == pytest.approx(a @ b / np.linalg.norm(b), rel=1e-14)
    assert np.isnan(tm.scalarprojection(F([1, 2]), F([0, 0])))
    assert tm.scalarprojection(np.zeros(0), np.zeros(0)) == 0.0
    b40 = RNG.normal(size=40)  # longer than the stack buffer
    assert tm.scalarprojection(F(b40), F(b40)) == pytest.approx(np.linalg.norm(b40), rel=1e-14)


def test_unit_vector_and_ab_vector():
    x, y = RNG.normal(size=4), RNG.normal(size=4)
    np.testing.assert_allclose(tm.getunitvector(F(x)), x / np.linalg.norm(x), rtol=1e-15)
    np.testing.assert_array_equal(tm.getabvector(F(x), F(y)), y - x)
    assert tm.getunitvector(np.zeros(0)).shape == (0,)
    assert np.isnan(tm.getunitvector(F([0, 0]))).all()
