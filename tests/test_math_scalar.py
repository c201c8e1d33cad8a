"""Scalar functions and statistics of `_taviro.math`.

numpy serves as the oracle for the inverse hyperbolic functions and the
error measures; the class-histogram percentile is checked on the published
sample and against a direct class-by-class evaluation in Python.
"""
import math as pymath

import numpy as np
import pytest

from conftest import check_routines

_taviro = pytest.importorskip("_taviro")
tm = _taviro.math
er = _taviro.errorhandling
TaviroError = getattr(_taviro, "__taviro_error")
HUGE = 1.7976931348623157e308
RNG = np.random.default_rng(7)

MY_ROUTINES = [
    "dacoth", "datanh", "dacosh", "dasinh", "fishertransformation", "droundsf", "dceil",
    "rootmeansquareerror", "meanabsoluteerror", "getpercentile",
]


def test_signatures_and_order():
    check_routines("math", MY_ROUTINES)


# ------------------------------------------------------- inverse hyperbolics

@pytest.mark.parametrize("name,ref,xs", [
    ("datanh", np.arctanh, [-0.9, -0.3, 0.0, 0.5, 0.99]),
    ("dacosh", np.arccosh, [1.0, 1.5, 10.0, 1e6]),
    ("dasinh", np.arcsinh, [-3.0, -0.2, 0.0, 0.7, 20.0]),
    ("dacoth", lambda x: np.arctanh(1.0 / x), [-5.0, -1.5, 1.01, 2.0, 40.0]),
])
def test_inverse_hyperbolic_against_numpy(name, ref, xs):
    for x in xs:
        assert getattr(tm, name)(x) == pytest.approx(ref(x), rel=1e-13, abs=1e-15)


@pytest.mark.parametrize("name,x,expected", [
    ("datanh", 0.5, 0.5493061443340549),
    ("dacosh", 1.0, 0.0),
    ("dasinh", 0.0, 0.0),
    ("dacoth", 2.0, 0.5 * pymath.log(3.0)),
])
def test_inverse_hyperbolic_values(name, x, expected):
    assert getattr(tm, name)(x) == pytest.approx(expected, rel=1e-15, abs=0)


@pytest.mark.parametrize("x", [-1e4, -1e7, -1e8, -1e154, -1e300, -np.finfo(float).max])
def test_dasinh_of_large_arguments(x):
    """arsinh is odd: for large negative x the sum x + sqrt(x^2 + 1) would
    cancel to 0 (-inf at -1e8); the value is minus that of -x.  Where x^2
    overflows (about 1.3e154) the value stays finite."""
    assert tm.dasinh(x) == pytest.approx(pymath.asinh(x), rel=1e-14)
    assert tm.dasinh(x) == -tm.dasinh(-x)


@pytest.mark.parametrize("x", [1e150, 1e154, 2e154, 1e300, np.finfo(float).max])
def test_dacosh_where_the_square_overflows(x):
    assert tm.dacosh(x) == pytest.approx(pymath.acosh(x), rel=1e-14)


@pytest.mark.parametrize("name,x", [
    ("dacosh", 0.5), ("datanh", 2.0), ("dacoth", 0.5),
    # Large negative arguments, where x + sqrt(x^2 - 1) cancels to 0 or to a
    # rounding residue and the logarithm alone would give -inf.
    ("dacosh", 1.0 - 2**-52), ("dacosh", -1.0), ("dacosh", -7e7), ("dacosh", -80000000.5),
    ("dacosh", -1e100), ("dacosh", -1e200), ("dacosh", -np.inf), ("dacosh", np.nan),
])
def test_outside_the_domain_is_nan(name, x):
    assert np.isnan(getattr(tm, name)(x))


@pytest.mark.parametrize("args,expected", [
    ((0.5,), 0.5493061443340549),
    ((0.5, -1), 0.5493061443340549),
    ((0.5, 1), 0.46211715726000974),
    ((0.5, 0), 0.46211715726000974),
    ((-0.3, 7), np.tanh(-0.3)),
])
def test_fishertransformation(args, expected):
    assert tm.fishertransformation(*args) == pytest.approx(expected, rel=1e-15)


def test_fishertransformation_round_trip():
    r = np.linspace(-0.95, 0.95, 11)
    z = [tm.fishertransformation(v) for v in r]
    np.testing.assert_allclose([tm.fishertransformation(v, 1) for v in z], r, rtol=1e-14, atol=1e-15)


# ------------------------------------------------------ truncation, ceiling

@pytest.mark.parametrize("args,expected", [
    ((1.23456789123, 3), 1.234),
    ((-1.23456789123, 3), -1.234),
    ((0.123456789,), 0.12345678),
    ((-2.5, 0), -2.0),
    ((2.999, 2), 2.99),
    ((1234.5, -2), 1200.0),
    ((4503599627370497.0, 0), 4503599627370497.0),   # whole already
])
def test_droundsf_truncates(args, expected):
    assert tm.droundsf(*args) == pytest.approx(expected, rel=1e-15)


@pytest.mark.parametrize("a,expected", [(2.3, 3.0), (2.0, 3.0), (-1.5, 0.0), (-0.2, 1.0), (0.0, 1.0)])
def test_dceil(a, expected):
    assert tm.dceil(a) == expected


@pytest.mark.parametrize("value", [np.inf, -np.inf, np.nan])
def test_truncation_passes_non_finite_values(value):
    np.testing.assert_equal(tm.droundsf(value), value)
    np.testing.assert_equal(tm.dceil(value), value + 1.0)


# ------------------------------------------------------------- error measures

def test_error_measures_against_numpy():
    x, y = RNG.normal(size=9), RNG.normal(size=9)
    assert tm.rootmeansquareerror(x, y) == pytest.approx(np.sqrt(np.mean((x - y) ** 2)), rel=1e-14)
    assert tm.meanabsoluteerror(x, y) == pytest.approx(np.mean(np.abs(x - y)), rel=1e-14)


def test_error_measures_published_case():
    assert tm.rootmeansquareerror([1, 2, 3], [1, 2, 5]) == pytest.approx(np.sqrt(4 / 3), rel=1e-15)
    assert tm.meanabsoluteerror([1, 2, 3], [1, 2, 5]) == pytest.approx(2 / 3, rel=1e-15)


@pytest.mark.parametrize("name", ["rootmeansquareerror", "meanabsoluteerror"])
def test_error_measures_of_no_values_are_nan(name):
    assert np.isnan(getattr(tm, name)([], []))
    assert np.isnan(getattr(tm, name)([1.0, 2.0], [], n=0))


def test_error_measures_use_leading_values_and_check_extent():
    assert tm.meanabsoluteerror([1.0, 2.0, 9.0], [0.0, 0.0], n=2) == 1.5
    with pytest.raises(TaviroError, match=r"\(len\(x\)>=n\) failed for 1st keyword n"):
        tm.meanabsoluteerror([1.0], [1.0, 2.0], n=2)


# ----------------------------------------------------------------- percentile

SAMPLE = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, HUGE]


@pytest.mark.parametrize("percentile,event", [(50, 1.0), (60, 6.0), (100, 6.0), (101, -4.0), (0, 1.0)])
def test_getpercentile_published_sample(percentile, event):
    assert tm.getpercentile(SAMPLE, percentile, 5) == event


@pytest.mark.parametrize("percentile", [-10.0, 0.0, 50.0, 1e9])
def test_getpercentile_single_value(percentile):
    assert tm.getpercentile([42.5], percentile, 3) == 42.5


def test_getpercentile_without_empty_slot_counts_every_entry():
    # Classes above the largest entry hold the whole sample.
    assert tm.getpercentile(SAMPLE[:-1], 60, 5) == 6.0
    assert tm.getpercentile(SAMPLE[:-1], 100, 5) == 6.0


@pytest.mark.parametrize("sample,classsize", [
    ([HUGE, HUGE], 5),                  # no entry below the empty-slot marker
    ([], 5),
    ([1.0, 2.0, 3.0], 0),               # no classes without a positive width
    ([1.0, 2.0, 3.0], -4),
])
def test_getpercentile_without_classes(sample, classsize):
    assert tm.getpercentile(sample, 50, classsize) == 1 - classsize


def test_getpercentile_negative_entries_fall_into_the_first_class():
    assert tm.getpercentile([-3.0, -8.0], 50, 5) == 1.0


def test_getpercentile_ignores_nan_and_order():
    a = [7.0, np.nan, 3.0, HUGE, 12.0, 1.0]
    b = [12.0, 1.0, HUGE, 3.0, 7.0, np.nan]
    for p in (10, 40, 75, 100):
        assert tm.getpercentile(a, p, 4) == tm.getpercentile(b, p, 4) == _percentile_reference(a, p, 4)


def test_getpercentile_far_apart_values():
    # Astronomically many classes: the class holding 1e300 is found directly.
    event = tm.getpercentile([1.0, 1e300], 100, 1)
    assert event == pytest.approx(1e300, rel=1e-15)
    assert tm.getpercentile([1.0, 1e300], 50, 1) == 1.0


def _percentile_reference(sample, percentile, classsize):
    """The class loop written out, with counts of the entries not above each bound."""
    s = np.sort(np.asarray(sample, dtype=float))  # NaN last
    below = s[s < HUGE]
    rmax = below.max() if below.size else -HUGE
    nclasses = int(np.trunc(rmax / classsize) + 1)
    imax = int(np.argmax(s == rmax)) + 1
    shares = [np.count_nonzero(s <= k * classsize) / imax for k in range(1, nclasses + 1)]
    qualifying = [sh for sh in shares if sh >= percentile / 100]
    if not qualifying:
        return 1.0 - classsize
    return (shares.index(min(qualifying))) * classsize + 1.0


@pytest.mark.parametrize("seed", range(8))
def test_getpercentile_against_class_loop(seed):
    rng = np.random.default_rng(seed)
    sample = list(rng.integers(-5, 60, size=rng.integers(2, 25)).astype(float))
    if seed % 2:
        sample += [HUGE] * int(rng.integers(1, 3))
    rng.shuffle(sample)
    classsize = int(rng.integers(1, 9))
    for percentile in (0.0, 12.5, 50.0, 80.0, 99.0, 100.0, 120.0):
        assert tm.getpercentile(sample, percentile, classsize) == _percentile_reference(sample, percentile, classsize)


def test_getpercentile_explicit_ndim():
    assert tm.getpercentile([9.0, 2.0, 3.0], 100, 5, ndim=1) == 9.0
    assert tm.getpercentile(SAMPLE + [0.0], 60, 5, ndim=len(SAMPLE)) == 6.0
    with pytest.raises(TaviroError, match=r"\(len\(array\)>=ndim\) failed for 1st keyword ndim"):
        tm.getpercentile([1.0, 2.0], 50, 5, ndim=3)
