"""Box-beam section analysis (box_getxsection) without and with report.

Run with `PYTHONPATH=<build dir> python3 bench/boxbeam.py`.  Wing boxes of
10 to 3,000 walls: spars at the cell boundaries and stringers along both
skins.  Prints

- the time per analysis and per wall at 100 and 3,000 walls for 1, 10 and
  30 cells: the equation solver works on the non-zeros only, so the time
  per wall at 3,000 walls should stay within 1.5 times that at 100;
- a 300-wall, 10-cell box beside the dense solver the analysis used before
  (the baseline row: that solver alone on the same two systems, built for
  the benchmark only into build/bench/bench/cpp); the whole analysis should
  be at least 10 times faster than that solver alone;
- the 100-wall, 10-cell box with the report (druck) and with the report and
  the dump (exdru); the analysis should take under 1 ms, with the report
  under 5 ms.
"""
import ctypes
import os
import tempfile
import time

import numpy as np

import _taviro
import _taviro_boxmodel as bm

CAPACITY = 3100


def wing_box(nwall, ncell, rng):
    """Fills the model with a box of `ncell` cells and `nwall` walls."""
    nskin = nwall - (ncell + 1)  # skin panels of both skins together
    assert nskin >= 2 * ncell
    stations = np.cumsum(rng.uniform(0.8, 1.2, ncell + 1))
    caps, walls = [], []

    def skin(npanel, z_of, top):
        # Every bay gets at least one panel; the rest are spread over the bays.
        per_bay = np.ones(ncell, dtype=int)
        for k in range(npanel - ncell):
            per_bay[k % ncell] += 1
        ids = []
        for j in range(ncell):
            ys = np.linspace(stations[j], stations[j + 1], per_bay[j] + 1)
            for y in (ys if j == 0 else ys[1:]):
                caps.append((y, z_of(y), rng.uniform(0.5, 2.0), 0.2))
                ids.append(len(caps))
        spar_caps = [ids[0]]
        pos = 0
        for j in range(ncell):
            pos += per_bay[j]
            spar_caps.append(ids[pos])
        for a, b in zip(ids[:-1], ids[1:]):
            walls.append((a, b) if top else (b, a))
        return spar_caps

    upper = skin(nskin - nskin // 2, lambda y: 1.0 - 0.02 * y, True)
    lower = skin(nskin // 2, lambda y: -0.8 + 0.01 * y, False)
    for a, b in zip(upper, lower):
        walls.append((b, a))
    cells = []
    for j in range(ncell):
        top = list(range(upper[j], upper[j + 1] + 1))
        bottom = list(range(lower[j + 1], lower[j] - 1, -1))
        cells.append(top + bottom)

    g, w, z = bm.gurt, bm.wand, bm.zelle
    g.ig, w.kw, z.az = len(caps), len(walls), ncell
    assert len(walls) == nwall and len(walls) == len(caps) + ncell - 1
    c = np.array(caps)
    n = len(caps)
    g.yi[:n], g.zi[:n], g.bi[:n], g.myi[:n] = c.T
    for k, (a, b) in enumerate(walls):
        w.ig1[k], w.ig2[k] = a, b
        w.yk0[k], w.zk0[k] = caps[a - 1][:2]
        w.yklk[k], w.zklk[k] = caps[b - 1][:2]
    nw = len(walls)
    w.bk[:nw], w.gk[:nw], w.rhok[:nw] = 0.5, 1.0, 0.1
    for j, cell in enumerate(cells):
        z.iak[j] = len(cell)
        z.ia[:len(cell), j] = cell
    bm.spanug.qqz, bm.spanug.qmx = 1.0, 0.3


def best_time(fn, number, repeat=7):
    best = float("inf")
    for _ in range(repeat):
        t0 = time.perf_counter()
        for _ in range(number):
            fn()
        best = min(best, (time.perf_counter() - t0) / number)
    return best


def label(nwall, ncell):
    return f"{nwall:4d} walls, {ncell:2d} cell{'s' if ncell > 1 else ''}"


def fresh_box(nwall, ncell):
    _taviro.boxbeamio.box_initialize(CAPACITY, CAPACITY, 40)
    wing_box(nwall, ncell, np.random.default_rng(nwall + ncell))
    _taviro.boxbeamio.box_getxsection()
    assert _taviro.errorhandling.errstat == 0, bytes(_taviro.errorhandling.errstring[()])


def dense_system():
    """The coefficients of the model's shear-flow equations as the analysis
    forms them, in a dense (caps + cells + 1) x (kw + 2) matrix: cap rows,
    scaled cell rows with the twist-rate column, the scaled moment row."""
    g, w, z, q = bm.gurt, bm.wand, bm.zelle, bm.quer
    ig, kw, az = int(g.ig), int(w.kw), int(z.az)
    c = np.zeros((ig + az + 1, kw + 2), order="F")
    ig1, ig2 = w.ig1[:kw].astype(int), w.ig2[:kw].astype(int)
    c[ig1 - 1, np.arange(kw)] = -1.0
    c[ig2 - 1, np.arange(kw)] = 1.0
    y0, z0, y1, z1 = w.yk0[:kw], w.zk0[:kw], w.yklk[:kw], w.zklk[:kw]
    lk = np.sqrt((y1 - y0) ** 2 + (z1 - z0) ** 2)
    ruk = (z1 - z0) * (y0 - float(q.ys)) - (y1 - y0) * (z0 - float(q.zs))
    first = {}
    for k in range(kw - 1, -1, -1):
        first[(ig1[k], ig2[k])] = first[(ig2[k], ig1[k])] = k
    for i in range(az):
        cell = list(z.ia[:int(z.iak[i]), i])
        zf = 0.0
        for a, b in zip(cell, cell[1:] + cell[:1]):
            k = first[(a, b)]
            sign = 1.0 if (ig1[k], ig2[k]) == (a, b) else -1.0
            c[ig + i, k] = sign * lk[k] / w.gk[k]
            zf += sign * ruk[k]
        scale = 1.0 / np.abs(c[ig + i, :kw]).max()
        c[ig + i, :kw] *= scale
        c[ig + i, kw] = -scale * zf
    c[ig + az, :kw] = ruk / np.abs(ruk).max()
    return c


def dense_baseline():
    """The dense solver of the benchmark build, or None."""
    path = os.path.join(os.path.dirname(_taviro.__file__), "bench", "cpp", "libboxbeam_dense.so")
    if not os.path.exists(path):
        return None
    lib = ctypes.CDLL(path)
    ptr = np.ctypeslib.ndpointer(dtype=np.float64, flags="F_CONTIGUOUS")
    lib.boxbeam_dense_solve.argtypes = [ptr, ctypes.c_int, ctypes.c_int, ptr, ptr, ptr, ptr]
    lib.boxbeam_dense_solve.restype = ctypes.c_int
    return lib.boxbeam_dense_solve


def main():
    bm.steuer.druck = False
    print(f"{'section':28s} {'us per analysis':>16s} {'us per wall':>12s}")
    fresh_box(10, 1)
    t = best_time(_taviro.boxbeamio.box_getxsection, 2000)
    print(f"{label(10, 1):28s} {t * 1e6:16.1f} {t * 1e6 / 10:12.3f}")

    # Time per wall against the walls: 100 and 3,000 walls measured in turn.
    for ncell in (1, 10, 30):
        best = {}
        for _ in range(3):
            for nwall in (100, 3000):
                fresh_box(nwall, ncell)
                t = best_time(_taviro.boxbeamio.box_getxsection, max(1, 3000 // nwall), repeat=5)
                best[nwall] = min(best.get(nwall, float("inf")), t)
        for nwall in (100, 3000):
            line = f"{label(nwall, ncell):28s} {best[nwall] * 1e6:16.1f} {best[nwall] * 1e6 / nwall:12.3f}"
            if nwall == 3000:
                ratio = (best[3000] / 3000) / (best[100] / 100)
                line += f"   {ratio:4.2f} x per wall of 100 walls (target: at most 1.5 x)"
            print(line)

    # Against the dense solver of before, on the same section.
    fresh_box(300, 10)
    t = best_time(_taviro.boxbeamio.box_getxsection, 50)
    print(f"{label(300, 10):28s} {t * 1e6:16.1f} {t * 1e6 / 300:12.3f}")
    solve = dense_baseline()
    if solve is None:
        print("  (the dense baseline is built with the benchmarks only: make bench)")
    else:
        c = dense_system()
        kw, ld = int(bm.wand.kw), c.shape[0]
        rng = np.random.default_rng(3)
        b = [np.asfortranarray(rng.uniform(-1.0, 1.0, ld)) for _ in range(2)]
        x = [np.zeros(kw + 1, order="F") for _ in range(2)]

        def both_systems():
            # The unit-load system (kw unknowns) and the system with the
            # twist rate (kw + 1), each factored once and solved twice.
            solve(c, kw, ld, b[0], b[1], x[0], x[1])
            solve(c, kw + 1, ld, b[0], b[1], x[0], x[1])

        td = best_time(both_systems, 5)
        print(f"  {'baseline: dense solver alone':26s} {td * 1e6:16.1f} {td * 1e6 / 300:12.3f}   "
              f"analysis {td / t:5.1f} x faster (target: at least 10 x)")

    # With the report.
    fresh_box(100, 10)
    t = best_time(_taviro.boxbeamio.box_getxsection, 200)
    print(f"{label(100, 10):28s} {t * 1e6:16.1f} {t * 1e6 / 100:12.3f}   (target: under 1000 us)")
    with tempfile.TemporaryDirectory() as tmp:
        bm.path.csinfopath = os.path.join(tmp, "report.txt").encode().ljust(240)
        bm.path.vbinfopath = os.path.join(tmp, "dump.txt").encode().ljust(240)
        bm.steuer.klog = 21
        for exdru in (False, True):
            bm.steuer.druck, bm.steuer.exdru = True, exdru
            tr = best_time(_taviro.boxbeamio.box_getxsection, 20, repeat=5)
            what = "report and dump" if exdru else "report"
            extra = "   (target: under 5000 us)" if not exdru else ""
            print(f"  {'with ' + what:26s} {tr * 1e6:16.1f} {tr * 1e6 / 100:12.3f}{extra}")
        bm.steuer.druck = bm.steuer.exdru = False


if __name__ == "__main__":
    main()
