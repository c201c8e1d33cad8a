"""Nonlinear property laws, the secant property dispatcher and in-situ
strengths."""
import numpy as np
import pytest
from scipy.optimize import brentq

import _taviro
from conftest import check_routines

nl = _taviro.nlcollection
iss = _taviro.isscollection
lam = _taviro.lamina
eh = _taviro.errorhandling
TaviroError = getattr(_taviro, "__taviro_error")


def test_signatures():
    check_routines("nlcollection", ["nlkaestner", "nlkrause", "pure_nlhahntsai", "recu_nlhahntsai", "nladam",
                                    "nlmahieux", "nlgibson"])
    check_routines("isscollection", ["insitularc04", "insitupuckps", "insituchanglessard"])
    check_routines("lamina", ["getmisesflow", "getmatparambycurvefitting"])


@pytest.mark.parametrize("beta,eps,kae,kra", [
    (5.0, 0.0, 0.0, 0.0),
    (2.0, 0.5, 0.5, 1 - np.exp(-1)),
    (2.0, -0.5, 0.5, 1 - np.exp(-1)),
    (10.0, 0.3, 0.75, 1 - np.exp(-3)),
])
def test_softening_laws(beta, eps, kae, kra):
    assert nl.nlkaestner(beta, eps) == pytest.approx(kae, rel=1e-15, abs=0)
    assert nl.nlkrause(beta, eps) == pytest.approx(kra, rel=1e-15, abs=0)


G, BETA = 5000.0, 2e-6   # MPa, 1/MPa^3


def ht_stress(eps):
    """Hahn & Tsai (1973): eps = sig/G + beta sig^3, solved independently."""
    return brentq(lambda s: s / G + BETA * s ** 3 - eps, -1e4, 1e4, xtol=1e-14)


@pytest.mark.parametrize("eps", [0.002, 0.01, 0.03, -0.02])
def test_hahn_tsai_consistent_stress(eps):
    sig = ht_stress(eps)
    # dnl at the exact solution is the secant reduction 1 - sig/(G eps).
    assert nl.pure_nlhahntsai(G, BETA, sig, eps) == pytest.approx(1 - sig / (G * eps), rel=1e-10)
    # The map has the solution as its fixed point.
    assert nl.recu_nlhahntsai(np.array([sig, eps, G, BETA]), ns=2) == pytest.approx(sig, rel=1e-10)
    # The fixed-point solve from a start stress lands on it (1e-3 MPa tolerance).
    d = nl.recu_nlhahntsai(np.array([0.5 * sig, eps, G, BETA]), ns=1)
    assert int(eh.errstat) == 0
    assert G * (1 - d) * eps == pytest.approx(sig, abs=5e-3)
    # The secant property of law 3 is the same solve from (stress0, strain0).
    sec = lam.getmatparambycurvefitting(G, BETA, 0.5 * sig, eps, 1.0, 3)
    assert sec == pytest.approx(G * (1 - d), rel=1e-14)


def test_hahn_tsai_edge_cases():
    assert nl.pure_nlhahntsai(G, BETA, 50.0, 0.0) == 0.0
    assert nl.recu_nlhahntsai(np.array([7.0, 0.0, G, BETA]), ns=2) == 0.0
    # beta = 0: linear, converges at once, no reduction.
    assert nl.recu_nlhahntsai(np.array([1.0, 0.01, G, 0.0]), ns=1) == 0.0
    # Other ns: dnl at args(1).
    assert nl.recu_nlhahntsai(np.array([40.0, 0.01, G, BETA])) == nl.pure_nlhahntsai(G, BETA, 40.0, 0.01)
    with pytest.raises((TaviroError, ValueError)):
        nl.recu_nlhahntsai(np.array([1.0, 0.01, G]))
    with pytest.raises(TaviroError):
        nl.recu_nlhahntsai(np.array([1.0, 0.01, G, BETA]), na=5)


def test_hahn_tsai_iteration_limit_is_a_warning():
    # The map is Newton's step for sig/G + beta sig^3 = eps and converges fast
    # for physical data; (G, beta, eps) = (-1/2, 1, -2) gives Newton's classic
    # two-cycle 0 -> 1 -> 0 of x^3 - 2x + 2, which exhausts the iterations.
    d = nl.recu_nlhahntsai(np.array([0.0, -2.0, -0.5, 1.0]), ns=1)
    assert int(eh.errstat) == -1
    assert bytes(eh.errstring).decode().startswith("Warning in FixPointIteration:Max iterations exceeded.")
    assert d in (nl.pure_nlhahntsai(-0.5, 1.0, 0.0, -2.0), nl.pure_nlhahntsai(-0.5, 1.0, 1.0, -2.0))


def test_adam_limits():
    l, x = 100.0, 40.0
    assert nl.nladam(l, x, 0.25, 1e6, 1.5, 0.8) == pytest.approx(0.0, abs=1e-15)
    assert nl.nladam(l, x, 1e6, 1e6, 1.5, 0.8, lg=np.array([0.25, 0.25])) == pytest.approx(1 - x / l, rel=1e-14)
    # Between: r = x + (l - x)(1 - e)^(1/alpha) with e from the log ratio.
    n, nf, a, b = 1e3, 1e6, 2.0, 0.5
    e = ((np.log10(n) - np.log10(0.5)) / (np.log10(nf) - np.log10(0.1))) ** b
    want = 1 - (x + (l - x) * (1 - e) ** (1 / a)) / l
    assert nl.nladam(l, x, n, nf, a, b, lg=np.array([0.5, 0.1])) == pytest.approx(want, rel=1e-13)


def test_mahieux_and_gibson():
    props = np.array([3000.0, 350.0, 2000.0, 420.0, 10.0])
    m = np.array([8.0, 12.0])
    assert nl.nlmahieux(0.0, props, m) == pytest.approx(3000.0)
    assert nl.nlmahieux(5000.0, props[:3], m[:1]) == pytest.approx(2000.0)
    t = 380.0
    want = 10.0 + 1000.0 * np.exp(-(t / 350) ** 8) + 1990.0 * np.exp(-(t / 420) ** 12)
    assert nl.nlmahieux(t, props, m) == pytest.approx(want, rel=1e-14)
    xi = np.array([0.02, 0.05])
    assert nl.nlgibson(0.0, props[:3], xi[:1]) == pytest.approx(2500.0)
    want = (2500 - 500 * np.tanh(0.02 * t / 350)) + (1005 - 995 * np.tanh(0.05 * t / 420))
    assert nl.nlgibson(t, props, xi) == pytest.approx(want, rel=1e-14)
    assert nl.nlgibson(t, props[:1], np.zeros(0)) == 0.0
    assert nl.nlmahieux(t, props[:1], np.zeros(0)) == 3000.0   # only the final level
    with pytest.raises(TaviroError):
        nl.nlmahieux(t, props, m, ntrans=3)


@pytest.mark.parametrize("flag,want", [
    (1, 1000.0 / (1 + 50.0 * 0.02)),
    (2, 1000.0 * np.exp(-50.0 * 0.02)),
    (0, 1000.0),
    (7, 1000.0),
])
def test_secant_property(flag, want):
    # Total strain |strain0 + dstrain| = 0.02.
    assert lam.getmatparambycurvefitting(1000.0, 50.0, 3.0, -0.01, -0.01, flag) == pytest.approx(want, rel=1e-15)


# In-situ strengths: Camanho et al., Compos. Part A 37 (2006).
ELASTIC = np.array([171420.0, 9080.0, 0.32, 5290.0])
GXC = np.array([0.2774, 0.7879])


@pytest.mark.parametrize("t", [0.125e-3, 0.7e-3])
def test_larc04_thin_ply(t):
    e11, e22, nu, g12 = ELASTIC
    l22 = 2 * (1 / e22 - nu ** 2 / e11)
    yt, s = iss.insitularc04(ELASTIC, GXC, 62.3, 92.3, t)
    assert yt == pytest.approx(np.sqrt(8 * GXC[0] / (np.pi * t * l22)), rel=1e-14)
    assert s == pytest.approx(np.sqrt(8 * GXC[1] * g12 / (np.pi * t)), rel=1e-14)


def test_larc04_thick_ply():
    yt, s = iss.insitularc04(ELASTIC, GXC, 62.3, 92.3, 1e-3)
    assert yt == pytest.approx(1.12 * np.sqrt(2) * 62.3, rel=1e-8)
    assert yt == np.float64(np.float32(1.12)) * np.sqrt(2.0) * 62.3 or yt == 1.5839191966013624 * 62.3
    assert s == pytest.approx(np.sqrt(2) * 92.3, rel=1e-15)
    assert iss.insitularc04(ELASTIC, GXC, 62.3, 92.3, 1e-3, tlim=2e-3)[0] != yt


def test_puck_off_axis_limits():
    xc11, xc22, x12 = 1200.0, 200.0, 80.0
    assert iss.insitupuckps(xc11, xc22, x12, 0.0) == xc11
    assert iss.insitupuckps(xc11, xc22, x12, 90.0) == pytest.approx(xc22, rel=1e-12)
    # Small angles: the fibre bound xc11 / cos^2.
    assert iss.insitupuckps(xc11, xc22, x12, 2.0) == pytest.approx(xc11 / np.cos(np.radians(2)) ** 2, rel=1e-13)
    # Modes B and C meet at the boundary when p_C = p_B R_A / x12.
    pb = 0.2
    k = pb * xc22 / (2 * x12)          # p_C (1 + p_C) = p_B xc22 / (2 x12)
    pc = (-1 + np.sqrt(1 + 4 * k)) / 2
    gp = np.array([0.3, pb, 0.15, pc])
    ra = xc22 / (2 * (1 + pc))
    bound = np.degrees(np.arctan(ra / (np.sqrt(1 + 2 * pc) * x12)))
    lo = iss.insitupuckps(1e9, xc22, x12, bound - 1e-7, gp)
    hi = iss.insitupuckps(1e9, xc22, x12, bound + 1e-7, gp)
    assert lo == pytest.approx(hi, rel=1e-6)


@pytest.mark.parametrize("theta", [0.0, 2.0, 30.0, 60.0, 80.0, 89.9, 90.0])
def test_puck_angle_is_read_modulo_180_degrees(theta):
    """Loading at theta, -theta, 180 - theta or theta + 360 is one state;
    angles in [0, 90] themselves keep their values."""
    xc11, xc22, x12 = 1200.0, 200.0, 80.0
    want = iss.insitupuckps(xc11, xc22, x12, theta)
    for other in (-theta, 180.0 - theta, theta - 180.0, theta + 360.0, -theta - 540.0):
        assert iss.insitupuckps(xc11, xc22, x12, other) == pytest.approx(want, rel=1e-11)
    assert np.isfinite(want)
    if theta == 90.0:
        assert iss.insitupuckps(xc11, xc22, x12, -90.0) == iss.insitupuckps(xc11, xc22, x12, 270.0) == want


def test_puck_mode_c_at_sixty_degrees_by_hand():
    """Mode C (tan t above the mode boundary), evaluated here:
    2 tan t xc22 / ((g^2 + tan^2 t) sin 2t), g = xc22 / (2 (1 + p_C) x12),
    below the fibre bound xc11 / cos^2 t: 191.32 MPa at 60 degrees, and the
    same at -60, 120 and 240 degrees (mode B's 259.52 before the fold)."""
    xc11, xc22, x12, pc = 1200.0, 200.0, 80.0, 0.15
    t = np.radians(60.0)
    g = xc22 / (2 * (1 + pc) * x12)
    assert np.tan(t) > g / np.sqrt(1 + 2 * pc)
    want = 2 * np.tan(t) * xc22 / ((g * g + np.tan(t) ** 2) * np.sin(2 * t))
    assert want == pytest.approx(191.32, abs=5e-3)
    for theta in (60.0, -60.0, 120.0, 240.0):
        assert iss.insitupuckps(xc11, xc22, x12, theta) == pytest.approx(want, rel=1e-12)


def test_chang_lessard():
    assert tuple(iss.insituchanglessard(50.0, 80.0, 4.0, 0.0)) == (50.0, 80.0)
    yt, s = iss.insituchanglessard(50.0, 80.0, 4.0, 90.0)
    assert yt == pytest.approx(50 * (1 + 1.3 / 4 ** 0.7), rel=1e-14) and s == 80.0
    yt, s = iss.insituchanglessard(50.0, 80.0, 2.0, 30.0, np.array([1.0, 1.0, 2.0, 0.5]))
    assert (yt, s) == pytest.approx((50 * 1.25, 80 * (1 + 1.0 / np.sqrt(2))), rel=1e-14)
