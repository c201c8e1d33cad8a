"""Small solver hooks: characteristic lengths from the element geometry, the
Gauss-point report line of the output-variable routine, and the constraint
routine that switches itself off."""
import numpy as np
import pytest

import _taviro

top = _taviro.toplevel
jd = _taviro.jobdata
eh = _taviro.errorhandling
TIME = np.zeros(2)


@pytest.fixture(autouse=True)
def clean():
    top.uexternaldb_iocontrol(3, 0, TIME, 0.0, 0, 0)
    eh.rsxerr(True)
    yield
    top.uexternaldb_iocontrol(3, 0, TIME, 0.0, 0, 0)
    jd.stepid = None
    jd.jobfilepath = " " * 256


def charlength(kind, coords, td):
    """Calls the hook for one point with node coordinates coords(nnode, 3) and frame td(3, 3)."""
    nnode = coords.shape[0]
    cn = np.asfortranarray(coords.reshape(1, nnode, 3))
    t3 = np.asfortranarray(td.reshape(1, 3, 3))
    z = np.zeros((1, 1))
    return top.vucharlength_cel(5, 1, 1, 1, [kind, 0, 0], [1], 0.0, 0.0, 0.0, "mat", np.zeros((1, 3)), cn,
                                t3, t3, [0.0], z, z)


SQUARE = np.array([[0, 0, 0], [2, 0, 0], [2, 3, 0], [0, 3, 0]], float)
BRICK = np.array([[0, 0, 0], [2, 0, 0], [2, 3, 0], [0, 3, 0], [0, 0, 4], [2, 0, 4], [2, 3, 4], [0, 3, 4]], float)


@pytest.mark.parametrize("kind,coords,expected", [
    (3, SQUARE, [2.0, 3.0, np.hypot(2.0, 3.0)]),  # edges 1-2, 1-4 and diagonal 1-3
    (6, BRICK, [2.0, 3.0, 4.0]),                  # brick edge lengths along the axes
    (4, BRICK, [0.0, 0.0, 0.0]),                  # any other type: all zero
])
def test_charlength(kind, coords, expected):
    out = charlength(kind, coords, np.eye(3))
    assert out.shape == (1, 5)
    np.testing.assert_allclose(out[0, :3], expected, rtol=1e-14, atol=1e-14)
    assert np.all(out[0, 3:] == 0.0)


def test_charlength_too_few_nodes_gives_zero():
    assert np.all(charlength(6, SQUARE, np.eye(3)) == 0.0)


def uvarm(kstep, kinc, noel=12, npt=3, coord=(0.5, -1.25, 0.0)):
    uvar = np.array([1.0, 2.0])
    out = top.uvarm_report(uvar, np.eye(3), np.eye(3), TIME, 0.0, "m", "o", noel, npt, 1, 1, kstep, kinc, 3, 3,
                           list(coord), [0], [0], 0, 0)
    np.testing.assert_array_equal(out, [1.0, 2.0])


@pytest.mark.parametrize("kinds,kstep,kinc,written", [
    ([0, 1], 1, 1, True),     # first increment of an initialisation step
    ([0, 1], 1, 2, False),    # later increment
    ([0, 1], 2, 1, False),    # fatigue step
    (None, 1, 1, False),      # no job start: no step-kind table
])
def test_uvarm_report(tmp_path, kinds, kstep, kinc, written):
    jd.jobfilepath = str(tmp_path / "job").ljust(256)
    if kinds is not None:
        jd.nsteps = len(kinds)
        jd.stepid = np.array(kinds, dtype=np.int32)
    uvarm(kstep, kinc)
    path = tmp_path / "job.rst"
    assert path.exists() == written
    if written:
        assert path.read_text().splitlines()[1] == "      12       3" + "0.50000000".rjust(25) + \
            "-1.25000000".rjust(25) + "0.00000000".rjust(25)


def test_mpc_switches_off():
    ue = np.array([1.0, 2.0, 3.0])
    n = 2
    out_ue, a, jdof, lmpc = top.mpc_nullify(ue, 1, np.ones((6, n)), np.ones((6, n)), np.ones((6, n)), 5, 1, 1, TIME,
                                             np.ones((1, n)), np.ones((1, 1, n)), [1, 1], np.ones((3, 3, n)))
    np.testing.assert_array_equal(out_ue, [1.0, 2.0, 3.0])
    assert a.shape == (3, 3, 2) and np.count_nonzero(a) == 0
    assert jdof.shape == (3, 2) and np.count_nonzero(jdof) == 0
    assert lmpc == 0


# ---------------------------------------------------------------------------
# Coordinate and motion capture of the explicit displacement routine.

def one_shell(kinds, nupdate):
    from fe_model import install, reset_state
    reset_state()
    install(np.array([[11, 12, 13, 14]], dtype=np.int32).T, np.array([2], dtype=np.int32))
    jd.nsteps = len(kinds)
    jd.stepid = np.array(kinds, dtype=np.int32)
    _taviro.debugdata.nupdate = nupdate


def vdisp(kstep, kinc, u, coordnp=None, labels=(12,)):
    nb = len(labels)
    mdof = u.shape[0]
    coordnp = np.zeros((3, nb)) if coordnp is None else coordnp
    z = np.zeros((mdof, nb))
    top.vdisp_nullify(kstep, kinc, 0.0, 0.0, 0.0, 0.0, "bc", 0, 1, np.array(labels, dtype=np.int32), 1.0,
                      np.asfortranarray(coordnp), np.asfortranarray(u), z, z, np.zeros(nb), np.zeros(nb),
                      np.zeros((3, 3, nb)), np.zeros(nb))


@pytest.fixture
def model():
    yield
    from fe_model import reset_state
    reset_state()
    _taviro.debugdata.nupdate = 0


def captured(kstep, kinc, u):
    _taviro.nodaldata.nodesmotion = np.full((6, 4, 1), 9.0)
    vdisp(kstep, kinc, u)
    return not np.all(_taviro.nodaldata.nodesmotion == 9.0)


@pytest.mark.parametrize("nupdate,expected", [
    (10, [9, 19, 29]),
    (5, [4, 9, 14, 19, 24, 29]),
    (0, list(range(2, 31))),
])
def test_motion_capture_schedule(model, nupdate, expected):
    one_shell([0, 1, 3], nupdate)
    u = np.arange(1.0, 7.0).reshape(6, 1)
    for kstep in (2, 3):  # fatigue and impact steps
        assert [k for k in range(1, 31) if captured(kstep, k, u)] == expected
    assert not any(captured(1, k, u) for k in range(1, 31))  # step 1 never


def test_no_capture_in_other_kinds_or_without_table(model):
    one_shell([0, 2, 4, 5, 0], 0)
    u = np.ones((6, 1))
    assert not any(captured(s, 5, u) for s in (2, 3, 4, 5))
    jd.stepid = None
    assert not captured(2, 5, u)


@pytest.mark.parametrize("mdof,rot", [
    (6, [4.0, 5.0, 6.0]),
    (4, [4.0, 0.0, 0.0]),   # the one rotation u holds
    (3, [9.0, 9.0, 9.0]),   # no rotation rows: rotations not given
])
def test_motion_rows(model, mdof, rot):
    one_shell([0, 1], 0)
    u = np.arange(1.0, mdof + 1.0).reshape(mdof, 1)
    assert captured(2, 3, u)
    np.testing.assert_array_equal(_taviro.nodaldata.nodesmotion[:, 1, 0], [1.0, 2.0, 3.0] + rot)


def test_motion_back_at_exactly_zero_counts_as_not_given(model):
    """0 is the "not given" value: translations (or rotations) that all
    return to exactly 0 leave the earlier motion stored."""
    one_shell([0, 1], 0)
    stored = lambda: _taviro.nodaldata.nodesmotion[:, 1, 0].tolist()
    vdisp(2, 3, np.arange(1.0, 7.0).reshape(6, 1))
    assert stored() == [1.0, 2.0, 3.0, 4.0, 5.0, 6.0]
    vdisp(2, 4, np.zeros((6, 1)))
    assert stored() == [1.0, 2.0, 3.0, 4.0, 5.0, 6.0]
    vdisp(2, 5, np.array([[0.0, 0.0, 0.0, 0.5, 0.0, 0.0]]).T)     # rotations given, translations not
    assert stored() == [1.0, 2.0, 3.0, 0.5, 0.0, 0.0]
    vdisp(2, 6, np.array([[1e-300, 0.0, 0.0, 0.0, 0.0, 0.0]]).T)  # one translation off 0: all three stored
    assert stored() == [1e-300, 0.0, 0.0, 0.5, 0.0, 0.0]


@pytest.mark.parametrize("kinds,kstep,kinc,stored", [
    ([0, 1], 1, 1, True),
    ([0, 1], 1, 2, False),
    ([1, 0], 1, 1, False),   # step 1 is not an initialisation step
    ([0, 1], 0, 1, False),
])
def test_coordinates_stored(model, kinds, kstep, kinc, stored):
    one_shell(kinds, 0)
    coords = np.array([[1.5, 2.5], [-1.0, 0.5], [3.0, 4.0]])
    vdisp(kstep, kinc, np.zeros((6, 2)), coordnp=coords, labels=(13, 11))
    nc = _taviro.nodaldata.nodalcoords
    if stored:
        np.testing.assert_array_equal(nc[:, 2, 0], coords[:, 0])
        np.testing.assert_array_equal(nc[:, 0, 0], coords[:, 1])
    else:
        assert np.all(nc == 0.0)


def test_small_arrays_refused(model):
    one_shell([0, 1], 0)
    with pytest.raises(Exception):
        top.vdisp_nullify(2, 3, 0.0, 0.0, 0.0, 0.0, "bc", 0, 1, np.array([11, 12], dtype=np.int32), 1.0,
                          np.zeros((3, 1)), np.zeros((6, 2)), np.zeros((6, 2)), np.zeros((6, 2)), np.zeros(2),
                          np.zeros(2), np.zeros((3, 3, 2)), np.zeros(2))
