"""Isotropic nonlinear elastic laws of `_taviro.elasticity`.

Oracles: linear isotropic elasticity in numpy, the softening laws written
out on the strain deviator, the secant fixed-point loop transcribed in
Python, and the closed form of the non-constant Poisson ratio.
"""

import numpy as np
import pytest

from conftest import assert_reported, check_routines

_taviro = pytest.importorskip("_taviro")
el = _taviro.elasticity
md = _taviro.materialdata
eh = _taviro.errorhandling
TaviroError = getattr(_taviro, "__taviro_error")

RNG = np.random.default_rng(3106)
TOL = float(np.float32(0.01))


def F(x, dtype=np.float64):
    return np.asfortranarray(np.array(x, dtype=dtype))


def test_signatures_and_order():
    check_routines("elasticity", ["getstressfromnonlinearisotropic", "getstressfromisotropicviscoelasticity",
                                  "getlamestress", "getkaestnerstress", "getkrausestress",
                                  "getstressfromnonconstpoisson", "getstressfromcubicelasticity"])


def isotropic(e, nu):
    lam = e * nu / ((1 + nu) * (1 - 2 * nu))
    g = e / (2 * (1 + nu))
    c = np.zeros((6, 6))
    c[:3, :3] = lam
    c[np.arange(3), np.arange(3)] += 2 * g
    c[3:, 3:] = g * np.eye(3)
    return c


def tensor(v):
    return np.array([[v[0], v[3] / 2, v[4] / 2], [v[3] / 2, v[1], v[5] / 2], [v[4] / 2, v[5] / 2, v[2]]])


def nye(t):
    return np.array([t[0, 0], t[1, 1], t[2, 2], t[0, 1], t[0, 2], t[1, 2]])


def split(strain):
    t = tensor(strain)
    tr = strain[0] + strain[1] + strain[2]
    d = t - tr / 3 * np.eye(3)
    return tr, d, np.sqrt((d * d).sum()), abs(np.trace(t))


# ---------------------------------------------------------------------------
# Split laws.

@pytest.mark.parametrize("seed", range(3))
def test_lame_selector_is_linear_isotropic(seed):
    strain = np.random.default_rng(seed).normal(size=6) * 1e-2
    props = F([3500.0, 40.0, 0.35, 1e-5, 0.0])
    s = el.getstressfromisotropicviscoelasticity(F(strain), props, 3)
    np.testing.assert_allclose(s, isotropic(3500.0, 0.35) @ strain, rtol=1e-12, atol=1e-12)


@pytest.mark.parametrize("law", [1.0, 2.0, 3.0])
def test_split_laws_against_their_formulas(law):
    e, gamma, nu, num = 3500.0, 30.0, 0.35, 2e-5
    strain = np.array([0.02, -0.01, 0.005, 0.03, -0.01, 0.02])
    s = el.getstressfromisotropicviscoelasticity(F(strain), F([e, gamma, nu, num, law]), 3)
    tr, d, ndev, nvol = split(strain)
    g, k = e / (2 * (1 + nu)), e / (3 * (1 - 2 * nu))
    gg, gk = np.sqrt(1.5) * gamma / (1 + nu), gamma / (1 - 2 * nu)
    if law == 1.0:
        t = 2 * g * d / (1 + gg * ndev) + k * tr / (1 + gk * nvol) * np.eye(3)
    elif law == 2.0:
        t = 2 * g * d * np.exp(-gg * ndev) + k * tr * np.exp(-gk * nvol) * np.eye(3)
    else:
        gp = g / (1 + np.sqrt(2) * gamma * ndev)
        es = 2 * gp * (1 + nu + num * e) / (1 + 2 * num * gp)
        nue = min(nu + num * (e - es), 0.47)
        assert nue == pytest.approx(nu + num * (e - 2 * gp * (1 + nue)), rel=1e-12)  # the closed form
        t = 2 * gp * d + 2 * gp * (1 + nue) / (3 * (1 - 2 * nue)) * tr * np.eye(3)
    np.testing.assert_allclose(s, nye(t), rtol=1e-12)


def test_unknown_selector_gives_zero_stress_and_a_record():
    s = el.getstressfromisotropicviscoelasticity(F(np.ones(6)), F([3500.0, 1.0, 0.3, 0.0, 4.0]), 3)
    np.testing.assert_array_equal(s, 0.0)
    assert int(eh.errstat) == -2


def test_tensor_laws_at_zero_norms_and_half_shear():
    d = RNG.normal(size=(3, 3))
    d = F((d + d.T) / 2)
    lame = el.getlamestress(0.3, d, 1000.0, 2000.0)
    np.testing.assert_allclose(lame, 2000.0 * d + 600.0 * np.eye(3), rtol=1e-14)
    for law in (el.getkaestnerstress, el.getkrausestress):
        np.testing.assert_allclose(law(0.0, 0.0, 0.3, d, 1000.0, 5.0, 7.0, 2000.0), lame, rtol=1e-15)
    half = el.getkaestnerstress(1 / 5.0, 0.0, 0.0, d, 1000.0, 5.0, 7.0, 2000.0)
    np.testing.assert_allclose(half, 1000.0 * d, rtol=1e-14)
    # ndi 2 writes the 2 x 2 block only.
    two = el.getlamestress(0.1, F(d[:2, :2]), 1000.0, 2000.0)
    np.testing.assert_allclose(two[:2, :2], 2000.0 * d[:2, :2] + 200.0 * np.eye(2), rtol=1e-14)
    np.testing.assert_array_equal(two[2, :], 0.0)


def test_non_constant_poisson_ratio_caps_at_047():
    d = F(np.diag([0.01, -0.005, -0.005]))
    e, g, nu, num, gamma = 3000.0, 3000.0 / 2.7, 0.35, 1e-3, 10.0  # softened shear, steep slope
    got = el.getstressfromnonconstpoisson(1.0, 0.0, 0.02, d, e, g, nu, num, gamma)
    gp = g / (1 + np.sqrt(2) * gamma)
    es = 2 * gp * (1 + nu + num * e) / (1 + 2 * num * gp)
    assert nu + num * (e - es) > 0.47
    kp = 2 * gp * 1.47 / (3 * (1 - 0.94))
    np.testing.assert_allclose(got, 2 * gp * d + kp * 0.02 * np.eye(3), rtol=1e-12)


def test_tensor_laws_refuse_more_than_three_dimensions():
    with pytest.raises((TaviroError, ValueError)):
        el.getlamestress(0.1, F(np.eye(4)), 1.0, 1.0, 3)
    out = el.getlamestress(0.1, F(np.eye(4)), 1.0, 1.0)
    assert_reported(eh, "Unsupported dimension in GetLameStress")
    np.testing.assert_array_equal(out, 0.0)


@pytest.mark.parametrize("law", [el.getstressfromisotropicviscoelasticity, el.getstressfromnonlinearisotropic])
def test_vector_laws_need_six_components(law):
    with pytest.raises((TaviroError, ValueError)):
        law(F(np.ones(6)), F([1.0, 1, 0.3, 0, 0]), 2)
    with pytest.raises((TaviroError, ValueError)):
        law(F(np.ones(4)), F([1.0, 1, 0.3, 0, 0]), 3)
    with pytest.raises((TaviroError, ValueError)):
        law(F(np.ones(6)), F([1.0, 1, 0.3, 0]), 3)


# ---------------------------------------------------------------------------
# Secant law with the fixed-point loop.

def secant_reference(strain, props):
    eini, gamman, gini, nuini, gammas = props
    nn = np.linalg.norm(strain[:3])
    ns = np.linalg.norm(strain[3:])
    g = gini / (1 + gammas * ns)

    def upd(x):
        e = eini / (1 + gamman * nn / np.sqrt(1 + x * x))
        return e, min(nuini + 4e-5 * (eini - e), 0.46)

    lines = []
    ea, nua = upd(nuini)
    eb, nub = upd(nua)
    e, nu = eb, nub
    if not abs(nua - nub) / nub <= TOL:
        prev, cur, k = (ea, nua), (eb, nub), 0
        while True:
            if abs(prev[0] - cur[0]) / cur[0] <= TOL or k > 5:
                break
            lines.append(k)
            k += 1
            new = upd(cur[1])
            if abs(cur[1] - new[1]) / new[1] <= TOL:
                cur = new
                break
            prev, cur = cur, new
        e, nu = cur
    c = isotropic(e, nu)
    c[3:, 3:] = g * np.eye(3)
    return c @ strain, lines


@pytest.mark.parametrize("strain,props", [
    (np.zeros(6), [3500.0, 50.0, 1300.0, 0.35, 10.0]),
    (np.array([0.0, 0, 0, 0.02, 0.01, 0]), [3500.0, 50.0, 1300.0, 0.35, 10.0]),
    (np.array([0.01, -0.004, 0.002, 0.01, 0, 0.005]), [3500.0, 50.0, 1300.0, 0.35, 10.0]),
    (np.array([0.05, 0.02, -0.03, 0, 0, 0]), [3500.0, 400.0, 1300.0, 0.35, 10.0]),
    (np.array([0.5, 0.2, -0.3, 0, 0, 0]), [3500.0, 400.0, 1300.0, 0.30, 10.0]),
    (np.array([0.03, 0, 0, 0, 0, 0]), [1e4, 100.0, 1300.0, 0.01, 10.0]),
    (np.array([0.01, 0, 0, 0.01, 0, 0]), [2e4, 100.0, 1300.0, 0.0, 10.0]),
])
def test_secant_law_against_the_transcribed_loop(strain, props, capfd):
    s = el.getstressfromnonlinearisotropic(F(strain), F(props), 3)
    want, lines = secant_reference(strain, props)
    np.testing.assert_allclose(s, want, rtol=1e-12, atol=1e-12)
    out = capfd.readouterr().out.splitlines()
    assert [l.split()[0] for l in out] == ["Iteration"] * len(lines)
    assert [int(l.split()[1]) for l in out] == lines
    assert all(l == f" Iteration  {k:11d}" for l, k in zip(out, lines))
    if not np.any(strain[:3]):
        assert out == []
        np.testing.assert_allclose(s[:3], isotropic(props[0], props[3])[:3, :3] @ strain[:3], atol=1e-12)


def test_secant_law_prints_iterations_and_caps_the_ratio(capfd):
    strain = np.array([2.0, 1.0, 1.0, 0, 0, 0])
    props = [3500.0, 1000.0, 1300.0, 0.35, 10.0]
    s = el.getstressfromnonlinearisotropic(F(strain), F(props), 3)
    out = capfd.readouterr().out
    want, lines = secant_reference(strain, props)
    np.testing.assert_allclose(s, want, rtol=1e-12)
    # A large normal strain: the ratio stops at 0.46 (first pair already capped).
    e = props[0] / (1 + props[1] * np.linalg.norm(strain[:3]) / np.sqrt(1 + 0.46 ** 2))
    np.testing.assert_allclose(s[:3], isotropic(e, 0.46)[:3, :3] @ strain[:3], rtol=1e-12)
    assert out.count("Iteration") == len(lines)


# ---------------------------------------------------------------------------
# Tabulated law.

@pytest.fixture
def unit_tables():
    ones = np.stack([np.column_stack([[-1.0, 0.0, 1.0], [1.0, 1.0, 1.0]])] * 2)
    md.temperatures = F([293.0, 353.0])
    for k in (1, 2, 3):
        setattr(md, f"alpha{k}props", ones)
        setattr(md, f"nalpha{k}data", 3)
    yield md
    md.temperatures = None
    for k in (1, 2, 3):
        setattr(md, f"alpha{k}props", None)
        setattr(md, f"nalpha{k}data", 0)


def test_cubic_law_with_unit_tables_returns_the_strain_tensor(unit_tables):
    strain = np.array([0.01, -0.02, 0.005, 0.004, -0.006, 0.008])
    s = el.getstressfromcubicelasticity(F(strain), F([300.0, 1.0]), 3, F(np.zeros((6, 6))), 1)
    np.testing.assert_allclose(s, nye(tensor(strain)), rtol=1e-14, atol=1e-18)
    s2 = el.getstressfromcubicelasticity(F(strain), F([300.0, 2.5]), 3, F(np.zeros((6, 6))), 1)
    np.testing.assert_allclose(s2, 2.5 * s, rtol=1e-14)


def test_cubic_law_scales_each_part_by_its_table(unit_tables):
    x = [-1.0, 0.0, 1.0]
    md.alpha1props = np.stack([np.column_stack([x, [3.0, 2.0, 1.0]])] * 2)  # by the signed volumetric norm
    md.alpha3props = np.stack([np.column_stack([x, [1.0, 1.0, 5.0]])] * 2)
    strain = np.array([-0.01, -0.02, 0.005, 0.004, -0.006, 0.008])
    s = el.getstressfromcubicelasticity(F(strain), F([300.0, 1.0]), 3, F(np.zeros((6, 6))), 1)
    t = tensor(strain)
    tr = strain[:3].sum()
    v = tr / 3 * np.eye(3)
    n = np.diag(np.diag(t)) - v
    sh = t - np.diag(np.diag(t))
    from scipy.interpolate import PchipInterpolator
    a1 = PchipInterpolator(x, [3.0, 2.0, 1.0])(-np.linalg.norm(v))
    a3 = PchipInterpolator(x, [1.0, 1.0, 5.0])(np.linalg.norm(sh))
    np.testing.assert_allclose(s, nye(a1 * v + n + a3 * sh), rtol=1e-12)
