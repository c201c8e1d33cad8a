"""Creation and release of the analysis-state tables (`_taviro.datahandling`).

The allocators create only what does not exist; the release frees every
analysis-state array but the check-in table.  Every test starts from and
leaves released arrays and restores the scalars it changes.
"""
import os
import pathlib
import subprocess
import sys

import numpy as np
import pytest

from conftest import check_routines

_taviro = pytest.importorskip("_taviro")
dh = _taviro.datahandling
ed, nd, sd, dd, bd = (_taviro.elementdata, _taviro.nodaldata, _taviro.sectiondata, _taviro.damagedata,
                      _taviro.bukdata)

DATA = pathlib.Path(__file__).parent / "data"
STATE_MODULES = [
    "jobdata", "debugdata", "materialdata", "sectiondata", "nodaldata", "elementdata",
    "impactdata", "loaddata", "damagedata", "bukdata", "shokriehdata",
]
ROUTINES = ["allocateelementdata", "allocatenodaldata", "allocatedamagedata", "deallocall"]


def test_signatures_and_order():
    check_routines("datahandling", ROUTINES)


def _variables():
    rows = [line.split("\t") for line in (DATA / "variables.tsv").read_text().splitlines()
            if line and not line.startswith("#")]
    return [(m, v, k, t, int(r)) for m, v, k, t, r in rows if m in STATE_MODULES]


VARIABLES = _variables()
ARRAYS = [(m, v, t, r) for m, v, k, t, r in VARIABLES if k == "allocatable"]
SCALARS = [(m, v) for m, v, k, t, r in VARIABLES if k == "scalar"]


@pytest.fixture
def state():
    scalars = {(m, v): getattr(getattr(_taviro, m), v)[()] for m, v in SCALARS}
    processid = _taviro.jobdata.processid
    dh.deallocall()
    yield
    dh.deallocall()
    for (m, v), value in scalars.items():
        setattr(getattr(_taviro, m), v, value)
    _taviro.jobdata.processid = processid


# ------------------------------------------------------------- interface


def test_routines_cannot_be_replaced():
    with pytest.raises(AttributeError):
        dh.deallocall = None
    assert callable(dh.deallocall)


# ---------------------------------------------------------- element tables

ELEMENT_TABLES = [
    (ed, "elemlist", np.int32, lambda kn, ke: (ke,)),
    (ed, "elemkind", np.int32, lambda kn, ke: (ke,)),
    (ed, "elemnodes", np.int32, lambda kn, ke: (kn, ke)),
    (ed, "elemcurvatures", np.float64, lambda kn, ke: (2, ke)),
    (ed, "elemreforientation", np.float64, lambda kn, ke: (7, ke)),
    (sd, "nsectionpoints", np.int32, lambda kn, ke: (ke,)),
]


@pytest.mark.parametrize("knodes,kelem", [(4, 3), (8, 1), (4, 0), (0, 2), (-2, -5)])
def test_element_tables(knodes, kelem, state):
    assert dh.allocateelementdata(knodes, kelem) == 0
    for mod, name, dtype, shape in ELEMENT_TABLES:
        got = getattr(mod, name)
        assert got.dtype == dtype and got.shape == shape(max(knodes, 0), max(kelem, 0)), name
        assert got.flags.f_contiguous and not got.any()
    # Created by the routines that fill them, not here.
    assert ed.elemindices is None and ed.elemlength is None


def test_element_tables_keep_first_extents_and_contents(state):
    dh.allocateelementdata(4, 3)
    ed.elemlist = [11, 12, 13]
    ed.elemnodes[...] = 5
    view = sd.nsectionpoints
    view[:] = [1, 2, 3]
    assert dh.allocateelementdata(8, 10) == 0
    for mod, name, _, shape in ELEMENT_TABLES:
        assert getattr(mod, name).shape == shape(4, 3), name
    assert list(ed.elemlist) == [11, 12, 13] and (ed.elemnodes == 5).all()
    assert np.shares_memory(view, sd.nsectionpoints)


def test_element_tables_do_not_follow_counts(state):
    ed.nelem = 3
    dh.allocateelementdata(4, ed.nelem[()])
    ed.nelem = 9
    assert ed.elemlist.shape == (3,)


def test_existing_table_is_not_replaced_by_an_other_one(state):
    ed.elemkind = [7, 7]                     # a script made it first
    dh.allocateelementdata(4, 3)
    assert list(ed.elemkind) == [7, 7]
    assert ed.elemlist.shape == (3,)


# ------------------------------------------------------------ nodal tables

@pytest.mark.parametrize("kdof,knodes,kelem", [(6, 4, 3), (5, 8, 1), (6, 4, 0)])
def test_nodal_tables(kdof, knodes, kelem, state):
    assert dh.allocatenodaldata(kdof, knodes, kelem) == 0
    expected = {
        "nodesmotion": (kdof, knodes, kelem),
        "nodalcoords": (3, knodes, kelem),
        "tnodalmatrices": (3, 3, 8, kelem),
        "tcurvmatrices": (3, 3, kelem),
    }
    for name, shape in expected.items():
        got = getattr(nd, name)
        assert got.dtype == np.float64 and got.shape == shape and not got.any(), name


def test_nodal_tables_keep_first_extents_and_contents(state):
    dh.allocatenodaldata(6, 4, 2)
    nd.nodalcoords[...] = 1.5
    dh.allocatenodaldata(5, 8, 7)
    assert nd.nodesmotion.shape == (6, 4, 2) and nd.tnodalmatrices.shape == (3, 3, 8, 2)
    assert (nd.nodalcoords == 1.5).all()


# ----------------------------------------------------------- damage tables

@pytest.mark.parametrize(
    "kplies,ksec,kdmg,ndmg,new_ndmg",
    [
        (3, 2, 0, 0, 1),      # at least one event
        (1, 1, 5, 7, 7),      # the larger count stays
        (4, 1, 6, 2, 6),      # the request wins
        (2, 3, -4, -9, 1),
    ],
)
def test_damage_tables(kplies, ksec, kdmg, ndmg, new_ndmg, state):
    dd.ndmg = ndmg
    assert dh.allocatedamagedata(kplies, ksec, kdmg) == 0
    assert dd.ndmg[()] == new_ndmg
    ni = max(kplies - 1, 1)
    expected = {
        (dd, "generaldds"): (3, kplies, new_ndmg),
        (dd, "fiberdds"): (3, kplies, new_ndmg),
        (dd, "matrixdds"): (3, kplies, new_ndmg),
        (dd, "delamdds"): (3, ni, new_ndmg),
        (dd, "coredds"): (3, kplies, new_ndmg),
        (dd, "userdds"): (3, kplies, new_ndmg),
        (dd, "dmgplane"): (10, new_ndmg),
        (bd, "bukintdatalist"): (4, ni, new_ndmg, ksec),
        (bd, "bukrealdatalist"): (12, ni, new_ndmg, ksec),
    }
    for (mod, name), shape in expected.items():
        got = getattr(mod, name)
        assert got.shape == shape and not got.any(), name
    assert bd.bukintdatalist.dtype == np.int32 and bd.bukrealdatalist.dtype == np.float64
    assert dd.damagedds.dtype == np.int32 and list(dd.damagedds) == [0]
    assert dd.dmgshape is None and dd.dmgpoints is None


def test_single_ply_laminate_has_one_interface_slot(state):
    dd.ndmg = 0
    dh.allocatedamagedata(1, 1, 1)
    assert dd.delamdds.shape == (3, 1, 1)
    assert bd.bukintdatalist.shape == (4, 1, 1, 1)


SETS = ["generaldds", "fiberdds", "matrixdds", "coredds", "userdds", "delamdds"]


def test_sets_made_by_the_card_are_cleared_once(state):
    dd.ndmg = 2
    for k, name in enumerate(SETS):
        setattr(dd, name, np.full((3, 4, 2), k + 1.0))   # filled before the first call
    dd.dmgplane = np.full((5, 2), -1.0)
    assert dh.allocatedamagedata(3, 1, 2) == 0
    for name in SETS:
        assert getattr(dd, name).shape == (3, 4, 2) and not getattr(dd, name).any(), name
    assert dd.dmgplane.shape == (5, 2) and (dd.dmgplane == -1.0).all()   # kept
    # The second call finds the marker at 0 and touches nothing.
    for name in SETS:
        getattr(dd, name)[...] = 9.0
    dh.allocatedamagedata(3, 1, 2)
    for name in SETS:
        assert (getattr(dd, name) == 9.0).all(), name


def test_marker_at_zero_leaves_new_and_old_sets(state):
    dd.damagedds = [0]
    dd.fiberdds = np.full((3, 2, 1), 4.0)
    dh.allocatedamagedata(2, 1, 1)
    assert (dd.fiberdds == 4.0).all()
    assert dd.generaldds.shape == (3, 2, 1)


@pytest.mark.parametrize(
    "marker,cleared",
    [([-1], True), ([0], False), ([0, -1], False), ([-1, 0], True)],
)
def test_marker_set_by_a_script(marker, cleared, state):
    # Only the first entry of the marker counts; -1 re-arms the clearing.
    dd.damagedds = marker
    dd.generaldds = np.ones((3, 2, 1))
    dh.allocatedamagedata(2, 1, 1)
    assert (dd.generaldds == 0.0).all() if cleared else (dd.generaldds == 1.0).all()
    assert dd.damagedds[0] == 0 and list(dd.damagedds[1:]) == marker[1:]


def test_zero_plies_and_sections_give_empty_tables(state):
    dd.ndmg = 0
    assert dh.allocatedamagedata(0, 0, 0) == 0
    assert dd.generaldds.shape == (3, 0, 1) and dd.delamdds.shape == (3, 1, 1)
    assert bd.bukintdatalist.shape == (4, 1, 1, 0) and list(dd.damagedds) == [0]


def test_buckling_records_and_plane_kept(state):
    bd.bukintdatalist = np.full((4, 1, 1, 1), 3, np.int32)
    dd.dmgplane = np.full((10, 1), 2.0)
    dh.allocatedamagedata(5, 2, 3)
    assert bd.bukintdatalist.shape == (4, 1, 1, 1) and (bd.bukintdatalist == 3).all()
    assert (dd.dmgplane == 2.0).all()
    assert bd.bukrealdatalist.shape == (12, 4, 3, 2)


# ------------------------------------------------------------------ release

def _allocate_everything():
    for m, v, dtype, rank in ARRAYS:
        setattr(getattr(_taviro, m), v, np.ones((2,) * rank, dtype=dtype))


# What job start, the card readers and the listing reader set: back to its
# value at load (0) at the end of a job.
JOB_SCALARS = {("jobdata", "nsteps"), ("jobdata", "solverid"), ("sectiondata", "nsec"), ("sectiondata", "nplies"),
               ("loaddata", "nimp"), ("damagedata", "ndmg"), ("elementdata", "nelem"), ("nodaldata", "nnodes"),
               ("nodaldata", "ndof"), ("materialdata", "modelid")} | {
    ("debugdata", k) for k in ("nupdate", "edebug", "ndebug", "fdebug", "verbose", "unitid")} | {
    ("materialdata", f"n{k}data") for k in ("temp", "flow", "secant", "alpha1", "alpha2", "alpha3", "normal", "shear")}


def test_release_frees_all_but_the_checkin_table(state):
    _allocate_everything()
    for k, (m, v) in enumerate(SCALARS):
        setattr(getattr(_taviro, m), v, k + 2)
    _taviro.jobdata.jobname = b"job".ljust(256)
    assert dh.deallocall() == 0
    left = [(m, v) for m, v, _, _ in ARRAYS if getattr(getattr(_taviro, m), v) is not None]
    assert left == [("jobdata", "processid")]
    assert JOB_SCALARS <= set(SCALARS)
    # the job's counts and settings back to 0; the explicit step count and
    # the values only scripts set (nsens, dnf, dnfshok) stay, and the texts
    assert {(m, v): int(getattr(getattr(_taviro, m), v)) for m, v in SCALARS} == {
        (m, v): 0 if (m, v) in JOB_SCALARS else k + 2 for k, (m, v) in enumerate(SCALARS)}
    assert _taviro.jobdata.jobname[()] == b"job".ljust(256)


def test_release_with_nothing_allocated(state):
    _taviro.jobdata.processid = None
    before = {(m, v): getattr(getattr(_taviro, m), v)[()] for m, v in SCALARS}
    assert dh.deallocall() == 0
    assert all(getattr(getattr(_taviro, m), v) is None for m, v, _, _ in ARRAYS)
    assert {(m, v): getattr(getattr(_taviro, m), v)[()] for m, v in SCALARS} == before


def test_release_leaves_the_error_record(state):
    er = _taviro.errorhandling
    er.rsxerr(True)
    er.xerr(-2, "kept across the release", np.zeros(2, np.int32), np.zeros(2), np.zeros((8, 2), np.int32), pyerr=1)
    try:
        dh.deallocall()
        assert er.errstat == -2 and er.errintv is not None
    finally:
        er.rsxerr(True)


def test_next_job_starts_from_empty_tables(state):
    dd.ndmg = 0
    dh.allocatedamagedata(2, 1, 1)
    dd.generaldds[...] = 6.0
    dh.allocateelementdata(4, 2)
    dh.deallocall()
    dh.allocateelementdata(3, 5)             # the new job's extents
    assert ed.elemnodes.shape == (3, 5)
    dh.allocatedamagedata(2, 1, 1)           # marker freed with its sets: cleared again
    assert list(dd.damagedds) == [0] and not dd.generaldds.any()


def test_views_survive_the_release(state):
    dh.allocatenodaldata(6, 4, 3)
    nd.nodalcoords[...] = np.arange(36.0).reshape(3, 4, 3)
    views = [nd.nodalcoords, nd.nodesmotion]
    dh.deallocall()
    dh.allocatenodaldata(6, 4, 3)            # same sizes again: may reuse released memory
    nd.nodalcoords[...] = -1.0
    assert np.array_equal(views[0], np.arange(36.0).reshape(3, 4, 3))
    views[1][...] = 2.0
    assert not nd.nodesmotion.any()


# ---------------------------------------------------- exhausted memory

def _run(code):
    return subprocess.run([sys.executable, "-c", "import _taviro\n" + code], capture_output=True, text=True,
                          env=os.environ.copy(), timeout=120)


def test_unrepresentable_size_ends_the_process():
    res = _run("_taviro.datahandling.allocatenodaldata(2**31 - 1, 2**31 - 1, 2**31 - 1)\nprint('carried on')")
    assert res.returncode == 1
    assert "Integer overflow when calculating the amount of memory to allocate" in res.stdout
    assert "carried on" not in res.stdout
    assert res.stderr.strip().endswith("STOP 1")


@pytest.mark.skipif(bool(os.environ.get("TAVIRO_SANITIZED")), reason="the sanitizer's allocator aborts instead")
def test_exhausted_memory_ends_the_process_naming_the_amount():
    # 2**20 x 2**20 x 2**10 reals: 2**53 bytes, far beyond any address space.
    res = _run("_taviro.datahandling.allocatenodaldata(2**20, 2**20, 2**10)\nprint('carried on')")
    assert res.returncode == 1
    assert str(2 ** 53) in res.stdout and "carried on" not in res.stdout
