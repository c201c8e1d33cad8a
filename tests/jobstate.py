"""The whole shared analysis state as plain values, and a job run in a fresh
process, for the tests that compare a job run after another job in one
process with the same job run alone."""
import os
import pickle
import subprocess
import sys
from pathlib import Path

import numpy as np

import _taviro

STATE_MODULES = ["jobdata", "debugdata", "materialdata", "sectiondata", "nodaldata", "elementdata", "impactdata",
                 "loaddata", "damagedata", "bukdata", "shokriehdata"]
ROUTINE = type(_taviro.datahandling.deallocall)


# The explicit step count only grows; the texts are the caller's (the job
# paths and name, which the end of a job keeps).
NOT_COMPARED = {("jobdata", "stepcount"), ("jobdata", "jobfilepath"), ("jobdata", "joboutdir"),
                ("jobdata", "jobname")}


def whole_state(skip=NOT_COMPARED):
    """Every variable of the analysis-state modules (scalars and arrays;
    None for an array that does not exist) but those of `skip`, by
    "module.name"."""
    state = {}
    for mod in STATE_MODULES:
        m = getattr(_taviro, mod)
        for name in dir(m):
            if name.startswith("_") or (mod, name) in skip:
                continue
            v = getattr(m, name)
            if isinstance(v, ROUTINE):
                continue
            state[f"{mod}.{name}"] = None if v is None else np.array(v)
    return state


def differences(a, b):
    """Names whose values differ between two results (dicts of values)."""
    out = []
    for k in sorted(set(a) | set(b)):
        x, y = a.get(k, "missing"), b.get(k, "missing")
        if x is None or y is None or isinstance(x, str) or isinstance(y, str):
            same = type(x) is type(y) and (x is None or x == y)
        else:
            x, y = np.asarray(x), np.asarray(y)
            same = x.shape == y.shape and x.dtype == y.dtype and np.array_equal(
                x, y, equal_nan=x.dtype.kind in "fc")
        if not same:
            out.append(k)
    return out


def in_fresh_process(module, function, folder):
    """`module.function(folder)` in a new interpreter (the tests folder on
    its path); returns what it returned."""
    result = Path(folder) / f"{function}.pickle"
    code = (f"import pickle, pathlib, {module}\n"
            f"r = {module}.{function}(pathlib.Path({str(folder)!r}))\n"
            f"pickle.dump(r, open({str(result)!r}, 'wb'))\n")
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join([str(Path(__file__).parent)] + sys.path)
    run = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env, timeout=300,
                         cwd=Path(__file__).parent)
    assert run.returncode == 0, run.stderr[-2000:]
    with open(result, "rb") as f:
        return pickle.load(f)
