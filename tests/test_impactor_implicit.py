"""Implicit impactor element of `_taviro.toplevel`.

Oracles: the contact force solves F = k (D - c F)^p (Hertz: p = 1.5 and
k = 4/3 E* sqrt(R), 1/E* = (1 - nu1^2)/E1 + (1 - nu2^2)/E2), found here
independently with scipy.optimize.brentq.
"""
import math

import numpy as np
import pytest
from scipy.optimize import brentq

import _taviro
from conftest import assert_reported, check_routines, fortran

tl = _taviro.toplevel
eh = _taviro.errorhandling
jd = _taviro.jobdata
ld = _taviro.loaddata
idt = _taviro.impactdata

E1, NU1, E2, NU2, R1 = 210e3, 0.3, 9e3, 0.32, 8.0
MASS = 2e-3
#        E1   nu1  E2  nu2  energy mass  R1  R2   curv curv2 start  k    p
PROPS = [E1, NU1, E2, NU2, 5.0, MASS, R1, 0.0, 0.0, 0.0, 0.0, 5e4, 1.2]
ESTAR = 1.0 / ((1 - NU1**2) / E1 + (1 - NU2**2) / E2)
KHERTZ = 4.0 / 3.0 * ESTAR * math.sqrt(R1)
PARAMS = (0.0, 0.25, 0.5)
DT = 1e-6


@pytest.fixture(autouse=True)
def clean():
    eh.rsxerr(True)
    jd.stepid = np.array([0, 2, 3], np.int32)
    ld.nimp = 1
    idt.csvars = None
    yield
    jd.stepid = None
    idt.csvars = None
    eh.rsxerr(True)


def test_signature():
    check_routines("toplevel", ["vuel_truss", "uel_impact", "vuel_impact"])


def call(record, svars, elong=0.0, delong=0.0, kstep=3, kinc=1, jprops=(1, 0), props=PROPS, lflags=(11, 1, 1, 0, 0),
         time=1.0, dt=DT, pnewdt=1.0, params=PARAMS):
    coords = np.zeros((3, 2), order="F")
    coords[2, 1] = 1.0  # axis along z
    u = np.zeros(6)
    u[5] = elong
    du = np.zeros((6, 1), order="F")
    du[5, 0] = delong
    z = np.zeros(6)
    return tl.uel_impact(fortran(svars), np.zeros(8), 1, fortran(props), coords, u, du, z, z, 0,
                         fortran([time, time]), dt, kstep, kinc, 1, fortran(params), 0, np.zeros(1, np.int32),
                         np.zeros(1), np.zeros((2, 1, 2), order="F"), fortran(lflags, np.int32), np.zeros(1),
                         pnewdt, fortran(jprops, np.int32), 0.0, fortran(record))


def impact_record(D):
    rec = np.zeros(20)
    rec[3] = D  # impactor displacement; v = acc = 0, so the predictor is D
    rec[6] = MASS
    return rec


CS = 1e-4  # structural compliance in state slot 14
C = CS + PARAMS[1] * DT**2 / MASS


def solve(k, p, D):
    return brentq(lambda F: k * max(D - C * F, 0.0) ** p - F, 0.0, D / C, xtol=1e-12)


@pytest.mark.parametrize("D", [1e-3, 1e-2, 0.05])
@pytest.mark.parametrize("jprops,k,p", [
    ((1, 0), KHERTZ, 1.5),            # cubic Hertz solution
    ((2, 0, 0), KHERTZ, 1.5),         # safeguarded root, constant Hertz stiffness
    ((2, 0, 2), PROPS[11], PROPS[12]),  # stiffness and exponent from the properties
    ((2, 0, 1), KHERTZ, 1.5),         # stiffness table (constant here) with the Hertz exponent
])
def test_contact_force_is_the_root_of_the_contact_law(D, jprops, k, p):
    sv = np.zeros(20)
    sv[13] = CS
    _, _, sv2, _, _, rec = call(impact_record(D), sv, elong=0.0, delong=1e-3, jprops=jprops)
    assert eh.errstat == 0
    F = solve(k, p, D)
    assert rec[0] == pytest.approx(F, rel=1e-10)  # the root finder's accuracy is relative to the force
    d = (9 * rec[0] ** 2 / (16 * R1 * ESTAR**2)) ** (1 / 3)
    assert rec[2] == pytest.approx(d, rel=1e-9)
    assert sv2[16] == rec[0]  # the largest force of the element


@pytest.mark.parametrize("alpha", [-0.05, -1 / 3])
def test_hht_predictor_carries_the_previous_force(alpha):
    """The impactor without contact force reaches
    u_pred = u + dt v + (1/2 - beta) dt^2 a + beta dt^2 g + alpha beta dt^2 F_old / m,
    the HHT update of job control with a = g - ((1 + alpha) F - alpha F_old) / m
    at F = 0 (alpha < 0 pulls it back)."""
    params = (alpha, (1 - alpha) ** 2 / 4, 0.5 - alpha)
    dt, D, fold = 1e-4, 0.01, 1e4
    rec = impact_record(D)
    rec[10] = fold
    sv = np.zeros(20)
    sv[13] = CS
    out = call(rec, sv, delong=1e-3, dt=dt, params=params)[-1]
    assert eh.errstat == 0
    beta = params[1]
    upred = D + alpha * beta * dt**2 * fold / MASS
    c = CS + (1 + alpha) * beta * dt**2 / MASS
    F = brentq(lambda f: KHERTZ * max(upred - c * f, 0.0) ** 1.5 - f, 0.0, upred / c, xtol=1e-12)
    assert out[0] == pytest.approx(F, rel=1e-9)


def test_gap_gives_no_force_and_invalid_procedure():
    """The structure ahead of the impactor where the call sees it: no force.
    State 15 (the elongation of the last stored evaluation) no longer holds
    the structure there in the first increment: the call that sees it at 0
    meets the impactor 0.1 in."""
    rec = call(impact_record(0.1), np.zeros(20), elong=0.5, delong=1e-3)[-1]
    assert list(rec[:3]) == [0, 0, 0]
    sv = np.zeros(20)
    sv[13], sv[14] = CS, 0.5
    rec = call(impact_record(0.1), sv, delong=1e-3)[-1]
    assert rec[0] == pytest.approx(solve(KHERTZ, 1.5, 0.1), rel=1e-9)
    rec = call(impact_record(0.01), np.zeros(20), delong=1e-3, jprops=(7, 0))[-1]
    assert eh.errstat == -3
    assert bytes(eh.errstring).decode().strip() == "Error: Invalid root finding procedure" and rec[0] == 0.0


def test_not_updated_force_is_marked():
    rec = impact_record(0.01)
    rec[10], rec[11] = 3.0, 0.4
    out = call(rec, np.zeros(20), delong=0.0, kinc=3)[-1]
    assert out[0] == -3.0 and out[1] == 0.4


@pytest.mark.parametrize("nsvars", [20, 21])  # 20 or an odd count: no history
def test_compliance_without_history(nsvars):
    rec = np.zeros(20)
    rec[13], rec[14] = 1.0, 1e-10  # sensor 1
    sv = np.zeros(nsvars)
    _, _, sv2, _, pnew, rec2 = call(rec, sv, elong=2e-3, kstep=2, kinc=1)
    assert pnew == 0.8 and rec2[12] == 2e-3 and rec2[14] == np.finfo(float).max
    assert sv2[13] == 2e-3 and sv2[19] == 1.0


# The measurement of a history of n = 3: the host repeats the first increment
# of the structural-response step (state restored) with the time increments
# the element asks for through pnewdt.  Per call: dt passed, elongation,
# pnewdt returned, the csvars column afterwards.
HISTORY_TABLE = [
    (1e-6, 1e-3, 0.50005, [1e-6, 5.0005e-7, 1e-10, 1e-3, 0.0, 0.0]),
    (5.0005e-7, 2e-3, 1.9998000199980003e-4, [1e-6, 5.0005e-7, 1e-10, 1e-3, 2e-3, 0.0]),
    (1e-10, 3e-3, 0.8, [1e-6, 5.0005e-7, 1e-10, 1e-3, 2e-3, 3e-3]),
]


def test_compliance_history_sequence():
    rec = np.zeros(20)
    rec[13], rec[14] = 1.0, 1e-10  # sensor 1, last time increment of the sequence
    for j, (dt, w, pnew, col) in enumerate(HISTORY_TABLE):
        _, _, sv, _, p, rec = call(rec, np.zeros(26), elong=w, kstep=2, kinc=1, dt=dt)
        assert eh.errstat == 0
        assert idt.csvars.shape == (6, 1)
        assert p == pytest.approx(pnew, rel=1e-12)
        assert idt.csvars[:, 0] == pytest.approx(col, rel=1e-12)
        assert rec[0] == 0.0 and rec[1] == 0.0  # no test force while measuring
        last = j == len(HISTORY_TABLE) - 1
        # state: slot 14 the compliance, the displacement under the unit
        # force at the first time increment (0 until the measurement ends),
        # slot 16 the elongation, slot 20 the sensor, 21.. the column
        assert sv[13] == (1e-3 if last else 0.0) and sv[15] == w and sv[19] == 1.0
        assert sv[20:] == pytest.approx(col, rel=1e-12)
        assert rec[12] == (1e-3 if last else 0.0)
        assert rec[14] == (np.finfo(float).max if last else 1e-10)
    # the measurement has ended: a further call measures nothing
    _, _, _, _, p, _ = call(rec, np.zeros(26), elong=4e-3, kstep=2, kinc=1, dt=1e-6)
    assert p == 1.0 and idt.csvars[5, 0] == 3e-3


def test_history_without_a_first_displacement_keeps_the_measured_elongation():
    # a column whose second time increment is missing: the measurement stores
    # the elongation there and ends with no displacement for the first time
    # increment, so the compliance is the elongation that opened it
    idt.csvars = np.asfortranarray([[1e-6], [0.0], [1e-10], [0.0], [0.0], [0.0]])
    rec = np.zeros(20)
    rec[13], rec[14] = 1.0, 1e-10
    _, _, sv, _, p, rec = call(rec, np.zeros(26), elong=2e-3, kstep=2, kinc=1)
    assert eh.errstat == 0 and p == 0.8
    assert list(idt.csvars[:, 0]) == [1e-6, 2e-3, 1e-10, 0.0, 0.0, 0.0]
    assert rec[12] == 2e-3 and sv[13] == 2e-3


@pytest.mark.parametrize("lflags, force", [((11, 1, 1, 0, 0), 1.0), ((1, 1, 1, 0, 0), 0.0)])
def test_structural_response_test_force(lflags, force):
    # dynamic: the unit test force and its contact radius; static: none
    rec = np.zeros(20)
    rec[13], rec[14] = 1.0, 1e-10
    _, _, _, _, p, out = call(rec, np.zeros(20), elong=0.0, kstep=2, lflags=lflags)
    assert p == 1.0 and out[12] == 0.0  # no displacement yet: no measurement
    assert out[0] == force
    radius = (3 * force * R1 / (4 * ESTAR)) ** (1 / 3)
    assert out[1] == pytest.approx(radius, rel=1e-12)
    # the static step still measures once the structure has moved
    _, _, sv, _, p, out = call(rec, np.zeros(20), elong=2e-3, kstep=2, lflags=lflags)
    assert p == 0.8 and out[12] == 2e-3 and out[0] == 0.0 and out[1] == 0.0 and sv[13] == 2e-3


@pytest.mark.parametrize("case", ["svars", "props", "props-law2", "props-unloading", "jprops-law2", "mass", "column"])
def test_bad_input_records_error(case):
    rec = np.zeros(20)
    sv = np.zeros(20)
    kw = {}
    if case == "svars":
        sv = np.zeros(19)
    elif case == "props":
        kw["props"] = PROPS[:10]
    elif case == "props-law2":  # stiffness and exponent are properties 12 and 13
        rec = impact_record(0.01)
        kw.update(props=PROPS[:12], jprops=(2, 0, 2), delong=1e-3)
    elif case == "props-unloading":  # the critical indentation is property 12
        rec = impact_record(0.01)
        rec[13], rec[14], rec[15] = 100.0, 0.02, 1.0
        kw.update(props=PROPS[:11], jprops=(2, 1, 0), delong=1e-3)
    elif case == "jprops-law2":  # the law selector is integer property 3
        rec = impact_record(0.01)
        kw.update(jprops=(2, 0), delong=1e-3)
    elif case == "mass":
        props = list(PROPS)
        props[5] = 0.0
        kw.update(props=props, kstep=1)
    else:  # measurement after the sensor number was cleared
        sv = np.zeros(26)
        kw.update(kstep=2, elong=1e-3)
    out = call(rec, sv, **kw)
    assert eh.errstat == -2
    if case == "column":  # nothing is measured: no table, pnewdt untouched
        assert idt.csvars is None and out[4] == 1.0


def test_history_that_never_filled_falls_back():
    sv = np.zeros(26)
    sv[13] = CS
    rec = call(impact_record(0.01), sv, delong=1e-3)[-1]
    assert eh.errstat == -2
    assert rec[0] == pytest.approx(solve(KHERTZ, 1.5, 0.01), rel=1e-9)


def test_history_column_shorter_than_the_state_slots():
    # a finished measurement copies its column into state slots 21 onwards;
    # a table of 2 rows fills only two of the 6 slots
    idt.csvars = np.asfortranarray([[4e-4], [5e-4]])
    rec = np.zeros(20)
    rec[12], rec[13] = 4e-4, 1.0
    sv = np.zeros(26)
    sv[20:] = 7.0
    _, _, sv2, _, _, _ = call(rec, sv, kstep=2)
    assert eh.errstat == -2
    assert list(sv2[20:]) == [4e-4, 5e-4, 7.0, 7.0, 7.0, 7.0]
    assert sv2[13] == 4e-4 and sv2[19] == 1.0


DM, DCR, FM = 0.08, 0.05, 400.0  # peak indentation, critical indentation, peak force


@pytest.mark.parametrize("holds_peak, q", [(True, 2.5), (False, 1.5)])
def test_tan_sun_unloading(holds_peak, q):
    # after rebound: F = Fm ((d - a0)/(dm - a0))^q with d = D - c F the
    # indentation and a0 = dm (1 - (dcr/dm)^0.4) the permanent indentation;
    # q = 2.5 when this element holds the peak force (record slot 14 equals
    # state slot 17), else 1.5
    D = 0.06
    rec = impact_record(D)
    rec[13], rec[14], rec[15] = FM, DM, 1.0
    props = list(PROPS)
    props[11] = DCR
    sv = np.zeros(20)
    sv[13] = CS
    sv[16] = FM if holds_peak else 0.5 * FM
    _, _, sv2, _, _, out = call(rec, sv, delong=1e-3, jprops=(2, 1, 0), props=props)
    assert eh.errstat == 0
    a0 = DM * (1 - (DCR / DM) ** 0.4)
    F = brentq(lambda f: FM * (max(D - C * f - a0, 0.0) / (DM - a0)) ** q - f, 0.0, (D - a0) / C, xtol=1e-12)
    assert out[0] == pytest.approx(F, abs=2e-3)
    d = D - C * out[0]
    assert out[0] == pytest.approx(FM * ((d - a0) / (DM - a0)) ** q, abs=5e-3)
    assert sv2[16] == max(sv[16], out[0])


def test_without_rebound_the_loading_law_holds():
    rec = impact_record(0.02)
    rec[13], rec[14] = FM, DM  # no rebound flag
    props = list(PROPS)
    props[11] = DCR
    sv = np.zeros(20)
    sv[13] = CS
    out = call(rec, sv, delong=1e-3, jprops=(2, 1, 0), props=props)[-1]
    k = 4.0 / 3.0 / ((1 - NU1**2) / E1 + 1 / E2) * math.sqrt(R1)  # selector 1: target without its Poisson term
    assert out[0] == pytest.approx(brentq(lambda f: k * max(0.02 - C * f, 0) ** 1.5 - f, 0, 0.02 / C), abs=2e-3)


def test_stiffness_table_follows_the_force():
    # selector 6 (cylinder): the stiffness depends on the force; the element
    # tabulates it at 50 forces over the bracket and interpolates it by the
    # monotone cubic, the same interpolant as scipy's PchipInterpolator
    from scipy.interpolate import PchipInterpolator
    R2, D = 4.0, 0.01
    props = list(PROPS)
    props[7] = R2
    sv = np.zeros(20)
    sv[13] = CS
    out = call(impact_record(D), sv, delong=1e-3, jprops=(2, 6, 1), props=props)[-1]
    assert eh.errstat == 0
    upper = (D - 2.0**-52) / C
    fs = np.linspace(0.0, upper, 50)
    fx = np.maximum(fs, 2.0**-52)
    # the line contact of length 2 R2: half-width b under the force per length
    b = np.sqrt(4 * (fx / (2 * R2)) * R1 / (math.pi * ESTAR))
    ks = math.pi * R2 * ESTAR / (np.log(R2 / b) + 1.886)
    kint = PchipInterpolator(fs, ks)
    F = brentq(lambda f: kint(f) * (D - C * f) - f, 0.0, upper, xtol=1e-12)
    assert out[0] == pytest.approx(F, abs=2e-3)
    assert abs(kint(F) - ks[0]) > 0.1 * ks[0]  # the table is not constant over the root
    assert out[1] == pytest.approx(math.sqrt(4 * out[0] * R1 / (math.pi * 2 * R2 * ESTAR)), rel=1e-9)


@pytest.mark.parametrize("kinc, f11, held, expect", [
    (1, 3.0, 0.0, "stored"),     # first increment: always stored
    (3, 0.0, 0.0, "stored"),     # slots 1 and 11 both 0: stored
    (3, 0.0, 5.0, "stored"),     # no force in the previous increment: stored
    (3, 3.0, 0.0, "marked"),     # not updated: slot 1 = -slot 11
    (3, 3.0, 5.0, "marked"),
    (0, 0.0, 0.0, "marked"),
])
def test_store_or_not_updated(kinc, f11, held, expect):
    """A call that sees no elongation increment, the record holding the
    force `held` of an earlier call of the increment and `f11` of the
    previous increment."""
    rec = impact_record(0.01)
    rec[0], rec[10], rec[11] = held, f11, 0.4
    sv = np.zeros(20)
    sv[13] = CS
    sv[15] = 2e-3  # elongation of an earlier call
    _, _, sv2, _, _, out = call(rec, sv, elong=1e-3, delong=0.0, kinc=kinc)
    if expect == "stored":
        # w: in every increment the elongation the call sees less c_s times
        # the force the record holds, not state 15
        assert out[0] == pytest.approx(solve(KHERTZ, 1.5, 0.01 - (1e-3 - CS * held)), rel=1e-9)
        # the elongation stored in state 18; state 15 keeps its value
        # through the first increment's calls
        assert sv2[17] == 1e-3 and sv2[14] == (0.0 if kinc == 1 else 1e-3) and sv2[16] == out[0]
    else:
        assert out[0] == -f11 and out[1] == 0.4 and sv2[14] == 0.0 and sv2[17] == 0.0 and sv2[16] == 0.0


def test_before_the_start_time_nothing_is_integrated_or_solved():
    props = list(PROPS)
    props[10] = 2.0  # impact starts at step time 2
    rec = impact_record(0.01)
    rec[:3] = [5.0, 0.1, 0.2]
    rec[12], rec[13], rec[14], rec[19] = 1e-3, 1.0, 1e-10, 7.0  # w already fixed for the increment
    sv = np.zeros(20)
    sv[13], sv[19] = CS, 1.0
    _, _, sv2, _, _, out = call(rec, sv, elong=1e-3, delong=1e-3, kinc=2, props=props, time=1.0)
    assert eh.errstat == 0
    assert list(out[7:10]) == [0, 0, 0]
    expect = rec.copy()
    expect[7:10] = 0.0
    assert np.array_equal(out, expect)
    assert sv2[14] == 0.0 and sv2[16] == 0.0
    # at the start time the solver's parameters are copied and the contact solved
    out = call(rec, sv, elong=1e-3, delong=1e-3, kinc=2, props=props, time=2.0)[-1]
    assert list(out[7:10]) == list(PARAMS) and out[0] > 0


def test_negative_start_is_an_initial_gap():
    props = list(PROPS)
    props[10] = -0.2
    rec = np.zeros(20)
    rec[5] = 9.80665
    sv = np.full(20, 3.0)
    _, _, sv2, _, _, rec = call(rec, sv, kstep=1, kinc=1, props=props, time=0.0)
    assert rec[3] == -0.2 and rec[4] == pytest.approx(math.sqrt(2 * 5.0 / MASS), rel=1e-15)
    assert rec[6] == MASS and rec[16] == R1 and rec[17] == 0.0
    assert sv2[12] == 9.80665 and not sv2[13:18].any()
    # the impact step at time 0: the impactor is 0.2 short of the structure
    rec[4] = 0.0
    rec[5] = 0.0
    sv2[13] = CS
    out = call(rec, sv2, delong=1e-3, kinc=1, time=0.0)[-1]
    assert eh.errstat == 0 and list(out[:3]) == [0, 0, 0]


def test_static_impact_step_stores_the_record():
    rec = impact_record(0.01)
    rec[:3] = [5.0, 0.1, 0.2]
    sv = np.zeros(20)
    _, _, sv2, _, _, out = call(rec, sv, elong=1e-3, delong=1e-3, kinc=2, lflags=(1, 1, 1, 0, 0))
    assert list(out[:3]) == [5.0, 0.1, 0.2] and sv2[14] == 1e-3 and sv2[16] == 5.0


def test_compliance_interpolated_from_the_history():
    # state slots 21-26: time increments (falling), then displacements
    sv = np.zeros(26)
    sv[13] = 1.0  # the no-history compliance, not used here
    sv[20:] = [1e-6, 5e-7, 1e-10, 3e-4, 2e-4, 1e-4]
    dt = 7e-7
    from scipy.interpolate import PchipInterpolator
    cs = float(PchipInterpolator([1e-10, 5e-7, 1e-6], [1e-4, 2e-4, 3e-4])(dt))
    _, _, sv2, _, _, out = call(impact_record(0.01), sv, delong=1e-3, dt=dt)
    assert eh.errstat == 0
    assert sv2[18] == pytest.approx(cs, rel=1e-12)
    c = cs + PARAMS[1] * dt**2 / MASS
    F = brentq(lambda f: KHERTZ * max(0.01 - c * f, 0.0) ** 1.5 - f, 0.0, 0.01 / c, xtol=1e-13)
    assert out[0] == pytest.approx(F, rel=1e-9)


# A structure of one mass M on a spring K answers the unit test force over
# one HHT increment from rest with the compliance
# c(dt) = (1 + alpha) / (M / (beta dt^2) + (1 + alpha) K).
HHT = (-0.05, 0.275625, 0.55)


def one_mass(dt, M=1e-4, K=1e4):
    return (1 + HHT[0]) / (M / (HHT[1] * dt * dt) + (1 + HHT[0]) * K)


def history(dts, cs):
    """State slots of a measured history: the falling time increments, then
    the structure's displacements."""
    sv = np.zeros(20 + 2 * len(dts))
    sv[13], sv[19] = cs[0], 1.0
    sv[20:] = [*dts, *cs]
    return sv


ONE_MASS = np.linspace(1e-5, 1e-10, 4)


@pytest.mark.parametrize("dt", [4e-5, 1.5e-5, 1e-5])
def test_compliance_above_the_measured_range(dt):
    """Read at a time increment above the measured ones (the host has grown
    it), the one-mass history gives that structure's compliance, exact for
    one mode; the contact force is then the one of the exact compliance
    (35.43 at 4e-5, where the end cubic would give a negative compliance and
    a force of 2.5e8)."""
    sv = history(ONE_MASS, [one_mass(t) for t in ONE_MASS])
    _, _, sv2, _, _, out = call(impact_record(0.01), sv, delong=1e-3, dt=dt, params=HHT)
    assert eh.errstat == 0
    assert sv2[18] == pytest.approx(one_mass(dt), rel=1e-9)
    c = one_mass(dt) + (1 + HHT[0]) * HHT[1] * dt**2 / MASS
    F = brentq(lambda f: KHERTZ * max(0.01 - c * f, 0.0) ** 1.5 - f, 0.0, 0.01 / c, xtol=1e-12)
    assert out[0] == pytest.approx(F, rel=1e-6)
    if dt == 4e-5:
        assert out[0] == pytest.approx(35.43, rel=1e-3)


@pytest.mark.parametrize("times, cs, expect", [
    # a mass alone, c proportional to dt^2: both rules give c2 (dt/x2)^2
    ([1e-6, 5e-7, 1e-10], [4e-4, 1e-4, 4e-12], 4e-4 * 4),
    # compliances that grow too fast for a positive 1/c: the mass bound
    ([1e-6, 5e-7, 1e-10], [1e-3, 1e-4, 1e-5], 1e-3 * 4),
])
def test_compliance_above_the_range_is_bounded_by_a_mass(times, cs, expect):
    sv = history(times, cs)
    _, _, sv2, _, _, _ = call(impact_record(0.01), sv, delong=1e-3, dt=2e-6)
    assert eh.errstat == 0
    assert sv2[18] == pytest.approx(expect, rel=1e-12)


@pytest.mark.parametrize("sv", [history([1e-6, 5e-7, 1e-10], [-3e-4, -2e-4, -1e-4]),  # interpolated
                                history([1e-6, 5e-7, 1e-10], [-3e-4, -2e-4, -1e-4])[:20]])  # no history
def test_negative_compliance_is_taken_as_zero(sv):
    """A negative structural compliance leaves the impactor's own: the
    force of c = c_p, and -2 naming the element."""
    _, _, sv2, _, _, out = call(impact_record(0.01), sv, delong=1e-3, dt=7e-7)
    assert_reported(eh, "Error: impactor element 1: negative structural compliance, taken as 0", code=-2)
    c = PARAMS[1] * 7e-7**2 / MASS
    F = brentq(lambda f: KHERTZ * max(0.01 - c * f, 0.0) ** 1.5 - f, 0.0, 0.01 / c, xtol=1e-12)
    assert out[0] == pytest.approx(F, rel=1e-3)  # the cubic in sqrt(d) is ill-conditioned at so small a c
    if len(sv) > 20:
        assert sv2[18] == 0.0


@pytest.mark.parametrize("times", [[0, 0, 0], [1e-6, 1e-6, 1e-10], [1e-6, 5e-7, 6e-7], [1e-6, np.nan, 1e-10]])
def test_history_not_rising_falls_back(times):
    sv = np.zeros(26)
    sv[13] = CS
    sv[20:23] = times
    rec = call(impact_record(0.01), sv, delong=1e-3)[-1]
    assert eh.errstat == -2
    assert rec[0] == pytest.approx(solve(KHERTZ, 1.5, 0.01), rel=1e-9)


def test_compliance_override():
    # from the second increment on, a negative slot 1 whose magnitude differs
    # from slot 11 is a compliance for the impactor: it goes to csvars(1, s)
    # (the table reduced to one row per sensor) and replaces c_p
    idt.csvars = np.ones((6, 1), order="F")
    rec = impact_record(0.01)
    rec[0], rec[10] = -2e-4, 0.0
    sv = np.zeros(20)
    sv[13], sv[19] = CS, 1.0
    _, _, sv2, _, _, out = call(rec, sv, elong=1e-3, delong=1e-3, kinc=2)
    assert idt.csvars.shape == (1, 1) and idt.csvars[0, 0] == 2e-4
    c = CS + 2e-4
    # w = the elongation, fixed for the increment in slot 13
    D = 0.01 - 1e-3
    F = brentq(lambda f: KHERTZ * max(D - c * f, 0.0) ** 1.5 - f, 0.0, D / c, xtol=1e-13)
    assert out[0] == pytest.approx(F, rel=1e-9) and out[12] == 1e-3
    # a later call takes the stored compliance
    rec2 = impact_record(0.01)
    rec2[12] = 1e-3
    out = call(rec2, sv, elong=1e-3, delong=1e-3, kinc=3)[-1]
    assert out[0] == pytest.approx(F, rel=1e-9)


def test_without_compliance_the_indentation_is_the_approach():
    # a record without mass (no impactor compliance) and no structural
    # compliance: c = 0, F = k D^1.5 directly
    D = 0.01
    rec = impact_record(D)
    rec[6] = 0.0
    out = call(rec, np.zeros(20), delong=1e-3)[-1]
    assert eh.errstat == 0
    assert out[0] == pytest.approx(KHERTZ * D**1.5, rel=1e-12)


@pytest.mark.parametrize("D", [1e-17, 2.0**-53])
def test_stiffness_table_on_an_empty_bracket(D):
    # an approach of at most 2^-52 leaves no rising force samples to
    # interpolate: no table, force 0 (the process carries on)
    sv = np.zeros(20)
    sv[13] = CS
    out = call(impact_record(D), sv, delong=1e-3, jprops=(2, 0, 1))[-1]
    assert eh.errstat == 0 and out[0] == 0.0


NO_JOB = "Note: uel_impact without a job (no step kinds): impactor not evaluated"


@pytest.mark.parametrize("kstep, lflags", [(1, (11, 1, 1, 0, 0)), (3, (11, 1, 1, 0, 0)), (3, (1, 1, 2, 0, 0))])
def test_without_a_job_a_note_says_the_impactor_was_not_evaluated(kstep, lflags):
    """A call before job start returns the truss results and the record with
    the solver's parameters only, and notes (-1) why."""
    jd.stepid = None
    record = impact_record(0.01)
    rhs, amatrx, sv, en, pnewdt, rec = call(record, np.zeros(20), elong=1e-3, delong=1e-3, kstep=kstep,
                                            lflags=lflags)
    assert_reported(eh, NO_JOB, code=-1)
    assert list(rec[7:10]) == list(PARAMS)
    assert np.array_equal(np.delete(rec, [7, 8, 9]), np.delete(record, [7, 8, 9]))
    dynamic = lflags[0] == 11
    assert pnewdt == 1.0 and sv[15] == (1e-3 if dynamic else 0.0) and not np.delete(sv[12:], 3).any()


@pytest.mark.parametrize("kstep, kinc", [(1, 1), (2, 1), (3, 1), (3, 2)])
def test_calls_in_a_job_record_nothing(kstep, kinc):
    sv = np.zeros(20)
    sv[19] = 1.0  # the sensor, as the structural-response step leaves it
    call(impact_record(0.01), sv, elong=1e-3, delong=1e-3, kstep=kstep, kinc=kinc)
    assert eh.errstat == 0


@pytest.mark.parametrize("curvature", [1 / 100, 1 / 30])
def test_unloading_law_passes_through_the_peak_on_a_curved_target(curvature):
    """A steel sphere on a curved plate (E33 9000, nu 0.3, critical
    indentation 0.08) loaded to about 5000 by the Hertz law with the
    effective radius 1 / (1/R1 + curvature): the recorded indentation is the
    indentation d = D - c F of that law, and the unloading law from the
    recorded peak gives the peak force there again."""
    props = [E1, NU1, 9000.0, 0.3, 5.0, MASS, R1, 0.0, curvature, 0.0, 0.0, 0.08, 1.2]
    estar = 1.0 / ((1 - NU1**2) / E1 + 1.0 / 9000.0)  # selector 1, which the unloading law needs (not 0)
    k = 4.0 / 3.0 * estar * math.sqrt(1.0 / (1.0 / R1 + curvature))
    d = (5000.0 / k) ** (2 / 3)
    D = d + C * 5000.0  # the approach whose contact force is 5000
    sv = np.zeros(20)
    sv[13] = CS
    loaded = call(impact_record(D), sv, delong=1e-3, jprops=(1, 1), props=props)[-1]
    fm = loaded[0]
    assert eh.errstat == 0 and fm == pytest.approx(5000.0, rel=1e-9)
    assert loaded[2] == pytest.approx(D - C * fm, rel=1e-9)
    rec = impact_record(D)
    rec[13], rec[14], rec[15] = fm, loaded[2], 1.0
    sv[16] = fm  # this element holds the peak: exponent 2.5
    unloaded = call(rec, sv, delong=1e-3, jprops=(2, 1, 0), props=props)[-1]
    assert unloaded[0] == pytest.approx(fm, abs=2e-3)


@pytest.mark.parametrize("selector, curvature", [(0, 0.05), (1, -0.0625), (6, 0.05)])
def test_unit_force_radius_on_a_curved_target(selector, curvature):
    """The contact radius of the unit test force: the sphere's on a curved
    target with the effective radius R = 1 / (1/R1 + curvature),
    a = (3 F R / (4 E*))^(1/3) (Hertz); the cylinder's with R1 over the
    length 2 R2."""
    props = list(PROPS)
    props[7], props[8] = 10.0, curvature
    rec = np.zeros(20)
    rec[13], rec[14] = 1.0, 1e-10
    out = call(rec, np.zeros(20), kstep=2, jprops=(1, selector), props=props)[-1]
    assert eh.errstat == 0 and out[0] == 1.0
    if selector == 6:
        assert out[1] == pytest.approx(math.sqrt(4 * R1 / (math.pi * 20.0 * ESTAR)), rel=1e-12)
    else:
        estar = 1.0 / ((1 - NU1**2) / E1 + (1 - (NU2**2 if selector == 0 else 0.0)) / E2)
        reff = 1.0 / (1.0 / R1 + curvature)
        assert out[1] == pytest.approx((3 * reff / (4 * estar)) ** (1 / 3), rel=1e-12)


K1 = 4.0 / 3.0 / ((1 - NU1**2) / E1 + 1.0 / E2) * math.sqrt(R1)  # selector 1, which the unloading law needs


def rebound_force(D, dcr):
    """The contact force after the rebound, this element holding the peak."""
    rec = impact_record(D)
    rec[13], rec[14], rec[15] = FM, DM, 1.0
    props = list(PROPS)
    props[11] = dcr
    sv = np.zeros(20)
    sv[13], sv[16] = CS, FM
    out = call(rec, sv, delong=1e-3, jprops=(2, 1, 0), props=props)[-1]
    assert eh.errstat == 0 and np.isfinite(out[:3]).all()
    return out[0]


@pytest.mark.parametrize("D, law", [(0.07, "none"), (0.09, "rests at dm"), (0.2, "loading")])
def test_unloading_law_without_an_elastic_part(D, law):
    """A critical indentation of 0 leaves no elastic part to unload: no force
    while the indentation D - c F stays below the peak indentation d_m, the
    loading law F = k d^1.5 at and above it.  Where the loading law's force
    would take the indentation below d_m, the indentation rests at d_m,
    F = (D - d_m) / c: the limit of the unloading law for a vanishing
    critical indentation, which smaller ones approach."""
    F = rebound_force(D, 0.0)
    cap = (D - DM) / C
    loading = brentq(lambda f: K1 * max(D - C * f, 0.0) ** 1.5 - f, 0.0, D / C, xtol=1e-14)
    want = {"none": 0.0, "rests at dm": cap, "loading": loading}[law]
    assert F == pytest.approx(want, rel=1e-10, abs=0.0)
    assert D < DM or (loading > cap) == (law == "rests at dm")
    if law != "loading":  # the choice above d_m is the loading law, not the limit
        gaps = [abs(rebound_force(D, dcr) - F) for dcr in (1e-6, 1e-9, 1e-12)]
        assert gaps == sorted(gaps, reverse=True) and gaps[-1] < 1e-3 * max(F, 1.0)


# The root of force law 2 against the exact cubic of the Hertz law in two
# unit systems: lengths, forces and masses L, Fo, M times their values in
# N, mm, t (the second kept).

@pytest.mark.parametrize("units", [(1.0, 1.0, 1.0), (1e-3, 1e-3, 1.0)], ids=["N-mm-t-s", "m-s-t-kN"])
@pytest.mark.parametrize("D, cs", [(1e-3, CS), (0.05, CS), (0.05, 1e-9)])
def test_root_to_an_accuracy_relative_to_the_force(units, D, cs):
    """Force law 2 with the Hertz law (contact law 0) gives the root of
    k z^3 + z^2 / c - D / c = 0 in z = sqrt(d), F = k z^3 (numpy.roots,
    polished by Newton), to 1e-11 of the force in either unit system (the
    absolute accuracy 0.001 before was 7e-4 of a 680 N peak in kN); the
    small compliance puts the bracket's upper end D / c at 5e7 N."""
    L, Fo, M = units
    stress = Fo / L**2
    props = [E1 * stress, NU1, E2 * stress, NU2, 5.0 * Fo * L, MASS * M, R1 * L] + [0.0] * 4
    sv = np.zeros(20)
    sv[13] = cs * L / Fo
    rec = impact_record(D * L)
    rec[6] = MASS * M
    out = call(rec, sv, delong=1e-3 * L, jprops=(2, 0, 0), props=props)[-1]
    assert eh.errstat == 0
    k = KHERTZ * Fo / L**1.5
    c = cs * L / Fo + PARAMS[1] * DT**2 / (MASS * M)
    cubic = np.poly1d([k, 1.0 / c, 0.0, -D * L / c])
    z = max(r.real for r in cubic.roots if abs(r.imag) <= 1e-9 * abs(r))
    for _ in range(3):
        z -= cubic(z) / cubic.deriv()(z)
    assert out[0] == pytest.approx(k * z**3, rel=1e-11)
