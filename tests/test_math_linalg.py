"""Dense linear algebra of `_taviro.math`.

numpy.linalg is the oracle on random general, symmetric and SPD matrices of
several orders; the library's own rules (error-record reports, the Cholesky
failure marker, the eigenvalue request by negative entries, the power
iteration residual rule, minors and cofactors) are checked on small fixtures
with known answers.  Illegal LAPACK arguments end the process: those run in
a child interpreter, which must print the LAPACK message and exit with 1.
"""
import itertools
import os
import subprocess
import sys

import numpy as np
import pytest

from conftest import check_routines

_taviro = pytest.importorskip("_taviro")
tm = _taviro.math
eh = _taviro.errorhandling

HUGE = np.finfo(np.float64).max
RNG = np.random.default_rng(7102)
SIZES = [1, 2, 3, 6, 10, 50]


def F(x):
    return np.asfortranarray(np.array(x, dtype=np.float64))


def general(n):
    return F(RNG.uniform(-1.0, 1.0, (n, n)) + n * np.eye(n))


def symmetric(n):
    a = RNG.uniform(-1.0, 1.0, (n, n))
    return F(a + a.T)


def spd(n):
    a = RNG.uniform(-1.0, 1.0, (n, n))
    return F(a @ a.T + n * np.eye(n))


def errstat():
    return int(eh.errstat)


def errmsg():
    return bytes(eh.errstring[()]).decode().rstrip()


ROUTINES = [
    "matrixinverse", "lufactdeterminant", "determinant", "matrixeigenvalues", "matrixeigenvectors",
    "singularvaluedecomposition", "choleskyfactorization", "generalmatrixproduct", "poweriteration",
    "conjucategradient", "vectormodalassurancecriterion", "matrixmodalassurancecriterion",
    "getprincipleminor", "getfirstminor", "getcofactor",
]


def test_signatures_and_order():
    check_routines("math", ROUTINES)


# ------------------------------------------------------------ numpy oracles

@pytest.mark.parametrize("n", SIZES)
def test_inverse_and_determinant_match_numpy(n):
    a = general(n)
    np.testing.assert_allclose(tm.matrixinverse(a), np.linalg.inv(a), rtol=1e-11, atol=1e-13)
    np.testing.assert_allclose(tm.lufactdeterminant(a), np.linalg.det(a), rtol=1e-11)
    assert errstat() == 0


@pytest.mark.parametrize("n", [1, 2, 3, 5, 6])
def test_cofactor_determinant_matches_numpy(n):
    a = general(n)
    assert tm.determinant(a) == pytest.approx(np.linalg.det(a), rel=1e-11)


def test_permanent_against_brute_force():
    a = F(RNG.uniform(-1, 1, (4, 4)))
    perm = sum(np.prod([a[i, p[i]] for i in range(4)]) for p in itertools.permutations(range(4)))
    assert tm.determinant(a, pdflag=1) == pytest.approx(perm, rel=1e-12)


@pytest.mark.parametrize("n", SIZES)
@pytest.mark.parametrize("kind", [symmetric, spd])
def test_symmetric_eigenproblem_matches_numpy(n, kind):
    a = kind(n)
    w_ref, v_ref = np.linalg.eigh(a, UPLO="U")
    scale = max(1.0, np.abs(w_ref).max())
    np.testing.assert_allclose(tm.matrixeigenvalues(a), w_ref, atol=1e-12 * scale)
    z, w = tm.matrixeigenvectors(a)
    np.testing.assert_allclose(w, w_ref, atol=1e-12 * scale)
    np.testing.assert_allclose(z.T @ z, np.eye(n), atol=1e-12)
    np.testing.assert_allclose(a @ z, z * w, atol=1e-11 * scale)
    # Eigenvectors of distinct eigenvalues agree with numpy's up to sign.
    gaps = np.diff(w_ref)
    if n == 1 or gaps.min() > 1e-6 * scale:
        np.testing.assert_allclose(np.abs(np.sum(z * v_ref, axis=0)), 1.0, atol=1e-8)


@pytest.mark.parametrize("shape", [(1, 1), (2, 3), (3, 2), (5, 1), (1, 4), (6, 6), (50, 20)])
def test_svd_matches_numpy(shape):
    m, n = shape
    a = F(RNG.uniform(-1, 1, shape))
    u, s, v = tm.singularvaluedecomposition(a)
    assert u.shape == (m, m) and s.shape == (m, n) and v.shape == (n, n)
    k = min(m, n)
    np.testing.assert_allclose(np.diag(s)[:k], np.linalg.svd(a, compute_uv=False), rtol=1e-12, atol=1e-14)
    off = s.copy()
    off[np.arange(k), np.arange(k)] = 0.0
    assert not off.any()
    np.testing.assert_allclose(u @ s @ v, a, atol=1e-12)
    np.testing.assert_allclose(u.T @ u, np.eye(m), atol=1e-12)
    np.testing.assert_allclose(v @ v.T, np.eye(n), atol=1e-12)


@pytest.mark.parametrize("n", SIZES)
def test_cholesky_matches_numpy(n):
    a = spd(n)
    a[np.tril_indices(n, -1)] += 100.0  # the strictly lower triangle is never read
    c = tm.choleskyfactorization(a)
    ref = np.linalg.cholesky(np.triu(a) + np.triu(a, 1).T).T
    np.testing.assert_allclose(np.triu(c), ref, rtol=1e-12, atol=1e-14)
    np.testing.assert_array_equal(np.tril(c, -1), np.tril(a, -1))


@pytest.mark.parametrize("sa,sb", [("N", "N"), ("n", "n"), ("T", "N"), ("t", "N"), ("N", "T"),
                                   ("C", "c"), ("t", "T")])
def test_general_matrix_product_of_square_operands(sa, sb):
    a, b, c = (F(RNG.uniform(-1, 1, (4, 4))) for _ in range(3))
    op = {"N": lambda x: x, "T": lambda x: x.T, "C": lambda x: x.T}
    ref = 1.5 * op[sa.upper()](a) @ op[sb.upper()](b) - 0.5 * c
    np.testing.assert_allclose(tm.generalmatrixproduct(1.5, a, b, -0.5, c, sa, sb), ref, atol=1e-13)


def test_general_matrix_product_rectangular():
    a = F(RNG.uniform(-1, 1, (3, 5)))
    b = F(RNG.uniform(-1, 1, (5, 2)))
    d = tm.generalmatrixproduct(1.0, a, b, 0.0, np.zeros((3, 2)), "N", "N")
    np.testing.assert_allclose(d, a @ b, atol=1e-14)


# ------------------------------------------------------ documented fixtures

def test_inverse_of_diagonal_and_singular():
    np.testing.assert_array_equal(tm.matrixinverse(F([[2, 0], [0, 4]])), [[0.5, 0], [0, 0.25]])
    assert errstat() == 0
    tm.matrixinverse(F([[1, 1], [1, 1]]))
    assert errstat() == -2
    assert errmsg() == "Matrix inverse becomes numerically singular!"


def test_row_major_input_is_not_modified():
    a = np.array([[4.0, 1.0], [2.0, 3.0]])
    keep = a.copy()
    inv = tm.matrixinverse(a)
    np.testing.assert_array_equal(a, keep)
    np.testing.assert_allclose(inv @ a, np.eye(2), atol=1e-15)


def test_lu_determinant_fixtures():
    assert tm.lufactdeterminant(F([[0, 1], [1, 0]])) == -1.0
    assert errstat() == 0
    assert tm.lufactdeterminant(F([[1, 2], [2, 4]])) == 0.0
    assert errstat() == -2 and errmsg() == "Singularity in LU-factorization computation"


@pytest.mark.parametrize("a,flag,expected", [
    ([[1, 2], [3, 4]], -1, -2.0),
    ([[1, 2], [3, 4]], 1, 10.0),
    ([[7.5]], -1, 7.5),
    (np.zeros((0, 0)), -1, 0.0),
    # Flag 2 weights the second term of every level by 2: 1*4 + 2*2*3.
    ([[1, 2], [3, 4]], 2, 16.0),
])
def test_cofactor_expansion_fixtures(a, flag, expected):
    assert tm.determinant(F(a), pdflag=flag) == expected


def test_eigenvalues_read_only_the_upper_triangle():
    np.testing.assert_allclose(tm.matrixeigenvalues(F([[2, 1], [1, 2]])), [1, 3], atol=1e-15)
    skew = F([[2, 1], [-50, 2]])
    np.testing.assert_allclose(tm.matrixeigenvalues(skew), [1, 3], atol=1e-15)


@pytest.mark.parametrize("given,returned", [
    ([-1, -1], [1, 3]),
    ([-0.5, -7], [1, 3]),
    ([0, -1], [0, -1]),
    ([np.nan, -1], [np.nan, -1]),
])
def test_eigenvalues_returned_only_when_all_entries_negative(given, returned):
    z, w = tm.matrixeigenvectors(F([[2, 1], [1, 2]]), eigvals=F(given))
    np.testing.assert_allclose(w, returned, atol=1e-15)
    np.testing.assert_allclose(np.abs(z), np.sqrt(0.5), atol=1e-15)


def test_svd_of_2x3_reproduces_input():
    a = F([[1, 2, 3], [4, 5, 6]])
    u, s, v = tm.singularvaluedecomposition(a)
    assert s.shape == (2, 3)
    assert s[0, 0] >= s[1, 1] >= 0
    assert s[0, 1] == s[0, 2] == s[1, 0] == s[1, 2] == 0
    np.testing.assert_allclose(u @ s @ v, a, atol=1e-13)


def test_cholesky_fixtures():
    c = tm.choleskyfactorization(F([[4, 2], [2, 3]]))
    assert c[0, 0] == 2.0 and c[0, 1] == 1.0 and c[1, 0] == 2.0
    assert c[1, 1] == pytest.approx(np.sqrt(2.0), rel=1e-15)
    c = tm.choleskyfactorization(F([[1, 2], [2, 1]]))
    assert (c == -HUGE).all()
    assert errstat() == 0
    assert tm.choleskyfactorization(np.zeros((0, 0))).shape == (0, 0)


def test_general_matrix_product_plain():
    a, b = F([[1, 2], [3, 4]]), F([[5, 6], [7, 8]])
    np.testing.assert_array_equal(tm.generalmatrixproduct(1.0, a, b, 0.0, np.zeros((2, 2)), "N", "N"), a @ b)


def test_power_iteration_negative_dominant_eigenvalue():
    lam, vec = tm.poweriteration(F([[-3, 0], [0, 1]]))
    assert lam == pytest.approx(-3.0, abs=1e-9)
    np.testing.assert_allclose(np.abs(vec), [1, 0], atol=1e-9)
    assert errstat() == 0


@pytest.mark.parametrize("n", [3, 6, 20])
def test_power_iteration_matches_numpy_on_spd(n):
    a = spd(n)
    w, v = np.linalg.eigh(a)
    lam, vec = tm.poweriteration(a, maxiter=100000, abstol=1e-13)
    assert lam == pytest.approx(w[-1], rel=1e-9)
    assert abs(vec @ v[:, -1]) == pytest.approx(1.0, abs=1e-6)


def test_power_iteration_without_steps():
    a = F([[2, 1], [1, 3]])
    start = F([1, 2])
    lam, vec = tm.poweriteration(a, maxiter=0, startvec=start)
    np.testing.assert_array_equal(vec, start)
    assert lam == start @ a @ start
    assert errstat() == -2 and errmsg() == "No convergence in von Mises eigenvalue computation"


def test_power_iteration_tolerance_of_one_runs_nothing():
    lam, vec = tm.poweriteration(F([[2, 1], [1, 3]]), abstol=1.0)
    np.testing.assert_array_equal(vec, [1, 1])
    assert lam == 7.0
    assert errstat() == 0


def test_power_iteration_nan_counts_as_no_convergence():
    lam, vec = tm.poweriteration(F([[np.nan, 0], [0, 1]]))
    assert np.isnan(lam)
    assert errstat() == -2


def test_power_iteration_empty_matrix():
    lam, vec = tm.poweriteration(np.zeros((0, 0)))
    assert lam == 0.0 and vec.shape == (0,)


def test_conjugate_gradient_two_steps():
    a, b, x0 = F([[4, 1], [1, 3]]), F([1, 2]), F([2, 1])
    xgrad = tm.conjucategradient(a, b, x0)
    np.testing.assert_allclose(x0 + xgrad, np.linalg.solve(a, b), atol=1e-14)


def test_conjugate_gradient_spd_system_of_order_10():
    a, b, x0 = spd(10), F(RNG.uniform(-1, 1, 10)), F(np.zeros(10))
    np.testing.assert_allclose(tm.conjucategradient(a, b, x0), np.linalg.solve(a, b), atol=1e-9)


CG_A = [[4.0, 1.0, 0.5], [1.0, 3.0, -0.2], [0.5, -0.2, 2.0]]
CG_B = [1.0, 1.5, 3.0]


def test_conjugate_gradient_same_solution_for_a_and_b_scaled_together():
    # The stop is relative to b: before, 1e-9 gave (-0.0984, 0.6282, 1.4440)
    # and 1e-11 (0.3226, 0.6452, 0.9677) for (-0.0817, 0.5965, 1.4608).
    for scale in (1e-12, 1e-11, 1e-9, 3.7e-5, 1.0, 2.9e3, 1e9, 1e12):
        a, b = F(np.array(CG_A) * scale), F(np.array(CG_B) * scale)
        xgrad = tm.conjucategradient(a, b, F([0.0, 0.0, 0.0]))
        np.testing.assert_allclose(xgrad, np.linalg.solve(CG_A, CG_B), rtol=1e-9, atol=1e-12)
        assert errstat() == 0


def test_conjugate_gradient_scaled_random_systems_from_random_starts():
    for n in (4, 8):
        a, b = spd(n), F(RNG.uniform(-1, 1, n))
        x0 = RNG.uniform(-1, 1, n)
        want = np.linalg.solve(a, b)
        for scale in (1e-12, 1e-6, 1e6, 1e12):
            xgrad = tm.conjucategradient(F(a * scale), F(b * scale), F(x0))
            np.testing.assert_allclose(x0 + xgrad, want, rtol=1e-8, atol=1e-9)


def test_conjugate_gradient_zero_right_hand_side_gives_zero():
    for x0 in ([0.0, 0.0], [2.0, -1.0], [1e-3, 5e3]):
        xgrad = tm.conjucategradient(F([[4, 1], [1, 3]]), F([0.0, 0.0]), F(x0))
        np.testing.assert_array_equal(np.array(x0) + xgrad, [0.0, 0.0])
        assert errstat() == 0


def test_conjugate_gradient_reports_steps_run_out():
    # The Hilbert matrix of order 10 (condition 1.6e13): ten steps do not
    # bring the residual to 1e-10 of b.
    n = 10
    a = F([[1.0 / (i + j + 1) for j in range(n)] for i in range(n)])
    b = F(np.ones(n))
    xgrad = tm.conjucategradient(a, b, F(np.zeros(n)))
    assert np.all(np.isfinite(xgrad))
    assert np.linalg.norm(b - a @ xgrad) > 1e-10 * np.linalg.norm(b)
    assert errstat() == -1
    assert errmsg() == "Conjugate gradient method: no convergence within m steps"


CG_SPD = [[4.0, 1.0], [1.0, 3.0]]


@pytest.mark.parametrize("x0", [[1.0, 1.0], [1.0 + 1e-12, 1.0], [1.0, 1.0 - 3e-12]],
                         ids=["exact", "within-stop", "within-stop-below"])
def test_conjugate_gradient_start_that_meets_the_stop_needs_no_correction(x0):
    """(1, 1) solves [[4, 1], [1, 3]] x = (5, 4): a start whose residual is
    already within 1e-10 |b| comes back with the correction 0 (no step,
    whose length would be 0/0 at the exact solution)."""
    a, b = F(CG_SPD), F([5.0, 4.0])
    assert np.linalg.norm(b - a @ np.array(x0)) <= 1e-10 * np.linalg.norm(b)
    xgrad = tm.conjucategradient(a, b, F(x0))
    np.testing.assert_array_equal(xgrad, [0.0, 0.0])
    assert errstat() == 0


def indefinite_second_step():
    """diag(1, -1), b = (1, 1/2) from 0: the first step has pᵀAp = 3/4 and
    goes to (5/3) b; the second direction (10/9, 20/9) has pᵀAp = -100/27."""
    from fractions import Fraction as Q
    b = [Q(1), Q(1, 2)]
    alpha = (b[0] ** 2 + b[1] ** 2) / (b[0] ** 2 - b[1] ** 2)
    return [[1.0, 0.0], [0.0, -1.0]], [1.0, 0.5], [float(alpha * v) for v in b]


@pytest.mark.parametrize("a,b,before", [
    ([[1.0, 0.0], [0.0, -1.0]], [1.0, 1.0], [0.0, 0.0]),    # pᵀAp = 0 at the first step
    ([[0.0, 1.0], [1.0, 0.0]], [1.0, 0.0], [0.0, 0.0]),     # pᵀAp = 0 at the first step
    ([[-2.0, 0.0], [0.0, -1.0]], [1.0, 1.0], [0.0, 0.0]),   # negative definite
    indefinite_second_step(),
], ids=["diag(1,-1)", "swap", "negative", "second-step"])
def test_conjugate_gradient_reports_a_matrix_that_is_not_positive_definite(a, b, before):
    """A direction of curvature pᵀAp <= 0 ends the iteration with -2; the
    correction is that of the steps before it (never NaN)."""
    xgrad = tm.conjucategradient(F(a), F(b), F([0.0, 0.0]))
    assert errstat() == -2
    assert errmsg() == "Conjugate gradient method: the matrix is not positive definite"
    np.testing.assert_allclose(xgrad, before, rtol=1e-15, atol=0)


@pytest.mark.parametrize("a,b,x0", [
    ([[np.inf, 0.0], [0.0, 1.0]], [1.0, 1.0], [0.0, 0.0]),
    ([[4.0, np.nan], [np.nan, 3.0]], [1.0, 2.0], [0.0, 0.0]),
    (CG_SPD, [np.nan, 2.0], [0.0, 0.0]),
    (CG_SPD, [np.nan, np.nan], [1.0, 2.0]),
    (CG_SPD, [1.0, 2.0], [np.nan, 0.0]),
    (np.array(CG_SPD) * 1e300, [1e300, 2e300], [0.0, 0.0]),  # pᵀAp overflows
], ids=["inf", "nan-matrix", "nan-b", "all-nan-b", "nan-start", "overflow"])
def test_conjugate_gradient_reports_a_step_that_is_not_finite(a, b, x0):
    xgrad = tm.conjucategradient(F(a), F(b), F(x0))
    assert errstat() == -2
    assert errmsg() == "Conjugate gradient method: the step is not finite"
    np.testing.assert_array_equal(xgrad, [0.0, 0.0])


def cg_cases():
    """Symmetric systems of every kind (definite, indefinite, singular,
    negative definite) from starts that include the solution."""
    rng = np.random.default_rng(7105)
    for n in (2, 3, 5):
        for kind in ("spd", "indefinite", "singular", "negative"):
            q, _ = np.linalg.qr(rng.normal(size=(n, n)))
            lam = rng.uniform(0.5, 2.0, n)
            if kind == "indefinite":
                lam[0] = -lam[0]
            elif kind == "singular":
                lam[0] = 0.0
            elif kind == "negative":
                lam = -lam
            a = (q * lam) @ q.T
            a = 0.5 * (a + a.T)
            b = rng.normal(size=n)
            yield a, b, np.zeros(n)
            yield a, b, rng.normal(size=n)
            if kind != "singular":
                yield a, b, np.linalg.solve(a, b)
    yield [[1.0, 0.0], [0.0, -1.0]], [1.0, 1.0], [0.0, 0.0]
    yield [[0.0, 1.0], [1.0, 0.0]], [1.0, 0.0], [0.0, 0.0]
    yield CG_SPD, [5.0, 4.0], [1.0, 1.0]


def test_conjugate_gradient_status_0_means_a_solution():
    """Whatever the matrix, a call that ends without a report returns a
    correction with which x0 + xgrad solves a x = b (to the stop and the
    rounding of the residual's update); the others say why."""
    seen = set()
    for a, b, x0 in cg_cases():
        a, b, x0 = (np.array(v, dtype=float) for v in (a, b, x0))
        xgrad = tm.conjucategradient(F(a), F(b), F(x0))
        seen.add(errstat())
        if errstat() == 0:
            x = x0 + xgrad
            assert np.linalg.norm(b - a @ x) <= 1e-8 * np.linalg.norm(b), (a, b, x0)
        else:
            assert errstat() in (-1, -2) and np.all(np.isfinite(xgrad))
        eh.rsxerr(True)
    assert {0, -2} <= seen


def test_conjugate_gradient_refuses_non_square():
    xgrad = tm.conjucategradient(F(np.ones((3, 2))), F([1, 1]), F([0, 0]))
    np.testing.assert_array_equal(xgrad, [0, 0])
    assert errstat() == -2
    assert errmsg() == "Conjugate gradient method requires a square matrix!"


def test_conjugate_gradient_empty():
    assert tm.conjucategradient(np.zeros((0, 0)), np.zeros(0), np.zeros(0)).shape == (0,)


@pytest.mark.parametrize("a,b,expected", [
    ([1, 2, 3], [1, 2, 3], 1.0),
    ([1, 2, 3], [-2, -4, -6], 1.0),
    ([1, 0], [0, 5], 0.0),
    ([1, 1], [1, 0], 0.5),
])
def test_vector_mac(a, b, expected):
    assert tm.vectormodalassurancecriterion(F(a), F(b)) == pytest.approx(expected, abs=1e-15)


@pytest.mark.parametrize("a,b", [([0, 0], [1, 2]), (np.zeros(0), np.zeros(0))])
def test_vector_mac_of_zero_or_empty_is_nan(a, b):
    assert np.isnan(tm.vectormodalassurancecriterion(F(a), F(b)))


def test_matrix_mac():
    a = symmetric(5)
    np.testing.assert_allclose(tm.matrixmodalassurancecriterion(a, a), np.eye(5), atol=1e-12)
    b = spd(5)
    _, za = np.linalg.eigh(a)
    _, zb = np.linalg.eigh(b)
    ref = (za.T @ zb) ** 2  # unit vectors: MAC is the squared cosine
    np.testing.assert_allclose(tm.matrixmodalassurancecriterion(a, b), ref, atol=1e-10)


# ---------------------------------------------------- minors and cofactors

SM = F([[1, 2, 3], [4, 5, 6], [7, 8, 10]])


@pytest.mark.parametrize("i,j,expected", [(1, 2, -4.0), (2, 1, -2.0), (1, 1, 2.0), (3, 3, -3.0)])
def test_first_minor(i, j, expected):
    assert tm.getfirstminor(SM, i, j) == pytest.approx(expected, abs=1e-13)


def test_first_minor_gives_the_adjugate_through_cofactors():
    a = general(4)
    adj = np.array([[tm.getcofactor(tm.getfirstminor(a, i, j), i, j) for j in range(1, 5)] for i in range(1, 5)])
    np.testing.assert_allclose(adj, np.linalg.det(a) * np.linalg.inv(a), rtol=1e-10)


def test_principal_minor():
    assert tm.getprincipleminor(F([[5, 1], [1, 0.2]]), 1) == 5.0
    assert errstat() == 0
    # Order 1 is read directly: a zero leading entry is no singular factor.
    assert tm.getprincipleminor(F([[0, 1], [1, 0]]), 1) == 0.0
    assert errstat() == 0
    assert tm.getprincipleminor(F([[1, 2], [2, 4]]), 2) == 0.0
    assert errstat() == -2 and errmsg() == "Singularity in LU-factorization computation"
    a = general(5)
    assert tm.getprincipleminor(a, 3) == pytest.approx(np.linalg.det(a[:3, :3]), rel=1e-12)


@pytest.mark.parametrize("call", [
    lambda: tm.getprincipleminor(SM, 4),
    lambda: tm.getprincipleminor(np.zeros((0, 0)), 1),
    lambda: tm.getfirstminor(SM, 0, 1),
    lambda: tm.getfirstminor(SM, 4, 1),
    lambda: tm.getfirstminor(SM, 1, 4),
    lambda: tm.getfirstminor(SM, 2, -1),
])
def test_minor_indices_outside_the_matrix_are_refused(call):
    assert call() == 0.0
    assert errstat() == -2
    assert errmsg() == "Index of the minor lies outside the matrix!"


@pytest.mark.parametrize("i,j,sign", [(1, 1, 1), (1, 2, -1), (2, 1, -1), (3, 5, 1), (2, 5, -1)])
def test_cofactor_sign(i, j, sign):
    assert tm.getcofactor(2.5, i, j) == sign * 2.5


# ----------------------------------------------- illegal LAPACK arguments

def _run(code):
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join([os.path.dirname(_taviro.__file__), env.get("PYTHONPATH", "")])
    prog = "import numpy as np, _taviro\nm = _taviro.math\nz = np.zeros\n" + code
    return subprocess.run([sys.executable, "-c", prog], capture_output=True, text=True, env=env)


@pytest.mark.parametrize("code,routine,position", [
    ("m.matrixinverse(z((0, 0)))", "DGETRF", 4),
    ("m.lufactdeterminant(z((0, 0)))", "DGETRF", 4),
    ("m.matrixeigenvalues(z((0, 0)))", "DSYTRD", 4),
    ("m.matrixeigenvectors(z((0, 0)))", "DSYEV", 5),
    ("m.matrixmodalassurancecriterion(z((0, 0)), z((0, 0)))", "DSYEV", 5),
    ("m.singularvaluedecomposition(z((0, 2)))", "DGESVD", 9),
    ("m.singularvaluedecomposition(z((2, 0)))", "DGESVD", 11),
    ("m.generalmatrixproduct(1.0, z((0, 2)), z((2, 2)), 0.0, z((0, 2)), 'T', 'N')", "DGEMM", 13),
    ("m.generalmatrixproduct(1.0, z((2, 2)), z((2, 2)), 0.0, z((2, 2)), 'X', 'N')", "DGEMM", 1),
    ("m.generalmatrixproduct(1.0, z((2, 2)), z((2, 2)), 0.0, z((2, 2)), 'N', '')", "DGEMM", 2),
    ("m.generalmatrixproduct(1.0, z((2, 0)), z((0, 2)), 0.0, z((2, 2)), 'T', 'N')", "DGEMM", 8),
    ("m.generalmatrixproduct(1.0, z((2, 0)), z((0, 2)), 0.0, z((2, 2)), 'N', 'N')", "DGEMM", 10),
    ("m.generalmatrixproduct(1.0, z((2, 2)), z((2, 0)), 0.0, z((2, 0)), 'N', 'T')", "DGEMM", 10),
    ("m.getprincipleminor(z((3, 3)), 0)", "DGETRF", 4),
    ("m.getprincipleminor(z((3, 3)), -1)", "DGETRF", 1),
    ("m.getfirstminor(z((1, 1)), 1, 1)", "DGETRF", 4),
    ("m.getfirstminor(z((0, 0)), 1, 1)", "DGETRF", 1),
])
def test_illegal_lapack_argument_ends_with_status_1(code, routine, position):
    out = _run(f"print('before', flush=True)\n{code}\nprint('not reached')")
    assert out.stdout == f"before\n ** On entry to {routine} parameter number {position:2d} had an illegal value\n"
    assert out.stderr == "STOP 1\n"
    assert out.returncode == 1
