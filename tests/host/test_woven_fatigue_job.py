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


def run_job(folder, layout, algo, entry):
    """`layout`: the steps as (fatigue, increment ends in step time, a tuple
    marking an increment the host cuts back); returns the final record."""
    kinds = [1 if fatigue else 2 for fatigue, _ in layout]
    cols = [step_column(fatigue=1.0 if fatigue else 0.0, algo=algo, period=1.0, tcalc=float(PERIODS),
                        njmin=NJMIN, maxcycle=1e12) for fatigue, _ in layout]
    Job(folder).write(kinds, step=step_card(1, np.column_stack(cols))).activate()
    jobctl(0)
    assert sd.cycleprops.shape == (10, len(layout))
    sd.dnfshok = DNF
    props = ply_props()
    props[148] = 30.0                      # two ply states at +-30 degrees
    step = entry(props)
    stress, sv, e = np.zeros(6), np.zeros(312), np.zeros(6)
    total, load_t = 0.0, 0.0
    for kstep, (fatigue, ends) in enumerate(layout, start=1):
        t0, kinc = 0.0, 0
        for t1 in ends:
            cut = isinstance(t1, tuple)
            t_end = t1[0] if cut else t1
            kinc += 1
            nxt = load(load_t + t_end - t0) if fatigue else np.zeros(6)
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
