"""The tables of docs/elements.md are those of the element routines.

Every slot that the page tables (truss and impactor properties, integer
properties, state variables, energies and the 20 slots of the impactor
record) is checked here by driving the routines: the tables are read by
name, so a slot in the wrong row fails; the record table's "written by" and
"read by" columns are compared with what the elements, job control, the
surface loads and the sensor materials are seen to write and read.

Oracles: the bar E A / L with lumped mass 0.5 rho A L; the Hertz contact
F = 4/3 E* sqrt(R) d^1.5 with its radius and indentation; the Tan and Sun
unloading law with a0 = dm (1 - (dcr/dm)^0.4); v0 = sqrt(2 E / m).
"""
import math
import re

import numpy as np
import pytest
from scipy.optimize import brentq

import _taviro
from conftest import assert_reported
from test_docs import TABLES, checks

top, jd, ld, imd, eh = _taviro.toplevel, _taviro.jobdata, _taviro.loaddata, _taviro.impactdata, \
    _taviro.errorhandling
sl = _taviro.sldcollection
F = np.asfortranarray
I4 = np.int32
GRAVITY = 9.80665
EYE = F(np.eye(3))
ZERO_TIME = np.zeros(2)


def slots(layout):
    """name -> slot (or first slot of a range) of a table whose first
    column is the slot and second the name."""
    return {r[1]: int(re.match(r"\d+", r[0]).group()) for r in TABLES[layout]}


def slot_list(cell):
    """'1, 2, 8' -> [1, 2, 8]; '1-6' -> [1, ..., 6]."""
    out = []
    for part in cell.split(","):
        a, _, b = part.strip().partition("-")
        out += list(range(int(a), int(b or a) + 1))
    return out


# ---------------------------------------------------------------------------
# Truss elements.

BAR = {"E": 70000.0, "rho": 2.7e-9, "A": 10.0}
LENGTH = 100.0


def truss_props():
    names = slots("truss-props")
    return [BAR[n] for n in sorted(names, key=names.get)]


ALONG_X = F([[0.0, LENGTH], [0.0, 0.0], [0.0, 0.0]])


def uel_truss(lflags, u=np.zeros(6), du=np.zeros(6), v=np.zeros(6), a=np.zeros(6), svars=np.zeros(12),
              energy=np.zeros(8), load=0.0, dload=0.0, props=None, coords=ALONG_X):
    return top.uel_truss(F(svars), F(energy), 1, F(truss_props() if props is None else props), coords, F(u),
              F(np.reshape(du, (6, 1))), F(v), F(a), 1, F([0.5, 0.5]), 1e-3, 1, 1, 1, F([-0.1, 0.3, 0.6]), 1,
              np.array([1001], I4), F([load]), F(np.zeros((2, 1, 2))), np.array(lflags, I4), F([dload]), 1.0,
              np.zeros(1, I4), 0.0)


def vuel_truss(op, ub, props=None, xyz=None, **state):
    nb = ub.shape[0]
    if xyz is None:
        xyz = np.zeros((nb, 2, 3))
        xyz[:, 1, 0] = LENGTH
    z = F(np.zeros((nb, 6)))
    return top.vuel_truss(2, F(truss_props() if props is None else props), np.zeros(1, I4), F(xyz), F(ub), z, z, z, 1,
              np.arange(1, nb + 1, dtype=I4), F([0.5, 0.5]), 0.0, 1e-7, 1e-7, 1, 1, np.array([17, 1, op, 0, 0], I4),
              1.0, F(np.zeros((nb, 2, 1, 2))), 123, F(np.full(nb, 40.0)), **state)


@checks("truss-props")
def test_truss_properties():
    k = BAR["E"] * BAR["A"] / LENGTH
    m = 0.5 * BAR["rho"] * BAR["A"] * LENGTH
    stiffness = uel_truss([1, 2, 2, 0, 0])[1]
    g = np.array([-1.0, 0, 0, 1.0, 0, 0])
    np.testing.assert_allclose(stiffness, k * np.outer(g, g), rtol=1e-14)
    np.testing.assert_allclose(uel_truss([1, 2, 4, 0, 0])[1], m * np.eye(6), rtol=1e-14)
    amass = vuel_truss(1, np.zeros((1, 6)))[1]
    np.testing.assert_allclose(amass[0], m * np.eye(6), rtol=1e-14)
    rhs = vuel_truss(2, np.array([[0, 0, 0, 1.0, 0, 0]]))[0]
    l = LENGTH + 1.0
    assert rhs[0, 3] == pytest.approx(BAR["E"] * BAR["A"] * LENGTH / l * math.log(l / LENGTH), rel=1e-13)


@checks("truss-state")
def test_truss_state():
    keys = {"uel_truss": ("current", "previous", "perturbation"), "vuel_truss": ("length", "force")}
    rows = {(r[1], next(k for k in keys[r[1]] if k in r[2])): slot_list(r[0]) for r in TABLES["truss-state"]}
    assert len(rows) == len(TABLES["truss-state"])
    # implicit, dynamic: the nodal internal force now and of the previous increment
    u1 = np.array([0, 0, 0, 0.1, 0, 0])
    sv = uel_truss([11, 1, 1, 0, 0], u=u1)[2]
    fint = 7000.0 * 0.1 * np.array([-1.0, 0, 0, 1.0, 0, 0])
    cur, prev = (np.array(rows["uel_truss", w]) - 1 for w in ("current", "previous"))
    np.testing.assert_allclose(sv[cur], fint, rtol=1e-13)
    sv2 = uel_truss([11, 1, 1, 0, 0], u=2 * u1, svars=sv)[2]
    np.testing.assert_allclose(sv2[prev], fint, rtol=1e-13)
    np.testing.assert_allclose(sv2[cur], 2 * fint, rtol=1e-13)
    # operation 6 leaves the previous force where it was
    sv3 = uel_truss([11, 1, 6, 0, 0], u=u1, svars=np.full(12, 7.0))[2]
    np.testing.assert_allclose(sv3[cur], fint, rtol=1e-13)
    np.testing.assert_array_equal(sv3[prev], 7.0)
    # perturbations (static and frequency): every state variable 0, then the
    # negative of the increment's internal force, which is rhs column 1
    pert = np.array(rows["uel_truss", "perturbation"]) - 1
    du = np.array([0, 0, 0, 0.04, 0, 0])
    for proc in (1, 41):
        rhs, _, sv4, _, _ = uel_truss([proc, 1, 100, 0, 0], u=u1, du=du, svars=np.full(14, 7.0))
        np.testing.assert_allclose(sv4[pert], -7000.0 * 0.04 * np.array([-1.0, 0, 0, 1.0, 0, 0]), rtol=1e-13)
        np.testing.assert_array_equal(sv4[pert], rhs[:, 0])
        np.testing.assert_array_equal(np.delete(sv4, pert), 0.0)
    # explicit: the current length and the axial force
    sv = vuel_truss(2, np.array([[0, 0, 0, 1.0, 0, 0], [0, 0, 0, -1.0, 0, 0]]))[3]
    (length,), (force,) = rows["vuel_truss", "length"], rows["vuel_truss", "force"]
    np.testing.assert_array_equal(sv[:, length - 1], [101.0, 99.0])
    l = np.array([101.0, 99.0])
    ea = BAR["E"] * BAR["A"]
    np.testing.assert_allclose(sv[:, force - 1], ea * LENGTH / l * np.log(l / LENGTH), rtol=1e-13)


TINY = [1e-20, 1e-20, 0.001]  # the truss part of the impactor elements


def energy_slots_written(routine):
    """The energy slots (1-based) that a routine changes over its operations."""
    changed = set()
    v = np.full(6, 1000.0)
    if routine in ("uel_truss", "uel_impact"):
        for lflags in ([1, 1, 1, 0, 0], [1, 1, 1, 1, 0], [11, 1, 1, 0, 0], [1, 1, 2, 0, 0], [1, 1, 4, 0, 0],
                       [11, 1, 5, 0, 0], [11, 1, 6, 0, 0], [1, 1, 100, 0, 0], [41, 1, 100, 0, 0]):
            if routine == "uel_impact":
                u = np.array([0, 0, 0, 0, 0, -0.1])      # along the impactor's axis
                energy = uel_impact_call(np.zeros(20), np.zeros(20), lflags=lflags, u=u, du=u, v=v, load=500.0,
                                         kstep=1, kinc=0)[3]
            else:
                u = np.array([0, 0, 0, 0.1, 0, 0])
                energy = uel_truss(lflags, u=u, du=u, v=v, load=500.0)[3]
            changed |= {i + 1 for i in np.flatnonzero(energy)}
    else:
        for op in (1, 2, 3):
            if routine == "vuel_impact":
                energy = vuel_impact_call(np.zeros(20), elong=0.5, kstep=1, kinc=0, lflags=(17, 1, op, 0, 0))[4]
            else:
                energy = vuel_truss(op, np.array([[0, 0, 0, 1.0, 0, 0]]))[4]
            changed |= {i + 1 for i in np.flatnonzero(energy[0])}
    return changed


@checks("element-energy")
@pytest.mark.usefixtures("kinds")
def test_energy_slots():
    table = {}
    for routine, cell, content in TABLES["element-energy"]:
        for s in slot_list(cell):
            table.setdefault(routine, {})[s] = content.split()[0]
    for routine, written in table.items():
        assert energy_slots_written(routine) == set(written), routine
    e = {word: s - 1 for s, word in table["uel_truss"].items()}
    am = 0.5 * BAR["rho"] * BAR["A"] * LENGTH
    u1, du = np.array([0, 0, 0, 0.1, 0, 0]), np.array([0, 0, 0, 0.04, 0, 0])
    energy = uel_truss([11, 1, 1, 0, 0], u=u1, v=np.full(6, 1000.0))[3]
    assert energy[e["kinetic"]] == pytest.approx(6 * 0.5 * am * 1000.0**2, rel=1e-13)
    assert energy[e["elastic"]] == pytest.approx(0.5 * 700.0 * 0.1, rel=1e-13)
    start = np.zeros(8)
    start[e["work"]] = 3.0
    energy = uel_truss([1, 1, 1, 0, 0], u=u1, du=du, load=500.0, dload=100.0, energy=start)[3]
    assert energy[e["work"]] == pytest.approx(3.0 + (500.0 - 50.0) * 0.04, rel=1e-13)
    (col,) = table["vuel_truss"]
    sv = vuel_truss(2, np.zeros((1, 6)))[3]                      # at rest: the length, no force
    ub = np.array([[0, 0, 0, 1.0, 0, 0]])
    rhs, _, _, sv2, energy = vuel_truss(2, ub, svars=sv, energy=np.zeros((1, 12)))
    assert energy[0, col - 1] == pytest.approx(0.5 * sv2[0, 1] * 1.0, rel=1e-13)


# ---------------------------------------------------------------------------
# Impactor elements: properties and integer properties by name.

PROPS = {"E1": 210000.0, "nu1": 0.3, "E2": 9000.0, "nu2": 0.32, "energy": 5000.0, "mass": 2e-3, "R1": 8.0,
         "R2": 3.0, "curvature": 0.0, "curvature2": 0.0, "start": 0.0, "dcrit": 0.05, "p": 0.7}


def impactor_props(n=13, **values):
    names = slots("impactor-props")
    p = {**PROPS, **values}
    return [p[name] for name in sorted(names, key=names.get)][:n]


def jprops(**values):
    names = slots("impactor-jprops")
    j = [0] * max(names[n] for n in values)
    for n, v in values.items():
        j[names[n] - 1] = v
    return np.array([1, 0] if not values else j, I4)


def estar(p=PROPS, target_poisson=True):
    return 1.0 / ((1 - p["nu1"] ** 2) / p["E1"] + (1 - (p["nu2"] ** 2 if target_poisson else 0.0)) / p["E2"])


def hertz_k(p=PROPS, **kw):
    return 4.0 / 3.0 * estar(p, **kw) * math.sqrt(1.0 / (1.0 / p["R1"] + p["curvature"]))


def vuel_impact_call(record, elong=0.0, kstep=3, kinc=2, jp=None, props=None, nsvars=18,
                     lflags=(17, 1, 2, 0, 0), time=1.0, dt=1e-6, **state):
    coords = np.zeros((1, 2, 3))
    coords[0, 0, 2] = 1.0           # node 1 above the struck point, node 2 on it
    u = np.zeros((1, 6))
    u[0, 5] = -elong                 # node 2 moves down, into the structure
    z = F(np.zeros((1, 6)))
    return top.vuel_impact(nsvars, F(impactor_props() if props is None else props),
                           jprops(law=1, stiffness=0) if jp is None else jp, F(coords), F(u), z, z, z, 1,
                           np.array([1], I4), F([time, time]), 0.0, dt, dt, kstep, kinc, np.array(lflags, I4), 1.0,
                           F(np.zeros((1, 2, 1, 2))), 0, F([0.0]), F(record), **state)


PARAMS = (-0.05, 0.275625, 0.55)     # HHT alpha, beta, gamma
DT = 1e-5


AXIS = F([[0.0, 0.0], [0.0, 0.0], [1.0, 0.0]])   # node 1 above the struck point, node 2 on it


def uel_impact_call(record, svars, elong=0.0, delong=0.0, kstep=3, kinc=2, jp=None, props=None,
                    lflags=(11, 1, 1, 0, 0), time=1.0, dt=DT, u=None, du=None, v=np.zeros(6), load=0.0):
    if u is None:
        u = np.zeros(6)
        u[5] = -elong
    if du is None:
        du = np.zeros(6)
        du[5] = -delong
    return top.uel_impact(F(svars), F(np.zeros(8)), 1, F(impactor_props() if props is None else props), AXIS,
                          F(u), F(np.reshape(du, (6, 1))), F(v), F(np.zeros(6)), 1, F([time, time]), dt, kstep,
                          kinc, 1, F(PARAMS), 1, np.array([1001], I4), F([load]), F(np.zeros((2, 1, 2))),
                          np.array(lflags, I4), F([0.0]), 1.0, jprops(law=1, stiffness=0) if jp is None else jp,
                          0.0, F(record))


@pytest.fixture
def kinds():
    """The step kinds of a job: initialisation, structural response, impact."""
    jd.stepid = np.array([0, 2, 3], I4)
    ld.nimp = 1
    imd.csvars = None
    yield
    jd.stepid = None
    imd.csvars = None
    ld.nimp = 0


def contact(d, **kw):
    """The explicit contact force, radius and indentation for an impactor
    displacement d against a structure that has not moved."""
    record = np.zeros(20)
    record[3] = d
    rec = vuel_impact_call(record, **kw)[5]
    assert eh.errstat == 0
    return rec[:3]


@checks("impactor-props")
@pytest.mark.usefixtures("kinds")
def test_impactor_properties():
    d = 0.02
    for values in ({}, {"curvature": 0.05}, {"E2": 5000.0, "nu2": 0.25, "E1": 150000.0, "nu1": 0.2}):
        p = {**PROPS, **values}
        force, radius, depth = contact(d, props=impactor_props(**values))
        assert force == pytest.approx(hertz_k(p) * d**1.5, rel=1e-12)
        reff = 1.0 / (1.0 / p["R1"] + p["curvature"])    # the loading law's radius (Hertz)
        assert radius == pytest.approx((3 * force * reff / (4 * estar(p))) ** (1 / 3), rel=1e-12)
        assert radius == pytest.approx(math.sqrt(reff * d), rel=1e-12)
        assert depth == pytest.approx((9 * force**2 / (16 * reff * estar(p) ** 2)) ** (1 / 3), rel=1e-12)
        assert depth == pytest.approx(d, rel=1e-12)
    assert list(contact(d, props=impactor_props(curvature2=0.3))) == list(contact(d))   # read, not used
    # cylinder (selector 6): the contact radius over the length 2 R2
    force, radius, _ = contact(d, jp=jprops(law=1, stiffness=6), props=impactor_props(R2=2.5))
    assert radius == pytest.approx(math.sqrt(4 * force * PROPS["R1"] / (math.pi * 5.0 * estar())), rel=1e-12)
    # initialisation: mass, speed, radii and the initial gap into the record
    for gap in (-0.2, 0.3):
        for routine in ("vuel", "uel"):
            props = impactor_props(start=gap, energy=300.0, mass=3e-3, R1=6.0, R2=2.0)
            if routine == "vuel":
                rec = vuel_impact_call(np.zeros(20), kstep=1, kinc=1, props=props)[5]
            else:
                rec = uel_impact_call(np.zeros(20), np.zeros(20), kstep=1, kinc=1, props=props)[5]
            assert eh.errstat == 0
            assert rec[6] == 3e-3 and rec[4] == pytest.approx(math.sqrt(2 * 300.0 / 3e-3), rel=1e-15)
            assert (rec[16], rec[17], rec[3]) == (6.0, 2.0, min(gap, 0.0))
    # a later start: no integration and no contact before it
    record = np.arange(1.0, 21.0)
    rec = vuel_impact_call(record, props=impactor_props(start=2.0), time=1.5)[5]
    assert list(rec[7:10]) == [0, 0, 0] and np.array_equal(rec[:7], record[:7])
    assert contact(d, props=impactor_props(start=2.0), time=2.5)[0] == pytest.approx(hertz_k() * d**1.5)
    # critical indentation: the permanent indentation of the unloading law
    dm, fm = 0.08, 400.0
    for dcrit in (0.05, 0.02):
        record = np.zeros(20)
        record[3], record[13], record[14], record[15] = 0.06, fm, dm, 1.0
        rec = vuel_impact_call(record, jp=jprops(law=2, stiffness=0), props=impactor_props(dcrit=dcrit))[5]
        a0 = dm * (1 - (dcrit / dm) ** 0.4)
        assert rec[0] == pytest.approx(fm * ((0.06 - a0) / (dm - a0)) ** 1.5, rel=1e-12)
    # the velocity weight of the explicit scheme (-2, -2, -2); 0.5 without it
    rec = vuel_impact_call(np.zeros(20), jp=jprops(law=1, stiffness=0, scheme=0), props=impactor_props(p=0.7))[5]
    assert list(rec[7:10]) == [-2, -2, -2] and rec[19] == 0.7
    rec = vuel_impact_call(np.zeros(20), jp=jprops(law=1, stiffness=0, scheme=0), props=impactor_props(12))[5]
    assert rec[19] == 0.5
    # implicit contact law 2: F = k d^p with k and p of the properties
    k, p, D, cs = 3e4, 1.3, 0.01, 1e-7
    record = np.zeros(20)
    record[3], record[6] = D, PROPS["mass"]
    sv = np.zeros(20)
    sv[13], sv[19] = cs, 1.0
    rec = uel_impact_call(record, sv, kinc=1, delong=1e-3, jp=jprops(law=2, stiffness=0, **{"contact law": 2}),
                          props=impactor_props(dcrit=k, p=p))[5]
    assert eh.errstat == 0
    c = cs + (1 + PARAMS[0]) * PARAMS[1] * DT**2 / PROPS["mass"]
    # the impactor at rest at D (no velocity, acceleration or body force),
    # the structure at 0 in the first increment
    want = brentq(lambda f: k * max(D - c * f, 0.0) ** p - f, 0.0, D / c, xtol=1e-12)
    assert rec[0] == pytest.approx(want, abs=2e-3)


@checks("impactor-jprops")
@pytest.mark.usefixtures("kinds")
def test_impactor_integer_properties():
    d = 0.01
    assert contact(d, jp=jprops(law=1, stiffness=0))[0] == pytest.approx(hertz_k() * d**1.5, rel=1e-12)
    assert contact(d, jp=jprops(law=1, stiffness=1))[0] == pytest.approx(
        hertz_k(target_poisson=False) * d**1.5, rel=1e-12)
    record = np.zeros(20)
    record[0], record[3] = 123.0, d
    assert vuel_impact_call(record, jp=jprops(law=0, stiffness=0))[5][0] == 123.0      # the record's force
    rec = vuel_impact_call(record, jp=jprops(law=7, stiffness=0))[5]
    assert_reported(eh, "Error: Invalid root finding procedure", code=-3)
    assert rec[0] == 0.0
    eh.rsxerr(True)
    # scheme: read only with exactly 4 integer properties
    for jp, scheme in ((jprops(law=1, stiffness=0, scheme=0), -2), (jprops(law=1, stiffness=0, scheme=1), -1),
                       (np.array([1, 0, 0], I4), -1), (np.array([1, 0, 0, 0, 0], I4), -1)):
        assert list(vuel_impact_call(np.zeros(20), jp=jp)[5][7:10]) == [scheme] * 3
    # contact law: 2 takes k and p of the properties, any other the Hertz law
    record = np.zeros(20)
    record[3], record[6] = 0.01, PROPS["mass"]
    sv = np.zeros(20)
    sv[19] = 1.0
    forces = {law: uel_impact_call(record, sv, kinc=1, delong=1e-3, props=impactor_props(dcrit=3e4, p=1.0),
                                   jp=jprops(law=2, stiffness=0, **{"contact law": law}))[5][0]
              for law in (0, 2)}
    hertz = uel_impact_call(record, sv, kinc=1, delong=1e-3)[5][0]
    assert eh.errstat == 0
    c = (1 + PARAMS[0]) * PARAMS[1] * DT**2 / PROPS["mass"]
    assert forces[0] == pytest.approx(hertz, abs=2e-3)
    assert forces[2] == pytest.approx(3e4 * 0.01 / (1 + 3e4 * c), abs=2e-3)


def power_law_record(peak_force, peak_depth, rebound=0.0, u=0.01, v=2236.0):
    """An impact-step record whose predictor is D = u + dt v: no
    acceleration, no previous force, the structure at 0."""
    record = np.zeros(20)
    record[3], record[4], record[6] = u, v, PROPS["mass"]
    record[13], record[14], record[15] = peak_force, peak_depth, rebound
    return record


@checks("impactor-jprops")
@pytest.mark.usefixtures("kinds")
@pytest.mark.parametrize("stiffness", [2, 3])
def test_implicit_power_law_selectors_give_no_contact_law_0_force(stiffness):
    """Before the rebound, contact law 0 of force law 2 takes the
    selector's stiffness as it is formed before record slots 14 and 15 enter
    as the peak values (0, and the exponent 0): no force, whatever the
    slots hold."""
    for peak_force in (1.0, 5.0, 0.0):
        for peak_depth in (1e-10, 0.7, np.finfo(float).max):
            sv = np.zeros(20)
            sv[19] = 1.0
            rec = uel_impact_call(power_law_record(peak_force, peak_depth), sv, kinc=1, delong=1e-3,
                                  jp=jprops(law=2, stiffness=stiffness, **{"contact law": 0}))[5]
            assert eh.errstat == 0
            assert rec[0] == 0.0, (peak_force, peak_depth)


@checks("impactor-jprops")
@pytest.mark.usefixtures("kinds")
@pytest.mark.parametrize("stiffness", [2, 3])
@pytest.mark.parametrize("rebound", [0.0, 1.0])
def test_implicit_stiffness_table_refuses_the_power_laws(stiffness, rebound):
    """The stiffness table (contact law 1) takes the exponent of the
    selector's law; the power laws 2 and 3 have none to give it (before,
    selector 2 gave k = slot 14 as a linear spring): -2 naming the pair, no
    force, radius or indentation."""
    sv = np.zeros(20)
    sv[19] = 1.0
    rec = uel_impact_call(power_law_record(5.0, 0.7, rebound), sv, kinc=1, delong=1e-3,
                          jp=jprops(law=2, stiffness=stiffness, **{"contact law": 1}))[5]
    assert_reported(eh, f"Error: impactor contact law 1 (stiffness table) cannot use stiffness selector {stiffness}",
                    code=-2)
    assert list(rec[:3]) == [0.0, 0.0, 0.0]
    eh.rsxerr(True)


@checks("impactor-jprops")
@pytest.mark.usefixtures("kinds")
@pytest.mark.parametrize("contact_law", [3, -1])
@pytest.mark.parametrize("rebound", [0.0, 1.0])
def test_implicit_unknown_contact_law(contact_law, rebound):
    sv = np.zeros(20)
    sv[19] = 1.0
    rec = uel_impact_call(power_law_record(400.0, 0.05, rebound), sv, kinc=1, delong=1e-3,
                          jp=jprops(law=2, stiffness=0, **{"contact law": contact_law}))[5]
    assert_reported(eh, "Unknown contact law flag", code=-3)
    assert list(rec[:3]) == [0.0, 0.0, 0.0]
    eh.rsxerr(True)


@pytest.mark.parametrize("probe", [True, False])
def test_peak_force_starts_from_zero(tmp_path, probe):
    """Job control leaves the sensor number in slot 14 until an increment
    end of a structural-response step sets it to 0 or, in a job without one,
    the preparation of the first increment of the first impact step; at
    impact increment ends it keeps the larger of slot 14 and the force, and
    a second impact step keeps it."""
    deck = DECK if probe else DECK.replace("*Step, name=Probe, ZQV_STRUCTRESPONSE\n", "")
    deck += "*Step, name=Again, ZQV_IMPACT\n"
    (tmp_path / "job.inp").write_text(deck)
    jd.jobfilepath = str(tmp_path / "job").ljust(256)
    jd.joboutdir = str(tmp_path).ljust(256)
    try:
        top.uexternaldb_iocontrol(0, 0, ZERO_TIME, 0.0, 0, 0)
        assert eh.errstat == 0
        assert list(imd.cprops[13]) == [1.0, 2.0]                 # the sensor numbers
        impact = len(jd.stepid) - 1
        if probe:
            top.uexternaldb_iocontrol(2, 0, F([DT, DT]), DT, 2, 1)  # a structural-response increment ends
            assert list(imd.cprops[13]) == [0.0, 0.0]
            imd.cprops[13] = [1.0, 2.0]                          # which the impact step then keeps
        top.uexternaldb_iocontrol(1, 0, F([0.0, 0.0]), DT, impact, 2)
        assert list(imd.cprops[13]) == [1.0, 2.0]                 # not the first increment
        for lop in (1, 7):
            imd.cprops[13] = [1.0, 2.0]
            top.uexternaldb_iocontrol(lop, 0, F([0.0, 0.0]), DT, impact, 1)
            assert list(imd.cprops[13]) == ([1.0, 2.0] if probe else [0.0, 0.0])
        # an impact increment end keeps the larger of slot 14 and the force
        imd.cprops[6] = PROPS["mass"]
        for force in (0.5, 3.0, 2.0):
            imd.cprops[0] = force
            before = np.array(imd.cprops[13])
            top.uexternaldb_iocontrol(2, 0, F([DT, DT]), DT, impact, 1)
            assert list(imd.cprops[13]) == list(np.maximum(before, force))
        # the next impact step starts from the peak of the first
        peak = list(imd.cprops[13])
        top.uexternaldb_iocontrol(1, 0, F([0.0, 0.0]), DT, impact + 1, 1)
        assert eh.errstat == 0 and list(imd.cprops[13]) == peak
    finally:
        top.uexternaldb_iocontrol(3, 0, ZERO_TIME, 0.0, 0, 0)
        jd.jobfilepath = " " * 256
        jd.joboutdir = " " * 256
        eh.rsxerr(True)


# ---------------------------------------------------------------------------
# Impactor state.

@checks("impactor-state")
@pytest.mark.usefixtures("kinds")
def test_implicit_impactor_state():
    s = slots("impactor-state")
    n, nsvars = 3, 26
    sv = np.full(nsvars, 7.0)
    record = np.zeros(20)
    record[5], record[13], record[14] = 4.5, 1.0, 1e-10   # acceleration; sensor 1; smallest increment
    # initialisation
    rhs, amatrx, sv, _, _, record = uel_impact_call(record, sv, kstep=1, kinc=1, elong=2e-4)
    truss = uel_truss([11, 1, 1, 0, 0], u=[0, 0, 0, 0, 0, -2e-4], svars=np.full(12, 7.0), props=TINY,
                      coords=AXIS)
    np.testing.assert_array_equal(sv[s["truss"] - 1:12], truss[2])
    assert sv[s["g"] - 1] == 4.5
    for name in ("compliance", "w stored", "elongation", "peak force", "w last"):
        assert sv[s[name] - 1] == 0.0, name
    # structural response: the host repeats the first increment with the
    # time increment the element asks for (from the state at its start);
    # the structure yields 1e-3, 2e-3, 3e-3 at the three time increments
    dts = [2e-6]
    while True:
        *_, sv2, _, pnewdt, record = uel_impact_call(record, sv, kstep=2, kinc=1, elong=1e-3 * len(dts),
                                                    dt=dts[-1])
        if record[14] == np.finfo(float).max or len(dts) > n:  # the measurement has ended
            break
        dts.append(dts[-1] * pnewdt)
    assert pnewdt == 0.8
    assert eh.errstat == 0
    np.testing.assert_allclose(dts, np.linspace(2e-6, 1e-10, n), rtol=1e-10)
    assert sv2[s["sensor"] - 1] == 1.0 and sv2[s["compliance"] - 1] == 1e-3
    h = s["history"] - 1
    np.testing.assert_allclose(sv2[h:h + n], dts, rtol=1e-12)
    np.testing.assert_allclose(sv2[h + n:h + 2 * n], [1e-3, 2e-3, 3e-3], rtol=1e-12)
    # impact: the compliance interpolated at the time increment, the stored
    # structural displacement and the peak force
    record = np.zeros(20)
    record[3], record[6] = 0.01, PROPS["mass"]
    dt = 0.5 * (dts[0] + dts[1])
    *_, sv3, _, _, rec = uel_impact_call(record, sv2, kstep=3, kinc=2, elong=3e-4, delong=1e-4, dt=dt)
    assert eh.errstat == 0
    assert 1e-3 < sv3[s["compliance at dt"] - 1] < 2e-3
    assert sv3[s["elongation"] - 1] == 3e-4 and sv3[s["w stored"] - 1] == 3e-4 and sv3[s["w last"] - 1] == 3e-4
    assert sv3[s["peak force"] - 1] == rec[0] > 0.0

    # The call ends with the two equal; seeded apart, the first increment's
    # contact force reads the call's own elongation (the record holding no
    # force), not the stored displacement, which the call keeps.
    def force(stored, elong):
        seeded = sv2.copy()
        seeded[s["w stored"] - 1], seeded[s["elongation"] - 1] = stored, -1.0
        *_, out, _, _, rec = uel_impact_call(record.copy(), seeded, kstep=3, kinc=1, elong=elong, dt=dt)
        assert out[s["elongation"] - 1] == elong and eh.errstat == 0
        assert out[s["w last"] - 1] == elong and out[s["w stored"] - 1] == stored  # kept for the increment's calls
        return rec[0]

    assert force(2e-3, 1e-3) == force(5e-3, 1e-3) > force(2e-3, 5e-3) == force(5e-3, 5e-3) > 0.0


@checks("impactor-state-explicit")
@pytest.mark.usefixtures("kinds")
def test_explicit_impactor_state():
    s = slots("impactor-state-explicit")
    record = np.zeros(20)
    record[5] = 4.5
    sv0 = np.full((1, 18), 7.0)
    *_, sv, _, record = vuel_impact_call(record, kstep=1, kinc=1, elong=0.5, svars=sv0)
    assert sv[0, s["g"] - 1] == 4.5
    for name in ("zero", "w previous", "elongation", "peak force", "zero2"):
        assert sv[0, s[name] - 1] == 0.0, name
    xyz = np.zeros((1, 2, 3))
    xyz[0, 0, 2] = 1.0
    truss = vuel_truss(2, np.array([[0, 0, 0, 0, 0, -0.5]]), props=TINY, xyz=xyz, svars=np.full((1, 2), 7.0))
    assert sv[0, s["length"] - 1] == truss[3][0, 0] and sv[0, s["force"] - 1] == truss[3][0, 1]
    # impact: the force of this call uses the previous call's structure
    record[3] = 0.02
    sv[0, s["w previous"] - 1] = 0.005
    *_, sv2, _, rec = vuel_impact_call(record, elong=0.008, svars=sv)
    assert rec[0] == pytest.approx(hertz_k() * 0.015**1.5, rel=1e-12)
    assert sv2[0, s["w previous"] - 1] == 0.008 and sv2[0, s["elongation"] - 1] == 0.008
    assert sv2[0, s["peak force"] - 1] == rec[0]


# ---------------------------------------------------------------------------
# The impactor record: who writes and who reads each slot.

DECK = ("*Instance, name=A, ZQV_SENSORELEMENT\n0.0, 0.0, 0.0\n*Instance, name=B, ZQV_SENSORELEMENT\n5.0, 0.0, 0.0\n"
        "*Step, name=Setup, ZQV_INITIALIZATION\n*Step, name=Probe, ZQV_STRUCTRESPONSE\n*Step, name=Hit, ZQV_IMPACT\n")


@pytest.fixture
def deck(tmp_path):
    (tmp_path / "job.inp").write_text(DECK)
    jd.jobfilepath = str(tmp_path / "job").ljust(256)
    jd.joboutdir = str(tmp_path).ljust(256)
    top.uexternaldb_iocontrol(3, 0, ZERO_TIME, 0.0, 0, 0)
    yield
    top.uexternaldb_iocontrol(3, 0, ZERO_TIME, 0.0, 0, 0)
    jd.jobfilepath = " " * 256
    jd.joboutdir = " " * 256


def job_control(lop, kstep):
    def run(record):
        imd.cprops[:, 0] = record
        top.uexternaldb_iocontrol(lop, 0, F([1.0, 1.0]), DT, kstep, 2)
        return imd.cprops[:, 0], []
    return run


def first_impact_start(record):
    """The preparation of the first increment of the impact step in a job
    without a structural-response step (the deck's Probe step left out)."""
    path = bytes(jd.jobfilepath[()]).decode().strip() + ".inp"
    with open(path, "w") as deck:
        deck.write(DECK.replace("*Step, name=Probe, ZQV_STRUCTRESPONSE\n", ""))
    top.uexternaldb_iocontrol(3, 0, ZERO_TIME, 0.0, 0, 0)
    top.uexternaldb_iocontrol(0, 0, ZERO_TIME, 0.0, 0, 0)
    try:
        imd.cprops[:, 0] = record
        top.uexternaldb_iocontrol(1, 0, F([0.0, 0.0]), DT, 2, 1)
        return imd.cprops[:, 0], []
    finally:
        with open(path, "w") as deck:
            deck.write(DECK)


def falling_forces(record):
    """Six increment ends whose forces fall after the fifth: the rebound.
    The forces are the script's, so slot 1 is returned as it came."""
    imd.cprops[:, 0] = record
    for force in (10.0, 12.0, 14.0, 16.0, 15.0, 11.0):
        imd.cprops[0, 0] = force
        top.uexternaldb_iocontrol(2, 0, F([1.0, 1.0]), DT, 3, 2)
    out = np.array(imd.cprops[:, 0])
    out[0] = record[0]
    return out, []


def vuel(**kw):
    def run(record):
        out = vuel_impact_call(record, **kw)
        return out[5], [out[0], out[2], out[3], out[4]]
    return run


def uel(nsvars=20, **kw):
    def run(record):
        sv = np.zeros(nsvars)
        sv[12], sv[13], sv[19] = GRAVITY, 1e-7, 1.0
        if kw.get("kstep") == 2:
            sv[:] = 0.0
        out = uel_impact_call(record, sv, **kw)
        return out[5], [out[0], out[1], out[2], out[3], out[4]]
    return run


def dsload(record):
    dp = np.zeros((12, 2))
    dp[0, 0] = 5  # the Hertzian patch
    alphas = []
    for x in (0.0, 0.3, 0.6):
        alpha, _, dp = sl.dsload(np.zeros(3), 3, F([x, 0.0, 0.0]), EYE, F(np.c_[record, record]), F(dp),
                                 nimp=1, elemid=1)
        alphas.append(alpha)
    return record, [alphas, dp]


def deload(record):
    alpha, _, dp = sl.deload(np.zeros(3), 3, 2, F([1.0, 1.0]), 1, 1, F(np.zeros(3)), EYE, 1, "EDGE_1",
                             F(record.reshape(20, 1)), F(np.zeros((12, 1))))
    return record, [alpha, dp]


def sensor_materials(record):
    z = np.zeros(6)
    out = top.umat_sensor(F(z), F(np.zeros(8)), 0.0, 0.0, 0.0, 0.0, z, z, 0.0, z, F(z), F([0.0, 0.0]), 0.1, 20.0,
                          0.0, F([0.0]), F([0.0]), "SENSOR", 3, 3, F(np.zeros(1)), F(np.zeros(3)), EYE, 1.0, 1.0,
                          EYE, EYE, 1, 1, 1, 1, 1, 3, F(record), F(np.zeros(12)))
    zb = F(np.zeros((1, 6)))
    vout = top.vumat_sensor(3, 0, 1.0, 1.0, 1e-6, "SENSOR", F(np.zeros((1, 3))), F([1.0]), F(np.zeros(1)),
                            F([1.0]), zb, F(np.zeros((1, 3))), F([0.0]), zb, F(np.zeros((1, 9))),
                            F(np.zeros((1, 1))), zb, F(np.zeros((1, 8))), F([0.0]), F([0.0]), F([0.0]), zb,
                            F(np.zeros((1, 9))), F(np.zeros((1, 1))), 3, F(record), F(np.zeros(12)))
    return record, [out[1], vout[2]]


def slots_of(**values):
    record = np.zeros(20)
    record[5] = GRAVITY
    for name, value in values.items():
        record[int(name[1:]) - 1] = value
    return record


IMPACT = dict(s1=100.0, s2=0.5, s3=0.01, s4=0.02, s5=2000.0, s6=-5000.0, s7=2e-3, s8=-1.0, s9=-1.0, s10=-1.0,
              s11=90.0, s12=0.4, s13=2e-4, s14=150.0, s15=0.03, s17=8.0, s18=3.0, s19=1990.0, s20=2e-5)
REBOUND = {**IMPACT, "s4": 0.04, "s14": 400.0, "s15": 0.05, "s16": 1.0}
INIT = dict(s4=0.3, s5=7.0, s7=1.0, s17=1.0, s18=1.0, s19=5.0, s20=0.2)

# Each actor of the record table with the calls that show what it writes
# and reads: (call, record before the call).
ACTORS = {
    "vuel_impact": [
        (vuel(kstep=1, kinc=1), slots_of(**INIT)),
        (vuel(), slots_of(**IMPACT)),
        (vuel(jp=np.array([2, 0], I4)), slots_of(**REBOUND)),
        (vuel(jp=np.array([0, 0], I4)), slots_of(**IMPACT)),
        (vuel(jp=np.array([1, 0, 0, 0], I4), kstep=2), slots_of(**IMPACT)),
        (vuel(time=-1.0), slots_of(**IMPACT)),
    ],
    "uel_impact": [
        (uel(kstep=1, kinc=1), slots_of(**INIT)),
        (uel(kstep=2, kinc=1, elong=1e-4), slots_of(s14=1.0, s15=1e-10)),
        (uel(nsvars=26, kstep=2, kinc=1, elong=1e-4), slots_of(s14=1.0, s15=1e-10)),
        (uel(kstep=3, kinc=1, delong=1e-6), slots_of(**IMPACT)),
        (uel(kstep=3, kinc=3), slots_of(**IMPACT)),
        (uel(kstep=3, kinc=2, elong=1e-3, delong=1e-6), slots_of(**{**IMPACT, "s13": 0.0})),
        (uel(kstep=3, kinc=2, elong=1e-3, delong=1e-6), slots_of(**{**IMPACT, "s1": -80.0})),
        (uel(kstep=3, kinc=1, delong=1e-6, jp=np.array([2, 1, 0], I4)), slots_of(**REBOUND)),
    ],
    "increment start": [
        (job_control(1, 3), slots_of(**IMPACT)),
        (job_control(1, 3), slots_of(**{**IMPACT, "s1": -3.0})),
        (first_impact_start, slots_of(**IMPACT)),
    ],
    "increment end": [
        (job_control(2, 3), slots_of(**IMPACT)),
        (job_control(2, 3), slots_of(**{**IMPACT, "s8": -2.0, "s9": -2.0, "s10": -2.0, "s20": 0.7})),
        (job_control(2, 3), slots_of(**{**IMPACT, "s8": PARAMS[0], "s9": PARAMS[1], "s10": PARAMS[2]})),
        (job_control(2, 3), slots_of(**{**IMPACT, "s7": 0.0})),
        (job_control(2, 2), slots_of(**IMPACT)),
        (falling_forces, slots_of(**IMPACT)),
    ],
    "dsload": [(dsload, slots_of(**IMPACT))],
    "deload": [(deload, slots_of(**IMPACT))],
    "sensor materials": [(sensor_materials, slots_of(**IMPACT))],
}


def evaluate(run, record):
    """The record after the call and the call's other results, in a job
    started afresh (so that job control's force window starts empty)."""
    top.uexternaldb_iocontrol(0, 0, ZERO_TIME, 0.0, 0, 0)
    assert eh.errstat == 0 and ld.nimp == 2
    try:
        out, others = run(np.array(record))
        return np.array(out), [np.array(o, dtype=float).ravel() for o in others]
    finally:
        top.uexternaldb_iocontrol(3, 0, ZERO_TIME, 0.0, 0, 0)
        eh.rsxerr(True)


def same(a, b):
    return np.array_equal(a, b, equal_nan=True)


def observed(actor):
    """The record slots the actor's calls write, and those they read: a slot
    is read when changing its value on entry changes another result, or
    changes what the call leaves in the slot itself other than by passing
    it through."""
    writes, reads = set(), set()
    for run, record in ACTORS[actor]:
        out, others = evaluate(run, record)
        writes |= {s + 1 for s in range(20) if not same(out[s], record[s])}
        for s in range(20):
            x = record[s]
            for value in {1.5 * x + 0.25, -(x + 1.0), 0.0} - {x}:
                changed = record.copy()
                changed[s] = value
                out2, others2 = evaluate(run, changed)
                rest = np.arange(20) != s
                passed = same(out[s], record[s]) and same(out2[s], changed[s])
                if (not same(out[rest], out2[rest]) or not all(map(same, others, others2))
                        or not (same(out[s], out2[s]) or passed)):
                    reads.add(s + 1)
                    break
    return writes, reads


def mentioned(cell, actor):
    return re.search(r"(?<![\w])" + re.escape(actor) + r"(?![\w])", cell) is not None


@checks("impactor-record")
@pytest.mark.usefixtures("deck")
def test_impactor_record():
    rows = TABLES["impactor-record"]
    assert [int(r[0]) for r in rows] == list(range(1, 21))
    # start values of job start, for the two sensors of the deck
    top.uexternaldb_iocontrol(0, 0, ZERO_TIME, 0.0, 0, 0)
    assert eh.errstat == 0
    for k in (1, 2):
        start = [float(k) if r[3] == "k" else float(r[3]) for r in rows]
        np.testing.assert_array_equal(imd.cprops[:, k - 1], start)
    top.uexternaldb_iocontrol(3, 0, ZERO_TIME, 0.0, 0, 0)
    # who writes and who reads
    for actor in ACTORS:
        writes, reads = observed(actor)
        assert writes == {i + 1 for i, r in enumerate(rows) if mentioned(r[4], actor)}, actor
        assert reads == {i + 1 for i, r in enumerate(rows) if mentioned(r[5], actor)}, actor
    named = {r[1]: int(r[0]) for r in rows}
    assert all(r[4] != "" and r[5] != "" for r in rows)
    # the names of the slots the elements compute, by an explicit contact
    jd.stepid = np.array([0, 2, 3], I4)
    try:
        record = np.zeros(20)
        record[named["u"] - 1] = 0.02
        rec = vuel_impact_call(record)[5]
    finally:
        jd.stepid = None
    force = hertz_k() * 0.02**1.5
    assert rec[named["F"] - 1] == pytest.approx(force, rel=1e-12)
    assert rec[named["a"] - 1] == pytest.approx(math.sqrt(PROPS["R1"] * 0.02), rel=1e-12)
    assert rec[named["d"] - 1] == pytest.approx(0.02, rel=1e-12)
