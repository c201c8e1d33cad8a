"""A short implicit job with the resin material: one fatigue step whose step
card switches fatigue on, a point under a triangular strain cycle, job
control around every increment; uniform or uneven increments, some of them
cut back (the host discards an attempt and repeats from the saved record).

Oracle: the cycle path written out here from its rules, in exact fractions
-- every whole load period up to the end of an increment completes one
cycle there, once (the job's start is none); the extremes of the
normalised equivalent fatigue stress of the calls since the last completion
give the life increment of `fatigue.getfatiguelife` of each cycle; the
constant cycle jump (algorithm 1) advances the cycle number by the smallest
jump after every completed cycle."""
from fractions import Fraction as Fr
import math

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
PERIOD, AMP, NJMIN = 1.0, 0.012, 2.0e5
INCREMENTS = {   # the job's increments (exact fractions of a second)
    "uniform": [Fr(1, 4)] * 22,
    "uneven": [Fr(x) for x in ["0.3", "0.45", "1.25", "0.2", "2.6", "0.05", "0.9", "0.15", "0.6"]],
}


def triangle(t):
    """Strain 11 of the load cycle: 0 at whole periods, AMP at half periods."""
    return AMP * (1 - abs(2 * ((t / PERIOD) % 1.0) - 1))


def run_job(folder, switch, increments, cutbacks=()):
    tcalc = float(sum(increments))
    job = Job(folder).write([1], step=step_card(1, cycle_column(fatigue=switch, algo=1, period=PERIOD,
                                                                tcalc=tcalc, njmin=NJMIN)[:, None]))
    job.activate()
    jobctl(0)
    assert sd.cycleprops.shape == (10, 1) and sd.cycleprops[1, 0] == switch
    _taviro.materialdata.modelid = 1
    step = resin_step(ISO, temp=TEMP)
    stress, stran, sv = np.zeros(6), np.zeros(6), np.zeros(22)
    calls, t = [], Fr(0)
    for kinc, dt in enumerate(increments, start=1):
        jobctl(1, 1, kinc, float(dt), (float(t), float(t)))
        if kinc in cutbacks:   # an attempt of twice the increment fails; the host repeats from the record
            target = np.array([triangle(float(t + 2 * dt)), 0, 0, 0, 0, 0])
            step(kinc, stress.copy(), sv.copy(), stran, target - stran, (float(t), float(t)), float(2 * dt))
        target = np.array([triangle(float(t + dt)), 0, 0, 0, 0, 0])
        stress, sv, _ = step(kinc, stress, sv, stran, target - stran, (float(t), float(t)), float(dt))
        stran = target
        jobctl(2, 1, kinc, float(dt), (float(t + dt), float(t + dt)))
        calls.append(((t, t, dt), stress.copy(), sv.copy()))
        t += dt
    r_crit = np.array(_taviro.materialdata.r_crit)  # the job's end clears the material tables
    jobctl(3)
    return calls, r_crit


def predicted(calls, r_crit):
    """Slots 1, 6, 9, 13, 20 after every call by the cycle path's rules."""
    _taviro.materialdata.r_crit = np.asfortranarray(r_crit)
    *_, xt, xc, npow, aw, ew = _taviro.resin.getresinproperties(ISO, TEMP, 1)
    counter, hi, lo, life, n, njimp, nf = 1.0, -HUGE, HUGE, 0.0, 1.0, 1.0, 0.0
    out = []
    for (t1, t2, dt), stress, _ in calls:
        eq = np.array(0.0)
        call(fat.getequivalentfatiguestress, np.asfortranarray(stress), xt, xc, npow, eq)
        hi, lo = max(hi, float(eq) / xt), min(lo, float(eq) / xt)
        complete = math.floor((t1 + dt) / Fr(PERIOD))   # whole periods at the increment's end
        if complete >= counter:
            for _ in range(complete - int(counter) + 1):
                counter += 1
                nfa, lifea = np.array(0.0), np.array(life)
                call(fat.getfatiguelife, lo, hi, aw, ew, 0.0, njimp, nfa, lifea, 1)
                nf, life = float(nfa), float(lifea)
                njimp = NJMIN
                n += njimp
            hi, lo = -HUGE, HUGE
        out.append((n, life, njimp if n > 1 else 0.0, nf, counter))
    return np.array(out)


@pytest.mark.parametrize("cutbacks", [(), (3, 5)], ids=["straight", "cutbacks"])
@pytest.mark.parametrize("increments", INCREMENTS)
@pytest.mark.parametrize("switch", [1.0, 0.0])
def test_fatigue_step_counts_cycles_and_life_as_the_cycle_path_predicts(tmp_path, switch, increments, cutbacks):
    calls, r_crit = run_job(tmp_path, switch, INCREMENTS[increments], cutbacks)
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
    # cycles completed: the whole periods the job has passed at its end
    assert states[-1, 19] - 1 == math.floor(sum(INCREMENTS[increments]) / Fr(PERIOD))
    assert np.all(np.diff(states[:, 5]) >= 0.0)
    if increments != "uniform":
        return
    # life reaches 1 within the job: the point is marked failed from then on
    failed = np.flatnonzero(states[:, 5] == 1.0)
    assert failed.size and np.all(states[failed[0]:, 17] == 1.0) and np.all(states[failed[0]:, 11] == HUGE)
    assert np.all(states[:failed[0], 17] == 0.0)
    # after failure the stress comes from the degraded stiffness: far below the intact one
    intact = [c[1][0] for c in calls[:4]]
    later = [c[1][0] for c in calls[failed[0] + 1:]]
    assert max(abs(x) for x in later) < 0.1 * max(intact)
