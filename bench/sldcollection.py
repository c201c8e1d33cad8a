"""Cost of one distributed surface-load call against the model size.

`sldcollection.dsload` looks the element kind of its element up through a
label index, so one call costs the same for 10^3 and 10^5 elements and grows
only with the number of sensors.  Prints microseconds per call for each model
size and sensor count and the ratio of the largest to the smallest model
(target: within 1.5).

Run:  PYTHONPATH=build/dev python3 bench/sldcollection.py
"""
import timeit

import numpy as np

import _taviro

sl, jd, ed, dh = _taviro.sldcollection, _taviro.jobdata, _taviro.elementdata, _taviro.datahandling


def F(x, dtype=np.float64):
    return np.asfortranarray(np.array(x, dtype=dtype))


def model(nelem, rng):
    dh.deallocall()
    jd.stepid = np.array([3], dtype=np.int32)
    jd.nsteps = 1
    ed.nelem = nelem
    ed.elemlist = (rng.permutation(nelem) * 3 + 7).astype(np.int32)
    ed.elemkind = np.where(rng.random(nelem) < 0.5, 4, 10).astype(np.int32)
    return int(ed.elemlist[nelem // 2])


def records(nimp):
    cp = np.zeros((20, nimp), order="F")
    dp = np.zeros((12, nimp), order="F")
    cp[0] = 1.0
    dp[0] = 3
    dp[4:7] = np.array([[99.0], [1e-12], [1e-12]])
    dp[7:9] = 1.0
    return cp, dp


def per_call_us(nelem, nimp, rng, number=20000):
    label = model(nelem, rng)
    cp, dp = records(nimp)
    t = F(np.zeros(3))
    x = F([0.1, 0.2, 0.0])
    eye = F(np.eye(3))
    call = lambda: sl.dsload(t, 1, x, eye, cp, dp, elemid=label, overwrite_dprops=1)
    call()  # builds the index
    return min(timeit.repeat(call, number=number, repeat=5)) / number * 1e6


def main():
    rng = np.random.default_rng(3)
    print(f"{'nelem':>8s} {'nimp':>5s} {'us/call':>9s}")
    for nimp in (1, 8, 64):
        times = {}
        for nelem in (10**3, 10**4, 10**5):
            times[nelem] = per_call_us(nelem, nimp, rng)
            print(f"{nelem:8d} {nimp:5d} {times[nelem]:9.2f}")
        print(f"   ratio 10^5 / 10^3 with {nimp} sensors: {times[10**5] / times[10**3]:.2f}")
    dh.deallocall()
    jd.stepid = None
    jd.nsteps = 0
    ed.nelem = 0


if __name__ == "__main__":
    main()
