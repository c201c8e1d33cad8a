"""Root finders bdsafe, nrsafe and fpsafe."""
import ctypes
import math
import shutil
import subprocess

import numpy as np
import pytest
from scipy import optimize

import _taviro

m = _taviro.math
eh = _taviro.errorhandling


def message():
    return bytes(eh.errstring[()]).rstrip().decode()


def counted(f):
    calls = []

    def cb(fa, d0, a, args, nfun):
        calls.append(a)
        return f(a), d0

    return cb, calls


def test_bdsafe_square_root_of_two():
    cb, calls = counted(lambda x: x * x - 2.0)
    root, istat = m.bdsafe(cb, 0.0, 2.0, [0.0], 1e-12, 100, 0)
    assert abs(root - math.sqrt(2.0)) < 1e-12 and istat == 0 and len(calls) == 9
    assert int(eh.errstat) == 0


def test_bdsafe_without_bracket():
    root, istat = m.bdsafe(counted(lambda x: x * x - 2.0)[0], 2.0, 3.0, [0.0], 1e-12, 100, 0)
    assert (root, istat) == (0.0, 0)
    assert int(eh.errstat) == -2 and message() == "Error in BISECTION: Root must be bracketed."


def test_bdsafe_root_at_the_first_end():
    cb, calls = counted(lambda x: 0.0)
    assert m.bdsafe(cb, 1.0, 2.0, [0.0], 1e-12, 100, 0) == (1.0, 0)
    assert len(calls) == 2


@pytest.mark.parametrize("maxit, istat, code", [(0, 1, -1), (-1, 0, 0)])
def test_bdsafe_iteration_limits(maxit, istat, code):
    root, got = m.bdsafe(counted(lambda x: x - 0.3)[0], 0.0, 2.0, [0.0], 1e-12, maxit, 0)
    assert (root, got) == (2.0, istat) and int(eh.errstat) == code
    if code:
        assert message() == "Warning in BrentsMethod: Max iterations exceeded."


def test_bdsafe_converging_in_the_last_pass_still_reports():
    cb, calls = counted(lambda x: x * x - 2.0)
    m.bdsafe(cb, 0.0, 2.0, [0.0], 1e-12, 100, 0)
    passes = len(calls) - 2
    _taviro.errorhandling.rsxerr(True)
    root, istat = m.bdsafe(counted(lambda x: x * x - 2.0)[0], 0.0, 2.0, [0.0], 1e-12, passes, 0)
    assert abs(root - math.sqrt(2.0)) < 1e-12 and istat == 1 and int(eh.errstat) == -1


def test_nrsafe_without_bracket_keeps_iterating():
    root, istat = m.nrsafe(lambda fl, df, x, args, nfun: (x * x - 2.0, 2.0 * x), 2.0, 3.0, [0.0], 1e-12, 50, 0)
    assert istat == 0 and abs(root - 3.0) < 1e-11
    assert int(eh.errstat) == -2 and message() == "Error in BISECTION: Root must be bracketed."


def test_nrsafe_with_maxit_zero():
    root, istat = m.nrsafe(lambda fl, df, x, args, nfun: (x - 0.1, 1.0), 0.0, 1.0, [0.0], 1e-12, 0, 0)
    assert (root, istat) == (0.5, 1)
    assert message() == "Warning in subroutine RTSAFE: Max iterations exceeded."


def test_fpsafe_identity_with_negative_limit():
    calls = []

    def g(xnew, fargs, nfun):
        calls.append(fargs[0])
        return fargs[0]

    xs, istat = m.fpsafe(g, 2.0, [0.0], 1e-10, -1, 0)
    assert (xs, istat, len(calls)) == (2.0, 1, 1)
    assert message() == "Warning in FixPointIteration:Max iterations exceeded."


def test_fpsafe_passes_a_private_copy_of_the_arguments():
    args = np.array([0.0, 7.0])
    seen = []

    def g(xnew, fargs, nfun):
        seen.append(fargs[1])
        fargs[1] += 1.0
        return 0.5 * fargs[0]

    m.fpsafe(g, 1.0, args, 1e-3, 100, 0)
    assert seen[:3] == [7.0, 8.0, 9.0]
    np.testing.assert_array_equal(args, [0.0, 7.0])


# Compiled test functions, passed as capsules and called directly.
C_SOURCE = r"""
#include <math.h>
#define F(name, expr, dexpr) \
  void name##_f(double* fa, double* d0, double a, double* args, int na, int nfun) { double x = a; *fa = (expr); } \
  void name##_fd(double* f, double* df, double a, double* args, int na, int nfun) { double x = a; *f = (expr); *df = (dexpr); }
F(sq, x * x - 2.0, 2.0 * x)
F(cosx, cos(x) - x, -sin(x) - 1.0)
F(expo, exp(x) - 3.0, exp(x))
F(cubic, x * x * x - 2.0 * x - 5.0, 3.0 * x * x - 2.0)
F(tanhs, tanh(4.0 * (x - 0.3)), 4.0 / (cosh(4.0 * (x - 0.3)) * cosh(4.0 * (x - 0.3))))
"""
CASES = [("sq", 0.0, 2.0), ("cosx", 0.0, 1.0), ("expo", 0.0, 2.0), ("cubic", 2.0, 3.0), ("tanhs", -1.0, 1.0)]
PY = {"sq": lambda x: x * x - 2, "cosx": lambda x: math.cos(x) - x, "expo": lambda x: math.exp(x) - 3,
      "cubic": lambda x: x ** 3 - 2 * x - 5, "tanhs": lambda x: math.tanh(4 * (x - 0.3))}
DPY = {"sq": lambda x: 2 * x, "cosx": lambda x: -math.sin(x) - 1, "expo": math.exp,
       "cubic": lambda x: 3 * x * x - 2, "tanhs": lambda x: 4 / math.cosh(4 * (x - 0.3)) ** 2}


@pytest.fixture(scope="module")
def compiled(tmp_path_factory):
    cc = shutil.which("cc") or shutil.which("gcc")
    if cc is None:
        pytest.skip("no C compiler")
    d = tmp_path_factory.mktemp("cb")
    src = d / "functions.c"
    src.write_text(C_SOURCE)
    lib = d / "functions.so"
    subprocess.run([cc, "-O2", "-shared", "-fPIC", str(src), "-o", str(lib), "-lm"], check=True)
    return ctypes.CDLL(str(lib))


def as_capsule(lib, symbol):
    new = ctypes.pythonapi.PyCapsule_New
    new.restype = ctypes.py_object
    new.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p]
    address = ctypes.cast(getattr(lib, symbol), ctypes.c_void_p).value
    return new(address, b"tests.functions:D,D,d,Pd,i,i", None)


@pytest.mark.parametrize("name, x1, x2", CASES)
def test_bdsafe_agrees_with_brentq(compiled, name, x1, x2):
    root, istat = m.bdsafe(as_capsule(compiled, name + "_f"), x1, x2, [0.0], 1e-14, 200, 0)
    assert istat == 0
    assert abs(root - optimize.brentq(PY[name], x1, x2, xtol=1e-14)) < 1e-12


@pytest.mark.parametrize("name, x1, x2", CASES)
def test_nrsafe_agrees_with_newton(compiled, name, x1, x2):
    root, istat = m.nrsafe(as_capsule(compiled, name + "_fd"), x1, x2, [0.0], 1e-14, 200, 0)
    ref = optimize.newton(PY[name], optimize.brentq(PY[name], x1, x2), fprime=DPY[name], tol=1e-14)
    assert istat == 0 and abs(root - ref) < 1e-12
