"""Shape-function families (`truss3`, `tria6`, `quad4`, `quad8`, `hex8`) and
the shape-function matrices, element kinds and element registration of
`_taviro.elementhandling`.

Oracles: the interpolation properties that define isoparametric shape
functions (Kronecker delta at the nodes, exact reproduction of the family's
polynomial space, which together fix the functions uniquely), the exact
derivatives of those polynomials, and central differences of the routines
themselves.  Reference: Cook, Malkus, Plesha & Witt, Concepts and
Applications of Finite Element Analysis, 4th ed., ch. 6 and 7.
"""
import itertools

import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import _taviro
from conftest import check_routines, fortran

eh = _taviro.errorhandling
el = _taviro.elementhandling
FAST = settings(max_examples=40, deadline=None)


def message():
    return eh.errstring.tobytes().decode()


def assert_reported(text, code=-2):
    assert int(eh.errstat) == code
    assert message() == text.ljust(80)


# ------------------------------------------------------------------ families
class Family:
    def __init__(self, name, nodes, monomials, n, d1, d2=None):
        self.name, self.nodes, self.monomials = name, np.array(nodes, float), monomials
        self.dim = self.nodes.shape[1]
        self._n, self._d1, self._d2 = n, d1, d2

    def n(self, p, k):
        return self._n(*p, k)

    def d1(self, p, k, a):
        return self._d1(*p, k) if self.dim == 1 else self._d1(*p, k, a)

    def d2(self, p, k, a, b):
        return self._d2(*p, k, a, b)


def _mono(*e):
    """Monomial x^e1 y^e2 z^e3 with its first and second derivatives."""
    e = np.array(e)

    def value(p, da=(), db=()):
        c, ex = 1.0, e.copy()
        for axis in (da, db):
            for a in axis:
                c *= ex[a - 1]
                ex[a - 1] -= 1
        if c == 0.0:
            return 0.0
        return c * np.prod([pi ** max(k, 0) for pi, k in zip(p, ex)])
    return value


QUAD_CORNERS = [(-1, -1), (1, -1), (1, 1), (-1, 1)]
FAMILIES = {
    "truss3": Family("truss3", [(-1,), (0,), (1,)], [_mono(0), _mono(1), _mono(2)],
                     _taviro.truss3.truss3sf, _taviro.truss3.truss3firstderivsf),
    "tria6": Family("tria6", [(0, 0), (1, 0), (0, 1), (0.5, 0), (0.5, 0.5), (0, 0.5)],
                    [_mono(*e) for e in [(0, 0), (1, 0), (0, 1), (2, 0), (1, 1), (0, 2)]],
                    _taviro.tria6.tria6sf, _taviro.tria6.tria6firstderivsf, _taviro.tria6.tria6secondderivsf),
    "quad4": Family("quad4", QUAD_CORNERS, [_mono(*e) for e in [(0, 0), (1, 0), (0, 1), (1, 1)]],
                    _taviro.quad4.quad4sf, _taviro.quad4.quad4firstderivsf),
    "quad8": Family("quad8", QUAD_CORNERS + [(0, -1), (1, 0), (0, 1), (-1, 0)],
                    [_mono(*e) for e in [(0, 0), (1, 0), (0, 1), (2, 0), (1, 1), (0, 2), (2, 1), (1, 2)]],
                    _taviro.quad8.quad8sf, _taviro.quad8.quad8firstderivsf, _taviro.quad8.quad8secondderivsf),
    "hex8": Family("hex8", [c + (-1,) for c in QUAD_CORNERS] + [c + (1,) for c in QUAD_CORNERS],
                   [_mono(*e) for e in itertools.product((0, 1), repeat=3)],
                   _taviro.hex8.hex8sf, _taviro.hex8.hex8firstderivsf, _taviro.hex8.hex8secondderivsf),
}
NAMES = list(FAMILIES)
WITH_SECOND = ["tria6", "quad8", "hex8"]


def points(dim):
    return st.lists(st.floats(-1.2, 1.2, allow_nan=False), min_size=dim, max_size=dim)


def ordinals(f):
    return range(1, f.dim + 1)


def test_signatures_and_order():
    check_routines("truss3", ["truss3sf", "truss3firstderivsf"])
    check_routines("tria6", ["tria6sf", "tria6firstderivsf", "tria6secondderivsf"])
    check_routines("quad4", ["quad4sf", "quad4firstderivsf"])
    check_routines("quad8", ["quad8sf", "quad8firstderivsf", "quad8secondderivsf"])
    check_routines("hex8", ["hex8sf", "hex8firstderivsf", "hex8secondderivsf"])
    check_routines("elementhandling", ["tria6shapefunmatrix", "quad4shapefunmatrix", "quad8shapefunmatrix",
                                       "hex8shapefunmatrix", "getabqelementkind", "getabqelementconnectivity"])


@pytest.mark.parametrize("name", NAMES)
def test_kronecker_delta_at_the_nodes(name):
    f = FAMILIES[name]
    got = np.array([[f.n(p, k) for k in range(1, len(f.nodes) + 1)] for p in f.nodes])
    np.testing.assert_array_equal(got, np.eye(len(f.nodes)))


@pytest.mark.parametrize("name", NAMES)
@FAST
@given(data=st.data())
def test_partition_of_unity_and_derivative_sums(name, data):
    f = FAMILIES[name]
    p = data.draw(points(f.dim))
    nodes = range(1, len(f.nodes) + 1)
    assert sum(f.n(p, k) for k in nodes) == pytest.approx(1.0, abs=1e-13)
    for a in ordinals(f):
        assert sum(f.d1(p, k, a) for k in nodes) == pytest.approx(0.0, abs=1e-13)
        if name in WITH_SECOND:
            for b in ordinals(f):
                assert sum(f.d2(p, k, a, b) for k in nodes) == pytest.approx(0.0, abs=1e-13)
    assert eh.errstat == 0


@pytest.mark.parametrize("name", NAMES)
@FAST
@given(data=st.data())
def test_polynomial_space_and_its_derivatives_reproduced(name, data):
    """sum_k p(node k) N_k = p, and the same for every first and second
    derivative, for each monomial of the family's space."""
    f = FAMILIES[name]
    p = data.draw(points(f.dim))
    nodes = range(1, len(f.nodes) + 1)
    for mono in f.monomials:
        nodal = [mono(q) for q in f.nodes]
        assert sum(v * f.n(p, k) for k, v in zip(nodes, nodal)) == pytest.approx(mono(p), abs=1e-12)
        for a in ordinals(f):
            got = sum(v * f.d1(p, k, a) for k, v in zip(nodes, nodal))
            assert got == pytest.approx(mono(p, (a,)), abs=1e-12)
            if name in WITH_SECOND:
                for b in ordinals(f):
                    got = sum(v * f.d2(p, k, a, b) for k, v in zip(nodes, nodal))
                    assert got == pytest.approx(mono(p, (a,), (b,)), abs=1e-12)


def test_quad8_does_not_reproduce_x2y2():
    """The serendipity set lacks x^2 y^2 (the centre is not interpolated)."""
    f = FAMILIES["quad8"]
    got = sum((q[0] * q[1]) ** 2 * f.n((0.0, 0.0), k) for k, q in enumerate(f.nodes, 1))
    assert got == pytest.approx(-1.0)


@pytest.mark.parametrize("name", NAMES)
@FAST
@given(data=st.data())
def test_derivatives_equal_central_differences(name, data):
    H2 = 1e-3
    f = FAMILIES[name]
    p = np.array(data.draw(points(f.dim)))
    h = 1e-5
    for k in range(1, len(f.nodes) + 1):
        for a in ordinals(f):
            e = np.eye(f.dim)[a - 1] * h
            fd = (f.n(p + e, k) - f.n(p - e, k)) / (2 * h)
            assert f.d1(p, k, a) == pytest.approx(fd, abs=1e-8)
            if name in WITH_SECOND:
                for b in ordinals(f):
                    fd2 = (f.d1(p + e, k, b) - f.d1(p - e, k, b)) / (2 * h)
                    assert f.d2(p, k, a, b) == pytest.approx(fd2, abs=1e-8)
                    # Second differences of the function itself.
                    ea, eb = np.eye(f.dim)[a - 1] * H2, np.eye(f.dim)[b - 1] * H2
                    dd = (f.n(p + ea + eb, k) - f.n(p + ea - eb, k) - f.n(p - ea + eb, k)
                          + f.n(p - ea - eb, k)) / (4 * H2 * H2)
                    assert f.d2(p, k, a, b) == pytest.approx(dd, abs=1e-6)


def test_brick_second_derivative_values():
    h = _taviro.hex8.hex8secondderivsf
    x, y, z = 0.3, -0.7, 0.45
    assert h(x, y, z, 6, 1, 2) == pytest.approx(-(1 + z) / 8)
    assert h(x, y, z, 6, 2, 1) == pytest.approx(-(1 + z) / 8)
    assert h(x, y, z, 7, 2, 3) == pytest.approx((1 + x) / 8)
    for k in range(1, 9):
        for a in (1, 2, 3):
            assert h(x, y, z, k, a, a) == 0.0
    assert eh.errstat == 0


# ------------------------------------------------------------------ matrices
MATRICES = [
    ("tria6shapefunmatrix", "tria6", 6, [("n",), (1,), (2,), (1, 1), (2, 2), (1, 2)]),
    ("quad4shapefunmatrix", "quad4", 4, [("n",), (1,), (2,)]),
    ("quad8shapefunmatrix", "quad8", 8, [("n",), (1,), (2,), (1, 1), (2, 2), (1, 2)]),
    ("hex8shapefunmatrix", "hex8", 8, [("n",), (1,), (2,), (3,), None, None, None, (1, 2), (1, 3)]),
]


@pytest.mark.parametrize("routine,name,nn,columns", MATRICES)
@FAST
@given(data=st.data())
def test_shape_function_matrix_equals_family_routines(routine, name, nn, columns, data):
    f = FAMILIES[name]
    p = data.draw(points(f.dim))
    got = getattr(el, routine)(*p)
    assert got.shape == (nn, len(columns)) and got.dtype == np.float64
    for j, col in enumerate(columns):
        for k in range(1, nn + 1):
            if col is None:
                want = 0.0
            elif col == ("n",):
                want = f.n(p, k)
            elif len(col) == 1:
                want = f.d1(p, k, col[0])
            else:
                want = f.d2(p, k, *col)
            assert got[k - 1, j] == want, (j, k)


# ------------------------------------------------------------------ failures
T6, Q4, Q8, H8 = _taviro.tria6, _taviro.quad4, _taviro.quad8, _taviro.hex8
TR = _taviro.truss3
BAD = [
    (TR.truss3sf, (0.1, 4), "Warning: Overflow in Truss3SF."),
    (TR.truss3sf, (0.1, 0), "Warning: Overflow in Truss3SF."),
    (TR.truss3firstderivsf, (0.1, -1), "Warning: Overflow in Truss3FirstDerivSF."),
    (T6.tria6sf, (0.1, 0.2, 7), "Warning: Overflow in Tria6SF."),
    (T6.tria6firstderivsf, (0.1, 0.2, 7, 1), "Warning: Overflow in Tria6.Xi."),
    (T6.tria6firstderivsf, (0.1, 0.2, 0, 2), "Warning: Overflow in Tria6.Eta."),
    (T6.tria6firstderivsf, (0.1, 0.2, 7, 3), "Warning: Invalid ordinal in Tria6FirstDerivSF."),
    (T6.tria6secondderivsf, (0.1, 0.2, 7, 1, 1), "Overflow in Tria6.XiXi."),
    (T6.tria6secondderivsf, (0.1, 0.2, 7, 1, 2), "Warning: Overflow in Tria6.XiEta."),
    (T6.tria6secondderivsf, (0.1, 0.2, 7, 2, 1), "Warning: Overflow in Tria6.EtaXi."),
    (T6.tria6secondderivsf, (0.1, 0.2, 7, 2, 2), "Warning: Overflow in Tria6.EtaEta."),
    (T6.tria6secondderivsf, (0.1, 0.2, 7, 3, 1), "Warning: Invalid 1st ordinal in Tria6"),
    (T6.tria6secondderivsf, (0.1, 0.2, 7, 1, 0), "Warning: Invalid 2nd ordinal in Tria6."),
    (Q4.quad4sf, (0.1, 0.2, 5), "Warning: Overflow in Quad4SF."),
    (Q4.quad4firstderivsf, (0.1, 0.2, 5, 1), "Warning: Overflow in Quad4FirstDerivSF.Xi."),
    (Q4.quad4firstderivsf, (0.1, 0.2, 0, 2), "Warning: Overflow in Quad4FirstDerivSF.Eta."),
    (Q4.quad4firstderivsf, (0.1, 0.2, 5, 3), "Warning: Invalid 1st ordinal in Quad4FirstDerivSF."),
    (Q8.quad8sf, (0.1, 0.2, 9), "Warning: Overflow in Quad8SF."),
    (Q8.quad8firstderivsf, (0.1, 0.2, 9, 1), "Warning: Overflow in Quad8FirstDerivSF.Xi."),
    (Q8.quad8firstderivsf, (0.1, 0.2, 9, 2), "Warning: Overflow in Quad8FirstDerivSF.Eta."),
    (Q8.quad8firstderivsf, (0.1, 0.2, 9, 0), "Warning: Invalid 1st ordinal in Quad8FirstDerivSF."),
    (Q8.quad8secondderivsf, (0.1, 0.2, 9, 1, 1), "Warning: Overflow in Quad8SecondDerivSF.XiXi."),
    (Q8.quad8secondderivsf, (0.1, 0.2, 9, 1, 2), "Warning: Overflow in Quad8SecondDerivSF.XiEta."),
    (Q8.quad8secondderivsf, (0.1, 0.2, 9, 2, 1), "Warning: Overflow in Quad8SecondDerivSF.EtaXi."),
    (Q8.quad8secondderivsf, (0.1, 0.2, 9, 2, 2), "Warning: Overflow in Quad8SecondDerivSF.EtaEta."),
    (Q8.quad8secondderivsf, (0.1, 0.2, 9, 3, 3), "Warning: Invalid 1st ordinal in Quad8SecondDerivSF"),
    (Q8.quad8secondderivsf, (0.1, 0.2, 9, 2, 3), "Warning: Invalid ordinal in Quad8SecondDerivSF."),
    (H8.hex8sf, (0.1, 0.2, 0.3, 9), "Warning: Overflow in Hex8SF."),
    (H8.hex8firstderivsf, (0.1, 0.2, 0.3, 9, 4), "Warning: Invalid 1st ordinal in Hex8FirstDerivSF."),
    (H8.hex8secondderivsf, (0.1, 0.2, 0.3, 9, 4, 1), "Warning: Invalid 1st ordinal in Hex8SecondDerivSF"),
    (H8.hex8secondderivsf, (0.1, 0.2, 0.3, 9, 1, 4), "Warning: Invalid 2nd ordinal in Hex8SecondDerivSF."),
] + [
    (H8.hex8firstderivsf, (0.1, 0.2, 0.3, 0, a), f"Warning: Overflow in Hex8FirstDerivSF.{n}.")
    for a, n in [(1, "Xi"), (2, "Eta"), (3, "Zeta")]
] + [
    (H8.hex8secondderivsf, (0.1, 0.2, 0.3, 9, a, b), f"Warning: Overflow in Hex8SecondDerivSF.{na}{nb}.")
    for (a, na), (b, nb) in itertools.product([(1, "Xi"), (2, "Eta"), (3, "Zeta")], repeat=2)
]


@pytest.mark.parametrize("fn,args,text", BAD, ids=[f"{fn.__name__}{args[-3:]}" for fn, args, _ in BAD])
def test_bad_node_or_ordinal_records_its_message(fn, args, text):
    assert fn(*args) == 0.0
    assert_reported(text)
    # The first report stays: a later bad call does not replace it.
    assert Q4.quad4sf(0.0, 0.0, 0) == 0.0 and T6.tria6sf(0.0, 0.0, 0) == 0.0
    assert_reported(text)


def test_good_calls_report_nothing():
    for f in FAMILIES.values():
        p = [0.25] * f.dim
        for k in range(1, len(f.nodes) + 1):
            f.n(p, k)
            for a in ordinals(f):
                f.d1(p, k, a)
    assert eh.errstat == 0


# ------------------------------------------------------------------ kinds
KINDS = [("S4", 1), ("S4R", 2), ("S4R5", 3), ("S8R", 4), ("S8R5", 5), ("S9R5", 6), ("S3", 7), ("S3R", 7),
         ("STRI65", 8), ("STRI3", 8), ("SC6R", 9), ("SC8R", 10), ("C3D8R", 11), ("C3D20", 11), ("CPS4", 0),
         ("CIN3D8", 0), ("SPRINGA", 0), ("S", 0), ("C", 0), ("B31", -1), ("s4r", -1), ("", -1), ("T3D2", -1),
         (" S4R", -1), ("S4R   ", 2)]


@pytest.mark.parametrize("name,kind", KINDS)
def test_element_kind(name, kind):
    assert el.getabqelementkind(name) == kind
    assert eh.errstat == 0


@pytest.fixture
def tables():
    dh, ed = _taviro.datahandling, _taviro.elementdata
    dh.deallocall()
    yield ed
    dh.deallocall()


def test_registration_writes_position_count_plus_one(tables):
    ed = tables
    _taviro.datahandling.allocateelementdata(8, 6)
    assert el.getabqelementconnectivity(fortran([11, 12, 13, 14], np.int32), 1004, "S4R", 3) == 4
    assert ed.elemlist[3] == 1004 and ed.elemkind[3] == 2
    assert list(ed.elemnodes[:, 3]) == [11, 12, 13, 14, 0, 0, 0, 0]
    # Everything else untouched.
    assert ed.elemlist.sum() == 1004 and ed.elemkind.sum() == 2 and ed.elemnodes.sum() == 50
    # Omitted count: the first position; nconnect smaller than the array.
    assert el.getabqelementconnectivity([21, 22, 23, 24, 25, 26, 27, 28], 7, "C3D8R", nconnect=2) == 1
    assert ed.elemlist[0] == 7 and ed.elemkind[0] == 11 and list(ed.elemnodes[:, 0]) == [21, 22] + [0] * 6
    # nconnect 0 writes the label and kind but no nodes.
    assert el.getabqelementconnectivity([], 9, "S8R5", 1, 0) == 2
    assert ed.elemlist[1] == 9 and ed.elemkind[1] == 5 and not ed.elemnodes[:, 1].any()
    assert eh.errstat == 0


@pytest.mark.parametrize("etype", ["CIN3D8", "CINPE4", "B31", "T3D2", "s4r", ""])
def test_registration_skips_types_not_taken(tables, etype):
    ed = tables
    _taviro.datahandling.allocateelementdata(4, 3)
    assert el.getabqelementconnectivity([1, 2, 3, 4], 5, etype, 1) == 1
    assert not ed.elemlist.any() and not ed.elemkind.any() and not ed.elemnodes.any()
    assert eh.errstat == 0


def test_registration_needs_all_three_tables(tables):
    ed = tables
    ed.elemlist = np.zeros(3, np.int32)
    ed.elemkind = np.zeros(3, np.int32)
    assert el.getabqelementconnectivity([1, 2, 3, 4], 5, "S4", 0) == 0
    assert not ed.elemlist.any() and not ed.elemkind.any() and ed.elemnodes is None
    assert eh.errstat == 0


@pytest.mark.parametrize("iele,nconnect", [(3, 4), (7, 4), (-1, 4), (-5, 4), (2**31 - 1, 4), (0, 5)])
def test_registration_outside_the_tables_is_refused(tables, iele, nconnect):
    ed = tables
    _taviro.datahandling.allocateelementdata(4, 3)
    conn = [1, 2, 3, 4, 5]
    assert el.getabqelementconnectivity(conn, 5, "S4R", iele, nconnect) == iele
    assert int(eh.errstat) == -2
    assert "GetAbqElementConnectivity" in message()
    assert not ed.elemlist.any() and not ed.elemkind.any() and not ed.elemnodes.any()


def test_registration_respects_the_shortest_table(tables):
    ed = tables
    _taviro.datahandling.allocateelementdata(4, 3)
    ed.elemkind = np.zeros(2, np.int32)      # made by a script with fewer slots
    assert el.getabqelementconnectivity([1], 5, "S4R", 2, 1) == 2
    assert int(eh.errstat) == -2 and not ed.elemlist.any()


def test_registration_connectivity_shorter_than_count_is_refused_by_the_frame(tables):
    _taviro.datahandling.allocateelementdata(4, 3)
    with pytest.raises(Exception):
        el.getabqelementconnectivity([1, 2], 5, "S4R", 0, 3)
    assert not tables.elemnodes.any()
