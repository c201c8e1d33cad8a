"""Cost of the numerical tangent and the crack-band degradation from Python.

Prints microseconds per call of `elasticity.getnumericaltangent` by central
differences of (a) the compiled complex anisotropic law passed as its
capsule and (b) a numpy law with the same stiffness (twelve Python calls per
tangent), and of one point of the crack-band degradation (Bogenfeld damage,
crack-plane tensor degradation, Matzenmiller stiffness).  When a build of
the C++ benchmark program exists (configure with -DTAVIRO_BUILD_BENCH=ON and
build `bench_degradation`), its per-point kernel timings follow.

Run:  PYTHONPATH=build/dev python3 bench/degradation.py
"""
import glob
import pathlib
import subprocess
import timeit

import numpy as np

import _taviro

el = _taviro.elasticity
dg = _taviro.degradation


def per_call_us(fn, number):
    return min(timeit.repeat(fn, number=number, repeat=5)) / number * 1e6


def F(x, dtype=np.float64):
    return np.asfortranarray(np.array(x, dtype=dtype))


def main():
    a = np.random.default_rng(0).normal(size=(6, 6))
    c = a @ a.T + 6 * np.eye(6)
    packed = F([c[i, j] for j in range(6) for i in range(j + 1)])
    s1, s0 = F(np.zeros(6)), F(np.zeros(6))
    de = F([1e-3, -2e-3, 5e-4, 1e-3, 3e-3, -1e-3])

    def numpy_law(stress, strain, props, ndi, ntens, nprops):
        stress[:] = c @ strain

    capsule = el.cmplx_getstressfromanisotropichyperelasticity._cpointer
    t_cap = per_call_us(lambda: el.getnumericaltangent(capsule, packed, s1, s0, de, 3, False, h=1e-6), 20000)
    t_np = per_call_us(lambda: el.getnumericaltangent(numpy_law, packed, s1, s0, de, 3, False, h=1e-6), 2000)
    print(f"tangent, compiled law (capsule): {t_cap:8.2f} us")
    print(f"tangent, numpy law:              {t_np:8.2f} us")

    sdv = F(np.full(4, -1.0))
    sv = F([20, 35, -4, 6, 2, 9])
    ev = F(sv / 900.0)
    lengths, props = F([1.0, 0.5, 0.4]), F([0.6, 0.3, 1.1, 0.8, 0.9])
    _, sdv = dg.bogenfelddegradation(sdv, sv, ev, lengths, props, 3)
    propvec = F([181000.0, 10300.0, 10300.0, 3700.0, 7170.0, 7170.0, 0.4, 0.28, 0.28])
    csix = dg.matzenmillerdegradation(propvec, F(np.zeros(3)), 0.0, 0.0, 0.0)
    ev2 = F(2 * ev)

    def point():
        d, _ = dg.bogenfelddegradation(sdv, sv, ev2, lengths, props, 3)
        d = min(max(d, 0.0), 1.0)
        dg.tensordegradation(csix, 0.6, d, 2, 1)
        dg.matzenmillerdegradation(propvec, F([0.0, d, 0.0]), 0.5 * d, 0.0, d)

    print(f"crack-band point (3 calls):      {per_call_us(point, 20000):8.2f} us")

    root = pathlib.Path(__file__).resolve().parent.parent
    for exe in glob.glob(str(root / "build" / "*" / "bench" / "cpp" / "bench_degradation")):
        print(f"== {exe}")
        print(subprocess.run([exe], capture_output=True, text=True, check=True).stdout, end="")
        break


if __name__ == "__main__":
    main()
