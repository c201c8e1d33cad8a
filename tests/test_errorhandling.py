"""The error record: first failure wins, reset, context arrays, process stop."""
import subprocess
import sys

import numpy as np
import pytest

import _taviro

eh = _taviro.errorhandling


def record(code, msg, intv=(0,), realv=(0.0,), asciim=((0,),)):
    return eh.xerr(code, msg, intv, realv, asciim, pyerr=1)


def test_initial_record_is_empty():
    # Fresh process: nothing recorded, message of 80 NUL bytes reads empty.
    out = subprocess.run([sys.executable, "-c", "import _taviro as t; e=t.errorhandling; "
                          "print(int(e.errstat), repr(bytes(e.errstring[()])), e.errintv, e.errrealv, e.errasciim)"],
                         capture_output=True, text=True, check=True)
    assert out.stdout.strip() == "0 b'' None None None"


def test_record_then_reset():
    assert record(-2, "x") == 1
    assert int(eh.errstat) == -2
    assert eh.errstring[()] == b"x" + b" " * 79
    assert eh.errintv is not None
    assert eh.rsxerr(False) == 0
    assert int(eh.errstat) == -2 and eh.errintv is not None
    assert eh.rsxerr(True) == 1
    assert int(eh.errstat) == 0
    assert eh.errintv is None and eh.errrealv is None and eh.errasciim is None
    assert eh.errstring[()] == b"x" + b" " * 79  # the message stays


def test_first_failure_wins():
    record(-1, "first")
    record(-3, "second")
    assert int(eh.errstat) == -1
    assert eh.errstring[()].rstrip() == b"first"


@pytest.mark.parametrize("msg, stored", [("short", b"short" + b" " * 75), ("y" * 90, b"y" * 80),
                                         (None, b" " * 80)])
def test_message_padded_or_cut(msg, stored):
    record(-2, msg)
    assert bytes(eh.errstring[()]).ljust(80) == stored


def test_context_shapes():
    record(-2, "ctx", intv=np.array([], dtype=np.int32), realv=[1.5, 2.5], asciim=np.arange(30).reshape(10, 3))
    assert eh.errintv.shape == (0,)
    np.testing.assert_array_equal(eh.errrealv, [1.5, 2.5])
    np.testing.assert_array_equal(eh.errasciim, np.arange(30).reshape(10, 3)[:8])
    assert eh.errasciim.flags.f_contiguous


def test_code_zero_report_is_not_kept():
    record(0, "zero", intv=[1, 2, 3])
    assert int(eh.errstat) == 0
    assert eh.errstring[()].rstrip() == b"zero"
    record(-2, "next", intv=[7, 8, 9, 10, 11])
    assert int(eh.errstat) == -2 and eh.errstring[()].rstrip() == b"next"
    # The context keeps the shape of the first report after the reset.
    np.testing.assert_array_equal(eh.errintv, [7, 8, 9])


def test_errstat_view_follows_the_record():
    view = eh.errstat
    assert int(view) == 0
    _taviro.math.matrixinverse(np.ones((2, 2)))  # singular: recorded, not raised
    assert int(view) == -2
    assert eh.errstat is view


def test_assigning_errstat_rearms_the_record():
    record(-2, "one")
    eh.errstat = 0
    record(-1, "two")
    assert int(eh.errstat) == -1 and eh.errstring[()].rstrip() == b"two"


def test_library_failure_is_recorded_not_raised():
    ainv = _taviro.math.matrixinverse(np.ones((2, 2)))
    assert ainv.shape == (2, 2)
    assert int(eh.errstat) == -2
    assert eh.errstring[()].rstrip() == b"Matrix inverse becomes numerically singular!"


@pytest.mark.parametrize("args", ["", ", pyerr=0"])
def test_stop_switch_prints_and_ends_with_failure_status(args):
    code = ("import sys, _taviro; print('before', flush=False); "
            f"_taviro.errorhandling.xerr(-2, 'x', [1], [1.0], [[1]]{args}); print('not reached')")
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
    assert out.stdout == "before\n x" + " " * 79 + "\n"
    assert out.stderr == "STOP 1\n"
    assert out.returncode == 1
