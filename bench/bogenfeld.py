"""Frame cost of the explicit Bogenfeld ply material: a block of 10^4 points
before cracking through the Python frame (compare with bench_bogenfeld)."""
import time

import numpy as np

import _taviro

nb = 10000
p = np.zeros(29)
p[:17] = [150e3, 9e3, 9e3, 5e3, 5e3, 3e3, 0.3, 0.3, 0.45, 2000, 60, 60, 1200, 200, 200, 90, 90]
p[24:29] = [100, 80, 0.3, 1.0, 0.6]
F = np.asfortranarray
z3, z6, z9, z1 = F(np.zeros((nb, 3))), F(np.zeros((nb, 6))), F(np.zeros((nb, 9))), F(np.zeros((nb, 1)))
a = 1.0 + 0.01 * (np.arange(nb) % 7)
de = F(np.zeros((nb, 6)))
de[:, 0], de[:, 1], de[:, 3] = 1e-6 * a, 1e-6, 1e-6
so = F(np.zeros((nb, 6)))
so[:, 0] = 800.0 * a
st = F(np.zeros((nb, 47)))
st[:, 18], st[:, 20], st[:, 21], st[:, 23] = 1.0, 5e-3 * a, 2e-3, 3e-3
v = np.zeros(nb)
args = (3, 0, 0.0, 1.0, 1e-7, "PLY", z3, F(np.ones((nb, 3))), p, np.ones(nb), de, z3, v, z6, z9, z1, so, st, v, v,
        v, z6, z9, z1)
best = 1e300
for _ in range(7):
    t0 = time.perf_counter()
    _taviro.toplevel.vumat_bogenfeld(*args)
    best = min(best, time.perf_counter() - t0)
print(f"vumat_bogenfeld block of {nb} through the frame: {best * 1e3:.3f} ms ({nb / best:.3g} points/s)")
