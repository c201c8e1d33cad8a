"""Python callables and compiled routines as callback arguments."""
import ctypes
import math

import numpy as np
import pytest

import _taviro

m = _taviro.math
ERR = _taviro.__taviro_error
eh = _taviro.errorhandling


def square_minus_two(fa, d0, a, args, nfun):
    return a * a - 2.0, d0


def test_callable_results_are_taken_back():
    root, istat = m.bdsafe(square_minus_two, 0.0, 2.0, np.zeros(1), 1e-12, 100, 0)
    assert abs(root - math.sqrt(2.0)) < 1e-12 and istat == 0


def test_callable_that_returns_none_leaves_the_values():
    # Nothing taken back: fa keeps its zero, which the finder reads as a root
    # at the first end.
    root, istat = m.bdsafe(lambda fa, d0, a, args, nfun: None, 0.5, 2.0, [0.0], 1e-12, 100, 0)
    assert (root, istat) == (0.5, 0) and int(eh.errstat) == 0


def test_one_parameter_callable_receives_the_leading_argument():
    got = []

    def one(xnew):
        got.append(xnew)
        return 0.5

    xs, istat = m.fpsafe(one, 1.5, np.zeros(1), 1e-10, 5, 0)
    assert got == [0.0, 0.5] and xs == 0.5 and istat == 0


@pytest.mark.parametrize("callback", [
    lambda xnew, fargs: math.cos(fargs[0]),
    lambda xnew, fargs, nfun, na: (math.cos(fargs[0]),),
    lambda xnew, fargs, nfun=0, na=1, extra=None: math.cos(fargs[0]),
])
def test_callables_of_other_lengths(callback):
    xs, istat = m.fpsafe(callback, 1.0, np.zeros(2), 1e-10, 100, 0)
    assert abs(xs - 0.7390851332) < 1e-9 and istat == 0


def test_fixed_point_of_cos_takes_58_evaluations():
    calls = []

    def g(xnew, fargs, nfun):
        calls.append(fargs[0])
        return math.cos(fargs[0])

    xs, istat = m.fpsafe(g, 1.0, np.zeros(1), 1e-10, 100, 0)
    assert round(xs, 10) == 0.7390851332 and istat == 0 and len(calls) == 58


def test_extra_arguments_follow_the_leading_ones():
    root, _ = m.bdsafe(lambda fa, d0, a, args, nfun, na, c: (a * a - c,), 0.0, 2.0, [0.0], 1e-12, 100, 0,
                       dfunc_extra_args=(3.0,))
    assert abs(root - math.sqrt(3.0)) < 1e-12


def test_bound_methods_and_callable_objects():
    class Shifted:
        def __init__(self, c):
            self.c = c

        def f(self, fa, d0, a, args, nfun):
            return (a - self.c,)

        def __call__(self, fa, d0, a, args, nfun, na):
            return (a - self.c,)

    assert abs(m.bdsafe(Shifted(0.5).f, 0.0, 2.0, [0.0], 1e-12, 100, 0)[0] - 0.5) < 1e-12
    assert abs(m.bdsafe(Shifted(0.25), 0.0, 2.0, [0.0], 1e-12, 100, 0)[0] - 0.25) < 1e-12


def test_callable_needing_too_many_arguments_is_refused(capfd):
    with pytest.raises(ERR) as e:
        m.bdsafe(lambda a, b, c, d, e, f, g: 0, 0.0, 2.0, [0.0], 1e-12, 100, 0)
    assert str(e.value) == "failed in processing argument list for call-back dfunc."
    assert "S=6, P=7, D=0" in capfd.readouterr().err


@pytest.mark.parametrize("bad", [3, "f", None])
def test_objects_that_are_not_callable_are_refused(bad):
    with pytest.raises(ERR, match="failed in processing argument list for call-back dfunc."):
        m.bdsafe(bad, 0.0, 2.0, [0.0], 1e-12, 100, 0)


def test_extra_arguments_must_be_a_tuple():
    with pytest.raises(TypeError):
        m.bdsafe(square_minus_two, 0.0, 2.0, [0.0], 1e-12, 100, 0, dfunc_extra_args=[1])


def test_raising_callable_abandons_the_routine(capfd):
    calls = []

    def bad(fa, d0, a, args, nfun):
        calls.append(a)
        raise ZeroDivisionError("boom")

    with pytest.raises(ZeroDivisionError):
        m.bdsafe(bad, 0.0, 2.0, [0.0], 1e-12, 100, 0)
    assert len(calls) == 1  # nothing after the failing call ran
    assert capfd.readouterr().err.rstrip().endswith("Call-back dfunc of _taviro.math.bdsafe failed.")
    # The module stays usable.
    assert abs(m.bdsafe(square_minus_two, 0.0, 2.0, [0.0], 1e-12, 100, 0)[0] - math.sqrt(2)) < 1e-12


def test_unconvertible_result_abandons_the_routine():
    with pytest.raises(ValueError):
        m.bdsafe(lambda fa, d0, a, args, nfun: ("not a number",), 0.0, 2.0, [0.0], 1e-12, 100, 0)


def test_callable_writes_into_the_routines_array():
    args = np.zeros(1)
    seen = []

    def f(fa, d0, a, arr, nfun):
        seen.append(arr[0])
        arr[0] += 1.0
        return (a - 1.0,)

    m.bdsafe(f, 0.0, 2.0, args, 1e-12, 100, 0)
    assert seen[:3] == [0.0, 1.0, 2.0]
    assert args[0] == len(seen)  # a column-major float64 array is the routine's own


def test_numbers_a_callable_keeps_keep_their_values():
    kept, seen = [], []

    def f(fa, d0, a, args, nfun):
        kept.append(a)
        seen.append(float(repr(a)))  # the value, in an object of its own
        return a * a - 2.0, 2.0 * a

    m.bdsafe(f, 0.0, 2.0, np.zeros(1), 1e-12, 100, 0)
    assert len(seen) > 3 and len(set(seen)) == len(seen) and kept == seen


def test_array_a_callable_reshapes_or_locks_comes_back_as_declared():
    shapes = []

    def f(fa, d0, a, arr, nfun):
        shapes.append(arr.shape)
        arr[0] += 1.0  # writeable every time
        if len(shapes) % 2:
            arr.shape = (1, arr.size)
        else:
            arr.flags.writeable = False
        return a * a - 2.0, 2.0 * a

    args = np.zeros(3)
    m.bdsafe(f, 0.0, 2.0, args, 1e-12, 100, 0)
    assert len(shapes) > 3 and set(shapes) == {(3,)} and args[0] == len(shapes)


def test_callbacks_nest():
    def inner_root(c):
        return m.bdsafe(lambda fa, d0, a, args, nfun: (a * a - c,), 0.0, 3.0, [0.0], 1e-13, 100, 0)[0]

    # Outer: find c with sqrt(c) = 1.5, calling the same routine inside.
    root, istat = m.bdsafe(lambda fa, d0, c, args, nfun: (inner_root(c) - 1.5,), 1.0, 4.0, [0.0], 1e-12, 100, 0)
    assert abs(root - 2.25) < 1e-9 and istat == 0


# Compiled callbacks: a capsule holding a routine with exactly the callback's
# argument list is called directly.
BDSAFE_FUNC = ctypes.CFUNCTYPE(None, ctypes.POINTER(ctypes.c_double), ctypes.POINTER(ctypes.c_double),
                               ctypes.c_double, ctypes.POINTER(ctypes.c_double), ctypes.c_int, ctypes.c_int)
_new_capsule = ctypes.pythonapi.PyCapsule_New
_new_capsule.restype = ctypes.py_object
_new_capsule.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p]
_KEEP = []


def capsule(pyfunc, name=b"test.cubic:D,D,d,Pd,i,i"):
    cfunc = BDSAFE_FUNC(pyfunc)
    _KEEP.append((cfunc, name))
    return _new_capsule(ctypes.cast(cfunc, ctypes.c_void_p), name, None)


def test_capsule_with_the_callbacks_argument_list():
    from scipy.optimize import brentq

    def cubic(fa, d0, a, args, na, nfun):
        fa[0] = a ** 3 - 2.0 * a - 5.0

    root, istat = m.bdsafe(capsule(cubic), 2.0, 3.0, [0.0], 1e-14, 100, 0)
    assert abs(root - brentq(lambda x: x ** 3 - 2 * x - 5, 2, 3, xtol=1e-14)) < 1e-12 and istat == 0


def test_capsule_of_another_argument_list_is_refused(capfd):
    with pytest.raises(ERR, match="failed in processing argument list for call-back dfunc."):
        m.bdsafe(_taviro.math.matrixinverse._cpointer, 0.0, 2.0, [0.0], 1e-12, 100, 0)
    with pytest.raises(ERR):
        m.bdsafe(capsule(lambda *a: None, name=b"something else"), 0.0, 2.0, [0.0], 1e-12, 100, 0)


def test_capsule_with_extra_arguments_is_refused(capfd):
    with pytest.raises(ERR):
        m.bdsafe(capsule(lambda *a: None), 0.0, 2.0, [0.0], 1e-12, 100, 0, dfunc_extra_args=(1,))
    assert "extra-argument tuple" in capfd.readouterr().err


def test_docstring_describes_the_callback():
    doc = m.bdsafe.__doc__
    assert doc.startswith("root,istat = bdsafe(dfunc,x1,x2,args,xacc,maxit,nfun,[na,dfunc_extra_args])")
    assert "dfunc : call-back function" in doc
    assert "Notes\n-----\nCall-back functions::\n\n  def dfunc(fa,d0,a,args,nfun,[na]): return fa,d0" in doc
