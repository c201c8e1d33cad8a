"""Cost of reading a step card, from Python.

Generates step cards of 1,000, 10,000 and 100,000 lines (step blocks with
their settings, and a "+Cycle" block whose data lines hold five values each,
half of the card) and prints the best time of `getstepdatafromfile` for each,
with the ratio to the 10,000-line card.  Goals: the 10,000-line card in under
10 ms; the 100,000-line card within 12 times the 10,000-line time.  When a
build of the C++ benchmark program exists (configure with
-DTAVIRO_BUILD_BENCH=ON and build `bench_iohandling`), its timings of
stepping back one line at different positions are printed too.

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
    for exe in glob.glob("build/*/bench/cpp/bench_iohandling"):
        print(subprocess.run([exe], capture_output=True, text=True).stdout, end="")
        break


if __name__ == "__main__":
    main()
