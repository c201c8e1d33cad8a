"""The explicit ply damage materials through the host's block driver: blocks
of points along fibre tension to failure, tension-compression reversals of
the fibre and the transverse direction, and fibre compression to failure;
the host reads the deletion status from its state variable 19 and takes
deleted points out of later blocks.

Oracles: without Poisson coupling a uniaxial strain gives a uniaxial stress
equal to the secant law (1 - w) E eps, with the damage and modulus of the
strain's sign (a closed crack carries compression with the intact modulus);
damage never decreases; the deletion rule of each material on its own
damage variables; the stress power integrated by the trapezoid rule stops
at deletion; the same point gives the same result in blocks of any size."""
import numpy as np
import pytest

import _taviro
from host.points import vumat_blocks
from test_bogenfeld import E1, E2, UNCOUPLED
from test_explicitdamage import E11C, E11T, E22C, E22T, NU0, props

top = _taviro.toplevel
NINC = 500


def path(knots, ninc=NINC):
    """Increments of a piecewise-linear total strain through the knots
    (fractions of the path, strain)."""
    t = np.linspace(0.0, 1.0, ninc + 1)
    x, y = zip(*knots)
    return np.diff(np.interp(t, x, y))


def increments(cases):
    """(increment, point, component) array: one uniaxial path per point."""
    inc = np.zeros((NINC, len(cases), 6))
    for k, (component, knots, _length) in enumerate(cases):
        inc[:, k, component] = path(knots)
    return inc


def trapezoid_until_deletion(h, k, density=1.0):
    """Internal energy of point k by the stress power of every increment
    in which the point was alive at its end (tensor shear strains)."""
    s, de, status = h["stress"][:, k], h["de"][:, k], h["state"][:, k, 18]
    w = np.array([1, 1, 1, 2, 2, 2.0])
    old = np.vstack([np.zeros(6), s[:-1]])
    power = 0.5 * np.sum((s + old) * de * w, axis=1)
    return np.cumsum(status * power) / density


def check_blocks(vumat, p, cases, nstatev, lengths):
    """Runs the points in one block and in blocks of 3; returns the first."""
    inc = increments(cases)
    a = vumat_blocks(vumat, p, inc, nstatev=nstatev, lengths=lengths)
    b = vumat_blocks(vumat, p, inc, nstatev=nstatev, lengths=lengths, block=3)
    for key in a:
        np.testing.assert_array_equal(a[key], b[key], err_msg=key)
    return a


def common_checks(h, cases, damage_cols, deleted_when):
    strain = np.cumsum(h["de"], axis=0)
    for k, (component, _knots, _length) in enumerate(cases):
        st = h["state"][:, k]
        # damage never decreases
        assert np.all(np.diff(st[:, damage_cols], axis=0) >= 0.0)
        # the host's variable 19 turns 0 in the first increment the rule holds, then stays
        rule = deleted_when(st)
        first = int(np.argmax(rule)) if rule.any() else -1
        assert h["deleted"][k] == first
        if first >= 0:
            assert np.all(st[first:, 18] == 0.0) and np.all(st[:first, 18] == 1.0)
            assert np.all(h["de"][first + 1:, k] == 0.0)  # out of the blocks
            assert h["ener"][first, k] == h["ener"][first - 1, k]  # no energy in the deleting increment
        else:
            assert np.all(st[:, 18] == 1.0)
        np.testing.assert_allclose(h["ener"][:, k], trapezoid_until_deletion(h, k), rtol=1e-10,
                                   atol=1e-12 * np.abs(h["ener"][:, k]).max())
        # uniaxial strain, uniaxial stress
        others = np.delete(h["stress"][:, k], component, axis=1)
        assert np.abs(others).max() <= 1e-9 * np.abs(h["stress"][:, k, component]).max()
    return strain


# ---------------------------------------------------------------------------
# Continuum damage (criterion 1, no plateaus, no permanent strains, no damping)

CARTESIAN = [
    (0, [(0, 0), (0.4, 0.15), (1, 0.15)], 1.0),                    # fibre tension to failure, held
    (0, [(0, 0), (0.4, 0.15), (1, 0.15)], 2.0),
    (0, [(0, 0), (0.3, 0.12), (1, -0.2)], 1.0),                    # fibre tension, reversal to compression failure
    (0, [(0, 0), (0.3, 0.12), (1, -0.2)], 2.0),
    (1, [(0, 0), (0.5, 0.03), (0.6, 0.0), (1, -0.01)], 1.0),       # transverse crack, closed in compression
]


def test_cartesian_blocks_to_failure_and_through_reversal():
    lengths = [c[2] for c in CARTESIAN]
    h = check_blocks(top.vumat_cartesian, props(nu=NU0), CARTESIAN, 81, lengths)
    strain = common_checks(h, CARTESIAN, list(range(18)), lambda st: st[:, 0] + st[:, 1] >= 1.7901)
    assert list(h["deleted"] >= 0) == [False, False, True, True, False]
    for k, (d, _knots, _length) in enumerate(CARTESIAN):
        e, s, st = strain[:, k, d], h["stress"][:, k, d], h["state"][:, k]
        live = np.arange(NINC if h["deleted"][k] < 0 else h["deleted"][k] + 1)
        tension = e[live] > 0
        et, ec = (E11T, E11C) if d == 0 else (E22T, E22C)
        wt, wc = (st[live, 0], st[live, 1]) if d == 0 else (st[live, 2], st[live, 3])
        # secant law with the damage and modulus of the strain's sign
        secant = np.where(tension, (1 - wt) * et, (1 - wc) * ec) * e[live]
        np.testing.assert_allclose(s[live], secant, rtol=1e-9, atol=1e-9 * np.abs(s).max())
        assert wt[-1] > 0.99  # tension driven to full damage
        if k >= 2:
            comp = live[e[live] < 0]
            # crack closure: the fibre tension damage carries no compression; the
            # compressive stiffness loses only what the mode mapping assigns it
            assert wt[comp[0]] > 0.99 and wc[comp[0]] < 0.6
            assert s[comp[0]] == pytest.approx((1 - wc[comp[0]]) * ec * e[comp[0]], rel=1e-9)
            assert abs(s[comp[0]]) > 100 * (1 - wt[comp[0]]) * et * abs(e[comp[0]])
    # the transverse point stays intact in compression
    assert h["state"][-1, 4, 3] == 0.0


# ---------------------------------------------------------------------------
# Bogenfeld

BOGENFELD = [
    (0, [(0, 0), (0.6, 0.15), (1, 0.15)], 1.0),                    # fibre tension to deletion
    (0, [(0, 0), (0.6, 0.15), (1, 0.15)], 2.0),
    (0, [(0, 0), (0.8, -0.15), (1, -0.15)], 1.0),                  # fibre compression to deletion
    (1, [(0, 0), (0.4, 0.009), (1, -0.012)], 1.0),                 # transverse crack, reversal, closure
]


def test_bogenfeld_blocks_to_failure_and_through_reversal():
    lengths = [c[2] for c in BOGENFELD]
    h = check_blocks(top.vumat_bogenfeld, UNCOUPLED, BOGENFELD, 47, lengths)
    strain = common_checks(h, BOGENFELD, [0, 1, 2],
                           lambda st: (st[:, 0] >= 0.999) | (st[:, 1] >= 0.97))
    assert list(h["deleted"] >= 0) == [True, True, True, False]
    # fibre points: the secant law up to deletion
    for k in range(3):
        e, s, st = strain[:, k, 0], h["stress"][:, k, 0], h["state"][:, k]
        live = np.arange(h["deleted"][k] + 1)
        w = st[live, 0] if k < 2 else st[live, 1]
        np.testing.assert_allclose(s[live], (1 - w) * E1 * e[live], rtol=1e-9, atol=1e-9 * np.abs(s).max())
    # transverse point: damaged secant while the crack is open, intact once it has closed
    k = 3
    e, s, st = strain[:, k, 1], h["stress"][:, k, 1], h["state"][:, k]
    d = st[-1, 2]
    assert 0 < d < 0.99
    crack = np.flatnonzero(st[:, 2] > 0)[0]
    peak = int(np.argmax(e))
    opened = np.arange(peak, NINC)
    opened = opened[e[opened] > 0]
    np.testing.assert_array_equal(st[opened, 2], d)
    np.testing.assert_allclose(s[opened], (1 - d) * E2 * e[opened], rtol=1e-9)
    assert np.all(st[crack:opened[-1] + 1, 46] == 1.0)
    first = opened[-1] + 1  # the first increment in compression: the old stress still opens the crack
    assert s[first] == pytest.approx((1 - d) * E2 * e[first], rel=1e-9) and st[first, 46] == 1.0
    closed = np.arange(first + 1, NINC)
    assert np.all(st[closed, 46] == -1.0)
    np.testing.assert_allclose(s[closed], E2 * e[closed], rtol=1e-9)
