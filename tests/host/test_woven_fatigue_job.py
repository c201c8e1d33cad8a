"""Jobs with the woven-ply fatigue material: the step card read at job start
switches fatigue on per step, job control runs around every increment, and
one point under a plateau load (the first period at full load, the later
ones at 0.35 of it) is driven through `umat_shokrieh` (step time and total
time at the increment start) and through `usermat_shokrieh` (the ANSYS
time: each load step's own time).

Oracle: the same load history must give one state however the host cuts
it -- increments ending on the bottoms of the cycles, a cutback (the record
restored and the increment retried in two), a static step before, the
fatigue step cut in two with or without a static step between -- and
through either entry; the cycle number follows from the multiples of the
period counted by hand (a bottom at every whole period, a cycle start at
every whole period before the end except the first start of the analysis's
fatigue history)."""
import numpy as np
import pytest

import _taviro
from host.drivers import jobctl
from host.harness import F, Job, call, step_card
from shokrieh_driver import plateau, ply_props, step_column

top = _taviro.toplevel
sd = _taviro.shokriehdata
PERIODS, NJMIN, DNF = 10, 1000.0, 25.3


@pytest.fixture(autouse=True)
def shared_state():
    old = float(sd.dnfshok)
    yield
    sd.dnfshok = old


def load(t):
    """Strain of the history at `t` periods into its fatigue steps."""
    return plateau(t, peak=0.011, component=0) * (1.0 if t <= 1.0 else 0.35)


def umat_entry(props):
    def step(kinc, kstep, stress, sv, stran, dstran, time, dtime):
        out = call(top.umat_shokrieh, F(stress), F(sv), 0.0, 0.0, 0.0, 0.0, F(np.zeros(6)), F(np.zeros(6)), 0.0,
                   F(stran), F(dstran), F(time), dtime, 293.0, 0.0, F([0.0]), F([0.0]), "WOVEN".ljust(80), 3, 3,
                   F(props), F(np.zeros(3)), F(np.eye(3)), 1.0, 1.0, F(np.eye(3)), F(np.eye(3)), 1, 1, 1, 1,
                   F([kstep, 1, 0, 0], np.int32), kinc)
        return np.array(out[0]), np.array(out[1])
    return step


# the USERMAT list orders the shear components 12, 23, 13
CYCLIC = [0, 1, 2, 3, 5, 4]


def usermat_entry(props):
    def step(kinc, kstep, stress, sv, stran, dstran, time, dtime):
        s, u = F(np.asarray(stress)[CYCLIC]), F(sv)
        call(top.usermat_shokrieh, 1, 1, 1, 1, 1, kstep, kinc, 3, 3, time[0], dtime, 293.0, 0.0, s, u,
             np.array(0.0), np.array(0.0), np.array(0.0), F(np.asarray(stran)[CYCLIC]),
             F(np.asarray(dstran)[CYCLIC]), F(np.zeros(6)), F(props), F(np.zeros(3)), 0.0, F(np.eye(3)),
             F(np.eye(3)), F(np.zeros(2)), 0, 0, 0, 0, 0, 0, 0, 0)
        return np.array(s)[CYCLIC], np.array(u)
    return step


def run_job(folder, layout, algo, entry, history=load, angle=30.0):
    """`layout`: the steps as (fatigue, increment ends in step time, a tuple
    marking an increment the host cuts back); `history`: the strain at a
    time into the fatigue steps; returns the final record."""
    kinds = [1 if fatigue else 2 for fatigue, _ in layout]
    cols = [step_column(fatigue=1.0 if fatigue else 0.0, algo=algo, period=1.0, tcalc=float(PERIODS),
                        njmin=NJMIN, maxcycle=1e12) for fatigue, _ in layout]
    Job(folder).write(kinds, step=step_card(1, np.column_stack(cols))).activate()
    jobctl(0)
    assert sd.cycleprops.shape == (10, len(layout))
    sd.dnfshok = DNF
    props = ply_props()
    props[148] = angle                     # two ply states at +-angle degrees
    step = entry(props)
    stress, sv, e = np.zeros(6), np.zeros(312), np.zeros(6)
    total, load_t = 0.0, 0.0
    for kstep, (fatigue, ends) in enumerate(layout, start=1):
        t0, kinc = 0.0, 0
        for t1 in ends:
            cut = isinstance(t1, tuple)
            t_end = t1[0] if cut else t1
            kinc += 1
            nxt = history(load_t + t_end - t0) if fatigue else np.zeros(6)
            jobctl(1, kstep, kinc, t_end - t0, (t0, total))
            s_new, sv_new = step(kinc, kstep, stress, sv, e, nxt - e, (t0, total), t_end - t0)
            if cut:                        # the host cuts back: the record and stress stay as they were
                kinc -= 1
                continue
            jobctl(2, kstep, kinc, t_end - t0, (t_end, total + t_end - t0))
            stress, sv = s_new, sv_new
            load_t += (t_end - t0) if fatigue else 0.0
            total += t_end - t0
            e, t0 = nxt, t_end
    jobctl(3)
    return sv


Q = [k / 4 for k in range(1, 41)]
H = [k / 2 for k in range(1, 21)]
LAYOUTS = {
    "4 per period": [(True, Q)],
    "2 per period": [(True, H)],
    "2 per period, cutback in the first period": [(True, [0.5, (1.0,), 0.75, 1.0] + H[2:])],
    "2 per period, cutback in the seventh": [(True, H[:12] + [(7.0,), 6.75, 7.0] + H[14:])],
    "static step before": [(False, [1.0]), (True, H)],
    "cut in two": [(True, Q[:16]), (True, Q[:24])],
    "cut in two, static step between": [(True, H[:10]), (False, [0.5, 1.0]), (True, Q[:20])],
}


@pytest.mark.parametrize("algo,n_end", [(0, 1 + PERIODS), (1, 1 + NJMIN * PERIODS), (4, 1 + 26 * (PERIODS - 1)),
                                        (7, 1 + 26 * (PERIODS - 1))])
def test_one_fatigue_history_gives_one_record_through_every_cut_step_and_entry(tmp_path, algo, n_end):
    """Ten periods: the cycle number counted by hand (algorithm 0 one per
    bottom, 1 the constant jump 1000 per bottom, 4 and 7 ceil(25.3) per
    start after the first), and the same record -- cycle numbers, lives,
    retained ratios, the running cycle -- from every layout and both
    entries."""
    ref = run_job(tmp_path / "ref", LAYOUTS["4 per period"], algo, umat_entry)
    assert ref[1] == ref[78] == n_end
    assert ref[47] > 0.0 and ref[60] < 1.0              # life of 11 and E1 of ply state 1
    for i, (name, layout) in enumerate(LAYOUTS.items()):
        for entry in (umat_entry, usermat_entry):
            sv = run_job(tmp_path / f"{i}{entry.__name__}", layout, algo, entry)
            assert sv[1] == sv[78] == n_end, (name, entry.__name__)
            np.testing.assert_allclose(sv[:156], ref[:156], rtol=1e-12, atol=1e-300, err_msg=name)


@pytest.mark.parametrize("algo", [1, 4])
@pytest.mark.parametrize("ends", [[1.2, 1.5, 2.2, 2.5, 3.4, 4.0], [0.3, 1.6, 2.5, 2.75, 4.0]],
                         ids=["passing 1.2 to 4", "passing from 0.3"])
def test_increments_that_pass_the_bottoms_give_one_record_through_both_entries(tmp_path, algo, ends):
    """Increments that pass the bottoms (their end stress belongs to the
    next cycle): the two entries see the same step times and give the same
    record, whatever total time each passes (the ANSYS adapter's is the
    largest double)."""
    ref = run_job(tmp_path / "umat", [(True, ends)], algo, umat_entry)
    got = run_job(tmp_path / "usermat", [(True, ends)], algo, usermat_entry)
    assert ref[1] == got[1] == (1 + NJMIN * 4 if algo == 1 else 1 + 26 * 3)
    np.testing.assert_allclose(got[:156], ref[:156], rtol=1e-13, atol=1e-300)


def random_history(rng, periods):
    """Plateau cycles whose peaks (e11, e22, g12) change at random from
    period to period: 0 up to phase 0.15, the peak from 0.2 to 0.8, 0 again
    from 0.85."""
    peaks = np.zeros((periods + 1, 6))
    peaks[:, 0] = rng.uniform(-0.004, 0.008, periods + 1)
    peaks[:, 1] = rng.uniform(-0.0015, 0.002, periods + 1)
    peaks[:, 3] = rng.uniform(-0.003, 0.003, periods + 1)

    def history(t):
        k = min(int(np.floor(t + 1e-9)), periods)
        return np.interp(t - k, [0.0, 0.15, 0.2, 0.8, 0.85, 1.0], [0, 0, 1, 1, 0, 0]) * peaks[k]
    return history


def random_ends(rng, first, last, cutbacks):
    """Increment ends of periods first..last in the step's own time: one to
    three on each plateau, up to two where the load is back at 0, every
    whole period; with `cutbacks` some increments are first tried longer
    (over up to two and a half periods) and cut back."""
    ends = []
    for k in range(first, last):
        for t in sorted(rng.uniform(0.25, 0.75, rng.integers(1, 4))) + sorted(rng.uniform(0.9, 1.0, rng.integers(0, 3))):
            ends.append(float(k - first + t))
        ends.append(float(k + 1 - first))
    if not cutbacks:
        return ends
    out = []
    for t in ends:
        if rng.random() < 0.2:
            out.append((t + float(rng.uniform(0.05, 2.5)),))
        out.append(t)
    return out


@pytest.mark.parametrize("algo,seed", [(0, 3), (1, 7), (4, 5), (7, 6)])
def test_random_histories_give_one_record_through_random_cuts_steps_and_entries(tmp_path, algo, seed):
    """Random cycle peaks over 3 to 5 periods and random increments that end
    on the plateaus, at 0 and on every bottom, with cutbacks over several
    bottoms, a static step before, or the fatigue step cut in two at a
    random period with a static step between: one record (two increments
    per period through `umat_shokrieh` the reference) through both
    entries."""
    rng = np.random.default_rng(seed)
    periods = int(rng.integers(3, 6))
    history, angle, split = random_history(rng, periods), float(rng.choice([0.0, 30.0])), int(rng.integers(1, periods))
    even = [k / 2 for k in range(1, 2 * periods + 1)]
    ref = run_job(tmp_path / "ref", [(True, even)], algo, umat_entry, history, angle)
    assert ref[1] > 1.0 and ref[47] > 0.0
    layouts = {
        "random cut": [(True, random_ends(rng, 0, periods, False))],
        "cutbacks": [(True, random_ends(rng, 0, periods, True))],
        "static step before": [(False, [0.5, 1.0]), (True, random_ends(rng, 0, periods, True))],
        "cut in two, static step between": [(True, random_ends(rng, 0, split, True)), (False, [1.0]),
                                            (True, random_ends(rng, split, periods, True))],
    }
    for i, (name, layout) in enumerate(layouts.items()):
        for entry in (umat_entry, usermat_entry):
            sv = run_job(tmp_path / f"{i}{entry.__name__}", layout, algo, entry, history, angle)
            assert sv[1] == ref[1] and sv[78] == ref[78], (name, entry.__name__)
            np.testing.assert_allclose(sv[:156], ref[:156], rtol=1e-12, atol=1e-300, err_msg=name)
