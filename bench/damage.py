"""Cost of the damage lookup and of the sublaminate buckling analysis.

Python level: one `damage.getdamagefromdds` call for a 32-ply section with
5 damage events (the buckling records computed before timing), one
`sublaminate.getsublambucklingstrain` and the progressive analysis of a
100-ply section.  The native timings (targets: lookup below 3 us, progressive
analysis of a 100-ply section below 10 ms) come from the C++ program
`bench_damage` when a build of it exists (configure with
-DTAVIRO_BUILD_BENCH=ON and build `bench_damage`).

Run:  PYTHONPATH=build/dev python3 bench/damage.py
"""
import glob
import pathlib
import subprocess
import timeit

import numpy as np

import _taviro

dm, sl, dh = _taviro.damage, _taviro.sublaminate, _taviro.datahandling
dd, sd, md = _taviro.damagedata, _taviro.sectiondata, _taviro.materialdata

PLY = np.array([140e3, 9e3, 9e3, 0.3, 0.3, 0.45, 4.6e3, 4.6e3, 3.1e3])
QUASI = np.array([0.0, 45.0, -45.0, 90.0])


def F(x, dtype=np.float64):
    return np.asfortranarray(np.array(x, dtype=dtype))


def per_call_us(fn, number):
    return min(timeit.repeat(fn, number=number, repeat=5)) / number * 1e6


def setup_lookup(nplies=32, ndmg=5):
    dh.deallocall()
    sd.nplies, sd.nsec, dd.ndmg = nplies, 1, ndmg
    sd.plyorientation = F(np.resize(QUASI, nplies)[:, None])
    sd.plythickness = F(np.full((nplies, 1), 0.125))
    sd.xcstrength = F([600.0])
    md.peprops = F(np.tile(PLY[:, None, None], (1, nplies, 1)))
    md.matidlist = F(np.ones((nplies, 1)), np.int32)
    dh.allocatedamagedata(nplies, 1, ndmg)
    for e in range(ndmg):
        dd.dmgplane[:5, e] = [2.0 * (e + 1), 0.0, 0.0, 15.0 * (e + 1), -np.finfo(float).max]
        for name in ("generaldds", "fiberdds", "matrixdds", "coredds"):
            getattr(dd, name)[:2, :, e] = [[3.0], [2.0]]
        dd.delamdds[:2, :, e] = [[20.0], [15.0]]


def main():
    setup_lookup()
    sdv = F(np.zeros(12))
    eye = F(np.eye(3))
    dm.getdamagefromdds(sdv, [1.0, 2.0, 0.0], eye, 7, 1)   # computes the buckling records

    n = 100
    pe, ang, th = F(np.tile(PLY[:, None], (1, n))), F(np.resize(QUASI, n)), F(np.full(n, 0.125))
    delam = np.zeros((3, n - 1))
    delam[:, 9::10] = [[25.0], [20.0], [0.0]]
    delam, shapes = F(delam), F(np.ones(n - 1), np.int32)

    rows = [
        ("getdamagefromdds, 32 plies, 5 events", lambda: dm.getdamagefromdds(sdv, [1.0, 2.0, 0.0], eye, 7, 1),
         20_000),
        ("getsublambucklingstrain, 8 plies",
         lambda: sl.getsublambucklingstrain([20.0, 15.0, 30.0], [-1.0, 0.0, 0.0], pe[:, :8], ang[:8], th[:8], 1),
         2_000),
        ("delaminatedbucklinganalysis, 100 plies", lambda: sl.delaminatedbucklinganalysis(
            600.0, pe, ang, th, delam, shapes), 20),
    ]
    print(f"{'Python call':44s} {'us/call':>10s}")
    for name, fn, number in rows:
        print(f"{name:44s} {per_call_us(fn, number):10.2f}")
    dh.deallocall()

    root = pathlib.Path(__file__).resolve().parent.parent
    programs = sorted(glob.glob(str(root / "build" / "*" / "bench" / "cpp" / "bench_damage")))
    if programs:
        print(f"\nC++ kernels ({programs[0]}):")
        print(subprocess.run([programs[0]], check=True, capture_output=True, text=True).stdout, end="")
    else:
        print("\nC++ kernels: configure with -DTAVIRO_BUILD_BENCH=ON and build bench_damage.")


if __name__ == "__main__":
    main()
