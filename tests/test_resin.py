"""Resin property sets, calibration lookups and the equivalent strain of
`_taviro.resin`.

Oracles: the two-temperature interpolation and the modulus-temperature law
written out in Python; scipy's PchipInterpolator and linear interpolation
in numpy, with the end rows held beyond the table, for the calibration
tables; closed forms of the strain-softened orthotropic constants.
"""

import os
import subprocess
import sys

import numpy as np
import pytest
from scipy.interpolate import PchipInterpolator

from conftest import assert_reported, check_routines

_taviro = pytest.importorskip("_taviro")
rs = _taviro.resin
md = _taviro.materialdata
eh = _taviro.errorhandling
TaviroError = getattr(_taviro, "__taviro_error")

TABLES = ["secantprops", "flowprops", "normalprops", "shearprops", "alpha1props", "alpha2props", "alpha3props"]
COUNTS = ["nsecantdata", "nflowdata", "nnormaldata", "nsheardata", "nalpha1data", "nalpha2data", "nalpha3data"]


def F(x, dtype=np.float64):
    return np.asfortranarray(np.array(x, dtype=dtype))


@pytest.fixture
def tables():
    """Empty calibration state before and after the test; the debug element
    is reset as well."""
    def clear():
        for t in TABLES + ["temperatures"]:
            setattr(md, t, None)
        for c in COUNTS:
            setattr(md, c, 0)
        _taviro.debugdata.edebug = 0
    clear()
    yield md
    clear()


def test_signatures_and_order():
    check_routines("resin", ["getresinproperties", "getresinplasticproperties", "getresinorthotropicproperties",
                             "getexternaldata", "getflowparameters", "getmodulusfromtable", "equivalentstrain"])


# ---------------------------------------------------------------------------
# Property sets.

# E, nu, num, xt, np, gamma, xc/xt, a_woehler, exp_woehler, T.
SET_293 = [3500.0, 0.35, 1e-5, 80.0, 2.0, 15.0, 1.5, 100.0, -0.1, 293.0]
SET_353 = [2500.0, 0.38, 2e-5, 60.0, 2.4, 25.0, 1.7, 90.0, -0.12, 353.0]
# q2, q1, q0, l1, l0, Ta, Tb, Tc, Td, exponent, Einf.
LAW = [-2e-4, 0.004, 1.1, -0.004, 1.08, 300.0, 330.0, 360.0, 420.0, 3.0, 50.0]


def iso_props(s1=SET_293, s2=SET_353, law=None, degr=0.05):
    p = list(s1) + list(s2) + [degr]
    if law is not None:
        p += law
    return F(p)


def iso_reference(props, temp):
    """(E, nu, num, gamma, degr, xt, xc, np, a_woehler, exp_woehler)."""
    s1, t1, s2, t2 = props[:9], props[9], props[10:19], props[19]
    (lo, tl), (hi, th) = ((s1, t1), (s2, t2)) if t1 < t2 else ((s2, t2), (s1, t1))
    if temp < tl:
        v = lo
    elif temp > th:
        v = hi
    else:
        v = lo + (hi - lo) / (th - tl) * (temp - tl)
    e, nu, num, xt, np_, gamma, ratio, aw, ew = v
    if len(props) >= 29 and temp > 293.15:
        ref = lo if tl in (293.0, 293.15) else (hi if th in (293.0, 293.15) else None)
        q2, q1, q0, l1, l0, ta, tb, tc, td, ex, einf = props[21:32]
        th_c = temp - 273.15
        if temp <= ta:
            e = lo[0] if tl < 293 else e
        elif temp <= tb:  # Tb closes the linear range
            e = ref[0] * (l1 * th_c + l0)
        elif temp < tc:
            e = ref[0] * (q2 * th_c ** 2 + q1 * th_c + q0)
        elif temp >= tc:
            tcc = tc - 273.15
            ecp = ref[0] * (q2 * tcc ** 2 + q1 * tcc + q0)
            e = einf + (ecp - einf) * np.exp(-(th_c / (td - 273.15)) ** ex)
    return np.array([e, nu, num, gamma, props[20], xt, ratio * xt, np_, aw, ew])


@pytest.mark.parametrize("temp", [250.0, 293.0, 300.0, 323.0, 353.0, 400.0])
def test_set_interpolation_between_two_temperatures(tables, temp):
    props = iso_props()
    got = np.array(rs.getresinproperties(props, temp, 1))
    np.testing.assert_allclose(got, iso_reference(props, temp), rtol=1e-14)
    swapped = iso_props(SET_353, SET_293)
    np.testing.assert_array_equal(np.array(rs.getresinproperties(swapped, temp, 1)), got)


def test_mean_at_the_middle_temperature(tables):
    got = rs.getresinproperties(iso_props(), 323.0, 1)
    a, b = np.array(SET_293), np.array(SET_353)
    mean = (a + b) / 2
    assert got[0] == pytest.approx(mean[0]) and got[1] == pytest.approx(mean[1])
    assert got[6] == pytest.approx(mean[6] * mean[3])  # xc = interpolated ratio times xt


@pytest.mark.parametrize("temp", [293.15, 295.0, 310.0, 330.0, 345.0, 360.0, 380.0])
def test_modulus_law_in_each_range(tables, temp):
    low = list(SET_293)
    low[9] = 280.0  # low set below 293 K gives Elow
    ref = list(SET_353)
    ref[9] = 293.15
    props = iso_props(low, ref, LAW)
    got = rs.getresinproperties(props, temp, 1)
    want = iso_reference(props, temp)
    assert got[0] == pytest.approx(want[0], rel=1e-13)
    if temp == 293.15:
        assert got[0] == iso_reference(props[:21], temp)[0]  # not strictly above 293.15
    if temp == 330.0:  # Tb: the linear branch
        assert got[0] == pytest.approx(ref[0] * (LAW[3] * (330.0 - 273.15) + LAW[4]), rel=1e-14)


# Two sets (the first at 293.15 K) and a law that decays from Tc = 393.15 K
# towards Einf = 300 with Td = 423.15 K (150 degC).
DECAY = F([3500, .35, 1e-5, 80, 2, 15, 1.5, 1, -.1, 293.15, 2500, .38, 2e-5, 60, 2.4, 25, 1.7, .9, -.12, 353.15,
           .05, -1e-5, 0, 0.824, -0.004, 1.08, 293.15, 353.15, 393.15, 423.15, 4, 300])


@pytest.mark.parametrize("temp", [393.15, 423.15, 473.15, 573.15, 800.0])
def test_modulus_decays_towards_einf_above_tc(tables, temp):
    # The Weibull-type decay of Mahieux's law with one transition: from the
    # quadratic range's value at Tc (Ec') to Einf around Td.
    ecp = 3500 * (-1e-5 * 120.0 ** 2 + 0.824)
    want = _taviro.nlcollection.nlmahieux(temp - 273.15, F([ecp, 150.0, 300.0]), F([4.0]))
    got = rs.getresinproperties(DECAY, temp, 1)[0]
    assert got == pytest.approx(want, rel=1e-13)
    assert 300.0 <= got <= ecp
    hand = {393.15: 1680.94, 423.15: 1065.19, 573.15: 300.00}
    if temp in hand:
        assert got == pytest.approx(hand[temp], abs=0.005)
    # Just below Tc the quadratic range (continuous at Tc only as far as the
    # exponential is near 1 there).
    assert rs.getresinproperties(DECAY, np.nextafter(393.15, 0), 1)[0] == pytest.approx(2380.0, rel=1e-12)
    # The plastic set's moduli follow the same law.
    pset = PSET_REF[:11] + [293.15] + PSET_LOW[:11] + [353.15] + [0.1] + list(DECAY[21:])
    pprops = F(pset)
    flow_tables(tables)
    assert rs.getresinplasticproperties(pprops, temp, 0.0)[0] == pytest.approx(
        _taviro.nlcollection.nlmahieux(temp - 273.15, F([2800 * (-1e-5 * 120.0 ** 2 + 0.824), 150.0, 300.0]),
                                       F([4.0])), rel=1e-13)


# A law continuous at Tb = 353.15 K (80 degC): linear 0.78 - 0.001 (theta - 80)
# below, quadratic 0.78 - 0.0002 (theta - 80) - 1e-5 (theta - 80)^2 above,
# with the reference set at 293.15 K and the low set at 233.15 K.
def continuous_law():
    q2, q1 = -1e-5, -0.0002 + 2 * 1e-5 * 80
    q0 = 0.78 - q2 * 6400 - q1 * 80
    return [q2, q1, q0, -0.001, 0.78 + 0.08, 300.0, 353.15, 400.0, 450.0, 2.0, 100.0]


@pytest.mark.parametrize("continuous", [True, False])
def test_modulus_law_at_tb_belongs_to_the_linear_range(tables, continuous):
    law = continuous_law()
    if not continuous:
        law[2] += 0.1  # the quadratic jumps at Tb
    low, ref = list(SET_293), list(SET_353)
    low[9], ref[0], ref[9] = 233.15, 3500.0, 293.15
    tb = 80.0 + 273.15
    assert tb == 353.15  # an isothermal run at 80 degC lands on Tb
    props = iso_props(low, ref, law)
    below, at, above = (rs.getresinproperties(props, t, 1)[0] for t in (np.nextafter(tb, 0), tb, np.nextafter(tb, 1e9)))
    linear_limit = 3500.0 * (law[3] * (tb - 273.15) + law[4])
    quadratic_limit = 3500.0 * (law[0] * 80.0 ** 2 + law[1] * 80.0 + law[2])
    assert at == pytest.approx(linear_limit, rel=1e-14) and below == pytest.approx(linear_limit, rel=1e-12)
    assert above == pytest.approx(quadratic_limit, rel=1e-12)
    if continuous:
        assert at == pytest.approx(2730.0, rel=1e-13) and above == pytest.approx(at, rel=1e-12)
    else:
        assert above - at == pytest.approx(350.0, rel=1e-9)  # a discontinuous law stays so
    # The plastic set: Et follows the same branch (the low set's 4200 is no longer taken at Tb).
    plow, pref = list(PSET_LOW), list(PSET_REF)
    plow[0], plow[11], pref[0], pref[11] = 4200.0, 233.15, 3500.0, 293.15
    pprops = F(plow + pref + [0.1] + law)
    flow_tables(tables)
    ets = [rs.getresinplasticproperties(pprops, t, 0.0)[0] for t in (np.nextafter(tb, 0), tb, np.nextafter(tb, 1e9))]
    assert ets[1] == at and ets[0] == below and ets[2] == above


def test_law_needs_29_entries_and_temperatures_strictly_above_room(tables):
    props = iso_props(law=LAW)
    assert rs.getresinproperties(props[:28], 345.0, 1)[0] == iso_reference(props[:21], 345.0)[0]
    assert rs.getresinproperties(props, 293.15, 1)[0] == iso_reference(props[:21], 293.15)[0]
    assert rs.getresinproperties(props, 345.0, 1)[0] != iso_reference(props[:21], 345.0)[0]


def test_missing_reference_set_keeps_the_interpolated_modulus(tables):
    s1, s2 = list(SET_293), list(SET_353)
    s1[9], s2[9] = 290.0, 350.0  # no set at room temperature, low set below 293 K
    props = iso_props(s1, s2, LAW)
    interp = iso_reference(props[:21], 345.0)[0]
    assert rs.getresinproperties(props, 345.0, 1)[0] == interp  # needs Eref: interpolated
    assert rs.getresinproperties(props, 295.0, 1)[0] == s1[0]   # below Ta: Elow exists


# Both sets measured at 293 K: above it the set of entries 1-9 (the high
# set), below it and exactly at it the set of entries 11-19 (the low set).
EQUAL_HIGH = [3000.0, 0.34, 1e-5, 70.0, 2.0, 12.0, 1.4, 100.0, -0.1, 293.0]
EQUAL_LOW = [2000.0, 0.38, 3e-5, 50.0, 2.5, 20.0, 1.8, 80.0, -0.2, 293.0]


@pytest.mark.parametrize("temp,which", [(300.0, "high"), (280.0, "low"), (293.0, "low")])
def test_sets_at_equal_temperatures_split_at_that_temperature(tables, temp, which):
    want = dict(high=EQUAL_HIGH, low=EQUAL_LOW)[which]
    e, nu, num, xt, np_, gamma, ratio, aw, ew, _ = want
    got = rs.getresinproperties(iso_props(EQUAL_HIGH, EQUAL_LOW), temp, 1)
    assert got == (e, nu, num, gamma, 0.05, xt, ratio * xt, np_, aw, ew)


@pytest.mark.parametrize("n", [20, 29, 30, 31])
def test_property_lists_of_unsupported_lengths_are_refused(tables, n):
    props = F(np.resize(iso_props(law=LAW), n))
    with pytest.raises(TaviroError):
        rs.getresinproperties(props, 300.0, 1)


def test_debug_lines_only_for_the_debug_element(tables, capfd):
    rs.getresinproperties(iso_props(), 323.0, 7)
    assert capfd.readouterr().out == ""
    rs.getresinproperties(iso_props(), 323.0, 0)     # edebug 0 watches no element, 0 included
    assert capfd.readouterr().out == ""
    _taviro.debugdata.edebug = 7
    e = rs.getresinproperties(iso_props(), 323.0, 7)[0]
    lines = capfd.readouterr().out.splitlines()
    assert [l.split()[0] for l in lines] == ["temp", "T1", "T2", "E", "E"]
    assert float(lines[0].split()[1]) == 323.0 and float(lines[-1].split()[-1]) == e
    rs.getresinproperties(iso_props(), 250.0, 7)
    assert capfd.readouterr().out.splitlines()[3].startswith(" E1 =")


# Plastic sets: Et, Ec, G, nut, nuc, alpha, xt, xc, np, a_woehler, exp_woehler, T.
PSET_LOW = [3000.0, 3300.0, 1100.0, 0.35, 0.37, 1.2, 70.0, 110.0, 2.0, 100.0, -0.1, 280.0]
PSET_REF = [2800.0, 3100.0, 1000.0, 0.36, 0.38, 1.3, 65.0, 100.0, 2.2, 95.0, -0.11, 293.0]


def flow_tables(tables):
    x = np.array([0.0, 0.01, 0.03, 0.07, 0.15])
    blk1 = np.column_stack([x, 20 + 100 * np.sqrt(x), 1.0 + x])
    blk2 = np.column_stack([x * 1.1, 15 + 80 * np.sqrt(x), 1.2 + 2 * x])
    tables.flowprops = np.stack([blk1, blk2])
    tables.nflowdata = 5
    tables.temperatures = F([293.0, 353.0])
    return blk1, blk2


def held(x, y, x0, inside):
    """The end rows' values beyond the table, `inside` within it."""
    return y[0] if x0 < x[0] else (y[-1] if x0 > x[-1] else inside(x0))


def pchip_then_linear(blocks, col, x0, temp, grid=(293.0, 353.0)):
    y = [held(b[:, 0], b[:, col], x0, PchipInterpolator(b[:, 0], b[:, col])) for b in blocks]
    return y[0] + (y[1] - y[0]) / (grid[1] - grid[0]) * (temp - grid[0])


@pytest.mark.parametrize("temp", [280.0, 300.0, 320.0, 340.0])
def test_plastic_set_with_the_modulus_law_and_flow_parameters(tables, temp):
    blocks = flow_tables(tables)
    props = F(PSET_LOW + PSET_REF + [0.1] + LAW)
    got = rs.getresinplasticproperties(props, temp, 0.02)
    lo, ref = np.array(PSET_LOW[:11]), np.array(PSET_REF[:11])
    v = lo if temp < 280 else (ref if temp > 293 else lo + (ref - lo) / 13.0 * (temp - 280.0))
    q2, q1, q0, l1, l0, ta, tb, tc, td, ex, einf = LAW
    th = temp - 273.15
    m = lo[0] if temp <= ta else (ref[0] * (l1 * th + l0) if temp < tb else ref[0] * (q2 * th * th + q1 * th + q0))
    want_et, want_ec, want_g = m, ref[1] * m / ref[0], ref[2] * m / ref[0]
    np.testing.assert_allclose(got[:3], [want_et, want_ec, want_g], rtol=1e-13)
    np.testing.assert_allclose(got[3:5], v[3:5], rtol=1e-14)
    assert got[5] == pytest.approx(pchip_then_linear(blocks, 1, 0.02, temp), rel=1e-12)
    assert got[6] == pytest.approx(pchip_then_linear(blocks, 2, 0.02, temp), rel=1e-12)
    assert got[7] == pytest.approx(v[5]) and got[8] == 0.1


@pytest.mark.parametrize("temp,which", [(300.0, 0), (280.0, 1), (293.0, 1)])
def test_plastic_sets_at_equal_temperatures_split_at_that_temperature(tables, temp, which):
    flow_tables(tables)
    high, low = list(PSET_REF), list(PSET_LOW)
    low[11] = 293.0
    got = rs.getresinplasticproperties(F(high + low + [0.1]), temp, 0.02)
    et, ec, g, nut, nuc, alpha, xt, xc, np_, aw, ew = (high, low)[which][:11]
    assert got[:5] == (et, ec, g, nut, nuc)
    assert got[7:] == (alpha, 0.1, xt, xc, np_, aw, ew)
    assert int(eh.errstat) == 0


def test_plastic_lists_of_unsupported_lengths_are_refused(tables):
    props = F(PSET_LOW + PSET_REF + [0.1] + LAW)
    for n in (24, 26, 30, 35):
        with pytest.raises(TaviroError):
            rs.getresinplasticproperties(props[:n], 300.0, 0.0)
    rs.getresinplasticproperties(props[:25], 300.0, 0.0)  # no law, no flow table
    assert int(eh.errstat) == -2  # the missing flow table is recorded


# ---------------------------------------------------------------------------
# Orthotropic softening.

def soft_tables(tables):
    x = np.array([-0.05, -0.01, 0.0, 0.01, 0.05])
    tables.normalprops = np.stack([np.column_stack([x, 10 + 100 * np.abs(x)]),
                                   np.column_stack([x, 20 + 300 * np.abs(x)])])
    tables.shearprops = np.stack([np.column_stack([x, 5 + 50 * np.abs(x)]),
                                  np.column_stack([x, 8 + 80 * np.abs(x)])])
    tables.nnormaldata = tables.nsheardata = 5
    tables.temperatures = F([293.0, 353.0])


def linear_then_linear(blocks, x0, temp, grid=(293.0, 353.0)):
    t = min(max(temp, grid[0]), grid[1])
    y = [np.interp(x0, b[:, 0], b[:, 1]) for b in blocks]  # inside the table
    return y[0] + (y[1] - y[0]) / (grid[1] - grid[0]) * (t - grid[0])


def ortho(props, temp, strain, noel=1, d=0.0):
    return rs.getresinorthotropicproperties(props, temp, 0.1, F(np.zeros(6)), F(strain), noel, d)


def test_orthotropic_constants_without_strain_are_isotropic(tables):
    soft_tables(tables)
    props = iso_props()
    e, nu = rs.getresinproperties(props, 323.0, 1)[:2]
    g = e / (2 * (1 + nu))
    out = ortho(props, 323.0, np.zeros(6))
    np.testing.assert_allclose(out[:3], e, rtol=1e-15)
    np.testing.assert_allclose(out[3:9], nu, rtol=1e-15)
    np.testing.assert_allclose(out[9:12], g, rtol=1e-15)
    broken = ortho(props, 323.0, np.array([0.01, -0.02, 0.005, 0.01, 0.02, -0.01]), d=1.0)
    np.testing.assert_allclose(broken[:12], out[:12], rtol=1e-15)


@pytest.mark.parametrize("temp", [300.0, 330.0, 400.0])
def test_orthotropic_softening_against_the_tables(tables, temp):
    soft_tables(tables)
    props = iso_props()
    strain = np.array([0.01, -0.02, 0.004, 0.015, -0.03, 0.007])
    out = ortho(props, temp, strain)
    e, nu = rs.getresinproperties(props, temp, 1)[:2]
    nb = [tables.normalprops[k] for k in range(2)]
    sb = [tables.shearprops[k] for k in range(2)]
    ei = [e / (abs(s) * linear_then_linear(nb, s, temp) + 1) for s in strain[:3]]
    np.testing.assert_allclose(out[:3], ei, rtol=1e-13)
    e1, e2, e3 = ei
    nu12, nu13, nu23, nu21, nu31, nu32 = out[3:9]
    for nij, nji, a, b in [(nu12, nu21, e1, e2), (nu13, nu31, e1, e3), (nu23, nu32, e2, e3)]:
        assert nij / a == pytest.approx(nji / b, rel=1e-13)
        assert nij + nji == pytest.approx(2 * nu, rel=1e-14)
    g0 = e / (2 * (1 + nu))
    gk = [g0 / (abs(s) * linear_then_linear(sb, s, temp) + 1) for s in strain[3:]]
    np.testing.assert_allclose(out[9:12], gk, rtol=1e-13)


def test_orthotropic_debug_lines(tables, capfd):
    soft_tables(tables)
    ortho(iso_props(), 323.0, np.array([0.01, 0.0, 0.0, 0.02, 0.0, 0.0]), noel=0)     # edebug 0
    assert capfd.readouterr().out == ""
    _taviro.debugdata.edebug = 3
    ortho(iso_props(), 323.0, np.array([0.01, 0.0, 0.0, 0.02, 0.0, 0.0]), noel=3)
    labels = [l.split()[0] for l in capfd.readouterr().out.splitlines()]
    assert labels[5:] == ["eta", "dt", "endstran(i)", "alpha_0", "endstran(i)", "alpha_0", "endstran(i)",
                          "alpha_0", "alpha"]
    ortho(iso_props(), 323.0, np.zeros(6), noel=3)
    assert "alpha 12 ohne vr" in capfd.readouterr().out


# ---------------------------------------------------------------------------
# Calibration lookups.

def data_blocks():
    x1 = np.array([0.0, 0.5, 1.2, 2.0, 3.5])
    x2 = np.array([0.1, 0.7, 1.0, 2.5, 3.0])
    return np.stack([np.column_stack([x1, np.sin(x1) + x1]), np.column_stack([x2, 2 * np.cos(x2) + x2 ** 2])])


@pytest.mark.parametrize("x0", [-0.5, 0.0, 0.9, 2.2, 3.5, 4.4])
@pytest.mark.parametrize("temp", [280.0, 300.0, 360.0])
def test_external_data_cubic_and_linear(tables, x0, temp):
    tables.temperatures = F([293.0, 353.0, 999.0])  # only the first two count
    blocks = data_blocks()
    field = F(blocks)
    want = pchip_then_linear(blocks, 1, x0, temp)
    for s in ("C", "c"):
        assert rs.getexternaldata(field, 5, x0, temp, s) == pytest.approx(want, rel=1e-12, abs=1e-12)

    def lin(b):
        x, y = b[:, 0], b[:, 1]
        if x0 < x[0] or x0 > x[-1]:
            return held(x, y, x0, None)
        if x0 < x[1]:
            i = 0
        elif x0 >= x[-2]:
            i = len(x) - 2
        else:
            i = np.searchsorted(x, x0, side="right") - 1
        return y[i] + (y[i + 1] - y[i]) / (x[i + 1] - x[i]) * (x0 - x[i])

    yl = [lin(b) for b in blocks]
    want = yl[0] + (yl[1] - yl[0]) / 60.0 * (temp - 293.0)
    assert rs.getexternaldata(field, 5, x0, temp, "L") == pytest.approx(want, rel=1e-12, abs=1e-12)


def test_external_data_uses_only_ndata_rows(tables):
    tables.temperatures = F([293.0, 353.0])
    blocks = data_blocks()
    want = pchip_then_linear(blocks[:, :3], 1, 1.5, 300.0)
    assert rs.getexternaldata(F(blocks), 3, 1.5, 300.0, "C") == pytest.approx(want, rel=1e-12)


def sy_flow_table():
    """a0 = sy(p)^2 sampled from sy = 60 + 30 (1 - exp(-p / 0.02)), a1 = 0."""
    p = np.array([0.0, 0.01, 0.02, 0.04, 0.08])
    a0 = (60 + 30 * (1 - np.exp(-p / 0.02))) ** 2
    blk = np.column_stack([p, a0, np.zeros(5)])
    return p, a0, F(np.stack([blk, blk]))


def test_tables_hold_their_end_rows_beyond_their_strain_range(tables):
    tables.temperatures = F([293.0, 353.0])
    p, a0, tables.flowprops = sy_flow_table()
    tables.nflowdata = 5
    got = [rs.getflowparameters(x, 300.0)[0] for x in (0.08, 0.15, 0.20, -0.01)]
    assert got == [a0[-1], a0[-1], a0[-1], a0[0]]  # the law tends to 8100; the table ends at 8001
    assert a0[-1] == pytest.approx(8001.0, abs=1.0)
    secant = np.array([[0.0, 3000.0], [0.01, 2900.0], [0.02, 2500.0], [0.04, 1500.0]])
    tables.secantprops, tables.nsecantdata = F(np.stack([secant, secant])), 4
    assert [rs.getmodulusfromtable(x, 300.0) for x in (0.08, -0.03, -0.05)] == [1500.0, 3000.0, 3000.0]
    # The linear lookups (and inside the range nothing changes).
    eta = np.array([[0.0, 50.0], [0.02, 40.0], [0.05, 10.0]])  # decreasing: extrapolated it turns negative at 0.1
    field = F(np.stack([eta, eta]))
    assert [rs.getexternaldata(field, 3, x, 300.0, "L") for x in (0.1, -0.2)] == [10.0, 50.0]
    assert rs.getexternaldata(field, 3, 0.035, 300.0, "L") == pytest.approx(25.0, rel=1e-14)
    alpha = np.array([[-0.06, 900.0], [-0.02, 950.0], [0.0, 1000.0], [0.03, 1100.0], [0.06, 1200.0]])
    field = F(np.stack([alpha, alpha]))
    assert rs.getexternaldata(field, 5, 0.15, 300.0, "C") == 1200.0
    assert rs.getexternaldata(field, 5, -0.15, 300.0, "C") == 900.0
    assert int(eh.errstat) == 0


def test_external_data_refusals(tables):
    tables.temperatures = F([293.0, 353.0])
    with pytest.raises(TaviroError):
        rs.getexternaldata(F(data_blocks()), 6, 1.0, 300.0, "C")
    with pytest.raises(TaviroError):
        rs.getexternaldata(F(data_blocks()[:1]), 5, 1.0, 300.0, "C")
    tables.temperatures = F([293.0])
    assert rs.getexternaldata(F(data_blocks()), 5, 1.0, 300.0, "C") == 0.0
    assert int(eh.errstat) == -2


def test_modulus_table_and_unallocated_tables(tables):
    assert rs.getmodulusfromtable(0.01, 300.0) == 0.0
    assert int(eh.errstat) == -2
    eh.rsxerr(True)
    assert rs.getflowparameters(0.01, 300.0) == (0.0, 0.0)
    assert int(eh.errstat) == -2
    eh.rsxerr(True)
    blocks = data_blocks()
    tables.secantprops = blocks
    tables.nsecantdata = 5
    tables.temperatures = F([293.0, 353.0])
    got = rs.getmodulusfromtable(2.2, 310.0)
    assert got == pytest.approx(pchip_then_linear(blocks, 1, 2.2, 310.0), rel=1e-12)
    tables.nsecantdata = 6  # more rows than the table holds
    assert rs.getmodulusfromtable(2.2, 310.0) == 0.0
    assert int(eh.errstat) == -2


@pytest.mark.parametrize("routine", ["GetFlowParameters", "GetModulusFromTable", "GetResinOrthotropicProperties"])
def test_missing_table_report_names_the_routine(tables, routine):
    tables.temperatures = F([293.0, 353.0])
    if routine == "GetFlowParameters":
        rs.getflowparameters(0.01, 300.0)
    elif routine == "GetModulusFromTable":
        rs.getmodulusfromtable(0.01, 300.0)
    else:
        ortho(iso_props(), 300.0, np.full(6, 0.01))
    assert_reported(eh, "Calibration table or grid missing or too small in " + routine)


def _run(code):
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join([os.path.dirname(_taviro.__file__), env.get("PYTHONPATH", "")])
    prog = ("import numpy as np, _taviro\nmd = _taviro.materialdata\nmd.temperatures = np.array([293.0, 353.0])\n"
            "print('before', flush=True)\n" + code + "\nprint('not reached')")
    return subprocess.run([sys.executable, "-c", prog], capture_output=True, text=True, env=env)


@pytest.mark.parametrize("field,n,stype", [
    ("np.ones((2, 1, 2))", 1, "C"),
    ("np.array([[[0.0, 1.0], [1.0, 2.0], [1.0, 3.0]]] * 2)", 3, "C"),
    ("np.array([[[0.0, 1.0], [1.0, 2.0], [1.0, 3.0]]] * 2)", 3, "L"),
])
def test_single_point_or_non_increasing_table_ends_the_process(field, n, stype):
    out = _run(f"_taviro.resin.getexternaldata(np.asfortranarray({field}), {n}, 0.5, 300.0, '{stype}')")
    assert out.stdout.startswith("before\n")
    assert "not reached" not in out.stdout
    assert out.returncode == 1


# ---------------------------------------------------------------------------
# Equivalent strain.

@pytest.mark.parametrize("strain,want", [
    ([0.01, -0.005, 0.0], np.sqrt(0.01 ** 2 + 0.005 ** 2)),
    ([0.003, -0.001, -0.004, 0, 0, 0], -np.sqrt(0.003 ** 2 + 0.001 ** 2 + 0.004 ** 2)),
    ([0, 0, 0, 0.002, 0, 0], np.sqrt(0.002 ** 2 / 2)),
    ([0.001, -0.002, 0.0005, 0.004], -np.sqrt(0.001 ** 2 + 0.002 ** 2 + 0.0005 ** 2 + 0.004 ** 2 / 2)),
    ([0.001, 0.002, -0.001, 0.004, -0.002, 0.006], np.sqrt(6e-6 + (16e-6 + 4e-6 + 36e-6) / 2)),
])
def test_equivalent_strain(strain, want):
    assert rs.equivalentstrain(F(strain), 3) == pytest.approx(want, rel=1e-15)


@pytest.mark.parametrize("j", [-1000, -900, -520, 520, 900])
@pytest.mark.parametrize("strain", [[0.01, -0.005, 0.0], [0.003, -0.001, -0.004, 0, 0, 0],
                                    [0.001, -0.002, 0.0005, 0.004], [0.0, 0.0, 0.0, 0.002, 0.0, 0.0]])
def test_equivalent_strain_scales_with_the_strain(strain, j):
    """Of degree 1 in the strain: scaled by 2^j (its squares far below the
    smallest double or beyond the largest), the equivalent strain scales by
    2^j exactly."""
    v = np.array(strain)
    assert rs.equivalentstrain(F(np.ldexp(v, j)), 3) == np.ldexp(rs.equivalentstrain(F(v), 3), j)


def test_equivalent_strain_reads_six_for_other_counts():
    with pytest.raises((TaviroError, ValueError)):
        rs.equivalentstrain(F(np.ones(5)), 3)
