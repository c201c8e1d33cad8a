"""Frame cost of the J2 plasticity point beside the porosity point, a
near do-nothing routine with the same material argument list.

Run with `make bench`.  Prints nanoseconds per call and the ratio.
"""
import timeit

import numpy as np

import _taviro

F = np.asfortranarray


def per_call(fn, number):
    return min(timeit.repeat(fn, number=number, repeat=5)) / number * 1e9


def args(props, nstatv, with_jstep):
    a = [F(np.zeros(6)), F(np.zeros(nstatv)), 0.0, 0.0, 0.0, 0.0, F(np.zeros(6)), F(np.zeros(6)), 0.0,
         F(np.zeros(6)), F(np.array([0.004, -0.002, -0.002, 0.001, 0.0, 0.0])), F([0.0, 0.0]), 1.0, 293.0, 0.0,
         F([0.0]), F([0.0]), "MAT", 3, 3, F(np.array(props)), F(np.zeros(3)), F(np.eye(3)), 1.0, 1.0,
         F(np.eye(3)), F(np.eye(3)), 1, 1, 1, 1]
    if with_jstep:
        a.append(F(np.array([1, 0, 0, 0], np.int32)))
    a.append(1)
    return a


def main():
    tl = _taviro.toplevel
    hail = args([70000.0, 0.3, 1.0, 200.0, 0.0, 1200.0, 1.0], 13, True)
    por = args([3000.0, 0.35], 1, False)
    t_hail = per_call(lambda: tl.umat_hail(*hail), 20_000)
    t_por = per_call(lambda: tl.umat_porosity(*por), 20_000)
    print(f"{'call':32s} {'ns':>9s}")
    print(f"{'umat_hail, plastic point':32s} {t_hail:9.0f}")
    print(f"{'umat_porosity (reference)':32s} {t_por:9.0f}")
    print(f"{'ratio':32s} {t_hail / t_por:9.2f}")


if __name__ == "__main__":
    main()
