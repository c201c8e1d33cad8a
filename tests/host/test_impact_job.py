"""Whole impact jobs: a rigid sphere dropped on a sensor of a structure that
the host models as an elastic half-space backed by a stiff linear spring.

Oracle: the Hertz impact of a sphere on an elastic half-space (Johnson,
Contact Mechanics, ch. 11): k = 4/3 E* sqrt(R), peak indentation
d* = (5 m v0^2 / (4 k))^(2/5), peak force k d*^(3/2), contact duration
2.9432 d* / v0.  The target spring (k_s = 1e13) is five orders stiffer than
the Hertz secant stiffness F*/d*, so it moves the solution by far less than
the tolerance."""
import math
from dataclasses import dataclass

import numpy as np
import pytest

import _taviro
from host.drivers import PARAMS, Impactor, explicit_impact_job, impact_job, jobctl, uel
from host.harness import INCREMENTS, NO_INCREMENTS, Job, record

pytestmark = pytest.mark.skipif(not INCREMENTS, reason=NO_INCREMENTS)

IMP = Impactor()
DT = 1e-6
NINC = 130
DT0 = 1e-6          # first increment of the structural-response step
NSVARS = 26         # a compliance history of n = 3 time increments
N = NSVARS // 2 - 10
PATCH_AT = (20, 54)


def run(tmp_path, name="first", **kw):
    job = Job(tmp_path / name).write([0, 2, 3], sensors=[(0.0, 0.0, 0.0)])
    return impact_job(job, IMP, DT, NINC, dt_measure=DT0, nsvars=NSVARS, patch_at=PATCH_AT, **kw)


@pytest.fixture(scope="module")
def jobs(tmp_path_factory):
    """The job and a second identical one in the same process."""
    root = tmp_path_factory.mktemp("impact")
    _taviro.toplevel.uexternaldb_iocontrol(3, 0, np.zeros(2), 0.0, 0, 0)  # module scope: before the autouse reset
    first = run(root, "first")
    second = run(root, "second")
    return first, second


def contact_end(tr):
    """Time at which the impactor returns to the undeformed surface: the
    downward crossing of its displacement, interpolated between increment
    ends (after the peak)."""
    u = np.array([r[3] for r in tr["record"]])
    t = np.array(tr["time"])
    ipeak = int(np.argmax(u))
    for i in range(ipeak, len(u) - 1):
        if u[i] > 0.0 >= u[i + 1]:
            return t[i] + (t[i + 1] - t[i]) * u[i] / (u[i] - u[i + 1])
    pytest.fail("the impactor did not leave the surface")


def test_job_start_and_initialisation(jobs):
    tr = jobs[0]
    assert tr["nimp"][0] == 1
    rec = tr["record_init"][0]
    assert rec[6] == IMP.mass and rec[16] == IMP.radius
    assert rec[3] == 0.0 and rec[4] == pytest.approx(IMP.v0, rel=1e-14)


def test_compliance_measurement_pnewdt_and_history(jobs):
    """The first structural-response increment is repeated with the falling
    time increments that the element asks for; the history holds them and
    the target's displacement under the unit test force."""
    tr = jobs[0]
    dts = np.linspace(DT0, 1e-10, N)
    want = [dts[i + 1] / dts[i] for i in range(N - 1)] + [0.8, 1.0]
    np.testing.assert_allclose(tr["pnewdt"], want, rtol=1e-12)
    np.testing.assert_allclose(tr["dt_measure"], [*dts, 0.8 * dts[-1]], rtol=1e-12)
    col = tr["csvars_measure"][0]
    assert col.shape == (2 * N, 1)
    np.testing.assert_allclose(col[:N, 0], dts, rtol=1e-12)
    np.testing.assert_allclose(col[N:, 0], 1.0 / IMP.ks, rtol=1e-12)
    sv = tr["svars_measure"][0]
    assert sv[19] == 1.0  # the sensor number
    assert sv[13] == col[N, 0]  # the compliance: the displacement at the first time increment
    np.testing.assert_array_equal(sv[20:], col[:, 0])
    # The impact step keeps one compliance per sensor.
    assert tr["csvars_impact"][0].shape == (1, 1)


def test_hertz_peak_force_indentation_and_duration(jobs):
    tr = jobs[0]
    fstar, dstar, tc = IMP.hertz()
    recs = np.array(tr["record"])
    forces = recs[:, 0]
    assert forces.max() == pytest.approx(fstar, rel=0.02)
    assert recs[-1, 13] == pytest.approx(fstar, rel=0.02)
    assert recs[-1, 14] == pytest.approx(dstar, rel=0.02)
    assert contact_end(tr) == pytest.approx(tc, rel=0.02)


def test_peaks_in_slots_14_and_15(jobs):
    recs = np.array(jobs[0]["record"])
    assert recs[-1, 13] == recs[:, 0].max()
    assert recs[-1, 14] == recs[:, 2].max()
    np.testing.assert_array_equal(recs[:, 13], np.maximum.accumulate(np.maximum(recs[:, 0], 1.0)))


def test_rebound_flag_after_the_peak(jobs):
    recs = np.array(jobs[0]["record"])
    ipeak = int(np.argmax(recs[:, 0]))
    flags = recs[:, 15]
    assert not flags[:ipeak + 1].any()
    first = int(np.argmax(flags == 1.0))
    assert flags[first:].all() and first > ipeak
    assert first <= ipeak + 5  # five falling forces are enough for the mean to exceed the force


def test_sensor_state_mirrors_the_record(jobs):
    tr = jobs[0]
    for state, rec in zip(tr["sensor_state"], tr["sensor_record"]):
        np.testing.assert_array_equal(state[:3], rec[3:6])
        np.testing.assert_array_equal(state[3:6], rec[0:3])
        assert not state[6:].any()


def test_patch_pressure_sums_to_the_contact_force(jobs):
    for force, total, loaded in jobs[0]["patch"]:
        assert force > 0.0 and loaded > 100
        assert total == pytest.approx(force, rel=1e-2)


def test_second_job_gives_identical_results(jobs):
    first, second = jobs
    assert first.same_as(second) == []
    assert first.left == [] and second.left == []


def test_rigid_target_keeps_the_force_marked_not_updated(tmp_path):
    """A target that never moves: from the second increment on no element
    call sees the structure move, so every call marks the force as not
    updated, minus the force at the end of the previous increment, and keeps
    the previous contact radius."""
    tr = run(tmp_path, rigid=True)
    first = tr["after_equilibrium"][0]
    assert first[0] > 0.0  # the first increment always stores its result
    for before, after in zip(tr["slots11_before"][1:], tr["after_equilibrium"][1:]):
        assert after[0] == -before[0]
        assert after[1] == before[1]
    assert tr.left == []


# The explicit element evaluates the force where the impactor starts the
# increment; the central difference that moves it is second order.
DT_EXPLICIT, NINC_EXPLICIT = 2.0 ** -22, 520


def test_explicit_impactor_hertz(tmp_path):
    fstar, dstar, tc = IMP.hertz()
    job = Job(tmp_path / "explicit").write([0, 3], sensors=[(0.0, 0.0, 0.0)])
    tr = explicit_impact_job(job, IMP, DT_EXPLICIT, NINC_EXPLICIT)
    init = tr["record_init"][0]
    assert init[6] == IMP.mass and list(init[7:10]) == [-1, -1, -1]
    recs = np.array(tr["record"])
    assert recs[:, 0].max() == pytest.approx(fstar, rel=0.02)
    assert recs[-1, 14] == pytest.approx(dstar, rel=0.02)
    assert contact_end(tr) == pytest.approx(tc, rel=0.02)
    assert tr.left == []
    again = explicit_impact_job(Job(tmp_path / "again").write([0, 3], sensors=[(0.0, 0.0, 0.0)]), IMP, DT_EXPLICIT,
                                NINC_EXPLICIT)
    assert tr.same_as(again) == []


def test_params_reach_the_record(jobs):
    assert tuple(jobs[0]["record"][0][7:10]) == PARAMS


# ---------------------------------------------------------------------------
# HHT-alpha integration of the impact: a linear contact spring k on the stiff
# target makes the run one mass on a spring that pushes only in compression
# (the target's compliance 1/k_s moves it by about k/k_s, here 1e-8 and less).

GRAVITY = 9.80665
DT_HHT = 1e-3


@dataclass
class LinearContact(Impactor):
    """The contact law F = k d (law selector 2, exponent 1)."""
    k: float = 0.0

    def props(self):
        p = super().props()
        p[11], p[12] = self.k, 1.0
        return p


def hht_params(alpha):
    return alpha, (1.0 - alpha) ** 2 / 4.0, 0.5 - alpha


def hht_recursion(alpha, m, k, v0, dt, nincs):
    """Displacement and velocity at the end of every increment of the
    HHT-alpha scheme for m u'' + f(u) = m g, f(u) = k max(u, 0), from u = 0,
    u' = v0, u'' = g:  m a1 + (1 + alpha) f(u1) - alpha f(u0) = m g with
    u1 = u0 + dt v0 + dt^2 ((1/2 - beta) a0 + beta a1) and
    v1 = v0 + dt ((1 - gamma) a0 + gamma a1), solved on the branch of f that
    u1 lands on."""
    _, beta, gamma = hht_params(alpha)
    h = beta * dt * dt
    u, v, a, f = 0.0, v0, GRAVITY, 0.0
    out = []
    for _ in range(nincs):
        base = u + dt * v + (0.5 - beta) * dt * dt * a
        load = m * GRAVITY + alpha * f
        u1 = base + h * load / m
        if u1 > 0.0:
            u1 = (m * base / h + load) / (m / h + (1.0 + alpha) * k)
        a1 = (u1 - base) / h
        v += dt * ((1.0 - gamma) * a + gamma * a1)
        u, a, f = u1, a1, k * max(u1, 0.0)
        out.append((u, v))
    return np.array(out)


@pytest.mark.parametrize("omega_dt", [0.3, 1.0])
def test_hht_impact_follows_the_hht_recursion_and_gains_no_energy(tmp_path, omega_dt):
    imp = LinearContact(k=IMP.mass * (omega_dt / DT_HHT) ** 2)
    nincs = int(math.pi / omega_dt) + 6  # the contact lasts about pi / (omega dt) increments
    gain = {}
    for alpha in (0.0, -0.05, -1.0 / 3.0):
        job = Job(tmp_path / f"alpha{alpha:.3f}").write([0, 2, 3], sensors=[(0.0, 0.0, 0.0)])
        tr = impact_job(job, imp, DT_HHT, nincs, dt_measure=DT_HHT, nsvars=NSVARS, jprops=(2, 0, 2),
                        params=hht_params(alpha))
        recs = np.array(tr["record"])
        ref = hht_recursion(alpha, imp.mass, imp.k, imp.v0, DT_HHT, nincs)
        np.testing.assert_allclose(recs[:, 3], ref[:, 0], rtol=1e-5, atol=1e-5 * np.abs(ref[:, 0]).max())
        np.testing.assert_allclose(recs[:, 4], ref[:, 1], rtol=1e-5, atol=1e-5 * imp.v0)
        assert recs[0, 0] > 0.0 and not recs[-3:, 0].any()  # the impactor has left
        u, v = recs[-1, 3], recs[-1, 4]
        gain[alpha] = 0.5 * imp.mass * v * v - imp.mass * GRAVITY * u - imp.energy
    # Only the start and end of the contact, which fall inside increments,
    # change the energy; the numerical damping of alpha < 0 adds nothing.
    assert gain[0.0] > 0.0
    assert gain[-0.05] <= gain[0.0] and gain[-1.0 / 3.0] <= gain[0.0]


# ---------------------------------------------------------------------------
# HHT impact on a structure with mass: the struck point is a mass M on a
# spring K, which the host integrates with its HHT parameters under the
# record's contact force.  The element measures that structure's compliance
# over a history of 4 time increments from 1e-6 down, and the impact step
# runs with increments 4 times the largest measured one.

HHT = hht_params(-0.05)


class MassOnSpring:
    """The host's structure: m y'' + K y = P by HHT-alpha, one increment at
    a time, with the load P of the increment's end."""

    def __init__(self, mass, stiffness):
        self.m, self.k = mass, stiffness
        self.y = self.v = self.a = self.load = 0.0

    def solve(self, load, dt):
        """Displacement at the end of the increment under `load`, and the
        new velocity and acceleration (not kept)."""
        alpha, beta, gamma = HHT
        h = beta * dt * dt
        base = self.y + dt * self.v + (0.5 - beta) * dt * dt * self.a
        y1 = ((1 + alpha) * load - alpha * self.load + alpha * self.k * self.y + self.m * base / h) / (
            self.m / h + (1 + alpha) * self.k)
        a1 = (y1 - base) / h
        return y1, self.v + dt * ((1 - gamma) * self.a + gamma * a1), a1

    def commit(self, load, dt):
        self.y, self.v, self.a = self.solve(load, dt)
        self.load = load


def structure_impact_job(job, imp, structure, dt, dt_measure, nsvars):
    """Initialisation, structural response (the measurement, the first
    increment repeated from rest while the element asks for a smaller one)
    and impact; per impact increment the element is called three times, as
    in equilibrium iterations: with the structure where the increment
    started, then twice with the structure under the force the call before
    left in the record.  Returns the record at every increment end."""
    job.activate()
    jobctl(0)
    sv = np.zeros(nsvars)
    jobctl(1, 1, 1, 1.0, (0.0, 0.0))
    sv, _ = uel(sv, 0.0, 0.0, 1, 1, (1.0, 1.0), 1.0, imp, (1, 0), lflags=(1, 1, 1, 0, 0))
    jobctl(2, 1, 1, 1.0, (1.0, 1.0))
    dt2 = dt_measure
    while True:
        jobctl(1, 2, 1, dt2, (0.0, 1.0))
        _, p1 = uel(sv, 0.0, 0.0, 2, 1, (dt2, 1.0 + dt2), dt2, imp, (1, 0), params=HHT)
        w = structure.solve(record(1)[0], dt2)[0]  # from rest under the test force
        s2, p2 = uel(sv, w, w, 2, 1, (dt2, 1.0 + dt2), dt2, imp, (1, 0), params=HHT)
        if min(p1, p2) < 1.0:
            dt2 *= min(p1, p2)
            continue
        sv = s2
        jobctl(2, 2, 1, dt2, (dt2, 1.0 + dt2))
        break
    records = []
    for kinc in range(1, 1000):  # the contact lasts about 350 increments
        time = (kinc * dt, 2.0 + kinc * dt)
        jobctl(1, 3, kinc, dt, ((kinc - 1) * dt, 2.0 + (kinc - 1) * dt))
        y = structure.y
        for _ in range(3):
            sv, _ = uel(sv, y, y - structure.y, 3, kinc, time, dt, imp, (1, 0), params=HHT)
            y = structure.solve(max(record(1)[0], 0.0), dt)[0]  # "not updated" (negative) loads nothing
        structure.commit(max(record(1)[0], 0.0), dt)
        jobctl(2, 3, kinc, dt, time)
        records.append(record(1))
        if records[-1][0] == 0.0 and max(r[0] for r in records) > 0.0:
            break
    jobctl(3)
    return np.array(records)


def two_mass_peak(imp, mass, stiffness):
    """Peak contact force of the impactor (Hertz contact, body acceleration
    9.80665) on the mass-spring structure, by solve_ivp."""
    from scipy.integrate import solve_ivp
    k = 4.0 / 3.0 * imp.estar() * math.sqrt(imp.radius)

    def rhs(_t, s):
        force = k * max(s[0] - s[2], 0.0) ** 1.5
        return [s[1], GRAVITY - force / imp.mass, s[3], (force - stiffness * s[2]) / mass]

    t = np.linspace(0.0, 2e-3, 200001)
    sol = solve_ivp(rhs, (0.0, t[-1]), [0.0, imp.v0, 0.0, 0.0], t_eval=t, rtol=1e-11, atol=1e-14, max_step=1e-6)
    return (k * np.maximum(sol.y[0] - sol.y[2], 0.0) ** 1.5).max()


def test_hht_impact_on_a_structure_with_mass_beyond_the_measured_increments(tmp_path):
    """A 2 kg sphere with 5 J (N, mm, t, s) on a mass of 0.2 kg held by a
    spring of 2e4 N/mm: the compliance history measured from 1e-6 down is
    read at 4e-6, above its range.  The peak force follows the converged
    two-mass solution (12,081)."""
    imp = Impactor(e1=210e3, nu1=0.3, e2=9e3, nu2=0.32, radius=8.0, mass=2e-3, v0=math.sqrt(2 * 5000.0 / 2e-3),
                   ks=0.0)
    structure = MassOnSpring(2e-4, 2e4)
    job = Job(tmp_path / "mass").write([0, 2, 3], sensors=[(0.0, 0.0, 0.0)])
    recs = structure_impact_job(job, imp, structure, 4e-6, 1e-6, 28)
    peak = two_mass_peak(imp, 2e-4, 2e4)
    assert peak == pytest.approx(12081, rel=1e-4)
    assert recs[:, 0].max() == pytest.approx(peak, rel=0.02)
    assert recs[-1, 4] < 0.0 and abs(recs[-1, 4]) < imp.v0  # the sphere rebounds, slower than it struck
