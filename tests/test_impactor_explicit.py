"""Explicit impactor element of `_taviro.toplevel`.

Oracles: the Hertz law F = k d^1.5 with k = 4/3 E* sqrt(R) and
1/E* = (1 - nu1^2)/E1 + (1 - nu2^2)/E2; the Tan and Sun (1985) unloading law
F = Fm ((d - a0)/(dm - a0))^q with a0 = dm (1 - (dcr/dm)^0.4); the Hertzian
indentation (9 F^2 / (16 R E*^2))^(1/3) and contact radius sqrt(R d).
"""
import math

import numpy as np
import pytest

import _taviro
from conftest import assert_reported, check_routines, fortran

tl = _taviro.toplevel
eh = _taviro.errorhandling
jd = _taviro.jobdata

E1, NU1, E2, NU2, R1 = 210e3, 0.3, 9e3, 0.32, 8.0
#        E1   nu1  E2  nu2  energy mass  R1  R2   curv curv2 start dcr
PROPS = [E1, NU1, E2, NU2, 5.0, 2e-3, R1, 0.0, 0.0, 0.0, 0.0, 0.05]
ESTAR = 1.0 / ((1 - NU1**2) / E1 + (1 - NU2**2) / E2)
KHERTZ = 4.0 / 3.0 * ESTAR * math.sqrt(R1)


@pytest.fixture(autouse=True)
def clean():
    eh.rsxerr(True)
    jd.stepid = np.array([0, 2, 3], np.int32)
    yield
    jd.stepid = None
    eh.rsxerr(True)


def test_signature():
    check_routines("toplevel", ["vuel_impact"])
    assert tl.vuel_impact.__doc__.split("\n")[0] == (
        "rhs,amass,dtimestable,svars,energy,cprops = vuel_impact(nsvars,props,jprops,coords,u,du,v,a,jtype,jelem,"
        "time,period,dtimecur,dtimeprev,kstep,kinc,lflags,dmassscalefactor,predef,jdltyp,adlmag,cprops,[nblock,"
        "nnode,ndofel,nprops,njprops,ncrd,npredef,overwrite_cprops,svars,energy,overwrite_svars,overwrite_energy])")


def call(record, elong=(0.0,), kstep=3, kinc=2, jprops=(1, 0), props=PROPS, nsvars=18, lflags=(17, 1, 2, 0, 0),
         time=1.0, dt=1e-6, **state):
    nb = len(elong)
    coords = np.zeros((nb, 2, 3), order="F")
    coords[:, 1, 2] = 1.0  # axis along z
    u = np.zeros((nb, 6), order="F")
    u[:, 5] = elong
    z = np.zeros((nb, 6), order="F")
    return tl.vuel_impact(nsvars, fortran(props), fortran(jprops, np.int32), coords, u, z, z, z, 0,
                          np.arange(1, nb + 1, dtype=np.int32), fortran([time, time]), 0.0, dt, dt, kstep, kinc,
                          fortran(lflags, np.int32), 1.0, np.zeros((nb, 2, 1, 2), order="F"), 0, np.zeros(nb),
                          fortran(record), **state)


def test_initialisation_step_loads_the_record():
    record = np.zeros(20)
    record[5] = -9.81
    props = list(PROPS)
    props[10] = -0.2  # a gap
    _, _, _, sv, _, rec = call(record, elong=(0.01, 0.02), kstep=1, kinc=1, props=props)
    assert rec[6] == PROPS[5] and rec[16] == R1 and rec[17] == 0.0
    assert rec[3] == -0.2 and rec[4] == pytest.approx(math.sqrt(2 * 5.0 / 2e-3))
    assert rec[18] == pytest.approx(rec[4] + 0.5 * 1e-6 * 9.81)
    assert np.all(sv[:, 12] == -9.81) and not sv[:, 13:18].any()  # elongation cleared too
    assert list(rec[7:10]) == [-1, -1, -1]


def test_integration_scheme_and_start_time():
    rec = call(np.zeros(20), jprops=(1, 0, 0, 0), kstep=2)[-1]
    assert list(rec[7:10]) == [-2, -2, -2] and rec[19] == 0.5
    rec = call(np.zeros(20), jprops=(1, 0, 0, 0), kstep=2, props=PROPS + [0.7])[-1]
    assert rec[19] == 0.7
    props = list(PROPS)
    props[10] = 2.0  # impact starts later
    record = np.arange(1.0, 21.0)
    rec = call(record, props=props, elong=(-1.0,))[-1]
    assert list(rec[7:10]) == [0, 0, 0]
    assert np.array_equal(np.delete(rec, [7, 8, 9]), np.delete(record, [7, 8, 9]))


@pytest.mark.parametrize("d", [1e-4, 3e-3, 0.02])
def test_hertz_contact(d):
    record = np.zeros(20)
    record[3] = d  # impactor displacement; the structure has not moved
    rec = call(record, elong=(0.5 * d,))[-1]
    force = KHERTZ * d**1.5
    assert rec[0] == pytest.approx(force, rel=1e-12)
    depth = (9 * force**2 / (16 * R1 * ESTAR**2)) ** (1 / 3)
    assert rec[2] == pytest.approx(depth, rel=1e-10) and depth == pytest.approx(d, rel=1e-10)
    assert rec[1] == pytest.approx(math.sqrt(R1 * depth), rel=1e-10)


@pytest.mark.parametrize("jp, expect", [((1, 0), 0.0), ((0, 0), "kept")])
def test_gap(jp, expect):
    record = np.zeros(20)
    record[:3] = [5.0, 0.1, 0.001]
    record[3] = -0.01
    rec = call(record, jprops=jp)[-1]
    if expect == "kept":
        assert rec[0] == 5.0 and rec[2] == pytest.approx((9 * 25 / (16 * R1 * ESTAR**2)) ** (1 / 3))
    else:
        assert not rec[:3].any()


def test_first_increment_keeps_the_record():
    record = np.zeros(20)
    record[:4] = [5.0, 0.1, 0.001, 0.01]
    rec = call(record, kinc=0)[-1]
    assert np.array_equal(rec, np.concatenate([record[:7], [-1, -1, -1], record[10:]]))


def test_tan_sun_unloading():
    dm, dcr, fm, d = 0.08, 0.05, 400.0, 0.06
    record = np.zeros(20)
    record[3], record[13], record[14], record[15] = d, fm, dm, 1.0
    rec = call(record, jprops=(2, 0))[-1]
    a0 = dm * (1 - (dcr / dm) ** 0.4)
    assert rec[0] == pytest.approx(fm * ((d - a0) / (dm - a0)) ** 1.5, rel=1e-12)
    # without the rebound flag the Hertz law holds
    record[15] = 0.0
    assert call(record, jprops=(2, 0))[-1][0] == pytest.approx(KHERTZ * d**1.5, rel=1e-12)


@pytest.mark.parametrize("kwargs, code", [
    (dict(jprops=(7, 0)), -3),
    (dict(nsvars=17), -2),
    (dict(props=PROPS[:10]), -2),
    (dict(kstep=1, kinc=1, props=PROPS[:5] + [0.0] + PROPS[6:]), -2),
    (dict(kstep=9), -2),
])
def test_bad_input(kwargs, code):
    record = np.zeros(20)
    record[3] = 0.01
    record[:3] = [1.0, 2.0, 3.0] if code == -2 else [0, 0, 0]
    rec = call(record, **kwargs)[-1]
    assert eh.errstat == code
    if code == -3:
        assert bytes(eh.errstring).decode().strip() == "Error: Invalid root finding procedure"
        assert rec[0] == 0.0
    else:
        assert list(rec[:7]) == [1.0, 2.0, 3.0, 0.01, 0, 0, 0]


# State carried from call to call: the structure's displacement of the
# previous call (state column 15) and the element's peak force (column 17).

@pytest.mark.parametrize("w", [0.0, 0.5e-2, 0.9e-2])
def test_contact_force_follows_the_previous_structural_displacement(w):
    ui = 1e-2
    record = np.zeros(20)
    record[3] = ui
    sv = np.zeros((2, 18), order="F")
    forces = []
    for elong in [(w, 0.2 * w), (0.3 * ui, 0.6 * ui), (0.1 * ui, 0.0)]:
        _, _, _, sv, en, rec = call(record, elong=elong, svars=sv)
        forces.append(rec[0])
        assert np.array_equal(sv[:, 14], elong)  # the next call's previous displacement
    # the record keeps the last block element's force; each call sees the
    # displacement its element had in the call before
    assert forces[0] == pytest.approx(KHERTZ * ui**1.5, rel=1e-12)
    assert forces[1] == pytest.approx(KHERTZ * (ui - 0.2 * w) ** 1.5, rel=1e-12)
    assert forces[2] == pytest.approx(KHERTZ * (0.4 * ui) ** 1.5, rel=1e-12)
    assert np.array_equal(sv[:, 16], [max(forces)] * 2)  # peak force of each element


@pytest.mark.parametrize("peak, q", [(400.0, 2.5), (399.0, 1.5)])
def test_unloading_exponent_from_the_element_peak_force(peak, q):
    """The Tan-Sun unloading exponent is 2.5 while the element's own peak
    force (state column 17) is the record's peak force, else 1.5."""
    dm, dcr, fm, d = 0.08, 0.05, 400.0, 0.06
    record = np.zeros(20)
    record[3], record[13], record[14], record[15] = d, fm, dm, 1.0
    sv = np.zeros((1, 18), order="F")
    sv[0, 16] = peak
    rec = call(record, jprops=(2, 0), svars=sv)[-1]
    a0 = dm * (1 - (dcr / dm) ** 0.4)
    assert rec[0] == pytest.approx(fm * ((d - a0) / (dm - a0)) ** q, rel=1e-12)


def test_state_in_place_and_calls_without_state():
    record = np.zeros(20)
    record[3] = 1e-2
    sv = np.zeros((1, 18), order="F")
    sv[0, 14] = 4e-3
    en = np.zeros((1, 12), order="F")
    out = call(record, elong=(1e-3,), svars=sv, energy=en, overwrite_svars=1, overwrite_energy=1)
    assert out[3] is sv and out[4] is en and sv[0, 14] == 1e-3
    assert out[5][0] == pytest.approx(KHERTZ * 6e-3**1.5, rel=1e-12)
    # Without state the call starts from zeros, whether the sizes and the
    # record's flag are given by position or not.
    zero = call(record, elong=(1e-3,), svars=np.zeros((1, 18)), energy=np.zeros((1, 12)))
    coords = np.zeros((1, 2, 3), order="F")
    coords[:, 1, 2] = 1.0
    u = np.zeros((1, 6), order="F")
    u[:, 5] = 1e-3
    z = np.zeros((1, 6), order="F")
    positional = tl.vuel_impact(18, fortran(PROPS), fortran((1, 0), np.int32), coords, u, z, z, z, 0,
                                np.array([1], np.int32), fortran([1.0, 1.0]), 0.0, 1e-6, 1e-6, 3, 2,
                                fortran((17, 1, 2, 0, 0), np.int32), 1.0, np.zeros((1, 2, 1, 2), order="F"), 0,
                                np.zeros(1), fortran(record), 1, 2, 6, 12, 2, 3, 1, 0)
    for got in (call(record, elong=(1e-3,)), positional):
        assert len(got) == 6
        for a, b in zip(got, zero):
            assert np.array_equal(a, b)
    assert zero[5][0] == pytest.approx(KHERTZ * 1e-2**1.5, rel=1e-12)


@pytest.mark.parametrize("state, where", [
    (dict(svars=np.zeros((2, 18))), "svars"),
    (dict(svars=np.zeros((1, 17))), "svars"),
    (dict(energy=np.zeros((2, 12))), "energy"),
])
def test_state_extents_checked(state, where):
    with pytest.raises(ValueError, match=f"`{where}'"):
        call(np.zeros(20), **state)


NO_JOB = "Note: vuel_impact without a job (no step kinds): impactor not evaluated"


@pytest.mark.parametrize("kstep", [1, 3])
def test_without_a_job_a_note_says_the_impactor_was_not_evaluated(kstep):
    """An internal-force call before job start returns the truss results,
    the elongation and the record unchanged, and notes (-1) why."""
    jd.stepid = None
    record = np.zeros(20)
    record[3] = 0.01  # an impactor that would be in contact
    rhs, amass, dt, sv, en, rec = call(record, elong=(2e-3,), kstep=kstep)
    assert_reported(eh, NO_JOB, code=-1)
    assert np.array_equal(rec, record) and sv[0, 15] == 2e-3 and np.abs(rhs).max() < 1e-20
    # the first report wins: a failure recorded before the call stays
    eh.rsxerr(True)
    _taviro.math.matrixinverse(np.ones((2, 2)))
    call(record, kstep=kstep)
    assert eh.errstat == -2


@pytest.mark.parametrize("lflags", [(17, 1, 1, 0, 0), (17, 1, 3, 0, 0), (1, 1, 2, 0, 0)])
def test_without_a_job_other_calls_need_no_job(lflags):
    """Mass, external-force and non-explicit calls do not touch the impactor:
    no note."""
    jd.stepid = None
    call(np.zeros(20), lflags=lflags)
    assert eh.errstat == 0


@pytest.mark.parametrize("kstep, kinc", [(1, 1), (2, 1), (3, 2), (3, 0)])
def test_calls_in_a_job_record_nothing(kstep, kinc):
    record = np.zeros(20)
    record[3] = 0.01
    call(record, kstep=kstep, kinc=kinc)
    assert eh.errstat == 0


# A steel sphere on a curved plate (E33 9000, nu 0.3, critical indentation
# 0.08) loaded to about 5000: the loading law's stiffness takes the
# effective radius 1 / (1/R1 + curvature), and so does the recorded
# indentation, the peak indentation of the unloading law.

CURVED = [E1, NU1, 9000.0, 0.3, 5.0, 2e-3, R1, 0.0, 0.0, 0.0, 0.0, 0.08]


@pytest.mark.parametrize("selector", [0, 1])
@pytest.mark.parametrize("curvature", [1 / 100, 1 / 30])
def test_unloading_law_passes_through_the_peak_on_a_curved_target(curvature, selector):
    props = list(CURVED)
    props[8] = curvature
    reff = 1.0 / (1.0 / R1 + curvature)
    estar = 1.0 / ((1 - NU1**2) / E1 + (1 - (0.3**2 if selector == 0 else 0.0)) / 9000.0)
    k = 4.0 / 3.0 * estar * math.sqrt(reff)
    d = (5000.0 / k) ** (2 / 3)  # the indentation of the peak force
    record = np.zeros(20)
    record[3] = d
    loaded = call(record, jprops=(2, selector), props=props)[-1]
    fm = loaded[0]
    assert eh.errstat == 0 and fm == pytest.approx(5000.0, rel=1e-12)
    assert loaded[2] == pytest.approx(d, rel=1e-12)  # the recorded indentation is the loading law's
    # after the rebound, with the recorded peak values, at the same indentation
    # and with this element holding the peak force (exponent 2.5)
    record[13], record[14], record[15] = fm, loaded[2], 1.0
    sv = np.zeros((1, 18), order="F")
    sv[0, 16] = fm
    unloaded = call(record, jprops=(2, selector), props=props, svars=sv)[-1]
    assert unloaded[0] == pytest.approx(fm, rel=1e-12)


def test_flat_target_indentation_unchanged():
    """Curvature 0: the Hertz depth with the impactor radius, to the bit."""
    record = np.zeros(20)
    record[3] = 0.3
    rec = call(record, props=CURVED)[-1]
    estar = 1.0 / ((1 - NU1**2) / E1 + (1 - 0.3**2) / 9000.0)
    assert rec[2] == (9.0 * rec[0] * rec[0] / (16.0 * R1 * estar * estar)) ** 0.3333333333333333


# Hertz (Johnson, Contact Mechanics, ch. 4): a sphere of radius R1 on a
# surface of curvature kappa (negative: concave) touches as a sphere of the
# effective radius R = 1 / (1/R1 + kappa) on a plane: F = 4/3 E* sqrt(R) d^1.5
# and a = sqrt(R d) = (3 F R / (4 E*))^(1/3).

@pytest.mark.parametrize("selector", [0, 1])
@pytest.mark.parametrize("curvature", [0.01, 0.05, 0.125, -0.0625])
def test_contact_radius_on_a_curved_target(curvature, selector):
    props = list(CURVED)
    props[8] = curvature
    reff = 1.0 / (1.0 / R1 + curvature)
    estar = 1.0 / ((1 - NU1**2) / E1 + (1 - (0.3**2 if selector == 0 else 0.0)) / 9000.0)
    d = 0.3
    record = np.zeros(20)
    record[3] = d
    force, radius, depth = call(record, jprops=(1, selector), props=props)[-1][:3]
    assert eh.errstat == 0
    assert force == pytest.approx(4.0 / 3.0 * estar * math.sqrt(reff) * d**1.5, rel=1e-12)
    assert depth == pytest.approx(d, rel=1e-12)
    assert radius == pytest.approx(math.sqrt(reff * d), rel=1e-12)
    assert radius == pytest.approx((3 * force * reff / (4 * estar)) ** (1 / 3), rel=1e-12)


@pytest.mark.parametrize("selector", [3, 6])
def test_contact_radius_of_the_other_selectors_keeps_r1(selector):
    """The cylinder's line contact (6) and the power law's sphere (3) take
    the impactor radius R1 on a curved target too."""
    props = list(CURVED)
    props[7], props[8] = 10.0, 0.05
    record = np.zeros(20)
    record[0], record[3] = 800.0, 0.3  # force law 0: the record's force, radius recomputed
    radius = call(record, jprops=(0, selector), props=props)[-1][1]
    assert eh.errstat == 0
    if selector == 6:
        estar = 1.0 / ((1 - NU1**2) / E1 + (1 - 0.3**2) / 9000.0)
        assert radius == pytest.approx(math.sqrt(4 * 800.0 * R1 / (math.pi * 20.0 * estar)), rel=1e-12)
    else:
        estar = 1.0 / ((1 - NU1**2) / E1 + 1.0 / 9000.0)
        assert radius == pytest.approx((3 * 800.0 * R1 / (4 * estar)) ** (1 / 3), rel=1e-12)


@pytest.mark.parametrize("dcr", [0.0, 1e-300])
@pytest.mark.parametrize("d", [0.06, 0.0799, 0.08, 0.09])
def test_unloading_law_without_an_elastic_part(d, dcr):
    """A critical indentation of 0 (or so small that a0 rounds to the peak
    indentation) leaves no elastic part to unload: after the rebound no
    force below the peak indentation d_m, the loading law at and above it;
    never a NaN, whichever exponent the element holds."""
    dm, fm = 0.08, 400.0
    props = list(PROPS)
    props[11] = dcr
    record = np.zeros(20)
    record[3], record[13], record[14], record[15] = d, fm, dm, 1.0
    for held in (fm, 0.0):  # exponent 2.5, 1.5
        sv = np.zeros((1, 18), order="F")
        sv[0, 16] = held
        rec = call(record, jprops=(2, 0), props=props, svars=sv)[-1]
        assert eh.errstat == 0 and np.isfinite(rec[:3]).all()
        assert rec[0] == (pytest.approx(KHERTZ * d**1.5, rel=1e-15) if d >= dm else 0.0)
