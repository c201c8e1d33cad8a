"""Damage data sets of `_taviro.damage`: point tests, growth of the damage
ellipses and the lookup of a point with its buckling knock-down.

The routines work on the shared tables of `damagedata`, `sectiondata`,
`materialdata` and `bukdata`; every test starts from released tables and
restores the counts it changes.  Independent references: plane coordinates
from numpy rotations, an even-odd ray-casting point-in-polygon test, and the
record tables of `sublaminate.getbukdatafromdds` for the knock-down.
"""
import contextlib
import itertools

import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from conftest import check_routines

_taviro = pytest.importorskip("_taviro")
dm = _taviro.damage
dh = _taviro.datahandling
dd, bd, sd, md = _taviro.damagedata, _taviro.bukdata, _taviro.sectiondata, _taviro.materialdata
eh = _taviro.errorhandling
ERR = _taviro.__taviro_error          # "_taviro.error"
sl = _taviro.sublaminate

BIG = np.finfo(float).max
UNSET = 2147483647
CFRP = np.array([140e3, 9e3, 9e3, 0.3, 0.3, 0.45, 4.6e3, 4.6e3, 3.1e3])
EYE = np.asfortranarray(np.eye(3))


def F(x, dtype=np.float64):
    return np.asfortranarray(np.array(x, dtype=dtype))


@contextlib.contextmanager
def fresh_state():
    """Released tables on entry and exit; the counts as found."""
    counts = {(m, v): getattr(m, v)[()] for m, v in ((sd, "nplies"), (sd, "nsec"), (dd, "ndmg"))}
    dh.deallocall()
    try:
        yield
    finally:
        dh.deallocall()
        for (m, v), value in counts.items():
            setattr(m, v, value)


@pytest.fixture
def state():
    with fresh_state():
        yield


def section(angles, nsec=1, ndmg=1, thick=0.15, xc=600.0, allocate=True):
    """One or more sections of the given ply angles (nplies x nsec)."""
    angles = np.asarray(angles, float).reshape(len(angles), -1)
    nplies = angles.shape[0]
    if angles.shape[1] != nsec:
        angles = np.tile(angles[:, :1], (1, nsec))
    sd.nplies, sd.nsec, dd.ndmg = nplies, nsec, ndmg
    sd.plyorientation = F(angles)
    sd.plythickness = F(np.full((nplies, nsec), thick))
    sd.xcstrength = F(np.full(nsec, xc))
    md.peprops = F(np.tile(CFRP[:, None, None], (1, nplies, nsec)))
    md.matidlist = F(np.ones((nplies, nsec)), np.int32)
    if allocate:
        dh.allocatedamagedata(nplies, nsec, ndmg)


def event(e, origin=(0.0, 0.0, 0.0), angle=0.0):
    col = dd.dmgplane[:, e - 1]
    col[:3] = origin
    col[3] = angle
    col[4] = -BIG


def rot(n, deg):
    """Rodrigues rotation about the unit axis n."""
    n = np.asarray(n, float) / np.linalg.norm(n)
    t = np.radians(deg)
    K = np.array([[0, -n[2], n[1]], [n[2], 0, -n[0]], [-n[1], n[0], 0]])
    return np.eye(3) + np.sin(t) * K + (1 - np.cos(t)) * K @ K


def plane_xy(point, origin, frame, theta):
    """Plane coordinates: the components along u and v of the offset from
    the origin, its part along the normal u x v removed, turned by -theta
    within the plane."""
    u, v = frame[:, 0], frame[:, 1]
    d = np.asarray(point, float) - np.asarray(origin, float)
    m = np.cross(u, v)
    d = d - (d @ m) / (m @ m) * m
    x, y = u @ d, v @ d
    t = np.radians(theta)
    return np.cos(t) * x + np.sin(t) * y, -np.sin(t) * x + np.cos(t) * y


def ray_cast(px, py, xs, ys):
    """Even-odd rule along a horizontal ray."""
    inside = False
    n = len(xs)
    for i in range(n):
        x1, y1, x2, y2 = xs[i], ys[i], xs[(i + 1) % n], ys[(i + 1) % n]
        if (y1 > py) != (y2 > py):
            if px < x1 + (py - y1) * (x2 - x1) / (y2 - y1):
                inside = not inside
    return inside


def assert_refused(text):
    assert int(eh.errstat) == -2
    assert eh.errstring.tobytes().decode() == text.ljust(80)


# ------------------------------------------------------------------ module

def test_signatures_and_order():
    check_routines("damage", ["updatedds", "getdamagefromdds", "pointindamage", "getextentofprojecteddamage"])


# -------------------------------------------------------- extent and point

@pytest.mark.parametrize("theta", [0.0, 30.0, -75.0])
def test_extent_grows_to_the_plane_coordinates(theta):
    frame = rot([1, 2, 3], 40.0)
    p, o = np.array([3.0, -4.0, 2.0]), np.array([0.5, 0.2, -1.0])
    x, y = plane_xy(p, o, frame, theta)
    h = F([0.5, 100.0])
    got = dm.getextentofprojecteddamage(h, p, o, F(frame), theta, 1.0)
    np.testing.assert_allclose(got, [max(0.5, abs(x)), 100.0], rtol=1e-13)
    np.testing.assert_array_equal(h, [0.5, 100.0])          # a copy unless overwritten
    np.testing.assert_array_equal(dm.getextentofprojecteddamage(h, p, o, F(frame), theta, 0.999), h)
    dm.getextentofprojecteddamage(h, p, o, F(frame), theta, 2.0, overwrite_halfaxis=1)
    assert h[0] == pytest.approx(max(0.5, abs(x)), rel=1e-13)


def test_point_in_ellipse_basics(state):
    p = np.array([3.0, 4.0, 0.0])
    assert not dm.pointindamage(p, EYE, np.zeros(3), 0.0, 0.0, 5.0, 5.0, 1, 1, 1, True)
    assert dm.pointindamage(p, EYE, np.zeros(3), 0.0, 0.0, 5.0, 5.0, 1, 1, 1, False)        # on the circle
    assert not dm.pointindamage(p * 1.001, EYE, np.zeros(3), 0.0, 0.0, 5.0, 5.0, 1, 1, 1, False)
    for a, b in ((0.0, 0.0), (0.0, 5.0), (5.0, 0.0)):
        assert not dm.pointindamage(np.zeros(3), EYE, np.zeros(3), 0.0, 0.0, a, b, 1, 1, 1, False)


@settings(max_examples=80, deadline=None)
@given(st.floats(-90, 90), st.floats(-90, 90), st.floats(-60, 60), st.floats(-6, 6), st.floats(-6, 6),
       st.floats(0.5, 5), st.floats(0.5, 5))
def test_point_in_rotated_ellipse(axis_angle, dmgangle, plyangle, x, y, a, b):
    frame = rot([np.cos(np.radians(axis_angle)), 0.3, 1.0], axis_angle)
    origin = np.array([1.0, -2.0, 0.5])
    point = origin + x * frame[:, 0] + y * frame[:, 1] + 0.7 * frame[:, 2]   # off the plane
    u, v = plane_xy(point, origin, frame, dmgangle + plyangle)
    value = (u / a) ** 2 + (v / b) ** 2
    if abs(value - 1) < 1e-9:
        return
    got = dm.pointindamage(point, F(frame), origin, dmgangle, plyangle, a, b, 1, 1, 1, False)
    assert got == (value <= 1)


def star_polygon(draw_radii, center=(0.0, 0.0)):
    n = len(draw_radii)
    t = np.linspace(0, 2 * np.pi, n, endpoint=False)
    r = np.asarray(draw_radii)
    return center[0] + r * np.cos(t), center[1] + r * np.sin(t)


def outline(xs, ys, length=None):
    vals = np.column_stack([np.full(len(xs), 7.0), xs, ys]).ravel()   # first of each triple is not read
    length = length or len(vals) + 1
    out = np.full(length, 0.0)
    out[:len(vals)] = vals
    if len(vals) < length:
        out[len(vals)] = BIG
    return out


@settings(max_examples=60, deadline=None)
@given(st.lists(st.floats(1.0, 5.0), min_size=3, max_size=9), st.floats(-80, 80), st.floats(-80, 80),
       st.lists(st.tuples(st.floats(-6, 6), st.floats(-6, 6)), min_size=5, max_size=5))
def test_point_in_outline_against_ray_casting(radii, dmgangle, plyangle, points):
    with fresh_state():
        check_outline(radii, dmgangle, plyangle, points)


def check_outline(radii, dmgangle, plyangle, points):
    xs, ys = star_polygon(radii)
    dd.dmgpoints = F(np.zeros((40, 2, 6, 2)))
    dd.dmgpoints[:, 1, 2, 1] = outline(xs, ys, 40)      # layer 2, matrix mode, event 2
    frame = rot([0.2, -1.0, 0.5], 33.0)
    origin = np.array([2.0, 1.0, -3.0])
    for x, y in points:
        # The outline is tested at the event angle alone.
        c, s = np.cos(np.radians(dmgangle)), np.sin(np.radians(dmgangle))
        gx, gy = c * x - s * y, s * x + c * y
        point = origin + gx * frame[:, 0] + gy * frame[:, 1] - 2.0 * frame[:, 2]
        px, py = plane_xy(point, origin, frame, dmgangle)
        n = len(xs)
        near = min(abs((xs[(i + 1) % n] - xs[i]) * (py - ys[i]) - (ys[(i + 1) % n] - ys[i]) * (px - xs[i]))
                   for i in range(n))
        if near < 1e-6:
            continue
        got = dm.pointindamage(point, F(frame), origin, dmgangle, plyangle, 0.0, 0.0, 3, 2, 2, False)
        assert got == ray_cast(px, py, xs, ys)


@pytest.mark.parametrize("nvalues,used", [(6, True), (5, False), (3, False), (0, False)])
def test_outline_length_decides(state, nvalues, used):
    """Two vertices (6 values) replace the ellipse; 3 to 5 values do not."""
    dd.dmgpoints = F(np.zeros((9, 1, 6, 1)))
    vals = np.array([0.0, 10.0, 10.0, 0.0, 11.0, 11.0])[:nvalues]
    dd.dmgpoints[:nvalues, 0, 0, 0] = vals
    dd.dmgpoints[nvalues, 0, 0, 0] = BIG
    got = dm.pointindamage(np.zeros(3), EYE, np.zeros(3), 0.0, 0.0, 5.0, 5.0, 1, 1, 1, False)
    assert got == (not used)     # the origin is inside the ellipse, not on the two-vertex outline


@pytest.mark.parametrize("modeid,dmgid,layid", [(7, 1, 1), (0, 1, 1), (1, 2, 1), (1, 1, 3), (1, -1, 1)])
def test_outline_indices_outside_the_table_use_the_ellipse(state, modeid, dmgid, layid):
    dd.dmgpoints = F(np.zeros((9, 2, 6, 1)))
    dd.dmgpoints[:, :, :, :] = outline([10.0, 11.0, 10.0], [10.0, 10.0, 11.0], 9)[:, None, None, None]
    assert dm.pointindamage(np.zeros(3), EYE, np.zeros(3), 0.0, 0.0, 5.0, 5.0, modeid, dmgid, layid, False)


# ------------------------------------------------------------------ growth

def test_update_with_no_flag_changes_nothing(state):
    section([0.0, 90.0])
    before = {k: getattr(dd, k).copy() for k in ("generaldds", "fiberdds", "matrixdds", "delamdds", "coredds")}
    assert dm.updatedds([0.99, 0, 0.5, 0, -1], [3.0, -4.0, 2.0], np.zeros(3), EYE, 1, 1, 1) == 0
    for k, v in before.items():
        np.testing.assert_array_equal(getattr(dd, k), v)


REACH = np.sqrt(2.0) * (1.0 + 1e-12)   # half-axis over the point's coordinate after a growth


def found(point, ilay=1, refcos=EYE):
    """The lookup's flags (general, fibre, matrix, delamination, core) of a point."""
    sdv = F(np.r_[np.zeros(11), 1.0])
    dm.getdamagefromdds(sdv, F(point), F(refcos), ilay, 1)
    return sdv[:5]


def test_update_matrix_flag_textbook_point(state):
    section([0.0, 90.0])
    assert dm.updatedds([0, 0, 1, 0, 0], [3.0, -4.0, 2.0], np.zeros(3), EYE, 1, 1, 1) == 0
    a, b = dd.matrixdds[:2, 0, 0]
    # At least (3, 4), raised so that the ellipse holds the point: each term
    # (x/a)^2, (y/b)^2 just below 1/2.
    np.testing.assert_allclose([a, b], [3.0 * np.sqrt(2.0), 4.0 * np.sqrt(2.0)], rtol=2e-12)
    assert a > 3.0 and b > 4.0 and (3.0 / a) ** 2 + (4.0 / b) ** 2 < 1.0
    assert found([3.0, -4.0, 2.0])[2] == 1.0
    assert not dd.generaldds.any() and not dd.delamdds.any()


def test_update_allocates_the_sets(state):
    section([0.0, 45.0, 90.0], ndmg=0, allocate=False)
    assert dd.damagedds is None
    assert dm.updatedds([1, 1, 1, 1, 1], [1.0, 2.0, 0.0], np.zeros(3), EYE, 2, 1, 1) == 0
    assert dd.damagedds is not None and int(dd.ndmg) == 1
    assert dd.generaldds.shape == (3, 3, 1) and dd.delamdds.shape == (3, 2, 1)
    assert bd.bukrealdatalist.shape == (12, 2, 1, 1)
    for k in ("generaldds", "fiberdds", "matrixdds", "delamdds", "coredds"):
        assert getattr(dd, k)[:2, 1, 0].min() > 0, k


def test_update_top_ply_never_writes_delamination(state):
    section([0.0, 90.0, 0.0])
    dm.updatedds([1, 1, 1, 1, 1], [1.0, 2.0, 0.0], np.zeros(3), EYE, 3, 1, 1)
    assert not dd.delamdds.any()
    np.testing.assert_allclose(dd.coredds[:2, 2, 0], REACH * np.array([1.0, 2.0]), rtol=1e-15)
    dm.updatedds([0, 0, 0, 1, 0], [5.0, 6.0, 0.0], np.zeros(3), EYE, 2, 1, 1)
    # above ply 2, in its axes (90 degrees: the fibre along y, (5, 6) at (6, -5))
    np.testing.assert_allclose(dd.delamdds[:, 1, 0], [REACH * 6.0, REACH * 5.0, 0.0], rtol=1e-15)


@pytest.mark.parametrize("ilay,isec,idmg,name", [(0, 1, 1, "ilay"), (4, 1, 1, "ilay"), (1, 0, 1, "isec"),
                                                  (1, 3, 1, "isec"), (1, 1, 0, "idmg"), (1, 1, 3, "idmg"),
                                                  (-2**31, 1, 1, "ilay"), (1, 1, 2**31 - 1, "idmg")])
def test_update_refuses_indices_outside_the_counts(state, ilay, isec, idmg, name):
    # Bounds: nplies = 3, nsec = 2, ndmg = 2 as the tables stand at the call.
    section([0.0, 90.0, 0.0], nsec=2, ndmg=2)
    before = {k: getattr(dd, k).copy() for k in ("generaldds", "matrixdds", "delamdds", "coredds")}
    eh.rsxerr(True)
    with pytest.raises(ERR, match=rf"failed for \d+\w\w argument {name}: updatedds:{name}="):
        dm.updatedds([1, 1, 1, 1, 1], [1.0, 2.0, 0.0], np.zeros(3), EYE, ilay, isec, idmg)
    assert int(eh.errstat) == 0
    for k, v in before.items():
        np.testing.assert_array_equal(getattr(dd, k), v)


def test_update_bounds_follow_the_counts_of_the_call(state):
    section([0.0, 90.0], nsec=1, ndmg=1)
    with pytest.raises(ERR, match="argument ilay"):
        dm.updatedds([0, 0, 1, 0, 0], [1.0, 2.0, 0.0], np.zeros(3), EYE, 3, 1, 1)
    dh.deallocall()
    section([0.0, 90.0, 45.0], nsec=1, ndmg=1)      # one more ply: ply 3 is now taken
    assert dm.updatedds([0, 0, 1, 0, 0], [1.0, 2.0, 0.0], np.zeros(3), EYE, 3, 1, 1) == 0
    assert dd.matrixdds[:2, 2, 0].min() > 0


def test_update_before_allocating_takes_one_event_only(state):
    # Without damage sets the update allocates one event: idmg 1 is taken,
    # 2 refused before anything is created.
    section([0.0, 90.0], ndmg=0, allocate=False)
    with pytest.raises(ERR, match="argument idmg"):
        dm.updatedds([1, 1, 1, 1, 1], [1.0, 2.0, 0.0], np.zeros(3), EYE, 1, 1, 2)
    assert dd.damagedds is None and int(dd.ndmg) == 0


def test_update_and_lookup_leave_tables_smaller_than_the_counts_to_the_library(state):
    # The counts admit ply 2 but the orientation table holds one ply: the
    # routines record -2 and change nothing, as for any library caller.
    section([0.0, 90.0])
    sd.plyorientation = F(np.zeros((1, 1)))
    before = dd.matrixdds.copy()
    eh.rsxerr(True)
    assert dm.updatedds([1, 1, 1, 1, 1], [1.0, 2.0, 0.0], np.zeros(3), EYE, 2, 1, 1) == -2
    assert_refused("UpdateDDS: ply, section or damage event out of range.")
    np.testing.assert_array_equal(dd.matrixdds, before)
    sdv = F(np.r_[np.zeros(11), 2.0])
    eh.rsxerr(True)
    dm.getdamagefromdds(sdv, [0.0, 0.0, 0.0], EYE, 2, 1)
    assert_refused("GetDamageFromDDS: ply or section out of range.")
    assert sdv.tolist() == [0.0] * 11 + [2.0]


def test_update_skips_sets_that_do_not_cover_the_ply(state):
    section([0.0, 90.0, 45.0])
    dd.fiberdds = F(np.zeros((3, 1, 1)))          # a smaller table written by a script
    dm.updatedds([1, 1, 1, 0, 0], [1.0, 2.0, 0.0], np.zeros(3), EYE, 3, 1, 1)
    assert not dd.fiberdds.any()
    assert dd.generaldds[:2, 2, 0].min() > 0


def targets(x, y):
    """The half-axes a failed point (x, y) asks for: sqrt(2)(1 + 1e-12) times
    its coordinates, each at least half the other (a point on or near an
    axis asks for an ellipse of aspect 2)."""
    tx, ty = REACH * abs(x), REACH * abs(y)
    return np.array([max(tx, 0.5 * ty), max(ty, 0.5 * tx)])


def grown(ab, x, y):
    """The growth rule written out: each half-axis takes the larger of its
    value and the point's target."""
    return np.maximum(ab, targets(x, y))


@settings(max_examples=30, deadline=None)
@given(st.sampled_from([0.0, 30.0, -45.0, 90.0]),
       st.lists(st.tuples(st.lists(st.sampled_from([0.0, 0.5, 1.0, 2.0]), min_size=5, max_size=5),
                          st.tuples(st.floats(-10, 10), st.floats(-10, 10), st.floats(-10, 10))),
                min_size=1, max_size=6))
def test_updates_grow_until_every_failed_point_is_found(angle, steps):
    with fresh_state():
        section([angle, 0.0])
        frame = rot([0.3, 1.0, 0.4], 25.0)
        ref = np.array([0.5, -0.5, 1.0])      # not used: event 1 has a plane (origin 0, angle 0)
        # The lookup's coordinates: reference axes turned by the ply angle
        # about the reference normal (the fibre direction first), turned back
        # by the event angle (0).
        n = frame[:, 2]
        u, v = rot(n, angle) @ frame[:, 0], rot(n, angle) @ frame[:, 1]
        want = np.zeros((5, 2))
        prev = np.zeros((5, 2))
        sets = ("generaldds", "fiberdds", "matrixdds", "delamdds", "coredds")
        failed = [[] for _ in range(5)]
        for flags, p in steps:
            dm.updatedds(flags, p, ref, F(frame), 1, 1, 1)
            x, y = plane_xy(p, np.zeros(3), np.column_stack([u, v, n]), 0.0)
            for k in range(5):
                if flags[k] >= 1:
                    want[k] = grown(want[k], x, y)
                    failed[k].append(p)
            now = np.array([getattr(dd, s)[:2, 0, 0] for s in sets])
            assert (now >= prev).all()
            prev = now
        np.testing.assert_allclose(prev, want, rtol=1e-12, atol=1e-12)
        # Every failed point is found in the set of its mode.
        for k in range(5):
            for p in failed[k]:
                if np.any(np.abs(p) > 1e-6):
                    assert found(p, refcos=frame)[k] == 1.0, (k, p)


@pytest.mark.parametrize("points, want", [
    ([(3.0, -4.0)], (3.0, 4.0)),
    ([(3.0, 2.0), (3.5, 0.3)], (3.5, 2.0)),
    ([(5.0, 0.0)], (5.0, 2.5)),
    ([(3.0, 0.0), (0.0, 5.0)], (3.0, 5.0)),
    ([(10.0, 5.0), (10.0, 0.0)], (10.0, 5.0)),
    ([(10.0, 0.5), (12.0, 0.0), (-1.0, 0.2)], (12.0, 6.0)),
    ([(-4.0, 1.0), (1.0, -4.0), (2.0, 2.0)], (4.0, 4.0)),
])
def test_the_outline_of_a_set_of_points_is_the_same_in_every_order(state, points, want):
    # One ply at 0 degrees, the event at the origin: the outline is sqrt(2)
    # (1 + 1e-12) times the largest coordinate on each axis or half the
    # largest on the other, whichever is larger (a point on an axis asks for
    # an ellipse of aspect 2), whichever point comes first.
    for perm in itertools.permutations(points):
        section([0.0, 90.0])
        for x, y in perm:
            dm.updatedds([1, 0, 0, 0, 0], [x, y, 0.0], np.zeros(3), EYE, 1, 1, 1)
        np.testing.assert_allclose(dd.generaldds[:2, 0, 0], REACH * np.array(want), rtol=1e-15)
        for x, y in perm:
            assert found([x, y, 0.0])[0] == 1.0


@pytest.mark.parametrize("seed", range(6))
def test_random_sets_grow_one_outline_in_every_permutation_holding_every_point(seed):
    """Random failed points of a turned ply and event on a tilted reference
    plane, some on the event's axes: every permutation of the calls gives
    the same half-axes to the bit, the largest target of the points on each
    axis (sets grown from a card's outline included), and every point is
    found."""
    rng = np.random.default_rng(seed)
    ply, event_angle = rng.choice([0.0, 30.0, -45.0, 90.0]), rng.choice([0.0, 20.0, 90.0])
    frame = rot(rng.normal(size=3), rng.uniform(0.0, 90.0))
    origin = rng.uniform(-5.0, 5.0, 3)
    n = frame[:, 2]
    along = rot(n, ply + event_angle) @ frame[:, 0]
    across = np.cross(n, along)
    offsets = rng.uniform(-10.0, 10.0, (5, 2))
    offsets[rng.integers(5)] *= [1.0, 0.0]           # one point on the long axis
    offsets[rng.integers(5)] *= [0.0, 1.0]           # and one across
    start = rng.choice([0.0, 3.0])                    # sets from nothing or from a card's outline
    results = set()
    for perm in itertools.permutations(range(5)):
        with fresh_state():
            section([ply, 0.0])
            event(1, origin=tuple(origin), angle=event_angle)
            dd.matrixdds[:2, 0, 0] = [start, 0.5 * start]
            points = [origin + offsets[i, 0] * along + offsets[i, 1] * across for i in perm]
            for p in points:
                dm.updatedds([0, 0, 1, 0, 0], p, np.zeros(3), F(frame), 1, 1, 1)
            results.add(tuple(dd.matrixdds[:2, 0, 0]))
            for p in points:
                assert found(p, refcos=frame)[2] == 1.0
    assert len(results) == 1
    a, b = results.pop()
    want = np.array([start, 0.5 * start])
    for x, y in offsets:
        want = np.maximum(want, targets(x, y))
    np.testing.assert_allclose([a, b], want, rtol=1e-12)


@pytest.mark.parametrize("origin", [(0.0, 0.0, 0.0), (50.0, 0.0, 0.0), (-20.0, 35.0, 0.0)])
@pytest.mark.parametrize("event_angle", [0.0, 90.0, 30.0])
@pytest.mark.parametrize("ply,refcos", [(0.0, np.eye(3)), (30.0, np.eye(3)), (-45.0, rot([0.2, -0.3, 1.0], 40.0))])
def test_grown_ellipses_hold_their_failed_points_and_no_far_one(state, origin, event_angle, ply, refcos):
    # Points on and off the axes of the event, about the event's origin (in
    # the reference plane), as the damage field routine passes them.
    section([ply, 0.0])
    event(1, origin=origin, angle=event_angle)
    o = np.asarray(origin)
    e1, e2 = refcos[:, 0], refcos[:, 1]
    offsets = [(3.0, -4.0), (-3.0, 4.0), (3.0, 4.0), (-3.0, -4.0), (5.0, 0.0), (-5.0, 0.0), (0.0, 2.0)]
    points = [o + a * e1 + b * e2 for a, b in offsets]
    for p in points:
        dm.updatedds([0, 0, 1, 0, 0], p, np.zeros(3), F(refcos), 1, 1, 1)
        assert found(p, refcos=refcos)[2] == 1.0          # found right after its own growth
    for p in points:
        assert found(p, refcos=refcos)[2] == 1.0
    # Far from every failure (no failed point within 50 of them).
    for a, b in [(60.0, 0.0), (0.0, -60.0), (45.0, 45.0)]:
        assert found(o + a * e1 + b * e2, refcos=refcos)[2] == 0.0


def test_an_event_away_from_the_origin_grows_about_its_own_origin(state):
    # A damage card's event at (50, 0, 0): the failed point (53, -4) is found,
    # the global origin and (-1, 0, 0), over 50 away from it, are not.
    section([0.0, 90.0])
    event(1, origin=(50.0, 0.0, 0.0))
    dm.updatedds([0, 0, 1, 0, 0], [53.0, -4.0, 0.0], np.zeros(3), EYE, 1, 1, 1)
    np.testing.assert_allclose(dd.matrixdds[:2, 0, 0], REACH * np.array([3.0, 4.0]), rtol=1e-15)
    assert found([53.0, -4.0, 0.0])[2] == 1.0
    assert found([0.0, 0.0, 0.0])[2] == 0.0 and found([-1.0, 0.0, 0.0])[2] == 0.0
    # A point on an axis: the other half-axis takes half its value.
    dm.updatedds([1, 0, 0, 0, 0], [55.0, 0.0, 0.0], np.zeros(3), EYE, 1, 1, 1)
    np.testing.assert_allclose(dd.generaldds[:2, 0, 0], [REACH * 5.0, REACH * 2.5], rtol=1e-15)
    assert found([55.0, 0.0, 0.0])[0] == 1.0
    assert found([50.0, 3.5, 0.0])[0] == 1.0 and found([50.0, 3.6, 0.0])[0] == 0.0
    # An ellipse that already holds the point stays as it is.
    before = dd.matrixdds[:2, 0, 0].copy()
    dm.updatedds([0, 0, 1, 0, 0], [51.0, 1.0, 0.0], np.zeros(3), EYE, 1, 1, 1)
    np.testing.assert_array_equal(dd.matrixdds[:2, 0, 0], before)


@pytest.mark.parametrize("ply,want", [(0.0, (2.5, 5.0)), (90.0, (5.0, 2.5)), (-90.0, (5.0, 2.5))])
def test_an_event_without_a_plane_grows_from_refcoords(state, ply, want):
    # A dmgplane column without a complete origin: the growth measures from
    # refcoords along the ply axes, the fibre direction first, turned no
    # further (the lookup skips such an event).  Offset (2, -5): the short
    # half-axis takes half the long one's.
    section([ply, 90.0])
    dd.dmgplane[0, 0] = -BIG
    dm.updatedds([0, 0, 1, 0, 0], [3.0, -4.0, 0.0], [1.0, 1.0, 0.0], EYE, 1, 1, 1)
    np.testing.assert_allclose(dd.matrixdds[:2, 0, 0], REACH * np.array(want), rtol=1e-15)


@pytest.mark.parametrize("event_angle", [0.0, 90.0, 180.0, -90.0, 30.0])
@pytest.mark.parametrize("offset", [(0.0, 5.0), (5.0, 0.0)])
def test_a_point_on_a_turned_axis_grows_an_ellipse_of_aspect_two(state, event_angle, offset):
    # Turned by the event angle the point lies on an axis (with rounding,
    # 5 cos 90 degrees, on the other) or, at 30 degrees, off both: its
    # half-axes are sqrt(2) (1 + 1e-12) times its coordinates, each at least
    # half the other.  On an axis the ellipse reaches half as far across it:
    # the point half its distance away across the axis is inside, three
    # quarters of it outside.
    section([0.0, 90.0])
    event(1, angle=event_angle)
    point = [offset[0], offset[1], 0.0]
    dm.updatedds([1, 0, 0, 0, 0], point, np.zeros(3), EYE, 1, 1, 1)
    a, b = dd.generaldds[:2, 0, 0]
    x, y = plane_xy(point, np.zeros(3), EYE, event_angle)
    tx, ty = REACH * np.abs([x, y])
    np.testing.assert_allclose([a, b], [max(tx, ty / 2), max(ty, tx / 2)], rtol=1e-14)
    assert found(point)[0] == 1.0
    if event_angle != 30.0:
        assert sorted([a, b]) == pytest.approx([REACH * 2.5, REACH * 5.0], rel=1e-14)
        across = np.array([-offset[1], offset[0], 0.0])
        assert found(0.5 * across)[0] == 1.0 and found(0.75 * across)[0] == 0.0


@pytest.mark.parametrize("event_angle", [0.0, 30.0])
@pytest.mark.parametrize("before,point", [([], (5.0, 0.0)), ([(10.0, 5.0)], (10.0, 0.0)), ([], (0.0, -4.0)),
                                          ([(2.0, 1.0)], (-6.0, 0.0))])
def test_the_outline_is_continuous_as_a_failed_point_leaves_an_axis(state, event_angle, before, point):
    """A failed point on an axis of the event's frame and the same point moved
    1e-11 or 1e-9 off it (or 1e-12 and 1e-9 of its distance) grow the
    same outline to 1e-6: no needle beside the axis and no circle on it.
    (5, 0) alone gives (7.071, 3.536), which holds (0, 3); (10, 5) then
    (10, 0) gives (14.142, 7.071)."""
    n = EYE[:, 2]
    along = rot(n, event_angle) @ EYE[:, 0]
    across = np.cross(n, along)
    scale = np.hypot(*point)
    results = []
    for d in (0.0, 1e-11, -1e-11, 1e-9, -1e-9, 1e-12 * scale, -1e-12 * scale):
        with fresh_state():
            section([0.0, 90.0])
            event(1, angle=event_angle)
            on = (point[0], d) if point[1] == 0.0 else (d, point[1])
            for x, y in before + [on]:
                dm.updatedds([0, 0, 1, 0, 0], x * along + y * across, np.zeros(3), EYE, 1, 1, 1)
            results.append(dd.matrixdds[:2, 0, 0].copy())
            if not before and point == (5.0, 0.0):
                assert found(3.0 * across)[2] == 1.0
    for r in results[1:]:
        np.testing.assert_allclose(r, results[0], rtol=1e-6)
    if point == (5.0, 0.0) and not before:
        np.testing.assert_allclose(results[0], [5.0 * np.sqrt(2.0), 2.5 * np.sqrt(2.0)], rtol=1e-11)
    if before == [(10.0, 5.0)]:
        np.testing.assert_allclose(results[0], [10.0 * np.sqrt(2.0), 5.0 * np.sqrt(2.0)], rtol=1e-11)


@pytest.mark.parametrize("refcos", [np.eye(3), rot([0.3, -0.5, 1.0], 50.0), rot([1.0, 0.2, 0.1], 80.0)])
@pytest.mark.parametrize("event_angle", [0.0, 30.0])
def test_the_ellipse_lies_at_the_event_angle_from_each_ply_fibre(state, refcos, event_angle):
    """A matrix ellipse (10, 1) in every ply of a [0/45/90/-30] section: its
    long axis lies at the event angle from the ply's fibre direction (the
    first reference axis turned about the normal by the ply angle), on a
    tilted reference plane too; a failed point on that axis grows the
    ellipse to its own reach along it and half that across."""
    angles = [0.0, 45.0, 90.0, -30.0]
    section(angles)
    dd.delamdds = None
    origin = np.array([2.0, -1.0, 0.5])
    event(1, origin=origin, angle=event_angle)
    dd.matrixdds[:2, :, 0] = np.array([10.0, 1.0])[:, None]
    n = refcos[:, 2]
    for k, ply in enumerate(angles, start=1):
        along = rot(n, ply + event_angle) @ refcos[:, 0]
        across = np.cross(n, along)
        inside = [8.0 * along, -8.0 * along + 0.5 * across, 0.9 * across + 0.3 * n]
        outside = [8.0 * across, -2.0 * across, 9.0 * along + 0.5 * across]
        for d in inside:
            assert found(origin + d, ilay=k, refcos=refcos)[2] == 1.0, (ply, d)
        for d in outside:
            assert found(origin + d, ilay=k, refcos=refcos)[2] == 0.0, (ply, d)
        # A failed point 12 along the long axis lies on that axis: it asks
        # for its own reach along it and half that across, which the growth
        # takes.
        dm.updatedds([0, 0, 1, 0, 0], origin + 12.0 * along, np.zeros(3), F(refcos), k, 1, 1)
        np.testing.assert_allclose(dd.matrixdds[:2, k - 1, 0], [REACH * 12.0, REACH * 6.0], rtol=1e-12)


# ------------------------------------------------------------------ lookup

def test_lookup_flags_from_each_set(state):
    section([0.0, 90.0, 0.0], ndmg=2)
    event(1, origin=(10.0, 0.0, 0.0))
    event(2)
    dd.matrixdds[:2, 1, 1] = [2.0, 2.0]        # ply 2, event 2
    dd.coredds[:2, 1, 0] = [20.0, 20.0]        # ply 2, event 1 (origin far away)
    sdv = F(np.r_[np.zeros(6), [0.3, 0.4, 0.5, 0.6, 0.7], 0.8])
    dm.getdamagefromdds(sdv, [1.0, 1.0, 0.0], EYE, 2, 1)
    np.testing.assert_array_equal(sdv[:6], [0, 0, 1, 0, 1, 0])
    np.testing.assert_array_equal(sdv[6:11], [0.3, 0.4, 0.5, 0.6, 0.7])
    assert sdv[11] == 0.8


def test_lookup_without_events_or_with_bad_indices(state):
    section([0.0, 90.0], ndmg=1)
    dd.generaldds[:2, :, :] = 100.0
    event(1)
    sdv = F(np.r_[np.zeros(11), 2.0])
    dd.ndmg = 0
    dm.getdamagefromdds(sdv, [0.0, 0.0, 0.0], EYE, 1, 1)
    assert sdv.tolist() == [0.0] * 11 + [2.0]
    dd.ndmg = 1
    for ilay, isec, name in ((0, 1, "ilay"), (3, 1, "ilay"), (1, 2, "isec"), (1, 0, "isec")):
        eh.rsxerr(True)
        with pytest.raises(ERR, match=rf"failed for \d+\w\w argument {name}: getdamagefromdds:{name}="):
            dm.getdamagefromdds(sdv, [0.0, 0.0, 0.0], EYE, ilay, isec)
        assert int(eh.errstat) == 0
        assert sdv.tolist() == [0.0] * 11 + [2.0]


def test_lookup_skips_unallocated_sets_and_short_event_planes(state):
    section([0.0, 90.0], ndmg=2)
    for k in ("generaldds", "fiberdds", "coredds", "delamdds"):
        setattr(dd, k, None)
    dd.matrixdds[:2, 0, :] = 100.0
    dd.dmgplane = F(np.zeros((2, 2)))          # no complete origin: every event skipped
    sdv = F(np.zeros(12))
    dm.getdamagefromdds(sdv, [0.0, 0.0, 0.0], EYE, 1, 1)
    assert not sdv.any()
    dd.dmgplane = F([[0.0, 0.0, 0.0, 0.0, -BIG]]).T   # one event column although ndmg is 2
    dm.getdamagefromdds(sdv, [0.0, 0.0, 0.0], EYE, 1, 1)
    np.testing.assert_array_equal(sdv, [0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0])


def test_lookup_event_angle_is_last_before_the_marker(state):
    section([0.0], ndmg=1)
    dd.generaldds[:2, 0, 0] = [4.0, 1.0]
    col = dd.dmgplane[:, 0]
    col[:] = 0.0
    col[3] = 90.0          # angle: the ellipse's long axis along y
    col[4] = -BIG
    col[5] = 45.0          # after the marker: not read
    sdv = F(np.zeros(12))
    dm.getdamagefromdds(sdv, [0.0, 3.0, 0.0], EYE, 1, 1)
    assert sdv[0] == 1
    col[4] = 7.0           # no marker: the angle is the last row (0 here)
    col[5:] = 0.0
    sdv[:] = 0
    dm.getdamagefromdds(sdv, [0.0, 3.0, 0.0], EYE, 1, 1)
    assert sdv[0] == 0


@settings(max_examples=40, deadline=None)
@given(st.lists(st.floats(-1, 3), min_size=12, max_size=12), st.tuples(st.floats(-8, 8), st.floats(-8, 8)),
       st.integers(1, 3))
def test_lookup_only_raises_flags(sdv0, xy, ilay):
    with fresh_state():
        section([0.0, 45.0, 90.0], ndmg=2)
        event(1)
        event(2, origin=(1.0, 1.0, 0.0), angle=30.0)
        rng = np.random.default_rng(len(sdv0))
        for k in ("generaldds", "fiberdds", "matrixdds", "coredds", "delamdds"):
            getattr(dd, k)[:2] = rng.uniform(0, 6, getattr(dd, k)[:2].shape)
        sdv = F(sdv0)
        dm.getdamagefromdds(sdv, [xy[0], xy[1], 0.0], EYE, ilay, 1)
        assert (sdv[:6] >= np.asarray(sdv0[:6])).all()
        assert set(np.unique(sdv[:6][sdv[:6] != np.asarray(sdv0[:6])])) <= {1.0}
        np.testing.assert_array_equal(sdv[6:11], sdv0[6:11])
        assert sdv[11] <= 1.0      # the knock-down of the last buckled region, or the entry, at most 1


def rotated_lookup(frame_angle, plyangle, dmgangle, p, a, b, radii):
    """Ply 2 at plyangle on a reference frame turned by frame_angle about
    (0.4, -0.3, 1): a general ellipse (a, b) and a matrix outline (a star of
    the given radii) of an event at dmgangle with its origin off the plane
    through 0, and a point given in the reference axes.  Returns the
    lookup's general and matrix flags and the oracle's plane coordinates of
    the point (u, v for the ellipse, the same for the outline) with the
    outline."""
    section([0.0, plyangle])
    dd.delamdds = None
    refcos = rot([0.4, -0.3, 1.0], frame_angle)
    origin = np.array([0.5, -1.0, 0.2])
    dd.dmgplane[:5, 0] = [*origin, dmgangle, -BIG]
    dd.generaldds[:2, 1, 0] = [a, b]
    xs, ys = star_polygon(radii)
    dd.dmgpoints = F(np.full((30, 2, 6, 1), BIG))
    dd.dmgpoints[:, 1, 2, 0] = outline(xs, ys, 30)
    turn = rot(refcos[:, 2], plyangle)
    ply = np.column_stack([turn @ refcos[:, 0], turn @ refcos[:, 1], refcos[:, 2]])
    point = origin + p[0] * refcos[:, 0] + p[1] * refcos[:, 1] + p[2] * refcos[:, 2]
    u, v = plane_xy(point, origin, ply, dmgangle)
    sdv = F(np.zeros(12))
    dm.getdamagefromdds(sdv, point, F(refcos), 2, 1)
    return sdv[0], sdv[2], (u, v), (xs, ys)


@settings(max_examples=40, deadline=None)
@given(st.floats(-180, 180), st.sampled_from([0.0, 30.0, -45.0, 90.0]), st.floats(-90, 90),
       st.tuples(st.floats(-8, 8), st.floats(-8, 8), st.floats(-3, 3)), st.floats(1, 6), st.floats(1, 6),
       st.lists(st.floats(1.0, 5.0), min_size=3, max_size=7))
def test_lookup_in_rotated_ply_frames(frame_angle, plyangle, dmgangle, p, a, b, radii):
    """General mode: ellipse at the event angle from the ply's fibre
    direction; matrix mode: an outline at the event angle; both in the ply
    frame built from a turned reference frame."""
    with fresh_state():
        general, matrix, (u, v), (xs, ys) = rotated_lookup(frame_angle, plyangle, dmgangle, p, a, b, radii)
        ex = (u / a) ** 2 + (v / b) ** 2
        n = len(xs)
        near = min(abs((xs[(i + 1) % n] - xs[i]) * (v - ys[i]) - (ys[(i + 1) % n] - ys[i]) * (u - xs[i]))
                   for i in range(n))
        if abs(ex - 1) < 1e-9 or near < 1e-6:
            return
        assert general == (ex <= 1)
        assert matrix == ray_cast(u, v, xs, ys)


@pytest.mark.parametrize("frame_angle, plyangle, dmgangle, p, inside", [
    # Tilted reference plane, ply at 0: only the map onto the tilted plane
    # decides (the offset's part along the normal removed, the turn by the
    # event angle made within the plane); a point 5 along the event's long
    # axis and 2 off the plane is in both sets, one 5 along and 1.2 across,
    # 1.5 below the plane, in neither.
    (75.0, 0.0, -65.0, (2.2037, -4.4893, 2.0), 1.0),
    (75.0, 0.0, -65.0, (3.2007, -4.0244, -1.5), 0.0),
    # Reference plane not tilted, ply at 90: the ellipse lies at the event
    # angle from the ply's fibre, the ply angle counted once.
    (0.0, 90.0, 40.0, (-3.2905, 3.7659, 2.0), 1.0),
    # Both.
    (75.0, -45.0, -65.0, (-1.6161, -4.7327, 2.0), 1.0),
])
def test_lookup_in_rotated_ply_frames_fixed_cases(state, frame_angle, plyangle, dmgangle, p, inside):
    """Fixed cases of the lookup above, on an ellipse (7, 0.8) and a kite
    outline (7 along the event's axis, 1.5, 1 and 1.5 at 90, 180 and 270
    degrees), the point well inside or well outside both: the flags are
    pinned, and the plane coordinates of the independent map agree."""
    general, matrix, (u, v), (xs, ys) = rotated_lookup(frame_angle, plyangle, dmgangle, p, 7.0, 0.8,
                                                       [7.0, 1.5, 1.0, 1.5])
    assert ((u / 7.0) ** 2 + (v / 0.8) ** 2 <= 1) == inside and ray_cast(u, v, xs, ys) == inside
    assert (general, matrix) == (inside, inside)


def buckled_setup():
    """Four plies, 0/90/90/0, one delamination at interface 2 in event 1."""
    section([0.0, 90.0, 90.0, 0.0], ndmg=1, thick=0.125, xc=600.0)
    event(1)
    dd.delamdds[:2, 1, 0] = [15.0, 10.0]


def test_lookup_runs_the_buckling_analysis_on_first_use(state):
    buckled_setup()
    delam = dd.delamdds.copy(order="F")
    delam[2, :, 0] = [0.0, 90.0, 90.0]
    want_r, want_i = sl.getbukdatafromdds(delam, F(np.ones((3, 1)), np.int32), sd.xcstrength, md.peprops,
                                          sd.plyorientation, sd.plythickness, md.matidlist)
    sdv = F(np.r_[np.zeros(11), 2.0])
    dm.getdamagefromdds(sdv, [1.0, 1.0, 0.0], EYE, 1, 1)
    # Row 3 of the delamination set: the orientation of the lower ply of each interface.
    np.testing.assert_array_equal(dd.delamdds[2, :, 0], [0.0, 90.0, 90.0])
    np.testing.assert_array_equal(bd.bukintdatalist, want_i)
    np.testing.assert_array_equal(bd.bukrealdatalist, want_r)
    np.testing.assert_array_equal(bd.bukintdatalist[:, 0, 0, 0], [2, 1, 2, 0])
    # Ply 1 lies in the buckled lower sublaminate 1..2, inside the delamination.
    assert sdv[5] == 1 and sdv[3] == 0
    assert sdv[11] == want_r[1, 0, 0, 0] == want_r[2, 0, 0, 0] / 600.0


@pytest.mark.parametrize("ilay,point,delam,buck", [
    (2, (1.0, 1.0, 0.0), 1, 1),       # ply 2: above it the delaminated interface 2
    (3, (1.0, 1.0, 0.0), 0, 1),       # ply 3: in the closing row's stack 3..4
    (1, (30.0, 0.0, 0.0), 0, 0),      # outside the delamination
])
def test_lookup_delamination_and_buckling_flags(state, ilay, point, delam, buck):
    buckled_setup()
    sdv = F(np.r_[np.zeros(11), 5.0])
    dm.getdamagefromdds(sdv, point, EYE, ilay, 1)
    assert sdv[3] == delam and sdv[5] == buck
    if buck:
        assert 0 < sdv[11] < 1
    else:
        assert sdv[11] == 1.0          # with the delamination set: min(entry, 1)


@pytest.mark.parametrize("ilay,delam", [(1, 0), (2, 1), (3, 0), (4, 0)])
def test_buckled_delamination_lies_along_the_fibre_of_its_own_ply(state, ilay, delam):
    """The delamination of interface 2 grows in the frame of ply 2 (90 degrees):
    a long ellipse along ply 2's fibre (global y).  Every ply of the buckled
    stacks finds it there, whatever its own angle."""
    buckled_setup()
    dd.delamdds[:2, 1, 0] = [15.0, 2.0]
    for point, inside in (((0.5, 12.0, 0.0), 1), ((12.0, 0.5, 0.0), 0)):
        sdv = F(np.r_[np.zeros(11), 5.0])
        dm.getdamagefromdds(sdv, point, EYE, ilay, 1)
        assert sdv[5] == inside and sdv[3] == delam * inside, (point, sdv[:6])


def test_lookup_closing_stack_without_buckling_load(state):
    """[90/0/45/-45]s over a 40 x 10 ellipse at interface 2: plies 3 to 8
    have no positive buckling eigenvalue, so their closing row holds no
    buckling load (infinite entries 1 to 3) and leaves the knock-down at 1;
    the buckled [90/0] below is knocked down."""
    section([90.0, 0.0, 45.0, -45.0, -45.0, 45.0, 0.0, 90.0], thick=0.125)
    event(1)
    dd.delamdds[:2, 1, 0] = [40.0, 10.0]
    for ilay, knocked in ((1, True), (5, False)):
        sdv = F(np.r_[np.zeros(11), 5.0])
        dm.getdamagefromdds(sdv, [1.0, 1.0, 0.0], EYE, ilay, 1)
        assert sdv[3] == 0 and sdv[5] == 1
        assert (0 < sdv[11] < 1) if knocked else (sdv[11] == 1.0)
    np.testing.assert_array_equal(bd.bukintdatalist[:, :2, 0, 0].T, [[2, 1, 2, 0], [2, 3, 8, 0]])
    assert (bd.bukrealdatalist[:3, 1, 0, 0] == np.inf).all() and not bd.bukrealdatalist[6:, 1, 0, 0].any()
    assert int(eh.errstat) == 0


def test_buckling_analysis_runs_once_per_allocation(state):
    buckled_setup()
    sdv = F(np.zeros(12))
    dm.getdamagefromdds(sdv, [1.0, 1.0, 0.0], EYE, 1, 1)
    first = bd.bukintdatalist.copy()
    bd.bukrealdatalist[...] = 0.0
    dd.delamdds[2, :, 0] = 7.0
    dm.getdamagefromdds(sdv, [1.0, 1.0, 0.0], EYE, 1, 1)
    assert not bd.bukrealdatalist.any() and (dd.delamdds[2, :, 0] == 7.0).all()
    # A new allocation of the record tables is analysed again.
    bd.bukrealdatalist = None
    bd.bukintdatalist = None
    dh.allocatedamagedata(4, 1, 1)
    dm.getdamagefromdds(sdv, [1.0, 1.0, 0.0], EYE, 1, 1)
    np.testing.assert_array_equal(bd.bukintdatalist, first)
    np.testing.assert_array_equal(dd.delamdds[2, :, 0], [0.0, 90.0, 90.0])


def test_buckling_records_from_a_script_are_read_as_they_are(state):
    section([0.0, 0.0, 0.0], ndmg=1)
    event(1)
    dd.delamdds[:2, :, 0] = 10.0
    bd.bukintdatalist[:, 0, 0, 0] = [1, 1, 3, 0]
    bd.bukrealdatalist[1, 0, 0, 0] = 0.25
    sdv = F(np.zeros(12))
    dm.getdamagefromdds(sdv, [0.0, 0.0, 0.0], EYE, 3, 1)
    assert sdv[5] == 1 and sdv[11] == 0.25
    bd.bukintdatalist[:, 0, 0, 0] = [9, 1, 3, 0]      # interface outside the set: skipped
    sdv[:] = 0
    dm.getdamagefromdds(sdv, [0.0, 0.0, 0.0], EYE, 3, 1)
    assert sdv[5] == 0 and sdv[11] == 0.0


def test_lookup_with_missing_record_tables(state):
    buckled_setup()
    bd.bukrealdatalist = None
    sdv = F(np.zeros(12))
    dm.getdamagefromdds(sdv, [1.0, 1.0, 0.0], EYE, 2, 1)
    assert sdv[3] == 1 and sdv[5] == 0 and sdv[11] == 0.0
    assert int(eh.errstat) == 0
