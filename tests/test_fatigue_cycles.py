"""Cycle counting and allowable cycle jumps of `fatigue`."""
import math
from fractions import Fraction

import numpy as np
import pytest
from hypothesis import given, settings, strategies as st

import _taviro
from conftest import check_routines
from listdirected import line

fat = _taviro.fatigue
eh = _taviro.errorhandling
sd = _taviro.shokriehdata
HUGE = np.finfo(float).max
L4 = np.log10(4.0)


@pytest.fixture(autouse=True)
def no_tables():
    old = (sd.cycles, int(_taviro.debugdata.edebug))
    sd.cycles = None
    _taviro.debugdata.edebug = 0
    yield
    sd.cycles = old[0]
    _taviro.debugdata.edebug = old[1]


def test_signatures():
    check_routines("fatigue", ["getshokriehproperties", "getfatiguelife", "getequivalentfatiguestress",
                               "cyclecount", "allowablecyclejump", "getshokrieh"])


def count(n, algo, time=0.0, maxcycle=1e9, tcalc=11.0, period=1.0, njmin=7.0, zul=0.0, ncycles=0, istep=1,
          nstep=1, stepflag=1):
    return fat.cyclecount(n, maxcycle, time, tcalc, period, njmin, 0.0, zul, ncycles, 0, istep, nstep, algo,
                          stepflag)


def half_away(x):
    return math.floor(abs(x) + 0.5) * (1 if x >= 0 else -1)


def test_outside_a_fatigue_step():
    assert count(55.0, 3, stepflag=0) == (1.0, 1.0)
    assert count(55.0, 99, stepflag=2) == (1.0, 1.0)
    assert int(eh.errstat) == 0


def test_constant_jump():
    assert count(10.0, 1, njmin=7.0) == (7.0, 17.0)


@pytest.mark.parametrize("maxcycle,tcalc,period,time", [
    (1e6, 11.0, 1.0, 1.0),    # first period: round(exp(k P)) - 1
    (1e6, 11.0, 1.0, 5.0),
    (1e6, 11.0, 1.0, 10.0),   # reaches maxcycle at tcalc - P
    (2.5, 2.0, 1.0, 1.0),     # exp(k t) close to 2.5: half away from zero
    (3.0, 101.0, 1.0, 2.0),   # tiny growth: at least 1
])
def test_exponential_jump(maxcycle, tcalc, period, time):
    k = np.log(maxcycle) / (tcalc - period)
    want = max(1.0, half_away(np.exp(k * time)) - half_away(np.exp(k * (time - period))))
    assert count(0.0, 2, time=time, maxcycle=maxcycle, tcalc=tcalc, period=period) == (want, want)


def test_exponential_jump_reaches_maxcycle():
    # Summed over the periods the cycle number follows exp(k t) up to maxcycle.
    n = 0.0
    for p in range(1, 11):
        _, n = count(n, 2, time=float(p), maxcycle=1e6, tcalc=11.0, period=1.0)
    assert abs(n - 1e6) <= 10


@pytest.mark.parametrize("periods,tcalc,maxcycle", [(100000, 100001.0, 1e8), (1000, 1001.0, 1e6), (50, 11.0, 1e4)])
def test_exponential_jumps_stop_at_maxcycle(periods, tcalc, maxcycle):
    """Over the periods of a step (period 1) the jumps of at least 1 run
    ahead of exp(k t); the last one stops at maxcycle, and a count that
    has reached it stays (independent sum of max(1, difference) cut there)."""
    k = math.log(maxcycle) / (tcalc - 1.0)
    n, ref = 1.0, 1.0
    for t in range(1, periods + 1):
        want = max(1.0, half_away(math.exp(k * t)) - half_away(math.exp(k * (t - 1))))
        want = min(want, max(maxcycle - ref, 0.0))
        ref += want
        njimp, n = count(n, 2, time=float(t), maxcycle=maxcycle, tcalc=tcalc, period=1.0)
        assert njimp == want and n == ref
    assert n == maxcycle
    assert count(maxcycle + 5.0, 2, time=3.0, maxcycle=maxcycle, tcalc=tcalc) == (0.0, maxcycle + 5.0)


TABLE = np.array([[100.0, 5000.0], [200.0, 6000.0], [400.0, 7000.0]])


@pytest.mark.parametrize("time,ncycles,istep,nstep,want_target", [
    (4.4, 3, 1, 2, 100.0),     # p = 1
    (9.6, 3, 1, 2, 100.0),     # still in the first period: p = 1
    (10.0, 3, 1, 2, 200.0),    # on the multiple: the second period starts
    (10.4, 3, 1, 2, 200.0),
    (25.0, 3, 1, 2, 400.0),    # round(25) = 25 -> p = 3
    (34.0, 3, 1, 2, 5000.0),   # past the step's periods: next step's first row
    (34.0, 3, 2, 2, 7000.0),   # last step: row p - 1
    (9.6, 3, 2, 2, 5000.0),
])
def test_table_by_period(time, ncycles, istep, nstep, want_target):
    sd.cycles = TABLE
    njimp, n = count(50.0, 3, time=time, period=10.0, ncycles=ncycles, istep=istep, nstep=nstep)
    assert (njimp, n) == (want_target - 50.0, want_target)
    assert int(eh.errstat) == 0


ROWS = np.arange(10.0, 101.0, 10.0)[:, None]            # cycle numbers of periods 1..10


@pytest.mark.parametrize("scale", [1.0, 1000.0], ids=["s", "ms"])
@pytest.mark.parametrize("period", [1.0, 0.1, 0.001, 1 / 60, 0.37])
def test_table_row_is_the_period_of_the_time_in_any_unit(period, scale):
    """Ten periods of a step: a time in the middle of period j, a time on
    its start (j - 1) P (a multiple begins the next period), the same time
    summed from quarter periods as a host does, and a time just short of
    its end, each rounded from its exact fraction, read row j, in s and
    ms."""
    sd.cycles = ROWS
    P = period * scale
    t_sum = 0.0
    for j in range(1, 11):
        start = Fraction(j - 1) * Fraction(P)
        times = {"middle": float(start + Fraction(P) / 2), "start": float(start), "summed": t_sum,
                 "end": float(start + Fraction(P) * Fraction(999, 1000))}
        for name, t in times.items():
            njimp, n = count(0.0, 3, time=t, period=P, ncycles=10)
            assert n == 10.0 * j, (name, j)
        for _ in range(4):
            t_sum += P / 4
    assert int(eh.errstat) == 0


@pytest.mark.parametrize("time,scale,in_step", [
    (33554435.2, 1.0, True), (33554435.2, 1000.0, True), (33554435.9, 1.0, True),
    (33554436.0, 1.0, False), (33554436.0, 1000.0, False), (33554436.5, 1000.0, False),
])
def test_table_row_of_a_large_time_is_taken_in_double_precision(time, scale, in_step):
    """Period 1 s (or 1000 ms) and a step of 33554436 periods: a time in
    the last period, 33554435.2, is still in the step (the routine looks up
    row 33554436 of its column, which this one-row table lacks: -2), a time
    on or past the step's end aims at the next step's first row, in s as in
    ms."""
    sd.cycles = TABLE
    njimp, n = count(50.0, 3, time=time * scale, period=scale, ncycles=33554436, istep=1, nstep=2)
    if in_step:
        assert (njimp, n) == (0.0, 50.0) and int(eh.errstat) == -2
    else:
        assert (njimp, n) == (5000.0 - 50.0, 5000.0) and int(eh.errstat) == 0


@pytest.mark.parametrize("time", [0.0, 1.0, 7.0, 255.0, 4096.0, 16777215.0])
def test_table_row_on_whole_unit_times_with_a_period_of_one(time):
    """Whole-unit step times with a period of 1: row time + 1."""
    table = np.zeros((int(min(time, 300.0)) + 2, 1))
    row = int(time) + 1
    if row <= table.shape[0]:
        table[row - 1, 0] = 777.0
        sd.cycles = table
        assert count(0.0, 3, time=time, period=1.0, ncycles=row)[1] == 777.0
    else:
        sd.cycles = TABLE                   # past the step's periods in a step before the last
        assert count(0.0, 3, time=time, period=1.0, ncycles=row - 1, istep=1, nstep=2)[1] == 5000.0
    assert int(eh.errstat) == 0


@pytest.mark.parametrize("time,ncycles,istep,nstep,table", [
    (5.0, 3, 1, 2, None),        # no table
    (45.0, 5, 1, 2, TABLE),      # p = 5 within ncycles but beyond the rows
    (45.0, 3, 2, 2, TABLE),      # last step: row p - 1 = 4 beyond the rows
    (45.0, 3, 2, 3, TABLE),      # next step's column does not exist
    (5.0, 3, 3, 3, TABLE),       # step beyond the columns
    (5.0, 3, 1, 1, TABLE[:0]),   # no rows at all
])
def test_table_by_period_outside_the_table(time, ncycles, istep, nstep, table):
    sd.cycles = table
    assert count(50.0, 3, time=time, period=10.0, ncycles=ncycles, istep=istep, nstep=nstep) == (0.0, 50.0)
    assert int(eh.errstat) == -2


@pytest.mark.parametrize("zul,table,n,maxcycle,want", [
    (2.7, None, 10.0, 1e9, 3.0),
    (0.0, None, 10.0, 1e9, 1.0),
    (HUGE, None, 10.0, 1e9, 0.0),
    (500.0, TABLE, 150.0, 1e9, 50.0),     # stops exactly at the next table entry 200
    (30.0, TABLE, 150.0, 1e9, 31.0),      # entry not reached
    (500.0, TABLE, 7000.0, 1e9, 501.0),   # no larger entry
    (500.0, TABLE, 150.0, 170.0, 20.0),   # maxcycle first
    (500.0, None, 150.0, 651.0, 501.0 - 0.0),  # n + jump = maxcycle exactly
])
def test_residual_life_jump(zul, table, n, maxcycle, want):
    sd.cycles = table
    njimp, n_new = count(n, 4, zul=zul, maxcycle=maxcycle)
    assert njimp == want and n_new == n + want


@settings(max_examples=60)
@given(st.floats(0, 1e7), st.floats(1, 1e6), st.floats(2, 1e7), st.booleans())
def test_residual_life_never_overshoots_maxcycle(zul, n, span, with_table):
    sd.cycles = TABLE if with_table else None
    maxcycle = n + span
    _, n_new = count(n, 4, zul=zul, maxcycle=maxcycle)
    assert n <= n_new <= maxcycle


def test_per_step_table():
    sd.cycles = TABLE
    assert count(50.0, 5, istep=2) == (5000.0 - 50.0, 5000.0)
    assert count(5000.0, 5, istep=2) == (0.0, 5000.0)
    sd.cycles = None
    assert count(50.0, 5, istep=1) == (0.0, 50.0)
    assert int(eh.errstat) == -2


@pytest.mark.parametrize("algo", [0, 6, 7, -3])
def test_unknown_algorithm(algo):
    njimp, n = count(50.0, algo)
    assert (njimp, n) == (0.0, 50.0)
    assert int(eh.errstat) == -2
    assert bytes(eh.errstring).decode().rstrip() == "Unknown cycle jump flag in CycleCount"


def test_trace(capfd):
    sd.cycles = TABLE
    _taviro.debugdata.edebug = 1
    capfd.readouterr()
    count(150.0, 4, zul=500.0, maxcycle=170.0)
    out = capfd.readouterr().out
    assert out == "".join([
        line("StepFlag", 1), line("Allocated cycles?", True), line("jumpAlgo", 4), line("njimp_zul", 500.0),
        line("njimp", 501.0), line("n_individual", 200.0), line("n_individual-n", 50.0), line("njimp", 501.0),
        line("n+njimp", 651.0), line("njimp", 50.0), line("n+njimp", 200.0), line("njimp", 20.0),
        line("n+njimp", 170.0), line("new cycle number", 170.0)])
    count(50.0, 5, istep=2)
    out = capfd.readouterr().out
    assert out == "".join([
        line("StepFlag", 1), line("Allocated cycles?", True), line("jumpAlgo", 5), line("njimp_zul", 0.0),
        line("allocated Cycles", *TABLE.flatten(order="F")), line("nNew in CycleCount", 5000.0),
        line("cycle jump for this block is ", 4950.0), line("new cycle number", 5000.0)])
    _taviro.debugdata.edebug = 2
    count(50.0, 1)
    assert capfd.readouterr().out == ""


# ---------------------------------------------------------------------------
# Allowable cycle jump.

ARGS = dict(speak=1.2, sbottom=0.2, ft=1.0, fc=-2.0, f0=1.5, e0=1.0, eps_f=1.5, a=1.0, b=-0.09, u=1.0, v=1.0,
            nm=0.01, alpha=2.0, beta=1.5, gamma=2.5, lam=1.8, x_n=1.4, e_n=0.98, de=0.9, df=0.9, degr_fac=0.01,
            dtol=0.9)


def jump(**kw):
    p = dict(ARGS, **kw)
    sb = np.array(p["sbottom"])
    cj = fat.allowablecyclejump(p["speak"], sb, p["ft"], p["fc"], p["f0"], p["e0"], p["eps_f"], p["a"], p["b"],
                                p["u"], p["v"], p["nm"], p["alpha"], p["beta"], p["gamma"], p["lam"], p["x_n"],
                                p["e_n"], p["de"], p["df"], p["degr_fac"], p["dtol"])
    return cj, float(sb)


def jump_reference(p):
    smax = max(abs(p["speak"]), abs(p["sbottom"]))
    if p["speak"] < 1:
        lognf = 8.0
    else:
        hi, lo = max(p["speak"], p["sbottom"]), min(p["speak"], p["sbottom"])
        r = lo / hi
        qa, qm = (1 - r) * hi / 2 / p["ft"], (1 + r) * hi / 2 / p["ft"]
        f = qa / ((1 - qm) ** p["u"] * (abs(p["fc"]) / p["ft"] + qm) ** p["v"])
        lognf = np.log10(max(p["a"] * 10 ** p["b"], f) / p["a"]) / p["b"]
    L = lognf + L4
    t = p["dtol"]
    nx = 10 ** ((1 - ((t * p["x_n"] - smax) / (p["f0"] - smax)) ** p["alpha"]) ** (1 / p["beta"]) * L - L4)
    se = smax / p["eps_f"]
    ne = 10 ** ((1 - ((t * p["e_n"] - se) / (p["e0"] - se)) ** p["gamma"]) ** (1 / p["lam"]) * L - L4)
    return min(ne, nx) - max(1.0, p["nm"] * 10 ** lognf)


@pytest.mark.parametrize("kw", [{}, dict(speak=0.8, x_n=1.1, f0=1.2), dict(nm=0.0), dict(speak=1.05, sbottom=-0.3)])
def test_allowable_jump_against_the_residual_laws(kw):
    cj, _ = jump(**kw)
    assert cj == pytest.approx(jump_reference(dict(ARGS, **kw)), rel=1e-10)


def test_allowable_jump_edge_cases():
    assert jump(df=0.01, speak=np.nan) == (1e8, 0.2)
    cj, sb = jump(sbottom=0.0)
    assert sb == 1e-8 and cj == pytest.approx(jump_reference(dict(ARGS, sbottom=1e-8)), rel=1e-10)
    # speak < 1: N_f = 1e8; nm = 0 counts one consumed cycle.
    cj0, _ = jump(speak=0.8, nm=0.0, x_n=1.1, f0=1.2)
    cj1, _ = jump(speak=0.8, nm=1e-8, x_n=1.1, f0=1.2)
    assert cj0 == pytest.approx(cj1, rel=1e-15)
