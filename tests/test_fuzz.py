"""No Python input of any kind crashes the interpreter.

Every built routine is called with random objects, shapes, dtypes and
layouts.  Each call runs in a forked child, so that a crash shows up as a
signal instead of taking the test run down, and so that the routines that
are documented to end the process (after printing their message) may do so.
"""
import os

import numpy as np
import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import _taviro

ALLOWED = (TypeError, ValueError, OverflowError, IndexError, MemoryError, RecursionError,
           _taviro.__taviro_error)
ROUTINE_TYPE = type(_taviro.math.matrixinverse)


def all_routines():
    out = []
    for name, mod in vars(_taviro).items():
        if type(mod).__name__ != "moduleobject":
            continue
        for rname, r in vars(mod).items():
            if isinstance(r, ROUTINE_TYPE):
                out.append((f"{name}.{rname}", r))
    return sorted(out)


def parameters(routine):
    sig = routine.__doc__.split("\n")[0]
    inside = sig[sig.index("(") + 1:sig.rindex(")")]
    required, _, optional = inside.partition("[")
    req = [p for p in required.split(",") if p]
    opt = [p for p in optional.rstrip("]").split(",") if p]
    return req, opt


DTYPES = [np.float64, np.float32, np.int32, np.int64, np.int8, np.uint32, np.complex128, np.bool_, "S2", object]

shapes = st.lists(st.integers(0, 4), min_size=0, max_size=3).map(tuple)


@st.composite
def arrays(draw):
    dtype = draw(st.sampled_from(DTYPES))
    shape = draw(shapes)
    size = int(np.prod(shape)) if shape else 1
    values = draw(st.lists(st.floats(allow_nan=True, allow_infinity=True, width=32), min_size=size, max_size=size))
    base = np.array(values, dtype=np.float64).reshape(shape)
    with np.errstate(all="ignore"):
        arr = base.astype(dtype) if dtype is not object else base.astype(object)
    layout = draw(st.sampled_from(["C", "F", "strided", "readonly", "swapped"]))
    if layout == "F":
        arr = np.asfortranarray(arr)
    elif layout == "strided" and arr.ndim >= 1:
        arr = np.repeat(arr, 2, axis=0)[::2]
    elif layout == "readonly":
        arr.flags.writeable = False
    elif layout == "swapped" and arr.dtype.kind in "fiuc":
        arr = arr.astype(arr.dtype.newbyteorder())
    return arr


scalars = st.one_of(
    st.none(), st.booleans(), st.integers(-2**40, 2**40), st.integers(-3, 6),
    st.floats(allow_nan=True, allow_infinity=True), st.complex_numbers(allow_nan=True),
    st.text(max_size=6), st.binary(max_size=6), st.just(object()), st.just({}),
)
values = st.one_of(
    scalars, arrays(),
    st.lists(st.one_of(st.integers(-5, 5), st.floats(-10, 10)), max_size=5),
    st.lists(st.lists(st.floats(-5, 5), min_size=2, max_size=2), max_size=4),
    st.tuples(st.integers(-2, 2), st.floats(-1, 1)),
)


def run_isolated(fn, args, kwargs):
    r, w = os.pipe()
    pid = os.fork()
    if pid == 0:  # child
        os.close(r)
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, 1)
        os.dup2(devnull, 2)
        status = 0
        try:
            fn(*args, **kwargs)
        except ALLOWED:
            pass
        except BaseException as e:  # an undocumented exception
            os.write(w, repr(e).encode()[:2000])
            status = 3
        os._exit(status)
    os.close(w)
    chunks = []
    while True:
        b = os.read(r, 4096)
        if not b:
            break
        chunks.append(b)
    os.close(r)
    _, status = os.waitpid(pid, 0)
    return status, b"".join(chunks).decode(errors="replace")


ROUTINES = all_routines()
EXAMPLES = int(os.environ.get("TAVIRO_FUZZ_EXAMPLES", "25"))


@pytest.mark.parametrize("name, routine", ROUTINES, ids=[n for n, _ in ROUTINES])
def test_random_arguments_never_crash(name, routine):
    req, opt = parameters(routine)

    @settings(max_examples=EXAMPLES, deadline=None, database=None,
              suppress_health_check=list(HealthCheck))
    @given(data=st.data())
    def check(data):
        npos = data.draw(st.integers(max(0, len(req) - 1), len(req) + len(opt) + 1))
        args = [data.draw(values) for _ in range(npos)]
        kwargs = {}
        if opt and data.draw(st.booleans()):
            key = data.draw(st.sampled_from(opt))
            kwargs[key] = data.draw(values)
        status, message = run_isolated(routine, args, kwargs)
        assert not os.WIFSIGNALED(status), f"{name} crashed with signal {os.WTERMSIG(status)}"
        code = os.WEXITSTATUS(status)
        # 0: result or documented exception; 1: a documented process stop.
        assert code in (0, 1), f"{name}: {message}"

    check()
