"""Box-beam sections for the tests: filling the model from Python, reading
its results, generated sections and an independent shear-centre reference.

A section is a dict:
    caps:  list of (y, z, bi, myi)
    walls: list of (ig1, ig2, bk, gk, rhok), optionally followed by the end
           points (y0, z0, y1, z1); without them a wall runs between the
           positions of its caps
    cells: list of cap-number lists (each closing back to its first cap)
    loads: dict of spanug values (qqx, ...), optional
"""
import math

import numpy as np

import _taviro
import _taviro_boxmodel as bm

RESULTS = ["bx", "m", "ys", "zs", "yt", "zt", "dyy", "dzy", "dzz", "alpha", "dyyste", "dzzste",
           "ymst", "zmst", "ymstac", "zmstac"]


def wall_ends(sec, wall):
    if len(wall) > 5:
        return tuple(wall[5:9])
    a, b = wall[0], wall[1]
    ca, cb = sec["caps"][a - 1], sec["caps"][b - 1]
    return ca[0], ca[1], cb[0], cb[1]


def load(sec, capacity=None):
    """Initialises the model (default capacities, or nw = ng = nz = capacity)
    and fills it with the section."""
    if capacity is None:
        _taviro.boxbeamio.box_initialize()
    else:
        _taviro.boxbeamio.box_initialize(capacity, capacity, capacity)
    g, w, z = bm.gurt, bm.wand, bm.zelle
    caps = np.array(sec["caps"], dtype=float).reshape(-1, 4)
    n = len(caps)
    g.ig = n
    g.yi[:n], g.zi[:n], g.bi[:n], g.myi[:n] = caps.T
    walls = sec["walls"]
    w.kw = len(walls)
    for k, wall in enumerate(walls):
        w.ig1[k], w.ig2[k] = wall[0], wall[1]
        w.bk[k], w.gk[k], w.rhok[k] = wall[2:5]
        w.yk0[k], w.zk0[k], w.yklk[k], w.zklk[k] = wall_ends(sec, wall)
    cells = sec.get("cells", [])
    z.az = len(cells)
    for i, cell in enumerate(cells):
        z.iak[i] = len(cell)
        z.ia[:len(cell), i] = cell
    for name, value in sec.get("loads", {}).items():
        setattr(bm.spanug, name, value)


def results():
    return {k: float(getattr(bm.quer, k)) for k in RESULTS}


def analyse(sec, capacity=None):
    load(sec, capacity)
    _taviro.boxbeamio.box_getxsection()
    assert _taviro.errorhandling.errstat == 0, bytes(_taviro.errorhandling.errstring[()])
    return results()


# ---------------------------------------------------------------------------
# Transformations.

def transformed(sec, fn):
    """The section with every point p replaced by fn(p)."""
    out = dict(sec)
    out["caps"] = [(*fn(c[0], c[1]), c[2], c[3]) for c in sec["caps"]]
    walls = []
    for wall in sec["walls"]:
        y0, z0, y1, z1 = wall_ends(sec, wall)
        walls.append((*wall[:5], *fn(y0, z0), *fn(y1, z1)))
    out["walls"] = walls
    return out


def rotated(sec, theta):
    c, s = np.cos(theta), np.sin(theta)
    return transformed(sec, lambda y, z: (c * y - s * z, s * y + c * z))


def reversed_wall(sec, k):
    """Wall k (0-based) with its caps and end points swapped."""
    out = dict(sec)
    walls = list(sec["walls"])
    wall = walls[k]
    y0, z0, y1, z1 = wall_ends(sec, wall)
    walls[k] = (wall[1], wall[0], *wall[2:5], y1, z1, y0, z0)
    out["walls"] = walls
    return out


# ---------------------------------------------------------------------------
# Generated sections.

def multicell_box(rng, ncell, boom_only=False):
    """A wing-box-like section of ncell cells side by side: caps on an upper
    and a lower skin at stations y_0 < ... < y_ncell, spars between them.
    Wall directions and the sense of each cell list are random."""
    ys = np.cumsum(rng.uniform(0.5, 2.0, ncell + 1))
    top = rng.uniform(0.6, 1.4, ncell + 1) + 0.3 * ys
    bot = -rng.uniform(0.6, 1.4, ncell + 1) + 0.1 * ys
    caps = []
    for j in range(ncell + 1):
        caps.append((ys[j], top[j], rng.uniform(0.5, 3.0), rng.uniform(0.1, 1.0)))
        caps.append((ys[j], bot[j], rng.uniform(0.5, 3.0), rng.uniform(0.1, 1.0)))
    walls = []

    def wall(a, b):
        if rng.random() < 0.5:
            a, b = b, a
        bk = 0.0 if boom_only else rng.uniform(0.2, 2.0)
        walls.append((a, b, bk, rng.uniform(0.5, 2.0), rng.uniform(0.1, 1.0)))

    for j in range(ncell + 1):
        wall(2 * j + 1, 2 * j + 2)  # spar
    for j in range(ncell):
        wall(2 * j + 1, 2 * j + 3)  # upper skin
        wall(2 * j + 2, 2 * j + 4)  # lower skin
    cells = []
    for j in range(ncell):
        cell = [2 * j + 1, 2 * j + 3, 2 * j + 4, 2 * j + 2]
        if rng.random() < 0.5:
            cell = cell[::-1]
        start = rng.integers(len(cell))
        cells.append(cell[start:] + cell[:start])
    return {"caps": caps, "walls": walls, "cells": cells}


def open_chain(rng, ncap, boom_only=False):
    """An open section: a chain of caps joined by walls."""
    pts = np.cumsum(rng.uniform(-1.0, 1.0, (ncap, 2)) + [0.7, 0.0], axis=0)
    caps = [(p[0], p[1], rng.uniform(0.5, 3.0), rng.uniform(0.1, 1.0)) for p in pts]
    walls = []
    for j in range(ncap - 1):
        a, b = (j + 1, j + 2) if rng.random() < 0.5 else (j + 2, j + 1)
        walls.append((a, b, 0.0 if boom_only else rng.uniform(0.2, 2.0), rng.uniform(0.5, 2.0), 0.5))
    return {"caps": caps, "walls": walls, "cells": []}


def stringer_box(ncell, nskin):
    """A tapered wing box of ncell cells with nskin panels per cell on each
    skin: the walls of the upper skin, of the lower skin (running
    backwards), then the spars; built from formulas, no random numbers."""
    per = ncell * nskin + 1
    ys = [1.5 * j / nskin + 0.1 * math.sin(j) for j in range(per)]
    upper = [(y, 1.0 - 0.05 * y, 0.5 + 0.1 * (j % 3), 0.2) for j, y in enumerate(ys)]
    lower = [(y, -0.8 + 0.02 * y, 0.4 + 0.1 * (j % 2), 0.2) for j, y in enumerate(ys)]
    walls = [(j + 1, j + 2, 0.3 + 0.01 * j, 1.0 + 0.1 * (j % 4), 0.1) for j in range(per - 1)]
    walls += [(per + j + 2, per + j + 1, 0.25, 0.9, 0.1) for j in range(per - 1)]
    spars = [c * nskin + 1 for c in range(ncell + 1)]
    walls += [(per + s, s, 0.6, 0.7, 0.15) for s in spars]
    cells = [list(range(spars[c], spars[c + 1] + 1)) + list(range(per + spars[c + 1], per + spars[c] - 1, -1))
             for c in range(ncell)]
    return {"caps": upper + lower, "walls": walls, "cells": cells,
            "loads": {"qqx": 1.5, "qqy": -0.7, "qqz": 2.0, "qmx": 0.9, "qmy": 0.4, "qmz": -0.3}}


def arc(ncap):
    """An open section: caps on a circular arc, walls between neighbours,
    every other one running backwards."""
    caps = [(math.cos(0.25 * i), math.sin(0.25 * i), 0.2 + 0.05 * i, 0.1) for i in range(ncap)]
    walls = [((i + 1, i + 2) if i % 2 else (i + 2, i + 1)) + (0.5, 1.0 + 0.1 * i, 0.1) for i in range(ncap - 1)]
    return {"caps": caps, "walls": walls, "cells": []}


# ---------------------------------------------------------------------------
# Independent reference: the shear centre as the line of action of a
# zero-twist shear-flow field.
#
# Walls carrying axial stress are split into `nsub` segments whose stiffness
# goes to the segment ends (booms), so every segment carries a constant flow.
# For a linear axial-strain gradient over the stiffness-centred coordinates,
# boom equilibrium fixes the flow of every segment from the flow at its wall's
# start; the cap equilibria and the zero-twist condition of every cell then
# give the wall-start flows (numpy.linalg.lstsq on the consistent system).
# The resultant of the flows is a pure shear force whose line of action
# passes through the shear centre; two independent gradients fix the point.
# The wall end points are taken to lie at their caps.

def _segments(sec, nsub):
    """Per wall: segment end points (P + 1, 2), segment flexibilities (P,), and
    the lumped boom stiffness of its interior points (P - 1,)."""
    out = []
    for wall in sec["walls"]:
        bk, gk = wall[2], wall[3]
        y0, z0, y1, z1 = wall_ends(sec, wall)
        n = nsub if bk != 0.0 else 1
        t = np.linspace(0.0, 1.0, n + 1)
        pts = np.column_stack([y0 + t * (y1 - y0), z0 + t * (z1 - z0)])
        segment = np.hypot(y1 - y0, z1 - z0) / n
        out.append((pts, np.full(n, segment / gk), np.full(n - 1, bk * segment), bk * segment / 2.0))
    return out


def shear_centre_reference(sec, nsub=1):
    walls, caps, cells = sec["walls"], sec["caps"], sec.get("cells", [])
    segments = _segments(sec, nsub)
    # Booms: the caps plus half a segment of every wall at each end, and the
    # interior points of the walls.
    cap_b = np.array([c[2] for c in caps], dtype=float)
    cap_p = np.array([c[:2] for c in caps], dtype=float)
    for wall, (pts, flex, inner, end) in zip(walls, segments):
        cap_b[wall[0] - 1] += end
        cap_b[wall[1] - 1] += end
    allp = np.vstack([cap_p] + [p[1:-1] for p, *_ in segments])
    allb = np.concatenate([cap_b] + [inner for _, _, inner, _ in segments])
    centre = allb @ allp / allb.sum()
    nw, ncap = len(walls), len(caps)
    A = np.zeros((ncap + len(cells), nw))
    for k, wall in enumerate(walls):
        A[wall[0] - 1, k] -= 1.0
        A[wall[1] - 1, k] += 1.0
    steps = []   # per cell: (wall, sign) of each step, the first wall joining the two caps
    for i, cell in enumerate(cells):
        row = []
        for j in range(len(cell)):
            c0, c1 = cell[j], cell[(j + 1) % len(cell)]
            k = next(k for k, w in enumerate(walls) if (w[0], w[1]) in ((c0, c1), (c1, c0)))
            row.append((k, 1.0 if (walls[k][0], walls[k][1]) == (c0, c1) else -1.0))
        steps.append(row)
        for k, sign in row:
            A[ncap + i, k] = sign * segments[k][1].sum()  # the last step of a wall counts
    lines = []
    for grad in (np.array([1.0, 0.0]), np.array([0.0, 1.0])):
        dp_cap = cap_b * ((cap_p - centre) @ grad)
        offsets = []  # flow of each segment minus the wall-start flow
        for pts, flex, inner, end in segments:
            dp = inner * ((pts[1:-1] - centre) @ grad)
            offsets.append(np.concatenate([[0.0], -np.cumsum(dp)]))
        rhs = np.concatenate([dp_cap, np.zeros(len(cells))])
        for k, wall in enumerate(walls):
            rhs[wall[1] - 1] -= offsets[k][-1]
        for i, row in enumerate(steps):
            seen = {}
            for k, sign in row:
                seen[k] = sign  # a later step over the same wall replaces the earlier one
            rhs[ncap + i] = -sum(sign * (segments[k][1] @ offsets[k]) for k, sign in seen.items())
        q0 = np.linalg.lstsq(A, rhs, rcond=None)[0]
        assert np.allclose(A @ q0, rhs, atol=1e-9 * max(1.0, np.abs(rhs).max()))
        vy = vz = t = 0.0
        for k, (pts, flex, inner, end) in enumerate(segments):
            q = q0[k] + offsets[k]
            d = np.diff(pts, axis=0)
            vy += q @ d[:, 0]
            vz += q @ d[:, 1]
            t += q @ (pts[:-1, 0] * d[:, 1] - pts[:-1, 1] * d[:, 0])
        lines.append((vy, vz, t))
    # t = y_sc * vz - z_sc * vy for both resultants.
    M = np.array([[vz, -vy] for vy, vz, t in lines])
    rhs = np.array([t for vy, vz, t in lines])
    return np.linalg.solve(M, rhs)


def bending_reference(sec):
    """Axial stiffness, stiffness centre and bending stiffness moments about
    it by direct integration: caps as points, walls by 200-point Gauss
    quadrature."""
    xg, wg = np.polynomial.legendre.leggauss(200)
    pts, wts = [], []
    for c in sec["caps"]:
        pts.append((c[0], c[1]))
        wts.append(c[2])
    for wall in sec["walls"]:
        y0, z0, y1, z1 = wall_ends(sec, wall)
        length = np.hypot(y1 - y0, z1 - z0)
        t = (xg + 1.0) / 2.0
        for ti, wi in zip(t, wg):
            pts.append((y0 + ti * (y1 - y0), z0 + ti * (z1 - z0)))
            wts.append(wall[2] * length * wi / 2.0)
    p, w = np.array(pts), np.array(wts)
    bx = w.sum()
    ys, zs = w @ p[:, 0] / bx, w @ p[:, 1] / bx
    dy, dz = p[:, 0] - ys, p[:, 1] - zs
    return {"bx": bx, "ys": ys, "zs": zs, "dyy": w @ (dz * dz), "dzy": w @ (dz * dy), "dzz": w @ (dy * dy)}
