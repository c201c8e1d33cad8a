"""Argument conversion and checks of the routine wrappers."""
import numpy as np
import pytest

import _taviro
from conftest import fortran, unknown_keyword_text

ERR = _taviro.__taviro_error
inv = _taviro.math.matrixinverse


def test_row_major_input_is_copied_and_result_is_column_major():
    a = np.array([[4.0, 1.0, 0.0], [1.0, 3.0, 0.0], [0.0, 0.0, 2.0]])
    keep = a.copy()
    ainv = inv(a)
    assert ainv.flags.f_contiguous
    np.testing.assert_allclose(ainv, np.linalg.inv(keep), rtol=1e-14)
    np.testing.assert_array_equal(a, keep)


@pytest.mark.parametrize("given", [[[2, 0], [0, 4]], np.array([[2, 0], [0, 4]], dtype=np.int32),
                                   np.array([[2, 0], [0, 4]], dtype=np.float32), ((2.0, 0.0), (0.0, 4.0))])
def test_inputs_of_other_types_are_converted(given):
    np.testing.assert_allclose(inv(given), [[0.5, 0], [0, 0.25]])


def test_positional_and_keyword_extent():
    a = np.eye(3)
    np.testing.assert_array_equal(inv(a, 3), np.eye(3))
    np.testing.assert_array_equal(inv(a, n=3), np.eye(3))


@pytest.mark.parametrize("n", [2, 4])
def test_extent_relation_message(n):
    with pytest.raises(ERR) as e:
        inv(np.eye(3), n=n)
    assert str(e.value) == f"(shape(a,0)==n) failed for 1st keyword n: matrixinverse:n={n}"


def test_extent_that_is_not_an_integer():
    with pytest.raises(ValueError) as e:
        inv(np.eye(3), n="x")
    assert str(e.value) == "_taviro.math.matrixinverse() 1st keyword (n) can't be converted to int"


@pytest.mark.parametrize("call, message", [
    (lambda: inv(np.eye(2), 2, 3), "_taviro.math.matrixinverse() takes at most 2 arguments (3 given)"),
    (lambda: inv(np.eye(2), m=2), unknown_keyword_text("_taviro.math.matrixinverse", "m")),
    (lambda: inv(), "_taviro.math.matrixinverse() missing required argument 'a' (pos 1)"),
    (lambda: inv(np.eye(2), a=np.eye(2)), "argument for _taviro.math.matrixinverse() given by name ('a') and position (1)"),
])
def test_parse_errors_are_the_interpreters(call, message):
    with pytest.raises(TypeError) as e:
        call()
    assert str(e.value) == message


def test_every_dimension_is_checked():
    # The second extent of a square matrix is not a parameter, but reading a
    # 3 x 2 array as 3 x 3 would read past it.
    with pytest.raises(ValueError) as e:
        inv(np.ones((3, 2)))
    assert str(e.value) == "failed in converting 1st argument `a' of _taviro.math.matrixinverse to C/Fortran array"
    assert isinstance(e.value.__cause__, ValueError)
    assert str(e.value.__cause__) == "1-th dimension must be fixed to 3 but got 2\n"


def test_unconvertible_array_keeps_the_underlying_class_as_cause():
    with pytest.raises(ValueError) as e:
        inv([["a", "b"], ["c", "d"]])
    assert str(e.value).startswith("failed in converting 1st argument `a' of _taviro.math.matrixinverse")
    assert e.value.__cause__ is not None


@pytest.mark.parametrize("arr, message", [
    (np.ones((2, 3)), "too many axes: 2 (effrank=2), expected rank=1\n"),
    (np.ones(4), "0-th dimension must be fixed to 3 but got 4\n"),
    (np.ones(1), "unexpected array size: new_size=3, got array with arr_size=1\n"),
    (np.ones((3, 2, 2)), "too many axes: 3 (effrank=3), expected rank=1\n"),
])
def test_shape_messages_of_fixed_extents(arr, message):
    # crossproduct takes two 3-vectors: fixed extents.
    with pytest.raises(ValueError) as e:
        _taviro.math.crossproduct(arr, np.ones(3))
    assert str(e.value.__cause__) == message


def test_extra_unit_axes_and_missing_trailing_axes():
    c = _taviro.math.crossproduct(np.array([[1.0], [0.0], [0.0]]), np.array([[[0.0, 1.0, 0.0]]]))
    np.testing.assert_array_equal(c, [0, 0, 1])


def truss_block_with_state(svars, nsvars=0):
    """vuel_truss on a block of three elements (nblock 3) with the given state."""
    coords = fortran(np.tile([[0.0, 0.0, 0.0], [1.0, 0.0, 0.0]], (3, 1, 1)))
    z = np.zeros((3, 6), order="F")
    return _taviro.toplevel.vuel_truss(
        nsvars, fortran([210e3, 7.8e-9, 12.5]), fortran([0], np.int32), coords, z, z, z, z, 0,
        np.arange(1, 4, dtype=np.int32), fortran([0.0, 0.0]), 0.0, 1e-6, 1e-6, 1, 1,
        fortran([17, 1, 2, 0, 0], np.int32), 1.0, np.zeros((3, 2, 1, 2), order="F"), 0, np.zeros(3), svars=svars)


# An array whose extents are known before conversion: axes of length 1 beyond
# the rank are ignored, missing trailing axes count as length 1, the total
# size must match, and an axis of length 0 is an axis like any other.
ZERO_STATE_SHAPES = [
    ((3, 0), None),
    ((3, 0, 1), None),
    ((3, 1, 0), None),
    ((1, 3, 0), None),
    ((3,), "unexpected array size: new_size=0, got array with arr_size=3 (maybe too many free indices)\n"),
    ((3, 1), "unexpected array size: new_size=0, got array with arr_size=3\n"),
    ((3, 2), "1-th dimension must be fixed to 0 but got 2\n"),
    ((0,), "0-th dimension must be fixed to 3 but got 0\n"),
    ((0, 0), "0-th dimension must be fixed to 3 but got 0\n"),
    ((0, 3), "0-th dimension must be fixed to 3 but got 0\n"),
    ((1, 0), "0-th dimension must be fixed to 3 but got 1\n"),
    ((), "0-th dimension must be 3 but got 0 (not defined).\n"),
    ((3, 0, 2), "too many axes: 3 (effrank=3), expected rank=2\n"),
]


@pytest.mark.parametrize("shape, cause", ZERO_STATE_SHAPES)
def test_state_array_with_a_zero_extent(shape, cause):
    # svars is (nblock, nsvars) = (3, 0).
    svars = np.zeros(shape, order="F")
    if cause is None:
        assert truss_block_with_state(svars)[3].size == 0
        return
    with pytest.raises(ValueError) as e:
        truss_block_with_state(svars)
    assert str(e.value) == ("failed in converting 8th keyword `svars' of _taviro.toplevel.vuel_truss "
                            "to C/Fortran array")
    assert str(e.value.__cause__) == cause


def test_state_array_with_a_zero_extent_from_a_list():
    assert truss_block_with_state([[], [], []])[3].shape == (3, 0)
    with pytest.raises(ValueError):
        truss_block_with_state([])
    with pytest.raises(ValueError):
        truss_block_with_state([0.0, 0.0, 0.0])


@pytest.mark.parametrize("shape, ok", [((2, 0), True), ((2,), False), ((2, 1), False), ((1, 0), False),
                                       ((0, 0), False)])
def test_zero_extent_from_another_array(shape, ok):
    # getsectionzcoord: plythickness takes the extents (nplies, nsec) of
    # sectionlist, here 2 plies and no section.
    sectionlist = np.zeros((2, 0), np.int32, order="F")
    thickness = np.zeros(shape, order="F")
    if ok:
        assert _taviro.laminate.getsectionzcoord(sectionlist, thickness).shape == (5, 0)
    else:
        with pytest.raises(ValueError):
            _taviro.laminate.getsectionzcoord(sectionlist, thickness)


def test_nonzero_state_extents_unchanged():
    # nsvars 2: (3, 2) and with an extra unit axis are taken, (6,) and (3, 1) are not.
    for shape in [(3, 2), (3, 2, 1), (1, 3, 2)]:
        assert truss_block_with_state(np.zeros(shape, order="F"), nsvars=2)[3].shape == shape
    for shape in [(6,), (3, 1), (3,)]:
        with pytest.raises(ValueError):
            truss_block_with_state(np.zeros(shape, order="F"), nsvars=2)


@pytest.mark.parametrize("k, used", [(1, 1), (2.7, 2), ("1", 1), ([2, 6], 2), (1 + 0j, 1), (np.int64(2), 2)])
def test_integer_scalar_rules(k, used):
    a = fortran(np.arange(9.0).reshape(3, 3))
    np.testing.assert_array_equal(_taviro.math.matrixdiagonal(a, k), np.diag(a, used))


def test_integer_outside_32_bits_raises_overflow():
    with pytest.raises(OverflowError):
        _taviro.math.matrixdiagonal(np.eye(3), 2**40)


@pytest.mark.parametrize("bad", [None, "x", object(), [], float("nan")])
def test_integer_scalar_failures(bad):
    # The class is that of the failed conversion (TypeError, ValueError,
    # IndexError for an empty sequence), else _taviro.error.
    with pytest.raises(Exception) as e:
        _taviro.math.matrixdiagonal(np.eye(3), bad)
    assert str(e.value) == "_taviro.math.matrixdiagonal() 2nd argument (k) can't be converted to int"


def test_self_referencing_sequence_does_not_overflow_the_stack():
    loop = []
    loop.append(loop)
    with pytest.raises(Exception):
        _taviro.math.matrixdiagonal(np.eye(3), loop)


@pytest.mark.parametrize("c, factor", [(2, 2.0), ("2.5", 2.5), ([3.0, 9.0], 3.0), (1.5 + 2j, 1.5)])
def test_real_scalar_rules(c, factor):
    out = _taviro.math.vectoramplify(np.array([1.0, 0.0, 2.0]), c)
    np.testing.assert_array_equal(out, [factor, 0.0, 2 * factor])


def test_real_scalar_failure_message():
    with pytest.raises(ValueError) as e:
        _taviro.math.vectoramplify(np.ones(2), "abc")
    assert str(e.value) == "_taviro.math.vectoramplify() 2nd argument (c) can't be converted to double"


def test_longer_vector_than_explicit_extent_uses_leading_elements():
    assert _taviro.math.vectornorm([3.0, 4.0, 100.0], 2) == 5.0
    with pytest.raises(ERR) as e:
        _taviro.math.vectornorm([3.0, 4.0], 3)
    assert str(e.value) == "(len(x)>=n) failed for 1st keyword n: vectornorm:n=3"


class TestInputAlsoOutput:
    def test_default_copies(self):
        a = np.array([1.0, 2.0])
        out = _taviro.math.vectorsum(a, [1.0, 1.0])
        assert out is not a
        np.testing.assert_array_equal(out, [2.0, 3.0])
        np.testing.assert_array_equal(a, [1.0, 2.0])

    def test_overwrite_uses_the_callers_array(self):
        a = np.array([1.0, 2.0])
        out = _taviro.math.vectorsum(a, [1.0, 1.0], overwrite_a=1)
        assert out is a
        np.testing.assert_array_equal(a, [2.0, 3.0])

    def test_overwrite_with_an_unsuitable_array_copies(self):
        a = np.array([1, 2], dtype=np.int32)
        out = _taviro.math.vectorsum(a, [1.0, 1.0], overwrite_a=1)
        assert out is not a and out.dtype == np.float64

    def test_overwrite_flag_must_be_an_integer(self):
        with pytest.raises(TypeError):
            _taviro.math.vectorsum(np.ones(2), np.ones(2), overwrite_a="yes")


def test_output_array_with_negative_extent():
    with pytest.raises(ValueError) as e:
        _taviro.utility.linspace(0.0, 1.0, -1)
    assert str(e.value).startswith("failed in converting hidden `")
    assert "must have defined dimensions" in str(e.value.__cause__)


def test_outputs_are_fresh_zeroed_arrays():
    a = np.eye(2)
    first = inv(a)
    first[:] = 7
    np.testing.assert_array_equal(inv(a), np.eye(2))


class TestInPlace:
    """In-place arguments, on the maximum search, whose state lives in the caller's arrays."""

    def state(self):
        x, y, xmove, lplimits, incr, proc, golden, finish = _taviro.math.inigoldensearch(0.0, np.pi, 0.1, 1, 100)
        return dict(xi=np.array(0.0), yi=np.array(0.0), dx=np.array(0.1), x=x, y=y, xmove=xmove,
                    ymove=np.zeros(4), lplimits=lplimits, xdir=np.array(0, np.int32),
                    increment=np.array(incr, np.int32), proc=np.array(proc, np.int32),
                    isgolden=np.array(golden, np.int8), update=np.array(0, np.int8),
                    finish=np.array(finish, np.int8), defaultvalue=np.array(0.0))

    def test_zero_dimensional_arrays_receive_the_new_values_and_nothing_is_returned(self):
        s = self.state()
        assert _taviro.math.gssafe(**s) is None
        assert float(s["xi"]) == s["x"][0] and int(s["increment"]) == 1 and int(s["update"]) == 1

    def test_plain_numbers_are_read_but_not_updated(self):
        s = self.state()
        s["xi"], s["increment"] = 0.0, int(s["increment"])
        _taviro.math.gssafe(**s)
        assert s["xi"] == 0.0 and s["increment"] == 0
        assert int(s["update"]) == 1  # the array arguments still change

    def test_in_place_array_given_as_a_list(self):
        s = self.state()
        s["xmove"] = list(s["xmove"])
        with pytest.raises(TypeError) as e:
            _taviro.math.gssafe(**s)
        assert "`xmove'" in str(e.value)
        assert "is not an array" in str(e.value.__cause__)

    @pytest.mark.parametrize("make, defects", [
        (lambda a: np.repeat(a, 2)[::2], ["not fortran contiguous"]),
        (lambda a: a.astype(np.int32), ["expected elsize=8 but got 4", "input 'i' not compatible to 'd'"]),
        (lambda a: a.astype(np.float32), ["expected elsize=8 but got 4"]),
    ])
    def test_in_place_array_of_the_wrong_layout_or_type(self, make, defects):
        s = self.state()
        s["xmove"] = make(s["xmove"])
        with pytest.raises(ValueError) as e:
            _taviro.math.gssafe(**s)
        cause = str(e.value.__cause__)
        assert cause.startswith("failed to initialize intent(inout) array")
        for d in defects:
            assert d in cause


@pytest.mark.parametrize("text, length", [(b"ab", 2), (b"ab\x00   ", 6), ("", 0), (None, 0), (12, 2)])
def test_assumed_length_text_is_the_length_given(text, length):
    # Copied up to the first NUL, blank after it; the length is that of the text given.
    assert _taviro.stringhandling.clen(text) == length
