"""Stress and strain notations and ply stiffness of `_taviro.lamina`.

Oracles: numpy (matrix inverses, the tensor rotation of a stress or of a
fourth-order stiffness), closed-form lamina formulas, and published worked
examples for T300/5208 carbon/epoxy:

* Kaw, Mechanics of Composite Materials, 2nd ed., CRC Press 2006, chapter 2
  worked examples: reduced stiffness [Q] of the unidirectional lamina
  (E1 = 181 GPa, E2 = 10.3 GPa, nu12 = 0.28, G12 = 7.17 GPa) and the
  transformed reduced stiffness [Qbar] of a 60 degree angle lamina.
* Tsai & Hahn, Introduction to Composite Materials, Technomic 1980: the
  invariants U1..U5 of T300/5208 (same constants).

The published figures carry four significant digits; they are compared with
a relative tolerance of 1e-3 per entry (1e-3 of the largest entry for entries
that are small next to it).
"""

import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from conftest import check_routines

_taviro = pytest.importorskip("_taviro")
lam = _taviro.lamina
TaviroError = getattr(_taviro, "__taviro_error")

FAST = settings(max_examples=60, deadline=None)

# T300/5208: E1, E2, E3, nu12, nu13, nu23, G12, G13, G23 (GPa).
T300 = np.array([181.0, 10.3, 10.3, 0.28, 0.28, 0.4, 7.17, 7.17, 3.7])

NYE_PAIRS = [(0, 0), (1, 1), (2, 2), (0, 1), (0, 2), (1, 2)]


def F(x, dtype=np.float64):
    return np.asfortranarray(np.array(x, dtype=dtype))


def message(eh):
    return eh.errstring.tobytes().decode()


def assert_reported(eh, text, code=-2):
    assert int(eh.errstat) == code
    assert message(eh) == text.ljust(80)


def ply_compliance(p):
    """6 x 6 Nye compliance of an orthotropic ply, built from its constants."""
    E1, E2, E3, n12, n13, n23, G12, G13, G23 = p
    s = np.zeros((6, 6))
    s[0, 0], s[1, 1], s[2, 2] = 1 / E1, 1 / E2, 1 / E3
    s[0, 1] = s[1, 0] = -n12 / E1
    s[0, 2] = s[2, 0] = -n13 / E1
    s[1, 2] = s[2, 1] = -n23 / E2
    s[3, 3], s[4, 4], s[5, 5] = 1 / G12, 1 / G13, 1 / G23
    return s


def nye_to_tensor(c):
    t = np.zeros((3, 3, 3, 3))
    for I, (i, j) in enumerate(NYE_PAIRS):
        for J, (k, l) in enumerate(NYE_PAIRS):
            for a, b in ((i, j), (j, i)):
                for e, f in ((k, l), (l, k)):
                    t[a, b, e, f] = c[I, J]
    return t


def tensor_to_nye(t):
    return np.array([[t[i, j, k, l] for (k, l) in NYE_PAIRS] for (i, j) in NYE_PAIRS])


def rotz(deg):
    c, s = np.cos(np.radians(deg)), np.sin(np.radians(deg))
    return np.array([[c, -s, 0.0], [s, c, 0.0], [0.0, 0.0, 1.0]])


def rotated_stiffness(c, deg):
    """Nye stiffness of a ply whose material axes are turned by deg about z."""
    r = rotz(deg)
    return tensor_to_nye(np.einsum("ia,jb,kc,ld,abcd->ijkl", r, r, r, r, nye_to_tensor(c)))


@st.composite
def plies(draw):
    """Transversely isotropic plies in GPa (shear moduli above 1, so that the
    9-value form is never taken for the reordered one)."""
    E1 = draw(st.floats(5.0, 300.0))
    E2 = draw(st.floats(3.0, E1))
    nu12 = draw(st.floats(0.05, 0.45))
    nu23 = draw(st.floats(0.05, 0.45))
    G12 = draw(st.floats(1.5, 20.0))
    return np.array([E1, E2, E2, nu12, nu12, nu23, G12, G12, E2 / (2 * (1 + nu23))])


angles = st.floats(-360.0, 360.0, allow_nan=False)


# ----------------------------------------------------------------- module

ROUTINES = [
    "nyenotation", "voigtnotation", "cyclicnotation", "cauchynotation",
    "flipvoigtnyenotation", "flipvoigtcyclicnotation", "getvoigtstiffnessfromtensor",
    "gettensorfromvoigtstiffness", "gettensorcomponents", "getnyeproperties",
    "getnyestiffnessmatrix", "getnyecompliancematrix", "getgeneralizednyeonaxissc",
    "getinvariantsfromreducedstiffness", "getnyetransformationmatrix", "getnyeoffaxissc",
    "getarbitrarybasesc", "getreducednyestiffnessmatrix",
]


def test_signatures_and_order():
    check_routines("lamina", ROUTINES)


# ------------------------------------------------------------- notations

Q_UNSYM = F([[1.0, 4.0, 5.0], [40.0, 2.0, 6.0], [50.0, 60.0, 3.0]])


@pytest.mark.parametrize(
    "name, expected",
    [
        ("nyenotation", [1, 2, 3, 4, 5, 6]),
        ("voigtnotation", [1, 2, 3, 6, 5, 4]),
        ("cyclicnotation", [1, 2, 3, 4, 6, 5]),
    ],
)
def test_vector_from_tensor_reads_the_upper_triangle(name, expected):
    assert np.array_equal(getattr(lam, name)(Q_UNSYM), expected)


def test_cauchy_of_voigt_returns_the_symmetric_tensor():
    q = F([[1.0, 4.0, 5.0], [4.0, 2.0, 6.0], [5.0, 6.0, 3.0]])
    assert np.array_equal(lam.cauchynotation(lam.voigtnotation(q)), q)


def test_flip_voigt_nye_vector_and_unsymmetric_matrix():
    v = F(np.arange(1.0, 7.0).reshape(6, 1))
    once = lam.flipvoigtnyenotation(v, 1)
    assert once.ravel().tolist() == [1, 2, 3, 6, 5, 4]
    assert np.array_equal(lam.flipvoigtnyenotation(once, 1), v)

    m = np.zeros((6, 6))
    m[3, 4], m[4, 5] = 45.0, 56.0
    fm = lam.flipvoigtnyenotation(F(m), 6)
    assert fm[5, 4] == 45.0 and fm[4, 3] == 56.0 and np.count_nonzero(fm) == 2


VOIGT = np.array([11.0, 22.0, 33.0, 23.0, 13.0, 12.0])
CYCLIC = np.array([11.0, 22.0, 33.0, 12.0, 23.0, 13.0])


@pytest.mark.parametrize(
    "vin, direction, vout",
    [
        (VOIGT, -1, CYCLIC), (VOIGT, 2, CYCLIC), (CYCLIC, 1, VOIGT), (CYCLIC, -2, VOIGT),
        (VOIGT, 0, VOIGT), (VOIGT, 3, VOIGT), (VOIGT, -6, VOIGT),
        # The extremes of a 32-bit shift (2**31 - 1 and -2**31 are both 1 mod 3).
        (CYCLIC, 2**31 - 1, VOIGT), (CYCLIC, -(2**31), VOIGT),
    ],
)
def test_flip_voigt_cyclic_vector(vin, direction, vout):
    assert np.array_equal(lam.flipvoigtcyclicnotation(F(vin.reshape(6, 1)), 1, direction).ravel(), vout)


def test_flip_voigt_cyclic_matrix_permutes_rows_and_columns_alike():
    rng = np.random.default_rng(1)
    m = rng.normal(size=(6, 6))
    p = [0, 1, 2, 5, 3, 4]  # Voigt -> cyclic
    assert np.array_equal(lam.flipvoigtcyclicnotation(F(m), 6, -1), m[np.ix_(p, p)])
    back = lam.flipvoigtcyclicnotation(lam.flipvoigtcyclicnotation(F(m), 6, -1), 6, 1)
    assert np.array_equal(back, m)


@pytest.mark.parametrize(
    "call, text",
    [
        (lambda: lam.flipvoigtnyenotation(F(np.ones((6, 3))), 3),
         "Unsupported extents of Q in FlipVoigtNyeNotation"),
        (lambda: lam.flipvoigtcyclicnotation(F(np.ones((6, 2))), 2, 1),
         "Unsupported extents of Q inFlipVoigtCyclicNotation"),
    ],
)
def test_flip_with_unsupported_extent_reports_and_leaves_result(errors, call, text):
    assert np.count_nonzero(call()) == 0
    assert_reported(errors, text)


def test_flip_refuses_an_array_of_the_wrong_extent():
    with pytest.raises(ValueError):
        lam.flipvoigtnyenotation(F(np.ones((6, 1))), 6)


def test_voigt_stiffness_from_isotropic_tensor():
    lm, mu = 3.0, 2.0
    d = np.eye(3)
    t = (lm * np.einsum("ij,kl->ijkl", d, d)
         + mu * (np.einsum("ik,jl->ijkl", d, d) + np.einsum("il,jk->ijkl", d, d)))
    want = np.zeros((6, 6))
    want[:3, :3] = lm
    want[np.diag_indices(3)] = lm + 2 * mu
    want[3, 3] = want[4, 4] = want[5, 5] = mu
    assert np.array_equal(lam.getvoigtstiffnessfromtensor(F(t)), want)


def test_tensor_from_voigt_has_minor_symmetries_and_round_trips():
    rng = np.random.default_rng(2)
    c = rng.normal(size=(6, 6))
    t = lam.gettensorfromvoigtstiffness(F(c))
    assert t[1, 0, 0, 0] == t[0, 1, 0, 0] == c[5, 0]
    assert np.array_equal(t, t.transpose(1, 0, 2, 3))
    assert np.array_equal(t, t.transpose(0, 1, 3, 2))
    assert np.array_equal(lam.getvoigtstiffnessfromtensor(t), c)


@pytest.mark.parametrize(
    "tv, kwargs, expected",
    [
        ([1.0, 2.0, 3.0], {}, (1, 2, 0, 3, 0, 0)),
        ([1.0, 2.0, 3.0], {"shearfactor": 0.5}, (1, 2, 0, 1.5, 0, 0)),
        ([1.0, 2.0, 3.0, 4.0], {}, (1, 2, 3, 4, 0, 0)),
        ([1.0, 2.0, 3.0, 4.0, 5.0, 6.0], {"shearfactor": 0.5}, (1, 2, 3, 3, 2.5, 2)),
        ([1.0, 2.0, 3.0, 4.0, 5.0, 6.0], {"nvoigt": 3}, (1, 2, 0, 3, 0, 0)),
    ],
)
def test_tensor_components(tv, kwargs, expected):
    assert lam.gettensorcomponents(F(tv), **kwargs) == pytest.approx(expected)


@pytest.mark.parametrize("n", [1, 2, 5])
def test_tensor_components_refuses_counts_that_hold_fewer_than_six(errors, n):
    assert lam.gettensorcomponents(F(np.arange(1.0, n + 1))) == (0,) * 6
    assert_reported(errors, "Unsupported number of components in GetTensorComponents")


# ------------------------------------------------------- property expansion

@pytest.mark.parametrize(
    "elastic, expected",
    [
        ([70000.0, 0.3], [70000.0] * 3 + [0.3] * 3 + [70000.0 / 2.6] * 3),
        ([140000.0, 10000.0, 0.3, 0.45, 5000.0],
         [140000.0, 10000.0, 10000.0, 0.3, 0.3, 0.45, 5000.0, 5000.0, 10000.0 / 2.9]),
        ([140000.0, 10000.0, 5000.0, 3500.0, 0.3],
         [140000.0, 10000.0, 10000.0, 0.3, 0.3, 10000.0 / 7000.0 - 1.0, 5000.0, 5000.0, 3500.0]),
        ([140000.0, 10000.0, 5000.0, 0.0, 0.3],
         [140000.0, 10000.0, 10000.0, 0.3, 0.3, 0.0, 5000.0, 5000.0, 5000.0]),
        (list(T300), list(T300)),
        (list(T300[[0, 1, 2, 6, 7, 8, 3, 4, 5]]), list(T300)),
        ([140000.0, 10000.0, 10000.0, 5000.0, 5000.0, 3500.0, 0.3, 0.3, 0.45],
         [140000.0, 10000.0, 10000.0, 0.3, 0.3, 0.45, 5000.0, 5000.0, 3500.0]),
        # Moduli in units that make them at most 1 are misread as ratios.
        ([0.181, 0.0103, 0.0103, 0.28, 0.28, 0.4, 0.00717, 0.00717, 0.0037],
         [0.181, 0.0103, 0.0103, 0.00717, 0.00717, 0.0037, 0.28, 0.28, 0.4]),
    ],
)
def test_getnyeproperties(elastic, expected):
    assert lam.getnyeproperties(F(elastic)) == pytest.approx(expected, rel=1e-14)


def test_getnyeproperties_unsupported_count(errors):
    assert np.count_nonzero(lam.getnyeproperties(F([1.0, 2.0, 3.0]))) == 0
    assert_reported(errors, "Unsupported input in GetNyeProperties")


# ------------------------------------------------- on-axis stiffness

def four_digits(x):
    return np.vectorize(lambda v: float(f"{v:.4g}"))(np.asarray(x, float))


def textbook_q(E1, E2, nu12, G12):
    """Reduced stiffness of an orthotropic lamina (Kaw eq. 2.93)."""
    d = 1.0 - nu12 * nu12 * E2 / E1
    return np.array([[E1 / d, nu12 * E2 / d, 0.0], [nu12 * E2 / d, E2 / d, 0.0], [0.0, 0.0, G12]])


def textbook_qbar(q, deg):
    """[Qbar] = [T]^-1 [Q] [R] [T] [R]^-1 (Kaw eq. 2.103), written out here
    independently of the library."""
    c, s = np.cos(np.radians(deg)), np.sin(np.radians(deg))
    t = np.array([[c * c, s * s, 2 * s * c], [s * s, c * c, -2 * s * c], [-s * c, s * c, c * c - s * s]])
    r = np.diag([1.0, 1.0, 2.0])
    return np.linalg.inv(t) @ q @ r @ t @ np.linalg.inv(r)


KAW_Q = [[181.8, 2.897, 0.0], [2.897, 10.35, 0.0], [0.0, 0.0, 7.17]]
KAW_QBAR60 = [[23.65, 32.46, 20.05], [32.46, 109.4, 54.19], [20.05, 54.19, 36.74]]
TSAI_HAHN_U = [76.37, 85.73, 19.71, 22.61, 26.88]


def test_published_figures_are_the_rounded_lamination_theory():
    # The printed four-digit figures against an independent computation from
    # the stated ply constants of T300/5208.
    q = textbook_q(181.0, 10.3, 0.28, 7.17)
    assert np.array_equal(four_digits(q), KAW_Q)
    assert np.array_equal(four_digits(textbook_qbar(q, 60.0)), KAW_QBAR60)
    q11, q22, q12, q66 = q[0, 0], q[1, 1], q[0, 1], q[2, 2]
    u = [(3 * q11 + 3 * q22 + 2 * q12 + 4 * q66) / 8, (q11 - q22) / 2, (q11 + q22 - 2 * q12 - 4 * q66) / 8,
         (q11 + q22 + 6 * q12 - 4 * q66) / 8, (q11 + q22 - 2 * q12 + 4 * q66) / 8]
    assert np.array_equal(four_digits(u), TSAI_HAHN_U)
    # And the library against the same computation, to rounding.
    assert np.allclose(lam.getnyestiffnessmatrix(F(T300), 3), q, rtol=1e-13, atol=1e-13)
    assert np.allclose(lam.getnyeoffaxissc(60.0, F(T300), 3, 1), textbook_qbar(q, 60.0), rtol=1e-12, atol=1e-12)
    assert np.allclose(lam.getinvariantsfromreducedstiffness(F(T300)), u, rtol=1e-13, atol=0.0)


def test_kaw_reduced_stiffness():
    # Kaw, chapter 2: Q11 = 181.8, Q12 = 2.897, Q22 = 10.35, Q66 = 7.17 GPa.
    q = lam.getnyestiffnessmatrix(F(T300), 3)
    kaw = np.array([[181.8, 2.897, 0.0], [2.897, 10.35, 0.0], [0.0, 0.0, 7.17]])
    assert np.allclose(q, kaw, rtol=1e-3, atol=0.0)


@given(plies())
@FAST
def test_stiffness_is_inverse_of_engineering_compliance(p):
    s = ply_compliance(p)
    c6 = lam.getnyestiffnessmatrix(F(p), 6)
    assert np.allclose(c6, np.linalg.inv(s), rtol=1e-9, atol=1e-9 * c6.max())
    c4 = lam.getnyestiffnessmatrix(F(p), 4)
    assert np.allclose(c4, c6[:4, :4], rtol=1e-12, atol=0.0)
    q = lam.getnyestiffnessmatrix(F(p), 3)
    s2 = s[np.ix_([0, 1, 3], [0, 1, 3])]
    assert np.allclose(q, np.linalg.inv(s2), rtol=1e-9, atol=1e-9 * q.max())
    for n in (3, 4, 6):
        assert np.allclose(lam.getnyecompliancematrix(F(p), n) @ lam.getnyestiffnessmatrix(F(p), n),
                           np.eye(n), atol=1e-9)


def test_plane_stress_form_of_the_full_matrices():
    c = lam.getnyestiffnessmatrix(F(T300), 6, psflag=0)
    q = lam.getnyestiffnessmatrix(F(T300), 3)
    assert np.count_nonzero(c) == 5
    assert np.array_equal(c[np.ix_([0, 1, 3], [0, 1, 3])], q)
    s = lam.getnyecompliancematrix(F(T300), 4, psflag=0)
    assert np.count_nonzero(s) == 5 and s[2, 2] == 0.0
    assert np.allclose(s[np.ix_([0, 1, 3], [0, 1, 3])], np.linalg.inv(q), rtol=1e-12)


@pytest.mark.parametrize(
    "name, text",
    [
        ("getnyestiffnessmatrix", "Unsupported dimension in GetNyeStiffnessMatrix"),
        ("getnyecompliancematrix", "Unsupported dimension in GetNyeComplianceMatrix"),
    ],
)
def test_unsupported_dimension(errors, name, text):
    r = getattr(lam, name)(F(T300), 5)
    assert r.shape == (5, 5) and np.count_nonzero(r) == 0
    assert_reported(errors, text)


# ----------------------------------------------- generalized on-axis form

@pytest.mark.parametrize("ntens", [3, 4, 6])
def test_generalized_from_nine_values(errors, ntens):
    c = lam.getnyestiffnessmatrix(F(T300), ntens)
    assert np.array_equal(lam.getgeneralizednyeonaxissc(F(T300), ntens, 1), c)
    s = lam.getgeneralizednyeonaxissc(F(T300), ntens, 0)
    assert np.allclose(s, np.linalg.inv(c), rtol=1e-10, atol=1e-14)
    assert int(errors.errstat) == 0


def test_generalized_from_short_and_twelve_value_forms():
    iso = F([70000.0, 0.3])
    assert np.allclose(lam.getgeneralizednyeonaxissc(iso, 6, 1),
                       lam.getnyestiffnessmatrix(lam.getnyeproperties(iso), 6), rtol=1e-14)
    p = T300
    nu = [p[3] * p[1] / p[0], p[4] * p[2] / p[0], p[5] * p[2] / p[1]]
    twelve = F(list(p) + nu)
    assert np.allclose(lam.getgeneralizednyeonaxissc(twelve, 6, 1),
                       lam.getnyestiffnessmatrix(F(p), 6), rtol=1e-13)


PLANE, OUT = [0, 1, 3], [2, 4, 5]  # (11, 22, 12) and (33, 13, 23) in Nye order


def condensed(c):
    """Plane-stress stiffness of a 6 x 6 stiffness: C_pp - C_pq C_qq^-1 C_qp."""
    return c[np.ix_(PLANE, PLANE)] - c[np.ix_(PLANE, OUT)] @ np.linalg.solve(c[np.ix_(OUT, OUT)],
                                                                              c[np.ix_(OUT, PLANE)])


def packed(c):
    return F([c[i, j] for j in range(6) for i in range(j + 1)])


def test_generalized_from_full_matrix_is_symmetrised_unless_asked():
    rng = np.random.default_rng(3)
    m = rng.uniform(1.0, 2.0, size=(6, 6)) + 10 * np.eye(6)
    flat = F(m.ravel(order="F"))
    assert np.allclose(lam.getgeneralizednyeonaxissc(flat, 6, 1), 0.5 * (m + m.T), rtol=1e-15)
    assert np.array_equal(lam.getgeneralizednyeonaxissc(flat, 6, 1, unsymm=1), m)
    assert np.array_equal(lam.getgeneralizednyeonaxissc(flat, 4, 1, unsymm=True), m[:4, :4])
    # Plane stress condenses the matrix as given with unsymm, its symmetric
    # part otherwise (symmetrised before the condensation, not after).
    plane = lam.getgeneralizednyeonaxissc(flat, 6, 1, psflag=0, unsymm=True)
    np.testing.assert_allclose(plane[np.ix_(PLANE, PLANE)], condensed(m), rtol=1e-13)
    assert np.count_nonzero(plane) == 9
    sym = lam.getgeneralizednyeonaxissc(flat, 3, 1)
    np.testing.assert_allclose(sym, condensed(0.5 * (m + m.T)), rtol=1e-13)
    assert np.array_equal(sym, sym.T)
    after = condensed(m)
    assert np.abs(sym - 0.5 * (after + after.T)).max() > 1e-6 * np.abs(sym).max()


def test_generalized_from_packed_triangle():
    m = np.arange(1.0, 37.0).reshape(6, 6)
    sym = np.triu(m) + np.triu(m, 1).T
    assert np.array_equal(lam.getgeneralizednyeonaxissc(packed(sym), 6, 1), sym)
    # ntens 3 condenses the 33, 13 and 23 rows and columns out of the 6 x 6.
    q = lam.getgeneralizednyeonaxissc(packed(sym), 3, 1)
    np.testing.assert_allclose(q, condensed(sym), rtol=1e-12, atol=1e-13 * np.abs(sym).max())
    assert np.array_equal(q, q.T)


NINE_VALUES = [T300, np.array([140e3, 10e3, 10e3, 0.3, 0.3, 0.45, 5000.0, 5000.0, 3500.0]),
               np.array([140e3, 9e3, 12e3, 0.3, 0.25, 0.45, 5000.0, 4500.0, 3500.0]),
               lam.getnyeproperties(F([70e3, 0.33]))]


@pytest.mark.parametrize("props", NINE_VALUES)
def test_plane_stress_of_a_full_stiffness_is_the_nine_value_form(errors, props):
    """The same ply as 9 constants, 21 packed and 36 values gives one
    plane-stress stiffness: the inverse of the (11, 22, 12) block of the
    compliance built from the constants; the compliance is that block."""
    s = ply_compliance(props)
    want = np.linalg.inv(s[np.ix_(PLANE, PLANE)])
    full = lam.getgeneralizednyeonaxissc(F(props), 6, 1)
    for form in (F(props), packed(full), F(full.ravel(order="F"))):
        np.testing.assert_allclose(lam.getgeneralizednyeonaxissc(form, 3, 1), want, rtol=1e-12,
                                   atol=1e-13 * want.max())
        np.testing.assert_allclose(lam.getgeneralizednyeonaxissc(form, 3, 0), s[np.ix_(PLANE, PLANE)], rtol=1e-12,
                                   atol=1e-13 * s.max())
        for ntens in (4, 6):
            got = lam.getgeneralizednyeonaxissc(form, ntens, 1, psflag=0)
            np.testing.assert_allclose(got[np.ix_([0, 1, 3], [0, 1, 3])], want, rtol=1e-12, atol=1e-13 * want.max())
            assert np.count_nonzero(got) == np.count_nonzero(want)
        # The readers: invariants of the reduced stiffness and the plane law.
        np.testing.assert_allclose(lam.getinvariantsfromreducedstiffness(form),
                                   lam.getinvariantsfromreducedstiffness(F(props)), rtol=1e-12)
        strain = F([1e-3, -4e-4, 2e-3])
        np.testing.assert_allclose(_taviro.elasticity.getstressfromorthotropicelasticity(strain, form, 2),
                                   want @ strain, rtol=1e-12, atol=1e-13 * want.max() * 1e-3)
    assert int(errors.errstat) == 0


def test_porosity_material_in_plane_stress_from_a_full_stiffness():
    """umat_porosity, 3 components, strain (1e-3, 0, 0): the ply as 9
    constants, 21 or 36 values gives (140.906, 3.019, 0) MPa (the plane-strain
    block would give 143.351, 5.585)."""
    props = NINE_VALUES[1]
    full = lam.getgeneralizednyeonaxissc(F(props), 6, 1)
    for form in (props, packed(full), full.ravel(order="F")):
        out = _taviro.toplevel.umat_porosity(
            F(np.zeros(3)), F([0.0]), 0.0, 0.0, 0.0, 0.0, F(np.zeros(3)), F(np.zeros(3)), 0.0, F(np.zeros(3)),
            F([1e-3, 0.0, 0.0]), F([0.0, 0.0]), 1.0, 293.0, 0.0, F([0.0]), F([0.0]), "MAT", 2, 1, F(form),
            F(np.zeros(3)), F(np.eye(3)), 1.0, 1.0, F(np.eye(3)), F(np.eye(3)), 1, 1, 1, 1, 1)
        np.testing.assert_allclose(out[0], [140.906, 3.019, 0.0], atol=5e-4)


def test_plane_stress_of_a_stiffness_without_transverse_terms(errors):
    """A singular 33-13-23 block: the inverse reports it and the in-plane
    block stays as given."""
    c = np.diag([1.0, 2.0, 0.0, 4.0, 0.0, 0.0])
    c[0, 1] = c[1, 0] = 0.5
    assert np.array_equal(lam.getgeneralizednyeonaxissc(packed(c), 3, 1), c[np.ix_(PLANE, PLANE)])
    assert_reported(errors, "Matrix inverse becomes numerically singular!")


@pytest.mark.parametrize(
    "props, ntens",
    [(np.ones(7), 6), (np.ones(37), 6), (np.zeros(36), 6), (T300, 5), (T300, 2)],
)
def test_generalized_unsupported(errors, props, ntens):
    r = lam.getgeneralizednyeonaxissc(F(props), ntens, 0)
    assert r.shape == (ntens, ntens) and np.count_nonzero(r) == 0
    assert_reported(errors, "Unsupported number of properties or dimensions in GetGeneralizedNyeOnAxisSC.")


def test_generalized_compliance_of_plane_stress_six_by_six_is_singular(errors):
    lam.getgeneralizednyeonaxissc(F(T300), 6, 0, psflag=0)
    assert_reported(errors, "Matrix inverse becomes numerically singular!")


# ------------------------------------------------------------- invariants

def test_tsai_hahn_invariants_of_t300_5208():
    # Tsai & Hahn: U1..U5 = 76.37, 85.73, 19.71, 22.61, 26.88 GPa.
    u = lam.getinvariantsfromreducedstiffness(F(T300))
    assert np.allclose(u, [76.37, 85.73, 19.71, 22.61, 26.88], rtol=1e-3, atol=0.0)


@given(plies())
@FAST
def test_invariant_identities(p):
    u = lam.getinvariantsfromreducedstiffness(F(p))
    assert u[0] - u[3] == pytest.approx(2 * u[4], rel=1e-12)
    iso = lam.getinvariantsfromreducedstiffness(F([p[0], p[3]]))
    assert abs(iso[1]) <= 1e-14 * iso[0]


@given(plies(), angles)
@FAST
def test_tsai_pagano_form_of_the_rotated_stiffness(p, deg):
    U1, U2, U3, U4, U5 = lam.getinvariantsfromreducedstiffness(F(p))
    t = np.radians(deg)
    c2, c4, s2, s4 = np.cos(2 * t), np.cos(4 * t), np.sin(2 * t), np.sin(4 * t)
    want = np.array([
        [U1 + U2 * c2 + U3 * c4, U4 - U3 * c4, U2 / 2 * s2 + U3 * s4],
        [U4 - U3 * c4, U1 - U2 * c2 + U3 * c4, U2 / 2 * s2 - U3 * s4],
        [U2 / 2 * s2 + U3 * s4, U2 / 2 * s2 - U3 * s4, U5 - U3 * c4],
    ])
    got = lam.getnyeoffaxissc(deg, F(p), 3, 1)
    assert np.allclose(got, want, rtol=0.0, atol=1e-12 * U1)


# ---------------------------------------------------- transformation matrix

def nye(s):
    return np.array([s[i, j] for i, j in NYE_PAIRS])


@pytest.mark.parametrize("tdim", [3, 6])
@pytest.mark.parametrize("tflag", [0, 1])
def test_transformation_at_zero_is_identity(tdim, tflag):
    assert np.array_equal(lam.getnyetransformationmatrix(0.0, tdim, 0, tflag), np.eye(tdim))


@given(st.floats(-7.0, 7.0))
@FAST
def test_transformation_matrix_rotates_stress_and_strain(x):
    rng = np.random.default_rng(4)
    s = rng.normal(size=(3, 3))
    s = s + s.T
    r = rotz(np.degrees(x))
    turned = r.T @ s @ r  # components in the frame turned by x about 3
    t6 = lam.getnyetransformationmatrix(x, 6, 0, 0)
    assert np.allclose(t6 @ nye(s), nye(turned), atol=1e-12)
    t3 = lam.getnyetransformationmatrix(x, 3, 0, 0)
    assert np.allclose(t3, t6[np.ix_([0, 1, 3], [0, 1, 3])], atol=1e-15)
    # Engineering strain: shear doubled.
    e6 = lam.getnyetransformationmatrix(x, 6, 0, 1)
    g = np.array([1, 1, 1, 2, 2, 2.0])
    assert np.allclose(e6 @ (g * nye(s)), g * nye(turned), atol=1e-12)
    # The sense of ttype, and the inverse.
    assert np.allclose(lam.getnyetransformationmatrix(x, 6, 1, 0), lam.getnyetransformationmatrix(-x, 6, 0, 0),
                       atol=1e-15)
    assert np.allclose(t6 @ lam.getnyetransformationmatrix(-x, 6, 0, 0), np.eye(6), atol=1e-12)


def test_transformation_matrix_errors(errors):
    assert np.count_nonzero(lam.getnyetransformationmatrix(0.3, 4, 0, 0)) == 0
    assert_reported(errors, "False input for TType in GetNyeTransformationMatrix")
    errors.rsxerr(True)
    t = lam.getnyetransformationmatrix(0.3, 3, 7, 0)
    assert np.array_equal(t, lam.getnyetransformationmatrix(0.3, 3, 1, 0))
    assert_reported(errors, "False input for TType in GetNyeTransformationMatrix")
    errors.rsxerr(True)
    t = lam.getnyetransformationmatrix(0.3, 6, 0, 2)
    assert_reported(errors, "False input for TFlag in GetNyeTransformationMatrix")
    full = lam.getnyetransformationmatrix(0.3, 6, 0, 0)
    coupling = np.zeros((6, 6), bool)
    coupling[[0, 1], 3] = coupling[3, [0, 1]] = True
    assert np.all(t[coupling] == 0.0) and np.array_equal(t[~coupling], full[~coupling])


# ---------------------------------------------------------- off-axis ply

def test_kaw_sixty_degree_lamina():
    # Kaw, chapter 2: [Qbar] of a 60 degree T300/5208 lamina, GPa.
    kaw = np.array([[23.65, 32.46, 20.05], [32.46, 109.4, 54.19], [20.05, 54.19, 36.74]])
    assert np.allclose(lam.getnyeoffaxissc(60.0, F(T300), 3, 1), kaw, rtol=1e-3, atol=0.0)


@pytest.mark.parametrize("ntens", [3, 6])
@pytest.mark.parametrize("scflag", [0, 1])
def test_off_axis_at_zero_and_ninety(ntens, scflag):
    on = (lam.getnyestiffnessmatrix if scflag else lam.getnyecompliancematrix)(F(T300), ntens)
    assert np.allclose(lam.getnyeoffaxissc(0.0, F(T300), ntens, scflag), on, rtol=1e-15, atol=0.0)
    ninety = lam.getnyeoffaxissc(90.0, F(T300), ntens, scflag)
    assert ninety[0, 0] == pytest.approx(on[1, 1], rel=1e-12)
    assert ninety[1, 1] == pytest.approx(on[0, 0], rel=1e-12)


@given(plies(), angles)
@FAST
def test_off_axis_matches_tensor_rotation(p, deg):
    c = lam.getnyestiffnessmatrix(F(p), 6)
    got = lam.getnyeoffaxissc(deg, F(p), 6, 1)
    assert np.allclose(got, rotated_stiffness(c, deg), rtol=0.0, atol=1e-11 * c.max())
    s = lam.getnyeoffaxissc(deg, F(p), 6, 0)
    assert np.allclose(s @ got, np.eye(6), atol=1e-9)
    s3 = lam.getnyeoffaxissc(deg, F(p), 3, 0)
    assert np.allclose(s3 @ lam.getnyeoffaxissc(deg, F(p), 3, 1), np.eye(3), atol=1e-9)


def test_off_axis_errors(errors):
    r = lam.getnyeoffaxissc(30.0, F(T300), 4, 1)
    assert r.shape == (4, 4) and np.count_nonzero(r) == 0
    assert_reported(errors, "Unsupported dimension in GetNyeStiffnessMatrixOff")
    errors.rsxerr(True)
    lam.getnyeoffaxissc(30.0, F(T300), 3, 2)
    assert_reported(errors, "False input for TFlag in GetNyeTransformationMatrix")


# ---------------------------------------------------------- arbitrary base

def base_of(deg):
    """Columns: the x and y axes of a frame turned by -deg from the material axes."""
    return F(rotz(deg).T)


def test_arbitrary_base_with_identity_returns_input():
    c = lam.getnyestiffnessmatrix(F(T300), 6)
    for ntflag in (0, 1, 2):
        assert np.allclose(lam.getarbitrarybasesc(F(c), F(np.eye(3)), 1, ntflag), c, rtol=1e-15, atol=0.0)


@given(plies(), angles)
@FAST
def test_arbitrary_base_turned_about_the_normal_is_the_off_axis_ply(p, deg):
    c = lam.getnyestiffnessmatrix(F(p), 6)
    s = lam.getnyecompliancematrix(F(p), 6)
    got_c = lam.getarbitrarybasesc(F(c), base_of(deg), 1, 0)
    got_s = lam.getarbitrarybasesc(F(s), base_of(deg), 0, 0)
    assert np.allclose(got_c, lam.getnyeoffaxissc(deg, F(p), 6, 1), rtol=0.0, atol=1e-11 * c.max())
    assert np.allclose(got_s, lam.getnyeoffaxissc(deg, F(p), 6, 0), rtol=0.0, atol=1e-11 * s.max())


def test_arbitrary_base_general_rotation_and_other_orders():
    rng = np.random.default_rng(5)
    q, _ = np.linalg.qr(rng.normal(size=(3, 3)))
    c = lam.getnyestiffnessmatrix(F(T300), 6)
    got = lam.getarbitrarybasesc(F(c), F(q), 1, 0)
    # Frame of the columns of q: C' = q^T-rotation of the tensor.
    want = tensor_to_nye(np.einsum("ai,bj,ck,dl,abcd->ijkl", q, q, q, q, nye_to_tensor(c)))
    assert np.allclose(got, want, atol=1e-11 * c.max())
    s = np.linalg.inv(c)
    assert np.allclose(lam.getarbitrarybasesc(F(s), F(q), 0, 0) @ got, np.eye(6), atol=1e-9)
    # Voigt (ntflag 1) and cyclic (ntflag 2) in, same order out.
    for ntflag, perm in ((1, [0, 1, 2, 5, 4, 3]), (2, [0, 1, 2, 3, 5, 4])):
        p = np.ix_(perm, perm)
        assert np.allclose(lam.getarbitrarybasesc(F(c[p]), F(q), 1, ntflag), got[p], rtol=1e-14, atol=0.0)


# ---------------------------------------------------- reduced plane stiffness

@pytest.mark.parametrize("plflag, kept", [(1, [0, 1, 3]), (2, [1, 2, 5]), (3, [0, 2, 4])])
def test_reduced_stiffness_of_a_plane(plflag, kept):
    p = T300
    c = lam.getnyestiffnessmatrix(F(p), 6)
    qs = lam.getreducednyestiffnessmatrix(F(c), plflag)
    # The normal stress out of the plane vanishes: inverse of the compliance
    # restricted to the plane (the ply's shears are uncoupled).
    assert np.allclose(qs, np.linalg.inv(ply_compliance(p)[np.ix_(kept, kept)]), rtol=1e-10, atol=1e-12)


@pytest.mark.parametrize("plflag", [1, 2, 3, 0, 9])
def test_reduced_stiffness_of_an_isotropic_solid(plflag):
    E, nu = 70000.0, 0.3
    c = lam.getnyestiffnessmatrix(lam.getnyeproperties(F([E, nu])), 6)
    qs = lam.getreducednyestiffnessmatrix(F(c), plflag)
    assert qs[0, 0] == pytest.approx(E / (1 - nu**2), rel=1e-12)
    assert qs[1, 1] == pytest.approx(E / (1 - nu**2), rel=1e-12)


def test_reduced_stiffness_default_is_the_11_22_12_plane():
    c = lam.getnyestiffnessmatrix(F(T300), 6)
    assert np.array_equal(lam.getreducednyestiffnessmatrix(F(c)), lam.getreducednyestiffnessmatrix(F(c), 1))
    assert np.allclose(lam.getreducednyestiffnessmatrix(F(c)), lam.getnyestiffnessmatrix(F(T300), 3),
                       rtol=1e-12)
