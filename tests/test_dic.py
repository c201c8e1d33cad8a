"""Strength estimates of `_taviro.dic`: failure load, strain and stress from
an image-correlation stress distribution, the knock-down of the thickest
undisturbed ply block left by buckled sublaminates, and the central
open-hole factor.

Oracles: synthetic single- and double-peak distributions whose critical
points are derived by hand in the comments; ply runs counted by hand; the
membrane stiffness of symmetric stacks from classical lamination theory in
numpy (nu_xy = A12 / A22 when B = 0).
"""

import math
from fractions import Fraction

import numpy as np
import pytest

from conftest import check_routines

_taviro = pytest.importorskip("_taviro")
dic = _taviro.dic
eh = _taviro.errorhandling
TaviroError = getattr(_taviro, "__taviro_error")

T300 = np.array([181.0, 10.3, 10.3, 0.28, 0.28, 0.4, 7.17, 7.17, 3.7])
PLIES = np.full(8, 0.125)  # tges = 1
LOAD, DISP, LENGTH, WIDTH, STRENGTH = -2000.0, -0.2, 50.0, 20.0, 600.0


def F(x, dtype=np.float64):
    return np.asfortranarray(np.array(x, dtype=dtype))


def err():
    return int(eh.errstat), bytes(eh.errstring).decode().rstrip()


@pytest.fixture(autouse=True)
def clean_record():
    eh.rsxerr(True)
    yield
    eh.rsxerr(True)


def run(stress, coords, alpha, width=WIDTH):
    return dic.getcomprfailurebydic(F(stress), F(coords), F(PLIES), alpha, STRENGTH, LOAD, DISP, LENGTH, width)


def check_results(res, dist, bcrit, xcrit, a, b):
    amp = STRENGTH / bcrit
    np.testing.assert_allclose(res, [2000.0 * amp, 0.2 * amp / LENGTH, 2000.0 * amp / (1.0 * WIDTH), xcrit],
                               rtol=1e-14)
    np.testing.assert_allclose(dist, np.column_stack([a, b]) * amp, rtol=1e-14)


def test_signatures():
    check_routines("dic", ["getcomprfailurebydic", "getdmginfluencefactor", "getcentralopenholefactor"])


def test_single_central_peak_fails_at_the_smallest_weighted_value():
    # s = -(150 - x^2) on x = -10..10; w = 1 + 0.5 sqrt(|x| / 10).  One peak
    # (x = 0); the weighted curve is smallest at both ends (50 * 1.5 = 75),
    # the first of them (x = -10) is critical.
    x = np.linspace(-10.0, 10.0, 21)
    s = -(150.0 - x ** 2)
    a = np.abs(s)
    b = (1 + 0.5 * np.sqrt(np.abs(x) / 10.0)) * a
    res, dist = run(s, x, 0.5)
    check_results(res, dist, 75.0, 10.0, a, b)
    assert err()[0] == 0


# a = [5, 2, 8, 5, 4, 6, 10, 3, 1] at x = -4..4, alpha 0 (b = a).  Normalised
# by (a - 1)/9 the delta rule (0.05) finds maxima at positions 1, 3 and 7; the
# highest (10, pos 7) and the highest of another value (8, pos 3) bound the
# window [3, 7], which the largest and second-largest values (pos 7, 3) do not
# widen.  The left foot descends from 3 to 2 (a(1) = 5 > 2), the right foot
# from 7 to 9; the larger foot value is a(2) = 2, at |x| = 3.
DOUBLE = [5.0, 2.0, 8.0, 5.0, 4.0, 6.0, 10.0, 3.0, 1.0]
DOUBLE_X = np.arange(-4.0, 5.0)


def test_double_peak_fails_at_the_higher_foot():
    res, dist = run(-np.array(DOUBLE), DOUBLE_X, 0.0)
    check_results(res, dist, 2.0, 3.0, DOUBLE, DOUBLE)
    assert err()[0] == 0


def test_points_are_ordered_by_coordinate():
    perm = np.random.default_rng(3).permutation(9)
    res, dist = run(-np.array(DOUBLE)[perm], DOUBLE_X[perm], 0.0)
    check_results(res, dist, 2.0, 3.0, DOUBLE, DOUBLE)


def test_weighting_moves_the_critical_point():
    # The same curve with alpha 1 on width 8: w = 1 + sqrt(|x| / 4); the
    # weights change the feet: left descends 3 -> 2 (b(1) = 10 > b(2) = 2 (1 +
    # sqrt(3/4))), right 7 -> 9; b(2) = 3.732 > b(9) = 2, so position 2 again.
    w = 1 + np.sqrt(np.abs(DOUBLE_X) / 4.0)
    b = w * np.array(DOUBLE)
    res, dist = dic.getcomprfailurebydic(F(-np.array(DOUBLE)), F(DOUBLE_X), F(PLIES), 1.0, STRENGTH, LOAD, DISP,
                                         LENGTH, 8.0)
    amp = STRENGTH / b[1]
    np.testing.assert_allclose(res, [2000 * amp, 0.2 * amp / LENGTH, 2000 * amp / 8.0, 3.0], rtol=1e-14)
    np.testing.assert_allclose(dist[:, 1], amp * b, rtol=1e-14)


def test_alpha_zero_makes_the_curves_equal():
    rng = np.random.default_rng(8)
    s = -rng.uniform(100, 500, 40)
    x = rng.uniform(-15, 15, 40)
    res, dist = run(s, x, 0.0)
    np.testing.assert_array_equal(dist[:, 0], dist[:, 1])


def test_descent_to_both_ends_is_reported_and_uses_the_end_feet():
    # a = [1, 6, 2, 5, 3, 4, 10]: the last value is a pending maximum, so the
    # peaks are 6 (pos 2) and 5 (pos 4); the largest values (pos 7, 2) widen
    # the window to [2, 7]; the feet run to 1 and 7 and the right (10) wins.
    a = [1.0, 6.0, 2.0, 5.0, 3.0, 4.0, 10.0]
    x = np.arange(7.0)
    res, dist = run(-np.array(a), x, 0.0)
    assert err() == (-1, "The extreme value point of weighted stressdistribution curve can not be found")
    check_results(res, dist, 10.0, 6.0, a, a)


@pytest.mark.parametrize("stress", [
    [3.0, 3.0, 3.0, 3.0],                 # no second value
    [1.0, 5.0, 1.0, 5.0, 1.0],            # two equal peaks
    [7.0],
])
def test_undefined_distributions_are_rejected(stress):
    n = len(stress)
    res, dist = run(stress, np.arange(float(n)), 0.3)
    assert err()[0] == -2
    assert not res.any() and not dist.any()


def test_a_mirrored_window_gives_the_same_failure():
    """The same specimen measured from the other edge: a maximum at the
    start of the window is no peak (as one at its end is none), so a
    window and its mirror image take the same branch."""
    x = np.linspace(-10.0, 10.0, 11)
    falls = -np.array([150, 140, 120, 110, 105, 108, 112, 114, 115, 110, 108.0])
    rises = -np.array([100, 101, 103, 106, 110, 115, 121, 128, 136, 145, 144.0])
    for s, load in ((falls, 11111.1), (rises, 10434.8)):
        for xs in (x, -x):
            res, _ = run(s, xs, 0.5)
            assert err()[0] == 0
            assert res[0] == pytest.approx(load, abs=0.05)
    # The one-peak branch by hand: the smallest weighted value is critical.
    w = 1 + 0.5 * np.sqrt(2 * np.abs(x / WIDTH))
    res, _ = run(falls, x, 0.5)
    assert res[0] == pytest.approx(2000 * STRENGTH / np.min(np.abs(w * falls)), rel=1e-14)
    rng = np.random.default_rng(3)
    for _ in range(300):
        n = int(rng.integers(5, 16))
        x = np.linspace(-10.0, 10.0, n)
        s = np.minimum(-(100 + np.cumsum(rng.normal(0.0, 10.0, n))), -1.0)
        a, b = run(s, x, 0.5)[0], run(s, -x, 0.5)[0]
        np.testing.assert_allclose(a, b, rtol=1e-13)
        if err()[0] == -2:      # a window both ways rejects alike
            eh.rsxerr(True)


def weighted(s, x, alpha=0.5):
    return (1 + alpha * np.sqrt(2 * np.abs(np.asarray(x) / WIDTH))) * np.abs(s)


@pytest.mark.parametrize("s,x,k", [
    # Equal readings (94, 94 and 70, 70, 71, 71): read from the left the
    # critical point was |x| 4.444 (load 12500), from the right |x| 10.
    (-np.array([98, 94, 94, 89, 85, 79, 70, 77, 83, 82, 76, 73, 69, 72, 70, 70, 71, 71, 69.0]),
     np.linspace(-10.0, 10.0, 19), 0),
    # The rise 97 -> 98 is exactly the peak threshold (0.05 of the range
    # 20), not more than it: no peak either way, the smallest weighted
    # reading (90 at |x| 1.429) is critical.  (Read in rounded arithmetic
    # it made a peak one way, |x| 7.143, load 8607.55.)
    (-np.array([97, 98, 89, 95, 90, 84, 80, 78.0]), np.linspace(-10.0, 10.0, 8), 4),
])
def test_window_read_both_ways_takes_the_lower_failure_load(s, x, k):
    # The lower of the two readings' loads, by hand: the strength over the
    # weighted reading at the critical point k, the largest reading (98)
    # at x -10, or the smallest weighted one, 90 at 1.429 (the other
    # readings: 94 at -7.778, 98 at 1.429).
    want = 2000.0 * STRENGTH / weighted(s[k], x[k])
    xcrit = abs(x[k])
    assert round(want, 2) in (8163.27, 11214.07)
    for xs in (x, -x):
        res, dist = run(s, xs, 0.5)
        assert err()[0] == 0
        assert res[0] == pytest.approx(want, rel=1e-14) and res[3] == pytest.approx(xcrit, rel=1e-14)
        # The distribution scaled by the same factor, in coordinate order.
        order = np.argsort(xs, kind="stable")
        np.testing.assert_allclose(dist, want / 2000.0 * np.column_stack([np.abs(s), weighted(s, xs)])[order],
                                   rtol=1e-14)


def integer_window(rng, n, uneven):
    """Integer readings over a range of 20 (a rise of 1 is the peak
    threshold), with ties; uniform or uneven coordinates."""
    s = -rng.integers(80, 101, n).astype(float)
    s[rng.integers(0, n)], s[rng.integers(0, n)] = -80.0, -100.0
    x = np.sort(rng.uniform(-10.0, 10.0, n)) if uneven else np.linspace(-10.0, 10.0, n)
    return s, x


@pytest.mark.parametrize("uneven", [False, True])
def test_windows_with_ties_and_threshold_steps_read_as_their_mirror(uneven):
    # Before, about one window in seven differed from its mirror (by up to
    # half the load).  Now load, |x| of the critical point and status agree,
    # and the distributions are the same, listed in each call's coordinate
    # order.
    rng = np.random.default_rng(31 + uneven)
    statuses = set()
    for _ in range(400):
        s, x = integer_window(rng, int(rng.integers(4, 22)), uneven)
        got = []
        for xs in (x, -x):
            eh.rsxerr(True)
            res, dist = run(s, xs, 0.5)
            got.append((res, dist, err()))
        (r1, d1, e1), (r2, d2, e2) = got
        assert e1[0] == e2[0] and (e1[0] == 0 or e1 == e2), (s, x)
        statuses.add(e1[0])
        np.testing.assert_array_equal(r1, r2)
        np.testing.assert_array_equal(d1, d2[::-1])
        if e1[0] != -2:
            np.testing.assert_allclose(d1[:, 1], r1[0] / 2000.0 * weighted(s, x), rtol=1e-14)
    assert statuses >= {0, -1}


def test_a_window_whose_peaks_are_equal_in_exact_arithmetic_refuses_both_ways():
    # Steps of exactly 0.05 of the range (1 of 20: 87 -> 86, 90 -> 91, ...)
    # are not more than the threshold.  In rounded arithmetic the reading
    # from the left took some of them as peaks (97 at |x| 9.648, load
    # 8296.51) while the one from the right refused; read exactly, the
    # counted peaks are equal both ways.
    s = -np.array([97, 98, 96, 92, 92, 86, 88, 87, 90, 78, 81, 87, 86, 86, 90, 88, 89, 91, 98.0])
    x = np.array([-9.6481524, -9.60269007, -8.03916346, -7.91321115, -6.97569999, -5.67495681, -3.5979324,
                  -2.57947875, -1.98552633, -1.45076506, -0.56193109, -0.56120522, 2.84021651, 4.12984297,
                  4.40991102, 4.58023188, 4.75935638, 5.56865785, 5.96337712])
    assert exact_window(s, x) == (None, -2)
    for xs in (x, -x):
        eh.rsxerr(True)
        res, _ = run(s, xs, 0.5)
        assert err() == (-2, "The peaks of the stress distribution are all equal") and not res.any()


def exact_peaks(z, delta):
    """Positions (1-based) and values of the maxima of the delta rule in
    exact arithmetic: a maximum once a value falls more than delta below
    it, a minimum once a value rises more than delta above it."""
    peaks = []
    mx, mn, mxpos, lookformax = None, None, 0, True
    for i, t in enumerate(z, start=1):
        if mx is None or t > mx:
            mx, mxpos = t, i
        if mn is None or t < mn:
            mn = t
        if lookformax:
            if t < mx - delta:
                peaks.append((mxpos, mx))
                mn, lookformax = t, False
        elif t > mn + delta:
            mx, mxpos, lookformax = t, i, True
    return peaks


def exact_reading(a, b):
    """One reading of the ordered curves, the readings `a` normalised and
    compared in exact rational arithmetic (`b`, the weighted curve, as
    floats): (critical index, status)."""
    n = len(a)
    ma = max(range(n), key=lambda k: (a[k], -k))
    others = [k for k in range(n) if a[k] != a[ma]]
    if not others:
        return None, -2
    mb = max(others, key=lambda k: (a[k], -k))
    m1, m2 = min(ma, mb) + 1, max(ma, mb) + 1
    lo, hi = min(a), max(a)
    z = [(v - lo) / (hi - lo) for v in a]
    delta = Fraction(1, 20)
    peaks = exact_peaks(z, delta)
    # A first maximum without a rise of more than delta before it is no peak.
    if peaks and not z[peaks[0][0] - 1] - min(z[:peaks[0][0]]) > delta:
        peaks = peaks[1:]
    if len(peaks) <= 1:
        return min(range(n), key=lambda k: (b[k], k)), 0
    top = max(v for _, v in peaks)
    rest = [(p, v) for p, v in peaks if v != top]
    if not rest:
        return None, -2
    p1 = next(p for p, v in peaks if v == top)
    p2 = next(p for p, v in rest if v == max(v for _, v in rest))
    i1, i2 = min(p1, p2), max(p1, p2)
    if m2 - m1 != 1:
        i1, i2 = min(i1, m1), max(i2, m2)
    left, right = i1, i2
    while left > 1 and b[left - 2] <= b[left - 1]:
        left -= 1
    while right < n and b[right] <= b[right - 1]:
        right += 1
    return (left if b[left - 1] > b[right - 1] else right) - 1, (-1 if left == 1 and right == n else 0)


def exact_window(s, x, alpha=0.5):
    """The window read both ways in exact arithmetic, the lower failure load
    kept (then the smaller |x|, then the reading that records -1)."""
    b = list(weighted(s, x, alpha))
    a = [Fraction(abs(float(v))) for v in s]
    fwd, rev = exact_reading(a, b), exact_reading(a[::-1], b[::-1])
    if rev[1] != -2:
        rev = (len(s) - 1 - rev[0], rev[1])
    if fwd[1] == -2 or rev[1] == -2:
        return rev if fwd[1] == -2 else fwd
    bf, br, xf, xr = b[fwd[0]], b[rev[0]], abs(x[fwd[0]]), abs(x[rev[0]])
    return rev if br > bf or (br == bf and (xr < xf or (xr == xf and rev[1] < fwd[1]))) else fwd


# (stress, length) factors: psi-in read as MPa-mm, GPa, Pa-m, Msi-in, and
# factors without a short binary form.
UNIT_PAIRS = [(6.894757e-3, 25.4), (1e-3, 1.0), (1e6, 1e-3), (1 / 6894.757, 1 / 25.4), (0.3, 7.0)]


@pytest.mark.parametrize("uneven", [False, True])
def test_rescaled_and_mirrored_windows_read_as_in_exact_arithmetic(uneven):
    # Readings -(84, 100, 80, 80, 93, 92): the fall 93 -> 92 is exactly the
    # threshold, no peak: the smallest weighted reading (80 at |x| 2) fails
    # in every unit (rounded, |x| 6 in some).
    s, x = -np.array([84, 100, 80, 80, 93, 92.0]), np.linspace(-10.0, 10.0, 6)
    assert exact_window(s, x) == (2, 0)
    cases = [(s, x)] if not uneven else []
    rng = np.random.default_rng(88 + uneven)
    cases += [integer_window(rng, int(rng.integers(4, 22)), uneven) for _ in range(300)]
    for s, x in cases:
        crit, status = exact_window(s, x)
        for stress, length in [(1.0, 1.0)] + UNIT_PAIRS:
            for xs in (x, -x):
                eh.rsxerr(True)
                res, _ = dic.getcomprfailurebydic(F(s * stress), F(xs * length), F(PLIES * length), 0.5,
                                                  STRENGTH * stress, LOAD, DISP * length, LENGTH * length,
                                                  WIDTH * length)
                assert err()[0] == status, (s, x, stress, length)
                if status == -2:
                    continue
                assert res[0] == pytest.approx(2000.0 * STRENGTH / weighted(s[crit], x[crit]), rel=1e-13)
                assert res[3] == pytest.approx(abs(x[crit]) * length, rel=1e-13)


def test_central_and_u_shaped_windows_keep_their_loads():
    x = np.linspace(-10.0, 10.0, 11)
    central = -np.array([100, 104, 108, 112, 118, 125, 118, 112, 108, 104, 100.0])
    u_shape = -np.array([125, 118, 112, 108, 104, 100, 104, 108, 112, 118, 125.0])
    w = 1 + 0.5 * np.sqrt(2 * np.abs(x / WIDTH))
    for s in (central, u_shape):
        res, _ = run(s, x, 0.5)
        assert err()[0] == 0
        assert res[0] == pytest.approx(2000 * STRENGTH / np.min(np.abs(w * s)), rel=1e-14)


def test_empty_distribution_is_rejected():
    res, dist = run([], [], 0.3)
    assert err()[0] == -2 and not res.any() and dist.shape == (0, 2)
    with pytest.raises(ValueError):  # fewer coordinates than stresses
        dic.getcomprfailurebydic(F([1.0, 2.0]), F([0.0]), F(PLIES), 0.0, 1.0, 1.0, 1.0, 1.0, 1.0)


# ------------------------------------------------------------ knock-down

def records(nplies, entries):
    """entries: (interface, first ply, last ply, load ratio)."""
    ri = np.zeros((4, nplies - 1), dtype=np.int32, order="F")
    rr = np.zeros((12, nplies - 1), order="F")
    for i, f, l, v in entries:
        ri[1:3, i - 1] = f, l
        rr[1, i - 1] = v
    return rr, ri


@pytest.mark.parametrize("thick,entries,tmax", [
    ([1, 1, 1, 1], [], None),
    ([1, 1, 1, 1], [(1, 1, 1, 0.6)], 3.0),
    # plies 2-3 at 0.7 leave runs 1 | 2.5 | 4 (thicknesses 1, 1.5+1, 4): tmax 4 of 7.5
    ([1, 1.5, 1, 4], [(2, 2, 3, 0.7)], 4.0),
    # a later interface overwrites: plies 1-3 at 0.5, then ply 2 at 0.8 -> runs 1|1|1|1|1
    ([1, 1, 1, 1, 1], [(1, 1, 3, 0.5), (2, 2, 2, 0.8)], 2.0),
    # a record value of 1 merges with undisturbed neighbours
    ([1, 1, 1], [(1, 2, 2, 1.0)], None),
    # records outside the stack or reversed are skipped
    ([1, 1, 1], [(1, 0, 2, 0.5), (2, 2, 4, 0.5)], None),
    ([1, 1, 1], [(1, 3, 2, 0.5), (2, -1, 1, 0.5)], None),
])
def test_damage_influence_factor(thick, entries, tmax):
    rr, ri = records(len(thick), entries)
    got = dic.getdmginfluencefactor(F(thick), rr, ri)
    if tmax is None:
        assert got == 1.0
    else:
        al = 1 - tmax / sum(thick)
        assert got == pytest.approx((2 * al) ** al, rel=1e-15)


def test_damage_influence_factor_quarter_example():
    rr, ri = records(4, [(1, 1, 1, 0.3)])
    assert dic.getdmginfluencefactor(F([0.2] * 4), rr, ri) == pytest.approx(0.5 ** 0.25, rel=1e-15)


@pytest.mark.parametrize("thick,entries,want", [
    # plies 1-3 buckled as one block, thicker than the undisturbed ply 4
    ([0.125] * 4, [(1, 1, 3, 0.3)], 0.5 ** 0.25),
    # only ply 4 undisturbed: every block one ply thick, alpha 0.75
    ([0.125] * 4, [(1, 1, 1, 0.3), (2, 2, 2, 0.4), (3, 3, 3, 0.5)], 1.5 ** 0.75),
    # three delaminations leave four two-ply blocks of distinct values
    ([0.125] * 8, [(1, 1, 2, 0.2), (2, 3, 4, 0.3), (3, 5, 6, 0.4)], 1.5 ** 0.75),
])
def test_damage_influence_factor_any_block_and_above_one(thick, entries, want):
    """The thickest block may be a buckled one, and below half the thickness
    the factor exceeds 1."""
    rr, ri = records(len(thick), entries)
    got = dic.getdmginfluencefactor(F(thick), rr, ri)
    assert got == pytest.approx(want, rel=1e-15)
    assert (got > 1.0) == (want > 1.0)


def test_damage_influence_factor_huge_ply_numbers_stay_inside():
    rr, ri = records(3, [(1, 1, 2 ** 31 - 1, 0.5), (2, -2 ** 31, 2, 0.5)])
    assert dic.getdmginfluencefactor(F([1.0, 1.0, 1.0]), rr, ri) == 1.0
    with pytest.raises((TaviroError, ValueError)):  # records shorter than the stack
        dic.getdmginfluencefactor(F([1.0] * 4), rr, ri)


# ------------------------------------------------------------ open hole

def a_matrix(angles, thick):
    """A11, A12, A22 from the classical transformed reduced stiffness."""
    e1, e2, nu12, g12 = T300[0], T300[1], T300[3], T300[6]
    d = 1 - nu12 * nu12 * e2 / e1
    q11, q22, q12, q66 = e1 / d, e2 / d, nu12 * e2 / d, g12
    a = np.zeros((2, 2))
    for th, t in zip(angles, thick):
        m, n = math.cos(math.radians(th)), math.sin(math.radians(th))
        a[0, 0] += t * (q11 * m ** 4 + 2 * (q12 + 2 * q66) * m * m * n * n + q22 * n ** 4)
        a[0, 1] += t * ((q11 + q22 - 4 * q66) * m * m * n * n + q12 * (m ** 4 + n ** 4))
        a[1, 1] += t * (q11 * n ** 4 + 2 * (q12 + 2 * q66) * m * m * n * n + q22 * m ** 4)
    a[1, 0] = a[0, 1]
    return a


@pytest.mark.parametrize("angles,kt,radius,width", [
    ([0, 45, -45, 90, 90, -45, 45, 0], 3.0, 0.0, 36.0),
    ([0, 90, 90, 0], 2.5, 0.0, 24.0),
    ([0, 45, -45, 90, 90, -45, 45, 0], 3.2, 3.0, 36.0),
    ([30, -30, -30, 30], 4.0, 6.0, 25.0),
])
def test_central_open_hole_factor(angles, kt, radius, width):
    n = len(angles)
    thick = np.full(n, 0.125)
    a = a_matrix(angles, thick)
    nuxy = a[0, 1] / a[1, 1]
    x = 2 * radius / width
    expect = kt * (x ** (x + 1) - x ** 2) + abs((a[0, 0] + a[0, 1]) / (2 * a[1, 1] * ((kt - 3) ** 2 + 1)) - nuxy)
    got = dic.getcentralopenholefactor(F(np.column_stack([T300] * n)), F(angles), F(thick), kt, radius, width)
    assert got == pytest.approx(expect, rel=1e-11)
