"""An explicit job from start to end through `_taviro.toplevel.vexternaldb_iocontrol`
(codes 0 to 6) over an initialisation step and a fatigue step, with the
displacement hook and the reference recordings of the field routine in
between.  Listing, deck, cards and message file are written by the test.
"""
import numpy as np
import pytest

import _taviro
import jobstate

top = _taviro.toplevel
jd, sd, ed, nd, shok = _taviro.jobdata, _taviro.sectiondata, _taviro.elementdata, _taviro.nodaldata, \
    _taviro.shokriehdata
el, eh = _taviro.elementhandling, _taviro.errorhandling
TIME = np.zeros(2)

LISTING = """   solver data listing

                              E L E M E N T   D E F I N I T I O N S

 NUMBER  TYPE      PROPERTY   NODES FORMING ELEMENT

       1 S4R           1      1      2      5      4
       2 S4R           1      2      3      6      5

                                 N O D E   D E F I N I T I O N S

    NODE NUMBER    COORDINATES

         1   0.0 0.0 0.0
         2   1.0 0.0 0.0
         3   2.0 0.0 0.0
         4   0.0 1.0 0.0
         5   1.0 1.0 0.0
         6   2.0 1.0 0.0

   END OF DATA
"""
DECK = "*Heading\n*Step, name=Init, ZQV_INITIALIZATION\n*End Step\n*Step, name=Life, ZQV_FATIGUE\n*End Step\n"
# Update interval 5; cycle parameters of the two steps, the second fed from
# the message file.
STEP_CARD = "++Begin Step\n+Update, TYPE=INC\n5\n+Cycle, TYPE=DIRECT\n0 0 0\n0 0 5\n++End Step\n"
SECTION_CARD = "++Begin Section, SECID=1\n+Material\n1 1\n+Orientation\n0 90\n+Thickness\n0.5\n++End Section\n"
MESSAGE = " STEP 2  INCREMENT 1\n CYCLE 1234 reached\n"


@pytest.fixture(autouse=True)
def clean():
    from fe_model import reset_state
    reset_state()
    yield
    top.uexternaldb_iocontrol(3, 0, TIME, 0.0, 0, 0)
    reset_state()
    jd.stepcount = 0
    jd.jobfilepath = " " * 256
    jd.joboutdir = " " * 256


def code(k, kstep, kinc=0, dt=1e-3):
    top.vexternaldb_iocontrol(k, np.array([0, 0, kstep, kinc], dtype=np.int32), np.array([0.0, 0.0, dt]))


def vdisp(kstep, kinc, u, coords):
    labels = np.arange(1, 7, dtype=np.int32)
    z = np.zeros((6, 6))
    top.vdisp_nullify(kstep, kinc, 0.0, 0.0, 0.0, 0.0, "bc", 0, 1, labels, 1.0, np.asfortranarray(coords),
                      np.asfortranarray(u), z, z, np.zeros(6), np.zeros(6), np.zeros((3, 3, 6)), np.zeros(6))


def record_orientations(points=3):
    """What the field routine records at the points of the first increment."""
    for noel in (1, 2):
        for kspt in range(1, points + 1):
            el.getelementreforientation(1, np.asfortranarray(np.eye(3)), np.asfortranarray(np.eye(3)),
                                        np.asfortranarray([[0.0], [90.0]]), noel, kspt, 1, 1, 0)


def test_explicit_job(tmp_path):
    out = tmp_path / "out"
    out.mkdir()
    (tmp_path / "job.dat").write_text(LISTING)
    (tmp_path / "job.pes").write_text(DECK)
    (tmp_path / "job.msg").write_text(MESSAGE)
    (out / "StepCard.zqv").write_text(STEP_CARD)
    (out / "SectionCard.zqv").write_text(SECTION_CARD)
    jd.jobfilepath = str(tmp_path / "job").ljust(256)
    jd.joboutdir = str(out).ljust(256)

    code(0, 0)
    assert eh.errstat == 0
    np.testing.assert_array_equal(jd.stepid, [0, 1])
    assert (ed.nelem, nd.nnodes, _taviro.debugdata.nupdate, sd.nplies) == (2, 4, 5, 2)
    np.testing.assert_array_equal(shok.cycleprops, [[0, 0], [0, 0], [0, 5]])

    # Initialisation step: coordinates from the displacement hook, orientations
    # recorded; no stress tables.
    coords = np.array([[0, 0, 0], [1, 0, 0], [2, 0, 0], [0, 1, 0], [1, 1, 0], [2, 1, 0]], float).T + 100.0
    code(1, 1)
    for kinc in (1, 2):
        code(2, 1, kinc)
        code(3, 1, kinc)
        vdisp(1, kinc, np.zeros((6, 6)), coords if kinc == 1 else coords + 50.0)
        if kinc == 1:
            record_orientations()
        code(4, 1, kinc)
    np.testing.assert_array_equal(nd.nodalcoords[:, 2, 0], coords[:, 4])   # node 5, local node 3 of element 1
    np.testing.assert_array_equal(nd.nodalcoords[:, 0, 1], coords[:, 1])
    assert sd.sestress is None and sd.tnormalstress is None
    np.testing.assert_array_equal(sd.nsectionpoints, [0, 0])
    code(5, 1, 2)  # the recordings are drained into the element tables
    np.testing.assert_array_equal(sd.nsectionpoints, [3, 3])
    assert np.all(ed.elemreforientation[0, :] == 0.0)

    # Fatigue step: the tables are created at its first preparation, the
    # cycle count read, motions captured and the tables cleared on the
    # increments 4, 9, ... of the update interval 5.
    code(1, 2)
    assert jd.stepcount == 2
    captured, cleared = [], []
    for kinc in range(1, 12):
        code(2, 2, kinc)
        if kinc == 1:
            assert sd.sestress.shape == (6, 6, 4, 2)
            np.testing.assert_array_equal(sd.tnormalstress, np.zeros((5, 2)))
            np.testing.assert_array_equal(sd.tshearstress, np.zeros((6, 2, 4, 2)))
            np.testing.assert_array_equal(shok.cycles, [[1.0, 1234.0]])
        code(3, 2, kinc)
        sd.tnormalstress[:, 1] = kinc          # what the stress recovery fills
        sd.tshearstress[:, :, :, 0] = kinc
        before = nd.nodesmotion.copy()
        u = np.tile(np.arange(1.0, 7.0)[:, None], (1, 6)) * kinc
        vdisp(2, kinc, u, coords)
        if not np.array_equal(nd.nodesmotion, before):
            captured.append(kinc)
            np.testing.assert_array_equal(nd.nodesmotion[:3, 1, 0], u[:3, 1])  # global: no frames yet
        code(4, 2, kinc)
        if not sd.tnormalstress.any() and not sd.tshearstress.any():
            cleared.append(kinc)
        else:
            assert np.all(sd.tnormalstress[:, 1] == kinc)
    assert captured == [4, 9] and cleared == [4, 9]
    record_orientations(points=2)
    code(5, 2, 11)  # not an initialisation step: nothing drained
    np.testing.assert_array_equal(sd.nsectionpoints, [3, 3])

    code(6, 2)
    for mod, names in [(jd, ["stepid"]), (sd, ["sestress", "tnormalstress", "tshearstress", "nsectionpoints"]),
                       (nd, ["nodesmotion", "nodalcoords"]), (ed, ["elemkind", "elemreforientation"]),
                       (_taviro.impactdata, ["cprops"]), (shok, ["cycles", "cycleprops"])]:
        for name in names:
            assert getattr(mod, name) is None, name


def test_unknown_node_labels_change_nothing(tmp_path):
    from fe_model import install
    install(np.array([[1, 2, 3, 4]], dtype=np.int32).T, np.array([2], dtype=np.int32))
    jd.nsteps = 2
    jd.stepid = np.array([0, 1], dtype=np.int32)
    _taviro.debugdata.nupdate = 0
    before = (nd.nodesmotion.copy(), nd.nodalcoords.copy())
    labels = np.array([7, 8], dtype=np.int32)
    z = np.zeros((6, 2))
    for kstep, kinc in ((1, 1), (2, 3)):
        top.vdisp_nullify(kstep, kinc, 0.0, 0.0, 0.0, 0.0, "bc", 0, 1, labels, 1.0, np.ones((3, 2)), np.ones((6, 2)),
                          z, z, np.zeros(2), np.zeros(2), np.zeros((3, 3, 2)), np.zeros(2))
    np.testing.assert_array_equal(nd.nodesmotion, before[0])
    np.testing.assert_array_equal(nd.nodalcoords, before[1])


def test_coordinate_array_smaller_than_the_block_refused():
    z = np.zeros((6, 2))
    with pytest.raises(Exception):
        top.vdisp_nullify(1, 1, 0.0, 0.0, 0.0, 0.0, "bc", 0, 1, np.array([1, 2], dtype=np.int32), 1.0,
                          np.zeros((3, 1)), z, z, z, np.zeros(2), np.zeros(2), np.zeros((3, 3, 2)), np.zeros(2))


def test_other_ranks_forward_increment_ends_only(tmp_path):
    """On a rank other than 0 with a step plan: the end of an increment is
    forwarded (tables cleared), its preparation is not (nothing created)."""
    jd.nsteps = 2
    jd.stepid = np.array([0, 1], dtype=np.int32)
    ed.nelem = 1
    ed.elemkind = np.array([2], dtype=np.int32)
    sd.nsectionpoints = np.array([1], dtype=np.int32)
    sd.nplies = 1
    _taviro.debugdata.nupdate = 0
    i_array = np.array([0, 0, 2, 3], dtype=np.int32)
    r_array = np.array([0.0, 0.0, 1e-3])
    top.vexternaldb_iocontrol(2, i_array, r_array, mpi_rank=2)
    assert sd.sestress is None
    sd.tnormalstress = np.ones((3, 1))
    top.vexternaldb_iocontrol(4, i_array, r_array, mpi_rank=2)
    assert not sd.tnormalstress.any()
    top.vexternaldb_iocontrol(2, i_array, r_array)
    assert sd.sestress.shape == (6, 1, 4, 1)


# ---------------------------------------------------------------- one job after another

LISTING_B = """   solver data listing

                              E L E M E N T   D E F I N I T I O N S

 NUMBER  TYPE      PROPERTY   NODES FORMING ELEMENT

       7 S4R           1     11     12     14     13

                                 N O D E   D E F I N I T I O N S

    NODE NUMBER    COORDINATES

        11   0.0 0.0 0.0
        12   2.0 0.0 0.0
        13   0.0 2.0 0.0
        14   2.0 2.0 0.0

   END OF DATA
"""
SECTION_CARD_B = "++Begin Section, SECID=4\n+Material\n3\n+Orientation\n45\n+Thickness\n1.0\n++End Section\n"
MATERIAL_CARD_A = ("++Begin Material, MATID=1\n+ModelID\n2\n+Temperature\n20 80\n+Elastic\n140000 0.3\n"
                   "++End Material\n")


def explicit_job(folder, listing, cards, nodes):
    """An explicit job over an initialisation step (frames built at its end)
    and one fatigue increment; returns the state before the end of the job
    and after it."""
    out = folder / "out"
    out.mkdir(parents=True)
    (folder / "job.dat").write_text(listing)
    (folder / "job.pes").write_text(DECK)
    for name, text in cards.items():
        (out / f"{name}.zqv").write_text(text)
    jd.jobfilepath = str(folder / "job").ljust(256)
    jd.joboutdir = str(out).ljust(256)
    code(0, 0)
    result = {"start": int(eh.errstat)}
    labels = np.array(list(nodes), np.int32)
    coords = np.asfortranarray(np.array(list(nodes.values()), float).T)
    n = len(labels)
    z = np.zeros((6, n))
    for kstep in (1, 2):
        code(1, kstep)
        code(2, kstep, 1)
        code(3, kstep, 1)
        top.vdisp_nullify(kstep, 1, 0.0, 0.0, 0.0, 0.0, "bc", 0, 1, labels, 1.0, coords, z + kstep * 1e-3, z, z,
                          np.zeros(n), np.zeros(n), np.zeros((3, 3, n)), np.zeros(n))
        code(4, kstep, 1)
        code(5, kstep, 1)
    result.update(errstat=int(eh.errstat))
    eh.rsxerr(True)
    result.update({f"state {k}": v for k, v in jobstate.whole_state().items()})
    code(6, 2)
    result.update({f"after {k}": v for k, v in jobstate.whole_state().items()})
    return result


def job_b(folder):
    return explicit_job(folder, LISTING_B, {"SectionCard": SECTION_CARD_B},
                        {11: (0, 0, 0), 12: (2, 0, 0), 13: (0, 2, 0), 14: (2, 2, 0)})


def job_a(folder):
    explicit_job(folder, LISTING, {"StepCard": STEP_CARD, "SectionCard": SECTION_CARD, "MaterialCard": MATERIAL_CARD_A},
                 {k + 1: (k % 3, k // 3, 0) for k in range(6)})


def test_a_second_explicit_job_runs_as_in_a_fresh_process(tmp_path):
    """An explicit job, its end, then another explicit job in one process:
    the state (but the step count) and the results of the second run alone."""
    job_a(tmp_path / "a")
    assert (int(ed.nelem), int(nd.nnodes), int(_taviro.materialdata.modelid)) == (0, 0, 0)   # reset at the end
    after_a = job_b(tmp_path / "b")
    alone = jobstate.in_fresh_process("test_explicit_job", "job_b", tmp_path / "alone")
    assert jobstate.differences(after_a, alone) == []
    assert alone["state elementdata.nelem"] == 1 and alone["start"] == 0


def test_an_implicit_job_after_an_explicit_one_runs_as_in_a_fresh_process(tmp_path):
    """After an explicit job (whose listing set the element count), an
    implicit job's field routine records its element frame as it does in a
    fresh process."""
    import test_jobcontrol as implicit
    job_a(tmp_path / "a")
    after_a = implicit.job_b(tmp_path / "b")
    alone = jobstate.in_fresh_process("test_jobcontrol", "job_b", tmp_path / "alone")
    assert jobstate.differences(after_a, alone) == []
    assert alone["frames"][1] == 0 and alone["state elementdata.nelem"] == 0
