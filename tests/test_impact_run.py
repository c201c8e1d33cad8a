"""Short impacts driven from the test: a rigid ball dropped onto a stiff
linear spring through the implicit impactor element, and onto a fixed
target through the explicit one, with job control around the element calls
(`_taviro.toplevel.uexternaldb_iocontrol`: job start from a deck, increment
preparation and end, end of job).

The test plays the host solver: per increment, job control prepares the
increment, the element is called twice (first iteration with the structure
where the increment started, then with the structure displaced by the load
that the first call left in the impactor record), job control ends the
increment and integrates the impactor (Newmark, alpha = 0).  The structure is
a massless spring of stiffness K loaded by the record's contact force as a
point load (a negative force, marked not updated, loads nothing).

Oracles: the Hertz law F = k d^1.5, k = 4/3 E* sqrt(R), with the indentation
d = u - w between the impactor displacement u after the integration and the
spring's displacement w = F/K, at every stored increment; the Hertzian impact
of a ball on a rigid half-space (energy balance: peak indentation
(5 m v0^2 / (4 k))^(2/5), contact time 2.94 d_max / v0, rebound at v0); with
the Tan-Sun unloading law F = F_m ((d - a0)/(d_m - a0))^2.5 from the peak,
a0 = d_m (1 - (d_cr/d_m)^0.4), the energy balance gives the rebound speed
v0 sqrt(5/7 (d_cr/d_m)^0.4).
"""
import math

import numpy as np
import pytest

import _taviro

top = _taviro.toplevel
jd, ld, imd = _taviro.jobdata, _taviro.loaddata, _taviro.impactdata
eh = _taviro.errorhandling

DECK = """*Heading
*Instance, name=Ball, part=ball, ZQV_SENSORELEMENT
0.0, 0.0, 0.0
*End Instance
*Step, name=Init, ZQV_INITIALIZATION
*End Step
*Step, name=Response, ZQV_STRUCTRESPONSE
*End Step
*Step, name=Hit, ZQV_IMPACT
*End Step
"""

# Units N, mm, t, s.  Steel ball of 2 kg and radius 8 on a transversely
# soft ply; impact energy 5 J = 5000 N mm; the ball starts 0.05 mm short.
E1, NU1, E2, NU2, R1 = 210e3, 0.3, 9e3, 0.32, 8.0
MASS, ENERGY, GAP = 2e-3, 5000.0, 0.05
PROPS = [E1, NU1, E2, NU2, ENERGY, MASS, R1, 0.0, 0.0, 0.0, -GAP]
ESTAR = 1.0 / ((1 - NU1**2) / E1 + (1 - NU2**2) / E2)
KHERTZ = 4.0 / 3.0 * ESTAR * math.sqrt(R1)
KSPRING = 1e8           # the stiff target
PARAMS = (0.0, 0.25, 0.5)  # Newmark, average acceleration
DT = 1e-5
NSVARS = 20


def start_job(folder, deck=DECK):
    """Job start from `deck` in `folder`, after ending any job before."""
    top.uexternaldb_iocontrol(3, 0, np.zeros(2), 0.0, 0, 0)
    eh.rsxerr(True)
    (folder / "out").mkdir(exist_ok=True)
    (folder / "job.inp").write_text(deck)
    jd.jobfilepath = str(folder / "job").ljust(256)
    jd.joboutdir = str(folder / "out").ljust(256)
    top.uexternaldb_iocontrol(0, 0, np.zeros(2), 0.0, 0, 0)
    assert eh.errstat == 0 and ld.nimp == 1


@pytest.fixture
def job(tmp_path):
    start_job(tmp_path)
    assert list(jd.stepid) == [0, 2, 3]
    yield
    top.uexternaldb_iocontrol(3, 0, np.zeros(2), 0.0, 0, 0)
    jd.jobfilepath = " " * 256
    jd.joboutdir = " " * 256
    eh.rsxerr(True)


# The same impact in other units: lengths, forces and masses L, Fo and M
# times their values in N, mm, t, with the second kept (M L / Fo = 1).
# The body acceleration 9.80665 is in mm/s^2 in the first set and m/s^2 in
# the other two.
UNITS = {"N-mm-t-s": (1.0, 1.0, 1.0), "m-s-t-kN": (1e-3, 1e-3, 1.0), "N-m-kg-s": (1e-3, 1.0, 1e3)}


def in_units(props, L, Fo, M):
    """Impactor properties given in N, mm, t, s in the units (L, Fo, M)."""
    assert M * L / Fo == pytest.approx(1.0, rel=1e-15)
    stress, energy = Fo / L**2, Fo * L
    factors = [stress, 1, stress, 1, energy, M, L, L, 1 / L, 1 / L, L, L]
    return [p * f for p, f in zip(props, factors)]


class Element:
    """One implicit impactor element between the ball (node 1, fixed) and the
    struck point (node 2), axis along z, on sensor 1."""

    def __init__(self, props=PROPS, jprops=(1, 0), params=PARAMS):
        self.svars = np.zeros(NSVARS)
        self.coords = np.asfortranarray([[0.0, 0.0], [0.0, 0.0], [-1.0, 0.0]])
        self.props = np.asfortranarray(props)
        self.jprops = np.array(jprops, np.int32)
        self.params = np.array(params)

    def call(self, kstep, kinc, time, w, dw, pnewdt=1.0, dt=DT, procedure=11):
        """One call at the step time `time` with the struck point at w, moved
        by dw in the increment; `procedure` 11 implicit dynamics, 1 static."""
        u = np.zeros(6)
        u[5] = w
        du = np.zeros((6, 1), order="F")
        du[5, 0] = dw
        z = np.zeros(6)
        out = top.uel_impact(self.svars, np.zeros(8), 1, self.props, self.coords, u, du, z, z, 0,
                             np.array([time, time]), dt, kstep, kinc, 1, self.params, 0,
                             np.zeros(1, np.int32), np.zeros(1), np.zeros((2, 1, 2), order="F"),
                             np.array([procedure, 1, 1, 0, 0], np.int32), np.zeros(1), pnewdt,
                             self.jprops, 0.0, np.array(imd.cprops[:, 0]))
        self.svars = out[2]
        imd.cprops[:, 0] = out[5]
        return out[4]


def point_load():
    """The spring's load: the record's force, nothing when marked not updated."""
    return max(imd.cprops[0, 0], 0.0)


def impact_increments(el, structure, kstep, dt, calls, order, predictor, load, settled, time_at="start",
                      most=2000):
    """The increments of an impact step as an implicit host runs them, until
    the ball has left (or `most`): job control around `calls` iterations per
    increment, or "converge" (until `settled(previous, last)` holds for the
    force the record holds, at most 60).  Each iteration calls the element
    with the structure's current displacement and solves the structure
    under `load()`, taken before or after the element (`order`); a
    predictor starts each increment at the previous increment's
    displacement increment; the step time is passed at the increment's
    start or end (`time_at`).  The structure (y, solve(load, dt),
    commit(load, dt)) ends each increment under the record's force.
    Returns the forces at the increment ends."""
    forces, step = [], 0.0
    for kinc in range(1, most):
        time = (kinc - 1 + (time_at == "end")) * dt
        top.uexternaldb_iocontrol(1, 0, np.array([time, time]), dt, kstep, kinc)
        start = structure.y
        now = start + (step if predictor else 0.0)
        seen = []
        for _ in range(60 if calls == "converge" else calls):
            if order == "before":
                force = load()
            el.call(kstep, kinc, time, now, now - start, dt=dt)
            if order == "after":
                force = load()
            now = structure.solve(force, dt)
            seen.append(imd.cprops[0, 0])
            if calls == "converge" and len(seen) > 1 and settled(seen[-2], seen[-1]):
                break
        structure.commit(point_load(), dt)
        step = structure.y - start
        top.uexternaldb_iocontrol(2, 0, np.array([time + dt, time + dt]), dt, kstep, kinc)
        forces.append(imd.cprops[0, 0])
        if max(forces) > 0.0 and forces[-1] == 0.0:
            break
    return np.array(forces)


def run_increment(el, kstep, kinc, time, w, spring=KSPRING):
    """Job control around two element calls, from the spring's displacement w
    at the start of the increment; returns the spring's displacement under
    the load the increment ends with and the pnewdt of the second call."""
    top.uexternaldb_iocontrol(1, 0, np.array([time, time]), DT, kstep, kinc)
    el.call(kstep, kinc, time, w, 0.0)  # first iteration: no motion yet
    w1 = point_load() / spring          # the structure under that load
    pnewdt = el.call(kstep, kinc, time, w1, w1 - w)
    w_end = point_load() / spring       # the converged structure
    top.uexternaldb_iocontrol(2, 0, np.array([time + DT, time + DT]), DT, kstep, kinc)
    return w_end, pnewdt


def test_ball_on_a_stiff_spring_follows_hertz(job):
    el = Element()
    # initialisation step: the record takes the ball
    w, _ = run_increment(el, 1, 1, 0.0, 0.0)
    rec = imd.cprops[:, 0]
    v0 = math.sqrt(2 * ENERGY / MASS)
    assert rec[3] == -GAP and rec[4] == pytest.approx(v0, rel=1e-15) and rec[6] == MASS
    # structural response: the unit test force displaces the spring by 1/K,
    # which the element keeps as the structural compliance
    w, pnewdt = run_increment(el, 2, 1, 0.0, w)
    assert pnewdt == 0.8 and el.svars[13] == pytest.approx(1 / KSPRING, rel=1e-12)
    assert el.svars[19] == 1.0  # sensor 1
    assert eh.errstat == 0
    # the impact: the spring starts unloaded, the ball at the gap
    w = 0.0
    forces, indents, velocities = [], [], []
    for kinc in range(1, 400):
        first_contact = not any(forces)
        w, _ = run_increment(el, 3, kinc, (kinc - 1) * DT, w)
        assert eh.errstat == 0
        rec = imd.cprops[:, 0]
        F, u = rec[0], rec[3]
        assert w == F / KSPRING
        if F > 0:
            # The Hertz law with the indentation between the ball after job
            # control's integration and the loaded spring.  In the increment
            # of first contact the element's first call has already loaded
            # the spring, which the second call counts once more: a
            # deviation of about 1.5 F / (K d), here below 1e-4.
            d = u - w
            assert F == pytest.approx(KHERTZ * d**1.5, rel=1e-3 if first_contact else 1e-8, abs=1e-6)
            assert rec[2] == pytest.approx((F / KHERTZ) ** (2 / 3), rel=1e-9)  # the record's indentation
        else:
            assert u <= w  # no force only while apart
        forces.append(F)
        indents.append(u - w)
        velocities.append(rec[4])
        if any(forces) and F == 0:
            break
    forces = np.array(forces)
    assert forces[-1] == 0.0 and np.count_nonzero(forces) > 50
    # the Hertzian impact on a (practically) rigid target
    dmax = (5 * MASS * v0**2 / (4 * KHERTZ)) ** 0.4
    assert max(indents) == pytest.approx(dmax, rel=0.02)
    assert forces.max() == pytest.approx(KHERTZ * dmax**1.5, rel=0.03)
    duration = DT * np.count_nonzero(forces > 0)
    assert duration == pytest.approx(2.94 * dmax / v0, rel=0.05)
    assert velocities[-1] == pytest.approx(-v0, rel=0.02)
    # job control kept the peak force and the peak indentation
    assert imd.cprops[13, 0] == forces.max() and imd.cprops[14, 0] == pytest.approx(max(indents), rel=1e-9)
    assert imd.cprops[15, 0] == 1.0  # rebound seen


def implicit_impact(props, jprops, spring):
    """The job of the ball on the spring: initialisation, the compliance
    under the unit test force, then the impact until the ball has left;
    returns the contact forces of the impact step."""
    el = Element(props, jprops)
    w, _ = run_increment(el, 1, 1, 0.0, 0.0, spring)
    run_increment(el, 2, 1, 0.0, w, spring)
    w, forces = 0.0, []
    for kinc in range(1, 400):
        w, _ = run_increment(el, 3, kinc, (kinc - 1) * DT, w, spring)
        forces.append(imd.cprops[0, 0])
        if max(forces) > 0.0 and forces[-1] == 0.0:
            break
    assert eh.errstat == 0
    return np.array(forces)


@pytest.mark.parametrize("selector", [0, 1, 6])
def test_stiffness_table_gives_the_same_impact_in_other_units(job, tmp_path, selector):
    """Force law 2 with the stiffness table (contact law 1) takes the
    exponent of the selector's stiffness law: 1.5 for the Hertz coefficient
    of the sphere (0, 1), a force per length^1.5, and 1 for the cylinder
    (6), a force per length.  The impact is then the same in N-mm-t-s and
    N-m-kg-s but for the body acceleration (0.15 % of the peak here), and
    for the sphere it is the Hertz impact of force law 1.  (With exponent 1
    the sphere peaked at 19,033 N in mm and 106,056 N in m.)"""
    props = PROPS[:7] + [10.0] + PROPS[8:]  # R2 = 10, the cylinder's half length
    peaks = {}
    for name in ("N-mm-t-s", "N-m-kg-s"):
        L, Fo, M = UNITS[name]
        scaled = in_units(props, L, Fo, M)
        start_job(tmp_path)
        table = implicit_impact(scaled, (2, selector, 1), KSPRING * Fo / L)
        peaks[name] = (table.max() / Fo, imd.cprops[14, 0] / L)
        if selector != 6:
            start_job(tmp_path)
            hertz = implicit_impact(scaled, (1, selector), KSPRING * Fo / L)
            np.testing.assert_allclose(table, hertz, rtol=1e-9, atol=1e-9 * hertz.max())
    np.testing.assert_allclose(peaks["N-mm-t-s"], peaks["N-m-kg-s"], rtol=3e-3)


# ---------------------------------------------------------------------------
# The explicit element against a fixed target (w = 0): per increment job
# control's operation 7, the element's internal-force call at the impactor's
# position where the increment starts, operation 2 (the integration).

V0 = math.sqrt(2 * ENERGY / MASS)
DMAX = (5 * MASS * V0**2 / (4 * KHERTZ)) ** 0.4
DCRIT = 0.05


def explicit_impact(dt, jprops, props=PROPS[:10] + [0.0, DCRIT], flags=None, impact_step=3):
    """The whole impact (by default without a gap); returns the contact
    forces and the velocity once the ball has left the target (`flags`
    receives the rebound flag after each increment)."""
    coords = np.zeros((1, 2, 3), order="F")
    coords[0, 0, 2] = 1.0
    z = np.zeros((1, 6), order="F")
    state = {}

    def internal_force(kstep, kinc, t):
        out = top.vuel_impact(18, np.array(props), np.array(jprops, np.int32), coords, z, z, z, z, 1,
                              np.array([1], np.int32), np.array([t, t]), 0.0, dt, dt, kstep, kinc,
                              np.array([17, 1, 2, 0, 0], np.int32), 1.0, np.zeros((1, 2, 1, 2)), 0, np.zeros(1),
                              np.array(imd.cprops[:, 0]), **state)
        state.update(svars=out[3], energy=out[4])
        imd.cprops[:, 0] = out[5]

    def increment(kstep, kinc, t):
        top.uexternaldb_iocontrol(7, 0, np.array([t, t]), dt, kstep, kinc)
        internal_force(kstep, kinc, t)
        top.uexternaldb_iocontrol(2, 0, np.array([t + dt, t + dt]), dt, kstep, kinc)
        return imd.cprops[0, 0]

    increment(1, 1, 0.0)  # initialisation: the ball at v0 on the target
    forces = []
    while not forces or forces[-1] > 0.0 or max(forces) == 0.0:
        forces.append(increment(impact_step, len(forces) + 1, len(forces) * dt))
        if flags is not None:
            flags.append(imd.cprops[15, 0])
    assert eh.errstat == 0
    return np.array(forces), imd.cprops[4, 0]


@pytest.mark.parametrize("dt, tol", [(1e-6, 1e-4), (1e-5, 1e-3), (1e-4, 1e-2)])
def test_central_difference_rebounds_at_the_impact_speed(job, dt, tol):
    """The central difference (the default scheme) carries the half-step
    velocity with the acceleration of the force of the same increment: an
    elastic impact gives back the impact speed, within 1 % even with about
    9 increments over the contact."""
    forces, v = explicit_impact(dt, (1, 0))
    assert imd.cprops[7:10, 0].tolist() == [-1, -1, -1]
    assert -v == pytest.approx(V0, rel=tol)
    assert imd.cprops[15, 0] == 1.0  # the rebound was seen


def test_central_difference_peak_force_is_hertz(job):
    forces, _ = explicit_impact(1e-6, (1, 0))
    assert forces.max() == pytest.approx(KHERTZ * DMAX**1.5, rel=5e-4)
    assert 1e-6 * np.count_nonzero(forces) == pytest.approx(2.94 * DMAX / V0, rel=5e-3)


def test_central_difference_with_the_unloading_law(job):
    """Tan-Sun unloading after the peak: the ball leaves with the energy
    stored under the unloading curve."""
    _, v = explicit_impact(1e-5, (2, 0))
    assert -v == pytest.approx(V0 * math.sqrt(5 / 7 * (DCRIT / DMAX) ** 0.4), rel=2e-3)


@pytest.mark.parametrize("dt, rebound, digits", [(1e-6, 1.0065, 4), (1e-5, 1.067, 3), (1e-4, 1.82, 2)])
def test_weighted_scheme_gains_energy_at_the_default_weight(job, dt, rebound, digits):
    """Scheme (-2, -2, -2) (4 integer properties, the last not 1) with the
    velocity weight 0.5 rebounds faster than it struck, at every step size
    (the numbers the element's documentation gives)."""
    _, v = explicit_impact(dt, (1, 0, 0, 0))
    assert imd.cprops[7:10, 0].tolist() == [-2, -2, -2] and imd.cprops[19, 0] == 0.5
    assert round(-v / V0, digits) == rebound


# A cylinder (selector 6) of radius 8 and length 20 against a target of
# E 9000, nu 0.3: its loading stiffness is that of the smallest force.
CYL = [E1, NU1, E2, 0.3, ENERGY, MASS, R1, 10.0, 0.0, 0.0, 0.0, DCRIT]
CYL_ESTAR = 1.0 / ((1 - NU1**2) / E1 + (1 - 0.3**2) / E2)
CYL_K = math.pi * 10.0 * CYL_ESTAR / (
    math.log(10.0 / math.sqrt(4 * (2.0**-52 / 20.0) * R1 / (math.pi * CYL_ESTAR))) + 1.886)


@pytest.mark.parametrize("selector, props, k", [(0, None, KHERTZ), (1, None, None), (6, CYL, CYL_K)])
def test_force_is_continuous_at_the_switch_to_the_unloading_law(job, selector, props, k):
    """Hertz loading, Tan-Sun unloading from the recorded peak: the force
    changes by no more than the loading law allows in one increment,
    1.5 k sqrt(d) v dt, also where the unloading law takes over."""
    dt = 1e-6
    props = props or PROPS[:10] + [0.0, DCRIT]
    if k is None:
        k = 4.0 / 3.0 / ((1 - NU1**2) / E1 + 1 / E2) * math.sqrt(R1)
    flags = []
    forces, v = explicit_impact(dt, (2, selector), props, flags)
    dmax = (5 * MASS * V0**2 / (4 * k)) ** 0.4
    assert imd.cprops[14, 0] == pytest.approx(dmax, rel=2e-3)  # the peak indentation is the loading law's
    j = flags.index(1.0) + 1  # the first increment of the unloading law
    assert abs(forces[j] - forces[j - 1]) <= 1.5 * k * math.sqrt(dmax) * V0 * dt
    assert 0 < -v < V0


def test_cylinder_rebound_is_the_energy_under_the_unloading_curve(job):
    """The cylinder leaves with the energy stored under the unloading curve
    from the recorded peak, Fm (dm - a0) / 3.5 (exponent 2.5), about 1,030
    mm/s here."""
    _, v = explicit_impact(1e-6, (2, 6), CYL)
    fm, dm = imd.cprops[13, 0], imd.cprops[14, 0]
    a0 = dm * (1 - (DCRIT / dm) ** 0.4)
    assert fm == pytest.approx(CYL_K * dm**1.5, rel=1e-3)
    assert -v == pytest.approx(math.sqrt(2 * fm * (dm - a0) / 3.5 / MASS), rel=5e-3)
    assert -v == pytest.approx(1030, rel=0.01)


def test_peak_force_starts_from_zero_in_any_force_unit(job, tmp_path):
    """In a job without a structural-response step the peak force (record
    slot 14) starts from 0 at the first impact increment, not from the
    sensor number 1 that job start leaves there: a 0.02 J strike that peaks
    at 0.7 kN unloads from its own peak in kN as in N (before, from 1 kN,
    43 % above it).  The same impact in m-s-t-kN and N-m-kg-s agrees to
    rounding; in N-mm-t-s the body acceleration is 1000 times smaller
    (about 4 % of this slow impact's peak)."""
    deck = DECK.replace("*Step, name=Response, ZQV_STRUCTRESPONSE\n*End Step\n", "")
    props = PROPS[:4] + [20.0, MASS] + PROPS[6:10] + [0.0, 0.005]
    got = {}
    for name, units in UNITS.items():
        start_job(tmp_path, deck)
        assert list(jd.stepid) == [0, 3]
        forces, _ = explicit_impact(1e-5, (2, 0), in_units(props, *units), impact_step=2)
        peak_force, peak_depth = imd.cprops[13:15, 0]
        assert peak_force == forces.max()  # the recorded peak is the impact's own
        got[name] = np.array([peak_force / units[1], peak_depth / units[0]])
    np.testing.assert_allclose(got["m-s-t-kN"], got["N-m-kg-s"], rtol=1e-9)
    np.testing.assert_allclose(got["N-mm-t-s"], got["m-s-t-kN"], rtol=0.06)


@pytest.mark.parametrize("selector", [0, 1])
def test_unloading_law_without_a_critical_indentation(job, tmp_path, selector):
    """With d_cr = 0 the permanent indentation is the peak indentation and
    nothing elastic is left to unload: once the rebound flag is set the ball
    leaves without force, the limit of a vanishing d_cr (whose unloading
    stiffness F_m / (d_m - a0)^p grows without bound).  Small critical
    indentations tend to it; before, d_cr = 0 gave NaN forces and a NaN exit
    velocity."""
    exits = {}
    for dcr in (1e-6, 1e-9, 1e-12, 0.0):
        start_job(tmp_path)
        flags = []
        forces, v = explicit_impact(1e-6, (2, selector), PROPS[:10] + [0.0, dcr], flags)
        assert np.isfinite(forces).all() and forces.min() >= 0.0 and np.isfinite(v)
        exits[dcr] = v
    j = flags.index(1.0) + 1
    assert not forces[j:].any()  # d_cr = 0: no force after the switch
    gaps = [abs(exits[d] - exits[0.0]) for d in (1e-6, 1e-9, 1e-12)]
    assert gaps == sorted(gaps, reverse=True) and gaps[-1] <= 1e-3 * abs(exits[0.0])
    assert exits[0.0] < 0.0  # leaving


# ---------------------------------------------------------------------------
# The implicit impact with the structure loaded through the impact load
# patch: per increment job control's increment start, element calls (the
# first with the structure where the increment started, du = 0, each later
# one with the structure under the load the previous call left), the
# distributed load `sldcollection.dsload` summed over the plate's points
# after every call, and the increment end.  The plate is four square
# elements of side L with 2 x 2 Gauss points around the sensor at their
# shared node, UNIFORM law; the initialisation step's loads learn the patch
# (the four elements), so the summed pressure is the record's force.  A
# massless spring of stiffness K carries the plate.

PLATE_K = 2e5  # N/mm


class Plate:
    def __init__(self, L):
        g, wg = np.polynomial.legendre.leggauss(2)
        self.points = [(np.array([(i + 0.5 + gx / 2) * L, (j + 0.5 + gy / 2) * L, 0.0]), 1 + 2 * i + j,
                        wx * wy / 4 * L * L)
                       for i in range(2) for j in range(2) for gx, wx in zip(g, wg) for gy, wy in zip(g, wg)]

    def load(self, kstep):
        total = 0.0
        for xyz, label, weight in self.points:
            alpha = _taviro.sldcollection.dsload(np.zeros(3), kstep, xyz, np.eye(3, order="F"), imd.cprops,
                                                 ld.dprops, elemid=label, overwrite_dprops=1)[0]
            total += alpha * weight
        return total


def plate_deck(L):
    return DECK.replace("0.0, 0.0, 0.0", f"{L!r}, {L!r}, 0.0")


def host_increment(el, plate, kstep, kinc, time, w, spring, calls=2):
    """Job control around `calls` element calls, the plate's load after
    each; returns the structure's displacement at the end."""
    top.uexternaldb_iocontrol(1, 0, np.array([time, time]), DT, kstep, kinc)
    now = w
    for _ in range(calls):
        el.call(kstep, kinc, time, now, now - w)
        now = plate.load(kstep) / spring
    top.uexternaldb_iocontrol(2, 0, np.array([time + DT, time + DT]), DT, kstep, kinc)
    return now


def hertz_on_a_spring(props, spring):
    """Peak force of a Hertz sphere on a massless spring from the energy
    balance (the weight's work along the approach included):
    m v0^2 / 2 + m g (d + F/K) = 2/5 k d^2.5 + F^2 / (2K), d = (F/k)^(2/3)."""
    from scipy.optimize import brentq
    e1, nu1, e2, nu2, energy, mass, radius = props[:7]
    k = 4.0 / 3.0 / ((1 - nu1**2) / e1 + (1 - nu2**2) / e2) * math.sqrt(radius)
    g = 9.80665

    def balance(f):
        d = (f / k) ** (2 / 3)
        return 0.4 * k * d**2.5 + f * f / (2 * spring) - energy - mass * g * (d + f / spring)

    return brentq(balance, 0.0, 1e3 * math.sqrt(2 * energy * spring), xtol=1e-14, rtol=1e-14)


def patch_impact(tmp_path, units):
    """The implicit impact loaded through the plate's load patch in `units`,
    two element calls per increment (the first at du = 0), until the ball
    has left; returns the forces, the number of marked calls, the
    properties and the spring stiffness in those units."""
    L, Fo, M = UNITS[units]
    props = in_units(PROPS[:10] + [0.0], L, Fo, M)  # the ball starts at the plate
    spring = PLATE_K * Fo / L
    start_job(tmp_path, plate_deck(L))
    ld.dprops[0, 0] = 2  # UNIFORM
    plate, el = Plate(L), Element(props)
    w = host_increment(el, plate, 1, 1, 0.0, 0.0, spring)  # initialisation: two learning passes
    assert ld.dprops[4, 0] == 1 and ld.dprops[7:11, 0] == pytest.approx(L / 2 * np.array(
        [1 - 1 / math.sqrt(3), 1 - 1 / math.sqrt(3), 1 + 1 / math.sqrt(3), 1 + 1 / math.sqrt(3)]), rel=1e-12)
    host_increment(el, plate, 2, 1, 0.0, w, spring)  # the unit test force
    assert el.svars[13] == pytest.approx(1 / spring, rel=1e-12)
    w, forces, marked = 0.0, [], 0
    for kinc in range(1, 400):
        time = (kinc - 1) * DT
        top.uexternaldb_iocontrol(1, 0, np.array([time, time]), DT, 3, kinc)
        now = w
        for call in range(2):
            el.call(3, kinc, time, now, now - w)
            force, load = imd.cprops[0, 0], plate.load(3)
            marked += force < 0.0
            assert load == (pytest.approx(force, rel=1e-12) if force > 0.0 else 0.0)
            now = load / spring
        w = now
        top.uexternaldb_iocontrol(2, 0, np.array([time + DT, time + DT]), DT, 3, kinc)
        forces.append(imd.cprops[0, 0])
        if max(forces) > 0.0 and forces[-1] == 0.0:
            break
    return forces, marked, props, spring


@pytest.mark.parametrize("units", ["N-mm-t-s", "N-m-kg-s"])
def test_impact_loaded_through_the_load_patch_keeps_the_energy(job, tmp_path, units):
    """The first call of an increment does not see the structure move and
    marks the force "not updated" (minus the previous force); the load
    patch applies nothing for it, so the next call takes the structure
    where it was.  The impact then follows the energy balance of a Hertz
    sphere on a massless spring: the peak force within 0.1 %, and the ball
    leaves with the energy it came with (before, the marker pulled the
    plate towards the ball: 19238 N for 17350 N, and 1 % faster)."""
    L, Fo, M = UNITS[units]
    forces, marked, props, spring = patch_impact(tmp_path, units)
    assert eh.errstat == 0 and marked > 50 and forces[-1] == 0.0
    assert max(forces) == pytest.approx(hertz_on_a_spring(props, spring), rel=1e-3)
    # the ball leaves with its energy, less the weight's work to where it is
    v0_sq = 2 * props[4] / props[5]
    u, v = imd.cprops[3:5, 0]
    assert -v == pytest.approx(math.sqrt(v0_sq + 2 * 9.80665 * u), rel=1e-4)
    assert max(forces) / Fo == pytest.approx(17350.3, rel=2e-3)


def test_impact_loaded_through_the_load_patch_alike_in_any_units(job, tmp_path):
    """The body acceleration is 9.80665 in the caller's length unit per
    second squared, so in metres the weight does a thousand times the work
    it does in millimetres: the one difference between the two impacts.
    Each peak force, over the energy balance with its own weight, and each
    exit speed, over the speed the weight's work leaves, come out alike in
    both units, as do the number of increments in contact."""
    seen = {}
    for units in ("N-mm-t-s", "N-m-kg-s"):
        L, Fo, M = UNITS[units]
        forces, marked, props, spring = patch_impact(tmp_path, units)
        u, v = imd.cprops[3:5, 0]
        exit_speed = math.sqrt(2 * props[4] / props[5] + 2 * 9.80665 * u)
        seen[units] = (max(forces) / hertz_on_a_spring(props, spring), -v / exit_speed,
                       np.count_nonzero(np.array(forces) > 0.0))
        assert eh.errstat == 0
    (peak_mm, speed_mm, n_mm), (peak_m, speed_m, n_m) = seen.values()
    assert peak_m == pytest.approx(peak_mm, abs=5e-5) and speed_m == pytest.approx(speed_mm, abs=2e-5)
    assert n_m == n_mm


# ---------------------------------------------------------------------------
# The converged force does not depend on how the host iterates.  Hosts vary
# the number of equilibrium iterations (a fixed count, or until the contact
# force stops changing), a predictor (the previous increment's displacement
# increment extrapolated) and whether the load routine runs before or after
# the element within an iteration.  The structure is the plate's load patch
# on a massless spring (a linear structure, solved exactly at every
# iteration) or on a mass held by the spring (Newmark, average
# acceleration).  Whatever the host, its iterations end at the coupled
# solution of impactor and structure.


class Spring:
    """The plate's support: m y'' + K y = P by Newmark (beta 1/4, gamma
    1/2), or y = P / K without mass; `solve` gives the displacement at the
    increment's end under the load P, `commit` ends the increment."""

    def __init__(self, stiffness, mass=0.0):
        self.m, self.k = mass, stiffness
        self.y = self.v = self.a = 0.0

    def solve(self, load, dt=DT):
        if self.m == 0.0:
            return load / self.k
        h = 0.25 * dt * dt
        base = self.y + dt * self.v + 0.25 * dt * dt * self.a
        return (load + self.m * base / h) / (self.m / h + self.k)

    def commit(self, load, dt=DT):
        y = self.solve(load, dt)
        if self.m != 0.0:
            a = (y - (self.y + dt * self.v + 0.25 * dt * dt * self.a)) / (0.25 * dt * dt)
            self.v += 0.5 * dt * (self.a + a)
            self.a = a
        self.y = y


def host_impact(tmp_path, calls, order, predictor, spring, units="N-mm-t-s", unloading=False):
    """The job of the ball (starting at the plate) on the plate's patch over
    `spring`: job start, initialisation (the patch learnt), the structural
    response with its compliance measurement, then the impact until the
    ball has left.  `calls`: iterations per increment, or "converge" (until
    the force the record holds stops changing, at most 60).  Returns the
    forces at the increment ends and the ball's record at the end, in
    `units`.  `unloading`: force law 2 with the Tan-Sun unloading law after
    the rebound (critical indentation DCRIT), else the Hertz law."""
    L, Fo, M = UNITS[units]
    props = in_units(PROPS[:10] + [0.0, DCRIT], L, Fo, M)[:12 if unloading else 11]
    start_job(tmp_path, plate_deck(L))
    ld.dprops[0, 0] = 2  # UNIFORM
    plate, el = Plate(L), Element(props, (2, 1, 0) if unloading else (1, 0))
    host_increment(el, plate, 1, 1, 0.0, 0.0, spring.k)  # initialisation: two learning passes
    # the structural response: the unit test force on the structure at rest
    top.uexternaldb_iocontrol(1, 0, np.zeros(2), DT, 2, 1)
    el.call(2, 1, 0.0, 0.0, 0.0)
    y = spring.solve(plate.load(2))
    el.call(2, 1, 0.0, y, y)
    top.uexternaldb_iocontrol(2, 0, np.array([DT, DT]), DT, 2, 1)
    assert el.svars[13] == pytest.approx(spring.solve(1.0), rel=1e-12)
    forces = impact_increments(el, spring, 3, DT, calls, order, predictor, lambda: plate.load(3),
                               lambda old, new: new > 0.0 and new == pytest.approx(old, rel=1e-12, abs=1e-9 * Fo),
                               most=400)
    assert eh.errstat == 0
    return forces, imd.cprops[:, 0].copy(), props


# (calls, order, predictor): the hosts whose converged force the element
# once missed (a 2-call host with the load after the element and no
# predictor, and a host iterating to convergence with the load first, got
# it right already; they are among the hosts compared below).
MISSED_HOSTS = [(3, "after", False), (4, "after", False), (8, "after", False),
                (2, "after", True), (3, "after", True), (4, "after", True), (8, "after", True),
                ("converge", "after", False), ("converge", "after", True), ("converge", "before", True)]
HOSTS = [(2, "after", False), ("converge", "before", False)] + MISSED_HOSTS


@pytest.mark.parametrize("calls, order, predictor", MISSED_HOSTS)
def test_any_host_converges_to_the_hertz_impact_on_a_spring(job, tmp_path, calls, order, predictor):
    """Peak force within 0.1 % of the energy balance of a Hertz sphere on a
    massless spring (17,350.3 N), and the ball leaves with its energy less
    the weight's work, within 0.01 %.  Before, the third call took as the
    structure's displacement without the contact force the displacement the
    second call's force caused (-9.3 %), and a predictor's first call one
    that held the previous increment's force (-7.7 %)."""
    forces, rec, props = host_impact(tmp_path, calls, order, predictor, Spring(PLATE_K))
    assert forces[-1] == 0.0 and np.count_nonzero(forces > 0.0) > 50
    assert forces.max() == pytest.approx(hertz_on_a_spring(props, PLATE_K), rel=1e-3)
    assert forces.max() == pytest.approx(17350.3, rel=1e-3)
    u, v = rec[3:5]
    assert -v == pytest.approx(math.sqrt(2 * props[4] / props[5] + 2 * 9.80665 * u), rel=1e-4)


def plate_with_mass_peak(props, mass, stiffness):
    """Peak contact force of the ball (Hertz contact, weight 9.80665) on the
    mass held by the spring, by solve_ivp of the coupled system."""
    from scipy.integrate import solve_ivp
    e1, nu1, e2, nu2, _, m, radius = props[:7]
    k = 4.0 / 3.0 / ((1 - nu1**2) / e1 + (1 - nu2**2) / e2) * math.sqrt(radius)
    v0 = math.sqrt(2 * props[4] / m)

    def rhs(_t, s):
        force = k * max(s[0] - s[2], 0.0) ** 1.5
        return [s[1], 9.80665 - force / m, s[3], (force - stiffness * s[2]) / mass]

    sol = solve_ivp(rhs, (0.0, 2e-3), [0.0, v0, 0.0, 0.0], method="DOP853", rtol=1e-11, atol=1e-14,
                    max_step=1e-7, dense_output=True)
    t = np.linspace(0.0, 2e-3, 400001)
    y = sol.sol(t)
    return (k * np.maximum(y[0] - y[2], 0.0) ** 1.5).max()


PLATE_MASS = 5e-4  # t


def test_any_host_converges_to_the_impact_on_a_plate_with_mass(job, tmp_path):
    """The plate with mass: every host's peak force within 1 % of the ODE
    solution of the coupled system, and the hosts within 1e-6 of one
    another (before, a predictor moved the peak force by 6e-5)."""
    peaks = {}
    for calls, order, predictor in HOSTS:
        forces, rec, props = host_impact(tmp_path, calls, order, predictor, Spring(PLATE_K, PLATE_MASS))
        assert forces[-1] == 0.0
        peaks[calls, order, predictor] = forces.max()
    ref = plate_with_mass_peak(props, PLATE_MASS, PLATE_K)
    for host, peak in peaks.items():
        assert peak == pytest.approx(ref, rel=1e-2), host
    values = np.array(list(peaks.values()))
    assert values.max() / values.min() - 1.0 < 1e-6, peaks


@pytest.mark.parametrize("calls, order, predictor", [(3, "after", True), ("converge", "before", True)])
def test_any_host_gives_the_same_impact_in_other_units(job, tmp_path, calls, order, predictor):
    """In N, m, kg, s the weight does a thousand times the work it does in
    N, mm, t, s: each peak force over the energy balance with its own weight
    and each exit speed over the speed its weight leaves come out alike."""
    seen = {}
    for units in ("N-mm-t-s", "N-m-kg-s"):
        L, Fo, M = UNITS[units]
        forces, rec, props = host_impact(tmp_path, calls, order, predictor, Spring(PLATE_K * Fo / L), units)
        exit_speed = math.sqrt(2 * props[4] / props[5] + 2 * 9.80665 * rec[3])
        seen[units] = (forces.max() / hertz_on_a_spring(props, PLATE_K * Fo / L), -rec[4] / exit_speed)
    (peak_mm, speed_mm), (peak_m, speed_m) = seen.values()
    assert peak_m == pytest.approx(peak_mm, abs=5e-5) and speed_m == pytest.approx(speed_mm, abs=2e-5)
    assert peak_mm == pytest.approx(1.0, abs=1e-3) and speed_mm == pytest.approx(1.0, abs=1e-4)


def test_any_host_rebounds_alike_under_the_unloading_law(job, tmp_path):
    """Force law 2 with the Tan-Sun unloading law after the rebound, whose
    exponent 2.5 needs the element to hold the record's peak force: every
    host of the table ends at the 2-call host's peak force and exit speed
    (within 1e-9), although the calls of a host that calls the load first
    approach each increment's force from above.  Before, 3 calls lost 8.7 %
    of the peak and left 18 % faster."""
    runs = {host: host_impact(tmp_path, *host, Spring(PLATE_K), unloading=True) for host in HOSTS}
    peak, speed = runs[2, "after", False][0].max(), runs[2, "after", False][1][4]
    for host, (forces, rec, _) in runs.items():
        assert rec[15] == 1.0 and forces[-1] == 0.0  # through the rebound
        assert forces.max() == pytest.approx(peak, rel=1e-9), host
        assert rec[4] == pytest.approx(speed, rel=1e-9), host


def test_hosts_agree_on_the_spring(job, tmp_path):
    """The massless spring: every host of the table, the ones right before
    included, gives the same peak force within 1e-6, within 0.1 % of the
    energy balance, and the same exit speed within 1e-6."""
    runs = {host: host_impact(tmp_path, *host, Spring(PLATE_K)) for host in HOSTS}
    peaks = {host: forces.max() for host, (forces, _, _) in runs.items()}
    speeds = np.array([rec[4] for _, rec, _ in runs.values()])
    values = np.array(list(peaks.values()))
    assert values.max() / values.min() - 1.0 < 1e-6, peaks
    assert speeds.min() / speeds.max() - 1.0 < 1e-6  # (negative speeds)
    props = runs[HOSTS[0]][2]
    np.testing.assert_allclose(values, hertz_on_a_spring(props, PLATE_K), rtol=1e-3)


# ---------------------------------------------------------------------------
# Restarts.  A restart runs in a new process: the host starts the job again
# (implicit: operation 4; explicit: code 0, it has no restart code), which
# rebuilds the impactor records from the deck, and restores what it owns,
# the element states and the structure.  The interrupted process is played
# by ending the job (the end frees the shared state, as a new process
# starts without it).  The impactor's mass, speed and motion lived only in
# the records, so an impact cannot go on from a restart after the
# initialisation step: job control says so at the first increment start of
# a structural-response or impact step after it.

RESTART_TEXT = "Impactor records were rebuilt at a restart; the impact cannot continue"
PLAN = [(1, 2), (2, 2), (3, 400)]  # initialisation, structural response, impact: (step, increments)


def error_record():
    """The error code, with its message when there is one."""
    code = int(eh.errstat)
    return (code, bytes(eh.errstring).decode().rstrip(" \x00") if code else "")


def implicit_plate_job(restart_after=None):
    """The implicit impact on the plate through the plan, restarting after
    the increment `restart_after` = (step, increment); returns the forces of
    the impact step, the record, the element state and the error record
    after every increment start (the run stops at the first error)."""
    plate, el = Plate(1.0), Element(PROPS[:10] + [0.0])
    w, forces, starts = 0.0, [], {}
    for kstep, count in PLAN:
        for kinc in range(1, count + 1):
            time = (kinc - 1) * DT
            top.uexternaldb_iocontrol(1, 0, np.array([time, time]), DT, kstep, kinc)
            starts[kstep, kinc] = error_record()
            if eh.errstat != 0:
                return forces, imd.cprops[:, 0].copy(), el.svars.copy(), starts
            now = w
            for _ in range(2):
                el.call(kstep, kinc, time, now, now - w)
                now = plate.load(kstep) / PLATE_K
            w = now
            top.uexternaldb_iocontrol(2, 0, np.array([time + DT, time + DT]), DT, kstep, kinc)
            if kstep == 3:
                forces.append(imd.cprops[0, 0])
            if (kstep, kinc) == restart_after:
                top.uexternaldb_iocontrol(3, 0, np.zeros(2), 0.0, 0, 0)  # the process ends
                top.uexternaldb_iocontrol(4, 0, np.zeros(2), 0.0, 0, 0)  # the restart
                assert eh.errstat == 0 and ld.nimp == 1
                ld.dprops[0, 0] = 2  # the script sets the load law again
            if kstep == 3 and max(forces) > 0.0 and forces[-1] == 0.0:
                break
    return np.array(forces), imd.cprops[:, 0].copy(), el.svars.copy(), starts


@pytest.mark.parametrize("restart_after, refused_at", [
    ((1, 1), None),     # between the increments of the initialisation step
    ((1, 2), (2, 1)),   # after the initialisation step
    ((2, 1), (2, 2)),   # during the structural-response step
    ((3, 30), (3, 31)),  # during the impact
])
def test_implicit_restart(job, tmp_path, restart_after, refused_at):
    start_job(tmp_path, plate_deck(1.0))
    ld.dprops[0, 0] = 2
    forces, record, svars, starts = implicit_plate_job()
    assert set(v for v in starts.values()) == {(0, "")}
    assert forces.max() == pytest.approx(hertz_on_a_spring(PROPS[:10] + [0.0], PLATE_K), rel=1e-3)
    start_job(tmp_path, plate_deck(1.0))
    ld.dprops[0, 0] = 2
    got = implicit_plate_job(restart_after)
    if refused_at is None:  # the initialisation step loads the impactor again: the same run to the bit
        np.testing.assert_array_equal(got[0], forces)
        np.testing.assert_array_equal(got[1], record)
        np.testing.assert_array_equal(got[2], svars)
        assert set(v for v in got[3].values()) == {(0, "")}
    else:
        assert list(got[3]) == list(starts)[:list(starts).index(refused_at) + 1]
        assert got[3].pop(refused_at) == (-3, RESTART_TEXT)
        assert set(v for v in got[3].values()) == {(0, "")}


def explicit_job(dt, restart_after=None, plan=((1, 2), (2, 4000))):
    """The explicit impact on the fixed target through the explicit
    job-control codes, the steps and their increments in `plan` (the last
    the impact), restarting with code 0 after the increment
    `restart_after`; returns the forces, the record, the element state and
    the error record after every set-up (code 2)."""
    coords = np.zeros((1, 2, 3), order="F")
    coords[0, 0, 2] = 1.0
    z = np.zeros((1, 6), order="F")
    props, jprops = PROPS[:10] + [0.0, DCRIT], np.array([1, 0], np.int32)
    state, forces, setups = {}, [], {}

    def code(k, kstep, kinc, t):
        top.vexternaldb_iocontrol(k, np.array([0, 0, kstep, kinc], np.int32), np.array([t, t, dt]))

    hit = plan[-1][0]
    for kstep, count in plan:
        for kinc in range(1, count + 1):
            t = (kinc - 1) * dt
            code(2, kstep, kinc, t)
            setups[kstep, kinc] = error_record()
            if eh.errstat != 0:
                return np.array(forces), imd.cprops[:, 0].copy(), state, setups
            out = top.vuel_impact(18, np.array(props), jprops, coords, z, z, z, z, 1, np.array([1], np.int32),
                                  np.array([t, t]), 0.0, dt, dt, kstep, kinc, np.array([17, 1, 2, 0, 0], np.int32),
                                  1.0, np.zeros((1, 2, 1, 2)), 0, np.zeros(1), np.array(imd.cprops[:, 0]), **state)
            state.update(svars=out[3], energy=out[4])
            imd.cprops[:, 0] = out[5]
            code(4, kstep, kinc, t + dt)
            if kstep == hit:
                forces.append(imd.cprops[0, 0])
            if (kstep, kinc) == restart_after:
                code(6, kstep, kinc, t + dt)  # the process ends
                code(0, 0, 0, 0.0)            # the restart: the explicit start again
                assert eh.errstat == 0 and ld.nimp == 1
            if kstep == hit and max(forces) > 0.0 and forces[-1] == 0.0:
                break
    return np.array(forces), imd.cprops[:, 0].copy(), state, setups


@pytest.mark.parametrize("plan, restart_after, refused_at", [
    (((1, 2), (2, 4000)), (1, 1), None),          # between the increments of the initialisation step
    (((1, 2), (2, 4000)), (1, 2), (2, 1)),        # after the initialisation step
    (((1, 2), (2, 4000)), (2, 100), (2, 101)),    # during the impact
    (((1, 2), (2, 3), (3, 4000)), (2, 1), (2, 2)),  # during a structural-response step
])
def test_explicit_restart(job, tmp_path, plan, restart_after, refused_at):
    deck = DECK if len(plan) == 3 else DECK.replace("*Step, name=Response, ZQV_STRUCTRESPONSE\n*End Step\n", "")
    start_job(tmp_path, deck)
    forces, record, state, setups = explicit_job(1e-6, plan=plan)
    assert set(setups.values()) == {(0, "")} and forces.max() == pytest.approx(KHERTZ * DMAX**1.5, rel=5e-4)
    start_job(tmp_path, deck)
    got = explicit_job(1e-6, restart_after, plan)
    if refused_at is None:
        np.testing.assert_array_equal(got[0], forces)
        np.testing.assert_array_equal(got[1], record)
        for name in ("svars", "energy"):
            np.testing.assert_array_equal(got[2][name], state[name])
        assert set(got[3].values()) == {(0, "")}
    else:
        assert list(got[3]) == list(setups)[:list(setups).index(refused_at) + 1]
        assert got[3].pop(refused_at) == (-3, RESTART_TEXT)
        assert set(got[3].values()) == {(0, "")}


def test_restart_without_an_initialisation_step_or_sensors(job, tmp_path):
    """Nothing to lose: a job whose plan has no initialisation step before
    the impact, or no sensor, records nothing at a restart; a start
    (operation 0) is no restart."""
    plain = DECK.replace("*Step, name=Init, ZQV_INITIALIZATION\n*End Step\n", "")
    no_sensor = DECK.replace(", ZQV_SENSORELEMENT", "")
    for deck, lop in [(plain, 4), (no_sensor, 4), (DECK, 0)]:
        top.uexternaldb_iocontrol(3, 0, np.zeros(2), 0.0, 0, 0)
        (tmp_path / "job.inp").write_text(deck)
        top.uexternaldb_iocontrol(lop, 0, np.zeros(2), 0.0, 0, 0)
        for kstep in range(1, int(jd.nsteps) + 1):
            top.uexternaldb_iocontrol(1, 0, np.zeros(2), DT, kstep, 1)
            top.uexternaldb_iocontrol(2, 0, np.zeros(2), DT, kstep, 1)
        assert eh.errstat == 0
    # a restart reported once, at the first structural-response or impact
    # step; the end of the job clears the mark
    for lop, want in [(4, -3), (3, 0)]:
        top.uexternaldb_iocontrol(3, 0, np.zeros(2), 0.0, 0, 0)
        top.uexternaldb_iocontrol(4, 0, np.zeros(2), 0.0, 0, 0)
        if lop == 3:
            top.uexternaldb_iocontrol(3, 0, np.zeros(2), 0.0, 0, 0)
            top.uexternaldb_iocontrol(0, 0, np.zeros(2), 0.0, 0, 0)
        top.uexternaldb_iocontrol(1, 0, np.zeros(2), DT, 3, 1)
        assert eh.errstat == want
        eh.rsxerr(True)
        top.uexternaldb_iocontrol(1, 0, np.zeros(2), DT, 3, 2)
        top.uexternaldb_iocontrol(1, 0, np.zeros(2), DT, 2, 1)
        assert eh.errstat == 0


# ---------------------------------------------------------------------------
# Cutbacks.  A host that does not converge discards the attempt and repeats
# the increment from the same start with a smaller time increment,
# restoring what it owns: the element state and the structure.  The
# impactor record is job control's: the increment start (operation 1) puts
# it back to the start of the increment, so it has to come before every
# attempt, the repeated one too.  Here every attempt begins with a
# predicted structural displacement (extrapolated from the last two
# increments), and an attempt over 2 dt is cut back to dt.


def cutback_run(jprops, cuts, start_again=True):
    """The implicit impact on the plate spring, increments of DT, where each
    increment in `cuts` is first tried over 2 DT and discarded; returns the
    forces, the record and the element state at the end."""
    el = Element(PROPS + [DCRIT], jprops)
    w, _ = run_increment(el, 1, 1, 0.0, 0.0, PLATE_K)
    run_increment(el, 2, 1, 0.0, w, PLATE_K)

    def attempt(kinc, time, dt, w, w_prev, start):
        if start:
            top.uexternaldb_iocontrol(1, 0, np.array([time, time]), dt, 3, kinc)
        now = w + (w - w_prev) * dt / DT  # the predictor
        for _ in range(3):
            el.call(3, kinc, time, now, now - w, dt=dt)
            now = point_load() / PLATE_K
        return now

    w = w_prev = 0.0
    forces = []
    for kinc in range(1, 400):
        time = (kinc - 1) * DT
        if kinc in cuts:
            saved = el.svars.copy()
            attempt(kinc, time, 2 * DT, w, w_prev, True)
            el.svars = saved  # discarded: the element state and the structure as they were
        w, w_prev = attempt(kinc, time, DT, w, w_prev, start_again or kinc not in cuts), w
        top.uexternaldb_iocontrol(2, 0, np.array([time + DT, time + DT]), DT, 3, kinc)
        forces.append(imd.cprops[0, 0])
        if max(forces) > 0.0 and forces[-1] == 0.0:
            break
    assert eh.errstat == 0
    return np.array(forces), imd.cprops[:, 0].copy(), el.svars.copy()


@pytest.mark.parametrize("jprops", [(1, 0), (2, 1, 0)])
def test_a_cut_back_increment_started_again_is_the_run_without_the_attempt(job, tmp_path, jprops):
    """With the increment start before the repeated attempt the run is the
    run on the same time grid without the discarded attempts, to the bit,
    with the Hertz law and with the Tan-Sun unloading law after the rebound
    (cuts while loading, near the peak and while unloading).  Without it
    the repeated attempt's first call starts from the force the discarded
    one left in the record; the calls after it take the structure's
    displacement without the contact force afresh, so the repeated
    attempt's iterations still end at the run's forces."""
    plain = cutback_run(jprops, ())
    assert 50 < len(plain[0]) < 200 and plain[1][15] == 1.0  # through the rebound
    cuts = (3, 20, 40, 41, 70, len(plain[0]) - 5)
    for start in (True, False):
        start_job(tmp_path)
        got = cutback_run(jprops, cuts, start)
        if start:
            assert [np.array_equal(a, b) for a, b in zip(got, plain)] == [True] * 3
        else:
            np.testing.assert_allclose(got[0], plain[0], rtol=1e-12, atol=1e-9 * plain[0].max())


# ---------------------------------------------------------------------------
# The first increment of the impact: every call takes the structural
# displacement w from the elongation it sees less c_s times the force the
# record holds, as in the later increments.  Job control clears the force
# at the increment start, so the first call sees the structure as the
# increment began; with a linear structure the calls that follow see the
# same w, whatever number of calls the host makes and whether it passes
# each call the state the previous one returned or starts every iteration
# from the state at the increment start.


@pytest.mark.parametrize("convention", ["passed on", "from the increment start"])
@pytest.mark.parametrize("calls", [1, 2, 3, 5])
def test_first_increment_does_not_depend_on_the_calls(job, tmp_path, convention, calls):
    from scipy.optimize import brentq

    def run(calls, convention):
        start_job(tmp_path)
        el = Element(PROPS[:10] + [0.0])  # the ball starts at the structure
        w, _ = run_increment(el, 1, 1, 0.0, 0.0, PLATE_K)
        run_increment(el, 2, 1, 0.0, w, PLATE_K)
        w, forces, first = 0.0, [], []
        for kinc in range(1, 400):
            time = (kinc - 1) * DT
            top.uexternaldb_iocontrol(1, 0, np.array([time, time]), DT, 3, kinc)
            start, now = el.svars.copy(), w
            for _ in range(calls if kinc == 1 else 2):
                if convention != "passed on":
                    el.svars = start.copy()
                el.call(3, kinc, time, now, now - w)
                if kinc == 1:
                    first.append(imd.cprops[0, 0])
                now = point_load() / PLATE_K
            w = now
            top.uexternaldb_iocontrol(2, 0, np.array([time + DT, time + DT]), DT, 3, kinc)
            forces.append(imd.cprops[0, 0])
            if max(forces) > 0.0 and forces[-1] == 0.0:
                break
        assert eh.errstat == 0
        return first, np.array(forces), imd.cprops[:, 0].copy(), el.svars[13]

    first, forces, record, cs = run(calls, convention)
    # every call of the first increment: the Hertz force F = k (D - c F)^1.5
    # with the structure where the increment began (w = 0), D the ball's
    # advance over dt, c the impactor's and the structure's compliances
    v0 = math.sqrt(2 * ENERGY / MASS)
    beta = PARAMS[1]
    D = DT * v0 + 0.5 * DT**2 * 9.80665
    c = beta * DT**2 / MASS + cs
    hertz = brentq(lambda f: KHERTZ * max(D - c * f, 0.0) ** 1.5 - f, 0.0, D / c, xtol=1e-14, rtol=1e-14)
    assert len(first) == calls and first == [first[0]] * calls
    assert first[0] == pytest.approx(hertz, rel=1e-9) and round(first[0], 3) == 116.457
    # and the whole impact is the one with a single call in the first increment
    _, once, once_record, _ = run(1, "passed on")
    np.testing.assert_array_equal(forces, once)
    np.testing.assert_array_equal(record, once_record)


def test_an_increment_0_call_does_not_set_the_first_increments_w(job):
    """A call with increment number 0 that sees the structure move stores
    its elongation in state 15 as before; the first increment's calls take
    w from the elongation they see (the record holds no force at the
    increment's first call): F = k (D - w - c F)^1.5 with w the structure
    where the call sees it, at rest or still displaced.  Before, state 15
    set w, and the structure at rest met a force against 2e-3 of
    indentation that was not there."""
    from scipy.optimize import brentq
    el = Element(PROPS[:10] + [0.0])
    w, _ = run_increment(el, 1, 1, 0.0, 0.0, PLATE_K)
    run_increment(el, 2, 1, 0.0, w, PLATE_K)
    w0 = 2e-3
    top.uexternaldb_iocontrol(1, 0, np.zeros(2), DT, 3, 0)
    el.call(3, 0, 0.0, w0, w0)
    assert imd.cprops[0, 0] == 0.0 and el.svars[14] == el.svars[17] == w0
    D = DT * math.sqrt(2 * ENERGY / MASS) + 0.5 * DT**2 * 9.80665
    c = PARAMS[1] * DT**2 / MASS + el.svars[13]
    for seen in (0.0, w0):
        top.uexternaldb_iocontrol(1, 0, np.zeros(2), DT, 3, 1)  # clears the force
        el.call(3, 1, 0.0, seen, 0.0)
        hertz = brentq(lambda f: KHERTZ * max(D - seen - c * f, 0.0) ** 1.5 - f, 0.0, D / c, xtol=1e-14,
                       rtol=1e-14)
        assert imd.cprops[0, 0] == pytest.approx(hertz, rel=1e-9) and el.svars[14] == w0
    assert eh.errstat == 0


# ---------------------------------------------------------------------------
# A host's impact on a structure with mass under HHT-alpha, against the
# coupled solution.  Steps of kinds initialisation, structural response, a
# quasi-static step that moves the structure's support, and the impact.
# The structure is a mass held by a spring, M y'' + K (y - s) = P, s the
# support the quasi-static step sets, integrated by the host with the
# HHT-alpha scheme of the impact (the record's force as a point load P).
# The coupled reference integrates impactor and structure by the same
# scheme, solving the contact force of each increment exactly (brentq on
# the Hertz law with the impactor and the structure both responding).

HHT_ALPHA = -0.05
HHT = (HHT_ALPHA, (1 - HHT_ALPHA) ** 2 / 4, 0.5 - HHT_ALPHA)
STRUCTURE_M, STRUCTURE_K = 2e-4, 2e4
QUASI_DECK = DECK.replace("*Step, name=Hit", "*Step, name=Settle\n*End Step\n*Step, name=Hit")


class HHTStructure:
    """M y'' + K (y - s) = P by HHT-alpha: M a1 + (1 + alpha) (K (y1 - s) - P1)
    - alpha (K (y0 - s) - P0) = 0 with Newmark's beta and gamma."""

    def __init__(self, mass=STRUCTURE_M, stiffness=STRUCTURE_K, params=HHT):
        self.m, self.k, (self.alpha, self.beta, self.gamma) = mass, stiffness, params
        self.y = self.v = self.a = self.p = self.s = 0.0

    def _newmark(self, dt):
        return self.y + dt * self.v + (0.5 - self.beta) * dt * dt * self.a, self.beta * dt * dt

    def compliance(self, dt):
        """Displacement per unit load P1 over one increment."""
        return (1 + self.alpha) / (self.m / (self.beta * dt * dt) + (1 + self.alpha) * self.k)

    def free(self, dt):
        """Displacement at the increment end without load P1."""
        base, h = self._newmark(dt)
        rhs = self.m * base / h + (1 + self.alpha) * self.k * self.s + self.alpha * (
            self.k * (self.y - self.s) - self.p)
        return rhs / (self.m / h + (1 + self.alpha) * self.k)

    def solve(self, load, dt):
        return self.free(dt) + self.compliance(dt) * load

    def commit(self, load, dt):
        y = self.solve(load, dt)
        base, h = self._newmark(dt)
        a = (y - base) / h
        self.v += dt * ((1 - self.gamma) * self.a + self.gamma * a)
        self.y, self.a, self.p = y, a, load


def coupled_impact(props, move, dt, params=HHT):
    """Forces at the increment ends and the exit speed of the Hertz sphere
    on the structure whose support has moved by `move`, impactor and
    structure integrated together by HHT-alpha, the force of every
    increment the root of F = k (D - c F)^1.5, D the impactor's advance
    without contact force over the structure's displacement without it,
    c the two compliances."""
    from scipy.optimize import brentq
    e1, nu1, e2, nu2, energy, m, radius = props[:7]
    k = 4.0 / 3.0 / ((1 - nu1**2) / e1 + (1 - nu2**2) / e2) * math.sqrt(radius)
    alpha, beta, gamma = params
    g = 9.80665
    u, v, acc, force = 0.0, math.sqrt(2 * energy / m), g, 0.0
    structure = HHTStructure(params=params)
    structure.s = structure.y = move
    cp = (1 + alpha) * beta * dt * dt / m
    forces = []
    for _ in range(100000):
        upred = u + dt * v + (0.5 - beta) * dt * dt * acc + beta * dt * dt * g + alpha * beta * dt * dt * force / m
        D = upred - structure.free(dt)
        c = cp + structure.compliance(dt)
        new = brentq(lambda f: k * max(D - c * f, 0.0) ** 1.5 - f, 0.0, D / c, xtol=1e-300, rtol=1e-15) \
            if D > 0.0 else 0.0
        a1 = g - ((1 + alpha) * new - alpha * force) / m
        u = upred - cp * new
        v += dt * ((1 - gamma) * acc + gamma * a1)
        acc, force = a1, new
        structure.commit(new, dt)
        forces.append(new)
        if max(forces) > 0.0 and new == 0.0:
            return np.array(forces), v
    raise AssertionError("the impact does not end")


def hht_host_impact(tmp_path, dt, move, measured_at, calls, order, predictor, time_at, gap=0.0):
    """The host's job on the structure, increments of dt, the ball starting
    `gap` short of it: initialisation,
    the structural response measuring c_s over one increment of
    `measured_at` times the impact's, the quasi-static step moving the support (and the structure)
    by `move`, then the impact with `calls` iterations per increment (or
    "converge": until the force stops changing), the load solved before or
    after the element (`order`), a predictor (the previous increment's
    displacement increment) or none, and the step time passed at the
    increment's start or end (`time_at`).  Returns the forces at the
    increment ends and the exit speed."""
    start_job(tmp_path, QUASI_DECK)
    assert list(jd.stepid) == [0, 2, 1, 3]
    el = Element(PROPS[:10] + [-gap], params=HHT)
    structure = HHTStructure()
    top.uexternaldb_iocontrol(1, 0, np.zeros(2), dt, 1, 1)
    el.call(1, 1, 0.0, 0.0, 0.0, dt=dt)
    top.uexternaldb_iocontrol(2, 0, np.array([dt, dt]), dt, 1, 1)
    # the unit test force on the structure at rest; the measuring increment
    # is repeated (pnewdt < 1) without the test force: the structure stays
    dm = measured_at * dt
    top.uexternaldb_iocontrol(1, 0, np.zeros(2), dm, 2, 1)
    el.call(2, 1, 0.0, 0.0, 0.0, dt=dm)
    y = structure.solve(point_load(), dm)
    el.call(2, 1, 0.0, y, y, dt=dm)
    top.uexternaldb_iocontrol(2, 0, np.array([dm, dm]), dm, 2, 1)
    assert el.svars[13] == pytest.approx(structure.compliance(dm), rel=1e-12)
    # the quasi-static step: the support moves the structure by `move`
    top.uexternaldb_iocontrol(1, 0, np.zeros(2), 1.0, 3, 1)
    el.call(3, 1, 0.0, move, move, dt=1.0, procedure=1)
    top.uexternaldb_iocontrol(2, 0, np.ones(2), 1.0, 3, 1)
    structure.s = structure.y = move
    forces = impact_increments(el, structure, 4, dt, calls, order, predictor, point_load,
                               lambda old, new: new == pytest.approx(old, rel=1e-13, abs=1e-12), time_at=time_at)
    assert eh.errstat == 0
    return forces, imd.cprops[4, 0]


# (calls, order, predictor, step time passed): hosts with the load after
# the element, and with the load before it.
AFTER_HOSTS = [(8, "after", False, "start"), (3, "after", True, "end"), ("converge", "after", True, "end")]
BEFORE_HOSTS = [(8, "before", False, "end"), (4, "before", True, "start"), ("converge", "before", False, "start")]
HHT_CASES = ([(4e-6, move, measured_at, *host) for move in (0.05, 0.0) for measured_at in (1, 2)
              for host in AFTER_HOSTS]
             + [(4e-6, 0.0, measured_at, *host) for measured_at in (2, 1) for host in BEFORE_HOSTS]
             + [(4e-5, 0.0, 2, *host) for host in [(8, "after", False, "start"), (8, "after", True, "end"),
                                                    (8, "before", False, "end"), ("converge", "before", True, "start"),
                                                    ("converge", "after", False, "end")]])


@pytest.mark.parametrize("dt, move, measured_at, calls, order, predictor, time_at", HHT_CASES)
def test_first_increment_of_a_host_follows_the_coupled_solution(job, tmp_path, dt, move, measured_at, calls, order,
                                                                 predictor, time_at):
    """A 2 kg, 5 J Hertz sphere on a structure of mass 2e-4 held by a spring
    of 2e4, HHT alpha -0.05, 4e-6 per increment (4e-5: the structural
    compliance then weighs in the first increment): the forces of the first
    three increments and the peak within 1e-5 of the coupled solution's
    peak, and the exit speed within 1e-5, after a quasi-static step that
    moved the structure 0.05 away (no force in the first increments) or not
    at all, with c_s measured over the impact's increment or twice it, for
    hosts of any number of calls, load order, predictor and step time.
    Before, the first increment took w from the last stored evaluation:
    30.65 N on a structure that had moved away (the coupled force 0), and
    with c_s measured at twice the increment (4e-5) a first force of 867.14
    for 935.79."""
    forces, exit_speed = hht_host_impact(tmp_path, dt, move, measured_at, calls, order, predictor, time_at)
    ref, ref_speed = coupled_impact(PROPS, move, dt)
    peak = ref.max()
    assert 11000.0 < peak < 13000.0 and (ref[:3] == 0.0).all() == (move > 0.0)
    np.testing.assert_allclose(forces[:3], ref[:3], rtol=0.0, atol=1e-5 * peak)
    assert forces.max() == pytest.approx(peak, rel=1e-5)
    assert exit_speed == pytest.approx(ref_speed, rel=1e-5)
    if dt == 4e-5 and calls == 8:  # the figures the entry quotes
        assert round(ref[0], 3) == 935.794 and forces[0] == pytest.approx(ref[0], rel=1e-6)


@pytest.mark.parametrize("calls, order, predictor, time_at", BEFORE_HOSTS + [
    (8, "before", True, "start"), (4, "before", False, "end"), ("converge", "before", True, "end")])
@pytest.mark.parametrize("move, gap", [(0.05, 0.0), (0.0, 0.05), (0.0, 0.013)])
@pytest.mark.parametrize("measured_at", [1, 2])
def test_a_host_with_the_load_before_the_element_strikes_after_a_gap(job, tmp_path, move, gap, measured_at, calls,
                                                                     order, predictor, time_at):
    """The impact above after the ball has flown to the structure: moved away
    by the quasi-static step, started short of it (an initial gap), or both,
    for hosts that call the load routine before the element.  The structure
    is at rest when the contact begins, so the calls of that increment after
    the first see it unmoved, under no load, while the record holds the
    first call's force: every increment's force within 1e-5 of the coupled
    peak, the contact starting at the coupled increment, and the exit speed
    within 1e-5.  Before, such a call marked the force not updated (minus
    the previous increment's force, 0), the force alternated between calls,
    an even number of calls left every increment at 0 and the ball passed
    through the structure (exit speed +2236.07 for the coupled -2233.11,
    status 0)."""
    forces, exit_speed = hht_host_impact(tmp_path, 4e-6, move, measured_at, calls, order, predictor, time_at, gap)
    ref, ref_speed = coupled_impact(PROPS, move + gap, 4e-6)
    peak = ref.max()
    first = int(np.argmax(ref > 0.0))
    assert 11000.0 < peak < 13000.0 and first >= 1  # the contact begins after the first increment
    assert len(forces) == len(ref) and int(np.argmax(forces > 0.0)) == first
    np.testing.assert_allclose(forces, ref, rtol=0.0, atol=1e-5 * peak)
    assert exit_speed == pytest.approx(ref_speed, rel=1e-5)


# The initial gap at which the contact of the impact above begins an
# increment later: just short of it the third increment grazes the
# structure (coupled force 1e-21), just beyond the fourth strikes it first.
GRAZING_GAP = 0.026832816436076268


@pytest.mark.parametrize("calls, order, predictor, time_at", [
    (8, "before", False, "end"), ("converge", "before", True, "start"), (2, "after", False, "start")])
@pytest.mark.parametrize("shift", [-1e-9, -1e-12, 1e-12, 1e-9])
def test_the_first_contact_force_is_continuous_in_the_gap(job, tmp_path, shift, calls, order, predictor, time_at):
    """Gaps a relative 1e-12 and 1e-9 either side of the one at which the
    contact begins an increment later: the increment before the contact
    ends with a force of 0 on one side and a grazing one on the other.  The
    hosts follow the coupled solution on both sides, every increment's
    force within 1e-5 of the peak, and the forces of the two sides agree
    as closely."""
    gap = GRAZING_GAP * (1 + shift)
    forces, exit_speed = hht_host_impact(tmp_path, 4e-6, 0.0, 1, calls, order, predictor, time_at, gap)
    ref, ref_speed = coupled_impact(PROPS, gap, 4e-6)
    far, _ = coupled_impact(PROPS, GRAZING_GAP * (1 - np.sign(shift) * 1e-9), 4e-6)
    peak = ref.max()
    assert ref[2] < 1e-12 * peak and ref[3] > 1e-3 * peak and len(far) == len(ref)
    assert len(forces) == len(ref) and forces[:2].max() == 0.0
    np.testing.assert_allclose(forces, ref, rtol=0.0, atol=1e-5 * peak)
    np.testing.assert_allclose(forces, far, rtol=0.0, atol=1e-5 * peak)
    assert exit_speed == pytest.approx(ref_speed, rel=1e-5)
