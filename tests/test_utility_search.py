"""Search, merge, ordering and scalar routines of `_taviro.utility`.

Oracles: numpy's stable argsort for the ordering permutation, Python's own
sequence searches (str.find over an encoded sequence, list.index) for the
searches and pairs, set algebra for the merge, Python's operators for the
tests and logical routines.  The library's peculiarities (zero handling and
padding of the merge, NaN and signed-zero equality) are pinned on small
fixtures.
"""

import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from conftest import check_routines

_taviro = pytest.importorskip("_taviro")
ut = _taviro.utility
TaviroError = getattr(_taviro, "__taviro_error")

NAN = np.nan
DMAX = 1.7976931348623157e308
IMAX = 2147483647
FAST = settings(max_examples=60, deadline=None)


def F(x, dtype=np.float64):
    return np.asfortranarray(np.array(x, dtype=dtype))


def I(x):
    return F(x, np.int32)


# --------------------------------------------------------------- signatures

SEARCH_ROUTINES = [
    "int_getmerged", "real_getmerged", "int_getcontinuous", "real_getcontinuous", "int_getpairs",
    "real_getpairs", "real_findsubarray", "int_findsubarray", "cmplx_findsubarray", "real_findlocation",
    "int_findlocation", "cmplx_findlocation", "int_bounded", "real_bounded", "int_inlist", "real_inlist",
    "int_exlist", "real_exlist", "cmplx_swap", "int_swap", "real_swap", "int_inc", "real_inc",
    "logical_nand", "logical_xor", "logical_nor",
]


def test_signatures_and_order():
    check_routines("utility", SEARCH_ROUTINES)


# ------------------------------------------------------------------ merge

@pytest.mark.parametrize(
    "routine,x,y,kw,want",
    [
        ("real_getmerged", [3.0, 1.0, 2.0], [2.0, 5.0], {}, [3.0, 1.0, 5.0, 2.0, DMAX]),
        ("real_getmerged", [0.0, 4.0], [4.0], {}, [4.0, 0.0, DMAX]),
        ("int_getmerged", [1, 1], [], {}, [1, 1]),
        ("int_getmerged", [5, 5], [5], {}, [5, IMAX, IMAX]),
        ("int_getmerged", [0, 1, 4], [4, 5], {}, [4, 1, 5, 0, IMAX]),
        ("real_getmerged", [-0.0], [0.0], {"defval": -1.0}, [0.0, -1.0]),
        # A list value equal to the padding is taken for padding when a zero is present.
        ("int_getmerged", [7, 0], [], {"defval": 7}, [0, 7]),
        ("real_getmerged", [], [], {}, []),
    ],
)
def test_getmerged_cases(routine, x, y, kw, want):
    dtype = np.int32 if routine.startswith("int") else np.float64
    got = getattr(ut, routine)(F(x, dtype), F(y, dtype), **kw)
    assert got.dtype == dtype and got.tolist() == want


def test_getmerged_nan_equals_nothing():
    # The NaN of x is held by no other list, and then matches nothing in the
    # working list either, so it is placed a second time.
    got = ut.real_getmerged(F([NAN, 2.0]), F([2.0]))
    assert np.isnan(got[0]) and np.isnan(got[1]) and got[2] == 2.0


nonzero = st.integers(-20, 20).filter(lambda v: v != 0)


@FAST
@given(st.lists(nonzero, max_size=7), st.lists(nonzero, max_size=7))
def test_getmerged_is_ordered_union_without_cross_repeats(x, y):
    got = ut.int_getmerged(I(x), I(y)).tolist()
    only_x = [v for v in x if v not in y]
    only_y = [v for v in y if v not in x]
    common = list(dict.fromkeys(v for v in x if v in y))
    body = only_x + only_y + common
    assert got == body + [IMAX] * (len(x) + len(y) - len(body))


@FAST
@given(st.lists(st.integers(-3, 3), max_size=7), st.lists(st.integers(-3, 3), max_size=7))
def test_getmerged_with_zeros_keeps_union_and_one_zero(x, y):
    got = ut.int_getmerged(I(x), I(y)).tolist()
    values = [v for v in got if v != IMAX]
    assert set(values) == set(x) | set(y)
    assert values.count(0) == (1 if 0 in x or 0 in y else 0)
    assert len(got) == len(x) + len(y)


# --------------------------------------------------------------- ordering

@pytest.mark.parametrize("sflag,want", [(1, [4, 1, 2, 3]), (0, [4, 1, 2, 3]), (-1, [2, 3, 1, 4])])
def test_getcontinuous_published_case(sflag, want):
    assert ut.real_getcontinuous(F([2.0, 5.0, 5.0, 1.0]), sflag).tolist() == want
    assert ut.int_getcontinuous(I([2, 5, 5, 1]), sflag).tolist() == want


@pytest.mark.parametrize("sflag", [1, -1])
def test_getcontinuous_puts_nan_last(sflag):
    got = ut.real_getcontinuous(F([NAN, 3.0, NAN, -1.0]), sflag).tolist()
    assert got[2:] == [1, 3]


def _stable_order(x, descending):
    key = -x.astype(np.float64 if x.dtype.kind == "f" else np.int64) if descending else x
    return (np.argsort(key, kind="stable") + 1).tolist()


@FAST
@given(st.lists(st.sampled_from([0.0, -0.0, 1.5, -2.0, 3.0, NAN, np.inf, -np.inf]), max_size=12),
       st.sampled_from([-1, 1, 0, 2, -2]))
def test_real_getcontinuous_matches_stable_argsort(values, sflag):
    x = F(values)
    assert ut.real_getcontinuous(x, sflag).tolist() == _stable_order(x, sflag == -1)


@FAST
@given(st.lists(st.integers(-2**31, 2**31 - 1), max_size=12), st.sampled_from([-1, 1]))
def test_int_getcontinuous_matches_stable_argsort(values, sflag):
    x = I(values)
    assert ut.int_getcontinuous(x, sflag).tolist() == _stable_order(x, sflag == -1)


# ------------------------------------------------------------------ pairs

def test_getpairs_published_case():
    assert ut.int_getpairs(I([4, 7, 9]), I([9, 4, 4])).tolist() == [2, -1, 1]


def test_real_getpairs_equality_rules():
    assert ut.real_getpairs(F([NAN, 0.0]), F([NAN, -0.0])).tolist() == [-1, 2]


@FAST
@given(st.lists(st.tuples(st.integers(0, 4), st.integers(0, 4)), max_size=8))
def test_getpairs_matches_list_index(pairs):
    a = [p[0] for p in pairs]
    b = [p[1] for p in pairs]
    want = [b.index(v) + 1 if v in b else -1 for v in a]
    assert ut.int_getpairs(I(a), I(b)).tolist() == want
    assert ut.real_getpairs(F(a), F(b)).tolist() == want


def test_getpairs_needs_b_as_long_as_a():
    with pytest.raises((ValueError, TaviroError)):
        ut.int_getpairs(I([1, 2, 3]), I([1]))


# --------------------------------------------------------------- searches

def _py_find(sub, arr):
    """1-based position of sub in arr by Python's own substring search."""
    enc = lambda seq: "".join(chr(0x100 + int(v)) for v in seq)
    pos = enc(arr).find(enc(sub))
    return pos + 1 if pos >= 0 else None


@pytest.mark.parametrize(
    "sub,arr,want",
    [([2, 3], [1, 2, 3, 2, 3], 2), ([1, 2, 3, 4], [1, 2, 3], -1), ([], [1, 2], 1), ([], [], 1), ([4], [], -1)],
)
def test_findsubarray_cases(sub, arr, want):
    assert ut.int_findsubarray(I(sub), I(arr)) == want
    assert ut.real_findsubarray(F(sub), F(arr)) == want
    assert ut.cmplx_findsubarray(F(sub, np.complex128), F(arr, np.complex128)) == want


@FAST
@given(st.lists(st.integers(0, 2), max_size=3), st.lists(st.integers(0, 2), max_size=10), st.integers(-5, 5))
def test_findsubarray_matches_python_search(sub, arr, notfound):
    found = _py_find(sub, arr)
    want = notfound if found is None else found
    assert ut.int_findsubarray(I(sub), I(arr), notfound=notfound) == want
    assert ut.real_findsubarray(F(sub), F(arr), notfound=notfound) == want


def test_findsubarray_equality_rules():
    assert ut.real_findsubarray(F([NAN]), F([1.0, NAN])) == -1
    assert ut.real_findsubarray(F([0.0, 1.0]), F([2.0, -0.0, 1.0])) == 2
    # Complex entries match only when both parts do.
    arr = F([1 + 1j, 1 + 2j, 3j], np.complex128)
    assert ut.cmplx_findsubarray(F([1 + 2j, 3j], np.complex128), arr) == 2
    assert ut.cmplx_findsubarray(F([1 + 2j, 3 + 0j], np.complex128), arr) == -1


@pytest.mark.parametrize(
    "sdim,ndim,want",
    [
        (0, 0, 1),     # one start position: the empty sub-array is found there
        (0, -1, -9),   # no start position at all: not found, even when empty
        (-2, 0, 1),    # 0 - (-2) + 1 = 3 start positions
        (-1, -3, -9),  # -3 - (-1) + 1 = -1: none
        (1, -1, -9),
    ],
)
def test_findsubarray_needs_a_start_position(sdim, ndim, want):
    for routine, dtype in (("int_findsubarray", np.int32), ("real_findsubarray", np.float64),
                           ("cmplx_findsubarray", np.complex128)):
        got = getattr(ut, routine)(F([1], dtype), F([1], dtype), sdim=sdim, ndim=ndim, notfound=-9)
        assert got == want, routine


def test_findsubarray_explicit_extents_limit_the_search():
    arr = I([1, 2, 3, 2, 3])
    assert ut.int_findsubarray(I([2, 3]), arr, ndim=3) == 2
    assert ut.int_findsubarray(I([3, 2]), arr, ndim=3) == -1
    assert ut.int_findsubarray(I([3, 9]), arr, sdim=1) == 3
    with pytest.raises((ValueError, TaviroError)):
        ut.int_findsubarray(I([3]), arr, sdim=2)


@FAST
@given(st.integers(0, 3), st.lists(st.integers(0, 3), max_size=8))
def test_findlocation_matches_list_index(element, arr):
    want = arr.index(element) + 1 if element in arr else -1
    assert ut.int_findlocation(element, I(arr)) == want
    assert ut.real_findlocation(float(element), F(arr)) == want
    assert ut.cmplx_findlocation(complex(element), F(arr, np.complex128)) == want


@pytest.mark.parametrize(
    "routine,element,arr,kw,want",
    [
        ("real_findlocation", NAN, [NAN, 1.0], {}, -1),
        ("real_findlocation", 0.0, [1.0, -0.0], {}, 2),
        ("real_findlocation", 5.0, [1.0], {"notfound": 0}, 0),
        ("int_findlocation", 3, [1, 3], {"ndim": 1}, -1),
        ("int_findlocation", 3, [], {}, -1),
        ("cmplx_findlocation", 2j, [2 + 0j, 2j], {}, 2),
    ],
)
def test_findlocation_cases(routine, element, arr, kw, want):
    dtype = {"real": np.float64, "int": np.int32, "cmplx": np.complex128}[routine.split("_")[0]]
    assert getattr(ut, routine)(element, F(arr, dtype), **kw) == want


# -------------------------------------------------- tests and scalar ones

@pytest.mark.parametrize(
    "x,lo,hi,want",
    [(1.0, 1.0, 2.0, 1), (2.0, 1.0, 2.0, 1), (0.5, 1.0, 2.0, 0), (NAN, 1.0, 2.0, 0), (1.5, 2.0, 1.0, 0)],
)
def test_bounded(x, lo, hi, want):
    assert ut.real_bounded(x, lo, hi) == want
    if x == x:
        assert ut.int_bounded(int(x * 2), int(lo * 2), int(hi * 2)) == want


@pytest.mark.parametrize(
    "scalar,lst,inl,exl",
    [(2, [1, 2], 1, 0), (2, [2, 2], 1, 1), (3, [1, 2], 0, 0), (3, [], 0, 1)],
)
def test_inlist_exlist(scalar, lst, inl, exl):
    n = len(lst)
    assert ut.int_inlist(scalar, I(lst), n) == inl and ut.real_inlist(scalar, F(lst), n) == inl
    assert ut.int_exlist(scalar, I(lst), n) == exl and ut.real_exlist(scalar, F(lst), n) == exl


def test_real_membership_equality_rules():
    assert ut.real_inlist(NAN, F([NAN]), 1) == 0
    assert ut.real_exlist(NAN, F([NAN]), 1) == 0
    assert ut.real_inlist(0.0, F([-0.0]), 1) == 1


@pytest.mark.parametrize(
    "routine,a,b",
    [("real_swap", 1.5, -2.0), ("int_swap", 3, -7), ("cmplx_swap", 1 + 2j, -3j)],
)
def test_swap(routine, a, b):
    assert getattr(ut, routine)(a, b) == (b, a)


@pytest.mark.parametrize(
    "routine,value,kw,want",
    [("int_inc", 5, {}, 6), ("int_inc", 5, {"step": -7}, -2), ("real_inc", 0.5, {}, 1.5),
     ("real_inc", 0.5, {"step": 0.25}, 0.75)],
)
def test_inc(routine, value, kw, want):
    got = getattr(ut, routine)(value, **kw)
    assert got == want and type(got) is type(want)


@pytest.mark.parametrize("a", [0, 1])
@pytest.mark.parametrize("b", [0, 1])
def test_logical_truth_tables(a, b):
    assert ut.logical_nand(a, b) == int(not (a and b))
    assert ut.logical_xor(a, b) == int(a != b)
    assert ut.logical_nor(a, b) == int(not (a or b))


def test_logical_inputs_take_python_truth():
    assert ut.logical_xor([], "x") == 1
    assert ut.logical_nor(0.0, None) == 1
    assert ut.logical_nand(2, [0]) == 0
