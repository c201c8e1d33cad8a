"""No Python input of any kind crashes the interpreter, hangs, or trips the
sanitizers.

Every built routine is called with random objects, shapes, dtypes and
layouts, and then through a set of generic sweeps that start from a
plausible call built from the routine's own docstring and change one
parameter at a time:

- extents: every integer parameter set to 0, -1, -7, -2**31, 2**31 - 1 and
  to values just below and above the array shapes; every array a little
  smaller, larger or empty;
- reals: inf, -inf, NaN, +-1e308 and the smallest subnormal, in scalars and
  in one or all elements of real arrays;
- texts: non-ASCII, over-long, empty, with NUL, and raw bytes;
- empty sequences for every parameter;
- callbacks that recurse into the same routine, keep the arrays they are
  given (which are written to after the routine has returned), raise, or
  return the wrong things.

Nothing here knows any routine: a routine added later gets the same
treatment.  Calls run in forked children, many calls per child.  A signal, a
sanitizer report, a call that takes longer than a few seconds (tiny inputs),
an exception outside the documented classes, or a process exit other than
the library's own stop (status n with "STOP n" on standard error) fails the
test.  TAVIRO_FUZZ_EXAMPLES sets the random examples per routine; `make fuzz`
runs a deeper campaign (TAVIRO_FUZZ_DEEP=1: more values, pairs of changes).
"""
import math
import os
import re

import numpy as np
import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import _taviro
from fuzzchild import ALLOWED, Unexpected, run_children  # noqa: F401

ROUTINE_TYPE = type(_taviro.math.matrixinverse)
EXAMPLES = int(os.environ.get("TAVIRO_FUZZ_EXAMPLES", "25"))
DEEP = os.environ.get("TAVIRO_FUZZ_DEEP", "") not in ("", "0")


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


# ------------------------------------------------- random objects (hypothesis)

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
    st.sampled_from([0, -1, -7, -2**31, 2**31 - 1, 2**31, 2**63]),
    st.floats(allow_nan=True, allow_infinity=True), st.sampled_from([1e308, -1e308, math.inf, math.nan]),
    st.complex_numbers(allow_nan=True),
    st.text(max_size=6), st.binary(max_size=6), st.just("\u00e9" * 3), st.just("x" * 5000),
    st.just(object()), st.just({}), st.just([]), st.just(()),
)
values = st.one_of(
    scalars, arrays(),
    st.lists(st.one_of(st.integers(-5, 5), st.floats(-10, 10)), max_size=5),
    st.lists(st.lists(st.floats(-5, 5), min_size=2, max_size=2), max_size=4),
    st.tuples(st.integers(-2, 2), st.floats(-1, 1)),
)

ROUTINES = all_routines()


@pytest.mark.parametrize("name, routine", ROUTINES, ids=[n for n, _ in ROUTINES])
def test_random_arguments_never_crash(name, routine):
    req, opt = parameters(routine)
    cases = []

    @settings(max_examples=EXAMPLES, deadline=None, database=None,
              suppress_health_check=list(HealthCheck))
    @given(data=st.data())
    def collect(data):
        npos = data.draw(st.integers(max(0, len(req) - 1), len(req) + len(opt) + 1))
        args = [data.draw(values) for _ in range(npos)]
        kwargs = {}
        if opt and data.draw(st.booleans()):
            key = data.draw(st.sampled_from(opt))
            kwargs[key] = data.draw(values)
        cases.append((args, kwargs))

    collect()
    failures = run_children(cases, lambda c: routine(*c[0], **c[1]))
    assert not failures, f"{name}:\n" + "\n".join(failures)


# ------------------------------------------------ what the docstring tells

class Param:
    """One Python parameter as the docstring describes it."""

    def __init__(self, name, text, optional):
        self.name, self.text, self.optional = name, text, optional
        self.kind = "other"
        self.rank, self.code, self.bounds, self.strlen = 0, "d", [], None
        m = re.match(r"(input|in/output) rank-(\d+) array\((?:\w+,)?'(\w)'\)(?: with bounds \((.*)\))?", text)
        if m:
            self.rank, self.code = int(m.group(2)), m.group(3)
            self.inplace = m.group(1) == "in/output"
            self.kind = "array" if self.rank > 0 else "scalar0"
            if m.group(4):
                self.bounds = _split_top(m.group(4))
        elif text.startswith("input int"):
            self.kind = "int"
        elif text.startswith("input float"):
            self.kind = "float"
        elif text.startswith("input complex"):
            self.kind = "complex"
        elif text.startswith("input string"):
            self.kind = "str"
            m = re.match(r"input string\(len=(.*?)\)", text)
            self.strlen = m.group(1) if m else "-1"
        elif text.startswith("call-back"):
            self.kind = "callback"
        elif text.startswith("input tuple"):
            self.kind = "tuple"

    def __repr__(self):
        return self.name


def _split_top(text):
    parts, depth, cur = [], 0, ""
    for ch in text:
        if ch == "," and depth == 0:
            parts.append(cur)
            cur = ""
            continue
        depth += ch == "("
        depth -= ch == ")"
        cur += ch
    parts.append(cur)
    return [p.strip() for p in parts]


def describe(routine):
    """Parameters in signature order, and each callback's parameter count."""
    doc = routine.__doc__
    req, opt = parameters(routine)
    head = doc.split("\nReturns\n")[0].split("\nNotes\n")[0]
    texts = dict(re.findall(r"^(\w+) : (.*)$", head, re.M))
    params = [Param(n, texts.get(n, ""), False) for n in req] + [Param(n, texts.get(n, ""), True) for n in opt]
    callbacks = {}
    for cb, inner in re.findall(r"def (\w+)\((.*?)\): return", doc):
        required = [p for p in inner.split("[")[0].split(",") if p]
        everything = [p for p in inner.replace("[", "").replace("]", "").split(",") if p]
        callbacks[cb] = (len(required), len(everything))
    return params, callbacks


SIZE = 3  # the extent every symbolic bound takes in the plausible call


class _Any(int):
    pass


def _extent(expr):
    env = {"len": lambda *a: SIZE, "shape": lambda *a: SIZE, "size": lambda *a: SIZE, "abs": abs,
           "min": min, "max": max, "int": int, "sqrt": math.sqrt, "log10": math.log10,
           "ceil": math.ceil, "floor": math.floor}
    code = expr.replace("/", "//").replace("&&", " and ").replace("||", " or ")
    names = set(re.findall(r"[A-Za-z_]\w*", code)) - set(env) - {"and", "or", "not"}
    env.update({n: SIZE for n in names})
    try:
        v = int(eval(code, {"__builtins__": {}}, env))
    except Exception:
        v = SIZE
    return max(v, 1) if v < 1 else min(v, 64)


def _dtype(code):
    return {"d": np.float64, "i": np.int32, "D": np.complex128, "b": np.int8, "S": "S1"}.get(code, np.float64)


def plausible(p, routine_name):
    """A value of the parameter's kind that a script would pass."""
    if p.kind == "array":
        shape = tuple(_extent(b) for b in p.bounds) if p.bounds else (SIZE,) * p.rank
        if p.code == "S":
            return np.array([b"a"] * int(np.prod(shape)), dtype="S1").reshape(shape, order="F")
        arr = np.asfortranarray((np.arange(int(np.prod(shape))).reshape(shape, order="F") % 5 + 1) * 0.25
                                ).astype(_dtype(p.code))
        if p.code == "i":
            arr = np.asfortranarray(np.arange(1, arr.size + 1).reshape(shape, order="F") % SIZE + 1, dtype=np.int32)
        return np.asfortranarray(arr)
    if p.kind == "scalar0":
        return np.zeros((), dtype=_dtype(p.code))
    if p.kind == "int":
        return SIZE
    if p.kind == "float":
        return 0.5
    if p.kind == "complex":
        return 0.5 + 0.25j
    if p.kind == "str":
        n = p.strlen
        return "A" if n == "1" else "abc"
    if p.kind == "callback":
        return None  # filled in by the caller
    return None


def quiet_callable(nparams):
    """A callable of `nparams` positional parameters that returns None."""
    ns = {}
    args = ", ".join(f"p{i}" for i in range(nparams))
    exec(f"def cb({args}): return None", ns)
    return ns["cb"]


def base_call(name, routine):
    params, callbacks = describe(routine)
    args, kwargs = [], {}
    for p in params:
        if p.optional:
            continue
        if p.kind == "callback":
            required, _ = callbacks.get(p.name, (0, 0))
            args.append(quiet_callable(required))
        else:
            args.append(plausible(p, name))
    return params, callbacks, args, kwargs


def with_value(params, args, kwargs, p, value):
    """The call with parameter `p` set to `value` (positional or keyword)."""
    a, k = list(args), dict(kwargs)
    if p.optional:
        k[p.name] = value
    else:
        a[[q.name for q in params if not q.optional].index(p.name)] = value
    return a, k


INT_SWEEP = [0, -1, -7, -2**31, 2**31 - 1, SIZE - 1, SIZE + 1, SIZE * SIZE + 1]
REAL_SWEEP = [math.inf, -math.inf, math.nan, 1e308, -1e308, 5e-324]
REAL_MIXES = [[1e308, -1e308, -1e308, -math.inf, -1e308, 0.0, 2.0**31, 0.0, 1.0], [1e308, -1e308],
              [math.inf, -math.inf, math.nan, 0.0], [1e308, 1e-308, -1e308, 5e-324, 1.0]]
TEXT_SWEEP = ["\u00e9", "\u20ac\u00e9x", "x" * 100000, "", "a\x00b", b"\xff\xfe", "\udcff"]
EMPTIES = [[], (), np.empty(0), np.empty((0, 0), order="F")]
if DEEP:
    INT_SWEEP += [1, 2, -2, 2**31 - 2, -2**31 + 1, 2**30, 100000, -100000, SIZE * SIZE - 1, 2 * SIZE]
    REAL_SWEEP += [-0.0, 1e-308, -5e-324, 1.7976931348623157e308, 2.0**31, -2.0**31, 1e154, 0.0]
    TEXT_SWEEP += ["\u00e9" * 300, "\n\t", " " * 1000, "\u4e2d\u6587"]


def sweep_extents(params, args, kwargs):
    for p in params:
        if p.kind == "int":
            for v in INT_SWEEP:
                yield with_value(params, args, kwargs, p, v)
        elif p.kind == "array":
            base = plausible(p, "")
            if p.code == "i":  # counts and indices held in arrays
                for v in INT_SWEEP[:5]:
                    yield with_value(params, args, kwargs, p, np.full_like(base, v))
                    one = base.copy(order="F")
                    one.flat[-1] = v
                    yield with_value(params, args, kwargs, p, one)
            for axis in range(base.ndim):
                for delta in (-1, 1, -base.shape[axis]):
                    shape = list(base.shape)
                    shape[axis] = max(shape[axis] + delta, 0)
                    yield with_value(params, args, kwargs, p, np.asfortranarray(
                        np.resize(base, shape) if base.size else np.zeros(shape, base.dtype)))


def sweep_reals(params, args, kwargs):
    for p in params:
        if p.kind in ("float", "complex"):
            for v in REAL_SWEEP:
                yield with_value(params, args, kwargs, p, v)
                if p.kind == "complex":
                    yield with_value(params, args, kwargs, p, complex(0.5, v))
        elif p.kind in ("array", "scalar0") and p.code in "dD":
            base = plausible(p, "")
            for v in REAL_SWEEP:
                full = np.full_like(base, v)
                yield with_value(params, args, kwargs, p, full)
                if base.size > 1:
                    one = base.copy(order="F")
                    one.flat[base.size // 2] = v
                    yield with_value(params, args, kwargs, p, one)
            # Mixtures whose arithmetic overflows on the way.
            for mix in REAL_MIXES:
                yield with_value(params, args, kwargs, p,
                                 np.asfortranarray(np.resize(np.array(mix), base.shape).astype(base.dtype)))


def sweep_texts(params, args, kwargs):
    for p in params:
        if p.kind == "str" or (p.kind == "array" and p.code == "S"):
            for v in TEXT_SWEEP:
                yield with_value(params, args, kwargs, p, v)
                if p.kind == "array":
                    yield with_value(params, args, kwargs, p, [v])


def sweep_empties(params, args, kwargs):
    for p in params:
        if p.kind in ("callback", "tuple"):
            continue
        for v in EMPTIES:
            yield with_value(params, args, kwargs, p, v)


SWEEPS = {"extents": sweep_extents, "reals": sweep_reals, "texts": sweep_texts, "empties": sweep_empties}


# ---------------------------------------------------------- hostile callables

class CallableFault(Exception):
    """Raised by a callable on purpose: the routine must pass it on."""


class BadNumber:
    def __float__(self):
        raise CallableFault("no float")

    def __index__(self):
        raise CallableFault("no index")


WRONG_RETURNS = [
    "text", object(), BadNumber(), (BadNumber(),) * 3, tuple(range(40)), (math.nan,) * 8, (1e308, -1e308),
    np.zeros((7, 7)), [[]], (np.zeros(0), np.zeros(0)), -2**31, 2**64, {"a": 1},
]


def hostile_callables(routine, call, nparams):
    """(label, callable, check after the call) for one callback parameter."""
    kept = []

    def keep(*a):
        kept.extend(x for x in a if isinstance(x, np.ndarray))

    def after_keep():
        # The routine has returned: its memory is gone.  Writing through the
        # kept arrays must not reach arrays made afterwards.
        fresh = [np.full(n, 7.0) for n in range(1, 65) for _ in range(3)]  # numpy reuses freed blocks by size
        for k in kept:
            k[...] = 0
            k.sum()
        if any((f != 7.0).any() for f in fresh):
            raise Unexpected("an array kept by the callable wrote into freed memory")

    def recurse(*a):
        call()

    def raises(*a):
        raise CallableFault("raised by the callable")

    out = [
        ("keep", with_params(keep, nparams), after_keep),
        ("recurse", with_params(recurse, nparams), None),
        ("raise", with_params(raises, nparams), None),
        ("not callable", 42, None),
        ("too many parameters", quiet_callable(nparams + 40), None),
        ("no parameters", with_params(lambda *a: None, 0), None),
    ]
    for v in WRONG_RETURNS if DEEP else WRONG_RETURNS[:7]:
        out.append((f"returns {v!r}"[:40], with_params(lambda *a, v=v: v, nparams), None))
    return out


def with_params(fn, nparams):
    ns = {"fn": fn}
    args = ", ".join(f"p{i}" for i in range(nparams))
    exec(f"def cb({args}): return fn({args})", ns)
    return ns["cb"]


CALLBACK_ROUTINES = [(n, r) for n, r in ROUTINES if "call-back function" in r.__doc__]


@pytest.mark.parametrize("name, routine", CALLBACK_ROUTINES, ids=[n for n, _ in CALLBACK_ROUTINES])
def test_hostile_callables(name, routine):
    params, callbacks, args, kwargs = base_call(name, routine)
    cases = []
    for p in params:
        if p.kind != "callback" or p.optional:
            continue
        required, everything = callbacks.get(p.name, (0, 0))
        for nparams in sorted({required, everything}):
            holder = {}  # the recursing callable calls the routine exactly as it was called

            def call(holder=holder):
                routine(*holder["args"], **holder["kwargs"])

            for label, fn, after in hostile_callables(routine, call, nparams):
                a, k = with_value(params, args, kwargs, p, fn)
                if label == "keep":  # lists: the arrays the callable sees are the frame's own copies
                    a = [x.tolist() if isinstance(x, np.ndarray) else x for x in a]
                if label == "recurse":
                    holder.update(args=a, kwargs=k)
                cases.append((f"{p.name}[{nparams}]: {label}", a, k, after))

    def execute(case):
        _, a, k, after = case
        try:
            routine(*a, **k)
        except CallableFault:
            pass
        if after:
            after()

    failures = run_children(cases, execute)
    assert not failures, f"{name}:\n" + "\n".join(failures)


# ---------------------------------------------------------------- the sweeps

def sweep_cases():
    """The (routine, sweep) pairs that have something to sweep: a routine
    without text parameters has no text sweep, one without reals no real
    sweep, and so on."""
    cases = []
    for name, routine in ROUTINES:
        params, _, args, kwargs = base_call(name, routine)
        for sweep in sorted(SWEEPS):
            if next(iter(SWEEPS[sweep](params, args, kwargs)), None) is not None:
                cases.append(pytest.param(name, routine, sweep, id=f"{name}-{sweep}"))
    return cases


@pytest.mark.parametrize("name, routine, sweep", sweep_cases())
def test_generic_sweeps(name, routine, sweep):
    params, callbacks, args, kwargs = base_call(name, routine)
    cases = [(a, k) for a, k in SWEEPS[sweep](params, args, kwargs)]
    if DEEP and sweep == "extents":
        # Pairs: two integer parameters at the edges together.
        ints = [p for p in params if p.kind == "int"]
        for i, p in enumerate(ints):
            for q in ints[i + 1:]:
                for v in (-1, 0, 2**31 - 1, SIZE + 1):
                    a, k = with_value(params, args, kwargs, p, v)
                    cases.append(with_value(params, a, k, q, v if v != 2**31 - 1 else -2**31))
    assert cases, f"{name} has no {sweep} parameters"

    def execute(case):
        routine(*case[0], **case[1])

    failures = run_children(cases, execute)
    assert not failures, f"{name} ({sweep}):\n" + "\n".join(failures)
