"""Transverse shear stiffness and through-thickness stress recovery of
`_taviro.laminate`.

Transverse shear quantities are ordered (yz, xz).  Oracles:

* closed forms: a homogeneous ply has the parabolic shear shape
  3/(2h) (1 - 4 z^2/h^2) and H = 5/6 G h (precision of the stored Gauss
  constants: 15 digits for the three-point rule, 10 for the four-point one);
* shear-force equilibrium: the small f matrix integrated through the
  thickness is the identity (Gauss-Legendre in numpy, exact for the
  piecewise quadratic shape);
* Whitney's shear correction factor of a symmetric laminate (J. M. Whitney,
  1973): k_x = D11^2 / (H55 * integral of g(z)^2 / G13(z) dz) with
  g(z) = integral from the bottom face of Q11 zeta d zeta, H55 the
  thickness-weighted G13; evaluated here with scipy's adaptive quadrature
  (relative tolerance 1e-10);
* cylindrical bending, solved here without the library (Qbar from the ply
  constants, the ABD system, the equilibrium shear stresses integrated from
  the free bottom face): H^-1 = int f^T S f dz for coupled and angle-ply
  stacks;
* numpy: Gauss-Legendre integrals of Qbar(z) z^(p-1), block inverse of the
  laminate stiffness, matrix products, parabola fits and Lagrange weights.
"""

from fractions import Fraction

import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st
from scipy import integrate

from conftest import assert_reported, check_routines

_taviro = pytest.importorskip("_taviro")
lt = _taviro.laminate
lam = _taviro.lamina
TaviroError = getattr(_taviro, "__taviro_error")

FAST = settings(max_examples=30, deadline=None)
UNSET = 2147483647

T300 = np.array([181.0, 10.3, 10.3, 0.28, 0.28, 0.4, 7.17, 7.17, 3.7])  # GPa
GLASS = np.array([45.0, 12.0, 12.0, 0.3, 0.3, 0.42, 5.5, 5.0, 4.2])
CFRP = np.array([140e3, 10e3, 10e3, 0.3, 0.3, 0.45, 5e3, 4.5e3, 3.5e3])  # MPa


def F(x, dtype=np.float64):
    return np.asfortranarray(np.array(x, dtype=dtype))


def stack(angles, thick, ply=T300):
    n = len(angles)
    plies = ply if np.ndim(ply) == 2 else np.tile(np.asarray(ply, float)[:, None], (1, n))
    return F(plies), F(angles), F(thick)


def faces(thick):
    z = np.concatenate([[0.0], np.cumsum(thick)])
    return z - z[-1] / 2


def qbar(ply, deg):
    return lam.getnyeoffaxissc(deg, F(ply), 3, 1)


def ply_z_table(thick):
    z = faces(thick)
    out = [z[0]]
    for i in range(len(thick)):
        out += [(z[i] + z[i + 1]) / 2, z[i + 1]]
    return np.array(out)


def section(plies, angles, thick):
    """One-section arrays of a stack (ply list 1, 1, ...)."""
    n = len(angles)
    sl = F(np.ones((n, 1)), np.int32)
    z = ply_z_table(thick)
    return sl, F(np.reshape(angles, (n, 1))), F(np.reshape(thick, (n, 1))), F(z[:, None]), \
        F(np.reshape(plies, (9, n, 1)))


def small_f_table(plies, angles, thick):
    sl, th, t, z, pe = section(plies, angles, thick)
    return z[:, 0], lt.getsectionfmatrix(sl, th, t, z, pe)[:, :, 0]


ROUTINES = [
    "getpartialamatrix", "getpartialbmatrix", "getsmallfmatrix", "getshearcorrectfactors",
    "gethmatrixshearcorrect", "gethmatriximprovedshear", "gethmatrixquadrature", "getsectionhmatrix",
    "getarbitrarylaminateintegral", "getpartialabwithcurvature", "getpartialcdwithcurvature", "getabdtilde",
    "getpartialfg", "getsectionfmatrix", "getarbitrarysectionfg", "getarbitrarysmallf", "getext2dshearstress",
    "getnormalstressfrombottom", "getnormalstressfromtop", "getintegralofmembranenormalstress",
]


def test_signatures_and_order():
    check_routines("laminate", ROUTINES)
    members = lt.__dir__()
    assert members.index("getpartialamatrix") == members.index("getchaidelamfactors") + 1


@st.composite
def stacks(draw, max_plies=6, angles=(0.0, 30.0, -45.0, 45.0, 60.0, 90.0, 15.0)):
    n = draw(st.integers(1, max_plies))
    ang = draw(st.lists(st.sampled_from(angles), min_size=n, max_size=n))
    thick = draw(st.lists(st.floats(0.05, 0.4), min_size=n, max_size=n))
    kinds = draw(st.lists(st.sampled_from([0, 1]), min_size=n, max_size=n))
    plies = np.column_stack([(T300, GLASS)[k] for k in kinds])
    return plies, np.array(ang), np.array(thick)


# --------------------------------------------------- homogeneous closed forms

METHODS = {0: lt.gethmatrixshearcorrect, 1: lt.gethmatriximprovedshear, 2: lt.gethmatrixquadrature}
# Relative precision of each method's stored constants (method 0 is exact).
PRECISION = {0: 1e-13, 1: 1e-13, 2: 1e-9}


@pytest.mark.parametrize("method", [0, 1, 2])
@pytest.mark.parametrize("g13, g23", [(26.9, 26.9), (7.17, 3.7)])
def test_homogeneous_ply_has_five_sixths_of_g_h(method, g13, g23):
    ply = T300.copy()
    ply[7], ply[8] = g13, g23
    h = 0.8
    got = METHODS[method](*stack([0.0], [h], ply))
    want = np.diag([g23, g13]) * h * 5.0 / 6.0
    assert np.allclose(got, want, rtol=PRECISION[method], atol=PRECISION[method] * want.max())
    # The same through the section table, method by method.
    sl, th, t, _, pe = section(ply[:, None], [0.0], [h])
    assert np.array_equal(lt.getsectionhmatrix(sl, th, t, pe, method=method)[:, :, 0], got)


def test_homogeneous_shear_correction_factors():
    ply, h = GLASS, 0.5
    hlam = np.diag([ply[8], ply[7]]) * h
    assert np.allclose(lt.getshearcorrectfactors(F(hlam), *stack([0.0, 0.0], [h / 2, h / 2], ply)), [5 / 6, 5 / 6],
                       rtol=1e-13)


@pytest.mark.parametrize("ply, angle", [(lam.getnyeproperties(F([70.0, 0.3])), 0.0), (T300, 0.0), (T300, 90.0)])
def test_single_ply_has_the_parabolic_shape(ply, angle):
    h = 0.6
    z, tab = small_f_table(np.asarray(ply)[:, None], [angle], [h])
    assert np.allclose(z, [-h / 2, 0.0, h / 2])
    shape = 3 / (2 * h) * (1 - 4 * z**2 / h**2)
    assert np.allclose(tab[:, 0], shape, rtol=1e-14, atol=1e-14) and np.allclose(tab[:, 3], shape, atol=1e-14)
    assert np.allclose(tab[:, 1:3], 0.0, atol=1e-14)


# ----------------------------------------------------- shear-force equilibrium

@given(stacks())
@FAST
def test_small_f_integrates_to_the_identity(s):
    plies, ang, thick = s
    z, tab = small_f_table(plies, ang, thick)
    x, w = np.polynomial.legendre.leggauss(3)
    total = np.zeros((2, 2))
    for i in range(len(ang)):
        zb, zt = z[2 * i], z[2 * i + 2]
        for xi, wi in zip(x, w):
            zz = zb + (xi + 1) * (zt - zb) / 2
            total += wi * (zt - zb) / 2 * lt.getarbitrarysmallf(i + 1, zz, F(z), F(tab))
    assert np.allclose(total, np.eye(2), atol=1e-11)
    # Symmetric at every point and zero at both faces.
    assert np.allclose(tab[:, 1], tab[:, 2], rtol=1e-12, atol=1e-12 * np.abs(tab).max())
    assert np.allclose(tab[[0, -1]], 0.0, atol=1e-12 * np.abs(tab).max())


@given(s=stacks(angles=(0.0, 90.0)), mirror=st.booleans())
@FAST
def test_energy_and_quadrature_methods_agree_on_cross_ply_stacks(s, mirror):
    """Any cross-ply stack, unsymmetric ones of mixed plies included."""
    plies, ang, thick = s
    if mirror:  # symmetric stacks
        plies, ang, thick = np.hstack([plies, plies[:, ::-1]]), np.r_[ang, ang[::-1]], np.r_[thick, thick[::-1]]
    h1 = lt.gethmatriximprovedshear(F(plies), F(ang), F(thick))
    h2 = lt.gethmatrixquadrature(F(plies), F(ang), F(thick))
    assert np.allclose(h1, h2, rtol=1e-8, atol=1e-8 * np.abs(h1).max())


def stack3(s):
    plies, ang, thick = s
    return F(plies), F(ang), F(thick)


@given(stacks())
@FAST
def test_section_tables_equal_the_point_routines(s):
    """The tables form each section's factors once; every entry still equals
    the small f matrix of a single call at that height."""
    plies, ang, thick = s
    pe, th, t = stack3(s)
    a, b, d = lt.getamatrix(pe, th, t), lt.getbmatrix(pe, th, t), lt.getdmatrix(pe, th, t)
    fb = np.linalg.inv(d - b @ np.linalg.inv(a) @ b)
    fa = np.linalg.inv(a) @ b @ fb
    z, tab = small_f_table(plies, ang, thick)
    n = len(ang)
    scale = np.abs(tab).max()
    for p in range(2 * n + 1):
        ply = min(p // 2 + 1, n)
        f = lt.getsmallfmatrix(pe, th, t, z[p], F(fa), F(fb), ply)
        assert np.allclose(tab[p], f.ravel(order="F"), rtol=0.0, atol=1e-11 * scale)
    # The energy method from the same shape, summed here.
    total = np.zeros((2, 2))
    x = [-0.774596669241483, 0.0, 0.774596669241483]
    w = [0.555555555555556, 0.888888888888889, 0.555555555555556]
    zf = faces(thick)
    for i in range(n):
        s_inv = np.linalg.inv(lam.getoffaxisshearrigidmatrix(plies[7, i], plies[8, i], ang[i]))
        half = (zf[i + 1] - zf[i]) / 2
        for xi, wi in zip(x, w):
            f = lt.getsmallfmatrix(pe, th, t, (xi + 1) * half + zf[i], F(fa), F(fb), i + 1)
            total += half * wi * f.T @ s_inv @ f
    h = lt.gethmatriximprovedshear(pe, th, t)
    assert np.allclose(h, np.linalg.inv(total), rtol=1e-10, atol=1e-10 * np.abs(h).max())


# Stacks with coupling (B not 0).
UNSYMMETRIC = [
    (np.column_stack([CFRP] * 3), [0.0, 45.0, -60.0], [0.3, 0.1, 0.2]),
    (np.column_stack([T300, GLASS, T300]), [0.0, 45.0, -30.0], [0.1, 0.2, 0.15]),
    (np.column_stack([GLASS, T300, T300]), [0.0, 90.0, 30.0], [0.2, 0.1, 0.25]),
]


def equilibrium_shear_shape(plies, ang, thick):
    """G(z) in ply i of a moment gradient, built here from ply sums: the
    membrane strain gradient is -A^-1 B D*^-1 M' and the curvature gradient
    D*^-1 M', so the stress resultant below z is -G(z) M' with
    G(z) = P0(z) A^-1 B D*^-1 - P1(z) D*^-1, P0 and P1 the integrals of Qbar
    and Qbar z from the bottom face."""
    zf = faces(thick)
    q = [qbar(plies[:, i], ang[i]) for i in range(len(ang))]
    p0 = lambda i, z: sum(q[j] * (zf[j + 1] - zf[j]) for j in range(i)) + q[i] * (z - zf[i])
    p1 = lambda i, z: sum(q[j] * (zf[j + 1] ** 2 - zf[j] ** 2) / 2 for j in range(i)) + q[i] * (z * z - zf[i] ** 2) / 2
    n = len(ang)
    a, b = p0(n - 1, zf[-1]), p1(n - 1, zf[-1])
    d = sum(q[j] * (zf[j + 1] ** 3 - zf[j] ** 3) / 3 for j in range(n))
    dinv = np.linalg.inv(d - b @ np.linalg.inv(a) @ b)
    factor = np.linalg.inv(a) @ b @ dinv
    return lambda i, z: p0(i, z) @ factor - p1(i, z) @ dinv


def plane_stress_qbar(ply, deg):
    """Qbar of a ply in the (x, y, xy) order from its constants (Jones)."""
    e1, e2, nu12, g12 = ply[0], ply[1], ply[3], ply[6]
    d = 1.0 - nu12 * nu12 * e2 / e1
    q11, q22, q12, q66 = e1 / d, e2 / d, nu12 * e2 / d, g12
    c, s = np.cos(np.radians(deg)), np.sin(np.radians(deg))
    q16 = (q11 - q12 - 2 * q66) * s * c**3 + (q12 - q22 + 2 * q66) * s**3 * c
    q26 = (q11 - q12 - 2 * q66) * s**3 * c + (q12 - q22 + 2 * q66) * s * c**3
    q = np.array([[q11 * c**4 + 2 * (q12 + 2 * q66) * s * s * c * c + q22 * s**4,
                   (q11 + q22 - 4 * q66) * s * s * c * c + q12 * (c**4 + s**4), q16],
                  [0.0, q11 * s**4 + 2 * (q12 + 2 * q66) * s * s * c * c + q22 * c**4, q26],
                  [0.0, 0.0, (q11 + q22 - 2 * q12 - 2 * q66) * s * s * c * c + q66 * (s**4 + c**4)]])
    return np.triu(q) + np.triu(q, 1).T


def cylindrical_bending_h(plies, ang, thick):
    """H from the complementary energy of the equilibrium shear stresses of
    cylindrical bending, built here without the library: a unit shear force
    Q_xz is a unit dMx/dx (every field a function of x), Q_yz a unit dMy/dy;
    the ABD system gives the membrane-strain and curvature gradients, and
    integrating dtau_iz/dz = -d(sigma_ij)/dj from the free bottom face gives
    the shear stresses f (yz, xz per Q_yz, Q_xz). H^-1 = sum of int f^T S f dz
    per ply, S the ply's shear compliance turned into the section axes
    (3-point Gauss-Legendre, exact for the quartic integrand)."""
    n = len(ang)
    zf = faces(thick)
    q = [plane_stress_qbar(plies[:, i], ang[i]) for i in range(n)]
    a = sum(q[i] * (zf[i + 1] - zf[i]) for i in range(n))
    b = sum(q[i] * (zf[i + 1] ** 2 - zf[i] ** 2) / 2 for i in range(n))
    d = sum(q[i] * (zf[i + 1] ** 3 - zf[i] ** 3) / 3 for i in range(n))
    abd = np.block([[a, b], [b, d]])
    grad_x, grad_y = np.linalg.solve(abd, np.eye(6)[:, 3]), np.linalg.solve(abd, np.eye(6)[:, 4])

    def resultant_below(i, z, g):  # int of Qbar (e' + zeta k') from the bottom face to z (ply i)
        e, k = g[:3], g[3:]
        r = sum(q[j] @ (e * (zf[j + 1] - zf[j]) + k * (zf[j + 1] ** 2 - zf[j] ** 2) / 2) for j in range(i))
        return r + q[i] @ (e * (z - zf[i]) + k * (z * z - zf[i] ** 2) / 2)

    x, w = np.polynomial.legendre.leggauss(3)
    total = np.zeros((2, 2))
    for i in range(n):
        c, s = np.cos(np.radians(ang[i])), np.sin(np.radians(ang[i]))
        turn = np.array([[c, -s], [s, c]])  # (yz, xz) of the section into (23, 13) of the ply
        stiff = turn.T @ np.diag([plies[8, i], plies[7, i]]) @ turn
        half = (zf[i + 1] - zf[i]) / 2
        for xi, wi in zip(x, w):
            z = zf[i] + (xi + 1) * half
            sx, sy = -resultant_below(i, z, grad_x), -resultant_below(i, z, grad_y)
            f = np.array([[sy[1], sx[2]], [sy[2], sx[0]]])
            total += wi * half * f.T @ np.linalg.solve(stiff, f)
    return np.linalg.inv(total)


ANGLE_PLY = [(np.column_stack([T300] * 2), [30.0, -30.0], [0.25, 0.25]),
             (np.column_stack([T300] * 4), [45.0, -45.0, -45.0, 45.0], [0.125] * 4),
             (np.column_stack([T300, GLASS, T300]), [30.0, -45.0, 30.0], [0.1, 0.3, 0.1]),
             (np.column_stack([CFRP] * 8), [0.0, 45.0, -45.0, 90.0, 90.0, -45.0, 45.0, 0.0], [0.125] * 8)]


@pytest.mark.parametrize("plies, ang, thick", UNSYMMETRIC + ANGLE_PLY)
def test_quadrature_method_integrates_the_equilibrium_shape(plies, ang, thick):
    """Method 2 (four-point quadrature, constants stored to 10 digits)
    against the cylindrical-bending equilibrium computed here, for coupled
    and angle-ply stacks: the coupling term too, in sign and size."""
    got = lt.gethmatrixquadrature(*stack(ang, thick, plies))
    want = cylindrical_bending_h(plies, ang, thick)
    np.testing.assert_allclose(got, want, rtol=1e-8, atol=1e-8 * np.abs(want).max())


def test_quadrature_method_of_a_quasi_isotropic_stack():
    """[0/45/-45/90]s, 0.125 mm plies (E1 161000, E2 = E3 11400, nu12 = nu13
    0.32, nu23 0.43, G12 = G13 5170, G23 3986 MPa): the equilibrium shape's
    H is [[3252.48, -32.71], [-32.71, 3978.58]] N/mm."""
    ply = np.array([161000.0, 11400.0, 11400.0, 0.32, 0.32, 0.43, 5170.0, 5170.0, 3986.0])
    got = lt.gethmatrixquadrature(*stack([0.0, 45.0, -45.0, 90.0, 90.0, -45.0, 45.0, 0.0], [0.125] * 8, ply))
    np.testing.assert_allclose(got, [[3252.48, -32.71], [-32.71, 3978.58]], atol=1e-2)


# ------------------------------------------ families that tie in weight

def stress_turn(deg):
    """Stress vectors (x, y, xy) into axes turned by deg about z."""
    c, s = np.cos(np.radians(deg)), np.sin(np.radians(deg))
    return np.array([[c * c, s * s, 2 * s * c], [s * s, c * c, -2 * s * c], [-s * c, s * c, c * c - s * s]])


def turn2(deg):
    """(yz, xz) components into axes turned by deg about z."""
    c, s = np.cos(np.radians(deg)), np.sin(np.radians(deg))
    return np.array([[c, -s], [s, c]])


def blended_shape(plies, ang, thick, shares):
    """The shear shape of method 1 built here: the equilibrium shape turned
    into the axes of each family angle, its direct terms kept (y to yz, x to
    xz), turned back, and summed with the shares given ({angle: share})."""
    g = equilibrium_shear_shape(plies, ang, thick)

    def f(i, z):
        out = np.zeros((2, 2))
        for phi, share in shares.items():
            t = stress_turn(phi) @ g(i, z) @ np.linalg.inv(stress_turn(phi))
            out += float(share) * turn2(phi).T @ np.diag([t[1, 1], t[0, 0]]) @ turn2(phi)
        return out
    return f


def energy_h(plies, ang, thick, shape):
    """H = [int f^T S f dz]^-1 by 3-point Gauss-Legendre per ply (exact for
    the quartic integrand)."""
    zf = faces(thick)
    x, w = np.polynomial.legendre.leggauss(3)
    total = np.zeros((2, 2))
    for i in range(len(ang)):
        s_inv = np.linalg.inv(lam.getoffaxisshearrigidmatrix(plies[7, i], plies[8, i], ang[i]))
        half = (zf[i + 1] - zf[i]) / 2
        for xi, wi in zip(x, w):
            f = shape(i, zf[i] + (xi + 1) * half)
            total += wi * half * f.T @ s_inv @ f
    return np.linalg.inv(total)


QI = [0.0, 45.0, 90.0, -45.0, -45.0, 90.0, 45.0, 0.0]
TIED = [  # plies, angles, thicknesses, the families that weigh most
    (np.column_stack([T300] * 8), QI, [0.125] * 8, [0.0, 45.0]),
    (np.column_stack([T300, T300, GLASS, GLASS, GLASS, GLASS, T300, T300]), QI, [0.125] * 8, [0.0, 45.0]),
    (np.column_stack([T300] * 2), [0.0, 45.0], [0.25] * 2, [0.0, 45.0]),
    (np.column_stack([GLASS] * 2), [30.0, 60.0], [0.2] * 2, [30.0, 60.0]),
    (np.column_stack([T300] * 6), [0.0, 60.0, -60.0, -60.0, 60.0, 0.0], [0.125] * 6, [0.0, 60.0, -60.0]),
    (np.column_stack([CFRP] * 4), [0.0, 45.0, 90.0, -45.0], [0.1, 0.15, 0.15, 0.1], [0.0, 45.0]),
    (np.column_stack([T300] * 5), [0.0, 0.0, 45.0, 90.0, 30.0], [0.125] * 5, [0.0]),  # no tie
]


def shear_response(plies, ang, thick, r):
    """H and the ply-axis shear stresses (bottom, middle, top of every ply)
    of the shear force r from the section f table."""
    _, tab = small_f_table(plies, ang, thick)
    return lt.gethmatriximprovedshear(*stack(ang, thick, plies)), lt.getext2dshearstress(F(r), F(ang), F(tab), 3)


# Stacks on a tie of one material (T300, 0.125 mm plies) and changes of one
# ply: (kind, ply index); the thickness by a factor 1 + d, the angle by d 45
# degrees (ply 2's angle splits its family).
ON_A_TIE = {"[0/45/90/-45]s": QI, "[0/45/90/-45]": [0.0, 45.0, 90.0, -45.0],
            "[0/60/-60]s": [0.0, 60.0, -60.0, -60.0, 60.0, 0.0], "[30/-60/75/-15]": [30.0, -60.0, 75.0, -15.0]}
CHANGES = {("thickness", 0): (1e-12, 1e-11, 1e-9, 1e-6), ("thickness", 1): (1e-12, 1e-11, 1e-9, 1e-6),
           ("angle", 1): (1e-12, 1e-9, 1e-6)}


@pytest.mark.parametrize("change", list(CHANGES))
@pytest.mark.parametrize("layup", list(ON_A_TIE))
def test_the_shear_shape_is_continuous_through_a_tie(layup, change):
    """A change d of one ply's thickness or angle moves the ply-axis shear
    stresses under (Qy, Qx) = (30, 100) N/mm and H by at most 1e3 d of their
    largest entries, on either side of the tie and however small d is."""
    ang0 = np.array(ON_A_TIE[layup])
    n = len(ang0)
    plies, thick0 = np.column_stack([T300] * n), np.full(n, 0.125)
    r = np.array([30.0, 100.0])
    h0, tau0 = shear_response(plies, ang0, thick0, r)
    kind, ply = change
    for d in CHANGES[change]:
        for sign in (1.0, -1.0):
            ang, thick = ang0.copy(), thick0.copy()
            if kind == "thickness":
                thick[ply] *= 1.0 + sign * d
            else:
                ang[ply] += sign * d * 45.0
            h, tau = shear_response(plies, ang, thick, r)
            assert np.abs(h - h0).max() <= 1e3 * d * np.abs(h0).max(), (d, sign)
            assert np.abs(tau - tau0).max() <= 1e3 * d * np.abs(tau0).max(), (d, sign)


BLENDS = [  # plies, angles, thicknesses, each family's share worked out by hand
    # family weights 0.502 and 0.5: the 45 family takes the part
    # 2 (0.5 / 0.502) - 1 = 249/251 beside the 0 family's 1
    (np.column_stack([T300] * 8), QI, [0.126] + [0.125] * 6 + [0.126], {0.0: Fraction(251, 500),
                                                                          45.0: Fraction(249, 500)}),
    # weights 0.6 and 0.4: parts 1 and 2 (2/3) - 1 = 1/3
    (np.column_stack([T300] * 3), [0.0, 90.0, 45.0], [0.3, 0.3, 0.4], {0.0: Fraction(3, 4), 45.0: Fraction(1, 4)}),
    # 89.5 lies 0.5 degrees from the 0/90 family: smoothed weights 1 + 2/2
    # and 2 + 1/2 (of one ply's); parts (2 (2/2.5) - 1) (1/2) and 2/2.5
    (np.column_stack([T300] * 4), [89.5, 0.0, 45.0, 90.0], [0.25] * 4, {89.5: Fraction(3, 11),
                                                                       0.0: Fraction(8, 11)}),
    # smoothed weights 1.5, 1.5, 1: parts 2/3, 2/3 and (2 (2/3) - 1) 1
    (np.column_stack([GLASS] * 3), [0.0, 0.5, 45.0], [0.2] * 3, {0.0: Fraction(2, 5), 0.5: Fraction(2, 5),
                                                                  45.0: Fraction(1, 5)}),
    # the 0 family weighs exactly twice the 45 one: it decides alone
    (np.column_stack([T300] * 3), [0.0, 90.0, 45.0], [0.25] * 3, {0.0: Fraction(1)}),
]


@pytest.mark.parametrize("plies, ang, thick, shares", [
    (plies, ang, thick, {phi: Fraction(1, len(families)) for phi in families}) for plies, ang, thick, families in TIED
] + BLENDS)
def test_the_shape_blends_the_families_by_their_shares(plies, ang, thick, shares):
    """Where families tie in weight, the f table and H come from the mean of
    the tied families' shapes; where a family weighs more than half the
    largest (smoothed) weight, it takes a part 2 W/W_max - 1 of its shape,
    shared with the families within a degree of it by their own weights;
    otherwise the heaviest family's shape alone.  Each family's shape
    decoupled in its own axes, built here."""
    ang, thick = np.array(ang), np.array(thick)
    shape = blended_shape(plies, ang, thick, shares)
    z, tab = small_f_table(plies, ang, thick)
    want = np.array([shape(min(p // 2, len(ang) - 1), zz).ravel(order="F") for p, zz in enumerate(z)])
    np.testing.assert_allclose(tab, want, rtol=0.0, atol=1e-12 * np.abs(want).max())
    h = lt.gethmatriximprovedshear(*stack(ang, thick, plies))
    np.testing.assert_allclose(h, energy_h(plies, ang, thick, shape), rtol=0.0, atol=1e-12 * np.abs(h).max())
    sl, th, t, _, pe = section(plies, ang, thick)
    assert np.array_equal(lt.getsectionhmatrix(sl, th, t, pe)[:, :, 0], h)


# Where the blend's switches sit: the 45 degree ply of [0/90/45] at half the
# weight of the 0/90 family (where it starts to take part), and a ply 1
# degree off the 0 family (where their weights start to share); the ply
# thickness or angle changed by a factor 1 + d.
SWITCHES = [("half the weight", [0.0, 90.0, 45.0], [0.25, 0.25, 0.25], "thickness", 2),
            ("one degree apart", [0.0, 1.0, 45.0, -45.0], [0.125] * 4, "angle", 1),
            ("one degree apart, both taking part", [0.0, 1.0, 45.0], [0.2, 0.15, 0.125], "angle", 1)]


@pytest.mark.parametrize("name, ang0, thick0, kind, ply", SWITCHES, ids=[c[0] for c in SWITCHES])
def test_the_blend_is_continuous_where_a_family_joins(name, ang0, thick0, kind, ply):
    """A change by a factor 1 +- 1e-12 or 1 +- 1e-9 at a switch of the blend
    moves H and the ply-axis shear stresses by at most 1e3 d of their
    largest entries."""
    ang0, thick0 = np.array(ang0), np.array(thick0)
    plies, r = np.column_stack([T300] * len(ang0)), np.array([30.0, 100.0])
    h0, tau0 = shear_response(plies, ang0, thick0, r)
    for d in (1e-12, 1e-9):
        for sign in (1.0, -1.0):
            ang, thick = ang0.copy(), thick0.copy()
            (thick if kind == "thickness" else ang)[ply] *= 1.0 + sign * d
            h, tau = shear_response(plies, ang, thick, r)
            assert np.abs(h - h0).max() <= 1e3 * d * np.abs(h0).max(), (d, sign)
            assert np.abs(tau - tau0).max() <= 1e3 * d * np.abs(tau0).max(), (d, sign)


@st.composite
def tied_stacks(draw):
    """Two or three families with the same plies each (material and
    thickness), every ply at its family angle or 90, 180 or 270 degrees off,
    in any order: the families weigh the same."""
    base = draw(st.floats(-180.0, 180.0))
    offsets = draw(st.lists(st.sampled_from([0.0, 15.0, 30.0, 45.0, 60.0, 75.0, 52.5]), min_size=2, max_size=3,
                            unique=True))
    specs = draw(st.lists(st.tuples(st.sampled_from([0, 1]), st.sampled_from([0.1, 0.125, 0.25])), min_size=1,
                          max_size=3))
    plies, ang, thick = [], [], []
    for off in offsets:
        for kind, t in specs:
            plies.append((T300, GLASS)[kind])
            ang.append(base + off + 90.0 * draw(st.integers(-2, 2)))
            thick.append(t)
    order = draw(st.permutations(range(len(ang))))
    return np.column_stack(plies)[:, order], np.array(ang)[order], np.array(thick)[order]


def other_descriptions(plies, ang, thick, r, turn, k):
    """The laminate turned by `turn`, turned over (angles negated, order
    reversed), read from the other face (order reversed) and with its angles
    written 180 k degrees off through radians: per description the angles,
    plies and thicknesses, the shear force, and the maps of its H and its
    ply-axis stresses back to the first description."""
    axes = np.repeat((-1.0) ** k, 3)[:, None]  # a ply written 180 degrees off has its axes reversed
    flip = np.diag([1.0, -1.0])
    written = np.degrees(np.radians(ang + 180.0 * k))
    return [
        (ang + turn, (plies, thick), turn2(turn).T @ r, lambda m: turn2(turn) @ m @ turn2(turn).T, lambda x: x),
        (-ang[::-1], (plies[:, ::-1], thick[::-1]), flip @ r, lambda m: flip @ m @ flip, lambda x: x[::-1] @ flip),
        (ang[::-1], (plies[:, ::-1], thick[::-1]), r, lambda m: m, lambda x: x[::-1]),
        (written, (plies, thick), r, lambda m: m, lambda x: axes * x),
    ]


def assert_same_in_every_description(plies, ang, thick, turn, k, tol):
    r = np.array([0.6, -0.8])
    h, tau = shear_response(plies, ang, thick, r)
    hs, ts = np.abs(h).max(), np.abs(tau).max()
    for a, (p, t), force, back_h, back_tau in other_descriptions(plies, ang, thick, r, turn, k):
        h2, tau2 = shear_response(p, a, t, force)
        np.testing.assert_allclose(back_h(h2), h, rtol=0.0, atol=tol * hs)
        np.testing.assert_allclose(back_tau(tau2), tau, rtol=0.0, atol=tol * ts)


@given(s=tied_stacks(), turn=st.floats(0.0, 180.0), writing=st.lists(st.integers(-2, 2), min_size=9, max_size=9))
@FAST
def test_tied_stacks_turn_and_turn_over_with_the_laminate(s, turn, writing):
    """The same tied laminate in every other description: the same H and
    the same ply-axis shear stresses under the same shear force, to 1e-12 of
    the largest entry."""
    plies, ang, thick = s
    assert_same_in_every_description(plies, ang, thick, turn, np.array(writing[:len(ang)]), 1e-12)


@pytest.mark.parametrize("turn", [17.0, 45.0, 90.0])
@pytest.mark.parametrize("plies, ang, thick, shares", BLENDS + [(p, a, t, None) for p, a, t, _ in TIED] + [
    (np.column_stack([T300, GLASS, T300, T300]), [89.5, 0.0, 45.0, 90.0], [0.2, 0.3, 0.25, 0.1], None),
    (np.column_stack([T300] * 5), [30.0, 30.6, -59.8, 75.0, 0.0], [0.1, 0.2, 0.15, 0.2, 0.12], None),
    (np.column_stack([T300] * 4), [0.0, 0.0, 45.0, 90.0], [0.125] * 4, None)])
def test_blended_stacks_turn_and_turn_over_with_the_laminate(plies, ang, thick, shares, turn):
    """Stacks whose families blend (some across the 90 degree wrap), tie,
    or have one heavy family, turned by 17, 45 and 90 degrees and in every
    other description: the same H and ply-axis shear stresses to 1e-9 of
    the largest entry."""
    k = np.resize([1, -2, 0, 2, -1], len(ang))
    assert_same_in_every_description(plies, np.array(ang), np.array(thick), turn, k, 1e-9)


# ------------------------------------------------------- shear stiffness

@pytest.mark.parametrize("method", [0, 1, 2])
def test_unidirectional_stack_keeps_g23_first(method):
    got = METHODS[method](*stack([0.0, 0.0, 0.0], [0.1, 0.2, 0.1]))
    want = np.diag([T300[8], T300[7]]) * 0.4 * 5.0 / 6.0
    assert np.allclose(got, want, rtol=PRECISION[method], atol=PRECISION[method] * want.max())


def whitney_factor(plies, angles, thick, axis):
    """Whitney's shear correction factor of a symmetric orthotropic stack:
    axis 0 for x (Q11, G13), 1 for y (Q22, G23)."""
    z = faces(thick)
    q = [qbar(plies[:, i], angles[i])[axis, axis] for i in range(len(angles))]
    g = [lam.getoffaxisshearrigidmatrix(plies[7, i], plies[8, i], angles[i])[1 - axis, 1 - axis]
         for i in range(len(angles))]
    d = sum(q[i] * (z[i + 1] ** 3 - z[i] ** 3) / 3 for i in range(len(q)))
    hs = sum(g[i] * (z[i + 1] - z[i]) for i in range(len(q)))

    def ply_of(zz):
        return min(np.searchsorted(z, zz, side="right") - 1, len(q) - 1)

    def shape(zz):
        i = ply_of(zz)
        below = sum(q[k] * (z[k + 1] ** 2 - z[k] ** 2) / 2 for k in range(i))
        return below + q[i] * (zz**2 - z[i] ** 2) / 2

    integral = sum(integrate.quad(lambda zz, i=i: shape(zz) ** 2 / g[i], z[i], z[i + 1], epsrel=1e-12)[0]
                   for i in range(len(q)) if g[i] > 0)  # plies without shear stiffness carry no shear energy
    return d**2 / (hs * integral)


@pytest.mark.parametrize("angles, thick", [([0.0, 90.0, 0.0], [0.1, 0.2, 0.1]),
                                           ([0.0, 90.0, 90.0, 0.0], [0.125] * 4),
                                           ([90.0, 0.0, 0.0, 0.0, 90.0], [0.1, 0.05, 0.3, 0.05, 0.1])])
def test_shear_correction_factors_of_symmetric_cross_ply_follow_whitney(angles, thick):
    plies = np.tile(GLASS[:, None], (1, len(angles)))
    hlam = sum((faces(thick)[i + 1] - faces(thick)[i])
               * lam.getoffaxisshearrigidmatrix(GLASS[7], GLASS[8], angles[i]) for i in range(len(angles)))
    sk = lt.getshearcorrectfactors(F(hlam), F(plies), F(angles), F(thick))
    assert sk == pytest.approx([whitney_factor(plies, angles, thick, 1), whitney_factor(plies, angles, thick, 0)],
                               rel=1e-10)
    h0 = lt.gethmatrixshearcorrect(F(plies), F(angles), F(thick))
    assert np.allclose(np.diag(h0), sk * np.diag(hlam), rtol=1e-13)


def test_shear_correction_factors_without_bending_stiffness():
    # E2 = 0: A22 = B22 = D22 = 0, no bending stiffness in y, so no shape.
    flat = T300.copy()
    flat[1] = flat[2] = 0.0
    hlam = np.diag([3.0, 5.0])
    assert np.array_equal(lt.getshearcorrectfactors(F(hlam), *stack([0.0], [0.1], flat)), [1.0, 1.0])
    # A soft ply (A22 D22 about 1e-17) still has its shape: Q22 cancels from
    # the factors, which equal those of the stiff ply.
    soft = T300.copy()
    soft[1] = soft[2] = 1e-6
    assert lt.getshearcorrectfactors(F(hlam), *stack([0.0], [0.1], soft)) == pytest.approx(
        lt.getshearcorrectfactors(F(hlam), *stack([0.0], [0.1])), rel=1e-12)


FACE = np.array([140e3, 10e3, 10e3, 0.3, 0.3, 0.45, 5e3, 5e3, 3.5e3])  # CFRP, MPa


def isotropic(e, nu):
    g = e / (2 * (1 + nu))
    return np.array([e, e, e, nu, nu, nu, g, g, g])


# Sandwich cores (MPa) and their thickness (mm): shear moduli from 1 to 20 MPa.
CORES = {"PU foam": (isotropic(5.2, 0.3), 10.0),
         "EPS foam": (np.array([4.0, 4.0, 4.0, 0.3, 0.3, 0.3, 1.5, 1.5, 1.2]), 10.0),
         "elastomer layer": (isotropic(2.9, 0.45), 0.2),
         "PVC H60": (isotropic(52.0, 0.3), 10.0),
         "Rohacell 31": (isotropic(33.8, 0.3), 10.0),
         "no shear stiffness": (np.array([5.2, 5.2, 5.2, 0.3, 0.3, 0.3, 0.0, 0.0, 0.0]), 10.0)}
# (stress, length) per MPa and mm.
UNITS = {"MPa-mm": (1.0, 1.0), "GPa-mm": (1e-3, 1.0), "Pa-m": (1e6, 1e-3),
         "psi-in": (1 / 6.894757e-3, 1 / 25.4), "Msi-in": (1 / 6894.757, 1 / 25.4)}


@pytest.mark.parametrize("core", CORES)
@pytest.mark.parametrize("unit", UNITS)
def test_sandwich_shear_stiffness_is_free_of_units(core, unit, errors):
    ply, tc = CORES[core]
    plies = np.stack([FACE, FACE, ply, FACE, FACE], axis=1)
    angles, thick = [0.0, 90.0, 0.0, 90.0, 0.0], np.array([0.25, 0.25, tc, 0.25, 0.25])
    hlam = sum((faces(thick)[i + 1] - faces(thick)[i])
               * lam.getoffaxisshearrigidmatrix(plies[7, i], plies[8, i], angles[i]) for i in range(5))
    # Whitney's factors with every ply's shear energy (a ply without shear
    # stiffness carries none).
    want = np.diag([whitney_factor(plies, angles, thick, 1), whitney_factor(plies, angles, thick, 0)]) * hlam
    stress, length = UNITS[unit]
    scaled = plies.copy()
    scaled[[0, 1, 2, 6, 7, 8]] *= stress
    h = lt.gethmatrixshearcorrect(F(scaled), F(angles), F(thick * length)) / (stress * length)
    assert np.allclose(h, want, rtol=1e-9, atol=1e-12 * want.max())  # off-diagonal: rounding of cos 90°
    assert int(errors.errstat) == 0


def test_section_h_matrix_by_method_and_empty_sections(errors):
    plies = np.stack([np.tile(T300[:, None], (1, 4)), np.tile(GLASS[:, None], (1, 4)),
                      np.zeros((9, 4)), np.tile(T300[:, None], (1, 4))], axis=2)
    # Columns are sections: two plies, two plies, one ply without elastic
    # values, no plies.
    sl = F(np.array([[1, 1, UNSET, UNSET], [1, 1, UNSET, UNSET], [1, UNSET, UNSET, UNSET],
                     [UNSET, UNSET, UNSET, UNSET]]).T, np.int32)
    th = F(np.tile([[0.0], [45.0], [-45.0], [90.0]], (1, 4)))
    t = F(np.tile([[0.1], [0.2], [0.15], [0.1]], (1, 4)))
    for method, fn in ((0, lt.gethmatrixshearcorrect), (1, lt.gethmatriximprovedshear), (7, lt.gethmatriximprovedshear),
                       (2, lt.gethmatrixquadrature)):
        h = lt.getsectionhmatrix(sl, th, t, F(plies), method=method)
        for k in range(2):
            assert np.array_equal(h[:, :, k], fn(F(plies[:, :2, k]), F(th[:2, k]), F(t[:2, k])))
        assert np.all(h[:, :, 2] == 0.0) and np.all(h[:, :, 3] == 0.0)  # no elastic values; no plies
    assert int(errors.errstat) == 0


# --------------------------------------------------------- partial stiffness

@given(s=stacks(), where=st.floats(0.0, 1.0))
@FAST
def test_partial_stiffness_against_ply_sums(s, where):
    plies, ang, thick = s
    pe, th, t = stack3(s)
    z = faces(thick)
    n = len(ang)
    i = min(int(where * n), n - 1)
    zc = z[i] + where * (z[i + 1] - z[i])
    q = [qbar(plies[:, k], ang[k]) for k in range(n)]
    want_a = sum(q[k] * (z[k + 1] - z[k]) for k in range(i)) + q[i] * (zc - z[i])
    want_b = 0.5 * (sum(q[k] * (z[k + 1] ** 2 - z[k] ** 2) for k in range(i)) + q[i] * (zc**2 - z[i] ** 2))
    scale = max(q[k].max() for k in range(n)) * thick.sum()
    assert np.allclose(lt.getpartialamatrix(pe, th, t, zc, i + 1), want_a, rtol=0.0, atol=1e-13 * scale)
    assert np.allclose(lt.getpartialbmatrix(pe, th, t, zc, i + 1), want_b, rtol=0.0, atol=1e-13 * scale)
    # At the top face: A and B of the stack.
    assert np.allclose(lt.getpartialamatrix(pe, th, t, z[-1], n), lt.getamatrix(pe, th, t), rtol=1e-12,
                       atol=1e-13 * scale)
    assert np.allclose(lt.getpartialbmatrix(pe, th, t, z[-1], n), lt.getbmatrix(pe, th, t), rtol=1e-12,
                       atol=1e-13 * scale)


@pytest.mark.parametrize("name", ["getpartialamatrix", "getpartialbmatrix", "getsmallfmatrix"])
@pytest.mark.parametrize("iply", [0, 4, -2, 2**31 - 1])
def test_ply_numbers_outside_the_stack_are_refused(name, iply):
    s = stack([0.0, 45.0, 90.0], [0.1, 0.1, 0.1])
    extra = (F(np.eye(3)), F(np.eye(3))) if name == "getsmallfmatrix" else ()
    with pytest.raises(TaviroError):
        getattr(lt, name)(*s, 0.0, *extra, iply)


# ------------------------------------------------------ laminate integrals

def layout(thick, counts):
    """A section-point z list: counts[i] evenly spaced points after each
    ply's bottom (the last of them the ply's top)."""
    z = faces(thick)
    pts = [z[0]]
    for i, c in enumerate(counts):
        pts += list(z[i] + (z[i + 1] - z[i]) * np.arange(1, c + 1) / c)
    return np.array(pts)


@given(s=stacks(), expo=st.sampled_from([1.0, 2.0, 3.0, 4.0]), counts_seed=st.integers(0, 99))
@FAST
def test_laminate_integral_is_the_gauss_legendre_integral(s, expo, counts_seed):
    plies, ang, thick = s
    n = len(ang)
    counts = np.random.default_rng(counts_seed).integers(1, 4, size=n)
    z = layout(thick, counts)
    xint = lt.getarbitrarylaminateintegral(expo, F(plies), F(ang), F(z), F(counts, np.int32))
    zf = faces(thick)
    q = [qbar(plies[:, k], ang[k]) for k in range(n)]
    x, w = np.polynomial.legendre.leggauss(4)

    def integral(a, b, k):
        return sum(wi * (b - a) / 2 * ((a + b) / 2 + xi * (b - a) / 2) ** (expo - 1) for xi, wi in zip(x, w)) * q[k]

    scale = max(qk.max() for qk in q)
    assert np.array_equal(xint[:, :, 0], np.zeros((3, 3)))
    for p in range(1, len(z)):
        k = np.searchsorted(np.cumsum(counts), p)  # ply of point p
        want = sum(integral(zf[j], zf[j + 1], j) for j in range(k)) + integral(zf[k], z[p], k)
        assert np.allclose(xint[:, :, p], want, rtol=1e-10, atol=1e-12 * scale)
    if expo <= 3.0:
        top = [lt.getamatrix, lt.getbmatrix, lt.getdmatrix][int(expo) - 1](*stack3(s))
        assert np.allclose(xint[:, :, -1], top, rtol=1e-10, atol=1e-12 * scale)


def test_thermal_laminate_integral():
    ply = np.concatenate([T300, [-0.3e-6, 28e-6]])
    plies = np.tile(ply[:, None], (1, 2))
    ang, thick = np.array([30.0, -60.0]), np.array([0.1, 0.3])
    z = layout(thick, [2, 2])
    xint = lt.getarbitrarylaminateintegral(1.0, F(plies), F(ang), F(z), F([2, 2], np.int32), thflag=1)
    zf = faces(thick)
    want = np.zeros(3)
    for k in range(2):
        c, s = np.cos(np.radians(ang[k])), np.sin(np.radians(ang[k]))
        a1, a2 = ply[9], ply[10]
        alpha = np.array([a1 * c * c + a2 * s * s, a1 * s * s + a2 * c * c, 2 * (a1 - a2) * s * c])
        want = want + qbar(T300, ang[k]) @ alpha * (zf[k + 1] - zf[k])
    assert np.allclose(xint[:, 0, -1], want, rtol=1e-12)
    assert np.all(xint[:, 1:, :] == 0.0)


@pytest.mark.parametrize("counts, nprops, thflag", [([3, 3], 9, 0), ([2, -1], 9, 0), ([5, 0], 9, 0),
                                                    ([2, 2], 9, 1), ([2, 2], 8, 0)])
def test_laminate_integral_refuses_layouts_past_the_list(errors, counts, nprops, thflag):
    plies = np.tile(np.concatenate([T300, [1e-6, 2e-6]])[:nprops, None], (1, 2))
    z = layout([0.1, 0.1], [2, 2])  # five points
    xint = lt.getarbitrarylaminateintegral(1.0, F(plies), F([0.0, 90.0]), F(z), F(counts, np.int32), thflag=thflag)
    assert np.all(xint == 0.0)
    assert_reported(errors, "Section point counts do not match in GetArbitraryLaminateIntegral")


def test_curvature_weighting():
    rng = np.random.default_rng(7)
    p0, p1, p2 = (F(rng.normal(size=(3, 3, 5))) for _ in range(3))
    assert np.array_equal(lt.getpartialabwithcurvature(p0, p1, p2, 0.0, 0.0), p0)
    ki, kj = 0.3, -1.7
    assert np.allclose(lt.getpartialabwithcurvature(p0, p1, p2, ki, kj), p0 - (ki + kj) * p1 + ki * kj * p2,
                       rtol=1e-15, atol=1e-15)
    one = F(rng.normal(size=(3, 1, 4)))
    assert lt.getpartialabwithcurvature(one, one, one, 1.0, 1.0).shape == (3, 1, 4)


def second_integrals(plies, ang, thick, z, power):
    """Integral from the bottom of (integral from the bottom of Qbar z^power)
    at the points z, piecewise Gauss-Legendre (exact for these degrees)."""
    zf = faces(thick)
    q = [qbar(plies[:, k], ang[k]) for k in range(len(ang))]

    def first(zz):
        k = min(np.searchsorted(zf, zz, side="right") - 1, len(q) - 1)
        acc = sum(q[j] * (zf[j + 1] ** (power + 1) - zf[j] ** (power + 1)) / (power + 1) for j in range(k))
        return acc + q[k] * (zz ** (power + 1) - zf[k] ** (power + 1)) / (power + 1)

    x, w = np.polynomial.legendre.leggauss(5)
    out = []
    for zz in z:
        knots = [zf[0]] + [v for v in zf[1:-1] if v < zz] + [zz]
        acc = np.zeros((3, 3))
        for a, b in zip(knots[:-1], knots[1:]):
            acc += sum(wi * (b - a) / 2 * first((a + b) / 2 + xi * (b - a) / 2) for xi, wi in zip(x, w))
        out.append(acc)
    return np.stack(out, axis=2)


@pytest.mark.parametrize("cdflag, power", [(0, 0), (1, 1)])
def test_cd_forms_without_curvature_are_second_integrals(cdflag, power):
    plies = np.column_stack([T300, GLASS, T300])
    ang, thick = np.array([0.0, 45.0, 90.0]), np.array([0.1, 0.2, 0.15])
    counts = np.array([2, 2, 2], np.int32)
    z = layout(thick, counts)
    pij = lt.getarbitrarylaminateintegral(float(power + 1), F(plies), F(ang), F(z), F(counts))
    got = lt.getpartialcdwithcurvature(pij, F(plies), F(ang), F(z), F(counts), 0.0, 0.0, cdflag)
    want = second_integrals(plies, ang, thick, z, power)
    assert np.allclose(got, want, rtol=1e-11, atol=1e-13 * np.abs(want).max())


def weighted_first_integral(plies, ang, thick, ki, kj, power):
    """P(z) = integral from the bottom of Qbar zeta^power (1 - ki zeta)
    (1 - kj zeta), per ply from the polynomial's antiderivative (numpy)."""
    zf = faces(thick)
    q = [qbar(plies[:, k], ang[k]) for k in range(len(ang))]
    prim = np.polyint(np.polymul(np.poly1d([1.0] + [0.0] * power), np.poly1d([ki * kj, -(ki + kj), 1.0])))
    return lambda z: sum(q[k] * (prim(np.clip(z, zf[k], zf[k + 1])) - prim(zf[k])) for k in range(len(q)))


@pytest.mark.parametrize("ki, kj", [(0.05, 0.0), (0.0, 0.05), (0.3, -0.2), (0.4, 0.4), (-1.1, 0.6), (3.8, 0.0)])
@pytest.mark.parametrize("cdflag, power", [(0, 0), (1, 1)])
def test_curved_cd_forms_are_the_exact_integrals(ki, kj, cdflag, power):
    """With curvature the C and D forms are the integrals from the bottom of
    P(zeta) / ((1 - ki zeta)(1 - kj zeta)), P the weighted first integral
    (C: of Qbar, D: of Qbar zeta), here by scipy's adaptive quadrature; they
    do not change when ki and kj are swapped.  (3.8, 0) puts the centre of
    curvature 0.038 above the top face (the section is 0.45 thick)."""
    plies = np.column_stack([T300, GLASS, T300])
    ang, thick = np.array([0.0, 45.0, 90.0]), np.array([0.1, 0.2, 0.15])
    counts = np.array([3, 3, 3], np.int32)
    z = layout(thick, counts)
    ints = [lt.getarbitrarylaminateintegral(float(p), F(plies), F(ang), F(z), F(counts)) for p in (1, 2, 3, 4)]
    pij = lt.getpartialabwithcurvature(*ints[power:power + 3], ki, kj)
    got = lt.getpartialcdwithcurvature(pij, F(plies), F(ang), F(z), F(counts), ki, kj, cdflag)
    first = weighted_first_integral(plies, ang, thick, ki, kj, power)
    want = np.zeros((3, 3, len(z)))
    for p in range(1, len(z)):  # point by point, each step within one ply
        step = integrate.quad_vec(lambda x: first(x) / ((1 - ki * x) * (1 - kj * x)), z[p - 1], z[p],
                                  epsabs=0.0, epsrel=1e-13)[0]
        want[:, :, p] = want[:, :, p - 1] + step
    np.testing.assert_allclose(got, want, rtol=0.0, atol=1e-12 * np.abs(want).max())
    swapped = lt.getpartialcdwithcurvature(pij, F(plies), F(ang), F(z), F(counts), kj, ki, cdflag)
    assert np.array_equal(swapped, got)


def test_curved_cd_forms_past_a_centre_of_curvature_are_not_finite(errors):
    """A section reaching a centre of curvature (1 - k z = 0 inside it): the
    integrals diverge there and stay non-finite above."""
    plies, ang, thick = np.column_stack([T300] * 2), np.array([0.0, 90.0]), np.array([0.2, 0.2])
    counts = np.array([2, 2], np.int32)
    z = layout(thick, counts)
    k = 1.0 / 0.05                                    # centre at z = 0.05, inside ply 2
    pij = lt.getpartialabwithcurvature(*[lt.getarbitrarylaminateintegral(float(p), F(plies), F(ang), F(z),
                                                                         F(counts)) for p in (1, 2, 3)], k, 0.0)
    got = lt.getpartialcdwithcurvature(pij, F(plies), F(ang), F(z), F(counts), k, 0.0, 0)
    assert np.all(np.isfinite(got[:, :, :3])) and np.all(np.isnan(got[:, :, 3:]))
    assert int(errors.errstat) == 0


@pytest.mark.parametrize("counts, nz, ndim, nprops", [([2, 3], 6, 3, 9), ([3, 3], 6, 3, 9), ([-1, -1], 6, 3, 9),
                                                      ([2, 2], 5, 1, 9), ([2, 2], 5, 2, 9), ([2, 2], 5, 3, 8)])
def test_cd_forms_refuse_layouts_that_do_not_fit(errors, counts, nz, ndim, nprops):
    plies = np.tile(np.concatenate([T300, [1e-6, 2e-6]])[:nprops, None], (1, 2))
    z = np.linspace(-0.1, 0.1, nz)
    pij = F(np.ones((3, ndim, nz)))
    got = lt.getpartialcdwithcurvature(pij, F(plies), F([0.0, 90.0]), F(z), F(counts, np.int32), 0.1, 0.2, 0)
    assert got.shape == (3, ndim, nz) and np.all(got == 0.0)
    assert_reported(errors, "Section point counts do not match in GetPartialCDwithCurvature")


@given(stacks())
@FAST
def test_abd_tilde_is_the_inverse_of_the_laminate_stiffness(s):
    pe, th, t = stack3(s)
    a, b, d = lt.getamatrix(pe, th, t), lt.getbmatrix(pe, th, t), lt.getdmatrix(pe, th, t)
    inv = np.linalg.inv(np.block([[a, b], [b, d]]))
    at, bt, dt = lt.getabdtilde(a, b, d)
    for got, want in ((at, inv[:3, :3]), (bt, -inv[3:, :3]), (dt, inv[3:, 3:])):
        assert np.allclose(got, want, rtol=1e-8, atol=1e-10 * np.abs(inv).max())


@pytest.mark.parametrize("fgflag", [1, 0, -3])
def test_partial_fg(fgflag):
    rng = np.random.default_rng(11)
    p1, p2 = F(rng.normal(size=(3, 3, 4))), F(rng.normal(size=(3, 3, 4)))
    t1, t2 = F(rng.normal(size=(3, 3))), F(rng.normal(size=(3, 3)))
    want = np.einsum("ijp,jk->ikp", p1, t1) - np.einsum("ijp,jk->ikp", p2, t2)
    got = lt.getpartialfg(p1, p2, t1, t2, fgflag)
    assert np.allclose(got, want if fgflag > 0 else -want, rtol=1e-14, atol=1e-14)


# ------------------------------------------------------------ section tables

def test_section_f_table_layout_and_empty_sections(errors):
    # Columns are sections: two plies; first slot empty; three plies
    # without elastic values.
    sl = F([[1, UNSET, 1], [1, 1, 1], [UNSET, 1, 1]], np.int32)
    th = F(np.tile([[0.0], [90.0], [45.0]], (1, 3)))
    t = F(np.tile([[0.2], [0.1], [0.3]], (1, 3)))
    z = lt.getsectionzcoord(sl, t)
    plies = np.stack([np.tile(T300[:, None], (1, 3))] * 3, axis=2)
    plies[:, :, 2] = 0.0
    tab = lt.getsectionfmatrix(sl, th, t, z, F(plies))
    assert tab.shape == (7, 4, 3)
    zz, want = small_f_table(np.tile(T300[:, None], (1, 2)), [0.0, 90.0], [0.2, 0.1])
    assert np.allclose(tab[:5, :, 0], want, rtol=1e-13, atol=1e-13 * np.abs(want).max())
    assert np.all(tab[5:, :, 0] == 0.0)
    assert np.all(tab[:, :, 1:] == 0.0)  # first slot empty; no elastic values
    assert int(errors.errstat) == 0


def assembled_tables(plies, ang, thick, csflag, fgflag, xycurv=(0.0, 0.0), g_factor=np.transpose):
    """The F/G entries of a section from the library's integrals, curvature
    weighting, C/D forms and compliance blocks, combined here; the G forms
    take g_factor(btstar) as their membrane factor.  Column 1 pairs the
    curvatures as (ky, kx), column 4 as (kx, ky)."""
    pe, th, t = F(plies), F(ang), F(thick)
    a, b, d = lt.getamatrix(pe, th, t), lt.getbmatrix(pe, th, t), lt.getdmatrix(pe, th, t)
    at, bt, dt = lt.getabdtilde(a, b, d)
    t1, t2 = (F(g_factor(bt)), dt) if fgflag > 0 else (at, bt)
    z = ply_z_table(thick)
    counts = F(np.full(len(ang), 2), np.int32)
    ints = [lt.getarbitrarylaminateintegral(float(p), pe, th, F(z), counts) for p in (1, 2, 3, 4)]
    kx, ky = xycurv
    fg = {}
    for name, (ki, kj) in {"yy": (ky, ky), "yx": (ky, kx), "xy": (kx, ky), "xx": (kx, kx)}.items():
        p1 = lt.getpartialabwithcurvature(*ints[0:3], ki, kj)
        p2 = lt.getpartialabwithcurvature(*ints[1:4], ki, kj)
        if csflag == 0:
            p1 = lt.getpartialcdwithcurvature(p1, pe, th, F(z), counts, ki, kj, 0)
            p2 = lt.getpartialcdwithcurvature(p2, pe, th, F(z), counts, ki, kj, 1)
        fg[name] = lt.getpartialfg(p1, p2, t1, t2, fgflag)
    u, v = 1.0 - z * ky, 1.0 - z * kx
    wb, wc = (1.0 / (u * u * v), 1.0 / (u * v * v)) if csflag else (1.0 / (u * v), 1.0 / (u * v))
    return np.stack([fg["yx"][1, 1] * wc, fg["xx"][2, 0] * wc, fg["yy"][2, 1] * wb, fg["xy"][0, 0] * wb], axis=1)


@pytest.mark.parametrize("csflag", [0, 1])
@pytest.mark.parametrize("fgflag", [1, 0])
def test_section_fg_without_curvature_is_the_flat_case(csflag, fgflag):
    plies = np.column_stack([T300, GLASS, T300])
    ang, thick = [0.0, 45.0, -30.0], [0.1, 0.2, 0.15]
    sl, th, t, z, pe = section(plies, ang, thick)
    got = lt.getarbitrarysectionfg(sl, th, t, z, pe, csflag, fgflag)[:, :, 0]
    want = assembled_tables(plies, np.array(ang), np.array(thick), csflag, fgflag)
    assert np.allclose(got, want, rtol=1e-10, atol=1e-10 * np.abs(want).max())
    # Curvature changes the tables and keeps them finite.
    curved = lt.getarbitrarysectionfg(sl, th, t, z, pe, csflag, fgflag, xycurv=F([0.4, -0.2]))[:, :, 0]
    assert np.all(np.isfinite(curved)) and not np.allclose(curved, got)


@pytest.mark.parametrize("plies, ang, thick", [
    (np.tile(GLASS[:, None], (1, 4)), [0.0, 90.0, 90.0, 0.0], [0.1, 0.2, 0.2, 0.1]),
    (np.column_stack([GLASS, T300, GLASS]), [0.0, 90.0, 90.0], [0.1, 0.25, 0.15]),
])
def test_section_g_shear_table_of_a_cross_ply_is_the_f_table(plies, ang, thick):
    sl, th, t, z, pe = section(plies, ang, thick)
    g = lt.getarbitrarysectionfg(sl, th, t, z, pe, 1, 1)[:, :, 0]
    f = lt.getsectionfmatrix(sl, th, t, z, pe)[:, :, 0]
    assert np.allclose(g, f, rtol=1e-10, atol=1e-10 * np.abs(f).max())


@pytest.mark.parametrize("plies, ang, thick", UNSYMMETRIC)
def test_flat_g_tables_of_unsymmetric_stacks_satisfy_equilibrium(plies, ang, thick):
    """The G shear shape of a moment gradient vanishes at both free faces and
    integrates to the identity through the thickness (Simpson's rule per ply
    is exact for its quadratic pieces); its integral from the bottom, the
    normal-stress form, is 0 at the bottom and the identity at the top."""
    sl, th, t, z, pe = section(plies, ang, thick)
    shear = lt.getarbitrarysectionfg(sl, th, t, z, pe, 1, 1)[:, :, 0]
    scale = np.abs(shear).max()
    assert np.all(np.abs(shear[[0, -1]]) <= 1e-12 * scale)
    total = sum(h / 6 * (shear[2 * i] + 4 * shear[2 * i + 1] + shear[2 * i + 2]) for i, h in enumerate(thick))
    np.testing.assert_allclose(total, [1, 0, 0, 1], atol=1e-12)
    # The same shape built here, row by row.
    shape = equilibrium_shear_shape(plies, ang, thick)
    for p, zz in enumerate(z[:, 0]):
        g = shape(min(p // 2, len(ang) - 1), zz)
        np.testing.assert_allclose(shear[p], [g[1, 1], g[2, 0], g[2, 1], g[0, 0]], atol=1e-12 * scale)
    normal = lt.getarbitrarysectionfg(sl, th, t, z, pe, 0, 1)[:, :, 0]
    assert np.all(normal[0] == 0.0)
    np.testing.assert_allclose(normal[-1], [1, 0, 0, 1], atol=1e-12)


def test_curved_g_shear_table_faces_vanish_with_the_curvature():
    """An unsymmetric section: the top-face values of the curved shear table
    are proportional to the curvature as it tends to 0 (the bottom face
    stays 0)."""
    plies, ang, thick = UNSYMMETRIC[0]
    sl, th, t, z, pe = section(plies, ang, thick)
    ratios = []
    for k in (1e-2, 1e-3, 1e-4, 1e-5):
        fg = lt.getarbitrarysectionfg(sl, th, t, z, pe, 1, 1, xycurv=F([k, -0.6 * k]))[:, :, 0]
        assert np.all(fg[0] == 0.0)
        ratios.append(fg[-1] / k)
        assert np.abs(fg[-1]).max() < 0.1 * np.abs(fg).max()
    for coarse, fine in zip(ratios[1:], ratios[2:]):
        np.testing.assert_allclose(coarse, fine, rtol=2e-2, atol=2e-2 * np.abs(fine).max())
    assert np.abs(ratios[-1]).max() > 0.1  # the first-order term is there


@pytest.mark.parametrize("thick", [[0.125, 0.25, 0.25, 0.125], [0.1, 0.3, 0.3, 0.1]])
@pytest.mark.parametrize("csflag", [0, 1])
@pytest.mark.parametrize("xycurv", [(0.0, 0.0), (0.3, -0.1)])
def test_symmetric_stacks_keep_their_g_tables(thick, csflag, xycurv):
    """Without coupling btstar and its transpose agree: the G tables are
    those of btstar to 1e-15, and exactly the same when B is exactly 0
    (dyadic thicknesses)."""
    plies = np.column_stack([T300, GLASS, GLASS, T300])
    ang = [30.0, -45.0, -45.0, 30.0]
    sl, th, t, z, pe = section(plies, ang, thick)
    got = lt.getarbitrarysectionfg(sl, th, t, z, pe, csflag, 1, xycurv=F(xycurv))[:, :, 0]
    with_btstar = assembled_tables(plies, np.array(ang), np.array(thick), csflag, 1, xycurv, g_factor=lambda bt: bt)
    assert np.abs(got - with_btstar).max() <= 1e-15 * np.abs(got).max()
    if thick[0] == 0.125:
        assert not lt.getbmatrix(*stack(ang, thick, plies)).any()
        if xycurv == (0.0, 0.0):
            assert np.array_equal(got, with_btstar)


def section_table(plies, ang, thick, csflag, fgflag, xycurv):
    sl, th, t, z, pe = section(plies, ang, thick)
    return z[:, 0], lt.getarbitrarysectionfg(sl, th, t, z, pe, csflag, fgflag, xycurv=F(xycurv))[:, :, 0]


def cut(plies, ang, thick, parts):
    """Every ply cut into `parts` equal plies of the same material."""
    return np.repeat(plies, parts, axis=1), np.repeat(ang, parts), np.repeat(np.asarray(thick) / parts, parts)


CURVED = [(np.column_stack([lam.getnyeproperties(F([70.0, 0.3]))]), [0.0], [1.0], (0.05, 0.0)),
          (np.column_stack([lam.getnyeproperties(F([70.0, 0.3]))]), [0.0], [1.0], (0.0, 0.05)),
          UNSYMMETRIC[0] + ((0.4, -0.15),), UNSYMMETRIC[1] + ((0.9, 1.3),), ANGLE_PLY[1] + ((0.0, -0.7),)]


@pytest.mark.parametrize("plies, ang, thick, xycurv", CURVED)
@pytest.mark.parametrize("parts", [2, 4, 8])
def test_a_curved_section_keeps_its_tables_when_its_plies_are_cut(plies, ang, thick, xycurv, parts):
    """The same section with every ply cut into thinner plies: the F and G
    tables of both forms at the points of the uncut section."""
    for csflag in (0, 1):
        for fgflag in (1, 0):
            _, whole = section_table(plies, ang, thick, csflag, fgflag, xycurv)
            _, finer = section_table(*cut(plies, ang, thick, parts), csflag, fgflag, xycurv)
            np.testing.assert_allclose(finer[::parts], whole, rtol=0.0, atol=1e-12 * np.abs(whole).max())


@given(s=stacks(), k=st.tuples(st.floats(-0.8, 0.8), st.floats(-0.8, 0.8)))
@FAST
def test_curved_tables_turn_with_the_element(s, k):
    """The section described in axes turned by 90 degrees (ply angles less
    90, the curvatures swapped): the same tables with the yz and xz entries
    exchanged, the couplings negated."""
    plies, ang, thick = s
    xycurv = np.array(k) / thick.sum()
    for csflag in (0, 1):
        for fgflag in (1, 0):
            _, first = section_table(plies, ang, thick, csflag, fgflag, xycurv)
            _, turned = section_table(plies, ang - 90.0, thick, csflag, fgflag, xycurv[::-1])
            np.testing.assert_allclose(turned[:, [3, 2, 1, 0]] * [1, -1, -1, 1], first, rtol=0.0,
                                       atol=1e-12 * np.abs(first).max())


@pytest.mark.parametrize("plies, ang, thick, xycurv", CURVED)
@pytest.mark.parametrize("fgflag", [1, 0])
def test_curved_normal_form_integrates_the_shear_form(plies, ang, thick, xycurv, fgflag):
    """(1 - kx z)(1 - ky z) times the normal-stress form is the integral
    from the bottom face of the shear form weighted by 1 - kx z (columns 1
    and 3) or 1 - ky z (columns 2 and 4).  The shear form at the 10-point
    Gauss-Legendre nodes of each half ply is read from the section cut at
    those heights (cutting keeps the shear form)."""
    kx, ky = xycurv
    z, normal = section_table(plies, ang, thick, 0, fgflag, xycurv)
    x, w = np.polynomial.legendre.leggauss(10)
    weights, cuts = [], [z[0]]
    for a, b in zip(z[:-1], z[1:]):  # half plies
        weights.append(w * (b - a) / 2)
        cuts += list(a + (x + 1) * (b - a) / 2) + [b]
    sub = np.diff(cuts)
    owner = np.repeat(np.arange(len(ang)), 22)  # 2 x (10 + 1) sub-plies per ply
    zc, shear = section_table(plies[:, owner], np.asarray(ang)[owner], sub, 1, fgflag, xycurv)
    metric = np.array([1 - kx * zc, 1 - ky * zc, 1 - kx * zc, 1 - ky * zc]).T
    want = np.zeros_like(normal)
    for p in range(1, len(z)):
        rows = 2 * (1 + 11 * (p - 1) + np.arange(10))  # the bottoms of the sub-plies that start at the nodes
        want[p] = want[p - 1] + weights[p - 1] @ (metric[rows] * shear[rows])
    got = normal * ((1 - kx * z) * (1 - ky * z))[:, None]
    np.testing.assert_allclose(got, want, rtol=0.0, atol=1e-12 * np.abs(want).max())


def test_section_fg_of_empty_and_gapped_sections(errors):
    sl = F([[UNSET, UNSET], [UNSET, 1]], np.int32)
    th, t = F(np.zeros((2, 2))), F(np.full((2, 2), 0.1))
    z = F(np.zeros((5, 2)))
    plies = F(np.tile(T300[:, None, None], (1, 2, 2)))
    fg = lt.getarbitrarysectionfg(sl, th, t, z, plies, 1, 1)
    assert np.all(fg[:, :, 0] == 0.0)
    # A filled slot behind an empty first one: computed with no plies, which
    # the inverse reports.
    assert_reported(errors, "Matrix inverse becomes numerically singular!")


# ------------------------------------------------------------------- readers

def table_fixture():
    plies = np.column_stack([T300, GLASS, T300])
    ang, thick = [0.0, 45.0, -30.0], [0.1, 0.2, 0.15]
    z, tab = small_f_table(plies, ang, thick)
    return np.array(ang), z, tab


def test_arbitrary_small_f_at_the_table_heights_is_exact(errors):
    _, z, tab = table_fixture()
    for i in range(3):
        for r in range(3):
            p = 2 * i + r
            got = lt.getarbitrarysmallf(i + 1, z[p], F(z), F(tab))
            assert np.array_equal(got, tab[p].reshape(2, 2))  # rows (c1, c2), (c3, c4)
    assert int(errors.errstat) == 0


def test_arbitrary_small_f_is_the_quadratic_through_the_ply_rows(errors):
    rng = np.random.default_rng(3)
    z = np.array([-0.3, -0.1, 0.0, 0.2, 0.3])
    tab = F(rng.normal(size=(5, 4)))
    zpos = 0.27
    got = lt.getarbitrarysmallf(2, zpos, F(z), tab)
    want = np.array([np.polyval(np.polyfit(z[2:5], tab[2:5, c], 2), zpos) for c in range(4)])
    assert np.allclose(got, want.reshape(2, 2), rtol=1e-12, atol=1e-12)
    assert int(errors.errstat) == 0
    # Outside the ply: reported, still extrapolated.
    got = lt.getarbitrarysmallf(2, 0.5, F(z), tab)
    want = np.array([np.polyval(np.polyfit(z[2:5], tab[2:5, c], 2), 0.5) for c in range(4)])
    assert np.allclose(got, want.reshape(2, 2), rtol=1e-12, atol=1e-12)
    assert_reported(errors, "Error during the calculation of f(z)")


@pytest.mark.parametrize("iply, kwargs", [(0, {}), (3, {}), (-1, {}), (2, {"nplies": 1})])
def test_arbitrary_small_f_refuses_plies_outside_the_table(iply, kwargs):
    z = np.linspace(-0.2, 0.2, 5)
    with pytest.raises((TaviroError, ValueError)):
        lt.getarbitrarysmallf(iply, 0.0, F(z), F(np.ones((5, 4))), **kwargs)


@pytest.mark.parametrize("nspt, rows", [(3, [0, 1, 2]), (1, [2]), (4, [0, 1, 1, 2]), (2, [0, 2])])
def test_transverse_shear_stresses_per_section_point(nspt, rows):
    ang, z, tab = table_fixture()
    r = np.array([3.0, -2.0])
    got = lt.getext2dshearstress(F(r), F(ang), F(tab), nspt)
    assert got.shape == (3 * nspt, 2)
    for i in range(3):
        c, s = np.cos(np.radians(ang[i])), np.sin(np.radians(ang[i]))
        rot = np.array([[c, -s], [s, c]])
        for k, rr in enumerate(rows):
            m = tab[2 * i + rr].reshape(2, 2)
            assert np.allclose(got[i * nspt + k], rot @ m @ r, rtol=1e-14, atol=1e-14)


def normal_stress_oracle(rdx, rdy, z, tab):
    y = -(tab[:, 0] * rdy[0] + tab[:, 1] * rdy[1] + tab[:, 2] * rdx[0] + tab[:, 3] * rdx[1])
    s = np.zeros(len(z))
    for i in range((len(z) - 1) // 2):
        prim = np.polyint(np.polyfit(z[2 * i:2 * i + 3], y[2 * i:2 * i + 3], 2))
        base = np.polyval(prim, z[2 * i])
        s[2 * i + 1] = s[2 * i] + np.polyval(prim, z[2 * i + 1]) - base
        s[2 * i + 2] = s[2 * i] + np.polyval(prim, z[2 * i + 2]) - base
    return s


@given(rdx=st.tuples(st.floats(-5, 5), st.floats(-5, 5)), rdy=st.tuples(st.floats(-5, 5), st.floats(-5, 5)),
       s33bc=st.floats(-10.0, 10.0))
@FAST
def test_normal_stress_through_the_thickness(rdx, rdy, s33bc):
    _, z, tab = table_fixture()
    bottom = lt.getnormalstressfrombottom(F(rdx), F(rdy), F(z), F(tab))
    want = normal_stress_oracle(rdx, rdy, z, tab)
    scale = 1e-10 * (1.0 + np.abs(want).max())
    assert np.allclose(bottom, want, rtol=0.0, atol=scale)
    # Started from the bottom routine's top value, the top routine gives
    # the same profile; started elsewhere, the profile shifted.
    assert np.allclose(lt.getnormalstressfromtop(F(rdx), F(rdy), bottom[-1], F(z), F(tab)), bottom, atol=scale)
    assert np.allclose(lt.getnormalstressfromtop(F(rdx), F(rdy), s33bc, F(z), F(tab)), bottom - bottom[-1] + s33bc,
                       atol=scale + 1e-12 * abs(s33bc))


def test_normal_stress_without_load_and_with_a_constant_integrand():
    _, z, tab = table_fixture()
    zero = F([0.0, 0.0])
    assert np.array_equal(lt.getnormalstressfrombottom(zero, zero, F(z), F(tab)), np.zeros(7))
    assert np.array_equal(lt.getnormalstressfromtop(zero, zero, 2.5, F(z), F(tab)), np.full(7, 2.5))
    # Every row (1, 0, 0, 0) and rdy = (-4, 0): y = 4 everywhere.
    ones = F(np.tile([1.0, 0.0, 0.0, 0.0], (7, 1)))
    got = lt.getnormalstressfrombottom(zero, F([-4.0, 0.0]), F(z), ones)
    assert np.allclose(got, 4.0 * (z - z[0]), atol=1e-13)
    got = lt.getnormalstressfromtop(zero, F([-4.0, 0.0]), 1.5, F(z), ones)
    assert np.allclose(got, 1.5 - 4.0 * (z[-1] - z), atol=1e-13)


def test_membrane_normal_stress_integral_against_quadrature():
    thick = np.array([0.1, 0.25, 0.15])
    z = ply_z_table(thick)
    sbt = np.array([10.0, 14.0, -3.0, 5.0, 8.0, 2.0])
    ki, kj = 0.8, -0.5
    got = lt.getintegralofmembranenormalstress(F(sbt), F(z), F([3, 3, 3], np.int32), ki, kj)
    want = np.zeros(len(z))
    for i in range(3):
        zb, zt, sb, st_ = z[2 * i], z[2 * i + 2], sbt[2 * i], sbt[2 * i + 1]
        for r in (1, 2):
            val = integrate.quad(lambda x: (sb + (st_ - sb) * (x - zb) / (zt - zb)) * (1 - kj * x), zb,
                                 z[2 * i + r], epsabs=0.0, epsrel=1e-13)[0]
            want[2 * i + r] = want[2 * i] - ki * val
    want /= (1 - ki * z) * (1 - kj * z)
    assert np.allclose(got, want, rtol=1e-12, atol=1e-13)
    assert np.array_equal(lt.getintegralofmembranenormalstress(F(sbt), F(z), F([3, 3, 3], np.int32), 0.0, 2.0),
                          np.zeros(7))


@pytest.mark.parametrize("counts, nz", [([3, 2, 3], 7), ([5, 5, 5], 7), ([3, 3, 3], 6), ([0, 3, 3], 7)])
def test_membrane_integral_refuses_other_layouts(errors, counts, nz):
    got = lt.getintegralofmembranenormalstress(F(np.ones(6)), F(np.linspace(-0.2, 0.2, nz)), F(counts, np.int32),
                                               0.5, 0.5)
    assert np.all(got == 0.0)
    assert_reported(errors, "Section point counts do not match in GetIntegralOfMembraneNormalStress")


@pytest.mark.parametrize("name", ["getnormalstressfrombottom", "getarbitrarysmallf", "getext2dshearstress"])
def test_readers_refuse_tables_that_do_not_match_the_ply_count(name):
    z, tab = np.linspace(-0.2, 0.2, 5), np.ones((7, 4))
    with pytest.raises((TaviroError, ValueError)):
        if name == "getnormalstressfrombottom":
            lt.getnormalstressfrombottom(F([1.0, 0.0]), F([0.0, 1.0]), F(z), F(tab))
        elif name == "getarbitrarysmallf":
            lt.getarbitrarysmallf(1, 0.0, F(z), F(tab))
        else:
            lt.getext2dshearstress(F([1.0, 0.0]), F([0.0, 90.0]), F(tab), 3)
