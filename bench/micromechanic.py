"""Cost of the ply homogenisation schemes called from Python.

Prints microseconds per call of every ply scheme of `micromechanic` for the
carbon/epoxy example ply, with plain phases and with interphase and the
eight void classes, and of `cscs` at its defaults (target under 1 ms: it is
called in design loops).  When a build of the C++ benchmark program exists
(configure with -DTAVIRO_BUILD_BENCH=ON and build `bench_micromechanic`),
its native timings are printed too (target under 20 us per scheme).

Run:  PYTHONPATH=build/dev python3 bench/micromechanic.py
"""
import glob
import pathlib
import subprocess
import timeit

import numpy as np

import _taviro

mm = _taviro.micromechanic

FIBRE = np.array([230000.0, 15000.0, 24000.0, 5030.0, 0.25])
MATRIX = np.array([3500.0, 0.35])
STRENGTH = np.array([3500.0, 1000.0, 60.0, 90.0])


def per_call_us(fn, number):
    return min(timeit.repeat(fn, number=number, repeat=5)) / number * 1e6


def main():
    plain = {}
    rich = {"vvoid": 0.03, "vint": 0.05, "interprops": np.array([2500.0, 0.38]), "voidtype": 1}
    for label, kw in (("fibre and matrix only", plain), ("interphase and eight void classes", rich)):
        rows = [(name, lambda name=name: getattr(mm, name)(FIBRE, MATRIX, 0.6, **kw), 5_000)
                for name in ("dilute", "moritanaka", "chow", "lielens", "mura", "voigt", "reuss")]
        rows.append(("hashinshtrikman", lambda: mm.hashinshtrikman(FIBRE, MATRIX, 0.6, 1, **kw), 5_000))
        rows.append(("huang", lambda: mm.huang(FIBRE, MATRIX, 0.6, strengthprops=STRENGTH, **kw), 5_000))
        rows.append(("cumulative", lambda: mm.cumulative(FIBRE, MATRIX, 0.6, strengthprops=STRENGTH, **kw), 2_000))
        rows.append(("cscs (defaults)", lambda: mm.cscs(FIBRE, MATRIX, 0.6, **kw), 500))
        print(f"\n{label}\n{'Python call':40s} {'us/call':>9s}")
        for name, fn, number in rows:
            print(f"{name:40s} {per_call_us(fn, number):9.2f}")

    root = pathlib.Path(__file__).resolve().parent.parent
    programs = sorted(glob.glob(str(root / "build" / "*" / "bench" / "cpp" / "bench_micromechanic")))
    if programs:
        print(f"\nC++ schemes ({programs[0]}):")
        print(subprocess.run([programs[0]], check=True, capture_output=True, text=True).stdout, end="")
    else:
        print("\nC++ schemes: configure with -DTAVIRO_BUILD_BENCH=ON and build bench_micromechanic.")


if __name__ == "__main__":
    main()
