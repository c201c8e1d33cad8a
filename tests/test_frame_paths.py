"""The frame's short ways through a call: keywords mapped straight to their
parameters, scalars and arrays that need no conversion, copies of row-major
and strided arrays, and routines reached through their module object.  Each
short way must give what the general conversion gives (numpy and Python's
own conversions are the references), and every refusal must keep the
interpreter's argument-parser text."""
import numpy as np
import pytest

import _taviro
from conftest import NOT_AN_INT, unknown_keyword_text

tm = _taviro.math
ut = _taviro.utility
ERR = _taviro.__taviro_error


# ----------------------------------------------------------- keywords

A = np.asfortranarray(np.arange(1.0, 13.0).reshape(3, 4))
B = np.arange(1.0, 5.0)


@pytest.mark.parametrize("args, kwargs", [
    ((A, B), {}),
    ((A,), {"b": B}),
    ((), {"a": A, "b": B}),
    ((), {"b": B, "a": A}),
    ((A, B), {"n": 3}),
    ((A, B), {"m": 4, "n": 3}),
    ((), {"m": 4, "b": B, "a": A}),
])
def test_keywords_reach_their_parameters(args, kwargs):
    np.testing.assert_allclose(tm.matrixvectorproduct(*args, **kwargs), A @ B, rtol=1e-15)


def test_keyword_flags_and_extra_arguments():
    a = np.array([1.0, 2.0])
    out = tm.vectorsum(a, np.ones(2), overwrite_a=1)
    assert out is a and list(a) == [2.0, 3.0]
    out = tm.vectorsum(a, np.ones(2), overwrite_a=0)
    assert out is not a and list(a) == [2.0, 3.0]

    def shifted(fa, d0, a, args, nfun, na, c):
        return (a * a - c,)
    root, istat = tm.bdsafe(dfunc=shifted, x1=0.0, x2=2.0, args=[0.0], xacc=1e-12, maxit=100, nfun=0,
                            dfunc_extra_args=(3.0,))
    assert istat == 0


def test_flags_and_extra_arguments_by_position():
    a = np.array([1.0, 2.0])
    out = tm.vectorsum(a, np.ones(2), 2, 1)  # n and overwrite_a by position
    assert out is a and list(a) == [2.0, 3.0]
    out = tm.vectorsum(a, np.ones(2), 2, 0)
    assert out is not a and list(out) == [3.0, 4.0] and list(a) == [2.0, 3.0]
    root, istat = tm.bdsafe(lambda fa, d0, a, args, nfun, na, c: (a * a - c,), 0.0, 2.0, [0.0], 1e-12, 100, 0, 1,
                            (3.0,))  # na and the extra-argument tuple by position
    assert abs(root - 3.0**0.5) < 1e-12 and istat == 0


SQ = np.asfortranarray(np.eye(3))


@pytest.mark.parametrize("call, message", [
    (lambda: tm.matrixinverse(a=SQ, m=3), unknown_keyword_text("_taviro.math.matrixinverse", "m")),
    (lambda: tm.matrixinverse(n=3), "_taviro.math.matrixinverse() missing required argument 'a' (pos 1)"),
    (lambda: tm.matrixvectorproduct(A, n=3), "_taviro.math.matrixvectorproduct() missing required argument 'b' (pos 2)"),
    (lambda: tm.matrixvectorproduct(A, B, a=A),
     "argument for _taviro.math.matrixvectorproduct() given by name ('a') and position (1)"),
    (lambda: tm.matrixvectorproduct(A, B, 3, 4, 5), "_taviro.math.matrixvectorproduct() takes at most 4 arguments (5 given)"),
    (lambda: tm.vectorsum(B, B, overwrite_a=1.5), NOT_AN_INT),
    (lambda: tm.bdsafe(lambda x: 0, 0.0, 1.0, [0.0], 1e-9, 10, 0, dfunc_extra_args=[1]),
     "_taviro.math.bdsafe() argument 9 must be tuple, not list"),
    # the same by position, and keywords from a dict
    (lambda: tm.vectorsum(B, B, 4, 1.5), NOT_AN_INT),
    (lambda: tm.bdsafe(lambda x: 0, 0.0, 1.0, [0.0], 1e-9, 10, 0, 1, [1]),
     "_taviro.math.bdsafe() argument 9 must be tuple, not list"),
    (lambda: tm.matrixinverse(**{"a": SQ, "m": 3}),
     unknown_keyword_text("_taviro.math.matrixinverse", "m")),
    (lambda: tm.matrixvectorproduct(*(A, B), **{"a": A}),
     "argument for _taviro.math.matrixvectorproduct() given by name ('a') and position (1)"),
    (lambda: tm.vectorsum(*(B, B), **{"overwrite_a": 1.5}), NOT_AN_INT),
])
def test_refused_keyword_calls_keep_the_parser_text(call, message):
    with pytest.raises(TypeError) as e:
        call()
    assert str(e.value) == message


def test_keyword_value_conversion_and_relation_messages():
    with pytest.raises(ERR) as e:
        tm.matrixinverse(a=SQ, n=2)
    assert str(e.value) == "(shape(a,0)==n) failed for 1st keyword n: matrixinverse:n=2"
    with pytest.raises(TypeError) as e:
        tm.matrixinverse(a=SQ, n=object())
    assert str(e.value) == "_taviro.math.matrixinverse() 1st keyword (n) can't be converted to int"


Z = np.zeros
CHECKS = [
    # a bound on another argument's length, written on a flag beside it
    (lambda: _taviro.interaction.contactstiffness(Z(12), 0), "(len(args)>=13) failed for 1st argument args"),
    (lambda: _taviro.interaction.contactlaw(0.0, Z(6), 1), "(len(args)>=7) failed for 2nd argument args"),
    (lambda: _taviro.interaction.contactdepth(Z(2), 0), "(len(args)>=3) failed for 1st argument args"),
    (lambda: _taviro.interaction.contactradius(Z(2), 5), "(len(args)>=3) failed for 1st argument args"),
    # ... and on defaulted extents
    (lambda: _taviro.fatigue.getshokriehproperties(Z(155), 293.0),
     "(nprops==150 || nprops>=159) failed for 1st keyword nprops: getshokriehproperties:nprops=155"),
    (lambda: _taviro.resin.getresinproperties(Z(20), 293.0, 1),
     "(nprops>=21) failed for 1st keyword nprops: getresinproperties:nprops=20"),
    (lambda: _taviro.resin.endochroneviscoplasticity(Z(6), Z(6), Z(11), Z(6), Z(41), 0.1, False, False),
     "(nstatev>=42) failed for 2nd keyword nstatev: endochroneviscoplasticity:nstatev=41"),
    (lambda: _taviro.prony.curerate(Z(7), 1.0, 1, 1), "(nc>=8) failed for 1st keyword nc: curerate:nc=7"),
    (lambda: _taviro.elasticity.getstressfromplastitcity(np.array(0.0), Z(4), Z(4), Z(8), 3, 8, 0.0),
     "(ntens==6) failed for 1st keyword ntens: getstressfromplastitcity:ntens=4"),
    (lambda: _taviro.resin.getexternaldata(Z((1, 3, 2)), 2, 0.0, 0.0, "T"),
     "(shape(datafield,0)>=2) failed for 1st argument datafield"),
    # a term about the argument itself names it, with its value
    (lambda: _taviro.interaction.contactdepth(Z(3), 2),
     "(cdflag!=2 || len(args)>=4) failed for 2nd argument cdflag: contactdepth:cdflag=2"),
    (lambda: _taviro.elasticity.getstressfromplastitcity(np.array(0.0), Z(6), Z(6), Z(8), 2, 8, 0.0),
     "(ndi==3) failed for 5th argument ndi: getstressfromplastitcity:ndi=2"),
    (lambda: _taviro.fatigue.getshokriehproperties(Z(160), 293.0, nprops=161),
     "(len(props)>=nprops) failed for 1st keyword nprops: getshokriehproperties:nprops=161"),
]


@pytest.mark.parametrize("call, message", CHECKS)
def test_refused_checks_name_the_argument_they_are_about(call, message):
    with pytest.raises(ERR) as e:
        call()
    assert str(e.value) == message


# ------------------------------------------------------------- scalars

@pytest.mark.parametrize("value, expected", [
    (0.75, 0.75),
    (3, 3.0),
    (np.float64(-2.5), -2.5),
    (np.array(1.25), 1.25),                 # 0-d float64: read directly
    (np.array(7, dtype=np.int32), 7.0),     # 0-d of another type: converted
    (np.array(0.5, dtype=np.float32), 0.5),
    ([2.0, 9.0], 2.0),                      # a sequence gives its first item
    (1 + 2j, 1.0),                          # a complex number its real part
    ("4.5", 4.5),
    (True, 1.0),
])
def test_real_scalars(value, expected):
    assert tm.dasinh(value) == tm.dasinh(expected) == pytest.approx(np.arcsinh(expected), rel=1e-15)


@pytest.mark.parametrize("value, expected", [
    (4, 4),
    (np.array(3, dtype=np.int32), 3),
    (np.array(3, dtype=np.int64), 3),
    (np.int32(2), 2),
    (2.7, 2),
    ("3", 3),
    ([5, 6], 5),
    (True, 1),
])
def test_integer_scalars(value, expected):
    np.testing.assert_array_equal(ut.getindexvector(value), np.arange(1, expected + 1))


@pytest.mark.parametrize("value", [2**31, -2**31 - 1, np.array(2**40, dtype=np.int64)])
def test_integer_out_of_range(value):
    with pytest.raises(OverflowError):
        ut.getindexvector(value)


def test_unconvertible_real_scalar_message():
    with pytest.raises(TypeError) as e:
        tm.dasinh(object())
    assert str(e.value) == "_taviro.math.dasinh() 1st argument (x) can't be converted to double"


# -------------------------------------------------------------- arrays

M = np.arange(1.0, 13.0).reshape(3, 4) * 0.5 - 1.0


@pytest.mark.parametrize("a", [
    np.asfortranarray(M),                   # used as it is
    np.ascontiguousarray(M),                # row-major: copied
    np.asfortranarray(np.repeat(M, 2, axis=0))[::2],  # strided
    np.ascontiguousarray(M[::-1, ::-1])[::-1, ::-1],  # negative strides
    M.T.copy().T,
    M.astype(np.float32),                   # another element type: converted
    M.astype(">f8"),                        # other byte order: converted
])
def test_input_layouts_give_the_same_product(a):
    b = np.array([1.0, -2.0, 0.5, 3.0])
    np.testing.assert_allclose(tm.matrixvectorproduct(a, b), np.asarray(M) @ b, rtol=1e-6 if a.dtype == np.float32 else 1e-15)
    np.testing.assert_allclose(tm.matrixproduct(a, np.eye(4)), M, rtol=1e-6 if a.dtype == np.float32 else 0)


@pytest.mark.parametrize("routine, values", [
    (ut.int_vectorcopy, np.arange(-5, 7, dtype=np.int32)),
    (ut.real_vectorcopy, np.linspace(-1.0, 1.0, 12)),
    (ut.cmplx_vectorcopy, np.arange(12) * (1 - 0.5j)),
])
@pytest.mark.parametrize("layout", [lambda v: v, lambda v: np.repeat(v, 3)[::3], lambda v: v[::-1][::-1].copy()[::-1][::-1],
                                    lambda v: v.reshape(3, 4).T.reshape(-1)])
def test_vector_copies_of_every_element_size(routine, values, layout):
    given = layout(values)
    np.testing.assert_array_equal(routine(given), given)


def test_three_dimensional_row_major_copy():
    # A rank-3 array given row-major reaches the routine column-major.
    x = np.arange(24.0).reshape(2, 3, 4)
    np.testing.assert_array_equal(tm.matrixproduct(x.reshape(2, 12), np.eye(12)), x.reshape(2, 12))


# ------------------------------------------------------ module objects

def test_routines_reached_every_way_agree():
    a, b = np.arange(1.0, 7.0), np.full(6, 0.5)
    f = tm.dotproduct
    assert tm.dotproduct(a, b) == f(a, b) == getattr(tm, "dotproduct")(a, b) == vars(tm)["dotproduct"](a, b) == 10.5
    assert tm.dotproduct is f
    assert isinstance(vars(tm)["dotproduct"], type(f))
    # The module object itself is not an argument of its routines.
    with pytest.raises(TypeError):
        tm.dotproduct(tm, b)


def test_routine_objects_do_not_bind_as_methods():
    # Kept as an attribute of a class, a routine is called with the
    # arguments given, like a built-in function.
    class Holder:
        product = tm.dotproduct
    a = np.arange(1.0, 4.0)
    assert Holder().product(a, a) == Holder.product(a, a) == 14.0


def test_allocatable_variable_resolved_on_each_access():
    sd = _taviro.sectiondata
    sd.plythickness = np.ones((2, 3))
    first = sd.plythickness
    sd.plythickness = np.full((4, 3), 2.0)
    assert sd.plythickness.shape == (4, 3) and first.shape == (2, 3)
    sd.plythickness = None
    assert sd.plythickness is None


def test_script_attributes_live_beside_the_members():
    mod = _taviro.stringhandling
    mod.scratch_value = 5
    assert mod.scratch_value == 5 and "scratch_value" in mod.__dir__()
    del mod.scratch_value
    assert not hasattr(mod, "scratch_value")
    with pytest.raises(AttributeError):
        del mod.scratch_value


def test_constant_default_array_gives_its_listed_values_on_every_call():
    # gp's default [0.3, 0.2, 0.15, 0.15] is storage made once; each call
    # must see the listed values.
    puck = _taviro.mccollection.mcrckpuck
    stress = (-60.0, 0.0, 30.0, 0.0, 0.0, 50.0, 200.0, 80.0)
    given = puck(*stress, gp=np.array([0.3, 0.2, 0.15, 0.15]))
    for _ in range(3):
        assert puck(*stress) == given
    assert puck(*stress, gp=np.array([0.35, 0.25, 0.15, 0.15]))[0] != given[0]
