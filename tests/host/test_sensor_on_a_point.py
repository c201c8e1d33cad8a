"""A sensor placed exactly on an integration point, through whole jobs.

The damage field routine records, in the first increment of the first step,
the element nearest to each sensor (`interaction.contactarea`); the surface
load (`sldcollection.dsload`) learns its patch from the same record.  With
the sensor on a point the nearest distance is 0: the record keeps that
point's element, whatever the order in which the host calls the points and
however it numbers the elements, implicit and explicit, on meshes of one
and of four points per element.

Oracles: the element that holds the point (by construction), half the
element lengths the explicit host passes, and the patch totals by hand: a
one-point mesh of 10 x 10 elements reaches 1.3 (0 + 10) from the sensor and
holds 3 x 3 points of area 100, UNIFORM total 9 x 100 F / (4 x 13^2); a
four-point mesh spans the sensor's element's points, 2 x 10/(2 sqrt 3) each
way, and holds 3 x 3 points of area 25: 9 x 25 F / (4 (10/sqrt 3)^2)."""
import math

import numpy as np
import pytest

import _taviro
from host.drivers import CMNAME, EYE, I4, jobctl, vcode
from host.harness import F, Job, Material, Plate, Section, call, deck_text, left_over, ready, step_card

pytestmark = pytest.mark.skipif(not (ready("toplevel", "usdfld_dmg") and ready("toplevel", "vusdfld_dmg")),
                                reason="the damage field routines are not built yet")

top = _taviro.toplevel
PLY = [140e3, 10e3, 10e3, 0.3, 0.3, 0.45, 5e3, 5e3, 3.5e3]
KINDS = [0, 2]          # initialisation (learning only), structural response (loaded)
H = 10.0                # element size
PLATE = Plate(3, 3, 3 * H, 3 * H)
FORCE = 100.0
ONE_POINT_TOTAL = 9 * H * H * FORCE / (4 * (1.3 * H) ** 2)
FOUR_POINT_TOTAL = 9 * (H * H / 4) * FORCE / (4 * (H / math.sqrt(3)) ** 2)
NFIELD, NSTATV = 5, 40


def mesh(npt, numbering):
    """Points (host label, npt, coordinates) of the plate, the sensor on a
    point of the centre element (5), and the integration weights: one point
    at each element centre, or the plate's four Gauss points."""
    if npt == 1:
        pts = [(numbering[e - 1], 1, tuple(PLATE.centre(e))) for e, _ in PLATE.elements]
        return pts, pts[4][2], H * H
    pts = [(numbering[e - 1], k, PLATE.point_coord(e, k)) for e, _ in PLATE.elements for k in range(1, 5)]
    return pts, PLATE.point_coord(5, 3), H * H / 4


def write(folder, sensor, numbering, listing=False):
    job = Job(folder).write(KINDS, sensors=[sensor], step=step_card(1), sections=[Section(1, [1], [0.0], [0.25])],
                            materials=[Material(1, PLY)],
                            listing=([(numbering[e - 1], PLATE.type, c) for e, c in PLATE.elements], PLATE.nodes)
                            if listing else None)
    # The sensor position to the last digit, as a host writes it from the
    # point's own coordinates.
    short = ", ".join(f"{v:.9g}" for v in sensor)
    job.path(".inp").write_text(deck_text(KINDS, [sensor]).replace(short, ", ".join(repr(float(v)) for v in sensor)))
    return job


def load_pass(kstep, pts, order, weight):
    """dsload at every point in the host's order; the applied total."""
    total = 0.0
    for i in order:
        label, _, xyz = pts[i]
        alpha, _t, dp = call(_taviro.sldcollection.dsload, F(np.zeros(3)), kstep, F(xyz), F(EYE),
                             F(_taviro.impactdata.cprops), F(_taviro.loaddata.dprops), elemid=label)
        _taviro.loaddata.dprops = F(dp)
        total += alpha * weight
    return total


def implicit_run(job, pts, order, weight):
    """Job control 0; per increment job control 1, the field routine at
    every point, the surface load at every point, job control 2; job
    control 3.  Returns the load record after the first increment, the
    record and the applied total at the end."""
    job.activate()
    jobctl(0)
    _taviro.loaddata.dprops[0, 0] = 2  # UNIFORM, set by the job's script
    state = {i: call(top.gen_sdvini, F(np.zeros(NSTATV)), F(p[2]), p[0], p[1], 1, 1) for i, p in enumerate(pts)}
    first, total = None, 0.0
    for kstep, kinc in [(1, 1), (1, 2), (2, 1)]:
        time = (kinc - 1.0, kinc - 1.0)
        jobctl(1, kstep, kinc, 1.0, time)
        if kstep == 2:
            _taviro.impactdata.cprops[0, 0] = FORCE  # the impactor element's force
        for i in order:
            label, npt, xyz = pts[i]
            _field, sv, _ = call(top.usdfld_dmg, F(np.zeros(NFIELD)), F(state[i]), 1.0, F(EYE), F(EYE), H, F(time),
                                 1.0, CMNAME, "ORI", label, npt, 1, 1, kstep, kinc, 3, 3, F(xyz), F([0], I4),
                                 F([0], I4), 0, 0)
            state[i] = np.array(sv)
        if first is None:
            first = np.array(_taviro.loaddata.dprops[:, 0])
        total = load_pass(kstep, pts, order, weight)
        jobctl(2, kstep, kinc, 1.0, time)
    last = np.array(_taviro.loaddata.dprops[:, 0])
    jobctl(3)
    assert left_over() == []
    return first, last, total


def explicit_run(job, pts, blocks, weight):
    """Explicit job control codes 0 to 6; per increment the field routine on
    the host's blocks (element labels and point number each) with the
    characteristic lengths (H, H, 0.25), then the surface load at every point
    in block order.  Returns the record after the first increment, the
    record and the applied total at the end."""
    job.activate()
    vcode(0)
    _taviro.loaddata.dprops[0, 0] = 2
    where = {(p[0], p[1]): i for i, p in enumerate(pts)}
    state = {i: np.zeros(NSTATV) for i in range(len(pts))}
    order = [where[(e, k)] for labels, k in blocks for e in labels]
    first, total, dt, t0 = None, 0.0, 1e-3, 0.0
    for kstep in (1, 2):
        vcode(1, kstep, 0, 0.0, t0, dt)
        for kinc in (1, 2):
            st = kinc * dt
            vcode(2, kstep, kinc, st, t0 + st, dt)
            vcode(3, kstep, kinc, st, t0 + st, dt)
            if kstep == 2:
                _taviro.impactdata.cprops[0, 0] = FORCE
            for labels, k in blocks:
                idx = [where[(e, k)] for e in labels]
                nb = len(idx)
                tdir = F(np.tile(EYE, (nb, 1, 1)))
                statenew, _field = call(top.vusdfld_dmg, 3, 3, F(labels, I4), k, 1, 1, kstep, F(np.zeros(nb)), st,
                                        t0 + st, dt, CMNAME, F([pts[i][2] for i in idx]), tdir, tdir,
                                        F(np.tile([H, H, 0.25], (nb, 1))), F([0.0]), F([state[i] for i in idx]),
                                        F(np.zeros((nb, 6))), F(np.zeros((nb, 6))), F(np.zeros((nb, NFIELD))))
                for j, i in enumerate(idx):
                    state[i] = np.array(statenew)[j]
            if first is None:
                first = np.array(_taviro.loaddata.dprops[:, 0])
            total = load_pass(kstep, pts, order, weight)
            vcode(4, kstep, kinc, st, t0 + st, dt)
        vcode(5, kstep, 2, 2 * dt, t0 + 2 * dt, dt)
        t0 += 2 * dt
    last = np.array(_taviro.loaddata.dprops[:, 0])
    vcode(6, 2, 2, 2 * dt, t0, dt)
    assert left_over() == []
    return first, last, total


def orders(n, at, rng):
    """Call orders of n points, the sensor's point `at`: as numbered,
    reversed, that point first, that point last, and shuffled."""
    rest = [i for i in range(n) if i != at]
    return [list(range(n)), list(range(n))[::-1], [at] + rest, rest + [at]] + [list(rng.permutation(n))
                                                                               for _ in range(3)]


NUMBERINGS = {"as built": list(range(1, 10)), "renumbered": [31, 7, 12, 95, 3, 58, 44, 20, 66]}


@pytest.mark.parametrize("npt", [1, 4])
@pytest.mark.parametrize("numbering", list(NUMBERINGS))
def test_implicit_job_keeps_the_element_of_the_point_under_the_sensor(tmp_path, npt, numbering):
    labels = NUMBERINGS[numbering]
    pts, sensor, weight = mesh(npt, labels)
    at = next(i for i, p in enumerate(pts) if p[2] == sensor)
    want = ONE_POINT_TOTAL if npt == 1 else FOUR_POINT_TOTAL
    for n, order in enumerate(orders(len(pts), at, np.random.default_rng(npt))):
        first, last, total = implicit_run(write(tmp_path / f"job{n}", sensor, labels), pts, order, weight)
        # The field routine: the element of the point, at distance 0; the
        # implicit host passes no element lengths.
        np.testing.assert_array_equal(first[4:6], [labels[4], 0.0])
        # The surface load keeps it and loads the patch of that point.
        np.testing.assert_array_equal(last[4:6], [labels[4], 0.0])
        assert total == pytest.approx(want, rel=1e-12)


@pytest.mark.parametrize("npt", [1, 4])
@pytest.mark.parametrize("numbering", list(NUMBERINGS))
def test_explicit_job_keeps_the_element_of_the_point_under_the_sensor(tmp_path, npt, numbering):
    """Blocks as explicit hosts form them: all elements in one block,
    reversed, one element per block, and shuffled blocks of two and three;
    each point number in turn, also in reverse."""
    labels = NUMBERINGS[numbering]
    pts, sensor, weight = mesh(npt, labels)
    rng = np.random.default_rng(10 + npt)
    points = range(1, npt + 1)
    shuffled = list(rng.permutation(labels))
    splits = [[labels], [labels[::-1]], [[e] for e in shuffled], [shuffled[:2], shuffled[2:5], shuffled[5:]]]
    for n, split in enumerate(splits):
        for ks in (points, points[::-1]):
            blocks = [(b, k) for k in ks for b in split]
            first, last, total = explicit_run(write(tmp_path / f"job{n}{ks[0]}", sensor, labels, listing=True), pts,
                                              blocks, weight)
            # The element of the point at distance 0 with half the lengths.
            np.testing.assert_array_equal(first[4:11], [labels[4], 0.0, 0.0, H / 2, H / 2, H / 2, H / 2])
            np.testing.assert_array_equal(last[4:6], [labels[4], 0.0])
            # A record named by the field routine with its lengths keeps
            # the patch of its slots: H/2 + the larger of H/2 and the
            # largest offset on the element (one point: 10, holding 3 x 3
            # points; four: 10.77, holding 5 x 5).
            a = H / 2 + max(H / 2, 0.0 if npt == 1 else H / math.sqrt(3))
            np.testing.assert_allclose(last[7:11], [H / 2, H / 2, a - H / 2, a - H / 2], rtol=1e-14)
            n = 3 if npt == 1 else 5
            assert total == pytest.approx(n * n * weight * FORCE / (4 * a * a), rel=1e-12)
