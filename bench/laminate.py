"""Cost of the ply and laminate routines called from Python.

Prints microseconds per call for the off-axis ply stiffness and for the A, B,
D and ABD matrices of a 16-ply laminate, beside a plain numpy version of the
same classical lamination theory.

Section z table: the time per ply of `getsectionzcoord` on one section of
1,000, 5,000, 20,000 and 80,000 plies, and of reading a section card of that
many plies (which computes the table at its end, as job start does), with
the ratio of the 80,000-ply time per ply to the 1,000-ply one.  Goal: the
time linear in the plies, the ratio within 1.5.

When a build of the C++ benchmark program exists (configure with
-DTAVIRO_BUILD_BENCH=ON and build `bench_laminate`), its kernel timings are
printed too.

Run:  PYTHONPATH=build/dev python3 bench/laminate.py
"""
import glob
import pathlib
import subprocess
import tempfile
import time
import timeit

import numpy as np

import _taviro

lamina = _taviro.lamina
laminate = _taviro.laminate

PLY = np.array([181000.0, 10300.0, 10300.0, 0.28, 0.28, 0.4, 7170.0, 7170.0, 3700.0])
LAYUP = np.array([0.0, 45.0, -45.0, 90.0] * 2 + [90.0, -45.0, 45.0, 0.0] * 2)


def per_call_us(fn, number):
    return min(timeit.repeat(fn, number=number, repeat=5)) / number * 1e6


def numpy_abd(ply, angles, thick):
    e1, e2, nu12, g12 = ply[0], ply[1], ply[3], ply[6]
    f = 1.0 - nu12 * nu12 * e2 / e1
    q = np.array([[e1 / f, nu12 * e2 / f, 0.0], [nu12 * e2 / f, e2 / f, 0.0], [0.0, 0.0, g12]])
    z = np.concatenate([[0.0], np.cumsum(thick)]) - thick.sum() / 2
    out = np.zeros((6, 6))
    for k, th in enumerate(np.radians(angles)):
        c, s = np.cos(th), np.sin(th)
        t = np.array([[c * c, s * s, s * c], [s * s, c * c, -s * c], [-2 * s * c, 2 * s * c, c * c - s * s]])
        qb = t.T @ q @ t
        out[:3, :3] += qb * (z[k + 1] - z[k])
        out[:3, 3:] += qb * (z[k + 1] ** 2 - z[k] ** 2) / 2
        out[3:, 3:] += qb * (z[k + 1] ** 3 - z[k] ** 3) / 3
    out[3:, :3] = out[:3, 3:]
    return out


ZPLIES = (1000, 5000, 20000, 80000)


def section_card(nplies, per_line=50):
    """One section of nplies plies of one material and thickness; the angles
    (whose number is the ply count) on data lines of per_line values."""
    angles = ["45"] * nplies
    rows = [" ".join(angles[i:i + per_line]) for i in range(0, nplies, per_line)]
    return "\n".join(["++Begin Section, SECID=1", "+Material", "1", "+Orientation", *rows,
                      "+Thickness", "0.125", "++End Section"]) + "\n"


def read_section_card(d):
    _taviro.datahandling.deallocall()
    _taviro.sectiondata.nsec = 1
    _taviro.sectiondata.nplies = 1
    _taviro.iohandling.getsectiondatafromfile("", str(d))


def per_ply(run, sizes, rounds=5, plies_per_sample=200_000):
    """Time per ply of run(n) for each size: the best of `rounds` samples of
    about plies_per_sample plies each, the sizes interleaved."""
    best = {n: float("inf") for n in sizes}
    for _ in range(rounds):
        for n in sizes:
            total = 0.0
            count = max(1, plies_per_sample // n)
            for _ in range(count):
                total += run(n)
            best[n] = min(best[n], total / (count * n))
    return best


def section_z_rows():
    rng = np.random.default_rng(3)
    tables = {n: (np.ones((n, 1), np.int32, order="F"), np.asfortranarray(rng.uniform(0.1, 0.3, (n, 1))))
              for n in ZPLIES}

    def direct(n):
        ids, thick = tables[n]
        t0 = time.perf_counter()
        laminate.getsectionzcoord(ids, thick)
        return time.perf_counter() - t0

    rows = [("getsectionzcoord", per_ply(direct, ZPLIES))]
    with tempfile.TemporaryDirectory() as root:
        dirs = {}
        for n in ZPLIES:
            dirs[n] = pathlib.Path(root) / str(n)
            dirs[n].mkdir()
            (dirs[n] / "SectionCard.zqv").write_text(section_card(n))

        def card(n):
            t0 = time.perf_counter()
            read_section_card(dirs[n])
            elapsed = time.perf_counter() - t0
            assert _taviro.sectiondata.nplies == n and int(_taviro.errorhandling.errstat) == 0
            return elapsed

        rows.append(("section card", per_ply(card, ZPLIES, rounds=3)))
        _taviro.datahandling.deallocall()
    print("\nSection z table, one section (ns per ply):")
    print(f"{'':18s}" + "".join(f"{n:>10,d}" for n in ZPLIES) + f"  {'80,000 / 1,000':>15s}")
    for name, t in rows:
        ratio = t[ZPLIES[-1]] / t[ZPLIES[0]]
        print(f"{name:18s}" + "".join(f"{t[n] * 1e9:10.1f}" for n in ZPLIES)
              + f"  {ratio:13.2f} x (goal <= 1.5: " + ("met)" if ratio <= 1.5 else "NOT met)"))


def main():
    n = len(LAYUP)
    elastic = np.asfortranarray(np.tile(PLY[:, None], (1, n)))
    thick = np.full(n, 0.125)

    def taviro_abd():
        a = laminate.getamatrix(elastic, LAYUP, thick)
        b = laminate.getbmatrix(elastic, LAYUP, thick)
        d = laminate.getdmatrix(elastic, LAYUP, thick)
        return laminate.getabdmatrix(a, b, d)

    assert np.allclose(taviro_abd(), numpy_abd(PLY, LAYUP, thick), rtol=1e-12, atol=1e-9)

    rows = [
        ("getnyeoffaxissc, 3 x 3 stiffness", lambda: lamina.getnyeoffaxissc(30.0, PLY, 3, 1), 100_000),
        ("getnyeoffaxissc, 6 x 6 stiffness", lambda: lamina.getnyeoffaxissc(30.0, PLY, 6, 1), 100_000),
        ("16-ply A, B, D and ABD (4 calls)", taviro_abd, 20_000),
        ("16-ply ABD, plain numpy", lambda: numpy_abd(PLY, LAYUP, thick), 2_000),
    ]
    print(f"{'Python call':40s} {'us/call':>9s}")
    for name, fn, number in rows:
        print(f"{name:40s} {per_call_us(fn, number):9.2f}")
    section_z_rows()

    root = pathlib.Path(__file__).resolve().parent.parent
    programs = sorted(glob.glob(str(root / "build" / "*" / "bench" / "cpp" / "bench_laminate")))
    if programs:
        print(f"\nC++ kernels ({programs[0]}):")
        print(subprocess.run([programs[0]], check=True, capture_output=True, text=True).stdout, end="")
    else:
        print("\nC++ kernels: configure with -DTAVIRO_BUILD_BENCH=ON and build bench_laminate.")


if __name__ == "__main__":
    main()
