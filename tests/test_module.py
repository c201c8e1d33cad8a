"""The module object `_taviro`: its module objects, routine objects and docs."""
import re

import numpy as np
import pytest

import _taviro
from conftest import read_tsv

MODULES = [row[0] for row in read_tsv("modules.tsv")]
SIGNATURES = {(m, r): s for m, r, s in read_tsv("signatures.tsv")}


def module_objects():
    return [k for k, v in vars(_taviro).items() if type(v).__name__ == "moduleobject"]


def routine_names(mod):
    return [k for k, v in vars(mod).items() if isinstance(v, type(_taviro.math.matrixinverse))]


def test_exactly_the_declared_module_objects():
    assert len(MODULES) == 55
    # The module dictionary receives them from the last declared to the first.
    assert module_objects() == MODULES[::-1]
    # The generated module text lists them in declaration order.
    listed = re.findall(r"  (\w+) --- ", _taviro.__doc__)
    assert listed == MODULES


def test_module_attributes():
    assert _taviro.__version__ == b"$Revision: $"
    err = _taviro.__taviro_error
    assert issubclass(err, Exception)
    assert str(err) == "<class '_taviro.error'>"
    assert err.__module__ == "_taviro" and err.__name__ == "error"
    assert not hasattr(_taviro, "error")
    assert not any(callable(v) and k != "__taviro_error" and not k.startswith("__")
                   for k, v in vars(_taviro).items() if type(v).__name__ != "moduleobject")


def test_module_doc_layout():
    lines = _taviro.__doc__.split("\n")
    assert len(lines) == 4
    assert "_taviro" in lines[0] and "generated" in lines[0]
    assert lines[1] == "Functions:"
    assert lines[3].startswith("  types --- cb,i2,i4,i8,sp,dp,qp")
    assert "  errorhandling --- errintv,errrealv,errasciim,errstring,errstat,rsxerr(),xerr()" in lines[3]
    assert lines[3].endswith(".")


def test_member_counts_do_not_exceed_declaration():
    declared = {row[0]: (int(row[1]), int(row[2])) for row in read_tsv("modules.tsv")}
    for name in MODULES:
        mod = getattr(_taviro, name)
        assert len(routine_names(mod)) <= declared[name][0], name


def test_every_exposed_routine_has_its_signature():
    """The first docstring line of every built routine is its stated signature."""
    checked = 0
    for name in MODULES:
        mod = getattr(_taviro, name)
        for rname in routine_names(mod):
            doc = getattr(mod, rname).__doc__
            first = doc.split("\n")[0].replace(" ", "")
            want = SIGNATURES.get((name, rname))
            if want is None:
                continue  # routines whose signature is not listed
            assert first == want, f"{name}.{rname}"
            checked += 1
    assert checked > 0


def test_routines_in_declaration_order():
    order = {}
    for (m, r) in SIGNATURES:
        order.setdefault(m, []).append(r)
    for name in MODULES:
        if name == "errorhandling":
            # The error record declares its reset before its writer.
            assert routine_names(_taviro.errorhandling) == ["rsxerr", "xerr"]
            continue
        built = [r for r in routine_names(getattr(_taviro, name)) if r in order.get(name, [])]
        expected = [r for r in order.get(name, []) if r in built]
        assert built == expected, name


def test_matrixinverse_docstring():
    doc = _taviro.math.matrixinverse.__doc__
    assert doc.startswith("ainv = matrixinverse(a,[n])\n\nWrapper for ``matrixinverse``.")
    assert "Parameters\n----------\na : input rank-2 array('d') with bounds (n,n)" in doc
    assert "Other Parameters\n----------------\nn : input int, optional\n    Default: shape(a,0)" in doc
    assert "Returns\n-------\nainv : rank-2 array('d') with bounds (n,n)" in doc


def test_routine_objects_have_a_capsule_and_modules_do_not():
    r = _taviro.math.matrixinverse
    import ctypes
    cap = r._cpointer
    assert type(cap).__name__ == "PyCapsule"
    ctypes.pythonapi.PyCapsule_GetName.restype = ctypes.c_char_p
    ctypes.pythonapi.PyCapsule_GetName.argtypes = [ctypes.py_object]
    assert ctypes.pythonapi.PyCapsule_GetName(cap).startswith(b"_taviro.math.matrixinverse")
    assert not hasattr(_taviro.math, "_cpointer")


def test_routines_cannot_be_replaced_or_deleted():
    with pytest.raises(AttributeError):
        _taviro.math.matrixinverse = None
    with pytest.raises(AttributeError):
        del _taviro.math.matrixinverse
    assert callable(_taviro.math.matrixinverse)


def test_other_attributes_are_ordinary():
    mod = _taviro.math
    mod.my_note = 5
    assert mod.my_note == 5
    del mod.my_note
    with pytest.raises(AttributeError):
        del mod.my_note
    with pytest.raises(AttributeError):
        mod.no_such_member


def test_results_bare_tuple_none(tv):
    a = np.eye(2) * 2
    assert isinstance(tv.math.matrixinverse(a), np.ndarray)
    z, w = tv.math.matrixeigenvectors(np.diag([1.0, 2.0]))
    assert z.shape == (2, 2) and w.shape == (2,)
    assert tv.errorhandling.rsxerr(False) == 0


def test_module_object_doc_lists_members(tv):
    doc = tv.errorhandling.__doc__
    lines = doc.split("\n")
    assert lines[0] == "errintv : 'i'-array(-1), not allocated"
    assert "errstat : 'i'-scalar" in lines
    assert "reset = rsxerr(lop)" in lines
