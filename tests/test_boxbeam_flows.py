"""Box-beam shear flows of the applied loads, twist and torsional stiffness.

References: Bredt-Batho thin-walled torsion, the two-cell torsion hand
solution (Megson, Aircraft Structures for Engineering Students, torsion of
multicell sections: one torque equation and two twist-compatibility
equations), and equilibrium of the flows on generated sections.
"""
import math

import numpy as np
import pytest
from hypothesis import given
from hypothesis import strategies as st

import _taviro
import _taviro_boxmodel as bm
from boxsection import analyse, load, multicell_box, open_chain, reversed_wall, stringer_box, wall_ends
from test_boxbeam import GENERATED, rect_tube

eh = _taviro.errorhandling
kr = bm.kraft


@pytest.fixture(autouse=True)
def fresh_model():
    _taviro.boxbeamio.box_initialize()
    bm.steuer.druck = False
    yield
    _taviro.boxbeamio.box_initialize()


def polygon_cell(points, gks, reverse=()):
    caps = [(y, z, 1.0, 0.1) for y, z in points]
    n = len(points)
    walls = [(i + 1, (i + 1) % n + 1, 0.7, gks[i], 0.2) for i in range(n)]
    sec = {"caps": caps, "walls": walls, "cells": [list(range(1, n + 1))]}
    for k in reverse:
        sec = reversed_wall(sec, k)
    return sec


def shoelace(points):
    y, z = np.array(points).T
    return 0.5 * (y @ np.roll(z, -1) - z @ np.roll(y, -1))


CELLS = [
    ([(0, 0), (2, 0), (2, 1), (0, 1)], [2.0, 1.0, 2.0, 1.0]),
    ([(0, -1), (3, -0.5), (3, 0.5), (0, 1)], [1.0, 1.0, 1.0, 1.0]),
    ([(1, 0), (0.5, 0.8), (-0.5, 0.8), (-1, 0), (-0.5, -0.8), (0.5, -0.8)], [1.0, 2.0, 3.0, 1.0, 2.0, 3.0]),
]


@pytest.mark.parametrize("points,gks", CELLS)
@pytest.mark.parametrize("reverse", [(), (1,)])
def test_single_cell_torsion_bredt_batho(points, gks, reverse):
    # dt = 4 A^2 / sum(l / G t); under a pure torque every wall carries
    # MX / 2A round the cell (with the opposite sign against it) and the
    # twist rate is MX / dt.
    sec = polygon_cell(points, gks, reverse)
    sec["loads"] = {"qmx": 2.5}
    r = analyse(sec)
    area = shoelace(points)
    lengths = [math.dist(points[i], points[(i + 1) % len(points)]) for i in range(len(points))]
    dt = 4 * area ** 2 / sum(l / g for l, g in zip(lengths, gks))
    assert float(bm.quer.dt) == pytest.approx(dt, rel=1e-13)
    kw = len(points)
    flow = 2.5 / (2 * area)
    signs = np.array([-1.0 if k in reverse else 1.0 for k in range(kw)])
    for a in (kr.t0[:kw], kr.tl2[:kw], kr.tl[:kw]):
        assert a == pytest.approx(signs * flow, rel=1e-12)
    assert kr.t0[kw] == pytest.approx(2.5 / dt, rel=1e-12)  # twist rate
    assert bm.epigam.gam[:kw, 1] == pytest.approx(signs * flow / np.array(gks), rel=1e-12)


@pytest.mark.parametrize("t", [1.0, -3.0])
def test_two_cell_torsion_hand_solution(t):
    # Two cells sharing a web (Megson, multicell torsion): with cell areas
    # A1, A2, wall flexibilities d = sum(l / G t) of each cell and d12 of the
    # web, T = 2 A1 q1 + 2 A2 q2 and, for each cell,
    # theta = (q_R d_R - q_other d12) / (2 A_R).
    caps = [(0, 0, 1, 0), (2, 0, 1, 0), (5, 0, 1, 0), (5, 1, 1, 0), (2, 1.5, 1, 0), (0, 1.2, 1, 0)]
    walls = [(1, 2, 0.1, 1.0, 0), (2, 3, 0.1, 2.0, 0), (3, 4, 0.1, 1.5, 0), (4, 5, 0.1, 2.0, 0),
             (5, 6, 0.1, 1.0, 0), (6, 1, 0.1, 1.2, 0), (2, 5, 0.1, 0.8, 0)]
    sec = {"caps": caps, "walls": walls, "cells": [[1, 2, 5, 6], [2, 3, 4, 5]], "loads": {"qmx": t}}
    analyse(sec)
    pts = [c[:2] for c in caps]
    flex = [math.dist(pts[a - 1], pts[b - 1]) / g for a, b, _, g, _ in walls]
    a1, a2 = shoelace([pts[i] for i in (0, 1, 4, 5)]), shoelace([pts[i] for i in (1, 2, 3, 4)])
    d1 = flex[0] + flex[4] + flex[5] + flex[6]
    d2 = flex[1] + flex[2] + flex[3] + flex[6]
    d12 = flex[6]
    # Unknowns q1, q2, theta.
    m = np.array([[2 * a1, 2 * a2, 0.0], [d1, -d12, -2 * a1], [-d12, d2, -2 * a2]])
    q1, q2, theta = np.linalg.solve(m, [t, 0.0, 0.0])
    want = [q1, q2, q2, q2, q1, q1, q1 - q2]  # web 2 -> 5 runs with cell 1, against cell 2
    assert kr.t0[:7] == pytest.approx(want, rel=1e-12)
    assert kr.t0[7] == pytest.approx(theta, rel=1e-12)
    assert float(bm.quer.dt) == pytest.approx(t / theta, rel=1e-12)


def resultants(sec):
    """Force and moment about the origin of the wall flows (quadratic along
    each wall: Simpson's rule is exact)."""
    qy = qz = mx = 0.0
    for k, wall in enumerate(sec["walls"]):
        y0, z0, y1, z1 = wall_ends(sec, wall)
        length = math.hypot(y1 - y0, z1 - z0)
        total = length / 6 * (kr.t0[k] + 4 * kr.tl2[k] + kr.tl[k])
        ey, ez = (y1 - y0) / length, (z1 - z0) / length
        qy += total * ey
        qz += total * ez
        mx += total * (y0 * ez - z0 * ey)
    return qy, qz, mx


sections = st.builds(lambda seed, ncell: multicell_box(np.random.default_rng(seed), ncell)
                     if ncell else open_chain(np.random.default_rng(seed), 6),
                     st.integers(0, 2 ** 32 - 1), st.integers(0, 3))


@GENERATED
@given(sections, st.floats(-5, 5), st.floats(-5, 5), st.floats(-5, 5), st.floats(-5, 5))
def test_flows_integrate_back_to_the_loads(sec, qy, qz, mx, qx):
    closed = bool(sec["cells"])
    sec["loads"] = {"qqy": qy, "qqz": qz, "qqx": qx, "qmy": 0.3, "qmz": -0.2}
    if closed:
        sec["loads"]["qmx"] = mx
        analyse(sec)
    else:
        # An open section carries torque only through its shear centre.
        load(sec)
        _taviro.boxbeamio.box_getxsection()
        bm.spanug.qmx = float(bm.quer.ymstac) * qz - float(bm.quer.zmstac) * qy
        _taviro.boxbeamio.box_getxsection()
        mx = float(bm.spanug.qmx)
        assert eh.errstat == 0
    size = 10 * (abs(qy) + abs(qz) + abs(mx) + 1)
    assert resultants(sec) == pytest.approx((qy, qz, mx), abs=1e-9 * size)


@pytest.mark.parametrize("ncell,nskin", [(1, 1000), (10, 150), (30, 50)])
def test_sections_of_thousands_of_walls_carry_their_loads(ncell, nskin):
    # One equation system over all walls: the flows still integrate back to
    # the applied shear forces and torque.
    sec = stringer_box(ncell, nskin)
    analyse(sec, capacity=len(sec["walls"]) + 1)
    loads = sec["loads"]
    want = (loads["qqy"], loads["qqz"], loads["qmx"])
    assert resultants(sec) == pytest.approx(want, abs=1e-10)


def test_bredt_batho_on_a_cell_of_two_thousand_walls():
    # A single cell round an ellipse: dt = 4 A^2 / sum(l / G t), and a pure
    # torque gives the flow MX / 2A in every wall.
    n = 2000
    t = np.linspace(0.0, 2 * np.pi, n, endpoint=False)
    points = list(zip(3.0 * np.cos(t), np.sin(t)))
    gks = list(1.0 + 0.5 * np.sin(3 * t) ** 2)
    sec = polygon_cell(points, gks)
    sec["loads"] = {"qmx": 2.5}
    analyse(sec, capacity=n)
    area = shoelace(points)
    lengths = [math.dist(points[i], points[(i + 1) % n]) for i in range(n)]
    assert float(bm.quer.dt) == pytest.approx(4 * area ** 2 / sum(l / g for l, g in zip(lengths, gks)), rel=1e-12)
    assert kr.t0[:n] == pytest.approx(np.full(n, 2.5 / (2 * area)), rel=1e-11)


@GENERATED
@given(st.integers(0, 2 ** 32 - 1), st.integers(1, 3), st.floats(-5, 5), st.floats(-5, 5))
def test_shear_through_the_shear_centre_does_not_twist(seed, ncell, qy, qz):
    sec = multicell_box(np.random.default_rng(seed), ncell)
    r = analyse(sec)
    bm.spanug.qqy, bm.spanug.qqz = qy, qz
    bm.spanug.qmx = r["ymstac"] * qz - r["zmstac"] * qy
    _taviro.boxbeamio.box_getxsection()
    kw = len(sec["walls"])
    theta = kr.t0[kw]
    assert abs(theta) <= 1e-10 * (abs(qy) + abs(qz) + 1) * float(bm.quer.dt) ** -1 * 10


@pytest.mark.parametrize("ncell", [0, 1, 3])
def test_pure_axial_force_gives_no_shear(ncell):
    rng = np.random.default_rng(40 + ncell)
    sec = multicell_box(rng, ncell) if ncell else open_chain(rng, 5)
    r = analyse(sec)
    bm.spanug.qqx = 4.0
    bm.spanug.qmy, bm.spanug.qmz = 4.0 * r["zs"], -4.0 * r["ys"]  # through the stiffness centre
    _taviro.boxbeamio.box_getxsection()
    kw = len(sec["walls"])
    for a in (kr.t0[:kw], kr.tl2[:kw], kr.tl[:kw], bm.epigam.gam[:kw].ravel()):
        assert np.abs(a).max() <= 1e-13
    bk = np.array([w[2] for w in sec["walls"]])
    for a in (kr.nx0, kr.nxl2, kr.nxl):
        assert a[:kw] == pytest.approx(bk * 4.0 / r["bx"], rel=1e-12)


def test_mass_moments_about_the_shear_centre():
    # Independent: caps and wall points about the shear centre, in the
    # principal directions (walls by Gauss quadrature).
    sec = multicell_box(np.random.default_rng(8), 2)
    r = analyse(sec)
    pts, mass = [], []
    xg, wg = np.polynomial.legendre.leggauss(10)
    for c in sec["caps"]:
        pts.append(c[:2]), mass.append(c[3])
    for w in sec["walls"]:
        y0, z0, y1, z1 = wall_ends(sec, w)
        length = math.hypot(y1 - y0, z1 - z0)
        for t, wt in zip((xg + 1) / 2, wg):
            pts.append((y0 + t * (y1 - y0), z0 + t * (z1 - z0))), mass.append(w[4] * length * wt / 2)
    p, m = np.array(pts), np.array(mass)
    c, s = math.cos(r["alpha"]), math.sin(r["alpha"])
    dy, dz = p[:, 0] - r["ymstac"], p[:, 1] - r["zmstac"]
    ys, zs = c * dy + s * dz, c * dz - s * dy
    assert float(bm.quer.iyys) == pytest.approx(m @ (zs * zs), rel=1e-12)
    assert float(bm.quer.izzs) == pytest.approx(m @ (ys * ys), rel=1e-12)
    assert float(bm.quer.izys) == pytest.approx(m @ (ys * zs), rel=1e-10, abs=1e-12 * m @ (zs * zs))
    dy, dz = p[:, 0] - r["yt"], p[:, 1] - r["zt"]
    assert float(bm.quer.itt) == pytest.approx(m @ (dy * dy + dz * dz), rel=1e-12)


def test_open_section_has_no_torsional_stiffness():
    sec = open_chain(np.random.default_rng(3), 5)
    sec["loads"] = {"qqz": 1.0}
    analyse(sec)
    assert float(bm.quer.dt) == 0.0


def degenerate_cell(torque):
    # Two parallel walls between two caps listed as a cell: the cell steps
    # over the first wall both ways and encloses nothing, so no torque can
    # be carried.
    caps = [(0.0, 0.0, 1.0, 0.1), (1.0, 0.5, 1.0, 0.1)]
    walls = [(1, 2, 0.2, 1.0, 0.1, 0.0, 0.0, 1.0, 0.5), (1, 2, 0.2, 1.0, 0.1, 0.0, 1.0, 1.0, 1.5)]
    return {"caps": caps, "walls": walls, "cells": [[1, 2]], "loads": {"qmx": torque}}


def test_failed_unit_torque_records_and_keeps_the_flows():
    load(degenerate_cell(0.0))
    bm.quer.dt = 9.0
    _taviro.boxbeamio.box_getxsection()
    assert eh.errstat == -2
    assert bytes(eh.errstring[()]).decode().startswith("ABBRUCH DER REDUKTION IN SCHRITT")
    assert float(bm.quer.dt) == 0.0
    assert float(bm.quer.iyys) != 0.0  # mass moments reached
    assert list(kr.t0[:3]) == [0.0, 0.0, 1.0]  # unloaded flows, free twist rate


def test_failed_applied_load_solve_records_and_keeps_the_old_flows():
    load(degenerate_cell(1.0))
    kr.tl[:2] = 5.0
    bm.quer.iyys, bm.quer.dt = 6.0, 7.0
    _taviro.boxbeamio.box_getxsection()
    assert eh.errstat == -2
    assert bytes(eh.errstring[()]).decode().startswith("ABBRUCH DER REDUKTION IN SCHRITT")
    assert list(kr.tl[:2]) == [5.0, 5.0] and float(bm.quer.iyys) == 6.0 and float(bm.quer.dt) == 7.0


@pytest.mark.parametrize("stiffness", [(1.0, 1.0, 1.0, 1.0), (9.0, 0.1, 0.1, 0.1), (0.1, 0.1, 5.0, 3.0)])
def test_enclosed_area_does_not_depend_on_the_stiffness_centre(stiffness):
    # The cell's doubled area enters the twist only: moving the stiffness
    # centre by changing the caps leaves the torsional stiffness alone.
    points, gks = CELLS[1]
    sec = polygon_cell(points, gks)
    sec["caps"] = [(y, z, b, 0.1) for (y, z), b in zip(points, stiffness)]
    analyse(sec)
    lengths = [math.dist(points[i], points[(i + 1) % 4]) for i in range(4)]
    assert float(bm.quer.dt) == pytest.approx(4 * shoelace(points) ** 2 / sum(l / g for l, g in zip(lengths, gks)),
                                              rel=1e-13)
