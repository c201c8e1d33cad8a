"""Impact contact laws (`_taviro.interaction`) and permanent-indentation laws
(`_taviro.permcollection`).

Oracles: the Hertz relations of two elastic spheres (Johnson, Contact
Mechanics, ch. 4: E* = 1/((1-nu1^2)/E1 + (1-nu2^2)/E2), k = 4/3 E* sqrt(R),
delta = (F/k)^(2/3), a = sqrt(R delta)); roots of the contact-force equation
found with scipy.optimize.brentq; scipy's monotone cubic Hermite
interpolant for the stiffness table; the Tan-Sun unloading law (J. Appl.
Mech. 1985) a0 = am (1 - (acr/am)^0.4); hand-checked nearest-element tables.
"""

import itertools
import math
import os
import subprocess
import sys

import numpy as np
import pytest
from scipy.interpolate import PchipInterpolator
from scipy.optimize import brentq

from conftest import check_routines

_taviro = pytest.importorskip("_taviro")
ia = _taviro.interaction
pc = _taviro.permcollection
eh = _taviro.errorhandling
TaviroError = getattr(_taviro, "__taviro_error")

HUGE = 1.7976931348623157e308
EPS = 2.220446049250313e-16


def F(x, dtype=np.float64):
    return np.asfortranarray(np.array(x, dtype=dtype))


def err():
    return eh.errstat, bytes(eh.errstring).decode().rstrip()


@pytest.fixture(autouse=True)
def clean_record():
    eh.rsxerr(True)
    yield
    eh.rsxerr(True)


def stiff_args(r1=8.0, r2=0.0, e1=210e3, nu1=0.3, xcurv=0.0, ycurv=0.0, e2=60e3, nu2=0.25, pwr=1.5,
               fmax=0.0, amax=0.0, a0=0.0, fx=0.0):
    return F([r1, r2, e1, nu1, xcurv, ycurv, e2, nu2, pwr, fmax, amax, a0, fx])


def test_signatures():
    check_routines("interaction", ["contactstiffness", "contactlaw", "contactdepth", "contactradius",
                                   "contactarea", "gethugonoitelasticlimit"])
    check_routines("permcollection", ["piairbus", "pisuresh", "pitansunnonlinear", "pitansunlinear"])


# ----------------------------------------------------------- Hertz contact

@pytest.mark.parametrize("r1,xcurv,e1,nu1,e2,nu2,force", [
    (8.0, 0.0, 210e3, 0.3, 60e3, 0.25, 2000.0),   # steel sphere on a laminate
    (12.7, 1 / 50.0, 200e3, 0.29, 9e3, 0.32, 500.0),  # curved plate: R = 1/(1/r1 + 1/50)
    (5.0, 0.0, 70e3, 0.33, 70e3, 0.33, 1.0),        # like bodies
])
def test_hertz_relations(r1, xcurv, e1, nu1, e2, nu2, force):
    estar = 1.0 / ((1 - nu1 ** 2) / e1 + (1 - nu2 ** 2) / e2)
    reff = 1.0 / (1.0 / r1 + xcurv)
    k, eeff = ia.contactstiffness(stiff_args(r1=r1, xcurv=xcurv, e1=e1, nu1=nu1, e2=e2, nu2=nu2), 0)
    assert eeff == pytest.approx(estar, rel=1e-14)
    assert k == pytest.approx(4.0 / 3.0 * estar * math.sqrt(reff), rel=1e-14)
    depth = ia.contactdepth(F([force, reff, estar]), 0)
    assert depth == pytest.approx((force / k) ** (2.0 / 3.0), rel=1e-13)
    radius = ia.contactradius(F([force, estar, reff]), 0)
    assert radius == pytest.approx(math.sqrt(reff * depth), rel=1e-13)
    # Flags 1 to 4 of the radius are the same sphere.
    for flag in (1, 2, 3, 4):
        assert ia.contactradius(F([force, estar, reff]), flag) == radius
    assert err()[0] == 0


def test_stiffness_flags():
    # Flag 1 drops the second body's Poisson term: equal to flag 0 for nu2 = 0.
    a = stiff_args(nu2=0.0)
    assert ia.contactstiffness(a, 1) == ia.contactstiffness(a, 0)
    k1, e1 = ia.contactstiffness(stiff_args(), 1)
    assert e1 == pytest.approx(1 / ((1 - 0.09) / 210e3 + 1 / 60e3), rel=1e-14)
    # Power law through the peak: no modulus.
    k, eeff = ia.contactstiffness(stiff_args(pwr=1.5, fmax=8000.0, amax=0.6, a0=0.2), 2)
    assert (k, eeff) == (pytest.approx(8000.0 / 0.4 ** 1.5, rel=1e-14), 0.0)
    # Power law with the permanent indentation.
    k, eeff = ia.contactstiffness(stiff_args(pwr=2.5, fmax=8000.0, amax=0.6, a0=0.2), 3)
    assert k == pytest.approx(8000.0 ** 2.0 * 0.6 ** -1.5 / 0.2 ** 3.5, rel=1e-13)
    assert eeff == e1
    assert err()[0] == 0


def cylinder_k(f, r1, r2, estar):
    """Line contact of length L = 2 r2 under the force per length P' = f / L:
    half-width b = sqrt(4 P' r1 / (pi E*)), k = pi r2 E* / (ln(r2 / b) + 1.886)."""
    b = math.sqrt(4 * (f / (2 * r2)) * r1 / (math.pi * estar))
    return math.pi * r2 * estar / (math.log(r2 / b) + 1.886)


def test_cylinder_stiffness_clamps_the_force():
    estar = 1.0 / ((1 - 0.09) / 210e3 + (1 - 0.0625) / 60e3)
    k, eeff = ia.contactstiffness(stiff_args(r2=20.0, fx=300.0), 6)
    assert (k, eeff) == (pytest.approx(cylinder_k(300.0, 8.0, 20.0, estar), rel=1e-13),
                         pytest.approx(estar, rel=1e-14))
    # b is the half-width of contactradius flag 6 over the length 2 r2
    b = ia.contactradius(F([300.0, estar, 8.0, 40.0]), 6)
    assert k == pytest.approx(math.pi * 20.0 * estar / (math.log(20.0 / b) + 1.886), rel=1e-13)
    for fx in (0.0, -5.0):
        assert ia.contactstiffness(stiff_args(r2=20.0, fx=fx), 6)[0] == pytest.approx(
            cylinder_k(EPS, 8.0, 20.0, estar), rel=1e-13)


def test_cylinder_stiffness_does_not_depend_on_the_units():
    """R1 8 mm, R2 20 mm, steel on E 10e3, 1000 N: 97,773.2 N/mm in N-mm-MPa
    and in N-m-Pa; random inputs likewise (k in force / length)."""
    args = stiff_args(r1=8.0, r2=20.0, e2=10e3, nu2=0.3, fx=1000.0)
    si = args * [1e-3, 1e-3, 1e6, 1, 1e3, 1e3, 1e6, 1, 1, 1, 1, 1, 1]
    assert ia.contactstiffness(args, 6)[0] == pytest.approx(97773.2348, rel=1e-9)
    assert ia.contactstiffness(F(si), 6)[0] * 1e-3 == pytest.approx(97773.2348, rel=1e-9)
    rng = np.random.default_rng(11)
    for _ in range(20):
        a = stiff_args(r1=rng.uniform(1, 20), r2=rng.uniform(5, 50), e1=rng.uniform(50e3, 300e3),
                       e2=rng.uniform(3e3, 70e3), nu2=rng.uniform(0, 0.45), fx=10 ** rng.uniform(0, 4))
        for length, stress in ((1e-3, 1e6), (1e3, 1e-6)):   # m and Pa; km and GPa
            b = a * [length, length, stress, 1, 1 / length, 1 / length, stress, 1, 1, 1, 1, 1, 1]
            assert ia.contactstiffness(F(b), 6)[0] == pytest.approx(
                ia.contactstiffness(a, 6)[0] * stress * length, rel=1e-12)


@pytest.mark.parametrize("flag,message", [
    (4, "Goldsmith is not implemented so far."),
    (5, "Goldsmith + Sun et. al is not implemented so far."),
    (7, "Unknown contact stiffness flag"),
    (-1, "Unknown contact stiffness flag"),
])
def test_stiffness_flag_errors(flag, message):
    assert ia.contactstiffness(stiff_args(), flag) == (0.0, 0.0)
    assert err() == (-3, message)
    # The first report wins.
    ia.contactstiffness(stiff_args(), 99)
    assert err() == (-3, message)


# ------------------------------------------------------- contact-force law

def law_args(k=2e4, q=0.5, wiun=1e-5, wpn=0.05, wpun=2e-5, pwr=1.5, a0=0.02, table=()):
    return F([k, q, wiun, wpn, wpun, pwr, a0, *table])


@pytest.mark.parametrize("k,q,wiun,wpn,wpun,pwr,a0", [
    (2e4, 0.5, 1e-5, 0.05, 2e-5, 1.5, 0.02),
    (5e5, 0.3, -3e-5, 0.0, 1e-5, 1.5, 0.0),   # c is the absolute sum of the two terms
    (1e3, 1.0, 1e-3, 0.1, 0.0, 1.0, 0.1),     # linear law: x = k d / (1 + k c)
    (3e4, 0.2, 0.0, 0.0, 0.0, 2.5, 0.05),     # rigid target: x = k d^pwr
])
def test_contact_law_root_solves_the_force_equation(k, q, wiun, wpn, wpun, pwr, a0):
    args = law_args(k, q, wiun, wpn, wpun, pwr, a0)
    c = abs(wiun + wpun)
    d0 = q - wpn - a0
    # The root lies in [0, k d0^pwr] and below the force that closes the gap.
    xmax = min(k * d0 ** pwr, d0 / c) if c > 0 else k * d0 ** pwr
    root = brentq(lambda x: ia.contactlaw(x, args, 0)[0], 0.0, xmax, xtol=1e-14, rtol=1e-14)
    assert root == pytest.approx(k * (d0 - c * root) ** pwr, rel=1e-10)
    if pwr == 1.0:
        assert root == pytest.approx(k * d0 / (1 + k * c), rel=1e-12)
    # The slope is the derivative of the residual.
    x = 0.3 * root
    h = 1e-6 * root
    fd = (ia.contactlaw(x + h, args, 0)[0] - ia.contactlaw(x - h, args, 0)[0]) / (2 * h)
    assert ia.contactlaw(x, args, 0)[1] == pytest.approx(fd, rel=1e-6)
    # Flags 0 and 2 are the same law.
    assert ia.contactlaw(x, args, 2) == ia.contactlaw(x, args, 0)


def test_contact_law_negative_approach_gives_zero_residual():
    # delta < 0 with a non-integer power has no real value.
    assert ia.contactlaw(10.0, law_args(q=0.0), 0) == (0.0, -1.0)


def test_contact_law_stiffness_table():
    xs, ks = [0.0, 100.0, 400.0, 900.0], [1e4, 3e4, 3.5e4, 8e4]
    args = law_args(table=xs + ks)
    pchip = PchipInterpolator(xs, ks)
    for x in (50.0, 250.0, 700.0):
        kx = float(pchip(x))
        expect = ia.contactlaw(x, law_args(k=kx), 0)
        assert ia.contactlaw(x, args, 1) == pytest.approx(expect, rel=1e-12)
        assert ia.contactlaw(x, args, 0) == ia.contactlaw(x, law_args(), 0)  # no table without flag 1
    # A table value of 0 or less keeps entry 1.
    neg = law_args(k=2e4, table=[0.0, 1.0, -5.0, -1.0])
    assert ia.contactlaw(0.5, neg, 1) == ia.contactlaw(0.5, law_args(k=2e4), 0)
    # 12 entries: a two-point table (a straight line) and entry 12 unread.
    two = law_args(table=[0.0, 10.0, 1e4, 2e4, 12345.0])
    assert ia.contactlaw(5.0, two, 1) == pytest.approx(ia.contactlaw(5.0, law_args(k=1.5e4), 0), rel=1e-13)


@pytest.mark.parametrize("flag", [3, -1])
def test_contact_law_flag_error(flag):
    assert ia.contactlaw(1.0, law_args(), flag) == (0.0, 0.0)
    assert err() == (-3, "Unknown contact law flag")


def _run(code):
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join([os.path.dirname(_taviro.__file__), env.get("PYTHONPATH", "")])
    prog = "import _taviro\ni = _taviro.interaction\nprint('before', flush=True)\n" + code + "\nprint('not reached')"
    return subprocess.run([sys.executable, "-c", prog], capture_output=True, text=True, env=env)


@pytest.mark.parametrize("table,message", [
    ([], "NUMBER OF DATA POINTS LESS THAN TWO"),
    ([0.0, 1e4], "NUMBER OF DATA POINTS LESS THAN TWO"),
    ([0.0, 1e4, 5.0], "NUMBER OF DATA POINTS LESS THAN TWO"),  # 10 entries: one point, entry 10 unread
    ([1.0, 0.0, 1e4, 2e4], "X-ARRAY NOT STRICTLY INCREASING"),
])
def test_contact_law_bad_table_ends_the_process(table, message):
    args = [2e4, 0.5, 1e-5, 0.05, 2e-5, 1.5, 0.02] + table
    out = _run(f"i.contactlaw(1.0, {args!r}, 1)")
    assert out.returncode == 1
    assert out.stderr == "STOP 1\n"
    assert out.stdout.startswith("before\n")
    assert message in out.stdout and "not reached" not in out.stdout


# ----------------------------------------------------- depth and radius

def test_depth_and_radius_flags():
    f, reff, eeff, eps = 900.0, 6.0, 5e4, 0.03
    assert ia.contactdepth(F([f, reff, eeff, eps]), 1) == pytest.approx(f / (2 * reff * eeff), rel=1e-15)
    assert ia.contactdepth(F([f, reff, eeff, eps]), 2) == pytest.approx(math.pi * eps / 2, rel=1e-15)
    length = 25.0
    cyl = math.sqrt(4 * f * reff / (math.pi * length * eeff))
    for flag in (5, 6):
        assert ia.contactradius(F([f, eeff, reff, length]), flag) == pytest.approx(cyl, rel=1e-15)
    for flag in (3, -1, 7):
        assert ia.contactdepth(F([f, reff, eeff, eps]), flag) == HUGE
    for flag in (-1, 7):
        assert ia.contactradius(F([f, eeff, reff, length]), flag) == HUGE
    assert err()[0] == 0


@pytest.mark.parametrize("call", [
    lambda: ia.contactstiffness(F(np.ones(12)), 0),
    lambda: ia.contactstiffness(F(np.ones(13)), 0, 12),
    lambda: ia.contactlaw(1.0, F(np.ones(6)), 0),
    lambda: ia.contactlaw(1.0, F(np.ones(8)), 0, 6),
    lambda: ia.contactdepth(F(np.ones(2)), 0),
    lambda: ia.contactdepth(F(np.ones(3)), 2),
    lambda: ia.contactdepth(F(np.ones(4)), 2, 3),
    lambda: ia.contactradius(F(np.ones(2)), 0),
    lambda: ia.contactradius(F(np.ones(3)), 6),
    lambda: ia.contactradius(F(np.ones(4)), 5, 3),
    lambda: ia.contactradius(F(np.ones(4)), 0, 5),
])
def test_short_parameter_lists_are_refused(call):
    with pytest.raises(TaviroError):
        call()
    assert err()[0] == 0


# ------------------------------------------------------- nearest element

def table(*positions):
    d = np.zeros((12, len(positions)), order="F")
    for i, p in enumerate(positions):
        d[1:4, i] = p
        d[[0, 6, 11], i] = 100.0 + i  # rows the routine must not touch
    return d


def test_contact_area_keeps_the_nearest_element():
    d = table([0.0, 0.0, 0.0], [10.0, 0.0, 0.0])
    ia.contactarea(d, F([3.0, 4.0, 0.0]), 7, elemlength=F([2.0, 1.0, 0.5]), overwrite_dprops=1)
    # First point after the reset: element, distance and half lengths are stored.
    np.testing.assert_array_equal(d[[4, 5, 7, 8, 9, 10], 0], [7, 5.0, 1.0, 0.5, 1.0, 0.5])
    np.testing.assert_allclose(d[5, 1], math.hypot(7.0, 4.0), rtol=1e-15)
    assert d[4, 1] == 7
    # A farther point changes nothing; a strictly closer one takes over.
    ia.contactarea(d, F([0.0, 6.0, 0.0]), 8, elemlength=F([4.0, 4.0, 0.5]), overwrite_dprops=1)
    assert d[4, 0] == 7 and d[4, 1] == 7
    ia.contactarea(d, F([9.0, 0.0, 2.0]), 9, elemlength=F([4.0, 0.0, 0.5]), overwrite_dprops=1)
    np.testing.assert_array_equal(d[[4, 7, 8, 9, 10], 0], [7, 1.0, 0.5, 1.0, 0.5])
    np.testing.assert_allclose(d[4:6, 1], [9, math.sqrt(5.0)], rtol=1e-15)
    np.testing.assert_array_equal(d[7:11, 1], [2.0, 2.0, 2.0, 2.0])  # a = b when elemlength(2) is 0
    # A tie keeps the element seen first; rows 1, 7 and 12 are never touched.
    ia.contactarea(d, F([11.0, 0.0, -2.0]), 10, elemlength=F([1.0, 1.0, 1.0]), overwrite_dprops=1)
    assert d[4, 1] == 9
    np.testing.assert_array_equal(d[[0, 6, 11]], [[100.0, 101.0]] * 3)


def test_contact_area_without_lengths_and_without_overwrite():
    d = table([0.0, 0.0, 1.0])
    d[7:11, 0] = [-3.0, -4.0, -5.0, -6.0]
    out = ia.contactarea(d, F([0.0, 0.0, 0.0]), 4)
    assert out[4, 0] == 4 and out[5, 0] == 1.0
    np.testing.assert_array_equal(out[7:11, 0], [-3.0, -4.0, -5.0, -6.0])
    assert d[4, 0] == 0.0  # the passed table is a copy's source only
    ia.contactarea(d, F([0.0, 0.0, 0.0]), 4, 1, overwrite_dprops=1)
    assert d[4, 0] == 4


# A sensor at (5, 5, 0) on the point of element 1 (size 10) among elements
# of size 20, their points 10 to 20 away.
SENSOR_HIT = [(1, (5.0, 5.0, 0.0), (10.0, 10.0, 0.5)), (2, (15.0, 5.0, 0.0), (20.0, 20.0, 0.5)),
              (3, (5.0, 25.0, 0.0), (20.0, 20.0, 0.5)), (4, (25.0, 25.0, 0.0), (20.0, 20.0, 0.5))]


@pytest.mark.parametrize("labels", [(1, 2, 3, 4), (40, 7, 13, 2)])
def test_contact_area_keeps_an_exact_hit_in_any_call_order(labels):
    """A point on the impactor position (distance 0) keeps its element and
    half lengths whichever points come before or after it."""
    for order in itertools.permutations(range(4)):
        d = table([5.0, 5.0, 0.0])
        for i in order:
            noel, xyz, length = SENSOR_HIT[i]
            ia.contactarea(d, F(xyz), labels[noel - 1], elemlength=F(length), overwrite_dprops=1)
        np.testing.assert_array_equal(d[[4, 5, 7, 8, 9, 10], 0], [labels[0], 0.0, 5.0, 5.0, 5.0, 5.0])


@pytest.mark.parametrize("noel", [0, -3])
def test_contact_area_points_without_a_label_leave_the_table(noel):
    d = table([0.0, 0.0, 0.0], [5.0, 0.0, 0.0])
    before = d.copy()
    ia.contactarea(d, F([0.0, 0.0, 0.0]), noel, elemlength=F([2.0, 2.0, 1.0]), overwrite_dprops=1)
    np.testing.assert_array_equal(d, before)
    ia.contactarea(d, F([1.0, 0.0, 0.0]), 6, overwrite_dprops=1)
    ia.contactarea(d, F([0.0, 0.0, 0.0]), noel, overwrite_dprops=1)  # nearer, still no label
    np.testing.assert_array_equal(d[4:6], [[6, 6], [1.0, 4.0]])


def test_contact_area_reads_a_table_without_element_as_empty():
    """Row 5 at 0 means nothing recorded, whatever row 6 holds; a recorded
    element at distance 0 is a record."""
    d = table([0.0, 0.0, 0.0], [0.0, 0.0, 0.0])
    d[5, :] = [0.5, 0.0]
    d[4, 1] = 9
    ia.contactarea(d, F([3.0, 4.0, 0.0]), 2, overwrite_dprops=1)
    np.testing.assert_array_equal(d[4:6], [[2, 9], [5.0, 0.0]])


@pytest.mark.parametrize("shape,nimp", [((11, 2), None), ((12, 2), 3), ((12, 2), -1)])
def test_contact_area_refuses_short_tables(shape, nimp):
    d = np.zeros(shape, order="F")
    with pytest.raises((TaviroError, ValueError)):
        if nimp is None:
            ia.contactarea(d, F([0.0, 0.0, 0.0]), 1)
        else:
            ia.contactarea(d, F([0.0, 0.0, 0.0]), 1, nimp)


# ------------------------------------------------------- Hugoniot and permanent indentation

@pytest.mark.parametrize("yc,nu,expect", [(300.0, 0.0, 300.0), (300.0, 0.25, 450.0), (80.0, 0.3, 80.0 * 0.7 / 0.4),
                                          (50.0, -0.5, 50.0 * 1.5 / 2.0)])
def test_hugoniot_elastic_limit(yc, nu, expect):
    assert ia.gethugonoitelasticlimit(yc, nu) == pytest.approx(expect, rel=1e-15)


def test_hugoniot_incompressible_has_no_finite_limit():
    assert not math.isfinite(ia.gethugonoitelasticlimit(300.0, 0.5))


@pytest.mark.parametrize("amax,acr", [(0.8, 0.1), (0.25, 0.2), (0.1, 0.1), (0.05, 0.1)])
def test_tan_sun_laws(amax, acr):
    nonlinear = amax * (1 - (acr / amax) ** 0.4) if amax > acr else 0.0
    assert pc.pitansunnonlinear(amax, acr) == pytest.approx(nonlinear, rel=1e-14, abs=0.0)
    assert pc.pitansunlinear(amax, acr, 0.35) == pytest.approx(max(amax - acr, 0.0) * 0.35, rel=1e-14)


def test_airbus_law():
    assert pc.piairbus(4.0, 1500.0) == pytest.approx(9e-4 * 1500.0 * 4.0 ** -0.81, rel=1e-14)


@pytest.mark.parametrize("amax,acr,kcce,lbnds,llesscrit,a0,a1", [
    (0.5, 0.2, 0.4, 1, 1, 0.333 * 0.3, 0.3),
    (0.5, 0.2, 0.9, 1, 1, 0.333 * 0.3, 0.3),   # kcce has no effect with bounds
    (0.2, 0.5, 0.4, 1, 1, 0.0, 0.0),
    (0.5, 0.2, 0.4, 1, 0, 0.0, 0.0),
    (0.5, 0.2, 0.4, 0, 1, 0.6 * 0.3, -1.0),
    (0.2, 0.5, 0.4, 0, 1, 0.0, -1.0),
    (0.5, 0.2, 0.4, 0, 0, 0.0, -1.0),
])
def test_suresh_law(amax, acr, kcce, lbnds, llesscrit, a0, a1):
    r = pc.pisuresh(amax, acr, kcce, lbnds, llesscrit)
    assert r == (pytest.approx(a0, rel=1e-13, abs=1e-300), a1 if a1 in (-1.0, 0.0) else pytest.approx(a1))
