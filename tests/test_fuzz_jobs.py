"""Whole jobs under hostile input never crash the interpreter, hang, or trip
the sanitizers.

Two campaigns, in forked children like the per-routine fuzzing:

- card files: the input deck, the four cards and the data listing of a
  plausible job, damaged (truncated, binary bytes, over-long lines, repeated
  or missing keywords and blocks, unreadable numbers, huge counts and ids,
  odd case and separators, empty or missing files), read through job start
  (implicit and explicit), followed by material points that read the tables
  and the end of the job;
- state programs: random sequences of job operations, assignments of arrays,
  scalars and None to the shared tables, views of the tables kept and
  written after the library has released or re-created them, and calls of
  the routines that read the tables.

TAVIRO_FUZZ_EXAMPLES sets the number of cases of each campaign;
TAVIRO_FUZZ_MINUTES (used by `make fuzz`) instead runs each campaign for that
long, in rounds of fresh random cases.  The cases follow from one seed:
TAVIRO_FUZZ_SEED where set (not 0), else under CI (as `make test` runs) the
fixed CI_SEED, so that such a run repeats, else a new random one each run.
"""
import os
import random
import subprocess
import sys
import time
from pathlib import Path

import numpy as np
import pytest

import _taviro
from fuzzchild import SCRATCH, run_children
from host.harness import (Material, Section, deck_text, listing_text, material_card, section_card, step_card,
                          umat_args)
from test_fuzz import ROUTINE_TYPE, base_call

EXAMPLES = int(os.environ.get("TAVIRO_FUZZ_EXAMPLES", "25"))
MINUTES = float(os.environ.get("TAVIRO_FUZZ_MINUTES", "0"))
CI_SEED = 20240607
SEED = (int(os.environ.get("TAVIRO_FUZZ_SEED", "0"))
        or (CI_SEED if os.environ.get("CI") else random.randrange(1, 2**31)))

top = _taviro.toplevel
eh = _taviro.errorhandling
jd = _taviro.jobdata
TIME = np.zeros(2)


def campaign(make_case, execute):
    """Runs rounds of random cases until the time budget is spent (one round
    without a budget); returns the failures.  Each case is made from a seed
    of its own, shown first in a failure: TAVIRO_FUZZ_SEED=<that seed> with
    TAVIRO_FUZZ_EXAMPLES=1 runs that case alone."""
    rng = random.Random(SEED)
    failures = []
    end = time.monotonic() + 60.0 * MINUTES
    while True:
        seeds = [SEED] if EXAMPLES == 1 else [rng.randrange(1, 2**31) for _ in range(max(EXAMPLES, 1))]
        cases = [(seed, make_case(random.Random(seed))) for seed in seeds]
        failures += run_children(cases, lambda case: execute(case[1]))
        if failures or time.monotonic() >= end:
            break
    return failures


# ------------------------------------------------------------ card files

STEP = step_card(nupdate=2, cycleprops=np.arange(1.0, 13.0).reshape(6, 2)).replace(
    "+Update", "+Debug, TYPE=ELEMENT\n0\n+Verbose\n0\n+Update")
SECTIONS = section_card([Section(1, [1, 2, 2, 1], [0, 45, -45, 90], [0.125], (1, 1)),
                         Section(2, [2, 1], [0, 90], [0.25, 0.5])]) + (
    "++Begin Section, SECID=3\n+Material\n1\n+Orientation\n30\n+Thickness\n1.0\n+Strength\n700\n++End Section\n")
MATERIALS = material_card([
    Material(1, [140000, 9000, 9000, 0.3, 0.3, 0.45, 5000, 5000, 3100],
             [2000, 50, 50, 1200, 200, 200, 70, 70, 40, 80], [1, 1, 1, 1, 0], [0, 2]),
    Material(2, [3000, 0.35], [80, 80, 80, 120, 120, 120, 50, 50, 50, 50])]) + (
    "++Begin Material, MATID=3\n+Temperature\n300 350\n+Elastic\n3500 0.35\n"
    "+Failure, TYPE=PROPERTIES\n0.5 0.25 4\n"
    "+Failure, TYPE=DEGRADATION\n1 2 3 4 5 6\n+Hygrothermal\n1e-5 2e-5\n+Fracture\n0.1 0.2 0.3 0.4 0.5\n"
    "+Regularization, TYPE=VISCOUS\n1.0 0.5\n+Calibration, TYPE=Secant, T=300\n1 2 3 4\n"
    "+Calibration, TYPE=Secant, T=350\n5 6 7 8\n"
    "+Calibration, TYPE=Ratio\n0.5\n+I10\n3.5\n+GelPoint\n0.5\n+Enthalpie\n400\n+Curing, TYPE=MASTER\n7 8 9\n"
    "+ModelID\n4\n++End Material\n")
DAMAGE = ("++Begin Damage, DMGID=1\n+Position\n1 2 3 30\n+Abstraction, Delamination\n1 4.0 2.0 0\n"
          "+Abstraction, TYPE=Matrix\n2 3.0 1.0 0\n+Table, TYPE=Fiber, LayID=1\n0 0 1 0 1 1\n++End Damage\n"
          "++Begin Damage, DMGID=2\n+Position\n-1 0 0 0\n+Abstraction, Fiber\n1 1 1 0\n++End Damage\n")
NODES = {k + 1: (float(k % 3), float(k // 3), 0.0) for k in range(9)}
ELEMENTS = [(1, "S4R", [1, 2, 5, 4]), (2, "S4R", [2, 3, 6, 5]), (3, "S4R", [4, 5, 8, 7]), (4, "S3", [5, 6, 9])]
FILES = {
    "deck": deck_text([0, 1, 3, 2, 4, 5], sensors=[(0.5, 0.5, 0.0)]),
    "StepCard": STEP, "SectionCard": SECTIONS, "MaterialCard": MATERIALS, "DamageCard": DAMAGE,
    "listing": listing_text(ELEMENTS, NODES),
}
KEYWORDS = sorted({line.split(",")[0] for text in FILES.values() for line in text.splitlines()
                   if line.startswith(("+", "*"))})
UNREADABLE = ["1.2.3", "abc", "1e999", "-1e999", "nan", "inf", "-", ",", "1d5", "--1", "0x10", "\u00e9", "1e",
              "+", "*", "2147483648", "-2147483649", "99999999999999999999"]
HUGE = ["2147483647", "-2147483648", "0", "-1", "1e308", "-1e308", "1e-320", "100000", "65536"]


def mutate(text, rng):
    """One random damage to a file's text."""
    lines = text.split("\n")
    kind = rng.randrange(13)
    if kind == 0 and text:  # truncated anywhere
        return text[:rng.randrange(len(text))]
    if kind == 1:  # binary bytes
        at = rng.randrange(len(text) + 1)
        junk = "".join(chr(rng.choice([0, 1, 9, 10, 13, 26, 127, 0xff, 0xfe, 0x80, 0x2028])) for _ in range(rng.randrange(1, 40)))
        return text[:at] + junk + text[at:]
    if kind == 2:  # an over-long line
        n = rng.choice([81, 256, 257, 1000, 70000, 300000])
        filler = rng.choice(["x", "9", "1 ", "1,", " ", "+", "\t"])
        lines.insert(rng.randrange(len(lines) + 1), (filler * n)[:n])
    elif kind == 3 and lines:  # a line repeated
        i = rng.randrange(len(lines))
        lines[i:i] = [lines[i]] * rng.choice([1, 2, 10, 500])
    elif kind == 4 and lines:  # a line dropped (a keyword, a block end, data)
        del lines[rng.randrange(len(lines))]
    elif kind == 5:  # an unreadable or extreme number
        tokens = [(i, j) for i, l in enumerate(lines) for j, t in enumerate(l.replace(",", " ").split())
                  if t[:1].isdigit() or t[:1] == "-"]
        if tokens:
            i, j = rng.choice(tokens)
            parts = lines[i].replace(",", " ").split()
            parts[j] = rng.choice(UNREADABLE + HUGE)
            lines[i] = " ".join(parts)
    elif kind == 6:  # a huge count of values on one line or of lines
        value = rng.choice(["1", "0.5", "-1", "2147483647"])
        if rng.random() < 0.5:
            lines.insert(rng.randrange(len(lines) + 1), " ".join([value] * rng.choice([10, 1000, 50000])))
        else:
            i = rng.randrange(len(lines) + 1)
            lines[i:i] = [value] * rng.choice([100, 2000])
    elif kind == 7:  # a keyword where it does not belong
        kw = rng.choice(KEYWORDS)
        opt = rng.choice(["", ", TYPE=GENERAL", ", TYPE=", ", T=", ", SECID=", ", MATID=-5", ", DMGID=2147483647",
                          ", STEPID=x", ", TYPE=INSITU", ", T=1, T=2", "," * 50])
        lines.insert(rng.randrange(len(lines) + 1), kw + opt)
    elif kind == 8 and lines:  # a block repeated
        starts = [i for i, l in enumerate(lines) if l.startswith("++")]
        if len(starts) >= 2:
            a = rng.randrange(len(starts) - 1)
            block = lines[starts[a]:starts[a + 1] + 1]
            lines[starts[a]:starts[a]] = block * rng.choice([1, 3, 200])
    elif kind == 9:  # odd case and separators
        fold = rng.choice([str.upper, str.lower, str.swapcase])
        sep = rng.choice([" , ", "\t,\t", ",,", " ,", ", ,", ";", "\t"])
        return fold(text).replace(",", sep) if rng.random() < 0.5 else text.replace(" ", sep)
    elif kind == 10:  # comments and blank lines
        for _ in range(rng.randrange(1, 6)):
            lines.insert(rng.randrange(len(lines) + 1), rng.choice(["", "**", "** note", "   ", "\t", "*", "+"]))
    elif kind == 11:
        return ""
    else:  # two damages
        return mutate(mutate(text, rng), rng)
    return "\n".join(lines)


MAX_FILE = 8 << 20  # damage compounds: a file stays below a size that loads quickly


def make_card_case(rng):
    files = dict(FILES)
    for name in rng.sample(sorted(files), rng.randrange(1, 4)):
        files[name] = None if rng.random() < 0.1 else mutate(files[name], rng)[:MAX_FILE]
    return {"files": files, "explicit": rng.random() < 0.4, "restart": rng.random() < 0.2,
            "points": rng.randrange(0, 4), "tag": rng.randrange(2**31)}


def lamina_point(layer, section):
    """One point of the ply material with the table id of the material card."""
    statev = np.zeros(40)
    statev[20], statev[21] = layer, section
    dstran = np.array([1e-3, -2e-4, 0.0, 5e-4, 0.0, 0.0])
    top.umat_lamina(*umat_args(np.zeros(6), statev, np.zeros(6), dstran, np.array([1.0]), kstep=2,
                               layer=layer, cmname=f"PLY_L@{layer}@_S@{section}@"))


def write_job(folder, files):
    """Writes the job's files (None: the file is absent) and sets the job paths."""
    out = folder / "out"
    out.mkdir(parents=True, exist_ok=True)
    for name, text in files.items():
        path = {"deck": folder / "job.inp", "listing": folder / "job.dat"}.get(name, out / f"{name}.zqv")
        if text is not None:
            path.write_bytes(text.encode("utf-8", "surrogatepass"))
        elif path.exists():
            path.unlink()
    jd.jobfilepath = str(folder / "job").ljust(256)
    jd.joboutdir = str(out).ljust(256)


def run_card_case(case):
    write_job(Path(SCRATCH.name) / f"job{case['tag']}", case["files"])
    try:
        if case["explicit"]:
            top.vexternaldb_iocontrol(0, np.array([1, 0, 0, 0], np.int32), np.zeros(3))
            top.vexternaldb_iocontrol(1, np.array([2, 1, 0, 0], np.int32), np.zeros(3))
        else:
            top.uexternaldb_iocontrol(4 if case["restart"] else 0, 0, TIME, 0.0, 0, 0)
            top.uexternaldb_iocontrol(1, 0, TIME, 0.1, 2, 1)
        eh.rsxerr(True)
        for k in range(case["points"]):
            lamina_point(k % 4 + 1, k % 3 + 1)
            eh.rsxerr(True)
        if case["explicit"]:
            top.vexternaldb_iocontrol(4, np.array([2, 1, 0, 0], np.int32), np.zeros(3))
        else:
            top.uexternaldb_iocontrol(2, 0, TIME, 0.1, 2, 1)
    finally:
        top.uexternaldb_iocontrol(3, 0, TIME, 0.0, 0, 0)
        eh.rsxerr(True)


def test_damaged_card_files_never_crash():
    failures = campaign(make_card_case, run_card_case)
    assert not failures, "\n".join(failures[:10])


# ---------------------------------------------------------- state programs

STATE_MODULES = ["jobdata", "debugdata", "materialdata", "sectiondata", "nodaldata", "elementdata", "impactdata",
                 "loaddata", "damagedata", "bukdata", "shokriehdata"]
# Routines that read or fill the shared tables; called with a plausible
# argument list built from their docstrings.
READER_MODULES = ["toplevel", "datahandling", "elementhandling", "damage", "sldcollection", "iohandling"]


def _variables():
    arrays, scalars = [], []
    for mod in STATE_MODULES:
        m = getattr(_taviro, mod)
        for name in dir(m):
            if name.startswith("_"):
                continue
            try:
                v = getattr(m, name)
            except Exception:
                continue
            if isinstance(v, ROUTINE_TYPE):
                continue
            if v is None or (isinstance(v, np.ndarray) and v.ndim >= 1):
                arrays.append((mod, name))
            elif isinstance(v, np.ndarray) and v.dtype.kind in "ifb":
                scalars.append((mod, name, v.dtype))
    return arrays, scalars


ARRAYS, SCALARS = _variables()
READERS = sorted(f"{m}.{n}" for m in READER_MODULES for n, r in vars(getattr(_taviro, m)).items()
                 if isinstance(r, ROUTINE_TYPE) and "call-back function" not in r.__doc__)
SCALAR_VALUES = [0, 1, 2, 3, -1, 7, 2**31 - 1, -2**31, 100000]


def make_program(rng):
    steps = [("start", rng.random() < 0.4, rng.randrange(2**31))] if rng.random() < 0.6 else []
    for _ in range(rng.randrange(3, 25)):
        kind = rng.randrange(7)
        if kind == 0:
            steps.append(("job", rng.choice([0, 1, 2, 3, 4, 5, 6, 7, -1, 99]), rng.randrange(2),
                          rng.choice([0, 1, 2, 3, 7]), rng.choice([0, 1, 2, 5])))
        elif kind == 1:
            steps.append(("explicit", rng.choice(range(-1, 8)), rng.choice([0, 1, 2, 3]), rng.choice([0, 1, 3])))
        elif kind == 2:
            shape = tuple(rng.choice([0, 1, 2, 3, 4, 20]) for _ in range(rng.randrange(1, 4)))
            steps.append(("assign", rng.choice(ARRAYS), shape, rng.choice(["float", "int", "max", "nan"])))
        elif kind == 3:
            steps.append(("none", rng.choice(ARRAYS)))
        elif kind == 4 and SCALARS:
            mod, name, _ = rng.choice(SCALARS)
            steps.append(("scalar", mod, name, rng.choice(SCALAR_VALUES)))
        elif kind == 5:
            steps.append(("view", rng.choice(ARRAYS), rng.random() < 0.5))
        else:
            steps.append(("call", rng.choice(READERS)))
    return steps


def _fill(kind, shape, like):
    dtype = like.dtype if isinstance(like, np.ndarray) else np.dtype(np.int32 if kind == "int" else np.float64)
    if dtype.kind in "iu":
        value = {"max": 2**31 - 1, "nan": -1}.get(kind, 1)
    elif dtype.kind == "b":
        value = True
    else:
        value = {"max": 1.7976931348623157e308, "nan": np.nan, "int": 2.0}.get(kind, 0.5)
    with np.errstate(all="ignore"):
        return np.asfortranarray(np.full(shape, value).astype(dtype))


def run_program(steps):
    kept = []
    try:
        for step in steps:
            try:
                run_step(step, kept)
            except (TypeError, ValueError, OverflowError, IndexError, MemoryError, _taviro.__taviro_error):
                pass  # refused as a whole: the program goes on
            eh.rsxerr(True)
        for v in kept:  # the tables may be gone: the views still own their memory
            v[...] = 0
    finally:
        top.uexternaldb_iocontrol(3, 0, TIME, 0.0, 0, 0)
        eh.rsxerr(True)


def run_step(step, kept):
    what = step[0]
    if what == "start":  # a job from the undamaged files
        _, explicit, tag = step
        write_job(Path(SCRATCH.name) / f"prog{tag}", FILES)
        if explicit:
            top.vexternaldb_iocontrol(0, np.array([1, 0, 0, 0], np.int32), np.zeros(3))
        else:
            top.uexternaldb_iocontrol(0, 0, TIME, 0.0, 0, 0)
    elif what == "job":
        _, lop, restart, kstep, kinc = step
        top.uexternaldb_iocontrol(lop, restart, TIME, 0.1, kstep, kinc)
    elif what == "explicit":
        _, k, kstep, kinc = step
        top.vexternaldb_iocontrol(k, np.array([kstep, kinc, 0, 0], np.int32), np.array([0.1, 0.1, 0.0]))
    elif what == "assign":
        _, (mod, name), shape, kind = step
        m = getattr(_taviro, mod)
        setattr(m, name, _fill(kind, shape, getattr(m, name)))
    elif what == "none":
        _, (mod, name) = step
        setattr(getattr(_taviro, mod), name, None)
    elif what == "scalar":
        _, mod, name, value = step
        setattr(getattr(_taviro, mod), name, value)
    elif what == "view":
        _, (mod, name), write = step
        v = getattr(getattr(_taviro, mod), name)
        if isinstance(v, np.ndarray):
            kept.append(v)
            if write and v.size:
                v.flat[-1] = v.flat[0]
    else:
        mod, name = step[1].split(".")
        routine = getattr(getattr(_taviro, mod), name)
        _, _, args, kwargs = base_call(step[1], routine)
        routine(*args, **kwargs)


def test_state_programs_never_crash():
    failures = campaign(make_program, run_program)
    assert not failures, "\n".join(failures[:10])


@pytest.mark.parametrize("explicit", [False, True], ids=["implicit", "explicit"])
def test_seed_job_is_read_without_a_report(explicit, tmp_path):
    """The undamaged job reads cleanly, so the damage above is what the
    library meets."""
    write_job(tmp_path, FILES)
    try:
        if explicit:
            top.vexternaldb_iocontrol(0, np.array([1, 0, 0, 0], np.int32), np.zeros(3))
        else:
            top.uexternaldb_iocontrol(0, 0, TIME, 0.0, 0, 0)
        assert int(eh.errstat) == 0, bytes(eh.errstring).decode(errors="replace").rstrip()
        assert int(_taviro.sectiondata.nsec) == 3 and int(_taviro.damagedata.ndmg) == 2
        if explicit:
            assert int(_taviro.elementdata.nelem) == len(ELEMENTS)
    finally:
        top.uexternaldb_iocontrol(3, 0, TIME, 0.0, 0, 0)
        eh.rsxerr(True)
        jd.jobfilepath = " " * 256
        jd.joboutdir = " " * 256


@pytest.mark.parametrize("env, fixed", [({"CI": "1"}, CI_SEED), ({"CI": "1", "TAVIRO_FUZZ_SEED": "77"}, 77),
                                        ({"TAVIRO_FUZZ_SEED": "77"}, 77), ({}, None)])
def test_campaign_seed_is_fixed_under_ci_or_when_given(env, fixed):
    # The seed a fresh interpreter takes, twice: the same under CI and when
    # given, a new one each time otherwise.
    base = {k: v for k, v in os.environ.items() if k not in ("CI", "TAVIRO_FUZZ_SEED")}
    code = "import test_fuzz_jobs; print(test_fuzz_jobs.SEED)"
    seeds = [int(subprocess.run([sys.executable, "-c", code], cwd=Path(__file__).parent, env={**base, **env},
                                capture_output=True, text=True, check=True).stdout) for _ in range(2)]
    if fixed is None:
        assert seeds[0] != seeds[1]
    else:
        assert seeds == [fixed, fixed]
