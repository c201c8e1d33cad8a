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
from conftest import check_routines, fortran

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
         time=1.0, dt=DT, pnewdt=1.0):
    coords = np.zeros((3, 2), order="F")
    coords[2, 1] = 1.0  # axis along z
    u = np.zeros(6)
    u[5] = elong
    du = np.zeros((6, 1), order="F")
    du[5, 0] = delong
    z = np.zeros(6)
    return tl.uel_impact(fortran(svars), np.zeros(8), 1, fortran(props), coords, u, du, z, z, 0,
                         fortran([time, time]), dt, kstep, kinc, 1, fortran(PARAMS), 0, np.zeros(1, np.int32),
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
    ((2, 0, 1), KHERTZ, 1.0),         # stiffness table (constant here), linear law
])
def test_contact_force_is_the_root_of_the_contact_law(D, jprops, k, p):
    sv = np.zeros(20)
    sv[13] = CS
    _, _, sv2, _, _, rec = call(impact_record(D), sv, elong=0.0, delong=1e-3, jprops=jprops)
    assert eh.errstat == 0
    F = solve(k, p, D)
    tol = 1e-9 * F if jprops[0] == 1 else 2e-3
    assert rec[0] == pytest.approx(F, abs=tol)
    d = (9 * rec[0] ** 2 / (16 * R1 * ESTAR**2)) ** (1 / 3)
    assert rec[2] == pytest.approx(d, rel=1e-9)
    assert sv2[16] == rec[0]  # the largest force of the element


def test_gap_gives_no_force_and_invalid_procedure():
    sv = np.zeros(20)
    sv[14] = 0.5  # the structure is ahead of the impactor
    rec = call(impact_record(0.1), sv, delong=1e-3)[-1]
    assert list(rec[:3]) == [0, 0, 0]
    rec = call(impact_record(0.01), np.zeros(20), delong=1e-3, jprops=(7, 0))[-1]
    assert eh.errstat == -3
    assert bytes(eh.errstring).decode().strip() == "Error: Invalid root finding procedure" and rec[0] == 0.0


def test_not_updated_force_is_marked():
    rec = impact_record(0.01)
    rec[10], rec[11] = 3.0, 0.4
    out = call(rec, np.zeros(20), delong=0.0, kinc=3)[-1]
    assert out[0] == -3.0 and out[1] == 0.4


def test_compliance_without_history():
    rec = np.zeros(20)
    rec[13], rec[14] = 1.0, 1e-10  # sensor 1
    sv = np.zeros(20)
    _, _, sv2, _, pnew, rec2 = call(rec, sv, elong=2e-3, kstep=2, kinc=1)
    assert pnew == 0.8 and rec2[12] == 2e-3 and rec2[14] == np.finfo(float).max
    assert sv2[13] == 2e-3 and sv2[19] == 1.0


def test_compliance_history_sequence():
    n = 3
    rec = np.zeros(20)
    rec[13], rec[14] = 1.0, 1e-10
    sv = np.zeros(20 + 2 * n)
    dts = np.linspace(DT, 1e-10, n)
    pn = []
    for j, w in enumerate([1e-3, 2e-3, 3e-3]):
        _, _, sv, _, p, rec = call(rec, np.zeros(20 + 2 * n), elong=w, kstep=2, kinc=1, dt=dts[j])
        pn.append(p)
    col = idt.csvars[:, 0]
    assert idt.csvars.shape == (2 * n, 1)
    assert pn == pytest.approx([dts[1] / dts[0], dts[2] / dts[1], 0.8])
    assert np.allclose(col, list(dts) + [1e-3, 2e-3, 3e-3])
    assert rec[12] == DT and rec[14] == np.finfo(float).max
    assert sv[13] == DT and sv[19] == 1.0 and np.allclose(sv[20:], col)


@pytest.mark.parametrize("case", ["svars", "props", "mass", "column"])
def test_bad_input_records_error(case):
    rec = np.zeros(20)
    sv = np.zeros(20)
    kw = {}
    if case == "svars":
        sv = np.zeros(19)
    elif case == "props":
        kw["props"] = PROPS[:10]
    elif case == "mass":
        props = list(PROPS)
        props[5] = 0.0
        kw.update(props=props, kstep=1)
    else:  # measurement after the sensor number was cleared
        sv = np.zeros(26)
        kw.update(kstep=2, elong=1e-3)
    out = call(rec, sv, **kw)
    assert eh.errstat == -2
    if case == "column":
        assert not idt.csvars.any() and out[4] == -1.0


def test_history_that_never_filled_falls_back():
    sv = np.zeros(26)
    sv[13] = CS
    rec = call(impact_record(0.01), sv, delong=1e-3)[-1]
    assert eh.errstat == -2
    assert rec[0] == pytest.approx(solve(KHERTZ, 1.5, 0.01), rel=1e-9)
