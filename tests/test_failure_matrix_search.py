"""Matrix cracking criteria with a fracture-plane search (`mccollection`).

References: the failure functions written out in numpy on tractions of the
stress tensor turned with scipy rotations (failure_reference.py), the
maximum over the scan's own angles and over a dense grid, scipy's bounded
scalar minimiser for the golden-section search, and closed forms: Puck's
fracture angle of pure transverse compression cos^2 theta_fp =
1/(2 (1 + p_tt-)) (Puck & Schuermann 2002), the LaRC05 fracture plane at
a0 (Pinho et al. 2012), the shear strength point at theta = 90 degrees.
Lamina data of WWFE-I (Soden, Hinton & Kaddour 1998).
"""
import math

import numpy as np
import pytest
from hypothesis import example, given, settings
from hypothesis import strategies as st
from scipy.optimize import minimize_scalar

import failure_reference as ref
from conftest import check_routines
from failure_reference import DEG, LAMINAE

_taviro = pytest.importorskip("_taviro")
mc = _taviro.mccollection
dm = _taviro.damage
eh = _taviro.errorhandling
TaviroError = getattr(_taviro, "__taviro_error")

SEARCHING = ["mcrckpuck", "mcrcklarc05", "mcrcklarc04", "mcrckcamanho", "mcrckwiegand", "mcrckspc3d",
             "mcrckvdi2014"]


def test_signatures_and_order():
    check_routines("mccollection", SEARCHING)


# One call per criterion on a transverse stress state (s22, s33, s12, s13,
# s23) and a lamina, with the search settings as keywords; returns
# (effort, outtheta).
def call(name, lam, s, s11=0.0, **kw):
    s22, s33, s12, s13, s23 = s
    if name == "mcrckpuck":
        r = mc.mcrckpuck(s22, s33, s12, s13, s23, lam.yt, lam.yc, lam.s, **kw)
        return r[0], r[1]
    if name == "mcrcklarc05":
        return mc.mcrcklarc05(s22, s33, s12, s13, s23, lam.yt, lam.yc, lam.s, **kw)
    if name == "mcrcklarc04":
        return mc.mcrcklarc04(s11, s22, s33, s12, s13, s23, lam.xt, lam.xc, lam.yt, lam.yc, lam.s, lam.e1,
                              lam.e2, lam.g12, lam.nu12, **kw)
    if name == "mcrckcamanho":
        return mc.mcrckcamanho(s22, s33, s12, s13, s23, lam.yt, lam.yc, lam.s, lam.x23, **kw)
    if name == "mcrckwiegand":
        return mc.mcrckwiegand(s22, s33, s12, s13, s23, lam.yt, lam.yc, lam.s, **kw)
    if name == "mcrckspc3d":
        return mc.mcrckspc3d(s22, s33, s12, s13, s23, lam.xt, lam.xc, lam.yt, lam.yc, lam.yt, lam.yc, lam.s,
                             lam.s, lam.x23, **kw)
    if name == "mcrckvdi2014":
        return mc.mcrckvdi2014(s11, s22, s33, s12, s13, s23, lam.xt, lam.xc, lam.yt, lam.yc, lam.s, **kw)
    raise AssertionError(name)


# The failure function of each criterion on the angles theta (numpy).
def reference_f(name, lam, s, theta):
    tr = ref.action_plane(theta, *s)
    if name == "mcrckpuck":
        return ref.f_puck(tr, lam.yt, lam.yc, lam.s)
    if name == "mcrcklarc05":
        return ref.f_larc05(tr, lam.yt, lam.yc, lam.s)
    if name == "mcrcklarc04":
        return ref.f_larc04(tr, lam.yc, lam.s)
    if name == "mcrckcamanho":
        return ref.f_camanho(tr, lam.yt, lam.s, lam.x23)
    if name == "mcrckwiegand":
        return ref.f_wiegand(tr, lam.yt, lam.yc, lam.s)
    if name == "mcrckspc3d":
        return ref.f_spc3d(theta, tr, lam.yt, lam.yc, lam.yt, lam.yc, lam.s, lam.s, lam.x23)
    if name == "mcrckvdi2014":
        return ref.f_vdi(tr, lam.yt, lam.yc, lam.s)
    raise AssertionError(name)


def interval(name):
    if name == "mcrckspc3d":
        return 2 * DEG, 178 * DEG
    if name == "mcrcklarc04":
        return -math.pi, math.pi
    return 0.0, math.pi


T300 = LAMINAE[0]


# ------------------------------------------------------- strength points

@pytest.mark.parametrize("lam", LAMINAE, ids=lambda l: l.name)
@pytest.mark.parametrize("name", SEARCHING)
def test_pure_in_plane_shear_fails_at_x12_on_the_ninety_degree_plane(name, lam):
    # SPC3D starts at 2 degrees: a 4 degree step lands on 90.
    step = 4.0 if name == "mcrckspc3d" else 5.0
    effort, theta = call(name, lam, (0.0, 0.0, lam.s, 0.0, 0.0), sainc=step)
    assert effort == pytest.approx(1.0, rel=1e-12)
    over, theta = call(name, lam, (0.0, 0.0, 1.001 * lam.s, 0.0, 0.0), sainc=step)
    assert over > 1.0
    if name == "mcrcklarc04":
        # s22 >= 0: the closed form, no search and no angle.
        assert theta == -1.0
        assert over == pytest.approx(1.001 ** 2, rel=1e-12)
    else:
        assert theta == pytest.approx(math.pi / 2, abs=1e-12)


@pytest.mark.parametrize("lam", LAMINAE, ids=lambda l: l.name)
@pytest.mark.parametrize("p", [0.15, 0.25, 0.3])
def test_puck_transverse_compression_fails_at_the_closed_form_angle(lam, p):
    gp = [0.3, 0.25, 0.2, p]
    effort, theta, tcflag = mc.mcrckpuck(-lam.yc * (1 + 1e-9), 0.0, 0.0, 0.0, 0.0, lam.yt, lam.yc, lam.s,
                                         gp=gp, sainc=1e-5, gsflag=1)
    assert effort == pytest.approx(1.0 + 1e-9, abs=1e-10)
    theta_fp = math.acos(math.sqrt(1.0 / (2.0 * (1.0 + p))))
    assert min(abs(theta - (math.pi / 2 - theta_fp)), abs(theta - (math.pi / 2 + theta_fp))) < 1e-5
    assert tcflag == -1


def test_puck_without_compressive_inclination_fails_on_the_45_degree_plane_of_the_scan():
    lam = T300
    effort, theta, tcflag = mc.mcrckpuck(-lam.yc * 1.000001, 0.0, 0.0, 0.0, 0.0, lam.yt, lam.yc, lam.s,
                                         gp=[0.3, 0.2, 0.15, 0.0])
    assert effort == pytest.approx(1.000001, rel=1e-12)
    # 45 or 135 degrees, equal up to rounding.
    assert min(abs(theta - math.pi / 4), abs(theta - 3 * math.pi / 4)) < 1e-12
    assert tcflag == -1


@pytest.mark.parametrize("lam", LAMINAE, ids=lambda l: l.name)
@pytest.mark.parametrize("a0", [50.0, 53.0, 56.0])
def test_larc05_transverse_compression_fails_at_ninety_less_a0(lam, a0):
    effort, _ = mc.mcrcklarc05(-lam.yc, 0.0, 0.0, 0.0, 0.0, lam.yt, lam.yc, lam.s, a0=a0, sainc=1.0)
    assert effort == pytest.approx(1.0, rel=1e-12)
    _, theta = mc.mcrcklarc05(-lam.yc * 1.0001, 0.0, 0.0, 0.0, 0.0, lam.yt, lam.yc, lam.s, a0=a0, sainc=1.0)
    # 90 - a0 or its mirror 90 + a0, equal up to rounding.
    assert min(abs(theta - (90.0 - a0) * DEG), abs(theta - (90.0 + a0) * DEG)) < 1e-12


# ---------------------------------------------------- the search itself

SLACK = 1e-12


def scan_grids(name, s, step):
    """The angles the scan evaluates: its grid, and for SPC3D and Camanho the
    planes they take besides.  Where rounding decides whether the normal
    stress changes sign (a double root, see
    failure_reference.normal_stress_roots_in_doubt), both the grid with the
    planes about that root and the grid without them."""
    xlow, xup = interval(name)
    grid = ref.scan_angles(xlow, xup, step * DEG)
    if name not in ("mcrckspc3d", "mcrckcamanho"):
        return [grid]
    s22, s33, s23 = s[0], s[1], s[4]
    # SPC3D also takes the planes of its kinks and jumps and its limits;
    # Camanho the planes about its kink where sn changes sign.
    fixed = ref.spc3d_planes(s22, s33, s23, xlow, xup, roots=False) if name == "mcrckspc3d" else np.array([])
    grids = [np.concatenate([grid, fixed, ref.normal_stress_root_planes(s22, s33, s23, xlow, xup)])]
    if ref.normal_stress_roots_in_doubt(s22, s33, s23):
        grids.append(np.concatenate([grid, fixed]))
    return grids


# Found by the strategy below: the normal stress has a double root within
# rounding or a root the reference lost to a difference of nearly equal
# numbers (tiny s22 or s23; s23^2 = s22 s33 to rounding); the library is
# right on each.
@example(name="mcrckcamanho", s=(2.249917223540936e-244, -1.0, 2.0, 0.0, 0.0), step=7.0)
@example(name="mcrckcamanho", s=(1.2583734136127427e-275, -1.0, 2.0, 0.0, 0.0), step=7.0)
@example(name="mcrckcamanho", s=(1e-300, -1.0, 2.0, 0.002, 0.0), step=5.0)
@example(name="mcrckcamanho", s=(0.0, -1.0, 2.0, 0.0, 1e-9), step=7.0)
@example(name="mcrckcamanho", s=(-1.0, 1e-300, 0.002, 2.0, 0.0), step=5.0)
@example(name="mcrckcamanho", s=(-1.2531691487892809, -0.5775293786743749, -33.69999799473781, 49.64181841103998,
                                 -0.8507302744549348), step=5.0)
@example(name="mcrckspc3d", s=(2.249917223540936e-244, -1.0, 2.0, 0.0, 0.0), step=7.0)
@example(name="mcrckspc3d", s=(0.0, -1.0, 2.0, 0.0, 1e-9), step=7.0)
@example(name="mcrckspc3d", s=(-1.0, 1e-300, 0.002, 2.0, 0.0), step=5.0)
# A trial angle near a vanishing denominator of LaRC05 (f 5.8e6).
@example(name="mcrcklarc05", s=(225.25, 0.0, 0.0, 0.0, -114.0), step=2.5)
@settings(max_examples=40, deadline=None)
@given(name=st.sampled_from(SEARCHING),
       s=st.tuples(*[st.floats(-250.0, 250.0, allow_nan=False)] * 5),
       step=st.sampled_from([1.0, 2.5, 5.0, 7.0]))
def test_scan_effort_is_the_largest_value_on_its_angles(name, s, step):
    lam = T300
    s11 = -0.0 if name != "mcrcklarc04" else -50.0  # LaRC04: the ply-frame search
    s = (min(s[0], -1.0),) + s[1:] if name == "mcrcklarc04" else s
    effort, theta = call(name, lam, s, s11=s11, sainc=step)
    xlow, xup = interval(name)
    # The scan's trial angles carry the rounding of their sums and of cos
    # and sin from the addition theorem (below 1e-13 rad): where f is steep
    # (near a vanishing denominator) or jumps on a trial angle, the value
    # there is that of an angle within SLACK of it.  So each angle counts
    # with the range of f over it and SLACK either side.
    def value_range(theta_):
        v = np.array([reference_f(name, lam, s, theta_ + d) for d in (-SLACK, 0.0, SLACK)])
        return np.fmin.reduce(v, axis=0), np.fmax.reduce(v, axis=0)

    def within(value, lo, hi):
        return lo * (1 - 1e-11) - 1e-13 <= value <= hi * (1 + 1e-11) + 1e-13

    grids = scan_grids(name, s, step)
    ranges = []
    for g in grids:
        lo, hi = value_range(g)
        # starts at 0; NaN never replaces it
        ranges.append((max(np.nanmax(lo), 0.0), max(np.nanmax(hi), 0.0)))
    k = int(np.argmin([0.0 if within(effort, lo, hi) else min(abs(effort - lo), abs(effort - hi))
                       for lo, hi in ranges]))
    grid = grids[k]
    best = max(np.nanmax(reference_f(name, lam, s, grid)), 0.0)
    assert within(effort, *ranges[k]), (effort, ranges[k])
    if effort >= 1.0:
        # One of the scan's angles with the largest value (ties may go
        # either way by rounding).
        assert np.min(np.abs(grid - theta)) < 1e-12
        lo, hi = value_range(np.array([theta]))
        assert within(effort, lo[0], hi[0])
    else:
        assert theta == -1.0
    # The dense maximum lies above, by no more than f changes within a step.
    dense = np.linspace(xlow, xup, 4001)
    fd = reference_f(name, lam, s, dense)
    slope = np.nanmax(np.abs(np.diff(fd))) / (dense[1] - dense[0])
    top = max(np.nanmax(fd), 0.0)
    # Near a vanishing denominator f has a narrow spike that the dense grid
    # does not resolve; the bound holds only where the grid resolves f.
    if slope * (dense[1] - dense[0]) <= 1e-2 * max(top, 1.0):
        assert best <= top + 1e-12 + slope * (dense[1] - dense[0])
    assert top - best <= slope * step * DEG / 2 + 1e-12


@pytest.mark.parametrize("name", ["mcrckpuck", "mcrcklarc05", "mcrckcamanho", "mcrckwiegand", "mcrckvdi2014"])
@pytest.mark.parametrize("s", [(40.0, 0.0, 30.0, 0.0, 0.0), (-120.0, 0.0, 60.0, 0.0, 0.0),
                               (20.0, -10.0, 50.0, 20.0, 10.0)])
def test_golden_search_finds_the_maximum_scipy_finds(name, s):
    lam = T300
    effort, theta = call(name, lam, s, sainc=0.01, gsflag=1, outtheta=-1.0)
    dense = np.linspace(0.0, math.pi, 3601)
    fd = reference_f(name, lam, s, dense)
    k = int(np.argmax(fd))
    opt = minimize_scalar(lambda t: -reference_f(name, lam, s, t)[0],
                          bounds=(max(dense[k] - 0.05, 0.0), min(dense[k] + 0.05, math.pi)), method="bounded",
                          options={"xatol": 1e-10})
    assert effort == pytest.approx(-opt.fun, rel=1e-6)
    if effort >= 1.0:
        assert theta == pytest.approx(opt.x, abs=2e-3)


def test_golden_search_with_a_coarse_tolerance_stays_within_it():
    lam = T300
    s = (-120.0, 0.0, 60.0, 0.0, 0.0)
    effort, _ = mc.mcrcklarc05(*s, lam.yt, lam.yc, lam.s, gsflag=1)  # 5 degree tolerance
    dense = np.linspace(0.0, math.pi, 3601)
    fd = reference_f("mcrcklarc05", lam, s, dense)
    k = int(np.argmax(fd))
    # The maximum itself (the dense grid may lie below a value the search
    # evaluated between its points).
    opt = minimize_scalar(lambda t: -reference_f("mcrcklarc05", lam, s, t)[0],
                          bounds=(max(dense[k] - 0.05, 0.0), min(dense[k] + 0.05, math.pi)), method="bounded",
                          options={"xatol": 1e-12})
    top = max(-opt.fun, fd.max())
    assert effort <= top * (1 + 1e-12)
    assert effort >= top * 0.95


# Golden section checked by the scan: a ply and strengths whose matrix
# efforts are two-peaked under a three-dimensional stress state (Xt22 50,
# Xc22 200, X12 80, X23 60; Xt11 2000, Xc11 1500).
TWO_PEAKS = type("Lamina", (), dict(name="two peaks", xt=2000.0, xc=1500.0, yt=50.0, yc=200.0, s=80.0, x23=60.0,
                                    e1=140e3, e2=10e3, g12=5e3, nu12=0.3))()
S_TWO_PEAKS = (-128.0, -18.7, 54.7, 55.9, -37.3)
FINE = 0.05 * DEG
MATRIX_FLAGS = {9: "mcrckpuck", 10: "mcrckwiegand", 11: "mcrckcamanho", 12: "mcrckspc3d", 13: "mcrckvdi2014"}


def fine_scan(name, lam, s):
    """The maximum over a scan every 0.05 degrees (numpy) and the drop of f
    within one 5 degree step either side of it."""
    xlow, xup = interval(name)
    theta = np.arange(xlow, xup + 1e-12, FINE)
    f = reference_f(name, lam, s, theta)
    k = int(np.nanargmax(f))
    near = np.abs(theta - theta[k]) <= 5.0 * DEG
    return f[k], f[k] - np.nanmin(f[near]), theta[k]


def evaluator_tables():
    pe = np.asfortranarray(np.array([140e3, 10e3, 10e3, 0.3, 0.3, 0.45, 5e3, 5e3, 3.5e3]).reshape(9, 1, 1))
    ps = np.asfortranarray(np.array([2000.0, 50.0, 50.0, 1500.0, 200.0, 200.0, 80.0, 80.0, 60.0, 80.0])
                           .reshape(10, 1, 1))
    return pe, ps, np.zeros((0, 1, 1), order="F"), np.zeros((1, 1), order="F")


@pytest.mark.parametrize("flag", [9, 10, 11, 12, 13])
def test_evaluators_default_search_finds_the_higher_peak(flag):
    # The ply evaluator's default (golden section to 5 degrees) against a
    # fine scan of the criterion's own function: the golden section alone
    # stopped on the lower peak (Puck 0.690 where the maximum is 1.059).
    name = MATRIX_FLAGS[flag]
    pe, ps, pd, orient = evaluator_tables()
    fmc, rmc, theta = dm.matrixcracking([0.0, *S_TWO_PEAKS], pe, ps, pd, orient, 1, 1, flag)
    top, drop, at = fine_scan(name, TWO_PEAKS, S_TWO_PEAKS)
    assert top > 1.0
    assert rmc <= top * (1 + 1e-6)
    assert rmc >= top - drop
    if flag != 12:
        # The smooth criteria: within 0.1 % of the maximum, on its plane.
        assert rmc >= 0.999 * top
        assert fmc == 1.0
        assert min(abs(theta - at), math.pi - abs(theta - at)) <= 5.0 * DEG


@pytest.mark.parametrize("name", ["mcrckpuck", "mcrcklarc05", "mcrckcamanho", "mcrckwiegand", "mcrckspc3d",
                                  "mcrckvdi2014"])
def test_golden_search_on_random_3d_states_stays_within_a_step_of_the_maximum(name):
    # Normal stresses (standard deviations 60, 60, 40, 40, 40): the result
    # is the value at a point within one step of the highest peak, so no
    # lower than the maximum less what f drops within one step of it.
    rng = np.random.default_rng(11)
    states = rng.normal(size=(150, 5)) * [60.0, 60.0, 40.0, 40.0, 40.0]
    for s in states:
        s = tuple(s)
        effort, _ = call(name, TWO_PEAKS, s, sainc=5.0, gsflag=1)
        top, drop, _ = fine_scan(name, TWO_PEAKS, s)
        assert top - drop - 1e-12 * top <= effort <= top * (1 + 1e-4), s  # the fine scan misses a little
        # Near the top of the highest peak (the golden section alone fell up
        # to 40 % short on such states; SPC3D by its kinks and jumps).
        assert effort >= 0.99 * top, s


FB = _taviro.fbcollection
# Golden-section results whose angle lies near the scan's peak but whose
# value (that of the last golden-section point) lies far below it: golden
# alone, and the 0.01 degree scan's maximum.
GOLDEN_BELOW_SCAN = [
    (lambda **kw: mc.mcrckwiegand(-67.6797, 12.3646, -13.3607, 49.3829, 23.646, 50.0, 200.0, 80.0, **kw)[0],
     0.7450, 0.8454),
    (lambda **kw: mc.mcrckvdi2014(0.0, -128.3863, 39.8073, 41.4069, 47.6723, -47.4451, 2000.0, 1500.0, 50.0,
                                  200.0, 80.0, **kw)[0], 1.2016, 1.3244),
    (lambda **kw: FB.fblarc05(-552.5964, 12.0414, -93.597, 43.8085, 23.5798, -19.8588, 2000.0, 1500.0, 50.0,
                              200.0, 80.0, 5000.0, **kw), None, None),
]


@pytest.mark.parametrize("case", range(len(GOLDEN_BELOW_SCAN)))
def test_golden_search_is_never_below_its_scan(case):
    f, golden_alone, fine_top = GOLDEN_BELOW_SCAN[case]
    golden, scan, fine = f(gsflag=1), f(gsflag=0), f(sainc=0.01)
    assert scan <= golden <= fine * (1 + 1e-6)
    if fine_top is not None:
        assert round(fine, 4) == fine_top and golden > golden_alone + 0.05
        assert golden >= 0.999 * fine


# A state with two peaks of nearly equal height (1.5001 at 87 degrees, 1.5024
# at 7.8 degrees): a golden section that ended on either, or a check that
# kept either, flipped with s13 by one part in 10^12 (1.500061 and 1.501387).
S_EVEN_PEAKS = (-38.206, -20.889, 88.187, -80.95510191444491, 97.644)


def true_maximum(name, lam, s):
    """The maximum of the criterion's function: a dense grid refined by
    scipy's bounded minimiser about its best point."""
    xlow, xup = interval(name)
    dense = np.linspace(xlow, xup, 7201)
    fd = reference_f(name, lam, s, dense)
    k = int(np.argmax(fd))
    step = dense[1] - dense[0]
    opt = minimize_scalar(lambda t: -reference_f(name, lam, s, t)[0],
                          bounds=(max(dense[k] - step, xlow), min(dense[k] + step, xup)), method="bounded",
                          options={"xatol": 1e-12})
    return max(-opt.fun, fd[k])


@pytest.mark.parametrize("rel", [0.0, 1e-12, -1e-12, 1e-9, -1e-9])
def test_golden_search_between_two_even_peaks_is_continuous(rel):
    s = list(S_EVEN_PEAKS)
    s[3] *= 1.0 + rel
    effort, _ = call("mcrckpuck", TWO_PEAKS, tuple(s), gsflag=1)
    top = true_maximum("mcrckpuck", TWO_PEAKS, tuple(s))
    assert round(top, 6) == 1.502352
    # The value of a plane the search evaluated, within 1e-6 of the peak.
    assert top * (1 - 1e-6) <= effort <= top * (1 + 1e-12)


def largest_jump(f, a, b, pieces=8, halvings=52):
    """The largest relative change of f between neighbouring points of the
    segment from a to b: each of its pieces halved towards the larger
    change down to a length of 2^-52 of the segment."""
    ts = np.linspace(0.0, 1.0, pieces + 1)
    vs = [f(a + t * (b - a)) for t in ts]
    worst = 0.0
    for lo, hi, vl, vh in zip(ts[:-1], ts[1:], vs[:-1], vs[1:]):
        for _ in range(halvings):
            mid = 0.5 * (lo + hi)
            vm = f(a + mid * (b - a))
            if abs(vm - vl) > abs(vh - vm):
                hi, vh = mid, vm
            else:
                lo, vl = mid, vm
        worst = max(worst, abs(vh - vl) / abs(vl))
    return worst


@pytest.mark.parametrize("name", ["mcrckpuck", "mcrcklarc05", "mcrckcamanho", "mcrckwiegand", "mcrckvdi2014"])
def test_golden_search_moves_continuously_with_the_stress(name):
    # Random segments of stress: wherever the search changes course (a
    # comparison of two of its values flips) the effort moves by no more
    # than rounding.  Before, from 1.6e-4 (Wiegand) to 2.2e-3 (LaRC05).
    rng = np.random.default_rng(3)
    effort = lambda s: call(name, TWO_PEAKS, tuple(s), gsflag=1)[0]
    worst = 0.0
    for _ in range(10):
        s0 = rng.normal(size=5) * [60.0, 60.0, 40.0, 40.0, 40.0]
        worst = max(worst, largest_jump(effort, s0, s0 + rng.normal(size=5) * [6.0, 6.0, 4.0, 4.0, 4.0]))
    if name == "mcrckpuck":
        s = np.array(S_EVEN_PEAKS)
        worst = max(worst, largest_jump(effort, s * [1, 1, 1, 1 - 1e-3, 1], s * [1, 1, 1, 1 + 1e-3, 1]))
    assert worst <= 1e-10


@pytest.mark.parametrize("name", SEARCHING)
def test_golden_search_on_random_states_is_at_least_its_scan(name):
    rng = np.random.default_rng(12)
    states = rng.normal(size=(300, 6)) * [600.0, 60.0, 60.0, 40.0, 40.0, 40.0]
    for s in states:
        s11, rest = s[0], tuple(s[1:])
        if name == "mcrcklarc04":
            rest = (-abs(rest[0]),) + rest[1:]  # the searched branches
        golden, _ = call(name, TWO_PEAKS, rest, s11=s11, sainc=5.0, gsflag=1)
        scan, _ = call(name, TWO_PEAKS, rest, s11=s11, sainc=5.0, gsflag=0)
        assert golden >= scan, (name, s)


def test_golden_search_with_a_step_finer_than_the_scan_limit_is_checked():
    # A step giving more than 2^20 trial angles: the check scans with the
    # coarser step pi/2^20 (golden alone gave 0.6905 here); nothing recorded.
    s = S_TWO_PEAKS
    fine = mc.mcrckpuck(*s, 50.0, 200.0, 80.0, sainc=1.8e-4, gsflag=1)
    eh.rsxerr(True)
    r = mc.mcrckpuck(*s, 50.0, 200.0, 80.0, sainc=1.7e-4, gsflag=1)
    assert int(eh.errstat) == 0
    assert r[0] == pytest.approx(fine[0], rel=1e-9) and r[0] == pytest.approx(1.0594, abs=1e-4)
    assert r[1] == pytest.approx(fine[1], abs=1e-4)


def test_golden_results_that_are_the_maximum_stay():
    # Where the golden section already finds the peak the check leaves its
    # result as it is: the same value and angle as a coarser scan's check
    # (a step that cannot change which peak the golden section ends on).
    lam = T300
    for s in [(40.0, 0.0, 30.0, 0.0, 0.0), (-120.0, 0.0, 60.0, 0.0, 0.0), (-60.0, 25.0, 40.0, -15.0, 30.0)]:
        for name in ["mcrckpuck", "mcrckwiegand", "mcrckcamanho", "mcrckvdi2014"]:
            g = call(name, lam, s, sainc=5.0, gsflag=1, outtheta=-1.0)
            top, drop, _ = fine_scan(name, lam, s)
            assert g[0] >= top - drop


def test_spc3d_takes_its_kink_at_ninety_degrees():
    # Transverse tension: SPC3D's maximum at 90 degrees is a kink that
    # neither the 5 degree scan (from 2 degrees) nor the golden section hits
    # (0.920 and 0.989 on their own); the plane at 90 degrees is taken.
    s = tuple(294.0 * np.array([0.1362, 0.0, 0.0, 0.0, 0.0]))
    args = (1500.0, 1500.0, 40.0, 246.0, 40.0, 246.0, 68.0, 68.0, 50.0)
    at90 = float(ref.f_spc3d(np.array([math.pi / 2]), ref.action_plane(math.pi / 2, *s), 40.0, 246.0, 40.0, 246.0,
                             68.0, 68.0, 50.0)[0])
    assert round(at90, 3) == 1.001
    for gsflag in (0, 1):
        effort, theta = mc.mcrckspc3d(*s, *args, sainc=5.0, gsflag=gsflag)
        assert effort == pytest.approx(at90, rel=1e-12)
        assert theta == 90.0 * DEG


SPC3D_STRENGTHS = (2000.0, 1200.0, 50.0, 200.0, 50.0, 200.0, 80.0, 80.0, 60.0)


def spc3d_fine(s):
    """SPC3D's maximum over a 0.01 degree grid of [2, 178] degrees (numpy)."""
    theta = np.arange(2.0, 178.0 + 1e-9, 0.01) * DEG
    return float(np.max(ref.f_spc3d(theta, ref.action_plane(theta, *s), *SPC3D_STRENGTHS[2:])))


@pytest.mark.parametrize("gsflag", [0, 1])
def test_spc3d_at_five_degrees_finds_the_maximum_of_a_fine_scan(gsflag):
    # Uniform (the sample of the failure guide) and normal random states, and
    # a state whose maximum is the jump where the normal stress on the plane
    # changes sign (1.081 at 3.44 degrees, 0.890 at 3.34).
    rng = np.random.default_rng(5)
    states = np.vstack([rng.uniform(-1.0, 1.0, (60, 5)) * [100.0, 100.0, 60.0, 60.0, 60.0],
                        rng.normal(size=(60, 5)) * [60.0, 60.0, 40.0, 40.0, 40.0],
                        [[7.8195, -7.1906, 11.1054, -57.5707, -59.6263]]])
    for s in states:
        effort, _ = mc.mcrckspc3d(*s, *SPC3D_STRENGTHS, sainc=5.0, gsflag=gsflag)
        fine = spc3d_fine(s)
        assert fine * (1 - 1e-3) <= effort <= fine * (1 + 1e-3), s
    assert effort == pytest.approx(1.08114, rel=1e-5)


# The example of the kinks beyond 90 degrees: its largest value over the
# windows below lies on a multiple of 90 degrees that neither a scan nor the
# golden section lands on.
KINK_STATE = (-40.0, -20.0, 5.0, 3.0, 30.0)
KINK_STRENGTHS = (2000.0, 1200.0, 50.0, 200.0, 55.0, 210.0, 80.0, 75.0, 60.0)


def spc3d_ref(s, strengths, theta):
    theta = np.atleast_1d(np.asarray(theta, float))
    return ref.f_spc3d(theta, ref.action_plane(theta, *s), *strengths[2:])


@pytest.mark.parametrize("gsflag", [0, 1])
@pytest.mark.parametrize("salims,kink", [((178.0, 182.0), 180.0), ((153.0, 213.0), 180.0),
                                         ((-117.0, -57.0), -90.0), ((-3.0, 1.5), 0.0), ((263.0, 277.0), 270.0)])
def test_spc3d_takes_every_multiple_of_ninety_degrees_within_its_limits(salims, kink, gsflag):
    # Before: (178, 182) gave 0.37991 in both modes, (153, 213) 0.35848 by
    # scan and 0.52535 by golden section, (-117, -57) 0.40264 / 0.56169.
    want = float(spc3d_ref(KINK_STATE, KINK_STRENGTHS, kink * DEG)[0])
    fine = np.arange(salims[0], salims[1] + 1e-9, 0.01) * DEG
    assert want > np.max(spc3d_ref(KINK_STATE, KINK_STRENGTHS, fine[np.abs(fine - kink * DEG) > 1e-9]))
    effort, _ = mc.mcrckspc3d(*KINK_STATE, *KINK_STRENGTHS, salims=list(salims), gsflag=gsflag)
    assert effort == pytest.approx(want, rel=1e-12)
    assert round(float(spc3d_ref(KINK_STATE, KINK_STRENGTHS, 180 * DEG)[0]), 5) == 0.53098
    # At failure the angle is the multiple itself.
    scale = 1.001 / effort
    e, theta = mc.mcrckspc3d(*(scale * np.array(KINK_STATE)), *KINK_STRENGTHS, salims=list(salims),
                             gsflag=gsflag, outtheta=-1.0)
    assert theta == kink * DEG and e == pytest.approx(1.001, rel=1e-12)


def spc3d_window_fine(s, strengths, lo, hi):
    """The largest value over a 0.01 degree grid of [lo, hi] degrees plus the
    planes of the kinks and jumps and the limits, and over those planes
    alone."""
    planes = ref.spc3d_planes(s[0], s[1], s[4], lo * DEG, hi * DEG)
    grid = np.concatenate([np.arange(lo, hi, 0.01) * DEG, planes])
    return float(np.max(spc3d_ref(s, strengths, grid))), float(np.max(spc3d_ref(s, strengths, planes)))


@pytest.mark.parametrize("gsflag", [0, 1])
def test_spc3d_over_random_windows_finds_the_maximum_of_a_fine_scan(gsflag):
    # Random windows (a third across 0 or 180 degrees) and random states:
    # never below a kink, and within 1 % of the fine scan (the largest
    # shortfall measured on larger samples is 0.7 % for the 5 degree scan,
    # from smooth peaks between its grid points).
    rng = np.random.default_rng(17)
    states = np.vstack([rng.uniform(-1.0, 1.0, (40, 5)) * [100.0, 100.0, 60.0, 60.0, 60.0],
                        rng.normal(size=(40, 5)) * [150.0, 150.0, 40.0, 40.0, 40.0]])
    for k, s in enumerate(states):
        centre = rng.choice([0.0, 90.0, 180.0, -90.0]) if k % 3 == 0 else rng.uniform(-200.0, 200.0)
        lo = centre - rng.uniform(0.5, 100.0)
        hi = lo + rng.uniform(1.0, 200.0) if k % 3 else centre + rng.uniform(0.5, 100.0)
        effort, _ = mc.mcrckspc3d(*s, *SPC3D_STRENGTHS, salims=[lo, hi], sainc=5.0, gsflag=gsflag)
        fine, planes = spc3d_window_fine(s, SPC3D_STRENGTHS, lo, hi)
        assert planes * (1 - 1e-12) <= effort <= fine * (1 + 1e-6), (s, lo, hi)
        assert effort >= fine * (1 - 1e-2), (s, lo, hi)


@pytest.mark.parametrize("gsflag", [0, 1])
def test_spc3d_window_shifted_by_half_turns_gives_the_same_effort(gsflag):
    # The effort has the period 180 degrees: (178, 182) is (-2, 2) and
    # (358, 362); windows shifted by multiples of 180 degrees agree.
    rng = np.random.default_rng(23)
    for _ in range(40):
        s = rng.normal(size=5) * [80.0, 80.0, 40.0, 40.0, 40.0]
        lo = rng.uniform(-10.0, 170.0)
        hi = lo + rng.uniform(1.0, 60.0)
        ref_effort = mc.mcrckspc3d(*s, *SPC3D_STRENGTHS, salims=[lo, hi], gsflag=gsflag)[0]
        for shift in (-360.0, -180.0, 180.0):
            e = mc.mcrckspc3d(*s, *SPC3D_STRENGTHS, salims=[lo + shift, hi + shift], gsflag=gsflag)[0]
            assert e == pytest.approx(ref_effort, rel=1e-9), (s, lo, hi, shift)


@pytest.mark.parametrize("sainc", [2.0, 4.0, 8.0])
def test_spc3d_mirrored_states_give_the_same_effort(sainc):
    # Mirrored through axis 3 (s13, s23 negated) the plane at theta goes to
    # pi - theta; the scan's sum of steps passes 178 degrees, the limit is
    # taken exactly.
    s = np.array([-43.639, -65.476, -27.287, -79.01, -5.548])
    for gsflag in (0, 1):
        a = mc.mcrckspc3d(*s, *SPC3D_STRENGTHS, sainc=sainc, gsflag=gsflag)
        b = mc.mcrckspc3d(*(s * [1, 1, 1, -1, -1]), *SPC3D_STRENGTHS, sainc=sainc, gsflag=gsflag)
        assert a[0] == pytest.approx(b[0], rel=1e-12)
        assert a[1] + b[1] == pytest.approx(math.pi, abs=1e-12)
    assert a[0] == pytest.approx(1.06889, rel=1e-5)


def test_plane_function_has_period_pi():
    # A search over a single angle (SPC3D limits) evaluates f there.
    lam = T300
    s = (-60.0, 25.0, 40.0, -15.0, 30.0)
    for a in [10.0, 37.0, 81.0, 133.0]:
        f1, _ = call("mcrckspc3d", lam, s, salims=[a, a])
        f2, _ = call("mcrckspc3d", lam, s, salims=[a + 180.0, a + 180.0])
        assert f1 == pytest.approx(f2, rel=1e-12)
        assert f1 == pytest.approx(float(reference_f("mcrckspc3d", lam, s, np.array([a * DEG]))[0]), rel=1e-12)
    # LaRC04 in the ply frame scans [-pi, pi]: the same maximum as the
    # LaRC05 scan of [0, pi] where no plane carries tension.
    s = (-100.0, -30.0, 45.0, 20.0, 0.0)
    l04, _ = call("mcrcklarc04", lam, s, s11=-10.0)
    l05, _ = call("mcrcklarc05", lam, s)
    assert l04 == pytest.approx(l05, rel=1e-12)


# ------------------------------------------------------ stated cases

@pytest.mark.parametrize("name", SEARCHING)
def test_zero_stress_gives_zero_and_keeps_outtheta(name):
    effort, theta = call(name, T300, (0.0,) * 5, outtheta=-1.0)
    assert effort == 0.0
    assert theta == -1.0


def test_puck_pure_transverse_tension():
    lam = T300
    effort, theta, tcflag = mc.mcrckpuck(2 * lam.yt, 0.0, 0.0, 0.0, 0.0, lam.yt, lam.yc, lam.s, gsflag=0)
    assert effort == pytest.approx(2.0, rel=1e-12)
    assert theta == pytest.approx(math.pi / 2, abs=1e-12)
    assert tcflag == 1
    # Below failure tcflag keeps what was passed.
    assert mc.mcrckpuck(0.5 * lam.yt, 0.0, 0.0, 0.0, 0.0, lam.yt, lam.yc, lam.s, tcflag=7)[2] == 7


@pytest.mark.parametrize("name", ["mcrckpuck", "mcrcklarc05", "mcrckcamanho", "mcrckwiegand", "mcrckspc3d"])
def test_outtheta_given_as_zero_or_more_is_never_written(name):
    effort, theta = call(name, T300, (3 * T300.yt, 0.0, 0.0, 0.0, 0.0), outtheta=0.25)
    assert effort > 1.0
    assert theta == 0.25


def test_larc05_below_failure_leaves_outtheta():
    lam = T300
    effort, theta = mc.mcrcklarc05(0.0, 0.0, math.sqrt(0.9) * lam.s, 0.0, 0.0, lam.yt, lam.yc, lam.s)
    assert effort == pytest.approx(0.9, rel=1e-12)
    assert theta == -1.0


G35 = 0.3499999940395355


@pytest.mark.parametrize("gc,g", [([0.0, 0.0], G35), ([2.0, 0.0], G35), ([0.0, 1.0], G35), ([0.2, 0.8], 0.25)])
def test_larc04_transverse_tension_closed_form(gc, g):
    lam = T300
    s22, s12, s23 = 0.6 * lam.yt, 30.0, 12.0
    effort, theta = mc.mcrcklarc04(-500.0, s22, 0.0, s12, 0.0, s23, lam.xt, lam.xc, lam.yt, lam.yc, lam.s,
                                   lam.e1, lam.e2, lam.g12, lam.nu12, gc=gc)
    r = s22 / lam.yt
    # Pinho et al. (NASA/TM-2005-213530): the shear terms (Lambda23 s23^2 +
    # chi(g12)) / chi(g12u), chi = tau^2/G12 for linear shear.
    lam23 = 2 * (1 / lam.e2 - lam.nu12 ** 2 / lam.e1)
    shear = (lam23 * s23 ** 2 + s12 ** 2 / lam.g12) / (lam.s ** 2 / lam.g12)
    expected = (1 - g) * r + g * r * r + shear
    assert effort == pytest.approx(expected, rel=1e-14)
    assert theta == -1.0
    big, theta = mc.mcrcklarc04(0.0, 3 * lam.yt, 0.0, 0.0, 0.0, 0.0, lam.xt, lam.xc, lam.yt, lam.yc, lam.s,
                                lam.e1, lam.e2, lam.g12, lam.nu12, gc=gc)
    assert big > 1.0 and theta == -1.0
    cut = mc.mcrcklarc04(0.0, 3 * lam.yt, 0.0, 0.0, 0.0, 0.0, lam.xt, lam.xc, lam.yt, lam.yc, lam.s,
                         lam.e1, lam.e2, lam.g12, lam.nu12, gc=gc, fcl=1)
    assert cut == (0.0, -1.0)


@pytest.mark.parametrize("lam", LAMINAE, ids=lambda l: l.name)
def test_larc04_transverse_tension_does_not_depend_on_the_units(lam):
    # The same state in MPa and in Pa (strengths and moduli scaled alike).
    s = (-500.0, 0.3 * lam.yt, 0.0, 0.4 * lam.s, 0.0, 0.83 * lam.x23)

    def effort(k):
        return mc.mcrcklarc04(*(k * v for v in s), k * lam.xt, k * lam.xc, k * lam.yt, k * lam.yc, k * lam.s,
                              k * lam.e1, k * lam.e2, k * lam.g12, lam.nu12)[0]

    assert effort(1e6) == pytest.approx(effort(1.0), rel=1e-13)
    # The transverse shear counts about as much as the in-plane shear.
    alone = mc.mcrcklarc04(0.0, 0.0, 0.0, 0.0, 0.0, lam.s, lam.xt, lam.xc, lam.yt, lam.yc, lam.s, lam.e1,
                           lam.e2, lam.g12, lam.nu12)[0]
    assert 0.5 < alone < 2.0


@pytest.mark.parametrize("lam", LAMINAE, ids=lambda l: l.name)
def test_larc04_matrix_compression_in_the_misaligned_frame(lam):
    stress = (-1.5 * lam.yc - 100.0, -60.0, -20.0, 25.0, 10.0, 8.0)
    s11 = stress[0]
    effort, theta = mc.mcrcklarc04(*stress, lam.xt, lam.xc, lam.yt, lam.yc, lam.s, lam.e1, lam.e2, lam.g12,
                                   lam.nu12, sainc=2.0)
    st_, eta_t, eta_l = ref.larc_constants(53.0, lam.yc, lam.s)
    pc = ref.phi_c(lam.s, lam.xc, eta_l)
    grid = ref.scan_angles(0.0, math.pi, 2 * DEG)
    # The largest over the kink planes of the scan in each misaligned frame.
    best = 0.0
    for psi in ref.larc04_planes(stress):
        m, _ = ref.misaligned(stress, psi, pc - lam.xc * pc / lam.g12, lam.g12)
        fm = ref.f_larc04(ref.action_plane(grid, m[1, 1], m[2, 2], m[0, 1], m[0, 2], m[1, 2]), lam.yc, lam.s)
        best = max(best, fm.max())
    assert effort == pytest.approx(best, rel=1e-11)
    assert s11 < -lam.yc
    # fcl cuts the misaligned-frame branch only.
    assert mc.mcrcklarc04(*stress, lam.xt, lam.xc, lam.yt, lam.yc, lam.s, lam.e1, lam.e2, lam.g12, lam.nu12,
                          fcl=1)[0] == 0.0


def test_larc04_misaligned_frame_does_not_depend_on_the_transverse_axes():
    # The same physical state in transverse axes turned about the fibres by a
    # random angle: the same effort (states with both transverse principal
    # stresses negative, where the s22 >= 0 gate of the ply stress cannot
    # switch branches).  A (-800, 0, -50, 30, 0, 0) and A turned by 90
    # degrees both give the effort of A's kink plane at psi 0.
    lam = T300
    rng = np.random.default_rng(8)
    args = (lam.xt, lam.xc, lam.yt, lam.yc, lam.s, lam.e1, lam.e2, lam.g12, lam.nu12)
    for _ in range(40):
        s = rng.normal(size=6) * [300.0, 20.0, 20.0, 40.0, 40.0, 15.0] + [-600.0, -80.0, -80.0, 0.0, 0.0, 0.0]
        s[0] = min(s[0], -1.2 * lam.yc)  # the misaligned-frame branch
        turned = ref.turned_about_fibre(s, rng.uniform(0.0, 2 * math.pi))
        assert max(np.linalg.eigvalsh([[s[1], s[5]], [s[5], s[2]]])) < 0.0
        a = mc.mcrcklarc04(*s, *args, sainc=2.0)[0]
        assert mc.mcrcklarc04(*turned, *args, sainc=2.0)[0] == pytest.approx(a, rel=1e-12)
    a = (-800.0, -1e-12, -50.0, 30.0, 0.0, 0.0)
    args = (2000.0, 1200.0, 50.0, 200.0, 80.0, 140e3, 9e3, 4500.0, 0.3)
    ea, ta = mc.mcrcklarc04(*a, *args, sainc=1.0)
    eb, tb = mc.mcrcklarc04(*ref.turned_about_fibre(a, math.pi / 2), *args, sainc=1.0)
    assert ea == pytest.approx(eb, rel=1e-12) and ta == pytest.approx(tb, abs=1e-12)
    assert ea == pytest.approx(1.0576270009358766, rel=1e-12)
    # The gate on the ply stress: s22 = 0 takes the transverse-tension form.
    assert mc.mcrcklarc04(-800.0, 0.0, -50.0, 30.0, 0.0, 0.0, *args)[0] == pytest.approx(0.140625, rel=1e-12)


def test_pure_fibre_compression_in_larc04_matrix_is_finite():
    lam = T300
    effort, _ = mc.mcrcklarc04(-1.2 * lam.xc, -1.0, -1.0, 0.0, 0.0, 0.0, lam.xt, lam.xc, lam.yt, lam.yc,
                               lam.s, lam.e1, lam.e2, lam.g12, lam.nu12)
    assert math.isfinite(effort) and effort > 0.0


@pytest.mark.parametrize("s11,weakened", [(0.0, False), (300.0, False), (-700.0, True), (1000.0, True)])
def test_vdi2014_fibre_weakening(s11, weakened):
    lam = T300
    s = (-100.0, 0.0, 50.0, 0.0, 0.0)
    effort, _ = mc.mcrckvdi2014(s11, *s, lam.xt, lam.xc, lam.yt, lam.yc, lam.s)
    grid = ref.scan_angles(0.0, math.pi, 5 * DEG)
    plain = reference_f("mcrckvdi2014", lam, s, grid).max()
    expected = ref.vdi_weakening(plain, s11, lam.xt, lam.xc)
    assert effort == pytest.approx(expected, rel=1e-12)
    assert (expected != plain) == weakened


VDI_STRENGTHS = (1500.0, 1200.0, 50.0, 200.0, 80.0)


def vdi(s11, s12, strengths=VDI_STRENGTHS, **kw):
    return mc.mcrckvdi2014(s11, 0.0, 0.0, s12, 0.0, 0.0, *strengths, **kw)[0]


@pytest.mark.parametrize("s12,expected", [
    (31.9, 0.8),   # before: 0.3987 (r just below m = 0.5: no weakening)
    (20.0, 0.8),
    (1e-3, 0.8),
])
def test_vdi2014_weakened_effort_below_m_is_the_fibre_exposure(s12, expected):
    # s11 = 1200 of Xt11 1500: fibre exposure 0.8.
    assert vdi(1200.0, s12) == pytest.approx(expected, rel=1e-12)


@pytest.mark.parametrize("s11,expected", [(1500.0, 1.0), (-1200.0, 1.0), (750.0, 0.5)])
def test_vdi2014_pure_fibre_stress_gives_the_fibre_exposure(s11, expected):
    # No matrix stress: effort 0 before weakening, r = 0 below m, so the
    # fibre exposure itself; at s11 = Xt11 the ply evaluator's flag 13 fails.
    assert vdi(s11, 0.0) == pytest.approx(expected, rel=1e-15)
    assert vdi(s11, 0.0, gsflag=1) == pytest.approx(expected, rel=1e-15)
    ps = np.asfortranarray(np.array([1500.0, 40.0, 40.0, 1200.0, 246.0, 246.0, 68.0, 68.0, 50.0, 68.0])
                           .reshape(10, 1, 1))
    pe = np.asfortranarray(np.array([140e3, 10e3, 10e3, 0.3, 0.3, 0.45, 5e3, 5e3, 3.5e3]).reshape(9, 1, 1))
    fmc, rmc, _ = dm.matrixcracking([s11, 0.0, 0.0, 0.0, 0.0, 0.0], pe, ps, np.zeros((0, 1, 1), order="F"),
                                    np.zeros((1, 1), order="F"), 1, 1, 13)
    assert rmc == pytest.approx(expected, rel=1e-15) and fmc == (1.0 if expected >= 1.0 else 0.0)


def test_vdi2014_weakening_follows_the_ellipse_through_r_equal_m():
    # The weakened effort against the crossing of the load ray with the
    # weakening ellipse, found by bisection, across r = m and r = 1/s; and
    # no jump anywhere (the plain effort is linear in s12 here).
    lam = T300
    s11 = 1200.0
    plain = [vdi(0.0, v) for v in np.linspace(0.0, 200.0, 801)]
    weak = [vdi(s11, v) for v in np.linspace(0.0, 200.0, 801)]
    for p, w in zip(plain, weak):
        assert w == pytest.approx(ref.vdi_ellipse_crossing(p, s11 / 1500.0), rel=1e-9)
    steps = np.abs(np.diff(weak))
    assert steps.max() <= 2.0 * np.abs(np.diff(plain)).max()


@pytest.mark.parametrize("m,sw", [(0.5, 0.5), (0.3, 0.6), (0.8, 0.2)])
def test_vdi2014_weakening_matches_the_ellipse_for_other_parameters(m, sw):
    rng = np.random.default_rng(int(100 * m + 10 * sw))
    for _ in range(60):
        s11 = rng.uniform(-1200.0, 1500.0)
        s12 = rng.uniform(0.0, 120.0)
        e = vdi(s11, s12, wp=[m, sw])
        p = vdi(0.0, s12)
        eff = s11 / 1500.0 if s11 >= 0 else -s11 / 1200.0
        want = p if eff <= 1e-6 else ref.vdi_ellipse_crossing(p, eff, m, sw)
        assert e == pytest.approx(want, rel=1e-9)


def test_vdi2014_same_effort_under_turns_about_the_fibre_axis():
    # Before: (1294.07, 0, 0, 18.14, -15.80, -20.03) with strengths (1156.18,
    # 1736.50, 47.50, 280.42, 71.63) gave 1.1193 as given and 0.5594 turned by
    # 56.97 degrees.  Within 2e-2 of the state as given at the default 5
    # degree scan, on that state and on random ones about r = m.
    strengths = (1156.18, 1736.50, 47.50, 280.42, 71.63)
    states = [(1294.07, 0.0, 0.0, 18.14, -15.80, -20.03)]
    rng = np.random.default_rng(2014)
    for _ in range(30):
        s11 = rng.uniform(-1500.0, 1200.0)
        states.append((s11,) + tuple(rng.normal(0.0, 1.0, 5) * (20.0, 60.0, 25.0, 25.0, 20.0)))
    for state in states:
        base = mc.mcrckvdi2014(*state, *strengths)[0]
        for angle in np.append(rng.uniform(0.0, 2.0 * math.pi, 6), 56.97 * DEG):
            turned = ref.turned_about_fibre(state, angle)
            got = mc.mcrckvdi2014(*turned, *strengths)[0]
            assert got == pytest.approx(base, rel=2e-2)


CAMANHO_CUSP = ((69.99, -86.60, -14.77, 0.0, 0.0), (79.59, 195.49, 86.09, 41.95))


def camanho_fine(s, strengths, with_sn=False):
    """The largest value over a 0.001 degree grid of [0, 180] degrees (the
    grid taken within 0.1 degree of the five best points of a 0.05 degree
    grid, where its maximum lies), and sn on that plane."""
    xt22, _, x12, x23 = strengths
    coarse = np.arange(0.0, 180.0 + 1e-9, 0.05)
    fc = ref.f_camanho(ref.action_plane(coarse * DEG, *s), xt22, x12, x23)
    grid = np.unique(np.concatenate([np.arange(max(c - 0.1, 0.0), min(c + 0.1, 180.0) + 1e-9, 0.001)
                                     for c in coarse[np.argsort(fc)[-5:]]])) * DEG
    tr = ref.action_plane(grid, *s)
    f = ref.f_camanho(tr, xt22, x12, x23)
    k = int(np.argmax(f))
    return (float(f[k]), float(tr[0][k])) if with_sn else float(f[k])


def test_camanho_finds_the_cusp_where_the_normal_stress_changes_sign():
    # Before: 1.8187 / 1.8542 / 1.8564 / 1.8358 turned by 0 / 2.5 / 47.3 /
    # 111.1 degrees, for 1.8602 by a 0.001 degree scan.
    (s22, s33, s12, s13, s23), strengths = CAMANHO_CUSP
    state = (0.0, s22, s33, s12, s13, s23)
    fine = camanho_fine((s22, s33, s12, s13, s23), strengths)
    assert fine == pytest.approx(1.8602, abs=1e-4)
    for angle in (0.0, 2.5, 47.3, 111.1):
        t = ref.turned_about_fibre(state, angle * DEG)
        for gsflag in (0, 1):
            got = mc.mcrckcamanho(*t[1:], *strengths, gsflag=gsflag)[0]
            assert got == pytest.approx(fine, rel=2e-3)


def test_camanho_with_its_peak_on_the_cusp_stays_close_to_a_fine_scan_under_turns():
    # Random transverse states whose largest value (by a 0.001 degree scan)
    # lies on a plane where sn changes sign, and a low-effort one (before
    # 0.0874 ... 0.1166 for 0.1172), turned about the fibres: within 2e-3 of
    # the fine scan at the default settings (before up to 5 % low).
    rng = np.random.default_rng(11)
    (s22, s33, s12, _, _), strengths = CAMANHO_CUSP
    states = [(s22, s33, s12, 0.0, 0.0), (0.1 * s22, 0.1 * s33, 0.1 * s12, 0.0, 0.0)]
    while len(states) < 12:
        s = tuple(rng.normal(0.0, 1.0, 5) * (60.0, 60.0, 20.0, 15.0, 20.0))
        top, sn = camanho_fine(s, strengths, with_sn=True)
        if top > 0.0 and abs(sn) < 1e-2 * max(abs(v) for v in s):
            states.append(s)
    for s in states:
        fine = camanho_fine(s, strengths)
        for angle in rng.uniform(0.0, 2.0 * math.pi, 4):
            t = ref.turned_about_fibre((0.0,) + tuple(s), angle)
            for gsflag in (0, 1):
                got = mc.mcrckcamanho(*t[1:], *strengths, gsflag=gsflag)[0]
                assert got == pytest.approx(fine, rel=2e-3)
                assert got <= fine * (1 + 1e-4)


def test_unused_strengths_are_ignored():
    lam = T300
    s = (-80.0, 10.0, 40.0, 5.0, 3.0)
    a = mc.mcrckcamanho(*s, lam.yt, lam.yc, lam.s, lam.x23)
    b = mc.mcrckcamanho(*s, lam.yt, 1.0, lam.s, lam.x23)
    assert a == b
    a = mc.mcrckspc3d(*s, 1.0, 2.0, lam.yt, lam.yc, lam.yt, lam.yc, lam.s, lam.s, lam.x23)
    b = mc.mcrckspc3d(*s, 1e9, 3e9, lam.yt, lam.yc, lam.yt, lam.yc, lam.s, lam.s, lam.x23)
    assert a == b
    args = (lam.xc, lam.yt, lam.yc, lam.s, lam.e1, lam.e2, lam.g12, lam.nu12)
    assert mc.mcrcklarc04(-10.0, *s, 1.0, *args) == mc.mcrcklarc04(-10.0, *s, 1e6, *args)


def test_spc3d_compressive_shear_strengths_default_to_the_tensile_ones():
    lam = T300
    s = (-80.0, 10.0, 40.0, 5.0, 3.0)
    base = (lam.xt, lam.xc, lam.yt, lam.yc, lam.yt, lam.yc, 70.0, 60.0, 50.0)
    assert mc.mcrckspc3d(*s, *base) == mc.mcrckspc3d(*s, *base, xcs=[70.0, 60.0, 50.0])
    assert mc.mcrckspc3d(*s, *base) != mc.mcrckspc3d(*s, *base, xcs=[35.0, 30.0, 25.0])


# ----------------------------------------------------------- bad input

@pytest.mark.parametrize("name", SEARCHING)
@pytest.mark.parametrize("sainc", [0.0, -5.0, math.nan, math.inf])
def test_unusable_search_step_is_refused(name, sainc):
    with pytest.raises(TaviroError):
        call(name, T300, (-50.0, 0.0, 30.0, 0.0, 0.0), sainc=sainc)


@pytest.mark.parametrize("name", SEARCHING)
@pytest.mark.parametrize("gsflag", [0, 1])
def test_step_too_fine_for_a_scan_is_recorded_not_run(name, gsflag):
    effort, theta = call(name, T300, (-150.0, 0.0, 90.0, 0.0, 0.0), s11=-10.0, sainc=1e-7, gsflag=gsflag)
    if gsflag == 1:
        # The golden search is bounded by its points: it runs.
        assert effort > 0.0
        assert int(eh.errstat) == 0
    else:
        assert effort == 0.0 and theta == -1.0
        assert int(eh.errstat) == -2
        assert eh.errstring.tobytes().decode().strip() == "Fracture-plane search: the step gives too many trial angles"


@pytest.mark.parametrize("salims", [[math.nan, 178.0], [2.0, math.inf], [-math.inf, 10.0]])
def test_spc3d_search_limits_must_be_finite(salims):
    effort, _ = call("mcrckspc3d", T300, (-150.0, 0.0, 90.0, 0.0, 0.0), salims=salims)
    assert effort == 0.0
    assert int(eh.errstat) == -2
    assert eh.errstring.tobytes().decode().strip() == \
        "Fracture-plane search: the search limits must be finite and ordered"


def test_huge_steps_and_reversed_limits_end():
    lam = T300
    s = (-150.0, 0.0, 90.0, 0.0, 0.0)
    for gsflag in (0, 1):
        assert math.isfinite(call("mcrcklarc05", lam, s, sainc=1e300, gsflag=gsflag)[0])
        assert int(eh.errstat) == 0
        # Limits written the other way round are ambiguous (the ordered
        # window, or the one across 180 degrees): refused.
        assert call("mcrckspc3d", lam, s, salims=[178.0, 2.0], gsflag=gsflag, outtheta=-1.0) == (0.0, -1.0)
        assert int(eh.errstat) == -2
        assert eh.errstring.tobytes().decode().strip() == \
            "Fracture-plane search: the search limits must be finite and ordered"
        eh.rsxerr(True)
        # Equal limits are one plane.
        e, _ = call("mcrckspc3d", lam, s, salims=[2.0, 2.0], gsflag=gsflag)
        assert e == pytest.approx(float(reference_f("mcrckspc3d", lam, s, np.array([2 * DEG]))[0]), rel=1e-12)
        assert int(eh.errstat) == 0


@pytest.mark.parametrize("gsflag", [0, 1])
def test_camanho_negative_quadratic_form_counts_as_zero(gsflag):
    # Tension on the plane with a large longitudinal shear drives the
    # quadratic form of the tensile branch negative on some planes.
    lam = T300
    s = (0.0, 81.0, 0.0, 222.0, 109.0)
    x23 = 60.0
    effort, _ = mc.mcrckcamanho(*s, lam.yt, lam.yc, lam.s, x23, gsflag=gsflag)
    assert math.isfinite(effort) and effort > 0.0
    if gsflag == 0:
        # The scan's angles and the planes about the sign changes of sn.
        grid = np.concatenate([ref.scan_angles(0.0, math.pi, 5 * DEG),
                               ref.normal_stress_root_planes(s[0], s[1], s[4], 0.0, math.pi)])
        fm = ref.f_camanho(ref.action_plane(grid, *s), lam.yt, lam.s, x23)
        assert effort == pytest.approx(fm.max(), rel=1e-12)
