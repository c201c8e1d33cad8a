"""Routines that branch on the sign of a trace or first invariant: a state
whose trace is 0 (pure shear, an isochoric strain) takes the zero branch in
every frame and however its components were rounded, and a trace beyond the
rounding of its terms keeps its sign.

Oracles: the states are turned by scipy rotations and moved by relative
steps of 1e-15; the expected values are the closed forms of the zero branch
(Stassi: sqrt(3) tau / sqrt(k) for pure shear; linear isotropic elasticity
with the tension constants; the root-sum-square strain)."""
import numpy as np
import pytest
from scipy.spatial.transform import Rotation

import _taviro
from test_resin_laws import PROPS as RESIN_PROPS, elastic_matrix

lam = _taviro.lamina
el = _taviro.elasticity
rs = _taviro.resin

RNG = np.random.default_rng(95)


def F(x):
    return np.asfortranarray(np.array(x, dtype=np.float64))


def turned(tensor, axis, degrees):
    r = Rotation.from_euler(axis, degrees, degrees=True).as_matrix()
    return r @ tensor @ r.T


def voigt(t, shear=1.0):
    """(11, 22, 33, 23, 13, 12); shear = 2 gives engineering strains."""
    return np.array([t[0, 0], t[1, 1], t[2, 2], shear * t[1, 2], shear * t[0, 2], shear * t[0, 1]])


def moved(v, rel, k):
    """Component k moved by a relative step."""
    w = np.array(v, float)
    w[k] = w[k] * (1.0 + rel)
    return w


# Ply frames a host turns a state into: the angles where the sum of the
# turned normal components rounds to either sign, and random ones.
ANGLES = [0.0, 30.0, 45.0, 60.0, *RNG.uniform(0.0, 180.0, 4)]


def zero_trace_states(t0, shear):
    """The tensors t0[axis] turned about their axis by every angle."""
    states = []
    for axis in "xyz":
        for a in ANGLES:
            states.append(voigt(turned(t0[axis], axis, a), shear))
    return states


# ---------------------------------------------------------------------------
# lamina.getstassistress

XT, XC, TAU = 60.0, 200.0, 50.0


def shear_about(axis, tau):
    i, j = {"x": (1, 2), "y": (0, 2), "z": (0, 1)}[axis]
    t = np.zeros((3, 3))
    t[i, j] = t[j, i] = tau
    return t


@pytest.mark.parametrize("axis", ["x", "y", "z"])
def test_stassi_of_pure_shear_in_any_frame_takes_the_tension_form(axis):
    k = XC / XT
    want = np.sqrt(3.0) * TAU / np.sqrt(k)          # I1 = 0: sqrt(4 k vm^2) / (2 k)
    seen = []
    for a in ANGLES:
        s = voigt(turned(shear_about(axis, TAU), axis, a))
        for v in (s, *(moved(s, rel, c) for rel in (1e-15, -1e-15) for c in range(3) if s[c] != 0.0)):
            seen.append(lam.getstassistress(F(v), XT, XC))
    np.testing.assert_allclose(seen, want, rtol=1e-14)
    # a compression beyond the rounding of the terms keeps the other form
    s = voigt(turned(shear_about(axis, TAU), axis, 45.0))
    i = int(np.argmax(np.abs(s[:3])))
    for rel in (1e-12, -1e-12):
        v = moved(s, rel, i)
        i1 = v[:3].sum()
        vm = np.sqrt(0.5 * ((v[0] - v[1]) ** 2 + (v[1] - v[2]) ** 2 + (v[2] - v[0]) ** 2) + 3 * (v[3:] ** 2).sum())
        root = np.sqrt(i1 ** 2 * (k - 1) ** 2 + 4 * k * vm ** 2)
        ref = (i1 * (k - 1) + (root if i1 >= 0 else -root)) / (2 * k)
        assert np.sign(lam.getstassistress(F(v), XT, XC)) == np.sign(i1)
        assert lam.getstassistress(F(v), XT, XC) == pytest.approx(ref, rel=1e-13)


# ---------------------------------------------------------------------------
# elasticity.getstressfromplastitcity (tension constants Et, nut for a trace
# of 0)

PLASTIC = RESIN_PROPS


def plastic(stran, dstran, props=PLASTIC, with_eq=False):
    eq = np.array(0.0)
    s, d = el.getstressfromplastitcity(eq, F(stran), F(dstran), F(props), 3, len(props), 300.0)
    return (s, d, float(eq)) if with_eq else (s, d)


@pytest.mark.parametrize("split", ["increment", "total", "halves"])
def test_isochoric_strain_takes_the_tension_constants_however_rounded(split, capfd):
    # (0.002, -0.002): elastic, sigma11 = Et (1 - 2 nut) / ((1 - 2 nut)(1 + nut)) 0.002 = 4.4444
    base = np.array([0.002, -0.002, 0, 0, 0, 0])
    d_t = elastic_matrix(3000.0, 0.35, 1100.0)
    shear = np.array([1, 1, 1, 0.5, 0.5, 0.5])
    states = [base, *(moved(base, rel, c) for rel in (1e-15, -1e-15, 3e-16) for c in (0, 1))]
    states += zero_trace_states({a: shear_about(a, 0.001) for a in "xyz"}, 2.0)
    for e in states:
        stran, dstran = {"increment": (np.zeros(6), e), "total": (e, np.zeros(6)),
                         "halves": (0.5 * e, 0.5 * e)}[split]
        s, d = plastic(stran, dstran)            # from Python the start stress is 0
        np.testing.assert_allclose(s, d_t @ (dstran * shear), rtol=1e-13, atol=1e-13)
        np.testing.assert_array_equal(d, d_t)
    assert plastic(np.zeros(6), base)[0][0] == pytest.approx(4.4444, abs=5e-5)
    # beyond the rounding of its terms a negative trace takes Ec, nuc
    e = moved(base, 1e-12, 1)
    s, d = plastic(np.zeros(6), e)
    np.testing.assert_array_equal(d, elastic_matrix(3300.0, 0.40, 1100.0))
    capfd.readouterr()


def test_isochoric_strain_beyond_the_surface_returns_from_the_tension_set(capfd):
    # A pure shear strain that yields: the return runs from the tension
    # constants' predictor, whichever way the trace was rounded; the
    # plastic strain, D^-1 of the stress returned, shows the constants.
    # (D is not isotropic here, so the reference is the same state written
    # with an exact zero trace, not a turned one)
    base = np.array([0.02, -0.02, 0, 0, 0, 0])
    ref, _, eq_ref = plastic(np.zeros(6), base, with_eq=True)
    q_ref = np.sqrt(3.0) * ref[0]
    for e in (moved(base, 1e-15, 1), moved(base, -1e-15, 0), moved(base, 2e-16, 1), moved(base, -3e-16, 1)):
        s, d, eq = plastic(np.zeros(6), e, with_eq=True)
        assert eq == pytest.approx(eq_ref, rel=1e-10)
        q = np.sqrt(0.5 * ((s[0] - s[1]) ** 2 + (s[1] - s[2]) ** 2 + (s[2] - s[0]) ** 2) + 3 * (s[3:] ** 2).sum())
        assert q == pytest.approx(q_ref, rel=1e-10)
    # a trace beyond the rounding returns from the compression constants
    assert plastic(np.zeros(6), moved(base, 1e-12, 1), with_eq=True)[2] != pytest.approx(eq_ref, rel=1e-3)
    capfd.readouterr()


# ---------------------------------------------------------------------------
# elasticity.getstressfromdevvoldecomposition and resin.equivalentstrain

def devvol(strain):
    return el.getstressfromdevvoldecomposition(F(strain), F([0, 0, 0, 0, 1.0]), 3)


@pytest.mark.parametrize("amount", [0.01, 0.004, 0.03])
@pytest.mark.parametrize("places", [(0, 1), (1, 2), (2, 0)])
def test_devvol_isochoric_strain_takes_the_tension_set_however_rounded(amount, places):
    base = np.zeros(6)
    base[list(places)] = amount, -amount
    s0, d0 = devvol(base)                      # an exact 0 trace: the tension set
    for rel in (1e-15, -1e-15, 4e-16, -4e-16):
        for c in places:
            s, d = devvol(moved(base, rel, c))
            np.testing.assert_allclose(s, s0, rtol=1e-13, atol=1e-13 * abs(s0).max())
            np.testing.assert_allclose(d, d0, rtol=1e-13)
    if amount == 0.01 and places == (0, 1):
        assert s0[0] == pytest.approx(20.900, abs=5e-4)
    # beyond the rounding of its terms a negative trace takes the compression set
    s, d = devvol(moved(base, 1e-12, places[1]))
    assert abs(s[places[0]] - s0[places[0]]) > 1e-3 * abs(s0[places[0]])


@pytest.mark.parametrize("ntens", [3, 4, 6])
def test_equivalent_strain_of_an_isochoric_strain_is_positive_however_rounded(ntens):
    a = 0.01
    pairs = [(0, 1)] if ntens == 3 else [(0, 1), (1, 2), (0, 2)]
    for i, j in pairs:
        e = np.zeros(ntens)
        e[i], e[j] = a, -a
        want = np.sqrt(2) * a
        for rel in (0.0, 1e-15, -1e-15, 3e-16, -3e-16):
            for k in (i, j):
                v = moved(e, rel, k)
                assert rs.equivalentstrain(F(v), 3) == pytest.approx(want, rel=1e-14)
        # a negative trace beyond the rounding keeps its sign
        assert rs.equivalentstrain(F(moved(e, 1e-12, j)), 3) == pytest.approx(-want, rel=1e-11)
