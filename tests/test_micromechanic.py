"""Micromechanics of `_taviro.micromechanic`: ply rules of mixtures, Eshelby
and concentration tensors, phase reduction and mean-field homogenisation.

Oracles:

* Kaw, Mechanics of Composite Materials, 2nd ed., CRC Press 2006, chapter 3
  worked examples for glass/epoxy (Ef = 85 GPa, nuf = 0.2, Em = 3.4 GPa,
  num = 0.3, Vf = 0.7): E1 = 60.52 GPa, nu12 = 0.230, inverse-rule E2 =
  10.37 GPa and G12 = 4.014 GPa, Halpin-Tsai E2 = 20.20 GPa (xi = 2) and
  G12 = 6.169 GPa (xi = 1).
* Chamis, Simplified composite micromechanics equations for hygral, thermal
  and mechanical properties, NASA TM-83320 (1983): the square-root rules.
* Mura, Micromechanics of Defects in Solids, 2nd ed. 1987, section 11: the
  sphere tensor and the ellipsoid integrals I_i, I_ij, evaluated here with
  scipy quadrature for cylinders (axis 1 infinite), prolate spheroids and
  thin oblate spheroids.
* Hashin & Shtrikman 1963 bounds of bulk and shear modulus, which the
  Mori-Tanaka estimate with spheres reproduces (Benveniste 1987); Hashin's
  composite-cylinder axial shear modulus; the Mori-Tanaka porous estimate.
* Huang's bridging model with bridging parameter 0.5 gives the
  composite-cylinder axial shear modulus and the rule-of-mixtures E1, nu12.
"""

import subprocess
import sys
import textwrap

import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st
from scipy.integrate import quad

from conftest import check_routines

import _taviro

mm = _taviro.micromechanic
eh = _taviro.errorhandling

FAST = settings(max_examples=40, deadline=None)
SLOW = settings(max_examples=12, deadline=None)

ROUTINES = [
    "ruleofmixture", "halpintsai", "hopkinschamis", "puck", "abolinsh", "chamis", "krimmer", "lth",
    "foye", "getudstrengthfrombridgingmatrix", "geteshelbytensor", "getstrainconcentrationtensor",
    "getaveragescfromdualequation", "getvoigtcompliancematrix", "getengconstsfromcompliancematrix",
    "getfiberbundlecompliancematrix", "getporousresincompliancematrix", "getphasereduction", "dilute",
    "moritanaka", "chow", "lielens", "hashinshtrikman", "cscs", "mura", "voigt", "reuss", "huang",
    "cumulative", "generalizedmoritanaka",
]

# Carbon fibre / epoxy of the examples.
F4 = np.array([230000.0, 15000.0, 24000.0, 0.25])
F5 = np.array([230000.0, 15000.0, 24000.0, 5030.0, 0.25])
M2 = np.array([3500.0, 0.35])
FOUR_RULES = ["ruleofmixture", "abolinsh", "hopkinschamis", "halpintsai", "puck"]
PLY_SCHEMES = ["dilute", "moritanaka", "chow", "lielens", "cscs", "mura", "voigt", "reuss"]


def reported():
    return int(eh.errstat), eh.errstring.tobytes().decode()


def assert_report(code, text):
    assert reported() == (code, text.ljust(80))


def iso_stiffness(E, nu):
    lam = E * nu / ((1 + nu) * (1 - 2 * nu))
    G = E / (2 * (1 + nu))
    c = np.zeros((6, 6))
    c[:3, :3] = lam
    c[np.arange(3), np.arange(3)] = lam + 2 * G
    c[np.arange(3, 6), np.arange(3, 6)] = G
    return c


def bulk_shear(c):
    return (c[0, 0] + 2 * c[0, 1]) / 3, c[3, 3]


def dual(a, x, y, v):
    return y + v * (x - y) @ a


def phases(fiber=F5, matrix=M2, vf=0.6, **kw):
    sf, sm = mm.getphasereduction(fiber, matrix, vf, **kw)
    return np.linalg.inv(sf), np.linalg.inv(sm), sm


def eng_of_stiffness(c):
    return mm.getengconstsfromcompliancematrix(np.linalg.inv(c))


def test_routines_and_order():
    check_routines("micromechanic", ROUTINES)


# ---------------------------------------------------------------------------
# Closed-form ply rules

GLASS4 = [85.0, 85.0, 85.0 / 2.4, 0.2]
EPOXY = [3.4, 0.3]


@pytest.mark.parametrize("rule, kw, e2, g12", [
    ("ruleofmixture", {}, 10.37, 4.014),
    ("halpintsai", {"zeta": [2.0, 1.0]}, 20.20, 6.169),
])
def test_kaw_glass_epoxy(rule, kw, e2, g12):
    out = getattr(mm, rule)(GLASS4, EPOXY, 0.7, **kw)
    np.testing.assert_allclose(out, [60.52, e2, g12, 0.230], rtol=1e-3)


@pytest.mark.parametrize("csdim", [4, 5, 6])
def test_chamis_square_root_rules(csdim):
    fib = [230000.0, 15000.0, 24000.0, 5030.0, 0.25, 99.0][:csdim] if csdim > 4 else list(F4)
    v, Em, num = 0.55, 3500.0, 0.35
    Gm = Em / (2 * (1 + num))
    k = np.sqrt(v)
    E2 = Em / (1 - k * (1 - Em / 15000.0))
    G12 = Gm / (1 - k * (1 - Gm / 24000.0))
    G23 = Gm / (1 - k * (1 - Gm / 5030.0))
    E1, nu12 = v * 230000.0 + (1 - v) * Em, v * 0.25 + (1 - v) * num
    want = {4: [E1, E2, G12, nu12], 5: [E1, E2, G12, G23, nu12],
            6: [E1, E2, G12, G23, nu12, E2 / (2 * G23) - 1]}[csdim]
    np.testing.assert_allclose(mm.chamis(fib, M2, v), want, rtol=1e-13)


def test_chamis_other_sizes_give_zeros():
    np.testing.assert_array_equal(mm.chamis(np.ones(7), M2, 0.5), np.zeros(7))
    np.testing.assert_array_equal(mm.chamis(np.ones(7), M2, 0.5, csdim=3), np.zeros(3))


@pytest.mark.parametrize("rule", FOUR_RULES)
def test_four_rules_at_zero_fraction_give_matrix(rule):
    Em, num = M2
    Gm = Em / (2 * (1 + num))
    e2 = Em / (1 - num ** 2) if rule == "puck" else Em
    np.testing.assert_allclose(getattr(mm, rule)(F4, M2, 0.0), [Em, e2, Gm, num], rtol=1e-13)


@pytest.mark.parametrize("rule", FOUR_RULES + ["chamis"])
@pytest.mark.parametrize("vf, clamped", [(1.3, 1.0), (-0.2, 0.0)])
def test_fractions_outside_are_clamped(rule, vf, clamped):
    f = getattr(mm, rule)
    np.testing.assert_array_equal(f(F4, M2, vf), f(F4, M2, clamped))


def test_example_ordering_of_the_four_rules():
    out = {r: getattr(mm, r)(F4, M2, 0.6) for r in FOUR_RULES}
    for r in FOUR_RULES:
        np.testing.assert_allclose(out[r][[0, 3]], [139400.0, 0.29], rtol=1e-14)
    e2 = [out[r][1] for r in FOUR_RULES]
    assert e2 == sorted(e2) and len(set(e2)) == 5
    g12 = [out[r][2] for r in FOUR_RULES]
    assert min(g12) == g12[0] and max(g12) == g12[-1]


def test_halpintsai_factors():
    default = mm.halpintsai(F4, M2, 0.6)
    np.testing.assert_array_equal(mm.halpintsai(F4, M2, 0.6, zeta=[-1.0, -1.0]), default)
    # (-1, 5) is used as passed: zeta1 = -1 makes E2 = Em (1 - eE v) / (1 - eE v).
    out = mm.halpintsai(F4, M2, 0.6, zeta=[-1.0, 5.0])
    assert out[1] == pytest.approx(3500.0, rel=1e-14)
    Gm = 3500.0 / 2.7
    eG = (24000.0 / Gm - 1) / (24000.0 / Gm + 5)
    assert out[2] == pytest.approx(Gm * (1 + 5 * eG * 0.6) / (1 - eG * 0.6), rel=1e-14)
    # Default factors 2 + 40 v^10 and 1 + 40 v^10 at v = 0.9.
    np.testing.assert_array_equal(mm.halpintsai(F4, M2, 0.9),
                                  mm.halpintsai(F4, M2, 0.9, zeta=[2 + 40 * 0.9 ** 10, 1 + 40 * 0.9 ** 10]))


def test_rules_with_fibre_equal_to_matrix_give_matrix():
    Em, num = M2
    Gm = Em / (2 * (1 + num))
    same = [Em, Em, Gm, num]
    for r in ["ruleofmixture", "halpintsai", "hopkinschamis", "abolinsh"]:
        np.testing.assert_allclose(getattr(mm, r)(same, M2, 0.45), same, rtol=1e-13, err_msg=r)


def test_foye_and_krimmer_with_matrix_ply():
    Em, num = M2
    Gm = Em / (2 * (1 + num))
    assert mm.foye([Em, num], M2) == pytest.approx(num, rel=1e-14)
    nF = num * (1 + num - 0.29 * Em / 139400) / (1 - num ** 2 + 0.29 * num * Em / 139400)
    assert mm.foye([139400.0, 0.29], M2) == pytest.approx(nF, rel=1e-14)
    # A fibre of matrix material in a matrix ply: the matrix moduli, no
    # Poisson correction.
    km = mm.krimmer([Em, Em, num], [Em, Em, Gm, Gm, num], M2, 0.5)
    np.testing.assert_allclose(km, [Em, Em, Gm, Gm, 0.0], rtol=1e-13, atol=1e-15)


def test_lth_edges():
    Em, num = M2
    Gm = Em / (2 * (1 + num))
    for fm in (0, 1):
        np.testing.assert_allclose(mm.lth(F5, M2, 0.0, fm, 0), [Em, Em, Gm, Gm, num], rtol=1e-13)
    np.testing.assert_array_equal(mm.lth(F5, M2, 0.8, 0, 0), mm.lth(F5, M2, 0.75, 0, 0))
    np.testing.assert_array_equal(mm.lth(F5, M2, 0.95, 1, 0), mm.lth(F5, M2, 0.9, 1, 0))
    assert mm.lth(F5, M2, 0.8, 0, 0)[0] == pytest.approx(0.75 * 230000 + 0.25 * Em, rel=1e-14)
    m5 = [3000.0, 3200.0, 1100.0, 1000.0, 0.33]
    np.testing.assert_array_equal(mm.lth(F5, m5, 0.5, 0, 1), mm.lth(F5, m5, 0.5, 0, 0))
    np.testing.assert_array_equal(mm.lth(F5, m5, 0.5, 1, 1), mm.lth(F5, m5, 0.5, 1, 0))


def test_lth_example_orderings():
    sq = mm.lth(F5, M2, 0.6, 0, 0)
    hx = mm.lth(F5, M2, 0.6, 1, 0)
    tc = mm.lth(F5, M2, 0.6, 0, 1)
    assert np.all(sq[1:4] > hx[1:4])
    assert np.all(tc[1:4] > sq[1:4])
    assert sq[0] == pytest.approx(139400.0, rel=1e-14) and tc[0] != pytest.approx(139400.0, rel=1e-6)


@pytest.mark.parametrize("fm", [0, 1])
def test_lth_equal_moduli_give_the_common_modulus(fm):
    Em, num = M2
    Gm = Em / (2 * (1 + num))
    fib = [230000.0, Em, Gm, Gm, 0.25]
    out = mm.lth(fib, M2, 0.5, fm, 0)
    np.testing.assert_allclose(out[1:4], [Em, Gm, Gm], rtol=1e-15)
    # The neighbourhood of the equal moduli agrees with that limit.
    near = mm.lth([230000.0, Em * (1 + 1e-7), Gm * (1 - 1e-7), Gm * (1 + 1e-7), 0.25], M2, 0.5, fm, 0)
    np.testing.assert_allclose(near[1:4], out[1:4], rtol=1e-6)
    # Near equal moduli the slope dM/ds / Mm at s = 1 - Mm/Mf = 0 is
    # e^2 (4 e + pi) / (2 d), read from the expansion of the formula; the
    # closed form itself agrees where it is still accurate.
    e, d = (2 * np.sqrt(0.5 / np.pi), 2.0) if fm == 0 else (np.sqrt(np.sqrt(3) / np.pi), np.sqrt(3))
    slope = e * e * (4 * e + np.pi) / (2 * d)
    for s in (1e-6, -1e-6):
        got = mm.lth([230000.0, Em / (1 - s), Gm, Gm, 0.25], M2, 0.5, fm, 0)[1]
        assert (got - Em) / (Em * s) == pytest.approx(slope, rel=1e-5)
    for s in (5e-3, -0.2, 0.6):
        r = 1 - s
        closed = (2 * Em / d) * (d / 2 - e - np.pi / (2 * s) + (np.arctan(s * e / np.sqrt(1 - e * e * (1 - r * r)))
                                                                 + np.pi / 2) / (s * np.sqrt(1 - s * s * e * e)))
        got = mm.lth([230000.0, Em / r, Gm, Gm, 0.25], M2, 0.5, fm, 0)[1]
        assert got == pytest.approx(closed, rel=1e-12)


def test_udstrength_ignores_b12_and_uses_the_diagonal():
    b = np.diag([0.02, 0.4, 0.4, 0.4, 0.3, 0.3])
    fib, mat = [230000.0, 15000.0, 24000.0, 3500.0], [3500.0, 1300.0, 1000.0, 60.0, 90.0]
    base = mm.getudstrengthfrombridgingmatrix(b, fib, mat, 0.6)
    b2 = b.copy()
    b2[0, 1] = b2[1, 0] = 0.7
    np.testing.assert_array_equal(mm.getudstrengthfrombridgingmatrix(b2, fib, mat, 0.6), base)
    # Direction 11 by hand: the fibre fails first.
    v, m = 0.6, 0.4
    a, c = 1 / (v + m * 0.02), 0.02 / (v + m * 0.02)
    den = v * 230000.0 + m * 1000.0
    Df, Dm = 230000.0 / den, 1000.0 / den
    s = min(3500.0 / a, 60.0 / c)
    want = min((3500.0 - (a - Df) * s) / Df, (90.0 - (c - Dm) * s) / Dm)
    assert base[0] == pytest.approx(want, rel=1e-14)
    assert np.all(base > 0)


# ---------------------------------------------------------------------------
# Eshelby tensors against the ellipsoid integrals

def _quad(f):
    return quad(f, 0, np.inf, limit=400, epsabs=0, epsrel=1e-12)[0]


def eshelby_ellipsoid(a, nu):
    """Mura's formulas for semi-axes a with the I integrals by quadrature."""
    a = np.asarray(a, float)
    p = 2 * np.pi * a.prod()
    D = lambda s: np.sqrt(np.prod(a ** 2 + s))  # noqa: E731
    I = [p * _quad(lambda s, i=i: 1 / ((a[i] ** 2 + s) * D(s))) for i in range(3)]
    II = [[p * _quad(lambda s, i=i, j=j: 1 / ((a[i] ** 2 + s) * (a[j] ** 2 + s) * D(s))) for j in range(3)]
          for i in range(3)]
    return mura_tensor(a ** 2, I, II, nu)


def eshelby_cylinder(a2, a3, nu):
    """The same with axis 1 infinite: the integrals over the cross-section,
    a1^2 I_1j -> I_j and I_1, a1^2 I_11, a_j^2 I_1j -> 0."""
    p = 2 * np.pi * a2 * a3
    b = np.array([0.0, a2 ** 2, a3 ** 2])
    D = lambda s: np.sqrt((a2 ** 2 + s) * (a3 ** 2 + s))  # noqa: E731
    I = [0.0] + [p * _quad(lambda s, i=i: 1 / ((b[i] + s) * D(s))) for i in (1, 2)]
    II = [[0.0] * 3 for _ in range(3)]
    for i in (1, 2):
        for j in (1, 2):
            II[i][j] = p * _quad(lambda s, i=i, j=j: 1 / ((b[i] + s) * (b[j] + s) * D(s)))
    k = 1 / (8 * np.pi * (1 - nu))
    S = mura_tensor(b, I, II, nu)
    for j in (1, 2):
        S[j, 0] = k * I[j] - (1 - 2 * nu) * k * I[j]   # a1^2 I_j1 -> I_j
    S[4, 4] = 2 * I[2] / (8 * np.pi)                   # 2 S1313
    S[5, 5] = 2 * I[1] / (8 * np.pi)                   # 2 S1212
    return S


def mura_tensor(a2, I, II, nu):
    k = 1 / (8 * np.pi * (1 - nu))
    S = np.zeros((6, 6))
    for i in range(3):
        for j in range(3):
            if i == j:
                S[i, i] = 3 * k * a2[i] * II[i][i] + (1 - 2 * nu) * k * I[i]
            else:
                S[i, j] = k * a2[j] * II[i][j] - (1 - 2 * nu) * k * I[i]
    for q, (i, j) in zip((3, 4, 5), ((1, 2), (0, 2), (0, 1))):
        S[q, q] = 2 * ((a2[i] + a2[j]) * II[i][j] / 2 + (1 - 2 * nu) * (I[i] + I[j]) / 2) * k
    return S


@pytest.mark.parametrize("nu", [0.3, 0.0, 0.45, -0.2])
def test_sphere_tensor(nu):
    et = mm.geteshelbytensor(0, 7.0, nu)
    d = 15 * (1 - nu)
    want = np.zeros((6, 6))
    want[:3, :3] = (5 * nu - 1) / d
    want[np.arange(3), np.arange(3)] = (7 - 5 * nu) / d
    want[np.arange(3, 6), np.arange(3, 6)] = 2 * (4 - 5 * nu) / d
    np.testing.assert_allclose(et, want, rtol=1e-14, atol=1e-16)
    if nu == 0.3:
        np.testing.assert_allclose(np.diag(et), [11 / 21] * 3 + [10 / 21] * 3, rtol=1e-14)
        assert et[0, 1] == pytest.approx(1 / 21, rel=1e-13)
    np.testing.assert_allclose(et, eshelby_ellipsoid([1.0, 1.0, 1.0], nu), atol=1e-9)


@SLOW
@given(r=st.floats(0.1, 10.0), nu=st.floats(-0.3, 0.49))
def test_cylinder_tensor_against_quadrature(r, nu):
    np.testing.assert_allclose(mm.geteshelbytensor(1, r, nu), eshelby_cylinder(r, 1.0, nu), atol=1e-9)


@SLOW
@given(r=st.floats(1.05, 40.0), nu=st.floats(-0.3, 0.49))
def test_prolate_tensor_against_quadrature(r, nu):
    np.testing.assert_allclose(mm.geteshelbytensor(2, r, nu), eshelby_ellipsoid([r, 1.0, 1.0], nu), atol=2e-9)


@pytest.mark.parametrize("r", [1.0 + 1e-7, 1.0001, 1.01, 1.0246, 1.0248, 1.05])
@pytest.mark.parametrize("nu", [0.0, 0.3, 0.49])
def test_nearly_spherical_prolate_tensor_against_quadrature(r, nu):
    np.testing.assert_allclose(mm.geteshelbytensor(2, r, nu), eshelby_ellipsoid([r, 1.0, 1.0], nu), atol=1e-11)


@pytest.mark.parametrize("r", [0.01, 0.02])
def test_penny_tensor_is_the_thin_limit(r):
    exact = eshelby_ellipsoid([1.0, 1.0, r], 0.3)
    np.testing.assert_allclose(mm.geteshelbytensor(3, r, 0.3), exact, atol=5 * r * r)


def test_prolate_limits():
    nu = 0.3
    np.testing.assert_allclose(mm.geteshelbytensor(2, 1e5, nu), mm.geteshelbytensor(1, 1.0, nu), atol=1e-8)
    sphere = mm.geteshelbytensor(0, 1.0, nu)
    for d in (1e-3, 1e-6, 1e-9, 1e-13):
        gap = np.abs(mm.geteshelbytensor(2, 1.0 + d, nu) - sphere).max()
        assert 0.2 * d < gap < 0.5 * d
    far = np.abs(mm.geteshelbytensor(2, 1e3, nu) - mm.geteshelbytensor(1, 1.0, nu)).max()
    near = np.abs(mm.geteshelbytensor(2, 1e2, nu) - mm.geteshelbytensor(1, 1.0, nu)).max()
    assert far < near


def test_cylinder_in_isotropic_host_equals_kind_1():
    for nu in (0.2, 0.35):
        np.testing.assert_allclose(mm.geteshelbytensor(11, 1.0, 0.0, c_m=iso_stiffness(3500.0, nu)),
                                   mm.geteshelbytensor(1, 1.0, nu), rtol=1e-13, atol=1e-16)


@pytest.mark.parametrize("kind, ratio, kw, text", [
    (4, 1.0, {}, "Unknown kind of Eshelby tensor request."),
    (-1, 1.0, {}, "Unknown kind of Eshelby tensor request."),
    (2, 1.0, {}, "Unknown kind of Eshelby tensor request."),
    (2, 0.5, {}, "Unknown kind of Eshelby tensor request."),
    (2, float("nan"), {}, "Unknown kind of Eshelby tensor request."),
    (11, 1.0, {}, "Illegal host stiffness matrix in GetEshelbyTensor."),
    (11, 1.0, {"c_m": np.zeros((6, 6))}, "Illegal host stiffness matrix in GetEshelbyTensor."),
])
def test_eshelby_refusals(kind, ratio, kw, text):
    et = mm.geteshelbytensor(kind, ratio, 0.3, **kw)
    np.testing.assert_array_equal(et, np.zeros((6, 6)))
    assert_report(-3, text)


# ---------------------------------------------------------------------------
# Concentration tensors and the dual equation

@SLOW
@given(v=st.floats(0.0, 1.0), ef=st.floats(1e3, 5e5), nuf=st.floats(0.0, 0.45), nu=st.floats(0.1, 0.45))
def test_mori_tanaka_spheres_give_hashin_shtrikman_lower_bounds(v, ef, nuf, nu):
    cm, cf = iso_stiffness(3500.0, nu), iso_stiffness(ef, nuf)
    a = mm.getstrainconcentrationtensor(mm.geteshelbytensor(0, 1.0, nu), cf, cm, v, atype=3)
    K, G = bulk_shear(mm.getaveragescfromdualequation(a, cf, cm, v))
    (Km, Gm), (Kf, Gf) = bulk_shear(cm), bulk_shear(cf)
    m = 1 - v
    Khs = Km + v / (1 / (Kf - Km) + 3 * m / (3 * Km + 4 * Gm))
    Ghs = Gm + v / (1 / (Gf - Gm) + 6 * m * (Km + 2 * Gm) / (5 * Gm * (3 * Km + 4 * Gm)))
    assert K == pytest.approx(Khs, rel=1e-9)
    assert G == pytest.approx(Ghs, rel=1e-9)


def test_concentration_tensor_identities():
    cf, cm, _ = phases()
    et = mm.geteshelbytensor(1, 1.3, 0.35)
    np.testing.assert_array_equal(mm.getstrainconcentrationtensor(et, cf, cm, 0.4, atype=1),
                                  mm.getstrainconcentrationtensor(et, cf, cm, 0.4, atype=3))
    dilute = mm.getstrainconcentrationtensor(et, cf, cm, 0.0)
    np.testing.assert_allclose(mm.getstrainconcentrationtensor(et, cf, cm, 0.0, atype=3), dilute, rtol=1e-14)
    np.testing.assert_allclose(dilute, np.linalg.inv(np.eye(6) + et @ np.linalg.inv(cm) @ (cf - cm)),
                               rtol=1e-12, atol=1e-15)
    # Fractions are clamped; every Mori-Tanaka-type tensor is I at v = 1.
    for t in range(6):
        np.testing.assert_array_equal(mm.getstrainconcentrationtensor(et, cf, cm, 1.7, atype=t),
                                      mm.getstrainconcentrationtensor(et, cf, cm, 1.0, atype=t))
    for t in (1, 2, 3, 5):
        np.testing.assert_allclose(mm.getstrainconcentrationtensor(et, cf, cm, 1.0, atype=t), np.eye(6),
                                   atol=1e-12)
    # Chow's tensor with one phase is the Mori-Tanaka tensor.
    np.testing.assert_allclose(mm.getstrainconcentrationtensor(et, cf, cm, 0.4, atype=4),
                               mm.getstrainconcentrationtensor(et, cf, cm, 0.4, atype=3), rtol=1e-10, atol=1e-14)
    assert reported()[0] == 0


def numpy_concentration(et, cf, cm, v, t):
    I = np.eye(6)
    inv = np.linalg.inv
    tl = I + et @ inv(cm) @ (cf - cm)
    tu = I + et @ inv(cf) @ (cm - cf)
    mt = lambda x: x @ inv((1 - v) * I + v * x)  # noqa: E731
    w = (v + v * v) / 2
    return {0: inv(tl), 1: mt(inv(tl)), 2: mt(tu), 3: mt(inv(tl)),
            4: inv(I + (1 - v) * et @ inv(cm) @ (cf - cm)), 5: mt(inv((1 - w) * tl + w * inv(tu)))}[t]


@pytest.mark.parametrize("atype", range(6))
@pytest.mark.parametrize("full", [False, True])
def test_concentration_tensors_against_numpy(atype, full):
    if full:   # general (anisotropic) stiffnesses and a full tensor
        rng = np.random.default_rng(atype)
        g = rng.normal(size=(2, 6, 6))
        cm = g[0] @ g[0].T + 6 * np.eye(6)
        cf = g[1] @ g[1].T + 30 * np.eye(6)
        et = 0.3 * np.eye(6) + 0.05 * rng.normal(size=(6, 6))
    else:
        cf, cm, _ = phases()
        et = mm.geteshelbytensor(2, 3.0, 0.35)
    got = mm.getstrainconcentrationtensor(et, cf, cm, 0.35, atype=atype)
    np.testing.assert_allclose(got, numpy_concentration(et, cf, cm, 0.35, atype), rtol=1e-10, atol=1e-12)


def test_singular_matrix_is_reported_and_computation_goes_on():
    cf, _, _ = phases()
    a = mm.getstrainconcentrationtensor(mm.geteshelbytensor(0, 1.0, 0.3), cf, np.zeros((6, 6)), 0.5)
    assert_report(-2, "Matrix inverse becomes numerically singular!")
    assert a.shape == (6, 6)
    eh.rsxerr(True)
    # A singular normal block among non-zero shear entries.
    cm = iso_stiffness(3500.0, 0.35)
    cm[:3, :3] = 1.0
    mm.getstrainconcentrationtensor(mm.geteshelbytensor(0, 1.0, 0.3), cf, cm, 0.5)
    assert reported()[0] == -2


@pytest.mark.parametrize("atype", [-1, 6, 99])
def test_unknown_atype(atype):
    cf, cm, _ = phases()
    a = mm.getstrainconcentrationtensor(mm.geteshelbytensor(0, 1.0, 0.3), cf, cm, 0.5, atype=atype)
    np.testing.assert_array_equal(a, np.zeros((6, 6)))
    assert_report(-2, "Unknown AType. Please check your input")


def test_dual_equation():
    rng = np.random.default_rng(4)
    a, x, y = rng.normal(size=(3, 6, 6))
    np.testing.assert_allclose(mm.getaveragescfromdualequation(a, x, y, 0.3), dual(a, x, y, 0.3), rtol=1e-13)
    np.testing.assert_array_equal(mm.getaveragescfromdualequation(a, x, y, -1.0), y)
    np.testing.assert_allclose(mm.getaveragescfromdualequation(a, x, y, 2.0), x @ a + y - y @ a, rtol=1e-13)


# ---------------------------------------------------------------------------
# Compliance, engineering constants, phase models

def test_voigt_compliance_and_engineering_constants():
    E1, E2, G12, G23, nu12 = F5
    s = mm.getvoigtcompliancematrix(F5)
    nu23 = E2 / (2 * G23) - 1
    want = np.zeros((6, 6))
    want[:3, :3] = [[1 / E1, -nu12 / E1, -nu12 / E1], [-nu12 / E1, 1 / E2, -nu23 / E2],
                    [-nu12 / E1, -nu23 / E2, 1 / E2]]
    want[3:, 3:] = np.diag([1 / G23, 1 / G12, 1 / G12])
    np.testing.assert_allclose(s, want, rtol=1e-15)
    np.testing.assert_allclose(mm.getengconstsfromcompliancematrix(s),
                               [E1, E2, E2, G23, G12, G12, nu23, nu12, nu12], rtol=1e-14)


@FAST
@given(e1=st.floats(1e2, 1e6), e2=st.floats(1e2, 1e6), g12=st.floats(1e1, 1e5), g23=st.floats(1e1, 1e5),
       nu=st.floats(-0.9, 0.9))
def test_engineering_constants_invert_the_compliance(e1, e2, g12, g23, nu):
    eng = mm.getengconstsfromcompliancematrix(mm.getvoigtcompliancematrix([e1, e2, g12, g23, nu]))
    np.testing.assert_allclose(eng, [e1, e2, e2, g23, g12, g12, e2 / (2 * g23) - 1, nu, nu], rtol=1e-12,
                               atol=1e-15)


def test_engineering_constants_read_the_upper_triangle():
    s = mm.getvoigtcompliancematrix(F5)
    t = s.copy()
    t[1, 0] = t[2, 0] = t[2, 1] = 17.0
    np.testing.assert_array_equal(mm.getengconstsfromcompliancematrix(t), mm.getengconstsfromcompliancematrix(s))


def iso_compliance(E, nu):
    return np.linalg.inv(iso_stiffness(E, nu))


def test_fiber_bundle():
    sf = mm.getvoigtcompliancematrix(F5)
    si = iso_compliance(2000.0, 0.38)
    np.testing.assert_array_equal(mm.getfiberbundlecompliancematrix(sf, si, 0.0, 0.0), sf)
    np.testing.assert_allclose(mm.getfiberbundlecompliancematrix(sf, si, 0.6, 0.0), sf, rtol=1e-12, atol=1e-20)
    np.testing.assert_allclose(mm.getfiberbundlecompliancematrix(sf, si, 0.0, 0.1), si, rtol=1e-12, atol=1e-20)
    # The bundle is the Mori-Tanaka fibre-in-interphase medium: its axial
    # shear is Hashin's composite-cylinder value.
    gb = 1 / mm.getfiberbundlecompliancematrix(sf, si, 0.6, 0.2)[5, 5]
    v, Gf, Gi = 0.75, 24000.0, 2000.0 / 2.76
    assert gb == pytest.approx(Gi * ((1 + v) * Gf + (1 - v) * Gi) / ((1 - v) * Gf + (1 + v) * Gi), rel=1e-10)


def spherical_void_constants():
    Em, num, v = 3500.0, 0.35, 0.05
    spm = mm.getporousresincompliancematrix(iso_compliance(Em, num), v, 0)
    eng = mm.getengconstsfromcompliancematrix(spm)
    Km, Gm = Em / (3 * (1 - 2 * num)), Em / (2 * (1 + num))
    K = Km * (1 - v) / (1 + 3 * v * Km / (4 * Gm))
    G = Gm * (1 - v) / (1 + v * (6 * Km + 12 * Gm) / (9 * Km + 8 * Gm))
    E, nu = 9 * K * G / (3 * K + G), (3 * K - 2 * G) / (2 * (3 * K + G))
    return eng, [E] * 3 + [G] * 3 + [nu] * 3


def test_porous_resin_spherical_voids_closed_form():
    eng, want = spherical_void_constants()
    np.testing.assert_allclose(eng, want, rtol=1e-12)


def test_porous_resin_void_classes():
    sph = spherical_void_constants()[0]
    eng = mm.getengconstsfromcompliancematrix(mm.getporousresincompliancematrix(iso_compliance(3500.0, 0.35),
                                                                                0.05, 1))
    E, G = eng[0], eng[5]
    np.testing.assert_allclose(eng[:3], E, rtol=1e-14)
    np.testing.assert_allclose(eng[3:6], G, rtol=1e-14)
    assert eng[7] == pytest.approx(eng[8], rel=1e-14)
    assert E < sph[0] and G < sph[5] and eng[8] < sph[8]
    assert eng[6] < eng[8] and eng[6] == pytest.approx(eng[8], abs=0.01)
    # Not clamped here: 0 voids give the resin, and the fraction is used as given.
    s0 = iso_compliance(3500.0, 0.35)
    np.testing.assert_allclose(mm.getporousresincompliancematrix(s0, 0.0, 0), s0, rtol=1e-12, atol=1e-20)
    assert not np.array_equal(mm.getporousresincompliancematrix(s0, 1.2, 0),
                              mm.getporousresincompliancematrix(s0, 1.0, 0))


def test_phase_reduction():
    sf0, sm0 = mm.getvoigtcompliancematrix(F5), iso_compliance(3500.0, 0.35)
    sf, sm = mm.getphasereduction(F5, M2, 0.6)
    np.testing.assert_allclose(sf, sf0, rtol=1e-15)
    np.testing.assert_allclose(sm, sm0, rtol=1e-12, atol=1e-20)
    for z in mm.getphasereduction(F5, M2, 0.6, vvoid=0.3, vint=0.2):
        np.testing.assert_array_equal(z, np.zeros((6, 6)))
    # Interphase (0, 0) or summing to 0 or less takes the matrix pair.
    base = mm.getphasereduction(F5, M2, 0.5, vint=0.1)
    for ip in ([0.0, 0.0], [-5.0, 0.3], list(M2)):
        np.testing.assert_array_equal(mm.getphasereduction(F5, M2, 0.5, vint=0.1, interprops=ip)[0], base[0])
    assert not np.array_equal(mm.getphasereduction(F5, M2, 0.5, vint=0.1, interprops=[9000.0, 0.3])[0], base[0])
    # Void kinds: above 0 the eight classes, otherwise spheres.
    sm0 = mm.getphasereduction(F5, M2, 0.5)[1]
    classes = mm.getporousresincompliancematrix(sm0, 0.05, 1)
    spheres = mm.getporousresincompliancematrix(sm0, 0.05, 0)
    np.testing.assert_array_equal(mm.getphasereduction(F5, M2, 0.5, vvoid=0.05, voidtype=7)[1], classes)
    np.testing.assert_array_equal(mm.getphasereduction(F5, M2, 0.5, vvoid=0.05, voidtype=-1)[1], spheres)
    # Fractions clamped: 1.2 computes as 1.
    for a, b in zip(mm.getphasereduction(F5, M2, 1.2), mm.getphasereduction(F5, M2, 1.0)):
        np.testing.assert_array_equal(a, b)
    assert reported()[0] == 0


# ---------------------------------------------------------------------------
# Mean-field schemes

def scheme(name, *args, **kw):
    if name == "hs0":
        return mm.hashinshtrikman(*args, 0, **kw)
    if name == "hs1":
        return mm.hashinshtrikman(*args, 1, **kw)
    return getattr(mm, name)(*args, **kw)


ALL_SCHEMES = PLY_SCHEMES + ["hs0", "hs1", "huang", "cumulative"]


@pytest.mark.parametrize("name", ALL_SCHEMES)
def test_fractions_above_one_give_zeros(name):
    out = scheme(name, F5, M2, 0.7, vvoid=0.4)
    assert out.shape == ((12,) if name in ("huang", "cumulative") else (9,))
    np.testing.assert_array_equal(out, 0.0)
    np.testing.assert_array_equal(scheme(name, F5, M2, 1.2), scheme(name, F5, M2, 1.0))
    assert reported()[0] == 0


def test_example_ordering_of_the_schemes():
    e2 = {n: scheme(n, F5, M2, 0.6)[1] for n in ALL_SCHEMES}
    for n in ("chow", "mura", "hs0"):
        assert e2[n] == pytest.approx(e2["moritanaka"], rel=1e-10)
    order = ["dilute", "reuss", "moritanaka", "lielens", "cscs", "hs1", "voigt"]
    assert [e2[n] for n in order] == sorted(e2[n] for n in order)


def test_schemes_with_interphase_and_voids_agree_with_their_parts():
    kw = dict(vvoid=0.03, vint=0.05, interprops=[2500.0, 0.38], voidtype=1)
    cf, cm, sm = phases(vf=0.55, **kw)
    v = 0.6
    nu_m = -sm[0, 1] / sm[0, 0]
    et = mm.geteshelbytensor(1, 1.4, nu_m)
    a = mm.getstrainconcentrationtensor(et, cf, cm, v, atype=3)
    np.testing.assert_allclose(mm.moritanaka(F5, M2, 0.55, yzratio=1.4, **kw), eng_of_stiffness(dual(a, cf, cm, v)),
                               rtol=1e-11)
    mura = cm @ np.linalg.inv(cm - (1 - v) * (cm - cf) @ et) @ (cm - (cm - cf) @ (et - v * (et - np.eye(6))))
    np.testing.assert_allclose(mm.mura(F5, M2, 0.55, yzratio=1.4, **kw), eng_of_stiffness(mura), rtol=1e-10)
    np.testing.assert_allclose(mm.voigt(F5, M2, 0.55, **kw), eng_of_stiffness(v * cf + (1 - v) * cm), rtol=1e-11)


def test_mori_tanaka_axial_shear_is_the_composite_cylinder_value():
    for ef, nuf, v in [(72000.0, 0.22, 0.3), (400000.0, 0.1, 0.65)]:
        gf = ef / (2 * (1 + nuf))
        out = mm.moritanaka([ef, ef, gf, gf, nuf], M2, v)
        gm = M2[0] / 2.7
        want = gm * ((1 + v) * gf + (1 - v) * gm) / ((1 - v) * gf + (1 + v) * gm)
        np.testing.assert_allclose(out[[4, 5]], want, rtol=1e-11)
        # Huang's bridging with parameter 0.5 gives the same axial shear.
        np.testing.assert_allclose(mm.huang([ef, ef, gf, gf, nuf], M2, v)[[4, 5]], want, rtol=1e-11)


@st.composite
def fibre_st(draw):
    """Transversely isotropic fibres stiffer than the resin in every modulus."""
    e2 = draw(st.floats(5e3, 5e4))
    nu23 = draw(st.floats(0.1, 0.45))
    return (draw(st.floats(e2, 5e5)), e2, draw(st.floats(5e3, 5e4)), e2 / (2 * (1 + nu23)),
            draw(st.floats(0.15, 0.35)))


@FAST
@given(fib=fibre_st(), v=st.floats(0.0, 1.0))
def test_voigt_above_mori_tanaka_above_reuss(fib, v):
    vt, mt, rs = mm.voigt(fib, M2, v), mm.moritanaka(fib, M2, v), mm.reuss(fib, M2, v)
    tol = 1 + 1e-9
    assert np.all(vt[:6] * tol >= mt[:6]) and np.all(mt[:6] * tol >= rs[:6])


@FAST
@given(v=st.floats(0.6, 0.95))
def test_e2_order_of_the_example_ply(v):
    order = ["dilute", "reuss", "moritanaka", "lielens", "cscs", "hs1", "voigt"]
    e2 = [scheme(n, F5, M2, v)[1] for n in order]
    assert e2 == sorted(e2)


@FAST
@given(fib=fibre_st())
def test_bounds_return_the_phases_at_the_ends(fib):
    sf, sm = mm.getphasereduction(fib, M2, 0.5)
    for name in ("voigt", "reuss", "moritanaka"):
        np.testing.assert_allclose(getattr(mm, name)(fib, M2, 0.0), mm.getengconstsfromcompliancematrix(sm),
                                   rtol=1e-10)
        np.testing.assert_allclose(getattr(mm, name)(fib, M2, 1.0), mm.getengconstsfromcompliancematrix(sf),
                                   rtol=1e-10)


def test_cscs_steps():
    cf, cm, _ = phases()
    h = mm.geteshelbytensor(11, 1.0, 0.0, c_m=cm)
    a = mm.getstrainconcentrationtensor(h, cf, cm, 0.6)
    one = eng_of_stiffness(dual(a, cf, cm, 0.6))
    # No limit below one tensor; a single step is not judged for convergence,
    # only for positive definiteness (this one-pass medium is; the numpy
    # dilute tensor gives the same medium).
    c1 = dual(dilute_in_host(cm, cf), cf, cm, 0.6)
    assert np.linalg.eigvalsh((c1 + c1.T) / 2).min() > 0
    np.testing.assert_allclose(one, eng_of_stiffness(c1), rtol=1e-12)
    for k in (1, 0, -3):
        np.testing.assert_allclose(mm.cscs(F5, M2, 0.6, maxit=k), one, rtol=1e-12)
        assert reported()[0] == 0
    # Two steps by hand: the last iterate, noted as not converged.
    ceff = dual(a, cf, cm, 0.6)
    a2 = mm.getstrainconcentrationtensor(mm.geteshelbytensor(11, 1.0, 0.0, c_m=ceff), cf, ceff, 0.6)
    np.testing.assert_allclose(mm.cscs(F5, M2, 0.6, maxit=2), eng_of_stiffness(dual(a2, cf, cm, 0.6)), rtol=1e-12)
    assert_report(-1, "CSCS: no self-consistent medium within maxit passes, last iterate kept")
    eh.rsxerr(True)
    conv = mm.cscs(F5, M2, 0.6)
    np.testing.assert_allclose(mm.cscs(F5, M2, 0.6, maxit=5000, threshold=0.0), conv, rtol=1e-6)
    assert reported()[0] == 0
    # A self-consistent medium: its own concentration tensor (the library's,
    # and the numpy one) reproduces it.
    c = stiffness_of_constants(conv)
    own = mm.getstrainconcentrationtensor(mm.geteshelbytensor(11, 1.0, 0.0, c_m=c), cf, c, 0.6)
    np.testing.assert_allclose(dual(own, cf, cm, 0.6), c, rtol=0, atol=1e-7 * np.abs(c).max())
    np.testing.assert_allclose(self_consistent_residual(c, cf, cm, 0.6), 0.0, atol=1e-7 * np.abs(c).max())
    assert reported()[0] == 0


# Pairs whose iteration ends, at threshold 0, in a cycle of tensors one unit
# in the last place apart: converged to rounding.
ROUNDING_PAIRS = [([124000.0, 5000.0, 2900.0, 1970.0, 0.36], [3000.0, 0.42], 0.6),    # aramid
                  ([72000.0, 72000.0, 29508.2, 29508.2, 0.22], M2, 0.45)]            # glass


@pytest.mark.parametrize("fib,mat,v", ROUNDING_PAIRS, ids=["aramid", "glass"])
@pytest.mark.parametrize("threshold", [0.0, -1.0, float("nan")])
def test_cscs_converges_to_rounding_at_threshold_zero(fib, mat, v, threshold):
    out = mm.cscs(fib, mat, v, maxit=5000, threshold=threshold)
    assert reported()[0] == 0
    cf, cm, _ = phases(fib, mat, v)
    c = stiffness_of_constants(out)
    np.testing.assert_allclose(self_consistent_residual(c, cf, cm, v), 0.0, atol=1e-11 * np.abs(c).max())
    np.testing.assert_allclose(out, mm.cscs(fib, mat, v), rtol=1e-6)   # the default threshold stops near it
    assert reported()[0] == 0


def stiffness_of_constants(eng):
    """Stiffness of the nine engineering constants E1, E2, E3, G23, G13, G12,
    nu23, nu13, nu12 (Voigt order 11, 22, 33, 23, 13, 12)."""
    e1, e2, e3, g23, g13, g12, n23, n13, n12 = eng
    s = np.diag([1 / e1, 1 / e2, 1 / e3, 1 / g23, 1 / g13, 1 / g12])
    s[0, 1] = s[1, 0] = -n12 / e1
    s[0, 2] = s[2, 0] = -n13 / e1
    s[1, 2] = s[2, 1] = -n23 / e2
    return np.linalg.inv(s)


def cylinder_in_host(c):
    """Eshelby tensor (Voigt order, engineering shear) of a circular fibre
    along axis 1 in the transversely isotropic host c, written out."""
    c12, c22, c23 = c[0, 1], c[1, 1], c[1, 2]
    h = np.zeros((6, 6))
    h[1, 0] = h[2, 0] = c12 / (2 * c22)
    h[1, 1] = h[2, 2] = (5 * c22 + c23) / (8 * c22)
    h[1, 2] = h[2, 1] = (3 * c23 - c22) / (8 * c22)
    h[3, 3] = (3 * c22 - c23) / (4 * c22)
    h[4, 4] = h[5, 5] = 0.5
    return h


def dilute_in_host(c, cf):
    """The dilute strain concentration tensor of the fibre cf in the host c."""
    return np.linalg.inv(np.eye(6) + cylinder_in_host(c) @ np.linalg.inv(c) @ (cf - c))


def self_consistent_residual(c, cf, cm, v):
    """dual(A(c), Cf, Cm) - c with A the dilute tensor of a circular fibre in
    the transversely isotropic host c."""
    return cm + v * (cf - cm) @ dilute_in_host(c, cf) - c


def test_cscs_is_the_self_consistent_medium():
    """The converged result solves the self-consistent condition, found here
    directly by a root finder in the five constants of the medium."""
    from scipy.optimize import fsolve
    fibres = [(F5, M2, 0.6), ([72000.0, 72000.0, 29508.2, 29508.2, 0.22], M2, 0.45),
              ([124000.0, 5000.0, 2900.0, 1970.0, 0.36], [3000.0, 0.42], 0.6)]
    for fib, mat, v in fibres:
        cf, cm, _ = phases(fib, mat, v)

        def residual(x):
            e1, e2, g12, g23, n12 = x
            c = stiffness_of_constants([e1, e2, e2, g23, g12, g12, e2 / (2 * g23) - 1, n12, n12])
            r = self_consistent_residual(c, cf, cm, v)
            return [r[0, 0] / c[0, 0], r[1, 1] / c[1, 1], r[5, 5] / c[5, 5], r[3, 3] / c[3, 3], r[0, 1] / c[0, 1]]

        start = mm.voigt(fib, mat, v)[[0, 1, 5, 3, 8]]
        x = fsolve(residual, start, xtol=1e-13)
        out = mm.cscs(fib, mat, v)
        assert reported()[0] == 0
        np.testing.assert_allclose(out[[0, 1, 5, 3, 8]], x, rtol=1e-6)


def test_cscs_notes_an_iteration_that_runs_away():
    """A fibre softer than the matrix in transverse bulk: the iteration falls
    through the self-consistent medium (E2 about 5086) to a medium that is
    not positive definite; it is noted, not returned as converged."""
    fib, mat = [129127.0, 5000.1, 8323.5, 1973.1, 0.19293], [4007.85, 0.44526]
    out = mm.cscs(fib, mat, 0.8)
    assert out[1] < 0
    assert_report(-1, "CSCS: the self-consistent medium is not positive definite")
    eh.rsxerr(True)
    mm.cscs(fib, mat, 0.8, maxit=20)
    assert_report(-1, "CSCS: no self-consistent medium within maxit passes, last iterate kept")
    eh.rsxerr(True)
    # One pass is judged too: its medium (numpy: the dilute tensor in the
    # matrix) has an eigenvalue of about -2.0e4.
    cf, cm, _ = phases(fib, mat, 0.8)
    c1 = dual(dilute_in_host(cm, cf), cf, cm, 0.8)
    assert np.linalg.eigvalsh((c1 + c1.T) / 2).min() == pytest.approx(-2.0e4, rel=0.05)
    for k in (1, 0):
        np.testing.assert_allclose(mm.cscs(fib, mat, 0.8, maxit=k), eng_of_stiffness(c1), rtol=1e-10)
        assert_report(-1, "CSCS: the self-consistent medium is not positive definite")
        eh.rsxerr(True)
    # All fibre: the reduced fibre itself, whatever the iteration would do:
    # its own nine constants (transversely isotropic, nu23 = E2 / (2 G23) - 1).
    sf, _ = mm.getphasereduction(fib, mat, 1.0)
    out = mm.cscs(fib, mat, 1.0)
    np.testing.assert_array_equal(out, mm.getengconstsfromcompliancematrix(sf))
    e1, e2, g12, g23, nu12 = fib
    np.testing.assert_allclose(out, [e1, e2, e2, g23, g12, g12, e2 / (2 * g23) - 1, nu12, nu12], rtol=1e-13)
    assert reported()[0] == 0


def hashin_bounds(ef, nuf, em, num, v):
    """Hashin's bounds of the plane-strain bulk modulus k23, the transverse
    shear modulus G23 and the axial shear modulus G12 of a unidirectional
    composite of isotropic phases (lower: matrix as reference)."""
    def kg(e, nu):
        return e / (2 * (1 + nu) * (1 - 2 * nu)), e / (2 * (1 + nu))
    (kf, gf), (km, gm), m = kg(ef, nuf), kg(em, num), 1 - v
    lower = (km + v / (1 / (kf - km) + m / (km + gm)), gm + v / (1 / (gf - gm) + m * (km + 2 * gm) / (2 * gm * (km + gm))),
             gm + v / (1 / (gf - gm) + m / (2 * gm)))
    upper = (kf + m / (1 / (km - kf) + v / (kf + gf)), gf + m / (1 / (gm - gf) + v * (kf + 2 * gf) / (2 * gf * (kf + gf))),
             gf + m / (1 / (gm - gf) + v / (2 * gf)))
    return lower, upper


@FAST
@given(ef=st.floats(5e3, 5e5), nuf=st.floats(0.05, 0.4), nu=st.floats(0.2, 0.45), v=st.floats(0.05, 0.95))
def test_hashin_shtrikman_schemes_are_the_bounds_for_isotropic_phases(ef, nuf, nu, v):
    em = 3500.0
    kf, gf = ef / (2 * (1 + nuf) * (1 - 2 * nuf)), ef / (2 * (1 + nuf))
    km, gm = em / (2 * (1 + nu) * (1 - 2 * nu)), em / (2 * (1 + nu))
    if kf < 1.01 * km or gf < 1.01 * gm:
        return   # with a fibre softer than the matrix the fibre-reference scheme bounds nothing
    fib = [ef, ef, gf, gf, nuf]
    results = []
    for luflag, want in zip((0, 1), hashin_bounds(ef, nuf, em, nu, v)):
        out = mm.hashinshtrikman(fib, [em, nu], v, luflag)
        c = stiffness_of_constants(out)
        got = ((c[1, 1] + c[1, 2]) / 2, out[3], out[5])
        np.testing.assert_allclose(got, want, rtol=1e-9)
        results.append(got)
    assert all(lo <= up * (1 + 1e-12) for lo, up in zip(*results))


def elliptic_cylinder_in_host(c, r):
    """Eshelby tensor of an elliptic cylinder along axis 1 (semi-axes along 2
    and 3 in the ratio r) in the transversely isotropic host c: S = P c with
    Hill's polarisation tensor P of the plane problem across the axis, which
    sees only the host's transverse constants (C22, C23 and C44 = (C22 -
    C23)/2), so it is that of the isotropic medium with the Lame constants
    C23 and (C22 - C23)/2: P = S_iso C_iso^-1 with the elliptic cylinder's
    tensor S_iso in it.  The axial shears are the antiplane problem, whose
    entries do not depend on the (equal) moduli G12 = G13: those of S_iso."""
    lam, mu = c[1, 2], (c[1, 1] - c[1, 2]) / 2
    iso = np.zeros((6, 6))
    iso[:3, :3] = lam
    iso[np.arange(3), np.arange(3)] = lam + 2 * mu
    iso[np.arange(3, 6), np.arange(3, 6)] = mu
    s_iso = mm.geteshelbytensor(1, r, lam / (2 * (lam + mu)))
    s = s_iso @ np.linalg.inv(iso) @ c
    s[4, 4], s[5, 5] = s_iso[4, 4], s_iso[5, 5]
    return s


def fibre_reference_numpy(fib, mat, v, r=1.0, lielens=False):
    """The fibre-reference Hashin-Shtrikman stiffness in numpy: C = Cm + v
    (Cf - Cm) A with A = MT(Tu), Tu = I + S Cf^-1 (Cm - Cf), S the Eshelby
    tensor of the fibre's cross-section in the fibre itself; or Lielens'
    A = MT(((1 - w) Tl + w Tu^-1)^-1) with Tl = I + Sm Cm^-1 (Cf - Cm), Sm
    the tensor in the matrix; MT(X) = X ((1 - v) I + v X)^-1."""
    e1, e2, g12, g23, nu12 = fib
    cf = stiffness_of_constants([e1, e2, e2, g23, g12, g12, e2 / (2 * g23) - 1, nu12, nu12])
    cm = iso_stiffness(*mat)
    inv, eye = np.linalg.inv, np.eye(6)
    tu = eye + elliptic_cylinder_in_host(cf, r) @ inv(cf) @ (cm - cf)
    x = tu
    if lielens:
        w = (v + v * v) / 2
        tl = eye + elliptic_cylinder_in_host(cm, r) @ inv(cm) @ (cf - cm)
        x = inv((1 - w) * tl + w * inv(tu))
    a = x @ inv((1 - v) * eye + v * x)
    return cm + v * (cf - cm) @ a


def test_the_elliptic_tensor_at_a_circle_is_the_fibres_own():
    # The construction above meets the written-out circular tensor.
    cf = stiffness_of_constants([230000.0, 15000.0, 15000.0, 5030.0, 24000.0, 24000.0, 15000 / 10060 - 1, 0.25,
                                 0.25])
    np.testing.assert_allclose(elliptic_cylinder_in_host(cf, 1.0), cylinder_in_host(cf), rtol=1e-13, atol=1e-15)


def test_fibre_reference_takes_the_fibres_own_eshelby_tensor():
    """With a transversely isotropic fibre the upper scheme stays under the
    Voigt average axially; an elliptic fibre takes the tensor of its
    cross-section in the fibre (before: an isotropic estimate, E1 139489.7
    next to a circle)."""
    hs1 = mm.hashinshtrikman(F5, M2, 0.6, 1)
    assert hs1[0] == pytest.approx(139426.3, abs=0.05)
    np.testing.assert_allclose(hs1, eng_of_stiffness(fibre_reference_numpy(F5, M2, 0.6)), rtol=1e-12)
    assert hs1[0] < mm.voigt(F5, M2, 0.6)[0]
    for r in (1 + 1e-9, 0.5, 2.0):
        np.testing.assert_allclose(mm.hashinshtrikman(F5, M2, 0.6, 1, yzratio=r),
                                   eng_of_stiffness(fibre_reference_numpy(F5, M2, 0.6, r)), rtol=1e-11)
        np.testing.assert_allclose(mm.lielens(F5, M2, 0.6, yzratio=r),
                                   eng_of_stiffness(fibre_reference_numpy(F5, M2, 0.6, r, lielens=True)),
                                   rtol=1e-11)
    # The same scheme with the phases exchanged: the resin as "fibre" at 0.4
    # has the fibre as reference medium with its own Poisson ratio.
    glass = [72000.0, 72000.0, 72000.0 / 2.44, 72000.0 / 2.44, 0.22]
    swapped = mm.hashinshtrikman([3500.0, 3500.0, 3500 / 2.7, 3500 / 2.7, 0.35], [72000.0, 0.22], 0.4, 0)
    assert mm.hashinshtrikman(glass, M2, 0.6, 1)[3] == pytest.approx(swapped[3], rel=1e-12)
    assert mm.hashinshtrikman(glass, M2, 0.6, 1)[3] == pytest.approx(11015.2, abs=0.05)


@pytest.mark.parametrize("scheme_name", ["hs1", "lielens"])
@pytest.mark.parametrize("rel", [1e-12, -1e-12, 1e-9, -1e-9])
def test_fibre_reference_schemes_are_continuous_at_a_circular_fibre(scheme_name, rel):
    # Before: 4.5e-4 (E1 of hs1) and 2.1e-4 (lielens) between 1 and 1 +- 1e-9.
    circle = scheme(scheme_name, F5, M2, 0.6)
    near = scheme(scheme_name, F5, M2, 0.6, yzratio=1.0 + rel)
    np.testing.assert_allclose(near, circle, rtol=4 * abs(rel) + 1e-12)


def test_cscs_never_hangs():
    code = textwrap.dedent("""
        import numpy as np, _taviro
        m = _taviro.micromechanic
        f, mp = [230000.0, 15000.0, 24000.0, 5030.0, 0.25], [3500.0, 0.35]
        for thr in (-1.0, -1e300, float('nan'), 0.0):
            assert m.cscs(f, mp, 0.6, maxit=2**31 - 1, threshold=thr).shape == (9,)
        for bad in (float('nan'), float('inf')):
            m.cscs(f, mp, bad, maxit=2**31 - 1, threshold=-1.0)
            m.cscs([bad] * 5, mp, 0.6, maxit=2**31 - 1, threshold=-1.0)
            m.cscs(f, mp, 0.6, yzratio=bad, maxit=2**31 - 1, threshold=-1.0)
            m.cscs(f, mp, 0.6, vvoid=0.1, vint=bad, maxit=2**31 - 1, threshold=-1.0)
        print("ok")
    """)
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60)
    assert out.returncode == 0 and out.stdout.strip() == "ok", out.stderr


@pytest.mark.parametrize("name", ALL_SCHEMES)
@pytest.mark.parametrize("where", ["vf", "fibre", "matrix", "vvoid", "vint", "interprops", "yzratio"])
def test_nan_input_returns(name, where):
    nan = float("nan")
    fib, mat, vf, kw = list(F5), list(M2), 0.5, {}
    if where == "vf":
        vf = nan
    elif where == "fibre":
        fib[2] = nan
    elif where == "matrix":
        mat[1] = nan
    elif where == "interprops":
        kw = {"vint": 0.05, "interprops": [nan, 0.3]}
    elif where == "yzratio":
        if name in ("voigt", "reuss", "huang"):
            return
        kw = {"yzratio": nan}
    else:
        kw = {where: nan}
    out = scheme(name, fib, mat, vf, **kw)
    assert out.shape in ((9,), (12,))


def test_huang_bridging():
    out = mm.huang(F5, M2, 0.6)
    np.testing.assert_allclose(out[[0, 8]], [139400.0, 0.29], rtol=1e-12)
    np.testing.assert_array_equal(out[9:], 0.0)
    np.testing.assert_array_equal(mm.huang(F5, M2, 0.6, strengthprops=[0, 0, 0, 0]), out)
    np.testing.assert_array_equal(mm.huang(F5, M2, 0.6, cp=[-1.0, 3.0]), mm.huang(F5, M2, 0.6, cp=[0.0, 1.0]))
    sp = [3500.0, 1000.0, 60.0, 90.0]
    withs = mm.huang(F5, M2, 0.6, strengthprops=sp)
    np.testing.assert_array_equal(withs[:9], out[:9])
    b = np.zeros((6, 6))
    Em, Gm = 3500.0, 3500.0 / 2.7
    b[0, 0] = Em / 230000.0
    b[1, 1] = 0.5 + 0.5 * Em / 15000.0
    b[5, 5] = 0.5 + 0.5 * Gm / 24000.0
    ud = mm.getudstrengthfrombridgingmatrix(b, [230000.0, 15000.0, 24000.0, 3500.0], [Em, Gm, 1000.0, 60.0, 90.0],
                                            0.6)
    np.testing.assert_allclose(withs[9:], ud, rtol=1e-12)
    # Zero entries among non-zero ones still ask for the estimate.
    for sp in ([3500.0, 0.0, 0.0, 90.0], [0.0, 0.0, 0.0, float("nan")]):
        assert np.all(mm.huang(F5, M2, 0.6, strengthprops=sp)[9:] != 0)
        assert np.all(mm.cumulative(F5, M2, 0.6, strengthprops=sp)[9:] != 0)


def iso_props(E, nu):
    return [E, E, E / (2 * (1 + nu)), E / (2 * (1 + nu)), nu]


def bridging_bounds(fib, mat, v):
    """The phases' Reuss and Voigt E2 (numpy): 1/S22 of the compliance
    average and of the inverted stiffness average."""
    e1, e2, g12, g23, nu12 = fib
    sf = np.linalg.inv(stiffness_of_constants([e1, e2, e2, g23, g12, g12, e2 / (2 * g23) - 1, nu12, nu12]))
    sm = np.linalg.inv(iso_stiffness(*mat))
    reuss = 1 / ((1 - v) * sm + v * sf)[1, 1]
    voigt = 1 / np.linalg.inv((1 - v) * np.linalg.inv(sm) + v * np.linalg.inv(sf))[1, 1]
    return reuss, voigt


@pytest.mark.parametrize("name", ["huang", "cumulative"])
@pytest.mark.parametrize("matrix", [(3500.0, 0.35), (72000.0, 0.22)])
@pytest.mark.parametrize("v", [0.3, 0.6])
def test_bridging_with_equal_phases_gives_their_constants(name, matrix, v):
    # Before: nine NaN with status 0 (the coupling 0/0).
    E, nu = matrix
    G = E / (2 * (1 + nu))
    eh.rsxerr(True)
    out = getattr(mm, name)(iso_props(E, nu), list(matrix), v)
    assert reported()[0] == 0
    np.testing.assert_allclose(out[:9], [E, E, E, G, G, G, nu, nu, nu], rtol=1e-12)
    # and 1e-9 away, the moduli of the fibre scaled or its E1 alone moved
    for rel in (1e-9, -1e-9):
        for fib in ([p * (1 + rel) for p in iso_props(E, nu)[:4]] + [nu],
                    [E * (1 + rel)] + iso_props(E, nu)[1:]):
            near = getattr(mm, name)(fib, list(matrix), v)
            np.testing.assert_allclose(near[:9], out[:9], rtol=1e-5)


@pytest.mark.parametrize("name", ["huang", "cumulative"])
@pytest.mark.parametrize("rel", [0.0, 1e-9, -1e-9, 1e-6, 1e-4, 1e-3, -1e-3, 0.03, -0.03])
def test_bridging_at_its_pole_is_reported_or_within_the_bounds(name, rel):
    # E1f = Em with the other constants unequal: the coupling of the
    # bridging matrix has a pole there.  Before: NaN, E2 = +-0.003, E1 0.21,
    # E2 -5342 and 2040, all with status 0.
    fib, mat, v = [3500.0 * (1 + rel), 15000.0, 24000.0, 5030.0, 0.25], [3500.0, 0.35], 0.5
    eh.rsxerr(True)
    out = getattr(mm, name)(fib, mat, v)
    lo, hi = bridging_bounds(fib, mat, v)
    inside = lo * (1 - 1e-12) <= out[1] <= hi * (1 + 1e-12) and out[0] > 0 and -1 < out[8] < 0.5
    if not inside:
        assert_report(-1, f"{name.capitalize()}: the constants leave what the phases allow")
    if rel == 0.0:
        assert not inside
    eh.rsxerr(True)


@pytest.mark.parametrize("name", ["huang", "cumulative"])
@pytest.mark.parametrize("fib", [F5, [72000.0, 72000.0, 72000.0 / 2.44, 72000.0 / 2.44, 0.22],
                                 [124000.0, 5000.0, 2900.0, 1970.0, 0.36]])
def test_bridging_results_within_the_bounds_are_not_reported(name, fib):
    for v in (0.0, 0.1, 0.3, 0.6, 0.8, 0.95, 1.0):
        eh.rsxerr(True)
        out = getattr(mm, name)(fib, M2, v)
        lo, hi = bridging_bounds(fib, M2, v)
        assert min(lo, hi) * (1 - 1e-12) <= out[1] <= max(lo, hi) * (1 + 1e-12)
        assert reported()[0] == 0


def test_cumulative():
    out = mm.cumulative(F5, M2, 0.6)
    np.testing.assert_array_equal(out[9:], 0.0)
    assert np.all(np.isfinite(out)) and np.all(out[:6] > 0)
    np.testing.assert_allclose(mm.cumulative(F5, M2, 0.0)[:9], mm.voigt(F5, M2, 0.0), rtol=1e-9)
    np.testing.assert_allclose(mm.cumulative(F5, M2, 1.0)[:9], mm.voigt(F5, M2, 1.0), rtol=1e-9)
    sq = mm.cumulative(F5, M2, 0.6, rvetype=0)
    assert not np.array_equal(sq, out)
    withs = mm.cumulative(F5, M2, 0.6, strengthprops=[3500.0, 1000.0, 60.0, 90.0])
    np.testing.assert_array_equal(withs[:9], out[:9])
    assert np.all(withs[9:] > 0)
    assert reported()[0] == 0


# ---------------------------------------------------------------------------
# Mori-Tanaka with several inclusion families

def test_generalized_mori_tanaka_without_families_returns_c0():
    c0 = np.linalg.inv(mm.getvoigtcompliancematrix(F5))
    out = mm.generalizedmoritanaka(np.zeros((6, 6, 0), order="F"), np.zeros((6, 6, 0), order="F"), np.zeros(0), c0)
    np.testing.assert_array_equal(out, c0)


def stack(*ms):
    return np.asfortranarray(np.stack(ms, axis=2))


@pytest.mark.parametrize("w", [0.0, 0.2, 0.7, 1.0])
def test_generalized_mori_tanaka_family_equal_to_matrix(w):
    c0 = np.linalg.inv(mm.getvoigtcompliancematrix(F5))
    e = stack(mm.geteshelbytensor(1, 1.5, 0.3), mm.geteshelbytensor(2, 3.0, 0.3))
    out = mm.generalizedmoritanaka(stack(c0, c0), e, [w / 2, w / 2], c0)
    np.testing.assert_allclose(out, c0, rtol=1e-12, atol=1e-9)


def test_generalized_mori_tanaka_one_family_is_the_mori_tanaka_scheme():
    cf, cm, sm = phases(vf=0.45)
    et = mm.geteshelbytensor(1, 1.0, -sm[0, 1] / sm[0, 0])
    out = mm.generalizedmoritanaka(stack(cf), stack(et), [0.45], cm)
    np.testing.assert_allclose(eng_of_stiffness(out), mm.moritanaka(F5, M2, 0.45), rtol=1e-11)


def test_generalized_mori_tanaka_voids():
    # Spheres in an isotropic matrix: the closed form, and the porous estimate.
    c0 = iso_stiffness(3500.0, 0.35)
    S = mm.geteshelbytensor(0, 1.0, 0.35)
    w = 0.2
    out = mm.generalizedmoritanaka(stack(np.zeros((6, 6))), stack(S), [w], c0)
    I = np.eye(6)
    closed = (1 - w) * np.linalg.inv((1 - w) * I + w * np.linalg.inv(I - S)) @ c0
    np.testing.assert_allclose(out, closed, rtol=1e-12, atol=1e-9)
    np.testing.assert_allclose(np.linalg.inv(out),
                               mm.getporousresincompliancematrix(np.linalg.inv(c0), w, 0), rtol=1e-10, atol=1e-18)
    # Elliptic cylinders in a transversely isotropic matrix: vm c0 B^-1.
    c0 = np.linalg.inv(mm.getvoigtcompliancematrix(F5))
    S = mm.geteshelbytensor(1, 2.0, 0.3)
    out = mm.generalizedmoritanaka(stack(np.zeros((6, 6))), stack(S), [w], c0)
    b = (1 - w) * I + w * np.linalg.inv(I - S)
    np.testing.assert_allclose(out, (1 - w) * c0 @ np.linalg.inv(b), rtol=1e-11, atol=1e-8)


def test_generalized_mori_tanaka_two_families_of_the_same_kind():
    cf, cm, sm = phases(vf=0.4)
    et = mm.geteshelbytensor(1, 1.0, -sm[0, 1] / sm[0, 0])
    split = mm.generalizedmoritanaka(stack(cf, cf), stack(et, et), [0.1, 0.3], cm)
    whole = mm.generalizedmoritanaka(stack(cf), stack(et), [0.4], cm)
    np.testing.assert_allclose(split, whole, rtol=1e-12, atol=1e-9)


def test_python_defaults():
    same = np.testing.assert_array_equal
    same(mm.cscs(F5, M2, 0.6), mm.cscs(F5, M2, 0.6, 0.0, 0.0, [0.0, 0.0], 1.0, 0, 200, 1e-08))
    same(mm.huang(F5, M2, 0.6), mm.huang(F5, M2, 0.6, 0.0, 0.0, [0, 0], [0, 0, 0, 0], [0.5, 0.5], 0))
    same(mm.cumulative(F5, M2, 0.6), mm.cumulative(F5, M2, 0.6, 0.0, 0.0, [0, 0], [0, 0, 0, 0], 1.0, 0, 1))
    same(mm.voigt(F5, M2, 0.6), mm.voigt(F5, M2, 0.6, 0.0, 0.0, [0, 0], 0))
    cf, cm, _ = phases()
    et = mm.geteshelbytensor(1, 1.0, 0.35)
    same(mm.getstrainconcentrationtensor(et, cf, cm, 0.3), mm.getstrainconcentrationtensor(et, cf, cm, 0.3, 0))
    same(mm.lth(F5, [3000.0, 3200.0, 1100.0, 1000.0, 0.33], 0.5, 0, 0),
         mm.lth(F5, [3000.0, 3200.0, 1100.0, 1000.0, 0.33], 0.5, 0, 0, 5))
    same(mm.chamis(F5, M2, 0.5), mm.chamis(F5, M2, 0.5, 5))
