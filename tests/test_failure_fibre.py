"""Fibre failure criteria (`fbcollection`).

References: the strength points of each criterion's formula with the WWFE-I
lamina data (Soden, Hinton & Kaddour 1998); LaRC04 and LaRC05 fibre
kinking (Davila, Camanho & Rose, NASA/TM-2005-213530; Pinho et al. 2012),
where pure compression at Xc11 gives the misalignment phi_C and effort 1 by
construction; the kink-plane function written out in numpy on the stress
tensor turned with scipy rotations (failure_reference.py), maximised over
the scan's angles; closed forms of Bahei-El-Din's modes.
"""
import math

import numpy as np
import pytest
from hypothesis import example, given, settings
from hypothesis import strategies as st

import failure_reference as ref
from conftest import check_routines
from failure_reference import DEG, LAMINAE

_taviro = pytest.importorskip("_taviro")
fb = _taviro.fbcollection
eh = _taviro.errorhandling
TaviroError = getattr(_taviro, "__taviro_error")

ROUTINES = ["fbhashin", "fbchangchang", "fbchristensen", "fblarc04", "fblarc05", "fblarc05_is", "fbbahei"]
T300 = LAMINAE[0]


def test_signatures_and_order():
    check_routines("fbcollection", ROUTINES)


def larc04(lam, s, **kw):
    return fb.fblarc04(*s, lam.xt, lam.xc, lam.yt, lam.yc, lam.s, lam.e1, lam.e2, lam.g12, lam.nu12, **kw)


def larc05(lam, s, **kw):
    return fb.fblarc05(*s, lam.xt, lam.xc, lam.yt, lam.yc, lam.s, lam.g12, **kw)


def larc05_is(lam, s, **kw):
    return fb.fblarc05_is(*s, lam.xt, lam.xc, lam.yt, lam.x23_larc05, lam.s, lam.g12, **kw)


for _l in LAMINAE:
    # The transverse shear strength LaRC05 derives from Xc22 and a0 = 53.
    _l.x23_larc05 = ref.larc_constants(53.0, _l.yc, _l.s)[0]


def uniaxial(s11):
    return (s11, 0.0, 0.0, 0.0, 0.0, 0.0)


# ------------------------------------------------------- strength points

@pytest.mark.parametrize("lam", LAMINAE, ids=lambda l: l.name)
def test_closed_form_criteria_fail_at_their_strengths(lam):
    cases = [
        fb.fbhashin(lam.xt, 0, 0, lam.xt, lam.xc, lam.s, lam.s),
        fb.fbhashin(-lam.xc, 0, 0, lam.xt, lam.xc, lam.s, lam.s),
        fb.fbhashin(0, lam.s, 0, lam.xt, lam.xc, lam.s, 2 * lam.s),
        fb.fbhashin(0, 0, lam.s, lam.xt, lam.xc, 2 * lam.s, lam.s),
        fb.fbchangchang(lam.xt, 0, lam.xt, lam.xc, lam.s),
        fb.fbchangchang(-lam.xc, 0, lam.xt, lam.xc, lam.s),
        fb.fbchangchang(0, -lam.s, lam.xt, lam.xc, lam.s),
        fb.fbchristensen(lam.xt, 0, 0, lam.xt, lam.xc),
        fb.fbchristensen(-lam.xc, 0, 0, lam.xt, lam.xc),
    ]
    assert cases == pytest.approx([1.0] * len(cases), rel=1e-14)


@pytest.mark.parametrize("lam", LAMINAE, ids=lambda l: l.name)
@pytest.mark.parametrize("which", ["larc04", "larc05", "larc05_is"])
@pytest.mark.parametrize("gsflag", [0, 1])
def test_larc_kinking_fails_at_the_compressive_strength(lam, which, gsflag):
    fn = {"larc04": larc04, "larc05": larc05, "larc05_is": larc05_is}[which]
    kw = {} if which == "larc04" else {"gsflag": gsflag}
    assert fn(lam, uniaxial(-lam.xc), **kw) == pytest.approx(1.0, rel=1e-12)
    assert fn(lam, uniaxial(-0.9 * lam.xc), **kw) < 1.0
    assert fn(lam, uniaxial(lam.xt), **kw) == pytest.approx(1.0, rel=1e-15)


def test_the_misalignment_at_failure_is_phi_c():
    # Pure compression at Xc11: phi = phi_C, and the kink plane carries the
    # shear and normal stress of the LaRC kink condition.
    lam = T300
    st_, eta_t, eta_l = ref.larc_constants(53.0, lam.yc, lam.s)
    pc = ref.phi_c(lam.s, lam.xc, eta_l)
    m, phi = ref.misaligned(uniaxial(-lam.xc), 0.0, pc - lam.xc * pc / lam.g12, lam.g12)
    assert phi == pytest.approx(pc, rel=1e-14)
    assert abs(m[0, 1]) == pytest.approx(lam.s - eta_l * m[1, 1], rel=1e-12)


# ------------------------------------------------------------ LaRC05 search

# Found by the strategy below: the kink-plane shear s12 cos psi + s13 sin psi
# vanishes on a scan angle (45 degrees with s12 = -s13, 135 degrees with
# s12 = s13), where rounding decides the sign of the misalignment.
@example(s11=-1.0, rest=(0.0, -20.0, 1.0, -1.0, 0.0), step=5.0)
@example(s11=-1.0, rest=(30.0, 40.0, -60.0, 60.0, 10.0), step=9.0)
@example(s11=-1.0, rest=(30.0, 40.0, 60.0, 60.0, 10.0), step=9.0)
@example(s11=-700.0, rest=(-5.0, 12.0, 33.0, 33.0, -8.0), step=5.0)
@settings(max_examples=30, deadline=None)
@given(s11=st.floats(-2000.0, -1.0),
       rest=st.tuples(*[st.floats(-120.0, 120.0, allow_nan=False)] * 5),
       step=st.sampled_from([2.0, 5.0, 9.0]))
def test_larc05_kink_search_is_the_largest_kink_plane_value(s11, rest, step):
    lam = T300
    s = (s11,) + rest
    effort = larc05(lam, s, sainc=step)
    grid = ref.scan_angles(0.0, math.pi, step * DEG)
    # On the planes whose shear vanishes to rounding either direction of the
    # misalignment is right: the effort is the scan's maximum for one choice
    # of direction on each such plane.  Those maxima are the values at least
    # as large as the largest of the planes' smaller values (each other plane
    # then takes its smaller one).
    choices = [[ref.kink_larc05(s, psi, lam, sign=sign) for sign in ref.kink_signs(s, psi)] for psi in grid]
    floor = max(min(values) for values in choices)
    tops = {max(v, 0.0) for values in choices for v in values if v >= floor}
    closest = min(tops, key=lambda top: abs(top - effort))
    assert effort == pytest.approx(closest, rel=1e-10, abs=1e-14), sorted(tops)


def test_larc05_tension_ignores_everything_else():
    lam = T300
    s = (700.0, -150.0, 40.0, 70.0, 30.0, 20.0)
    assert larc05(lam, s) == 700.0 / lam.xt
    assert larc04(lam, s) == 700.0 / lam.xt
    assert larc05_is(lam, s, x_is=[1400.0] + [0.0] * 8) == 700.0 / 1400.0


@pytest.mark.parametrize("fn", [larc04, larc05, larc05_is])
def test_fibre_compression_cut_off(fn):
    assert fn(T300, uniaxial(-1.5 * T300.xc), fcl=1) == 0.0


@pytest.mark.parametrize("s11", [-0.5 * T300.xc, -0.3 * T300.xc, -1e-9])
def test_larc05_in_situ_counts_compression_only_beyond_half_xc(s11):
    assert larc05_is(T300, (s11, -100.0, 0.0, 70.0, 0.0, 0.0)) == 0.0
    assert larc05(T300, (s11, -100.0, 0.0, 70.0, 0.0, 0.0)) > 0.0


def test_larc05_in_situ_strengths_replace_the_standard_ones():
    lam = T300
    s = (-0.8 * lam.xc, 20.0, 0.0, 60.0, 0.0, 0.0)
    plain = larc05_is(lam, s)
    # Without in-situ values it is LaRC05 with the standard strengths.
    assert plain == pytest.approx(larc05(lam, s), rel=1e-12)
    # Raised in-situ shear strengths (7, 8) lower the effort; entries 5, 6
    # are not read.
    x_is = [0.0] * 9
    x_is[6] = x_is[7] = 1.5 * lam.s
    assert larc05_is(lam, s, x_is=x_is) < plain
    x_is = [0.0, 0.0, 0.0, 0.0, 123.0, 456.0, 0.0, 0.0, 0.0]
    assert larc05_is(lam, s, x_is=x_is) == plain


@pytest.mark.parametrize("sainc", [0.0, -1.0, math.nan, math.inf])
@pytest.mark.parametrize("fn", [larc05, larc05_is])
def test_unusable_search_step_is_refused(fn, sainc):
    with pytest.raises(TaviroError):
        fn(T300, uniaxial(-T300.xc), sainc=sainc)


def test_too_fine_a_scan_is_recorded_not_run():
    assert larc05(T300, uniaxial(-T300.xc), sainc=1e-8) == 0.0
    assert int(eh.errstat) == -2


# ---------------------------------------------------------------- LaRC04

def test_larc04_transverse_tension_in_the_misaligned_frame():
    lam = T300
    # m22 >= 0 on the kink plane that governs: the mixed-mode form; m22 < 0:
    # the kink shear term (reference: the largest over the kink planes).
    for s in [(-0.7 * lam.xc, 60.0, 10.0, 40.0, 15.0, 5.0), (-0.7 * lam.xc, -60.0, -10.0, 40.0, 15.0, 5.0)]:
        for gc in ([0.0, 0.0], [0.3, 0.6]):
            assert larc04(lam, s, gc=gc) == pytest.approx(ref.larc04_fibre(s, lam, gc), rel=1e-11)
    # The same states in Pa: the same index.
    for s in ((-0.7 * lam.xc, 60.0, 10.0, 40.0, 15.0, 5.0), (-0.7 * lam.xc, 20.0, -10.0, 10.0, 45.0, 30.0)):
        pa = fb.fblarc04(*(1e6 * v for v in s), 1e6 * lam.xt, 1e6 * lam.xc, 1e6 * lam.yt, 1e6 * lam.yc,
                         1e6 * lam.s, 1e6 * lam.e1, 1e6 * lam.e2, 1e6 * lam.g12, lam.nu12)
        assert pa == pytest.approx(larc04(lam, s), rel=1e-12)


# Strengths (Xt11, Xc11, Xt22, Xc22, X12), G12 4500 (E11 140e3, E22 9e3, nu12
# 0.3 for LaRC04); A and A turned 90 degrees about the fibres.
KINK = (2000.0, 1200.0, 50.0, 200.0, 80.0)
A = (-800.0, 0.0, -50.0, 30.0, 0.0, 0.0)
B = (-800.0, -50.0, 0.0, 0.0, -30.0, 0.0)


def test_kinking_misalignment_from_the_kink_plane_stress():
    # Hand evaluation of the published LaRC kink model at A on the plane
    # psi = 0 (tau12 = 30, s22psi = 0): phi = (phi0 G12 + |tau12|)/(G12 +
    # s11 - s22psi), the stress turned by phi about axis 3, the shear term.
    g12, sl, yc, xc = 4500.0, 80.0, 200.0, 1200.0
    a0 = math.radians(53.0)
    st_ = yc * math.cos(a0) * (math.sin(a0) + math.cos(a0) / math.tan(2 * a0))
    eta_l = -sl / (math.tan(2 * a0) * st_)
    k = sl / xc + eta_l
    phi_c = math.atan((1 - math.sqrt(1 - 4 * k * sl / xc)) / (2 * k))
    phi0 = phi_c - xc * phi_c / g12
    phi = (phi0 * g12 + 30.0) / (g12 - 800.0 - 0.0)
    c, s = math.cos(phi), math.sin(phi)
    m22 = -800.0 * s * s + 0.0 * c * c - 2 * 30.0 * s * c
    m12 = (0.0 + 800.0) * s * c + 30.0 * (c * c - s * s)
    hand = (m12 / (sl - eta_l * m22)) ** 2
    assert hand == pytest.approx(1.0576, abs=1e-4)
    for state in (A, B):
        assert fb.fblarc04(*state, *KINK, 140e3, 9e3, g12, 0.3) == pytest.approx(hand, rel=1e-12)
        for kw in ({}, {"sainc": 0.1}, {"gsflag": 1}):
            assert fb.fblarc05(*state, *KINK, g12, **kw) == pytest.approx(hand, rel=1e-12)


def test_kinking_does_not_depend_on_the_transverse_axes():
    # Random fibre-compression states turned about the fibre axis: LaRC04
    # to rounding, LaRC05 within its search (against a fine scan of the
    # kink-plane function), LaRC05 in-situ as LaRC05.
    lam = T300
    rng = np.random.default_rng(21)
    for _ in range(25):
        s = rng.normal(size=6) * [300.0, 50.0, 50.0, 40.0, 40.0, 40.0]
        s[0] = -abs(s[0]) - 500.0
        turned = ref.turned_about_fibre(s, rng.uniform(0.0, 2 * math.pi))
        assert larc04(lam, turned) == pytest.approx(larc04(lam, s), rel=1e-11)
        fine = max(ref.kink_larc05(s, psi, lam) for psi in np.linspace(0.0, math.pi, 1801))
        for fn in (larc05, larc05_is):
            a, b = fn(lam, s, sainc=0.01, gsflag=1), fn(lam, turned, sainc=0.01, gsflag=1)
            assert a == pytest.approx(b, rel=1e-7)
            assert fine * (1 - 1e-12) <= a <= fine * (1 + 1e-4)
    # Equal transverse principal stresses: every plane is principal; the
    # plane of the largest shear resultant keeps the effort under a turn.
    s = (-800.0, -20.0, -20.0, 30.0, 0.0, 0.0)
    e = fb.fblarc04(*s, *KINK, 140e3, 9e3, 4500.0, 0.3)
    for angle in (math.pi / 4, 1.0):
        turned = ref.turned_about_fibre(s, angle)
        assert fb.fblarc04(*turned, *KINK, 140e3, 9e3, 4500.0, 0.3) == pytest.approx(e, rel=1e-9)


# ----------------------------------------------------------- Christensen

def test_christensen_notes():
    assert fb.fbchristensen(0.0, 50.0, 0.0, 1500.0, 900.0) == 0.0
    assert int(eh.errstat) == -1
    assert eh.errstring.tobytes().decode() == \
        "Note: Division by Zero during Christensen failureevaluation. Please check your i"
    eh.rsxerr(True)
    # A large transverse tension makes K strongly negative.
    assert fb.fbchristensen(10.0, 5000.0, 0.0, 1500.0, 900.0) == 0.0
    assert int(eh.errstat) == -1
    assert eh.errstring.tobytes().decode() == \
        "Note: Negative root during Christensen failureevaluation. Please check your inpu"


@pytest.mark.parametrize("s", [(100.0, 48.5, 48.5), (100.0, 97.0, 0.0), (100.0, 60.0, 35.0)])
def test_christensen_without_a_positive_root_gives_zero_and_the_note(s):
    xt, xc = 2000.0, 1200.0
    lin = (1 / xt - 1 / xc) * s[0]
    quad = s[0] ** 2 / (xt * xc) - 0.25 * (1 / xt + 1 / xc) ** 2 * s[0] * (s[1] + s[2])
    roots = np.roots([1.0, -lin, -quad])
    assert lin * lin + 4 * quad >= 0 and (roots.real < 0).all()      # two real roots, both negative
    eh.rsxerr(True)
    assert fb.fbchristensen(*s, xt, xc) == 0.0
    assert int(eh.errstat) == -1
    assert eh.errstring.tobytes().decode() == \
        "Note: Negative root during Christensen failureevaluation. Please check your inpu"
    # Less transverse stress leaves a positive root, the effort.
    eh.rsxerr(True)
    s = (s[0], 0.3 * s[1], 0.3 * s[2])
    lin = (1 / xt - 1 / xc) * s[0]
    quad = s[0] ** 2 / (xt * xc) - 0.25 * (1 / xt + 1 / xc) ** 2 * s[0] * (s[1] + s[2])
    assert fb.fbchristensen(*s, xt, xc) == pytest.approx(max(np.roots([1.0, -lin, -quad]).real), rel=1e-12)
    assert int(eh.errstat) == 0


def test_hashin_shear_weight():
    assert fb.fbhashin(-900.0, 0.0, 0.0, 1500.0, 900.0, 80.0, 80.0) == 1.0
    assert fb.fbhashin(750.0, 500.0, 300.0, 1500.0, 900.0, 80.0, 80.0, alpha=0.0) == 0.5
    assert fb.fbhashin(0.0, 40.0, 30.0, 1500.0, 900.0, 80.0, 60.0, alpha=0.5) == \
        pytest.approx(math.sqrt(0.5 * (0.25 + 0.25)), rel=1e-15)


# ---------------------------------------------------------------- Bahei

def bahei_modes(s, xl, xt, sl, st_, mu):
    s11, s22, s33, s12, s13, s23 = s
    if s11 > xl:
        return [abs(s11 / xl), 0.0, 0.0, 0.0]
    tl = math.hypot(s12, s13)
    sn = (s12 ** 2 * s22 + s13 ** 2 * s33 + 2 * s12 * s13 * s23) / tl ** 2 if tl > 0 else 0.0
    # Principal transverse stresses from numpy.
    p = np.linalg.eigvalsh(np.array([[s22, s23], [s23, s33]]))
    mean = 0.5 * (s22 + s33)
    radius = 0.5 * (p[1] - p[0])
    # Friction takes mu times the compression off each shear, down to 0.
    return [0.0, max(tl + mu * min(sn, 0), 0) / sl, max(radius + mu * min(mean, 0), 0) / st_, max(p[1], 0) / xt]


@pytest.mark.parametrize("s", [
    (100.0, 20.0, -10.0, 50.0, 30.0, 15.0),
    (2000.0, 20.0, 0.0, 50.0, 0.0, 0.0),
    (-500.0, -80.0, -30.0, 0.0, 0.0, 40.0),
    (0.0, 60.0, 10.0, 0.0, 0.0, 0.0),
    (-100.0, -40.0, -40.0, 30.0, -70.0, 10.0),
    (0.0, -100.0, -100.0, 0.0, 0.0, 0.0),
    (500.0, -300.0, -250.0, 40.0, 20.0, 5.0),
    (-200.0, -150.0, -30.0, 0.0, 0.0, 10.0),
])
def test_bahei_is_the_largest_mode(s):
    args = (1500.0, 40.0, 70.0, 60.0, 0.3)
    modes = bahei_modes(s, *args)
    rfb, mode = fb.fbbahei(s, *args)
    assert rfb == pytest.approx(max(modes), rel=1e-13)
    assert mode == (1 + int(np.argmax(modes)) if max(modes) >= 1.0 else -1)


BAHEI_SHEAR = (1500.0, 40.0, 20.0, 80.0, 0.3)


@pytest.mark.parametrize("d", [0.0, 1e-12, -1e-12, 1e-9, -1e-9])
def test_bahei_friction_never_makes_a_shear_effort(d):
    """Compression on a shear plane takes mu |sigma| off its shear, down to
    0, and adds nothing: (500, -100, s12) has the effort of mode 3 alone,
    (50 - 0.3 x 50)/80, at s12 = 0 and beside it, and mode 2 sets in only
    once s12 passes 0.3 x 100 (it moves by d there, not by a step)."""
    rfb, mode = fb.fbbahei([500.0, -100.0, 100.0 * d], *BAHEI_SHEAR)
    assert rfb == pytest.approx((50.0 - 15.0) / 80.0, rel=1e-6) and mode == -1
    # pure transverse compression: no shear effort, no tension, 0
    assert fb.fbbahei([0.0, -100.0, -100.0, d, 0.0, 0.0], *BAHEI_SHEAR) == (pytest.approx(0.0, abs=1e-9), -1)
    # where the shear just balances the friction of s22 = s33 = -100,
    # 30 (1 + d): mode 2 is max(30 d, 0)/20 up to rounding, the only mode
    rfb, _ = fb.fbbahei([0.0, -100.0, -100.0, 30.0 * (1 + d), 0.0, 0.0], *BAHEI_SHEAR)
    want = max(30.0 * d, 0.0) / 20.0
    assert rfb == pytest.approx(want, abs=1e-13) and rfb >= 0.0


@settings(max_examples=60, deadline=None)
@given(st.tuples(*[st.floats(-300.0, 300.0)] * 6), st.floats(0.0, 400.0), st.floats(0.0, 1.0))
def test_bahei_compression_never_raises_an_effort(s, extra, mu):
    """Lowering s22 and s33 alike lowers the normal stress of every shear
    plane and the largest transverse stress and leaves the shears as they
    are: no mode may rise, so neither may the effort."""
    args = (1e9, 40.0, 20.0, 80.0, mu)
    s2 = (s[0], s[1] - extra, s[2] - extra, s[3], s[4], s[5])
    # (rounding of stresses up to 700 against strengths of 20 and more: 1e-13)
    assert fb.fbbahei(s2, *args)[0] <= fb.fbbahei(s, *args)[0] * (1 + 1e-12) + 1e-13


def test_bahei_short_vectors_and_failmode():
    args = (1500.0, 40.0, 70.0, 60.0, 0.3)
    rfb, mode = fb.fbbahei([100.0, 0.0, 70.0], *args)
    assert (rfb, mode) == (1.0, 2)
    assert fb.fbbahei([100.0, 0.0, 70.0], *args, failmode=0) == (1.0, 0)
    assert fb.fbbahei([100.0, 20.0, -5.0, 30.0], *args) == fb.fbbahei([100.0, 20.0, -5.0, 30.0, 0.0, 0.0], *args)
    assert fb.fbbahei([100.0, 20.0, 30.0], *args) == fb.fbbahei([100.0, 20.0, 0.0, 30.0, 0.0, 0.0], *args)
    # No longitudinal shear: its plane's normal stress is 0, not 0/0.
    rfb, _ = fb.fbbahei([100.0, -200.0, 0.0, 0.0, 0.0, 0.0], *args)
    assert math.isfinite(rfb)
    with pytest.raises(TaviroError):
        fb.fbbahei([1.0, 2.0, 3.0, 4.0, 5.0, 6.0], *args, nstress=5)
    # A count taken from a vector of another length is recorded.
    assert fb.fbbahei([1.0, 2.0, 3.0, 4.0, 5.0], *args) == (0.0, -1)
    assert int(eh.errstat) == -2
    assert eh.errstring.tobytes().decode().strip() == "Unsupported number of components in FBBahei"
