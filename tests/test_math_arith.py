"""Vector and matrix arithmetic of `_taviro.math`.

numpy serves as the independent oracle for the products, norms and running
sums; the special rules of the library (zero skipping, clamping, the seed of
the running product, the monotonicity code) are checked on small hand-made
fixtures with known answers.
"""
import math as pymath

import numpy as np
import pytest

from conftest import check_routines

_taviro = pytest.importorskip("_taviro")
tm = _taviro.math
TaviroError = getattr(_taviro, "__taviro_error")

INF = np.inf
NAN = np.nan
RNG = np.random.default_rng(20240611)


def F(x):
    """A column-major float64 copy."""
    return np.asfortranarray(np.array(x, dtype=np.float64))


def rand(*shape):
    return F(RNG.uniform(-2.0, 2.0, size=shape))


@pytest.fixture
def clean_errors():
    _taviro.errorhandling.rsxerr(True)
    yield _taviro.errorhandling
    _taviro.errorhandling.rsxerr(True)


# --------------------------------------------------------------- signatures

MY_ROUTINES = [
    "matrixproduct", "matrixvectorproduct", "vectormatrixproduct", "lumatrixvectorproduct",
    "dotproduct", "crossproduct", "scalartripleproduct", "vectortripleproduct",
    "dyadenproduct", "kroneckerproduct", "gethouseholdertransformationmatrix",
    "hadamardproduct", "hadamarddivision", "vectorsum", "vectorsub", "matrixsum",
    "matrixsub", "vectoramplify", "matrixamplify", "vectorscalarmultiplication",
    "matrixscalarmultiplication", "matrixshrinkage", "matrixsymmetrize", "matrixdiagonal",
    "matrixtranspose", "matrixnormalize", "vectornormalize", "cumulativesum",
    "cumulativeproduct", "monoticity", "trace", "euclideanangle", "euclideandistance",
    "vectornorm", "matrixnorm", "lpvectornorm", "lpmatrixnorm",
]


def test_signatures_and_order():
    check_routines("math", MY_ROUTINES)


# ------------------------------------------------------ products vs numpy

def _householder(v):
    return np.eye(len(v)) - 2.0 * np.outer(v, v)


ORACLES = [
    ("matrixproduct", lambda: (rand(3, 4), rand(4, 2)), lambda a, b: a @ b),
    ("matrixvectorproduct", lambda: (rand(4, 3), rand(3)), lambda a, b: a @ b),
    ("vectormatrixproduct", lambda: (rand(4), rand(4, 3)), lambda a, b: a @ b),
    ("dotproduct", lambda: (rand(5), rand(5)), np.dot),
    ("crossproduct", lambda: (rand(3), rand(3)), np.cross),
    ("scalartripleproduct", lambda: (rand(3), rand(3), rand(3)),
     lambda a, b, c: np.linalg.det(np.vstack([a, b, c]))),
    ("vectortripleproduct", lambda: (rand(3), rand(3), rand(3)),
     lambda a, b, c: np.cross(a, np.cross(b, c))),
    ("dyadenproduct", lambda: (rand(3), rand(4)), np.outer),
    ("kroneckerproduct", lambda: (rand(2, 3), rand(3, 2)), np.kron),
    ("kroneckerproduct", lambda: (rand(1, 4), rand(3, 1)), np.kron),
    ("gethouseholdertransformationmatrix", lambda: (rand(4),), _householder),
    ("hadamardproduct", lambda: (rand(3, 2), rand(3, 2)), np.multiply),
    ("hadamarddivision", lambda: (rand(3, 2), rand(3, 2)), np.divide),
    ("matrixtranspose", lambda: (rand(2, 5),), np.transpose),
    ("matrixsymmetrize", lambda: (rand(4, 4),), lambda a: 0.5 * (a + a.T)),
    ("matrixshrinkage", lambda: (rand(3, 2), rand(3, 2), 0.3), lambda a, b, s: s * a + (1 - s) * b),
    ("trace", lambda: (rand(4, 4),), np.trace),
    ("vectornorm", lambda: (rand(7),), np.linalg.norm),
    ("matrixnorm", lambda: (rand(3, 5),), lambda x: np.linalg.norm(x, "fro")),
    ("lpvectornorm", lambda: (rand(6), 3.5), lambda x, p: np.sum(np.abs(x) ** p) ** (1 / p)),
    ("lpvectornorm", lambda: (rand(6), 1.0), lambda x, p: np.linalg.norm(x, 1)),
    ("lpmatrixnorm", lambda: (rand(3, 4), 1.5), lambda x, p: np.sum(np.abs(x) ** p) ** (1 / p)),
    ("euclideandistance", lambda: (rand(5), rand(5)), lambda x, y: np.linalg.norm(x - y)),
    ("euclideanangle", lambda: (rand(5), rand(5)),
     lambda x, y: np.arccos(np.dot(x, y) / np.linalg.norm(x) / np.linalg.norm(y))),
    ("vectornormalize", lambda: (rand(6),), lambda x: (x - x.min()) / (x.max() - x.min())),
    ("matrixnormalize", lambda: (rand(3, 4),), lambda x: (x - x.min()) / (x.max() - x.min())),
    ("cumulativesum", lambda: (rand(6),), np.cumsum),
]


@pytest.mark.parametrize("name,make,ref", ORACLES, ids=[o[0] for o in ORACLES])
def test_against_numpy(name, make, ref):
    args = make()
    got = getattr(tm, name)(*args)
    np.testing.assert_allclose(got, ref(*args), rtol=1e-12, atol=1e-13)


def test_products_accept_row_major_and_lists():
    a = np.arange(6.0).reshape(2, 3)  # C order
    b = [[1.0, 0.0], [2.0, 1.0], [0.5, -1.0]]
    np.testing.assert_allclose(tm.matrixproduct(a, b), a @ np.array(b))
    np.testing.assert_allclose(tm.matrixvectorproduct(a, [1, 2, 3]), a @ [1, 2, 3])


def test_packed_symmetric_product_matches_full_matrix():
    n = 5
    full = rand(n, n)
    full = full + full.T
    packed = F(np.concatenate([full[p, p:] for p in range(n)]))  # upper triangle by rows
    b = rand(n)
    np.testing.assert_allclose(tm.lumatrixvectorproduct(packed, b), full @ b, rtol=1e-13)


# ------------------------------------------------------------ edge cases

def test_matrixproduct_skips_zero_factor():
    a = F([[1.0, INF], [2.0, INF]])
    c = tm.matrixproduct(a, np.eye(2))
    assert np.array_equal(c[:, 0], [1.0, 2.0])
    assert np.all(np.isinf(c[:, 1]))


def test_matrixvectorproduct_does_not_skip():
    # 0 * inf is formed here (no skipping), unlike matrixproduct.
    c = tm.matrixvectorproduct(F([[1.0, INF]]), [1.0, 0.0])
    assert np.isnan(c[0])


@pytest.mark.parametrize(
    "routine,a,b,expected",
    [
        ("hadamarddivision", [[1.0, 2.0]], [[0.0, 4.0]], [[0.0, 0.5]]),
        ("hadamardproduct", [[0.0, 3.0]], [[INF, 2.0]], [[0.0, 6.0]]),
        ("hadamarddivision", [[0.0, NAN]], [[NAN, 0.0]], [[0.0, 0.0]]),
    ],
)
def test_hadamard_zero_rule(routine, a, b, expected):
    c = getattr(tm, routine)(F(a), F(b))
    assert np.array_equal(c, expected)
    assert not np.any(np.signbit(c[c == 0]))


def test_kronecker_published_example():
    c = tm.kroneckerproduct(F([[1.0, 2.0]]), F([[3.0], [4.0]]))
    assert c.shape == (2, 2)
    assert np.array_equal(c, [[3.0, 6.0], [4.0, 8.0]])


def test_lumatrixvectorproduct_small():
    assert np.array_equal(tm.lumatrixvectorproduct([1.0, 2.0, 3.0], [1.0, 1.0]), [3.0, 5.0])


def test_lumatrixvectorproduct_refuses_short_packed_storage(clean_errors):
    c = tm.lumatrixvectorproduct([1.0, 2.0, 3.0], [1.0, 1.0, 1.0])
    assert np.array_equal(c, [0.0, 0.0, 0.0])
    assert int(clean_errors.errstat) == -2


@pytest.mark.parametrize(
    "c,expected",
    [(INF, [0.0, INF]), (-2.0, [0.0, -4.0]), (NAN, [0.0, NAN])],
)
def test_vectoramplify_leaves_zeros(c, expected):
    got = tm.vectoramplify(F([0.0, 2.0]), c)
    np.testing.assert_array_equal(got, expected)


def test_matrixamplify_leaves_zeros():
    got = tm.matrixamplify(F([[0.0, 1.0], [-0.0, 3.0]]), INF)
    assert got[0, 0] == 0 and got[1, 0] == 0
    assert np.signbit(got[1, 0])
    assert np.all(np.isinf(got[:, 1]))


@pytest.mark.parametrize("alpha,wa", [(1.5, 1.0), (-1.0, 0.0), (0.25, 0.25), (NAN, 1.0), (1.0, 1.0)])
def test_matrixshrinkage_clamps(alpha, wa):
    a, b = F([[1.0, 2.0], [3.0, 4.0]]), F([[-8.0, 0.0], [5.0, 16.0]])
    np.testing.assert_allclose(tm.matrixshrinkage(a, b, alpha), wa * a + (1.0 - wa) * b, rtol=0, atol=0)


@pytest.mark.parametrize("k,expected", [(0, [11, 22, 33]), (1, [12, 23]), (2, [13]), (-1, [21, 32]),
                                        (-2, [31]), (3, []), (-3, [])])
def test_matrixdiagonal(k, expected):
    a = F([[10 * i + j for j in range(1, 4)] for i in range(1, 4)])
    d = tm.matrixdiagonal(a, k)
    assert d.shape == (len(expected),)
    assert np.array_equal(d, expected)


def test_matrixdiagonal_beyond_matrix_is_refused():
    with pytest.raises((ValueError, TaviroError)):
        tm.matrixdiagonal(np.eye(3), 4)


@pytest.mark.parametrize(
    "x,expected",
    [([2.0, 4.0, 6.0], [0.0, 0.5, 1.0]), ([5.0, 5.0], [NAN, NAN]),
     ([1.0, NAN, 3.0], [0.0, NAN, 1.0]), ([NAN, NAN], [NAN, NAN]), ([-1.0, 1.0, 0.0], [0.0, 1.0, 0.5])],
)
def test_vectornormalize(x, expected):
    np.testing.assert_array_equal(tm.vectornormalize(x), expected)


def test_matrixnormalize_over_all_entries():
    x = F([[1.0, 5.0], [3.0, NAN]])
    np.testing.assert_array_equal(tm.matrixnormalize(x), [[0.0, 1.0], [0.5, NAN]])


@pytest.mark.parametrize(
    "routine,a,kw,expected",
    [
        ("cumulativeproduct", [2.0, 3.0, 4.0], {}, [0.0, 0.0, 0.0]),
        ("cumulativeproduct", [2.0, 3.0, 4.0], {"seed": 1.0}, [2.0, 6.0, 24.0]),
        ("cumulativeproduct", [2.0, 3.0, 4.0], {"seed": -0.5}, [-1.0, -3.0, -12.0]),
        ("cumulativesum", [1.0, 2.0, 3.0], {"seed": 10.0}, [11.0, 13.0, 16.0]),
        ("cumulativesum", [1.0, 2.0, 3.0], {}, [1.0, 3.0, 6.0]),
        ("cumulativesum", [], {"seed": 5.0}, []),
    ],
)
def test_cumulative_seed(routine, a, kw, expected):
    assert np.array_equal(getattr(tm, routine)(a, **kw), expected)


def test_cumulativeproduct_with_unit_seed_is_numpy_cumprod():
    a = rand(7)
    np.testing.assert_allclose(tm.cumulativeproduct(a, seed=1.0), np.cumprod(a), rtol=1e-14)


@pytest.mark.parametrize(
    "x,code",
    [([1, 2, 3], 2), ([1, 1, 2], 1), ([3, 3, 1], -1), ([3, 2, 1], -2), ([1, 3, 2], 0),
     ([4, 4], -1), ([7], -2), ([], -2), ([1, NAN, 2], 0), ([NAN, NAN], 0)],
)
def test_monoticity(x, code):
    got = tm.monoticity(F(x))
    assert isinstance(got, int) and got == code


@pytest.mark.parametrize(
    "x,y,angle",
    [([1, 0], [0, 1], pymath.pi / 2), ([1, 0], [-1, 0], pymath.pi), ([0, 0], [1, 0], pymath.pi),
     ([2, 2], [3, 3], 0.0)],
)
def test_euclideanangle(x, y, angle):
    assert tm.euclideanangle(F(x), F(y)) == pytest.approx(angle, abs=1e-7)


def test_euclideanangle_clamps_rounding():
    # Parallel vectors whose computed cosine may exceed 1 by rounding.
    x = F([0.1, 0.2, 0.3])
    assert tm.euclideanangle(x, 3.0 * x) == pytest.approx(0.0, abs=2e-8)


@pytest.mark.parametrize(
    "call",
    [lambda: tm.vectornorm(F([])), lambda: tm.lpvectornorm(F([]), 3.0), lambda: tm.matrixnorm(F(np.zeros((0, 3)))),
     lambda: tm.lpmatrixnorm(F(np.zeros((2, 0))), 2.0), lambda: tm.trace(F(np.zeros((0, 0))))],
)
def test_empty_input_gives_zero(call):
    # (Routines taking a second vector are covered for empty input by the
    # C++ tests: the module refuses a second empty array before the call.)
    assert call() == 0.0


def test_lp_norms_with_p2_equal_euclidean_norms():
    x, m = rand(9), rand(3, 4)
    assert tm.lpvectornorm(x, 2.0) == pytest.approx(tm.vectornorm(x), rel=1e-14)
    assert tm.lpmatrixnorm(m, 2.0) == pytest.approx(tm.matrixnorm(m), rel=1e-14)


@pytest.mark.parametrize("p", [0.0, -3.0, NAN])
def test_lp_norm_exponent_floor(p):
    # The exponent works as the smallest normal double: every non-zero term
    # is 1, and a sum above 1 raised to 1/tiny overflows.
    assert tm.lpvectornorm([3.0, 4.0], p) == INF
    assert tm.lpvectornorm([0.5, 0.0], p) == 1.0


def test_scalar_results_are_python_floats():
    for v in (tm.dotproduct([1.0], [2.0]), tm.scalartripleproduct([1, 0, 0], [0, 1, 0], [0, 0, 1]),
              tm.trace(np.eye(2)), tm.vectornorm([3.0, 4.0])):
        assert isinstance(v, float)
    assert tm.scalartripleproduct([1, 0, 0], [0, 1, 0], [0, 0, 1]) == 1.0


# ------------------------------------------------------- in-place updates

INPLACE = [
    ("vectorsum", lambda a, b, c: a + b, 1),
    ("vectorsub", lambda a, b, c: a - b, 1),
    ("matrixsum", lambda a, b, c: a + b, 2),
    ("matrixsub", lambda a, b, c: a - b, 2),
    ("vectoramplify", lambda a, b, c: a * c, 1),
    ("matrixamplify", lambda a, b, c: a * c, 2),
    ("vectorscalarmultiplication", lambda a, b, c: a + c * b, 1),
    ("matrixscalarmultiplication", lambda a, b, c: a + c * b, 2),
]


def _inplace_args(name, a, b, c):
    if "amplify" in name:
        return (a, c)
    if "scalarmultiplication" in name:
        return (a, b, c)
    return (a, b)


@pytest.mark.parametrize("name,ref,rank", INPLACE, ids=[i[0] for i in INPLACE])
def test_inplace_returns_copy_by_default(name, ref, rank):
    shape = (4,) if rank == 1 else (3, 2)
    a, b, c = rand(*shape), rand(*shape), -1.75
    keep = a.copy()
    got = getattr(tm, name)(*_inplace_args(name, a, b, c))
    assert got is not a
    assert np.array_equal(a, keep)
    np.testing.assert_allclose(got, ref(keep, b, c), rtol=1e-15)


@pytest.mark.parametrize("name,ref,rank", INPLACE, ids=[i[0] for i in INPLACE])
def test_inplace_overwrite_updates_caller_array(name, ref, rank):
    shape = (4,) if rank == 1 else (3, 2)
    a, b, c = rand(*shape), rand(*shape), 0.5
    keep = a.copy()
    got = getattr(tm, name)(*_inplace_args(name, a, b, c), overwrite_a=1)
    assert got is a
    np.testing.assert_allclose(a, ref(keep, b, c), rtol=1e-15)


def test_vector_update_with_shorter_extent_touches_leading_part_only():
    a = F([1.0, 2.0, 3.0, 4.0])
    got = tm.vectorsum(a, [10.0, 20.0], n=2)
    assert np.array_equal(got[:2], [11.0, 22.0])
    assert np.array_equal(got[2:], [3.0, 4.0])


# -------------------------------------------------------- extent checks

def test_explicit_vector_extent_uses_leading_elements():
    assert tm.dotproduct([1.0, 2.0, 100.0], [3.0, 4.0], l=2) == 11.0
    assert tm.vectornorm([3.0, 4.0, 100.0], n=2) == 5.0
    assert tm.monoticity([1.0, 2.0, 0.0], 2) == 2


@pytest.mark.parametrize(
    "call,message",
    [
        (lambda: tm.matrixproduct(np.eye(3), np.eye(3), l=2),
         "(shape(a,0)==l) failed for 1st keyword l: matrixproduct:l=2"),
        (lambda: tm.dotproduct([1.0, 2.0], [1.0, 2.0], l=3),
         "(len(a)>=l) failed for 1st keyword l: dotproduct:l=3"),
        (lambda: tm.vectormatrixproduct([1.0, 2.0], np.ones((2, 2)), m=5),
         "(len(a)>=m) failed for 2nd keyword m: vectormatrixproduct:m=5"),
        (lambda: tm.matrixsum(np.ones((2, 3)), np.ones((2, 3)), m=2),
         "(shape(a,1)==m) failed for 2nd keyword m: matrixsum:m=2"),
    ],
)
def test_bad_explicit_extent_is_refused(call, message):
    with pytest.raises(TaviroError) as info:
        call()
    assert str(info.value) == message


@pytest.mark.parametrize(
    "call",
    [
        lambda: tm.matrixproduct(np.ones((2, 3)), np.ones((2, 2))),  # inner extents differ
        lambda: tm.matrixsymmetrize(np.ones((3, 2))),  # not square
        lambda: tm.trace(np.ones((3, 1))),
        lambda: tm.hadamardproduct(np.ones((2, 2)), np.ones((2, 3))),
        lambda: tm.vectorsum([1.0, 2.0, 3.0], [1.0, 2.0]),
        lambda: tm.crossproduct([1.0, 2.0], [1.0, 2.0, 3.0]),
        lambda: tm.euclideandistance([1.0, 2.0, 3.0], [1.0]),
    ],
)
def test_mismatched_shapes_are_refused(call):
    with pytest.raises((ValueError, TaviroError)):
        call()
