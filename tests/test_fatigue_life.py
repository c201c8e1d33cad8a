"""Shokrieh property sets, fatigue life increments and the equivalent resin
stress of `fatigue`."""
import numpy as np
import pytest
from hypothesis import given, strategies as st

import _taviro
from conftest import check_routines

fat = _taviro.fatigue
eh = _taviro.errorhandling
md = _taviro.materialdata
dd = _taviro.debugdata
TaviroError = getattr(_taviro, "__taviro_error")


def test_signatures():
    check_routines("fatigue", ["getshokriehproperties", "getfatiguelife", "getequivalentfatiguestress"])


def make_set(scale, temp):
    """One 74-item property set whose items are distinguishable: item i is
    scale * (100 + i), strengths positive, the temperature in item 74."""
    s = scale * (100.0 + np.arange(1, 75))
    s[73] = temp
    return s


def make_props(t1, t2, law=None, degr=0.1, s1=1.0, s2=2.0):
    p = np.concatenate([make_set(s1, t1), make_set(s2, t2), [15.0, degr]])
    if law is not None:
        p = np.concatenate([p, law])
    return p


def unpack(props, temp, **kw):
    return fat.getshokriehproperties(props, temp, **kw)


@pytest.mark.parametrize("t1,t2,temp,expect", [
    # (first-set temperature, second-set temperature, temp, weight of the second set)
    (300.0, 400.0, 250.0, 0.0),    # below both: lower set (first)
    (300.0, 400.0, 450.0, 1.0),    # above both: upper set (second)
    (300.0, 400.0, 300.0, 0.0),    # exactly at a set temperature
    (300.0, 400.0, 400.0, 1.0),
    (300.0, 400.0, 325.0, 0.25),   # between
    (400.0, 300.0, 325.0, 0.75),   # sets in the other order: second set is lower
    (400.0, 300.0, 250.0, 1.0),
    (400.0, 300.0, 450.0, 0.0),
    (350.0, 350.0, 350.0, 0.0),    # equal temperatures at them: the first set
    (350.0, 350.0, 300.0, 1.0),    # equal, below: the lower set is the second one
])
def test_set_selection_and_interpolation(t1, t2, temp, expect):
    props = make_props(t1, t2)
    want = (1.0 - expect) * make_set(1.0, t1) + expect * make_set(2.0, t2)
    e, xf, epsf, at, ac, bt, bc, lam, gam, a, b, u, v, eta, degr = unpack(props, temp)
    np.testing.assert_allclose(e, want[:9], rtol=1e-14)
    np.testing.assert_allclose(xf, [want[9], -want[12], want[10], -want[13], want[11], -want[14],
                                    want[15], want[16], want[17]], rtol=1e-14)
    np.testing.assert_allclose(at, want[[18, 20, 22, 24, 25, 26]], rtol=1e-14)
    np.testing.assert_allclose(ac, want[[19, 21, 23, 24, 25, 26]], rtol=1e-14)
    np.testing.assert_allclose(bt, want[[27, 29, 31, 33, 34, 35]], rtol=1e-14)
    np.testing.assert_allclose(bc, want[[28, 30, 32, 33, 34, 35]], rtol=1e-14)
    np.testing.assert_allclose(lam, want[36:42], rtol=1e-14)
    np.testing.assert_allclose(gam, want[42:48], rtol=1e-14)
    np.testing.assert_allclose(a, want[48:60:2], rtol=1e-14)
    np.testing.assert_allclose(b, want[49:60:2], rtol=1e-14)
    np.testing.assert_allclose(u, want[61:67], rtol=1e-14)
    np.testing.assert_allclose(v, want[67:73], rtol=1e-14)
    assert eta == pytest.approx(want[60], rel=1e-14) and degr == 0.1


def test_strength_signs_and_failure_strains():
    props = make_props(300.0, 400.0)
    props[12] = -500.0   # Xc1 given negative
    props[13] = 80.0     # Xc2 given positive
    e, xf, epsf = unpack(props, 250.0)[:3]
    assert xf[1] == -500.0 and xf[3] == -80.0
    moduli = e[[0, 0, 1, 1, 2, 2, 3, 4, 5]]
    np.testing.assert_allclose(epsf, xf / moduli, rtol=1e-15)
    assert epsf[1] < 0 and epsf[3] < 0 and epsf[0] > 0


# Temperature law: c2, c1, c0, T_low, T*, asymptote, exponent, E1 factor, E1 exponent.
LAW = np.array([-1e-4, 2e-3, 0.95, 250.0, 400.0, 0.3, 2.0, 0.8, 3.0])


def law_reference(props, temp):
    """The temperature law written out by hand for the moduli."""
    c2, c1, c0, tlow, tstar, asym, ex, e1f, e1x = LAW
    ref = props[:74]
    lower = props[:74] if props[73] < props[147] else props[74:148]
    upper = props[74:148] if props[73] < props[147] else props[:74]
    t1, t2 = sorted([props[73], props[147]])
    tc = temp - 273.15
    f293 = c2 * 19.85 ** 2 + c1 * 19.85 + c0
    out = np.empty(6)
    for k in range(1, 6):
        if temp <= tlow:
            out[k] = lower[k]
        elif temp < 293.0:
            out[k] = (c2 * tc ** 2 + c1 * tc + c0) * ref[k]
        else:
            out[k] = (asym + (f293 - asym) * np.exp(-(tc / (tstar - 273.15)) ** ex)) * ref[k]
    if temp <= t1:
        out[0] = lower[0]
    elif temp <= 293.0:
        out[0] = lower[0] + (upper[0] - lower[0]) * (temp - t1) / (t2 - t1)
    else:
        out[0] = (e1f + (1 - e1f) * np.exp(-(tc / (tstar - 273.15)) ** e1x)) * ref[0]
    return out


@pytest.mark.parametrize("t1,t2", [(230.0, 330.0), (330.0, 230.0)])
@pytest.mark.parametrize("temp", [200.0, 240.0, 250.0, 260.0, 280.0, 292.9, 293.0, 310.0, 350.0])
def test_temperature_law(t1, t2, temp):
    props = make_props(t1, t2, law=LAW)
    e = unpack(props, temp)[0]
    np.testing.assert_allclose(e[:6], law_reference(props, temp), rtol=1e-13)
    # Poisson ratios are not touched by the law.
    plain = unpack(props[:150], temp)[0]
    np.testing.assert_allclose(e[6:], plain[6:], rtol=1e-15)


def test_temperature_law_hand_values():
    # At T = 273.15 (Tc = 0): E2 = c0 * reference E2; at or below 250 K the
    # lower set itself, even between the set temperatures.
    props = make_props(240.0, 300.0, law=LAW)
    assert unpack(props, 273.15)[0][1] == pytest.approx(0.95 * 102.0, rel=1e-14)
    assert unpack(props, 245.0)[0][1] == 102.0
    # Far above T* the exponential has died out: E2 -> asymptote * E2_ref and
    # E1 -> its asymptotic factor * E1_ref; at 293 K E2 starts near the
    # quadratic factor f293 (the decay has hardly begun).
    f293 = -1e-4 * 19.85 ** 2 + 2e-3 * 19.85 + 0.95
    assert unpack(props, 5000.0)[0][1] == pytest.approx(0.3 * 102.0, rel=1e-12)
    assert unpack(props, 5000.0)[0][0] == pytest.approx(0.8 * 101.0, rel=1e-12)
    at293 = unpack(props, 293.0)[0][1]
    assert at293 == pytest.approx((0.3 + (f293 - 0.3) * np.exp(-(19.85 / 126.85) ** 2)) * 102.0, rel=1e-12)
    assert abs(at293 - unpack(props, 292.99)[0][1]) < 0.02 * f293 * 102.0
    # Between them the moduli fall steadily.
    e = np.array([unpack(props, t)[0][:2] for t in np.linspace(293.5, 900.0, 40)])
    assert np.all(np.diff(e, axis=0) <= 0) and np.all(e[-1] < e[0])
    # nprops = 150 skips the law.
    np.testing.assert_allclose(unpack(props, 273.15, nprops=150)[0], unpack(props[:150], 273.15)[0])


@pytest.mark.parametrize("n", [0, 74, 149, 151, 155, 158])
def test_short_lists_are_refused(n):
    props = make_props(300.0, 400.0, law=LAW)
    with pytest.raises(TaviroError):
        unpack(props[:n], 300.0)
    with pytest.raises(TaviroError):
        unpack(props, 300.0, nprops=n)
    with pytest.raises(TaviroError):
        unpack(props[:150], 300.0, nprops=159)   # beyond the list


# ---------------------------------------------------------------------------
# Fatigue life.

@pytest.fixture
def rcrit():
    old = md.r_crit
    md.r_crit = np.array([-1.0 / 3.0, 7.0])
    yield -1.0 / 3.0
    md.r_crit = old


def life_reference(eq_min, eq_max, a, b, rc):
    m_crit = (1 - rc) / (1 + rc)
    m, amp = (eq_min + eq_max) / 2, (eq_max - eq_min) / 2
    if m == 0:
        f = m_crit * amp / (m_crit + amp)
    elif amp / m >= 0 or abs(amp / m) >= abs(m_crit):
        f = m_crit * amp / ((1 - m) * m_crit + amp)
    else:
        f = m_crit * abs(rc) * amp / ((m + abs(rc)) * m_crit - amp)
    return (f / a) ** (1 / b)


def call_life(eq_min, eq_max, a, b, dn, life0, noel=0):
    nf, life = np.array(0.0), np.array(life0)
    fat.getfatiguelife(eq_min, eq_max, a, b, 0.0, dn, nf, life, noel)
    return float(nf), float(life)


@pytest.mark.parametrize("eq_min,eq_max", [
    (0.0, 0.6),      # R = 0
    (-0.3, 0.3),     # zero mean
    (0.2, 0.5),      # tension-tension
    (-0.9, -0.1),    # compressive mean, small ratio
    (-0.7, 0.1),     # compressive mean, large ratio
])
def test_life_against_constant_life_and_basquin(rcrit, eq_min, eq_max):
    a, b = 1.2, -0.1
    nf_ref = life_reference(eq_min, eq_max, a, b, rcrit)
    nf, life = call_life(eq_min, eq_max, a, b, 1000.0, 0.1)
    assert nf == pytest.approx(nf_ref, rel=1e-13)
    assert life == pytest.approx(min(1.0, 0.1 + 1000.0 / nf_ref), rel=1e-13)


def test_life_edge_cases(rcrit):
    # Equal extremes: zero amplitude, f = 0, infinite life, unchanged.
    nf, life = call_life(0.4, 0.4, 1.2, -0.1, 1e6, 0.3)
    assert np.isinf(nf) and life == 0.3
    # Negative dn leaves life unchanged; a large dn caps at 1.
    assert call_life(0.0, 0.8, 1.2, -0.1, -1e6, 0.3)[1] == 0.3
    assert call_life(0.0, 0.8, 1.2, -0.1, 1e30, 0.3)[1] == 1.0
    # NaN increment (zero a_woehler, zero amplitude -> 0/0) keeps life.
    assert call_life(0.4, 0.4, 0.0, -0.1, 10.0, 0.2)[1] == 0.2
    # dn is taken in single precision before the division.
    dn = 16777217.0  # 2**24 + 1 rounds to 2**24
    nf, life = call_life(0.0, 0.8, 1.2, -0.1, dn, 0.0)
    assert life == min(1.0, 16777216.0 / nf)


@given(st.floats(-0.9, 0.9), st.floats(0.0, 0.9), st.floats(-1e8, 1e8), st.floats(0.0, 1.0))
def test_life_never_decreases_nor_exceeds_one(lo, span, dn, life0):
    md.r_crit = np.array([-0.5])
    try:
        _, life = call_life(lo, lo + span, 1.1, -0.08, dn, life0)
        assert life0 <= life <= 1.0 or (life0 == life)
    finally:
        md.r_crit = None


def test_life_without_critical_ratio():
    old = md.r_crit
    for table in (None, np.zeros(0)):
        md.r_crit = table
        eh.rsxerr(True)
        nf, life = call_life(0.0, 0.5, 1.2, -0.1, 10.0, 0.25)
        assert (nf, life) == (0.0, 0.25)
        assert int(eh.errstat) == -2
    md.r_crit = old


def test_life_debug_print(rcrit, capfd):
    old = int(dd.edebug)
    try:
        dd.edebug = 0                     # watches no element, element 0 included
        capfd.readouterr()
        call_life(0.0, 0.5, 1.0, -0.5, 1.0, 0.0, noel=0)
        assert capfd.readouterr().out == ""
        dd.edebug = 12
        call_life(0.0, 0.5, 1.0, -0.5, 1.0, 0.0, noel=11)
        assert capfd.readouterr().out == ""
        call_life(0.0, 0.5, 1.0, -0.5, 1.0, 0.0, noel=12)
        out = capfd.readouterr().out
    finally:
        dd.edebug = old
    # m_crit = 2, eq_m = eq_a = 0.25, f = 2*0.25/(0.75*2+0.25) = 2/7, Nf = (2/7)^-2 = 12.25
    assert out == (
        " R_crit -0.33333333333333331        7.0000000000000000     \n"
        " eq_min   0.0000000000000000     \n"
        " eq_max  0.50000000000000000     \n"
        " eq_m  0.25000000000000000     \n"
        " eq_a  0.25000000000000000     \n"
        " m_crit   1.9999999999999998     \n"
        " f  0.28571428571428570     \n"
        " Nf   12.250000000000002     \n")


# ---------------------------------------------------------------------------
# Equivalent stress.

def eq_stress(stress, xt, xc, npw=2.0):
    out = np.array(0.0)
    fat.getequivalentfatiguestress(np.asarray(stress, float), xt, xc, npw, out)
    return float(out)


@pytest.mark.parametrize("s", [10.0, 55.0, -10.0, -70.0])
@pytest.mark.parametrize("xt,xc", [(60.0, 120.0), (50.0, 200.0)])
def test_uniaxial_equivalent_stress_is_the_stress(s, xt, xc):
    assert eq_stress([s, 0, 0, 0, 0, 0], xt, xc) == pytest.approx(s, rel=1e-12)


def test_equivalent_stress_multiaxial():
    # Pure shear t: I1 = 0, Mises sqrt(3) t: eq = sqrt(4 r 3 t^2)/(2 r) = t sqrt(3/r),
    # and the sign of the tension formula (the Ha first-invariant term is 0).
    t, xt, xc = 20.0, 50.0, 100.0
    assert eq_stress([0, 0, 0, t, 0, 0], xt, xc) == pytest.approx(t * np.sqrt(3 / 2.0), rel=1e-12)
    # Hydrostatic compression: the Mises term is 0 and the quotient is -inf,
    # so the compressive (negative) formula applies.
    p = -10.0
    i1 = 3 * p
    r = 2.0
    ref = -((r - 1) * i1 + np.sqrt((r - 1) ** 2 * i1 ** 2)) / 2
    assert eq_stress([p, p, p, 0, 0, 0], xt, xc) == pytest.approx(ref, abs=1e-12)
