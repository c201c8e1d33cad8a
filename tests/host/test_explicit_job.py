"""A whole explicit job: a plate of eight-node shells of one isotropic ply
read from the data listing, an initialisation step and a fatigue step under
a bending displacement w = gamma x + kappa x^2 / 2.

Oracles: the listing as written; flat, orthonormal element frames; the
parabolic transverse shear of a homogeneous ply, tau(z) = 3 Q / (2 h)
(1 - 4 z^2 / h^2), zero at the faces and 1.5 Q / h at the mid-plane, with the
shear force Q = H dw/dx from the section's transverse shear stiffness H; the
increment-end reset on the nupdate schedule."""
import numpy as np
import pytest

import _taviro
from host.drivers import explicit_job, table
from host.harness import INCREMENTS, Job, Material, Plate, Section, ready, step_card

E, NU = 70e3, 0.3
GSH = E / (2 * (1 + NU))
ISO = [E, E, E, NU, NU, NU, GSH, GSH, GSH]
H = 0.5
GAMMA = 1e-3
KAPPA = 2e-4
NUPDATE = 3
NINC = 7
PLATE = Plate(2, 2, 20.0, 20.0, nplies=1, nspt=3, quadratic=True)
KINDS = [0, 1]


def write(folder, nupdate=NUPDATE):
    return Job(folder).write(KINDS, step=step_card(nupdate), sections=[Section(1, [1], [0.0], [H], (1, 1))],
                             materials=[Material(1, ISO)], listing=PLATE.listing())


def test_listing_gives_the_element_and_node_tables(tmp_path):
    """The explicit start reads the listing: the tables exist before any
    point routine runs."""
    write(tmp_path).activate()
    _taviro.toplevel.vexternaldb_iocontrol(0, np.array([0, 0, 0, 0], np.int32), np.zeros(3))
    ed, nd = _taviro.elementdata, _taviro.nodaldata
    assert ed.nelem == len(PLATE.elements) and nd.nnodes == 8 and nd.ndof == 6
    np.testing.assert_array_equal(ed.elemlist, [e for e, _ in PLATE.elements])
    np.testing.assert_array_equal(ed.elemkind, 4)  # S8R
    np.testing.assert_array_equal(ed.elemnodes, np.array([c for _, c in PLATE.elements]).T)
    for j, (_, conn) in enumerate(PLATE.elements):
        np.testing.assert_allclose(nd.nodalcoords[:, :, j], np.array([PLATE.nodes[n] for n in conn]).T, rtol=1e-9)
    assert not nd.nodesmotion.any() and not _taviro.sectiondata.nsectionpoints.any()


needs = pytest.mark.skipif(not (ready("toplevel", "vusdfld_dmg") and INCREMENTS
                                and ready("elementhandling", "getshelltransversestresses")),
                           reason="needs the explicit field routine, the increment operations of job control "
                                  "and the shell stress recovery")


def watcher(log):
    def watch(tr, kstep, kinc, stage):
        log.append((kstep, kinc, stage, table("sectiondata", "sestress"), table("sectiondata", "tshearstress"),
                    table("sectiondata", "tnormalstress"), table("nodaldata", "nodesmotion"),
                    table("sectiondata", "sehmatrix")))
    return watch


def run(folder, nupdate=NUPDATE):
    log = []
    tr = explicit_job(write(folder, nupdate), PLATE, KINDS, NINC, 2.0 ** -23, ISO, gamma=GAMMA, kappa=KAPPA,
                      watch=watcher(log))
    return tr, log


@pytest.fixture(scope="module")
def jobs(tmp_path_factory):
    if not (ready("toplevel", "vusdfld_dmg") and INCREMENTS):
        pytest.skip("the explicit field routine or the increment operations are not built yet")
    root = tmp_path_factory.mktemp("explicit")
    _taviro.toplevel.uexternaldb_iocontrol(3, 0, np.zeros(2), 0.0, 0, 0)  # module scope: before the autouse reset
    return run(root / "first"), run(root / "second")


@needs
def test_frames_after_the_initialisation_step(jobs):
    tr = jobs[0][0]
    ref = tr["elemreforientation"][0]
    assert ref.shape == (7, len(PLATE.elements)) and (ref != -1.0).all()
    np.testing.assert_array_equal(tr["nsectionpoints"][0], PLATE.nspt)
    for j in range(len(PLATE.elements)):
        t = tr["tcurvmatrices"][0][:, :, j]
        np.testing.assert_allclose(t @ t.T, np.eye(3), atol=1e-12)
        assert abs(abs(t[2, 2]) - 1.0) < 1e-12  # the normal is the plate's
        for node in range(8):
            tn = tr["tnodalmatrices"][0][:, :, node, j]
            assert abs(abs(tn[2, 2]) - 1.0) < 1e-12
    assert not tr["elemcurvatures"][0].any()


def check_schedule(log, nupdate):
    fatigue = [e for e in log if e[0] == 2]
    assert fatigue[0][3] is not None  # created at the first preparation of the fatigue step
    points = {}
    for kstep, kinc, stage, sestress, tshear, tnormal, motion, _ in fatigue:
        if stage == "points":
            # the explicit table stores the stress of the previous increment
            assert sestress.any() == (kinc > 1), kinc
            points[kinc] = (tshear, tnormal)
        elif nupdate == 0 or (kinc + 1) % nupdate == 0:
            assert not tshear.any() and not tnormal.any(), kinc
        else:
            np.testing.assert_array_equal(tshear, points[kinc][0])
            np.testing.assert_array_equal(tnormal, points[kinc][1])
    # The shear is filled from the captured motions.
    assert any(points[k][0].any() for k in points)


@needs
def test_section_tables_filled_and_cleared_on_schedule(jobs):
    check_schedule(jobs[0][1], NUPDATE)


@needs
def test_section_tables_cleared_at_every_increment_end_with_nupdate_0(tmp_path):
    check_schedule(run(tmp_path, nupdate=0)[1], 0)


@needs
def test_interlaminar_shear_of_one_isotropic_ply_is_parabolic(jobs):
    """Section points 1, 2 and 3 of the ply lie at its bottom, middle and
    top: the shear stress vanishes at the faces and is 1.5 Q / h in the
    middle, with the shear force Q = H dw/dx = H (gamma + kappa x) at the
    integration point."""
    log = jobs[0][1]
    filled = [e for e in log if e[0] == 2 and e[2] == "points" and e[4].any()]
    assert filled
    tshear, hm = filled[-1][4], filled[-1][7]
    assert hm[0, 1, 0] == 0.0 and hm[0, 0, 0] == hm[1, 1, 0]
    for j in range(len(PLATE.elements)):
        for gp in range(4):
            q = hm[0, 0, 0] * (GAMMA + KAPPA * PLATE.point_coord(j + 1, gp + 1)[0])
            col = tshear[:, :, gp, j]
            assert np.abs(col[[0, 2], :]).max() < 1e-9 * np.abs(col).max()
            assert np.hypot(*col[1, :]) == pytest.approx(1.5 * q / H, rel=1e-9)


@needs
def test_all_freed_at_the_end_and_second_job_identical(jobs):
    (first, _), (second, _) = jobs
    assert first.left == [] and second.left == []
    assert first.same_as(second) == []


@needs
@pytest.mark.skipif(not ready("toplevel", "usdfld_dmg"), reason="the implicit field routine is not built yet")
def test_an_earlier_implicit_job_leaves_no_reference_orientations(tmp_path):
    """The field routine records element reference orientations in the first
    increment of every job; an implicit job (whose recordings no one drains)
    ended before an explicit job must not leave its orientations to it."""
    import math

    from host import test_implicit_job as implicit
    c, s = math.cos(0.5), math.sin(0.5)
    turned = np.array([[c, -s, 0.0], [s, c, 0.0], [0.0, 0.0, 1.0]])

    def explicit(folder):
        return explicit_job(write(folder), PLATE, KINDS, 2, 2.0 ** -23, ISO, direct=turned)
    alone = explicit(tmp_path / "alone")
    implicit.run(tmp_path / "implicit")
    after = explicit(tmp_path / "after")
    ref = after["elemreforientation"][0]
    np.testing.assert_allclose(ref[0], math.degrees(0.5), rtol=1e-12)
    assert alone.same_as(after) == []


# ---------------------------------------------------------------------------
# The field routine and the material share the state array of each point.

WEAK = [2.0, 50.0, 50.0, 100.0, 100.0, 100.0, 40.0, 40.0, 40.0, 40.0]   # fails in x after a few increments


@needs
@pytest.mark.parametrize("shell", [False, True])
def test_the_material_keeps_the_record_of_the_field_routine(tmp_path, shell):
    """Solid (3 direct, 3 shear) and shell (3 direct, 1 shear) points: the
    ply material hands back the state the field routine wrote, so the record
    (its stress slots, ids, fresh-state marker and failure flags) survives
    every increment; a refused material call keeps it too."""
    job = Job(tmp_path).write(KINDS, step=step_card(NUPDATE), sections=[Section(1, [1], [0.0], [H], (1, 1))],
                              materials=[Material(1, ISO, WEAK, initiation=[1, 1, 0, 0, 0])],
                              listing=PLATE.listing())
    tr = explicit_job(job, PLATE, KINDS, NINC, 2.0 ** -23, ISO, gamma=GAMMA, kappa=KAPPA, shell=shell)
    assert len(tr["state"]) == len(tr["material_state"]) > 0
    for field_state, kept in zip(tr["state"], tr["material_state"]):
        np.testing.assert_array_equal(kept, field_state)
    last = tr["material_state"][-1]
    assert last[:, 6].all() and last[:, 7].all()            # general and fibre flags set by the x strain
    assert (last[:, 39] == tr["state"][0][:, 39]).all()     # the marker as the field routine keeps it
    # A refused call (4 properties) keeps the record as well.
    nb, n = last.shape[0], 4 if shell else 6
    z1, z2 = np.zeros(nb), np.asfortranarray(np.zeros((nb, 1)))
    eh = _taviro.errorhandling
    out = _taviro.toplevel.vumat_lamina(3, 0, 0.0, 0.0, 1e-7, "PLY", np.asfortranarray(np.zeros((nb, 3))), z1,
                                        np.ones(4), np.ones(nb), np.asfortranarray(np.ones((nb, n))), z2, z1, z2, z2,
                                        z2, np.asfortranarray(np.ones((nb, n))), np.asfortranarray(last), z1, z1, z1,
                                        z2, z2, z2)
    assert int(eh.errstat) == -2
    eh.rsxerr(True)
    np.testing.assert_array_equal(out[1], last)
