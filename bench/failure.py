"""Cost of the failure criteria called from Python, per call.

The same criteria as the native benchmark (closed-form general criteria,
Puck and LaRC05 at their default step of 5 degrees and with golden section
(which includes its check by the scan at the same step and a golden search
about every local maximum of that scan),
LaRC05 fibre kinking, the ply failure evaluators, the five failure families
of one ply and every criterion flag of the evaluators on one ply), for
reference: from Python the call itself dominates the closed forms.  When the
C++ benchmark program was built beside the module (configure with
-DTAVIRO_BUILD_BENCH=ON, as `make bench` does), its timings follow: the
per-point native cost of the fracture-plane searches at the default step
against their budget of 500 ns.

Run:  PYTHONPATH=build/dev python3 bench/failure.py
"""
import pathlib
import subprocess
import timeit

import numpy as np

import _taviro

gp = _taviro.gpcollection
mc = _taviro.mccollection
fb = _taviro.fbcollection
dm = _taviro.damage

# T300/BSL914C (WWFE-I), MPa.
XT, XC, YT, YC, SL, G12 = 1500.0, 900.0, 27.0, 200.0, 80.0, 5500.0


def per_call_ns(fn, number):
    return min(timeit.repeat(fn, number=number, repeat=7)) / number * 1e9


def main():
    rows = [
        ("gppolynomial (Tsai-Wu, xint -0.5)",
         lambda: gp.gppolynomial(400.0, 10.0, 5.0, 30.0, 8.0, 4.0, XT, XC, YT, YC, YT, YC, SL, SL, SL, xint=-0.5),
         100_000),
        ("gpnorrisinteraction", lambda: gp.gpnorrisinteraction(400.0, 10.0, 30.0, XT, XC, YT, YC, SL), 100_000),
        ("mcrckpuck, 5 degree scan", lambda: mc.mcrckpuck(-60.0, 5.0, 30.0, 4.0, 10.0, YT, YC, SL), 50_000),
        ("mcrckpuck, golden section", lambda: mc.mcrckpuck(-60.0, 5.0, 30.0, 4.0, 10.0, YT, YC, SL, gsflag=1),
         50_000),
        # A two-peaked three-dimensional state: the golden section stops on
        # the lower peak, the scan's check refines both.
        ("mcrckpuck, golden section, two peaks",
         lambda: mc.mcrckpuck(-128.0, -18.7, 54.7, 55.9, -37.3, 50.0, 200.0, 80.0, gsflag=1), 50_000),
        ("mcrcklarc05, 5 degree scan", lambda: mc.mcrcklarc05(-60.0, 5.0, 30.0, 4.0, 10.0, YT, YC, SL), 50_000),
        ("fblarc05, 5 degree scan",
         lambda: fb.fblarc05(-700.0, -20.0, 5.0, 30.0, 4.0, 10.0, XT, XC, YT, YC, SL, G12), 20_000),
    ]
    # The five failure families of one ply through the evaluators.
    nl, ns = 4, 2
    ps = np.asfortranarray(np.tile(np.array([XT, YT, YT, XC, YC, YC, SL, SL, 60.0, 90.0])[:, None, None], (1, nl, ns)))
    pe = np.asfortranarray(np.tile(np.array([138000.0, 11000.0, 11000.0, 0.28, 0.28, 0.4, G12, G12, 3930.0])
                                   [:, None, None], (1, nl, ns)))
    pd = np.asfortranarray(np.tile(np.array([5.0, 0.0])[:, None, None], (1, nl, ns)))
    orient = np.zeros((nl, ns), order="F")
    thick = np.full((nl, ns), 0.125, order="F")
    ply = np.array([-700.0, -60.0, 12.0, 45.0, -10.0, 20.0])

    def families():
        dm.generalfailure(ply, ps, orient, 2, 1, 8)
        dm.fiberbreakage(ply, pe, ps, orient, 2, 1, 12)
        dm.matrixcracking(ply, pe, ps, pd, orient, 2, 1, 9)
        dm.delamination(20.0, ply, ply, pe, ps, orient, thick, 2, 1, 3)
        dm.corecrushing(ply, ps, orient, 2, 1, 0)

    pdef = np.zeros((0, nl, ns), order="F")  # the evaluators' default matrix parameters

    def every_flag():
        for k in range(1, 9):
            dm.generalfailure(ply, ps, orient, 2, 1, k)
        for k in range(1, 14):
            dm.fiberbreakage(ply, pe, ps, orient, 2, 1, k)
        for k in range(1, 16):
            dm.matrixcracking(ply, pe, ps, pdef, orient, 2, 1, k)
        for k in range(1, 8):
            dm.delamination(20.0, ply, ply, pe, ps, orient, thick, 2, 1, k)
        for k in range(0, 3):
            dm.corecrushing(ply, ps, orient, 2, 1, k)

    rows += [
        ("generalfailure, flag 5", lambda: dm.generalfailure(ply, ps, orient, 2, 1, 5), 50_000),
        ("five families of one ply", families, 10_000),
        ("every criterion flag on one ply (46 calls)", every_flag, 2_000),
    ]
    rows += [(f"matrixcracking, flag {k} (golden section)",
              (lambda k=k: dm.matrixcracking(ply, pe, ps, pdef, orient, 2, 1, k)), 20_000) for k in (9, 11, 13, 14)]
    print(f"{'Python call':40s} {'ns/call':>9s}")
    for name, fn, number in rows:
        print(f"{name:40s} {per_call_ns(fn, number):9.0f}")

    program = pathlib.Path(_taviro.__file__).resolve().parent / "bench" / "cpp" / "bench_failure"
    if program.exists():
        print(f"\nC++ kernels ({program}):")
        print(subprocess.run([str(program)], check=True, capture_output=True, text=True).stdout, end="")
    else:
        print("\nC++ kernels: configure with -DTAVIRO_BUILD_BENCH=ON and build bench_failure.")


if __name__ == "__main__":
    main()
