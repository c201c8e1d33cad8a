"""Cost of reading the step card and the material card, from Python.

Generates step cards of 1,000, 10,000 and 100,000 lines (step blocks with
their settings, and a "+Cycle" block whose data lines hold five values each,
half of the card) and prints the best time of `getstepdatafromfile` for each,
with the ratio to the 10,000-line card.  Goals: the 10,000-line card in under
10 ms; the 100,000-line card within 12 times the 10,000-line time.  When a
build of the C++ benchmark program exists (configure with
-DTAVIRO_BUILD_BENCH=ON and build `bench_iohandling`), its timings of
stepping back one line at different positions are printed too.

Material card: a generated card of 10,000 lines in 50 blocks on a model of
40 plies and 20 sections (goal: under 20 ms), and the same card with twice
the blocks and on twice the plies, to show that the time grows linearly with
both.

Run:  PYTHONPATH=build/dev python3 bench/iohandling.py
"""
import glob
import pathlib
import subprocess
import tempfile
import timeit

import _taviro

io = _taviro.iohandling


def card(nlines):
    out = []
    half = nlines // 2
    out.append("+Cycle")
    out += ["1.0 2.5D0 3 4.5e-1 5" for _ in range(half - 1)]
    k = 0
    while len(out) < nlines:
        k += 1
        out += ["++Begin Step, STEPID=%d" % k, "+Debug, TYPE=ELEMENT", str(k), "+Verbose", "1 2",
                "+Update, TYPE=INC", "1", "++End Step"]
    return "\n".join(out[:nlines]) + "\n"


def section_card(nplies, nsec, nids):
    out = []
    for j in range(nsec):
        ids = " ".join(str((j * nplies + i) % nids + 1) for i in range(nplies))
        out += [f"++Begin Section, SECID={j + 1}", "+Material", ids, "+Orientation",
                " ".join(["0"] * nplies), "+Thickness", "0.125", "++End Section"]
    return "\n".join(out) + "\n"


def material_card(nblocks, lines_per_block=200):
    out = []
    for b in range(nblocks):
        block = [f"++Begin Material, MATID={b + 1}", "+Temperature", "20 80", "+Elastic",
                 "140000 9000 9000 0.3 0.3 0.4 5000 5000 3000", "+Strength", "1 2 3 4 5 6 7 8 9 10",
                 "+Failure", "1 2 3", "+Failure, TYPE=DEGRADATION", "1 2 3 4 5 6", "+Hygrothermal", "1e-5 2e-5",
                 "+Fracture", "0.1 0.2 0.3 0.4 0.5", "+GelPoint", "0.5", "+Enthalpie", "400",
                 "+Expansion", "1 2 3 4 5 6", "+Shrinkage", "0.1 0.2 0.3", "+Curing", "1 2",
                 "+Transition", "10 200 0.5", "+Curing, TYPE=RATE", "1 2 3 4 5 6 7 8",
                 "+Curing, TYPE=MASTER", "7 8 9"]
        k = 0
        while len(block) < lines_per_block - 1:
            block += [f"+Calibration, TYPE=Secant, T={k % 2}", "1.0 2.0 3.0 4.0"]
            k += 1
        out += block[:lines_per_block - 1] + ["++End Material"]
    return "\n".join(out) + "\n"


def time_material(d, nplies, nsec, nblocks):
    p = pathlib.Path(d)
    (p / "SectionCard.zqv").write_text(section_card(nplies, nsec, 50))
    (p / "MaterialCard.zqv").write_text(material_card(nblocks))

    def setup():
        _taviro.datahandling.deallocall()
        _taviro.sectiondata.nsec = 1
        _taviro.sectiondata.nplies = 1
        io.getsectiondatafromfile("", d)

    best = 1e300
    for _ in range(5):
        setup()
        t0 = timeit.default_timer()
        io.getmaterialdatafromfile("", d, nplies, nsec)
        best = min(best, timeit.default_timer() - t0)
    _taviro.datahandling.deallocall()
    return best


def main():
    with tempfile.TemporaryDirectory() as d:
        path = pathlib.Path(d) / "StepCard.zqv"
        times = {}
        for n in (1000, 10000, 100000):
            path.write_text(card(n))
            t = min(timeit.repeat(lambda: io.getstepdatafromfile("", d, 5), number=1, repeat=7))
            times[n] = t
        for n, t in times.items():
            print(f"step card {n:>7} lines: {t * 1e3:8.3f} ms   ({t / times[10000]:5.2f} x the 10,000-line card)")
        print(f"goal: 10,000 lines < 10 ms: {'met' if times[10000] < 0.010 else 'NOT met'}; "
              f"100,000 lines <= 12 x: {'met' if times[100000] <= 12 * times[10000] else 'NOT met'}")
    _taviro.datahandling.deallocall()
    with tempfile.TemporaryDirectory() as d:
        base = time_material(d, 40, 20, 50)
        print(f"material card 10,000 lines, 50 blocks, 40 plies x 20 sections: {base * 1e3:7.2f} ms  "
              f"(goal < 20 ms: {'met' if base < 0.020 else 'NOT met'})")
        t = time_material(d, 40, 20, 100)
        print(f"  twice the blocks (20,000 lines):                   {t * 1e3:7.2f} ms  ({t / base:4.2f} x)")
        t = time_material(d, 80, 20, 50)
        print(f"  twice the plies (80 x 20):                         {t * 1e3:7.2f} ms  ({t / base:4.2f} x)")
    for exe in glob.glob("build/*/bench/cpp/bench_iohandling"):
        print(subprocess.run([exe], capture_output=True, text=True).stdout, end="")
        break


if __name__ == "__main__":
    main()
