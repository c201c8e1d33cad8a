"""Cost of the per-point stress routines called from Python.

Prints nanoseconds per call of the stress update and of the specific strain
energy with a 6 x 6 stiffness, beside numpy's `ddsdde @ dstrain` (the bare
matrix-vector product, no strain energy) in the same run, and of the
action-plane tractions beside the same three formulas in numpy.  When a
build of the C++ benchmark program exists (configure with
-DTAVIRO_BUILD_BENCH=ON and build `bench_stress`), its kernel timings follow.

Run:  PYTHONPATH=build/dev python3 bench/stress.py
"""
import glob
import math
import pathlib
import subprocess
import timeit

import numpy as np

import _taviro

lamina = _taviro.lamina

PLY = np.array([181000.0, 10300.0, 10300.0, 0.28, 0.28, 0.4, 7170.0, 7170.0, 3700.0])


def per_call_ns(fn, number):
    return min(timeit.repeat(fn, number=number, repeat=7)) / number * 1e9


def numpy_traction(theta, s22, s33, s12, s13, s23):
    c, s = math.cos(theta), math.sin(theta)
    return np.array([s33 * c * c + s22 * s * s - 2.0 * s23 * s * c, s13 * c - s12 * s,
                     (s33 - s22) * s * c + s23 * (c * c - s * s)])


def main():
    ddsdde = lamina.getnyestiffnessmatrix(PLY, 6)
    stress = np.zeros(6, order="F")
    stress0 = np.zeros(6, order="F")
    strain0 = np.zeros(6, order="F")
    dstrain = np.asfortranarray(1e-6 * np.arange(1.0, 7.0))

    # Same numbers both ways first.
    lamina.getstressvector(stress, ddsdde, strain0, dstrain, 3, False, False)
    assert np.allclose(stress, ddsdde @ dstrain, rtol=1e-14, atol=0.0)
    sse = lamina.getspecificstrainenergy(0.0, stress, stress0, strain0, dstrain, 3, False, False)
    assert math.isclose(sse, 0.5 * stress @ dstrain, rel_tol=1e-14)

    def update():
        lamina.getstressvector(stress, ddsdde, strain0, dstrain, 3, False, False)

    def energy():
        lamina.getspecificstrainenergy(0.0, stress, stress0, strain0, dstrain, 3, False, False)

    def both():
        lamina.getstressvector(stress, ddsdde, strain0, dstrain, 3, False, False)
        lamina.getspecificstrainenergy(0.0, stress, stress0, strain0, dstrain, 3, False, False)

    def numpy_product():
        return ddsdde @ dstrain

    rows = [
        ("getstressvector, 6 x 6", update, 200_000),
        ("getspecificstrainenergy, 6", energy, 200_000),
        ("both, one point", both, 100_000),
        ("numpy ddsdde @ dstrain", numpy_product, 200_000),
        ("gettvectoronrotatedxyplane", lambda: lamina.gettvectoronrotatedxyplane(0.3, -80.0, 20.0, 35.0, 12.0, 7.0),
         200_000),
        ("the same formulas in numpy", lambda: numpy_traction(0.3, -80.0, 20.0, 35.0, 12.0, 7.0), 100_000),
    ]
    print(f"{'Python call':36s} {'ns/call':>9s}")
    times = {}
    for name, fn, number in rows:
        times[name] = per_call_ns(fn, number)
        print(f"{name:36s} {times[name]:9.0f}")
    print(f"{'stress update / numpy product':36s} {times['getstressvector, 6 x 6'] / times['numpy ddsdde @ dstrain']:9.2f}")

    root = pathlib.Path(__file__).resolve().parent.parent
    programs = sorted(glob.glob(str(root / "build" / "*" / "bench" / "cpp" / "bench_stress")))
    if programs:
        print(f"\nC++ kernels ({programs[0]}):")
        print(subprocess.run([programs[0]], check=True, capture_output=True, text=True).stdout, end="")
    else:
        print("\nC++ kernels: configure with -DTAVIRO_BUILD_BENCH=ON and build bench_stress.")


if __name__ == "__main__":
    main()
