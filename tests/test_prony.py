"""Cure kinetics and Prony relaxation of `_taviro.prony`.

Oracles: the rate law written out in numpy; scipy's solve_ivp on the same
rate for many small implicit steps; scipy's brentq for the root of the
implicit step; the exact exponential update of a Prony
term under constant strain.

The rate fit has the Kamal-Sourour form (Kamal & Sourour, Polym. Eng. Sci.
13 (1973) 59): (k1 + k2 a^m)(amax - a)^n with Arrhenius constants, written
as blocks (A1, E1, A2, E2, l, m, n, Tmax) with l = n and m + n = 2; the
constants are of the magnitude reported for epoxy-amine systems.
"""

import numpy as np
import pytest
from scipy.integrate import solve_ivp
from scipy.optimize import brentq

from conftest import check_routines, error_message

_taviro = pytest.importorskip("_taviro")
pr = _taviro.prony
eh = _taviro.errorhandling
TaviroError = getattr(_taviro, "__taviro_error")

R = 8.314462618
# Two blocks: below 400 K and up to 600 K.
FIT = np.array([2.0e5, 6.0e4, 1.5e6, 5.5e4, 1.5, 0.5, 1.5, 400.0,
                3.0e5, 6.2e4, 2.0e6, 5.6e4, 1.4, 0.6, 1.4, 600.0])


def F(x):
    return np.asfortranarray(np.array(x, dtype=np.float64))


def rate(fit, t, a, amax):
    blocks = fit.reshape(-1, 8)
    b = next((blk for blk in blocks if t < blk[7]), blocks[-1])
    a = min(a, amax)
    a1, e1, a2, e2, l, m, n, _ = b
    return a1 * np.exp(-e1 / (R * t)) * (amax - a) ** l + a2 * np.exp(-e2 / (R * t)) * a ** m * (amax - a) ** n


def test_signatures_and_order():
    check_routines("prony", ["curerate", "funcdegree", "relaxation"])


@pytest.mark.parametrize("t,a", [(350.0, 0.0), (350.0, 0.4), (399.9, 0.9), (450.0, 0.3), (599.0, 0.7)])
def test_cure_rate_against_the_rate_law(t, a):
    assert pr.curerate(F(FIT), t, a, 0.95) == pytest.approx(rate(FIT, t, a, 0.95), rel=1e-14)


def test_cure_rate_block_choice_and_edges():
    two = FIT.copy()
    two[7], two[15] = 400.0, 500.0
    assert pr.curerate(F(two), 450.0, 0.3, 1.0) == pytest.approx(rate(two[8:], 450.0, 0.3, 1.0), rel=1e-14)
    assert pr.curerate(F(FIT[:8]), 350.0, 0.3, 1.0) == pytest.approx(rate(FIT[:8], 350.0, 0.3, 1.0), rel=1e-14)
    # At or above every Tmax the last block applies.
    assert pr.curerate(F(two), 500.0, 0.3, 1.0) == pytest.approx(rate(two[8:], 500.0, 0.3, 1.0), rel=1e-14)
    assert pr.curerate(F(FIT[:8]), 700.0, 0.3, 1.0) == pytest.approx(rate(FIT[:8], 700.0, 0.3, 1.0), rel=1e-14)
    # A degree at or past the maximum gives no rate.
    assert pr.curerate(F(FIT), 380.0, 0.95, 0.95) == 0.0
    assert pr.curerate(F(FIT), 380.0, 1.2, 0.95) == 0.0
    # Trailing values short of a block are ignored.
    assert pr.curerate(F(FIT[:12]), 450.0, 0.3, 1.0) == pytest.approx(rate(FIT[:8], 450.0, 0.3, 1.0), rel=1e-14)


def test_cure_rate_refuses_fits_shorter_than_one_block():
    with pytest.raises(TaviroError):
        pr.curerate(F(FIT[:7]), 350.0, 0.3, 1.0)
    with pytest.raises(TaviroError):
        pr.funcdegree(F(FIT), 350.0, 0.3, 1.0, 1.0, 7)


@pytest.mark.parametrize("t,a0,dt", [(380.0, 0.05, 5.0), (420.0, 0.3, 2.0), (450.0, 0.6, 0.5)])
def test_degree_solves_the_implicit_step(t, a0, dt):
    a = pr.funcdegree(F(FIT), t, a0, dt, 0.95)
    assert int(eh.errstat) == 0
    # The last rate differs from the one of the returned degree by less than
    # the iteration tolerance.
    assert abs(a - (a0 + dt * rate(FIT, t, a, 0.95))) <= dt * 1e-6


@pytest.mark.parametrize("fit,a0,dt", [(FIT, 0.95, 10.0), (FIT, 0.95, 1e5),
                                       # no uncatalysed term: no rate at degree 0
                                       (np.array([0.0, 0.0, 1.0, 0.0, 1.5, 0.5, 1.5, 1000.0]), 0.0, 1e3)])
def test_degree_with_a_zero_rate_is_the_start(fit, a0, dt):
    assert pr.funcdegree(F(fit), 380.0, a0, dt, 0.95) == a0
    assert int(eh.errstat) == 0


def test_many_small_steps_follow_the_ode():
    t, amax, dt, steps = 410.0, 0.95, 0.5, 400
    a = 0.0
    for _ in range(steps):
        a = pr.funcdegree(F(FIT), t, a, dt, amax)
    sol = solve_ivp(lambda _, y: [rate(FIT, t, y[0], amax)], (0.0, dt * steps), [0.0], rtol=1e-10, atol=1e-12)
    assert a == pytest.approx(sol.y[0, -1], abs=2e-3)
    assert 0.1 < a < amax


# Rate fit of the long-step cases: one block, positive exponents.
LONG = np.array([2.0e5, 6.0e4, 5.0e5, 5.5e4, 1.5, 0.6, 1.4, 600.0])


def implicit_root(fit, t, a0, dt, amax):
    """The implicit Euler degree by brentq on [a0, U]; above amax the rate is
    held, so a root beyond amax is a0 + dt rate(amax) in closed form."""
    over = a0 + dt * rate(fit, t, amax, amax)
    if over > amax:
        return over
    return brentq(lambda a: a - a0 - dt * rate(fit, t, a, amax), a0, amax, xtol=1e-15, rtol=1e-15)


@pytest.mark.parametrize("fit,t,a0,dt", [
    (LONG, 420.0, 0.0, 50.0), (LONG, 420.0, 0.0, 100.0), (LONG, 420.0, 0.0, 200.0), (LONG, 420.0, 0.0, 1000.0),
    (LONG, 260.0, 0.0, 1e6), (LONG, 420.0, 0.6, 300.0),
    # Fixed-point map that cycles instead of converging (temperature-free
    # constants, E = 0).
    (np.array([0.01, 0.0, 1.0, 0.0, 1.5, 0.5, 1.5, 1000.0]), 300.0, 0.0, 2.0),
    # The two-block fit, far beyond a step the iteration can take.
    (FIT, 450.0, 0.05, 1e3),
    # Exponent l = 0: the rate stays positive at amax, the root lies above it.
    (np.array([2.0e5, 6.0e4, 5.0e5, 5.5e4, 0.0, 0.6, 1.4, 600.0]), 420.0, 0.0, 1000.0),
])
def test_long_steps_give_the_implicit_euler_root(fit, t, a0, dt):
    want = implicit_root(fit, t, a0, dt, 1.0)
    got = pr.funcdegree(F(fit), t, a0, dt, 1.0)
    assert int(eh.errstat) == 0
    assert got == pytest.approx(want, abs=1e-9)
    assert got >= a0


@pytest.mark.parametrize("dt,iterate", [(1.0, 0.011713157483597355), (20.0, 0.4462026328964655)])
def test_short_steps_give_the_root_not_the_first_fixed_point_stop(dt, iterate):
    """The first stop of the fixed-point passes (rates changing by less than
    1e-6 per time unit) lies 2e-7 and 6e-6 from the root; the step goes on
    to the root itself."""
    got = pr.funcdegree(F(LONG), 420.0, 0.0, dt, 1.0)
    assert int(eh.errstat) == 0
    root = implicit_root(LONG, 420.0, 0.0, dt, 1.0)
    assert abs(got - root) <= 1e-12
    assert abs(iterate - root) > 1e-7


# A Kamal-Sourour fit in 1/s (A1, E1, A2, E2, l, m, n, Tmax) and a step whose
# first fixed-point stop depends on the time unit.
CURE_S = np.array([8.505888533303189, 45362.82475, 1299.911336793, 44679.79097795, 1.6118443, 1.38799739,
                   1.26687658, 1000.0])
UNITS = {"s": 1.0, "min": 60.0, "h": 3600.0}


def in_unit(fit, seconds):
    """The same fit with its rates per time unit of `seconds` s."""
    out = fit.copy()
    out[0::8] *= seconds
    out[2::8] *= seconds
    return out


@pytest.mark.parametrize("unit", UNITS)
def test_one_step_gives_the_root_in_any_time_unit(unit):
    t, a0, dt, amax = 417.96435945, 0.0860126431, 488.6705132582736, 0.989257723
    root = implicit_root(CURE_S, t, a0, dt, amax)
    assert root == pytest.approx(0.266402, abs=1e-6)
    got = pr.funcdegree(F(in_unit(CURE_S, UNITS[unit])), t, a0, dt / UNITS[unit], amax)
    assert int(eh.errstat) == 0
    assert abs(got - root) <= 1e-11   # |g| <= 1e-12, g's slope 0.65 here


def test_a_cure_cycle_gives_the_same_degrees_in_seconds_minutes_and_hours():
    """Twenty increments over about an hour (heating 300 -> 450 K, then a
    hold): every step is the brentq root from the degree before it (to
    1e-12 in g, so within 1e-11 in the degree where g's slope falls to 0.2),
    and the three time units give the same history."""
    rng = np.random.default_rng(3)
    dts = rng.uniform(100.0, 260.0, 20)
    temps = np.minimum(300.0 + 0.06 * np.cumsum(dts), 450.0)
    amax, runs = 0.989257723, []
    for seconds in UNITS.values():
        fit, a, got = F(in_unit(CURE_S, seconds)), 0.0, []
        for dt, t in zip(dts, temps):
            root = implicit_root(CURE_S, t, a, dt, amax)
            a = pr.funcdegree(fit, t, a, dt / seconds, amax)
            assert abs(a - root) <= 1e-11
            got.append(a)
        assert int(eh.errstat) == 0
        runs.append(got)
    assert 0.9 < runs[0][-1] < amax
    np.testing.assert_allclose(runs[1:], [runs[0], runs[0]], rtol=0, atol=1e-12)


def test_an_infinite_rate_or_a_negative_step_gives_a_note():
    # A negative exponent l makes the rate infinite at the maximum degree.
    fit = LONG.copy()
    fit[4] = -0.5
    assert np.isfinite(pr.funcdegree(F(fit), 420.0, 0.0, 1.0, 1.0)) and int(eh.errstat) == 0
    # where the passes reach it, the root below the pole at degmax (no bracket there)
    for dt in (0.1, 1.0, 20.0):
        got = pr.funcdegree(F(fit), 420.0, 0.0, dt, 1.0)
        assert int(eh.errstat) == 0
        assert abs(got - dt * rate(fit, 420.0, got, 1.0)) <= 1e-12
        assert got == pytest.approx(brentq(lambda a: a - dt * rate(fit, 420.0, a, 1.0), 0.0, 0.9), abs=1e-11)
    assert pr.funcdegree(F(fit), 420.0, 0.0, 50.0, 1.0) == np.inf
    assert int(eh.errstat) == -1
    assert error_message() == "No convergence of the cure degree in FuncDegree"
    eh.rsxerr(True)
    # A negative step brackets no root once the iteration does not settle.
    pr.funcdegree(F(LONG), 420.0, 0.5, -50.0, 1.0)
    assert int(eh.errstat) == -1
    assert error_message() == "No convergence of the cure degree in FuncDegree"


def test_relaxation():
    assert pr.relaxation(3.0, 10.0, 2.0, 0.0, 100.0, 0.3, 0.01) == 3.0
    assert pr.relaxation(3.0, 0.0, 2.0, 0.5, 100.0, 0.3, 0.01) == pytest.approx(0.3)
    assert pr.relaxation(3.0, 10.0, 0.0, 0.5, 100.0, 0.3, 0.01) == pytest.approx(0.3)
    # Under held strain many small steps approach the exact exponential
    # update of the term.
    tau, shift, k, p, eps, q0, t_end = 2.0, 1.5, 100.0, 0.4, 0.02, 5.0, 3.0
    exact = k * p * eps + (q0 - k * p * eps) * np.exp(-t_end / (tau * shift))
    errors = []
    for n in (10, 100, 1000):
        q = q0
        for _ in range(n):
            q = pr.relaxation(q, tau, shift, t_end / n, k, p, eps)
        errors.append(abs(q - exact))
    assert errors[2] < errors[1] < errors[0]
    assert errors[2] < 1e-3 * abs(q0 - k * p * eps)
