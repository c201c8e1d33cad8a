"""Per-call cost of the implicit lamina material through the Python frame.

Compares `toplevel.umat_lamina` with Fortran-ordered arrays against the same
call with an unsupported component layout, which the routine refuses at
once: the same argument list through the frame with no material work (the
do-nothing reference).  Target: within 1.5 times the reference and under
1 us per call.  Run with `PYTHONPATH=build/dev python bench/plymaterials.py`.
"""
import timeit

import numpy as np

import _taviro


def per_call(fn, number):
    return min(timeit.repeat(fn, number=number, repeat=5)) / number * 1e9


def F(a, dtype=float):
    return np.asfortranarray(np.array(a, dtype=dtype))


def main():
    tl = _taviro.toplevel
    ply = F([140e3, 10e3, 9e3, 0.3, 0.28, 0.45, 5e3, 4.5e3, 3.5e3])
    z6, eye, z3, z1 = F(np.zeros(6)), F(np.eye(3)), F(np.zeros(3)), F([0.0])
    stress, statev = F(np.zeros(6)), F(np.zeros(40))
    dstran, tm, js = F(np.full(6, 1e-3)), F([0.0, 0.0]), F([1, 1, 1, 0], np.int32)

    def call(ndi, nshr):
        return lambda: tl.umat_lamina(stress, statev, 0.0, 0.0, 0.0, 0.0, z6, z6, 0.0, z6, dstran, tm, 0.1, 0.0, 0.0,
                                      z1, z1, "PLY", ndi, nshr, ply, z3, eye, 1.0, 1.0, eye, eye, 1, 1, 1, 1, js, 1,
                                      6, 40, 9, 1, 1)  # sizes and overwrite flags positional

    work = per_call(call(3, 3), 50_000)
    nothing = per_call(call(4, 2), 50_000)  # refused layout: the frame alone
    _taviro.errorhandling.rsxerr(True)
    print(f"{'call':40s} {'ns':>8s}")
    print(f"{'umat_lamina, 6 components':40s} {work:8.0f}")
    print(f"{'same argument list, no work':40s} {nothing:8.0f}")
    print(f"ratio {work / nothing:.2f} (target below 1.5; under 1000 ns per call)")


if __name__ == "__main__":
    main()
