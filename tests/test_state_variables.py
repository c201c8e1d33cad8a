"""Module variables of the eleven analysis-state modules of `_taviro`.

The member tables are checked against tests/data/variables.tsv (names,
declaration order, kinds, element types, ranks); the reading and assignment
rules are checked on representative variables.  The state is process-wide:
every test that allocates or changes a value restores the state through the
`state` fixture, so test order does not matter.
"""
import os
import pathlib
import subprocess
import sys
import textwrap

import numpy as np
import pytest

_taviro = pytest.importorskip("_taviro")
dh = _taviro.datahandling

STATE_MODULES = [
    "jobdata", "debugdata", "materialdata", "sectiondata", "nodaldata", "elementdata",
    "impactdata", "loaddata", "damagedata", "bukdata", "shokriehdata",
]
VARIABLES_TSV = pathlib.Path(__file__).parent / "data" / "variables.tsv"


def _rows():
    rows = []
    for line in VARIABLES_TSV.read_text().splitlines():
        if not line or line.startswith("#"):
            continue
        module, name, kind, dtype, rank = line.split("\t")
        rows.append((module, name, kind, dtype, int(rank)))
    return rows


ROWS = _rows()
STATE_ROWS = [r for r in ROWS if r[0] in STATE_MODULES]
VALUE_ROWS = [r for r in STATE_ROWS if r[2] in ("scalar", "character")]
ARRAY_ROWS = [r for r in STATE_ROWS if r[2] == "allocatable"]


def _ids(rows):
    return [f"{r[0]}.{r[1]}" for r in rows]


def _snapshot():
    return {(m, v, k): getattr(getattr(_taviro, m), v).tobytes() for m, v, k, *_ in VALUE_ROWS}


def _restore(saved):
    for (m, v, kind), raw in saved.items():
        mod = getattr(_taviro, m)
        if kind == "character":
            setattr(mod, v, raw)
        else:
            view = getattr(mod, v)
            view[()] = np.frombuffer(raw, dtype=view.dtype)[0]


@pytest.fixture
def state():
    """Starts from released arrays and gives back the scalars and texts as found."""
    saved = _snapshot()
    processid = _taviro.jobdata.processid
    dh.deallocall()
    yield _taviro
    dh.deallocall()
    _restore(saved)
    _taviro.jobdata.processid = processid


# ------------------------------------------------------------ member tables

@pytest.mark.parametrize("module", STATE_MODULES)
def test_members_in_declaration_order(module):
    expected = [r[1] for r in STATE_ROWS if r[0] == module]
    mod = getattr(_taviro, module)
    assert mod.__dir__()[:len(expected)] == expected
    assert set(expected) <= set(dir(mod))
    # The module text lists the same members, in the same order.
    entry = next(e for e in _taviro.__doc__.replace("\n", " ").split("  ") if e.startswith(module + " --- "))
    listed = [m.strip().rstrip(".") for m in entry[len(module + " --- "):].split(",")]
    assert listed == expected


def test_state_modules_hold_only_the_declared_variables():
    for module in STATE_MODULES:
        names = [r[1] for r in STATE_ROWS if r[0] == module]
        mod = getattr(_taviro, module)
        members = [n for n in mod.__dir__() if not n.startswith("__")]
        assert members == names, module
        # No routines: every member is a variable (an array, or None when unallocated).
        for n in names:
            assert getattr(mod, n) is None or isinstance(getattr(mod, n), np.ndarray)


@pytest.mark.parametrize("module,name,kind,dtype,rank", VALUE_ROWS, ids=_ids(VALUE_ROWS))
def test_scalar_and_text_views(module, name, kind, dtype, rank, state):
    mod = getattr(_taviro, module)
    view = getattr(mod, name)
    assert isinstance(view, np.ndarray) and view.ndim == 0 and rank == 0
    assert view.dtype == np.dtype(dtype)
    assert getattr(mod, name) is view  # one cached view per variable
    value = {"int32": 7, "float64": 2.5, "S256": b"x" * 256}[dtype]
    setattr(mod, name, value)
    assert view[()] == value  # the view shows the new value without a new read
    view[()] = {"int32": -3, "float64": -0.125, "S256": b"yz"}[dtype]
    assert getattr(mod, name)[()] == {"int32": -3, "float64": -0.125, "S256": b"yz"}[dtype]


@pytest.mark.parametrize("module,name,kind,dtype,rank", ARRAY_ROWS, ids=_ids(ARRAY_ROWS))
def test_allocatable_arrays(module, name, kind, dtype, rank, state):
    mod = getattr(_taviro, module)
    setattr(mod, name, None)
    assert getattr(mod, name) is None
    shape = (2, 3, 4, 5)[:rank]
    value = np.arange(1, int(np.prod(shape)) + 1).reshape(shape)  # row-major on purpose
    setattr(mod, name, value)
    first, second = getattr(mod, name), getattr(mod, name)
    assert first.dtype == np.dtype(dtype) and first.shape == shape
    assert first.flags.f_contiguous and first.flags.writeable
    assert np.array_equal(first, value)
    assert first is not second and np.shares_memory(first, second)
    first[(0,) * rank] = 99  # writing into a read changes the variable
    assert getattr(mod, name)[(0,) * rank] == 99
    setattr(mod, name, None)
    assert getattr(mod, name) is None


# ------------------------------------------------------------- load state

def test_state_at_load_in_fresh_process():
    """Every number 0, every text 256 NUL bytes (read as b''), every array unallocated."""
    script = textwrap.dedent(
        """
        import json, sys, _taviro
        out = []
        for module, name, kind in json.loads(sys.argv[1]):
            v = getattr(getattr(_taviro, module), name)
            if kind == "allocatable":
                out.append(bool(v is None))
            elif kind == "character":
                out.append(bool(v.tobytes() == bytes(256) and v[()] == b""))
            else:
                out.append(bool(v[()] == 0))
        print(json.dumps(out))
        """
    )
    import json

    rows = [(m, n, k) for m, n, k, _, _ in STATE_ROWS]
    res = subprocess.run([sys.executable, "-c", script, json.dumps(rows)], capture_output=True, text=True,
                         env=os.environ.copy(), timeout=120)
    assert res.returncode == 0, res.stderr
    flags = json.loads(res.stdout)
    assert [r for r, ok in zip(rows, flags) if not ok] == []


# -------------------------------------------------------------- scalars

def test_scalar_view_follows_library_writes(state):
    ndmg = _taviro.damagedata.ndmg
    ndmg[()] = 0
    dh.allocatedamagedata(2, 1, 4)
    assert ndmg[()] == 4


def test_errstat_view_shows_a_later_failure(errors):
    e = errors.errstat
    assert e == 0
    errors.xerr(-2, "failure for the view test", np.zeros(2, np.int32), np.zeros(2), np.zeros((8, 2), np.int32),
                pyerr=1)
    assert e == -2


def test_errintv_none_then_array_then_none(errors):
    assert errors.errintv is None
    errors.xerr(-3, "failure with context", np.array([4, 5], np.int32), np.zeros(2), np.zeros((8, 2), np.int32),
                pyerr=1)
    got = errors.errintv
    assert got.dtype == np.int32 and list(got) == [4, 5]
    assert errors.rsxerr(True) == 1
    assert errors.errintv is None


@pytest.mark.parametrize(
    "module,name,value,expected",
    [
        ("sectiondata", "nsec", 3.7, 3),          # real truncated
        ("sectiondata", "nplies", np.int64(12), 12),
        ("sectiondata", "nplies", [9], 9),        # one-element sequence
        ("shokriehdata", "dnf", 7, 7.0),
        ("shokriehdata", "dnfshok", np.array([[1.5]]), 1.5),
    ],
)
def test_scalar_assignment_converts(module, name, value, expected, state):
    mod = getattr(_taviro, module)
    setattr(mod, name, value)
    assert getattr(mod, name)[()] == expected


@pytest.mark.parametrize(
    "value,exc,message",
    [
        ([1, 2], ValueError, "0-th dimension must be fixed to 1 but got 2\n"),
        ("abc", ValueError, None),
        (object(), TypeError, None),
    ],
)
def test_scalar_assignment_refused_keeps_value(value, exc, message, state):
    sd = _taviro.sectiondata
    sd.nsec = 4
    with pytest.raises(exc) as info:
        sd.nsec = value
    if message is not None:
        assert str(info.value) == message
    assert sd.nsec[()] == 4


def test_members_cannot_be_deleted_but_other_attributes_can(state):
    jd = _taviro.jobdata
    with pytest.raises(AttributeError):
        del jd.nsteps
    with pytest.raises(AttributeError):
        del jd.stepid
    jd.scratch_note = "kept on the object"
    assert jd.scratch_note == "kept on the object"
    del jd.scratch_note
    with pytest.raises(AttributeError):
        del jd.scratch_note


# ---------------------------------------------------------------- texts

PATH = "/tmp/run/a.inp"


def test_text_of_wrong_length_is_refused(state):
    jd = _taviro.jobdata
    jd.jobfilepath = b"k" * 256
    with pytest.raises(ValueError) as info:
        jd.jobfilepath = "/tmp/job.in"
    assert str(info.value) == "0-th dimension must be fixed to 256 but got 11\n"
    with pytest.raises(ValueError):
        jd.jobfilepath = "x" * 257
    assert jd.jobfilepath.tobytes() == b"k" * 256


@pytest.mark.parametrize("value", [PATH.ljust(256), PATH.encode().ljust(256), np.array([c.encode() for c in PATH.ljust(256)])])
def test_padded_text_is_stored_with_its_blanks(value, state):
    jd = _taviro.jobdata
    jd.joboutdir = value
    assert jd.joboutdir[()] == PATH.encode().ljust(256)
    assert jd.joboutdir.tobytes() == PATH.encode().ljust(256)


def test_short_write_into_text_view_pads_with_nul(state):
    jd = _taviro.jobdata
    view = jd.jobname
    jd.jobname = "z" * 256
    view[()] = b"job7"
    assert jd.jobname.tobytes() == b"job7" + bytes(252)
    assert jd.jobname[()] == b"job7"


def test_text_is_copied_byte_for_byte(state):
    jd = _taviro.jobdata
    raw = b"ab\0cd" + b" " * 251
    jd.jobname = raw
    assert jd.jobname.tobytes() == raw


# --------------------------------------------------------------- arrays

def _f(shape, start=1.0):
    return np.arange(start, start + np.prod(shape)).reshape(shape)


def test_assignment_allocates_keeps_and_reallocates(state):
    sd = _taviro.sectiondata
    sd.plythickness = _f((2, 3))
    before = sd.plythickness
    assert before.shape == (2, 3)
    sd.plythickness = _f((2, 3), 100.0)      # same extents: same storage
    assert np.shares_memory(before, sd.plythickness)
    assert np.array_equal(before, _f((2, 3), 100.0))
    sd.plythickness = _f((4, 3), 200.0)      # other extents: new storage
    after = sd.plythickness
    assert after.shape == (4, 3) and np.array_equal(after, _f((4, 3), 200.0))
    assert not np.shares_memory(before, after)
    # The earlier view still holds its own block: readable, writable, detached.
    assert np.array_equal(before, _f((2, 3), 100.0))
    before[:] = -1.0
    assert np.array_equal(sd.plythickness, _f((4, 3), 200.0))


@pytest.mark.parametrize(
    "value,expected_shape",
    [
        (None, None),
        (np.zeros((0, 3)), None),            # first extent 0: stays unallocated
        (np.zeros(0), None),                 # lower rank, empty: (0, 1), so not allocated
        ([], None),
        (np.zeros((2, 0)), (2, 0)),          # first extent 1 or more: allocated, even empty
        ([1.0, 2.0, 3.0], (3, 1)),           # lower rank: trailing extents of 1
        (5.0, (1, 1)),
    ],
)
def test_assignment_extents(value, expected_shape, state):
    sd = _taviro.sectiondata
    sd.plyorientation = _f((2, 2))           # start allocated: each value frees or replaces it
    sd.plyorientation = value
    got = sd.plyorientation
    if expected_shape is None:
        assert got is None
    else:
        assert got.shape == expected_shape
        assert np.array_equal(got.ravel(order="F"), np.ravel(value))


def test_column_major_values_from_any_layout(state):
    md = _taviro.materialdata
    value = np.arange(24.0).reshape(2, 3, 4)
    for layout in (value, np.asfortranarray(value), value.transpose(2, 1, 0).copy().transpose(2, 1, 0)):
        md.peprops = layout
        got = md.peprops
        assert got.flags.f_contiguous and np.array_equal(got, value)
        # Column-major storage: the first index runs fastest in memory.
        assert np.array_equal(np.frombuffer(got.tobytes(order="A"), dtype=np.float64), value.ravel(order="F"))


def test_integer_arrays_take_any_numbers(state):
    ed = _taviro.elementdata
    ed.elemlist = [1.7, -2.7, 3]
    assert ed.elemlist.dtype == np.int32 and list(ed.elemlist) == [1, -2, 3]


def test_failed_conversion_changes_nothing(state):
    sd = _taviro.sectiondata
    sd.plythickness = _f((2, 2))
    held = sd.plythickness
    with pytest.raises((ValueError, TypeError)):
        sd.plythickness = "not a number"
    with pytest.raises((ValueError, TypeError)):
        sd.plythickness = [[1.0, 2.0], [3.0]]
    assert np.shares_memory(held, sd.plythickness) and np.array_equal(sd.plythickness, _f((2, 2)))


def test_none_keeps_an_array_whose_extents_are_all_zero(state):
    dh.allocateelementdata(0, 0)
    ed = _taviro.elementdata
    ed.elemlist = None
    assert ed.elemlist is not None and ed.elemlist.shape == (0,)
    ed.elemnodes = None                      # (0, 0): stays as well
    assert ed.elemnodes.shape == (0, 0)
    ed.elemcurvatures = None                 # (2, 0): a non-zero extent, freed
    assert ed.elemcurvatures is None


def test_empty_ply_slots_end_the_section_ply_count(state):
    # A three-ply section in a laminate of five plies: slots 4 and 5 hold the
    # largest 32-bit integer, and the ply count is the number of slots before it.
    imax = 2147483647
    sd, md = _taviro.sectiondata, _taviro.materialdata
    sd.nplies, sd.nsec = 5, 2
    md.matidlist = np.array([[11, 12, 13, imax, imax], [21, 22, 23, 24, 25]]).T
    got = md.matidlist
    assert got.dtype == np.int32 and got.shape == (5, 2)
    assert list(got[3:, 0]) == [imax, imax]
    counts = [_taviro.utility.int_findlocation(imax, got[:, s], notfound=sd.nplies[()] + 1) - 1 for s in range(2)]
    assert counts == [3, 5]


def test_none_frees_and_reads_none(state):
    cy = _taviro.shokriehdata
    cy.cycles = _f((3, 2))
    cy.cycles = None
    assert cy.cycles is None
    cy.cycles = None                         # freeing a free array is harmless
    assert cy.cycles is None


# -------------------------------------------- views outliving their storage

def _churn(nbytes):
    """Allocates and frees blocks of the given size, so released memory gets reused."""
    md = _taviro.materialdata
    for k in range(8):
        md.regularization = np.full(nbytes // 8, float(k))
        md.regularization = None


@pytest.mark.parametrize("release", ["none", "reallocate", "deallocall"])
def test_view_keeps_freed_storage_alive(release, state):
    sd = _taviro.sectiondata
    sd.sestress = _f((6, 4, 4, 3))
    view = sd.sestress
    if release == "none":
        sd.sestress = None
        assert sd.sestress is None
    elif release == "reallocate":
        sd.sestress = _f((6, 4, 4, 2), -1000.0)
    else:
        assert dh.deallocall() == 0
        assert sd.sestress is None
    _churn(view.nbytes)
    assert np.array_equal(view, _f((6, 4, 4, 3)))
    view[...] = 0.5                          # writes go to the detached block only
    assert view.sum() == 0.5 * view.size
    if release == "reallocate":
        assert np.array_equal(sd.sestress, _f((6, 4, 4, 2), -1000.0))
    del view


def test_library_sees_writes_through_a_view(state):
    dd = _taviro.damagedata
    dh.allocatedamagedata(2, 1, 1)
    dd.fiberdds[...] = 3.0
    marker = dd.damagedds
    marker[0] = -1                           # re-arm the clearing through the view
    dh.allocatedamagedata(2, 1, 1)
    assert marker[0] == 0 and not dd.fiberdds.any()
