"""Frame cost of the J2 plasticity point beside the porosity point, a
near do-nothing routine with the same material argument list; and one
resin call whose increment passes many load periods (1e6 and 1e8), under
the jump algorithms whose cycles are summed (1, 4, outside a fatigue step)
and under algorithm 2, whose cycles are worked one by one.

Run with `make bench`.  Prints nanoseconds (microseconds for the resin
calls) per call and the ratio.
"""
import timeit

import numpy as np

import _taviro

F = np.asfortranarray


def per_call(fn, number):
    return min(timeit.repeat(fn, number=number, repeat=5)) / number * 1e9


def args(props, nstatv, with_jstep):
    a = [F(np.zeros(6)), F(np.zeros(nstatv)), 0.0, 0.0, 0.0, 0.0, F(np.zeros(6)), F(np.zeros(6)), 0.0,
         F(np.zeros(6)), F(np.array([0.004, -0.002, -0.002, 0.001, 0.0, 0.0])), F([0.0, 0.0]), 1.0, 293.0, 0.0,
         F([0.0]), F([0.0]), "MAT", 3, 3, F(np.array(props)), F(np.zeros(3)), F(np.eye(3)), 1.0, 1.0,
         F(np.eye(3)), F(np.eye(3)), 1, 1, 1, 1]
    if with_jstep:
        a.append(F(np.array([1, 0, 0, 0], np.int32)))
    a.append(1)
    return a


def main():
    tl = _taviro.toplevel
    hail = args([70000.0, 0.3, 1.0, 200.0, 0.0, 1200.0, 1.0], 13, True)
    por = args([3000.0, 0.35], 1, False)
    t_hail = per_call(lambda: tl.umat_hail(*hail), 20_000)
    t_por = per_call(lambda: tl.umat_porosity(*por), 20_000)
    print(f"{'call':32s} {'ns':>9s}")
    print(f"{'umat_hail, plastic point':32s} {t_hail:9.0f}")
    print(f"{'umat_porosity (reference)':32s} {t_por:9.0f}")
    print(f"{'ratio':32s} {t_hail / t_por:9.2f}")
    print()
    print(f"{'umat_resin, one call over':32s} {'periods':>9s} {'us':>11s}")
    for label, algo, fatigue in [("algorithm 1", 1, 1.0), ("algorithm 4", 4, 1.0),
                                 ("outside a fatigue step", 2, 0.0), ("algorithm 2, cycle by cycle", 2, 1.0)]:
        for periods in (10 ** 6, 10 ** 8):
            call = resin_over(algo, fatigue, periods)
            t = min(timeit.repeat(call, number=1, repeat=3)) * 1e6
            eh = _taviro.errorhandling
            note = " (refused, -2)" if int(eh.errstat) == -2 else ""
            eh.rsxerr(True)
            print(f"{label:32s} {periods:9.0e} {t:11.1f}{note}")


def resin_over(algo, fatigue, periods):
    """One umat_resin call (model 1) from step time 2 over `periods` load
    periods of 1 s, from a record two cycles in, its life growing slowly."""
    md, sd = _taviro.materialdata, _taviro.shokriehdata
    md.modelid, md.r_crit, md.regularization = 1, F([0.1]), F([0.0, 0.0])
    _taviro.jobdata.nsteps = 1
    column = np.array([0.0, fatigue, algo, 1.0, 1e9, 0.0, 2.0, 1e6, 0.0, 1e30])
    iso = F([3500.0, 0.35, 1e-5, 80.0, 2.0, 15.0, 1.5, 1.0, -0.1, 293.0,
             2500.0, 0.38, 2e-5, 60.0, 2.4, 25.0, 1.7, 0.9, -0.12, 353.0, 0.05])
    name = "RESIN" if fatigue else "x" * 28 + "_FATIGUE"
    sv0 = np.zeros(22)
    sv0[[0, 5, 7, 8, 13, 18, 19, 20]] = [7.0, 0.2, 0.05, 3.0, 2.0, 0.1, 3.0, 3.0]
    tl = _taviro.toplevel

    def call():
        sd.cycleprops = F(column[:, None])
        tl.umat_resin(F(np.zeros(6)), F(sv0.copy()), 0.0, 0.0, 0.0, 0.0, F(np.zeros(6)), F(np.zeros(6)), 0.0,
                      F(np.zeros(6)), F(np.zeros(6)), F([2.0, 2.0]), float(periods), 313.0, 0.0, F([0.0]),
                      F([0.0]), name, 3, 3, iso, F(np.zeros(3)), F(np.eye(3)), 1.0, 1.0, F(np.eye(3)),
                      F(np.eye(3)), 1, 1, 1, 1, F(np.array([1, 1, 0, 0], np.int32)), 5)
    return call


if __name__ == "__main__":
    main()
