"""Box-beam section analysis: properties, principal axes, axial flows and
the shear centre of sections defined through `_taviro_boxmodel`.

References: closed forms for uniform thin-walled tubes and channels, the
boom-and-panel method of Megson (Aircraft Structures for Engineering
Students, chapters on shear of open and closed idealised sections and on
multicell beams) and of Bruhn (Analysis and Design of Flight Vehicle
Structures, ch. A15), computed independently in boxsection.py, and
invariants of generated sections.
"""
import hashlib
import math
import os
import subprocess
import sys
import textwrap

import numpy as np
import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import _taviro
import _taviro_boxmodel as bm
from boxsection import (analyse, arc, bending_reference, load, multicell_box, open_chain, results, reversed_wall,
                        rotated, shear_centre_reference, stringer_box, transformed)

eh = _taviro.errorhandling
EXAMPLES = int(os.environ.get("TAVIRO_FUZZ_EXAMPLES", "25"))
GENERATED = settings(max_examples=EXAMPLES, deadline=None, suppress_health_check=[HealthCheck.too_slow])


@pytest.fixture(autouse=True)
def fresh_model():
    _taviro.boxbeamio.box_initialize()
    bm.steuer.druck = False
    yield
    _taviro.boxbeamio.box_initialize()


def rect_tube(b, h, bk=1.0, gk=1.0, cap=0.0, y0=0.0, z0=0.0):
    """Rectangular tube b wide (y) and h high (z), corners as caps."""
    caps = [(y0, z0, cap, 0.0), (y0 + b, z0, cap, 0.0), (y0 + b, z0 + h, cap, 0.0), (y0, z0 + h, cap, 0.0)]
    walls = [(1, 2, bk, gk, 1.0), (2, 3, bk, gk, 1.0), (3, 4, bk, gk, 1.0), (4, 1, bk, gk, 1.0)]
    return {"caps": caps, "walls": walls, "cells": [[1, 2, 3, 4]]}


def channel(b, h, bk=1.0, cap=0.0):
    """Channel: web of height h on the z axis, flanges of width b towards +y."""
    caps = [(b, h / 2, cap, 0.0), (0.0, h / 2, cap, 0.0), (0.0, -h / 2, cap, 0.0), (b, -h / 2, cap, 0.0)]
    walls = [(1, 2, bk, 1.0, 1.0), (2, 3, bk, 1.0, 1.0), (3, 4, bk, 1.0, 1.0)]
    return {"caps": caps, "walls": walls, "cells": []}


# ------------------------------------------------------------------ closed forms

@pytest.mark.parametrize("sec", [rect_tube(2.0, 1.0, bk=5.0, cap=3.0), channel(1.0, 3.0, bk=2.0, cap=0.5),
                                 multicell_box(np.random.default_rng(3), 3)], ids=["tube", "channel", "3-cell"])
def test_axial_stiffness_mass_and_centres(sec):
    r = analyse(sec)
    lengths = [math.dist(sec["caps"][w[0] - 1][:2], sec["caps"][w[1] - 1][:2]) for w in sec["walls"]]
    bx = sum(c[2] for c in sec["caps"]) + sum(w[2] * l for w, l in zip(sec["walls"], lengths))
    mass = sum(c[3] for c in sec["caps"]) + sum(w[4] * l for w, l in zip(sec["walls"], lengths))
    assert r["bx"] == pytest.approx(bx, rel=1e-14)
    assert r["m"] == pytest.approx(mass, rel=1e-14)
    ref = bending_reference(sec)
    for key in ("ys", "zs", "dyy", "dzy", "dzz"):
        assert r[key] == pytest.approx(ref[key], rel=1e-11, abs=1e-11 * ref["dyy"]), key


@pytest.mark.parametrize("b,h,bk,cap", [(2.0, 1.0, 1.0, 0.0), (1.0, 3.0, 0.25, 0.0), (4.0, 4.0, 2.0, 0.0),
                                        (3.0, 1.0, 1.5, 2.0)])
def test_rectangular_tube_closed_form(b, h, bk, cap):
    r = analyse(rect_tube(b, h, bk=bk, cap=cap, y0=-1.0, z0=0.5))
    # Two walls at distance h/2 plus two of length h about their middle, and
    # four caps at the corners.
    iyy = bk * (b * h * h / 2 + h ** 3 / 6) + 4 * cap * (h / 2) ** 2
    izz = bk * (h * b * b / 2 + b ** 3 / 6) + 4 * cap * (b / 2) ** 2
    assert (r["ys"], r["zs"]) == pytest.approx((-1.0 + b / 2, 0.5 + h / 2), abs=1e-14)
    assert r["dyy"] == pytest.approx(iyy, rel=1e-13) and r["dzz"] == pytest.approx(izz, rel=1e-13)
    assert r["dzy"] == pytest.approx(0.0, abs=1e-13 * iyy)
    assert sorted((r["dyyste"], r["dzzste"])) == pytest.approx(sorted((iyy, izz)), rel=1e-13)
    # Doubly symmetric: the shear centre is the stiffness centre.
    assert (r["ymst"], r["zmst"]) == pytest.approx((0.0, 0.0), abs=1e-12 * max(b, h))
    assert (r["ymstac"], r["zmstac"]) == pytest.approx((r["ys"], r["zs"]), abs=1e-12 * max(b, h))


def test_doubly_symmetric_section_with_dzz_above_dyy():
    # Two-cell box, wider than high: symmetric about both axes.
    caps = [(-2, -0.5, 1, 0), (0, -0.5, 1, 0), (2, -0.5, 1, 0), (-2, 0.5, 1, 0), (0, 0.5, 1, 0), (2, 0.5, 1, 0)]
    walls = [(1, 2, 1, 1, 0), (2, 3, 1, 1, 0), (4, 5, 1, 1, 0), (5, 6, 1, 1, 0), (1, 4, 1, 1, 0), (2, 5, 1, 1, 0),
             (3, 6, 1, 1, 0)]
    r = analyse({"caps": caps, "walls": walls, "cells": [[1, 2, 5, 4], [2, 3, 6, 5]]})
    assert r["dzy"] == 0.0 and r["dzz"] > r["dyy"]
    assert r["alpha"] == 0.0
    assert (r["dyyste"], r["dzzste"]) == pytest.approx((r["dyy"], r["dzz"]), rel=1e-15)
    assert (r["ymst"], r["zmst"]) == pytest.approx((0.0, 0.0), abs=1e-14)


@pytest.mark.parametrize("b,h", [(1.0, 2.0), (2.0, 1.0), (0.5, 3.0), (3.0, 3.0)])
def test_open_channel_shear_centre(b, h):
    # Uniform walls: shear centre 3 b^2 / (6 b + h) from the web, on the side
    # away from the flanges (Megson, Aircraft Structures for Engineering
    # Students, shear centre of a channel section); exact for straight walls.
    r = analyse(channel(b, h))
    assert r["ymstac"] == pytest.approx(-3 * b * b / (6 * b + h), rel=1e-12)
    assert r["zmstac"] == pytest.approx(0.0, abs=1e-13)
    # dzz < dyy for these proportions except the wide one: the larger value
    # is always dyyste when dzz < dyy.
    if r["dzz"] < r["dyy"]:
        assert (r["dyyste"], r["dzzste"]) == pytest.approx((r["dyy"], r["dzz"]), rel=1e-15)


def test_principal_axes_of_a_skew_section():
    sec = rotated(rect_tube(3.0, 1.0, cap=1.0), 0.3)
    r = analyse(sec)
    # atan gives the angle of the stiffer axis modulo 90 degrees.
    assert math.tan(2 * r["alpha"]) == pytest.approx(math.tan(0.6), rel=1e-12)
    ref = bending_reference(sec)
    c, s = math.cos(r["alpha"]), math.sin(r["alpha"])
    about_ystar = c * c * ref["dyy"] - 2 * s * c * ref["dzy"] + s * s * ref["dzz"]
    about_zstar = s * s * ref["dyy"] + 2 * s * c * ref["dzy"] + c * c * ref["dzz"]
    assert r["dyyste"] == pytest.approx(about_ystar, rel=1e-12)
    assert r["dzzste"] == pytest.approx(about_zstar, rel=1e-12)


@pytest.mark.parametrize("b13,b24,alpha", [(3.0, 1.0, math.pi / 4), (1.0, 3.0, -math.pi / 4), (2.0, 2.0, 0.0)])
def test_equal_stiffnesses_take_the_smaller_about_ystar(b13, b24, alpha):
    # A square tube on the diagonals: dyy = dzz exactly; heavier caps on one
    # diagonal give a product moment of that sign.
    caps = [(1.0, 1.0, b13, 0.0), (-1.0, 1.0, b24, 0.0), (-1.0, -1.0, b13, 0.0), (1.0, -1.0, b24, 0.0)]
    sec = {"caps": caps, "walls": [(1, 2, 1.0, 1.0, 0.0), (2, 3, 1.0, 1.0, 0.0), (3, 4, 1.0, 1.0, 0.0),
                                   (4, 1, 1.0, 1.0, 0.0)], "cells": [[1, 2, 3, 4]]}
    r = analyse(sec)
    assert r["dzz"] == r["dyy"] and np.sign(r["dzy"]) == np.sign(alpha)
    assert r["alpha"] == alpha  # 45 degrees, or 0 with no product moment
    assert r["dyyste"] == pytest.approx(r["dyy"] - abs(r["dzy"]), rel=1e-15)  # the smaller, about y*
    c, s = math.cos(alpha), math.sin(alpha)
    about_ystar = c * c * r["dyy"] - 2 * s * c * r["dzy"] + s * s * r["dzz"]
    assert r["dyyste"] == pytest.approx(about_ystar, rel=1e-14)
    assert r["dzzste"] == pytest.approx(r["dyy"] + abs(r["dzy"]), rel=1e-15)
    assert (r["ymst"], r["zmst"]) == pytest.approx((0.0, 0.0), abs=1e-14)


@pytest.mark.parametrize("loads", [{"qqx": 3.0}, {"qmy": 2.0}, {"qmz": -1.5}, {"qqx": -1.0, "qmy": 0.7, "qmz": 2.0}])
def test_axial_strains_and_flows(loads):
    rng = np.random.default_rng(11)
    sec = multicell_box(rng, 2)
    sec["caps"][3] = (*sec["caps"][3][:2], 0.0, 0.5)   # a cap without stiffness
    sec["walls"][2] = (*sec["walls"][2][:2], 5e-10, *sec["walls"][2][3:])  # a weak wall
    sec["loads"] = loads
    analyse(sec)
    # Independent: the linear strain field whose resultants are QX, MY and MZ
    # (MY = integral of strain z dB, MZ = -integral of strain y dB).
    ref = bending_reference(sec)
    pts, wts = [], []
    xg, wg = np.polynomial.legendre.leggauss(20)
    for c in sec["caps"]:
        pts.append(c[:2]), wts.append(c[2])
    for w in sec["walls"]:
        p0, p1 = np.array(sec["caps"][w[0] - 1][:2]), np.array(sec["caps"][w[1] - 1][:2])
        for t, wt in zip((xg + 1) / 2, wg):
            pts.append(p0 + t * (p1 - p0)), wts.append(w[2] * np.linalg.norm(p1 - p0) * wt / 2)
    p, wt = np.array(pts), np.array(wts)
    basis = np.column_stack([np.ones(len(p)), p[:, 0], p[:, 1]])
    A = np.array([wt @ basis, -(wt * p[:, 0]) @ basis, (wt * p[:, 1]) @ basis])
    coef = np.linalg.solve(A, [loads.get("qqx", 0.0), loads.get("qmz", 0.0), loads.get("qmy", 0.0)])
    strain = lambda y, z: coef[0] + coef[1] * y + coef[2] * z
    eps_caps = [0.0 if c[2] == 0.0 else strain(*c[:2]) for c in sec["caps"]]
    assert bm.epigam.epigu[:len(eps_caps)] == pytest.approx(eps_caps, rel=1e-10, abs=1e-12)
    assert bm.epigam.epigu[3] == 0.0
    for k, w in enumerate(sec["walls"]):
        p0, p1 = np.array(sec["caps"][w[0] - 1][:2]), np.array(sec["caps"][w[1] - 1][:2])
        e3 = [strain(*p0), strain(*((p0 + p1) / 2)), strain(*p1)]
        flows = [bm.kraft.nx0[k], bm.kraft.nxl2[k], bm.kraft.nxl[k]]
        assert flows == pytest.approx([w[2] * e for e in e3], rel=1e-10, abs=1e-14)
        want = [0.0] * 3 if w[2] == 0.0 else e3  # before: 0 below |bk| = 1e-9
        assert list(bm.epigam.epi[k]) == pytest.approx(want, rel=1e-10, abs=1e-12)
    assert ref["bx"] == pytest.approx(float(bm.quer.bx), rel=1e-12)


def in_metres(sec):
    """The section of lengths in mm and forces in N given in m and N: lengths
    / 1000, stiffnesses and masses per unit length (bk, gk, rhok) x 1000,
    moments / 1000; cap stiffnesses and masses and forces as they are."""
    out = dict(sec)
    out["caps"] = [(y / 1000, z / 1000, bi, myi) for y, z, bi, myi in sec["caps"]]
    out["walls"] = [(a, b, bk * 1000, gk * 1000, rho * 1000, *[p / 1000 for p in rest])
                    for a, b, bk, gk, rho, *rest in sec["walls"]]
    out["loads"] = {k: v / 1000 if k.startswith("qm") else v for k, v in sec.get("loads", {}).items()}
    return out


@pytest.mark.parametrize("weak", [0.0, 5e-10, 5e-10 * (1 + 1e-12), 1e-9 * (1 - 1e-9), 1e-9 * (1 + 1e-9), 3e-6])
def test_axial_strains_do_not_depend_on_the_units(weak):
    # One wall of the section in mm and N almost without axial stiffness:
    # the same section in m and N gives the same strains (before: the wall's
    # strains were 0 below |bk| = 1e-9 in the units of the model, so in mm
    # and N, not in m and N).
    rng = np.random.default_rng(5)
    sec = multicell_box(rng, 2)
    sec["walls"][2] = (*sec["walls"][2][:2], weak, *sec["walls"][2][3:])
    sec["loads"] = {"qqx": 3.0, "qmy": 2.0, "qmz": -1.5}
    analyse(sec)
    mm_caps, mm_walls = bm.epigam.epigu[:len(sec["caps"])].copy(), bm.epigam.epi[:len(sec["walls"])].copy()
    analyse(in_metres(sec))
    np.testing.assert_allclose(bm.epigam.epigu[:len(sec["caps"])], mm_caps, rtol=1e-9)
    np.testing.assert_allclose(bm.epigam.epi[:len(sec["walls"])], mm_walls, rtol=1e-9)
    assert (mm_walls[2] == 0.0).all() == (weak == 0.0)


# ------------------------------------------------------------ worked examples

def test_megson_idealised_channel():
    # Megson, structural idealisation: channel 400 mm deep with 200 mm
    # flanges, four booms of 300 mm^2 carrying all direct stress, walls in
    # shear only; a 4.8 kN shear load through the shear centre gives flows of
    # 6, 12 and 6 N/mm.  The shear centre is 100 mm behind the web
    # (moment balance 2 * 6 N/mm * 200 mm * 200 mm = 4.8 kN * e).
    # Here the web lies along y (at z = 200) and the load acts along y.
    booms = [(200.0, 0.0), (200.0, 200.0), (-200.0, 200.0), (-200.0, 0.0)]  # (y, z) in mm
    sec = {"caps": [(y, z, 300.0, 0.0) for y, z in booms],
           "walls": [(1, 2, 0.0, 1.0, 0.0), (2, 3, 0.0, 1.0, 0.0), (3, 4, 0.0, 1.0, 0.0)], "cells": []}
    r = analyse(sec)
    assert r["alpha"] == 0.0 and r["dzzste"] == pytest.approx(4 * 300 * 200.0 ** 2, rel=1e-15)
    assert r["zmstac"] == pytest.approx(300.0, rel=1e-14)  # 100 mm beyond the web at z = 200
    assert r["ymstac"] == pytest.approx(0.0, abs=1e-12)
    bm.spanug.qqy = 4800.0
    bm.spanug.qmx = -300.0 * 4800.0  # through the shear centre: moment y QZ - z QY about the origin
    _taviro.boxbeamio.box_getxsection()
    flows = bm.kraft.t0[:3]
    assert np.abs(flows) == pytest.approx([6.0, 12.0, 6.0], rel=1e-13)
    assert np.sign(flows[0]) == np.sign(flows[1]) == np.sign(flows[2])  # one sense round the channel
    assert list(bm.kraft.tl2[:3]) == list(flows) and list(bm.kraft.tl[:3]) == list(flows)  # walls in shear only


def single_cell_wing_box():
    # Tapered single-cell box of six booms (mm, mm^2), walls in shear only
    # with unequal shear stiffness: front spar 300 high, rear spar 160 high.
    booms = [(0, 150, 800), (300, 120, 400), (600, 80, 600), (600, -80, 600), (300, -110, 400), (0, -150, 800)]
    caps = [(y, z, b, 0.0) for y, z, b in booms]
    walls = [(1, 2, 0, 1.5, 0), (2, 3, 0, 1.5, 0), (3, 4, 0, 3.0, 0), (4, 5, 0, 1.2, 0), (5, 6, 0, 1.2, 0),
             (6, 1, 0, 3.0, 0)]
    return {"caps": caps, "walls": walls, "cells": [[1, 2, 3, 4, 5, 6]]}


def two_cell_wing_box():
    # Two-cell box of eight booms: a nose cell of straight panels ahead of
    # the front spar and a box behind it (mm, mm^2).
    booms = [(-200, 0, 200), (0, 140, 900), (400, 100, 500), (800, 60, 700), (800, -60, 700), (400, -90, 500),
             (0, -120, 900), (-150, -60, 150)]
    caps = [(y, z, b, 0.0) for y, z, b in booms]
    walls = [(1, 2, 0, 1.0, 0), (2, 3, 0, 1.6, 0), (3, 4, 0, 1.6, 0), (4, 5, 0, 2.5, 0), (5, 6, 0, 1.2, 0),
             (6, 7, 0, 1.2, 0), (7, 2, 0, 3.0, 0), (7, 8, 0, 1.0, 0), (8, 1, 0, 1.0, 0)]
    return {"caps": caps, "walls": walls, "cells": [[1, 2, 7, 8], [2, 3, 4, 5, 6, 7]]}


@pytest.mark.parametrize("make", [single_cell_wing_box, two_cell_wing_box])
def test_boom_and_panel_sections_match_the_hand_method(make):
    # Boom-and-panel sections (bk = 0): the shear centre as worked by hand
    # in Megson (closed and multicell idealised sections) and Bruhn A15:
    # open-section flows from boom equilibrium, one redundant flow per cell
    # from zero twist, shear centre from the moment of the resultant.  The
    # hand method is coded independently in boxsection.py; agreement to
    # 1e-9 of the section size.
    sec = make()
    r = analyse(sec)
    ref = shear_centre_reference(sec)
    assert (r["ymstac"], r["zmstac"]) == pytest.approx(tuple(ref), abs=1e-9 * 1000)


@pytest.mark.parametrize("ncell", [0, 1, 2, 4])
def test_walls_carrying_axial_stress_match_finely_lumped_booms(ncell):
    # Walls that carry axial stress: the analysis integrates along the wall
    # exactly; lumping each wall into many booms converges to it (Richardson
    # extrapolation of 64 and 128 segments per wall).
    rng = np.random.default_rng(100 + ncell)
    sec = multicell_box(rng, ncell) if ncell else open_chain(rng, 7)
    r = analyse(sec)
    coarse, fine = shear_centre_reference(sec, 64), shear_centre_reference(sec, 128)
    ref = fine + (fine - coarse) / 3
    size = max(abs(c[0]) + abs(c[1]) for c in sec["caps"])
    assert (r["ymstac"], r["zmstac"]) == pytest.approx(tuple(ref), abs=1e-9 * size)


# ----------------------------------------------------------------- invariants

sections = st.builds(lambda seed, ncell, boom: multicell_box(np.random.default_rng(seed), ncell, boom)
                     if ncell else open_chain(np.random.default_rng(seed), 5, boom),
                     st.integers(0, 2 ** 32 - 1), st.integers(0, 3), st.booleans())


def centre_distance(r):
    return math.hypot(r["ymst"], r["zmst"])


@GENERATED
@given(sections, st.floats(-math.pi, math.pi))
def test_rotation_turns_axes_and_keeps_stiffnesses(sec, theta):
    a = analyse(sec)
    b = analyse(rotated(sec, theta))
    scale = max(a["dyyste"], a["dzzste"])
    assert sorted((b["dyyste"], b["dzzste"])) == pytest.approx(sorted((a["dyyste"], a["dzzste"])), rel=1e-9,
                                                                abs=1e-12 * scale)
    turn = (b["alpha"] - a["alpha"] - theta) / (math.pi / 2)
    if abs(a["dyyste"] - a["dzzste"]) > 1e-6 * scale:
        assert turn == pytest.approx(round(turn), abs=1e-7)
    size = max(abs(c[0]) + abs(c[1]) for c in sec["caps"])
    assert centre_distance(b) == pytest.approx(centre_distance(a), abs=1e-9 * size)
    c, s = math.cos(theta), math.sin(theta)
    assert (b["ymstac"], b["zmstac"]) == pytest.approx(
        (c * a["ymstac"] - s * a["zmstac"], s * a["ymstac"] + c * a["zmstac"]), abs=1e-9 * size)


@GENERATED
@given(sections, st.floats(-50, 50), st.floats(-50, 50))
def test_translation_moves_the_centres(sec, dy, dz):
    a = analyse(sec)
    b = analyse(transformed(sec, lambda y, z: (y + dy, z + dz)))
    tol = 1e-9 * (abs(dy) + abs(dz) + 10)
    for key, shift in (("ys", dy), ("zs", dz), ("yt", dy), ("zt", dz), ("ymstac", dy), ("zmstac", dz)):
        assert b[key] == pytest.approx(a[key] + shift, abs=tol), key
    for key in ("bx", "m", "dyyste", "dzzste"):
        assert b[key] == pytest.approx(a[key], rel=1e-9), key


@GENERATED
@given(sections, st.data())
def test_reversing_a_wall_changes_nothing(sec, data):
    k = data.draw(st.integers(0, len(sec["walls"]) - 1))
    a = analyse(sec)
    nx = (bm.kraft.nx0[k], bm.kraft.nxl[k])
    b = analyse(reversed_wall(sec, k))
    size = max(abs(c[0]) + abs(c[1]) for c in sec["caps"])
    for key in a:
        assert b[key] == pytest.approx(a[key], rel=1e-9, abs=1e-9 * size), key
    assert (bm.kraft.nxl[k], bm.kraft.nx0[k]) == pytest.approx(nx, rel=1e-9, abs=1e-12)


@GENERATED
@given(st.integers(0, 2 ** 32 - 1), st.integers(1, 3))
def test_mirror_symmetric_section_has_its_shear_centre_on_the_axis(seed, ncell):
    # A box symmetric about z = 1.25: each upper cap mirrors a lower one.
    rng = np.random.default_rng(seed)
    sec = multicell_box(rng, ncell)
    caps = list(sec["caps"])
    for j in range(0, len(caps), 2):
        y, z, b, m = caps[j]
        caps[j + 1] = (y, 2.5 - z, b, m)
    sec["caps"] = caps
    # Mirrored skins get the same wall properties.
    walls = list(sec["walls"])
    for j in range(ncell):
        up, low = walls[ncell + 1 + 2 * j], walls[ncell + 2 + 2 * j]
        walls[ncell + 2 + 2 * j] = (*low[:2], *up[2:5])
    sec["walls"] = walls
    r = analyse(sec)
    assert r["zs"] == pytest.approx(1.25, abs=1e-12) and r["zmstac"] == pytest.approx(1.25, abs=1e-10)


def test_second_analysis_is_identical():
    sec = multicell_box(np.random.default_rng(5), 3)
    sec["loads"] = {"qqx": 1.0, "qmy": 2.0, "qmz": -0.5}
    first = analyse(sec)
    arrays = [a.copy() for a in (bm.kraft.nx0, bm.kraft.t0, bm.epigam.epi, bm.epigam.epigu)]
    _taviro.boxbeamio.box_getxsection()
    assert results() == first
    for old, new in zip(arrays, (bm.kraft.nx0, bm.kraft.t0, bm.epigam.epi, bm.epigam.epigu)):
        assert np.array_equal(old, new)


# ------------------------------------------------------------ reproduced bits

LOADS = {"qqy": 0.3, "qqz": -1.1, "qmx": 0.25}
REPRODUCED = [
    ("channel", lambda: {**channel(1.0, 2.0, bk=0.5, cap=0.25), "loads": LOADS}, "af3319973c0d7754337bd32c95f21d90"),
    ("open arc", lambda: {**arc(12), "loads": LOADS}, "dfd3ceb7b3b69c400c3a8385e0f5ce25"),
    ("tube", lambda: {**rect_tube(2.0, 1.0, bk=0.5, gk=0.8, cap=0.3, y0=-0.4), "loads": LOADS},
     "79683782ba81dbac71ed222ccc5a5455"),
    ("one cell", lambda: {**single_cell_wing_box(), "loads": {"qqz": 1000.0, "qmx": 2e4}},
     "010c57a837f505ab00f2952eee6c22f1"),
    ("two cells", lambda: {**two_cell_wing_box(), "loads": {"qqy": 500.0, "qqz": -800.0}},
     "c6ecb2f4797191517978bd0e621be537"),
    ("eight cells", lambda: stringer_box(8, 5), "928d471395c04ffba977a768e1b074b2"),
    ("one cell, 3001 walls", lambda: stringer_box(1, 1500), "43bf6dca3323df80e22e041111ecfbda"),
    ("ten cells, 3011 walls", lambda: stringer_box(10, 150), "7627d0e1c9a457eb5ba97a08dd4386bd"),
]
QUER = ["bx", "m", "ys", "zs", "yt", "zt", "dyy", "dzy", "dzz", "alpha", "dyyste", "dzzste", "ymst", "zmst",
        "ymstac", "zmstac", "iyys", "izys", "izzs", "itt", "dt"]


@pytest.mark.parametrize("make,digest", [r[1:] for r in REPRODUCED], ids=[r[0] for r in REPRODUCED])
def test_results_are_reproduced_to_the_last_bit(make, digest):
    # Every result of open, one-cell and multi-cell sections, small and with
    # thousands of walls, bit for bit as recorded (SHA-256 of the values):
    # the equation solver and the checks of the input leave them as they
    # were.
    sec = make()
    analyse(sec, capacity=len(sec["walls"]) + 1)
    kw, ig = len(sec["walls"]), len(sec["caps"])
    h = hashlib.sha256(np.array([getattr(bm.quer, q) for q in QUER], dtype=float).tobytes())
    k, e = bm.kraft, bm.epigam
    for a in (k.nx0[:kw], k.nxl2[:kw], k.nxl[:kw], k.t0[:kw + 1], k.tl2[:kw], k.tl[:kw], e.epi[:kw], e.gam[:kw],
              e.epigu[:ig]):
        h.update(np.ascontiguousarray(a).tobytes())
    assert h.hexdigest()[:32] == digest


# --------------------------------------------------------------------- failures

def _bad(change):
    def setup():
        load(multicell_box(np.random.default_rng(1), 2))
        change()
    return setup


def _set(mod, name, index, value):
    return lambda: getattr(getattr(bm, mod), name).__setitem__(index, value)


def _assign(mod, name, value):
    return lambda: setattr(getattr(bm, mod), name, value)


BAD = [
    ("ig beyond capacity", _assign("gurt", "ig", 10 ** 6), "cap count"),
    ("negative ig", _assign("gurt", "ig", -1), "cap count"),
    ("kw beyond capacity", _assign("wand", "kw", 10 ** 6), "wall count"),
    ("az beyond capacity", _assign("zelle", "az", 10 ** 6), "cell count"),
    ("iak beyond capacity", _set("zelle", "iak", 1, 10 ** 6), "iak"),
    ("negative iak", _set("zelle", "iak", 0, -2), "iak"),
    ("ig1 zero", _set("wand", "ig1", 3, 0), "cap number"),
    ("ig2 beyond ig", _set("wand", "ig2", 0, 7), "cap number"),
    ("kw too small", _assign("wand", "kw", 6), "ig + az - 1"),
    ("az too large", _assign("zelle", "az", 3), "ig + az - 1"),
    ("no wall", lambda: [_assign("wand", "kw", 0)(), _assign("gurt", "ig", 1)(), _assign("zelle", "az", 0)()],
     "no wall"),
    ("no stiffness", lambda: [bm.gurt.bi.fill(0.0), bm.wand.bk.fill(0.0)], "bx = 0"),
]


@pytest.mark.parametrize("name,change,text", BAD, ids=[b[0] for b in BAD])
def test_bad_input_records_and_changes_nothing(name, change, text):
    _bad(change)()
    for key in ("bx", "ys", "ymstac", "dyyste"):
        setattr(bm.quer, key, 42.0)
    bm.kraft.t0[:] = 7.0
    _taviro.boxbeamio.box_getxsection()
    assert eh.errstat == -2
    message = bytes(eh.errstring[()]).decode()
    assert text in message and "Box_GetXSection" in message
    assert all(getattr(bm.quer, k) == 42.0 for k in ("bx", "ys", "ymstac", "dyyste"))
    assert (bm.kraft.t0 == 7.0).all()


def test_failed_solve_records_the_step_and_keeps_what_was_reached():
    # Two walls side by side between caps 1 and 2 form a loop no cell lists;
    # the one cell steps over the wall to cap 3 and back and encloses
    # nothing.  Once the first of the two walls is eliminated the second
    # has no coefficient left: the pivot of step 2 is exactly 0.
    sec = {"caps": [(0.0, 1.0, 1.0, 0.0), (0.0, -1.0, 1.0, 0.0), (2.0, 0.0, 2.0, 0.0)],
           "walls": [(1, 2, 0.0, 1.0, 0.0), (1, 2, 0.0, 1.0, 0.0), (1, 3, 0.0, 1.0, 0.0)], "cells": [[1, 3]]}
    load(sec)
    bm.quer.ymst, bm.quer.zmst, bm.quer.zmstac = 11.0, 12.0, 13.0
    bm.kraft.t0[:] = 7.0
    _taviro.boxbeamio.box_getxsection()
    assert eh.errstat == -2
    assert bytes(eh.errstring[()]).decode().rstrip() == "ABBRUCH DER REDUKTION IN SCHRITT  2. PIVOTELEMENT IST ZU KLEIN"
    assert bm.quer.bx == 4.0 and bm.quer.ys == 1.0  # reached
    assert (bm.quer.ymst, bm.quer.zmst, bm.quer.zmstac) == (11.0, 12.0, 13.0)  # not reached
    assert (bm.kraft.t0 == 7.0).all()


def run_script(code):
    script = "import numpy as np, _taviro, _taviro_boxmodel as bm\nfrom boxsection import *\n" + textwrap.dedent(code)
    return subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          env=os.environ.copy(), cwd=os.path.dirname(__file__), timeout=120)


def first_unjoined_pair(sec, cell):
    joined = {frozenset(w[:2]) for w in sec["walls"]}
    return next((a, b) for a, b in zip(cell, cell[1:] + cell[:1]) if frozenset((a, b)) not in joined)


@pytest.mark.parametrize("druck", [False, True], ids=["no report", "report"])
@pytest.mark.parametrize("cell", [[1, 2, 4, 3, 5], [1, 3, 99], [3, 4, 6, 5, 1]],
                         ids=["diagonal", "cap beyond ig", "no wall back to the start"])
def test_unclosed_cell_ends_the_process_with_status_1_and_says_why(cell, druck, tmp_path):
    # The reason, with the cell and the two caps, goes to standard error
    # before the stop whatever the report setting.
    sec = multicell_box(np.random.default_rng(1), 2, boom_only=True)
    sec["cells"][1] = cell
    a, b = first_unjoined_pair(sec, cell)
    res = run_script(f"""
        sec = multicell_box(np.random.default_rng(1), 2, boom_only=True)
        sec["cells"][1] = {cell!r}
        load(sec)
        bm.steuer.druck, bm.steuer.exdru, bm.steuer.klog = {druck}, False, 7
        bm.path.csinfopath = {str(tmp_path / "r.txt").encode()!r}.ljust(240)
        _taviro.boxbeamio.box_getxsection()
        print("returned")
    """)
    assert res.returncode == 1
    assert "returned" not in res.stdout
    lines = res.stderr.strip().splitlines()
    assert lines[-2:] == [f"Box_GetXSection: cell 2 is not closed: no wall joins its consecutive caps {a} and {b}",
                          "STOP 1"]
    assert (tmp_path / "r.txt").exists() == druck


# ----------------------------------------------------------- sections in pieces

def two_pieces():
    # Caps 1-3 joined by three stiff walls and listed as the one cell; caps
    # 4-6, without stiffness, joined by three walls without axial stiffness
    # into a loop no cell lists.  kw = ig + az - 1 holds, but nothing fixes
    # the flow round the loop.
    caps = [(0, 0, 1, 0.1), (2, 0, 1, 0.1), (1, 1.5, 1, 0.1), (5, 0, 0, 0.1), (7, 0, 0, 0.1), (6, 1.5, 0, 0.1)]
    walls = [(1, 2, 1e3, 1e3, 0.1), (2, 3, 1e3, 1e3, 0.1), (3, 1, 1e3, 1e3, 0.1), (4, 5, 0, 1, 0.1), (5, 6, 0, 1, 0.1),
             (6, 4, 0, 1, 0.1)]
    return {"caps": caps, "walls": walls, "cells": [[1, 2, 3]], "loads": {"qqz": 1000.0, "qmx": 1e4}}


def loose_cap():
    # An open chain of four caps, a fifth cap no wall reaches, and a wall
    # from cap 1 to itself, which joins nothing.
    sec = open_chain(np.random.default_rng(8), 4)
    sec["caps"].append((9.0, 9.0, 0.0, 0.0))
    sec["walls"].append((1, 1, 1.0, 1.0, 0.0, 0.0, 0.0, 1.0, 1.0))
    return sec


def small_piece_first():
    # Caps 1 and 2, joined by the first and the last wall, come before a
    # two-cell box: the box is the rest.
    box = multicell_box(np.random.default_rng(4), 2)
    walls = [(a + 2, b + 2, *rest) for a, b, *rest in box["walls"]]
    return {"caps": [(20.0, 0.0, 1.0, 0.1), (21.0, 0.0, 1.0, 0.1)] + box["caps"],
            "walls": [(1, 2, 1.0, 1.0, 0.1)] + walls + [(2, 1, 1.0, 1.0, 0.1)],
            "cells": [[c + 2 for c in cell] for cell in box["cells"]]}


@pytest.mark.parametrize("make,text", [(two_pieces, "caps 4-6; walls 4-6"), (loose_cap, "cap 5"),
                                       (small_piece_first, "caps 1-2; walls 1, 9")],
                         ids=["unlisted loop", "loose cap", "small piece first"])
def test_section_in_pieces_is_refused_and_changes_nothing(make, text):
    load(make())
    for key in ("bx", "ys", "ymst", "zmst", "ymstac", "zmstac", "dt"):
        setattr(bm.quer, key, 42.0)
    bm.kraft.t0[:] = 7.0
    _taviro.boxbeamio.box_getxsection()
    assert eh.errstat == -2
    assert bytes(eh.errstring[()]).decode().rstrip() == "Box_GetXSection: not connected to the rest: " + text
    assert all(getattr(bm.quer, k) == 42.0 for k in ("bx", "ys", "ymst", "zmst", "ymstac", "zmstac", "dt"))
    assert (bm.kraft.t0 == 7.0).all()


def test_long_lists_of_unconnected_caps_are_cut():
    # The even caps form a chain, the odd ones from 3 on are loose: the list
    # does not fit the record.
    caps = [(float(i), 0.0, 1.0, 0.0) for i in range(60)]
    walls = [(1, 2, 1.0, 1.0, 0.0)] + [(i, i + 2, 1.0, 1.0, 0.0) for i in range(2, 59, 2)]
    walls += [(1, 1, 1.0, 1.0, 0.0)] * (59 - len(walls))
    load({"caps": caps, "walls": walls, "cells": []})
    _taviro.boxbeamio.box_getxsection()
    message = bytes(eh.errstring[()]).decode().rstrip()
    assert eh.errstat == -2 and len(message) == 80 and message.endswith("...")
    assert message.startswith("Box_GetXSection: not connected to the rest: caps 3, 5, 7, 9, 11,")
