"""Cost of the damage field's element look-up against the model size.

At increment 1 of a structural-response step every point of every element
raises its element's section-point count, and the first call of a point in
a fatigue step records its element's position; both find the element's
label in `elementdata.elemlist`.  Through `toplevel.usdfld_dmg` as the solver
calls it, on points of elements spread over the whole list, for 10^3, 10^4
and 10^5 elements; beside it the same argument list on a point of 39 state
variables (the routine returns at once).  Prints microseconds per call and
the ratio of the largest model to the smallest (target: within 1.5, the
cost per call flat in the model size).

Run:  PYTHONPATH=build/dev python3 bench/damagefield_lookup.py
"""
import timeit

import numpy as np

import _taviro
from damagefield import three_ply_section

top, jd, sd, md, ed = _taviro.toplevel, _taviro.jobdata, _taviro.sectiondata, _taviro.materialdata, _taviro.elementdata
TIME = np.zeros(2)
EYE = np.asfortranarray(np.eye(3))
CALLS = 2000


def job(nelem, spacing, rng):
    """A job whose second step is a structural response and third a fatigue
    step, with nelem listed elements labelled `spacing` apart in random
    order; returns labels of CALLS points spread over the list."""
    top.uexternaldb_iocontrol(3, 0, TIME, 0.0, 0, 0)
    jd.nsteps = 3
    jd.stepid = np.array([0, 2, 1], np.int32)
    three_ply_section()
    labels = (rng.permutation(nelem) * spacing + 7).astype(np.int32)
    ed.nelem = nelem
    ed.elemlist = labels
    ed.elemkind = np.full(nelem, 10, np.int32)
    sd.nsectionpoints = np.zeros(nelem, np.int32)
    return labels[rng.integers(0, nelem, CALLS)]


def per_call_us(calls):
    run = lambda: [top.usdfld_dmg(*a) for a in calls]
    run()
    return min(timeit.repeat(run, number=1, repeat=15)) / len(calls) * 1e6


def main():
    rng = np.random.default_rng(5)
    field, coord, jm = np.zeros(7), np.zeros(3), np.zeros(1, np.int32)

    def args(statev, noel, kstep):
        return (field, statev, 1.0, EYE, EYE, 0.5, TIME, 0.1, "CFRP", "", int(noel), 1, 1, 1, kstep, 1, 3, 3, coord,
                jm, jm, 0, 0)

    print(f"{'labels':>8s} {'nelem':>8s} {'response inc 1':>15s} {'fatigue 1st call':>17s} {'returning at once':>18s}"
          "  (us/call)")
    for name, spacing in (("dense", 3), ("sparse", 20001)):
        rows = {}
        for nelem in (10**3, 10**4, 10**5):
            noels = job(nelem, spacing, rng)
            s40 = np.zeros(40)
            s40 = top.usdfld_dmg(*args(s40, noels[0], 2))[1]     # the ids set, as the solver passes the record back
            s40[22] = 0.0                                         # no position recorded yet
            response = per_call_us([args(s40, n, 2) for n in noels])
            fatigue = per_call_us([args(s40, n, 3) for n in noels])
            floor = per_call_us([args(np.zeros(39), n, 2) for n in noels])
            rows[nelem] = (response, fatigue)
            print(f"{name:>8s} {nelem:8d} {response:15.2f} {fatigue:17.2f} {floor:18.2f}")
        big, small = rows[10**5], rows[10**3]
        print(f"{name:>8s} ratio 10^5 / 10^3: response {big[0] / small[0]:.2f}, fatigue {big[1] / small[1]:.2f} "
              "(target within 1.5)")
    top.uexternaldb_iocontrol(3, 0, TIME, 0.0, 0, 0)


if __name__ == "__main__":
    main()
