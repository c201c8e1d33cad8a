"""A coupled temperature-displacement job of a curing resin: job start reads
the deck and the cards, and at every point and increment the host calls the
heat routine, the expansion routine and the material on the point's one
record, in its own order, over equilibrium iterations that restart from the
record of the increment's start, with cutbacks and two steps.  The cure of
every point advances once per increment: the job cures as the same job with
the heat routine alone, to the bit, and as the implicit Euler recurrence of
its first-order law."""
import numpy as np
import pytest

import _taviro
from host.drivers import jobctl
from host.harness import F, Job, Section, call

top = _taviro.toplevel
K0 = 273.15
RATE = 0.01          # first-order cure rate per second
HEAT = 450.0         # reaction heat per unit degree of cure

CARD = ("++Begin Material, MATID=1\n+Elastic\n3500 3500 3500 0.35 0.35 0.35 1300 1300 1300\n+GelPoint\n0.3\n"
        f"+Enthalpie\n{HEAT}\n+Expansion\n2e-6 4e-5 4e-5 5e-6 1e-4 1e-4\n"
        "+Shrinkage\n-1e-3 -1e-2 -1e-2 -2e-3 -2e-2 -2e-2\n+Curing\n0.0 -50.0\n+Transition\n-20 180 0.4\n"
        f"+Curing, TYPE=RATE\n{RATE} 0 0 0 1 0 0 1e4\n+Curing, TYPE=MASTER\n17.44 51.6 2e4 5.0\n"
        "++End Material\n")
PRONY = np.array([1, 1, 1, 1, 1, 4000.0, 1800.0, 3800.0, 1700.0, 1100.0,
                  0.3, 20.0, 0.2, 50.0, 0.25, 30.0, 0.2, 60.0, 0.3, 40.0])
NAMES = ["RESIN_L@1@_S@1@", "RESIN_L@1@_S@1@", "RESIN"]     # the points' material names
DEGMAX = 1.0 / (1.0 + np.exp(-50.0))

# Two steps of (dtime, temperature at the start, temperature increment) per
# increment; an increment marked cut is tried at four times its size first.
STEPS = [[(20.0, 300.0, 40.0, False), (20.0, 340.0, 40.0, True), (20.0, 380.0, 40.0, False)],
         [(60.0, 420.0, 30.0, False), (60.0, 450.0, 0.0, True), (60.0, 450.0, 0.0, False)]]


def start_job(tmp_path):
    job = Job(tmp_path).write([2, 2], sections=[Section(1, [1], [0.0], [0.2])])
    (job.out / "MaterialCard.zqv").write_text(CARD)
    job.activate()
    jobctl(0)
    return job


def material(sv, stress, stran, dstran, temp, time, dtime, name):
    out = call(top.umat_prony, F(stress), F(sv), 0.0, 0.0, 0.0, 0.0, F(np.zeros(6)), F(np.zeros(6)), 0.0,
               F(stran), F(dstran), F(time), dtime, temp, 0.0, F([0.0]), F([0.0]), name, 3, 3, PRONY,
               F(np.zeros(3)), F(np.eye(3)), 1.0, 1.0, F(np.eye(3)), F(np.eye(3)), 1, 1, 1, 1,
               np.array([1, 1, 0, 0], np.int32), 1)
    return np.array(out[1]), np.array(out[0])


def run(order, iterations=2):
    """The job's points through both steps; `order(kstep, kinc, it, k)` is
    the string of cure routines one call of the point runs ("h" heat, "e"
    expansion).  Returns the record, stress and heat flux of every point
    after every increment."""
    points = [{"sv": np.zeros(510), "stress": np.zeros(6), "stran": np.zeros(6)} for _ in NAMES]
    hist = []
    total = 0.0
    for kstep, step in enumerate(STEPS, 1):
        stime = 0.0
        for kinc, (dtime, temp, dtemp, cut) in enumerate(step, 1):
            tries = [4.0 * dtime, dtime] if cut else [dtime]
            for dt in tries:
                time = np.array([stime, total])
                jobctl(1, kstep, kinc, dt, time)
                new = []
                for k, (p, name) in enumerate(zip(points, NAMES)):
                    for it in range(iterations):
                        sv, flux = p["sv"].copy(), None   # each iteration from the increment's start
                        for r in order(kstep, kinc, it, k):
                            if r == "h":
                                # the heat routine gets the current temperature, the
                                # expansion routine the start and the increment
                                sv, flux = call(top.hetval_prony, name, F([temp + dtemp, dtemp]), F(time), dt, sv,
                                                F([0.0]), F([0.0]))
                            else:
                                _, _, sv = call(top.uexpan_prony, F([temp, dtemp]), F(time), dt, F([0.0]),
                                                F([0.0]), sv, name, 1)
                        dstran = np.array([1e-4, -2e-5, 3e-5, 5e-5, 0, 1e-5]) * dt / 20.0
                        sv, stress = material(sv, p["stress"], p["stran"], dstran, temp, time, dt, name)
                    new.append({"sv": sv, "stress": stress, "stran": p["stran"] + dstran, "flux": flux})
                if dt != dtime:
                    continue                       # cut back: the host drops the tried increment
                jobctl(2, kstep, kinc, dt, time)
                points = new
            hist.append([(p["sv"].copy(), p["stress"].copy(), None if p["flux"] is None else p["flux"].copy())
                         for p in points])
            stime += dtime
            total += dtime
    jobctl(3)
    return hist


def recurrence():
    """Degree after each increment: implicit Euler of d(alpha)/dt =
    k (degmax - alpha), written apart."""
    alpha, out = 0.0, []
    for step in STEPS:
        for dtime, *_ in step:
            alpha = (alpha + dtime * RATE * DEGMAX) / (1 + dtime * RATE)
            out.append(alpha)
    return np.array(out)


ORDERS = {
    "heat, expansion": lambda s, i, it, k: "he",
    "expansion, heat": lambda s, i, it, k: "eh",
    "alternating by point and increment": lambda s, i, it, k: "he" if (i + k) % 2 else "eh",
    "expansion twice, heat twice": lambda s, i, it, k: "eehh" if it else "hhee",
}


@pytest.mark.parametrize("name", list(ORDERS))
def test_a_coupled_cure_job_cures_once_per_increment(tmp_path, name):
    start_job(tmp_path)
    heat_alone = run(lambda s, i, it, k: "h")
    start_job(tmp_path)
    coupled = run(ORDERS[name])
    want = recurrence()
    for n, (alone, both) in enumerate(zip(heat_alone, coupled)):
        for k, ((sv1, s1, _), (sv2, s2, flux)) in enumerate(zip(alone, both)):
            np.testing.assert_array_equal(sv2[:6], sv1[:6])          # degree, rate, Tg, reachable degree, stamp
            np.testing.assert_array_equal(sv2[8:502], sv1[8:502])    # the material's branches follow Tg
            np.testing.assert_array_equal(s2, s1)
            assert sv2[0] == pytest.approx(want[n], rel=1e-9)
            if flux is not None:
                assert flux[0] == HEAT * sv2[1]
    assert 0.85 < want[-1] < DEGMAX
