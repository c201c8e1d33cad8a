import os
import pathlib

import numpy as np
import pytest
from hypothesis import settings

import _taviro

# In CI the generated examples are fixed, so a run is repeatable; locally
# every run explores new ones.
settings.register_profile("ci", derandomize=True, deadline=None, print_blob=True)
if os.environ.get("CI"):
    settings.load_profile("ci")

DATA = pathlib.Path(__file__).parent / "data"


def read_tsv(name):
    rows = []
    for line in (DATA / name).read_text().splitlines():
        if line and not line.startswith("#"):
            rows.append(line.split("\t"))
    return rows


@pytest.fixture
def tv():
    return _taviro


@pytest.fixture(autouse=True)
def clean_error_record():
    """Every test starts and ends with an empty error record."""
    _taviro.errorhandling.rsxerr(True)
    yield
    _taviro.errorhandling.rsxerr(True)


@pytest.fixture
def errors():
    """The error record (cleared around every test by clean_error_record)."""
    return _taviro.errorhandling


def error_message():
    """The message of the error record without its blank (or NUL) padding."""
    return bytes(_taviro.errorhandling.errstring).decode().rstrip(" \0")


def assert_reported(eh, text, code=-2):
    """The error record holds `code` with the message `text`."""
    assert int(eh.errstat) == code
    assert eh.errstring.tobytes().decode() == text.ljust(80)


def reset_cards():
    """The state before a job that reads cards: no tables, the counts of job
    start, no paths, a clear record."""
    _taviro.toplevel.uexternaldb_iocontrol(3, 0, np.zeros(2), 0.0, 0, 0)
    _taviro.sectiondata.nsec = _taviro.sectiondata.nplies = 1
    _taviro.damagedata.ndmg = 0
    _taviro.jobdata.jobfilepath = " " * 256
    _taviro.jobdata.joboutdir = " " * 256
    _taviro.errorhandling.rsxerr(True)


@pytest.fixture
def fresh_cards():
    """Card tables reset before and after the test."""
    reset_cards()
    yield
    reset_cards()


SIGNATURES = {(m, r): sig for m, r, sig in read_tsv("signatures.tsv")}


def check_routines(module, names):
    """The routines exist with their stated signatures and follow each other
    in the module's declaration order."""
    mod = getattr(_taviro, module)
    for name in names:
        first = getattr(mod, name).__doc__.split("\n")[0].replace(" ", "")
        assert first == SIGNATURES[(module, name)], name
    members = mod.__dir__()
    start = members.index(names[0])
    assert members[start:start + len(names)] == list(names)


def fortran(a, dtype=float):
    return np.asfortranarray(np.array(a, dtype=dtype))


def interpreter_text(call):
    """The TypeError text the interpreter itself gives for `call` (its
    argument parser words some refusals differently between Python
    versions)."""
    try:
        call()
    except TypeError as e:
        return str(e)
    raise AssertionError("no TypeError")


# A float where a C int is expected, as the interpreter's parser words it.
NOT_AN_INT = interpreter_text(lambda: os.strerror(1.5))


def unknown_keyword_text(routine, keyword):
    """The interpreter parser's text for an unknown keyword of `routine`
    (its full name, e.g. "_taviro.math.matrixinverse"), worded as for
    min()."""
    return interpreter_text(lambda: min([1], **{keyword: 3})).replace("min()", routine + "()")
