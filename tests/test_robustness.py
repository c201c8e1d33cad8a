"""Inputs at the edges: deep callback nesting, arrays that callables keep,
extents that are negative or out of the 32-bit range, non-finite matrices,
texts that are not ASCII and results too large to allocate.

Calls that could end the process (or hang) before the mend run in a child
interpreter, so that a regression shows as a failed test.
"""
import math
import os
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import _taviro

m = _taviro.math
ut = _taviro.utility
eh = _taviro.errorhandling
ERR = _taviro.__taviro_error


def run_child(code, timeout=60):
    """Runs `code` in a fresh interpreter; returns (status, stdout, stderr)."""
    p = subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True,
                       timeout=timeout)
    return p.returncode, p.stdout, p.stderr


# ----------------------------------------------------------------- callbacks

RECURSING = {
    "fpsafe": "m.fpsafe(f, 0.5, np.zeros(1), 1e-8, 10, 1)",
    "bdsafe": "m.bdsafe(f, 0.0, 1.0, [1.0, 2.0], 1e-8, 10, 1)",
    "nrsafe": "m.nrsafe(f, 0.0, 1.0, [1.0], 1e-8, 10, 1, dfunc_extra_args=())",
}


@pytest.mark.parametrize("limit", [None, 200000])
@pytest.mark.parametrize("routine", sorted(RECURSING))
def test_callback_recursing_into_its_routine_ends_in_recursion_error(routine, limit):
    # Whatever the interpreter's limit, the nesting ends in RecursionError
    # (never a signal), after many levels.
    code = f"""
        import sys, io, contextlib
        import numpy as np, _taviro
        m = _taviro.math
        {'sys.setrecursionlimit(%d)' % limit if limit else ''}
        depth = [0]
        def f(*a):
            depth[0] += 1
            {RECURSING[routine]}
        try:
            with contextlib.redirect_stderr(io.StringIO()):
                f()
        except RecursionError:
            print("depth", depth[0])
    """
    status, out, err = run_child(code)
    assert status == 0, err[-2000:]
    assert out.startswith("depth") and int(out.split()[1]) >= 100


SMALL_STACK_NESTING = """
    import sys, threading, io, contextlib
    import numpy as np, _taviro
    m = _taviro.math
    sys.setrecursionlimit({limit})
    depth, caught = [0], []
    def f(*a):
        depth[0] += 1
        m.fpsafe(f, 0.5, np.zeros(1), 1e-8, 10, 1)
    def run():
        try:
            with contextlib.redirect_stderr(io.StringIO()):
                f()
        except RecursionError:
            caught.append(depth[0])
    {start}
    print("depth", caught[0])
"""


@pytest.mark.parametrize("limit", [1000, 200000])
@pytest.mark.parametrize("kib", [64, 256, 384, 480, 512, 520])
def test_nesting_on_a_small_thread_stack_ends_in_recursion_error(kib, limit):
    # A thread started with a small stack: every stack size has a floor, so
    # nested callbacks end in RecursionError, not in a signal.
    start = (f"threading.stack_size({kib} * 1024)\n    t = threading.Thread(target=run)\n"
             "    t.start()\n    t.join()")
    status, out, err = run_child(SMALL_STACK_NESTING.format(limit=limit, start=start))
    assert status == 0, err[-2000:]
    assert out.startswith("depth") and int(out.split()[1]) >= 2


# The calls that take the most stack below the frame's check: the deepest
# routine (its work buffers are on the stack even for an empty block), the
# stop of the LAPACK argument check (down to the process exit) and job start
# reading its deck and cards; and a self-containing sequence, whose
# conversion nests until it is stopped.  Each prints its documented result.
DEEP_CALLS = {
    "vumat_cartesian": """
        def call():
            z = lambda n: np.zeros((0, n), order="F")
            out = _taviro.toplevel.vumat_cartesian(
                3, 0, 0.0, 1.0, 1.0, "PLY", z(3), z(3), np.zeros(39), np.zeros(0), z(6), z(3), np.zeros(0), z(6),
                z(9), z(1), z(6), z(81), np.zeros(0), np.zeros(0), np.zeros(0), z(6), z(9), z(1))
            return " ".join(str(a.shape) for a in out)
    """,
    "getnearestcorrelationmatrix": """
        def call():
            return _taviro.math.getnearestcorrelationmatrix(np.zeros((0, 0)))
    """,
    "vexternaldb_iocontrol": """
        folder = tempfile.mkdtemp()
        for name, text in [
                ("job.pes", "*Heading\\n*Step, name=Init, ZQV_INITIALIZATION\\n*End Step\\n"
                            "*Step, name=Life, ZQV_FATIGUE\\n*End Step\\n"),
                ("StepCard.zqv", "++Begin Step\\n+Update, TYPE=INC\\n5\\n++End Step\\n"),
                ("SectionCard.zqv", "++Begin Section, SECID=1\\n+Material\\n1 1\\n+Orientation\\n0 90\\n"
                                    "+Thickness\\n0.5\\n++End Section\\n"),
                ("MaterialCard.zqv", "++Begin Material, MATID=1\\n+Elastic\\n"
                                     "140000 9000 9000 0.3 0.3 0.4 5000 5000 3000\\n++End Material\\n")]:
            with open(os.path.join(folder, name), "w") as f:
                f.write(text)
        _taviro.jobdata.jobfilepath = os.path.join(folder, "job").ljust(256)
        _taviro.jobdata.joboutdir = folder.ljust(256)
        def call():
            _taviro.toplevel.vexternaldb_iocontrol(0, np.array([1, 0, 0, 0], np.int32), np.zeros(3))
            return f"{_taviro.errorhandling.errstat} {_taviro.jobdata.stepid.tolist()}"
    """,
    "self-containing sequence": """
        def call():
            loop = []
            loop.append(loop)
            _taviro.math.matrixdiagonal(np.eye(3), loop)
    """,
}
DEEP_CALL_CHILD = """
import os, sys, tempfile, threading
import numpy as np, _taviro
sys.setrecursionlimit(1000000)
{setup}
result = []
def run():
    try:
        result.append(call())
    except RecursionError:
        result.append("RecursionError")
{start}
print(result[0])
"""
DEEP_CALL_RESULTS = {
    "vumat_cartesian": (0, "(0, 6) (0, 81) (0,) (0,)\n", ""),
    "getnearestcorrelationmatrix": (1, " ** On entry to DSYEV parameter number  5 had an illegal value\n",
                                    "STOP 1\n"),
    "vexternaldb_iocontrol": (0, "0 [0, 1]\n", ""),
    "self-containing sequence": (0, "RecursionError\n", ""),
}


@pytest.mark.parametrize("kib", [32, 40, 48, 56, 64, None])
@pytest.mark.parametrize("routine", sorted(DEEP_CALLS))
def test_deepest_calls_on_small_stacks_run_or_end_in_recursion_error(routine, kib):
    # On a thread of any size (32 kB is the smallest the interpreter allows)
    # a call either runs to its documented result or is refused with
    # RecursionError, never a signal; on the main stack it runs (the
    # self-containing sequence ends in RecursionError there too, though the
    # interpreter's limit is far away).
    start = ("run()" if kib is None else
             f"threading.stack_size({kib} * 1024)\nt = threading.Thread(target=run)\nt.start()\nt.join()")
    status, out, err = run_child(DEEP_CALL_CHILD.format(setup=textwrap.dedent(DEEP_CALLS[routine]), start=start))
    assert status >= 0, f"signal {-status}: {err[-2000:]}"
    if kib is not None and (status, out, err) == (0, "RecursionError\n", ""):
        return
    assert (status, out, err) == DEEP_CALL_RESULTS[routine]


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="ulimit -s of a shell")
@pytest.mark.parametrize("kib", [384, 480, 512])
def test_nesting_on_a_small_main_stack_ends_in_recursion_error(kib):
    code = textwrap.dedent(SMALL_STACK_NESTING.format(limit=200000, start="run()"))
    p = subprocess.run(["/bin/sh", "-c", f'ulimit -s {kib} && exec "$0" -c "$1"', sys.executable, code],
                       capture_output=True, text=True, timeout=60)
    assert p.returncode == 0, p.stderr[-2000:]
    assert p.stdout.startswith("depth") and int(p.stdout.split()[1]) >= 2


KEEPERS = {
    # routine call, and the number of array arguments its callable gets
    "bdsafe": lambda f: m.bdsafe(f, 0.0, 1.0, [1.0, 2.0, 3.0], 1e-8, 3, 1),
    "nrsafe": lambda f: m.nrsafe(f, 0.0, 1.0, [1.0, 2.0, 3.0], 1e-8, 3, 1),
    "fpsafe": lambda f: m.fpsafe(f, 0.5, [7.0, 8.0, 9.0], 1e-8, 3, 1),
}


@pytest.mark.parametrize("routine", sorted(KEEPERS))
def test_arrays_kept_by_the_callable_stay_valid(routine):
    kept = []

    def keep(p1=None, p2=None, p3=None, p4=None, p5=None, p6=None):
        kept.extend(a for a in (p1, p2, p3, p4, p5, p6) if isinstance(a, np.ndarray))

    KEEPERS[routine](keep)
    assert kept
    snapshot = [k.copy() for k in kept]
    # Fresh arrays take the memory that a freed argument copy would have
    # left; writing through the kept arrays must not reach them.
    others = [np.full(3, 42.0) for _ in range(200)]
    for k in kept:
        k[...] = -1.0
    assert all((o == 42.0).all() for o in others)
    for k, s in zip(kept, snapshot):
        assert k.shape == s.shape and (k == -1.0).all()


def test_changes_to_the_routines_own_work_array_reach_it():
    # The fixed-point iteration works on a private copy of its arguments; a
    # callable that counts in fargs[1] sees its own earlier counts.
    seen = []

    def count(xnew, fargs, nfun):
        seen.append(fargs[1])
        fargs[1] += 1.0
        return 0.25

    m.fpsafe(count, 0.5, [0.0, 10.0], 1e-12, 5, 0)
    assert seen == [10.0, 11.0]


@pytest.mark.parametrize("nparams, extra, expected", [
    # N = 6 callback arguments (fa, d0, a, args, nfun, na), E extras, P params:
    # S = min(N + E, P) values, the first max(S - E, 0) of them routine arguments.
    (2, ("x", "y", "z"), ("x", "y")),
    (3, ("x", "y", "z"), ("x", "y", "z")),
    (4, ("x", "y", "z"), ("fa", "x", "y", "z")),
    (1, ("x",), ("x",)),
    (2, (), ("fa", "d0")),
    (9, ("x", "y", "z"), ("fa", "d0", "a", "args", "nfun", "na", "x", "y", "z")),
])
def test_callable_receives_call_size_values(nparams, extra, expected):
    names = ["fa", "d0", "a", "args", "nfun", "na"]
    got = []
    params = ", ".join(f"p{i}" for i in range(nparams))
    ns = {"got": got}
    exec(f"def f({params}): got.append(({params},))", ns)
    m.bdsafe(ns["f"], 0.5, 2.0, [7.0], 1e-12, 1, 3, dfunc_extra_args=extra)
    first = got[0]
    assert len(first) == len(expected)
    routine_values = {"fa": 0.0, "d0": 0.0, "a": 0.5, "nfun": 3, "na": 1}
    for value, name in zip(first, expected):
        if name in routine_values:
            assert value == routine_values[name]
        elif name == "args":
            assert list(value) == [7.0]
        else:
            assert value == name and name not in names


# ------------------------------------------------------------------- extents

@pytest.mark.parametrize("routine, x, y", [
    (ut.real_getmerged, np.array([5.0, 4.0]), np.array([3.0])),
    (ut.int_getmerged, np.array([5, 4], np.int32), np.array([3], np.int32)),
])
@pytest.mark.parametrize("kw", [{"nx": -1}, {"ny": -1}, {"nx": -2**31}, {"nx": -1, "ny": -1}])
def test_negative_extent_of_a_result_is_refused(routine, x, y, kw):
    with pytest.raises(ValueError, match="hidden `merged'") as e:
        routine(x, y, **kw)
    assert isinstance(e.value.__cause__, ValueError)
    assert "must have defined dimensions" in str(e.value.__cause__)


def test_merge_with_smaller_explicit_extents_uses_the_leading_values():
    # Not negative: the result has nx + ny entries and the routine fills them.
    got = ut.real_getmerged(np.array([5.0, 4.0]), np.array([3.0]), nx=1, ny=0)
    assert got.shape == (1,) and got[0] == 5.0


@pytest.mark.skipif(bool(os.environ.get("TAVIRO_SANITIZED"))
                    and "allocator_may_return_null=1" not in os.environ.get("ASAN_OPTIONS", ""),
                    reason="the sanitizer's allocator ends the process instead of failing the allocation")
def test_result_too_large_to_allocate_raises_memory_error():
    with pytest.raises(MemoryError, match="failed in converting hidden `a' of _taviro.utility.inimaxdarraywithzeros"):
        ut.inimaxdarraywithzeros(2**16, 2**16, 2**16, 1, 1, 1, 1)


def test_slot_count_of_a_negative_ply_count(tv):
    # max(kplies - 1, 1) = 1 interface slot; no wrap-around, no stop.
    code = """
        import _taviro
        dh = _taviro.datahandling
        print(dh.allocatedamagedata(-2**31, 1, 1), _taviro.damagedata.delamdds.shape)
    """
    status, out, err = run_child(code)
    assert status == 0, err[-2000:]
    assert out.split()[0] == "0" and "(3, 1, 1)" in out


@pytest.mark.parametrize("iply, zpos, expected, code", [
    (-2**31, 0, -0.15, 0),           # bottom of a ply before the stack: the stack bottom
    (2**31 - 1, 0, 0.0, -2),         # far beyond the stack: refused
    (2**31 - 1, 2, 0.0, -2),
    (-2**31, 1, 0.0, -2),
    (3, 0, 0.15, 0),                  # the first ply past the last one starts at the top
])
def test_ply_coordinate_for_any_ply_number(iply, zpos, expected, code):
    z = _taviro.laminate.getplyzcoord(np.array([0.1, 0.2]), iply, zpos)
    assert z == pytest.approx(expected, abs=1e-15) and int(eh.errstat) == code


@pytest.mark.parametrize("stack, code", [
    ([-5, 2**31 - 1], -2),
    ([1, 2**31 - 1], -2),
    ([-2**31, 2**31 - 1], -2),
    ([2**31 - 1, -2**31], 0),  # an empty run: no stiffness, nothing recorded
])
def test_sublaminate_runs_with_extreme_entries(stack, code):
    n = 2
    elastic = np.tile(np.array([100.0, 10.0, 10.0, 0.3, 0.3, 0.3, 5.0, 5.0, 4.0]), (n, 1)).T
    x = _taviro.laminate.getsublaminatexmatrix("A", np.asfortranarray(elastic), np.zeros(n), np.full(n, 0.1),
                                              np.array(stack, np.int32))
    assert (x == 0).all() and int(eh.errstat) == code


# ---------------------------------------------------------- non-finite input

NONFINITE = np.array([[1e308, -1e308, -1e308], [-np.inf, -1e308, 0.0], [2147483648.0, 0.0, 1.0]])


def test_nearness_routines_end_on_non_finite_input():
    # Each call once looped for ever; a child with a time limit shows a hang
    # as a failed test rather than a stuck run.
    code = """
        import numpy as np, _taviro
        m, eh = _taviro.math, _taviro.errorhandling
        a = np.array(%r)
        for f, x in [(m.getnearestspd, a), (m.getnearestpdnorm, a),
                     (m.getnearestcorrelationmatrix, a[:2, :2]),
                     (m.getnearestcorrelationmatrix, np.array([[np.nan, 1.], [1., 1.]])),
                     (m.getnearestspd, np.array([[1e308, 1e308], [-1e308, 1e308]]))]:
            eh.rsxerr(True)
            r = np.asarray(f(x))
            print(f.__name__, int(eh.errstat), int(np.isnan(r).all()))
    """ % NONFINITE.tolist()
    code = code.replace("inf", "float('inf')")
    status, out, err = run_child(code, timeout=120)
    assert status == 0, err[-2000:]
    lines = [l.split() for l in out.splitlines()]
    assert lines[0] == ["getnearestspd", "-2", "1"]
    assert lines[1] == ["getnearestpdnorm", "-2", "1"]
    assert lines[2][0] == lines[3][0] == "getnearestcorrelationmatrix"
    assert lines[4] == ["getnearestspd", "-2", "1"]


@pytest.mark.parametrize("a, expected", [
    (np.array([[np.inf, 0.0], [0.0, 1.0]]), math.inf),
    (np.array([[3.0, 0.0], [0.0, -4.0]]), 4.0),
])
def test_spectral_norm_of_an_infinite_matrix_is_infinite(a, expected):
    assert m.spectralnorm(a) == expected


@pytest.mark.parametrize("a", [
    np.array([[1.0, 2.0], [3.0, np.nan]]), np.array([[np.nan, 1.0]]), np.array([[np.nan]]),
    np.array([[np.nan, 0.0, 1.0], [2.0, 1.0, 0.0]]),
])
def test_spectral_norm_of_a_matrix_with_nan_is_nan(a):
    """Like the nuclear norm: no singular value is known, so neither is the
    largest (numpy's 2-norm raises or gives nan as well)."""
    assert np.isnan(m.spectralnorm(a))
    assert np.isnan(m.nuclearnorm(a))


def test_eigenvalues_of_non_finite_matrix_are_nan():
    assert np.isnan(m.getprojectedspd(np.array([[np.nan, 0.0], [0.0, 1.0]]))).all()
    assert not m.ispositivedefinite(np.array([[np.inf, 0.0], [0.0, 1.0]]))


@pytest.mark.parametrize("routine", ["cubichermitianintegration", "cubichermitianarclength"])
def test_nan_abscissa_is_not_strictly_increasing(routine):
    code = f"""
        import numpy as np, _taviro
        print(_taviro.math.{routine}(np.array([0., np.nan]), np.array([0., 1.]), -1., -2.))
    """
    status, out, err = run_child(code)
    assert status == 1, (out, err)
    assert "X-ARRAY NOT STRICTLY INCREASING" in out + err


# --------------------------------------------------------------------- texts

@pytest.mark.parametrize("call, ordinal, name, routine", [
    (lambda: _taviro.stringhandling.clen("é"), "1st argument", "s", "stringhandling.clen"),
    (lambda: _taviro.stringhandling.copya2s(["é"], 1), "1st argument", "ca", "stringhandling.copya2s"),
    (lambda: eh.xerr(0, "\u00e9t\u00e9", 0, 0.0, "x"), "2nd argument", "xerrmsg", "errorhandling.xerr"),
])
def test_text_that_is_not_ascii_raises_the_encoding_error(call, ordinal, name, routine):
    with pytest.raises(UnicodeEncodeError) as e:
        call()
    text = str(e.value)
    assert f"failed in converting {ordinal} `{name}' of _taviro.{routine}" in text
    assert isinstance(e.value, ValueError)
