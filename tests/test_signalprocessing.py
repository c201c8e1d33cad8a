"""Signal shaping of `_taviro.signalprocessing`.

References: a plain-Python hysteresis peak detector (the classic peakdet
scheme) for random signals, numpy running means, the regularized incomplete
beta function (scipy.special.betainc) for the smooth step, scipy.special.expit
for the logistic curve, scipy.stats.pmean for the power mean, and Python's
own modulo (sign of the divisor) for the wrapping.
"""
import math as pymath

import numpy as np
import pytest
from scipy import special, stats

from conftest import check_routines

_taviro = pytest.importorskip("_taviro")
sp = _taviro.signalprocessing

HUGE = 1.7976931348623157e308
TINY = 2.2250738585072014e-308
RNG = np.random.default_rng(7)

ROUTINES = ["getpeaks", "weightedmovingaverage", "cumulativemovingaverage", "generalsigmoidal",
            "generalsmoothstep", "generallogistic", "logistic", "generalizedmean", "logarithmicbarrier",
            "real_limit", "int_limit", "mod_limit"]


def test_signatures_and_order():
    check_routines("signalprocessing", ROUTINES)


# ------------------------------------------------------------- peaks

def peakdet(v, delta, x=None):
    """Hysteresis peak detection, written independently from the library."""
    pos = list(range(1, len(v) + 1)) if x is None else list(x)
    maxs, mins = [], []
    mx, mn, mxpos, mnpos = -np.inf, np.inf, None, None
    look_max = True
    for p, t in zip(pos, v):
        if t > mx:
            mx, mxpos = t, p
        if t < mn:
            mn, mnpos = t, p
        if look_max and t < mx - abs(delta):
            maxs.append((mxpos, mx))
            mn, mnpos, look_max = t, p, False
        elif not look_max and t > mn + abs(delta):
            mins.append((mnpos, mn))
            mx, mxpos, look_max = t, p, True
    return maxs, mins


def _tables_hold(table, rows):
    got = [tuple(r) for r in table[: len(rows)]]
    return got == [tuple(map(float, r)) for r in rows] and np.all(table[len(rows):] == TINY)


@pytest.mark.parametrize("delta", [0.5, -0.5])
def test_getpeaks_published_case(delta):
    maxtab, mintab, nmax, nmin = sp.getpeaks([0.0, 1.0, 0.0, 1.0, 0.0], delta)
    assert (nmax, nmin) == (2, 1)
    assert maxtab.shape == mintab.shape == (5, 2)
    assert _tables_hold(maxtab, [(2, 1), (4, 1)])
    assert _tables_hold(mintab, [(3, 0)])


def test_getpeaks_zero_positions_mean_indices():
    a = sp.getpeaks([0.0, 1.0, 0.0, 1.0, 0.0], 0.5)
    b = sp.getpeaks([0.0, 1.0, 0.0, 1.0, 0.0], 0.5, x=np.zeros(5))
    for p, q in zip(a, b):
        assert np.array_equal(p, q)


def test_getpeaks_uses_given_positions():
    maxtab, mintab, nmax, nmin = sp.getpeaks([0.0, 1.0, 0.0, 1.0, 0.0], 0.5, x=[0.0, 0.1, 0.2, 0.3, 0.4])
    assert _tables_hold(maxtab, [(0.1, 1), (0.3, 1)])
    assert _tables_hold(mintab, [(0.2, 0)])


@pytest.mark.parametrize(
    "v,delta,maxs,mins",
    [
        ([1.0, 2.0, 3.0, 4.0], 0.1, [], []),              # rising: nothing
        ([0.0, 2.0, 3.0, 1.0], 1.0, [(3, 3.0)], []),       # rise then fall
        ([5.0, 3.0, 4.0, 6.0], 1.0, [(1, 5.0)], [(2, 3.0)]),  # starts by falling
        ([0.0, 1.0, 0.5], 0.5, [], []),                    # fall of exactly delta
        ([], 1.0, [], []),
    ],
)
def test_getpeaks_cases(v, delta, maxs, mins):
    maxtab, mintab, nmax, nmin = sp.getpeaks(np.array(v, dtype=float), delta)
    assert (nmax, nmin) == (len(maxs), len(mins))
    assert _tables_hold(maxtab, maxs) and _tables_hold(mintab, mins)


@pytest.mark.parametrize("seed", range(4))
def test_getpeaks_random_signals_against_reference(seed):
    rng = np.random.default_rng(seed)
    v = np.cumsum(rng.normal(size=200))
    x = np.sort(rng.uniform(0, 10, size=200))
    for pos in (None, x):
        maxs, mins = peakdet(v, 1.5, pos)
        kw = {} if pos is None else {"x": pos}
        maxtab, mintab, nmax, nmin = sp.getpeaks(v, 1.5, **kw)
        assert (nmax, nmin) == (len(maxs), len(mins))
        assert _tables_hold(maxtab, maxs) and _tables_hold(mintab, mins)


def test_getpeaks_explicit_extent_uses_leading_samples():
    maxtab, _, nmax, _ = sp.getpeaks([0.0, 1.0, 0.0, 5.0, 0.0], 0.5, 3)
    assert maxtab.shape == (3, 2) and nmax == 1 and tuple(maxtab[0]) == (2.0, 1.0)


# ---------------------------------------------------- moving averages

def test_weightedmovingaverage_fills_then_slides():
    a, denom, got = np.zeros(3), 0, []
    for r in (1.0, 2.0, 3.0, 4.0):
        sma, a, denom = sp.weightedmovingaverage(r, a, denom)
        got.append(sma)
    assert got == [1.0, 1.5, 2.0, 3.0]
    assert np.array_equal(a, [2.0, 3.0, 4.0]) and denom == 3


def test_weightedmovingaverage_weights_by_slot():
    sma, a, denom = sp.weightedmovingaverage(4.0, [1.0, 2.0, 3.0], 3, wi=[1.0, 1.0, 4.0])
    assert sma == 7.0 and np.array_equal(a, [2.0, 3.0, 4.0]) and denom == 3


@pytest.mark.parametrize("wi", [[0.0, 0.0, 0.0], [1.0, -1.0, 0.0]])
def test_weightedmovingaverage_zero_weight_sum_means_unit_weights(wi):
    sma, *_ = sp.weightedmovingaverage(4.0, [1.0, 2.0, 3.0], 3, wi=wi)
    assert sma == 3.0


def test_weightedmovingaverage_equals_running_mean():
    v = RNG.normal(size=30)
    a, denom, wb = np.zeros(5), 0, 5
    for i, r in enumerate(v):
        sma, a, denom = sp.weightedmovingaverage(r, a, denom, overwrite_a=1)
        assert sma == pytest.approx(np.mean(v[max(0, i - wb + 1): i + 1]), rel=1e-13, abs=1e-15)


def test_weightedmovingaverage_overwrite_updates_the_window():
    a = np.zeros(3)
    _, out, _ = sp.weightedmovingaverage(2.0, a, 0, overwrite_a=1)
    assert out is a and a[0] == 2.0
    _, out, _ = sp.weightedmovingaverage(3.0, a, 1)
    assert out is not a and a[1] == 0.0


@pytest.mark.parametrize("denom,expect_denom,expect_a", [(-4, 1, [9.0, 2.0, 3.0]), (7, 3, [2.0, 3.0, 9.0])])
def test_weightedmovingaverage_clamps_the_fill_count(denom, expect_denom, expect_a):
    sma, a, d = sp.weightedmovingaverage(9.0, [1.0, 2.0, 3.0], denom)
    assert d == expect_denom and np.array_equal(a, expect_a)
    assert sma == pytest.approx(np.mean(expect_a[:expect_denom]))


def test_weightedmovingaverage_without_window():
    sma, a, d = sp.weightedmovingaverage(9.0, np.zeros(0), 2)
    assert np.isnan(sma) and d == 0 and a.size == 0


def test_cumulativemovingaverage():
    assert sp.cumulativemovingaverage(2.0, 5.0, 2) == 3.0
    v, cma = RNG.normal(size=20), 0.0
    for n, x in enumerate(v):
        cma = sp.cumulativemovingaverage(cma, x, n)
    assert cma == pytest.approx(np.mean(v), rel=1e-13)


def test_cumulativemovingaverage_largest_count_does_not_overflow():
    assert sp.cumulativemovingaverage(1.0, 1.0, 2**31 - 1) == 1.0


# ------------------------------------------------------ scalar curves

@pytest.mark.parametrize("x,k", [(0.3, 0.5), (-0.7, -0.4), (0.0, 2.0), (1.0, 0.9)])
def test_generalsigmoidal(x, k):
    assert sp.generalsigmoidal(x, k) == pytest.approx((x - x * k) / (k - 2 * k * abs(x) + 1), rel=1e-15)


@pytest.mark.parametrize("n", range(0, 17))
def test_generalsmoothstep_is_the_incomplete_beta(n):
    # Dyadic abscissae over [0, 1] and toward 1, where an alternating sum of
    # the powers cancels; betainc is accurate to a few 1e-16 there.
    x = np.unique(np.concatenate([np.arange(0, 2**12 + 1) / 2**12, 1.0 - 2.0 ** -np.arange(1, 40),
                                  np.round(RNG.uniform(0, 1, 500) * 2**30) / 2**30]))
    got = np.array([sp.generalsmoothstep(v, n) for v in x])
    np.testing.assert_allclose(got, special.betainc(n + 1, n + 1, x), rtol=0, atol=1e-15)
    assert np.all(np.diff(got) >= -1e-15) and got.min() >= 0.0 and got.max() <= 1.0


@pytest.mark.parametrize("n", [12, 16])
def test_generalsmoothstep_near_one_stays_monotone_below_one(n):
    x = 1.0 - np.logspace(-1, -16, 400)
    got = np.array([sp.generalsmoothstep(v, n) for v in x])
    assert np.all(np.diff(got) >= -1e-15) and got.max() <= 1.0
    assert sp.generalsmoothstep(0.999, n) == pytest.approx(special.betainc(n + 1, n + 1, 0.999), abs=1e-15)


def test_generalsmoothstep_closed_forms_and_clamping():
    for x in (0.1, 0.5, 0.83):
        assert sp.generalsmoothstep(x, 0) == x
        assert sp.generalsmoothstep(x, 1) == pytest.approx(3 * x**2 - 2 * x**3, rel=1e-14)
        assert sp.generalsmoothstep(x, 2) == pytest.approx(6 * x**5 - 15 * x**4 + 10 * x**3, rel=1e-14)
    for n in (0, 1, 2, 5, 16):
        assert sp.generalsmoothstep(-0.5, n) == 0.0
        assert sp.generalsmoothstep(1.5, n) == 1.0
    assert sp.generalsmoothstep(0.4, -1) == 0.0


@pytest.mark.parametrize("n", [17, 1000, 2**31 - 1])
def test_generalsmoothstep_beyond_the_exact_binomials_is_nan(n):
    # The binomial factors leave the 32-bit range: recorded as the binomial
    # routine records it.
    assert np.isnan(sp.generalsmoothstep(0.3, n))
    assert int(_taviro.errorhandling.errstat) == -2
    assert bytes(_taviro.errorhandling.errstring).startswith(b"Binomial coefficient exceeds the 32-bit integer range!")


def test_generalsmoothstep_at_the_last_exact_order_is_not_recorded():
    assert sp.generalsmoothstep(0.5, 16) == pytest.approx(0.5, abs=1e-9)  # symmetric about one half
    assert int(_taviro.errorhandling.errstat) == 0


def test_generallogistic():
    x, a, k, b, q, v = 0.7, -1.0, 3.0, 2.0, 0.5, 1.5
    ref = a + (k - a) / (1.0 + q * np.exp(-b * x)) ** (1 / v)
    assert sp.generallogistic(x, a, k, b, q, v) == pytest.approx(ref, rel=1e-15)
    ref = a + (k - a) / (2.5 + q * np.exp(-b * x)) ** (1 / v)
    assert sp.generallogistic(x, a, k, b, q, v, c=2.5) == pytest.approx(ref, rel=1e-15)
    # a = 0, k = 1, q = c = v = 1 is the standard logistic function.
    assert sp.generallogistic(0.3, 0.0, 1.0, 1.0, 1.0, 1.0) == pytest.approx(special.expit(0.3), rel=1e-15)


@pytest.mark.parametrize("x,k,x0,l", [(0.0, 1.0, 0.0, 1.0), (2.0, 3.0, 1.5, 1.0), (-1.0, 0.5, 1.0, 4.0)])
def test_logistic(x, k, x0, l):
    ref = l * special.expit(k * (x - x0))
    kw = {} if l == 1.0 else {"l": l}
    assert sp.logistic(x, k, x0, **kw) == pytest.approx(ref, rel=1e-14)


@pytest.mark.parametrize("p,expected", [(1.0, 2.5), (0.0, 2.0), (-1.0, 1.6), (2.0, pymath.sqrt(8.5)),
                                        (-HUGE, 1.0), (HUGE, 4.0)])
def test_generalizedmean_published_case(p, expected):
    assert sp.generalizedmean([1.0, 4.0], p) == pytest.approx(expected, rel=1e-15)


@pytest.mark.parametrize("p", [-2.5, -1.0, 0.0, 0.5, 1.0, 3.0])
def test_generalizedmean_against_scipy(p):
    x = RNG.uniform(0.1, 5.0, size=7)
    w = RNG.uniform(0.1, 1.0, size=7)
    assert sp.generalizedmean(x, p) == pytest.approx(stats.pmean(x, p), rel=1e-13)
    # Weights are used as given: normalised weights reproduce the weighted mean.
    wn = w / w.sum()
    assert sp.generalizedmean(x, p, wi=wn) == pytest.approx(stats.pmean(x, p, weights=w), rel=1e-13)


def test_generalizedmean_weights_not_normalised():
    assert sp.generalizedmean([2.0, 4.0], 1.0, wi=[1.0, 1.0]) == 6.0


def test_generalizedmean_extremes_ignore_nan():
    x = [np.nan, 3.0, -1.0, np.nan]
    assert sp.generalizedmean(x, -HUGE) == -1.0
    assert sp.generalizedmean(x, HUGE) == 3.0
    assert np.isnan(sp.generalizedmean([np.nan, np.nan], HUGE))


def test_generalizedmean_empty():
    e = np.zeros(0)
    assert sp.generalizedmean(e, 2.0) == 0.0
    assert sp.generalizedmean(e, 0.0) == 0.0
    assert sp.generalizedmean(e, -HUGE) == HUGE
    assert sp.generalizedmean(e, HUGE) == -HUGE


@pytest.mark.parametrize("x,b,expected", [(1.0, 1.0, 36.04365338911715), (2.0, 1.0, 36.04365338911715),
                                          (np.nan, 1.0, 36.04365338911715), (0.0, 1.0, 0.0),
                                          (0.5, 3.0, -pymath.log(2.5))])
def test_logarithmicbarrier(x, b, expected):
    assert sp.logarithmicbarrier(x, b) == pytest.approx(expected, rel=1e-15, abs=0)


# ------------------------------------------------------------- limits

@pytest.mark.parametrize("x,lo,hi,expected", [(5, 1, 3, 3), (0, 1, 3, 1), (2, 3, 1, 1), (0, 3, 1, 3), (2, 1, 3, 2)])
def test_limits(x, lo, hi, expected):
    r = sp.real_limit(float(x), float(lo), float(hi))
    assert isinstance(r, float) and r == expected
    i = sp.int_limit(x, lo, hi)
    assert isinstance(i, int) and i == expected


@pytest.mark.parametrize("x,m,expected", [(7, 3, 1), (6, 3, 3), (0, 3, 3), (-1, 3, 2), (5, 0, 0), (5, -3, -1),
                                          (4, 3, 1), (-2**31, -1, -1), (-2**31, 7, 5), (2**31 - 1, -2, -1)])
def test_mod_limit(x, m, expected):
    assert sp.mod_limit(x, m) == expected


def test_mod_limit_against_python_modulo():
    for x in range(-20, 21):
        for m in (-7, -3, -1, 1, 2, 5):
            assert sp.mod_limit(x, m) == (x % m or m)
