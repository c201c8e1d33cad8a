"""Classical lamination theory of `_taviro.laminate`.

Ply 1 is the bottom ply; z runs upward from the mid-plane.

Published worked examples (T300/5208 carbon/epoxy, E1 = 181 GPa,
E2 = 10.3 GPa, nu12 = 0.28, G12 = 7.17 GPa):

* Kaw, Mechanics of Composite Materials, 2nd ed., CRC Press 2006, chapter 4
  worked example: A, B and D of a [0/30/-45] laminate of 5 mm plies, the 0
  degree ply lowest (z from -7.5 mm to -2.5 mm; Kaw numbers the plies from
  the face at -h/2, which is the bottom face here).  Published to four
  significant digits; compared with a relative tolerance of 1e-3 per entry.
* Tsai & Hahn, Introduction to Composite Materials, Technomic 1980: the
  invariants U1 = 76.37, U4 = 22.61, U5 = 26.88 GPa, which make the A
  matrix of any quasi-isotropic laminate h [[U1, U4, 0], [U4, U1, 0],
  [0, 0, U5]]; relative tolerance 1e-3.

Otherwise: closed forms (isotropic plates, single plies), numpy oracles, and
invariants over generated layups.
"""

import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from conftest import assert_reported, check_routines

_taviro = pytest.importorskip("_taviro")
lt = _taviro.laminate
lam = _taviro.lamina
TaviroError = getattr(_taviro, "__taviro_error")

FAST = settings(max_examples=60, deadline=None)

T300 = np.array([181.0, 10.3, 10.3, 0.28, 0.28, 0.4, 7.17, 7.17, 3.7])  # GPa
UNSET = 2147483647


def F(x, dtype=np.float64):
    return np.asfortranarray(np.array(x, dtype=dtype))


def stack(angles, thick, ply=T300):
    n = len(angles)
    return F(np.tile(np.asarray(ply, float)[:, None], (1, n))), F(angles), F(thick)


def abd(angles, thick, ply=T300):
    s = stack(angles, thick, ply)
    return lt.getamatrix(*s), lt.getbmatrix(*s), lt.getdmatrix(*s)


@st.composite
def layups(draw, max_plies=8):
    n = draw(st.integers(1, max_plies))
    angles = draw(st.lists(st.floats(-90.0, 90.0), min_size=n, max_size=n))
    thick = draw(st.lists(st.floats(0.05, 0.5), min_size=n, max_size=n))
    return angles, thick


# ----------------------------------------------------------------- module

ROUTINES = [
    "getplyzcoord", "getsectionzcoord", "getamatrix", "getbmatrix", "getdmatrix",
    "geteffectiveplatestiffness", "getabdmatrix", "getreducedbendingstiffness",
    "getengconstsfromabdmatrix", "getsublaminatestack", "getsublaminatexmatrix", "getvmatrix",
    "getplystrain", "getsectionstrain", "getplybottomtopstress",
]


def test_signatures_and_order():
    check_routines("laminate", ROUTINES)


# ------------------------------------------------------ published examples

KAW_A = [[1.739e9, 3.884e8, 5.663e7], [3.884e8, 4.533e8, -1.141e8], [5.663e7, -1.141e8, 4.525e8]]
KAW_B = [[-3.129e6, 9.855e5, -1.072e6], [9.855e5, 1.158e6, -1.072e6], [-1.072e6, -1.072e6, 9.855e5]]
KAW_D = [[3.343e4, 6.461e3, -5.240e3], [6.461e3, 9.320e3, -5.596e3], [-5.240e3, -5.596e3, 7.663e3]]


def test_kaw_abd_of_0_30_minus45():
    ply = T300 * np.array([1e9, 1e9, 1e9, 1, 1, 1, 1e9, 1e9, 1e9])  # Pa
    a, b, d = abd([0.0, 30.0, -45.0], [0.005] * 3, ply)
    assert np.allclose(a, KAW_A, rtol=1e-3, atol=0.0)
    assert np.allclose(b, KAW_B, rtol=1e-3, atol=0.0)
    assert np.allclose(d, KAW_D, rtol=1e-3, atol=0.0)


def clt_abd(angles, thick, e1, e2, nu12, g12):
    """A, B, D written out from the textbook formulas (Kaw eq. 4.28):
    z from -h/2 at the bottom face, [Qbar] = [T]^-1 [Q] [R] [T] [R]^-1."""
    d = 1.0 - nu12 * nu12 * e2 / e1
    q = np.array([[e1 / d, nu12 * e2 / d, 0.0], [nu12 * e2 / d, e2 / d, 0.0], [0.0, 0.0, g12]])
    r = np.diag([1.0, 1.0, 2.0])
    z = np.concatenate([[0.0], np.cumsum(thick)]) - sum(thick) / 2
    out = [np.zeros((3, 3)) for _ in range(3)]
    for k, deg in enumerate(angles):
        c, s = np.cos(np.radians(deg)), np.sin(np.radians(deg))
        t = np.array([[c * c, s * s, 2 * s * c], [s * s, c * c, -2 * s * c], [-s * c, s * c, c * c - s * s]])
        qbar = np.linalg.inv(t) @ q @ r @ t @ np.linalg.inv(r)
        for p in range(3):
            out[p] += qbar * (z[k + 1] ** (p + 1) - z[k] ** (p + 1)) / (p + 1)
    return out


def test_kaw_figures_are_the_rounded_lamination_theory():
    # Independent numpy computation from Kaw's stated inputs (Pa, m).
    a, b, d = clt_abd([0.0, 30.0, -45.0], [0.005] * 3, 181e9, 10.3e9, 0.28, 7.17e9)
    rounded = np.vectorize(lambda v: float(f"{v:.4g}"))
    assert np.array_equal(rounded(a), KAW_A)
    assert np.array_equal(rounded(b), KAW_B)
    assert np.array_equal(rounded(d), KAW_D)
    ply = T300 * np.array([1e9, 1e9, 1e9, 1, 1, 1, 1e9, 1e9, 1e9])
    for got, want in zip(abd([0.0, 30.0, -45.0], [0.005] * 3, ply), (a, b, d)):
        assert np.allclose(got, want, rtol=1e-12, atol=1e-12 * np.abs(want).max())


@pytest.mark.parametrize(
    "angles",
    [[0, 45, -45, 90, 90, -45, 45, 0], [0, 60, -60, -60, 60, 0], [90, -45, 0, 45, 45, 0, -45, 90]],
)
def test_tsai_hahn_quasi_isotropic_membrane_stiffness(angles):
    t = 0.125
    h = t * len(angles)
    a, b, d = abd(angles, [t] * len(angles))
    U1, U4, U5 = 76.37, 22.61, 26.88
    assert np.allclose(a, h * np.array([[U1, U4, 0], [U4, U1, 0], [0, 0, U5]]), rtol=1e-3, atol=1e-12 * U1)
    assert a[2, 2] == pytest.approx((a[0, 0] - a[0, 1]) / 2, rel=1e-12)


# --------------------------------------------------------- layup invariants

@given(layups())
@FAST
def test_a_and_d_symmetric_positive_definite(layup):
    a, b, d = abd(*layup)
    for m in (a, d):
        assert np.allclose(m, m.T, rtol=1e-13, atol=1e-14 * np.abs(m).max())
        assert np.linalg.eigvalsh(m).min() > 0.0


@given(layups(max_plies=5))
@FAST
def test_symmetric_stacks_are_uncoupled(layup):
    angles, thick = layup
    a, b, d = abd(angles + angles[::-1], thick + thick[::-1])
    h = 2 * sum(thick)
    assert np.abs(b).max() <= 1e-12 * np.abs(a).max() * h
    assert np.allclose(lt.getreducedbendingstiffness(a, b, d), d, rtol=1e-12, atol=1e-12 * np.abs(d).max())


@given(st.floats(-90.0, 90.0), st.floats(0.05, 0.5))
@FAST
def test_balanced_angle_ply_has_no_shear_coupling(theta, t):
    a, b, d = abd([theta, -theta, -theta, theta], [t] * 4)
    assert abs(a[0, 2]) <= 1e-13 * a[0, 0] and abs(a[1, 2]) <= 1e-13 * a[0, 0]
    assert np.abs(b).max() <= 1e-13 * a[0, 0] * t


@given(layups())
@FAST
def test_half_turn_of_every_ply_changes_nothing(layup):
    angles, thick = layup
    m0 = abd(angles, thick)
    m1 = abd([x + 180.0 for x in angles], thick)
    for x0, x1 in zip(m0, m1):
        assert np.allclose(x0, x1, rtol=0.0, atol=1e-12 * np.abs(m0[0]).max())


@given(layups())
@FAST
def test_lamination_parameters_rebuild_a_b_d(layup):
    angles, thick = layup
    a, b, d = abd(angles, thick)
    U1, U2, U3, U4, U5 = lam.getinvariantsfromreducedstiffness(F(T300))
    v = lt.getvmatrix(F(np.radians(angles)), F(thick))
    h = sum(thick)
    va, vb, vd = v[:, 0], v[:, 1], v[:, 2]
    scale = np.abs(a).max()
    assert a[0, 0] == pytest.approx(h * (U1 + U2 * va[0] + U3 * va[1]), rel=1e-10)
    assert a[0, 1] == pytest.approx(h * (U4 - U3 * va[1]), rel=1e-10, abs=1e-12 * scale)
    assert a[0, 2] == pytest.approx(h * (U2 / 2 * va[2] + U3 * va[3]), abs=1e-12 * scale)
    assert b[0, 0] == pytest.approx(h**2 / 4 * (U2 * vb[0] + U3 * vb[1]), abs=1e-12 * scale * h)
    assert d[0, 0] == pytest.approx(h**3 / 12 * (U1 + U2 * vd[0] + U3 * vd[1]), rel=1e-10)


@given(st.floats(-180.0, 180.0), st.floats(0.01, 2.0))
@FAST
def test_single_ply(theta, t):
    qbar = lam.getnyeoffaxissc(theta, F(T300), 3, 1)
    a, b, d = abd([theta], [t])
    assert np.allclose(a, qbar * t, rtol=1e-13, atol=1e-13 * qbar.max() * t)
    assert np.all(b == 0.0)
    assert np.allclose(d, qbar * t**3 / 12, rtol=1e-12, atol=1e-12 * qbar.max() * t**3)
    z = lt.getsectionzcoord(F([[1]], np.int32), F([[t]]))
    assert z[:, 0] == pytest.approx([-t / 2, 0.0, t / 2], abs=1e-15)


# ------------------------------------------------------------ z coordinates

@pytest.mark.parametrize(
    "iply, zpos, z",
    [(1, 0, -0.3), (1, 1, -0.25), (1, 2, -0.2), (2, 1, -0.1), (3, 2, 0.3), (3, 7, 0.0), (3, -1, 0.0)],
)
@pytest.mark.parametrize("offset", [0.0, 0.05])
def test_getplyzcoord(iply, zpos, z, offset):
    got = lt.getplyzcoord(F([0.1, 0.2, 0.3]), iply, zpos, refoffset=offset)
    assert got == pytest.approx(z - offset, abs=1e-15)


@pytest.mark.parametrize("iply, zpos", [(0, 1), (-1, 1), (4, 1), (100, 1), (4, 2), (5, 0), (100, 0)])
def test_getplyzcoord_refuses_plies_outside_the_stack(errors, iply, zpos):
    assert lt.getplyzcoord(F([0.1, 0.2, 0.3]), iply, zpos) == 0.0
    assert_reported(errors, "Ply number out of range in GetPlyZCoord")


@pytest.mark.parametrize(
    "iply, zpos, z",
    # Sums over empty ranges of plies: the bottom face; the bottom of the ply
    # above the stack: the top face.
    [(0, 0, -0.3), (0, 2, -0.3), (-2, 0, -0.3), (-2, 2, -0.3), (0, 9, -0.3), (4, 0, 0.3), (4, -1, 0.3)],
)
def test_getplyzcoord_ply_numbers_whose_sums_stay_in_the_stack(errors, iply, zpos, z):
    assert lt.getplyzcoord(F([0.1, 0.2, 0.3]), iply, zpos, refoffset=0.05) == pytest.approx(z - 0.05, abs=1e-15)
    assert int(errors.errstat) == 0


def test_getplyzcoord_ply_count_beyond_the_array_is_refused():
    with pytest.raises(TaviroError):
        lt.getplyzcoord(F([0.1, 0.2, 0.3]), 4, 1, nplies=4)


def test_getsectionzcoord_sections_with_own_ply_counts():
    # Columns: 3 of 5 slots filled; first slot empty; only markers.
    sl = F([[7, UNSET, UNSET], [7, 5, UNSET], [7, 5, UNSET], [UNSET, 5, UNSET], [UNSET, 5, UNSET]], np.int32)
    th = F(np.full((5, 3), 0.2))
    z = lt.getsectionzcoord(sl, th)
    assert z.shape == (11, 3)
    assert z[:7, 0] == pytest.approx([-0.3, -0.2, -0.1, 0.0, 0.1, 0.2, 0.3], abs=1e-15)
    assert np.all(z[7:, 0] == 0.0)
    assert np.all(z[:, 1] == 0.0) and np.all(z[:, 2] == 0.0)
    # Another marker.
    z = lt.getsectionzcoord(F([[1], [1], [-1]], np.int32), F([[0.1], [0.3], [9.0]]), defint=-1)
    assert z[:, 0] == pytest.approx([-0.2, -0.15, -0.1, 0.05, 0.2, 0.0, 0.0], abs=1e-15)


def ply_z_by_definition(t, iply, zpos):
    """The z of ply iply (1-based) of the stack t at position zpos (0 bottom,
    1 middle, 2 top), summed as the definition sums: the total from the
    bottom ply up, then the plies below iply from the bottom up."""
    total = 0.0
    for x in t:
        total += x
    z0 = -total / 2.0
    below = 0.0
    for x in t[:iply - 1]:
        below += x
    if zpos == 2:
        return z0 + (below + t[iply - 1])
    if zpos == 1:
        return z0 + below + 0.5 * t[iply - 1]
    return z0 + below


@pytest.mark.parametrize("seed, nplies, nsec, defint", [(0, 1, 1, UNSET), (1, 7, 3, UNSET), (2, 40, 5, UNSET),
                                                        (3, 64, 4, -1), (4, 200, 2, UNSET)])
def test_getsectionzcoord_is_the_ply_z_bit_for_bit(seed, nplies, nsec, defint):
    # Random thicknesses over several decades (so that the order of the
    # additions shows in the last bits); each section filled up to its first
    # empty slot, which may be the first, with ids and thicknesses after it
    # that must not enter (the thicknesses there are NaN).
    rng = np.random.default_rng(seed)
    ids = rng.integers(1, 50, size=(nplies, nsec)).astype(np.int32)
    thick = 10.0 ** rng.uniform(-4.0, 1.0, size=(nplies, nsec))
    counts = rng.integers(0, nplies + 1, size=nsec)
    counts[0] = nplies  # one full section
    for k, m in enumerate(counts):
        if m < nplies:
            ids[m, k] = defint
            thick[m:, k] = np.nan
    z = lt.getsectionzcoord(F(ids, np.int32), F(thick), defint=defint)
    assert z.shape == (2 * nplies + 1, nsec)
    for k, m in enumerate(counts):
        t = list(thick[:m, k])
        want = np.zeros(2 * nplies + 1)
        if m > 0:
            for i in range(1, m + 1):
                want[2 * i - 2] = ply_z_by_definition(t, i, 0)
                want[2 * i - 1] = ply_z_by_definition(t, i, 1)
            want[2 * m] = ply_z_by_definition(t, m, 2)
        assert np.array_equal(z[:, k].view(np.uint64), want.view(np.uint64)), k
        # The same values as the routine of a single ply, with that section's ply count.
        if m > 0:
            col = F(thick[:m, k])
            some = sorted({1, m, int(rng.integers(1, m + 1))})
            for i in some:
                for zpos in (0, 1):
                    assert lt.getplyzcoord(col, i, zpos, nplies=m) == z[2 * i - 2 + zpos, k]
            assert lt.getplyzcoord(col, m, 2, nplies=m) == z[2 * m, k]


# ---------------------------------------------------- laminate stiffness API

def test_getabdmatrix_blocks():
    a, b, d = (F(np.arange(9.0).reshape(3, 3) + k) for k in (0, 100, 200))
    assert np.array_equal(lt.getabdmatrix(a, b, d), np.block([[a, b], [b, d]]))


def test_getreducedbendingstiffness_unsymmetric_stack():
    a, b, d = abd([0.0, 90.0], [0.2, 0.2])
    assert np.allclose(lt.getreducedbendingstiffness(a, b, d), d - b @ np.linalg.inv(a) @ b, rtol=1e-12)


def test_getreducedbendingstiffness_singular_membrane(errors):
    lt.getreducedbendingstiffness(F(np.zeros((3, 3))), F(np.eye(3)), F(np.eye(3)))
    assert_reported(errors, "Matrix inverse becomes numerically singular!")


def test_effective_plate_stiffness_of_isotropic_plate():
    E, nu, t = 70.0, 0.3, 0.8
    ply = lam.getnyeproperties(F([E, nu]))
    s = stack([0.0, 33.0], [t / 2, t / 2], ply)
    assert lt.geteffectiveplatestiffness(*s) == pytest.approx(E * t**3 / (12 * (1 - nu**2)), rel=1e-12)


def test_effective_plate_stiffness_from_d():
    s = stack([0.0, 45.0, 90.0], [0.1, 0.2, 0.15])
    d = lt.getdmatrix(*s)
    want = np.sqrt(0.5 * d[0, 0] * d[1, 1] * (1 + (d[0, 1] + 2 * d[2, 2]) / np.sqrt(d[0, 0] * d[1, 1])))
    assert lt.geteffectiveplatestiffness(*s) == pytest.approx(want, rel=1e-14)


def test_explicit_ply_count_must_fit_the_arrays():
    with pytest.raises(TaviroError):
        lt.getamatrix(*stack([0.0, 90.0], [0.1, 0.1]), nplies=3)


# ------------------------------------------------------ engineering constants

@pytest.mark.parametrize("tcflag", [0, 1])
def test_engineering_constants_of_isotropic_layer(tcflag):
    E, nu, h = 70000.0, 0.3, 2.0
    a, b, d = abd([0.0], [h], lam.getnyeproperties(F([E, nu])))
    eng = lt.getengconstsfromabdmatrix(lt.getabdmatrix(a, b, d), h, tcflag)
    G = E / (2 * (1 + nu))
    if tcflag:
        want = [E / (1 - nu**2), E / (1 - nu**2), G, 0.0] * 2
    else:
        want = [E, E, G, nu] * 2
    assert eng == pytest.approx(want, rel=1e-12, abs=1e-12)


def test_engineering_constants_default_inverts():
    a, b, d = abd([0.0, 90.0, 90.0, 0.0], [0.1] * 4)
    x = lt.getabdmatrix(a, b, d)
    assert np.array_equal(lt.getengconstsfromabdmatrix(x, 0.4), lt.getengconstsfromabdmatrix(x, 0.4, 0))


def test_engineering_constants_singular_abd(errors):
    lt.getengconstsfromabdmatrix(F(np.zeros((6, 6))), 1.0)
    assert_reported(errors, "Matrix inverse becomes numerically singular!")


# -------------------------------------------------------------- sublaminates

@pytest.mark.parametrize(
    "thick, intface, run",
    [
        ([0.1, 0.1, 0.1, 0.1], 2, [3, 4]),  # equal: the upper run
        ([0.1, 0.1, 0.1, 0.1], 1, [1, 1]),
        ([0.1, 0.1, 0.1, 0.1], 3, [4, 4]),
        ([0.4, 0.1, 0.1, 0.1], 1, [2, 4]),
        ([0.1, 0.1, 0.1, 0.4], 3, [1, 3]),
    ],
)
def test_getsublaminatestack(thick, intface, run):
    got = lt.getsublaminatestack(F(thick), intface)
    assert got.dtype == np.int32 and list(got) == run


@pytest.mark.parametrize(
    "thick, intface, run",
    [
        # Interface at a face: one side holds every ply, the other none.
        ([0.1, 0.1, 0.1, 0.1], 4, [5, 4]),
        ([0.1, 0.1, 0.1, 0.1], 0, [1, 0]),
        ([0.0, 0.0], 0, [1, 2]),  # no thickness on either side: the upper run
    ],
)
def test_getsublaminatestack_at_the_faces(errors, thick, intface, run):
    assert list(lt.getsublaminatestack(F(thick), intface)) == run
    assert int(errors.errstat) == 0


@pytest.mark.parametrize("intface", [-1, 5, -3, 50])
def test_getsublaminatestack_refuses_interfaces_outside_the_stack(errors, intface):
    assert list(lt.getsublaminatestack(F([0.1, 0.1, 0.1, 0.1]), intface)) == [0, 0]
    assert_reported(errors, "Interface number out of range in GetSubLaminateStack")


ANG4, TH4 = [0.0, 45.0, -30.0, 90.0], [0.1, 0.2, 0.15, 0.12]


@pytest.mark.parametrize("flag, name", [("A", "getamatrix"), ("B", "getbmatrix"), ("D", "getdmatrix")])
def test_getsublaminatexmatrix_is_the_run_alone(flag, name):
    s = stack(ANG4, TH4)
    got = lt.getsublaminatexmatrix(flag, *s, F([2, 3], np.int32))
    want = getattr(lt, name)(*stack(ANG4[1:3], TH4[1:3]))
    assert np.array_equal(got, want)


@pytest.mark.parametrize("flag", ["a", "b", "d", "X", " "])
def test_getsublaminatexmatrix_other_letters_give_zeros(errors, flag):
    assert np.all(lt.getsublaminatexmatrix(flag, *stack(ANG4, TH4), F([1, 4], np.int32)) == 0.0)
    assert int(errors.errstat) == 0


def test_getsublaminatexmatrix_empty_run_is_zero(errors):
    assert np.all(lt.getsublaminatexmatrix("A", *stack(ANG4, TH4), F([3, 2], np.int32)) == 0.0)
    assert int(errors.errstat) == 0


@pytest.mark.parametrize("run", [[0, 2], [2, 5], [-7, 1], [4, 9]])
def test_getsublaminatexmatrix_refuses_plies_outside_the_stack(errors, run):
    assert np.all(lt.getsublaminatexmatrix("D", *stack(ANG4, TH4), F(run, np.int32)) == 0.0)
    assert_reported(errors, "Sublaminate plies out of range in GetSubLaminateXMatrix")


# ------------------------------------------------------ lamination parameters

def test_getvmatrix_single_ply_at_zero():
    v = lt.getvmatrix(F([0.0]), F([0.3]))
    assert v[:, 0] == pytest.approx([1, 1, 0, 0])
    assert v[:, 1] == pytest.approx([0, 0, 0, 0], abs=1e-15)
    assert v[:, 2] == pytest.approx([1, 1, 0, 0])


def test_getvmatrix_takes_radians():
    v = lt.getvmatrix(F([np.pi / 4]), F([0.3]))
    assert v[:, 0] == pytest.approx([0, -1, 1, 0], abs=1e-15)


# ------------------------------------------------------------------ strains

def test_getplystrain_is_linear_in_z():
    se = F([1e-3, -2e-3, 3e-4, 0.5, -0.25, 0.1])
    z = F([-0.2, 0.0, 0.35])
    want = se[:3, None] + np.outer(se[3:], z)
    assert np.allclose(lt.getplystrain(se, z), want, rtol=1e-14, atol=1e-18)


def strain_in_ply_axes(e, deg):
    """Engineering strain (x, y, xy) in the axes of a ply turned by deg."""
    t = np.array([[e[0], e[2] / 2], [e[2] / 2, e[1]]])
    c, s = np.cos(np.radians(deg)), np.sin(np.radians(deg))
    r = np.array([[c, -s], [s, c]])
    p = r.T @ t @ r
    return np.array([p[0, 0], p[1, 1], 2 * p[0, 1]])


@pytest.mark.parametrize("reference", [0.0, 0.07])
def test_getsectionstrain_in_ply_axes(reference):
    se = F([1e-3, -2e-3, 3e-4, 0.5, -0.25, 0.1])
    angles, thick = [0.0, 45.0, -60.0], [0.1, 0.2, 0.3]
    got = lt.getsectionstrain(se, F(angles), F(thick), reference=reference)
    assert got.shape == (3, 9)
    zb = -0.3
    for i, (theta, t) in enumerate(zip(angles, thick)):
        for k, z in enumerate((zb, zb + t / 2, zb + t)):
            e = se[:3] + (z - reference) * se[3:]
            assert np.allclose(got[:, 3 * i + k], strain_in_ply_axes(e, theta), rtol=1e-12, atol=1e-16)
        zb += t


# --------------------------------------------------- bottom and top stresses

def sestress(n):
    return F(np.arange(1.0, n + 1)[None, :] * np.array([1, 10, 100, 1000, 1e4, 1e5])[:, None])


@pytest.mark.parametrize(
    "counts, picked",
    [
        ([3, 3, 3], [1, 3, 4, 6, 7, 9]),
        ([2, 4, 3], [1, 2, 3, 6, 7, 9]),
        ([5], [1, 5]),
        ([2, 1, 2], [1, 2, 3, 3, 4, 5]),
        ([1], [1, 1]),
        # The top of ply j is the first point from 2 on that is a multiple of
        # the cumulative count: with one point in ply 1 that is point 2, and
        # columns never matched stay 0.
        ([1, 2], [1, 2, 3, 3]),
        ([1, 1, 1], [1, 2, 3, 0, 0, 3]),
        ([1, 1, 1, 1, 1], [1, 2, 3, 4, 5, 0, 0, 0, 0, 5]),
        ([1, 3, 2], [1, 2, 3, 4, 5, 6]),
    ],
)
def test_getplybottomtopstress(errors, counts, picked):
    n = sum(counts)
    sbt = lt.getplybottomtopstress(sestress(n), F(counts, np.int32))
    assert sbt.shape == (6, 2 * len(counts))
    want = np.hstack([sestress(n), np.zeros((6, 1))])[:, np.array(picked) - 1]
    assert np.array_equal(sbt, want)
    assert int(errors.errstat) == 0


@pytest.mark.parametrize("counts, n", [([3, 3, 3], 8), ([3, 3, 3], 10), ([3, 0, 6], 9), ([5, -1, 5], 9), ([], 3)])
def test_getplybottomtopstress_refuses_counts_that_do_not_add_up(errors, counts, n):
    sbt = lt.getplybottomtopstress(sestress(n), F(counts, np.int32))
    assert np.all(sbt == 0.0)
    assert_reported(errors, "Section point counts do not match in GetPlyBottomTopStress")
