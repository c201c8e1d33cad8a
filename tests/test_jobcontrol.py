"""Job start and end (`_taviro.toplevel.uexternaldb_iocontrol`, operations 0,
4 and 3): the step plan and sensors from a deck written by the test, the
records with their start values, the four cards, the section tables, and
the release at the end of the job.

Expectations are written out by hand from the deck and card texts; the
section tables against the laminate routines called with the card's values.
"""
import numpy as np
import pytest

import _taviro
import jobstate

top = _taviro.toplevel
jd, ld, imd, sd, md, dd = (_taviro.jobdata, _taviro.loaddata, _taviro.impactdata, _taviro.sectiondata,
                           _taviro.materialdata, _taviro.damagedata)
eh = _taviro.errorhandling
TIME = np.zeros(2)
MESSAGE = "Cannot process any input file. Execution stops. Please check paths and your inpu"

DECK = """*Heading
** a deck written for the test
*Part, name=plate
*Instance, name=Impactor, part=ball, ZQV_SENSORELEMENT
10.0, 20.0, 5.0
*End Instance
*Step, name=Init, ZQV_INITIALIZATION
*End Step
*Step, name=Load
*End Step
  *Step, name=Indented, zqv_impact
*End Step
*STEP, name=Hit, ZQV_IMPACT, ZQV_FATIGUE, ZQV_SENSORELEMENT
1.5
-2.5 ,3.5
*End Step
*Step, name=Response, ZQV_STRUCTRESPONSE
*Step, name=Relax, ZQV_RELAXATION
*Boundary, ZQV_DIC
*Step, name=Dic, ZQV_DIC
"""
KINDS = [0, 1, 3, 1, 2, 4, 5]
SENSORS = [(10.0, 20.0, 5.0), (1.5, -2.5, 3.5)]

STEP_CARD = "++Begin Step, STEPID=1\n+Update, TYPE=INC\n3\n++End Step\n"
SECTION_CARD = ("++Begin Section, SECID=7\n+Material\n1 1\n+Orientation\n0 90\n+Thickness\n0.5\n"
                "++End Section\n")
MATERIAL_CARD = "++Begin Material, MATID=1\n+Elastic\n140000 9000 9000 0.3 0.3 0.4 5000 5000 3000\n++End Material\n"
DAMAGE_CARD = ("++Begin Damage, DMGID=1\n+Position\n1 2 3 30\n+Abstraction, Delamination\n1 4.0 2.0 0\n"
               "++End Damage\n")


@pytest.fixture(autouse=True)
def clean():
    top.uexternaldb_iocontrol(3, 0, TIME, 0.0, 0, 0)
    eh.rsxerr(True)
    yield
    top.uexternaldb_iocontrol(3, 0, TIME, 0.0, 0, 0)
    jd.jobfilepath = " " * 256
    jd.joboutdir = " " * 256


def set_paths(base, outdir):
    jd.jobfilepath = str(base).ljust(256)
    jd.joboutdir = str(outdir).ljust(256)


def write_job(tmp_path, deck=DECK, cards=True):
    out = tmp_path / "out"
    out.mkdir()
    (tmp_path / "job.pes").write_text(deck)
    (tmp_path / "job.inp").write_text("*Step, name=Other, ZQV_DIC\n")
    if cards:
        for name, text in [("StepCard", STEP_CARD), ("SectionCard", SECTION_CARD), ("MaterialCard", MATERIAL_CARD),
                           ("DamageCard", DAMAGE_CARD)]:
            (out / f"{name}.zqv").write_text(text)
    set_paths(tmp_path / "job", out)


def snapshot():
    return {name: (None if getattr(mod, name) is None else np.array(getattr(mod, name)))
            for mod, names in [(jd, ["stepid"]), (imd, ["cprops"]), (ld, ["dprops"]),
                               (sd, ["sefmatrix", "sehmatrix", "plyzcoord"]), (dd, ["dmgplane", "delamdds"])]
            for name in names}


def test_job_start_from_deck_and_cards(tmp_path):
    write_job(tmp_path)
    top.uexternaldb_iocontrol(0, 0, TIME, 0.0, 0, 0)
    assert eh.errstat == 0
    assert jd.nsteps == 7 and jd.solverid == 1
    np.testing.assert_array_equal(jd.stepid, KINDS)
    assert ld.nimp == 2
    cprops = np.zeros((20, 2))
    cprops[5, :] = 9.80665
    cprops[13, :] = [1, 2]
    cprops[14, :] = 1e-10
    np.testing.assert_array_equal(imd.cprops, cprops)
    dprops = np.zeros((12, 2))
    dprops[1:4, :] = np.array(SENSORS).T
    np.testing.assert_array_equal(ld.dprops, dprops)
    assert _taviro.debugdata.nupdate == 3
    assert (sd.nsec, sd.nplies) == (1, 2)
    # Section tables from the card's values.
    el = np.array([140000, 9000, 9000, 0.3, 0.3, 0.4, 5000, 5000, 3000], float)
    plyel = np.asfortranarray(np.tile(el[:, None, None], (1, 2, 1)))
    ids = np.asfortranarray(np.array([[1], [1]], dtype=np.int32))
    ori = np.asfortranarray([[0.0], [90.0]])
    thk = np.asfortranarray([[0.5], [0.5]])
    lam = _taviro.laminate
    np.testing.assert_allclose(sd.sehmatrix, lam.getsectionhmatrix(ids, ori, thk, plyel), rtol=1e-14)
    np.testing.assert_allclose(sd.sefmatrix, lam.getsectionfmatrix(ids, ori, thk, np.asfortranarray(sd.plyzcoord),
                                                                   plyel), rtol=1e-14)
    assert sd.sehmatrix.any() and sd.sefmatrix.any()
    # Damage card.
    assert dd.ndmg == 1
    np.testing.assert_array_equal(dd.dmgplane[:, 0], [1, 2, 3, 30])
    np.testing.assert_array_equal(dd.delamdds[:, 0, 0], [4, 2, 0])


def test_end_of_job_releases_and_a_second_start_gives_the_same_state(tmp_path):
    write_job(tmp_path)
    top.uexternaldb_iocontrol(0, 0, TIME, 0.0, 0, 0)
    first = snapshot()
    top.uexternaldb_iocontrol(3, 0, TIME, 0.0, 0, 0)
    for mod in ["jobdata", "materialdata", "sectiondata", "nodaldata", "elementdata", "impactdata", "loaddata",
                "damagedata", "bukdata", "shokriehdata"]:
        m = getattr(_taviro, mod)
        for name in dir(m):
            v = getattr(m, name)
            if isinstance(v, np.ndarray) and v.dtype.kind in "if" and v.ndim >= 1 and name != "processid" \
                    and not name.startswith("_"):
                if mod == "jobdata" and name in ("jobfilepath", "joboutdir", "jobname"):
                    continue
                assert v is None, (mod, name)
    top.uexternaldb_iocontrol(4, 0, TIME, 0.0, 0, 0)
    second = snapshot()
    for k in first:
        np.testing.assert_array_equal(first[k], second[k], err_msg=k)


def test_second_start_without_an_end(tmp_path):
    write_job(tmp_path)
    top.uexternaldb_iocontrol(0, 0, TIME, 0.0, 0, 0)
    imd.cprops[0, 0] = 123.0
    top.uexternaldb_iocontrol(0, 0, TIME, 0.0, 0, 0)
    assert eh.errstat == -3
    assert bytes(eh.errstring).decode() == MESSAGE
    assert imd.cprops[0, 0] == 123.0 and ld.nimp == 0
    np.testing.assert_array_equal(jd.stepid, KINDS)
    assert sd.sehmatrix.any()


def test_missing_deck_still_reads_the_cards(tmp_path):
    out = tmp_path / "out"
    out.mkdir()
    (out / "StepCard.zqv").write_text(STEP_CARD)
    set_paths(tmp_path / "nothing", out)
    top.uexternaldb_iocontrol(0, 0, TIME, 0.0, 0, 0)
    assert eh.errstat == -3 and bytes(eh.errstring).decode() == MESSAGE
    assert jd.stepid is None and ld.nimp == 0
    assert _taviro.debugdata.nupdate == 3


def test_inp_deck_when_there_is_no_pes(tmp_path):
    out = tmp_path / "out"
    out.mkdir()
    (tmp_path / "job.inp").write_text("*Step, name=A\n*Step, name=B, ZQV_RELAXATION\n")
    set_paths(tmp_path / "job", out)
    top.uexternaldb_iocontrol(0, 0, TIME, 0.0, 0, 0)
    np.testing.assert_array_equal(jd.stepid, [1, 4])
    assert ld.nimp == 0 and imd.cprops.shape == (20, 0) and ld.dprops.shape == (12, 0)


@pytest.mark.parametrize("after", ["*End Instance\n", "1.0, abc, 2\n", "1.0 2.0\n"])
def test_unreadable_sensor_position(tmp_path, after):
    write_job(tmp_path, deck="*Instance, name=I, ZQV_SENSORELEMENT\n" + after, cards=False)
    top.uexternaldb_iocontrol(0, 0, TIME, 0.0, 0, 0)
    assert eh.errstat == -2
    assert ld.nimp == 1
    np.testing.assert_array_equal(ld.dprops[1:4, 0], 0.0)
    assert imd.cprops[13, 0] == 1.0


def test_paths_at_full_length(tmp_path):
    """A job path of 250 characters: the deck is found with its extension
    after the 256-character field would have cut it."""
    out = tmp_path / "out"
    out.mkdir()
    d = tmp_path
    while len(str(d)) < 200:
        d = d / ("d" * 40)
        d.mkdir()
    base = str(d) + "/" + "j" * (250 - len(str(d)) - 1)
    assert len(base) == 250
    pathlib_base = type(tmp_path)(base)
    pathlib_base.with_name(pathlib_base.name + ".pes").write_text("*Step, name=A, ZQV_IMPACT\n")
    set_paths(base, out)
    top.uexternaldb_iocontrol(0, 0, TIME, 0.0, 0, 0)
    assert eh.errstat == 0
    np.testing.assert_array_equal(jd.stepid, [3])


def test_other_operations_do_nothing(tmp_path):
    for lop in (1, 2, 5, 6, 7, 99):
        top.uexternaldb_iocontrol(lop, 0, TIME, 0.1, 1, 1)
    assert jd.stepid is None and eh.errstat == 0


def test_record_tables_left_with_other_extents(tmp_path):
    """Tables made before the start keep their extents; the start values go
    only where they fit."""
    write_job(tmp_path, cards=False)
    imd.cprops = np.full((20, 1), 7.0)
    ld.dprops = np.full((3, 4), 7.0)
    top.uexternaldb_iocontrol(0, 0, TIME, 0.0, 0, 0)
    assert ld.nimp == 2
    assert imd.cprops.shape == (20, 1) and ld.dprops.shape == (3, 4)
    expect = np.zeros(20)
    expect[[5, 13, 14]] = [9.80665, 1, 1e-10]
    np.testing.assert_array_equal(imd.cprops[:, 0], expect)
    np.testing.assert_array_equal(ld.dprops, 0.0)


# ---------------------------------------------------------------- one job after another

# Job A sets every count and setting a job sets: sensors, debug settings,
# two sections, a resin model, a temperature grid with calibration lines,
# damage events.  Job B names none of them: no step or damage card, no
# +ModelID, one section, no grid.
JOB_A = {
    "StepCard": "++Begin Step, STEPID=1\n+Update, TYPE=INC\n3\n+Debug, TYPE=ELEMENT\n99\n+Debug, TYPE=NODAL\n6\n"
                "+Debug, TYPE=FILE\n1\n+Verbose\n2 7\n++End Step\n",
    "SectionCard": SECTION_CARD + "++Begin Section, SECID=8\n+Material\n2\n+Orientation\n0 45 90\n+Thickness\n0.25\n++End Section\n",
    "MaterialCard": MATERIAL_CARD + "++Begin Material, MATID=2\n+ModelID\n1\n+Temperature\n293 353\n"
                    "+Elastic\n3500 0.35\n+Calibration, TYPE=Secant, T=293\n0 3000 0.01 2800\n"
                    "+Calibration, TYPE=Secant, T=353\n0 2000 0.01 1800\n+Calibration, TYPE=Ratio\n0.5\n"
                    "++End Material\n",
    "DamageCard": DAMAGE_CARD,
}
JOB_B = {
    "SectionCard": "++Begin Section, SECID=3\n+Material\n2\n+Orientation\n0 45\n+Thickness\n0.25\n++End Section\n",
    "MaterialCard": "++Begin Material, MATID=2\n+Elastic\n3500 0.35\n++End Material\n",
}
DECK_B = "*Heading\n*Step, name=Load\n*End Step\n*Step, name=More\n*End Step\n"
EYE = np.asfortranarray(np.eye(3))


def write_cards(folder, deck, cards):
    out = folder / "out"
    out.mkdir(parents=True)
    (folder / "job.inp").write_text(deck)
    for name, text in cards.items():
        (out / f"{name}.zqv").write_text(text)
    set_paths(folder / "job", out)


# The isotropic property set of the resin models 1, 2, 3, 5, 6, 7 (E nu num
# xt np gamma xc/xt A b T at 293 K and at 353 K, degradation).
RESIN_ISO = np.array([3500.0, 0.35, 1e-5, 80.0, 2.0, 15.0, 1.5, 1.0, -0.1, 293.0,
                      2500.0, 0.38, 2e-5, 60.0, 2.4, 25.0, 1.7, 0.9, -0.12, 353.0, 0.05])


def resin_point(noel=1):
    """One increment of the resin material at a point of layer 1: stress,
    state, tangent and the error record."""
    stress, statev = np.zeros(6), np.zeros(22)
    z6 = np.zeros(6)
    out = top.umat_resin(stress, statev, 0.0, 0.0, 0.0, 0.0, z6, z6, 0.0, z6,
                         np.array([0.002, -0.0007, -0.0007, 0.001, 0.0, 0.0]), TIME, 0.1, 313.0, 0.0, np.zeros(1),
                         np.zeros(1), "RESIN".ljust(80), 3, 3, RESIN_ISO, np.zeros(3), EYE, 1.0, 1.0, EYE, EYE, noel,
                         1, 1, 1, np.array([1, 1, 0, 0], np.int32), 1)
    result = {"stress": stress, "statev": np.array(out[0]), "ddsdde": np.array(out[1]),
              "errstat": int(eh.errstat), "message": bytes(eh.errstring).decode()}
    eh.rsxerr(True)
    return result


def job_b(folder):
    """Job B: start, a field routine call and a resin point in the first
    increment, then the state before its end and after it."""
    write_cards(folder, DECK_B, JOB_B)
    top.uexternaldb_iocontrol(0, 0, TIME, 0.0, 0, 0)
    result = {"start": int(eh.errstat)}
    top.uexternaldb_iocontrol(1, 0, TIME, 0.1, 1, 1)
    statev = top.gen_sdvini(np.zeros(40), np.zeros(3), 1, 1, 1, 1)
    field, statev = top.gen_damage(np.zeros(7), statev, EYE, EYE, 1.0, TIME, 0.1, "PLY_L@1@_S@3@".ljust(80), 1, 1,
                                   1, 1, 1, 1, np.zeros(3))
    result.update(field=np.array(field), record=np.array(statev), damage=int(eh.errstat),
                  frames=_taviro.elementhandling.getelementreferencedata(1))
    eh.rsxerr(True)
    result.update({f"resin {k}": v for k, v in resin_point().items()})
    top.uexternaldb_iocontrol(2, 0, TIME, 0.1, 1, 1)
    result.update({f"state {k}": v for k, v in jobstate.whole_state().items()})
    top.uexternaldb_iocontrol(3, 0, TIME, 0.0, 0, 0)
    result.update({f"after {k}": v for k, v in jobstate.whole_state().items()})
    return result


def test_a_second_job_runs_as_in_a_fresh_process(tmp_path):
    """Job A, its end, then job B in one process gives the state and the
    results of job B run alone in a new interpreter (only the explicit step
    count may stay)."""
    write_cards(tmp_path / "a", DECK, JOB_A)
    top.uexternaldb_iocontrol(0, 0, TIME, 0.0, 0, 0)
    assert int(eh.errstat) == 0
    assert (int(_taviro.debugdata.edebug), int(md.modelid), int(ld.nimp), int(sd.nsec)) == (99, 1, 2, 2)
    for kinc in (1, 2):
        top.uexternaldb_iocontrol(1, 0, TIME, 0.1, 2, kinc)
        a = resin_point()
        top.uexternaldb_iocontrol(2, 0, TIME, 0.1, 2, kinc)
    assert a["errstat"] == 0       # model 1
    top.uexternaldb_iocontrol(3, 0, TIME, 0.0, 0, 0)

    after_a = job_b(tmp_path / "b")
    alone = jobstate.in_fresh_process("test_jobcontrol", "job_b", tmp_path / "alone")
    assert jobstate.differences(after_a, alone) == []
    # job B has no +ModelID: model 0, which reads another property set
    assert alone["resin errstat"] == -2 and alone["state materialdata.modelid"] == 0
    assert alone["damage"] == 0 and alone["frames"][1] == 0   # the point's frame recorded
    assert "GetResinPlasticProperties" in alone["resin message"]


def test_a_value_set_by_hand_after_the_end_stays(tmp_path):
    """The end of a job resets what job start and the readers set; a value a
    script sets afterwards is kept by the next job start."""
    write_cards(tmp_path, DECK, JOB_A)
    top.uexternaldb_iocontrol(0, 0, TIME, 0.0, 0, 0)
    top.uexternaldb_iocontrol(3, 0, TIME, 0.0, 0, 0)
    assert (int(md.modelid), int(_taviro.debugdata.edebug), int(sd.nsec), int(jd.nsteps)) == (0, 0, 0, 0)
    md.modelid = 4
    (tmp_path / "out" / "MaterialCard.zqv").write_text(MATERIAL_CARD)   # no +ModelID
    top.uexternaldb_iocontrol(0, 0, TIME, 0.0, 0, 0)
    assert int(md.modelid) == 4
