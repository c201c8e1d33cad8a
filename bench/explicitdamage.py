"""Frame cost of the explicit continuum-damage ply material: a block of 10^4
undamaged points (criterion 1) through the Python frame, against the same
block called natively (bench/cpp/bench_explicitdamage, run here when it was
built beside the module)."""
import os
import re
import subprocess
import time

import numpy as np

import _taviro

nb = 10000
p = np.zeros(39)
p[:20] = [150e3, 9e3, 9e3, 5e3, 5e3, 3e3, 0.3, 0.3, 0.45, 2000, 60, 60, 1200, 200, 200, 90, 90, 70, 130e3, 10e3]
p[24:29] = [100, 80, 0.3, 1.0, 0.3]
p[32], p[33], p[37] = 1, 1, 1
F = np.asfortranarray
z3, z6, z9, z1 = F(np.zeros((nb, 3))), F(np.zeros((nb, 6))), F(np.zeros((nb, 9))), F(np.zeros((nb, 1)))
de = F(np.zeros((nb, 6)))
de[:, 0] = 1e-6 * (1 + np.arange(nb) % 7)
st = F(np.zeros((nb, 81)))
st[:, 18], st[:, 20] = 1.0, 5e-3
v = np.zeros(nb)
args = (3, 0, 0.0, 1.0, 1e-7, "PLY", z3, F(np.ones((nb, 3))), p, np.ones(nb), de, z3, v, z6, z9, z1, z6, st, v, v,
        v, z6, z9, z1)


def frame_block_seconds(reps=30):
    best = 1e300
    for _ in range(reps):
        t0 = time.perf_counter()
        _taviro.toplevel.vumat_cartesian(*args)
        best = min(best, time.perf_counter() - t0)
    return best


def native_block_seconds():
    """Block time of the native benchmark's criterion-1 row, or None."""
    here = os.path.dirname(os.path.abspath(_taviro.__file__))
    exe = os.path.join(here, "bench", "cpp", "bench_explicitdamage")
    if not os.access(exe, os.X_OK):
        return None
    out = subprocess.run([exe], capture_output=True, text=True, check=True).stdout
    m = re.search(r"criterion 1, undamaged:.*block ([0-9.]+) ms", out)
    return float(m.group(1)) * 1e-3 if m else None


frame = frame_block_seconds()
print(f"vumat_cartesian block of {nb} through the frame: {frame * 1e3:.3f} ms ({nb / frame:.3g} points/s)")
native = native_block_seconds()
if native is not None:
    # Alternate the two a few times and keep the best of each, so that a
    # burst of load on a shared machine does not decide the ratio.
    for _ in range(3):
        frame = min(frame, frame_block_seconds())
        native = min(native, native_block_seconds())
    print(f"vumat_cartesian native block: {native * 1e3:.3f} ms; frame / native = {frame / native:.2f}")
