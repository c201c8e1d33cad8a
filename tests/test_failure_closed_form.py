"""Closed-form matrix cracking (`mccollection`), delamination onset
(`delcollection`) and core crushing (`cccollection`) criteria.

References: the characteristic points of the published criteria -- Hashin
(J. Appl. Mech. 1980) at Xt22, Xc22 (with Xc22 = 2 X23 for the compressive
root) and the shear strengths; Chang-Chang; Christensen's quadratic;
Cuntze & Freund (Compos. Sci. Technol. 2004) and Cuntze's 2012 form at
Xt22, -Xc22 and X12 where, with a large interaction exponent, the effort
tends to the largest mode effort; Ochoa-Engblom, Lee, Choi-Chang and Puck
delamination; Petras and Besant core crushing -- with WWFE-I lamina data
(Soden, Hinton & Kaddour 1998).  Closed forms written out in numpy.
"""
import decimal
import math

import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from conftest import check_routines
from failure_reference import LAMINAE

_taviro = pytest.importorskip("_taviro")
mc = _taviro.mccollection
dl = _taviro.delcollection
cc = _taviro.cccollection
eh = _taviro.errorhandling
TaviroError = getattr(_taviro, "__taviro_error")

CLOSED = ["mcrckhashinps", "mcrckhashin3d", "mcrckhashincomplete", "mcrckhashin1989", "mcrckchristensen",
          "mcrckchai", "mcrckchangchang", "mcrckcuntze2004", "mcrckcuntze2012", "mcrckbahei"]


def test_signatures_and_order():
    check_routines("mccollection", CLOSED)
    check_routines("delcollection", ["delchai", "delchoichang", "delpuck", "delhashin", "delochoaengblom", "dellee"])
    check_routines("cccollection", ["ccpetras", "ccbesant"])
    # The closed-form criteria follow the criteria that search.
    members = _taviro.mccollection.__dir__()
    assert members.index("mcrckvdi2014") + 1 == members.index("mcrckhashinps")


# ------------------------------------------------------- strength points

def hashin_like(lam):
    """Criteria and the stress points (s22, s33, s12, s13, s23) where their
    formulas give 1 (Xc22 = 2 X23 for the Hashin compressive root)."""
    yt, yc, s = lam.yt, lam.yc, lam.s
    x23 = yc / 2.0
    return [
        (lambda p: mc.mcrckhashinps(p[0], p[2], yt, yc, s, x23), [(yt, 0, 0, 0, 0), (-yc, 0, 0, 0, 0),
                                                                 (0, 0, s, 0, 0)]),
        (lambda p: mc.mcrckhashin3d(p[0], p[2], p[3], p[4], yt, yc, s, x23),
         [(yt, 0, 0, 0, 0), (-yc, 0, 0, 0, 0), (0, 0, s, 0, 0), (0, 0, 0, s, 0), (0, 0, 0, 0, x23)]),
        (lambda p: mc.mcrckhashincomplete(*p, yt, yc, s, x23),
         [(yt, 0, 0, 0, 0), (0, yt, 0, 0, 0), (-yc, 0, 0, 0, 0), (0, 0, s, 0, 0), (0, 0, 0, s, 0)]),
        (lambda p: mc.mcrckhashin1989(*p, yt, yc, yt, yc, s, s, x23),
         [(yt, 0, 0, 0, 0), (0, yt, 0, 0, 0), (-yc, 0, 0, 0, 0), (0, -yc, 0, 0, 0), (0, 0, s, 0, 0),
          (0, 0, 0, s, 0), (0, 0, 0, 0, x23)]),
        (lambda p: mc.mcrckchai(p[0], p[2], p[4], yt, yc, s, x23),
         [(yt, 0, 0, 0, 0), (-yc, 0, 0, 0, 0), (0, 0, s, 0, 0), (0, 0, 0, 0, x23)]),
        (lambda p: mc.mcrckchangchang(p[0], p[2], yt, yc, s), [(yt, 0, 0, 0, 0), (-yc, 0, 0, 0, 0), (0, 0, s, 0, 0)]),
        (lambda p: mc.mcrckchristensen(*p, yt, yc, yt, yc, s, s, x23),
         [(yt, 0, 0, 0, 0), (-yc, 0, 0, 0, 0), (0, 0, s, 0, 0), (0, 0, 0, s, 0)]),
    ]


@pytest.mark.parametrize("lam", LAMINAE, ids=lambda l: l.name)
def test_closed_form_criteria_fail_at_their_strengths(lam):
    for fn, points in hashin_like(lam):
        for p in points:
            assert fn(tuple(float(v) for v in p)) == pytest.approx(1.0, rel=1e-13), p


@pytest.mark.parametrize("lam", LAMINAE, ids=lambda l: l.name)
def test_cuntze_modes_reach_one_at_the_strengths(lam):
    yt, yc, s = lam.yt, lam.yc, lam.s
    points = [(yt, 0, 0, 0, 0), (-yc, 0, 0, 0, 0), (0, 0, s, 0, 0)]
    for p in points:
        # A large interaction exponent leaves the largest mode effort.
        assert mc.mcrckcuntze2012(*p, yt, yc, s, mint=400.0) == pytest.approx(1.0, rel=1e-12), p
        assert mc.mcrckcuntze2004(*p, yt, yc, s, s, mint=400.0) == pytest.approx(1.0, rel=1e-12), p
    # Pure transverse compression and pure shear of 2012 have one active mode
    # and give 1 for any exponent.
    assert mc.mcrckcuntze2012(-yc, 0, 0, 0, 0, yt, yc, s) == pytest.approx(1.0, rel=1e-13)
    assert mc.mcrckcuntze2012(0, 0, s, 0, 0, yt, yc, s) == pytest.approx(1.0, rel=1e-13)
    assert mc.mcrckcuntze2004(-yc, 0, 0, 0, 0, yt, yc, s, s) == pytest.approx(1.0, rel=1e-13)


def cuntze2004_reference(s22, s33, s12, s13, s23, yt, yc, x12, x13, bs=0.13, btau=1.5, bt=0.4, m=2.5):
    """Cuntze & Freund 2004 with the principal transverse stress from numpy."""
    if s22 == s33 == s12 == s13 == s23 == 0.0:
        return 0.0
    p = np.linalg.eigvalsh(np.array([[s22, s23], [s23, s33]]))
    et = p[1] / yt
    et = 0.01 if et < 0 else et
    i4 = s12 ** 2 + s13 ** 2
    z = (i4 ** 1.5 + 2 * bs * (s22 * s12 ** 2 + s33 * s13 ** 2 + 2 * s12 * s13 * s23)) / ((x12 + x13) / 2) ** 3
    es = 0.01 if z < 0 else z ** (1 / 3)
    v, w = s22 + s33, (s22 - s33) ** 2 + 4 * s23 ** 2
    j = bt * i4 + btau * w
    if j == 0.0:
        ec = max((btau - 1) * v / yc, 0.0)
    else:
        # The published closed form, in 120-digit decimals: with a small J
        # against v Xc22, k - c/2 cancels in doubles.
        with decimal.localcontext() as ctx:
            ctx.prec = 120
            D = decimal.Decimal
            jd, ycd = D(j), D(yc)
            c = (D(btau) - 1) * D(v) * ycd / jd
            k = (ycd ** 2 / jd + c ** 2 / 4).sqrt()
            ec = float(max(1 / (-c / 2 - k), 1 / (k - c / 2)))
        ec = 0.01 if ec < 0 else ec
    return (et ** m + es ** m + ec ** m) ** (1 / m)


@pytest.mark.parametrize("s", [(27.0, 0, 0, 0, 0), (27.0, 10.0, 0, 0, 0), (0, 27.0, 0, 0, 0),
                               (-80.0, -80.0, 0, 0, 0), (50.0, 50.0, 0, 0, 0), (-60.0, 20.0, 30.0, 10.0, 15.0),
                               (10.0, -40.0, 0.0, 0.0, 25.0),
                               # equal transverse stresses with a trace of shear: J is tiny against v Xc22
                               (9.0, 9.0, 6e-8, 0.0, 0.0), (9.0, 9.0, 0.0, 1e-12, 0.0), (40.0, 40.0, 0.0, 0.0, 1e-9),
                               (-50.0, -50.0, 1e-7, 0.0, 0.0), (300.0, 300.0, 1e-30, 0.0, 0.0)])
def test_cuntze2004_transverse_tension_and_limits(s):
    lam = LAMINAE[0]
    r = mc.mcrckcuntze2004(*s, lam.yt, lam.yc, lam.s, lam.s)
    assert math.isfinite(r)
    assert r == pytest.approx(cuntze2004_reference(*s, lam.yt, lam.yc, lam.s, lam.s), rel=1e-12)


def test_cuntze2004_pure_transverse_tension_is_not_floored():
    lam = LAMINAE[0]
    # One active mode besides the compression mode of the hydrostatic part:
    # with a large exponent the tensile mode, 1, dominates.
    assert mc.mcrckcuntze2004(lam.yt, 0, 0, 0, 0, lam.yt, lam.yc, lam.s, lam.s, mint=400.0) == \
        pytest.approx(1.0, rel=1e-12)


def test_cuntze_no_load_tests():
    lam = LAMINAE[0]
    args = (lam.yt, lam.yc, lam.s)
    assert mc.mcrckcuntze2004(0, 0, 0, 0, 0, *args, lam.s) == 0.0
    assert mc.mcrckcuntze2012(0, 0, 0, 0, 0, *args) == 0.0
    # Through-thickness stress alone is a load: the criterion's value, the
    # limit of s22 -> 0 (1.67 Xt33 in tension fails, as Cuntze 2012 finds).
    for s33 in (5.0, 100.0, 1.67 * lam.yt, -50.0):
        alone = mc.mcrckcuntze2004(0, s33, 0, 0, 0, *args, lam.s)
        assert alone > 0.0
        assert alone == pytest.approx(mc.mcrckcuntze2004(1e-9, s33, 0, 0, 0, *args, lam.s), rel=1e-9)
        assert alone == pytest.approx(cuntze2004_reference(0.0, s33, 0, 0, 0, *args, lam.s), rel=1e-12)
    xt, xc = 60.0, 200.0
    assert mc.mcrckcuntze2004(0, 1.67 * xt, 0, 0, 0, xt, xc, 80.0, 80.0) > 1.0
    assert mc.mcrckcuntze2012(0, 1.67 * xt, 0, 0, 0, xt, xc, 80.0) > 1.0
    # Loaded states whose components sum to 0 are evaluated.
    assert mc.mcrckcuntze2012(1.0, -1.0, 0, 0, 0, *args) > 0.0
    assert mc.mcrckcuntze2004(-30.0, 0, 30.0, 0, 0, *args, lam.s) > 0.0
    assert mc.mcrckcuntze2012(-30.0, 0, 30.0, 0, 0, *args) > 0.0


def test_cuntze2012_matches_the_closed_form():
    lam = LAMINAE[1]
    s22, s33, s12, s13, s23 = -50.0, 10.0, 40.0, -20.0, 15.0
    mu, b, m = 0.16, 1.16, 2.4
    i = mu * (2 * s22 * s12 ** 2 + 2 * s33 * s13 ** 2 + 4 * s23 * s13 * s12)
    w = s12 ** 2 + s13 ** 2
    es = math.sqrt((i + math.sqrt(4 * lam.s ** 2 * w ** 2 + i ** 2)) / (2 * lam.s ** 3))
    p = np.linalg.eigvalsh(np.array([[s22, s23], [s23, s33]]))
    h = p[1] - p[0]
    ec = max(((b - 1) * (s22 + s33) + b * h) / lam.yc, 0)
    et = max(p[1] / lam.yt, 0)
    expected = (et ** m + ec ** m + es ** m) ** (1 / m)
    assert mc.mcrckcuntze2012(s22, s33, s12, s13, s23, lam.yt, lam.yc, lam.s) == pytest.approx(expected, rel=1e-12)


@settings(max_examples=60, deadline=None)
@given(s=st.tuples(*[st.floats(-300.0, 300.0, allow_nan=False)] * 5))
def test_closed_form_efforts_are_finite_or_noted(s):
    lam = LAMINAE[0]
    eh.rsxerr(True)
    values = [mc.mcrckhashinps(s[0], s[2], lam.yt, lam.yc, lam.s, lam.x23),
              mc.mcrckhashin3d(s[0], s[2], s[3], s[4], lam.yt, lam.yc, lam.s, lam.x23),
              mc.mcrckhashincomplete(*s, lam.yt, lam.yc, lam.s, lam.x23),
              mc.mcrckchai(s[0], s[2], s[4], lam.yt, lam.yc, lam.s, lam.x23),
              mc.mcrckchangchang(s[0], s[2], lam.yt, lam.yc, lam.s),
              mc.mcrckcuntze2004(*s, lam.yt, lam.yc, lam.s, lam.s),
              mc.mcrckcuntze2012(*s, lam.yt, lam.yc, lam.s)]
    assert all(math.isfinite(v) and v >= 0.0 for v in values)
    for fn in (mc.mcrckhashin1989, mc.mcrckchristensen):
        eh.rsxerr(True)
        v = fn(*s, lam.yt, lam.yc, lam.yt, lam.yc, lam.s, lam.s, lam.x23)
        assert math.isfinite(v)
        if v == 0.0 and any(s):
            assert int(eh.errstat) in (0, -1)


# ------------------------------------------------------ stated cases

def test_hashin_cases():
    assert mc.mcrckhashin3d(-50.0, 30.0, 0.0, 10.0, 27.0, 200.0, 80.0, 60.0) == \
        mc.mcrckhashin3d(-50.0, 0.0, 30.0, 10.0, 27.0, 200.0, 80.0, 60.0)
    assert mc.mcrckhashin1989(10.0, 10.0, 0, 0, 0, 50.0, 200.0, 50.0, 200.0, 80.0, 80.0, 10.0) == 0.0
    assert int(eh.errstat) == -1
    assert eh.errstring.tobytes().decode() == \
        "Note: Negative root during Hashin failureevaluation. Please check your input par"


@pytest.mark.parametrize("s,ec", [
    # A negative b_t makes the compression-mode radicand negative: k = 0 and
    # E_c = 1/(-c/2), floored when negative; with v = 0 there is no such
    # reciprocal and the floor stands for it.
    ((-10.0, 0.0, 50.0, 0.0, 0.0), 0.01),
    ((30.0, 30.0, 50.0, 0.0, 0.0), -2 / (0.5 * 60.0 * 200.0 / (-10.0 * 2500.0))),
    ((10.0, -10.0, 50.0, 0.0, 0.0), 0.01),
])
def test_cuntze_note(s, ec):
    s22, s33, s12, s13, s23 = s
    eh.rsxerr(True)
    r = mc.mcrckcuntze2004(*s, 27.0, 200.0, 80.0, 80.0, gp=[0.13, 1.5, -10.0])
    assert int(eh.errstat) == -3
    assert eh.errstring.tobytes().decode() == \
        "Note: Negative root during Cuntze failureevaluation. Please check your input par"
    et = np.linalg.eigvalsh(np.array([[s22, s23], [s23, s33]]))[1] / 27.0
    et = 0.01 if et < 0 else et
    z = ((s12 ** 2 + s13 ** 2) ** 1.5 + 2 * 0.13 * (s22 * s12 ** 2 + s33 * s13 ** 2 + 2 * s12 * s13 * s23)) / 80.0 ** 3
    es = 0.01 if z < 0 else z ** (1 / 3)
    assert ec > 0
    assert r == pytest.approx((et ** 2.5 + es ** 2.5 + ec ** 2.5) ** (1 / 2.5), rel=1e-12)


def test_christensen_note():
    # A strongly negative quadratic part: s22 s33 > 0 large against X23.
    assert mc.mcrckchristensen(100.0, 100.0, 0, 0, 0, 1e6, 1e6, 1e6, 1e6, 80.0, 80.0, 10.0) == 0.0
    assert int(eh.errstat) == -1
    assert eh.errstring.tobytes().decode() == \
        "Note: Negative root during Christensen failureevaluation. Please check your inpu"


@pytest.mark.parametrize("s", [(-100.0, -100.0, 0.0, 0.0, 0.0), (-67.2, -47.4, 28.1, 0.6, 11.3)])
def test_christensen_without_a_positive_root_gives_zero_and_the_note(s):
    """Equal-biaxial transverse compression with X23 below sqrt(Xt Xc)/2:
    K < 0 and L < 0, both roots of r^2 - L r - K negative (the formula
    alone would give a negative effort)."""
    yt, yc, sl, x23 = 60.0, 200.0, 90.0, 50.0
    s22, s33, s12, s13, s23 = s
    lin = (1 / yt - 1 / yc) * (s22 + s33)
    quad = (s23 ** 2 - s22 * s33) / x23 ** 2 + (s12 / sl) ** 2 + (s13 / sl) ** 2 + (s22 + s33) ** 2 / (yt * yc)
    assert lin < 0 and quad < 0 and max(np.roots([1.0, -lin, -quad]).real) < 0
    eh.rsxerr(True)
    assert mc.mcrckchristensen(*s, yt, yc, yt, yc, sl, sl, x23) == 0.0
    assert int(eh.errstat) == -1


def test_chang_chang_and_chai():
    assert mc.mcrckchangchang(0.0, 80.0, 27.0, 200.0, 80.0) == 1.0
    assert mc.mcrckchangchang(13.5, 40.0, 27.0, 200.0, 80.0) == pytest.approx(0.25 + 0.5, rel=1e-15)
    assert mc.mcrckchai(-100.0, 40.0, 30.0, 27.0, 200.0, 80.0, 60.0, dang=45.0) == \
        mc.mcrckchai(-100.0, 40.0, 30.0, 27.0, 200.0, 80.0, 60.0)


def test_bahei_matrix_modes():
    xn, xs = 60.0, 50.0
    assert mc.mcrckbahei([0.0, 0.0, xs / math.sqrt(3.0)], xn, xs) == (pytest.approx(1.0, rel=1e-14), 1)
    r, mode = mc.mcrckbahei([0.0, 0.0, xn, 0.0, 0.0, 0.0], xn, xs, interphase=[30.0, 0.2])
    assert (r, mode) == (1.0, 3)
    r, mode = mc.mcrckbahei([0.0, 0.0, -20.0, 0.0, 30.0, 0.0], xn, xs, interphase=[25.0, 0.2])
    assert r == pytest.approx(abs(30.0 - 0.2 * 20.0) / 25.0, rel=1e-14) and mode == 2
    s = [40.0, -20.0, 10.0, 15.0, 5.0, 8.0]
    f = (s[0] ** 2 + s[1] ** 2 + s[2] ** 2 - s[0] * s[1] - s[1] * s[2] - s[0] * s[2]) / xn ** 2 \
        + 3 * (s[3] ** 2 + s[4] ** 2 + s[5] ** 2) / xs ** 2
    assert mc.mcrckbahei(s, xn, xs, interphase=[-1.0, 0.3])[0] == pytest.approx(f, rel=1e-14)
    assert mc.mcrckbahei(s, xn, xs, failmode=0) == (pytest.approx(f, rel=1e-14), 0)


@pytest.mark.parametrize("d", [0.0, 1e-12, -1e-12, 1e-9, -1e-9])
def test_bahei_interphase_friction_never_makes_a_shear_effort(d):
    """The interphase shear with friction, max(tau + mu min(s33, 0), 0) /
    strength (Mohr-Coulomb): s33 = -100 alone gives 0, with a shear
    of 100 d beside it too, and a shear just balancing the friction,
    30 (1 + d), gives max(30 d, 0)/60 up to rounding."""
    xn, xs, interphase = 60.0, 50.0, [60.0, 0.3]
    assert mc.mcrckbahei([0.0, 0.0, -100.0, 0.0, 100.0 * d, 0.0], xn, xs, interphase=interphase) == \
        (pytest.approx(0.0, abs=1e-9), -1)
    for s13, s23 in [(30.0 * (1 + d), 0.0), (18.0 * (1 + d), 24.0 * (1 + d))]:
        r, _ = mc.mcrckbahei([0.0, 0.0, -100.0, 0.0, s13, s23], xn, xs, interphase=interphase)
        assert r == pytest.approx(max(30.0 * d, 0.0) / 60.0, abs=1e-13) and r >= 0.0
    # less compression than the shear: the friction is taken off, as before
    r, _ = mc.mcrckbahei([0.0, 0.0, -20.0, 0.0, 30.0 * (1 + d), 0.0], xn, xs, interphase=[25.0, 0.2])
    assert r == pytest.approx((30.0 * (1 + d) - 0.2 * 20.0) / 25.0, rel=1e-14)


# ------------------------------------------------------- delamination

def test_delamination_cases():
    ilss = 90.0
    assert dl.delhashin(0.0, ilss, 0.0, 27.0, 200.0, ilss) == 1.0
    assert dl.delhashin(0.0, 0.0, ilss, 27.0, 200.0, ilss) == 1.0
    assert dl.delhashin(27.0, 0.0, 0.0, 27.0, 200.0, ilss) == 1.0
    assert dl.delhashin(-200.0, 0.0, 0.0, 27.0, 200.0, ilss) == 1.0
    assert dl.dellee(-50.0, 0.0, 0.0, 30.0, 200.0, ilss) == 0.0
    assert dl.dellee(30.0, 0.0, 0.0, 30.0, 200.0, ilss) == 1.0
    assert dl.dellee(0.0, 54.0, 72.0, 30.0, 200.0, ilss) == 1.0
    assert dl.delochoaengblom(0.0, 54.0, 72.0, 30.0, 200.0, ilss) == 1.0
    assert dl.delochoaengblom(-200.0, 0.0, 0.0, 30.0, 200.0, ilss) == 1.0
    assert dl.delchoichang(0.0, 0.0, ilss, 27.0, 200.0, 70.0, ilss, da=1.0) == 1.0
    assert dl.delchoichang(0.0, 0.0, ilss, 27.0, 200.0, 70.0, ilss) == pytest.approx(math.sqrt(1.8), rel=1e-15)
    assert dl.delpuck(27.0, 0.0, 0.0, 27.0, 200.0, ilss) == 1.0
    assert dl.delpuck(-50.0, 0.0, 0.0, 27.0, 200.0, ilss) == 0.0
    assert dl.delpuck(0.0, ilss, 0.0, 27.0, 200.0, ilss) == 1.0
    assert dl.delchai(20.0, 30.0, 40.0, 27.0, 200.0, 60.0, ilss, 0.0, 0.0, 0.0) == 0.0
    q = 0.8 * (20.0 / 27.0) ** 2 + 0.7 * (40.0 / 60.0) ** 2 + 1.875 * 0.6 * (30.0 / ilss) ** 2
    assert dl.delchai(20.0, 30.0, 40.0, 27.0, 200.0, 60.0, ilss, 0.8, 0.7, 0.6) == pytest.approx(math.sqrt(q),
                                                                                                  rel=1e-15)
    # A zero normal stress takes the compressive strength.
    assert dl.delchai(0.0, 0.0, 0.0, 27.0, 200.0, 60.0, ilss, 1.0, 1.0, 1.0) == 0.0


def test_delamination_puck_is_the_action_plane_criterion_on_the_ply_plane():
    # With ILSS as longitudinal shear strength, Puck on the plane normal to
    # the 3-axis (theta = 0: sigma_n = s33, tau_n1 = s13, tau_nt = s23).
    import failure_reference as ref
    for s in [(20.0, 30.0, 10.0), (-60.0, 40.0, -25.0), (0.0, 0.0, 50.0)]:
        tr = np.array([[s[0]], [s[1]], [s[2]]])
        expected = float(ref.f_puck(tr, 27.0, 200.0, 90.0)[0])
        assert dl.delpuck(*s, 27.0, 200.0, 90.0) == pytest.approx(expected, rel=1e-13)


# -------------------------------------------------------- core crushing

def test_core_crushing():
    xc, x13, x23 = 5.0, 2.0, 1.5
    t0 = [0.0, 0.0]
    assert cc.ccpetras(1.0, 2.0, 3.0, [1.0, 1.0], [1.0, 1.0], [1.0, 1.0], xc, x13, x23) == 1e-20
    assert cc.ccbesant(1.0, 2.0, 3.0, [1.0, 1.0], t0, t0, xc, x13, x23, 2.0) == 1e-20
    assert cc.ccbesant(0.0, -xc, 1.0, t0, t0, t0, xc, x13, x23, 2.0) == 1.0
    assert cc.ccpetras(-2.5, 0.0, 4.0, [0.75, 0.5], [0.3, 0.0], [9.0, 9.0], xc, x13, x23) == \
        pytest.approx(0.5 + 0.5 + 0.25, rel=1e-15)
    # A point whose effort is undefined (0/0 with a zero strength) is
    # skipped; the unloaded point here has none, the compressed one 1/0.
    assert cc.ccpetras(0.0, -1.0, 2.0, t0, t0, t0, 0.0, x13, x23) == math.inf


def besant_decimal(s33, tau, xc33, x13, x23, n):
    """The Besant point effort in 60-digit decimals (ratios exact, powers by
    exp/ln)."""
    with decimal.localcontext() as ctx:
        ctx.prec = 60
        D = decimal.Decimal
        ratios = [abs(D(s33)) / D(xc33), abs(D(tau[0])) / D(x23), abs(D(tau[1])) / D(x13)]
        total = sum((r.ln() * D(n)).exp() for r in ratios if r > 0)
        return float(((total.ln()) / D(n)).exp()) if total > 0 else 0.0


@pytest.mark.parametrize("n", [40.0, 200.0, 2000.0])
def test_besant_at_large_exponents_in_any_unit(n):
    # Raising stress and strength apart overflowed (Pa with n 40, MPa with
    # n 200): the point effort was NaN and skipped (the unloaded point then
    # gave 0.0 for 2/3) or inf where about 1.1 is right.  The ratios give
    # the same effort in every unit, tending to the largest ratio.
    xc33, x13, x23 = 150.0, 2.0, 1.5
    cases = [((0.0, -100.0, 0.0), ([0.0, 0.0], [0.0, 0.0], [0.0, 0.0]), 100.0 / 150.0),
             ((-165.0, -10.0, 1.0), ([1.0, 1.2], [0.0, 0.0], [9.0, 9.0]), None),
             ((-150.0, -150.0, -150.0), ([1.5, 2.0], [1.5, 2.0], [1.5, 2.0]), None),
             ((-1e-3, -2e-3, 0.0), ([1e-5, 0.0], [0.0, 1e-5], [0.0, 0.0]), 2e-3 / 150.0)]
    for s33, tau, only in cases:
        want = max(besant_decimal(s, t, xc33, x13, x23, n) for s, t in zip(s33, tau) if s <= 0.0)
        if only is not None:  # one ratio alone: the effort is that ratio
            assert want == pytest.approx(only, rel=1e-15)
        for unit in (1.0, 1e6, 1e-3, 1e3, 6.894757e-3):  # MPa, Pa, GPa, kPa, ksi
            got = cc.ccbesant(*(unit * np.array(s33)), *(list(unit * np.array(t)) for t in tau),
                              unit * xc33, unit * x13, unit * x23, n)
            assert got == pytest.approx(want, rel=1e-13), (s33, unit)
    # Three equal ratios: 3^(1/n) times the ratio.
    got = cc.ccbesant(-150e6, 1.0, 1.0, [1.5e6, 2e6], [0.0, 0.0], [0.0, 0.0], 150e6, 2e6, 1.5e6, n)
    assert got == pytest.approx(3.0 ** (1.0 / n), rel=1e-14)


@settings(max_examples=40, deadline=None)
@given(s=st.tuples(*[st.floats(-10.0, 10.0, allow_nan=False)] * 3),
       tau=st.tuples(*[st.floats(-3.0, 3.0, allow_nan=False)] * 6),
       n=st.floats(0.5, 8.0))
def test_besant_at_ordinary_exponents_against_decimals(s, tau, n):
    xc33, x13, x23 = 5.0, 2.0, 1.5
    taus = (tau[0:2], tau[2:4], tau[4:6])
    # A point in tension has the effort 1e-20.
    want = max(besant_decimal(p, t, xc33, x13, x23, n) if p <= 0.0 else 1e-20 for p, t in zip(s, taus))
    got = cc.ccbesant(*s, *(list(t) for t in taus), xc33, x13, x23, n)
    assert got == pytest.approx(want, rel=1e-14, abs=1e-300)


@settings(max_examples=40, deadline=None)
@given(s=st.tuples(*[st.floats(-10.0, 10.0, allow_nan=False)] * 3),
       tau=st.tuples(*[st.floats(-3.0, 3.0, allow_nan=False)] * 6))
def test_besant_with_exponent_one_is_petras(s, tau):
    args = (*s, list(tau[0:2]), list(tau[2:4]), list(tau[4:6]), 5.0, 2.0, 1.5)
    assert cc.ccbesant(*args, 1.0) == pytest.approx(cc.ccpetras(*args), rel=1e-14)
