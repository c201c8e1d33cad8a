"""Curved shell panels driven as the hosts drive them: what a host may vary
without changing the physical state leaves every recovered stress, effort
and flag as it is.

The host: a job started from its cards, an initialisation step and a
fatigue step of three increments; the data listing of a 3 x 3 mesh of
eight-node shells (or of six-node triangles, two to a cell) whose nodes
lie on a quadric z = x.K.x / 2 (or of one cell on a circular cylinder);
the element frames built after the initialisation step; node motions from the fatigue step's second increment
on; the field routine at every shell point, implicit (`usdfld_dmg`, one
point per call, the section stresses filled by the script) or explicit
(`vusdfld_dmg`, blocks of points, the stress in the block's table).  The
material directions at a point are the section's axes there: the surface
normal (or its opposite) and a reference turned from the first principal
direction, optionally turned a little more at every increment.

What the host varies: which in-plane point it calls first (a different one
at every increment), the corner each element's numbering starts at, and the
face the laminate is described from (plies listed from the other face,
angles about the other normal).  Oracle: the results of one physical state
agree, point by point matched by position, to 1e-9 of the largest."""
import numpy as np
import pytest

import _taviro
from host.drivers import explicit_panel_steps, jobctl
from host.harness import F, Job, Material, Section, call, step_card
from test_shellrecovery import QUAD8_NAT, QUAD_POINTS, T300, TRIA_POINTS, ply_tractions

top = _taviro.toplevel
eh = _taviro.elementhandling
I4 = np.int32
HALF = 10.0                  # half the element size (mm)
NSP = 3
NINC = 3
DT = 1e-6
# Xt11, Xt22, Xt33, Xc11, Xc22, Xc33, X12, X13, X23, interlaminar strength (MPa)
STRENGTH = [3000.0, 120.0, 14.0, 2500.0, 250.0, 250.0, 80.0, 20.0, 20.0, 12.0]
CRITERIA = [8, 2, 2, 5, 0]   # general, fibre, matrix, delamination, core
STACKS = {"[45/-45/0/90]s": [45.0, -45.0, 0.0, 90.0, 90.0, 0.0, -45.0, 45.0], "[0/90/45]": [0.0, 90.0, 45.0]}
FIRST = np.radians(20.0)     # the first principal direction from global x
REF = np.radians(30.0)       # the section's reference from it


def curvature(surface, radius):
    """The surface's curvature tensor: a cylinder (k1 = -1/R) or doubly
    curved (k2 = 0.4 k1), principal axes 20 degrees off global x."""
    k1 = -1.0 / radius
    k = np.diag([k1, 0.0 if "cylinder" in surface else 0.4 * k1])
    c, s = np.cos(FIRST), np.sin(FIRST)
    r = np.array([[c, -s], [s, c]])
    return r @ k @ r.T


def height(surface, radius):
    """The surface z(x, y) and its gradient: the quadric z = x.K.x / 2, or
    for "exact cylinder" the circular cylinder of radius R through the
    origin, its axis across the first principal direction."""
    k = curvature(surface, radius)
    if surface != "exact cylinder":
        return lambda p: 0.5 * p @ k @ p, lambda p: k @ p
    u = np.array([np.cos(FIRST), np.sin(FIRST)])
    return (lambda p: np.sqrt(radius ** 2 - (u @ p) ** 2) - radius,
            lambda p: -(u @ p) / np.sqrt(radius ** 2 - (u @ p) ** 2) * u)


def mesh(typ, turn=0, cells=3, stagger=True):
    """Node coordinates (plan) and elements (label, connectivity) of a
    cells x cells mesh, one eight-node shell or two six-node triangles
    each (the triangles split along the cell's rising diagonal), numbered
    anticlockwise seen from +z from corner 1 + turn (a turn of the
    numbering of the same orientation), each element its own start corner
    besides with `stagger`."""
    if typ == "S8R":
        shapes = [QUAD8_NAT]
    else:
        shapes = [np.array([[-1, -1], [1, -1], [1, 1], [0, -1], [1, 0], [0, 0]], float),
                  np.array([[-1, -1], [1, 1], [-1, 1], [0, 0], [0, 1], [-1, 0]], float)]
    labels, xy, elements = {}, [], []
    for a in range(cells):
        for b in range(cells):
            centre = np.array([(2 * a - cells + 1) * HALF, (2 * b - cells + 1) * HALF])
            for nat in shapes:
                n = len(nat) // 2
                t = (turn + (a + 2 * b if stagger else 0)) % n   # every element its own start corner
                order = [(i + t) % n for i in range(n)] + [n + (i + t) % n for i in range(n)]
                conn = []
                for p in centre + HALF * nat[order]:
                    key = tuple(np.round(p / HALF).astype(int))
                    if key not in labels:
                        labels[key] = len(labels) + 1
                        xy.append(p)
                    conn.append(labels[key])
                elements.append((len(elements) + 1, conn))
    return np.array(xy), elements


def run(tmp_path, path, typ, surface, radius, stack, turn=0, face=1, first=1, wobble=0.0, amount=0.1, cells=3,
        ref=REF, reverse=False):
    """One job.  path "implicit" or "explicit"; the laminate described from
    its bottom (face 1) or its top (-1); the in-plane points called from
    point `first` on at the first fatigue increment, from the next one at
    each later increment; wobble: the largest angle (radians) by which
    the directions at a point turn, differently at every point and
    increment.  Every node moves by
    `amount` along the surface normal plus a transverse shear field, every
    ply carries the stress of the membrane strain of that motion; ref: the
    section's reference from the first principal direction (radians);
    reverse: the host passes the reverse of the reference and second axis
    (the same plies and section stresses) at about half the points, some of
    every element's.  Returns, after the last increment, per element and in-plane point (in
    the order of the untouched numbering, matched by position) the normal
    stress (bottom to top), the ply shears as tractions on the bottom-up
    normal, and the records (flags, efforts, slot 3) per physical ply and
    section point."""
    phys = STACKS[stack]
    m = len(phys)
    k = curvature(surface, radius)
    z, grad = height(surface, radius)
    xy, elements = mesh(typ, turn, cells)
    coords = np.column_stack([xy, [z(p) for p in xy]])
    # The section: plies from the bottom, angles about the upward normal; or
    # from the top, angles about the downward one.
    angles = [p - np.degrees(ref) for p in phys]
    if face < 0:
        angles = [-a for a in angles[::-1]]
    job = Job(tmp_path).write([0, 1], step=step_card(1), sections=[Section(1, [1] * m, angles, [0.25] * m, (1, 1))],
                              materials=[Material(1, list(T300), STRENGTH, initiation=CRITERIA)],
                              listing=([(e, typ, conn) for e, conn in elements],
                                       {n + 1: tuple(c) for n, c in enumerate(coords)}))

    def normal(x):
        g = grad(x[:2])
        n = np.array([-g[0], -g[1], 1.0])
        return n / np.linalg.norm(n)

    def principal_axes(x):
        n = normal(x)
        u = np.array([np.cos(FIRST), np.sin(FIRST), 0.0])
        u -= (u @ n) * n
        u /= np.linalg.norm(u)
        return u, np.cross(n, u), n

    def axes_at(x, kinc):
        u, v, n = principal_axes(x)
        a = ref + wobble * np.sin(3.0 * kinc + x[0] / 7.0 + x[1] / 11.0)
        t1 = np.cos(a) * u + np.sin(a) * v
        if reverse and np.sin(x[0] / 3.0 + x[1] / 5.0) > 0.0:
            t1 = -t1
        nf = face * n
        return np.column_stack([t1, np.cross(nf, t1), nf])

    shape = [eh.quad8shapefunmatrix(*p)[:8, 0] for p in QUAD_POINTS] if typ == "S8R" else \
        [eh.tria6shapefunmatrix(*p)[:6, 0] for p in TRIA_POINTS]
    npts = len(shape)
    nb = len(elements)
    at = np.array([[shape[g] @ coords[np.array(conn) - 1] for g in range(npts)] for _, conn in elements])
    # The membrane strain of the normal motion in the principal axes, each
    # ply's stress of it; the physical in-plane stress of ply i at x.
    u0, v0 = np.array([np.cos(FIRST), np.sin(FIRST)]), np.array([-np.sin(FIRST), np.cos(FIRST)])
    strain = np.array([-(u0 @ k @ u0) * amount, -(v0 @ k @ v0) * amount, 0.0])

    def ply_stress(i, x):
        e1, e2, _, n12, _, _, g12, _, _ = T300
        n21 = n12 * e2 / e1
        q = np.array([[e1, n12 * e2, 0], [n12 * e2, e2, 0], [0, 0, 0]]) / (1 - n12 * n21)
        q[2, 2] = g12
        c, s = np.cos(np.radians(phys[i])), np.sin(np.radians(phys[i]))
        t = np.array([[c * c, s * s, 2 * c * s], [s * s, c * c, -2 * c * s], [-c * s, c * s, c * c - s * s]])
        r = np.diag([1.0, 1.0, 2.0])
        sv = np.linalg.inv(t) @ q @ r @ t @ np.linalg.inv(r) @ strain
        u, v, _ = principal_axes(x)
        return sv[0] * np.outer(u, u) + sv[1] * np.outer(v, v) + sv[2] * (np.outer(u, v) + np.outer(v, u))

    def section_stress(layer, x, ax):
        """The in-plane stress (11, 22, 12) of host layer `layer` in the axes ax."""
        i = layer - 1 if face > 0 else m - layer
        s3 = ply_stress(i, x)
        return ax[:, 0] @ s3 @ ax[:, 0], ax[:, 1] @ s3 @ ax[:, 1], ax[:, 0] @ s3 @ ax[:, 1]

    labels = np.arange(1, len(coords) + 1, dtype=I4)
    d = np.array([np.cos(np.radians(70.0)), np.sin(np.radians(70.0))])
    motion = np.zeros((6, len(coords)))
    for n, x in enumerate(coords):
        t = d @ x[:2]
        motion[:3, n] = amount * normal(x) + 2e-3 * (t + t * t / 80.0) * np.array([0.0, 0.0, 1.0])
    jelem = np.array([e for e, _ in elements], I4)
    keys = [(layer, kspt) for layer in range(1, m + 1) for kspt in range(1, NSP + 1)]
    state = {(g, key): np.zeros((nb, 40)) for g in range(1, npts + 1) for key in keys}

    def point_order(kstep, kinc):
        start = (first - 1 + (kinc - 1 if kstep == 2 else 0)) % npts
        return [(start + j) % npts + 1 for j in range(npts)]

    job.activate()
    if path == "explicit":
        for kstep, kinc, time, total, kind in explicit_panel_steps(labels, coords, motion, NINC, DT):
            for g in point_order(kstep, kinc):
                tdir = F(np.array([axes_at(x, kinc) for x in at[:, g - 1]]))
                for key in keys:
                    layer, kspt = key
                    rows = [list(section_stress(layer, x, ax)) for x, ax in zip(at[:, g - 1], tdir)]
                    sold = F([[r[0], r[1], 0.0, r[2]] for r in rows]) if kind else F(np.zeros((nb, 4)))
                    state[g, key] = np.array(call(
                        top.vusdfld_dmg, 3, 1, jelem, g, layer, kspt, kstep, F(np.zeros(nb)), time,
                        total, DT, "PLY", F(at[:, g - 1]), tdir, tdir, F(np.full((nb, 3), 2 * HALF)),
                        F([0.0]), F(state[g, key]), sold, F(np.zeros((nb, 4))), F(np.zeros((nb, 5))))[0])
            if kind and kinc == NINC:
                tn = np.array(_taviro.sectiondata.tnormalstress)
                ts = np.array(_taviro.sectiondata.tshearstress)
    else:
        jobctl(0)
        call(_taviro.iohandling.getabqdatafromfile, str(job.path(".dat")))
        for kstep, nincs in ((1, 1), (2, NINC)):
            for kinc in range(1, nincs + 1):
                time = ((kinc - 1) * DT, (kstep - 1) * DT + (kinc - 1) * DT)
                jobctl(1, kstep, kinc, DT, time)
                if kstep == 2:
                    # The script's section stresses, in the section's axes.
                    table = np.zeros((6, m * NSP, 4, nb))
                    for e in range(nb):
                        for g in range(npts):
                            x = at[e, g]
                            ax = axes_at(x, kinc)
                            for layer, kspt in keys:
                                s11, s22, s12 = section_stress(layer, x, ax)
                                table[[0, 1, 3], (layer - 1) * NSP + kspt - 1, g, e] = s11, s22, s12
                    _taviro.sectiondata.sestress = F(table)
                    if kinc >= 2:
                        call(eh.getnodesmotion, F(motion[:3]), F(motion[3:]), labels)
                for g in point_order(kstep, kinc):
                    for e, (label, _) in enumerate(elements):
                        x = at[e, g - 1]
                        for key in keys:
                            layer, kspt = key
                            sv = call(top.usdfld_dmg, F(np.zeros(5)), F(state[g, key][e]), 1.0,
                                      F(axes_at(x, kinc)), F(np.eye(3)), 2 * HALF, F(time), DT, "PLY", "ORI",
                                      label, g, layer, kspt, kstep, kinc, 3, 3, F(x), F([0], I4), F([0], I4), 0,
                                      0)[1]
                            state[g, key][e] = np.array(sv)
                if kstep == 2 and kinc == nincs:
                    tn = np.array(_taviro.sectiondata.tnormalstress)
                    ts = np.array(_taviro.sectiondata.tshearstress)
                jobctl(2, kstep, kinc, DT, time)
            if kstep == 1:
                call(eh.getelementreferencedata, 1)
                assert call(eh.getnodereferencedata) == 0
        jobctl(3)

    # Into the order of the untouched numbering: points matched by position,
    # plies and section points from the bottom, tractions on the upward normal.
    ref_xy, ref_elements = mesh(typ, 0, cells)
    ref_at = np.array([[shape[g] @ np.column_stack([ref_xy, np.zeros(len(ref_xy))])[np.array(conn) - 1]
                        for g in range(npts)] for _, conn in ref_elements])
    normal_stress, tractions, records = [], [], []
    for e in range(nb):
        tn_e = tn[:, e] if face > 0 else tn[::-1, e]
        normal_stress.append(tn_e)
        per_point_t, per_point_r = [], []
        for g_ref in range(npts):
            g = int(np.argmin([np.linalg.norm(at[e, h, :2] - ref_at[e, g_ref, :2]) for h in range(npts)]))
            assert np.linalg.norm(at[e, g, :2] - ref_at[e, g_ref, :2]) < 1e-9 * HALF
            x = at[e, g]
            tr = face * ply_tractions(ts[:, :, g, e], angles, axes_at(x, NINC), NSP).reshape(m, NSP, 3)
            rec = np.array([[state[g + 1, (layer, kspt)][e] for kspt in range(1, NSP + 1)]
                            for layer in range(1, m + 1)])
            if face < 0:
                tr, rec = tr[::-1, ::-1], rec[::-1, ::-1].copy()
                # An interface is evaluated at the top of the ply below it
                # in the host's order: from the other face that is the
                # bottom of the physical ply above it.
                for c in (9, 15):   # delamination flag and effort
                    rec[:-1, -1, c], rec[1:, 0, c] = rec[1:, 0, c].copy(), rec[:-1, -1, c].copy()
            per_point_t.append(tr)
            per_point_r.append(rec)
        tractions.append(per_point_t)
        records.append(per_point_r)
    return np.array(normal_stress), np.array(tractions), np.array(records)


def assert_same(got, want, what):
    tn, tr, rec = got
    tn0, tr0, rec0 = want
    np.testing.assert_allclose(tn, tn0, rtol=0, atol=1e-9 * abs(tn0).max(), err_msg=f"normal stress, {what}")
    np.testing.assert_allclose(tr, tr0, rtol=0, atol=1e-9 * abs(tr0).max(), err_msg=f"ply shears, {what}")
    flags, efforts = rec[..., 6:12], rec[..., 12:17]
    np.testing.assert_array_equal(flags, rec0[..., 6:12], err_msg=f"flags, {what}")
    for c in range(5):
        np.testing.assert_allclose(efforts[..., c], rec0[..., 12 + c], rtol=0,
                                   atol=1e-9 * max(abs(rec0[..., 12 + c]).max(), 1.0), err_msg=f"effort {c}, {what}")
    np.testing.assert_allclose(rec[..., 2], rec0[..., 2], rtol=0, atol=1e-9 * abs(rec0[..., 2]).max(),
                               err_msg=f"ply normal stress, {what}")


def assert_lively(result):
    """The state is not trivial: some stresses of size, some points fail
    and others do not."""
    tn, tr, rec = result
    assert abs(tn).max() > 0.1 and abs(tr).max() > 0.1
    flags = rec[..., 6:11]
    assert flags.any() and not flags.all()


@pytest.mark.parametrize("path", ["implicit", "explicit"])
@pytest.mark.parametrize("surface, radius, stack, wobble", [("doubly curved", 50.0, "[45/-45/0/90]s", False),
                                                            ("doubly curved", 100.0, "[0/90/45]", False),
                                                            ("doubly curved", 50.0, "[45/-45/0/90]s", True),
                                                            ("doubly curved", 100.0, "[0/90/45]", True),
                                                            ("cylinder", 500.0, "[45/-45/0/90]s", True),
                                                            ("cylinder", 50.0, "[0/90/45]", True)])
def test_first_called_point_and_start_corner_change_nothing(tmp_path, path, surface, radius, stack, wobble):
    """A panel of 8-node shells: whichever in-plane point the host calls
    first at each increment (all four, one after the other) and whichever
    corner each element's numbering starts at, the normal stress, ply
    shears, efforts and flags agree to 1e-9 of the largest, also where the
    points' directions change from increment to increment (on a cylinder
    whose points' directions agree only then do they differ)."""
    wobble = np.radians(0.3) if wobble else 0.0
    want = run(tmp_path / "base", path, "S8R", surface, radius, stack, wobble=wobble)
    assert_lively(want)
    for first in (2, 3, 4):
        got = run(tmp_path / f"first{first}", path, "S8R", surface, radius, stack, first=first, wobble=wobble)
        assert_same(got, want, f"point {first} called first")
    for turn in (1, 2):
        got = run(tmp_path / f"turn{turn}", path, "S8R", surface, radius, stack, turn=turn, first=2, wobble=wobble)
        assert_same(got, want, f"corners turned by {turn}")


@pytest.mark.parametrize("path", ["implicit", "explicit"])
@pytest.mark.parametrize("typ, surface, radius", [("S8R", "doubly curved", 50.0), ("S8R", "flat", np.inf),
                                                  ("STRI65", "cylinder", 100.0)])
def test_a_reversed_reference_changes_nothing(tmp_path, path, typ, surface, radius):
    """The host passes, at some of every element's points, the reverse of
    the section's reference and second axis (a ply at an angle from a
    direction lies at the same angle from its reverse, and the section
    stresses are the same): the normal stress, ply shears, efforts and
    flags agree to 1e-9 of the largest, the points' directions turning a
    little at every increment."""
    args = (path, typ, surface, radius, "[45/-45/0/90]s")
    want = run(tmp_path / "base", *args, wobble=np.radians(0.3))
    assert_lively(want)
    got = run(tmp_path / "reversed", *args, wobble=np.radians(0.3), reverse=True)
    assert_same(got, want, "references reversed")


@pytest.mark.parametrize("path", ["implicit", "explicit"])
@pytest.mark.parametrize("amount", [0.1, 2.0])
def test_triangle_corner_turns_change_nothing(tmp_path, path, amount):
    """A cylinder panel of 6-node triangles, R = 100 mm, the axis 20 degrees
    off the mesh: under every turn of the corner numbering (and whichever
    point is called first) the ply shears agree to 1e-8, the normal stress
    to 1e-9 of the largest, at normal motions of 0.1 and 2 mm."""
    want = run(tmp_path / "base", path, "STRI65", "cylinder", 100.0, "[45/-45/0/90]s", amount=amount)
    tn0, tr0, _ = want
    assert abs(tn0).max() > 0.1 and abs(tr0).max() > 0.1
    for turn, first in ((1, 2), (2, 3)):
        tn, tr, _ = run(tmp_path / f"turn{turn}", path, "STRI65", "cylinder", 100.0, "[45/-45/0/90]s", turn=turn,
                        first=first, amount=amount)
        np.testing.assert_allclose(tn, tn0, rtol=0, atol=1e-9 * abs(tn0).max(), err_msg=f"normal stress, {turn}")
        np.testing.assert_allclose(tr, tr0, rtol=0, atol=1e-8 * abs(tr0).max(), err_msg=f"ply shears, {turn}")


@pytest.mark.parametrize("path", ["implicit", "explicit"])
@pytest.mark.parametrize("typ", ["S8R", "STRI65"])
@pytest.mark.parametrize("surface, stack", [("cylinder", "[45/-45/0/90]s"), ("doubly curved", "[0/90/45]"),
                                            ("doubly curved", "[45/-45/0/90]s")])
def test_laminate_described_from_either_face_gives_one_answer(tmp_path, path, typ, surface, stack):
    """R = 100 mm: the laminate listed from its bottom with its angles about
    the upward normal, or from its top with its angles about the downward
    one, gives the same normal stress, ply shears, fibre, matrix and
    interface efforts at every point (to 1e-9) and the same flags."""
    want = run(tmp_path / "bottom", path, typ, surface, 100.0, stack)
    assert_lively(want)
    got = run(tmp_path / "top", path, typ, surface, 100.0, stack, face=-1)
    assert_same(got, want, "described from the top")


@pytest.mark.parametrize("path", ["implicit", "explicit"])
@pytest.mark.parametrize("ref", [90.0, -90.0])
def test_directions_a_hair_apart_move_the_results_by_a_hair(tmp_path, path, ref):
    """A cylinder panel whose points' directions share the reference along
    the axis (the element frames' 1-axis, or its opposite), then turned by
    up to +-1e-12 and +-1e-9 rad, differently at every point and
    increment: the results move by no more than the order of the turn (no
    jump where the points' directions start to differ or where the
    element's axes leave its frame's 1-axis)."""
    args = (path, "S8R", "cylinder", 100.0, "[0/90/45]")
    want = run(tmp_path / "base", *args, ref=np.radians(ref))
    assert_lively(want)
    for amp in (1e-12, -1e-12, 1e-9, -1e-9):
        got = run(tmp_path / f"amp{amp:g}", *args, wobble=amp, ref=np.radians(ref))
        for a, b in zip(got[:2], want[:2]):
            np.testing.assert_allclose(a, b, rtol=0, atol=100 * abs(amp) * abs(b).max(), err_msg=f"turned {amp}")
        np.testing.assert_array_equal(got[2][..., 6:12], want[2][..., 6:12])


@pytest.mark.parametrize("path", ["implicit", "explicit"])
@pytest.mark.parametrize("typ", ["S8R", "STRI65"])
@pytest.mark.parametrize("amount", [0.1, 2.0])
def test_one_element_on_an_exact_cylinder_under_every_corner_turn(tmp_path, path, typ, amount):
    """One cell (one 8-node element, or two triangles of 20 mm legs) on a
    circular cylinder of R = 100 mm whose axis lies 110 degrees off the
    element's first edge, a radial motion of 0.1 or 2 mm with its hoop
    stress, the points' directions turning a little at every increment:
    under every turn of the corner numbering, each with another
    first-called point, the ply shears agree to 1e-8 and the normal stress
    to 1e-9 of the largest."""
    args = (path, typ, "exact cylinder", 100.0, "[45/-45/0/90]s")
    opts = dict(amount=amount, cells=1, wobble=np.radians(0.3))
    tn0, tr0, _ = run(tmp_path / "base", *args, **opts)
    assert abs(tn0).max() > 0.1 and abs(tr0).max() > 0.01
    for turn in range(1, 4 if typ == "S8R" else 3):
        tn, tr, _ = run(tmp_path / f"turn{turn}", *args, **opts, turn=turn, first=turn + 1)
        np.testing.assert_allclose(tn, tn0, rtol=0, atol=1e-9 * abs(tn0).max(), err_msg=f"normal stress, {turn}")
        np.testing.assert_allclose(tr, tr0, rtol=0, atol=1e-8 * abs(tr0).max(), err_msg=f"ply shears, {turn}")
