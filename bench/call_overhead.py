"""Per-call cost of the module frame beside numpy's nearest equivalents.

Run with `make bench`.  Prints nanoseconds per call and the ratio
_taviro / numpy for each row (below 1: faster than numpy).
"""
import timeit

import numpy as np

import _taviro


def per_call(fn, number):
    return min(timeit.repeat(fn, number=number, repeat=5)) / number * 1e9


def main():
    rng = np.random.default_rng(1)
    a6 = np.asfortranarray(rng.random(6))
    b6 = np.asfortranarray(rng.random(6))
    m6 = np.asfortranarray(rng.random((6, 6)))
    m3 = np.asfortranarray(rng.random((3, 3)) + 3 * np.eye(3))
    rows = [
        ("dotproduct, two 6-vectors", lambda: _taviro.math.dotproduct(a6, b6), lambda: np.dot(a6, b6)),
        ("matrixvectorproduct, 6 x 6", lambda: _taviro.math.matrixvectorproduct(m6, b6), lambda: m6 @ b6),
        ("matrixinverse, 3 x 3", lambda: _taviro.math.matrixinverse(m3), lambda: np.linalg.inv(m3)),
    ]
    print(f"{'call':32s} {'_taviro ns':>11s} {'numpy ns':>10s} {'ratio':>7s}")
    for name, ours, theirs in rows:
        t_ours = per_call(ours, 100_000)
        t_np = per_call(theirs, 50_000)
        print(f"{name:32s} {t_ours:11.0f} {t_np:10.0f} {t_ours / t_np:7.2f}")


if __name__ == "__main__":
    main()
