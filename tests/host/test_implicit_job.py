"""A whole implicit job: a two-ply plate of shells through a fatigue step
without key, an initialisation step, a loaded fatigue step fed from the
message file, an impact, a relaxation and an image-correlation step.

Oracles: the ellipses of the damage card tested point by point (the
points keep a margin from every outline), the maximum-stress criterion
s11 >= Xt11 of the fibre and general families on the stress of the
previous increment, the orthotropic stiffness from the inverted compliance,
and the degradation factors of a tape ply for the fibre and matrix flags."""
import math

import numpy as np
import pytest

import _taviro
from host.drivers import Step, implicit_job
from host.harness import (INCREMENTS, NO_INCREMENTS, DamageEvent, Job, Material, Plate, Section,
                          orthotropic_stiffness, ready, step_card)

pytestmark = pytest.mark.skipif(not (ready("toplevel", "gen_sdvini") and ready("toplevel", "usdfld_dmg")),
                                reason="the damage field routine is not built yet")

PLY = [140e3, 10e3, 10e3, 0.3, 0.3, 0.45, 5e3, 5e3, 3.5e3]
XT = 1500.0
STRENGTH = [XT, 50.0, 50.0, 1200.0, 200.0, 200.0, 80.0, 80.0, 60.0, 80.0]
ANGLES = [0.0, 90.0]
# Event 1 at the origin: fibre damage in ply 1, matrix damage in ply 2 (both
# ellipses of half-axes 10.5 along the ply's fibre and 9 across), general
# damage in a circle of radius 15 in both plies.
FIBRE, MATRIX, GENERAL = (10.5, 9.0), (10.5, 9.0), (15.0, 15.0)
KINDS = [None, 0, 1, 3, 4, 5]
STEPS = [Step(1), Step(0, nincs=2), Step(1, nincs=6, ramp=0.004), Step(3), Step(4), Step(5)]
FATIGUE = 3
CYCLES = [1000, 2000, 3500, 5000, 8000, 13000]
NSTEPS = len(KINDS)
PLATE = Plate(4, 2, 40.0, 20.0, nplies=2)
SLOT = {"general": 6, "fibre": 7, "matrix": 8, "delamination": 9, "core": 10}  # 0-based state variables


def cycleprops():
    cp = np.zeros((11, NSTEPS))
    cp[2, FATIGUE - 1] = 5.0  # cycle numbers from the message file
    return cp


def write(folder):
    return Job(folder).write(
        KINDS, sensors=[(20.0, 10.0, 0.0)], step=step_card(1, cycleprops(), direct=True),
        sections=[Section(1, [1, 1], ANGLES, [0.25, 0.25])],
        materials=[Material(1, PLY, STRENGTH, initiation=[1, 1, 0, 0, 0], evolution=[1, 1, 1, 1, 1])],
        damage=[DamageEvent(1, (0.0, 0.0, 0.0, 0.0), {"General": [GENERAL, GENERAL], "Fiber": [FIBRE, (0, 0)],
                                                     "Matrix": [(0, 0), MATRIX]})])


def run(folder):
    return implicit_job(write(folder), PLATE, STEPS, ANGLES, messages={FATIGUE: CYCLES})


@pytest.fixture(scope="module")
def jobs(tmp_path_factory):
    root = tmp_path_factory.mktemp("implicit")
    _taviro.toplevel.uexternaldb_iocontrol(3, 0, np.zeros(2), 0.0, 0, 0)  # module scope: before the autouse reset
    return run(root / "first"), run(root / "second")


def ply_frame(coord, layer, angle=0.0):
    t = math.radians(ANGLES[layer - 1] + angle)
    x, y = coord[0], coord[1]
    return x * math.cos(t) + y * math.sin(t), -x * math.sin(t) + y * math.cos(t)


def ellipse_measure(coord, layer, axes):
    a, b = axes
    if a == 0 or b == 0:
        return math.inf
    xl, yl = ply_frame(coord, layer)
    return (xl / a) ** 2 + (yl / b) ** 2


def card_flags(p):
    """The flags that the damage card gives a point: general, fibre, matrix."""
    g = ellipse_measure(p.coord, p.layer, GENERAL)
    f = ellipse_measure(p.coord, p.layer, FIBRE) if p.layer == 1 else math.inf
    m = ellipse_measure(p.coord, p.layer, MATRIX) if p.layer == 2 else math.inf
    for v in (g, f, m):
        assert v == math.inf or abs(v - 1.0) > 0.03, "a point lies on an outline"
    return g <= 1.0, f <= 1.0, m <= 1.0


def increments(tr, kstep):
    return [i for i, w in enumerate(tr["where"]) if w[0][0] == kstep]


def test_step_kinds_sensors_and_cycles(jobs):
    tr = jobs[0]
    np.testing.assert_array_equal(tr["stepid"][0], [1, 0, 1, 3, 4, 5])
    assert tr["nimp"][0] == 1
    fresh = np.zeros(40)
    fresh[-1] = np.finfo(float).max
    assert all(np.array_equal(sv, fresh) for sv in tr["sdvini"][0])


@pytest.mark.skipif(not INCREMENTS, reason=NO_INCREMENTS)
def test_cycle_number_from_the_message_file(jobs):
    tr = jobs[0]
    for n, i in zip(CYCLES, increments(tr, FATIGUE)):
        assert tr["cycles"][i][0, FATIGUE - 1] == n
    # Other steps keep the table's start value.
    assert all(c[0, 0] == 1.0 for c in tr["cycles"])


def test_gauss_point_report(jobs):
    """One header and one row per output call of the first increment of the
    initialisation step, and none of any other increment."""
    tr = jobs[0]
    lines = tr.report.splitlines()
    assert lines[0] == "NOEL".rjust(8) + "NPT".rjust(8) + "x".rjust(25) + "y".rjust(25) + "z".rjust(25)
    rows = [f"{p.noel:8d}{p.npt:8d}" + "".join(f"{c:.8f}".rjust(25) for c in p.coord) for p in tr.points]
    assert lines[1:] == rows


def test_card_damage_flagged_in_the_initialisation_step(jobs):
    tr = jobs[0]
    i = increments(tr, 2)[0]
    flagged = 0
    for p, sv in zip(tr.points, tr["sv"][i]):
        g, f, m = card_flags(p)
        assert (sv[SLOT["general"]], sv[SLOT["fibre"]], sv[SLOT["matrix"]]) == (float(g), float(f), float(m)), p
        flagged += g
    assert 0 < flagged < len(tr.points)


def test_fatigue_flags_follow_the_stress_of_the_previous_increment(jobs):
    """Every iteration restarts from the start of the increment, so the
    criterion sees the ply stress of the previous increment: the fibre and
    general flags rise one increment after s11 first reaches Xt11; the
    efforts are s11 / Xt11 of that stress and only grow."""
    tr = jobs[0]
    inc = increments(tr, FATIGUE)
    seen = [inc[0] - 1] + inc
    failed = 0
    for j, p in enumerate(tr.points):
        g0, f0, _ = card_flags(p)
        efforts = []
        for n, i in enumerate(inc):
            sv = tr["sv"][i][j]
            s11 = [tr["stress"][k][j][0] for k in seen[:n + 1]]
            assert s11[-1] >= 0.0
            assert sv[12] == sv[13] == pytest.approx(s11[-1] / XT, rel=1e-12)
            reached = any(s >= XT for s in s11)
            assert sv[SLOT["fibre"]] == float(f0 or reached), (p, n)
            assert sv[SLOT["general"]] == float(g0 or reached), (p, n)
            failed += reached and not f0
            efforts.append(sv[13])
        assert all(b >= a for a, b in zip(efforts, efforts[1:])), p
    assert failed > 0


def test_fields_only_from_step_2_in_fatigue_and_impact_steps(jobs):
    tr = jobs[0]
    seen = False
    for i, where in enumerate(tr["where"]):
        kstep = where[0][0]
        fields = np.array(tr["field"][i])
        if KINDS[kstep - 1] in (1, 3) and kstep > 1:
            flags = np.array(tr["sv"][i])[:, 6:11]
            np.testing.assert_array_equal(fields, flags)
            seen |= fields.any()
        else:
            assert not fields.any(), where
    assert seen


def test_relaxation_grows_the_damage_to_cover_the_failed_points(jobs):
    """After the relaxation step the ellipse of every failed family reaches
    the failed points' coordinates in the ply frame."""
    tr = jobs[0]
    i = increments(tr, 5)[-1]
    sets = {"general": tr["generaldds"][4], "fibre": tr["fiberdds"][4], "matrix": tr["matrixdds"][4]}
    before = {"general": tr["generaldds"][3], "fibre": tr["fiberdds"][3]}
    for j, p in enumerate(tr.points):
        sv = tr["sv"][i][j]
        xl, yl = ply_frame(p.coord, p.layer)
        for family, dds in sets.items():
            if sv[SLOT[family]] >= 1.0:
                assert dds[0, p.layer - 1, 0] >= abs(xl) - 1e-12 and dds[1, p.layer - 1, 0] >= abs(yl) - 1e-12
    assert sets["general"][0, 0, 0] > before["general"][0, 0, 0]
    assert sets["fibre"][0, 0, 0] > before["fibre"][0, 0, 0]


TINY = 1e-20
FACTORS = ["e11", "e12", "e22", "g12", "g13", "g23", "e13", "e23", "e33"]
SOFTENING = [("fibre", {"e11": 0.5, "e12": 0.5, "g12": TINY, "g13": TINY, "e13": 0.5}),
             ("matrix", {k: TINY for k in ["e12", "e22", "g12", "g23", "e23"]})]


def softened(flags):
    f = dict.fromkeys(FACTORS, 1.0)
    for name, sets in SOFTENING:
        if name in flags:
            f.update(sets)
    d = np.ones((6, 6))
    d[0, 0], d[1, 1], d[2, 2] = f["e11"], f["e22"], f["e33"]
    d[0, 1] = d[1, 0] = f["e12"]
    d[0, 2] = d[2, 0] = f["e13"]
    d[1, 2] = d[2, 1] = f["e23"]
    d[3, 3], d[4, 4], d[5, 5] = f["g12"], f["g13"], f["g23"]
    return d * orthotropic_stiffness(PLY)


def test_image_correlation_tangent_follows_the_flags(jobs):
    tr = jobs[0]
    i = increments(tr, 6)[0]
    kinds = set()
    for j, p in enumerate(tr.points):
        sv = tr["sv"][i][j]
        assert not sv[[9, 10, 11]].any() and sv[17] == 1.0
        flags = tuple(name for name in ("fibre", "matrix") if sv[SLOT[name]] == 1.0)
        kinds.add((flags, sv[SLOT["general"]]))
        np.testing.assert_allclose(tr["ddsdde"][i][j], softened(flags), rtol=1e-12, atol=1e-9)
    # Undamaged, fibre- and matrix-failed points and points that carry the
    # general flag alone (which degrades nothing) all occur.
    assert {((), 0.0), ((), 1.0), (("fibre",), 1.0), (("matrix",), 1.0)} <= kinds


def test_tangent_elsewhere_is_the_ply_stiffness(jobs):
    tr = jobs[0]
    c = orthotropic_stiffness(PLY)
    for i in increments(tr, FATIGUE):
        for dd in tr["ddsdde"][i]:
            np.testing.assert_allclose(dd, c, rtol=1e-12)


def test_end_of_job_frees_every_table(jobs):
    assert jobs[0].left == [] and jobs[1].left == []


def test_second_job_gives_identical_results(jobs):
    first, second = jobs
    assert first.same_as(second) == []
    assert first.report == second.report


# ---------------------------------------------------------------------------
# The same job with the points called in other orders, as a threaded host
# calls them.

WIDE = Plate(6, 3, 60.0, 30.0, nplies=2)
RELAXATION, IMAGE = 5, 6


def reversed_order(kstep, kinc, points):
    return points[::-1]


def shuffled_order(kstep, kinc, points):
    rng = np.random.default_rng(100 * kstep + kinc)
    return [points[i] for i in rng.permutation(len(points))]


def in_three_orders(root, write_deck):
    """The job of the deck `write_deck` writes, run with its points called as
    written, reversed and shuffled."""
    _taviro.toplevel.uexternaldb_iocontrol(3, 0, np.zeros(2), 0.0, 0, 0)
    return [implicit_job(write_deck(root / name), WIDE, STEPS, ANGLES, messages={FATIGUE: CYCLES}, order=order)
            for name, order in (("written", None), ("reversed", reversed_order), ("shuffled", shuffled_order))]


@pytest.fixture(scope="module")
def ordered_jobs(tmp_path_factory):
    return in_three_orders(tmp_path_factory.mktemp("orders"), write)


def test_relaxation_outlines_and_later_flags_do_not_depend_on_the_call_order(ordered_jobs):
    """The outlines grown in the relaxation step are the largest reach of the
    failed points on each ply axis (sqrt(2) (1 + 1e-12) times the point's
    coordinate, or half that on the other axis where larger), whatever the order
    of the calls; the whole job, the flags of the image-correlation step
    included, is the same to the bit."""
    written = ordered_jobs[0]
    for other in ordered_jobs[1:]:
        assert written.same_as(other) == []
    i = increments(written, RELAXATION)[-1]
    reach = math.sqrt(2.0) * (1.0 + 1e-12)
    grown = 0
    for family, name in (("general", "generaldds"), ("fibre", "fiberdds"), ("matrix", "matrixdds")):
        want = np.zeros((2, WIDE.nplies))
        for p, sv in zip(written.points, written["sv"][i]):
            if sv[SLOT[family]] >= 1.0:
                tx, ty = (reach * abs(c) for c in ply_frame(p.coord, p.layer))
                tx, ty = max(tx, 0.5 * ty), max(ty, 0.5 * tx)
                want[:, p.layer - 1] = np.maximum(want[:, p.layer - 1], [tx, ty])
        np.testing.assert_allclose(written[name][RELAXATION - 1][:2, :, 0], want, rtol=1e-12)
        grown += int(want.any())
    assert grown >= 2
    # The image-correlation step finds every point failed before in the
    # outline grown from it.
    j = increments(written, IMAGE)[0]
    for family in ("general", "fibre", "matrix"):
        for sv, later in zip(written["sv"][i], written["sv"][j]):
            assert later[SLOT[family]] >= sv[SLOT[family]]


# The damage event inside the plate and turned by 30 degrees: the failed
# points lie on every side of its origin, later points often inside the
# outline grown so far, some close to an axis of the event.
CENTRE = (30.0, 15.0, 0.0)
TURN = 30.0


def write_centred(folder):
    return Job(folder).write(
        KINDS, sensors=[(20.0, 10.0, 0.0)], step=step_card(1, cycleprops(), direct=True),
        sections=[Section(1, [1, 1], ANGLES, [0.25, 0.25])],
        materials=[Material(1, PLY, STRENGTH, initiation=[1, 1, 0, 0, 0], evolution=[1, 1, 1, 1, 1])],
        damage=[DamageEvent(1, CENTRE + (TURN,), {"General": [GENERAL, GENERAL], "Fiber": [FIBRE, (0, 0)],
                                                  "Matrix": [(0, 0), MATRIX]})])


@pytest.fixture(scope="module")
def centred_jobs(tmp_path_factory):
    return in_three_orders(tmp_path_factory.mktemp("centred"), write_centred)


def test_an_event_inside_the_plate_grows_the_same_outlines_and_flags_in_every_call_order(centred_jobs):
    """The failed points of each family and ply, taken in the event's frame
    (offset from its origin along the ply's fibre turned by the event
    angle), give the outline: on each axis the largest of sqrt(2) (1 +
    1e-12) times the point's coordinate, a point on an axis asking for a
    circle.  The image-correlation step then raises the flag of every point
    inside that ellipse and keeps the flags set before; all three call
    orders give the same job to the bit."""
    written = centred_jobs[0]
    for other in centred_jobs[1:]:
        assert written.same_as(other) == []
    i, j = increments(written, RELAXATION)[-1], increments(written, IMAGE)[0]
    reach = math.sqrt(2.0) * (1.0 + 1e-12)

    def plane(p):
        return ply_frame(np.subtract(p.coord, CENTRE), p.layer, TURN)

    raised = 0
    for family, name in (("general", "generaldds"), ("fibre", "fiberdds"), ("matrix", "matrixdds")):
        want = np.zeros((2, WIDE.nplies))
        for p, sv in zip(written.points, written["sv"][i]):
            if sv[SLOT[family]] >= 1.0:
                tx, ty = (reach * abs(c) for c in plane(p))
                tx, ty = max(tx, 0.5 * ty), max(ty, 0.5 * tx)
                want[:, p.layer - 1] = np.maximum(want[:, p.layer - 1], [tx, ty])
        np.testing.assert_allclose(written[name][RELAXATION - 1][:2, :, 0], want, rtol=1e-12)
        for p, before, after in zip(written.points, written["sv"][i], written["sv"][j]):
            a, b = want[:, p.layer - 1]
            x, y = plane(p)
            measure = (x / a) ** 2 + (y / b) ** 2 if a > 0 and b > 0 else math.inf
            assert abs(measure - 1.0) > 1e-9, "a point lies on an outline"
            inside = measure <= 1.0
            assert after[SLOT[family]] == float(before[SLOT[family]] >= 1.0 or inside), (family, p)
            raised += inside and before[SLOT[family]] < 1.0
    assert raised > 0
