"""Postbuckled elliptic delamination and its growth, `_taviro.dg8`.

References:

* U, f and df against a polar quadrature of the energy density over the
  ellipse in numpy (Gauss-Legendre in the radius, the trapezoid rule in the
  angle; both exact for the polynomial integrand), f against complex-step
  derivatives of that quadrature, df against finite differences of f;
* the coefficients of U and df listed with the model;
* the r-block of df becomes singular at the critical strain of the elliptic
  Ritz problem of `sublaminate` (its even terms 1, xi eta, xi^2, eta^2);
* thin-film circular blister, Hutchinson & Suo, Adv. Appl. Mech. 29 (1992):
  G / G0 = c (1 - s)(1 + 0.9021 (1 - nu) s), s = sigma_c / sigma,
  c = 1 / (1 + 0.9021 (1 - nu)), G0 = (1 - nu) h sigma^2 / E,
  sigma_c = 1.2235 E / (1 - nu^2) (h / R)^2.  The eight Ritz terms capture
  the membrane field of the blister only roughly: their release rate lies
  at 75-90 % of the closed form over sigma / sigma_c = 1.5 .. 8, and its
  ratio to the closed form varies by less than 5 % over that range;
* the driver's thin films against the model itself: the strain at which
  the Hessian of the flat sublaminate turns singular (a generalized
  eigenvalue problem in scipy) lies below the detected postbuckling, and
  the postbuckled film solved on its own at the reported growth strain
  releases `gamma`.
"""
import importlib.util
import pathlib

import numpy as np
import pytest
import scipy.linalg as sla
import sympy as sp
from hypothesis import given, settings
from hypothesis import strategies as st

from conftest import check_routines

_taviro = pytest.importorskip("_taviro")
d8 = _taviro.dg8
lt = _taviro.laminate
sl = _taviro.sublaminate
eh = _taviro.errorhandling
TaviroError = getattr(_taviro, "__taviro_error")

ROOT = pathlib.Path(__file__).resolve().parent.parent
CFRP = np.array([140e3, 9e3, 9e3, 0.3, 0.3, 0.45, 4.6e3, 4.6e3, 3.1e3])


def F(x, dtype=np.float64):
    return np.asfortranarray(np.array(x, dtype=dtype))


def iso(E, nu):
    G = E / (2 * (1 + nu))
    return np.array([E, E, E, nu, nu, nu, G, G, G])


def laminate_abd(angles, thick, ply=CFRP):
    pe = F(np.tile(np.asarray(ply, float)[:, None], (1, len(angles))))
    o, t = F(angles), F(thick)
    return lt.getabdmatrix(lt.getamatrix(pe, o, t), lt.getbmatrix(pe, o, t), lt.getdmatrix(pe, o, t))


# ------------------------------------------------------------ reference

XI, ETA = sp.symbols("xi eta")
_P = sp.symbols("p1 p2 q1 q2 r1 r2 r3 r4")
_S = 1 - XI**2 - ETA**2
_U = _S * (_P[0] * XI + _P[1] * ETA)
_V = _S * (_P[2] * XI + _P[3] * ETA)
_W = _S**2 * (_P[4] + _P[5] * XI**2 + _P[6] * ETA**2 + _P[7] * XI * ETA)
_FIELDS = sp.lambdify(
    (XI, ETA) + _P,
    [sp.diff(_U, XI), sp.diff(_U, ETA), sp.diff(_V, XI), sp.diff(_V, ETA), sp.diff(_W, XI), sp.diff(_W, ETA),
     sp.diff(_W, XI, 2), sp.diff(_W, ETA, 2), sp.diff(_W, XI, ETA)], "numpy")

_GL_X, _GL_W = np.polynomial.legendre.leggauss(14)
_RHO = (_GL_X + 1) / 2
_RW = _GL_W / 2
_THETA = np.arange(32) * 2 * np.pi / 32


def quad_energy(vec, eps, a, b, abd):
    """1/2 int (e A e + 2 e B k + k D k) dx dy by polar quadrature; works
    with complex parameters (for complex-step derivatives)."""
    A, B, D = abd[:3, :3], abd[:3, 3:], abd[3:, 3:]
    A, B, D = (np.triu(M) + np.triu(M, 1).T for M in (A, B, D))
    rho, th = np.meshgrid(_RHO, _THETA, indexing="ij")
    xi, eta = rho * np.cos(th), rho * np.sin(th)
    ux, uy, vx, vy, wx, wy, wxx, wyy, wxy = [np.broadcast_to(f, xi.shape) for f in _FIELDS(xi, eta, *vec)]
    wx, wy, ux, uy, vx, vy = wx / a, wy / b, ux / a, uy / b, vx / a, vy / b
    e = np.array([eps[0] + ux + wx**2 / 2, eps[1] + vy + wy**2 / 2, eps[2] + uy + vx + wx * wy])
    k = np.array([-wxx / a**2, -wyy / b**2, -2 * wxy / (a * b)])
    dens = (np.einsum("i...,ij,j...->...", e, A, e) + 2 * np.einsum("i...,ij,j...->...", e, B, k)
            + np.einsum("i...,ij,j...->...", k, D, k)) / 2
    weights = (_RW * _RHO)[:, None] * (2 * np.pi / 32)
    return (dens * weights).sum() * a * b


def random_case(seed):
    rng = np.random.default_rng(seed)
    n = rng.integers(1, 5)
    abd = laminate_abd(rng.choice([0.0, 30.0, -45.0, 60.0, 90.0], n), rng.uniform(0.05, 0.3, n))
    vec = rng.normal(0, 0.05, 8)
    eps = rng.normal(0, 1e-3, 3)
    a, b = rng.uniform(5, 20, 2)
    return vec, eps, a, b, abd


# ------------------------------------------------------------------ module

ROUTINES = ["getstrainenergy8", "getf8", "getdf8", "getkdfkf8", "getfdf8", "getcontactenergy8",
            "getareaofoverlap8", "newtonraphson8", "getenergyreleaserate8", "delaminationgrowthanalysis"]


def test_signatures_and_order():
    check_routines("dg8", ROUTINES)


def test_generated_source_is_current():
    spec = importlib.util.spec_from_file_location("dg8_energy", ROOT / "tools" / "dg8_energy.py")
    gen = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(gen)
    assert gen.generate() == (ROOT / "src" / "delamination" / "dg8_energy.hpp").read_text()


# ------------------------------------------------------- energy and its derivatives

@pytest.mark.parametrize("seed", range(6))
def test_energy_against_quadrature(seed):
    vec, eps, a, b, abd = random_case(seed)
    u = d8.getstrainenergy8(vec, eps, a, b, abd)
    assert u == pytest.approx(quad_energy(vec, eps, a, b, abd), rel=1e-12)


@pytest.mark.parametrize("seed", range(4))
def test_gradient_against_complex_step(seed):
    vec, eps, a, b, abd = random_case(100 + seed)
    f = d8.getf8(vec, eps, 0.0, 0.0, a, b, abd, 1)
    h = 1e-30
    want = [quad_energy(vec + 1j * h * np.eye(8)[k], eps, a, b, abd).imag / h for k in range(8)]
    np.testing.assert_allclose(f, want, rtol=1e-11, atol=1e-12 * np.abs(want).max())


@pytest.mark.parametrize("seed", range(4))
def test_jacobian_symmetric_and_the_derivative_of_f(seed):
    vec, eps, a, b, abd = random_case(200 + seed)
    df = d8.getdf8(vec, eps, 0.3, a, b, abd, 0).reshape(8, 8, order="F")
    np.testing.assert_array_equal(df, df.T)
    np.testing.assert_array_equal(df.ravel(order="F"), d8.getdf8(vec, eps, 9.0, a, b, abd, 1))
    fd = np.empty((8, 8))
    for j in range(8):
        h = 1e-6 * max(1.0, abs(vec[j]))
        fp = d8.getf8(vec + h * np.eye(8)[j], eps, 0.0, 0.0, a, b, abd, 1)
        fm = d8.getf8(vec - h * np.eye(8)[j], eps, 0.0, 0.0, a, b, abd, 1)
        fd[:, j] = (fp - fm) / (2 * h)
    np.testing.assert_allclose(df, fd, rtol=1e-6, atol=1e-7 * np.abs(df).max())


def stiffness(**entries):
    names = {"A11": (0, 0), "A12": (0, 1), "A16": (0, 2), "A22": (1, 1), "A26": (1, 2), "A66": (2, 2),
             "D11": (3, 3), "D12": (3, 4), "D22": (4, 4), "D66": (5, 5)}
    m = np.zeros((6, 6))
    for k, v in entries.items():
        m[names[k]] = v
    return F(m)


def test_listed_coefficients():
    a, b, pi = 3.0, 2.0, np.pi
    A11, A12, A16, A22, A26, A66 = 7.0, 2.0, 0.5, 5.0, 0.3, 1.5
    D11, D12, D22, D66 = 4.0, 1.0, 3.0, 0.8
    full = stiffness(A11=A11, A12=A12, A16=A16, A22=A22, A26=A26, A66=A66, D11=D11, D12=D12, D22=D22, D66=D66)
    e0 = np.array([1e-3, -2e-3, 5e-4])
    A = full[:3, :3] + np.triu(full[:3, :3], 1).T
    U = lambda vec, eps=np.zeros(3), m=full: d8.getstrainenergy8(F(vec), F(eps), a, b, m)
    unit = np.eye(8)
    assert U(np.zeros(8), e0) == pytest.approx(pi * a * b / 2 * e0 @ A @ e0, rel=1e-14)
    t = 0.01
    assert U(t * unit[0]) / t**2 == pytest.approx(pi * (3 * b**2 * A11 + a**2 * A66) / (12 * a * b), rel=1e-13)
    assert U(t * unit[2]) / t**2 == pytest.approx(pi * (3 * b**2 * A66 + a**2 * A22) / (12 * a * b), rel=1e-13)
    assert U(t * unit[3], m=stiffness(A22=A22)) / t**2 == pytest.approx(pi * a * A22 / (4 * b), rel=1e-13)
    bend = stiffness(D11=D11, D12=D12, D22=D22, D66=D66)
    assert U(t * unit[4], m=bend) / t**2 == pytest.approx(
        4 * pi * b * D11 / a**3 + 4 * pi * a * D22 / b**3 + 8 * pi * D12 / (3 * a * b)
        + 16 * pi * D66 / (3 * a * b), rel=1e-13)
    only = stiffness(A11=A11)
    assert U(t * unit[4], m=only) / t**4 == pytest.approx(4 * pi * b * A11 / (35 * a**3), rel=1e-13)
    ex = np.array([2e-3, 0.0, 0.0])
    cross = U(t * unit[4], ex, only) - U(np.zeros(8), ex, only) - U(t * unit[4], m=only)
    assert cross / (ex[0] * t**2) == pytest.approx(pi * b * A11 / (3 * a), rel=1e-10)
    df = d8.getdf8(F(np.random.default_rng(1).normal(0, 0.1, 8)), e0, 0.0, a, b, full, 1).reshape(8, 8, order="F")
    assert df[0, 0] == pytest.approx(pi * (3 * b**2 * A11 + a**2 * A66) / (6 * a * b), rel=1e-13)
    assert df[0, 1] == pytest.approx(pi * A16 / 3, rel=1e-13)
    assert df[0, 2] == pytest.approx(pi * (3 * b**2 * A16 + a**2 * A26) / (6 * a * b), rel=1e-13)
    assert df[0, 3] == pytest.approx(pi * (A12 + A66) / 6, rel=1e-13)


def test_zero_vector_residual():
    _, eps, a, b, abd = random_case(7)
    np.testing.assert_array_equal(d8.getf8(np.zeros(8), eps, 0.4, 2e-3, a, b, abd, 1), np.zeros(8))
    f = d8.getf8(np.zeros(8), eps, 0.4, 2e-3, a, b, abd, 0)
    assert f[4] == pytest.approx(-(2e-3) ** 2 * 0.4 * np.pi * a * b / 10, rel=1e-15)
    assert not np.delete(f, 4).any()


def test_lower_triangle_and_unread_entries_have_no_influence():
    vec, eps, a, b, abd = random_case(8)
    noisy = abd.copy(order="F")
    noisy[np.tril_indices(6, -1)] = 1e9
    noisy[1, 3] = noisy[2, 3] = noisy[2, 4] = -7e8
    for fn, args in ((d8.getstrainenergy8, (vec, eps, a, b)), (d8.getf8, (vec, eps, 0.1, 1e-3, a, b)),
                     (d8.getdf8, (vec, eps, 0.1, a, b))):
        extra = (1,) if fn is not d8.getstrainenergy8 else ()
        np.testing.assert_array_equal(fn(*args, noisy, *extra), fn(*args, abd, *extra))


def test_r_block_singular_at_the_ritz_buckling_strain():
    abd = laminate_abd([0, 90, 45, -45, -45, 45, 90, 0], [0.125] * 8)
    assert np.abs(abd[:3, 3:]).max() < 1e-12 * np.abs(abd).max()
    abd[:3, 3:] = abd[3:, :3] = 0.0     # symmetric: no coupling (rounding removed)
    a, b = 12.0, 7.0
    e0 = np.array([-1e-3, -0.3e-3, 0.2e-3])
    A = abd[:3, :3]
    n = A @ e0
    kk = sl.getsubkk(abd[3:, 3:].copy(order="F"), a, b, 1)[np.ix_([0, 3, 4, 5], [0, 3, 4, 5])]
    kg = sl.getsubkg(F(-n), abd, F(np.linalg.inv(abd)), a, b, 0.0, 1)[np.ix_([0, 3, 4, 5], [0, 3, 4, 5])]
    mu = np.linalg.eigvals(np.linalg.solve(kk, kg))
    lam = 1 / mu.real.max()          # load factor of the critical strain
    r = slice(4, 8)

    def smallest(scale):
        df = d8.getdf8(np.zeros(8), F(scale * e0), 0.0, a, b, abd, 1).reshape(8, 8, order="F")[r, r]
        ev = np.linalg.eigvalsh(df)
        return ev[0] / np.abs(ev).max()

    assert abs(smallest(lam)) < 1e-10
    assert smallest(0.98 * lam) > 1e-4 and smallest(1.02 * lam) < -1e-4


# ------------------------------------------------------------------ contact

def grid(a, b, nk):
    h = min(a, b) / nk if nk >= 1 else 3 * a
    xs, ys = [], []
    x = -a + h / 2
    i = 1
    while -a + h / 2 + (i - 1) * h < a:
        xs.append(-a + h / 2 + (i - 1) * h)
        i += 1
    j = 1
    while -b + h / 2 + (j - 1) * h < b:
        ys.append(-b + h / 2 + (j - 1) * h)
        j += 1
    return h, np.array(xs), np.array(ys)


@pytest.mark.parametrize("a,b,nk", [(10.0, 10.0, 4), (12.0, 5.0, 3), (3.0, 8.0, 10), (6.0, 6.0, 0), (5.0, 20.0, 0)])
def test_contact_against_grid(a, b, nk):
    vec = F([0.1, -0.2, 0.3, 0.05, -0.5, 0.8, 0.3, -0.9])
    kmd = 2.5
    h, xs, ys = grid(a, b, nk)
    X, Y = np.meshgrid(xs / a, ys / b, indexing="ij")
    S = 1 - X**2 - Y**2
    P = vec[4] + vec[5] * X**2 + vec[6] * Y**2 + vec[7] * X * Y
    on = (S > 0) & (P < 0)
    N = np.array([np.ones_like(X), X**2, Y**2, X * Y])
    assert d8.getcontactenergy8(vec, a, b, kmd, nk) == pytest.approx(
        (kmd * h**2 * S**4 * P**2 / 2)[on].sum(), rel=1e-13)
    assert d8.getareaofoverlap8(vec, a, b, nk) == pytest.approx(on.sum() * h**2, rel=1e-12)
    km, kv = d8.getkdfkf8(vec, a, b, kmd, nk)
    np.testing.assert_allclose(kv, (kmd * h**2 * S**4 * P * N)[:, on].sum(axis=1), rtol=1e-13, atol=1e-15)
    np.testing.assert_allclose(km, (kmd * h**2 * S**4 * N)[:, on] @ N[:, on].T, rtol=1e-13, atol=1e-15)
    if nk == 0:
        assert len(xs) == 1 and xs[0] == a / 2
    if nk >= 1 and a == b:
        assert len(xs) == len(ys) == 2 * nk


def test_no_contact_when_the_deflection_is_nowhere_negative():
    vec = F([0, 0, 0, 0, 0.5, 0.1, 0.2, 0.0])
    assert d8.getcontactenergy8(vec, 5.0, 3.0, 10.0, 8) == 0.0
    assert d8.getareaofoverlap8(vec, 5.0, 3.0, 8) == 0.0
    km, kv = d8.getkdfkf8(vec, 5.0, 3.0, 10.0, 8)
    assert not km.any() and not kv.any()


def test_fdf_adds_contact_to_the_r_entries_only():
    vec, eps, a, b, abd = random_case(9)
    vec[4] = -abs(vec[4]) - 0.1
    fp, dfp = d8.getfdf8(vec, eps, 0.2, 1e-3, a, b, 3.0, abd, 6, 0)
    f = d8.getf8(vec, eps, 0.2, 1e-3, a, b, abd, 0)
    df = d8.getdf8(vec, eps, 0.2, a, b, abd, 0)
    km, kv = d8.getkdfkf8(vec, a, b, 3.0, 6)
    assert kv.any()
    np.testing.assert_array_equal(fp[:4], f[:4])
    np.testing.assert_array_equal(fp[4:], f[4:] + kv)
    D, Dp = df.reshape(8, 8, order="F"), dfp.reshape(8, 8, order="F")
    np.testing.assert_array_equal(Dp[:4, :], D[:4, :])
    np.testing.assert_array_equal(Dp[:, :4], D[:, :4])
    np.testing.assert_array_equal(Dp[4:, 4:], D[4:, 4:] + km)


@pytest.mark.parametrize("a,b", [(0.0, 1.0), (1.0, 0.0), (-1.0, 2.0), (np.inf, 1.0), (np.nan, 1.0), (2.0, -3.0)])
def test_contact_refuses_bad_semi_axes(a, b):
    vec = np.zeros(8)
    for call in (lambda: d8.getcontactenergy8(vec, a, b, 1.0, 4), lambda: d8.getareaofoverlap8(vec, a, b, 4),
                 lambda: d8.getkdfkf8(vec, a, b, 1.0, 4)):
        with pytest.raises(TaviroError):
            call()


# ------------------------------------------------------ Newton and release rate

def blister(E=70e3, nu=0.3, h=0.1, R=10.0):
    abd = laminate_abd([0.0], [h], iso(E, nu))
    rel = np.array([-1.0, -1.0, 0.0])
    g0 = 0.5 * rel @ abd[:3, :3] @ rel
    epsc = 1.2235 * E / (1 - nu**2) * (h / R) ** 2 * (1 - nu) / E
    return abd, rel, g0, epsc


def test_newton_maxiter_zero():
    abd, rel, g0, epsc = blister()
    sol = F(np.arange(8.0))
    out, err = d8.newtonraphson8(sol, 10.0, 10.0, 0.0, g0, 2 * epsc, epsc, rel, abd, 1e-15, 0, 4, 1)
    np.testing.assert_array_equal(out, np.arange(8.0))
    assert err == 0.0


def test_newton_converges_quadratically():
    abd, rel, g0, epsc = blister()
    sol = F([0, 0, 0, 0, 0.25, 0.0, 0.0, 0.0])
    steps = []
    for _ in range(8):
        sol, err = d8.newtonraphson8(sol, 10.0, 10.0, 0.0, g0, 3 * epsc, epsc, rel, abd, 0.0, 1, 4, 1)
        steps.append(np.sqrt(err))
    steps = np.array(steps)
    assert steps[-1] < 1e-13 and sol[4] > 0.1
    big = steps[(steps > 1e-9)]
    rates = big[1:] / big[:-1] ** 2
    assert len(rates) >= 2 and rates.max() < 10 * rates.min() + 1e-9 and rates.max() < 1e3


def solve(abd, rel, g0, epsc, s, a, b, nk=4):
    sol = F([0, 0, 0, 0, 0.3 * np.sqrt(s), 0, 0, 0])
    sol, err = d8.newtonraphson8(sol, a, b, 0.0, g0, s * epsc, epsc, rel, abd, 1e-24, 100, nk, 1)
    assert err < 1e-20
    return sol


def test_release_rate_of_a_circular_blister():
    E, nu, h, R = 70e3, 0.3, 0.1, 10.0
    abd, rel, g0, epsc = blister(E, nu, h, R)
    c = 1 / (1 + 0.9021 * (1 - nu))
    ratios = []
    for s in (1.5, 2.0, 3.0, 5.0, 8.0):
        sol = solve(abd, rel, g0, epsc, s, R, R)
        vec = sol.copy()
        serr, fa, fb = d8.getenergyreleaserate8(sol, R, R, 0.0, g0, s * epsc, epsc, rel, abd, 4, 1)
        np.testing.assert_array_equal(sol, vec)
        assert sorted([fa, fb]) == [1.0, 1.001]
        sigma = E * s * epsc / (1 - nu)
        G0 = (1 - nu) * h * sigma**2 / E
        ratios.append(serr / (G0 * c * (1 - 1 / s) * (1 + 0.9021 * (1 - nu) / s)))
    ratios = np.array(ratios)
    assert ((ratios > 0.75) & (ratios < 0.9)).all()
    assert ratios.max() / ratios.min() < 1.05


def test_release_rate_symmetric_in_a_and_b():
    abd, rel, g0, epsc = blister()
    sol = solve(abd, rel, g0, epsc, 3.0, 10.0, 10.0)
    swapped = sol[[2, 3, 0, 1, 4, 6, 5, 7]][[1, 0, 3, 2, 4, 5, 6, 7]]
    g1 = d8.getenergyreleaserate8(sol, 10.0, 10.0, 0.0, g0, 3 * epsc, epsc, rel, abd, 4, 1)
    g2 = d8.getenergyreleaserate8(F(swapped), 10.0, 10.0, 0.0, g0, 3 * epsc, epsc, rel, abd, 4, 1)
    assert g1[0] == pytest.approx(g2[0], rel=1e-6)


# ------------------------------------------------------------------ driver

def driver(lim=(0.5e-3, 6e-3), rel=(-1.0, 0.0, 0.0), angles=(0, 90, 0, 90, 90, 0, 90, 0), sub=(7, 8),
           delam=(8.0, 6.0, 0.0), kmd=1e6, gamma=0.1, width=200.0, radius=40.0, ninc=40, nprec=6, thick=0.125):
    n = len(angles)
    pe = F(np.tile(CFRP[:, None], (1, n)))
    return d8.delaminationgrowthanalysis(F(lim), F(rel), pe, F(angles), F(np.full(n, thick)), F(delam),
                                         F(sub, np.int32), kmd, gamma, width, radius, ninc, nprec)


def test_driver_without_increments():
    success, strains = driver(lim=(2e-3, 2e-3), rel=(-0.5, 0.0, 0.0))
    assert success == 1.0
    pe = F(np.tile(CFRP[:, None], (1, 2)))
    eps, _, _ = sl.getsublambucklingstrain(F([8.0, 6.0, 0.0]), F([-0.5, 0.0, 0.0]), pe, F([90.0, 0.0]),
                                           F([0.125, 0.125]), 1)
    np.testing.assert_array_equal(strains, [-0.5 * eps, 0.0, 0.0])
    assert int(eh.errstat) == 0


def test_driver_zero_relative_x_strain():
    success, strains = driver(rel=(0.0, -1.0, 0.0), lim=(0.5e-3, 1e-3), ninc=5)
    np.testing.assert_array_equal(strains, [0.0, 0.0, 0.0])


def test_driver_buckles_detects_and_grows():
    success, strains = driver()
    assert success == 1.0
    lin, detect, grow = -np.asarray(strains)
    assert 0 < lin < detect <= grow
    assert detect >= 0.5e-3 + 5 * (6e-3 - 0.5e-3) / 40 - 1e-15   # detection from the sixth increment


def test_driver_trivial_solution_after_the_third_increment():
    """Plies of 1e-12 thickness loaded below their buckling strain: the
    perturbed deflection stays below 1e-10."""
    pe = F(np.tile(CFRP[:, None], (1, 2)))
    eps, _, _ = sl.getsublambucklingstrain(F([8.0, 6.0, 0.0]), F([-1.0, 0.0, 0.0]), pe, F([90.0, 0.0]),
                                           F([1e-12, 1e-12]), 1)
    lim = (0.2 * eps, 0.6 * eps)
    success, _ = driver(thick=1e-12, lim=lim, ninc=10)
    assert success == -2.0
    assert eh.errstring.tobytes().decode() == \
        "Error: Encountered trivial solution! Try playing with Eps_Start parameter and/or"
    eh.rsxerr(True)
    success, _ = driver(thick=1e-12, lim=lim, ninc=3)
    assert success == 1.0


def test_driver_steps_too_long_for_the_buckling_strain():
    """Until postbuckling the path climbs in sub-steps of at most a twentieth
    of the linear buckling strain; a strain range some 1e23 times that
    strain would need more of them than the driver takes: it says so."""
    pe = F(np.tile(CFRP[:, None], (1, 2)))
    eps, _, _ = sl.getsublambucklingstrain(F([8.0, 6.0, 0.0]), F([-1.0, 0.0, 0.0]), pe, F([90.0, 0.0]),
                                           F([1e-12, 1e-12]), 1)
    assert 1e-3 / (0.05 * eps) > 1e20
    success, strains = driver(thick=1e-12, lim=(1e-3, 2e-3), ninc=10)
    assert success == -2.0 and strains[1] == strains[2] == 0.0
    assert eh.errstring.tobytes().decode() == \
        "Error: Steps too long for the buckling strain! Lower Eps_Start, add increments. "
    eh.rsxerr(True)


def test_driver_newton_failure_message():
    """A penalty stiffness that is not a number spoils the residual once a
    centre is in contact: the first increment does not converge."""
    success, strains = driver(kmd=np.nan)
    assert success == -1.0 and strains[0] < 0 and strains[1] == strains[2] == 0.0
    assert eh.errstring.tobytes().decode() == \
        "Error: No convergence in load increment iteration! Error after 150 iterations. T"


@pytest.mark.parametrize("sub", [(0, 2), (3, 9), (5, 4)])
def test_driver_refuses_bad_sublaminates(sub):
    success, strains = driver(sub=sub)
    assert success == -1.0 and not strains.any()
    assert int(eh.errstat) == -2


def test_driver_refuses_bad_semi_axes():
    success, _ = driver(delam=(0.0, 6.0, 0.0))
    assert success == -1.0 and int(eh.errstat) == -2


@pytest.mark.parametrize("radius,width", [(7.9, 200.0), (40.0, 12.0)])
def test_driver_growth_past_the_limits_ends_the_analysis(radius, width):
    """After the first growth step a = 8 lies beyond the radius, or the
    ellipse (2 b >= 12) is as wide as the specimen: the analysis ends at once,
    successfully, before a first growth strain is recorded."""
    success, strains = driver(radius=radius, width=width, gamma=0.01)
    assert success == 1.0 and strains[1] != 0.0 and strains[2] == 0.0
    success, strains = driver(radius=40.0, width=200.0, gamma=0.01)
    assert strains[2] != 0.0


IM7 = np.array([161e3, 11.38e3, 11.38e3, 0.32, 0.32, 0.45, 5.17e3, 5.17e3, 3.98e3])
QI16 = (0, 90, 90, 0, 45, -45, -45, 45, 45, -45, -45, 45, 0, 90, 90, 0)


def im7_driver(angles, sub, delam, lim, gamma):
    n = len(angles)
    out = d8.delaminationgrowthanalysis(F(lim), F([-1.0, 0.0, 0.0]), F(np.tile(IM7[:, None], (1, n))), F(angles),
                                        F(np.full(n, 0.125)), F(delam), F(sub, np.int32), 1e6, gamma, 200.0, 40.0,
                                        40, 6)
    assert int(eh.errstat) == 0
    return out


def assert_same_strains(got, want):
    """Linear and detection strains to 1e-12; the growth strain lies between
    two increments where the release rates reach gamma, and those rates carry
    the rounding of their difference quotients (some 1e-11)."""
    np.testing.assert_allclose(got[:2], want[:2], rtol=1e-12, atol=0)
    np.testing.assert_allclose(got[2], want[2], rtol=1e-9, atol=0)


@pytest.mark.parametrize("a,b,theta", [(5.0, 10.0, 0.0), (5.0, 10.0, 30.0), (6.0, 9.0, 45.0)])
def test_driver_same_ellipse_described_two_ways(a, b, theta):
    """(a, b, theta) and (b, a, theta +- 90) are one ellipse: the energy model
    sees the plies in the ellipse's own frame, so all three strains agree.
    Growth starts within the load range in every case."""
    want = im7_driver(QI16, (13, 16), (a, b, theta), (5e-3, 40e-3), 0.3)
    assert want[0] == 1.0 and want[1][2] < 0
    for turn in (90.0, -90.0):
        got = im7_driver(QI16, (13, 16), (b, a, theta + turn), (5e-3, 40e-3), 0.3)
        assert got[0] == 1.0
        assert_same_strains(got[1], want[1])


def test_driver_circle_at_right_angles():
    """A circle over [90/0/0/90] at 90 and 180 degrees grows as at 0 (the
    model is invariant under quarter turns only)."""
    want = im7_driver((90, 0, 0, 90), (1, 4), (10.0, 10.0, 0.0), (0.5e-3, 12e-3), 0.35)
    assert want[0] == 1.0 and 0 < -want[1][0] < -want[1][1] < -want[1][2]
    for theta in (90.0, 180.0, -90.0):
        got = im7_driver((90, 0, 0, 90), (1, 4), (10.0, 10.0, theta), (0.5e-3, 12e-3), 0.35)
        assert_same_strains(got[1], want[1])


# ------------------------------------------- a sublaminate at either face

def driver_record(pe, angles, thick, sub, delam, rel, lim=(0.5e-3, 15e-3), gamma=0.3):
    """Driver results with the error record it leaves, the record cleared."""
    out = d8.delaminationgrowthanalysis(F(lim), F(rel), F(pe), F(angles), F(thick), F(delam), F(sub, np.int32),
                                        1e6, gamma, 200.0, 40.0, 40, 6)
    status = int(eh.errstat)
    record = (status, eh.errstring.tobytes() if status else b"")   # the text of a cleared record is stale
    eh.rsxerr(True)
    return out[0], np.asarray(out[1]).copy(), record


def test_bottom_sublaminate_as_its_turned_over_description():
    """[0/45/0/90/90/0/45/0] of IM7 plies with the delamination after ply 4:
    plies 1 to 4 (at the bottom face, the base above them) and plies 5 to 8
    of the laminate turned over are one part, with the turned-over strains
    (linear buckling, postbuckling, first growth)."""
    angles = np.array([0, 45, 0, 90, 90, 0, 45, 0], float)
    pe = np.tile(IM7[:, None], (1, 8))
    thick = np.full(8, 0.125)
    got = driver_record(pe, angles, thick, (1, 4), (10.0, 8.0, 0.0), (-1.0, 0.0, 0.0))
    over = driver_record(pe[:, ::-1], angles[::-1], thick, (5, 8), (10.0, 8.0, 0.0), (-1.0, 0.0, 0.0))
    assert got[0] == over[0] == 1.0 and got[2][0] == 0 and got[2] == over[2]
    np.testing.assert_array_equal(got[1], over[1])
    np.testing.assert_allclose(got[1], [-0.004438, -0.004148, -0.0059775], atol=5e-7)
    # the film solved on its own at the growth strain releases gamma
    G, r1 = release_rate_of_the_buckled_film(laminate_abd(angles[3::-1], thick[:4], IM7), 10.0, 8.0, UNI,
                                             -got[1][2], 0.5)
    assert r1 > 0.25 and G == pytest.approx(0.3, rel=2e-3)
    # turned over, the sublaminate keeps A and D; its coupling B changes sign
    abd, flipped = laminate_abd(angles[:4], thick[:4], IM7), laminate_abd(angles[3::-1], thick[:4], IM7)
    sign = np.ones((6, 6))
    sign[:3, 3:] = sign[3:, :3] = -1
    np.testing.assert_allclose(flipped, sign * abd, rtol=1e-12, atol=1e-9 * np.abs(abd).max())
    assert np.abs(abd[:3, 3:]).max() > 1e-3 * np.abs(abd).max()


def random_part(rng):
    """A random laminate (plies of two materials, thicknesses and angles of
    their own), the number k of plies below the delamination, an ellipse and
    relative strains: uniaxial, biaxial or with shear."""
    n = int(rng.integers(3, 9))
    k = int(rng.integers(1, n))
    pe = np.stack([IM7 if rng.random() < 0.6 else CFRP for _ in range(n)], axis=1)
    angles = rng.choice([0.0, 90.0, 45.0, -45.0, 30.0, -60.0, 15.0], n)
    thick = rng.choice([0.125, 0.15, 0.2], n)
    a, b = rng.uniform(6.0, 14.0, 2)
    delam = (a, b, float(rng.choice([0.0, 90.0, 30.0, -45.0])))
    rel = (-1.0, float(rng.choice([0.0, -0.3, 0.2])), float(rng.choice([0.0, 0.2])))
    return pe, angles, thick, k, delam, rel


def test_bottom_sublaminate_answers_as_the_part_turned_over():
    """Plies 1..k at the bottom face of a random laminate and the same plies
    on top of another base (the part turned over: plies reversed, base plies
    anywhere below) are one physical part: success, the three strains and
    the error record agree to the bit.  The driver reads only the plies of
    the sublaminate."""
    rng = np.random.default_rng(977)
    for _ in range(8):
        pe, angles, thick, k, delam, rel = random_part(rng)
        n = len(angles)
        got = driver_record(pe, angles, thick, (1, k), delam, rel)
        # turned over: the whole laminate reversed ...
        over = driver_record(pe[:, ::-1], angles[::-1], thick[::-1], (n - k + 1, n), delam, rel)
        assert got[0] == over[0] and got[2] == over[2]
        np.testing.assert_array_equal(got[1], over[1])
        # ... or the sublaminate turned over on top of another base
        base = int(rng.integers(1, 4))
        other = driver_record(np.concatenate([np.tile(CFRP[:, None], (1, base)), pe[:, k - 1::-1]], axis=1),
                              np.concatenate([np.zeros(base), angles[k - 1::-1]]),
                              np.concatenate([np.full(base, 0.3), thick[k - 1::-1]]), (base + 1, base + k), delam,
                              rel)
        assert got[0] == other[0] and got[2] == other[2]
        np.testing.assert_array_equal(got[1], other[1])


# ------------------------------------------- thin films and the growth strain

T300 = np.array([181000, 10300, 10300, 0.28, 0.28, 0.40, 7170, 7170, 3700.0])
QI8 = np.array([0, 45, 0, 90, 90, 0, 45, 0], float)
UNI, BI = (-1.0, 0.0, 0.0), (-1.0, -1.0, 0.0)


def film_run(sub, R, rel, lim=(1e-4, 8e-3), ninc=40):
    """[0/45/0/90]s of T300/5208-like plies, a circle of radius R under one
    or two plies at either face; the results with the error record, cleared."""
    out = d8.delaminationgrowthanalysis(F(lim), F(rel), F(np.tile(T300[:, None], (1, 8))), F(QI8), F(np.full(8, 0.125)),
                                        F([R, R, 0.0]), F(sub, np.int32), 1e6, 0.3, 1000.0, 2 * R, ninc, 6)
    status = int(eh.errstat)
    eh.rsxerr(True)
    return out[0], np.asarray(out[1]).copy(), status


def film_abd(sub):
    """The sublaminate's ABD and A with its base below (a bottom one turned over)."""
    angles = QI8[sub[0] - 1:sub[1]]
    if sub[0] == 1:
        angles = angles[::-1]
    abd = laminate_abd(angles, np.full(len(angles), 0.125), T300)
    return abd, abd[:3, :3]


def flat_buckling_strain(abd, a, b, rel):
    """The smallest nominal strain at which the Hessian of the flat
    sublaminate, H0 + eps H1, turns singular."""
    h0 = d8.getdf8(F(np.zeros(8)), F(np.zeros(3)), 0.0, a, b, abd, 1).reshape(8, 8, order="F")
    h1 = d8.getdf8(F(np.zeros(8)), F(rel), 0.0, a, b, abd, 1).reshape(8, 8, order="F") - h0
    lam = sla.eigvals(h0, -h1)
    lam = lam[np.isfinite(lam) & (np.abs(lam.imag) <= 1e-9 * np.abs(lam.real))].real
    return lam[lam > 0].min()


def release_rate_of_the_buckled_film(abd, a, b, rel, eps, r1):
    """The equilibrium solved on its own from a buckled start (r1 away from
    the base, no perturbation load) and its release rate."""
    rel = np.asarray(rel, float)
    g0 = 0.5 * rel @ abd[:3, :3] @ rel
    sol, err = d8.newtonraphson8(F([0, 0, 0, 0, r1, 0, 0, 0]), a, b, 1e6, g0, eps, 0.0, F(rel), abd, 1e-24, 150, 6, 1)
    assert err < 1e-24
    return d8.getenergyreleaserate8(sol, a, b, 1e6, g0, eps, 0.0, F(rel), abd, 6, 1)[0], sol[4]


@pytest.mark.parametrize("sub,R,rel,before", [
    ((8, 8), 20.0, UNI, None),        # the whole path above the buckling strain; ended flat
    ((7, 8), 10.0, UNI, None),        # no convergence at the third increment
    ((1, 2), 20.0, BI, None),
    ((1, 1), 20.0, BI, None),         # a flat start collapsed to the trivial solution
    ((8, 8), 5.0, BI, None),
    ((1, 2), 5.0, UNI, -2.0358e-3),   # converged before: the detection strain stays
])
def test_thin_film_buckles_detects_and_grows(sub, R, rel, before):
    """One or two plies over a circle 20 to 160 times their thickness: the
    driver follows the film through buckling into postbuckling and growth.
    Postbuckling is detected at the sixth increment at the earliest and
    above the strain at which the flat film turns unstable; the film solved
    on its own at the reported growth strain releases `gamma` = 0.3."""
    success, strains, status = film_run(sub, R, rel)
    assert success == 1.0 and status == 0
    lin, detect, grow = -strains
    abd, _ = film_abd(sub)
    thick = 0.125 * (sub[1] - sub[0] + 1)
    eps_flat = flat_buckling_strain(abd, R, R, rel)
    assert detect >= max(1e-4 + 5 * (8e-3 - 1e-4) / 40, eps_flat) * (1 - 1e-12)
    assert detect < grow < 8e-3
    if before is not None:
        assert detect == pytest.approx(-before, abs=5e-8)
    G, r1 = release_rate_of_the_buckled_film(abd, R, R, rel, grow, 1.2 * thick * np.sqrt(grow / eps_flat))
    assert r1 > thick
    assert G == pytest.approx(0.3, rel=1e-3)


def test_flat_unstable_end_is_no_result():
    """A 90 degree IM7 ply over a wide ellipse under compression, transverse
    tension and shear: the perturbation load never turns the film onto its
    buckled branch, and the run ends on the flat state, which is unstable
    at the end strain (its Hessian has a negative eigenvalue).  That is
    reported, never a finished analysis."""
    lim, rel, delam = (1e-3, 8e-3), (-1.0, 0.2, 0.1), (17.0, 15.7, 90.0)
    out = d8.delaminationgrowthanalysis(F(lim), F(rel), F(np.tile(IM7[:, None], (1, 2))), F([0.0, 90.0]),
                                        F([0.125, 0.2]), F(delam), F([2, 2], np.int32), 1e6, 0.1, 1000.0, 40.0, 20, 6)
    record = eh.errstring.tobytes().decode()
    eh.rsxerr(True)
    assert out[0] == -2.0 and out[1][1] == out[1][2] == 0.0
    assert record == "Error: Flat sublaminate above its buckling strain, no postbuckled state found!".ljust(80)
    # the flat ply, in the frame of the ellipse, is unstable before the end strain
    abd = laminate_abd([0.0], [0.2], IM7)
    c, s = 0.0, 1.0
    turned = np.array([[c * c, s * s, c * s], [s * s, c * c, -c * s], [-2 * c * s, 2 * c * s, c * c - s * s]]) @ rel
    last = lim[0] + 18 * (lim[1] - lim[0]) / 20
    assert flat_buckling_strain(abd, 17.0, 15.7, turned) < last


CROSS = dict(angles=(0, 90, 0, 90, 90, 0, 90, 0), sub=(7, 8), delam=(8.0, 6.0, 0.0), lim=(0.5e-3, 6e-3), kmd=1e6,
             width=200.0, radius=40.0, nprec=6)


@pytest.mark.parametrize("gamma", [0.0925, 0.095, 0.0975, 0.1025, 0.105])
def test_growth_strain_does_not_follow_the_increments(gamma):
    """The cross-ply example: the growth strain with 40 and with 400
    increments agrees within 0.5 %, and the buckled film solved on its own
    there releases gamma."""
    s40, coarse = driver(gamma=gamma, ninc=40)
    s400, fine = driver(gamma=gamma, ninc=400)
    assert s40 == s400 == 1.0
    assert coarse[2] == pytest.approx(fine[2], rel=5e-3)
    abd = laminate_abd([90.0, 0.0], [0.125, 0.125])
    G, r1 = release_rate_of_the_buckled_film(abd, 8.0, 6.0, UNI, -coarse[2], 0.25)
    assert r1 > 0.25 and G == pytest.approx(gamma, rel=2e-3)


SHEAR = (-1.0, 0.0, 0.5)


@pytest.mark.parametrize("case,ninc", [("cross", 425), ("cross", 800), ("cross", 1000), ("film", 800),
                                       ("film", 1000)])
def test_fine_increments_reach_the_same_growth_strain(case, ninc):
    """Steps of 1.3e-5 down to 5.5e-6 of strain: the cross-ply example
    (`gamma` 0.1) and two plies over a circle of radius 5 under compression
    and shear (`gamma` 0.3) are followed through buckling into growth as
    with 40 increments, and the growth strains agree within 0.5 %.  With
    small steps the perturbed path bends over below the strain at which the
    model's own buckled branch begins, and a step that starts on that branch
    close to its beginning can fall onto the flat film; neither ends the
    analysis.  The film solved on its own at the growth strain releases
    `gamma`."""
    if case == "cross":
        (s40, coarse), (s, fine) = driver(gamma=0.1, ninc=40), driver(gamma=0.1, ninc=ninc)
        abd, a, b, rel, gamma, r1 = laminate_abd([90.0, 0.0], [0.125, 0.125]), 8.0, 6.0, UNI, 0.1, 0.25
    else:
        (s40, coarse, _), (s, fine, _) = film_run((7, 8), 5.0, SHEAR), film_run((7, 8), 5.0, SHEAR, ninc=ninc)
        abd, a, b, rel, gamma, r1 = film_abd((7, 8))[0], 5.0, 5.0, SHEAR, 0.3, 0.25
    assert s40 == s == 1.0
    assert 0 < -fine[1] < -fine[2]
    assert fine[2] == pytest.approx(coarse[2], rel=5e-3)
    G, r1 = release_rate_of_the_buckled_film(abd, a, b, rel, -fine[2], r1)
    assert r1 > 0.25 and G == pytest.approx(gamma, rel=2e-3)


def random_film(rng):
    """A random sublaminate of 1-4 plies at the top or the bottom of a
    laminate of one material, over an ellipse 10 to 100 times its
    thickness in the smaller semi-axis, under one of four loads."""
    k = int(rng.integers(1, 5))
    n = k + int(rng.integers(1, 5))
    ply = (T300, CFRP, IM7)[int(rng.integers(0, 3))]
    angles = rng.choice([0.0, 45.0, -45.0, 90.0, 30.0, 60.0], size=n)
    t = float(rng.choice([0.1, 0.125, 0.15, 0.2]))
    sub = (n - k + 1, n) if rng.integers(0, 2) else (1, k)
    b = float(np.clip(rng.uniform(10, 100) * k * t, 2, 30))
    a = b * rng.uniform(1, 3)
    rel = (UNI, BI, (-1.0, 0.3, 0.0), SHEAR)[int(rng.integers(0, 4))]
    return ply, angles, t, sub, (a, b, float(rng.uniform(0, 180))), rel


def test_random_films_keep_their_growth_strain_under_finer_increments():
    """Random thin films: a film the driver follows to its end with 40
    increments is followed with 200 too, to the same growth strain within
    0.5 % (where 40 increments see no growth, 200 see none either or only
    within the last coarse step below the end strain)."""
    rng = np.random.default_rng(105)
    finished = 0
    for _ in range(40):
        ply, angles, t, sub, delam, rel = random_film(rng)
        n = len(angles)

        def run(ninc):
            out = d8.delaminationgrowthanalysis(F((1e-4, 8e-3)), F(rel), F(np.tile(ply[:, None], (1, n))),
                                                F(angles), F(np.full(n, t)), F(delam), F(sub, np.int32), 1e6, 0.3,
                                                1000.0, 3 * delam[0], ninc, 6)
            eh.rsxerr(True)
            return out[0], np.asarray(out[1]).copy()

        (s40, coarse), (s200, fine) = run(40), run(200)
        if s40 != 1.0:
            continue
        finished += 1
        assert s200 == 1.0, (sub, delam, rel)
        if coarse[2] == 0.0:   # no growth up to the last increment, at most one step below the end
            assert fine[2] == 0.0 or -fine[2] > 8e-3 - (8e-3 - 1e-4) / 40
        else:
            assert fine[2] == pytest.approx(coarse[2], rel=5e-3)
    assert finished >= 30


def test_growth_at_the_first_increment_reports_its_strain():
    """A film already buckled at the start strain and releasing more than
    gamma there has no increment below to interpolate from: the first
    increment's strain is reported."""
    success, strains = driver(lim=(2e-3, 6e-3), gamma=0.005)
    assert success == 1.0 and strains[2] == -2e-3


def test_growth_strain_continuous_where_the_bracketing_increments_change():
    """Growth from the second or the third increment of a film buckled from
    the start (steps of 1e-4): where gamma passes the release rate of the
    second increment the bracket moves on by one increment, and the growth
    strain passes its strain, 2.1e-3, without a jump.  Within one bracket the
    growth strain is linear in gamma, which locates the switch."""
    def grow(gamma):
        return -driver(lim=(2e-3, 2.5e-3), ninc=5, gamma=gamma)[1][2]

    g1, g2 = 0.0100, 0.0101
    e1, e2 = grow(g1), grow(g2)
    assert 2e-3 < e1 < e2 < 2.1e-3
    switch = g1 + (2.1e-3 - e1) / (e2 - e1) * (g2 - g1)
    for rel in (-1e-9, -1e-12, 1e-12, 1e-9):
        assert grow(switch * (1 + rel)) == pytest.approx(2.1e-3, rel=1e-8)
