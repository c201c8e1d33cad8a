"""A whole explicit job on a curved panel: the transverse stresses the field
routine recovers and evaluates do not depend on the direction the section's
plies are measured from.

The host: job control codes 0 to 6 around an initialisation step and a
fatigue step, the data listing of a 3 x 3 mesh of eight-node shells (or of
six-node triangles, two to a cell) whose nodes lie on a quadric
z = x.K.x / 2 (K the surface's curvature tensor), the displacement routine
with the node coordinates and motions at every increment, the element
frames built after the initialisation step, and the field routine on
blocks of shell points (three direct stresses, one shear) whose material
directions are the section's axes at the point: the normal of the surface
there and the reference turned `ref` degrees from the first principal
direction, the ply angles written from it, the stress handed in those axes.

Oracles: one physical state described from three references gives one
answer (normal stress, ply shears as vectors, every point's record); the
ply stresses of a membrane strain from the reduced stiffness of the ply;
the radial stress of a thick cylinder, (r s_r)' = s_hoop, free at the inner
face."""
import numpy as np
import pytest

import _taviro
from host.drivers import explicit_panel_steps
from host.test_curved_shell_answers import mesh
from host.harness import F, Job, Material, Section, call, step_card
from test_shellrecovery import (QUAD8_NAT, QUAD_POINTS, STACKS, SURFACES, T300, TRIA_POINTS, elastic_sigma_r,
                                ply_tractions)

top = _taviro.toplevel
I4 = np.int32
RADIUS = 100.0
HALF = 10.0                  # half the element size
NSP = 3
DT = 1e-6
NINC = 3                     # motions are captured from the fatigue step's second increment on
# Xt11, Xt22, Xt33, Xc11, Xc22, Xc33, X12, X13, X23, interlaminar strength (MPa)
STRENGTH = [3000.0, 200.0, 14.0, 2500.0, 250.0, 250.0, 80.0, 20.0, 20.0, 15.0]
CRITERIA = [8, 2, 2, 5, 0]   # general, fibre, matrix, delamination, core
D = np.array([np.cos(np.radians(20.0)), np.sin(np.radians(20.0))])   # the transverse shear field's direction
FIRST = {"cylinder": 35.0, "doubly curved": 20.0}   # the first principal direction, degrees from global x


def scaled(surface):
    """The surface's curvature tensor, its largest principal curvature 1/R in magnitude."""
    k = SURFACES[surface]
    return k / (RADIUS * abs(np.linalg.eigvalsh(k)).max())


def surface_frame(k, first):
    """normal(x) of the quadric and principal_axes(x): (u, v, n) with u the
    first principal direction (at `first` radians from global x) projected
    onto the tangent plane."""
    def normal(x):
        g = k @ x[:2]
        n = np.array([-g[0], -g[1], 1.0])
        return n / np.linalg.norm(n)

    def principal_axes(x):
        n = normal(x)
        u = np.array([np.cos(first), np.sin(first), 0.0])
        u = u - (u @ n) * n
        u /= np.linalg.norm(u)
        return u, np.cross(n, u), n
    return normal, principal_axes


def reduced_stiffness(p, deg):
    """The plane-stress stiffness of a ply at deg degrees (engineering shear)."""
    e1, e2, _, n12, _, _, g12, _, _ = p
    n21 = n12 * e2 / e1
    q = np.array([[e1, n12 * e2, 0.0], [n12 * e2, e2, 0.0], [0.0, 0.0, 0.0]]) / (1 - n12 * n21)
    q[2, 2] = g12
    c, s = np.cos(np.radians(deg)), np.sin(np.radians(deg))
    t = np.array([[c * c, s * s, 2 * c * s], [s * s, c * c, -2 * c * s], [-c * s, c * s, c * c - s * s]])
    r = np.diag([1.0, 1.0, 2.0])
    return np.linalg.inv(t) @ q @ r @ t @ np.linalg.inv(r)


def run(tmp_path, surface, phys, ref, amount, stress_of_ply, shear=1e-3, typ="S8R"):
    """One job: the panel of `typ` elements on `surface` with the plies at `phys` degrees from
    the first principal direction, the section's reference at `ref` from it;
    in the fatigue step every node moves by amount n(x) + shear (d.x +
    (d.x)^2 / 100) e_z and every point carries stress_of_ply(i) (the
    in-plane stress of ply i in the principal axes (u, v), 2 x 2).
    Returns the normal stress (2 m + 1, element), the ply shears as
    tractions (element, point, section point, 3) and the records (point
    key, element, slot) after the fatigue step's last increment."""
    k = scaled(surface)
    normal, principal_axes = surface_frame(k, np.radians(FIRST[surface]))
    xy, elements = mesh(typ, stagger=False)
    coords = np.column_stack([xy, 0.5 * np.einsum("ni,ij,nj->n", xy, k, xy)])
    m = len(phys)
    angles = [p - ref for p in phys]
    job = Job(tmp_path).write([0, 1], step=step_card(1), sections=[Section(1, [1] * m, angles, [0.25] * m, (1, 1))],
                              materials=[Material(1, list(T300), STRENGTH, initiation=CRITERIA)],
                              listing=([(e, typ, conn) for e, conn in elements],
                                       {n + 1: tuple(c) for n, c in enumerate(coords)}))
    a = np.radians(ref)

    def axes_at(x):
        u, v, n = principal_axes(x)
        t1 = np.cos(a) * u + np.sin(a) * v
        return np.column_stack([t1, np.cross(n, t1), n])

    nb = len(elements)
    jelem = np.array([e for e, _ in elements], I4)
    eh = _taviro.elementhandling
    if typ == "S8R":
        shape = [eh.quad8shapefunmatrix(*p)[:8, 0] for p in QUAD_POINTS]
    else:
        shape = [eh.tria6shapefunmatrix(*p)[:6, 0] for p in TRIA_POINTS]
    points = range(1, len(shape) + 1)
    at = {npt: np.array([shape[npt - 1] @ coords[np.array(conn) - 1] for _, conn in elements]) for npt in points}
    tdir = {npt: F(np.array([axes_at(x) for x in at[npt]])) for npt in at}
    keys = [(npt, layer, kspt) for npt in points for layer in range(1, m + 1) for kspt in range(1, NSP + 1)]
    stress = {}
    for npt, layer, kspt in keys:
        rows = []
        for x, ax in zip(at[npt], tdir[npt]):
            u, v, _ = principal_axes(x)
            s = stress_of_ply(layer - 1)
            s3 = sum(s[i, j] * np.outer(b1, b2) for i, b1 in enumerate((u, v)) for j, b2 in enumerate((u, v)))
            rows.append([ax[:, 0] @ s3 @ ax[:, 0], ax[:, 1] @ s3 @ ax[:, 1], 0.0, ax[:, 0] @ s3 @ ax[:, 1]])
        stress[npt, layer, kspt] = F(rows)
    labels = np.arange(1, len(coords) + 1, dtype=I4)
    motion = np.zeros((6, len(coords)))
    for n, x in enumerate(coords):
        t = D @ x[:2]
        motion[:3, n] = amount * normal(x) + shear * (t + t * t / 100.0) * np.array([0.0, 0.0, 1.0])
    charlength = F(np.full((nb, 3), 2 * HALF))
    state = {key: F(np.zeros((nb, 40))) for key in keys}
    job.activate()
    for kstep, kinc, time, total, kind in explicit_panel_steps(labels, coords, motion, NINC, DT):
        for key in keys:
            npt, layer, kspt = key
            sold = stress[key] if kind else F(np.zeros((nb, 4)))
            state[key] = call(top.vusdfld_dmg, 3, 1, jelem, npt, layer, kspt, kstep, F(np.zeros(nb)), time,
                              total, DT, "PLY", F(at[npt]), tdir[npt], tdir[npt], charlength, F([0.0]),
                              state[key], sold, F(np.zeros((nb, 4))), F(np.zeros((nb, 5))))[0]
        if kind and kinc == NINC:
            tn = np.array(_taviro.sectiondata.tnormalstress)
            ts = np.array(_taviro.sectiondata.tshearstress)
            tcurv = np.array(_taviro.nodaldata.tcurvmatrices)
            zcoord = np.array(_taviro.sectiondata.plyzcoord[:, 0])
    # The ply shears as tractions at every element, point and section point.
    tractions = np.array([[ply_tractions(ts[:, :, g - 1, e], angles, axes_at(at[g][e]), NSP) for g in points]
                          for e in range(nb)])
    records = np.array([np.array(state[key]) for key in keys])
    run.zcoord = np.array(zcoord)
    return tn, tractions, records, tcurv


def membrane(stack, strain):
    """stress_of_ply for the membrane strain (eps_u, eps_v, gamma_uv) in
    the principal axes: each ply's reduced stiffness."""
    def of(i):
        s = reduced_stiffness(T300, stack[i]) @ strain
        return np.array([[s[0], s[2]], [s[2], s[1]]])
    return of


@pytest.mark.parametrize("surface", ["cylinder", "doubly curved"])
@pytest.mark.parametrize("stack", ["[0/90]s", "[45/-45/0/90]s"])
@pytest.mark.parametrize("typ", ["S8R", "STRI65"])
def test_curved_panel_gives_one_answer_at_any_reference(tmp_path, surface, stack, typ):
    """A panel of R = 100 mm (a cylinder, or doubly curved with k2 = 0.4 k1,
    the principal axes 35 or 20 degrees off global x) moved along its normal
    by 2 mm (the membrane strain -k w in the principal axes, the plies'
    stresses of that strain in the table) and sheared along 20 degrees:
    with the reference at 0, 30 and 45 degrees from the first principal
    direction, the normal stress, the ply shears and every point's record
    (ply stress, flags, efforts, residual factors, fracture angles) agree,
    and some points fail while others do not."""
    phys = STACKS[stack]
    k = scaled(surface)
    w = 2.0
    first = np.radians(FIRST[surface])
    u, v = np.array([np.cos(first), np.sin(first)]), np.array([-np.sin(first), np.cos(first)])
    strain = np.array([-(u @ k @ u) * w, -(v @ k @ v) * w, 0.0])   # along the principal directions
    results = [run(tmp_path / f"ref{ref:g}", surface, phys, ref, w, membrane(phys, strain), typ=typ)
               for ref in (0.0, 30.0, 45.0)]
    tn0, tr0, rec0, _ = results[0]
    assert abs(tn0).max() > 0.1 and abs(tr0).max() > 0.1
    flags = rec0[:, :, 6:11]
    assert flags.any() and not flags.all()
    cols = list(range(20)) + [23, 24, 25]
    for ref, (tn, tr, rec, _) in zip((30, 45), results[1:]):
        np.testing.assert_allclose(tn, tn0, rtol=0, atol=1e-9 * abs(tn0).max(), err_msg=f"normal stress at {ref}")
        np.testing.assert_allclose(tr, tr0, rtol=0, atol=1e-9 * abs(tr0).max(), err_msg=f"ply shears at {ref}")
        np.testing.assert_array_equal(rec[:, :, 6:12], rec0[:, :, 6:12], err_msg=f"flags at {ref}")
        for col in cols:
            np.testing.assert_allclose(rec[:, :, col], rec0[:, :, col], rtol=0,
                                       atol=1e-9 * max(abs(rec0[:, :, col]).max(), 1),
                                       err_msg=f"slot {col + 1} at {ref}")


def test_cylinder_normal_stress_is_the_thick_cylinder_one(tmp_path):
    """The [0/90]s cylinder's centre element with the hoop stress of a
    membrane strain of 1e-3 along the hoop in every ply and a motion too
    small to matter: its normal stress is the radial stress of the thick
    cylinder, with the reference at 0, 30 or 45 degrees from the hoop."""
    phys = STACKS["[0/90]s"]
    hoop = membrane(phys, np.array([1e-3, 0.0, 0.0]))
    h = 1.0
    s_hoop = lambda r: hoop(min(int((r - RADIUS + h / 2) // 0.25), 3))[0, 0]
    sigma_r = elastic_sigma_r("cylinder", RADIUS, h, s_hoop, None)
    centre = 4                                   # element 5, at the origin
    for ref in (0.0, 30.0, 45.0):
        tn, _, _, tcurv = run(tmp_path / f"ref{ref:g}", "cylinder", phys, ref, 1e-7, hoop, shear=0.0)
        assert tcurv[2, 2, centre] > 0.0         # its normal is the outward one
        want = np.array([sigma_r(RADIUS + z) for z in run.zcoord])
        assert want[-1] > 0.5
        np.testing.assert_allclose(tn[:, centre], want, rtol=0, atol=1e-6 * abs(want).max(), err_msg=f"at {ref}")
