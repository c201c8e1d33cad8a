"""Matrix inverse and symmetric eigenvalues beside numpy.linalg.

Run with `PYTHONPATH=<build dir> python3 bench/linalg.py`.  Prints the time
per call in microseconds for _taviro and numpy in the same run, and the ratio
_taviro / numpy (below 1: faster than numpy).  Column-major float64 inputs,
so neither side pays for a layout conversion.
"""
import timeit

import numpy as np

import _taviro


def per_call_us(fn, number):
    return min(timeit.repeat(fn, number=number, repeat=5)) / number * 1e6


def main():
    rng = np.random.default_rng(1)
    tm = _taviro.math
    print(f"{'call':28s} {'_taviro us':>11s} {'numpy us':>10s} {'ratio':>7s}")
    for n in (3, 6, 50):
        a = rng.uniform(-1.0, 1.0, (n, n))
        general = np.asfortranarray(a + n * np.eye(n))
        sym = np.asfortranarray(a + a.T)
        number = 20_000 if n < 10 else 500
        rows = [
            (f"matrixinverse {n}x{n}", lambda: tm.matrixinverse(general), lambda: np.linalg.inv(general)),
            (f"matrixeigenvalues {n}x{n}", lambda: tm.matrixeigenvalues(sym),
             lambda: np.linalg.eigvalsh(sym, UPLO="U")),
        ]
        for name, ours, theirs in rows:
            t_ours = per_call_us(ours, number)
            t_np = per_call_us(theirs, number)
            print(f"{name:28s} {t_ours:11.2f} {t_np:10.2f} {t_ours / t_np:7.2f}")
    _taviro.errorhandling.rsxerr(True)


if __name__ == "__main__":
    main()
