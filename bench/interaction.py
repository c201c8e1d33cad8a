"""Cost of the impact contact routines and the stack averages called from
Python.

Prints microseconds per call of the contact stiffness, the contact-force
residual, the contact-force root found by scipy's brentq through the
residual, the nearest-element update and the five stack averages of eight
layers.

Run:  PYTHONPATH=build/dev python3 bench/interaction.py
"""
import timeit

import numpy as np
from scipy.optimize import brentq

import _taviro

ia = _taviro.interaction
lt = _taviro.laminate


def per_call_us(fn, number):
    return min(timeit.repeat(fn, number=number, repeat=5)) / number * 1e6


def main():
    sargs = np.array([8.0, 20.0, 210e3, 0.3, 0.0, 0.0, 60e3, 0.25, 1.5, 0.0, 0.0, 0.0, 300.0])
    largs = np.array([2.0e4, 0.5, 1e-5, 0.05, 2e-5, 1.5, 0.02])
    dprops = np.zeros((12, 4), order="F")
    dprops[1] = [0.0, 10.0, 20.0, 30.0]
    coord = np.array([1.0, 1.0, 0.0])
    rows = [
        ("contactstiffness", lambda: ia.contactstiffness(sargs, 0), 50_000),
        ("contactlaw", lambda: ia.contactlaw(100.0, largs, 0), 50_000),
        ("brentq on contactlaw", lambda: brentq(lambda x: ia.contactlaw(x, largs, 0)[0], 0.0, 5000.0), 2_000),
        ("contactarea (4 impactors)", lambda: ia.contactarea(dprops, coord, 3, overwrite_dprops=1), 50_000),
    ]
    rng = np.random.default_rng(1)
    layers = np.zeros((6, 6, 8), order="F")
    for k in range(8):
        m = rng.normal(size=(6, 6))
        layers[:, :, k] = m @ m.T + 6 * np.eye(6)
    v = np.full(8, 1 / 8)
    for name in ("getvoigteffectivestiffness", "getreusseffectivestiffness", "getsuneffectivestiffness",
                 "getchoueffectivestiffness", "gethenryeffectivestiffness"):
        fn = getattr(lt, name)
        rows.append((name + " (8 layers)", lambda fn=fn: fn(v, layers), 20_000))
    for label, fn, number in rows:
        print(f"{label:45s} {per_call_us(fn, number):8.2f} us")


if __name__ == "__main__":
    main()
