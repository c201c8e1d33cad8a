"""Cost per line of the card readers and the listing reader, from Python.

For each reader, generated files of 1,000, 10,000 and 100,000 lines are read
and the time per line printed, with the ratio of the 100,000-line time to the
1,000-line time.  Each figure is the best of several samples of about
100,000 lines read (100 readings of the small file, one of the large), the
sizes interleaved sample by sample so that a busy machine spoils them alike.  Goal: the cost
per line flat, the 100,000-line file within 1.2 times the 1,000-line one.

- Step card: step blocks with their settings, and a "+Cycle" block whose
  data lines hold five values each (half of the card).
- Material card: blocks of 200 lines (every ply keyword, then calibration
  lines) on a model of 40 plies and 20 sections that the section card sets
  up before each reading.  A further row reads the 10,000-line card on twice
  the plies, to show that the time grows linearly with the model too.
- Solver listing: a strip of S4R elements and its nodes (one third of the
  lines element lines, two thirds node lines), read into a fresh state, as
  at the start of an explicit job.

When a build of the C++ benchmark program exists (configure with
-DTAVIRO_BUILD_BENCH=ON and build `bench_iohandling`), its timings of
stepping back one line at different positions are printed too.

Run:  PYTHONPATH=build/dev python3 bench/iohandling.py
"""
import glob
import pathlib
import subprocess
import tempfile
import time

import _taviro

io = _taviro.iohandling
SIZES = (1000, 10000, 100000)
ELEM_HEADER = "                              E L E M E N T   D E F I N I T I O N S"
NODE_HEADER = "                                 N O D E   D E F I N I T I O N S"


def step_card(nlines):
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


def material_card(nlines, lines_per_block=200):
    out = []
    for b in range(max(nlines // lines_per_block, 1)):
        block = [f"++Begin Material, MATID={b % 50 + 1}", "+Temperature", "20 80", "+Elastic",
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


def listing(nlines):
    """A strip of S4R elements over two rows of nodes: nel element lines and
    2 (nel + 1) node lines."""
    nel = max((nlines - 14) // 3, 1)
    nn = nel + 1
    out = ["   ABAQUS JOB listing", "", ELEM_HEADER, "", " NUMBER  TYPE      PROPERTY   NODES FORMING ELEMENT", ""]
    out += [f"{k:8d} S4R      {1:6d} {k:6d} {k + 1:6d} {nn + k + 1:6d} {nn + k:6d}" for k in range(1, nel + 1)]
    out += ["", NODE_HEADER, "", "    NODE NUMBER    COORDINATES", ""]
    out += [f"{j * nn + i:10d} {float(i):14.6E} {float(j):14.6E} {0.0:14.6E}"
            for j in range(2) for i in range(1, nn + 1)]
    out += ["", "   END OF DATA"]
    return "\n".join(out) + "\n"


class Reader:
    """One reader on files of the benchmark sizes: `write(dir, n)` writes the
    file, `prepare(dir)` sets the state up before a reading (untimed),
    `read(dir)` reads it."""

    def __init__(self, name, write, read, prepare=lambda d: None):
        self.name, self.write, self.read, self.prepare = name, write, read, prepare


def write_to(name, make):
    def write(d, n):
        text = make(n)
        (d / name).write_text(text)
        return text.count("\n")
    return write


def reset_model(d, nplies=40, nsec=20):
    _taviro.datahandling.deallocall()
    _taviro.sectiondata.nsec = 1
    _taviro.sectiondata.nplies = 1
    (d / "SectionCard.zqv").write_text(section_card(nplies, nsec, 50))
    io.getsectiondatafromfile("", str(d))


READERS = [
    Reader("step card", write_to("StepCard.zqv", step_card), lambda d: io.getstepdatafromfile("", str(d), 5)),
    Reader("material card", write_to("MaterialCard.zqv", material_card),
           lambda d: io.getmaterialdatafromfile("", str(d), 40, 20), reset_model),
    Reader("listing", write_to("job.dat", listing), lambda d: io.getabqdatafromfile(str(d / "job.dat")),
           lambda d: _taviro.datahandling.deallocall()),
]


def per_line(reader, dirs, lines, rounds=9):
    """Time per line of each size: the best of `rounds` samples, each sample
    the readings of one size that make up about 100,000 lines (so that every
    size has as many chances of a quiet moment), the sizes interleaved."""
    best = {n: float("inf") for n in dirs}
    for _ in range(rounds):
        for n, d in dirs.items():
            total, count = 0.0, 0
            for _ in range(max(1, 100000 // lines[n])):
                reader.prepare(d)
                t0 = time.perf_counter()
                reader.read(d)
                total += time.perf_counter() - t0
                count += lines[n]
            best[n] = min(best[n], total / count)
    return best


def report(name, t, lines):
    ratio = t[SIZES[-1]] / t[SIZES[0]]
    print(f"{name}: " + ", ".join(f"{lines[n]:>6} lines {t[n] * 1e9:6.1f} ns/line" for n in SIZES)
          + f";  {SIZES[-1]:,} / {SIZES[0]:,} lines: {ratio:4.2f} x (goal <= 1.2: "
          + ("met)" if ratio <= 1.2 else "NOT met)"))


def main():
    with tempfile.TemporaryDirectory() as root:
        root = pathlib.Path(root)
        for reader in READERS:
            dirs, lines = {}, {}
            for n in SIZES:
                d = root / f"{reader.name.replace(' ', '_')}_{n}"
                d.mkdir()
                dirs[n], lines[n] = d, reader.write(d, n)
            report(reader.name, per_line(reader, dirs, lines), lines)
        # The material card on twice the plies: the values are copied to every ply of the id.
        d = root / "material_card_10000"
        base = per_line(READERS[1], {10000: d}, {10000: 10000}, rounds=3)[10000]
        wide = Reader("wide", None, lambda d: io.getmaterialdatafromfile("", str(d), 80, 20),
                      lambda d: reset_model(d, 80, 20))
        t = per_line(wide, {10000: d}, {10000: 10000}, rounds=3)[10000]
        print(f"material card, 10,000 lines on 80 plies x 20 sections: {t * 1e9:6.1f} ns/line "
              f"({t / base:4.2f} x that on 40 plies)")
        _taviro.datahandling.deallocall()
    for exe in glob.glob("build/*/bench/cpp/bench_iohandling"):
        print(subprocess.run([exe], capture_output=True, text=True).stdout, end="")
        break


if __name__ == "__main__":
    main()
