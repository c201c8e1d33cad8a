"""Matrix nearness, singular-value norms and definiteness of `_taviro.math`.

numpy supplies the norms and an independent rendering of Higham's nearest
SPD construction; Higham's published nearest-correlation example is the
reference for the alternating projections.  Non-finite input must end every
repair loop.
"""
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
RNG = np.random.default_rng(7103)


def F(x):
    return np.asfortranarray(np.array(x, dtype=np.float64))


def errstat():
    return int(eh.errstat)


def errmsg():
    return bytes(eh.errstring[()]).decode().rstrip()


def passes_cholesky(a):
    return bool((tm.choleskyfactorization(F(a)) != -HUGE).any())


def spd(n):
    a = RNG.uniform(-1, 1, (n, n))
    return F(a @ a.T + 0.5 * np.eye(n))


def correlation(n):
    x = RNG.normal(size=(3 * n, n))
    return F(np.corrcoef(x, rowvar=False))


def higham_spd(a):
    """Higham's nearest SPD matrix before any diagonal shift."""
    b = 0.5 * (a + a.T)
    _, s, vt = np.linalg.svd(b)
    h = vt.T @ np.diag(s) @ vt
    c = 0.5 * (b + h)
    return 0.5 * (c + c.T)


ROUTINES = ["getprojectedspd", "getnearestspd", "getnearestcorrelationmatrix", "getnearestpdnorm",
            "ispositivedefinite", "spectralnorm", "nuclearnorm", "schattennorm"]


def test_signatures_and_order():
    check_routines("math", ROUTINES)


# -------------------------------------------------------------------- norms

def test_norms_of_a_diagonal():
    d = F([[3, 0], [0, -4]])
    assert tm.spectralnorm(d) == 4.0
    assert tm.nuclearnorm(d) == 7.0
    assert tm.schattennorm(d, 2.0) == pytest.approx(tm.matrixnorm(d), rel=1e-15)


@pytest.mark.parametrize("shape", [(1, 1), (3, 3), (2, 5), (6, 4), (30, 30)])
def test_norms_match_numpy(shape):
    x = F(RNG.uniform(-1, 1, shape))
    sv = np.linalg.svd(x, compute_uv=False)
    assert tm.spectralnorm(x) == pytest.approx(np.linalg.norm(x, 2), rel=1e-12)
    assert tm.nuclearnorm(x) == pytest.approx(np.linalg.norm(x, "nuc"), rel=1e-12)
    for p in (1.0, 2.0, 3.5):
        assert tm.schattennorm(x, p) == pytest.approx(np.sum(sv ** p) ** (1 / p), rel=1e-12)


@pytest.mark.parametrize("p", [0.0, -1.0, np.nan])
def test_schatten_exponent_floor(p):
    # p works as the smallest normal double: one singular value gives itself^0 = 1,
    # two give 2^(1/tiny) = inf.
    assert tm.schattennorm(F([[5.0]]), p) == 1.0
    assert tm.schattennorm(F([[3, 0], [0, -4]]), p) == np.inf


# ------------------------------------------------------------- definiteness

@pytest.mark.parametrize("x,tol,expected", [
    (np.eye(2), 1e-8, 1),
    (np.diag([1, 1e-9]), 1e-8, 0),
    (np.diag([1, 1e-9]), 0.0, 1),
    ([[2, -1], [-1, 2]], 1e-8, 1),
    ([[1, 2], [2, 1]], 1e-8, 0),
    ([[2, 0], [0, np.nan]], 1e-8, 0),
])
def test_is_positive_definite(x, tol, expected):
    assert tm.ispositivedefinite(F(x), tolerance=tol) == expected


def test_is_positive_definite_default_threshold_is_absolute_and_a_scaled_one_decides_alike_in_any_unit():
    # The same stiffness in Pa and in GPa: eigenvalues 2e9 and 1 Pa.  The
    # default 1e-8 is absolute, not in the matrix's units: it passes the
    # matrix in Pa and refuses it in GPa; a threshold the caller scales with
    # the matrix decides alike in both.
    q = np.linalg.qr(RNG.normal(size=(2, 2)))[0]
    pa = F(q @ np.diag([2e9, 1.0]) @ q.T)
    gpa = F(pa * 1e-9)
    assert tm.ispositivedefinite(pa) and not tm.ispositivedefinite(gpa)
    assert tm.ispositivedefinite(pa, tolerance=1e-12 * 2e9) == tm.ispositivedefinite(gpa, tolerance=1e-12 * 2.0)


def test_is_positive_definite_singular_records_the_determinant_error():
    assert tm.ispositivedefinite(F([[1, 1], [1, 1]])) == 0
    assert errstat() == -2 and errmsg() == "Singularity in LU-factorization computation"


@pytest.mark.parametrize("n", [2, 5, 12])
def test_is_positive_definite_random(n):
    a = spd(n)
    assert tm.ispositivedefinite(a) == 1
    w, v = np.linalg.eigh(a)
    w[0] = -0.5
    assert tm.ispositivedefinite(F(v @ np.diag(w) @ v.T)) == 0


# ------------------------------------------------------ projection onto PSD

def test_projection_fixtures():
    a = spd(4)
    np.testing.assert_allclose(tm.getprojectedspd(a), a, atol=1e-13)
    np.testing.assert_allclose(tm.getprojectedspd(F([[1, 0], [0, -2]])), [[1, 0], [0, 0]], atol=1e-15)


@pytest.mark.parametrize("n", [1, 3, 6, 20])
def test_projection_of_non_symmetric_matches_numpy(n):
    a = F(RNG.uniform(-1, 1, (n, n)))
    w, v = np.linalg.eigh(0.5 * (a + a.T))
    ref = v @ np.diag(np.clip(w, 0, None)) @ v.T
    p = tm.getprojectedspd(a)
    np.testing.assert_allclose(p, ref, atol=1e-12)
    np.testing.assert_array_equal(p, p.T)


# ---------------------------------------------------------- nearest SPD

def test_nearest_spd_of_spd_is_unchanged():
    a = spd(5)
    np.testing.assert_allclose(tm.getnearestspd(a), a, atol=1e-12)
    assert errstat() == 0


@pytest.mark.parametrize("a", [
    [[1, 2], [2, 1]],
    [[0, 0], [0, 0]],
    [[1, 1], [1, 1]],
    [[-1, 0, 0], [0, -2, 0], [0, 0, -3]],
])
def test_nearest_spd_passes_the_cholesky_test(a):
    pd = tm.getnearestspd(F(a))
    assert passes_cholesky(pd)
    np.testing.assert_allclose(pd, higham_spd(F(a)), atol=1e-12)
    assert errstat() == 0


@pytest.mark.parametrize("n", [3, 6, 15])
def test_nearest_spd_random_matches_higham(n):
    a = F(RNG.uniform(-1, 1, (n, n)))
    pd = tm.getnearestspd(a)
    assert passes_cholesky(pd)
    np.linalg.cholesky(pd)
    np.testing.assert_allclose(pd, higham_spd(a), atol=1e-10)


@pytest.mark.parametrize("scale", [1e-3, 1.0, 1e3, 1e6, 1e9])
def test_nearest_spd_at_any_scale_passes_the_cholesky_test(scale):
    # The shift grows with the spacing of doubles at the matrix's norm: an
    # absolute eps added nothing to entries of 1e3 and more.
    rng = np.random.default_rng(int(np.log10(scale)) + 20)
    for _ in range(150):
        n = int(rng.integers(2, 6))
        a = F(rng.uniform(-1, 1, (n, n)) * scale)
        eh.rsxerr(True)
        pd = tm.getnearestspd(a)
        assert errstat() == 0
        assert passes_cholesky(pd)
        np.testing.assert_allclose(pd, higham_spd(a), rtol=0, atol=1e-12 * np.linalg.norm(a))


def test_nearest_spd_of_a_stiffness_sized_matrix():
    a = F([[140e3, 60e3], [60e3, 10e3]])
    pd = tm.getnearestspd(a)
    assert errstat() == 0 and passes_cholesky(pd)
    # Higham's matrix (eigenvalues 163459 and 0) with a shift of a few units
    # of rounding at its norm.
    np.testing.assert_allclose(pd, higham_spd(a), rtol=0, atol=1e-9)
    assert 0 < np.linalg.eigvalsh(pd)[0] < 1e-9


def test_nearest_spd_below_norm_two_shifts_by_eps():
    # [[1, 2], [2, 1]]: Higham's matrix [[1.5, 1.5], [1.5, 1.5]] (norm 3) and
    # a small one (norm below 2) whose shift floor stays eps.
    for a in ([[1, 2], [2, 1]], [[0.3, 0.6], [0.6, 0.3]]):
        pd = tm.getnearestspd(F(a))
        assert passes_cholesky(pd)
        np.testing.assert_allclose(pd, higham_spd(F(a)), rtol=0, atol=1e-14)


@pytest.mark.parametrize("bad", [np.nan, np.inf, -np.inf])
def test_nearest_spd_of_non_finite_input_ends_with_a_report(bad):
    a = F([[1, 0.5], [0.5, bad]])
    tm.getnearestspd(a)
    assert errstat() == -2
    assert errmsg() == "No convergence in nearest SPD matrix computation"


def test_nearest_pd_norm():
    a = spd(4)
    lower_garbage = a.copy()
    lower_garbage[np.tril_indices(4, -1)] = -50.0
    assert tm.getnearestpdnorm(a) == 0.0
    assert tm.getnearestpdnorm(lower_garbage) == 0.0
    b = F([[1, 2], [2, 1]])
    assert tm.getnearestpdnorm(b) == pytest.approx(np.linalg.norm(b - higham_spd(b)), rel=1e-12)


# --------------------------------------------------- nearest correlation

# Higham (2002), IMA J. Numer. Anal. 22, 329-343, Section 4: the nearest
# correlation matrix to tridiag(-1, 2, -1) of order 4, to four places.
HIGHAM_A = F([[2, -1, 0, 0], [-1, 2, -1, 0], [0, -1, 2, -1], [0, 0, -1, 2]])
HIGHAM_X = np.array([[1.0000, -0.8084, 0.1916, 0.1068],
                     [-0.8084, 1.0000, -0.6562, 0.1916],
                     [0.1916, -0.6562, 1.0000, -0.8084],
                     [0.1068, 0.1916, -0.8084, 1.0000]])


def test_nearest_correlation_published_example():
    x = tm.getnearestcorrelationmatrix(HIGHAM_A)
    np.testing.assert_allclose(x, HIGHAM_X, atol=6e-5)
    np.testing.assert_allclose(x, x.T, atol=0)
    assert passes_cholesky(x)
    assert errstat() == 0


@pytest.mark.parametrize("n", [2, 4, 7])
def test_nearest_correlation_of_a_correlation_matrix_is_itself(n):
    c = correlation(n)
    np.testing.assert_allclose(tm.getnearestcorrelationmatrix(c), c, atol=1e-12)


def test_random_correlation_matrices_all_come_back():
    # A valid matrix whose projection moves it by a few units of rounding on
    # every pass (just above the stop level n eps) comes back once the passes
    # run out; about one in a thousand of these did not.
    rng = np.random.default_rng(8306)
    for _ in range(2500):
        n = int(rng.integers(2, 7))
        c = F(np.corrcoef(rng.normal(size=(n + int(rng.integers(1, 3 * n)), n)), rowvar=False))
        np.testing.assert_allclose(tm.getnearestcorrelationmatrix(c), c, rtol=0, atol=1e-14)
        for flag, convert in ((1, lambda v: 2.0 * np.sin(np.pi / 6.0 * v)), (2, lambda v: np.sin(np.pi / 2.0 * v))):
            got = tm.getnearestcorrelationmatrix(c, cflag=flag)
            assert np.all(np.diag(got) > 0.5)
            if passes_cholesky(F(convert(c))) and np.linalg.eigvalsh(convert(c))[0] > 1e-8:
                np.testing.assert_allclose(got, convert(c), rtol=0, atol=1e-13)
    assert errstat() == 0


def test_default_weights_mean_unweighted():
    ones = tm.getnearestcorrelationmatrix(HIGHAM_A, weights=F(np.ones(4)))
    np.testing.assert_array_equal(tm.getnearestcorrelationmatrix(HIGHAM_A, weights=F(-np.ones(4))), ones)
    np.testing.assert_array_equal(tm.getnearestcorrelationmatrix(HIGHAM_A), ones)


def test_weights_favour_the_heavy_rows():
    w = F([10.0, 1.0, 1.0, 1.0])
    xw = tm.getnearestcorrelationmatrix(HIGHAM_A, weights=w, tol=1e-12, maxiter=10000)
    x1 = tm.getnearestcorrelationmatrix(HIGHAM_A, tol=1e-12, maxiter=10000)
    wh = np.sqrt(np.outer(w, w))
    assert np.linalg.norm(wh * (HIGHAM_A - xw)) < np.linalg.norm(wh * (HIGHAM_A - x1))
    assert passes_cholesky(xw)


def test_too_few_passes_give_zeros_without_report():
    assert not tm.getnearestcorrelationmatrix(HIGHAM_A, maxiter=1).any()
    assert errstat() == 0


@pytest.mark.parametrize("flag", [3, -5, 0])
def test_unknown_correlation_kinds_act_as_pearson(flag):
    np.testing.assert_array_equal(tm.getnearestcorrelationmatrix(HIGHAM_A, cflag=flag),
                                  tm.getnearestcorrelationmatrix(HIGHAM_A))


@pytest.mark.parametrize("flag,convert", [
    (1, lambda c: 2.0 * np.sin(np.pi / 6.0 * c)),
    (2, lambda c: np.sin(np.pi / 2.0 * c)),
])
def test_rank_correlations_are_converted_before_a_second_pass(flag, convert):
    c = correlation(4)
    direct = tm.getnearestcorrelationmatrix(F(convert(c)))
    np.testing.assert_allclose(tm.getnearestcorrelationmatrix(c, cflag=flag), direct, atol=1e-12)


@pytest.mark.parametrize("bad", [np.nan, np.inf])
@pytest.mark.parametrize("extra", [{}, {"maxiter": 2**31 - 1}])
def test_nearest_correlation_of_non_finite_input_ends(bad, extra):
    a = HIGHAM_A.copy()
    a[1, 2] = a[2, 1] = bad
    assert not tm.getnearestcorrelationmatrix(a, **extra).any()


@pytest.mark.parametrize("bad", [np.nan, np.inf])
def test_repair_of_non_finite_input_ends_with_a_report(bad):
    # A tolerance of infinity skips the projections: the repair gets the input.
    a = HIGHAM_A.copy()
    a[0, 3] = a[3, 0] = bad
    assert not tm.getnearestcorrelationmatrix(a, tol=np.inf).any()
    assert errstat() == -2


# --------------------------------------------------------- empty matrices

def _run(code):
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join([os.path.dirname(_taviro.__file__), env.get("PYTHONPATH", "")])
    prog = "import numpy as np, _taviro\nm = _taviro.math\nz = np.zeros\n" + code
    return subprocess.run([sys.executable, "-c", prog], capture_output=True, text=True, env=env)


@pytest.mark.parametrize("code,routine,position", [
    ("m.getprojectedspd(z((0, 0)))", "DSYEV", 5),
    ("m.getnearestspd(z((0, 0)))", "DGESVD", 9),
    ("m.getnearestpdnorm(z((0, 0)))", "DGESVD", 9),
    ("m.getnearestcorrelationmatrix(z((0, 0)))", "DSYEV", 5),
    ("m.ispositivedefinite(z((0, 0)))", "DSYTRD", 4),
    ("m.spectralnorm(z((0, 3)))", "DGESVD", 9),
    ("m.nuclearnorm(z((3, 0)))", "DGESVD", 11),
    ("m.schattennorm(z((0, 0)), 2.0)", "DGESVD", 9),
])
def test_empty_matrix_ends_with_the_lapack_message(code, routine, position):
    out = _run(code)
    assert out.stdout == f" ** On entry to {routine} parameter number {position:2d} had an illegal value\n"
    assert out.stderr == "STOP 1\n"
    assert out.returncode == 1
