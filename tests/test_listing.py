"""The solver data listing (`_taviro.iohandling.getabqdatafromfile`,
`getelementdataextents`) and a whole model read from a listing: recording,
drain, frames and motion capture against frames and local motions worked
out by hand.

Fixtures are small listings written by the tests in the layout of the
solver's printed tables (a header line, column titles, one entry per line).
"""
import numpy as np
import pytest

import _taviro
from conftest import check_routines, fortran
from fe_model import ed, nd, reset_state, sd

io = _taviro.iohandling
el = _taviro.elementhandling
eh = _taviro.errorhandling

ELEM_HEADER = "                              E L E M E N T   D E F I N I T I O N S"
NODE_HEADER = "                                 N O D E   D E F I N I T I O N S"


@pytest.fixture(autouse=True)
def clean():
    reset_state()
    yield
    reset_state()


def test_signatures_and_order():
    check_routines("iohandling", ["getabqdatafromfile", "getelementdataextents"])


def listing(elements, nodes, title=True, before=(), between=("",), after=("",)):
    """elements: (label, type, [node labels]); nodes: (label, x, y, z) or
    shorter tuples."""
    out = ["   ABAQUS JOB listing", "", "   some heading text"] if title else []
    out += [ELEM_HEADER, *before, "", " NUMBER  TYPE      PROPERTY   NODES FORMING ELEMENT", ""]
    for lab, typ, ns in elements:
        out.append(f"{lab:8d} {typ:<8s} {1:6d} " + " ".join(f"{n:6d}" for n in ns))
    out += list(between)
    out += [NODE_HEADER, "", "    NODE NUMBER    COORDINATES", ""]
    for n in nodes:
        out.append(f"{n[0]:10d} " + " ".join(f"{v:14.6E}" for v in n[1:]))
    out += list(after)
    out += ["", "   END OF DATA"]
    return "\n".join(out) + "\n"


def read(tmp_path, text, name="job.dat"):
    p = tmp_path / name
    p.write_text(text)
    io.getabqdatafromfile(str(p))
    return p


GRID6 = [(1, 0.0, 0.0, 0.0), (2, 1.0, 0.0, 0.0), (3, 2.0, 0.0, 0.0),
         (4, 0.0, 1.0, 0.0), (5, 1.0, 1.0, 0.5), (6, 2.0, 1.0, 0.0)]


def test_two_shell_elements(tmp_path):
    read(tmp_path, listing([(1, "S4R", [1, 2, 5, 4]), (2, "S4R", [2, 3, 6, 5])], GRID6))
    assert (ed.nelem, nd.nnodes, nd.ndof) == (2, 4, 6)
    np.testing.assert_array_equal(ed.elemkind, [2, 2])
    np.testing.assert_array_equal(ed.elemlist, [1, 2])
    np.testing.assert_array_equal(ed.elemnodes, [[1, 2], [2, 3], [5, 6], [4, 5]])
    np.testing.assert_array_equal(nd.nodalcoords[:, 2, 0], [1.0, 1.0, 0.5])
    np.testing.assert_array_equal(nd.nodalcoords[:, 3, 1], [1.0, 1.0, 0.5])
    assert nd.nodesmotion.shape == (6, 4, 2) and not nd.nodesmotion.any()
    np.testing.assert_array_equal(sd.nsectionpoints, 0)
    assert eh.errstat == 0


@pytest.mark.parametrize("types, ndof", [(["S8R5", "S8R5"], 5), (["S8R5", "S4R"], 6), (["S4R5", "S8R5"], 5)])
def test_dof_per_node(tmp_path, types, ndof):
    els = [(k + 1, t, list(range(1, 9))) for k, t in enumerate(types)]
    read(tmp_path, listing(els, [(i, i, 0, 0) for i in range(1, 9)]))
    assert nd.ndof == ndof and nd.nnodes == 8


def test_continuum_and_infinite_types(tmp_path):
    els = [(1, "C3D8R", list(range(1, 9))), (2, "CIN3D8", list(range(1, 9))), (3, "S4R", [1, 2, 3, 4]),
           (4, "B31", [1, 2])]
    read(tmp_path, listing(els, [(i, i, 0, 0) for i in range(1, 9)]))
    assert ed.nelem == 2 and nd.nnodes == 8
    np.testing.assert_array_equal(ed.elemlist, [1, 3])
    np.testing.assert_array_equal(ed.elemkind, [11, 2])


def test_titles_blank_lines_and_the_end_of_the_element_table(tmp_path):
    text = listing([(1, "S4R", [1, 2, 5, 4])], GRID6, before=["   (continued)", " ------"],
                   between=["", "     7  S4R     1   2  3  6  5", "  text after the table"])
    read(tmp_path, text)
    assert ed.nelem == 1
    np.testing.assert_array_equal(ed.elemlist, [1])


def test_node_table_ends_where_labels_fall_back_and_short_lines_are_skipped(tmp_path):
    nodes = [(1, 0.0, 0.0, 0.0), (2, 1.0, 0.0, 0.0), (5, 1.0, 1.0), (4, 0.0, 1.0, 0.0), (6, 9.0, 9.0, 9.0)]
    read(tmp_path, listing([(1, "S4R", [1, 2, 5, 4]), (2, "S4R", [2, 3, 6, 5])], nodes))
    np.testing.assert_array_equal(nd.nodalcoords[:, 1, 0], [1, 0, 0])
    np.testing.assert_array_equal(nd.nodalcoords[:, 2, 0], 0.0)       # node 5: two values only
    np.testing.assert_array_equal(nd.nodalcoords[:, 3, 0], 0.0)       # node 4: after the fall back
    np.testing.assert_array_equal(nd.nodalcoords[:, 2, 1], 0.0)       # node 6 never read


def test_labels_out_of_order_and_node_labels_far_above_the_count(tmp_path):
    """Element labels 3, 7, 1, 2 (the label equal to nelem comes early) and
    node labels in the millions."""
    big = [1000001, 2000003, 3000005, 4000007, 5000009, 6000011]
    els = [(3, "S4R", big[:4]), (7, "S3", big[1:4]), (1, "S4R", big[2:6]), (2, "S3", big[3:6])]
    nodes = [(lab, k, 2.0 * k, 0.0) for k, lab in enumerate(big, start=1)]
    read(tmp_path, listing(els, nodes))
    assert ed.nelem == 4
    np.testing.assert_array_equal(ed.elemlist, [3, 7, 1, 2])
    np.testing.assert_array_equal(ed.elemkind, [2, 7, 2, 7])
    np.testing.assert_array_equal(nd.nodalcoords[:, 0, 3], [4, 8, 0])
    np.testing.assert_array_equal(nd.nodalcoords[:, 3, 2], [6, 12, 0])
    np.testing.assert_array_equal(nd.nodalcoords[:, 3, 1], 0.0)       # empty slot of a 3-node element
    assert eh.errstat == 0


def test_types_the_count_rules_miss_take_the_labels_of_their_lines(tmp_path):
    els = [(1, "C3D10MH", list(range(1, 11))), (2, "COH3D8", list(range(1, 9))), (3, "SFM3D4", [1, 2, 3, 4])]
    read(tmp_path, listing(els, [(i, i, 0, 0) for i in range(1, 11)]))
    assert nd.nnodes == 10
    np.testing.assert_array_equal(ed.elemnodes[:, 0], range(1, 11))
    np.testing.assert_array_equal(ed.elemnodes[:, 2], [1, 2, 3, 4, 0, 0, 0, 0, 0, 0])
    np.testing.assert_array_equal(nd.nodalcoords[0, 9, 0], 10.0)


def node_block(nodes):
    return [NODE_HEADER, ""] + [f"{n[0]:10d} " + " ".join(f"{v:14.6E}" for v in n[1:]) for n in nodes] + [""]


def coordinates_by_label(nodes):
    """The coordinates each label ends with: the last line of the label."""
    return {n[0]: n[1:] for n in nodes}


@pytest.mark.parametrize("where", ["before", "after", "none"])
def test_long_node_tables_before_after_or_without(tmp_path, where):
    """Over a thousand nodes with labels repeated in a row (the later line
    counts) and a node table before the element table, after it, or none."""
    nn = 1100
    nodes = []
    for i in range(1, nn + 1):
        nodes.append((i, float(i), 0.5 * i, 0.0))
        if i in (3, 511, 512, 513, 1024):
            nodes.append((i, -float(i), 7.0, 1.0))
    els = [(k, "S4R", [k, k + 1, nn - k, nn + 1 - k]) for k in range(1, 41)]
    els += [(41, "S4R", [510, 511, 512, 513]), (42, "S4R", [1023, 1024, 1025, 3])]
    elem_lines = [ELEM_HEADER, ""] + [f"{lab:8d} {typ:<8s} {1:6d} " + " ".join(f"{n:6d}" for n in ns)
                                      for lab, typ, ns in els] + [""]
    blocks = {"before": node_block(nodes) + elem_lines, "after": elem_lines + node_block(nodes), "none": elem_lines}
    read(tmp_path, "\n".join(["   listing"] + blocks[where] + ["   END"]) + "\n")
    last = coordinates_by_label(nodes) if where != "none" else {}
    want = np.array([[last.get(lab, (0.0, 0.0, 0.0)) for lab in ns] for _, _, ns in els]).transpose(2, 1, 0)
    np.testing.assert_array_equal(nd.nodalcoords, want)
    assert eh.errstat == 0


@pytest.mark.parametrize("name, extents", [
    ("S4R", (1, 4, 6)), ("S4R5", (1, 4, 5)), ("S8R5", (1, 8, 5)), ("STRI3", (1, 3, 6)), ("STRI65", (1, 6, 5)),
    ("SC8R", (1, 8, 6)), ("S3", (1, 3, 6)), ("SFM3D4", (1, 0, 6)), ("C3D8", (1, 8, 6)), ("C3D8R", (1, 8, 6)),
    ("C3D20", (1, 20, 6)), ("C3D10M", (1, 10, 6)), ("C3D10MH", (1, 10, 6)), ("COH3D8", (1, 3, 6)),
    ("CPS4R", (1, 4, 6)), ("CIN3D8", (0, 0, 0)), ("B31", (0, 0, 0)), ("s4r", (0, 0, 0)),
    ("S4R     XX", (1, 4, 6)),
])
def test_element_data_extents(name, extents):
    assert io.getelementdataextents(name) == extents


def test_element_data_extents_accumulate():
    assert io.getelementdataextents("S8R5", 3, 20, 6) == (4, 20, 6)
    assert io.getelementdataextents("S3", 3, 1, 1) == (4, 3, 6)
    assert io.getelementdataextents("T3D2", 3, 1, 1) == (3, 1, 1)


def test_listings_that_change_nothing(tmp_path):
    ed.nelem = 5
    io.getabqdatafromfile(str(tmp_path / "missing.dat"))
    read(tmp_path, "no tables here\n")
    read(tmp_path, listing([(1, "B31", [1, 2]), (2, "T3D2", [2, 3])], GRID6))
    assert ed.nelem == 5 and ed.elemlist is None and nd.nodalcoords is None
    assert eh.errstat == 0


def test_tables_that_exist_keep_their_extents(tmp_path):
    """Smaller tables made before: what does not fit is not stored and -2 is
    recorded."""
    _taviro.datahandling.allocateelementdata(3, 1)
    _taviro.datahandling.allocatenodaldata(6, 3, 1)
    read(tmp_path, listing([(1, "S4R", [1, 2, 5, 4]), (2, "S4R", [2, 3, 6, 5])], GRID6))
    assert eh.errstat == -2
    assert ed.elemnodes.shape == (3, 1)
    np.testing.assert_array_equal(ed.elemnodes[:, 0], [1, 2, 5])
    np.testing.assert_array_equal(nd.nodalcoords[:, 2, 0], [1.0, 1.0, 0.5])


def test_coordinate_table_assigned_with_fewer_rows(tmp_path):
    """A script may give the coordinate table fewer than three rows: the
    listing fills the rows it has and writes nothing beyond them."""
    _taviro.datahandling.allocateelementdata(4, 2)
    nd.nodalcoords = np.full((1, 4, 2), -7.0, order="F")
    read(tmp_path, listing([(1, "S4R", [1, 2, 5, 4]), (2, "S4R", [2, 3, 6, 5])], GRID6))
    assert nd.nodalcoords.shape == (1, 4, 2)
    np.testing.assert_array_equal(nd.nodalcoords[0], [[0.0, 1.0], [1.0, 2.0], [1.0, 2.0], [0.0, 1.0]])


# --------------------------------------------------------- a whole model


def strip_listing(rotated):
    """Two 8-node shells side by side, 2 x 1 each, in the x-y plane; turned
    by 90 degrees about z (edge 1-2 along +y) when asked."""
    pts = {}
    lab = 0
    grid = {}
    for i in range(9):
        for j in range(3):
            if i % 2 and j % 2:
                continue
            lab += 1
            x, y = i * 0.5, j * 0.5
            grid[i, j] = lab
            pts[lab] = (-y, x, 0.0) if rotated else (x, y, 0.0)
    def element(a):
        i = 4 * a
        return [grid[i, 0], grid[i + 4, 0], grid[i + 4, 2], grid[i, 2], grid[i + 2, 0], grid[i + 4, 1],
                grid[i + 2, 2], grid[i, 1]]
    els = [(101, "S8R", element(0)), (102, "S8R", element(1))]
    return listing(els, [(k, *v) for k, v in sorted(pts.items())]), grid


def run_model(tmp_path, text, tdirect):
    read(tmp_path, text)
    for noel in (101, 102):
        for kspt in (1, 3):
            el.getelementreforientation(1, fortran(np.eye(3)), fortran(tdirect), fortran([[0.0]]), noel, kspt, 1, 1, 0)
    assert el.getelementreferencedata(1) == (2, 0)
    assert el.getnodereferencedata() == 0


TURN = np.array([[0.0, -1, 0], [1, 0, 0], [0, 0, 1]])   # columns: +y, -x, z
ROWS_YX = np.array([[0.0, 1, 0], [-1, 0, 0], [0, 0, 1]])  # rows: +y, -x, z


@pytest.mark.parametrize("tdirect, refs, tc", [
    # The frame's 1-axis is the first ply's direction (the material 1-axis,
    # the ply at 0), whatever the direction of edge 1-2, which runs along +y.
    # Material axes along the global ones: the global axes.
    (np.eye(3), [0, 1, 0, 0, 0, 1, 0], np.eye(3)),
    # Material axes turned with the strip: recorded angle 90, reference
    # directions (0, 1, 0) and (-1, 0, 0); the frame follows the strip.
    (TURN, [90, 0, 1, 0, -1, 0, 0], ROWS_YX),
])
def test_flat_strip_turned_in_plane(tmp_path, tdirect, refs, tc):
    text, grid = strip_listing(rotated=True)
    run_model(tmp_path, text, tdirect)
    np.testing.assert_array_equal(sd.nsectionpoints, [3, 3])
    np.testing.assert_allclose(ed.elemreforientation[:, 0], refs, atol=1e-12)
    for e in range(2):
        np.testing.assert_allclose(nd.tcurvmatrices[:, :, e], tc, atol=1e-12)
        for l in range(8):
            np.testing.assert_allclose(nd.tnodalmatrices[:, :, l, e], ROWS_YX, atol=1e-12)
    np.testing.assert_allclose(ed.elemcurvatures, 0.0, atol=1e-12)
    # Local coordinates: from the element centre (-0.5, 1) and (-0.5, 3).
    np.testing.assert_allclose(nd.nodalcoords[:, 0, 0], tc @ [0.5, -1.0, 0.0], atol=1e-12)
    np.testing.assert_allclose(nd.nodalcoords[:, 2, 1], tc @ [-0.5, 1.0, 0.0], atol=1e-12)
    # Node shared by both elements (corner 2 of 101, corner 1 of 102).
    shared = grid[4, 0]
    t, r = np.array([1.0, 2.0, 3.0]), np.array([0.1, 0.2, 0.3])
    el.getnodesmotion(fortran(t[:, None]), fortran(r[:, None]), np.array([shared], np.int32))
    want = np.concatenate([tc @ t, tc @ r])
    np.testing.assert_allclose(nd.nodesmotion[:, 1, 0], want, atol=1e-12)
    np.testing.assert_allclose(nd.nodesmotion[:, 0, 1], want, atol=1e-12)
    assert not nd.nodesmotion[:, 2:, :].any()


def test_curved_strip(tmp_path):
    """The two elements bent about the x-axis into a cylinder of radius R:
    y = R sin(phi), z = R (1 - cos(phi)) with the mid-line at phi = 0.  The
    centre frame stays the identity; the corner frames tilt by the slope of
    the quadratic section, (0, s, -2c) at the lower edge."""
    r, phi0 = 4.0, 0.25
    s, c = r * np.sin(phi0), r * (1 - np.cos(phi0))
    text, grid = strip_listing(rotated=False)
    bent = []
    for (i, j), lab in sorted(grid.items(), key=lambda kv: kv[1]):
        y = {0: -s, 1: 0.0, 2: s}[j]
        z = {0: c, 1: 0.0, 2: c}[j]
        bent.append((lab, i * 0.5, y, z))
    head, tail = text.split(NODE_HEADER)
    body = [NODE_HEADER, "", "    NODE NUMBER    COORDINATES", ""]
    body += [f"{n[0]:10d} " + " ".join(f"{v:22.15E}" for v in n[1:]) for n in bent]
    run_model(tmp_path, head + "\n".join(body) + "\n\n   END OF DATA\n", np.eye(3))
    for e in range(2):
        np.testing.assert_allclose(nd.tcurvmatrices[:, :, e], np.eye(3), atol=1e-12)
        assert abs(ed.elemcurvatures[0, e]) == pytest.approx(2 * c / s ** 2, rel=1e-9)
        assert ed.elemcurvatures[1, e] == 0.0
        n = np.hypot(s, 2 * c)
        np.testing.assert_allclose(nd.tnodalmatrices[:, :, 0, e],
                                   [[1, 0, 0], [0, s / n, -2 * c / n], [0, 2 * c / n, s / n]], atol=1e-12)
    np.testing.assert_allclose(nd.nodalcoords[:, 0, 0], [-1.0, -s, 0.0], atol=1e-12)
    np.testing.assert_allclose(nd.nodalcoords[:, 7, 0], [-1.0, 0.0, -c], atol=1e-12)
    el.getnodesmotion(fortran([[1.0], [2.0], [3.0]]), fortran([[0.1], [0.2], [0.3]]),
                      np.array([grid[0, 0]], np.int32))
    np.testing.assert_allclose(nd.nodesmotion[:, 0, 0], [1, 2, 3, 0.1, 0.2, 0.3], atol=1e-12)


# ------------------------------------------- triangles and collapsed elements

CORNERS = {1: (0.5, 3.0), 2: (0.5, 0.0), 3: (3.0, 1.0)}
MIDS = {5: (1, 2), 6: (2, 3), 8: (3, 1)}
COLLAPSED = [1, 2, 3, 3, 5, 6, 3, 8]     # an 8-node element written as a triangle
TRIANGLE6 = [1, 2, 3, 5, 6, 8]
ISOTROPIC = [70e3] * 3 + [0.3] * 3 + [70e3 / 2.6] * 3


def triangle_nodes(z):
    """Corners and plan mid-points of the triangle, lifted onto z(x, y)."""
    plan = dict(CORNERS)
    plan.update({m: tuple((np.add(CORNERS[a], CORNERS[b])) / 2) for m, (a, b) in MIDS.items()})
    return [(lab, x, y, z(x, y)) for lab, (x, y) in sorted(plan.items())]


def framed(tmp_path, elements, nodes):
    """The listing read, every element recorded with the global axes as its
    material axes (first ply 0), drained and framed."""
    read(tmp_path, listing(elements, nodes))
    for lab, _, _ in elements:
        el.getelementreforientation(1, fortran(np.eye(3)), fortran(np.eye(3)), fortran([[0.0]]), lab, 1, 1, 1, 0)
    el.getelementreferencedata(1)
    assert el.getnodereferencedata() == 0


def shear_recovery(elemid, h=2.0):
    """Transverse stresses of element elemid from the shared nodal tables,
    one isotropic ply of thickness h, three section points."""
    sl, th, an = fortran([[1]], np.int32), fortran([[h]]), fortran([[0.0]])
    pe = fortran(np.array(ISOTROPIC)[:, None, None])
    lt = _taviro.laminate
    z = lt.getsectionzcoord(sl, th)
    ne = ed.nelem[()]
    hm = lt.getsectionhmatrix(sl, an, th, pe)
    tn, ts = el.getshelltransversestresses(
        fortran(np.zeros((3, ne))), fortran(np.zeros((3, 2, 4, ne))), nd.nodalcoords, nd.nodesmotion,
        fortran(np.zeros((6, 3, 4, ne))), hm, lt.getsectionfmatrix(sl, an, th, z, pe), an, th, z, pe,
        np.full(ne, 3, np.int32), ed.elemcurvatures, ed.elemkind, sl, elemid, 1, 1, 1, 1)
    return tn[:, elemid - 1], ts[:, :, 0, elemid - 1], hm[:, :, 0]


def test_flat_three_node_triangle_beside_eight_node_shells_gets_no_frame(tmp_path):
    """A flat STRI3 at z = 1 in a model with S8R elements: its empty slots 4
    to 6 carry no mid-side points, so it is framed and recovered as a 4-node
    shell without mid-side points is: not at all (a 6-node frame through
    (0, 0, 0) gave it the curvature -86)."""
    quad = [(10 + k, float(x), float(y), 1.0) for k, (x, y) in
            enumerate([(4, 0), (6, 0), (6, 2), (4, 2), (5, 0), (6, 1), (5, 2), (4, 1)])]
    nodes = triangle_nodes(lambda x, y: 1.0)[:3] + quad
    framed(tmp_path, [(301, "S8R", [10, 11, 12, 13, 14, 15, 16, 17]), (302, "STRI3", [1, 2, 3])], nodes)
    np.testing.assert_array_equal(ed.elemkind, [4, 8])
    np.testing.assert_allclose(nd.tcurvmatrices[:, :, 0], np.eye(3), atol=1e-14)
    assert not nd.tcurvmatrices[:, :, 1].any() and not nd.tnodalmatrices[..., 1].any()
    np.testing.assert_array_equal(ed.elemcurvatures, 0.0)
    np.testing.assert_array_equal(nd.nodalcoords[:, :3, 1], np.array([n[1:] for n in nodes[:3]]).T)  # still global
    assert not nd.nodalcoords[:, 3:, 1].any()
    el.getnodesmotion(fortran(np.ones((3, 3))), fortran(np.ones((3, 3))), np.array([1, 2, 3], np.int32))
    np.testing.assert_array_equal(nd.nodesmotion[:, :3, 1], 1.0)        # global components, no frame
    assert not nd.nodesmotion[:, 3:, 1].any()
    assert not any(r.any() for r in shear_recovery(2)[:2])
    assert eh.errstat == 0


def test_flat_collapsed_element_equals_the_six_node_triangle(tmp_path):
    """An S8R collapsed into a triangle (nodes 1 2 3 3 5 6 3 8) beside the
    STRI65 on the same nodes, flat at z = 1: every slot of node 3 gets its
    coordinates and motion, the element is flat with the normal (0, 0, 1)
    and finite nodal frames (a tangent vanishes along the collapsed edge),
    and a constant transverse shear gives both elements the plate's
    parabola.  (With node 3 in its first slot only, the flat element was
    framed as curved, its normal turned over.)"""
    nodes = triangle_nodes(lambda x, y: 1.0)
    framed(tmp_path, [(201, "S8R", COLLAPSED), (202, "STRI65", TRIANGLE6)], nodes)
    np.testing.assert_array_equal(ed.elemcurvatures, 0.0)
    for e in range(2):
        np.testing.assert_allclose(nd.tcurvmatrices[:, :, e], np.eye(3), atol=1e-14)
        frames = nd.tnodalmatrices[:, :, :6 if e else 8, e]
        assert np.isfinite(frames).all()
        for l in range(frames.shape[2]):
            np.testing.assert_allclose(frames[:, :, l] @ frames[:, :, l].T, np.eye(3), atol=1e-14)
            np.testing.assert_allclose(frames[2, :, l], [0, 0, 1], atol=1e-14)
    for s in (2, 3, 6):
        np.testing.assert_array_equal(nd.nodalcoords[:, s, 0], nd.nodalcoords[:, 2, 0])
    # One motion per node, in every slot that holds it, as in the triangle.
    rng = np.random.default_rng(3)
    labels = np.array([n[0] for n in nodes], np.int32)
    el.getnodesmotion(fortran(rng.normal(size=(3, 6))), fortran(rng.normal(size=(3, 6))), labels)
    for k, lab in enumerate(TRIANGLE6):
        for s in np.nonzero(np.array(COLLAPSED) == lab)[0]:
            np.testing.assert_allclose(nd.nodesmotion[:, s, 0], nd.nodesmotion[:, k, 1], atol=1e-14)
    # w = 0.002 x - 0.001 y: g13 = 0.002, g23 = -0.001 in both elements.
    w = np.array([[0, 0, 0.002 * n[1] - 0.001 * n[2]] for n in nodes]).T
    nd.nodesmotion = fortran(np.zeros_like(nd.nodesmotion))
    el.getnodesmotion(fortran(w), fortran(np.zeros((3, 6))), labels)
    (tn0, ts0, hm), (tn1, ts1, _) = shear_recovery(1), shear_recovery(2)
    q = hm @ [-0.001, 0.002]
    for tn, ts in ((tn0, ts0), (tn1, ts1)):
        np.testing.assert_allclose(ts, np.outer([0, 0.75, 0], q), atol=1e-12 * abs(q).max())
        np.testing.assert_allclose(tn, 0.0, atol=1e-12 * abs(q).max())
    assert eh.errstat == 0


def test_curved_collapsed_element_and_triangle_share_their_principal_direction(tmp_path):
    """On the cylinder z = 0.05 x^2 (straight along y) the collapsed S8R and
    a STRI65 on the same nodes are different elements framed at different
    points: the S8R at its centre, x = 1.75 (its edge 1-2 along y keeps x
    linear in the natural coordinates, so it carries the cylinder exactly),
    the STRI65, numbered from node 3, at its centroid, x = 4/3 (the mean
    of the corners' x, which no numbering moves).  Both take the straight
    direction as their 1-axis and the cylinder's curvature at their point."""
    framed(tmp_path, [(201, "S8R", COLLAPSED), (202, "STRI65", [3, 1, 2, 8, 5, 6])],
           triangle_nodes(lambda x, y: 0.05 * x * x))
    for e, x in ((0, 1.75), (1, 4.0 / 3.0)):
        np.testing.assert_allclose(abs(nd.tcurvmatrices[0, :, e]), [0, 1, 0], atol=1e-13)
        np.testing.assert_allclose(ed.elemcurvatures[:, e], [0.1 / (1 + (0.1 * x) ** 2) ** 1.5, 0.0], rtol=1e-12)
        assert np.isfinite(nd.tnodalmatrices[..., e]).all()
    assert eh.errstat == 0
