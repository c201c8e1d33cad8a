"""Rotated stresses, tractions, stress update, strain energy, hardening table
and the strain and stress measures of `_taviro.lamina`.

Oracles: scipy's rotations (unit axes), numpy tensor algebra (R^T S R, face
tractions, eigenvalues from `numpy.linalg.eigvalsh`, strain tensors of a
deformation gradient, `numpy.interp` and `numpy.gradient`), the Rodrigues
formula written out for axes that are not unit vectors, and closed forms
(rotation of the transverse shear moduli, the fracture-angle conversion,
uniaxial and hydrostatic states).
"""

import decimal
import os
import subprocess
import sys
from decimal import Decimal
from fractions import Fraction

import numpy as np
import pytest
from hypothesis import assume, example, given, settings
from hypothesis import strategies as st
from scipy.spatial.transform import Rotation

from conftest import assert_reported, check_routines

_taviro = pytest.importorskip("_taviro")
lam = _taviro.lamina
TaviroError = getattr(_taviro, "__taviro_error")

FAST = settings(max_examples=60, deadline=None)

T300 = np.array([181.0, 10.3, 10.3, 0.28, 0.28, 0.4, 7.17, 7.17, 3.7])

NYE = [(0, 0), (1, 1), (2, 2), (0, 1), (0, 2), (1, 2)]
VOIGT = [(0, 0), (1, 1), (2, 2), (1, 2), (0, 2), (0, 1)]
CYCLIC = [(0, 0), (1, 1), (2, 2), (0, 1), (1, 2), (0, 2)]


def F(x, dtype=np.float64):
    return np.asfortranarray(np.array(x, dtype=dtype))


def tensor(s11, s22, s33, s12, s13, s23):
    return np.array([[s11, s12, s13], [s12, s22, s23], [s13, s23, s33]])


def mises(t):
    """From the eigenvalues of t scaled by a power of 2 to order 1, so that
    no square underflows or overflows."""
    e = np.frexp(np.abs(t).max())[1]
    p = np.linalg.eigvalsh(np.ldexp(t, -e))
    return np.ldexp(np.sqrt(0.5 * ((p[0] - p[1]) ** 2 + (p[1] - p[2]) ** 2 + (p[2] - p[0]) ** 2)), e)


def rodrigues(n, a):
    """The Rodrigues form with the axis used as given (not normalised)."""
    n = np.asarray(n, float)
    k = np.array([[0.0, -n[2], n[1]], [n[2], 0.0, -n[0]], [-n[1], n[0], 0.0]])
    return np.cos(a) * np.eye(3) + np.sin(a) * k + (1.0 - np.cos(a)) * np.outer(n, n)


stress_values = st.floats(-500.0, 500.0, allow_nan=False)
stresses = st.tuples(*[stress_values] * 6)
angles_r = st.floats(-7.0, 7.0, allow_nan=False)


@st.composite
def unit_axes(draw):
    v = np.array(draw(st.tuples(*[st.floats(-1.0, 1.0)] * 3)))
    norm = np.linalg.norm(v)
    assume(norm > 0.1)
    return v / norm


ROUTINES = [
    "getrotatedstresses", "gettvectorfromarbitraryrotation", "gettvectoronrotatedxyplane",
    "getphimeasuredfromxzplane", "getoffaxisshearrigidmatrix", "getstressvector",
    "getspecificstrainenergy", "gethardeningfromtable", "getgreenstrain", "getalmansistrain",
    "getsmallstrain", "gettrace", "gethydrostaticpressure", "getmeanstress", "getdeviatoricstress",
    "getmisesstress", "getstassistress", "gettrescastress", "getrankinestress", "getprincipals",
    "getmisesflow",
]


def test_signatures_and_order():
    check_routines("lamina", ROUTINES)
    # They follow the ply stiffness routines.
    members = lam.__dir__()
    assert members.index("getrotatedstresses") == members.index("getreducednyestiffnessmatrix") + 1


# --------------------------------------------------------- rotated stresses

@pytest.mark.parametrize("soutflag, order", [(None, NYE), (0, NYE), (7, NYE), (1, VOIGT), (2, CYCLIC)])
# Tolerances relative to the stress: a tiny state is checked as closely.
@example(axis=np.array([0.6, 0.0, 0.8]), theta=1.0, s=(1e-300, -2e-300, 3e-300, 1e-300, 0.0, 5e-301))
@given(axis=unit_axes(), theta=angles_r, s=stresses)
@FAST
def test_rotated_stresses_against_scipy(soutflag, order, axis, theta, s):
    r = Rotation.from_rotvec(theta * axis).as_matrix()
    want = r.T @ tensor(*s) @ r
    kw = {} if soutflag is None else {"soutflag": soutflag}
    got = lam.getrotatedstresses(theta, F(axis), *s, **kw)
    assert np.allclose(got, [want[i, j] for i, j in order], rtol=0.0, atol=1e-12 * np.abs(s).max())


@given(axis=unit_axes(), theta=angles_r, s=stresses)
@FAST
def test_rotation_keeps_trace_mises_and_eigenvalues(axis, theta, s):
    sv = lam.getrotatedstresses(theta, F(axis), *s)
    turned, orig = tensor(*sv), tensor(*s)
    tol = 1e-11 * np.abs(s).max()
    assert np.trace(turned) == pytest.approx(np.trace(orig), abs=tol)
    assert lam.getmisesstress(F(sv)) == pytest.approx(mises(orig), abs=tol)
    # LAPACK's symmetric eigensolver itself loses about 1e-10 when tiny and
    # ordinary components are mixed, so the eigenvalues get a wider margin.
    assert np.allclose(np.linalg.eigvalsh(turned), np.linalg.eigvalsh(orig), rtol=0.0, atol=100 * tol)


@pytest.mark.parametrize("axis", [[0.0, 0.0, 2.0], [1.0, 1.0, 0.0], [0.3, -2.0, 0.5]])
def test_axis_is_used_as_given(axis):
    s = (10.0, -20.0, 30.0, 4.0, -5.0, 6.0)
    r = rodrigues(axis, 0.7)
    want = r.T @ tensor(*s) @ r
    assert np.allclose(lam.getrotatedstresses(0.7, F(axis), *s), [want[i, j] for i, j in NYE], rtol=1e-14,
                       atol=1e-12)


def test_zero_axis_scales_by_the_squared_cosine():
    s = (10.0, -20.0, 30.0, 4.0, -5.0, 6.0)
    assert np.allclose(lam.getrotatedstresses(0.4, F([0.0, 0.0, 0.0]), *s), np.cos(0.4) ** 2 * np.array(s),
                       rtol=1e-14, atol=0.0)


@pytest.mark.parametrize("soutflag, order", [(0, NYE), (1, VOIGT), (2, CYCLIC)])
def test_rotation_by_zero_returns_the_input_in_the_chosen_order(soutflag, order):
    s = (1.0, 2.0, 3.0, 4.0, 5.0, 6.0)
    t = tensor(*s)
    got = lam.getrotatedstresses(0.0, F([0.3, 0.4, 0.5]), *s, soutflag=soutflag)
    assert np.array_equal(got, [t[i, j] for i, j in order])


def test_quarter_turn_about_the_normal_moves_s11_to_s22():
    got = lam.getrotatedstresses(np.pi / 2, F([0.0, 0.0, 1.0]), 100.0, 0.0, 0.0, 0.0, 0.0, 0.0)
    assert got[1] == pytest.approx(100.0, rel=1e-15)
    assert np.allclose(np.delete(got, 1), 0.0, atol=1e-13)


# ------------------------------------------------------------ face tractions

@pytest.mark.parametrize("tflag, face", [(1, [(0, 0), (0, 1), (0, 2)]), (2, [(1, 1), (0, 1), (1, 2)]),
                                         (3, [(2, 2), (0, 2), (1, 2)]), (None, [(2, 2), (0, 2), (1, 2)])])
@given(axis=unit_axes(), theta=angles_r, s=stresses)
@FAST
def test_face_traction_of_the_rotated_frame(tflag, face, axis, theta, s):
    r = Rotation.from_rotvec(theta * axis).as_matrix()
    turned = r.T @ tensor(*s) @ r
    kw = {} if tflag is None else {"tflag": tflag}
    got = lam.gettvectorfromarbitraryrotation(theta, F(axis), *s, **kw)
    assert np.allclose(got, [turned[i, j] for i, j in face], rtol=0.0, atol=1e-12 * np.abs(s).max())


def test_face_traction_at_zero_is_the_three_face():
    assert np.array_equal(lam.gettvectorfromarbitraryrotation(0.0, F([1.0, 0.0, 0.0]), 1, 2, 3, 4, 5, 6), [3, 5, 6])


@pytest.mark.parametrize("tflag", [0, 4, -1, 2**31 - 1])
def test_face_traction_with_unknown_flag(errors, tflag):
    tv = lam.gettvectorfromarbitraryrotation(0.3, F([1.0, 0.0, 0.0]), 1, 2, 3, 4, 5, 6, tflag=tflag)
    assert np.array_equal(tv, np.zeros(3))
    assert_reported(errors, "Unknown PFlag in GetTVectorFromArbitraryRotation")


@given(theta=angles_r, s=stresses)
@FAST
def test_action_plane_tractions_are_the_face_traction_turned_about_the_fibre(theta, s):
    c, sn = np.cos(theta), np.sin(theta)
    r = np.array([[1.0, 0.0, 0.0], [0.0, c, -sn], [0.0, sn, c]])
    turned = r.T @ tensor(*s) @ r
    want = [turned[2, 2], turned[0, 2], turned[1, 2]]
    s11, s22, s33, s12, s13, s23 = s
    got = lam.gettvectoronrotatedxyplane(theta, s22, s33, s12, s13, s23)
    assert np.allclose(got, want, rtol=0.0, atol=1e-12 * np.abs(s).max())
    # The same as the three-face traction about axis 1, and s11 does not enter.
    assert np.allclose(got, lam.gettvectorfromarbitraryrotation(theta, F([1.0, 0.0, 0.0]), 1e6, *s[1:]),
                       rtol=0.0, atol=1e-12 * np.abs(s).max())


@pytest.mark.parametrize("theta, want", [(0.0, [3.0, 5.0, 6.0]), (np.pi / 2, [2.0, -4.0, -6.0])])
def test_action_plane_tractions_at_zero_and_quarter_turn(theta, want):
    # s22 = 2, s33 = 3, s12 = 4, s13 = 5, s23 = 6
    assert np.allclose(lam.gettvectoronrotatedxyplane(theta, 2.0, 3.0, 4.0, 5.0, 6.0), want, rtol=0.0, atol=1e-14)


# ------------------------------------------------------ fracture-angle change

def phi_from_xz(phixy):
    a = abs(phixy)
    return np.pi / 2 + a if a <= np.pi / 2 else a - np.pi / 2


@pytest.mark.parametrize("clockwise", [False, True])
def test_fracture_angle_over_the_whole_range(clockwise):
    for phixy in np.linspace(-np.pi, np.pi, 721):
        got = lam.getphimeasuredfromxzplane(phixy, clockwise)
        want = phi_from_xz(phixy)
        # The arc cosine is ill-conditioned near 0 and pi: compare cosines
        # to rounding and the angles to what that leaves.
        assert np.cos(got) == pytest.approx(np.cos(want), abs=1e-15)
        assert got == pytest.approx(want, abs=5e-8)


@pytest.mark.parametrize("phixy, want", [(0.0, np.pi / 2), (np.pi / 6, 2 * np.pi / 3), (-np.pi / 6, 2 * np.pi / 3)])
@pytest.mark.parametrize("clockwise", [False, True])
def test_fracture_angle_edge_values(phixy, want, clockwise):
    assert lam.getphimeasuredfromxzplane(phixy, clockwise) == pytest.approx(want, rel=1e-15)


# ------------------------------------------------- off-axis shear stiffness

@st.composite
def plies(draw):
    E1 = draw(st.floats(5.0, 300.0))
    E2 = draw(st.floats(3.0, E1))
    nu12 = draw(st.floats(0.05, 0.45))
    nu23 = draw(st.floats(0.05, 0.45))
    G12 = draw(st.floats(1.5, 20.0))
    G23 = draw(st.floats(1.1, 20.0))
    return np.array([E1, E2, E2, nu12, nu12, nu23, G12, G12 * draw(st.floats(0.5, 1.5)), G23])


@given(p=plies(), deg=st.floats(-360.0, 360.0))
@FAST
def test_off_axis_shear_stiffness_is_the_transverse_block_of_the_off_axis_ply(p, deg):
    c = lam.getnyeoffaxissc(deg, F(p), 6, 1)
    block = c[np.ix_([5, 4], [5, 4])]  # (23, 13)
    got = lam.getoffaxisshearrigidmatrix(p[7], p[8], deg)
    assert np.allclose(got, block, rtol=0.0, atol=1e-13 * max(p[7], p[8]))


@pytest.mark.parametrize("deg, want", [(0.0, [[3.0, 0.0], [0.0, 5.0]]), (90.0, [[5.0, 0.0], [0.0, 3.0]]),
                                       (45.0, [[4.0, 1.0], [1.0, 4.0]])])
def test_off_axis_shear_stiffness_at_special_angles(deg, want):
    # g13 = 5, g23 = 3: the off-diagonal at 45 degrees is (g13 - g23) / 2.
    assert np.allclose(lam.getoffaxisshearrigidmatrix(5.0, 3.0, deg), want, rtol=1e-15, atol=1e-15)


# -------------------------------------------------------- stress update

def stiffness6(p=T300):
    return lam.getnyestiffnessmatrix(F(p), 6)


@pytest.mark.parametrize("ntens, ndi", [(6, 3), (4, 3), (3, 2), (7, 3), (6, 0), (6, -4), (6, 9)])
@pytest.mark.parametrize("issekant", [False, True])
@pytest.mark.parametrize("istensor", [False, True])
def test_stress_update_against_numpy(ntens, ndi, issekant, istensor):
    rng = np.random.default_rng(ntens * 10 + (ndi % 7))
    c = F(rng.normal(size=(ntens, ntens)))
    e0, de, s = (F(rng.normal(size=ntens)) for _ in range(3))
    doubling = np.array([2.0 if istensor and j >= max(ndi, 0) else 1.0 for j in range(ntens)])
    want = c @ (doubling * (e0 + de)) if issekant else s + c @ (doubling * de)
    lam.getstressvector(s, c, e0, de, ndi, issekant, istensor)
    assert np.allclose(s, want, rtol=1e-14, atol=1e-14)


def test_tensor_shear_doubles_the_shear_entries_only():
    c = F(np.eye(6))
    e0 = F(np.zeros(6))
    de = F([1.0, 2.0, 3.0, 4.0, 5.0, 6.0])
    s = F(np.zeros(6))
    lam.getstressvector(s, c, e0, de, 3, True, True)
    assert np.array_equal(s, [1.0, 2.0, 3.0, 8.0, 10.0, 12.0])


@given(e0=st.lists(st.floats(-1e-2, 1e-2), min_size=6, max_size=6),
       de=st.lists(st.floats(-1e-2, 1e-2), min_size=6, max_size=6),
       steps=st.integers(1, 6), istensor=st.booleans())
@FAST
def test_incremental_and_total_updates_agree_on_a_linear_path(e0, de, steps, istensor):
    c = stiffness6()
    e0, de = np.array(e0), np.array(de)
    # Incremental: from the stress of strain0, in equal steps.
    s_inc = F(np.zeros(6))
    lam.getstressvector(s_inc, c, F(e0), F(np.zeros(6)), 3, True, istensor)
    sse_inc = lam.getspecificstrainenergy(0.0, s_inc, F(np.zeros(6)), F(np.zeros(6)), F(e0), 3, True, istensor)
    for k in range(steps):
        s0 = s_inc.copy(order="F")
        lam.getstressvector(s_inc, c, F(e0 + k * de / steps), F(de / steps), 3, False, istensor)
        sse_inc = lam.getspecificstrainenergy(sse_inc, s_inc, s0, F(e0 + k * de / steps), F(de / steps), 3, False,
                                              istensor)
    # Total, in one go.
    s_tot = F(np.full(6, 1e9))  # overwritten by the total form
    lam.getstressvector(s_tot, c, F(e0), F(de), 3, True, istensor)
    sse_tot = lam.getspecificstrainenergy(123.0, s_tot, F(np.zeros(6)), F(e0), F(de), 3, True, istensor)
    scale = np.abs(c).max() * (np.abs(e0).max() + np.abs(de).max() + 1e-12)
    assert np.allclose(s_inc, s_tot, rtol=0.0, atol=1e-12 * scale)
    assert sse_inc == pytest.approx(sse_tot, rel=1e-9, abs=1e-12 * scale * (np.abs(e0).max() + np.abs(de).max()))
    # And the total energy against numpy.
    g = np.array([1, 1, 1, 2, 2, 2.0]) if istensor else np.ones(6)
    assert sse_tot == pytest.approx(0.5 * s_tot @ (g * (e0 + de)), rel=1e-12, abs=1e-300)


def test_incremental_energy_adds_the_trapezoid():
    s, s0 = F([1.0, 2.0, 3.0, 4.0]), F([3.0, 2.0, 1.0, 0.0])
    de = F([0.5, 0.25, 1.0, 2.0])
    got = lam.getspecificstrainenergy(10.0, s, s0, F(np.zeros(4)), de, 3, False, True)
    assert got == pytest.approx(10.0 + 0.5 * (4 * 0.5 + 4 * 0.25 + 4 * 1.0 + 4 * 4.0), rel=1e-15)


def test_stress_update_needs_a_writable_column_major_array():
    c = stiffness6()
    with pytest.raises((ValueError, TypeError)):
        lam.getstressvector([0.0] * 6, c, F(np.zeros(6)), F(np.ones(6)), 3, False, False)
    with pytest.raises((ValueError, TypeError)):
        lam.getstressvector(np.zeros(6, dtype=np.float32), c, F(np.zeros(6)), F(np.ones(6)), 3, False, False)


def test_stress_update_refuses_counts_beyond_the_arrays():
    c = stiffness6()
    with pytest.raises(TaviroError):
        lam.getstressvector(F(np.zeros(6)), c, F(np.zeros(6)), F(np.ones(6)), 3, False, False, ntens=7)
    with pytest.raises(ValueError):
        lam.getstressvector(F(np.zeros(6)), c, F(np.zeros(6)), F(np.ones(5)), 3, False, False)


# --------------------------------------------------------- hardening table

def test_hardening_table_edge_values():
    table = F([[100.0, 0.0], [150.0, 0.1]])
    assert lam.gethardeningfromtable(0.05, table) == pytest.approx((125.0, 500.0), rel=1e-14)
    for strain in (0.1, 0.2, 1e9):
        assert lam.gethardeningfromtable(strain, table) == (150.0, 0.0)


@given(steps=st.lists(st.floats(1e-4, 0.05), min_size=1, max_size=8),
       yields=st.lists(st.floats(50.0, 900.0), min_size=9, max_size=9),
       where=st.floats(0.0, 1.0))
@FAST
def test_hardening_inside_the_table_is_numpy_interp(steps, yields, where):
    x = np.concatenate([[0.0], np.cumsum(steps)])
    y = np.sort(np.array(yields[: len(x)]))
    strain = where * x[-1]
    assume(strain < x[-1])
    got_y, _ = lam.gethardeningfromtable(strain, F(np.column_stack([y, x])))
    assert got_y == pytest.approx(np.interp(strain, x, y), rel=1e-12)


@given(n=st.integers(2, 9), h=st.floats(1e-3, 0.1), yields=st.lists(st.floats(50.0, 900.0), min_size=9, max_size=9),
       where=st.floats(0.0, 0.999))
@FAST
def test_hardening_slope_on_even_tables_is_numpy_gradient(n, h, yields, where):
    x = h * np.arange(n)
    y = np.sort(np.array(yields[:n]))
    strain = where * x[-1]
    _, slope = lam.gethardeningfromtable(strain, F(np.column_stack([y, x])))
    want = np.interp(strain, x, np.gradient(y, x))
    assert slope == pytest.approx(want, rel=1e-9, abs=1e-9 * np.abs(np.gradient(y, x)).max())


@pytest.mark.parametrize("strain", [-0.05, -1.0])
def test_hardening_below_the_table_extends_the_first_interval(strain):
    x = np.array([0.0, 0.1, 0.3, 0.6])
    y = np.array([100.0, 150.0, 180.0, 190.0])
    d = [(y[1] - y[0]) / (x[1] - x[0]), (y[2] - y[0]) / (x[2] - x[0])]  # quotients at rows 1 and 2
    got = lam.gethardeningfromtable(strain, F(np.column_stack([y, x])))
    want_y = y[0] + (strain - x[0]) * (y[1] - y[0]) / (x[1] - x[0])
    want_d = d[0] + (strain - x[0]) * (d[1] - d[0]) / (x[1] - x[0])
    assert got == pytest.approx((want_y, want_d), rel=1e-13)


def test_hardening_without_rows_and_with_one_row(errors):
    assert lam.gethardeningfromtable(0.1, F(np.zeros((0, 2)))) == (-np.finfo(float).max, 0.0)
    for strain in (-1.0, 0.5, 2.0):
        assert lam.gethardeningfromtable(strain, F([[120.0, 0.5]])) == (120.0, 0.0)
    assert int(errors.errstat) == 0


def test_hardening_row_count_must_match_the_table():
    with pytest.raises(TaviroError):
        lam.gethardeningfromtable(0.1, F([[100.0, 0.0], [150.0, 0.1]]), ntable=1)


def test_hardening_table_not_strictly_increasing_ends_the_process():
    code = ("import numpy as np, _taviro\n"
            "t = np.asfortranarray([[100.0, 0.0], [150.0, 0.2], [160.0, 0.1]])\n"
            "_taviro.lamina.gethardeningfromtable(0.05, t)\n"
            "print('carried on')\n")
    res = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=os.environ.copy(),
                         timeout=120)
    assert res.returncode == 1
    assert res.stdout.splitlines() == [" ", "INTERP_LINEAR - Fatal error!",
                                       "  Independent variable array T_DATA is not strictly increasing."]


# ----------------------------------------------------------- strain measures

@given(st.lists(st.floats(-0.5, 0.5), min_size=9, max_size=9))
@FAST
def test_strain_measures_against_numpy(values):
    f = np.eye(3) + np.array(values).reshape(3, 3)
    assume(abs(np.linalg.det(f)) > 0.05)
    ff = F(f)
    assert np.allclose(lam.getgreenstrain(ff), 0.5 * (f.T @ f - np.eye(3)), rtol=0.0, atol=1e-15)
    assert np.allclose(lam.getalmansistrain(ff), 0.5 * (np.eye(3) - np.linalg.inv(f @ f.T)), rtol=1e-10,
                       atol=1e-10)
    assert np.allclose(lam.getsmallstrain(ff), 0.5 * (f + f.T) - np.eye(3), rtol=0.0, atol=1e-15)


def test_almansi_of_a_singular_gradient(errors):
    lam.getalmansistrain(F(np.diag([1.0, 1.0, 0.0])))
    assert_reported(errors, "Matrix inverse becomes numerically singular!")


# ----------------------------------------------------------- stress measures

@pytest.mark.parametrize("s, trace", [([1.0, 2.0, 4.0], 3.0), ([1.0, 2.0, 4.0, 8.0], 7.0),
                                      ([1.0, 2.0, 4.0, 8.0, 16.0, 32.0], 7.0),
                                      ([1.0, 2.0, 4.0, 8.0, 16.0], 7.0)])
def test_trace_mean_and_hydrostatic_stress(s, trace):
    assert lam.gettrace(F(s)) == trace
    p = lam.gethydrostaticpressure(F(s))
    assert p == trace * 0.3333333333333333
    assert np.array_equal(lam.getmeanstress(F(s)), p * np.eye(3))


@given(stresses)
@FAST
def test_deviator_is_traceless(s):
    v = np.array(s)
    cd = lam.getdeviatoricstress(F(v))
    t = lam.cauchynotation(F(v))
    assert np.trace(cd) == pytest.approx(0.0, abs=1e-12 * np.abs(v).max())
    assert np.allclose(cd, t - np.trace(t) / 3.0 * np.eye(3), rtol=0.0, atol=1e-12 * np.abs(v).max())


@given(stresses)
@FAST
def test_von_mises_stress_of_every_form_against_eigenvalues(s):
    s11, s22, s33, s12, s13, s23 = s
    tol = 1e-12 * np.abs(s).max()
    assert lam.getmisesstress(F(s)) == pytest.approx(mises(tensor(*s)), abs=tol)
    assert lam.getmisesstress(F([s11, s22, s33, s12])) == pytest.approx(mises(tensor(s11, s22, s33, s12, 0, 0)),
                                                                       abs=tol)
    assert lam.getmisesstress(F([s11, s22, s12])) == pytest.approx(mises(tensor(s11, s22, 0, s12, 0, 0)), abs=tol)


@pytest.mark.parametrize("s, want", [([100.0, 0.0, 0.0], 100.0), ([0.0, 0.0, 0.0, 0.0, 0.0, 10.0], 10 * np.sqrt(3)),
                                     ([50.0, 50.0, 50.0, 0.0], 0.0)])
def test_von_mises_edge_values(s, want):
    assert lam.getmisesstress(F(s)) == pytest.approx(want, rel=1e-15, abs=1e-13)


def exact_mises(s):
    """The von Mises stress of the given floats (3, 4 or 6 components) as
    exact rationals, its square root to 40 digits."""
    v = [Fraction(x) for x in s]
    if len(v) == 3:
        v = [v[0], v[1], Fraction(0), v[2], Fraction(0), Fraction(0)]
    v += [Fraction(0)] * (6 - len(v))
    a, b, c, d, e, f = v
    sq = ((a - b) ** 2 + (b - c) ** 2 + (c - a) ** 2) / 2 + 3 * (d * d + e * e + f * f)
    with decimal.localcontext() as ctx:
        ctx.prec = 40
        return float((Decimal(sq.numerator) / Decimal(sq.denominator)).sqrt())


MISES_STATES = [[0.0, 1.0, 0.0], [300.0, -40.0, 25.0], [300.0, -40.0, 20.0, 25.0],
                [300.0, -40.0, 20.0, 50.0, -30.0, 25.0], [0.0, 0.0, 0.0, 0.0, 0.0, 7.0], [50.0, 50.0, 50.0, 1.0]]


# The von Mises stress is of degree 1 in the stress: its squares must not
# underflow (stresses near 1e-160 and below) nor overflow (near 1e160 and
# above).
@pytest.mark.parametrize("scale", [1e-300, 1e-160, 1e160, 1e300])
@pytest.mark.parametrize("s", MISES_STATES)
def test_von_mises_stress_at_tiny_and_huge_stresses(s, scale):
    v = [x * scale for x in s]
    assert lam.getmisesstress(F(v)) == pytest.approx(exact_mises(v), rel=1e-15, abs=0.0)


def exact_stassi(s, xt, xc):
    """The Stassi equivalent stress of the six given floats, (I1 (k - 1) +-
    sqrt(I1^2 (k - 1)^2 + 4 k vm^2)) / (2 k) with k = xc / xt and the sign
    of I1, from exact rationals, the root to 40 digits."""
    v = [Fraction(x) for x in s]
    a, b, c, d, e, f = v
    i1 = a + b + c
    vm2 = ((a - b) ** 2 + (b - c) ** 2 + (c - a) ** 2) / 2 + 3 * (d * d + e * e + f * f)
    k = Fraction(xc) / Fraction(xt)
    disc = i1 * i1 * (k - 1) ** 2 + 4 * k * vm2
    with decimal.localcontext() as ctx:
        ctx.prec = 40
        root = Decimal(disc.numerator) / Decimal(disc.denominator)
        root = root.sqrt()
        lin = i1 * (k - 1)
        lin = Decimal(lin.numerator) / Decimal(lin.denominator)
        return float((lin + root if i1 >= 0 else lin - root) / (2 * Decimal(k.numerator) / Decimal(k.denominator)))


# The Stassi stress is of degree 1 in the stress too.
@pytest.mark.parametrize("scale", [1e-300, 1e-160, 1e160, 1e300])
@pytest.mark.parametrize("s", [[300.0, -40.0, 20.0, 50.0, -30.0, 25.0], [-300.0, -40.0, 20.0, 5.0, 0.0, 25.0],
                               [0.0, 0.0, 0.0, 0.0, 0.0, 7.0]])
def test_stassi_stress_at_tiny_and_huge_stresses(s, scale):
    v = [x * scale for x in s]
    assert lam.getstassistress(F(v), 50.0, 200.0) == pytest.approx(exact_stassi(v, 50.0, 200.0), rel=1e-14, abs=0.0)


# 0 or 1e-3 .. 500 of either sign: components that stay normal numbers when
# scaled by 2^-1000 or 2^1000.
normal_values = st.one_of(st.just(0.0), st.floats(1e-3, 500.0), st.floats(-500.0, -1e-3))


@given(s=st.lists(normal_values, min_size=6, max_size=6), n=st.sampled_from([3, 4, 6]),
       j=st.sampled_from([-1000, -900, -500, 500, 900, 1000]))
@FAST
def test_von_mises_stress_and_flow_scale_with_powers_of_two(s, n, j):
    v = np.array(s[:n])
    vm = lam.getmisesstress(F(v))
    assert lam.getmisesstress(F(np.ldexp(v, j))) == np.ldexp(vm, j)
    if vm > 0.0:
        assert np.array_equal(lam.getmisesflow(F(np.ldexp(v, j))), lam.getmisesflow(F(v)))
    if n == 6:
        assert lam.getstassistress(F(np.ldexp(v, j)), 50.0, 200.0) == np.ldexp(lam.getstassistress(F(v), 50.0, 200.0), j)


@given(s=stresses, xt=st.floats(1.0, 1000.0))
@FAST
def test_stassi_with_equal_strengths_is_the_signed_von_mises_stress(s, xt):
    i1 = s[0] + s[1] + s[2]
    want = mises(tensor(*s)) * (1.0 if i1 >= 0 else -1.0)
    assert lam.getstassistress(F(s), xt, xt) == pytest.approx(want, abs=1e-11 * np.abs(s).max())


@pytest.mark.parametrize("xt, xc", [(50.0, 150.0), (80.0, 80.0), (120.0, 40.0)])
@pytest.mark.parametrize("axis", [0, 1, 2])
def test_stassi_uniaxial_strengths(xt, xc, axis):
    e = np.zeros(6)
    e[axis] = xt
    assert lam.getstassistress(F(e), xt, xc) == pytest.approx(xt, rel=1e-14)
    e[axis] = -xc
    assert lam.getstassistress(F(e), xt, xc) == pytest.approx(-xc, rel=1e-14)


def voigt_tensor(v):
    s11, s22, s33, s23, s13, s12 = v
    return tensor(s11, s22, s33, s12, s13, s23)


@example((1e-300, -2e-300, 3e-300, 1e-300, 0.0, 5e-301))
@given(stresses)
@FAST
def test_principals_tresca_and_rankine_against_eigenvalues(v):
    tol = 1e-12 * np.abs(v).max()
    want = np.linalg.eigvalsh(voigt_tensor(v))[::-1]
    ps = lam.getprincipals(F(v))
    assert np.allclose(ps, want, rtol=0.0, atol=tol)
    assert ps[0] >= ps[1] >= ps[2]
    assert lam.gettrescastress(ps) == pytest.approx(want[0] - want[2], abs=2 * tol)
    p1, p3 = want[0], want[2]
    rankine = p1 if p1 >= 0 and p1 >= abs(p3) else (-p3 if p3 < 0 else p1)
    assert lam.getrankinestress(ps) == pytest.approx(rankine, abs=tol)


def test_principals_of_reduced_forms():
    assert np.allclose(lam.getprincipals(F([3.0, -1.0, 2.0])),
                       np.linalg.eigvalsh([[3.0, 2.0, 0.0], [2.0, -1.0, 0.0], [0.0, 0.0, 0.0]])[::-1], atol=1e-14)
    assert np.allclose(lam.getprincipals(F([3.0, -1.0, 7.0, 2.0])),
                       np.linalg.eigvalsh([[3.0, 2.0, 0.0], [2.0, -1.0, 0.0], [0.0, 0.0, 7.0]])[::-1], atol=1e-14)
    assert np.allclose(lam.getprincipals(F([0.0, 0.0, 0.0, 0.0, 0.0, 5.0])), [5.0, 0.0, -5.0], atol=1e-15)


@pytest.mark.parametrize("ps, want", [([3.0, 1.0, -5.0], 5.0), ([-2.0, -3.0, -4.0], 4.0), ([5.0, 1.0, -3.0], 5.0),
                                      ([2.0, 1.0, 0.5], 2.0)])
def test_rankine_edge_values(ps, want):
    assert lam.getrankinestress(F(ps)) == want


def test_tresca_takes_no_half():
    assert lam.gettrescastress(F([10.0, 2.0, -6.0])) == 16.0
    assert lam.gettrescastress(F([-6.0, 10.0, 2.0])) == 16.0


@given(stresses)
@FAST
def test_mises_flow_direction(s):
    v = np.array(s)
    vm = mises(tensor(*v))
    assume(vm > 1e-3)
    m = v[:3].sum() / 3.0
    want = np.concatenate([(v[:3] - m) / vm, v[3:] / vm])
    assert np.allclose(lam.getmisesflow(F(v)), want, rtol=0.0, atol=1e-12 * (1.0 + np.abs(v).max() / vm))
    # Reduced forms: (11, 22, 12) and (11, 22, 33, 12).
    r3, r4 = np.array([v[0], v[1], v[3]]), v[:4]
    vm3, vm4 = lam.getmisesstress(F(r3)), lam.getmisesstress(F(r4))
    assume(vm3 > 1e-3 and vm4 > 1e-3)
    m3 = (v[0] + v[1]) / 3.0
    tol = 1e-12 * (1.0 + np.abs(v).max() / min(vm3, vm4))
    assert np.allclose(lam.getmisesflow(F(r3)), [(v[0] - m3) / vm3, (v[1] - m3) / vm3, v[3] / vm3], atol=tol)
    assert np.allclose(lam.getmisesflow(F(r4)), np.concatenate([(v[:3] - m) / vm4, [v[3] / vm4]]), atol=tol)


def test_mises_flow_edge_values():
    vm = np.sqrt(0.5 * (100.0**2 + 100.0**2 + 200.0**2))
    flow = lam.getmisesflow(F([200.0, 100.0, 0.0, 0.0, 0.0, 0.0]))
    assert flow[1] == pytest.approx(0.0, abs=1e-16)
    assert flow[2] == pytest.approx(-100.0 / vm, rel=1e-15)
    assert np.array_equal(flow[3:], np.zeros(3))


# Every measure with the counts it cannot read: refused before the call,
# whether the count comes from a short vector or is given.
TRACE_FAMILY = ["gettrace", "gethydrostaticpressure", "getmeanstress"]
SIX_READERS = ["getmisesstress", "getprincipals", "getmisesflow"]


@pytest.mark.parametrize("name, n", [(r, n) for r in TRACE_FAMILY for n in (1, 2)]
                         + [(r, n) for r in SIX_READERS for n in (1, 2, 5)])
def test_measures_refuse_counts_they_cannot_read(errors, name, n):
    with pytest.raises(ValueError):
        getattr(lam, name)(F(np.arange(1.0, n + 1)))
    with pytest.raises(TaviroError):
        getattr(lam, name)(F(np.arange(1.0, 9.0)), n)
    assert int(errors.errstat) == 0


@pytest.mark.parametrize("name", TRACE_FAMILY + SIX_READERS)
def test_measures_take_the_leading_entries_of_a_longer_vector(name):
    v = F([1.0, -2.0, 4.0, 3.0, 5.0, 7.0, 100.0, 200.0])
    got, want = getattr(lam, name)(v, 6), getattr(lam, name)(F(v[:6]))
    assert np.array_equal(got, want)
