"""Node motions, element lengths, truss geometry and polygon mid-points of
`_taviro.elementhandling`.

Oracles: a naive Python version of the motion capture as the text states it
(every node, every selected element, the first local node holding the
label), run on random meshes with random frames; closed forms of boxes,
squares and trusses; lengths unchanged when the element and its directions
are turned by a random rotation.
"""
import numpy as np
import pytest

import _taviro
from conftest import check_routines, fortran
from fe_model import HUGE, ed, grid_mesh, install, nd, random_rotation, reset_state, selected, slots_of

el = _taviro.elementhandling
eh = _taviro.errorhandling
REFUSED = (ValueError, TypeError, getattr(_taviro, "__taviro_error"))

ROUTINES = ["getnodesmotion", "shelltractiontransformation", "gethex8elemlength", "getquad4elemlength",
            "gettruss3transformationmatrix", "gettruss3elemlength", "getcenternodes"]


@pytest.fixture(autouse=True)
def clean():
    reset_state()
    yield
    reset_state()


def test_signatures_and_order():
    check_routines("elementhandling", ROUTINES)


def naive_motion(motion, en, sel, tn, tc, ndof, ntr, nrot, nodeid, defreal):
    mr = min(ndof, 6)
    ndim = nrot.shape[0]
    for j, lab in enumerate(nodeid):
        tg = not np.all(ntr[:, j] == defreal)
        rg = ndim >= 1 and not np.all(nrot[:, j] == defreal)
        if not (tg or rg):
            continue
        for e in sel:
            for l in slots_of(en, e, lab):
                tcurv, ti = tc[:, :, e], tn[:, :, l, e]
                if not tc[:, :, e].any() and not tn[:, :, :, e].any():
                    tcurv = ti = np.eye(3)
                r = np.zeros(3)
                r[:ndim] = nrot[:, j]
                if tg:
                    motion[:3, l, e] = tcurv @ ntr[:, j]
                if rg and ndof > 3:
                    motion[3:mr, l, e] = (tcurv @ (ti.T @ ti) @ r)[:mr - 3]


def random_frames(rng, ne):
    tn = np.zeros((3, 3, 8, ne))
    tc = np.zeros((3, 3, ne))
    for e in range(ne):
        if rng.random() < 0.3:
            continue               # no frames: global components
        tc[:, :, e] = random_rotation(rng)
        for l in range(8):
            tn[:, :, l, e] = random_rotation(rng)
        if rng.random() < 0.2:
            tn[:, :, 2, e] *= 1.3    # not orthonormal: ti^T ti enters
    return tn, tc


@pytest.mark.parametrize("seed", range(8))
def test_motion_capture_equals_the_naive_scan(seed):
    rng = np.random.default_rng(seed)
    nx, ny = int(rng.integers(1, 5)), int(rng.integers(1, 4))
    en, kinds, xyz, _ = grid_mesh(rng, nx, ny)
    if not (kinds == 4).any():
        en, kinds, xyz, _ = grid_mesh(rng, nx, ny, eight_share=1.0)
    ne = en.shape[1]
    # Some 8-node elements collapsed into triangles: corner 3 in slots 3, 4,
    # 7; at least one in every case, selected and with a translation given
    # at its collapsed corner, so that every case sees a node held in
    # several slots of one element.
    collapsed = int(rng.choice(np.nonzero(kinds == 4)[0]))
    for e in set(np.nonzero((kinds == 4) & (rng.random(ne) < 0.5))[0].tolist()) | {collapsed}:
        en[[3, 6], e] = en[2, e]
    ndof = int(rng.choice([3, 5, 6]))
    sel_in = None
    if rng.random() < 0.6:
        picks = rng.choice(ne, size=max(1, ne // 2), replace=False) + 1
        if collapsed + 1 not in picks:
            picks[0] = collapsed + 1
        picks = sorted(picks.tolist())
        sel_in = np.array(picks + [-1] * (ne - len(picks)), dtype=np.int32)
    install(en, kinds, ndof=ndof, elemindices=sel_in)
    tn, tc = random_frames(rng, ne)
    nd.tnodalmatrices = tn
    nd.tcurvmatrices = tc
    want = rng.normal(size=nd.nodesmotion.shape)
    nd.nodesmotion = want
    labels = np.array(sorted(set(en[en > 0].tolist())), dtype=np.int32)
    rng.shuffle(labels)
    at = int(np.nonzero(labels == en[2, collapsed])[0][0])
    if at % 3 == 0:                     # every third node gets no translation below
        other = at + 1 if at + 1 < len(labels) else at - 1
        labels[[at, other]] = labels[[other, at]]
    for defreal in (HUGE, 0.0):
        ndim = int(rng.integers(0, 4))
        ntr = rng.normal(size=(3, len(labels)))
        nrot = rng.normal(size=(ndim, len(labels)))
        ntr[:, ::3] = defreal           # translations not given
        nrot[:, 1::4] = defreal         # rotations not given
        kw = {} if defreal == HUGE else {"defreal": defreal}
        el.getnodesmotion(fortran(ntr), fortran(nrot), labels, **kw)
        naive_motion(want, en, selected(en, sel_in), tn, tc, ndof, ntr, nrot, labels, defreal)
        np.testing.assert_allclose(nd.nodesmotion, want, rtol=0, atol=1e-13)
    assert eh.errstat == 0


def one_element(ndof=6):
    en = np.array([[1, 2, 3, 4]], dtype=np.int32).T
    install(en, np.array([2], dtype=np.int32), ndof=ndof)


def test_defreal_zero_keeps_translations_and_takes_rotations():
    one_element()
    nd.nodesmotion = np.full((6, 4, 1), 9.0)
    el.getnodesmotion(fortran([[0.0], [0.0], [0.0]]), fortran([[0.1], [0.0], [0.3]]), np.array([2], np.int32),
                      defreal=0.0)
    np.testing.assert_array_equal(nd.nodesmotion[:, 1, 0], [9, 9, 9, 0.1, 0.0, 0.3])
    np.testing.assert_array_equal(nd.nodesmotion[:, 0, 0], 9.0)


@pytest.mark.parametrize("ndof, rows", [(3, 3), (5, 5), (6, 6)])
def test_global_components_before_frames_and_the_rows_per_dof(ndof, rows):
    one_element(ndof)
    el.getnodesmotion(fortran([[1.0], [2.0], [3.0]]), fortran([[4.0], [5.0], [6.0]]), np.array([3], np.int32))
    np.testing.assert_array_equal(nd.nodesmotion[:, 2, 0], [1, 2, 3, 4, 5, 6][:rows])


def test_frames_turn_the_motions():
    one_element()
    q, p = random_rotation(np.random.default_rng(1)), random_rotation(np.random.default_rng(2))
    nd.tcurvmatrices = q[:, :, None]
    tn = np.zeros((3, 3, 8, 1))
    tn[:, :, 0, 0] = p
    nd.tnodalmatrices = tn
    t, r = np.array([1.0, -2.0, 0.5]), np.array([0.3, 0.2])
    el.getnodesmotion(fortran(t[:, None]), fortran(r[:, None]), np.array([1], np.int32))
    np.testing.assert_allclose(nd.nodesmotion[:3, 0, 0], q @ t, atol=1e-14)
    np.testing.assert_allclose(nd.nodesmotion[3:, 0, 0], q @ np.append(r, 0.0), atol=1e-14)
    # A zero curvature frame beside nodal frames gives zero motions.
    nd.tcurvmatrices = np.zeros((3, 3, 1))
    el.getnodesmotion(fortran(t[:, None]), fortran(r[:, None]), np.array([1], np.int32))
    assert not nd.nodesmotion[:, 0, 0].any()


def test_motion_bad_input():
    one_element()
    el.getnodesmotion(fortran(np.ones((3, 1))), fortran(np.ones((4, 1))), np.array([1], np.int32))
    assert eh.errstat == -2 and "GetNodesMotion" in bytes(eh.errstring).decode()
    assert not nd.nodesmotion.any()
    eh.rsxerr(True)
    el.getnodesmotion(fortran(np.ones((3, 2))), fortran(np.ones((3, 2))), np.array([77, 4], np.int32))
    assert eh.errstat == -2
    np.testing.assert_array_equal(nd.nodesmotion[:, 3, 0], 1.0)
    assert nd.nodesmotion.sum() == 6.0


# ------------------------------------------------------------ transformation


def test_shell_traction_transformation_in_place():
    rng = np.random.default_rng(5)
    q = random_rotation(rng)
    ti = rng.normal(size=(3, 3))
    t, r = fortran(rng.normal(size=3)), fortran(rng.normal(size=3))
    t0, r0 = t.copy(), r.copy()
    el.shelltractiontransformation(t, r, fortran(ti), fortran(q))
    np.testing.assert_allclose(t, q @ t0, atol=1e-14)
    np.testing.assert_allclose(r, q @ ti.T @ ti @ r0, atol=1e-13)
    r2 = fortran(r0[:2])
    el.shelltractiontransformation(fortran(t0), r2, fortran(np.eye(3)), fortran(q))
    np.testing.assert_allclose(r2, (q @ np.append(r0[:2], 0))[:2], atol=1e-14)


def test_shell_traction_transformation_refusals():
    t, r4 = fortran(np.ones(3)), fortran(np.ones(4))
    el.shelltractiontransformation(t, r4, fortran(np.eye(3)), fortran(2 * np.eye(3)))
    assert eh.errstat == -2
    np.testing.assert_array_equal(t, 1.0)
    np.testing.assert_array_equal(r4, 1.0)
    for bad in (np.ones(3, dtype=np.float32), [1.0, 2.0, 3.0], np.ones((3, 2))[:, 0]):
        with pytest.raises(REFUSED):
            el.shelltractiontransformation(bad, fortran(np.ones(3)), fortran(np.eye(3)), fortran(np.eye(3)))


# ------------------------------------------------------------------- lengths

HEX_NAT = np.array([(-1, -1, -1), (1, -1, -1), (1, 1, -1), (-1, 1, -1),
                    (-1, -1, 1), (1, -1, 1), (1, 1, 1), (-1, 1, 1)], float)


@pytest.mark.parametrize("sides", [(1, 1, 1), (2, 0.5, 3)])
def test_brick_lengths(sides):
    box = (HEX_NAT + 1) / 2 * sides
    np.testing.assert_allclose(el.gethex8elemlength(fortran(np.eye(3)), fortran(box.T)), sides)
    q = random_rotation(np.random.default_rng(int(sum(sides))))
    np.testing.assert_allclose(el.gethex8elemlength(fortran(q), fortran((box @ q.T + 4.0).T)), sides, rtol=1e-12)


def test_brick_lengths_along_oblique_directions():
    """A unit cube measured along (1, 1, 0)/sqrt(2): two space diagonals
    project to sqrt(2), two to 0, so the length is sqrt(2)/2; along
    (1, 1, 1)/sqrt(3) one diagonal projects to sqrt(3), three to 1/sqrt(3)."""
    m = np.zeros((3, 3))
    m[:, 0] = [1 / np.sqrt(2), 1 / np.sqrt(2), 0]
    m[:, 1] = np.ones(3) / np.sqrt(3)
    got = el.gethex8elemlength(fortran(m), fortran(((HEX_NAT + 1) / 2).T))
    assert got[0] == pytest.approx(np.sqrt(2) / 2)
    assert got[1] == pytest.approx((np.sqrt(3) + 3 / np.sqrt(3)) / 4)


@pytest.mark.parametrize("seed", range(3))
def test_quad4_lengths_of_a_square_and_under_rotation(seed):
    square = np.array([(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)], float)
    np.testing.assert_allclose(el.getquad4elemlength(fortran(np.eye(3)), fortran(square.T)), [1, 1, np.sqrt(2)])
    rng = np.random.default_rng(seed)
    quad = np.array([(0, 0, 0), (2, 0.3, 0), (2.5, 1.7, 0), (0.2, 1.2, 0)])
    want = el.getquad4elemlength(fortran(np.eye(3)), fortran(quad.T))
    np.testing.assert_allclose(want, [np.hypot(2, 0.3), np.hypot(0.2, 1.2), np.hypot(2.5, 1.7)])
    q = random_rotation(rng)
    got = el.getquad4elemlength(fortran(q), fortran((quad @ q.T + rng.normal(size=3)).T))
    np.testing.assert_allclose(got, want, rtol=1e-12)


@pytest.mark.parametrize("ply, brick_lengths", [(0.0, (1, 4, 1)), (90.0, (4, 1, 1)), (30.0, None), (-45.0, None)])
def test_shell_lengths_do_not_turn_with_the_plies_brick_lengths_do(ply, brick_lengths):
    """A 1 x 4 shell keeps its edge lengths (1, 4, sqrt 17) whatever
    in-plane directions `tdirect` carries; a 1 x 4 x 1 brick's lengths follow
    the directions (with the fibre along the 4 edge, 4 first)."""
    c, s = np.cos(np.radians(ply)), np.sin(np.radians(ply))
    axes = fortran([[c, -s, 0], [s, c, 0], [0, 0, 1]])
    shell = np.array([(0, 0, 0), (1, 0, 0), (1, 4, 0), (0, 4, 0)], float)
    np.testing.assert_allclose(el.getquad4elemlength(axes, fortran(shell.T)), [1, 4, np.sqrt(17)], rtol=1e-14)
    if brick_lengths is not None:
        brick = np.vstack([shell, shell + [0, 0, 1]])
        np.testing.assert_allclose(el.gethex8elemlength(axes, fortran(brick.T)), brick_lengths, atol=1e-12)


def test_truss():
    nodes = fortran([[0.0, 3.0], [0.0, 4.0], [0.0, 0.0]])
    assert el.gettruss3elemlength(nodes) == 5.0
    te = el.gettruss3transformationmatrix(nodes)
    np.testing.assert_allclose(te, [[0.6, 0.8, 0, 0, 0, 0], [0, 0, 0, 0.6, 0.8, 0]])
    same = fortran([[1.0, 1.0], [2.0, 2.0], [3.0, 3.0]])
    assert el.gettruss3elemlength(same) == 0.0
    assert not el.gettruss3transformationmatrix(same).any()


def test_center_nodes():
    two = fortran([[0.0, 2.0], [1.0, 3.0]])
    np.testing.assert_array_equal(el.getcenternodes(two), [[1, 1], [2, 2]])
    sq = fortran(np.array([(0, 0), (2, 0), (2, 2), (0, 2)], float).T)
    np.testing.assert_array_equal(el.getcenternodes(sq), np.array([(1, 0), (2, 1), (1, 2), (0, 1)], float).T)
