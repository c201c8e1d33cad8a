"""Whole jobs in the hosts' calling order.

implicit_job: job control 0; the state initialisation per point; per
increment job control 1, then for two equilibrium iterations (each restarting
from the start-of-increment state) the field routine before the material at
every point and ply, the output routine once per point at the increment end,
job control 2; job control 3 at the end.

explicit_job: the explicit job control codes 0 to 6 around steps and
increments; per increment the displacement hook with the node coordinates and
motions, the characteristic lengths, then blocks of the field routine and the
material; the script's node frames after the initialisation step.

impact_job / explicit_impact_job: a rigid impactor on a sensor, its element
called at least twice per increment (a predictor, then with the elongation of
a stiff linear spring target, w = F / k_s), the sensor material, the surface
load over a patch of points, job control around every increment.

Every driver returns a Trace: named lists of arrays, so that two jobs can be
compared entry by entry."""
import math
from collections import defaultdict
from dataclasses import dataclass

import numpy as np

import _taviro
from host.harness import F, call, left_over, load_record, ply_strain, record, store_record, umat_args

top = _taviro.toplevel
jd = _taviro.jobdata
I4 = np.int32
EYE = np.eye(3)
CMNAME = "PLY"


class Trace(defaultdict):
    def __init__(self):
        super().__init__(list)

    def add(self, name, value):
        self[name].append(np.array(value, copy=True) if value is not None else None)

    def same_as(self, other):
        """Names whose entries differ between two traces."""
        diff = []
        for k in set(self) | set(other):
            a, b = self.get(k, []), other.get(k, [])
            if len(a) != len(b) or any(not _equal(x, y) for x, y in zip(a, b)):
                diff.append(k)
        return sorted(diff)


def _equal(x, y):
    if x is None or y is None:
        return x is None and y is None
    return x.shape == y.shape and x.dtype == y.dtype and np.array_equal(x, y, equal_nan=x.dtype.kind == "f")


def jobctl(lop, kstep=0, kinc=0, dtime=0.0, time=(0.0, 0.0), expect=()):
    call(top.uexternaldb_iocontrol, lop, 0, F(time), dtime, kstep, kinc, expect=expect)


def table(module, name):
    v = getattr(getattr(_taviro, module), name)
    return None if v is None else np.array(v, copy=True)


# ---------------------------------------------------------------------------
# Implicit job.

@dataclass
class Step:
    kind: int
    nincs: int = 1
    ramp: float = None  # global strain eps_x = ramp * kinc * x / lx; None keeps the strain
    dt: float = 1.0


def implicit_job(job, plate, steps, angles, nfield=5, nstatv=40, iterations=2, messages=None, order=None):
    """Runs the job; `messages` maps a step number to the cycle numbers that
    the message file reports, one per increment (written before job control
    prepares the increment); `order(kstep, kinc, points)` gives the order in
    which the field routine and the material are called at the points of an
    increment (as written when None), as a threaded host may call them; the
    trace keeps the points as written."""
    tr = Trace()
    job.activate()
    jobctl(0)
    tr.add("stepid", table("jobdata", "stepid"))
    tr.add("nimp", _taviro.loaddata.nimp)
    points = plate.points()
    state = {}
    for p in points:
        sv = call(top.gen_sdvini, F(np.zeros(nstatv)), F(p.coord), p.noel, p.npt, p.layer, p.kspt)
        state[p] = {"sv": np.array(sv), "stress": np.zeros(6), "stran": np.zeros(6)}
    tr.add("sdvini", [state[p]["sv"] for p in points])
    celent = plate.element_size()[0]
    total = 0.0
    for kstep, st in enumerate(steps, 1):
        for kinc in range(1, st.nincs + 1):
            time = ((kinc - 1) * st.dt, total + (kinc - 1) * st.dt)
            if messages and kstep in messages:
                job.write_messages(messages[kstep][:kinc])
            jobctl(1, kstep, kinc, st.dt, time)
            tr.add("cycles", table("shokriehdata", "cycles"))
            new = {}
            for _ in range(iterations):
                for p in (points if order is None else order(kstep, kinc, points)):
                    start = state[p]
                    field, sv, _pnewdt = call(top.usdfld_dmg, F(np.zeros(nfield)), F(start["sv"]), 1.0, F(EYE),
                                              F(EYE), celent, F(time), st.dt, CMNAME, "ORI", p.noel, p.npt,
                                              p.layer, p.kspt, kstep, kinc, 3, 3, F(p.coord), F([0], I4),
                                              F([0], I4), 0, 0)
                    if st.ramp is None:
                        target = start["stran"]
                    else:
                        target = ply_strain(st.ramp * kinc * p.coord[0] / plate.lx, angles[p.layer - 1])
                    out = call(top.umat_lamina, *umat_args(start["stress"], sv, start["stran"],
                                                           target - start["stran"], [1.0], kstep=kstep, kinc=kinc,
                                                           noel=p.noel, npt=p.npt, layer=p.layer, kspt=p.kspt,
                                                           time=time, dtime=st.dt, coord=p.coord, celent=celent))
                    new[p] = {"sv": np.array(out[1]), "stress": np.array(out[0]), "stran": target,
                              "ddsdde": np.array(out[2]), "field": np.array(field)}
            state = {p: {k: new[p][k] for k in ("sv", "stress", "stran")} for p in points}
            for name in ("sv", "stress", "ddsdde", "field"):
                tr.add(name, [new[p][name] for p in points])
            tr.add("where", [(kstep, kinc)])
            for p in points:
                uvar = call(top.uvarm_report, F([1.0]), F(EYE), F(EYE), F(time), st.dt, CMNAME, "ORI", p.noel, p.npt,
                            p.layer, p.kspt, kstep, kinc, 3, 3, F(p.coord), F([0], I4), F([0], I4), 0, 0)
                assert uvar[0] == 1.0
            jobctl(2, kstep, kinc, st.dt, time)
        total += st.nincs * st.dt
        for name in ("generaldds", "fiberdds", "matrixdds"):
            tr.add(name, table("damagedata", name))
    report = job.path(".rst")
    tr.report = report.read_text() if report.exists() else None
    tr.points = points
    jobctl(3)
    tr.left = left_over()
    return tr


# ---------------------------------------------------------------------------
# Explicit job.

def vcode(k, kstep=0, kinc=0, steptime=0.0, totaltime=0.0, dt=0.0):
    call(top.vexternaldb_iocontrol, k, F([0, 0, kstep, kinc], I4), F([totaltime, steptime, dt]))


def explicit_panel_steps(labels, coords, motion, nincs, dt):
    """The explicit job of a panel: job control codes 0 to 6 around an
    initialisation step of one increment at rest and a fatigue step of
    `nincs` increments of dt, the node motions (6 rows per node, columns in
    the order of `labels`, `coords` one row per node) handed over in every
    fatigue increment, none before, and the node frames built at the end
    of the initialisation step.  Yields (kstep, kinc, step time, total
    time, step kind) between the handing over and the increment's end, for
    the caller's field routine calls."""
    zero = F(np.zeros_like(motion))
    n = len(labels)
    vcode(0)
    total = 0.0
    for kstep, kind in ((1, 0), (2, 1)):
        vcode(1, kstep, 0, 0.0, total, dt)
        for kinc in range(1, (1 if kind == 0 else nincs) + 1):
            time = kinc * dt
            vcode(2, kstep, kinc, time, total + time, dt)
            vcode(3, kstep, kinc, time, total + time, dt)
            u = F(motion) if kind else zero
            call(top.vdisp_nullify, kstep, kinc, time, total + time, dt, dt, "BC", 0, 1, labels, 1.0,
                 F(coords.T), u, zero, zero, np.zeros(n), np.zeros(n), np.zeros((3, 3, n)), np.zeros(n))
            yield kstep, kinc, time, total + time, kind
            vcode(4, kstep, kinc, time, total + time, dt)
        vcode(5, kstep, kinc, time, total + time, dt)
        if kind == 0:
            assert call(_taviro.elementhandling.getnodereferencedata) == 0
        total += kinc * dt
    vcode(6, 2, nincs, nincs * dt, total, dt)


def bending_field(plate, gamma, kappa):
    """Node motions (6 rows per node) of the transverse displacement
    w = gamma x + kappa x^2 / 2: a bending field whose transverse shear
    strain dw/dx = gamma + kappa x grows along x; no in-plane motion, no
    rotation."""
    labels = np.array(sorted(plate.nodes), dtype=I4)
    u = np.zeros((6, len(labels)))
    u[2, :] = [gamma * plate.nodes[n][0] + 0.5 * kappa * plate.nodes[n][0] ** 2 for n in labels]
    coords = np.array([plate.nodes[n] for n in labels]).T
    return labels, F(coords), F(u)


def explicit_job(job, plate, kinds, nincs, dt, props, gamma=1e-3, kappa=0.0, nfield=5, nstatev=40, frames=True,
                 watch=None, direct=EYE, shell=False):
    """`kinds` of the steps (the first an initialisation step), `nincs`
    increments each; `props` the material of the plies (vumat_lamina list);
    `direct` the material directions of every point (columns); `shell`
    passes shell points (3 direct components, 1 shear) instead of solid
    ones.  As a host does, the field routine and the material share each
    point's state array: the material receives the field routine's new state
    and the host keeps the material's;
    `watch(tr, kstep, kinc, stage)` is called after the point routines
    ("points") and after the increment end ("end")."""
    tr = Trace()
    job.activate()
    vcode(0)
    for name in ("elemlist", "elemkind", "elemnodes"):
        tr.add(name, table("elementdata", name))
    tr.add("nodalcoords_listing", table("nodaldata", "nodalcoords"))
    labels, coordnp, u_full = bending_field(plate, gamma, kappa)
    nel = len(plate.elements)
    nb = nel
    jelem = np.array([e for e, _ in plate.elements], dtype=I4)
    state = {(npt, layer, kspt): np.zeros((nb, nstatev)) for npt in range(1, 5)
             for layer in range(1, plate.nplies + 1) for kspt in range(1, plate.nspt + 1)}
    nshr = 1 if shell else 3
    stress = {key: np.zeros((nb, 3 + nshr)) for key in state}
    strain = {key: np.zeros((nb, 3 + nshr)) for key in state}
    total = 0.0
    for kstep, kind in enumerate(kinds, 1):
        vcode(1, kstep, 0, 0.0, total, dt)
        for kinc in range(1, nincs + 1):
            steptime = kinc * dt
            vcode(2, kstep, kinc, steptime, total + steptime, dt)
            vcode(3, kstep, kinc, steptime, total + steptime, dt)
            u = u_full * min(1.0, kinc / 2.0) if kind != 0 else np.zeros_like(u_full)
            zero = np.zeros_like(u)
            call(top.vdisp_nullify, kstep, kinc, steptime, total + steptime, dt, dt, "BC", 0, 1, labels, 1.0,
                 coordnp, F(u), zero, zero, np.zeros(len(labels)), np.zeros(len(labels)),
                 np.zeros((3, 3, len(labels))), np.zeros(len(labels)))
            coordnode = F(np.array([[plate.nodes[n] for n in conn] for _, conn in plate.elements]))
            tdir = F(np.tile(direct, (nb, 1, 1)))
            charlength = call(top.vucharlength_cel, 3, 1, 1, 1, F([3, 0, 0], I4), jelem, total + steptime,
                              steptime, dt, CMNAME, F(np.array([plate.centre(e) for e in jelem])), coordnode, tdir,
                              tdir, F([0.0]), F(np.zeros((nb, 1))), F(np.zeros((nb, nstatev))))
            tr.add("charlength", charlength)
            for key in state:
                npt, layer, kspt = key
                coordmp = F(np.array([plate.point_coord(e, npt) for e in jelem]))
                statenew, field = call(top.vusdfld_dmg, 3, nshr, jelem, npt, layer, kspt, kstep, F(np.zeros(nb)),
                                       steptime, total + steptime, dt, CMNAME, coordmp, tdir, tdir, F(charlength),
                                       F([0.0]), F(state[key]), F(stress[key]), F(strain[key]),
                                       F(np.zeros((nb, nfield))))
                # A uniaxial strain increment in x; shear strains in tensor form.
                de = np.zeros((nb, 3 + nshr))
                if kind != 0:
                    de[:, 0] = 1e-5
                z1, z2 = F(np.zeros(nb)), F(np.zeros((nb, 1)))
                de = F(de)
                sn, stn, _, _ = call(top.vumat_lamina, 3, 0, steptime, total + steptime, dt, CMNAME, coordmp, z1,
                                     F(props), F(np.ones(nb)), de, z2, z1, z2, z2, z2, F(stress[key]),
                                     F(statenew), z1, z1, z1, z2, z2, z2)
                state[key] = np.array(stn)
                stress[key] = np.array(sn)
                strain[key] = strain[key] + de
                tr.add("field", field)
                tr.add("state", statenew)
                tr.add("material_state", stn)
            if watch:
                watch(tr, kstep, kinc, "points")
            vcode(4, kstep, kinc, steptime, total + steptime, dt)
            if watch:
                watch(tr, kstep, kinc, "end")
        vcode(5, kstep, nincs, nincs * dt, total + nincs * dt, dt)
        if kind == 0 and frames:
            tr.add("elemreforientation", table("elementdata", "elemreforientation"))
            tr.add("nsectionpoints", table("sectiondata", "nsectionpoints"))
            lop = call(_taviro.elementhandling.getnodereferencedata)
            assert lop == 0
            for name in ("tcurvmatrices", "tnodalmatrices"):
                tr.add(name, table("nodaldata", name))
            tr.add("elemcurvatures", table("elementdata", "elemcurvatures"))
        total += nincs * dt
    vcode(6, len(kinds), nincs, nincs * dt, total, dt)
    tr.left = left_over()
    return tr


# ---------------------------------------------------------------------------
# Impact jobs.

@dataclass
class Impactor:
    """A sphere on an elastic half-space backed by a stiff linear spring."""
    e1: float = 210e9
    nu1: float = 0.3
    e2: float = 70e9
    nu2: float = 0.33
    radius: float = 0.01
    mass: float = 0.05
    v0: float = 1.0
    ks: float = 1e13  # target spring, far above the Hertz secant stiffness
    gap: float = 0.0

    @property
    def energy(self):
        return 0.5 * self.mass * self.v0 ** 2

    def props(self):
        return [self.e1, self.nu1, self.e2, self.nu2, self.energy, self.mass, self.radius, 0.0, 0.0, 0.0,
                -self.gap, 0.0, 0.0]

    def estar(self):
        return 1.0 / ((1 - self.nu1 ** 2) / self.e1 + (1 - self.nu2 ** 2) / self.e2)

    def hertz(self):
        """Peak force, peak indentation and contact duration of the Hertz
        impact (Johnson, Contact Mechanics, ch. 11): with k = 4/3 E* sqrt(R),
        d* = (5 m v0^2 / (4 k))^(2/5), F* = k d*^(3/2) and the duration
        2.9432 d* / v0."""
        k = 4.0 / 3.0 * self.estar() * math.sqrt(self.radius)
        dstar = (5.0 * self.mass * self.v0 ** 2 / (4.0 * k)) ** 0.4
        return k * dstar ** 1.5, dstar, 2.9432 * dstar / self.v0


# The impactor element: node 1 above the sensor, node 2 on the plate; its
# axis points down into the structure, so the elongation is the downward
# displacement of the contact point.
SENSOR = (0.0, 0.0, 0.0)
ELEM_COORDS = F([[0.0, 0.0], [0.0, 0.0], [1.0, 0.0]])


def element_motion(w, dw):
    u = np.zeros(6)
    u[5] = -w
    du = np.zeros((6, 1))
    du[5, 0] = -dw
    return F(u), F(du)


PARAMS = (0.0, 0.25, 0.5)  # HHT alpha, beta, gamma


def uel(svars, w, dw, kstep, kinc, time, dt, imp, jprops, k=1, lflags=(11, 1, 1, 0, 0), params=PARAMS, expect=()):
    """One call of the implicit impactor element with sensor k's record
    passed and written back; `params` the host's (alpha, beta, gamma)."""
    u, du = element_motion(w, dw)
    z = np.zeros(6)
    out = call(top.uel_impact, F(svars), F(np.zeros(8)), 1, F(imp.props()), ELEM_COORDS, u, du, F(z), F(z), 1,
               F(time), dt, kstep, kinc, 1, F(params), 0, F([0], I4), F([0.0]), F(np.zeros((2, 1, 2))),
               F(lflags, I4), F([0.0]), 1.0, F(jprops, I4), 0.0, F(record(k)), expect=expect)
    store_record(k, out[5])
    return np.array(out[2]), float(out[4])


def sensor_material(kstep, kinc, k=1, nstatv=8, props=()):
    """The sensor material of sensor k: step kind, impactor and load record."""
    kind = int(jd.stepid[kstep - 1])
    z6 = np.zeros(6)
    out = call(top.umat_sensor, F(z6), F(np.zeros(nstatv)), 0.0, 0.0, 0.0, 0.0, F(z6), F(z6), 0.0, F(z6), F(z6),
               F([0.0, 0.0]), 1.0, 0.0, 0.0, F([0.0]), F([0.0]), "SENSOR", 3, 3, F(np.asarray(props, float)),
               F(SENSOR), F(EYE), 1.0, 1.0, F(EYE), F(EYE), 99, 1, 1, 1, kinc, kind, F(record(k)),
               F(load_record(k)))
    _taviro.loaddata.dprops[:, k - 1] = out[7]
    return np.array(out[1])


def patch_load(kstep, npts=41, extent=1.1, half=None):
    """The surface load over a square patch of points around sensor 1 (cell
    midpoints), half-width `half`, or `extent` times the contact radius;
    returns the summed force (pressure x cell area) and the number of points
    with pressure."""
    if half is None:
        half = extent * record(1)[1]
    if half <= 0.0:
        return 0.0, 0
    h = 2.0 * half / npts
    total, loaded = 0.0, 0
    for i in range(npts):
        for j in range(npts):
            x = SENSOR[0] - half + (i + 0.5) * h
            y = SENSOR[1] - half + (j + 0.5) * h
            alpha, _t, dprops = call(_taviro.sldcollection.dsload, F(np.zeros(3)), kstep, F([x, y, 0.0]), F(EYE),
                                     F(_taviro.impactdata.cprops), F(_taviro.loaddata.dprops), elemid=1)
            _taviro.loaddata.dprops = F(dprops)
            total += alpha * h * h
            loaded += alpha != 0.0
    return total, loaded


HOST_PATCH = dict(npts=9, half=2e-3)  # the surface the host loads in every increment


def impact_job(job, imp, dt, nincs, dt_measure=1e-6, nsvars=26, jprops=(1, 0), rigid=False, patch_at=(),
               law=5, params=PARAMS):
    """Initialisation, structural-response and impact steps of the implicit
    host, whose dynamic steps integrate with the HHT `params` (alpha, beta,
    gamma).  The structural-response step repeats its first increment while
    the element asks for a smaller one (pnewdt < 1).  With `rigid` the
    target does not move in the impact step."""
    tr = Trace()
    job.activate()
    jobctl(0)
    tr.add("nimp", _taviro.loaddata.nimp)
    _taviro.loaddata.dprops[0, 0] = law  # the patch's load law, set by the job's script
    sv = np.zeros(nsvars)

    def w_of(force):
        return 0.0 if rigid else abs(force) / imp.ks

    # Step 1, initialisation: one static increment.
    jobctl(1, 1, 1, 1.0, (0.0, 0.0))
    sv, _ = uel(sv, 0.0, 0.0, 1, 1, (1.0, 1.0), 1.0, imp, jprops, lflags=(1, 1, 1, 0, 0))
    tr.add("record_init", record(1))
    sensor_material(1, 1)
    tr.add("host_load", patch_load(1, **HOST_PATCH))
    jobctl(2, 1, 1, 1.0, (1.0, 1.0))
    # Step 2, structural response: the compliance measurement in the first
    # increment, repeated with the time increment the element asks for.
    dt2, total = dt_measure, 1.0
    while True:
        jobctl(1, 2, 1, dt2, (0.0, total))
        pnew = 1.0
        s1, p1 = uel(sv, 0.0, 0.0, 2, 1, (dt2, total + dt2), dt2, imp, jprops, params=params)  # predictor
        w = abs(record(1)[0]) / imp.ks  # the structure under the element's test force
        s2, p2 = uel(sv, w, w, 2, 1, (dt2, total + dt2), dt2, imp, jprops, params=params)
        pnew = min(p1, p2)
        tr.add("pnewdt", pnew)
        tr.add("dt_measure", dt2)
        if pnew < 1.0:
            dt2 *= pnew
            continue
        sv = s2
        sensor_material(2, 1)
        tr.add("host_load", patch_load(2, **HOST_PATCH))
        jobctl(2, 2, 1, dt2, (dt2, total + dt2))
        break
    tr.add("csvars_measure", table("impactdata", "csvars"))
    tr.add("svars_measure", sv)
    total += dt2
    # Step 3, impact.
    w_prev, w_now = 0.0, 0.0
    for kinc in range(1, nincs + 1):
        time = (kinc * dt, total + kinc * dt)
        jobctl(1, 3, kinc, dt, ((kinc - 1) * dt, total + (kinc - 1) * dt))
        slots11 = record(1)[[10, 11]]
        # Predictor: the host extrapolates the structure's last increment.
        dw = 0.0 if rigid or kinc == 1 else w_now - w_prev
        s1, _ = uel(sv, w_now + dw, dw, 3, kinc, time, dt, imp, jprops, params=params)
        tr.add("after_predictor", record(1))
        # Equilibrium: the spring target under the element's force.
        w = w_of(record(1)[0])
        s2, _ = uel(sv, w, w - w_now, 3, kinc, time, dt, imp, jprops, params=params)
        tr.add("after_equilibrium", record(1))
        tr.add("slots11_before", slots11)
        sv = s2
        state = sensor_material(3, kinc)
        tr.add("sensor_state", state)
        tr.add("sensor_record", record(1))
        tr.add("host_load", patch_load(3, **HOST_PATCH))
        if kinc in patch_at:
            tr.add("patch", [record(1)[0], *patch_load(3)])
        w_prev, w_now = w_now, w
        jobctl(2, 3, kinc, dt, time)
        tr.add("record", record(1))
        tr.add("time", time[0])
    tr.add("csvars_impact", table("impactdata", "csvars"))
    jobctl(3)
    tr.left = left_over()
    return tr


def explicit_impact_job(job, imp, dt, nincs, jprops=(1, 0)):
    """The explicit host: codes 0 to 6, an initialisation step and an impact
    step, the explicit impactor element once per increment with the target's
    displacement under the last force; the element's state and energies
    carried from each increment to the next."""
    tr = Trace()
    job.activate()
    vcode(0)
    nsv = 18
    state = {"svars": F(np.zeros((1, nsv))), "energy": F(np.zeros((1, 12)))}
    z = np.zeros((1, 6))

    def vuel(kstep, kinc, w, time):
        u = np.zeros((1, 6))
        u[0, 5] = -w
        coords = np.zeros((1, 2, 3))
        coords[0, 0, 2] = 1.0
        out = call(top.vuel_impact, nsv, F(imp.props()), F(jprops, I4), F(coords), F(u), F(z), F(z), F(z), 1,
                   F([1], I4), F(time), 0.0, dt, dt, kstep, kinc, F([17, 1, 2, 0, 0], I4), 1.0,
                   F(np.zeros((1, 2, 1, 2))), 0, F([0.0]), F(record(1)), **state)
        store_record(1, out[5])
        state.update(svars=out[3], energy=out[4])

    total = 0.0
    vcode(1, 1, 0, 0.0, 0.0, dt)
    vcode(2, 1, 1, dt, dt, dt)
    vcode(3, 1, 1, dt, dt, dt)
    vuel(1, 1, 0.0, (dt, dt))
    vcode(4, 1, 1, dt, dt, dt)
    vcode(5, 1, 1, dt, dt, dt)
    tr.add("record_init", record(1))
    total = dt
    vcode(1, 2, 0, 0.0, total, dt)
    w = 0.0
    for kinc in range(1, nincs + 1):
        time = (kinc * dt, total + kinc * dt)
        vcode(2, 2, kinc, *time, dt)
        vcode(3, 2, kinc, *time, dt)
        vuel(2, kinc, w, time)
        w = abs(record(1)[0]) / imp.ks
        vcode(4, 2, kinc, *time, dt)
        tr.add("record", record(1))
        tr.add("time", time[0])
    vcode(5, 2, nincs, nincs * dt, total + nincs * dt, dt)
    vcode(6, 2, nincs, nincs * dt, total + nincs * dt, dt)
    tr.left = left_over()
    return tr
