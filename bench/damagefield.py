"""The damage field routine through the module frame: `usdfld_dmg` for a
fatigue-step point with maximum-stress criteria, beside the same call on a
point of 39 state variables (the routine returns at once: a do-nothing
routine with the same argument list).  Target: at most 1.5 times the
do-nothing call.

Run with `PYTHONPATH=build/dev python bench/damagefield.py`.
"""
import timeit

import numpy as np

import _taviro

top = _taviro.toplevel
TIME = np.zeros(2)
EYE = np.asfortranarray(np.eye(3))


def per_call(fn, number=100_000):
    return min(timeit.repeat(fn, number=number, repeat=5)) / number * 1e9


def three_ply_section():
    """One section of three plies of a carbon-epoxy with maximum-stress
    criteria for fibre and matrix."""
    sd, md = _taviro.sectiondata, _taviro.materialdata
    sd.nplies, sd.nsec = 3, 1
    sd.secidlist = np.array([1], np.int32)
    md.psprops = np.asfortranarray(np.tile(np.array([2000, 50, 50, 1200, 200, 200, 80, 80, 60, 90.0])[:, None, None],
                                           (1, 3, 1)))
    md.peprops = np.asfortranarray(np.tile(np.array([140e3, 9e3, 9e3, .3, .3, .45, 4.6e3, 4.6e3, 3.1e3])[:, None, None],
                                           (1, 3, 1)))
    md.pfflags = np.asfortranarray(np.tile(np.array([1, 1, 0, 0, 0], np.int32)[:, None, None], (1, 3, 1)))
    md.peflags = np.asfortranarray(np.ones((5, 3, 1), np.int32))


def main():
    jd, sd, md = _taviro.jobdata, _taviro.sectiondata, _taviro.materialdata
    top.uexternaldb_iocontrol(3, 0, TIME, 0.0, 0, 0)
    jd.nsteps = 2
    jd.stepid = np.array([0, 1], np.int32)
    three_ply_section()
    field = np.zeros(7)
    coord = np.zeros(3)
    jm = np.zeros(1, np.int32)
    args = lambda statev: (field, statev, 1.0, EYE, EYE, 0.5, TIME, 0.1, "CFRP", "", 1, 1, 1, 1, 2, 2, 3, 3, coord,
                           jm, jm, 0, 0)
    s40 = np.zeros(40)
    s40[0] = 800.0
    s40 = top.usdfld_dmg(*args(s40))[1]        # the ids and start values set, as the solver passes it back
    s39 = np.zeros(39)
    a40, a39 = args(s40), args(s39)
    t40 = per_call(lambda: top.usdfld_dmg(*a40))
    t39 = per_call(lambda: top.usdfld_dmg(*a39))
    print(f"usdfld_dmg fatigue point {t40:8.0f} ns; the same list returning at once {t39:8.0f} ns; "
          f"ratio {t40 / t39:.2f}")
    top.uexternaldb_iocontrol(3, 0, TIME, 0.0, 0, 0)


if __name__ == "__main__":
    main()
