"""The resin user material `toplevel.umat_resin` and its USERMAT entry.

Oracles: the resin property routines and stress laws of `resin`,
`elasticity` and `lamina` called directly with the same properties, the
criteria of `gpcollection`, `fatigue.getfatiguelife`, central differences
written in numpy, the cycle-completion test written out in Python integers,
list-directed lines written independently (listdirected.py), and the
linear isotropic stress of the degraded modulus in closed form."""
import math
from fractions import Fraction as Fr

import numpy as np
import pytest

import _taviro
from conftest import check_routines
from listdirected import line

top = _taviro.toplevel
md = _taviro.materialdata
sd = _taviro.shokriehdata
el = _taviro.elasticity
rs = _taviro.resin
gp = _taviro.gpcollection
fat = _taviro.fatigue
eh = _taviro.errorhandling
HUGE = np.finfo(float).max
I32 = np.int32


def F(x, dtype=float):
    return np.asfortranarray(np.array(x, dtype=dtype))


# Property lists: two temperature sets and the residual stiffness factor.
# Isotropic set: E, nu, num, xt, np, gamma, xc/xt, a_woehler, exp_woehler, T.
ISO = F([3500.0, 0.35, 1e-5, 80.0, 2.0, 15.0, 1.5, 1.0, -0.1, 293.0,
         2500.0, 0.38, 2e-5, 60.0, 2.4, 25.0, 1.7, 0.9, -0.12, 353.0, 0.05])
# Plasticity set: Et, Ec, G, nut, nuc, alpha, xt, xc, np, a_woehler, exp_woehler, T.
PLAST = F([3000.0, 3300.0, 1100.0, 0.35, 0.40, 0.3, 80.0, 120.0, 2.0, 1.0, -0.1, 293.0,
           2600.0, 2900.0, 950.0, 0.37, 0.41, 0.3, 60.0, 100.0, 2.4, 0.9, -0.12, 353.0, 0.05])
TEMP = 313.0


def two_blocks(x, y1, y2=None):
    """A calibration table (2 temperature blocks, rows, columns)."""
    y2 = y1 if y2 is None else y2
    t = np.zeros((2, len(x), 1 + len(y1)))
    for b, ys in enumerate([y1, y2]):
        t[b, :, 0] = x
        for c, y in enumerate(ys):
            t[b, :, c + 1] = y
    return F(t)


@pytest.fixture(autouse=True)
def shared_state():
    names = ["modelid", "regularization", "r_crit", "temperatures", "flowprops", "nflowdata", "secantprops",
             "nsecantdata", "normalprops", "nnormaldata", "shearprops", "nsheardata", "alpha1props", "nalpha1data",
             "alpha2props", "nalpha2data", "alpha3props", "nalpha3data"]
    old = {n: getattr(md, n) for n in names}
    olds = (sd.cycleprops, sd.cycles, float(sd.dnf), int(_taviro.jobdata.nsteps), int(_taviro.debugdata.edebug))
    md.temperatures = F([293.0, 353.0])
    x = [0.0, 0.01, 0.02, 0.05, 0.1]
    md.flowprops = two_blocks(x, [[1000.0, 1400.0, 1700.0, 2200.0, 2500.0], [20.0] * 5],
                              [[800.0, 1100.0, 1300.0, 1700.0, 1900.0], [18.0] * 5])
    md.nflowdata = 5
    md.secantprops = two_blocks([-0.1, -0.01, 0.0, 0.01, 0.1], [[3000.0, 3300.0, 3500.0, 3300.0, 3000.0]])
    md.nsecantdata = 5
    md.normalprops = two_blocks([-0.1, 0.0, 0.1], [[30.0, 10.0, 25.0]])
    md.nnormaldata = 3
    md.shearprops = two_blocks([-0.1, 0.0, 0.1], [[40.0, 12.0, 40.0]])
    md.nsheardata = 3
    for k, a in enumerate([1200.0, 1000.0, 900.0], start=1):
        setattr(md, f"alpha{k}props", two_blocks([-1.0, 0.0, 1.0], [[a, a, a]]))
        setattr(md, f"nalpha{k}data", 3)
    md.regularization = F([0.0, 0.0])
    md.r_crit = F([0.1])
    md.modelid = 1
    sd.cycleprops = F(cycle_column(fatigue=0.0)[:, None])
    sd.cycles = None
    sd.dnf = 0.0
    _taviro.jobdata.nsteps = 1
    _taviro.debugdata.edebug = 0
    yield
    for n, v in old.items():
        setattr(md, n, v)
    sd.cycleprops, sd.cycles, sd.dnf = olds[0], olds[1], olds[2]
    _taviro.jobdata.nsteps = olds[3]
    _taviro.debugdata.edebug = olds[4]


def cycle_column(fatigue=1.0, algo=1, period=1.0, tcalc=10.0, rows=0.0, njmin=10.0, njmax=1e6, njzul=0.0,
                 maxcycle=1e7):
    return np.array([0.0, fatigue, algo, period, tcalc, rows, njmin, njmax, njzul, maxcycle])


def umat(strain, dstrain, statev=None, stress=None, name="RESIN", props=ISO, kinc=1, time=(0.5, 0.5), dtime=0.1,
         temp=TEMP, noel=5, step=1, tangent=None, nstatv=22, dfgrd1=None):
    n = len(dstrain)
    stress = F(np.zeros(n) if stress is None else stress)
    statev = F(np.zeros(nstatv) if statev is None else statev)
    out = top.umat_resin(stress, statev, 0.0, 0.0, 0.0, 0.0, F(np.zeros(n)), F(np.zeros(n)), 0.0, F(strain),
                         F(dstrain), F(time), dtime, temp, 0.0, F([0.0]), F([0.0]), name, 3, n - 3, props,
                         F(np.zeros(3)), F(np.eye(3)), 1.0, 1.0, F(np.eye(3)),
                         F(np.eye(3) if dfgrd1 is None else dfgrd1), noel, 1, 1, 1,
                         F([step, 1, 0, 0], I32), kinc)
    return stress, out[0], out[1]


STRAIN = np.array([0.004, -0.001, -0.0015, 0.002, 0.001, -0.0005])
DSTRAIN = np.array([0.001, -0.0002, -0.0003, 0.0004, 0.0, 0.0002])


def test_signatures_and_order():
    check_routines("toplevel", ["umat_resin", "usermat_resin", "umat_krause"])


# ---------------------------------------------------------------------------
# Models against their laws called directly.

def iso_peprops(model):
    e, nu, num, gamma, *_ = rs.getresinproperties(ISO, TEMP, 0)
    return F([e, gamma, nu, num, model, 0.0, 0.0, 0.0])


def reference_stress(model, strain, dstrain, eq=0.0):
    end = F(strain + dstrain)
    if model == 0:
        set_ = rs.getresinplasticproperties(PLAST, TEMP, 0.0)
        eqs = rs.equivalentstrain(end, 3)
        e = rs.getmodulusfromtable(eqs, TEMP)
        pe = F([e, 0.0, set_[4] if eqs < 0 else set_[3], 0, 0, 0, 0, 0])
        return el.getstressfromisotropicviscoelasticity(end, pe, 3), None
    if model in (1, 2, 3):
        return el.getstressfromisotropicviscoelasticity(end, iso_peprops(model), 3), None
    if model == 4:
        set_ = rs.getresinplasticproperties(PLAST, TEMP, eq)
        neweq = np.array(eq)
        s, c = el.getstressfromplastitcity(neweq, F(strain), F(dstrain), F(set_[:8]), 3, 8, TEMP)
        return s, c, float(neweq)
    if model == 5:
        pe = iso_peprops(1)
        return el.getstressfromdevvoldecomposition(end, pe[:5], 3)
    if model == 6:
        return el.getstressfromcubicelasticity(end, F([TEMP, 1.0]), 3, F(np.zeros((6, 6))), 0), None
    o = rs.getresinorthotropicproperties(ISO, TEMP, 0.1, F(strain), end, 0, 0.0)
    e1, e2, e3, nu12, nu13, nu23, nu21, nu31, nu32, g12, g13, g23 = o[:12]
    pe = F([e1, e2, e3, g12, g13, g23, nu12, nu13, nu23, nu21, nu31, nu32])
    c = _taviro.lamina.getgeneralizednyeonaxissc(pe, 6, 1)
    return c @ (strain + dstrain), c


HALF_SHEAR = np.array([1.0, 1.0, 1.0, 0.5, 0.5, 0.5])   # right factor diag(1, 1, 1, 1/2, 1/2, 1/2)


@pytest.mark.parametrize("model", range(8))
def test_each_model_gives_the_stress_of_its_law(model, capfd):
    md.modelid = model
    props = PLAST if model in (0, 4) else ISO
    stress, sv, tangent = umat(STRAIN, DSTRAIN, props=props)
    capfd.readouterr()
    ref = reference_stress(model, STRAIN, DSTRAIN)
    np.testing.assert_allclose(stress, ref[0], rtol=1e-12, atol=1e-12)
    if model in (5, 7):   # the tangent the law returns
        np.testing.assert_allclose(tangent, ref[1], rtol=1e-12, atol=1e-12)
    if model == 4:        # the law's tangent acts on tensor shear: columns 4-6 halved for the host's strains
        np.testing.assert_allclose(tangent, ref[1] * HALF_SHEAR, rtol=1e-12, atol=1e-12)
    assert int(eh.errstat) == 0
    assert sv[15] == pytest.approx(rs.getresinplasticproperties(PLAST, TEMP, 0.0)[9]
                                   if model in (0, 4) else rs.getresinproperties(ISO, TEMP, 0)[5])


@pytest.mark.parametrize("model", [0, 1, 2, 3])
def test_numerical_tangent_is_the_central_difference_of_the_law(model):
    md.modelid = model
    props = PLAST if model == 0 else ISO
    stress, sv, tangent = umat(STRAIN, DSTRAIN, props=props)
    if model == 0:
        set_ = rs.getresinplasticproperties(PLAST, TEMP, 0.0)
        eqs = rs.equivalentstrain(F(STRAIN + DSTRAIN), 3)
        pe = F([rs.getmodulusfromtable(eqs, TEMP), 0.0, set_[4] if eqs < 0 else set_[3], 0, 0, 0, 0, 0])
    else:
        pe = iso_peprops(model)
    end = STRAIN + DSTRAIN
    ref = np.zeros((6, 6))
    for j in range(6):
        up, dn = end.copy(), end.copy()
        up[j] += 1e-6
        dn[j] -= 1e-6
        ref[:, j] = (el.getstressfromisotropicviscoelasticity(F(up), pe, 3)
                     - el.getstressfromisotropicviscoelasticity(F(dn), pe, 3)) / 2e-6
    np.testing.assert_allclose(tangent, ref, rtol=1e-12, atol=1e-9)


@pytest.mark.parametrize("dstrain", [[0.03, -0.01, -0.01, 0.0, 0.0, 0.0], [-0.08, 0.02, 0.02, 0.0, 0.0, 0.0],
                                     [0.0, 0.0, 0.0, 0.06, 0.0, 0.0], [0.03, -0.01, -0.005, 0.02, -0.01, 0.01]])
def test_model4_gives_one_state_in_any_units_on_its_surface(dstrain, capfd):
    """Model 4 in MPa, GPa and Pa: the moduli, strengths and flow tables
    scaled (a0 is a stress squared, a1 a stress)."""
    md.modelid = 4
    flow = md.flowprops.copy()
    results = []
    for unit in (1.0, 1e-3, 1e6):
        props = PLAST.copy()
        for b in (0, 12):
            props[[b, b + 1, b + 2, b + 6, b + 7]] *= unit
        table = flow.copy()
        table[:, :, 1] *= unit**2
        table[:, :, 2] *= unit
        md.flowprops = F(table)
        stress, sv, tangent = umat(np.zeros(6), np.array(dstrain), props=props)
        assert int(eh.errstat) == 0
        a0, a1 = rs.getresinplasticproperties(props, TEMP, 0.0)[5:7]
        f = exact_yield(stress, a0, a1)
        assert abs(f) <= 1e-12 * a0 + 1e-14 * float(np.abs(stress).max()) ** 2 * 10
        results.append((stress / unit, tangent / unit, sv[10]))  # state 11: the equivalent plastic strain
    capfd.readouterr()
    s0, t0, p0 = results[0]
    assert p0 > 0
    for s, t, p in results[1:]:
        np.testing.assert_allclose(s, s0, rtol=1e-9, atol=1e-9 * np.abs(s0).max())
        np.testing.assert_allclose(t, t0, rtol=1e-9, atol=1e-9 * np.abs(t0).max())
        assert p == pytest.approx(p0, rel=1e-9)


def exact_yield(s, a0, a1):
    """F = q^2 - a0 - a1 I1 / 3 of a stress in exact rational arithmetic."""
    v = [Fr(float(x)) for x in s]
    q2 = (v[0] ** 2 + v[1] ** 2 + v[2] ** 2 - v[0] * v[1] - v[1] * v[2] - v[0] * v[2]
          + 3 * (v[3] ** 2 + v[4] ** 2 + v[5] ** 2))
    return q2 - Fr(float(a0)) - Fr(float(a1)) * (v[0] + v[1] + v[2]) / 3


@pytest.mark.parametrize("temp,which", [(300.0, 0), (280.0, 1), (293.0, 1)])
def test_sets_at_equal_temperatures_split_at_that_temperature(temp, which):
    """Both sets at 293 K: above it the set of entries 1-9, below it and at
    it the set of entries 11-19."""
    props = ISO.copy()
    props[19] = props[9] = 293.0
    first = dict(e=props[0], nu=props[1], num=props[2], gamma=props[5])
    second = dict(e=props[10], nu=props[11], num=props[12], gamma=props[15])
    p = (first, second)[which]
    stress = umat(STRAIN, DSTRAIN, props=props, temp=temp)[0]
    pe = F([p["e"], p["gamma"], p["nu"], p["num"], 1.0, 0.0, 0.0, 0.0])
    np.testing.assert_allclose(stress, el.getstressfromisotropicviscoelasticity(F(STRAIN + DSTRAIN), pe, 3),
                               rtol=1e-14)


# ---------------------------------------------------------------------------
# Strain energy (slot 10): the work of the stress, by the trapezoid of the
# stress passed in and the new one.

UNIAXIAL_STEP = np.array([4e-4, -1.4e-4, -1.4e-4, 0.0, 0.0, 0.0])


def energy_run(end, n, props=ISO, sv=None):
    """A proportional path from rest to `end` in n increments, the stress
    handed back as a host does: the final stress and record."""
    stress = np.zeros(6)
    for k in range(n):
        stress, sv, _ = umat(k * end / n, end / n, statev=sv, stress=stress, props=props, kinc=k + 1)
    assert int(eh.errstat) == 0
    return stress, sv


@pytest.mark.parametrize("model", [4, 6])
def test_strain_energy_of_a_linear_law_is_half_stress_times_strain_in_any_increments(model, capfd):
    # model 4 below yield and model 6 with constant coefficient tables are
    # linear on this path
    md.modelid = model
    props = PLAST if model == 4 else ISO
    end = np.array([1e-3, -2e-4, -3e-4, 4e-4, -1e-4, 2e-4])
    for n in (1, 10, 100):
        stress, sv = energy_run(end, n, props)
        if model == 4:
            assert sv[10] == 0.0                              # elastic
        assert sv[9] == pytest.approx(0.5 * stress @ end, rel=1e-12)
    capfd.readouterr()


@pytest.mark.parametrize("model", [0, 1, 2, 3, 5, 7])
def test_strain_energy_converges_to_the_work_of_the_stress_with_the_square_of_the_increment(model):
    """Against scipy's quadrature of the work along the path, the stress at
    each point from a call of its own: the error shrinks four times when the
    increment halves (ten steps: model 1 2.42e-2, model 5 2.71e-2)."""
    from scipy.integrate import quad
    md.modelid = model
    props = PLAST if model == 0 else ISO
    end = 10 * UNIAXIAL_STEP
    work = quad(lambda t: umat(np.zeros(6), t * end, props=props)[0] @ end, 0.0, 1.0, epsabs=0.0, epsrel=1e-13,
                limit=200)[0]
    errors = np.array([energy_run(end, n, props)[1][9] - work for n in (5, 10, 20, 40)])
    assert abs(errors[1]) < 1e-3 * work
    np.testing.assert_allclose(errors[:-1] / errors[1:], 4.0, rtol=0.01)


def test_strain_energy_of_a_plastic_cycle_keeps_the_dissipation(capfd):
    # model 4 into the plastic range and back to the start strain: the
    # trapezoid of the stresses the host received, positive (dissipated)
    md.modelid = 4
    amp = np.array([0.03, -0.01, -0.01, 0.0, 0.0, 0.0])
    path = [amp * min(k, 20 - k) / 10 for k in range(21)]
    stress, sv, work = np.zeros(6), None, 0.0
    for k in range(20):
        new, sv, _ = umat(path[k], path[k + 1] - path[k], statev=sv, stress=stress, props=PLAST, kinc=k + 1)
        work += 0.5 * (stress + new) @ (path[k + 1] - path[k])
        stress = new
    capfd.readouterr()
    assert sv[10] > 0.0                       # it yielded
    assert sv[9] == pytest.approx(work, rel=1e-12) and work > 0.0


@pytest.mark.parametrize("model", [1, 5])
def test_strain_energy_is_the_same_through_umat_and_usermat(model):
    md.modelid = model
    def cyc(v):                               # Nye order to the USERMAT's cyclic order and back
        return v[[0, 1, 2, 3, 5, 4]]
    sv, u = None, np.zeros(22)
    stress, ustress = np.zeros(6), np.zeros(6)
    for k in range(10):
        stress, sv, _ = umat(k * UNIAXIAL_STEP, UNIAXIAL_STEP, statev=sv, stress=stress, kinc=k + 1,
                             time=(0.1 * k, 0.1 * k))
        ustress, u, _ = usermat(ustress, u, cyc(k * UNIAXIAL_STEP), cyc(UNIAXIAL_STEP), time=0.1 * k)
    assert int(eh.errstat) == 0
    np.testing.assert_array_equal(cyc(ustress), stress)
    np.testing.assert_array_equal(u, sv)
    assert sv[9] == pytest.approx({1: 2.42e-2, 5: 2.71e-2}[model], rel=0.01)


# ---------------------------------------------------------------------------
# Model 6: the cubic law and its one-sided numerical tangent.

def varying_alpha_tables():
    """Coefficients that vary with their argument (the second temperature
    block softer); the normal deviatoric one is uneven about 0, so that the
    law jumps where the strain's trace changes sign."""
    x = [-0.02, -0.01, 0.0, 0.01, 0.02]
    for k, y in enumerate([[1500.0, 1300.0, 1200.0, 1000.0, 900.0],
                           [2000.0, 1600.0, 1300.0, 1000.0, 800.0],
                           [700.0, 800.0, 900.0, 1100.0, 1400.0]], start=1):
        setattr(md, f"alpha{k}props", two_blocks(x, [y], [list(0.8 * np.array(y))]))
        setattr(md, f"nalpha{k}data", 5)


def model6_stress(end):
    return umat(np.zeros(6), end)[0]


@pytest.mark.parametrize("sign", [1.0, -1.0])
def test_model6_tangent_is_the_central_difference_of_its_stress(sign):
    md.modelid = 6
    varying_alpha_tables()
    strain, dstrain = sign * STRAIN, sign * DSTRAIN       # trace +-0.002
    stress, sv, tangent = umat(strain, dstrain)
    assert int(eh.errstat) == 0
    h = 1e-6
    num = np.empty((6, 6))
    for j in range(6):
        dp, dm = dstrain.copy(), dstrain.copy()
        dp[j] += h
        dm[j] -= h
        num[:, j] = (umat(strain, dp)[0] - umat(strain, dm)[0]) / (2 * h)
    np.testing.assert_allclose(tangent, num, rtol=1e-6, atol=1e-9 * np.abs(num).max())
    # not a secant: the law is not homogeneous of degree 1 in the strain
    end = strain + dstrain
    assert np.abs(tangent @ end - stress).max() > 1e-2 * np.abs(stress).max()
    # the strain energy grows by the trapezoid of the stress (0 passed in)
    assert sv[9] == pytest.approx(0.5 * stress @ dstrain, rel=1e-13) and sv[9] > 0.0


@pytest.mark.parametrize("trace", [1e-9, -1e-9])
def test_model6_tangent_near_zero_trace_is_one_sided(trace):
    md.modelid = 6
    varying_alpha_tables()
    end = np.array([4e-3, -1e-3, -3e-3 + trace, 2e-3, -1e-3, 5e-4])
    jump = np.abs(model6_stress(end) - model6_stress(end - [0, 0, 2 * trace, 0, 0, 0])).max()
    assert jump > 0.1 * np.abs(model6_stress(end)).max()   # the law jumps across zero trace
    tangent = umat(np.zeros(6), end)[2]
    # second-order one-sided differences that stay on the end strain's side
    h, side = 1e-5, np.sign(trace)
    ref = np.empty((6, 6))
    for j in range(6):
        step = np.zeros(6)
        step[j] = side * h
        f0, f1, f2 = model6_stress(end), model6_stress(end + step), model6_stress(end + 2 * step)
        ref[:, j] = side * (-3 * f0 + 4 * f1 - f2) / (2 * h)
    np.testing.assert_allclose(tangent, ref, rtol=1e-4, atol=1e-4 * np.abs(ref).max())
    assert np.abs(tangent).max() < 1e-2 * jump / 1e-6   # nothing of the order of jump / step


def test_model6_through_usermat_records_nothing_and_has_a_finite_tangent():
    md.modelid = 6
    varying_alpha_tables()
    stress, ustatev, tsstif = F(np.zeros(6)), F(np.zeros(22)), F(np.zeros(2))
    keycut, dsdepl, epszz = top.usermat_resin(
        1, 5, 1, 1, 1, 1, 1, 3, 3, 0.5, 0.1, TEMP, 0.0, stress, ustatev, np.array(0.0), np.array(0.0),
        np.array(0.0), F(STRAIN), F(DSTRAIN), F(np.zeros(6)), ISO, F(np.zeros(3)), 0.0, F(np.eye(3)), F(np.eye(3)),
        tsstif, 0, 0, 0, 0, 0, 0, 0, 0)
    assert int(eh.errstat) == 0
    assert keycut == 0
    assert np.all(np.isfinite(dsdepl)) and np.abs(dsdepl).max() > 0
    assert np.all(np.isfinite(tsstif)) and tsstif[0] > 0
    assert np.any(stress != 0) and ustatev[9] > 0


# ---------------------------------------------------------------------------
# Fresh record and tags.

def test_fresh_record_is_initialised_at_the_first_increment_only():
    sv = umat(np.zeros(6), np.zeros(6), kinc=1)[1]
    assert sv[0] == 1.0 and sv[19] == 1.0
    # slots 8 and 19 are reset before the call's own stress (zero) enters them
    assert sv[7] == 0.0 and sv[18] == 0.0
    sv2 = umat(np.zeros(6), np.zeros(6), kinc=2)[1]
    assert sv2[0] == 0.0 and sv2[19] == 0.0


def test_fresh_record_extremes_before_the_stress():
    sv = umat(STRAIN, DSTRAIN, kinc=1)[1]
    stress = umat(STRAIN, DSTRAIN, kinc=1)[0]
    xt = rs.getresinproperties(ISO, TEMP, 0)[5]
    eq = np.array(0.0)
    fat.getequivalentfatiguestress(F(stress), xt, rs.getresinproperties(ISO, TEMP, 0)[6],
                                   rs.getresinproperties(ISO, TEMP, 0)[7], eq)
    assert sv[21] == float(eq)
    assert sv[7] == float(eq) / xt and sv[18] == float(eq) / xt
    assert sv[0] == 1.0 and sv[19] == 1.0


@pytest.mark.parametrize("kinc, fresh", [(1, True), (2, False)])
def test_fresh_state_marker(kinc, fresh):
    sv = np.zeros(30)
    sv[-1] = HUGE
    out = umat(np.zeros(6), np.zeros(6), statev=sv, nstatv=30, kinc=kinc)[1]
    assert (out[-1] == 0.0) == fresh
    assert (out[0] == 1.0) == fresh


HA_STRESS = np.array([60.0, 20.0, 10.0, 15.0, 5.0, 3.0])


@pytest.mark.parametrize("name, kind", [
    ("123456789_GPHASTRAIN", "hastrain"),
    ("123456789_GPHA_X", "hastress"),
    ("123456789_GPHA", "hastress"),
    ("123456789_GPRA", "raghava"),
    ("123456789_GPBA", "bauwens"),
    ("123456789_GPDP", "dp"),
    ("12345678_GPHASTRAIN", "none"),
    ("1234567890_GPHA", "none"),
    ("_GPHA", "none"),
])
def test_criterion_tag_at_fixed_positions(name, kind):
    strain = np.array([0.01, 0.002, -0.001, 0.004, 0.0, 0.002])
    stress, sv, _ = umat(strain, np.zeros(6), name=name)
    e, nu, num, gamma, degr, xt, xc, npow, *_ = rs.getresinproperties(ISO, TEMP, 0)
    if kind in ("hastrain", "hastress"):
        arg = strain.copy()
        if kind == "hastrain":
            arg[3:] /= 2
        else:
            arg = stress
        d, di1, dmises, *_ = gp.gpha(F(arg), xt, xc, npow)
        assert sv[2] == d and sv[1] == di1 and sv[6] == dmises
    elif kind == "raghava":
        assert sv[2] == min(1.0, max(gp.gpraghava(F(stress), xt, xc), 0.0))
    elif kind == "bauwens":
        d = np.array(0.0)
        gp.gpbauwens(F(stress), xt, xc, d)
        assert sv[2] == min(1.0, max(float(d), 0.0))
    elif kind == "dp":
        d, di1 = np.array(0.0), np.array(0.0)
        gp.gpdruckerprager(F(stress), xt, xc, d, di1)
        assert sv[1] == float(di1) and sv[2] == float(d)
    else:
        assert sv[1] == 0.0 and sv[2] == 0.0 and sv[6] == 0.0


def test_ha_failure_marks_the_point_and_degrades_the_stress():
    strain = np.array([0.05, 0.0, 0.0, 0.0, 0.0, 0.0])
    stress, sv, _ = umat(strain, np.zeros(6), name="123456789_GPHA")
    assert sv[2] == 1.0 and sv[17] == 1.0
    pe = iso_peprops(1)
    deg = _taviro.degradation.isotropicdegradation(pe[:3], 1.0, 0.0, pe[0] * 0 + 0.05)
    pe2 = pe.copy()
    pe2[:2] = deg[:2]
    np.testing.assert_allclose(stress, el.getstressfromisotropicviscoelasticity(F(strain), pe2, 3), rtol=1e-12)
    assert sv[3] == pytest.approx(0.05 * pe[0])


# ---------------------------------------------------------------------------
# Load-cycle path.

def cycle_state(counter, lo=0.1, hi=0.5, life=0.0, n=1.0, njimp=0.0, key=1.0):
    """A record with the cycle counter (slot 20) at `counter` whose last
    count took the multiple at total time `key` (slot 14): by default a call
    at step and total time 2 (period 1) counts one cycle."""
    sv = np.zeros(22)
    sv[0], sv[5], sv[7], sv[8], sv[18], sv[19], sv[13] = n, life, hi, njimp, lo, counter, key
    return sv


def nint(x):
    return int(np.sign(x) * np.floor(abs(x) + 0.5))


def exact_counts(calls, period, key=Fr(0)):
    """The independent count in exact fractions: at each call (step time,
    total time, time increment) every multiple kP of the step (k >= 0, kP up
    to the step time at the increment's end) whose total time (total - step
    time + kP) is positive and later than that of the last counted multiple
    (`key`, 0 before any) counts.  Floats are read as the decimals they
    print as.  The number counted by each call."""
    return [len(ks) for ks in counted_multiples(calls, period, key)]


def counted_multiples(calls, period, key=Fr(0)):
    """The multiples k (of the step) that each call counts, by the rule of
    `exact_counts`."""
    def exact(x):
        return Fr(repr(x)) if isinstance(x, float) else Fr(x)
    out, key = [], exact(key)
    for t1, t2, dt in calls:
        t1, t2, dt = exact(t1), exact(t2), exact(dt)
        t0 = t2 - t1
        kmax = math.floor((t1 + dt) / period)
        klo = max(0, math.floor((max(key, Fr(0)) - t0) / period) + 1)
        if kmax >= klo:
            key = t0 + kmax * period
        out.append(range(klo, kmax + 1))
    return out


@pytest.mark.parametrize("t1, t2, dt, key, counted", [
    (2.0, 2.0, 0.1, 1.0, 1),          # starts on a multiple not yet counted
    (1.9, 1.9, 0.1, 1.0, 1),          # ends on one
    (1.8, 1.8, 0.1, 1.0, 0),          # ends short of it
    (2.5, 2.5, 0.1, 2.0, 0),          # between multiples, the last one counted
    (2.5, 2.5, 0.6, 2.0, 1),          # passes the next
    (2.5, 2.5, 0.1, 1.0, 1),          # a multiple the previous increment passed
    (3.2, 3.2, 0.1, 2.0, 1),
    (5.5, 5.5, 0.1, 1.0, 4),          # several in one call
    (5.5, 5.5, 2.5, 1.0, 7),
    (999.5, 999.5, 0.5, 1.0, 999),
    (1e7 + 0.5, 1e7 + 0.5, 0.1, 1.0, 9999999),   # counted from the key, not period by period
    (0.0, 0.0, 4.0, 0.0, 4),          # the job's first increment counts what it passes
    (0.0, 0.0, 2.5, 0.0, 2),
    (0.0, 0.0, 1e-12, 0.0, 0),        # the job's start is no cycle
    (2.0, 0.0, 0.1, 1.0, 0),          # total time 0: the step's multiples lie at or before it
    (0.7, 0.7, 0.2, 0.0, 0),          # before the first multiple
    (0.0, 3.0, 0.1, 2.0, 1),          # a later step's start: the last period of the step before
    (0.0, 3.0, 0.1, 3.0, 0),          # ... counted already by that step's last increment
    (0.7, 3.7, 0.1, 3.0, 0),
    (1.4, 4.4, 0.1, 3.0, 1),          # a later step: a multiple that an increment passed
])
def test_cycle_completion_table(t1, t2, dt, key, counted):
    assert exact_counts([(t1, t2, dt)], Fr(1), key) == [counted]
    sd.cycleprops = F(cycle_column(period=1.0)[:, None])
    sv = umat(np.zeros(6), np.zeros(6), statev=cycle_state(3.0, key=key), kinc=5, time=(t1, t2), dtime=dt)[1]
    assert sv[19] == 3.0 + counted
    if counted:
        assert sv[7] == -HUGE and sv[18] == HUGE
        assert sv[13] == t2 - t1 + np.floor(Fr(repr(t1)) + Fr(repr(dt)))    # the last multiple counted
    else:
        assert sv[13] == key
    assert int(eh.errstat) == 0


@pytest.mark.parametrize("t1, period", [("2000000.5", "1"), ("2200000", "1"), ("3000000.25", "0.5"),
                                        ("5000000000", "2"), ("1234.567", "0.123"), ("17", "0.25")])
@pytest.mark.parametrize("behind", [0, 1, 3])
def test_cycle_test_in_64_bits(t1, period, behind):
    """Large step times: the multiples from the one after the last counted
    (`behind` multiples below the step time) up to the step time count."""
    t1, period = Fr(t1), Fr(period)
    key = (math.floor(t1 / period) - behind) * period
    counted = exact_counts([(t1, t1, Fr(0))], period, key)[0]
    assert counted == behind
    sd.cycleprops = F(cycle_column(period=float(period))[:, None])
    sv = umat(np.zeros(6), np.zeros(6), statev=cycle_state(5.0, key=float(key)), kinc=5,
              time=(float(t1), float(t1)), dtime=0.0)[1]
    assert sv[19] == 5.0 + counted


def rule_counts(t1, key):
    """The multiples one call at step and total time t1 (period 1), whose
    increment ends there too, counts by
    the relative tolerances, in exact fractions: k up to floor(r (1 + 1e-9))
    whose M = k lies above the key by more than 1e-9 M."""
    t1, key, tol = Fr(t1), Fr(key), Fr(1, 10 ** 9)
    kmax = math.floor(t1 * (1 + tol))
    k0 = math.floor(key / (1 - tol)) + 1
    return max(0, kmax - k0 + 1)


@pytest.mark.parametrize("t1, key", [(2.0 ** 40, 2.0 ** 40 - 2.0 ** 23), (2.0 ** 52, 2.0 ** 52 - 2.0 ** 23),
                                     (2.0 ** 60, 2.0 ** 60 - 2.0 ** 40)])
def test_past_two_to_the_52_periods_nothing_is_counted(t1, key):
    """Past some 1e9 periods the tolerances span whole periods; from a step
    time of 2**52 periods on (where a double no longer tells the periods
    apart) no multiple is counted, without an error."""
    sd.cycleprops = F(cycle_column(algo=4)[:, None])
    sv = umat(np.zeros(6), np.zeros(6), statev=cycle_state(3.0, key=key), kinc=5, time=(t1, t1), dtime=0.0)[1]
    counted = rule_counts(t1, key) if t1 < 2.0 ** 52 else 0
    assert sv[19] == 3.0 + counted and int(eh.errstat) == 0
    assert (counted > 0) == (t1 < 2.0 ** 52)


@pytest.mark.parametrize("period", [0.0, -1.0, np.nan, np.inf])
def test_period_that_is_not_positive_is_refused_and_skips_the_cycle_path(period):
    sd.cycleprops = F(cycle_column(period=period)[:, None])
    sv0 = cycle_state(3.0)
    sv = umat(np.zeros(6), np.zeros(6), statev=sv0, kinc=5, time=(5.0, 5.0))[1]
    assert int(eh.errstat) == -2
    assert bytes(eh.errstring[()]).decode().rstrip() == "umat_resin: the load-cycle period is not a positive number"
    assert sv[19] == 3.0 and sv[0] == 1.0 and sv[20] == 0.0


@pytest.mark.parametrize("t1, dt, key, counted", [
    (5.0, 0.0001, 5.0 - 0.0004, 1),        # 5.0 is 12500 periods
    (5.0, 0.1, 5.0 - 0.0004, 251),         # to 12750
    (0.0002, 0.0001, 0.0, 0),              # three quarters of a period
    (0.0002, 0.0002, 0.0, 1),
])
def test_a_period_under_half_a_millisecond_counts(t1, dt, key, counted):
    assert exact_counts([(t1, t1, dt)], Fr(4, 10000), key) == [counted]
    sd.cycleprops = F(cycle_column(period=0.0004)[:, None])
    sv = umat(np.zeros(6), np.zeros(6), statev=cycle_state(3.0, key=key), kinc=5, time=(t1, t1), dtime=dt)[1]
    assert int(eh.errstat) == 0
    assert sv[19] == 3.0 + counted


def cycle_run(starts, period, steps=None, strain=True, trace=False):
    """Model 1, algorithm 1, e11 = 0.012 (1 - cos 2 pi t / P) / 2 through the
    increments that start at `starts` (each step's list from its step time
    0 to its end, the total time running on); the final record (and with
    `trace` the cycle counter, slot 20, after every call)."""
    steps = steps or [starts]
    counters = []
    sd.cycleprops = F(np.column_stack([cycle_column(algo=1, period=period, tcalc=10 * period)] * len(steps)))
    _taviro.jobdata.nsteps = len(steps)
    e11 = (lambda t: 0.006 * (1.0 - np.cos(2.0 * np.pi * t / period))) if strain else (lambda t: 0.0)
    sv, total, kinc = None, 0.0, 1
    for step, ts in enumerate(steps, start=1):
        for a, b in zip(ts[:-1], ts[1:]):
            e0, e1 = np.zeros(6), np.zeros(6)
            e0[0], e1[0] = e11(a), e11(b)
            sv = umat(e0, e1 - e0, statev=sv, kinc=kinc, time=(a, total), dtime=b - a, step=step)[1]
            counters.append(sv[19])
            total += b - a
            kinc += 1
    assert int(eh.errstat) == 0
    return (sv, np.array(counters)) if trace else sv


def graded(period, n):
    """Five periods of n increments, with 40 increments of 1e-4 periods
    around the end of the second period (the rest of it in one)."""
    ts = list(np.arange(2 * n) * period / n)
    ts += list(period * (2 - 20e-4 + np.arange(40) * 1e-4)) + list(period * (2 + np.arange(1, 4) / n)[1:])
    return np.array(ts + list(np.arange(2 * n + 3, 5 * n + 1) * period / n))


@pytest.mark.parametrize("period, n, unit", [(1.0, 20, 1.0), (0.1, 200, 1.0), (0.02, 50, 1.0), (60.0, 120, 1.0),
                                             (60.0, 120, 1 / 3600), (1.0, 7, 1.0), (0.37, 40, 1e3)])
@pytest.mark.parametrize("grid", ["uniform", "summed", "graded"])
def test_one_count_per_period_over_increment_sizes_and_time_units(period, n, unit, grid):
    p = period * unit
    if grid == "uniform":
        starts = np.arange(5 * n + 1) * p / n
    elif grid == "summed":   # step time added up increment by increment
        starts = np.concatenate([[0.0], np.cumsum(np.full(5 * n, p / n))])
    else:
        starts = graded(p, n)
    sv, counter = cycle_run(starts, p, trace=True)
    # each period counts at the end of the increment that reaches it, the
    # fifth with the step's last increment
    ends = [Fr(t) / Fr(p) for t in starts[1:]]
    np.testing.assert_array_equal(counter, [1 + math.floor(e + Fr(1, 10 ** 6)) for e in ends])
    assert sv[19] == 6.0
    assert sv[0] == cycle_run(np.arange(101) * 0.05, 1.0)[0]


def test_counts_follow_the_multiples_in_every_fatigue_step():
    # two steps of three periods: the step time restarts, the counter carries
    # over; the first step's last increment completes its last period, the
    # second step's start counts nothing
    p, n = 0.25, 10
    step = np.arange(3 * n + 1) * p / n
    sv, counter = cycle_run(None, p, steps=[step, step], trace=True)
    assert sv[19] == 7.0
    assert counter[3 * n - 1] == counter[3 * n] == 4.0
    one = cycle_run(np.arange(6 * n + 1) * p / n, p)
    assert one[19] == 7.0
    # the global jump window (r between counter - 1 and counter) is met once
    # per period of the first step and never in the second: r restarts
    first = cycle_run(step, p)
    assert sv[20] == first[20] == 3.0


@pytest.mark.parametrize("unit", [1.0, 1 / 60, 1 / 3600], ids=["s", "min", "h"])
def test_multiples_of_step_time_summed_over_two_thousand_periods(unit):
    """A 3 Hz load (a period that is no whole number of milliseconds in any
    of the three units), seven increments a period, the step time summed
    increment by increment: every multiple is counted by the call whose
    increment ends on it, also where the sum has drifted below it (after
    the call at start j the counter is 1 + (j + 1) // 7, counted here in
    integers)."""
    p, n = unit / 3.0, 7
    starts = np.concatenate([[0.0], np.cumsum(np.full(2000 * n, p / n))])
    r = starts[n::n] / p
    assert np.abs(r - np.arange(1, 2001)).max() > 1e-12           # the sum has drifted off the multiples
    assert np.any(r < np.arange(1, 2001))                         # some of them to below
    sv, counter = cycle_run(starts, p, strain=False, trace=True)
    np.testing.assert_array_equal(counter, 1 + (np.arange(2000 * n) + 1) // n)
    assert sv[19] == 2001.0


def run_calls(calls, period=1.0, counter=2.0, key=0.0, dt=0.0):
    """Increments of `dt` periods that end at (step time, total time) from a
    record whose counter is at `counter` and slot 14 at `key` (0: empty):
    the counter and slot 14 after each."""
    sd.cycleprops = F(cycle_column(period=period)[:, None])
    sv, out = cycle_state(counter, key=key), []
    for t1, t2 in calls:
        d = dt * period
        sv = umat(np.zeros(6), np.zeros(6), statev=sv, kinc=5, time=(t1 - d, t2 - d), dtime=d)[1]
        out.append((sv[19], sv[13]))
    assert int(eh.errstat) == 0
    return out


@pytest.mark.parametrize("dt", [0.0, 1e-3, 0.7])
@pytest.mark.parametrize("calls,period,key0,key", [
    ([(1.0 - 5e-10, 1.0 - 5e-10), (1.0, 1.0)], 1.0, 0.0, 1.0),                     # r 1 - 5e-10, then 1
    ([(2000.0 - 1e-6, 2000.0 - 1e-6), (2000.0, 2000.0)], 1.0, 1999.0, 2000.0),      # 1e-6 s apart at 2000
    ([(1.0 - 5e-10, 1.0 - 5e-10), (1.0, 1.0), (1.0 + 1e-12, 1.0 + 1e-12)], 1.0, 0.0, 1.0),
    ([(0.6 * (1.0 - 3e-10), 7.6), (0.6, 7.6 + 1e-10), (0.6 * (1.0 + 4e-10), 7.6 + 2e-10)], 0.6, 7.0, 7.6),
])
def test_a_multiple_met_by_several_increment_ends_is_counted_once(calls, period, key0, key, dt):
    """Increments that end within the tolerance of one multiple (a burst of
    tiny increments at it, or the drift of a long analysis): the first
    counts it and keeps its total time in slot 14 (the total time less the
    step time plus the multiple); the others find it there."""
    out = run_calls(calls, period, key=key0, dt=dt)
    assert [c for c, _ in out] == [3.0] * len(calls)
    assert out[-1][1] == pytest.approx(key, rel=1e-9)


def test_the_key_lets_the_next_multiple_count_and_is_free_of_the_step_restart():
    # the next multiple counts; a later step's start counts the previous
    # step's last period unless that period was counted already
    out = run_calls([(1.0, 1.0), (2.0, 2.0), (0.0, 2.5), (0.5, 3.0), (0.0, 3.0)], counter=2.0)
    assert [c for c, _ in out] == [3.0, 4.0, 5.0, 5.0, 6.0]
    assert [k for _, k in out] == [1.0, 2.0, 2.5, 2.5, 3.0]


def test_a_step_whose_last_increment_starts_within_the_tolerance_of_its_end():
    """Two steps of three periods; the first ends with an increment of 1e-10
    periods: the increment before it ends within the tolerance of the third
    period and counts it, the tiny last one and the second step's start
    (step time 0, total time at that end) do not count it again: the count
    of one step of six periods."""
    p, n = 0.25, 10
    first = np.concatenate([np.arange(3 * n) * p / n, [3 * p * (1 - 1e-10), 3 * p]])
    second = np.arange(3 * n + 1) * p / n
    sv, counter = cycle_run(None, p, steps=[first, second], trace=True)
    assert counter[3 * n - 2] == 3.0                               # short of the third period
    assert counter[3 * n - 1] == counter[3 * n] == counter[3 * n + 1] == 4.0
    assert sv[19] == 7.0 == cycle_run(np.arange(6 * n + 1) * p / n, p)[19]


def host_run(steps, period, unit=1, summed=False, algo=1, strain=None, record=None, first=1, total=Fr(0),
             entry="umat", cutbacks=()):
    """A host's history: `steps` lists each step's increment starts from step
    time 0 to the step's end (exact fractions of the period); the times go
    in as `unit` (the period in that unit), exact or with the step time
    summed increment by increment in floats; a restarted job passes its
    `record`, `first` step and `total` time (in periods).  `entry`
    "usermat" drives `usermat_resin` with a time that runs on across the
    steps.  Before the increments numbered in `cutbacks` an attempt of twice
    the increment fails: the host discards its record and repeats from the
    saved one.  The calls (exact step time, total time and increment) and
    the record after each call."""
    p = Fr(period) * Fr(unit)
    nsteps = first - 1 + len(steps)
    sd.cycleprops = F(np.column_stack([cycle_column(algo=algo, period=float(p), tcalc=float(50 * p))] * nsteps))
    _taviro.jobdata.nsteps = nsteps
    total = total * p
    calls, records, sv, ftotal, kinc = [], [], record, float(total), 1

    def point(sv, t1, t2, dt, step, e):
        if entry == "umat":
            return umat(e, np.zeros(6), statev=sv, kinc=kinc, time=(t1, t2), dtime=dt, step=step)[1]
        return usermat(np.zeros(6), np.zeros(22) if sv is None else sv, e, np.zeros(6), ldstep=step, time=t2,
                       dtime=dt)[1]

    for step, ts in enumerate(steps, start=first):
        ts = [Fr(t) * p for t in ts]
        fstep = 0.0
        for a, b in zip(ts[:-1], ts[1:]):
            t1 = fstep if summed else float(a)
            t2 = ftotal if summed else float(total)
            e = np.zeros(6) if strain is None else strain(a / p)
            if kinc in cutbacks:
                point(None if sv is None else sv.copy(), t1, t2, 2 * float(b - a), step, e)
            sv = point(sv, t1, t2, float(b - a), step, e)
            calls.append((a, total, b - a))
            records.append(sv.copy())
            total += b - a
            fstep += float(b - a)
            ftotal += float(b - a)
            kinc += 1
    assert int(eh.errstat) == 0
    return calls, np.array(records)


def check_counts(steps, period=1, unit=1, summed=False, entry="umat", cutbacks=()):
    """The counter (slot 20) after every call against the count in exact
    fractions (through `usermat_resin` the multiples of the running time);
    the counter at the end."""
    calls, rec = host_run(steps, period, unit, summed, entry=entry, cutbacks=cutbacks)
    if entry == "usermat":
        calls = [(t2, t2, dt) for _, t2, dt in calls]
    want = 1 + np.cumsum(exact_counts(calls, Fr(period) * Fr(unit)))
    np.testing.assert_array_equal(rec[:, 19], want)
    return rec[-1, 19]


def decimals(*xs):
    return [Fr(str(x)) for x in xs]


HISTORIES = {   # increment starts of each step, in periods, then the step's end
    "passed multiples": ([decimals(0, 0.6, 2.4, 2.9, 3)], 4),
    "a jump over three": ([decimals(0, 0.5, 3.5, *np.round(np.arange(3.6, 4.95, 0.1), 1), 5)], 6),
    "a burst at the job start": ([decimals(0, 1e-12, 2e-12, 3e-12, *np.round(np.arange(0.05, 0.96, 0.05), 2), 1)], 2),
    "998 periods at once": ([decimals(0, 1.5, 999.5, 1000)], 1001),
    "uneven increments": ([decimals(0, 1.13, 4.06, 5.12, 6)], 7),
    "a later step": ([decimals(0, 0.5, 1), decimals(0, 0.7, 1.4, 2.1, 2.2, 3)], 5),
    "three steps": ([decimals(0, 0.4, 1.3, 2), decimals(0, 0.9, 2.7, 3), decimals(0, 0.25, 1.75, 2.5)], 8),
    "one increment over four periods": ([decimals(0, 4.3)], 5),
    "steps of whole and broken periods": ([decimals(0, 1.5, 2.75, 5), decimals(0, 3), decimals(0, 3.5, 7)], 16),
}


@pytest.mark.parametrize("name", HISTORIES)
@pytest.mark.parametrize("unit", [1, Fr(1, 1000), 3600], ids=["s", "ms", "h"])
@pytest.mark.parametrize("summed", [False, True], ids=["exact", "summed"])
def test_every_multiple_reached_counts_once(name, unit, summed):
    """Every multiple an increment reaches counts at its end, once, and the
    job's start does not (the counter, slot 20, starts at 1): the multiple
    that ends a step counts with the step's last increment, the job's first
    increment counts what it passes, the job's last increment too."""
    steps, counter = HISTORIES[name]
    assert check_counts(steps, Fr(7, 10), unit, summed) == counter


@pytest.mark.parametrize("period", ["0.001", "0.2", "60", "3600"])
@pytest.mark.parametrize("summed", [False, True], ids=["exact", "summed"])
@pytest.mark.parametrize("entry", ["umat", "usermat"])
def test_three_steps_count_the_periods_complete_at_each_increment_end(period, summed, entry):
    """Steps of 5, 3 and 7 periods (1.0, 0.6 and 1.4 s at a period of 0.2
    s), increments of 1.5, 1.25 and 2.25 periods, then 3, then 3.5 and 3.5:
    1, 2, 5, 8, 11 and 15 periods are complete at the ends of the
    increments, in any time unit, through either entry."""
    steps = [decimals(0, 1.5, 2.75, 5), decimals(0, 3), decimals(0, 3.5, 7)]
    calls, rec = host_run(steps, Fr(period), summed=summed, entry=entry)
    np.testing.assert_array_equal(rec[:, 19], [2, 3, 6, 9, 12, 16])


def random_steps(rng, smallest=10, largest=10000):
    """One to three steps of 5 to 30 increments of smallest to largest
    thousandths of a period (exact fractions)."""
    steps = []
    for _ in range(rng.integers(1, 4)):
        ts = [Fr(0)]
        for _ in range(rng.integers(5, 30)):
            ts.append(ts[-1] + Fr(int(rng.integers(smallest, largest + 1)), 1000))
        steps.append(ts)
    return steps


@pytest.mark.parametrize("seed", range(12))
@pytest.mark.parametrize("unit", [1, Fr(1, 1000), Fr(1, 60), Fr(1, 3600)], ids=["s", "ms", "min", "h"])
@pytest.mark.parametrize("entry", ["umat", "usermat"])
def test_random_histories_count_as_the_exact_fractions(seed, unit, entry):
    """Random increments of 0.01 to 10 periods in one to three steps, times
    exact and summed, some increments cut back (an attempt of twice the
    increment discarded), the period 0.37 s in s, ms, min or h: the counter
    after every call is that of the count in fractions of the multiples
    complete at the increment's end."""
    rng = np.random.default_rng(seed)
    steps = random_steps(rng)
    ninc = sum(len(ts) - 1 for ts in steps)
    cutbacks = set(rng.choice(np.arange(1, ninc + 1), size=ninc // 4, replace=False).tolist())
    for summed in (False, True):
        check_counts(steps, Fr(37, 100), unit, summed, entry, cutbacks)


@pytest.mark.parametrize("attempt", [1.5, 0.5, 3.0])
def test_a_cutback_over_a_multiple_counts_it_once(attempt):
    """An increment from 1.7 over the multiple 2 fails and is cut back to
    0.5: the host calls again from the record at the increment's start; the
    counts are those of the history without the failed attempt."""
    sd.cycleprops = F(cycle_column(algo=1, period=1.0)[:, None])
    sv, starts = None, [0.0, 0.6, 1.7, 2.2, 2.9, 3.4]
    for kinc, (t, end) in enumerate(zip(starts[:-1], starts[1:]), start=1):
        if t == 1.7:
            failed = umat(np.zeros(6), np.zeros(6), statev=sv.copy(), kinc=kinc, time=(t, t), dtime=attempt)[1]
            assert failed[19] == sv[19] + math.floor(1.7 + attempt) - 1    # what it would have counted
        sv = umat(np.zeros(6), np.zeros(6), statev=sv, kinc=kinc, time=(t, t), dtime=end - t)[1]
    calls = [(Fr(str(t)), Fr(str(t)), Fr(str(e)) - Fr(str(t))) for t, e in zip(starts[:-1], starts[1:])]
    assert sv[19] == 1 + sum(exact_counts(calls, Fr(1))) == 4.0


def test_a_restart_at_a_step_start_continues_the_count():
    """A job restarted at the start of its second step (the record as the
    first step left it) counts as the job run through."""
    steps = [decimals(0, 0.4, 1.3, 2.6, 3), decimals(0, 0.9, 2.7, 3)]
    _, through = host_run(steps, 1)
    _, first = host_run(steps[:1], 1)
    assert first[-1][19] == 4.0                  # the step's last increment counted its end
    calls, rest = host_run(steps[1:], 1, record=first[-1], first=2, total=steps[0][-1])
    np.testing.assert_array_equal(rest[-1], through[-1])
    assert rest[-1][19] == 7.0
    # a record written before slot 14 was kept (slot 14 = 0, counter > 1)
    # recounts the multiples of its step that were counted before
    old = first[-1].copy()
    old[13] = 0.0
    sd.cycleprops = F(np.column_stack([cycle_column(algo=1, period=1.0)] * 2))
    sv = umat(np.zeros(6), np.zeros(6), statev=old, kinc=9, time=(2.7, 2.7), dtime=0.1, step=1)[1]
    assert sv[19] == first[-1][19] + 2.0


def replay_life(calls, rec, algo, period=1, njmin=10.0):
    """The life (slot 6) after every call replayed with the library's life
    and jump routines: each multiple a call completes is one cycle with the
    extremes of the calls since the last count and the jump of the cycle
    number it starts from (1 at cycle number 1); for algorithms 1 and 2 the
    jump of `fatigue.cyclecount` at the step time of its multiple.  Life and
    cycles to failure compared at every call; the counter at the end."""
    *_, aw, ew = rs.getresinproperties(ISO, TEMP, 0)
    life, lo, hi, counter, prev = 0.0, np.inf, -np.inf, 1.0, np.zeros(22)
    prev[0] = 1.0
    for ks, sv in zip(counted_multiples(calls, Fr(period)), rec):
        eq = sv[21] / sv[15]
        lo, hi = min(lo, eq), max(hi, eq)
        n, njimp = prev[0], prev[8]                   # as the call reads the record
        dn = 1.0 if n == 1.0 else njimp
        assert sv[19] == counter + len(ks)
        for k in ks:
            nf, step = np.array(0.0), np.array(0.0)
            fat.getfatiguelife(lo, hi, aw, ew, 0.0, 1.0, nf, step, 0)   # nf of the cycle's extremes
            life = min(1.0, life + float(np.float32(dn)) / float(nf))
            if algo <= 3:
                njimp, n = fat.cyclecount(n, 1e7, float(k * Fr(period)), 50.0 * period, float(period), njmin, 1e6,
                                          0.0, 50, 0, 1, 1, algo, 1)
                dn = 1.0 if n == 1.0 else njimp
        if sv[19] > counter:
            lo, hi, counter = np.inf, -np.inf, sv[19]
            assert sv[12] == float(nf)
            if algo <= 3:
                assert (sv[0], sv[8]) == (n, njimp)
        assert sv[5] == pytest.approx(life, rel=1e-12, abs=0.0)
        prev = sv
    return counter, life


def swing(r):
    return np.array([0.004 + 0.003 * np.sin(2.3 * float(r)), -0.001, -0.001, 0.0, 0.0, 0.0])


@pytest.mark.parametrize("algo", [1, 2, 4])
def test_each_cycle_of_a_call_passing_several_works_as_its_own_increment(algo):
    """Increments that pass several multiples: per cycle the life of the
    call's extremes with the jump of the cycle number it starts from, and
    for algorithms 1 and 2 the jump of `fatigue.cyclecount` at the step time
    of its multiple, the last cycle's too: against the sum of the jumps
    over nf replayed with the library's life and jump routines, at every
    call.  Under a held load the record equals that of the same history cut
    at the multiples."""
    coarse = [decimals(0, 0.3, 3.5, 7.25, 12.5, 13)]
    calls, rec = host_run(coarse, 1, algo=algo, strain=swing)
    counter, life = replay_life(calls, rec, algo)
    assert counter == 14.0 and 0.0 < life < 1.0
    cut = [decimals(0, 0.3, 1, 2, 3, 3.5, 4, 5, 6, 7, 7.25, 8, 9, 10, 11, 12, 12.5, 13)]
    _, whole = host_run(cut, 1, algo=algo, strain=lambda r: swing(0))
    _, held = host_run(coarse, 1, algo=algo, strain=lambda r: swing(0))
    for slot in (1, 6, 9, 13, 20) if algo != 4 else (6, 13, 20):
        assert held[-1][slot - 1] == whole[-1][slot - 1]


@pytest.mark.parametrize("seed", range(8))
@pytest.mark.parametrize("algo", [1, 2])
def test_random_histories_work_each_cycle_as_its_own_increment(seed, algo):
    """Random histories of one to three steps, increments of 0.1 to 6
    periods: the life, cycles to failure, cycle number and jump after every
    call as the replay gives them; under a held load the record of the
    history cut at the multiples."""
    rng = np.random.default_rng(100 + seed)
    steps = random_steps(rng, 100, 6000)
    calls, rec = host_run(steps, 1, algo=algo, strain=swing)
    counter, _ = replay_life(calls, rec, algo)
    # each step's multiples from 1 to its end; its start too where the step
    # before did not end on one
    assert counter == 1 + sum(math.floor(ts[-1]) for ts in steps) + sum(
        ts[-1] != math.floor(ts[-1]) for ts in steps[:-1])
    cut = [sorted(set(ts) | set(Fr(k) for k in range(1, math.floor(ts[-1]) + 1))) for ts in steps]
    _, whole = host_run(cut, 1, algo=algo, strain=lambda r: swing(0))
    _, held = host_run(steps, 1, algo=algo, strain=lambda r: swing(0))
    for slot in (1, 6, 9, 13, 20):
        assert held[-1][slot - 1] == whole[-1][slot - 1]


# Loads periodic in the increments: the increment ends of every period at
# the same offsets (in periods), the strain 11 there in units of 2^-12 (sums
# exact), at the multiples the mean of its neighbours; usermat steps end at
# the listed increment ends.
PERIODIC = {
    "two per period": ((Fr(1, 4), Fr(3, 4)), (6, 2), (9,)),
    "three uneven": ((Fr(3, 32), Fr(3, 16), Fr(27, 32)), (10, 4, 30), (7, 20)),
    "five, even": ((Fr(1, 8), Fr(3, 8), Fr(1, 2), Fr(5, 8), Fr(7, 8)), (3, 9, 14, 7, 1), (4, 33)),
    "four, peak late": ((Fr(1, 64), Fr(9, 32), Fr(43, 64), Fr(13, 16)), (2, 8, 14, 40), (13, 30)),
}


def periodic_run(offsets, values, splits, algo, unit, entry, cut):
    """Twelve periods of the periodic load and the increment that passes the
    twelfth multiple (through `usermat_resin` in the steps of `splits`,
    through `umat_resin` in one step), or the same history cut at the
    multiples: the life, cycles to failure, cycle number and jump when the
    counter first reaches each value."""
    u = 2.0 ** -12
    ends = [k + o for k in range(12) for o in offsets] + [12 + offsets[0]]
    at = dict(zip(offsets, values))
    at[Fr(0)] = (values[0] + values[-1]) / 2

    def strain(t):
        return np.array([at[t - math.floor(t)] * u, 0.0, 0.0, 0.0, 0.0, 0.0])

    bounds = [0, *splits, len(ends)] if entry == "usermat" else [0, len(ends)]
    steps, t0 = [], Fr(0)
    for lo, hi in zip(bounds[:-1], bounds[1:]):
        step = ends[lo:hi]
        if cut:
            step = sorted(set(step) | {Fr(k) for k in range(math.floor(t0) + 1, math.floor(step[-1]) + 1)})
        steps.append((t0, step))
        t0 = step[-1]
    p = Fr(unit)
    sd.cycleprops = F(np.column_stack([cycle_column(algo=algo, period=float(p), tcalc=float(20 * p), njmin=3.0,
                                                    maxcycle=1e6)] * len(steps)))
    sd.cycles = F(np.tile(np.arange(2.0, 302.0, 5.0)[:, None], (1, len(steps))))
    _taviro.jobdata.nsteps = len(steps)
    sv, kinc, e, seen = None, 1, strain(Fr(0)), {}
    for step, (t0, step_ends) in enumerate(steps, start=1):
        a = t0
        for b in step_ends:
            de = strain(b) - e
            if entry == "umat":
                sv = umat(e, de, statev=sv, kinc=kinc, time=(float((a - t0) * p), float(a * p)),
                          dtime=float((b - a) * p), step=step)[1]
            else:
                sv = usermat(np.zeros(6), np.zeros(22) if sv is None else sv, e, de, ldstep=step,
                             time=float(a * p), dtime=float((b - a) * p))[1]
            seen.setdefault(sv[19], (sv[5], sv[12], sv[0], sv[8]))
            a, e, kinc = b, e + de, kinc + 1
    assert int(eh.errstat) == 0
    return seen


@pytest.mark.parametrize("name", PERIODIC)
@pytest.mark.parametrize("algo", [1, 2, 3, 5])
@pytest.mark.parametrize("unit", [1, Fr(37, 100)], ids=["1 s", "0.37 s"])
@pytest.mark.parametrize("entry", ["umat", "usermat"])
def test_a_periodic_load_gives_the_per_cycle_life_of_the_history_cut_at_the_multiples(name, algo, unit, entry):
    """Under a load periodic in the increments, whose increments pass the
    multiples (the load there between its neighbours), each cycle's window
    of extremes holds one period's increment ends (the one that passes the
    multiple included), as the same history cut at the multiples holds
    them: life, cycles to failure, cycle number and jump equal at every
    count, to the bit, the history's last multiple counted by its last
    increment."""
    offsets, values, splits = PERIODIC[name]
    whole = periodic_run(offsets, values, splits, algo, unit, entry, cut=False)
    cut = periodic_run(offsets, values, splits, algo, unit, entry, cut=True)
    assert max(whole) == 13.0 and 0.0 < whole[13.0][0] < 1.0
    assert whole == cut


@pytest.mark.parametrize("per_cycle", [1, 2, 4])
@pytest.mark.parametrize("unit", [1, Fr(1, 1000), Fr(1, 3600)], ids=["s", "ms", "h"])
@pytest.mark.parametrize("summed", [False, True], ids=["exact", "summed"])
def test_global_jump_window_in_exact_fractions(per_cycle, unit, summed):
    """The global jump (slot 21) after every call against the window in
    fractions: r = step time / period above counter - 1 and at most the
    counter as the call finds it (the multiples up to the increment's
    start), the counter not yet jumped, total time not 0; never in a later
    step.  One increment per cycle never jumps, in any unit and with summed
    times."""
    p = Fr(7, 10)
    steps = [[Fr(k, per_cycle) for k in range(45 * per_cycle + 1)], [Fr(k, 2) for k in range(9)]]
    calls, rec = host_run(steps, p, unit, summed, algo=4)
    found = 1 + np.cumsum([0] + exact_counts(calls, p * Fr(unit))[:-1])
    jumps, want = 0, []
    for (t1, t2, _), c in zip(calls, found):
        r = t1 / (p * Fr(unit))
        if c - 1 < r <= c and c != jumps and t2 != 0:
            jumps += 1
        want.append(jumps)
    np.testing.assert_array_equal(rec[:, 20], want)
    assert want[-1] == (0 if per_cycle == 1 else 45)


def test_completed_cycle_adds_fatigue_life_and_jumps():
    sd.cycleprops = F(cycle_column(algo=1, njmin=25.0)[:, None])
    sv0 = cycle_state(3.0, lo=0.1, hi=0.5, life=0.2, n=7.0, njimp=4.0)
    stress, sv, _ = umat(np.zeros(6), np.zeros(6), statev=sv0, kinc=5, time=(2.0, 2.0))
    *_, aw, ew = rs.getresinproperties(ISO, TEMP, 0)
    nf, life = np.array(0.0), np.array(0.2)
    fat.getfatiguelife(0.0, 0.5, aw, ew, 0.0, 4.0, nf, life, 0)   # the call's stress is 0: smallest 0
    assert sv[12] == float(nf)
    assert sv[5] == float(life)
    assert sv[11] == pytest.approx((1 - float(life)) * float(nf))
    assert sv[0] == 7.0 + 25.0 and sv[8] == 25.0
    assert sv[17] == 0.0


def test_life_reaching_one_marks_failure():
    sd.cycleprops = F(cycle_column(algo=1, njmin=1e6)[:, None])
    sv0 = cycle_state(3.0, lo=0.1, hi=0.9, life=0.5, n=7.0, njimp=1e6)
    stress, sv, _ = umat(np.zeros(6), np.zeros(6), statev=sv0, kinc=5, time=(2.0, 2.0))
    assert sv[5] == 1.0
    assert sv[17] == 1.0 and sv[11] == HUGE
    pe = iso_peprops(1)
    assert sv[3] == pytest.approx(0.05 * pe[0])   # degraded by the new life
    # the next increment computes its stress with the degraded properties
    stress2, sv2, _ = umat(STRAIN, DSTRAIN, statev=sv, kinc=6, time=(2.1, 2.1))
    pe[0] *= 0.05
    pe[1] = 0.0
    np.testing.assert_allclose(stress2, el.getstressfromisotropicviscoelasticity(F(STRAIN + DSTRAIN), pe, 3),
                               rtol=1e-12)


def test_fatigue_tag_without_step_switch_runs_the_cycle_path_with_stepflag_0():
    sd.cycleprops = F(cycle_column(fatigue=0.0, algo=1, njmin=25.0)[:, None])
    name = "x" * 28 + "_FATIGUE"
    sv = umat(np.zeros(6), np.zeros(6), statev=cycle_state(3.0, n=7.0, njimp=4.0), kinc=5, time=(2.0, 2.0),
              name=name)[1]
    assert sv[19] == 4.0
    assert sv[0] == 1.0 and sv[8] == 1.0   # stepflag 0: n = njimp = 1
    sv = umat(np.zeros(6), np.zeros(6), statev=cycle_state(3.0, n=7.0, njimp=4.0), kinc=5, time=(2.0, 2.0),
              name="x" * 27 + "_FATIGUE")[1]
    assert sv[19] == 3.0


@pytest.mark.parametrize("t1, dt, counted, stored", [
    (3.5, 0.1, 0, True),      # in the window (3, 4], no multiple reached
    (3.5, 0.6, 1, True),      # the jump, then the cycle at 4 with the new jump
    (3.5, 2.6, 3, True),
    (0.5, 0.6, 1, False),     # a step time of at most one period: the jump is not stored
])
def test_global_cycle_jump_with_dnf(t1, dt, counted, stored):
    """Algorithm 4 takes the jump `shokriehdata.dnf` (the step card's row 9
    does not act), before the cycles the increment completes: they take the
    new jump where it is stored, the record's where it is not."""
    sd.cycleprops = F(cycle_column(algo=4, njzul=5.0, maxcycle=1e9)[:, None])
    sd.dnf = 41.6
    counter = math.floor(t1) + 1.0
    sv0 = cycle_state(counter, n=7.0, njimp=3.0, key=counter - 1.0)
    sv0[20] = counter - 1.0
    sv = umat(np.zeros(6), np.zeros(6), statev=sv0, kinc=5, time=(t1, t1), dtime=dt)[1]
    assert sv[19] == counter + counted and sv[20] == counter
    njimp, n = fat.cyclecount(7.0, 1e9, t1, 10.0, 1.0, 10.0, 1e6, 41.6, 10, 0, 1, 1, 4, 1)
    assert (njimp, n) == (42.0, 49.0)
    assert (sv[8], sv[0]) == ((42.0, 49.0) if stored else (3.0, 7.0))
    *_, aw, ew = rs.getresinproperties(ISO, TEMP, 0)
    nf, life = np.array(0.0), np.array(0.0)
    for _ in range(counted):   # the call's stress is 0: smallest 0
        fat.getfatiguelife(0.0, 0.5, aw, ew, 0.0, 42.0 if stored else 3.0, nf, life, 0)
    assert sv[5] == float(life) and (sv[5] > 0.0) == (counted > 0)
    # once slot 21 has caught up with slot 20 the window gives no further jump
    sv0[20] = counter
    sv = umat(np.zeros(6), np.zeros(6), statev=sv0, kinc=5, time=(t1, t1), dtime=dt)[1]
    assert sv[20] == counter and sv[0] == 7.0


def test_algorithm_5_keeps_the_cycle_number_whatever_the_cycle_table_holds():
    """The resin never reads the cycle numbers of `shokriehdata.cycles`
    (where the job control puts the message file's): under algorithm 5 its
    cycles keep the cycle number and the jump of the record."""
    sd.cycleprops = F(cycle_column(algo=5, maxcycle=1e9)[:, None])
    sd.cycles = F([[5000.0]])
    sv0 = cycle_state(3.0, n=7.0, njimp=3.0, key=2.0)
    sv = umat(np.zeros(6), np.zeros(6), statev=sv0, kinc=5, time=(2.0, 2.0), dtime=3.0)[1]
    assert sv[19] == 6.0 and (sv[0], sv[8]) == (7.0, 3.0)
    assert int(eh.errstat) == 0


# Many cycles in one call.  A record at counter 3 whose last count took the
# multiple at 2, cycle number 7 and jump 3, cycle extremes (0.1, 0.05); a
# call from step time 2 over m periods with stress 0 (smallest 0).
ALIKE = {   # cycle column, material name, jump of the later cycles, cycle number and jump after the call
    "algorithm 1": (dict(algo=1, njmin=2.0), "RESIN", 2.0, lambda m: (7.0 + 2.0 * m, 2.0)),
    "algorithm 4": (dict(algo=4), "RESIN", 3.0, lambda m: (7.0, 3.0)),
    "algorithm 5": (dict(algo=5), "RESIN", 3.0, lambda m: (7.0, 3.0)),
    "outside a fatigue step": (dict(fatigue=0.0, algo=2), "x" * 28 + "_FATIGUE", 1.0, lambda m: (1.0, 1.0)),
    "outside, algorithm 4": (dict(fatigue=0.0, algo=4), "x" * 28 + "_FATIGUE", 3.0, lambda m: (7.0, 3.0)),
}


def many_cycles(case, m, hi=0.05, life=0.2):
    column, name, _, _ = ALIKE[case]
    sd.cycleprops = F(cycle_column(maxcycle=1e30, **column)[:, None])
    sv0 = cycle_state(3.0, lo=0.1, hi=hi, life=life, n=7.0, njimp=3.0, key=2.0)
    sv = umat(np.zeros(6), np.zeros(6), statev=sv0, kinc=5, time=(2.0, 2.0), dtime=float(m), name=name)[1]
    assert int(eh.errstat) == 0
    *_, aw, ew = rs.getresinproperties(ISO, TEMP, 0)
    nf, one = np.array(0.0), np.array(0.0)
    fat.getfatiguelife(0.0, hi, aw, ew, 0.0, 1.0, nf, one, 0)
    return sv, float(nf)


@pytest.mark.parametrize("m", [1001, 12345, 10 ** 6, 10 ** 8])
@pytest.mark.parametrize("case", ALIKE)
def test_many_alike_cycles_in_closed_form(case, m):
    """Beyond 1000 cycles in one call the alike cycles are summed: the life
    within 1e-12 of the exact sum of the same single-precision terms (the
    first cycle's jump, then m - 1 times the later cycles'), the cycle
    number as the per-cycle loop leaves it, the counter and the key of the
    m multiples."""
    sv, nf = many_cycles(case, m)
    j1, j = float(np.float32(3.0)), float(np.float32(ALIKE[case][2]))
    exact = min(Fr(1), Fr(0.2) + Fr(j1) / Fr(nf) + (m - 1) * Fr(j) / Fr(nf))
    assert abs(Fr(sv[5]) - exact) <= Fr(1, 10 ** 12) * exact
    assert abs(Fr(sv[5]) - exact) <= 4 * Fr(np.spacing(sv[5]))       # a few units in the last place
    assert sv[12] == nf and sv[19] == 3.0 + m and sv[13] == 2.0 + m
    assert (sv[0], sv[8]) == ALIKE[case][3](m)
    assert sv[7] == -HUGE and sv[18] == HUGE
    if sv[5] < 1.0:
        assert sv[11] == (1.0 - sv[5]) * nf and sv[17] == 0.0
    else:
        assert sv[11] == HUGE and sv[17] == 1.0


@pytest.mark.parametrize("m", [1, 2, 999, 1000, 1001, 3000])
@pytest.mark.parametrize("case", ["algorithm 1", "algorithm 4", "outside a fatigue step"])
def test_up_to_a_thousand_cycles_are_worked_one_by_one(case, m):
    """Up to 1000 cycles in one call the cycles are worked in turn: the life
    that of `fatigue.getfatiguelife` called once per cycle, to the bit;
    beyond, the closed form stays within the loop's rounding of it (half a
    unit in the last place per cycle)."""
    sv, nf = many_cycles(case, m, hi=0.3)
    *_, aw, ew = rs.getresinproperties(ISO, TEMP, 0)
    life, nfa = np.array(0.2), np.array(0.0)
    for c in range(m):
        fat.getfatiguelife(0.0, 0.3, aw, ew, 0.0, 3.0 if c == 0 else ALIKE[case][2], nfa, life, 0)
    if m <= 1000:
        assert sv[5] == float(life)
    else:
        assert abs(sv[5] - float(life)) <= m * np.spacing(float(life)) / 2
    assert 0.2 < sv[5] < 1.0 and (sv[0], sv[8]) == ALIKE[case][3](m)


@pytest.mark.parametrize("hi", [0.9, 0.0])
def test_closed_form_life_reaches_one_or_stays(hi):
    """A life that the summed cycles take past 1 stops at 1 and marks the
    point failed; cycles of no amplitude (cycles to failure infinite) add
    nothing."""
    sv, nf = many_cycles("algorithm 1", 10 ** 6, hi=hi, life=0.5)
    if hi == 0.9:
        assert sv[5] == 1.0 and sv[17] == 1.0 and sv[11] == HUGE
    else:
        assert math.isinf(nf) and sv[5] == 0.5 and sv[17] == 0.0


@pytest.mark.parametrize("algo", [2, 3])
def test_a_call_over_too_many_cycles_that_change_their_jump_is_refused(algo):
    """Algorithms 2 and 3 change the jump with the time of every cycle: a
    call over more than 1e7 periods records -2 and leaves the cycle slots
    of the record as they were (the stress is still computed)."""
    sd.cycleprops = F(cycle_column(algo=algo, maxcycle=1e30)[:, None])
    sv0 = cycle_state(3.0, n=7.0, njimp=3.0, key=2.0)
    stress, sv, _ = umat(STRAIN, DSTRAIN, statev=sv0, kinc=5, time=(2.0, 2.0), dtime=1e7 + 1.5)
    assert int(eh.errstat) == -2
    assert bytes(eh.errstring[()]).decode().rstrip() == (
        "umat_resin: more than 1e7 load cycles in one call under jump algorithm 2 or 3")
    for slot in (1, 6, 9, 12, 13, 14, 20, 21):
        assert sv[slot - 1] == sv0[slot - 1]
    s_ref = umat(STRAIN, DSTRAIN, statev=sv0, kinc=5, time=(2.0, 2.0), dtime=0.1)[0]
    np.testing.assert_array_equal(stress, s_ref)


# ---------------------------------------------------------------------------
# Model 4: the equivalent plastic strain lives in slot 11.

def model4(strain, dstrain, sv, **kw):
    md.modelid = 4
    return umat(strain, dstrain, statev=sv, props=PLAST, **kw)


def test_model4_stores_the_laws_plastic_strain_and_starts_from_it(capfd):
    big = np.array([0.03, -0.01, -0.01, 0.0, 0.0, 0.0])
    stress, sv, c = model4(np.zeros(6), big, None)
    s_ref, c_ref, eq_ref = reference_stress(4, np.zeros(6), big, eq=0.0)
    np.testing.assert_allclose(stress, s_ref, rtol=1e-12)
    assert eq_ref > 0.0 and sv[10] == eq_ref
    assert sv[12] == 0.0
    # a second call with slot 11 set starts from that plastic strain
    sv2 = np.zeros(22)
    sv2[0], sv2[19], sv2[10] = 1.0, 1.0, 0.04
    stress2, out2, _ = model4(np.zeros(6), big, sv2, kinc=3)
    s_ref2, _, eq_ref2 = reference_stress(4, np.zeros(6), big, eq=0.04)
    np.testing.assert_allclose(stress2, s_ref2, rtol=1e-12)
    assert out2[10] == eq_ref2 and eq_ref2 > 0.04
    capfd.readouterr()


# The host's strains carry engineering shear: model 4's tangent and energy in
# that measure (G at 313 K interpolated between 1100 and 950: 1050).
G313 = 1100.0 + (950.0 - 1100.0) * (TEMP - 293.0) / 60.0
ELASTIC_STRAIN = np.array([2e-4, -1e-4, 5e-5, 3e-4, -2e-4, 1e-4])


@pytest.mark.parametrize("n", [6, 4])
def test_model4_elastic_tangent_is_the_derivative_of_its_stress(n, capfd):
    strain, dstrain = ELASTIC_STRAIN[:n] / 2, ELASTIC_STRAIN[:n] / 2
    start = np.array([3.0, -1.0, 0.5, 2.0, -1.5, 0.7])[:n]
    stress, sv, tangent = model4(strain, dstrain, None, stress=start)
    assert sv[10] == 0.0 and int(eh.errstat) == 0          # elastic
    h = 1e-7
    num = np.empty((n, n))
    for j in range(n):
        up, dn = dstrain.copy(), dstrain.copy()
        up[j] += h
        dn[j] -= h
        num[:, j] = (model4(strain, up, None, stress=start)[0] - model4(strain, dn, None, stress=start)[0]) / (2 * h)
    capfd.readouterr()
    np.testing.assert_allclose(tangent, num, rtol=0, atol=1e-9 * np.abs(num).max())
    assert tangent[3, 3] == pytest.approx(G313, rel=1e-14)   # G, not 2 G
    np.testing.assert_array_equal(tangent, tangent.T)


def test_model4_strain_energy_is_half_stress_times_strain(capfd):
    # simple shear: s12 = G gamma12, energy G gamma12^2 / 2
    gamma = np.array([0.0, 0.0, 0.0, 1e-3, 0.0, 0.0])
    stress, sv, _ = model4(np.zeros(6), gamma, None)
    assert stress[3] == pytest.approx(G313 * 1e-3, rel=1e-14)
    assert sv[9] == pytest.approx(0.5 * G313 * 1e-6, rel=1e-14)
    # any elastic strain from rest: half the stress times the strain
    stress, sv, _ = model4(np.zeros(6), ELASTIC_STRAIN, None)
    capfd.readouterr()
    assert sv[10] == 0.0
    assert sv[9] == pytest.approx(0.5 * stress @ ELASTIC_STRAIN, rel=1e-13)


def test_model4_plastic_tangent_is_the_laws_with_shear_columns_halved(capfd):
    """After a return the law's (1 - r) D is not the derivative of its
    stress; the host receives it in its own strain measure, still symmetric."""
    big = np.array([0.02, -0.004, -0.004, 0.01, 0.006, -0.003])
    stress, sv, tangent = model4(np.zeros(6), big, None)
    _, law_tangent, eq = reference_stress(4, np.zeros(6), big)
    capfd.readouterr()
    assert sv[10] == eq > 0.0
    np.testing.assert_array_equal(tangent, law_tangent * HALF_SHEAR)
    np.testing.assert_array_equal(tangent, tangent.T)


# Both sets isotropic: G = E / (2 (1 + nut)).
PLAST_ISO = F([3000.0, 3300.0, 3000.0 / 2.7, 0.35, 0.40, 0.3, 80.0, 120.0, 2.0, 1.0, -0.1, 293.0,
               2600.0, 2900.0, 2600.0 / 2.7, 0.35, 0.41, 0.3, 60.0, 100.0, 2.4, 0.9, -0.12, 353.0, 0.05])


def turn_strain(v, rot):
    e = np.array([[v[0], v[3] / 2, v[4] / 2], [v[3] / 2, v[1], v[5] / 2], [v[4] / 2, v[5] / 2, v[2]]])
    e = rot @ e @ rot.T
    return np.array([e[0, 0], e[1, 1], e[2, 2], 2 * e[0, 1], 2 * e[0, 2], 2 * e[1, 2]])


def turn_stress_back(v, rot):
    s = np.array([[v[0], v[3], v[4]], [v[3], v[1], v[5]], [v[4], v[5], v[2]]])
    s = rot.T @ s @ rot
    return np.array([s[0, 0], s[1, 1], s[2, 2], s[0, 1], s[0, 2], s[1, 2]])


@pytest.mark.parametrize("seed", range(4))
def test_model4_turns_with_the_frame_for_an_isotropic_set(seed, capfd):
    from scipy.spatial.transform import Rotation
    rng = np.random.default_rng(seed)
    md.modelid = 4
    de = rng.normal(size=6) * 0.02
    de[0] = abs(de[0]) + 0.03   # positive trace: the tensile constants
    s0, sv0, t0 = umat(np.zeros(6), de, props=PLAST_ISO)
    assert sv0[10] > 0.0
    for _ in range(4):
        rot = Rotation.random(random_state=rng).as_matrix()
        s, sv, t = umat(np.zeros(6), turn_strain(de, rot), props=PLAST_ISO)
        np.testing.assert_allclose(turn_stress_back(s, rot), s0, atol=1e-5 * np.abs(s0).max())
        assert sv[10] == pytest.approx(sv0[10], rel=1e-6)
        # the tangent turns as a stiffness of engineering strains
        tsig = np.column_stack([turn_stress_back(np.eye(6)[k], rot.T) for k in range(6)])
        np.testing.assert_allclose(t, tsig @ t0 @ tsig.T, atol=1e-4 * np.abs(t0).max())
    capfd.readouterr()


def test_model4_monotone_path_converges_as_increments_shrink(capfd):
    target = np.array([0.03, -0.012, -0.012, 0.0, 0.0, 0.0])
    results = []
    for nsteps in (10, 20, 40):
        sv, stress = np.zeros(22), np.zeros(6)
        for k in range(nsteps):
            stress, sv, _ = model4(target * k / nsteps, target / nsteps, sv, stress=stress, kinc=k + 1)
        results.append((stress.copy(), sv[10]))
    capfd.readouterr()
    e1 = np.abs(results[0][0] - results[2][0]).max()
    e2 = np.abs(results[1][0] - results[2][0]).max()
    assert e2 < e1
    assert results[2][1] > 0.0


def test_model4_fatigue_cycle_does_not_change_the_plastic_strain(capfd):
    big = np.array([0.03, -0.01, -0.01, 0.0, 0.0, 0.0])
    sv0 = cycle_state(3.0, n=7.0, njimp=4.0)
    sv0[10] = 0.02
    sd.cycleprops = F(cycle_column(fatigue=0.0)[:, None])
    _, plain, _ = model4(np.zeros(6), big, sv0.copy(), kinc=5, time=(2.0, 2.0))
    sd.cycleprops = F(cycle_column(fatigue=1.0, algo=1)[:, None])
    _, cyc, _ = model4(np.zeros(6), big, sv0.copy(), kinc=5, time=(2.0, 2.0))
    capfd.readouterr()
    assert cyc[19] == 4.0 and cyc[12] > 0.0         # the cycle completed: slot 13 holds Nf
    assert cyc[10] == plain[10] and plain[10] > 0.02


# ---------------------------------------------------------------------------
# Four components, the USERMAT entry, refusals.

def test_four_component_path():
    s4, sv4, t4 = umat(STRAIN[:4], DSTRAIN[:4])
    strain6, d6 = STRAIN.copy(), DSTRAIN.copy()
    strain6[4:] = d6[4:] = 0.0
    s6, sv6, t6 = umat(strain6, d6)
    assert s4.shape == (4,) and t4.shape == (4, 4)
    np.testing.assert_array_equal(s4, s6[:4])
    np.testing.assert_array_equal(t4, t6[:4, :4])
    np.testing.assert_array_equal(sv4, sv6)


def usermat(stress, ustatev, strain, dstrain, ldstep=1, time=0.5, elemid=5, dtime=0.1):
    n = len(stress)
    stress = F(stress)
    ustatev = F(ustatev)
    out = top.usermat_resin(1, elemid, 1, 1, 1, ldstep, 1, 3, n - 3, time, dtime, TEMP, 0.0, stress, ustatev,
                            np.array(0.0), np.array(0.0), np.array(0.0), F(strain), F(dstrain), F(np.zeros(n)), ISO,
                            F(np.zeros(3)), 0.0, F(np.eye(3)), F(np.eye(3)), F(np.zeros(2)), 0, 0, 0, 0, 0, 0, 0,
                            0)
    return stress, ustatev, out


def test_usermat_passes_the_wrapper_name_so_no_tag_acts():
    strain = np.array([0.05, 0.0, 0.0, 0.0, 0.0, 0.0])   # fails by the Ha criterion when tagged
    stress, sv, out = usermat(np.zeros(6), np.zeros(22), strain, np.zeros(6))
    s_ref, sv_ref, _ = umat(strain, np.zeros(6), name="ABQ_WRAPPER")
    np.testing.assert_allclose(stress, s_ref, rtol=1e-14)
    np.testing.assert_array_equal(sv, sv_ref)
    assert sv[2] == 0.0 and sv[17] == 0.0
    s_tag, sv_tag, _ = umat(strain, np.zeros(6), name="123456789_GPHA")
    assert sv_tag[17] == 1.0
    assert int(eh.errstat) == 0


def test_usermat_runs_the_cycle_path_by_the_step_switch():
    sd.cycleprops = F(cycle_column(algo=1, njmin=25.0)[:, None])
    stress, sv, _ = usermat(np.zeros(6), cycle_state(3.0, n=7.0, njimp=4.0), np.zeros(6), np.zeros(6), time=2.0)
    assert sv[19] == 4.0 and sv[0] == 32.0


def test_usermat_counts_every_multiple_on_the_step_time():
    """The USERMAT adapter passes the largest double as the total time: the
    count runs on the time `usermat_resin` gets, each multiple once, at the
    end of the increment that reaches it (the count in fractions with that
    time as the total time)."""
    sd.cycleprops = F(cycle_column(algo=1, period=0.7)[:, None])
    times = decimals(0, 0.3, 0.7, 0.9, 2.2, 2.8, 3.5, 3.6, 6.4, 7.0)
    calls = [(a, a, b - a) for a, b in zip(times[:-1], times[1:])]
    u, counters = np.zeros(22), []
    for t, _, dt in calls:
        u = usermat(np.zeros(6), u, np.zeros(6), np.zeros(6), time=float(t), dtime=float(dt))[1]
        counters.append(u[19])
    assert int(eh.errstat) == 0
    np.testing.assert_array_equal(counters, 1 + np.cumsum(exact_counts(calls, Fr(7, 10))))
    assert counters[-1] == 11.0


@pytest.mark.parametrize("restart", [False, True])
def test_usermat_time_must_run_on_across_load_steps(restart):
    """Two load steps of three periods: a time that runs on counts six
    periods; one that restarts with the step counts only the first step's
    (the multiples of the second lie at or before those counted)."""
    sd.cycleprops = F(np.column_stack([cycle_column(algo=1, period=1.0)] * 2))
    _taviro.jobdata.nsteps = 2
    u = np.zeros(22)
    for step in (1, 2):
        for k in range(6):
            t = 0.5 * k + (0.0 if restart or step == 1 else 3.0)
            u = usermat(np.zeros(6), u, np.zeros(6), np.zeros(6), ldstep=step, time=t, dtime=0.5)[1]
    assert int(eh.errstat) == 0
    assert u[19] == (4.0 if restart else 7.0)


@pytest.mark.parametrize("n", [3, 5])
def test_other_component_counts_are_refused(n):
    stress = np.arange(1.0, n + 1)
    s, sv, t = umat(np.full(n, 0.001), np.full(n, 0.001), stress=stress.copy())
    assert int(eh.errstat) == -2
    np.testing.assert_array_equal(s, stress)
    np.testing.assert_array_equal(sv, 0.0)


def test_too_few_state_variables_warn_and_write_nothing(capfd):
    sv = np.arange(1.0, 22.0)
    s, out, t = umat(STRAIN, DSTRAIN, statev=sv.copy(), nstatv=21, stress=np.ones(6), name="MYRESIN")
    text = capfd.readouterr().out
    assert text == " WARNING: Too less nstatev allocated for material " + "MYRESIN".ljust(80) + "\n"
    assert int(eh.errstat) == -2
    np.testing.assert_array_equal(out, sv)
    np.testing.assert_array_equal(s, 1.0)
    eh.rsxerr(True)
    umat(STRAIN, DSTRAIN, statev=sv.copy(), nstatv=21, kinc=2)
    assert capfd.readouterr().out == "" and int(eh.errstat) == -2


@pytest.mark.parametrize("model", [-1, 8, 2147483647])
def test_unknown_model_id_is_refused(model):
    md.modelid = model
    stress = np.arange(1.0, 7.0)
    sv0 = np.full(22, 0.5)
    n = 6
    s = F(stress.copy())
    out = top.umat_resin(s, F(sv0), 0.0, 0.0, 0.0, 0.0, F(np.zeros(n)), F(np.zeros(n)), 0.0, F(STRAIN), F(DSTRAIN),
                         F([0.5, 0.5]), 0.1, TEMP, 0.0, F([0.0]), F([0.0]), "R", 3, 3, ISO, F(np.zeros(3)),
                         F(np.eye(3)), 1.0, 1.0, F(np.eye(3)), F(np.eye(3)), 5, 1, 1, 1, F([1, 1, 0, 0], I32), 2)
    assert int(eh.errstat) == -2
    np.testing.assert_array_equal(s, stress)
    np.testing.assert_array_equal(out[0], sv0)
    np.testing.assert_array_equal(out[1], 0.0)


@pytest.mark.parametrize("table, step, name", [
    (cycle_column()[:, None], 2, "x" * 28 + "_FATIGUE"),     # no column for step 2
    (cycle_column()[:9, None], 1, "R"),                      # nine rows
    (np.tile(cycle_column()[:, None], (1, 2)), 0, "R"),      # step 0
    (None, 1, "x" * 28 + "_FATIGUE"),                        # fatigue without a cycle table
])
def test_cycle_table_without_the_steps_column_is_refused(table, step, name):
    sd.cycleprops = None if table is None else F(table)
    stress, sv, _ = umat(STRAIN, DSTRAIN, statev=cycle_state(3.0), kinc=5, time=(2.0, 2.0), step=step, name=name)
    assert int(eh.errstat) == -2
    assert sv[19] == 3.0                                      # no cycle path
    np.testing.assert_allclose(stress, reference_stress(1, STRAIN, DSTRAIN)[0], rtol=1e-12)


def test_without_cycle_table_and_fatigue_nothing_is_recorded():
    sd.cycleprops = None
    umat(STRAIN, DSTRAIN)
    assert int(eh.errstat) == 0


# ---------------------------------------------------------------------------
# Debug block.

def test_debug_block_of_model_1(capfd):
    _taviro.debugdata.edebug = 5
    name = "123456789_GPHA"
    f1 = np.array([[1.01, 0.02, 0.0], [0.0, 0.99, 0.01], [0.0, 0.0, 1.0]])
    md.regularization = F([0.25, 3.0])
    stress, sv, tangent = umat(STRAIN, DSTRAIN, name=name, dfgrd1=f1, time=(0.5, 0.75), kinc=1)
    got = capfd.readouterr().out.splitlines(keepends=True)
    _taviro.debugdata.edebug = 0
    e, nu, num, gamma, degr, xt, xc, npow, aw, ew = rs.getresinproperties(ISO, TEMP, 0)
    end = STRAIN + DSTRAIN
    green = 0.5 * (f1.T @ f1 - np.eye(3))
    d, di1, dmises, *_ = gp.gpha(F(stress), xt, xc, npow)
    eq = np.array(0.0)
    fat.getequivalentfatiguestress(F(stress), xt, xc, npow, eq)
    pe = [e, gamma, nu, num, 1.0, 0.0, 0.0, 0.0]
    exp = [line("-----------------------------"), line("NOEL", 5), line("ModelID", 1), line("Increment", 1),
           line("ENDSTRAN", *end), line("DSTRAN", *DSTRAIN), line("DFGRD0", *np.eye(3).ravel("F")),
           line("DFGRD1", *f1.ravel("F")), line("DFGRD1 transponse", *f1.T.ravel("F")),
           line("Greenendstran", *green.ravel("F")), line("time(1)", 0.5), line("time(1)+dtime", 0.5 + 0.1),
           line("Regularization", 0.25, 3.0),
           line("isFatigue", False), line("d-old", 0.0), line("failure indicator", 0.0),
           # the property routine's own lines
           line("temp", TEMP), line("T1", 293.0), line("T2", 353.0), line("E =", e), line("E =", e),
           line("PEProps", *pe),
           line("STRESS", *stress), line("_GPHA"), line("GPHA Stress auswerten"),
           line("d = ", d), line("failure indicator = ", 0.0), line("OLD DEGR", 0.25), line("DTIME", 0.1),
           line("NEW DEGR", 0.25), line("DegPEProps", *pe), line("DegPSProps", *([0.0] * 9)),
           line("Stress", *stress), line("Equivalent Stress", float(eq)), line("statev(22)", float(eq)),
           line("current xt", xt), line("sdv 3", d), line("statev(8)", float(eq) / xt),
           line("statev(19)", float(eq) / xt),
           line("Numerische Tangente"), line("DDSDDE", *tangent.ravel("F")),
           line("isFatigue", False)]
    assert len(got) == len(exp)
    for g, x in zip(got, exp):
        assert g == x
    assert sv[16] == 0.25


@pytest.mark.parametrize("name", ["123456789_GPHA", "RESIN"])
def test_edebug_0_watches_no_element(capfd, name):
    """Element 0 (a script's default) prints nothing while edebug is 0, in
    the native entry and in the USERMAT entry (its elemid is the element);
    the same element prints once edebug names it."""
    capfd.readouterr()
    umat(STRAIN, DSTRAIN, name=name, noel=0)
    usermat(np.zeros(6), np.zeros(22), STRAIN, DSTRAIN, elemid=0)
    assert capfd.readouterr().out == ""
    for k in (1, 2):
        _taviro.debugdata.edebug = k
        umat(STRAIN, DSTRAIN, name=name, noel=k)
        first = capfd.readouterr().out
        usermat(np.zeros(6), np.zeros(22), STRAIN, DSTRAIN, elemid=k)
        assert first.splitlines()[1] == line("NOEL", k).rstrip("\n")
        assert capfd.readouterr().out.splitlines()[1] == line("NOEL", k).rstrip("\n")


@pytest.mark.parametrize("t1, dt", [(2.0, 0.1), (2.7, 0.1), (2.7, 0.5)])
def test_debug_lines_of_the_cycle_path(capfd, t1, dt):
    """The trace in the order of the work: the window of the global jump
    (and the jump), then the cycles the increment completes."""
    _taviro.debugdata.edebug = 5
    sd.cycleprops = F(cycle_column(algo=1, njmin=25.0)[:, None])
    key = 1.0 if t1 == 2.0 else 2.0       # 2.0 is a new multiple; at 2.7 it has been counted
    umat(np.zeros(6), np.zeros(6), statev=cycle_state(3.0, n=7.0, njimp=4.0, key=key), kinc=5, time=(t1, t1),
         dtime=dt)
    out = capfd.readouterr().out.splitlines()
    _taviro.debugdata.edebug = 0
    labels = [ln.split("  ")[0].strip() for ln in out]
    labels = ["mod" if lb.startswith("mod ") else lb for lb in labels]   # a negative value: one blank
    start = labels.index("fatigue starts")
    want = ["fatigue starts", "Step", "CycleProps(2,JSTEP(1))", "mod", "(time(1)/Time_period)", "Statev(20)",
            "(time(1)/Time_period) .GE. STATEV(20)", "(time(1)/Time_period) - STATEV(20)",
            "time(1)/Time_period", "statev(20)", "statev(21)", "statev(20)-1"]
    if t1 == 2.7:   # 2.7 lies in the global jump window (2, 3)
        want += ["get global cycle jump", "dnf"]
    counted = math.floor(t1 + dt) - key
    if counted:
        want += ["Cycle completed", "R_crit", "eq_min", "eq_max", "eq_m", "eq_a", "m_crit", "f", "Nf",   # life
                 "So", "Su", "Nf", "life", "Cycle", "dn", "statev(12)"]
    assert labels[start:] == want
    # the distance of time(1) / period from the nearest whole period
    assert out[start + 3] == line("mod", t1 - round(t1)).rstrip("\n")
    assert out[start + 9] == line("statev(20)", 3.0).rstrip("\n")      # the counter as the call found it


def test_model7_after_failure_degrades_viscously_on_the_isotropic_basis(capfd):
    md.modelid = 7
    md.regularization = F([0.0, 1.0])
    sv0 = np.zeros(22)
    sv0[0], sv0[19], sv0[2], sv0[16], sv0[17] = 1.0, 1.0, 1.0, 0.5, 1.0
    stress, sv, tangent = umat(STRAIN, DSTRAIN, statev=sv0, kinc=3, dtime=0.1)
    out = capfd.readouterr().out
    assert "Get regularised degradation factor" in out
    e, nu = rs.getresinproperties(ISO, TEMP, 0)[:2]
    g0 = e / (2 * (1 + nu))
    w, v = 1.0 / 1.1, 0.1 / 1.1
    ff = 1 - (w * (1 - 0.5) + v * (1 - 0.05))
    deg = F([ff * e] * 3 + [ff * g0] * 3 + [nu] * 6)
    c = _taviro.lamina.getgeneralizednyeonaxissc(deg, 6, 1)
    np.testing.assert_allclose(stress, c @ (STRAIN + DSTRAIN), rtol=1e-12)
    assert sv[16] == pytest.approx(ff, rel=1e-14)
    assert sv[3] == pytest.approx(ff * e, rel=1e-14)
    # failed: the tangent is the central difference of the orthotropic law
    ref = np.zeros((6, 6))
    end = STRAIN + DSTRAIN
    for j in range(6):
        up, dn = end.copy(), end.copy()
        up[j] += 1e-6
        dn[j] -= 1e-6
        ref[:, j] = (el.getstressfromorthotropicelasticity(F(up), deg, 3)
                     - el.getstressfromorthotropicelasticity(F(dn), deg, 3)) / 2e-6
    np.testing.assert_allclose(tangent, ref, rtol=1e-12, atol=1e-9)
    assert int(eh.errstat) == 0


# ---------------------------------------------------------------------------
# After failure: the point keeps its degraded stiffness.

# E, nu, num, xt, np, gamma, xc/xt, a_woehler, exp_woehler, T; degr 0.1.
FAIL_ISO = F([3000.0, 0.35, 0.0, 30.0, 1.0, 10.0, 1.5, 1.0, -0.1, 293.15,
              2400.0, 0.38, 0.0, 25.0, 1.0, 10.0, 1.5, 1.0, -0.1, 353.15, 0.1])
LOAD_UNLOAD = [0.003, 0.006, 0.009, 0.012, 0.015, 0.018, 0.015, 0.012, 0.009, 0.006, 0.003, 0.0, -0.003]


def uniaxial_path(model, name, props, path, temp=293.15, nu_lat=0.35):
    """Strain (e, -nu e, -nu e) along the path, one increment per step;
    the stress and record after each step."""
    md.modelid = model
    sv, s, e, out = None, np.zeros(6), 0.0, []
    for k, en in enumerate(path):
        lat = np.array([1.0, -nu_lat, -nu_lat, 0.0, 0.0, 0.0])
        s, sv, _ = umat(e * lat, (en - e) * lat, statev=sv, stress=s, name=name, props=props, temp=temp,
                        kinc=k + 1)
        s, sv = s.copy(), sv.copy()
        out.append((en, s, sv))
        e = en
    return out


def linear_iso(e_mod, nu, strain):
    lam, g = e_mod * nu / ((1 + nu) * (1 - 2 * nu)), e_mod / (2 * (1 + nu))
    return lam * strain[:3].sum() * np.r_[np.ones(3), np.zeros(3)] + 2 * g * np.r_[strain[:3], strain[3:] / 2]


@pytest.mark.parametrize("model", [1, 2, 3])
def test_failed_point_keeps_the_degraded_stiffness_on_loading_and_unloading(model):
    out = uniaxial_path(model, "123456789_GPHA", FAIL_ISO, LOAD_UNLOAD)
    failed = [k for k, (_, _, sv) in enumerate(out) if sv[17] >= 1.0]
    assert failed and failed[0] == 3 and failed == list(range(3, len(out)))  # fails at 0.012, stays failed
    assert any(sv[2] < 1.0 for _, _, sv in out[4:])  # the effort on the degraded stress drops below 1
    for en, s, sv in out[3:]:
        # degraded: E degr and no softening (gamma 0), the linear law
        want = linear_iso(0.1 * 3000.0, 0.35, en * np.array([1.0, -0.35, -0.35, 0.0, 0.0, 0.0]))
        np.testing.assert_allclose(s, want, rtol=1e-12, atol=1e-12)
        assert sv[3] == pytest.approx(300.0, rel=1e-14)
    assert out[4][1][0] == pytest.approx(4.5, abs=1e-9)  # e11 0.015: 39.13 undegraded


@pytest.mark.parametrize("model", [0, 6])
def test_failed_tabulated_models_keep_the_degraded_factor(model):
    props = FAIL_ISO
    if model == 0:
        props = PLAST.copy()
        props[[6, 7, 8, 18, 19, 20]] = [30.0, 45.0, 1.0, 30.0, 45.0, 1.0]
        props[24] = 0.1
    else:
        for k in (1, 2, 3):  # alpha tables that are not constant
            setattr(md, f"alpha{k}props", two_blocks([-0.1, 0.0, 0.1], [[2500.0, 3000.0, 2000.0]]))
    path = [0.003 * k for k in range(1, 11)] + [0.024, 0.018, 0.012, 0.006]
    out = uniaxial_path(model, "123456789_GPHA", props, path, temp=TEMP if model == 0 else 293.15)
    intact = uniaxial_path(model, "RESIN", props, path, temp=TEMP if model == 0 else 293.15)
    first = next(k for k, (_, _, sv) in enumerate(out) if sv[17] >= 1.0)
    assert first < len(path) - 5
    for (en, s, sv), (_, s0, _) in zip(out[first:], intact[first:]):
        assert sv[17] == 1.0
        np.testing.assert_allclose(s, 0.1 * s0, rtol=1e-12, atol=1e-12)
    assert int(eh.errstat) == 0


def test_strain_criterion_keeps_the_failure_indicator():
    props = FAIL_ISO.copy()
    props[3] = props[13] = 0.010  # strain strength
    path = [0.003, 0.006, 0.009, 0.012, 0.008, 0.004, 0.0]
    for model in (1, 7):
        out = uniaxial_path(model, "123456789_GPHASTRAIN", props, path)
        flags = [sv[17] for _, _, sv in out]
        assert flags[0] == 0.0 and flags[3:] == [1.0] * 4 and sorted(flags) == flags  # never decreases
        for en, s, sv in out[3:]:
            # degraded: the isotropic law with E degr (model 7: its isotropic basis degraded at once, eta 0)
            want = linear_iso(300.0, 0.35, en * np.array([1.0, -0.35, -0.35, 0.0, 0.0, 0.0]))
            np.testing.assert_allclose(s, want, rtol=1e-12, atol=1e-12)
        assert out[5][1][0] == pytest.approx(1.2, abs=1e-12)  # e11 0.004 on unloading (11.54 undegraded)


def test_model4_after_failure_follows_its_current_effort(capfd):
    # Model 4 is degraded only on calls whose effort reaches 1 (its second
    # constant, Ec, would be 0 for a point held failed).
    big = np.array([0.001, -0.0003, -0.0003, 0.0, 0.0, 0.0])
    sv = np.zeros(22)
    sv[0], sv[19], sv[17], sv[2] = 1.0, 1.0, 1.0, 0.5
    stress, out, _ = model4(np.zeros(6), big, sv, kinc=3, name="123456789_GPHA")
    s_ref, _, _ = reference_stress(4, np.zeros(6), big, eq=0.0)
    np.testing.assert_allclose(stress, s_ref, rtol=1e-12)
    assert out[17] == 1.0 and out[2] < 1.0
    capfd.readouterr()


# ---------------------------------------------------------------------------
# Tables read beyond their strain range hold their end rows.

def test_model4_simple_shear_beyond_the_flow_table_holds_its_last_row(capfd):
    p = np.array([0.0, 0.01, 0.02, 0.04, 0.08])
    a0 = (60 + 30 * (1 - np.exp(-p / 0.02))) ** 2
    md.flowprops = two_blocks(p, [a0, np.zeros(5)])
    md.nflowdata = 5
    md.modelid = 4
    sv, s, g, s12 = None, np.zeros(6), 0.0, {}
    for k in range(1, 61):
        s, sv, _ = umat(np.array([0, 0, 0, g, 0, 0]), np.array([0, 0, 0, 0.01, 0, 0]), statev=sv, stress=s,
                        props=PLAST, kinc=k)
        s, sv = s.copy(), sv.copy()
        g = 0.01 * k
        s12[round(g, 2)] = s[3]
        capfd.readouterr()
    # the plastic strain has run past the table: perfectly plastic at its last row
    assert sv[10] > 0.08
    assert all(np.isfinite(v) for v in s12.values())
    assert s12[0.6] == pytest.approx(np.sqrt(a0[-1] / 3), rel=1e-3)  # about 51.6
    assert max(s12.values()) < np.sqrt(a0[-1] / 3) * 1.001
    assert int(eh.errstat) == 0


def test_model0_beyond_the_secant_table_holds_its_end_modulus():
    md.secantprops = two_blocks([0.0, 0.01, 0.02, 0.04], [[3000.0, 2900.0, 2500.0, 1500.0]])
    md.nsecantdata = 4
    md.modelid = 0
    for e, modulus in ((0.07, 1500.0), (-0.05, 3000.0)):
        strain = e * np.array([1.0, -0.4, -0.4, 0.0, 0.0, 0.0])
        s, _, _ = umat(strain, np.zeros(6), props=PLAST)
        nu = PLAST[3] + (PLAST[15] - PLAST[3]) / 60.0 * (TEMP - 293.0) if e > 0 else \
            PLAST[4] + (PLAST[16] - PLAST[4]) / 60.0 * (TEMP - 293.0)
        np.testing.assert_allclose(s, linear_iso(modulus, nu, strain), rtol=1e-12, atol=1e-12)
    assert s[0] < 0.0 < umat(0.07 * np.array([1.0, -0.4, -0.4, 0, 0, 0]), np.zeros(6), props=PLAST)[0][0]


# ---------------------------------------------------------------------------
# Remarks of the entry on models 4, 5 and 6.

@pytest.mark.parametrize("ec,residual", [(None, True), (3000.0, False)])
def test_model4_elastic_cycle_with_et_and_ec_leaves_a_residual_stress(capfd, ec, residual):
    props = PLAST.copy()
    if ec is not None:  # Et = Ec and nut = nuc: no residual stress
        props[1], props[13], props[4], props[16] = props[0], props[12], props[3], props[15]
    md.modelid = 4
    sv, s, e = None, np.zeros(6), 0.0
    for k, en in enumerate([-0.002, -0.004, -0.002, 0.0, 0.002, 0.004, 0.002, 0.0]):
        s, sv, _ = umat(np.array([e, 0, 0, 0, 0, 0]), np.array([en - e, 0, 0, 0, 0, 0]), statev=sv, stress=s,
                        props=props, kinc=k + 1)
        s, sv, e = s.copy(), sv.copy(), en
    capfd.readouterr()
    assert sv[10] == 0.0  # elastic throughout
    if residual:
        assert abs(s[0]) > 1.0
    else:
        np.testing.assert_allclose(s, 0.0, atol=1e-10)


def test_model5_reads_neither_the_moduli_nor_the_temperature_nor_degradation():
    md.modelid = 5
    strain = np.array([0.004, -0.001, -0.0015, 0.002, 0.001, -0.0005])
    s0, _, _ = umat(strain, np.zeros(6))
    soft = ISO.copy()
    soft[[0, 10]] *= 0.1
    sv = np.zeros(22)
    sv[0], sv[19], sv[17], sv[2] = 1.0, 1.0, 1.0, 1.0  # failed
    for props, temp, state in ((soft, TEMP, None), (ISO, 350.0, None), (ISO, TEMP, sv)):
        np.testing.assert_array_equal(umat(strain, np.zeros(6), props=props, temp=temp, statev=state, kinc=3)[0], s0)


def test_model6_switches_its_lookup_with_the_sign_of_a_round_off_trace():
    md.modelid = 6
    for k in (1, 2, 3):
        setattr(md, f"alpha{k}props", two_blocks([-0.01, 0.0, 0.01], [[1000.0, 3000.0, 2000.0]]))
    # Two deviatoric strains one unit in the last place apart: traces 0 and -4.3e-19.
    plus = np.array([0.001, 0.002, -0.003, 0.0, 0.0, 0.0])
    minus = np.array([0.001, 0.002, -np.nextafter(0.003, 1.0), 0.0, 0.0, 0.0])
    assert (plus[0] + plus[1]) + plus[2] == 0.0 and (minus[0] + minus[1]) + minus[2] < 0.0
    sp = umat(plus, np.zeros(6), temp=293.0)[0]
    sm = umat(minus, np.zeros(6), temp=293.0)[0]
    assert abs(sp[0] - sm[0]) > 0.05 * abs(sp[0])  # the deviatoric lookup at +|N| and at -|N|
