"""A short implicit job with the resin material: one fatigue step whose step
card switches fatigue on, a point under a triangular strain cycle, job
control around every increment.

Oracle: the cycle path written out here from its rules -- a cycle completes
when the step time (at the increment start) is a whole number of load
periods in milliseconds or has passed the cycle counter, and the total time
is not 0; the extremes of the normalised equivalent fatigue stress of the
calls since the last completion give the life increment of
`fatigue.getfatiguelife`; the constant cycle jump (algorithm 1) advances
the cycle number by the smallest jump after every completed cycle."""
import numpy as np
import pytest

import _taviro
from host.drivers import jobctl
from host.harness import Job, call, step_card
from host.points import resin_step
from test_toplevel_resin import ISO, TEMP, cycle_column, shared_state  # noqa: F401

sd = _taviro.shokriehdata
fat = _taviro.fatigue
HUGE = np.finfo(float).max
PERIOD, DT, AMP, NJMIN = 1.0, 0.25, 0.012, 2.0e5
NINC = 22


def nint(x):
    return int(np.sign(x) * np.floor(abs(x) + 0.5))


def triangle(t):
    """Strain 11 of the load cycle: 0 at whole periods, AMP at half periods."""
    return AMP * (1 - abs(2 * ((t / PERIOD) % 1.0) - 1))


def run_job(folder, switch):
    job = Job(folder).write([1], step=step_card(1, cycle_column(fatigue=switch, algo=1, period=PERIOD,
                                                                tcalc=NINC * DT, njmin=NJMIN)[:, None]))
    job.activate()
    jobctl(0)
    assert sd.cycleprops.shape == (10, 1) and sd.cycleprops[1, 0] == switch
    _taviro.materialdata.modelid = 1
    step = resin_step(ISO, temp=TEMP)
    stress, stran, sv = np.zeros(6), np.zeros(6), np.zeros(22)
    calls = []
    for kinc in range(1, NINC + 1):
        t = (kinc - 1) * DT
        jobctl(1, 1, kinc, DT, (t, t))
        target = np.array([triangle(kinc * DT), 0, 0, 0, 0, 0])
        stress, sv, _ = step(kinc, stress, sv, stran, target - stran, (t, t), DT)
        stran = target
        jobctl(2, 1, kinc, DT, (t + DT, t + DT))
        calls.append(((t, t), stress.copy(), sv.copy()))
    r_crit = np.array(_taviro.materialdata.r_crit)  # the job's end clears the material tables
    jobctl(3)
    return calls, r_crit


def predicted(calls, r_crit):
    """Slots 1, 6, 9, 13, 20 after every call by the cycle path's rules."""
    _taviro.materialdata.r_crit = np.asfortranarray(r_crit)
    *_, xt, xc, npow, aw, ew = _taviro.resin.getresinproperties(ISO, TEMP, 1)
    counter, hi, lo, life, n, njimp, nf = 1.0, -HUGE, HUGE, 0.0, 1.0, 1.0, 0.0
    out = []
    for (t1, t2), stress, _ in calls:
        eq = np.array(0.0)
        call(fat.getequivalentfatiguestress, np.asfortranarray(stress), xt, xc, npow, eq)
        hi, lo = max(hi, float(eq) / xt), min(lo, float(eq) / xt)
        m = nint(1000 * t1) % nint(1000 * PERIOD)
        if (m == 0 or t1 / PERIOD >= counter) and t2 != 0.0:
            counter += 1
            nfa, lifea = np.array(0.0), np.array(life)
            call(fat.getfatiguelife, lo, hi, aw, ew, 0.0, njimp, nfa, lifea, 1)
            nf, life = float(nfa), float(lifea)
            njimp = NJMIN
            n += njimp
            hi, lo = -HUGE, HUGE
        out.append((n, life, njimp if n > 1 else 0.0, nf, counter))
    return np.array(out)


@pytest.mark.parametrize("switch", [1.0, 0.0])
def test_fatigue_step_counts_cycles_and_life_as_the_cycle_path_predicts(tmp_path, switch):
    calls, r_crit = run_job(tmp_path, switch)
    states = np.array([c[2] for c in calls])
    if switch == 0.0:  # no fatigue: counter, life and cycle number stay as initialised
        assert np.all(states[:, 19] == 1.0) and np.all(states[:, 5] == 0.0) and np.all(states[:, 0] == 1.0)
        return
    want = predicted(calls, r_crit)
    np.testing.assert_array_equal(states[:, 0], want[:, 0])          # cycle number
    np.testing.assert_allclose(states[:, 5], want[:, 1], rtol=1e-13)  # life
    np.testing.assert_array_equal(states[:, 8], want[:, 2])          # cycle jump
    np.testing.assert_allclose(states[:, 12], want[:, 3], rtol=1e-13)  # cycles to failure
    np.testing.assert_array_equal(states[:, 19], want[:, 4])         # cycle counter
    # cycles completed: the whole periods of step time passed at the increment starts
    assert states[-1, 19] - 1 == int(((NINC - 1) * DT) // PERIOD)
    # life reaches 1 within the job: the point is marked failed from then on
    failed = np.flatnonzero(states[:, 5] == 1.0)
    assert failed.size and np.all(states[failed[0]:, 17] == 1.0) and np.all(states[failed[0]:, 11] == HUGE)
    assert np.all(states[:failed[0], 17] == 0.0)
    assert np.all(np.diff(states[:, 5]) >= 0.0)
    # after failure the stress comes from the degraded stiffness: far below the intact one
    intact = [c[1][0] for c in calls[:4]]
    later = [c[1][0] for c in calls[failed[0] + 1:]]
    assert max(abs(x) for x in later) < 0.1 * max(intact)
