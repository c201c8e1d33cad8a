"""The host's side of a job: the files it writes (input deck, the four
cards, the data listing, the message file), a small shell model with its
integration points, plies and state variables, the sensor records routed to
the elements, and the error record checked after every library call.

Layouts follow what the library reads: deck step keys and sensor marks in
the option text of "*Step" and "*Instance" lines, card blocks opened by
"++Begin ..." headers, the printed element and node tables of the listing
and "CYCLE" lines of the message file."""
import math
from dataclasses import dataclass, field
from pathlib import Path

import numpy as np
import pytest

import _taviro

top = _taviro.toplevel
eh = _taviro.errorhandling
jd = _taviro.jobdata

STEP_KEYS = {0: "ZQV_INITIALIZATION", 1: "ZQV_FATIGUE", 2: "ZQV_STRUCTRESPONSE", 3: "ZQV_IMPACT",
             4: "ZQV_RELAXATION", 5: "ZQV_DIC"}
G = 1.0 / math.sqrt(3.0)
GAUSS = [(-G, -G), (G, -G), (G, G), (-G, G)]  # in-plane point order of the four-point shells


def F(a, dtype=float):
    return np.asfortranarray(np.array(a, dtype=dtype))


def ready(module, name):
    """Whether the library offers the routine (some arrive in later builds)."""
    return hasattr(getattr(_taviro, module), name)


# ---------------------------------------------------------------------------
# Error record: read after every call.

def check(expect=()):
    """A non-zero error code fails the test with its message unless the code
    is expected; the record is cleared either way.  Returns the code."""
    st = int(eh.errstat)
    if st != 0:
        msg = bytes(eh.errstring).decode(errors="replace").rstrip()
        eh.rsxerr(True)
        if st not in expect:
            pytest.fail(f"error record {st}: {msg}")
    return st


def call(fn, *args, expect=(), **kw):
    out = fn(*args, **kw)
    check(expect)
    return out


def padded(path):
    text = str(path)
    assert len(text) <= 256, "job paths have 256 characters"
    return text.ljust(256)


# ---------------------------------------------------------------------------
# Files of a job.

def deck_text(kinds, sensors=()):
    """Input deck: one sensor instance per position (marked, position on the
    next line), then one step line per kind (None: a step without a key)."""
    lines = ["*Heading", "** deck written by the host harness", "*Part, name=plate", "*End Part",
             "*Assembly, name=Assembly"]
    for k, pos in enumerate(sensors, 1):
        lines += [f"*Instance, name=Sensor-{k}, part=plate, ZQV_SENSORELEMENT",
                  ", ".join(f"{v:.9g}" for v in pos), "*End Instance"]
    lines.append("*End Assembly")
    for i, kind in enumerate(kinds, 1):
        key = "" if kind is None else ", " + STEP_KEYS[kind]
        lines += [f"*Step, name=Step-{i}{key}", "*Static", "*End Step"]
    return "\n".join(lines) + "\n"


def values(vals, per_line=6, fmt="{:.10g}"):
    vals = list(vals)
    return "".join(" ".join(fmt.format(v) for v in vals[i:i + per_line]) + "\n" for i in range(0, len(vals), per_line))


def step_card(nupdate=1, cycleprops=None, direct=False):
    """Step card: the update interval and, when given, the cycle parameters
    (rows x steps); `direct` makes the cycle table that job control fills
    from the message file."""
    text = "++Begin Step, STEPID=1\n+Update, TYPE=INC\n" + f"{nupdate}\n"
    if cycleprops is not None:
        cp = np.asarray(cycleprops, float)
        text += "+Cycle, TYPE=DIRECT\n" if direct else "+Cycle, TYPE=GENERAL\n"
        text += "".join(values(cp[:, j], per_line=cp.shape[0]) for j in range(cp.shape[1]))
    return text + "++End Step\n"


@dataclass
class Section:
    secid: int
    matids: list
    angles: list
    thickness: list
    extension: tuple = None


def section_card(sections):
    text = ""
    for s in sections:
        text += f"++Begin Section, SECID={s.secid}\n"
        text += "+Material\n" + values(s.matids, fmt="{:d}") + "+Orientation\n" + values(s.angles)
        text += "+Thickness\n" + values(s.thickness)
        if s.extension is not None:
            text += "+Extension\n" + values(s.extension, fmt="{:d}")
        text += "++End Section\n"
    return text


@dataclass
class Material:
    matid: int
    elastic: list          # E1, E2, E3, nu12, nu13, nu23, G12, G13, G23
    strength: list = None  # Xt11, Xt22, Xt33, Xc11, Xc22, Xc33, X12, X13, X23, ILSS
    initiation: list = None  # criterion flags: general, fibre, matrix, delamination, core
    evolution: list = None


def material_card(materials):
    text = ""
    for m in materials:
        text += f"++Begin Material, MATID={m.matid}\n+Elastic\n" + values(m.elastic, per_line=9)
        if m.strength is not None:
            text += "+Strength\n" + values(m.strength, per_line=10)
        if m.initiation is not None:
            text += "+Failure, TYPE=INITIATION\n" + values(m.initiation, fmt="{:d}")
        if m.evolution is not None:
            text += "+Failure, TYPE=EVOLUTION\n" + values(m.evolution, fmt="{:d}")
        text += "++End Material\n"
    return text


@dataclass
class DamageEvent:
    event: int
    position: tuple                               # x, y, z, angle in degrees
    ellipses: dict = field(default_factory=dict)  # mode word -> [(a, b) per ply]


def damage_card(events):
    text = ""
    for ev in events:
        text += f"++Begin Damage, DMGID={ev.event}\n+Position\n" + values(ev.position)
        for mode, axes in ev.ellipses.items():
            text += f"+Abstraction, {mode}\n"
            text += "".join(f"{k} {a:.10g} {b:.10g} 0\n" for k, (a, b) in enumerate(axes, 1))
        text += "++End Damage\n"
    return text


def listing_text(elements, nodes):
    """Data listing with its element and node tables.  elements: (label,
    type name, node labels); nodes: label -> (x, y, z)."""
    lines = ["", "                              E L E M E N T   D E F I N I T I O N S", "",
             " NUMBER  TYPE  PROPERTY       NODES FORMING ELEMENT", "               REFERENCE", ""]
    for label, typ, conn in elements:
        lines.append(f"{label:6d} {typ:<5s} {1:3d} " + " ".join(f"{n:5d}" for n in conn))
    lines += ["", "", "                              N O D E   D E F I N I T I O N S", "",
              "   NODE          COORDINATES", ""]
    for label in sorted(nodes):
        x, y, z = nodes[label]
        lines.append(f"{label:8d} {x:16.9e} {y:16.9e} {z:16.9e}")
    lines += ["", "  END OF DATA CHECK", ""]
    return "\n".join(lines) + "\n"


def message_text(cycles):
    """Message file with a "CYCLE" line after every reported increment."""
    lines = ["   ABAQUS-LIKE MESSAGE FILE OF THE HOST HARNESS", ""]
    for i, n in enumerate(cycles, 1):
        lines += [f"  INCREMENT {i} STARTS.", f"  CYCLE {n:d} COMPLETED", "  CONVERGENCE CHECKS PASSED"]
    return "\n".join(lines) + "\n"


class Job:
    """The files of one job in its own folder; `activate` sets the job paths."""

    def __init__(self, folder, name="job"):
        self.folder = Path(folder)
        self.out = self.folder / "out"
        self.out.mkdir(parents=True, exist_ok=True)
        self.base = self.folder / name

    def path(self, ext):
        return self.base.with_name(self.base.name + ext)

    def write(self, kinds, sensors=(), step=None, sections=None, materials=None, damage=None, listing=None,
              deck_ext=".inp"):
        self.path(deck_ext).write_text(deck_text(kinds, sensors))
        for name, text in [("StepCard", step), ("SectionCard", sections and section_card(sections)),
                           ("MaterialCard", materials and material_card(materials)),
                           ("DamageCard", damage and damage_card(damage))]:
            if text:
                (self.out / f"{name}.zqv").write_text(text)
        if listing is not None:
            self.path(".dat").write_text(listing_text(*listing))
        return self

    def write_messages(self, cycles):
        self.path(".msg").write_text(message_text(cycles))

    def activate(self):
        jd.jobfilepath = padded(self.base)
        jd.joboutdir = padded(self.out)


# ---------------------------------------------------------------------------
# The host model: a flat plate of shells in the XY plane.

@dataclass(frozen=True)
class Point:
    noel: int
    npt: int
    layer: int
    kspt: int
    coord: tuple


class Plate:
    """nx x ny shells on [0, lx] x [0, ly]; four-node (S4R) or eight-node
    (S8R) elements; four in-plane integration points, `nplies` plies with
    `nspt` section points each."""

    def __init__(self, nx, ny, lx, ly, nplies=1, nspt=1, quadratic=False):
        self.nx, self.ny, self.lx, self.ly = nx, ny, lx, ly
        self.nplies, self.nspt, self.quadratic = nplies, nspt, quadratic
        self.type = "S8R" if quadratic else "S4R"
        step = 2 if quadratic else 1
        nxp, nyp = step * nx + 1, step * ny + 1
        self.nodes = {}

        def lab(i, j):
            return i * nyp + j + 1
        for i in range(nxp):
            for j in range(nyp):
                self.nodes[lab(i, j)] = (i * lx / (nxp - 1), j * ly / (nyp - 1), 0.0)
        self.elements = []  # (label, node labels)
        for a in range(nx):
            for b in range(ny):
                i, j = step * a, step * b
                s = step
                conn = [lab(i, j), lab(i + s, j), lab(i + s, j + s), lab(i, j + s)]
                if quadratic:
                    conn += [lab(i + 1, j), lab(i + 2, j + 1), lab(i + 1, j + 2), lab(i, j + 1)]
                self.elements.append((len(self.elements) + 1, conn))
        used = {n for _, conn in self.elements for n in conn}
        self.nodes = {n: xyz for n, xyz in self.nodes.items() if n in used}  # no centre nodes of S8R

    def listing(self):
        return [(label, self.type, conn) for label, conn in self.elements], self.nodes

    def centre(self, noel):
        conn = self.elements[noel - 1][1][:4]
        return np.mean([self.nodes[n] for n in conn], axis=0)

    def point_coord(self, noel, npt):
        conn = self.elements[noel - 1][1][:4]
        xyz = np.array([self.nodes[n] for n in conn])
        xi, eta = GAUSS[npt - 1]
        shape = 0.25 * np.array([(1 - xi) * (1 - eta), (1 + xi) * (1 - eta), (1 + xi) * (1 + eta), (1 - xi) * (1 + eta)])
        return tuple(shape @ xyz)

    def points(self):
        return [Point(noel, npt, layer, kspt, self.point_coord(noel, npt))
                for noel, _ in self.elements for npt in range(1, 5)
                for layer in range(1, self.nplies + 1) for kspt in range(1, self.nspt + 1)]

    def element_size(self):
        return self.lx / self.nx, self.ly / self.ny


def ply_strain(eps_x, angle_deg):
    """Engineering strain (Nye order) in the axes of a ply turned by the angle
    under a uniaxial global strain eps_x."""
    c, s = math.cos(math.radians(angle_deg)), math.sin(math.radians(angle_deg))
    return np.array([eps_x * c * c, eps_x * s * s, 0.0, -2.0 * eps_x * s * c, 0.0, 0.0])


# ---------------------------------------------------------------------------
# Sensor records routed to the elements and sensor materials.

def record(k):
    """Impactor record of sensor k (1-based) as the host passes it: a copy."""
    return np.array(_taviro.impactdata.cprops[:, k - 1], dtype=float)


def store_record(k, rec):
    _taviro.impactdata.cprops[:, k - 1] = rec


def load_record(k):
    return np.array(_taviro.loaddata.dprops[:, k - 1], dtype=float)


def store_load_record(k, rec):
    _taviro.loaddata.dprops[:, k - 1] = rec


# ---------------------------------------------------------------------------
# Material calls.

def orthotropic_stiffness(p, ntens=6):
    e1, e2, e3, n12, n13, n23, g12, g13, g23 = p
    s = np.zeros((6, 6))
    s[:3, :3] = [[1 / e1, -n12 / e1, -n13 / e1], [-n12 / e1, 1 / e2, -n23 / e2], [-n13 / e1, -n23 / e2, 1 / e3]]
    s[3, 3], s[4, 4], s[5, 5] = 1 / g12, 1 / g13, 1 / g23
    return np.linalg.inv(s)[:ntens, :ntens]


def umat_args(stress, statev, stran, dstran, props, *, ndi=3, nshr=3, cmname="PLY", kstep=1, kinc=1, noel=1,
              npt=1, layer=1, kspt=1, time=(0.0, 0.0), dtime=1.0, coord=(0.0, 0.0, 0.0), celent=1.0, temp=0.0,
              dtemp=0.0, pnewdt=1.0):
    """The host's implicit material arguments (UMAT list, Nye order)."""
    n = ndi + nshr
    z = np.zeros(n)
    return [F(stress), F(statev), 0.0, 0.0, 0.0, 0.0, F(z), F(z), 0.0, F(stran), F(dstran), F(time), dtime, temp,
            dtemp, F([0.0]), F([0.0]), cmname, ndi, nshr, F(props), F(coord), F(np.eye(3)), pnewdt, celent,
            F(np.eye(3)), F(np.eye(3)), noel, npt, layer, kspt, F([kstep, 1, 0, 0], np.int32), kinc]


def strain_path(umat, props, path, *, nstatv=40, ndi=3, nshr=3, dtime=1.0, statev=None, **kw):
    """Single point: the total strains of `path` (one row per increment)
    applied in turn to the material routine `umat` (UMAT argument list).
    Returns the stress and the tangent after every increment and the final
    state variables."""
    path = np.atleast_2d(np.asarray(path, float))
    n = ndi + nshr
    stress, stran = np.zeros(n), np.zeros(n)
    sv = np.zeros(nstatv) if statev is None else np.array(statev, float)
    stresses, tangents = [], []
    for kinc, target in enumerate(path, 1):
        dstran = target - stran
        out = call(umat, *umat_args(stress, sv, stran, dstran, props, ndi=ndi, nshr=nshr, kinc=kinc,
                                    time=((kinc - 1) * dtime, (kinc - 1) * dtime), dtime=dtime, **kw))
        stress, sv, ddsdde = np.array(out[0]), np.array(out[1]), np.array(out[2])
        stran = target.copy()
        stresses.append(stress)
        tangents.append(ddsdde)
    return np.array(stresses), np.array(tangents), sv


# ---------------------------------------------------------------------------
# Shared state: snapshots and the check that nothing is left.

STATE_MODULES = ["jobdata", "materialdata", "sectiondata", "nodaldata", "elementdata", "impactdata", "loaddata",
                 "damagedata", "bukdata", "shokriehdata"]
KEEP = {("jobdata", "jobfilepath"), ("jobdata", "joboutdir"), ("jobdata", "jobname"), ("jobdata", "processid")}


def shared_tables():
    """Every array of the shared analysis state, by (module, name)."""
    tables = {}
    for mod in STATE_MODULES:
        m = getattr(_taviro, mod)
        for name in dir(m):
            if name.startswith("_") or (mod, name) in KEEP:
                continue
            v = getattr(m, name)
            if v is None or (isinstance(v, np.ndarray) and v.ndim >= 1 and v.dtype.kind in "if"):
                tables[(mod, name)] = v
    return tables


def left_over():
    """Names of the shared tables that still exist."""
    return sorted(f"{m}.{n}" for (m, n), v in shared_tables().items() if v is not None)


# ---------------------------------------------------------------------------
# What the library offers so far.

def increments_ready():
    """Whether job control ends an increment (operation 2 carries the
    contact force of an impact record into its slot 11)."""
    saved = _taviro.jobdata.stepid
    if saved is not None:
        return True
    try:
        _taviro.jobdata.nsteps = 1
        _taviro.jobdata.stepid = np.array([3], np.int32)
        cprops = np.zeros((20, 1), order="F")
        cprops[0, 0], cprops[6, 0] = 5.0, 2.0
        _taviro.impactdata.cprops = cprops
        _taviro.loaddata.nimp = 1
        top.uexternaldb_iocontrol(2, 0, np.zeros(2), 0.1, 1, 2)
        return bool(_taviro.impactdata.cprops[10, 0] == 5.0)
    finally:
        _taviro.datahandling.deallocall()
        _taviro.jobdata.nsteps = 0
        _taviro.loaddata.nimp = 0
        eh.rsxerr(True)


INCREMENTS = increments_ready()
NO_INCREMENTS = "job control does not prepare or end increments yet"
