"""Sublaminate buckling of `_taviro.sublaminate`: Ritz tables, assembly,
buckling strain, progressive analysis and the record tables.

References:

* the Ritz tables are derived independently with sympy from their bases
  (tests/ritz_tables.py);
* the eigenvalue of the power iteration against scipy.linalg.eig(KG, KK);
* clamped plates, Timoshenko & Gere, Theory of Elastic Stability, 2nd ed.
  (1961): circular plate of radius R under uniform radial compression,
  N_cr = 14.68 D / R^2 (the square of the first zero of J1, 3.8317^2);
  square plate clamped on all edges in uniaxial compression,
  N_cr = 10.07 pi^2 D / L^2.  The Ritz loads are upper bounds; the six
  functions come within 0.5 % (circle) and 1 % (square);
* the progressive analysis against a small Python model of its rules, with
  the single-sublaminate routine as the oracle of each evaluation.
"""
import itertools

import numpy as np
import pytest
import scipy.linalg
from hypothesis import given, settings
from hypothesis import strategies as st

from conftest import check_routines
from ritz_tables import tables

_taviro = pytest.importorskip("_taviro")
sl = _taviro.sublaminate
lt = _taviro.laminate
eh = _taviro.errorhandling
UNSET = 2147483647

CFRP = np.array([140e3, 9e3, 9e3, 0.3, 0.3, 0.45, 4.6e3, 4.6e3, 3.1e3])


def F(x, dtype=np.float64):
    return np.asfortranarray(np.array(x, dtype=dtype))


def iso(E=70e3, nu=0.3):
    G = E / (2 * (1 + nu))
    return np.array([E, E, E, nu, nu, nu, G, G, G])


def plies(n, ply=CFRP):
    return F(np.tile(np.asarray(ply, float)[:, None], (1, n)))


def message():
    return eh.errstring.tobytes().decode()


def assert_reported(text, code=-2):
    assert int(eh.errstat) == code
    assert message() == text[:80].ljust(80)


def assert_clean():
    assert int(eh.errstat) == 0


# ------------------------------------------------------------------ module

ROUTINES = ["getkkellipse", "getkkrectangle", "getkkrecttang", "getkgellipse", "getkgrectangle",
            "getkgrecttang", "getsubkk", "getsubkg", "getsublambucklingstrain",
            "delaminatedbucklinganalysis", "getbukdatafromdds"]


def test_signatures_and_order():
    check_routines("sublaminate", ROUTINES)


# ------------------------------------------------------------------- tables

SHAPES = ["ellipse", "rectangle", "recttang"]
TABLE_ROUTINE = {("ellipse", "kk"): sl.getkkellipse, ("rectangle", "kk"): sl.getkkrectangle,
                 ("recttang", "kk"): sl.getkkrecttang, ("ellipse", "kg"): sl.getkgellipse,
                 ("rectangle", "kg"): sl.getkgrectangle, ("recttang", "kg"): sl.getkgrecttang}
TABLE_NAME = {("ellipse", "kk"): "GetKKEllipse", ("rectangle", "kk"): "GetKKRectangle",
              ("recttang", "kk"): "GetKKRectTang", ("ellipse", "kg"): "GetKGEllipse",
              ("rectangle", "kg"): "GetKGRectangle", ("recttang", "kg"): "GetKGRectTang"}
ALL_TABLES = [(s, "kk", k) for s in SHAPES for k in range(1, 6)] + \
             [(s, "kg", k) for s in SHAPES for k in range(1, 4)]
ALIAS = {"kk": {1: 11, 2: 22, 3: 33, 4: 16, 5: 26}, "kg": {1: 11, 2: 22, 3: 33}}


@pytest.mark.parametrize("shape,kind,k", ALL_TABLES)
def test_tables_are_the_integrals_of_their_ritz_bases(shape, kind, k):
    """Ellipse: each entry the nearest double of the exact fraction.
    Rectangles: the stored number times the factor within 1 ulp of it."""
    exact = tables()[(shape, kind, k)]
    got = TABLE_ROUTINE[(shape, kind)](k)
    want = np.array([[float(x) for x in row] for row in exact])
    assert_clean()
    if shape == "ellipse":
        np.testing.assert_array_equal(got, want)
    else:
        assert np.all((got == 0) == (want == 0))
        assert np.all(np.abs(got - want) <= np.spacing(np.abs(want)))
    np.testing.assert_array_equal(got, got.T)
    # Selector aliases give the same table.
    np.testing.assert_array_equal(TABLE_ROUTINE[(shape, kind)](ALIAS[kind][k]), got)


def test_mended_tangent_entries():
    """The tangent-variant D22 table is the mirror of its D11 table."""
    kk2 = sl.getkkrecttang(2)
    assert kk2[2, 2] == pytest.approx(63 * 64 / 315, rel=1e-15)
    assert kk2[4, 5] == pytest.approx(3 * 64 / 315, rel=1e-15)


MIRROR = [0, 2, 1, 3, 5, 4]  # exchange Ritz coefficients 2, 3 and 5, 6


@pytest.mark.parametrize("shape", SHAPES)
@pytest.mark.parametrize("kind,pair", [("kk", (1, 2)), ("kk", (4, 5)), ("kg", (1, 2))])
def test_mirror_tables(shape, kind, pair):
    fn = TABLE_ROUTINE[(shape, kind)]
    t1, t2 = fn(pair[0]), fn(pair[1])
    np.testing.assert_array_equal(t1[np.ix_(MIRROR, MIRROR)], t2)


@pytest.mark.parametrize("shape,kind", list(TABLE_ROUTINE))
@pytest.mark.parametrize("sel", [0, 6, 12, -1, 44])
def test_bad_selector(shape, kind, sel):
    if kind == "kg" and sel == 44:
        sel = 4
    got = TABLE_ROUTINE[(shape, kind)](sel)
    np.testing.assert_array_equal(got, np.zeros((6, 6)))
    assert_reported(f"Error: Default case in subroutine {TABLE_NAME[(shape, kind)]}. "
                    "Please check your input parameters.")
    assert len(message().rstrip()) == 80  # every one of these messages is cut


# ----------------------------------------------------------------- assembly

def kk_ref(dred, a, b, shape):
    t = tables()
    d = [dred[0, 0] * b / a**3, dred[1, 1] * a / b**3, (dred[0, 1] + 2 * dred[2, 2]) / (a * b),
         dred[0, 2] / a**2, dred[1, 2] / b**2]
    return sum(dk * np.array(t[(shape, "kk", k + 1)], dtype=float) for k, dk in enumerate(d))


@pytest.mark.parametrize("dshape,shape", [(1, "ellipse"), (2, "rectangle"), (3, "recttang")])
def test_subkk_against_weighted_tables(dshape, shape):
    rng = np.random.default_rng(dshape)
    m = rng.uniform(-1, 1, (3, 3))
    dred = F(m @ m.T + 3 * np.eye(3))
    a, b = 3.0, 1.7
    got = sl.getsubkk(dred, a, b, dshape)
    np.testing.assert_allclose(got, kk_ref(dred, a, b, shape), rtol=1e-13, atol=1e-13 * np.abs(got).max())
    # Only the upper triangle of dred is read.
    low = dred.copy(order="F")
    low[np.tril_indices(3, -1)] = 99.0
    np.testing.assert_array_equal(sl.getsubkk(low, a, b, dshape), got)
    assert_clean()


def test_subkk_identity_unit_ellipse():
    got = sl.getsubkk(F(np.eye(3)), 1.0, 1.0, 1)
    want = sl.getkkellipse(1) + sl.getkkellipse(2) + 2 * sl.getkkellipse(3)
    np.testing.assert_allclose(got, want, rtol=1e-15)


@pytest.mark.parametrize("fn,name,extra", [
    (sl.getsubkk, "GetSubKK", ()), (sl.getsubkg, "GetSubKG", ())])
@pytest.mark.parametrize("dshape", [0, 4, -1])
def test_assembly_shape_codes(fn, name, extra, dshape):
    if fn is sl.getsubkk:
        got = fn(F(np.eye(3)), 1.0, 2.0, dshape)
    else:
        got = fn([1.0, 2.0, 3.0], F(np.eye(6)), F(np.eye(6)), 1.0, 2.0, 30.0, dshape)
    np.testing.assert_array_equal(got, np.zeros((6, 6)))
    if dshape == 0:
        assert_clean()
    else:
        assert_reported(f"Error: Default case in subroutine {name}. DShape has to be an integer between ")


def stack_abd(angles, thick, ply=CFRP):
    pe, o, t = plies(len(angles), ply), F(angles), F(thick)
    a, b, d = lt.getamatrix(pe, o, t), lt.getbmatrix(pe, o, t), lt.getdmatrix(pe, o, t)
    return a, b, d, lt.getabdmatrix(a, b, d)


@pytest.mark.parametrize("dshape,shape", [(1, "ellipse"), (2, "rectangle"), (3, "recttang")])
def test_subkg_unit_loads(dshape, shape):
    _, _, _, abd = stack_abd([0, 90, 90, 0], [0.2] * 4)
    inv = F(np.linalg.inv(abd))
    a, b = 4.0, 2.5
    t = tables()
    kg = {k: np.array(t[(shape, "kg", k)], dtype=float) for k in (1, 2, 3)}
    np.testing.assert_allclose(sl.getsubkg([1, 0, 0], abd, inv, a, b, 0.0, dshape), b / a * kg[1],
                               rtol=1e-12, atol=1e-14)
    np.testing.assert_allclose(sl.getsubkg([0, 0, 1], abd, inv, a, b, 0.0, dshape), kg[3],
                               rtol=1e-12, atol=1e-14)


def test_subkg_rotated_forces():
    """Forces turned into the delamination frame with the stress form of the
    transformation, then passed through A of the membrane block."""
    _, _, _, abd = stack_abd([30, -45, 60], [0.2, 0.3, 0.1])   # with coupling
    inv = F(np.linalg.inv(abd))
    nglob, a, b, ang = np.array([-3.0, 1.0, 2.0]), 2.0, 5.0, 35.0
    c, s = np.cos(np.radians(ang)), np.sin(np.radians(ang))
    T = np.array([[c * c, s * s, 2 * c * s], [s * s, c * c, -2 * c * s], [-c * s, c * s, c * c - s * s]])
    n = abd[:3, :3] @ (inv[:3, :3] @ (T @ nglob))
    t = tables()
    want = sum(w * np.array(t[("ellipse", "kg", k)], dtype=float)
               for k, w in ((1, n[0] * b / a), (2, n[1] * a / b), (3, n[2])))
    got = sl.getsubkg(nglob, abd, inv, a, b, ang, 1)
    np.testing.assert_allclose(got, want, rtol=1e-12, atol=1e-12 * np.abs(want).max())


# ------------------------------------------------------- single sublaminate

BUCKLING_CASES = [
    # angles, thicknesses, (a, b, orientation), dshape, nglob
    ([0, 90, 90, 0], [0.125] * 4, (10.0, 6.0, 0.0), 1, (-1, 0, 0)),
    ([45, -45, 0, 90], [0.2, 0.2, 0.1, 0.3], (8.0, 12.0, 20.0), 1, (-1, 0, 0)),
    ([0, 45], [0.25, 0.25], (15.0, 10.0, -30.0), 2, (-1, -0.5, 0)),
    ([90, 0, 90], [0.1, 0.3, 0.1], (10.0, 10.0, 45.0), 3, (-1, 0, 0.2)),
    ([30], [0.5], (5.0, 9.0, 10.0), 2, (-2, 0, 0)),
]


def reference_problem(angles, thick, dsize, dshape, nglob, ply=CFRP):
    """KK and KG built from the laminate and assembly routines."""
    a_, b_, th = dsize
    pe = plies(len(angles), ply)
    rot = F(np.asarray(angles, float) - th)
    ar, br, dr = (lt.getamatrix(pe, rot, F(thick)), lt.getbmatrix(pe, rot, F(thick)),
                  lt.getdmatrix(pe, rot, F(thick)))
    abdr = lt.getabdmatrix(ar, br, dr)
    kk = sl.getsubkk(lt.getreducedbendingstiffness(ar, br, dr), a_, b_, dshape)
    kg = sl.getsubkg(-np.asarray(nglob, float), abdr, F(np.linalg.inv(abdr)), a_, b_, th, dshape)
    _, _, _, abd = stack_abd(angles, thick, ply)
    return kk, kg, np.linalg.inv(abd)[0, 0]


def largest_positive_buckling(angles, thick, dsize, dshape, ply=CFRP):
    """(eps, nx, mode) of the largest positive eigenvalue of KG v = lambda KK v
    under a unit compression Nx, by a full decomposition (scipy.linalg.eig);
    (inf, inf, zeros) when no eigenvalue is positive."""
    kk, kg, s11 = reference_problem(angles, thick, dsize, dshape, (-1.0, 0, 0), ply)
    mu, v = scipy.linalg.eig(kg, kk)
    ok = np.isfinite(mu) & (np.abs(mu.imag) <= 1e-12 * np.abs(mu)) & (mu.real > 0)
    if not ok.any():
        return np.inf, np.inf, np.zeros(6)
    k = np.flatnonzero(ok)[np.argmax(mu.real[ok])]
    lam, mode = mu[k].real, v[:, k].real
    mode = mode / np.linalg.norm(mode)
    return s11 / lam, 1 / lam / sum(thick), mode * np.sign(mode[np.argmax(np.abs(mode))])


@pytest.mark.parametrize("angles,thick,dsize,dshape,nglob", BUCKLING_CASES)
def test_power_iteration_against_generalised_eigenproblem(angles, thick, dsize, dshape, nglob):
    kk, kg, s11 = reference_problem(angles, thick, dsize, dshape, nglob)
    mu = scipy.linalg.eig(kg, kk, right=False)
    mu = mu[np.isfinite(mu)]
    top = mu[np.argmax(np.abs(mu))]
    assert abs(top.imag) < 1e-12 * abs(top) and top.real > 0
    assert np.sort(np.abs(mu))[-2] < 0.999 * abs(top)   # dominant: the iteration converges to it
    lam = top.real

    eps, nx, mode = sl.getsublambucklingstrain(F(dsize), F(nglob), plies(len(angles)), F(angles), F(thick),
                                               dshape)
    assert_clean()
    assert s11 / eps == pytest.approx(lam, rel=1e-8)
    assert nx == pytest.approx(1 / lam / sum(thick), rel=1e-8)
    assert np.linalg.norm(mode) == pytest.approx(1.0, rel=1e-12)
    np.testing.assert_allclose(kg @ mode, lam * (kk @ mode), atol=1e-7 * np.abs(kg).max())


def test_clamped_circular_plate_biaxial():
    E, nu, h, R = 70e3, 0.3, 1.0, 25.0
    D = E * h**3 / (12 * (1 - nu**2))
    eps, nx, _ = sl.getsublambucklingstrain(F([R, R, 0.0]), F([-1.0, -1.0, 0.0]), plies(1, iso(E, nu)),
                                            F([0.0]), F([h]), 1)
    ratio = nx * h / (3.8317060**2 * D / R**2)
    assert 1.0 <= ratio <= 1.005
    assert eps == pytest.approx(nx / E, rel=1e-9)   # the strain of Nx alone: (ABD^-1)(1,1) N_cr


@pytest.mark.parametrize("orientation", [0.0, 90.0])
def test_clamped_square_plate_uniaxial(orientation):
    """Plate side L = 2a; a turned delamination frame sees the load as Ny."""
    E, nu, h, L = 70e3, 0.3, 1.0, 40.0
    D = E * h**3 / (12 * (1 - nu**2))
    _, nx, _ = sl.getsublambucklingstrain(F([L / 2, L / 2, orientation]), F([-1.0, 0.0, 0.0]),
                                          plies(1, iso(E, nu)), F([0.0]), F([h]), 2)
    k = nx * h / (np.pi**2 * D / L**2)
    assert 10.07 <= k <= 10.07 * 1.01


def test_singular_problem_has_no_buckling_load():
    eps, nx, mode = sl.getsublambucklingstrain(F([5.0, 5.0, 0.0]), F([-1.0, 0, 0]), plies(2), F([0, 90]),
                                               F([0.2, 0.2]), 0)
    assert eps == np.inf and nx == np.inf
    np.testing.assert_array_equal(mode, np.zeros(6))
    assert_reported("Matrix inverse becomes numerically singular!")


# ---------------------------------------------------- progressive analysis

def model_progressive(cs, angles, thick, delam, shapes, rows, ply=CFRP, exact=None):
    """The progressive rules in Python, each sublaminate from the library:
    its power iteration where that gives a positive eigenvalue, otherwise
    the largest positive one of a full decomposition (no buckling load when
    there is none).  Rows of the second kind are marked in `exact` (a list
    that receives the row numbers, counted from 0) as they match only to
    round-off."""
    n = len(angles)
    delam = np.asarray(delam, float).reshape(3, max(n - 1, 0), order="F")
    R, I = np.zeros((12, rows)), np.zeros((4, rows), dtype=np.int32)
    marked = set()

    def ev(i, lo, hi):
        eps, nx, mode = sl.getsublambucklingstrain(F(delam[:, i - 1]), F([-1.0, 0, 0]), plies(hi - lo + 1, ply),
                                                   F(angles[lo - 1:hi]), F(thick[lo - 1:hi]), int(shapes[i - 1]))
        full = mode.any() and not (0 < eps < np.inf)
        if full:
            eps, nx, mode = largest_positive_buckling(angles[lo - 1:hi], thick[lo - 1:hi], delam[:, i - 1],
                                                      int(shapes[i - 1]), ply)
        return np.r_[eps, nx / cs, nx, delam[:, i - 1], mode], full

    first, last, row, epsbuck = 1, n, 1, 0.0
    while last - 1 >= first:
        best, cand = 1e20, None
        for i in range(first, last):
            if not (delam[0, i - 1] >= 1e-10 and delam[1, i - 1] >= 1e-10):
                continue
            for up, lo, hi in ((0, first, i), (1, i + 1, last)):
                real, full = ev(i, lo, hi)
                if real[0] < best:
                    best, cand = real[0], (real, [i, lo, hi, up], full)
                    if row == 1:
                        epsbuck = real[0]
        if best >= 1e19:
            break
        real, ints, full = cand
        if ints[3]:
            last = ints[0]
        else:
            first = ints[0] + 1
        if row <= rows:
            R[:, row - 1], I[:, row - 1] = real, ints
            if full:
                marked.add(row - 1)
        row += 1
        if first == last:
            break
    p = lambda k: delam[0, k - 1] * delam[1, k - 1]
    t = 0
    if first >= 2 and last < n and p(last) >= 0:
        t = first - 1 if p(first - 1) > p(last) else last
    elif first >= 2:
        t = first - 1 if p(first - 1) >= 0 else 0
    elif last < n and p(last) >= 0:
        t = last
    if row <= rows:
        if t:
            (R[:, row - 1], full), I[:, row - 1] = ev(t, first, last), [t, first, last, 0]
            if full:
                marked.add(row - 1)
        else:
            R[:, row - 1], I[:, row - 1] = np.r_[0, 1, cs, np.zeros(9)], [first, first, last, 0]
            epsbuck = 0.0
    if exact is not None:
        exact.extend(sorted(marked))
    return epsbuck, R, I


def assert_matches_model(got, model, marked):
    """Rows from the power iteration bit for bit, rows of a full
    decomposition to round-off (the mode up to its sign)."""
    eps, R, I = got
    e2, R2, I2 = model
    np.testing.assert_array_equal(I, I2)
    plain = [r for r in range(R.shape[1]) if r not in marked]
    np.testing.assert_array_equal(R[:, plain], R2[:, plain])
    for r in marked:
        np.testing.assert_allclose(R[:6, r], R2[:6, r], rtol=1e-9)
        np.testing.assert_allclose(R[6:, r] * np.sign(R[6:, r] @ R2[6:, r] or 1.0), R2[6:, r], atol=1e-7)
    assert eps == pytest.approx(e2, rel=1e-9)


def analyse(cs, angles, thick, delam, shapes):
    n = len(angles)
    return sl.delaminatedbucklinganalysis(cs, plies(n), F(angles), F(thick),
                                          F(np.asarray(delam, float).reshape(3, n - 1, order="F")),
                                          F(shapes, np.int32))


def test_no_delamination():
    eps, R, I = analyse(600.0, [0, 90, 0], [0.2] * 3, np.zeros((3, 2)), [1, 1])
    assert eps == 0.0
    np.testing.assert_array_equal(R[:, 0], np.r_[0, 1, 600.0, np.zeros(9)])
    np.testing.assert_array_equal(I[:, 0], [1, 1, 3, 0])
    assert not R[:, 1].any() and not I[:, 1].any()


def test_symmetric_tie_takes_the_lower_sublaminate():
    delam = np.zeros((3, 3))
    delam[:, 1] = [12.0, 8.0, 0.0]
    eps, R, I = analyse(500.0, [0, 90, 90, 0], [0.15] * 4, delam, [1, 1, 1])
    np.testing.assert_array_equal(I[:, 0], [2, 1, 2, 0])
    np.testing.assert_array_equal(I[:, 1], [2, 3, 4, 0])
    assert R[0, 1] == R[0, 0] and eps == R[0, 0] > 0
    assert not R[:, 2].any() and not I[:, 2].any()
    for r in (0, 1):
        assert R[1, r] == R[2, r] / 500.0
        assert np.linalg.norm(R[6:, r]) == pytest.approx(1.0, rel=1e-12)
        np.testing.assert_array_equal(R[3:6, r], [12.0, 8.0, 0.0])


def test_thin_upper_group_buckles_first():
    n = 6
    thick = [0.3] * 5 + [0.05]
    delam = np.zeros((3, n - 1))
    delam[:, 4] = [10.0, 10.0, 0.0]
    delam[:, 1] = [10.0, 10.0, 0.0]
    eps, R, I = analyse(500.0, [0, 45, -45, 90, 0, 0], thick, delam, [1] * 5)
    np.testing.assert_array_equal(I[:, 0], [5, 6, 6, 1])
    assert eps == R[0, 0]
    # The remaining stack ends at ply 5: every later row lies below it.
    used = I[:, 1:][:, I[1, 1:] > 0]
    assert used.shape[1] >= 1 and (used[2] <= 5).all()


@pytest.mark.parametrize("top,closing", [((10.0, 10.0), 4), ((10.0, 9.0), 1)])
def test_closing_row_takes_the_larger_neighbour(top, closing):
    """Thin outer plies go first; the inner stack closes with the neighbour
    of the larger product a b, the one above on equal products.  Interfaces
    2 and 3 are too small to take part."""
    delam = np.zeros((3, 4))
    delam[:, 0] = [10.0, 10.0, 0.0]
    delam[:, 1] = [1e-11, 50.0, 10.0]
    delam[:, 3] = [*top, 0.0]
    eps, R, I = analyse(500.0, [0] * 5, [0.05, 0.3, 0.3, 0.3, 0.05], delam, [1] * 4)
    np.testing.assert_array_equal(I[:, 0], [1, 1, 1, 0])
    np.testing.assert_array_equal(I[:, 1], [4, 5, 5, 1])
    np.testing.assert_array_equal(I[:, 2], [closing, 2, 4, 0])
    np.testing.assert_array_equal(R[3:6, 2], delam[:, closing - 1])
    assert not I[:, 3].any()
    assert eps == R[0, 0]


def test_closing_row_dropped_when_every_ply_is_removed():
    delam = np.tile([[10.0], [10.0], [0.0]], (1, 2))
    eps, R, I = analyse(500.0, [0, 90, 0], [0.1, 0.2, 0.4], delam, [1, 1])
    # Two removals fill both rows; the closing row has none and is dropped.
    assert I[1:3, 0].tolist() != [0, 0] and I[1:3, 1].tolist() != [0, 0]
    assert eps == R[0, 0] > 0
    e2, R2, I2 = model_progressive(500.0, [0, 90, 0], [0.1, 0.2, 0.4], delam, [1, 1], 2)
    np.testing.assert_array_equal(R, R2)
    np.testing.assert_array_equal(I, I2)
    assert eps == e2


def test_single_ply():
    eps, R, I = sl.delaminatedbucklinganalysis(500.0, plies(1), F([0.0]), F([0.2]), F(np.zeros((3, 0))),
                                               F(np.zeros(0), np.int32))
    assert eps == 0.0 and R.shape == (12, 0) and I.shape == (4, 0)
    assert_clean()


@settings(max_examples=25, deadline=None)
@given(st.integers(2, 6).flatmap(lambda n: st.tuples(
    st.just(n),
    st.lists(st.sampled_from([0.0, 90.0, 45.0, -45.0]), min_size=n, max_size=n),
    st.lists(st.sampled_from([0.1, 0.2, 0.4]), min_size=n, max_size=n),
    st.lists(st.tuples(st.sampled_from([0.0, 1e-11, 5.0, 10.0, 20.0]), st.sampled_from([0.0, 8.0, 15.0]),
                       st.sampled_from([0.0, 30.0])), min_size=n - 1, max_size=n - 1),
    st.lists(st.integers(1, 3), min_size=n - 1, max_size=n - 1))))
def test_progressive_against_model(case):
    n, angles, thick, delam, shapes = case
    delam = np.array(delam, float).T
    marked = []
    model = model_progressive(450.0, angles, thick, delam, shapes, n - 1, exact=marked)
    assert_matches_model(analyse(450.0, angles, thick, delam, shapes), model, marked)


IM7 = np.array([161e3, 11.38e3, 11.38e3, 0.32, 0.32, 0.44, 5.17e3, 5.17e3, 3.98e3])
QUASI = [0.0, 90.0, 45.0, -45.0, -45.0, 45.0, 90.0, 0.0]


@pytest.mark.parametrize("a,first_event", [(40.0, 1.1195e-3), (100.0, 6.303e-3)])
def test_unsymmetric_sublaminate_buckles_in_compression_only(a, first_event):
    """[0/90/45/-45]s over a long ellipse at interface 2: the upper
    sublaminate [45/-45/-45/45/90/0] turns the unit compression into
    transverse and shear forces, and its dominant eigenvalue is negative.
    The progressive analysis takes the largest positive eigenvalue of a full
    decomposition: [0/90] buckles first, and the upper sublaminate closes
    with its own compressive buckling strain (none at all for 100 x 10)."""
    n, thick = 8, [0.125] * 8
    delam = np.zeros((3, n - 1))
    delam[:, 1] = [a, 10.0, 0.0]
    args = (1200.0, plies(n, IM7), F(QUASI), F(thick), F(delam), F([1] * (n - 1), np.int32))
    eps, R, I = sl.delaminatedbucklinganalysis(*args)
    assert_clean()
    # The single-sublaminate routine keeps the dominant eigenvalue.
    e_up, _, _ = sl.getsublambucklingstrain(F(delam[:, 1]), F([-1.0, 0, 0]), plies(6, IM7), F(QUASI[2:]),
                                            F(thick[2:]), 1)
    assert e_up < 0

    low = largest_positive_buckling(QUASI[:2], thick[:2], delam[:, 1], 1, IM7)
    np.testing.assert_array_equal(I[:, 0], [2, 1, 2, 0])
    assert eps == R[0, 0] == pytest.approx(low[0], rel=1e-6)
    assert eps == pytest.approx(first_event, rel=1e-4)

    up = largest_positive_buckling(QUASI[2:], thick[2:], delam[:, 1], 1, IM7)
    np.testing.assert_array_equal(I[:, 1], [2, 3, 8, 0])
    np.testing.assert_allclose(R[:3, 1], [up[0], up[1] / 1200.0, up[1]], rtol=1e-6)
    if a == 100.0:
        assert R[0, 1] == R[2, 1] == np.inf and not R[6:, 1].any()
    else:
        assert 0 < R[0, 1] < np.inf
        np.testing.assert_allclose(R[6:, 1] * np.sign(R[6:, 1] @ up[2]), up[2], atol=1e-7)
    assert not R[:, 2:].any() and not I[:, 2:].any()

    # The record tables of the damage lookup hold the same rows.
    Rd, Id = sl.getbukdatafromdds(F(delam[:, :, None]), F(np.ones((n - 1, 1)), np.int32), F([1200.0]),
                                  F(plies(n, IM7)[:, :, None]), F(np.array(QUASI)[:, None]),
                                  F(np.full((n, 1), 0.125)), F(np.ones((n, 1)), np.int32))
    np.testing.assert_array_equal(Rd[:, :, 0, 0], R)
    np.testing.assert_array_equal(Id[:, :, 0, 0], I)


def test_negative_strain_of_the_single_sublaminate_is_the_reversed_load():
    """getsublambucklingstrain keeps the dominant eigenvalue: a negative eps
    under compression is the tensile load of that size."""
    dsize, pe, o, t = F([40.0, 10.0, 0.0]), plies(6, IM7), F(QUASI[2:]), F([0.125] * 6)
    e_c, nx_c, _ = sl.getsublambucklingstrain(dsize, F([-1.0, 0, 0]), pe, o, t, 1)
    e_t, nx_t, _ = sl.getsublambucklingstrain(dsize, F([1.0, 0, 0]), pe, o, t, 1)
    assert e_c < 0 and e_t == pytest.approx(-e_c, rel=1e-12) and nx_t == pytest.approx(-nx_c, rel=1e-12)
    kk, kg, s11 = reference_problem(QUASI[2:], [0.125] * 6, (40.0, 10.0, 0.0), 1, (-1.0, 0, 0), IM7)
    mu = scipy.linalg.eig(kg, kk, right=False)
    assert s11 / e_c == pytest.approx(min(mu.real), rel=1e-8)


@pytest.mark.parametrize("half", [[0.0, 90.0], [45.0, -45.0], [0.0, 45.0, -45.0, 90.0], [30.0, -60.0, 0.0]])
@pytest.mark.parametrize("aspect", [1.0, 4.0, 10.0])
def test_symmetric_sublaminates_keep_the_power_iteration(half, aspect):
    """Two symmetric sublaminates over one delamination: every row is the
    single-sublaminate routine's own result, bit for bit."""
    sub = half + half[::-1]
    angles, n = sub + sub, 2 * len(sub)
    thick = [0.125] * len(sub) + [0.2] * len(sub)
    delam = np.zeros((3, n - 1))
    delam[:, len(sub) - 1] = [10.0 * aspect, 10.0, 15.0]
    marked = []
    e2, R2, I2 = model_progressive(900.0, angles, thick, delam, [1] * (n - 1), n - 1, exact=marked)
    assert marked == [] and R2[0, 0] > 0 and R2[0, 1] > 0
    eps, R, I = analyse(900.0, angles, thick, delam, [1] * (n - 1))
    np.testing.assert_array_equal(R, R2)
    np.testing.assert_array_equal(I, I2)
    assert eps == e2


# ------------------------------------------------------------ record tables

def test_bukdata_layout():
    nplies, ndmg = 4, 2
    delam = np.zeros((3, 3, ndmg))
    delam[:, 1, 0] = [12.0, 8.0, 0.0]
    delam[:, 0, 1] = [10.0, 9.0, 20.0]
    shapes = F(np.ones((3, ndmg)), np.int32)
    angles = F([[0, 90, 90, 0], [0, 45, -45, 7], [0, 0, 0, 0]]).T
    thick = F(np.full((nplies, 3), 0.15))
    pe = F(np.repeat(plies(nplies)[:, :, None], 3, axis=2))
    seclist = F([[1, 1, 1, 1], [1, 1, 1, UNSET], [UNSET] * 4], np.int32).T
    cs = F([500.0, 400.0, 300.0])
    R, I = sl.getbukdatafromdds(F(delam), shapes, cs, pe, F(angles), thick, seclist)
    assert R.shape == (12, 3, ndmg, 3) and I.shape == (4, 3, ndmg, 3)
    for e in range(ndmg):
        # Section 1, all four plies.
        eps, r1, i1 = sl.delaminatedbucklinganalysis(500.0, plies(4), F(angles[:, 0]), thick[:, 0],
                                                     F(delam[:, :, e]), F([1, 1, 1], np.int32))
        np.testing.assert_array_equal(R[:, :, e, 0], r1)
        np.testing.assert_array_equal(I[:, :, e, 0], i1)
        # Section 2, three plies: rows 1 and 2 from the three-ply analysis,
        # the closing row may reach row 3, the rest keeps -1 / 0.
        _, r2, i2 = model_progressive(400.0, list(angles[:3, 1]), list(thick[:3, 1]), delam[:, :2, e],
                                      [1, 1], 3)
        used = (i2 != 0).any(axis=0)
        np.testing.assert_array_equal(R[:, used, e, 1], r2[:, used])
        np.testing.assert_array_equal(I[:, used, e, 1], i2[:, used])
        assert (I[:, ~used, e, 1] == -1).all() and not R[:, ~used, e, 1].any()
        # Section 3 holds no ply: untouched prefill.
        assert (I[:, :, e, 2] == -1).all() and not R[:, :, e, 2].any()


def test_bukdata_section_without_first_ply():
    seclist = F([[UNSET, 1, 1]], np.int32).T
    R, I = sl.getbukdatafromdds(F(np.zeros((3, 2, 1))), F(np.ones((2, 1)), np.int32), F([250.0]),
                                F(plies(3)[:, :, None]), F(np.zeros((3, 1))), F(np.full((3, 1), 0.2)), seclist)
    np.testing.assert_array_equal(I[:, 0, 0, 0], [1, 1, 0, 0])
    np.testing.assert_array_equal(R[:, 0, 0, 0], np.r_[0, 1, 250.0, np.zeros(9)])
    np.testing.assert_array_equal(I[:, 1, 0, 0], [-1] * 4)


def test_bukdata_no_section():
    R, I = sl.getbukdatafromdds(F(np.zeros((3, 2, 1))), F(np.ones((2, 1)), np.int32), F(np.zeros(0)),
                                F(np.zeros((9, 3, 0))), F(np.zeros((3, 0))), F(np.zeros((3, 0))),
                                F(np.zeros((3, 0)), np.int32))
    assert R.shape == (12, 2, 1, 0) and I.shape == (4, 2, 1, 0)
