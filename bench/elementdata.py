"""Cost of reading the solver listing and of the label-indexed node routines.

Listing: generated listings of 10^3, 10^4, 10^5 and 10^6 S4R elements on a
square grid (one element and node table each).  Goals: the time per element
at 10^5 within 1.5 times that at 10^3; 10^6 elements in under 3 s.

Motion capture: 1,000 nodes (translations and rotations) captured on
models of 10^3 and 10^5 elements read from the listings above, with frames
(getnodereferencedata on 8-node data is not needed: the frames are filled
with rotations).  Goal: the same cost within 1.5 times.

Patch: getnodalpatch of 1,000 elements on the same two models, passing the
shared tables.  Goal: the same cost within 1.5 times.

Run:  PYTHONPATH=build/dev python3 bench/elementdata.py [--max 1000000]
"""
import argparse
import pathlib
import tempfile
import time

import numpy as np

import _taviro

io, el, ed, nd = _taviro.iohandling, _taviro.elementhandling, _taviro.elementdata, _taviro.nodaldata

HEADER_E = "                              E L E M E N T   D E F I N I T I O N S"
HEADER_N = "                                 N O D E   D E F I N I T I O N S"


def write_listing(path, nelem):
    n = int(round(nelem ** 0.5))
    nx, ny = n, (nelem + n - 1) // n
    lab = np.arange(1, (nx + 1) * (ny + 1) + 1).reshape(nx + 1, ny + 1)
    with open(path, "w") as f:
        f.write(" title\n" + HEADER_E + "\n\n NUMBER  TYPE   PROPERTY  NODES\n\n")
        i, j = np.divmod(np.arange(nelem), ny)
        cols = np.stack([lab[i, j], lab[i + 1, j], lab[i + 1, j + 1], lab[i, j + 1]], axis=1)
        rows = np.column_stack([np.arange(1, nelem + 1), cols])
        f.write("\n".join("%8d S4R          1 %8d %8d %8d %8d" % tuple(r) for r in rows.tolist()))
        f.write("\n\n" + HEADER_N + "\n\n   NODE    COORDINATES\n\n")
        ii, jj = np.divmod(np.arange(lab.size), ny + 1)
        pts = np.column_stack([lab.ravel(), ii * 0.1, jj * 0.1, np.sin(ii * 0.01) * 0.05])
        f.write("\n".join("%10d %14.6E %14.6E %14.6E" % (int(a), b, c, d) for a, b, c, d in pts.tolist()))
        f.write("\n\n END\n")
    return lab


def reset():
    _taviro.datahandling.deallocall()
    ed.nelem = 0


def best(fn, repeat):
    t = []
    for _ in range(repeat):
        t0 = time.perf_counter()
        fn()
        t.append(time.perf_counter() - t0)
    return min(t)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--max", type=int, default=1_000_000)
    args = ap.parse_args()
    sizes = [s for s in (1_000, 10_000, 100_000, 1_000_000) if s <= args.max]
    tmp = pathlib.Path(tempfile.mkdtemp())
    per = {}
    labs = {}
    print("listing        elements   time [s]   per element [us]")
    for s in sizes:
        p = tmp / f"l{s}.dat"
        labs[s] = write_listing(p, s)

        def run():
            reset()
            io.getabqdatafromfile(str(p))
        t = best(run, 3 if s < 1_000_000 else 1)
        assert ed.nelem == s
        per[s] = t / s
        print(f"               {s:8d}   {t:8.4f}   {per[s] * 1e6:8.3f}")
    if 100_000 in per:
        print(f"per element 1e5 / 1e3: {per[100_000] / per[1_000]:.2f}  (goal <= 1.5)")
    if 1_000_000 in per:
        print(f"1e6 elements: {per[1_000_000] * 1e6:.2f} s  (goal < 3)")

    rng = np.random.default_rng(0)
    costs = {}
    for s in (1_000, 100_000):
        if s not in labs:
            continue
        reset()
        io.getabqdatafromfile(str(tmp / f"l{s}.dat"))
        ne = ed.nelem
        q = np.linalg.qr(rng.normal(size=(3, 3)))[0]
        nd.tcurvmatrices = np.repeat(q[:, :, None], ne, axis=2)
        nd.tnodalmatrices = np.repeat(np.repeat(q[:, :, None, None], 8, axis=2), ne, axis=3)
        # A node set as a displacement hook receives it: 1,000 nodes of one
        # region, labels ascending; and 1,000 nodes scattered over the model.
        flat = labs[s].ravel()
        start = (len(flat) - 1000) // 2
        tr = np.asfortranarray(rng.normal(size=(3, 1000)))
        rot = np.asfortranarray(rng.normal(size=(3, 1000)))
        region = flat[start:start + 1000].astype(np.int32)
        scattered = rng.choice(flat, 1000, replace=False).astype(np.int32)
        el.getnodesmotion(tr, rot, region)
        t_motion = best(lambda: el.getnodesmotion(tr, rot, region), 20)
        t_scatter = best(lambda: el.getnodesmotion(tr, rot, scattered), 20)

        coords, conn = nd.nodalcoords, ed.elemnodes
        patch = np.asfortranarray(np.zeros((3, 64)))
        elems = rng.choice(ne, 1000, replace=False) + 1
        def patches():
            for e in elems:
                el.getnodalpatch(patch, coords, conn, int(e))
        t_patch = best(patches, 3)
        costs[s] = (t_motion, t_patch, t_scatter)
        print(f"model {s:7d}: motion capture of 1000 nodes {t_motion * 1e3:8.3f} ms "
              f"(scattered {t_scatter * 1e3:6.3f} ms); 1000 patches {t_patch * 1e3:8.2f} ms")
    if len(costs) == 2:
        print(f"motion 1e5 / 1e3: {costs[100_000][0] / costs[1_000][0]:.2f} (goal <= 1.5; scattered "
              f"{costs[100_000][2] / costs[1_000][2]:.2f}); "
              f"patch 1e5 / 1e3: {costs[100_000][1] / costs[1_000][1]:.2f} (goal <= 1.5)")
    reset()


if __name__ == "__main__":
    main()
