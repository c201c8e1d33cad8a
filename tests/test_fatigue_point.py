"""The Shokrieh-Lessard fatigue material point `fatigue.getshokrieh`, run by
the solver-free driver of shokrieh_driver.py."""
import math
from fractions import Fraction

import numpy as np
import pytest
from hypothesis import given, settings, strategies as st

import _taviro
from conftest import error_message
from shokrieh_driver import (CUTBACK, HUGE, STEADY, UNIFORM, Point, fresh_state, plateau, ply_props, set_steps,
                             step_column)

fat = _taviro.fatigue
eh = _taviro.errorhandling
sd = _taviro.shokriehdata
lam = _taviro.lamina


@pytest.fixture(autouse=True)
def shared_state():
    old = (sd.cycleprops, sd.cycles, float(sd.dnfshok), int(_taviro.jobdata.nsteps), int(_taviro.debugdata.edebug))
    _taviro.debugdata.edebug = 0
    sd.dnfshok = 0.0
    yield
    sd.cycleprops, sd.cycles = old[0], old[1]
    sd.dnfshok = old[2]
    _taviro.jobdata.nsteps = old[3]
    _taviro.debugdata.edebug = old[4]


def static_step():
    set_steps(step_column(fatigue=0.0)[:, None], nsteps=1)


def nye(e1, e2, e3, g12, g13, g23, nu12, nu13, nu23):
    return lam.getnyestiffnessmatrix(np.array([e1, e2, e3, nu12, nu13, nu23, g12, g13, g23]), 6, psflag=0)


def test_fresh_state_below_the_strengths_gives_the_secant_stiffness():
    static_step()
    eta = 40.0
    props = ply_props(eta=eta)
    p = Point(props, temp=343.0)           # halfway between the two sets (equal sets here)
    stran = np.array([1e-3, 5e-4, 0.0, 6e-3, -2e-3, 1e-3])
    dstran = np.array([1e-4, 0.0, 0.0, 1e-3, 0.0, 0.0])
    ddsdde = p.increment(stran, dstran, 0.0, 0.0, 0.1)
    g12 = 4.6e3 / (1 + eta * abs(stran[3] + dstran[3]))   # Kaestner secant
    g13 = 4.6e3 / (1 + eta * abs(stran[4] + dstran[4]))
    want = nye(140e3, 9e3, 9e3, g12, g13, 3.1e3, 0.3, 0.3, 0.45)
    np.testing.assert_allclose(ddsdde, want, rtol=1e-13)
    np.testing.assert_allclose(p.stress, want @ (stran + dstran), rtol=1e-13)
    np.testing.assert_allclose(p.statev[52:58], p.stress, rtol=1e-15)
    assert p.statev[1] < 1 and p.statev[44] == 0 and p.statev[45] == 0
    np.testing.assert_array_equal(p.statev[58:73], 1.0)
    assert int(eh.errstat) == 0


def test_static_step_keeps_the_cycle_slots_and_never_resets():
    static_step()
    p = Point(ply_props())
    before = p.statev.copy()
    p.run_periods([0.003, 0.002, 0, 0.002, 0, 0], 3)
    for s in [0, 43, 75] + list(range(46, 52)):
        assert p.statev[s] == before[s], s
    # The peaks only ever grow: no reset in a static step.
    peaks = np.array([h[19:25] for h in p.history])
    assert np.all(np.diff(peaks, axis=0) >= 0)


def test_temperature_range_of_the_first_increment():
    static_step()
    p = Point(ply_props(), temp=300.0)
    p.increment(np.zeros(6), np.full(6, 1e-5), 0.0, 0.0, 0.1, dtemp=-4.0)
    assert (p.statev[73], p.statev[74]) == (296.0, 300.0)
    p.increment(np.full(6, 1e-5), np.zeros(6), 0.1, 0.1, 0.1, dtemp=10.0)
    assert (p.statev[73], p.statev[74]) == (296.0, 306.0)


def test_fibre_failure_degrades_within_the_increment():
    static_step()
    p = Point(ply_props(degr=0.01, eta=30.0))
    stran = np.array([0.02, 0, 0, 0.001, 0, 0])       # s11 ~ 2800 > Xt1
    ddsdde = p.increment(np.zeros(6), stran, 0.0, 0.0, 0.1)
    assert p.statev[1] == 1.0 and p.statev[44] == 1.0
    undamaged = nye(140e3, 9e3, 9e3, 4.6e3 / (1 + 30 * 0.001), 4.6e3, 3.1e3, 0.3, 0.3, 0.45)
    np.testing.assert_allclose(p.statev[52:58], undamaged @ stran, rtol=1e-13)
    # Damaged: every modulus and Poisson ratio at 1 %, shear law off.
    np.testing.assert_allclose(ddsdde, nye(1400, 90, 90, 46, 46, 31, 0.003, 0.003, 0.0045), rtol=1e-12)
    np.testing.assert_allclose(p.stress, ddsdde @ stran, rtol=1e-13)
    np.testing.assert_allclose(p.statev[58:73], 0.01, rtol=1e-13)


@pytest.mark.parametrize("angle0,e22", [(0.0, -0.004), (-1.0, -0.004), (-1.0, -0.03)])
def test_fracture_angle_is_handed_to_the_matrix_criterion(angle0, e22):
    static_step()
    p = Point(ply_props())
    p.statev[3] = angle0
    stran = np.array([0.0, e22, 0.0, 0.004, 0.0, 0.0])
    p.increment(np.zeros(6), stran, 0.0, 0.0, 0.1)
    s = p.statev[52:58]
    rmc, theta, _ = _taviro.mccollection.mcrckpuck(s[1], s[2], s[3], s[4], s[5], 60.0, 200.0, 90.0,
                                                   outtheta=angle0, sainc=1.0)
    assert p.statev[3] == theta and p.statev[2] == pytest.approx(min(1.0, rmc))
    # The criterion reports an angle for a failed point when asked for one.
    assert (theta != angle0) == (angle0 < 0 and rmc >= 1)


def test_scripted_history_with_constant_jumps():
    set_steps(step_column(algo=1, period=1.0, njmin=10.0)[:, None], nsteps=1)
    p = Point(ply_props())
    amp = np.array([0.004, 0.002, 0.0, 0.004, 0.0, 0.0])
    p.run_periods(amp, 3, per_period=4)
    h = np.array(p.history)
    # Bottoms at te = 1, 2, 3 (increments 4, 8, 12): the cycle jumps by 10.
    assert list(h[:, 0]) == [1, 1, 1, 11, 11, 11, 11, 21, 21, 21, 21, 31]
    assert list(h[:, 43]) == [1, 1, 1, 10, 10, 10, 10, 10, 10, 10, 10, 10]
    # Reset at each bottom (total time > 0.5): peaks 0, bottoms the largest double.
    for k in (3, 7, 11):
        np.testing.assert_array_equal(h[k, 19:25], 0.0)
        np.testing.assert_array_equal(h[k, 25:31], HUGE)
        np.testing.assert_array_equal(h[k, 37:43], HUGE)
        assert h[k, 75] == 293.0 and h[k, 76] < HUGE
    # The moduli drop at each bottom and never rise.
    de = h[:, 58:64]
    assert np.all(np.diff(de, axis=0) <= 0) and de[-1, 0] < de[3, 0] < 1.0
    assert np.all(h[:, 46:52] >= 0) and h[-1, 46] > h[3, 46]


def test_peak_and_bottom_slots_within_a_cycle():
    static_step()
    p = Point(ply_props())
    xt = np.array([2000.0, 60.0, 60.0, 90.0, 90.0, 70.0])
    xc = np.array([-1200.0, -200.0, -200.0, 90.0, 90.0, 70.0])
    strains = [np.array([0.002, 0.001, 0, 0.002, 0, 0]), np.array([-0.003, -0.002, 0, -0.001, 0, 0]),
               np.array([0.001, 0.0005, 0, 0.0, 0, 0])]
    prev, stresses = np.zeros(6), []
    for e in strains:
        p.increment(prev, e - prev, 0.0, 0.0, 0.1)
        stresses.append(p.stress.copy())
        prev = e
    s = np.array(stresses)
    np.testing.assert_allclose(p.statev[19:25], np.maximum(0.0, (s / xt).max(axis=0)), rtol=1e-14)
    np.testing.assert_allclose(p.statev[25:31], np.minimum(0.0, (s / xt).min(axis=0)), rtol=1e-14)
    # The compressive ratios are signed (compression negative): the bottom is
    # the compressive peak, the shear components count both ways.
    rc = s / np.abs(xc)
    np.testing.assert_allclose(p.statev[31:37], np.maximum(0.0, rc.max(axis=0)), rtol=1e-14)
    np.testing.assert_allclose(p.statev[37:43], np.minimum(0.0, rc.min(axis=0)), rtol=1e-14)
    assert np.all(p.statev[37:40][:2] < 0) and p.statev[40] < 0     # 11, 22 and 12 went into compression


def test_bottoms_only_at_multiples_of_the_period_and_reset_past_half_a_period():
    set_steps(step_column(algo=1, period=0.2, njmin=5.0)[:, None], nsteps=1)
    p = Point(ply_props())
    amp = np.array([0.003, 0.001, 0, 0.002, 0, 0])
    # Period 0.2, increments of 0.05: bottoms at te = 0.2, 0.4, 0.6, 0.8.
    p.run_periods(amp, 4, per_period=4, period=0.2)
    h = np.array(p.history)
    assert list(h[:, 0]) == [1, 1, 1, 6, 6, 6, 6, 11, 11, 11, 11, 16, 16, 16, 16, 21]
    # Every bottom increment starts past half a period (0.1): each resets.
    for k in (3, 7, 11, 15):
        assert h[k, 19] == 0 and h[k, 25] == HUGE
    assert all(h[k, 19] > 0 for k in (0, 1, 2, 4))


UNITS = {"s": 1.0, "min": 1 / 60, "h": 1 / 3600}


def triangles(peak, cycles, per_period=4):
    """Strains at the increment ends of triangular cycles 0 -> peak -> 0."""
    phase = np.arange(1, cycles * per_period + 1) / per_period % 1.0
    return np.outer(1.0 - np.abs(2.0 * phase - 1.0), peak)


def unit_history(period, summed=False, cycles=6, per_period=4):
    """Six triangular cycles to e = (0.008, -0.0015, 0, 0, 0, 0), algorithm 1
    with a constant jump of 100, with the period `period` in the unit of the
    step and total times; `summed` adds the step time up increment by
    increment, as a host does."""
    set_steps(step_column(algo=1, period=period, tcalc=cycles * period, njmin=100.0)[:, None], nsteps=1)
    p = Point(ply_props())
    dt = period / per_period
    prev, t = np.zeros(6), 0.0
    for k, e in enumerate(triangles(np.array([0.008, -0.0015, 0, 0, 0, 0]), cycles, per_period)):
        p.increment(prev, e - prev, t, t, dt)
        prev, t = e, (t + dt if summed else (k + 1) * dt)
    assert int(eh.errstat) == 0
    return np.array(p.history)


@pytest.mark.parametrize("summed", [False, True], ids=["exact", "summed"])
@pytest.mark.parametrize("unit", list(UNITS))
@pytest.mark.parametrize("period", [0.1, 0.5, 1.0, 60.0])
def test_the_same_history_in_any_period_and_time_unit(period, unit, summed):
    """The same strains increment by increment: a 10 Hz test in seconds, a
    1 Hz test in minutes or hours and a period of one time unit give the same
    77 slots at every increment (the bottoms, the starts and the reset of the
    running cycle are judged in periods)."""
    ref = unit_history(1.0)
    h = unit_history(period * UNITS[unit], summed)
    np.testing.assert_allclose(h, ref, rtol=1e-9, atol=0.0)
    # six bottoms of 100 cycles; every bottom increment starts past half a
    # period, so every cycle is judged by its own peaks
    assert list(h[3::4, 0]) == [101, 201, 301, 401, 501, 601]
    np.testing.assert_array_equal(h[3::4, 19:25], 0.0)
    assert h[-1, 58] < h[3, 58] < 1.0


@pytest.mark.parametrize("period", [1.0, 1 / 60, 0.37, 1 / 3600])
@pytest.mark.parametrize("gap", [0.0, 1e-12, 4e-10])
def test_a_multiple_met_by_short_increments_is_one_bottom_and_one_start(period, gap):
    """Increments that end short of the multiple by less than the tolerance
    (1e-9 of the periods), or meet it with a zero increment: one bottom and
    one cycle start per multiple (algorithm 1 jumps 10 at a bottom,
    algorithm 7 ceil(9) at a start)."""
    times = np.array([0.0, 0.5, 1.0 - gap, 1.0, 1.0, 1.5, 2.0 - gap, 2.0, 2.5])
    bottoms = run_times(times, 1, period=period)
    assert [h[0] for h in bottoms.history] == [1, 11, 11, 11, 11, 21, 21, 21]
    starts = run_times(times, 7, period=period)
    assert starts.statev[0] == 1 + 9 * 2
    assert int(eh.errstat) == 0


def test_exponential_and_table_jumps():
    # Algorithm 2: jumps follow exp(k t).
    set_steps(step_column(algo=2, period=1.0, tcalc=4.0, maxcycle=1000.0)[:, None], nsteps=1)
    p = Point(ply_props())
    p.run_periods([0.003, 0.001, 0, 0.002, 0, 0], 3)
    k = np.log(1000.0) / 3.0
    # The counter gets the start of the period that ends: 0, 1, 2.
    want = [max(1, round(np.exp(k * t)) - round(np.exp(k * (t - 1)))) for t in (0.0, 1.0, 2.0)]
    assert [p.history[i][43] for i in (3, 7, 11)] == want
    assert p.history[-1][0] == 1 + sum(want)
    # Algorithm 3: to the tabulated cycle of the period.
    set_steps(step_column(algo=3, period=4.0, tcalc=12.0, rows=3)[:, None], cycles=[[50.0], [300.0], [900.0]],
              nsteps=1)
    p = Point(ply_props())
    p.run_periods([0.003, 0.001, 0, 0.002, 0, 0], 3, per_period=4, period=4.0)
    # The counter gets 0, 4, 8 at the bottoms: periods 1, 2, 3.
    assert [p.history[i][0] for i in (3, 7, 11)] == [50.0, 300.0, 900.0]
    assert int(eh.errstat) == 0


@pytest.mark.parametrize("algo,dnf,jump", [(7, 2.2, 3.0), (4, 0.0, 1.0), (4, 4.5, 5.0)])
def test_jumps_at_the_cycle_start(algo, dnf, jump):
    """Three periods of a first fatigue step, then three of a second one:
    the starts at step times 1 and 2 jump in both steps; the start of the
    first step (total time 5 here) begins no counted cycle, the start of the
    second does (the point has evaluated a bottom before)."""
    col = step_column(algo=algo, period=1.0, maxcycle=1e9)
    set_steps(np.column_stack([col, col]), nsteps=2)
    sd.dnfshok = dnf
    p = Point(ply_props())
    p.run_periods([0.003, 0.001, 0, 0.002, 0, 0], 3, t_total0=5.0)
    p.run_periods([0.003, 0.001, 0, 0.002, 0, 0], 3, t_total0=8.0, step=2)
    h = np.array(p.history)
    # Cycle starts at increments 5, 9 (step 1) and 13, 17, 21 (step 2).
    counted = [4, 8, 12, 16, 20]
    assert list(h[:, 0]) == [1 + jump * sum(1 for c in counted if c <= k) for k in range(24)]
    assert h[0, 43] == 1.0 and h[4, 43] == jump
    assert int(eh.errstat) == 0


def history(algo, periods=20, **kw):
    set_steps(step_column(algo=algo, period=1.0, **kw)[:, None], nsteps=1)
    p = Point(ply_props())
    p.run_periods([0.003, 0.001, 0, 0.004, 0, 0], periods)
    return np.array(p.history)


@pytest.mark.parametrize("algo", [0, 6])
@pytest.mark.parametrize("times", [UNIFORM, CUTBACK, STEADY], ids=["uniform", "cutback", "steady 0.3"])
def test_algorithms_0_and_6_count_every_completed_cycle(algo, times):
    """After every increment the cycle number is 1 plus the whole periods its
    end has reached (counted here from the times), whether the increments
    end on whole periods or pass them; cycle by cycle as the constant jump
    of 1 (algorithm 1): the same jumps, retained ratios and life fractions."""
    h = np.array(run_times(times, algo).history)
    assert int(eh.errstat) == 0
    reached = np.floor(times[1:] + 1e-9)
    np.testing.assert_array_equal(h[:, 0], 1.0 + reached)
    np.testing.assert_array_equal(h[:, 43], 1.0)
    ref = np.array(run_times(times, 1, njmin=1.0).history)
    # Algorithm 6 also stores its allowable jump in slot 77, and only there differs.
    keep = [k for k in range(77) if k != 76]
    np.testing.assert_array_equal(h[:, keep], ref[:, keep])
    bottoms = np.flatnonzero(np.diff(np.concatenate([[0.0], reached])))
    assert len(bottoms) == 10
    assert np.all(np.diff(h[bottoms, 59]) < 0)   # E2 degrades at every bottom (frozen at cycle 1 otherwise)
    assert h[-1, 76] < HUGE                      # the allowable jump is still evaluated


@pytest.mark.parametrize("algo", [8, 9, -1])
def test_values_outside_the_step_card_algorithms_keep_the_cycle(algo):
    h = history(algo, periods=2)
    assert np.all(h[:, 0] == 1.0) and np.all(h[:, 43] == 1.0)
    assert int(eh.errstat) == 0
    assert h[-1, 76] < HUGE


def run_times(times, algo, dnf=9.0, period=1.0, njmin=10.0, **kw):
    """The plateau load through increments between `times` (in periods),
    the step and total times in units of which the period is `period`."""
    set_steps(step_column(algo=algo, period=period, njmin=njmin, maxcycle=1e9, **kw)[:, None], nsteps=1)
    sd.dnfshok = dnf
    p = Point(ply_props())
    for t0, t1 in zip(times[:-1], times[1:]):
        p.increment(plateau(t0), plateau(t1) - plateau(t0), t0 * period, t0 * period, t1 * period - t0 * period)
    return p


@pytest.mark.parametrize("algo,n_end", [(1, 1 + 10 * 10), (4, 1 + 9 * (9 + 1)), (7, 1 + 9 * 9)])
@pytest.mark.parametrize("times", [CUTBACK, STEADY], ids=["cutback", "steady 0.3"])
def test_bottoms_and_cycle_starts_after_a_cutback(algo, n_end, times):
    """Ten load periods: ten bottoms (algorithm 1, jump 10) and nine cycle
    starts after the first (algorithm 4: trunc(9) + 1, algorithm 7: ceil(9)),
    whether the increments end on whole periods or not."""
    ref = run_times(UNIFORM, algo)
    p = run_times(times, algo)
    assert ref.statev[0] == n_end and p.statev[0] == n_end
    assert ref.statev[47] > 0.0                              # life consumed in the 22 component
    np.testing.assert_allclose(p.statev[46:52], ref.statev[46:52], rtol=1e-12, atol=0.0)
    np.testing.assert_allclose(p.statev[58:73], ref.statev[58:73], rtol=1e-12, atol=0.0)
    assert int(eh.errstat) == 0


def test_one_increment_passing_several_periods_counts_each_bottom():
    p = run_times(np.array([0.0, 0.5, 2.7, 3.0, 3.25]), 1)
    assert [h[0] for h in p.history] == [1.0, 21.0, 31.0, 31.0]


def run_fractions(times, algo, period, summed=False, total0=Fraction(0), dnf=9.0, njmin=10.0, strain=plateau,
                  cycles=None, **kw):
    """The plateau load through increments between exact `times` (in
    periods), the step time and total time passed in units of which the
    period is `period`: computed from the fractions, or (`summed`) added up
    increment by increment as a host does.  Yields the point after each
    call."""
    set_steps(step_column(algo=algo, period=period, njmin=njmin, maxcycle=1e12, **kw)[:, None], cycles=cycles,
              nsteps=1)
    sd.dnfshok = dnf
    p = Point(ply_props())
    t_step, t_total = float(times[0] * Fraction(period)), float((total0 + times[0]) * Fraction(period))
    for t0, t1 in zip(times[:-1], times[1:]):
        dt = float((t1 - t0) * Fraction(period))
        if not summed:
            t_step, t_total = float(t0 * Fraction(period)), float((total0 + t0) * Fraction(period))
        e0, e1 = strain(float(t0)), strain(float(t1))
        p.increment(e0, e1 - e0, t_step, t_total, dt)
        t_step, t_total = t_step + dt, t_total + dt
        yield p


def exact_counts(t1, total0):
    """Bottoms and starts that a first fatigue step from 0 to t1 periods (a
    Fraction) has reached: every multiple k >= 1 up to t1 is a bottom; every
    multiple kP below t1 begins a cycle except the step's start (k = 0),
    before which the point has evaluated no bottom, whatever the total time
    total0 there."""
    bottoms = math.floor(t1)
    starts = sum(1 for k in range(0, math.ceil(t1)) if k >= 1)
    return bottoms, starts


PERIODS = [1.0, 0.1, 1 / 60, 0.37, 60.0]


@pytest.mark.parametrize("unit", list(UNITS) + ["ms"])
@pytest.mark.parametrize("algo,times,total0,dnf,want", [
    (7, ["0", "1e-12", "0.25", "0.5"], "0", 1.0, [1, 1, 1]),     # a start at a total time of rounding size
    (7, ["0", "1e-12", "0.25", "1.5"], "0", 1.0, [1, 1, 2]),
    (0, ["0", "0.5", "3.5", "4"], "0", 9.0, [1, 4, 5]),          # one increment over three bottoms
    (7, ["1", "2.25"], "1", 9.0, [19]),                          # two starts, 1 and 2, in one increment
    (4, ["1", "2.25"], "1", 9.0, [21]),
    (7, ["0", "1e-12", "2e-12", "3e-12", "0.05", "0.95", "1.2"], "0", 9.0, [1, 1, 1, 1, 1, 10]),
    (1, ["0", "0.4", "5.6", "6", "17.25"], "0", 9.0, [1, 51, 61, 171]),
    (7, ["0", "0.5", "1.5"], "5", 9.0, [1, 10]),                 # the step start after total time 5
    (4, ["0", "2.5"], "7.25", 9.0, [21]),
])
def test_every_multiple_an_increment_reaches_counts_once(algo, times, total0, dnf, want, unit):
    """Cycle numbers after each increment, in any time unit, with the times
    exact or summed (algorithm 1 jumps 10 at each bottom, 0 counts 1 per
    bottom, 7 ceil(dnfshok) and 4 trunc(dnfshok) + 1 per start); the start
    of a first fatigue step begins no counted cycle, whatever the total time
    there."""
    scale = {"s": 1.0, "min": 1 / 60, "h": 1 / 3600, "ms": 1000.0}[unit]
    times = [Fraction(t) for t in times]
    for summed in (False, True):
        got = [p.statev[0] for p in run_fractions(times, algo, scale, summed, Fraction(total0), dnf=dnf)]
        assert got == want, (unit, summed)
    assert int(eh.errstat) == 0


def random_steps(rng, n):
    """Increments of 0.01 to 5 periods on a grid of 1/40 period (so an end
    lies on a multiple or well off it), with bursts of short increments and
    ends exactly on multiples."""
    times, t = [Fraction(0)], Fraction(0)
    for _ in range(n):
        kind = rng.integers(0, 4)
        if kind == 0:
            dt = Fraction(int(rng.integers(1, 5)), 100)
        elif kind == 1:
            dt = math.floor(t) + 1 - t                       # to the next multiple
        else:
            dt = Fraction(int(rng.integers(1, 201)), 40)
        t += dt
        times.append(t)
    return times


@pytest.mark.parametrize("seed", range(6))
def test_random_histories_count_every_bottom_and_start_exactly(seed):
    """Random increments from 0.01 to 5 periods in s, ms and h, times exact
    or summed, the fatigue step starting at total time 0 or later: after
    every call the cycle number is the count of multiples reached, found
    here in exact fractions (algorithm 0: 1 per bottom; 1: 10 per bottom; 7:
    9 per start; 4: 10 per start), the same whatever the total time."""
    rng = np.random.default_rng(seed)
    times = random_steps(rng, 14)
    period = float(rng.choice(PERIODS)) * [1.0, 1000.0, 1 / 3600][seed % 3]
    total0 = Fraction(0) if seed % 2 else Fraction(3, 4)
    for summed in (False, True):
        for algo, per_bottom, per_start in ((0, 1, 0), (1, 10, 0), (7, 0, 9), (4, 0, 10)):
            for t1, p in zip(times[1:], run_fractions(times, algo, period, summed, total0)):
                bottoms, starts = exact_counts(t1, total0)
                assert p.statev[0] == 1 + per_bottom * bottoms + per_start * starts, (algo, summed, t1)
    assert int(eh.errstat) == 0


@pytest.mark.parametrize("unit", [1.0, 1000.0, 1 / 3600])
@pytest.mark.parametrize("m", [1, 2, 3, 5, 8])
def test_each_bottom_of_an_increment_degrades_on_the_cycle_it_holds(m, unit):
    """One increment over m bottoms evaluates each of them on the extremes
    of the running cycle it holds (peak of the 22 ratio, bottom 0), with the
    jump the counter gave the bottom before: the life fraction of the 22
    component is (1 + (m - 1) J) / N_f, N_f of the constant-life law
    (a = 1, b = -0.09, u = v = 1) at those extremes.  The running cycle is
    reset once after them, after a single bottom too."""
    jump = 10.0
    times = [Fraction(0), Fraction(1, 2), Fraction(1, 2) + m]
    *_, p = run_fractions(times, 1, unit, njmin=jump)
    assert p.statev[0] == 1 + jump * m
    hist = np.array(p.history)
    s22 = hist[0, 20] * 60.0                                # peak ratio of the first increment
    smax, smin, c = s22 / 60.0, 1e-8, 200.0 / 60.0
    f = (smax - smin) / 2 / ((1 - (smax + smin) / 2) * (c + (smax + smin) / 2))
    nf = 10 ** (np.log10(f) / -0.09)
    assert p.statev[47] == pytest.approx((1 + (m - 1) * jump) / nf, rel=1e-9)
    np.testing.assert_array_equal(p.statev[19:25], 0.0)
    np.testing.assert_array_equal(p.statev[25:31], HUGE)
    assert int(eh.errstat) == 0


@pytest.mark.parametrize("algo", [1, 6, 7])
@pytest.mark.parametrize("period", [0.1, 1 / 60, 60.0, 1 / 3600])
def test_increments_over_several_periods_give_the_same_slots_in_any_unit(algo, period):
    """Increments that reach several multiples at once: the same 77 slots
    after every call whatever the period, the time unit and whether the
    host sums the times."""
    times = [Fraction(t) for t in ("0", "0.5", "3.5", "3.75", "6.2", "9", "9.05", "12.4")]
    ref = np.array([p.statev.copy() for p in run_fractions(times, algo, 1.0)])
    for summed in (False, True):
        h = np.array([p.statev.copy() for p in run_fractions(times, algo, period, summed)])
        np.testing.assert_allclose(h, ref, rtol=1e-9, atol=0.0)
    assert list(ref[:, 0]) == {1: [1, 31, 31, 61, 91, 91, 121], 6: [1, 4, 4, 7, 10, 10, 13],
                               7: [1, 28, 28, 55, 73, 82, 109]}[algo]
    assert int(eh.errstat) == 0


@pytest.mark.parametrize("period", [0.4, 0.37, 1 / 60, 1.0])
@pytest.mark.parametrize("scale", [1.0, 1000.0, 1 / 3600], ids=["s", "ms", "h"])
def test_each_bottom_reads_the_table_row_of_its_own_period(period, scale):
    """Table by period: the k-th bottom reads row k whatever the period and
    the time unit, also where one increment reaches several bottoms (times
    exact or summed)."""
    rows = np.array([[50.0], [300.0], [900.0], [2000.0], [4000.0], [8000.0]])
    times = [Fraction(t) for t in ("0", "0.25", "0.5", "1", "1.25", "3.5", "3.75", "4", "4.5", "6")]
    want = [1, 1, 1, 50, 50, 900, 900, 2000, 2000, 8000]
    P = period * scale
    for summed in (False, True):
        got = [p.statev[0] for p in run_fractions(times, 3, P, summed, cycles=rows, tcalc=6 * P, rows=6)]
        assert got == want[1:], summed
    assert int(eh.errstat) == 0


def test_an_increment_over_a_hundred_million_periods_is_refused():
    set_steps(step_column(algo=1, period=1e-8, njmin=1.0)[:, None], nsteps=1)
    p = Point(ply_props())
    p.increment(np.zeros(6), plateau(0.5), 0.0, 0.0, 1.5)
    assert error_message() == "GetShokrieh: an increment passes over 1e8 load periods; none is counted."
    assert p.statev[0] == 1.0 and np.all(np.isfinite(p.stress)) and p.statev[20] > 0.0
    eh.errstat = 0


@pytest.mark.parametrize("algo,per_bottom,per_start", [(0, 1, 0), (7, 0, 3)])
def test_an_increment_over_millions_of_periods_counts_each(algo, per_bottom, per_start):
    """One increment from the start of the analysis over 1.2e6 periods:
    every bottom (algorithm 0: one cycle each) and every start after the
    first (algorithm 7: ceil(2.5) each) counts, in s and ms."""
    for scale in (1.0, 1000.0):
        set_steps(step_column(algo=algo, period=1e-6 * scale, njmin=1.0, maxcycle=1e12)[:, None], nsteps=1)
        sd.dnfshok = 2.5
        q = Point(ply_props())
        q.increment(np.zeros(6), plateau(0.5), 0.0, 0.0, 1.2 * scale)
        assert q.statev[0] == 1 + per_bottom * 1.2e6 + per_start * (1.2e6 - 1) and int(eh.errstat) == 0


@pytest.mark.parametrize("period", [1.0, 0.1, 1 / 60, 60.0, 1 / 3600])
@pytest.mark.parametrize("times", [[0.0, 0.4, 1.0], [0.0, 0.6, 1.2], [0.0, 0.6, 1.0], [0.0, 0.7, 1.1],
                                   [0.0, 1.0], [0.0, 0.2, 1.3]])
def test_a_passed_bottom_resets_the_running_cycle_as_an_increment_ending_there(times, period):
    """Every increment that reaches a bottom resets the running cycle after
    it, wherever it starts (within the first half period too) and whether it
    ends on the bottom or passes it, whatever the period and the time unit."""
    p = run_times(np.array(times), 1, period=period)
    assert p.statev[0] == 11.0
    assert p.statev[20] == 0.0 and p.statev[26] == HUGE      # peak and bottom of the 22 ratio
    assert p.statev[73] == p.statev[74] == 293.0
    assert int(eh.errstat) == 0


def test_the_counter_gets_the_time_of_the_period_a_bottom_passed():
    """Table by period (4 s): an increment from 7.5 to 8.5 reaches the bottom
    at 8 as an increment from 7 to 8 would (row 2, not row 3 of round(7.5))."""
    set_steps(step_column(algo=3, period=4.0, tcalc=12.0, rows=3)[:, None], cycles=[[50.0], [300.0], [900.0]],
              nsteps=1)
    p = Point(ply_props())
    times = [0.0, 1, 2, 3, 4, 5, 6, 7, 7.5, 8.5, 9.5, 10.5, 11.5, 12.0]
    amp = np.array([0.003, 0.001, 0, 0.002, 0, 0])
    for t0, t1 in zip(times[:-1], times[1:]):
        e0, e1 = amp * np.sin(np.pi * t0 / 4.0) ** 2, amp * np.sin(np.pi * t1 / 4.0) ** 2
        p.increment(e0, e1 - e0, t0, t0, t1 - t0)
    n = [h[0] for h in p.history]
    assert (n[3], n[8], n[-1]) == (50.0, 300.0, 900.0) and n[7] == 50.0
    assert int(eh.errstat) == 0


@pytest.mark.parametrize("times", [[0.0, 4.0], [0.0, 4.5], [0.0, 3.8, 4.0], [0.0, 3.4, 4.0], [0.0, 3.9, 4.1],
                                   [0.0, 3.9, 4.1, 8.2]])
def test_the_counter_gets_the_start_of_the_period_whatever_the_increments(times):
    """Table by period (4 s): the k-th bottom counts with the step time
    (k - 1) 4, so the first bottom reads row 1 (50) and the second row 2
    (300), however long the increment that reaches or passes it."""
    set_steps(step_column(algo=3, period=4.0, tcalc=12.0, rows=3)[:, None], cycles=[[50.0], [300.0], [900.0]],
              nsteps=1)
    p = Point(ply_props())
    amp = np.array([0.003, 0.001, 0, 0.002, 0, 0])
    for t0, t1 in zip(times[:-1], times[1:]):
        e0, e1 = amp * np.sin(np.pi * t0 / 4.0) ** 2, amp * np.sin(np.pi * t1 / 4.0) ** 2
        p.increment(e0, e1 - e0, t0, t0, t1 - t0)
    want = {1: 50.0, 2: 300.0}[int(times[-1] // 4)]
    assert p.statev[0] == want and int(eh.errstat) == 0


def residual(m, nf, floor, al, be):
    """The residual law of the gradual degradation after m of N_f cycles."""
    l4 = np.log10(4.0)
    r = (np.log10(m) + l4) / (np.log10(nf) + l4)
    return (1.0 - r ** be) ** (1.0 / al) * (1.0 - floor) + floor


@pytest.mark.parametrize("fraction", [0.5, 0.999])
def test_a_compressive_cycle_degrades_towards_its_own_peak(fraction):
    """Cycles 0 -> -0.6 Xc1 -> 0 along the fibres, the second after a jump to
    a fraction of the life N_f: compression-governed, the residual
    compressive strength follows the law whose floor is the applied peak
    0.6, so it stays above 0.6 until N_f."""
    props = ply_props()
    e, xf, _, _, alpha_c, _, beta_c, _, _, a, b = fat.getshokriehproperties(props, 293.0)[:11]
    e11 = nye(*e)[0, 0]                                    # the tangent of a fresh point (E1..G23, nu12..nu23)
    eps = -0.6 * 1200.0 / e11

    def life(st, sb):                                      # N_f of the constant-life law (u = v = 1)
        z, q, c = (st - sb) / 2, (st + sb) / 2, abs(xf[1] / xf[0])
        return (z / ((1 - q) * (c + q)) / a[0]) ** (1 / b[0])

    def cycle(p, t):
        p.increment(np.zeros(6), np.array([eps, 0, 0, 0, 0, 0]), t, t, 0.5)
        p.increment(np.array([eps, 0, 0, 0, 0, 0]), np.array([-eps, 0, 0, 0, 0, 0]), t + 0.5, t + 0.5, 0.5)
        peak = p.history[-2]                               # the extremes of the cycle, before the reset
        return life(max(peak[19], 1e-8), peak[25]), -min(peak[31], peak[37])

    nf = life(1e-8, -0.6 * 1200.0 / 2000.0)
    # the first cycle jumps to the fraction of the life
    set_steps(step_column(algo=1, period=1.0, njmin=np.floor(fraction * nf))[:, None], nsteps=1)
    p = Point(props)
    nf1, sc = cycle(p, 0.0)
    assert sc == pytest.approx(0.6, rel=1e-12) and nf1 == pytest.approx(nf, rel=1e-12) and 1e4 < nf < 1e6
    nf, sc = cycle(p, 1.0)
    # the second cycle is judged by its own extremes: a lower stress on the
    # modulus the first bottom degraded, so a longer life than the first's
    assert nf > nf1 and p.history[-2][25] > p.history[-4][25]
    m = p.statev[46] * nf
    assert np.floor(fraction * nf1) < m < nf
    dfc = p.statev[65]
    assert dfc == pytest.approx(residual(m, nf, sc, alpha_c[0], beta_c[0]), rel=1e-9)
    assert sc < dfc < 1.0 and (fraction < 0.9 or dfc - sc < 0.05)
    assert int(eh.errstat) == 0


@pytest.mark.parametrize("peak,jump,slot,failed", [
    ([0.0115, 0, 0, 0, 0, 0], 20000.0, 1, (list(range(6)), list(range(9)))),
    ([0, 0, 0, 0.012, 0, 0], 2e5, 2, (list(range(1, 6)), list(range(2, 9)))),
], ids=["fibre", "matrix"])
def test_a_consumed_life_fails_its_mode_as_a_static_failure(peak, jump, slot, failed):
    """Cycles 0 -> peak -> 0 with a constant jump: the second bottom consumes
    the life of component 11 (fibre) or 12 (matrix).  There the factors of
    that mode become those a static failure of the same state gives (the
    same increment in a static step with the failure index at 1): the
    discount to degr_fac = 0.01; the other factors keep their history."""
    set_steps(step_column(algo=1, period=1.0, njmin=jump, maxcycle=1e12)[:, None], nsteps=1)
    props = ply_props(degr=0.01)
    p = Point(props)
    prev, before = np.zeros(6), []
    for k, e in enumerate(triangles(np.array(peak), 3)):
        before.append((p.statev.copy(), p.stress.copy(), prev))
        p.increment(prev, e - prev, 0.25 * k, 0.25 * k, 0.25)
        prev = e
    assert int(eh.errstat) == 0
    h = np.array(p.history)
    life = h[:, 46:52]
    used = life[:, 0] if slot == 1 else life[:, 1:].max(axis=1)
    assert used[3] < 1.0 and used[7] == 1.0                  # consumed at the second bottom
    de_mode, df_mode = failed
    after = h[7]
    assert after[slot] == 1.0 and after[44 + slot - 1] == 1.0
    # the same increment from the same state, failed statically
    state, stress, e0 = before[7]
    static_step()
    q = Point(props)
    q.statev, q.stress = state.copy(), stress.copy()
    q.statev[slot] = 1.0
    q.increment(e0, np.zeros(6) - e0, 1.75, 1.75, 0.25)
    np.testing.assert_array_equal(after[58:64][de_mode], q.statev[58:64][de_mode])
    np.testing.assert_array_equal(after[64:73][df_mode], q.statev[64:73][df_mode])
    np.testing.assert_allclose(after[58:64][de_mode], 0.01, rtol=1e-15)
    np.testing.assert_allclose(after[64:73][df_mode], 0.01, rtol=1e-15)
    # the fibre factors of a matrix failure keep their history (no stress along the fibres: intact)
    other_de = [i for i in range(6) if i not in de_mode]
    other_df = [j for j in range(9) if j not in df_mode]
    np.testing.assert_array_equal(after[58:64][other_de], 1.0)
    np.testing.assert_array_equal(after[64:73][other_df], 1.0)


def test_fracture_angle_slot_stays_zero_after_matrix_failure_from_a_fresh_state():
    static_step()
    stran = np.array([0.0, -0.03, 0.0, 0.004, 0.0, 0.0])
    fresh = Point(ply_props())
    fresh.increment(np.zeros(6), stran, 0.0, 0.0, 0.1)
    assert fresh.statev[45] == 1.0 and fresh.statev[3] == 0.0
    marked = Point(ply_props())
    marked.statev[3] = -1.0
    marked.increment(np.zeros(6), stran, 0.0, 0.0, 0.1)
    angle = marked.statev[3]
    assert marked.statev[45] == 1.0 and 0.0 < angle < np.pi
    marked.increment(stran, -stran, 0.1, 0.1, 0.1)              # unloaded: the angle is kept
    marked.increment(np.zeros(6), 0.5 * stran, 0.2, 0.2, 0.1)
    assert marked.statev[3] == angle


def test_direct_cyclic_backup_and_restore():
    set_steps(step_column(algo=5, period=1.0)[:, None], cycles=[[100.0]], nsteps=1)
    p = Point(ply_props(), direct_cyclic=True)
    amp = np.array([0.003, 0.001, 0, 0.002, 0, 0])
    p.increment(np.zeros(6), amp * 0.5, 0.0, 0.0, 0.25, kinc=1)
    assert p.statev[0] == 100.0 and p.statev[43] == 100.0
    saved = p.backup.copy()
    assert saved[0] == 100.0 and saved[1] == 0.0      # saved before the increment's own work
    p.increment(amp * 0.5, amp * 0.5, 0.25, 0.25, 0.25, kinc=2)
    changed = p.statev.copy()
    # Same message-file cycle again: restored from the backup, then the
    # increment computes on the saved state.
    q = Point(ply_props(), direct_cyclic=True)
    q.statev, q.backup = changed.copy(), saved.copy()
    q.increment(np.zeros(6), amp * 0.5, 0.0, 0.0, 0.25, kinc=1)
    np.testing.assert_array_equal(q.statev, p.history[0])
    # A higher number is taken over.
    sd.cycles = np.array([[250.0]])
    q.increment(np.zeros(6), amp * 0.5, 0.0, 0.0, 0.25, kinc=1)
    assert q.statev[0] == 250.0 and q.statev[43] == 150.0


def test_direct_cyclic_without_table():
    set_steps(step_column(algo=5, period=1.0)[:, None], nsteps=1)
    p = Point(ply_props(), direct_cyclic=True)
    p.increment(np.zeros(6), np.full(6, 1e-4), 0.0, 0.0, 0.25, kinc=1)
    assert int(eh.errstat) == -2 and p.statev[0] == 1.0


@pytest.mark.parametrize("cycleprops,step", [
    (None, 1),
    (step_column()[:, None], 2),
    (step_column()[:, None], 0),
    (step_column(period=0.0)[:, None], 1),
    (step_column(period=-1.0)[:, None], 1),
    (step_column(period=np.nan)[:, None], 1),
    (step_column(period=np.inf)[:, None], 1),
    (step_column()[:9, None], 1),
])
def test_unusable_step_settings_make_no_fatigue_step(cycleprops, step):
    set_steps(cycleprops, nsteps=2)
    p = Point(ply_props())
    before = p.statev.copy()
    for k in range(6):
        p.increment(np.full(6, 1e-4 * k), np.full(6, 1e-4), 0.1 * k, 0.1 * k, 0.1, step=step)
    assert int(eh.errstat) == -2
    assert p.statev[0] == before[0] and p.statev[43] == before[43] and p.statev[76] == HUGE
    if cycleprops is not None and cycleprops.shape[0] >= 10 and step == 1:
        assert error_message() == "GetShokrieh: load-cycle period not a positive number; taken as no fatigue step."


def test_catastrophic_fibre_failure_gives_unlimited_jumps():
    set_steps(step_column(algo=1, period=1.0)[:, None], nsteps=1)
    p = Point(ply_props())
    p.run_periods([0.03, 0.001, 0, 0.001, 0, 0], 1)
    assert p.statev[44] == 1.0 and p.statev[76] == HUGE


@settings(max_examples=25, deadline=None)
@given(st.lists(st.lists(st.floats(-0.02, 0.02), min_size=6, max_size=6), min_size=2, max_size=12),
       st.sampled_from([1, 2, 3, 4, 6, 7]), st.sampled_from([0.25, 0.5, 1.0]))
def test_random_histories_only_move_toward_damage(strains, algo, period):
    set_steps(step_column(algo=algo, period=period, tcalc=10.0, rows=2)[:, None], cycles=[[20.0], [40.0]],
              nsteps=1)
    sd.dnfshok = 3.0
    p = Point(ply_props(eta=10.0))
    prev = np.zeros(6)
    for k, e in enumerate(strains):
        e = np.asarray(e)
        p.increment(prev, e - prev, 0.25 * k, 0.25 * k, 0.25)
        prev = e
    h = np.array(p.history)
    assert np.all(np.isfinite(h[:, 58:73]))
    assert np.all(np.diff(h[:, 58:73], axis=0) <= 0)
    assert np.all(np.diff(h[:, 44:46], axis=0) >= 0)
    assert np.all(np.diff(h[:, 1:3], axis=0) >= 0)
    assert np.all(np.diff(h[:, 0]) >= 0)


ODD = st.one_of(st.floats(allow_nan=True, allow_infinity=True), st.sampled_from([0.0, 1.0, 2.0, 3.0, 4.0, 5.0,
                                                                               6.0, 7.0, -1.0, 1e-4, 2147483648.0]))


@settings(max_examples=60, deadline=None)
@given(st.lists(ODD, min_size=1, max_size=12), st.integers(-2, 4), st.integers(-1, 3), st.booleans(),
       st.integers(0, 3), st.integers(0, 3), st.floats(-1e3, 1e3))
def test_no_step_setting_table_or_period_breaks_the_point(col, step, nsteps, direct, rows, cols, t0):
    col = np.array(col, dtype=float)
    if len(col) > 1:
        col[1] = 1.0                                # a fatigue step, whatever else
    table = np.arange(1.0, rows * cols + 1).reshape(rows, cols) * 10 if rows and cols else None
    set_steps(col[:, None], cycles=table, nsteps=nsteps)
    sd.dnfshok = float(col[-1]) if np.isfinite(col[-1]) else 0.0
    p = Point(ply_props(), direct_cyclic=direct)
    for k in range(4):
        p.increment(np.full(6, 1e-4 * k), np.full(6, 1e-4), t0 + 0.25 * k, 0.25 * k, 0.25, step=step, kinc=k + 1)
    assert np.all(np.isfinite(p.stress))


def test_trace_labels(capfd):
    set_steps(step_column(algo=1, period=1.0)[:, None], cycles=[[5.0]], nsteps=1)
    _taviro.debugdata.edebug = 77
    p = Point(ply_props())
    capfd.readouterr()
    p.run_periods([0.003, 0.001, 0, 0.002, 0, 0], 1, period=1.0, per_period=2)
    out = capfd.readouterr().out
    assert out == ""                       # another element
    _taviro.debugdata.edebug = 0
    Point(ply_props()).increment(np.zeros(6), np.full(6, 1e-4), 0.5, 0.5, 0.5, noel=0)
    assert capfd.readouterr().out == ""    # edebug 0 watches no element, element 0 included
    _taviro.debugdata.edebug = 77
    p2 = Point(ply_props())
    p2.increment(np.zeros(6), np.full(6, 1e-4), 0.5, 0.5, 0.5, noel=77)
    out = capfd.readouterr().out.splitlines()
    assert out[0].startswith(" Stress") and out[1].startswith(" old_stress")
    assert out[2] == " Get data from shared arrays"
    assert out[3].startswith(" CycleProps current Step") and out[4].startswith(" Cycles allocated:")
    assert out[5] == " Fatigue? T" and out[6] == " " + "*" * 50 and out[7] == out[6]
    assert out[8] == "  ---------------- START Shokrieh  ----------------"
    for label in [" -- iDCFlag ", "Used Properties for DDSDDE", " -- Current stiffness matrix", "Apply degradation within cycle",
                  "Sudden degradation static within cycle", "-- Fibre failure flag STAEV46(45)", "Stress Update?",
                  "Stress Update Ende", "Save peak / bottom stresses", "Saved peak / bottom stresses",
                  "Saved temperature values", "Bottom of cycle?", "GetShokriehProperties",
                  "Apply sudden cyclic degradation", " -- Cycle No. next cycle", " -- Cycle jump parameter",
                  "Update State variables"]:
        assert any(ln[1:].startswith(label) for ln in out), label


def test_property_list_is_checked():
    static_step()
    TaviroError = getattr(_taviro, "__taviro_error")
    p = Point(np.concatenate([ply_props(), np.zeros(5)]))
    with pytest.raises(TaviroError):
        p.increment(np.zeros(6), np.zeros(6), 0.0, 0.0, 0.1)


# ---------------------------------------------------------------- one history, any cut, any step layout

def first_cycle_high(t):
    """The plateau load along 11, full in the first period, 0.35 of it later
    (t in periods of the whole history)."""
    return plateau(t, peak=0.011, component=0) * (1.0 if t <= 1.0 else 0.35)


def run_layout(layout, algo, dnf=25.3, njmin=1000.0, periods=10, temp=293.0):
    """One load history of `periods` periods (P = 1) driven as a host drives
    it: `layout` lists the steps as (fatigue, end times of the increments in
    step time), the step time starting at 0 in every step and the total time
    running on; a static step holds the strain at 0; `temp` the host's
    temperature throughout.  Returns the point."""
    cols = [step_column(fatigue=1.0 if fat_step else 0.0, algo=algo, period=1.0, tcalc=float(periods),
                        njmin=njmin, maxcycle=1e12) for fat_step, _ in layout]
    set_steps(np.column_stack(cols), nsteps=len(cols))
    sd.dnfshok = dnf
    p = Point(ply_props(), temp=temp)
    total, load_t, e = 0.0, 0.0, np.zeros(6)
    for step, (fat_step, ends) in enumerate(layout, start=1):
        t0 = 0.0
        for t1 in ends:
            if isinstance(t1, tuple):   # an increment the host cuts back: tried, then restored
                saved = (p.stress.copy(), p.statev.copy(), p.backup.copy(), p.kinc)
                nxt = first_cycle_high(load_t + t1[0] - t0) if fat_step else np.zeros(6)
                p.increment(e, nxt - e, t0, total, t1[0] - t0, step=step)
                p.stress, p.statev, p.backup, p.kinc = saved
                p.history.pop()
                continue
            nxt = first_cycle_high(load_t + t1 - t0) if fat_step else np.zeros(6)
            p.increment(e, nxt - e, t0, total, t1 - t0, step=step)
            if fat_step:
                load_t += t1 - t0
            total += t1 - t0
            e, t0 = nxt, t1
        p.kinc = 0          # the increment count starts again in every step
    assert int(eh.errstat) == 0
    return p


QUARTERS = list(np.arange(1, 41) / 4)
LAYOUTS = {
    "4 per period": [(True, QUARTERS)],
    "2 per period": [(True, list(np.arange(1, 21) / 2))],
    "cutback in the first period": [(True, [0.5, (1.0,), 0.75, 1.0] + list(np.arange(3, 21) / 2))],
    "cutback in the fifth period": [(True, list(np.arange(1, 9) / 2) + [4.25, (5.0,), 4.5, 4.75, 5.0]
                                     + list(np.arange(11, 21) / 2))],
    "static step before": [(False, [0.5, 1.0]), (True, QUARTERS)],
    "cut in two": [(True, QUARTERS[:20]), (True, QUARTERS[:20])],
    "cut in two, static step between": [(True, QUARTERS[:12]), (False, [1.0]), (True, QUARTERS[:28])],
    "static, then cut in two": [(False, [2.0]), (True, list(np.arange(1, 9) / 2)), (True, QUARTERS[:24])],
}


@pytest.mark.parametrize("temp", [293.0, 0.0], ids=["293 K", "host without temperatures"])
@pytest.mark.parametrize("algo,want", [(0, 11), (1, 1 + 1000 * 10), (4, 1 + 26 * 9), (7, 1 + 26 * 9)])
@pytest.mark.parametrize("layout", list(LAYOUTS), ids=list(LAYOUTS))
def test_one_history_gives_one_state_whatever_the_cut_and_the_steps(layout, algo, want, temp):
    """Ten periods, the first at full load and the later at 0.35 of it,
    whose increments end on the bottoms: the same cycle number (1 per
    bottom for algorithm 0, the constant jump 1000 for 1, 26 per start after
    the first for 4 and 7) and the same degradation, whatever the increments
    (a cut of two per period ends cycle 1 with an increment from half a
    period), a cutback in the first period, a static step before, or the
    fatigue step cut in two with or without a static step between; also
    where the host passes a temperature of 0 throughout."""
    ref = run_layout(LAYOUTS["4 per period"], algo, temp=temp)
    p = run_layout(LAYOUTS[layout], algo, temp=temp)
    assert p.statev[0] == ref.statev[0] == want
    assert ref.statev[46] > 0.0 and ref.statev[58] < 1.0
    np.testing.assert_allclose(p.statev[46:52], ref.statev[46:52], rtol=1e-12, atol=0.0)   # life fractions
    np.testing.assert_allclose(p.statev[58:73], ref.statev[58:73], rtol=1e-12, atol=0.0)   # retained ratios
    np.testing.assert_allclose(p.stress, ref.stress, rtol=1e-12, atol=1e-9)


def test_the_first_cycle_is_judged_by_its_own_extremes():
    """The first cycle at full load, five at 0.35 of it, two increments per
    period (the increment that ends cycle 1 starts at half a period), jumps
    of 1000: at every bottom the life fraction of component 11 is the cycle
    number the bottom evaluates over N_f of the constant-life law (a = 1,
    b = -0.09, u = v = 1) at the extremes of that cycle alone -- its own
    peak ratio, bottom 0 -- so the full first cycle leaves no trace in the
    second."""
    p = run_layout([(True, list(np.arange(1, 13) / 2))], 1, periods=6)
    h = np.array(p.history)
    c = 1200.0 / 2000.0                             # Xc1 / Xt1

    def nf(smax, smin=1e-8):
        f = (smax - smin) / 2 / ((1 - (smax + smin) / 2) * (c + (smax + smin) / 2))
        return 10 ** (np.log10(f) / -0.09)

    peaks = h[0::2, 19]                             # peak ratio of 11 after each cycle's plateau increment
    assert peaks[1] == pytest.approx(0.35 * peaks[0], rel=1e-2)
    bottoms = h[1::2]
    assert list(bottoms[:, 0]) == [1 + 1000 * k for k in range(1, 7)]
    # the first bottom: one cycle at the full peak
    assert bottoms[0, 46] == pytest.approx(1.0 / nf(peaks[0]), rel=1e-9)
    # the later ones: 1001 to 5001 cycles at the low peak stay far below one
    # life; the full peak carried into cycle 2 would consume it (1001 / N_f > 1)
    assert 1001 / nf(peaks[0]) > 1.0 and 5001 / nf(peaks[-1]) < 1e-3
    assert np.all(bottoms[1:, 46] < 1e-3) and bottoms[-1, 44] == 0.0
    np.testing.assert_array_equal(bottoms[:, 19], 0.0)   # every bottom resets the running cycle
    assert int(eh.errstat) == 0
