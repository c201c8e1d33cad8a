"""General failure criteria and resin damage laws (`gpcollection`).

References: the strength points each criterion's formula defines, with the
WWFE-I lamina data (Soden, Hinton & Kaddour 1998); the Tsai-Wu, Tsai-Hill
and Hoffman quadratics written out in numpy (the effort is the positive root
of r^2 - L r - K = 0, so the stress over the effort lies on L + K = 1); the
von Mises stress from numpy eigenvalues for the resin laws.
"""
import decimal
import math
from decimal import Decimal
from fractions import Fraction

import numpy as np
import pytest
from hypothesis import example, given, settings
from hypothesis import strategies as st

from conftest import check_routines
from failure_reference import LAMINAE

_taviro = pytest.importorskip("_taviro")
gp = _taviro.gpcollection
eh = _taviro.errorhandling

ROUTINES = ["gpmaxnominal", "gpquadnominal", "gplininteraction", "gpquadinteraction", "gpnorrisinteraction",
            "gpyamadasuninteraction", "gppolynomial", "gppolycamanho", "gpha", "gpraghava", "gpbauwens",
            "gpdruckerprager"]

NOTE = "Note: Negative root during polynomial failureevaluation. Please check your input"


def test_signatures_and_order():
    check_routines("gpcollection", ROUTINES)


def strengths9(lam):
    """Xt11, Xc11, Xt22, Xc22, Xt33, Xc33, X12, X13, X23 (transversely
    isotropic: direction 3 as direction 2)."""
    return (lam.xt, lam.xc, lam.yt, lam.yc, lam.yt, lam.yc, lam.s, lam.s, lam.x23)


def strengths7(lam):
    return (lam.xt, lam.xc, lam.yt, lam.yc, lam.s, lam.s, lam.x23)


def unit(k, value):
    s = [0.0] * 6
    s[k] = value
    return s


# ------------------------------------------------------- strength points

@pytest.mark.parametrize("lam", LAMINAE, ids=lambda l: l.name)
def test_closed_form_criteria_fail_at_their_strengths(lam):
    xt, xc, yt, yc, sl = lam.xt, lam.xc, lam.yt, lam.yc, lam.s
    plane = (xt, xc, yt, yc, sl)
    efforts = [
        gp.gpmaxnominal(xt, xt, xc), gp.gpmaxnominal(-xc, xt, xc),
        gp.gpquadnominal(xt, 0, 0, xt, sl, 2 * sl), gp.gpquadnominal(-xt, 0, 0, xt, sl, sl),
        gp.gpquadnominal(0, sl, 0, xt, sl, 2 * sl), gp.gpquadnominal(0, 0, 2 * sl, xt, sl, 2 * sl),
        gp.gpyamadasuninteraction(xt, 0, 0, xt, xc, sl, sl), gp.gpyamadasuninteraction(-xc, 0, 0, xt, xc, sl, sl),
        gp.gpyamadasuninteraction(0, 0, -sl, xt, xc, 2 * sl, sl),
    ]
    for fn in (gp.gplininteraction, gp.gpquadinteraction, gp.gpnorrisinteraction):
        efforts += [fn(xt, 0, 0, *plane), fn(-xc, 0, 0, *plane), fn(0, yt, 0, *plane), fn(0, -yc, 0, *plane),
                    fn(0, 0, sl, *plane), fn(0, 0, -sl, *plane)]
    assert efforts == pytest.approx([1.0] * len(efforts), rel=1e-14)


# (stress component, strength index into strengths9 with sign)
POLY_POINTS = [(0, 0, 1), (0, 1, -1), (1, 2, 1), (1, 3, -1), (2, 4, 1), (2, 5, -1), (3, 6, 1), (4, 7, -1),
               (5, 8, 1)]


@pytest.mark.parametrize("lam", LAMINAE, ids=lambda l: l.name)
@pytest.mark.parametrize("ptype", [0, 1, 2, 5])
@pytest.mark.parametrize("xint", [0.0, -0.5])
def test_polynomial_fails_at_every_uniaxial_and_shear_strength(lam, ptype, xint):
    x = strengths9(lam)
    for comp, k, sign in POLY_POINTS:
        r = gp.gppolynomial(*unit(comp, sign * x[k]), *x, xint=xint, ptype=ptype)
        assert r == pytest.approx(1.0, rel=1e-13), (comp, k)


@pytest.mark.parametrize("lam", LAMINAE, ids=lambda l: l.name)
@pytest.mark.parametrize("ptype", [0, 1])
def test_polycamanho_fails_at_its_strengths(lam, ptype):
    x = strengths7(lam)
    points = [unit(0, lam.xt), unit(1, lam.yt), unit(2, lam.yt), unit(3, lam.s), unit(4, lam.s),
              unit(5, lam.x23)]
    if ptype == 0:
        points += [unit(0, -lam.xc), unit(1, -lam.yc), unit(2, -lam.yc)]
    for s in points:
        assert gp.gppolycamanho(*s, *x, ptype=ptype) == pytest.approx(1.0, rel=1e-13), s


# ------------------------------------------------ polynomial as load factor

def tsai_wu_lk(s, x, f12):
    """L and K of Tsai-Wu with the s11 s22 coefficient f12 (s33 = 0)."""
    s11, s22, s33, s12, s13, s23 = s
    xt, xc, yt, yc, zt, zc, r, q, p = x
    f1, f2, f3 = 1 / xt - 1 / xc, 1 / yt - 1 / yc, 1 / zt - 1 / zc
    f11, f22, f33 = 1 / (xt * xc), 1 / (yt * yc), 1 / (zt * zc)
    lin = f1 * s11 + f2 * s22 + f3 * s33
    quad = (f11 * s11 ** 2 + f22 * s22 ** 2 + f33 * s33 ** 2 + 2 * f12 * s11 * s22
            + (s12 / r) ** 2 + (s13 / q) ** 2 + (s23 / p) ** 2)
    return lin, quad


def component(limit):
    """0 or a stress of magnitude 1e-3 .. limit of either sign (no
    underflow in the squares)."""
    mag = st.floats(1e-3, limit)
    return st.one_of(st.just(0.0), mag, mag.map(lambda v: -v))


stresses = st.tuples(*[component(2000.0)] * 2 + [st.just(0.0)] + [component(150.0)] * 3)


@settings(max_examples=80, deadline=None)
@given(s=stresses, lam=st.sampled_from(LAMINAE))
def test_xint_minus_half_is_tsai_wu_and_the_effort_is_a_load_factor(s, lam):
    x = strengths9(lam)
    r = gp.gppolynomial(*s, *x, xint=-0.5)
    if all(v == 0.0 for v in s):
        assert r == 0.0
        return
    # Tsai-Wu with F12 = -1/2 sqrt(F11 F22) (s33 = 0 so F13, F23 drop out).
    f12 = -0.5 * math.sqrt(1 / (lam.xt * lam.xc) / (lam.yt * lam.yc))
    lin, quad = tsai_wu_lk(s, x, f12)
    assert r > 0.0
    # On the surface: L/r + K/r^2 = 1.
    assert lin / r + quad / r ** 2 == pytest.approx(1.0, abs=1e-12)


@settings(max_examples=60, deadline=None)
@given(s=st.tuples(*[component(1500.0)] * 6),
       lam_=st.floats(0.01, 100.0), ptype=st.sampled_from([0, 1, 2]), camanho=st.booleans())
def test_polynomial_efforts_scale_with_the_load(s, lam_, ptype, camanho):
    lam = LAMINAE[1]
    if camanho:
        def fn(v):
            return gp.gppolycamanho(*v, *strengths7(lam), xint=-0.3, ptype=ptype)
    else:
        def fn(v):
            return gp.gppolynomial(*v, *strengths9(lam), xint=-0.3, ptype=ptype)
    # Tsai-Hill (ptype 1) picks strengths by sign, which scaling keeps.
    r1 = fn(s)
    r2 = fn(tuple(lam_ * v for v in s))
    assert r2 == pytest.approx(lam_ * r1, rel=1e-11, abs=1e-300)
    assert math.isfinite(r1) and r1 >= 0.0


def test_tsai_hill_form_with_interaction():
    x = (1500.0, 900.0, 27.0, 200.0, 30.0, 210.0, 80.0, 70.0, 60.0)
    s = (-600.0, 15.0, -40.0, 30.0, 10.0, 5.0)
    r = gp.gppolynomial(*s, *x, xint=-0.5, ptype=1)
    x1, x2, x3 = 900.0, 27.0, 210.0  # by the sign of each stress
    f11, f22, f33 = 1 / x1 ** 2, 1 / x2 ** 2, 1 / x3 ** 2
    quad = (f11 * s[0] ** 2 + f22 * s[1] ** 2 + f33 * s[2] ** 2 - (f11 + f22 - f33) * s[0] * s[1]
            - (f11 + f33 - f22) * s[0] * s[2] - (f22 + f33 - f11) * s[1] * s[2]
            + (s[3] / 80.0) ** 2 + (s[4] / 70.0) ** 2 + (s[5] / 60.0) ** 2)
    assert r == pytest.approx(math.sqrt(quad), rel=1e-13)
    assert gp.gppolynomial(*unit(1, -200.0), *x, xint=-0.5, ptype=1) == pytest.approx(1.0, rel=1e-14)


def test_hoffman_interaction():
    x = (1500.0, 900.0, 27.0, 200.0, 30.0, 210.0, 80.0, 70.0, 60.0)
    s = (300.0, -20.0, 10.0, 0.0, 0.0, 0.0)
    r = gp.gppolynomial(*s, *x, xint=-0.5, ptype=2)
    xt, xc, yt, yc, zt, zc = x[:6]
    f = [1 / (xt * xc), 1 / (yt * yc), 1 / (zt * zc)]
    lin = (1 / xt - 1 / xc) * s[0] + (1 / yt - 1 / yc) * s[1] + (1 / zt - 1 / zc) * s[2]
    quad = (f[0] * s[0] ** 2 + f[1] * s[1] ** 2 + f[2] * s[2] ** 2 - (f[0] + f[1] - f[2]) * s[0] * s[1]
            - (f[0] + f[2] - f[1]) * s[0] * s[2] - (f[1] + f[2] - f[0]) * s[1] * s[2])
    assert r == pytest.approx((lin + math.sqrt(lin ** 2 + 4 * quad)) / 2, rel=1e-13)


def test_polycamanho_interaction_and_variants():
    x = (1500.0, 900.0, 27.0, 200.0, 80.0, 70.0, 60.0)
    s = (600.0, 15.0, 0.0, 0.0, 0.0, 0.0)
    f11, f22 = 1 / (1500.0 * 900.0), 1 / (27.0 * 200.0)
    lin = (1 / 1500.0 - 1 / 900.0) * 600.0 + (1 / 27.0 - 1 / 200.0) * 15.0
    base = f11 * 600.0 ** 2 + f22 * 15.0 ** 2

    def root(q):
        return (lin + math.sqrt(lin ** 2 + 4 * q)) / 2

    # Python default xint 1.5: no interaction term.
    assert gp.gppolycamanho(*s, *x) == pytest.approx(root(base), rel=1e-13)
    assert gp.gppolycamanho(*s, *x, xint=0.5) == pytest.approx(root(base + math.sqrt(f11 * f22) * 600.0 * 15.0),
                                                               rel=1e-13)
    # ptype 2: no s13, s23 terms and no s33^2 term, but 2 F23 s22 s33 stays.
    s = (0.0, 10.0, 20.0, 0.0, 50.0, 40.0)
    f11, f22 = 1 / 1500.0 ** 2, 1 / 27.0 ** 2
    f23 = f22 - 1 / (2 * 60.0 ** 2)
    quad = f22 * 10.0 ** 2 + 2 * f23 * 10.0 * 20.0
    assert gp.gppolycamanho(*s, *x, ptype=2) == pytest.approx(math.sqrt(quad), rel=1e-13)


def test_negative_discriminant_gives_zero_and_a_note():
    x = (1500.0, 900.0, 27.0, 200.0, 27.0, 200.0, 80.0, 80.0, 60.0)
    r = gp.gppolynomial(1.0, 1.0, 0.0, 0.0, 0.0, 0.0, *x, xint=-50.0)
    assert r == 0.0
    assert int(eh.errstat) == -1
    assert eh.errstring.tobytes().decode() == NOTE.ljust(80)[:80]


def camanho_lk(s, xt11, xc11, xt22, xc22, x12, x13, x23):
    """L and K of Camanho's form (ptype 0, no s11 s22 products) written out."""
    s11, s22, s33, s12, s13, s23 = s
    f1, f2 = 1 / xt11 - 1 / xc11, 1 / xt22 - 1 / xc22
    f11, f22 = 1 / (xt11 * xc11), 1 / (xt22 * xc22)
    f23 = f22 - 1 / (2 * x23 ** 2)
    lin = f1 * s11 + f2 * (s22 + s33)
    quad = (f11 * s11 ** 2 + f22 * (s22 ** 2 + s33 ** 2) + 2 * f23 * s22 * s33 + (s12 / x12) ** 2
            + (s13 / x13) ** 2 + 2 * (f22 - f23) * s23 ** 2)
    return lin, quad


def positive_roots(lin, quad):
    """The positive real roots of r^2 - L r - K = 0 (numpy)."""
    r = np.roots([1.0, -lin, -quad])
    return sorted(x.real for x in r if abs(x.imag) < 1e-12 and x.real > 0)


# Xt11 2000, Xc11 1200, Xt22 60, Xc22 200, X12 = X13 = 90 and a realistic
# X23 of 50 (below sqrt(Xt22 Xc22)/2 = 54.8, so K is indefinite).
CAMANHO7 = (2000.0, 1200.0, 60.0, 200.0, 90.0, 90.0, 50.0)


@pytest.mark.parametrize("s", [(0.0, -100.0, -100.0, 0.0, 0.0, 0.0), (0.0, -100.0, -100.0, 40.0, 0.0, 0.0),
                               (0.0, -60.0, -80.0, 10.0, 5.0, 0.0), (-100.0, -150.0, -150.0, 0.0, 0.0, 0.0)])
def test_polycamanho_without_a_positive_root_gives_zero_and_the_note(s):
    lin, quad = camanho_lk(s, *CAMANHO7)
    assert quad < 0 and lin < 0 and not positive_roots(lin, quad)
    eh.rsxerr(True)
    assert gp.gppolycamanho(*s, *CAMANHO7, xint=1.5) == 0.0
    assert int(eh.errstat) == -1
    assert eh.errstring.tobytes().decode() == NOTE.ljust(80)[:80]


def camanho_lk_terms(s, xt11, xc11, xt22, xc22, x12, x13, x23):
    """The terms of L and of K (camanho_lk) as exact rationals of the given
    floats."""
    s11, s22, s33, s12, s13, s23 = (Fraction(v) for v in s)
    xt11, xc11, xt22, xc22, x12, x13, x23 = (Fraction(v) for v in (xt11, xc11, xt22, xc22, x12, x13, x23))
    f1, f2 = 1 / xt11 - 1 / xc11, 1 / xt22 - 1 / xc22
    f11, f22 = 1 / (xt11 * xc11), 1 / (xt22 * xc22)
    f23 = f22 - 1 / (2 * x23 ** 2)
    lin = [f1 * s11, f2 * s22, f2 * s33]
    quad = [f11 * s11 ** 2, f22 * s22 ** 2, f22 * s33 ** 2, 2 * f23 * s22 * s33, (s12 / x12) ** 2, (s13 / x13) ** 2,
            2 * (f22 - f23) * s23 ** 2]
    return lin, quad


def largest_positive_root_exact(lin, quad):
    """The largest positive root of r^2 - L r - K = 0 for exact L and K, to
    40 digits (None where there is none): (L + sqrt(L^2 + 4K))/2, or
    -2K/(L - sqrt(L^2 + 4K)) for L < 0, which subtracts no nearly equal
    numbers."""
    disc = lin * lin + 4 * quad
    if disc < 0 or not (lin > 0 or quad > 0):
        return None
    with decimal.localcontext() as ctx:
        ctx.prec = 40
        root = (Decimal(disc.numerator) / Decimal(disc.denominator)).sqrt()
        dl = Decimal(lin.numerator) / Decimal(lin.denominator)
        dk = Decimal(quad.numerator) / Decimal(quad.denominator)
        return float((dl + root) / 2 if lin >= 0 else -2 * dk / (dl - root))


# K = 3e-8 from terms of about 1 with L = -2.33 (the positive root -K/L,
# where np.roots lies 1e-8 from the exact root); K = 1e-16, 0 to rounding;
# a small stress; no stress; shear alone (L = 0, r = 0.5).
@example((0.0, -100.0, -100.0, 73.4846939369009, 0.0, 0.0))
@example((0.0, -100.0, -100.0, 73.48469228349535, 0.0, 0.0))
@example((0.0, 1e-140, 0.0, 0.0, 0.0, 0.0))
@example((0.0, 0.0, 0.0, 0.0, 0.0, 0.0))
@example((0.0, 0.0, 0.0, 45.0, 0.0, 0.0))
@example((0.0, 1e-160, 0.0, 0.0, 0.0, 0.0))
@example((0.0, 1e-300, 0.0, 0.0, 0.0, 0.0))
@example((1e-300, -2e-300, 0.0, 1e-301, 0.0, 3e-300))
@settings(max_examples=200, deadline=None)
@given(st.tuples(*[st.floats(-300.0, 300.0, allow_nan=False)] * 6))
def test_polycamanho_effort_is_the_largest_positive_root_or_zero(s):
    lin_terms, quad_terms = camanho_lk_terms(s, *CAMANHO7)
    lin, quad = sum(lin_terms), sum(quad_terms)
    root = largest_positive_root_exact(lin, quad)
    eh.rsxerr(True)
    r = gp.gppolycamanho(*s, *CAMANHO7, xint=1.5)
    # The library forms L and K in floating point: each off by rounding of
    # its terms (dl, dk), which moves the root by (r dl + dk)/|2r - L| (at
    # most 2 sqrt(r dl + dk) + dl near a double root); its root finder adds
    # about 1e-9 r.  Where L^2 + 4K or K lies within those errors of 0,
    # whether a positive root exists is decided by rounding: 0 with the note
    # is then as right as the root.
    eps = np.finfo(float).eps
    dl = 16 * eps * float(sum(abs(t) for t in lin_terms))
    dk = 16 * eps * float(sum(abs(t) for t in quad_terms))
    fl, fk = float(lin), float(quad)
    near = root if root is not None else max(fl / 2, 0.0)
    shift = near * dl + dk
    tol = 1e-9 * near + min(shift / abs(2 * near - fl) if 2 * near != fl else math.inf,
                            2 * math.sqrt(shift) + dl)
    in_doubt = abs(fl * fl + 4 * fk) <= 4 * (abs(fl) * dl + dk) + 4 * eps * fl * fl or abs(fk) <= dk
    if in_doubt and r == 0.0 and int(eh.errstat) == -1:
        return
    if root is None and not in_doubt:
        assert r == 0.0 and int(eh.errstat) == -1
    else:
        assert abs(r - near) <= tol, (r, near, tol)
        assert int(eh.errstat) == 0


def test_polynomial_without_a_positive_root_gives_zero_and_the_note():
    # A strongly negative interaction coefficient under equal-biaxial
    # transverse compression: K < 0 and L < 0.
    x = (2000.0, 1200.0, 60.0, 200.0, 60.0, 200.0, 90.0, 90.0, 50.0)
    s = (0.0, -100.0, -100.0, 0.0, 0.0, 0.0)
    f2, f22 = 1 / 60.0 - 1 / 200.0, 1 / (60.0 * 200.0)
    lin = f2 * (s[1] + s[2])
    quad = f22 * (s[1] ** 2 + s[2] ** 2) + 2 * -1.5 * f22 * s[1] * s[2]
    assert lin < 0 and quad < 0 and not positive_roots(lin, quad)
    eh.rsxerr(True)
    assert gp.gppolynomial(*s, *x, xint=-1.5) == 0.0
    assert int(eh.errstat) == -1
    assert eh.errstring.tobytes().decode() == NOTE.ljust(80)[:80]
    # The same coefficient with a positive root keeps the root.
    eh.rsxerr(True)
    s = (0.0, 100.0, 100.0, 0.0, 0.0, 0.0)
    lin = f2 * 200.0
    quad = f22 * 2e4 - 3 * f22 * 1e4
    assert gp.gppolynomial(*s, *x, xint=-1.5) == pytest.approx(positive_roots(lin, quad)[-1], rel=1e-13)
    assert int(eh.errstat) == 0


def test_quadratic_part_zero_gives_the_limit():
    # xint -1 makes K a perfect square that vanishes on one ray: the effort
    # is then max(L, 0) instead of 0/0.
    xt, xc, yt, yc = 1500.0, 900.0, 27.0, 200.0
    x = (xt, xc, yt, yc, yt, yc, 80.0, 80.0, 60.0)
    f11, f22 = 1 / (xt * xc), 1 / (yt * yc)
    for sign in (1.0, -1.0):
        s11 = sign * 100.0
        s22 = s11 * math.sqrt(f11 / f22)
        lin = (1 / xt - 1 / xc) * s11 + (1 / yt - 1 / yc) * s22
        r = gp.gppolynomial(s11, s22, 0.0, 0.0, 0.0, 0.0, *x, xint=-1.0)
        assert r == pytest.approx(max(lin, 0.0), rel=1e-6, abs=1e-12)
        assert math.isfinite(r)
    assert gp.gppolynomial(*([0.0] * 6), *x) == 0.0
    assert gp.gppolycamanho(*([0.0] * 6), *strengths7(LAMINAE[0])) == 0.0
    assert int(eh.errstat) == 0


# ------------------------------------------------------- scale of the stress
# The efforts of the quadratic criteria are of degree 1 in the stress: their
# squares must neither underflow (stresses near 1e-160 and below) nor
# overflow (near 1e160 and above), and a power of 2 on the stress comes out
# of the effort exactly.

X9 = strengths9(LAMINAE[1])
X7 = strengths7(LAMINAE[1])
QUADRATIC = {
    "tsai-wu": lambda s: gp.gppolynomial(*s, *X9, xint=-0.5),
    "tsai-hill": lambda s: gp.gppolynomial(*s, *X9, xint=-0.5, ptype=1),
    "hoffman": lambda s: gp.gppolynomial(*s, *X9, xint=-0.5, ptype=2),
    "polynomial-3": lambda s: gp.gppolynomial(*s, *X9, ptype=3),
    "camanho": lambda s: gp.gppolycamanho(*s, *X7),
    "camanho-xint": lambda s: gp.gppolycamanho(*s, *X7, xint=0.5),
    "camanho-1": lambda s: gp.gppolycamanho(*s, *X7, ptype=1),
    "camanho-2": lambda s: gp.gppolycamanho(*s, *X7, ptype=2),
    "quadnominal": lambda s: gp.gpquadnominal(s[0], s[3], s[4], X9[0], X9[6], X9[7]),
    "quadinteraction": lambda s: gp.gpquadinteraction(s[0], s[1], s[3], *X9[:4], X9[6]),
    "norris": lambda s: gp.gpnorrisinteraction(s[0], s[1], s[3], *X9[:4], X9[6]),
    "yamadasun": lambda s: gp.gpyamadasuninteraction(s[0], s[3], s[4], X9[0], X9[1], X9[6], X9[7]),
}


@pytest.mark.parametrize("name", list(QUADRATIC))
@settings(max_examples=40, deadline=None)
@given(s=st.tuples(*[component(2000.0)] * 6), j=st.sampled_from([-900, -500, 500, 900]))
def test_quadratic_efforts_scale_with_powers_of_two(name, s, j):
    # Components of 1e-3 .. 2000 and their efforts stay normal numbers
    # under 2^-900 .. 2^900.
    fn = QUADRATIC[name]
    assert fn(tuple(math.ldexp(v, j) for v in s)) == math.ldexp(fn(s), j)


def decimal_sqrt(q):
    """The square root of a non-negative rational to 40 digits."""
    with decimal.localcontext() as ctx:
        ctx.prec = 40
        return float((Decimal(q.numerator) / Decimal(q.denominator)).sqrt())


def polynomial_lk(s, x, xint, ptype):
    """Exact L and K of gppolynomial for ptype 1 (Tsai-Hill form) and 2
    (Hoffman), whose coefficients are rational."""
    s = [Fraction(v) for v in s]
    xt, xc, yt, yc, zt, zc, r, q, p = (Fraction(v) for v in x)
    pairs = [(xt, xc), (yt, yc), (zt, zc)]
    if ptype == 1:
        f = [1 / (t if v >= 0 else c) ** 2 for v, (t, c) in zip(s, pairs)]
        lin = Fraction(0)
    else:
        f = [1 / (t * c) for t, c in pairs]
        lin = sum((1 / t - 1 / c) * v for v, (t, c) in zip(s, pairs))
    k = 2 * Fraction(xint)
    quad = (sum(fi * v * v for fi, v in zip(f, s)) + k * (f[0] + f[1] - f[2]) * s[0] * s[1]
            + k * (f[0] + f[2] - f[1]) * s[0] * s[2] + k * (f[1] + f[2] - f[0]) * s[1] * s[2]
            + (s[3] / r) ** 2 + (s[4] / q) ** 2 + (s[5] / p) ** 2)
    return lin, quad


def by_sign_exact(v, t, c):
    return Fraction(v) / Fraction(t if v >= 0 else c)


EXACT = {
    "tsai-hill": lambda s: largest_positive_root_exact(*polynomial_lk(s, X9, -0.5, 1)),
    "hoffman": lambda s: largest_positive_root_exact(*polynomial_lk(s, X9, -0.5, 2)),
    "camanho": lambda s: largest_positive_root_exact(*(sum(t) for t in camanho_lk_terms(s, *X7))),
    "quadnominal": lambda s: decimal_sqrt(sum((Fraction(v) / Fraction(x)) ** 2
                                              for v, x in zip((s[0], s[3], s[4]), (X9[0], X9[6], X9[7])))),
    "quadinteraction": lambda s: decimal_sqrt(by_sign_exact(s[0], X9[0], X9[1]) ** 2
                                              + by_sign_exact(s[1], X9[2], X9[3]) ** 2
                                              + (Fraction(s[3]) / Fraction(X9[6])) ** 2),
    "norris": lambda s: decimal_sqrt((lambda a, b: a * a - a * b + b * b)(by_sign_exact(s[0], X9[0], X9[1]),
                                                                         by_sign_exact(s[1], X9[2], X9[3]))
                                     + (Fraction(s[3]) / Fraction(X9[6])) ** 2),
    "yamadasun": lambda s: decimal_sqrt(by_sign_exact(s[0], X9[0], X9[1]) ** 2
                                        + (Fraction(s[3]) / Fraction(X9[6])) ** 2
                                        + (Fraction(s[4]) / Fraction(X9[7])) ** 2),
}


@pytest.mark.parametrize("scale", [1e-300, 1e-160, 1e160, 1e300])
@pytest.mark.parametrize("s", [(0.0, 1.0, 0.0, 0.0, 0.0, 0.0), (300.0, -40.0, -20.0, 50.0, -30.0, 25.0),
                               (-900.0, 30.0, -60.0, 10.0, 0.0, 40.0)])
@pytest.mark.parametrize("name", list(EXACT))
def test_quadratic_efforts_of_tiny_and_huge_stresses(name, s, scale):
    v = tuple(x * scale for x in s)
    eh.rsxerr(True)
    assert QUADRATIC[name](v) == pytest.approx(EXACT[name](v), rel=1e-13, abs=0.0)
    assert int(eh.errstat) == 0


# ------------------------------------------------------- stated cases

def test_nominal_and_interaction_cases():
    assert gp.gpmaxnominal(0.0, 1500.0, 1000.0) == 0.0
    assert gp.gpmaxnominal(-200.0, 1500.0, 1000.0) == 0.2
    assert gp.gpquadnominal(-750.0, 0.0, 0.0, 1500.0, 80.0, 80.0) == 0.5
    # Signed sum: s11/X1 = 0.5 and s22/X2 = -0.5 cancel.
    assert gp.gplininteraction(750.0, -100.0, 0.0, 1500.0, 900.0, 27.0, 200.0, 80.0) == 0.0


LIN_STRENGTHS = (1500.0, 1200.0, 50.0, 200.0, 80.0)


@pytest.mark.parametrize("s11,s22,s12,expected", [
    # s11/Xc11 = -0.25, s22/Xt22 = 0.4, |s12|/X12 = 0.5: 0.65 (before: 0.35 for -40)
    (-300.0, 20.0, 40.0, 0.65),
    (-300.0, -20.0, 40.0, 0.15),
    (0.0, 25.0, 40.0, 1.0),
    (-1500.0, 0.0, 40.0, 0.75),
    (750.0, 100.0, 40.0, 3.0),
])
def test_linear_interaction_shear_adds_by_magnitude(s11, s22, s12, expected):
    # Effort |s11/X1 + s22/X2 + |s12|/X12| written out with the strengths by
    # sign, for the shear and its mirror image.
    for shear in (s12, -s12):
        assert gp.gplininteraction(s11, s22, shear, *LIN_STRENGTHS) == pytest.approx(expected, rel=1e-14)


def test_linear_interaction_independent_of_the_shear_sign():
    rng = np.random.default_rng(7)
    for lam in LAMINAE:
        x = (lam.xt, lam.xc, lam.yt, lam.yc, lam.s)
        for s11, s22, s12 in rng.normal(0.0, 1.0, (200, 3)) * (lam.xt, lam.yc, lam.s):
            up = gp.gplininteraction(s11, s22, abs(s12), *x)
            assert gp.gplininteraction(s11, s22, -abs(s12), *x) == up
            r1 = s11 / (lam.xt if s11 > 0 else lam.xc)
            r2 = s22 / (lam.yt if s22 > 0 else lam.yc)
            assert up == pytest.approx(abs(r1 + r2 + abs(s12) / lam.s), rel=1e-14, abs=1e-300)


# ------------------------------------------------------------ resin laws

def mises(s):
    t = np.array([[s[0], s[3], s[4]], [s[3], s[1], s[5]], [s[4], s[5], s[2]]])
    p = np.linalg.eigvalsh(t)
    return math.sqrt(0.5 * ((p[0] - p[1]) ** 2 + (p[1] - p[2]) ** 2 + (p[2] - p[0]) ** 2))


@pytest.mark.parametrize("stress", [[20.0, 5.0, -3.0, 4.0, 2.0, 1.0], [-60.0, -10.0, 0.0, 12.0, 0.0, 0.0],
                                    [80.0, 0.0, 0.0, 0.0, 0.0, 0.0]])
def test_ha_damage(stress):
    xt, xc, npow = 60.0, 110.0, 2.5
    d, di1, dmises, i1cr, misescr, life = gp.gpha(np.array(stress), xt, xc, npow)
    c = xc / xt
    assert misescr == pytest.approx(xt * ((c ** npow + c) / (c + 1)) ** (1 / npow), rel=1e-14)
    assert i1cr == pytest.approx(xt * (c ** npow + c) / (c ** npow - 1), rel=1e-14)
    assert dmises == pytest.approx((mises(stress) / misescr) ** npow, rel=1e-12)
    assert di1 == pytest.approx(sum(stress[:3]) / i1cr, rel=1e-14)
    assert d == min(1.0, dmises + di1)
    assert life == (1.0 if d >= 1.0 else 0.0)


def test_ha_fails_at_the_uniaxial_strengths():
    # The critical values make uniaxial tension at xt and compression at xc
    # reach d = 1.
    for s in (60.0, -110.0):
        assert gp.gpha(np.array([s, 0, 0, 0, 0, 0.0]), 60.0, 110.0, 2.0)[0] == pytest.approx(1.0, rel=1e-12)


def test_raghava_and_bauwens():
    xt, xc = 60.0, 110.0
    s = np.array([30.0, -5.0, 0.0, 10.0, 0.0, 0.0])
    q, i1 = mises(s), 25.0
    f = (1 / xt - 1 / xc) * i1 + q * q / (xt * xc)
    assert gp.gpraghava(s, xt, xc) == pytest.approx(f, rel=1e-12)
    assert gp.gpraghava(np.array([xt, 0, 0, 0, 0, 0.0]), xt, xc) == pytest.approx(1.0, rel=1e-14)
    assert gp.gpraghava(np.array([-xc, 0, 0, 0, 0, 0.0]), xt, xc) == pytest.approx(1.0, rel=1e-14)
    fb = 0.5 * ((1 / xt + 1 / xc) * q + (1 / xt - 1 / xc) * i1)
    d = np.array(0.0)
    gp.gpbauwens(s, xt, xc, d)
    assert float(d) == pytest.approx(fb, rel=1e-12)
    d = np.array(0.9)
    gp.gpbauwens(s, xt, xc, d)
    assert float(d) == 0.9  # never lowered
    d = np.array(0.0)
    gp.gpbauwens(np.array([3 * xt, 0, 0, 0, 0, 0.0]), xt, xc, d)
    assert float(d) == 1.0


def hydrostatic_for(di1, xt, xc):
    """A hydrostatic stress (q = 0) whose Drucker-Prager distance is di1."""
    k = (xt - xc) / (xt + xc) * 3 / math.sqrt(3)
    c = 2 * xt * xc / ((xt + xc) * math.sqrt(3))
    p = (di1 - c) / k
    return np.array([p, p, p, 0, 0, 0.0])


@pytest.mark.parametrize("di1,d0,d1", [(0.5, 0.0, 0.0), (3.0, 0.4, 0.4), (3.0, -0.2, 0.0), (3.0, 1.0, 1.0),
                                       (-25.0, 0.0, 1.0), (-1e6, 0.3, 1.0), (1.0, 0.0, 0.0), (1e-6, 0.2, 0.2),
                                       (-1e-6, 0.0, 1.0)])
def test_drucker_prager(di1, d0, d1):
    xt, xc = 60.0, 110.0
    d = np.array(d0)
    out = np.array(0.0)
    gp.gpdruckerprager(hydrostatic_for(di1, xt, xc), xt, xc, d, out)
    assert float(out) == pytest.approx(di1, abs=1e-9)
    assert float(d) == d1


@pytest.mark.parametrize("scale", [1e160, 1e300])
def test_drucker_prager_distance_of_a_huge_shear(scale):
    # Pure shear s12: q = sqrt(3) s12, so di1 = 2 xt xc/((xt + xc) sqrt 3) - s12,
    # which rounds to -s12 (q^2 alone would overflow).
    d, out = np.array(0.0), np.array(0.0)
    gp.gpdruckerprager(np.array([0.0, 0.0, 0.0, scale, 0.0, 0.0]), 60.0, 110.0, d, out)
    assert float(out) == pytest.approx(-scale, rel=1e-15, abs=0.0)
    assert float(d) == 1.0


@pytest.mark.parametrize("unit", [1e-3, 1.0, 1e6])  # GPa, MPa, Pa
@pytest.mark.parametrize("share,failed", [(0.0, False), (0.99, False), (0.999999, False), (1.0, True),
                                          (1.0 + 1e-9, True), (1.5, True)])
def test_drucker_prager_threshold_does_not_depend_on_the_unit(unit, share, failed):
    # Uniaxial tension at a share of xt: the surface passes through xt.
    xt, xc = 60.0 * unit, 110.0 * unit
    d, out = np.array(0.0), np.array(0.0)
    gp.gpdruckerprager(np.array([share * xt, 0, 0, 0, 0, 0.0]), xt, xc, d, out)
    assert float(out) == pytest.approx(2 * xc * (1 - share) * xt / ((xt + xc) * math.sqrt(3)), rel=1e-6,
                                       abs=1e-12 * xt)
    assert float(d) == (1.0 if failed else 0.0)


UNITS = {"MPa": 1.0, "Pa": 1e6, "GPa": 1e-3, "kPa": 1e3, "psi": 1.0 / 6.894757e-3}


@pytest.mark.parametrize("unit", list(UNITS))
def test_drucker_prager_uniaxial_strengths_lie_on_the_surface_in_every_unit(unit):
    # The surface passes through uniaxial xt and -xc (di1 = 0 there by
    # construction), so either stress fails, along any axis; rounding left a
    # di1 of either sign (before: (60, 120) failed in MPa only, (80, 200) in
    # GPa only).  A share 1e-9 inside stays intact.
    rng = np.random.default_rng(11)
    pairs = np.vstack([[[60.0, 120.0], [80.0, 200.0], [53.7, 171.3]], rng.uniform(5.0, 300.0, (200, 2))])
    for xt, xc in pairs * UNITS[unit]:
        for axis in range(3):
            for stress, failed in ((xt, 1.0), (-xc, 1.0), ((1 - 1e-9) * xt, 0.0), (-(1 - 1e-9) * xc, 0.0)):
                s = np.zeros(6)
                s[axis] = stress
                d, out = np.array(0.0), np.array(0.0)
                gp.gpdruckerprager(s, xt, xc, d, out)
                assert float(d) == failed, (unit, xt, xc, axis, stress, float(out))
