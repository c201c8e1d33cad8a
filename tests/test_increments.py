"""Job control around every increment (`_taviro.toplevel.uexternaldb_iocontrol`
operations 1, 7 and 2): the impactor contact reset, the element and section
tables, the cycle count from the message file, the impactor integration
against closed forms, peaks, moving average and rebound flag, and the reset
of the per-increment tables by the update interval.

Decks and message files are written by the tests into their tmp folders.
"""
import math

import numpy as np
import pytest

import _taviro

top = _taviro.toplevel
jd, ld, imd, sd, ed, nd = (_taviro.jobdata, _taviro.loaddata, _taviro.impactdata, _taviro.sectiondata,
                           _taviro.elementdata, _taviro.nodaldata)
shok, dbg, eh = _taviro.shokriehdata, _taviro.debugdata, _taviro.errorhandling
TIME = np.zeros(2)
G = 9.80665
KEYS = ["ZQV_INITIALIZATION", "ZQV_FATIGUE", "ZQV_STRUCTRESPONSE", "ZQV_IMPACT", "ZQV_RELAXATION", "ZQV_DIC"]
INIT, FATIGUE, RESPONSE, IMPACT, RELAX, DIC = range(6)


@pytest.fixture(autouse=True)
def clean():
    top.uexternaldb_iocontrol(3, 0, TIME, 0.0, 0, 0)
    eh.rsxerr(True)
    nupdate = dbg.nupdate
    yield
    dbg.nupdate = nupdate
    top.uexternaldb_iocontrol(3, 0, TIME, 0.0, 0, 0)
    ed.nelem = 0
    jd.jobfilepath = " " * 256
    jd.joboutdir = " " * 256
    eh.rsxerr(True)


def start(tmp_path, kinds, sensors=0):
    """Job start from a deck with one step line per kind and `sensors`
    marked instances."""
    lines = []
    for k in range(sensors):
        lines += [f"*Instance, name=I{k}, ZQV_SENSORELEMENT", f"{k}.0, 0.0, 0.0", "*End Instance"]
    lines += [f"*Step, name=S{i}, {KEYS[k]}" for i, k in enumerate(kinds)]
    (tmp_path / "job.pes").write_text("\n".join(lines) + "\n")
    out = tmp_path / "out"
    out.mkdir(exist_ok=True)
    jd.jobfilepath = str(tmp_path / "job").ljust(256)
    jd.joboutdir = str(out).ljust(256)
    top.uexternaldb_iocontrol(0, 0, TIME, 0.0, 0, 0)
    assert eh.errstat == 0 and ld.nimp == sensors
    np.testing.assert_array_equal(jd.stepid, kinds)


def op(lop, kstep, kinc=1, dtime=0.1, exflag=0):
    top.uexternaldb_iocontrol(lop, 0, TIME, dtime, kstep, kinc, exflag)


def set_slots(k, **slots):
    """Writes impactor record k (0-based column) by 1-based slot: s7=2.0."""
    for name, value in slots.items():
        imd.cprops[int(name[1:]) - 1, k] = value


def slot(k, s):
    return imd.cprops[s - 1, k]


# ---------------------------------------------------------------------------
# Preparing an increment: impactor contact.

@pytest.mark.parametrize("forces,masses,expect_forces,cleared", [
    # A force not updated (negative) in any record: slots 2, 3, 13 of every
    # record cleared, every force kept.
    ([-3.0, 5.0], [2.0, 0.0], [-3.0, 5.0], [True, True]),
    ([float("nan"), 5.0], [2.0, 2.0], [None, 5.0], [True, True]),
    # Otherwise the records with a mass: slots 1, 2, 3, 13; mass 0 untouched.
    ([3.0, 5.0], [2.0, 0.0], [0.0, 5.0], [True, False]),
])
def test_contact_reset_at_increment_start(tmp_path, forces, masses, expect_forces, cleared):
    start(tmp_path, [INIT, IMPACT, FATIGUE], sensors=2)
    for k in range(2):
        set_slots(k, s1=forces[k], s2=1.5, s3=0.25, s7=masses[k], s13=4.0)
    before = imd.cprops.copy()
    op(1, kstep=3)  # fatigue step: nothing
    np.testing.assert_array_equal(imd.cprops, before)
    op(1, kstep=2, exflag=1)  # explicit analyses prepare through operation 7 only
    np.testing.assert_array_equal(imd.cprops, before)
    op(1, kstep=2)
    for k in range(2):
        if expect_forces[k] is None:
            assert math.isnan(slot(k, 1))
        else:
            assert slot(k, 1) == expect_forces[k]
        want = 0.0 if cleared[k] else None
        for s, old in ((2, 1.5), (3, 0.25), (13, 4.0)):
            assert slot(k, s) == (old if want is None else want)
    np.testing.assert_array_equal(imd.cprops[[3, 4, 5, 6] + list(range(14, 20)), :],
                                  before[[3, 4, 5, 6] + list(range(14, 20)), :])
    # the first impact increment of a job without a structural-response step:
    # the peak force starts from 0, not from the sensor number
    np.testing.assert_array_equal(imd.cprops[13], [0.0, 0.0])


def test_operation_7_prepares_also_in_explicit_analyses(tmp_path):
    start(tmp_path, [IMPACT], sensors=1)
    set_slots(0, s1=3.0, s7=1.0)
    op(7, kstep=1, exflag=1)
    assert slot(0, 1) == 0.0


# ---------------------------------------------------------------------------
# Preparing an increment: element and section tables.

def model(kinds, nsp=None, nplies=2, zrows=None):
    ed.nelem = len(kinds)
    ed.elemkind = np.array(kinds, dtype=np.int32)
    sd.nplies = nplies
    if nsp is not None:
        sd.nsectionpoints = np.array(nsp, dtype=np.int32)
    if zrows is not None:
        sd.plyzcoord = np.zeros((zrows, 1))


@pytest.mark.parametrize("kinds,created", [([2, 10, 4], True), ([11], True), ([1, 2, 9], False)])
def test_element_lengths(kinds, created):
    jd.nsteps = 1
    jd.stepid = np.array([FATIGUE], dtype=np.int32)
    model(kinds)
    op(1, kstep=1)
    if created:
        np.testing.assert_array_equal(ed.elemlength, -np.ones((3, len(kinds))))
        ed.elemlength = np.full((3, 1), 5.0)  # an existing table is kept
        op(1, kstep=1)
        np.testing.assert_array_equal(ed.elemlength, [[5.0]] * 3)
    else:
        assert ed.elemlength is None


@pytest.mark.parametrize("kind", range(6))
@pytest.mark.parametrize("kstep", [1, 2])
def test_section_stress_tables_from_step_two_in_fatigue_and_impact(kind, kstep):
    jd.nsteps = 2
    jd.stepid = np.array([kind, kind], dtype=np.int32)
    model([2, 4, 3], nsp=[3, 1, 2], nplies=2)
    op(1, kstep=kstep)
    if kstep == 2 and kind in (FATIGUE, IMPACT):
        assert sd.sestress.shape == (6, 6, 4, 3)
        np.testing.assert_array_equal(sd.tnormalstress, np.zeros((5, 3)))
        np.testing.assert_array_equal(sd.tshearstress, np.zeros((6, 2, 4, 3)))
    else:
        assert sd.sestress is None and sd.tnormalstress is None and sd.tshearstress is None


@pytest.mark.parametrize("kinds,points,transverse", [
    ([2, 10], 27, True),     # a solid element: 27 points per element
    ([6, 7, 9], 4, False),   # no shell among the kinds 1 to 5 and 8
    ([8], 4, True),
])
def test_section_stress_table_extents(kinds, points, transverse):
    jd.nsteps = 2
    jd.stepid = np.array([INIT, IMPACT], dtype=np.int32)
    model(kinds, nsp=[2] * len(kinds), nplies=3, zrows=9)
    sd.tshearstress = np.ones((1, 2, 4, 1))  # an existing table keeps its extents
    op(1, kstep=2)
    assert sd.sestress.shape == (6, 6, points, len(kinds))
    if transverse:
        np.testing.assert_array_equal(sd.tnormalstress, np.zeros((9, len(kinds))))
    else:
        assert sd.tnormalstress is None
    np.testing.assert_array_equal(sd.tshearstress, np.ones((1, 2, 4, 1)))
    # Created once: a later preparation leaves them.
    sd.sestress[...] = 2.0
    op(1, kstep=2)
    assert np.all(sd.sestress == 2.0)


# ---------------------------------------------------------------------------
# Preparing an increment: cycle count from the message file.

def cycle_job(tmp_path, message, old, algorithm=5.0, kinds=(INIT, FATIGUE)):
    jd.nsteps = len(kinds)
    jd.stepid = np.array(kinds, dtype=np.int32)
    jd.jobfilepath = str(tmp_path / "job").ljust(256)
    if message is not None:
        (tmp_path / "job.msg").write_text(message)
    shok.cycles = np.array([[3.0, old]])
    cp = np.zeros((3, 2))
    cp[2, 1] = algorithm
    shok.cycleprops = cp


@pytest.mark.parametrize("message,found", [
    (" STEP 1\n CYCLE 100 x\n  text\n   cycle 250.5 done\n INCREMENT 4\n", 250.5),  # the last line wins
    ("CYCLE 10 a\nCyCle 1.5e3\n", 1500.0),                                             # any case, two words
    ("CYCLE 10 a\n  CYCLE abc 3\n", None),    # the last line's word is not a number
    ("CYCLE\n", None),                        # no second word
    ("nothing here\n", None),                 # no "CYCLE" line
    ("", None),                               # empty file
    (None, None),                             # no message file
])
@pytest.mark.parametrize("old", [0.25, 7.0])
def test_cycle_count_from_the_message_file(tmp_path, message, found, old):
    cycle_job(tmp_path, message, old)
    op(1, kstep=2)
    assert eh.errstat == 0
    assert shok.cycles[0, 0] == 3.0
    assert shok.cycles[0, 1] == (found if found is not None else max(old, 1.0))


@pytest.mark.parametrize("algorithm,kinds", [(4.0, (INIT, FATIGUE)), (5.0, (INIT, IMPACT))])
def test_cycle_count_only_for_message_fed_fatigue_steps(tmp_path, algorithm, kinds):
    cycle_job(tmp_path, "CYCLE 99\n", 0.25, algorithm=algorithm, kinds=kinds)
    op(1, kstep=2)
    assert shok.cycles[0, 1] == 0.25


@pytest.mark.parametrize("cycles,cycleprops", [
    (np.ones((1, 2)), np.zeros((2, 2))),   # fewer than 3 parameters
    (np.ones((1, 2)), np.zeros((3, 1))),   # no column for step 2
    (np.ones((1, 1)), np.zeros((3, 2))),   # no cycle count for step 2
])
def test_cycle_tables_without_the_step(tmp_path, cycles, cycleprops):
    cycle_job(tmp_path, "CYCLE 99\n", 0.25)
    shok.cycles, shok.cycleprops = cycles, cycleprops
    op(1, kstep=2)
    assert eh.errstat == -2
    np.testing.assert_array_equal(shok.cycles, cycles)
    np.testing.assert_array_equal(shok.cycleprops, cycleprops)


@pytest.mark.parametrize("lop", [1, 2, 7])
@pytest.mark.parametrize("kstep", [0, 4, -1])
def test_step_outside_the_plan(tmp_path, lop, kstep):
    start(tmp_path, [INIT, IMPACT, FATIGUE], sensors=1)
    set_slots(0, s1=3.0, s7=2.0, s8=-2, s9=-2, s10=-2)
    before = imd.cprops.copy()
    op(lop, kstep=kstep)
    assert eh.errstat == -2
    np.testing.assert_array_equal(imd.cprops, before)


# ---------------------------------------------------------------------------
# Ending an increment: impactor integration.

def one_impactor(tmp_path, **slots):
    start(tmp_path, [INIT, IMPACT, RESPONSE], sensors=1)
    set_slots(0, **slots)


def test_weighted_explicit_scheme_one_step(tmp_path):
    one_impactor(tmp_path, s1=0.0, s4=0.0, s5=1.0, s7=2.0, s8=-2, s9=-2, s10=-2, s20=0.5)
    op(2, kstep=2, dtime=0.1)
    assert slot(0, 6) == G
    assert slot(0, 4) == pytest.approx(0.1 + 0.5 * 0.01 * G, rel=1e-15)   # 0.1490332...
    assert slot(0, 5) == pytest.approx(1.0 + 0.1 * G, rel=1e-15)          # 1.980665
    assert (slot(0, 11), slot(0, 13), slot(0, 14)) == (0.0, 0.0, 1.0)


def test_no_integration_scheme_updates_the_bookkeeping(tmp_path):
    one_impactor(tmp_path, s1=7.0, s2=0.5, s3=0.125, s4=0.25, s5=1.0, s7=2.0, s13=3.0)
    before = imd.cprops[:, 0].copy()
    op(2, kstep=2)
    np.testing.assert_array_equal(imd.cprops[3:6, 0], before[3:6])
    assert (slot(0, 11), slot(0, 12), slot(0, 13), slot(0, 14), slot(0, 15)) == (7.0, 0.5, 0.0, 7.0, 0.125)
    assert slot(0, 16) == 0.0


SCHEMES = {
    "central difference": (-1.0, -1.0, -1.0),
    "weighted explicit": (-2.0, -2.0, -2.0),
    "Newmark average acceleration": (0.0, 0.25, 0.5),
    "HHT alpha": (-0.1, 0.3025, 0.6),
}


@pytest.mark.parametrize("scheme", SCHEMES.values(), ids=SCHEMES.keys())
@pytest.mark.parametrize("force", [0.0, 4.0])
def test_free_mass_against_closed_form(tmp_path, scheme, force):
    """u = u0 + v0 t + a t^2 / 2, v = v0 + a t with a = g - F / m, over
    steps of changing length."""
    m, u0, v0 = 2.0, 0.3, -1.5
    acc = G - force / m
    one_impactor(tmp_path, s1=force, s4=u0, s5=v0, s6=acc, s7=m, s8=scheme[0], s9=scheme[1], s10=scheme[2],
                 s11=force)
    # Central difference: the start whose first half-step velocity is v0;
    # the weighted scheme: velocity weight 0.3.
    set_slots(0, s19=v0, s20=0.0 if scheme[0] == -1.0 else 0.3)
    t = 0.0
    dts = 1e-3 * (1.0 + 0.5 * np.sin(np.arange(300)))
    for kinc, dt in enumerate(dts, 1):
        op(2, kstep=2, kinc=kinc, dtime=dt)
        t += dt
        assert slot(0, 4) == pytest.approx(u0 + v0 * t + 0.5 * acc * t * t, rel=1e-12, abs=1e-13)
        assert slot(0, 5) == pytest.approx(v0 + acc * t, rel=1e-12, abs=1e-13)
        assert slot(0, 6) == pytest.approx(acc, rel=1e-14)
    if scheme[0] == -1.0:
        assert slot(0, 20) == dts[-1]


def test_linear_spring_gives_harmonic_motion(tmp_path):
    """Newmark average acceleration with the contact force of a linear spring
    F = k u at the end of each increment (what an implicit element returns):
    u'' = g - (k / m) u, whose solution is g / w^2 + (u0 - g / w^2) cos(w t)
    + v0 / w sin(w t); the scheme lags by the phase (w dt)^2 / 12 w t."""
    m, k, u0, v0, dt = 2.0, 200.0, 0.0, 1.0, 1e-3
    w = math.sqrt(k / m)
    one_impactor(tmp_path, s4=u0, s5=v0, s6=G - k * u0 / m, s7=m, s8=0.0, s9=0.25, s10=0.5)
    us = G / w**2
    steps = int(round(2 * math.pi / w / dt))  # one period
    worst = 0.0
    for kinc in range(1, steps + 1):
        u, v, a0 = slot(0, 4), slot(0, 5), slot(0, 6)
        # The end-of-increment displacement the spring force must agree with.
        u1 = (u + dt * v + dt * dt / 4 * (a0 + G)) / (1 + dt * dt * k / (4 * m))
        set_slots(0, s1=k * u1)
        op(2, kstep=2, kinc=kinc, dtime=dt)
        t = kinc * dt
        exact = us + (u0 - us) * math.cos(w * t) + v0 / w * math.sin(w * t)
        worst = max(worst, abs(slot(0, 4) - exact))
    amplitude = math.hypot(u0 - us, v0 / w)
    assert worst < (w * dt) ** 2 / 6 * (w * steps * dt) * amplitude  # twice the phase error
    assert worst > 0.0


def test_peaks_and_rebound(tmp_path):
    """Forces 10, 12, 14, 16, 15: the mean 13.4 does not exceed 15; a sixth
    force 11 gives the mean 13.6 > 11 and the rebound flag, which stays."""
    one_impactor(tmp_path, s7=2.0)
    depths = [0.1, 0.3, 0.2, 0.5, 0.4, 0.05, 0.0]
    peak_f = 1.0  # the sensor number until the first increment end
    for kinc, (f, d) in enumerate(zip([10.0, 12.0, 14.0, 16.0, 15.0, 11.0, 20.0], depths), 1):
        set_slots(0, s1=f, s2=f / 10, s3=d, s13=1.0)
        op(2, kstep=2, kinc=kinc)
        peak_f = max(peak_f, f)
        assert (slot(0, 11), slot(0, 12), slot(0, 13)) == (f, f / 10, 0.0)
        assert slot(0, 14) == peak_f
        assert slot(0, 15) == max(depths[:kinc])
        assert slot(0, 16) == (1.0 if kinc >= 6 else 0.0)


def test_records_skipped_or_only_carried(tmp_path):
    start(tmp_path, [INIT, IMPACT], sensors=3)
    set_slots(0, s1=0.0, s2=0.0, s3=0.0, s4=0.0, s5=0.0, s6=0.0, s7=2.0, s13=1.0)   # slots 1 to 6 all 0
    set_slots(1, s1=5.0, s2=0.5, s3=0.1, s7=0.0, s8=-2, s9=-2, s10=-2, s13=1.0)   # mass 0: carried over
    set_slots(2, s1=float("nan"), s6=0.0, s7=2.0, s13=1.0)   # NaN counts as not 0
    before = imd.cprops.copy()
    op(2, kstep=2)
    np.testing.assert_array_equal(imd.cprops[:, 0], before[:, 0])
    expect = before[:, 1].copy()
    expect[10:12] = [5.0, 0.5]
    np.testing.assert_array_equal(imd.cprops[:, 1], expect)
    assert slot(2, 13) == 0.0 and math.isnan(slot(2, 11))


def test_structural_response_clears_the_peaks(tmp_path):
    start(tmp_path, [INIT, RESPONSE], sensors=2)
    set_slots(1, s1=4.0, s3=1.0, s7=2.0)
    before = imd.cprops.copy()
    op(2, kstep=2)
    expect = before.copy()
    expect[13:15, :] = 0.0
    np.testing.assert_array_equal(imd.cprops, expect)


def test_job_end_of_the_reduced_entry_frees_the_moving_average(tmp_path):
    """A job with one sensor ended by the reduced entry, then a job with
    three: the rebound test of sensor 3 has its own window."""
    start(tmp_path, [IMPACT], sensors=1)
    top.uaccess_iocontrol(3, 0.0)
    assert jd.stepid is None
    start(tmp_path, [IMPACT], sensors=3)
    set_slots(2, s7=2.0)
    for kinc, f in enumerate([10.0, 12.0, 14.0, 16.0, 15.0, 11.0], 1):
        set_slots(2, s1=f)
        op(2, kstep=1, kinc=kinc)
    assert slot(2, 16) == 1.0


# ---------------------------------------------------------------------------
# Ending an increment: reset of the per-increment tables.

def filled_tables():
    ed.nelem = 2
    ed.elemkind = np.array([2, 4], dtype=np.int32)   # a four-node and an eight-node shell
    sd.tnormalstress = np.ones((5, 2))
    sd.tshearstress = np.ones((4, 2, 4, 2))
    nd.nodesmotion = np.ones((6, 8, 2))


def cleared():
    motion = nd.nodesmotion
    t = not sd.tnormalstress.any() and not sd.tshearstress.any() and not motion[:, 4:, 0].any()
    if t:
        # Nodes 1 to 4, and every node of the eight-node shell, are kept.
        assert np.all(motion[:, :4, :] == 1.0) and np.all(motion[:, :, 1] == 1.0)
    else:
        assert np.all(sd.tnormalstress == 1.0) and np.all(motion == 1.0)
    return t


@pytest.mark.parametrize("nupdate,expected", [
    (10, [9, 19, 29]),
    (5, [4, 9, 14, 19, 24, 29]),
    (0, list(range(1, 31))),
    (-5, [4, 9, 14, 19, 24, 29]),
])
def test_reset_schedule_of_explicit_analyses(nupdate, expected):
    jd.nsteps = 1
    jd.stepid = np.array([FATIGUE], dtype=np.int32)
    dbg.nupdate = nupdate
    got = []
    for kinc in range(1, 31):
        filled_tables()
        op(2, kstep=1, kinc=kinc, exflag=1)
        if cleared():
            got.append(kinc)
    assert got == expected
    # Implicit analyses clear at every increment end.
    for kinc in (1, 2, 3):
        filled_tables()
        op(2, kstep=1, kinc=kinc)
        assert cleared()


def test_reset_after_library_writes(tmp_path):
    """Motions written by the library's capture (marked as written) are
    cleared at the increment end like a clear of the whole table."""
    from fe_model import install, reset_state
    reset_state()
    labels = np.array([[1, 2, 3, 4, 5, 6, 7, 8], [2, 9, 10, 3, 11, 12, 13, 6]], dtype=np.int32).T
    install(labels, np.array([2, 2], dtype=np.int32))   # four-node shells with mid-side points
    dbg.nupdate = 0
    t = np.asfortranarray(np.arange(1.0, 1.0 + 3 * 13).reshape(3, 13))
    r = np.asfortranarray(np.ones((3, 13)))
    op(2, kstep=1, kinc=1, exflag=1)   # from here on the writes are marked
    _taviro.elementhandling.getnodesmotion(t, r, np.arange(1, 14, dtype=np.int32))
    op(2, kstep=1, kinc=2, exflag=1)
    motion = nd.nodesmotion
    assert not motion[:, 4:, :].any()
    np.testing.assert_array_equal(motion[:3, :4, 0], t[:, :4])
    np.testing.assert_array_equal(motion[:3, :4, 1], t[:, [1, 8, 9, 2]])
    del motion
    # A second round, now with a view of the table alive.
    held = nd.nodesmotion
    _taviro.elementhandling.getnodesmotion(t, r, np.arange(1, 14, dtype=np.int32))
    op(2, kstep=1, kinc=3, exflag=1)
    assert not held[:, 4:, :].any() and held[:3, :4, :].any()
    reset_state()
