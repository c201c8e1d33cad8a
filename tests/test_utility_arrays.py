"""Array construction and reshaping routines of `_taviro.utility`.

numpy is the oracle for the flips, copies, concatenations, triangles, eye
matrices, evenly spaced values and reshapes, checked on generated inputs; the
library's own rules (sub-array markers, split markers, mirror fill, packing
tests, the transposes of the triangle unpacker) are checked on small fixtures
with known answers.  Calls whose arguments would reach outside an array must
be refused, never touch memory they do not own.
"""
import operator

import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st
from hypothesis.extra import numpy as hnp

from conftest import check_routines

_taviro = pytest.importorskip("_taviro")
ut = _taviro.utility
TaviroError = getattr(_taviro, "__taviro_error")

NAN = np.nan
FAST = settings(max_examples=40, deadline=None)


def F(x, dtype=np.float64):
    """A column-major copy of the given type."""
    return np.asfortranarray(np.array(x, dtype=dtype))


finite = st.floats(-1e6, 1e6, allow_nan=False, allow_infinity=False)


def matrices(min_side=0, max_side=5):
    return hnp.arrays(np.float64, hnp.array_shapes(min_dims=2, max_dims=2, min_side=min_side, max_side=max_side),
                      elements=finite)


def vectors(min_size=0, max_size=8):
    return hnp.arrays(np.float64, st.integers(min_size, max_size), elements=finite)


# --------------------------------------------------------------- signatures

ARRAY_ROUTINES = [
    "getsubarray", "vectorflip", "matrixflip", "matrixcopy", "real_vectorcopy", "int_vectorcopy",
    "cmplx_vectorcopy", "matrixconcatenation", "symmetrize", "vectorsort", "matrixsort", "vectorsplit",
    "matrixsplit", "int_fillvectorwithscalar", "real_fillvectorwithscalar", "int_fillmatrixwithscalar",
    "real_fillmatrixwithscalar", "int_fill3darraywithscalar", "real_fill3darraywithscalar",
    "int_fill4darraywithscalar", "real_fill4darraywithscalar", "int_fill5darraywithscalar",
    "real_fill5darraywithscalar", "int_fill6darraywithscalar", "real_fill6darraywithscalar",
    "int_fill7darraywithscalar", "real_fill7darraywithscalar", "fillmatrixoffdiagonals", "getpackedlist",
    "getunpackedmatrixfromlist", "getunpackedtriangle", "gettriangularmatrix", "getscalarmatrix",
    "getidentitymatrix", "geteyematrix", "linspace", "getindexvector", "getindicesexcludingsubarray",
    "inivectorwithzeros", "inimatrixwithzeros", "ini3darraywithzeros", "ini4darraywithzeros",
    "ini5darraywithzeros", "ini6darraywithzeros", "inimaxdarraywithzeros",
]


def test_signatures_and_order():
    check_routines("utility", ARRAY_ROUTINES)


# ------------------------------------------------------------- sub-arrays

@pytest.mark.parametrize(
    "array,nsub,tail,sub,slice_",
    [
        ([1.0, 2.0, 3.0, 4.0], 2, 1, [3.0, 4.0], [3, 4]),
        ([1.0, 2.0, 3.0, 4.0], 2, 0, [1.0, 2.0], [1, 2]),
        ([1.0, 2.0, 3.0], 3, 1, [1.0, 2.0, 3.0], [1, 3]),
        ([1.0, 2.0, 3.0], 3, 0, [1.0, 2.0, 3.0], [1, 3]),
        ([5.0, 6.0], 4, 1, [1.0, 1.0, 1.0, 1.0], [-1, -1]),
        ([5.0, 6.0], 4, 0, [1.0, 1.0, 1.0, 1.0], [-1, -1]),
        ([5.0, 6.0], 0, 1, [], [3, 2]),
        ([5.0, 6.0], 0, 0, [], [1, 0]),
        ([], 1, 1, [1.0], [-1, -1]),
    ],
)
def test_getsubarray_cases(array, nsub, tail, sub, slice_):
    got_sub, got_slice = ut.getsubarray(F(array), nsub, tail=tail)
    assert np.array_equal(got_sub, sub)
    assert got_slice.dtype == np.int32 and list(got_slice) == slice_


def test_getsubarray_tail_is_default_and_narray_limits_the_source():
    a = F([1.0, 2.0, 3.0, 4.0, 5.0])
    sub, sl = ut.getsubarray(a, 2)
    assert list(sub) == [4.0, 5.0] and list(sl) == [4, 5]
    sub, sl = ut.getsubarray(a, 2, 3)  # only the first three entries count
    assert list(sub) == [2.0, 3.0] and list(sl) == [2, 3]


@FAST
@given(vectors(), st.integers(0, 10), st.booleans())
def test_getsubarray_matches_slicing(a, nsub, tail):
    sub, sl = ut.getsubarray(a, nsub, tail=tail)
    if nsub > len(a):
        assert np.all(sub == 1.0) and list(sl) == [-1, -1]
    else:
        want = a[len(a) - nsub:] if tail else a[:nsub]
        assert np.array_equal(sub, want)


# ------------------------------------------------------ flips and copies

@FAST
@given(vectors())
def test_vectorflip_and_copy_match_numpy(a):
    assert np.array_equal(ut.vectorflip(a), np.flip(a))
    assert np.array_equal(ut.real_vectorcopy(a), a)


@FAST
@given(matrices(), st.integers(-3, 3))
def test_matrixflip_and_copy_match_numpy(a, dimflag):
    want = np.flip(a, axis=1) if dimflag < 0 else np.flip(a, axis=0)
    got = ut.matrixflip(a, dimflag)
    assert got.shape == a.shape and np.array_equal(got, want)
    assert np.array_equal(ut.matrixcopy(a), a)


def test_matrixflip_direction_of_dimflag():
    a = F([[1.0, 2.0], [3.0, 4.0]])
    assert np.array_equal(ut.matrixflip(a, 0), [[3.0, 4.0], [1.0, 2.0]])
    assert np.array_equal(ut.matrixflip(a, -1), [[2.0, 1.0], [4.0, 3.0]])


def test_typed_copies_keep_type_and_values():
    i = ut.int_vectorcopy(F([1, -2, 2147483647], np.int32))
    assert i.dtype == np.int32 and list(i) == [1, -2, 2147483647]
    c = ut.cmplx_vectorcopy(F([1 + 2j, -3.5j], np.complex128))
    assert c.dtype == np.complex128 and list(c) == [1 + 2j, -3.5j]
    # An explicit shorter n copies the leading entries only.
    assert list(ut.real_vectorcopy(F([1.0, 2.0, 3.0]), 2)) == [1.0, 2.0]


# ---------------------------------------------------------- concatenation

@FAST
@given(st.data())
def test_matrixconcatenation_matches_numpy(data):
    k, l = data.draw(st.integers(1, 4)), data.draw(st.integers(1, 4))
    ctype = data.draw(st.sampled_from([0, 1]))
    if ctype == 1:
        m, n = data.draw(st.integers(0, 4)), data.draw(st.integers(0, l))
    else:
        m, n = data.draw(st.integers(0, k)), data.draw(st.integers(0, 4))
    a = data.draw(hnp.arrays(np.float64, (k, l), elements=finite))
    b = data.draw(hnp.arrays(np.float64, (m, n), elements=finite))
    got = ut.matrixconcatenation(a, b, ctype)
    if ctype == 1:
        want = np.vstack([a, np.pad(b, ((0, 0), (0, l - n)))])
    else:
        want = np.hstack([a, np.pad(b, ((0, k - m), (0, 0)))])
    assert got.shape == want.shape and np.array_equal(got, want)


def test_matrixconcatenation_side_by_side_with_shorter_block():
    a = F(np.arange(1.0, 7.0).reshape(3, 2))
    b = F([[7.0], [8.0]])
    got = ut.matrixconcatenation(a, b, 0)
    assert got.shape == (3, 3)
    assert list(got[:, 2]) == [7.0, 8.0, 0.0]


@pytest.mark.parametrize("ctype,shape", [(2, (2 + 2 * 1, 3 - 1 * 1)), (-1, (3 - 1, 3 + 2 * 1))])
def test_matrixconcatenation_other_ctype_gives_zeros(ctype, shape, errors):
    a = F(np.ones((3, 3)) if ctype == -1 else np.ones((2, 3)))
    b = F([[5.0]])
    got = ut.matrixconcatenation(a, b, ctype)
    assert got.shape == shape and not got.any()
    assert int(errors.errstat) == 0


@pytest.mark.parametrize(
    "a_shape,b_shape,ctype",
    [((2, 1), (1, 3), 1), ((1, 2), (3, 1), 0)],
    ids=["stacked-b-too-wide", "side-by-side-b-too-tall"],
)
def test_matrixconcatenation_refuses_block_that_does_not_fit(a_shape, b_shape, ctype, errors):
    got = ut.matrixconcatenation(F(np.ones(a_shape)), F(np.full(b_shape, 7.0)), ctype)
    assert not got.any()
    assert int(errors.errstat) == -2


# ------------------------------------------------------------ symmetrize

def test_symmetrize_rules():
    lu = F([[1.0, 2.0, -0.0], [5.0, 0.0, NAN], [3.0, 0.0, 4.0]])
    sym = ut.symmetrize(lu)
    assert sym[0, 1] == 2.0 and sym[1, 0] == 5.0  # both non-zero: each keeps its own
    assert sym[0, 2] == 3.0  # -0.0 is replaced by its mirror
    assert np.isnan(sym[1, 2])  # NaN is kept
    assert np.isnan(sym[2, 1])  # a zero takes its mirror, NaN included
    assert sym[2, 0] == 3.0 and sym[1, 1] == 0.0


@FAST
@given(st.integers(1, 6), st.data())
def test_symmetrize_completes_a_triangle(n, data):
    low = np.tril(data.draw(hnp.arrays(np.float64, (n, n), elements=st.floats(0.5, 9.0))))
    sym = ut.symmetrize(F(low))
    assert np.array_equal(sym, low + np.tril(low, -1).T)


# --------------------------------------------------------- masked copies

def test_vectorsort_copies_masked_entries_only():
    a = F([0.0, 0.0, 0.0, 0.0, 0.0])
    b = F([1.0, 2.0, 3.0])
    got = ut.vectorsort(a, b, F([3, 1, 3], np.int32))
    assert list(got) == [1.0, 0.0, 3.0, 0.0, 0.0]
    assert not a.any()  # not overwritten by default


def test_vectorsort_overwrite_works_in_place():
    a = F([9.0, 9.0, 9.0])
    got = ut.vectorsort(a, F([1.0, 2.0]), F([2, 2], np.int32), overwrite_a=1)
    assert got is a and list(a) == [9.0, 2.0, 9.0]


def test_matrixsort_copies_masked_columns():
    a = F(np.zeros((2, 4)))
    b = F([[1.0, 2.0, 3.0], [4.0, 5.0, 6.0]])
    got = ut.matrixsort(a, b, F([1, 3, 3], np.int32))
    assert np.array_equal(got, [[1.0, 0.0, 3.0, 0.0], [4.0, 0.0, 6.0, 0.0]])


@pytest.mark.parametrize(
    "routine,a,b,mask",
    [
        ("vectorsort", np.zeros(3), [1.0, 2.0], [0, 1]),
        ("vectorsort", np.zeros(3), [1.0, 2.0], [1, 3]),  # outside b
        ("vectorsort", np.zeros(2), [1.0, 2.0, 3.0], [3, 1, 2]),  # outside a
        ("vectorsort", np.zeros(3), [1.0, 2.0], [-7, 1]),
        ("matrixsort", np.zeros((2, 2)), np.ones((2, 3)), [3, 1, 1]),  # column outside a
        ("matrixsort", np.zeros((2, 3)), np.ones((2, 2)), [2, 5]),
    ],
)
def test_masked_copy_refuses_index_outside_the_arrays(routine, a, b, mask, errors):
    a = F(a)
    got = getattr(ut, routine)(a, F(b), F(mask, np.int32))
    assert np.array_equal(got, a)
    assert int(errors.errstat) == -2


# -------------------------------------------------------------- splitting

def test_vectorsplit_twelve_into_three():
    a = F(np.arange(1.0, 13.0))
    b = ut.vectorsplit(a, 3)
    assert b.shape == (4, 3)
    for j in range(3):
        assert np.array_equal(b[:, j], a[4 * j:4 * j + 4])


def test_vectorsplit_not_dividing_gives_markers():
    b = ut.vectorsplit(F(np.arange(1.0, 11.0)), 3)
    assert b.shape == (3, 3) and np.all(b == -1.0)


def test_matrixsplit_six_by_two():
    a = F(np.arange(1.0, 13.0).reshape(6, 2, order="F"))
    b = ut.matrixsplit(a, 2)
    assert b.shape == (3, 2, 2)
    assert np.array_equal(b[:, 0, 0], a[0:3, 0]) and np.array_equal(b[:, 0, 1], a[3:6, 0])
    assert np.array_equal(b[:, 1, 0], a[0:3, 1]) and np.array_equal(b[:, 1, 1], a[3:6, 1])
    c = ut.matrixsplit(F(np.ones((5, 2))), 2)
    assert c.shape == (2, 2, 2) and np.all(c == -1.0)


@FAST
@given(st.integers(1, 5), st.integers(0, 4), st.integers(1, 3), st.data())
def test_splits_match_fortran_reshape(k, rows, m, data):
    a = data.draw(hnp.arrays(np.float64, (rows * k, m), elements=finite))
    b = ut.matrixsplit(a, k)
    assert np.array_equal(b, a.reshape(rows, k, m, order="F").transpose(0, 2, 1))
    v = ut.vectorsplit(a[:, 0], k)
    assert np.array_equal(v, a[:, 0].reshape(rows, k, order="F"))


def test_split_with_k_zero_gives_no_values():
    assert ut.vectorsplit(F([1.0, 2.0]), 0).size == 0
    assert ut.matrixsplit(F(np.ones((2, 2))), 0).size == 0


@pytest.mark.parametrize("k", [-1, -2, -2**31])
def test_split_with_negative_k_is_refused(k):
    # A negative block count is a negative extent of the result.
    with pytest.raises(ValueError, match="hidden `b'"):
        ut.vectorsplit(F([1.0, 2.0]), k)
    with pytest.raises(ValueError, match="hidden `b'"):
        ut.matrixsplit(F(np.ones((2, 2))), k)


# ------------------------------------------------------------------ fills

FILLS = [(f"{kind}_{name}", rank, dtype)
         for rank, name in enumerate(["fillvectorwithscalar", "fillmatrixwithscalar", "fill3darraywithscalar",
                                      "fill4darraywithscalar", "fill5darraywithscalar", "fill6darraywithscalar",
                                      "fill7darraywithscalar"], start=1)
         for kind, dtype in (("int", np.int32), ("real", np.float64))]


@pytest.mark.parametrize("name,rank,dtype", FILLS, ids=[f[0] for f in FILLS])
def test_fill_sets_every_element(name, rank, dtype):
    shape = tuple(2 + (d % 2) for d in range(rank))
    a = F(np.zeros(shape), dtype)
    got = getattr(ut, name)(a, 7)
    assert got.shape == shape and got.dtype == dtype and np.all(got == 7)
    assert not a.any()  # a copy unless overwrite_a
    same = getattr(ut, name)(a, -3, overwrite_a=1)
    assert same is a and np.all(a == -3)


@pytest.mark.parametrize("name,rank,dtype", FILLS, ids=[f[0] for f in FILLS])
def test_fill_leaves_zero_extent_array_as_it_is(name, rank, dtype):
    shape = (2,) * (rank - 1) + (0,)
    got = getattr(ut, name)(F(np.zeros(shape), dtype), 5)
    assert got.shape == shape


def test_fill_of_strided_section_leaves_elements_between_strides():
    original = np.arange(12.0).reshape(3, 4)
    base = F(original)
    got = ut.real_fillmatrixwithscalar(base[::2, ::2], 9.5, overwrite_a=1)
    assert got.shape == (2, 2) and np.all(got == 9.5)
    between = np.ones(base.shape, bool)
    between[::2, ::2] = False
    assert np.array_equal(base[between], original[between])


# ------------------------------------------------------ packing/unpacking

def _lower_positions(n):
    """Strictly lower positions column by column, as (rows, cols)."""
    up_r, up_c = np.triu_indices(n, 1)
    return up_c, up_r


@pytest.mark.parametrize("n", [1, 2, 3, 5])
def test_fillmatrixoffdiagonals_lower_triangle(n):
    p = n * (n - 1) // 2
    x = F(np.arange(1.0, p + 1))
    a = F(np.full((n, n), -5.0))
    got = ut.fillmatrixoffdiagonals(a, x)
    want = np.full((n, n), -5.0)
    want[_lower_positions(n)] = x
    assert np.array_equal(got, want)


def test_fillmatrixoffdiagonals_second_pass_mirrors():
    n, p = 4, 6
    x = F(np.arange(1.0, 2 * p + 1))
    got = ut.fillmatrixoffdiagonals(F(np.zeros((n, n))), x)
    r, c = _lower_positions(n)
    assert np.array_equal(got[r, c], x[:p]) and np.array_equal(got[c, r], x[p:])
    assert not np.diag(got).any()


def test_fillmatrixoffdiagonals_refuses_too_few_values(errors):
    a = F(np.full((3, 3), 2.0))
    got = ut.fillmatrixoffdiagonals(a, F([1.0, 2.0]))
    assert np.all(got == 2.0)
    assert int(errors.errstat) == -2


CMP = {1: operator.lt, 2: operator.le, 3: operator.eq, 4: operator.ge, 5: operator.gt, 6: operator.ne}


@pytest.mark.parametrize("cflag", sorted(CMP))
def test_getpackedlist_matches_numpy_filter(cflag):
    lst = F([3.0, NAN, 1.0, 2.0, 2.0, -1.0, 5.0])
    got = ut.getpackedlist(lst, 2.0, -9.0, cflag, 7)
    with np.errstate(invalid="ignore"):
        passing = lst[CMP[cflag](lst, 2.0)]
    want = np.concatenate([passing, np.full(7 - len(passing), -9.0)])
    np.testing.assert_array_equal(got, want)
    assert (cflag == 6) == np.isnan(got).any()  # a NaN passes the "differs" test only


@pytest.mark.parametrize("cflag,npack", [(0, 4), (7, 4), (5, 1)])
def test_getpackedlist_padding_only(cflag, npack):
    got = ut.getpackedlist(F([3.0, 4.0, 1.0]), 2.0, 0.5, cflag, npack)
    assert got.shape == (npack,) and np.all(got == 0.5)


@FAST
@given(st.integers(0, 4), st.integers(0, 4), st.data())
def test_getunpackedmatrixfromlist_reads_columns(n, m, data):
    lst = data.draw(hnp.arrays(np.float64, n * m, elements=finite))
    assert np.array_equal(ut.getunpackedmatrixfromlist(lst, n, m), lst.reshape(n, m, order="F"))


@pytest.mark.parametrize(
    "order,upper,want",
    [
        ("F", 0, [[1.0, 0.0], [2.0, 3.0]]),
        ("F", 1, [[1.0, 2.0], [0.0, 3.0]]),
        ("C", 0, [[1.0, 2.0], [0.0, 3.0]]),
        ("f", 1, [[1.0, 0.0], [2.0, 3.0]]),
    ],
)
def test_getunpackedtriangle_published_cases(order, upper, want):
    got = ut.getunpackedtriangle(F([1.0, 2.0, 3.0]), 2, order, upper=upper)
    assert np.array_equal(got, want)


@FAST
@given(st.integers(1, 6), st.sampled_from(["F", "C", "x"]), st.booleans(), st.data())
def test_getunpackedtriangle_matches_numpy(nlu, order, upper, data):
    packed = data.draw(hnp.arrays(np.float64, nlu * (nlu + 1) // 2, elements=st.floats(1.0, 9.0)))
    rows, cols = np.tril_indices(nlu)  # row-major lower = column-major upper, transposed
    low = np.zeros((nlu, nlu))
    low[rows, cols] = packed
    want = low.T if upper == (order == "F") else low
    assert np.array_equal(ut.getunpackedtriangle(packed, nlu, order, upper=upper), want)


def test_getunpackedtriangle_refuses_short_packed_list(errors):
    got = ut.getunpackedtriangle(F([1.0, 2.0, 3.0, 4.0, 5.0]), 3, "F")
    assert got.shape == (3, 3) and not got.any()
    assert int(errors.errstat) == -2


# --------------------------------------------------------------- builders

@FAST
@given(st.integers(0, 6), st.booleans(), st.data())
def test_gettriangularmatrix_matches_numpy(n, luflag, data):
    a = data.draw(hnp.arrays(np.float64, (n, n), elements=finite))
    want = np.triu(a) if luflag else np.tril(a)
    assert np.array_equal(ut.gettriangularmatrix(a, luflag=luflag), want)


def test_gettriangularmatrix_default_is_lower():
    assert np.array_equal(ut.gettriangularmatrix(F([[1.0, 2.0], [3.0, 4.0]])), [[1.0, 0.0], [3.0, 4.0]])


@pytest.mark.parametrize("n", [0, 1, 4])
def test_scalar_and_identity_matrices(n):
    assert np.array_equal(ut.getscalarmatrix(n, -2.5), -2.5 * np.eye(n))
    assert np.array_equal(ut.getidentitymatrix(n), np.eye(n))


@FAST
@given(st.integers(0, 6), st.integers(-8, 8))
def test_geteyematrix_matches_numpy(n, k):
    assert np.array_equal(ut.geteyematrix(n, k), np.eye(n, k=k))


def test_geteyematrix_edges():
    assert not ut.geteyematrix(3, 3).any() and not ut.geteyematrix(3, -3).any()
    assert np.array_equal(ut.geteyematrix(3, -1), np.diag([1.0, 1.0], -1))
    assert np.array_equal(ut.geteyematrix(3), np.eye(3))


@pytest.mark.parametrize(
    "endpoint,want", [(0, [0.0, 0.25, 0.5, 0.75]), (1, [0.0, 1 / 3, 2 / 3, 1.0])]
)
def test_linspace_published_values(endpoint, want):
    np.testing.assert_allclose(ut.linspace(0.0, 1.0, 4, endpoint=endpoint), want, rtol=0, atol=1e-15)


@FAST
@given(finite, finite, st.integers(1, 30), st.booleans())
def test_linspace_matches_numpy(a, b, n, endpoint):
    got = ut.linspace(a, b, n, endpoint=endpoint)
    scale = max(abs(a), abs(b), 1.0)
    np.testing.assert_allclose(got, np.linspace(a, b, n, endpoint=endpoint), rtol=0, atol=4e-15 * scale * n)


def test_linspace_single_point_and_empty():
    assert list(ut.linspace(2.0, 5.0, 1)) == [2.0]
    assert ut.linspace(2.0, 5.0, 0).shape == (0,)
    with pytest.raises((ValueError, TaviroError)):
        ut.linspace(2.0, 5.0, -1)


def test_getindexvector():
    got = ut.getindexvector(5)
    assert got.dtype == np.int32 and list(got) == [1, 2, 3, 4, 5]


def test_getindicesexcludingsubarray_published_case():
    got = ut.getindicesexcludingsubarray(F([5, 6, 5, 7], np.int32), F([5], np.int32))
    assert list(got) == [2, 4, -1, -1]


@FAST
@given(st.lists(st.integers(-3, 3), max_size=8), st.lists(st.integers(-3, 3), max_size=4))
def test_getindicesexcludingsubarray_matches_isin(a, sub):
    got = ut.getindicesexcludingsubarray(F(a, np.int32), F(sub, np.int32))
    keep = np.flatnonzero(~np.isin(a, sub)) + 1
    assert list(got) == list(keep) + [-1] * (len(a) - len(keep))


ZEROS = [("inivectorwithzeros", (3,)), ("inimatrixwithzeros", (2, 3)), ("ini3darraywithzeros", (2, 1, 3)),
         ("ini4darraywithzeros", (1, 2, 2, 1)), ("ini5darraywithzeros", (2, 1, 1, 2, 1)),
         ("ini6darraywithzeros", (1, 1, 2, 1, 2, 1)), ("inimaxdarraywithzeros", (2, 1, 1, 1, 1, 2, 1))]


@pytest.mark.parametrize("name,shape", ZEROS, ids=[z[0] for z in ZEROS])
def test_zero_arrays(name, shape):
    got = getattr(ut, name)(*shape)
    assert got.shape == shape and got.dtype == np.float64 and not got.any()
    assert got.flags.f_contiguous


# ------------------------------------------------- extents beyond arrays

@pytest.mark.parametrize(
    "call",
    [
        lambda: ut.vectorflip(F([1.0, 2.0]), 5),
        lambda: ut.matrixcopy(F(np.ones((2, 2))), 3),
        lambda: ut.getsubarray(F([1.0, 2.0]), 1, 4),
        lambda: ut.getpackedlist(F([1.0]), 0.0, 0.0, 1, 1, 3),
        lambda: ut.getunpackedtriangle(F([1.0, 2.0, 3.0]), 2, "F", 6),
        lambda: ut.getunpackedmatrixfromlist(F([1.0, 2.0, 3.0]), 2, 2),
        lambda: ut.fillmatrixoffdiagonals(F(np.zeros((3, 3))), F([1.0, 2.0, 3.0]), 3, 9),
        lambda: ut.getindicesexcludingsubarray(F([1, 2], np.int32), F([1], np.int32), 2, 4),
        lambda: ut.vectorsort(F([0.0]), F([1.0]), F([1], np.int32), 3),
    ],
)
def test_explicit_extents_beyond_the_arrays_are_refused(call):
    with pytest.raises((ValueError, TaviroError)):
        call()
