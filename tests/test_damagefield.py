"""The damage field routine and its point record (`_taviro.toplevel.gen_damage`,
`usdfld_dmg`, `vusdfld_dmg`) and the state initialisation (`gen_sdvini`).

The shared tables are set up by each test from Python (or, end to end, by a
job start from a deck and the four cards).  References: closed-form efforts
of the maximum-stress, quadratic and Hashin criteria, the brick lengths of
an axis-aligned box, numpy stiffness inverses for the strain path, and the
lower-level routines called directly with the inputs the field routine must
hand them (through-thickness stresses, crack band, fracture plane angle).
"""
import math

import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import _taviro
from conftest import check_routines

top = _taviro.toplevel
jd, sd, md, ed, dd, ld = (_taviro.jobdata, _taviro.sectiondata, _taviro.materialdata, _taviro.elementdata,
                          _taviro.damagedata, _taviro.loaddata)
nd = _taviro.nodaldata
eh = _taviro.errorhandling
dh = _taviro.datahandling

BIG = np.finfo(float).max
TIME = np.zeros(2)
EYE = np.asfortranarray(np.eye(3))
CELENT = 0.5
NAME = "CFRP"
MSG_IDS = "Layer id or section index of the point outside the section tables in gen_damage"
MSG_TABLES = "Point or element beyond the section stress tables in gen_damage"
# Xt11, Xt22, Xt33, Xc11, Xc22, Xc33, X12, X13, X23, ILSS
STRENGTH = np.array([2000.0, 50.0, 50.0, 1200.0, 200.0, 200.0, 80.0, 80.0, 60.0, 90.0])
ELASTIC = np.array([140e3, 9e3, 9e3, 0.3, 0.3, 0.45, 4.6e3, 4.6e3, 3.1e3])
XT, YT, XC, S12, S13 = STRENGTH[0], STRENGTH[1], STRENGTH[3], STRENGTH[6], STRENGTH[7]


def F(x, dtype=float):
    return np.asfortranarray(np.array(x, dtype=dtype))


def end_job():
    top.uexternaldb_iocontrol(3, 0, TIME, 0.0, 0, 0)
    jd.nsteps = 0
    sd.nplies, sd.nsec = 1, 1
    ld.nimp = 0
    ed.nelem = 0
    dd.ndmg = 0


@pytest.fixture(autouse=True)
def clean():
    end_job()
    eh.rsxerr(True)
    yield
    end_job()
    eh.rsxerr(True)
    jd.jobfilepath = " " * 256
    jd.joboutdir = " " * 256


def setup(kinds=(0, 1), nplies=3, secids=(7,), pf=(0, 1, 0, 0, 0), pe=(1, 1, 1, 1, 1), angles=None):
    """Step kinds, one or more sections of nplies plies and one material."""
    nsec = len(secids)
    jd.nsteps = len(kinds)
    jd.stepid = F(kinds, np.int32)
    sd.nplies, sd.nsec = nplies, nsec
    sd.secidlist = F(secids, np.int32)
    sd.plyorientation = F(np.zeros((nplies, nsec)) if angles is None else np.tile(np.array(angles, float)[:, None],
                                                                                 (1, nsec)))
    sd.plythickness = F(np.full((nplies, nsec), 0.25))
    sd.xcstrength = F(np.full(nsec, 600.0))
    md.matidlist = F(np.ones((nplies, nsec)), np.int32)
    md.peprops = F(np.tile(ELASTIC[:, None, None], (1, nplies, nsec)))
    md.psprops = F(np.tile(STRENGTH[:, None, None], (1, nplies, nsec)))
    md.pfflags = F(np.tile(np.array(pf)[:, None, None], (1, nplies, nsec)), np.int32)
    md.peflags = F(np.tile(np.array(pe)[:, None, None], (1, nplies, nsec)), np.int32)
    md.pelimits = F(np.full((12, nplies, nsec), -1.0))
    md.pdprops = F(np.full((1, nplies, nsec), BIG))
    md.pfprops = F(np.zeros((5, nplies, nsec)))


def record(n=40, stress=None):
    s = np.zeros(n)
    if stress is not None:
        s[n - 40:n - 34] = stress
    return s


def slot(statev, k):
    return statev[len(statev) - 40 + k - 1]


def call(statev, kstep, kinc=1, nfield=7, layer=1, kspt=1, npt=1, noel=1, cmname=NAME, coord=(0.0, 0.0, 0.0),
         table=None, field=None):
    field = np.zeros(nfield) if field is None else field
    extra = {} if table is None else {"table": table}
    return top.gen_damage(field, statev, EYE, EYE, CELENT, TIME, 0.1, cmname, noel, npt, layer, kspt, kstep, kinc,
                          np.array(coord, float), **extra)


def error():
    return int(eh.errstat), bytes(eh.errstring).decode().rstrip()


def test_signatures():
    check_routines("toplevel", ["gen_damage", "usdfld_dmg", "vusdfld_dmg", "gen_sdvini"])


# ------------------------------------------------------------ state initialisation

@pytest.mark.parametrize("values, expected", [
    ([0.0, 0.0, 0.0], [0.0, 0.0, BIG]),
    ([0.0, 0.0, 2.0], [0.0, 0.0, 2.0]),
    ([0.0, np.nan, 0.0], [0.0, np.nan, 0.0]),
    ([-0.0], [BIG]),
])
def test_gen_sdvini(values, expected):
    out = top.gen_sdvini(np.array(values), np.zeros(3), 1, 1, 1, 1)
    np.testing.assert_array_equal(out, expected)
    assert eh.errstat == 0


def test_gen_sdvini_without_state_variables_records_an_error():
    out = top.gen_sdvini(np.zeros(0), np.zeros(3), 1, 1, 1, 1)
    assert out.size == 0 and eh.errstat == -2


# ------------------------------------------------------------ the record

def test_fewer_than_40_state_variables_change_nothing():
    setup(kinds=(0, 1))
    statev = np.arange(39.0) + 1.0
    field = np.ones(7)
    f, s = call(statev, kstep=2, field=field)
    np.testing.assert_array_equal(f, np.ones(7))
    np.testing.assert_array_equal(s, statev)


def test_fifty_state_variables_keep_the_record_in_the_last_forty():
    setup(kinds=(0, 1))
    statev = record(50, stress=[2 * XT, 0, 0, 0, 0, 0])
    statev[:10] = np.arange(10.0) + 1.0
    f, s = call(statev, kstep=2)
    np.testing.assert_array_equal(s[:10], np.arange(10.0) + 1.0)
    assert s[10 + 7] == 1.0 and s[10 + 13] == 2.0       # fibre flag and effort, slots 8 and 14
    assert (s[30], s[31]) == (1.0, 1.0)                 # slots 21 and 22: absolute 31 and 32
    assert s[20] == 0.0 and s[21] == 0.0                # absolute 21 and 22 belong to other slots
    assert f[1] == 1.0


def test_start_values():
    setup(kinds=(1,))
    f, s = call(record(), kstep=1, nfield=7)
    assert [slot(s, k) for k in (18, 19, 20)] == [1.0, 1.0, 1.0]
    assert [slot(s, k) for k in (24, 25)] == [-1.0, -1.0]
    assert slot(s, 35) == CELENT
    assert [slot(s, k) for k in (27, 28, 29, 30)] == [-1.0] * 4
    # Six field variables: the crack-band state is not started; nor are
    # non-zero slots overwritten.
    s0 = record()
    s0[40 - 40 + 28 - 1] = 0.3
    s0[35 - 1] = 2.0
    _, s = call(s0, kstep=1, nfield=6)
    assert [slot(s, k) for k in (27, 28, 29, 30)] == [0.0, 0.3, 0.0, 0.0] and slot(s, 35) == 2.0


@pytest.mark.parametrize("cmname, secids, layer, nplies, expected, err", [
    ("CFRP_S@7@_L@2@", (3, 7), 1, 4, (2, 2), 0),
    ("CFRP_S@7@_L@2@", (3, 5), 1, 4, (2, -1), -2),
    ("CFRP_S@7@_L@2@", (3, 7), 3, 4, (3, 2), 0),
    ("cfrp_s@3@", (3, 7), 2, 4, (2, 1), 0),
    ("CFRP", (3, 7), 9, 4, (4, 1), 0),
    ("CFRP", (3, 7), 0, 4, (1, 1), 0),
    ("CFRP_L@7@", (3, 7), 1, 4, (7, 1), -2),
])
def test_ids_from_layer_and_name_keys(cmname, secids, layer, nplies, expected, err):
    setup(kinds=(0, 1), nplies=nplies, secids=secids)
    statev = record(stress=[2 * XT, 0, 0, 0, 0, 0])
    f, s = call(statev, kstep=2, layer=layer, cmname=cmname, field=np.ones(7))
    assert (slot(s, 21), slot(s, 22)) == expected
    assert eh.errstat == err
    if err:
        assert error()[1] == MSG_IDS
        # No criterion evaluated; the record written back with its start values.
        assert all(slot(s, k) == 0.0 for k in range(7, 18))
        assert slot(s, 18) == 1.0 and slot(s, 35) == CELENT
        np.testing.assert_array_equal(f, np.zeros(7))
    else:
        assert slot(s, 8) == 1.0
    # The ids are kept while both are set.
    eh.rsxerr(True)
    _, s2 = call(s, kstep=2, layer=1, cmname="OTHER_S@3@")
    assert (slot(s2, 21), slot(s2, 22)) == expected


@pytest.mark.parametrize("cmname", ["M_L@ 3@", "M_l@3,x@", "M_L@@", "M_L@abc@", "M_L@2@_L@5@", "M_L@-3@", "M_L@3",
                                    "M_S@7@x_L@4 z@", "_L@8@" + "x" * 80, "x" * 77 + "_L@9@", "M_D@3@_I@4@"])
def test_name_keys_read_as_the_card_frame_reads_them(cmname):
    setup(kinds=(1,), nplies=10, secids=(7,))
    _, s = call(record(), kstep=1, layer=1, cmname=cmname)
    key = _taviro.iohandling.getxidfromstring(cmname.ljust(80)[:80], 80, "l")
    assert slot(s, 21) == max(1, key)
    skey = _taviro.iohandling.getxidfromstring(cmname.ljust(80)[:80], 80, "s")
    assert slot(s, 22) == (1 if skey <= 0 else 1 if skey == 7 else -1)


def test_ids_outside_the_tables_read_no_table():
    setup(kinds=(0, 1), nplies=2)
    s0 = record(stress=[2 * XT, 0, 0, 0, 0, 0])
    for ids in [(3, 1), (1, 2), (np.nan, 1), (1, -1), (0.5, 1), (1e300, 1)]:
        eh.rsxerr(True)
        s0[20], s0[21] = ids
        f, s = call(s0.copy(), kstep=2, field=np.ones(7))
        assert error() == (-2, MSG_IDS)
        np.testing.assert_array_equal(s[:17], s0[:17])
        np.testing.assert_array_equal(f, 0.0)


# ------------------------------------------------------------ step kinds

def damage_event(nplies, mode="fiberdds", half=(5.0, 5.0)):
    dh.allocatedamagedata(nplies, 1, 1)
    dd.dmgplane[:4, 0] = [0.0, 0.0, 0.0, 0.0]
    dd.dmgplane[4:, 0] = -BIG
    getattr(dd, mode)[:2, :, 0] = np.array(half)[:, None]


# (kinds, kstep, slots written besides the start values, field variables)
STEP_CASES = [
    ((0, 1), 1, {8: 1.0}, [0] * 7),                                  # lookup: inside the fibre ellipse
    ((1, 5), 2, {8: 1.0}, [0] * 7),                                  # image correlation: lookup
    ((1, 3), 1, {}, [0] * 7),                                        # fatigue in step 1: nothing
    ((0, 1), 2, {8: 1.0, 13: 0.0, 14: 2.0, 26: 400.0}, [0, 1, 0, 0, 0, 0, 0]),
    ((1, 3), 2, {8: 1.0, 13: 0.0, 14: 2.0, 26: 400.0}, [0, 1, 0, 0, 0, 0, 0]),
    ((0, 2), 2, {}, [0] * 7),                                        # structural response
    ((0, 4), 2, {}, [0] * 7),                                        # relaxation: the data sets grow
]


@pytest.mark.parametrize("kinds, kstep, written, fields", STEP_CASES)
def test_slot_writes_of_each_step_kind(kinds, kstep, written, fields):
    setup(kinds=kinds)
    damage_event(3)
    statev = record(stress=[2 * XT, 0, 0, 0, 0, 0])
    f, s = call(statev, kstep=kstep, kinc=2, coord=(1.0, 1.0, 0.0), field=np.ones(7))
    expected = statev.copy()
    for k, v in {18: 1.0, 19: 1.0, 20: 1.0, 21: 1.0, 22: 1.0, 24: -1.0, 25: -1.0, 27: -1.0, 28: -1.0, 29: -1.0,
                 30: -1.0, 35: CELENT}.items():
        expected[k - 1] = v
    for k, v in written.items():
        expected[k - 1] = v
    np.testing.assert_array_equal(s, expected)
    np.testing.assert_array_equal(f, fields)
    assert eh.errstat == 0


@pytest.mark.parametrize("kinds, kstep, returned", [
    ((0, 1), 2, True), ((0, 3), 2, True), ((1, 1), 1, False), ((3, 1), 1, False), ((0, 0), 2, False),
    ((0, 2), 2, False), ((0, 4), 2, False), ((0, 5), 2, False)])
def test_fields_only_in_fatigue_and_impact_steps_from_the_second_on(kinds, kstep, returned):
    setup(kinds=kinds, pf=(1, 1, 1, 0, 0))
    statev = record(stress=[2 * XT, 2 * YT, 0, 0, 0, 0])
    f, s = call(statev, kstep=kstep, nfield=5, field=np.full(5, 7.0))
    np.testing.assert_array_equal(f, [1, 1, 1, 0, 0] if returned else [0] * 5)
    # With the evolution flags off the fields are 0 while the flags are set.
    s[:] = record(stress=[2 * XT, 2 * YT, 0, 0, 0, 0])
    md.peflags[1, :, :] = 0
    md.peflags[2, :, :] = 0
    f, s = call(s, kstep=kstep, nfield=5)
    np.testing.assert_array_equal(f, [1, 0, 0, 0, 0] if returned else [0] * 5)
    if returned:
        assert slot(s, 8) == 1.0 and slot(s, 9) == 1.0


def test_four_or_fewer_field_variables_are_not_touched():
    setup(kinds=(0, 1))
    f, s = call(record(stress=[2 * XT, 0, 0, 0, 0, 0]), kstep=2, nfield=4, field=np.full(4, 3.0))
    np.testing.assert_array_equal(f, 3.0)
    assert slot(s, 8) == 1.0


# Closed-form efforts: (flags, stress, slot, effort).
EFFORT_CASES = [
    ((1, 0, 0, 0, 0), [1500.0, 0, 0, 0, 0, 0], 13, 1500.0 / XT),
    ((1, 0, 0, 0, 0), [-1500.0, 0, 0, 0, 0, 0], 13, 1500.0 / XC),
    ((0, 1, 0, 0, 0), [-1300.0, 0, 0, 0, 0, 0], 14, 1300.0 / XC),
    ((0, 2, 0, 0, 0), [1000.0, 0, 0, 40.0, 30.0, 0], 14,
     math.sqrt((1000.0 / XT) ** 2 + (40.0 / S12) ** 2 + (30.0 / S13) ** 2)),
    ((0, 0, 1, 0, 0), [0, 30.0, 0, 60.0, 0, 0], 15, math.sqrt((30.0 / YT) ** 2 + (60.0 / S12) ** 2)),
    ((0, 0, 1, 0, 0), [0, 45.0, 0, 0, 0, 0], 15, 45.0 / YT),
]


@pytest.mark.parametrize("flags, stress, k, effort", EFFORT_CASES)
def test_closed_form_efforts(flags, stress, k, effort):
    setup(kinds=(0, 1), pf=flags)
    f, s = call(record(stress=stress), kstep=2)
    assert slot(s, k) == pytest.approx(effort, rel=1e-14)
    assert slot(s, k - 6) == (1.0 if effort >= 1.0 else 0.0)
    assert all(slot(s, j) == 0.0 for j in range(13, 18) if j != k)


@pytest.mark.parametrize("angle", [90.0, 30.0, -45.0])
@pytest.mark.parametrize("source", ["table", "section"])
def test_ply_stress_is_taken_into_the_ply_axes(angle, source):
    """The material directions and the table's stress are the section's
    axes: a uniaxial stress of 1500 along the fibres of a ply at `angle`
    (s11 = S cos^2, s22 = S sin^2, s12 = S cos sin in the section's axes,
    with transverse shears turned alike) is evaluated as 1500 along the
    fibres, whether it comes with the explicit table or from the section
    stress table; slots 1 to 6 hold it in the ply's axes."""
    setup(kinds=(0, 1), pf=(1, 0, 0, 0, 0), angles=(0.0, angle, 0.0))
    a = math.radians(angle)
    c, sn = math.cos(a), math.sin(a)
    section = np.array([1500.0 * c * c, 1500.0 * sn * sn, 0.0, 1500.0 * c * sn, 20.0 * c, 20.0 * sn])
    if source == "table":   # Voigt order in the table: 11, 22, 33, 23, 13, 12
        table = np.concatenate([[0.0], section[[0, 1, 2, 5, 4, 3]], np.zeros(6), [1.0, 1.0, 1.0]])
        f, s = call(record(), kstep=2, layer=2, table=table)
    else:
        element_tables()
        sd.sestress[...] = 0.0
        sd.tnormalstress[...] = 0.0
        sd.tshearstress[...] = 0.0
        sd.sestress[:, 3 + 1, 0, 0] = section     # layer 2, section point 2, point 1
        f, s = call(record(), kstep=2, layer=2, kspt=2, noel=5)
    np.testing.assert_allclose(s[:6], [1500.0, 0, 0, 0, 20.0, 0], rtol=0, atol=1e-12 * 1500)
    assert slot(s, 13) == pytest.approx(1500.0 / XT, rel=1e-14)


def test_fracture_angle_is_written_once_and_the_state_code():
    setup(kinds=(0, 1), pf=(0, 1, 1, 0, 0))
    md.pdprops[0, :, :] = math.degrees(0.5)     # the fracture-angle variable of the matrix criterion
    f, s = call(record(stress=[2 * XT, 2 * YT, 0, 0, 0, 0]), kstep=2)
    assert slot(s, 24) == pytest.approx(0.5, rel=1e-15)
    assert slot(s, 25) == _taviro.lamina.getphimeasuredfromxzplane(slot(s, 24), True)
    assert slot(s, 26) == 440.0
    first = (slot(s, 24), slot(s, 25))
    md.pdprops[0, :, :] = math.degrees(0.9)
    _, s = call(s, kstep=2)
    assert (slot(s, 24), slot(s, 25)) == first and slot(s, 9) == 1.0


def test_no_fracture_angle_without_matrix_failure():
    setup(kinds=(0, 1), pf=(0, 0, 1, 0, 0))
    md.pdprops[0, :, :] = 30.0
    _, s = call(record(stress=[0, 0.5 * YT, 0, 0, 0, 0]), kstep=2)
    assert (slot(s, 24), slot(s, 25), slot(s, 9)) == (-1.0, -1.0, 0.0)


def test_relaxation_grows_the_damage_sets_from_the_second_step_on():
    setup(kinds=(4, 1, 4))
    statev = record()
    statev[9 - 1] = 1.0
    call(statev.copy(), kstep=1, coord=(3.0, 1.0, 0.0))
    assert dd.matrixdds is None
    for xyz in [(3.0, 1.0, 0.0), (-1.0, -2.0, 0.0)]:
        call(statev.copy(), kstep=3, coord=xyz)
    # Grown so that the ellipse holds each failed point: (3, 1) raises the
    # half-axes to sqrt(2) (1 + 1e-12) times (3, 1), (-1, -2) then b to that
    # times 2.
    reach = np.sqrt(2.0) * (1.0 + 1e-12)
    np.testing.assert_allclose(dd.matrixdds[:2, 0, 0], [reach * 3.0, reach * 2.0], rtol=1e-15)
    a, b = dd.matrixdds[:2, 0, 0]
    assert (3.0 / a) ** 2 + (1.0 / b) ** 2 <= 1.0 and (1.0 / a) ** 2 + (2.0 / b) ** 2 <= 1.0
    np.testing.assert_array_equal(dd.fiberdds[:2, 0, 0], [0.0, 0.0])


@pytest.mark.parametrize("beta", [0.0, 25.0, -110.0])
def test_damage_sets_grow_in_the_ply_frame_of_the_section_axes(beta):
    """A host passing the section's axes (turned by beta about z) for a ply
    at 30 degrees: the damage set grows in the ply's frame, the section's
    axes turned by 30 degrees; the same ply described at 0 degrees in axes
    turned by beta + 30 grows the same set, and the initialisation step
    finds the point inside it (each half-axis sqrt(2) (1 + 1e-12) times the
    point's coordinate, or half the other where larger)."""
    grown = []
    for angle, turn in ((30.0, beta), (0.0, beta + 30.0)):
        setup(kinds=(4, 1, 4, 0), angles=(angle, 0.0, 0.0))
        t = math.radians(turn)
        axes = F([[math.cos(t), -math.sin(t), 0.0], [math.sin(t), math.cos(t), 0.0], [0.0, 0.0, 1.0]])
        statev = record()
        statev[9 - 1] = 1.0
        xyz = np.array([3.0, 1.0, 0.0])
        top.gen_damage(np.zeros(7), statev.copy(), axes, EYE, CELENT, TIME, 0.1, NAME, 1, 1, 1, 1, 3, 1, xyz)
        grown.append(np.array(dd.matrixdds[:2, 0, 0]))
        p = math.radians(beta + 30.0)
        local = [math.cos(p) * xyz[0] + math.sin(p) * xyz[1], -math.sin(p) * xyz[0] + math.cos(p) * xyz[1]]
        tx, ty = np.sqrt(2.0) * (1 + 1e-12) * np.abs(local)
        np.testing.assert_allclose(grown[-1], [max(tx, 0.5 * ty), max(ty, 0.5 * tx)], rtol=1e-12)
        _, s = top.gen_damage(np.zeros(7), record(), axes, EYE, CELENT, TIME, 0.1, NAME, 1, 1, 1, 1, 4, 1,
                              0.99 * xyz)
        assert slot(s, 9) == 1.0
        end_job()
    np.testing.assert_allclose(grown[0], grown[1], rtol=1e-12)


def test_structural_response_raises_the_section_point_count():
    setup(kinds=(0, 2))
    ed.nelem = 2
    ed.elemlist = F([11, 12], np.int32)
    sd.nsectionpoints = F([1, 1], np.int32)
    for kspt, kinc, npt in [(3, 1, 1), (2, 1, 1), (5, 2, 1), (7, 1, 2)]:
        call(record(), kstep=2, kinc=kinc, npt=npt, kspt=kspt, noel=12)
    np.testing.assert_array_equal(sd.nsectionpoints, [1, 3])


def test_first_increment_of_the_first_step_records_sensors_and_frames():
    setup(kinds=(0, 1))
    ld.nimp = 1
    ld.dprops = F(np.zeros((12, 1)))
    ld.dprops[1:4, 0] = [0.0, 0.0, 10.0]
    table = np.full(16, 0.0)
    table[13:16] = [2.0, 4.0, 1.0]
    call(record(), kstep=1, layer=2, noel=4, coord=(0.0, 0.0, 1.0), table=table)   # layer 2: no sensor update
    assert ld.dprops[4, 0] == 0.0
    call(record(), kstep=1, kinc=2, noel=4, coord=(0.0, 0.0, 1.0), table=table)    # second increment
    assert ld.dprops[4, 0] == 0.0
    call(record(), kstep=1, noel=4, coord=(0.0, 0.0, 1.0), table=table)
    np.testing.assert_array_equal(ld.dprops[4:11, 0], [4.0, 9.0, 0.0, 1.0, 2.0, 1.0, 2.0])
    # The element frame was recorded at integration point 1.
    _, ierror = _taviro.elementhandling.getelementreferencedata(1)
    assert ierror == 0


@pytest.mark.parametrize("kinds, recorded", [((0,), False), ((0, 1), True), ((0, 2), False)])
def test_section_point_pairs_follow_the_kind_of_the_second_step(kinds, recorded):
    # Layer 2 records no element label; only a (label, section point) pair,
    # which needs a second step of a kind other than structural response.
    setup(kinds=kinds)
    call(record(), kstep=1, layer=2, kspt=3)
    assert (_taviro.elementhandling.getelementreferencedata(1)[1] == 0) == recorded


def test_frames_are_not_recorded_beyond_the_first_point_or_increment():
    setup(kinds=(0,))
    call(record(), kstep=1, npt=2)
    call(record(), kstep=1, kinc=2)
    call(record(), kstep=2)
    assert _taviro.elementhandling.getelementreferencedata(1)[1] == -1


# ------------------------------------------------------------ section stresses

def element_tables(nplies=3, nsp=3, kind=4, nelem=1):
    """One listed element (label 5) with section stress tables filled with
    distinct values."""
    ed.nelem = nelem
    ed.elemlist = F(np.arange(5, 5 + nelem), np.int32)
    ed.elemkind = F(np.full(nelem, kind), np.int32)
    sd.nsectionpoints = F(np.full(nelem, nsp), np.int32)
    n = nsp * nplies
    rng = np.random.default_rng(4)
    sd.sestress = F(rng.uniform(-20, 20, (6, n, 4, nelem)))
    sd.tnormalstress = F(rng.uniform(-20, 20, (2 * nplies + 1, nelem)))
    sd.tshearstress = F(rng.uniform(-20, 20, (n, 2, 4, nelem)))


@pytest.mark.parametrize("kspt, z, interface", [(3, 5, True), (2, 4, False), (1, 3, False)])
def test_through_thickness_stresses_of_a_section_point(kspt, z, interface):
    setup(kinds=(0, 1), pf=(0, 0, 0, 5, 0))
    element_tables()
    npt, layer = 2, 2
    f, s = call(record(), kstep=2, npt=npt, layer=layer, kspt=kspt, noel=5)
    p = (layer - 1) * 3 + kspt
    expected = sd.sestress[:, p - 1, npt - 1, 0].copy()
    expected[2] = sd.tnormalstress[z - 1, 0]
    expected[4] = sd.tshearstress[p - 1, 1, npt - 1, 0]
    expected[5] = sd.tshearstress[p - 1, 0, npt - 1, 0]
    np.testing.assert_array_equal(s[:6], expected)
    assert slot(s, 23) == 1.0 and eh.errstat == 0
    if interface:
        def ply(q, zz):
            v = sd.sestress[:, q - 1, npt - 1, 0].copy()
            v[2] = sd.tnormalstress[zz - 1, 0]
            v[4] = sd.tshearstress[q - 1, 1, npt - 1, 0]
            v[5] = sd.tshearstress[q - 1, 0, npt - 1, 0]
            return v
        lower, upper = ply(2 * 3 - 1, 4), ply(3 * 3 - 1, 6)
        fd, rd = _taviro.damage.delamination(expected[2], lower, upper, md.peprops[:9], md.psprops[:10],
                                             sd.plyorientation, sd.plythickness, layer, 1, 5)
        assert rd > 0.0
        assert (slot(s, 10), slot(s, 16)) == (fd, rd)
    else:
        assert (slot(s, 10), slot(s, 16)) == (0.0, 0.0)


def test_the_recovery_fills_the_element_slices_the_point_reads():
    setup(kinds=(0, 1), angles=(0.0, 90.0, 0.0), pf=(0, 0, 0, 5, 0))
    element_tables(kind=4)
    lam = _taviro.laminate
    ids, ori, thk = md.matidlist, sd.plyorientation, sd.plythickness
    plyel = F(md.peprops[:9])
    sd.plyzcoord = lam.getsectionzcoord(ids, thk)
    sd.sefmatrix = lam.getsectionfmatrix(ids, ori, thk, F(sd.plyzcoord), plyel)
    sd.sehmatrix = lam.getsectionhmatrix(ids, ori, thk, plyel)
    sd.seflags = F([[1], [1]], np.int32)
    sd.tnormalstress[:] = 0.0
    sd.tshearstress[:] = 0.0
    ed.elemcurvatures = F(np.zeros((2, 1)))
    corners = np.array([[-1, -1], [1, -1], [1, 1], [-1, 1], [0, -1], [1, 0], [0, 1], [-1, 0]], float)
    nd.nodalcoords = F(np.vstack([corners.T, np.zeros((1, 8))])[:, :, None])
    motion = np.zeros((5, 8))
    motion[2] = 0.01 * corners[:, 0] ** 2 + 0.004 * corners[:, 1] ** 2     # w
    nd.nodesmotion = F(motion[:, :, None])
    args = [F(sd.tnormalstress), F(sd.tshearstress), F(nd.nodalcoords), F(nd.nodesmotion), F(sd.sestress),
            F(sd.sehmatrix), F(sd.sefmatrix), F(ori), F(thk), F(sd.plyzcoord), plyel, F(sd.nsectionpoints),
            F(ed.elemcurvatures), F(ed.elemkind), F(ids), 1, 2, 1, 1, 1]
    tn, ts = _taviro.elementhandling.getshelltransversestresses(*args)
    assert np.any(tn != 0.0) and np.any(ts[:, :, 1, 0] != 0.0)
    _, s = call(record(), kstep=2, npt=2, layer=2, kspt=3, noel=5)
    np.testing.assert_array_equal(sd.tnormalstress, tn)
    np.testing.assert_array_equal(sd.tshearstress, ts)
    p = 6
    assert (s[2], s[4], s[5]) == (tn[4, 0], ts[p - 1, 1, 1, 0], ts[p - 1, 0, 1, 0])
    assert slot(s, 16) > 0.0


def test_zero_recovery_slices_leave_the_section_point_stress():
    setup(kinds=(0, 1))
    element_tables()
    sd.tnormalstress[:] = 0.0
    sd.tshearstress[:, 0, 1, 0] = 0.0
    _, s = call(record(), kstep=2, npt=2, layer=1, kspt=2, noel=5)
    expected = sd.sestress[:, 1, 1, 0].copy()
    expected[4] = sd.tshearstress[1, 1, 1, 0]
    np.testing.assert_array_equal(s[:6], expected)
    # An all-zero section stress keeps slots 1 to 6 as they are.
    sd.sestress[:] = 0.0
    sd.tshearstress[:] = 0.0
    _, s = call(record(stress=[1, 2, 3, 4, 5, 6]), kstep=2, npt=2, kspt=2, noel=5)
    np.testing.assert_array_equal(s[:6], [1, 2, 3, 4, 5, 6])


def test_bricks_take_no_recovered_stresses():
    setup(kinds=(0, 1))
    element_tables(kind=10)
    _, s = call(record(), kstep=2, npt=2, layer=1, kspt=2, noel=5)
    np.testing.assert_array_equal(s[:6], sd.sestress[:, 1, 1, 0])


def test_an_unlisted_element_is_looked_up_again():
    setup(kinds=(0, 1), pf=(0, 1, 0, 0, 0))
    element_tables()
    statev = record(stress=[2 * XT, 0, 0, 0, 0, 0])
    _, s = call(statev, kstep=2, noel=99)
    assert slot(s, 23) == -1.0 and slot(s, 8) == 1.0 and eh.errstat == 0
    np.testing.assert_array_equal(s[:6], [2 * XT, 0, 0, 0, 0, 0])
    ed.elemlist[0] = 99
    _, s = call(s, kstep=2, noel=99)
    assert slot(s, 23) == 1.0


class ElementList:
    """A mirror of elemlist and nelem kept by the test (reading the table
    back would hand out a view each time), with the position the damage
    field must find: the first among the first nelem entries, -1 when
    absent."""

    def __init__(self, labels, nelem):
        self.set(labels)
        self.nelem(nelem)

    def set(self, labels):
        self.labels = np.array(labels, np.int32)
        n = len(labels)
        ed.elemlist = F(self.labels, np.int32)
        ed.elemkind = F(np.full(n, 10), np.int32)
        ed.elemnodes = F(np.zeros((8, n)), np.int32)
        sd.nsectionpoints = F(np.zeros(n), np.int32)

    def nelem(self, n):
        self.n = n
        ed.nelem = n

    def position(self, label):
        hit = np.flatnonzero(self.labels[:max(0, min(self.n, len(self.labels)))] == label)
        return int(hit[0]) + 1 if hit.size else -1

    def check(self, probes):
        """Slot 23 of a fresh point in a fatigue step and the section-point
        count raised at increment 1 of a structural-response step."""
        raised = np.zeros(len(self.labels), np.int32)
        for k, label in enumerate(probes):
            want = self.position(label)
            _, s = call(record(), kstep=3, noel=int(label))
            assert slot(s, 23) == want, (label, want)
            call(record(), kstep=2, kspt=k + 1, noel=int(label))
            if want > 0:
                raised[want - 1] = k + 1
        np.testing.assert_array_equal(sd.nsectionpoints, raised)
        sd.nsectionpoints[:] = 0
        assert eh.errstat == 0


def test_element_positions_follow_the_element_list_through_a_job(tmp_path):
    """Positions found for element labels while the list changes within one
    job: written in place by a script, by a script that keeps its view, by
    the element registration and by the listing reader, cut short and
    lengthened by nelem, replaced by a list of another length; labels listed
    twice, beyond nelem, absent; dense and sparse label sets."""
    setup(kinds=(0, 2, 1))
    rng = np.random.default_rng(11)
    labels = rng.integers(1, 40, size=60)                 # dense, many listed twice
    lst = ElementList(labels, 45)
    # Labels just written go first: a stale index would miss them before any
    # other lookup could reveal the change.
    probes = lambda *first: np.concatenate([first, lst.labels, [0, -3, 41, 10**9]]).astype(np.int32)
    lst.check(probes())
    ed.elemlist[7] = 77                                   # a script writes in place
    lst.labels[7] = 77
    lst.check(probes(77))
    lst.nelem(60)
    lst.check(probes())
    lst.nelem(5)
    lst.check(probes())
    lst.nelem(-1)
    lst.check(probes())
    lst.nelem(50)
    view = ed.elemlist                                    # kept: writes through it come later
    lst.check(probes())
    view[3] = view[49] = 555
    lst.labels[3] = lst.labels[49] = 555
    lst.check(probes(555))
    del view
    lst.check(probes())
    assert el_register([1, 2, 3, 4], 999, 19) == 20      # the element registration writes position 20
    lst.labels[19] = 999
    lst.check(probes(999))
    sparse = rng.integers(-2**31, 2**31, size=80)         # sparse labels, another length
    sparse[50:60] = sparse[10:20]                          # listed twice
    lst.set(sparse)
    lst.check(probes())
    lst.set(lst.labels[::-1])                             # the same length and storage size, new order
    lst.check(probes())

    # The listing reader fills the existing tables in place.
    lst.set([1, 2, 3])
    lst.nelem(3)
    lst.check([1, 2, 3, 4])
    grid = [(1, 0.0, 0.0, 0.0), (2, 1.0, 0.0, 0.0), (3, 1.0, 1.0, 0.0), (4, 0.0, 1.0, 0.0)]
    text = ["                              E L E M E N T   D E F I N I T I O N S", "",
            " NUMBER  TYPE      PROPERTY   NODES FORMING ELEMENT", ""]
    text += [f"{lab:8d} S4R      {1:6d}      1      2      3      4" for lab in (3, 9, 1)]
    text += ["", "                                 N O D E   D E F I N I T I O N S", "",
             "    NODE NUMBER    COORDINATES", ""]
    text += [f"{n[0]:10d} " + " ".join(f"{v:14.6E}" for v in n[1:]) for n in grid]
    (tmp_path / "job.dat").write_text("\n".join(text + ["", "   END OF DATA"]) + "\n")
    _taviro.iohandling.getabqdatafromfile(str(tmp_path / "job.dat"))
    assert ed.nelem == 3
    lst.labels = np.array([3, 9, 1], np.int32)
    lst.check([9, 1, 2, 3])


def el_register(nodes, label, iele):
    return _taviro.elementhandling.getabqelementconnectivity(F(nodes, np.int32), label, "S4R", iele)


@pytest.mark.parametrize("change", ["kspt", "npt", "position", "short_shear"])
def test_indices_beyond_the_section_tables_record_an_error(change):
    setup(kinds=(0, 1), pf=(0, 1, 0, 0, 0))
    element_tables()
    statev = record(stress=[2 * XT, 0, 0, 0, 0, 0])
    kw = dict(kstep=2, npt=2, layer=3, kspt=2, noel=5)
    if change == "kspt":
        kw["kspt"] = 4                 # p = 10 beyond the 9 stacked points
    elif change == "npt":
        kw["npt"] = 5                  # beyond the 4 integration points
    elif change == "position":
        statev[23 - 1] = 7.0           # an element position the list does not have
    else:
        sd.tshearstress = F(np.ones((4, 2, 4, 1)))
    f, s = call(statev, **kw)
    assert error() == (-2, MSG_TABLES)
    # No section data: the failure evaluation runs on slots 1 to 6 as they stand.
    np.testing.assert_array_equal(s[:6], [2 * XT, 0, 0, 0, 0, 0])
    assert slot(s, 8) == 1.0 and f[1] == 1.0


def test_brick_lengths_are_computed_once_and_when_the_length_changes():
    setup(kinds=(0, 1))
    element_tables(kind=10)
    box = np.array([[0, 0, 0], [2, 0, 0], [2, 3, 0], [0, 3, 0], [0, 0, 5], [2, 0, 5], [2, 3, 5], [0, 3, 5]], float)
    nd.nodalcoords = F(box.T[:, :, None])
    ed.elemlength = F(np.full((3, 1), -1.0))
    _, s = call(record(), kstep=2, noel=5)
    np.testing.assert_allclose(ed.elemlength[:, 0], [2.0, 3.0, 5.0], rtol=1e-15)
    ed.elemlength[:, 0] = 9.0
    _, s = call(s, kstep=2, noel=5)                  # same length: kept
    np.testing.assert_array_equal(ed.elemlength[:, 0], 9.0)
    s[35 - 1] = 0.25                                  # the solver's length changed
    call(s, kstep=2, noel=5)
    np.testing.assert_allclose(ed.elemlength[:, 0], [2.0, 3.0, 5.0], rtol=1e-15)


def crack_band_setup():
    setup(kinds=(0, 1), pf=(0, 0, 1, 0, 0), pe=(1, 1, 2, 1, 1))
    md.pdprops[0, :, :] = 40.0
    md.pfprops[1:5, :, :] = np.array([0.2, 0.8, 0.5, 0.6])[:, None, None]


def test_crack_band_from_the_section_tables():
    crack_band_setup()
    element_tables(kind=10)
    sd.sestrain = F(np.random.default_rng(5).uniform(0.001, 0.01, sd.sestress.shape))
    ed.elemlength = F([[1.5], [2.0], [0.5]])
    sd.sestress[1, 1, 1, 0] = 3 * YT       # the point fails in the matrix
    f, s = call(record(), kstep=2, npt=2, kspt=2, noel=5)
    # The fracture plane is found in this call and the crack band starts at once.
    assert slot(s, 9) == 1.0 and slot(s, 24) == pytest.approx(math.radians(40.0), rel=1e-15)
    voigt = [0, 1, 2, 5, 4, 3]
    sn, en = sd.sestress[:, 1, 1, 0].copy(), sd.sestrain[:, 1, 1, 0].copy()
    props = np.array([slot(s, 25), 0.2, 0.8, 0.5, 0.6])
    bogen = _taviro.degradation.bogenfelddegradation
    d0, state = bogen(np.full(4, -1.0), sn[voigt], en[voigt], ed.elemlength[:, 0], props, 3)
    np.testing.assert_array_equal(s[26:30], state)
    assert d0 == 0.0 and f[6] == 0.0 and f[5] == slot(s, 25) / math.pi and slot(s, 20) == 1.0
    sd.sestrain[:, 1, 1, 0] *= 3.0
    d1, _ = bogen(state, sn[voigt], 3.0 * en[voigt], ed.elemlength[:, 0], props, 3)
    f, s = call(s, kstep=2, npt=2, kspt=2, noel=5)
    assert d1 > 0.0 and f[6] == min(d1, 0.995) and slot(s, 20) == 1.0 - f[6]


def test_crack_band_from_the_explicit_table():
    crack_band_setup()
    table = np.zeros(16)
    table[1:7] = [0, 3 * YT, 0, 0, 0, 0]          # Voigt
    table[7:13] = [0, 0.004, 0, 0, 0, 0.001]
    table[13:16] = [1.0, 1.0, 0.5]
    _, s = call(record(), kstep=2, table=table)
    state = s[26:30].copy()
    assert np.all(state != -1.0) and slot(s, 35) == 1.0
    table[7:13] *= 4.0
    d, _ = _taviro.degradation.bogenfelddegradation(state, table[1:7], table[7:13], table[13:16],
                                                    np.array([slot(s, 25), 0.2, 0.8, 0.5, 0.6]), 3)
    f, s = call(s, kstep=2, table=table)
    assert d > 0.0 and f[6] == min(d, 0.995)


def section_from_ply(nye, angle, engineering=False):
    """A ply-axes stress (or strain with engineering shears), Nye order, in
    the section's axes of a ply at `angle` degrees: S = R S' R^T."""
    a = math.radians(angle)
    c, s = math.cos(a), math.sin(a)
    r = np.array([[c, -s, 0], [s, c, 0], [0, 0, 1]])
    v = np.array(nye, float)
    h = 0.5 if engineering else 1.0
    t = np.array([[v[0], h * v[3], h * v[4]], [h * v[3], v[1], h * v[5]], [h * v[4], h * v[5], v[2]]])
    t = r @ t @ r.T
    return np.array([t[0, 0], t[1, 1], t[2, 2], t[0, 1] / h, t[0, 2] / h, t[1, 2] / h])


@pytest.mark.parametrize("angle", [90.0, 30.0])
def test_crack_band_takes_the_table_into_the_ply_axes(angle):
    """The table's stress and strain in the section's axes of a ply at
    `angle`: the crack band receives them in the ply's own axes (the values
    of the 0-degree case)."""
    crack_band_setup()
    sd.plyorientation[:] = angle
    ply_s, ply_e = [0, 3 * YT, 0, 10.0, 0, 5.0], [0, 0.004, 0, 0.001, 0, 0.0005]   # Nye
    voigt = [0, 1, 2, 5, 4, 3]
    table = np.zeros(16)
    table[1:7] = section_from_ply(ply_s, angle)[voigt]
    table[7:13] = section_from_ply(ply_e, angle, engineering=True)[voigt]
    table[13:16] = [1.0, 1.0, 0.5]
    _, s = call(record(), kstep=2, table=table)
    np.testing.assert_allclose(s[:6], ply_s, rtol=0, atol=1e-12 * 3 * YT)
    state = s[26:30].copy()
    assert np.all(state != -1.0)
    table[7:13] *= 4.0
    d, _ = _taviro.degradation.bogenfelddegradation(state, np.array(ply_s)[voigt], 4.0 * np.array(ply_e)[voigt],
                                                    table[13:16], np.array([slot(s, 25), 0.2, 0.8, 0.5, 0.6]), 3)
    f, s = call(s, kstep=2, table=table)
    assert d > 0.0 and f[6] == pytest.approx(min(d, 0.995), rel=1e-12)


@pytest.mark.parametrize("angle", [0.0, 90.0, 30.0, -120.0])
def test_crack_band_of_a_brick_reads_its_lengths_along_the_ply_axes(angle):
    """A 0.2 x 0.3 x 0.5 box brick (section axes along its edges) whose plies lie
    at `angle`, its section tables holding a ply-axes state in the
    section's axes: the crack band receives the stress and strain in the
    ply's own axes and the brick's lengths along them, a quarter of the
    summed projections of the space diagonals, max(a |cos|, b |sin|) along
    the fibres and max(a |sin|, b |cos|) across them."""
    crack_band_setup()
    sd.plyorientation[:] = angle
    element_tables(kind=10)
    box = 0.1 * np.array([[0, 0, 0], [2, 0, 0], [2, 3, 0], [0, 3, 0], [0, 0, 5], [2, 0, 5], [2, 3, 5], [0, 3, 5]], float)
    nd.nodalcoords = F(box.T[:, :, None])
    ed.elemlength = F(np.full((3, 1), -1.0))
    ply_s, ply_e = [0, 3 * YT, 0, 10.0, 0, 5.0], [0, 0.004, 0, 0.001, 0, 0.0005]   # Nye
    sd.sestrain = F(np.zeros(sd.sestress.shape))
    sd.sestress[:, 1, 1, 0] = section_from_ply(ply_s, angle)
    sd.sestrain[:, 1, 1, 0] = section_from_ply(ply_e, angle, engineering=True)
    f, s = call(record(), kstep=2, npt=2, kspt=2, noel=5)
    assert error()[0] == 0
    np.testing.assert_allclose(ed.elemlength[:, 0], [0.2, 0.3, 0.5], rtol=1e-15)   # the section's axes
    c, t = abs(math.cos(math.radians(angle))), abs(math.sin(math.radians(angle)))
    lengths = np.array([max(0.2 * c, 0.3 * t), max(0.2 * t, 0.3 * c), 0.5])
    voigt = [0, 1, 2, 5, 4, 3]
    props = np.array([slot(s, 25), 0.2, 0.8, 0.5, 0.6])
    bogen = _taviro.degradation.bogenfelddegradation
    _, state = bogen(np.full(4, -1.0), np.array(ply_s)[voigt], np.array(ply_e)[voigt], lengths, props, 3)
    np.testing.assert_allclose(s[26:30], state, rtol=1e-12)
    state = s[26:30].copy()
    sd.sestrain[:, 1, 1, 0] *= 3.0
    f, s = call(s, kstep=2, npt=2, kspt=2, noel=5)
    d, _ = bogen(state, np.array(ply_s)[voigt], 3.0 * np.array(ply_e)[voigt], lengths, props, 3)
    assert 0.0 < d < 0.995 and f[6] == pytest.approx(d, rel=1e-12)
    if angle != 0.0:   # the section's lengths give another final strain
        _, other = bogen(np.full(4, -1.0), np.array(ply_s)[voigt], np.array(ply_e)[voigt], [0.2, 0.3, 0.5], props,
                         3)
        assert abs(other[3] - state[3]) > 1e-3 * state[3]


def test_vusdfld_dmg_hands_the_crack_band_engineering_shear_strains():
    """The explicit solver's strains carry tensor shears; the crack band
    starts from the engineering ones, as from an implicit job's strains."""
    crack_band_setup()
    stress = np.array([[0, 3 * YT, 0, 0, 0, 0]])                # cyclic (11, 22, 33, 12, 23, 13)
    tensor = np.array([[0, 0.004, 0, 0.001, 0.0005, 0.0002]])
    lengths = np.array([[1.0, 1.0, 0.5]])
    statenew, _ = vusdfld(2, stress, tensor, record()[None, :], np.zeros((1, 7)), charlength=lengths)
    assert error()[0] == 0
    voigt_stress = stress[0, [0, 1, 2, 4, 5, 3]]
    engineering = tensor[0, [0, 1, 2, 4, 5, 3]] * [1, 1, 1, 2, 2, 2]
    props = np.array([slot(statenew[0], 25), 0.2, 0.8, 0.5, 0.6])
    _, state = _taviro.degradation.bogenfelddegradation(np.full(4, -1.0), voigt_stress, engineering, lengths[0],
                                                        props, 3)
    np.testing.assert_array_equal(statenew[0, 26:30], state)


def crack_band_energy(length_mm, unit, samples=200):
    """Energy per unit crack area of the crack band of a point whose explicit
    table carries the element lengths: the crack-face traction norm, linear
    up to the onset (slots 27, 28) and (1 - field 7) times that line beyond
    it, integrated over the equivalent crack-face strain, times the band
    length of the fracture plane (slot 25).  Also the mixed-mode fracture
    energy (slot 29)."""
    s_unit, g_unit, l_unit = unit
    end_job()
    crack_band_setup()
    md.peprops[[0, 1, 2, 6, 7, 8], :, :] *= s_unit
    md.psprops[...] *= s_unit
    md.pfprops[1:5, :, :] *= g_unit
    md.pelimits[...] = 1.0  # the crack band may reach full damage
    length = length_mm * l_unit
    table = np.zeros(16)
    table[1:7] = np.array([0, 3 * YT, 0, 0, 0, 0]) * s_unit  # Voigt
    strain = np.array([0, 5e-4, 0, 0, 0, 1.25e-4])
    table[7:13] = strain
    table[13:16] = length
    _, onset = call(record(), kstep=2, table=table)
    assert error()[0] == 0
    eps0, sig0, g, eps1 = onset[26:30]
    t1 = eps1 / eps0
    t = np.concatenate([np.linspace(1.0, t1, samples), np.linspace(t1, 1.5 * t1, samples)[1:]])
    d = []
    for x in t:
        table[7:13] = x * strain
        d.append(call(onset.copy(), kstep=2, table=table)[0][6])
    traction = (1.0 - np.array(d)) * sig0 * t
    work = 0.5 * sig0 * eps0 + np.sum(0.5 * (traction[1:] + traction[:-1]) * np.diff(t)) * eps0
    phi = slot(onset, 25)
    band = length / abs(math.cos(phi))
    if band > math.hypot(length, length):
        band = length / abs(math.sin(phi))
    return work * band, g


@pytest.mark.parametrize("length_mm", [0.5, 2.0])
def test_crack_band_dissipates_alike_in_millimetres_and_metres(length_mm):
    # The model in metres: moduli and strengths times 1e6, fracture energies
    # times 1e3, element lengths times 1e-3, strains alike.
    mm, g_mm = crack_band_energy(length_mm, (1.0, 1.0, 1.0))
    m, g_m = crack_band_energy(length_mm, (1e6, 1e3, 1e-3))
    assert mm == pytest.approx(g_mm, rel=1e-12)
    assert m / 1e3 == pytest.approx(mm, rel=1e-12)
    assert g_m / 1e3 == pytest.approx(g_mm, rel=1e-14)


# ------------------------------------------------------------ random sequences

@settings(max_examples=40, deadline=None)
@given(st.lists(st.tuples(st.integers(1, 6), st.integers(1, 3), st.sampled_from([0, 5, 7]),
                          st.lists(st.floats(-3000, 3000), min_size=6, max_size=6),
                          st.floats(0.0005, 0.05), st.booleans()),
                min_size=1, max_size=12))
def test_flags_never_fall_and_factors_never_rise(calls):
    end_job()
    eh.rsxerr(True)
    crack_band_setup()
    md.pfflags[:, :, :] = np.array([1, 1, 1, 0, 0])[:, None, None]
    jd.nsteps = 6
    jd.stepid = F([0, 1, 3, 4, 5, 2], np.int32)
    damage_event(3, "matrixdds", (2.0, 1.0))
    s = record()
    prev = None
    for kstep, kinc, nfield, stress, strain, with_table in calls:
        table = None
        if with_table:
            table = np.zeros(16)
            table[1:7] = stress
            table[7:13] = strain
            table[13:16] = [1.0, 1.0, 1.0]
        else:
            s[:6] = stress
        _, s = call(s, kstep=kstep, kinc=kinc, nfield=nfield, coord=(0.5, 0.2, 0.0), table=table)
        if prev is not None:
            assert np.all(s[6:12] >= prev[6:12])
            assert s[18] <= prev[18] and s[19] <= prev[19]
            if prev[23] != -1.0:
                assert (s[23], s[24]) == (prev[23], prev[24])
        assert s[17] <= 1.0 and s[18] == 1.0
        prev = s.copy()


# ------------------------------------------------------------ the solver entries

def test_usdfld_dmg_is_gen_damage_without_a_table():
    setup(kinds=(0, 1), pf=(1, 1, 1, 0, 0))
    statev = record(stress=[2 * XT, 0.5 * YT, 0, 10.0, 0, 0])
    f1, s1 = call(statev.copy(), kstep=2, layer=2, kspt=3, npt=2, noel=8)
    f2, s2, pnewdt = top.usdfld_dmg(np.zeros(7), statev.copy(), 0.75, EYE, EYE, CELENT, TIME, 0.1, NAME, "ORI", 8, 2,
                                    2, 3, 2, 1, 3, 3, np.zeros(3), np.zeros(1, np.int32), np.zeros(1, np.int32), 0, 0)
    np.testing.assert_array_equal(f1, f2)
    np.testing.assert_array_equal(s1, s2)
    assert pnewdt == 0.75


def vusdfld(kstep, stress, strain, stateold, field, steptime=0.2, dt=0.1, ndir=3, nshr=3, charlength=None,
            coord=None, temp=None):
    nb = stateold.shape[0]
    charlength = np.tile([1.5, 2.5, 3.5], (nb, 1)) if charlength is None else charlength
    coord = np.zeros((nb, 3)) if coord is None else coord
    temp = np.full(nb, 20.0) if temp is None else temp
    direct = np.asfortranarray(np.tile(np.eye(3), (nb, 1, 1)))
    return top.vusdfld_dmg(ndir, nshr, np.arange(5, 5 + nb, dtype=np.int32), 2, 1, 2, kstep, temp, steptime,
                           steptime, dt, NAME, F(coord), direct, direct, F(charlength), np.zeros(1), F(stateold),
                           F(stress), F(strain), F(field))


def test_vusdfld_dmg_passes_each_point_with_its_table():
    setup(kinds=(0, 1), pf=(1, 1, 1, 0, 0))
    element_tables(kind=4, nelem=3)
    for a in (sd.sestress, sd.tnormalstress, sd.tshearstress):
        a[...] = 0.0
    rng = np.random.default_rng(7)
    cyc = rng.uniform(-3000, 3000, (3, 6))
    strain = rng.uniform(-0.01, 0.01, (3, 6))
    stateold = np.zeros((3, 44))
    stateold[:, :4] = [1, 2, 3, 4]
    field = np.full((3, 7), 9.0)
    statenew, fnew = vusdfld(2, cyc, strain, stateold, field)
    nye = cyc[:, [0, 1, 2, 3, 5, 4]]       # cyclic (11, 22, 33, 12, 23, 13) to (11, 22, 33, 12, 13, 23)
    np.testing.assert_array_equal(statenew[:, :4], stateold[:, :4])
    for k in range(3):
        # the solver's tensor shear strains enter the table as engineering ones
        engineering = strain[k, [0, 1, 2, 4, 5, 3]] * [1, 1, 1, 2, 2, 2]
        table = np.concatenate([[20.0], cyc[k, [0, 1, 2, 4, 5, 3]], engineering, [1.5, 2.5, 3.5]])
        f, s = top.gen_damage(np.full(7, 9.0), stateold[k].copy(), EYE, EYE, 1.5, np.array([0.2, 0.2]), 0.1, NAME,
                              5 + k, 2, 1, 2, 2, 2, np.zeros(3), table=table)
        np.testing.assert_array_equal(statenew[k], s)
        np.testing.assert_array_equal(fnew[k], f)
        np.testing.assert_array_equal(s[4:10], nye[k])
        assert slot(s, 35) == 1.5 and slot(s, 23) == k + 1
        # The explicit stress is stored for the section point (p = 2).
        np.testing.assert_array_equal(sd.sestress[:, 1, 1, k], nye[k])


def test_vusdfld_dmg_rows_of_fewer_components():
    setup(kinds=(0, 1), pf=(0, 0, 0, 0, 0))
    stress = np.array([[10.0, 20.0, 30.0]])       # 11, 22, 12 (plane stress)
    strain = np.array([[0.1, 0.2, 0.3]])
    statenew, _ = vusdfld(2, stress, strain, np.zeros((1, 40)), np.zeros((1, 5)), ndir=2, nshr=1)
    np.testing.assert_array_equal(statenew[0, :6], [10.0, 20.0, 0.0, 30.0, 0.0, 0.0])


@pytest.mark.parametrize("steptime, dt, first", [(0.1, 0.1, True), (0.2, 0.1, False), (0.05, 0.1, True),
                                                 (0.3, 0.1, False), (0.0, 0.0, False)])
def test_vusdfld_dmg_estimates_the_increment(steptime, dt, first):
    setup(kinds=(0, 1))
    ld.nimp = 1
    ld.dprops = F(np.zeros((12, 1)))
    vusdfld(1, np.zeros((1, 6)), np.zeros((1, 6)), np.zeros((1, 40)), np.zeros((1, 1)), steptime=steptime, dt=dt)
    assert (ld.dprops[4, 0] == 5.0) == first


def test_vusdfld_dmg_without_points_or_state():
    setup()
    statenew, f = vusdfld(2, np.zeros((0, 6)), np.zeros((0, 6)), np.zeros((0, 40)), np.zeros((0, 7)))
    assert statenew.shape == (0, 40)
    statenew, f = vusdfld(2, np.ones((2, 6)), np.ones((2, 6)), np.zeros((2, 0)), np.full((2, 7), 3.0))
    np.testing.assert_array_equal(f, 3.0)


# ------------------------------------------------------------ a whole job

DECK = """*Heading
*Step, name=Init, ZQV_INITIALIZATION
*End Step
*Step, name=Cycles, ZQV_FATIGUE
*End Step
"""
SECTION_CARD = ("++Begin Section, SECID=7\n+Material\n1\n+Orientation\n0 90 0\n+Thickness\n0.25\n"
                "++End Section\n")
MATERIAL_CARD = ("++Begin Material, MATID=1\n+Elastic\n140000 9000 9000 0.3 0.3 0.45 4600 4600 3100\n"
                 "+Strength\n2000 50 50 1200 200 200 80 80 60 90\n+Failure\n0 1 0 0 0\n"
                 "+Failure, TYPE=EVOLUTION\n1 1 1 1 1\n++End Material\n")
DAMAGE_CARD = ("++Begin Damage, DMGID=1\n+Position\n0 0 0 0\n+Abstraction, Fiber\n1 6.0 3.0 0\n1 6.0 3.0 0\n"
               "1 6.0 3.0 0\n++End Damage\n")
STEP_CARD = "++Begin Step, STEPID=1\n+Update, TYPE=INC\n1\n++End Step\n"


def stiffness():
    e1, e2, e3, n12, n13, n23, g12, g13, g23 = ELASTIC
    s = np.zeros((6, 6))
    s[:3, :3] = [[1 / e1, -n12 / e1, -n13 / e1], [-n12 / e1, 1 / e2, -n23 / e2], [-n13 / e1, -n23 / e2, 1 / e3]]
    s[3, 3], s[4, 4], s[5, 5] = 1 / g12, 1 / g13, 1 / g23
    return np.linalg.inv(s)


def run_job(tmp_path):
    out = tmp_path / "out"
    out.mkdir(exist_ok=True)
    (tmp_path / "job.pes").write_text(DECK)
    for name, text in [("StepCard", STEP_CARD), ("SectionCard", SECTION_CARD), ("MaterialCard", MATERIAL_CARD),
                       ("DamageCard", DAMAGE_CARD)]:
        (out / f"{name}.zqv").write_text(text)
    jd.jobfilepath = str(tmp_path / "job").ljust(256)
    jd.joboutdir = str(out).ljust(256)
    top.uexternaldb_iocontrol(0, 0, TIME, 0.0, 0, 0)
    assert eh.errstat == 0 and (sd.nplies, sd.nsec) == (3, 1)

    # 2 elements x 4 points x 3 plies; element 1 lies inside the fibre ellipse,
    # element 2 outside.
    points = [(e, p, l) for e in (1, 2) for p in (1, 2, 3, 4) for l in (1, 2, 3)]
    coords = {1: (1.0, 0.5, 0.0), 2: (20.0, 20.0, 0.0)}
    state = {}
    for e, p, l in points:
        state[e, p, l] = top.gen_sdvini(np.zeros(40), np.array(coords[e]), e, p, l, 1)
        assert state[e, p, l][39] == BIG
    name = "CFRP_S@7@"
    ddsdde = np.zeros((6, 6))
    history = []
    c11 = stiffness()[0, 0]
    deps = 0.004
    for kstep, nincs in [(1, 1), (2, 6)]:
        for kinc in range(1, nincs + 1):
            top.uexternaldb_iocontrol(1, 0, TIME, 0.1, kstep, kinc)
            flags = {}
            for e, p, l in points:
                f, s, _ = top.usdfld_dmg(np.zeros(7), state[e, p, l], 1.0, EYE, EYE, CELENT, TIME, 0.1, name, "", e,
                                         p, l, 1, kstep, kinc, 3, 3, np.array(coords[e]), np.zeros(1, np.int32),
                                         np.zeros(1, np.int32), 0, 0)
                # The material after the field routine: a strain path in the fibre direction.
                stran = np.zeros(6)
                dstran = np.zeros(6)
                if kstep == 2:
                    stran[0] = (kinc - 1) * deps
                    dstran[0] = deps
                stress, s, *_ = top.umat_lamina(np.zeros(6), s, 0.0, 0.0, 0.0, 0.0, np.zeros(6), np.zeros(6), 0.0,
                                                stran, dstran, TIME, 0.1, 20.0, 0.0, np.zeros(1), np.zeros(1), name,
                                                3, 3, np.ones(1), np.array(coords[e]), EYE, 1.0, CELENT, EYE, EYE, e,
                                                p, l, 1, np.array([kstep, 0, 0, 0], np.int32), kinc)
                state[e, p, l] = s
                flags[e, p, l] = (slot(s, 8), f[1])
                assert stress[0] == pytest.approx(c11 * kinc * deps if kstep == 2 else 0.0, rel=1e-10)
            history.append((kstep, kinc, flags))
            top.uexternaldb_iocontrol(2, 0, TIME, 0.1, kstep, kinc)
    assert eh.errstat == 0
    top.uexternaldb_iocontrol(3, 0, TIME, 0.0, 0, 0)
    return state, history, c11 * deps


def test_a_whole_job_through_the_field_routine(tmp_path):
    state, history, dsigma = run_job(tmp_path)
    # Initialisation step: element 1 lies inside the ellipse, element 2 outside.
    _, _, init = history[0]
    for (e, p, l), (flag, field) in init.items():
        assert flag == (1.0 if e == 1 else 0.0) and field == 0.0
    # Fatigue step: the field routine sees the stress of the previous increment;
    # the first increment whose stress reaches Xt is the last without the flag.
    crossing = math.ceil(XT / dsigma)
    for kstep, kinc, flags in history[1:]:
        for (e, p, l), (flag, field) in flags.items():
            expected = 1.0 if e == 1 or kinc > crossing else 0.0
            assert (flag, field) == (expected, expected), (kinc, e, p, l)
    for (e, p, l), s in state.items():
        assert (slot(s, 21), slot(s, 22)) == (l, 1) and s[39] == BIG
        assert slot(s, 14) == pytest.approx((crossing + 1) * dsigma / XT, rel=1e-10)
    # The end of the job freed the tables and the element recordings.
    for mod in ["jobdata", "materialdata", "sectiondata", "nodaldata", "elementdata", "impactdata", "loaddata",
                "damagedata", "bukdata", "shokriehdata"]:
        m = getattr(_taviro, mod)
        for name in dir(m):
            if name.startswith("_") or name in ("processid", "jobfilepath", "joboutdir", "jobname"):
                continue
            v = getattr(m, name)
            if isinstance(v, np.ndarray) and v.ndim >= 1:
                raise AssertionError((mod, name))
    assert _taviro.elementhandling.getelementreferencedata(1)[1] == -1


def test_a_second_job_in_the_same_process_gives_the_same_results(tmp_path):
    first = run_job(tmp_path)
    second = run_job(tmp_path)
    for key in first[0]:
        np.testing.assert_array_equal(first[0][key], second[0][key])
    assert first[1] == second[1]
