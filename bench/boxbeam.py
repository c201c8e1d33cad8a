"""Box-beam section analysis (box_getxsection) without and with report.

Run with `PYTHONPATH=<build dir> python3 bench/boxbeam.py`.  Wing boxes of
10 to 300 walls: spars at the cell boundaries and stringers along both
skins; prints the time per analysis in microseconds.  The 100-wall,
10-cell box should take under 1 ms, and with the report (druck, no exdru)
at most 5 times as long.
"""
import os
import tempfile
import timeit

import numpy as np

import _taviro
import _taviro_boxmodel as bm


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


def main():
    rng = np.random.default_rng(7)
    _taviro.boxbeamio.box_initialize(300, 300, 40)
    bm.steuer.druck = False
    print(f"{'section':24s} {'us per analysis':>16s}")
    for nwall, ncell in ((10, 1), (100, 10), (300, 10), (300, 30)):
        _taviro.boxbeamio.box_initialize(300, 300, 40)
        wing_box(nwall, ncell, rng)
        _taviro.boxbeamio.box_getxsection()
        assert _taviro.errorhandling.errstat == 0, bytes(_taviro.errorhandling.errstring[()])
        number = 2000 if nwall <= 10 else 200 if nwall <= 100 else 20
        t = min(timeit.repeat(_taviro.boxbeamio.box_getxsection, number=number, repeat=5)) / number * 1e6
        note = "   (target: under 1000 us)" if (nwall, ncell) == (100, 10) else ""
        print(f"{nwall:4d} walls, {ncell:2d} cells      {t:16.1f}{note}")
        if (nwall, ncell) == (100, 10):
            with tempfile.TemporaryDirectory() as tmp:
                bm.path.csinfopath = os.path.join(tmp, "report.txt").encode().ljust(240)
                bm.path.vbinfopath = os.path.join(tmp, "dump.txt").encode().ljust(240)
                bm.steuer.klog = 21
                for exdru in (False, True):
                    bm.steuer.druck, bm.steuer.exdru = True, exdru
                    tr = min(timeit.repeat(_taviro.boxbeamio.box_getxsection, number=20, repeat=5)) / 20 * 1e6
                    what = "report and dump" if exdru else "report          "
                    extra = "   (target: at most 5 x)" if not exdru else ""
                    print(f"  with {what}       {tr:16.1f}   {tr / t:5.1f} x{extra}")
                bm.steuer.druck = bm.steuer.exdru = False


if __name__ == "__main__":
    main()
