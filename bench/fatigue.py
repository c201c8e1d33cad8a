"""Cost of one increment of the Shokrieh-Lessard fatigue point called from
Python (for reference; the native numbers come from bench_fatigue when a
benchmark build exists: configure with -DTAVIRO_BUILD_BENCH=ON).

Run:  PYTHONPATH=build/dev python3 bench/fatigue.py
"""
import glob
import pathlib
import subprocess
import sys
import timeit

import numpy as np

import _taviro

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests"))
from shokrieh_driver import fresh_state, ply_props, set_steps, step_column  # noqa: E402


def main():
    set_steps(step_column(algo=1, period=1.0, tcalc=1e6)[:, None], nsteps=1)
    _taviro.debugdata.edebug = -12345
    props = ply_props(eta=30.0)
    stran = np.array([0.002, 0.001, 0.0, 0.002, 0.0, 0.0])
    dstran = np.array([1e-4, 5e-5, 0.0, 1e-4, 0.0, 0.0])
    kstep = np.array([1, 0, 0, 0], dtype=np.int32)
    stress = np.zeros(6)
    backup = np.zeros(77)

    def inside():
        st = fresh_state()
        _taviro.fatigue.getshokrieh(stress, st, stran, dstran, props, np.array([0.1, 0.1]), 0.1, 293.0, 0.0, 1,
                                    kstep, 2, 0, 0, backup)

    def bottom():
        st = fresh_state()
        st[19:25], st[25:31], st[31:37], st[37:43] = 0.4, 0.05, 0.2, 0.02
        st[73] = st[74] = 293.0
        _taviro.fatigue.getshokrieh(stress, st, stran, dstran, props, np.array([0.75, 0.75]), 0.25, 293.0, 0.0, 1,
                                    kstep, 2, 0, 0, backup)

    for name, fn in (("inside a cycle", inside), ("at a cycle bottom", bottom)):
        ns = min(timeit.repeat(fn, number=2000, repeat=5)) / 2000 * 1e9
        print(f"getshokrieh from Python, {name:18s} {ns:10.1f} ns per call")
    root = pathlib.Path(__file__).resolve().parents[1]
    for exe in glob.glob(str(root / "build" / "*" / "bench" / "cpp" / "bench_fatigue")):
        print(subprocess.run([exe], capture_output=True, text=True).stdout, end="")
        break


if __name__ == "__main__":
    main()
