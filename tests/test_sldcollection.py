"""Surface loads and amplitudes: the pressure distributions against their
integrals, the distributed load over a patch and its record learning, the
edge and point loads, and the amplitude tables against scipy's PCHIP."""
import subprocess
import sys

import numpy as np
import pytest
from scipy.integrate import dblquad
from scipy.interpolate import PchipInterpolator

import _taviro
from conftest import check_routines, fortran

sl = _taviro.sldcollection
jd = _taviro.jobdata
ed = _taviro.elementdata
eh = _taviro.errorhandling
BIG = np.finfo(float).max
EYE = fortran(np.eye(3))
# Step kinds as the step plan stores them: 0 initialization, 1 other,
# 2 structural response, 3 impact.
KINDS = [0, 1, 2, 3]


def message():
    return bytes(eh.errstring).decode().strip()


def context():
    a = eh.errasciim
    return "".join(chr(c) for c in np.asarray(a).ravel(order="F") if c)


@pytest.fixture(autouse=True)
def clean():
    _taviro.datahandling.deallocall()
    jd.stepid = np.array(KINDS, dtype=np.int32)
    jd.nsteps = len(KINDS)
    ed.nelem = 0
    yield
    _taviro.datahandling.deallocall()
    jd.stepid = None
    jd.nsteps = 0
    ed.nelem = 0


def test_signatures():
    check_routines("sldcollection", ["dsload", "deload", "cload", "camplitude", "chysteresis",
                                     "hertziansurfaceload", "parabolicsurfaceload", "cosinesurfaceload",
                                     "sinesurfaceload", "pyramidalsurfaceload", "uniformsurfaceload"])


# ------------------------------------------------------------ distributions

HALF = [(1.0, 1.0), (0.3, 2.0), (2.5, 0.4)]


@pytest.mark.parametrize("a,b", HALF)
def test_hertzian_integrates_to_force_over_the_ellipse(a, b):
    f, r0, s0 = 7.0, 0.4, -1.1
    tot, _ = dblquad(lambda s, r: sl.hertziansurfaceload(f, r, s, r0, s0, a, b),
                     r0 - a, r0 + a,
                     lambda r: s0 - b * np.sqrt(max(0.0, 1 - ((r - r0) / a) ** 2)),
                     lambda r: s0 + b * np.sqrt(max(0.0, 1 - ((r - r0) / a) ** 2)), epsabs=1e-10)
    assert tot == pytest.approx(f, rel=1e-6)
    assert sl.hertziansurfaceload(f, r0, s0, r0, s0, a, b) == pytest.approx(3 * f / (2 * np.pi * a * b))
    assert sl.hertziansurfaceload(f, r0 + 1.01 * a, s0, r0, s0, a, b) == 0.0


@pytest.mark.parametrize("a,b", HALF)
@pytest.mark.parametrize("law", ["parabolic", "pyramidal", "cosine"])
def test_patch_laws_integrate_to_force(law, a, b):
    f, r0, s0 = 3.0, -0.2, 0.5
    fn = getattr(sl, law + "surfaceload")
    tot, _ = dblquad(lambda s, r: fn(f, r, s, r0, s0, a, b), r0 - a, r0 + a, s0 - b, s0 + b, epsabs=1e-10)
    assert tot == pytest.approx(f, rel=1e-7)


@pytest.mark.parametrize("a,b", HALF)
def test_uniform_integrates_to_force(a, b):
    assert sl.uniformsurfaceload(5.0, a, b) * 4 * a * b == pytest.approx(5.0)


def test_cosine_is_the_half_wave_and_sine_as_written():
    f, a, b = 2.0, 0.5, 1.5
    for dr, ds in [(0.0, 0.0), (0.2, -0.7), (a, 0.3)]:
        want = f * np.pi ** 2 / (16 * a * b) * np.cos(np.pi * dr / (2 * a)) * np.cos(np.pi * ds / (2 * b))
        assert sl.cosinesurfaceload(f, 1 + dr, 2 + ds, 1, 2, a, b) == pytest.approx(want, abs=1e-15)
        assert sl.sinesurfaceload(f, 1 + dr, 2 + ds, 1, 2, a, b) == pytest.approx(
            f / (a * b) * np.sin(np.pi * dr / a) * np.sin(np.pi * ds / b), abs=1e-15)
    # the half wave is never negative on the patch
    g = np.linspace(-1, 1, 21)
    assert min(sl.cosinesurfaceload(f, x * a, y * b, 0, 0, a, b) for x in g for y in g) >= -1e-15
    tot, _ = dblquad(lambda s, r: sl.sinesurfaceload(f, r, s, 0, 0, a, b), -a, a, -b, b)
    assert abs(tot) < 1e-10


# ------------------------------------------------------------ dsload

def records(nimp, law=2, force=0.0, radius=0.0, pos=(0.0, 0.0, 0.0), half=(0.0, 0.0)):
    cp = np.zeros((20, nimp), order="F")
    dp = np.zeros((12, nimp), order="F")
    cp[0, :] = force
    cp[1, :] = radius
    cp[17, :] = 0.5
    dp[0, :] = law
    dp[1:4, :] = np.array(pos)[:, None]
    return cp, dp


def turned(angle, tilt=0.0):
    """Surface frame (columns: first direction, second direction, normal):
    the global axes turned by `angle` degrees about z, then tilted by `tilt`
    degrees about the global axis (1, 1, 0)."""
    t = np.radians(angle)
    turn = np.array([[np.cos(t), -np.sin(t), 0.0], [np.sin(t), np.cos(t), 0.0], [0.0, 0.0, 1.0]])
    n = np.array([1.0, 1.0, 0.0]) / np.sqrt(2.0)
    c = np.radians(tilt)
    K = np.array([[0, -n[2], n[1]], [n[2], 0, -n[0]], [-n[1], n[0], 0]])
    tilt_m = np.eye(3) + np.sin(c) * K + (1 - np.cos(c)) * K @ K
    return tilt_m @ turn


def fixed_patch(dp, a, b):
    """Patch half-extents (a, b) that the calls do not relearn: the nearest
    element is one never passed, at an almost zero distance."""
    dp[4, :] = 99
    dp[5, :] = 1e-12
    dp[6, :] = 1e-12
    dp[7, :] = a
    dp[8, :] = b
    dp[9:11, :] = 0.0


@pytest.mark.parametrize("law,ref", [(2, "uniform"), (3, "pyramidal"), (4, "parabolic"), (8, "cosine")])
def test_dsload_over_a_fine_grid_gives_the_contact_force(law, ref):
    F, a, b, n = 40.0, 0.6, 0.25, 80
    cp, dp = records(1, law=law, force=F, pos=(1.0, 2.0, 0.5))
    fixed_patch(dp, a, b)
    h_r, h_s = 2 * a / n, 2 * b / n
    total = 0.0
    for i in range(n):
        for j in range(n):
            x = 1.0 - a + (i + 0.5) * h_r
            y = 2.0 - b + (j + 0.5) * h_s
            alpha, t, dp = sl.dsload(np.zeros(3), 4, fortran([x, y, 0.5]), EYE, cp, dp)
            total += alpha * h_r * h_s
    assert total == pytest.approx(F, rel=2e-4)
    np.testing.assert_array_equal(t, [0.0, 0.0, -1.0])
    assert dp[7, 0] == a and dp[8, 0] == b  # no relearning
    # outside the patch nothing
    assert sl.dsload(np.zeros(3), 4, fortran([1.0 + 1.01 * a, 2.0, 0.5]), EYE, cp, dp)[0] == 0.0


def test_dsload_learns_the_records_as_tabled():
    """Sensor at the origin, surface in the xy plane, initialization step."""
    cp, dp = records(1, law=2, force=5.0)
    r2, r5 = np.sqrt(2), np.sqrt(5)
    # element, point, then slots 5..11 after the call
    table = [
        (5, (3, 4), [5, 5, 5, 3, 4, 3, 4]),          # first call: the nearest point, both pairs
        (5, (1, 1), [5, r2, r2, 1, 1, 3, 4]),        # nearer on the same element: slots 8-9, maxima kept
        (6, (0.5, 0), [6, 0.5, 0.5, 0.5, 0, 0.5, 0]),  # nearer on another element: the patch restarts
        (6, (2, 1), [6, 0.5, r5, 0.5, 0, 2, 1]),     # on the nearest element: running maxima 7, 10-11
        (6, (1, 0), [6, 0.5, r5, 0.5, 0, 2, 1]),     # nothing larger
        (7, (3, 3), [6, 0.5, r5, 0.5, 0, 2, 1]),     # farther on another element: nothing
        (6, (0, 3), [6, 0.5, 3, 0.5, 0, 2, 3]),      # each maximum on its own axis
        (8, (0, 0.5), [6, 0.5, 3, 0.5, 0, 2, 3]),    # equally near, larger label: nothing
        (4, (0, -0.5), [4, 0.5, 0.5, 0, 0.5, 0, 0.5]),  # equally near, smaller label: restart
    ]
    for elem, (x, y), want in table:
        alpha, _, dp = sl.dsload(np.zeros(3), 1, fortran([x, y, 0.0]), EYE, cp, dp, elemid=elem)
        assert alpha == 0.0  # initialization step: no pressure
        np.testing.assert_allclose(dp[4:11, 0], want, rtol=1e-14, atol=1e-15)
    assert eh.errstat == 0


def test_dsload_other_steps_only_fill_empty_slots():
    cp, dp = records(1, force=5.0)
    _, _, dp = sl.dsload(np.zeros(3), 2, fortran([3.0, 4.0, 0.0]), EYE, cp, dp, elemid=4)
    np.testing.assert_array_equal(dp[4:11, 0], [4, 5, 5, 0, 0, 0, 0])
    _, _, dp = sl.dsload(np.zeros(3), 2, fortran([0.3, 0.4, 0.0]), EYE, cp, dp, elemid=8)
    np.testing.assert_array_equal(dp[4:11, 0], [4, 5, 5, 0, 0, 0, 0])


def test_dsload_half_extents_in_the_surface_axes():
    """A surface in the yz plane: first direction y, second z, normal x."""
    dircos = fortran([[0, 0, 1], [1, 0, 0], [0, 1, 0]])
    cp, dp = records(1, pos=(1.0, 0.0, 0.0))
    dp[4:7, 0] = [3, 10.0, 10.0]
    alpha, t, dp = sl.dsload(np.zeros(3), 1, fortran([1.0, 0.3, -0.4]), dircos, cp, dp, elemid=3)
    np.testing.assert_allclose(dp[4:9, 0], [3, 0.5, 0.5, 0.3, 0.4])
    np.testing.assert_allclose(t, [-1, 0, 0])


@pytest.mark.parametrize("frame", [turned(0.0), turned(30.0), turned(45.0), turned(30.0, tilt=40.0)])
@pytest.mark.parametrize("lift", [0.0, 0.5])
def test_dsload_offsets_do_not_depend_on_the_surface_orientation(frame, lift):
    """A point at (0.3, -0.4) in the surface's own axes records (0.3, 0.4),
    however the surface is turned and with the sensor off the surface
    along its normal."""
    sensor = np.array([1.0, 2.0, 0.5])
    cp, dp = records(1, pos=sensor + lift * frame[:, 2])
    point = sensor + 0.3 * frame[:, 0] - 0.4 * frame[:, 1]
    _, _, dp = sl.dsload(np.zeros(3), 1, fortran(point), fortran(frame), cp, dp, elemid=3)
    np.testing.assert_allclose(dp[4:11, 0], [3, 0.5, 0.5, 0.3, 0.4, 0.3, 0.4], rtol=1e-13)


def gauss_mesh(n):
    """The 2 x 2 Gauss points (x, y), their weights and element labels of an
    n x n mesh of unit squares over [0, n]^2."""
    g = 0.5 + np.array([-1.0, 1.0]) / (2.0 * np.sqrt(3.0))
    pts, labels = [], []
    for i in range(n):
        for j in range(n):
            for gx in g:
                for gy in g:
                    pts.append((i + gx, j + gy))
                    labels.append(1 + i * n + j)
    return np.array(pts), np.array(labels), 0.25


def applied_totals(law, sensor, pts, labels, w, rng, frame=None, lift=0.0, load_passes=2):
    """One initialization pass, then load passes (structural response), each
    calling the points in its own random order; the applied total of each
    load pass and the patch (a_r, a_s) at the end.  The mesh lies in the
    plane of `frame` (columns u, v, normal), the sensor `lift` off it."""
    frame = np.eye(3) if frame is None else frame
    glob = lambda x, y: x * frame[:, 0] + y * frame[:, 1]
    cp, dp = records(1, law=law, force=100.0, pos=glob(*sensor) + lift * frame[:, 2])
    dircos = fortran(frame)
    totals = []
    for kstep in [1] + [3] * load_passes:
        total = 0.0
        for k in rng.permutation(len(pts)):
            alpha = sl.dsload(np.zeros(3), kstep, fortran(glob(*pts[k])), dircos, cp, dp, elemid=int(labels[k]),
                              overwrite_dprops=1)[0]
            total += alpha * w
        totals.append(total)
    return totals[1:], (dp[7, 0] + dp[9, 0], dp[8, 0] + dp[10, 0])


def patch_reference(law, sensor, pts, labels, w):
    """The patch written out with numpy: the nearest point (the smaller label
    among equally near ones), a_r = its |dx| + the largest |dx| over its
    element (a_s likewise), the law over the points inside."""
    d = pts - np.asarray(sensor)
    dist = np.hypot(d[:, 0], d[:, 1])
    near = np.lexsort((labels, dist))[0]
    own = labels == labels[near]
    a, b = (np.abs(d[near]) + np.abs(d[own]).max(axis=0))
    ad = np.abs(d)
    inside = (ad[:, 0] <= a) & (ad[:, 1] <= b)
    if law == 2:
        p = np.full(len(pts), 100.0 / (4 * a * b))
    else:
        p = 100.0 / (a * b) * (a - ad[:, 0]) / a * (b - ad[:, 1]) / b
    return w * p[inside].sum(), (a, b)


@pytest.mark.parametrize("sensor", [(0.2, 0.1), (0.8, 0.9), (0.8, 0.1), (0.2, 0.9)])
def test_dsload_patch_of_mirror_placements(sensor):
    """One unit element with 2 x 2 Gauss points, UNIFORM law, F = 100: the
    four mirror images of the sensor learn a_r 0.6, a_s 0.8 and apply
    F/(4 a_r a_s) at each point, in any call order."""
    pts, labels, w = gauss_mesh(1)
    rng = np.random.default_rng(7)
    for _ in range(4):
        totals, (a, b) = applied_totals(2, sensor, pts, labels, w, rng)
        assert (a, b) == (pytest.approx(0.6, abs=1e-14), pytest.approx(0.8, abs=1e-14))
        assert totals == pytest.approx([100.0 / (4 * 0.6 * 0.8)] * 2, rel=1e-13)


def test_dsload_patch_learnt_after_an_other_step():
    """A step that does not learn fills slots 5-7 of an empty record alone;
    the learning passes after it still find the patch of the nearest point."""
    pts, labels, w = gauss_mesh(1)
    sensor = np.array([0.2, 0.1])
    order = np.argsort(np.hypot(*(pts - sensor).T))      # the nearest point first
    cp, dp = records(1, law=2, force=100.0, pos=(*sensor, 0.0))
    for kstep in (2, 1, 3, 3):
        total = 0.0
        for k in order:
            total += w * sl.dsload(np.zeros(3), kstep, fortran([*pts[k], 0.0]), EYE, cp, dp, elemid=int(labels[k]),
                                   overwrite_dprops=1)[0]
    assert (dp[7, 0] + dp[9, 0], dp[8, 0] + dp[10, 0]) == (pytest.approx(0.6, abs=1e-14), pytest.approx(0.8, abs=1e-14))
    assert total == pytest.approx(100.0 / (4 * 0.6 * 0.8), rel=1e-13)


@pytest.mark.parametrize("law", [2, 3])
def test_dsload_patch_is_free_of_call_order_frame_and_normal_offset(law):
    """An 8 x 8 mesh: from the second load pass on (two learning passes
    before it) the applied total is the same for random call orders, for
    the surface turned in its plane or tilted, and with the sensor off the
    surface, and equals the patch worked out with numpy."""
    pts, labels, w = gauss_mesh(8)
    sensor = (3.3, 4.6)
    want, ab = patch_reference(law, sensor, pts, labels, w)
    rng = np.random.default_rng(3)
    for frame, lift in [(None, 0.0), (None, 0.0), (turned(10.0), 0.0), (turned(45.0), 0.0), (turned(60.0), 0.5),
                        (turned(25.0, tilt=50.0), 0.0), (turned(-30.0, tilt=70.0), -0.5)]:
        totals, got = applied_totals(law, sensor, pts, labels, w, rng, frame, lift)
        np.testing.assert_allclose(got, ab, rtol=1e-13)
        assert totals[1] == pytest.approx(want, rel=1e-12)


def point_mesh(n, npt, h=(1.0, 1.0), ny=None):
    """npt x npt Gauss-Legendre points (numpy's nodes and weights) of an
    n x ny (default n x n) mesh of h[0] x h[1] rectangles: points, labels
    1..n ny, weights."""
    ny = n if ny is None else ny
    g, wg = np.polynomial.legendre.leggauss(npt)
    pts, labels, w = [], [], []
    for i in range(n):
        for j in range(ny):
            for gx, wx in zip(g, wg):
                for gy, wy in zip(g, wg):
                    pts.append(((i + 0.5 + gx / 2) * h[0], (j + 0.5 + gy / 2) * h[1]))
                    labels.append(1 + i * ny + j)
                    w.append(wx * wy * h[0] * h[1] / 4)
    return np.array(pts), np.array(labels), np.array(w)


def learnt_patch(sensor, pts, labels):
    """The documented patch worked out with numpy from the whole mesh: the
    nearest point (smaller label among equally near ones), its element's
    largest offsets, and where that element has one point the reach
    1.3 (d0 + d1) over the nearest point of another element."""
    d = pts - np.asarray(sensor)
    dist = np.hypot(d[:, 0], d[:, 1])
    near = np.lexsort((labels, dist))[0]
    own = labels == labels[near]
    h8, h9 = np.abs(d[near])
    h10, h11 = np.abs(d[own]).max(axis=0)
    a, b = h8 + h10, h9 + h11
    if own.sum() == 1 and dist[~own].min() > 0:
        a = b = 1.3 * (dist[near] + dist[~own].min())
    return a, b


def law_total(law, sensor, pts, w, a, b, f=100.0):
    """The applied total of a patch (a, b) by the tabled pressure laws."""
    d = np.abs(pts - np.asarray(sensor))
    inside = (d[:, 0] <= a) & (d[:, 1] <= b)
    r, s = d[inside, 0], d[inside, 1]
    p = {2: np.full(len(r), f / (4 * a * b)),
         3: f / (a * b) * (a - r) / a * (b - s) / b,
         4: 3 * f / (8 * a * b) * (1 - r ** 2 / (a * a + a * b) - s ** 2 / (b * b + a * b)),
         8: f * np.pi ** 2 / (16 * a * b) * np.cos(np.pi * r / (2 * a)) * np.cos(np.pi * s / (2 * b))}[law]
    return float(w[inside] @ p)


def run_passes(law, sensor, pts, labels, w, order, frame=None, steps=(1, 1, 3)):
    """Passes over the points in `order` (kstep each); the last pass's
    total, the record and the error status."""
    frame = np.eye(3) if frame is None else frame
    glob = lambda x, y: x * frame[:, 0] + y * frame[:, 1]
    cp, dp = records(1, law=law, force=100.0, pos=glob(*sensor))
    dircos = fortran(frame)
    for kstep in steps:
        total = 0.0
        for k in order:
            total += w[k] * sl.dsload(np.zeros(3), kstep, fortran(glob(*pts[k])), dircos, cp, dp,
                                      elemid=int(labels[k]), overwrite_dprops=1)[0]
    return total, dp[:, 0].copy(), int(eh.errstat)


Q3 = np.sqrt(0.6) / 2  # offset of the outer 3 x 3 points from a unit element's centre


@pytest.mark.parametrize("order", ["forward", "backward", "centre first", "random"])
def test_dsload_sensor_on_a_point_keeps_the_distance_zero(order):
    """A sensor on the centre point of a 3 x 3 element: slot 6 stays 0 in
    any call order, slots 10-11 the outer offsets, and the UNIFORM patch
    Q3 x Q3 spreads F over the element's points (weights 1): F/(4 Q3^2)."""
    pts, labels, w = point_mesh(1, 3)
    centre = int(np.argmin(np.hypot(*(pts - 0.5).T)))
    idx = {"forward": np.arange(9), "backward": np.arange(9)[::-1],
           "centre first": np.r_[centre, np.delete(np.arange(9), centre)],
           "random": np.random.default_rng(5).permutation(9)}[order]
    for frame in (None, turned(37.0)):
        total, rec, err = run_passes(2, (0.5, 0.5), pts, labels, w, idx, frame, steps=(1, 1, 3, 3))
        np.testing.assert_allclose(rec[4:11], [1, 0, np.sqrt(2) * Q3, 0, 0, Q3, Q3], atol=1e-15)
        assert total == pytest.approx(100.0 / (4 * Q3 ** 2), rel=1e-13) and err == 0


@pytest.mark.parametrize("steps", [(1, 1), (2, 1, 1)])
def test_dsload_one_point_sensor_on_a_point_names_its_element(steps):
    """One point per element, the sensor on the point of element 15 (of a
    5 x 5 mesh, also after a step that does not learn): in any order the
    record names element 15 at distance 0, and slot 12 holds the spacing."""
    pts, labels, w = point_mesh(5, 1)
    sensor = pts[labels == 15][0]
    rng = np.random.default_rng(11)
    for idx in (np.arange(25), np.arange(25)[::-1], rng.permutation(25), rng.permutation(25)):
        _, rec, err = run_passes(2, sensor, pts, labels, w, idx, steps=steps)
        np.testing.assert_array_equal(rec[4:12], [15, 0, 0, 0, 0, 0, 0, 1.0])
        assert err == 0


@pytest.mark.parametrize("npt", [2, 3])
def test_dsload_sensor_on_a_point_of_a_mesh_in_any_frame(npt):
    """A sensor on an integration point of a regular mesh: the patch border
    runs through the far column of its element, which neighbours share; the
    total is that of the patch worked out with numpy (border points inside)
    for random call orders and turned or tilted frames."""
    pts, labels, w = point_mesh(5, npt)
    rng = np.random.default_rng(20 + npt)
    for k in rng.choice(len(pts), 3, replace=False):
        sensor = pts[k]
        want = law_total(2, sensor, pts, w, *learnt_patch(sensor, pts, labels))
        for frame in (None, turned(rng.uniform(0, 360)), turned(rng.uniform(0, 360), tilt=rng.uniform(0, 80))):
            total, rec, err = run_passes(2, sensor, pts, labels, w, rng.permutation(len(pts)), frame)
            assert rec[5] < 1e-15 and err == 0
            assert total == pytest.approx(want, rel=1e-12)


def test_dsload_learns_slot_12_and_a_zero_distance_as_tabled():
    """Sensor at the origin, initialization step: slot 12 the nearest
    distance on an element other than the nearest one (0: none yet)."""
    cp, dp = records(1, law=2)
    table = [  # element, point, slots 5..12 after the call
        (5, (3, 4), [5, 5, 5, 3, 4, 3, 4, 0]),
        (6, (0, 2), [6, 2, 2, 0, 2, 0, 2, 5]),        # nearer: the displaced element's distance joins 12
        (7, (0, 3), [6, 2, 2, 0, 2, 0, 2, 3]),        # farther on another element: 12 its minimum
        (8, (0, 0), [8, 0, 0, 0, 0, 0, 0, 2]),        # on the sensor: distance 0 is a distance
        (8, (1, 0), [8, 0, 1, 0, 0, 1, 0, 2]),        # ... that stays; its element widens the patch
        (4, (0, 0), [4, 0, 0, 0, 0, 0, 0, 2]),        # as near, smaller label: 0 does not join 12
        (9, (0.5, 0), [4, 0, 0, 0, 0, 0, 0, 0.5]),
    ]
    for elem, (x, y), want in table:
        _, _, dp = sl.dsload(np.zeros(3), 1, fortran([x, y, 0.0]), EYE, cp, dp, elemid=elem)
        np.testing.assert_allclose(dp[4:12, 0], want, rtol=1e-14, atol=1e-15)
    assert eh.errstat == 0


@pytest.mark.parametrize("elem", [0, -4])
@pytest.mark.parametrize("kstep", [1, 2, 4])
def test_dsload_points_without_a_label_leave_the_record(elem, kstep):
    cp, dp = records(1, law=2, force=4.0)
    empty = dp.copy()
    _, _, out = sl.dsload(np.zeros(3), kstep, fortran([0.3, 0.4, 0.0]), EYE, cp, dp, elemid=elem)
    np.testing.assert_array_equal(out, empty)  # not even the empty slots are filled
    fixed_patch(dp, 1.0, 1.0)
    before = dp.copy()
    alpha, _, out = sl.dsload(np.zeros(3), kstep, fortran([0.0, 0.5, 0.0]), EYE, cp, dp, elemid=elem)
    np.testing.assert_array_equal(out, before)
    assert alpha == (1.0 if kstep == 4 else 0.0)  # the learnt patch still loads


@pytest.mark.parametrize("sensor,law,want", [
    ((2.5, 2.5), 2, 9 * 100 / (4 * 1.3 ** 2)),                       # at a centre: reach 1.3, 3 x 3 points
    ((2.5, 2.5), 3, 100 / 1.3 ** 2 * (1 + 2 * 0.3 / 1.3) ** 2),      # the pyramid over the same points
    ((3.0, 2.5), 2, 6 * 100 / (4 * 1.3 ** 2)),                       # an edge midpoint: 2 x 3 points
    ((3.0, 3.0), 2, 16 * 100 / (4 * (1.3 * np.sqrt(2)) ** 2)),       # a node: reach 1.3 sqrt 2, 4 x 4 points
])
def test_dsload_one_point_patch_in_closed_form(sensor, law, want):
    """Unit elements with one point each: the patch reaches 1.3 (d0 + d1)
    around the sensor (d0 to the nearest point, d1 to the nearest point of
    another element) and is the same for any call order and turned frame."""
    pts, labels, w = point_mesh(6, 1)
    rng = np.random.default_rng(2)
    for frame in (None, turned(rng.uniform(0, 360)), turned(rng.uniform(0, 360), tilt=rng.uniform(0, 80))):
        total, _, err = run_passes(law, sensor, pts, labels, w, rng.permutation(len(pts)), frame)
        assert total == pytest.approx(want, rel=1e-12) and err == 0


@pytest.mark.parametrize("sensor", [(0.5, 0.5), (2.5, 2.5), (3.5, 1.5), (1.5, 4.5)])
def test_dsload_sensor_at_the_centre_of_2x2_points(sensor):
    """Every element centre of a 2 x 2-point mesh, whether or not rounding
    leaves its four points exactly equidistant: patch 1/sqrt(3) each way,
    the four points loaded, UNIFORM total 100 / (4/3) * 1 = 75."""
    pts, labels, w = point_mesh(6, 2)
    rng = np.random.default_rng(4)
    for frame in (None, turned(rng.uniform(0, 360))):
        total, rec, err = run_passes(2, sensor, pts, labels, w, rng.permutation(len(pts)), frame)
        np.testing.assert_allclose([rec[7] + rec[9], rec[8] + rec[10]], [1 / np.sqrt(3)] * 2, rtol=1e-14)
        assert total == pytest.approx(75.0, rel=1e-13) and err == 0


@pytest.mark.parametrize("sensor,want", [((3.0, 3.0), 100.0), ((2.75, 2.5), 112.5), ((3.0, 2.5), 50 * np.sqrt(3))])
def test_dsload_2x2_totals_depend_on_the_sensor_place(sensor, want):
    """With 2 x 2 points the UNIFORM total follows from the points the patch
    holds: a node, a quarter point and an edge midpoint of a unit mesh."""
    pts, labels, w = point_mesh(6, 2)
    total, _, err = run_passes(2, sensor, pts, labels, w, np.random.default_rng(6).permutation(len(pts)))
    assert total == pytest.approx(want, rel=1e-13) and err == 0


@pytest.mark.parametrize("aspect", [1.0, 1.5, 2.0, 3.0, 4.0, 5.0])
@pytest.mark.parametrize("law", [2, 3])
def test_dsload_centre_of_2x2_points_in_any_frame_aspect_and_numbering(aspect, law):
    """A 6 x 3 mesh of 1 x aspect elements with 2 x 2 points, the sensor at
    an element's centre (exactly, or 1e-9 off): the patch holds the
    element's four points, a_r = 1/sqrt(3), a_s = aspect/sqrt(3), so UNIFORM
    and PYRAMIDAL both put F/(4 a_r a_s) on each (weight aspect/4): 75 of
    F = 100, in the identity frame, turned by 30 degrees and at random, with
    the labels renumbered, in random call orders."""
    pts, labels, w = point_mesh(6, 2, h=(1.0, aspect), ny=3)
    rng = np.random.default_rng(int(10 * aspect) + law)
    centre = np.array([2.5, 1.5 * aspect])
    renumbered = rng.permutation(np.arange(1, 19) * 7)[labels - 1]
    cases = [(centre, labels, None), (centre, labels, turned(30.0)), (centre + [1e-9, 0.0], labels, None),
             (centre - [0.0, 1e-9], labels, turned(rng.uniform(0, 360))), (centre, renumbered, None),
             (centre, renumbered, turned(rng.uniform(0, 360), tilt=rng.uniform(0, 80)))]
    for sensor, lab, frame in cases:
        total, rec, err = run_passes(law, sensor, pts, lab, w, rng.permutation(len(pts)), frame)
        np.testing.assert_allclose([rec[7] + rec[9], rec[8] + rec[10]], np.array([1.0, aspect]) / np.sqrt(3),
                                   rtol=1e-8)
        assert total == pytest.approx(75.0, rel=1e-12) and err == 0


def scan_totals(law, pts, labels, w, us):
    """The applied total for the sensor at (3.5 + u, 3.5 + 0.9 u), each u."""
    return np.array([run_passes(law, (3.5 + u, 3.5 + 0.9 * u), pts, labels, w, np.arange(len(pts)))[0] for u in us])


@pytest.mark.parametrize("npt,law", [(1, 3), (1, 8), (2, 3)])
def test_dsload_total_moves_continuously_with_the_sensor(npt, law):
    """A sensor moving along (3.5 + u, 3.5 + 0.9 u) over an 8 x 8 mesh of
    unit elements: PYRAMIDAL and COSINE pressures vanish at the patch border
    and the patch follows the sensor, so the total moves continuously.  At
    every step it is the total of the patch worked out with numpy; on the
    steps of largest change, halving the step ten times shrinks the change
    with it (a jump would stay)."""
    pts, labels, w = point_mesh(8, npt)
    us = np.linspace(0.0, 1.0, 201)
    totals = scan_totals(law, pts, labels, w, us)
    for u, total in zip(us, totals):
        sensor = (3.5 + u, 3.5 + 0.9 * u)
        assert total == pytest.approx(law_total(law, sensor, pts, w, *learnt_patch(sensor, pts, labels)), rel=1e-11)
    steps = np.abs(np.diff(totals))
    for i in np.argsort(steps)[-4:]:
        lo, hi = us[i], us[i + 1]
        t_lo, t_hi = totals[i], totals[i + 1]
        for _ in range(10):
            mid = 0.5 * (lo + hi)
            t_mid = scan_totals(law, pts, labels, w, [mid])[0]
            lo, hi, t_lo, t_hi = (lo, mid, t_lo, t_mid) if abs(t_mid - t_lo) >= abs(t_hi - t_mid) else \
                (mid, hi, t_mid, t_hi)
        assert abs(t_hi - t_lo) <= 0.01 * steps[i] + 1e-9


def test_dsload_one_point_scan_across_the_places_where_the_patch_once_jumped():
    """Along (3.5 + u, 3.5 + 0.9 u) over 8 x 8 unit elements with one point:
    PYRAMIDAL totals on either side of places where the patch once jumped
    (u = 0.284 | 0.285, 0.333 | 0.334) differ by little, each the numpy
    patch's."""
    pts, labels, w = point_mesh(8, 1)
    us = [0.284, 0.285, 0.333, 0.334]
    totals = scan_totals(3, pts, labels, w, us)
    for u, total in zip(us, totals):
        sensor = (3.5 + u, 3.5 + 0.9 * u)
        assert total == pytest.approx(law_total(3, sensor, pts, w, *learnt_patch(sensor, pts, labels)), rel=1e-12)
    assert abs(totals[1] - totals[0]) < 0.2 and abs(totals[3] - totals[2]) < 0.2


def test_dsload_point_count_ends_with_the_job_and_the_record():
    """The count of points that decides the one-point patch belongs to the
    job and to the record: a record naming the learnt element (the same
    sensor place) reads the one-point patch in the job that learnt it, the
    patch of its slots after job end or once its record has started again
    (slot 5 = 0)."""
    pts, labels, w = point_mesh(5, 1)
    sensor = (2.3, 2.6)
    a = 1.3 * (np.hypot(0.2, 0.1) + np.hypot(0.8, 0.1))  # nearest point (2.5, 2.5), next (1.5, 2.5)
    _, rec, _ = run_passes(2, sensor, pts, labels, w, np.arange(len(pts)), steps=(1, 1))
    assert rec[4] == 13

    def uniform_at_sensor(start_again=False):
        cp, dp = records(1, law=2, force=100.0, pos=(*sensor, 0.0))
        if start_again:
            sl.dsload(np.zeros(3), 4, fortran([0.0, 0.0, 0.0]), EYE, cp, dp)  # slot 5 still 0
        dp[4:12, 0] = rec[4:12]
        return sl.dsload(np.zeros(3), 4, fortran([*sensor, 0.0]), EYE, cp, dp)[0]

    slots = 100.0 / (4 * (rec[7] + rec[9]) * (rec[8] + rec[10]))
    assert uniform_at_sensor() == pytest.approx(100.0 / (4 * a * a), rel=1e-14)
    assert uniform_at_sensor(start_again=True) == pytest.approx(slots, rel=1e-14)
    _, rec, _ = run_passes(2, sensor, pts, labels, w, np.arange(len(pts)), steps=(1, 1))
    assert uniform_at_sensor() == pytest.approx(100.0 / (4 * a * a), rel=1e-14)
    _taviro.toplevel.uexternaldb_iocontrol(3, 0, np.zeros(2), 0.0, 0, 0)  # job end
    jd.stepid, jd.nsteps = np.array(KINDS, dtype=np.int32), len(KINDS)
    assert uniform_at_sensor() == pytest.approx(slots, rel=1e-14)
    assert eh.errstat == 0


def test_dsload_moving_points_stay_the_same_points():
    """A learning step whose coordinates move (each point 1e-6 along the
    surface's first direction, as a host passes current coordinates) shows
    each element's one point again, not a second point: the record keeps
    the one-point patch, 1.3 (slot 6 + slot 12) each way, with the
    distances learnt (the nearest point of another element came 1e-6
    nearer).  Before, the move made the patch slot 8 + slot 10 by slot 9 +
    slot 11."""
    pts, labels, w = point_mesh(5, 1)
    sensor = (2.3, 2.6)
    moved = pts + [1e-6, 0.0]
    cp, dp = records(1, law=2, force=100.0, pos=(*sensor, 0.0))
    for kstep, where in [(1, pts), (1, pts), (3, moved)]:
        for k in range(len(pts)):
            alpha, _, dp = sl.dsload(np.zeros(3), kstep, fortran([*where[k], 0.0]), EYE, cp, dp,
                                     elemid=int(labels[k]))
    a = 1.3 * (np.hypot(0.2, 0.1) + np.hypot(0.8 - 1e-6, 0.1))
    assert dp[5, 0] == pytest.approx(np.hypot(0.2, 0.1), rel=1e-12)
    assert dp[11, 0] == pytest.approx(np.hypot(0.8 - 1e-6, 0.1), rel=1e-12)
    assert sl.dsload(np.zeros(3), 4, fortran([*sensor, 0.0]), EYE, cp, dp)[0] == pytest.approx(100.0 / (4 * a * a),
                                                                                              rel=1e-12)


def strained_totals(npt, sensor, strains, frame=None, order=None, f=100.0, scale=1.0):
    """A 6 x 6 unit mesh of npt x npt points per element, learnt at rest in
    the initialisation step (two passes), then loaded in impact-step passes
    (which learn as they load) with the coordinates the host passes under a
    plate strain e about the mesh's corner (1 + e) x; the total of each
    impact pass, and the error status; lengths in units of `scale`."""
    frame = np.eye(3) if frame is None else frame
    glob = lambda x, y: scale * (x * frame[:, 0] + y * frame[:, 1])
    pts, labels, w = point_mesh(6, npt)
    w = w * scale**2
    order = np.arange(len(pts)) if order is None else order
    cp, dp = records(1, law=2, force=f, pos=glob(*sensor))
    dircos = fortran(frame)
    totals = []
    for kstep, e in [(1, 0.0), (1, 0.0)] + [(3, e) for e in strains]:
        total = 0.0
        for k in order:
            total += w[k] * sl.dsload(np.zeros(3), kstep, fortran(glob(*((1 + e) * pts[k]))), dircos, cp, dp,
                                      elemid=int(labels[k]), overwrite_dprops=1)[0]
        totals.append(total)
    return totals[2:], int(eh.errstat)


@pytest.mark.parametrize("sensor", [(2.5, 2.5), (3.0, 3.0), (2.75, 2.4)])
@pytest.mark.parametrize("frame", [None, turned(30.0), turned(-65.0, tilt=35.0)], ids=["axes", "turned", "tilted"])
def test_dsload_one_point_patch_under_a_moving_mesh(sensor, frame):
    """Impact-step passes that learn as they load, at plate strains 0,
    1e-12, 1e-6 and 1e-3 about the corner of a 6 x 6 mesh of one-point
    elements: the total at rest is the one-point rule's (the patch
    1.3 (d0 + d1) each way, worked out with numpy; not F, by the
    discretisation), and the totals under motion stay within 1e-5 of it up
    to 1e-6 and within 1 % at 1e-3, in any call order and length unit.
    Before, the motion made the one point a second point: 4.0e24 at a
    centre, 250 for 126.5 off it."""
    pts, labels, w = point_mesh(6, 1)
    rest = law_total(2, sensor, pts, w, *learnt_patch(sensor, pts, labels))
    rng = np.random.default_rng(7)
    for order, scale in ((None, 1.0), (rng.permutation(len(pts)), 1e-3), (rng.permutation(len(pts)), 1e3)):
        totals, err = strained_totals(1, sensor, [0.0, 1e-12, 1e-6, 1e-3], frame, order, scale=scale)
        assert err == 0
        assert totals[0] == pytest.approx(rest, rel=1e-12)
        np.testing.assert_allclose(totals[1:3], rest, rtol=1e-5)
        assert totals[3] == pytest.approx(rest, rel=1e-2)


@pytest.mark.parametrize("npt", [2, 3])
@pytest.mark.parametrize("far", [100.0, 1000.0])
def test_dsload_points_of_an_element_stay_apart_for_a_far_sensor(npt, far):
    """A sensor `far` element lengths off a 6 x 6 mesh of npt x npt-point
    elements: the points of its nearest element, learnt at rest in the
    initialisation step, stay several points, so the patch is slot 8 +
    slot 10 by slot 9 + slot 11 (numpy, from the whole mesh) at rest, and
    moves continuously under a strain (the learnt offsets, about `far`,
    grow with it).  The tolerance that keeps a moving
    point one point (a hundredth of slot 12, here about `far`) would
    otherwise join them and make the patch the one-point reach (1.998
    becomes 0.014 at 100 lengths, 2 x 2 points)."""
    pts, labels, w = point_mesh(6, npt)
    sensor = (3.0 + far, 2.7)
    rest = law_total(2, sensor, pts, w, *learnt_patch(sensor, pts, labels))
    rng = np.random.default_rng(npt)
    for frame, order in ((None, None), (turned(30.0), rng.permutation(len(pts))),
                         (turned(-65.0, tilt=35.0), rng.permutation(len(pts)))):
        totals, err = strained_totals(npt, sensor, [0.0, 1e-6], frame, order)
        assert err == 0
        assert totals[0] == pytest.approx(rest, rel=1e-12)
        assert totals[1] == pytest.approx(rest, rel=1e-2)


def test_dsload_lone_one_point_element_has_no_extent_anywhere():
    """One element with one point and no neighbour: nothing gives the patch
    an extent (the point's offset from the sensor is no size), so every
    impact-step call reports -2 and applies nothing, wherever the sensor
    sits and in every frame.  Before, a turned frame gave 1.5e26 and the
    model's axes 6.25e6 for a sensor (1e-3, 1e-3) off, with status 0."""
    point = np.array([0.5, 0.5])
    for offset in [(1e-9, 0.0), (1e-3, 0.0), (1e-3, 1e-3), (0.3, 0.2), (0.0, 0.0)]:
        for frame in (np.eye(3), turned(30.0), turned(45.0, tilt=20.0)):
            _taviro.datahandling.deallocall()  # a fresh job: no count of points from before
            jd.stepid, jd.nsteps = np.array(KINDS, dtype=np.int32), len(KINDS)
            glob = lambda x, y: x * frame[:, 0] + y * frame[:, 1]
            cp, dp = records(1, law=2, force=100.0, pos=glob(*(point + offset)))
            for kstep in (1, 1, 3, 3):
                eh.rsxerr(True)
                alpha, _, dp = sl.dsload(np.zeros(3), kstep, fortran(glob(*point)), fortran(frame), cp, dp,
                                         elemid=1)
                assert alpha == 0.0 and eh.errstat == (-2 if kstep == 3 else 0), (offset, frame)
            assert message() == "dsload: contact patch without extent; no pressure applied"
            assert dp[11, 0] == 0.0


def drawn_sensors(rng, pts, labels, n=4):
    """n sensor places drawn over the inner part of the 6 x 4.2 mesh whose
    patch (worked out with numpy) reaches more than 0.3 each way; other
    draws are passed over."""
    places = []
    while len(places) < n:
        sensor = rng.uniform([1.5, 1.0], [4.5, 3.2])
        if min(learnt_patch(sensor, pts, labels)) > 0.3:
            places.append(sensor)
    return places


# Fixed sensor places on the 6 x 4.2 mesh whose load once depended on the
# call order or the frame: on an integration point (the mesh point nearest
# the place given: a nearest distance of 0), and with one point per element
# midway between two points of a row.
ON_POINT = {1: [(2.5, 2.45)], 2: [(2.2, 1.2)], 3: [(2.1, 0.55), (3.9, 2.7)]}
BETWEEN = {1: [(3.0, 2.45)], 2: [], 3: []}


def fixed_sensors(npt, pts):
    return [pts[np.argmin(np.hypot(*(pts - p).T))] for p in ON_POINT[npt]] + [np.array(p) for p in BETWEEN[npt]]


@pytest.mark.parametrize("npt", [1, 2, 3])
@pytest.mark.parametrize("law", [2, 3, 4, 8])
def test_dsload_load_is_free_of_call_order_on_any_point_count(npt, law):
    """Sensors on meshes of rectangles with one, 2 x 2 and 3 x 3 points (on a
    point, between two points of a row, and drawn at random): after two
    learning passes the total is the same for random call orders and turned
    frames, finite, and that of the patch worked out with numpy from the
    whole mesh."""
    rng = np.random.default_rng(100 * npt + law)
    pts, labels, w = point_mesh(6, npt, h=(1.0, 0.7))
    for sensor in fixed_sensors(npt, pts) + drawn_sensors(rng, pts, labels):
        a, b = learnt_patch(sensor, pts, labels)
        assert min(a, b) > 0.3
        want = law_total(law, sensor, pts, w, a, b)
        for frame in (None, turned(rng.uniform(0, 360)), turned(rng.uniform(0, 360), tilt=rng.uniform(0, 80))):
            total, _, err = run_passes(law, sensor, pts, labels, w, rng.permutation(len(pts)), frame)
            assert np.isfinite(total) and err == 0
            assert total == pytest.approx(want, rel=1e-11)


def test_dsload_patch_without_extent_is_reported():
    """One element with one point under the sensor: nothing to learn an
    extent from, so no pressure (not an infinite one) and -2 naming dsload."""
    cp, dp = records(1, law=2, force=100.0, pos=(0.5, 0.5, 0.0))
    for kstep in (1, 1, 3):
        alpha, _, dp = sl.dsload(np.zeros(3), kstep, fortran([0.5, 0.5, 0.0]), EYE, cp, dp, elemid=1)
    assert alpha == 0.0 and eh.errstat == -2
    assert message() == "dsload: contact patch without extent; no pressure applied"


@pytest.mark.parametrize("law", [2, 3, 4, 8])
def test_dsload_pressure_past_the_doubles_is_reported(law):
    """Half-extents whose product underflows: no infinite pressure, -2."""
    cp, dp = records(1, law=law, force=100.0)
    fixed_patch(dp, 1e-170, 1e-170)
    alpha = sl.dsload(np.zeros(3), 4, fortran([0.0, 0.0, 0.0]), EYE, cp, dp)[0]
    assert alpha == 0.0 and eh.errstat == -2
    assert message() == "dsload: pressure not a finite number; none applied"


@pytest.mark.parametrize("kstep,applies", [(1, False), (2, False), (3, True), (4, True)])
def test_dsload_pressure_only_in_response_and_impact_steps(kstep, applies):
    cp, dp = records(1, law=2, force=8.0)
    fixed_patch(dp, 1.0, 2.0)
    alpha = sl.dsload(np.zeros(3), kstep, fortran([0.1, 0.1, 0.0]), EYE, cp, dp)[0]
    assert alpha == (1.0 if applies else 0.0)


@pytest.mark.parametrize("law", [2, 3, 4, 5, 6, 8])
@pytest.mark.parametrize("kstep", [1, 3, 4])
def test_dsload_not_updated_force_is_no_load(law, kstep):
    """A negative force (the impactor element's "not updated" marker, minus
    the previous increment's force) loads nothing, by any law in any step;
    the records come back as with no force, and another sensor's positive
    force still loads."""
    for point in ([0.1, 0.1, 0.0], [0.3, -0.2, 0.0], [0.0, 0.0, 0.0]):
        marked, dp_marked = records(2, law=law, force=-6.0, radius=0.5)
        marked[0, 1] = 8.0
        idle, dp_idle = records(2, law=law, force=0.0, radius=0.5)
        idle[0, 1] = 8.0
        for dp in (dp_marked, dp_idle):
            fixed_patch(dp, 1.0, 2.0)
        got = sl.dsload(np.zeros(3), kstep, fortran(point), EYE, marked, dp_marked, elemid=7)
        want = sl.dsload(np.zeros(3), kstep, fortran(point), EYE, idle, dp_idle, elemid=7)
        assert got[0] == want[0]
        np.testing.assert_array_equal(got[2], want[2])
        alone = records(1, law=law, force=8.0, radius=0.5)[0]
        second = sl.dsload(np.zeros(3), kstep, fortran(point), EYE, alone, fortran(dp_idle[:, 1:]), elemid=7)[0]
        assert got[0] == second and (kstep == 1 or law == 5 or got[0] > 0.0)
    assert eh.errstat == 0


def test_dsload_hertzian_only_inside_the_contact_radius():
    a, F = 0.5, 3.0
    cp, dp = records(1, law=5, force=F, radius=a)
    fixed_patch(dp, 0.1, 0.1)
    for x, want in [(0.3, 3 * F / (2 * np.pi * a * a) * np.sqrt(1 - 0.36)), (0.51, 0.0), (0.8, 0.0)]:
        alpha = sl.dsload(np.zeros(3), 4, fortran([x, 0.0, 0.0]), EYE, cp, dp)[0]
        assert alpha == pytest.approx(want)


def test_dsload_automatic_switches_between_hertzian_and_parabolic():
    cp, dp = records(1, law=6, force=2.0, radius=0.5)
    fixed_patch(dp, 0.3, 0.2)
    # radius above both half-extents: Hertzian inside the radius
    alpha = sl.dsload(np.zeros(3), 4, fortran([0.2, 0.1, 0.0]), EYE, cp, dp)[0]
    assert alpha == pytest.approx(sl.hertziansurfaceload(2.0, 0.2, 0.1, 0, 0, 0.5, 0.5))
    # radius below the patch: parabolic over the patch
    cp[1, 0] = 0.25
    alpha = sl.dsload(np.zeros(3), 4, fortran([0.2, 0.1, 0.0]), EYE, cp, dp)[0]
    assert alpha == pytest.approx(sl.parabolicsurfaceload(2.0, 0.2, 0.1, 0, 0, 0.3, 0.2))


def test_dsload_sums_the_sensors_and_skips_other_laws():
    cp, dp = records(3, law=2, force=4.0)
    fixed_patch(dp, 1.0, 1.0)
    dp[0, :] = [2, 1, 7]  # POINT and SINE give no patch pressure
    alpha = sl.dsload(np.zeros(3), 4, fortran([0.1, 0.1, 0.0]), EYE, cp, dp)[0]
    assert alpha == 1.0
    dp[0, :] = 2
    assert sl.dsload(np.zeros(3), 4, fortran([0.1, 0.1, 0.0]), EYE, cp, dp)[0] == 3.0


@pytest.mark.parametrize("kind,sign", [(4, 1), (9, -1), (10, -1), (11, -1), (12, 1), (None, 1)])
def test_dsload_sign_by_element_kind(kind, sign):
    labels = np.array([101, 205, 307], dtype=np.int32)
    kinds = np.array([4, 0 if kind is None else kind, 3], dtype=np.int32)
    ed.nelem = 3
    ed.elemlist = labels
    ed.elemkind = kinds
    cp, dp = records(1, law=2, force=4.0)
    fixed_patch(dp, 1.0, 1.0)
    elem = 999 if kind is None else 205
    alpha = sl.dsload(np.zeros(3), 4, fortran([0.1, 0.1, 0.0]), EYE, cp, dp, elemid=elem)[0]
    assert alpha == sign * 1.0


def test_dsload_label_lookup_follows_table_changes():
    ed.nelem = 2
    ed.elemlist = np.array([5, 6], dtype=np.int32)
    ed.elemkind = np.array([10, 4], dtype=np.int32)
    cp, dp = records(1, law=2, force=4.0)
    fixed_patch(dp, 1.0, 1.0)
    call = lambda e: sl.dsload(np.zeros(3), 4, fortran([0.1, 0.1, 0.0]), EYE, cp, dp, elemid=e)[0]
    assert call(5) == -1.0 and call(6) == 1.0
    ed.elemlist[:] = [6, 5]       # a script rewrites the labels in place
    assert call(5) == 1.0 and call(6) == -1.0
    ed.nelem = 1                  # only the first label counts
    assert call(5) == 1.0 and call(6) == -1.0
    ed.elemlist = np.array([7, 7, 5], dtype=np.int32)
    ed.elemkind = np.array([11, 4, 10], dtype=np.int32)
    ed.nelem = 3
    assert call(7) == -1.0 and call(5) == -1.0


@pytest.mark.parametrize("routine", ["dsload", "deload"])
@pytest.mark.parametrize("case", ["cprops", "dprops", "rows"])
def test_load_routines_refuse_records_smaller_than_nimp(case, routine):
    cp, dp = records(2, force=1.0)
    dp_in = dp.copy()
    if case == "cprops":
        args = (cp[:, :1].copy(order="F"), dp)
    elif case == "dprops":
        args = (cp, dp[:, :1].copy(order="F"))
        dp_in = args[1].copy()
    else:
        args = (cp[:19].copy(order="F"), dp)
    if routine == "dsload":
        alpha, t, dpo = sl.dsload(np.zeros(3), 4, fortran([0.0, 0.0, 0.0]), EYE, *args, nimp=2)
    else:
        alpha, t, dpo = sl.deload(np.zeros(3), 1, 1, fortran([0, 0]), 1, 1, fortran([0, 0, 0]), EYE, 1, "S1_S2",
                                  *args, nimp=2)
    assert eh.errstat == -2 and alpha == 0.0
    np.testing.assert_array_equal(dpo, dp_in)


@pytest.mark.parametrize("kstep", [0, 5, -3])
def test_dsload_refuses_steps_outside_the_plan(kstep):
    cp, dp = records(1, force=1.0)
    alpha, _, dpo = sl.dsload(np.zeros(3), kstep, fortran([1.0, 0.0, 0.0]), EYE, cp, dp, elemid=3)
    assert eh.errstat == -2 and alpha == 0.0
    np.testing.assert_array_equal(dpo[4:11, 0], [3, 1, 1, 0, 0, 0, 0])  # only the empty slots filled


def test_dsload_without_sensors():
    cp, dp = records(0)
    alpha, t, dpo = sl.dsload(np.zeros(3), 4, fortran([1.0, 0.0, 0.0]), EYE, cp, dp)
    assert alpha == 0.0 and dpo.shape == (12, 0) and eh.errstat == 0


def test_dsload_lone_one_point_element_moved_after_learning_at_rest():
    """A lone one-point element learnt at rest keeps its one point when the
    impact step moves it: still no extent, reported, nothing applied.
    Before, the moved point counted as a second one and the patch took the
    offsets learnt (a pressure from a patch that is no size)."""
    point = np.array([0.5, 0.5])
    cp, dp = records(1, law=2, force=100.0, pos=(0.8, 0.7, 0.0))
    for kstep, where in [(1, point), (1, point), (4, point + 1e-3), (4, point + 1e-3)]:
        eh.rsxerr(True)
        alpha, _, dp = sl.dsload(np.zeros(3), kstep, fortran([*where, 0.0]), EYE, cp, dp, elemid=1)
        assert alpha == 0.0 and eh.errstat == (-2 if kstep == 4 else 0)
    assert message() == "dsload: contact patch without extent; no pressure applied"


def sagged_totals(sensor, shift, frame=None, f=100.0):
    """A 6 x 6 mesh of unit one-point elements learnt at rest in the
    initialisation step (two passes), then two impact-step passes (which
    learn as they load) with every point moved in-plane by `shift`, in a
    fresh job: the totals of the impact passes, the moved points and the
    error status."""
    _taviro.datahandling.deallocall()  # a fresh job: no count of points from before
    jd.stepid, jd.nsteps = np.array(KINDS, dtype=np.int32), len(KINDS)
    frame = np.eye(3) if frame is None else frame
    glob = lambda x, y: x * frame[:, 0] + y * frame[:, 1]
    pts, labels, w = point_mesh(6, 1)
    moved = pts + shift
    cp, dp = records(1, law=2, force=f, pos=glob(*sensor))
    dircos = fortran(frame)
    totals = []
    for kstep, where in [(1, pts), (1, pts), (4, moved), (4, moved)]:
        total = 0.0
        for k in range(len(pts)):
            total += w[k] * sl.dsload(np.zeros(3), kstep, fortran(glob(*where[k])), dircos, cp, dp,
                                      elemid=int(labels[k]), overwrite_dprops=1)[0]
        totals.append(total)
    return totals[2:], moved, int(eh.errstat)


def relearnt_one_point_total(sensor, pts, moved, labels, w, f=100.0):
    """The one-point rule on the moved mesh with the distances learnt over
    both places (numpy): the nearest distance d0 of the nearest element's
    point and d1 of any other point, each the smaller at rest or moved; the
    patch 1.3 (d0 + d1) each way."""
    rest, now = (np.hypot(*(p - np.asarray(sensor)).T) for p in (pts, moved))
    near = np.lexsort((labels, rest))[0]
    learnt = np.minimum(rest, now)
    a = 1.3 * (learnt[near] + np.delete(learnt, near).min())
    return law_total(2, sensor, moved, w, a, a, f)


@pytest.mark.parametrize("angle", [0.0, 90.0, 200.0, 315.0])
@pytest.mark.parametrize("frame", [None, turned(30.0, tilt=20.0)], ids=["axes", "tilted"])
def test_dsload_one_point_patch_of_a_mesh_that_sags_in_the_impact(angle, frame):
    """Every point of a 6 x 6 mesh of one-point elements, learnt at rest,
    moved in the impact step by s = 0, 0.4, 0.79, 0.81, 1.2 and 3 % of the
    spacing in the direction `angle`: the one point of the nearest element
    stays one point, so the total is the one-point rule's over the
    distances learnt at rest and moved (numpy) and moves continuously with
    s: 0.79 to 0.81 % changes it by less than 0.5 %, and every total lies
    within 10 % of the one at rest (125.5).  Before, the point seen 1 % of
    the spacing away became a second point from 0.81 % on: 362.8 for
    127.3."""
    sensor = (2.3, 2.6)
    pts, labels, w = point_mesh(6, 1)
    rest = law_total(2, sensor, pts, w, *learnt_patch(sensor, pts, labels))
    assert rest == pytest.approx(125.5, abs=0.05)
    direction = np.array([np.cos(np.radians(angle)), np.sin(np.radians(angle))])
    # a hundredth of slot 12 at rest, the distance that once told a moved
    # point from a second one, and shifts 1e-12 and 1e-9 either side of it
    edge = np.hypot(0.8, 0.1)
    near_edge = [edge * (1 + e) for e in (-1e-9, -1e-12, 1e-12, 1e-9)]
    totals = {}
    for s in (0.0, 0.4, 0.79, 0.81, 1.2, 3.0, *near_edge):
        (first, second), moved, err = sagged_totals(sensor, s / 100 * direction, frame)
        assert err == 0
        assert second == pytest.approx(relearnt_one_point_total(sensor, pts, moved, labels, w), rel=1e-12)
        assert first == pytest.approx(rest, rel=0.1) and second == pytest.approx(rest, rel=0.1), s
        totals[s] = (first, second)
    assert totals[0.0][1] == pytest.approx(rest, rel=1e-12)
    if angle == 0.0 and frame is None:  # the totals the entry quotes
        assert [round(totals[s][0], 1) for s in (0.0, 0.4, 0.79, 0.81, 1.2, 3.0)] == [125.5, 126.4, 127.3, 127.3,
                                                                                     128.2, 132.3]
    for k in range(2):
        assert abs(totals[0.81][k] - totals[0.79][k]) < 5e-3 * totals[0.79][k]
        edge_totals = [totals[s][k] for s in near_edge]
        assert max(edge_totals) - min(edge_totals) < 1e-8 * edge_totals[0]


# ------------------------------------------------------------ deload

NAMES12 = [("IMP1_TOP", [1]), ("S1", [1]), ("S12", [12]), ("S1_S12", [1, 12]), ("EDGE", []),
           ("S3X", [3]), ("S123", [])]


@pytest.mark.parametrize("name,selected", NAMES12)
def test_deload_matches_whole_sensor_numbers(name, selected):
    cp, dp = records(12)
    cp[0, :] = 2.0 ** np.arange(12)  # force of sensor k: 2^(k-1)
    cp[17, :] = 0.5                  # edge width 1
    dircos = fortran([[1, 0, 0], [0, 0, 1], [0, -1, 0]])
    alpha, t, dpo = sl.deload(np.zeros(3), 1, 1, fortran([0, 0]), 1, 1, fortran([0, 0, 0]), dircos, 1, name,
                              cp, dp)
    assert alpha == sum(2.0 ** (k - 1) for k in selected)
    np.testing.assert_array_equal(t, [0, -1, 0])  # minus the normal
    np.testing.assert_array_equal(dpo, dp)


@pytest.mark.parametrize("name,selected,factor", [
    ("S1_SYM2", [1], 0.5), ("S1_SYMX", [1], 0.5), ("S1_SYMY", [1], 0.5), ("S1_SYM4", [1], 1.0),
    ("SYM2_S1", [1], 0.5), ("S2SYM2", [2], 0.5), ("S1SYM4", [1], 1.0), ("SYM4_S4", [4], 1.0),
    ("S12_SYM2_SYM4", [12], 0.5), ("SYM2", [], 0.5), ("SYM4", [], 1.0), ("S3_SYM3", [3], 1.0),
    ("SYM22", [2], 0.5), ("sym2", [2], 1.0),
])
def test_deload_symmetry_keywords_name_no_sensor(name, selected, factor):
    """The symmetry keywords SYMX, SYMY, SYM2 and SYM4 (as `cload` reads
    them) name no sensor: the 2 of SYM2 and the 4 of SYM4 are no sensor
    numbers, other digits are (the 2 after SYM2, a lower-case sym2, the 3
    of SYM3, which is no keyword); SYM4 halves nothing in `deload`.  Before,
    "S1_SYM2" added sensor 2 and "S1_SYM4" sensor 4."""
    cp, dp = records(12)
    cp[0, :] = 2.0 ** np.arange(12)  # force of sensor k: 2^(k-1)
    cp[17, :] = 0.5                  # edge width 1
    args = (np.zeros(3), 1, 1, fortran([0, 0]), 1, 1, fortran([0, 0, 0]), EYE, 1)
    assert sl.deload(*args, name, cp, dp)[0] == factor * sum(2.0 ** (k - 1) for k in selected)


def test_deload_symmetry_keywords_with_the_tabled_forces():
    """Two sensors of 100 and 60 N on edges 4 and 6 wide: S1 with SYMX,
    SYMY or SYM2 gives 12.5 (sensor 2 once added to SYM2: 17.5); four
    sensors of 100, 60, 70 and 80 N: S1 with SYM4 gives what S1 gives, 25
    (sensor 4 once added: 38.33)."""
    args = (np.zeros(3), 1, 1, fortran([0, 0]), 1, 1, fortran([0, 0, 0]), EYE, 1)
    cp, dp = records(2)
    cp[0, :], cp[17, :] = [100.0, 60.0], [2.0, 3.0]
    assert [sl.deload(*args, name, cp, dp)[0] for name in ("S1_SYMX", "S1_SYM2", "S1_SYMY")] == [12.5] * 3
    cp, dp = records(4)
    cp[0, :], cp[17, :] = [100.0, 60.0, 70.0, 80.0], [2.0, 3.0, 3.0, 3.0]
    assert sl.deload(*args, "S1_SYM4", cp, dp)[0] == sl.deload(*args, "S1", cp, dp)[0] == 25.0


def test_deload_symmetry_halves_the_sum_once_and_zero_width():
    cp, dp = records(2)
    cp[0, :] = [4.0, 8.0]
    cp[17, :] = [1.0, 2.0]
    args = (np.zeros(3), 1, 1, fortran([0, 0]), 1, 1, fortran([0, 0, 0]), EYE, 1)
    assert sl.deload(*args, "S1_SYMX", cp, dp)[0] == 1.0
    # sensor 1: 4/2 = 2; sensor 2: 8/4 = 2; the sum 4 halved once
    assert sl.deload(*args, "S1_S2_SYMY", cp, dp)[0] == 2.0
    cp[17, 0] = 0.0                 # no width: the smallest normal double instead
    cp[0, 0] = 1e-300
    assert sl.deload(*args, "S1", cp, dp)[0] == pytest.approx(1e-300 / np.finfo(float).tiny)


@pytest.mark.parametrize("plane", ["SYMX", "SYMY", "SYM2"])
@pytest.mark.parametrize("nsens", [2, 3, 5])
def test_deload_several_sensors_on_a_symmetric_edge(plane, nsens):
    """Sensors on one edge in a symmetry plane: the line load is half the
    sum of F_k / (2 slot 18 of k) (two sensors of 100 and 60 on edges 8 and
    6 wide: 11.25, where the first sensor was once quartered, 8.125), the
    same whichever order the sensors are numbered and named in; one sensor
    alone keeps its load to the bit."""
    rng = np.random.default_rng(nsens)
    args = (np.zeros(3), 1, 1, fortran([0, 0]), 1, 1, fortran([0, 0, 0]), EYE, 1)
    forces, half = [100.0, 60.0, *rng.uniform(1, 500, 3)][:nsens], [4.0, 3.0, *rng.uniform(0.5, 9, 3)][:nsens]
    want = 0.5 * sum(f / (2 * h) for f, h in zip(forces, half))
    for perm in ([*range(nsens)], [*range(nsens)][::-1], list(rng.permutation(nsens))):
        cp, dp = records(nsens)
        cp[0, :] = [forces[i] for i in perm]
        cp[17, :] = [half[i] for i in perm]
        for name in ("_".join(f"S{k}" for k in range(1, nsens + 1)) + "_" + plane,
                     plane + "_" + "_".join(f"S{k}" for k in range(nsens, 0, -1))):
            alpha = sl.deload(*args, name, cp, dp)[0]
            assert alpha == pytest.approx(want, rel=1e-14)
        # the first sensor alone: its own load, halved (the 2 of SYM2 names no sensor)
        assert sl.deload(*args, "S1_" + plane, cp, dp)[0] == cp[0, 0] / (2 * cp[17, 0]) * 0.5
    if nsens == 2:
        assert want == 11.25


def test_deload_not_updated_force_is_no_load():
    """A negative force adds nothing, as a force of 0 does (the halving of
    the sum included)."""
    args = (np.zeros(3), 1, 1, fortran([0, 0]), 1, 1, fortran([0, 0, 0]), EYE, 1)
    for forces, name, want in [([-4.0, 8.0], "S1_S2", 2.0), ([-4.0, 8.0], "S1_S2_SYMX", 1.0),
                               ([8.0, -4.0], "S1_S2_SYM2", 1.0), ([-4.0, -8.0], "S1_S2", 0.0),
                               ([-4.0, 8.0], "S1", 0.0)]:
        cp, dp = records(2)
        cp[0, :] = forces
        cp[17, :] = 2.0
        assert sl.deload(*args, name, cp, dp)[0] == want
        cp[0, :] = np.maximum(cp[0, :], 0.0)
        assert sl.deload(*args, name, cp, dp)[0] == want


# ------------------------------------------------------------ cload

@pytest.mark.parametrize("name,ldflag,cforce,f,flag", [
    ("LOAD_POINT", 0, 1e-6, 4.0, 1),
    ("LOAD_POINT", 0, -1e-6, 0.0, 1),
    ("ANY", -1, -1e-6, -4.0, -1),               # set by a two-property sensor material
    ("POINT_SYMX", 0, 1e-6, 2.0, 1),
    ("POINT_SYMX_SYMY_SYM4", 0, 1e-6, 0.25, 1),
    ("HERTZIAN_POINT", 0, 1e-6, 0.0, 5),        # later matches win
    ("POINT_COSINE", 0, 1e-6, 0.0, 8),          # COSINE also contains SINE
    ("SINE", 0, 1e-6, 0.0, 7),
    ("EDGE_POINT", 0, 1e-6, 0.0, 9),
    ("UNIFORM", 3, 1e-6, 0.0, 3),               # a given law is kept
])
def test_cload(name, ldflag, cforce, f, flag):
    fo, flago = sl.cload(ldflag, cforce, name)
    assert fo == pytest.approx(f) and flago == flag
    assert eh.errstat == 0


def test_cload_unknown_name_warns():
    f, flag = sl.cload(0, 1.0, "NOTHING")
    assert f == 0.0 and flag == 0
    assert eh.errstat == -2 and message() == "Warning: No valid load state detected in %S"
    assert context() == "LDFLAG"


# ------------------------------------------------------------ amplitudes

def table(x, y):
    return fortran(list(x) + list(y))


def test_camplitude_is_pchip():
    x = np.array([0.0, 0.5, 1.5, 2.0, 4.0])
    y = np.array([0.0, 1.0, 0.2, 0.9, 0.3])
    ref = PchipInterpolator(x, y, extrapolate=True)
    for xv in [0.0, 0.25, 0.5, 1.0, 1.9, 3.3, 4.0]:
        assert sl.camplitude(table(x, y), xv) == pytest.approx(float(ref(xv)), abs=1e-14)
    # a shorter ndata uses the first ndata values as the table
    xy = fortran([0.0, 1.0, 2.0, 4.0, 99.0])
    assert sl.camplitude(xy, 0.5, ndata=4) == pytest.approx(3.0)


def test_camplitude_warnings_and_refusals():
    xy = table([0, 1], [0, 1])
    assert sl.camplitude(xy, 0.5, skip=1) == 0.0 and eh.errstat == 0
    assert sl.camplitude(xy, 0.5, ndata=3) == 0.0
    assert eh.errstat == -2 and message() == "Warning: Mismatch between x- and y-values in %S"
    assert context() == "ZQV_AMPL"
    eh.rsxerr(True)
    assert sl.camplitude(xy, 0.5, ndata=6) == 0.0 and eh.errstat == -2
    assert message() == "Error: Amplitude table shorter than its stated length in ZQV_AMPL"
    eh.rsxerr(True)
    assert sl.chysteresis(0.0, xy, 0.5, ndata=8) == (0.0, 0.0) and eh.errstat == -2
    assert message() == "Error: Amplitude table shorter than its stated length in ZQV_HYST"


LOOP_X = [0.0, 1.0, 2.0, 3.0, 3.0, 2.0, 1.0, 0.0]
LOOP_Y = [0.0, 2.0, 3.0, 3.5, 3.5, 1.5, 0.5, 0.0]


def test_chysteresis_loading_then_unloading():
    xy = table(LOOP_X, LOOP_Y)
    load = PchipInterpolator(LOOP_X[:4], LOOP_Y[:4])
    unload = PchipInterpolator(LOOP_X[:3:-1], LOOP_Y[:3:-1])
    passed = 0.0
    for xv in [0.5, 1.5, 2.5]:
        amp, passed = sl.chysteresis(passed, xy, xv)
        assert amp == pytest.approx(float(load(xv))) and passed == xv
    for xv in [2.0, 2.7, 1.2, 0.4]:   # once below the largest x reached, the unloading branch for good
        amp, passed = sl.chysteresis(passed, xy, xv)
        assert amp == pytest.approx(float(unload(xv))) and passed == BIG
    amp, passed = sl.chysteresis(passed, xy, 5.0)   # limited to the branch
    assert amp == pytest.approx(3.5) and passed == BIG
    amp, _ = sl.chysteresis(passed, xy, -1.0)
    assert amp == pytest.approx(0.0)


def test_chysteresis_starts_unloading_with_the_largest_double():
    xy = table(LOOP_X, LOOP_Y)
    amp, passed = sl.chysteresis(BIG, xy, 2.5)
    assert passed == BIG
    assert amp == pytest.approx(float(PchipInterpolator(LOOP_X[:3:-1], LOOP_Y[:3:-1])(2.5)))


def test_chysteresis_warns_and_skips():
    xy = table(LOOP_X, LOOP_Y)
    assert sl.chysteresis(1.0, xy, 2.0, skip=1) == (0.0, 1.0) and eh.errstat == 0
    assert sl.chysteresis(1.0, xy, 2.0, ndata=15) == (0.0, 1.0)
    assert eh.errstat == -2 and context() == "ZQV_HYST"


def test_amplitude_table_of_one_point_ends_the_process():
    code = ("import _taviro, numpy as np\n"
            "_taviro.sldcollection.camplitude(np.array([1.0, 2.0]), 0.5)\n"
            "print('survived')\n")
    r = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60)
    assert r.returncode != 0 and "survived" not in r.stdout
