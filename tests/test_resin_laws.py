"""Resin material laws: pressure-dependent plasticity with its trace, the
deviatoric-volumetric law and the endochronic viscoplastic law
(`_taviro.elasticity`, `_taviro.resin`).

Oracles: numpy central differences of the yield function and the plastic
potential; linear isotropic elasticity; the radial return of von Mises
plasticity written in numpy, and the same step in turned frames; the list-directed record layout
(G25.17 with scale 1P) written out in Python for the trace; the closed-form
decay of a Maxwell branch and the exact relaxation of a held strain; the
endochronic plastic part integrated by scipy's solve_ivp; the exact
exponential update written out in numpy.
"""

import math

import numpy as np
import pytest
from scipy.spatial.transform import Rotation

from conftest import check_routines

_taviro = pytest.importorskip("_taviro")
el = _taviro.elasticity
rs = _taviro.resin
eh = _taviro.errorhandling
TaviroError = getattr(_taviro, "__taviro_error")

RNG = np.random.default_rng(3133)


def F(x, dtype=np.float64):
    return np.asfortranarray(np.array(x, dtype=dtype))


def test_signatures_and_order():
    check_routines("elasticity", ["getderivatef", "getderivateg", "getstressfromplastitcity",
                                  "getstressfromdevvoldecomposition"])
    check_routines("resin", ["endochroneviscoplasticity"])


# ---------------------------------------------------------------------------
# Plasticity.

def yield_f(s, a0, a1):
    q2 = s[0] ** 2 + s[1] ** 2 + s[2] ** 2 - s[0] * s[1] - s[1] * s[2] - s[0] * s[2] + 3 * (s[3:] ** 2).sum()
    return q2 - a0 - a1 * s[:3].sum() / 3


def potential(s, alpha):
    q2 = s[0] ** 2 + s[1] ** 2 + s[2] ** 2 - s[0] * s[1] - s[1] * s[2] - s[0] * s[2] + 3 * (s[3:] ** 2).sum()
    return q2 + alpha * s[:3].sum() ** 2 / 9


def num_grad(fun, s, h=1e-5):
    g = np.zeros(6)
    for k in range(6):
        e = np.zeros(6)
        e[k] = h
        g[k] = (fun(s + e) - fun(s - e)) / (2 * h)
    return g


@pytest.mark.parametrize("seed", range(5))
def test_gradients_equal_numerical_gradients(seed):
    r = np.random.default_rng(seed)
    s = r.normal(size=6) * 50
    a0, a1, alpha = r.uniform(100, 2000), r.uniform(0, 40), r.uniform(0, 1)
    gf = el.getderivatef(F(s), a0, a1)
    gg = el.getderivateg(F(s), alpha)
    # The shear entries of the routine are the derivatives with respect to
    # each stored shear component: d(3 s12^2)/ds12 = 6 s12.
    np.testing.assert_allclose(gf, num_grad(lambda x: yield_f(x, a0, a1), s), rtol=1e-7, atol=1e-6)
    np.testing.assert_allclose(gg, num_grad(lambda x: potential(x, alpha), s), rtol=1e-7, atol=1e-6)
    np.testing.assert_array_equal(el.getderivateg(F(s), 0.0), el.getderivatef(F(s), a0, 0.0))


@pytest.mark.parametrize("n,places", [(3, [0, 1, 3]), (4, [0, 1, 2, 3])])
def test_gradients_of_reduced_stresses(n, places):
    s = RNG.normal(size=n)
    full = np.zeros(6)
    full[places] = s
    np.testing.assert_array_equal(el.getderivatef(F(s), 1.0, 3.0), el.getderivatef(F(full), 1.0, 3.0))
    np.testing.assert_array_equal(el.getderivateg(F(s), 0.4), el.getderivateg(F(full), 0.4))
    with pytest.raises((TaviroError, ValueError)):
        el.getderivatef(F(np.ones(5)), 1.0, 3.0)


PROPS = np.array([3000.0, 3300.0, 1100.0, 0.35, 0.40, 1000.0, 20.0, 0.3])


def elastic_matrix(e, nu, g):
    f = e / ((1 - 2 * nu) * (1 + nu))
    d = np.zeros((6, 6))
    d[:3, :3] = f * nu
    d[np.arange(3), np.arange(3)] = f * (1 - nu)
    d[3:, 3:] = 2 * g * np.eye(3)
    return d


def plastic(dstran, props=PROPS, eq=0.0):
    eqp = np.array(eq)
    s, d = el.getstressfromplastitcity(eqp, F(np.zeros(6)), F(dstran), F(props), 3, len(props), 300.0)
    return s, d, float(eqp)


def field(x):
    """A real in list-directed form (G25.17, scale 1P, exponent of three
    digits), as it follows its separator."""
    if x == 0 or 0.1 <= abs(x) < 1e17:
        digits = 1 if x == 0 else max(math.floor(math.log10(abs(x))) + 1, 0)
        return f"{x:.{17 - digits}f}".rjust(20) + " " * 5
    mant, exp = f"{x:.16E}".split("E")
    return f"{mant}E{int(exp):+04d}".rjust(25)


def record(*items):
    out = ""
    for it in items:
        out += " " + (it if isinstance(it, str) else field(it))
    return out


def test_elastic_step_and_its_trace_byte_for_byte(capfd):
    de = np.array([0.001, 0, 0, 0, 0, 0])
    print("before", flush=False)
    s, d, eq = plastic(de)
    dm = elastic_matrix(3000.0, 0.35, 1100.0)
    np.testing.assert_allclose(s, dm @ de, rtol=1e-14)
    np.testing.assert_array_equal(d, dm)
    assert d[3, 3] == 2200.0 and eq == 0.0
    a1, a0 = 20.0, 1000.0
    lines = ["before", record("START PLASTICITY CALCULATION")]
    lines += [record(lbl, v) for lbl, v in [("E", 3000.0), ("G", 1100.0), ("nu", 0.35), ("a0", a0), ("a1", a1),
                                            ("alpha", 0.3)]]
    lines += [record("S11 Yield", a1 / 6 + math.sqrt((a1 / 6) ** 2 + a0)), record("Elastic predictor"),
              record("Stiffness Matrix")]
    lines += [record(*d[i, :]) for i in range(6)]
    lines += [record("Elastic Stresses", *s), record("Fliessen?", yield_f(s, a0, a1)), record("Stresses", *s),
              record("newEqPlasticStrain", 0.0), record("Tangente")]
    lines += [record(*d[i, :]) for i in range(6)]
    assert capfd.readouterr().out == "\n".join(lines) + "\n"


def test_printed_yield_stress_lies_on_the_yield_surface(capfd):
    plastic(np.array([0.001, 0, 0, 0, 0, 0]))
    line = next(l for l in capfd.readouterr().out.splitlines() if l.startswith(" S11 Yield"))
    sy = float(line.split()[-1])
    assert abs(yield_f(np.array([sy, 0, 0, 0, 0, 0]), 1000.0, 20.0)) <= 1e-12 * sy * sy


def frobenius(e):
    """Frobenius norm of a strain with tensor shear entries (each off-diagonal
    entry counted twice)."""
    return math.sqrt((e[:3] ** 2).sum() + 2 * (e[3:] ** 2).sum())


def test_plastic_step_returns_to_the_surface(capfd):
    de = np.array([0.02, 0, 0, 0.01, 0, 0])
    s, d, eq = plastic(de, eq=0.25)
    out = capfd.readouterr().out.splitlines()
    dm = elastic_matrix(3000.0, 0.35, 1100.0)
    trial = dm @ np.where(np.arange(6) >= 3, de / 2, de)
    assert abs(yield_f(s, 1000.0, 20.0)) <= 1e-12 * 1000.0
    assert sum(l.startswith(" dlambda_np1") for l in out) == 3  # |F| 3.2e-3, 1.3e-9, then below 1e-9
    assert " plastische Iterationen            3" in out
    updates = [float(l.split()[-1]) for l in out if l.startswith(" plastic strain update")]
    assert len(updates) == 3
    dep = np.linalg.solve(dm, trial - s)  # tensor shear entries
    assert eq == pytest.approx(0.25 + frobenius(dep), rel=1e-10)
    assert updates[2] == pytest.approx(eq, rel=1e-15)
    # The tangent is (1 - r) D with r above 1.
    ratio = d[0, 0] / dm[0, 0]
    assert ratio < 0
    np.testing.assert_allclose(d, ratio * dm, rtol=1e-12, atol=1e-12)
    assert out[-8].startswith(" newEqPlasticStrain")


def exact_yield(s, a0, a1):
    """F of the returned stress in exact rational arithmetic."""
    from fractions import Fraction as Q
    v = [Q(float(x)) for x in s]
    q2 = v[0] ** 2 + v[1] ** 2 + v[2] ** 2 - v[0] * v[1] - v[1] * v[2] - v[0] * v[2] + 3 * (v[3] ** 2 + v[4] ** 2
                                                                                            + v[5] ** 2)
    return q2 - Q(a0) - Q(a1) * (v[0] + v[1] + v[2]) / 3


# A resin yielding at 20 MPa in tension and 30 MPa in compression
# (a0 = 20 * 30, uniaxial yield stress a1/6 + sqrt((a1/6)^2 + a0) = 20).
RESIN = np.array([3500.0, 3800.0, 3500.0 / 2.7, 0.35, 0.35, 600.0, -30.0, 0.3])


def scaled_resin(stress_unit):
    p = RESIN.copy()
    p[[0, 1, 2]] *= stress_unit
    p[5] *= stress_unit**2
    p[6] *= stress_unit
    return p


@pytest.mark.parametrize("path", [(0, 1.0), (0, -1.0), (3, 1.0), (slice(None), 1.0)])
@pytest.mark.parametrize("size", [0.02, 0.05, 0.1, 0.3])
def test_return_mapping_is_the_same_in_any_units_and_ends_on_the_surface(path, size, capfd):
    where, sign = path
    de = np.zeros(6)
    de[where] = sign * size
    if isinstance(where, slice):  # a mixed state, largest entry `size`
        de = np.array([0.6, -0.3, 0.1, 1.0, -0.5, 0.2]) * size
    results = {}
    for unit in (1.0, 1e-3, 1e6):  # MPa, GPa, Pa
        props = scaled_resin(unit)
        s, d, eq = plastic(de, props=props)
        out = capfd.readouterr().out
        passes = out.count(" dlambda_np1")
        assert passes >= 1  # every state of the table yields
        a0 = props[5]
        bound = 1e-12 * a0 + 1e-14 * float(abs(yield_f(s, 0.0, 0.0)) + abs(props[6] * s[:3].sum()))
        assert passes == 10 or abs(exact_yield(s, a0, props[6])) <= bound
        results[unit] = (s / unit, d / unit, eq)
    s0, d0, eq0 = results[1.0]
    for s, d, eq in results.values():
        np.testing.assert_allclose(s, s0, rtol=1e-9, atol=1e-9 * np.abs(s0).max())
        np.testing.assert_allclose(d, d0, rtol=1e-9, atol=1e-9 * np.abs(d0).max())
        assert eq == pytest.approx(eq0, rel=1e-9)


@pytest.mark.parametrize("a0, a1", [(0.0, 60.0), (-100.0, 80.0)])
def test_a_surface_without_scale_runs_all_passes(a0, a1, capfd):
    # a0 <= 0 gives no tolerance: the mapping stops only at F = 0 exactly,
    # so it runs its 10 passes, and ends on the surface to rounding.
    props = np.array([3500.0, 3800.0, 3500.0 / 2.7, 0.35, 0.35, a0, a1, 0.3])
    s, d, eq = plastic(np.array([0.05, 0, 0, 0, 0, 0]), props=props)
    assert capfd.readouterr().out.count(" dlambda_np1") == 10
    assert abs(float(exact_yield(s, a0, a1))) <= 1e-14 * float(yield_f(s, 0.0, 0.0)) and eq > 0


def voigt_tensor(v, shear):
    """(11, 22, 33, 12, 13, 23) -> 3x3, the shear entries divided by
    `shear` (2 for engineering strains, 1 for stresses)."""
    return np.array([[v[0], v[3] / shear, v[4] / shear],
                     [v[3] / shear, v[1], v[5] / shear],
                     [v[4] / shear, v[5] / shear, v[2]]])


def tensor_voigt(t, shear):
    return np.array([t[0, 0], t[1, 1], t[2, 2], shear * t[0, 1], shear * t[0, 2], shear * t[1, 2]])


def turn(v, rot, shear):
    return tensor_voigt(rot @ voigt_tensor(v, shear) @ rot.T, shear)


def radial_return(de, e, nu, a0):
    """Von Mises perfect plasticity with isotropic elasticity from zero
    stress, in tensors: the trial deviator scaled back to q = sqrt(a0).
    Returns the stress (Voigt) and the Frobenius norm of the plastic strain."""
    g, k = e / (2 * (1 + nu)), e / (3 * (1 - 2 * nu))
    eps = voigt_tensor(de, 2.0)
    tr = np.trace(eps)
    dev = 2 * g * (eps - tr / 3 * np.eye(3))
    q = math.sqrt(1.5 * (dev * dev).sum())
    scale = min(1.0, math.sqrt(a0) / q)
    sig = scale * dev + k * tr * np.eye(3)
    return tensor_voigt(sig, 1.0), (1 - scale) * math.sqrt((dev * dev).sum()) / (2 * g)


VON_MISES = np.array([3000.0, 3000.0, 3000.0 / 2.7, 0.35, 0.35, 900.0, 0.0, 0.0])


def test_von_mises_return_is_the_radial_return_in_any_frame(capfd):
    rng = np.random.default_rng(74)
    de = np.array([0.02, 0, 0, 0.03, 0, 0])
    s_ref, p_ref = radial_return(de, 3000.0, 0.35, 900.0)
    np.testing.assert_allclose(s_ref[[0, 1, 2, 3]], [78.87, 60.57, 60.57, 13.72], atol=5e-3)
    c, sn = math.cos(0.6), math.sin(0.6)
    about3 = np.array([[c, -sn, 0], [sn, c, 0], [0, 0, 1]])
    frames = [np.eye(3), about3] + [Rotation.random(random_state=rng).as_matrix() for _ in range(38)]
    for k, rot in enumerate(frames):
        step = de if k < 2 else rng.normal(size=6) * 0.02
        s_ref, p_ref = radial_return(step, 3000.0, 0.35, 900.0)
        s, _, eq = plastic(turn(step, rot, 2.0), props=VON_MISES)
        np.testing.assert_allclose(turn(s, rot.T, 1.0), s_ref, atol=1e-5)
        assert eq == pytest.approx(p_ref, rel=1e-6, abs=1e-12)
    capfd.readouterr()


@pytest.mark.parametrize("seed", range(6))
def test_pressure_dependent_return_turns_with_the_frame(seed, capfd):
    # G = E / (2 (1 + nu)) of the tensile branch that the positive trace selects.
    rng = np.random.default_rng(seed)
    props = np.array([3000.0, 3300.0, 3000.0 / 2.7, 0.35, 0.40, 1000.0, 20.0, 0.3])
    de = rng.normal(size=6) * 0.02
    de[0] = abs(de[0]) + 0.03
    s0, d0, eq0 = plastic(de, props=props)
    assert yield_f(elastic_matrix(3000.0, 0.35, 3000.0 / 2.7) @ np.where(np.arange(6) >= 3, de / 2, de),
                   1000.0, 20.0) > 0
    for _ in range(5):
        rot = Rotation.random(random_state=rng).as_matrix()
        s, d, eq = plastic(turn(de, rot, 2.0), props=props)
        np.testing.assert_allclose(turn(s, rot.T, 1.0), s0, atol=1e-5 * np.abs(s0).max())
        assert eq == pytest.approx(eq0, rel=1e-6)
        assert d[0, 0] == pytest.approx(d0[0, 0], rel=1e-6)  # (1 - r) D, D isotropic
    capfd.readouterr()


def test_negative_trace_selects_the_compression_constants(capfd):
    de = np.array([-0.001, 0.0002, 0, 0, 0, 0])
    s, d, _ = plastic(de)
    np.testing.assert_array_equal(d, elastic_matrix(3300.0, 0.40, 1100.0))
    assert " E   3300.0000000000000     " in capfd.readouterr().out.splitlines()


@pytest.mark.parametrize("ndi,n", [(3, 4), (2, 6)])
def test_plasticity_refuses_other_counts(ndi, n):
    with pytest.raises((TaviroError, ValueError)):
        el.getstressfromplastitcity(np.array(0.0), F(np.zeros(n)), F(np.zeros(n)), F(PROPS), ndi, 8, 300.0)


# ---------------------------------------------------------------------------
# Deviatoric-volumetric law.

# (m0, beta, limit, A, B) as calibrated.
GD_T = (2541.75978925, 13.8361690875, 0.0586801786795, 71171243.2236, 1074682.92535)
GD_C = (2844.74195527, 10.8020389124, 0.0568363759446, 94899909.3371, 1084488.43482)
K_T = (4871.70629979, 13.732719812, 0.05912221968173981, 189806025.077, 1484162.32322)
K_C = (7992.37025439, 10.7642249043, 0.0570360383455, 759238107.839, 3077414.06005)
GS = (2692.3559712, 19.3641099237, 0.04327625, 4447152.2077, 88218.6212448)


def devvol(strain, switch=1.0):
    return el.getstressfromdevvoldecomposition(F(strain), F([0, 0, 0, 0, switch]), 3)


def moduli(d):
    gd = d[0, 0] - d[0, 1]
    k = (d[0, 0] + 2 * d[0, 1]) / 3
    return gd, k, 2 * d[3, 3]


@pytest.mark.parametrize("seed", range(4))
def test_stress_is_the_secant_tangent_times_the_strain(seed):
    strain = np.random.default_rng(seed).normal(size=6) * 0.03
    s, d = devvol(strain)
    np.testing.assert_allclose(s, d @ strain, rtol=1e-12, atol=1e-12)


def test_zero_strain_and_small_strains():
    s, d = devvol(np.zeros(6))
    np.testing.assert_array_equal(s, 0.0)
    assert d[0, 0] == pytest.approx(2 / 3 * GD_T[0] + K_T[0], rel=1e-15)
    assert d[0, 1] == pytest.approx(K_T[0] - GD_T[0] / 3, rel=1e-15)
    assert d[4, 4] == pytest.approx(GS[0] / 2, rel=1e-15)
    _, dt = devvol(np.array([0.001, 0, 0, 0, 0, 0]))
    _, dc = devvol(np.array([-0.001, 0, 0, 0, 0, 0]))
    assert dt[0, 0] < d[0, 0] and dt[0, 1] < d[0, 1]
    assert dc[0, 0] > dt[0, 0] and dc[0, 1] > dt[0, 1]
    s, d = devvol(np.array([0, 0, 0, 0.002, 0, 0]))
    gs = GS[0] / math.exp(GS[1] * 0.001)
    assert s[3] == pytest.approx(gs * 0.001, rel=1e-14)
    assert d[3, 3] == pytest.approx(gs / 2, rel=1e-14)


@pytest.mark.parametrize("which,table", [("gd+", GD_T), ("gd-", GD_C), ("k+", K_T), ("k-", K_C), ("gs", GS)])
def test_branches_meet_at_each_limit(which, table):
    m0, beta, limit, a, b = table
    exp_side = m0 / math.exp(beta * limit)
    assert abs(a / (b * limit + 1) - exp_side) <= 1e-4 * exp_side  # the table's digits

    def modulus(x):
        if which.startswith("gd"):
            y = x / math.sqrt(2)
            strain = [y, -y, -1e-13 if which == "gd-" else 0.0, 0, 0, 0]
            return moduli(devvol(np.array(strain))[1])[0]
        if which.startswith("k"):
            y = x / math.sqrt(3) * (1 if which == "k+" else -1)
            return moduli(devvol(np.array([y, y, y, 0, 0, 0]))[1])[1]
        return moduli(devvol(np.array([0, 0, 0, 2 * x, 0, 0]))[1])[2]

    below, above = modulus(limit * (1 - 1e-9)), modulus(limit * (1 + 1e-9))
    assert below == pytest.approx(exp_side, rel=1e-6)
    assert above == pytest.approx(exp_side, rel=1e-4)


def test_the_limit_belongs_to_the_exponential_branch():
    m0, beta, limit, a, b = GS
    _, d = devvol(np.array([0, 0, 0, 2 * limit, 0, 0]))
    assert 2 * d[3, 3] == pytest.approx(m0 / math.exp(beta * limit), rel=1e-14)
    assert 2 * d[3, 3] != pytest.approx(a / (b * limit + 1), rel=1e-12)
    m0, beta, limit, a, b = K_T
    _, d = devvol(np.array([limit, 0, 0, 0, 0, 0]))
    k = moduli(d)[1]
    assert k == pytest.approx(m0 / math.exp(beta * limit), rel=1e-12)


def test_zero_trace_uses_the_tension_set():
    x = 0.01
    _, d = devvol(np.array([x, -x, 0, 0, 0, 0]))
    gd, k, _ = moduli(d)
    v = math.sqrt(2) * x
    assert k == pytest.approx(K_T[0] / math.exp(K_T[1] * v), rel=1e-12)
    assert gd == pytest.approx(GD_T[0] / math.exp(GD_T[1] * v), rel=1e-12)


def test_switch_other_than_one_gives_zero_stress_and_shear():
    strain = np.array([0.01, -0.004, 0.002, 0.01, 0.02, -0.01])
    s, d = devvol(strain, 0.0)
    _, full = devvol(strain)
    np.testing.assert_array_equal(s, 0.0)
    np.testing.assert_array_equal(d[3:, 3:], 0.0)
    np.testing.assert_array_equal(d[:3, :3], full[:3, :3])


def test_devvol_refusals():
    with pytest.raises((TaviroError, ValueError)):
        el.getstressfromdevvoldecomposition(F(np.zeros(6)), F([0, 0, 0, 1.0]), 3)
    with pytest.raises((TaviroError, ValueError)):
        el.getstressfromdevvoldecomposition(F(np.zeros(4)), F([0, 0, 0, 0, 1.0]), 3)


# ---------------------------------------------------------------------------
# Endochronic law.

TAU = 0.1 * 10.0 ** np.arange(6)


def relax(old, rate, h):
    """Exact solution of s' = rate - s / T after a step of h = dt / T, with the
    rate (times dt) constant in the step: the held part decays by e^-h and
    the driven part saturates as (1 - e^-h) / h (1 at h = 0)."""
    phi = 1.0 if h == 0 else (1.0 - math.exp(-h)) / h
    return old * math.exp(-h) + rate * phi


def endo_reference(stran, dstrain, props, statev, dtime, matstate=True):
    e, b = (props[0], props[1]) if matstate else (15.0, 0.0)
    nu, dpm, cp = props[2], props[3], props[4]
    k, g2 = e / (3 * (1 - 2 * nu)), e / (1 + nu)
    tot = stran + dstrain
    tr = tot[:3].sum()
    ed = tot - np.r_[np.full(3, tr / 3), np.zeros(3)]
    mag = lambda x: math.sqrt((x[:3] ** 2).sum() + 2 * (x[3:] ** 2).sum())
    zd = math.exp(b * mag(ed) / (math.sqrt(2 / 3) * (1 + nu)))
    zv = math.exp(abs(tr) * b / (1 - 2 * nu))
    se = g2 * ed / zd + np.r_[np.full(3, k * tr / zv), np.zeros(3)]
    if not matstate:
        return se, statev
    dtr = dstrain[:3].sum()
    de = dstrain - np.r_[np.full(3, dtr / 3), np.zeros(3)]
    vol = np.r_[np.ones(3), np.zeros(3)]
    # Plastic part: relaxes in the intrinsic time c1 z; branches in dtime / tau.
    parts = [(statev[:6], dpm, cp / math.sqrt(2 * nu * nu + 1) * mag(dstrain))]
    parts += [(statev[6 + 6 * j:12 + 6 * j], props[5 + j], dtime / TAU[j]) for j in range(6)]
    new = []
    for q, modulus, h in parts:
        drive = modulus / (1 + nu) * de + modulus / (3 * (1 - 2 * nu)) * dtr * vol  # 2G de + K dtr
        new.append(np.array([relax(q[m], drive[m], h) for m in range(6)]))
    return se + sum(new), np.concatenate(new)


ENDO_PROPS = np.array([3000.0, 20.0, 0.35, 800.0, 150.0, 100.0, 200.0, 150.0, 120.0, 80.0, 60.0])


def endo(stran, dstrain, statev, dtime, writesdv=1, matstate=1, props=ENDO_PROPS):
    return rs.endochroneviscoplasticity(F(stran), F(dstrain), F(props), F(np.zeros(6)), F(statev), dtime,
                                        writesdv, matstate)


@pytest.mark.parametrize("seed", range(3))
def test_endochronic_update_against_the_transcription(seed):
    r = np.random.default_rng(seed)
    stran, dstrain = r.normal(size=6) * 0.01, r.normal(size=6) * 0.002
    statev = r.normal(size=42)
    s, sv = endo(stran, dstrain, statev, 0.7)
    ws, wsv = endo_reference(stran, dstrain, ENDO_PROPS, statev, 0.7)
    np.testing.assert_allclose(s, ws, rtol=1e-12, atol=1e-12)
    np.testing.assert_allclose(sv, wsv, rtol=1e-12, atol=1e-12)


def test_without_material_state_the_law_is_linear_with_e_15():
    s, sv = endo(np.zeros(6), np.array([0.001, 0, 0, 0, 0, 0]), np.ones(42), 1.0, matstate=0)
    nu = 0.35
    lam, g = 15 * nu / ((1 + nu) * (1 - 2 * nu)), 15 / (2 * (1 + nu))
    np.testing.assert_allclose(s, [(lam + 2 * g) * 0.001, lam * 0.001, lam * 0.001, 0, 0, 0], rtol=1e-13)
    np.testing.assert_array_equal(sv, 1.0)
    # A lone shear entry: the Algorithms' 2 G times the entry.
    s, _ = endo(np.zeros(6), np.array([0, 0, 0, 0.002, 0, 0]), np.zeros(42), 1.0, matstate=0)
    assert s[3] == pytest.approx(2 * g * 0.002, rel=1e-14)


def test_zero_time_step_takes_the_branches_elastically_and_b_zero_is_linear():
    props = ENDO_PROPS.copy()
    props[1] = 0.0
    props[3] = props[4] = 0.0  # no plastic part
    dstrain = np.array([0.002, -0.001, 0.0005, 0.001, 0, 0.0003])
    s, sv = endo(np.zeros(6), dstrain, np.zeros(42), 0.0, props=props)
    nu = props[2]
    total = props[0] + props[5:].sum()
    g2 = total / (1 + nu)
    # Linear isotropic with the summed modulus (shear entries as given).
    want = g2 * (dstrain - np.r_[np.full(3, dstrain[:3].sum() / 3), np.zeros(3)]) + \
        np.r_[np.full(3, total / (3 * (1 - 2 * nu)) * dstrain[:3].sum()), np.zeros(3)]
    np.testing.assert_allclose(s, want, rtol=1e-12, atol=1e-15)
    np.testing.assert_array_equal(sv[:6], 0.0)


@pytest.mark.parametrize("n", [1, 3, 30, 300])
def test_one_maxwell_branch_relaxes_exactly_at_every_step_size(n):
    props = np.zeros(11)
    props[0], props[2], props[5 + 2] = 1e-30, 0.3, 500.0  # branch 3 only, tau = 10
    step = np.array([0.001, 0, 0, 0.002, 0, 0])
    _, sv0 = endo(np.zeros(6), step, np.zeros(42), 0.0, props=props)
    q0 = sv0[18:24].copy()
    t_end = 15.0
    sv = sv0.copy()
    for _ in range(n):
        _, sv = endo(step, np.zeros(6), sv, t_end / n, props=props)
    np.testing.assert_allclose(sv[18:24], q0 * math.exp(-t_end / 10.0), rtol=1e-13 * n, atol=1e-16)


def test_held_strain_relaxes_without_changing_sign_under_long_steps():
    # Branch 1 (tau 0.1) alone, the strain held with steps of 10 tau.
    e = np.array([0.01, 0, 0, 0, 0, 0])
    props = np.array([3000.0, 0, 0.35, 0, 0, 1000.0, 0, 0, 0, 0, 0])
    _, sv = endo(np.zeros(6), e, np.zeros(42), 0.0, props=props)
    q0 = sv[6]
    assert q0 == pytest.approx(1000.0 / 1.35 * (0.01 - 0.01 / 3) + 1000.0 / (3 * 0.3) * 0.01, rel=1e-14)
    for k in range(1, 4):
        _, sv = endo(e, np.zeros(6), sv, 1.0, props=props)
        assert sv[6] == pytest.approx(q0 * math.exp(-10.0 * k), rel=1e-12)
    # Six branches held with steps of 20: each decays by its own exponential.
    props = np.array([3000.0, 0, 0.35, 0, 0, 800.0, 600.0, 400.0, 300.0, 200.0, 100.0])
    s, sv = endo(np.zeros(6), e, np.zeros(42), 0.0, props=props)
    q0 = sv[6::6].copy()
    elastic = s[0] - q0.sum()
    for k in range(1, 5):
        s, sv = endo(e, np.zeros(6), sv, 20.0, props=props)
        assert s[0] == pytest.approx(elastic + (q0 * np.exp(-20.0 * k / TAU)).sum(), rel=1e-13)
    assert s[0] == pytest.approx(54.869, abs=1e-3)


def endochronic_ode(dstrain, props, p0):
    """The plastic stress integrated by scipy along the intrinsic time of one
    increment: dp/dzeta = (2Gp de + Kp dtr) / z - c1 p."""
    from scipy.integrate import solve_ivp
    nu, dpm, cp = props[2], props[3], props[4]
    dtr = dstrain[:3].sum()
    de = dstrain - np.r_[np.full(3, dtr / 3), np.zeros(3)]
    drive = dpm / (1 + nu) * de + dpm / (3 * (1 - 2 * nu)) * dtr * np.r_[np.ones(3), np.zeros(3)]
    z = math.sqrt((dstrain[:3] ** 2).sum() + 2 * (dstrain[3:] ** 2).sum())
    c1 = cp / math.sqrt(2 * nu * nu + 1)
    sol = solve_ivp(lambda t, p: drive / z - c1 * p, (0.0, z), p0, rtol=1e-12, atol=1e-12, method="DOP853")
    return sol.y[:, -1]


@pytest.mark.parametrize("dstrain,p0", [
    ([0.1, -0.035, -0.035, 0, 0, 0], np.zeros(6)),          # c1 z = 10: saturated
    ([0.004, -0.001, 0.002, 0.003, -0.001, 0.0005], np.array([5.0, -2.0, 1.0, 3.0, 0.5, -1.0])),
])
def test_plastic_part_follows_its_intrinsic_time_and_saturates(dstrain, p0):
    props = np.array([3000.0, 0, 0.35, 1000.0, 100.0, 0, 0, 0, 0, 0, 0])
    sv = np.r_[p0, np.zeros(36)]
    _, new = endo(np.zeros(6), np.array(dstrain), sv, 0.3, props=props)
    np.testing.assert_allclose(new[:6], endochronic_ode(np.array(dstrain), props, p0), rtol=1e-9, atol=1e-9)
    if not p0.any():
        # saturation: (2Gp de + Kp dtr) / (c1 z) (1 - e^-10), 10.00 for s11; never beyond it
        assert new[0] == pytest.approx(10.0, abs=1e-3) and new[0] < 10.0


def test_zero_time_step_takes_the_branches_elastically_to_the_bit():
    r = np.random.default_rng(11)
    props = ENDO_PROPS.copy()
    props[4] = 0.0  # no intrinsic-time decay of the plastic part either
    stran, dstrain, statev = r.normal(size=6) * 0.01, r.normal(size=6) * 0.002, r.normal(size=42)
    _, sv = endo(stran, dstrain, statev, 0.0, props=props)
    nu, third = props[2], 1.0 / 3.0
    tr = dstrain[0] + dstrain[1] + dstrain[2]
    de = [dstrain[m] - tr * third if m < 3 else dstrain[m] for m in range(6)]
    for j, modulus in enumerate([props[3], *props[5:]]):  # the plastic part, then the six branches
        g2, k3 = modulus * (1.0 / (1.0 + nu)), modulus * (1.0 / (1.0 - 2.0 * nu))
        q = statev[6 * j:6 * j + 6]
        want = [q[m] + g2 * de[m] + (k3 * tr * third if m < 3 else 0.0) for m in range(6)]
        np.testing.assert_array_equal(sv[6 * j:6 * j + 6], want)


def test_calls_without_writing_the_state_repeat():
    statev = RNG.normal(size=42)
    a, sva = endo(np.full(6, 0.001), np.full(6, 0.0005), statev, 0.3, writesdv=0)
    b, svb = endo(np.full(6, 0.001), np.full(6, 0.0005), statev, 0.3, writesdv=0)
    np.testing.assert_array_equal(a, b)
    np.testing.assert_array_equal(sva, statev)
    stress, sv = F(np.zeros(6)), F(statev)
    rs.endochroneviscoplasticity(F(np.full(6, 0.001)), F(np.full(6, 0.0005)), F(ENDO_PROPS), stress, sv, 0.3, 1, 1,
                                 overwrite_stress=1, overwrite_statev=1)
    np.testing.assert_array_equal(stress, a)
    assert not np.array_equal(sv, statev)


@pytest.mark.parametrize("nprops,nstatev", [(10, 42), (11, 41)])
def test_endochronic_refuses_short_arrays(nprops, nstatev):
    with pytest.raises((TaviroError, ValueError)):
        endo(np.zeros(6), np.zeros(6), np.zeros(nstatev), 0.1, props=ENDO_PROPS[:nprops])
